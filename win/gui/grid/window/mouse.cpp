// A Grid's cell mouse events and its own response to the mouse. See mouse.h.
#include "gui/grid/window/mouse.h"

#include "gui/events/evqueue.h"
#include "gui/grid/window/hittest.h"
#include "gui/grid/window/drag.h"
#include "gui/grid/window/move.h"
#include "gui/grid/window/resize.h"
#include "gui/grid/window/tree.h"
#include "gui/grid/model/locks.h"
#include "gui/grid/model/model.h"
#include "gui/grid/window/selection.h"
#include "gui/guiobj.h"
#include "gui/windows/winprops.h"
#include "host/window/input.h"
#include "session/winhelp.h"

const uint32_t MOUSE_WM_LBUTTONDBLCLK = 0x203;
const int32_t GRID_MODE_SCROLL = 0, GRID_MODE_INCELL = 1, GRID_MODE_ALWAYS_SCROLL = 2, GRID_MODE_ALWAYS_INCELL = 3,
              GRID_MODE_CUT = 5;
const int MOUSE_WPROP_MULTILINE_CUT = 68;
// Flag word A: EnterReadOnlyCells.
const uint32_t GRID_F_ENTER_READONLY_CELLS = 1u << 10;

bool focus_within(QwHwnd window) {
    QwHwnd f = qw_get_focus();
    return window && f && (f == window || qw_is_child(window, f));
}

int32_t grid_input_mode(Word grid) {
    QwHwnd w = grid_window(grid);
    if (w && wprop_get((uint64_t)w, MOUSE_WPROP_MULTILINE_CUT)) return GRID_MODE_CUT;
    int32_t m = grid_stored_input_mode(grid);
    return m == GRID_MODE_ALWAYS_SCROLL ? GRID_MODE_SCROLL : m == GRID_MODE_ALWAYS_INCELL ? GRID_MODE_INCELL : m;
}

int32_t grid_set_input_mode(Word grid, int32_t mode) {
    int32_t previous = grid_stored_input_mode(grid);
    uint8_t *r = gui_object_find(grid);
    if (r && r[GREC_CLASS] == GC_GRID && (previous == GRID_MODE_SCROLL || previous == GRID_MODE_INCELL))
        r[GREC_GRID_INPUT_MODE] = (uint8_t)mode;
    if (mode != previous) {
        // The cursor's shape follows the mode: it is set again where it is.
        QwPoint p;
        if (qw_get_cursor_pos(&p)) qw_set_cursor_pos(p.x, p.y);
    }
    return previous;
}

void grid_set_multiline_cut(Word grid, int value) {
    if (QwHwnd w = grid_window(grid)) {
        if (value) wprop_set((uint64_t)w, MOUSE_WPROP_MULTILINE_CUT, (uint64_t)value, nullptr);
        else wprop_remove((uint64_t)w, MOUSE_WPROP_MULTILINE_CUT);
    }
}

Word grid_wheel_target(Word object) {
    Word grid = gui_parent_index(object);
    if (gui_object_class(grid) != GC_GRID) return 0;
    int cls = gui_object_class(object);
    uint8_t *r = gui_object_find(object);
    const int SINGLE = 0;  // an Edit's Style "Single"
    if (cls == GC_BUTTON || cls == GC_LABEL || (cls == GC_EDIT && r && r[GREC_STYLE] == SINGLE)) return grid;
    return grid_input_mode(grid) != GRID_MODE_INCELL ? grid : 0;
}

int grid_cell_in_locked_line(Word grid, int32_t col, int32_t row) {
    if (col < 0 || row < 0) return 1;
    uint8_t *r = gui_object_find(grid);
    if (!r || (gui_rec_flags(r) & GRID_F_ENTER_READONLY_CELLS)) return 0;
    return grid_line_locked(grid, col, 1) || grid_line_locked(grid, row, 0);
}

