// qwin's message paths against plain C++ doing the same work, in the same run.
//
//   Send/Chain3        10^6 sends through a three-deep subclass chain to the class procedure
//   Send/PlainCall     the same procedure called 10^6 times through a plain function pointer
//   PostGet            10^6 post + peek-with-remove pairs on the thread's queue
//   PostGet/Deque      the same pairs as std::deque push_back + pop_front
//   ChildCreateDestroy 10^5 child windows created under one parent, then the parent destroyed
//                      (must stay linear: sibling lists doubly linked, the handle table indexed)
#include <benchmark/benchmark.h>

#include <deque>

#include "host/window/msgloop.h"
#include "host/window/qwin_test.h"
#include "host/window/user.h"

namespace {

const int64_t QWB_SENDS = 1000000, QWB_POSTS = 1000000, QWB_CHILDREN = 100000;

int64_t qwb_total;
int64_t qwb_class_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == WM_USER) {
        qwb_total += (int64_t)wp;
        return 1;
    }
    return qw_def_window_proc(h, msg, wp, lp);
}

QwWndProc qwb_prev[3];
template <int N> int64_t qwb_sub(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    return qw_call_window_proc(qwb_prev[N], h, msg, wp, lp);
}

QwHwnd qwb_window() {
    qwt_reset();
    QwClassInfo c{u"QwBench", qwb_class_proc, 0, 0};
    qw_register_class(&c);
    return qw_create_window(0, u"QwBench", u"", 0, 0, 0, 10, 10, 0, 0, 0);
}

void BM_SendChain3(benchmark::State &state) {
    QwHwnd h = qwb_window();
    qwb_prev[0] = (QwWndProc)(intptr_t)qw_set_window_long(h, GWL_WNDPROC, (int64_t)(intptr_t)qwb_sub<0>);
    qwb_prev[1] = (QwWndProc)(intptr_t)qw_set_window_long(h, GWL_WNDPROC, (int64_t)(intptr_t)qwb_sub<1>);
    qwb_prev[2] = (QwWndProc)(intptr_t)qw_set_window_long(h, GWL_WNDPROC, (int64_t)(intptr_t)qwb_sub<2>);
    for (auto _ : state)
        for (int64_t i = 0; i < QWB_SENDS; i++) qw_send(h, WM_USER, 1, 0);
    benchmark::DoNotOptimize(qwb_total);
    state.SetItemsProcessed(state.iterations() * QWB_SENDS);
    qwt_reset();
}
BENCHMARK(BM_SendChain3)->Name("Send/Chain3")->Unit(benchmark::kMillisecond);

void BM_SendPlainCall(benchmark::State &state) {
    QwWndProc volatile proc = qwb_class_proc;
    for (auto _ : state)
        for (int64_t i = 0; i < QWB_SENDS; i++) proc(1, WM_USER, 1, 0);
    benchmark::DoNotOptimize(qwb_total);
    state.SetItemsProcessed(state.iterations() * QWB_SENDS);
}
BENCHMARK(BM_SendPlainCall)->Name("Send/PlainCall")->Unit(benchmark::kMillisecond);

void BM_PostGet(benchmark::State &state) {
    QwHwnd h = qwb_window();
    QwMsg m;
    for (auto _ : state)
        for (int64_t i = 0; i < QWB_POSTS; i++) {
            qw_post(h, WM_USER, (uint64_t)i, 0);
            qw_peek(&m, 0, 0, 0, PM_REMOVE);
            benchmark::DoNotOptimize(m.wparam);
        }
    state.SetItemsProcessed(state.iterations() * QWB_POSTS);
    qwt_reset();
}
BENCHMARK(BM_PostGet)->Name("PostGet")->Unit(benchmark::kMillisecond);

void BM_PostGetDeque(benchmark::State &state) {
    std::deque<QwMsg> q;
    for (auto _ : state)
        for (int64_t i = 0; i < QWB_POSTS; i++) {
            q.push_back({1, WM_USER, (uint64_t)i, 0, 0});
            QwMsg m = q.front();
            q.pop_front();
            benchmark::DoNotOptimize(m.wparam);
        }
    state.SetItemsProcessed(state.iterations() * QWB_POSTS);
}
BENCHMARK(BM_PostGetDeque)->Name("PostGet/Deque")->Unit(benchmark::kMillisecond);

void BM_ChildCreateDestroy(benchmark::State &state) {
    QwHwnd p = qwb_window();
    for (auto _ : state) {
        QwHwnd parent = qw_create_window(0, u"QwBench", u"", 0, 0, 0, 100, 100, 0, 0, 0);
        for (int64_t i = 0; i < QWB_CHILDREN; i++)
            qw_create_window(0, u"QwBench", u"", WS_CHILD, 0, 0, 1, 1, parent, (uint64_t)i, 0);
        qw_destroy_window(parent);
    }
    benchmark::DoNotOptimize(p);
    state.SetItemsProcessed(state.iterations() * QWB_CHILDREN);
    qwt_reset();
}
BENCHMARK(BM_ChildCreateDestroy)->Name("ChildCreateDestroy")->Unit(benchmark::kMillisecond);

}  // namespace
