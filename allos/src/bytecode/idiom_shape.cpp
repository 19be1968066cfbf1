// Shape, depth and emptiness idioms: ⍴⍴ ≢⍴ 0=⍴ 0=⍴⍴ 0=≡ 1=≡ 1=≡, 0∊⍴ ~0∊⍴ 0=⊃⍴ 0≠⊃⍴.
//
// Plan: monadic on an array, the answer comes from the header (and for the depth tests from a
// look at the items) as a shared constant: Boolean 0 or 1, or the interned vectors ,0 ,1 ,2;
// only ⍴⍴ of rank 3 or more allocates its one-item vector. Everything else (a left argument,
// which strands with the phrase's leading constant, or a value that is no array) runs the
// phrase itself.
#include <initializer_list>

#include "bytecode/idiom_eval.h"
#include "core/parseint.h"
#include "memory/pockutil.h"
#include "names/ns.h"

static Word shared_bool(bool b) { return reg_ctx.shared_scalars[b ? 1 : 0]; }
static Word zero() { return reg_ctx.shared_scalars[0]; }
static Word one() { return reg_ctx.shared_scalars[1]; }

// The phrase through its primitives (idiom_chain), k its leading constant or 0.
static int chain(std::initializer_list<uint8_t> codes, Word k) {
    idiom_chain(codes.begin(), (int)codes.size(), k);
    return 0;
}

// Whether every item of the array p is simple (for an empty nested array, its prototype): a
// simple scalar, a namespace reference or an indirect value of subtype 16.
static bool items_simple(Word *p) {
    if (ws_kind(p) == BK_SIMPLE) return true;
    Word n = ws_array_count(p);
    const Word *d = ws_array_data(p);
    for (Word i = 0; i < (n ? n : 1); i++) {
        Word v = d[i];
        int k = pi_kind(v);
        if (k == BK_SIMPLE && ws_rank(ws_ptr(v)) == 0) continue;
        if (k == BK_INDIRECT && ((ws_ptr(v)[2] >> 4) & 0xFFF) == 16) continue;
        if (is_ns_ref(v)) continue;
        return false;
    }
    return true;
}

int idh_shape_rank(int check) {
    if (check) return idiom_standard_test();
    if (Larg()) return chain({TK_RHO, TK_RHO}, 0);
    int r = idiom_is_array(Rarg()) ? ws_rank(ws_ptr(Rarg())) : 0;
    if (r <= 2) {
        idiom_give(idiom_interned(4 + r));
        return 0;
    }
    Word *z = idiom_new_array(ET_INT8, 1, 1);
    *reinterpret_cast<int8_t *>(ws_array_data(z)) = (int8_t)r;
    pi_reg_set(REG_RSLT, ws_word(z));
    return 0;
}

int idh_rank_match(int check) {
    if (check) return idiom_standard_test();
    if (Larg()) return chain({TK_TALLY, TK_RHO}, 0);
    int r = idiom_is_array(Rarg()) ? ws_rank(ws_ptr(Rarg())) : 0;
    pi_reg_set(REG_RSLT, ws_word(pk_int_scalar(r)));
    return 0;
}

int idh_empty_vector(int check) {
    if (check) return idiom_check_constant();
    Word y = Rarg();
    if (!Larg() && idiom_is_array(y) && ws_rank(ws_ptr(y)) == 1) {
        idiom_give(idiom_interned(ws_ptr(y)[3] == 0 ? 5 : 4));
        return 0;
    }
    return chain({TK_EQUAL, TK_RHO}, zero());
}

int idh_is_scalar(int check) {
    if (check) return idiom_check_constant();
    Word y = Rarg();
    if (!Larg() && idiom_is_array(y)) {
        idiom_give(idiom_interned(ws_rank(ws_ptr(y)) == 0 ? 5 : 4));
        return 0;
    }
    return chain({TK_EQUAL, TK_RHO, TK_RHO}, zero());
}

int idh_depth0(int check) {
    if (check) return idiom_check_constant();
    Word y = Rarg();
    if (!Larg() && idiom_is_array(y)) {
        Word *p = ws_ptr(y);
        idiom_give(shared_bool(ws_kind(p) == BK_SIMPLE && ws_rank(p) == 0));
        return 0;
    }
    return chain({TK_EQUAL, TK_MATCH}, zero());
}

int idh_depth1(int check) {
    if (check) return idiom_check_constant();
    Word y = Rarg();
    if (!Larg() && idiom_is_array(y)) {
        Word *p = ws_ptr(y);
        idiom_give(shared_bool(ws_rank(p) >= 1 && items_simple(p)));
        return 0;
    }
    return chain({TK_EQUAL, TK_MATCH}, one());
}

int idh_depth1_ravel(int check) {
    if (check) return idiom_check_constant();
    Word y = Rarg();
    if (!Larg() && idiom_is_array(y)) {
        idiom_give(shared_bool(items_simple(ws_ptr(y))));
        return 0;
    }
    return chain({TK_EQUAL, TK_MATCH, TK_COMMA}, one());
}

int idh_no_items(int check) {
    if (check) return idiom_check_constant();
    Word y = Rarg();
    if (!Larg() && idiom_is_array(y)) {
        idiom_give(shared_bool(ws_array_count(ws_ptr(y)) == 0));
        return 0;
    }
    return chain({TK_EPSILON, TK_RHO}, zero());
}

int idh_has_items(int check) {
    if (check) return idiom_standard_test();
    Word y = Rarg();
    if (!Larg() && idiom_is_array(y)) {
        idiom_give(shared_bool(ws_array_count(ws_ptr(y)) != 0));
        return 0;
    }
    idiom_step(TK_RHO, 0);
    ws_add_ref(zero());
    idiom_step(TK_EPSILON, zero());
    idiom_last_step(TK_TILDE);
    return 0;
}

int idh_first_axis_zero(int check) {
    if (check) return idiom_check_constant();
    bool not_equal = PFUNCTION() == 256 + 57;
    Word y = Rarg();
    if (!Larg() && idiom_is_array(y) && idiom_disclose_is_first()) {
        Word *p = ws_ptr(y);
        idiom_give(shared_bool((ws_rank(p) == 0 || p[3] == 0) != not_equal));
        return 0;
    }
    return chain({not_equal ? TK_NOT_EQUAL : TK_EQUAL, TK_DISCLOSE, TK_RHO}, zero());
}
