// Assignment to names and strands of names.
//
// Plan: assign_indexed dispatches on the kind of Larg. A symbol takes the value by its name
// class (assign_to_name); a nested vector of symbols (and of inner strands of them) is a strand,
// checked for conformability with the value at every level (sf_conform) before any name
// changes, then assigned name by name (an inner strand in turn by its own) under a StrandFrame
// that holds the names and the value; IndexTargets go to the store of indexed_assign.cpp; function nodes
// (space, instance and property references) go to assign_through_ref and indirect targets to
// their owners' stores. Namespace values are stored as the space's own NsRef, the form names hold.
#include "names/iass.h"

#include "core/parseint.h"
#include "bytecode/idioms.h"
#include "core/si.h"
#include "editor/reload.h"
#include "gui/events/deferred.h"
#include "memory/acc.h"
#include "names/fsup.h"
#include "names/trigger.h"
#include "oo/classes.h"
#include "oo/script.h"
#include "threads/isolates.h"
#include "names/external/host.h"
#include "names/symtab.h"
#include "scalar/sf.h"

static const char IASS_SOURCE[] = "iass";

[[noreturn]] static void iass_error(uint32_t en, int32_t line, int32_t detail = 0) {
    err_raise(en, detail, 0, IASS_SOURCE, line);
}

// StrandFrame: class 5, subtype 0x91 (tag 0x5915), 9 words; word 4 counts the two reference
// words (the names, the value), then the index and the count (with the wanted flag).
const int STRAND_SUBTYPE = 0x91, STRAND_WORDS = 9;
// RefAssignFrame: class 5, subtype 0x90 (tag 0x5905), 6 words; its one slot holds the node.
const int REF_ASSIGN_SUBTYPE = 0x90, REF_ASSIGN_WORDS = 6;
static const char IASS_OO_SOURCE[] = "oo_ctors";
const int32_t IASS_LINE_NO_CLASS = 370;  // an instance reference outside a class or instance
const int STW_NAMES = 5, STW_VALUE = 6, STW_INDEX = 7, STW_COUNT = 8;
// The count word also keeps whether the statement wants the assignment's value, above the count.
const int STW_WANTED_SHIFT = 40;
const Word STW_COUNT_MASK = ((Word)1 << STW_WANTED_SHIFT) - 1;

// A namespace reference as assignment treats it: an NsRef, or an NsRecord with neither flag
// bit 0 nor bit 8.
static bool is_space_value(Word v) { return is_ns_ref(v) && !ns_flag_bit8(v); }

// Replaces the value of a cell by v (counted here).
static void cell_store(Word *cell, Word v) {
    if (*cell == v) return;  // the value it holds (i←i+1 stepped where it lies)
    ws_add_ref(v);
    Word old = *cell;
    *cell = v;
    slot_release(&old);
}

// A namespace value in its name's cell: the space's own NsRef; the class 9, or 10 for a space
// with the class-10 marker.
static void assign_ns_name(Word *s, Word v) {
    Word *ns = ns_space_of(v);
    Word ref = ns && pi_is_block(ns[NS_OWN_REF]) ? ns[NS_OWN_REF] : v;
    cell_store(&s[SYM_VALUE], ref);
    sym_set_class(s, ns && (ns[NS_FLAGS] & NSF_CLASS10) ? NC_NAMESPACE_MARKED : NC_NAMESPACE);
}

// An ordinary cell (empty, an array, a space, or an indirect value of subtype 24, 27 or 28)
// takes the value; any other indirect cell stores through its subtype.
static bool cell_is_plain(Word cell) {
    if (pi_kind(cell) != BK_INDIRECT) return true;
    int sub = (int)((ws_ptr(cell)[2] >> 4) & 0xFFF);
    return sub == 24 || sub == 27 || sub == 28;
}

int fn_is_dfn_idiom(Word value) {
    if (pi_kind(value) != BK_FNNODE) return 0;
    const Word *node = ws_ptr(value);
    if (node[FNN_CODE] != 0) return 0;
    uint64_t index = (uint64_t)node[FNN_LEFT] - 256;
    if (index >= (uint64_t)IDIOM_COUNT) return 0;
    return idiom_entry((int)index)->kind == IDIOM_DFN;
}

// An idiom that stands for a dfn keeps the symbol it is assigned to in RPFUN, as a named dfn
// keeps its name; a shared node is copied first, as a shared dfn is, so that its other holders
// keep the name they had.
static void idiom_record_name() {
    if (ws_ptr(Rarg())[FNN_RIGHT] == Larg()) return;
    ws_unshare(&Rarg());
    Word *node = ws_ptr(Rarg());
    Word old = node[FNN_RIGHT];
    ws_add_ref(Larg());
    node[FNN_RIGHT] = Larg();
    slot_release(&old);
}

