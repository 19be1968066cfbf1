// The tooltip control ("tooltips_class32"): a popup window that shows a tool's text after the
// pointer has rested over the tool. A tool is a rectangle of a window's client area (or the
// whole window with TTF_IDISHWND, uId the window) with a text kept by the control or, for
// LPSTR_TEXTCALLBACKW, asked of the tool's window as TTN_GETDISPINFOW each time it shows.
//
// The pointer reaches the control through TTM_RELAYEVENT, or through a subclass of the tool's
// window for TTF_SUBCLASS tools (put in with the window's first such tool, taken out with its
// last one when nobody subclassed the window after it). A move onto a tool starts the initial
// delay (500 ms on qwin's clock); when it runs out with the pointer still over the tool, the
// text is asked for, TTN_SHOW is told to the tool's window and the tip is shown without
// activation 20 pixels below the pointer (where the window put it when it answered nonzero), sized to its text (lines broken at line ends and,
// with TTM_SETMAXTIPWIDTH, wrapped at that width). A move off the tool, a button, TTM_POP, an
// inactive control (TTM_ACTIVATE 0), the tool or its window going, or the pointer found off
// the tool by the 100 ms check hide it again; so does the autopop delay (5 s).
//
// Holds: qw_tooltip_proc (TTM_ACTIVATE, TTM_ADDTOOLW, TTM_DELTOOLW, TTM_NEWTOOLRECTW,
// TTM_UPDATETIPTEXTW, TTM_GETTOOLCOUNT, TTM_ENUMTOOLSW, TTM_POP, TTM_RELAYEVENT,
// TTM_SETMAXTIPWIDTH, TTM_SETDELAYTIME, TTM_SETTITLEW and TTM_GETTITLE: the title kept), the subclass of the tools' windows, and
// qwt_tooltip_shown for the test driver.
#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/controls/comctl.h"
#include "host/draw/dc.h"
#include "host/draw/font.h"
#include "host/draw/syscolor.h"
#include "host/draw/text.h"
#include "host/window/msgloop.h"

namespace {

struct TipTool {
    uint32_t flags;
    QwHwnd hwnd;
    uint64_t id;
    QwRect rect;
    bool callback;
    std::u16string text;
    int64_t param;
};

struct TipModel {
    bool active = true;
    std::vector<TipTool> tools;
    int hover = -1;  // the tool under the pointer
    bool shown = false;
    std::u16string shown_text;
    int32_t max_width = -1;
    std::u16string title;  // TTM_SETTITLEW's (kept, not drawn)
    uint32_t title_icon = 0;
    uint32_t initial_ms = 500, autopop_ms = 5000;
};
std::unordered_map<QwHwnd, TipModel> tip_models;

// The windows subclassed for TTF_SUBCLASS tools: the procedure before, the controls relayed to.
struct TipSubclass {
    QwWndProc prev;
    std::vector<QwHwnd> tips;
};
std::unordered_map<QwHwnd, TipSubclass> tip_subclassed;

const uint64_t TIP_TIMER_SHOW = 1, TIP_TIMER_CHECK = 2, TIP_TIMER_AUTOPOP = 3;
const uint32_t TIP_CHECK_MS = 100;
const int32_t TIP_BELOW_POINTER = 20, TIP_MARGIN = 3;

int64_t tip_subclass_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);

TipModel *tip_model(QwHwnd tip) {
    auto it = tip_models.find(tip);
    return it != tip_models.end() && qw_window(tip) ? &it->second : nullptr;
}

int tip_find(const TipModel &m, QwHwnd hwnd, uint64_t id) {
    for (size_t i = 0; i < m.tools.size(); i++)
        if (m.tools[i].hwnd == hwnd && m.tools[i].id == id) return (int)i;
    return -1;
}

// The tool holding a point of a window's client area.
int tip_tool_at(const TipModel &m, QwHwnd hwnd, QwPoint p) {
    for (size_t i = 0; i < m.tools.size(); i++) {
        const TipTool &t = m.tools[i];
        if (t.flags & TTF_IDISHWND) {
            if ((QwHwnd)t.id == hwnd) return (int)i;
        } else if (t.hwnd == hwnd && p.x >= t.rect.left && p.x < t.rect.right && p.y >= t.rect.top &&
                   p.y < t.rect.bottom) {
            return (int)i;
        }
    }
    return -1;
}

// Whether the pointer is over the tool now.
bool tip_pointer_on(const TipTool &t) {
    QwPoint p;
    qw_get_cursor_pos(&p);
    QwHwnd w = t.flags & TTF_IDISHWND ? (QwHwnd)t.id : t.hwnd;
    if (!qw_is_window(w) || !qw_screen_to_client(w, &p)) return false;
    if (t.flags & TTF_IDISHWND) {
        QwRect r;
        qw_get_client_rect(w, &r);
        return p.x >= 0 && p.y >= 0 && p.x < r.right && p.y < r.bottom;
    }
    return p.x >= t.rect.left && p.x < t.rect.right && p.y >= t.rect.top && p.y < t.rect.bottom;
}

