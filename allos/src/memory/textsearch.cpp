// The text search front end over PCRE2.
//
// Plan:
//  - Compile: a plain search is wrapped in \Q…\E; the pattern becomes UTF-8 (refused when it
//    holds what UTF-8 cannot carry); PCRE2 compiles it with UTF and UCP (plus CASELESS), and
//    pcre2_serialize_encode gives the bytes stored after the kind in the caller's buffer.
//  - Search: the text becomes UTF-8 once; the pattern is decoded; matches are taken with
//    NOTEMPTY from byte 0, each next attempt one character after the last match's start, so
//    overlapping matches are seen. Byte offsets map back to characters through the lead bytes.
//    The whole-word rule looks at the characters beside the match within the line and at every
//    character of the match.
//  - NO_UTF_CHECK is never passed: PCRE2 checks what it is given, which the conversions here
//    have already made valid.
#include "memory/textsearch.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstdlib>
#include <cstring>

#include "memory/unicode.h"

int search_leading_and;
static int search_last_error;  // PCRE2's error code of the last failed compile or stopped match
uint32_t search_match_limit = 10000000, search_depth_limit = 10000;
int search_match_stopped;

const size_t SEARCH_OVECTOR_PAIRS = 96;
const size_t SEARCH_UTF8_MAX = 0x7FFFFFFF;
const char32_t SEARCH_LEADING_AND = U'\u2227';

static const char32_t WordExtras[] = U"⎕_∆⍙¯ÀÄÅÆÉÑÖØÜßàáâäåæçèéêëíîïñóôöøùúûü";

