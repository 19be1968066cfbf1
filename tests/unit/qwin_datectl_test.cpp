// qwin's date controls and up-down: the day numbers of the models, the month calendar
// (months shown, selection, scrolling and its day-state requests, the bold days), the date and
// time picker (value, check box, formats, keys, the drop-down calendar) and the up-down control
// (deltas, the held arrow's acceleration on the virtual clock), driven by messages and the test
// driver's clicks and keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/controls/comctl.h"
#include "host/draw/font.h"
#include "host/window/input.h"
#include "host/window/keyboard.h"
#include "host/window/msgloop.h"
#include "host/window/qwin_test.h"
#include "host/window/user.h"
#include "qwtest.h"

namespace {

// What the parent heard of WM_NOTIFY and the scroll messages.
struct QwdcHeard {
    int32_t code;
    int32_t first = 0, second = 0;  // dates as day numbers, or the up-down's position and delta
    int32_t count = 0;
    uint32_t flags = 0;
    QwHwnd month_calendar = 0;  // DTN_DROPDOWN: what DTM_GETMONTHCAL answered then
};
std::vector<QwdcHeard> qwdc_heard;
uint32_t qwdc_masks[QW_MONTHS_MAX];  // answered to MCN_GETDAYSTATE
bool qwdc_answer_masks = false;
int64_t qwdc_refuse_delta = 0;

int64_t qwdc_parent_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == WM_VSCROLL) qwdc_heard.push_back({1000 + (int32_t)(wp & 0xFFFF), (int32_t)(wp >> 16)});
    if (msg != WM_NOTIFY) return qw_def_window_proc(h, msg, wp, lp);
    QwNmhdr *n = (QwNmhdr *)(intptr_t)lp;
    QwdcHeard e{n->code};
    switch (n->code) {
    case MCN_SELCHANGE: case MCN_SELECT: {
        QwNmSelChange *s = (QwNmSelChange *)n;
        e.first = comctl_day_number(s->start);
        e.second = comctl_day_number(s->end);
        break;
    }
    case MCN_GETDAYSTATE: {
        QwNmDayState *d = (QwNmDayState *)n;
        e.first = comctl_day_number(d->start);
        e.count = d->count;
        if (qwdc_answer_masks) d->day_state = qwdc_masks;
        break;
    }
    case DTN_DATETIMECHANGE: {
        QwNmDateTimeChange *d = (QwNmDateTimeChange *)n;
        e.flags = d->flags;
        e.first = comctl_day_number(d->st);
        e.second = d->st.wHour;
        break;
    }
    case DTN_DROPDOWN: e.month_calendar = (QwHwnd)qw_send(n->from, DTM_GETMONTHCAL, 0, 0); break;
    case UDN_DELTAPOS: {
        QwNmUpDown *u = (QwNmUpDown *)n;
        e.first = u->pos;
        e.second = u->delta;
        qwdc_heard.push_back(e);
        return qwdc_refuse_delta;
    }
    default: break;
    }
    qwdc_heard.push_back(e);
    return 0;
}

QwSystemTime qwdc_date(int32_t day, uint16_t hour = 0) {
    QwSystemTime t{};
    comctl_date_of(day, &t);
    t.wHour = hour;
    return t;
}

std::vector<int32_t> qwdc_codes() {
    std::vector<int32_t> codes;
    for (const QwdcHeard &e : qwdc_heard) codes.push_back(e.code);
    return codes;
}

}  // namespace

class QwDateControls : public ::testing::Test {
protected:
    QwHwnd parent = 0;
    void SetUp() override {
        qwdc_heard.clear();
        qwdc_answer_masks = false;
        qwdc_refuse_delta = 0;
        qwtest_begin(u"QwdcParent", qwdc_parent_proc);
        parent = qw_create_window(0, u"QwdcParent", u"p", WS_VISIBLE, 0, 0, 600, 500, 0, 0, 0);
        ASSERT_NE(parent, 0u);
    }
    void TearDown() override { qwtest_end(); }
    QwHwnd make(const char16_t *cls, uint32_t style, int32_t w, int32_t h) {
        return qw_create_window(0, cls, u"", WS_CHILD | WS_VISIBLE | style, 10, 10, w, h, parent, 7, 0);
    }
    // The client point of a day's cell in a one-month calendar showing its month.
    static QwPoint day_cell(QwHwnd cal, int32_t day) {
        for (int32_t y = 40; y < 136; y += 16)
            for (int32_t x = 4; x < 221; x += 31) {
                QwMcHitTest t{sizeof t, {x + 10, y + 8}, 0, {}};
                if (qw_send(cal, MCM_HITTEST, 0, (int64_t)(intptr_t)&t) == MCHT_CALENDARDATE && comctl_day_number(t.st) == day)
                    return t.pt;
            }
        ADD_FAILURE() << "no cell for day " << day;
        return QwPoint{0, 0};
    }
};

