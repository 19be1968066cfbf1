// Line evaluation: the token steps of the main loop, names, stranding, the end of a statement
// and the statement lists of lines with diamonds.
//
// Plan: parse_token_step reads the byte under the cursor, moves left past the token and its
// operand bytes and answers what the loop does next (a value, an application, or the next
// token). Values come from the line's name list (constants and symbols), the system-name
// vector (⎕ ⍞ and the system variables as assignment targets) and the workspace's shared
// values. Parentheses and brackets nest by ContextFrames, never by recursion. Dotted names,
// dfns, control structures and the object layer are handed to their services, which raise
// NONCE ERROR (or SYNTAX ERROR for control keywords) until they land.
//
// Pointers into the line are taken afresh after anything that allocates: compaction moves the
// line and rewrites the cursor, not a C++ local.
//
// Routines: parse_token_step, parse_name_value, parse_strand (with look-ahead),
// parse_flush_pending, parse_end_statement, stmt_list_step (lines with ⋄); the token step's part
// for a line holding only a control record and for a line's start after a record
// (parse_control_line_ready and parse_control_line_run, parse_line_end_ready and
// parse_line_end_run).
#include <cstring>

#include "bytecode/idiom_eval.h"
#include "core/cutback.h"
#include "dotnet/complus.h"
#include "names/external/extcall.h"
#include "dotnet/using.h"
#include "dotnet/members.h"
#include "core/defn.h"
#include "core/dfn/dfn.h"
#include "core/exec.h"
#include "core/monitor.h"
#include "core/parseint.h"
#include "display/format_fast.h"
#include "memory/acc.h"
#include "memory/pockutil.h"
#include "names/dot.h"
#include "names/trigger.h"
#include "oo/classes.h"
#include "names/fsup.h"
#include "names/external/host.h"
#include "names/functions/locals.h"
#include "names/selassi.h"
#include "names/symtab.h"
#include "search/hashedarray.h"
#include "sysfns/syscmds/wscmds.h"
#include "sysfns/sysvar.h"
#include "threads/futures.h"
#include "wsimage/xws.h"

// The token codes of primitive functions, one flag a byte value: the token step asks at every
// token that is no name.
struct PrimitiveTokens {
    bool is[256];
};
static constexpr PrimitiveTokens primitive_tokens() {
    PrimitiveTokens p{};
    for (int t = 0; t < 256; t++)
        p.is[t] = (t >= 2 && t <= 12) || (t >= 14 && t <= 24) || (t >= 30 && t <= 55) || (t >= 64 && t <= 67) ||
                  t == 79 || t == 82 || t == 83 || t == 92;
    return p;
}
static constinit const PrimitiveTokens PrimitiveTokenTable = primitive_tokens();
static bool is_primitive_token(int t) { return PrimitiveTokenTable.is[t & 0xFF]; }

// The value of name-list entry i (a constant holder's or a symbol's value word), uncounted.
static Word entry_value(int i) { return ws_ptr(pi_name_entry(i))[SYM_VALUE]; }

// Begins the inner expression of a bracket or parenthesis with the state cleared.
static int begin_inner() {
    interp_flags[IFB_RESULT_WANTED] = 1;
    interp_flags[IFB_DEFERRED] = interp_flags[IFB_PROPERTY] = 0;
    return STEP_NEXT;
}

// Counts a value into Rslt.
static int produce(Word v, int item) {
    ws_add_ref(v);
    pi_reg_set(REG_RSLT, v);
    interp_flags[IFB_ITEM] = (uint8_t)item;
    return STEP_VALUE;
}

// The system-name symbol n (⎕ is 11, ⍞ 12, the variables by their number).
static Word sysname_symbol(int n) { return ws_ptr(root_slot(RT_SYSNAMES))[3 + n]; }

// ---- Names ----

// Gives name-list entry i the current space's symbol of its name; a shared list is copied.
void parse_relookup_name(int i) {
    Word *list = ws_ptr(reg_ctx.local_names);
    if (list[1] > 1) {
        Word n = ws_block_words(list);
        Word *copy = ws_alloc_words(n);
        list = ws_ptr(reg_ctx.local_names);
        memcpy(copy + 2, list + 2, (size_t)(n - 2) * 8);
        copy[1] = 1;
        for (int k = 0; k < locals_count(copy); k++) ws_add_ref(copy[3 + k]);
        slot_release(&reg_ctx.local_names);
        reg_ctx.local_names = ws_word(copy);
    }
    Word *s = sym_lookup_own_name(sym_insert, ws_ptr(pi_name_entry(i)));
    ws_add_ref(ws_word(s));
    Word *slot = ws_ptr(reg_ctx.local_names) + 3 + i;
    Word old = *slot;
    *slot = ws_word(s);
    slot_release(&old);
}

static int name_step(int i) {
    Word *s = ws_ptr(pi_name_entry(i));
    if (sym_owner_space(s) != ns_current()) {
        parse_relookup_name(i);
        s = ws_ptr(pi_name_entry(i));
    }
    return parse_name_value(s, 1, 1);
}

// A function value of a name goes to the pending slot; answers the step result.
bool parse_is_niladic(Word v) {
    int kind = pi_kind(v);
    return (kind == BK_FNBODY || kind == BK_CODE) && !(ws_ptr(v)[2] & 0x40);
}

void parse_call_niladic(Word v) {
    // The context frame's allocation may move the function: hold it as a root.
    LocalRoot held;
    ws_add_ref(v);
    roots_link(&held, v);
    si_push_context(0);
    roots_unlink(&held);
    PFUNCTION() = held.value;
    parse_call_defined();
}

static int function_name(Word *s, bool alias) {
    Word v = s[SYM_VALUE];
    int kind = pi_kind(v);
    if (kind == BK_RECORD && interp_flags[IFB_SELECTIVE]) pi_error(EN_SYNTAX, PL_DFN_SELECTIVE);
    if (kind == BK_FNNODE) {
        if (interp_flags[IFB_SELECTIVE]) pi_error(EN_SYNTAX, PL_NODE_SELECTIVE);
        oo_call_redirected_niladic(v);  // a base's niladic member a class below stands for
        Word *n = ws_ptr(v);
        if (n[FNN_CODE] == 0 && n[FNN_RIGHT] == 0) v = n[FNN_LEFT];  // a plain wrapper
    }
    if (kind == BK_FNBODY || kind == BK_CODE) {
        if (parse_is_niladic(v)) parse_call_niladic(v);
        if (interp_flags[IFB_SELECTIVE]) pi_error(EN_SYNTAX, PL_NILADIC_SELECTIVE);
        // A .NET method that can be called without arguments runs when nothing lies to its
        // right; one that takes none runs before a function too.
        if (kind == BK_CODE && ext_kind(ws_ptr(v)) == NET_METHOD_KIND && !alias && !interp_flags[IFB_TARGET] &&
            is_net_method_value(v) &&
            net_method_niladic(v, parse_right_of_name())) {
            interp_flags[IFB_ITEM] = 1;
            return STEP_VALUE;
        }
    }
    ws_add_ref(v);
    slot_release(&pi_pending());
    pi_pending() = v;
    if (alias) {
        Word *node = fn_node_wrap(&pi_pending());  // the code word takes the function
        node[FNN_LEFT] = node[FNN_CODE];
        node[FNN_CODE] = 140;
        node[2] |= FN_COMPLETE;
        slot_release(&pi_pending());
        pi_pending() = ws_word(node);
    }
    return STEP_APPLY;
}

