// A Grid's key handler. See keys.h.
#include "gui/grid/window/keys.h"

#include <algorithm>
#include <cstdlib>

#include "gui/grid/input/inputs.h"
#include "gui/grid/model/clipboard.h"
#include "gui/grid/model/locks.h"
#include "gui/grid/model/model.h"
#include "gui/grid/window/helpers.h"
#include "gui/grid/window/mouse.h"
#include "gui/grid/window/move.h"
#include "gui/grid/window/scrollbars.h"
#include "gui/grid/window/selection.h"
#include "gui/grid/window/wndproc.h"
#include "gui/create/create.h"
#include "gui/events/evqueue.h"
#include "gui/windows/winutil.h"
#include "host/draw/syscolor.h"
#include "gui/windows/focus.h"
#include "host/window/classes.h"
#include "host/window/dlgnav.h"
#include "host/window/keyboard.h"
#include "session/layouts.h"

static constexpr int32_t KEY_MODE_SCROLL = 0, KEY_MODE_INCELL = 1, KEY_MODE_ALWAYS_SCROLL = 2,
                         KEY_MODE_ALWAYS_INCELL = 3, KEY_MODE_AUTO_EDIT = 4, KEY_MODE_CUT = 5;
static constexpr uint64_t KEY_WHOLE_ROWS = 1, KEY_WHOLE_COLS = 2;

// The last block of the selection (null without one).
static TextSelection *key_last_block(Word grid) {
    TextSelection *h = grid_cell_rect_array(grid);
    while (h && h->next) h = h->next;
    return h;
}

// One edge of a block moved by one line: the edge the keys moved last (lo for a step back, hi
// forward, before the first); answers the line it reached.
static int32_t key_extend_axis(int32_t &lo, int32_t &hi, int32_t &edge, bool back, int32_t count) {
    if (edge == -1) edge = back ? lo : hi;
    int32_t n = std::clamp(edge + (back ? -1 : 1), 0, std::max(count - 1, 0));
    (edge == (back ? lo : hi) ? (back ? lo : hi) : (back ? hi : lo)) = n;
    edge = n;
    if (lo > hi) std::swap(lo, hi);
    return n;
}

void grid_extend_by_key(Word grid, int32_t key) {
    TextSelection *head = grid_cell_rect_array(grid), *b = key_last_block(grid);
    if (!b) return;
    TextSelection *old = sel_copy_chain(head);
    int32_t rows = 0, cols = 0;
    grid_values_count(grid, &rows, &cols);
    bool horizontal = key == VK_LEFT || key == VK_RIGHT;
    if (horizontal && !(b->extra & KEY_WHOLE_ROWS)) {
        int32_t c = key_extend_axis(b->start_col, b->end_col, b->last_col, key == VK_LEFT, cols);
        grid_make_cell_visible(grid, c, -1, 1, 0);
    } else if (!horizontal && !(b->extra & KEY_WHOLE_COLS)) {
        int32_t r = key_extend_axis(b->start_line, b->end_line, b->last_line, key == VK_UP, rows);
        grid_make_cell_visible(grid, -1, r, 2, 0);
    }
    b->block = 1;
    grid_invalidate_selection_change(grid, old, head);
    sel_free(old);
    free(old);
}

// Space with Shift (all columns of the block's rows) and/or Ctrl (all rows of its columns).
static void key_space(Word grid, int32_t shift) {
    TextSelection *b = key_last_block(grid);
    if (!b) return;
    TextSelection *old = sel_copy_chain(grid_cell_rect_array(grid));
    int32_t rows = 0, cols = 0;
    grid_values_count(grid, &rows, &cols);
    b->extra &= ~(KEY_WHOLE_ROWS | KEY_WHOLE_COLS);
    if (shift & 1) {
        b->start_col = 0, b->end_col = std::max(cols - 1, 0), b->extra |= KEY_WHOLE_ROWS;
        b->last_col = b->last_line = b->anchor_col = b->anchor_line = -1;
    }
    if (shift & 2) {
        b->start_line = b->anchor_line = 0, b->end_line = b->last_line = std::max(rows - 1, 0);
        b->extra |= KEY_WHOLE_COLS;
    }
    b->block = 1;
    grid_invalidate_selection_change(grid, old, grid_cell_rect_array(grid));
    sel_free(old);
    free(old);
}

