// Token codes and the byte format of tokenised lines: the data the scanner writes and the
// evaluator reads (from the last byte towards the first). No scanning or evaluation here.
//
// Holds TokenCode (TK_), the control codes (CTL_), escape letters and record sizes (TOKEN_),
// TokenGlyphTable, and the 16-byte TokenLineHeader with its accessors (tok_).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include "memory/ws.h"

// A token byte from 2 to 111 is a TokenCode; bytes 112..255 name entries of the line's name list.
enum TokenCode : uint8_t {
    TK_PLUS = 2, TK_MINUS = 3, TK_TIMES = 4, TK_DIVIDE = 5, TK_CEILING = 6, TK_FLOOR = 7,
    TK_STAR = 8, TK_LOG = 9, TK_STILE = 10, TK_BANG = 11, TK_CIRCLE = 12,
    TK_COMMENT = 13,                 // [hi][lo][13]: comment text in the name list
    TK_TILDE = 14, TK_OR = 15, TK_AND = 16, TK_NOR = 17, TK_NAND = 18, TK_LESS = 19,
    TK_LESS_EQ = 20, TK_EQUAL = 21, TK_GREATER_EQ = 22, TK_GREATER = 23, TK_NOT_EQUAL = 24,
    TK_DECL_TEXT = 26,               // [hi][lo][26]: argument text of a declarative keyword
    TK_IDIOM = 27,                   // [n][code][27]: idiom mark over the preceding n bytes
    TK_NS_DOT = 28,                  // [hi][lo][28]: left part of a dotted name ends here
    TK_DOTTED_END = 29,              // [hi][lo][29]: end of a dotted name
    TK_MATCH = 30, TK_TALLY = 31, TK_RHO = 32, TK_COMMA = 33, TK_TABLE = 34, TK_IOTA = 35,
    TK_UP_ARROW = 36, TK_DOWN_ARROW = 37, TK_QUERY = 38, TK_GRADE_DOWN = 39, TK_GRADE_UP = 40,
    TK_TRANSPOSE = 41, TK_ROTATE = 42, TK_ROTATE_FIRST = 43, TK_EPSILON = 44, TK_DECODE = 45,
    TK_ENCODE = 46, TK_EXECUTE = 47, TK_FORMAT = 48, TK_DOMINO = 49, TK_ENCLOSE = 50,
    TK_DISCLOSE = 51, TK_UNION = 52, TK_INTERSECTION = 53, TK_FIND = 54, TK_SQUAD = 55,
    TK_JOT = 56, TK_BRANCH = 57, TK_ASSIGN = 58, TK_QUAD = 59, TK_QUOTE_QUAD = 60,
    TK_SYS_FN = 61, TK_SYS_VAR = 62, TK_SYS_NILADIC = 63,   // [c][61..63]: system code c
    TK_SLASH = 64, TK_SLASH_BAR = 65, TK_BACKSLASH = 66, TK_BACKSLASH_BAR = 67,
    TK_DOT = 68,                     // inner/outer product
    TK_SYS_OP = 69,                  // [c][69]
    TK_A_GRAVE = 70, TK_EACH = 71, TK_POWER = 72, TK_SPAWN = 73, TK_COMMUTE = 74, TK_IBEAM = 75,
    TK_SELF = 76,                    // [k][76]: one of the TK_SELF_* below
    TK_PARENT_SPACE = 77, TK_ROOT_SPACE = 78, TK_NEST = 79,
    TK_BAD = 81,                     // [hi][lo][81]: unrecognised text; SYNTAX ERROR when run
    TK_LEFT = 82, TK_RIGHT = 83, TK_VARIANT = 84, TK_RANK = 85,
    TK_CONST_STRAND = 86,            // [i][86]: numeric literal of two or more numbers
    TK_CONST = 87,                   // [i][87]: one number, or any quoted string
    TK_KEY = 89, TK_STENCIL = 91, TK_WHERE = 92, TK_AT = 93,
    TK_BLANKS = 94,                  // [n][94]: blanks in front of a comment
    TK_ESCAPE = 95,                  // [letter][hi][lo][95]: three-byte escape
    TK_LPAREN = 96, TK_RPAREN = 97, TK_LBRACKET = 98, TK_RBRACKET = 99, TK_SEMICOLON = 100,
    TK_LAMP = 101,
    TK_DIAMOND = 102,                // [lo][hi][102]: statement separator, low byte first
    TK_LINE_START = 103,             // always the first token byte
    TK_LABEL_COLON = 106, TK_ZILDE = 107, TK_LBRACE = 108, TK_RBRACE = 109, TK_DEL = 110,
    TK_CONTROL = 111,                // [0][hi][lo][code][111]: control record
};

const int TOKEN_CODES = 112;         // codes 0..111; TokenGlyphTable has one entry for each
const int TOKEN_FIRST_NAME = 112;    // [112+i]: name-list entry i
const int TOKEN_SHORT_NAMES = 144;   // entries 0..143 fit in one byte; from 144 on, the escape

// Operand k of [k][76].
enum TokenSelf : uint8_t {
    TK_SELF_ALPHA = 0, TK_SELF_OMEGA = 1, TK_SELF_DEL = 2,
    TK_SELF_ALPHA_ALPHA = 3, TK_SELF_OMEGA_OMEGA = 4, TK_SELF_DEL_DEL = 5,
};

