// The line scanner: APL source in Rarg becomes a TokenLine (tokens.h) in the current-line
// register, its names and constants appended to LocalNames (locals.h). Also the character
// classifier, the name routines other modules use, and I-beam 60 (the token listing).
//
// Source faults never raise errors: an unrecognisable piece of text becomes a bad token (81)
// that raises SYNTAX ERROR only when it runs. The scanner fails only on limits: LIMIT ERROR
// from "scan", or the results below. It is not re-entrant (its state is global) and runs
// nothing that could run APL.
//
// Routines: in scanner.cpp scan_line (names and constants into LocalNames), the classifier
// scan_char_class (SC_ classes), scan_count_blanks, scan_name_length, scan_dotted_name; in
// tokenise.cpp host_tokenise_line, names_tokenise (a text of names to a TokenLine in Rarg, its
// names in the work register) and tokenise_lines (I-beam 60: the detokeniser's text cut at its
// token spans).
#pragma once

#include <cstddef>
#include <cstdint>

#include "memory/ws.h"

// Results of scan_line.
const int SCAN_OK = 0;
const int SCAN_TOO_MANY_NAMES = -2;  // the name list is full (4095 entries)
const int SCAN_KEYWORD_REFUSED = -4; // the class-script checker refused a keyword

// Character classes above the glyph codes (a glyph answers its own TokenCode).
enum ScanClass : uint8_t {
    SC_INVALID = 81,  // "Q"
    SC_DIGIT = 112,   // "p"
    SC_QUOTE = 113,   // "q"
    SC_QUAD = 114,    // "r"
    SC_NAME = 115,    // "s"
    SC_COLON = 116,   // "t"
    SC_HIGH_MINUS = 117,  // "u"
    SC_SELF = 118,    // "v": ∇ ⍺ ⍵
    SC_LAMP = 119,    // "w"
    SC_DIAMOND = 120, // "x"
    SC_DOT = 121,     // "y"
    SC_HASH = 122,    // "z"
    SC_ASSIGN = 123,
    SC_LBRACE = 124,
    SC_RBRACE = 125,
    SC_BRACKET = 126, // ( ) [ ]
};

// Lines of the LIMIT ERRORs raised from "scan".
const int32_t SCAN_LINE_NOT_CHARS = 808;     // DOMAIN ERROR: Rarg holds items that are no characters
const int32_t SCAN_LINE_TOO_LONG = 809;      // a source of more than 2^32-1 characters
const int32_t SCAN_LINE_INTERRUPT = 1014;    // INTERRUPT noticed at the end of the scan
const int32_t SCAN_LINE_NUMBERS_MEMORY = 1134;
const int32_t SCAN_LINE_CONST_MEMORY = 1219;
const int32_t SCAN_LINE_GROW_INTERRUPT = 1541;  // INTERRUPT noticed while the buffer grows
const int32_t SCAN_LINE_OPERAND = 2096;      // a 16-bit operand above 65535
const int32_t SCAN_LINE_IDIOM_SPAN = 2106;   // an idiom longer than 255 token bytes
const int32_t SCAN_LINE_CONTROL_LINK = 2354; // a control-record offset above 65535
const int32_t SCAN_LINE_PARENS = 2896;       // more than 256 open parentheses

// Tokenises the characters in Rarg (converted to ET_CHAR32 in place) into a new TokenLine in
// the current-line register, whose pos word is left on the last token byte. continuation:
// the 8 header bytes 8-15 carried from the previous line (a depth of 256 or more counts as 0),
// updated in place afterwards; null for none. brace_usage: 256 words indexed by brace depth,
// or null for a zeroed table of the scanner's own. The caller provides LocalNames with its
// count 0. Answers SCAN_OK, or a negative result after which the line is freed and the
// register cleared. System error 41 when Rarg is empty.
int scan_line(uint8_t *continuation, uint32_t *brace_usage);
// What the last scan_line left unmatched, for the session's warnings: SCAN_UNMATCHED_PARENS
// (a parenthesis left open, or a ")" that closes none), SCAN_UNMATCHED_BRACKETS, or 0.
const int SCAN_UNMATCHED_PARENS = 1, SCAN_UNMATCHED_BRACKETS = 2;
int scan_unmatched();

// The class of a code point: a glyph's TokenCode, else one of ScanClass.
uint8_t scan_char_class(uint32_t c);

// Blanks and tabs at the start of a 0-terminated char32 text; also kept as the scanner's count
// of blanks before the current token (scan_blanks_before).
int scan_count_blanks(const char32_t *text);
extern int scan_blanks_before;

// Length of the valid name at the start of chars (element type ET_CHARAV, ET_CHAR8, ET_CHAR16
// or ET_CHAR32): a class-"s" character, then "s" or digits; 0 when there is none. limit caps
// the characters read (-1: no limit, the name ends at the first character of another class;
// a 0 character always ends it).
Word scan_name_length(const void *chars, int type, Word limit);

// Kinds of the components scan_dotted_name reports.
enum ScanDottedKind { SDN_ROOT = 0, SDN_PARENT = 1, SDN_SESSION = 2, SDN_INNER = 3, SDN_LAST = 4 };
// Callback for each component (start, length, element type, kind, user data); for kinds 0-3
// it answers the base from which parsing continues after the dot (a null answer keeps going
// where the dot was).
typedef const void *(*ScanDottedFn)(const void *start, Word length, int type, int kind,
                                    void *user);
// Parses a qualified name of count characters; answers the length parsed, or 0 when the text
// is not a valid qualified name.
Word scan_dotted_name(const void *chars, Word count, int type, ScanDottedFn fn, void *user);

// I-beam 60 on Rarg (a character vector, matrix or nested vector of vectors): Rslt becomes
// one character vector per token of each line. RANK ERROR, DOMAIN ERROR, LIMIT ERROR from
// "tokenise".
void tokenise_lines();

// Tokenises Rarg into the current-line register with a fresh LocalNames, as the session and
// execute do; Rarg is released. Answers the scanner's result (0, -2, -4).
int host_tokenise_line();
// Tokenises the characters in Rarg as a line of names: a scalar or vector as it is, a matrix
// with one blank after each row (DOMAIN ERROR from "tokenise" for other items or a rank above
// 2). Rarg becomes the TokenLine and the work register its name list; the current line and
// its name list stay as they were. LIMIT ERROR when the scan fails.
void names_tokenise();
