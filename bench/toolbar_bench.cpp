// A tool bar given 1,000 buttons: one at a time, the bar refitted to its buttons after each (as
// ToolButtons made one by one do), against all of them in one TB_ADDBUTTONSW and one refit.
//
//   ToolButtons/OneByOne   TB_ADDBUTTONSW of one button and tb_fit_to_buttons, 1,000 times
//   ToolButtons/AtOnce     one TB_ADDBUTTONSW of 1,000 buttons and one tb_fit_to_buttons
#include <benchmark/benchmark.h>

#include <vector>

#include "controls/bars/bars.h"
#include "host/window/qwin_test.h"

namespace {

const int32_t TBBENCH_BUTTONS = 1000;

int64_t tbbench_parent_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) { return qw_def_window_proc(h, msg, wp, lp); }

QwTbButton tbbench_button(int32_t k) { return QwTbButton{-1, k + 1, (uint8_t)TBSTATE_ENABLED, 0, {0}, (uint64_t)k, -1}; }

void tbbench_run(benchmark::State &state, bool one_by_one) {
    qwt_reset();
    QwClassInfo c{u"TbBenchParent", tbbench_parent_proc, 0, 0};
    qw_register_class(&c);
    QwHwnd parent = qw_create_window(0, u"TbBenchParent", u"", 0, 0, 0, 800, 600, 0, 0, 0);
    std::vector<QwTbButton> all;
    for (int32_t k = 0; k < TBBENCH_BUTTONS; k++) all.push_back(tbbench_button(k));
    for (auto _ : state) {
        QwHwnd bar = qw_create_window(0, u"ToolbarWindow32", u"", WS_CHILD | TBSTYLE_WRAPABLE, 0, 0, 800, 30, parent, 1, 0);
        if (one_by_one) {
            for (const QwTbButton &b : all) {
                qw_send(bar, TB_ADDBUTTONSW, 1, (int64_t)(intptr_t)&b);
                tb_fit_to_buttons(bar);
            }
        } else {
            qw_send(bar, TB_ADDBUTTONSW, (uint64_t)all.size(), (int64_t)(intptr_t)all.data());
            tb_fit_to_buttons(bar);
        }
        benchmark::DoNotOptimize(qw_send(bar, TB_BUTTONCOUNT, 0, 0));
        state.PauseTiming();
        qw_destroy_window(bar);
        state.ResumeTiming();
    }
    state.SetItemsProcessed((int64_t)state.iterations() * TBBENCH_BUTTONS);
    qwt_reset();
}

void BM_ToolButtonsOneByOne(benchmark::State &state) { tbbench_run(state, true); }
BENCHMARK(BM_ToolButtonsOneByOne)->Unit(benchmark::kMillisecond);
void BM_ToolButtonsAtOnce(benchmark::State &state) { tbbench_run(state, false); }
BENCHMARK(BM_ToolButtonsAtOnce)->Unit(benchmark::kMillisecond);

}  // namespace
