// Edit windows, each against its baseline in the same run:
//
//   EditOpen/CharVector     an editor opened on a character vector of 10⁵ lines (split, line
//                           records, size, the first paint request), then closed
//   EditLineRecords         line_records_from_texts alone on the same 10⁵ lines already split
//   EditFixUnchanged/n      EP's fix of an unchanged function of n lines: nothing is fixed again,
//                           so the time stays flat as n grows
//   EditRowPaint            every row of a 60 by 200 window on a coloured 4000-line function,
//                           scrolled to its middle: the render block and the row paint descriptor
//   EditRowCopy             the baseline: the same characters and class bytes copied by memcpy
#include <benchmark/benchmark.h>

#include <cstring>

#include "editor/editrec.h"
#include "editor/fix.h"
#include "editor/lines.h"
#include "editor/open.h"
#include "editor/status.h"
#include "editor/views.h"
#include "editor/wintable.h"
#include "editsession.h"
#include "err.h"
#include "harness.h"
#include "host/window/qwin_test.h"
#include "ide/ideoptions.h"
#include "memory/pockutil.h"
#include "names/symtab.h"

namespace {

const char16_t TEXT_LINES[] = u"L←100000⍴⊂'abc def ghi'";

struct EditBenchSession {
    EditWindowRef session;
    EditBenchSession(const std::vector<std::u16string> &lines) {
        editsession_begin(&session, (uint64_t)1 << 30);
        harness_run(lines);
    }
    ~EditBenchSession() { editsession_end(&session); }
    int open(const char16_t *name) {
        slot_release(&Rarg());
        Rarg() = ws_word(pk_vector_from_wstr(name));
        return jedit_open_window(WINDOW_KIND_EDITOR, 0, 0, nullptr, 0, 0, 0);
    }
};

void BM_EditOpenCharVector(benchmark::State &state) {
    EditBenchSession s({TEXT_LINES, u"CV←∊L,¨⊂⎕UCS 10"});
    for (auto _ : state) {
        int id = s.open(u"CV");
        jwm_close_by_id(id, 0);
    }
    state.SetItemsProcessed(state.iterations() * 100001);
}

void BM_EditLineRecords(benchmark::State &state) {
    EditBenchSession s({TEXT_LINES});
    LocalRoot lines;
    roots_link(&lines, ws_counted(harness_value(u"L")));
    for (auto _ : state) {
        Word v = ws_word(line_records_from_texts(lines.value));
        slot_release(&v);
    }
    slot_release(&lines.value);
    roots_unlink(&lines);
    state.SetItemsProcessed(state.iterations() * 100000);
}

void BM_EditFixUnchanged(benchmark::State &state) {
    std::u16string fx = u"⎕FX(⊂'r←F'),(" + std::u16string(std::to_string(state.range(0)).begin(),
                                                         std::to_string(state.range(0)).end()) +
                        u"-1)⍴⊂'r←1'";
    EditBenchSession s({fx});
    int id = s.open(u"F");
    EditWindowRef ref;
    roots_link(&ref.root);
    jwm_bind_record(&ref, jwm_row_of_id(id));
    for (auto _ : state) benchmark::DoNotOptimize(jedit_fix(&ref, KEY_EP));
    slot_release(&ref.root.value);
    roots_unlink(&ref.root);
}

// A function holds at most 4095 lines and its token block's offsets are 16 bits: 4000 comment
// lines of 200 characters stand for the longer function a window may show.
const char16_t ROW_FN[] = u"⎕FX(⊂'r←F'),4000⍴⊂'⍝',199⍴' abc'";
const int ROW_TOP = 2000;
const int ROW_ROWS = 60, ROW_COLS = 200;

int32_t bench_colours_on() { return 7; }

// The window on F scrolled to its middle, every visible line given its colour classes.
int row_window(EditBenchSession &s) {
    int id = s.open(u"F");
    Word *rec = ws_ptr(jwm_record_word(jwm_row_of_id(id)));
    editrec_set_int(rec, ER_VIS_ROWS, ROW_ROWS);
    editrec_set_int(rec, ER_VIS_COLS, ROW_COLS);
    editrec_set_int(rec, ER_TOP_LINE, ROW_TOP);
    editrec_set_int(rec, ER_LEFT_COL, 0);
    jwm_colour_settings_hook = bench_colours_on;
    for (int line = ROW_TOP; line < ROW_TOP + ROW_ROWS; line++) {
        Word n = ws_array_count(jedit_line_text(rec, line));
        Word *cv = ws_alloc_array(ET_CHAR8, 1, n);
        memset(ws_array_data(cv), 140, n);
        rec = ws_ptr(jwm_record_word(jwm_row_of_id(id)));
        jedit_line_record(rec, line)[LR_COLOURS] = ws_word(cv);
    }
    return id;
}

void BM_EditRowPaint(benchmark::State &state) {
    EditBenchSession s({ROW_FN});
    int id = row_window(s);
    int32_t hwnd = jwm_row_values(jwm_row_of_id(id))[WR_HWND];
    for (auto _ : state)
        for (int row = 0; row < ROW_ROWS; row++) benchmark::DoNotOptimize(jwm_row_paint_info(hwnd, row, 0, ROW_COLS));
    state.SetItemsProcessed(state.iterations() * ROW_ROWS);
}

void BM_EditRowCopy(benchmark::State &state) {
    EditBenchSession s({ROW_FN});
    int id = row_window(s);
    static char32_t cells[ROW_COLS];
    static uint8_t classes[ROW_COLS];
    for (auto _ : state)
        for (int row = 0; row < ROW_ROWS; row++) {
            Word *rec = ws_ptr(jwm_record_word(jwm_row_of_id(id)));
            Word *lr = jedit_line_record(rec, ROW_TOP + row);
            Word *t = ws_ptr(lr[LR_TEXT]);
            size_t n = ws_array_count(t) < (Word)ROW_COLS ? ws_array_count(t) : ROW_COLS;
            memcpy(cells, ws_array_data(t), n * sizeof(char32_t));
            memcpy(classes, ws_array_data(ws_ptr(lr[LR_COLOURS])), n);
            benchmark::DoNotOptimize(cells);
            benchmark::DoNotOptimize(classes);
        }
    state.SetItemsProcessed(state.iterations() * ROW_ROWS);
}

}  // namespace

BENCHMARK(BM_EditRowPaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EditRowCopy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EditOpenCharVector)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditLineRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditFixUnchanged)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);
