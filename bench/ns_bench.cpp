// Space frames and the release check.
//
//   SpaceFrame       one ns_push_frame, ns_set_current (a child of the root) and ns_pop_frame
//                    (which makes the root current again), 10^6 times
//                    vs frame_push and frame_pop of a plain 7-word frame with two value slots
//   CreateAndDrop    10^4 unnamed spaces, each made under the root, given 100 names bound to
//                    a shared scalar and dropped again (its release check measures it and
//                    frees it), in a workspace holding 10^6 other blocks (integer scalars in
//                    a nested vector named by the root) vs the same in an empty workspace:
//                    the check walks what the space holds, not what the heap holds, so the
//                    two times should be close.
//
// Each run gets a fresh test heap of the same size, set up outside the timed region. Items
// processed are frame round trips or spaces.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "names/ns.h"
#include "names/symtab.h"
#include "testheap.h"

namespace {

const size_t NS_HEAP = 160u << 20;
const int SPACE_NAMES = 100;

const std::vector<std::u16string> &space_names() {
    static std::vector<std::u16string> v;
    if (v.empty()) {
        for (int i = 0; i < SPACE_NAMES; i++) {
            char b[8];
            snprintf(b, sizeof b, "v%02d", i);
            v.emplace_back(b, b + 3);
        }
    }
    return v;
}

Word *scalar(int32_t v) {
    Word *a = ws_alloc_array(ET_INT32, 0, 1);
    a[3] = v;
    return a;
}

// A workspace: the default SysVarBlock, the root space (current) and `others` blocks held
// by the root's name "big".
Word *workspace(Word others) {
    testheap_init(NS_HEAP);
    Word *sv = ws_alloc_array(ET_POINTER, 1, SVB_ITEMS);
    root_slot(RT_DEFAULT_SYSVARS) = ws_word(sv);
    for (int i = 0; i < SVB_FR; i++)  // no ⎕FR item: the binary default
        ws_array_data(ws_ptr(root_slot(RT_DEFAULT_SYSVARS)))[i] = ws_word(scalar(i == SVB_IO));
    ns_create_root();
    if (others) {
        LocalRoot big;
        roots_link(&big, ws_word(ws_alloc_array(ET_POINTER, 1, others)));
        for (Word i = 0; i < others; i++)
            ws_array_data(ws_ptr(big.value))[i] = ws_word(scalar((int32_t)i));
        Word *e = sym_lookup(u"big", 3, ET_CHAR16, sym_insert, 0);
        e[SYM_VALUE] = big.value;
        sym_set_class(e, NC_VARIABLE);
        roots_unlink(&big);
    }
    return ws_ptr(root_slot(RT_ROOT_SPACE));
}

void SpaceFrame(benchmark::State &state) {
    Word *root = workspace(0);
    Word *child = ns_create(nullptr);  // held by the benchmark
    for (auto _ : state) {
        ns_push_frame();
        ns_set_current(ws_word(child));
        ns_pop_frame();
    }
    benchmark::DoNotOptimize(root);
    state.SetItemsProcessed(state.iterations());
    testheap_free();
}
BENCHMARK(SpaceFrame)->Iterations(1000000);

void PlainFrame(benchmark::State &state) {
    workspace(0);
    for (auto _ : state) {
        frame_push(FRAME_VALUE, 2, 2);
        frame_pop();
    }
    state.SetItemsProcessed(state.iterations());
    testheap_free();
}
BENCHMARK(PlainFrame)->Iterations(1000000);

void CreateAndDrop(benchmark::State &state) {
    workspace(state.range(0));
    LocalRoot value;
    roots_link(&value, ws_word(scalar(7)));
    const std::vector<std::u16string> &n = space_names();
    for (auto _ : state) {
        LocalRoot space;
        roots_link(&space, ws_word(ns_create(nullptr)));
        ns_push_frame();
        ns_set_current(space.value);
        for (const std::u16string &s : n) {
            Word *e = sym_lookup(s.data(), s.size(), ET_CHAR16, sym_insert, 0);
            e[SYM_VALUE] = value.value;
            ws_ptr(value.value)[1]++;
            sym_set_class(e, NC_VARIABLE);
        }
        ns_pop_frame();
        roots_unlink(&space);
        ws_release(&space.value);  // the last outside reference: the space goes
    }
    roots_unlink(&value);
    state.SetItemsProcessed(state.iterations());
    state.counters["others"] = (double)state.range(0);
    testheap_free();
}
BENCHMARK(CreateAndDrop)->Arg(0)->Arg(1000000)->Iterations(10000)->Unit(benchmark::kMillisecond);

}  // namespace