// Whether a function or operator name in target mode is itself the target: a function value
// is being assigned (f←+), or the name stands alone left of the ← (f←3: a name-class error of
// the assignment, not a modified assignment without a target).
static bool names_target(bool target) {
    if (!target) return false;
    if (parse_stmt_in_progress) return true;
    if (!Larg() && PFUNCTION() == TK_ASSIGN && parse_next_ends_statement()) return true;
    return dot_last_part_assigned();
}

// Whether v is a dyadic operator: a dop, or a defined operator with a right operand.
static bool is_dyadic_operator(Word v) {
    return (pi_kind(v) == BK_RECORD && pi_tag(ws_ptr(v)) == DFN_TYPE &&
            (ws_ptr(v)[DFN_FLAGS] & DFNF_KIND) == DFN_KIND_DYADIC_OP) ||
           (pi_kind(v) == BK_FNBODY && (ws_ptr(v)[2] & 0x1000));
}

// Whether the dyadic operator pending stands alone: nothing to its right and the statement
// ending, an assignment or an opening parenthesis to its left, or it ends a dotted name.
static bool operator_alone() {
    int left = pi_cursor()[0];
    return !Larg() && !PFUNCTION() &&
           (parse_next_ends_statement() || left == TK_ASSIGN || left == TK_LPAREN ||
            (left == TK_NS_DOT && dot_running_last_part()));
}

// A function node of the given code.
static bool is_code_node(Word v, Word code) { return pi_is_node(v) && ws_ptr(v)[FNN_CODE] == code; }

// Whether v binds a function to a space (code 69) or to an instance (183).
static bool is_binding_node(Word v) { return is_code_node(v, 69) || is_code_node(v, 183); }

// The slot in a node binding to a space (ns.dd: code 69; an instance node of code 183, or the
// binding of a name that holds one, n2.x←ns.dd, perhaps inside) that holds a dyadic operator's
// bare node; null for any other value.
static Word *bound_dyadic_operator(Word v) {
    if (!is_code_node(v, 69)) return nullptr;
    Word *slot = &ws_ptr(v)[FNN_LEFT];
    while (is_binding_node(*slot)) slot = &ws_ptr(*slot)[FNN_LEFT];
    if (!pi_is_node(*slot)) return nullptr;
    Word op = fn_node_bare_operator(ws_ptr(*slot));
    return op && is_dyadic_operator(op) ? slot : nullptr;
}

// A dyadic operator bound to the space it was reached through takes its right operand as the
// bare operator does; the node with the operand then takes the bare node's place in a private
// copy of the binding, which waits for the left operand.
static bool is_incomplete_node(Word v) { return pi_is_node(v) && !(ws_ptr(v)[2] & FN_COMPLETE); }

// The slot holding the last of the chain of incomplete nodes from PFUNCTION (PFUNCTION's own
// slot when there is none).
static Word *incomplete_chain_slot() {
    Word *slot = &PFUNCTION();
    for (Word *s = slot; is_incomplete_node(*s); s = &ws_ptr(*s)[FNN_LEFT]) slot = s;
    return slot;
}

// A right operand for the bound operator pending, or the SYNTAX ERROR of the bare operator; refused
// before the binding leaves the pending slot, which an error clears.
static void check_right_operand() {
    if (Larg()) return;
    if (!PFUNCTION()) pi_error(EN_SYNTAX, PL_OPERATOR_ALONE);
    Word end = *incomplete_chain_slot();
    Word stop = is_incomplete_node(end) ? ws_ptr(end)[FNN_LEFT] : end;
    if (stop == 0 || stop == TK_LBRACKET) pi_error(EN_SYNTAX, PL_OPERATOR_OPERAND);
}

// Makes the binding nodes in the root private from the top down, the chain walked again after each.
static void unshare_bindings(LocalRoot *bound) {
    for (;;) {
        Word *slot = &bound->value;
        int depth = 0;
        for (; is_binding_node(*slot) && ws_ptr(*slot)[1] <= 1; depth++) slot = &ws_ptr(*slot)[FNN_LEFT];
        if (!is_binding_node(*slot)) break;
        fn_chain_unshare(&bound->value, depth);
    }
}

static int bound_operator_operand() {
    check_right_operand();
    LocalRoot bound;
    roots_link(&bound, pi_pending());
    pi_pending() = 0;
    unshare_bindings(&bound);
    Word op = ws_ptr(*bound_dyadic_operator(bound.value))[FNN_CODE];
    ws_add_ref(op);
    pi_pending() = op;
    int r = parse_dyadic_operator();
    // The node went to the end of the chain of incomplete nodes from PFUNCTION, or stays pending.
    Word *slot = r == STEP_APPLY_OPERATOR ? &pi_pending() : incomplete_chain_slot();
    Word *inner = bound_dyadic_operator(bound.value);
    slot_release(inner);
    *inner = *slot;
    ws_ptr(bound.value)[2] &= ~(Word)FN_COMPLETE;
    roots_unlink(&bound);
    *slot = bound.value;
    return r;
}

// Whether v is an array of operators from a dotted name over spaces, each a dyadic operator
// bound to its space ((ns ms).dd).
static bool is_dyadic_operator_array(Word v) {
    if (!is_code_node(v, DOT_OPERATOR_ARRAY_CODE) || ws_ptr(v)[FNN_LEFT]) return false;
    Word fns = ws_ptr(v)[FNN_RIGHT];
    if (pi_kind(fns) != BK_NESTED || !ws_array_count(ws_ptr(fns))) return false;
    for (Word i = 0, n = ws_array_count(ws_ptr(fns)); i < n; i++)
        if (!bound_dyadic_operator(ws_array_data(ws_ptr(fns))[i])) return false;
    return true;
}

// An array of dyadic operators takes its right operand as the first of them would; then, in a
// private copy of the array, each operator holds it, and the array waits for the left operand.
static int operator_array_operand() {
    check_right_operand();
    LocalRoot arr, operand, fns;
    roots_link(&arr, pi_pending());
    pi_pending() = 0;
    Word first = ws_array_data(ws_ptr(ws_ptr(arr.value)[FNN_RIGHT]))[0];
    Word op = ws_ptr(*bound_dyadic_operator(first))[FNN_CODE];
    ws_add_ref(op);
    pi_pending() = op;
    int r = parse_dyadic_operator();
    // The node made went to the end of the chain of incomplete nodes, or stays pending.
    Word *slot = r == STEP_APPLY_OPERATOR ? &pi_pending() : incomplete_chain_slot();
    roots_link(&operand, ws_counted(ws_ptr(*slot)[FNN_RIGHT]));
    ws_unshare(&arr.value);
    roots_link(&fns, ws_ptr(arr.value)[FNN_RIGHT]);
    ws_ptr(arr.value)[FNN_RIGHT] = 0;
    ws_unshare(&fns.value);
    for (Word i = 0, n = ws_array_count(ws_ptr(fns.value)); i < n; i++) {
        LocalRoot item;
        Word *items = ws_array_data(ws_ptr(fns.value));
        roots_link(&item, items[i]);
        items[i] = 0;
        unshare_bindings(&item);
        Word *node = make_fn_node(0);
        Word *inner = bound_dyadic_operator(item.value);
        node[FNN_CODE] = ws_counted(ws_ptr(*inner)[FNN_CODE]);
        node[FNN_RIGHT] = ws_counted(operand.value);
        slot_release(inner);
        *inner = ws_word(node);
        roots_unlink(&item);
        ws_array_data(ws_ptr(fns.value))[i] = item.value;
    }
    roots_unlink(&fns);
    ws_ptr(arr.value)[FNN_RIGHT] = fns.value;
    slot_release(&operand.value);
    roots_unlink(&operand);
    roots_unlink(&arr);
    slot = r == STEP_APPLY_OPERATOR ? &pi_pending() : incomplete_chain_slot();
    slot_release(slot);
    *slot = arr.value;
    return r;
}

