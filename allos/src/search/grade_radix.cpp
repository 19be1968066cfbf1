// Counting and radix kernels of the monadic grade: they sort major cells by a key of fixed
// width without comparing cells, and give exactly the comparison sorts' permutation (ascending
// or descending, equal cells in index order), written straight in the final index type and
// already in ⎕IO.
//
// Plan:
// - Boolean vectors: count the ones (POPCNT when the processor has it), then one pass that
//   sends each index to the zeros' or the ones' cursor.
// - One-byte cells: 256 counters, first positions by walking the byte values in key order
//   (signed for int8, unsigned otherwise), one placing pass.
// - int16 and int32 vectors whose range r is below 2n: a counting sort over the range. Grade
//   up of a permutation of ⎕IO … n-1+⎕IO first tries to place every index at its value (the
//   inverse permutation, one pass); one repeated value and it counts instead.
// - Cells of 2, 4 and 8 bytes: least-significant-digit radix sort with 16-bit digits, one
//   counting pass per digit (65536 int64 counters, 512 KB). Signedness and byte order are
//   never transformed in the keys: they are the start and direction of the bucket walk. The
//   top digit of a double takes the IEEE pass (negative buckets filled from their ends) and
//   the runs of equal negative keys it reverses are reversed back. A key of -0 reads as +0,
//   so -0 and 0 are equal here as in the comparison sorts.
// - Vectors of doubles, int64 and int32 (up to 2³¹-1 items) sort the keys themselves instead:
//   each item made an unsigned key of the grade's order, then byte digits, least significant
//   first, every pass moving key and index together (the passes above read the keys in index
//   order, one cache miss per item); digits all keys share are skipped. 8-bit digits keep the
//   256 buckets' write positions within the first-level cache; software write-combining
//   buffers and 11-bit digits (6 passes instead of 8) both ran slower here. ⍋ of 10⁶ doubles:
//   53 → 27 ms; of 10⁶ random int32: 22.6 → 16.3 ms.
// - Not done: no vector instructions in the passes; the placing loops are the cost.
//
// Routines: grade_bool_vector, grade_count_bytes, grade_small_range, grade_radix2, grade_radix4,
// grade_radix8 (vectors of doubles and int64 sort their own order-preserving keys by byte digits,
// key64_sort); the pass machinery shared with sort (radix_plan, radix_positions, byte_order).
#include <cstring>
#include <type_traits>
#include <utility>

#include "memory/bits.h"
#include "memory/regs.h"
#include "memory/util.h"
#include "search/grade.h"
#include "search/match.h"
#include "search/minmax.h"
#include "sysfns/delay.h"


// Index type of the kernels that write by n.
static int index_type_by_n(int64_t n) { return grade_index_type(n, 1); }

static uint8_t *grade_radix_new_result(int type, int64_t n) {
    Word *z = ws_alloc_array(type, 1, n);
    Rslt() = ws_word(z);
    return reinterpret_cast<uint8_t *>(ws_array_data(z));
}

static uint8_t *result_data() { return reinterpret_cast<uint8_t *>(ws_array_data(ws_ptr(Rslt()))); }

// A work vector of words in Rwork; its data (moves with compaction: read it after allocating).
static int64_t *new_work(int64_t words) {
    Word *w = ws_alloc_array(ET_INT64, 1, words);
    reg_ctx.regs[REG_WORK].value = ws_word(w);
    return reinterpret_cast<int64_t *>(ws_array_data(w));
}
static int64_t *work_data() { return reinterpret_cast<int64_t *>(ws_array_data(ws_ptr(reg_ctx.regs[REG_WORK].value))); }
static void drop_work() { slot_release(&reg_ctx.regs[REG_WORK].value); }