void tip_hide(QwHwnd tip, TipModel &m) {
    qw_kill_timer(tip, TIP_TIMER_SHOW);
    qw_kill_timer(tip, TIP_TIMER_CHECK);
    qw_kill_timer(tip, TIP_TIMER_AUTOPOP);
    bool was = m.shown;
    m.shown = false;
    m.shown_text.clear();
    if (!was) return;
    qw_show_window(tip, SW_HIDE);
    if (m.hover >= 0 && (size_t)m.hover < m.tools.size()) {
        const TipTool &t = m.tools[(size_t)m.hover];
        QwNmhdr nm{tip, t.id, TTN_POP};
        if (qw_is_window(t.hwnd)) qw_send(t.hwnd, WM_NOTIFY, t.id, (int64_t)(intptr_t)&nm);
    }
}

// The tool's text now: its own, or the one its window gives.
std::u16string tip_text_of(QwHwnd tip, const TipTool &t) {
    if (!t.callback) return t.text;
    QwNmTtDispInfo di{};
    di.hdr = {tip, t.id, TTN_GETDISPINFOW};
    di.flags = t.flags;
    di.param = t.param;
    if (qw_is_window(t.hwnd)) qw_send(t.hwnd, WM_NOTIFY, t.id, (int64_t)(intptr_t)&di);
    if (di.text && di.text != LPSTR_TEXTCALLBACKW) return di.text;
    di.buffer[QW_TT_TEXT_BUFFER - 1] = 0;
    return di.buffer;
}

// The tip's size for its text (the margins and the border around it).
QwRect tip_measure(QwHwnd tip, const TipModel &m, const std::u16string &text) {
    QwHdc dc = qw_get_dc(tip);
    QwRect r{0, 0, m.max_width > 0 ? m.max_width : 0x7FFF, 0};
    uint32_t format = DT_CALCRECT | DT_NOPREFIX | (m.max_width > 0 ? DT_WORDBREAK : 0);
    qw_draw_text(dc, text.c_str(), (int32_t)text.size(), &r, format);
    qw_release_dc(tip, dc);
    return {0, 0, r.right + 2 * TIP_MARGIN + 2, r.bottom + 2 * TIP_MARGIN + 2};
}

