// Dfn values, calls and returns, and the dfn symbols ⍺ ⍵ ∇ ⍺⍺ ⍵⍵ ∇∇.
//
// Plan: the closing record of a dfn makes its block (dfn_make). Calling it (dfn_call) links a
// private copy of the block onto the FrameList (the value is copied only when shared), saves
// the caller's line, cursor, names, pending slot and flag bytes in it, and jumps into the main
// loop at the body start; the structure records (dfn2.cpp) end it through dfn_return, which
// gives the caller everything back and pops the locals under the frame. A call of the running
// frame through ∇ in tail position reuses that frame, so tail recursion runs in constant
// depth. Nothing recurses on the machine stack and no LocalRoot is linked across a jump.
//
// Not done here: compiled forms (none exist), the tracer and profiler (off), the per-call
// checks of shared variables, GUI callbacks and threads (none exist), tail calls into another
// dfn (they run as ordinary calls), the per-item continuation of ¨ (each returns to the
// operator after every item). Lexical hiding and closures are dfn2.cpp's; a call here decides
// whether to hide and applies a closure's capture list.
#include <cstring>

#include "defn.h"
#include "dfn.h"
#include "parseint.h"
#include "sf.h"
#include "util.h"

// A block offset of the current line as a pointer.
static uint8_t *line_at(Word off) { return tok_at_offset(ws_ptr(pi_line()), off); }

Word *dfn_nearest_frame() {
    for (Word *f = pi_top_frame(); f; f = ws_ptr(f[3])) {
        if (pi_is_dfn_frame(f)) return f;
        int cls = frame_class(f), sub = frame_subtype(f);
        if (cls == FC_BASE || (cls == FC_FN && (sub == FNF_SUSPENDED || sub == FNF_RUNNING)))
            return nullptr;
    }
    return nullptr;
}

Word *dfn_block_new(int kind, Word closing) {
    Word *b = ws_alloc_words(DFN_WORDS);
    b[1] = 1;
    b[2] = DFN_TYPE;
    memset(b + 3, 0, (DFN_WORDS - 3) * sizeof(Word));
    b[DFN_COUNT] = DFN_COUNT_WORD;
    Word line = pi_line(), names = reg_ctx.local_names;
    ws_add_ref(line);
    ws_add_ref(names);
    b[DFN_LINE] = line;
    b[DFN_NAMES] = names;
    const uint8_t *c = line_at(closing);
    Word open = tok_u16_hilo(c - 2);
    b[DFN_BODY_START] = tok_u16_hilo(line_at(open) - 2);
    b[DFN_DEPTH] = c[-3];
    b[DFN_FLAGS] = (Word)kind | DFNF_MADE;
    return b;
}

int dfn_make(int kind, Word closing) {
    Word *b = dfn_block_new(kind, closing);
    Word open = tok_u16_hilo(line_at(closing) - 2);
    pi_set_cursor(line_at(open) - 4);
    slot_release(&pi_pending());
    pi_pending() = ws_word(b);
    if (kind == DFN_KIND_FN) return STEP_APPLY;
    bool busy = Larg() || Rarg() || PFUNCTION();
    if (kind == DFN_KIND_DYADIC_OP && (busy || *pi_cursor() != TK_ASSIGN))
        return parse_dyadic_operator();
    if (kind == DFN_KIND_DYADIC_OP) {
        // Named by ←: the name takes the block itself, which its name step binds as a dyadic
        // operator (a node would bind one operand only). The ← step runs here, and the
        // block goes to the assignment as an operator value, as a function value would.
        pi_reg_set(REG_RSLT, pi_pending());
        pi_pending() = 0;
        pi_take_byte();
        dfn_localise_targets();
        pi_pending() = TK_ASSIGN;
        interp_flags[IFB_TARGET] = 1;
        parse_stmt_in_progress = 2;
        ctx_longjmp(&interp_control_point, LA_FN_VALUE);
    }
    Word *node = fn_node_wrap(&pi_pending());  // the node counts the block again
    slot_release(&pi_pending());
    pi_pending() = ws_word(node);
    return STEP_APPLY_OPERATOR;
}

