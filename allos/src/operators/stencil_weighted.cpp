// Stencil weighted sums: {+/,w×⍵} and {+/⍪w×⍤2⊢⍵} (one or k filters of h × l weights), and
// their comparisons with a threshold {t R +/,w×⍵} (cellular automata), on matrices with two
// odd window sizes and steps of 1.
//
// Plan:
//  - The preparation is shared: the weights (the value of w now), the argument and the
//    threshold are checked (the errors are raised here even where the general model might
//    answer: scalar or misshapen weights, a vector threshold), the result type is chosen from
//    the bound max|item| × max|weight| × h × l, and the weights are converted once to doubles
//    in Wreg when they are not doubles already.
//  - Each sum is one double, formed from 0 by adding one product at a time in row-major order
//    of the window. With one filter the window is read in place (rows outside the matrix
//    skipped, columns outside tested only at the edges); with several it is first copied
//    into Wreg as doubles (0 outside) and reused for every filter.
//  - Sums of integers are exact and stored in the chosen integer type (truncation), then the
//    result is squeezed. Comparisons are made on the doubles without tolerance; > ≥ ≠ are
//    ≤ < = with every bit inverted afterwards. They are exact only when the sums are
//    integers below 2147483647 in magnitude; otherwise, under a nonzero ⎕CT and a nonzero
//    threshold, the kernel declines to the general model's tolerant comparison, and so it
//    does for a threshold that is not a whole number (a sum within ⎕CT of it would compare
//    unequal here and equal there).
//  - Boolean argument rows are read through the byte table; a column count that is not a
//    multiple of 8 is padded by the model the box sum uses.
//
// Routines: stencil_weighted_sum, stencil_weighted_compare, with SumTable and CompareTable.
#include <cmath>
#include <cstring>
#include <type_traits>

#include "core/parseint.h"
#include "core/tokens/tokens.h"
#include "memory/bits.h"
#include "memory/pockutil.h"
#include "names/functions/rundfn.h"
#include "scalar/sf.h"
#include "operators/stencil.h"
#include "sysfns/sysvar.h"

