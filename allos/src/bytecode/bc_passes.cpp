// Passes over a unit's nodes between the front end and the generator: code that no path
// reaches goes, then jumps to the very next node and labels that no jump names any more.
// A pass never changes what the unit computes; it only takes away work.
//
// Plan: reachability follows the flow from the first node in runs (a run ends at an
// unconditional jump, a return, a branch, or a label reached before), with the targets of
// jumps on a work list; a branch reaches every line. Values never live across a label (a
// statement's values are consumed within it, locals pass through their slots), so a removed
// node's operands are removed nodes too, or nodes that only lose a use (⍺ and ⍵).
#include "bytecode/bc.h"
#include "bytecode/bc_internal.h"

static void drop(BcRef r) {
    if (bc_is_node(r)) bc_as_node(r)->uses--;
}

// The uses a node holds of other values go with it.
static void release_operands(BcNode *n) {
    drop(n->left);
    drop(n->fn);
    drop(n->right);
    if (n->kind == BN_STRAND || n->kind == BN_INDEX)
        for (int k = 0; k < n->count; k++) drop(n->items[k]);
}

// Unlinks the nodes for which gone answers true, releasing what they used.
static void remove_nodes(BcUnit *u, bool (*gone)(BcNode *)) {
    BcNode **link = &u->head, *last = nullptr;
    for (BcNode *n = u->head; n; n = n->next) {
        if (gone(n)) {
            release_operands(n);
            continue;
        }
        *link = n;
        link = &n->next;
        last = n;
    }
    *link = nullptr;
    u->tail = last;
}

// A reached label is marked in its code_at field, any other reached node in its slot field;
// both are back at -1 (as the generator expects them) when the pass ends.
const int MARK_REACHED = -2, MARK_NODE = -3;

// Whether n was not reached; every mark goes back to -1 on the way.
static bool unreached(BcNode *n) {
    bool reached = n->kind == BN_LABEL ? n->code_at == MARK_REACHED : n->slot == MARK_NODE;
    if (n->kind == BN_LABEL) n->code_at = -1;
    else n->slot = -1;
    return !reached;
}

static void reachable(BcUnit *u) {
    int room = 16, top = 0;
    BcNode **work = static_cast<BcNode **>(bc_arena_alloc(sizeof(BcNode *) * (size_t)room));
    auto push = [&](BcNode *label) {
        if (!label || label->code_at == MARK_REACHED) return;
        if (top == room) {
            BcNode **w = static_cast<BcNode **>(bc_arena_alloc(sizeof(BcNode *) * (size_t)room * 2));
            for (int k = 0; k < top; k++) w[k] = work[k];
            work = w;
            room *= 2;
        }
        work[top++] = label;
    };
    BcNode *run = u->head;
    for (;;) {
        for (BcNode *n = run; n; n = n->next) {
            if (n->kind == BN_LABEL) {
                if (n->code_at == MARK_REACHED && n != run) break;
                n->code_at = MARK_REACHED;
            } else {
                n->slot = MARK_NODE;
            }
            if (n->kind == BN_JUMP) {
                push(n->target);
                break;
            }
            if (n->kind == BN_CJUMP) push(n->target);
            if (n->kind == BN_RETURN) break;
            if (n->kind == BN_BRANCH) {
                for (int l = 0; l < u->lines; l++) push(u->line_labels[l]);
                break;
            }
        }
        run = nullptr;
        while (top && !run) {
            BcNode *l = work[--top];
            if (l->code_at != MARK_REACHED) run = l;
        }
        if (!run) break;
    }
    remove_nodes(u, unreached);
}

// Whether the label is among the labels that directly follow n.
static bool just_after(BcNode *n, BcNode *label) {
    for (BcNode *m = n->next; m && m->kind == BN_LABEL; m = m->next)
        if (m == label) return true;
    return false;
}

static bool needless_jump(BcNode *n) { return n->kind == BN_JUMP && just_after(n, n->target); }
// Labels carry a mark in nwaiting (still 0 before the generator) while jumps are counted.
static bool unnamed_label(BcNode *n) { return n->kind == BN_LABEL && !n->nwaiting; }

static void tidy_jumps(BcUnit *u) {
    remove_nodes(u, needless_jump);
    // A label that nothing jumps to only splits the code (it frees every register); one the
    // branch target table names stays.
    if (u->branches) return;
    for (BcNode *n = u->head; n; n = n->next)
        if ((n->kind == BN_JUMP || n->kind == BN_CJUMP) && n->target) n->target->nwaiting = 1;
    remove_nodes(u, unnamed_label);
    for (BcNode *n = u->head; n; n = n->next)
        if (n->kind == BN_LABEL) n->nwaiting = 0;
}

void bc_passes(BcUnit *u) {
    reachable(u);
    tidy_jumps(u);
}
