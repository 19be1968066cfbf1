// The structure records of a dfn body (default ⍺, guards, statement and line ends, the end of
// the body) and the localisation of the names a dfn assigns.
//
// Plan: a statement of a dfn runs from the record at its right end leftwards until the record
// at its left end; that record's link names the right end, and the pair picks the step in
// DfnTransitionTable. Moving on to the next part follows the link of the right-end record.
// Whatever a flush applies may be a function that does not come back at once (a defined
// function, a dfn): the cursor is put on the record during the flush, so that the caller's
// return meets the record again and the step runs a second time with the value in hand.
//
// Lexical scope: a call from a dfn that is not the callee's lexical parent swaps the running
// dfns' local names out (their symbols show the values they had outside) and records the
// frames it swapped in the new frame's hidden list; the return, a tail call's drop and the
// cut-back swap them back. A nested dfn passed as an operand becomes a closure: a node holding
// the dfn and the current values of its parents' locals, swapped in when it is called.
//
// Hidden lists also hold the SpaceFrames met on the way, so that a system variable's swap
// happens in the space its frame ran in.
//
// Not done here: tracing, dfns inside function-node operands (they are passed without a
// capture list).
//
// Routines: parse_dfn_syntax over DfnTransitionTable (default ⍺, guards, statement, line and body
// ends); dfn_localise_targets (assigned names local to the dfn); lexical scope: dfn_hide_names,
// dfn_unhide_names, closures (dfn_make_closure, dfn_apply_capture); the global view of the whole
// state indicator, si_reset_expose and si_reset_restore (trap levels stay, ⎕DMX keeps its value,
// ⎕TRAP swaps as any name, ⎕SM's form and screen are exchanged with the pair its localisation
// keeps).
#include <cstring>
#include <utility>

#include "bytecode/bc.h"
#include "core/defn.h"
#include "core/dfn/dfn.h"
#include "core/parseint.h"
#include "core/trap.h"
#include "editor/tracestep.h"
#include "memory/util.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "scalar/sf.h"
#include "sm/sm.h"
#include "sysfns/profile.h"
#include "sysfns/lineflags.h"
#include "sysfns/sysvar.h"
#include "wsimage/copy.h"

// Steps: 1-3 make a dfn of kind 2, 4, 5; 4 end of the body; 5 guard; 6 error guard; 7 end of a
// statement; 8 a line-end record; 9 default left argument; 10 end of its expression.
constinit const std::array<uint8_t, 81> DfnTransitionTable = {
    0, 5, 7, 4, 4, 4, 9, 6, 7,   // 27 {
    0, 0, 4, 4, 4, 4, 0, 0, 4,   // 28 :
    0, 5, 7, 4, 4, 4, 9, 6, 7,   // 29 ⋄
    1, 0, 0, 0, 0, 0, 0, 0, 0,   // 30 }
    2, 0, 0, 0, 0, 0, 0, 0, 0,   // 31 } monadic operator
    3, 0, 0, 0, 0, 0, 0, 0, 0,   // 32 } dyadic operator
    0, 0, 10, 10, 10, 10, 0, 0, 10,  // 33 ⍺←
    0, 0, 4, 4, 4, 4, 0, 0, 4,   // 34 ::
    0, 8, 8, 8, 8, 8, 8, 8, 8,   // 35 line end
};

static uint8_t *line_at(Word off) { return tok_at_offset(ws_ptr(pi_line()), off); }
static Word dfn_scope_cursor_offset() { return reinterpret_cast<Word>(pi_cursor()) - pi_line(); }
static int dfn_scope_code_at(Word off) { return *line_at(off); }
static Word link_of(Word off) { return tok_u16_hilo(line_at(off) - 2); }

// The cursor just left of the record at off, so that the part it ends runs next.
static void cursor_before(Word off) {
    const uint8_t *c = line_at(off);
    pi_set_cursor(c - (*c == CTL_DFN_LINE_END ? 6 : 4));
}

// Flushes with the cursor on the record at off (see the head of the file); afterwards the
// cursor is back where the step found it.
static void flush_at(Word off) {
    Word back = dfn_scope_cursor_offset();
    pi_set_cursor(line_at(off));
    parse_flush_pending();
    pi_set_cursor(line_at(back));
}

[[gnu::always_inline]] static inline Word *top_dfn(int line) {
    Word *f = pi_top_frame();
    if (!pi_is_dfn_frame(f)) pi_error(EN_SYNTAX, line);
    return f;
}

// Ends the body with the value in Rslt (none when the dfn gives no result).
[[noreturn]] static void end_body(int top_line, int pending_line) {
    top_dfn(top_line);
    if (pi_pending()) pi_error(EN_SYNTAX, pending_line);
    dfn_return();
}

// A new statement begins at the cursor.
[[noreturn]] static void next_statement() { ctx_longjmp(&interp_control_point, LA_STATEMENT); }

