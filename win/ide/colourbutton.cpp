// The colour button: its record, its lists and its drawing.
#include "ide/colourbutton.h"
#include "ide/popups/palette.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "controls/btnpaint.h"
#include "controls/edges.h"
#include "controls/gridinputs.h"
#include "controls/themes.h"
#include "gui/events/forms.h"
#include "gui/windows/winprops.h"
#include "host/draw/dc.h"
#include "host/draw/shapes.h"
#include "host/draw/syscolor.h"
#include "host/window/classes.h"
#include "host/window/dialogbox.h"
#include "host/window/dlgnav.h"
#include "ide/dpi.h"

const QwColor COLOUR_BUTTON_DEFAULT_PALETTE[COLOUR_BUTTON_DEFAULTS] = {
    0x000000, 0xFFFFFF, 0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 0xFFFF00, 0xFF00FF,
    0xC0C0C0, 0x0000C0, 0x00C000, 0xC00000, 0x00C0C0, 0xC0C000, 0xC000C0, 0x808080};
QwColor colour_button_custom_colours[COLOUR_BUTTON_DEFAULTS];

ColourButton *colour_button_record(QwHwnd button) {
    return button ? (ColourButton *)(uintptr_t)wprop_get(button, WPROP_COLOUR_BUTTON) : nullptr;
}

static void colour_button_release(uint64_t value) {
    ColourButton *b = (ColourButton *)(uintptr_t)value;
    free(b->palette);
    free(b->custom);
    free(b);
}

// A heap copy of count colours; null when count is 0 or the copy cannot be had.
static QwColor *colour_button_copy(const QwColor *colours, uint64_t count) {
    if (!count || count > SIZE_MAX / sizeof(QwColor)) return nullptr;
    QwColor *copy = (QwColor *)malloc(count * sizeof(QwColor));
    if (copy) memcpy(copy, colours, count * sizeof(QwColor));
    return copy;
}

void colour_button_set_list(ColourButton *record, int which, const QwColor *colours,
                            uint64_t count) {
    if (!record || (which != 0 && which != 1)) return;
    if (!colours) {
        colours = which ? colour_button_custom_colours : COLOUR_BUTTON_DEFAULT_PALETTE;
        count = COLOUR_BUTTON_DEFAULTS;
    }
    QwColor *copy = colour_button_copy(colours, count);
    if (!copy) count = 0;
    QwColor **list = which ? &record->custom : &record->palette;
    uint64_t *n = which ? &record->custom_count : &record->palette_count;
    free(*list);
    *list = copy;
    *n = count;
}

void colour_button_set_palette(QwHwnd button, const QwColor *colours, uint64_t count) {
    colour_button_set_list(colour_button_record(button), 0, colours, count);
}

uint32_t colour_button_get(QwHwnd button, int which, QwColor *destination) {
    ColourButton *b = colour_button_record(button);
    if (!b) return 0;
    const QwColor *list = which ? b->custom : b->palette;
    uint64_t count = which ? b->custom_count : b->palette_count;
    if (destination && list) memcpy(destination, list, count * sizeof(QwColor));
    if (which) return 0x10000u + (uint32_t)count;
    return (uint32_t)(b->rows & 0xFFFF) << 16 | (uint32_t)(b->columns & 0xFFFF);
}

// The shared combo arrow, loaded on first use.
static const GdiComboArrow &colour_button_arrow_bitmap() {
    if (!gdi_combo_arrow.bitmap) gdi_load_combo_arrow();
    return gdi_combo_arrow;
}

int32_t colour_button_arrow_width() {
    const GdiComboArrow &a = colour_button_arrow_bitmap();
    return a.bitmap && a.size.bmWidth > 0 ? a.size.bmWidth : qw_get_system_metrics(SM_CXVSCROLL);
}

QwRect colour_button_swatch(const QwRect &item, int32_t style) {
    int32_t right = 4 + ((style & COLOUR_BUTTON_NO_ARROW) ? 0 : colour_button_arrow_width() + 7);
    return QwRect{item.left + 4, item.top + 3, item.right - right, item.bottom - 4};
}

