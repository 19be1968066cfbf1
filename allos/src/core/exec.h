// Execute: a character vector run as an APL line (⍎, I-beams 85 and 86), without recursion
// on the machine stack. exec_text pushes a SpaceFrame and an FnFrame of subtype 4,
// tokenises the text into the current-line register and jumps to the main loop's control
// recovery point (aplmain.h) with the cursor on the line's last token; when the line ends,
// the end-of-statement step calls exec_text (1), which pops both frames and jumps back with
// LA_APPLIED. Also execute timing (a numeric left argument of ⍎ while I-beam 9400 has it on)
// and the timing of the tokeniser (I-beam 9401).
//
// Errors are raised from source "stack".
//
// Routines: exec_text; ibeam_execute (I-beam 85); the scan-failure hook; execute timing
// (TimingModeFlag, exec_set_timing_mode) and tokeniser timing (exec_time_scan).
#pragma once

#include <cstdint>

#include "memory/ws.h"

// Execute modes (word 5 of the execute frame).
enum ExecMode {
    EXEC_MODE_ANY = 0,        // result as the context asks
    EXEC_MODE_RESULT = 2,     // a result is required (I-beam 85 with 0)
    EXEC_MODE_NO_RESULT = 3,  // no result is wanted (I-beam 85 with 1)
};
// Kinds of exec_text.
enum ExecKind {
    EXEC_RUN = 0, EXEC_LINE_ENDED = 1, EXEC_IBEAM_RESULT = 2, EXEC_IBEAM_NO_RESULT = 3,
    EXEC_UP_LEVEL = 4,
};

const uint32_t EN_EXEC_NO_RESULT = 85;  // a required result is missing
const int EXEC_MAX_SAMPLES = 800;       // of execute timing and tokeniser timing
const Word EXEC_TIMING_MARK = 1;        // word 10 of the execute frame of a timed line

// Lines of the errors raised from "stack".
enum ExecLine {
    EXEC_LINE_TIME_SCAN_NO_LARG = 1545, EXEC_LINE_TIME_SCAN_RANK = 1546,
    EXEC_LINE_TIME_SCAN_LENGTH = 1547, EXEC_LINE_TIME_SCAN_TYPE = 1550,
    EXEC_LINE_TIME_SCAN_NEGATIVE = 1555, EXEC_LINE_TIME_SCAN_LIMIT = 1556,
    EXEC_LINE_TIME_SCAN_NAMES = 1574,
    EXEC_LINE_IBEAM_RANK = 1593,   // RANK ERROR detail 41: I-beam 85's left argument
    EXEC_LINE_IBEAM_MODE = 1594,   // DOMAIN ERROR detail 41: it is neither 0 nor 1
    EXEC_LINE_LEVELS = 1625,       // DOMAIN ERROR detail 41: I-beam 86's level count
    EXEC_LINE_NOT_CHARS = 1634, EXEC_LINE_RANK = 1643, EXEC_LINE_EMPTY = 1651,
    EXEC_LINE_NO_SPACE = 1667,     // VALUE ERROR: the left argument names no space
    EXEC_LINE_TIMING_RANK = 1673, EXEC_LINE_TIMING_LENGTH = 1674,
    EXEC_LINE_TIMING_TYPE = 1677, EXEC_LINE_TIMING_NEGATIVE = 1682,
    EXEC_LINE_TIMING_LIMIT = 1683, EXEC_LINE_NUMERIC = 1686,
    EXEC_LINE_NOT_A_REF = 1692, EXEC_LINE_NOT_SIMPLE = 1694,
    EXEC_LINE_NAMES_FULL = 1730, EXEC_LINE_NO_RESULT = 1789,
};
const int32_t EXEC_DETAIL_IBEAM = 41;
const int32_t EXEC_DETAIL_TIME_SCAN = 23;

// Execute timing is on (I-beam 9400); a timed execute switches it off when it finishes.
extern int32_t TimingModeFlag;
// I-beam 9400: timing on (1) or off (0).
void exec_set_timing_mode(int on);

// Kinds 0, 2, 3, 4 run the text in Rarg (Larg: a space or dotted space name to run it in, a
// timing pair, or for kind 4 the number of function levels to go up); kind 1 finishes an
// execute whose line has ended. Never returns: jumps to the control recovery point or raises.
[[noreturn]] void exec_text(int kind);
// I-beam 85: Larg 0 or 1 asks for a result or for none; releases PFUNCTION.
[[noreturn]] void ibeam_execute();
// The error hook while an execute's text is tokenised: pops the execute frame, removes itself
// and hands the error to the hook it replaced, if any.
void exec_scan_failed(uint32_t en);
// I-beam 9401: Rslt := an int32 vector of n tick counts (100 ns), each the time of r
// tokenisations of the text in Rarg, for Larg (n, r).
void exec_time_scan();
