// The workspace explorer against its baselines in the same run: Find Objects over 1e5 names in
// 100 namespaces with a text pattern searched in the functions' sources, against the same walk
// with no pattern and against a plain walk of the spaces' symbol tables; sorting an object list of 1e4 names by name and by size, against
// std::stable_sort of the same keys; the list container's refill of 1e4 names after one was
// added, against clearing the list and filling it anew; Expand All over 1000 namespaces.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench_lines.h"
#include "host/controls/comctl.h"
#include "host/window/dialogbox.h"
#include "host/window/qwin_test.h"
#include "ide/explorer/explguard.h"
#include "ide/explorer/objlist.h"
#include "ide/explorer/objsearch.h"
#include "ide/explorer/wsprovider.h"
#include "ide/explorer/wstree.h"
#include "ide/explorer/wsview.h"
#include "names/ns.h"
#include "names/symtab.h"

namespace {

// 100 namespaces of 100 functions and 900 variables each.
const std::vector<std::u16string> SearchSetup = {
    u"⍎¨'n',¨(⍕¨⍳100),¨⊂'←⎕NS '''''",
    u"{s←⍎'n',⍕⍵ ⋄ _←s.⎕FX¨{('r←f',⍕⍵)('r←''hay'',',(⍕⍵),'')}¨⍳100 ⋄ s⍎¨'v',¨(⍕¨⍳900),¨⊂'←''hay'''}¨⍳100",
};

void explorer_found(Word *, int64_t user, const char16_t *) { ++*reinterpret_cast<int64_t *>(user); }

void run_search(benchmark::State &state, const char32_t *text) {
    bench_big_session();
    if (!harness_run(SearchSetup).errors.empty()) state.SkipWithError("the set-up raised an error");
    int64_t found = 0;
    for (auto _ : state) {
        ObjSearchRequest r;
        r.class_mask = (1 << 2) | (1 << 3) | (1 << 4) | (1 << 9);
        r.text_pattern = text;
        r.options = OBJSEARCH_SOURCE_LINES;
        r.found = explorer_found;
        r.user = (int64_t)(intptr_t)&found;
        objsearch_run(&r);
        objsearch_clear_marks();
    }
    benchmark::DoNotOptimize(found);
    bench_per_item(state, 100000);
    harness_end();
}

void BM_ExplorerSearchText(benchmark::State &state) { run_search(state, U"needle"); }
BENCHMARK(BM_ExplorerSearchText)->Unit(benchmark::kMillisecond);

void BM_ExplorerSearchTextBaseline(benchmark::State &state) { run_search(state, U""); }
BENCHMARK(BM_ExplorerSearchTextBaseline)->Unit(benchmark::kMillisecond);

// The floor under both: a plain walk of the same spaces' symbol tables, each name's class read.
void BM_ExplorerSearchSymbolWalk(benchmark::State &state) {
    bench_big_session();
    if (!harness_run(SearchSetup).errors.empty()) state.SkipWithError("the set-up raised an error");
    int64_t seen = 0;
    for (auto _ : state) {
        Word *root = ws_ptr(root_slot(RT_SYMTAB));
        for (Word *s = symtab_next(root, nullptr); s; s = symtab_next(root, s)) {
            Word *space = sym_class(s) == NC_NAMESPACE ? ns_space_of(s[SYM_VALUE]) : nullptr;
            Word *table = space ? ws_ptr(space[NS_TABLE]) : nullptr;
            for (Word *e = table ? symtab_next(table, nullptr) : nullptr; e; e = symtab_next(table, e))
                seen += sym_class(e) != NC_UNDEFINED;
        }
    }
    benchmark::DoNotOptimize(seen);
    bench_per_item(state, 100000);
    harness_end();
}
BENCHMARK(BM_ExplorerSearchSymbolWalk)->Unit(benchmark::kMillisecond);

// A container answering the list's full names: "#." and the label.
int64_t bench_container_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg != WSM_ITEM_FULLNAME) return qw_def_window_proc(h, msg, wp, lp);
    ObjListNameRequest *r = reinterpret_cast<ObjListNameRequest *>(lp);
    char16_t label[256] = {};
    QwLvItem it{};
    it.text = label;
    it.text_max = 256;
    qw_send(qw_get_dlg_item(h, 1), LVM_GETITEMTEXTW, (uint64_t)r->item, (int64_t)(intptr_t)&it);
    std::u16string name = std::u16string(u"#.") + label;
    size_t n = std::min(name.size(), (size_t)r->length - 1);
    std::copy(name.begin(), name.begin() + (ptrdiff_t)n, r->buffer);
    r->buffer[n] = 0;
    return 1;
}

// An explorer frame of the benchmark's own and its view.
QwHwnd bench_frame(ExplorerView *view) {
    QwClassInfo info{u"BenchExplorerFrame", qw_def_window_proc, 0, 0};
    if (!qw_class_exists(info.name)) qw_register_class(&info);
    *view = ExplorerView{};
    view->frame = qw_create_window(0, info.name, u"", WS_POPUP, 0, 0, 400, 300, 0, 0, 0);
    return view->frame;
}

