// Formatting by specification (⎕FMT) and by width and precision (dyadic ⍕).
//
// Plan: ⎕FMT's left argument is a list of phrases. The phrase parser (fmt_phrase.cpp) reads one
// phrase use at a time into the global FmtPhrase, checking it and working out its field layout
// (digit capacities, the spare room of E, the parts of a G pattern); repeat counts and groups are
// followed by the cursor kept in FmtCursor. fmt_apply_spec (fmt.cpp) runs the phrases twice over
// the items of R: a measuring pass for the result's rows and width, then a filling pass that
// writes the fields into the result, allocated once and blank. The five formatters
// (fmt_fields.cpp, FmtFormatterTable: A I F E G) write one item into a field of w characters;
// their digits come from fmt_digits. Dyadic ⍕ (fmt_width.cpp) sets the phrase state up itself
// (I, F or E with its width and decimals) and calls the same formatters, column group by column
// group, after working out the automatic widths.
//
// The phrase state is global: ⎕FMT is not reentrant. Every error of these routines goes through
// fmt_error, which frees the O table and resets the phrase and the symbols first, so the next
// use starts clean.
//
// Routines: quad_fmt, fmt_apply_spec (the measuring and filling runs of the phrases over the items
// of R); the records of the phrase state FmtPhrase, FmtSymbols, the O table FmtOValue, the cursor
// FmtCursor.
#pragma once

#include <cstdint>

#include "decimal/decquad.h"
#include "memory/ws.h"

// ---- Numbers ----

enum FmtNumKind { FMTN_INT = 0, FMTN_DOUBLE = 1, FMTN_DEC = 2 };

// One item as the formatters see it.
struct FmtNum {
    int kind;  // FmtNumKind
    int64_t i;
    double d;
    decQuad q;
};

// Item idx of the simple array p (or of a nested one whose items are simple scalars) as a
// number. false for a character item; DOMAIN ERROR for a complex number with an imaginary part
// and for items that are not simple scalars.
bool fmt_read_number(const Word *p, int64_t idx, FmtNum *out);
// The item as a decimal128.
void fmt_to_dec(FmtNum *v);
bool fmt_is_zero(const FmtNum *v);
bool fmt_is_negative(const FmtNum *v);

// Significant digits available: 34 under ⎕FR 1287, else 16.
int fmt_precision();

// The digits of v kept to at most n significant digits and at most a decimals, rounded half up
// on the first dropped digit (a carry past the first digit adds a leading 1 and moves the
// point), padded with '0' to n characters, into buf (room for n + 1). *e gets the position of
// the point (integer digits; negative for small values), *neg the sign. A value with no digit
// kept is all '0'.
void fmt_digits(const FmtNum *v, int n, int a, char *buf, int *e, int *neg);

// ---- Phrase state ----

const uint32_t FQ_B = 0x01, FQ_C = 0x02, FQ_L = 0x04, FQ_Z = 0x08, FQ_K = 0x10, FQ_O = 0x20;
enum FmtDeco { FD_M = 0, FD_N = 1, FD_P = 2, FD_Q = 3, FD_R = 4, FD_S = 5, FD_COUNT = 6 };

enum FmtSymbol {
    FS_DIGIT = 0, FS_ZDIGIT = 1, FS_OVERFLOW = 2, FS_POINT = 3, FS_THOUSANDS = 4,
    FS_NO_PRECISION = 5, FS_ZERO_FILL = 6, FS_BLANK = 7, FS_COUNT = 8,
};
extern char32_t FmtSymbols[FS_COUNT];

// A text of the phrase: count characters at position pos of the phrases (or of FmtExtra).
struct FmtText {
    int32_t count;
    int32_t pos;
};

struct FmtPhrase {
    int32_t repeat;
    int32_t width;
    int32_t decimals;
    int32_t scale;
    uint32_t quals;   // FQ_*
    uint32_t decos;   // 1 << FmtDeco for each decoration given
    uint32_t letter;  // 'A' 'E' 'F' 'G' 'I' 'T' 'X', 0 for a text phrase
    FmtText deco[FD_COUNT];
    FmtText text;     // a text phrase's text or G's pattern
    int32_t cap_pos;  // I F: digit capacity; E: spare room (positive numbers)
    int32_t cap_neg;  // the same for negative numbers
    int32_t g_lead;   // G: pattern characters before the first digit symbol
    int32_t g_trail;  // G: pattern characters after the last digit symbol
    int32_t g_digits; // G: digit symbols
    bool e_own_blank; // E: the prefix holds the field's blank (dyadic ⍕'s automatic widths)
};
extern FmtPhrase FmtCurrent;

