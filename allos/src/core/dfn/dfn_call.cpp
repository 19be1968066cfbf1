// Dfn values, calls and returns, and the dfn symbols ⍺ ⍵ ∇ ⍺⍺ ⍵⍵ ∇∇.
//
// Plan: the closing record of a dfn makes its block (dfn_make). Calling it (dfn_call) links a
// private copy of the block onto the FrameList (the value is copied only when shared), saves
// the caller's line, cursor, names, pending slot and flag bytes in it, and jumps into the main
// loop at the body start; the structure records (dfn_scope.cpp) end it through dfn_return, which
// gives the caller everything back and pops the locals under the frame. Nothing recurses on
// the machine stack and no LocalRoot is linked across a jump.
//
// Tail calls: a call of the running frame through ∇ in tail position reuses that frame. A tail
// call of another dfn drops the caller's frame (dfn_drop_frame): the new frame takes over its
// caller's line, names, return offset, pending slot, flag bytes and hidden names, so that
// mutual recursion runs in constant depth too. A frame whose locals the callee may still see
// (the callee is written inside it) is only marked, and dropped by the next tail call that
// leaves its scope.
//
// Per item: a dfn that an operator applies to one item after another (¨, and / ⌿ \ ⍀ on the
// interpreter's path; the frame under it answers op_per_item_operand) goes on with the next
// item when its body ends (dfn_per_item_next) instead of returning to the operator; only the
// last item's result goes back through the operator, which then finishes. A dfn operand of f∘g
// applied per item returns to the compose frame, which keeps the returned block
// (op_keep_returned_frame) and calls it again for the next item without a copy.
//
// Not done here: compiled forms (none exist), the tracer and profiler (off), the per-call
// checks of shared variables, GUI callbacks and threads (none exist); per-item frames of
// dfn operators (their operands are bound per call). Lexical
// hiding and closures are dfn_scope.cpp's; a call here decides whether to hide and applies a
// closure's capture list.
#include <cstring>

#include "partners/sv.h"
#include "bytecode/bc.h"
#include "core/defn.h"
#include "core/dfn/dfn.h"
#include "core/parseint.h"
#include "core/si.h"
#include "editor/tracestep.h"
#include "memory/util.h"
#include "operators/op.h"
#include "scalar/sf.h"
#include "gui/events/deferred.h"
#include "session/pump.h"
#include "sysfns/lineflags.h"
#include "sysfns/profile.h"
#include "threads/thread_table.h"

// A block offset of the current line as a pointer.
static uint8_t *dfn_call_line_at(Word off) { return tok_at_offset(ws_ptr(pi_line()), off); }

