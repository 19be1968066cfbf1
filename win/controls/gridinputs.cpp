// Grid cells painted as their input controls (see gridinputs.h).
#include "controls/gridinputs.h"

#include "controls/btnpaint.h"
#include "controls/calendar.h"
#include "controls/edges.h"
#include "controls/themes.h"
#include "gui/create/create.h"
#include "gui/guiobj.h"
#include "gui/props/colours.h"
#include "host/controls/comctl.h"
#include "host/draw/blit.h"
#include "host/draw/dc.h"
#include "host/draw/printwindow.h"
#include "host/draw/shapes.h"
#include "host/draw/syscolor.h"
#include "host/draw/text.h"
#include "host/draw/theme.h"

char16_t cell_date_time_buffer[CELL_TEXT_UNITS];

const int CELL_ALIGN_LEFT = 2;  // Align 'Left'
const int32_t SPNP_UP = 1, SPNP_DOWN = 2, SPIN_NORMAL = 1, SPIN_HOT = 2;
const uint32_t CELL_TBM_GETPOS = WM_USER, CELL_TBM_SETPOS = WM_USER + 5;
const uint32_t CELL_ONE_LINE = DT_SINGLELINE | DT_VCENTER;

static QwHwnd cell_window(Word input) { return input ? (QwHwnd)gui_object_hwnd(input) : 0; }

static int cell_align(Word input) {
    const uint8_t *r = input ? gui_object_find(input) : nullptr;
    return r ? r[GREC_ALIGN] : 0;
}

// One ring round r: its left and top in one pen, its right and bottom in another.
static void cell_ring(QwHdc dc, const QwRect &r, QwGdiObj top_left, QwGdiObj bottom_right) {
    QwGdiObj old = qw_select_object(dc, top_left);
    qw_move_to_ex(dc, r.left, r.bottom - 1, nullptr);
    qw_line_to(dc, r.left, r.top);
    qw_line_to(dc, r.right - 1, r.top);
    qw_select_object(dc, bottom_right);
    qw_line_to(dc, r.right - 1, r.bottom - 1);
    qw_line_to(dc, r.left - 1, r.bottom - 1);
    qw_select_object(dc, old);
}

static void cell_text(QwHdc dc, const char16_t *text, QwRect r, uint32_t format) {
    if (!text || !*text) return;
    int32_t mode = qw_set_bk_mode(dc, TRANSPARENT);
    qw_draw_text(dc, text, -1, &r, format);
    qw_set_bk_mode(dc, mode);
}

// ---- Buttons ----

void cell_draw_button(QwHdc dc, const QwRect *cell, const GridCellDraw *d) {
    if (!dc || !d || d->style < BTN_PUSH || d->style > BTN_RADIO) return;
    bool skip_theme = d->from_btnpix && d->picture;
    QwHwnd w = cell_window(d->input);
    int align = cell_align(d->input);
    if (d->style != BTN_PUSH) {
        if (!skip_theme && btn_draw_themed_part(d->style == BTN_RADIO ? BTN_RADIO : BTN_CHECK, w, dc, cell,
                                                d->checked != 0, d->hot, d->text, align, false, true))
            return;
        QwColor old = qw_set_text_color(dc, qw_get_sys_color(COLOR_BTNTEXT));
        int edge = gui_edge_style_raw(d->input);
        if (!edge)
            if (QwGdiObj brush = gui_bcol_brush(d->input, dc, 1)) {
                qw_fill_rect(dc, cell, brush);
                qw_delete_object(brush);
            }
        int checked = d->tristate && d->checked > 1 ? 2 : d->checked != 0;
        gdi_draw_button_face(dc, cell, d->style == BTN_RADIO, checked, d->enabled, false, d->text, align, edge, nullptr);
        qw_set_text_color(dc, old);
        return;
    }
    if (!skip_theme && btn_draw_themed_part(BTN_PUSH, w, dc, cell, d->checked != 0, d->hot, d->text, align, false, true))
        return;
    btn_draw_flat_frame(dc, cell, d->checked != 0);
    QwRect face{cell->left + 1, cell->top + 1, cell->right - 1, cell->bottom - 1};
    qw_fill_rect(dc, &face, gdi_pens().face_brush);
    if (d->picture) btn_draw_picture(dc, d->picture, &face, d->picture_mode, d->checked != 0);
    cell_text(dc, d->text, face, CELL_ONE_LINE | DT_CENTER);
}

// ---- Combos ----

