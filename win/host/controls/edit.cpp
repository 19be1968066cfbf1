// The EDIT class. The text lives in the window record (so WM_GETTEXT is the default one); the
// model keeps the selection as an anchor and a caret, the limit, the password character, the
// cue, the formatting rectangle and how far the field has scrolled. It paints its text (the
// password character for each character when it has one) on the colour its parent answers,
// the selection highlighted, the caret while it has the focus, scrolled so that the caret
// stays in view; a click places the caret and a drag selects. Every change of the text sends
// EN_UPDATE then EN_CHANGE to the parent; a change longer than the test driver's room is
// refused with EN_ERRSPACE, a typed one longer than the limit with EN_MAXTEXT. A multi-line
// field keeps lines as CR LF.
//
// Holds: the EDIT model (qw_edit_proc): text, selection, typing, keys, CR LF lines, read-only,
// ES_NUMBER, limit, password character, cue, formatting rectangle, cut, copy and paste; EN_UPDATE,
// EN_CHANGE, EN_ERRSPACE, EN_MAXTEXT; painting (edit_paint: the text or its password characters,
// the selection, the caret, scrolled to the caret), the click's caret place and the drag's
// selection (edit_place_at); the driver's room knob qwt_edit_room.
#include "host/window/classes.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "host/controls/ctlface.h"
#include "host/draw/dc.h"
#include "host/draw/font.h"
#include "host/draw/gdi.h"
#include "host/draw/syscolor.h"
#include "host/draw/text.h"
#include "host/window/caret.h"
#include "host/window/clipboard.h"

