// Where and interval index (⍸).
//
// Monadic ⍸ lists the index of every item of a simple array of non-negative integers, each as
// often as the item says: a Boolean vector goes straight to the where kernel; any other array
// runs its APL model, which gives index vectors for a matrix or higher rank and empty vectors for
// a scalar. Dyadic ⍸ is interval index: for each cell of the right argument shaped like a major
// cell of the sorted left argument, ⎕IO less one plus the count of left cells at or before it in
// the grade order. The model grades the left argument followed by the cells (ties keep the left
// cells first) and counts the left cells up to each cell's place. The arguments are checked here,
// so that an error is the primitive's own; only the order of a left argument of rank 2 or more
// is left to the model's grade.
//
// The entry is prim_where: a Boolean vector goes through the where kernel, anything else (and
// interval index) through its APL model.
#include <cstring>

#include "bytecode/idiom_eval.h"
#include "core/parseint.h"
#include "memory/pockutil.h"
#include "structural/struct.h"

static const char WHERE_MODEL[] = IDIOM_MODEL("1=⍴⍴⍵:⍵/⍳≢⍵⋄(,⍵)/,⍳⍴⍵");
static const char INTERVAL_MODEL[] = IDIOM_MODEL(
    "k←¯1+⍴⍴⍺⋄(⍋⍺)≢⍳≢⍺:⎕SIGNAL 11⋄s←(-k)↓⍴⍵⋄i←⍋⍺⍪((×/s),1↓⍴⍺)⍴⍵⋄b←i≥⎕IO+≢⍺⋄"
    "s⍴(⎕IO-1)+((b/+\\~b)[⍋b/i])");

[[noreturn]] static void where_fail(uint32_t en, int line) { err_raise(en, 0, 0, STRUCT_SOURCE, line); }

static bool is_char_type(int t) { return t == ET_CHARAV || (t >= ET_CHAR8 && t <= ET_CHAR32); }

// Item i of a simple numeric or character array as a number to order by (characters by their
// code); types 1 to 5 and characters only.
static double order_key(Word *a, Word i) {
    int t = ws_elem_type(a);
    if (!is_char_type(t)) return pk_item_as_double(a, i, 0);
    const void *d = ws_array_data(a);
    switch (t) {
    case ET_CHAR16: return static_cast<const uint16_t *>(d)[i];
    case ET_CHAR32: return static_cast<const uint32_t *>(d)[i];
    default: return static_cast<const uint8_t *>(d)[i];
    }
}

static void where_check(Word *y) {
    int t = ws_elem_type(y);
    Word n = ws_array_count(y);
    if (is_char_type(t) || t == ET_POINTER) where_fail(EN_DOMAIN, STRUCT_LINE_WHERE_ARG);
    if (t == ET_INT64) {
        const int64_t *d = static_cast<const int64_t *>(ws_array_data(y));
        for (Word i = 0; i < n; i++)
            if (d[i] < 0) where_fail(EN_DOMAIN, STRUCT_LINE_WHERE_ARG);
    } else if (t <= ET_DOUBLE) {
        for (Word i = 0; i < n; i++) {
            double v = pk_item_as_double(y, i, -1);
            if (v < 0 || v != (double)(int64_t)v) where_fail(EN_DOMAIN, STRUCT_LINE_WHERE_ARG);
        }
    }
    // Complex, rational and decimal counts meet the model's own replicate checks.
}

static void interval_check(Word *x, Word *y) {
    int k = (int)ws_rank(x) - 1;
    if (k < 0) where_fail(EN_RANK, STRUCT_LINE_INTERVAL_RANK);
    int ry = y ? (int)ws_rank(y) : 0;
    if (ry < k) where_fail(EN_RANK, STRUCT_LINE_INTERVAL_RANK);
    for (int j = 0; j < k; j++)
        if (x[4 + j] != y[3 + ry - k + j])
            where_fail(EN_LENGTH, STRUCT_LINE_INTERVAL_LENGTH);
    int t = ws_elem_type(x);
    if (ws_kind(x) == BK_SIMPLE && k == 0 && ((t >= ET_BOOL && t <= ET_DOUBLE) || is_char_type(t))) {
        Word n = ws_array_count(x);
        for (Word i = 1; i < n; i++)
            if (order_key(x, i) < order_key(x, i - 1)) where_fail(EN_DOMAIN, STRUCT_LINE_INTERVAL_ORDER);
    }
}

void prim_where() {
    Word x = Larg(), y = Rarg();
    bool simple_y = pi_kind(y) == BK_SIMPLE;
    if (!x) {
        if (!simple_y) where_fail(EN_DOMAIN, STRUCT_LINE_WHERE_ARG);
        Word *p = ws_ptr(y);
        if (ws_rank(p) == 1 && ws_elem_type(p) == ET_BOOL) {
            ws_add_ref(y);
            pi_reg_set(REG_LARG, y);
            idiom_bool_where();
            slot_release(&Larg());
            return;
        }
        where_check(p);
    } else if (pi_is_block(x)) {
        interval_check(ws_ptr(x), pi_is_block(y) ? ws_ptr(y) : nullptr);
    }
    idiom_model(WHERE_MODEL, INTERVAL_MODEL);
}
