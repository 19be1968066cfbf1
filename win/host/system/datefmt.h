// Dates and times as text for the user's locale. qwin has one locale, the same on every
// machine (no test depends on the environment): the short date yyyy-MM-dd, the long date
// "dddd, d MMMM yyyy" with English day and month names, the time HH:mm:ss on a 24-hour clock.
//
// Holds: dates and times as text in qwin's one locale (qw_get_date_format: yyyy-MM-dd, or "dddd, d
// MMMM yyyy" with DATE_LONGDATE; qw_get_time_format: HH:mm:ss, HH:mm with TIME_NOSECONDS).
#pragma once

#include <ctime>

constexpr unsigned DATE_SHORTDATE = 0x1, DATE_LONGDATE = 0x2;
constexpr unsigned TIME_NOSECONDS = 0x2;

// The date of t as text in buffer (length characters with the NUL): the characters written
// without the NUL, 0 when it does not fit (buffer then empty).
int qw_get_date_format(unsigned flags, const struct tm *t, char16_t *buffer, int length);
// The same for the time of day.
int qw_get_time_format(unsigned flags, const struct tm *t, char16_t *buffer, int length);
