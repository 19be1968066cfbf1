// Walks over whole values and the whole heap, each beside a plain C++ loop over the same
// blocks, in the same run. V is a vector of 10^6 two-item integer vectors, D a nesting 10^5 deep.
//
//   Depth/Vector        ≡V
//   Baseline/ItemTypes  reads every item pointer of V and its type word
//   Dfs/Vector          dfs_walk over V with a routine that counts
//   Dfs/Deep            dfs_walk over D
//   Trav/UnshareCopy    trav_walk making a private copy of V and of each item
//   Baseline/CopyItems  copies the same blocks with memcpy, item after item
//   Mark/Heap           the cycle collector's mark phase (2000⌶4) over a heap of 10^6 blocks
//   Baseline/SizeWords  one pass over the same heap's size words
//   ObjMap/Register     10^6 objmap_register calls on distinct blocks
//   Baseline/StdMap     std::map insertions of the same addresses
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <vector>

#include "bench_lines.h"
#include "core/nested/nested_walk.h"
#include "core/nested/trav.h"
#include "harness.h"
#include "memory/regs.h"
#include "memory/ws.h"
#include "memory/walks/wscheck.h"
#include "names/objmap.h"
#include "names/symtab.h"
#include "testheap.h"

namespace {

const Word WALK_ITEMS = 1000000;

void walks_begin() {
    bench_session_begin((uint64_t)1 << 30);
    harness_run({u"V←↓1000000 2⍴⍳2000000"});
}

Word value_of(const std::u16string &name) { return harness_symbol(name)[SYM_VALUE]; }

void DepthVector(benchmark::State &state) {
    walks_begin();
    harness_run({u"Z←≡V"});
    for (auto _ : state) harness_repeat(1);
    state.SetItemsProcessed(state.iterations() * WALK_ITEMS);
    harness_end();
}
BENCHMARK(DepthVector)->Name("Depth/Vector")->Unit(benchmark::kMillisecond);

void BaselineItemTypes(benchmark::State &state) {
    walks_begin();
    const Word *items = ws_array_data(ws_ptr(value_of(u"V")));
    for (auto _ : state) {
        Word acc = 0;
        for (Word i = 0; i < WALK_ITEMS; i++) acc |= ws_ptr(items[i])[2];
        benchmark::DoNotOptimize(acc);
    }
    state.SetItemsProcessed(state.iterations() * WALK_ITEMS);
    harness_end();
}
BENCHMARK(BaselineItemTypes)->Name("Baseline/ItemTypes")->Unit(benchmark::kMillisecond);

uint64_t count_item(Word, void *user) {
    ++*static_cast<Word *>(user);
    return 0;
}

void DfsVector(benchmark::State &state) {
    walks_begin();
    Word *v = ws_ptr(value_of(u"V"));
    for (auto _ : state) {
        Word n = 0;
        dfs_walk(v, count_item, &n, 0);
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * WALK_ITEMS);
    harness_end();
}
BENCHMARK(DfsVector)->Name("Dfs/Vector")->Unit(benchmark::kMillisecond);

void DfsDeep(benchmark::State &state) {
    walks_begin();
    harness_run({u"D←{⊂⍵,0}⍣100000⊢1 2"});
    Word *d = ws_ptr(value_of(u"D"));
    for (auto _ : state) {
        Word n = 0;
        dfs_walk(d, count_item, &n, 0);
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * 100000);
    harness_end();
}
BENCHMARK(DfsDeep)->Name("Dfs/Deep")->Unit(benchmark::kMillisecond);

Word unshare_pre(Word *slot, Word, Word flags, Word) {
    if ((uint64_t)*slot >= SMALL_CODE_LIMIT && ws_kind(ws_ptr(*slot)) == BK_NESTED) ws_unshare(slot);
    return flags;
}

void TravUnshareCopy(benchmark::State &state) {
    walks_begin();
    for (auto _ : state) {
        LocalRoot copy;
        Word v = value_of(u"V");
        ws_add_ref(v);
        roots_link(&copy, v);
        trav_walk(unshare_pre, nullptr, &copy.value, trav_kind_bit(BK_NESTED), 0);
        roots_unlink(&copy);
        slot_release(&copy.value);
    }
    state.SetItemsProcessed(state.iterations() * WALK_ITEMS);
    harness_end();
}
BENCHMARK(TravUnshareCopy)->Name("Trav/UnshareCopy")->Unit(benchmark::kMillisecond);

void BaselineCopyItems(benchmark::State &state) {
    walks_begin();
    const Word *items = ws_array_data(ws_ptr(value_of(u"V")));
    std::vector<Word> out((size_t)WALK_ITEMS * 6);
    for (auto _ : state) {
        Word *o = out.data();
        for (Word i = 0; i < WALK_ITEMS; i++) {
            const Word *p = ws_ptr(items[i]);
            Word n = -p[0];
            memcpy(o, p, (size_t)n * 8);
            o += n < 6 ? n : 6;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * WALK_ITEMS);
    harness_end();
}
BENCHMARK(BaselineCopyItems)->Name("Baseline/CopyItems")->Unit(benchmark::kMillisecond);

void MarkHeap(benchmark::State &state) {
    walks_begin();
    for (auto _ : state) {
        Word n = cycles_mark();
        cycles_clear_marks();
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * WALK_ITEMS);
    harness_end();
}
BENCHMARK(MarkHeap)->Name("Mark/Heap")->Unit(benchmark::kMillisecond);

void BaselineSizeWords(benchmark::State &state) {
    walks_begin();
    for (auto _ : state) {
        Word blocks = 0;
        for (Word *p = ws_heap.start; p < ws_heap.end && p[0]; p += p[0] < 0 ? -p[0] : p[0]) blocks++;
        benchmark::DoNotOptimize(blocks);
    }
    state.SetItemsProcessed(state.iterations() * WALK_ITEMS);
    harness_end();
}
BENCHMARK(BaselineSizeWords)->Name("Baseline/SizeWords")->Unit(benchmark::kMillisecond);

void ObjMapRegister(benchmark::State &state) {
    walks_begin();
    for (auto _ : state) {
        LocalRoot s;
        roots_link(&s, 0);
        for (Word i = 0; i < WALK_ITEMS; i++) {
            s.value = ws_array_data(ws_ptr(value_of(u"V")))[i];  // entries move blocks
            ws_add_ref(s.value);
            objmap_register(nullptr, &s.value);
            slot_release(&s.value);
        }
        roots_unlink(&s);
        objmap_clear();
    }
    state.SetItemsProcessed(state.iterations() * WALK_ITEMS);
    harness_end();
}
BENCHMARK(ObjMapRegister)->Name("ObjMap/Register")->Unit(benchmark::kMillisecond);

void BaselineStdMap(benchmark::State &state) {
    walks_begin();
    const Word *items = ws_array_data(ws_ptr(value_of(u"V")));
    for (auto _ : state) {
        std::map<Word, Word> m;
        for (Word i = 0; i < WALK_ITEMS; i++) m.emplace(items[i], i);
        benchmark::DoNotOptimize(m.size());
    }
    state.SetItemsProcessed(state.iterations() * WALK_ITEMS);
    harness_end();
}
BENCHMARK(BaselineStdMap)->Name("Baseline/StdMap")->Unit(benchmark::kMillisecond);

}  // namespace
