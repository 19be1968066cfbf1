// The non-client area (see nonclient.h): what a window claims for itself (qw_nc_recalc,
// qw_nc_extra), the parts its style gives (qw_nc_layout), painted by the default procedure
// (qw_nc_paint, qw_nc_invalidate), and presses on its scroll bars (qw_nc_scroll_press).
#include "host/window/nonclient.h"

#include <algorithm>
#include <string>

#include "host/controls/ctlface.h"
#include "host/draw/dc.h"
#include "host/draw/font.h"
#include "host/draw/syscolor.h"
#include "host/draw/icon.h"
#include "host/draw/text.h"
#include "host/window/classes.h"
#include "host/window/cursor.h"
#include "host/window/input.h"
#include "host/window/keyboard.h"
#include "host/window/msgloop.h"
#include "host/window/popupmenu.h"

bool qw_nc_recalc(QwHwnd h) {
    QwWindow *w = qw_window(h);
    if (!w) return false;
    w->nc_extra = QwRect{0, 0, 0, 0};
    QwRect base = qw_nc_insets(w);
    QwRect client{base.left, base.top, qw_rect_width(w->rect) - base.right, qw_rect_height(w->rect) - base.bottom};
    QwRect asked = client;
    qw_send(h, WM_NCCALCSIZE, 0, (int64_t)(intptr_t)&asked);
    w = qw_window(h);
    if (!w) return false;
    bool inside = asked.left >= client.left && asked.top >= client.top && asked.right <= client.right &&
                  asked.bottom <= client.bottom && asked.left <= asked.right && asked.top <= asked.bottom;
    if (inside)
        w->nc_extra = QwRect{asked.left - client.left, asked.top - client.top, client.right - asked.right,
                             client.bottom - asked.bottom};
    qw_send(h, WM_NCPAINT, 1, 0);
    return qw_window(h) != nullptr;
}

QwRect qw_nc_extra(QwHwnd h) {
    QwWindow *w = qw_window(h);
    return w ? w->nc_extra : QwRect{0, 0, 0, 0};
}

// ---- The parts the style gives ----

static bool nc_has_caption(const QwWindow *w) { return (w->style & WS_CAPTION) == WS_CAPTION; }

QwNcLayout qw_nc_layout(QwHwnd h) {
    QwNcLayout l{};
    QwWindow *w = qw_window(h);
    if (!w) return l;
    int32_t width = qw_rect_width(w->rect), height = qw_rect_height(w->rect);
    int32_t f = w->style & WS_THICKFRAME ? qw_get_system_metrics(SM_CXFRAME)
              : w->style & WS_DLGFRAME   ? qw_get_system_metrics(SM_CXDLGFRAME)
              : w->style & WS_BORDER     ? qw_get_system_metrics(SM_CXBORDER) : 0;
    int32_t ce = w->ex_style & WS_EX_CLIENTEDGE ? qw_get_system_metrics(SM_CXEDGE) : 0;
    int32_t top = f;
    l.frame = f;
    if (nc_has_caption(w)) {
        l.caption = {f, top, width - f, top + qw_get_system_metrics(SM_CYCAPTION)};
        top = l.caption.bottom;
    }
    if (w->menu && !(w->style & WS_CHILD)) {
        l.menu = {f, top, width - f, top + qw_get_system_metrics(SM_CYMENU) * qw_nc_menu_rows(w)};
        top = l.menu.bottom;
    }
    if (ce) l.edge = {f, top, width - f, height - f};
    int32_t inner_left = f + ce, inner_top = top + ce, inner_right = width - f - ce, inner_bottom = height - f - ce;
    int32_t vs = w->style & WS_VSCROLL ? qw_get_system_metrics(SM_CXVSCROLL) : 0;
    int32_t hs = w->style & WS_HSCROLL ? qw_get_system_metrics(SM_CYHSCROLL) : 0;
    if (vs) l.vscroll = {inner_right - vs, inner_top, inner_right, inner_bottom - hs};
    if (hs) l.hscroll = {inner_left, inner_bottom - hs, inner_right - vs, inner_bottom};
    if (vs && hs) l.corner = {inner_right - vs, inner_bottom - hs, inner_right, inner_bottom};
    return l;
}

