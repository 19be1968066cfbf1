// A TreeView filled from 10⁵ items of depths 0-9 and then asked for the handle of every
// position once (one walk builds the table, then each lookup is an index), against the same
// tree filled directly with TVM_INSERTITEMW and walked into a plain vector of handles; and a
// ListView refilled with 10⁵ callback items against the bare LVM_INSERTITEMW loop.
#include <benchmark/benchmark.h>

#include <vector>

#include "controls/views/treeview.h"
#include "guibench.h"
#include "harness.h"
#include "host/controls/comctl.h"

namespace {

const int GUIVIEWS_BENCH_ITEMS = 100000;

// Depths climbing 0…9 and starting again: every item but each tenth the child of the one before.
const char16_t *const GUIVIEWS_BENCH_MAKE = u"items←⍕¨⍳100000 ⋄ depths←10|¯1+⍳100000";

// A form holding one view made by the line given; answers the view's window.
QwHwnd guiviews_bench_view(const char16_t *view, const char16_t *name) {
    gui_bench_begin();
    harness_run({u"'W'⎕WC'Form' ('Coord' 'Pixel')", view, GUIVIEWS_BENCH_MAKE});
    return (QwHwnd)gui_object_hwnd(gui_index_of_name(name, 3));
}

void BM_GuiTreeFillAndHandles(benchmark::State &state) {
    guiviews_bench_view(u"'W.T'⎕WC'TreeView'", u"W.T");
    Word t = gui_index_of_name(u"W.T", 3);
    for (auto _ : state) {
        harness_run({u"'W.T'⎕WS('Items' items)('Depth' depths)"});
        uint64_t sum = 0;
        for (int32_t i = 0; i < GUIVIEWS_BENCH_ITEMS; i++) sum += tree_item_handle(t, i);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * GUIVIEWS_BENCH_ITEMS);
    gui_bench_end();
}
BENCHMARK(BM_GuiTreeFillAndHandles)->Unit(benchmark::kMillisecond);

// The baseline: the same outline inserted straight into the tree window and walked once.
void BM_TreeInsertAndWalkBaseline(benchmark::State &state) {
    QwHwnd w = guiviews_bench_view(u"'W.T'⎕WC'TreeView'", u"W.T");
    std::vector<QwTreeItem> handles((size_t)GUIVIEWS_BENCH_ITEMS);
    for (auto _ : state) {
        qw_send(w, TVM_DELETEITEM, 0, (int64_t)TVI_ROOT);
        QwTreeItem parents[10] = {0};
        for (int i = 0; i < GUIVIEWS_BENCH_ITEMS; i++) {
            int depth = i % 10;
            QwTvInsert ins{};
            ins.parent = depth ? parents[depth - 1] : TVI_ROOT;
            ins.after = TVI_LAST;
            ins.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN;
            ins.item.text = LPSTR_TEXTCALLBACKW;
            ins.item.children = depth < 9;
            parents[depth] = (QwTreeItem)qw_send(w, TVM_INSERTITEMW, 0, (int64_t)(intptr_t)&ins);
        }
        size_t k = 0;
        for (QwTreeItem x = (QwTreeItem)qw_send(w, TVM_GETNEXTITEM, TVGN_ROOT, 0); x; x = tree_next_preorder(w, x)) handles[k++] = x;
        uint64_t sum = 0;
        for (QwTreeItem h : handles) sum += h;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * GUIVIEWS_BENCH_ITEMS);
    gui_bench_end();
}
BENCHMARK(BM_TreeInsertAndWalkBaseline)->Unit(benchmark::kMillisecond);

void BM_GuiListViewRefill(benchmark::State &state) {
    guiviews_bench_view(u"'W.L'⎕WC'ListView'", u"W.L");
    for (auto _ : state) harness_run({u"'W.L'⎕WS'Items' items"});
    state.SetItemsProcessed(state.iterations() * GUIVIEWS_BENCH_ITEMS);
    gui_bench_end();
}
BENCHMARK(BM_GuiListViewRefill)->Unit(benchmark::kMillisecond);

// The baseline: the list window emptied and given the callback items directly.
void BM_ListViewInsertBaseline(benchmark::State &state) {
    QwHwnd w = guiviews_bench_view(u"'W.L'⎕WC'ListView'", u"W.L");
    for (auto _ : state) {
        qw_send(w, LVM_DELETEALLITEMS, 0, 0);
        for (int32_t i = 0; i < GUIVIEWS_BENCH_ITEMS; i++) {
            QwLvItem it{LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM, i, 0, 0, 0, LPSTR_TEXTCALLBACKW, 255, I_IMAGECALLBACK, i, 0};
            qw_send(w, LVM_INSERTITEMW, 0, (int64_t)(intptr_t)&it);
        }
        benchmark::DoNotOptimize(qw_send(w, LVM_GETITEMCOUNT, 0, 0));
    }
    state.SetItemsProcessed(state.iterations() * GUIVIEWS_BENCH_ITEMS);
    gui_bench_end();
}
BENCHMARK(BM_ListViewInsertBaseline)->Unit(benchmark::kMillisecond);

}  // namespace
