// The TabBar's drawn tabs (see tabbar.h).
#include "controls/tabbar.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "controls/edges.h"
#include "controls/fonts.h"
#include "controls/tabcontrol.h"
#include "controls/textconv.h"
#include "gui/create/create.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/props/objref.h"
#include "gui/props/colours.h"
#include "gui/props/coords.h"
#include "gui/windows/navigate.h"
#include "gui/windows/ncstrip.h"
#include "gui/windows/repaint.h"
#include "host/draw/dc.h"
#include "host/draw/font.h"
#include "host/draw/gdi.h"
#include "host/draw/region.h"
#include "host/draw/shapes.h"
#include "host/draw/syscolor.h"
#include "host/draw/text.h"
#include "host/window/classes.h"

void tab_outline(QwPoint out[6], int32_t l, int32_t t, int32_t r, int32_t b, int e, int align) {
    switch (align) {
    case TAB_ALIGN_TOP: {  // free end at the bottom
        const QwPoint p[6] = {{l, t - 1}, {l, b - 2 - e}, {l + 2 + e, b}, {r - 3 - e, b}, {r - 1, b - 2 - e}, {r - 1, t - 1}};
        for (int i = 0; i < 6; i++) out[i] = p[i];
        return;
    }
    case TAB_ALIGN_LEFT: {  // free end at the right
        const QwPoint p[6] = {{l - 1, t}, {r - 3 - e, t}, {r - 1, t + 2 + e}, {r - 1, b - 2 - e}, {r - 3 - e, b}, {l - 2, b}};
        for (int i = 0; i < 6; i++) out[i] = p[i];
        return;
    }
    case TAB_ALIGN_BOTTOM: {  // free end at the top
        const QwPoint p[6] = {{l, b}, {l, t + 2 + e}, {l + 2 + e, t}, {r - 3 - e, t}, {r - 1, t + 2 + e}, {r - 1, b}};
        for (int i = 0; i < 6; i++) out[i] = p[i];
        return;
    }
    default: {  // free end at the left
        const QwPoint p[6] = {{r, t}, {l + 2 + e, t}, {l, t + 2 + e}, {l, b - 2 - e}, {l + 2 + e, b}, {r, b}};
        for (int i = 0; i < 6; i++) out[i] = p[i];
        return;
    }
    }
}

void tab_btn_apply(Word tab) {
    uint8_t *r = gui_object_find(tab);
    if (!r || gui_object_class(tab) != GC_TABBTN) return;
    gui_repaint_edge(tab);  // where it stood
    if (QwGdiObj old = (QwGdiObj)gui_rec_u64(r, GREC_HWND)) qw_delete_object(old);
    gui_rec_set_u64(r, GREC_HWND, 0);
    gui_create_tab_btn(tab, 0);  // measured again, its outline's region made, the bar repainted there
}

namespace {

bool tabbar_active(Word index) {
    uint8_t *r = gui_object_find(index);
    return r && (gui_rec_flags(r) & GF_ACTIVE);
}

bool tabbar_visible(Word index) {
    uint8_t *r = gui_object_find(index);
    return r && (gui_rec_flags(r) & GF_VISIBLE);
}

bool tabbar_holds(Word tab, QwPoint p) {
    uint8_t *r = gui_object_find(tab);
    QwGdiObj region = r && gui_object_class(tab) == GC_TABBTN ? (QwGdiObj)gui_rec_u64(r, GREC_HWND) : 0;
    return region && tabbar_visible(tab) && qw_pt_in_region(region, p.x, p.y);
}

void tabbar_choose(Word tab) {
    Word bar = gui_parent_index(tab);
    QwHwnd w = (QwHwnd)gui_object_hwnd(bar);
    if (w) qw_send(w, WM_COMMAND, (uint64_t)tab, (int64_t)w);
}

}  // namespace

bool tab_btn_selectable(Word tab) {
    if (!tabbar_active(tab) || !tabbar_active(gui_parent_index(tab))) return false;
    Word page = tab_page_of_button(tab);
    return !page || tabbar_active(page);
}

