// The interpreter's message pump over qwin's queue and wait.
#include "session/pump.h"

#include "err.h"
#include "host/gdi.h"
#include "host/msgloop.h"

namespace {

const char PUMP_SOURCE[] = "pump";
// Real waits end this often to look at the interrupt flags, which a signal may set just
// before the wait begins.
const int64_t PUMP_POLL_MS = 100;

void pump_interrupt_check() {
    if (intr_weak || intr_pending) err_raise(EN_INTERRUPT, 0, 0, PUMP_SOURCE, 1);
}

}  // namespace

uint64_t msg_pump_last_ms;

void msg_pump_once() {
    pump_interrupt_check();
    QwMsg m;
    if (!qw_peek(&m, 0, 0, 0, PM_REMOVE)) {
        QwWaitResult r;
        do r = qw_wait(qw_clock_is_virtual() ? -1 : PUMP_POLL_MS);
        while (r == QW_WAIT_TIMEOUT && !intr_weak && !intr_pending);
        pump_interrupt_check();
        if (r != QW_WAIT_READY || !qw_peek(&m, 0, 0, 0, PM_REMOVE)) return;
    }
    qw_dispatch(&m);
}

int msg_pump_pending() {
    int n = 0;
    QwMsg m;
    msg_pump_last_ms = qw_now_ms();
    while (qw_peek(&m, 0, 0, 0, PM_REMOVE)) {
        qw_dispatch(&m);
        n++;
    }
    return n;
}

void msg_pump_interval_due() {
    if (qw_now_ms() - msg_pump_last_ms >= (uint64_t)pump_interval_ms) msg_pump_pending();
}

bool invalidate_window(QwHwnd h, const QwRect *r, bool erase) { return qw_invalidate_rect(h, r, erase); }

QwHwnd parent_if_child(QwHwnd h) { return qw_get_window_long(h, GWL_STYLE) & WS_CHILD ? qw_get_parent(h) : 0; }
