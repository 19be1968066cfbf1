// The status bar ("msctls_statusbar32"): a strip of parts, each ending at the right edge the
// SB_SETPARTS list gives (-1: the window's right edge), each holding one text. Painting fills
// the face and draws each part's text on one line, 2 pixels in, vertically centred, with a
// sunken one-pixel frame round the part. Messages the model does not know go to the default
// window procedure.
//
// Holds: the status bar model (qw_statusbar_proc): parts and their texts.
#include <string>
#include <unordered_map>
#include <vector>

#include "host/controls/comctl.h"
#include "host/draw/gdiobj.h"
#include "host/draw/shapes.h"
#include "host/draw/syscolor.h"
#include "host/draw/text.h"

namespace {

struct StatusModel {
    std::vector<int32_t> rights{-1};
    std::vector<std::u16string> texts{std::u16string()};
};
std::unordered_map<QwHwnd, StatusModel> statusbar_models;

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
    int32_t left = 0;
    for (size_t i = 0; i < m.rights.size(); i++) {
        int32_t right = m.rights[i] < 0 ? all.right : m.rights[i];
        QwRect part{left, all.top + 2, right, all.bottom};
        qw_draw_edge(dc, &part, BDR_SUNKENOUTER, BF_RECT);
        QwRect text{part.left + 2, part.top, part.right - 2, part.bottom};
        const std::u16string &t = m.texts[i];
        qw_draw_text(dc, t.c_str(), (int32_t)t.size(), &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        left = right;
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
        const char16_t *text = reinterpret_cast<const char16_t *>(lp);
        m.texts[part] = text ? text : u"";
        qw_invalidate_rect(h, nullptr, true);
        return 1;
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
