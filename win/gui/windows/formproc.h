// The window procedure of the containers: the QuorvaForm class (Form, SubForm, the bars and
// the other container objects), the QuorvaGroup and QuorvaClient superclasses and an MDIClient
// made from the system class. It turns the window manager's close request into the Close
// event and the commands of child controls into their events; everything else goes on to the
// next procedure (the record's base procedure, the superclass's system procedure, qwin's
// default).
//
// Routines: gui_form_wndproc (binding at WM_NCCREATE; WM_CLOSE as the Close event, closed at once
// when nothing waits, else by the Close default after the waiting events; WM_USER the default
// button, 2178 the object; the property store dropped at WM_NCDESTROY); gui_on_command (menu ids,
// Default and Cancel, BN_CLICKED and code 1 → Select through qdq_select_event, AnimStarted and
// AnimStopped, the changed mark, DropDown, posts 2232, 2233 and 2197); colorbutton_notify;
// WM_CONTEXTMENU through gui_context_menu_event; WM_NOTIFY to gui_on_notify
// (notify.cpp); the rest passes to the base
// procedure (gui_superclass_base_of) or qwin's default.
#pragma once

#include <cstdint>

#include "host/draw/gdi.h"
#include "host/window/user.h"
#include "memory/ws.h"
#include "host/draw/gdi.h"

// Notification codes of WM_COMMAND that the command handler tells apart.
const uint32_t FORMPROC_CBN_EDITCHANGE = 5, FORMPROC_UPDOWN_CHANGED = 99, FORMPROC_EN_CHANGE = 768,
               FORMPROC_CBN_DROPDOWN = 7, FORMPROC_CBN_CLOSEUP = 8, FORMPROC_EN_ERRSPACE = 1280;
// Private messages posted to a control after a command: a selection made (2232), a list closed
// up (2233); to a Grid whose input control changed (2197).
const uint32_t GUI_MSG_SELECTED = 2232, GUI_MSG_CLOSED_UP = 2233, GUI_MSG_GRID_INPUT_CHANGED = 2197;
// Asks a container for its object index.
const uint32_t GUI_MSG_OBJECT_OF = 2178;

int64_t gui_form_wndproc(QwHwnd window, uint32_t msg, uint64_t wp, int64_t lp);
// Whether the window is a container's: of a class this procedure serves, or an MDIClient.
bool gui_is_container_window(QwHwnd window);

// WM_COMMAND of a container (object g, its window form_window): a menu or accelerator command
// (no control window), or a control's notification. Answers 1 when handled, 0 when not (an id
// of 0 or with bit 0x4000), and 1 for a control window that no longer exists.
int gui_on_command(Word g, QwHwnd form_window, uint64_t wp, QwHwnd control);
// A WM_COMMAND or WM_DRAWITEM from a child window of another program's class (not "Quorva…",
// bound to no object, not the window of the object its id names): sent on to that window;
// true when it was.
bool gui_forward_foreign(QwHwnd form_window, uint32_t msg, uint64_t wp, int64_t lp);

// A ColorButton's notices to its parent (object c; 9728 a colour chosen, lp its address; 9729
// the palette opening): ColorChange with the colour, stored as the CurrentColor at once when
// nothing decides (answer 0); DropDown run now (answer 1).
int colorbutton_notify(Word c, uint32_t msg, int64_t lp);


// The session frame's layout after one of its objects' windows moved or changed size (its text
// takes what the session object's bars leave): set by the frame while it exists, else null.
extern void (*gui_session_relayout_hook)(QwHwnd frame);
// A window object that is laid out against the Session object (one of its bars) moved or changed
// size: unless the user is sizing a window, the session frame lays itself out again. Nothing for
// an object not yet among its parent's children, or for any other.
void gui_session_child_changed(Word index);

// Set when an EN_ERRSPACE came from an Edit (the framework reports it later).
extern int gui_edit_out_of_space;
// Where a container's change of an ambient property (its font: -703) reaches a hosted control
// (the object, the property's dispatch id): null while no hosting layer is in, so the notice
// goes nowhere.
extern void (*gui_ambient_changed_hook)(Word index, int32_t dispid);

// ---- Shared by the procedure's files (formproc.cpp, formsys.cpp) ----

// Window key 55: the window that had the focus when the form was deactivated.
const int WPROP_KEPT_FOCUS = 55;
// To a container: did a trace window just give it the focus (answered once)? (2152); give the
// focus to the first focusable child (2129); to every window of a tree the user begins (wParam
// 1, lParam an int set by one that takes the sizing over) or ends (0) sizing (2265).
const uint32_t FORMPROC_MSG_TRACE_FOCUS = 2152, FORMPROC_MSG_FOCUS_FIRST = 2129, FORMPROC_MSG_SIZING_NOTE = 2265;
// The object the user moves (SC_MOVE until its loop ends), 0 when none.
extern Word gui_user_moving;

