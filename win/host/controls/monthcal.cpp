// The month calendar ("SysMonthCal32"): as many month blocks as the window holds (at most
// twelve), each a title, the day names from the first day of the week and six weeks; the first
// block's weeks begin with days of the month before, the last block's end with days of the month
// after (the months "partly shown"). It keeps today, the selection (one day, or a range of at most
// the maximum count with MCS_MULTISELECT), the first month shown, the month delta, the limits, six
// colours and the day states (bold days) of the months shown. Dates are day numbers inside.
//
// The user: a click on a day selects it (Shift extends a range from the anchor) and sends
// MCN_SELCHANGE then MCN_SELECT; a day outside the limits is not taken; a click on a title arrow
// scrolls by the month delta (by default the months shown whole); the today line selects
// today. The arrow keys move a single selection by a day or a week, Page Up and Page Down by a
// month. Whenever the months shown change, a calendar with MCS_DAYSTATE asks its parent for
// their day states (MCN_GETDAYSTATE) and shows the masks answered. The date helpers of comctl.h
// and qw_get_local_time live here too.
//
// Holds: the month calendar model (qw_monthcal_proc): month blocks as many as fit, today, one day
// or a range selected, limits, colours, month delta, MCN_SELCHANGE and MCN_SELECT on clicks and
// keys, MCN_GETDAYSTATE when the months shown change, bold days; the date helpers of comctl.h
// (comctl_day_number, comctl_date_of, comctl_month_length, qw_get_local_time).
#include <algorithm>
#include <ctime>
#include <unordered_map>
#include <utility>

#include "com/idn.h"
#include "host/controls/comctl.h"
#include "host/controls/ctlface.h"
#include "host/draw/dc.h"
#include "host/draw/font.h"
#include "host/draw/syscolor.h"
#include "host/draw/text.h"
#include "host/window/keyboard.h"
#include "host/window/msgloop.h"

// ---- Dates ----

const char16_t *const QwDayNames[7] = {u"Sunday", u"Monday", u"Tuesday", u"Wednesday", u"Thursday", u"Friday",
                                       u"Saturday"};
const char16_t *const QwMonthNames[12] = {u"January", u"February", u"March",     u"April",   u"May",      u"June",
                                          u"July",    u"August",   u"September", u"October", u"November", u"December"};

int32_t comctl_day_number(const QwSystemTime &t) {
    int32_t day = 0;
    idn_from_date(&day, t.wYear, std::clamp<int>(t.wMonth, 1, 12), t.wDay);
    return day;
}

void comctl_date_of(int32_t day, QwSystemTime *t) {
    int year = 1600, month = 2, mday = 1;
    if (day >= -IDN_DAY1600_SHIFT) day1600_to_date(day + IDN_DAY1600_SHIFT, &year, &month, &mday);
    t->wYear = (uint16_t)year;
    t->wMonth = (uint16_t)(month + 1);
    t->wDay = (uint16_t)mday;
    t->wDayOfWeek = (uint16_t)(((day % 7) + 7) % 7);
}

int32_t comctl_month_length(int32_t year, int32_t month) {
    for (int32_t n = 31; n > 28; n--)
        if (date_day_valid(year, month, n)) return n;
    return 28;
}

void qw_get_local_time(QwSystemTime *t) {
    time_t now = time(nullptr);
    struct tm tm;
    localtime_r(&now, &tm);
    int64_t ms;
    if (qw_clock_is_virtual()) {
        ms = (int64_t)(qw_now_ms() % 86400000u);
    } else {
        ms = ((int64_t)tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec) * 1000;
    }
    QwSystemTime s{};
    s.wYear = (uint16_t)(tm.tm_year + 1900);
    s.wMonth = (uint16_t)(tm.tm_mon + 1);
    s.wDay = (uint16_t)tm.tm_mday;
    comctl_date_of(comctl_day_number(s), &s);
    s.wHour = (uint16_t)(ms / 3600000);
    s.wMinute = (uint16_t)(ms / 60000 % 60);
    s.wSecond = (uint16_t)(ms / 1000 % 60);
    s.wMilliseconds = (uint16_t)(ms % 1000);
    *t = s;
}

