// Sorted values for the sort idioms ({⍵[⍋⍵]}, {⍵[⍒⍵]}): the argument with its major cells in
// order, made directly instead of grading and indexing.
//
// Plan (by the width w of a major cell in bytes, as the grade chooses):
// - Boolean vectors: count the ones, write the zeros and ones as whole bytes.
// - w = 1: 256 counters, each byte value written as often as it was counted (signed order for
//   int8).
// - w = 2 and 4: int16 and int32 vectors of a range below twice their length are counted over
//   the range; everything else takes the grade's 16-bit-digit radix passes, moving the keys
//   themselves (the IEEE pass included, whose reversal of equal keys does not show).
// - w = 8: the radix passes. A double -0 sorts with 0 and is written as 0, so the result is
//   ⍵[⍋⍵] item for item.
// - Any other width (complex, decimal, rational, wide cells) is declined: answer 0, nothing
//   allocated, and the idiom grades and indexes instead. Nested arrays with items are refused.
//
// Routine: sort_values, by counting and radix passes over the keys themselves.
#include <cstring>

#include "core/parseint.h"
#include "err.h"
#include "memory/bits.h"
#include "memory/regs.h"
#include "search/grade.h"
#include "search/match.h"
#include "search/minmax.h"

// A new array of the argument's type and shape in Rslt; its data.
static uint8_t *new_like_argument() {
    Word *z = ws_alloc_array(GradeAcc.elem_type, GradeAcc.rank, GradeAcc.count);
    for (int i = 0; i < GradeAcc.rank; i++) z[3 + i] = GradeAcc.shape[i];
    Rslt() = ws_word(z);
    return reinterpret_cast<uint8_t *>(ws_array_data(z));
}

static void sort_bool_vector(int direction) {
    int64_t n = GradeAcc.count;
    uint8_t *z = new_like_argument();
    const uint8_t *d = GradeAcc.data;
    int64_t ones = (int64_t)bitcount_range(reinterpret_cast<const uint64_t *>(d), 0, (uint64_t)n);
    // The first `lead` bits hold the first value, the rest the other.
    int64_t lead = direction == 1 ? n - ones : ones;
    uint8_t first = direction == 1 ? 0x00 : 0xFF;
    int64_t bytes = (n + 7) / 8;
    memset(z, first, (size_t)(lead / 8));
    memset(z + lead / 8, (uint8_t)~first, (size_t)(bytes - lead / 8));
    if (lead % 8) z[lead / 8] = (uint8_t)(first ? 0xFF00 >> (lead % 8) : 0xFF >> (lead % 8));
    if (n % 8) z[bytes - 1] &= (uint8_t)(0xFF00 >> (n % 8));
}

static void sort_count_bytes(int direction) {
    int64_t n = GradeAcc.shape[0];
    uint8_t *z = new_like_argument();
    const uint8_t *d = GradeAcc.data;
    int64_t cnt[256] = {};
    for (int64_t j = 0; j < n; j++) cnt[d[j]]++;
    uint8_t order[256];
    byte_order(GradeAcc.elem_type, direction, order);
    for (int k = 0; k < 256; k++) {
        memset(z, order[k], (size_t)cnt[order[k]]);
        z += cnt[order[k]];
    }
}

template <class T> static int sort_small_range(int direction) {
    if (GradeAcc.rank != 1) return 0;
    int64_t n = GradeAcc.count;
    T lo, hi;
    minmax_scan(GradeAcc.elem_type, n, GradeAcc.data, &lo, &hi);
    int64_t r = (int64_t)hi - (int64_t)lo + 1;
    if (r >= 2 * n) return 0;
    new_like_argument();
    Word *w = ws_alloc_array(ET_INT64, 1, r);
    reg_ctx.regs[REG_WORK].value = ws_word(w);
    int64_t *cnt = reinterpret_cast<int64_t *>(ws_array_data(w));
    memset(cnt, 0, (size_t)r * 8);
    const T *d = reinterpret_cast<const T *>(GradeAcc.data);
    T *z = reinterpret_cast<T *>(ws_array_data(ws_ptr(Rslt())));
    for (int64_t j = 0; j < n; j++) cnt[(int64_t)d[j] - lo]++;
    for (int64_t k = 0; k < r; k++) {
        int64_t v = direction == 1 ? k : r - 1 - k;
        for (int64_t c = cnt[v]; c > 0; c--) *z++ = (T)(lo + v);
    }
    slot_release(&reg_ctx.regs[REG_WORK].value);
    return 1;
}