int parse_pend_operator() {
    Word v = pi_pending();
    if (is_dyadic_operator_array(v)) return operator_alone() ? STEP_APPLY_OPERATOR : operator_array_operand();
    if (bound_dyadic_operator(v)) {
        // Reached through a dotted name (ns.dd): alone it is the operator, bound to its space.
        return operator_alone() ? STEP_APPLY_OPERATOR : bound_operator_operand();
    }
    // A name assigned a dyadic operator holds it in a node without operands: the operator itself.
    if (pi_is_node(v)) {
        Word op = fn_node_bare_operator(ws_ptr(v));
        if (op && is_dyadic_operator(op)) {
            ws_add_ref(op);
            slot_release(&pi_pending());
            pi_pending() = v = op;
        }
    }
    // A dyadic operator (a dop, or a defined operator with a right operand) binds its right
    // operand first, unless it stands alone: with nothing to its right and the statement ending,
    // an assignment or an opening parenthesis to its left it is the operator itself, shown,
    // assigned or the value of the group ((dd)).
    if (is_dyadic_operator(v) && !operator_alone()) return parse_dyadic_operator();
    if (!pi_is_node(v)) {
        Word *node = fn_node_wrap(&pi_pending());  // the node counts the operator again
        slot_release(&pi_pending());
        pi_pending() = ws_word(node);
    }
    return STEP_APPLY_OPERATOR;
}

// A name in a class or an instance that its installed table does not define, or any name
// after ⎕BASE: the member lookup along the class levels; 0 when it is no member.
static int member_name(Word *s, bool target) {
    Word *cur = ns_current();
    if (!cur || !(cur[NS_FLAGS] & (NSF_INSTANCE | NSF_CLASS))) return 0;
    int r = oo_member_lookup(s, target ? 1 : 0, 1);
    if (r == 1) {
        interp_flags[IFB_ITEM] = 1;
        return STEP_VALUE;
    }
    return r == 2 ? STEP_APPLY : 0;
}

bool parse_bind_member_name(Word **s, bool types) {
    // Bound, the name has a class; a property the object hides binds nothing.
    int flags = SBE_EVENT_NAMES | (types ? 0 : SBE_NO_TYPES);
    return sym_bind_external(0, s, flags) != 0 && sym_class(*s) != NC_UNDEFINED;
}

int parse_name_value(Word *s, int, int) {
    // The usual case first: a variable holding an array, read for its value.
    if (sym_class(s) == NC_VARIABLE && !interp_flags[IFB_TARGET] && !interp_flags[IFB_CLASS_MEMBER] &&
        pi_is_array(s[SYM_VALUE]))
        return produce(s[SYM_VALUE], 1);
    interp_flags[IFB_ITEM] = 1;
    if (interp_flags[IFB_CLASS_MEMBER])
        if (int r = member_name(s, interp_flags[IFB_TARGET] != 0)) return r;
    bool alias = sym_class(s) == NC_ALIAS;
    Word *sym = alias ? sym_follow_alias(s) : s;
    bool target = interp_flags[IFB_TARGET] != 0;
    int cls = sym ? sym_class(sym) : NC_UNDEFINED;
    switch (cls) {
    case NC_UNDEFINED:
        if (int r = member_name(s, target)) return r;
        // A member of the GUI object or the .NET object or type the current space stands
        // for, else a type through ⎕USING: bound, the name is used as it now is.
        if (!alias && parse_bind_member_name(&s, !target)) return parse_name_value(s, 0, 0);
        if (target) return produce(ws_word(s), 1);
        if (int r = parse_path_found(s)) return r;
        pi_error(EN_VALUE, PL_UNDEFINED);
    case NC_FUNCTION: case NC_METHOD:
        if (names_target(target)) return produce(ws_word(s), 1);
        if (parse_fn_meets_target_names()) pi_error(EN_SYNTAX, PL_TARGET_FN);
        if (xws_attached()) xws_privatise_value(sym);
        return function_name(sym, alias);
    case NC_OPERATOR: {
        if (names_target(target)) return produce(ws_word(s), 1);
        if (parse_fn_meets_target_names()) pi_error(EN_SYNTAX, PL_TARGET_FN);
        if (xws_attached()) xws_privatise_value(sym);
        slot_release(&pi_pending());
        Word v = sym[SYM_VALUE];
        ws_add_ref(v);
        pi_pending() = v;
        return parse_pend_operator();
    }
    case NC_PROPERTY: case NC_LABEL: case NC_VARIABLE: {
        if (target) return produce(ws_word(s), 1);
        Word v = sym[SYM_VALUE];
        if (!v) pi_error(EN_VALUE, PL_UNDEFINED);
        if (oo_is_property(v)) {
            // Its get accessor gives the value; a numbered or keyed one waits for its index.
            if (prop_name_binding(v)) return STEP_VALUE;
            oo_property_read(v, 0);
        }
        produce(v, 1);
        // A hashed array stays wrapped until a function that does not keep it is applied; a
        // future is waited for only where its value is used.
        if (pi_kind(Rslt()) == BK_INDIRECT && !hashedarray_is(Rslt()) && !is_future(Rslt()))
            fsup_resolve(&Rslt(), 0, 1);
        return STEP_VALUE;
    }
    case NC_NAMESPACE: case NC_NAMESPACE_MARKED:
        if (target) return produce(ws_word(s), 1);
        return produce(ns_deref(sym[SYM_VALUE]), 1);
    default:
        pi_error(EN_SYNTAX, PL_NAME_CLASS);
    }
}

