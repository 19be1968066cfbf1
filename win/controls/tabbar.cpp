// The TabBar's drawn tabs (see tabbar.h).
#include "controls/tabbar.h"

#include <algorithm>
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
#include "gui/windows/navigate.h"
#include "gui/windows/repaint.h"
#include "host/draw/dc.h"
#include "host/draw/gdi.h"
#include "host/draw/region.h"
#include "host/draw/shapes.h"
#include "host/draw/syscolor.h"
#include "host/draw/text.h"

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

void tab_page_activated(Word page) {
    Word tab = tab_of_page(page);
    if (gui_object_class(tab) != GC_TABBTN) return;
    Word bar = gui_parent_index(tab);
    if (tab_current_of(bar) == tab) return;
    gui_held_set(bar, GS_TABOBJ, gui_object_space_name(tab));  // the tab's full name
    if (QwHwnd bw = (QwHwnd)gui_object_hwnd(bar)) qw_invalidate_rect(bw, nullptr, true);
}

// ---- Drawing ----

namespace {

const int TABBAR_CAPTION_UNITS = 256;

QwRect tabbar_rect(uint8_t *r) {
    int32_t e[4];
    for (int i = 0; i < 4; i++) e[i] = (int32_t)gui_rec_u32(r, GREC_PART_RECT + 4 * i);
    return QwRect{e[0], e[1], e[2], e[3]};
}

void tabbar_caption(QwHdc dc, const QwRect &rect, Word tab, int align, bool edge, bool selectable) {
    std::u16string text = tab_btn_caption(tab);
    if (text.empty()) return;
    uint8_t *r = gui_object_find(tab);
    QwColor colour = qw_get_sys_color(edge ? COLOR_BTNTEXT : COLOR_WINDOWTEXT);
    QwColor own = 0;
    if (selectable && gui_color_spec_value(gui_color_spec_of(r, 1), &own) == 1) colour = own;
    if (!selectable) colour = qw_get_sys_color(COLOR_GRAYTEXT);
    qw_set_text_color(dc, colour);
    qw_set_bk_mode(dc, TRANSPARENT);
    QwGdiObj font = gui_font_handle(tab), old = font ? qw_select_object(dc, font) : 0;
    if (align == TAB_ALIGN_LEFT || align == TAB_ALIGN_RIGHT) {
        // Letter under letter, each line as high as a "W", the column centred in the tab.
        QwSize w{0, 0};
        qw_get_text_extent_point32(dc, u"W", 1, &w);
        int32_t line = std::max(w.cy, 1), total = line * (int32_t)text.size();
        int32_t y = rect.top + std::max(0, (qw_rect_height(rect) - total) / 2);
        for (char16_t c : text) {
            if (y + line > rect.bottom - 2) break;
            QwRect cell{rect.left, y, rect.right, y + line};
            qw_draw_text(dc, &c, 1, &cell, DT_NOCLIP | DT_SINGLELINE | DT_CENTER);
            y += line;
        }
    } else {
        QwSize ext{0, 0};
        qw_get_text_extent_point32(dc, text.c_str(), (int32_t)text.size(), &ext);
        QwRect band{rect.left + 2, rect.top + 5, rect.right - 2, rect.top + 5 + ext.cy};
        qw_draw_text(dc, text.c_str(), (int32_t)text.size(), &band, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    }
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
    QwRect rect = tabbar_rect(r);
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
    tabbar_caption(dc, rect, tab, align, look != 0, tab_btn_selectable(tab));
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
