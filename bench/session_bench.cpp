// The session's log against plain containers, in one run.
//
//   SessionLog/Write       10⁶ characters as 10⁵ lines of output into the 800 KB log (the oldest
//                          lines trimmed as it fills)
//   SessionLog/U32String   the same characters appended to a std::u32string
//   SessionLog/FindLine    line 10⁴ of a 2·10⁴-line log (the ring is walked the shorter way)
//   SessionLog/VectorIndex the same line from a std::vector index
//   SessionRows/Render     50 rows in the middle of a full log, rendered in order (each row
//                          walks the ring from the newest line)
//   SessionRows/Vector     the same rows copied from a std::vector of lines
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "cmdline.h"
#include "harness.h"
#include "memory/memarea.h"
#include "session/areas.h"
#include "session/input.h"
#include "session/logring.h"
#include "session/streams.h"

namespace {

const int SESSION_BENCH_LINES = 100000;
const int SESSION_BENCH_WIDTH = 9;  // and a line end: 10 characters a line

// A session with no banner whose output goes to the log.
Word *session_bench_begin() {
    harness_begin();
    switch_b = 0;
    session_buffers_init(false);
    SessionStreamShown[1] = SessionStreamShown[2] = true;
    return session_create(0);
}

void session_bench_end() {
    slot_release(&root_slot(RT_SESSION_RECORD));
    session_areas_free();
    SessionStreamShown[1] = SessionStreamShown[2] = false;
    harness_end();
}

void BM_SessionLogWrite(benchmark::State &state) {
    session_bench_begin();
    std::u32string line(SESSION_BENCH_WIDTH, U'x');
    line += U'\r';
    for (auto _ : state)
        for (int i = 0; i < SESSION_BENCH_LINES; i++)
            for (char32_t c : line) session_put_char(c, false);
    state.SetItemsProcessed(state.iterations() * SESSION_BENCH_LINES * (int64_t)line.size());
    session_bench_end();
}

void BM_SessionLogU32String(benchmark::State &state) {
    std::u32string line(SESSION_BENCH_WIDTH, U'x');
    line += U'\r';
    for (auto _ : state) {
        std::u32string log;
        for (int i = 0; i < SESSION_BENCH_LINES; i++)
            for (char32_t c : line) log += c;
        benchmark::DoNotOptimize(log.data());
    }
    state.SetItemsProcessed(state.iterations() * SESSION_BENCH_LINES * (int64_t)line.size());
}

void BM_SessionLogFindLine(benchmark::State &state) {
    setenv("LOG_SIZE", "4M", 1);  // room for every line: nothing is trimmed
    Word *rec = session_bench_begin();
    unsetenv("LOG_SIZE");
    while (srec_int(rec, SR_LINE_COUNT) < 20000) session_log_add_line(rec, -1);
    for (auto _ : state) benchmark::DoNotOptimize(session_line_at(rec, 10000));
    session_bench_end();
}

void BM_SessionLogVectorIndex(benchmark::State &state) {
    std::vector<std::u32string> lines(20000);
    for (auto _ : state) benchmark::DoNotOptimize(&lines[10000]);
}

void BM_SessionRowsRender(benchmark::State &state) {
    session_bench_begin();
    std::u32string line(79, U'r');
    line += U'\r';
    for (int i = 0; i < 2000; i++)  // fills the log
        for (char32_t c : line) session_put_char(c, false);
    Word *rec = session_record();
    session_set_scroll(rec, srec_int(rec, SR_LINE_COUNT) / 2);
    for (auto _ : state)
        for (int row = 0; row < 50; row++) benchmark::DoNotOptimize(session_row_render(row, 0, 80));
    state.SetItemsProcessed(state.iterations() * 50);
    session_bench_end();
}

void BM_SessionRowsVector(benchmark::State &state) {
    std::vector<std::u32string> lines(5000, std::u32string(79, U'r'));
    SessionRowRender out{};
    for (auto _ : state)
        for (int row = 0; row < 50; row++) {
            const std::u32string &l = lines[2500 + row];
            for (int i = 0; i < 80; i++) out.chars[i] = i < (int)l.size() ? l[i] : U' ';
            benchmark::DoNotOptimize(out.chars);
        }
    state.SetItemsProcessed(state.iterations() * 50);
}

}  // namespace

BENCHMARK(BM_SessionLogWrite)->Name("SessionLog/Write")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SessionLogU32String)->Name("SessionLog/U32String")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SessionLogFindLine)->Name("SessionLog/FindLine");
BENCHMARK(BM_SessionLogVectorIndex)->Name("SessionLog/VectorIndex");
BENCHMARK(BM_SessionRowsRender)->Name("SessionRows/Render");
BENCHMARK(BM_SessionRowsVector)->Name("SessionRows/Vector");
