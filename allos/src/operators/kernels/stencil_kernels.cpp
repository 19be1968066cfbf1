// Stencil kernels on matrices with two odd window sizes and steps of 1: the window gather
// ({,⍵} {⊂⍵} {⊢⍵}) and the box sum ({+/,⍵}), with the magnitude bound of the sums.
//
// Plan:
//  - Gather: int8, int16, int32 and double matrices are copied window by window, row pieces
//    whole where the window's columns lie inside the matrix, item by item at the edges; the
//    enclose form allocates one matrix per window and re-reads Rslt and Rarg after each. A
//    Boolean matrix goes through a model on 0 and 2 (int8), so that the windows come back
//    Boolean; every other type declines to the general model.
//  - Box sum: running sums, first down the columns into the result (each argument row added
//    once and subtracted once), then along each row through a copy in Wreg. The result type
//    is the narrowest that holds the bound max|item| × h × l, never narrower than the
//    argument; integer sums are exact, double sums follow the running order exactly (they may
//    differ in the last bits from a direct sum). Boolean rows are read through the byte table
//    eight columns at a time; a column count that is not a multiple of 8 is padded by a model.
//  - One loop body per pair of argument and result type (a template); no sum is reordered.
//
// Routines: stencil_gather, stencil_box_sum with BoxSumTable, stencil_max_magnitude,
// stencil_sum_type.
#include <cstring>
#include <type_traits>

#include "core/parseint.h"
#include "core/tokens/tokens.h"
#include "memory/bits.h"
#include "memory/pockutil.h"
#include "memory/util.h"
#include "names/functions/rundfn.h"
#include "operators/stencil.h"
#include "scalar/sf.h"
#include "search/match.h"

namespace {

[[noreturn]] void stencil_kernels_fail(uint32_t en, int line) { err_raise(en, 0, 0, STENCIL_SOURCE, line); }

const char GATHER_BOOL_IO1[] = "{⎕io←0 ⋄ 2=⍺⍺⌺⍵⍵⊢0 2[⍵]}";
const char GATHER_BOOL_IO0[] = "{2=⍺⍺⌺⍵⍵⊢0 2[⍵]}";
const char STENCIL_KERNELS_BOOL_COLUMNS_MODEL[] = "{(⍴⍵)↑⍺⍺⌺⍵⍵⊢(1 8×⌈(⍴⍵)÷1 8)↑⍵}";

// Writes the window centred on [i;j] of the R × C matrix src (items of sz bytes) to dst, row
// after row, 0 where it passes an edge.
void gather_window(uint8_t *dst, const uint8_t *src, Word R, Word C, Word i, Word j, Word h, Word l, size_t sz) {
    Word top = i - h / 2, left = j - l / 2;
    bool inside = left >= 0 && left + l <= C;
    for (Word p = 0; p < h; p++, dst += l * sz) {
        Word r = top + p;
        if (r < 0 || r >= R) {
            memset(dst, 0, l * sz);
        } else if (inside) {
            memcpy(dst, src + (r * C + left) * sz, l * sz);
        } else {
            for (Word q = 0; q < l; q++) {
                Word c = left + q;
                if (c < 0 || c >= C) memset(dst + q * sz, 0, sz);
                else memcpy(dst + q * sz, src + (r * C + c) * sz, sz);
            }
        }
    }
}

}  // namespace

int stencil_gather(int form, Word h, Word l) {
    Word *arg = ws_ptr(Rarg());
    Word R = arg[3], C = arg[4];
    if (h > R || l > C) stencil_kernels_fail(EN_LENGTH, STL_GATHER_LENGTH);
    int type = ws_kind(arg) == BK_SIMPLE ? ws_elem_type(arg) : ET_POINTER;
    if (type == ET_BOOL) run_dfn_text(RUN_DFN_APPLY, quad_io() ? GATHER_BOOL_IO1 : GATHER_BOOL_IO0);
    if (type < ET_INT8 || type > ET_DOUBLE) return 0;
    size_t sz = ElementTypeInfoTable[type].size;
    Word windows = (Word)mul_checked((uint64_t)R, (uint64_t)C);
    Word window = h * l;
    if (form != TK_ENCLOSE) {
        Word n = (Word)mul_checked((uint64_t)windows, (uint64_t)window);
        Word *z = ws_alloc_array(type, form == TK_COMMA ? 3 : 4, n);
        pi_reg_set(REG_RSLT, ws_word(z));
        z[3] = R, z[4] = C;
        if (form == TK_COMMA) z[5] = window;
        else z[5] = h, z[6] = l;
        uint8_t *dst = reinterpret_cast<uint8_t *>(ws_array_data(z));
        const uint8_t *src = reinterpret_cast<const uint8_t *>(ws_array_data(ws_ptr(Rarg())));
        for (Word i = 0; i < R; i++)
            for (Word j = 0; j < C; j++, dst += window * sz) gather_window(dst, src, R, C, i, j, h, l, sz);
        return 1;
    }
    // Each window's allocation may move every block: the result and the argument are read
    // again from their registers, places in them kept as indices. Items not yet filled are 0.
    Word *z = pk_alloc_matrix(ET_POINTER, R, C);
    pi_reg_set(REG_RSLT, ws_word(z));
    for (Word k = 0; k < windows; k++) {
        Word *w = pk_alloc_matrix(type, h, l);
        ws_array_data(ws_ptr(Rslt()))[k] = ws_word(w);
        const uint8_t *src = reinterpret_cast<const uint8_t *>(ws_array_data(ws_ptr(Rarg())));
        gather_window(reinterpret_cast<uint8_t *>(ws_array_data(w)), src, R, C, k / C, k % C, h, l, sz);
    }
    return 1;
}