// Whether the call being made is in tail position: the token left of it is the statement
// start or a structure record whose code is flagged.
static bool in_tail_position() {
    const uint8_t *c = pi_cursor();
    if (c[0] == TK_LINE_START) return true;
    return c[0] == TK_CONTROL && c[-1] >= CTL_DFN_FIRST && c[-1] <= CTL_DFN_LAST &&
           TailPositionTable[c[-1] - CTL_DFN_FIRST];
}

// Pops the localisation frames of the names the dfn on top assigned (those directly under
// it); a closure's captured names stay.
static void pop_locals_under_top() {
    Word *top = pi_top_frame();
    Word *below = ws_ptr(top[DFN_NEXT]);
    if (!below || frame_class(below) != FC_LOCALS || frame_subtype(below) != 0) return;
    LocalRoot hold;
    roots_link(&hold, reg_ctx.frame_list);
    reg_ctx.frame_list = top[DFN_NEXT];
    ws_ptr(hold.value)[DFN_NEXT] = 0;
    while (frame_class(pi_top_frame()) == FC_LOCALS && frame_subtype(pi_top_frame()) == 0)
        si_pop_locals();
    Word *f = ws_ptr(hold.value);
    f[DFN_NEXT] = reg_ctx.frame_list;
    reg_ctx.frame_list = hold.value;
    roots_unlink(&hold);
}

// Takes the dfn frame on top off the FrameList into the root (the list's reference).
static void unlink_top(LocalRoot *hold) {
    Word *f = pi_top_frame();
    roots_link(hold, reg_ctx.frame_list);
    reg_ctx.frame_list = f[DFN_NEXT];
    f[DFN_NEXT] = 0;
}

// After the frame is off: its localisation frames, now on top, are popped and the names its
// call hid come back (in that order: a name may be both).
static void pop_scope(Word *hidden) {
    while (pi_top_frame() && frame_class(pi_top_frame()) == FC_LOCALS) si_pop_locals();
    dfn_unhide_names(hidden);
}

void dfn_cut_frame() {
    LocalRoot hold, hidden;
    unlink_top(&hold);
    roots_link(&hidden, ws_ptr(hold.value)[DFN_HIDDEN]);
    ws_ptr(hold.value)[DFN_HIDDEN] = 0;
    slot_release(&hold.value);
    pop_scope(&hidden.value);
    roots_unlink(&hidden);
    roots_unlink(&hold);
}

// Operands of a dfn operator that are nested dfns become closures.
static void close_operands() {
    for (int w : {DFN_AA, DFN_WW}) {
        LocalRoot op;
        roots_link(&op, ws_ptr(PFUNCTION())[w]);
        ws_ptr(PFUNCTION())[w] = 0;
        dfn_make_closure(&op.value);
        ws_ptr(PFUNCTION())[w] = op.value;
        roots_unlink(&op);
    }
}

// Step 6 of a call: the arguments into the frame on top, the body starts.
[[noreturn]] static void start_body() {
    Word *f = pi_top_frame();
    slot_release(&f[DFN_ALPHA]);
    f[DFN_ALPHA] = reg_take(REG_LARG);
    f = pi_top_frame();
    slot_release(&f[DFN_OMEGA]);
    f[DFN_OMEGA] = reg_take(REG_RARG);
    f = pi_top_frame();
    f[DFN_FLAGS] &= ~(DFNF_RESULT | DFNF_ALPHA_FN);
    f[DFN_RECORD] = f[DFN_BODY_START];
    const uint8_t *c = line_at(f[DFN_BODY_START]);
    pi_set_cursor(c - (*c == CTL_DFN_LINE_END ? 6 : 4));
    if (intr_check && (intr_weak || intr_pending)) pi_error(EN_WEAK_INTERRUPT, 658);
    ctx_longjmp(&interp_control_point, LA_STATEMENT);
}

