// The text model of edit windows, each against a plain C++ baseline of the same work in one run.
//
//   Type/Editor        10^4 characters typed one by one into one line (jedit_type_char)
//   Type/U32String     the same characters inserted one by one into a std::u32string
//   Undo/Group         BK and FD of a group that inserted 10^4 lines
//   Undo/CopyPointers  copying 10^4 pointers twice
//   LineAt/Folded      jedit_line_at_offset to the last of 10^5 lines, a third of them folded
//   LineAt/Flags       the same walk over a plain array of fold bytes
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "editor/editrec.h"
#include "editor/lines.h"
#include "editor/smallops.h"
#include "editor/undo.h"
#include "editor/views.h"
#include "editor/wintable.h"
#include "harness.h"
#include "memory/regs.h"

namespace {

const int LINEEDIT_TYPED = 10000, LINEEDIT_GROUP_LINES = 10000, LINEEDIT_WALK_LINES = 100000;

// An edit record of n empty lines in a window reference.
void lineedit_bench_record(EditWindowRef *ref, int n) {
    roots_link(&ref->root, ws_word(editrec_new()));
    LocalRoot texts;
    roots_link(&texts, ws_word(ws_alloc_array(ET_POINTER, 1, n)));
    for (int i = 0; i < n; i++) {
        Word *t = ws_alloc_array(ET_CHAR32, 1, 0);
        ws_array_data(ws_ptr(texts.value))[i] = ws_word(t);
    }
    jedit_set_text(ref, texts.value);
    slot_release(&texts.value);
    roots_unlink(&texts);
}

void lineedit_bench_drop(EditWindowRef *ref) {
    slot_release(&root_slot(OPEN_LINE_SLOT));
    slot_release(&ref->root.value);
    roots_unlink(&ref->root);
}

void BM_LineeditType_Editor(benchmark::State &state) {
    harness_begin((uint64_t)1 << 28);
    jwm_state.insert_mode = 1;
    for (auto _ : state) {
        EditWindowRef ref;
        lineedit_bench_record(&ref, 1);
        for (int i = 0; i < LINEEDIT_TYPED; i++) jedit_type_char(&ref, U'a' + i % 26);
        benchmark::DoNotOptimize(editref_record(&ref)[ER_CURSOR_COL]);
        lineedit_bench_drop(&ref);
    }
    harness_end();
    state.SetItemsProcessed(state.iterations() * LINEEDIT_TYPED);
}
BENCHMARK(BM_LineeditType_Editor)->Name("Type/Editor");

void BM_LineeditType_U32String(benchmark::State &state) {
    for (auto _ : state) {
        std::u32string s;
        for (int i = 0; i < LINEEDIT_TYPED; i++) s.insert(s.size(), 1, U'a' + i % 26);
        benchmark::DoNotOptimize(s.data());
    }
    state.SetItemsProcessed(state.iterations() * LINEEDIT_TYPED);
}
BENCHMARK(BM_LineeditType_U32String)->Name("Type/U32String");

void BM_LineeditUndo_Group(benchmark::State &state) {
    harness_begin((uint64_t)1 << 28);
    EditWindowRef ref;
    lineedit_bench_record(&ref, 1);
    {
        // One group whose content inserted LINEEDIT_GROUP_LINES lines at line 1.
        EditWindowRef more;
        lineedit_bench_record(&more, LINEEDIT_GROUP_LINES);
        jedit_undo_group_begin(&ref);
        jedit_insert_lines_at(&ref, 1, editref_record(&more)[ER_LINES]);
        undo_push_inserted(&ref, UNDO_CHAIN_UNDO, 1, LINEEDIT_GROUP_LINES);
        jedit_undo_group_end(&ref);
        lineedit_bench_drop(&more);
    }
    for (auto _ : state) {
        jedit_undo_step(&ref, 1);
        jedit_undo_step(&ref, 0);
        benchmark::DoNotOptimize(editref_record(&ref)[ER_LINE_COUNT]);
    }
    lineedit_bench_drop(&ref);
    harness_end();
    state.SetItemsProcessed(state.iterations() * LINEEDIT_GROUP_LINES);
}
BENCHMARK(BM_LineeditUndo_Group)->Name("Undo/Group");

void BM_LineeditUndo_CopyPointers(benchmark::State &state) {
    std::vector<Word> from(LINEEDIT_GROUP_LINES + 1, 1), to(LINEEDIT_GROUP_LINES + 1);
    for (auto _ : state) {
        memcpy(to.data(), from.data(), sizeof(Word) * (LINEEDIT_GROUP_LINES + 1));
        benchmark::ClobberMemory();
        memcpy(from.data(), to.data(), sizeof(Word) * (LINEEDIT_GROUP_LINES + 1));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * LINEEDIT_GROUP_LINES);
}
BENCHMARK(BM_LineeditUndo_CopyPointers)->Name("Undo/CopyPointers");

void BM_LineeditLineAt_Folded(benchmark::State &state) {
    harness_begin((uint64_t)1 << 28);
    EditWindowRef ref;
    lineedit_bench_record(&ref, LINEEDIT_WALK_LINES);
    for (int l = 1; l < LINEEDIT_WALK_LINES; l++)
        if (l % 3 == 0) jedit_set_line_flags(editref_record(&ref), l, 1);
    int visible = LINEEDIT_WALK_LINES - (LINEEDIT_WALK_LINES - 1) / 3 - 1;
    for (auto _ : state) benchmark::DoNotOptimize(jedit_line_at_offset(editref_record(&ref), visible));
    lineedit_bench_drop(&ref);
    harness_end();
    state.SetItemsProcessed(state.iterations() * LINEEDIT_WALK_LINES);
}
BENCHMARK(BM_LineeditLineAt_Folded)->Name("LineAt/Folded");

void BM_LineeditLineAt_Flags(benchmark::State &state) {
    std::vector<uint8_t> fold(LINEEDIT_WALK_LINES);
    for (int l = 1; l < LINEEDIT_WALK_LINES; l++) fold[l] = l % 3 == 0;
    int visible = LINEEDIT_WALK_LINES - (LINEEDIT_WALK_LINES - 1) / 3 - 1;
    for (auto _ : state) {
        int line = 0, k = 0;
        for (; line < LINEEDIT_WALK_LINES && k < visible; line++) k += fold[line] == 0;
        benchmark::DoNotOptimize(line);
    }
    state.SetItemsProcessed(state.iterations() * LINEEDIT_WALK_LINES);
}
BENCHMARK(BM_LineeditLineAt_Flags)->Name("LineAt/Flags");

}  // namespace
