// Typed scan kernels: plus-, times-, maximum- and minimum-scan over the raw data of int8,
// int16, int32 and double arguments, and the zero test that decides how divide-scan runs.
//
// Plan:
//  - The scan has allocated Rslt (the argument's shape, the result type of the scalar kernel
//    it chose); a kernel reads Rarg's data and writes Rslt's in one pass, left to right along
//    the axis: along contiguous vectors (spacing 1) through an accumulator, otherwise by whole
//    rows, each result row the step of the row before it and the argument's row, so that every
//    load and store runs sequentially.
//  - max and min keep the source type. times needs a double result and plus a double or int32
//    one; any other result type answers 0 and the scan accumulates through the engine.
//  - int32 plus-scans add plainly while the axis is short enough that no prefix can leave
//    int32 (int8 axes of at most 16,777,216 items, int16 of at most 65,536), else in 64 bits
//    with the overflow gathered over runs of items; an overflow restarts the scan with the next
//    kernel.
//  - Doubles accumulate left to right, ((x0 + x1) + x2) + …, as the scan's definition on
//    associative functions allows.
//  - Minus- and divide-scan (op_scan_alternating) run in one pass too: item k of x0-(x1-(…-xk))
//    is x0-x1+x2-…±xk and of x0÷(x1÷(…÷xk)) is x0÷x1×x2÷…xk, so each result item is the one
//    before it plus or minus (times or divided by) the next argument item, by the parity of its
//    position. Integers are exact (an int32 result that leaves int32 restarts the scan with the
//    next kernel). A double prefix that underflows to zero or leaves the finite numbers, and any
//    zero item of divide-scan, make the kernel decline: the caller's prefix-by-prefix path then
//    gives those results (and their errors) as the definition does.
//
// Routines: op_scan_plus, op_scan_times, op_scan_max, op_scan_min (plain or overflow-trapping int32
// additions), op_no_zero_items.
#include "operators/kernels/redkern.h"

#include <cmath>
#include <cstring>
#include <type_traits>

#include "core/tokens/tokens.h"
#include "err.h"
#include "scalar/sf.h"
#include "memory/regs.h"

// Axis lengths up to which an int32 plus-scan of int8 or int16 items cannot overflow.
const int64_t SCAN_I8_PLAIN_LIMIT = 16777216, SCAN_I16_PLAIN_LIMIT = 65536;

// The scan of x into z with step(acc, item) → the next accumulator.
template <class T, class R, class Step>
static void scankern_scan_run(const T *x, R *z, int64_t count, int64_t spacing, int64_t block, Step step) {
    if (block <= 0) return;
    for (int64_t p = 0; p < count; p += block) {
        const T *xb = x + p;
        R *zb = z + p;
        if (spacing == 1) {
            R acc = (R)xb[0];
            zb[0] = acc;
            for (int64_t k = 1; k < block; k++) zb[k] = acc = step(acc, xb[k]);
        } else {
            for (int64_t j = 0; j < spacing; j++) zb[j] = (R)xb[j];
            for (int64_t i = spacing; i < block; i++) zb[i] = step(zb[i - spacing], xb[i]);
        }
    }
}

// The source of a scan as T and its result as R.
template <class T, class R, class Step>
static void scan_typed(int64_t count, int64_t spacing, int64_t block, Step step) {
    const T *x = reinterpret_cast<const T *>(ws_array_data(ws_ptr(Rarg())));
    R *z = reinterpret_cast<R *>(ws_array_data(ws_ptr(Rslt())));
    scankern_scan_run<T, R>(x, z, count, spacing, block, step);
}

// The same by the source's element type, with R chosen from it by Pick.
template <template <class> class Pick, class Step>
static void scan_by_source(int64_t count, int64_t spacing, int64_t block, Step step) {
    switch (ws_elem_type(ws_ptr(Rarg()))) {
    case ET_INT8:
        scan_typed<int8_t, typename Pick<int8_t>::type>(count, spacing, block, step);
        break;
    case ET_INT16:
        scan_typed<int16_t, typename Pick<int16_t>::type>(count, spacing, block, step);
        break;
    case ET_INT32:
        scan_typed<int32_t, typename Pick<int32_t>::type>(count, spacing, block, step);
        break;
    default: scan_typed<double, typename Pick<double>::type>(count, spacing, block, step); break;
    }
}

template <class T> struct SameType { typedef T type; };
template <class T> struct DoubleType { typedef double type; };
template <class T> struct Int32Type { typedef int32_t type; };

