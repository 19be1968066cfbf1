// The request protocol's own cost, in one run: 10⁴ page requests offered to an HTMLRenderer
// (claim, request, the HTTPRequest callback's reply copied for the page, the finishes) against
// 10⁴ HTTPRequest events of the same message queued by ⎕NQ, each taken by the same ⎕DQ and
// callback. The benchmark plays the renderer library (the test library gives the memory).
#include <benchmark/benchmark.h>

#include <cstring>

#include "gui/html/htmllib.h"
#include "gui/html/htmlrender.h"
#include "guibench.h"
#include "host/system/sync.h"
#include "host/window/user.h"
#include "session/pump.h"

namespace {

const int HTML_BENCH_REQUESTS = 10000;

const char16_t *const HtmlBenchSetUp[] = {
    u"'F'⎕WC'Form' ('Event' 'Select' 1)",
    u"'F.H'⎕WC'HTMLRenderer'('AsChild' 1)('Event' 'HTTPRequest' 'req')",
    u"req←{m←⍵ ⋄ m[4 5 6 7 9 10]←1 200 'text/html' '' '' 'ok' ⋄ m}",
    u"msg←'F.H' 'HTTPRequest' '/x' 0 0 '' '' 'GET' 'page' ''",
};

void html_bench_begin() {
    gui_bench_begin();
    html_library_forget();
    html_library_file = HTTPFAKE_SO;
    for (const char16_t *line : HtmlBenchSetUp) harness_run({line});
}
void html_bench_end() {
    gui_bench_end();
    html_library_forget();
    html_library_file.clear();
}

void BM_HtmlRequestsAnswered(benchmark::State &state) {
    html_bench_begin();
    Word h = gui_index_of_name(u"F.H", 3);
    QwHwnd callback = (QwHwnd)html_callback_window();
    QwHwnd container = (QwHwnd)gui_object_hwnd(h);
    uint8_t req[88] = {}, reply[40] = {};
    static const char *strings[3] = {"GET", "page", ""};
    static char text[] = "/x";
    auto put = [&](int at, auto v) { memcpy(req + at, &v, sizeof v); };
    put(HREQ_TEXT, (char *)text);
    put(HREQ_STRINGS, (const char **)strings);
    put(HREQ_REPLY, (uint8_t *)reply);
    put(HREQ_WINDOW, (uint64_t)qw_get_window(container, GW_CHILD));
    put(HREQ_SEMAPHORE, hub_sem_create());
    put(HREQ_INDEX, (int32_t)h);
    harness_run({u"⎕NQ'F' 'Select' ⋄ r←⎕DQ'F'"});
    int64_t done = 0;
    for (auto _ : state) {
        for (int i = 0; i < HTML_BENCH_REQUESTS; i++) {
            memset(req + HREQ_FLAGS, 0, 4);
            DqWaitState = 2;
            if (qw_send(callback, HRM_CLAIM, 0, (int64_t)(uintptr_t)req) == 0)
                qw_send(callback, HRM_REQUEST, 0, (int64_t)(uintptr_t)req);
            DqWaitState = 0;
            harness_repeat(1);
            qwt_pump();
            hub_sem_take(*(int64_t *)(req + HREQ_SEMAPHORE));
            for (int at : {HREPLY_TYPE, HREPLY_HEADERS, HREPLY_ITEM8, HREPLY_ITEM9}) {
                void *p;
                memcpy(&p, reply + at, sizeof p);
                html_lib.http_free(p);
                memset(reply + at, 0, sizeof p);
            }
            done++;
        }
    }
    int32_t code;
    memcpy(&code, reply + HREPLY_CODE, sizeof code);
    if (code != 200) state.SkipWithError("the callback's reply did not reach the request");
    state.SetItemsProcessed(done);
    html_pending_request = nullptr;
    html_bench_end();
}
BENCHMARK(BM_HtmlRequestsAnswered)->Unit(benchmark::kMillisecond);

void BM_HtmlRequestEventsByNq(benchmark::State &state) {
    html_bench_begin();
    harness_run({u"⎕NQ msg ⋄ ⎕NQ'F' 'Select' ⋄ r←⎕DQ'F'"});
    int64_t done = 0;
    for (auto _ : state) {
        for (int i = 0; i < HTML_BENCH_REQUESTS; i++) {
            harness_repeat(1);
            done++;
        }
    }
    state.SetItemsProcessed(done);
    html_bench_end();
}
BENCHMARK(BM_HtmlRequestEventsByNq)->Unit(benchmark::kMillisecond);

}  // namespace