void colour_button_set_colour(QwHwnd button, QwColor colour) {
    ColourButton *b = colour_button_record(button);
    if (!b) return;
    b->colour = colour;
    QwRect c;
    qw_get_client_rect(button, &c);
    int32_t right = (b->style & COLOUR_BUTTON_NO_ARROW) ? 4 : colour_button_arrow_width() + 11;
    QwRect area{c.left + 4, c.top + 3, c.right - right, c.bottom - 4};
    qw_invalidate_rect(button, &area, false);
}

static void colour_button_fill(QwHdc dc, const QwRect &r, QwColor colour) {
    QwGdiObj brush = qw_create_solid_brush(colour);
    qw_fill_rect(dc, &r, brush);
    qw_delete_object(brush);
}

// The drop-down arrow: the shared arrow bitmap centred in area (the Grid's combo cells draw it
// one pixel right and down of the centre), in the button-text colour on the face.
static void colour_button_arrow(QwHdc dc, const QwRect &area) {
    QwRect r{area.left - 1, area.top - 1, area.right - 1, area.bottom - 1};
    cell_draw_combo_arrow(dc, &r, true);
}

void colour_button_draw(QwHdc dc, QwHwnd button, uint32_t action, const QwRect &item,
                        QwColor colour, bool hot) {
    ColourButton *b = colour_button_record(button);
    int32_t style = b ? b->style : 0;
    if (action & ODA_FOCUS) {
        if (qw_get_focus() == button) {
            QwRect f{item.left + 3, item.top + 3, item.right - 3, item.bottom - 3};
            qw_draw_focus_rect(dc, &f);
        }
        return;
    }
    bool themed = theme_styles_on() && theme_draw_push_button(button, dc, hot ? PBS_HOT : PBS_NORMAL, &item,
                                                               u"", 0, false);
    if (!themed) qw_fill_rect(dc, &item, qw_get_sys_color_brush(COLOR_BTNFACE));
    QwColor frame = qw_get_sys_color(COLOR_WINDOWFRAME);
    if (qw_is_window_enabled(button)) {
        if (!(style & COLOUR_BUTTON_NO_ARROW)) {
            int32_t w = colour_button_arrow_width();
            QwRect area{item.right - 3 - w, item.top + 2, item.right - 3, item.bottom - 2};
            if (!themed || !theme_draw_combo_button(button, dc, &area, true, hot)) {
                colour_button_arrow(dc, area);
                colour_button_fill(dc, QwRect{area.left - 2, area.top, area.left - 1, area.bottom},
                                   qw_get_sys_color(COLOR_BTNHIGHLIGHT));
            }
        }
        QwRect swatch = colour_button_swatch(item, style);
        colour_button_fill(dc, swatch, colour);
        QwGdiObj line = qw_create_solid_brush(frame);
        qw_frame_rect(dc, &swatch, line);
        qw_delete_object(line);
    }
    if (!themed) {
        colour_button_fill(dc, QwRect{item.right - 1, item.top, item.right, item.bottom}, frame);
        colour_button_fill(dc, QwRect{item.left, item.bottom - 1, item.right, item.bottom}, frame);
    }
    if (qw_get_focus() == button) {
        QwRect f{item.left + 3, item.top + 3, item.right - 3, item.bottom - 3};
        qw_draw_focus_rect(dc, &f);
    }
}

// ---- The palette ----

bool colour_button_choose(QwHwnd button, QwColor *colour) {
    ColourButton *b = colour_button_record(button);
    if (!b || !b->palette || !b->palette_count) return false;
    QwRect r{};
    qw_get_window_rect(button, &r);
    PaletteRequest q{};
    q.owner = button;
    q.style = WS_POPUP | PALETTE_STYLE_PICK | ((b->style & COLOUR_BUTTON_NO_OTHER) ? 0 : PALETTE_STYLE_OTHER);
    q.colours = b->palette;
    q.custom = b->custom;
    q.colour = b->colour;
    q.count = (int32_t)b->palette_count;
    q.x = r.left, q.y = r.bottom;
    q.columns = b->columns > 0 ? b->columns : 1;
    q.rows = b->rows;
    q.swatch_width = q.swatch_height = dpi_scale(COLOUR_BUTTON_SWATCH);
    q.gap = COLOUR_BUTTON_PALETTE_GAP;
    if (!palette_show(&q)) return false;
    *colour = q.colour;
    return true;
}

