// The status bar ("msctls_statusbar32"): a strip of parts, each ending at the right edge the
// SB_SETPARTS list gives (-1: the window's right edge), each holding one text or, owner-drawn,
// a value its parent draws (WM_DRAWITEM with the part's rectangle on every paint). Painting
// fills the face and draws each part's text on one line, 2 pixels in, vertically centred, with a
// sunken one-pixel frame round the part; the simple mode shows one part across the bar; the size
// grip is three diagonal strokes in the corner. The bar's height follows its font; WM_SIZE lays
// it along its parent's bottom.
// Messages the model does not know go to the default window procedure.
//
// Holds: the status bar model (qw_statusbar_proc): parts, their texts or owner-drawn values.
#include <string>
#include <unordered_map>
#include <vector>

#include "host/controls/comctl.h"
#include "host/draw/dc.h"
#include "host/draw/gdiobj.h"
#include "host/draw/dc.h"
#include "host/draw/shapes.h"
#include "host/draw/syscolor.h"
#include "host/draw/font.h"
#include "host/draw/text.h"
#include "host/controls/toolbar.h"

namespace {

struct StatusModel {
    std::vector<int32_t> rights{-1};
    std::vector<std::u16string> texts{std::u16string()};
    std::vector<bool> owner_drawn{false};
    std::vector<uint64_t> data{0};
    bool simple = false;
};

// The rectangle of a part (the whole bar in the simple mode).
QwRect statusbar_part_rect(QwHwnd h, const StatusModel &m, size_t i) {
    QwRect all{};
    qw_get_client_rect(h, &all);
    if (m.simple) return QwRect{0, all.top + 2, all.right, all.bottom};
    int32_t left = i == 0 ? 0 : (m.rights[i - 1] < 0 ? all.right : m.rights[i - 1]);
    int32_t right = m.rights[i] < 0 ? all.right : m.rights[i];
    return QwRect{left, all.top + 2, right, all.bottom};
}
std::unordered_map<QwHwnd, StatusModel> statusbar_models;

// The font's line, a margin of 2 above and below it, the parts' one-pixel frames and the gap of 2
// above them; a bar made with CCS_NORESIZE keeps the height it has.
int32_t statusbar_height(QwHwnd h) {
    QwRect own{};
    qw_get_window_rect(h, &own);
    if ((uint32_t)qw_get_window_long(h, GWL_STYLE) & CCS_NORESIZE) return own.bottom - own.top;
    QwTextMetric tm{};
    if (QwHdc dc = qw_get_dc(h)) {
        QwGdiObj font = (QwGdiObj)qw_send(h, WM_GETFONT, 0, 0);
        QwGdiObj old = qw_select_object(dc, font ? font : qw_get_stock_object(DEFAULT_GUI_FONT));
        qw_get_text_metrics(dc, &tm);
        qw_select_object(dc, old);
        qw_release_dc(h, dc);
    }
    return tm.tmHeight > 0 ? tm.tmHeight + 8 : own.bottom - own.top;
}

void statusbar_set_height(QwHwnd h) {
    QwRect own{};
    qw_get_window_rect(h, &own);
    int32_t height = statusbar_height(h);
    if (height != own.bottom - own.top)
        qw_set_window_pos(h, 0, 0, 0, own.right - own.left, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void statusbar_paint(QwHwnd h, const StatusModel &m) {
    QwPaint ps{};
    QwHdc dc = qw_begin_paint(h, &ps);
    if (!dc) return;
    QwRect all{};
    qw_get_client_rect(h, &all);
    qw_fill_rect(dc, &all, qw_get_sys_color_brush(COLOR_BTNFACE));
    int32_t mode = qw_set_bk_mode(dc, TRANSPARENT);
    QwGdiObj font = (QwGdiObj)qw_send(h, WM_GETFONT, 0, 0);
    QwGdiObj old = qw_select_object(dc, font ? font : qw_get_stock_object(DEFAULT_GUI_FONT));
    size_t parts = m.simple ? 1 : m.rights.size();
    for (size_t i = 0; i < parts; i++) {
        QwRect part = statusbar_part_rect(h, m, i);
        qw_draw_edge(dc, &part, BDR_SUNKENOUTER, BF_RECT);
        if (m.owner_drawn[i] && !m.simple) {
            // The parent draws the part inside its frame.
            QwRect inside{part.left + 1, part.top + 1, part.right - 1, part.bottom - 1};
            QwDrawItem d{ODT_STATIC, (uint32_t)qw_get_window_long(h, GWL_ID), (uint32_t)i, ODA_DRAWENTIRE, 0, h, dc, inside, m.data[i]};
            if (QwHwnd parent = qw_get_parent(h)) qw_send(parent, WM_DRAWITEM, (uint64_t)d.ctl_id, (int64_t)(intptr_t)&d);
            continue;
        }
        QwRect text{part.left + 2, part.top, part.right - 2, part.bottom};
        const std::u16string &t = m.texts[i];
        qw_draw_text(dc, t.c_str(), (int32_t)t.size(), &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    }
    if (qw_get_window_long(h, GWL_STYLE) & SBARS_SIZEGRIP) {
        // The grip: three strokes rising to the right in the bottom-right corner.
        QwGdiObj pen = qw_create_pen(PS_SOLID, 1, qw_get_sys_color(COLOR_BTNSHADOW));
        QwGdiObj before = qw_select_object(dc, pen);
        for (int32_t k = 1; k <= 3; k++) {
            qw_move_to_ex(dc, all.right - 1, all.bottom - 1 - 4 * k, nullptr);
            qw_line_to(dc, all.right - 1 - 4 * k, all.bottom - 1);
        }
        qw_select_object(dc, before);
        qw_delete_object(pen);
    }
    qw_select_object(dc, old);
    qw_set_bk_mode(dc, mode);
    qw_end_paint(h, &ps);
}

}  // namespace

int64_t qw_statusbar_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == WM_NCDESTROY) {
        statusbar_models.erase(h);
        return qw_def_window_proc(h, msg, wp, lp);
    }
    if (!qw_window(h)) return 0;
    StatusModel &m = statusbar_models[h];
    switch (msg) {
    case SB_SETPARTS: {
        const int32_t *rights = reinterpret_cast<const int32_t *>(lp);
        if (!rights || wp < 1 || wp > 256) return 0;
        m.rights.assign(rights, rights + wp);
        m.texts.resize(wp);
        m.owner_drawn.resize(wp, false);
        m.data.resize(wp, 0);
        qw_invalidate_rect(h, nullptr, true);
        return 1;
    }
    case SB_GETPARTS: {
        int32_t *out = reinterpret_cast<int32_t *>(lp);
        for (size_t i = 0; out && i < m.rights.size() && i < wp; i++) out[i] = m.rights[i];
        return (int64_t)m.rights.size();
    }
    case SB_SETTEXTW: {
        size_t part = wp & 0xFF;
        if (part >= m.texts.size()) return 0;
        m.owner_drawn[part] = (wp & SBT_OWNERDRAW) != 0;
        if (m.owner_drawn[part]) {
            m.data[part] = (uint64_t)lp;
            m.texts[part].clear();
        } else {
            const char16_t *text = reinterpret_cast<const char16_t *>(lp);
            m.texts[part] = text ? text : u"";
        }
        QwRect r = statusbar_part_rect(h, m, part);
        qw_invalidate_rect(h, &r, true);
        return 1;
    }
    case SB_GETRECT: {
        QwRect *out = reinterpret_cast<QwRect *>(lp);
        if (!out || wp >= m.rights.size()) return 0;
        *out = statusbar_part_rect(h, m, wp);
        return 1;
    }
    case SB_SIMPLE:
        m.simple = wp != 0;
        qw_invalidate_rect(h, nullptr, true);
        return 0;
    case SB_ISSIMPLE: return m.simple ? 1 : 0;
    case WM_CREATE: statusbar_set_height(h); return 0;
    case WM_SETFONT: {
        int64_t r = qw_def_window_proc(h, msg, wp, lp);
        statusbar_set_height(h);
        return r;
    }
    case WM_SIZE: {
        // Along the parent's client bottom, at the bar's own height.
        QwHwnd parent = qw_get_parent(h);
        QwRect pc{}, own{};
        if (parent && qw_get_client_rect(parent, &pc) && qw_get_window_rect(h, &own)) {
            int32_t height = statusbar_height(h);
            QwPoint at{own.left, own.top};
            qw_screen_to_client(parent, &at);
            if (at.x != 0 || at.y != pc.bottom - height || own.right - own.left != pc.right || own.bottom - own.top != height)
                qw_set_window_pos(h, 0, 0, pc.bottom - height, pc.right, height, SWP_NOZORDER | SWP_NOACTIVATE);
        }
        qw_invalidate_rect(h, nullptr, true);
        return 0;
    }
    case SB_GETTEXTLENGTHW: return (wp & 0xFF) < m.texts.size() ? (int64_t)m.texts[wp & 0xFF].size() : 0;
    case SB_GETTEXTW: {
        size_t part = wp & 0xFF;
        if (part >= m.texts.size()) return 0;
        if (char16_t *out = reinterpret_cast<char16_t *>(lp)) m.texts[part].copy(out, m.texts[part].size()), out[m.texts[part].size()] = 0;
        return (int64_t)m.texts[part].size();
    }
    case WM_PAINT: statusbar_paint(h, m); return 0;
    case WM_ERASEBKGND: return 1;
    default: return qw_def_window_proc(h, msg, wp, lp);
    }
}
