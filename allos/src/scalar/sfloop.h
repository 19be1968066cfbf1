// Loop skeletons the kernel files of the scalar engine share: an element operation applied
// through the engine's accessors (item loops) or over SfLoopState's raw pointers in the three
// shapes (direct loops). Included by kernel files only.
//
// Routines: sf_load, sf_put, sf_pair_items, sf_pair_run, sf_pair_direct, sf_mono_items.
#pragma once

#include <cstring>

#include "scalar/sf.h"

// An item of type T from possibly unaligned memory.
template <class T> inline T sf_load(const void *p) {
    T v;
    memcpy(&v, p, sizeof v);
    return v;
}

// Stores one result item at the result accessor's cursor and advances it.
template <class R> inline void sf_put(const R &z) {
    memcpy(sf_result.cursor, &z, sizeof z);
    sf_result.cursor += sizeof z;
}

// n item pairs through the accessors: result op(l, r) of type R.
template <class T, class R, class Op> inline void sf_pair_items(int64_t n, Op op) {
    for (int64_t i = 0; i < n; i++) {
        acc_next(&sf_left);
        acc_next(&sf_right);
        sf_put<R>(op(sf_load<T>(sf_left.item), sf_load<T>(sf_right.item)));
    }
}

// Items 0 … n − 1 with the steps LS and RS (0 for a single item).
template <class T, class R, int LS, int RS, class Op>
inline void sf_pair_run(const T *l, const T *r, R *z, int64_t n, Op op) {
    for (int64_t i = 0; i < n; i++) z[i] = op(l[i * LS], r[i * RS]);
}

// The run SfLoopState describes, upwards in its shape.
template <class T, class R, class Op> inline void sf_pair_direct(Op op) {
    const SfLoopState &s = sf_loop;
    const T *l = static_cast<const T *>(s.left.data) + s.left_start;
    const T *r = static_cast<const T *>(s.right.data);
    R *z = reinterpret_cast<R *>(sf_result.data) + s.result_start;
    switch (s.left.steps | s.right.steps << 1) {
    case 3: sf_pair_run<T, R, 1, 1>(l, r, z, s.count, op); break;
    case 2: sf_pair_run<T, R, 0, 1>(l, r, z, s.count, op); break;
    case 1: sf_pair_run<T, R, 1, 0>(l, r, z, s.count, op); break;
    default: sf_pair_run<T, R, 0, 0>(l, r, z, s.count, op); break;
    }
}

// The run SfLoopState describes, from the last item down (for kernels whose element routine
// keeps a cache that neighbouring items meet in that order).
template <class T, class R, class Op> inline void sf_pair_direct_down(Op op) {
    const SfLoopState &s = sf_loop;
    const T *l = static_cast<const T *>(s.left.data) + s.left_start;
    const T *r = static_cast<const T *>(s.right.data);
    R *z = reinterpret_cast<R *>(sf_result.data) + s.result_start;
    for (int64_t i = s.count - 1; i >= 0; i--) z[i] = op(l[i * s.left.steps], r[i * s.right.steps]);
}

// n items through the right accessor: result op(r) of type R (monadic item loops).
template <class T, class R, class Op> inline void sf_mono_items(int64_t n, Op op) {
    for (int64_t i = 0; i < n; i++) {
        acc_next(&sf_right);
        sf_put<R>(op(sf_load<T>(sf_right.item)));
    }
}