void tip_show(QwHwnd tip, TipModel &m) {
    if (m.hover < 0 || (size_t)m.hover >= m.tools.size() || !tip_pointer_on(m.tools[(size_t)m.hover])) {
        tip_hide(tip, m);
        return;
    }
    TipTool t = m.tools[(size_t)m.hover];
    // The tool's window answers first: the tip's state changes only after it has.
    std::u16string text = tip_text_of(tip, t);
    TipModel *again = tip_model(tip);
    if (!again || again->hover < 0 || tip_find(*again, t.hwnd, t.id) != again->hover) return;
    if (text.empty()) return;
    QwNmhdr nm{tip, t.id, TTN_SHOW};
    bool placed = qw_is_window(t.hwnd) && qw_send(t.hwnd, WM_NOTIFY, t.id, (int64_t)(intptr_t)&nm) != 0;
    TipModel *mp = tip_model(tip);
    if (!mp) return;
    QwPoint p;
    qw_get_cursor_pos(&p);
    QwRect size = tip_measure(tip, *mp, text);
    mp->shown = true;
    mp->shown_text = text;
    // A tool's window that answered TTN_SHOW nonzero has put the tip where it is to show.
    if (placed)
        qw_set_window_pos(tip, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    else
        qw_set_window_pos(tip, HWND_TOPMOST, p.x, p.y + TIP_BELOW_POINTER, size.right, size.bottom,
                          SWP_NOACTIVATE | SWP_SHOWWINDOW);
    qw_invalidate_rect(tip, nullptr, true);
    qw_set_timer(tip, TIP_TIMER_CHECK, TIP_CHECK_MS, nullptr);
    qw_set_timer(tip, TIP_TIMER_AUTOPOP, mp->autopop_ms, nullptr);
}

// A mouse message of a tool's window (its client coordinates in lParam).
void tip_relay(QwHwnd tip, TipModel &m, QwHwnd from, uint32_t msg, int64_t lp) {
    if (!m.active) return;
    if (msg != WM_MOUSEMOVE) {
        if (msg >= WM_LBUTTONDOWN && msg <= 0x20D) tip_hide(tip, m);
        return;
    }
    QwPoint p{(int16_t)(lp & 0xFFFF), (int16_t)((lp >> 16) & 0xFFFF)};
    int at = tip_tool_at(m, from, p);
    if (at == m.hover && (m.shown || at < 0)) return;
    if (at != m.hover) tip_hide(tip, m);
    m.hover = at;
    if (at >= 0) qw_set_timer(tip, TIP_TIMER_SHOW, m.initial_ms, nullptr);
}

void tip_subclass_add(QwHwnd tip, QwHwnd w) {
    if (!qw_is_window(w)) return;
    auto it = tip_subclassed.find(w);
    if (it == tip_subclassed.end()) {
        QwWndProc prev = (QwWndProc)(intptr_t)qw_set_window_long(w, GWL_WNDPROC, (int64_t)(intptr_t)tip_subclass_proc);
        if (!prev) return;
        it = tip_subclassed.emplace(w, TipSubclass{prev, {}}).first;
    }
    if (std::find(it->second.tips.begin(), it->second.tips.end(), tip) == it->second.tips.end())
        it->second.tips.push_back(tip);
}

// Takes tip off the window's list when it has no subclassing tool there any more; the
// subclass goes with the list's last control unless another procedure was put in after it.
void tip_subclass_drop(QwHwnd tip, QwHwnd w) {
    auto it = tip_subclassed.find(w);
    if (it == tip_subclassed.end()) return;
    if (TipModel *m = tip_model(tip))
        for (const TipTool &t : m->tools)
            if (t.hwnd == w && (t.flags & TTF_SUBCLASS)) return;
    auto &tips = it->second.tips;
    tips.erase(std::remove(tips.begin(), tips.end(), tip), tips.end());
    if (!tips.empty() || !qw_is_window(w)) return;
    if ((QwWndProc)(intptr_t)qw_get_window_long(w, GWL_WNDPROC) != tip_subclass_proc) return;
    qw_set_window_long(w, GWL_WNDPROC, (int64_t)(intptr_t)it->second.prev);
    tip_subclassed.erase(it);
}

int64_t tip_subclass_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    auto it = tip_subclassed.find(h);
    if (it == tip_subclassed.end()) return qw_def_window_proc(h, msg, wp, lp);
    QwWndProc prev = it->second.prev;
    if (msg == WM_MOUSEMOVE || (msg >= WM_LBUTTONDOWN && msg <= 0x20D)) {
        std::vector<QwHwnd> tips = it->second.tips;
        for (QwHwnd tip : tips)
            if (TipModel *m = tip_model(tip)) tip_relay(tip, *m, h, msg, lp);
    }
    if (msg == WM_NCDESTROY) tip_subclassed.erase(h);
    return qw_call_window_proc(prev, h, msg, wp, lp);
}

bool tip_info_ok(const QwToolInfo *ti) { return ti && ti->size >= QW_TOOLINFO_MIN_SIZE; }

void tip_delete(QwHwnd tip, TipModel &m, int at) {
    if (at == m.hover) tip_hide(tip, m);
    QwHwnd w = m.tools[(size_t)at].hwnd;
    m.tools.erase(m.tools.begin() + at);
    if (m.hover > at) m.hover--;
    else if (m.hover == at) m.hover = -1;
    tip_subclass_drop(tip, w);
}

void tip_paint(QwHwnd tip, TipModel &m) {
    QwPaint ps;
    QwRect r;
    QwHdc dc = sysclass_paint_box(tip, &ps, &r);
    if (!dc) return;
    QwRect inside{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    qw_fill_rect(dc, &inside, qw_get_sys_color_brush(COLOR_INFOBK));
    qw_set_bk_mode(dc, TRANSPARENT);
    qw_set_text_color(dc, qw_get_sys_color(COLOR_INFOTEXT));
    QwRect text{r.left + 1 + TIP_MARGIN, r.top + 1 + TIP_MARGIN, r.right - 1 - TIP_MARGIN, r.bottom - 1 - TIP_MARGIN};
    qw_draw_text(dc, m.shown_text.c_str(), (int32_t)m.shown_text.size(), &text,
                 DT_NOPREFIX | (m.max_width > 0 ? DT_WORDBREAK : 0));
    qw_end_paint(tip, &ps);
}

}  // namespace

