// Workspace heap allocator against the C library's malloc/free. Each ws benchmark has a malloc
// benchmark of the same byte sizes next to it, so the two rows compare directly.
//
//   ScalarPairs            10^6 x (ws_alloc_array(ET_INT32, 0, 1), ws_release)
//                          vs 10^6 x (malloc, free) of the same block size (32 bytes)
//   VectorPairs            the same for 100-item ET_INT32 vectors (432 bytes)
//   ...PairsFragmented/P   the same pairs after P% of the heap was filled with blocks of the
//                          same size and every other one released, so the heap alternates
//                          used/free; the malloc side frees every other of as many malloc'd
//                          blocks first
//   VectorPairsSmallHoles/P  vector pairs where the holes are scalar-sized, too small for a
//                          vector, so every first-fit scan that reaches them passes them all
//   ScalarPairsLiveBelow/P scalar pairs above P% of the heap filled with live scalars that are
//                          never released
//   Alloc4KWithLive/L      10^5 allocations of 4 KB vectors kept live, after L 4 KB vectors were
//                          made live (10^3 and 10^5): the time should not grow with L (at most
//                          2× for the larger); the malloc rows do the same with malloc
//   ReleaseNested          one ws_release of a 10^6-item nested vector of fresh scalars
//                          vs free of 10^6 malloc'd scalar-sized blocks and their pointer
//                          array; construction is outside the timed region
//
// Every run gets a fresh test heap (testheap_init/testheap_free), so no state leaks between
// runs. Items processed are allocate+release pairs, or blocks released.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bench_lines.h"
#include "memory/ws.h"
#include "testheap.h"

