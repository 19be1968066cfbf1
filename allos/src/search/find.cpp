// Find: P⍷Y marks with 1 the first (top-left) item of every occurrence of P in Y, overlapping
// occurrences included.
//
// Plan:
//  - A scalar pattern is membership (Y∊P); a pattern that cannot fit gives zeros.
//  - A vector pattern is searched along the last axis of every row of Y (never across rows) by
//    Boyer–Moore: the good-suffix rule with the pattern's own comparison, and for one-byte pairs
//    (classic characters, int8, char8 on both sides) the bad-character rule on raw bytes too.
//    After a full match the search moves on by the pattern's smallest period, and the items
//    known to match already are not compared again.
//  - Items compare by the pair's reading type (FindTypeTable): integers as int32, doubles
//    tolerantly under the comparison tolerance, characters by code point, complex numbers with
//    z_tolerant_equal, decimals (against decimals, doubles or integers) under ⎕DCT whatever ⎕FR
//    is; pairs of different kinds never match. Nested, rational and int64 items compare as
//    scalars with arrays_match (the general comparison; it may allocate,
//    so every comparison reads the data pointers afresh from the registers).
//  - A pattern of rank k ≥ 2: each of its rows is searched as a vector pattern; a position of Y
//    is marked when the pattern fits there and every row r was found at the position offset by
//    r's place in P's leading axes (which is what rotating each row's marks back to the
//    pattern's corner and and-ing them gives).
#include "search/find.h"

#include <cstring>
#include <vector>

#include "core/parseint.h"
#include "decimal/decimal.h"
#include "err.h"
#include "memory/acc.h"
#include "memory/convert.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/util.h"
#include "names/fsup.h"
#include "scalar/sf.h"
#include "search/ix.h"
#include "search/match.h"
#include "sets/sets.h"
#include "structural/struct.h"

static const char FIND_SOURCE[] = "find";

// The reading types of a pair (pattern row, subject column); −1: no item of one can equal an
// item of the other. Types 0 to 12 as ElementType; a pointer side reads both as pointers.
enum { FIND_C = ET_CHARAV, FIND_B = ET_BOOL, FIND_I8 = ET_INT8, FIND_I16 = ET_INT16, FIND_I32 = ET_INT32, FIND_D = ET_DOUBLE,
       FIND_P = ET_POINTER, FIND_C8 = ET_CHAR8, FIND_C16 = ET_CHAR16, FIND_C32 = ET_CHAR32, FIND_Z = ET_COMPLEX, Q = ET_RATIONAL,
       X = ET_DEC128, N = -1 };
const int8_t FindTypeTable[13][13] = {
    /* FIND_C   */ {FIND_C, N, N, N, N, N, FIND_P, N, N, N, N, N, N},
    /* FIND_B   */ {N, FIND_I32, FIND_I32, FIND_I32, FIND_I32, FIND_D, FIND_P, N, N, N, FIND_Z, N, X},
    /* i8  */ {N, FIND_I32, FIND_I8, FIND_I32, FIND_I32, FIND_D, FIND_P, N, N, N, FIND_Z, N, X},
    /* i16 */ {N, FIND_I32, FIND_I32, FIND_I32, FIND_I32, FIND_D, FIND_P, N, N, N, FIND_Z, N, X},
    /* i32 */ {N, FIND_I32, FIND_I32, FIND_I32, FIND_I32, FIND_D, FIND_P, N, N, N, FIND_Z, N, X},
    /* FIND_D   */ {N, FIND_D, FIND_D, FIND_D, FIND_D, FIND_D, FIND_P, N, N, N, FIND_Z, N, X},
    /* FIND_P   */ {FIND_P, FIND_P, FIND_P, FIND_P, FIND_P, FIND_P, FIND_P, FIND_P, FIND_P, FIND_P, FIND_P, FIND_P, FIND_P},
    /* c8  */ {N, N, N, N, N, N, FIND_P, FIND_C8, FIND_C16, FIND_C32, N, N, N},
    /* c16 */ {N, N, N, N, N, N, FIND_P, FIND_C16, FIND_C16, FIND_C32, N, N, N},
    /* c32 */ {N, N, N, N, N, N, FIND_P, FIND_C32, FIND_C32, FIND_C32, N, N, N},
    /* FIND_Z   */ {N, FIND_Z, FIND_Z, FIND_Z, FIND_Z, FIND_Z, FIND_P, N, N, N, FIND_Z, N, FIND_Z},
    /* Q   */ {N, N, N, N, N, N, FIND_P, N, N, N, N, N, N},
    /* X   */ {N, X, X, X, X, X, FIND_P, N, N, N, FIND_Z, N, X},
};