// The dfn frame d runs the statement whose right-end record is at off next.
[[noreturn]] static void run_statement(Word *d, Word off) {
    if (d[DFN_FLAGS] & DFNF_STEP) trace_step_statement(d, off);  // a tracer's single step
    d[DFN_RECORD] = off;
    if (prof_active) prof_dfn_statement(d, 2);
    cursor_before(off);
    next_statement();
}

// Whether the part between the records at off and next (its right end) holds nothing.
static const uint8_t *skip_blanks(const uint8_t *c);
static bool part_empty(Word off, Word next) {
    const uint8_t *c = skip_blanks(line_at(next) - (dfn_scope_code_at(next) == CTL_DFN_LINE_END ? 6 : 4));
    return c[0] == TK_LINE_START && c - 2 == line_at(off);
}

// Whether the statement whose right-end record is at off is the body's last: a line end
// followed only by empty lines and the closing brace alone on its line (on one line the
// closing brace itself ends the last statement).
static bool is_last_part(Word off) {
    if (dfn_scope_code_at(off) != CTL_DFN_LINE_END) return false;
    for (;;) {
        Word next = link_of(off);
        int code = dfn_scope_code_at(next);
        if (next <= off || !part_empty(off, next)) return false;
        if (code >= CTL_RBRACE_DFN && code <= CTL_RBRACE_DYADIC_OP) return true;
        if (code != CTL_DFN_LINE_END) return false;
        off = next;
    }
}

bool dfn_statement_ends_body(Word off) {
    int code = dfn_scope_code_at(off);
    if (code == CTL_GUARD || code == CTL_ERROR_GUARD) return true;
    Word end = link_of(off);
    int c = dfn_scope_code_at(end);
    return (c >= CTL_RBRACE_DFN && c <= CTL_RBRACE_DYADIC_OP) || is_last_part(end);
}

// Whether the shy value of an assignment ending dfn d goes back to its caller: where the
// caller wants a value, or welcomes one.
static uint8_t caller_wants(Word *d) { return reinterpret_cast<uint8_t *>(d + DFN_SAVED_FLAGS)[IFB_RESULT_WANTED]; }
static uint8_t shy_value_kept(Word *d) {
    return caller_wants(d) || reinterpret_cast<uint8_t *>(d + DFN_SAVED_FLAGS)[IFB_VALUE_WELCOME] ? 1 : 0;
}
// Whether the statement being ended is an assignment.
static bool assigning() { return interp_flags[IFB_TARGET] || parse_stmt_in_progress; }

// Skips the part whose right-end record is at off and goes on with the one after it.
[[noreturn]] static void skip_part(Word off) {
    int c = dfn_scope_code_at(off);
    if (c == CTL_GUARD || c == CTL_DEFAULT_ALPHA || c == CTL_ERROR_GUARD)
        pi_error(EN_SYNTAX, DPL_SKIP);
    Word next = link_of(off);
    if (dfn_scope_code_at(next) == CTL_LBRACE) end_body(DPL_RETURN_TOP, DPL_END_PENDING);
    // The next part lies on the dfn's next line, which is no evaluated input even when the dfn
    // was called from some. A statement there that ends at the line start with a frame of its
    // own still on top (x[i]←v: the bracket's) is ended as any line is, by this flag: left
    // set, the assignment's value would stay and the dfn would return it.
    // On the last line the value stays where the caller wants it: the assignment's, shy.
    Word *d = top_dfn(DPL_NEXT_TOP);
    if (c == CTL_DFN_LINE_END) {
        interp_flags[IFB_EVAL_INPUT] = is_last_part(next) ? shy_value_kept(d) : 0;
        // A stop on the next line suspends the dfn there, before the line runs.
        if (!(d[DFN_FLAGS] & DFNF_STEP)) {
            d[DFN_RECORD] = next;
            cursor_before(next);
            dfn_stop_check(d);
        }
    }
    run_statement(d, next);
}

// The part left of a guard's record has run up to the record reached at its left end: its
// value moves into Rarg. A derived or defined function still to apply there runs in the main
// loop, which then reads the reached record again, so the cursor stands on that record.
static void guard_start(Word reached) {
    bool held = Larg() || Rarg();
    Word *d = dfn_nearest_frame();
    if (d) d[DFN_FLAGS] |= DFNF_GUARD;
    flush_at(reached);
    top_dfn(DPL_GUARD_TOP)[DFN_FLAGS] &= ~DFNF_GUARD;
    if (!Rslt()) pi_error(held ? EN_VALUE : EN_SYNTAX, held ? DPL_GUARD_ARG : DPL_GUARD_EMPTY);
    pi_reg_move(REG_RSLT, REG_RARG);
}

// Step 5: the guard's condition is in hand; the guarded expression runs when it is true.
[[noreturn]] static void guard(Word record, Word reached) {
    guard_start(reached);
    Word expr = link_of(record);
    int test = ctrl_test();
    slot_release(&Rarg());
    if (!test) skip_part(expr);
    run_statement(top_dfn(DPL_GUARD_TOP), expr);
}

