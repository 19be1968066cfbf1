// A Grid's input objects: choosing them, their windows, loading a cell into them, showing them,
// the focus and the selection in their edit controls. See inputs.h.
#include "gui/grid/input/inputs.h"

#include <string>

#include "controls/btnpaint.h"
#include "controls/textconv.h"
#include "gui/grid/model/model.h"
#include "gui/grid/paint/format.h"
#include "gui/grid/window/mouse.h"
#include "gui/grid/window/wndproc.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/create/ctlservices.h"
#include "gui/props/fieldvalue.h"
#include "gui/shadow.h"
#include "gui/windows/navigate.h"
#include "gui/windows/winprops.h"
#include "gui/windows/winutil.h"
#include "host/controls/comctl.h"
#include "host/window/classes.h"
#include "host/window/dialogbox.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/ns.h"

static constexpr uint32_t INPUT_STYLE_MULTI = 5, INPUT_STYLE_PUSH = 0, INPUT_STYLE_DROP_LIST = 8;
static constexpr uint8_t INPUT_JUSTIFY_RIGHT = 2, INPUT_JUSTIFY_CENTER = 3, INPUT_JUSTIFY_CENTRE = 4;
static constexpr int GC_COLORBUTTON_CLASS = 73;
// The input modes that a cut multi-line text leaves as they are: AlwaysScroll, AlwaysInCell, AutoEdit.
static constexpr int32_t INPUT_MODE_SCROLL = 0, INPUT_MODE_ALWAYS_SCROLL = 2, INPUT_MODE_ALWAYS_IN_CELL = 3,
                         INPUT_MODE_AUTO_EDIT = 4;

Word grid_is_input_class(Word object) {
    switch (gui_object_class(object)) {
    case GC_BUTTON: case GC_EDIT: case GC_LABEL: case GC_COMBO: case GC_TRACKBAR: case GC_SPINNER:
    case GC_OCXCONTROL: case GC_COLORBUTTON_CLASS: case GC_DATETIMEPICKER: case GC_COMBOEX: case GC_NETCLIENT:
    case GC_NETCONTROL: return object;
    default: return 0;
    }
}

// The input of a cell type from Input (uncounted value), before the class check.
static Word grid_input_of_type(Word grid, Word input, int32_t type, bool *checked) {
    *checked = true;
    if (!ws_is_block(input) || ns_space_of(input)) return gui_value_to_object(grid, input);
    Word *a = ws_ptr(input);
    Word n = ws_array_count(a);
    if (ws_kind(a) == BK_SIMPLE && !ws_is_char_type(ws_elem_type(a))) {
        *checked = false;  // object indices stand as they are
        return (Word)type < n ? (Word)pk_item_as_int(a, (int64_t)type, 0) : 0;
    }
    if (ws_kind(a) != BK_NESTED) return gui_value_to_object(grid, input);  // a name
    if (n == 0) return 0;
    Word item = ws_array_data(a)[ws_rank(a) == 0 || (Word)type >= n ? 0 : type];
    return gui_value_to_object(grid, item);
}

Word grid_cell_input_object(Word grid, int32_t col, int32_t row) {
    if (!gui_object_find(grid)) return 0;
    int32_t rows, cols;
    grid_values_count(grid, &rows, &cols);
    if (col < 0 || row < 0 || col >= cols || row >= rows) return 0;
    Word held = gui_held_value(grid, GRID_S_INPUT);
    if (!held) return 0;
    bool checked;
    Word input = grid_input_of_type(grid, held, grid_cell_type(grid, col, row), &checked);
    if (!input || !gui_object_find(input)) return 0;
    if (checked && !grid_is_input_class(input)) return 0;
    if (gui_parent_index(input) != grid) {
        QwHwnd w = grid_window(grid);
        if (w && !wprop_get((uint64_t)w, GRID_WPROP_EDIT_WINDOW))
            grid_create_edit_window(grid, gui_object_find(input)[GREC_JUSTIFY] == INPUT_JUSTIFY_RIGHT);
    }
    return input;
}

Word grid_current_input(Word grid) {
    int32_t col, row;
    grid_current_cell(grid, &col, &row);
    return grid_cell_input_object(grid, col, row);
}

QwHwnd grid_input_window(Word, Word input) { return input ? (QwHwnd)gui_object_hwnd(input) : 0; }

