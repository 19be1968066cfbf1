// The tab control ("SysTabControl32"): tabs with a text, an image, a state and an lParam, each
// as wide as its text measured in the window's font plus a margin, or all as wide as
// TCM_SETITEMSIZE says with TCS_FIXEDWIDTH (its height, when given, is the rows' height). The
// tabs run along the top, the bottom (TCS_BOTTOM), down the left (TCS_VERTICAL) or the right
// (with TCS_RIGHT); with TCS_MULTILINE they wrap into further rows (columns for vertical tabs)
// when the window's side is full, the first row nearest the display area. A click on a tab that
// is not the current one asks the parent with TCN_SELCHANGING (a nonzero answer keeps the
// current tab), selects it and tells TCN_SELCHANGE; TCM_SETCURSEL selects without notices.
// TCM_ADJUSTRECT takes the rows and a 2-pixel border off the side of the tabs (and the border
// off the others). Painting draws each tab as a box with its text, the current one raised.
//
// Holds: the tab control model (qw_tabctl_proc): tabs with texts, images, states and lParams, the
// current tab, item sizes and rows, TCN_SELCHANGING and TCN_SELCHANGE on clicks, TCM_ADJUSTRECT,
// its own extended style kept (TCM_SET/GETEXTENDEDSTYLE), tabs painted as boxes.
#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/controls/comctl.h"
#include "host/draw/syscolor.h"
#include "host/draw/text.h"

