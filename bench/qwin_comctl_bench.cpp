// qwin's tree and list views with 10^5 items: the tree filled as a flat list and as chains
// ten levels deep, then walked in pre-order with TVM_GETNEXTITEM (child, next, parent), each
// against the same fill and walk over a plain vector of linked records; the list view filled
// with callback items through LVM_INSERTITEMW against a vector push.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "host/controls/comctl.h"
#include "host/window/qwin_test.h"

namespace {

const int32_t QWCC_BENCH_ITEMS = 100000, QWCC_BENCH_DEPTH = 10;

// The parent of item k (-1: the top level): a flat list, or chains of depth levels.
int32_t qwcc_bench_parent(int32_t k, int32_t depth) { return depth > 1 && k % depth ? k - 1 : -1; }

void qwcc_bench_tree(benchmark::State &state, int32_t depth) {
    qwt_reset();
    std::vector<QwTreeItem> made((size_t)QWCC_BENCH_ITEMS);
    for (auto _ : state) {
        QwHwnd h = qw_create_window(0, u"SysTreeView32", u"", 0, 0, 0, 100, 100, 0, 0, 0);
        for (int32_t k = 0; k < QWCC_BENCH_ITEMS; k++) {
            int32_t p = qwcc_bench_parent(k, depth);
            QwTvInsert ins{p < 0 ? TVI_ROOT : made[(size_t)p], TVI_LAST,
                           {TVIF_TEXT | TVIF_PARAM, 0, 0, 0, LPSTR_TEXTCALLBACKW, 0, 0, 0, 0, k}};
            made[(size_t)k] = (QwTreeItem)qw_send(h, TVM_INSERTITEMW, 0, (int64_t)(intptr_t)&ins);
        }
        int64_t seen = 0;
        QwTreeItem t = (QwTreeItem)qw_send(h, TVM_GETNEXTITEM, TVGN_ROOT, 0);
        while (t) {
            seen++;
            QwTreeItem c = (QwTreeItem)qw_send(h, TVM_GETNEXTITEM, TVGN_CHILD, (int64_t)t);
            if (c) {
                t = c;
                continue;
            }
            QwTreeItem n = 0;
            while (t && !(n = (QwTreeItem)qw_send(h, TVM_GETNEXTITEM, TVGN_NEXT, (int64_t)t)))
                t = (QwTreeItem)qw_send(h, TVM_GETNEXTITEM, TVGN_PARENT, (int64_t)t);
            t = n;
        }
        benchmark::DoNotOptimize(seen);
        state.PauseTiming();
        qw_destroy_window(h);
        state.ResumeTiming();
    }
    state.SetItemsProcessed((int64_t)state.iterations() * QWCC_BENCH_ITEMS);
    qwt_reset();
}

void BM_QwTreeFlat(benchmark::State &state) { qwcc_bench_tree(state, 1); }
BENCHMARK(BM_QwTreeFlat)->Unit(benchmark::kMillisecond);
void BM_QwTreeChains(benchmark::State &state) { qwcc_bench_tree(state, QWCC_BENCH_DEPTH); }
BENCHMARK(BM_QwTreeChains)->Unit(benchmark::kMillisecond);

// The baseline: records linked by index in a vector, filled and walked the same way.
struct QwccBenchNode {
    int32_t parent, first, last, next;
    int64_t param;
};

void qwcc_bench_vector_tree(benchmark::State &state, int32_t depth) {
    for (auto _ : state) {
        std::vector<QwccBenchNode> v;
        int32_t first = -1, last = -1;
        for (int32_t k = 0; k < QWCC_BENCH_ITEMS; k++) {
            int32_t p = qwcc_bench_parent(k, depth);
            v.push_back({p, -1, -1, -1, k});
            int32_t &tail = p < 0 ? last : v[(size_t)p].last;
            if (tail >= 0) v[(size_t)tail].next = k;
            else if (p < 0) first = k;
            else v[(size_t)p].first = k;
            tail = k;
        }
        int64_t seen = 0;
        int32_t t = first;
        while (t >= 0) {
            seen++;
            if (v[(size_t)t].first >= 0) {
                t = v[(size_t)t].first;
                continue;
            }
            while (t >= 0 && v[(size_t)t].next < 0) t = v[(size_t)t].parent;
            if (t >= 0) t = v[(size_t)t].next;
        }
        benchmark::DoNotOptimize(seen);
    }
    state.SetItemsProcessed((int64_t)state.iterations() * QWCC_BENCH_ITEMS);
}

void BM_QwTreeFlatVectorBaseline(benchmark::State &state) { qwcc_bench_vector_tree(state, 1); }
BENCHMARK(BM_QwTreeFlatVectorBaseline)->Unit(benchmark::kMillisecond);
void BM_QwTreeChainsVectorBaseline(benchmark::State &state) { qwcc_bench_vector_tree(state, QWCC_BENCH_DEPTH); }
BENCHMARK(BM_QwTreeChainsVectorBaseline)->Unit(benchmark::kMillisecond);

void BM_QwListViewInsertCallbacks(benchmark::State &state) {
    qwt_reset();
    for (auto _ : state) {
        QwHwnd h = qw_create_window(0, u"SysListView32", u"", LVS_REPORT, 0, 0, 100, 100, 0, 0, 0);
        for (int32_t k = 0; k < QWCC_BENCH_ITEMS; k++) {
            QwLvItem it{LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM, k, 0, 0, 0, LPSTR_TEXTCALLBACKW, 0, I_IMAGECALLBACK, k, 0};
            qw_send(h, LVM_INSERTITEMW, 0, (int64_t)(intptr_t)&it);
        }
        benchmark::DoNotOptimize(qw_send(h, LVM_GETITEMCOUNT, 0, 0));
        state.PauseTiming();
        qw_destroy_window(h);
        state.ResumeTiming();
    }
    state.SetItemsProcessed((int64_t)state.iterations() * QWCC_BENCH_ITEMS);
    qwt_reset();
}
BENCHMARK(BM_QwListViewInsertCallbacks)->Unit(benchmark::kMillisecond);

// The baseline: the same records pushed onto a vector.
void BM_QwListViewVectorBaseline(benchmark::State &state) {
    for (auto _ : state) {
        std::vector<QwLvItem> v;
        for (int32_t k = 0; k < QWCC_BENCH_ITEMS; k++)
            v.push_back({LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM, k, 0, 0, 0, LPSTR_TEXTCALLBACKW, 0, I_IMAGECALLBACK, k, 0});
        benchmark::DoNotOptimize(v.data());
    }
    state.SetItemsProcessed((int64_t)state.iterations() * QWCC_BENCH_ITEMS);
}
BENCHMARK(BM_QwListViewVectorBaseline)->Unit(benchmark::kMillisecond);

}  // namespace