// The tokens right of the cursor are ← then the name and the function's token (the caret's
// place): Larg is that one name, and the same name left of the ← starts the statement. Its
// symbol, of the current space and no class member, takes the value back unchanged in kind.
bool parse_step_stores_back(int code) {
    Word v = Larg();
    if (pi_pending() != TK_ASSIGN || PFUNCTION() != code || !interp_flags[IFB_TARGET] ||
        interp_flags[IFB_CLASS_MEMBER] || root_slot(RT_PENDING_TRIGGERS))
        return false;
    Word *p = ws_ptr(v);
    if (p[1] != 2 || ws_kind(p) != BK_SIMPLE || (p[2] & TF_MAPPED)) return false;
    const uint8_t *c = pi_cursor();
    int t = c[0];
    const uint8_t *line = reinterpret_cast<uint8_t *>(ws_ptr(pi_line()));
    if (t < TOKEN_FIRST_NAME || c[1] != TK_ASSIGN || c[2] != t || parse_fn_offset != c + 3 - line ||
        (c[-1] != TK_LINE_START && c[-1] != TK_DIAMOND))
        return false;
    Word *s = ws_ptr(pi_name_entry(t - TOKEN_FIRST_NAME));
    return s[SYM_VALUE] == v && sym_class(s) == NC_VARIABLE && sym_owner_space(s) == ns_current();
}

// ---- Tokens ----

// ⍬, #, ##: shared values.
static int parent_space() {
    Word *ns = ns_current();
    Word v = 0;
    if (ns && !(ns[NS_FLAGS] & 0x907)) {
        Word p = ns_deref(ns[NS_PARENT]);
        if (pi_kind(p) == BK_RECORD) v = p;
    }
    if (!v) pi_error(EN_VALUE, PL_NO_VALUE);
    return produce(v, 1);
}

// → with nothing on either side: the escape clears the state indicator down to the most recent
// suspension.
[[noreturn]] static void parse_line_escape() {
    for (Word *f = pi_top_frame(); f; f = ws_ptr(f[3])) {
        int sub = frame_subtype(f);
        if (frame_class(f) == FC_SERVICE &&
            (sub == 0x13 || sub == 0x41 || sub == 0x8E || sub == 0x8F || sub == 0xBF))
            pi_error(EN_DOMAIN, PL_ESCAPE_DOMAIN, PD_ESCAPE);
    }
    slot_release(&pi_pending());
    si_cut_back_to(nullptr);
    err_resume_main((uint32_t)-1);
}

// (: the end of a parenthesised expression.
static int left_paren() {
    parse_flush_pending();
    Word *top = pi_top_frame();
    if (top && pi_tag(top) == SPACE_FRAME_TYPE) ns_pop_frame();
    top = pi_top_frame();
    if (!top || frame_class(top) != FC_CONTEXT || frame_subtype(top) != 1)
        pi_error(EN_SYNTAX, PL_PAREN_FRAME);
    si_pop_context();
    if (int r = dot_paren_done()) return r;  // a part of a dotted name
    if (interp_flags[IFB_SELECTIVE]) interp_flags[IFB_TARGET] = 0;
    if (Rslt()) {
        interp_flags[IFB_ITEM] = 1;
        return STEP_VALUE;
    }
    Word p = pi_pending();
    if (p) {
        // A group giving a function among the names of a strand target ((f) q)←X.
        if (parse_fn_meets_target_names()) pi_error(EN_SYNTAX, PL_TARGET_FN);
        // A dyadic operator alone in the parentheses ((dd)) is the operator: it takes its
        // operands from around them, or stands alone as the group's value.
        if (pi_is_node(p)) {
            Word op = fn_node_bare_operator(ws_ptr(p));
            if (op && is_dyadic_operator(op)) return parse_pend_operator();
        }
        if (bound_dyadic_operator(p)) return parse_pend_operator();  // ((ns.dd))
        if (pi_is_node(p) && !(ws_ptr(p)[2] & FN_COMPLETE)) {
            // Nothing inside the parentheses is left to come: a slash that ends the chain is
            // an operand there (the function /), not an operator taking what stands left of them.
            Word saved = PFUNCTION();
            PFUNCTION() = p;
            pi_pending() = 0;
            bool needs = parse_fn_needs_operand();
            pi_pending() = p;
            PFUNCTION() = saved;
            if (!needs && pi_is_node(p)) ws_ptr(p)[2] |= FN_COMPLETE;
        }
        return STEP_APPLY;
    }
    pi_error(EN_SYNTAX, PL_EMPTY_PARENS);
}

// (⍕⍵) of an integer scalar, a loop's commonest group: its text is made from the number alone,
// so nothing needs to wait on the stack (the registers are roots where they stand). The state
// an error of the allocation reads (WS FULL, an interrupt) is the application's: the cursor on
// the '(', nothing pending, the caret on ⍕. The flags as the group leaves them.
static int format_int_group(const uint8_t *c, Word fn_offset, Word v) {
    pi_pending() = 0;
    pi_set_cursor(c - 3);
    parse_apply_offset = fn_offset;
    parse_apply_cursor = (c - 3) - reinterpret_cast<uint8_t *>(ws_ptr(pi_line()));
    Word *z = disp_int_scalar_text(ws_ptr(v));
    parse_apply_offset = 0;
    reg_ctx.regs[REG_RSLT] = RegSlot{ws_word(z), 0, nullptr};
    pi_set_cursor(pi_cursor() - 1);  // (the allocation may have moved the line)
    interp_flags[IFB_RESULT_WANTED] = 1;
    interp_flags[IFB_ITEM] = 1;
    return STEP_VALUE;
}

// A group of one primitive function applied to ⍺ or ⍵ of the running dfn when that holds a
// simple array, (f⍵), met at its ')': the function applied at once, without a context frame or
// the group's four token steps. The statement's registers wait on the machine stack as the
// frame would hold them (si_hold_context): a primitive on a simple array runs no APL code and
// makes no jump to the control point (⍎ and the slashes, which may, are left to the token
// steps), so the application returns or raises an error, whose unwinding releases them. The
// registers, caret offset, cursor and pending slot are then what the steps would leave.
// 0 for any other group.
static int short_group() {
    const uint8_t *c = pi_cursor();  // the token left of ')'
    if (c[0] != TK_SELF || (c[-1] != TK_SELF_OMEGA && c[-1] != TK_SELF_ALPHA)) return 0;
    int fn = c[-2];
    if (!is_primitive_token(fn) || fn == TK_EXECUTE || (fn >= TK_SLASH && fn <= TK_BACKSLASH_BAR) ||
        c[-3] != TK_LPAREN || interp_flags[IFB_TARGET] || parse_monitor_on)
        return 0;
    Word *d = pi_top_frame();
    if (!pi_is_dfn_frame(d)) return 0;
    bool alpha = c[-1] == TK_SELF_ALPHA;
    Word v = d[alpha ? DFN_ALPHA : DFN_OMEGA];
    if (pi_kind(v) != BK_SIMPLE || (alpha && (d[DFN_FLAGS] & DFNF_ALPHA_FN))) return 0;
    Word fn_offset = reinterpret_cast<Word>(c - 2) - pi_line();
    if (fn == TK_FORMAT && ws_rank(ws_ptr(v)) == 0 && ws_elem_type(ws_ptr(v)) >= ET_INT8 &&
        ws_elem_type(ws_ptr(v)) <= ET_INT32)
        return format_int_group(c, fn_offset, v);
    HeldContext held;
    si_hold_context(&held);
    begin_inner();
    ws_add_ref(v);
    reg_ctx.regs[REG_RARG] = RegSlot{v, 0, nullptr};
    PFUNCTION() = fn;
    parse_fn_offset = fn_offset;
    // As the flush at '(' applies it: the cursor on the '(', nothing pending.
    pi_pending() = 0;
    pi_set_cursor(c - 3);
    parse_apply_fn(0);
    pi_set_cursor(pi_cursor() - 1);
    si_restore_context(&held);
    interp_flags[IFB_ITEM] = 1;
    return STEP_VALUE;
}

