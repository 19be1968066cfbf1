// Passes over a unit's nodes between the front end and the generator: code that no path
// reaches goes, then jumps to the very next node and labels that no jump names any more; a
// local read where its value is still at hand takes that value instead; values nobody uses
// and stores nobody reads go; a conditional jump over an unconditional one is turned round.
// A pass never changes what the unit computes; it only takes away work.
//
// Plan: reachability follows the flow from the first node in runs (a run ends at an
// unconditional jump, a return, a branch, or a label reached before), with the targets of
// jumps on a work list; a branch reaches every line. Values never live across a label (a
// statement's values are consumed within it, locals pass through their slots), so a removed
// node's operands are removed nodes too, or nodes that only lose a use (⍺ and ⍵).
//
// The entry is bc_passes.
#include "bytecode/bc.h"
#include "bytecode/bc_internal.h"
#include "core/tokens/tokens.h"

static void bc_passes_drop(BcRef r) {
    if (bc_is_node(r)) bc_as_node(r)->uses--;
}

// The uses a node holds of other values go with it.
static void release_operands(BcNode *n) {
    bc_passes_drop(n->left);
    bc_passes_drop(n->fn);
    bc_passes_drop(n->right);
    if (n->named) bc_passes_drop(bc_ref(n->named));
    if (n->kind == BN_STRAND || n->kind == BN_INDEX)
        for (int k = 0; k < n->count; k++) bc_passes_drop(n->items[k]);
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
static bool bc_passes_unreached(BcNode *n) {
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
    remove_nodes(u, bc_passes_unreached);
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

// ---- Value propagation ----
//
// Along straight code (from one label or conditional jump to the next) the value last
// assigned to a local is the value of every read of it: the read becomes an alias of that
// value, and its consumers take the value itself. The store stays while another read needs
// the slot; the generator keeps the value in a register or spills it while it is still used.

static BcRef known(BcRef r) {
    if (!bc_is_node(r)) return r;
    BcNode *n = bc_as_node(r);
    return n->kind == BN_ALIAS && n->target == nullptr && n->fn ? n->fn : r;
}

// The operand in *slot, when it reads a local whose value is known, names the value instead.
static void bc_passes_redirect(BcRef *slot) {
    BcRef r = *slot, v = known(r);
    if (v == r) return;
    bc_as_node(r)->uses--;
    if (bc_is_node(v)) bc_as_node(v)->uses++;
    *slot = v;
}

static void propagate(BcUnit *u) {
    int names = u->names + BC_HIDDEN_LOCALS;
    BcRef *value = static_cast<BcRef *>(bc_arena_alloc(sizeof(BcRef) * (size_t)names));
    for (BcNode *n = u->head; n; n = n->next) {
        bc_passes_redirect(&n->left);
        bc_passes_redirect(&n->right);
        bc_passes_redirect(&n->fn);
        if (n->kind == BN_STRAND || n->kind == BN_INDEX)
            for (int k = 0; k < n->count; k++) bc_passes_redirect(&n->items[k]);
        switch (n->kind) {
        case BN_LABEL: case BN_CJUMP: case BN_BRANCH:
            for (int i = 0; i < names; i++) value[i] = BC_NONE;
            break;
        case BN_LASSIGN:
            // A name in the symbol table is read afresh: a call may have changed it.
            if (!n->flag) value[n->index] = n->right;
            break;
        case BN_NAMEREF:
            // A read of a local (not a global, whose value a call may change) whose value
            // was assigned in this stretch.
            if (!n->flag && !n->byref && value[n->index]) {
                n->kind = BN_ALIAS;
                n->fn = bc_use(value[n->index]);
            }
            break;
        default: break;
        }
    }
}

// ---- Dead nodes and dead stores ----

// Whether an unused node can go: computing it has no effect beyond its value.
static bool pure(const BcNode *n) {
    switch (n->kind) {
    case BN_ALIAS: case BN_STRAND: case BN_CONST: case BN_SYSVAR:
    case BN_DEFINED: case BN_FORITEM: case BN_DFN: case BN_DERIVED:
        return true;
    case BN_NAMEREF:
        // A local's slot may hold no value yet: its read is then a VALUE ERROR. A read by
        // reference whose symbol an assignment takes (x,←v) is needed for that, wherever the
        // name lives (a slot, or its symbol when the function calls others).
        if (n->byref) return !n->named;
        return n->flag != 0;
    case BN_APPLY:
        return n->fn == TK_LEFT || n->fn == TK_RIGHT || (n->fn == TK_ENCLOSE && !n->left);
    default:
        return false;
    }
}

static bool marked_gone(BcNode *n) { return n->code_at == MARK_REACHED && n->kind != BN_LABEL; }

// Backwards, so that a node whose last consumer went is met after it.
static void dead_nodes(BcUnit *u) {
    int count = 0;
    for (BcNode *n = u->head; n; n = n->next) count++;
    BcNode **all = static_cast<BcNode **>(bc_arena_alloc(sizeof(BcNode *) * (size_t)(count + 1)));
    int k = 0;
    for (BcNode *n = u->head; n; n = n->next) all[k++] = n;
    bool any = false;
    for (k = count - 1; k >= 0; k--) {
        BcNode *n = all[k];
        if (n->uses != 0 || !pure(n)) continue;
        if (n == u->alpha || n == u->omega) continue;
        release_operands(n);
        n->left = n->fn = n->right = BC_NONE;
        n->count = 0;
        n->code_at = MARK_REACHED;
        any = true;
    }
    if (!any) return;
    // Unlinked without a second release (remove_nodes releases operands).
    BcNode **link = &u->head, *last = nullptr;
    for (BcNode *n = u->head; n; n = n->next) {
        if (marked_gone(n)) continue;
        *link = n;
        link = &n->next;
        last = n;
    }
    *link = nullptr;
    u->tail = last;
    for (BcNode *n = u->head; n; n = n->next)
        if (n->kind != BN_LABEL) n->code_at = -1;
}

// A store into a local that no read takes from its slot goes (its value loses that use); a
// store into a name in the symbol table stays (functions the unit calls may read it).
static void dead_stores(BcUnit *u) {
    int names = u->names + BC_HIDDEN_LOCALS;
    uint8_t *read = static_cast<uint8_t *>(bc_arena_alloc((size_t)names));
    for (BcNode *n = u->head; n; n = n->next)
        if (n->kind == BN_NAMEREF && !n->flag) read[n->index] = 1;
    for (BcNode *n = u->head; n; n = n->next)
        if (n->kind == BN_LASSIGN && !n->flag && !read[n->index])
            n->kind = BN_ALIAS, n->target = u->head;
    remove_nodes(u, [](BcNode *n) { return n->kind == BN_ALIAS && n->target != nullptr; });
}

// A conditional jump over an unconditional one straight to its own target is turned round:
// "if c go to A; go to B; A:" becomes "if not c go to B; A:".
static void turn_jumps(BcUnit *u) {
    for (BcNode *n = u->head; n; n = n->next) {
        BcNode *j = n->next;
        if (n->kind != BN_CJUMP || !j || j->kind != BN_JUMP || !just_after(j, n->target)) continue;
        n->flag ^= 1;
        n->target = j->target;
        j->kind = BN_ALIAS;
        j->target = u->head;
    }
    remove_nodes(u, [](BcNode *n) { return n->kind == BN_ALIAS && n->target != nullptr; });
}

void bc_passes(BcUnit *u) {
    reachable(u);
    tidy_jumps(u);
    propagate(u);
    dead_nodes(u);
    dead_stores(u);
    dead_nodes(u);
    turn_jumps(u);
    tidy_jumps(u);
}
