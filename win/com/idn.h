// Day numbers: the IDN counts days with 1 January 1900 as day 1 (day 0 is 31 December 1899,
// earlier days negative). OLE dates, the date items of GUI controls, the screen manager's date
// fields and file times all convert through it. The day-1600 count starts on 1 March 1600
// (IDN −109512), so each 400-year cycle ends on its leap day. Proleptic Gregorian calendar;
// no state, any thread.
//
// Routines: day1600_to_date, idn_from_date, date_day_valid; 64-bit time values: idn_from_time,
// time_from_idn.
#pragma once

#include <cstdint>

const int32_t IDN_DAY1600_SHIFT = 109512;  // day-1600 count = IDN + this

// The calendar date of a day-1600 count n ≥ 0: month from 0 (January), day from 1.
void day1600_to_date(int32_t n, int *year, int *month, int *day);
// The IDN of a date (month 1 to 12; the day is not checked against the month): 1 with the IDN
// in *idn, or 0 with the unshifted count in *idn when the date lies before 31 December 1599.
int idn_from_date(int32_t *idn, int year, int month, int day);
// 1 when day lies between 1 and the length of month (1 to 12) of year, else 0.
int date_day_valid(int year, int month, int day);
// The IDN of the local date of the time value t (seconds since 1970); 0 when it has none.
int32_t idn_from_time(int64_t t);
// The time value of local standard midnight at the start of the day (mktime's −1 passes
// through when it cannot represent it); 0 for a day before 1 March 1600.
int64_t time_from_idn(int32_t idn);
