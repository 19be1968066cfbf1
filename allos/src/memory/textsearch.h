// The text search front end of the editor's find and replace, the Find Objects tool and the
// workspace explorer: a plain string or a regular expression over text held as 32-bit
// characters, optionally caseless, optionally only as a whole APL word.
//
// The engine is PCRE2 (8-bit, UTF and UCP). A compiled pattern lives in a buffer the caller owns
// as PCRE2's serialised form, so a `SearchPattern` holds no pointers and can be copied; each
// search decodes it. Text goes to PCRE2 only as valid UTF-8: a pattern holding a surrogate or a
// code point above U+10FFFF is refused (status 2), and such a text simply has no match.
//
// Routines: search_compile (into the caller's buffer as a serialised pattern), search_text_utf32
// (overlapping matches and the whole-word rule, under the match limits search_match_limit and
// search_depth_limit, search_match_stopped), utf32_to_utf8_alloc, search_error_text,
// search_leading_and.
#pragma once

#include <cstddef>
#include <cstdint>

// Compile statuses, also the codes of search_error_text.
enum SearchStatus {
    SEARCH_OK = 0, SEARCH_NO_MEMORY = 1, SEARCH_UTF8 = 2, SEARCH_INTERNAL = 3,
    SEARCH_BAD_PATTERN = 4, SEARCH_NO_PATH = 99,
};
enum SearchKind { SEARCH_PLAIN = 1, SEARCH_WHOLE_WORD = 2 };

// The head of the caller's buffer: the kind, then PCRE2's serialised pattern.
struct SearchPattern {
    int32_t kind;
    uint8_t bytes[1];
};

// Set by search_compile: 1 when a regular expression began with ∧ (U+2227), else 0.
extern int search_leading_and;

// A new NUL-terminated UTF-8 copy of count characters (the caller frees it), or null with
// *status 1 (no memory), 2 (a surrogate or a code point above U+10FFFF) or 3 (too long).
char *utf32_to_utf8_alloc(const char32_t *chars, size_t count, int *status);
// Compiles the pattern into the buffer from start to end: a SearchStatus.
int search_compile(const char32_t *pattern, size_t count, void *start, void *end, int caseless,
                   int regex, int whole_word);
// The chosen match of the pattern in text (n characters), or null; its length in characters
// goes to *length. first_only takes the first accepted match, else the last. line (null: the
// text itself) and line_length bound the characters the whole-word rule may look at around a
// match.
const char32_t *search_text_utf32(const SearchPattern *pattern, const char32_t *text, size_t n,
                                  size_t *length, int first_only, const char32_t *line,
                                  size_t line_length);
// The limits every match runs under (PCRE2's match and depth limits). A search that reaches one
// answers no match and sets search_match_stopped (cleared by the next search); the limit's
// message is then search_error_text(4).
extern uint32_t search_match_limit, search_depth_limit;
extern int search_match_stopped;
// The message of a status (4: the last compile error or stopped match, its first letter
// upper-cased).
const char16_t *search_error_text(int status);
// A word character of the whole-word rule.
bool search_word_char(char32_t c);