// Day numbers count from 1 January 1900 (day 1, a Monday); 1 March 1600 is the first day they
// convert, every 400-year cycle ending on its leap day.
TEST(QwDates, DayNumbersAndDates) {
    const struct {
        int32_t day;
        uint16_t year, month, mday, weekday;
    } cases[] = {
        {1, 1900, 1, 1, 1},       {0, 1899, 12, 31, 0},     {60, 1900, 3, 1, 4},     {36525, 2000, 1, 1, 6},
        {36584, 2000, 2, 29, 2},  {-109206, 1601, 1, 1, 1}, {-109512, 1600, 3, 1, 3}, {73050, 2100, 1, 1, 5},
    };
    for (const auto &c : cases) {
        QwSystemTime t{};
        t.wHour = 13;
        comctl_date_of(c.day, &t);
        EXPECT_EQ(t.wYear, c.year) << c.day;
        EXPECT_EQ(t.wMonth, c.month) << c.day;
        EXPECT_EQ(t.wDay, c.mday) << c.day;
        EXPECT_EQ(t.wDayOfWeek, c.weekday) << c.day;
        EXPECT_EQ(t.wHour, 13) << "the time of day is left alone";
        EXPECT_EQ(comctl_day_number(t), c.day);
    }
    EXPECT_EQ(comctl_month_length(1900, 2), 28);
    EXPECT_EQ(comctl_month_length(2000, 2), 29);
    EXPECT_EQ(comctl_month_length(2001, 4), 30);
    // The virtual clock gives the time of day.
    qwt_reset();
    qw_clock_advance(((13 * 60 + 5) * 60 + 9) * 1000 + 250);
    QwSystemTime now;
    qw_get_local_time(&now);
    EXPECT_EQ(now.wHour, 13);
    EXPECT_EQ(now.wMinute, 5);
    EXPECT_EQ(now.wSecond, 9);
    EXPECT_EQ(now.wMilliseconds, 250);
    qwt_clock_from_setting();
}

// A new calendar shows today's month with today selected; one month takes 225 by 160 pixels
// (the week numbers add a column); the months partly shown count in the day-state range.
TEST_F(QwDateControls, MonthCalendarShowsTodaysMonth) {
    QwHwnd cal = make(u"SysMonthCal32", 0, 225, 160);
    ASSERT_NE(cal, 0u);
    QwRect need{};
    ASSERT_TRUE(qw_send(cal, MCM_GETMINREQRECT, 0, (int64_t)(intptr_t)&need));
    EXPECT_EQ(qw_rect_width(need), 225);
    EXPECT_EQ(qw_rect_height(need), 160);
    QwSystemTime today, sel, range[2];
    qw_get_local_time(&today);
    ASSERT_TRUE(qw_send(cal, MCM_GETCURSEL, 0, (int64_t)(intptr_t)&sel));
    EXPECT_EQ(comctl_day_number(sel), comctl_day_number(today));
    EXPECT_EQ(qw_send(cal, MCM_GETMONTHRANGE, GMR_VISIBLE, (int64_t)(intptr_t)range), 1);
    EXPECT_EQ(range[0].wMonth, today.wMonth);
    EXPECT_EQ(range[0].wDay, 1);
    EXPECT_EQ(range[1].wDay, comctl_month_length(today.wYear, today.wMonth));
    EXPECT_EQ(qw_send(cal, MCM_GETMONTHRANGE, GMR_DAYSTATE, (int64_t)(intptr_t)range), 3);
    EXPECT_LT(comctl_day_number(range[0]), comctl_day_number(qwdc_date(comctl_day_number(today) - today.wDay + 1)));
    EXPECT_EQ(comctl_day_number(range[1]) - comctl_day_number(range[0]), 41) << "six weeks";

    QwHwnd weeks = make(u"SysMonthCal32", MCS_WEEKNUMBERS, 300, 160);
    ASSERT_TRUE(qw_send(weeks, MCM_GETMINREQRECT, 0, (int64_t)(intptr_t)&need));
    EXPECT_EQ(qw_rect_width(need), 225 + QW_WEEKNUMBER_WIDTH);
    QwHwnd wide = make(u"SysMonthCal32", 0, 460, 330);
    EXPECT_EQ(qw_send(wide, MCM_GETMONTHRANGE, GMR_VISIBLE, (int64_t)(intptr_t)range), 4) << "two by two";
}