// Calls body with a typed pointer to the result's data for each index type.
template <class Body> static void by_index_type(int type, uint8_t *d, Body body) {
    switch (type) {
    case ET_INT8: body(reinterpret_cast<int8_t *>(d)); break;
    case ET_INT16: body(reinterpret_cast<int16_t *>(d)); break;
    case ET_INT32: body(reinterpret_cast<int32_t *>(d)); break;
    case ET_INT64: body(reinterpret_cast<int64_t *>(d)); break;
    default: body(reinterpret_cast<double *>(d)); break;
    }
}

// ---- Boolean vectors ----

// The result of n indices typed by the largest, n - 1 + ⎕IO, for the counting kernels.
struct CountResult {
    int64_t n;
    int io, type;
    uint8_t *z;
};
static CountResult new_counted_result() {
    CountResult r;
    r.n = GradeAcc.shape[0];
    r.io = quad_io();
    r.type = grade_index_type(r.n - 1 + r.io, 0);
    r.z = grade_radix_new_result(r.type, r.n);
    return r;
}

void grade_bool_vector(int direction) {
    // Plain locals, not a structured binding: the lambdas below capture them, which clang 14
    // (the fuzzing tree's compiler) does not allow of bindings.
    const CountResult r = new_counted_result();
    const int64_t n = r.n;
    const int io = r.io;
    const uint8_t *d = GradeAcc.data;
    int64_t ones = (int64_t)bitcount_range(reinterpret_cast<const uint64_t *>(d), 0, (uint64_t)n);
    int64_t zeros_at = direction == 1 ? 0 : ones, ones_at = direction == 1 ? n - ones : 0;
    by_index_type(r.type, r.z, [&](auto *t) {
        typedef std::remove_reference_t<decltype(*t)> I;
        int64_t c0 = zeros_at, c1 = ones_at;  // locals: the stores cannot alias them
        for (int64_t j = 0; j < n; j++) {
            I v = (I)(io + j);
            if ((d[j >> 3] >> (7 - (j & 7))) & 1) t[c1++] = v;
            else t[c0++] = v;
        }
    });
}

// ---- One-byte cells ----

// The byte values in key order: unsigned, or signed for int8; ascending or descending.
void byte_order(int type, int direction, uint8_t *order) {
    for (int k = 0; k < 256; k++) {
        int v = direction == 1 ? k : 255 - k;
        order[k] = (uint8_t)(type == ET_INT8 ? v ^ 0x80 : v);
    }
}

void grade_count_bytes(int direction) {
    const CountResult r = new_counted_result();
    const int64_t n = r.n;
    const int io = r.io;
    const uint8_t *d = GradeAcc.data;
    int64_t pos[256] = {};
    for (int64_t j = 0; j < n; j++) pos[d[j]]++;
    uint8_t order[256];
    byte_order(GradeAcc.elem_type, direction, order);
    int64_t at = 0;
    for (int k = 0; k < 256; k++) {
        int64_t c = pos[order[k]];
        pos[order[k]] = at;
        at += c;
    }
    by_index_type(r.type, r.z, [&](auto *t) {
        for (int64_t j = 0; j < n; j++) t[pos[d[j]]++] = (std::remove_reference_t<decltype(*t)>)(io + j);
    });
}

// ---- Narrow-range integer vectors ----

template <class T, class I, class U>
static void small_range_fill(I *t, const T *d, int64_t n, int64_t m, int64_t r, int direction, int io) {
    // Permutation test (grade up): each index at its value's place, the first repeat gives up.
    if (direction == 1 && m == io && r == n) {
        U *mark = reinterpret_cast<U *>(t);
        memset(t, 0xFF, (size_t)n * sizeof(I));
        int64_t j = 0;
        for (; j < n; j++) {
            int64_t at = (int64_t)d[j] - io;
            if (mark[at] != (U)~(U)0) break;
            t[at] = (I)(io + j);
        }
        if (j == n) return;
    }
    // Counting: counters of the result's width in Rwork.
    new_work((r * (int64_t)sizeof(I) + 7) / 8);
    d = reinterpret_cast<const T *>(GradeAcc.data);
    t = reinterpret_cast<I *>(result_data());
    U *cnt = reinterpret_cast<U *>(work_data());
    memset(cnt, 0, (size_t)r * sizeof(U));
    for (int64_t j = 0; j < n; j++) cnt[(int64_t)d[j] - m]++;
    U at = 0;
    for (int64_t k = 0; k < r; k++) {
        int64_t v = direction == 1 ? k : r - 1 - k;
        U c = cnt[v];
        cnt[v] = at;
        at = (U)(at + c);
    }
    for (int64_t j = 0; j < n; j++) t[cnt[(int64_t)d[j] - m]++] = (I)(io + j);
    drop_work();
}