// ---- Items ----

// The register whose array the comparators read as the subject: Rarg, or Larg while the
// pattern is compared with itself.
static int subject_reg = REG_RARG;
static Word *pat() { return ws_ptr(Larg()); }
static Word *subj() { return ws_ptr(reg_ctx.regs[subject_reg].value); }

static int32_t find_item_int(Word *a, int64_t i) {
    const uint8_t *d = reinterpret_cast<const uint8_t *>(ws_array_data(a));
    int t = ws_elem_type(a);
    if (t == ET_BOOL) return (d[i >> 3] >> (7 - (i & 7))) & 1;
    return ix_read_int(d, (int)ElementTypeInfoTable[t].size, i);
}

static double item_double(Word *a, int64_t i) {
    if (ws_elem_type(a) != ET_DOUBLE) return find_item_int(a, i);
    return reinterpret_cast<const double *>(ws_array_data(a))[i];
}

static uint32_t item_char(Word *a, int64_t i) {
    const uint8_t *d = reinterpret_cast<const uint8_t *>(ws_array_data(a));
    switch (ws_elem_type(a)) {
    case ET_CHAR16: {
        uint16_t v;
        memcpy(&v, d + 2 * i, 2);
        return v;
    }
    case ET_CHAR32: {
        uint32_t v;
        memcpy(&v, d + 4 * i, 4);
        return v;
    }
    default: return d[i];
    }
}

static void item_complex(Word *a, int64_t i, double *re, double *im) {
    if (ws_elem_type(a) == ET_COMPLEX) {
        const double *d = reinterpret_cast<const double *>(ws_array_data(a));
        *re = d[2 * i], *im = d[2 * i + 1];
    } else {
        *re = item_double(a, i), *im = 0;
    }
}

// The comparison tolerances of the call: for doubles ⎕CT, or ⎕DCT under ⎕FR 1287; for
// decimals always ⎕DCT.
static double find_ct;
static decQuad find_dct;

typedef bool (*FindEqFn)(int64_t pi, int64_t yi);

static bool find_eq_u8(int64_t pi, int64_t yi) {
    return reinterpret_cast<const uint8_t *>(ws_array_data(pat()))[pi] ==
           reinterpret_cast<const uint8_t *>(ws_array_data(subj()))[yi];
}
static bool find_eq_chars(int64_t pi, int64_t yi) { return item_char(pat(), pi) == item_char(subj(), yi); }
static bool find_eq_int(int64_t pi, int64_t yi) { return find_item_int(pat(), pi) == find_item_int(subj(), yi); }
static bool find_eq_double(int64_t pi, int64_t yi) {
    return dbl_tolerant_eq(item_double(pat(), pi), item_double(subj(), yi), find_ct);
}
static bool find_eq_complex(int64_t pi, int64_t yi) {
    double a, b, c, d;
    item_complex(pat(), pi, &a, &b);
    item_complex(subj(), yi, &c, &d);
    return z_tolerant_equal(a, b, c, d, find_ct);
}
// Item i of a decimal, double, integer or Boolean array as a decimal.
static void find_item_decimal(Word *a, int64_t i, decQuad *r) {
    switch (ws_elem_type(a)) {
    case ET_DEC128: memcpy(r, reinterpret_cast<const decQuad *>(ws_array_data(a)) + i, sizeof *r); break;
    case ET_DOUBLE: dec_from_double(r, item_double(a, i)); break;
    default: dec_from_int64(r, find_item_int(a, i)); break;
    }
}
static bool find_eq_decimal(int64_t pi, int64_t yi) {
    decQuad a, b;
    find_item_decimal(pat(), pi, &a);
    find_item_decimal(subj(), yi, &b);
    return dec_tolerant_eq(&a, &b, &find_dct);
}
// Both items as scalars, indirect values resolved, compared by match; registers 1 to 5 kept.
static bool find_eq_general(int64_t pi, int64_t yi) {
    LocalRoot a, b;
    roots_link(&a);
    roots_link(&b);
    pk_item_scalar(&a.value, pat(), pi);
    pk_item_scalar(&b.value, subj(), yi);
    fsup_resolve(&a.value, 0, 1);
    fsup_resolve(&b.value, 0, 1);
    reg_save(REG_LARG, 5);
    bool eq = arrays_match(a.value, b.value) != 0;
    reg_restore(REG_LARG, 5);
    slot_release(&b.value);
    slot_release(&a.value);
    roots_unlink(&b);
    roots_unlink(&a);
    return eq;
}