namespace {

const Word PAIRS = 1000000;
const size_t PAIR_HEAP = 64u << 20;     // bytes of test heap for the pair benchmarks
const size_t NESTED_HEAP = 256u << 20;  // bytes of test heap for the nested release
const Word NESTED_ITEMS = 1000000;

struct Shape {
    int rank;
    Word count;
};
const Shape SCALAR = {0, 1};
const Shape VECTOR = {1, 100};

size_t shape_bytes(Shape s) { return (size_t)ws_array_words(ET_INT32, s.rank, s.count) * 8; }

// Fills percent of the heap with arrays of shape fill, then releases every other one unless
// keep_all is set. Answers the ones kept, which the caller releases at the end.
std::vector<Word> fragment_heap(Shape fill, int percent, bool keep_all) {
    Word words = ws_array_words(ET_INT32, fill.rank, fill.count);
    Word blocks = (Word)(PAIR_HEAP / 8 / 100 * (size_t)percent) / words;
    std::vector<Word> all((size_t)blocks);
    for (Word &w : all) w = ws_word(ws_alloc_array(ET_INT32, fill.rank, fill.count));
    if (keep_all) return all;
    std::vector<Word> kept;
    kept.reserve(all.size() / 2 + 1);
    for (size_t i = 0; i < all.size(); i++) {
        if (i & 1) ws_release(&all[i]);
        else kept.push_back(all[i]);
    }
    return kept;
}

void release_all(std::vector<Word> &slots) {
    for (Word &w : slots)
        if (w) ws_release(&w);
}

// The malloc side of fragment_heap: as many blocks of the same size, every other one freed.
std::vector<void *> fragment_malloc(Shape fill, int percent, bool keep_all) {
    size_t bytes = shape_bytes(fill);
    size_t blocks = PAIR_HEAP / 100 * (size_t)percent / bytes;
    std::vector<void *> all(blocks);
    for (void *&p : all) {
        p = malloc(bytes);
        benchmark::DoNotOptimize(p);
    }
    if (keep_all) return all;
    std::vector<void *> kept;
    kept.reserve(blocks / 2 + 1);
    for (size_t i = 0; i < blocks; i++) {
        if (i & 1) free(all[i]);
        else kept.push_back(all[i]);
    }
    return kept;
}

void free_all(std::vector<void *> &blocks) {
    for (void *p : blocks) free(p);
    blocks.clear();
}

// The timed loop of the ws pair benchmarks.
void ws_pairs(benchmark::State &state, Shape s) {
    Word slot = 0;
    for (auto _ : state) {
        for (Word i = 0; i < PAIRS; i++) {
            slot = ws_word(ws_alloc_array(ET_INT32, s.rank, s.count));
            benchmark::DoNotOptimize(slot);
            ws_release(&slot);
        }
    }
    state.SetItemsProcessed(state.iterations() * PAIRS);
}

void malloc_pairs(benchmark::State &state, Shape s) {
    size_t bytes = shape_bytes(s);
    for (auto _ : state) {
        for (Word i = 0; i < PAIRS; i++) {
            void *p = malloc(bytes);
            benchmark::DoNotOptimize(p);
            free(p);
        }
    }
    state.SetItemsProcessed(state.iterations() * PAIRS);
}

// Allocate+release pairs on a fresh heap.
void BM_Ws_ScalarPairs(benchmark::State &state) {
    testheap_init(PAIR_HEAP);
    bench_guarded(state, [&] { ws_pairs(state, SCALAR); });
    testheap_free();
}
void BM_Malloc_ScalarPairs(benchmark::State &state) { malloc_pairs(state, SCALAR); }

void BM_Ws_VectorPairs(benchmark::State &state) {
    testheap_init(PAIR_HEAP);
    bench_guarded(state, [&] { ws_pairs(state, VECTOR); });
    testheap_free();
}
void BM_Malloc_VectorPairs(benchmark::State &state) { malloc_pairs(state, VECTOR); }

// Allocate+release pairs of shape s on a heap prepared by fragment_heap; the fill percentage
// is the benchmark argument.
void ws_pairs_fragmented(benchmark::State &state, Shape s, Shape fill, bool keep_all) {
    testheap_init(PAIR_HEAP);
    std::vector<Word> kept;
    int percent = (int)state.range(0);
    if (bench_guarded(state, [&] { kept = fragment_heap(fill, percent, keep_all); })) {
        bench_guarded(state, [&] { ws_pairs(state, s); });
        release_all(kept);
    }
    testheap_free();
}

void malloc_pairs_fragmented(benchmark::State &state, Shape s, Shape fill, bool keep_all) {
    std::vector<void *> kept = fragment_malloc(fill, (int)state.range(0), keep_all);
    malloc_pairs(state, s);
    free_all(kept);
}

void BM_Ws_ScalarPairsFragmented(benchmark::State &state) {
    ws_pairs_fragmented(state, SCALAR, SCALAR, false);
}
void BM_Malloc_ScalarPairsFragmented(benchmark::State &state) {
    malloc_pairs_fragmented(state, SCALAR, SCALAR, false);
}
void BM_Ws_VectorPairsFragmented(benchmark::State &state) {
    ws_pairs_fragmented(state, VECTOR, VECTOR, false);
}
void BM_Malloc_VectorPairsFragmented(benchmark::State &state) {
    malloc_pairs_fragmented(state, VECTOR, VECTOR, false);
}
void BM_Ws_VectorPairsSmallHoles(benchmark::State &state) {
    ws_pairs_fragmented(state, VECTOR, SCALAR, false);
}
void BM_Malloc_VectorPairsSmallHoles(benchmark::State &state) {
    malloc_pairs_fragmented(state, VECTOR, SCALAR, false);
}
void BM_Ws_ScalarPairsLiveBelow(benchmark::State &state) {
    ws_pairs_fragmented(state, SCALAR, SCALAR, true);
}
void BM_Malloc_ScalarPairsLiveBelow(benchmark::State &state) {
    malloc_pairs_fragmented(state, SCALAR, SCALAR, true);
}

const Shape PAGE = {1, 1000};       // an int32 vector of about 4 KB
const Word PAGE_ALLOCS = 100000;
const size_t PAGE_HEAP = 1200u << 20;  // room for 2×10^5 of them

void BM_Ws_Alloc4KWithLive(benchmark::State &state) {
    testheap_init(PAGE_HEAP);
    std::vector<Word> live((size_t)state.range(0)), made((size_t)PAGE_ALLOCS);
    bench_guarded(state, [&] {
        for (Word &w : live) w = ws_word(ws_alloc_array(ET_INT32, PAGE.rank, PAGE.count));
        for (auto _ : state) {
            for (Word &w : made) w = ws_word(ws_alloc_array(ET_INT32, PAGE.rank, PAGE.count));
            state.PauseTiming();
            release_all(made);
            state.ResumeTiming();
        }
    });
    release_all(made);
    release_all(live);
    testheap_free();
    state.SetItemsProcessed(state.iterations() * PAGE_ALLOCS);
}
void BM_Malloc_Alloc4KWithLive(benchmark::State &state) {
    size_t bytes = shape_bytes(PAGE);
    std::vector<void *> live((size_t)state.range(0)), made((size_t)PAGE_ALLOCS);
    for (void *&p : live) {
        p = malloc(bytes);
        benchmark::DoNotOptimize(p);
    }
    for (auto _ : state) {
        for (void *&p : made) {
            p = malloc(bytes);
            benchmark::DoNotOptimize(p);
        }
        state.PauseTiming();
        free_all(made);
        made.resize((size_t)PAGE_ALLOCS);
        state.ResumeTiming();
    }
    free_all(made);
    free_all(live);
    state.SetItemsProcessed(state.iterations() * PAGE_ALLOCS);
}
BENCHMARK(BM_Ws_Alloc4KWithLive)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Malloc_Alloc4KWithLive)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

