// Constant dfns, catenation reductions and fused scalar idioms: {} {⍺} {⍵} {⍺⍵} {0}, {0}¨,
// ,/ and ⍪/, *○ and ⌊0.5+.
//
// Plan: the dfns move or make their result without a dfn call; {0}¨ checks that its arguments
// conform and makes Boolean zeros; ,/ and ⍪/ of a simple array are its split (↓); of a nested
// vector of simple items (each a scalar, a row or a block of rows for ⍪/), the catenation is
// made in one allocation, of the common type of the squeezed items, and enclosed (,/ of matrix
// items runs the model ⍉¨⍪/⍉¨⍵); everything else takes the derived function; *○ and ⌊0.5+ are one scalar function each (codes 13 and 15
// of the scalar engine), integer scalars rounding to themselves.
#include <cstring>

#include "bytecode/idiom_eval.h"
#include "core/parseint.h"
#include "memory/acc.h"
#include "memory/bits.h"
#include "memory/regs.h"
#include "memory/pockutil.h"
#include "names/ns.h"
#include "scalar/sf.h"
#include "structural/struct.h"

int idh_trivial_dfn(int check) {
    if (check) return 1;
    switch (PFUNCTION() - 256) {
    case 4:  // {}: no result, which the caller may need
        parse_check_result();
        return 0;
    case 5:
        if (!Larg()) idiom_error(EN_VALUE, IDL_NO_LEFT_ALPHA);
        pi_reg_move(REG_LARG, REG_RSLT);
        return 0;
    case 6:
        pi_reg_move(REG_RARG, REG_RSLT);
        return 0;
    case 7: {
        if (!Larg()) idiom_error(EN_VALUE, IDL_NO_LEFT_PAIR);
        Word *z = idiom_new_array(ET_POINTER, 1, 2);
        Word *d = ws_array_data(z);
        d[0] = Larg();
        d[1] = Rarg();
        reg_ctx.regs[REG_LARG] = RegSlot{0, 0, nullptr};
        reg_ctx.regs[REG_RARG] = RegSlot{0, 0, nullptr};
        pi_reg_set(REG_RSLT, ws_word(z));
        pk_simplify(&Rslt());
        return 0;
    }
    default:  // {0}
        idiom_give(reg_ctx.shared_scalars[0]);
        return 0;
    }
}

// The rank and shape of v for a scalar function's conformability (a namespace reference is a
// scalar).
static int shape_of(Word v, const Word **shape) {
    if (is_ns_ref(v)) return 0;
    Word *p = ws_ptr(v);
    *shape = p + 3;
    return ws_rank(p);
}

int idh_each_zero(int check) {
    if (check) return idiom_check_derived();
    Word y = Rarg();
    if (!idiom_is_array(y) && !is_ns_ref(y)) idiom_error(EN_DOMAIN, IDL_EACH_ZERO);
    const Word *ys = nullptr, *xs = nullptr;
    int yr = shape_of(y, &ys), xr = -1;
    Word yn = yr ? ws_array_count(ws_ptr(y)) : 1, xn = 1;
    int rank = yr;
    const Word *shape = ys;
    Word x = Larg();
    if (x && !is_ns_ref(x)) {
        if (!idiom_is_array(x)) idiom_error(EN_DOMAIN, IDL_EACH_ZERO);
        xr = shape_of(x, &xs);
        xn = ws_array_count(ws_ptr(x));
        bool same = xr == yr && memcmp(xs, ys, (size_t)yr * 8) == 0;
        if (!same) {
            if (xn == 1 && yn == 1) {
                if (xr > yr) rank = xr, shape = xs;
            } else if (yn == 1) {
                rank = xr, shape = xs;
            } else if (xn != 1) {
                idiom_error(xr != yr ? EN_RANK : EN_LENGTH, IDL_EACH_ZERO);
            }
        }
    }
    Word n = 1;
    for (int i = 0; i < rank; i++) n *= shape[i];
    Word dims[16];
    memcpy(dims, shape, (size_t)rank * 8);  // the allocation may move the arguments
    Word *z = idiom_new_array(ET_BOOL, rank, n);
    for (int i = 0; i < rank; i++) z[3 + i] = dims[i];
    memset(ws_array_data(z), 0, (size_t)(n + 7) / 8);
    pi_reg_set(REG_RSLT, ws_word(z));
    return 0;
}

// The result and the item being copied of the catenation of a nested vector's items.
static Accessor cat_dst, cat_src;

// Whether the catenation copies items of the type (the others take the derived function).
static bool cat_copies_type(int t) { return t != ET_CHARAV && t != ET_RATIONAL && t != ET_INT64; }