static FindEqFn comparator(int read, int pt, int yt) {
    switch (read) {
    case FIND_C: case FIND_I8: case FIND_C8: return pt == yt ? find_eq_u8 : find_eq_chars;
    case FIND_C16: case FIND_C32: return find_eq_chars;
    case FIND_I32: return find_eq_int;
    case FIND_D: return find_eq_double;
    case FIND_Z: return find_eq_complex;
    case X: return find_eq_decimal;
    default: return find_eq_general;
    }
}

// ---- The result ----

static Word *result_fill(uint8_t byte) {
    Word *y = subj();
    int r = ws_rank(y);
    Word n = ws_array_count(y);
    Word *z = ws_alloc_array(ET_BOOL, r, n);
    memcpy(z + 3, subj() + 3, (size_t)r * 8);
    memset(ws_array_data(z), byte, (size_t)((n + 7) / 8));
    slot_release(&Rslt());
    Rslt() = ws_word(z);
    return z;
}

static inline void find_set_bit(Word slot, int64_t i) {
    reinterpret_cast<uint8_t *>(ws_array_data(ws_ptr(slot)))[i >> 3] |= (uint8_t)(0x80 >> (i & 7));
}
static inline bool get_bit(Word slot, int64_t i) {
    return (reinterpret_cast<const uint8_t *>(ws_array_data(ws_ptr(slot)))[i >> 3] >> (7 - (i & 7))) & 1;
}

// ---- Vector patterns ----

// The good-suffix shifts of the pattern items p0 … p0+m−1 under eq (pattern against itself):
// shift[j] for a mismatch at j, and the smallest period.
static void good_suffix(int64_t p0, int64_t m, FindEqFn self, std::vector<int64_t> &shift, int64_t *period) {
    std::vector<int64_t> border(m + 1);
    shift.assign(m + 1, 0);
    int64_t i = m, j = m + 1;
    border[i] = j;
    while (i > 0) {
        while (j <= m && !self(p0 + i - 1, p0 + j - 1)) {
            if (shift[j] == 0) shift[j] = j - i;
            j = border[j];
        }
        border[--i] = --j;
    }
    j = border[0];
    for (i = 0; i <= m; i++) {
        if (shift[i] == 0) shift[i] = j;
        if (i == j) j = border[j];
    }
    *period = shift[0];
}

// Pattern against itself: both items read from Larg.
static FindEqFn self_eq;
static bool self_cmp(int64_t a, int64_t b) {
    subject_reg = REG_LARG;
    bool eq = self_eq(a, b);
    subject_reg = REG_RARG;
    return eq;
}

// Searches the pattern row p0 … p0+m−1 (items of Larg) along the rows of Y (length len each)
// and sets the bit of every match start in the Boolean array in *out.
static void find_search_rows(int64_t p0, int64_t m, Word *out) {
    Word *p = pat(), *y = subj();
    int pt = ws_elem_type(p), yt = ws_elem_type(y);
    // int64 items (beyond the table) compare as scalars, as nested ones do.
    int read = pt > ET_DEC128 || yt > ET_DEC128 ? (int)FIND_P : FindTypeTable[pt][yt];
    if (read < 0) return;
    int64_t len = ws_rank(y) ? (int64_t)y[2 + ws_rank(y)] : 1;
    int64_t rows = len ? (int64_t)ws_array_count(y) / len : 0;
    if (m > len) return;
    FindEqFn eq = comparator(read, pt, yt);
    self_eq = comparator(pt > ET_DEC128 ? (int)FIND_P : FindTypeTable[pt][pt], pt, pt);
    std::vector<int64_t> shift;
    int64_t period;
    good_suffix(p0, m, self_cmp, shift, &period);
    bool bytes = eq == find_eq_u8;
    int64_t bad[256];
    if (bytes) {
        for (auto &b : bad) b = m;
        const uint8_t *pd = reinterpret_cast<const uint8_t *>(ws_array_data(pat()));
        for (int64_t j = 0; j < m - 1; j++) bad[pd[p0 + j]] = m - 1 - j;
    }
    for (int64_t r = 0; r < rows; r++) {
        int64_t base = r * len, s = 0, known = 0;  // known: leading items of this alignment matched already
        while (s <= len - m) {
            int64_t j = m - 1;
            if (bytes) {
                const uint8_t *pd = reinterpret_cast<const uint8_t *>(ws_array_data(pat())) + p0;
                const uint8_t *yd = reinterpret_cast<const uint8_t *>(ws_array_data(subj())) + base + s;
                while (j >= known && pd[j] == yd[j]) j--;
            } else {
                while (j >= known && eq(p0 + j, base + s + j)) j--;
            }
            if (j < known) {
                find_set_bit(*out, base + s);
                s += period;
                known = m - period;
                continue;
            }
            int64_t step = shift[j + 1];
            if (bytes) {
                // The bad-character shift of the window's last byte is safe at any mismatch.
                uint8_t c = reinterpret_cast<const uint8_t *>(ws_array_data(subj()))[base + s + m - 1];
                if (bad[c] > step) step = bad[c];
            }
            s += step;
            known = 0;
        }
    }
}

