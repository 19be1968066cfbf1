// Constant dfns, catenation reductions and fused scalar idioms: {} {⍺} {⍵} {⍺⍵} {0}, {0}¨,
// ,/ and ⍪/, *○ and ⌊0.5+.
//
// Plan: the dfns move or make their result without a dfn call; {0}¨ checks that its arguments
// conform and makes Boolean zeros; ,/ and ⍪/ of a simple array are its split (↓), everything
// else takes the derived function; *○ and ⌊0.5+ are one scalar function each (codes 13 and 15
// of the scalar engine), integer scalars rounding to themselves.
#include <cstring>

#include "bytecode/idiom_eval.h"
#include "core/parseint.h"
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

int idh_catenate_reduce(int check) {
    if (check) return idiom_check_derived();
    Word fn = PFUNCTION() == 256 + 48 ? TK_TABLE : TK_COMMA;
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
