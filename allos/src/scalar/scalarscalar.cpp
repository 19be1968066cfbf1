// Scalar fast paths: the handlers of the scalar primitives take two simple scalars (dyadic) or
// one (monadic) straight to a routine chosen by their element types; everything else goes to
// the engines.
//
// Plan:
//  - A fast routine gives exactly what the engine gives for the same arguments: value, element
//    type, error and detail. For + − × on int8, int16, int32 and double scalars that is the
//    vector fast path of the engine with one item (the wider type when the result fits, else
//    one type wider; double overflow a DOMAIN ERROR; under ⎕FR 1287 a double result comes from
//    the engine's decimal kernels), and x−x on one block is the shared scalar 0. Negate and
//    magnitude of Boolean, integer and double scalars follow the kernel lists (the smallest
//    value of a type widens; the decimal set's floating kernel is the engine's).
//  - A number and the shared scalar 1 under + (either side) or − (on the right) take the
//    engine's in-place step (sf_step_by_shared_one) without opening the accessors.
//  - The comparisons of two Boolean or small integer scalars are exact whatever ⎕CT, ⎕DCT and
//    ⎕FR (two integers apart differ by more than any tolerance allows) and answer a shared
//    Boolean scalar as the engine does; other pairs go to sf_dyadic.
//  - Pairs with any other type (Booleans, whose shared scalars the pre-checks treat apart,
//    characters, complex and decimal numbers) go to sf_dyadic; monadic cells without a routine
//    are null and go to sf_monadic.
//
// Routines: ss_dyadic_arith, ss_monadic and their tables ScalarDyadicTable, ScalarMonadicTable;
// also ScalarRoundTable.
#include <cmath>
#include <cstring>

#include "core/parseint.h"
#include "core/tokens/tokens.h"
#include "err.h"
#include "kernels/arith.h"
#include "memory/util.h"
#include "scalar/sf.h"

// Whether v is a simple array of rank 0.
static bool simple_scalar(Word v) {
    if ((uint64_t)v < SMALL_CODE_LIMIT) return false;
    const Word *p = ws_ptr(v);
    return ws_kind(p) == BK_SIMPLE && ws_rank(p) == 0;
}

template <int T> struct SsRep;
template <> struct SsRep<ET_INT8> { typedef int8_t T; };
template <> struct SsRep<ET_INT16> { typedef int16_t T; };
template <> struct SsRep<ET_INT32> { typedef int32_t T; };
template <> struct SsRep<ET_DOUBLE> { typedef double T; };

// The one item of a simple scalar.
template <int T> static typename SsRep<T>::T scalar_value(Word v) {
    typename SsRep<T>::T x;
    memcpy(&x, ws_array_data(ws_ptr(v)), sizeof x);
    return x;
}

// The number of a Boolean or small integer scalar.
template <int T> static int64_t int_value(Word v) {
    if constexpr (T == ET_BOOL) return *reinterpret_cast<const uint8_t *>(ws_array_data(ws_ptr(v))) >> 7;
    else return scalar_value<T>(v);
}

// Rslt := a new scalar of the type holding the value.
template <class V> static void result_scalar(int type, V v) {
    Rslt() = ws_word(acc_make_scalar(type, &v));
}

// The scalar of the type holding the item made in Larg's own block, moved to Rslt, when the
// block has the type and size a new scalar would have: the type word and data a new one would
// get. False, nothing changed, otherwise.
static bool scalar_in_left(int type, const void *item) {
    Word *p = ws_ptr(Larg());
    if (ws_elem_type(p) != type || -p[0] != ws_array_words(type, 0, 1)) return false;
    p[2] = TypeWordTable[type][0];
    Word *d = ws_array_data(p);
    memset(d, 0, (size_t)(-p[0] - 3) * 8);
    memcpy(d, item, ElementTypeInfoTable[type].size);
    reg_ctx.regs[REG_LARG].acc = nullptr;
    Rslt() = Larg();
    Larg() = 0;
    reg_ctx.regs[REG_LARG].pos = 0;
    return true;
}

// result_scalar, made in Larg's block when the statement is name←name f… and nothing else holds
// the name's value (the assignment stores it back into the same name).
template <class V> [[gnu::always_inline]] static inline void result_scalar_left(int type, V v) {
    if (pi_step_stores_back((int)PFUNCTION()) && scalar_in_left(type, &v)) return;
    result_scalar(type, v);
}

// Whether the decimal set is the active one.
static bool decimal_set() { return sf_tables.dyadic_kernels == SfTableSets[1].dyadic_kernels; }

// ---- Dyadic ----

// + − × in the working type.
template <int OP, class W> static W op_of(W a, W b) {
    if constexpr (OP == ARITH_ADD) return a + b;
    else if constexpr (OP == ARITH_SUB) return a - b;
    else return a * b;
}

