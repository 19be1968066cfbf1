// A Calendar's selection (SelDate): the check against its style, sending it to the month
// calendar and reading it back. Days are day numbers (1 January 1900 is 1); the end of a
// one-day selection is "not set" (GUI_DATE_NOT_GIVEN).
//
// Routines: cal_check_seldate (a Single calendar takes one day; days from 1 January 1601),
// cal_set_selection, cal_apply_selection and cal_read_selection (MCM_ messages with day numbers
// turned into the control's date records; the record's pair when the control does not answer).
#pragma once

#include <cstdint>

// DOMAIN ERROR when a Single calendar is given an end that differs from the start, or a day
// that is set lies before 1 January 1601.
void cal_check_seldate(int style, int32_t start, int32_t end);
// Sends the record's selection to the control (one day for a Single calendar).
void cal_apply_selection(const uint8_t *record);
// The selection: the control's when it answers, else the record's (the end then the start when
// not set). Answers 0 when no start is known.
int cal_read_selection(const uint8_t *record, int32_t *start, int32_t *end);
// Stores the pair in the record and sends it.
void cal_set_selection(uint8_t *record, int32_t start, int32_t end);