bool qw_nc_invalidate(QwHwnd h) {
    QwWindow *w = qw_window(h);
    if (!w || !w->queue) return false;
    w->nc_dirty = true;
    qw_queue_paint_pending(w->queue, h);
    return true;
}

static bool nc_empty(const QwRect &r) { return r.right <= r.left || r.bottom <= r.top; }

// A caption box: a raised button with its glyph (0 close, 1 maximise, 2 minimise) in the
// caption text's colour.
static void nc_caption_box(QwHdc dc, QwRect r, int glyph) {
    qw_draw_edge(dc, &r, EDGE_RAISED, BF_RECT | BF_MIDDLE | BF_ADJUST);
    int32_t side = std::min(r.right - r.left, r.bottom - r.top) / 2;
    if (side < 2) return;
    int32_t x = (r.left + r.right - side) / 2, y = (r.top + r.bottom - side) / 2;
    QwGdiObj ink = qw_get_sys_color_brush(COLOR_BTNTEXT);
    if (glyph == 0) {
        for (int32_t i = 0; i < side; i++) {
            QwRect a{x + i, y + i, x + i + 2, y + i + 1}, b{x + side - 1 - i, y + i, x + side + 1 - i, y + i + 1};
            qw_fill_rect(dc, &a, ink);
            qw_fill_rect(dc, &b, ink);
        }
    } else if (glyph == 1) {
        QwRect frame{x, y, x + side, y + side}, bar{x, y, x + side, y + 2};
        qw_frame_rect(dc, &frame, ink);
        qw_fill_rect(dc, &bar, ink);
    } else {
        QwRect bar{x, y + side - 2, x + side, y + side};
        qw_fill_rect(dc, &bar, ink);
    }
}

// The caption's boxes at the right of the bar r, each a little narrower than the bar is high:
// close, then maximise and minimise (boxes[glyph]); how many the style asks, and in *right
// where the bar's text must end.
static int nc_caption_boxes(const QwWindow *w, QwRect r, QwRect boxes[3], int32_t *right) {
    int32_t bh = r.bottom - r.top - 4, bw = bh + 2;
    *right = r.right - 2;
    if (bh <= 4 || !(w->style & WS_SYSMENU)) return 0;
    boxes[0] = {*right - bw, r.top + 2, *right, r.top + 2 + bh};
    *right -= bw + 2;
    if ((w->style & WS_CHILD) || !(w->style & (WS_MAXIMIZEBOX | WS_MINIMIZEBOX))) return 1;
    boxes[1] = {*right - bw, r.top + 2, *right, r.top + 2 + bh};
    boxes[2] = {*right - 2 * bw, r.top + 2, *right - bw, r.top + 2 + bh};
    *right -= 2 * bw + 2;
    return 3;
}

int64_t qw_nc_caption_hit(QwHwnd h, QwPoint at) {
    QwWindow *w = qw_window(h);
    QwNcLayout l = qw_nc_layout(h);
    QwRect boxes[3];
    int32_t right;
    int n = w && !nc_empty(l.caption) ? nc_caption_boxes(w, l.caption, boxes, &right) : 0;
    const int64_t hits[3] = {HTCLOSE, HTMAXBUTTON, HTMINBUTTON};
    for (int i = 0; i < n; i++)
        if (at.x >= boxes[i].left && at.x < boxes[i].right && at.y >= boxes[i].top && at.y < boxes[i].bottom) return hits[i];
    return HTCAPTION;
}

