// The primitive monitor: while it is on, every primitive, system function, idiom, bracket
// index, assignment, strand and external call the evaluator applies is timed and counted,
// keyed by its token, its operand codes and the type, rank and size class of each argument;
// control structures are timed as one of the internal activity categories. Switching it off (or to another file) writes
// one CSV line per distinct key, one per internal activity category with a non-zero count and
// three summary lines.
//
// The evaluator calls the timers only while `parse_monitor_on` (the active flag) is set:
//     uint32_t seq = mon_start_timer(left, lfn, token, rfn, right); ... mon_stop_timer(seq);
// Only innermost measurements are recorded: a stop whose sequence number is not the latest
// does nothing but read the clock, so an operator's own time is dropped when its operand's
// application is measured inside it. The monitor subtracts its own measured cost (the clock's
// overhead and the time spent classifying) from the reported times.
//
// Interpreter thread only. Errors: FILE NAME ERROR (source "aplmon", line 1944) for a report
// file that cannot be created, LIMIT ERROR detail 3 (line 156) when a node cannot be allocated;
// inconsistencies are system error 640, no clock 641.
//
// Routines (mon_): mon_control (switch the report file, write the CSV report), mon_start_timer,
// mon_start_category, mon_stop_timer around the evaluator's applications and external calls; the
// argument classes and the token names.
#pragma once

#include <cstdint>

#include "memory/ws.h"

// Codes of the token column beyond the token codes, system functions and idioms.
enum MonCode {
    MON_TOTAL = 432, MON_MEASUREMENT = 433, MON_UNMEASURED = 434, MON_SIMPLE_INDEX = 435,
    MON_REACH_INDEX = 436, MON_INDEXED_ASSIGN = 437, MON_SELECTIVE_ASSIGN = 438, MON_AP_CALL = 439,
    MON_NA_CALL = 440, MON_STRAND = 441, MON_NILADIC_FIRST = 464, MON_NON_PRIMITIVE = 512,
};
const int MON_TOKENS = 513;
const int MON_CATEGORIES = 16;
const int MON_CATEGORY_CONTROL = 15;  // control structures

// Argument classes: type 16 and rank 16 print empty; size class 13 is "no size".
const uint8_t MON_NO_TYPE = 16, MON_NO_RANK = 16, MON_NO_SIZE = 13;
const uint8_t MON_TYPE_REFERENCE = 14, MON_TYPE_FUNCTION = 15;

struct MonClass {
    uint8_t type, rank, size;
};

// Switches monitoring to the report file name (UTF-16, NUL-terminated), or off for null or an
// empty name; a report file that was active is written first. Answers the name of the file just
// written (kept until the next call), or null.
const char16_t *mon_control(const char16_t *name);
// Starts timing an application: classifies both arguments (0 for none), finds or creates the
// record, and answers the measurement's sequence number.
uint32_t mon_start_timer(Word left, int lfn, int token, int rfn, Word right);
// Starts timing one of the 16 internal activity categories; answers the sequence number.
uint32_t mon_start_category(int category);
// Ends the measurement of that sequence number when it is the latest started.
void mon_stop_timer(uint32_t sequence);

// The class of one argument.
MonClass mon_classify(Word value);
// The size class of an item count.
uint8_t mon_size_class(uint64_t count);
// The name of a token column code (codes above 512 count as 512), into buf; answers buf.
const char *mon_token_name(int code, char *buf, size_t size);

// For tests: allocated and freed record nodes, and the milliseconds of the clock's overhead
// measurement (1000 unless a test shortens it before the first mon_control).
uint64_t mon_nodes_allocated();
uint64_t mon_nodes_freed();
extern int mon_calibration_ms;
