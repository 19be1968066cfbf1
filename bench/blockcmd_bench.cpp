// Block commands and the window text as a value, each against its baseline in the same run:
//
//   EditAlignComments     AC at column 20 over a 10⁴-line function with a comment on every
//                         line (one undo group), then its BK
//   CommentScanPlain      the baseline: one pass over the same lines finding ⍝ outside quotes
//   EditLinesValue        jedit_lines_value of a 10⁵-line window (the remote IDE's way to send
//                         a window's text)
//   PointerCopy           the baseline: 10⁵ pointers copied into a new vector
#include <benchmark/benchmark.h>

#include <vector>

#include "editor/blockcmd.h"
#include "editor/bywindow.h"
#include "editor/editrec.h"
#include "editor/lines.h"
#include "editor/open.h"
#include "editor/undo.h"
#include "editor/wintable.h"
#include "editsession.h"
#include "harness.h"
#include "memory/pockutil.h"

namespace {

struct BlockBench {
    EditWindowRef session, ref;
    int id = 0;
    BlockBench(const std::vector<std::u16string> &lines, const char16_t *name) {
        editsession_begin(&session, (uint64_t)1 << 30);
        harness_run(lines);
        slot_release(&Rarg());
        Rarg() = ws_word(pk_vector_from_wstr(name));
        id = jedit_open_window(WINDOW_KIND_EDITOR, 0, 0, nullptr, 0, 0, 0);
        roots_link(&ref.root);
        jwm_bind_record(&ref, jwm_row_of_id(id));
    }
    ~BlockBench() {
        slot_release(&ref.root.value);
        roots_unlink(&ref.root);
        editsession_end(&session);
    }
};

// A function window whose text is 10⁴ lines (⎕FX stops at 4095 lines; the window holds any
// number), each with a comment, every other one with ⍝ in quotes before it.
struct CommentedBench : BlockBench {
    CommentedBench() : BlockBench({u"⎕FX'r←f' 'a←1'", u"L←(⊂'r←f'),9999⍴'a←''⍝'' ⍝ c' 'bb←2    ⍝ d'"}, u"f") {
        LocalRoot texts;
        roots_link(&texts, ws_counted(harness_value(u"L")));
        jedit_set_text(&ref, texts.value);
        slot_release(&texts.value);
        roots_unlink(&texts);
    }
};

void BM_EditAlignComments(benchmark::State &state) {
    CommentedBench b;
    if (editrec_int(editref_record(&b.ref), ER_LINE_COUNT) != 10000) state.SkipWithError("no text");
    for (auto _ : state) {
        jedit_align_comments(&b.ref, 20);
        jedit_undo_step(&b.ref, 1);
        undo_discard_redo(&b.ref);
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}

void BM_CommentScanPlain(benchmark::State &state) {
    CommentedBench b;
    const Word *rec = editref_record(&b.ref);
    int n = editrec_int(rec, ER_LINE_COUNT);
    for (auto _ : state) {
        int64_t found = 0;
        for (int l = 0; l < n; l++) {
            Word *t = jedit_line_text(rec, l);
            const char32_t *c = (const char32_t *)ws_array_data(t);
            bool quoted = false;
            for (Word i = 0; i < ws_array_count(t); i++) {
                if (c[i] == U'\'') quoted = !quoted;
                else if (c[i] == U'⍝' && !quoted) {
                    found += (int64_t)i;
                    break;
                }
            }
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}

void BM_EditLinesValue(benchmark::State &state) {
    BlockBench b({u"L←100000⍴⊂'xx ab yy'"}, u"L");
    LocalRoot out;
    roots_link(&out);
    for (auto _ : state) jedit_lines_value(b.id, &out.value, -1, -1);
    if (ws_array_count(ws_ptr(out.value)) != 100000) state.SkipWithError("lines missing");
    slot_release(&out.value);
    roots_unlink(&out);
    state.SetItemsProcessed(state.iterations() * 100000);
}

void BM_PointerCopy(benchmark::State &state) {
    std::vector<void *> lines(100000, &state);
    for (auto _ : state) {
        std::vector<void *> copy(lines);
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}

}  // namespace

BENCHMARK(BM_EditAlignComments)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CommentScanPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditLinesValue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PointerCopy)->Unit(benchmark::kMicrosecond);
