// The Calendar and DateTimePicker objects (see calendar.h): cal_idn_from_date,
// cal_systemtime_from_idn, cal_setup_window, cal_month_calendar_window, cal_apply_colors,
// cal_apply_range, cal_apply_today, dtp_set_value, dtp_date_time_value,
// dtp_apply_dropdown_styles, dtp_apply_field_type, dtp_set_custom_format,
// dtp_apply_custom_format, the notices (cal_on_notify, dtp_on_notify, cal_on_selchange,
// cal_on_get_day_states, dtp_on_datetime_change), the day states (cal_realign_day_states,
// cal_day_state_list, cal_set_day_states) and the property rows (calendar_getter_rows,
// calendar_apply_rows).
//
// Records move when the workspace allocates: every routine that raises an event or allocates
// looks its record up again afterwards.
#include "controls/calendar.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "com/idn.h"
#include "controls/textconv.h"
#include "gui/create/create.h"
#include "gui/events/evqueue.h"
#include "gui/events/evsync.h"
#include "gui/objhelp.h"
#include "gui/objlife.h"
#include "gui/props/calsel.h"
#include "gui/props/colours.h"
#include "gui/props/fieldvalue.h"
#include "gui/props/keptvals.h"
#include "gui/props/parsers.h"
#include "gui/windows/winprops.h"
#include "host/draw/syscolor.h"
#include "memory/pockutil.h"
#include "memory/regs.h"

namespace {

const int CAL_EV_DROPDOWN = 45, CAL_EV_CLOSEUP = 46, CAL_EV_SELDATECHANGE = 265, CAL_EV_GETDAYSTATES = 266, CAL_EV_DATETIMECHANGE = 267;
// Property numbers of the rows.
const int CAL_P_DATETIME = 120, CAL_P_CALENDARCOLS = 123, CAL_P_HASTODAY = 125, CAL_P_WEEKNUMBERS = 127,
          CAL_P_FIELDTYPE = 130, CAL_P_CUSTOMFORMAT = 131;
const uint32_t DROPDOWN_NOT_SET = 2;
// The picker's style bits a FieldType chooses (DTS_TIMEFORMAT includes DTS_UPDOWN).
const uint32_t DTP_FORMAT_BITS = 0xD;

bool cal_set(int32_t v) { return v != GUI_DATE_NOT_GIVEN; }
bool cal_kept_set(double v) { return v != GUI_KEPT_NONE; }

uint8_t *cal_record(Word index) {
    uint8_t *r = gui_object_find(index);
    return r && r[GREC_KIND] == GK_WINDOW && (r[GREC_CLASS] == GC_CALENDAR || r[GREC_CLASS] == GC_DATETIMEPICKER) ? r
                                                                                                                : nullptr;
}
QwHwnd cal_window(const uint8_t *r) { return r ? (QwHwnd)gui_rec_u64(r, GREC_HWND) : 0; }

// A kept number of the object; while its ⎕WC batch builds it, the staged one.
int32_t cal_number(Word index, int which) {
    double v = gui_kept(index, which);
    return cal_kept_set(v) ? (int32_t)v : GUI_DATE_NOT_GIVEN;
}

void cal_send_date(QwHwnd w, uint32_t msg, uint64_t wp, int32_t idn) {
    QwSystemTime t;
    cal_systemtime_from_idn(idn, &t);
    qw_send(w, msg, wp, (int64_t)(intptr_t)&t);
}

int32_t cal_idn_of(const QwSystemTime &t) { return cal_idn_from_date(t.wYear, t.wMonth, t.wDay); }

}  // namespace

int cal_selection_sending = 0;

// ---- Dates ----

int32_t cal_idn_from_date(int year, int month, int day) {
    int32_t idn = 0;
    idn_from_date(&idn, year, month, day);
    return idn;
}