QwHwnd grid_current_input_window(Word grid) {
    Word input = grid_current_input(grid);
    if (!input) return 0;
    if (gui_parent_index(input) == grid) return grid_input_window(grid, input);
    QwHwnd w = grid_window(grid);
    return w ? (QwHwnd)wprop_get((uint64_t)w, GRID_WPROP_EDIT_WINDOW) : 0;
}

Word grid_is_child_of_grid(Word object) {
    int cls = gui_object_class(object);
    if (cls == GC_GRID) return object;
    switch (cls) {
    case GC_BUTTON: case GC_EDIT: case GC_LABEL: case GC_COMBO: case GC_TRACKBAR: case GC_SPINNER:
    case GC_COLORBUTTON_CLASS: case GC_DATETIMEPICKER: case GC_COMBOEX: break;
    default: return 0;
    }
    Word parent = gui_parent_index(object);
    if (gui_object_class(parent) == GC_GRID) return parent;
    for (Word i = 1; i <= gui_object_vector_length(); i++)
        if (gui_object_class(i) == GC_GRID && grid_current_input(i) == object) return i;
    return 0;
}

Word grid_cell_input_class(Word grid, int32_t col, int32_t row, int *cls) {
    Word input = grid_cell_input_object(grid, col, row);
    *cls = 0;
    if (!input) return 0;
    int c = gui_object_class(input);
    if (c == GC_EDIT || c == GC_LABEL) *cls = c;
    else if (gui_parent_index(input) == grid && grid_cell_show_input(grid, col, row)) *cls = c;
    return input;
}

int grid_cell_input_info(Word grid, int32_t col, int32_t row, GridInputInfo *info, Word value) {
    static char16_t caption[256];
    *info = GridInputInfo{0, 0, 0, false, 0, 0, true, 0, caption};
    int cls = 0;
    Word input = grid_cell_input_class(grid, col, row, &cls);
    uint8_t *r = input ? gui_object_find(input) : nullptr;
    if (!r) return 0;
    int own = r[GREC_CLASS];
    info->object = input, info->cls = cls, info->style = r[GREC_STYLE];
    info->active = !(gui_rec_flags(r) & GF_DISABLED);
    if (own == GC_TRACKBAR || own == GC_SPINNER) info->state = grid_value_as_int(value);
    if (own != GC_BUTTON) return cls;
    info->state = grid_value_as_int(value) != 0;
    info->button_kind = (int)((gui_rec_u32(r, GREC_OPTIONS) & GUI_OPT_PICTURE_MODE) >> GUI_OPT_PICTURE_SHIFT);
    // BtnPix: the item for the state when it is a picture object, else none; without BtnPix the
    // Button's own Picture.
    auto picture_object = [&](Word v) -> Word {
        Word o = ws_is_block(v) ? gui_value_to_object(input, v) : 0;
        int c = o ? gui_object_class(o) : 0;
        return c == GC_BITMAP || c == GC_ICON || c == GC_METAFILE ? o : 0;
    };
    if (Word pix = gui_held_value(input, BTN_HELD_BTNPIX); ws_is_block(pix) && ws_array_count(ws_ptr(pix))) {
        Word *a = ws_ptr(pix);
        Word n = ws_array_count(a), k = (Word)info->state < n ? (Word)info->state : n - 1;
        info->picture = ws_kind(a) == BK_NESTED ? picture_object(ws_array_data(a)[k]) : 0;
        info->from_btnpix = true;
    } else {
        info->picture = picture_object(gui_held_value(input, GS_PICTURE));
    }
    // The caption is read each time: a Caption changed since shows at once.
    caption[0] = 0;
    if (info->style != INPUT_STYLE_PUSH)
        if (QwHwnd w = (QwHwnd)gui_object_hwnd(input)) qw_get_window_text(w, caption, 256);
    return cls;
}

static uint32_t grid_justify_align(Word input) {
    uint8_t j = gui_object_find(input)[GREC_JUSTIFY];
    return j == INPUT_JUSTIFY_RIGHT ? 2 : j == INPUT_JUSTIFY_CENTER || j == INPUT_JUSTIFY_CENTRE ? 1 : 0;
}

uint32_t grid_cell_align(Word grid, int32_t col, int32_t row, int numeric) {
    if (Word input = grid_cell_input_object(grid, col, row)) return grid_justify_align(input);
    return numeric ? 2 : 0;
}