// One counting pass that moves whole keys of W bytes from in to out by one digit, stably.
template <int W, bool Dbl>
static void radix_value_pass(int64_t n, int64_t *cnt, int digit, const uint8_t *in, uint8_t *out, int mode) {
    memset(cnt, 0, RADIX_BUCKETS * sizeof(int64_t));
    for (int64_t k = 0; k < n; k++) cnt[key_digit<W, Dbl>(in, k, digit)]++;
    radix_positions(cnt, mode);
    bool ieee = mode & RM_IEEE;
    for (int64_t k = 0; k < n; k++) {
        uint16_t v = key_digit<W, Dbl>(in, k, digit);
        int64_t at = ieee && (v & 0x8000) ? --cnt[v] : cnt[v]++;
        memcpy(out + at * W, in + k * W, W);
        if (Dbl) {
            uint64_t bits;
            memcpy(&bits, out + at * W, 8);
            if (bits == NEG_ZERO_BITS) memset(out + at * W, 0, 8);
        }
    }
}

template <int W> static void sort_radix(int direction) {
    int64_t n = GradeAcc.shape[0];
    int type = GradeAcc.elem_type;
    RadixPass plan[4];
    int passes = radix_plan(W, type, direction == 1 ? 0 : 1, plan);
    new_like_argument();
    int64_t slots = passes > 1 ? (n * W + 7) / 8 : 0;
    Word *w = ws_alloc_array(ET_INT64, 1, RADIX_BUCKETS + slots);
    reg_ctx.regs[REG_WORK].value = ws_word(w);
    int64_t *cnt = reinterpret_cast<int64_t *>(ws_array_data(w));
    uint8_t *scratch = reinterpret_cast<uint8_t *>(cnt + RADIX_BUCKETS);
    uint8_t *z = reinterpret_cast<uint8_t *>(ws_array_data(ws_ptr(Rslt())));
    const uint8_t *in = GradeAcc.data;
    for (int k = 0; k < passes; k++) {
        uint8_t *out = (passes - 1 - k) % 2 ? scratch : z;
        if (W == 8 && type == ET_DOUBLE) radix_value_pass<W, true>(n, cnt, plan[k].digit, in, out, plan[k].mode);
        else radix_value_pass<W, false>(n, cnt, plan[k].digit, in, out, plan[k].mode);
        in = out;
    }
    slot_release(&reg_ctx.regs[REG_WORK].value);
}

int sort_values(int direction) {
    acc_open(&GradeAcc, &Rarg(), 0);
    acc_set_target(&GradeAcc, &Rarg(), GradeAcc.elem_type, 0);
    if (GradeAcc.rank == 0) err_raise(EN_RANK, 0, 0, GRADE_SOURCE, SORT_LINE_RANK);
    if (GradeAcc.count == 0) {
        pi_reg_set(REG_RSLT, ws_counted(Rarg()));
        return 1;
    }
    int type = GradeAcc.elem_type;
    if (type == ET_POINTER) err_raise(EN_DOMAIN, 0, 0, GRADE_SOURCE, SORT_LINE_NESTED);
    int64_t c = GradeAcc.count / GradeAcc.shape[0];
    int64_t w = c * ElementTypeInfoTable[type].size;
    if (type == ET_BOOL) {
        if (c == 1) {
            sort_bool_vector(direction);
            return 1;
        }
        if (c % 8) return 0;
        w = c / 8;
    }
    switch (w) {
    case 1: sort_count_bytes(direction); return 1;
    case 2:
        if (type != ET_INT16 || !sort_small_range<int16_t>(direction)) sort_radix<2>(direction);
        return 1;
    case 4:
        if (type != ET_INT32 || !sort_small_range<int32_t>(direction)) sort_radix<4>(direction);
        return 1;
    case 8: sort_radix<8>(direction); return 1;
    default: return 0;
    }
}
