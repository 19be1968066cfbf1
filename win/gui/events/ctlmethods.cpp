// The control methods (see ctlmethods.h): the parameter readers, the notification filter, the
// rows of CtlMethodTable by family (Grid; TreeView and ListView; Calendar; PropertySheet and
// PropertyPage; ProgressBar, MDI arranging, Splitter, Animation, Printer and RichEdit printing)
// and CtlOperationTable, which the controls' code fills (the Calendar's, the PropertySheet's, the
// tree and list views', the Animation's and the Printer's entries here are their modules'; the
// others wait for their controls).
#include "gui/events/ctlmethods.h"

#include <cmath>

#include "controls/animation.h"
#include "controls/calendar.h"
#include "controls/gridcomments.h"
#include "gui/grid/model/clipboard.h"
#include "gui/grid/window/hittest.h"
#include "gui/grid/window/move.h"
#include "gui/grid/window/resize.h"
#include "gui/grid/window/tree.h"
#include "gui/grid/model/locks.h"
#include "gui/grid/paint/sortglyph.h"
#include "gui/grid/model/structure.h"
#include "gui/grid/model/undo.h"
#include "gui/grid/model/values.h"
#include "controls/views/listview.h"
#include "controls/views/lvtv.h"
#include "controls/views/treeview.h"
#include "err.h"
#include "gui/events/evinput.h"
#include "gui/events/evmessage.h"
#include "gui/events/evqueue.h"
#include "gui/events/evreaders.h"
#include "gui/guiobj.h"
#include "gui/lists/richedit.h"
#include "gui/objhelp.h"
#include "gui/printer.h"
#include "gui/props/coords.h"
#include "gui/props/scalarprops.h"
#include "gui/windows/propsheet.h"
#include "gui/windows/winutil.h"
#include "host/controls/comctl.h"
#include "memory/pockutil.h"
#include "memory/util.h"

int qdq_notify_filter = 0;