// Letters of the escape [letter][hi][lo][95]; a constant escape has one more byte in front.
const uint8_t TOKEN_ESC_NAME = 112;         // "p": name-list index
const uint8_t TOKEN_ESC_CONST_STRAND = 86;  // "V": constant index
const uint8_t TOKEN_ESC_CONST = 87;         // "W": constant index
const uint8_t TOKEN_ESC_BLANKS = 94;        // "^": blank run
const uint8_t TOKEN_ESC_SKIP = 101;         // "e": backward skip (read, never written)
const int TOKEN_ESCAPE_BYTES = 4;           // letter, hi, lo, 95
const int TOKEN_BLANK_RUN_MAX = 65535;
const int TOKEN_IDIOM_CODE_MAX = 60;        // idiom numbers 0..60
const int TOKEN_IDIOM_SPAN_MAX = 255;       // a longer span is a LIMIT ERROR when scanning

// Control records: [0][hi][lo][code][111], link = offset of the previous record's code byte.
const int TOKEN_CONTROL_BYTES = 5;
const int TOKEN_DFN_LINE_END_BYTES = 7;     // [0][0][0][hi][lo][35][111]
enum ControlCode : uint8_t {
    CTL_COND_END = 17,        // end of an :ElseIf/:Case/:CaseList condition at brace depth 0
    CTL_LBRACE = 27, CTL_GUARD = 28, CTL_DFN_DIAMOND = 29,
    CTL_RBRACE_DFN = 30, CTL_RBRACE_MONADIC_OP = 31, CTL_RBRACE_DYADIC_OP = 32,
    CTL_DEFAULT_ALPHA = 33,   // ⍺← : replaces the [0][76] just written
    CTL_ERROR_GUARD = 34,     // ::
    CTL_DFN_LINE_END = 35,
};
const int CTL_KEYWORD_LAST_LOW = 26;        // keyword codes 0..26 and 36..67
const int CTL_KEYWORD_FIRST_HIGH = 36;
const int CTL_KEYWORD_LAST = 67;
const int CTL_DFN_FIRST = 27, CTL_DFN_LAST = 35;        // handed to the dfn machinery
const int CTL_DECLARATIVE_FIRST = 43, CTL_DECLARATIVE_LAST = 65;  // followed by [hi][lo][26]

// The 16-byte header at the start of a TokenLine's data (little-endian).
struct TokenLineHeader {
    int16_t label;            // name-list index of the label, -1 for none
    uint16_t last_control;    // block offset of the last control record's code byte, 0 for none
    int32_t leading_blanks;   // blanks and tabs before the first token (0 when >= 256 or a comment)
    uint32_t brace_depth;     // dfn brace depth at the end of the line
    uint8_t pending_cond;     // 1 inside the condition of :ElseIf/:Case/:CaseList at depth 0
    uint8_t class_script;     // the line belongs to a class or namespace script
    uint8_t carried[2];       // passed through from the caller's continuation word
};
static_assert(sizeof(TokenLineHeader) == 16);
static_assert(offsetof(TokenLineHeader, label) == 0);
static_assert(offsetof(TokenLineHeader, last_control) == 2);
static_assert(offsetof(TokenLineHeader, leading_blanks) == 4);
static_assert(offsetof(TokenLineHeader, brace_depth) == 8);
static_assert(offsetof(TokenLineHeader, pending_cond) == 12);
static_assert(offsetof(TokenLineHeader, class_script) == 13);
static_assert(offsetof(TokenLineHeader, carried) == 14);

const int TOKEN_HEADER_BYTES = 16;
const int TOKEN_CONTINUATION_AT = 8;        // bytes 8..15 are the continuation word
const int TOKEN_VECTOR_BLOCK_BYTES = 32;    // size, count, type, one shape word
// Block offset of the 103 byte: offsets stored in a line count from the block's start.
const int TOKEN_LINE_START_OFFSET = TOKEN_VECTOR_BLOCK_BYTES + TOKEN_HEADER_BYTES;

extern const char16_t TokenGlyphTable[TOKEN_CODES];

// The header of a TokenLine block (a rank-1 ET_CHAR8 vector).
inline TokenLineHeader *tok_header(Word *line) {
    return reinterpret_cast<TokenLineHeader *>(ws_array_data(line));
}
// First token byte (the 103) of a TokenLine block.
inline uint8_t *tok_bytes(Word *line) {
    return reinterpret_cast<uint8_t *>(ws_array_data(line)) + TOKEN_HEADER_BYTES;
}
// Number of token bytes of a TokenLine block.
inline Word tok_byte_count(const Word *line) { return ws_array_count(line) - TOKEN_HEADER_BYTES; }

// Byte at a block offset (as stored in control-record links and the header).
inline uint8_t *tok_at_offset(Word *line, Word offset) {
    return reinterpret_cast<uint8_t *>(line) + offset;
}

// 16-bit operand stored high byte first at p[0], p[1].
inline unsigned tok_u16_hilo(const uint8_t *p) { return (unsigned)p[0] << 8 | p[1]; }
// 16-bit operand stored low byte first (the statement length of a 102).
inline unsigned tok_u16_lohi(const uint8_t *p) { return (unsigned)p[1] << 8 | p[0]; }

// The continuation word (header bytes 8..15), read and written as one unit.
inline uint64_t tok_continuation(const TokenLineHeader *h) {
    uint64_t w;
    memcpy(&w, reinterpret_cast<const uint8_t *>(h) + TOKEN_CONTINUATION_AT, sizeof w);
    return w;
}
inline void tok_set_continuation(TokenLineHeader *h, uint64_t w) {
    memcpy(reinterpret_cast<uint8_t *>(h) + TOKEN_CONTINUATION_AT, &w, sizeof w);
}

// Resets a header for a new line: no label, no control record, the caller's continuation word.
void tok_header_init(TokenLineHeader *h, uint64_t continuation);
// Glyph of a token code; 0 for codes without one and for 112..255.
char16_t tok_glyph(unsigned code);