Word *dfn_nearest_frame() {
    // (The three kinds of frame are apart: the dfn frame's one-word test first, as the frame
    // on top is mostly one; the compiled frame's test only for a service frame.)
    for (Word *f = pi_top_frame(); f; f = ws_ptr(f[3])) {
        if (pi_is_dfn_frame(f)) return f;
        int cls = frame_class(f), sub = frame_subtype(f);
        if (cls == FC_BASE || (cls == FC_FN && (sub == FNF_SUSPENDED || sub == FNF_RUNNING)))
            return nullptr;
        if (cls == FC_SERVICE && bc_frame_is(f) && bc_frame_ends_dfn_scope(f)) return nullptr;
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
    const uint8_t *c = dfn_call_line_at(closing);
    Word open = tok_u16_hilo(c - 2);
    b[DFN_BODY_START] = tok_u16_hilo(dfn_call_line_at(open) - 2);
    b[DFN_DEPTH] = c[-3];
    b[DFN_FLAGS] = (Word)kind | DFNF_MADE | DFNF_EXPORTED;
    // A dfn written inside a primitive's model belongs to the model: the state indicator hides
    // it as it hides the model.
    Word *d = dfn_nearest_frame();
    if (d && (d[DFN_FLAGS] & DFNF_MODEL) && d[DFN_LINE] == line) b[DFN_FLAGS] |= DFNF_MODEL;
    return b;
}

int dfn_make(int kind, Word closing) {
    Word *b = dfn_block_new(kind, closing);
    Word open = tok_u16_hilo(dfn_call_line_at(closing) - 2);
    pi_set_cursor(dfn_call_line_at(open) - 4);
    slot_release(&pi_pending());
    pi_pending() = ws_word(b);
    if (kind == DFN_KIND_FN) {
        // Under compiler mode value 4 a dfn compiles when it is made.
        if (bc_mode() & 4) bc_compile_fn(pi_pending(), 0, 0, 0, 0);
        return STEP_APPLY;
    }
    bool busy = Larg() || Rarg() || PFUNCTION();
    // Typed alone, a dyadic operator is a value the statement shows, as a dfn is.
    if (kind == DFN_KIND_DYADIC_OP && !busy && parse_next_ends_statement()) return STEP_APPLY;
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
// start or a structure record whose code is flagged, and the statement surely ends the body
// (one that may go on, when the call gives no value, needs its frame).
static bool in_tail_position() {
    const uint8_t *c = pi_cursor();
    if (c[0] == TK_LINE_START) return true;
    return c[0] == TK_CONTROL && c[-1] >= CTL_DFN_FIRST && c[-1] <= CTL_DFN_LAST &&
           TailPositionTable[c[-1] - CTL_DFN_FIRST] &&
           dfn_statement_ends_body(reinterpret_cast<Word>(c - 1) - pi_line());
}

// Whether the dfn frame d may make way for the call being made: it is on top, the call is in
// tail position with nothing pending but ⊢, and d is neither suspended nor testing a guard nor
// under an error guard, nor flagged with any of forbid.
static bool tail_call_ok(const Word *d, Word forbid) {
    Word p = pi_pending();
    return d == pi_top_frame() && (p == 0 || p == TK_RIGHT) &&
           !(d[DFN_FLAGS] & (DFNF_SUSPENDED | DFNF_GUARD | DFNF_NO_REUSE | forbid)) &&
           in_tail_position();
}

// Pops the localisation frames of the names the dfn on top assigned (those directly under
// it); a closure's captured names stay.
[[gnu::noinline]] static void pop_locals_below(Word *top) {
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

// pop_locals_below when there is anything to pop: the test inline (per item there mostly is not).
[[gnu::always_inline]] static inline void pop_locals_under_top() {
    Word *top = pi_top_frame();
    Word *below = ws_ptr(top[DFN_NEXT]);
    if (below && frame_class(below) == FC_LOCALS && frame_subtype(below) == 0) pop_locals_below(top);
}

// Takes the dfn frame on top off the FrameList into the root (the list's reference).
static void dfn_call_unlink_top(LocalRoot *hold) {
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

// The flag bytes saved in frame f come back; the bits of byte 14 and 18 set meanwhile stay.
// (Copied straight in, the two kept bytes put back after: merging in a buffer first made the
// wide copy out of it wait on the byte stores.)
static void restore_flags(const Word *f) {
    uint8_t deferred = interp_flags[IFB_DEFERRED], property = interp_flags[IFB_PROPERTY];
    memcpy(interp_flags, f + DFN_SAVED_FLAGS, INTERP_FLAG_BYTES);
    interp_flags[IFB_DEFERRED] |= deferred;
    interp_flags[IFB_PROPERTY] |= property;
}

// The caller's view comes back from the dfn frame held in hold: the line and position it
// called from, its name list, its pending function and its flag bytes.
static void restore_caller_view(LocalRoot *hold) {
    // (The line register's accessor is cleared with its new value below.)
    word_slot_release(&reg_ctx.regs[REG_LINE].value);
    Word *f = ws_ptr(hold->value);
    Word line = f[DFN_CALLER_LINE];
    f[DFN_CALLER_LINE] = 0;
    reg_ctx.regs[REG_LINE] = RegSlot{line, line + f[DFN_RETURN], nullptr};
    word_slot_release(&reg_ctx.local_names);
    f = ws_ptr(hold->value);
    reg_ctx.local_names = f[DFN_CALLER_NAMES];
    f[DFN_CALLER_NAMES] = 0;
    word_slot_release(&pi_pending());
    f = ws_ptr(hold->value);
    pi_pending() = f[DFN_CALLER_PENDING];
    f[DFN_CALLER_PENDING] = 0;
    restore_flags(f);
}

void dfn_frame_finish(bool profiling) {
    if (!pi_is_dfn_frame(pi_top_frame())) pi_error(EN_SYNTAX, DPL_RETURN_TOP);
    if (profiling) prof_leave();
    LocalRoot hold, hidden;
    dfn_call_unlink_top(&hold);
    // The level below stands where it called the dfn, as after a return: an error raised
    // there next (⎕SIGNAL cuts back to its caller first) shows the caller's statement.
    if (ws_is_block(ws_ptr(hold.value)[DFN_CALLER_LINE])) restore_caller_view(&hold);
    roots_link(&hidden, ws_ptr(hold.value)[DFN_HIDDEN]);
    ws_ptr(hold.value)[DFN_HIDDEN] = 0;
    slot_release(&hold.value);
    pop_scope(&hidden.value);
    roots_unlink(&hidden);
    roots_unlink(&hold);
    slot_release(&pi_pending());
}


// Two hidden-name lists (value frames) joined, the older's frames first so that the newer's
// are swapped back first; consumes both roots and answers the counted list.
static Word join_hidden(LocalRoot *older, LocalRoot *newer) {
    if (!older->value || !newer->value) {
        Word one = older->value ? older->value : newer->value;
        older->value = newer->value = 0;
        return one;
    }
    Word n1 = ws_ptr(older->value)[4], n2 = ws_ptr(newer->value)[4];
    Word *list = frame_new(FRAME_VALUE, n1 + n2, n1 + n2);
    Word *o = ws_ptr(older->value), *n = ws_ptr(newer->value);  // after the allocation
    memcpy(list + 5, o + 5, (size_t)n1 * sizeof(Word));
    memcpy(list + 5 + n1, n + 5, (size_t)n2 * sizeof(Word));
    memset(o + 5, 0, (size_t)n1 * sizeof(Word));  // the references moved
    memset(n + 5, 0, (size_t)n2 * sizeof(Word));
    LocalRoot held;
    roots_link(&held, ws_word(list));
    slot_release(&older->value);
    slot_release(&newer->value);
    roots_unlink(&held);
    return held.value;
}

// The lowest depth from which a frame's hiding covers everything under it (1 + depth; 0 none).
static Word lower_hide_depth(Word a, Word b) { return !a ? b : !b ? a : a < b ? a : b; }

void dfn_drop_frame() {
    if (prof_active) prof_leave();
    LocalRoot hold, older, newer;
    dfn_call_unlink_top(&hold);
    for (int w : {DFN_CALLER_LINE, DFN_CALLER_NAMES, DFN_CALLER_PENDING}) {
        Word v = ws_ptr(hold.value)[w];
        ws_ptr(hold.value)[w] = 0;
        slot_release(&ws_ptr(PFUNCTION())[w]);
        ws_ptr(PFUNCTION())[w] = v;
    }
    Word *f = ws_ptr(hold.value), *b = ws_ptr(PFUNCTION());
    b[DFN_RETURN] = f[DFN_RETURN];
    memcpy(b + DFN_SAVED_FLAGS, f + DFN_SAVED_FLAGS, INTERP_FLAG_BYTES);
    b[DFN_HIDE_DEPTH] = lower_hide_depth(b[DFN_HIDE_DEPTH], f[DFN_HIDE_DEPTH]);
    // A primitive's model that goes on in a dfn of its own text is still the model.
    if ((f[DFN_FLAGS] & DFNF_MODEL) && f[DFN_LINE] == b[DFN_LINE]) b[DFN_FLAGS] |= DFNF_MODEL;
    // The names the dropped frame's call hid stay hidden for the new frame: it runs where
    // the dropped one ran. Its hiding is older than any the new frame holds.
    roots_link(&older, f[DFN_HIDDEN]);
    f[DFN_HIDDEN] = 0;
    roots_link(&newer, b[DFN_HIDDEN]);
    b[DFN_HIDDEN] = 0;
    Word joined = join_hidden(&older, &newer);
    ws_ptr(PFUNCTION())[DFN_HIDDEN] = joined;
    roots_unlink(&newer);
    roots_unlink(&older);
    slot_release(&hold.value);
    roots_unlink(&hold);
    // The dropped frame's own names and captured names lie on top now.
    while (pi_top_frame() && frame_class(pi_top_frame()) == FC_LOCALS) si_pop_locals();
}

// A tail call from the dfn frame on top. With outer (the callee is not written inside it) the
// frame is dropped, and so is every frame under it that an earlier tail call only marked,
// down to the callee's depth; otherwise it is dropped unless it holds names the callee may
// see, and then only marked. Answers whether a frame was dropped.
static bool tail_call_drop(Word depth, bool outer) {
    Word *d = pi_top_frame();
    d[DFN_FLAGS] |= DFNF_DROP;
    if (!outer) {
        Word *below = ws_ptr(d[DFN_NEXT]);
        if (below && frame_class(below) == FC_LOCALS) return false;
        dfn_drop_frame();
        return true;
    }
    bool dropped = false;
    for (Word *f; (f = pi_top_frame()) && pi_is_dfn_frame(f) && (f[DFN_FLAGS] & DFNF_DROP) &&
                  f[DFN_DEPTH] >= depth;) {
        dfn_drop_frame();
        dropped = true;
    }
    return dropped;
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

// Whether the dfn in PFUNCTION is being applied per item by the operator frame on top: the
// operand the frame applies now is the dfn, or a closure of it.
static bool called_per_item() {
    // A dfn calling, or a frame of no operator (the operators' frames that apply per item are
    // all service frames).
    const Word *top = pi_top_frame();
    if (!top || frame_class(top) != FC_SERVICE || pi_is_dfn_frame(top)) return false;
    Word fn = op_per_item_operand(top);
    if (!fn) return false;
    if (pi_is_node(fn) && ws_ptr(fn)[FNN_CODE] == DFN_CLOSURE_CODE) {
        Word c = ws_ptr(fn)[FNN_RIGHT];
        if (!pi_is_block(c) || pi_tag(ws_ptr(c)) != DFN_CAPTURE_TYPE) return false;  // an axis
        fn = ws_ptr(fn)[FNN_LEFT];
    }
    return fn == PFUNCTION();
}

// Step 6 of a call: the arguments into the frame on top, the body starts.
[[noreturn]] static void start_body() {
    // The messages at the pump interval, before any heap address is held here.
    msg_pump_tick();
    sv_wait_idle();  // retractions still open finish first (the arguments are kept)
    gui_run_deferred_if_queued();  // deferred object callbacks, the registers kept
    Word *f = pi_top_frame();
    word_slot_release(&f[DFN_ALPHA]);  // frame words: no register accessor to clear
    f[DFN_ALPHA] = reg_take(REG_LARG);
    f = pi_top_frame();
    // Per item ⍵ is often the frame's own scalar, rewritten in place with the next item and
    // held by Rarg too: the frame's count only drops.
    Word *w = f[DFN_OMEGA] == Rarg() && ws_is_block(Rarg()) ? ws_ptr(Rarg()) : nullptr;
    if (w && (uint64_t)w[1] - 1 > BlockKindInfoTable[ws_kind(w)].threshold) w[1]--;
    else word_slot_release(&f[DFN_OMEGA]);
    f = pi_top_frame();
    f[DFN_OMEGA] = reg_take(REG_RARG);
    f[DFN_FLAGS] &= ~(DFNF_RESULT | DFNF_ALPHA_FN);
    f[DFN_RECORD] = f[DFN_BODY_START];
    if (prof_active) prof_dfn_statement(f, 2);
    const uint8_t *c = dfn_call_line_at(f[DFN_BODY_START]);
    pi_set_cursor(c - (*c == CTL_DFN_LINE_END ? 6 : 4));
    if (interp_flags[IFB_TRACE]) trace_step_enter_dfn(f);  // traced from a tracer's step
    if (intr_check && (intr_weak || intr_pending)) pi_error(EN_WEAK_INTERRUPT, 658);
    f = pi_top_frame();
    if (f[DFN_FLAGS] & DFNF_STOPS) dfn_stop_check(f);
    // The call is a time-slice point: a thread resumed with code 16 begins the statement.
    if (thread_count() > 1) thread_tick(WC_DFN);
    ctx_longjmp(&interp_control_point, LA_STATEMENT);
}

[[noreturn]] static void call_with(bool per_item);

// The words a running frame holds for its own caller and its call: a call's block starts
// without them.
static constexpr int CALL_CONTEXT_WORDS[] = {DFN_HIDDEN, DFN_NEXT, DFN_CALLER_LINE, DFN_CALLER_NAMES,
                                             DFN_CALLER_PENDING};
// The counted words a call's copy shares with the block it copies: the rest of words 5-19,
// but the arguments.
static constexpr int CALL_SHARED_WORDS[] = {DFN_LINE, DFN_NAMES, DFN_AA, DFN_WW, DFN_NAME,
                                            DFN_AUTHOR, DFN_CODE, DFN_OFFSETS, DFN_SOURCE};
static constexpr bool call_words_cover_slots() {
    int seen[DFN_BODY_START] = {};
    for (int w : CALL_CONTEXT_WORDS) seen[w]++;
    for (int w : CALL_SHARED_WORDS) seen[w]++;
    seen[DFN_ALPHA]++;
    seen[DFN_OMEGA]++;
    for (int w = 5; w < 5 + DFN_COUNT_WORD; w++)
        if (seen[w] != 1) return false;
    return DFN_BODY_START == 5 + DFN_COUNT_WORD;
}
static_assert(call_words_cover_slots(), "every counted word of a dfn block is shared, context or argument");

// The block in PFUNCTION becomes the call's own, without the caller context words: a shared
// block (a running frame called through ∇, or a named dfn) is copied, the copy counting only
// the slots it keeps.
static void call_private_block() {
    Word *p = ws_ptr(PFUNCTION());
    if ((uint64_t)p[1] < 2) {
        for (int w : CALL_CONTEXT_WORDS) slot_release(&ws_ptr(PFUNCTION())[w]);
        return;
    }
    Word n = -p[0];
    Word *np = ws_alloc_words(n);
    p = ws_ptr(PFUNCTION());
    if (n != DFN_WORDS || p[DFN_COUNT] != DFN_COUNT_WORD) {  // (no such block is made now)
        memcpy(np + 1, p + 1, (size_t)(n - 1) * sizeof(Word));
        for (int w : CALL_CONTEXT_WORDS) np[w] = 0;
        np[DFN_ALPHA] = np[DFN_OMEGA] = 0;
        ws_add_child_refs(np);
        np[1] = 1;
        p[1]--;
        PFUNCTION() = ws_word(np);
        return;
    }
    np[1] = 1;
    np[2] = p[2];
    np[DFN_COUNT] = p[DFN_COUNT];
    // The context words (CALL_CONTEXT_WORDS, stored one by one: a loop over the table cost
    // more than the copy) and the arguments: start_body gives the copy its own.
    np[DFN_HIDDEN] = np[DFN_NEXT] = np[DFN_CALLER_LINE] = np[DFN_CALLER_NAMES] = np[DFN_CALLER_PENDING] = 0;
    np[DFN_ALPHA] = np[DFN_OMEGA] = 0;
#pragma GCC unroll 9
    for (int w : CALL_SHARED_WORDS) np[w] = ws_counted(p[w]);
    memcpy(np + DFN_BODY_START, p + DFN_BODY_START, (DFN_WORDS - DFN_BODY_START) * sizeof(Word));
    // Still held elsewhere: only its count drops (a dfn block's release decides nothing
    // before its last count).
    p[1]--;
    PFUNCTION() = ws_word(np);
}

void dfn_call() { call_with(false); }

void dfn_call_operator(bool per_item) { call_with(per_item); }

// A call of the dfn in PFUNCTION; per_item: already known to be applied per item.
[[noreturn]] static void call_with(bool per_item) {
    Word *top = pi_top_frame();
    // A self tail call reuses the running frame.
    if (PFUNCTION() == reg_ctx.frame_list && pi_is_dfn_frame(top) && tail_call_ok(top, 0)) {
        pop_locals_under_top();
        slot_release(&PFUNCTION());  // the FrameList still holds the frame
        if (prof_active) {  // the same activation goes on
            prof_leave();
            prof_enter(top, false);
        }
        start_body();
    }
    per_item = per_item || called_per_item();
    call_private_block();
    Word *b = ws_ptr(PFUNCTION());
    b[DFN_FLAGS] &= ~(DFNF_DROP | DFNF_SUSPENDED | DFNF_PER_ITEM | DFNF_WINDOW);
    if (per_item) b[DFN_FLAGS] |= DFNF_PER_ITEM;
    b[DFN_HIDE_DEPTH] = 0;
    if ((ws_ptr(PFUNCTION())[DFN_FLAGS] & DFNF_KIND) > 3) close_operands();
    // A call from a dfn that is not the callee's lexical parent (another line, or a depth not
    // below the callee's) hides the running dfns' names from the callee's depth on; in tail
    // position the calling frame makes way first.
    b = ws_ptr(PFUNCTION());
    Word depth = b[DFN_DEPTH];
    bool outer = false, took_over = false;
    top = pi_top_frame();  // (the copy may have moved it)
    if (Word *d = pi_is_dfn_frame(top) ? top : dfn_nearest_frame()) {
        if (d[DFN_LINE] != b[DFN_LINE]) depth = 0;
        else b[DFN_FLAGS] |= d[DFN_FLAGS] & DFNF_STOPS;  // a dfn written inside one with stops
        outer = d[DFN_DEPTH] >= depth;
        if (tail_call_ok(d, DFNF_PER_ITEM)) took_over = tail_call_drop(depth, outer);
    }
    if (outer && !ws_ptr(PFUNCTION())[DFN_HIDDEN]) {
        // The block holds no hidden names of its own (only a dropped frame's are handed on):
        // the list made now is the whole list.
        Word hidden = dfn_hide_names(depth);
        b = ws_ptr(PFUNCTION());
        b[DFN_HIDDEN] = hidden;
        b[DFN_HIDE_DEPTH] = lower_hide_depth(b[DFN_HIDE_DEPTH], depth + 1);
    } else if (outer) {
        LocalRoot older, newer;
        roots_link(&newer, dfn_hide_names(depth));
        roots_link(&older, ws_ptr(PFUNCTION())[DFN_HIDDEN]);
        ws_ptr(PFUNCTION())[DFN_HIDDEN] = 0;
        Word joined = join_hidden(&older, &newer);
        b = ws_ptr(PFUNCTION());
        b[DFN_HIDDEN] = joined;
        b[DFN_HIDE_DEPTH] = lower_hide_depth(b[DFN_HIDE_DEPTH], depth + 1);
        roots_unlink(&older);
        roots_unlink(&newer);
    }
    Word ax = reg_ctx.regs[SF_REG_AXIS].value;
    if (pi_is_block(ax) && pi_kind(ax) == BK_RECORD && pi_tag(ws_ptr(ax)) == DFN_CAPTURE_TYPE)
        dfn_apply_capture();
    b = ws_ptr(PFUNCTION());
    // Linked on top: the FrameList takes PFUNCTION's reference, the frame the list's.
    b[DFN_NEXT] = reg_ctx.frame_list;
    reg_ctx.frame_list = PFUNCTION();
    PFUNCTION() = 0;
    if (took_over) {
        // The dropped frame's caller is this frame's caller: the tail call's own context goes.
        slot_release(&pi_pending());
        slot_release(&reg_ctx.regs[REG_LINE].value);
        reg_ctx.regs[REG_LINE] = RegSlot{0, 0, nullptr};
        slot_release(&reg_ctx.local_names);
    } else {
        b = pi_top_frame();
        b[DFN_CALLER_PENDING] = pi_pending();
        pi_pending() = 0;
        memcpy(b + DFN_SAVED_FLAGS, interp_flags, INTERP_FLAG_BYTES);
        interp_flags[IFB_VALUE_WELCOME] = 0;
        b[DFN_RETURN] = reinterpret_cast<Word>(pi_cursor()) - pi_line();
        b[DFN_CALLER_LINE] = reg_take(REG_LINE);
        b[DFN_CALLER_NAMES] = reg_ctx.local_names;
    }
    b = pi_top_frame();
    ws_add_ref(b[DFN_LINE]);
    ws_add_ref(b[DFN_NAMES]);
    reg_ctx.regs[REG_LINE] = RegSlot{b[DFN_LINE], b[DFN_LINE], nullptr};
    reg_ctx.local_names = b[DFN_NAMES];
    if (prof_active) prof_enter(b, !took_over);
    start_body();
}

void dfn_per_item_next() {
    Word *d = pi_top_frame();
    if (!(d[DFN_FLAGS] & DFNF_PER_ITEM)) return;
    Word *e = ws_ptr(d[DFN_NEXT]);
    while (e && frame_class(e) == FC_LOCALS) e = ws_ptr(e[3]);
    if (!e) return;
    // Each's step needs no root while it makes nothing (mostly: ⍵ written over the last
    // item's scalar); the frame is rooted only for the loading of items that must be made.
    int step = op_is_plain_each(e) ? op_each_next_step(e, &d[DFN_OMEGA]) : EACH_NEXT_TO_LOAD;
    if (step == EACH_NO_NEXT) return;
    if (step == EACH_NEXT_TO_LOAD) {
        LocalRoot op;
        ws_add_ref(ws_word(e));
        roots_link(&op, ws_word(e));
        bool next = op_is_plain_each(e) ? (op_each_load_items(&op.value), true)
                                        : op_per_item_next(&op.value, &d[DFN_OMEGA]);
        // Loading the next item pops no frame: the frame list still holds the operator's
        // frame, a per-item frame whose release decides nothing at any count, and the root's
        // count only drops (the release's tests cost more than the rest of this routine).
        if (next && ws_ptr(op.value)[1] >= 2) ws_ptr(op.value)[1]--;
        else slot_release(&op.value);
        roots_unlink(&op);
        if (!next) return;
    }
    pop_locals_under_top();
    restore_flags(pi_top_frame());
    start_body();
}

void dfn_return() {
    Word *f = pi_top_frame();
    if (!pi_is_dfn_frame(f)) pi_error(EN_SYNTAX, DPL_RETURN_TOP);
    if (f[DFN_FLAGS] & DFNF_STEP) trace_step_leave(f);
    dfn_per_item_next();
    if (prof_active) prof_leave();
    LocalRoot hold, hidden;
    dfn_call_unlink_top(&hold);
    restore_caller_view(&hold);
    f = ws_ptr(hold.value);
    roots_link(&hidden, f[DFN_HIDDEN]);
    f[DFN_HIDDEN] = 0;
    // The dfn's local names lie under its frame, now on top.
    pop_scope(&hidden.value);
    // An operator that applies this dfn again for its next item may keep the block.
    if (!op_keep_returned_frame(&hold.value)) ws_release_record(&hold.value);
    roots_unlink(&hidden);
    roots_unlink(&hold);
    interp_flags[IFB_ITEM] = 1;
    ctx_longjmp(&interp_control_point, LA_APPLIED);
}

// A value into Rslt (counted here).
static int dfn_call_produce(Word v) {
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
    // The running dfn's frame is on top, or under the context frame of a parenthesis holding
    // ⍺ or ⍵ (the nearest dfn frame either way), or found by the walk.
    Word *top = pi_top_frame();
    Word *d = pi_is_dfn_frame(top) ? top
            : top && frame_class(top) == FC_CONTEXT && pi_is_dfn_frame(ws_ptr(top[3])) ? ws_ptr(top[3])
            : dfn_nearest_frame();
    if (!d) pi_error(EN_SYNTAX, DPL_SYMBOL_FRAME);
    interp_flags[IFB_ITEM] = 1;
    switch (n) {
    case TK_SELF_ALPHA: {
        Word v = d[DFN_ALPHA];
        if (!v) pi_error(EN_VALUE, DPL_ALPHA);
        if (d[DFN_FLAGS] & DFNF_ALPHA_FN) return pend(v);
        return dfn_call_produce(pi_tag(ws_ptr(v)) == NS_REF_TYPE ? ns_deref(v) : v);
    }
    case TK_SELF_OMEGA:
        if (!d[DFN_OMEGA]) pi_error(EN_VALUE, DPL_OMEGA);
        return dfn_call_produce(d[DFN_OMEGA]);
    case TK_SELF_DEL: return pend(ws_word(d));
    case TK_SELF_ALPHA_ALPHA: case TK_SELF_OMEGA_OMEGA: {
        Word v = d[n == TK_SELF_ALPHA_ALPHA ? DFN_AA : DFN_WW];
        if (!v) pi_error(EN_VALUE, DPL_OPERAND);
        // A namespace reference is an array operand, though its block is a record as a dfn's is.
        if (pi_is_array(v) || is_ns_ref(v)) return dfn_call_produce(v);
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
