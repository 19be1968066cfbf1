// Paste, replace-all and search in large edit windows, each against its baseline in the same run:
//
//   EditPasteLines        PT's paste of 10⁴ lines into a one-line window (one undo group), then
//                         its BK
//   EditPointerInsert     the baseline: 10⁴ pointers inserted into the middle of a vector
//   EditReplaceAll        RA over 10⁵ lines with one match each (10⁵ replacements), then its BK
//   EditFindWrap          NX with wrap over 10⁵ lines that hold no match (back to the cursor)
//   SearchLinesPlain      the baseline: search_text_utf32 over the same 10⁵ lines
#include <benchmark/benchmark.h>

#include <vector>

#include "editor/editrec.h"
#include "editor/findrep.h"
#include "editor/lines.h"
#include "editor/open.h"
#include "editor/paste.h"
#include "editor/search.h"
#include "editor/smallops.h"
#include "editor/undo.h"
#include "editor/wintable.h"
#include "editsession.h"
#include "harness.h"
#include "memory/pockutil.h"
#include "memory/textsearch.h"

namespace {

struct FindRepBench {
    EditWindowRef session, ref;
    explicit FindRepBench(const std::vector<std::u16string> &lines) {
        editsession_begin(&session, (uint64_t)1 << 30);
        harness_run(lines);
        slot_release(&Rarg());
        Rarg() = ws_word(pk_vector_from_wstr(u"L"));
        int id = jedit_open_window(WINDOW_KIND_EDITOR, 0, 0, nullptr, 0, 0, 0);
        roots_link(&ref.root);
        jwm_bind_record(&ref, jwm_row_of_id(id));
    }
    ~FindRepBench() {
        slot_release(&ref.root.value);
        roots_unlink(&ref.root);
        editsession_end(&session);
    }
};

void BM_EditPasteLines(benchmark::State &state) {
    FindRepBench b({u"L←,⊂'mn'"});
    // 10⁴ texts "abc def" as the block buffer's char32 texts.
    LocalRoot texts;
    roots_link(&texts, ws_word(ws_alloc_array(ET_POINTER, 1, 10000)));
    for (int i = 0; i < 10000; i++) {
        Word *t = ws_alloc_array(ET_CHAR32, 1, 7);
        for (int k = 0; k < 7; k++) ((char32_t *)ws_array_data(t))[k] = U"abc def"[k];
        ws_array_data(ws_ptr(texts.value))[i] = ws_word(t);
    }
    for (auto _ : state) {
        int began = jedit_undo_group_begin(&b.ref);
        jedit_paste_lines(&b.ref, texts.value, 0);
        if (began) jedit_undo_group_end(&b.ref);
        jedit_undo_step(&b.ref, 1);
        undo_discard_redo(&b.ref);
    }
    if (editrec_int(editref_record(&b.ref), ER_LINE_COUNT) != 1) state.SkipWithError("BK left lines behind");
    slot_release(&texts.value);
    roots_unlink(&texts);
    state.SetItemsProcessed(state.iterations() * 10000);
}

void BM_EditPointerInsert(benchmark::State &state) {
    std::vector<void *> base(2, nullptr), add(10000, &state);
    for (auto _ : state) {
        std::vector<void *> v = base;
        v.insert(v.begin() + 1, add.begin(), add.end());
        benchmark::DoNotOptimize(v.data());
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}

void BM_EditReplaceAll(benchmark::State &state) {
    FindRepBench b({u"L←100000⍴⊂'xx ab yy'"});
    jwm_set_search_flags(1, ~1);
    jwm_set_search_str32(U"ab", 0);
    jwm_set_replace_str32(U"cde");
    for (auto _ : state) {
        jedit_replace_all(&b.ref);
        jedit_undo_step(&b.ref, 1);
        undo_discard_redo(&b.ref);
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}

void BM_EditFindWrap(benchmark::State &state) {
    FindRepBench b({u"L←100000⍴⊂'xx ab yy'"});
    jwm_set_search_flags(1 | SEARCH_FLAG_WRAP, ~(1 | SEARCH_FLAG_WRAP));
    jwm_set_search_str32(U"zz", 0);
    search_wrap_box = 0;
    for (auto _ : state) {
        int line = 0, col = 0, length = 0;
        benchmark::DoNotOptimize(search_lines(&b.ref, 0, 1, jedit_search_line_at, jedit_search_next_line, 100000,
                                              50000, 0, &line, &col, &length));
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}

void BM_SearchLinesPlain(benchmark::State &state) {
    FindRepBench b({u"L←100000⍴⊂'xx ab yy'"});
    jwm_set_search_flags(1, ~1);
    jwm_set_search_str32(U"zz", 0);
    const SearchPattern *pattern = jwm_search_pattern();
    for (auto _ : state) {
        size_t found = 0;
        for (int l = 0; l < 100000; l++) {
            Word *t = jedit_line_text(editref_record(&b.ref), l);
            size_t length = 0;
            const char32_t *c = (const char32_t *)ws_array_data(t);
            found += search_text_utf32(pattern, c, (size_t)ws_array_count(t), &length, 1, c, (size_t)ws_array_count(t)) != nullptr;
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}

}  // namespace

BENCHMARK(BM_EditPasteLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditPointerInsert)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EditReplaceAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditFindWrap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchLinesPlain)->Unit(benchmark::kMillisecond);
