// The rebar ("ReBarWindow32"): bands in rows, each with its caption, image and child window,
// laid out after each change and painted with their grippers (toolbar.h says what the model
// does). Every message is also kept for the tests (the recording shell of classes.h).
//
// Holds: the rebar model (qw_rebar_proc): bands and their records of 112 or 128 bytes, rows and the
// layout (rebar_layout, children moved into their bands, the bar's own height kept and
// RBN_HEIGHTCHANGE), show, move, hit test, bar information and colours, painting, WM_COMMAND and
// WM_NOTIFY handed on; the test driver's band drag (qwt_rebar_drag); rebar_reset.
#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/controls/toolbar.h"
#include "host/draw/dc.h"
#include "host/draw/syscolor.h"
#include "host/draw/text.h"

namespace {

constexpr QwColor RB_CLR_DEFAULT = 0xFF000000u;

struct RbBand {
    uint32_t style = 0;
    QwColor fore = RB_CLR_DEFAULT, back = RB_CLR_DEFAULT;
    std::u16string text;
    int32_t image = -1;
    QwHwnd child = 0;
    int32_t cx_min_child = 0, cy_min_child = 0, cx = 0, cy_child = 0, cy_max_child = 0, cy_integral = 0, cx_ideal = 0;
    QwGdiObj background = 0;
    int32_t id = 0;
    int64_t param = 0;
    int32_t cx_header = -1;
    QwRect rect{};
};
struct RebarModel {
    std::vector<RbBand> bands;
    QwImageList images = 0;
    QwColor text_colour = RB_CLR_DEFAULT, back_colour = RB_CLR_DEFAULT;
    QwGdiObj font = 0;
    int32_t extent = 0, rows = 0;  // the bar's height (width when vertical) and rows laid out
    bool laying_out = false, again = false;
};
std::unordered_map<QwHwnd, RebarModel> rebar_models;

bool rebar_vertical(QwHwnd h) { return (uint32_t)qw_get_window_long(h, GWL_STYLE) & CCS_VERT; }

// The caption's width (and the line height) in the bar's font.
QwSize rebar_text_size(QwHwnd h, const RebarModel &m, const std::u16string &text) {
    QwHdc dc = qw_get_dc(h);
    QwGdiObj old = m.font ? qw_select_object(dc, m.font) : 0;
    QwSize sz{0, 0}, line{0, 0};
    if (!text.empty()) qw_get_text_extent_point32(dc, text.c_str(), (int32_t)text.size(), &sz);
    qw_get_text_extent_point32(dc, u"Ag", 2, &line);
    if (old) qw_select_object(dc, old);
    qw_release_dc(h, dc);
    return QwSize{sz.cx, line.cy};
}

// The room before a band's child: the gripper, the image and the caption.
int32_t rebar_header(QwHwnd h, const RebarModel &m, const RbBand &b) {
    if (b.cx_header >= 0) return b.cx_header;
    int32_t w = QW_RB_BORDER;
    if (!(b.style & RBBS_NOGRIPPER)) w += QW_RB_GRIPPER;
    int32_t iw = 0, ih = 0;
    if (m.images && b.image >= 0 && qw_image_list_get_icon_size(m.images, &iw, &ih)) w += iw + 2;
    if (!b.text.empty()) w += rebar_text_size(h, m, b.text).cx + 4;
    return w;
}

// Lays the bands out in rows across the bar (down it when vertical), moves the children into
// their bands and keeps the bar as high (wide) as its rows; RBN_HEIGHTCHANGE when that changed.
void rebar_layout(QwHwnd h, RebarModel &m) {
    if (m.laying_out) {
        m.again = true;
        return;
    }
    m.laying_out = true;
    for (int pass = 0; pass < 4; pass++) {
        m.again = false;
        bool vertical = rebar_vertical(h);
        QwRect client{};
        qw_get_client_rect(h, &client);
        int32_t across = vertical ? client.bottom : client.right;
        int32_t line = rebar_text_size(h, m, u"").cy;
        // Rows: the visible bands from one with RBBS_BREAK (or the first) to the next.
        std::vector<std::vector<size_t>> rows;
        for (size_t i = 0; i < m.bands.size(); i++) {
            if (m.bands[i].style & RBBS_HIDDEN) continue;
            if (rows.empty() || (m.bands[i].style & RBBS_BREAK)) rows.emplace_back();
            rows.back().push_back(i);
        }
        int32_t at = 0;
        for (const std::vector<size_t> &row : rows) {
            int32_t thick = 0;
            for (size_t i : row) {
                const RbBand &b = m.bands[i];
                int32_t child = vertical ? std::max(b.cy_min_child, b.cx_min_child) : b.cy_min_child;
                thick = std::max(thick, std::max(child, m.bands[i].text.empty() ? 0 : line));
            }
            thick += 2 * QW_RB_BORDER;
            int32_t x = 0;
            for (size_t k = 0; k < row.size(); k++) {
                RbBand &b = m.bands[row[k]];
                int32_t header = rebar_header(h, m, b);
                int32_t w = std::max(b.cx, header + b.cx_min_child + QW_RB_BORDER);
                if (k + 1 == row.size()) w = std::max(w, across - x);
                b.rect = vertical ? QwRect{at, x, at + thick, x + w} : QwRect{x, at, x + w, at + thick};
                x += w;
            }
            at += thick;
        }
        m.rows = (int32_t)rows.size();
        // The children in their bands.
        for (RbBand &b : m.bands) {
            if (!b.child || !qw_is_window(b.child) || (b.style & RBBS_HIDDEN)) continue;
            int32_t header = rebar_header(h, m, b);
            QwRect r = b.rect;
            QwRect room = vertical ? QwRect{r.left + QW_RB_BORDER, r.top + header, r.right - QW_RB_BORDER, r.bottom - QW_RB_BORDER}
                                   : QwRect{r.left + header, r.top + QW_RB_BORDER, r.right - QW_RB_BORDER, r.bottom - QW_RB_BORDER};
            QwRect now{};
            qw_get_window_rect(b.child, &now);
            QwPoint tl{now.left, now.top};
            qw_screen_to_client(h, &tl);
            QwRect in{tl.x, tl.y, tl.x + qw_rect_width(now), tl.y + qw_rect_height(now)};
            if (in.left != room.left || in.top != room.top || in.right != room.right || in.bottom != room.bottom)
                qw_move_window(b.child, room.left, room.top, std::max(0, qw_rect_width(room)),
                               std::max(0, qw_rect_height(room)), true);
        }
        if (at != m.extent) {
            m.extent = at;
            QwRect wr{};
            qw_get_window_rect(h, &wr);
            if (!((uint32_t)qw_get_window_long(h, GWL_STYLE) & CCS_NORESIZE))
                qw_set_window_pos(h, 0, 0, 0, vertical ? at : qw_rect_width(wr), vertical ? qw_rect_height(wr) : at,
                                  SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            QwNmhdr nm{};
            comctl_notify(h, &nm, RBN_HEIGHTCHANGE);
            if (!qw_window(h)) return;
        }
        if (!m.again) break;
    }
    m.laying_out = false;
    qw_invalidate_rect(h, nullptr, true);
}

// Takes a band record's fields under its mask; false for a record of another size.
bool rebar_store(RbBand &b, const QwRebarBandInfo *info) {
    if (!info || (info->cb_size != QW_RB_BAND_V6 && info->cb_size != QW_RB_BAND_V5)) return false;
    uint32_t mask = info->mask;
    if (mask & RBBIM_STYLE) b.style = info->style;
    if (mask & RBBIM_COLORS) b.fore = info->fore, b.back = info->back;
    if (mask & RBBIM_TEXT) b.text = info->text ? std::u16string(info->text) : std::u16string();
    if (mask & RBBIM_IMAGE) b.image = info->image;
    if (mask & RBBIM_CHILD) {
        if (b.child && b.child != (QwHwnd)info->child && qw_is_window(b.child)) qw_show_window(b.child, SW_HIDE);
        b.child = (QwHwnd)info->child;
    }
    if (mask & RBBIM_CHILDSIZE) {
        b.cx_min_child = info->cx_min_child;
        b.cy_min_child = info->cy_min_child;
        if (info->cb_size >= QW_RB_BAND_V5) {
            b.cy_child = info->cy_child;
            b.cy_max_child = info->cy_max_child;
            b.cy_integral = info->cy_integral;
        }
    }
    if (mask & RBBIM_SIZE) b.cx = info->cx;
    if (mask & RBBIM_BACKGROUND) b.background = (QwGdiObj)info->background;
    if (mask & RBBIM_ID) b.id = info->id;
    if (mask & RBBIM_IDEALSIZE) b.cx_ideal = info->cx_ideal;
    if (mask & RBBIM_LPARAM) b.param = info->param;
    if (mask & RBBIM_HEADERSIZE) b.cx_header = info->cx_header;
    return true;
}

bool rebar_read(const RbBand &b, QwRebarBandInfo *info) {
    if (!info || (info->cb_size != QW_RB_BAND_V6 && info->cb_size != QW_RB_BAND_V5)) return false;
    uint32_t mask = info->mask;
    if (mask & RBBIM_STYLE) info->style = b.style;
    if (mask & RBBIM_COLORS) info->fore = b.fore, info->back = b.back;
    if ((mask & RBBIM_TEXT) && info->text) comctl_copy_text(b.text.c_str(), info->text, info->text_max);
    if (mask & RBBIM_IMAGE) info->image = b.image;
    if (mask & RBBIM_CHILD) info->child = b.child;
    if (mask & RBBIM_CHILDSIZE) {
        info->cx_min_child = b.cx_min_child;
        info->cy_min_child = b.cy_min_child;
        info->cy_child = b.cy_child;
        info->cy_max_child = b.cy_max_child;
        info->cy_integral = b.cy_integral;
    }
    if (mask & RBBIM_SIZE) info->cx = qw_rect_width(b.rect) ? std::max(b.cx, qw_rect_width(b.rect)) : b.cx;
    if (mask & RBBIM_BACKGROUND) info->background = b.background;
    if (mask & RBBIM_ID) info->id = b.id;
    if (mask & RBBIM_IDEALSIZE) info->cx_ideal = b.cx_ideal;
    if (mask & RBBIM_LPARAM) info->param = b.param;
    if (mask & RBBIM_HEADERSIZE) info->cx_header = b.cx_header;
    return true;
}

void rebar_show_child(RbBand &b) {
    if (b.child && qw_is_window(b.child)) qw_show_window(b.child, (b.style & RBBS_HIDDEN) ? SW_HIDE : SW_SHOW);
}

int64_t rebar_hit(const RebarModel &m, QwHwnd h, QwRbHitTestInfo *ht) {
    ht->flags = RBHT_NOWHERE;
    ht->band = -1;
    for (size_t i = 0; i < m.bands.size(); i++) {
        const RbBand &b = m.bands[i];
        if ((b.style & RBBS_HIDDEN) || ht->pt.x < b.rect.left || ht->pt.x >= b.rect.right || ht->pt.y < b.rect.top ||
            ht->pt.y >= b.rect.bottom)
            continue;
        ht->band = (int32_t)i;
        int32_t into = rebar_vertical(h) ? ht->pt.y - b.rect.top : ht->pt.x - b.rect.left;
        ht->flags = !(b.style & RBBS_NOGRIPPER) && into < QW_RB_GRIPPER + QW_RB_BORDER ? RBHT_GRABBER
                    : into < rebar_header(h, m, b)                                     ? RBHT_CAPTION
                                                                                      : RBHT_CLIENT;
        return (int64_t)i;
    }
    return -1;
}

QwColor rebar_colour(QwColor own, QwColor bar, int32_t system) {
    if (own != RB_CLR_DEFAULT && own != CLR_INVALID) return own;
    if (bar != RB_CLR_DEFAULT && bar != CLR_INVALID) return bar;
    return qw_get_sys_color(system);
}

void rebar_paint(QwHwnd h, RebarModel &m) {
    QwPaint ps;
    QwHdc dc = qw_begin_paint(h, &ps);
    if (!dc) return;
    QwRect client{};
    qw_get_client_rect(h, &client);
    QwGdiObj face = qw_create_solid_brush(rebar_colour(RB_CLR_DEFAULT, m.back_colour, COLOR_BTNFACE));
    qw_fill_rect(dc, &client, face);
    qw_delete_object(face);
    QwGdiObj old_font = m.font ? qw_select_object(dc, m.font) : 0;
    qw_set_bk_mode(dc, TRANSPARENT);
    bool vertical = rebar_vertical(h);
    for (const RbBand &b : m.bands) {
        if (b.style & RBBS_HIDDEN) continue;
        QwRect r = b.rect;
        QwGdiObj back = qw_create_solid_brush(rebar_colour(b.back, m.back_colour, COLOR_BTNFACE));
        qw_fill_rect(dc, &r, back);
        qw_delete_object(back);
        qw_draw_edge(dc, &r, EDGE_ETCHED, BF_RECT);
        int32_t x = r.left + QW_RB_BORDER, y = r.top + QW_RB_BORDER;
        if (!(b.style & RBBS_NOGRIPPER)) {
            QwRect grip = vertical ? QwRect{r.left + 3, y, r.right - 3, y + 3} : QwRect{x, r.top + 3, x + 3, r.bottom - 3};
            qw_draw_edge(dc, &grip, BDR_RAISEDINNER, BF_RECT);
            (vertical ? y : x) += QW_RB_GRIPPER;
        }
        int32_t iw = 0, ih = 0;
        if (m.images && b.image >= 0 && qw_image_list_get_icon_size(m.images, &iw, &ih)) {
            qw_image_list_draw(m.images, b.image, dc, vertical ? r.left + (qw_rect_width(r) - iw) / 2 : x,
                               vertical ? y : r.top + (qw_rect_height(r) - ih) / 2, ILD_TRANSPARENT);
            (vertical ? y : x) += (vertical ? ih : iw) + 2;
        }
        if (!b.text.empty()) {
            qw_set_text_color(dc, rebar_colour(b.fore, m.text_colour, COLOR_BTNTEXT));
            QwRect tr = vertical ? QwRect{r.left, y, r.right, r.bottom} : QwRect{x, r.top, r.right, r.bottom};
            qw_draw_text(dc, b.text.c_str(), (int32_t)b.text.size(), &tr, DT_SINGLELINE | (vertical ? DT_CENTER : DT_VCENTER));
        }
    }
    if (old_font) qw_select_object(dc, old_font);
    qw_end_paint(h, &ps);
}

int64_t rebar_move(QwHwnd h, RebarModel &m, int32_t from, int32_t to) {
    int32_t n = (int32_t)m.bands.size();
    if (from < 0 || from >= n || to < 0 || to >= n) return 0;
    RbBand b = m.bands[(size_t)from];
    m.bands.erase(m.bands.begin() + from);
    m.bands.insert(m.bands.begin() + to, b);
    rebar_layout(h, m);
    return 1;
}

}  // namespace

int64_t qw_rebar_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    int64_t recorded = qw_shell_proc(h, msg, wp, lp);
    RebarModel *mp = qw_window(h) ? sysclass_model(rebar_models, h, msg) : nullptr;
    if (!mp) return recorded;
    RebarModel &m = *mp;
    int32_t i = (int32_t)wp;
    bool in_range = i >= 0 && i < (int32_t)m.bands.size();
    switch (msg) {
    case WM_NCCREATE: return 1;
    case RB_INSERTBANDW: {
        RbBand b;
        if (!rebar_store(b, (const QwRebarBandInfo *)(intptr_t)lp)) return 0;
        size_t at = i < 0 ? m.bands.size() : std::min((size_t)i, m.bands.size());
        m.bands.insert(m.bands.begin() + (ptrdiff_t)at, b);
        rebar_show_child(m.bands[at]);
        rebar_layout(h, m);
        return 1;
    }
    case RB_SETBANDINFOW: {
        if (!in_range) return 0;
        RbBand b = m.bands[(size_t)i];
        if (!rebar_store(b, (const QwRebarBandInfo *)(intptr_t)lp)) return 0;
        RebarModel &again = rebar_models[h];
        if (i >= (int32_t)again.bands.size()) return 0;
        again.bands[(size_t)i] = b;
        rebar_show_child(again.bands[(size_t)i]);
        rebar_layout(h, again);
        return 1;
    }
    case RB_GETBANDINFOW:
        if (!in_range) return 0;
        return rebar_read(m.bands[(size_t)i], (QwRebarBandInfo *)(intptr_t)lp) ? 1 : 0;
    case RB_DELETEBAND:
        if (!in_range) return 0;
        m.bands.erase(m.bands.begin() + i);
        rebar_layout(h, m);
        return 1;
    case RB_GETBANDCOUNT: return (int64_t)m.bands.size();
    case RB_GETROWCOUNT: return m.rows;
    case RB_GETBARHEIGHT: return m.extent;
    case RB_GETROWHEIGHT: return in_range ? (rebar_vertical(h) ? qw_rect_width(m.bands[(size_t)i].rect)
                                                                : qw_rect_height(m.bands[(size_t)i].rect))
                                          : 0;
    case RB_IDTOINDEX:
        for (size_t k = 0; k < m.bands.size(); k++)
            if (m.bands[k].id == (int32_t)wp) return (int64_t)k;
        return -1;
    case RB_SHOWBAND: {
        if (!in_range) return 0;
        RbBand &b = m.bands[(size_t)i];
        b.style = lp ? b.style & ~RBBS_HIDDEN : b.style | RBBS_HIDDEN;
        rebar_show_child(b);
        rebar_layout(h, m);
        return 1;
    }
    case RB_MOVEBAND: return rebar_move(h, m, i, (int32_t)lp);
    case RB_GETRECT:
        if (!in_range || !lp) return 0;
        *(QwRect *)(intptr_t)lp = m.bands[(size_t)i].rect;
        return 1;
    case RB_HITTEST: return lp ? rebar_hit(m, h, (QwRbHitTestInfo *)(intptr_t)lp) : -1;
    case RB_SETBARINFO: {
        const QwRebarInfo *info = (const QwRebarInfo *)(intptr_t)lp;
        if (!info || info->cb_size != sizeof(QwRebarInfo)) return 0;
        if (info->mask & RBIM_IMAGELIST) m.images = info->images;
        rebar_layout(h, m);
        return 1;
    }
    case RB_GETBARINFO: {
        QwRebarInfo *info = (QwRebarInfo *)(intptr_t)lp;
        if (!info || info->cb_size != sizeof(QwRebarInfo)) return 0;
        if (info->mask & RBIM_IMAGELIST) info->images = m.images;
        return 1;
    }
    case RB_SETBKCOLOR: case RB_SETTEXTCOLOR: {
        QwColor &c = msg == RB_SETBKCOLOR ? m.back_colour : m.text_colour;
        QwColor old = c;
        c = (QwColor)lp;
        qw_invalidate_rect(h, nullptr, true);
        return old;
    }
    case RB_GETBKCOLOR: return m.back_colour;
    case RB_GETTEXTCOLOR: return m.text_colour;
    case WM_SETFONT:
        m.font = (QwGdiObj)wp;
        rebar_layout(h, m);
        return 0;
    case WM_GETFONT: return (int64_t)m.font;
    case WM_SIZE: case WM_STYLECHANGED: rebar_layout(h, m); return 0;
    case WM_PAINT: rebar_paint(h, m); return 0;
    case WM_COMMAND: case WM_NOTIFY: {
        QwHwnd parent = qw_get_parent(h);
        return parent ? qw_send(parent, msg, wp, lp) : 0;
    }
    default: return msg == WM_SETTEXT || msg == WM_GETTEXT || msg == WM_GETTEXTLENGTH ? recorded
                                                                                       : qw_def_window_proc(h, msg, wp, lp);
    }
}

