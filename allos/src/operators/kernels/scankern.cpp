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
#include "operators/kernels/redkern.h"

#include <cstring>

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
                bool bad = false;
                for (; k < end; k++) {
                    acc += xb[k];
                    zb[k] = (int32_t)acc;
                    bad |= acc != (int32_t)acc;
                }
                if (bad) sf_overflow_retry();
            }
        } else {
            for (int64_t j = 0; j < spacing; j++) zb[j] = (int32_t)xb[j];
            for (int64_t i = spacing; i < block;) {
                int64_t end = block - i > SCAN_CHECK_RUN ? i + SCAN_CHECK_RUN : block;
                bool bad = false;
                for (; i < end; i++) {
                    int64_t v = (int64_t)zb[i - spacing] + xb[i];
                    zb[i] = (int32_t)v;
                    bad |= v != (int32_t)v;
                }
                if (bad) sf_overflow_retry();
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