template <class T> static int small_range(int direction, int64_t n, int h) {
    T lo, hi;
    minmax_scan(GradeAcc.elem_type, n, GradeAcc.data, &lo, &hi);
    int64_t m = lo, r = (int64_t)hi - (int64_t)lo + 1;
    if (r >= 2 * n) return 0;
    int io = quad_io();
    int type = h == 1 ? ET_INT8 : h == 2 ? ET_INT16 : h == 4 ? ET_INT32 : ET_DOUBLE;
    uint8_t *z = grade_radix_new_result(type, n);
    const T *d = reinterpret_cast<const T *>(GradeAcc.data);
    switch (type) {
    case ET_INT8: small_range_fill<T, int8_t, uint8_t>((int8_t *)z, d, n, m, r, direction, io); break;
    case ET_INT16: small_range_fill<T, int16_t, uint16_t>((int16_t *)z, d, n, m, r, direction, io); break;
    case ET_INT32: small_range_fill<T, int32_t, uint32_t>((int32_t *)z, d, n, m, r, direction, io); break;
    default: small_range_fill<T, double, uint64_t>((double *)z, d, n, m, r, direction, io); break;
    }
    return 1;
}

int grade_small_range(int direction, Word n, int h) {
    if (GradeAcc.rank != 1) return 0;
    if (GradeAcc.elem_type == ET_INT16) return small_range<int16_t>(direction, n, h);
    if (GradeAcc.elem_type == ET_INT32) return small_range<int32_t>(direction, n, h);
    return 0;
}

// ---- Radix passes ----

static const uint16_t RadixWalkStart[8] = {0x0000, 0xFFFF, 0x8000, 0x7FFF, 0x0000, 0xFFFF, 0x8080, 0x7F7F};

int radix_mode_of(int type, int dir) {
    switch (type) {
    case ET_CHAR16: return dir;
    case ET_INT16: return RM_SIGNED16 + dir;
    case ET_INT8: return RM_SIGNED_BYTES + dir;
    default: return RM_BYTES + dir;  // classic and char8 characters, Boolean byte strings
    }
}

// Turns the 65536 counts into bucket positions by walking the digit values in key order. The
// IEEE walk gives negative digits (top bit set) end positions.
void radix_positions(int64_t *cnt, int mode) {
    int64_t at = 0;
    if (mode & RM_IEEE) {
        auto first = [&](int v) { int64_t c = cnt[v]; cnt[v] = at; at += c; };
        auto end = [&](int v) { at += cnt[v]; cnt[v] = at; };
        if (!(mode & RM_DOWN)) {
            for (int v = 0xFFFF; v >= 0x8000; v--) end(v);
            for (int v = 0; v <= 0x7FFF; v++) first(v);
        } else {
            for (int v = 0x7FFF; v >= 0; v--) first(v);
            for (int v = 0x8000; v <= 0xFFFF; v++) end(v);
        }
        return;
    }
    uint16_t start = RadixWalkStart[mode & 7];
    int step = (mode & RM_DOWN) ? -1 : 1;
    int shift_in = (mode & RM_BYTES) ? 8 : 0, shift_out = 8 - shift_in;
    uint8_t outer = (uint8_t)(start >> shift_out), inner0 = (uint8_t)(start >> shift_in);
    for (int o = 0; o < 256; o++, outer = (uint8_t)(outer + step)) {
        uint8_t inner = inner0;
        for (int i = 0; i < 256; i++, inner = (uint8_t)(inner + step)) {
            int v = (outer << shift_out) | (inner << shift_in);
            int64_t c = cnt[v];
            cnt[v] = at;
            at += c;
        }
    }
}

