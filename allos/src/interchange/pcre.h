// ⎕R and ⎕S: search and replace over PCRE2 (8-bit, UTF), rx_ and the helpers below.
//
// The operator's hand-over (operators/search_replace.cpp) pushes the 71-word frame and calls
// rx_run. A call reads the options through ⍠ (pcre_options.cpp), compiles its patterns through a
// compile cache of 16 entries held in process memory (pcre_options.cpp), compiles its
// transformation strings (pcre_xform.cpp), feeds its input through the line splitter
// (pcre.cpp) and matches every block across all patterns (pcre_match.cpp).
//
// Text stays UTF-8 from the moment it leaves an APL array until a result item is made: the
// patterns, the blocks, the output and the compiled transformations are RegexBuffers in the C
// heap, linked into one list so that rx_free_all frees whatever an error left behind. Nothing
// of a call lives in the C heap once rx_run returns. Characters above U+10FFFF and surrogates
// never reach the library: they are TRANSLATION ERROR (192).
//
// Errors: source "pcre", with the rows 173-209 of the message table; see the files.
//
// Holds RegexBuffer, LineEndType, RegexOptions, RegexCacheEntry and the detail rows 173-209 (RXD_).
#pragma once

#include <cstdint>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "err.h"
#include "memory/ws.h"

constexpr char RX_SOURCE[] = "pcre";
const Word RegexFormatTag = 26;  // the frame's format tag, checked on resume

// Message rows of the "Search Replace" category.
enum RxDetail : int32_t {
    RXD_BAD_ESCAPE = 173, RXD_COMPILE = 174, RXD_OPTIMISE = 175, RXD_OPTION_VALUE = 176,
    RXD_OPTION_SEARCH = 177, RXD_OPTION_REPLACE = 178, RXD_OPTION_LINE_MODE = 179,
    RXD_INTERNAL = 180, RXD_GROUP_NAME = 181, RXD_TOO_LONG = 182, RXD_INPUT_NOT_TIED = 183,
    RXD_OUTPUT_NOT_TIED = 184, RXD_INPUT_ERROR = 185, RXD_CODES_TO_STREAM = 186,
    RXD_PATTERN_FORMAT = 187, RXD_XFORM_FORMAT = 188, RXD_OUTPUT_DEST = 189,
    RXD_INPUT_SOURCE = 190, RXD_RESUME = 191, RXD_TO_UTF8 = 192, RXD_FROM_UTF8 = 193,
    RXD_OUTPUT_TRANSLATION = 194, RXD_UNTERMINATED = 196, RXD_GROUP_RANGE = 197,
    RXD_BAD_NUMERIC = 198, RXD_NAME_EXPECTED = 199, RXD_BAD_NAME = 200, RXD_INPUT_CHAR = 201,
    RXD_TOO_MANY_PATTERNS = 202, RXD_TOO_MANY_BLOCKS = 203, RXD_TOO_MANY_GROUPS = 204,
    RXD_NO_VALUE = 205, RXD_NOT_TEXT = 206, RXD_CANNOT_OPTIMISE = 207,
    RXD_BAD_HEX = 209,
};
const uint32_t RX_EN_FILE_TIE = 18, RX_EN_TRANSLATION = 92, RX_EN_INTERNAL = 99;

// ---- Text buffers ----

// UTF-8 text in the C heap, linked first into the list of live buffers.
struct RegexBuffer {
    uint8_t *data;
    int64_t capacity, length;
    RegexBuffer *prev, *next;
};

// Line endings: 0 none, 1 end of input, 2 CR, 3 LF, 4 CR LF, 5 NEL, 6 FF, 7 LS, 8 PS, 9 VT.
enum LineEndType { RLE_NONE = 0, RLE_END = 1, RLE_CR = 2, RLE_LF = 3, RLE_CRLF = 4, RLE_NEL = 5,
                   RLE_FF = 6, RLE_LS = 7, RLE_PS = 8, RLE_VT = 9 };