// Step 6: an error guard's numbers are in hand: a trap level opens under the dfn's frame (which
// tail calls may then no longer reuse) and the expression is skipped; it runs only when a later
// statement raises an error the guard lists (trap.h).
[[noreturn]] static void error_guard(Word record, Word reached) {
    guard_start(reached);
    trap_open_level(record, line_at(record)[-3], 0);
    top_dfn(DPL_GUARD_TOP)[DFN_FLAGS] |= DFNF_NO_REUSE;
    skip_part(link_of(record));
}

// The statement whose right end is at position applied a function that gave no value (a
// defined function, a dfn or a system function without a result): it is no result statement,
// and the dfn goes on with the next part.
[[noreturn]] static void gave_nothing(Word position) {
    Word *d = dfn_nearest_frame();
    if (pi_pending() || !d || d != pi_top_frame()) end_body(DPL_VALUE_TOP, DPL_VALUE_PENDING);
    d[DFN_FLAGS] &= ~DFNF_RESULT;
    interp_flags[IFB_RESULT_WANTED] = 0;
    skip_part(position);
}

// Step 7: a statement ended at the record reached; position is its right end.
[[noreturn]] static void statement_end(Word reached, Word position) {
    Word *d = dfn_nearest_frame();
    if (assigning()) {
        // The last statement's assignment gives its value, shy, as at the closing brace.
        if (d && is_last_part(position)) {
            interp_flags[IFB_RESULT_WANTED] = shy_value_kept(d);
            flush_at(reached);
            end_body(DPL_RESULT_TOP, DPL_RESULT_PENDING);
        }
        interp_flags[IFB_RESULT_WANTED] = 0;
        flush_at(reached);
        slot_release(&Rslt());
        skip_part(position);
    }
    if (d && (d[DFN_FLAGS] & DFNF_RESULT)) {
        flush_at(reached);
        if (!Rslt()) gave_nothing(position);
        end_body(DPL_RESULT_TOP, DPL_RESULT_PENDING);
    }
    if (PFUNCTION() || Larg() || Rarg()) {
        if (d) {
            // A statement whose value is shy never ends the dfn: before the last its call is
            // not asked for a value, so a shy result is none. The last statement's value is
            // wanted where the caller wants one. A function that gives none is no error here:
            // the dfn goes on with its next statement (gave_nothing).
            bool last = is_last_part(position);
            interp_flags[IFB_RESULT_WANTED] = last && caller_wants(d) ? 2 : 0;
            if (!last) interp_flags[IFB_VALUE_WELCOME] = 0;  // nor is its value welcome (each's)
            d[DFN_FLAGS] |= DFNF_RESULT;
        }
        flush_at(reached);
        if (d && !Rslt()) gave_nothing(position);
        end_body(DPL_VALUE_TOP, DPL_VALUE_PENDING);
    }
    top_dfn(DPL_NEXT_TOP);
    skip_part(position);
}

// Step 8: a line ending inside braces is read when a defined function runs the line that
// opens a dfn: the statement goes on at the end of the next line (the offset the record's first
// two bytes hold), up to the line that closes the dfn, and the function's line follows.
[[noreturn]] static void line_end_reached(Word reached) {
    Word next = tok_u16_hilo(line_at(reached) - 5);
    if (!next) pi_error(EN_SYNTAX, DPL_TABLE);
    for (Word *f = pi_top_frame(); f && !pi_is_dfn_frame(f); f = ws_ptr(f[3])) {
        if (frame_class(f) != FC_FN) continue;
        int sub = frame_subtype(f);
        if (sub == FNF_SUSPENDED || sub == FNF_RUNNING)
            f[FNW_LINE_NO] = fn_line_of_offset(ws_ptr(pi_line()), next);
        break;
    }
    pi_set_cursor(line_at(next));
    next_statement();
}

