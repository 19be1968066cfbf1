// Counting kernels (I-beams 9032, 9086, 9087, 9112, 9113): histograms of small integers and
// the sorts and grades built on them.
//
// Plan: 9112 counts int8 values into 256 bins by three loops (plain, four interleaved tables
// added at the end, a pointer walk); 9113 sums the counts in four 64-bit accumulators and
// writes their runs, so 9112 then 9113 sorts an int8 vector. 9032 counts index values in
// 1 … n (origin ⎕IO): Boolean data by one population count, other integers after one min/max
// pass has proved every value in range. 9086 and 9087 count int32 values over their range in a
// scratch table in the work register: the sort writes the runs, the grade turns the counts into
// starting positions and places each index (stable).
#include <algorithm>
#include <cstring>

#include "err.h"
#include "kernels/cpuid.h"
#include "memory/bits.h"
#include "memory/regs.h"
#include "memory/util.h"
#include "search/minmax.h"
#include "sysfns/ibeam/ibeamx.h"

// ---- 9112, 9113 ----

void ibx_histogram_int8(int32_t) {
    Word *r = ibx_arg(Rarg());
    if (!r || ws_rank(r) != 1) ibx_error(EN_RANK, IBXL_RIGHT);
    if (ws_kind(r) != BK_SIMPLE || ws_elem_type(r) != ET_INT8) ibx_error(EN_DOMAIN, IBXL_RIGHT);
    int32_t loop = 0;
    if (Larg()) {
        loop = ibx_small_scalar(Larg(), IBXL_LEFT);
        if (loop < 0 || loop > 2) ibx_error(EN_DOMAIN, IBXL_SELECTOR);
    }
    Word *z = ws_alloc_array(ET_INT32, 1, 256);
    int32_t *c = ibx_int32s(z);
    memset(c, 0, 256 * 4);
    r = ws_ptr(Rarg());
    Word n = ws_array_count(r);
    const int8_t *x = reinterpret_cast<const int8_t *>(ws_array_data(r));
    if (loop == 0) {
        for (Word i = 0; i < n; i++) c[x[i] + 128]++;
    } else if (loop == 1) {
        // Four tables, so that repeats of one value do not wait on each other's stores.
        static int32_t t[4][256];
        memset(t, 0, sizeof t);
        Word i = 0;
        for (; i + 4 <= n; i += 4)
            for (int k = 0; k < 4; k++) t[k][x[i + k] + 128]++;
        for (; i < n; i++) t[0][x[i] + 128]++;
        for (int v = 0; v < 256; v++) c[v] = t[0][v] + t[1][v] + t[2][v] + t[3][v];
    } else {
        for (const int8_t *end = x + n; x < end; x++) c[*x + 128]++;
    }
    ibx_result(z);
}

void ibx_rebuild_from_histogram(int32_t) {
    if (Larg()) ibx_error(EN_SYNTAX, IBXL_LEFT);
    Word *r = ibx_arg(Rarg());
    if (!r || ws_rank(r) != 1) ibx_error(EN_RANK, IBXL_RIGHT);
    if (ws_kind(r) != BK_SIMPLE || ws_elem_type(r) != ET_INT32) ibx_error(EN_DOMAIN, IBXL_RIGHT);
    if (ws_array_count(r) != 256) ibx_error(EN_LENGTH, IBXL_LENGTH);
    const int32_t *c = ibx_int32s(r);
    uint64_t sums[4] = {};
    bool negative = false;
    for (int step = 0; step < 64; step++)
        for (int k = 0; k < 4; k++) {
            int32_t v = c[4 * step + k];
            negative |= v < 0;
            sums[k] += (uint64_t)(uint32_t)v;
        }
    if (negative) ibx_error(EN_DOMAIN, IBXL_RIGHT);
    Word *z = ws_alloc_array(ET_INT8, 1, (Word)(sums[0] + sums[1] + sums[2] + sums[3]));
    c = ibx_int32s(ws_ptr(Rarg()));
    int8_t *out = reinterpret_cast<int8_t *>(ws_array_data(z));
    for (int v = 0; v < 256; v++) {
        memset(out, v - 128, (size_t)c[v]);
        out += c[v];
    }
    ibx_result(z);
}

// ---- 9032 ----