bool search_word_char(char32_t c) {
    if ((c >= U'0' && c <= U'9') || (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z'))
        return true;
    if (c >= 0x24B6 && c <= 0x24CF) return true;  // the circled letters
    for (const char32_t *p = WordExtras; *p; p++)
        if (*p == c) return true;
    return false;
}

static bool utf8_carries(char32_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

char *utf32_to_utf8_alloc(const char32_t *chars, size_t count, int *status) {
    size_t length = 0;
    for (size_t i = 0; i < count; i++) {
        char32_t c = chars[i];
        if (!utf8_carries(c)) {
            *status = SEARCH_UTF8;
            return nullptr;
        }
        length += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    }
    if (length > SEARCH_UTF8_MAX) {
        *status = SEARCH_INTERNAL;
        return nullptr;
    }
    char *s = static_cast<char *>(malloc(length + 1));
    if (!s) {
        *status = SEARCH_NO_MEMORY;
        return nullptr;
    }
    Word written = count ? chars_to_utf8(chars, 4, (Word)count, s, (Word)length) : 0;
    if (written != (Word)length) {
        free(s);
        *status = SEARCH_UTF8;
        return nullptr;
    }
    s[length] = 0;
    *status = SEARCH_OK;
    return s;
}

int search_compile(const char32_t *pattern, size_t count, void *start, void *end, int caseless,
                   int regex, int whole_word) {
    search_leading_and = regex && count && pattern[0] == SEARCH_LEADING_AND;
    int status;
    char *text;
    if (regex) {
        text = utf32_to_utf8_alloc(pattern, count, &status);
    } else {
        // \Q…\E: every character literal (a \E inside the pattern ends the quoting early, so it
        // is split as \E\\E\Q).
        char32_t *quoted = static_cast<char32_t *>(malloc((count * 5 + 5) * sizeof(char32_t)));
        if (!quoted) return SEARCH_NO_MEMORY;
        size_t k = 0;
        quoted[k++] = U'\\', quoted[k++] = U'Q';
        for (size_t i = 0; i < count; i++) {
            if (pattern[i] == U'\\' && i + 1 < count && pattern[i + 1] == U'E') {
                for (char32_t c : U"\\E\\\\E\\Q") if (c) quoted[k++] = c;
                i++;
                continue;
            }
            quoted[k++] = pattern[i];
        }
        quoted[k++] = U'\\', quoted[k++] = U'E';
        text = utf32_to_utf8_alloc(quoted, k, &status);
        free(quoted);
    }
    if (!text) return status;
    uint32_t options = PCRE2_UTF | PCRE2_UCP | (caseless ? PCRE2_CASELESS : 0);
    int error;
    PCRE2_SIZE at;
    pcre2_code *code = pcre2_compile((PCRE2_SPTR)text, PCRE2_ZERO_TERMINATED, options, &error, &at, nullptr);
    free(text);
    if (!code) {
        search_last_error = error;
        return error == PCRE2_ERROR_HEAPLIMIT || error == PCRE2_ERROR_NOMEMORY ? SEARCH_NO_MEMORY
                                                                               : SEARCH_BAD_PATTERN;
    }
    uint8_t *bytes;
    PCRE2_SIZE size;
    const pcre2_code *codes[1] = {code};
    int32_t n = pcre2_serialize_encode(codes, 1, &bytes, &size, nullptr);
    pcre2_code_free(code);
    if (n < 0) return n == PCRE2_ERROR_NOMEMORY ? SEARCH_NO_MEMORY : SEARCH_INTERNAL;
    size_t room = ((size_t)(static_cast<uint8_t *>(end) - static_cast<uint8_t *>(start)) & ~(size_t)3);
    int result = SEARCH_INTERNAL;
    if (end > start && room >= sizeof(int32_t) && room - sizeof(int32_t) >= size) {
        SearchPattern *p = static_cast<SearchPattern *>(start);
        p->kind = whole_word ? SEARCH_WHOLE_WORD : SEARCH_PLAIN;
        memcpy(p->bytes, bytes, size);
        result = SEARCH_OK;
    }
    pcre2_serialize_free(bytes);
    return result;
}

// Characters before byte offset b of UTF-8 text: the lead bytes counted from from.
static size_t chars_between(const uint8_t *s, size_t from, size_t to) {
    size_t n = 0;
    for (size_t i = from; i < to; i++) n += (s[i] & 0xC0) != 0x80;
    return n;
}

const char32_t *search_text_utf32(const SearchPattern *pattern, const char32_t *text, size_t n,
                                  size_t *length, int first_only, const char32_t *line,
                                  size_t line_length) {
    if (!line) line = text, line_length = n;
    int status;
    char *utf8 = utf32_to_utf8_alloc(text, n, &status);
    if (!utf8) return nullptr;
    pcre2_code *code = nullptr;
    if (pcre2_serialize_decode(&code, 1, pattern->bytes, nullptr) != 1) {
        free(utf8);
        return nullptr;
    }
    pcre2_match_data *match = pcre2_match_data_create(SEARCH_OVECTOR_PAIRS, nullptr);
    // A catastrophic pattern stops at the limits instead of running on between two Stop checks.
    pcre2_match_context *limits = pcre2_match_context_create(nullptr);
    if (limits) {
        pcre2_set_match_limit(limits, search_match_limit);
        pcre2_set_depth_limit(limits, search_depth_limit);
    }
    search_match_stopped = 0;
    const uint8_t *s = reinterpret_cast<const uint8_t *>(utf8);
    size_t bytes = strlen(utf8);
    const char32_t *found = nullptr;
    size_t found_length = 0;
    const char32_t *line_end = line + line_length;
    size_t offset = 0, chars_before = 0;  // characters before offset
    while (match && offset < bytes) {
        int rc = pcre2_match(code, s, bytes, offset, PCRE2_NOTEMPTY, match, limits);
        if (rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT) {
            search_last_error = rc;
            search_match_stopped = 1;
        }
        if (rc <= 0) break;
        PCRE2_SIZE *ov = pcre2_get_ovector_pointer(match);
        size_t i = chars_before + chars_between(s, offset, ov[0]);
        size_t j = chars_between(s, ov[0], ov[1]);
        bool accepted = true;
        if (pattern->kind == SEARCH_WHOLE_WORD) {
            const char32_t *m = text + i;
            if (m > line && m - 1 < line_end && search_word_char(m[-1])) accepted = false;
            if (m + j < line_end && m + j >= line && search_word_char(m[j])) accepted = false;
            for (size_t k = 0; k < j && accepted; k++)
                if (!search_word_char(m[k])) accepted = false;
        }
        if (accepted) {
            found = text + i;
            found_length = j;
            if (first_only) break;
        }
        // The next attempt begins at the match's second character.
        size_t next = ov[0] + 1;
        while (next < bytes && (s[next] & 0xC0) == 0x80) next++;
        chars_before = i + 1;
        offset = next;
    }
    pcre2_match_data_free(match);
    pcre2_match_context_free(limits);
    pcre2_code_free(code);
    free(utf8);
    if (found) *length = found_length;
    return found;
}

const char16_t *search_error_text(int status) {
    static char16_t message[256];
    switch (status) {
    case SEARCH_NO_MEMORY: return u"Not enough memory to search";
    case SEARCH_UTF8: return u"UTF-8 conversion error";
    case SEARCH_INTERNAL: return u"Internal error";
    case SEARCH_NO_PATH: return u"Initial path does not exist";
    case SEARCH_BAD_PATTERN: {
        uint8_t text[256];
        int n = pcre2_get_error_message(search_last_error, text, sizeof text);
        if (n < 0) n = 0;
        for (int i = 0; i <= n && i < 255; i++) message[i] = text[i];
        message[n < 255 ? n : 255] = 0;
        if (message[0] >= u'a' && message[0] <= u'z') message[0] = message[0] - u'a' + u'A';
        return message;
    }
    default: return u"Unknown error";
    }
}
