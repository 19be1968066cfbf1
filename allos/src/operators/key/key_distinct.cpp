// Key distinct-value counts: ⍺{≢∪⍵}⌸⍵, ⍺{⍺,≢∪⍵}⌸⍵ and ⍺{⍺(≢∪⍵)}⌸⍵, for every group the
// number of distinct major cells of ⍵ among its members, in group order.
//
// Plan:
//  - Keys and values whose cells are 1, 2 or 4 bytes (narrow) are compared as raw unsigned
//    integers, which is their equality (integers and characters; Boolean keys and values
//    decline, floating types are never that narrow).
//  - Key and value widths both at most 2 bytes, together at most 3: a bit matrix with one bit
//    per possible (key, value) pair, counted row by row with the population count.
//  - The other narrow pairs: a hash table of (key, value) pairs, the groups of 4-byte keys in a
//    second hash table; linear probing, tables a power of two of two to four times the keys.
//  - Wide cells, and non-numeric keys beside the catenated and paired forms, are rewritten by
//    models into calls on ⍺⍳⍺ and ⍵⍳⍵ (int32 indices, 4 bytes), which come back to a kernel.
//  - The monadic form counts the group sizes (the indices of a group are distinct).
#include <cstring>

#include "core/parseint.h"
#include "memory/pockutil.h"
#include "operators/key/key.h"
#include "operators/key/key_internal.h"
#include "scalar/sf.h"

const char KEY_DISTINCT_CAT_CELLS[] = "{(⍺⊣⌸⍵),⍪(⍺⍳⍺){≢∪⍵}⌸⍵}";
const char KEY_DISTINCT_PAIR_CELLS[] = "{(⊂⍤¯1⊢⍺⊣⌸⍵),⍪(⍺⍳⍺){≢∪⍵}⌸⍵}";
// By (keys wide, values wide, form not plain); the narrow plain pair needs no model.
const char KEY_DISTINCT_NNF[] = "{(∪⍺),⍪ ⍺   {≢∪⍵}⌸⍵  }";
const char KEY_DISTINCT_NWP[] = "{       ⍺   {≢∪⍵}⌸⍵⍳⍵}";
const char KEY_DISTINCT_NWF[] = "{(∪⍺),⍪ ⍺   {≢∪⍵}⌸⍵⍳⍵}";
const char KEY_DISTINCT_WNP[] = "{      (⍺⍳⍺){≢∪⍵}⌸⍵}";
const char KEY_DISTINCT_WNF[] = "{(∪⍺),⍪(⍺⍳⍺){≢∪⍵}⌸⍵}";
const char KEY_DISTINCT_WWP[] = "{      (⍺⍳⍺){≢∪⍵}⌸⍵⍳⍵}";
const char KEY_DISTINCT_WWF[] = "{(∪⍺),⍪(⍺⍳⍺){≢∪⍵}⌸⍵⍳⍵}";
static const char *const KeyDistinctModels[2][2][2] = {
    {{nullptr, KEY_DISTINCT_NNF}, {KEY_DISTINCT_NWP, KEY_DISTINCT_NWF}},
    {{KEY_DISTINCT_WNP, KEY_DISTINCT_WNF}, {KEY_DISTINCT_WWP, KEY_DISTINCT_WWF}},
};

const uint32_t KEY_HASH_KEY = 0xA92D9B4Fu, KEY_HASH_VALUE = 0x3EDD19u;

static bool key_distinct_narrow(Word width) { return width == 1 || width == 2 || width == 4; }

// Cell i of width 1, 2 or 4 as an unsigned number.
static uint32_t cell_code(const uint8_t *data, Word i, Word width) {
    if (width != 4) return key_code(data, i, width);
    uint32_t c;
    memcpy(&c, data + 4 * i, 4);
    return c;
}

// The result from h groups: keys[j] (codes) and counts[j]; a vector of counts for the plain
// form, else rows of (key value, count). Both lists are in the work register at the offsets.
static void distinct_result(int form, int key_type, Word h, Word keys_at, Word counts_at) {
    Word *z = form == KEY_PLAIN ? ws_alloc_array(ET_INT32, 1, h) : pk_alloc_matrix(ET_INT32, h, 2);
    if (form == KEY_PLAIN) z[3] = h;
    const int64_t *w = reinterpret_cast<const int64_t *>(ws_array_data(ws_ptr(reg_ctx.regs[REG_WORK].value)));
    int32_t *r = reinterpret_cast<int32_t *>(ws_array_data(z));
    for (Word j = 0; j < h; j++) {
        int32_t count = (int32_t)w[counts_at + j];
        if (form == KEY_PLAIN) {
            r[j] = count;
        } else {
            r[2 * j] = (int32_t)key_code_value(key_type, (uint32_t)w[keys_at + j]);
            r[2 * j + 1] = count;
        }
    }
    key_work_drop();
    key_set_result(z);
}