void ibx_index_counts(int32_t) {
    if (!Larg()) ibx_error(EN_SYNTAX, IBXL_NO_LEFT);
    Word *l = ibx_arg(Larg());
    if (ws_rank(l) != 0) ibx_error(EN_RANK, IBXL_LEFT);
    if (!ibx_simple(Larg()) || !ibx_int_type(ws_elem_type(l))) ibx_error(EN_DOMAIN, IBXL_LEFT);
    Word *r = ibx_simple(Rarg());
    if (!r || !ibx_int_type(ws_elem_type(r))) ibx_error(EN_DOMAIN, IBXL_RIGHT);
    int32_t n = ibx_first_int(l);
    if (n < 0) ibx_error(EN_DOMAIN, IBXL_LEFT);
    Word count = ws_array_count(r);
    if (n == 0 && count) ibx_error(EN_INDEX, IBXL_INDEX);
    if (count > 2147483647) ibx_error(EN_NONCE, IBXL_LIMIT);
    int io = quad_io();
    int64_t lo = 0, hi = -1;  // the smallest and largest value present
    Word ones = 0;
    if (count && ws_elem_type(r) == ET_BOOL) {
        const uint64_t *words = reinterpret_cast<const uint64_t *>(ws_array_data(r));
        ones = (Word)(cpu_features().leaf1_ecx & CPU1C_POPCNT ? bitcount_range_popcnt(words, 0, (uint64_t)count)
                                                               : bitcount_range_swar(words, 0, (uint64_t)count));
        lo = ones < count ? 0 : 1;
        hi = ones ? 1 : 0;
    } else if (count) {
        ibx_int_range(r, &lo, &hi);
    }
    if (count && (lo < io || hi >= (int64_t)io + n)) ibx_error(EN_INDEX, IBXL_INDEX);
    Word *z = ws_alloc_array(ET_INT32, 1, n);
    int32_t *c = ibx_int32s(z);
    memset(c, 0, (size_t)n * 4);
    r = ws_ptr(Rarg());
    if (count && ws_elem_type(r) == ET_BOOL) {
        if (ones) c[1 - io] = (int32_t)ones;
        if (ones < count) c[0 - io] = (int32_t)(count - ones);
    } else {
        for (Word i = 0; i < count; i++) c[ibx_int_at(r, i) - io]++;
    }
    ibx_result(z);
}

// ---- 9086, 9087 ----

// The checks of both, and the counts of the values over their range in the work register
// (none for an empty vector); answers the smallest value.
static int32_t count_range() {
    if (Larg()) ibx_error(EN_SYNTAX, IBXL_LEFT);
    Word *r = ibx_arg(Rarg());
    if (!r || ws_rank(r) != 1) ibx_error(EN_RANK, IBXL_RIGHT);
    if (ws_kind(r) != BK_SIMPLE || ws_elem_type(r) != ET_INT32) ibx_error(EN_DOMAIN, IBXL_RIGHT);
    Word n = ws_array_count(r);
    if (n == 0) return 0;
    int32_t lo, hi;
    minmax_scan(ET_INT32, n, ibx_int32s(r), &lo, &hi);
    Word range = (int64_t)hi - lo + 1;
    int32_t *c = ibx_int32s(ibx_scratch(ET_INT32, range));
    memset(c, 0, (size_t)range * 4);
    const int32_t *x = ibx_int32s(ws_ptr(Rarg()));
    for (Word i = 0; i < n; i++) c[(int64_t)x[i] - lo]++;
    return lo;
}

void ibx_counting_sort(int32_t) {
    int32_t lo = count_range();
    Word n = ws_array_count(ws_ptr(Rarg()));
    Word *z = ws_alloc_array(ET_INT32, 1, n);
    if (n) {
        Word *t = ws_ptr(ibx_work());
        const int32_t *c = ibx_int32s(t);
        int32_t *out = ibx_int32s(z);
        for (Word k = 0, range = ws_array_count(t); k < range; k++)
            out = std::fill_n(out, c[k], (int32_t)(lo + k));
    }
    ibx_scratch_release();
    ibx_result(z);
}

void ibx_counting_grade(int32_t) {
    int32_t lo = count_range();
    Word n = ws_array_count(ws_ptr(Rarg()));
    Word *z = ws_alloc_array(ET_INT32, 1, n);
    if (n) {
        Word *t = ws_ptr(ibx_work());
        int32_t *position = ibx_int32s(t);
        int32_t start = 0;
        for (Word k = 0, range = ws_array_count(t); k < range; k++) {
            int32_t c = position[k];
            position[k] = start;
            start += c;
        }
        const int32_t *x = ibx_int32s(ws_ptr(Rarg()));
        int32_t *out = ibx_int32s(z);
        int io = quad_io();
        for (Word i = 0; i < n; i++) out[position[(int64_t)x[i] - lo]++] = (int32_t)(i + io);
    }
    ibx_scratch_release();
    ibx_result(z);
}