void cal_systemtime_from_idn(int32_t idn, QwSystemTime *out) {
    QwSystemTime t{};
    comctl_date_of(std::max(idn, CAL_FIRST_IDN), &t);
    t.wHour = 8;
    *out = t;
}

// ---- Calendars ----

QwHwnd cal_month_calendar_window(const uint8_t *record) {
    if (!record || record[GREC_KIND] != GK_WINDOW) return 0;
    QwHwnd w = cal_window(record);
    if (!w) return 0;
    if (record[GREC_CLASS] == GC_CALENDAR) return w;
    if (record[GREC_CLASS] == GC_DATETIMEPICKER) return (QwHwnd)qw_send(w, DTM_GETMONTHCAL, 0, 0);
    return 0;
}

void cal_apply_colors(const uint8_t *record) {
    QwHwnd w = cal_month_calendar_window(record);
    if (!w) return;
    // CalendarCols in their order, with the system colour each stands for by default.
    static const struct {
        int32_t code, system;
    } order[6] = {{MCSC_BACKGROUND, COLOR_ACTIVECAPTION}, {MCSC_MONTHBK, COLOR_WINDOW}, {MCSC_TEXT, COLOR_WINDOWTEXT},
                  {MCSC_TITLEBK, COLOR_ACTIVECAPTION},    {MCSC_TITLETEXT, COLOR_CAPTIONTEXT}, {MCSC_TRAILINGTEXT, COLOR_MENU}};
    for (int i = 0; i < 6; i++) {
        const uint8_t *spec = record + GREC_CAL_COLOURS + 4 * i;
        QwColor c = 0;
        if (gui_color_spec_value(spec, &c) != 1) c = qw_get_sys_color(order[i].system);
        qw_send(w, MCM_SETCOLOR, (uint64_t)order[i].code, (int64_t)c);
    }
}

void cal_apply_range(Word index) {
    uint8_t *r = cal_record(index);
    QwHwnd w = cal_month_calendar_window(r);
    if (!w) return;
    int32_t low = cal_number(index, KEPT_MINDATE), high = cal_number(index, KEPT_MAXDATE);
    QwSystemTime pair[2] = {};
    uint32_t flags = 0;
    if (cal_set(low) && low >= CAL_FIRST_IDN) {
        cal_systemtime_from_idn(low, &pair[0]);
        flags |= GDTR_MIN;
    }
    // The default MaxDate lies beyond any date the control takes: no maximum.
    if (cal_set(high) && high >= CAL_FIRST_IDN && high < CAL_LAST_IDN) {
        cal_systemtime_from_idn(high, &pair[1]);
        flags |= GDTR_MAX;
    }
    if (flags || r[GREC_CLASS] == GC_CALENDAR) qw_send(w, MCM_SETRANGE, flags, (int64_t)(intptr_t)pair);
}

void cal_apply_today(Word index) {
    QwHwnd w = cal_month_calendar_window(cal_record(index));
    if (!w) return;
    int32_t today = cal_number(index, KEPT_TODAY);
    if (cal_set(today) && today >= CAL_FIRST_IDN) cal_send_date(w, MCM_SETTODAY, 0, today);
    else qw_send(w, MCM_SETTODAY, 0, 0);
}