// ;: the end of one index expression.
static int semicolon() {
    parse_flush_pending();
    Word *top = pi_top_frame();
    bool in_brackets = top && ((frame_class(top) == FC_CONTEXT && frame_subtype(top) == 2) ||
                               frame_class(top) == FC_INDEX);
    if (!in_brackets) pi_error(EN_SYNTAX, PL_SEMICOLON);
    if (pi_pending()) pi_error(EN_SYNTAX, PL_SEMICOLON_FN);
    Word *f = frame_push_class(5, FC_INDEX, 0);
    f[4] = Rslt();
    reg_ctx.regs[REG_RSLT] = RegSlot{0, 0, nullptr};
    interp_flags[IFB_TARGET] = 0;
    return begin_inner();
}

[[noreturn]] static void control_record_run(int o, int position, int fourth);

// A control record [0][hi][lo][code][111].
static int control_record() {
    int o = pi_take_byte();
    int lo = pi_take_byte(), hi = pi_take_byte();
    int fourth = pi_take_byte();
    int position = hi << 8 | lo;
    if (o >= CTL_DFN_FIRST && o <= CTL_DFN_LAST) {
        if (position == 0) pi_error(EN_SYNTAX, PL_DFN_POSITION);
        return parse_dfn_syntax(o, position);
    }
    if (o == 44) {  // a constructor's :Base line: the base constructor runs first
        oo_base_constructor(0);
        return STEP_NEXT;
    }
    if (o == 45 || o == 50 || o == 52 || o == 54 || o == 56 || o == 62 || o == 63)
        pi_error(EN_SYNTAX, PL_CONTROL);
    if (o >= CTL_DECLARATIVE_FIRST && o <= CTL_DECLARATIVE_LAST) return STEP_NEXT;
    control_record_run(o, position, fourth);
}

// A structure's record, its four bytes read: what is pending is completed and the record's
// action runs (a condition in Rarg). The flush steps back over one byte for the function it
// applies; the record's other four are given back too, so that a defined or derived function,
// which comes back through the main loop, finds the whole record to read again.
[[noreturn]] static void control_record_run(int o, int position, int fourth) {
    pi_set_cursor(pi_cursor() + 4);
    parse_flush_pending();
    pi_set_cursor(pi_cursor() - 4);
    pi_reg_move(REG_RSLT, REG_RARG);
    ctrl_exec(o, position, fourth);
}

bool parse_control_line_ready() {
    // Records the token step hands elsewhere or refuses keep their own road.
    int o = pi_cursor()[-1];
    if ((o >= CTL_DFN_FIRST && o <= CTL_DFN_LAST) || o == 44 || o == 45 || o == 50 || o == 52 || o == 54 ||
        o == 56 || o == 62 || o == 63 || (o >= CTL_DECLARATIVE_FIRST && o <= CTL_DECLARATIVE_LAST))
        return false;
    // The token step's own checks at a statement's start: triggers and destructors due.
    return !root_slot(RT_PENDING_TRIGGERS) && !root_slot(RT_DESTRUCTOR_QUEUE);
}

bool parse_line_end_ready() {
    return !root_slot(RT_PENDING_TRIGGERS) && !root_slot(RT_DESTRUCTOR_QUEUE) && !pi_is_dfn_frame(pi_top_frame());
}

void parse_line_end_run() {
    pi_take_byte();
    if ((uint64_t)pi_pending() >= SMALL_CODE_LIMIT) slot_release(&pi_pending());
    pi_pending() = TK_LINE_START;
    parse_end_statement();
}

bool parse_planned_call_line(const uint8_t *c) {
    int y = c[0], f = c[-1], z = c[-3];
    if (y < TOKEN_FIRST_NAME || f < TOKEN_FIRST_NAME || z < TOKEN_FIRST_NAME || c[-2] != TK_ASSIGN ||
        c[-4] != TK_LINE_START)
        return false;
    if (root_slot(RT_PENDING_TRIGGERS) || root_slot(RT_DESTRUCTOR_QUEUE) || parse_deferred_flag || parse_monitor_on ||
        interp_flags[IFB_CLASS_MEMBER] || xws_attached())
        return false;
    Word *sy = ws_ptr(pi_name_entry(y - TOKEN_FIRST_NAME)), *sf = ws_ptr(pi_name_entry(f - TOKEN_FIRST_NAME)),
           *sz = ws_ptr(pi_name_entry(z - TOKEN_FIRST_NAME));
    // Symbols without an owner word belong to the current space; three with the same owner word
    // to one space, asked once.
    if ((sy[2] | sf[2] | sz[2]) & SYMF_OWNED) {
        Word *space = ns_current();
        bool one = (sy[2] & sf[2] & sz[2] & SYMF_OWNED) && sy[SYM_OWNER] == sf[SYM_OWNER] && sy[SYM_OWNER] == sz[SYM_OWNER];
        if (sym_owner_space(sy) != space ||
            (!one && (sym_owner_space(sf) != space || sym_owner_space(sz) != space)))
            return false;
    }
    // z stays a variable holding an array: its store is the plain one.
    if (sym_class(sy) != NC_VARIABLE || !pi_is_array(sy[SYM_VALUE]) || sym_class(sz) != NC_VARIABLE ||
        !pi_is_array(sz[SYM_VALUE]) || sym_class(sf) != NC_FUNCTION)
        return false;
    Word v = sf[SYM_VALUE];
    return pi_kind(v) == BK_CODE && ext_kind(ws_ptr(v)) == 1 && (ws_ptr(v)[2] & FNT_RIGHT);  // not niladic
}

void parse_control_line_run() {
    uint8_t *c = pi_cursor() - TOKEN_CONTROL_BYTES;
    pi_set_cursor(c);
    int o = c[4], position = c[2] << 8 | c[3], fourth = c[1];
    // The step puts the record's code in the pending slot and the flush releases it; with
    // nothing else pending the flush does no more.
    if (PFUNCTION() || Larg() || Rarg()) {
        if ((uint64_t)pi_pending() >= SMALL_CODE_LIMIT) slot_release(&pi_pending());
        pi_pending() = TK_CONTROL;
        control_record_run(o, position, fourth);
    }
    slot_release(&pi_pending());
    pi_reg_move(REG_RSLT, REG_RARG);
    ctrl_exec(o, position, fourth);
}

// The three-byte escape [letter][hi][lo][95].
static int escape_token() {
    int lo = pi_take_byte(), hi = pi_take_byte();
    int letter = pi_take_byte();
    int index = hi << 8 | lo;
    switch (letter) {
    case TOKEN_ESC_CONST_STRAND: case TOKEN_ESC_CONST:
        pi_take_byte();  // the short index in front of the letter
        return produce(entry_value(index), letter == TOKEN_ESC_CONST);
    case TOKEN_ESC_BLANKS: return STEP_NEXT;
    case TOKEN_ESC_SKIP:
        pi_set_cursor(pi_cursor() - index);
        return STEP_NEXT;
    case TOKEN_ESC_NAME: return name_step(index);
    default: sys_error(11);
    }
}

