// A member of a COM object described for one call through IDispatch, on the C heap: the
// `MemberCall` and its `ParamNode`s. Made for a call and freed after it (member_call_free).
#pragma once

#include <cstdint>

#include "memory/regs.h"

// A parameter or the result: VARTYPE (VT_BYREF 0x4000, VT_ARRAY 0x2000; 256-266 the program's
// own types), PARAMFLAGS, the referenced type record (an enumeration, interface or coclass
// description of a type library) held by a root while the node lives, and its name.
struct ParamNode {
    ParamNode *next;
    uint16_t vartype;
    uint16_t paramflags;
    LocalRoot type_record;  // linked by param_node_hold_type; value 0 when none
    bool type_held;
    char16_t name[256];
};

struct MemberCall {
    int32_t dispid;
    char16_t *names;     // the member's name, NUL, each parameter's name, NUL (here the member's alone)
    char16_t *text2;     // a second text: the help string of an event definition
    ParamNode *params;   // in declaration order
    ParamNode *result;   // the declared result, or null
    int32_t optional_count;
    int32_t invoke_kind;  // 1 method, 2 property get, 4 property put, 8 property putref
    int32_t function_index;
    int32_t lcid;
    int32_t param_count;
    uint8_t member_flags;
    int32_t help_context;
};

// A zero-filled node (null when the heap refuses it); its type record none.
ParamNode *param_node_new(const char16_t *name, uint16_t vartype);
// The node holds a counted reference to the type record through its root, which it links now:
// nodes are held in the order they are freed back (member_call_free unlinks the last first).
void param_node_hold_type(ParamNode *node, Word record);
// Frees the texts, the nodes (their type records released, their roots unlinked, the result's
// and then the parameters' from the last) and the record; nothing for null.
void member_call_free(MemberCall *call);