// One counting pass: indices (in ⎕IO) from in (or 0 … n-1 when in is null) placed into out by
// the digit, stably. Keys are addressed by index - ⎕IO.
template <int W, bool Dbl, class I>
static void radix_index_pass(int64_t n, int64_t *cnt, int digit, const uint8_t *keys, const I *in,
                             I *out, int mode, int io) {
    memset(cnt, 0, RADIX_BUCKETS * sizeof(int64_t));
    for (int64_t k = 0; k < n; k++) cnt[key_digit<W, Dbl>(keys, k, digit)]++;
    radix_positions(cnt, mode);
    bool ieee = mode & RM_IEEE;
    for (int64_t j = 0; j < n; j++) {
        int64_t k = in ? (int64_t)in[j] - io : j;
        uint16_t v = key_digit<W, Dbl>(keys, k, digit);
        if (ieee && (v & 0x8000)) out[--cnt[v]] = (I)(k + io);
        else out[cnt[v]++] = (I)(k + io);
    }
}

// After the IEEE pass: the runs of equal negative keys came out in reverse index order.
template <class I> static void repair_negative_runs(I *t, int64_t n, const uint8_t *keys, int direction, int io) {
    auto key = [&](int64_t j) {
        uint64_t b;
        memcpy(&b, keys + ((int64_t)t[j] - io) * 8, 8);
        return b == NEG_ZERO_BITS ? 0 : b;
    };
    int64_t neg = 0;
    for (int64_t k = 0; k < n; k++) neg += key(k) >> 63;
    int64_t lo = direction == 1 ? 0 : n - neg, hi = direction == 1 ? neg : n;
    for (int64_t j = lo; j < hi;) {
        int64_t e = j + 1;
        while (e < hi && key(e) == key(j)) e++;
        for (int64_t a = j, b = e - 1; a < b; a++, b--) std::swap(t[a], t[b]);
        j = e;
    }
}

int radix_plan(int w, int type, int dir, RadixPass *p) {
    int m = radix_mode_of(type, dir);
    switch (w) {
    case 2: p[0] = {0, m}; return 1;
    case 4:
        if (type == ET_INT32) p[0] = {0, dir}, p[1] = {1, RM_SIGNED16 + dir};
        else if (type == ET_CHAR32) p[0] = {0, dir}, p[1] = {1, dir};
        else p[0] = {1, m}, p[1] = {0, m};
        return 2;
    default:
        if (type == ET_INT32) p[0] = {2, dir}, p[1] = {3, RM_SIGNED16 + dir}, p[2] = {0, dir}, p[3] = {1, RM_SIGNED16 + dir};
        else if (type == ET_CHAR32) p[0] = {2, dir}, p[1] = {3, dir}, p[2] = {0, dir}, p[3] = {1, dir};
        else if (type == ET_INT64) p[0] = {0, dir}, p[1] = {1, dir}, p[2] = {2, dir}, p[3] = {3, RM_SIGNED16 + dir};
        else if (type == ET_DOUBLE) p[0] = {0, dir}, p[1] = {1, dir}, p[2] = {2, dir}, p[3] = {3, RM_IEEE + dir};
        else p[0] = {3, m}, p[1] = {2, m}, p[2] = {1, m}, p[3] = {0, m};
        return 4;
    }
}