namespace {

constexpr char CTL_SOURCE[] = "qdq.c";
enum CtlLine {
    CTL_L_DAY_STATES = 1, CTL_L_IMAGES, CTL_L_COPIED, CTL_L_LOCK, CTL_L_ANIM_LENGTH, CTL_L_ANIM_NAME, CTL_L_ANIM_ID,
    CTL_L_ANIM_FAILED,
};

// The classes the rows name.
const int CTL_ANY = -1, CTL_C_ANIMATION = 82, CTL_C_RICHEDIT = 47;
// The control messages the rows send.
constexpr uint32_t CTL_TVM_EDITLABELW = TV_FIRST + 65, CTL_TVM_ENSUREVISIBLE = TV_FIRST + 20,
                   CTL_LVM_GETITEMPOSITION = LVM_FIRST + 16, CTL_LVM_GETEDITCONTROL = LVM_FIRST + 24,
                   CTL_LVM_GETORIGIN = LVM_FIRST + 41, CTL_LVM_UPDATE = LVM_FIRST + 42,
                   CTL_LVM_SETITEMPOSITION32 = LVM_FIRST + 49, CTL_LVM_EDITLABELW = LVM_FIRST + 118,
                   CTL_PSM_CANCELTOCLOSE = WM_USER + 107, CTL_PSM_SETFINISHTEXTW = WM_USER + 121,
                   CTL_PBM_SETPOS = WM_USER + 2, CTL_WM_MDIICONARRANGE = 0x228;
constexpr int32_t CTL_PSN_WIZBACK = -206, CTL_LVSCW_AUTOSIZE = -1, CTL_LVSCW_AUTOSIZE_USEHEADER = -2,
                  CTL_LISTVIEW_DEFAULT_WIDTH = 100;
constexpr uint32_t CTL_LBUTTONDBLCLK = 0x203;
const uint32_t CTL_PAGE_CHANGED = 0x8000;  // a page's changed mark in its flags word
const int CTL_EV_PAGECHANGED = 356;

struct CtlCall {
    Word index;
    int64_t event;
    int perform, from_message;
};

// ---- Reading parameters ----

// Parameter k (from 1): message item k + 1 from 0.
int32_t ctl_int(int k, int32_t dflt) { return qdq_msg_int((Word)k + 1, dflt, 0); }
double ctl_float(int k, double dflt) { return qdq_msg_double((Word)k + 1, dflt); }
Word ctl_value(int k) { return qdq_message_param(k); }
// An index given in ⎕IO, from 0 (negative: invalid).
int32_t ctl_index(int k, int32_t dflt) { return ctl_int(k, dflt) - quad_io(); }
// Param1…Param4 (1-4) and Related (5) of the record, for events from Windows.
int64_t ctl_field(int i) {
    Word *r = qdq_current_record();
    if (!r) return 0;
    return (int64_t)(i == 5 ? r[GER_RELATED] : r[GER_PARAMS + i - 1]);
}
Word ctl_number(int64_t v) {
    return ws_word(v == (int32_t)v ? pk_int_scalar((int32_t)v) : pk_float_scalar((double)v));
}
bool ctl_is_text(Word v) {
    Word *a = ws_is_block(v) ? ws_ptr(v) : nullptr;
    return a && ws_kind(a) == BK_SIMPLE && (ws_is_char_type(ws_elem_type(a)) || !ws_array_count(a));
}
QwHwnd ctl_window(Word index) { return (QwHwnd)gui_object_hwnd(index); }
// A size along an axis in the object's coordinates as pixels; -1, -2, -3 pass.
int32_t ctl_pixels(Word index, double size, bool columns) {
    if (size <= 0) return (int32_t)size;
    int32_t py, px;
    evd_to_pixels(index, columns ? 0 : size, columns ? size : 0, &py, &px);
    return columns ? px : py;
}

// The notification filter, up for a row's message and down again however the row ends.
struct CtlFilter {
    int saved;
    explicit CtlFilter(int value) : saved(qdq_notify_filter) { qdq_notify_filter = value; }
    ~CtlFilter() { qdq_notify_filter = saved; }
};

CtlOperations &ops() { return CtlOperationTable; }

// ---- Grid ----

int ctl_grid_cell_change(const CtlCall &c) {
    if (!ops().grid_change_cells) return 0;
    if (c.from_message) return ops().grid_change_cells(c.index, ctl_index(1, 0), ctl_index(2, 0), ctl_value(3), ctl_int(7, 1));
    Word *r = qdq_current_record();
    return ops().grid_change_cells(c.index, (int32_t)ctl_field(1), (int32_t)ctl_field(2), r ? r[GER_DATA] : 0, 1);
}

int ctl_grid_cell_move(const CtlCall &c) {
    if (!ops().grid_move_cell) return 0;
    int32_t row, column, scroll, option, edit;
    if (c.from_message) {
        row = ctl_index(1, 1), column = ctl_index(2, 1), scroll = ctl_int(3, 1), edit = ctl_int(4, 0), option = ctl_int(5, 0);
    } else {
        row = (int32_t)ctl_field(1), column = (int32_t)ctl_field(2);
        scroll = (int32_t)(ctl_field(3) & 0xFFFF), option = (int32_t)((ctl_field(3) >> 16) & 0xFFFF);
        edit = (int32_t)ctl_field(4);
    }
    return ops().grid_move_cell(c.index, row, column, scroll ? 3 : 0, option, edit, c.from_message);
}

int ctl_grid_add(const CtlCall &c) {
    if (!ops().grid_insert) return 0;
    bool columns = c.event == 153;
    int32_t position, count = 1, option = 0, option7 = 0;
    double size = -1;
    Word titles = 0, levels = 0;
    if (c.from_message) {
        position = ctl_index(1, -1);
        titles = ctl_value(2);
        size = ctl_float(3, -1);
        count = ctl_int(4, 1), option = ctl_int(5, 0), levels = ctl_value(6), option7 = ctl_int(7, 0);
    } else {
        position = (int32_t)ctl_field(1);
    }
    int32_t pixels = ctl_pixels(c.index, size, columns);
    int status = ops().grid_insert(c.index, columns, position, titles, count, option, levels, option7);
    if (c.from_message && qdq_msg_count() > 4 && ops().grid_set_sizes)  // a size was given
        ops().grid_set_sizes(c.index, columns, position + 1, count, pixels, 1);
    return status;
}

int ctl_grid_delete(const CtlCall &c) {
    if (!ops().grid_delete) return 0;
    return ops().grid_delete(c.index, c.event == 155, ctl_index(1, -1), ctl_int(2, 1));
}

int ctl_grid_cell_kind(const CtlCall &c) {
    if (!ops().grid_set_cell_kind) return 0;
    int kind = c.event == 171;
    if (c.from_message) return ops().grid_set_cell_kind(c.index, kind, ctl_index(1, 0), ctl_index(2, 0), ctl_int(3, 0));
    return ops().grid_set_cell_kind(c.index, kind, (int32_t)ctl_field(1), (int32_t)ctl_field(2), (int32_t)ctl_field(3));
}

int ctl_grid_line_change(const CtlCall &c) {
    if (!ops().grid_change_line) return 0;
    int32_t line = c.from_message ? ctl_index(1, 0) : (int32_t)ctl_field(1);
    Word values = c.from_message ? ctl_value(2) : (qdq_current_record() ? qdq_current_record()[GER_DATA] : 0);
    return ops().grid_change_line(c.index, c.event == 159, line, values);
}

int ctl_grid_cell_mouse(const CtlCall &c) {
    if (!ops().grid_cell_mouse) return 0;
    uint32_t message = c.event == 161 ? WM_LBUTTONDOWN : c.event == 162 ? WM_LBUTTONUP : CTL_LBUTTONDBLCLK;
    int32_t row, column;
    if (c.from_message) {
        row = ctl_index(5, 1), column = ctl_index(6, 1);
    } else {
        int64_t point = ctl_field(2);
        if (!ops().grid_cell_at_pixel ||
            !ops().grid_cell_at_pixel(c.index, (int16_t)(point & 0xFFFF), (int16_t)((point >> 16) & 0xFFFF), &row, &column))
            row = column = -1;
    }
    int32_t rows = 0, columns = 0;
    bool inside = ops().grid_values_shape && ops().grid_values_shape(c.index, &rows, &columns) && row >= 0 && column >= 0 &&
                  row < rows && column < columns;
    ops().grid_cell_mouse(c.index, message, row, column, inside);
    return 1;
}

int ctl_grid_undo(const CtlCall &c) { return ops().grid_undo ? ops().grid_undo(c.index, ctl_int(1, 1)) : 0; }

int ctl_grid_depth(const CtlCall &c) {
    if (!ops().grid_set_visible_depth) return 0;
    int32_t depth = ctl_int(1, -1);
    if (depth >= 0) ops().grid_set_visible_depth(c.index, depth);
    return 1;
}

int ctl_grid_sorted(const CtlCall &c) {
    if (!ops().grid_set_sort_mark) return 0;
    int32_t column = ctl_index(1, -1), direction = ctl_int(2, -2);
    if (column >= 0 && direction >= -1 && direction <= 1) ops().grid_set_sort_mark(c.index, column, direction);
    return 1;
}

int ctl_grid_size(const CtlCall &c) {
    if (!ops().grid_set_sizes) return 0;
    bool columns = c.event == 176;
    int32_t line = c.from_message ? ctl_index(1, 0) : (int32_t)ctl_field(1);
    double size = c.from_message ? ctl_float(2, -1) : (double)(int32_t)ctl_field(2);
    int32_t flag = c.from_message ? ctl_int(3, 1) : 1;
    return ops().grid_set_sizes(c.index, columns, line, 1, ctl_pixels(c.index, size, columns), flag);
}

int ctl_grid_duplicate(const CtlCall &c) {
    if (!ops().grid_duplicate) return 0;
    int32_t source = ctl_index(1, 0), target = ctl_index(2, 0);
    const int32_t flags[3] = {ctl_int(3, 1), ctl_int(4, 1), ctl_int(5, 1)};
    if (source >= 0 && target >= 0) ops().grid_duplicate(c.index, c.event == 178, source, target, flags);
    return 1;
}

int ctl_grid_clip(const CtlCall &c) {
    if (!ops().grid_clipboard) return 0;
    Word data = c.from_message ? ctl_value(3) : 0;
    if (data) {
        Word *a = ws_is_block(data) ? ws_ptr(data) : nullptr;
        if (!a || ws_kind(a) != BK_NESTED || ws_rank(a) != 1 || ws_array_count(a) < 2)
            err_raise(EN_DOMAIN, 0, 0, CTL_SOURCE, CTL_L_COPIED);
    }
    // A dequeued event's default works on the selection it was raised for: the event negated.
    ops().grid_clipboard(c.index, c.from_message ? c.event : -(int64_t)c.event, c.from_message ? ctl_value(1) : 0, data);
    return 1;
}

int ctl_grid_paste(const CtlCall &c) {
    if (!ops().grid_paste) return 0;
    if (!c.from_message) return ops().grid_paste(c.index, 0, 0, 0, 1);
    return ops().grid_paste(c.index, ctl_value(1), ctl_value(2), ctl_value(3), ctl_int(5, 1));
}

// A cell or size pair of parameter k: (row, column) or (rows, columns) as given; false when absent.
bool ctl_pair(int k, int32_t out[2], bool indices) {
    int32_t a, b;
    if (!qdq_msg_int_pair((Word)k + 1, &a, &b)) return false;
    int origin = indices ? quad_io() : 0;
    out[0] = a - origin;
    out[1] = b - origin;
    return true;
}

int ctl_grid_drop(const CtlCall &c) {
    if (!ops().grid_drop_selection) return 0;
    int32_t source[2] = {0, 0}, size[2] = {0, 0}, target[2] = {-1, -1}, kind, mode;
    Word data = 0;
    if (c.from_message) {
        ctl_pair(1, source, true);
        ctl_pair(2, size, false);
        ctl_pair(3, target, true);  // not given: the current cell (-1 -1)
        kind = ctl_int(4, 0), mode = ctl_int(5, 1), data = ctl_value(6);
    } else {
        int64_t related = ctl_field(5);
        kind = (int32_t)(related & 0xFFFF), mode = (int32_t)((related >> 16) & 0xFFFF);
        target[0] = (int32_t)ctl_field(1), target[1] = (int32_t)ctl_field(2);
        source[0] = (int32_t)ctl_field(3), source[1] = (int32_t)ctl_field(4);  // the size: the data's
        Word *r = qdq_current_record();
        data = r ? r[GER_DATA] : 0;
    }
    if (kind != 0 && kind != 2) return 1;
    if (kind == 0 && (size[0] < 0 || size[1] < 0)) return 0;  // the range ends before it starts
    return ops().grid_drop_selection(c.index, source, size, target, kind, mode, data);
}

int ctl_grid_cell_from_point(const CtlCall &c) {
    double row, column;
    if (!ops().grid_cell_from_point || !ops().grid_cell_from_point(c.index, ctl_float(1, 0), ctl_float(2, 0), &row, &column))
        return 0;
    int io = quad_io();
    qdq_set_method_result(gui_pair_double(row < 0 ? row : row + io, column < 0 ? column : column + io));
    return 1;
}

int ctl_grid_cell_rect(const CtlCall &c) {
    if (!ops().grid_cell_range_rect) return 0;
    double rect[4];
    // Negative indices are the title rows and columns; they pass unconverted.
    int32_t row = ctl_int(1, -1), column = ctl_int(2, -1);
    if (row >= 0) row -= quad_io();
    if (column >= 0) column -= quad_io();
    if (!ops().grid_cell_range_rect(c.index, row, column, rect)) return -1;
    LocalRoot hold;
    roots_link(&hold, ws_word(ws_alloc_array(ET_POINTER, 1, 2)));
    ws_array_data(ws_ptr(hold.value))[0] = 0;
    ws_array_data(ws_ptr(hold.value))[1] = 0;
    Word corner = gui_pair_double(rect[0], rect[1]);
    ws_array_data(ws_ptr(hold.value))[0] = corner;
    Word extent = gui_pair_double(rect[2], rect[3]);
    ws_array_data(ws_ptr(hold.value))[1] = extent;
    roots_unlink(&hold);
    qdq_set_method_result(hold.value);
    return 1;
}

int ctl_grid_comment(const CtlCall &c) {
    if (!ops().grid_comment || !ops().grid_values_shape) return 0;
    int32_t rows = 0, columns = 0;
    ops().grid_values_shape(c.index, &rows, &columns);
    int32_t row = (int32_t)qdq_cell_index_check(ctl_int(1, -2), rows, c.event);
    int32_t column = (int32_t)qdq_cell_index_check(ctl_int(2, -2), columns, c.event);
    return ops().grid_comment(c.index, c.event, row, column, c.perform);
}

int ctl_grid_lock(const CtlCall &c) {
    if (!ops().grid_lock) return 0;
    if (!ops().grid_lock(c.index, c.event == 227, ctl_value(1), ctl_int(2, 1))) err_raise(EN_DOMAIN, 0, 0, CTL_SOURCE, CTL_L_LOCK);
    return 1;
}

int ctl_grid_expand(const CtlCall &c) {
    if (!ops().grid_expand_row) return 0;
    int32_t row = c.from_message ? ctl_index(1, -1) : (int32_t)ctl_field(1);
    if (row >= 0) ops().grid_expand_row(c.index, row, c.event == 302);
    return 1;
}

// ---- TreeView and ListView ----

int32_t ctl_item(const CtlCall &c, int32_t dflt) { return c.from_message ? ctl_index(1, dflt) : (int32_t)ctl_field(1); }

int ctl_tree_expand(const CtlCall &c) {
    if (!ops().view_item_handle) return 0;
    uint64_t item = ops().view_item_handle(c.index, ctl_item(c, -1));
    if (!item) return 1;
    CtlFilter filter(2);
    qw_send(ctl_window(c.index), TVM_EXPAND, c.event == 302 ? TVE_EXPAND : TVE_COLLAPSE, (int64_t)item);
    return 1;
}

int ctl_begin_edit(const CtlCall &c) {
    QwHwnd w = ctl_window(c.index);
    int32_t item = ctl_item(c, 1);
    CtlFilter filter(1);
    if (gui_object_class(c.index) == GC_TREEVIEW) {
        if (!ops().view_item_handle) return 0;
        uint64_t handle = ops().view_item_handle(c.index, item);
        qw_set_focus(w);
        return (int)(qw_send(w, CTL_TVM_EDITLABELW, 0, (int64_t)handle) != 0);
    }
    int64_t edit = qw_send(w, CTL_LVM_EDITLABELW, (uint64_t)item, 0);
    if (QwHwnd field = (QwHwnd)qw_send(w, CTL_LVM_GETEDITCONTROL, 0, 0)) qw_set_focus(field);
    return (int)(edit != 0);
}

int ctl_end_edit(const CtlCall &c) {
    if (!ops().view_set_item_text) return 0;
    return ops().view_set_item_text(c.index, ctl_item(c, 1), c.from_message ? ctl_value(2) : 0);
}

int ctl_item_state(const CtlCall &c) {
    if (!ops().view_item_state) return 0;
    int32_t item = ctl_item(c, -1);
    int32_t state = item < 0 ? -1 : ops().view_item_state(c.index, item);
    qdq_set_method_result(ctl_number(state));
    return state;
}

int ctl_set_item_state(const CtlCall &c) {
    if (!ops().view_set_item_state) return 0;
    int32_t item = ctl_item(c, -1), state = ctl_int(2, -1);
    if (item < 0 || state < 0) return -1;
    return ops().view_set_item_state(c.index, item, state);
}

// Image indices (parameters 4 and 5): of rank 1 at most, ⎕IO taken off by the operation.
Word ctl_images(int k) {
    Word v = ctl_value(k);
    if (ws_is_block(v) && ws_rank(ws_ptr(v)) > 1) err_raise(EN_RANK, 0, 0, CTL_SOURCE, CTL_L_IMAGES);
    return v;
}

int ctl_add_items(const CtlCall &c) {
    Word images = ctl_images(4), selected = ctl_images(5);
    if (!ops().tree_add_items) return 0;
    int32_t first = ops().tree_add_items(c.index, c.event == 310, ctl_index(1, -1), ctl_value(2), ctl_value(3), images, selected);
    if (first >= 0) first += quad_io();
    qdq_set_method_result(ctl_number(first));
    return first;
}

int ctl_delete_items(const CtlCall &c) {
    if (!ops().tree_delete_items) return 0;
    int32_t item = ctl_index(1, -1), count = ctl_int(2, 1);
    if (item < 0 || count < 0) return -1;
    return ops().tree_delete_items(c.index, c.event == 311, item, count);
}

int ctl_parent_item(const CtlCall &c) {
    if (!ops().tree_parent_item) return 0;
    int32_t item = ctl_index(1, -1);
    int32_t parent = item < 0 ? -2 : ops().tree_parent_item(c.index, item);
    int32_t answer = parent == -2 ? -1 : parent + quad_io();  // no parent: ⎕IO - 1
    qdq_set_method_result(ctl_number(answer));
    return answer;
}

int ctl_item_handle(const CtlCall &c) {
    if (!ops().view_item_handle) return 0;
    int32_t item = ctl_index(1, -1);
    uint64_t handle = item < 0 ? 0 : ops().view_item_handle(c.index, item);
    qdq_set_method_result(ws_word(pk_float_scalar((double)handle)));
    return handle > (uint64_t)INT32_MAX ? INT32_MAX : (int)handle;
}

int ctl_item_image(const CtlCall &c) {
    if (!ops().tree_set_item_image) return 0;
    int32_t item = ctl_index(1, -1);
    if (item < 0) return -1;
    return ops().tree_set_item_image(c.index, item, ctl_index(2, quad_io()));  // an image in ⎕IO, as ImageIndex
}

int ctl_show_item(const CtlCall &c) {
    if (!ops().view_item_handle) return 0;
    int32_t item = ctl_index(1, -1);
    uint64_t handle = item < 0 ? 0 : ops().view_item_handle(c.index, item);
    if (!handle) return -1;
    return (int)(qw_send(ctl_window(c.index), CTL_TVM_ENSUREVISIBLE, 0, (int64_t)handle) != 0);
}

QwPoint ctl_origin(QwHwnd w) {
    QwPoint origin{0, 0};
    qw_send(w, CTL_LVM_GETORIGIN, 0, (int64_t)(intptr_t)&origin);
    return origin;
}

int ctl_set_item_position(const CtlCall &c) {
    QwHwnd w = ctl_window(c.index);
    int32_t item = ctl_item(c, -1);
    int32_t y = c.from_message ? ctl_int(2, -1) : (int32_t)ctl_field(2), x = c.from_message ? ctl_int(3, -1) : (int32_t)ctl_field(3);
    QwPoint origin = ctl_origin(w), at{x + origin.x, y + origin.y};
    qw_send(w, CTL_LVM_SETITEMPOSITION32, (uint64_t)item, (int64_t)(intptr_t)&at);
    return 1;
}

int ctl_get_item_position(const CtlCall &c) {
    QwHwnd w = ctl_window(c.index);
    int32_t item = ctl_item(c, -1);
    QwPoint at{0, 0};
    if (item < 0 || !qw_send(w, CTL_LVM_GETITEMPOSITION, (uint64_t)item, (int64_t)(intptr_t)&at)) {
        qdq_set_method_result(ws_word(ws_alloc_array(ET_INT32, 1, 0)));
        return 1;
    }
    QwPoint origin = ctl_origin(w);
    qdq_set_method_result(gui_pair_int32(at.y - origin.y, at.x - origin.x));
    return 1;
}

int ctl_update(const CtlCall &c) {
    int32_t item = c.from_message ? ctl_int(1, 0) : (int32_t)ctl_field(1);
    qw_send(ctl_window(c.index), CTL_LVM_UPDATE, (uint64_t)item, 0);
    return 1;
}

int ctl_view_column_size(const CtlCall &c) {
    int32_t column = c.from_message ? ctl_index(1, -4) : (int32_t)ctl_field(1);
    int32_t width = c.from_message ? ctl_int(2, -2) : (int32_t)ctl_field(2);
    if (column < -3) return 1;
    if (width == -2) width = CTL_LVSCW_AUTOSIZE;
    else if (width == -3) width = CTL_LVSCW_AUTOSIZE_USEHEADER;
    else if (width == -1) width = CTL_LISTVIEW_DEFAULT_WIDTH;
    else if (width > 0 && c.from_message) width = ctl_pixels(c.index, ctl_float(2, width), true);
    CtlFilter filter(1);
    qw_send(ctl_window(c.index), LVM_SETCOLUMNWIDTH, (uint64_t)column, width);
    return 1;
}

// ---- Calendar ----

int ctl_visible_range(const CtlCall &c) {
    int32_t first, last;
    if (!ops().cal_visible_range || !ops().cal_visible_range(c.index, &first, &last)) return 0;
    qdq_set_method_result(gui_pair_int32(first, last));
    return 1;
}

int ctl_min_size(const CtlCall &c) {
    int32_t height, width;
    if (!ops().cal_min_size || !ops().cal_min_size(c.index, &height, &width)) return 0;
    uint8_t *r = gui_object_find(c.index);
    QwRect px{0, 0, width, height};
    float ps[4] = {0, 0, 0, 0};
    pixels_to_coord_rect(r, &px, ps, nullptr, gui_effective_coord(r));
    qdq_set_method_result(gui_pair_double(ps[2], ps[3]));
    return 1;
}

// GetDayStates from APL (a callback's answer or ⎕NQ): its third parameter sets the bold days.
int ctl_day_states(const CtlCall &c) {
    if (!c.from_message) return 1;
    if (!ops().cal_set_day_states) return 0;
    if (!ops().cal_set_day_states(c.index, ctl_value(3))) err_raise(EN_DOMAIN, 0, 0, CTL_SOURCE, CTL_L_DAY_STATES);
    return 1;
}

// ---- PropertySheet and PropertyPage ----

QwHwnd ctl_sheet_window(Word page) { return ctl_window(gui_parent_index(page)); }

int ctl_page_apply(const CtlCall &c) {
    uint8_t *r = gui_object_find(c.index);
    if (!r || !(gui_rec_flags(r) & CTL_PAGE_CHANGED)) return 1;
    if (!qdq_signal_event(CTL_EV_PAGECHANGED, c.index, 0, 0)) {
        if ((r = gui_object_find(c.index))) gui_rec_set_u32(r, GREC_FLAGS, gui_rec_flags(r) & ~CTL_PAGE_CHANGED);
    }
    return 1;
}

int ctl_page_button(const CtlCall &c) {
    QwHwnd sheet = ctl_sheet_window(c.index), page = ctl_window(c.index);
    if (!sheet) return 1;
    QwNmhdr n{page, page ? (uint64_t)qw_get_window_long(page, GWL_ID) : 0, CTL_PSN_WIZBACK - (int32_t)(c.event - 353)};
    CtlFilter filter(1);
    qw_send(sheet, WM_NOTIFY, n.id, (int64_t)(intptr_t)&n);
    return 1;
}

int ctl_page_changed(const CtlCall &c) {
    if (!ops().ppage_set_changed) return 0;
    int changed = c.from_message ? ctl_int(1, 1) : (int)ctl_field(1);
    CtlFilter filter(1);
    return ops().ppage_set_changed(c.index, changed != 0);
}

int ctl_page_activate(const CtlCall &c) {
    if (!c.from_message) return 1;
    if (!ops().psheet_select_page) return 0;
    CtlFilter filter(1);
    return ops().psheet_select_page(c.index);
}

int ctl_set_wizard(const CtlCall &c) {
    if (!ops().psheet_set_wizard) return 0;
    int32_t back, next, finish;
    const char16_t *text = nullptr;
    if (c.from_message) {
        back = ctl_int(1, 1), next = ctl_int(2, 1), finish = ctl_int(3, 0);
        text = qdq_msg_text(5, 0);
    } else {
        back = (int32_t)ctl_field(1), next = (int32_t)ctl_field(2), finish = (int32_t)ctl_field(3);
    }
    int32_t buttons = (back ? 1 : 0) | (next ? 2 : 0) | (finish ? 4 : 0);
    CtlFilter filter(1);
    return ops().psheet_set_wizard(c.index, buttons, text);
}

int ctl_finish_text(const CtlCall &c) {
    const char16_t *text = qdq_msg_text(2, 0);
    qw_send(ctl_window(c.index), CTL_PSM_SETFINISHTEXTW, 0, (int64_t)(intptr_t)(text ? text : u""));
    return 1;
}

int ctl_cancel_to_close(const CtlCall &c) {
    qw_send(ctl_window(c.index), CTL_PSM_CANCELTOCLOSE, 0, 0);
    return 1;
}

// ---- Others ----

// ProgressStep: the bar moves on by its step (kept in its range, as the bar keeps it).
int ctl_progress_step(const CtlCall &c) {
    int32_t low = gui_range_item(c.index, RI_MIN), high = gui_range_item(c.index, RI_MAX);
    int64_t at = (int64_t)gui_range_item(c.index, RI_THUMB) + gui_range_item(c.index, RI_STEP_LINE);
    int32_t pos = (int32_t)(at < low ? low : at > high ? high : at);
    if (QwHwnd w = ctl_window(c.index)) qw_send(w, CTL_PBM_SETPOS, (uint64_t)(int64_t)at, 0);
    gui_range_store(c.index, RI_THUMB, pos);
    return 1;
}

// The MDI client an object arranges: itself, its MDIClient child, or its MDIClient parent.
Word ctl_mdi_client(Word index) {
    if (gui_object_class(index) == GC_MDICLIENT) return index;
    for (Word k = gui_first_child(index); k; k = gui_next_sibling(k, 0))
        if (gui_object_class(k) == GC_MDICLIENT) return k;
    Word parent = gui_parent_index(index);
    return gui_object_class(parent) == GC_MDICLIENT ? parent : 0;
}

int ctl_mdi(const CtlCall &c) {
    Word client = ctl_mdi_client(c.index);
    if (c.event == 110) {
        if (client) mdi_cascade(client);
    } else if (c.event == 111) {
        if (client) mdi_tile(client, (uint32_t)ctl_int(1, 0));
    } else if (gui_object_class(c.index) == GC_MDICLIENT) {
        qw_send(ctl_window(c.index), CTL_WM_MDIICONARRANGE, 0, 0);
    } else if (QwHwnd w = ctl_window(c.index)) {
        qw_arrange_iconic_windows(w);  // another window arranges its minimised children
    }
    return 1;
}

int ctl_split(const CtlCall &c) {
    if (!c.from_message) return 1;
    // The message's Y X H W, handed on as X Y W H.
    const float numbers[4] = {(float)ctl_float(2, 0), (float)ctl_float(1, 0), (float)ctl_float(4, 0), (float)ctl_float(3, 0)};
    gui_splitter_move(c.index, numbers);
    return 1;
}

// A file or module name of AnimOpen: a non-empty character vector.
void ctl_anim_name(int k) {
    Word v = ctl_value(k);
    if (!ctl_is_text(v) || !ws_array_count(ws_ptr(v))) {
        if (ws_is_block(v) && ws_rank(ws_ptr(v)) > 1) err_raise(EN_RANK, 0, 0, CTL_SOURCE, CTL_L_ANIM_NAME);
        err_raise(EN_DOMAIN, 0, 0, CTL_SOURCE, CTL_L_ANIM_NAME);
    }
    if (ws_rank(ws_ptr(v)) != 1) err_raise(EN_RANK, 0, 0, CTL_SOURCE, CTL_L_ANIM_NAME);
}

int ctl_anim(const CtlCall &c) {
    int32_t numbers[3] = {0, 0, 0};
    Word n = c.from_message ? qdq_msg_count() : 2;
    if (c.event == 290) {  // AnimOpen: the source
        if (n == 3) {
            ctl_anim_name(1);
        } else if (n == 4) {
            ctl_anim_name(1);
            if (ctl_is_text(ctl_value(2))) err_raise(EN_DOMAIN, 0, 0, CTL_SOURCE, CTL_L_ANIM_ID);
        } else if (n != 2) {
            err_raise(EN_DOMAIN, 0, 0, CTL_SOURCE, CTL_L_ANIM_LENGTH);
        }
    } else if (c.event == 292) {  // AnimPlay: repeat (an empty one counts as 1), first, last
        Word repeat = ctl_value(1);
        numbers[0] = ws_is_block(repeat) && !ws_array_count(ws_ptr(repeat)) ? 1 : ctl_int(1, 1);
        numbers[1] = ctl_int(2, 0), numbers[2] = ctl_int(3, -1);
    }
    if (!ops().anim_method) return 0;
    if (!ops().anim_method(c.index, c.event, numbers)) err_raise(EN_DOMAIN, 0, 0, CTL_SOURCE, CTL_L_ANIM_FAILED);
    return 1;
}

int ctl_printer(const CtlCall &c) { return ops().prn_method ? ops().prn_method(c.index, c.event) : 0; }
int ctl_rtf_setup(const CtlCall &c) { return ops().rtf_print_setup ? ops().rtf_print_setup(c.index) : 0; }
int ctl_rtf_print(const CtlCall &c) { return ops().rtf_print ? ops().rtf_print(c.index) : 0; }

// ---- The table ----

const uint8_t CTL_PERFORMING = 1;  // runs only when the default was not vetoed
struct CtlRow {
    int16_t event, cls;
    uint8_t flags;
    int (*run)(const CtlCall &c);
};
// Rows by event number; rows of one number for several classes stand together.
const CtlRow CtlMethodTable[] = {
    {100, GC_PRINTER, CTL_PERFORMING, ctl_printer}, {101, GC_PRINTER, CTL_PERFORMING, ctl_printer},
    {102, GC_PRINTER, CTL_PERFORMING, ctl_printer}, {103, GC_PRINTER, CTL_PERFORMING, ctl_printer},
    {110, CTL_ANY, 0, ctl_mdi}, {111, CTL_ANY, 0, ctl_mdi}, {112, CTL_ANY, 0, ctl_mdi},
    {150, GC_GRID, CTL_PERFORMING, ctl_grid_cell_change}, {151, GC_GRID, CTL_PERFORMING, ctl_grid_cell_move},
    {152, GC_GRID, CTL_PERFORMING, ctl_grid_add}, {153, GC_GRID, CTL_PERFORMING, ctl_grid_add},
    {154, GC_GRID, CTL_PERFORMING, ctl_grid_delete}, {155, GC_GRID, CTL_PERFORMING, ctl_grid_delete},
    {156, GC_GRID, 0, ctl_grid_cell_kind}, {158, GC_GRID, 0, ctl_grid_line_change}, {159, GC_GRID, 0, ctl_grid_line_change},
    {161, GC_GRID, CTL_PERFORMING, ctl_grid_cell_mouse}, {162, GC_GRID, CTL_PERFORMING, ctl_grid_cell_mouse},
    {163, GC_GRID, CTL_PERFORMING, ctl_grid_cell_mouse}, {170, GC_GRID, 0, ctl_grid_undo},
    {171, GC_GRID, 0, ctl_grid_cell_kind}, {173, GC_GRID, 0, ctl_grid_depth}, {174, GC_GRID, 0, ctl_grid_sorted},
    {175, GC_GRID, CTL_PERFORMING, ctl_grid_size}, {176, GC_GRID, CTL_PERFORMING, ctl_grid_size},
    {176, GC_LISTVIEW, CTL_PERFORMING, ctl_view_column_size},
    {177, GC_GRID, CTL_PERFORMING, ctl_grid_duplicate}, {178, GC_GRID, CTL_PERFORMING, ctl_grid_duplicate},
    {190, GC_GRID, CTL_PERFORMING, ctl_grid_clip}, {191, GC_GRID, CTL_PERFORMING, ctl_grid_clip},
    {192, GC_GRID, CTL_PERFORMING, ctl_grid_paste}, {193, GC_GRID, CTL_PERFORMING, ctl_grid_clip},
    {195, GC_GRID, CTL_PERFORMING, ctl_grid_drop}, {200, GC_GRID, 0, ctl_grid_cell_from_point},
    {201, GC_GRID, 0, ctl_grid_cell_rect},
    {220, GC_GRID, 0, ctl_grid_comment}, {221, GC_GRID, 0, ctl_grid_comment}, {222, GC_GRID, 0, ctl_grid_comment},
    {223, GC_GRID, 0, ctl_grid_comment}, {224, GC_GRID, 0, ctl_grid_comment}, {225, GC_GRID, 0, ctl_grid_comment},
    {226, GC_GRID, CTL_PERFORMING, ctl_grid_lock}, {227, GC_GRID, CTL_PERFORMING, ctl_grid_lock},
    {250, GC_PROGRESSBAR, 0, ctl_progress_step},
    {262, GC_CALENDAR, 0, ctl_visible_range}, {266, GC_CALENDAR, 0, ctl_day_states},
    {275, GC_CALENDAR, 0, ctl_min_size},
    {281, GC_SPLITTER, CTL_PERFORMING, ctl_split}, {282, GC_SPLITTER, CTL_PERFORMING, ctl_split},
    {290, CTL_C_ANIMATION, 0, ctl_anim}, {291, CTL_C_ANIMATION, 0, ctl_anim}, {292, CTL_C_ANIMATION, 0, ctl_anim},
    {293, CTL_C_ANIMATION, 0, ctl_anim},
    {300, GC_TREEVIEW, CTL_PERFORMING, ctl_begin_edit}, {300, GC_LISTVIEW, CTL_PERFORMING, ctl_begin_edit},
    {301, GC_TREEVIEW, CTL_PERFORMING, ctl_end_edit}, {301, GC_LISTVIEW, CTL_PERFORMING, ctl_end_edit},
    {302, GC_GRID, CTL_PERFORMING, ctl_grid_expand}, {302, GC_TREEVIEW, CTL_PERFORMING, ctl_tree_expand},
    {304, GC_GRID, CTL_PERFORMING, ctl_grid_expand}, {304, GC_TREEVIEW, CTL_PERFORMING, ctl_tree_expand},
    {306, GC_TREEVIEW, 0, ctl_item_state}, {306, GC_LISTVIEW, 0, ctl_item_state},
    {307, GC_TREEVIEW, 0, ctl_set_item_state}, {307, GC_LISTVIEW, 0, ctl_set_item_state},
    {308, GC_TREEVIEW, 0, ctl_add_items}, {309, GC_TREEVIEW, 0, ctl_delete_items},
    {310, GC_TREEVIEW, 0, ctl_add_items}, {311, GC_TREEVIEW, 0, ctl_delete_items},
    {312, GC_TREEVIEW, 0, ctl_parent_item}, {313, GC_TREEVIEW, 0, ctl_item_handle},
    {315, GC_TREEVIEW, CTL_PERFORMING, ctl_item_image}, {316, GC_TREEVIEW, CTL_PERFORMING, ctl_show_item},
    {322, GC_LISTVIEW, CTL_PERFORMING, ctl_set_item_position}, {323, GC_LISTVIEW, CTL_PERFORMING, ctl_get_item_position},
    {324, GC_LISTVIEW, CTL_PERFORMING, ctl_update},
    {350, GC_PROPERTYPAGE, CTL_PERFORMING, ctl_page_apply}, {353, GC_PROPERTYPAGE, CTL_PERFORMING, ctl_page_button},
    {354, GC_PROPERTYPAGE, CTL_PERFORMING, ctl_page_button}, {355, GC_PROPERTYPAGE, CTL_PERFORMING, ctl_page_button},
    {356, GC_PROPERTYPAGE, CTL_PERFORMING, ctl_page_changed}, {360, GC_PROPERTYPAGE, CTL_PERFORMING, ctl_page_activate},
    {365, GC_PROPERTYSHEET, CTL_PERFORMING, ctl_set_wizard}, {366, GC_PROPERTYSHEET, CTL_PERFORMING, ctl_finish_text},
    {367, GC_PROPERTYSHEET, CTL_PERFORMING, ctl_cancel_to_close},
    {460, GC_PRINTER, CTL_PERFORMING, ctl_rtf_setup}, {460, CTL_C_RICHEDIT, CTL_PERFORMING, ctl_rtf_setup},
    {461, CTL_C_RICHEDIT, 0, ctl_rtf_print},
};

}  // namespace

