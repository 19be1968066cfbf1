// The scalar engine's + − × against plain C++ loops over the same data, in the same run.
//
//   Engine/<op>/<type>/<shape>   sf_dyadic on 10^7 items (vv: two vectors, sv: a scalar left)
//   Loop/<op>/<type>/<shape>     the same arithmetic in one loop (int32 through the compiler's
//                                overflow builtins, the flag tested once at the end)
//   Loop/<op>/int32/<shape>-plain  + and − of int32 without any overflow test (wrapping)
//   faults/iter                  minor page faults per application after the first
//   Engine/+/int32/vv-last       int32 overflowing in the last item: the first pass, its
//                                release and the double pass
//   Scalars/fast, Scalars/engine two simple scalars through the fast path and through sf_dyadic
//   Small/<n>                    + of two n-item int8 vectors (1 to 7) through sf_dyadic
//
// Items processed are result items.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstring>
#include <vector>

#include "core/tokens/tokens.h"
#include "engineheap.h"
#include "names/ns.h"
#include "scalar/sf.h"
#include "testheap.h"

namespace {

const int64_t SF_ITEMS = 10000000;



// The data of a held array.
template <class T> T *held_data(Held &h) { return reinterpret_cast<T *>(ws_array_data(h.array())); }

// n items of the type: small values that never overflow int32, fractions for doubles.
Word *make_vector(int type, int64_t n, int rank = 1) {
    Word *p = ws_alloc_array(type, rank, n);
    if (rank) p[3] = n;
    void *d = ws_array_data(p);
    for (int64_t i = 0; i < n; i++) {
        int v = (int)(i * 7 % 201) - 100;
        switch (type) {
        case ET_INT8: static_cast<int8_t *>(d)[i] = (int8_t)(v / 2); break;
        case ET_INT16: static_cast<int16_t *>(d)[i] = (int16_t)(v * 100); break;
        case ET_INT32: static_cast<int32_t *>(d)[i] = v * 1000; break;
        default: static_cast<double *>(d)[i] = v * 0.25; break;
        }
    }
    return p;
}

const char *op_name(int op) { return op == TK_PLUS ? "+" : op == TK_MINUS ? "-" : "x"; }
const char *type_name(int t) {
    return t == ET_INT8 ? "int8" : t == ET_INT16 ? "int16" : t == ET_INT32 ? "int32" : "double";
}

// Minor page faults of the process so far.
int64_t minor_faults() {
    struct rusage u;
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt;
}

void sf_engine_row(benchmark::State &state, int op, int type, bool scalar_left, bool last_overflows) {
    EngineHeap heap;
    Held l(make_vector(type, scalar_left ? 1 : SF_ITEMS, scalar_left ? 0 : 1));
    Held r(make_vector(type, SF_ITEMS));
    if (last_overflows) {
        held_data<int32_t>(l)[SF_ITEMS - 1] = 2147483647;
        held_data<int32_t>(r)[SF_ITEMS - 1] = 1;
    }
    // Page faults after the first application: its result's pages should be reused warm.
    engine_apply(op, l.array(), r.array());
    int64_t faults = minor_faults();
    for (auto _ : state) engine_apply(op, l.array(), r.array());
    state.counters["faults/iter"] = (double)(minor_faults() - faults) / (double)state.iterations();
    state.SetItemsProcessed(state.iterations() * SF_ITEMS);
}

template <class T> T loop_op(int op, T a, T b) { return op == TK_PLUS ? a + b : op == TK_MINUS ? a - b : a * b; }

void loop_row(benchmark::State &state, int op, int type, bool scalar_left, bool plain) {
    EngineHeap heap;
    Held l(make_vector(type, scalar_left ? 1 : SF_ITEMS, scalar_left ? 0 : 1));
    Held r(make_vector(type, SF_ITEMS));
    std::vector<uint8_t> out((size_t)SF_ITEMS * 8);
    for (auto _ : state) {
        int64_t ls = scalar_left ? 0 : 1;
        if (type == ET_INT32 && plain) {
            const int32_t *a = held_data<int32_t>(l), *b = held_data<int32_t>(r);
            int32_t *z = reinterpret_cast<int32_t *>(out.data());
            for (int64_t i = 0; i < SF_ITEMS; i++) z[i] = loop_op(op, a[i * ls], b[i]);
        } else if (type == ET_INT32) {
            const int32_t *a = held_data<int32_t>(l), *b = held_data<int32_t>(r);
            int32_t *z = reinterpret_cast<int32_t *>(out.data());
            bool ovf = false;
            for (int64_t i = 0; i < SF_ITEMS; i++) {
                bool o = op == TK_PLUS    ? __builtin_add_overflow(a[i * ls], b[i], &z[i])
                         : op == TK_MINUS ? __builtin_sub_overflow(a[i * ls], b[i], &z[i])
                                          : __builtin_mul_overflow(a[i * ls], b[i], &z[i]);
                ovf |= o;
            }
            benchmark::DoNotOptimize(ovf);
        } else if (type == ET_DOUBLE) {
            const double *a = held_data<double>(l), *b = held_data<double>(r);
            double *z = reinterpret_cast<double *>(out.data());
            for (int64_t i = 0; i < SF_ITEMS; i++) z[i] = loop_op(op, a[i * ls], b[i]);
        } else if (type == ET_INT16) {
            const int16_t *a = held_data<int16_t>(l), *b = held_data<int16_t>(r);
            int32_t *z = reinterpret_cast<int32_t *>(out.data());
            for (int64_t i = 0; i < SF_ITEMS; i++) z[i] = loop_op<int32_t>(op, a[i * ls], b[i]);
        } else {
            const int8_t *a = held_data<int8_t>(l), *b = held_data<int8_t>(r);
            int16_t *z = reinterpret_cast<int16_t *>(out.data());
            for (int64_t i = 0; i < SF_ITEMS; i++) z[i] = (int16_t)loop_op<int32_t>(op, a[i * ls], b[i]);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * SF_ITEMS);
}

void scalars_row(benchmark::State &state, void (*handler)()) {
    EngineHeap heap;
    Held l(make_vector(ET_INT32, 1, 0)), r(make_vector(ET_DOUBLE, 1, 0));
    for (auto _ : state) engine_apply(TK_PLUS, l.array(), r.array(), handler);
    state.SetItemsProcessed(state.iterations());
}

void small_row(benchmark::State &state) {
    EngineHeap heap;
    int64_t n = state.range(0);
    Held l(make_vector(ET_INT8, n)), r(make_vector(ET_INT8, n));
    for (auto _ : state) engine_apply(TK_PLUS, l.array(), r.array());
    state.SetItemsProcessed(state.iterations() * n);
}

int register_sf_rows() {
    for (int op : {TK_PLUS, TK_MINUS, TK_TIMES})
        for (int type : {ET_INT32, ET_DOUBLE, ET_INT8, ET_INT16})
            for (bool sv : {false, true}) {
                std::string tail = std::string(op_name(op)) + "/" + type_name(type) + (sv ? "/sv" : "/vv");
                benchmark::RegisterBenchmark(("Engine/" + tail).c_str(), sf_engine_row, op, type, sv, false)
                    ->Unit(benchmark::kMillisecond);
                benchmark::RegisterBenchmark(("Loop/" + tail).c_str(), loop_row, op, type, sv, false)
                    ->Unit(benchmark::kMillisecond);
                if (type == ET_INT32 && op != TK_TIMES)
                    benchmark::RegisterBenchmark(("Loop/" + tail + "-plain").c_str(), loop_row, op,
                                                 type, sv, true)
                        ->Unit(benchmark::kMillisecond);
            }
    benchmark::RegisterBenchmark("Engine/+/int32/vv-last", sf_engine_row, TK_PLUS, ET_INT32, false, true)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Scalars/fast", scalars_row, ss_dyadic_arith);
    benchmark::RegisterBenchmark("Scalars/engine", scalars_row, sf_dyadic);
    benchmark::RegisterBenchmark("Small", small_row)->DenseRange(1, 7);
    return 0;
}
const int sf_registered = register_sf_rows();

}  // namespace