// The step of the record (code) reached at offset `reached`, which ends the part that the
// record at `position` began.
static int dfn_step(int code, int position, Word reached) {
    int linked = dfn_scope_code_at((Word)position);
    if (linked < CTL_DFN_FIRST || linked > CTL_DFN_LAST) pi_error(EN_SYNTAX, DPL_TABLE);
    int step = DfnTransitionTable[(code - CTL_DFN_FIRST) * 9 + (linked - CTL_DFN_FIRST)];
    Word pos = (Word)position;
    switch (step) {
    case 1: case 2: case 3:
        return dfn_make(step == 1 ? DFN_KIND_FN : step == 2 ? DFN_KIND_MONADIC_OP : DFN_KIND_DYADIC_OP,
                        reached);
    case 4: {  // the body's end: its own frame is mostly on top
        Word *top = pi_top_frame();
        Word *d = pi_is_dfn_frame(top) ? top : dfn_nearest_frame();
        // An assignment ending the body gives its value, shy: only where the caller wants one.
        if (d) interp_flags[IFB_RESULT_WANTED] = assigning() ? shy_value_kept(d) : caller_wants(d);
        flush_at(reached);
        end_body(DPL_END_TOP, DPL_END_PENDING);
    }
    case 5: guard(pos, reached);
    case 6: error_guard(pos, reached);
    case 7: statement_end(reached, pos);
    case 8: line_end_reached(reached);
    case 9: {
        if (PFUNCTION() || Larg() || Rarg()) pi_error(EN_SYNTAX, DPL_DEFAULT_BUSY);
        Word *d = top_dfn(DPL_DEFAULT_TOP);
        Word expr = link_of(pos);
        if (d[DFN_ALPHA]) skip_part(expr);
        run_statement(d, expr);
    }
    case 10: {
        flush_at(reached);
        Word *d = top_dfn(DPL_DEFAULT_END_TOP);
        if (d[DFN_ALPHA]) pi_error(EN_SYNTAX, DPL_DEFAULT_BOUND);
        if (Rslt()) {
            d[DFN_ALPHA] = reg_take(REG_RSLT);
        } else if (pi_pending()) {
            d[DFN_ALPHA] = pi_pending();
            pi_pending() = 0;
            d[DFN_FLAGS] |= DFNF_ALPHA_FN;
        } else {
            pi_error(EN_VALUE, DPL_DEFAULT_NO_VALUE);
        }
        skip_part(pos);
    }
    default: pi_error(EN_SYNTAX, DPL_TABLE);
    }
}

int parse_dfn_syntax(int code, int position) {
    return dfn_step(code, position, dfn_scope_cursor_offset() + 4);
}

void dfn_line_start() {
    Word *f = pi_top_frame();
    if (!pi_is_dfn_frame(f) || (f[DFN_FLAGS] & DFNF_SUSPENDED)) return;
    // On a later line of a dfn the line start is the left end of the line's first statement,
    // which the frame's running record ends: a statement end as at ⋄. A flush applies with
    // the cursor one byte right of the offset given, here on the 103 byte, which a call's
    // return then meets again.
    dfn_step(CTL_DFN_DIAMOND, (int)f[DFN_RECORD], dfn_scope_cursor_offset());
}

// ---- Local names ----

static int sys_code(const Word *sym) { return (int)((sym[2] & SYMF_SYSCODE) >> 4); }

// Whether the symbol is already localised by a frame under the dfn frame d (captured names
// are localised again: the capture frame outlives self tail calls).
static bool local_to(Word *d, Word sym) {
    for (Word *f = ws_ptr(d[DFN_NEXT]); f && frame_class(f) == FC_LOCALS && frame_subtype(f) == 0;
         f = ws_ptr(f[3]))
        for (Word i = 0; i < f[4]; i++)
            if (f[LOCALS_FIRST_TRIPLE + 3 * i + LOCT_SYMBOL] == sym) return true;
    return false;
}

// A target name: item n of the name list (n >= 0), or system variable c as TARGET_SYSVAR - c.
const int TARGET_SYSVAR = -2;

// The target code of the name or system-variable token ending at c, or -1; *start the byte
// left of it.
static int name_token(const uint8_t *c, const uint8_t **start) {
    if (c[0] >= TOKEN_FIRST_NAME) {
        *start = c - 1;
        return c[0] - TOKEN_FIRST_NAME;
    }
    if (c[0] == TK_ESCAPE && c[-3] == TOKEN_ESC_NAME) {
        *start = c - 4;
        return c[-2] << 8 | c[-1];
    }
    if (c[0] == TK_SYS_VAR) {
        *start = c - 2;
        return TARGET_SYSVAR - c[-1];
    }
    return -1;
}

// The symbol of a target code (uncounted): a name-list entry or a system-name entry.
static Word dfn_scope_target_symbol(int code) {
    if (code >= 0) return pi_name_entry(code);
    return ws_ptr(root_slot(RT_SYSNAMES))[3 + TARGET_SYSVAR - code];
}

// Skips blank runs left of c.
static const uint8_t *skip_blanks(const uint8_t *c) {
    for (;;) {
        if (c[0] == TK_BLANKS) c -= 2;
        else if (c[0] == TK_ESCAPE && c[-3] == TOKEN_ESC_BLANKS) c -= 4;
        else return c;
    }
}

// Skips a dotted name ending at c (a target assigned in its own space, never local).
static const uint8_t *skip_dotted(const uint8_t *c) {
    while (c[0] == TK_DOTTED_END) c = skip_blanks(c - 3 - (c[-2] << 8 | c[-1]));
    return c;
}

const int LOCALISE_MAX = 64;
const int TARGET_SKIPPED = -1;

