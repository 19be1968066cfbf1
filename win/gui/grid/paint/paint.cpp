// The Grid's cell paint pass, the comments pass and the paint settings. See paint.h.
#include "gui/grid/paint/paint.h"

#include <cstdlib>

#include "config.h"
#include "controls/btnpaint.h"
#include "controls/fonts.h"
#include "controls/gridcomments.h"
#include "controls/gridinputs.h"
#include "controls/themes.h"
#include "gui/grid/input/inputprops.h"
#include "gui/grid/paint/cells.h"
#include "gui/grid/paint/childgraphics.h"
#include "gui/grid/paint/format.h"
#include "gui/grid/paint/lines.h"
#include "gui/grid/model/model.h"
#include "gui/grid/window/wndproc.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/props/proprules.h"
#include "host/draw/dc.h"
#include "host/draw/region.h"
#include "host/draw/text.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/ns.h"

int64_t grid_paint_setting_reads = 0;
static int32_t grid_double_buffer_cache = -1, grid_invert_cache = -1;

static int32_t grid_read_setting(const char16_t *name, int32_t dflt) {
    grid_paint_setting_reads++;
    const char16_t *v = config_value(name);
    if (!v || !*v) return dflt;
    int32_t n = 0;
    bool negative = *v == u'-';
    for (const char16_t *p = v + (negative ? 1 : 0); *p >= u'0' && *p <= u'9'; p++) n = n * 10 + (*p - u'0');
    return negative ? -n : n;
}

int32_t grid_double_buffer_on() {
    if (grid_double_buffer_cache < 0) grid_double_buffer_cache = grid_read_setting(u"GridDoubleBuffering", 1) != 0;
    return grid_double_buffer_cache;
}

int32_t grid_invert_selection_setting() {
    if (grid_invert_cache < 0) grid_invert_cache = grid_read_setting(u"GridInvertSelection", 0) != 0;
    return grid_invert_cache;
}

void grid_paint_settings_reset() {
    grid_double_buffer_cache = grid_invert_cache = -1;
    grid_paint_setting_reads = 0;
}

// The classes drawn as pictures in cells, with the insets of the rectangle they are given.
struct CellControlRow {
    int cls;
    int32_t left, top;
};
static const CellControlRow CellControlTable[] = {
    {GC_BUTTON, 1, 1},      {GC_COMBO, 2, 1},   {GC_COMBOEX, 2, 1},       {GC_TRACKBAR, 0, 0},
    {GC_SPINNER, 0, 0},     {GC_OCXCONTROL, 1, 1}, {GC_NETCONTROL, 1, 1}, {73, 1, 1},
    {GC_DATETIMEPICKER, 0, 0},
};

static const CellControlRow *grid_control_row(int cls) {
    for (const CellControlRow &row : CellControlTable)
        if (row.cls == cls) return &row;
    return nullptr;
}

bool grid_control_drawn_in_cell(int cls) { return grid_control_row(cls) != nullptr; }

int grid_cell_control_class(Word grid, int32_t col, int32_t row, Word *input) {
    int cls = 0;
    Word in = grid_cell_input_class(grid, col, row, &cls);
    if (input) *input = in;
    return grid_control_drawn_in_cell(cls) ? cls : 0;
}