namespace {

[[noreturn]] void stencil_weighted_fail(uint32_t en, int line) { err_raise(en, 0, 0, STENCIL_SOURCE, line); }

const char BOOL_COLUMNS_MODEL[] = "{(⍴⍵)↑⍺⍺⌺⍵⍵⊢(1 8×⌈(⍴⍵)÷1 8)↑⍵}";

bool is_sum_type(int type) { return type >= ET_BOOL && type <= ET_DOUBLE; }

// Item i of a simple array of type Boolean … double as a double.
double stencil_weighted_item_double(const Word *a, Word i) {
    const void *d = ws_array_data(const_cast<Word *>(a));
    switch (ws_elem_type(a)) {
    case ET_BOOL: return (static_cast<const uint8_t *>(d)[i >> 3] >> (7 - (i & 7))) & 1;
    case ET_INT8: return static_cast<const int8_t *>(d)[i];
    case ET_INT16: return static_cast<const int16_t *>(d)[i];
    case ET_INT32: return static_cast<const int32_t *>(d)[i];
    default: return static_cast<const double *>(d)[i];
    }
}

// What the preparation hands the loops.
struct WeightedJob {
    Word R, C, h, l, k;
    double threshold;
    int result;          // element type of Rslt
    Word weights_at;     // byte offset in Wreg's data of the weights as doubles; -1: w itself
    Word window_at;      // byte offset in Wreg's data of the window area (k > 1)
};

// Checks, result type, scratch and result, for both kernels; 0 when it declines.
int prepare(Word h, Word l, int weights, int threshold, int compare, int form, WeightedJob *job) {
    Word wv = stencil_list_value(weights);
    if (!pi_is_array(wv)) return 0;
    Word *w = ws_ptr(wv);
    bool multi = form >= 4;
    int wr = ws_rank(w);
    if (wr != (multi ? 3 : 2)) stencil_weighted_fail(EN_RANK, STL_WEIGHTS_RANK);
    job->k = multi ? w[3] : 1;
    if (job->k == 0) stencil_weighted_fail(EN_LENGTH, STL_WEIGHTS_NONE);
    if (w[2 + wr - 1] != h || w[2 + wr] != l) stencil_weighted_fail(EN_LENGTH, STL_WEIGHTS_SHAPE);
    int wt = ws_kind(w) == BK_SIMPLE ? ws_elem_type(w) : ET_POINTER;
    if (!(ElementTypeInfoTable[wt].flags & ETF_NUMERIC)) stencil_weighted_fail(EN_DOMAIN, STL_WEIGHTS_DOMAIN);
    Word *arg = ws_ptr(Rarg());
    int at = ws_kind(arg) == BK_SIMPLE ? ws_elem_type(arg) : ET_POINTER;
    if (!(ElementTypeInfoTable[at].flags & ETF_NUMERIC)) stencil_weighted_fail(EN_DOMAIN, STL_ARG_DOMAIN);
    if (!is_sum_type(wt) || !is_sum_type(at)) return 0;
    job->R = arg[3], job->C = arg[4], job->h = h, job->l = l;
    if (job->R > INT32_MAX || job->C > INT32_MAX) stencil_weighted_fail(EN_LIMIT, STL_WEIGHTED_LIMIT);
    if (h > job->R || l > job->C) stencil_weighted_fail(EN_LENGTH, STL_WEIGHTED_LENGTH);
    if (compare) {
        Word tv = stencil_list_value(threshold);
        if (!pi_is_array(tv)) return 0;
        Word *t = ws_ptr(tv);
        if (ws_kind(t) != BK_SIMPLE || !is_sum_type(ws_elem_type(t))) return 0;
        if (ws_rank(t) != 0) stencil_weighted_fail(EN_RANK, STL_THRESHOLD_RANK);
        job->threshold = stencil_weighted_item_double(t, 0);
    }
    if (at == ET_BOOL && job->C % 8) run_dfn_text(RUN_DFN_APPLY, BOOL_COLUMNS_MODEL);
    Word n = (Word)mul_checked((uint64_t)(h * l), (uint64_t)job->k);
    double bound = stencil_max_magnitude(at, job->R * job->C, ws_array_data(arg)) *
                   stencil_max_magnitude(wt, n, ws_array_data(w)) * (double)h * (double)l;
    if (compare) {
        Word ctv = *sysvar_cell(SVN_CT);
        double ct = pi_is_block(ctv) ? pk_item_as_double(ws_ptr(ctv), 0, 1e-14) : 1e-14;
        double t = job->threshold;
        if (ct != 0 && ((bound >= 2147483647.0 && t != 0) || t != std::floor(t))) return 0;
        job->result = ET_BOOL;
    } else {
        job->result = stencil_sum_type(bound);
        int wider = at > wt ? at : wt;
        if (job->result < wider) job->result = wider;
    }
    // Scratch: the weights as doubles, then the window (several filters).
    Word bytes = 0;
    job->weights_at = -1;
    if (wt != ET_DOUBLE) {
        job->weights_at = 0;
        bytes = 8 * (wt == ET_BOOL ? (n + 7) / 8 * 8 : n);
    }
    job->window_at = bytes;
    if (job->k > 1) bytes += 8 * h * l;
    if (bytes) {
        Word *s = ws_alloc_array(ET_INT8, 1, bytes);
        s[3] = bytes;
        s[2] |= TF_SQUEEZED;
        pi_reg_set(REG_WORK, ws_word(s));
        w = ws_ptr(stencil_list_value(weights));
        double *to = reinterpret_cast<double *>(ws_array_data(s));
        if (wt == ET_BOOL) {
            const uint8_t *bits = reinterpret_cast<const uint8_t *>(ws_array_data(w));
            for (Word i = 0; i < n; i += 8) {
                const uint8_t *e = reinterpret_cast<const uint8_t *>(&ByteExpandTable[bits[i >> 3]]);
                for (int b = 0; b < 8; b++) to[i + b] = e[b];
            }
        } else if (wt != ET_DOUBLE) {
            for (Word i = 0; i < n; i++) to[i] = stencil_weighted_item_double(w, i);
        }
    }
    Word count = (Word)mul_checked(mul_checked((uint64_t)job->R, (uint64_t)job->C), (uint64_t)job->k);
    Word *z = ws_alloc_array(job->result, multi ? 3 : 2, count);
    z[3] = job->R, z[4] = job->C;
    if (multi) z[5] = job->k;
    if (job->result == ET_BOOL) memset(ws_array_data(z), 0, (size_t)(count + 7) / 8);
    pi_reg_set(REG_RSLT, ws_word(z));
    return 1;
}

// Every weighted sum in row-major order of the result, handed to out (its item number, the
// sum as a double).
template <typename S, typename Out> void weighted_loop(const WeightedJob &job, Word weights, Out out) {
    StencilItems<S> a{reinterpret_cast<const StencilData<S> *>(ws_array_data(ws_ptr(Rarg()))), job.C};
    uint8_t *scratch = reg_ctx.regs[REG_WORK].value
                           ? reinterpret_cast<uint8_t *>(ws_array_data(ws_ptr(reg_ctx.regs[REG_WORK].value)))
                           : nullptr;
    const double *w = job.weights_at < 0
                          ? reinterpret_cast<const double *>(ws_array_data(ws_ptr(stencil_list_value((int)weights))))
                          : reinterpret_cast<const double *>(scratch + job.weights_at);
    double *win = job.k > 1 ? reinterpret_cast<double *>(scratch + job.window_at) : nullptr;
    Word R = job.R, C = job.C, h = job.h, l = job.l, hl = h * l, n = 0;
    for (Word i = 0; i < R; i++) {
        for (Word j = 0; j < C; j++) {
            Word top = i - h / 2, left = j - l / 2;
            bool inside = left >= 0 && left + l <= C;
            if (job.k == 1) {
                double s = 0;
                for (Word p = 0; p < h; p++) {
                    Word r = top + p;
                    if (r < 0 || r >= R) continue;
                    const double *wr = w + p * l;
                    if (inside) {
                        for (Word q = 0; q < l; q++) s += (double)a.at(r, left + q) * wr[q];
                    } else {
                        for (Word q = 0; q < l; q++) {
                            Word c = left + q;
                            if (c >= 0 && c < C) s += (double)a.at(r, c) * wr[q];
                        }
                    }
                }
                out(n++, s);
                continue;
            }
            for (Word p = 0; p < h; p++) {
                Word r = top + p;
                for (Word q = 0; q < l; q++) {
                    Word c = left + q;
                    win[p * l + q] = r < 0 || r >= R || c < 0 || c >= C ? 0.0 : (double)a.at(r, c);
                }
            }
            for (Word f = 0; f < job.k; f++) {
                const double *wf = w + f * hl;
                double s = 0;
                for (Word t = 0; t < hl; t++) s += win[t] * wf[t];
                out(n++, s);
            }
        }
    }
}

template <typename S, typename E> void sum_kernel(const WeightedJob &job, Word weights) {
    E *z = reinterpret_cast<E *>(ws_array_data(ws_ptr(Rslt())));
    weighted_loop<S>(job, weights, [z](Word n, double s) { z[n] = (E)s; });
}

// Base comparisons of the threshold with the sums: 0 <, 1 ≤, 2 =.
template <typename S, int Cmp> void compare_kernel(const WeightedJob &job, Word weights) {
    uint8_t *z = reinterpret_cast<uint8_t *>(ws_array_data(ws_ptr(Rslt())));
    double t = job.threshold;
    weighted_loop<S>(job, weights, [z, t](Word n, double s) {
        bool bit = Cmp == 0 ? t < s : Cmp == 1 ? t <= s : t == s;
        if (bit) z[n >> 3] |= (uint8_t)(0x80 >> (n & 7));
    });
}

typedef void (*WeightedKernel)(const WeightedJob &job, Word weights);

// By argument type (Boolean … double) and result type (int8 … double); null: not a pair.
const WeightedKernel SumTable[5][4] = {
    {sum_kernel<StencilBool, int8_t>, sum_kernel<StencilBool, int16_t>, sum_kernel<StencilBool, int32_t>, sum_kernel<StencilBool, double>},
    {sum_kernel<int8_t, int8_t>, sum_kernel<int8_t, int16_t>, sum_kernel<int8_t, int32_t>, sum_kernel<int8_t, double>},
    {nullptr, sum_kernel<int16_t, int16_t>, sum_kernel<int16_t, int32_t>, sum_kernel<int16_t, double>},
    {nullptr, nullptr, sum_kernel<int32_t, int32_t>, sum_kernel<int32_t, double>},
    {nullptr, nullptr, nullptr, sum_kernel<double, double>},
};
// By argument type and base comparison.
const WeightedKernel CompareTable[5][3] = {
    {compare_kernel<StencilBool, 0>, compare_kernel<StencilBool, 1>, compare_kernel<StencilBool, 2>},
    {compare_kernel<int8_t, 0>, compare_kernel<int8_t, 1>, compare_kernel<int8_t, 2>},
    {compare_kernel<int16_t, 0>, compare_kernel<int16_t, 1>, compare_kernel<int16_t, 2>},
    {compare_kernel<int32_t, 0>, compare_kernel<int32_t, 1>, compare_kernel<int32_t, 2>},
    {compare_kernel<double, 0>, compare_kernel<double, 1>, compare_kernel<double, 2>},
};

int arg_row() { return ws_elem_type(ws_ptr(Rarg())) - ET_BOOL; }

}  // namespace