// Whether the current space is another than the one dfn frame d runs in: a space was entered
// above it (ns⍎ in the dfn), and the oldest such entry saved another space than the current.
static bool in_other_space(const Word *d) {
    const Word *entered = nullptr;
    for (const Word *f = pi_top_frame(); f && f != d; f = ws_ptr(f[3]))
        if (pi_tag(f) == SPACE_FRAME_TYPE) entered = f;
    return entered && ns_space_of(entered[SPACE_FRAME_SPACE]) != ns_current();
}

void dfn_localise_targets() {
    Word *d = dfn_nearest_frame();
    // A line run above a suspended dfn assigns as the session does; one run in another space
    // (ns⍎'y←⍵') assigns in that space: the dfn localises only names of its own.
    if (!d || (d[DFN_FLAGS] & DFNF_SUSPENDED) || in_other_space(d)) return;
    // The target: names (a strand), or names inside parentheses; indexed targets and
    // modified assignments change a name that is already visible. System variables assigned
    // in a dfn are local to it like names; they keep their value until the assignment.
    int found[LOCALISE_MAX];
    int n = 0;
    const uint8_t *c = skip_blanks(pi_cursor());
    bool paren = c[0] == TK_RPAREN;
    if (paren) c = skip_blanks(c - 1);
    int depth = 0;  // groups of a strand of names passed into: ((a b) c)
    for (;;) {
        c = skip_dotted(c);
        if (paren && (c[0] == TK_RPAREN || (c[0] == TK_LPAREN && depth > 0))) {
            depth += c[0] == TK_RPAREN ? 1 : -1;
            c = skip_blanks(c - 1);
            continue;
        }
        const uint8_t *start;
        int i = name_token(c, &start);
        if (i == TARGET_SKIPPED || n == LOCALISE_MAX) break;
        found[n++] = i;
        c = skip_blanks(start);
        if (!paren) {
            // Without parentheses a strand of names goes on only while names follow.
            const uint8_t *s2;
            if (name_token(skip_dotted(c), &s2) == TARGET_SKIPPED) break;
        }
    }
    if (paren && c[0] != TK_LPAREN) return;
    int fresh = 0;
    for (int k = 0; k < n; k++) {
        if (local_to(d, dfn_scope_target_symbol(found[k]))) found[k] = TARGET_SKIPPED;
        else fresh++;
    }
    if (!fresh) return;
    Word *lf = frame_push_class(LOCALS_FIRST_TRIPLE + 3 * fresh, FC_LOCALS, 0);
    lf[4] = fresh;
    si_locals_filled = 0;
    for (int k = 0; k < n; k++) {
        if (found[k] == TARGET_SKIPPED) continue;
        Word *sym = ws_ptr(dfn_scope_target_symbol(found[k]));
        if (found[k] >= 0) {
            si_localise_symbol(sym, 0, NC_UNDEFINED);
            continue;
        }
        Word v = *sysvar_cell(sys_code(sym));
        ws_add_ref(v);
        si_localise_symbol(sym, v, NC_SYSTEM);
    }
    // The frame goes under the nearest dfn frame, to be popped with it.
    Word held = reg_ctx.frame_list;
    lf = ws_ptr(held);
    reg_ctx.frame_list = lf[3];
    d = dfn_nearest_frame();
    lf[3] = d[DFN_NEXT];
    d[DFN_NEXT] = held;
}

// ---- Lexical scope and closures ----

// Whether a walk down the FrameList from the top stops at f: dfn scoping ends at a defined
// function (its names are seen dynamically) and at the base.
static bool scope_ends(const Word *f) {
    int cls = frame_class(f), sub = frame_subtype(f);
    return cls == FC_BASE || (cls == FC_FN && (sub == FNF_SUSPENDED || sub == FNF_RUNNING)) ||
           (cls == FC_SERVICE && bc_frame_runs_tradfn(f));
}

// The symbol's class and localisation bits as a triple's state word keeps them.
static Word sym_state(const Word *sym) {
    return sym_class(sym) | ((sym[2] & SYMF_ATTR30) ? LOCS_ATTR30 : 0) |
           ((sym[2] & SYMF_SHADOWED) ? LOCS_SHADOWED : 0);
}

