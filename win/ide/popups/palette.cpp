// The colour palette pop-up (see palette.h).
//
// Plan: palette_show makes the pop-up, hands it the request's values through its private
// messages, captures the mouse and pumps until the pop-up is gone; everything it decides is
// left in the process-wide result (the colour and whether one was chosen).
#include "ide/popups/palette.h"

#include <cstdlib>
#include <cstring>

#include "config.h"
#include "err.h"
#include "gui/windows/winprops.h"
#include "gui/windows/winutil.h"
#include "host/draw/font.h"
#include "host/draw/gdiobj.h"
#include "host/draw/shapes.h"
#include "host/draw/syscolor.h"
#include "host/window/classes.h"
#include "host/window/comdlg.h"
#include "host/window/dialogbox.h"
#include "host/window/dlgnav.h"
#include "host/window/input.h"
#include "host/window/keyboard.h"
#include "host/window/msgloop.h"
#include "ide/dpi.h"
#include "session/dlgsub.h"
#include "session/pump.h"
#include "session/winhelp.h"

namespace {

const uint32_t PALETTE_CLASS_SAVEBITS = 0x800;

// The process-wide result: the colour and whether the last pop-up closed with a choice.
QwColor palette_result;
bool palette_chosen;

void palette_release(uint64_t value) {
    auto *s = (PaletteState *)(uintptr_t)value;
    free(s->colours);
    free(s);
}

void palette_close(QwHwnd h, bool chosen, QwColor colour) {
    if (chosen) {
        palette_result = colour;
        palette_chosen = true;
    }
    qw_destroy_window(h);
}

void palette_close_selected(QwHwnd h) {
    PaletteState *s = palette_state(h);
    bool real = s && s->selected >= 0 && s->selected < s->count;
    palette_close(h, real, real ? s->colours[s->selected] : 0);
}

void palette_line(QwHdc dc, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    qw_move_to_ex(dc, x1, y1, nullptr);
    qw_line_to(dc, x2, y2);
}

// The outline of a rectangle in the pen (right and bottom inclusive of the last pixel inside).
void palette_outline(QwHdc dc, const QwRect &r) {
    QwGdiObj old = qw_select_object(dc, qw_get_stock_object(NULL_BRUSH));
    qw_rectangle(dc, r.left, r.top, r.right, r.bottom);
    qw_select_object(dc, old);
}

struct PalettePens {
    QwGdiObj highlight, shadow, face, frame, white;
};

void palette_paint(QwHwnd h, PaletteState *s) {
    QwPaint ps{};
    QwHdc dc = qw_begin_paint(h, &ps);
    if (!dc) return;
    PalettePens pen{qw_create_pen(PS_SOLID, 1, qw_get_sys_color(COLOR_BTNHIGHLIGHT)),
                    qw_create_pen(PS_SOLID, 1, qw_get_sys_color(COLOR_BTNSHADOW)),
                    qw_create_pen(PS_SOLID, 1, qw_get_sys_color(COLOR_BTNFACE)),
                    qw_create_pen(PS_SOLID, 1, qw_get_sys_color(COLOR_WINDOWFRAME)),
                    qw_create_pen(PS_SOLID, 1, QW_RGB(255, 255, 255))};
    QwGdiObj old = qw_select_object(dc, pen.frame);
    QwRect r{};
    qw_get_client_rect(h, &r);
    // The raised frame.
    palette_line(dc, r.right - 1, r.top, r.right - 1, r.bottom);
    palette_line(dc, r.left, r.bottom - 1, r.right, r.bottom - 1);
    r.right--, r.bottom--;
    qw_select_object(dc, pen.highlight);
    palette_line(dc, r.left, r.top, r.left, r.bottom);
    palette_line(dc, r.left, r.top, r.right, r.top);
    qw_select_object(dc, pen.shadow);
    palette_line(dc, r.left, r.bottom - 1, r.right, r.bottom - 1);
    palette_line(dc, r.right - 1, r.top, r.right - 1, r.bottom);
    if (s) {
        int32_t i = 0;
        for (int32_t y = s->gap; i < s->count && y + s->swatch_height <= r.bottom; y += s->swatch_height + s->gap)
            for (int32_t x = s->gap; i < s->count && x + s->swatch_width <= r.right; x += s->swatch_width + s->gap, i++) {
                QwRect w{x, y, x + s->swatch_width, y + s->swatch_height};
                bool selected = i == s->selected;
                qw_select_object(dc, selected ? pen.frame : pen.face);
                palette_outline(dc, QwRect{w.left - 1, w.top - 1, w.right + 1, w.bottom + 1});
                if (selected) {
                    qw_select_object(dc, pen.white);
                    palette_outline(dc, w);
                    qw_select_object(dc, pen.frame);
                    palette_outline(dc, QwRect{w.left + 1, w.top + 1, w.right - 1, w.bottom - 1});
                } else {
                    qw_select_object(dc, pen.highlight);
                    palette_line(dc, w.right - 1, w.top, w.right - 1, w.bottom);
                    palette_line(dc, w.left, w.bottom - 1, w.right, w.bottom - 1);
                    qw_select_object(dc, pen.shadow);
                    palette_line(dc, w.left, w.top, w.left, w.bottom - 1);
                    palette_line(dc, w.left, w.top, w.right - 1, w.top);
                    qw_select_object(dc, pen.frame);
                    palette_line(dc, w.left + 1, w.top + 1, w.left + 1, w.bottom - 1);
                    palette_line(dc, w.left + 1, w.top + 1, w.right - 1, w.top + 1);
                    qw_select_object(dc, pen.face);
                    palette_line(dc, w.right - 2, w.top + 1, w.right - 2, w.bottom - 1);
                    palette_line(dc, w.left + 1, w.bottom - 2, w.right - 1, w.bottom - 2);
                }
                QwRect inside{w.left + 2, w.top + 2, w.right - 2, w.bottom - 2};
                QwGdiObj brush = qw_create_solid_brush(s->colours[i]);
                qw_fill_rect(dc, &inside, brush);
                qw_delete_object(brush);
            }
        if (qw_get_window_long(h, GWL_STYLE) & PALETTE_STYLE_OTHER) {
            qw_select_object(dc, pen.shadow);
            palette_line(dc, s->gap, r.bottom + s->gap - dpi_scale(32), r.right - s->gap, r.bottom + s->gap - dpi_scale(32));
            qw_select_object(dc, pen.highlight);
            palette_line(dc, s->gap, r.bottom + s->gap - dpi_scale(31), r.right - s->gap, r.bottom + s->gap - dpi_scale(31));
        }
    }
    qw_select_object(dc, old);
    for (QwGdiObj p : {pen.highlight, pen.shadow, pen.face, pen.frame, pen.white}) qw_delete_object(p);
    qw_end_paint(h, &ps);
}

// The selection moved by step (Shift held: the other way); beyond either end: nothing.
void palette_step(QwHwnd h, int32_t step) {
    PaletteState *s = palette_state(h);
    if (!s) return;
    if (qw_get_key_state(VK_SHIFT) & 0x8000) step = -step;
    palette_select(h, s->selected + step);
}

void palette_button_down(QwHwnd h, int64_t lp) {
    QwPoint at{(int16_t)(lp & 0xFFFF), (int16_t)(lp >> 16 & 0xFFFF)};
    QwPoint screen = at;
    qw_client_to_screen(h, &screen);
    QwHwnd under = qw_window_from_point(screen);
    if (under && under != h && qw_get_parent(under) == h && (qw_get_window_long(under, GWL_STYLE) & WS_CHILD)) {
        qw_send(h, WM_COMMAND, (uint64_t)qw_get_window_long(under, GWL_ID), (int64_t)(uintptr_t)under);
    } else if (under == h) {
        palette_hit(h, at.x, at.y);
        palette_close_selected(h);
    } else {
        palette_close(h, false, 0);
    }
}

}  // namespace