// PgUp, PgDn, Home, End: the target cell (display positions); false when there is none.
static bool key_target(Word grid, int32_t key, bool ctrl, int32_t *col, int32_t *row) {
    int32_t rows = 0, cols = 0, nc = 0, nr = 0, cc = 0, cr = 0;
    grid_values_count(grid, &rows, &cols);
    grid_visible_cells(grid, nullptr, &nc, &nr);
    grid_current_cell(grid, &cc, &cr);
    int32_t c = grid_display_position(grid, cc, 1), r = grid_display_position(grid, cr, 0);
    auto ok = [&](int32_t x, int32_t y) { return grid_cell_enterable(grid, x, y); };
    switch (key) {
    case VK_PRIOR:
        if (ctrl) {
            for (int32_t x = std::max(c - (nc - 1), 0); x < cols; x++)
                if (ok(x, r)) return *col = x, *row = r, true;
        } else {
            for (int32_t y = std::max(r - (nr - 1), 0); y < rows; y++)
                if (ok(c, y)) return *col = c, *row = y, true;
        }
        return false;
    case VK_NEXT:
        if (ctrl) {
            int32_t x = std::min(c + (nc - 1), cols - 1);
            while (x > 0 && !ok(x, r)) x--;
            return *col = x, *row = r, true;
        } else {
            int32_t y = std::min(r + (nr - 1), rows - 1);
            while (y > 0 && !ok(c, y)) y--;
            return *col = c, *row = y, true;
        }
    case VK_HOME:
        for (int32_t y = ctrl ? 0 : r; y < (ctrl ? rows : r + 1); y++)
            for (int32_t x = 0; x < cols; x++)
                if (ok(x, y)) return *col = x, *row = y, true;
        return false;
    case VK_END:
        if (!ctrl) {
            int32_t x = cols - 1;
            while (x > 0 && !ok(x, r)) x--;
            return *col = x, *row = r, true;
        }
        for (int32_t y = rows - 1; y >= 1; y--)
            for (int32_t x = cols - 1; x >= 0; x--)
                if (ok(x, y)) return *col = x, *row = y, true;
        return false;
    default: return false;
    }
}

static bool key_is_navigation(int32_t key) {
    return key == VK_PRIOR || key == VK_NEXT || key == VK_HOME || key == VK_END || key == VK_LEFT || key == VK_RIGHT ||
           key == VK_UP || key == VK_DOWN;
}

// The keys of the table; -1 for a key the table does not take.
static int key_table(Word grid, int32_t key, int32_t shift, bool block) {
    bool sh = shift & 1, ctrl = shift & 2;
    int32_t mode = grid_input_mode(grid);
    if (key_is_navigation(key)) {
        bool in_cell = mode == KEY_MODE_INCELL ||
                       (grid_stored_input_mode(grid) == KEY_MODE_AUTO_EDIT && grid_input_caret_at_edge(grid, key) == 1);
        if (in_cell) return 0;
        GridRouteTable.dropdown_close();
        if (key == VK_LEFT || key == VK_RIGHT || key == VK_UP || key == VK_DOWN) {
            if (sh) grid_extend_by_key(grid, key);
            else grid_step(grid, key == VK_LEFT ? -1 : key == VK_RIGHT ? 1 : 0, key == VK_UP ? -1 : key == VK_DOWN ? 1 : 0, 0);
            return 1;
        }
        int32_t c = 0, r = 0;
        if (!key_target(grid, key, ctrl, &c, &r)) return 1;
        int32_t dc = grid_position_item(grid, c, 1), dr = grid_position_item(grid, r, 0);
        if (sh) grid_extend_selection(grid, dc, dr, 3);
        grid_move_current(grid, dc, dr, 3, sh ? 1 : 0, -1);
        return 1;
    }
    switch (key) {
    case VK_TAB: case VK_RETURN:
        if (shift & ~1) return -1;
        GridRouteTable.dropdown_close();
        if (block) grid_step_in_block(grid, key == VK_RETURN, sh);
        else if (key == VK_TAB) grid_step(grid, sh ? -1 : 1, 0, 1);
        else grid_step(grid, 0, sh ? -1 : 1, 1);
        return 1;
    case VK_ESCAPE: {
        GridRouteTable.dropdown_close();
        grid_place_input(grid, 0, 0, 1);  // the cell's value again, the modified mark cleared
        int32_t cc = 0, cr = 0;
        grid_current_cell(grid, &cc, &cr);
        grid_invalidate_selection(grid);
        grid_set_selection_anchor(grid, cc, cr, 0);
        grid_set_input_mode(grid, KEY_MODE_SCROLL);
        return 0;
    }
    case VK_SPACE:
        if (mode != KEY_MODE_SCROLL) return 0;
        if (shift & 3) {
            key_space(grid, shift);
            return 1;
        }
        if (TextSelection *b = key_last_block(grid)) b->extra &= ~(KEY_WHOLE_ROWS | KEY_WHOLE_COLS);
        return 0;
    case VK_DELETE:
        if (shift == 0 && block) {
            GridRouteTable.dropdown_close();
            GridRouteTable.cut_or_delete(grid, 0);
            return 1;
        }
        grid_scroll_to_current(grid);
        return 0;
    default: return -1;
    }
}