void cal_setup_window(QwHwnd w, Word index, const QwRect *create, const QwRect *parent_client) {
    uint8_t *r = cal_record(index);
    if (!r || !w) return;
    gui_rec_set_u64(r, GREC_HWND, w);
    int32_t first_day = cal_number(index, KEPT_FIRSTDAY), max_sel = cal_number(index, KEPT_MAXSELCOUNT);
    int32_t delta = cal_number(index, KEPT_MONTHDELTA);
    qw_send(w, MCM_SETFIRSTDAYOFWEEK, 0, cal_set(first_day) ? first_day : gui_first_weekday());
    qw_send(w, CCM_SETUNICODEFORMAT, 1, 0);
    qw_send(w, MCM_SETMAXSELCOUNT, (uint64_t)(cal_set(max_sel) ? max_sel : 7), 0);
    if (cal_set(delta)) qw_send(w, MCM_SETMONTHDELTA, (uint64_t)delta, 0);
    cal_apply_range(index);
    r = cal_record(index);
    if (!cal_set((int32_t)gui_rec_u32(r, GREC_DATE_FIELDS))) {
        int32_t start, end;
        if (cal_read_selection(r, &start, &end)) {
            gui_rec_set_u32(r, GREC_DATE_FIELDS, (uint32_t)start);
            gui_rec_set_u32(r, GREC_DATE_FIELDS + 4, (uint32_t)end);
        }
    } else {
        cal_apply_selection(r);
    }
    if (cal_set(cal_number(index, KEPT_TODAY))) cal_apply_today(index);
    // One month's size, grown by the window's frame, for a size not given; a place not given
    // centres it; a calendar that sticks out is pulled in along what was not given.
    QwRect need{};
    qw_send(w, MCM_GETMINREQRECT, 0, (int64_t)(intptr_t)&need);
    qw_adjust_window_rect_ex(&need, (uint32_t)qw_get_window_long(w, GWL_STYLE), false,
                             (uint32_t)qw_get_window_long(w, GWL_EXSTYLE));
    r = cal_record(index);
    bool given[4];
    for (int i = 0; i < 4; i++) given[i] = gui_rec_float(r, GREC_POSN + 4 * i) < (float)GUI_NOT_GIVEN;
    int32_t x = create->left, y = create->top, cx = qw_rect_width(*create), cy = qw_rect_height(*create);
    if (!given[3]) cx = qw_rect_width(need);
    if (!given[2]) cy = qw_rect_height(need);
    int32_t pw = qw_rect_width(*parent_client), ph = qw_rect_height(*parent_client);
    if (!given[1]) x = (pw - cx) / 2;
    if (!given[0]) y = (ph - cy) / 2;
    if (gui_object_class(gui_parent_index(index)) != GC_MDICLIENT) {
        if (!given[1] && x + cx > pw) x = pw - cx;
        if (!given[3] && x < pw && x + cx > pw) cx = pw - x;
        if (!given[0] && y + cy > ph) y = ph - cy;
        if (!given[2] && y < ph && y + cy > ph) cy = ph - y;
    }
    qw_set_window_pos(w, 0, x, y, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE);
    cal_apply_colors(cal_record(index));
}

// ---- Pickers ----

void dtp_set_value(Word index, int32_t idn, int32_t time) {
    uint8_t *r = cal_record(index);
    if (!r) return;
    gui_rec_set_u32(r, GREC_DATE_FIELDS, (uint32_t)idn);
    gui_rec_set_u32(r, GREC_DATE_FIELDS + 4, (uint32_t)time);
    QwHwnd w = cal_window(r);
    if (!w || (!cal_set(idn) && !cal_set(time))) return;
    if (idn == DTP_NO_DATE && time == DTP_NO_DATE) {
        qw_send(w, DTM_SETSYSTEMTIME, (uint64_t)GDT_NONE, 0);
        return;
    }
    if (idn < CAL_FIRST_IDN) return;
    QwSystemTime t;
    cal_systemtime_from_idn(idn, &t);
    t.wHour = (uint16_t)(time & 0xFF);
    t.wMinute = (uint16_t)((time >> 8) & 0xFF);
    t.wSecond = (uint16_t)((time >> 16) & 0xFF);
    qw_send(w, DTM_SETSYSTEMTIME, (uint64_t)GDT_VALID, (int64_t)(intptr_t)&t);
}

