// The editor's long-line marker, failure marker and line popup: the handlers of the margin
// columns 5 and 7 and the "QuorvaLine" window that shows a whole line, wrapped, while the mouse
// button that opened it is held (linepopup.cpp).
//
// Column 5 draws an arrow in the rightmost cell of a line longer than the window (the row's
// RPI_LONG_LINE flag); pressing on it opens the popup. Column 7 (the compile column) shows a red
// bar beside a refused line, unless the program runs as a preview handler or edits only.
//
// Routines: line_marker_paint, line_marker_click, failure_marker_visible, line_popup_create,
// line_popup_text, line_popup_wndproc, line_popup_window, line_popup_hook.
#pragma once

#include <cstdint>
#include <string>

#include "host/draw/gdi.h"
#include "host/window/user.h"

struct RowPaintInfo;

// The popup's base class name; registered with the module suffix on first use.
extern const char16_t LINE_POPUP_CLASS[];

// Column 5's row painter: for a long line, the window's rightmost cell filled in the column's
// background colour and an arrow pointing right drawn in its foreground colour.
void line_marker_paint(QwHwnd hwnd, QwHdc dc, int row, const RowPaintInfo *info);
// Column 5's click at client y: the popup of the line there (0 when it could not be made, or
// when it came and went while the button was held), or a negative result when y is on no line.
int64_t line_marker_click(QwHwnd hwnd, int y);
// False when the program runs as a preview handler or in edit-only mode (-PREVIEW, -EDITONLY).
bool failure_marker_visible();

// Shows the popup of the line (from 0) of the editor window and keeps it while the left button
// is down; the popup's handle while it lives, else 0.
QwHwnd line_popup_create(QwHwnd editor, int line);
// The popup's text: the editor's left gutter, blank but for "[", the line number and "]" at its
// start (cut to the gutter), then the line (at most the screen's capacity in cells). Answers
// the length; out (when not null) receives the text.
int line_popup_text(QwHwnd editor, int line, std::u32string *out);
int64_t line_popup_wndproc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
// The popup currently shown (0 for none) and its keyboard hook (0 when none is installed).
QwHwnd line_popup_window();
uint64_t line_popup_hook();