// EndEditLabel of a tree or list view.
static int ctl_view_set_item_text(Word view, int32_t item, Word text) {
    return gui_object_class(view) == GC_TREEVIEW ? tree_set_item_text(view, item, text) : listview_set_item_text(view, item, text);
}

// The controls' entries: the Calendar's, the PropertySheet's, the Grid's comments (the Values'
// shape read from the held Values until the Grid's data model lands), the tree and list views',
// the Grid's block transfer, the Animation's and the Printer's from their modules; the others are
// filled as their controls land (the Grid's).
CtlOperations CtlOperationTable = {
    .cal_visible_range = cal_visible_range_of,
    .cal_min_size = cal_min_size_of,
    .cal_set_day_states = cal_set_day_states,
    .ppage_set_changed = ppage_set_changed,
    .psheet_set_wizard = psheet_set_wizard,
    .psheet_select_page = psheet_select_page,
    .grid_values_shape = grid_held_values_shape,
    .grid_change_cells = grid_cell_change_method,
    .grid_move_cell = grid_move_cell_method,
    .grid_insert = grid_insert_method,
    .grid_delete = grid_delete_method,
    .grid_set_sizes = grid_set_sizes_method,
    .grid_duplicate = grid_duplicate_line,
    .grid_change_line = grid_replace_line,
    .grid_lock = grid_lock_method,
    .grid_set_cell_kind = grid_cell_kind_method,
    .grid_cell_at_pixel = grid_hit_row_column,
    .grid_undo = grid_undo,
    .grid_set_visible_depth = grid_set_visible_depth,
    .grid_set_sort_mark = grid_sort_mark,
    .grid_expand_row = grid_expand_row_method,
    .grid_clipboard = grid_clipboard_method,
    .grid_paste = grid_paste_method,
    .grid_drop_selection = grid_drop_method,
    .grid_cell_from_point = grid_point_cell,
    .grid_cell_range_rect = grid_cell_rect_in_coord,
    .grid_comment = comment_method,
    .view_item_handle = tree_item_handle,
    .view_item_state = lvtv_item_state,
    .view_set_item_state = lvtv_set_item_state,
    .view_set_item_text = ctl_view_set_item_text,
    .tree_add_items = tree_add_items,
    .tree_delete_items = tree_delete_items,
    .tree_set_item_image = tv_set_item_image,
    .anim_method = anim_method,
    .prn_method = prn_method,
    .rtf_print_setup = re_print_setup_method,
    .rtf_print = re_print_method,
};

int qdq_control_method(Word index, int64_t event, int perform, int from_message, int *status) {
    bool known = false;
    int cls = gui_object_class(index);
    for (const CtlRow &row : CtlMethodTable) {
        if (row.event != event) continue;
        known = true;
        if (row.cls != cls && row.cls != CTL_ANY) continue;
        *status = (row.flags & CTL_PERFORMING) && !perform ? 1 : row.run(CtlCall{index, event, perform, from_message});
        return 1;
    }
    if (known) *status = 1;
    return known;
}
