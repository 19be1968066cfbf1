// ⎕SHADOW: the names given become local to the defined function running (or suspended)
// nearest the top of the state indicator, as if its header listed them, and get their values
// back when its frame goes. At the top level the names come back at once.
//
// Plan: the text is read as words separated by blanks (a matrix's rows are separate words); a
// word is a name or a system variable, anything else (a number, a quote, a primitive, a dotted
// name, a system function) is DOMAIN ERROR. Every word is checked before anything changes;
// then one localisation frame takes them all, filled from the last word to the first, and
// shadow_attach moves it under the function's frame.
#include "core/parseint.h"
#include "core/scan.h"
#include "core/si.h"
#include "core/trap.h"
#include "err.h"
#include "memory/regs.h"
#include "names/locals.h"
#include "names/symtab.h"
#include "structural/struct.h"
#include "sysfns/nameclass.h"
#include "sysfns/sysnames.h"
#include "sysfns/sysvar.h"

static const char SRC[] = "quadshad";
const int QUADSHAD_LINE_KIND = 101;  // DOMAIN: not characters, rank above 2, not a name

static inline uint32_t text_char(const Word *a, Word i) {
    const void *d = ws_array_data(const_cast<Word *>(a));
    switch (ws_elem_type(a)) {
    case ET_CHAR32: return static_cast<const char32_t *>(d)[i];
    case ET_CHAR16: return static_cast<const char16_t *>(d)[i];
    default: return static_cast<const uint8_t *>(d)[i];
    }
}

// A word of the text: its first item and length.
struct ShadowWord {
    Word start, length;
};

// The next word ending before item `end` (exclusive), searching backwards; rows of a matrix
// end words. Answers false when there is none.
static bool word_before(const Word *a, Word row_length, Word *end, ShadowWord *w) {
    Word e = *end;
    while (e > 0 && text_char(a, e - 1) == ' ') e--;
    if (e == 0) return false;
    Word s = e - 1;
    while (s % row_length != 0 && text_char(a, s - 1) != ' ') s--;
    *w = {s, e - s};
    *end = s;
    return true;
}

static const void *item_at(Word *a, Word i) {
    return static_cast<const uint8_t *>(static_cast<const void *>(ws_array_data(a))) +
           i * ElementTypeInfoTable[ws_elem_type(a)].size;
}

// The system-variable number of a word that begins with ⎕, else -1; DOMAIN ERROR for a word
// that is neither a system variable nor a name, and for ⎕SE and ⎕DMX.
static int word_kind(Word *a, const ShadowWord &w) {
    int type = ws_elem_type(a);
    if (text_char(a, w.start) == U'⎕') {
        int code = sysvar_code_by_name(item_at(a, w.start + 1), type, (size_t)(w.length - 1));
        if (code < 0 || code == SVN_SE || code == SVN_DMX)
            err_raise(EN_DOMAIN, 0, 0, SRC, QUADSHAD_LINE_KIND);
        return code;
    }
    if (scan_name_length(item_at(a, w.start), type, w.length) != w.length)
        err_raise(EN_DOMAIN, 0, 0, SRC, QUADSHAD_LINE_KIND);
    return -1;
}

void quad_shadow() {
    if (pi_kind(Rarg()) == BK_NESTED) {
        prim_mix(0);
        pi_reg_move(REG_RSLT, REG_RARG);
    }
    Word r = Rarg();
    if (pi_kind(r) != BK_SIMPLE || !(ElementTypeInfoTable[ws_elem_type(ws_ptr(r))].flags & ETF_CHAR) ||
        ws_rank(ws_ptr(r)) > 2)
        err_raise(EN_DOMAIN, 0, 0, SRC, QUADSHAD_LINE_KIND);
    Word *a = ws_ptr(r);
    Word count = ws_array_count(a);
    Word row = ws_rank(a) == 2 ? a[4] : count;
    if (row == 0) return;
    Word n = 0;
    ShadowWord w;
    for (Word end = count; word_before(a, row, &end, &w); n++) word_kind(a, w);
    if (n == 0) return;
    Word *f = frame_push_class(LOCALS_FIRST_TRIPLE + 3 * n, FC_LOCALS, 0);
    f[4] = n;
    for (Word i = 0; i < 3 * n; i++) f[LOCALS_FIRST_TRIPLE + i] = 0;
    si_locals_filled = 0;
    for (Word end = count; word_before(ws_ptr(Rarg()), row, &end, &w);) {
        a = ws_ptr(Rarg());
        int code = word_kind(a, w);
        if (code >= 0) {
            locals_sysvar(code);
        } else {
            Word *e = sym_lookup(item_at(a, w.start), (size_t)w.length, ws_elem_type(a), sym_insert, Rarg());
            si_localise_symbol(e, 0, NC_UNDEFINED);
        }
    }
    shadow_attach();
}
