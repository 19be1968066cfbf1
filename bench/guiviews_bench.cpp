// A TreeView filled from 10⁵ items of depths 0-9 and then asked for the handle of every
// position once (one walk builds the table, then each lookup is an index), against the same
// tree filled directly with TVM_INSERTITEMW and walked into a plain vector of handles; and a
// ListView refilled with 10⁵ callback items against the bare LVM_INSERTITEMW loop; SelItems of a
// 10⁵-item multi-selection List and of a ListView read as ⎕WG reads them, against a plain loop
// over the control's item states; and a 1 MB RTF text streamed into a RichEdit and out again,
// against copying its bytes twice.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "controls/views/treeview.h"
#include "gui/lists/richedit.h"
#include "gui/lists/selection.h"
#include "guibench.h"
#include "harness.h"
#include "host/controls/comctl.h"
#include "host/controls/richedit.h"
#include "host/window/classes.h"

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

// Every other item selected.
const char16_t *const GUIVIEWS_BENCH_SELECT = u"sel←100000⍴1 0";

// A view made by the line given, its Items and every other item selected; each iteration runs
// once over it, with its index and window.
template <typename Run>
void guiviews_bench_selection(benchmark::State &state, const char16_t *view, const char16_t *name, Run run) {
    QwHwnd w = guiviews_bench_view(view, name);
    harness_run({GUIVIEWS_BENCH_SELECT, std::u16string(u"'") + name + u"'⎕WS('Items' items)('SelItems' sel)"});
    Word index = gui_index_of_name(name, 3);
    for (auto _ : state) run(index, w);
    state.SetItemsProcessed(state.iterations() * GUIVIEWS_BENCH_ITEMS);
    gui_bench_end();
}
const char16_t *const GUIVIEWS_BENCH_LIST = u"'W.L'⎕WC'List'('Style' 'Multi')";

void BM_GuiListSelItems(benchmark::State &state) {
    guiviews_bench_selection(state, GUIVIEWS_BENCH_LIST, u"W.L", [](Word l, QwHwnd) { benchmark::DoNotOptimize(selection_get_list(l)); });
}
BENCHMARK(BM_GuiListSelItems)->Unit(benchmark::kMillisecond);

// The baseline: each item's selected state asked of the list box into a byte vector.
void BM_ListSelStatesBaseline(benchmark::State &state) {
    std::vector<int8_t> on((size_t)GUIVIEWS_BENCH_ITEMS);
    guiviews_bench_selection(state, GUIVIEWS_BENCH_LIST, u"W.L", [&](Word, QwHwnd w) {
        for (int32_t i = 0; i < GUIVIEWS_BENCH_ITEMS; i++) on[(size_t)i] = qw_send(w, LB_GETSEL, (uint64_t)i, 0) > 0;
        benchmark::DoNotOptimize(on.data());
    });
}
BENCHMARK(BM_ListSelStatesBaseline)->Unit(benchmark::kMillisecond);

void BM_GuiListViewSelItems(benchmark::State &state) {
    guiviews_bench_selection(state, u"'W.V'⎕WC'ListView'", u"W.V", [](Word v, QwHwnd) { benchmark::DoNotOptimize(selection_get_listview(v)); });
}
BENCHMARK(BM_GuiListViewSelItems)->Unit(benchmark::kMillisecond);

// The baseline: each item's state read with LVM_GETITEMW into a byte vector.
void BM_ListViewStatesBaseline(benchmark::State &state) {
    std::vector<int8_t> on((size_t)GUIVIEWS_BENCH_ITEMS);
    guiviews_bench_selection(state, u"'W.V'⎕WC'ListView'", u"W.V", [&](Word, QwHwnd w) {
        for (int32_t i = 0; i < GUIVIEWS_BENCH_ITEMS; i++) {
            QwLvItem it{};
            it.mask = LVIF_STATE;
            it.item = i;
            it.state_mask = LVIS_SELECTED;
            qw_send(w, LVM_GETITEMW, 0, (int64_t)(intptr_t)&it);
            on[(size_t)i] = (it.state & LVIS_SELECTED) != 0;
        }
        benchmark::DoNotOptimize(on.data());
    });
}
BENCHMARK(BM_ListViewStatesBaseline)->Unit(benchmark::kMillisecond);

// About 1 MB of RTF: paragraphs of plain words with a bold word in each.
std::string guiviews_bench_rtf() {
    std::string rtf = "{\\rtf1\\ansi ";
    while (rtf.size() < (1u << 20)) rtf += "Some words of a paragraph and {\\b one bold} word\\par\n";
    return rtf + "}";
}

void BM_GuiRichEditRtfInAndOut(benchmark::State &state) {
    guiviews_bench_view(u"'W.R'⎕WC'RichEdit'", u"W.R");
    Word r = gui_index_of_name(u"W.R", 3);
    QwHwnd w = (QwHwnd)gui_object_hwnd(r);
    std::string rtf = guiviews_bench_rtf();
    for (auto _ : state) {
        re_stream_in(w, rtf.c_str(), SF_RTF);
        Word out = re_get_rtf(r);
        benchmark::DoNotOptimize(out);
        slot_release(&out);
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)rtf.size());
    gui_bench_end();
}
BENCHMARK(BM_GuiRichEditRtfInAndOut)->Unit(benchmark::kMillisecond);

// The baseline: the same bytes copied in and copied out.
void BM_RtfBytesCopyBaseline(benchmark::State &state) {
    std::string rtf = guiviews_bench_rtf();
    std::vector<char> in(rtf.size()), out(rtf.size());
    for (auto _ : state) {
        memcpy(in.data(), rtf.data(), rtf.size());
        benchmark::DoNotOptimize(in.data());
        memcpy(out.data(), in.data(), in.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)rtf.size());
}
BENCHMARK(BM_RtfBytesCopyBaseline)->Unit(benchmark::kMillisecond);

}  // namespace
