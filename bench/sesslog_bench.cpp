// The session log file against the native files in the same run: writing a full log of
// 10,000 lines of 80 characters (800 KB) and reading it back into the session, against
// ⎕NPUT and ⎕NGET of the same lines as a text file. Items processed are lines.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "bench_lines.h"
#include "cmdline.h"
#include "memory/regs.h"
#include "session/areas.h"
#include "session/logfile.h"
#include "session/logring.h"
#include "sessiontest.h"

namespace {

const int SESSLOG_LINES = 10000, SESSLOG_WIDTH = 80;

std::string sesslog_bench_path(const char *name) {
    static const std::string dir = bench_temp_dir("sesslog");
    return dir + "/" + name;
}

void BM_LogFileWriteRead(benchmark::State &state) {
    bench_session_begin();
    setenv("LOG_SIZE", "4096", 1);
    session_buffers_init(false);
    switch_b = 0;
    Word *rec = session_create(0);
    for (int i = 0; i < SESSLOG_LINES; i++) {
        int previous = ws_select_heap(AREA_LOG);
        Word *t = ws_alloc_array(ET_CHAR8, 1, SESSLOG_WIDTH);
        t[1] = 1;
        for (int k = 0; k < SESSLOG_WIDTH; k++) ((char *)ws_array_data(t))[k] = (char)('a' + (i + k) % 26);
        ws_select_heap(previous);
        rec = session_record();
        session_line_at(rec, 0)[LL_TEXT] = ws_word(t);
        session_log_add_line(rec, -1);
    }
    std::string p = sesslog_bench_path("log.qlf");
    std::u32string path(p.begin(), p.end());
    for (auto _ : state) {
        rec = session_record();
        session_log_file_write(path.c_str(), ws_ptr(rec[SR_NEWEST]), srec_int(rec, SR_LINE_COUNT));
        session_log_file_read(rec, path.c_str());
        session_log_add_line(session_record(), -1);
    }
    bench_per_item(state, SESSLOG_LINES);
    rec = session_record();
    sessiontest_release(rec);
    unsetenv("LOG_SIZE");
    switch_b = 1;
    harness_end();
}

void BM_LogNputNget(benchmark::State &state) {
    std::string p = sesslog_bench_path("log.txt");
    std::u16string path(p.begin(), p.end());
    bench_run_lines(state, {u"L←{80⍴⎕A⌽⍨⍵}¨⍳10000", u"f←'" + path + u"'"},
                    u"(⊂L) ⎕NPUT f 1 ⋄ Z←⊃⎕NGET f 1", SESSLOG_LINES);
}

}  // namespace

BENCHMARK(BM_LogFileWriteRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LogNputNget)->Unit(benchmark::kMillisecond);