double stencil_max_magnitude(int type, Word count, const void *data) {
    if (type == ET_BOOL) return 1;
    if (type == ET_DOUBLE) return 1e12;
    if (count == 0) return 0;
    int64_t lo, hi;
    switch (type) {
    case ET_INT8: {
        int8_t a, b;
        minmax_scan(type, count, data, &a, &b);
        lo = a, hi = b;
        break;
    }
    case ET_INT16: {
        int16_t a, b;
        minmax_scan(type, count, data, &a, &b);
        lo = a, hi = b;
        break;
    }
    default: {
        int32_t a, b;
        minmax_scan(ET_INT32, count, data, &a, &b);
        lo = a, hi = b;
        break;
    }
    }
    return (double)(-lo > hi ? -lo : hi);
}

// ---- Box sum ----

namespace {

// The running sums of the argument's type S into the result type T; sums are formed in A (the
// double for a double result, else a 64-bit integer, which holds every partial sum exactly).
template <typename S, typename T> void box_sum(Word h, Word l) {
    using A = std::conditional_t<std::is_floating_point_v<T>, double, int64_t>;
    Word *arg = ws_ptr(Rarg());
    Word R = arg[3], C = arg[4], H = h / 2, L = l / 2;
    StencilItems<S> a{reinterpret_cast<const StencilData<S> *>(ws_array_data(arg)), C};
    T *z = reinterpret_cast<T *>(ws_array_data(ws_ptr(Rslt())));
    T *v = reinterpret_cast<T *>(ws_array_data(ws_ptr(reg_ctx.regs[REG_WORK].value)));
    // Down the columns.
    for (Word j = 0; j < C; j++) z[j] = 0;
    for (Word r = 0; r <= H; r++)
        for (Word j = 0; j < C; j++) z[j] = (T)((A)z[j] + (A)a.at(r, j));
    for (Word i = 1; i < R; i++) {
        T *row = z + i * C, *prev = row - C;
        if (i <= H) {
            for (Word j = 0; j < C; j++) row[j] = (T)((A)prev[j] + (A)a.at(i + H, j));
        } else if (i < R - H) {
            for (Word j = 0; j < C; j++) row[j] = (T)(((A)prev[j] + (A)a.at(i + H, j)) - (A)a.at(i - H - 1, j));
        } else {
            for (Word j = 0; j < C; j++) row[j] = (T)((A)prev[j] - (A)a.at(i - H - 1, j));
        }
    }
    // Along the rows.
    for (Word i = 0; i < R; i++) {
        T *row = z + i * C;
        memcpy(v, row, (size_t)C * sizeof(T));
        A sum = 0;
        for (Word j = 0; j <= L; j++) sum = sum + (A)v[j];
        row[0] = (T)sum;
        for (Word j = 1; j < C; j++) {
            if (j <= L) sum = sum + (A)v[j + L];
            else if (j < C - L) sum = sum + ((A)v[j + L] - (A)v[j - L - 1]);
            else sum = sum - (A)v[j - L - 1];
            row[j] = (T)sum;
        }
    }
}

typedef void (*BoxSumKernel)(Word h, Word l);
// By argument type (Boolean … double) and result type (int8 … double); null: not a pair.
const BoxSumKernel BoxSumTable[5][4] = {
    {box_sum<StencilBool, int8_t>, box_sum<StencilBool, int16_t>, box_sum<StencilBool, int32_t>, nullptr},
    {box_sum<int8_t, int8_t>, box_sum<int8_t, int16_t>, box_sum<int8_t, int32_t>, box_sum<int8_t, double>},
    {nullptr, box_sum<int16_t, int16_t>, box_sum<int16_t, int32_t>, box_sum<int16_t, double>},
    {nullptr, nullptr, box_sum<int32_t, int32_t>, box_sum<int32_t, double>},
    {nullptr, nullptr, nullptr, box_sum<double, double>},
};

}  // namespace

int stencil_sum_type(double bound) {
    return bound <= 127 ? ET_INT8 : bound <= 32767 ? ET_INT16 : bound <= 2147483647.0 ? ET_INT32 : ET_DOUBLE;
}

int stencil_box_sum(Word h, Word l) {
    Word *arg = ws_ptr(Rarg());
    Word R = arg[3], C = arg[4];
    if (R > INT32_MAX || C > INT32_MAX) stencil_kernels_fail(EN_LIMIT, STL_BOX_LIMIT);
    if (h > R || l > C) stencil_kernels_fail(EN_LENGTH, STL_BOX_LENGTH);
    int type = ws_kind(arg) == BK_SIMPLE ? ws_elem_type(arg) : ET_POINTER;
    if (type == ET_BOOL && C % 8) run_dfn_text(RUN_DFN_APPLY, STENCIL_KERNELS_BOOL_COLUMNS_MODEL);
    if (type < ET_BOOL || type > ET_DOUBLE) return 0;
    int result;
    if (type == ET_BOOL) {
        result = stencil_sum_type((double)(h * l));
        if (result == ET_DOUBLE) result = ET_INT32;
    } else {
        result = stencil_sum_type(stencil_max_magnitude(type, R * C, ws_array_data(arg)) * (double)h * (double)l);
        if (result < type) result = type;
    }
    BoxSumKernel kernel = BoxSumTable[type - ET_BOOL][result - ET_INT8];
    if (!kernel) return 0;
    pi_reg_set(REG_WORK, ws_word(ws_alloc_array(result, 1, C)));
    ws_ptr(reg_ctx.regs[REG_WORK].value)[3] = C;
    pi_reg_set(REG_RSLT, ws_word(pk_alloc_matrix(result, R, C)));
    kernel(h, l);
    sf_reg_drop(REG_WORK);
    return 1;
}
