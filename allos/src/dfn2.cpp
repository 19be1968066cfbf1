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
// Not done here: the error guard :: (NONCE ERROR until error trapping exists), the
// statement-list frames and line numbers of multi-line dfns in a function, tracing.
#include "defn.h"
#include "dfn.h"
#include "parseint.h"
#include "symtab.h"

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
static Word cursor_offset() { return reinterpret_cast<Word>(pi_cursor()) - pi_line(); }
static int code_at(Word off) { return *line_at(off); }
static Word link_of(Word off) { return tok_u16_hilo(line_at(off) - 2); }

// The cursor just left of the record at off, so that the part it ends runs next.
static void cursor_before(Word off) {
    const uint8_t *c = line_at(off);
    pi_set_cursor(c - (*c == CTL_DFN_LINE_END ? 6 : 4));
}

// Flushes with the cursor on the record at off (see the head of the file); afterwards the
// cursor is back where the step found it.
static void flush_at(Word off) {
    Word back = cursor_offset();
    pi_set_cursor(line_at(off));
    parse_flush_pending();
    pi_set_cursor(line_at(back));
}

static Word *top_dfn(int line) {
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

// Skips the part whose right-end record is at off and goes on with the one after it.
[[noreturn]] static void skip_part(Word off) {
    int c = code_at(off);
    if (c == CTL_GUARD || c == CTL_DEFAULT_ALPHA || c == CTL_ERROR_GUARD)
        pi_error(EN_SYNTAX, DPL_SKIP);
    Word next = link_of(off);
    if (code_at(next) == CTL_LBRACE) end_body(DPL_RETURN_TOP, DPL_END_PENDING);
    top_dfn(DPL_NEXT_TOP)[DFN_RECORD] = next;
    cursor_before(next);
    next_statement();
}

// Step 5: the guard's condition is in hand; the guarded expression runs when it is true.
[[noreturn]] static void guard(Word record) {
    bool held = Larg() || Rarg();
    Word *d = dfn_nearest_frame();
    if (d) d[DFN_FLAGS] |= DFNF_GUARD;
    flush_at(record);
    top_dfn(DPL_GUARD_TOP)[DFN_FLAGS] &= ~DFNF_GUARD;
    if (!Rslt()) pi_error(held ? EN_VALUE : EN_SYNTAX, held ? DPL_GUARD_ARG : DPL_GUARD_EMPTY);
    pi_reg_move(REG_RSLT, REG_RARG);
    Word expr = link_of(record);
    int test = ctrl_test();
    slot_release(&Rarg());
    if (!test) skip_part(expr);
    top_dfn(DPL_GUARD_TOP)[DFN_RECORD] = expr;
    cursor_before(expr);
    next_statement();
}

// Step 7: a statement ended at the record reached; position is its right end.
[[noreturn]] static void statement_end(Word reached, Word position) {
    Word *d = dfn_nearest_frame();
    if (interp_flags[IFB_TARGET] || parse_stmt_in_progress) {
        interp_flags[IFB_RESULT_WANTED] = 0;
        flush_at(reached);
        slot_release(&Rslt());
        skip_part(position);
    }
    if (d && (d[DFN_FLAGS] & DFNF_RESULT)) {
        flush_at(reached);
        end_body(DPL_RESULT_TOP, DPL_RESULT_PENDING);
    }
    if (PFUNCTION() || Larg() || Rarg()) {
        if (d) {
            interp_flags[IFB_RESULT_WANTED] = reinterpret_cast<uint8_t *>(d + DFN_SAVED_FLAGS)[IFB_RESULT_WANTED];
            d[DFN_FLAGS] |= DFNF_RESULT;
        }
        flush_at(reached);
        end_body(DPL_VALUE_TOP, DPL_VALUE_PENDING);
    }
    top_dfn(DPL_NEXT_TOP);
    skip_part(position);
}

int parse_dfn_syntax(int code, int position) {
    Word reached = cursor_offset() + 4;
    int linked = code_at((Word)position);
    if (linked < CTL_DFN_FIRST || linked > CTL_DFN_LAST) pi_error(EN_SYNTAX, DPL_TABLE);
    int step = DfnTransitionTable[(code - CTL_DFN_FIRST) * 9 + (linked - CTL_DFN_FIRST)];
    Word pos = (Word)position;
    switch (step) {
    case 1: case 2: case 3:
        return dfn_make(step == 1 ? DFN_KIND_FN : step == 2 ? DFN_KIND_MONADIC_OP : DFN_KIND_DYADIC_OP,
                        reached);
    case 4: {
        Word *d = dfn_nearest_frame();
        if (d) interp_flags[IFB_RESULT_WANTED] = reinterpret_cast<uint8_t *>(d + DFN_SAVED_FLAGS)[IFB_RESULT_WANTED];
        if (interp_flags[IFB_TARGET] || parse_stmt_in_progress) interp_flags[IFB_RESULT_WANTED] = 0;
        flush_at(reached);
        end_body(DPL_END_TOP, DPL_END_PENDING);
    }
    case 5: guard(pos);
    case 6: pi_error(EN_NONCE, PL_NOT_BUILT);  // error guards come with error trapping
    case 7: statement_end(reached, pos);
    case 8: {
        // A line-end record: the next part lies at the offset its first two bytes hold.
        const uint8_t *c = line_at(reached);
        Word next = tok_u16_hilo(c - 5);
        if (!next) pi_error(EN_SYNTAX, DPL_TABLE);
        top_dfn(DPL_NEXT_TOP)[DFN_RECORD] = next;
        cursor_before(next);
        next_statement();
    }
    case 9: {
        if (PFUNCTION() || Larg() || Rarg()) pi_error(EN_SYNTAX, DPL_DEFAULT_BUSY);
        Word *d = top_dfn(DPL_DEFAULT_TOP);
        Word expr = link_of(pos);
        if (d[DFN_ALPHA]) skip_part(expr);
        d[DFN_RECORD] = expr;
        cursor_before(expr);
        next_statement();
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

// ---- Local names ----

// Whether the symbol is already localised by a frame under the dfn frame d.
static bool local_to(Word *d, Word sym) {
    for (Word *f = ws_ptr(d[DFN_NEXT]); f && frame_class(f) == FC_LOCALS; f = ws_ptr(f[3]))
        for (Word i = 0; i < f[4]; i++)
            if (f[LOCALS_FIRST_TRIPLE + 3 * i + LOCT_SYMBOL] == sym) return true;
    return false;
}

// The name-list index of the name token ending at c, or -1; *start the byte left of it.
static int name_token(const uint8_t *c, const uint8_t **start) {
    if (c[0] >= TOKEN_FIRST_NAME) {
        *start = c - 1;
        return c[0] - TOKEN_FIRST_NAME;
    }
    if (c[0] == TK_ESCAPE && c[-3] == TOKEN_ESC_NAME) {
        *start = c - 4;
        return c[-2] << 8 | c[-1];
    }
    return -1;
}

// Skips blank runs left of c.
static const uint8_t *skip_blanks(const uint8_t *c) {
    for (;;) {
        if (c[0] == TK_BLANKS) c -= 2;
        else if (c[0] == TK_ESCAPE && c[-3] == TOKEN_ESC_BLANKS) c -= 4;
        else return c;
    }
}

const int LOCALISE_MAX = 64;

void dfn_localise_targets() {
    Word *d = dfn_nearest_frame();
    if (!d) return;
    // The target: names (a strand), or names inside parentheses; indexed targets and
    // modified assignments change a name that is already visible.
    int found[LOCALISE_MAX];
    int n = 0;
    const uint8_t *c = skip_blanks(pi_cursor());
    bool paren = c[0] == TK_RPAREN;
    if (paren) c = skip_blanks(c - 1);
    for (;;) {
        const uint8_t *start;
        int i = name_token(c, &start);
        if (i < 0 || n == LOCALISE_MAX) break;
        found[n++] = i;
        c = skip_blanks(start);
        if (!paren) {
            // Without parentheses a strand of names goes on only while names follow.
            const uint8_t *s2;
            if (name_token(c, &s2) < 0) break;
        }
    }
    if (paren && c[0] != TK_LPAREN) return;
    int fresh = 0;
    for (int k = 0; k < n; k++) {
        Word sym = pi_name_entry(found[k]);
        if (local_to(d, sym)) found[k] = -1;
        else fresh++;
    }
    if (!fresh) return;
    Word *lf = frame_push_class(LOCALS_FIRST_TRIPLE + 3 * fresh, FC_LOCALS, 0);
    lf[4] = fresh;
    si_locals_filled = 0;
    for (int k = 0; k < n; k++)
        if (found[k] >= 0) si_localise_symbol(ws_ptr(pi_name_entry(found[k])), 0, NC_UNDEFINED);
    // The frame goes under the nearest dfn frame, to be popped with it.
    Word held = reg_ctx.frame_list;
    lf = ws_ptr(held);
    reg_ctx.frame_list = lf[3];
    d = dfn_nearest_frame();
    lf[3] = d[DFN_NEXT];
    d[DFN_NEXT] = held;
}