bool qwt_rebar_drag(QwHwnd bar, int32_t from, int32_t to, bool new_row) {
    auto it = rebar_models.find(bar);
    if (it == rebar_models.end() || from < 0 || from >= (int32_t)it->second.bands.size()) return false;
    QwNmRebar nm{};
    nm.band = from;
    nm.id = it->second.bands[(size_t)from].id;
    if (comctl_notify(bar, &nm.hdr, RBN_BEGINDRAG)) return false;
    it = rebar_models.find(bar);
    if (it == rebar_models.end()) return false;
    RebarModel &m = it->second;
    to = std::clamp(to, 0, (int32_t)m.bands.size() - 1);
    if (from < (int32_t)m.bands.size()) {
        RbBand b = m.bands[(size_t)from];
        b.style = new_row ? b.style | RBBS_BREAK : b.style & ~RBBS_BREAK;
        m.bands.erase(m.bands.begin() + from);
        m.bands.insert(m.bands.begin() + to, b);
        rebar_layout(bar, m);
    }
    QwNmRebar end{};
    end.band = to;
    end.id = nm.id;
    comctl_notify(bar, &end.hdr, RBN_ENDDRAG);
    QwNmhdr changed{};
    comctl_notify(bar, &changed, RBN_LAYOUTCHANGED);
    return true;
}

void rebar_reset() { rebar_models.clear(); }
