// Matrix algebra and the complex circle functions, each row beside a plain C++ routine on the
// same data in the same run:
//
//   Domino/<n>/primitive           ⌹ of an n×n double matrix (n 200, 500)
//   Domino/<n>/textbook            Gaussian elimination with partial pivoting, same matrix
//   DominoDecimal/100/primitive    ⌹ of a 100×100 decimal matrix (⎕FR 1287)
//   DominoDecimal/100/double       ⌹ of the same matrix in double
//   LeastSquares/primitive         L⌹R with R 1000×50, L 1000
//   Svd/100, Eigen/50              8415⌶ and 8417⌶ of doubles; counter "ratio": time over a
//                                  plain n³ matrix product of the same size (MatrixProduct/<n>)
//   CircleComplex/<f>/engine       f○R on 10^6 complex items (f 1 ¯1 5 ¯7)
//   CircleComplex/<f>/std          std::sin, asin, sinh, atanh of std::complex<double>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <complex>
#include <cstring>
#include <random>
#include <vector>

#include "bench_heap.h"
#include "core/tokens/tokens.h"
#include "decimal/decimal.h"
#include "decimal/matalg.h"
#include "names/ns.h"
#include "scalar/parallel.h"
#include "scalar/sf.h"
#include "testheap.h"

namespace {

// A diagonally dominant m×n matrix of doubles (n×1 vector when n is 0), or of decimals.
std::vector<double> values(int64_t m, int64_t n) {
    std::mt19937 gen(11);
    std::uniform_real_distribution<double> d(-1, 1);
    std::vector<double> v((size_t)(m * (n ? n : 1)));
    for (int64_t i = 0; i < (int64_t)v.size(); i++) v[i] = d(gen) + (n && i / n == i % n ? n : 0);
    return v;
}

Word *array_of(int type, const std::vector<double> &v, int64_t m, int64_t n) {
    Word *p = n ? pk_alloc_matrix(type, m, n) : ws_alloc_array(type, 1, m);
    uint8_t *d = reinterpret_cast<uint8_t *>(ws_array_data(p));
    for (size_t i = 0; i < v.size(); i++) {
        if (type == ET_DOUBLE) {
            memcpy(d + 8 * i, &v[i], 8);
        } else {
            decQuad q;
            dec_from_double(&q, v[i]);
            memcpy(d + 16 * i, &q, 16);
        }
    }
    return p;
}

// One application of a handler on counted copies of the arguments.
void run(void (*handler)(), Held *l, Held &r) {
    if (l) ws_add_ref(*l->slot());
    ws_add_ref(*r.slot());
    Larg() = l ? *l->slot() : 0;
    Rarg() = *r.slot();
    handler();
    reg_release_all();
}

// The textbook inverse: Gauss-Jordan with partial pivoting on [A | I].
void textbook_inverse(std::vector<double> a, int64_t n, std::vector<double> &inv) {
    inv.assign((size_t)(n * n), 0);
    for (int64_t i = 0; i < n; i++) inv[i * n + i] = 1;
    for (int64_t j = 0; j < n; j++) {
        int64_t p = j;
        for (int64_t k = j + 1; k < n; k++)
            if (std::fabs(a[k * n + j]) > std::fabs(a[p * n + j])) p = k;
        for (int64_t c = 0; c < n; c++) {
            std::swap(a[j * n + c], a[p * n + c]);
            std::swap(inv[j * n + c], inv[p * n + c]);
        }
        double d = a[j * n + j];
        for (int64_t c = 0; c < n; c++) a[j * n + c] /= d, inv[j * n + c] /= d;
        for (int64_t k = 0; k < n; k++) {
            double f = a[k * n + j];
            if (k == j || f == 0) continue;
            for (int64_t c = 0; c < n; c++) a[k * n + c] -= f * a[j * n + c], inv[k * n + c] -= f * inv[j * n + c];
        }
    }
}

void BM_Domino(benchmark::State &state) {
    int64_t n = state.range(0);
    bool textbook = state.range(1);
    BenchHeap heap(645);
    std::vector<double> v = values(n, n), inv;
    Held r(array_of(ET_DOUBLE, v, n, n));
    for (auto _ : state) {
        if (textbook) textbook_inverse(v, n, inv);
        else run(prim_matrix_divide, nullptr, r);
    }
    state.SetLabel(textbook ? "textbook" : "primitive");
}
BENCHMARK(BM_Domino)->Args({200, 0})->Args({200, 1})->Args({500, 0})->Args({500, 1})->Unit(benchmark::kMillisecond);

void BM_DominoDecimal(benchmark::State &state) {
    bool decimal = state.range(0);
    BenchHeap heap(decimal ? 1287 : 645);
    Held r(array_of(decimal ? ET_DEC128 : ET_DOUBLE, values(100, 100), 100, 100));
    for (auto _ : state) run(prim_matrix_divide, nullptr, r);
    state.SetLabel(decimal ? "primitive" : "double");
}
BENCHMARK(BM_DominoDecimal)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_LeastSquares(benchmark::State &state) {
    BenchHeap heap(645);
    Held r(array_of(ET_DOUBLE, values(1000, 50), 1000, 50));
    Held l(array_of(ET_DOUBLE, values(1000, 0), 1000, 0));
    for (auto _ : state) run(prim_matrix_divide, &l, r);
}
BENCHMARK(BM_LeastSquares)->Unit(benchmark::kMillisecond);

// Seconds of one plain n³ product.
double product_seconds(int64_t n) {
    std::vector<double> a = values(n, n), b = values(n, n), c((size_t)(n * n));
    auto start = std::chrono::steady_clock::now();
    for (int64_t i = 0; i < n; i++)
        for (int64_t k = 0; k < n; k++)
            for (int64_t j = 0; j < n; j++) c[i * n + j] += a[i * n + k] * b[k * n + j];
    benchmark::DoNotOptimize(c.data());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_Decomposition(benchmark::State &state) {
    int64_t n = state.range(0);
    bool svd = state.range(1);
    BenchHeap heap(645);
    Held r(array_of(ET_DOUBLE, values(n, n), n, n));
    int64_t runs = 0;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        run(svd ? darith_svd : darith_eigen, nullptr, r);
        runs++;
    }
    double each = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / (double)runs;
    state.counters["ratio"] = each / product_seconds(n);
    state.SetLabel(svd ? "8415⌶" : "8417⌶");
}
BENCHMARK(BM_Decomposition)->Args({100, 1})->Args({50, 0})->Unit(benchmark::kMillisecond);

void BM_CircleComplex(benchmark::State &state) {
    int f = (int)state.range(0);
    bool engine = state.range(1);
    const int64_t N = 1000000;
    BenchHeap heap(645);
    std::vector<std::complex<double>> z((size_t)N), out((size_t)N);
    for (int64_t i = 0; i < N; i++) z[i] = {std::sin((double)i) * 0.9, std::cos((double)i) * 0.9};
    Word *p = ws_alloc_array(ET_COMPLEX, 1, N);
    memcpy(ws_array_data(p), z.data(), 16 * (size_t)N);
    Held r(p), l(testheap_array(ET_INT32, {}, {ti_int(ET_INT32, f)}));
    for (auto _ : state) {
        if (engine) {
            ws_add_ref(*l.slot());
            ws_add_ref(*r.slot());
            PFUNCTION() = TK_CIRCLE;
            Larg() = *l.slot();
            Rarg() = *r.slot();
            sf_dyadic();
            reg_release_all();
            continue;
        }
        for (int64_t i = 0; i < N; i++) {
            out[i] = f == 1 ? std::sin(z[i]) : f == -1 ? std::asin(z[i]) : f == 5 ? std::sinh(z[i]) : std::atanh(z[i]);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * N);
    state.SetLabel(engine ? "engine" : "std");
}
BENCHMARK(BM_CircleComplex)
    ->Args({1, 1})->Args({1, 0})->Args({-1, 1})->Args({-1, 0})
    ->Args({5, 1})->Args({5, 0})->Args({-7, 1})->Args({-7, 0})
    ->Unit(benchmark::kMillisecond);

}  // namespace