static void find_vector_pattern() {
    int64_t m = (int64_t)pat()[3];
    if (m == 0) {
        result_fill(0xFF);
        return;
    }
    result_fill(0);
    find_search_rows(0, m, &Rslt());
}

// ---- Patterns of rank 2 or more ----

static void find_array_pattern() {
    if (axis_given()) err_raise(EN_SYNTAX, 0, 0, FIND_SOURCE, FIND_LINE_AXIS);
    Word *p = pat(), *y = subj();
    int k = ws_rank(p), ry = ws_rank(y);
    int64_t m = (int64_t)p[2 + k];
    int64_t prow = (int64_t)ws_array_count(p) / (m ? m : 1);
    // Per axis of Y: its length, the pattern's (1 for missing leading axes), Y's stride.
    std::vector<int64_t> ylen(ry), plen(ry), stride(ry);
    int64_t st = 1;
    for (int a = ry - 1; a >= 0; a--) {
        ylen[a] = (int64_t)y[3 + a];
        int pa = a - (ry - k);
        plen[a] = pa >= 0 ? (int64_t)p[3 + pa] : 1;
        stride[a] = st;
        st *= ylen[a];
    }
    int64_t n = (int64_t)ws_array_count(y);
    pk_shape_product(ry, y + 3);  // LIMIT ERROR for a shape whose product overflows
    Word *z = result_fill(0);
    (void)z;
    // The fit mask: every position where the pattern fits.
    std::vector<int64_t> idx(ry, 0);
    for (int64_t i = 0; i < n; i++) {
        bool fits = true;
        for (int a = 0; a < ry && fits; a++) fits = idx[a] + plen[a] <= ylen[a];
        if (fits) find_set_bit(Rslt(), i);
        for (int a = ry - 1; a >= 0 && ++idx[a] == ylen[a]; a--) idx[a] = 0;
    }
    if (m == 0 || prow == 0) return;
    // Each pattern row's marks in REG_WORK, and-ed into the result at the row's offset.
    LocalRoot marks;
    roots_link(&marks);
    for (int64_t r = prow - 1; r >= 0; r--) {
        Word *b = ws_alloc_array(ET_BOOL, 1, (Word)n);
        b[3] = (Word)n;
        memset(ws_array_data(b), 0, (size_t)((n + 7) / 8));
        slot_release(&marks.value);
        marks.value = ws_word(b);
        find_search_rows(r * m, m, &marks.value);
        int64_t off = 0, rest = r;
        for (int a = ry - 2; a >= ry - k; a--) {
            off += (rest % plen[a]) * stride[a];
            rest /= plen[a];
        }
        for (int64_t i = 0; i < n; i++)
            if (get_bit(Rslt(), i) && !get_bit(marks.value, i + off))
                reinterpret_cast<uint8_t *>(ws_array_data(ws_ptr(Rslt())))[i >> 3] &= (uint8_t)~(0x80 >> (i & 7));
    }
    slot_release(&marks.value);
    roots_unlink(&marks);
}

// ---- The primitive ----

void prim_find() {
    set_tolerance_prepare(ET_DOUBLE);
    find_ct = set_ct;
    quad_dct(&find_dct);
    if (!pi_is_array(Larg()) || !pi_is_array(Rarg())) err_raise(EN_DOMAIN, 0, 0, FIND_SOURCE, FIND_LINE_DOMAIN);
    Word *p = pat(), *y = subj();
    int k = ws_rank(p), ry = ws_rank(y);
    if (k == 0) {
        // Y ∊ P: the arguments change places for membership.
        std::swap(reg_ctx.regs[REG_LARG], reg_ctx.regs[REG_RARG]);
        prim_member();
        return;
    }
    bool fits = k <= ry;
    for (int a = 0; a < k && fits; a++) fits = p[3 + a] <= y[3 + a + ry - k];
    if (!fits) {
        result_fill(0);
        return;
    }
    if (k == 1) find_vector_pattern();
    else find_array_pattern();
}