template <int W, class I> static void radix_run(int direction, int64_t n, int type) {
    int io = quad_io();
    int dir = direction == 1 ? 0 : 1;
    RadixPass plan[4];
    int passes = radix_plan(W, type, dir, plan);
    int64_t slots = passes > 1 ? ((int64_t)sizeof(I) * n + 7) / 8 : 0;
    new_work(RADIX_BUCKETS + slots);
    int64_t *cnt = work_data();
    I *scratch = reinterpret_cast<I *>(cnt + RADIX_BUCKETS);
    I *z = reinterpret_cast<I *>(result_data());
    const uint8_t *keys = GradeAcc.data;
    const I *in = nullptr;
    bool dbl = type == ET_DOUBLE;
    for (int k = 0; k < passes; k++) {
        I *out = (passes - 1 - k) % 2 ? scratch : z;
        if (dbl && W == 8) radix_index_pass<W, true, I>(n, cnt, plan[k].digit, keys, in, out, plan[k].mode, io);
        else radix_index_pass<W, false, I>(n, cnt, plan[k].digit, keys, in, out, plan[k].mode, io);
        in = out;
    }
    if (dbl && W == 8) repair_negative_runs(z, n, keys, direction, io);
    drop_work();
}

// ---- Vectors of doubles, int64 and int32: sorting the keys themselves ----

// An item as an unsigned key of the grade's order: a double's -0 made +0, then positive
// numbers with the sign bit set and negative ones complemented; an integer has its sign bit
// flipped. Grade down complements the key, so equal items keep their index order both ways.
template <class T, bool Down> static inline auto key_of(T x) {
    if constexpr (std::is_same_v<T, double>) {
        uint64_t b;
        memcpy(&b, &x, 8);
        if (b == NEG_ZERO_BITS) b = 0;
        b = (b >> 63) ? ~b : b | NEG_ZERO_BITS;
        return Down ? ~b : b;
    } else if constexpr (std::is_same_v<T, int64_t>) {
        uint64_t b = (uint64_t)x ^ NEG_ZERO_BITS;
        return Down ? ~b : b;
    } else {
        uint32_t b = (uint32_t)x ^ 0x80000000u;
        return Down ? ~b : b;
    }
}

// Counts digit d of every key in one pass, for all digits of the key at once.
template <class K, size_t... D> static inline void count_digits(uint32_t (*cnt)[256], K k, std::index_sequence<D...>) {
    ((cnt[D][(k >> (8 * D)) & 255]++), ...);
}

// Least-significant-digit radix sort of the keys with byte digits, each key carried with its
// index so that no pass reads the argument out of order. One reading pass counts every digit;
// a digit all keys share is skipped. The first pass reads the argument, the last writes only
// the indices, in ⎕IO and the result's type. Work: two key vectors and one index vector (two
// when the result is narrower than 32 bits); an int32 result serves as the other.
template <class T, bool Down, class I> static void key_sort(int64_t n, int io) {
    typedef decltype(key_of<T, Down>(T())) K;
    const int DIGITS = sizeof(K);
    const bool own_pair = sizeof(I) < 4;
    new_work((2 * n * (int64_t)sizeof(K) + (own_pair ? 2 : 1) * n * 4 + 7) / 8);
    K *ka = reinterpret_cast<K *>(work_data()), *kb = ka + n;
    uint32_t *ia = reinterpret_cast<uint32_t *>(kb + n);
    I *z = reinterpret_cast<I *>(result_data());
    uint32_t *ib = own_pair ? ia + n : reinterpret_cast<uint32_t *>(z);
    const T *src = reinterpret_cast<const T *>(GradeAcc.data);
    uint32_t cnt[DIGITS][256] = {};
    for (int64_t j = 0; j < n; j++) count_digits(cnt, key_of<T, Down>(src[j]), std::make_index_sequence<DIGITS>{});
    int digits[DIGITS], passes = 0;
    K first = key_of<T, Down>(src[0]);
    for (int d = 0; d < DIGITS; d++)
        if (cnt[d][(first >> (8 * d)) & 255] != (uint32_t)n) digits[passes++] = d;
    if (passes == 0) {
        for (int64_t j = 0; j < n; j++) z[j] = (I)(j + io);
        drop_work();
        return;
    }
    const K *ks = nullptr;
    const uint32_t *is = nullptr;
    for (int p = 0; p < passes; p++) {
        int shift = 8 * digits[p];
        uint32_t *c = cnt[digits[p]], at = 0;
        for (int v = 0; v < 256; v++) {
            uint32_t t = c[v];
            c[v] = at;
            at += t;
        }
        bool last = p == passes - 1;
        K *kd = p & 1 ? kb : ka;
        uint32_t *id = (passes - 1 - p) & 1 ? ia : ib;
        if (p == 0 && last) {
            for (int64_t j = 0; j < n; j++) z[c[(key_of<T, Down>(src[j]) >> shift) & 255]++] = (I)(j + io);
        } else if (p == 0) {
            for (int64_t j = 0; j < n; j++) {
                K k = key_of<T, Down>(src[j]);
                uint32_t o = c[(k >> shift) & 255]++;
                kd[o] = k;
                id[o] = (uint32_t)j;
            }
        } else if (last) {
            for (int64_t j = 0; j < n; j++) z[c[(ks[j] >> shift) & 255]++] = (I)((int64_t)is[j] + io);
        } else {
            for (int64_t j = 0; j < n; j++) {
                K k = ks[j];
                uint32_t o = c[(k >> shift) & 255]++;
                kd[o] = k;
                id[o] = is[j];
            }
        }
        ks = kd;
        is = id;
    }
    drop_work();
}