// A click on a day selects it and tells the parent once (MCN_SELCHANGE, then MCN_SELECT); the
// program's own MCM_SETCURSEL tells nobody; a day outside the limits is not taken.
TEST_F(QwDateControls, MonthCalendarClickSelectsADay) {
    QwHwnd cal = make(u"SysMonthCal32", 0, 225, 160);
    QwSystemTime d = qwdc_date(36530);  // 6 January 2000
    ASSERT_TRUE(qw_send(cal, MCM_SETCURSEL, 0, (int64_t)(intptr_t)&d));
    qwt_pump();
    EXPECT_TRUE(qwdc_heard.empty());
    QwPoint p = day_cell(cal, 36540);
    ASSERT_TRUE(qwt_click(cal, p.x, p.y));
    qwt_pump();
    ASSERT_EQ(qwdc_codes(), (std::vector<int32_t>{MCN_SELCHANGE, MCN_SELECT}));
    EXPECT_EQ(qwdc_heard[0].first, 36540);
    EXPECT_EQ(qwdc_heard[0].second, 36540);
    QwSystemTime range[2] = {qwdc_date(36525), qwdc_date(36535)};
    ASSERT_TRUE(qw_send(cal, MCM_SETRANGE, GDTR_MIN | GDTR_MAX, (int64_t)(intptr_t)range));
    QwSystemTime sel;
    qw_send(cal, MCM_GETCURSEL, 0, (int64_t)(intptr_t)&sel);
    EXPECT_EQ(comctl_day_number(sel), 36535) << "kept inside the limits";
    qwdc_heard.clear();
    p = day_cell(cal, 36545);
    qwt_click(cal, p.x, p.y);
    qwt_pump();
    EXPECT_TRUE(qwdc_heard.empty()) << "beyond the maximum";
    QwSystemTime back[2];
    EXPECT_EQ(qw_send(cal, MCM_GETRANGE, 0, (int64_t)(intptr_t)back), GDTR_MIN | GDTR_MAX);
    EXPECT_EQ(comctl_day_number(back[1]), 36535);
    // Range selection: a click then Shift+click; more than the maximum count is cut.
    QwHwnd multi = make(u"SysMonthCal32", MCS_MULTISELECT, 225, 160);
    QwSystemTime pair[2] = {qwdc_date(36530), qwdc_date(36532)};
    ASSERT_TRUE(qw_send(multi, MCM_SETSELRANGE, 0, (int64_t)(intptr_t)pair));
    EXPECT_FALSE(qw_send(multi, MCM_GETCURSEL, 0, (int64_t)(intptr_t)&sel)) << "no single day on a range calendar";
    pair[1] = qwdc_date(36540);
    EXPECT_FALSE(qw_send(multi, MCM_SETSELRANGE, 0, (int64_t)(intptr_t)pair)) << "eleven days, seven at most";
    qwdc_heard.clear();
    p = day_cell(multi, 36527);
    qwt_click(multi, p.x, p.y);
    p = day_cell(multi, 36545);
    qw_input_mouse(multi, WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, p.x, p.y);
    qwt_pump();
    ASSERT_EQ(qwdc_heard.size(), 4u);
    EXPECT_EQ(qwdc_heard[2].first, 36527);
    EXPECT_EQ(qwdc_heard[2].second, 36533) << "seven days from the anchor";
}