Word dtp_date_time_value(QwHwnd w) {
    QwSystemTime t{};
    if (!w || qw_send(w, DTM_GETSYSTEMTIME, 0, (int64_t)(intptr_t)&t) != GDT_VALID) return ws_counted(reg_ctx.shared_scalars[2]);
    Word *a = ws_alloc_array(ET_INT32, 1, 4);
    int32_t *d = reinterpret_cast<int32_t *>(ws_array_data(a));
    d[0] = cal_idn_of(t);
    d[1] = t.wHour;
    d[2] = t.wMinute;
    d[3] = t.wSecond;
    return ws_word(a);
}

void dtp_apply_dropdown_styles(Word index, int first, int last) {
    uint8_t *r = cal_record(index);
    QwHwnd cal = r && r[GREC_CLASS] == GC_DATETIMEPICKER ? cal_month_calendar_window(r) : 0;
    if (!cal) return;
    first = std::max(first, 0);
    if (last < 0) last = 2;
    if (first > last) std::swap(first, last);
    if (last > 3) return;
    uint32_t flags = gui_rec_u32(r, GREC_CAL_DROPDOWN);
    uint32_t style = (uint32_t)qw_get_window_long(cal, GWL_STYLE), was = style;
    for (int i = first; i <= last && i < 3; i++) {
        uint32_t v = (flags >> (2 * i)) & 3;
        if (v == DROPDOWN_NOT_SET) continue;
        uint32_t bit = i == 0 ? MCS_NOTODAY : i == 1 ? MCS_NOTODAYCIRCLE : MCS_WEEKNUMBERS;
        bool set = i == 2 ? v == 1 : v == 0;  // HasToday and CircleToday clear their "no" bits when on
        style = set ? style | bit : style & ~bit;
    }
    if (style == was) return;
    qw_set_window_long(cal, GWL_STYLE, style);
    if ((style ^ was) & MCS_WEEKNUMBERS) {
        QwRect need{};
        qw_send(cal, MCM_GETMINREQRECT, 0, (int64_t)(intptr_t)&need);
        qw_adjust_window_rect_ex(&need, style, false, (uint32_t)qw_get_window_long(cal, GWL_EXSTYLE));
        QwRect at{};
        qw_get_window_rect(cal, &at);
        QwPoint origin{at.left, at.top};
        qw_screen_to_client(qw_get_parent(cal), &origin);
        qw_move_window(cal, origin.x, origin.y, qw_rect_width(need), qw_rect_height(need), true);
    }
    qw_invalidate_rect(cal, nullptr, true);
}

int dtp_apply_custom_format(Word index) {
    uint8_t *r = cal_record(index);
    QwHwnd w = cal_window(r);
    Word text = gui_held_value(index, GS_FORMATSTRING);
    if (!w || (int32_t)gui_rec_u32(r, GREC_FIELD_TYPE) != DTP_FIELD_CUSTOM || !text) return 0;
    Word n = gui_text_length(text, nullptr, nullptr);
    std::u16string s((size_t)n + 1, u'\0');
    s.resize((size_t)gui_text_to_wide(text, s.data(), (Word)s.size()));
    qw_send(w, DTM_SETFORMATW, 0, (int64_t)(intptr_t)s.c_str());
    return 1;
}

void dtp_apply_field_type(Word index) {
    if (dtp_apply_custom_format(index)) return;
    uint8_t *r = cal_record(index);
    QwHwnd w = cal_window(r);
    if (!w || r[GREC_CLASS] != GC_DATETIMEPICKER) return;
    int32_t type = (int32_t)gui_rec_u32(r, GREC_FIELD_TYPE);
    uint32_t bits = type == 2 ? DTS_LONGDATEFORMAT : type == 3 ? DTS_SHORTDATECENTURYFORMAT : type == 4 ? DTS_TIMEFORMAT : 0;
    uint32_t style = (uint32_t)qw_get_window_long(w, GWL_STYLE);
    qw_set_window_long(w, GWL_STYLE, (style & ~DTP_FORMAT_BITS) | bits);
    qw_send(w, DTM_SETFORMATW, 0, 0);
}

