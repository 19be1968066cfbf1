// Focus changes of GUI objects as events: GotFocus (40) and LostFocus (41), Change (36) for an
// input object whose text changed, with the validation of formatted fields (BadValue 180 instead
// of Change for a text its FieldType cannot read; a good text re-formatted and made the Value);
// the default action of Select (30); the pointer's hover: MouseEnter (6), MouseLeave (7), the
// hot-tracking repaint and the tip shown after its delay (timer 1001: 100 ms from a sibling,
// 400 ms from elsewhere).
//
// Process-wide: the current edit (the Edit that last got the focus), the hover timer's window,
// the tips-suppressed mark, the Grid that tracks the mouse (no enter, leave or tip meanwhile).
//
// Routines: gui_got_focus, gui_lost_focus, gui_set_focus, gui_fire_change (installed as the
// framework's qdq_change_fire_hook), gui_validate_field, gui_change_fire_pending,
// gui_select_default, gui_hover_handler, gui_hover_stop, gui_hover_leave_stale.
#pragma once

#include <cstdint>

#include "memory/ws.h"

#include "host/window/user.h"

const int EV_CHANGE_EVENT = 36;
const uint64_t HOVER_TIMER_ID = 1001;
const uint32_t HOVER_SIBLING_MS = 100, HOVER_OTHER_MS = 400;
const uint32_t GF_SELF_DRAWN = 0x800;  // a Button that draws itself (hot tracking repaints it)

// The Edit that last got the focus (0 none); the window whose hover timer runs (0 none); while
// set, entering a window starts no timer and leaving it keeps the hint; the Grid tracking the
// mouse (0 none).
extern Word gui_current_edit;
extern QwHwnd gui_hover_window;
extern bool gui_tips_suppressed;
extern Word gui_grid_mouse_capture;
// While set, a focus message is being processed by a control's own procedure for the program.
extern bool gui_focus_from_program;
// Shows a Menu as a popup menu (Select's default); null: no menus pop up yet.
extern void (*gui_popup_menu_hook)(Word menu);
// Whether a window is one of the tracer's (no GotFocus for a focus that came from it); null:
// there are none.
extern bool (*gui_trace_window_hook)(uint64_t window);

// WM_SETFOCUS (wparam the window that lost it) and WM_KILLFOCUS (wparam the one that gets it)
// of a control: 1 when the message was handled here, 0 when it goes on to the control.
// base is the control's own procedure, which processes the message in between.
int gui_got_focus(QwHwnd window, Word i, uint64_t wparam, int64_t lparam, QwWndProc base);
int gui_lost_focus(QwHwnd window, Word i, uint64_t wparam, int64_t lparam, QwWndProc base);
// Gives the object the focus: 1 when done.
int gui_set_focus(Word i);
// Select's default action: a Form or PropertySheet takes the focus, a Menu pops up, a TabBtn is
// chosen (its page shown when from_page), a ToolButton pressed unless from_key, a TabButton
// chosen in its TabControl. Always 1.
int gui_select_default(Word i, int from_page, int from_key);
// The hover of a control: WM_TIMER 1001 shows the tip when the pointer is still over the window
// (answers 1); 2176 / 2177 (the FocusNotice in lparam) repaint a self-drawn Button, start the
// timer and show the hint, raise MouseEnter / MouseLeave; button presses hide the tip. 0 else.
int gui_hover_handler(Word i, uint32_t message, uint64_t wparam, int64_t lparam);
// The tip hidden and the hover timer killed.
void gui_hover_stop();
// The pointer mark: an object's window holds it from the notice that the pointer entered it
// (2176) to the one that it left (2177). Every Edit, Combo and ComboEx that still holds it and
// is not the object under the pointer is told that the pointer left it (after the application
// was away, the pointer may have gone without a notice).
const int WPROP_POINTER_IN = 2176;
void gui_hover_leave_stale();
const int GUI_EDIT_STYLE_MULTI = 5;

// Change for an input object (Edit, Combo, RichEdit, Spinner, ButtonEdit, ComboEx) whose
// changed mark is set, with flags the other object; validated first when asked. The changed
// mark is cleared when no callback decides. Refuses re-entry; registers 1-4 are as they were.
// Answers 1 when Change was raised.
int gui_fire_change(Word i, Word other, int validate);
// A single-line Edit with a FieldType: its text parsed, re-formatted when good and made its
// Value (answers 1); a text that does not parse raises BadValue and answers 0. Other objects
// are good.
int gui_validate_field(Word i, Word other);
// The framework's pending Change of a holder fired (validated) when another object's event
// comes first.
void gui_change_fire_pending(Word holder);
