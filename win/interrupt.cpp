// The operator's weak and strong interrupts.
#include "interrupt.h"

#include "char_macros.h"
#include "host/window/msgloop.h"
#include "memory/util.h"

static volatile sig_atomic_t interrupt_handling;  // a weak interrupt's hook is running

void interrupt_weak() {
    intr_weak = 1;
    if (interrupt_handling) return;
    interrupt_handling = 1;
    if (IntrHook h = intr_hook.load()) h();
    interrupt_handling = 0;
    qw_wake_interrupt();
}

void interrupt_strong(int forced) {
    if (!forced && !intr_check) return;  // no line to interrupt
    intr_pending = 1;
    if (IntrHook h = intr_strong_hook.load()) h();
    qw_wake_interrupt();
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
