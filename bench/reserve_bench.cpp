// The error path's reserve against a workspace without one, in the same run. Each iteration
// takes a fresh real heap of 64 MB (a reserve of 2 MB) and allocates 32 KB vectors until 32 MB
// are live, so the heap grows from its first size through every extension a line that raises
// no error would make, then releases them.
//
//   GrowingHeap/1   the reserve kept back, as on every line that raises no error
//   GrowingHeap/0   the reserve open, as after an error: ordinary allocations may use it
#include <benchmark/benchmark.h>

#include <vector>

#include "memory/ws.h"
#include "testheap.h"

namespace {

const uint64_t RESERVE_HEAP = (uint64_t)64 << 20;
const Word RESERVE_ITEMS = 4091;  // int64 items: a 32 KB block with its header
const int RESERVE_BLOCKS = 1024;

void BM_GrowingHeap(benchmark::State &state) {
    std::vector<Word> held((size_t)RESERVE_BLOCKS);
    for (auto _ : state) {
        testheap_real_init(RESERVE_HEAP);
        ws_reserve_open = state.range(0) ? 0 : 1;
        for (int i = 0; i < RESERVE_BLOCKS; i++) held[(size_t)i] = ws_word(ws_alloc_array(ET_INT64, 1, RESERVE_ITEMS));
        for (Word &v : held) ws_release(&v);
        ws_reserve_open = 0;
        testheap_real_free();
    }
    state.SetBytesProcessed(state.iterations() * RESERVE_BLOCKS * 32768);
}
BENCHMARK(BM_GrowingHeap)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