void grid_paint_cell_control(Word grid, int32_t col, int32_t row, const QwRect *cell, int hot, int, int32_t,
                             void *user) {
    QwHdc dc = *static_cast<QwHdc *>(user);
    Word input = 0;
    int cls = grid_cell_control_class(grid, col, row, &input);
    const CellControlRow *row_of = grid_control_row(cls);
    if (!cls || !row_of) return;
    QwGdiObj old_font = grid_prepare_cell_text(dc, grid, col, row);
    int32_t flags, n;
    const char16_t *text = grid_format_cell(grid, col, row, 0, &flags, &n);
    Word value = GridScratchReg();
    Word *a = ws_is_block(value) && !ns_space_of(value) ? ws_ptr(value) : nullptr;
    int32_t number = a && ws_kind(a) == BK_SIMPLE && ws_array_count(a) ? pk_item_as_int(a, 0, 0) : 0;
    QwRect r{cell->left + row_of->left, cell->top + row_of->top, cell->right, cell->bottom};
    GridInputInfo info;
    grid_cell_input_info(grid, col, row, &info, value);
    GridCellDraw d{input, info.picture, info.from_btnpix, cls == GC_BUTTON ? info.state : number, info.style,
                   info.active, false, hot != 0, info.button_kind, text};
    switch (cls) {
    case GC_BUTTON:
        if (d.style != BTN_PUSH) d.text = info.caption_text;
        cell_draw_button(dc, &r, &d);
        break;
    case GC_COMBO: case GC_COMBOEX: cell_draw_combo(dc, &r, &d); break;
    case GC_TRACKBAR: cell_draw_trackbar(dc, &r, input, number); break;
    case GC_SPINNER: cell_draw_spinner((QwHwnd)gui_object_hwnd(input), dc, &r, input, text, hot != 0); break;
    case GC_DATETIMEPICKER: {
        int32_t idn = 0, time = 0;
        if (a && cal_parse_date_time(value, &idn, &time)) cell_draw_date_time(input, dc, &r, idn, time);
        break;
    }
    case GC_OCXCONTROL: case GC_NETCONTROL:  // the control draws itself showing the cell's value
        slot_release(&GridScratchReg());     // its property code may run APL code
        grid_draw_input_in_cell(grid, input, col, row, dc, &r);
        break;
    default: break;  // the colour-button drawer is not built yet
    }
    slot_release(&GridScratchReg());
    if (old_font) qw_select_object(dc, old_font);
}

void grid_paint_cell_text(Word grid, int32_t col, int32_t row, const QwRect *cell, int, int align_left,
                          int32_t align_width, void *user) {
    QwHdc dc = *static_cast<QwHdc *>(user);
    int32_t flags, n;
    const char16_t *text = grid_format_cell(grid, col, row, 0, &flags, &n);
    if (n > 0 && !grid_cell_control_class(grid, col, row, nullptr)) {
        int numeric = (flags & GRID_FMT_NUMERIC) != 0;
        uint32_t a = grid_cell_align(grid, col, row, numeric);
        QwGdiObj old = grid_prepare_cell_text(dc, grid, col, row);
        uint32_t format = a | DT_NOPREFIX;
        if (!(flags & GRID_FMT_MULTILINE)) format |= DT_SINGLELINE | DT_VCENTER;
        QwRect inner{cell->left + (a == DT_CENTER ? 1 : 5), cell->top + 2, cell->right, cell->bottom};
        grid_draw_cell_text(grid, dc, &inner, text, n, format, numeric, align_width, align_left);
        if (old) qw_select_object(dc, old);
    }
    slot_release(&GridScratchReg());
}

// The clip to the visible cells' extent, given in client coordinates (offset by the window origin).
static void grid_clip_to(QwHdc dc, const QwRect *r) {
    QwPoint org{0, 0};
    qw_get_window_org_ex(dc, &org);
    QwGdiObj rgn = qw_create_rect_rgn(r->left - org.x, r->top - org.y, r->right - org.x, r->bottom - org.y);
    qw_ext_select_clip_rgn(dc, rgn, RGN_AND);
    qw_delete_object(rgn);
}

struct OpaqueClipWalk {
    Word grid;
    QwHdc dc;
    int32_t block[4];
};

// An opaque OnTop-2 child that reaches the visible cells is cut out of the clip.
static int grid_clip_opaque_child(Word child, void *arg, Word *) {
    auto *walk = static_cast<OpaqueClipWalk *>(arg);
    uint8_t *r = gui_object_find(child);
    if (!r || r[GREC_KIND] != GK_GRAPHIC || !(gui_rec_flags(r) & GF_VISIBLE) || grid_child_on_top(child) != 2)
        return 1;
    if (!grafx_is_opaque(child) || !grafx_meets_cells(child, walk->block[0], walk->block[1], walk->block[2], walk->block[3]))
        return 1;
    QwRect box;
    if (grid_child_box(walk->grid, child, &box)) qw_exclude_clip_rect(walk->dc, box.left, box.top, box.right, box.bottom);
    return 1;
}