// Scrolling asks the parent for the new months' day states (the months partly shown included)
// and shows the masks it answers bold; MCM_SETDAYSTATE takes masks for exactly those months.
TEST_F(QwDateControls, MonthCalendarDayStates) {
    QwHwnd cal = make(u"SysMonthCal32", MCS_DAYSTATE, 225, 160);
    QwSystemTime d = qwdc_date(36530);  // January 2000
    ASSERT_TRUE(qw_send(cal, MCM_SETCURSEL, 0, (int64_t)(intptr_t)&d));
    qwdc_heard.clear();
    qwdc_answer_masks = true;
    for (uint32_t &m : qwdc_masks) m = 0;
    qwdc_masks[1] = 1u << 14;  // 15 February
    ASSERT_TRUE(qw_send(cal, MCM_SETMONTHDELTA, 1, 0) == 0);
    ASSERT_TRUE(qwt_click(cal, 225 - 8, 10));  // the next arrow
    qwt_pump();
    ASSERT_EQ(qwdc_codes(), (std::vector<int32_t>{MCN_GETDAYSTATE}));
    EXPECT_EQ(qwdc_heard[0].first, 36525) << "1 January, the month partly shown before February";
    EXPECT_EQ(qwdc_heard[0].count, 3);
    QwSystemTime range[2];
    qw_send(cal, MCM_GETMONTHRANGE, GMR_VISIBLE, (int64_t)(intptr_t)range);
    EXPECT_EQ(range[0].wMonth, 2);
    // The answered mask shows day 15 bold, no other day.
    qw_update_window(cal);
    std::vector<std::u16string> bold;
    for (const QwDraw &r : qw_display_list(cal))
        if (r.kind == QW_DRAW_TEXT && r.font_weight >= FW_BOLD) bold.push_back(r.text);
    EXPECT_EQ(bold, (std::vector<std::u16string>{u"15"}));
    uint32_t masks[3] = {0, (1u << 0) | (1u << 27), 0};
    EXPECT_FALSE(qw_send(cal, MCM_SETDAYSTATE, 2, (int64_t)(intptr_t)masks)) << "three months are shown";
    ASSERT_TRUE(qw_send(cal, MCM_SETDAYSTATE, 3, (int64_t)(intptr_t)masks));
    qw_update_window(cal);
    bold.clear();
    for (const QwDraw &r : qw_display_list(cal))
        if (r.kind == QW_DRAW_TEXT && r.font_weight >= FW_BOLD) bold.push_back(r.text);
    EXPECT_EQ(bold, (std::vector<std::u16string>{u"1", u"28"}));
    // Without MCS_DAYSTATE nothing is asked.
    QwHwnd plain = make(u"SysMonthCal32", 0, 225, 160);
    qwdc_heard.clear();
    qwt_click(plain, 225 - 8, 10);
    qwt_pump();
    EXPECT_TRUE(qwdc_heard.empty());
}

