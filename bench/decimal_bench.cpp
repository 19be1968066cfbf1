// decQuad arithmetic through the adapter against double arithmetic on the same values, and the
// cost of the DPD pack and unpack that every adapter call pays (twice or three times).
//
//   DecQuadAdd/Multiply/Divide   10^6 × the decQuad operation in the thread's context
//   DoubleAdd/Multiply/Divide    10^6 × the same operation on the doubles the decimals came from
//   DecQuadUnpackPack            10^6 × (decq_unpack, decq_pack) of one value
//   DecSin/DecAtan/DecSinh/DecAtanh   10^6 × the decimal function, against
//   DoubleSin/DoubleAtan/DoubleSinh/DoubleAtanh  the C library's on the same values
//       (sin and atan on ±10, sinh on the CORDIC range 0.01 … 1, atanh on ±0.99)
//
// The operands cycle through 1024 values made from seeded random doubles of 1 to 17 digits and
// magnitudes 1E-10 to 1E10, so neither side meets only trivial coefficients.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "decimal/circular.h"
#include "decimal/decimal.h"

namespace {

const int OPS = 1000000;
const int VALUES = 1024;  // a power of two: the index wraps with a mask

struct Operands {
    std::vector<double> d;
    std::vector<decQuad> q;
};

const Operands &operands() {
    static Operands ops = [] {
        Operands o;
        std::mt19937_64 rng(12345);
        std::uniform_real_distribution<double> mantissa(1.0, 10.0);
        for (int i = 0; i < VALUES; i++) {
            double v = mantissa(rng) * std::pow(10.0, (int)(rng() % 21) - 10);
            if (i % 3 == 0) v = std::round(v * 1000) / 1000;  // some short coefficients
            if (rng() & 1) v = -v;
            decQuad x;
            dec_from_double(&x, v);
            o.d.push_back(v);
            o.q.push_back(x);
        }
        return o;
    }();
    return ops;
}

typedef decQuad *(*QuadOp)(decQuad *, const decQuad *, const decQuad *, decContext *);

void quad_ops(benchmark::State &state, QuadOp op) {
    const std::vector<decQuad> &q = operands().q;
    decContext *set = dec_context();
    decQuad r;
    for (auto _ : state) {
        for (int i = 0; i < OPS; i++) {
            op(&r, &q[i & (VALUES - 1)], &q[(i + 1) & (VALUES - 1)], set);
            benchmark::DoNotOptimize(r);
        }
    }
    dec_status_clear();
    state.SetItemsProcessed(state.iterations() * OPS);
}

template <class Op> void double_ops(benchmark::State &state, Op op) {
    const std::vector<double> &d = operands().d;
    for (auto _ : state) {
        for (int i = 0; i < OPS; i++) {
            double r = op(d[i & (VALUES - 1)], d[(i + 1) & (VALUES - 1)]);
            benchmark::DoNotOptimize(r);
        }
    }
    state.SetItemsProcessed(state.iterations() * OPS);
}

void BM_DecQuadAdd(benchmark::State &state) { quad_ops(state, decQuadAdd); }
void BM_DoubleAdd(benchmark::State &state) {
    double_ops(state, [](double a, double b) { return a + b; });
}
void BM_DecQuadMultiply(benchmark::State &state) { quad_ops(state, decQuadMultiply); }
void BM_DoubleMultiply(benchmark::State &state) {
    double_ops(state, [](double a, double b) { return a * b; });
}
void BM_DecQuadDivide(benchmark::State &state) { quad_ops(state, decQuadDivide); }
void BM_DoubleDivide(benchmark::State &state) {
    double_ops(state, [](double a, double b) { return a / b; });
}

void BM_DecQuadUnpackPack(benchmark::State &state) {
    const std::vector<decQuad> &q = operands().q;
    decNumber n;
    decQuad r;
    for (auto _ : state) {
        for (int i = 0; i < OPS; i++) {
            decq_unpack(&q[i & (VALUES - 1)], &n);
            benchmark::DoNotOptimize(n);
            decq_pack(&r, &n);
            benchmark::DoNotOptimize(r);
        }
    }
    state.SetItemsProcessed(state.iterations() * OPS);
}

// 1024 values spread evenly over (low, high), as doubles and as the same decimals.
Operands spread(double low, double high) {
    Operands o;
    std::mt19937_64 rng(777);
    std::uniform_real_distribution<double> u(low, high);
    for (int i = 0; i < VALUES; i++) {
        double v = std::round(u(rng) * 1e6) / 1e6;  // six decimals: the same value both ways
        decQuad x;
        dec_from_double(&x, v);
        o.d.push_back(v);
        o.q.push_back(x);
    }
    return o;
}

typedef decQuad *(*DecFn)(decQuad *, const decQuad *);

void dec_fn(benchmark::State &state, DecFn f, const Operands &o) {
    decQuad r;
    for (auto _ : state) {
        for (int i = 0; i < OPS; i++) {
            f(&r, &o.q[i & (VALUES - 1)]);
            benchmark::DoNotOptimize(r);
        }
    }
    dec_status_clear();
    state.SetItemsProcessed(state.iterations() * OPS);
}

void double_fn(benchmark::State &state, double (*f)(double), const Operands &o) {
    for (auto _ : state) {
        for (int i = 0; i < OPS; i++) {
            double r = f(o.d[i & (VALUES - 1)]);
            benchmark::DoNotOptimize(r);
        }
    }
    state.SetItemsProcessed(state.iterations() * OPS);
}

const Operands &wide() {
    static Operands o = spread(-10, 10);
    return o;
}
const Operands &cordic_range() {
    static Operands o = spread(0.01, 1);
    return o;
}
const Operands &inside_one() {
    static Operands o = spread(-0.99, 0.99);
    return o;
}

void BM_DecSin(benchmark::State &state) { dec_fn(state, dec_sin, wide()); }
void BM_DoubleSin(benchmark::State &state) {
    double_fn(state, [](double x) { return std::sin(x); }, wide());
}
void BM_DecAtan(benchmark::State &state) { dec_fn(state, dec_atan, wide()); }
void BM_DoubleAtan(benchmark::State &state) {
    double_fn(state, [](double x) { return std::atan(x); }, wide());
}
void BM_DecSinh(benchmark::State &state) { dec_fn(state, dec_sinh, cordic_range()); }
void BM_DoubleSinh(benchmark::State &state) {
    double_fn(state, [](double x) { return std::sinh(x); }, cordic_range());
}
void BM_DecAtanh(benchmark::State &state) { dec_fn(state, dec_atanh, inside_one()); }
void BM_DoubleAtanh(benchmark::State &state) {
    double_fn(state, [](double x) { return std::atanh(x); }, inside_one());
}

}  // namespace

BENCHMARK(BM_DecQuadAdd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DoubleAdd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecQuadMultiply)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DoubleMultiply)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecQuadDivide)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DoubleDivide)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecQuadUnpackPack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecSin)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DoubleSin)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecAtan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DoubleAtan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecSinh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DoubleSinh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecAtanh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DoubleAtanh)->Unit(benchmark::kMillisecond);