// Two numeric scalars as the vector fast path with one item gives them.
template <int OP, int L, int R> static void ss_arith() {
    if (OP == ARITH_SUB && Larg() == Rarg()) {  // x−x on one block: the engine's zeros
        Rslt() = ws_word(acc_bool_scalar(0));
        return;
    }
    auto a = scalar_value<L>(Larg());
    auto b = scalar_value<R>(Rarg());
    constexpr int wide = L > R ? L : R;
    if constexpr (wide != ET_DOUBLE) {
        int64_t v = op_of<OP, int64_t>(a, b);
        if (v == (typename SsRep<wide>::T)v) return result_scalar_left(wide, (typename SsRep<wide>::T)v);
        if constexpr (wide == ET_INT8) return result_scalar(ET_INT16, (int16_t)v);
        else if constexpr (wide == ET_INT16) return result_scalar(ET_INT32, (int32_t)v);
    }
    if (quad_fr() == 1287) return sf_dyadic();  // the decimal kernels
    double d = op_of<OP, double>((double)a, (double)b);
    if (!std::isfinite(d)) err_raise(EN_DOMAIN, 0, 0, "arith_su", 399);
    result_scalar_left(ET_DOUBLE, d);
}

// A number and a Boolean under + or −: the engine's in-place step when the Boolean is the
// shared 1, else the engine.
static void ss_step_one() {
    if (!sf_step_by_shared_one((int)PFUNCTION())) sf_dyadic();
}

// The routine of a type pair: fast for numbers, else the engine.
template <int OP, int L, int R> struct ArithCell {
    static constexpr SsRoutine routine() {
        constexpr bool number_l = L >= ET_INT8 && L <= ET_DOUBLE, number_r = R >= ET_INT8 && R <= ET_DOUBLE;
        if constexpr (number_l && number_r) return ss_arith<OP, L, R>;
        else if constexpr (OP != ARITH_MUL && number_l && R == ET_BOOL) return ss_step_one;
        else if constexpr (OP == ARITH_ADD && L == ET_BOOL && number_r) return ss_step_one;
        else return sf_dyadic;
    }
};

// The cells of one operation, [left type][right type], from the cell template.
template <template <int, int, int> class Cell, int OP, int L, size_t... R>
static constexpr std::array<SsRoutine, ET_COUNT> type_row(std::index_sequence<R...>) {
    return {Cell<OP, L, (int)R>::routine()...};
}
template <template <int, int, int> class Cell, int OP, size_t... L>
static constexpr auto type_square(std::index_sequence<L...>) {
    return std::array{type_row<Cell, OP, (int)L>(std::make_index_sequence<ET_COUNT>())...};
}
template <template <int, int, int> class Cell, int FIRST, size_t... OP>
static constexpr auto type_cube(std::index_sequence<OP...>) {
    return std::array{type_square<Cell, FIRST + (int)OP>(std::make_index_sequence<ET_COUNT>())...};
}
constinit const std::array<std::array<std::array<SsRoutine, ET_COUNT>, ET_COUNT>, 3>
    ScalarDyadicTable = type_cube<ArithCell, ARITH_ADD>(std::make_index_sequence<3>());

// Two simple scalars (no axis) of a code from first on by their types, through the table;
// anything else through the engine.
template <size_t N>
static void dyadic_by_types(const std::array<std::array<std::array<SsRoutine, ET_COUNT>, ET_COUNT>, N> &t,
                            int first) {
    Word l = Larg(), r = Rarg();
    int code = (int)PFUNCTION();
    bool no_axis = (uint64_t)reg_ctx.regs[SF_REG_AXIS].value < SMALL_CODE_LIMIT;
    if (no_axis && code >= first && code < first + (int)N && simple_scalar(l) && simple_scalar(r))
        return t[code - first][ws_elem_type(ws_ptr(l))][ws_elem_type(ws_ptr(r))]();
    sf_dyadic();
}

void ss_dyadic_arith() { dyadic_by_types(ScalarDyadicTable, TK_PLUS); }

// ---- Comparisons ----

// < ≤ = ≥ > ≠ of two Boolean or small integer scalars: exact (integers a tolerance apart are
// equal), and a rank-0 Boolean result is one of the shared scalars, as from the engine.
template <int C, int L, int R> static void ss_compare() {
    int64_t a = int_value<L>(Larg()), b = int_value<R>(Rarg());
    bool v;
    if constexpr (C == TK_LESS) v = a < b;
    else if constexpr (C == TK_LESS_EQ) v = a <= b;
    else if constexpr (C == TK_EQUAL) v = a == b;
    else if constexpr (C == TK_GREATER_EQ) v = a >= b;
    else if constexpr (C == TK_GREATER) v = a > b;
    else v = a != b;
    Rslt() = ws_word(acc_bool_scalar(v));
}

