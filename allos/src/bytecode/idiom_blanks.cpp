// Blank-handling idioms on character arrays: +/∧\' '= (leading blanks per row), ∧\' '= (their
// mask), ~∘' '¨↓ (each row without blanks), {(+/∨\' '≠⌽⍵)↑¨↓⍵} (each row without trailing
// blanks), {(∨\' '≠⍵)/⍵} and {(+/∧\' '=⍵)↓⍵} (a vector without leading blanks).
//
// Plan: simple arrays of a character type (classic, char8, char16, char32) are scanned once per
// row at their own width, comparing with the blank (32); new vectors keep the argument's type,
// and rows left empty share ''. Numeric or nested arguments run the phrase itself.
//
// Rows without blanks go through idiom_char_rows.
#include <cstring>

#include "bytecode/blank_rows.h"
#include "bytecode/idiom_eval.h"
#include "core/parseint.h"
#include "memory/acc.h"
#include "memory/bits.h"
#include "memory/intern.h"
#include "names/ns.h"
#include "scalar/sf.h"

// Whether v is a simple array of a character type.
// ' ' f Rarg into Rarg (f a comparison), the caller's left argument held aside.
static void blank_compare(int f) {
    Word blank = acc_blank_scalar();
    ws_add_ref(blank);
    idiom_step(f, blank);
}

static bool char_array(Word v) {
    return pi_kind(v) == BK_SIMPLE && (ElementTypeInfoTable[ws_elem_type(ws_ptr(v))].flags & ETF_CHAR);
}

// Character i of data at width (bytes per character).
static uint32_t blank_char_at(const uint8_t *d, int width, Word i) {
    switch (width) {
    case 1: return d[i];
    case 2: return reinterpret_cast<const uint16_t *>(d)[i];
    default: return reinterpret_cast<const uint32_t *>(d)[i];
    }
}

// The row layout of the character array p: width, row length (1 for a scalar), rows.
struct CharRows {
    int width;
    Word len, rows;
};
static CharRows char_rows(Word *p) {
    int r = ws_rank(p);
    CharRows c{ElementTypeInfoTable[ws_elem_type(p)].size, r ? p[2 + r] : 1, 1};
    for (int i = 0; i < r - 1; i++) c.rows *= p[3 + i];
    return c;
}

static Word leading_blanks(const uint8_t *d, int width, Word start, Word len) {
    Word i = 0;
    while (i < len && blank_char_at(d, width, start + i) == ' ') i++;
    return i;
}

int idh_leading_blanks(int check) {
    if (check) return idiom_standard_test();
    Word y = Rarg();
    if (!Larg() && char_array(y) && ws_rank(ws_ptr(y)) >= 1) {
        Word *p = ws_ptr(y);
        int r = ws_rank(p);
        CharRows c = char_rows(p);
        bool wide = c.len > 2147483647;
        Word *z = idiom_new_array(wide ? ET_DOUBLE : ET_INT32, r - 1, c.rows);
        p = ws_ptr(Rarg());
        memcpy(z + 3, p + 3, (size_t)(r - 1) * 8);
        const uint8_t *d = reinterpret_cast<const uint8_t *>(ws_array_data(p));
        for (Word row = 0; row < c.rows; row++) {
            Word k = leading_blanks(d, c.width, row * c.len, c.len);
            if (wide) reinterpret_cast<double *>(ws_array_data(z))[row] = (double)k;
            else reinterpret_cast<int32_t *>(ws_array_data(z))[row] = (int32_t)k;
        }
        pi_reg_set(REG_RSLT, ws_word(z));
        return 0;
    }
    idiom_model(IDIOM_MODEL("+/∧\\(' '=⍵)"), IDIOM_MODEL("⍺+/∧\\(' '=⍵)"));
}

int idh_blank_mask(int check) {
    if (check) return idiom_standard_test();
    Word y = Rarg();
    if (!Larg() && char_array(y)) {
        Word *p = ws_ptr(y);
        int r = ws_rank(p);
        CharRows c = char_rows(p);
        Word n = ws_array_count(p);
        Word *z = idiom_new_array(ET_BOOL, r, n);
        p = ws_ptr(Rarg());
        memcpy(z + 3, p + 3, (size_t)r * 8);
        uint8_t *bits = reinterpret_cast<uint8_t *>(ws_array_data(z));
        memset(bits, 0, (size_t)(n + 7) / 8);
        const uint8_t *d = reinterpret_cast<const uint8_t *>(ws_array_data(p));
        for (Word row = 0; row < c.rows; row++) {
            Word k = leading_blanks(d, c.width, row * c.len, c.len);
            if (k) bitfield_fill(bits + row * c.len / 8, (int)(row * c.len % 8), 1, k);
        }
        pi_reg_set(REG_RSLT, ws_word(z));
        return 0;
    }
    blank_compare(TK_EQUAL);
    idiom_derived(TK_AND, TK_BACKSLASH);
}

