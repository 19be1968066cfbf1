// Event messages against the workspace writer in the same run: 10⁶ MouseMove messages built
// for a Pixel Form from a record's fields (record → 6-item message: name, event, Y, X, button,
// shift), against writing the same 6-item nested vectors from constants. A message should cost
// a small multiple of the plain vector.
#include <benchmark/benchmark.h>

#include <cstring>

#include "guibench.h"
#include "gui/props/coords.h"
#include "gui/events/evmessage.h"
#include "gui/events/evqueue.h"
#include "memory/pockutil.h"
#include "memory/regs.h"

namespace {

const int EVMESSAGE_BENCH_MESSAGES = 1000000;

void BM_EvMessageMouseMove(benchmark::State &state) {
    gui_bench_begin();
    gui_props_reset_defaults(GC_FORM, GK_WINDOW);
    gui_staging.coord = COORD_PIXEL;
    std::u16string(u"F").copy(gui_staging.name, 255);
    Word form = gui_create_object(1);
    // The record is the current event of a ⎕DQ frame, as while a callback runs.
    dq_push_frame(DQ_SUBTYPE, 0, DQM_DQ);
    Word record = ws_word(gui_event_record_new());
    *qdq_current_event_slot() = record;
    Word *r = ws_ptr(record);
    r[GER_EVENT] = EV_MOUSEMOVE;
    r[GER_PARAMS] = 512, r[GER_PARAMS + 2] = 30, r[GER_PARAMS + 3] = 40;
    r[GER_RELATED] = 0x11;
    r[GER_FLAGS] = EVF_LIVE | EVF_READY;
    for (auto _ : state) {
        for (int i = 0; i < EVMESSAGE_BENCH_MESSAGES; i++) {
            qdq_build_message(form);
            slot_release(&qdq_current_event()[GER_MESSAGE]);
        }
    }
    state.SetItemsProcessed(state.iterations() * EVMESSAGE_BENCH_MESSAGES);
    qdq_clear_current_event();
    dq_pop_frame();
    gui_bench_end();
}
BENCHMARK(BM_EvMessageMouseMove)->Unit(benchmark::kMillisecond);

void BM_EvMessageWriterBaseline(benchmark::State &state) {
    gui_bench_begin();
    LocalRoot out;
    roots_link(&out);
    for (auto _ : state) {
        for (int i = 0; i < EVMESSAGE_BENCH_MESSAGES; i++) {
            Word *m = ws_alloc_array(ET_POINTER, 1, 6);
            memset(ws_array_data(m), 0, 6 * sizeof(Word));
            out.value = ws_word(m);
            ws_array_data(ws_ptr(out.value))[0] = ws_word(pk_vector_from_wstr(u"F"));
            const int32_t items[5] = {3, 30, 40, 5, 0};
            for (int k = 0; k < 5; k++) ws_array_data(ws_ptr(out.value))[1 + k] = ws_word(pk_int_scalar(items[k]));
            slot_release(&out.value);
        }
    }
    state.SetItemsProcessed(state.iterations() * EVMESSAGE_BENCH_MESSAGES);
    roots_unlink(&out);
    gui_bench_end();
}
BENCHMARK(BM_EvMessageWriterBaseline)->Unit(benchmark::kMillisecond);

}  // namespace
