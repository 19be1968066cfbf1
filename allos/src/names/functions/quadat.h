// ⎕AT and I-beam 1159 (fix times and authors of named functions).
//
// Routines: quad_at, quad_at_dyadic, fn_set_stamps (I-beam 1159), fn_stamp_slots (where a function
// keeps its stamps).
#pragma once

#include "memory/ws.h"

// ⎕AT on the registers: the names in Rarg, the column selector in Larg for the dyadic form.
void quad_at();
void quad_at_dyadic();
// I-beam 1159: sets fix times and authors (Larg, in the form ⎕AT returns) of the names in Rarg;
// the result is 1 for each name set, 0 for each skipped.
void fn_set_stamps();
// The slots of the stored fix time and author of a defined function that keeps them or of a
// dfn; false for anything else.
bool fn_stamp_slots(Word v, Word **time, Word **author);

// Lines of "iofun" the errors are raised from.
enum QuadAtLine {
    QAT_LINE_LEFT_LENGTH = 1560, QAT_LINE_LEFT_DOMAIN = 1567, QAT_LINE_RANK = 1602,
    QAT_LINE_NOT_SIMPLE = 1614, QAT_LINE_EMPTY_RANK = 1630,
    // I-beam 1159
    QAT_LINE_STAMPS_LENGTH = 1338, QAT_LINE_STAMPS_ROWS = 1342, QAT_LINE_STAMPS_COLUMNS = 1343,
    QAT_LINE_LEFT_RANK = 1346, QAT_LINE_STAMPS_SIMPLE = 1349, QAT_LINE_TIME_LENGTH = 1381,
    QAT_LINE_TIME_RANK = 1382, QAT_LINE_YEAR = 1387, QAT_LINE_MONTH = 1397, QAT_LINE_DAY = 1410,
    QAT_LINE_HOUR = 1419, QAT_LINE_MINUTE = 1428, QAT_LINE_SECOND = 1437, QAT_LINE_SEVENTH = 1442,
    QAT_LINE_TIME_LOW = 1447, QAT_LINE_AUTHOR_KIND = 1451, QAT_LINE_AUTHOR_LENGTH = 1452,
    QAT_LINE_AUTHOR_RANK = 1465,
};
