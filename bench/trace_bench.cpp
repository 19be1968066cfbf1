// Tracers and search highlighting, each against its baseline in the same run:
//
//   TraceHighlightMatches   jedit_highlight_matches over 10⁵ lines of 80 characters holding 10⁴
//                           matches (marks cleared, set and counted)
//   TraceSearchLines        the baseline: search_text_utf32 over the same lines alone
//   TraceSyncFrame          10⁶ moves of a traced frame's line through trace_sync_frame alone
//   TraceLoopTraced         an APL loop making 10⁶ line moves with its level traced: each line
//                           moves the tracer's highlight (trace_sync_frame from the line step)
//   TraceLoopUntraced       the baseline: the same loop untraced
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/dfn/dfn.h"
#include "core/si.h"
#include "editor/editrec.h"
#include "editor/highlight.h"
#include "editor/lines.h"
#include "editor/open.h"
#include "editor/reload.h"
#include "editor/searchstate.h"
#include "editor/trace.h"
#include "editor/wintable.h"
#include "editsession.h"
#include "harness.h"
#include "host/window/user.h"
#include "memory/pockutil.h"
#include "memory/textsearch.h"
#include "threads/thread_debug.h"

namespace {

// 10⁵ lines of 80 characters, every tenth holding "needle" once.
const char16_t TRACE_LINES[] = u"L←{(70⍴'abc def '),(1+⍵=0)⊃'qqqqqqqqqq' 'aaneedlebb'}¨10|⍳100000";

int trace_box(int32_t, char32_t *text, int max) {
    const char32_t needle[] = U"needle";
    int n = 6 < max ? 6 : max;
    for (int i = 0; i < n; i++) text[i] = needle[i];
    return n;
}

struct TraceBenchSession {
    EditWindowRef session;
    explicit TraceBenchSession(const std::vector<std::u16string> &lines) {
        editsession_begin(&session, (uint64_t)1 << 30);
        harness_run(lines);
    }
    ~TraceBenchSession() { editsession_end(&session); }
};

void BM_TraceHighlightMatches(benchmark::State &state) {
    TraceBenchSession s({TRACE_LINES});
    slot_release(&Rarg());
    Rarg() = ws_word(pk_vector_from_wstr(u"L"));
    int id = jedit_open_window(WINDOW_KIND_EDITOR, 0, 0, nullptr, 0, 0, 0);
    auto saved = jedit_search_box_text;
    jedit_search_box_text = trace_box;
    jwm_set_search_flags(1);
    EditWindowRef ref;
    roots_link(&ref.root);
    jwm_bind_record(&ref, jwm_row_of_id(id));
    editrec_set_int(editref_record(&ref), ER_COLOURING, 1);
    int n = editrec_int(editref_record(&ref), ER_LINE_COUNT);
    for (auto _ : state) jedit_highlight_matches(&ref, n);
    slot_release(&ref.root.value);
    roots_unlink(&ref.root);
    jedit_search_box_text = saved;
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_TraceSearchLines(benchmark::State &state) {
    TraceBenchSession s({TRACE_LINES});
    std::vector<std::u32string> lines;
    Word *l = ws_ptr(harness_value(u"L"));
    for (Word i = 0; i < ws_array_count(l); i++) {
        Word *t = ws_ptr(ws_array_data(l)[i]);
        std::u32string line;
        for (Word j = 0; j < ws_array_count(t); j++) line += (char32_t)((const uint8_t *)ws_array_data(t))[j];
        lines.push_back(line);
    }
    std::vector<uint8_t> buffer(1 << 16);
    search_compile(U"needle", 6, buffer.data(), buffer.data() + buffer.size(), 0, 0, 0);
    const SearchPattern *p = (const SearchPattern *)buffer.data();
    for (auto _ : state) {
        int64_t matches = 0;
        for (const std::u32string &line : lines) {
            size_t pos = 0, length = 0;
            while (const char32_t *m = search_text_utf32(p, line.data() + pos, line.size() - pos, &length, 1,
                                                         line.data(), line.size())) {
                matches++;
                pos = (size_t)(m - line.data()) + length;
            }
        }
        benchmark::DoNotOptimize(matches);
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)lines.size());
}

const int TRACE_MOVES = 1000000;

void BM_TraceSyncFrame(benchmark::State &state) {
    TraceBenchSession s({u"⎕FX(⊂'r←T'),(100⍴⊂'r←1'),⊂'r←÷0'"});
    harness_run({u"T"});
    trace_open_stack(1);
    Word *top = jedit_innermost_traced_frame();
    int id = top ? frame_window(top) : 0;
    for (auto _ : state) {
        for (int i = 0; i < TRACE_MOVES; i++) trace_sync_frame(threads_find_traced(id), i % 100);
    }
    state.SetItemsProcessed(state.iterations() * TRACE_MOVES);
}

// The loop: its first line assigns v, the two lines of its body run 5×10⁵ times.
const char16_t TRACE_LOOP[] = u"⎕FX'r←Loop n' 'v←0' 'r←0' 'L:r←r+1' '→L/⍨r<n'";

// v's editor takes the assignment by opening the running level's tracer instead, in a form
// of 640 by 480 pixels (its view's rows follow the form's size).
void trace_open_running(EditWindowRef *, int) {
    trace_open_stack(0);
    int row = jwm_traced_window();
    if (row > 0) qw_move_window(qw_get_ancestor_root((QwHwnd)jwm_row_values(row)[WR_HWND]), 0, 0, 640, 480, false);
}

void BM_TraceLoopTraced(benchmark::State &state) {
    TraceBenchSession s({TRACE_LOOP, u"v←0"});
    slot_release(&Rarg());
    Rarg() = ws_word(pk_vector_from_wstr(u"v"));
    jedit_open_window(WINDOW_KIND_EDITOR, 0, 0, nullptr, 0, 0, 0);
    auto saved = jedit_reload_loader;
    jedit_reload_loader = trace_open_running;
    // Traced indeed: a short run tells the remote IDE of each line it moves to.
    static int moved;
    moved = 0;
    jedit_remote_send = [](const char *, int, int) { moved++; };
    harness_run({u"z←Loop 10"});
    jedit_remote_send = nullptr;
    if (moved < 20) state.SkipWithError("the loop was not traced");
    int windows = 0;
    for (auto _ : state) {
        harness_run({u"z←Loop 500000"});
        windows = jwm_state.tracers;  // the tracer went with the level
    }
    jedit_reload_loader = saved;
    if (windows != 0) state.SkipWithError("the tracer stayed");
    state.SetItemsProcessed(state.iterations() * TRACE_MOVES);
}

void BM_TraceLoopUntraced(benchmark::State &state) {
    TraceBenchSession s({TRACE_LOOP});
    for (auto _ : state) harness_run({u"z←Loop 500000"});
    state.SetItemsProcessed(state.iterations() * TRACE_MOVES);
}

}  // namespace

BENCHMARK(BM_TraceHighlightMatches)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TraceSearchLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TraceSyncFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TraceLoopTraced)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TraceLoopUntraced)->Unit(benchmark::kMillisecond);