uint32_t grid_column_align(Word grid, int32_t col) {
    Word *values = grid_values(grid);
    int numeric = 0;
    if (values && values[3] > 0 && col >= 0 && (Word)col < values[4]) {
        if (ws_kind(values) == BK_SIMPLE) {
            numeric = !ws_is_char_type(ws_elem_type(values));
        } else {
            Word item = ws_array_data(values)[col];
            Word *a = ws_is_block(item) && !ns_space_of(item) ? ws_ptr(item) : nullptr;
            numeric = a && ws_kind(a) == BK_SIMPLE && !ws_is_char_type(ws_elem_type(a));
        }
    }
    return grid_cell_align(grid, col, 0, numeric);
}

// ---- Values and text ----

void grid_cell_value(Word grid, int32_t col, int32_t row, Word *result) {
    Word *values = grid_values(grid);
    if (!values || col < 0 || row < 0 || (Word)row >= values[3] || (Word)col >= values[4]) return;
    if (!grid_cellset_bit(grid, col, row)) return;
    int64_t at = (int64_t)row * (int64_t)values[4] + col;
    if (ws_kind(values) == BK_NESTED) *result = ws_counted(ws_array_data(values)[at]);
    else pk_item_scalar(result, values, at);
}

int32_t grid_value_as_int(Word value) {
    if (!ws_is_block(value) || ns_space_of(value)) return 0;
    Word *a = ws_ptr(value);
    if (ws_kind(a) != BK_SIMPLE || ws_is_char_type(ws_elem_type(a)) || ws_array_count(a) != 1) return 0;
    double d = pk_item_as_double(a, 0, 0);
    return d == (double)(int32_t)d ? (int32_t)d : 0;
}

// The formatted mark of an input: a window property of its window.
static const int32_t GRID_WPROP_SHOWS_FORMATTED = 105;
static void grid_set_formatted(Word input, int on) {
    if (uint64_t w = gui_object_hwnd(input)) {
        if (on) wprop_set(w, GRID_WPROP_SHOWS_FORMATTED, 1);
        else wprop_remove(w, GRID_WPROP_SHOWS_FORMATTED);
    }
}
int grid_input_formatted_mark(Word input) {
    uint64_t w = input ? gui_object_hwnd(input) : 0;
    return w && wprop_get(w, GRID_WPROP_SHOWS_FORMATTED) ? 1 : 0;
}
void grid_input_mark_formatted(Word input, int on) {
    int cls = gui_object_class(input);
    if (cls == GC_EDIT || cls == GC_LABEL) grid_set_formatted(input, on);
}

int grid_cell_formatted(Word grid, int32_t col, int32_t row) {
    Word input = grid_cell_input_object(grid, col, row);
    int cls = gui_object_class(input);
    if (!input || (cls != GC_EDIT && cls != GC_LABEL)) return 0;
    if (!grid_cell_format_string(grid, input, col, row)) return 0;
    return grid_input_formatted_mark(input);
}

Word grid_load_input_field(Word grid) {
    Word input = grid_current_input(grid);
    if (!input) return 0;
    int32_t col, row;
    grid_current_cell(grid, &col, &row);
    reg_save(1, 10);
    int32_t flags, n;
    const char16_t *text = grid_format_cell(grid, col, row, !grid_cell_formatted(grid, col, row), &flags, &n);
    std::u16string copy(text, (size_t)n);
    slot_release(&GridScratchReg());
    grid_put_input_text(grid, input, grid_input_window(grid, input), copy.c_str(), (int32_t)copy.size(), flags);
    if (gui_parent_index(input) != grid)
        if (QwHwnd w = grid_window(grid))
            if (QwHwnd edit = (QwHwnd)wprop_get((uint64_t)w, GRID_WPROP_EDIT_WINDOW))
                grid_put_input_text(grid, input, edit, copy.c_str(), (int32_t)copy.size(), flags);
    reg_restore(1, 10);
    return input;
}

// The combo's item for a text: the exact one, else the first starting with it, else none (-1).
static void grid_combo_select(QwHwnd combo, const char16_t *text) {
    int64_t at = qw_send(combo, CB_FINDSTRINGEXACT, (uint64_t)-1, (int64_t)text);
    if (at < 0) at = qw_send(combo, CB_FINDSTRING, (uint64_t)-1, (int64_t)text);
    qw_send(combo, CB_SETCURSEL, (uint64_t)(at < 0 ? -1 : at), 0);
}

