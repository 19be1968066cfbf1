// Members described for one call (see membercall.h): param_node_new, param_node_hold_type,
// member_call_free.
#include "com/membercall.h"

#include <cstdlib>

ParamNode *param_node_new(const char16_t *name, uint16_t vartype) {
    ParamNode *n = static_cast<ParamNode *>(calloc(1, sizeof(ParamNode)));
    if (!n) return nullptr;
    n->vartype = vartype;
    for (size_t i = 0; name && name[i] && i < 255; i++) n->name[i] = name[i];
    return n;
}

void param_node_hold_type(ParamNode *node, Word record) {
    roots_link(&node->type_record, ws_counted(record));
    node->type_held = true;
}

static void param_node_free(ParamNode *n) {
    if (n->type_held) {
        roots_unlink(&n->type_record);
        slot_release(&n->type_record.value);
    }
    free(n);
}

void member_call_free(MemberCall *call) {
    if (!call) return;
    if (call->result) param_node_free(call->result);
    // The parameters' roots were linked first to last: they go from the last.
    ParamNode *reversed = nullptr;
    for (ParamNode *n = call->params, *next; n; n = next) {
        next = n->next;
        n->next = reversed;
        reversed = n;
    }
    for (ParamNode *n = reversed, *next; n; n = next) {
        next = n->next;
        param_node_free(n);
    }
    free(call->names);
    free(call->text2);
    free(call);
}