// The keys that still act while a combo's list is dropped down (the others are the list's).
static bool key_passes_open_list(int32_t key) {
    return key == VK_TAB || key == VK_RETURN || key == VK_ESCAPE || key == VK_PRIOR || key == VK_NEXT ||
           key == VK_END || key == VK_HOME;
}

int grid_key(Word grid, uint32_t msg, int32_t key, int32_t shift) {
    if (shift & 4) return 0;
    if (qw_dropped_combo() && !key_passes_open_list(key)) return 0;
    int32_t mk = 0, ms = 0;
    grid_input_mode_key(grid, &mk, &ms);
    if (mk && key == mk && shift == ms) {
        int32_t stored = grid_stored_input_mode(grid);
        if (stored != KEY_MODE_ALWAYS_SCROLL) grid_input_to_edit_form(grid);
        switch (stored) {
        case KEY_MODE_SCROLL: case KEY_MODE_ALWAYS_SCROLL: grid_set_input_mode(grid, KEY_MODE_INCELL); break;
        case KEY_MODE_INCELL: case KEY_MODE_ALWAYS_INCELL: grid_set_input_mode(grid, KEY_MODE_SCROLL); break;
        case KEY_MODE_AUTO_EDIT: {  // the caret after the selected text
            uint32_t end = grid_input_get_sel(grid) >> 16;
            grid_input_set_sel(grid, end | end << 16);
            break;
        }
        default: break;
        }
        return 1;
    }
    if (msg == WM_KEYDOWN || msg == GRID_MSG_KEYDOWN) {
        TextSelection *h = grid_cell_rect_array(grid);
        bool block = h && (h->start_col != h->end_col || h->start_line != h->end_line);
        int done = key_table(grid, key, shift, block);
        if (done >= 0) return done;
    }
    if (grid_input_mode(grid) == KEY_MODE_CUT) return 2;
    grid_input_to_edit_form(grid);
    grid_scroll_to_current(grid);
    return 0;
}

void grid_key_route(Word grid, uint32_t msg, uint64_t wp, int shift) { grid_key(grid, msg, (int32_t)wp, shift ? 1 : 0); }

// The Grid window's own keys and characters go through the GUI's key filter (KeyPress, the
// accelerators, the form's keyboard interface, the typed-character queue), as a control's do.
static int grid_route_key_message(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    int64_t answer = 0;
    return kbd_filter_key_message((int64_t)gui_window_object((uint64_t)h), msg, wp, lp, &answer) ? 1 : 0;
}
static int grid_route_hover(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    return gui_hover_handler(gui_window_object((uint64_t)h), msg, wp, lp);
}

// The wheel: MouseWheel when bound (the message re-posted after the event scrolls), else the
// rows scroll by the system's wheel lines a notch.
static constexpr int KEY_EV_MOUSEWHEEL = 8;
static int grid_route_mouse_wheel(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    Word grid = gui_window_object((uint64_t)h);
    int32_t delta = (int16_t)(wp >> 16 & 0xFFFF);
    if (msg != GRID_MSG_WHEEL) {
        QwPoint p{(int16_t)(lp & 0xFFFF), (int16_t)(lp >> 16 & 0xFFFF)};
        qw_screen_to_client(h, &p);
        if (qdq_signal_event(KEY_EV_MOUSEWHEEL, grid, delta, gui_shift_from_keyflags((uint32_t)wp), (int64_t)(wp & 0xFFFF), p.y, p.x))
            return 1;
    }
    uint32_t lines = 3;
    qw_system_parameters_info(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
    if (int32_t rows = -delta * (int32_t)lines / 120) grid_scroll_by(grid, 0, rows, 1, 1);
    return 1;
}

void grid_install_key_routes() {
    GridRoutes &t = GridRouteTable;
    t.mouse_wheel = grid_route_mouse_wheel;
    t.key = grid_key_route;
    t.key_down = t.key_up = t.char_hook = grid_route_key_message;
    t.hover = grid_route_hover;
}