void dfn_call() {
    Word *top = pi_top_frame();
    Word p = pi_pending();
    // A self tail call reuses the running frame.
    if (PFUNCTION() == reg_ctx.frame_list && pi_is_dfn_frame(top) && (p == 0 || p == TK_RIGHT) &&
        !(top[DFN_FLAGS] & (DFNF_SUSPENDED | DFNF_GUARD | DFNF_NO_REUSE)) && in_tail_position()) {
        pop_locals_under_top();
        slot_release(&PFUNCTION());  // the FrameList still holds the frame
        start_body();
    }
    ws_unshare(&PFUNCTION());
    Word *b = ws_ptr(PFUNCTION());
    b[DFN_FLAGS] &= ~(DFNF_DROP | DFNF_SUSPENDED | DFNF_PER_ITEM | DFNF_WINDOW);
    b[DFN_HIDE_DEPTH] = 0;
    slot_release(&b[DFN_HIDDEN]);
    b = ws_ptr(PFUNCTION());
    slot_release(&b[DFN_NEXT]);  // a copy of a running frame counted its link
    if ((ws_ptr(PFUNCTION())[DFN_FLAGS] & DFNF_KIND) > 3) close_operands();
    // A call from a dfn that is not the callee's lexical parent (another line, or a depth not
    // below the callee's) hides the running dfns' names from the callee's depth on.
    b = ws_ptr(PFUNCTION());
    Word depth = b[DFN_DEPTH];
    if (Word *d = dfn_nearest_frame()) {
        if (d[DFN_LINE] != b[DFN_LINE]) depth = 0;
        if (d[DFN_DEPTH] >= depth) {
            Word h = dfn_hide_names(depth);
            b = ws_ptr(PFUNCTION());
            b[DFN_HIDDEN] = h;
            b[DFN_HIDE_DEPTH] = depth + 1;
        }
    }
    Word ax = reg_ctx.regs[SF_REG_AXIS].value;
    if (pi_is_block(ax) && pi_kind(ax) == BK_RECORD && pi_tag(ws_ptr(ax)) == DFN_CAPTURE_TYPE)
        dfn_apply_capture();
    b = ws_ptr(PFUNCTION());
    // Linked on top: the FrameList takes PFUNCTION's reference, the frame the list's.
    b[DFN_NEXT] = reg_ctx.frame_list;
    reg_ctx.frame_list = PFUNCTION();
    PFUNCTION() = 0;
    slot_release(&b[DFN_CALLER_PENDING]);
    b = pi_top_frame();
    b[DFN_CALLER_PENDING] = pi_pending();
    pi_pending() = 0;
    memcpy(b + DFN_SAVED_FLAGS, interp_flags, INTERP_FLAG_BYTES);
    b[DFN_RETURN] = reinterpret_cast<Word>(pi_cursor()) - pi_line();
    slot_release(&b[DFN_CALLER_LINE]);
    b = pi_top_frame();
    b[DFN_CALLER_LINE] = reg_take(REG_LINE);
    slot_release(&b[DFN_CALLER_NAMES]);
    b = pi_top_frame();
    b[DFN_CALLER_NAMES] = reg_ctx.local_names;
    ws_add_ref(b[DFN_LINE]);
    ws_add_ref(b[DFN_NAMES]);
    reg_ctx.regs[REG_LINE] = RegSlot{b[DFN_LINE], b[DFN_LINE], nullptr};
    reg_ctx.local_names = b[DFN_NAMES];
    start_body();
}