// The shared '' with a new reference.
static Word idiom_blanks_empty_chars() {
    Word v = root_slot(INTERN_EMPTY_CHAR_SLOT);
    ws_add_ref(v);
    return v;
}

// Row k of Rarg's characters without its blanks, as a new vector ('' when none is left).
static Word row_without_blanks(Word k) {
    Word *p = ws_ptr(Rarg());
    CharRows c = char_rows(p);
    const uint8_t *d = reinterpret_cast<const uint8_t *>(ws_array_data(p));
    Word start = k * c.len, j = 0;
    for (Word i = 0; i < c.len; i++) j += blank_char_at(d, c.width, start + i) != ' ';
    if (j == 0) return idiom_blanks_empty_chars();
    Word *v = idiom_new_array(ws_elem_type(p), 1, j);
    p = ws_ptr(Rarg());
    d = reinterpret_cast<const uint8_t *>(ws_array_data(p));
    uint8_t *out = reinterpret_cast<uint8_t *>(ws_array_data(v));
    Word w = 0;
    for (Word i = 0; i < c.len; i++) {
        if (blank_char_at(d, c.width, start + i) == ' ') continue;
        memcpy(out + (size_t)w++ * c.width, d + (size_t)(start + i) * c.width, (size_t)c.width);
    }
    return ws_word(v);
}

// The row routine of ~∘' '¨↓ for idiom_char_rows.
static void rows_without_blanks(int, Word rows, Word, Word *result) {
    for (Word k = rows - 1; k >= 0; k--) {
        Word v = row_without_blanks(k);
        ws_array_data(ws_ptr(*result))[k] = v;
    }
}

// The fallbacks of the two row idioms: the phrases through their own functions.
[[noreturn]] static void split_then_without_blanks() {
    idiom_step(TK_DOWN_ARROW, 0);
    Word *inner = make_fn_node(TK_JOT);  // (~∘' ')¨
    inner[FNN_LEFT] = TK_TILDE;
    inner[FNN_RIGHT] = acc_blank_scalar();
    ws_add_ref(inner[FNN_RIGHT]);
    inner[2] |= FN_COMPLETE;
    idiom_derived(ws_word(inner), TK_EACH);
}
[[noreturn]] static void rows_trimmed_model() {
    idiom_model(IDIOM_MODEL("(+/∨\\' '≠⌽(⍵))↑¨↓⍵"), nullptr);
}

int idh_rows_no_blanks(int check) {
    if (check) return idiom_standard_test();
    if (Larg()) idiom_error(EN_SYNTAX, IDL_NO_LEFT_ALLOWED, 24);
    idiom_char_rows(rows_without_blanks, split_then_without_blanks);
    return 0;
}

int idh_rows_trimmed(int check) {
    if (check) return 1;
    sf_reg_drop(REG_LARG);
    idiom_char_rows(idiom_rows_trimmed, rows_trimmed_model);
    return 0;
}

int idh_strip_leading(int check) {
    if (check) return 1;
    sf_reg_drop(REG_LARG);
    Word y = Rarg();
    if (char_array(y) && ws_rank(ws_ptr(y)) == 1) {
        Word *p = ws_ptr(y);
        CharRows c = char_rows(p);
        const uint8_t *d = reinterpret_cast<const uint8_t *>(ws_array_data(p));
        Word k = leading_blanks(d, c.width, 0, c.len);
        if (k == c.len) {
            pi_reg_set(REG_RSLT, idiom_blanks_empty_chars());
            return 0;
        }
        Word *v = idiom_new_array(ws_elem_type(p), 1, c.len - k);
        p = ws_ptr(Rarg());
        memcpy(ws_array_data(v), reinterpret_cast<const uint8_t *>(ws_array_data(p)) + (size_t)k * c.width,
               (size_t)(c.len - k) * c.width);
        pi_reg_set(REG_RSLT, ws_word(v));
        return 0;
    }
    if (PFUNCTION() == 256 + 29) idiom_model(IDIOM_MODEL("(∨\\' '≠(⍵))/⍵"), nullptr);
    idiom_model(IDIOM_MODEL("(+/∧\\' '=(⍵))↓⍵"), nullptr);
}
