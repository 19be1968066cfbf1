// The worker pool: complex and decimal128 × through sf_dyadic on 10^6 and 10^7 items with 1,
// 2, 4 and all threads. The 1-thread row of each size is the baseline the others are read
// against (speed-up = its time / theirs); before timing, every row checks that its result is
// bit for bit the 1-thread result.
//
//   Pool/<type>/<items>/threads:<t>
//
// Items processed are result items.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench_heap.h"
#include "core/tokens/tokens.h"
#include "names/ns.h"
#include "scalar/parallel.h"
#include "scalar/sf.h"
#include "testheap.h"

namespace {

Word *pool_vector(int type, int64_t n, int seed) {
    Word *p = ws_alloc_array(type, 1, n);
    p[3] = n;
    uint8_t *d = reinterpret_cast<uint8_t *>(ws_array_data(p));
    for (int64_t i = 0; i < n; i++) {
        TestItem t = type == ET_COMPLEX ? ti_complex((double)(i % 1000) / 7 + seed, 1.5 - (double)(i % 13))
                                        : ti_int(ET_DEC128, (i % 100000) * 3 + seed);
        memcpy(d + 16 * i, t.b, 16);
    }
    return p;
}

// l × r with t threads; the result's data bytes.
std::vector<uint8_t> times(Held &l, Held &r, int t, bool keep) {
    par_max_threads = t;
    ws_add_ref(*l.slot());
    ws_add_ref(*r.slot());
    PFUNCTION() = TK_TIMES;
    Larg() = *l.slot();
    Rarg() = *r.slot();
    sf_dyadic();
    std::vector<uint8_t> out;
    if (keep) {
        Word *z = ws_ptr(Rslt());
        const uint8_t *d = reinterpret_cast<const uint8_t *>(ws_array_data(z));
        out.assign(d, d + ws_array_count(z) * 16);
    }
    reg_release_all();
    return out;
}

void pool_row(benchmark::State &state, int type, int64_t n, int threads) {
    BenchHeap heap(type == ET_DEC128 ? 1287 : 645);
    int32_t saved = par_max_threads;
    uint64_t saved_min = par_min_parallel;
    par_min_parallel = 32768;
    Held l(pool_vector(type, n, 1)), r(pool_vector(type, n, 2));
    int t = threads ? threads : par_processors;
    if (times(l, r, 1, true) != times(l, r, t, true)) state.SkipWithError("results differ from one thread's");
    for (auto _ : state) times(l, r, t, false);
    state.SetItemsProcessed(state.iterations() * n);
    par_max_threads = saved;
    par_min_parallel = saved_min;
}

int register_pool_rows() {
    for (int type : {ET_COMPLEX, ET_DEC128})
        for (int64_t n : {(int64_t)1000000, (int64_t)10000000})
            for (int t : {1, 2, 4, 0}) {
                std::string name = std::string("Pool/") + (type == ET_COMPLEX ? "complex/" : "decimal/") +
                                   std::to_string(n) + "/threads:" + (t ? std::to_string(t) : "all");
                auto *b = benchmark::RegisterBenchmark(name.c_str(), pool_row, type, n, t);
                b->Unit(benchmark::kMillisecond)->UseRealTime();
                if (n > 1000000) b->Iterations(2);
            }
    return 0;
}
const int pool_registered = register_pool_rows();

}  // namespace
