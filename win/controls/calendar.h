// The Calendar and DateTimePicker objects: day numbers (IDNs, 1 January 1900 = 1) and the dates
// the controls take, the set-up of a Calendar window, the date properties sent to the month
// calendar or picker, the drop-down flags, field types and custom format of a picker, the
// notifications that become SelDateChange, GetDayStates, DateTimeChange, DropDown and CloseUp,
// and the day states (bold days) a Calendar keeps across scrolling.
//
// What the two classes keep in their records' tails, beyond the FieldType and the two date
// fields of create.h (GREC_DATE_FIELDS: a Calendar's SelDate start and end, a picker's IDN and
// packed time of day hour | minute << 8 | second << 16): the six CalendarCols ColorSpecs and the
// picker's drop-down flags (HasToday, CircleToday, WeekNumbers, two bits each: 0 off, 1 on, 2
// not set). The bounds, today, first day, selection count and month delta are kept numbers
// (keptvals.h); the CustomFormat text is the held FormatString slot. The day states are a
// DayStateRecord under window property 10.
#pragma once

#include <cstdint>

#include "gui/guiobj.h"
#include "gui/props/getter.h"
#include "gui/props/apply.h"
#include "host/controls/comctl.h"

const int GREC_CAL_COLOURS = GREC_TAIL + 12, GREC_CAL_DROPDOWN = GREC_TAIL + 36;
const int32_t CAL_FIRST_IDN = -109206;         // 1 January 1601, the earliest date a control takes
const int32_t CAL_LAST_IDN = 11249470;         // 1 January 32700, the default MaxDate
const int32_t DTP_NO_DATE = 0x7FFFFFFF;        // both halves of a DateTime: no date
const int32_t DTP_FIELD_CUSTOM = 5;

// ---- Dates ----

// The IDN of a date (month 1 to 12), exact from 1 March 1600 on; earlier dates answer the
// unshifted negative count (com/idn.h), which no caller converts.
int32_t cal_idn_from_date(int year, int month, int day);
// The date of an IDN (at least -109206) at 08:00; wDayOfWeek is Sunday 0, so IDN 1 is Monday.
void cal_systemtime_from_idn(int32_t idn, QwSystemTime *out);

// ---- Calendars ----

// After the Calendar's window exists: first day, Unicode, selection count, month delta, the range,
// the selection (read back when none was given, else sent), today, then the size of one month
// from the control for a Size not given and a place centred in the parent for a Posn not given
// (pulled inside the parent unless it is an MDIClient), and the colours.
void cal_setup_window(QwHwnd w, Word index, const QwRect *create, const QwRect *parent_client);
// The month calendar of an object: a Calendar's window, a picker's open drop-down (0 while it is
// closed), 0 for other classes.
QwHwnd cal_month_calendar_window(const uint8_t *record);
// CalendarCols to the month calendar: six MCM_SETCOLOR.
void cal_apply_colors(const uint8_t *record);
// MinDate and MaxDate to the month calendar (the default MaxDate is no maximum).
void cal_apply_range(Word index);
// Today to the month calendar (when it is not set, the control's own today).
void cal_apply_today(Word index);
// The selection's notices are not the program's own while this is up (calsel.cpp raises it).
extern int cal_selection_sending;

// ---- Pickers ----

// A DateTime kept and sent: no date (both DTP_NO_DATE) clears the check box, both not given
// sends nothing.
void dtp_set_value(Word index, int32_t idn, int32_t time);
// The picker's DateTime: (IDN hour minute second), the empty numeric vector for no date (one
// count).
Word dtp_date_time_value(QwHwnd w);
// The drop-down flags in positions first..last (0 HasToday, 1 CircleToday, 2 WeekNumbers) to the
// open drop-down.
void dtp_apply_dropdown_styles(Word index, int first, int last);
// FieldType to the picker: a Custom type with a CustomFormat sends the format; any other the
// style's format bits.
void dtp_apply_field_type(Word index);
void dtp_set_custom_format(Word index);
// Sends the CustomFormat when the FieldType is Custom and a text is kept; answers 1 when sent.
int dtp_apply_custom_format(Word index);

// ---- Notifications ----

// The WM_NOTIFY a Calendar or a picker sent its parent (the form procedure's table): 1 with
// the answer in *answer when taken.
int cal_on_notify(Word index, QwNmhdr *hdr, int64_t *answer);
int dtp_on_notify(Word index, QwNmhdr *hdr, int64_t *answer);
void cal_on_selchange(Word index);
int64_t cal_on_get_day_states(Word index, QwHwnd w, QwNmDayState *n);
void dtp_on_datetime_change(Word index);

// ---- Day states ----

// Window property 10 of a Calendar: the bold days of the months from the first IDN's month.
struct DayStateRecord {
    int32_t first, last;
    uint32_t masks[QW_MONTHS_MAX];
};
const int WPROP_DAY_STATES = 10;
// The record realigned to a new first and last day: the masks of months still shown are kept.
void cal_realign_day_states(DayStateRecord *r, int32_t first, int32_t last);
// The bold days of the window's record within first..last as an int32 vector (one count), 0
// when there is none.
Word cal_day_state_list(QwHwnd w, int32_t first, int32_t last);
// GetDayStates' default action with its day states (a scalar or vector of IDNs): 0 for another
// rank, else 1 (the bold days set on the months shown).
int cal_set_day_states(Word index, Word value);

// The methods' operations: the days shown (first and last, partly shown months included) and
// one month's size grown by the window's frame (pixels); 0 without a month-calendar window.
int cal_visible_range_of(Word index, int32_t *first, int32_t *last);
int cal_min_size_of(Word index, int32_t *height, int32_t *width);

// ---- Properties ----

// The date properties' rows of the getter (DateTime, CalendarCols, the drop-down flags, a
// picker's FieldType and CustomFormat) and of the applier (CalendarCols, the drop-down flags,
// FieldType and CustomFormat).
void calendar_getter_rows(GetterBranch *table);
void calendar_apply_rows(GuiApplyBranch *table);
