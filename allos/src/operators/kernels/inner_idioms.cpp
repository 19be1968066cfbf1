// Inner-product idioms: ∧.= and ∨.≠ (does row i equal column j) and, on nested arrays, ∧.≡ ∨.≢
// +.≡ +.≢. Rows against a vector are compared as raw bytes; a Boolean scalar against a Boolean
// vector is a bit search; large matrices go to APL models that look the rows up with index-of
// on major cells and compare indices in an outer product. Each routine answers 0 when it
// declines; a model, once chosen, does not come back.
//
// Routines: op_inner_row_compare, op_inner_byte_rows, op_inner_match_idiom, op_inner_match_models
// (the index-of models).
#include <cstring>

#include "operators/op.h"

#include "core/parseint.h"
#include "core/tokens/tokens.h"
#include "memory/bits.h"
#include "memory/pockutil.h"
#include "names/functions/rundfn.h"
#include "structural/struct.h"
#include "sysfns/sysvar.h"

// ---- Models ----

const char INNER_PLUS_MATCH[] = "{(t⍳⍺)+.=t⍳⍵ ⊣ t←,⍺}";
const char INNER_PLUS_NOT_MATCH[] = "{(t⍳⍺)+.≠t⍳⍵ ⊣ t←,⍺}";

// By (left rank ≥ 3, right rank ≥ 3, inequality).
const char *const InnerMatchModels[2][2][2] = {
    {{"{(≢⍺)(↑∘.=↓)⍺⍳⍺⍪⍉⍵}", "{(≢⍺)(↑∘.≠↓)⍺⍳⍺⍪⍉⍵}"},
     {"{(⍺⍳⍺)∘.=⍺⍳(¯1⌽⍳⍴⍴⍵)⍉⍵}", "{(⍺⍳⍺)∘.≠⍺⍳(¯1⌽⍳⍴⍴⍵)⍉⍵}"}},
    {{"{(t⍳⍺)∘.=t⍳⍉⍵          ⊣ t←((×/¯1↓⍴⍺),¯1↑⍴⍺)⍴⍺}",
      "{(t⍳⍺)∘.≠t⍳⍉⍵          ⊣ t←((×/¯1↓⍴⍺),¯1↑⍴⍺)⍴⍺}"},
     {"{(t⍳⍺)∘.=t⍳(¯1⌽⍳⍴⍴⍵)⍉⍵ ⊣ t←((×/¯1↓⍴⍺),¯1↑⍴⍺)⍴⍺}",
      "{(t⍳⍺)∘.≠t⍳(¯1⌽⍳⍴⍴⍵)⍉⍵ ⊣ t←((×/¯1↓⍴⍺),¯1↑⍴⍺)⍴⍺}"}},
};

// ---- Helpers ----

static int type_of(Word v) { return ws_elem_type(ws_ptr(v)); }
static int inner_idioms_rank_of(Word v) { return ws_rank(ws_ptr(v)); }
static bool inner_idioms_is_char(int t) { return ElementTypeInfoTable[t].flags & ETF_CHAR; }

// The item size in bytes for the cost and row tests: 0 for Booleans.
static int inner_idioms_item_bytes(int t) { return t == ET_BOOL ? 0 : (int)ElementTypeInfoTable[t].size; }

static double quad_ct_value() {
    Word ct = *sysvar_cell(SVN_CT);
    return pi_is_block(ct) ? pk_item_as_double(ws_ptr(ct), 0, 1e-14) : 1e-14;
}

// Rslt ← a Boolean array of the inner product's result shape, zeroed; answers its data.
static uint8_t *bool_result() {
    Word *z = ws_alloc_array(ET_BOOL, op_inner.rank, op_inner.count);
    memcpy(z + 3, op_inner.shape, (size_t)op_inner.rank * sizeof(Word));
    memset(ws_array_data(z), 0, (size_t)((op_inner.count + 7) / 8));
    sf_reg_drop(REG_RSLT);
    Rslt() = ws_word(z);
    return reinterpret_cast<uint8_t *>(ws_array_data(z));
}

// ---- The models ----

void op_inner_match_models(int, int g) {
    bool inequality = g == TK_NOT_EQUAL || g == TK_TALLY;
    run_dfn_text(RUN_DFN_APPLY, InnerMatchModels[inner_idioms_rank_of(Larg()) >= 3][inner_idioms_rank_of(Rarg()) >= 3][inequality]);
}

int op_inner_match_idiom(int64_t rows, int64_t, int64_t cols, int f, int g) {
    if (rows <= 1 || cols <= 1) return 0;
    if (type_of(Larg()) != ET_POINTER || type_of(Rarg()) != ET_POINTER) return 0;
    if (inner_idioms_rank_of(Larg()) < 2 || inner_idioms_rank_of(Rarg()) < 2 || !op_exact_items()) return 0;
    if (f == TK_PLUS) run_dfn_text(RUN_DFN_APPLY, g == TK_MATCH ? INNER_PLUS_MATCH : INNER_PLUS_NOT_MATCH);
    op_inner_match_models(f, g);
}

