// Pre-checks and type checks of the dyadic rows of ⌈ ⌊ ∨ ∧ and the six comparisons: the
// applications they finish without a kernel, and the kernels they steer to.
//
// Plan:
//  - The same array on both sides: X<X X>X X≠X all zeros, X≤X X=X X≥X all ones
//    (SameArrayResultTable), X⌈X and X⌊X the array itself; characters, complex and decimal
//    numbers are left to the kernels.
//  - The shared scalar 0 against a scalar: ZeroCompareTable answers by the right type, exactly
//    (the tolerance neighbourhood of 0 is 0 itself); 64-bit integers compare as numbers.
//  - ∨ and ∧ squeeze both arguments first, so 0/1 integers count as Booleans; then the shared
//    scalars 0 and 1 against a Boolean give the other argument itself or a constant, and two
//    arguments of 0s and 1s (a single one squeezes to an int8 item) take the Boolean kernel:
//    the result is Boolean whatever the length.
//  - = and ≠ between characters and numbers, or a namespace and anything else, take the
//    pointer kernel: every item unequal. Two namespaces compare as blocks.
//  - = and ≠ first demote complex arguments whose imaginary parts are all 0 (sf_complex_to_real),
//    so that the same-array and scalar-0 rules see them as the doubles they are.
//
// Routines: sf_pre_max_min, sf_pre_or, sf_pre_and, sf_pre_order, sf_pre_equal, sf_type_equal,
// sf_type_none, SameArrayResultTable, ZeroCompareTable.
#include <array>
#include <cstring>
#include <utility>

#include "core/tokens/tokens.h"
#include "err.h"
#include "memory/pockutil.h"
#include "names/ns.h"
#include "scalar/sf.h"

// ---- Helpers ----

// Whether the register holds the shared Boolean scalar v (that very block).
static bool is_shared(Word value, int v) {
    Word s = reg_ctx.shared_scalars[v];
    return (uint64_t)s >= SMALL_CODE_LIMIT && value == s;
}

// The argument in register i becomes the result.
static int move_to_result(int i) {
    Rslt() = reg_take(i);
    return SF_HANDLED;
}

// ---- SameArrayResultTable, ZeroCompareTable ----

const std::array<int (*)(), 6> SameArrayResultTable = {sf_fill_zeros, sf_fill_ones, sf_fill_ones,
                                                       sf_fill_ones,  sf_fill_zeros, sf_fill_zeros};

// Comparisons in TokenCode order from <.
enum { ZC_LT, ZC_LE, ZC_EQ, ZC_GE, ZC_GT, ZC_NE };

// The shared scalar of v, counted.
static Word *bool_of(bool v) { return acc_bool_scalar(v); }

// 0 compared with the rank-0 array r of type T: a counted reference to the answer.
template <int C, int T> static Word *zero_compare(Word *r) {
    const uint8_t *d = reinterpret_cast<const uint8_t *>(ws_array_data(r));
    if constexpr (T == ET_BOOL) {
        bool b = (d[0] & 0x80) != 0;
        if constexpr (C == ZC_LT || C == ZC_NE) {  // 0<R and 0≠R are R itself
            ws_add_ref(ws_word(r));
            return r;
        } else if constexpr (C == ZC_LE) {
            return bool_of(true);
        } else if constexpr (C == ZC_GT) {
            return bool_of(false);
        } else {
            return bool_of(!b);
        }
    } else if constexpr (T == ET_INT8 || T == ET_INT16 || T == ET_INT32 || T == ET_INT64 ||
                         T == ET_DOUBLE) {
        double x;  // exact for the sign, which is all that matters against 0
        if constexpr (T == ET_INT8) x = (int8_t)d[0];
        else if constexpr (T == ET_INT16) { int16_t v; memcpy(&v, d, 2); x = v; }
        else if constexpr (T == ET_INT32) { int32_t v; memcpy(&v, d, 4); x = v; }
        else if constexpr (T == ET_INT64) { int64_t v; memcpy(&v, d, 8); x = (double)v; }
        else memcpy(&x, d, 8);
        // A NaN is unequal to 0 and neither above nor below it.
        if constexpr (C == ZC_LT) return bool_of(x > 0);
        else if constexpr (C == ZC_LE) return bool_of(x >= 0);
        else if constexpr (C == ZC_EQ) return bool_of(x == 0);
        else if constexpr (C == ZC_GE) return bool_of(x <= 0);
        else if constexpr (C == ZC_GT) return bool_of(x < 0);
        else return bool_of(!(x == 0));
    } else if constexpr (T == ET_COMPLEX && (C == ZC_EQ || C == ZC_NE)) {
        double z[2];
        memcpy(z, d, sizeof z);
        bool zero = z[0] == 0 && z[1] == 0;
        return bool_of(C == ZC_EQ ? zero : !zero);
    } else if constexpr (T == ET_DEC128) {
        decQuad q;
        memcpy(&q, d, sizeof q);
        if constexpr (C == ZC_LT) return bool_of(decQuadIsPositive(&q));
        else if constexpr (C == ZC_LE) return bool_of(!decQuadIsNegative(&q));
        else if constexpr (C == ZC_EQ) return bool_of(decQuadIsZero(&q));
        else if constexpr (C == ZC_GE) return bool_of(!decQuadIsPositive(&q));
        else if constexpr (C == ZC_GT) return bool_of(decQuadIsNegative(&q));
        else return bool_of(!decQuadIsZero(&q));
    } else {
        err_raise(EN_DOMAIN, 0, 0, "arith_su", 2985);
    }
}

