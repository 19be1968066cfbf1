// Compaction and the real workspace heap, each with its baseline in the same run:
//
//   CompactMillion         one ws_compact of a heap of 10^6 blocks of 4-64 words (ET_INT64
//                          vectors held by one nested vector), half of them released at random
//   MemmoveMillion         memmove of the same live blocks, in the same order, down over the
//                          same holes of a plain buffer: the bytes a compaction must move
//   AllocForcingCompaction 10^4 allocations into a 64 MB heap held at its size limit (56 MB of
//                          8 KB blocks below 10^4 pairs of 100- and 3-word blocks): each
//                          allocation follows the release of one pair, finds no hole large
//                          enough and compacts
//   AllocWithRoom          the same releases and allocations on a heap with room at the top
//   HeapArrayCycle         allocate, fill and release a 10^7-item ET_INT32 array, 100 times
//   MallocArrayCycle       malloc, memset and free of the same 40 MB, 100 times
//
// Heaps are made outside the timed loops; every benchmark gets a fresh heap.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench_lines.h"
#include "memory/ws.h"
#include "testheap.h"

namespace {

const Word BLOCKS = 1000000;

// Sizes in words of 4 to 64, and which blocks stay: the same for both sides.
struct MillionPlan {
    std::vector<uint8_t> words;
    std::vector<bool> live;
    MillionPlan() : words((size_t)BLOCKS), live((size_t)BLOCKS) {
        std::mt19937_64 rng(42);
        for (Word i = 0; i < BLOCKS; i++) {
            words[(size_t)i] = (uint8_t)(4 + rng() % 61);
            live[(size_t)i] = rng() & 1;
        }
    }
};

const MillionPlan &million_plan() {
    static MillionPlan plan;
    return plan;
}

// The nested vector in the local root holds every block; the released half leaves holes.
void build_million(LocalRoot *holder) {
    const MillionPlan &plan = million_plan();
    roots_link(holder, ws_word(ws_alloc_array(ET_POINTER, 1, BLOCKS)));
    for (Word i = 0; i < BLOCKS; i++) {
        Word *p = ws_alloc_array(ET_INT64, 1, plan.words[(size_t)i] - 4);
        p[2] |= TF_KEEP_TYPE;
        ws_array_data(ws_ptr(holder->value))[i] = ws_word(p);
    }
    Word *d = ws_array_data(ws_ptr(holder->value));
    for (Word i = 0; i < BLOCKS; i++)
        if (!plan.live[(size_t)i]) ws_release(&d[i]);
}

void CompactMillion(benchmark::State &state) {
    for (auto _ : state) {
        state.PauseTiming();
        testheap_real_init(1024 * MiB);
        LocalRoot holder;
        bool built = bench_guarded(state, [&] { build_million(&holder); });
        state.ResumeTiming();
        if (built) ws_compact(0, 0);
        state.PauseTiming();
        if (built) {
            slot_release(&holder.value);
            roots_unlink(&holder);
        }
        testheap_real_free();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * BLOCKS);
}
BENCHMARK(CompactMillion)->Unit(benchmark::kMillisecond)->Iterations(3);

void MemmoveMillion(benchmark::State &state) {
    const MillionPlan &plan = million_plan();
    size_t total = 0;
    for (uint8_t w : plan.words) total += w;
    std::vector<Word> buffer(total, 1);
    for (auto _ : state) {
        Word *in = buffer.data(), *out = buffer.data();
        for (size_t i = 0; i < plan.words.size(); i++) {
            if (plan.live[i]) {
                memmove(out, in, plan.words[i] * 8);
                out += plan.words[i];
            }
            in += plan.words[i];
        }
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations() * BLOCKS);
}
BENCHMARK(MemmoveMillion)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- Allocations that compact ----

const Word ALLOCS = 10000;
const Word HOLE = 100;  // words of the larger hole; the smaller is 3

// Filler at the bottom, then per allocation a block of HOLE words, a spacer and a 3-word
// block: releasing the two leaves holes that only together hold the next allocation.
const Word FILL_WORDS = 1024;  // 8 KB filler blocks: 56 MB of them

void build_pairs(LocalRoot *filler, LocalRoot *pairs) {
    Word fill = (Word)(56 * MiB / 8) / FILL_WORDS;
    roots_link(filler, ws_word(ws_alloc_array(ET_POINTER, 1, fill)));
    for (Word i = 0; i < fill; i++) {
        Word *p = ws_alloc_array(ET_INT64, 1, FILL_WORDS - 4);
        ws_array_data(ws_ptr(filler->value))[i] = ws_word(p);
    }
    roots_link(pairs, ws_word(ws_alloc_array(ET_POINTER, 1, 3 * ALLOCS)));
    for (Word i = 0; i < ALLOCS; i++) {
        Word *d = ws_array_data(ws_ptr(pairs->value));
        d[3 * i] = ws_word(ws_alloc_array(ET_INT64, 1, HOLE - 4));
        d = ws_array_data(ws_ptr(pairs->value));
        d[3 * i + 1] = ws_word(ws_alloc_array(ET_INT64, 1, 1));
        d = ws_array_data(ws_ptr(pairs->value));
        d[3 * i + 2] = ws_word(ws_alloc_words(3));
        Word *small = ws_ptr(ws_array_data(ws_ptr(pairs->value))[3 * i + 2]);
        small[1] = 1;
        small[2] = BK_RAW;
    }
}

void alloc_pairs(benchmark::State &state, bool at_limit) {
    testheap_real_init(256 * MiB);
    LocalRoot filler, pairs;
    if (!bench_guarded(state, [&] { build_pairs(&filler, &pairs); })) {
        testheap_real_free();
        return;
    }
    if (at_limit) {
        ws_compact(0, 0);
        root_slot(83) = (ws_heap.end - ws_heap.start) * 8;
    } else {
        ws_compact(0, 4 * (HOLE + 3) * ALLOCS);
    }
    uint64_t compactions = ws_compactions;
    Word i = 0;
    for (auto _ : state) {
        Word *d = ws_array_data(ws_ptr(pairs.value));
        ws_release(&d[3 * i]);
        ws_release(&d[3 * i + 2]);
        Word *p = ws_alloc_array(ET_INT64, 1, HOLE + 3 - 4);
        ws_array_data(ws_ptr(pairs.value))[3 * i] = ws_word(p);
        i++;
    }
    state.counters["compactions"] = (double)(ws_compactions - compactions);
    state.SetItemsProcessed(state.iterations());
    slot_release(&pairs.value);
    slot_release(&filler.value);
    roots_unlink(&pairs);
    roots_unlink(&filler);
    testheap_real_free();
}

void AllocForcingCompaction(benchmark::State &state) { alloc_pairs(state, true); }
void AllocWithRoom(benchmark::State &state) { alloc_pairs(state, false); }
BENCHMARK(AllocForcingCompaction)->Unit(benchmark::kMicrosecond)->Iterations(ALLOCS);
BENCHMARK(AllocWithRoom)->Unit(benchmark::kMicrosecond)->Iterations(ALLOCS);

// ---- A large array through the heap and through malloc ----

const Word COMPACT_ITEMS = 10000000;

void HeapArrayCycle(benchmark::State &state) {
    testheap_real_init(256 * MiB);
    LocalRoot r;
    roots_link(&r);
    for (auto _ : state) {
        r.value = ws_word(ws_alloc_array(ET_INT32, 1, COMPACT_ITEMS));
        memset(ws_array_data(ws_ptr(r.value)), 1, (size_t)COMPACT_ITEMS * 4);
        benchmark::ClobberMemory();
        slot_release(&r.value);
    }
    roots_unlink(&r);
    testheap_real_free();
    state.SetBytesProcessed(state.iterations() * COMPACT_ITEMS * 4);
}
BENCHMARK(HeapArrayCycle)->Unit(benchmark::kMillisecond)->Iterations(100);

void MallocArrayCycle(benchmark::State &state) {
    for (auto _ : state) {
        void *p = malloc((size_t)COMPACT_ITEMS * 4);
        memset(p, 1, (size_t)COMPACT_ITEMS * 4);
        benchmark::DoNotOptimize(p);
        benchmark::ClobberMemory();
        free(p);
    }
    state.SetBytesProcessed(state.iterations() * COMPACT_ITEMS * 4);
}
BENCHMARK(MallocArrayCycle)->Unit(benchmark::kMillisecond)->Iterations(100);

}  // namespace