// The next procedure: the record's base procedure (a Group's BUTTON, a subclassed MDIClient's
// system procedure), else the superclass's system procedure, else qwin's default.
int64_t formproc_pass_on(QwHwnd h, Word index, uint32_t msg, uint64_t wp, int64_t lp);
// WM_SYSCOMMAND: true when handled, with its answer.
bool formproc_sys_command(Word g, QwHwnd h, uint64_t wp, int64_t lp, int64_t *answer);
// The user's sizing or moving loop begins or ends: positioning reason 0 (sizes) or 3 (moves)
// meanwhile, g the object being sized.
void formproc_user_loop(Word g, QwHwnd h, bool entering);
// The system menu about to open: Move, Minimize, Maximize and Size enabled as g allows.
void formproc_system_menu(Word g, QwMenu menu);
int64_t formproc_activate(Word g, QwHwnd h, uint64_t wp);
// WM_SETFOCUS: true when done (answer 0), false to raise nothing more and pass on.
bool formproc_set_focus(Word g, QwHwnd h, uint64_t wp);
void formproc_kill_focus(Word g, QwHwnd h, uint64_t wp);
int64_t formproc_trace_focus_query();
// The State request (2135): handled unless the State is already the one asked.
int64_t formproc_state_message(Word g, QwHwnd h, uint64_t wp, int64_t lp, bool *handled);
int64_t formproc_focus_first(Word g);
// The placement request (2025): the window put at a client rectangle in its parent's client
// coordinates (none: a normal Form re-placed from its stored position) under the positioning
// reason, quietly; maximised first for reasons 2 and 9, restored first when zoomed or iconic for
// the others but 1 (no move) and 3 (a Group stays). The stored extent and State follow. 0.
// The colours a child control asks for (WM_CTLCOLOR…, dc in wParam, the control in lParam):
// its FCol as the text colour and a brush of its BCol (the default procedure's for a default
// BCol, but for Animation, Button, Edit and TrackBar), drawn transparently but for Edit and
// TreeView; a Combo's edge drawn first, 0 for a Static, -1 (the default answers) for a RichEdit
// or a window of no object.
int64_t gui_ctlcolor(Word g, QwHwnd h, uint32_t msg, QwHdc dc, QwHwnd control);
const uint32_t FORMPROC_MSG_PLACE = 2025;
int64_t formproc_place(Word g, QwHwnd h, uint64_t reason, const QwRect *to);
// The mouse messages of a container: its mouse events, the wheel, a dropped combo closed by a
// press; true when handled, with the answer.
bool formproc_mouse(Word g, QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp, int64_t *answer);
// WM_NCHITTEST of the bars: a bar docked in the Session's frame sizes by its inner 4 pixels, a
// Moveable bar is a caption, another is client; false for other classes.
bool formproc_hit_test(Word g, QwHwnd h, int64_t lp, int64_t *answer);
// The rows of the bars docked in the Session's frame, sized by the user: a press on the sizing
// edge of such a ToolBar or StatusBar (g, window h) sends its parent 1536 (wParam the bar's
// window, lParam the list: its count n + 2, the bar's moving edge, then n + 1 row positions in
// the parent's client coordinates, n the rows of the bar's tallest child that its children's
// box holds); false for another window. 1537 to the bar (lParam the chosen edge) moves the
// bar's edge there, tells the parent (1538) and drops the list; 1.
const uint32_t BAR_MSG_ROWS = 1536, BAR_MSG_ROWS_END = 1537, BAR_MSG_ROWS_CHANGED = 1538;
bool bar_rows_begin(Word g, QwHwnd h);
int64_t bar_rows_end(Word g, QwHwnd h, int64_t edge);
// WM_HELP on the container i: Help (400) with y, x and whether F1 was down, on the child under
// the point that binds Help (the window's own object while F1 is down). Answers 1, 0 when i is
// not a top-level object of the current space.
int gui_help_event(Word i, const QwHelpInfo *info);

// Whether callbacks can run now; whether g may be moved now (full-window dragging off,
// callbacks can run, or no Configure callback on g).
int qdq_can_dispatch();
int qdq_can_move(Word index);
// The first visible and active window object among the children of index, 0 when none.
Word gui_first_focusable(Word index);