Word tab_bar_hit(Word bar, QwPoint p) {
    Word current = tab_current_of(bar);
    if (current && gui_parent_index(current) == bar && tabbar_holds(current, p)) return current;
    Word found = 0;
    for (Word c = gui_first_child(bar); c; c = gui_next_sibling(c, 0))
        if (c != current && tabbar_holds(c, p)) found = c;  // the later one lies on top
    return found;
}

void tab_bar_click(Word bar, QwPoint p) {
    Word tab = tab_bar_hit(bar, p);
    if (tab && tab_btn_selectable(tab)) tabbar_choose(tab);
}

Word tab_btn_next(Word tab, bool forward) {
    Word bar = gui_parent_index(tab);
    std::vector<Word> kids;
    for (Word c = gui_first_child(bar); c; c = gui_next_sibling(c, 0)) kids.push_back(c);
    size_t n = kids.size(), at = n;
    for (size_t i = 0; i < n; i++)
        if (kids[i] == tab) at = i;
    if (at == n) return 0;
    for (size_t k = 1; k < n; k++) {
        Word c = kids[(at + (forward ? k : n - k)) % n];
        int cls = gui_object_class(c);
        if ((cls == GC_TABBTN || cls == GC_TABBUTTON) && tabbar_visible(c) && tab_btn_selectable(c)) return c;
    }
    return 0;
}

void tab_btn_step(Word tab, bool forward) {
    if (!tab_btn_selectable(tab)) return;
    if (Word next = tab_btn_next(tab, forward)) tabbar_choose(next);
}

