// The session's name length, case-blind prefix test and widest-line measure.
#include "session/texthelp.h"

#include "core/tokens/scan.h"

static bool texthelp_is_dot(char32_t c) { return scan_char_class(c) == scan_char_class(U'.'); }
static bool texthelp_is_hash(char32_t c) { return scan_char_class(c) == scan_char_class(U'#'); }
static char32_t texthelp_upper(char32_t c) { return c >= U'a' && c <= U'z' ? c - 32 : c; }

static const void *texthelp_go_on(const void *, Word, int, int, void *) { return nullptr; }

Word name_prefix_length(const char32_t *t, Word n, int flags) {
    if (n <= 0) return 0;
    Word pre = 0;
    char32_t c = t[0];
    if (c == U'⎕' || (c == U':' && (flags & NPF_COLON)) || (c == U')' && (flags & NPF_PAREN)) ||
        (c == U']' && (flags & NPF_BRACKET)))
        pre = 1;
    const char32_t *s = t + pre;
    Word m = n - pre, part;
    if (m >= 3 && s[0] == U'⎕' && texthelp_upper(s[1]) == U'S' && texthelp_upper(s[2]) == U'E') {
        part = m > 3 && texthelp_is_dot(s[3]) ? 3 : 0;
    } else if (m > 0 && texthelp_is_hash(s[0])) {
        part = m > 1 && texthelp_is_hash(s[1]) ? 2 : 1;
        if (part >= m || !texthelp_is_dot(s[part])) return pre;
    } else {
        part = scan_name_length(s, ET_CHAR32, m);
        if (part == m) return part + pre;
    }
    if (part == 0 || part >= m || !texthelp_is_dot(s[part])) return part + pre;
    Word more = scan_dotted_name(s + part + 1, m - part - 1, ET_CHAR32, texthelp_go_on, nullptr);
    return more ? pre + part + 1 + more : pre;
}

bool prefix_match_nocase(const char16_t *candidate, const char32_t *prefix) {
    Word i = 0;
    for (; prefix[i]; i++) {
        if (!candidate[i]) return false;
        if (texthelp_upper(candidate[i]) != texthelp_upper(prefix[i])) return false;
    }
    return candidate[i] != 0;
}