// The picker's value, its check box and its formats; the program's settings tell nobody, the
// user's changes send DTN_DATETIMECHANGE.
TEST_F(QwDateControls, PickerValueAndFormats) {
    QwHwnd p = make(u"SysDateTimePick32", 0, 200, 24);
    QwHwnd none = make(u"SysDateTimePick32", DTS_SHOWNONE, 200, 24);
    QwSystemTime t = qwdc_date(36525, 8), out{};
    t.wMinute = 30;
    ASSERT_TRUE(qw_send(p, DTM_SETSYSTEMTIME, GDT_VALID, (int64_t)(intptr_t)&t));
    EXPECT_EQ(qw_send(p, DTM_GETSYSTEMTIME, 0, (int64_t)(intptr_t)&out), GDT_VALID);
    EXPECT_EQ(comctl_day_number(out), 36525);
    EXPECT_EQ(out.wDayOfWeek, 6);
    EXPECT_EQ(qwt_datetime_text(p), u"2000-01-01");
    EXPECT_FALSE(qw_send(p, DTM_SETSYSTEMTIME, GDT_NONE, 0)) << "no check box: a date it must have";
    ASSERT_TRUE(qw_send(none, DTM_SETSYSTEMTIME, GDT_NONE, 0));
    EXPECT_EQ(qw_send(none, DTM_GETSYSTEMTIME, 0, (int64_t)(intptr_t)&out), GDT_NONE);
    EXPECT_EQ(qwt_datetime_text(none), u"");
    QwSystemTime bad = t;
    bad.wDay = 30;
    bad.wMonth = 2;
    EXPECT_FALSE(qw_send(p, DTM_SETSYSTEMTIME, GDT_VALID, (int64_t)(intptr_t)&bad));
    qwt_pump();
    EXPECT_TRUE(qwdc_heard.empty());

    qw_set_window_long(p, GWL_STYLE, qw_get_window_long(p, GWL_STYLE) | DTS_LONGDATEFORMAT);
    EXPECT_EQ(qwt_datetime_text(p), u"Saturday, 1 January 2000");
    qw_set_window_long(p, GWL_STYLE, (qw_get_window_long(p, GWL_STYLE) & ~0xDll) | DTS_TIMEFORMAT);
    EXPECT_EQ(qwt_datetime_text(p), u"08:30:00");
    ASSERT_TRUE(qw_send(p, DTM_SETFORMATW, 0, (int64_t)(intptr_t)u"'Day' d MMM yy, h:mm tt"));
    EXPECT_EQ(qwt_datetime_text(p), u"Day 1 Jan 00, 8:30 AM");
    qw_send(p, DTM_SETFORMATW, 0, 0);
    EXPECT_EQ(qwt_datetime_text(p), u"08:30:00") << "the style's own format again";

    // The keys: up steps the first field, right moves to the next; the check box click clears
    // and sets the date, telling the parent each time.
    ASSERT_TRUE(qw_send(p, DTM_SETFORMATW, 0, (int64_t)(intptr_t)u"dd/MM/yyyy"));
    qw_set_focus(p);
    qwt_key(p, VK_UP, 0);
    qwt_key(p, VK_RIGHT, 0);
    qwt_key(p, VK_DOWN, 0);
    qwt_pump();
    EXPECT_EQ(qwt_datetime_text(p), u"02/12/2000");
    ASSERT_EQ(qwdc_codes(), (std::vector<int32_t>{DTN_DATETIMECHANGE, DTN_DATETIMECHANGE}));
    EXPECT_EQ(qwdc_heard[1].first, 36525 + 1 + 335);
    EXPECT_EQ(qwdc_heard[1].second, 8) << "the time of day kept";
    qwdc_heard.clear();
    QwHwnd box = make(u"SysDateTimePick32", DTS_SHOWNONE, 200, 24);
    qwt_click(box, 5, 12);
    qwt_click(box, 5, 12);
    qwt_pump();
    ASSERT_EQ(qwdc_codes(), (std::vector<int32_t>{DTN_DATETIMECHANGE, DTN_DATETIMECHANGE}));
    EXPECT_EQ(qwdc_heard[0].flags, (uint32_t)GDT_NONE);
    EXPECT_EQ(qwdc_heard[1].flags, (uint32_t)GDT_VALID);
}

// The drop-down: the calendar exists from DTN_DROPDOWN on; a day chosen in it becomes the date
// and closes it (DTN_CLOSEUP after the change); Escape closes without a change.
TEST_F(QwDateControls, PickerDropDown) {
    QwHwnd p = make(u"SysDateTimePick32", 0, 200, 24);
    QwSystemTime t = qwdc_date(36530, 15);
    qw_send(p, DTM_SETSYSTEMTIME, GDT_VALID, (int64_t)(intptr_t)&t);
    EXPECT_EQ(qw_send(p, DTM_GETMONTHCAL, 0, 0), 0);
    qw_set_focus(p);
    qwt_key(p, VK_F4, 0);
    qwt_pump();
    ASSERT_EQ(qwdc_codes(), (std::vector<int32_t>{DTN_DROPDOWN}));
    QwHwnd cal = qwdc_heard[0].month_calendar;
    ASSERT_NE(cal, 0u);
    QwSystemTime sel;
    ASSERT_TRUE(qw_send(cal, MCM_GETCURSEL, 0, (int64_t)(intptr_t)&sel));
    EXPECT_EQ(comctl_day_number(sel), 36530);
    QwPoint c = day_cell(cal, 36541);
    qwt_click(cal, c.x, c.y);
    qwt_pump();
    ASSERT_EQ(qwdc_codes(), (std::vector<int32_t>{DTN_DROPDOWN, DTN_DATETIMECHANGE, DTN_CLOSEUP}));
    EXPECT_EQ(qwdc_heard[1].first, 36541);
    EXPECT_EQ(qwdc_heard[1].second, 15);
    EXPECT_FALSE(qw_is_window(cal));
    EXPECT_EQ(qw_send(p, DTM_GETMONTHCAL, 0, 0), 0);
    qwdc_heard.clear();
    qwt_set_key_state(VK_MENU, (int16_t)0x8000);
    qwt_key(p, VK_DOWN, 0);
    qwt_pump();
    qwt_set_key_state(VK_MENU, 0);
    ASSERT_EQ(qwdc_codes(), (std::vector<int32_t>{DTN_DROPDOWN}));
    qwt_key(p, VK_ESCAPE, 0);
    qwt_pump();
    EXPECT_EQ(qwdc_codes(), (std::vector<int32_t>{DTN_DROPDOWN, DTN_CLOSEUP}));
    QwHwnd spin = make(u"SysDateTimePick32", DTS_UPDOWN, 200, 24);
    qw_set_focus(spin);
    qwdc_heard.clear();
    qwt_key(spin, VK_F4, 0);
    qwt_pump();
    EXPECT_TRUE(qwdc_heard.empty()) << "an up-down picker has no drop-down";
}