void dfn_return() {
    Word *f = pi_top_frame();
    if (!pi_is_dfn_frame(f)) pi_error(EN_SYNTAX, DPL_RETURN_TOP);
    LocalRoot hold, hidden;
    unlink_top(&hold);
    slot_release(&reg_ctx.regs[REG_LINE].value);
    f = ws_ptr(hold.value);
    Word line = f[DFN_CALLER_LINE];
    f[DFN_CALLER_LINE] = 0;
    reg_ctx.regs[REG_LINE] = RegSlot{line, line + f[DFN_RETURN], nullptr};
    slot_release(&reg_ctx.local_names);
    f = ws_ptr(hold.value);
    reg_ctx.local_names = f[DFN_CALLER_NAMES];
    f[DFN_CALLER_NAMES] = 0;
    slot_release(&pi_pending());
    f = ws_ptr(hold.value);
    pi_pending() = f[DFN_CALLER_PENDING];
    f[DFN_CALLER_PENDING] = 0;
    roots_link(&hidden, f[DFN_HIDDEN]);
    f[DFN_HIDDEN] = 0;
    uint8_t saved[INTERP_FLAG_BYTES];
    memcpy(saved, f + DFN_SAVED_FLAGS, sizeof saved);
    saved[IFB_DEFERRED] |= interp_flags[IFB_DEFERRED];
    saved[IFB_PROPERTY] |= interp_flags[IFB_PROPERTY];
    memcpy(interp_flags, saved, sizeof saved);
    slot_release(&hold.value);
    // The dfn's local names lie under its frame, now on top.
    pop_scope(&hidden.value);
    roots_unlink(&hidden);
    roots_unlink(&hold);
    interp_flags[IFB_ITEM] = 1;
    ctx_longjmp(&interp_control_point, LA_APPLIED);
}

// A value into Rslt (counted here).
static int produce(Word v) {
    ws_add_ref(v);
    pi_reg_set(REG_RSLT, v);
    interp_flags[IFB_ITEM] = 1;
    return STEP_VALUE;
}

// A function into the pending slot (counted here).
static int pend(Word v) {
    ws_add_ref(v);
    slot_release(&pi_pending());
    pi_pending() = v;
    return STEP_APPLY;
}

int parse_dfn_symbol(int n) {
    Word *d = dfn_nearest_frame();
    if (!d) pi_error(EN_SYNTAX, DPL_SYMBOL_FRAME);
    interp_flags[IFB_ITEM] = 1;
    switch (n) {
    case TK_SELF_ALPHA: {
        Word v = d[DFN_ALPHA];
        if (!v) pi_error(EN_VALUE, DPL_ALPHA);
        if (d[DFN_FLAGS] & DFNF_ALPHA_FN) return pend(v);
        return produce(pi_tag(ws_ptr(v)) == NS_REF_TYPE ? ns_deref(v) : v);
    }
    case TK_SELF_OMEGA:
        if (!d[DFN_OMEGA]) pi_error(EN_VALUE, DPL_OMEGA);
        return produce(d[DFN_OMEGA]);
    case TK_SELF_DEL: return pend(ws_word(d));
    case TK_SELF_ALPHA_ALPHA: case TK_SELF_OMEGA_OMEGA: {
        Word v = d[n == TK_SELF_ALPHA_ALPHA ? DFN_AA : DFN_WW];
        if (!v) pi_error(EN_VALUE, DPL_OPERAND);
        if (pi_is_array(v)) return produce(v);
        int k = pi_kind(v);
        if (!pi_is_block(v) || k == BK_FNNODE || k == BK_FNBODY || k == BK_CODE || k == BK_RECORD)
            return pend(v);
        pi_error(EN_SYNTAX, DPL_OPERAND_KIND);
    }
    case TK_SELF_DEL_DEL: {
        int kind = (int)(d[DFN_FLAGS] & DFNF_KIND);
        if (kind != DFN_KIND_MONADIC_OP && kind != DFN_KIND_DYADIC_OP)
            pi_error(EN_SYNTAX, DPL_DELDEL);
        // The operator itself: applying it again gives the frame's copy new operands.
        pend(ws_word(d));
        if (kind == DFN_KIND_DYADIC_OP) return parse_dyadic_operator();
        Word *node = fn_node_wrap(&pi_pending());
        slot_release(&pi_pending());
        pi_pending() = ws_word(node);
        return STEP_APPLY_OPERATOR;
    }
    default: sys_error(11);
    }
}

constinit const std::array<uint32_t, 9> TailPositionTable = {1, 1, 1, 0, 0, 0, 0, 1, 1};