// Exchanges the names of frame j of the hidden list with their symbols' values, classes and
// localisation bits (system variables through their cells, but for ⎕DMX, which stays, and
// ⎕SM, whose form and screen are exchanged with the pair its triple keeps); the exchange is
// its own inverse, run from the last triple when hiding and from the first when bringing back.
static void swap_frame(LocalRoot *list, Word j, bool hiding) {
    Word n = ws_ptr(ws_ptr(list->value)[5 + j])[4];
    for (Word k = 0; k < n; k++) {
        Word i = hiding ? n - 1 - k : k;
        Word *t = ws_ptr(ws_ptr(list->value)[5 + j]) + LOCALS_FIRST_TRIPLE + 3 * i;
        if (!t[LOCT_SYMBOL]) continue;
        Word *sym = ws_ptr(t[LOCT_SYMBOL]);
        if ((t[LOCT_STATE] & LOCS_CLASS) == NC_SYSTEM) {
            int code = sys_code(sym);
            // ⎕DMX lives in the thread's record. ⎕TRAP swaps as any name: the value its triple
            // keeps may be a trap level's record, which every reader takes the table from.
            if (code == SVN_DMX) continue;
            if (code == SVN_SM) {  // the triple keeps the pair of its saved form and screen
                sm_state_swap(&t[LOCT_VALUE]);
                continue;
            }
            if (sysvar_scope(code) == SVS_SPACE) ns_sysvars_unshare();
            Word *cell = sysvar_cell(code);  // after the unsharing, which may move blocks
            t = ws_ptr(ws_ptr(list->value)[5 + j]) + LOCALS_FIRST_TRIPLE + 3 * i;
            std::swap(*cell, t[LOCT_VALUE]);
            if (code == SVN_FR) sf_select_float_rep(quad_fr());
            continue;
        }
        std::swap(sym[SYM_VALUE], t[LOCT_VALUE]);
        Word saved = t[LOCT_STATE], now = sym_state(sym);
        sym_set_class(sym, (int)(saved & LOCS_CLASS));
        sym[2] = (sym[2] & ~(SYMF_ATTR30 | SYMF_SHADOWED)) | ((saved & LOCS_ATTR30) ? SYMF_ATTR30 : 0) |
                 ((saved & LOCS_SHADOWED) ? SYMF_SHADOWED : 0);
        t[LOCT_STATE] = (saved & ~(LOCS_CLASS | LOCS_ATTR30 | LOCS_SHADOWED)) | now;
    }
}

// Whether a localisation frame holds ⎕TRAP or ⎕DMX, whose values belong to their level.
static bool holds_trap(const Word *g) {
    for (Word i = 0; i < g[4]; i++) {
        const Word *t = g + LOCALS_FIRST_TRIPLE + 3 * i;
        if (!t[LOCT_SYMBOL] || (t[LOCT_STATE] & LOCS_CLASS) != NC_SYSTEM) continue;
        int code = sys_code(ws_ptr(t[LOCT_SYMBOL]));
        if (code == SVN_TRAP || code == SVN_DMX) return true;
    }
    return false;
}

// The localisation frames to hide for depth, and the SpaceFrames met on the way (the frames
// under a SpaceFrame ran in the space it saved): counted into *spaces and the answer, or (list
// given) marked and stored in it, top first. A frame whose own call hid from a depth not above
// this one has hidden everything below it.
static Word hide_walk(Word depth, Word *list, Word *spaces) {
    Word n = 0;
    *spaces = 0;
    // A dfn frame (the usual one) neither ends the scope nor is a SpaceFrame or compiled
    // code's frame: it skips those tests.
    for (Word *f = pi_top_frame(); f && (pi_is_dfn_frame(f) || !scope_ends(f)); f = ws_ptr(f[3])) {
        if (!pi_is_dfn_frame(f)) {
            if (pi_tag(f) == SPACE_FRAME_TYPE) {
                if (list) {
                    ws_add_ref(ws_word(f));
                    list[5 + n + *spaces] = ws_word(f);
                }
                ++*spaces;
                continue;
            }
            // Compiled code keeps no names in the symbol table; its call may have hidden
            // those under it already.
            if (Word hide = frame_class(f) == FC_SERVICE ? bc_frame_hide_depth(f) : 0) {
                if (hide - 1 <= depth) break;
            }
            continue;
        }
        if (f[DFN_DEPTH] < depth) continue;
        for (Word *g = ws_ptr(f[3]); g && frame_class(g) == FC_LOCALS; g = ws_ptr(g[3])) {
            // A guard's trap level is dynamic: it stays in force for every function it calls.
            if ((g[2] & LOCF_HIDDEN) || holds_trap(g)) continue;
            if (list) {
                g[2] |= LOCF_HIDDEN;
                ws_add_ref(ws_word(g));
                list[5 + n + *spaces] = ws_word(g);
            }
            n++;
        }
        if (f[DFN_HIDE_DEPTH] && f[DFN_HIDE_DEPTH] - 1 <= depth) break;
    }
    return n;
}

static bool is_space_frame(const Word *f) { return pi_tag(f) == SPACE_FRAME_TYPE; }

// Whether a localisation frame holds a system variable, whose cell is the current space's.
static bool holds_sysvar(const Word *g) {
    for (Word i = 0; i < g[4]; i++) {
        const Word *t = g + LOCALS_FIRST_TRIPLE + 3 * i;
        if (t[LOCT_SYMBOL] && (t[LOCT_STATE] & LOCS_CLASS) == NC_SYSTEM) return true;
    }
    return false;
}

