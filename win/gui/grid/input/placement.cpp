// A Grid's input window placed over its current cell or parked out of sight, the change mark of
// an input, and the click forwarded into a new input. See inputs.h.
#include <string>

#include "gui/grid/input/inputprops.h"
#include "gui/grid/input/inputs.h"
#include "gui/grid/model/model.h"
#include "gui/grid/paint/format.h"
#include "gui/grid/window/helpers.h"
#include "gui/grid/window/wndproc.h"
#include "gui/guiobj.h"
#include "gui/create/ctlservices.h"
#include "gui/objlife.h"
#include "gui/windows/winprops.h"
#include "gui/windows/winutil.h"
#include "host/window/classes.h"
#include "memory/regs.h"

static constexpr uint8_t PLACE_JUSTIFY_RIGHT = 2, PLACE_STYLE_SIMPLE = 9;
static constexpr uint32_t PLACE_WM_SETFONT = 0x30, PLACE_WM_GETFONT = 0x31;
static constexpr int GC_COLORBUTTON_INPUT = 73;
static constexpr uint32_t PLACE_COMBO_CENTRE_MSG = 2215;

// The loading flag, set for the scope's life.
struct LoadingFlag {
    LoadingFlag() { grid_loading_input = 1; }
    ~LoadingFlag() { grid_loading_input = 0; }
};

int32_t combo_list_height(QwHwnd combo) {
    int64_t item = qw_send(combo, CB_GETITEMHEIGHT, 0, 0);
    int64_t n = qw_send(combo, CB_GETCOUNT, 0, 0);
    if (item <= 0) item = 16;
    if (n < 1) n = 1;
    if (n > 8) n = 8;  // the list shows at most eight items before it scrolls
    return (int32_t)(item * n + 2);
}

QwHwnd grid_edit_window_for(Word grid, int right) {
    QwHwnd gw = grid_window(grid);
    if (!gw) return 0;
    QwHwnd edit = (QwHwnd)wprop_get((uint64_t)gw, GRID_WPROP_EDIT_WINDOW);
    if (edit && ((qw_get_window_long(edit, GWL_STYLE) & ES_RIGHT) != 0) == (right != 0)) return edit;
    int64_t font = edit ? qw_send(edit, PLACE_WM_GETFONT, 0, 0) : 0;
    QwHwnd made = grid_create_edit_window(grid, right);
    if (made && font) qw_send(made, PLACE_WM_SETFONT, (uint64_t)font, 0);
    return made;
}

void grid_input_changed(Word input, int flag) {
    uint64_t w = gui_object_hwnd(input);
    if (!w) return;
    if (flag) wprop_set(w, GRID_WPROP_TEXT_CHANGED, (uint64_t)flag);
    else wprop_remove(w, GRID_WPROP_TEXT_CHANGED);
    if (flag) gui_notify_parent(input, 64);
}

void gui_notify_parent(Word object, uint32_t code) {
    QwHwnd w = (QwHwnd)gui_object_hwnd(object);
    if (!w || !(qw_get_window_long(w, GWL_STYLE) & WS_CHILD)) return;
    if (QwHwnd parent = qw_get_parent(w))
        qw_send(parent, WM_COMMAND, (uint64_t)((object & 0xFFFF) | ((uint64_t)code << 16)), (int64_t)w);
}

// The size of "X" lines of a text in the window's font, for a Sizeable input.
static void place_measure(QwHwnd w, const std::u16string &text, int32_t *width, int32_t *height) {
    *width = *height = 0;
    if (text.empty()) return;
    QwSize size = wnd_measure(w, text.c_str(), text.size());
    *width = size.cx;
    *height = size.cy;
}

static const int32_t PLACE_DISPID_USER_MODE = -709;