// A dfn named while its tokens lie in the running function's code takes a copy of them
// (dfn_detach), so that it outlives a change to that function; every named dfn keeps its
// name's symbol (dfn_record_name). Allocates: Larg and Rarg hold
// the symbol and the value across it.
void assign_dfn_name() {
    dfn_detach();
    dfn_record_name();
    if (fn_is_dfn_idiom(Rarg()) && pi_kind(Larg()) == BK_SYMBOL) idiom_record_name();
}

void assign_notify(Word *symbol) {
    // A table with a trigger hears of every store, an editor window on the name takes the value.
    trig_queue_indexed(symbol);
    if (symbol[2] & SYMF_EDIT) jedit_reload_assigned(symbol);
}

// The target in Larg is an entry of an included namespace reached through the link of a name
// of the current class or instance: that name lets the link go and becomes the target, so that
// the class takes the value and the namespace keeps its function. A name localised by the
// running function is left alone: its local value is what is assigned.
static void assign_own_of_included() {
    Word *s = ws_ptr(Larg());
    if (!(s[2] & SYMF_OWNED) || (s[2] & SYMF_SHADOWED)) return;
    Word *owner = sym_owner_space(s), *cur = ns_current();
    if (!owner || owner == cur || !(owner[NS_FLAGS] & NSF_INCLUDED) || !cur || !(cur[NS_FLAGS] & NSF_OBJECT)) return;
    sym_lookup_own_name(sym_probe, s);
    Word *own = sym_last_found;
    if (!own || own == s || sym_follow_alias(own) != s || !oo_let_go_include_link(own)) return;
    Word old = Larg();
    Larg() = ws_counted(ws_word(own));
    slot_release(&old);
}

// The name of a space in its parent (the name ⎕WC or ⎕NS gave it) that takes another value
// deletes the GUI objects of the space, as erasing the name does; the objects go when the
// deferred queue runs. Another name that held the space (a reference, a loop variable) leaves
// them alone.
static void assign_drops_gui_objects(Word *s, Word v) {
    Word *old = ns_space_of(s[SYM_VALUE]);
    if (!old || old == ns_space_of(v) || !ns_is_own_name(s)) return;
    gui_destroy_space_objects(s[SYM_VALUE]);
}

