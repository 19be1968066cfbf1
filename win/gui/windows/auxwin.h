// The small windows of long operations and the clipboard: the cancel window with its progress
// bar and text line, the progress pop-up over the frame window, and the clipboard viewer's
// procedure (its thread: gui/create/objects.cpp).
//
// Routines: cancel_window_create (class "QuorvaCancel", cancel_wndproc), progress_popup_create
// (its frame from progress_popup_frame), clipboard_viewer_wndproc with the viewer's window.
#pragma once

#include <atomic>
#include <cstdint>

#include "host/window/user.h"

// The cancel window's record, filled by the caller: extra window style, flags, title, the tick
// interval (ms; 0: 1000) and, made, the window.
struct CancelWindowRecord {
    uint32_t ex_style;
    int32_t flags;
    const char16_t *title;
    int32_t interval;
    QwHwnd window;
};
// Flags: a progress bar, a text line, made hidden, ticking by itself, no Cancel button.
const int32_t CANCEL_PROGRESS = 0x1, CANCEL_TEXT = 0x2, CANCEL_HIDDEN = 0x4, CANCEL_TICK = 0x8,
              CANCEL_NO_BUTTON = 0x10;
// Its messages: step the bar; the text line (lParam a wide text); the range 0..lParam with the
// position wParam; destroy it. Its children's ids.
const uint32_t CANCEL_MSG_STEP = WM_USER + 400, CANCEL_MSG_TEXT = WM_USER + 401, CANCEL_MSG_RANGE = WM_USER + 402,
               CANCEL_MSG_DESTROY = WM_USER + 403;
const uint64_t CANCEL_ID_BUTTON = 1, CANCEL_ID_PROGRESS = 100, CANCEL_ID_TEXT = 101;
// The IDE's frame is asked to place the window (lParam the outer rectangle, which it may move).
const uint32_t CANCEL_MSG_PLACE = 0x8B1;

// Makes the window (a top-most overlapped window with the record's title and children laid out
// in a client area 400 wide) and answers it, stored in the record too; 0 when it cannot be
// made.
QwHwnd cancel_window_create(CancelWindowRecord *record);
int64_t cancel_wndproc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
// The IDE's frame window that the cancel window is offered to and the progress pop-up stands
// over, with the progress rectangle it recorded (screen coordinates); unset or answering 0: no
// frame.
extern QwHwnd (*progress_popup_frame)(QwRect *progress_rect);

// A disabled smooth progress bar with range 0..range over the frame's progress rectangle,
// owned by the frame and shown without activation; message 2024 destroys it. Nothing (0) for
// range 0, no frame, a hidden frame or an empty rectangle.
const uint32_t PROGRESS_MSG_DESTROY = 2024;
QwHwnd progress_popup_create(int32_t range);

// The clipboard viewer's window procedure: it joins the viewers' chain at WM_CREATE and keeps
// its next viewer; each change is passed on and posted to the root window as 2252; message
// 2258 leaves the chain, destroys the window and ends the thread's loop.
const uint32_t CLIP_VIEWER_MSG_LEAVE = 2258;
int64_t clipboard_viewer_wndproc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
// The viewer's window while it is in the chain (0: none).
extern std::atomic<QwHwnd> clipboard_viewer_window;
