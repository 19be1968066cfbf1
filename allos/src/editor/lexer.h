// The editor's lexical scanner: one line of UTF-32 text read token by token, for colouring,
// header recognition, bracket matching and name completion. It never fails and never touches
// the symbol table: what it cannot read becomes a token of kind 20, 2, 15, 17, 9 or 11. The
// idiom trie is walked along with the scan, and recognised idioms come out as tokens of their own.
//
// The state travels by value; a caller that reads several lines passes the returned state on
// with the next line's text, position and end, so that a dfn, a parenthesis or a bracket left
// open goes on into the following line.
//
// Routines: LexState, TokenKind, tok_line_start, tok_next, tok_for_each; the idiom trie is walked
// along (idioms reported as kind 23); the header matcher tok_match_idiom (95 header patterns, named
// dfns).
#pragma once

#include <cstddef>
#include <cstdint>

// The kinds of token the scanner reports.
enum TokenKind {
    LK_NONE = 0,          // never produced
    LK_COMMENT = 1,       // ⍝ to the end of the line
    LK_OPEN_STRING = 2,   // a string without its closing quote, to the end of the line
    LK_BLANKS = 3,        // blanks and tabs
    LK_STRING = 4,        // quotes included; a doubled quote stays inside
    LK_NUMBER = 5,        // one number or several separated by blanks
    LK_LABEL = 6,         // the first name of a label line
    LK_NAME = 7,
    LK_ROOT = 8,          // # or ##
    LK_HASHES = 9,        // three or more #
    LK_DFN_SELF = 10,     // ⍺ ⍵ ∇ ⍺⍺ ⍵⍵ ∇∇ inside a dfn
    LK_BAD_SELF = 11,     // the same outside a dfn (a single ∇ excepted), or a run of three
    LK_SYS_NILADIC = 12,
    LK_SYS_FN = 13,
    LK_SYS_VAR = 14,      // also a bare ⎕ and ⍞
    LK_SYS_UNKNOWN = 15,
    LK_STRUCTURE = 16,    // code in the state: 27 {, 30 }, 28 guard, 61 ∇, else the keyword's
    LK_BAD_KEYWORD = 17,
    LK_GLYPH = 19,
    LK_ILLEGAL = 20,
    LK_HEADER_NAME = 21,  // from tok_match_idiom
    LK_DFN_NAME = 22,     // from tok_match_idiom
    LK_IDIOM = 23,
    LK_SYS_OP = 24,
    LK_DIAMOND = 25,
    LK_LABEL_COLON = 26,
};

// Flag bits of LexState::flags.
const uint32_t LEX_LABEL_LINE = 1;     // the line is a label line; its first name is still to come
const uint32_t LEX_LABEL_COLON = 2;    // the label name was read; its colon is next
const uint32_t LEX_BRACES_GLYPHS = 8;  // braces are plain glyphs (no dfn tracking)

// A parenthesis or bracket closed without being opened sets its depth to this.
const int16_t LEX_UNMATCHED = 512;

// Codes of structure tokens that are not keywords.
const int LEX_CODE_DFN_OPEN = 27, LEX_CODE_GUARD = 28, LEX_CODE_DFN_CLOSE = 30, LEX_CODE_DEL = 61;
// Codes of a single number; any other number has code 0.
const int LEX_NUM_MINUS_ONE = 1, LEX_NUM_ZERO = 2, LEX_NUM_HALF = 3, LEX_NUM_ONE = 4;
// The code of a bare ⎕.
const int LEX_CODE_BARE_QUAD = 11;

// A pending idiom match: the trie node reached, whether it was reported, where it began.
struct LexIdiomMatch {
    int32_t node;
    int32_t reported;
    int64_t start;
};
const int LEX_IDIOM_PENDING = 4;

struct LexState {
    const char32_t *text;
    int64_t position;       // the next character to read
    int64_t end;            // the characters in the line
    int16_t brace_depth;
    int16_t paren_depth;
    int16_t bracket_depth;
    int16_t spare;
    uint32_t flags;
    int32_t previous_kind;  // of the last token that was not blanks; 0 at a statement's start
    int32_t code;           // the code of the token (set in its before and after states)
    uint32_t pending;       // pending idiom matches, 0..4
    int32_t indent;         // blanks and tabs at the start of the line (tok_line_start)
    LexIdiomMatch window[LEX_IDIOM_PENDING + 1];  // the fifth is scratch
    void *user;             // the caller's; carried unchanged
};

// One token: its kind and the states before and after it.
struct LexToken {
    int kind;
    LexState before;
    LexState after;
};

// A token routine: called with each token; answers the state the walk goes on from (normally
// after itself; another position re-scans or skips).
typedef LexState (*LexRoutine)(int kind, int64_t length, const LexState &before, const LexState &after);

// A state at the start of text[0, n) with every depth, flag and the idiom window empty.
LexState lex_state_new(const char32_t *text, int64_t n, void *user);
// The same state carried on to a new line: depths, flags and previous kind kept.
LexState lex_state_next_line(const LexState &s, const char32_t *text, int64_t n);

// Marks a label line (flag 1) when every depth is 0 and the line starts with a name and a colon;
// counts the leading blanks into indent. The position is not moved.
LexState tok_line_start(LexState s);
// The token at the state's position (which must be below the end).
LexToken tok_next(const LexState &s);
// Walks the line from the state's position to its end, calling routine with every token and
// every recognised idiom (kind 23); answers the final state.
LexState tok_for_each(LexState s, LexRoutine routine);

// Puts the idiom trie's next glyph into the state's window (exposed for the follow-up steps).
void lex_idiom_feed(LexState *s, char32_t c, int64_t at);
void lex_window_reset(LexState *s);

// Recognises a defined function's header (95 patterns) or a named dfn's assignment at the
// state's position, with braces read as glyphs. Reports the defined name through routine, as
// kind 21 for a header and kind 22 for a dfn, and answers the header flags (0x63D for a dfn);
// 0 when the line is neither, with nothing reported. Not reentrant.
uint16_t tok_match_idiom(LexState s, LexRoutine routine);
