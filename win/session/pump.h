// The interpreter's side of the message pump: the one place where the interpreter thread
// waits for window messages and hands them to their windows.
#pragma once

#include <cstdint>

#include "host/user.h"
#include "memory/util.h"

// Waits for one message and dispatches it. Answers without dispatching when the wait was
// woken for something else (a wake object, a descriptor, an interrupt) or when nothing could
// ever come (the virtual clock with nothing pending), so that callers waiting in a loop look
// at their own state again after every call. A pending interrupt raises INTERRUPT, before the
// wait and after it.
void msg_pump_once();
// Dispatches every message queued now (posted, paint and due timers); answers how many.
int msg_pump_pending();
// Invalidates a window's client rectangle (null: all of it), to be erased first when asked.
bool invalidate_window(QwHwnd h, const QwRect *r, bool erase);
// The parent of a window with WS_CHILD; 0 for any other window.
QwHwnd parent_if_child(QwHwnd h);

// The clock reading of the last pump.
extern uint64_t msg_pump_last_ms;
// The pump at the pump interval (pump_interval_ms, 0 never), called where a line or a dfn
// body starts: dispatches what is queued when the interval has passed since the last pump.
void msg_pump_interval_due();
inline void msg_pump_tick() {
    if (pump_interval_ms > 0) msg_pump_interval_due();
}
