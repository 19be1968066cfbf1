// The date and time picker ("SysDateTimePick32"): a sunken field showing its value through a
// format picture (the style's own: short date, long date or time, see comctl.h; or one set
// with DTM_SETFORMATW), with a check box in front (DTS_SHOWNONE: cleared, the picker has no
// date) and a drop-down button behind, or up and down arrows with DTS_UPDOWN. The value starts
// as the local date and time (qwin's clock) and stays within its range.
//
// Pictures: d dd (day), ddd dddd (day name), M MM (month), MMM MMMM (month name), y yy (two
// digits of the year), yyy yyyy (the year), h hh (12-hour), H HH (24-hour), m mm, s ss, t tt
// (A or AM, P or PM), 'text' quoted; anything else stands for itself. The fields of numbers and
// names of months and the A/PM mark can be changed: the left and right keys choose one (a click
// on one too), the up and down keys (or arrows) step it round. Every change the user makes sends
// DTN_DATETIMECHANGE; what DTM_SETSYSTEMTIME sets sends nothing.
//
// The drop-down: F4, Alt+Down or the button open a month calendar under the field, a floating
// child of the picker showing the value's day, then DTN_DROPDOWN (DTM_GETMONTHCAL answers the
// calendar from then on); a day chosen in it becomes the date (DTN_DATETIMECHANGE) and closes
// it; Escape, F4, Alt+Up, the button or DTM_CLOSEMONTHCAL close it without a change. Closing
// sends DTN_CLOSEUP after the calendar has gone.
//
// Holds: the date and time picker model (qw_datetime_proc): value through a format picture,
// DTS_SHOWNONE check box, DTS_UPDOWN, fields stepped by keys, the drop-down month calendar
// (DTN_DROPDOWN, DTN_CLOSEUP), DTN_DATETIMECHANGE on the user's changes; its field drawn into a
// DC WM_PRINT gives; its shown text answered to WM_GETTEXT; qwt_datetime_text.
#include <algorithm>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/controls/comctl.h"
#include "host/controls/ctlface.h"
#include "host/draw/dc.h"
#include "host/draw/printwindow.h"
#include "host/draw/syscolor.h"
#include "host/draw/text.h"
#include "host/window/keyboard.h"