void grid_put_input_text(Word grid, Word input, QwHwnd window, const char16_t *text, int32_t length, int32_t flags) {
    uint8_t *r = gui_object_find(input);
    if (!r || !window) return;
    int cls = r[GREC_CLASS];
    std::u16string t(text, (size_t)length);
    QwHwnd gw = grid_window(grid);
    if (cls == GC_EDIT && r[GREC_STYLE] != INPUT_STYLE_MULTI && (flags & GRID_FMT_MULTILINE)) {
        size_t cut = t.find(u'\r');
        if (cut != std::u16string::npos) t.resize(cut);
        if (gw) grid_set_multiline_cut(grid, 1);
    } else if (gw && wprop_get((uint64_t)gw, GRID_WPROP_MULTILINE_CUT)) {
        grid_set_multiline_cut(grid, 0);
        int32_t mode = grid_stored_input_mode(grid);
        if (mode != INPUT_MODE_ALWAYS_SCROLL && mode != INPUT_MODE_ALWAYS_IN_CELL && mode != INPUT_MODE_AUTO_EDIT) {
            if (mode != INPUT_MODE_SCROLL) {
                QwPoint p;
                if (qw_get_cursor_pos(&p)) qw_set_cursor_pos(p.x, p.y);
            }
            grid_set_input_mode(grid, INPUT_MODE_SCROLL);
        }
    }
    grid_loading_input = 1;
    bool own = window == (QwHwnd)gui_object_hwnd(input), set_text = true;
    Word value = 0;
    switch (cls) {
    case GC_BUTTON:
        if (r[GREC_STYLE] != INPUT_STYLE_PUSH) {
            int32_t col, row;
            grid_current_cell(grid, &col, &row);
            grid_cell_value(grid, col, row, &value);
            if (own) qw_send(window, BM_SETCHECK, grid_value_as_int(value) ? 1 : 0, 0);
            slot_release(&value);
            if (own) set_text = false;
        }
        break;
    case GC_COMBO: case GC_COMBOEX:
        if (r[GREC_STYLE] == INPUT_STYLE_DROP_LIST && own) {
            grid_combo_select(window, t.c_str());
            set_text = false;
        }
        break;
    case GC_LABEL: if (own) set_text = false; break;
    case GC_OCXCONTROL: case GC_NETCONTROL: set_text = false; break;
    default: break;
    }
    if (set_text) {
        qw_set_window_text(window, t.c_str());
        wprop_set((uint64_t)window, WPROP_FIELD_COMPLEX, (flags & GRID_FMT_COMPLEX) ? 1 : 0);
    }
    if (own) {
        if (cls == GC_EDIT || cls == GC_LABEL) gui_held_set(input, GS_TEXT, ws_word(pk_vector_from_wstr(t.c_str())));
        if (cls == GC_LABEL) qw_invalidate_rect(window, nullptr, true);
        gui_rec_set_u32(r, GREC_FLAGS, gui_rec_flags(r) & ~GRID_INPUT_MODIFIED);
        wprop_remove((uint64_t)window, GRID_WPROP_TEXT_CHANGED);
    }
    grid_loading_input = 0;
}

// ---- Showing, focus, selection ----