// One entry of the O table.
struct FmtOValue {
    decQuad value;
    FmtText text;
};
extern FmtOValue *FmtOTable;
extern int32_t FmtOCount;

// The cursor of a run over the phrases.
const int FMT_MAX_LEVELS = 15;
struct FmtCursor {
    int64_t pos;         // parse position in the phrases
    int32_t level;       // open groups
    int32_t count[FMT_MAX_LEVELS + 1];
    int64_t start[FMT_MAX_LEVELS + 1];
    bool data_seen;      // a data phrase was met in this run
    bool group_repeated; // the last phrase ended by going back to a group's start
    bool wrapped;        // the last phrase reached the end of the phrases
};
extern FmtCursor FmtRun;

// The phrases being parsed: 32-bit characters. Set by fmt_set_phrases (a copy is kept).
extern const char32_t *FmtText32;
extern int64_t FmtTextLength;
void fmt_set_phrases(const char32_t *text, int64_t n);
// Characters of a phrase text.
inline const char32_t *fmt_text_chars(const FmtText &t) { return FmtText32 + t.pos; }

// Starts a run: parse position 0, no group, no phrase pending.
void fmt_run_start();
// Reads the next phrase use into FmtCurrent (FORMAT ERROR for a fault).
void fmt_next_phrase();
// Clears the phrase state, frees the O table and resets the symbols.
void fmt_reset_phrase();
// Frees the O table, resets the phrase state and the symbols, then raises the error.
[[noreturn]] void fmt_error(uint32_t number, int32_t detail, int line);
[[noreturn]] void fmt_format_error();

// Phrase layout checks on FmtCurrent once its letter, width and decimals are set (also used by
// dyadic ⍕, which builds its phrases itself).
void fmt_phrase_layout();

// ---- Formatters ----

// Formats v into the w characters at field (w = FmtCurrent.width).
void fmt_put_fixed(FmtNum *v, char32_t *field, int t);
void fmt_put_exponent(FmtNum *v, char32_t *field);
void fmt_put_pattern(FmtNum *v, char32_t *field);
void fmt_put_char(char32_t c, char32_t *field);

// ---- Handlers ----

// ⎕FMT: monadic through the display driver, dyadic through fmt_apply_spec.
void quad_fmt();
// L ⎕FMT R on the argument registers: the character matrix in Rslt.
void fmt_apply_spec();
// Dyadic ⍕: the handler and its worker.
void prim_format_dyadic();
void fmt_width_precision();

// The automatic width of a group (13.123's rule) from its extremes: a the most negative value
// (at most −1), b the largest negative one (at least −1 … −1), c the largest positive one (at
// least 0), d the smallest positive one (at most 1); p the precision.
struct FmtGroupRange {
    decQuad a, b, c, d;
    bool negative;
    bool small;
};
void fmt_range_start(FmtGroupRange *g);
void fmt_range_add(FmtGroupRange *g, const FmtNum *v);
int64_t fmt_auto_width(const FmtGroupRange *g, int p);
// The same rule on doubles for groups of doubles and small integers: true with the width,
// false when a bound lies too near a power of ten for doubles to decide (the decimal rule
// decides then).
struct FmtDoubleRange {
    double a, b, c, d;
    bool negative;
};
void fmt_drange_start(FmtDoubleRange *g);
inline void fmt_drange_add(FmtDoubleRange *g, double x) {
    if (x < 0) {
        g->negative = true;
        if (x < g->a) g->a = x;
        if (x > g->b) g->b = x;
    } else if (x > 0) {
        if (x > g->c) g->c = x;
        if (x < g->d) g->d = x;
    }
}
bool fmt_auto_width_double(const FmtDoubleRange *g, int p, int64_t *width);

// Source name and lines of this module's errors.
constexpr char FMT_SOURCE[] = "fmt";
enum FmtLine {
    FMT_LINE_FORMAT = 130, FMT_LINE_O_MEMORY = 136, FMT_LINE_NOT_SIMPLE = 1401,
    FMT_LINE_NOT_VECTOR = 1402, FMT_LINE_ITEM = 1403, FMT_LINE_ITEM_RANK = 1404,
    FMT_LINE_KIND = 1405, FMT_LINE_SCALE = 1406, FMT_LINE_NESTED_RANK = 1440,
    FMT_LINE_NUMERIC_L = 1407, FMT_LINE_WP_EMPTY = 1520, FMT_LINE_WP_COUNT = 1523,
    FMT_LINE_WP_RANK = 1527, FMT_LINE_WP_NEGATIVE = 1595, FMT_LINE_WP_ARG = 1596,
    FMT_LINE_WP_SIZE = 1597,
};