namespace {

struct EditModel {
    int32_t anchor = 0, caret = 0;
    size_t limit = 32767;
    char16_t password = 0;
    bool modified = false, rect_set = false, dragging = false;
    QwRect rect{0, 0, 0, 0};
    std::u16string cue;
    int32_t scroll_x = 0, top_line = 0;  // what the field has scrolled by: pixels, lines
};
std::unordered_map<QwHwnd, EditModel> edit_models;
size_t edit_room;  // 0: no limit

EditModel &edit_model(QwHwnd h) {
    auto it = edit_models.find(h);
    if (it != edit_models.end()) return it->second;
    EditModel &m = edit_models[h];
    if (qw_get_window_long(h, GWL_STYLE) & ES_PASSWORD) m.password = u'*';
    return m;
}

bool edit_multiline(QwHwnd h) { return (qw_get_window_long(h, GWL_STYLE) & ES_MULTILINE) != 0; }

const std::u16string &edit_text(QwHwnd h) { return qw_window(h)->text; }

int32_t edit_lo(const EditModel &m) { return std::min(m.anchor, m.caret); }
int32_t edit_hi(const EditModel &m) { return std::max(m.anchor, m.caret); }

void edit_changed(QwHwnd h) {
    qw_invalidate_rect(h, nullptr, true);
    sysclass_notify(h, EN_UPDATE);
    sysclass_notify(h, EN_CHANGE);
}

// Replaces [lo, hi) by s and puts the caret after it; typed: the field's limit applies.
bool edit_replace(QwHwnd h, int32_t lo, int32_t hi, const std::u16string &s, bool typed) {
    EditModel &m = edit_model(h);
    std::u16string t = edit_text(h);
    size_t len = t.size() - (size_t)(hi - lo) + s.size();
    if (edit_room && len > edit_room) {
        sysclass_notify(h, EN_ERRSPACE);
        return false;
    }
    if (typed && len > m.limit && len > t.size()) {
        sysclass_notify(h, EN_MAXTEXT);
        return false;
    }
    t.replace((size_t)lo, (size_t)(hi - lo), s);
    qw_def_window_proc(h, WM_SETTEXT, 0, (int64_t)(intptr_t)t.c_str());
    m.anchor = m.caret = lo + (int32_t)s.size();
    m.modified = true;
    edit_changed(h);
    return true;
}

bool edit_replace_sel(QwHwnd h, const std::u16string &s, bool typed) {
    EditModel &m = edit_model(h);
    return edit_replace(h, edit_lo(m), edit_hi(m), s, typed);
}

// Lines: a line starts after LF and ends before its CR (or at the end of the text).
int32_t edit_line_start(const std::u16string &t, int32_t at) {
    size_t p = at > 0 ? t.rfind(u'\n', (size_t)at - 1) : std::u16string::npos;
    return p == std::u16string::npos ? 0 : (int32_t)p + 1;
}
int32_t edit_line_end(const std::u16string &t, int32_t at) {
    size_t p = t.find(u'\r', (size_t)at);
    size_t n = t.find(u'\n', (size_t)at);
    p = std::min(p, n);
    return p == std::u16string::npos ? (int32_t)t.size() : (int32_t)p;
}
int32_t edit_line_of(const std::u16string &t, int32_t at) {
    return (int32_t)std::count(t.begin(), t.begin() + std::min<size_t>((size_t)at, t.size()), u'\n');
}
// The index of line n's first unit, -1 past the last line.
int32_t edit_line_index(const std::u16string &t, int32_t n) {
    int32_t at = 0;
    for (; n > 0; n--) {
        size_t p = t.find(u'\n', (size_t)at);
        if (p == std::u16string::npos) return -1;
        at = (int32_t)p + 1;
    }
    return at;
}

bool edit_low_surrogate(const std::u16string &t, int32_t at) {
    return at > 0 && at < (int32_t)t.size() && t[(size_t)at] >= 0xDC00 && t[(size_t)at] < 0xE000 &&
           t[(size_t)at - 1] >= 0xD800 && t[(size_t)at - 1] < 0xDC00;
}
// One character left or right of at, a surrogate pair or CR LF moved over whole.
int32_t edit_step(const std::u16string &t, int32_t at, int dir) {
    int32_t n = (int32_t)t.size();
    at = std::clamp(at + dir, 0, n);
    if (edit_low_surrogate(t, at) || (at > 0 && at < n && t[(size_t)at - 1] == u'\r' && t[(size_t)at] == u'\n'))
        at += dir;
    return at;
}

void edit_move(QwHwnd h, int32_t to) {
    EditModel &m = edit_model(h);
    m.caret = to;
    if (qw_get_key_state(VK_SHIFT) >= 0) m.anchor = to;
    qw_invalidate_rect(h, nullptr, true);
}

void edit_key(QwHwnd h, int32_t key) {
    EditModel &m = edit_model(h);
    const std::u16string &t = edit_text(h);
    bool ml = edit_multiline(h), sel = m.anchor != m.caret, shift = qw_get_key_state(VK_SHIFT) < 0;
    switch (key) {
    case VK_LEFT: edit_move(h, sel && !shift ? edit_lo(m) : edit_step(t, m.caret, -1)); break;
    case VK_RIGHT: edit_move(h, sel && !shift ? edit_hi(m) : edit_step(t, m.caret, 1)); break;
    case VK_HOME: edit_move(h, ml ? edit_line_start(t, m.caret) : 0); break;
    case VK_END: edit_move(h, ml ? edit_line_end(t, m.caret) : (int32_t)t.size()); break;
    case VK_UP:
    case VK_DOWN: {
        if (!ml) break;
        int32_t line = edit_line_of(t, m.caret) + (key == VK_UP ? -1 : 1);
        int32_t start = line < 0 ? -1 : edit_line_index(t, line);
        if (start < 0) break;
        int32_t col = m.caret - edit_line_start(t, m.caret);
        edit_move(h, std::min(start + col, edit_line_end(t, start)));
        break;
    }
    case VK_DELETE:
        if (qw_get_window_long(h, GWL_STYLE) & ES_READONLY) break;
        if (sel) edit_replace_sel(h, u"", false);
        else if (m.caret < (int32_t)t.size()) edit_replace(h, m.caret, edit_step(t, m.caret, 1), u"", false);
        break;
    default: break;
    }
}

void edit_char(QwHwnd h, char16_t ch) {
    uint32_t style = (uint32_t)qw_get_window_long(h, GWL_STYLE);
    EditModel &m = edit_model(h);
    const std::u16string &t = edit_text(h);
    // The editing keys' control characters, as the messages of their names (a subclass sees
    // those): Ctrl+A selects the whole text, Ctrl+C copies, Ctrl+X cuts, Ctrl+V pastes.
    switch (ch) {
    case 1: qw_send(h, EM_SETSEL, 0, -1); return;
    case 3: qw_send(h, WM_COPY, 0, 0); return;
    case 22: qw_send(h, WM_PASTE, 0, 0); return;
    case 24: qw_send(h, WM_CUT, 0, 0); return;
    default: break;
    }
    if (style & ES_READONLY) {
        qw_message_beep(0);
        return;
    }
    if (ch == VK_BACK) {
        if (m.anchor != m.caret) edit_replace_sel(h, u"", false);
        else if (m.caret > 0) edit_replace(h, edit_step(t, m.caret, -1), m.caret, u"", false);
        return;
    }
    if (ch == u'\r') {
        if (style & ES_MULTILINE) edit_replace_sel(h, u"\r\n", true);
        return;
    }
    if (ch < 32) return;
    if ((style & ES_NUMBER) && (ch < u'0' || ch > u'9')) {
        qw_message_beep(0);
        return;
    }
    edit_replace_sel(h, std::u16string(1, ch), true);
}

bool edit_copy(QwHwnd h) {
    EditModel &m = edit_model(h);
    if (m.anchor == m.caret || m.password || !qw_open_clipboard(h)) return false;
    std::u16string s = edit_text(h).substr((size_t)edit_lo(m), (size_t)(edit_hi(m) - edit_lo(m)));
    QwGlobal g = qw_global_alloc(GMEM_MOVEABLE, (s.size() + 1) * sizeof(char16_t));
    if (void *p = qw_global_lock(g)) {
        memcpy(p, s.c_str(), (s.size() + 1) * sizeof(char16_t));
        qw_global_unlock(g);
        qw_empty_clipboard();
        if (!qw_set_clipboard_data(CF_UNICODETEXT, g)) qw_global_free(g);
    }
    qw_close_clipboard();
    return true;
}

void edit_paste(QwHwnd h) {
    std::u16string s;
    if ((qw_get_window_long(h, GWL_STYLE) & ES_READONLY) || !qw_clipboard_text(h, &s)) return;
    if (!edit_multiline(h)) s = s.substr(0, s.find_first_of(u"\r\n"));
    if (!s.empty()) edit_replace_sel(h, s, true);
}

// ---- Painting ----

// What the field shows: the text, or the password character once for every character.
std::u16string edit_shown(const EditModel &m, const std::u16string &t) {
    if (!m.password) return t;
    std::u16string s;
    for (size_t i = 0; i < t.size(); i++)
        if (!edit_low_surrogate(t, (int32_t)i)) s += m.password;
        else s += u'\u200B';  // the pair's second unit takes no width
    return s;
}

// The width of units [from, to) of s in the DC's font.
int32_t edit_width(QwHdc dc, const std::u16string &s, int32_t from, int32_t to) {
    QwSize size{0, 0};
    if (to > from) qw_get_text_extent_point32(dc, s.data() + from, to - from, &size);
    return size.cx;
}

// The formatting rectangle: EM_SETRECT's, else the client area less a pixel at each side.
QwRect edit_format_rect(QwHwnd h, const EditModel &m) {
    if (m.rect_set) return m.rect;
    QwRect r;
    qw_get_client_rect(h, &r);
    return {r.left + 1, r.top, r.right - 1, r.bottom};
}

int32_t edit_line_height(QwHdc dc) {
    QwTextMetric tm{};
    qw_get_text_metrics(dc, &tm);
    return tm.tmHeight > 0 ? tm.tmHeight : 16;
}

// The x of a line's start: justified by the style while the line fits, else scrolled.
int32_t edit_line_left(QwHwnd h, const EditModel &m, const QwRect &fr, int32_t width) {
    uint32_t style = (uint32_t)qw_get_window_long(h, GWL_STYLE);
    int32_t room = fr.right - fr.left;
    if (width < room && (style & ES_RIGHT)) return fr.right - width;
    if (width < room && (style & ES_CENTER)) return fr.left + (room - width) / 2;
    return fr.left - m.scroll_x;
}

// Scrolls the field so that the caret is in view: a line sideways, a multi-line field by lines.
void edit_keep_caret(QwHwnd h, EditModel &m, QwHdc dc, const std::u16string &shown, const QwRect &fr, int32_t lh) {
    const std::u16string &t = edit_text(h);
    int32_t start = edit_multiline(h) ? edit_line_start(t, m.caret) : 0;
    int32_t end = edit_multiline(h) ? edit_line_end(t, start) : (int32_t)t.size();
    int32_t x = edit_width(dc, shown, start, m.caret), room = std::max(1, fr.right - fr.left - 1);
    if (edit_width(dc, shown, start, end) < room) m.scroll_x = 0;
    else if (x - m.scroll_x > room) m.scroll_x = x - room;
    else if (x < m.scroll_x) m.scroll_x = std::max(0, x - room / 3);
    if (!edit_multiline(h)) return;
    int32_t line = edit_line_of(t, m.caret), rows = std::max(1, (fr.bottom - fr.top) / lh);
    if (line < m.top_line) m.top_line = line;
    else if (line >= m.top_line + rows) m.top_line = line - rows + 1;
}

// One line of the field at y: the part before the selection, the selection highlighted, the
// part after it, clipped to the formatting rectangle.
void edit_paint_line(QwHwnd h, const EditModel &m, QwHdc dc, const std::u16string &shown, int32_t start, int32_t end,
                     const QwRect &fr, int32_t y, int32_t lh, bool show_selection) {
    int32_t left = edit_line_left(h, m, fr, edit_width(dc, shown, start, end));
    int32_t lo = std::clamp(edit_lo(m), start, end), hi = std::clamp(edit_hi(m), start, end);
    if (!show_selection) lo = hi = end;
    QwRect line{fr.left, y, fr.right, std::min(y + lh, fr.bottom)};
    auto run = [&](int32_t from, int32_t to, bool selected) {
        if (to <= from) return;
        int32_t x = left + edit_width(dc, shown, start, from);
        QwRect box = line;
        if (selected) {
            box.left = std::max(line.left, x);
            box.right = std::min(line.right, x + edit_width(dc, shown, from, to));
            QwColor text = qw_set_text_color(dc, qw_get_sys_color(COLOR_HIGHLIGHTTEXT));
            QwColor back = qw_set_bk_color(dc, qw_get_sys_color(COLOR_HIGHLIGHT));
            qw_ext_text_out(dc, x, y, ETO_OPAQUE | ETO_CLIPPED, &box, shown.data() + from, to - from, nullptr);
            qw_set_text_color(dc, text);
            qw_set_bk_color(dc, back);
        } else {
            qw_ext_text_out(dc, x, y, ETO_CLIPPED, &box, shown.data() + from, to - from, nullptr);
        }
    };
    run(start, lo, false);
    run(lo, hi, true);
    run(hi, end, false);
    // A selection running over the line's end marks the end.
    if (show_selection && edit_hi(m) > end && edit_lo(m) <= end && end < (int32_t)shown.size()) {
        int32_t x = left + edit_width(dc, shown, start, end);
        QwRect mark{std::max(line.left, x), line.top, std::min(line.right, x + 4), line.bottom};
        if (mark.right > mark.left) qw_fill_rect(dc, &mark, qw_get_sys_color_brush(COLOR_HIGHLIGHT));
    }
}

void edit_paint(QwHwnd h) {
    EditModel &m = edit_model(h);
    uint32_t style = (uint32_t)qw_get_window_long(h, GWL_STYLE);
    bool enabled = qw_is_window_enabled(h), focused = qw_get_focus() == h;
    QwPaint ps;
    QwRect r;
    QwHdc dc = ctlface_begin(h, &ps, &r, (style & ES_READONLY) || !enabled ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT);
    if (!dc) return;
    if (!enabled) qw_set_text_color(dc, qw_get_sys_color(COLOR_GRAYTEXT));
    qw_set_bk_mode(dc, TRANSPARENT);
    const std::u16string &t = edit_text(h);
    std::u16string shown = edit_shown(m, t);
    QwRect fr = edit_format_rect(h, m);
    int32_t lh = edit_line_height(dc);
    edit_keep_caret(h, m, dc, shown, fr, lh);
    bool show_selection = focused || (style & ES_NOHIDESEL);
    if (t.empty() && !m.cue.empty() && !focused) {
        QwColor was = qw_set_text_color(dc, qw_get_sys_color(COLOR_GRAYTEXT));
        qw_ext_text_out(dc, fr.left, fr.top, ETO_CLIPPED, &fr, m.cue.data(), (int32_t)m.cue.size(), nullptr);
        qw_set_text_color(dc, was);
    } else if (!edit_multiline(h)) {
        edit_paint_line(h, m, dc, shown, 0, (int32_t)shown.size(), fr, fr.top, lh, show_selection);
    } else {
        int32_t start = std::max(0, edit_line_index(t, m.top_line));
        for (int32_t y = fr.top; y < fr.bottom && start >= 0; y += lh) {
            int32_t end = edit_line_end(t, start);
            edit_paint_line(h, m, dc, shown, start, end, fr, y, lh, show_selection);
            size_t next = t.find(u'\n', (size_t)end);
            start = next == std::u16string::npos ? -1 : (int32_t)next + 1;
        }
    }
    if (focused) {
        int32_t start = edit_multiline(h) ? edit_line_start(t, m.caret) : 0;
        int32_t end = edit_multiline(h) ? edit_line_end(t, start) : (int32_t)t.size();
        int32_t line = edit_multiline(h) ? edit_line_of(t, m.caret) - m.top_line : 0;
        int32_t x = edit_line_left(h, m, fr, edit_width(dc, shown, start, end)) + edit_width(dc, shown, start, m.caret);
        int32_t y = fr.top + line * lh;
        if (x >= fr.left - 1 && x <= fr.right && y < fr.bottom) ctlface_caret(h, dc, std::min(x, fr.right - 1), y, std::min(y + lh, fr.bottom));
    }
    qw_end_paint(h, &ps);
}

// The character place nearest (x, y) in client coordinates.
int32_t edit_place_at(QwHwnd h, int32_t x, int32_t y) {
    EditModel &m = edit_model(h);
    const std::u16string &t = edit_text(h);
    QwHdc dc = qw_get_dc(h);
    ctlface_font(h, dc);
    std::u16string shown = edit_shown(m, t);
    QwRect fr = edit_format_rect(h, m);
    int32_t lh = edit_line_height(dc);
    int32_t start = 0, end = (int32_t)t.size();
    if (edit_multiline(h)) {
        int32_t line = m.top_line + std::max(0, (y - fr.top) / lh);
        int32_t at = edit_line_index(t, line);
        start = at < 0 ? edit_line_start(t, (int32_t)t.size()) : at;
        end = edit_line_end(t, start);
    }
    int32_t left = edit_line_left(h, m, fr, edit_width(dc, shown, start, end));
    // The widths of the prefixes grow: the first place whose middle lies past x.
    int32_t lo = start, hi = end;
    while (lo < hi) {
        int32_t mid = lo + (hi - lo) / 2;
        int32_t mx = left + (edit_width(dc, shown, start, mid) + edit_width(dc, shown, start, mid + 1)) / 2;
        if (mx < x) lo = mid + 1;
        else hi = mid;
    }
    qw_release_dc(h, dc);
    if (edit_low_surrogate(t, lo)) lo++;
    return lo;
}

}  // namespace

