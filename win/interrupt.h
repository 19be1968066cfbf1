// Interrupts raised by the operator from outside the interpreter thread. The interrupt thread
// with its notification icon and hot key never runs in this edition (always a runtime), so the
// weak and strong interrupts are plain routines any thread may call; they touch only the
// interrupt flags and the installed hooks, then wake the interpreter's wait in the message
// pump. SIGINT keeps its own path (interrupt_signal_handler).
#pragma once

#include <cstddef>

// The weak interrupt: sets the weak flag and, unless an interrupt is being handled already,
// calls the interrupt hook once.
void interrupt_weak();
// The strong interrupt: unless forced, nothing while no line may be interrupted; otherwise sets
// interrupt-pending and calls the strong-interrupt hook, which makes the next item a running
// primitive reads raise INTERRUPT.
void interrupt_strong(int forced);

// The tool tip of the notification icon as it would be shown: a text of more than 64
// characters becomes "..." and its last 61. Writes at most capacity units with a NUL; answers
// the units written.
const size_t INTERRUPT_TIP_MAX = 64;
size_t interrupt_tip_text(const char16_t *text, char16_t *out, size_t capacity);