int64_t qw_tooltip_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == WM_NCDESTROY) {
        if (tip_models.count(h)) {
            std::vector<QwHwnd> windows;
            for (const TipTool &t : tip_models[h].tools) windows.push_back(t.hwnd);
            tip_models[h].tools.clear();
            for (QwHwnd w : windows) tip_subclass_drop(h, w);
            tip_models.erase(h);
        }
        return qw_def_window_proc(h, msg, wp, lp);
    }
    if (!qw_window(h)) return 0;
    TipModel &m = tip_models[h];
    const QwToolInfo *ti = (const QwToolInfo *)(intptr_t)lp;
    switch (msg) {
    case TTM_ACTIVATE:
        m.active = wp != 0;
        if (!m.active) tip_hide(h, m);
        return 0;
    case TTM_ADDTOOLW: {
        if (!tip_info_ok(ti) || !qw_is_window(ti->hwnd) || tip_find(m, ti->hwnd, ti->id) >= 0) return 0;
        bool callback = ti->text == LPSTR_TEXTCALLBACKW;
        m.tools.push_back({ti->flags, ti->hwnd, ti->id, ti->rect, callback,
                           callback || !ti->text ? std::u16string() : std::u16string(ti->text), ti->param});
        if (ti->flags & TTF_SUBCLASS) tip_subclass_add(h, ti->flags & TTF_IDISHWND ? (QwHwnd)ti->id : ti->hwnd);
        return 1;
    }
    case TTM_DELTOOLW: {
        int at = tip_info_ok(ti) ? tip_find(m, ti->hwnd, ti->id) : -1;
        if (at >= 0) tip_delete(h, m, at);
        return 0;
    }
    case TTM_NEWTOOLRECTW: {
        int at = tip_info_ok(ti) ? tip_find(m, ti->hwnd, ti->id) : -1;
        if (at >= 0) m.tools[(size_t)at].rect = ti->rect;
        return 0;
    }
    case TTM_UPDATETIPTEXTW: {
        int at = tip_info_ok(ti) ? tip_find(m, ti->hwnd, ti->id) : -1;
        if (at < 0) return 0;
        TipTool &t = m.tools[(size_t)at];
        t.callback = ti->text == LPSTR_TEXTCALLBACKW;
        t.text = t.callback || !ti->text ? std::u16string() : std::u16string(ti->text);
        if (m.shown && at == m.hover && !t.callback) {
            m.shown_text = t.text;
            qw_invalidate_rect(h, nullptr, true);
        }
        return 0;
    }
    case TTM_GETTOOLCOUNT: return (int64_t)m.tools.size();
    case TTM_ENUMTOOLSW: {
        QwToolInfo *out = (QwToolInfo *)(intptr_t)lp;
        if (wp >= m.tools.size() || !tip_info_ok(out)) return 0;
        const TipTool &t = m.tools[wp];
        out->flags = t.flags;
        out->hwnd = t.hwnd;
        out->id = t.id;
        out->rect = t.rect;
        out->text = t.callback ? LPSTR_TEXTCALLBACKW : nullptr;
        out->param = t.param;
        return 1;
    }
    case TTM_POP: tip_hide(h, m); return 0;
    case TTM_RELAYEVENT: {
        const QwMsg *rm = (const QwMsg *)(intptr_t)lp;
        if (rm && qw_is_window(rm->hwnd)) tip_relay(h, m, rm->hwnd, rm->message, rm->lparam);
        return 0;
    }
    case TTM_SETTITLEW:
        m.title = lp ? std::u16string((const char16_t *)(intptr_t)lp) : std::u16string();
        m.title_icon = lp ? (uint32_t)wp : 0;
        if (m.shown) qw_invalidate_rect(h, nullptr, true);
        return 1;
    case TTM_GETTITLE: {
        QwTtGetTitle *out = (QwTtGetTitle *)(intptr_t)lp;
        if (!out) return 0;
        out->icon = m.title_icon;
        if (out->title && out->cch) comctl_copy_text(m.title.c_str(), out->title, (int32_t)out->cch);
        return 1;
    }
    case TTM_SETMAXTIPWIDTH: {
        int32_t old = m.max_width;
        m.max_width = (int32_t)lp;
        return old;
    }
    case TTM_SETDELAYTIME: {
        uint32_t ms = (uint32_t)(lp & 0xFFFF);
        if (wp == TTDT_INITIAL) m.initial_ms = ms;
        else if (wp == TTDT_AUTOPOP) m.autopop_ms = ms;
        else if (wp == TTDT_AUTOMATIC) m.initial_ms = ms, m.autopop_ms = ms * 10;
        return 0;
    }
    case WM_TIMER:
        if (wp == TIP_TIMER_SHOW) {
            qw_kill_timer(h, TIP_TIMER_SHOW);
            tip_show(h, m);
        } else if (wp == TIP_TIMER_CHECK) {
            if (m.hover < 0 || (size_t)m.hover >= m.tools.size() || !tip_pointer_on(m.tools[(size_t)m.hover])) {
                tip_hide(h, m);
                m.hover = -1;
            }
        } else if (wp == TIP_TIMER_AUTOPOP) {
            tip_hide(h, m);
        }
        return 0;
    case WM_PAINT: tip_paint(h, m); return 0;
    case WM_ERASEBKGND: return 1;
    default: return qw_def_window_proc(h, msg, wp, lp);
    }
}

bool qwt_tooltip_shown(QwHwnd tip, std::u16string *text) {
    TipModel *m = tip_model(tip);
    if (!m || !m->shown) return false;
    if (text) *text = m->shown_text;
    return true;
}