// Swaps entry j of the hidden list in the space its frame ran in: the space saved by the
// nearest SpaceFrame entry before it, else the space current when the swaps began (saved).
static void swap_entry(LocalRoot *list, Word j, bool hiding, SpaceSave *save, bool *entered) {
    Word *g = ws_ptr(ws_ptr(list->value)[5 + j]);
    if (is_space_frame(g)) return;
    if (holds_sysvar(g)) {
        Word space = save->space.value;
        for (Word k = j - 1; k >= 0; k--) {
            Word *h = ws_ptr(ws_ptr(list->value)[5 + k]);
            if (is_space_frame(h)) {
                space = h[SPACE_FRAME_SPACE];
                break;
            }
        }
        if (space && ws_word(ns_current()) != space) {
            ns_set_current(space);
            *entered = true;
        }
    }
    swap_frame(list, j, hiding);
    if (!hiding) ws_ptr(ws_ptr(list->value)[5 + j])[2] &= ~LOCF_HIDDEN;
}

// Runs the swaps of the list, top first when hiding, bottom first when bringing back; the
// current space and instance are the same afterwards.
static void swap_list(LocalRoot *list, bool hiding) {
    SpaceSave save;
    ns_save_space(&save);
    bool entered = false;
    Word n = ws_ptr(list->value)[4];
    for (Word k = 0; k < n; k++) swap_entry(list, hiding ? k : n - 1 - k, hiding, &save, &entered);
    if (entered) ns_restore_saved(&save);
    else {
        slot_release(&save.instance.value);
        slot_release(&save.space.value);
        roots_unlink(&save.instance);
        roots_unlink(&save.space);
    }
}

Word dfn_hide_names(Word depth) {
    Word spaces;
    Word n = hide_walk(depth, nullptr, &spaces);
    if (!n) return 0;
    LocalRoot list;
    roots_link(&list, ws_word(frame_new(FRAME_VALUE, n + spaces, n + spaces)));
    hide_walk(depth, ws_ptr(list.value), &spaces);
    swap_list(&list, true);
    roots_unlink(&list);
    return list.value;
}

// si_reset's walk: every localisation frame of the whole FrameList that no call has hidden
// and that is no trap level, with the SpaceFrames met, top first; counted, or (list given)
// marked and stored in it. A frame that localises ⎕DMX among other names keeps its value
// (swap_frame passes it over) while the other names show their global values.
static Word expose_walk(Word *list) {
    Word n = 0;
    for (Word *f = pi_top_frame(); f; f = ws_ptr(f[3])) {
        bool space = is_space_frame(f);
        if (!space && (frame_class(f) != FC_LOCALS || (f[2] & (LOCF_HIDDEN | TRAPF_LEVEL)))) continue;
        if (list) {
            if (!space) f[2] |= LOCF_HIDDEN;
            ws_add_ref(ws_word(f));
            list[5 + n] = ws_word(f);
        }
        n++;
    }
    return n;
}

Word si_reset_expose() {
    Word n = expose_walk(nullptr);
    if (!n) return 0;
    LocalRoot list;
    roots_link(&list, ws_word(frame_new(FRAME_VALUE, n, n)));
    expose_walk(ws_ptr(list.value));
    swap_list(&list, true);
    roots_unlink(&list);
    return list.value;
}

void si_reset_restore(Word *slot) { dfn_unhide_names(slot); }

void dfn_unhide_names(Word *slot) {
    if (!*slot) return;
    LocalRoot list;
    roots_link(&list, *slot);
    *slot = 0;
    swap_list(&list, false);
    slot_release(&list.value);
    roots_unlink(&list);
}

enum CaptureMode { CAPTURE_COUNT, CAPTURE_FILL, CAPTURE_UNMARK };

// The names local to the running function dfns of the line that are the lexical parents of a
// dfn of this depth, innermost first, each once (marked while the list is made): counted,
// filled into the capture list, or unmarked.
static Word capture_walk(Word line, Word depth, Word *list, CaptureMode mode) {
    Word n = 0;
    for (Word *f = pi_top_frame(); f && !scope_ends(f); f = ws_ptr(f[3])) {
        if (!pi_is_dfn_frame(f) || f[DFN_LINE] != line || f[DFN_DEPTH] >= depth ||
            (f[DFN_FLAGS] & DFNF_KIND) > 3)
            continue;
        for (Word *g = ws_ptr(f[3]); g && frame_class(g) == FC_LOCALS; g = ws_ptr(g[3])) {
            if ((g[2] & LOCF_HIDDEN) || holds_trap(g)) continue;
            for (Word i = 0; i < g[4]; i++) {
                Word s = g[LOCALS_FIRST_TRIPLE + 3 * i + LOCT_SYMBOL];
                if (!s) continue;
                Word *sym = ws_ptr(s);
                if (mode == CAPTURE_UNMARK) {
                    sym[2] &= ~SYMF_MARK;
                    continue;
                }
                if (sym[2] & SYMF_MARK) continue;
                sym[2] |= SYMF_MARK;
                if (mode == CAPTURE_FILL) {
                    bool sys = (g[LOCALS_FIRST_TRIPLE + 3 * i + LOCT_STATE] & LOCS_CLASS) == NC_SYSTEM;
                    Word v = sys ? *sysvar_cell(sys_code(sym)) : sym[SYM_VALUE];
                    Word *t = list + LOCALS_FIRST_TRIPLE + 3 * n;
                    ws_add_ref(s);
                    ws_add_ref(v);
                    t[LOCT_SYMBOL] = s;
                    t[LOCT_VALUE] = v;
                    t[LOCT_STATE] = sys ? (Word)NC_SYSTEM : sym_state(sym);
                }
                n++;
            }
        }
    }
    return n;
}