void tab_btn_activate(Word tab, int select) {
    Word page = tab_page_of_button(tab);
    QwHwnd pw = page ? (QwHwnd)gui_object_hwnd(page) : 0;
    if (!pw) return;
    Word bar = gui_parent_index(tab);
    bool current = tab_current_of(bar) == tab;
    if (!(select && (current || !tabbar_active(page))))
        qw_set_window_pos(pw, select ? HWND_TOP : HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    if (QwHwnd bw = (QwHwnd)gui_object_hwnd(bar)) qw_invalidate_rect(bw, nullptr, true);
    if (select && tabbar_active(page) && !(qw_get_focus() == pw || qw_is_child(pw, qw_get_focus())) && gui_can_focus(page, 0))
        qw_set_focus(pw);
}

namespace {

QwRect tabbar_part_rect(const uint8_t *r) {
    int32_t e[4];
    for (int i = 0; i < 4; i++) e[i] = (int32_t)gui_rec_u32(r, GREC_PART_RECT + 4 * i);
    return QwRect{e[0], e[1], e[2], e[3]};
}

// The amount that brings the span [lo, hi) into [0, size): the larger of the two that bring
// its near edge in and, when it sticks out, its far edge; 0 when it is inside.
int32_t tabbar_into(int32_t lo, int32_t hi, int32_t size) {
    int32_t near_edge = -lo, far_edge = hi > size ? size - hi : 0;
    return std::max(near_edge, far_edge);
}

// A TabBtn moved by (dx, dy): its pixel rectangle, its Posn in its own coordinates, its outline.
void tabbar_move_tab(Word tab, int32_t dx, int32_t dy) {
    uint8_t *r = gui_object_find(tab);
    if (!r) return;
    QwRect at = tabbar_part_rect(r);
    gui_part_set_rect(r, QwRect{at.left + dx, at.top + dy, at.right + dx, at.bottom + dy});
    if (QwGdiObj region = (QwGdiObj)gui_rec_u64(r, GREC_HWND)) qw_offset_rgn(region, dx, dy);
}

}  // namespace

void tab_scroll_into_view(Word container, Word child) {
    QwHwnd w = (QwHwnd)gui_object_hwnd(container);
    uint8_t *cr = gui_object_find(child);
    if (!w || !cr || gui_parent_index(child) != container) return;
    QwRect at;
    if (gui_object_class(child) == GC_TABBTN) at = tabbar_part_rect(cr);
    else if (QwHwnd cw = (QwHwnd)gui_object_hwnd(child)) at = gui_window_rect_in(w, cw);
    else return;
    QwRect client;
    qw_get_client_rect(w, &client);
    int32_t dx = tabbar_into(at.left, at.right, client.right), dy = tabbar_into(at.top, at.bottom, client.bottom);
    if (!dx && !dy) return;
    for (Word c = gui_first_child(container); c; c = gui_next_sibling(c, 0))
        if (gui_object_class(c) == GC_TABBTN) tabbar_move_tab(c, dx, dy);
    nc_strip_shift(container, dx, dy);
    qw_invalidate_rect(w, nullptr, true);
}

void tab_page_activated(Word page) {
    Word tab = tab_of_page(page);
    if (gui_object_class(tab) != GC_TABBTN) return;
    Word bar = gui_parent_index(tab);
    Word old = tab_current_of(bar);
    if (old == tab) return;
    gui_held_set(bar, GS_TABOBJ, gui_object_space_name(tab));  // the tab's full name
    tab_scroll_into_view(bar, tab);
    // The old page's border closes under its tab, the new one's opens.
    if (old) tab_page_joint_redraw(old);
    tab_page_joint_redraw(tab);
    if (QwHwnd bw = (QwHwnd)gui_object_hwnd(bar)) {
        qw_invalidate_rect(bw, nullptr, true);
        qw_update_window(bw);
    }
}

int tab_page_key(Word page, uint64_t key) {
    Word tab = tab_of_page(page);
    if (gui_object_class(tab) != GC_TABBTN || tab_current_of(gui_parent_index(tab)) != tab) return 0;
    QwHwnd pw = (QwHwnd)gui_object_hwnd(page);
    if (!pw || qw_get_focus() != pw) return 0;
    switch (key) {
    case VK_LEFT: case VK_UP: tab_btn_step(tab, false); return 1;
    case VK_RIGHT: case VK_DOWN: tab_btn_step(tab, true); return 1;
    default: return 0;
    }
}

// ---- The joint of the current tab with its page ----

namespace {

// The EdgeStyle a page's border is drawn in (Default draws none).
int tabbar_page_edge(Word page) {
    int e = gui_edge_style_raw(page);
    return e == EDGE_DEFAULT ? (int)EDGE_NONE : e;
}

}  // namespace

void tab_page_draw_joint(QwHdc dc, Word page) {
    Word tab = tab_of_page(page);
    uint8_t *r = gui_object_find(tab);
    if (!dc || !r || gui_object_class(tab) != GC_TABBTN || !(gui_rec_flags(r) & GF_VISIBLE)) return;
    Word bar = gui_parent_index(tab);
    QwHwnd pw = (QwHwnd)gui_object_hwnd(page), bw = (QwHwnd)gui_object_hwnd(bar);
    if (!pw || !bw || tab_current_of(bar) != tab) return;
    int edge = tabbar_page_edge(page);
    int32_t depth = gui_edge_border_width(edge) + gui_edge_border_width(gui_edge_style(bar));
    if (depth <= 0) return;
    // The tab in the page window's coordinates.
    QwRect t = tabbar_part_rect(r), pr;
    QwPoint o{0, 0};
    qw_client_to_screen(bw, &o);
    qw_get_window_rect(pw, &pr);
    t = QwRect{t.left + o.x - pr.left, t.top + o.y - pr.top, t.right + o.x - pr.left, t.bottom + o.y - pr.top};
    int32_t width = qw_rect_width(pr), height = qw_rect_height(pr);
    // The strip along the page's side under the tab, between the tab's two side lines (from its
    // first side line, one pixel shorter than the tab), and those lines carried into the page:
    // the near one lit, the far one shaded on a raised tab, the other way on a sunken one, the
    // frame colour on a flat one. At a corner of the page its own border stays.
    int align = r[GREC_ALIGN];
    bool across = align == TAB_ALIGN_TOP || align == TAB_ALIGN_BOTTOM;  // a strip along a top or bottom edge
    int32_t from = across ? t.left : t.top, to = across ? t.right : t.bottom - 1;
    int32_t length = across ? width : height;
    int32_t d0 = align == TAB_ALIGN_TOP ? height - depth : align == TAB_ALIGN_LEFT ? width - depth : 0;
    int look = edge == EDGE_PLINTH ? 1 : edge == EDGE_RECESS ? 2 : 0;
    QwColor near_colour = qw_get_sys_color(look == 1 ? COLOR_BTNHIGHLIGHT : look == 2 ? COLOR_BTNSHADOW : COLOR_WINDOWFRAME);
    QwColor far_colour = qw_get_sys_color(look == 1 ? COLOR_BTNSHADOW : look == 2 ? COLOR_BTNHIGHLIGHT : COLOR_WINDOWFRAME);
    int32_t lo = std::max(from + 1, depth), hi = std::min(to, length - depth);
    if (hi <= lo) return;
    auto box = [&](int32_t a, int32_t b) {
        return across ? QwRect{a, d0, b, d0 + depth} : QwRect{d0, a, d0 + depth, b};
    };
    QwRect strip = box(lo, hi);
    QwGdiObj brush = gui_bcol_brush(page, dc, 1);
    qw_fill_rect(dc, &strip, brush ? brush : qw_get_sys_color_brush(COLOR_BTNFACE));
    if (brush) qw_delete_object(brush);
    for (int32_t k = 0; k < depth; k++) {
        int32_t across_at = d0 + k;
        if (from >= depth) qw_set_pixel(dc, across ? from : across_at, across ? across_at : from, near_colour);
        if (to < length - depth) qw_set_pixel(dc, across ? to : across_at, across ? across_at : to, far_colour);
    }
    QwRect open = box(std::max(from, depth), std::min(to + 1, length - depth));
    qw_exclude_clip_rect(dc, open.left, open.top, open.right, open.bottom);
}

void tab_page_paint_edge(Word page) {
    Word tab = tab_of_page(page);
    QwHwnd pw = (QwHwnd)gui_object_hwnd(page);
    int edge = tabbar_page_edge(page);
    if (!pw || gui_object_class(tab) != GC_TABBTN || !gui_edge_border_width(edge)) return;
    QwHdc dc = qw_get_window_dc(pw);
    if (!dc) return;
    int32_t saved = qw_save_dc(dc);
    tab_page_draw_joint(dc, page);
    QwRect pr;
    qw_get_window_rect(pw, &pr);
    QwRect all{0, 0, qw_rect_width(pr), qw_rect_height(pr)};
    gdi_draw_edge_nobrush(dc, &all, edge, 1, 0);
    qw_restore_dc(dc, saved);
    qw_release_dc(pw, dc);
}

void tab_show_current_page(Word i) {
    Word tab = tab_of_page(i);
    QwHwnd w = tab ? (QwHwnd)gui_object_hwnd(i) : 0;
    if (!w || !tab_on_current_page(i)) return;
    qw_set_window_pos(w, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

void tab_refresh_page(Word i, int) {
    if (Word tab = tab_of_page(i)) tab_page_joint_redraw(tab);
}

void tab_page_joint_redraw(Word tab) {
    Word page = tab_page_of_button(tab);
    QwHwnd pw = page ? (QwHwnd)gui_object_hwnd(page) : 0;
    if (pw && gui_edge_border_width(tabbar_page_edge(page))) qw_invalidate_rect(pw, nullptr, true);
}

// ---- Drawing ----

namespace {

const int TABBAR_CAPTION_UNITS = 256;

// The font of a caption: the tab's own, else its page's, else the one the tab inherits.
QwGdiObj tabbar_font(Word tab) {
    if (!gui_font_ref_of(tab))
        if (Word page = tab_page_of_button(tab))
            if (gui_font_ref_of(page)) return gui_font_handle(page);
    return gui_font_handle(tab);
}

// The tab looks focused when the focus is on its page, inside it or on the page's parent.
bool tabbar_focused(Word page) {
    QwHwnd pw = page ? (QwHwnd)gui_object_hwnd(page) : 0, f = qw_get_focus();
    return pw && f && (f == pw || qw_is_child(pw, f) || f == qw_get_parent(pw));
}

// One line of caption text in a cell: in the DC's colour when selectable; disabled, embossed
// (the highlight one pixel down and right, the grey text in place) on a tab with an edge, else
// greyed in the colour it would have.
void tabbar_text(QwHdc dc, const char16_t *text, int32_t n, const QwRect &cell, uint32_t format, bool edge, bool selectable) {
    QwRect at = cell;
    if (selectable) {
        qw_draw_text(dc, text, n, &at, format);
        return;
    }
    if (!edge) {
        gdi_gray_string(dc, text, n, &at, format);
        return;
    }
    QwRect lit{cell.left + 1, cell.top + 1, cell.right + 1, cell.bottom + 1};
    qw_set_text_color(dc, qw_get_sys_color(COLOR_BTNHIGHLIGHT));
    qw_draw_text(dc, text, n, &lit, format);
    qw_set_text_color(dc, qw_get_sys_color(COLOR_GRAYTEXT));
    qw_draw_text(dc, text, n, &at, format);
}

// The focus rectangle one pixel round the text's box, kept within the tab.
void tabbar_focus_box(QwHdc dc, const QwRect &tab, QwRect box) {
    box = QwRect{std::max(box.left - 1, tab.left), std::max(box.top - 1, tab.top), std::min(box.right + 1, tab.right),
                 std::min(box.bottom + 1, tab.bottom)};
    if (box.right > box.left && box.bottom > box.top) qw_draw_focus_rect(dc, &box);
}

void tabbar_caption(QwHdc dc, const QwRect &rect, Word tab, int align, bool edge, bool selectable, bool focused) {
    std::u16string text = tab_btn_caption(tab);
    if (text.empty()) return;
    uint8_t *r = gui_object_find(tab);
    QwColor colour = qw_get_sys_color(edge ? COLOR_BTNTEXT : COLOR_WINDOWTEXT);
    QwColor own = 0;
    if (selectable && gui_color_spec_value(gui_color_spec_of(r, 1), &own) == 1) colour = own;
    qw_set_text_color(dc, colour);
    qw_set_bk_mode(dc, TRANSPARENT);
    QwGdiObj font = tabbar_font(tab), old = font ? qw_select_object(dc, font) : 0;
    QwLogFont lf{};
    int32_t escapement = font && qw_get_object_font(font, sizeof lf, &lf) ? lf.lfEscapement : 0;
    int32_t n = (int32_t)text.size();
    QwRect box{0, 0, 0, 0};
    if (escapement) {
        // Turned text: its box centred in the tab, the origin moved back from the centre by half
        // the width along the angle and half the height across it.
        QwSize ext{0, 0};
        qw_get_text_extent_point32(dc, text.c_str(), n, &ext);
        double a = escapement * M_PI / 1800.0, c = std::cos(a), s = std::sin(a);
        double cx = (rect.left + rect.right) / 2.0, cy = (rect.top + rect.bottom) / 2.0;
        int32_t x = (int32_t)std::lround(cx - ext.cx * c / 2 - ext.cy * s / 2);
        int32_t y = (int32_t)std::lround(cy + ext.cx * s / 2 - ext.cy * c / 2);
        // A disabled turned caption is drawn in the grey text colour: greying through a memory
        // image of the unturned extent would cut the turned text away.
        if (!selectable) qw_set_text_color(dc, qw_get_sys_color(COLOR_GRAYTEXT));
        qw_text_out(dc, x, y, text.c_str(), n);
        int32_t hw = (int32_t)std::lround((std::fabs(ext.cx * c) + std::fabs(ext.cy * s)) / 2);
        int32_t hh = (int32_t)std::lround((std::fabs(ext.cx * s) + std::fabs(ext.cy * c)) / 2);
        box = QwRect{(int32_t)cx - hw, (int32_t)cy - hh, (int32_t)cx + hw, (int32_t)cy + hh};
    } else if (align == TAB_ALIGN_LEFT || align == TAB_ALIGN_RIGHT) {
        // Letter under letter, each line as high as a "W", the column centred in the tab.
        QwSize w{0, 0};
        qw_get_text_extent_point32(dc, u"W", 1, &w);
        int32_t line = std::max(w.cy, 1), total = line * n;
        int32_t y = rect.top + std::max(0, (qw_rect_height(rect) - total) / 2);
        box = QwRect{(rect.left + rect.right - w.cx) / 2, y, (rect.left + rect.right + w.cx) / 2, y};
        for (char16_t ch : text) {
            if (y + line > rect.bottom - 2) break;
            tabbar_text(dc, &ch, 1, QwRect{rect.left, y, rect.right, y + line}, DT_NOCLIP | DT_SINGLELINE | DT_CENTER, edge,
                        selectable);
            y += line;
            box.bottom = y;
        }
    } else {
        QwSize ext{0, 0};
        qw_get_text_extent_point32(dc, text.c_str(), n, &ext);
        QwRect band{rect.left + 2, rect.top + 5, rect.right - 2, rect.top + 5 + ext.cy};
        tabbar_text(dc, text.c_str(), n, band, DT_SINGLELINE | DT_VCENTER | DT_CENTER, edge, selectable);
        int32_t mid = (band.left + band.right) / 2, half = std::min(ext.cx, qw_rect_width(band)) / 2;
        box = QwRect{mid - half, band.top, mid + half, band.bottom};
    }
    if (focused) tabbar_focus_box(dc, rect, box);
    if (old) qw_select_object(dc, old);
}

}  // namespace

std::u16string tab_btn_caption(Word tab) {
    char16_t text[TABBAR_CAPTION_UNITS] = {0};
    gui_text_to_wide(gui_held_value(tab, GS_TEXT), text, TABBAR_CAPTION_UNITS);
    if (!text[0])
        if (Word page = tab_page_of_button(tab))
            if (QwHwnd pw = (QwHwnd)gui_object_hwnd(page)) qw_get_window_text(pw, text, TABBAR_CAPTION_UNITS);
    return std::u16string(text);
}

void tab_btn_draw(Word tab, QwHdc dc) {
    uint8_t *r = gui_object_find(tab);
    if (!r || !dc || !(gui_rec_flags(r) & GF_VISIBLE) || gui_object_class(tab) != GC_TABBTN) return;
    Word bar = gui_parent_index(tab);
    int32_t saved = qw_save_dc(dc);
    qw_set_poly_fill_mode(dc, WINDING);
    QwRect rect = tabbar_part_rect(r);
    int align = r[GREC_ALIGN];
    // Another tab is drawn around the current one.
    Word current = tab_current_of(bar);
    if (current && current != tab && gui_object_find(current))
        if (QwGdiObj region = (QwGdiObj)gui_rec_u64(gui_object_find(current), GREC_HWND))
            qw_ext_select_clip_rgn(dc, region, RGN_DIFF);
    // The page's look, else the tab's own.
    Word page = tab_page_of_button(tab);
    Word look_of = page ? page : tab;
    int edge = gui_edge_style_raw(look_of);
    int look = edge == EDGE_PLINTH ? 1 : edge == EDGE_RECESS ? 2 : 0;
    QwGdiObj brush = gui_bcol_brush(look_of, 0, 1);
    bool own_brush = brush != 0;
    if (!brush) brush = qw_get_sys_color_brush(COLOR_BTNFACE);
    int32_t bottom = align >= 1 && align <= 3 ? rect.bottom - 1 : rect.bottom;
    int32_t right = align == TAB_ALIGN_TOP || align == TAB_ALIGN_BOTTOM ? rect.right + 1 : rect.right;
    gdi_draw_tab_shape(dc, rect.left, rect.top, right, bottom, look, false, brush, align);
    if (own_brush) qw_delete_object(brush);
    tabbar_caption(dc, rect, tab, align, look != 0, tab_btn_selectable(tab), page && tabbar_focused(page));
    qw_restore_dc(dc, saved);
}

void tab_bar_paint(Word bar) {
    QwHwnd w = (QwHwnd)gui_object_hwnd(bar);
    QwPaint ps{};
    QwHdc dc = w ? qw_begin_paint(w, &ps) : 0;
    if (!dc) return;
    Word current = tab_current_of(bar);
    for (Word c = gui_first_child(bar); c; c = gui_next_sibling(c, 0))
        if (c != current) tab_btn_draw(c, dc);
    if (current && gui_parent_index(current) == bar) tab_btn_draw(current, dc);
    qw_end_paint(w, &ps);
}