struct MaxScan {
    template <class T> T operator()(T a, T x) const { return x < a ? a : x; }
};
struct MinScan {
    template <class T> T operator()(T a, T x) const { return a < x ? a : x; }
};
struct TimesScan {
    template <class T> double operator()(double a, T x) const { return a * (double)x; }
};
struct PlusScan {
    template <class R, class T> R operator()(R a, T x) const { return a + (R)x; }
};

// Items between the checked plus-scan's overflow tests.
const int64_t SCAN_CHECK_RUN = 4096;

// v moved up by 2^31: below 2^32 exactly when v is an int32, so the OR of a run's moved values
// has a bit set above the low 32 when any of them left int32 (one add and one OR an item).
static inline uint64_t scan_offset_i32(int64_t v) { return (uint64_t)v + 0x80000000u; }

// The int32 plus-scan that may leave int32: each step adds in 64 bits and keeps the low half,
// gathering whether any prefix left int32; the gathered word is tested after every run, and an
// overflow restarts the scan with the next kernel (sf_overflow_retry), as i32_add_ovf does. A
// run adds at most 4096 items of 2^31 to a prefix within int32, so 64 bits always hold it.
template <class T>
static void scankern_checked_plus(const T *x, int32_t *z, int64_t count, int64_t spacing, int64_t block) {
    if (block <= 0) return;
    for (int64_t p = 0; p < count; p += block) {
        const T *xb = x + p;
        int32_t *zb = z + p;
        if (spacing == 1) {
            int64_t acc = xb[0];
            zb[0] = (int32_t)acc;
            for (int64_t k = 1; k < block;) {
                int64_t end = block - k > SCAN_CHECK_RUN ? k + SCAN_CHECK_RUN : block;
                uint64_t seen = 0;
                for (; k < end; k++) {
                    acc += xb[k];
                    zb[k] = (int32_t)acc;
                    seen |= scan_offset_i32(acc);
                }
                if (seen >> 32) sf_overflow_retry();
            }
        } else {
            for (int64_t j = 0; j < spacing; j++) zb[j] = (int32_t)xb[j];
            for (int64_t i = spacing; i < block;) {
                int64_t end = block - i > SCAN_CHECK_RUN ? i + SCAN_CHECK_RUN : block;
                uint64_t seen = 0;
                for (; i < end; i++) {
                    int64_t v = (int64_t)zb[i - spacing] + xb[i];
                    zb[i] = (int32_t)v;
                    seen |= scan_offset_i32(v);
                }
                if (seen >> 32) sf_overflow_retry();
            }
        }
    }
}

// Running minimum.
int op_scan_min(int64_t count, int64_t spacing, int64_t block) {
    scan_by_source<SameType>(count, spacing, block, MinScan());
    return 1;
}

// Running maximum.
int op_scan_max(int64_t count, int64_t spacing, int64_t block) {
    scan_by_source<SameType>(count, spacing, block, MaxScan());
    return 1;
}

// Running product into doubles.
int op_scan_times(int64_t count, int64_t spacing, int64_t block) {
    if (ws_elem_type(ws_ptr(Rslt())) != ET_DOUBLE) return 0;
    scan_by_source<DoubleType>(count, spacing, block, TimesScan());
    return 1;
}

// Running sum into doubles or int32.
int op_scan_plus(int64_t count, int64_t spacing, int64_t block) {
    int t = ws_elem_type(ws_ptr(Rarg())), rt = ws_elem_type(ws_ptr(Rslt()));
    if (rt == ET_DOUBLE) {
        scan_by_source<DoubleType>(count, spacing, block, PlusScan());
        return 1;
    }
    if (rt != ET_INT32 || t == ET_DOUBLE) return 0;
    int64_t axis = spacing > 0 ? block / spacing : 0;
    bool plain = (t == ET_INT8 && axis <= SCAN_I8_PLAIN_LIMIT) ||
                 (t == ET_INT16 && axis <= SCAN_I16_PLAIN_LIMIT);
    if (plain) {
        scan_by_source<Int32Type>(count, spacing, block, PlusScan());
        return 1;
    }
    const void *x = ws_array_data(ws_ptr(Rarg()));
    int32_t *z = reinterpret_cast<int32_t *>(ws_array_data(ws_ptr(Rslt())));
    switch (t) {
    case ET_INT8: scankern_checked_plus(static_cast<const int8_t *>(x), z, count, spacing, block); break;
    case ET_INT16: scankern_checked_plus(static_cast<const int16_t *>(x), z, count, spacing, block); break;
    default: scankern_checked_plus(static_cast<const int32_t *>(x), z, count, spacing, block); break;
    }
    return 1;
}

