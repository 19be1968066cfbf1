// A drag across a split layout of 60 parallel bars, each pushed in turn, against the same number
// of steps of one bar with no neighbours, in one run: 1,000 live steps (500 pixels out and back)
// with the sorted bar lists made once for the drag.
//
//   Split/PushAcross  the first of 60 vertical bars dragged over the others
//   Split/Alone       one bar between two panes, the same steps
#include <benchmark/benchmark.h>

#include <vector>

#include "controls/splitbar.h"
#include "controls/splittree.h"
#include "host/window/qwin_test.h"
#include "host/window/user.h"

namespace {

const int SPLITBENCH_BARS = 60, SPLITBENCH_STEPS = 1000, SPLITBENCH_GAP = 20;

int64_t splitbench_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) { return qw_def_window_proc(h, msg, wp, lp); }

// A host of bars vertical bars SPLITBENCH_GAP pixels apart, each split made in the last pane;
// answers the first bar's node.
SplitNode *splitbench_host(int bars) {
    qwt_reset();
    QwClassInfo c{u"SplitBench", splitbench_proc, 0, 0};
    qw_register_class(&c);
    int32_t width = (bars + 2) * SPLITBENCH_GAP + SPLITBENCH_STEPS;
    QwHwnd host = qw_create_window(0, u"SplitBench", u"", WS_POPUP | WS_VISIBLE, 0, 0, width, 200, 0, 0, 0);
    splitter_install(host);
    QwHwnd last = qw_create_window(0, u"SplitBench", u"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, host, 0, 0);
    SplitNode *first = nullptr;
    for (int i = 0; i < bars; i++) {
        QwHwnd next = qw_create_window(0, u"SplitBench", u"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, host, 0, 0);
        SplitterRequest q{};
        q.flags = SPLIT_VERTICAL, q.thickness = 4, q.window1 = (int64_t)last, q.window2 = (int64_t)next;
        q.x = (i + 1) * SPLITBENCH_GAP, q.y = 100, q.object = i + 1;
        QwHwnd bar = split_add(host, &q);
        if (!first) first = split_bar_node(bar);
        last = next;
    }
    return first;
}

void splitbench_drag(benchmark::State &state, int bars) {
    SplitNode *n = splitbench_host(bars);
    QwHwnd host = split_host_window(n);
    int32_t start = split_position(n);
    for (auto _ : state) {
        split_lists_begin(host);
        for (int s = 0; s < SPLITBENCH_STEPS; s++) {
            int32_t a = start + (s < SPLITBENCH_STEPS / 2 ? s : SPLITBENCH_STEPS - s);
            split_move(n, a, SPLIT_MOVE_LIVE, SPLIT_PUSHES);
        }
        split_move(n, start, SPLIT_MOVE_FINAL, SPLIT_PUSHES);
        split_lists_end(host);
    }
    state.SetItemsProcessed(state.iterations() * SPLITBENCH_STEPS);
    qwt_reset();
}

void BM_SplitPushAcross(benchmark::State &state) { splitbench_drag(state, SPLITBENCH_BARS); }
void BM_SplitAlone(benchmark::State &state) { splitbench_drag(state, 1); }

}  // namespace

BENCHMARK(BM_SplitPushAcross)->Name("Split/PushAcross")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplitAlone)->Name("Split/Alone")->Unit(benchmark::kMillisecond);