void cell_draw_combo_arrow(QwHdc dc, const QwRect *r, bool enabled) {
    if (!gdi_combo_arrow.bitmap) gdi_load_combo_arrow();
    if (!gdi_combo_arrow.bitmap) return;
    int32_t bw = gdi_combo_arrow.size.bmWidth, bh = gdi_combo_arrow.size.bmHeight;
    int32_t x = r->left + (r->right - r->left - bw) / 2 + 1, y = r->top + (r->bottom - r->top - bh) / 2 + 1;
    QwHdc mem = qw_create_compatible_dc(dc);
    if (!mem) return;
    QwGdiObj old = qw_select_object(mem, gdi_combo_arrow.bitmap);
    QwColor text = qw_set_text_color(dc, qw_get_sys_color(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    QwColor back = qw_set_bk_color(dc, qw_get_sys_color(COLOR_BTNFACE));
    qw_bit_blt(dc, x, y, bw, bh, mem, 0, 0, SRCCOPY);
    qw_set_bk_color(dc, back);
    qw_set_text_color(dc, text);
    qw_select_object(mem, old);
    qw_delete_dc(mem);
}

void cell_draw_combo(QwHdc dc, const QwRect *cell, const GridCellDraw *d) {
    if (!dc || !d) return;
    int32_t cx = qw_get_system_metrics(SM_CXVSCROLL);
    QwRect drop{cell->right - cx, cell->top, cell->right, cell->bottom};
    if (!theme_draw_combo_button(cell_window(d->input), dc, &drop, d->enabled, d->hot)) {
        const GdiSharedPens &p = gdi_pens();
        QwRect box{drop.left, cell->top + 2, cell->right - 3, cell->bottom - 3};
        cell_ring(dc, box, p.face, p.frame);
        QwRect inner{box.left + 1, box.top + 1, box.right - 1, box.bottom - 1};
        cell_ring(dc, inner, p.highlight, p.shadow);
        QwRect face{inner.left + 1, inner.top + 1, inner.right - 1, inner.bottom - 1};
        qw_fill_rect(dc, &face, p.face_brush);
        cell_draw_combo_arrow(dc, &face, d->enabled);
    }
    cell_text(dc, d->text, QwRect{cell->left + 3, cell->top, drop.left - 3, cell->bottom}, CELL_ONE_LINE);
}

// ---- Spinners ----

void cell_draw_spin_arrow(QwHdc dc, const QwRect *r, bool up) {
    int32_t height = r->bottom - r->top;
    int32_t x = (r->left + r->right) / 2, y = (r->top + r->bottom) / 2 - height % 2;
    int32_t step = up ? -1 : 1;
    QwGdiObj pen = qw_create_pen(PS_SOLID, 1, qw_get_sys_color(COLOR_BTNTEXT));
    QwGdiObj old = qw_select_object(dc, pen);
    if (height > 9) {
        qw_move_to_ex(dc, x - 3, y, nullptr);
        qw_line_to(dc, x + 2, y);
    }
    qw_move_to_ex(dc, x - 2, y + step, nullptr);
    qw_line_to(dc, x + 1, y + step);
    qw_move_to_ex(dc, x - 1, y + 2 * step, nullptr);
    qw_line_to(dc, x, y + 2 * step);
    qw_select_object(dc, old);
    qw_delete_object(pen);
}

int32_t cell_draw_spinner(QwHwnd input_window, QwHdc dc, const QwRect *cell, Word input, const char16_t *text,
                          bool hot) {
    int32_t cx = qw_get_system_metrics(SM_CXVSCROLL);
    bool left = cell_align(input) == CELL_ALIGN_LEFT;
    QwRect strip = left ? QwRect{cell->left, cell->top + 1, cell->left + cx, cell->bottom}
                        : QwRect{cell->right - cx, cell->top + 1, cell->right, cell->bottom};
    const GdiSharedPens &p = gdi_pens();
    qw_fill_rect(dc, &strip, p.face_brush);
    int32_t middle = (cell->top + cell->bottom) / 2;
    QwTheme theme = theme_handle(THEME_SPIN, input_window);
    const QwRect arrows[2] = {{strip.left, cell->top + 2, strip.right, middle - 1},
                              {strip.left, middle + 1, strip.right, cell->bottom - 2}};
    for (int i = 0; i < 2; i++) {
        cell_ring(dc, arrows[i], p.highlight, p.shadow);
        if (theme) qw_draw_theme_background(theme, dc, i ? SPNP_DOWN : SPNP_UP, hot ? SPIN_HOT : SPIN_NORMAL, &arrows[i], nullptr);
        else cell_draw_spin_arrow(dc, &arrows[i], i == 0);
    }
    QwRect area = left ? QwRect{strip.right + 2, cell->top, cell->right - 2, cell->bottom}
                       : QwRect{cell->left + 2, cell->top, strip.left - 2, cell->bottom};
    cell_text(dc, text, area, CELL_ONE_LINE | (left ? DT_LEFT : DT_RIGHT));
    return area.left;
}

// ---- Windows lent to a cell ----

// The window's rectangle in its parent's client coordinates.
static QwRect cell_window_place(QwHwnd w) {
    QwRect r;
    qw_get_window_rect(w, &r);
    QwPoint a{r.left, r.top};
    if (QwHwnd parent = qw_get_parent(w)) qw_screen_to_client(parent, &a);
    return QwRect{a.x, a.y, a.x + (r.right - r.left), a.y + (r.bottom - r.top)};
}

static void cell_size_quietly(QwHwnd w, int32_t width, int32_t height) {
    qw_set_window_pos(w, 0, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE);
}

// The DC's viewport moved by (dx, dy); answers the one it had.
static QwPoint cell_viewport_by(QwHdc dc, int32_t dx, int32_t dy) {
    QwPoint old{0, 0};
    qw_get_viewport_org_ex(dc, &old);
    qw_set_viewport_org_ex(dc, old.x + dx, old.y + dy, nullptr);
    return old;
}

void cell_draw_trackbar(QwHdc dc, const QwRect *cell, Word input, int32_t value) {
    QwHwnd w = cell_window(input);
    if (!w || !dc) return;
    int64_t position = qw_send(w, CELL_TBM_GETPOS, 0, 0);
    QwPoint viewport = cell_viewport_by(dc, cell->left + 1, cell->top + 1);
    qw_send(w, CELL_TBM_SETPOS, 1, value);
    QwRect place = cell_window_place(w);
    cell_size_quietly(w, cell->right - cell->left - 1, cell->bottom - cell->top - 1);
    qw_send(w, WM_PRINT, (uint64_t)dc, PRF_CLIENT | PRF_NONCLIENT | PRF_ERASEBKGND);
    cell_size_quietly(w, place.right - place.left, place.bottom - place.top);
    qw_send(w, CELL_TBM_SETPOS, 1, position);
    qw_set_viewport_org_ex(dc, viewport.x, viewport.y, nullptr);
}

// The picker's value and its record's DateTime, kept while a cell's value is lent to it.
struct CellPickerSaved {
    QwSystemTime time;
    int64_t state;
    uint32_t fields[2];
};

static bool cell_picker_lend(Word input, int32_t idn, int32_t time, CellPickerSaved *saved) {
    QwHwnd w = cell_window(input);
    uint8_t *r = gui_object_find(input);
    if (!w || !r) return false;
    saved->time = QwSystemTime{};
    saved->state = qw_send(w, DTM_GETSYSTEMTIME, 0, (int64_t)(intptr_t)&saved->time);
    saved->fields[0] = gui_rec_u32(r, GREC_DATE_FIELDS);
    saved->fields[1] = gui_rec_u32(r, GREC_DATE_FIELDS + 4);
    dtp_set_value(input, idn, time);
    return true;
}

static void cell_picker_restore(Word input, const CellPickerSaved &saved) {
    QwHwnd w = cell_window(input);
    if (uint8_t *r = gui_object_find(input)) {
        gui_rec_set_u32(r, GREC_DATE_FIELDS, saved.fields[0]);
        gui_rec_set_u32(r, GREC_DATE_FIELDS + 4, saved.fields[1]);
    }
    if (!w) return;
    if (saved.state == GDT_VALID) qw_send(w, DTM_SETSYSTEMTIME, (uint64_t)GDT_VALID, (int64_t)(intptr_t)&saved.time);
    else qw_send(w, DTM_SETSYSTEMTIME, (uint64_t)GDT_NONE, 0);
}

int cell_draw_date_time(Word input, QwHdc dc, const QwRect *cell, int32_t idn, int32_t time) {
    QwHwnd w = cell_window(input);
    CellPickerSaved saved;
    if (!w || !dc || !cell_picker_lend(input, idn, time, &saved)) return 1;
    // The client area inside the cell (its top-left less one) is where the viewport goes.
    QwRect frame;
    qw_get_window_rect(w, &frame);
    QwPoint client = qw_client_origin(w);
    QwPoint viewport = cell_viewport_by(dc, cell->left + 1 + client.x - frame.left, cell->top + 1 + client.y - frame.top);
    QwRect place = cell_window_place(w);
    cell_size_quietly(w, cell->right - cell->left - 1, cell->bottom - cell->top - 1);
    qw_send(w, WM_PRINT, (uint64_t)dc, PRF_NONCLIENT | PRF_CLIENT);
    cell_print_children(w, dc);
    cell_size_quietly(w, place.right - place.left, place.bottom - place.top);
    cell_picker_restore(input, saved);
    qw_set_viewport_org_ex(dc, viewport.x, viewport.y, nullptr);
    return 1;
}

int32_t cell_date_time_text(Word input, int32_t idn, int32_t time) {
    cell_date_time_buffer[0] = 0;
    CellPickerSaved saved;
    if (!cell_picker_lend(input, idn, time, &saved)) return 0;
    int32_t n = (int32_t)qw_send(cell_window(input), WM_GETTEXT, CELL_TEXT_UNITS, (int64_t)(intptr_t)cell_date_time_buffer);
    cell_picker_restore(input, saved);
    return n;
}

void cell_print_children(QwHwnd window, QwHdc dc) {
    for (QwHwnd child = qw_get_window(window, GW_CHILD); child; child = qw_get_window(child, GW_HWNDNEXT)) {
        QwRect place = cell_window_place(child);
        QwPoint viewport = cell_viewport_by(dc, place.left, place.top);
        qw_send(child, WM_PRINT, (uint64_t)dc, PRF_CLIENT);
        qw_set_viewport_org_ex(dc, viewport.x, viewport.y, nullptr);
    }
}