// The title under a point of a title strip: the title of the line the point lies on.
static int32_t grid_title_at(Word grid, int is_col, int32_t col, int32_t row) {
    int32_t line = is_col ? col : row;
    return line < 0 ? -1 : grid_title_of_cell(grid, is_col, line, 1);
}

int grid_mouse_default(Word grid, uint32_t message, int in_range, int32_t col, int32_t row, int32_t x, int32_t y) {
    QwHwnd w = grid_window(grid);
    if (message == WM_LBUTTONDOWN) {
        if (w && !focus_within(w)) focus_if_same_thread((uint64_t)w);
        int32_t border = -1;
        int dimension = grid_title_border_at(grid, x, y, &border);
        if (dimension >= 0 && grid_resize_start(grid, border, dimension)) return 1;
        if (row == -1 && col == -1) {
            grid_select_all(grid);
        } else if (row == -1 || col == -1) {
            // A title selects its lines; with the button still down a drag along the titles follows.
            int is_col = row == -1;
            if (!is_col) {
                int32_t glyph_row = grid_tree_hit(grid, x, y);
                if (glyph_row >= 0) {
                    grid_toggle_row(grid, glyph_row);
                    return 1;
                }
            }
            int32_t title = grid_title_at(grid, is_col, col, row);
            grid_select_title(grid, title, is_col);
            if (title >= 0 && (qw_get_key_state(VK_LBUTTON) & 0x8000))
                grid_title_drag_start(grid, is_col, grid_title_first_cell(grid, is_col, title));
        } else if (in_range) {
            bool ctrl = qw_get_key_state(VK_CONTROL) & 0x8000;
            uint32_t bits = grid_cell_select(grid);
            bool add = ctrl && (bits & (GRID_SEL_MULTI | GRID_SEL_MULTIPARTIAL));
            // The current cell moves there (CellMove); its selection starts at it.
            grid_move_current(grid, col, row, 0, add ? 1 : 0, 1);
            if (grid_cell_in_locked_line(grid, col, row)) {
                if (grid_line_locked(grid, col, 1)) grid_select_title(grid, row, 0);
                else if (grid_line_locked(grid, row, 0)) grid_select_title(grid, col, 1);
            }
        }
    } else if (message == WM_LBUTTONUP) {
        qw_release_capture();
    } else if (message == MOUSE_WM_LBUTTONDBLCLK) {
        int32_t cc, cr;
        grid_current_cell(grid, &cc, &cr);
        if (in_range && cc == col && cr == row && grid_input_mode(grid) != GRID_MODE_CUT) grid_set_input_mode(grid, GRID_MODE_INCELL);
        else grid_border_autosize(grid, x, y);
    }
    return 1;
}

int grid_cell_mouse_event(Word grid, int event, uint32_t message, uint64_t keys, int32_t x, int32_t y) {
    int32_t col, row;
    int in_range = grid_hit_test(grid, x, y, &col, &row);
    int32_t title = row == -1 ? grid_title_at(grid, 1, col, row) : col == -1 ? grid_title_at(grid, 0, col, row) : -1;
    if (row == -1 && col == -1) title = -1;
    if (in_range) {
        int32_t shift = ((keys & MK_SHIFT) ? 1 : 0) | ((keys & MK_CONTROL) ? 2 : 0) |
                        ((qw_get_key_state(VK_MENU) & 0x8000) ? 4 : 0);
        int64_t p1 = (int64_t)(message & 0xFFFF) | ((int64_t)shift << 16);
        int64_t p2 = (int64_t)(((uint32_t)(uint16_t)y << 16) | (uint16_t)x);
        if (qdq_signal_event(event, grid, (int64_t)keys, p1, p2, title, 0)) {
            QwHwnd w = grid_window(grid);
            QwPoint screen{x, y};
            if (w && qw_client_to_screen(w, &screen) && qw_window_from_point(screen) == w) return 0;
        }
    }
    return grid_mouse_default(grid, message, in_range, col, row, x, y);
}