int grid_show_input(Word grid, Word input, int32_t col, int32_t row, int show) {
    uint8_t *r = gui_object_find(input);
    if (!r || gui_parent_index(input) != grid || r[GREC_CLASS] == GC_NETCONTROL) return 0;
    QwHwnd w = (QwHwnd)gui_object_hwnd(input), gw = grid_window(grid);
    if (!w) return 0;
    QwHwnd focus = qw_get_focus();
    int had = focus && (focus == w || focus == gw);
    int cls = r[GREC_CLASS];
    if (cls == GC_COMBO || cls == GC_COMBOEX || !grid_cell_show_input(grid, col, row)) {
        qw_show_window(w, show ? SW_SHOWNORMAL : SW_HIDE);
    } else {
        QwRect area{0, 0, 0, 0};
        bool known = !show && qw_is_window_visible(w);
        if (known) wnd_rect_in_parent(w, &area);
        qw_set_window_pos(w, 0, 0, 0, 0, 0,
                          SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE |
                              (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
        if (known && gw) qw_invalidate_rect(gw, &area, cls != GC_BUTTON);
    }
    uint32_t flags = gui_rec_flags(r);
    gui_rec_set_u32(r, GREC_FLAGS, show ? flags | GF_VISIBLE : flags & ~GF_VISIBLE);
    if (gw)
        if (QwHwnd edit = (QwHwnd)wprop_get((uint64_t)gw, GRID_WPROP_EDIT_WINDOW)) {
            if (!had) had = qw_get_focus() == edit;
            qw_show_window(edit, show ? SW_SHOWNORMAL : SW_HIDE);
        }
    return had;
}

void grid_show_current_input(Word grid, int show) {
    int32_t col, row;
    grid_current_cell(grid, &col, &row);
    if (Word input = grid_cell_input_object(grid, col, row)) grid_show_input(grid, input, col, row, show);
}

void grid_focus_input(Word grid) {
    Word input = grid_current_input(grid);
    QwHwnd gw = grid_window(grid);
    if (input && gui_object_class(input) != GC_LABEL && gui_can_focus(input, 0)) {
        if (grid_input_mode(grid) == INPUT_MODE_ALWAYS_IN_CELL) grid_input_to_edit_form(grid);
        if (QwHwnd w = grid_input_window(grid, input)) qw_set_focus(w);
        return;
    }
    if (gw && qw_get_focus() != gw) qw_set_focus(gw);
}

QwHwnd grid_input_edit_control(Word grid) {
    Word input = grid_current_input(grid);
    QwHwnd w = input ? grid_input_window(grid, input) : 0;
    if (!w) return 0;
    switch (gui_object_class(input)) {
    case GC_EDIT: return w;
    case GC_COMBO: case GC_COMBOEX: case GC_DATETIMEPICKER: {
        return combo_edit_control(w);
    }
    case GC_SPINNER: return qw_get_dlg_item(w, 1);
    default: return 0;
    }
}

uint32_t grid_input_set_sel(Word grid, uint32_t packed) {
    uint32_t start = packed & 0xFFFF, end = packed >> 16;
    int32_t mode = grid_input_mode(grid);
    if (start != end && (mode == 1 || mode == 5)) return 0;
    QwHwnd edit = grid_input_edit_control(grid);
    if (!edit) return 0;
    uint32_t old = (uint32_t)qw_send(edit, EM_GETSEL, 0, 0);
    qw_send(edit, EM_SETSEL, start, (int64_t)end);
    qw_send(edit, EM_SCROLLCARET, 0, 0);
    return old;
}

uint32_t grid_input_get_sel(Word grid) {
    QwHwnd edit = grid_input_edit_control(grid);
    return edit ? (uint32_t)qw_send(edit, EM_GETSEL, 0, 0) : 0;
}

void grid_update_window_saved(Word grid) {
    QwHwnd w = grid_window(grid);
    if (!w) return;
    reg_save(1, 10);
    qw_update_window(w);
    reg_restore(1, 10);
}

void grid_input_installed(Word grid) {
    Word held = gui_held_value(grid, GRID_S_INPUT);
    Word n = ws_is_block(held) && !ns_space_of(held) && !(ws_kind(ws_ptr(held)) == BK_SIMPLE &&
                                                          ws_is_char_type(ws_elem_type(ws_ptr(held))))
                 ? ws_array_count(ws_ptr(held))
                 : 1;
    for (Word t = 0; t < n; t++) {
        bool checked;
        Word input = grid_input_of_type(grid, held, (int32_t)t, &checked);
        if (input && gui_object_find(input)) grid_input_mark_formatted(input, 1);
    }
    grid_place_input(grid, 0, 0, 1);
}

// ---- The window procedure's routes ----

static void grid_route_place_input(Word grid) { grid_place_input(grid, 0, 0, 0); }
static int64_t grid_route_notify(Word grid, int64_t lp) { return grid_notify(grid, lp); }

void grid_install_input_routes() {
    GridRoutes &t = GridRouteTable;
    t.focus_input = grid_focus_input;
    t.place_input = grid_route_place_input;
    t.input_changed = grid_input_changed;
    t.copy_input_text = grid_copy_input_text;
    t.current_input_window = grid_current_input_window;
    t.current_input = grid_current_input;
    t.notify = grid_route_notify;
}
