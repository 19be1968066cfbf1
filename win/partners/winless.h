// The window-less classes' creators (rows of GuiClassCreateTable; the TCPSocket's,
// gui_create_tcp_socket, is in tcpstate.cpp) and the small clipboard helpers beside them:
// opening the clipboard with the communication window as owner, asking whether it holds an
// exchange format, and the address of a global block.
//
// Routines: gui_create_timer (an Interval of 0 runs no timer) and gui_create_session_part (refused
// when made fresh by ⎕WC); the clipboard helpers clip_open_with_comm_window (the communication
// window made on first use; "Cannot open a communication window", "Another task is holding the
// clipboard" through message_box_error), clip_comm_window, clip_has_exchange_format,
// global_lock_pointer. The TCPSocket's creator gui_create_tcp_socket is in tcpstate.cpp.
#pragma once

#include <cstdint>

#include "host/window/clipboard.h"
#include "memory/ws.h"

// The Timer: its timer on the Root's window, the object index as id, at the interval in its
// record (an interval of 0 runs none); answers 1.
int gui_create_timer(Word index, int fresh);
// The session parts make nothing: a rebuild answers 1, ⎕WC and ⎕WS (wired, fresh) 0.
int gui_create_session_part(Word index, int fresh);

// Opens the clipboard for the communication window (made on first use): 1 when open, else 0
// after "Cannot open a communication window" or "Another task is holding the clipboard" in an
// error box when the low byte of show is nonzero.
int clip_open_with_comm_window(int show);
// The communication window that owns what this program puts on the clipboard (0 before use).
QwHwnd clip_comm_window();
// 1 when the clipboard holds the format of a row of the exchange-format table, else 0.
int clip_has_exchange_format();
// The block's address (locked and unlocked at once); null for a stale handle.
void *global_lock_pointer(QwGlobal h);