namespace {

// The earliest day a calendar takes: 1 January 1601 (later than any date it cannot convert).
constexpr int32_t MONTHCAL_FIRST_DAY = -109206;
// The parts of a month block, at 96 dots per inch.
constexpr int32_t MC_TITLE = 24, MC_NAMES = 16, MC_ROW = 16, MC_CELL = 31, MC_MARGIN = 4, MC_TODAY = 24,
                  MC_ARROW = 16, MC_WEEKS = 6;

int32_t monthcal_month_key(int32_t year, int32_t month) { return year * 12 + (month - 1); }
int32_t monthcal_first_of(int32_t key) {
    QwSystemTime t{};
    t.wYear = (uint16_t)(key / 12);
    t.wMonth = (uint16_t)(key % 12 + 1);
    t.wDay = 1;
    return comctl_day_number(t);
}
int32_t monthcal_key_of(int32_t day) {
    QwSystemTime t{};
    comctl_date_of(day, &t);
    return monthcal_month_key(t.wYear, t.wMonth);
}

struct MonthModel {
    int32_t first_month = 0;  // month key of the first month shown whole (0: not placed yet)
    int32_t today = 0;        // 0 until set or first read: the local date
    bool today_set = false;
    int32_t sel_start = 0, sel_end = 0, anchor = 0;
    int32_t max_sel = 7;
    int32_t first_day = 6;  // 0 Monday … 6 Sunday
    int32_t delta = 0;      // 0: the months shown whole
    uint32_t range_flags = 0;
    int32_t min_day = 0, max_day = 0;
    QwColor colors[6] = {};
    bool colors_set[6] = {};
    int32_t shown = 0;  // the blocks the last size showed (0 before the first)
    // The day-state masks of the months, by month key.
    std::unordered_map<int32_t, uint32_t> day_states;
};
std::unordered_map<QwHwnd, MonthModel> monthcal_models;

uint32_t monthcal_style(QwHwnd h) { return (uint32_t)qw_get_window_long(h, GWL_STYLE); }
bool monthcal_multi(QwHwnd h) { return (monthcal_style(h) & MCS_MULTISELECT) != 0; }

int32_t monthcal_today(const MonthModel &m) {
    if (m.today_set) return m.today;
    QwSystemTime t;
    qw_get_local_time(&t);
    return comctl_day_number(t);
}

int32_t monthcal_block_width(QwHwnd h) {
    return QW_MONTH_WIDTH + ((monthcal_style(h) & MCS_WEEKNUMBERS) ? QW_WEEKNUMBER_WIDTH : 0);
}
constexpr int32_t MC_BLOCK_HEIGHT = MC_TITLE + MC_NAMES + MC_WEEKS * MC_ROW;  // without the today line
int32_t monthcal_today_height(QwHwnd h) { return (monthcal_style(h) & MCS_NOTODAY) ? 8 : MC_TODAY; }

struct MonthLayout {
    int32_t cols, rows, count;  // the blocks shown
    int32_t block_w;
};
MonthLayout monthcal_layout(QwHwnd h) {
    QwRect c;
    qw_get_client_rect(h, &c);
    MonthLayout l{};
    l.block_w = monthcal_block_width(h);
    l.cols = std::max(1, qw_rect_width(c) / l.block_w);
    l.rows = std::max(1, (qw_rect_height(c) - monthcal_today_height(h)) / MC_BLOCK_HEIGHT);
    while (l.cols * l.rows > 12) (l.rows > 1 ? l.rows : l.cols)--;
    l.count = l.cols * l.rows;
    return l;
}

// The weekday column (0 the first day of the week) of a day.
int32_t monthcal_column(const MonthModel &m, int32_t day) {
    int32_t monday0 = ((day % 7) + 7 + 6) % 7;  // day 1 (1 January 1900) was a Monday
    return (monday0 - m.first_day + 7) % 7;
}
// The first day shown in a month's block: its first week always begins before the month.
int32_t monthcal_grid_start(const MonthModel &m, int32_t key) {
    int32_t first = monthcal_first_of(key);
    int32_t col = monthcal_column(m, first);
    return first - (col ? col : 7);
}

// The first and last days shown: the whole months (visible) or with the partly shown ones.
void monthcal_shown(QwHwnd h, const MonthModel &m, bool partial, int32_t *first, int32_t *last, int32_t *months) {
    MonthLayout l = monthcal_layout(h);
    int32_t last_key = m.first_month + l.count - 1;
    if (partial) {
        *first = monthcal_grid_start(m, m.first_month);
        *last = monthcal_grid_start(m, last_key) + 7 * MC_WEEKS - 1;
        *months = l.count + 2;
    } else {
        *first = monthcal_first_of(m.first_month);
        *last = monthcal_first_of(last_key + 1) - 1;
        *months = l.count;
    }
}

bool monthcal_in_range(const MonthModel &m, int32_t day) {
    if (day < MONTHCAL_FIRST_DAY) return false;
    if ((m.range_flags & GDTR_MIN) && day < m.min_day) return false;
    if ((m.range_flags & GDTR_MAX) && day > m.max_day) return false;
    return true;
}

// Asks the parent for the day states of the months shown (MCS_DAYSTATE only) and keeps them.
void monthcal_ask_day_states(QwHwnd h, MonthModel &m) {
    m.day_states.clear();
    if (!(monthcal_style(h) & MCS_DAYSTATE)) return;
    int32_t first, last, months;
    monthcal_shown(h, m, true, &first, &last, &months);
    QwNmDayState n{};
    comctl_date_of(monthcal_first_of(monthcal_key_of(first)), &n.start);
    n.count = months;
    comctl_notify(h, &n.hdr, MCN_GETDAYSTATE);
    auto it = monthcal_models.find(h);  // the parent may have destroyed the calendar
    if (it == monthcal_models.end() || !n.day_state) return;
    int32_t key = monthcal_key_of(first);
    for (int32_t i = 0; i < months && i < QW_MONTHS_MAX; i++) it->second.day_states[key + i] = n.day_state[i];
}

// Shows the months from key on; asks for their day states when they changed.
void monthcal_show_from(QwHwnd h, MonthModel &m, int32_t key) {
    if (key == m.first_month) return;
    m.first_month = key;
    qw_invalidate_rect(h, nullptr, true);
    monthcal_ask_day_states(h, m);
}

// Brings a day into the months shown whole (scrolling as little as it can).
void monthcal_show_day(QwHwnd h, MonthModel &m, int32_t day) {
    int32_t key = monthcal_key_of(day), count = monthcal_layout(h).count;
    if (key < m.first_month) monthcal_show_from(h, m, key);
    else if (key >= m.first_month + count) monthcal_show_from(h, m, key - count + 1);
}

void monthcal_place(MonthModel &m) {
    if (m.first_month) return;
    m.sel_start = m.sel_end = m.anchor = monthcal_today(m);
    m.first_month = monthcal_key_of(m.sel_start);
}

void monthcal_tell_selection(QwHwnd h, const MonthModel &m) {
    QwNmSelChange n{};
    comctl_date_of(m.sel_start, &n.start);
    comctl_date_of(m.sel_end, &n.end);
    comctl_notify(h, &n.hdr, MCN_SELCHANGE);
    if (!monthcal_models.count(h)) return;
    comctl_date_of(m.sel_start, &n.start);
    comctl_date_of(m.sel_end, &n.end);
    comctl_notify(h, &n.hdr, MCN_SELECT);
}

// The user chose a day (extend: Shift held on a range calendar).
void monthcal_choose(QwHwnd h, MonthModel &m, int32_t day, bool extend) {
    if (!monthcal_in_range(m, day)) return;
    if (extend && monthcal_multi(h)) {
        int32_t lo = std::min(m.anchor, day), hi = std::max(m.anchor, day);
        if (hi - lo + 1 > m.max_sel) (day < m.anchor ? lo : hi) = day < m.anchor ? m.anchor - m.max_sel + 1 : m.anchor + m.max_sel - 1;
        m.sel_start = lo;
        m.sel_end = hi;
    } else {
        m.sel_start = m.sel_end = m.anchor = day;
    }
    monthcal_show_day(h, m, day);
    qw_invalidate_rect(h, nullptr, true);
    monthcal_tell_selection(h, m);
}

void monthcal_scroll(QwHwnd h, MonthModel &m, int32_t by) { monthcal_show_from(h, m, m.first_month + by); }
int32_t monthcal_delta(QwHwnd h, const MonthModel &m) { return m.delta ? m.delta : monthcal_layout(h).count; }

// The block (from 0) and the point's place in it; -1 outside every block.
int32_t monthcal_block_at(QwHwnd h, QwPoint p, QwPoint *in) {
    MonthLayout l = monthcal_layout(h);
    if (p.x < 0 || p.y < 0) return -1;
    int32_t col = p.x / l.block_w, row = p.y / MC_BLOCK_HEIGHT;
    if (col >= l.cols || row >= l.rows) return -1;
    in->x = p.x - col * l.block_w;
    in->y = p.y - row * MC_BLOCK_HEIGHT;
    return row * l.cols + col;
}
int32_t monthcal_days_left(QwHwnd h) {
    return MC_MARGIN + ((monthcal_style(h) & MCS_WEEKNUMBERS) ? QW_WEEKNUMBER_WIDTH : 0);
}

uint32_t monthcal_title_part(QwHwnd h, int32_t key, int32_t x, int32_t width);

uint32_t monthcal_hit(QwHwnd h, MonthModel &m, QwPoint p, int32_t *day) {
    MonthLayout l = monthcal_layout(h);
    QwPoint in;
    int32_t block = monthcal_block_at(h, p, &in);
    if (block < 0) {
        if (p.y >= l.rows * MC_BLOCK_HEIGHT && !(monthcal_style(h) & MCS_NOTODAY)) {
            *day = monthcal_today(m);
            return MCHT_TODAYLINK;
        }
        return MCHT_NOWHERE;
    }
    if (in.y < MC_TITLE) {
        if (block == 0 && in.x < MC_MARGIN + MC_ARROW) return MCHT_TITLEBTNPREV;
        if (block == l.cols - 1 && in.x >= l.block_w - MC_MARGIN - MC_ARROW) return MCHT_TITLEBTNNEXT;
        return monthcal_title_part(h, m.first_month + block, in.x, l.block_w);
    }
    // A day's name reports a day of its column (its weekday), a week number the week's first day.
    int32_t x = in.x - monthcal_days_left(h), key = m.first_month + block;
    int32_t col = std::clamp(x / MC_CELL, 0, 6), row = std::clamp((in.y - MC_TITLE - MC_NAMES) / MC_ROW, 0, MC_WEEKS - 1);
    *day = monthcal_grid_start(m, key) + 7 * row + (x < 0 ? 0 : col);
    if (in.y < MC_TITLE + MC_NAMES) return MCHT_CALENDARDAY;
    if (x < 0) return MCHT_CALENDARWEEKNUM;
    int32_t day_key = monthcal_key_of(*day);
    if (day_key == key) return MCHT_CALENDARDATE;
    // Days of the months before and after count only in the first and last blocks.
    if (day_key < key) return block == 0 ? MCHT_CALENDARDATEPREV : MCHT_CALENDAR;
    return block == l.count - 1 ? MCHT_CALENDARDATENEXT : MCHT_CALENDAR;
}

void monthcal_click(QwHwnd h, MonthModel &m, uint64_t keys, int64_t lp) {
    QwPoint p{(int16_t)(lp & 0xFFFF), (int16_t)((lp >> 16) & 0xFFFF)};
    int32_t day = 0;
    switch (monthcal_hit(h, m, p, &day)) {
    case MCHT_TITLEBTNPREV: monthcal_scroll(h, m, -monthcal_delta(h, m)); break;
    case MCHT_TITLEBTNNEXT: monthcal_scroll(h, m, monthcal_delta(h, m)); break;
    case MCHT_CALENDARDATE: case MCHT_CALENDARDATEPREV: case MCHT_CALENDARDATENEXT: case MCHT_TODAYLINK:
        monthcal_choose(h, m, day, (keys & MK_SHIFT) != 0);
        break;
    default: break;
    }
}

void monthcal_key(QwHwnd h, MonthModel &m, uint64_t vk) {
    int32_t by = 0;
    switch ((int32_t)vk) {
    case VK_LEFT: by = -1; break;
    case VK_RIGHT: by = 1; break;
    case VK_UP: by = -7; break;
    case VK_DOWN: by = 7; break;
    case VK_PRIOR: case VK_NEXT: {
        QwSystemTime t;
        comctl_date_of(m.sel_start, &t);
        int32_t key = monthcal_key_of(m.sel_start) + (vk == VK_PRIOR ? -1 : 1);
        int32_t day = std::min<int32_t>(t.wDay, comctl_month_length(key / 12, key % 12 + 1));
        monthcal_choose(h, m, monthcal_first_of(key) + day - 1, false);
        return;
    }
    default: return;
    }
    monthcal_choose(h, m, m.sel_start + by, false);
}

// ---- Painting ----

QwColor monthcal_color(const MonthModel &m, int32_t which) {
    static const int32_t system[6] = {COLOR_WINDOW, COLOR_WINDOWTEXT, COLOR_ACTIVECAPTION, COLOR_CAPTIONTEXT,
                                      COLOR_WINDOW, COLOR_GRAYTEXT};
    return m.colors_set[which] ? m.colors[which] : qw_get_sys_color(system[which]);
}

std::u16string monthcal_number(int32_t n) {
    std::u16string s;
    do s.insert(s.begin(), (char16_t)(u'0' + n % 10)); while (n /= 10);
    return s;
}

void monthcal_fill(QwHdc dc, const QwRect &r, QwColor c) {
    QwGdiObj b = qw_create_solid_brush(c);
    qw_fill_rect(dc, &r, b);
    qw_delete_object(b);
}

void monthcal_text(QwHdc dc, const std::u16string &s, QwRect r, QwColor c, uint32_t format = DT_CENTER) {
    qw_set_text_color(dc, c);
    qw_draw_text(dc, s.c_str(), (int32_t)s.size(), &r, format | DT_SINGLELINE | DT_VCENTER);
}

// A month's title: its name and year.
std::u16string monthcal_title(int32_t key) { return std::u16string(QwMonthNames[key % 12]) + u" " + monthcal_number(key / 12); }

// Where x (from the block's left) lies in the title of month key, centred in width as painted:
// on the month's name, on the year, or on neither.
uint32_t monthcal_title_part(QwHwnd h, int32_t key, int32_t x, int32_t width) {
    QwHdc dc = qw_get_dc(h);
    if (!dc) return MCHT_TITLEBK;
    std::u16string month = QwMonthNames[key % 12], whole = monthcal_title(key);
    QwSize name{0, 0}, all{0, 0};
    qw_get_text_extent_point32(dc, month.c_str(), (int32_t)month.size(), &name);
    qw_get_text_extent_point32(dc, whole.c_str(), (int32_t)whole.size(), &all);
    QwSize year{0, 0};
    std::u16string digits = monthcal_number(key / 12);
    qw_get_text_extent_point32(dc, digits.c_str(), (int32_t)digits.size(), &year);
    qw_release_dc(h, dc);
    int32_t left = (width - all.cx) / 2, right = left + all.cx;
    if (x >= left && x < left + name.cx) return MCHT_TITLEMONTH;
    if (x >= right - year.cx && x < right) return MCHT_TITLEYEAR;
    return MCHT_TITLEBK;
}

// A day's number in the window's font made bold (the font is the caller's to free).
QwGdiObj monthcal_bold_font(QwHdc dc) {
    QwLogFont lf = font_logfont(font_of_dc(dc));
    lf.lfWeight = FW_BOLD;
    return qw_create_font_indirect(&lf);
}

void monthcal_paint_block(QwHwnd h, QwHdc dc, const MonthModel &m, int32_t block, const MonthLayout &l, QwGdiObj bold) {
    int32_t key = m.first_month + block;
    int32_t ox = (block % l.cols) * l.block_w, oy = (block / l.cols) * MC_BLOCK_HEIGHT;
    QwRect area{ox, oy, ox + l.block_w, oy + MC_BLOCK_HEIGHT};
    monthcal_fill(dc, area, monthcal_color(m, MCSC_MONTHBK));
    QwRect title{ox, oy, ox + l.block_w, oy + MC_TITLE};
    monthcal_fill(dc, title, monthcal_color(m, MCSC_TITLEBK));
    monthcal_text(dc, monthcal_title(key), title, monthcal_color(m, MCSC_TITLETEXT));
    if (block == 0) ctlface_arrow(dc, QwRect{ox + MC_MARGIN, oy + 4, ox + MC_MARGIN + MC_ARROW, oy + MC_TITLE - 4}, 2, true);
    if (block == l.cols - 1)
        ctlface_arrow(dc, QwRect{ox + l.block_w - MC_MARGIN - MC_ARROW, oy + 4, ox + l.block_w - MC_MARGIN, oy + MC_TITLE - 4}, 3,
                      true);
    int32_t left = ox + monthcal_days_left(h);
    for (int32_t c = 0; c < 7; c++) {
        std::u16string name(QwDayNames[(c + m.first_day + 1) % 7], 2);
        monthcal_text(dc, name, QwRect{left + c * MC_CELL, oy + MC_TITLE, left + (c + 1) * MC_CELL, oy + MC_TITLE + MC_NAMES},
                      monthcal_color(m, MCSC_TEXT));
    }
    int32_t start = monthcal_grid_start(m, key), today = monthcal_today(m);
    bool circle = !(monthcal_style(h) & MCS_NOTODAYCIRCLE);
    for (int32_t i = 0; i < 7 * MC_WEEKS; i++) {
        int32_t day = start + i, day_key = monthcal_key_of(day);
        bool own = day_key == key;
        if (!own && !(block == 0 && day_key < key) && !(block == l.count - 1 && day_key > key)) continue;
        QwRect cell{left + (i % 7) * MC_CELL, oy + MC_TITLE + MC_NAMES + (i / 7) * MC_ROW, 0, 0};
        cell.right = cell.left + MC_CELL;
        cell.bottom = cell.top + MC_ROW;
        QwColor text = own ? monthcal_color(m, MCSC_TEXT) : monthcal_color(m, MCSC_TRAILINGTEXT);
        if (own && day >= m.sel_start && day <= m.sel_end) {
            monthcal_fill(dc, cell, qw_get_sys_color(COLOR_HIGHLIGHT));
            text = qw_get_sys_color(COLOR_HIGHLIGHTTEXT);
        }
        if (own && day == today && circle) qw_frame_rect(dc, &cell, qw_get_sys_color_brush(COLOR_HIGHLIGHT));
        QwSystemTime t;
        comctl_date_of(day, &t);
        auto ds = m.day_states.find(day_key);
        bool is_bold = ds != m.day_states.end() && (ds->second >> (t.wDay - 1) & 1);
        QwGdiObj old = is_bold ? qw_select_object(dc, bold) : 0;
        monthcal_text(dc, monthcal_number(t.wDay), cell, text);
        if (is_bold) qw_select_object(dc, old);
    }
}

void monthcal_paint(QwHwnd h, MonthModel &m) {
    QwPaint ps;
    QwRect client;
    QwHdc dc = ctlface_begin(h, &ps, &client, 0);
    if (!dc) return;
    monthcal_fill(dc, client, monthcal_color(m, MCSC_BACKGROUND));
    qw_set_bk_mode(dc, TRANSPARENT);
    MonthLayout l = monthcal_layout(h);
    QwGdiObj bold = monthcal_bold_font(dc);
    for (int32_t b = 0; b < l.count; b++) monthcal_paint_block(h, dc, m, b, l, bold);
    qw_delete_object(bold);
    if (!(monthcal_style(h) & MCS_NOTODAY)) {
        QwSystemTime t;
        comctl_date_of(monthcal_today(m), &t);
        std::u16string line = u"Today: " + monthcal_number(t.wYear) + (t.wMonth < 10 ? u"-0" : u"-") +
                              monthcal_number(t.wMonth) + (t.wDay < 10 ? u"-0" : u"-") + monthcal_number(t.wDay);
        QwRect r{MC_MARGIN, l.rows * MC_BLOCK_HEIGHT, client.right, l.rows * MC_BLOCK_HEIGHT + MC_TODAY};
        monthcal_text(dc, line, r, monthcal_color(m, MCSC_TEXT), DT_LEFT);
    }
    qw_end_paint(h, &ps);
}

// ---- Messages ----

int64_t monthcal_get_range(const MonthModel &m, QwSystemTime *pair) {
    if (!pair) return 0;
    if (m.range_flags & GDTR_MIN) comctl_date_of(m.min_day, &pair[0]);
    if (m.range_flags & GDTR_MAX) comctl_date_of(m.max_day, &pair[1]);
    return m.range_flags;
}

int64_t monthcal_set_range(QwHwnd h, MonthModel &m, uint32_t flags, const QwSystemTime *pair) {
    if (!pair && flags) return 0;
    int32_t lo = (flags & GDTR_MIN) ? comctl_day_number(pair[0]) : 0, hi = (flags & GDTR_MAX) ? comctl_day_number(pair[1]) : 0;
    if ((flags & GDTR_MIN) && (flags & GDTR_MAX) && hi < lo) return 0;
    m.range_flags = flags & (GDTR_MIN | GDTR_MAX);
    m.min_day = lo;
    m.max_day = hi;
    // The selection is kept inside the limits.
    if ((m.range_flags & GDTR_MIN) && m.sel_start < lo) m.sel_start = m.anchor = lo, m.sel_end = std::max(m.sel_end, lo);
    if ((m.range_flags & GDTR_MAX) && m.sel_end > hi) m.sel_end = hi, m.sel_start = std::min(m.sel_start, hi);
    qw_invalidate_rect(h, nullptr, true);
    return 1;
}

int64_t monthcal_set_selection(QwHwnd h, MonthModel &m, int32_t start, int32_t end) {
    if (end < start || end - start + 1 > m.max_sel || !monthcal_in_range(m, start) || !monthcal_in_range(m, end)) return 0;
    m.sel_start = m.anchor = start;
    m.sel_end = end;
    monthcal_show_day(h, m, start);
    qw_invalidate_rect(h, nullptr, true);
    return 1;
}

int64_t monthcal_month_range(QwHwnd h, const MonthModel &m, uint64_t which, QwSystemTime *pair) {
    int32_t first, last, months;
    monthcal_shown(h, m, which == GMR_DAYSTATE, &first, &last, &months);
    if (pair) {
        comctl_date_of(first, &pair[0]);
        comctl_date_of(last, &pair[1]);
    }
    return months;
}

int64_t monthcal_set_day_state(QwHwnd h, MonthModel &m, int32_t count, const uint32_t *masks) {
    int32_t first, last, months;
    monthcal_shown(h, m, true, &first, &last, &months);
    if (!masks || count != months) return 0;
    int32_t key = monthcal_key_of(first);
    m.day_states.clear();
    for (int32_t i = 0; i < count && i < QW_MONTHS_MAX; i++) m.day_states[key + i] = masks[i];
    qw_invalidate_rect(h, nullptr, true);
    return 1;
}

}  // namespace

