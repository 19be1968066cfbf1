// The window procedure of the GUI's superclassed controls and their mouse input.
//
// gui_control_wndproc (ctlproc.cpp) binds a control's window to its object, raises Configure
// when the window is moved by someone other than the program, lays out the children of a
// control that has them, keeps the check state of Buttons and the position of ProgressBars,
// answers the framework's private messages (clicks made by the program, the pushed look, the
// object index, drops) and hands everything else to the control's own procedure.
// gui_control_mouse (ctlmouse.cpp) turns the mouse messages into MouseDown, MouseUp,
// MouseMove and MouseDblClick; the control's own handling is held back while a callback
// decides and carried out from the deferred mouse messages. Buttons are pressed, tracked and
// clicked by the program itself.
//
// Routines: gui_control_wndproc, gui_control_mouse, gui_mouse_event, gui_mouse_wheel, gui_child_for_event, gui_send_quiet,
// gui_custom_message.
#pragma once

#include <cstdint>

#include "host/window/user.h"
#include "memory/ws.h"

// Private messages of the controls.
const uint32_t CTL_MSG_CLICK = 2129, CTL_MSG_TAKE_FOCUS = 2145, CTL_MSG_RELEASE_CAPTURE = 2147,
               CTL_MSG_PUSHED = 2162, CTL_MSG_DROP_HERE = 2191, CTL_MSG_PLACE = 2025;
// Message 2191's answer: a drop is allowed at the client point of lParam (y high, x low) when
// both its coordinates are 0 or more.
inline int64_t gui_drop_allowed_at(int64_t lp) { return (int16_t)(lp & 0xFFFF) >= 0 && (int16_t)((lp >> 16) & 0xFFFF) >= 0 ? 1 : 0; }
// Window keys: a left button-up came while the press was held back (63); the left button went
// down inside this Button (64).
const int WPROP_UP_OVERTOOK = 63, WPROP_PRESSED_INSIDE = 64;
// The event raised for the registered custom message, and what is posted to the hidden window.
const int EV_CUSTOM_MESSAGE = 95;
const uint32_t CTL_MSG_CUSTOM_POSTED = 1280;

// The object whose window the program itself is moving (its WM_MOVE raises no Configure).
extern Word gui_placing_index;

int64_t gui_control_wndproc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
// The number registered for "QuorvaCustomMessage1" (registered on first use).
uint32_t gui_custom_message();
// The mouse, timer and deferred-mouse handling of a control (object i, its window h).
int64_t gui_control_mouse(Word i, QwWndProc base, QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
// The topmost visible child under a client point of the object's window that binds the event
// (a drawn object by its region, a window by its rectangle), else the object itself.
Word gui_child_for_event(Word i, QwPoint point, int event);
// Raises a mouse event with (wParam, message, shift state, y, x) on the child under the point
// that binds it, else on the object; MouseMove is raised once for repeated moves to the same
// point. Nonzero: a callback decides.
int gui_mouse_event(Word i, int event, uint32_t msg, uint64_t wp, int64_t lp);
// The wheel of a control: WM_MOUSEWHEEL raises MouseWheel on the child under the point that
// binds it (else the object) and, when nothing decides, sends the deferred wheel at once; the
// deferred wheel scrolls the object's Grid (or the object) by the system's wheel lines. 1.
int gui_mouse_wheel(Word i, uint32_t msg, uint64_t wp, int64_t lp);
// Sends a message to the object's window with its input events suppressed meanwhile.
int64_t gui_send_quiet(Word i, uint32_t msg, uint64_t wp, int64_t lp);
// Passes a message to the control's own procedure (qwin's default when there is none).
int64_t gui_control_pass_on(QwWndProc base, QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
