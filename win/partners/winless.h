// The small clipboard helpers beside the window-less classes' creators: opening the clipboard
// with the communication window as owner, asking whether it holds an exchange format, and the
// address of a global block. (The creators of Timer, TCPSocket and the session parts are rows of
// GuiClassCreateTable: gui/destroy/destroyhandles.cpp and partners/tcpstate.cpp.)
#pragma once

#include <cstdint>

#include "host/window/clipboard.h"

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