void qwt_edit_room(size_t units) { edit_room = units; }

QwRect qwt_edit_format_rect(QwHwnd h) {
    QwRect r{0, 0, 0, 0};
    auto it = edit_models.find(h);
    if (it != edit_models.end() && it->second.rect_set) return it->second.rect;
    qw_get_client_rect(h, &r);
    return r;
}

int64_t qw_edit_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (!qw_window(h)) return 0;
    if (msg == WM_NCDESTROY) {
        edit_models.erase(h);
        return qw_def_window_proc(h, msg, wp, lp);
    }
    EditModel &m = edit_model(h);
    const std::u16string &t = edit_text(h);
    int32_t len = (int32_t)t.size();
    switch (msg) {
    case WM_SETTEXT: {
        const char16_t *s = (const char16_t *)(intptr_t)lp;
        size_t n = s ? std::char_traits<char16_t>::length(s) : 0;
        if (edit_room && n > edit_room) {
            sysclass_notify(h, EN_ERRSPACE);
            return 0;
        }
        qw_def_window_proc(h, WM_SETTEXT, 0, (int64_t)(intptr_t)(s ? s : u""));
        m.anchor = m.caret = 0;
        m.scroll_x = m.top_line = 0;
        m.modified = false;
        edit_changed(h);
        return 1;
    }
    case WM_CHAR: edit_char(h, (char16_t)wp); return 0;
    case WM_DEADCHAR: return 0;
    case WM_KEYDOWN: case WM_SYSKEYDOWN:
        // A combo's field leaves the keys that choose and drop items to its combo.
        if (wp == (uint64_t)VK_UP || wp == (uint64_t)VK_DOWN || (wp == (uint64_t)VK_F4 && msg == WM_KEYDOWN))
            if (QwHwnd combo = qw_combo_of_field(h)) return qw_send(combo, msg, wp, lp);
        if (msg == WM_SYSKEYDOWN) return qw_def_window_proc(h, msg, wp, lp);
        edit_key(h, (int32_t)wp);
        return 0;
    case WM_LBUTTONDOWN: {
        qw_set_focus(h);
        int32_t at = edit_place_at(h, (int16_t)(lp & 0xFFFF), (int16_t)(lp >> 16 & 0xFFFF));
        m.caret = at;
        if (!(wp & MK_SHIFT)) m.anchor = at;
        m.dragging = true;
        qw_set_capture(h);
        qw_invalidate_rect(h, nullptr, true);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (!m.dragging || !(wp & MK_LBUTTON)) return 0;
        m.caret = edit_place_at(h, (int16_t)(lp & 0xFFFF), (int16_t)(lp >> 16 & 0xFFFF));
        qw_invalidate_rect(h, nullptr, true);
        return 0;
    case WM_LBUTTONUP:
        if (!m.dragging) return 0;
        m.dragging = false;
        if (qw_get_capture() == h) qw_release_capture();
        return 0;
    case WM_SETFOCUS:
        qw_invalidate_rect(h, nullptr, true);
        sysclass_notify(h, EN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        if (qw_caret()->window == h) qw_destroy_caret();
        qw_invalidate_rect(h, nullptr, true);
        sysclass_notify(h, EN_KILLFOCUS);
        return 0;
    case WM_ENABLE:
    case WM_SETFONT:
        qw_invalidate_rect(h, nullptr, true);
        return qw_def_window_proc(h, msg, wp, lp);
    case WM_COPY: edit_copy(h); return 0;
    case WM_CUT:
        if (!(qw_get_window_long(h, GWL_STYLE) & ES_READONLY) && edit_copy(h)) edit_replace_sel(h, u"", false);
        return 0;
    case WM_CLEAR:
        if (!(qw_get_window_long(h, GWL_STYLE) & ES_READONLY) && m.anchor != m.caret) edit_replace_sel(h, u"", false);
        return 0;
    case WM_PASTE: edit_paste(h); return 0;
    case WM_PAINT: edit_paint(h); return 0;
    case EM_GETSEL: {
        uint32_t lo = (uint32_t)edit_lo(m), hi = (uint32_t)edit_hi(m);
        if (wp) *(uint32_t *)(uintptr_t)wp = lo;
        if (lp) *(uint32_t *)(intptr_t)lp = hi;
        return (int64_t)((lo & 0xFFFF) | (hi & 0xFFFF) << 16);
    }
    case EM_SETSEL: {
        int32_t s = (int32_t)wp, e = (int32_t)lp;
        if (s == -1) {
            m.anchor = m.caret;
            qw_invalidate_rect(h, nullptr, true);
            return 0;
        }
        m.anchor = std::clamp(s, 0, len);
        m.caret = e < 0 ? len : std::min(e, len);
        // Never inside a surrogate pair.
        if (edit_low_surrogate(t, m.anchor)) m.anchor++;
        if (edit_low_surrogate(t, m.caret)) m.caret++;
        qw_invalidate_rect(h, nullptr, true);
        return 0;
    }
    case EM_REPLACESEL: {
        const char16_t *s = (const char16_t *)(intptr_t)lp;
        edit_replace_sel(h, s ? s : u"", false);
        return 0;
    }
    case EM_SETREADONLY: {
        uint32_t style = (uint32_t)qw_get_window_long(h, GWL_STYLE);
        qw_set_window_long(h, GWL_STYLE, wp ? style | ES_READONLY : style & ~ES_READONLY);
        qw_invalidate_rect(h, nullptr, true);
        return 1;
    }
    case EM_SETPASSWORDCHAR: m.password = (char16_t)wp; qw_invalidate_rect(h, nullptr, true); return 0;
    case EM_GETPASSWORDCHAR: return m.password;
    case EM_SETCUEBANNER:
        if (edit_multiline(h)) return 0;
        m.cue = lp ? (const char16_t *)(intptr_t)lp : u"";
        qw_invalidate_rect(h, nullptr, true);
        return 1;
    case EM_GETCUEBANNER: {
        char16_t *buf = (char16_t *)(uintptr_t)wp;
        int32_t size = (int32_t)lp;
        if (!buf || size <= 0) return 0;
        size_t n = std::min(m.cue.size(), (size_t)size - 1);
        m.cue.copy(buf, n);
        buf[n] = 0;
        return 1;
    }
    case EM_SETRECT:
    case EM_SETRECTNP:
        m.rect_set = lp != 0;
        if (lp) m.rect = *(const QwRect *)(intptr_t)lp;
        if (msg == EM_SETRECT) qw_invalidate_rect(h, nullptr, true);
        return 0;
    case EM_GETRECT:
        if (lp) *(QwRect *)(intptr_t)lp = qwt_edit_format_rect(h);
        return 0;
    case EM_SCROLLCARET: return 1;
    case EM_GETMODIFY: return m.modified;
    case EM_SETMODIFY: m.modified = wp != 0; return 0;
    case EM_LIMITTEXT: m.limit = wp ? (size_t)wp : 0x7FFFFFFE; return 0;
    case EM_GETLIMITTEXT: return (int64_t)m.limit;
    case EM_GETLINECOUNT: return edit_multiline(h) ? edit_line_of(t, len) + 1 : 1;
    case EM_LINEFROMCHAR: return edit_line_of(t, (int32_t)wp < 0 ? m.caret : std::min((int32_t)wp, len));
    case EM_LINEINDEX: return edit_line_index(t, (int32_t)wp < 0 ? edit_line_of(t, m.caret) : (int32_t)wp);
    case EM_LINELENGTH: {
        int32_t at = (int32_t)wp < 0 ? m.caret : (int32_t)wp;
        if (at > len) return 0;
        int32_t start = edit_line_start(t, at);
        return edit_line_end(t, start) - start;
    }
    default: return qw_def_window_proc(h, msg, wp, lp);
    }
}