// 1e4 variables of varied sizes in a list, in a scrambled order.
QwHwnd bench_list(benchmark::State &state) {
    bench_big_session();
    qwt_reset();
    if (!harness_run({u"⍎¨'v',¨(⍕¨⍳10000),¨(⊂'←⍳'),¨⍕¨?10000⍴1000"}).errors.empty()) {
        state.SkipWithError("the set-up raised an error");
        return 0;
    }
    QwClassInfo info{u"BenchExplorerContainer", bench_container_proc, 0, 0};
    if (!qw_class_exists(info.name)) qw_register_class(&info);
    QwHwnd container = qw_create_window(0, info.name, u"", WS_POPUP, 0, 0, 100, 100, 0, 0, 0);
    QwHwnd list = qw_create_window(0, u"SysListView32", u"", WS_CHILD | LVS_REPORT, 0, 0, 100, 100, container, 1, 0);
    objlist_insert_columns(list, u"Bench\\List");
    for (int i = 1; i <= 10000; i++) {
        std::u16string name = u"#.v" + bench_num((i * 7919) % 10000 + 1);
        objlist_insert_item(list, explorer_find_symbol(name.c_str()), i - 1, 0);
    }
    return list;
}

void run_sort(benchmark::State &state, int sort_command) {
    QwHwnd list = bench_list(state);
    if (!list) {
        harness_end();
        return;
    }
    uint32_t flags = 0;
    for (auto _ : state) {
        objlist_sort(list, sort_command, flags);
        flags ^= OBJLIST_DESCENDING;
    }
    bench_per_item(state, 10000);
    qwt_reset();
    harness_end();
}

void BM_ExplorerSortByName(benchmark::State &state) { run_sort(state, OBJLIST_SORT_NAME); }
BENCHMARK(BM_ExplorerSortByName)->Unit(benchmark::kMillisecond);

void BM_ExplorerSortBySize(benchmark::State &state) { run_sort(state, OBJLIST_SORT_SIZE); }
BENCHMARK(BM_ExplorerSortBySize)->Unit(benchmark::kMillisecond);

// The same keys sorted directly: the names as texts, the sizes as numbers.
void BM_ExplorerSortBaseline(benchmark::State &state) {
    std::vector<std::u16string> names;
    std::vector<int64_t> sizes;
    for (int i = 1; i <= 10000; i++) {
        names.push_back(u"v" + bench_num((i * 7919) % 10000 + 1));
        sizes.push_back((i * 104729) % 1000);
    }
    bool descending = false;
    for (auto _ : state) {
        std::vector<std::u16string> n = names;
        std::vector<int64_t> s = sizes;
        std::stable_sort(n.begin(), n.end(), [&](const std::u16string &a, const std::u16string &b) {
            return descending ? b < a : a < b;
        });
        std::stable_sort(s.begin(), s.end(), [&](int64_t a, int64_t b) { return descending ? b < a : a < b; });
        descending = !descending;
        benchmark::DoNotOptimize(n.data());
        benchmark::DoNotOptimize(s.data());
    }
    bench_per_item(state, 10000);
}
BENCHMARK(BM_ExplorerSortBaseline)->Unit(benchmark::kMillisecond);

// The list container's fill of 1e4 names once they are all shown and one name was added (a
// refill keeps every item and inserts one), against emptying the list and filling it anew.
void run_refill(benchmark::State &state, bool clear) {
    bench_big_session();
    qwt_reset();
    explorer_busy_hook = [] { return false; };
    if (!harness_run({u"⍎¨'v',¨(⍕¨⍳10000),¨⊂'←1'"}).errors.empty()) {
        state.SkipWithError("the set-up raised an error");
        harness_end();
        return;
    }
    ExplorerView view;
    bench_frame(&view);
    QwHwnd list = wsview_create(&view);
    wsview_fill(list, u"#", WS_MASK_ALL, 0);
    int added = 0;
    for (auto _ : state) {
        state.PauseTiming();
        harness_run({u"new" + bench_num(++added) + u"←1"});
        state.ResumeTiming();
        if (clear) qw_send(list, LVM_DELETEALLITEMS, 0, 0);
        wsview_fill(list, u"#", WS_MASK_ALL, 0);
    }
    bench_per_item(state, 10000);
    explorer_busy_hook = nullptr;
    qwt_reset();
    harness_end();
}

void BM_ExplorerRefill(benchmark::State &state) { run_refill(state, false); }
BENCHMARK(BM_ExplorerRefill)->Unit(benchmark::kMillisecond);

void BM_ExplorerRefillBaseline(benchmark::State &state) { run_refill(state, true); }
BENCHMARK(BM_ExplorerRefillBaseline)->Unit(benchmark::kMillisecond);

// Expand All over 1000 namespaces nested ten deep in 100 chains.
void BM_ExplorerExpandAll(benchmark::State &state) {
    bench_big_session();
    qwt_reset();
    if (!harness_run({u"_←{(('c',⍕⍵),∊9⍴⊂'.n') ⎕NS ''}¨⍳100"}).errors.empty()) {
        state.SkipWithError("the set-up raised an error");
        harness_end();
        return;
    }
    ExplorerView view;
    bench_frame(&view);
    view.flags = EXPLORER_PANE;
    QwHwnd tree = wstree_create(view.frame, &view, 2);
    wstree_add_provider(tree, &WsProvider, nullptr, &view);
    QwHwnd control = wstree_ctx(tree)->control;
    QwTreeItem root = (QwTreeItem)qw_send(control, TVM_GETNEXTITEM, TVGN_ROOT, 0);
    for (auto _ : state) {
        qw_send(control, TVM_EXPAND, TVE_COLLAPSE, (int64_t)root);
        qw_send(control, TVM_SELECTITEM, TVGN_CARET, (int64_t)root);
        wstree_expand_all(&view);
    }
    bench_per_item(state, 1000);
    qwt_reset();
    harness_end();
}
BENCHMARK(BM_ExplorerExpandAll)->Unit(benchmark::kMillisecond);

}  // namespace