namespace {

// A piece of a picture: a field (its letter and how many) or literal text (letter 0).
struct PickerPiece {
    char16_t letter;
    int32_t count;
    std::u16string text;
};

struct PickerModel {
    QwSystemTime value{};
    bool has_date = true;
    bool custom = false;
    std::u16string picture;  // the custom picture
    int32_t field = -1;      // the piece the keys change (-1: the first that can change)
    QwHwnd calendar = 0;     // the open drop-down
    uint32_t range_flags = 0;
    int32_t min_day = 0, max_day = 0;
    QwColor mc_colors[6] = {};
    bool mc_set[6] = {};
    QwGdiObj mc_font = 0;
};
std::unordered_map<QwHwnd, PickerModel> picker_models;

uint32_t picker_style(QwHwnd h) { return (uint32_t)qw_get_window_long(h, GWL_STYLE); }

// The style's own picture: bits 2 and 3 choose it (DTS_TIMEFORMAT also sets DTS_UPDOWN).
std::u16string picker_own_picture(uint32_t style) {
    switch (style & (DTS_LONGDATEFORMAT | DTS_SHORTDATECENTURYFORMAT)) {
    case DTS_LONGDATEFORMAT: return QW_LONG_DATE_PICTURE;
    case DTS_TIMEFORMAT & ~DTS_UPDOWN: return QW_TIME_PICTURE;
    default: return QW_SHORT_DATE_PICTURE;
    }
}

bool picker_field_letter(char16_t c) {
    return c == u'd' || c == u'M' || c == u'y' || c == u'h' || c == u'H' || c == u'm' || c == u's' || c == u't';
}

std::vector<PickerPiece> picker_pieces(const std::u16string &picture) {
    std::vector<PickerPiece> out;
    auto literal = [&](char16_t c) {
        if (out.empty() || out.back().letter) out.push_back({0, 0, u""});
        out.back().text += c;
    };
    for (size_t i = 0; i < picture.size();) {
        char16_t c = picture[i];
        if (c == u'\'') {
            size_t end = picture.find(u'\'', i + 1);
            if (end == i + 1) literal(u'\'');  // '' is a quote
            for (size_t k = i + 1; k < std::min(end, picture.size()); k++) literal(picture[k]);
            i = end == std::u16string::npos ? picture.size() : end + 1;
            continue;
        }
        if (!picker_field_letter(c)) {
            literal(c);
            i++;
            continue;
        }
        size_t j = i;
        while (j < picture.size() && picture[j] == c) j++;
        out.push_back({c, (int32_t)(j - i), u""});
        i = j;
    }
    return out;
}

std::vector<PickerPiece> picker_pieces_of(QwHwnd h, const PickerModel &m) {
    return picker_pieces(m.custom ? m.picture : picker_own_picture(picker_style(h)));
}

std::u16string picker_digits(int32_t v, int32_t width) {
    std::u16string s;
    do s.insert(s.begin(), (char16_t)(u'0' + v % 10)); while ((v /= 10) > 0);
    while ((int32_t)s.size() < width) s.insert(s.begin(), u'0');
    return s;
}

std::u16string picker_piece_text(const PickerPiece &p, const QwSystemTime &t) {
    int32_t hour12 = t.wHour % 12 ? t.wHour % 12 : 12;
    switch (p.letter) {
    case 0: return p.text;
    case u'd':
        if (p.count >= 4) return QwDayNames[t.wDayOfWeek % 7];
        if (p.count == 3) return std::u16string(QwDayNames[t.wDayOfWeek % 7], 3);
        return picker_digits(t.wDay, p.count);
    case u'M':
        if (p.count >= 4) return QwMonthNames[(t.wMonth + 11) % 12];
        if (p.count == 3) return std::u16string(QwMonthNames[(t.wMonth + 11) % 12], 3);
        return picker_digits(t.wMonth, p.count);
    case u'y': return p.count <= 2 ? picker_digits(t.wYear % 100, p.count) : picker_digits(t.wYear, 4);
    case u'h': return picker_digits(hour12, p.count);
    case u'H': return picker_digits(t.wHour, p.count);
    case u'm': return picker_digits(t.wMinute, p.count);
    case u's': return picker_digits(t.wSecond, p.count);
    case u't': return std::u16string(t.wHour < 12 ? u"AM" : u"PM", p.count >= 2 ? 2 : 1);
    default: return u"";
    }
}

bool picker_piece_changes(const PickerPiece &p) { return p.letter && !(p.letter == u'd' && p.count >= 3); }

std::u16string picker_text(QwHwnd h, const PickerModel &m) {
    std::u16string s;
    for (const PickerPiece &p : picker_pieces_of(h, m)) s += picker_piece_text(p, m.value);
    return s;
}

int32_t picker_current_field(QwHwnd h, const PickerModel &m) {
    std::vector<PickerPiece> pieces = picker_pieces_of(h, m);
    if (m.field >= 0 && m.field < (int32_t)pieces.size() && picker_piece_changes(pieces[(size_t)m.field])) return m.field;
    for (size_t i = 0; i < pieces.size(); i++)
        if (picker_piece_changes(pieces[i])) return (int32_t)i;
    return -1;
}

bool picker_in_range(const PickerModel &m, int32_t day) {
    if ((m.range_flags & GDTR_MIN) && day < m.min_day) return false;
    if ((m.range_flags & GDTR_MAX) && day > m.max_day) return false;
    return day >= -109206;
}

void picker_tell(QwHwnd h, const PickerModel &m) {
    QwNmDateTimeChange n{};
    n.flags = m.has_date ? (uint32_t)GDT_VALID : (uint32_t)GDT_NONE;
    n.st = m.value;
    comctl_notify(h, &n.hdr, DTN_DATETIMECHANGE);
}

// A date the user made becomes the value when it lies in the range; answers whether it did.
bool picker_take(QwHwnd h, PickerModel &m, QwSystemTime t) {
    int32_t day = comctl_day_number(t);
    if (!picker_in_range(m, day)) return false;
    comctl_date_of(day, &t);
    m.value = t;
    m.has_date = true;
    qw_invalidate_rect(h, nullptr, true);
    picker_tell(h, m);
    return true;
}

// The current field stepped round by one (up 1, down -1).
void picker_step(QwHwnd h, PickerModel &m, int32_t by) {
    int32_t f = picker_current_field(h, m);
    if (f < 0 || !m.has_date) return;
    PickerPiece p = picker_pieces_of(h, m)[(size_t)f];
    QwSystemTime t = m.value;
    auto round = [](int32_t v, int32_t lo, int32_t hi) { return v > hi ? lo : v < lo ? hi : v; };
    switch (p.letter) {
    case u'd': t.wDay = (uint16_t)round(t.wDay + by, 1, comctl_month_length(t.wYear, t.wMonth)); break;
    case u'M': t.wMonth = (uint16_t)round(t.wMonth + by, 1, 12); break;
    case u'y': t.wYear = (uint16_t)std::clamp(t.wYear + by, 1601, 9999); break;
    case u'h': case u'H': t.wHour = (uint16_t)round(t.wHour + by, 0, 23); break;
    case u'm': t.wMinute = (uint16_t)round(t.wMinute + by, 0, 59); break;
    case u's': t.wSecond = (uint16_t)round(t.wSecond + by, 0, 59); break;
    case u't': t.wHour = (uint16_t)((t.wHour + 12) % 24); break;
    default: return;
    }
    t.wDay = (uint16_t)std::min<int32_t>(t.wDay, comctl_month_length(t.wYear, t.wMonth));
    picker_take(h, m, t);
}

void picker_move_field(QwHwnd h, PickerModel &m, int32_t by) {
    std::vector<PickerPiece> pieces = picker_pieces_of(h, m);
    int32_t f = picker_current_field(h, m);
    for (int32_t i = f + by; f >= 0 && i >= 0 && i < (int32_t)pieces.size(); i += by)
        if (picker_piece_changes(pieces[(size_t)i])) {
            m.field = i;
            qw_invalidate_rect(h, nullptr, true);
            return;
        }
}

// ---- The parts of the field ----

int32_t picker_button_width() { return qw_get_system_metrics(SM_CXVSCROLL); }
constexpr int32_t PICKER_INSET = 2, PICKER_BOX_GAP = 4;

QwRect picker_button(QwHwnd h) {
    QwRect c;
    qw_get_client_rect(h, &c);
    c.left = std::max(c.left, c.right - picker_button_width());
    return c;
}
QwRect picker_check_box(QwHwnd h) {
    QwRect c;
    qw_get_client_rect(h, &c);
    int32_t top = (qw_rect_height(c) - CTLFACE_GLYPH) / 2;
    return QwRect{PICKER_INSET, top, PICKER_INSET + CTLFACE_GLYPH, top + CTLFACE_GLYPH};
}
int32_t picker_text_left(QwHwnd h) {
    return PICKER_INSET + ((picker_style(h) & DTS_SHOWNONE) ? CTLFACE_GLYPH + PICKER_BOX_GAP : 0);
}
bool picker_inside(const QwRect &r, int32_t x, int32_t y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// ---- The drop-down ----

void picker_close(QwHwnd h, PickerModel &m) {
    QwHwnd cal = std::exchange(m.calendar, (QwHwnd)0);
    if (!cal) return;
    qw_destroy_window(cal);
    qw_invalidate_rect(h, nullptr, true);
    QwNmhdr n{};
    comctl_notify(h, &n, DTN_CLOSEUP);
}

void picker_drop(QwHwnd h, PickerModel &m) {
    if (m.calendar || (picker_style(h) & DTS_UPDOWN)) return;
    QwRect c;
    qw_get_client_rect(h, &c);
    QwHwnd cal = qw_create_window(0, u"SysMonthCal32", u"", WS_CHILD | WS_BORDER, 0, c.bottom, QW_MONTH_WIDTH + 2,
                                  QW_MONTH_HEIGHT + 2, h, 1, 0);
    if (!cal) return;
    QwRect need{};
    qw_send(cal, MCM_GETMINREQRECT, 0, (int64_t)(intptr_t)&need);
    qw_move_window(cal, 0, c.bottom, qw_rect_width(need) + 2, qw_rect_height(need) + 2, false);
    for (int32_t i = 0; i < 6; i++)
        if (m.mc_set[i]) qw_send(cal, MCM_SETCOLOR, (uint64_t)i, (int64_t)m.mc_colors[i]);
    if (m.mc_font) qw_send(cal, WM_SETFONT, m.mc_font, 0);
    QwSystemTime range[2] = {};
    comctl_date_of(m.min_day, &range[0]);
    comctl_date_of(m.max_day, &range[1]);
    if (m.range_flags) qw_send(cal, MCM_SETRANGE, m.range_flags, (int64_t)(intptr_t)range);
    if (m.has_date) qw_send(cal, MCM_SETCURSEL, 0, (int64_t)(intptr_t)&m.value);
    qw_set_floating(cal, true);
    qw_show_window(cal, SW_SHOWNA);
    m.calendar = cal;
    qw_invalidate_rect(h, nullptr, true);
    QwNmhdr n{};
    comctl_notify(h, &n, DTN_DROPDOWN);
}

// A day chosen in the drop-down.
void picker_chosen(QwHwnd h, PickerModel &m, const QwNmSelChange *n) {
    QwSystemTime t = m.value;
    t.wYear = n->start.wYear;
    t.wMonth = n->start.wMonth;
    t.wDay = n->start.wDay;
    if (!m.has_date || comctl_day_number(t) != comctl_day_number(m.value)) picker_take(h, m, t);
    auto it = picker_models.find(h);
    if (it != picker_models.end()) picker_close(h, it->second);
}

// ---- Input ----

void picker_set_has_date(QwHwnd h, PickerModel &m, bool on) {
    m.has_date = on;
    qw_invalidate_rect(h, nullptr, true);
    picker_tell(h, m);
}

void picker_key(QwHwnd h, PickerModel &m, int32_t vk, bool alt) {
    if (alt && (vk == VK_DOWN || vk == VK_UP)) {
        if (m.calendar) picker_close(h, m);
        else if (vk == VK_DOWN) picker_drop(h, m);
        return;
    }
    switch (vk) {
    case VK_F4:
        if (m.calendar) picker_close(h, m);
        else picker_drop(h, m);
        break;
    case VK_ESCAPE: case VK_RETURN: picker_close(h, m); break;
    case VK_UP: picker_step(h, m, 1); break;
    case VK_DOWN: picker_step(h, m, -1); break;
    case VK_LEFT: picker_move_field(h, m, -1); break;
    case VK_RIGHT: picker_move_field(h, m, 1); break;
    case VK_SPACE:
        if (picker_style(h) & DTS_SHOWNONE) picker_set_has_date(h, m, !m.has_date);
        break;
    default: break;
    }
}

// The piece under a point of the field, -1 for none.
int32_t picker_piece_at(QwHwnd h, const PickerModel &m, int32_t x) {
    QwHdc dc = qw_get_dc(h);
    if (!dc) return -1;
    ctlface_font(h, dc);
    int32_t left = picker_text_left(h), found = -1, i = 0;
    for (const PickerPiece &p : picker_pieces_of(h, m)) {
        std::u16string s = picker_piece_text(p, m.value);
        QwSize size{};
        qw_get_text_extent_point32(dc, s.c_str(), (int32_t)s.size(), &size);
        if (x >= left && x < left + size.cx && picker_piece_changes(p)) found = i;
        left += size.cx;
        i++;
    }
    qw_release_dc(h, dc);
    return found;
}

void picker_click(QwHwnd h, PickerModel &m, int64_t lp) {
    int32_t x = (int16_t)(lp & 0xFFFF), y = (int16_t)((lp >> 16) & 0xFFFF);
    qw_set_focus(h);
    if (!qw_window(h)) return;
    if ((picker_style(h) & DTS_SHOWNONE) && picker_inside(picker_check_box(h), x, y)) {
        picker_set_has_date(h, m, !m.has_date);
        return;
    }
    QwRect b = picker_button(h);
    if (picker_inside(b, x, y)) {
        if (picker_style(h) & DTS_UPDOWN) picker_step(h, m, y < (b.top + b.bottom) / 2 ? 1 : -1);
        else if (m.calendar) picker_close(h, m);
        else picker_drop(h, m);
        return;
    }
    int32_t f = picker_piece_at(h, m, x);
    if (f >= 0) {
        m.field = f;
        qw_invalidate_rect(h, nullptr, true);
    }
}

// ---- Painting ----

// Painting, or with a print DC (WM_PRINT) drawing on it.
void picker_paint(QwHwnd h, const PickerModel &m, QwHdc print = 0) {
    QwPaint ps;
    QwRect c;
    QwHdc dc = ctlface_begin(h, &ps, &c, WM_CTLCOLOREDIT, nullptr, print);
    if (!dc) return;
    bool enabled = qw_is_window_enabled(h), focused = qw_get_focus() == h;
    if (picker_style(h) & DTS_SHOWNONE) {
        QwRect box = picker_check_box(h);
        ctlface_check_glyph(dc, box.left, box.top, m.has_date ? BST_CHECKED : BST_UNCHECKED, false, false, enabled);
    }
    qw_set_bk_mode(dc, TRANSPARENT);
    int32_t left = picker_text_left(h), current = picker_current_field(h, m), i = 0;
    QwRect b = picker_button(h);
    for (const PickerPiece &p : picker_pieces_of(h, m)) {
        std::u16string s = picker_piece_text(p, m.value);
        QwSize size{};
        qw_get_text_extent_point32(dc, s.c_str(), (int32_t)s.size(), &size);
        QwRect r{left, c.top, std::min(left + size.cx, b.left), c.bottom};
        if (focused && i == current && m.has_date) {
            qw_fill_rect(dc, &r, qw_get_sys_color_brush(COLOR_HIGHLIGHT));
            qw_set_text_color(dc, qw_get_sys_color(COLOR_HIGHLIGHTTEXT));
        } else {
            qw_set_text_color(dc, qw_get_sys_color(enabled && m.has_date ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
        }
        qw_draw_text(dc, s.c_str(), (int32_t)s.size(), &r, DT_LEFT | DT_SINGLELINE | DT_VCENTER);
        left += size.cx;
        i++;
    }
    if (picker_style(h) & DTS_UPDOWN) {
        QwRect up = b, down = b;
        up.bottom = down.top = (b.top + b.bottom) / 2;
        ctlface_arrow_button(dc, up, 0, false, enabled);
        ctlface_arrow_button(dc, down, 1, false, enabled);
    } else {
        ctlface_arrow_button(dc, b, 1, m.calendar != 0, enabled);
    }
    ctlface_end(h, &ps, print);
}

// ---- Messages ----

bool picker_valid_time(const QwSystemTime &t) {
    return t.wMonth >= 1 && t.wMonth <= 12 && t.wDay >= 1 && t.wDay <= comctl_month_length(t.wYear, t.wMonth) &&
           t.wHour < 24 && t.wMinute < 60 && t.wSecond < 60 && t.wYear >= 1601;
}

int64_t picker_set_time(QwHwnd h, PickerModel &m, uint64_t flag, const QwSystemTime *t) {
    if ((int64_t)flag == GDT_NONE) {
        if (!(picker_style(h) & DTS_SHOWNONE)) return 0;
        m.has_date = false;
    } else {
        if (!t || !picker_valid_time(*t) || !picker_in_range(m, comctl_day_number(*t))) return 0;
        m.value = *t;
        comctl_date_of(comctl_day_number(*t), &m.value);
        m.has_date = true;
    }
    qw_invalidate_rect(h, nullptr, true);
    if (m.calendar && m.has_date) qw_send(m.calendar, MCM_SETCURSEL, 0, (int64_t)(intptr_t)&m.value);
    return 1;
}

}  // namespace

int64_t qw_datetime_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    PickerModel *mp = sysclass_model(picker_models, h, msg);
    if (!mp) return qw_def_window_proc(h, msg, wp, lp);
    if (!qw_window(h)) return 0;
    PickerModel &m = *mp;
    QwSystemTime *st = (QwSystemTime *)(intptr_t)lp;
    switch (msg) {
    case WM_CREATE:
        qw_get_local_time(&m.value);
        m.value.wMilliseconds = 0;
        return 0;
    case DTM_GETSYSTEMTIME:
        if (!st) return GDT_ERROR;
        if (!m.has_date) return GDT_NONE;
        *st = m.value;
        return GDT_VALID;
    case DTM_SETSYSTEMTIME: return picker_set_time(h, m, wp, st);
    case DTM_GETRANGE:
        if (!st) return 0;
        if (m.range_flags & GDTR_MIN) comctl_date_of(m.min_day, &st[0]);
        if (m.range_flags & GDTR_MAX) comctl_date_of(m.max_day, &st[1]);
        return m.range_flags;
    case DTM_SETRANGE:
        if (!st && wp) return 0;
        m.range_flags = (uint32_t)wp & (GDTR_MIN | GDTR_MAX);
        if (m.range_flags & GDTR_MIN) m.min_day = comctl_day_number(st[0]);
        if (m.range_flags & GDTR_MAX) m.max_day = comctl_day_number(st[1]);
        if (m.calendar) qw_send(m.calendar, MCM_SETRANGE, wp, lp);
        return 1;
    case DTM_SETFORMATW: {
        const char16_t *s = (const char16_t *)(intptr_t)lp;
        m.custom = s != nullptr;
        m.picture = s ? s : u"";
        m.field = -1;
        qw_invalidate_rect(h, nullptr, true);
        return 1;
    }
    case DTM_SETMCCOLOR: {
        if (wp > 5) return -1;
        QwColor old = m.mc_colors[wp];
        m.mc_colors[wp] = (QwColor)lp;
        m.mc_set[wp] = true;
        if (m.calendar) qw_send(m.calendar, MCM_SETCOLOR, wp, lp);
        return (int64_t)old;
    }
    case DTM_GETMCCOLOR: return wp > 5 ? -1 : (int64_t)m.mc_colors[wp];
    case DTM_SETMCFONT: m.mc_font = (QwGdiObj)wp; return 0;
    case DTM_GETMCFONT: return (int64_t)m.mc_font;
    case DTM_GETMONTHCAL: return (int64_t)m.calendar;
    case DTM_CLOSEMONTHCAL: picker_close(h, m); return 0;
    case WM_NOTIFY: {
        const QwNmhdr *n = (const QwNmhdr *)(intptr_t)lp;
        if (n && n->from == m.calendar && n->code == MCN_SELECT) picker_chosen(h, m, (const QwNmSelChange *)n);
        return 0;
    }
    case WM_LBUTTONDOWN: picker_click(h, m, lp); return 0;
    case WM_KEYDOWN: picker_key(h, m, (int32_t)wp, (qw_get_key_state(VK_MENU) & 0x8000) != 0); return 0;
    case WM_SYSKEYDOWN: picker_key(h, m, (int32_t)wp, true); return 0;
    case WM_SETFOCUS: case WM_KILLFOCUS: case WM_ENABLE: case WM_STYLECHANGED:
        qw_invalidate_rect(h, nullptr, true);
        return qw_def_window_proc(h, msg, wp, lp);
    case WM_DESTROY:
        if (m.calendar) qw_destroy_window(std::exchange(m.calendar, (QwHwnd)0));
        return 0;
    case WM_PAINT: picker_paint(h, m); return 0;
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH: {
        // The text shown (none without a date).
        std::u16string s = m.has_date ? picker_text(h, m) : u"";
        if (msg == WM_GETTEXTLENGTH) return (int64_t)s.size();
        char16_t *out = (char16_t *)(intptr_t)lp;
        if (!out || wp == 0) return 0;
        size_t n = std::min(s.size(), (size_t)wp - 1);
        std::copy(s.begin(), s.begin() + (ptrdiff_t)n, out);
        out[n] = 0;
        return (int64_t)n;
    }
    case WM_PRINT:
        return ctlface_print(h, (QwHdc)wp, lp, [](QwHwnd w, QwHdc dc, const void *model) {
            picker_paint(w, *static_cast<const PickerModel *>(model), dc);
        }, &m);
    default: return qw_def_window_proc(h, msg, wp, lp);
    }
}

std::u16string qwt_datetime_text(QwHwnd h) {
    auto it = picker_models.find(h);
    if (it == picker_models.end() || !it->second.has_date) return u"";
    return picker_text(h, it->second);
}