int grid_place_input(Word grid, int update, int focus, int reload) {
    int32_t col, row;
    grid_current_cell(grid, &col, &row);
    Word input = grid_cell_input_object(grid, col, row);
    if (!input) return 0;
    QwHwnd own = grid_input_window(grid, input), gw = grid_window(grid);
    if (!own || !gw) return 0;
    if (reload) grid_input_changed(input, 0);
    reg_save(1, 10);
    int32_t flags, n;
    const char16_t *shown = grid_format_cell(grid, col, row, !grid_cell_formatted(grid, col, row), &flags, &n);
    std::u16string text(shown, (size_t)n);
    slot_release(&GridScratchReg());
    uint8_t *r = gui_object_find(input);
    int cls = r[GREC_CLASS];
    bool child = gui_parent_index(input) == grid;
    int32_t tw = 0, th = 0;
    if (gui_rec_flags(r) & 0x2) place_measure(own, text, &tw, &th);  // Sizeable: grows to its text
    QwRect rect{0, 0, 0, 0};
    bool visible = grid_input_rect(grid, tw, th, &rect);
    QwHwnd target = own;
    if (!child) {
        target = (QwHwnd)wprop_get((uint64_t)gw, GRID_WPROP_EDIT_WINDOW);
        if (reload) target = grid_edit_window_for(grid, r[GREC_JUSTIFY] == PLACE_JUSTIFY_RIGHT);
        if (target) qw_send(target, PLACE_WM_SETFONT, qw_send(gw, PLACE_WM_GETFONT, 0, 0), 0);
    }
    if (!target) {
        reg_restore(1, 10);
        return 0;
    }
    bool combo = (cls == GC_COMBO || cls == GC_COMBOEX) && child && r[GREC_STYLE] != PLACE_STYLE_SIMPLE;
    if (visible) {
        bool was = qw_is_window_visible(target);
        int32_t height = rect.bottom - rect.top;
        if (combo) height += combo_list_height(own) + 1;
        if (grid_hosted_kind(input) && cls != GC_NETCLIENT) {
            // A hosted control is moved in place, the controls told of user mode around it, and
            // given the cell's value.
            LocalRoot v;
            roots_link(&v, 0);
            grid_cell_value(grid, col, row, &v.value);
            if (cls != GC_NETTYPE) {
                grid_hosted_moving++;
                GridHostedTable.ocx_ambient_changed(PLACE_DISPID_USER_MODE);
                GridHostedTable.ocx_set_object_rects(input, &rect);
                GridHostedTable.ocx_ambient_changed(PLACE_DISPID_USER_MODE);
                grid_hosted_moving--;
            }
            if (v.value) grid_apply_input_properties(grid, col, row, v.value);
            roots_unlink(&v);
            slot_release(&v.value);
        }
        if (cls != GC_OCXCONTROL && cls != GC_NETCONTROL)
            qw_move_window(target, rect.left, rect.top, rect.right - rect.left, height, was);
        if (combo && rect.left < rect.right) {
            int32_t item = rect.bottom - rect.top - 6;
            qw_send(own, CB_SETITEMHEIGHT, (uint64_t)-1, item > 0 ? item : 0);
            grid_place_combo_edit(own);
            qw_send(own, PLACE_COMBO_CENTRE_MSG, 0, 0);
        }
    } else {
        QwRect now;
        qw_get_window_rect(target, &now);
        int32_t width = now.right - now.left;
        qw_move_window(target, -width, 0, width, 0, true);
    }
    uint32_t f = gui_rec_flags(r);
    gui_rec_set_u32(r, GREC_FLAGS, visible ? f | GF_VISIBLE : f & ~GF_VISIBLE);
    if (reload) {
        grid_put_input_text(grid, input, own, text.c_str(), (int32_t)text.size(), flags);
        if (own != target) grid_put_input_text(grid, input, target, text.c_str(), (int32_t)text.size(), flags);
        if (grid_input_property_names(grid, col, row)) {  // the cell's value through the named properties
            LocalRoot v;
            roots_link(&v, 0);
            grid_cell_value(grid, col, row, &v.value);
            {
                LoadingFlag loading;  // down again also when the input's property code raises an error
                if (v.value) grid_apply_input_properties(grid, col, row, v.value);
            }
            roots_unlink(&v);
            slot_release(&v.value);
        }
        if (!(flags & GRID_FMT_MULTILINE)) grid_input_set_sel(grid, 0x7FFF0000u);
        grid_input_mark_formatted(input, 1);
    }
    if (visible) {
        qw_set_window_pos(own, child ? HWND_BOTTOM : HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        qw_show_window(target, SW_SHOWNORMAL);
        if (focus) qw_set_focus(cls == GC_LABEL ? gw : own);
        qw_invalidate_rect(target, nullptr, true);
    }
    reg_restore(1, 10);
    if (update) {
        qw_update_window(own);
        qw_update_window(target);
        qw_set_window_pos(target, 0, 0, 0, 0, 0,
                          SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
        grid_update_window_saved(grid);
    }
    return visible ? 1 : 0;
}

void grid_forward_click(Word grid) {
    Word input = grid_current_input(grid);
    QwHwnd w = input ? grid_input_window(grid, input) : 0;
    if (!w) return;
    switch (gui_object_class(input)) {
    case GC_BUTTON: case GC_COLORBUTTON_INPUT: {
        QwRect c;
        qw_get_client_rect(w, &c);
        int32_t x = c.right - 1 > 1 ? c.right - 1 : 1;
        qw_send(w, WM_LBUTTONDOWN, 1, (int64_t)((1 << 16) | (x & 0xFFFF)));
        break;
    }
    case GC_COMBO: case GC_COMBOEX: qw_send(w, CB_SHOWDROPDOWN, 1, 0); break;
    case GC_TRACKBAR: {
        QwPoint p;
        QwRect c;
        if (!qw_get_cursor_pos(&p) || !qw_screen_to_client(w, &p) || !qw_get_client_rect(w, &c)) break;
        if (p.x >= c.left && p.x < c.right && p.y >= c.top && p.y < c.bottom)
            qw_send(w, WM_LBUTTONDOWN, 1, (int64_t)(((p.y & 0xFFFF) << 16) | (p.x & 0xFFFF)));
        break;
    }
    default: break;
    }
}