void grid_paint_cells(Word grid, QwHdc dc, const QwRect *paint_rect) {
    int32_t outer = qw_save_dc(dc);
    QwRect area = grid_client_rect(grid);
    area.left += grid_title_width(grid);
    area.top += grid_title_height(grid);
    int32_t ncols = 0, nrows = 0;
    if (area.right > area.left && area.bottom > area.top) grid_visible_cells(grid, nullptr, &ncols, &nrows);
    if (area.right <= area.left || area.bottom <= area.top) {
        qw_restore_dc(dc, outer);
        return;
    }
    qw_set_bk_mode(dc, TRANSPARENT);
    QwRect extent;
    grid_cells_extent(grid, &extent);
    grid_clip_to(dc, &extent);
    reg_save(1, 10);
    ns_push_frame();
    gui_enter_object_space(grid);
    QwGdiObj old_font = 0;
    if (QwGdiObj f = gui_font_handle(grid)) old_font = qw_select_object(dc, f);

    int invert = grid_invert_selection_setting();
    bool themed = theme_styles_on();
    grid_paint_child_layer(grid, dc, 0);
    Word show = gui_held_value(grid, GRID_S_SHOWINPUT);
    if (ws_is_block(show) && !ns_space_of(show) && ws_array_count(ws_ptr(show)))
        grid_for_each_cell(grid, paint_rect, grid_paint_cell_control, &dc);
    if (themed) grid_draw_lines(grid, dc);
    if (!invert) GridRouteTable.paint_selection(grid, dc, 0);
    if (!themed) grid_draw_lines(grid, dc);

    int32_t inner = qw_save_dc(dc);
    if (!grid_double_buffer_on()) {
        OpaqueClipWalk walk{grid, dc, {0, 0, 0, 0}};
        grid_visible_block(grid, walk.block);
        gui_for_each_child(grid, grid_clip_opaque_child, &walk);
    }
    grid_paint_child_layer(grid, dc, 1);
    grid_for_each_cell(grid, paint_rect, grid_paint_cell_text, &dc);
    qw_restore_dc(dc, inner);
    grid_paint_child_layer(grid, dc, 2);
    if (invert) GridRouteTable.paint_selection(grid, dc, 1);

    if (old_font) qw_select_object(dc, old_font);
    ns_pop_frame();
    reg_restore(1, 10);
    qw_restore_dc(dc, outer);
}

// The comments' first and last visible column and row.
static bool grid_visible_range(Word grid, int32_t range[4]) {
    int32_t block[4];
    grid_visible_block(grid, block);
    if (block[2] <= 0 || block[3] <= 0) return false;
    range[0] = block[0];
    range[1] = block[1];
    range[2] = block[0] + block[2] - 1;
    range[3] = block[1] + block[3] - 1;
    return true;
}

void grid_paint_comments(Word grid, QwHdc dc) {
    int32_t saved = qw_save_dc(dc);
    int32_t th = grid_title_height(grid), tw = grid_title_width(grid);
    if (th && tw) {
        QwRect client = grid_client_rect(grid);
        QwPoint org{0, 0};
        qw_get_window_org_ex(dc, &org);
        QwGdiObj all = qw_create_rect_rgn(client.left - org.x, client.top - org.y, client.right - org.x, client.bottom - org.y);
        QwGdiObj corner = qw_create_rect_rgn(-org.x, -org.y, tw - org.x, th - org.y);
        qw_combine_rgn(all, all, corner, RGN_DIFF);
        qw_ext_select_clip_rgn(dc, all, RGN_AND);
        qw_delete_object(corner);
        qw_delete_object(all);
    }
    int32_t range[4];
    if (grid_visible_range(grid, range)) comment_paint_cell_marks(grid, dc, range);
    if (comment_first_of(grid)) comment_draw_arrows(grid, 0, dc, 0, 0);
    qw_restore_dc(dc, saved);
}
