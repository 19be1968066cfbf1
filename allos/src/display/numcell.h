// Number cells of the default display: measuring every cell into the ColumnFormat of its
// column, writing every cell padded to that format, and the text of a number from its digits.
//
// Plan: cells are measured and written by routines chosen by element type (CellMeasureTable,
// CellWriteTable). Integers (Boolean, int8/16/32/64), and doubles and decimals that hold an int32
// in a column written in fixed form, only widen the integer part and are written by the integer
// writer, without digit generation. Other doubles take their digits from fp_dtoa rounded to the
// print precision p (⎕PP), decimals from dec_to_digits rounded to min(p, 34); num_digits_to_text
// makes the text. A column is in exponent form (X != 0) once any of its numbers asks for it in
// the first pass: non-zero and below 1E¯6 in magnitude, or at least 10^p (p capped at 17 for
// doubles). Simple arrays of doubles, complex numbers and decimals are measured in two passes
// over all cells (decisions, then widths), so every number of a column knows its form; other
// types need one. Rational and pointer cells have no display here: NONCE ERROR.
//
// Text: "¯" as the minus sign, "." as the point, "E" before an exponent, "J" between the parts
// of a complex number (the point and minus characters come from the DisplayState). In fixed
// form the points of a column line up and shorter fractions are padded with blanks; in
// exponent form every mantissa has the column's fraction digits and exponents are left-aligned;
// complex columns pad the real fraction and the imaginary integer part with zeros (1J02 1J10).
//
// Every cell writer writes exactly the column's width W through put_char: digits with class 5
// (or the class given), padding blanks with class 0.
//
// The print precision is the DisplayState's pp field: the display driver reads ⎕PP once and
// stores it there. Digits and texts live in per-thread static buffers (DtoaBuffer and the
// buffer of num_digits_to_text): a caller writes or copies a text before the next number.
//
// Routines (disp_, num_, cf_): ColumnFormat, the cells' view of DisplayState, num_digits_to_text,
// num_int_to_text, disp_pp_digits, the exponent decisions, disp_measure_cells with
// CellMeasureTable, and CellWriteTable with its integer, aligned and complex writers.
#pragma once

#include <cstdint>

#include "core/ctxjmp.h"
#include "decimal/decquad.h"
#include "memory/acc.h"
#include "memory/regs.h"
#include "memory/ws.h"

// ---- Column formats ----

// Format word flags; the integer, fraction and exponent widths sit in bits 16-21, 22-27, 28-31.
const uint32_t CF_REAL = 0x1;           // a non-integer real or a decimal was seen
const uint32_t CF_COMPLEX = 0x2;        // a complex number with a non-zero imaginary part
const uint32_t CF_NUMERIC = 0x80;       // the column holds numbers
const uint32_t CF_NONSCALAR = 0x100;    // the column holds a non-scalar item
const uint32_t CF_WIDE_NONSCALAR = 0x200;  // its widest item is a non-scalar

// The display format of one column: total width W, the format word, and the widths of the
// imaginary part (integer bits 0-5, fraction 6-11, exponent 12-15).
struct ColumnFormat {
    int64_t width;
    uint32_t format;
    uint32_t imag;
};

inline int cf_int(const ColumnFormat *f) { return (int)((f->format >> 16) & 63); }
inline int cf_frac(const ColumnFormat *f) { return (int)((f->format >> 22) & 63); }
inline int cf_exp(const ColumnFormat *f) { return (int)(f->format >> 28); }
inline int cf_im_int(const ColumnFormat *f) { return (int)(f->imag & 63); }
inline int cf_im_frac(const ColumnFormat *f) { return (int)((f->imag >> 6) & 63); }
inline int cf_im_exp(const ColumnFormat *f) { return (int)((f->imag >> 12) & 15); }
// I + F + X, plus I' + F' + X' + 1 for the "J" when the column holds complex numbers.
int64_t cf_field_width(const ColumnFormat *f);

// ---- The display's output and settings, as the cell routines see them ----

struct DisplayState;
typedef void (*DispPutCharFn)(DisplayState *ds, char32_t code, int cls);
typedef void (*DispEndLineFn)(DisplayState *ds, int more);
typedef void (*DispPutBlanksFn)(DisplayState *ds, int64_t n);

// Colour classes sent with characters.
const int CC_OTHER = 0, CC_CHARS = 4, CC_NUMBERS = 5;

// One display's state; every call of the display driver has its own, so a display started
// inside another leaves the outer one intact. The cell routines use put_char, fill, point,
// minus, pp and the cell accessor, opened on the array whose cells are measured or written
// (the local root cur holds it, so compaction keeps the accessor's data pointer up to date).
// The layout passes (layout.h) and the driver (display.h) use the rest; the local roots are
// linked by the driver for the length of the call and own one reference each.
struct DisplayState {
    DispPutCharFn put_char;     // one character with its colour class
    DispEndLineFn end_line;     // after every display line; more is 1 when lines follow
    DispPutBlanksFn put_blanks; // n fill characters as a line's content
    char32_t fill;              // blank
    char32_t point;             // "."
    char32_t minus;             // "¯"
    int32_t pp;                 // print precision (⎕PP)
    Accessor cell;              // the array whose cells are being measured or written
    void *sink;                 // the output's own state
    int32_t pw;                 // print width (⎕PW)
    int32_t mode;               // the DisplayMode
    int32_t rank_two_seen;      // measuring met an array of rank 2 or more
    int32_t controls_seen;      // buffered session output met 8, 10, 13 or 133
    int32_t session_state;      // bit value 2: the session display streams
    int32_t empty_blank_lines;  // whole blank lines are written empty (streaming output)
    int32_t digit_cache;        // the top-level doubles keep their digits from measure to write
    LocalRoot value;            // the value displayed
    LocalRoot cur;              // the current array; the cell accessor is opened on it
    LocalRoot lay;              // the current layout
    LocalRoot top;              // the top layout
    LocalRoot result;           // the character array of the buffered modes
    LocalRoot classes;          // mode 5: the class array beside it
    Accessor out;               // append cursor on result
    Word work_frames;           // work frames of this display on the FrameList (frames move:
                                // their addresses are no mark)
    CtxJmpBuf recover;          // where an interrupt of the display resumes
};