int stencil_weighted_sum(Word h, Word l, int weights, int form) {
    WeightedJob job;
    if (!prepare(h, l, weights, 0, 0, form, &job)) return 0;
    WeightedKernel kernel = SumTable[arg_row()][job.result - ET_INT8];
    if (!kernel) {
        sf_reg_drop(REG_WORK);
        sf_reg_drop(REG_RSLT);
        return 0;
    }
    kernel(job, weights);
    sf_reg_drop(REG_WORK);
    pk_squeeze(ws_ptr(Rslt()));
    return 1;
}

int stencil_weighted_compare(Word h, Word l, int weights, int threshold, int compare, int form) {
    WeightedJob job;
    if (!prepare(h, l, weights, threshold, compare, form, &job)) return 0;
    // > ≥ ≠ are ≤ < = negated.
    static const int Base[6] = {0, 1, 2, 0, 1, 2};
    static const bool Negated[6] = {false, false, false, true, true, true};
    int c = compare - TK_LESS;
    CompareTable[arg_row()][Base[c]](job, weights);
    sf_reg_drop(REG_WORK);
    if (Negated[c]) {
        Word *z = ws_ptr(Rslt());
        Word bits = ws_array_count(z);
        uint8_t *d = reinterpret_cast<uint8_t *>(ws_array_data(z));
        for (Word b = 0; b < (bits + 7) / 8; b++) d[b] = (uint8_t)~d[b];
    }
    return 1;
}
