// The default display driver: every value shown without a format of its own (⎕FMT, dyadic
// ⍕) goes through disp_format_matrix, which measures the value in Rarg into a layout
// (layout.h), writes every character through the DisplayState's callbacks and sends them where
// the mode says:
//
//   mode 0  a character array in Rslt that keeps the argument's rank (monadic ⍕)
//   mode 1  a character matrix in Rslt with control characters applied
//   mode 2  session output through channel_put_char, folded at ⎕PW
//   mode 3  the same for an error display, through channel_put_error_char
//   mode 4  quote-quad output through channel_put_char; the last line has no line end
//   mode 5  the editor's matrix in Rslt with an int8 array of colour classes in Larg
//
// Results are ET_CHAR32 arrays marked TF_KEEP_TYPE (monadic ⍕ clears the mark). A session
// display no wider than ⎕PW streams line by line; a wider one is buffered as a matrix and
// folded: numeric data breaks at a blank within 43 columns of the limit (the blank is dropped),
// character data and nested arrays with non-scalar items break exactly at the limit, and every
// continuation section is indented six blanks. An interrupt while output streams, or between
// folded rows, ends the display early: the call returns normally with the interrupt pending and
// no work frame left. Other errors (LIMIT, NONCE, WS FULL) go to the error trap as usual; the
// partial result is released with the display's local roots.
//
// ⎕PP and ⎕PW are read once per display by disp_read_pp and disp_read_pw: the int value of the
// current SysVarBlock's ⎕PP and of the session record's ⎕PW, 10 and 80 while no cell holds one.
//
// Routines: disp_format_matrix and its six modes (result array, matrix, session, error display, ⍞,
// editor with classes); session folding at ⎕PW (disp_fold_session, disp_fold_point);
// disp_apply_controls; the interrupt clean-up; ⍕¨ (disp_format_each, fmt_each); value_colour_class;
// the ⎕PP and ⎕PW readers.
#pragma once

#include <cstdint>

#include "display/numcell.h"
#include "memory/ws.h"

enum DisplayMode {
    DM_RESULT = 0, DM_MATRIX = 1, DM_SESSION = 2, DM_ERROR = 3, DM_QUOTE_QUAD = 4, DM_EDITOR = 5,
};

// Colour classes beyond numcell.h's: namespace records and dfns.
const int CC_NAMESPACE = 8, CC_DFN = 19;

// Displays the value in Rarg in the mode. NONCE ERROR when Rarg holds no value (or one whose
// display has not arrived: function values and references).
void disp_format_matrix(int mode);

// ⍕¨ of the non-empty simple numeric array in Rarg (a vector as the each operator calls it):
// Rslt becomes a nested array of its shape holding one char8 vector per number, the text each
// number has on its own. The numbers are displayed as vectors of at most FormatEachChunk items
// and the text is cut at its blanks. Rarg is left as it was.
void disp_format_each();
// The each operator's name of the same service.
inline void fmt_each() { disp_format_each(); }

// The colour class of a value: 5 simple numeric, 4 simple character, 8 a namespace record,
// 19 a dfn, 0 anything else (null too).
int value_colour_class(const Word *block);

// ⎕PP (1-34) and ⎕PW (42-32767) of the current space and session.
int32_t disp_read_pp();
// A print precision that replaces ⎕PP while it is not 0 (⎕XML export formats its numbers at 34).
extern int32_t disp_pp_forced;
int32_t disp_read_pw();

// The steps of the driver.
void disp_put_blanks(DisplayState *ds, int64_t n);  // n fill characters with class 0
void disp_matrix_start(DisplayState *ds, int matrix);
void disp_session_start(DisplayState *ds);
void disp_fold_session(DisplayState *ds);
// The end column of a folded section: the column count when wanted reaches it; wanted when
// keep_together; else the last of wanted, wanted - 1, ... wanted - 42 after start that is blank
// in every row of the matrix, or wanted when none is.
Word disp_fold_point(const Word *matrix, Word start, Word wanted, int keep_together);
// Applies backspace, line feed, carriage return and next line to the character matrix (or
// vector) in the slot; answers 1 when it made a new matrix.
int disp_apply_controls(Word *slot);
void disp_abort_cleanup(DisplayState *ds);

// Source name and lines of this module's errors.
constexpr char DISPLAY_SOURCE[] = "display";
enum DisplayLine {
    DISPLAY_LINE_NO_VALUE = 1,   // NONCE ERROR: nothing to display
    DISPLAY_LINE_KIND = 2,       // NONCE ERROR: a value whose display has not arrived
    DISPLAY_LINE_OVERRUN = 3,    // INTERNAL ERROR 99 detail 106: a writer past its array
};
const uint32_t EN_INTERNAL = 99;
const int32_t DISPLAY_DETAIL_OVERRUN = 106;