// ---- Row comparison ----

int op_inner_row_compare(int64_t rows, int64_t n, int64_t cols, int f, int g) {
    Word l = Larg(), r = Rarg();
    int lt = type_of(l), rt = type_of(r), lr = inner_idioms_rank_of(l), rr = inner_idioms_rank_of(r);
    // 1. Rows against a vector, as bytes.
    if (g == TK_EQUAL && lt == rt && lr >= 1 && rr == 1 && (int64_t)ws_ptr(r)[3] == n &&
        (int64_t)ws_ptr(l)[3 + lr - 1] == n) {
        int64_t row_bytes = lt == ET_BOOL ? (n % 8 ? 0 : n / 8) : n * inner_idioms_item_bytes(lt);
        bool fits = inner_idioms_is_char(lt) || (lt == ET_BOOL && row_bytes) || lt == ET_INT8 || lt == ET_INT16 || lt == ET_INT32;
        if (fits) {
            uint8_t *z = bool_result();
            rows_compare_bytes(rows, row_bytes, 0, 1,
                               reinterpret_cast<const uint8_t *>(ws_array_data(ws_ptr(Larg()))),
                               reinterpret_cast<const uint8_t *>(ws_array_data(ws_ptr(Rarg()))), z);
            return 1;
        }
    }
    // 2. A Boolean scalar against a Boolean vector.
    auto bool_scalar = [](Word v) { return type_of(v) == ET_BOOL && inner_idioms_rank_of(v) == 0; };
    Word vec = 0, scalar = 0;
    if (bool_scalar(r) && lt == ET_BOOL && lr <= 1) vec = l, scalar = r;
    else if (bool_scalar(l) && rt == ET_BOOL && rr <= 1) vec = r, scalar = l;
    if (vec) {
        const uint8_t *bits = reinterpret_cast<const uint8_t *>(ws_array_data(ws_ptr(vec)));
        int s = reinterpret_cast<const uint8_t *>(ws_array_data(ws_ptr(scalar)))[0] >> 7;
        int64_t m = (int64_t)ws_array_count(ws_ptr(vec));
        bool differs = bitvec_find_first(m, bits, !s, 0) < m;
        sf_reg_drop(REG_RSLT);
        Rslt() = ws_word(pk_int_scalar(g == TK_EQUAL ? !differs : differs));
        return 1;
    }
    // 3. Matrices only; under a tolerance only types that compare exactly.
    if (rows <= 1 || cols <= 1 || lr < 2 || rr < 2) return 0;
    auto exact = [](int t) { return t == ET_BOOL || t == ET_INT8 || t == ET_INT16 || t == ET_INT32 || inner_idioms_is_char(t); };
    if (quad_ct_value() != 0 && (!exact(lt) || !exact(rt))) return 0;
    // 4. Small matrices compare directly.
    int64_t v = n * (inner_idioms_item_bytes(lt) > inner_idioms_item_bytes(rt) ? inner_idioms_item_bytes(lt) : inner_idioms_item_bytes(rt));
    int64_t threshold = v % 4 ? 4 * v + 43 : (int64_t)(0.6 * (double)v + 46);
    if ((rows < cols ? rows : cols) < threshold) return 0;
    op_inner_match_models(f, g);
}

void op_inner_byte_rows(int negate) {
    Word *l = ws_ptr(Larg()), *r = ws_ptr(Rarg());
    int64_t rows = (int64_t)l[3], n = (int64_t)l[4];
    int64_t cols = ws_rank(r) == 2 ? (int64_t)r[4] : 1;
    uint8_t *z = bool_result();
    const uint8_t *x = reinterpret_cast<const uint8_t *>(ws_array_data(ws_ptr(Larg())));
    const uint8_t *y = reinterpret_cast<const uint8_t *>(ws_array_data(ws_ptr(Rarg())));
    for (int64_t i = 0; i < rows; i++)
        for (int64_t j = 0; j < cols; j++) {
            int64_t k = 0;
            while (k < n && x[i * n + k] == y[k * cols + j]) k++;
            int64_t at = i * cols + j;
            if ((k == n) != (negate != 0)) z[at >> 3] |= (uint8_t)(0x80 >> (at & 7));
        }
}

int op_inner_byte_rows_apply(int negate) {
    int lt = type_of(Larg()), rt = type_of(Rarg());
    bool one_byte = lt == ET_INT8 || lt == ET_CHAR8 || lt == ET_CHARAV;
    if (lt != rt || !one_byte || inner_idioms_rank_of(Larg()) != 2) return 0;
    int rr = inner_idioms_rank_of(Rarg());
    if ((rr != 1 && rr != 2) || ws_ptr(Rarg())[3] != ws_ptr(Larg())[4]) return 0;
    op_inner_byte_rows(negate);
    return 1;
}