// The up-down's default range runs from 100 down to 0: up reports -1, down +1. A held arrow
// steps again on the clock, faster as the acceleration table says; the release ends it.
TEST_F(QwDateControls, UpDownDeltasAndAcceleration) {
    QwHwnd u = make(u"msctls_updown32", 0, 16, 40);
    ASSERT_NE(u, 0u);
    qwt_click(u, 8, 5);
    qwt_click(u, 8, 35);
    qwt_pump();
    ASSERT_GE(qwdc_heard.size(), 2u);
    EXPECT_EQ(qwdc_heard[0].code, UDN_DELTAPOS);
    EXPECT_EQ(qwdc_heard[0].second, -1);
    std::vector<int32_t> deltas;
    for (const QwdcHeard &e : qwdc_heard)
        if (e.code == UDN_DELTAPOS) deltas.push_back(e.second);
    EXPECT_EQ(deltas, (std::vector<int32_t>{-1, 1}));
    EXPECT_EQ(qwdc_heard.back().code, 1000 + (int32_t)SB_ENDSCROLL);

    const QwUdAccel table[3] = {{0, 1}, {1, 2}, {2, 4}};
    ASSERT_TRUE(qw_send(u, UDM_SETACCEL, 3, (int64_t)(intptr_t)table));
    QwUdAccel back[4] = {};
    EXPECT_EQ(qw_send(u, UDM_GETACCEL, 4, (int64_t)(intptr_t)back), 3);
    EXPECT_EQ(back[2].inc, 4u);
    qwdc_heard.clear();
    qw_input_mouse(u, WM_LBUTTONDOWN, MK_LBUTTON, 8, 35);  // held down
    qwt_pump();
    for (int i = 0; i < 25; i++) {
        qw_clock_advance(100);
        qwt_pump();
    }
    qw_input_mouse(u, WM_LBUTTONUP, 0, 8, 35);
    qwt_pump();
    qw_clock_advance(1000);
    qwt_pump();
    deltas.clear();
    for (const QwdcHeard &e : qwdc_heard)
        if (e.code == UDN_DELTAPOS) deltas.push_back(e.second);
    // A step at the press, the timer's first at 250 ms (taken at the 300 ms pump), then every
    // 100 ms up to 2.5 s: by 1 in the first second, 2 in the next, then 4; none after the release.
    std::vector<int32_t> expected{1};
    for (int32_t at = 300; at <= 2500; at += 100) expected.push_back(at < 1000 ? 1 : at < 2000 ? 2 : 4);
    EXPECT_EQ(deltas, expected);
    // A refused step keeps the position; UDM_SETPOS keeps it in the range.
    qwdc_refuse_delta = 1;
    qw_send(u, UDM_SETPOS, 0, 50);
    qwt_click(u, 8, 5);
    qwt_pump();
    EXPECT_EQ(qw_send(u, UDM_GETPOS, 0, 0), 50);
    qw_send(u, UDM_SETPOS, 0, 500);
    EXPECT_EQ(qw_send(u, UDM_GETPOS, 0, 0), 100);
}
