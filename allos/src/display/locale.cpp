// The locale's separators through nl_langinfo_l of the environment's locale ("" names it), read
// once. Where the locale cannot be had, "," "." "/" ":" stand.
#include "display/locale.h"

#include <clocale>
#include <cstring>
#include <langinfo.h>
#include <locale.h>
#include <mutex>

namespace {

LocaleSeparators locale_kept;
bool locale_known;
std::mutex locale_lock;

// The one character of a langinfo text (a multibyte text as its UTF-8 code point); 0 for none.
char16_t locale_char(const char *s) {
    const unsigned char *p = reinterpret_cast<const unsigned char *>(s);
    if (!p || !p[0]) return 0;
    if (p[0] < 0x80) return p[0];
    if ((p[0] & 0xE0) == 0xC0 && (p[1] & 0xC0) == 0x80) return (char16_t)((p[0] & 0x1F) << 6 | (p[1] & 0x3F));
    if ((p[0] & 0xF0) == 0xE0 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80)
        return (char16_t)((p[0] & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F));
    return 0;
}

// The first character of a date or time pattern that is neither a conversion nor a letter.
char16_t locale_pattern_separator(const char *fmt, char16_t dflt) {
    for (const char *p = fmt; p && *p; p++) {
        if (*p == '%') {
            if (p[1]) p++;
            continue;
        }
        unsigned char c = (unsigned char)*p;
        if (c < 0x80 && c != ' ' && !((c | 0x20) >= 'a' && (c | 0x20) <= 'z')) return c;
    }
    return dflt;
}

void locale_read_now() {
    locale_kept = LocaleSeparators{u',', u'.', u'/', u':'};
    locale_t loc = newlocale(LC_NUMERIC_MASK | LC_TIME_MASK, "", (locale_t)0);
    if (!loc) return;
    locale_kept.thousands = locale_char(nl_langinfo_l(THOUSEP, loc));
    char16_t point = locale_char(nl_langinfo_l(RADIXCHAR, loc));
    if (point) locale_kept.decimal = point;
    locale_kept.date = locale_pattern_separator(nl_langinfo_l(D_FMT, loc), u'/');
    locale_kept.time = locale_pattern_separator(nl_langinfo_l(T_FMT, loc), u':');
    freelocale(loc);
}

}  // namespace

const LocaleSeparators &locale_read_separators() {
    std::lock_guard<std::mutex> hold(locale_lock);
    if (!locale_known) {
        locale_read_now();
        locale_known = true;
    }
    return locale_kept;
}

void locale_separators_set(const LocaleSeparators *s) {
    std::lock_guard<std::mutex> hold(locale_lock);
    if (s) locale_kept = *s;
    locale_known = s != nullptr;
}