int assign_to_name(int mask) {
    int m = interp_fn_assign_marker;
    interp_fn_assign_marker = 0;
    assign_own_of_included();
    Word *s = ws_ptr(Larg());
    Word v = Rarg();
    if (m && fn_not_nameable(v)) iass_error(EN_SYNTAX, IASS_LINE_NOT_NAMEABLE);
    // Member references inside a function value are rebound here once they exist.
    switch (sym_class(s)) {
    case NC_VARIABLE:
        if (!pi_is_array(v)) {
            if (is_space_value(v)) {
                assign_ns_name(s, v);
                break;
            }
            if (m) iass_error(EN_SYNTAX, IASS_LINE_FN_TO_VAR, IASS_DETAIL_CLASS);
        }
        if (cell_is_plain(s[SYM_VALUE])) cell_store(&s[SYM_VALUE], v);
        else fsup_store(ws_ptr(s[SYM_VALUE]), 8);
        break;
    case NC_UNDEFINED:
        s[2] &= ~SYMF_ATTR30;
        if (s[SYM_VALUE]) {
            if (pi_kind(s[SYM_VALUE]) != BK_INDIRECT) sys_error(62);
            if (m) iass_error(EN_SYNTAX, IASS_LINE_FN_TO_CELL, IASS_DETAIL_CLASS);
            fsup_store(ws_ptr(s[SYM_VALUE]), 8);
            break;
        }
        if (m) {
            assign_dfn_name();
            s = ws_ptr(Larg());
            v = Rarg();
            cell_store(&s[SYM_VALUE], v);
            sym_set_class(s, m == 1 ? NC_FUNCTION : NC_OPERATOR);
        } else if (is_space_value(v)) {
            assign_ns_name(s, v);
        } else {
            cell_store(&s[SYM_VALUE], v);
            sym_set_class(s, NC_VARIABLE);
        }
        break;
    case NC_SYSTEM:
        if (!m && mask && parse_deferred_flag) val_resolve_deferred(&Rarg(), mask, TK_ASSIGN, 0);
        host_assign_quad((int)((s[2] & SYMF_SYSCODE) >> 4), 0);
        break;
    case NC_PROPERTY:
        // An event's handler (subtype 6) takes a function as its callback.
        if (m && !(pi_kind(s[SYM_VALUE]) == BK_INDIRECT && ((ws_ptr(s[SYM_VALUE])[2] >> 4) & 0xFFF) == 6))
            iass_error(EN_SYNTAX, IASS_LINE_FN_TO_EXTERNAL, IASS_DETAIL_CLASS);
        // A field's store queues its trigger itself, with the old and the new value.
        if (pi_kind(s[SYM_VALUE]) == BK_INDIRECT && ((ws_ptr(s[SYM_VALUE])[2] >> 4) & 0xFFF) == FIELD_SUBTYPE) {
            fsup_store(ws_ptr(s[SYM_VALUE]), 8);
            s = ws_ptr(Larg());
            if (s[2] & SYMF_EDIT) jedit_reload_assigned(s);
            slot_release(&Larg());
            return m;
        }
        fsup_store(ws_ptr(s[SYM_VALUE]), 8);
        break;
    case NC_FUNCTION: case NC_OPERATOR:
        if (!m) iass_error(EN_SYNTAX, IASS_LINE_ARRAY_TO_FN, IASS_DETAIL_CLASS);
        assign_dfn_name();
        s = ws_ptr(Larg());
        v = Rarg();
        cell_store(&s[SYM_VALUE], v);
        sym_set_class(s, m == 1 ? NC_FUNCTION : NC_OPERATOR);
        break;
    case NC_NAMESPACE: case NC_NAMESPACE_MARKED:
        if (m) iass_error(EN_SYNTAX, IASS_LINE_FN_TO_SPACE);
        if (!cell_is_plain(s[SYM_VALUE])) {
            fsup_store(ws_ptr(s[SYM_VALUE]), 8);
            break;
        }
        assign_drops_gui_objects(s, v);
        if (is_space_value(v)) {
            assign_ns_name(s, v);
        } else {
            cell_store(&s[SYM_VALUE], v);
            sym_set_class(s, NC_VARIABLE);
        }
        break;
    default:
        iass_error(EN_SYNTAX, IASS_LINE_CLASS, IASS_DETAIL_CLASS);
    }
    assign_notify(s);
    // The reference in Larg is dropped: decremented, the register cleared.
    slot_release(&Larg());
    return m;
}

// Names and value conform at this level and at every level of a nested strand of names below
// it (RANK or LENGTH ERROR, as the arguments of a scalar function), so that a strand that fails
// changes no name. A value that is no array goes to every name as it is.
static void strand_conform(LocalRoot *names, LocalRoot *value) {
    if (!pi_is_array(value->value)) return;
    int64_t n = ws_array_count(ws_ptr(names->value));
    int64_t values = ws_array_count(ws_ptr(value->value));
    if (n == 1 && values != 1) iass_error(EN_LENGTH, IASS_LINE_ONE_NAME);
    acc_open(&sf_left, &names->value, 0);
    acc_open(&sf_right, &value->value, 0);
    names->acc = value->acc = nullptr;
    sf_conform();
    for (int64_t i = 0; i < n; i++) {
        LocalRoot name, item;
        roots_link(&name);
        pk_item_scalar(&name.value, ws_ptr(names->value), i);
        if (pi_kind(name.value) == BK_NESTED) {
            roots_link(&item);
            pk_item_scalar(&item.value, ws_ptr(value->value), values == 1 ? 0 : i);
            strand_conform(&name, &item);
            slot_release(&item.value);
            roots_unlink(&item);
        }
        slot_release(&name.value);
        roots_unlink(&name);
    }
}

// Assigns the items of the strand frame on top from its index on, then pops it with the
// whole value in Rslt.
static void strand_items() {
    Word *f = pi_top_frame();
    uint8_t wanted = (uint8_t)(f[STW_COUNT] >> STW_WANTED_SHIFT);
    Word count = f[STW_COUNT] & STW_COUNT_MASK;
    for (; f[STW_INDEX] < count; f = pi_top_frame(), f[STW_INDEX]++) {
        int64_t i = f[STW_INDEX];
        pk_item_scalar(&Larg(), ws_ptr(f[STW_NAMES]), i);
        f = pi_top_frame();
        Word val = f[STW_VALUE];
        if (pi_is_array(val)) {
            pk_item_scalar(&Rarg(), ws_ptr(val), ws_array_count(ws_ptr(val)) == 1 ? 0 : i);
        } else {
            ws_add_ref(val);
            pi_reg_set(REG_RARG, val);
        }
        // A name, an inner strand, or (from a distributed dotted target) a system variable or
        // property bound to its space.
        int kind = pi_kind(Larg());
        if (kind != BK_SYMBOL && kind != BK_NESTED && kind != BK_FNNODE && kind != BK_INDIRECT)
            iass_error(EN_SYNTAX, IASS_LINE_KIND);
        interp_flags[IFB_RESULT_WANTED] = 0;
        assign_indexed(0);
        interp_flags[IFB_RESULT_WANTED] = wanted;
        slot_release(&Rarg());
    }
    interp_flags[IFB_RESULT_WANTED] = wanted;
    f = pi_top_frame();
    pi_reg_set(REG_RSLT, f[STW_VALUE]);
    f[STW_VALUE] = 0;
    frame_pop();
}

