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
// The hit tests of the mouse (ctlmouse.cpp) find the visible child of an object under a client
// point that passes a filter: the one that binds an event, a draggable one, the one a context
// menu is for; gui_context_menu_event raises ContextMenu or FrameContextMenu for every GUI
// window procedure.
//
// Routines: gui_control_wndproc, gui_control_mouse, gui_mouse_event, gui_mouse_wheel, gui_child_for_event,
// gui_draggable_at, gui_context_menu_target, gui_child_cursor, gui_object_at_screen_point,
// gui_context_menu_event, combo_forward_mouse, gui_resume_scroll_click, gui_send_quiet,
// gui_custom_message, gui_single_line_edit, comboex_sync_selection.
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
// The background of an area (wParam the DC, lParam the rectangle); the FCol (wParam bit 0) or
// BCol (bit 1) changed.
const uint32_t CTL_MSG_BACKGROUND = 2165, CTL_MSG_COLOURS = 2166;
// Deferred typed characters and keys (2144 WM_CHAR, 2146 WM_SYSCHAR, 2148 WM_KEYDOWN, 2160
// WM_SYSKEYDOWN); a TreeView's lines redrawn (2175); a click the program makes in an Edit at x
// = wParam (2183); an UpDown's position (2200, lParam); CB_SHOWDROPDOWN (2214).
const uint32_t CTL_MSG_DEFERRED_CHAR = 2144, CTL_MSG_DEFERRED_SYSCHAR = 2146, CTL_MSG_DEFERRED_KEYDOWN = 2148,
               CTL_MSG_DEFERRED_SYSKEYDOWN = 2160, CTL_MSG_LINE_STYLES = 2175, CTL_MSG_EDIT_CLICK = 2183,
               CTL_MSG_UPDOWN_POS = 2200, CTL_MSG_SHOW_DROPDOWN = 2214, CTL_MSG_FIT_DROPPED = 2215;
// Window keys: a left button-up came while the press was held back (63); the left button went
// down inside this Button (64).
const int WPROP_UP_OVERTOOK = 63, WPROP_PRESSED_INSIDE = 64;
// The event raised for the registered custom message, and what is posted to the hidden window.
const int EV_CUSTOM_MESSAGE = 95;
const uint32_t CTL_MSG_CUSTOM_POSTED = 1280;

// The object whose window the program itself is moving (its WM_MOVE raises no Configure).
extern Word gui_placing_index;
// Nonzero while a TrackBar is sized one pixel taller and back to show new colours.
extern int gui_sizing_bounce;
// The single-line edit window of an object: an Edit of Style Single inside a Grid or right
// aligned, its own window; a Combo inside a Grid, its edit; else 0.
QwHwnd gui_single_line_edit(Word i);
// Whether the object's window must be painted whole on a size change: a container-like class
// (Form, Static, Label, Group, MDIClient, StatusBar, TabBar, SubForm) with AutoConf bit 20, or
// with a Picture that is not a tiled 8 by 8 Bitmap in tile mode (other modes: when asked for
// with the second flags word's bit 0x20).
int gui_has_picture(Word i);
// WM_WINDOWPOSCHANGING of a control: an Animation resized to the clip it opens asks its
// Configure, whose refusal keeps its place and size (the flags say so, and 1 is answered); a
// move or size change takes the old edge off the parent; a drop-down Combo is made as high as
// its field and the rows of its list. Else 0.
int gui_pos_changing(Word i, QwHwnd h, QwWindowPos *p);
// A right-aligned single-line edit's text rectangle set again after a key moved its caret.
void edit_realign_text(Word i);
// A ComboEx: the list item whose text is the edit's (as CB_FINDSTRINGEXACT finds it) selected,
// then 2232 posted to it.
void comboex_sync_selection(Word i);

int64_t gui_control_wndproc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
// The number registered for "QuorvaCustomMessage1" (registered on first use).
uint32_t gui_custom_message();
// The custom message's event on object i: QuorvaCustomMessage1 with wParam and lParam as its
// first two parameters, the GUI thread's hidden window told (1280); answers 1.
int64_t gui_custom_message_event(Word i, uint64_t wp, int64_t lp);
// The mouse, timer and deferred-mouse handling of a control (object i, its window h).
int64_t gui_control_mouse(Word i, QwWndProc base, QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
// The topmost visible child under a client point of the object's window that binds the event
// (a drawn object by its region, a window by its rectangle), else the object itself.
Word gui_child_for_event(Word i, QwPoint point, int event);
// The visible child under the client point that is Moveable or Sizeable, else i.
Word gui_draggable_at(Word i, QwPoint point);
// The visible child under the client point that binds ContextMenu, else i; 0 when the object
// found has no ContextMenu action.
Word gui_context_menu_target(Word i, QwPoint point);
// The cursor of the child under the pointer when that child has one and is not i; 0 otherwise.
uint64_t gui_child_cursor(Word i);
// What lies under a screen point: the top-level window there, its deepest child window, that
// window's object (nearest bound ancestor) and the child of that object under the point (the
// object itself when none is).
struct GuiScreenHit {
    QwHwnd window, deepest;
    Word object, child;
};
GuiScreenHit gui_object_at_screen_point(QwPoint screen);
// Nonzero while a base procedure or the default procedure handles WM_CONTEXTMENU for the
// program (a count, as these may nest): no second ContextMenu is raised meanwhile.
extern int gui_context_menu_default;
// WM_CONTEXTMENU of object i (point: its lParam, a screen point, -1 from the keyboard):
// ContextMenu (410), or FrameContextMenu (411) when a window's frame was hit, when the object's
// action queues it; raised (y and x in client pixels) when raise is set. 1 when the event is
// (or would be) raised, else 0.
int gui_context_menu_event(Word i, int64_t point, int raise);
// Nonzero while combo_forward_mouse hands a message to the combo's own edit or list (with
// gui_quiet_change set too).
extern int gui_mouse_forwarded;
// For a Combo: a mouse message (the Windows one, lp the client point) over another window of
// its own (its edit or list) sent there in that window's client coordinates; 1 then, else 0.
int combo_forward_mouse(Word i, QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
// After a Scroll event's default moved the bar: while the left button stays down, waits until
// 150 ms after start (qwin's clock; a wrapped counter ends the wait), then, with the button
// still down over the window, starts the press again: WM_LBUTTONDOWN at the pointer for a
// Scroll object, WM_NCLBUTTONDOWN on the window's own scroll bar for any other.
void gui_resume_scroll_click(QwHwnd w, uint64_t start);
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
