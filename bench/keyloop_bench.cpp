// The key loop's own cost per key, against its baseline in the same run:
//
//   KeyLoopTyping       10⁵ codes (characters, a line start after every 99) read by the key loop
//                       and run through the current editor's command
//   EditorTypeDirect    the baseline: the same characters and line starts through jedit_type_char
//                       and jedit_line_start directly
#include <benchmark/benchmark.h>

#include "editor/cursor.h"
#include "editor/editrec.h"
#include "editor/keyloop.h"
#include "editor/lines.h"
#include "editor/open.h"
#include "editor/wintable.h"
#include "editsession.h"
#include "harness.h"
#include "memory/pockutil.h"

namespace {

const int KEYLOOP_CODES = 100000;
int keyloop_next;

// The codes of the run: 99 characters, then a line start (LL), and so on; then a closed input.
int32_t keyloop_code(int i) { return i % 100 == 99 ? -19 : 'a' + i % 26; }
int32_t keyloop_bench_source() {
    return keyloop_next < KEYLOOP_CODES ? keyloop_code(keyloop_next++) : KL_CLOSED;
}

struct KeyLoopBench {
    EditWindowRef session, ref;
    int32_t (*saved_source)();
    KeyLoopBench() {
        editsession_begin(&session, (uint64_t)1 << 28);
        jedit_ide_mode = 1;
        harness_run({u"L←100⍴'x'"});
        slot_release(&Rarg());
        Rarg() = ws_word(pk_vector_from_wstr(u"L"));
        int id = jedit_open_window(WINDOW_KIND_EDITOR, 0, 0, nullptr, 0, 0, 0);
        roots_link(&ref.root);
        jwm_bind_record(&ref, jwm_row_of_id(id));
        jwm_state.current = jwm_row_of_id(id);
        jwm_state.insert_mode = 0;  // typed over: the line keeps its length
        saved_source = jwm_key_source;
        jwm_key_source = keyloop_bench_source;
    }
    ~KeyLoopBench() {
        jwm_key_source = saved_source;
        slot_release(&ref.root.value);
        roots_unlink(&ref.root);
        jedit_ide_mode = 0;
        editsession_end(&session);
    }
};

void BM_KeyLoopTyping(benchmark::State &state) {
    KeyLoopBench b;
    for (auto _ : state) {
        keyloop_next = 0;
        if (jwm_key_loop() != -1) state.SkipWithError("the loop ended early");
    }
    state.SetItemsProcessed(state.iterations() * KEYLOOP_CODES);
}

void BM_EditorTypeDirect(benchmark::State &state) {
    KeyLoopBench b;
    for (auto _ : state)
        for (int i = 0; i < KEYLOOP_CODES; i++) {
            int32_t code = keyloop_code(i);
            if (code < 0) jedit_line_start(&b.ref);
            else jedit_type_char(&b.ref, code);
        }
    state.SetItemsProcessed(state.iterations() * KEYLOOP_CODES);
}

}  // namespace

BENCHMARK(BM_KeyLoopTyping)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorTypeDirect)->Unit(benchmark::kMillisecond);
