// Event-log reporting: diagnostics for the operator of an unattended interpreter go to the
// system log when QUORVA_EVENTLOGGINGLEVEL is 1 or more. The source is QUORVA_EVENTLOGNAME,
// else "Quorva APL", registered on the first report. A report line is "<category>: <text>.".
// Best effort: nothing is ever raised.
//
// Routines: evlog_level (the level QUORVA_EVENTLOGGINGLEVEL), evlog_open (the source), evlog_write,
// evlog_report by report level (start-up failures at 3, system errors at 5).
#pragma once

#include <cstdint>

// QUORVA_EVENTLOGGINGLEVEL: the environment first (a value of three characters or more reads
// as 0), else the settings chain; a decimal number, 0 when absent or empty.
int evlog_level();
// Registers the source: 1 when one was had.
int evlog_open();
// Opens the source on first use and reports one text of the category; nothing without one.
void evlog_write(int type, int category, uint32_t event_id, const char *text);
// Reports the text at the report level (1-2 information, 3 warning, 4-5 error, others
// success; the category is the level) when evlog_level is 1 or more.
void evlog_report(int level, const char *text);
// The report levels that name a category of their own.
enum EvlogLevel { EVLOG_INFORMATION = 1, EVLOG_ASSERTION = 2, EVLOG_WARNING = 3, EVLOG_ERROR = 4,
                  EVLOG_SYSERROR = 5 };