// ,/Y or ⍪/Y of a nested vector Y of simple items in one allocation: the catenation of the
// items enclosed, in Rslt. Answers false, having changed nothing but the items' squeezing,
// when the derived function must do it.
static bool catenate_items(bool rows_first) {
    Word *p = ws_ptr(Rarg());
    Word n = ws_array_count(p);
    const Word *items = ws_array_data(p);
    for (Word i = 0; i < n; i++)
        if (!idiom_is_array(items[i]) || ws_kind(ws_ptr(items[i])) != BK_SIMPLE) return false;
    // The result's rank and trailing axes: a vector for ,/ (a matrix item hands the call to the
    // model); for ⍪/ those of the higher-ranked of the last two items.
    int rank = 1;
    const Word *trailing = nullptr;
    if (!rows_first) {
        for (Word i = 0; i < n; i++)
            if (ws_rank(ws_ptr(items[i])) >= 2) idiom_model(IDIOM_MODEL("⍉¨⍪/⍉¨⍵"), IDIOM_MODEL("⍉¨⍪/⍉¨⍵"));
    } else {
        Word *a = ws_ptr(items[n - 2]), *b = ws_ptr(items[n - 1]);
        Word *top = ws_rank(a) > ws_rank(b) ? a : b;
        rank = ws_rank(top);
        if (rank < 1) return false;
        trailing = top + 4;
    }
    Word width = pk_shape_product(rank - 1, trailing);
    Word rows = 0;
    uint32_t mask = 0;
    for (Word i = 0; i < n; i++) {
        Word *q = ws_ptr(items[i]);
        int r = ws_rank(q);
        Word k;
        if (!rows_first) k = r ? q[3] : 1;
        else if (r == 0 && width == 1) k = 1;
        else if (r == rank - 1 && !memcmp(q + 3, trailing, (size_t)r * 8)) k = 1;
        else if (r == rank && !memcmp(q + 4, trailing, (size_t)(r - 1) * 8)) k = q[3];
        else return false;
        if (__builtin_add_overflow(rows, k, &rows))
            idiom_error(EN_LIMIT, rows_first ? IDL_CAT_ROWS : IDL_CAT_ITEMS);
    }
    Word count = pk_shape_product(1, &rows) * width;
    if (width && count / width != rows) idiom_error(EN_LIMIT, rows_first ? IDL_CAT_ROWS : IDL_CAT_ITEMS);
    if (count == 0) return false;
    for (Word i = 0; i < n; i++) {
        Word *q = ws_ptr(items[i]);
        if (!ws_array_count(q)) continue;  // an empty item adds no type
        pk_squeeze(q);
        int t = ws_elem_type(q);
        if (!cat_copies_type(t)) return false;
        mask |= pk_type_bit(t);
    }
    int type = pk_common_type(mask);
    if (type == ET_POINTER) return false;
    LocalRoot z, it;
    roots_link(&z);
    cat_dst.elem_type = cat_dst.target_type = type;
    cat_dst.rank = rank;
    cat_dst.shape[0] = rows;
    for (int j = 1; j < rank; j++) cat_dst.shape[j] = trailing[j - 1];
    cat_dst.count = count;
    acc_new_result(&cat_dst, &z.value);
    // Nothing allocates until the enclosure: the items stay where they are.
    Word *zp = ws_ptr(z.value);
    uint8_t *zd = reinterpret_cast<uint8_t *>(ws_array_data(zp));
    memset(zd, 0, (size_t)(-zp[0] - 3 - rank) * 8);
    int size = ElementTypeInfoTable[type].size;
    roots_link(&it);
    Word at = 0;
    for (Word i = 0; i < n; i++) {
        it.value = ws_array_data(ws_ptr(Rarg()))[i];
        Word *q = ws_ptr(it.value);
        Word k = ws_array_count(q);
        if (type == ET_BOOL) {
            bitfield_copy(zd + (at >> 3), (int)(at & 7), reinterpret_cast<uint8_t *>(ws_array_data(q)), 0, k);
        } else if (k) {
            cat_dst.cursor = zd + at * size;
            acc_open(&cat_src, &it.value, 0);
            cat_src.target_type = cat_src.elem_type;
            cat_src.cursor = cat_src.data;
            cat_src.bit_mask = 0x80;
            BulkCopyTable[cat_src.elem_type][type](&cat_dst, &cat_src, k);
            it.acc = nullptr;
        }
        at += k;
    }
    it.value = 0;
    roots_unlink(&it);
    z.acc = nullptr;
    Word *e = ws_alloc_array(ET_POINTER, 0, 1);
    ws_array_data(e)[0] = z.value;
    roots_unlink(&z);
    pi_reg_set(REG_RSLT, ws_word(e));
    slot_release(&Rarg());
    return true;
}

int idh_catenate_reduce(int check) {
    if (check) return idiom_check_derived();
    bool rows_first = PFUNCTION() == 256 + 48;
    Word fn = rows_first ? TK_TABLE : TK_COMMA;
    Word y = Rarg();
    if (!Larg() && pi_kind(y) == BK_SIMPLE) {
        Word *p = ws_ptr(y);
        int r = ws_rank(p);
        if (r >= 1 && p[2 + r] > 1) {
            PFUNCTION() = TK_DOWN_ARROW;
            prim_split();
            return 0;
        }
    }
    if (!Larg() && pi_kind(y) == BK_NESTED && ws_rank(ws_ptr(y)) == 1 && ws_array_count(ws_ptr(y)) >= 2 &&
        catenate_items(rows_first))
        return 0;
    idiom_derived(fn, TK_SLASH);
}

int idh_power_pi(int check) {
    if (check) return idiom_standard_test();
    PFUNCTION() = 13;  // the scalar engine's fused *○
    if (Larg()) sf_dyadic();
    else sf_monadic();
    return 0;
}

int idh_round(int check) {
    if (check) return idiom_standard_test();
    if (Larg()) {
        idiom_step(TK_PLUS, ws_word(pk_float_scalar(0.5)));
        idiom_last_step(TK_FLOOR);
        return 0;
    }
    Word y = Rarg();
    if (pi_kind(y) == BK_SIMPLE && ws_rank(ws_ptr(y)) == 0) {
        int t = ws_elem_type(ws_ptr(y));
        if (t == ET_BOOL || t == ET_INT8 || t == ET_INT16 || t == ET_INT32) {
            pi_reg_move(REG_RARG, REG_RSLT);
            return 0;
        }
    }
    PFUNCTION() = TK_OR;  // monadic row 15: the fused ⌊0.5+
    sf_monadic();
    return 0;
}
