// The grouped-reduction kernels of the key operator, one template instantiated per (function,
// value type) pair by key_reduce.cpp: one pass over the keys in order, each value cell of m
// items combined item by item into the result cell of its key's group.
#pragma once

#include <cstdint>
#include <cstring>

#include "memory/ws.h"

// The combining steps, by function; A is the accumulator's type.
struct KeyPlus {
    template <class A> static A init() { return 0; }
    template <class A, class V> static A step(A a, V v) { return a + (A)v; }
};
struct KeyMax {
    template <class A> static A init();
    template <class A, class V> static A step(A a, V v) { return (A)v > a ? (A)v : a; }
};
struct KeyMin {
    template <class A> static A init();
    template <class A, class V> static A step(A a, V v) { return (A)v < a ? (A)v : a; }
};
template <> inline int8_t KeyMax::init<int8_t>() { return INT8_MIN; }
template <> inline int16_t KeyMax::init<int16_t>() { return INT16_MIN; }
template <> inline int32_t KeyMax::init<int32_t>() { return INT32_MIN; }
template <> inline double KeyMax::init<double>() { return -1.7976931348623157E308; }
template <> inline int8_t KeyMin::init<int8_t>() { return INT8_MAX; }
template <> inline int16_t KeyMin::init<int16_t>() { return INT16_MAX; }
template <> inline int32_t KeyMin::init<int32_t>() { return INT32_MAX; }
template <> inline double KeyMin::init<double>() { return 1.7976931348623157E308; }

// The result of n value cells of m items (values) grouped by slot (slot(i) the offset of key
// i's result cell) into g × m accumulators at out, which the kernel initialises.
template <class Op, class V, class A, class Slot>
void key_reduce_kernel(A *out, const V *values, Word n, Word m, Word total, Slot slot) {
    for (Word k = 0; k < total; k++) out[k] = Op::template init<A>();
    if (m == 1) {
        for (Word i = 0; i < n; i++) {
            A *cell = out + slot(i);
            *cell = Op::step(*cell, values[i]);
        }
        return;
    }
    for (Word i = 0; i < n; i++) {
        A *cell = out + slot(i);
        const V *v = values + i * m;
        Word j = 0;
        for (; j + 4 <= m; j += 4) {
            cell[j] = Op::step(cell[j], v[j]);
            cell[j + 1] = Op::step(cell[j + 1], v[j + 1]);
            cell[j + 2] = Op::step(cell[j + 2], v[j + 2]);
            cell[j + 3] = Op::step(cell[j + 3], v[j + 3]);
        }
        for (; j < m; j++) cell[j] = Op::step(cell[j], v[j]);
    }
}
