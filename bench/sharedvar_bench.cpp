// A shared variable over a DDE conversation with an in-process partner against the transfer
// format's own round trips of the same value, in the same run.
//
//   Sv/AssignRef1e5     10^5 times X←V ⋄ Z←X for a shared X on a cold link: each assignment
//                       pokes the value, each reference requests it back from the partner
//   Xfer/RoundTrip1e5   10^5 xfer_write and xfer_read of the same 1000-item vector
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "harness.h"
#include "host/window/clipboard.h"
#include "host/window/dde.h"
#include "host/window/msgloop.h"
#include "host/window/qwin_test.h"
#include "memory/regs.h"
#include "partners/dde.h"
#include "xfer/xfer.h"

namespace {

const int SV_BENCH_ROUNDS = 100000;

// The partner keeps the last value poked to it and answers requests with it.
std::vector<uint8_t> svbench_held;
int16_t svbench_format;

int64_t svbench_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    QwHwnd client = (QwHwnd)wp;
    uint64_t lo, hi;
    dde_unpack_lparam(msg, lp, &lo, &hi);
    auto ack = [&](bool ok) { qw_post(client, WM_DDE_ACK, h, dde_pack_lparam(WM_DDE_ACK, ok ? DDE_FACK : 0, hi)); };
    switch (msg) {
    case WM_DDE_INITIATE:
        qw_send(client, WM_DDE_ACK, h, dde_pack_lparam(WM_DDE_ACK, 0, 0));
        return 0;
    case WM_DDE_ADVISE: ack(false); return 0;
    case WM_DDE_POKE: {
        size_t n;
        uint8_t *d = dde_block_data((QwGlobal)lo, &n);
        DdeBlockHead head;
        dde_block_head((QwGlobal)lo, &head);
        svbench_format = head.format;
        svbench_held.assign(d, d + n);
        qw_global_free((QwGlobal)lo);
        ack(true);
        return 0;
    }
    case WM_DDE_REQUEST: {
        if (svbench_held.empty()) return ack(false), 0;
        QwGlobal b = dde_block_new(DDE_FRESPONSE | DDE_FRELEASE | DDE_FACKREQ, (uint16_t)svbench_format, svbench_held.size());
        size_t n;
        memcpy(dde_block_data(b, &n), svbench_held.data(), svbench_held.size());
        qw_post(client, WM_DDE_DATA, h, dde_pack_lparam(WM_DDE_DATA, b, hi));
        return 0;
    }
    case WM_DDE_TERMINATE: qw_post(client, WM_DDE_TERMINATE, h, 0); return 0;
    default: return qw_def_window_proc(h, msg, wp, lp);
    }
}

void SvAssignRef(benchmark::State &state) {
    harness_begin();
    qwt_reset();
    dde_reset();
    svbench_held.clear();
    QwClassInfo c{u"SvBenchPartner", svbench_proc, 0, 0};
    qw_register_class(&c);
    qw_create_window(0, u"SvBenchPartner", u"", 0, 0, 0, 0, 0, 0, 0, 0);
    harness_run({u"V←⍳1000", u"X←V", u"'DDE:app|topic' ⎕SVO 'X'", u"X←V ⋄ Z←X"});
    for (auto _ : state) harness_repeat(SV_BENCH_ROUNDS);
    harness_run({u")CLEAR"});
    dde_reset();
    qwt_reset();
    harness_end();
}

void XferRoundTrip(benchmark::State &state) {
    harness_begin();
    LocalRoot v, back;
    Word *a = ws_alloc_array(ET_INT32, 1, 1000);
    for (int i = 0; i < 1000; i++) reinterpret_cast<int32_t *>(ws_array_data(a))[i] = i + 1;
    roots_link(&v, ws_word(a));
    roots_link(&back);
    std::vector<uint8_t> buffer(xfer_size(&v.value).bytes);
    XferOptions options = {};
    for (auto _ : state) {
        for (int i = 0; i < SV_BENCH_ROUNDS; i++) {
            mem_cursor_set(buffer.data(), buffer.size());
            xfer_write(&v.value, 0, mem_write, mem_seek, xfer_error_raise);
            mem_cursor_set(buffer.data(), buffer.size());
            xfer_read(&back.value, 0, mem_read, xfer_error_raise, options);
            slot_release(&back.value);
        }
    }
    roots_unlink(&back);
    roots_unlink(&v);
    slot_release(&v.value);
    harness_end();
}

}  // namespace

BENCHMARK(SvAssignRef)->Name("Sv/AssignRef1e5")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(XferRoundTrip)->Name("Xfer/RoundTrip1e5")->Unit(benchmark::kMillisecond)->Iterations(1);