void dtp_set_custom_format(Word index) {
    apply_move_held(index, GS_FORMATSTRING);
    dtp_apply_custom_format(index);
}

// ---- Notifications ----

void cal_on_selchange(Word index) {
    if (cal_selection_sending) return;
    uint8_t *r = cal_record(index);
    int32_t start, end;
    if (!r || !cal_read_selection(r, &start, &end)) return;
    if (start == (int32_t)gui_rec_u32(r, GREC_DATE_FIELDS) && end == (int32_t)gui_rec_u32(r, GREC_DATE_FIELDS + 4)) return;
    qdq_signal_event(CAL_EV_SELDATECHANGE, index, 0, start, end);
    if ((r = cal_record(index))) {
        gui_rec_set_u32(r, GREC_DATE_FIELDS, (uint32_t)start);
        gui_rec_set_u32(r, GREC_DATE_FIELDS + 4, (uint32_t)end);
    }
}

namespace {

DayStateRecord *cal_day_record(QwHwnd w) { return reinterpret_cast<DayStateRecord *>(wprop_get(w, WPROP_DAY_STATES)); }
// The window's record, made (zeroed, covering first..last) when it has none. The store frees it
// with the window.
DayStateRecord *cal_day_record_made(QwHwnd w, int32_t first, int32_t last) {
    if (DayStateRecord *r = cal_day_record(w)) return r;
    DayStateRecord *r = static_cast<DayStateRecord *>(calloc(1, sizeof(DayStateRecord)));
    if (!r) return nullptr;
    r->first = first;
    r->last = last;
    wprop_set_owned(w, WPROP_DAY_STATES, r);
    return r;
}

// Months as a count from year 0, and the IDN of day 1 of one.
int32_t cal_month_of(int32_t idn) {
    QwSystemTime t;
    cal_systemtime_from_idn(idn, &t);
    return t.wYear * 12 + (t.wMonth - 1);
}
int32_t cal_month_start(int32_t month) { return cal_idn_from_date(month / 12, month % 12 + 1, 1); }

// The first and last days shown, partly shown months included; their month count.
int32_t cal_visible(QwHwnd w, int32_t *first, int32_t *last) {
    QwSystemTime pair[2] = {};
    int32_t months = (int32_t)qw_send(w, MCM_GETMONTHRANGE, GMR_DAYSTATE, (int64_t)(intptr_t)pair);
    *first = cal_idn_of(pair[0]);
    *last = cal_idn_of(pair[1]);
    return months;
}

}  // namespace

void cal_realign_day_states(DayStateRecord *r, int32_t first, int32_t last) {
    if (first < CAL_FIRST_IDN || last < first) return;
    uint32_t old[QW_MONTHS_MAX];
    std::copy(std::begin(r->masks), std::end(r->masks), old);
    std::fill(std::begin(r->masks), std::end(r->masks), 0u);
    int32_t old_first = r->first >= CAL_FIRST_IDN ? cal_month_of(r->first) : 0, new_first = cal_month_of(first);
    for (int32_t i = 0; i < QW_MONTHS_MAX && r->first >= CAL_FIRST_IDN; i++) {
        int32_t start = cal_month_start(new_first + i);
        if (start > r->last) break;
        if (start < r->first) continue;
        int32_t l = new_first + i - old_first;
        if (l < 0 || l >= QW_MONTHS_MAX) break;
        std::copy_n(old + l, std::min(QW_MONTHS_MAX - l, QW_MONTHS_MAX - i), r->masks + i);
        break;
    }
    r->first = cal_month_start(new_first);
    r->last = cal_month_start(cal_month_of(last));
}

int64_t cal_on_get_day_states(Word index, QwHwnd w, QwNmDayState *n) {
    int32_t first, last;
    cal_visible(w, &first, &last);
    DayStateRecord *r = cal_day_record(w);
    if (r) cal_realign_day_states(r, first, last);
    else r = cal_day_record_made(w, first, last);
    if (!r) return 0;
    n->day_state = r->masks;
    qdq_signal_event(CAL_EV_GETDAYSTATES, index, 0, first, last);
    return 1;
}

