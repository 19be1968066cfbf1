// decQuad arithmetic through the adapter against double arithmetic on the same values, and the
// cost of the DPD pack and unpack that every adapter call pays (twice or three times).
//
//   DecQuadAdd/Multiply/Divide   10^6 × the decQuad operation in the thread's context
//   DoubleAdd/Multiply/Divide    10^6 × the same operation on the doubles the decimals came from
//   DecQuadUnpackPack            10^6 × (decq_unpack, decq_pack) of one value
//
// The operands cycle through 1024 values made from seeded random doubles of 1 to 17 digits and
// magnitudes 1E-10 to 1E10, so neither side meets only trivial coefficients.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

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

}  // namespace

BENCHMARK(BM_DecQuadAdd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DoubleAdd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecQuadMultiply)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DoubleMultiply)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecQuadDivide)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DoubleDivide)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecQuadUnpackPack)->Unit(benchmark::kMillisecond);
