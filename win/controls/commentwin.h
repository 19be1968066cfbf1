// The comment window (commentwin.cpp): the small pop-up child of a Grid window that shows one
// cell comment (gridcomments.h) as a bordered box in the comment's background colour with its
// text, a two-pixel drop shadow (controls/pictures/dropshadow.h) when the comment casts one, and,
// while the comment is transient, the mouse capture, so that the comment goes when the mouse
// leaves the cell or another window takes the capture. A click inside raises the Grid's
// ClickComment; a click outside (while it holds the capture) goes to the window under the mouse.
//
// Class "QuorvaComment" under its instance-unique name (a start-up class of
// gui/create/wndclasses.cpp): CS_VREDRAW | CS_HREDRAW | CS_SAVEBITS, no background, no cursor.
// The window finds its comment each time through comment_of_window from the Grid of its parent;
// the create parameters (Grid, column, row) are process-wide, set just before the creation. Its
// hidden child 1 is a rich-edit control that holds the text; WM_SETTEXT and EM_STREAMIN are
// relayed to it (and the window painted again), WM_GETTEXT, WM_SETFONT, WM_GETFONT and
// EM_STREAMOUT relayed. Property store: key 9 the hover rectangle of a transient comment (the cell
// in Grid client coordinates, right and bottom one larger), keys 44 and 45 the shadow strips.
//
// Routines: comment_window_proc, comment_window_create_for, is_comment_window,
// comment_capture_hide, comment_paint.
#pragma once

#include <cstdint>

#include "host/controls/richedit.h"
#include "host/draw/gdi.h"
#include "host/window/user.h"
#include "memory/ws.h"

const int COMMENT_KEY_SHADOW_RIGHT = 44, COMMENT_KEY_SHADOW_BOTTOM = 45;

int64_t comment_window_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
// Creates the window of the comment on (column, row) of the Grid as a child of the Grid's
// window at place (Grid client coordinates); 0 when it could not be made.
QwHwnd comment_window_create_for(QwHwnd grid_window, Word grid, int32_t column, int32_t row, const QwRect &place);
// Whether the window is a comment window (its class name, without regard to case; 0 is none).
bool is_comment_window(QwHwnd h);
// When the capture is held by a comment window of a Grid, that comment is hidden (no event).
void comment_capture_hide();
// The comment's box and text on dc (the window's client area).
void comment_paint(const Word *comment, QwHwnd h, QwHdc dc);