void colour_button_click(QwHwnd button) {
    QwHwnd parent = qw_get_parent(button);
    if (!colour_button_record(button) || !parent) return;
    uint64_t id = (uint64_t)qw_get_window_long(button, GWL_ID);
    qw_send(parent, COLOUR_BUTTON_OPENING, id, 0);
    QwColor colour = 0;
    if (colour_button_choose(button, &colour) &&
        qw_send(parent, COLOUR_BUTTON_CHOSEN, id, (int64_t)(intptr_t)&colour) == 0)
        colour_button_set_colour(button, colour);
    if (qw_is_window(button)) qw_set_focus(button);
}

// The parent draws the colour buttons it holds and opens their palettes when they are clicked.
static int64_t colour_button_parent_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    QwWndProc previous = (QwWndProc)(uintptr_t)wprop_get(h, WPROP_COLOUR_BUTTON_PARENT);
    if (msg == WM_DRAWITEM) {
        const QwDrawItem *d = (const QwDrawItem *)(intptr_t)lp;
        ColourButton *b = d ? colour_button_record(d->item) : nullptr;
        if (b && d->ctl_type == ODT_BUTTON) {
            colour_button_draw(d->dc, d->item, d->action, d->rect, b->colour, btn_is_hot(d->item));
            return 1;
        }
    }
    if (msg == WM_COMMAND && (wp >> 16 & 0xFFFF) == BN_CLICKED && colour_button_record((QwHwnd)lp)) {
        colour_button_click((QwHwnd)lp);
        return 0;
    }
    return previous ? qw_call_window_proc(previous, h, msg, wp, lp)
                    : qw_def_window_proc(h, msg, wp, lp);
}

static int64_t colour_button_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    ColourButton *b = colour_button_record(h);
    QwWndProc previous = b ? b->previous : qw_button_proc;
    if (msg == WM_NCDESTROY) {
        int64_t result = qw_call_window_proc(previous, h, msg, wp, lp);
        wprop_remove(h, WPROP_COLOUR_BUTTON);
        return result;
    }
    // The pointer came or went: the hot look follows.
    if (msg == WM_FOCUS_GAINED || msg == WM_FOCUS_LOST) qw_invalidate_rect(h, nullptr, false);
    return qw_call_window_proc(previous, h, msg, wp, lp);
}

QwHwnd colour_button_create(uint32_t ex_style, const char16_t *text, uint32_t style, int32_t x,
                            int32_t y, int32_t width, int32_t height, QwHwnd parent, uint64_t id,
                            int32_t button_style) {
    style = (style & ~BS_TYPEMASK) | BS_OWNERDRAW;
    QwHwnd button = qw_create_window(ex_style, u"BUTTON", text ? text : u"", style, x, y, width,
                                     height, parent, id, 0);
    if (!button) return 0;
    if (parent && !wprop_get(parent, WPROP_COLOUR_BUTTON_PARENT)) {
        int64_t old = qw_set_window_long(parent, GWL_WNDPROC,
                                         (int64_t)(intptr_t)colour_button_parent_proc);
        wprop_set(parent, WPROP_COLOUR_BUTTON_PARENT, (uint64_t)old);
    }
    ColourButton *b = (ColourButton *)calloc(1, sizeof(ColourButton));
    if (!b) return button;
    b->columns = b->rows = 4;
    b->style = button_style;
    colour_button_set_list(b, 0, nullptr, 0);
    colour_button_set_list(b, 1, nullptr, 0);
    b->previous = (QwWndProc)qw_set_window_long(button, GWL_WNDPROC,
                                                (int64_t)(intptr_t)colour_button_proc);
    wprop_set(button, WPROP_COLOUR_BUTTON, (uint64_t)(uintptr_t)b, colour_button_release);
    return button;
}