// (A B C)←V and ((A B) C)←V: conformability first, then each name (or inner strand) in turn.
static void assign_strand() {
    if (interp_fn_assign_marker) iass_error(EN_SYNTAX, IASS_LINE_FN_STRAND);
    LocalRoot names, value;
    ws_add_ref(Larg());
    roots_link(&names, Larg());
    ws_add_ref(Rarg());
    roots_link(&value, Rarg());
    strand_conform(&names, &value);
    slot_release(&value.value);
    roots_unlink(&value);
    slot_release(&names.value);
    roots_unlink(&names);
    int64_t n = ws_array_count(ws_ptr(Larg()));
    int64_t values = pi_is_array(Rarg()) ? ws_array_count(ws_ptr(Rarg())) : 1;
    Word *f = frame_push_class(STRAND_WORDS, FC_SERVICE, STRAND_SUBTYPE);
    f[4] = 2;
    f[STW_NAMES] = Larg();
    f[STW_VALUE] = Rarg();
    reg_ctx.regs[REG_LARG] = reg_ctx.regs[REG_RARG] = RegSlot{0, 0, nullptr};
    f[STW_COUNT] = (n > values ? n : values) | (Word)interp_flags[IFB_RESULT_WANTED] << STW_WANTED_SHIFT;
    f[STW_INDEX] = 0;
    strand_items();
}

// The strand frame on top is resumed when an item's assignment went through the main loop (a
// property's set accessor) and is done: its value and target go, and the items after it are
// assigned. A strand inside a strand resumes the outer one when it ends.
void assign_strand_frame_return() {
    slot_release(&Rslt());
    slot_release(&Rarg());
    slot_release(&Larg());
    for (;;) {
        pi_top_frame()[STW_INDEX]++;
        strand_items();
        Word *top = pi_top_frame();
        if (!top || frame_class(top) != FC_SERVICE || frame_subtype(top) != STRAND_SUBTYPE) break;
        slot_release(&Rslt());
    }
    // The value is an assignment's, kept only where the statement wants it (the statement's
    // arrow is no longer pending here: the line goes on as after an application).
    if (!interp_flags[IFB_RESULT_WANTED]) slot_release(&Rslt());
    interp_flags[IFB_TARGET] = 1;
}

int assign_indexed(int mode) {
    if (mode != 0) pi_error(EN_NONCE, PL_NOT_BUILT);  // resumptions come with their services
    switch (pi_kind(Larg())) {
    case BK_SYMBOL: {
        int m = assign_to_name(56);
        if (m && interp_flags[IFB_RESULT_WANTED]) {
            Word *top = pi_top_frame();
            if (top && pi_tag(top) == 0x5385) iass_error(EN_SYNTAX, IASS_LINE_FN_FRAME);
            Word v = Rarg();
            reg_ctx.regs[REG_RARG] = RegSlot{0, 0, nullptr};
            if (pi_is_node(v) && ws_ptr(v)[FNN_CODE] == 0) {
                Word inner = ws_ptr(v)[FNN_LEFT];
                ws_add_ref(inner);
                slot_release(&v);
                v = inner;
            }
            slot_release(&PFUNCTION());
            PFUNCTION() = v;
            parse_set_target_flag();
            return 1;
        }
        if (!interp_flags[IFB_RESULT_WANTED]) {
            // The value the name now holds is the statement's only where it is wanted: else
            // the register's reference goes at once (the register is known: no search for it).
            slot_release(&Rslt());
            reg_ctx.regs[REG_RSLT] = RegSlot{0, 0, nullptr};
            RegSlot &r = reg_ctx.regs[REG_RARG];
            r.acc = nullptr;
            if (ws_is_block(r.value)) ws_release(&r.value);
            r = RegSlot{0, 0, nullptr};
            parse_set_target_flag();
            return 0;
        }
        pi_reg_move(REG_RARG, REG_RSLT);
        break;
    }
    case BK_NESTED:
        assign_strand();
        break;
    case BK_FOURSLOT:  // IndexTargets: selective and indexed assignment
        assign_index_target();
        break;
    case BK_FNNODE: {  // dotted and member targets come with dotted names and classes
        int r = assign_through_ref();
        if (r >= 0) return r;
        iass_error(EN_SYNTAX, IASS_LINE_NODE);
    }
    case BK_INDIRECT: {
        int sub = (int)((ws_ptr(Larg())[2] >> 4) & 0xFFF);
        if (sub == 14 || sub == 18 || sub == 19 || sub == FIELD_SUBTYPE) {
            // A property, an OLE member's or a .NET indexer's element or a field: the value is
            // the result.
            if (sub == FIELD_SUBTYPE) oo_field_assign();
            else fsup_store(ws_ptr(Larg()), 8);
            if (!Rslt()) pi_reg_move(REG_RARG, REG_RSLT);
        } else if (sub == PROPERTY_SUBTYPE) oo_property_assign(Larg(), 0);
        else if (sub == ISO_VALUE_SUBTYPE) iso_assign_member(ws_ptr(Larg()), LA_APPLIED, 0);
        else iass_error(EN_SYNTAX, IASS_LINE_INDIRECT);
        break;
    }
    default:
        iass_error(EN_SYNTAX, IASS_LINE_KIND);
    }
    if (!interp_flags[IFB_RESULT_WANTED]) slot_release(&Rslt());
    parse_set_target_flag();
    return 0;
}