Word cal_day_state_list(QwHwnd w, int32_t first, int32_t last) {
    DayStateRecord *r = w ? cal_day_record(w) : nullptr;
    if (!r || r->first < CAL_FIRST_IDN) return 0;
    std::vector<int32_t> days;
    int32_t month = cal_month_of(r->first);
    for (int32_t i = 0; i < QW_MONTHS_MAX; i++) {
        int32_t m = month + i, start = cal_month_start(m), length = comctl_month_length(m / 12, m % 12 + 1);
        for (int32_t bit = 0; bit < length; bit++)
            if ((r->masks[i] >> bit & 1) && start + bit >= first && start + bit <= last) days.push_back(start + bit);
    }
    if (days.empty()) return 0;
    Word *a = ws_alloc_array(ET_INT32, 1, days.size());
    std::copy(days.begin(), days.end(), reinterpret_cast<int32_t *>(ws_array_data(a)));
    return ws_word(a);
}

int cal_set_day_states(Word index, Word value) {
    if (ws_is_block(value) && ws_rank(ws_ptr(value)) > 1) return 0;
    QwHwnd w = cal_month_calendar_window(cal_record(index));
    if (!w) return 1;
    int32_t first, last;
    int32_t months = cal_visible(w, &first, &last);
    DayStateRecord *r = cal_day_record_made(w, first, last);
    if (!r) return 1;
    std::fill(std::begin(r->masks), std::end(r->masks), 0u);
    r->first = first;
    r->last = last;
    int32_t month = cal_month_of(first);
    if (ws_is_block(value)) {
        Word *a = ws_ptr(value);
        for (Word i = 0, n = ws_array_count(a); i < n; i++) {
            int32_t day = pk_item_as_int(a, (int64_t)i, INT32_MIN);
            if (day < first || day > last) continue;
            int32_t k = cal_month_of(day) - month;
            if (k >= 0 && k < QW_MONTHS_MAX) r->masks[k] |= 1u << (day - cal_month_start(month + k));
        }
    }
    if (months <= QW_MONTHS_MAX) qw_send(w, MCM_SETDAYSTATE, (uint64_t)months, (int64_t)(intptr_t)r->masks);
    return 1;
}

int cal_visible_range_of(Word index, int32_t *first, int32_t *last) {
    QwHwnd w = cal_month_calendar_window(cal_record(index));
    if (!w) return 0;
    cal_visible(w, first, last);
    return 1;
}

int cal_min_size_of(Word index, int32_t *height, int32_t *width) {
    QwHwnd w = cal_month_calendar_window(cal_record(index));
    if (!w) return 0;
    QwRect need{};
    qw_send(w, MCM_GETMINREQRECT, 0, (int64_t)(intptr_t)&need);
    qw_adjust_window_rect_ex(&need, (uint32_t)qw_get_window_long(w, GWL_STYLE), false,
                             (uint32_t)qw_get_window_long(w, GWL_EXSTYLE));
    *height = qw_rect_height(need);
    *width = qw_rect_width(need);
    return 1;
}

void dtp_on_datetime_change(Word index) {
    uint8_t *r = cal_record(index);
    QwHwnd w = cal_window(r);
    if (!w) return;
    QwSystemTime t{};
    if (qw_send(w, DTM_GETSYSTEMTIME, 0, (int64_t)(intptr_t)&t) != GDT_VALID) {
        qdq_call_event_now(CAL_EV_DATETIMECHANGE, index, -1, -1, -1, -1);
        return;
    }
    int32_t idn = cal_idn_of(t), time = t.wHour | t.wMinute << 8 | t.wSecond << 16;
    if (idn == (int32_t)gui_rec_u32(r, GREC_DATE_FIELDS) && time == (int32_t)gui_rec_u32(r, GREC_DATE_FIELDS + 4)) return;
    gui_rec_set_u32(r, GREC_DATE_FIELDS, (uint32_t)idn);
    gui_rec_set_u32(r, GREC_DATE_FIELDS + 4, (uint32_t)time);
    qdq_call_event_now(CAL_EV_DATETIMECHANGE, index, idn, t.wHour, t.wMinute, t.wSecond);
}