template <class I> static void key_sort_run(int direction, int64_t n) {
    int io = quad_io();
    bool up = direction == 1;
    switch (GradeAcc.elem_type) {
    case ET_DOUBLE: up ? key_sort<double, false, I>(n, io) : key_sort<double, true, I>(n, io); break;
    case ET_INT64: up ? key_sort<int64_t, false, I>(n, io) : key_sort<int64_t, true, I>(n, io); break;
    default: up ? key_sort<int32_t, false, I>(n, io) : key_sort<int32_t, true, I>(n, io); break;
    }
}

// Whether key_sort's work (two key vectors and 4 bytes of index per item) fits the workspace.
// The comparison kernels need a fifth of it, so a grade that fitted before still does: a work
// of more than a sixteenth of the workspace is measured (a compaction) before it is chosen.
static bool key_sort_fits(int w, int64_t n) {
    double bytes = (double)n * (2 * (w == 8 ? 8 : 4) + 4);
    if (bytes * 16 <= (double)ws_limit_bytes()) return true;
    return bytes + 65536 <= ws_available();
}

// Whether key_sort takes the argument: a vector (one item a cell) of doubles, int64 or int32
// whose indices fit 32 bits.
static bool key_sort_serves(int w, int64_t n) {
    int et = GradeAcc.elem_type;
    bool typed = w == 8 ? et == ET_DOUBLE || et == ET_INT64 : et == ET_INT32;
    return typed && GradeAcc.count == n && n <= INT32_MAX && key_sort_fits(w, n);
}

template <int W> static void grade_radix(int direction) {
    int64_t n = GradeAcc.shape[0];
    int type = index_type_by_n(n);
    grade_radix_new_result(type, n);
    int et = GradeAcc.elem_type;
    if (key_sort_serves(W, n)) {
        if (type == ET_INT32) key_sort_run<int32_t>(direction, n);
        else if (type == ET_INT16) key_sort_run<int16_t>(direction, n);
        else key_sort_run<int8_t>(direction, n);
        return;
    }
    switch (type) {
    case ET_INT8: radix_run<W, int8_t>(direction, n, et); break;
    case ET_INT16: radix_run<W, int16_t>(direction, n, et); break;
    case ET_INT32: radix_run<W, int32_t>(direction, n, et); break;
    default: radix_run<W, int64_t>(direction, n, et); break;
    }
}

void grade_radix2(int direction) { grade_radix<2>(direction); }
void grade_radix4(int direction) { grade_radix<4>(direction); }
void grade_radix8(int direction) { grade_radix<8>(direction); }