// Selects the instance for an instance reference: it becomes the current instance, and the
// current space's level for it is installed when the space has one (else the tables stay).
static void assign_select_instance(Word instance) {
    Word *cur = ns_current();
    if (!cur || !(cur[NS_FLAGS] & NSF_OBJECT)) err_raise(EN_NONCE, 0, 0, IASS_OO_SOURCE, IASS_LINE_NO_CLASS);
    cell_store(&root_slot(RT_THIS_LEVEL), oo_ref_of(instance));
    if (oo_find_level(instance)) oo_select_level(instance);
}

int assign_through_ref() {
    Word *node = ws_ptr(Larg());
    Word code = node[FNN_CODE];
    if (code == REF_CODE_PROPERTY) prop_call_indexed(Larg(), 0);
    if (code != REF_CODE_SPACE && code != REF_CODE_INSTANCE && code != REF_CODE_BASE) return -1;
    // A property's set accessor runs in the node's space through the main loop.
    if (code == REF_CODE_SPACE && oo_is_property(node[FNN_LEFT])) oo_property_assign(node[FNN_LEFT], node[FNN_RIGHT]);
    // The node lives in a RefAssignFrame above the SpaceFrame while the target is assigned;
    // an error's cut-back pops both and the saved space is current again.
    ns_push_frame();
    Word *f = frame_push_class(REF_ASSIGN_WORDS, FC_SERVICE, REF_ASSIGN_SUBTYPE);
    f[4] = 1;
    f[5] = Larg();
    reg_ctx.regs[REG_LARG] = RegSlot{0, 0, nullptr};
    node = ws_ptr(f[5]);
    ws_add_ref(node[FNN_LEFT]);
    Larg() = node[FNN_LEFT];
    if (code == REF_CODE_SPACE) ns_set_current(node[FNN_RIGHT]);
    else assign_select_instance(node[FNN_RIGHT]);
    int r = assign_indexed(0);
    frame_pop();
    ns_pop_frame();
    return r;
}

void assign_ref_frame_return() {
    slot_release(&Larg());
    frame_pop();
    ns_pop_frame();
    // The target was an item of a strand: the strand goes on.
    Word *top = pi_top_frame();
    if (top && frame_class(top) == FC_SERVICE && frame_subtype(top) == STRAND_SUBTYPE) assign_strand_frame_return();
}

void assign_arrow() {
    if (assign_indexed(0)) ctx_longjmp(&interp_control_point, LA_APPLY);
}

void assign_name_quick() {
    Word *s = ws_ptr(Larg());
    if (cell_is_plain(s[SYM_VALUE]) && sym_class(s) != NC_SYSTEM) {
        cell_store(&s[SYM_VALUE], Rarg());
        assign_notify(s);
        return;
    }
    if (assign_indexed(0)) ctx_longjmp(&interp_control_point, LA_APPLY);
}

void assign_variable_counted(Word *symbol, Word v) {
    Word old = symbol[SYM_VALUE];
    symbol[SYM_VALUE] = v;
    word_slot_release(&old);  // v itself when it was written where it lay: the cell's reference stays
    assign_notify(symbol);
}
