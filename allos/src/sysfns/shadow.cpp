// ⎕SHADOW: the names given become local to the defined function running (or suspended)
// nearest the top of the state indicator, as if its header listed them, and get their values
// back when its frame goes. At the top level the names come back at once.
//
// Plan: the text is tokenised as a line of names (a matrix's rows are joined by blanks); a
// token is a name or a system variable, anything else (a number, a quote, a primitive, a
// dotted name, a system function) is DOMAIN ERROR. Every token is checked before anything
// changes; then one localisation frame takes them all, filled from the last token to the
// first, and shadow_attach moves it under the function's frame.
//
// Routine: quad_shadow (the argument tokenised as names by names_tokenise and checked, one
// localisation frame attached under the running function).
#include "core/defn.h"
#include "core/parseint.h"
#include "core/tokens/scan.h"
#include "core/si.h"
#include "core/tokens/tokens.h"
#include "core/trap.h"
#include "err.h"
#include "memory/regs.h"
#include "names/functions/locals.h"
#include "names/symtab.h"
#include "structural/struct.h"
#include "sysfns/nameclass.h"
#include "sysfns/sysvar.h"

static const char SHADOW_SRC[] = "quadshad";
const int QUADSHAD_LINE_KIND = 101;  // DOMAIN: not characters, rank above 2, not a name

const int SHADOW_BLANKS = -65536, SHADOW_REFUSED = -65537;

// What the token ending at c localises: a name's entry index (0 or more), a system variable
// (-1 - its number), SHADOW_BLANKS, or SHADOW_REFUSED for any other token and for ⎕SE and ⎕DMX.
static int shadow_token(const uint8_t *c) {
    if (c[0] >= TOKEN_FIRST_NAME) return c[0] - TOKEN_FIRST_NAME;
    if (c[0] == TK_ESCAPE && c[-3] == TOKEN_ESC_NAME) return c[-2] << 8 | c[-1];
    if (c[0] == TK_BLANKS || (c[0] == TK_ESCAPE && c[-3] == TOKEN_ESC_BLANKS)) return SHADOW_BLANKS;
    if (c[0] == TK_SYS_VAR && c[-1] != SVN_SE && c[-1] != SVN_DMX) return -1 - c[-1];
    return SHADOW_REFUSED;
}

// The offset from the first token byte of the token before the one ending at offset at; the
// line start marker answers 0.
static Word token_before(Word at) {
    const uint8_t *c = tok_bytes(ws_ptr(Rarg())) + at;
    return c[0] == TK_LINE_START ? 0 : at - (Word)tok_length_back(c);
}

void quad_shadow() {
    if (pi_kind(Rarg()) == BK_NESTED) {
        prim_mix(0);
        pi_reg_move(REG_RSLT, REG_RARG);
    }
    Word r = Rarg();
    if (pi_kind(r) != BK_SIMPLE || !(ElementTypeInfoTable[ws_elem_type(ws_ptr(r))].flags & ETF_CHAR) ||
        ws_rank(ws_ptr(r)) > 2)
        err_raise(EN_DOMAIN, 0, 0, SHADOW_SRC, QUADSHAD_LINE_KIND);
    if (ws_array_count(ws_ptr(r)) == 0) return;
    names_tokenise();  // Rarg the token line, the work register its names
    Word last = tok_byte_count(ws_ptr(Rarg())) - 1, n = 0;
    for (Word at = last; at; at = token_before(at)) {
        int k = shadow_token(tok_bytes(ws_ptr(Rarg())) + at);
        if (k == SHADOW_REFUSED) {
            slot_release(&reg_ctx.regs[REG_WORK].value);
            err_raise(EN_DOMAIN, 0, 0, SHADOW_SRC, QUADSHAD_LINE_KIND);
        }
        if (k != SHADOW_BLANKS) n++;
    }
    if (n) {
        Word *f = frame_push_class(LOCALS_FIRST_TRIPLE + 3 * n, FC_LOCALS, 0);
        f[4] = n;
        for (Word i = 0; i < 3 * n; i++) f[LOCALS_FIRST_TRIPLE + i] = 0;
        si_locals_filled = 0;
        for (Word at = last; at; at = token_before(at)) {
            int k = shadow_token(tok_bytes(ws_ptr(Rarg())) + at);
            if (k == SHADOW_BLANKS) continue;
            if (k < 0) locals_sysvar(-1 - k);
            else si_localise_symbol(ws_ptr(ws_ptr(reg_ctx.regs[REG_WORK].value)[3 + k]), 0, NC_UNDEFINED);
        }
    }
    slot_release(&Rarg());
    slot_release(&reg_ctx.regs[REG_WORK].value);
    if (n) shadow_attach();
}