PaletteState *palette_state(QwHwnd h) { return (PaletteState *)(uintptr_t)wprop_get((uint64_t)h, WPROP_PALETTE); }

QwRect palette_swatch_rect(const PaletteState &s, int32_t i) {
    int32_t columns = s.columns > 0 ? s.columns : 1;
    int32_t left = s.gap + i % columns * (s.swatch_width + s.gap), top = s.gap + i / columns * (s.swatch_height + s.gap);
    return QwRect{left, top, left + s.swatch_width, top + s.swatch_height};
}

void palette_select(QwHwnd h, int32_t index) {
    PaletteState *s = palette_state(h);
    if (!s || index < 0 || index >= s->count) return;
    for (int32_t i : {s->selected, index}) {
        if (i < 0 || i >= s->count) continue;
        QwRect r = palette_swatch_rect(*s, i);
        r.left--, r.top--, r.right += 2, r.bottom += 2;
        qw_invalidate_rect(h, &r, false);
    }
    s->selected = index;
}

bool palette_hit(QwHwnd h, int32_t x, int32_t y) {
    PaletteState *s = palette_state(h);
    if (!s || s->columns < 1 || s->rows < 1) return false;
    int64_t width = (int64_t)(s->swatch_width + s->gap) * s->columns, height = (int64_t)(s->swatch_height + s->gap) * s->rows;
    if (x < 0 || x > width || y < 0 || y > height || width <= 0 || height <= 0) return false;
    int64_t index = s->columns * x / width + s->columns * (s->rows * y / height);
    if (index != s->selected) palette_select(h, (int32_t)index);
    return index >= 0 && index < s->count;
}

