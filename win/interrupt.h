// Interrupts raised by the operator from outside the interpreter thread. The interrupt thread
// with its notification icon and hot key never runs in this edition (always a runtime), so the
// weak and strong interrupts are plain routines any thread may call; they touch only the
// interrupt flags and the installed hooks, then wake the interpreter's wait in the message
// pump. SIGINT keeps its own path (interrupt_signal_handler).
//
// Routines: interrupt_weak (with its busy flag and the SIGINT handler installed on first use),
// interrupt_strong (with its forced flag, held off while ⎕ED waits), interrupt_watchdog (a thread
// timer of qwin that raises the strong interrupt, armed by value tips); each releases the request
// object and posts 1280 to interrupt_session_window. interrupt_tip_text: the notification icon's
// tool tip.
#pragma once

#include <atomic>
#include <cstddef>

#include "host/window/msgloop.h"

// The message that tells the session's text window an interrupt came.
const uint32_t INTERRUPT_MESSAGE = 1280;
// The session's text window that interrupts post INTERRUPT_MESSAGE to; 0 while there is none.
extern std::atomic<QwHwnd> interrupt_session_window;

// The weak interrupt: sets the weak flag, ends the interpreter's wait (xsem_signal, the post to
// the session's text window) and installs the SIGINT handler on first use; then calls the
// interrupt hook and answers 1, or 0 when none is installed. While the hook of an earlier call
// still runs it answers that busy flag (1) and calls nothing.
int interrupt_weak();
// The strong interrupt: unless forced, nothing while no line may be interrupted or while an
// editor system function waits for its windows; otherwise ends the interpreter's wait, sets
// interrupt-pending and calls the strong-interrupt hook, which makes the next item a running
// primitive reads raise INTERRUPT.
void interrupt_strong(int forced);

// The watchdog: ms later (on qwin's clock, as the pump runs timers) the strong interrupt comes,
// unless it is armed again or disarmed (0) first. One at a time, on the interpreter thread.
void interrupt_watchdog(uint32_t ms);

// The tool tip of the notification icon as it would be shown: a text of more than 64
// characters becomes "..." and its last 61. Writes at most capacity units with a NUL; answers
// the units written.
const size_t INTERRUPT_TIP_MAX = 64;
size_t interrupt_tip_text(const char16_t *text, char16_t *out, size_t capacity);