int64_t qw_monthcal_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    MonthModel *mp = sysclass_model(monthcal_models, h, msg);
    if (!mp) return qw_def_window_proc(h, msg, wp, lp);
    if (!qw_window(h)) return 0;
    MonthModel &m = *mp;
    monthcal_place(m);
    QwSystemTime *st = (QwSystemTime *)(intptr_t)lp;
    switch (msg) {
    case MCM_GETCURSEL:
        if (monthcal_multi(h) || !st) return 0;
        comctl_date_of(m.sel_start, st);
        return 1;
    case MCM_SETCURSEL: {
        if (monthcal_multi(h) || !st) return 0;
        int32_t day = comctl_day_number(*st);
        return monthcal_set_selection(h, m, day, day);
    }
    case MCM_GETSELRANGE:
        if (!monthcal_multi(h) || !st) return 0;
        comctl_date_of(m.sel_start, &st[0]);
        comctl_date_of(m.sel_end, &st[1]);
        return 1;
    case MCM_SETSELRANGE:
        if (!monthcal_multi(h) || !st) return 0;
        return monthcal_set_selection(h, m, comctl_day_number(st[0]), comctl_day_number(st[1]));
    case MCM_GETMAXSELCOUNT: return m.max_sel;
    case MCM_SETMAXSELCOUNT:
        if ((int64_t)wp < 1 || !monthcal_multi(h)) return 0;
        m.max_sel = (int32_t)wp;
        return 1;
    case MCM_GETMONTHRANGE: return monthcal_month_range(h, m, wp, st);
    case MCM_SETDAYSTATE: return monthcal_set_day_state(h, m, (int32_t)wp, (const uint32_t *)(intptr_t)lp);
    case MCM_GETMINREQRECT: {
        QwRect *r = (QwRect *)(intptr_t)lp;
        if (!r) return 0;
        *r = QwRect{0, 0, monthcal_block_width(h), MC_BLOCK_HEIGHT + monthcal_today_height(h)};
        return 1;
    }
    case MCM_SETCOLOR: {
        if (wp > 5) return -1;
        QwColor old = monthcal_color(m, (int32_t)wp);
        m.colors[wp] = (QwColor)lp;
        m.colors_set[wp] = true;
        qw_invalidate_rect(h, nullptr, true);
        return (int64_t)old;
    }
    case MCM_GETCOLOR: return wp > 5 ? -1 : (int64_t)monthcal_color(m, (int32_t)wp);
    case MCM_SETTODAY:
        m.today_set = st != nullptr;
        if (st) m.today = comctl_day_number(*st);
        qw_invalidate_rect(h, nullptr, true);
        return 0;
    case MCM_GETTODAY:
        if (!st) return 0;
        comctl_date_of(monthcal_today(m), st);
        return 1;
    case MCM_HITTEST: {
        QwMcHitTest *t = (QwMcHitTest *)(intptr_t)lp;
        if (!t) return -1;
        int32_t day = 0;
        t->hit = monthcal_hit(h, m, t->pt, &day);
        if (day) comctl_date_of(day, &t->st);
        return t->hit;
    }
    case MCM_SETFIRSTDAYOFWEEK: {
        int32_t old = m.first_day;
        m.first_day = std::clamp<int32_t>((int32_t)lp, 0, 6);
        qw_invalidate_rect(h, nullptr, true);
        return old;
    }
    case MCM_GETFIRSTDAYOFWEEK: return m.first_day;
    case MCM_GETRANGE: return monthcal_get_range(m, st);
    case MCM_SETRANGE: return monthcal_set_range(h, m, (uint32_t)wp, st);
    case MCM_GETMONTHDELTA: return monthcal_delta(h, m);
    case MCM_SETMONTHDELTA: return std::exchange(m.delta, std::max(0, (int32_t)wp));
    case CCM_SETUNICODEFORMAT: return 1;
    case CCM_GETUNICODEFORMAT: return 1;
    case WM_LBUTTONDOWN:
        qw_set_focus(h);
        monthcal_click(h, m, wp, lp);
        return 0;
    case WM_KEYDOWN: monthcal_key(h, m, wp); return 0;
    case WM_SIZE: {
        // A new size may show other months: their day states are asked for (not at the first
        // size, which the window is made with).
        int32_t count = monthcal_layout(h).count;
        qw_invalidate_rect(h, nullptr, true);
        if (m.shown && m.shown != count) monthcal_ask_day_states(h, m);
        m.shown = count;
        return 0;
    }
    case WM_PAINT: monthcal_paint(h, m); return 0;
    default: return qw_def_window_proc(h, msg, wp, lp);
    }
}