int key_count_distinct_bitmap(int form, int d, int f) {
    Word n = ws_ptr(Larg())[3];
    Word t = d == 1 ? 256 : 65536, v = f == 1 ? 256 : 65536;
    // Work (int64 words): t codes in order of first appearance, t counts, then the bit matrix
    // of t × v bits, then t seen flags as bytes.
    Word matrix_words = t * v / 64;
    Word *w = key_work_alloc(ET_INT64, 2 * t + matrix_words + t / 8);
    int64_t *order = reinterpret_cast<int64_t *>(ws_array_data(w)), *counts = order + t;
    uint8_t *bits = reinterpret_cast<uint8_t *>(counts + t);
    uint8_t *seen = bits + matrix_words * 8;
    memset(bits, 0, (size_t)(matrix_words * 8 + t));
    const uint8_t *keys = reinterpret_cast<const uint8_t *>(ws_array_data(ws_ptr(Larg())));
    const uint8_t *values = reinterpret_cast<const uint8_t *>(ws_array_data(ws_ptr(Rarg())));
    Word h = 0;
    for (Word i = 0; i < n; i++) {
        uint32_t k = key_code(keys, i, d), x = key_code(values, i, f);
        if (!seen[k]) {
            seen[k] = 1;
            order[h++] = k;
        }
        uint64_t b = (uint64_t)k * v + x;
        bits[b / 8] |= (uint8_t)(0x80 >> (b % 8));
    }
    // A listed key's count is the number of bits set in its row of v bits.
    for (Word j = 0; j < h; j++)
        counts[j] = (int64_t)key_count_bits(bits + order[j] * (v / 8), (uint64_t)v);
    distinct_result(form, ws_elem_type(ws_ptr(Larg())), h, 0, t);
    return 1;
}

int key_count_distinct_hash(int form, int d, int f) {
    Word n = ws_ptr(Larg())[3];
    Word p = 256;
    if (n > 2) {
        Word top = 1;
        while (top * 2 <= n - 1) top *= 2;
        if (4 * top > p) p = 4 * top;
    }
    Word mask = p - 1;
    Word t = d == 1 ? 256 : d == 2 ? 65536 : p;  // the group table
    Word gmax = d == 4 ? n : (t < n ? t : n);
    // Work (int64 words): the pair table (p positions), the group table (t group numbers),
    // then the groups' key codes and counts (gmax each).
    Word *w = key_work_alloc(ET_INT64, p + t + 2 * gmax);
    int64_t *pairs = reinterpret_cast<int64_t *>(ws_array_data(w));
    int64_t *group = pairs + p, *gkey = group + t, *gcount = gkey + gmax;
    for (Word i = 0; i < p + t; i++) pairs[i] = -1;
    const uint8_t *keys = reinterpret_cast<const uint8_t *>(ws_array_data(ws_ptr(Larg())));
    const uint8_t *values = reinterpret_cast<const uint8_t *>(ws_array_data(ws_ptr(Rarg())));
    Word h = 0;
    for (Word i = 0; i < n; i++) {
        uint32_t k = cell_code(keys, i, d), x = cell_code(values, i, f);
        uint32_t hk = k * KEY_HASH_KEY;
        int64_t g;
        if (d == 4) {
            Word s = hk & mask;
            while (group[s] >= 0 && (uint32_t)gkey[group[s]] != k) s = (s + 1) & mask;
            if (group[s] < 0) group[s] = (int64_t)h, gkey[h] = k, gcount[h] = 0, h++;
            g = group[s];
        } else {
            if (group[k] < 0) group[k] = (int64_t)h, gkey[h] = k, gcount[h] = 0, h++;
            g = group[k];
        }
        Word s = ((x * KEY_HASH_VALUE) ^ hk) & mask;
        for (;;) {
            int64_t at = pairs[s];
            if (at < 0) {
                pairs[s] = (int64_t)i;
                gcount[g]++;
                break;
            }
            if (cell_code(keys, at, d) == k && cell_code(values, at, f) == x) break;
            s = (s + 1) & mask;
        }
    }
    distinct_result(form, ws_elem_type(ws_ptr(Larg())), h, p + t, p + t + gmax);
    return 1;
}

int key_count_distinct(int form) {
    if (key_is_monadic()) return form == KEY_PLAIN ? key_count_groups(KEY_PLAIN) : 0;
    KeyShape k = key_shape(Larg()), v = key_shape(Rarg());
    if (v.rank >= 2) return 0;  // ∪ refuses the groups: the general model says how
    // No keys: the model applies the operand to the prototypes, which fixes the shape.
    if (k.n == 0 && form != KEY_PLAIN) return 0;
    // Key cells that are not simple scalars: ⍺ stands in the result as the operand sees it.
    if ((k.rank >= 2 || k.type == ET_POINTER) && form != KEY_PLAIN)
        key_model_dyadic(form == KEY_CATENATED ? KEY_DISTINCT_CAT_CELLS : KEY_DISTINCT_PAIR_CELLS);
    if (k.type == ET_BOOL || v.type == ET_BOOL) return 0;
    bool kw = !key_distinct_narrow(k.width) || ws_kind(ws_ptr(Larg())) != BK_SIMPLE;
    bool vw = !key_distinct_narrow(v.width) || ws_kind(ws_ptr(Rarg())) != BK_SIMPLE;
    bool numeric = ElementTypeInfoTable[k.type].flags & ETF_NUMERIC;
    bool fancy = form != KEY_PLAIN;
    if (kw || vw || (fancy && !numeric)) {
        if (k.n > INT32_MAX) return 0;
        key_model_dyadic(KeyDistinctModels[kw][vw][fancy]);
    }
    int d = (int)k.width, f = (int)v.width;
    if (d <= 2 && f <= 2 && d + f <= 3) return key_count_distinct_bitmap(form, d, f);
    return key_count_distinct_hash(form, d, f);
}