int parse_token_step() {
    // Pending triggers run here, never while a statement or an assignment is being finished;
    // queued destructors at the end of a statement.
    if (root_slot(RT_PENDING_TRIGGERS) && !parse_stmt_in_progress && !interp_flags[IFB_TARGET])
        trig_dispatch(LA_NEXT_TOKEN, 0);
    if (root_slot(RT_DESTRUCTOR_QUEUE) && !parse_stmt_in_progress && !interp_flags[IFB_TARGET] &&
        parse_next_ends_statement())
        oo_run_destructors(LA_NEXT_TOKEN);
    int t = pi_take_byte();
    // Mostly a token code, which the slot release would only clear: the call only for a block.
    if ((uint64_t)pi_pending() >= SMALL_CODE_LIMIT) slot_release(&pi_pending());
    pi_pending() = t;
    if (t >= TOKEN_FIRST_NAME) return name_step(t - TOKEN_FIRST_NAME);
    if (is_primitive_token(t)) return STEP_APPLY;
    switch (t) {
    case TK_COMMENT: case TK_DECL_TEXT:
        pi_set_cursor(pi_cursor() - 2);
        return STEP_NEXT;
    case 25: case TK_LAMP: {
        int n = pi_take_byte();
        pi_set_cursor(pi_cursor() - n);
        return STEP_NEXT;
    }
    case TK_IDIOM: {  // [span][n][27]: accepted, the phrase is one function; else its tokens run
        int n = pi_take_byte();
        if (idiom_try(n)) {
            pi_set_cursor(pi_cursor() - 1 - pi_cursor()[0]);
            pi_pending() = 256 + n;
            return STEP_APPLY;
        }
        pi_set_cursor(pi_cursor() - 1);
        return STEP_NEXT;
    }
    case TK_BLANKS:
        pi_set_cursor(pi_cursor() - 1);
        return STEP_NEXT;
    case TK_NS_DOT: case TK_DOTTED_END: return parse_dot_step(t == TK_NS_DOT ? -1 : 0);
    case TK_JOT:
        if (!Larg() && PFUNCTION() && parse_fn_needs_operand()) parse_bind_operand();
        return parse_dyadic_operator();
    case TK_DOT: case TK_POWER: case TK_RANK: case TK_AT: case TK_STENCIL:
        return parse_dyadic_operator();
    case TK_VARIANT:
        pi_pending() = 252;
        return parse_dyadic_operator();
    case TK_EACH: case TK_SPAWN: case TK_COMMUTE: case TK_IBEAM: case TK_KEY:
        pi_pending() = ws_word(make_fn_node(t));
        return STEP_APPLY;
    case TK_SYS_OP: {
        int b = pi_take_byte();
        pi_pending() = 240 + b;
        if (b & 8) return parse_dyadic_operator();
        pi_pending() = ws_word(make_fn_node(240 + b));
        return STEP_APPLY;
    }
    case TK_BRANCH:
        if (PFUNCTION() || Larg() || !parse_next_ends_statement()) return STEP_APPLY;
        parse_line_escape();
    case TK_ASSIGN: {
        // Dot frames decide more here once they exist. Under a defined function's own frame
        // (or at the base) no dfn is running: nothing is localised.
        Word *top = pi_top_frame();
        int cls = top ? frame_class(top) : FC_BASE, sub = top ? frame_subtype(top) : 0;
        if (!(cls == FC_BASE || (cls == FC_FN && (sub == FNF_SUSPENDED || sub == FNF_RUNNING))))
            dfn_localise_targets();
        interp_flags[IFB_TARGET] = 1;
        return STEP_APPLY;
    }
    case TK_QUAD: case TK_QUOTE_QUAD:
        if (interp_flags[IFB_TARGET]) return produce(sysname_symbol(t == TK_QUAD ? 11 : 12), 1);
        if (t == TK_QUAD) quad_input_eval(0);
        host_read_quote_quad();
        interp_flags[IFB_ITEM] = 1;
        return STEP_VALUE;
    case TK_SYS_FN:
        pi_pending() = 239 - pi_take_byte();
        return STEP_APPLY;
    case TK_SYS_VAR: {
        int n = pi_take_byte();
        if (interp_flags[IFB_TARGET]) return produce(sysname_symbol(n), 1);
        Word v = sysvar_value(n);
        if (!v) pi_error(EN_VALUE, PL_NO_VALUE);
        pi_reg_set(REG_RSLT, v);
        interp_flags[IFB_ITEM] = 1;
        return STEP_VALUE;
    }
    case TK_SYS_NILADIC: {
        int code = pi_take_byte();
        // ⎕OFF with a value to its left is a function awaiting that value; the shared 0 stands
        // for the right argument it has not got.
        if (code == SYSFN_OFF && !Larg() && !PFUNCTION() && !parse_next_ends_statement()) {
            Word zero = reg_ctx.shared_scalars[0];
            ws_add_ref(zero);
            pi_reg_set(REG_LARG, zero);
            pi_pending() = 239 - SYSFN_OFF_AS_FN;
            return STEP_APPLY;
        }
        niladic_sysfn_value(code);
        interp_flags[IFB_ITEM] = 1;
        return STEP_VALUE;
    }
    case TK_SELF: return parse_dfn_symbol(pi_take_byte());
    case TK_PARENT_SPACE: return parent_space();
    case TK_ROOT_SPACE: return produce(root_slot(RT_ROOT_SPACE), 1);
    case TK_BAD: pi_error(EN_SYNTAX, PL_BAD_TOKEN);
    case TK_CONST_STRAND: case TK_CONST:
        return produce(entry_value(pi_take_byte()), t == TK_CONST);
    case TK_ESCAPE: return escape_token();
    case TK_LPAREN: return left_paren();
    case TK_RPAREN:
        if (parse_stmt_in_progress) pi_error(EN_SYNTAX, PL_RPAREN_BUSY);
        if (int r = short_group()) return r;
        si_push_context(1);
        // A selection of one variable followed by ←: its record stands for the variable. A
        // strand holding strands of names is assigned name by name.
        if (interp_flags[IFB_TARGET] && !parse_nested_name_strand() && selassi_scan()) {
            begin_inner();
            ctx_longjmp(&interp_control_point, LA_SET_SELECTIVE);
        }
        return begin_inner();
    case TK_LBRACKET:
        parse_set_target_flag();
        // A phrase followed by an axis is no idiom: the axis belongs to its last function.
        if (pi_cursor()[0] == TK_IDIOM) pi_set_cursor(pi_cursor() - 3);
        return STEP_APPLY;
    case TK_RBRACKET:
        if (parse_stmt_in_progress) pi_error(EN_SYNTAX, PL_RBRACKET_BUSY);
        si_push_context(2);
        interp_flags[IFB_TARGET] = 0;
        return begin_inner();
    case TK_SEMICOLON: return semicolon();
    case TK_DIAMOND: case TK_LABEL_COLON: case TK_LINE_START:
        if (t == TK_LINE_START && pi_is_dfn_frame(pi_top_frame())) dfn_line_start();  // a running dfn's statement end
        parse_end_statement();
    case 104: return STEP_NEXT;
    case 105: pi_error(EN_SYNTAX, PL_TOKEN_105);
    case TK_ZILDE: return produce(reg_ctx.shared_scalars[2], 1);
    case TK_LBRACE: case TK_RBRACE: case TK_DEL: pi_error(EN_SYNTAX, PL_BRACE);
    case TK_CONTROL: return control_record();
    default: sys_error(11);  // 0, 1, 70, 80, 88, 90: never written by the scanner
    }
}