RegexBuffer *rbuf_new();
// Unlinks and frees the buffer in *holder and clears the holder (null: nothing).
void rbuf_free(RegexBuffer **holder);
void rbuf_put_char(RegexBuffer *b, uint32_t c);
void rbuf_append(RegexBuffer *b, const uint8_t *bytes, int64_t n);
// UTF-8 text appended unchanged (case 0), upper-cased (32) or lower-cased (64) character by
// character.
void rbuf_append_cased(RegexBuffer *b, const uint8_t *bytes, int64_t n, int case_flag);
void rbuf_put_line_end(RegexBuffer *b, int type);
// Appends the characters of the simple character array p as UTF-8; TRANSLATION ERROR (192)
// for a surrogate or a code point above U+10FFFF. Does not allocate in the workspace.
void rbuf_append_array(RegexBuffer *b, Word *p);
// The same for the n characters of p from index from.
void rbuf_append_range(RegexBuffer *b, Word *p, Word from, Word n);
// One character of UTF-8 made here (left bytes readable): its code point, *n its bytes.
uint32_t rbuf_decode_char(const uint8_t *bytes, int64_t left, int *n);
// A new character vector of the buffer's text (bytes from..to) in the narrowest type.
Word *rbuf_to_chars(const uint8_t *bytes, int64_t n);
// Characters in n bytes of UTF-8 (valid text made here).
int64_t utf8_span_chars(const uint8_t *bytes, int64_t n);
// The length of the UTF-8 sequence that starts with byte b (1 for a byte that starts none).
inline int utf8_lead_length(uint8_t b) { return b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4; }
// Buffers alive now (tests).
int rbuf_live_count();
// Frees every live buffer.
void rbuf_free_all();

// ---- Options (pcre_options.cpp) ----

struct RegexOptions {
    uint32_t compile;     // PCRE2 compile options
    int eol;              // LineEndType of the EOL option
    int neol;
    int line_mode;        // Mode L
    int32_t ml_limit, ml_nth;
    int om;
    int in_enc, out_enc;  // encoding codes (out_enc with 16 for a byte-order mark)
    int result_text;      // 0 Simple, 1 Nested, 2 Implied
    int optimise;
};
// The defaults, then every option given through ⍠ to the call whose frame is on top.
void rx_parse_options(RegexOptions *o, int replace);

// ---- The compile cache (pcre_options.cpp) ----

struct RegexCacheEntry {
    uint8_t key;
    uint32_t options;
    uint8_t *text;   // the pattern as UTF-8
    int64_t length;
    pcre2_code *code;
    int studied;     // JIT-compiled (or tried)
    int refs;        // the cache's own reference and those of running calls
    uint32_t newline;  // the pattern's newline convention
};
const int REGEX_CACHE_SIZE = 16;
// The compiled pattern n of the call (its text in the UTF-8 buffer), with a reference the
// caller drops with rx_cache_release. DOMAIN ERROR (174) for a compile error.
RegexCacheEntry *rx_compile_cached(const RegexBuffer *text, int n, uint32_t options);
void rx_cache_release(RegexCacheEntry *e);
// Entries now cached, most recent first (tests).
int rx_cache_count();
const RegexCacheEntry *rx_cache_entry(int i);
void rx_cache_clear();

// ---- Transformation strings (pcre_xform.cpp) ----

// Compiles the simple character array p into a new buffer; DOMAIN ERROR for a malformed string.
RegexBuffer *xform_compile_array(Word *p);
// Appends the expansion of xf for the match in ovector (count pairs set) of code over the block.
void xform_apply(const RegexBuffer *xf, RegexBuffer *out, const pcre2_code *code,
                 const PCRE2_SIZE *ovector, int count, const uint8_t *block, int64_t length);

// ---- The engine ----


// ⎕R (replace 1) or ⎕S on the newest search-and-replace frame; the result in Rslt.
void rx_run(int resume);
// After an error (the error trap's hook, err_hook, while a call runs): frees every buffer and
// the call's C-heap state.
void rx_free_all();
// The library's match limit for the next calls (0: the library's default); for tests.
extern uint32_t rx_match_limit;