template <int C, size_t... T>
static constexpr std::array<SfZeroCompare, ET_COUNT> zero_row(std::index_sequence<T...>) {
    return {zero_compare<C, (int)T>...};
}
// The rows of ZeroCompareTable.
template <size_t... C> static constexpr auto zero_table(std::index_sequence<C...>) {
    return std::array{zero_row<(int)C>(std::make_index_sequence<ET_COUNT>())...};
}
constinit const std::array<std::array<SfZeroCompare, ET_COUNT>, 6> ZeroCompareTable =
    zero_table(std::make_index_sequence<6>());

// ---- Pre-checks ----

// < ≤ ≥ > (and = ≠ after their own tests): the same array, or the scalar 0 against a scalar.
int sf_pre_order(int code) {
    int rt = sf_right.elem_type;
    if (Larg() == Rarg() && !ws_is_char_type(rt) && rt != ET_COMPLEX && rt != ET_DEC128)
        return SameArrayResultTable[code - TK_LESS]();
    if (sf_result.rank == 0 && is_shared(Larg(), 0)) {
        Rslt() = ws_word(ZeroCompareTable[code - TK_LESS][rt](ws_ptr(Rarg())));
        return SF_HANDLED;
    }
    return SF_BY_TYPE;
}

// A complex argument with zero imaginary parts becomes double; its accessor reopened.
static bool demote_complex(Accessor *acc, Word *slot) {
    if (acc->elem_type != ET_COMPLEX || !sf_complex_to_real(ws_ptr(*slot))) return false;
    acc_open(acc, slot, 0);
    return true;
}

// = and ≠: namespaces, characters against numbers, then as the ordered comparisons.
int sf_pre_equal(int code) {
    if (demote_complex(&sf_left, &Larg()) && Rarg() == Larg())
        acc_open(&sf_right, &Rarg(), 0);
    else
        demote_complex(&sf_right, &Rarg());
    Word lv = Larg(), rv = Rarg();
    bool lns = is_ns_ref(lv), rns = is_ns_ref(rv);
    if (lns && rns) {
        bool equal = lv == rv || (ns_flag_bit8(lv) && ns_flag_bit8(rv));
        Rslt() = ws_word(acc_bool_scalar(equal == (code == TK_EQUAL)));
        return SF_HANDLED;
    }
    if (lns || rns) return 6;
    if (sf_type_equal(code, sf_left.elem_type, sf_right.elem_type)) return 6;
    return sf_pre_order(code);
}

// ⌈ ⌊ of an array with itself: the array.
int sf_pre_max_min(int) {
    int rt = sf_right.elem_type;
    if (Larg() != Rarg() || ws_is_char_type(rt) || rt == ET_COMPLEX ||
        sf_left.elem_type == ET_COMPLEX)
        return SF_BY_TYPE;
    reg_ctx.regs[REG_RSLT].acc = nullptr;
    return move_to_result(REG_RARG);
}

// Squeezes both arguments in place; integer 0/1 arrays become Boolean.
static void squeeze_args() {
    if (pk_squeeze(ws_ptr(Larg()))) {
        acc_open(&sf_left, &Larg(), 0);
        if (Rarg() == Larg()) acc_open(&sf_right, &Rarg(), 0);
    }
    if (pk_squeeze(ws_ptr(Rarg()))) acc_open(&sf_right, &Rarg(), 0);
}

// Whether the squeezed argument holds only 0s and 1s: Boolean, or the one int8 item the squeeze
// leaves a single 0 or 1 as.
static bool bool_valued(const Accessor *a, Word v) {
    if (a->elem_type == ET_BOOL) return true;
    if (a->elem_type != ET_INT8 || a->count != 1) return false;
    int8_t x = *reinterpret_cast<const int8_t *>(ws_array_data(ws_ptr(v)));
    return x == 0 || x == 1;
}

// Two arguments of 0s and 1s take the row's Boolean kernel at every length, so the result is
// Boolean for one item as for many; otherwise the kernel goes by type.
static int bool_kernel_if_both(int code) {
    if (!bool_valued(&sf_left, Larg()) || !bool_valued(&sf_right, Rarg())) return SF_BY_TYPE;
    const ScalarFnRow &row = sf_tables.dyadic_rows[code];
    return (int)row.kernel_base - row.kernel_by_type[ET_BOOL];
}

// ∨: 0∨B and B∨0 are B, 1∨B and B∨1 all ones.
int sf_pre_or(int code) {
    squeeze_args();
    bool lb = sf_left.elem_type == ET_BOOL, rb = sf_right.elem_type == ET_BOOL;
    if (rb && is_shared(Larg(), 0)) return move_to_result(REG_RARG);
    if (lb && is_shared(Rarg(), 0)) return move_to_result(REG_LARG);
    if ((rb && is_shared(Larg(), 1)) || (lb && is_shared(Rarg(), 1))) return sf_fill_ones();
    return bool_kernel_if_both(code);
}

// ∧: 0∧B and B∧0 all zeros, 1∧B and B∧1 are B.
int sf_pre_and(int code) {
    squeeze_args();
    bool lb = sf_left.elem_type == ET_BOOL, rb = sf_right.elem_type == ET_BOOL;
    if ((rb && is_shared(Larg(), 0)) || (lb && is_shared(Rarg(), 0))) return sf_fill_zeros();
    if (rb && is_shared(Larg(), 1)) return move_to_result(REG_RARG);
    if (lb && is_shared(Rarg(), 1)) return move_to_result(REG_LARG);
    return bool_kernel_if_both(code);
}

// ---- Type checks ----

// Characters against numbers: the pointer kernel (all unequal).
int sf_type_equal(int, int left_type, int right_type) {
    return ws_is_char_type(left_type) != ws_is_char_type(right_type) ? 6 : SF_BY_TYPE;
}

int sf_type_none(int, int, int) { return SF_HANDLED; }