bool parse_nested_name_strand() {
    const uint8_t *c = pi_cursor();
    int depth = 0;
    bool nested = false;
    for (;;) {
        int t = c[0];
        if (t >= TOKEN_FIRST_NAME) {
            c -= 1;
        } else if (t == TK_SYS_VAR) {
            c -= 2;
        } else if (t == TK_ESCAPE && c[-3] == TOKEN_ESC_NAME) {
            c -= 4;
        } else if (t == TK_DOTTED_END) {
            c -= selassi_dotted_bytes(c);  // its own group's scan judges it
        } else if (t == TK_RPAREN) {
            depth++;
            nested = true;
            c -= 1;
        } else if (t == TK_LPAREN) {
            if (depth-- == 0) return nested;
            c -= 1;
        } else {
            return false;
        }
    }
}

bool parse_fn_meets_target_names() {
    if (!interp_flags[IFB_TARGET] || PFUNCTION()) return false;
    Word v = Larg();
    while (pi_kind(v) == BK_NESTED && ws_array_count(ws_ptr(v))) v = ws_array_data(ws_ptr(v))[0];
    return pi_kind(v) == BK_SYMBOL;
}

// ---- Stranding ----

// A token ending at c that joins a strand: its value (uncounted) and whether it is one item;
// *start is the byte left of it. 0 when the token does not join.
static Word strand_token(const uint8_t *c, bool *item, const uint8_t **start) {
    int t = c[0];
    int index = -1;
    bool name = false;
    if (t == TK_CONST_STRAND || t == TK_CONST) {
        index = c[-1];
        *start = c - 2;
        *item = t == TK_CONST;
    } else if (t >= TOKEN_FIRST_NAME) {
        index = t - TOKEN_FIRST_NAME;
        *start = c - 1;
        name = true;
    } else if (t == TK_ESCAPE) {
        int letter = c[-3];
        index = c[-2] << 8 | c[-1];
        if (letter == TOKEN_ESC_NAME) {
            name = true;
            *start = c - 4;
        } else if (letter == TOKEN_ESC_CONST_STRAND || letter == TOKEN_ESC_CONST) {
            *item = letter == TOKEN_ESC_CONST;
            *start = c - 5;
        } else {
            return 0;
        }
    } else {
        return 0;
    }
    if (!name) return entry_value(index);
    Word *s = ws_ptr(pi_name_entry(index));
    if (sym_owner_space(s) != ns_current()) return 0;
    *item = true;
    int cls = sym_class(s);
    if (interp_flags[IFB_TARGET]) {
        bool local = s[2] & SYMF_SHADOWED;
        return cls == NC_VARIABLE || (cls == NC_UNDEFINED && local) ? ws_word(s) : 0;
    }
    Word v = s[SYM_VALUE];
    return cls == NC_VARIABLE && pi_is_block(v) && pi_kind(v) != BK_INDIRECT ? v : 0;
}

// The type bit a value adds to a strand: one item by its element type when it is a simple
// scalar, else the nested bit; all items by the array's element type.
static uint32_t strand_bits(Word v, bool item) {
    int k = pi_kind(v);
    if (k != BK_SIMPLE && k != BK_NESTED) return pk_type_bit(ET_POINTER);
    Word *a = ws_ptr(v);
    if (item && !(k == BK_SIMPLE && ws_rank(a) == 0)) return pk_type_bit(ET_POINTER);
    return pk_type_bit(ws_elem_type(a));
}
static Word strand_count(Word v, bool item) {
    return item || !pi_is_array(v) ? 1 : ws_array_count(ws_ptr(v));
}

// Appends one source to the result being written through out.
static void strand_put(Accessor *out, Word v, bool item) {
    if (out->elem_type == ET_POINTER && (item || !pi_is_array(v))) {
        *acc_item_slot(out) = v;
        acc_next(out);
        return;
    }
    LocalRoot src;
    ws_add_ref(v);
    roots_link(&src, v);
    Accessor in;
    acc_open(&in, &src.value, 0);
    in.cursor = in.data;
    in.bit_mask = 0x80;
    BulkCopyTable[in.elem_type][out->elem_type](out, &in, in.count);
    src.acc = nullptr;
    slot_release(&src.value);
    roots_unlink(&src);
}

void parse_strand(int new_is_item, int old_is_item, int look_ahead) {
    if (interp_flags[IFB_SELECTIVE] && pi_kind(Larg()) == BK_FOURSLOT)
        pi_error(EN_SYNTAX, PL_STRAND_OPERATOR);
    uint32_t timed = parse_monitor_on ? mon_start_timer(Larg(), 0, MON_STRAND, 0, Rslt()) : 0;
    // First pass: what joins, without allocating.
    uint32_t bits = strand_bits(Rslt(), new_is_item) | strand_bits(Larg(), old_is_item);
    Word count = strand_count(Rslt(), new_is_item) + strand_count(Larg(), old_is_item);
    Word tokens = 0;
    const uint8_t *c = pi_cursor();
    for (const uint8_t *start; look_ahead; c = start, tokens++) {
        bool item = false;
        Word v = strand_token(c, &item, &start);
        if (!v) break;
        bits |= strand_bits(v, item);
        count += strand_count(v, item);
    }
    int type = pk_common_type(bits);
    // The looked-ahead values wait in a nested vector (rightmost last) while the result is
    // made; their one-item flags in a raw block beside it.
    LocalRoot ahead, flags, dst;
    roots_link(&ahead, ws_word(ws_alloc_array(ET_POINTER, 1, tokens)));
    Word *fb = ws_alloc_words(3 + (tokens + 7) / 8);
    fb[1] = 1;
    fb[2] = BK_RAW;
    roots_link(&flags, ws_word(fb));
    c = pi_cursor();
    for (Word k = tokens - 1; k >= 0; k--) {
        const uint8_t *start;
        bool item = false;
        Word v = strand_token(c, &item, &start);
        ws_add_ref(v);
        ws_array_data(ws_ptr(ahead.value))[k] = v;
        reinterpret_cast<uint8_t *>(ws_ptr(flags.value) + 3)[k] = item;
        c = start;
    }
    pi_set_cursor(c);
    roots_link(&dst);
    Accessor out;
    out.elem_type = type;
    out.target_type = type;
    out.rank = 1;
    out.count = count;
    out.shape[0] = count;
    acc_new_result(&out, &dst.value);
    for (Word k = 0; k < tokens; k++)
        strand_put(&out, ws_array_data(ws_ptr(ahead.value))[k],
                   reinterpret_cast<uint8_t *>(ws_ptr(flags.value) + 3)[k]);
    strand_put(&out, Rslt(), new_is_item);
    strand_put(&out, Larg(), old_is_item);
    dst.acc = nullptr;
    Word result = dst.value;
    roots_unlink(&dst);
    slot_release(&flags.value);
    roots_unlink(&flags);
    slot_release(&ahead.value);
    roots_unlink(&ahead);
    slot_release(&Larg());
    reg_ctx.regs[REG_LARG].acc = nullptr;
    pi_reg_set(REG_RSLT, result);
    interp_flags[IFB_ITEM] = 0;
    if (timed) mon_stop_timer(timed);
}