// ---- Number text ----

// Widths of a number's text: integer part with its sign, fraction with its point, exponent with
// its "E", and the whole length.
struct NumText {
    int32_t int_width;
    int32_t frac_width;
    int32_t exp_width;
    int32_t length;
};

const int NUM_DIGITS_MAX = 34;  // digits and precision beyond this count as 34
const int NUM_MIN_FRAC_MAX = 63;

// The text of 0.d1...dn × 10^point (digits as ASCII characters; n = 0 reads as "0"): exponent
// form when force_exp is set, point <= -6 or point > p, else fixed; min_frac pads the fraction
// of a fixed text (and of a mantissa) with zeros to that many digits. The text, 0-terminated, is
// in a per-thread buffer valid until the next call; *out gets its widths.
const char16_t *num_digits_to_text(const char *digits, int n, int point, int negative, int p,
                                   int force_exp, int min_frac, NumText *out,
                                   char16_t point_char, char16_t minus_char);
// v in decimal with minus_char for a negative value, 0-terminated (21 characters at most);
// answers the length.
int num_int_to_text(char16_t *buffer, int64_t v, char16_t minus_char);
// The first p (at most 34) decimal digits of 0 <= x < 10, 0-terminated, in a per-thread buffer;
// *last (when given) gets the position of the last digit that is not 0 (0 when all are).
const char32_t *disp_pp_digits(double x, int p, int32_t *last);

// ---- Measuring ----

// The first-pass decisions: whether a number asks for exponent form under precision p.
bool disp_real_needs_exp(double x, int p);
bool disp_dec_needs_exp(const decQuad *v, int p);
// Integer cells: I becomes at least n, W at least the field width.
void disp_fit_width(ColumnFormat *f, int n);
// The second-pass widenings of one number.
void disp_measure_real(DisplayState *ds, ColumnFormat *f, double x);
void disp_measure_complex(DisplayState *ds, ColumnFormat *f, double re, double im);
void disp_measure_decimal(DisplayState *ds, ColumnFormat *f, const decQuad *v);

// Cell i of the cell accessor into a column: pass 0 the exponent decision, pass 1 the widths
// (null where a type needs no such pass). NONCE ERROR for rational cells; pointer
// cells are noted by the nested layout, not here.
typedef void (*CellMeasureFn)(DisplayState *ds, ColumnFormat *f, int64_t i);
extern const CellMeasureFn CellMeasureTable[ET_COUNT][2];

// Measures cells of the cell accessor (type its element type) into cols, cell i into column
// i mod ncols, every pass over all cells. single: only cell 0, into cols[column], with its
// widths pass alone (a scalar item of a nested array, whose column already made its decisions).
void disp_measure_cells(DisplayState *ds, int type, ColumnFormat *cols, int64_t ncols,
                        int64_t column, int single);

// The digit cache: the doubles of the top-level simple array (count cells) keep their digits,
// indexed by cell, from the measuring pass to the writing pass. Opening does nothing for an
// array too large to cache; closing ends its use and gives a large buffer back.
void disp_digit_cache_open(DisplayState *ds, int64_t count);
void disp_digit_cache_close(DisplayState *ds);

// ---- Writing ----

// Cell i of the cell accessor in exactly f->width characters, numbers with class cls.
typedef void (*CellWriteFn)(DisplayState *ds, const ColumnFormat *f, int64_t i, int cls);
extern const CellWriteFn CellWriteTable[ET_COUNT];

// The parts the cell writers are made of. Each writes its leading blanks and text and answers
// the trailing blanks that complete the cell, which the caller writes with class 0.
int64_t disp_write_int(DisplayState *ds, const ColumnFormat *f, int64_t v);
int64_t disp_write_real(DisplayState *ds, const ColumnFormat *f, double x, int cls);
int64_t disp_write_decimal(DisplayState *ds, const ColumnFormat *f, const decQuad *v, int cls);
int64_t disp_write_aligned(DisplayState *ds, const ColumnFormat *f, const char16_t *text,
                           const NumText *t, int cls);
// A complex number with a non-zero imaginary part, exactly W characters.
void disp_write_complex(DisplayState *ds, const ColumnFormat *f, double re, double im, int cls);

// Source name and lines of this module's errors.
constexpr char NUMCELL_SOURCE[] = "numcell";
enum NumCellLine {
    NUMCELL_LINE_MEASURE = 1,  // a cell type without a measure (rational)
    NUMCELL_LINE_WRITE = 2,    // a cell type without a writer (pointer, rational)
};
