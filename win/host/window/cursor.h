// qwin's mouse cursors: the standard shapes by id, cursors of the program's own known by name,
// the current cursor of each thread, and the messages that choose it. Where the pointer moves
// (input.h), the window under it is asked which of its parts the point is in (WM_NCHITTEST) and
// then to set the cursor (WM_SETCURSOR); a child's default offers the choice to its parent
// first, as a GUI object's procedure expects. The presenter shows the current cursor on its
// X windows.
//
// Holds: the standard shapes by id (qw_load_cursor, IDC_…), the program's own by name
// (qw_load_cursor_named: the drag cursors), the thread's current cursor (qw_set_cursor,
// qw_get_cursor, qw_cursor_name, qw_cursor_id); the default answers to WM_NCHITTEST (the part under
// a point, HT…), WM_SETCURSOR (the parent asked first, then the part's or the class's cursor) and
// WM_CANCELMODE (qw_def_cursor_message); qw_cursor_pointer_at, which the input routines call where
// the pointer moves.
#pragma once

#include <cstdint>

#include "host/window/user.h"

constexpr uint32_t WM_CANCELMODE = 0x1F, WM_SETCURSOR = 0x20, WM_NCHITTEST = 0x84;

// WM_NCHITTEST's answers: which part of the window the point is in.
constexpr int64_t HTERROR = -2, HTTRANSPARENT = -1, HTNOWHERE = 0, HTCLIENT = 1, HTCAPTION = 2, HTMENU = 5,
                  HTHSCROLL = 6, HTVSCROLL = 7, HTMINBUTTON = 8, HTMAXBUTTON = 9, HTCLOSE = 20, HTLEFT = 10, HTRIGHT = 11, HTTOP = 12, HTTOPLEFT = 13,
                  HTTOPRIGHT = 14, HTBOTTOM = 15, HTBOTTOMLEFT = 16, HTBOTTOMRIGHT = 17, HTBORDER = 18;

// The standard cursors' ids.
constexpr uint32_t IDC_ARROW = 32512, IDC_IBEAM = 32513, IDC_WAIT = 32514, IDC_CROSS = 32515,
                   IDC_UPARROW = 32516, IDC_SIZE = 32640, IDC_ICON = 32641, IDC_SIZENWSE = 32642,
                   IDC_SIZENESW = 32643, IDC_SIZEWE = 32644, IDC_SIZENS = 32645, IDC_SIZEALL = 32646,
                   IDC_NO = 32648, IDC_HAND = 32649, IDC_APPSTARTING = 32650, IDC_HELP = 32651;

// 0: none (no cursor shown). Below 512 a shape of this file; above, a cursor made from a
// picture (an icon record of icon.h), which every handle of qwin's table is.
typedef uint32_t QwCursor;
constexpr bool qw_cursor_is_shape(QwCursor c) { return c > 0 && c < 512; }

// A standard cursor by id; 0 for an id that names none. Standard cursors are shared: the same
// id gives the same handle, and destroying one does nothing.
QwCursor qw_load_cursor(uint32_t id);
// A cursor of the program's own by name (the drag cursors until pictures come from the
// program's resources): the same name gives the same handle; 0 for an empty name and past
// the 495 names there is room for. Destroying one (qw_destroy_cursor) leaves it usable.
QwCursor qw_load_cursor_named(const char16_t *name);
// The calling thread's current cursor: set answers the one it replaces.
QwCursor qw_set_cursor(QwCursor c);
QwCursor qw_get_cursor();
// A shape's name ("Arrow", "IBeam"… or the name it was loaded by); null for none and for a
// drawing object.
const char16_t *qw_cursor_name(QwCursor c);
// A standard cursor's id; 0 for one of the program's own or none.
uint32_t qw_cursor_id(QwCursor c);

// The default procedure's answers. WM_NCHITTEST: the part of h under a screen point (lParam:
// x in the low 16 bits, y in the next 16, both signed). WM_SETCURSOR (wParam the window under
// the pointer, lParam the part in its low 16 bits and the mouse message in the next 16): a
// child asks its parent first and stops when the parent answers nonzero; otherwise the cursor
// of the part is set (in the client area the class's: the I-beam for edits, else the arrow)
// and 0 answered. WM_CANCELMODE: h gives up the capture it holds.
int64_t qw_def_cursor_message(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
// The pointer moved onto h (a mouse message at screen point p, no window holding the capture):
// h is asked the part under p and then to set the cursor.
void qw_cursor_pointer_at(QwHwnd h, uint32_t msg, QwPoint p);
// ClipCursor: the pointer kept inside a screen rectangle (null: anywhere again); GetClipCursor
// answers whether it is clipped and, when asked, the rectangle. SetCursorPos and the input
// routines' moves are held to it (qw_cursor_clip_point).
bool qw_clip_cursor(const QwRect *r);
bool qw_get_clip_cursor(QwRect *out);
void qw_cursor_clip_point(QwPoint *p);
// The test driver's reset: the calling thread's cursor back to the arrow, no clip.
void cursor_reset();
