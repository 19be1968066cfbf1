// The operator's weak and strong interrupts.
#include "interrupt.h"

#include "char_macros.h"
#include "editor/wintable.h"
#include "memory/util.h"
#include "threads/thread_table.h"

static volatile sig_atomic_t interrupt_busy;        // a weak interrupt's routine is running
static volatile sig_atomic_t interrupt_handler_set;  // the SIGINT handler has been installed
std::atomic<QwHwnd> interrupt_session_window{0};

// What both interrupts do first: the wait of the interpreter is ended (the request object
// released, message 1280 posted to the session's text window when there is one).
static void interrupt_wake() {
    xsem_signal();
    if (QwHwnd h = interrupt_session_window.load()) qw_post(h, INTERRUPT_MESSAGE, 0, 0);
    qw_wake_interrupt();
}

int interrupt_weak() {
    intr_weak = 1;
    interrupt_wake();
    if (!interrupt_handler_set) {
        signals_install();  // a SIGINT that is ignored stays ignored
        interrupt_handler_set = 1;
    }
    if (interrupt_busy) return interrupt_busy;
    interrupt_busy = 1;
    int called = 0;
    if (IntrHook h = intr_hook.load()) h(), called = 1;
    interrupt_busy = 0;
    return called;
}

void interrupt_strong(int forced) {
    // No line to interrupt (a line being scanned counts: its scan raises the interrupt at its end).
    if (!forced && ((!intr_check && !intr_check_held) || jwm_state.modal_edits)) return;
    intr_pending = 1;
    if (IntrHook h = intr_strong_hook.load()) h();
    interrupt_wake();
}

// The watchdog's thread timer on the interpreter thread, 0 while disarmed.
static thread_local uint64_t interrupt_watchdog_timer;

static void interrupt_watchdog_fired(QwHwnd, uint32_t, uint64_t, uint64_t) {
    interrupt_watchdog(0);
    interrupt_strong(0);
}

void interrupt_watchdog(uint32_t ms) {
    if (interrupt_watchdog_timer) qw_kill_timer(0, interrupt_watchdog_timer);
    interrupt_watchdog_timer = ms ? qw_set_timer(0, 0, ms, interrupt_watchdog_fired) : 0;
}

size_t interrupt_tip_text(const char16_t *text, char16_t *out, size_t capacity) {
    if (!capacity) return 0;
    size_t n = str16_len(text), k = 0;
    const size_t KEPT = INTERRUPT_TIP_MAX - 3;
    if (n > INTERRUPT_TIP_MAX) {
        for (; k < 3 && k + 1 < capacity; k++) out[k] = u'.';
        text += n - KEPT;
        n = KEPT;
    }
    for (size_t i = 0; i < n && k + 1 < capacity; i++) out[k++] = text[i];
    out[k] = 0;
    return k;
}