namespace {

struct TabItem {
    std::u16string text;
    int32_t image;
    int64_t param;
    uint32_t state;
};
struct TabModel {
    std::vector<TabItem> items;
    int32_t current = -1;
    QwImageList images = 0;
    uint32_t ex_style = 0;  // TCM_SETEXTENDEDSTYLE's word, kept
    int32_t fixed_width = 0, fixed_height = 0;  // TCM_SETITEMSIZE's (0: not given)
};
std::unordered_map<QwHwnd, TabModel> tabctl_models;

const int32_t TABCTL_MARGIN = 12, TABCTL_MIN_WIDTH = 40;

uint32_t tabctl_style(QwHwnd h) { return (uint32_t)qw_get_window_long(h, GWL_STYLE); }

int32_t tabctl_row_height(const TabModel &m) { return m.fixed_height > 0 ? m.fixed_height : QW_TAB_HEIGHT; }

// Every tab's length along its side, and its place: row (0 nearest the display area) and offset
// along the row.
struct TabPlace {
    int32_t row, offset, length;
};
std::vector<TabPlace> tabctl_places(QwHwnd h, const TabModel &m) {
    uint32_t style = tabctl_style(h);
    QwRect client{};
    qw_get_client_rect(h, &client);
    int32_t side = style & TCS_VERTICAL ? qw_rect_height(client) : qw_rect_width(client);
    std::vector<TabPlace> out;
    QwHdc dc = qw_get_dc(h);
    int32_t row = 0, offset = 0;
    for (const TabItem &t : m.items) {
        int32_t w = m.fixed_width;
        if (!(style & TCS_FIXEDWIDTH) || w <= 0) {
            QwSize sz{0, 0};
            qw_get_text_extent_point32(dc, t.text.c_str(), (int32_t)t.text.size(), &sz);
            w = std::max(TABCTL_MIN_WIDTH, sz.cx + TABCTL_MARGIN);
        }
        if ((style & TCS_MULTILINE) && offset > 0 && offset + w > side) row++, offset = 0;
        out.push_back(TabPlace{row, offset, w});
        offset += w;
    }
    qw_release_dc(h, dc);
    return out;
}

int32_t tabctl_rows(const std::vector<TabPlace> &places) { return places.empty() ? 1 : places.back().row + 1; }

// The tab's rectangle in client coordinates.
QwRect tabctl_rect_of(QwHwnd h, const TabModel &m, const std::vector<TabPlace> &places, int32_t i) {
    uint32_t style = tabctl_style(h);
    QwRect client{};
    qw_get_client_rect(h, &client);
    const TabPlace &p = places[(size_t)i];
    int32_t rh = tabctl_row_height(m), rows = tabctl_rows(places);
    // The row's distance from the edge of the tabs' side: the last row at the edge.
    int32_t depth = (rows - 1 - p.row) * rh;
    if (style & TCS_VERTICAL) {
        int32_t x = style & TCS_RIGHT ? client.right - depth - rh : depth;
        return QwRect{x, p.offset, x + rh, p.offset + p.length};
    }
    int32_t y = style & TCS_BOTTOM ? client.bottom - depth - rh : depth;
    return QwRect{p.offset, y, p.offset + p.length, y + rh};
}

QwRect tabctl_rect(QwHwnd h, const TabModel &m, int32_t i) { return tabctl_rect_of(h, m, tabctl_places(h, m), i); }

void tabctl_store(TabItem &t, const QwTcItem *rec) {
    if (rec->mask & TCIF_TEXT) t.text = rec->text && rec->text != LPSTR_TEXTCALLBACKW ? rec->text : u"";
    if (rec->mask & TCIF_IMAGE) t.image = rec->image;
    if (rec->mask & TCIF_PARAM) t.param = rec->param;
    if (rec->mask & TCIF_STATE) t.state = (t.state & ~rec->state_mask) | (rec->state & rec->state_mask);
}

void tabctl_click(QwHwnd h, TabModel &m, int32_t x, int32_t y) {
    std::vector<TabPlace> places = tabctl_places(h, m);
    for (int32_t i = 0; i < (int32_t)m.items.size(); i++) {
        QwRect r = tabctl_rect_of(h, m, places, i);
        if (x < r.left || x >= r.right || y < r.top || y >= r.bottom) continue;
        if (i == m.current) return;
        QwNmhdr nm{};
        if (comctl_notify(h, &nm, TCN_SELCHANGING)) return;
        if (!qw_window(h) || i >= (int32_t)m.items.size()) return;
        m.current = i;
        qw_invalidate_rect(h, nullptr, true);
        comctl_notify(h, &nm, TCN_SELCHANGE);
        return;
    }
}

void tabctl_paint(QwHwnd h, TabModel &m) {
    QwPaint ps;
    QwHdc dc = qw_begin_paint(h, &ps);
    if (!dc) return;
    QwRect client;
    qw_get_client_rect(h, &client);
    QwRect body = client;
    qw_send(h, TCM_ADJUSTRECT, 0, (int64_t)&body);
    body = QwRect{body.left - 2, body.top - 2, body.right + 2, body.bottom + 2};
    qw_draw_edge(dc, &body, EDGE_RAISED, BF_RECT);
    std::vector<TabPlace> places = tabctl_places(h, m);
    for (int32_t i = 0; i < (int32_t)m.items.size(); i++) {
        QwRect r = tabctl_rect_of(h, m, places, i);
        if (i != m.current) r.top += 2;
        qw_draw_edge(dc, &r, EDGE_RAISED, BF_LEFT | BF_TOP | BF_RIGHT | BF_MIDDLE);
        // The tab's image from the list, at its left; the text beside it.
        int32_t iw, ih, image = m.items[(size_t)i].image;
        if (m.images && image >= 0 && qw_image_list_get_icon_size(m.images, &iw, &ih)) {
            qw_image_list_draw(m.images, image, dc, r.left + 2, r.top + (r.bottom - r.top - ih) / 2, ILD_TRANSPARENT);
            r.left += iw + 2;
        }
        const std::u16string &t = m.items[(size_t)i].text;
        qw_draw_text(dc, t.c_str(), (int32_t)t.size(), &r, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    }
    qw_end_paint(h, &ps);
}

}  // namespace

int64_t qw_tabctl_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    TabModel *mp = qw_window(h) ? sysclass_model(tabctl_models, h, msg) : nullptr;
    if (!mp) return qw_def_window_proc(h, msg, wp, lp);
    TabModel &m = *mp;
    int32_t i = (int32_t)wp;
    bool in_range = i >= 0 && i < (int32_t)m.items.size();
    switch (msg) {
    case TCM_INSERTITEMW: {
        const QwTcItem *rec = (const QwTcItem *)(intptr_t)lp;
        if (!rec || i < 0) return -1;
        size_t at = std::min((size_t)i, m.items.size());
        TabItem t{u"", -1, 0, 0};
        tabctl_store(t, rec);
        m.items.insert(m.items.begin() + (ptrdiff_t)at, std::move(t));
        if (m.current >= (int32_t)at) m.current++;
        if (m.current < 0) m.current = 0;
        qw_invalidate_rect(h, nullptr, true);
        return (int64_t)at;
    }
    case TCM_SETITEMW: {
        const QwTcItem *rec = (const QwTcItem *)(intptr_t)lp;
        if (!rec || !in_range) return 0;
        tabctl_store(m.items[(size_t)i], rec);
        qw_invalidate_rect(h, nullptr, true);
        return 1;
    }
    case TCM_GETITEMW: {
        QwTcItem *rec = (QwTcItem *)(intptr_t)lp;
        if (!rec || !in_range) return 0;
        const TabItem &t = m.items[(size_t)i];
        if (rec->mask & TCIF_TEXT) comctl_copy_text(t.text.c_str(), rec->text, rec->text_max);
        if (rec->mask & TCIF_IMAGE) rec->image = t.image;
        if (rec->mask & TCIF_PARAM) rec->param = t.param;
        if (rec->mask & TCIF_STATE) rec->state = t.state & rec->state_mask;
        return 1;
    }
    case TCM_GETITEMCOUNT: return (int64_t)m.items.size();
    case TCM_DELETEITEM:
        if (!in_range) return 0;
        m.items.erase(m.items.begin() + i);
        if (m.current > i || m.current >= (int32_t)m.items.size()) m.current--;
        qw_invalidate_rect(h, nullptr, true);
        return 1;
    case TCM_DELETEALLITEMS:
        m.items.clear();
        m.current = -1;
        qw_invalidate_rect(h, nullptr, true);
        return 1;
    case TCM_GETCURSEL: return m.current;
    case TCM_SETCURSEL: {
        if (!in_range) return -1;
        int32_t old = m.current;
        m.current = i;
        qw_invalidate_rect(h, nullptr, true);
        return old;
    }
    case TCM_GETITEMRECT:
        if (!in_range || !lp) return 0;
        *(QwRect *)(intptr_t)lp = tabctl_rect(h, m, i);
        return 1;
    case TCM_ADJUSTRECT: {
        // wParam 0: the display area of a window rectangle; otherwise the way back.
        QwRect *r = (QwRect *)(intptr_t)lp;
        if (!r) return 0;
        int32_t d = wp ? -1 : 1, tabs = tabctl_rows(tabctl_places(h, m)) * tabctl_row_height(m);
        uint32_t style = tabctl_style(h);
        int32_t in[4] = {2, 2, 2, 2};  // left, top, right, bottom
        in[style & TCS_VERTICAL ? (style & TCS_RIGHT ? 2 : 0) : (style & TCS_BOTTOM ? 3 : 1)] += tabs;
        *r = QwRect{r->left + in[0] * d, r->top + in[1] * d, r->right - in[2] * d, r->bottom - in[3] * d};
        return 1;
    }
    case TCM_SETITEMSIZE: {
        int64_t old = (int64_t)(uint16_t)m.fixed_width | (int64_t)(uint16_t)m.fixed_height << 16;
        m.fixed_width = (int32_t)(lp & 0xFFFF), m.fixed_height = (int32_t)((lp >> 16) & 0xFFFF);
        qw_invalidate_rect(h, nullptr, true);
        return old;
    }
    case TCM_GETROWCOUNT: return tabctl_rows(tabctl_places(h, m));
    case TCM_SETIMAGELIST: return comctl_swap_image_list(&m.images, lp);
    case TCM_SETEXTENDEDSTYLE: return comctl_set_ex_style(&m.ex_style, wp, lp);
    case TCM_GETEXTENDEDSTYLE: return m.ex_style;
    case WM_LBUTTONDOWN: tabctl_click(h, m, (int16_t)(lp & 0xFFFF), (int16_t)(lp >> 16 & 0xFFFF)); return 0;
    case WM_PAINT: tabctl_paint(h, m); return 0;
    default: return qw_def_window_proc(h, msg, wp, lp);
    }
}