// The drop-down opened: today, the month delta, the colours, the flags and the range go to its
// calendar, DropDown runs and the calendar takes the focus.
static void dtp_on_dropdown(Word index) {
    QwHwnd cal = cal_month_calendar_window(cal_record(index));
    if (cal) {
        if (cal_set(cal_number(index, KEPT_TODAY))) cal_apply_today(index);
        int32_t delta = cal_number(index, KEPT_MONTHDELTA);
        if (cal_set(delta)) qw_send(cal, MCM_SETMONTHDELTA, (uint64_t)delta, 0);
        cal_apply_colors(cal_record(index));
        dtp_apply_dropdown_styles(index, 0, 2);
        cal_apply_range(index);
    }
    qdq_call_event_now(CAL_EV_DROPDOWN, index);
    cal = cal_month_calendar_window(cal_record(index));
    if (cal) qw_set_focus(cal);
}

int cal_on_notify(Word index, QwNmhdr *hdr, int64_t *answer) {
    switch (hdr->code) {
    case MCN_SELCHANGE: cal_on_selchange(index); *answer = 0; return 1;
    case MCN_GETDAYSTATE: *answer = cal_on_get_day_states(index, hdr->from, (QwNmDayState *)hdr); return 1;
    default: return 0;
    }
}

int dtp_on_notify(Word index, QwNmhdr *hdr, int64_t *answer) {
    *answer = 0;
    switch (hdr->code) {
    case DTN_DATETIMECHANGE: dtp_on_datetime_change(index); return 1;
    case DTN_DROPDOWN: dtp_on_dropdown(index); return 1;
    case DTN_CLOSEUP: qdq_call_event_now(CAL_EV_CLOSEUP, index); return 1;
    default: return 0;
    }
}

// ---- Properties ----