static bool is_dfn_block(Word v) {
    return pi_is_block(v) && pi_kind(v) == BK_RECORD && pi_tag(ws_ptr(v)) == DFN_TYPE;
}

void dfn_make_closure(Word *slot) {
    if (!is_dfn_block(*slot) || ws_ptr(*slot)[DFN_DEPTH] == 0) return;
    ws_unshare(slot);
    Word *b = ws_ptr(*slot);
    b[DFN_FLAGS] &= ~(DFNF_DROP | DFNF_SUSPENDED | DFNF_PER_ITEM | DFNF_WINDOW);
    b[DFN_HIDE_DEPTH] = 0;
    slot_release(&b[DFN_HIDDEN]);
    slot_release(&ws_ptr(*slot)[DFN_NEXT]);
    Word depth = ws_ptr(*slot)[DFN_DEPTH];
    // Deeper dfns' names are hidden while the parents' values are read. The frames are told by
    // the dfn's line block, read again after each allocation (which moves it).
    LocalRoot hidden, list;
    roots_link(&hidden, dfn_hide_names(depth));
    auto line = [slot] { return ws_ptr(*slot)[DFN_LINE]; };
    Word n = capture_walk(line(), depth, nullptr, CAPTURE_COUNT);
    capture_walk(line(), depth, nullptr, CAPTURE_UNMARK);
    roots_link(&list);
    if (n) {
        Word *c = ws_alloc_words(LOCALS_FIRST_TRIPLE + 3 * n);
        c[1] = 1;
        c[2] = DFN_CAPTURE_TYPE;
        memset(c + 3, 0, (size_t)(LOCALS_FIRST_TRIPLE - 3 + 3 * n) * sizeof(Word));
        c[4] = n;
        list.value = ws_word(c);
        capture_walk(line(), depth, c, CAPTURE_FILL);
        capture_walk(line(), depth, nullptr, CAPTURE_UNMARK);
        Word *node = make_fn_node(DFN_CLOSURE_CODE);  // the list and the dfn move into it
        node[2] |= FN_COMPLETE;
        node[FNN_LEFT] = *slot;
        node[FNN_RIGHT] = list.value;
        list.value = 0;
        *slot = ws_word(node);
    }
    roots_unlink(&list);
    dfn_unhide_names(&hidden.value);
    roots_unlink(&hidden);
}

// Whether a captured value is the one the symbol holds: the same block, or dfns written at
// the same place.
static bool same_value(Word a, Word b) {
    if (a == b) return true;
    if (!is_dfn_block(a) || !is_dfn_block(b)) return false;
    const Word *p = ws_ptr(a), *q = ws_ptr(b);
    return p[DFN_LINE] == q[DFN_LINE] && p[DFN_BODY_START] == q[DFN_BODY_START];
}

// The current value of a captured triple's name.
static Word current_value(const Word *t) {
    Word *sym = ws_ptr(t[LOCT_SYMBOL]);
    return (t[LOCT_STATE] & LOCS_CLASS) == NC_SYSTEM ? *sysvar_cell(sys_code(sym)) : sym[SYM_VALUE];
}

void dfn_apply_capture() {
    Word *c = ws_ptr(reg_ctx.regs[SF_REG_AXIS].value);
    Word differ = 0;
    for (Word i = 0; i < c[4]; i++) {
        const Word *t = c + LOCALS_FIRST_TRIPLE + 3 * i;
        if (!same_value(t[LOCT_VALUE], current_value(t))) differ++;
    }
    if (differ) {
        Word *lf = frame_push_class(LOCALS_FIRST_TRIPLE + 3 * differ, FC_LOCALS, DFN_CAPTURE_SUBTYPE);
        lf[4] = differ;
        si_locals_filled = 0;
        for (Word i = 0; i < ws_ptr(reg_ctx.regs[SF_REG_AXIS].value)[4]; i++) {
            const Word *t = ws_ptr(reg_ctx.regs[SF_REG_AXIS].value) + LOCALS_FIRST_TRIPLE + 3 * i;
            if (same_value(t[LOCT_VALUE], current_value(t))) continue;
            Word v = t[LOCT_VALUE];
            ws_add_ref(v);
            si_localise_symbol(ws_ptr(t[LOCT_SYMBOL]), v, (int)(t[LOCT_STATE] & LOCS_CLASS));
        }
    }
    sf_reg_drop(SF_REG_AXIS);
}
