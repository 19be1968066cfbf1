// Logarithm, circle, factorial and binomial through the scalar engine, each row beside a plain
// C++ loop over the same data in the same run:
//
//   Log/engine/threads:<1|all>      L⍟R on 10^7 doubles        Log/loop     log(r)/log(l)
//   Circle/<1|2>/engine             1○R, 2○R on 10^7 doubles   Circle/<1|2>/loop  sin, cos
//   Circle/1/<double|decimal>/engine  1○R on the same 10^6 values (multiples of 1/8) as
//                                   doubles (⎕FR 645) and as decimals (⎕FR 1287)
//   Factorial/<fraction|table>/engine  !R on 10^6 doubles      …/loop       std::tgamma(r+1)
//   Binomial/<small|log>/engine     L!R on 10^6 pairs          …/loop       lgamma
//   Decimal/<binomial|log>/threads:<1|all>   10^5 decimal pairs (speed-up against 1 thread;
//                                   monadic kernels have no direct loop, so the factorial is
//                                   timed inside the binomial's logarithmic path)
//
// Items processed are result items.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "bench_heap.h"
#include "core/tokens/tokens.h"
#include "decimal/decimal.h"
#include "names/ns.h"
#include "scalar/parallel.h"
#include "scalar/sf.h"
#include "testheap.h"

namespace {

// A vector of n items: f(i) as doubles, or as decimals from its integral value ÷ 8.
template <class F> Word *vector_from_fn(int type, int64_t n, F f) {
    Word *p = ws_alloc_array(type, 1, n);
    p[3] = n;
    uint8_t *d = reinterpret_cast<uint8_t *>(ws_array_data(p));
    for (int64_t i = 0; i < n; i++) {
        double v = f(i);
        if (type == ET_DOUBLE) {
            memcpy(d + 8 * i, &v, 8);
        } else {
            std::string s = std::to_string((int64_t)(v * 8)) + "E0";
            decQuad q, e;
            decQuadFromString(&q, s.c_str(), dec_context());
            decQuadFromString(&e, "8", dec_context());
            decQuadDivide(&q, &q, &e, dec_context());
            memcpy(d + 16 * i, &q, 16);
        }
    }
    return p;
}

// One application of code (monadic when l is null) with t threads.
void apply_on_threads(int code, Held *l, Held &r, int t) {
    par_max_threads = t;
    if (l) ws_add_ref(*l->slot());
    ws_add_ref(*r.slot());
    PFUNCTION() = code;
    Larg() = l ? *l->slot() : 0;
    Rarg() = *r.slot();
    if (l) sf_dyadic();
    else sf_monadic();
    reg_release_all();
}

struct Row {
    int code, type;
    int64_t n;
    double (*left)(int64_t);  // null: monadic
    double (*right)(int64_t);
    double (*loop)(double, double);  // the plain loop's element, null for decimal rows
};

void gamma_engine_row(benchmark::State &state, Row row, int threads) {
    BenchHeap heap(row.type == ET_DEC128 ? 1287 : 645);
    int32_t saved = par_max_threads;
    Held r(vector_from_fn(row.type, row.n, row.right));
    Held l(row.left ? vector_from_fn(row.type, row.n, row.left) : nullptr);
    int t = threads ? threads : par_processors;
    for (auto _ : state) apply_on_threads(row.code, row.left ? &l : nullptr, r, t);
    state.SetItemsProcessed(state.iterations() * row.n);
    par_max_threads = saved;
}

void gamma_loop_row(benchmark::State &state, Row row) {
    std::vector<double> l(row.n), r(row.n), z(row.n);
    for (int64_t i = 0; i < row.n; i++) {
        l[i] = row.left ? row.left(i) : 0;
        r[i] = row.right(i);
    }
    for (auto _ : state) {
        for (int64_t i = 0; i < row.n; i++) z[i] = row.loop(l[i], r[i]);
        benchmark::DoNotOptimize(z.data());
    }
    state.SetItemsProcessed(state.iterations() * row.n);
}

const int64_t M = 1000000;

int register_gamma_rows() {
    auto both = [](const char *name, Row row, bool threads) {
        for (int t : {1, 0}) {
            std::string n = std::string(name) + "/engine" + (threads ? (t ? "/threads:1" : "/threads:all") : "");
            benchmark::RegisterBenchmark(n.c_str(), gamma_engine_row, row, t)->Unit(benchmark::kMillisecond)->UseRealTime();
            if (!threads) break;
        }
        if (row.loop)
            benchmark::RegisterBenchmark((std::string(name) + "/loop").c_str(), gamma_loop_row, row)
                ->Unit(benchmark::kMillisecond);
    };
    both("Log", Row{TK_LOG, ET_DOUBLE, 10 * M, [](int64_t i) { return 2 + (double)(i % 97); },
                    [](int64_t i) { return 1.5 + (double)(i % 1013); },
                    [](double a, double b) { return std::log(b) / std::log(a); }}, true);
    both("Circle/1", Row{TK_CIRCLE, ET_DOUBLE, 10 * M, [](int64_t) { return 1.0; },
                         [](int64_t i) { return (double)(i % 10007) / 1000; },
                         [](double, double b) { return std::sin(b); }}, false);
    both("Circle/2", Row{TK_CIRCLE, ET_DOUBLE, 10 * M, [](int64_t) { return 2.0; },
                         [](int64_t i) { return (double)(i % 10007) / 1000; },
                         [](double, double b) { return std::cos(b); }}, false);
    auto eighths = [](int64_t i) { return (double)(i % 10007) / 8; };
    both("Circle/1/double", Row{TK_CIRCLE, ET_DOUBLE, M, [](int64_t) { return 1.0; }, eighths,
                                [](double, double b) { return std::sin(b); }}, false);
    both("Circle/1/decimal", Row{TK_CIRCLE, ET_DEC128, M, [](int64_t) { return 1.0; }, eighths,
                                 nullptr}, true);
    both("Factorial/fraction", Row{TK_BANG, ET_DOUBLE, M, nullptr,
                                   [](int64_t i) { return 0.25 + (double)(i % 150) / 1.5; },
                                   [](double, double b) { return std::tgamma(b + 1); }}, false);
    both("Factorial/table", Row{TK_BANG, ET_DOUBLE, M, nullptr, [](int64_t i) { return (double)(i % 22); },
                                [](double, double b) { return std::tgamma(b + 1); }}, false);
    auto lg = [](double a, double b) {
        return std::exp(std::lgamma(b + 1) - std::lgamma(a + 1) - std::lgamma(b - a + 1));
    };
    both("Binomial/small", Row{TK_BANG, ET_DOUBLE, M, [](int64_t i) { return (double)(i % 150); },
                               [](int64_t i) { return 150.5 + (double)(i % 100); }, lg}, false);
    both("Binomial/log", Row{TK_BANG, ET_DOUBLE, M, [](int64_t i) { return 150.0 + (double)(i % 100); },
                             [](int64_t i) { return 300.5 + (double)(i % 100); }, lg}, false);
    both("Decimal/binomial", Row{TK_BANG, ET_DEC128, M / 10, [](int64_t i) { return 150.5 + (double)(i % 100); },
                                 [](int64_t i) { return 300.25 + (double)(i % 100); }, nullptr}, true);
    both("Decimal/log", Row{TK_LOG, ET_DEC128, M / 10, [](int64_t i) { return 2 + (double)(i % 97); },
                            [](int64_t i) { return 1.5 + (double)(i % 1013); }, nullptr}, true);
    return 0;
}
const int gamma_registered = register_gamma_rows();

}  // namespace