bool palette_choose_other(QwHwnd frame, QwHwnd popup) {
    PaletteState *s = palette_state(popup);
    if (!s) return false;
    bool enabled = frame && qw_is_window_enabled(frame);
    if (enabled) qw_enable_window(frame, false);
    QwChooseColour cc{};
    cc.lStructSize = sizeof cc;
    cc.hwndOwner = popup;
    cc.rgbResult = s->selected >= 0 && s->selected < s->count ? s->colours[s->selected] : 0;
    cc.lpCustColors = s->custom;
    cc.Flags = CC_SOLIDCOLOR | CC_RGBINIT;
    bool ok = qw_choose_colour(&cc);
    if (ok && qw_is_window(popup)) qw_send(popup, PALETTE_CHOOSE, 0, (int64_t)cc.rgbResult);
    if (enabled && qw_is_window(frame)) qw_enable_window(frame, true);
    return ok;
}

int64_t palette_wndproc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    PaletteState *s = palette_state(h);
    switch (msg) {
    case WM_CREATE: {
        auto *made = (PaletteState *)calloc(1, sizeof(PaletteState));
        if (!made) return -1;
        made->swatch_width = made->swatch_height = 16;
        made->gap = 2;
        made->columns = made->rows = 1;
        wprop_set((uint64_t)h, WPROP_PALETTE, (uint64_t)(uintptr_t)made, palette_release);
        break;
    }
    case PALETTE_SET_COLOURS: {
        if (!s) return 0;
        int32_t count = (int32_t)wp > 0 ? (int32_t)wp : 0;
        auto *copy = (QwColor *)malloc(sizeof(QwColor) * (size_t)(count ? count : 1));
        if (!copy) return 0;
        if (count && lp) memcpy(copy, (const void *)(intptr_t)lp, sizeof(QwColor) * (size_t)count);
        else count = 0;
        free(s->colours);
        s->colours = copy;
        s->count = count;
        if (s->selected >= count) s->selected = 0;
        return 0;
    }
    case PALETTE_SET_GRID:
        if (s) s->columns = (int32_t)wp > 0 ? (int32_t)wp : 1, s->rows = (int32_t)lp > 0 ? (int32_t)lp : 1;
        return 0;
    case PALETTE_SET_GAP:
        if (s) s->gap = (int32_t)lp;
        return 0;
    case PALETTE_SET_SWATCH:
        if (s) s->swatch_width = (int32_t)wp, s->swatch_height = (int32_t)lp;
        return 0;
    case PALETTE_CHOOSE: palette_close(h, true, (QwColor)lp); return 0;
    case PALETTE_PRESELECT:
        for (int32_t i = 0; s && i < s->count; i++)
            if ((s->colours[i] & 0xFFFFFF) == ((QwColor)lp & 0xFFFFFF)) {
                palette_select(h, i);
                break;
            }
        return 0;
    case PALETTE_SET_CUSTOM:
        if (s) s->custom = (QwColor *)(intptr_t)lp;
        return 0;
    case WM_PAINT: palette_paint(h, s); return 0;
    case WM_MOUSEMOVE: palette_hit(h, (int16_t)(lp & 0xFFFF), (int16_t)(lp >> 16 & 0xFFFF)); return 0;
    case WM_LBUTTONDOWN: palette_button_down(h, lp); return 0;
    case WM_KEYDOWN:
        switch ((int32_t)wp) {
        case VK_RETURN: palette_close_selected(h); return 0;
        case VK_ESCAPE: palette_close(h, false, 0); return 0;
        case VK_LEFT: palette_step(h, -1); break;
        case VK_RIGHT: palette_step(h, 1); break;
        case VK_UP: palette_step(h, s ? -s->columns : 0); break;
        case VK_DOWN: palette_step(h, s ? s->columns : 0); break;
        }
        break;
    case WM_SYSKEYDOWN:
        if (wp == (uint64_t)VK_UP) {
            palette_close_selected(h);
            return 0;
        }
        if (wp == (uint64_t)'O') qw_post(h, WM_COMMAND, PALETTE_OTHER_ID, 0);
        break;
    case WM_COMMAND:
        if ((wp & 0xFFFF) == (uint64_t)PALETTE_OTHER_ID) {
            qw_release_capture();
            QwHwnd owner = qw_get_parent(h);
            if (!palette_choose_other(wnd_top_level(owner ? owner : h), h) && qw_is_window(h)) qw_set_capture(h);
        }
        return 0;
    case WM_DESTROY:
        if (qw_get_capture() == h) qw_release_capture();
        wprop_remove_window((uint64_t)h);
        break;
    }
    return qw_def_window_proc(h, msg, wp, lp);
}