// The alternating running step of minus- (Minus) or divide-scan into R. false when a double
// result leaves the range the one-pass form keeps exact enough (the caller declines).
template <bool Minus, class T, class R>
static bool alternating_run(const T *x, R *z, int64_t count, int64_t spacing, int64_t block) {
    for (int64_t p = 0; p < count; p += block) {
        const T *xb = x + p;
        R *zb = z + p;
        for (int64_t j = 0; j < spacing; j++) zb[j] = (R)xb[j];
        int64_t n = spacing > 0 ? block / spacing : 0;
        for (int64_t k = 1; k < n; k++) {
            const T *xr = xb + k * spacing;
            R *zr = zb + k * spacing, *prev = zr - spacing;
            bool odd = k & 1;
            if constexpr (Minus && std::is_same_v<R, int32_t>) {
                bool bad = false;
                for (int64_t j = 0; j < spacing; j++) {
                    int64_t v = odd ? (int64_t)prev[j] - xr[j] : (int64_t)prev[j] + xr[j];
                    zr[j] = (int32_t)v;
                    bad |= v != (int32_t)v;
                }
                if (bad) sf_overflow_retry();
            } else {
                bool bad = false;
                for (int64_t j = 0; j < spacing; j++) {
                    double v;
                    if constexpr (Minus) v = odd ? prev[j] - (double)xr[j] : prev[j] + (double)xr[j];
                    else v = odd ? prev[j] / (double)xr[j] : prev[j] * (double)xr[j];
                    zr[j] = v;
                    bad |= !std::isfinite(v) || (!Minus && !std::isnormal(v));
                }
                if (bad) return false;
            }
        }
    }
    return true;
}

template <bool Minus, class T>
static int alternating_typed(int64_t count, int64_t spacing, int64_t block) {
    const T *x = reinterpret_cast<const T *>(ws_array_data(ws_ptr(Rarg())));
    void *z = ws_array_data(ws_ptr(Rslt()));
    switch (ws_elem_type(ws_ptr(Rslt()))) {
    case ET_DOUBLE: return alternating_run<Minus>(x, static_cast<double *>(z), count, spacing, block);
    case ET_INT32:
        if constexpr (Minus && !std::is_same_v<T, double>)
            return alternating_run<Minus>(x, static_cast<int32_t *>(z), count, spacing, block);
        return 0;
    default: return 0;
    }
}

template <bool Minus> static int alternating_by_source(int64_t count, int64_t spacing, int64_t block) {
    switch (ws_elem_type(ws_ptr(Rarg()))) {
    case ET_INT8: return alternating_typed<Minus, int8_t>(count, spacing, block);
    case ET_INT16: return alternating_typed<Minus, int16_t>(count, spacing, block);
    case ET_INT32: return alternating_typed<Minus, int32_t>(count, spacing, block);
    case ET_DOUBLE: return alternating_typed<Minus, double>(count, spacing, block);
    default: return 0;
    }
}

int op_scan_alternating(int code, int64_t count, int64_t spacing, int64_t block) {
    if (block <= 0 || spacing <= 0) return 0;
    Word *a = ws_ptr(Rarg());
    int type = ws_elem_type(a);
    if (type < ET_INT8 || type > ET_DOUBLE) return 0;
    if (code == TK_MINUS) return alternating_by_source<true>(count, spacing, block);
    if (code != TK_DIVIDE || !op_no_zero_items(type, count, ws_array_data(a))) return 0;
    return alternating_by_source<false>(count, spacing, block);
}

// Whether no item is zero.
template <class T> static int none_zero(const T *x, int64_t n) {
    for (int64_t i = 0; i < n; i++)
        if (x[i] == 0) return 0;
    return 1;
}

int op_no_zero_items(int type, int64_t count, const void *data) {
    switch (type) {
    case ET_BOOL: {
        const uint8_t *b = static_cast<const uint8_t *>(data);
        for (int64_t i = 0; i < count >> 3; i++)
            if (b[i] != 0xFF) return 0;
        int rest = (int)(count & 7);
        uint8_t mask = (uint8_t)(0xFF00 >> rest);
        return !rest || (b[count >> 3] & mask) == mask;
    }
    case ET_INT8: return none_zero(static_cast<const int8_t *>(data), count);
    case ET_INT16: return none_zero(static_cast<const int16_t *>(data), count);
    case ET_INT32: return none_zero(static_cast<const int32_t *>(data), count);
    case ET_DOUBLE: return none_zero(static_cast<const double *>(data), count);
    case ET_COMPLEX: return none_zero(static_cast<const double *>(data), 2 * count);
    default: err_raise(EN_DOMAIN, 0, 0, "op", OPL_NO_ZERO_TYPE);
    }
}