// The routine of a type pair. Two Booleans under < and ≠ go to the engine, whose 0<R and 0≠R
// answer the right argument's own block.
template <int C, int L, int R> struct CompareCell {
    static constexpr SsRoutine routine() {
        constexpr bool small = L >= ET_BOOL && L <= ET_INT32 && R >= ET_BOOL && R <= ET_INT32;
        constexpr bool own = L == ET_BOOL && R == ET_BOOL && (C == TK_LESS || C == TK_NOT_EQUAL);
        if constexpr (small && !own) return ss_compare<C, L, R>;
        else return sf_dyadic;
    }
};

constinit const std::array<std::array<std::array<SsRoutine, ET_COUNT>, ET_COUNT>, 6>
    ScalarCompareTable = type_cube<CompareCell, TK_LESS>(std::make_index_sequence<6>());

void ss_dyadic_compare() { dyadic_by_types(ScalarCompareTable, TK_LESS); }

// ---- Monadic ----

// The argument is its own result (the pre-checks of conjugate, direction and magnitude).
static void ss_self() { pi_reg_set(REG_RSLT, ws_counted(Rarg())); }

// −R or |R| of a Boolean or integer scalar: the smallest value of a type moves one type up;
// int32's next kernel is the floating one of the active set.
template <int T, bool MAG> static void ss_int_sign() {
    int64_t v = int_value<T>(Rarg());
    int64_t z = MAG && v >= 0 ? v : -v;
    constexpr int type = T == ET_BOOL ? ET_INT8 : T;
    if constexpr (type == ET_INT8) {
        if (v != INT8_MIN) return result_scalar(ET_INT8, (int8_t)z);
        return result_scalar(ET_INT16, (int16_t)z);
    } else if constexpr (type == ET_INT16) {
        if (v != INT16_MIN) return result_scalar(ET_INT16, (int16_t)z);
        return result_scalar(ET_INT32, (int32_t)z);
    } else {
        if (v != INT32_MIN) return result_scalar(ET_INT32, (int32_t)z);
        if (decimal_set()) return sf_monadic();
        return result_scalar(ET_DOUBLE, (double)z);
    }
}

// The sign bit of a double flipped or cleared; the decimal set's kernel is the engine's.
template <bool MAG> static void ss_f64_sign() {
    if (decimal_set()) return sf_monadic();
    uint64_t b;
    memcpy(&b, ws_array_data(ws_ptr(Rarg())), sizeof b);
    b = MAG ? b & ~(1ull << 63) : b ^ 1ull << 63;
    double d;
    memcpy(&d, &b, sizeof d);
    result_scalar(ET_DOUBLE, d);
}

// The cells of ScalarMonadicTable.
static constexpr std::array<std::array<SsRoutine, ET_COUNT>, SF_MONADIC_ROWS> monadic_cells() {
    std::array<std::array<SsRoutine, ET_COUNT>, SF_MONADIC_ROWS> t{};
    for (int type = 0; type < ET_COUNT; type++)
        if (type != ET_COMPLEX) t[TK_PLUS][type] = ss_self;  // conjugate of a real scalar
    t[TK_MINUS][ET_BOOL] = ss_int_sign<ET_BOOL, false>;
    t[TK_MINUS][ET_INT8] = ss_int_sign<ET_INT8, false>;
    t[TK_MINUS][ET_INT16] = ss_int_sign<ET_INT16, false>;
    t[TK_MINUS][ET_INT32] = ss_int_sign<ET_INT32, false>;
    t[TK_MINUS][ET_DOUBLE] = ss_f64_sign<false>;
    t[TK_STILE][ET_BOOL] = ss_self;
    t[TK_STILE][ET_INT8] = ss_int_sign<ET_INT8, true>;
    t[TK_STILE][ET_INT16] = ss_int_sign<ET_INT16, true>;
    t[TK_STILE][ET_INT32] = ss_int_sign<ET_INT32, true>;
    t[TK_STILE][ET_DOUBLE] = ss_f64_sign<true>;
    return t;
}
constinit const std::array<std::array<SsRoutine, ET_COUNT>, SF_MONADIC_ROWS> ScalarMonadicTable =
    monadic_cells();

// A simple scalar by its type where a routine exists; anything else through the engine.
void ss_monadic() {
    Word r = Rarg();
    int code = (int)PFUNCTION();
    if (code >= 0 && code < SF_MONADIC_ROWS && simple_scalar(r)) {
        SsRoutine f = ScalarMonadicTable[code][ws_elem_type(ws_ptr(r))];
        if (f) return f();
    }
    sf_monadic();
}

// ---- The nearest integer of a scalar ----

static void ss_round_domain() { err_raise(EN_DOMAIN, 0, 0, "arith", 15); }

constinit const std::array<SsRoutine, ET_COUNT> ScalarRoundTable = {
    ss_round_domain,  // classic characters
    ss_self, ss_self, ss_self, ss_self,  // Boolean, int8, int16, int32
    sf_monadic,       // double
    nullptr,          // pointer: no scalar
    ss_round_domain, ss_round_domain, ss_round_domain,
    sf_monadic,       // complex
    nullptr,          // rational
    sf_monadic,       // decimal
    nullptr,          // int64
};
