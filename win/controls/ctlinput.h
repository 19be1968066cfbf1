// The input of the controls made of a frame window and child windows (Spinner, ButtonEdit):
// their frames raise the object's key and mouse events, and hand what APL lets through back to
// the child it belongs to. Until the common pre-processing of GUI windows exists these are the
// frames' own: a key or mouse message is raised as its event (KeyPress, MouseDown, MouseUp,
// MouseMove, MouseDblClick); when nothing queues it, its deferred private form (evinput.h) is
// sent to the frame at once, as the event's default action sends it later when a callback runs.
#pragma once

#include <cstdint>

#include "host/window/user.h"
#include "memory/ws.h"
#include "host/draw/gdi.h"

// Set while a frame hands a mouse message to a child (the child then keeps it), and while a
// frame's children are being placed (their key messages then stay with them).
extern int ctl_forwarding_mouse, ctl_placing_children;

// A key message of a frame (WM_KEYDOWN, WM_KEYUP, WM_CHAR, WM_SYS…) raised as KeyPress on the
// object (down and character messages; the others pass): its deferred form goes to the frame at
// once unless the event was queued. Answers 0.
int64_t ctl_frame_key(Word index, QwHwnd frame, uint32_t msg, uint64_t wp, int64_t lp);
// A mouse message of a frame (client coordinates) raised as its event with (message, shift, y,
// x); the deferred form goes to the frame at once unless the event was queued. Answers 0.
int64_t ctl_frame_mouse(Word index, QwHwnd frame, uint32_t msg, uint64_t wp, int64_t lp);
// A deferred mouse message of a frame handed to the child under its point (its own coordinates)
// as the plain message, with ctl_forwarding_mouse set; 1 when a child took it.
int ctl_relay_deferred_mouse(QwHwnd frame, uint32_t msg, uint64_t wp, int64_t lp);
// A child's mouse message sent on to its frame with the point in the frame's coordinates.
int64_t ctl_mouse_to_frame(QwHwnd child, QwHwnd frame, uint32_t msg, uint64_t wp, int64_t lp);
// Whether a message is a key message (256-262) or a plain mouse message (512-521).
bool ctl_is_key_message(uint32_t msg);
bool ctl_is_mouse_message(uint32_t msg);
// The height of "X" in a window's font (its WM_GETFONT, else the DC's).
int32_t ctl_x_height(QwHwnd w);
// The frame keeps a copy of its edit child's text as its own (qwin's GetWindowText reads a
// window's own text): after the edit's text was set or changed.
void ctl_copy_child_text(QwHwnd frame, QwHwnd edit);
// The brush a frame answers for its child's colours, kept until the next one or until the
// frame goes (ctl_forget_brush at WM_NCDESTROY). Answers the brush.
QwGdiObj ctl_keep_brush(QwHwnd frame, QwGdiObj brush);
void ctl_forget_brush(QwHwnd frame);
// What the frames' procedures share. ctl_frame_bind: at WM_NCCREATE the window is bound to the
// object being created (of class cls), its record takes the window and its Attach is recorded;
// answers the frame's object, 0 when it has none (the caller then hands the message to
// ctl_frame_unbound: the default procedure, the property store going at WM_NCDESTROY). ctl_frame_common: the key
// and mouse events, WM_DESTROY (both children destroyed), WM_NCDESTROY, the cached placement
// dropped at WM_MOVE and WM_SIZE, the focus to the edit, the text kept with the edit, the text
// and font questions and the EM_ messages relayed to the edit, the deferred key messages to the
// edit and the deferred mouse messages to the child under the point; 1 with *answer when it
// handled the message.
struct CtlFrame {
    Word index;
    QwHwnd frame, edit, other;  // the other child: the up-down or the button
};
Word ctl_frame_bind(QwHwnd h, uint32_t msg, int cls);
int64_t ctl_frame_unbound(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
int ctl_frame_common(const CtlFrame &f, uint32_t msg, uint64_t wp, int64_t lp, int64_t *answer);
// Moves a child without activation or z-order change.
void ctl_place(QwHwnd child, int32_t x, int32_t y, int32_t w, int32_t h);
