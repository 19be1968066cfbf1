// The outline column of the editor's gutter: its boxes and lines, the highlighted node, a click
// to fold or unfold, its popup (see outlinecol.cpp).
#pragma once

#include "editor/editrec.h"
#include "host/draw/gdi.h"
#include "host/window/user.h"

// The flag of the node under the pointer in an OutlineNode's flags.
const int32_t OUTLINE_HIGHLIGHT = 0x1;

// Whether the node's inner lines are folded.
bool outline_node_folded(const Word *rec, const Word *node);
// The column from the node's first row to the row after its last (only the first row while
// folded) repainted with erasing.
void outline_invalidate_node(QwHwnd hwnd, const Word *node);
// The node (or none) becomes the highlighted one; the old one and it repainted. Answers node.
Word *outline_set_highlight(QwHwnd hwnd, Word *node);
// The node of more than one line starting on the line under y, highlighted; null when none.
Word *outline_node_at_y(QwHwnd hwnd, int y);
// The column's handlers in the gutter table.
void outline_column_hover(QwHwnd hwnd, int x, int y, int x_in);
void outline_column_click(EditWindowRef *ref, QwHwnd hwnd, int x, int y, int left);
void outline_column_leave(QwHwnd hwnd);
// The column's popup ("OutlinePopup") at the pointer: toggles the node under it, or expands the
// node's inner lines; another command goes to the window's parent.
const int64_t OUTLINE_CMD_TOGGLE = 16687, OUTLINE_CMD_EXPAND = 16688;
void outline_popup(QwHwnd hwnd, int x, int y, int x_in);
void outline_paint(QwHwnd hwnd, QwHdc dc);