namespace {

bool cal_picker(GetterCall &c) { return c.kind == GK_WINDOW && c.cls == GC_DATETIMEPICKER; }

Word cal_get_date_time(GetterCall &c) {
    if (!cal_picker(c)) return 0;
    QwHwnd w = cal_window(c.record);
    if (w) return dtp_date_time_value(w);
    int32_t idn = (int32_t)gui_rec_u32(c.record, GREC_DATE_FIELDS), time = (int32_t)gui_rec_u32(c.record, GREC_DATE_FIELDS + 4);
    if (!cal_set(idn) || idn == DTP_NO_DATE) return ws_counted(reg_ctx.shared_scalars[2]);
    Word *a = ws_alloc_array(ET_INT32, 1, 4);
    int32_t *d = reinterpret_cast<int32_t *>(ws_array_data(a));
    d[0] = idn, d[1] = time & 0xFF, d[2] = (time >> 8) & 0xFF, d[3] = (time >> 16) & 0xFF;
    return ws_word(a);
}

// Six colours: each as its ColorSpec shows (an RGB triple, a system colour number, 0 the
// default).
Word cal_get_colours(GetterCall &c) {
    if (!cal_record(c.index)) return 0;
    LocalRoot hold;
    roots_link(&hold, ws_word(ws_alloc_array(ET_POINTER, 1, 6)));
    for (int i = 0; i < 6; i++) {
        Word item = gui_color_spec_array(cal_record(c.index) + GREC_CAL_COLOURS + 4 * i);
        ws_array_data(ws_ptr(hold.value))[i] = item;
    }
    roots_unlink(&hold);
    return hold.value;
}

// A picker's HasToday, CircleToday and WeekNumbers (not set: the drop-down's own, today shown and
// circled, no week numbers); a Calendar's are its window styles.
Word cal_get_dropdown_flag(GetterCall &c) {
    if (!cal_picker(c)) return 0;
    int i = c.property - CAL_P_HASTODAY;
    uint32_t v = (gui_rec_u32(c.record, GREC_CAL_DROPDOWN) >> (2 * i)) & 3;
    if (v == DROPDOWN_NOT_SET) v = i < 2 ? 1 : 0;
    return ws_word(pk_int_scalar((int32_t)v));
}

Word cal_get_field_type(GetterCall &c) {
    if (!cal_picker(c)) return 0;
    int32_t type = (int32_t)gui_rec_u32(c.record, GREC_FIELD_TYPE);
    if (type < 0 || type > DTP_FIELD_CUSTOM) type = 0;
    return ws_word(pk_vector_from_wstr(gui_keyword_name(gui_parse_dtp_field_type_keywords, type)));
}

Word cal_get_custom_format(GetterCall &c) {
    if (!cal_picker(c)) return 0;
    Word v = gui_held_value(c.index, GS_FORMATSTRING);
    return v ? ws_counted(v) : ws_word(pk_vector_from_wstr(u""));
}

bool cal_applies(const uint8_t *r) { return r[GREC_CLASS] == GC_CALENDAR || r[GREC_CLASS] == GC_DATETIMEPICKER; }

int cal_apply_calendar_cols(Word, uint8_t *r, int) {
    if (!cal_applies(r)) return 0;
    for (int i = 0; i < 6; i++) gui_rec_set_u32(r, GREC_CAL_COLOURS + 4 * i, gui_staging.cal_colours[i]);
    cal_apply_colors(r);
    return 0;
}

int cal_apply_dropdown_flag(Word index, uint8_t *r, int property) {
    if (r[GREC_CLASS] != GC_DATETIMEPICKER) return 0;
    int i = property - CAL_P_HASTODAY;
    uint32_t mask = 3u << (2 * i);
    gui_rec_set_u32(r, GREC_CAL_DROPDOWN, (gui_rec_u32(r, GREC_CAL_DROPDOWN) & ~mask) | (gui_staging.cal_flags & mask));
    dtp_apply_dropdown_styles(index, i, i);
    return 0;
}

int cal_apply_field_type(Word index, uint8_t *r, int) {
    if (r[GREC_CLASS] != GC_DATETIMEPICKER) return 0;
    gui_rec_set_u32(r, GREC_FIELD_TYPE, (uint32_t)gui_staging.dtp_field_type);
    dtp_apply_field_type(index);
    return 0;
}

int cal_apply_custom_format(Word index, uint8_t *r, int) {
    if (r[GREC_CLASS] != GC_DATETIMEPICKER) return 0;
    dtp_set_custom_format(index);
    return 0;
}

}  // namespace

void calendar_getter_rows(GetterBranch *t) {
    t[CAL_P_DATETIME] = cal_get_date_time;
    t[CAL_P_CALENDARCOLS] = cal_get_colours;
    for (int p = CAL_P_HASTODAY; p <= CAL_P_WEEKNUMBERS; p++)
        if (!t[p]) t[p] = cal_get_dropdown_flag;
    t[CAL_P_FIELDTYPE] = cal_get_field_type;
    t[CAL_P_CUSTOMFORMAT] = cal_get_custom_format;
}

void calendar_apply_rows(GuiApplyBranch *t) {
    t[CAL_P_CALENDARCOLS] = cal_apply_calendar_cols;
    for (int p = CAL_P_HASTODAY; p <= CAL_P_WEEKNUMBERS; p++) t[p] = cal_apply_dropdown_flag;
    t[CAL_P_FIELDTYPE] = cal_apply_field_type;
    t[CAL_P_CUSTOMFORMAT] = cal_apply_custom_format;
}
