// Edit windows, each against its baseline in the same run:
//
//   EditOpen/CharVector     an editor opened on a character vector of 10⁵ lines (split, line
//                           records, size, the first paint request), then closed
//   EditLineRecords         line_records_from_texts alone on the same 10⁵ lines already split
//   EditFixUnchanged/n      EP's fix of an unchanged function of n lines: nothing is fixed again,
//                           so the time stays flat as n grows
#include <benchmark/benchmark.h>

#include "editor/editrec.h"
#include "editor/fix.h"
#include "editor/open.h"
#include "editor/views.h"
#include "editor/wintable.h"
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
        harness_begin((uint64_t)1 << 30);
        qwt_reset();
        harness_run(lines);
        jwm_create_table();
        ide_options = IDE_OPTIONS_INITIAL;
        jedit_ide_mode = 1;
        err_main_started = 1;
        roots_link(&session.root, ws_word(editrec_new()));
        editrec_set_int(editref_record(&session), ER_KIND_FLAGS, EDIT_KIND_SESSION_LOG);
        jwm_add_window(WINDOW_KIND_SESSION, 0, 0, 0, 0, 0, 0, &session);
    }
    ~EditBenchSession() {
        err_main_started = 0;
        slot_release(&session.root.value);
        roots_unlink(&session.root);
        jwm_release_table();
        harness_drop_direct_calls();
        qwt_reset();
        harness_end();
    }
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

}  // namespace

BENCHMARK(BM_EditOpenCharVector)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditLineRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditFixUnchanged)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);