int palette_show(PaletteRequest *q) {
    const char16_t *name = instance_class_name(u"QuorvaPalette");
    if (!qw_class_exists(name)) {
        QwClassInfo info{name, palette_wndproc, PALETTE_CLASS_SAVEBITS, COLOR_BTNFACE + 1};
        qw_register_class(&info);
    }
    int32_t columns = q->columns > 0 ? q->columns : 1, count = q->count > 0 ? q->count : 1;
    int32_t rows = q->rows < 0 ? (count + columns - 1) / columns : q->rows;
    QwRect r{q->x, q->y, q->x + (q->swatch_width + q->gap) * columns,
             q->y + (q->swatch_height + q->gap) * ((count + columns - 1) / columns)};
    if (q->style & PALETTE_STYLE_OTHER) r.bottom += dpi_scale(32);
    qw_adjust_window_rect_ex(&r, q->style, false, 0);
    r.right += 3, r.bottom += 3;
    ConfigRect fit{r.left, r.top, r.right, r.bottom};
    fit_rect_to_monitor(QwPoint{r.left, r.top}, &fit, 0);
    palette_chosen = false;
    QwHwnd h = qw_create_window(0, name, u"", q->style | WS_CLIPCHILDREN, fit.left, fit.top, fit.right - fit.left,
                                fit.bottom - fit.top, q->owner, 0, 0);
    if (!h) {
        q->colour = palette_result;
        return 0;
    }
    int64_t font = q->owner ? qw_send(q->owner, WM_GETFONT, 0, 0) : 0;
    if (font) qw_send(h, WM_SETFONT, (uint64_t)font, 0);
    if (q->style & PALETTE_STYLE_OTHER) {
        QwRect c{};
        qw_get_client_rect(h, &c);
        QwHwnd other = qw_create_window(0, u"BUTTON", u"&Other...", WS_CHILD | WS_VISIBLE, q->gap, c.bottom - dpi_scale(25),
                                        dpi_scale(50), dpi_scale(20), h, PALETTE_OTHER_ID, 0);
        if (other && font) qw_send(other, WM_SETFONT, (uint64_t)font, 0);
    }
    qw_send(h, PALETTE_SET_COLOURS, (uint64_t)count, (int64_t)(intptr_t)q->colours);
    qw_send(h, PALETTE_SET_GAP, 0, q->gap);
    qw_send(h, PALETTE_SET_SWATCH, (uint64_t)q->swatch_width, q->swatch_height);
    qw_send(h, PALETTE_SET_GRID, (uint64_t)columns, rows);
    qw_send(h, PALETTE_PRESELECT, 0, (int64_t)q->colour);
    qw_send(h, PALETTE_SET_CUSTOM, 0, (int64_t)(intptr_t)q->custom);
    qw_show_window(h, SW_SHOWNORMAL);
    qw_set_capture(h);
    qw_modal_shown(h);
    while (qw_is_window(h)) {
        QwMsg m;
        // Nothing can ever come (the test clock): as Escape.
        if (!qw_peek(&m, 0, 0, 0, PM_NOREMOVE) && qw_wait(-1) == QW_WAIT_NEVER) {
            palette_close(h, false, 0);
            break;
        }
        // An error raised meanwhile (an interrupt) closes it with nothing chosen.
        if (err_guarded([] { msg_pump_once(); })) {
            if (qw_is_window(h)) palette_close(h, false, 0);
            break;
        }
    }
    q->colour = palette_result;
    return palette_chosen;
}