// One release of a nested vector of NESTED_ITEMS fresh scalars. Each iteration builds its
// array on a fresh heap with the timer paused.
void BM_Ws_ReleaseNested(benchmark::State &state) {
    for (auto _ : state) {
        state.PauseTiming();
        testheap_init(NESTED_HEAP);
        Word all_free = testheap_free_words();
        Word slot = 0;
        bool built = bench_guarded(state, [&] {
            Word *v = ws_alloc_array(ET_POINTER, 1, NESTED_ITEMS);
            slot = ws_word(v);
            Word *d = ws_array_data(v);
            for (Word i = 0; i < NESTED_ITEMS; i++) {
                Word *item = ws_alloc_array(ET_INT32, 0, 1);
                ws_array_data(item)[0] = (Word)i;
                d[i] = ws_word(item);
            }
        });
        if (!built) {
            testheap_free();
            break;
        }
        state.ResumeTiming();
        ws_release(&slot);
        benchmark::DoNotOptimize(slot);
        benchmark::ClobberMemory();
        state.PauseTiming();
        bool freed = testheap_walk_ok() && testheap_free_words() == all_free;
        testheap_free();
        if (!freed) {
            state.SkipWithError("the release left used blocks behind");
            break;
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * NESTED_ITEMS);
}

void BM_Malloc_FreeBlocks(benchmark::State &state) {
    size_t bytes = shape_bytes(SCALAR);
    for (auto _ : state) {
        state.PauseTiming();
        void **v = static_cast<void **>(malloc((size_t)NESTED_ITEMS * sizeof(void *)));
        for (Word i = 0; i < NESTED_ITEMS; i++) {
            v[i] = malloc(bytes);
            static_cast<Word *>(v[i])[0] = i;
        }
        benchmark::DoNotOptimize(v);
        state.ResumeTiming();
        for (Word i = 0; i < NESTED_ITEMS; i++) free(v[i]);
        free(v);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * NESTED_ITEMS);
}

}  // namespace

BENCHMARK(BM_Ws_ScalarPairs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Malloc_ScalarPairs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ws_VectorPairs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Malloc_VectorPairs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ws_ScalarPairsFragmented)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Malloc_ScalarPairsFragmented)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ws_VectorPairsFragmented)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Malloc_VectorPairsFragmented)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ws_VectorPairsSmallHoles)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Malloc_VectorPairsSmallHoles)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ws_VectorPairsSmallHoles)->Arg(90)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Malloc_VectorPairsSmallHoles)->Arg(90)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ws_ScalarPairsLiveBelow)->Arg(90)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Malloc_ScalarPairsLiveBelow)->Arg(90)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ws_ScalarPairsLiveBelow)->Arg(99)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Malloc_ScalarPairsLiveBelow)->Arg(99)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ws_ReleaseNested)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_Malloc_FreeBlocks)->Unit(benchmark::kMillisecond)->Iterations(10);