// ---- Ends of statements ----

void parse_flush_pending() {
    slot_release(&pi_pending());
    if (PFUNCTION()) {
        if (Rarg() || Larg()) {
            pi_set_cursor(pi_cursor() + 1);
            parse_apply_fn(0);
            pi_set_cursor(pi_cursor() - 1);
            return;
        }
        if (parse_fn_needs_operand()) {
            Word f = PFUNCTION();
            if (pi_is_node(f) && ws_ptr(f)[FNN_CODE] == 69) f = ws_ptr(f)[FNN_LEFT];
            if (pi_is_node(f) && ws_ptr(f)[FNN_LEFT]) pi_error(EN_SYNTAX, PL_FLUSH_OPERAND);
        }
        pi_pending() = PFUNCTION();
        PFUNCTION() = 0;
        return;
    }
    if (Larg()) pi_reg_move(REG_LARG, REG_RSLT);
    else if (Rarg()) pi_reg_move(REG_RARG, REG_RSLT);
}

// Whether the value of a statement ending under the frame top is shown in the session: at the
// base, in a suspended function or dfn, or in a statement list there.
static bool statement_shows(Word *top) {
    if (frame_class(top) == FC_STATEMENTS) top = ws_ptr(top[3]);
    if (!top) return false;
    int cls = frame_class(top), sub = frame_subtype(top);
    return cls == FC_BASE || (cls == FC_FN && sub == FNF_SUSPENDED) ||
           (pi_is_dfn_frame(top) && (top[DFN_FLAGS] & DFNF_SUSPENDED));
}

void parse_end_statement() {
    interp_flags[IFB_RESULT_WANTED] = interp_flags[IFB_EVAL_INPUT];
    parse_flush_pending();
    if (pi_pending()) {
        Word f = pi_pending();
        int k = pi_kind(f);
        if (!pi_is_block(f) || k == BK_FNBODY || k == BK_RECORD) {
            Word *node = make_fn_node(0);
            node[FNN_LEFT] = pi_pending();  // read again: making the node can move f
            node[2] |= FN_COMPLETE;
            pi_pending() = ws_word(node);
        }
        PFUNCTION() = pi_pending();
        pi_pending() = 0;
        bool needs = parse_fn_needs_operand();
        pi_reg_set(REG_RSLT, PFUNCTION());
        PFUNCTION() = 0;
        parse_stmt_in_progress = 1 + needs;
    }
    Word *top = pi_top_frame();
    // The pending futures of a value about to be shown are waited for first (other threads
    // run meanwhile); the statement's end is then met again.
    if (parse_deferred_flag && statement_shows(top)) {
        pi_set_cursor(pi_cursor() + 1);
        future_wait_pending(Rslt(), LA_APPLIED);
        pi_set_cursor(pi_cursor() - 1);
    }
    if (frame_class(top) == FC_STATEMENTS) {
        stmt_list_step(1, 0, 0);
        top = pi_top_frame();
    }
    int cls = frame_class(top), sub = frame_subtype(top);
    bool held_dfn = pi_is_dfn_frame(top) && (top[DFN_FLAGS] & DFNF_SUSPENDED);
    if (!(cls == FC_BASE || cls == FC_FN || pi_tag(top) == 0x5495 || held_dfn))
        pi_error(EN_SYNTAX, PL_STATEMENT_FRAME);
    if (cls == FC_FN && sub == FNF_RUNNING) {
        parse_stmt_in_progress = 0;
        defn_step(1);
    }
    if (cls == FC_FN && sub == FNF_INPUT) quad_input_eval(1);
    if (cls == FC_FN && sub == FNF_EXECUTE) exec_text(EXEC_LINE_ENDED);
    if (pi_tag(top) == 0x5495) pi_error(EN_NONCE, PL_NOT_BUILT);
    // The base frame, a suspended defined function or dfn: show the value, back to the ready loop.
    parse_stmt_in_progress = 0;
    if (Rslt()) {
        pi_reg_move(REG_RSLT, REG_RARG);
        host_show_result(53);
        slot_release(&Rarg());
    }
    err_resume_main((uint32_t)-1);
}

// ---- Statement lists ----

// The int32 words of a statement-list frame: [0] statements left, then the offsets of each
// statement's last token byte, the last statement first.
static int32_t *list_words(Word *f) { return reinterpret_cast<int32_t *>(f + 4); }

void stmt_list_step(int kind, int count, int remaining) {
    if (kind == 1 && list_words(pi_top_frame())[0] > 0 && Rslt()) {
        pi_reg_move(REG_RSLT, REG_RARG);
        kind = 2;
    }
    if (kind == 2) host_show_result(0);
    if (kind == 2 || kind == 3) slot_release(&Rarg());
    if (kind == 0) {
        // Step back over each separator record and the statement length it carries.
        // The statements end at 102 records back to the line's 103 byte (a line of a
        // function body starts inside its block). A count given (by ctrl_goto) runs only the
        // remaining last statements.
        Word *line = ws_ptr(pi_line());
        int n = 0;
        for (const uint8_t *c = pi_cursor(); *c == TK_DIAMOND; c -= tok_u16_lohi(c - 2) + 3) n++;
        int left = count ? remaining : n;
        count = n;
        Word *f = frame_push_class(count + 5, FC_STATEMENTS, 0);
        line = ws_ptr(pi_line());
        int32_t *w = list_words(f);
        w[0] = left;
        int k = 1;
        for (const uint8_t *c = pi_cursor(); *c == TK_DIAMOND; c -= tok_u16_lohi(c - 2) + 3)
            w[k++] = (int32_t)(c - 3 - reinterpret_cast<const uint8_t *>(line));
    }
    Word *f = pi_top_frame();
    int32_t *w = list_words(f);
    if (w[0] == 0) {
        frame_pop();
        return;
    }
    int32_t offset = w[w[0]];
    w[0]--;
    bool last = w[0] == 0;
    pi_set_cursor(reinterpret_cast<uint8_t *>(ws_ptr(pi_line())) + offset);
    Word *below = ws_ptr(f[3]);
    if (frame_class(below) == FC_FN && frame_subtype(below) == FNF_RUNNING) defn_skip_cond_record();
    if (frame_class(below) == FC_FN &&
        (frame_subtype(below) == FNF_INPUT || frame_subtype(below) == FNF_EXECUTE)) {
        const uint8_t *saved = reinterpret_cast<const uint8_t *>(below + FNW_FLAGS);
        uint8_t show = last && saved[IFB_RESULT_WANTED];
        interp_flags[IFB_TRACE_LINE] = 0;
        interp_flags[IFB_EVAL_INPUT] = show;
    }
    ctx_longjmp(&interp_control_point, LA_STATEMENT);
}