static void nc_caption(QwHwnd h, QwWindow *w, QwHdc dc, QwRect r) {
    QwHwnd root = qw_get_ancestor_root(h);
    bool active = qw_get_active_window() == root;
    qw_fill_rect(dc, &r, qw_get_sys_color_brush(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
    QwRect boxes[3];
    int32_t right;
    for (int i = 0, n = nc_caption_boxes(w, r, boxes, &right); i < n; i++) nc_caption_box(dc, boxes[i], i);
    // The window's small icon at the left of the bar, where its system menu is.
    int32_t left = r.left + 4;
    QwGdiObj icon = (w->style & WS_SYSMENU) && !(w->ex_style & WS_EX_TOOLWINDOW) ? (QwGdiObj)qw_window_icon(h, false) : 0;
    if (icon && qw_is_icon(icon)) {
        int32_t side = qw_get_system_metrics(SM_CXSMICON);
        if (side > r.bottom - r.top - 2) side = r.bottom - r.top - 2;
        if (side > 0 && qw_draw_icon_ex(dc, r.left + 2, r.top + (r.bottom - r.top - side) / 2, icon, side, side, 0, 0, DI_NORMAL))
            left = r.left + 2 + side + 3;
    }
    if (w->text.empty()) return;
    QwRect t{left, r.top, right, r.bottom};
    qw_set_bk_mode(dc, TRANSPARENT);
    qw_set_text_color(dc, qw_get_sys_color(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
    std::u16string text = w->text;
    qw_draw_text(dc, text.data(), (int32_t)text.size(), &t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
}

// ---- The menu bar ----

// An item's padding before its text, and the gap after it.
const int32_t NC_MENU_LEAD = 6, NC_MENU_GAP = 12;

// The text width of a menu item in the menu font, its "&" marks not counted ("&&" one "&").
static int32_t nc_menu_text_width(const char16_t *s, int n) {
    std::u16string shown;
    for (int i = 0; i < n; i++) {
        if (s[i] == u'&' && i + 1 < n) i++;
        shown.push_back(s[i]);
    }
    FontRealized *f = font_realize(0);
    return f ? (int32_t)font_run_width(f, shown.data(), (int32_t)shown.size()) : 0;
}

// An item's width on the bar: an owner-drawn one as its window measures it, others by text.
static int32_t nc_menu_item_width(QwHwnd owner, QwMenu menu, int i, const char16_t *buf, int len) {
    if (!(qw_get_menu_state(menu, (uint32_t)i, MF_BYPOSITION) & MF_OWNERDRAW)) return nc_menu_text_width(buf, len);
    QwMeasureItem mi{ODT_MENU, 0, qw_menu_item_owner_id(menu, i), 0, 0, qw_get_menu_item_data(menu, i)};
    if (owner) qw_send(owner, WM_MEASUREITEM, 0, (int64_t)(intptr_t)&mi);
    return (int32_t)mi.item_width;
}

// Calls place(item, row, x, width) for each item laid out along a bar of that width; the rows.
template <typename F>
static int32_t nc_menu_flow(QwHwnd owner, QwMenu menu, int32_t width, F place) {
    int n = qw_get_menu_item_count(menu);
    int32_t row = 0, x = NC_MENU_LEAD;
    bool first = true;
    for (int i = 0; i < n; i++) {
        char16_t buf[256];
        int len = qw_get_menu_string(menu, (uint32_t)i, buf, 256, MF_BYPOSITION);
        int32_t tw = nc_menu_item_width(owner, menu, i, buf, len);
        if (!first && x + tw > width) row++, x = NC_MENU_LEAD;
        place(i, row, x, tw, buf, len);
        x += tw + NC_MENU_GAP;
        first = false;
    }
    return row + 1;
}

int32_t qw_nc_menu_rows(const QwWindow *w) {
    if (!w || !w->menu) return 1;
    int32_t f = w->style & WS_THICKFRAME ? qw_get_system_metrics(SM_CXFRAME)
              : w->style & WS_DLGFRAME   ? qw_get_system_metrics(SM_CXDLGFRAME)
              : w->style & WS_BORDER     ? qw_get_system_metrics(SM_CXBORDER) : 0;
    int32_t width = qw_rect_width(w->rect) - 2 * f;
    if (width <= 0) return 1;
    if (w->menu_rows_width != width) {
        w->menu_rows = nc_menu_flow(w->self, w->menu, width, [](int, int32_t, int32_t, int32_t, const char16_t *, int) {});
        w->menu_rows_width = width;
    }
    return w->menu_rows;
}

static void nc_menu_bar(QwWindow *w, QwHdc dc, QwRect r) {
    qw_fill_rect(dc, &r, qw_get_sys_color_brush(COLOR_MENU));
    qw_set_bk_mode(dc, TRANSPARENT);
    int32_t row_height = qw_get_system_metrics(SM_CYMENU);
    nc_menu_flow(w->self, w->menu, qw_rect_width(r), [&](int i, int32_t row, int32_t x, int32_t width, const char16_t *buf, int len) {
        uint32_t state = qw_get_menu_state(w->menu, (uint32_t)i, MF_BYPOSITION);
        QwRect t{r.left + x, r.top + row * row_height, r.right, r.top + (row + 1) * row_height};
        if (state & MF_OWNERDRAW) {  // its window draws it in its own box
            uint32_t ods = (state & MF_GRAYED ? ODS_GRAYED : 0) | (state & (MF_GRAYED | MF_DISABLED) ? ODS_DISABLED : 0) |
                           (state & MF_HILITE ? ODS_SELECTED : 0);
            QwDrawItem d{ODT_MENU, 0, qw_menu_item_owner_id(w->menu, i), ODA_DRAWENTIRE, ods, (QwHwnd)w->menu, dc,
                         {t.left, t.top, t.left + width, t.bottom}, qw_get_menu_item_data(w->menu, i)};
            qw_send(w->self, WM_DRAWITEM, 0, (int64_t)(intptr_t)&d);
            qw_set_bk_mode(dc, TRANSPARENT);
            return;
        }
        // The item the keys or an open menu stand on: its box in the highlight.
        if (state & MF_HILITE) {
            QwRect box{t.left - NC_MENU_LEAD / 2, t.top, t.left + width + NC_MENU_LEAD / 2, t.bottom};
            qw_fill_rect(dc, &box, qw_get_sys_color_brush(COLOR_HIGHLIGHT));
        }
        qw_set_text_color(dc, qw_get_sys_color(state & MF_HILITE ? COLOR_HIGHLIGHTTEXT
                                               : state & MF_GRAYED ? COLOR_GRAYTEXT : COLOR_MENUTEXT));
        qw_draw_text(dc, buf, len, &t, DT_SINGLELINE | DT_VCENTER);
    });
}

void qw_nc_paint(QwHwnd h) {
    QwWindow *w = qw_window(h);
    if (!w || !w->surface) return;
    w->nc_dirty = false;
    QwNcLayout l = qw_nc_layout(h);
    QwRect all{0, 0, qw_rect_width(w->rect), qw_rect_height(w->rect)};
    QwRect insets = qw_nc_insets(w);
    QwRect client{insets.left, insets.top, all.right - insets.right, all.bottom - insets.bottom};
    // What was drawn outside the client area is drawn again now.
    std::vector<QwDraw> &list = *w->draws;
    for (size_t i = 0; i < list.size();) {
        const QwRect &b = list[i].box;
        bool inside_client = b.left < client.right && b.right > client.left && b.top < client.bottom && b.bottom > client.top;
        if (!inside_client) list.erase(list.begin() + (ptrdiff_t)i);
        else i++;
    }
    QwHdc dc = qw_get_window_dc(h);
    if (!dc) return;
    if (l.frame >= 2 && (w->style & (WS_THICKFRAME | WS_DLGFRAME))) {
        QwRect band = all;
        qw_draw_edge(dc, &band, EDGE_RAISED, BF_RECT | BF_ADJUST);
        QwGdiObj face = qw_get_sys_color_brush(COLOR_BTNFACE);
        for (int32_t k = 2; k < l.frame; k++) {
            qw_frame_rect(dc, &band, face);
            band = {band.left + 1, band.top + 1, band.right - 1, band.bottom - 1};
        }
    } else if (l.frame) {
        qw_frame_rect(dc, &all, qw_get_sys_color_brush(COLOR_WINDOWFRAME));
    }
    if (!nc_empty(l.caption)) nc_caption(h, w, dc, l.caption);
    if (!nc_empty(l.menu)) nc_menu_bar(w, dc, l.menu);
    if (!nc_empty(l.edge)) {
        QwRect e = l.edge;
        qw_draw_edge(dc, &e, EDGE_SUNKEN, BF_RECT);
    }
    bool enabled = qw_is_window_enabled(h);
    if (!nc_empty(l.vscroll)) ctlface_scroll_bar(dc, l.vscroll, true, w->scroll[SB_VERT], enabled);
    if (!nc_empty(l.hscroll)) ctlface_scroll_bar(dc, l.hscroll, false, w->scroll[SB_HORZ], enabled);
    if (!nc_empty(l.corner)) qw_fill_rect(dc, &l.corner, qw_get_sys_color_brush(COLOR_BTNFACE));
    qw_release_dc(h, dc);
}

namespace {

// The screen point below an item of a window's menu bar, where its menu drops; false when the
// bar shows no such item.
bool nc_menu_below(QwHwnd h, int pos, QwPoint *below) {
    QwWindow *w = qw_window(h);
    QwRect r;
    if (!w || !w->menu || !qw_get_window_rect(h, &r)) return false;
    QwNcLayout l = qw_nc_layout(h);
    if (nc_empty(l.menu)) return false;
    int32_t row_height = qw_get_system_metrics(SM_CYMENU);
    bool found = false;
    nc_menu_flow(h, w->menu, qw_rect_width(l.menu), [&](int i, int32_t row, int32_t left, int32_t, const char16_t *, int) {
        if (i != pos) return;
        *below = {r.left + l.menu.left + left, r.top + l.menu.top + (row + 1) * row_height};
        found = true;
    });
    return found;
}

bool nc_menu_enabled(QwMenu bar, int pos) {
    uint32_t state = qw_get_menu_state(bar, (uint32_t)pos, MF_BYPOSITION);
    return state != QW_MENU_FAIL && !(state & (MF_GRAYED | MF_DISABLED | MF_SEPARATOR));
}

// The bar shows pos highlighted (-1: none).
void nc_menu_hilite(QwHwnd h, QwMenu bar, int pos) {
    for (int i = 0, n = qw_get_menu_item_count(bar); i < n; i++) qw_hilite_menu_item(bar, (uint32_t)i, i == pos);
    qw_nc_invalidate(h);
}

// The next enabled item of the bar from pos (step 1 or -1, wrapping); pos when there is none.
int nc_menu_neighbour(QwMenu bar, int pos, int step) {
    int n = qw_get_menu_item_count(bar);
    for (int k = 1; k < n; k++) {
        int at = ((pos + step * k) % n + n) % n;
        if (nc_menu_enabled(bar, at)) return at;
    }
    return pos;
}

// The bar's item at *pos carried out, highlighted while it is: its menu dropped below it (and,
// when Left or Right there asks for it, its neighbour's in turn, *pos following), or a command
// of the bar itself. The command chosen, 0 for none; *how as qw_track_bar_menu gives it.
int64_t nc_menu_drop(QwHwnd h, int *pos, bool keyboard, int *how) {
    *how = QW_BAR_DONE;
    for (;;) {
        QwWindow *w = qw_window(h);
        QwPoint below;
        if (!w || !nc_menu_enabled(w->menu, *pos) || !nc_menu_below(h, *pos, &below)) return 0;
        QwMenu bar = w->menu, sub = qw_get_sub_menu(bar, *pos);
        if (!sub) return qw_get_menu_item_id(bar, *pos);
        nc_menu_hilite(h, bar, *pos);
        int64_t id = qw_track_bar_menu(sub, below.x, below.y, h, keyboard, how);
        if (!qw_is_window(h)) return 0;
        if (*how != QW_BAR_PREVIOUS && *how != QW_BAR_NEXT) return id;
        *pos = nc_menu_neighbour(bar, *pos, *how == QW_BAR_NEXT ? 1 : -1);
        keyboard = true;
    }
}

// The command chosen from the bar to its window; the bar plain again.
void nc_menu_done(QwHwnd h, int64_t id) {
    if (!qw_is_window(h)) return;
    if (QwWindow *w = qw_window(h); w && w->menu) nc_menu_hilite(h, w->menu, -1);
    if (id > 0) qw_post(h, WM_COMMAND, (uint64_t)id & 0xFFFF, 0);
}

// The keys on a highlighted bar: Left and Right move along it, Down, Up and Enter drop the
// item's menu, a letter or digit the menu it marks, Escape, Alt and F10 leave it. A press of a
// button leaves it and goes on to its window. True when a menu is to drop at *pos.
bool nc_menu_bar_keys(QwHwnd h, QwMenu bar, int *pos) {
    int shown = -1;
    for (;;) {
        if (shown != *pos) nc_menu_hilite(h, bar, shown = *pos);
        QwMsg m;
        if (!qw_peek(&m, 0, 0, 0, PM_REMOVE)) {
            if (qw_wait(-1) == QW_WAIT_NEVER) return false;
            if (!qw_is_window(h)) return false;
            continue;
        }
        switch (m.message) {
        case WM_KEYDOWN: case WM_SYSKEYDOWN: {
            int32_t vk = (int32_t)m.wparam;
            if (vk == VK_LEFT || vk == VK_RIGHT) *pos = nc_menu_neighbour(bar, *pos, vk == VK_RIGHT ? 1 : -1);
            else if (vk == VK_DOWN || vk == VK_UP || vk == VK_RETURN) return true;
            else if (vk == VK_ESCAPE || vk == VK_MENU || vk == VK_F10) return false;
            else if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) {
                int at = qw_menu_marked_item(bar, (char16_t)vk);
                if (at >= 0) {
                    *pos = at;
                    return true;
                }
            }
            break;
        }
        case WM_KEYUP: case WM_SYSKEYUP: case WM_CHAR: case WM_SYSCHAR: break;  // Alt let go, what keys typed
        case WM_LBUTTONDOWN: case WM_RBUTTONDOWN: case WM_MBUTTONDOWN: case WM_NCLBUTTONDOWN: case WM_NCRBUTTONDOWN:
            nc_menu_hilite(h, bar, -1);
            qw_dispatch(&m);
            return false;
        default: qw_dispatch(&m); break;
        }
        if (!qw_is_window(h) || !qw_get_menu(h)) return false;
    }
}

}  // namespace

void qw_nc_menu_press(QwHwnd h, QwPoint screen) {
    QwWindow *w = qw_window(h);
    QwRect r;
    if (!w || !w->menu || !qw_get_window_rect(h, &r) || !qw_is_window_enabled(h)) return;
    QwNcLayout l = qw_nc_layout(h);
    if (nc_empty(l.menu)) return;
    int32_t row_height = qw_get_system_metrics(SM_CYMENU);
    int32_t x = screen.x - r.left - l.menu.left, y = screen.y - r.top - l.menu.top;
    int hit = -1;
    nc_menu_flow(h, w->menu, qw_rect_width(l.menu), [&](int i, int32_t row, int32_t left, int32_t width, const char16_t *, int) {
        if (y >= row * row_height && y < (row + 1) * row_height && x >= left && x < left + width) hit = i;
    });
    if (hit < 0 || !nc_menu_enabled(w->menu, hit)) return;
    qw_send(h, WM_INITMENU, (uint64_t)w->menu, 0);
    int how;
    nc_menu_done(h, nc_menu_drop(h, &hit, false, &how));
}

void qw_nc_menu_key(QwHwnd h, char16_t c) {
    QwWindow *w = qw_window(h);
    // Alt+Space is the system menu's, which qwin does not show.
    if (!w || !w->menu || c == u' ' || !qw_is_window_enabled(h) || nc_empty(qw_nc_layout(h).menu)) return;
    QwMenu bar = w->menu;
    int pos = c ? qw_menu_marked_item(bar, c) : nc_menu_enabled(bar, 0) ? 0 : nc_menu_neighbour(bar, 0, 1);
    if (pos < 0) {  // a letter no item marks: the window may know it (WM_MENUCHAR, not a popup)
        qw_send(h, WM_MENUCHAR, (uint64_t)c, (int64_t)bar);
        return;
    }
    if (!nc_menu_enabled(bar, pos)) return;
    qw_send(h, WM_INITMENU, (uint64_t)bar, 0);
    int64_t id = 0;
    bool drop = c != 0;
    while (qw_is_window(h) && qw_get_menu(h) == bar) {
        if (!drop && !nc_menu_bar_keys(h, bar, &pos)) break;
        int how;
        id = nc_menu_drop(h, &pos, true, &how);
        if (how != QW_BAR_BACK) break;
        drop = false;  // Escape in the dropped menu: back to the highlighted bar
    }
    nc_menu_done(h, id);
}

namespace {

// The thumb of a window's own scroll bar being dragged: the window (which holds the capture),
// which bar, and the position it stands for now.
struct NcThumbDrag {
    QwHwnd window = 0;
    bool vertical = false;
    int32_t pos = 0;
};
NcThumbDrag nc_thumb_drag;

// The position the thumb dragged to the screen point stands for.
int32_t nc_thumb_position(QwHwnd h, bool vertical, QwPoint screen) {
    QwWindow *w = qw_window(h);
    QwRect r;
    if (!w || !qw_get_window_rect(h, &r)) return 0;
    QwNcLayout l = qw_nc_layout(h);
    QwRect bar = vertical ? l.vscroll : l.hscroll;
    QwScrollInfo si = w->scroll[vertical ? SB_VERT : SB_HORZ];
    int32_t at = vertical ? screen.y - r.top - bar.top : screen.x - r.left - bar.left;
    return ctlface_scroll_track(ctlface_scroll_layout(bar, vertical, si), si, at);
}

// Tells the window where its thumb is dragged to, once for each new position.
void nc_thumb_follow(QwHwnd h, QwPoint screen) {
    int32_t pos = nc_thumb_position(h, nc_thumb_drag.vertical, screen);
    if (pos == nc_thumb_drag.pos) return;
    nc_thumb_drag.pos = pos;
    if (QwWindow *w = qw_window(h)) w->scroll[nc_thumb_drag.vertical ? SB_VERT : SB_HORZ].track_pos = pos;
    qw_send(h, nc_thumb_drag.vertical ? WM_VSCROLL : WM_HSCROLL, qw_make_wparam(SB_THUMBTRACK, (uint32_t)pos), 0);
}

}  // namespace

int64_t qw_nc_thumb_dragged(QwHwnd h) {
    if (!h || nc_thumb_drag.window != h) return 0;
    if (qw_get_capture() == h && qw_is_window(h)) return nc_thumb_drag.vertical ? HTVSCROLL : HTHSCROLL;
    nc_thumb_drag = NcThumbDrag{};  // the capture went elsewhere: the drag is over
    return 0;
}

void qw_nc_thumb_move(QwHwnd h, QwPoint screen) {
    if (qw_nc_thumb_dragged(h)) nc_thumb_follow(h, screen);
}

void qw_nc_thumb_release(QwHwnd h, QwPoint screen) {
    if (!qw_nc_thumb_dragged(h)) return;
    nc_thumb_follow(h, screen);
    NcThumbDrag drag = nc_thumb_drag;
    nc_thumb_drag = NcThumbDrag{};
    qw_release_capture();
    uint32_t msg = drag.vertical ? WM_VSCROLL : WM_HSCROLL;
    if (qw_window(h)) qw_send(h, msg, qw_make_wparam(SB_THUMBPOSITION, (uint32_t)drag.pos), 0);
    if (qw_window(h)) qw_send(h, msg, qw_make_wparam(SB_ENDSCROLL, 0), 0);
}

void qw_nc_scroll_press(QwHwnd h, int64_t hit, QwPoint screen) {
    QwWindow *w = qw_window(h);
    QwRect r;
    if (!w || !qw_get_window_rect(h, &r) || (hit != HTVSCROLL && hit != HTHSCROLL)) return;
    bool vertical = hit == HTVSCROLL;
    QwNcLayout l = qw_nc_layout(h);
    QwRect bar = vertical ? l.vscroll : l.hscroll;
    QwScrollInfo si = w->scroll[vertical ? SB_VERT : SB_HORZ];
    CtlScrollLayout s = ctlface_scroll_layout(bar, vertical, si);
    if (!s.enabled || !qw_is_window_enabled(h)) return;
    int32_t at = vertical ? screen.y - r.top - bar.top : screen.x - r.left - bar.left;
    uint32_t msg = vertical ? WM_VSCROLL : WM_HSCROLL;
    uint32_t part = ctlface_scroll_part(s, at);
    if (part == SB_THUMBPOSITION) {
        // The thumb follows the pointer until the button is let go (qw_nc_thumb_release); a
        // button let go already (its release queued behind the press) puts it where it was pressed.
        nc_thumb_drag = NcThumbDrag{h, vertical, si.pos};
        qw_set_capture(h);
        nc_thumb_follow(h, screen);
        if (qw_get_key_state(VK_LBUTTON) >= 0) qw_nc_thumb_release(h, screen);
        return;
    }
    qw_send(h, msg, qw_make_wparam(part, 0), 0);
    if (qw_window(h)) qw_send(h, msg, qw_make_wparam(SB_ENDSCROLL, 0), 0);
}
