// Edit field types (see fieldtypes.h): the locale cache, the parsers, formatters and key filters.
#include "gui/props/fieldtypes.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <langinfo.h>
#include <locale.h>

#include "decimal/decimal.h"
#include "decimal/numtext.h"
#include "decimal/yywindow.h"
#include "display/fmt.h"
#include "display/locale.h"
#include "memory/unicode.h"
#include "memory/util.h"
#include "sysfns/casemap.h"
#include "com/idn.h"

// ---- The locale cache ----

static LocaleFieldCache fieldtypes_cache;
static bool fieldtypes_cache_known;

static const char16_t *const FIELD_DAY_DEFAULT[7] = {u"Monday", u"Tuesday", u"Wednesday", u"Thursday",
                                                     u"Friday", u"Saturday", u"Sunday"};
static const char16_t *const FIELD_MONTH_DEFAULT[12] = {u"January", u"February", u"March",     u"April",
                                                        u"May",     u"June",     u"July",      u"August",
                                                        u"September", u"October", u"November", u"December"};

static std::u16string fieldtypes_upper(const std::u16string &s) {
    std::u16string u = s;
    for (char16_t &c : u) c = (char16_t)case_map_char(c, 1);
    return u;
}

// A langinfo text as UTF-16, at most max characters; the empty text for none.
static std::u16string fieldtypes_wide(const char *s, size_t max) {
    if (!s || !*s) return std::u16string();
    char16_t buf[128];
    Word n = utf8_to_units(s, (Word)strlen(s), buf, 2, 127);
    if (n < 0) return std::u16string();
    return std::u16string(buf, (size_t)n < max ? (size_t)n : max);
}

void field_locale_complete(LocaleFieldCache *c) {
    // The designators are compared without their leading blanks (the time adds its own blank).
    for (std::u16string *d : {&c->am, &c->pm}) d->erase(0, std::min(d->find_first_not_of(u' '), d->size()));
    for (int i = 0; i < 12; i++) {
        c->month_upper[i] = fieldtypes_upper(c->month[i]);
        c->month_abbrev_upper[i] = fieldtypes_upper(c->month_abbrev[i]);
    }
    // Four-digit years when the short format has a run of three or more y outside quotes.
    c->year_digits = 2;
    bool quoted = false;
    int run = 0;
    for (char16_t ch : c->short_date) {
        if (ch == u'\'') quoted = !quoted;
        if (!quoted && (ch == u'y' || ch == u'Y')) {
            if (++run >= 3) c->year_digits = 4;
        } else {
            run = 0;
        }
    }
}

std::u16string field_locale_pattern(const char *p) {
    std::u16string out, text;
    auto flush = [&] {
        if (text.empty()) return;
        bool plain = true;  // separators stand for themselves; other text goes in quotes
        for (char16_t ch : text)
            if (!(ch == u' ' || ch == u'/' || ch == u'-' || ch == u'.' || ch == u',' || ch == u':' || ch == u'\\'))
                plain = false;
        out += plain ? text : u"'" + text + u"'";
        text.clear();
    };
    bool after_time = false;  // the separators that follow a dropped time conversion go with it
    for (; p && *p; p++) {
        if (*p != '%') {
            char16_t ch = (char16_t)(unsigned char)*p;  // ASCII text; other bytes rarely occur here
            if (after_time && (ch == u':' || ch == u'.')) continue;
            after_time = false;
            if (ch == u' ' && ((!text.empty() && text.back() == u' ') || (text.empty() && !out.empty() && out.back() == u' ')))
                continue;
            text += ch;
            continue;
        }
        char c = *++p;
        bool unpadded = c == '-';
        if (c == '-' || c == '_' || c == '0' || c == 'E' || c == 'O') c = *++p;  // flags and modifiers
        const char16_t *run = nullptr;
        switch (c) {
        case 'd': run = unpadded ? u"d" : u"dd"; break;
        case 'e': run = u"d"; break;
        case 'm': run = unpadded ? u"m" : u"mm"; break;
        case 'y': run = u"yy"; break;
        case 'Y': run = u"yyyy"; break;
        case 'a': run = u"ddd"; break;
        case 'A': run = u"dddd"; break;
        case 'b': case 'h': run = u"mmm"; break;
        case 'B': run = u"mmmm"; break;
        case 'D': run = u"mm/dd/yy"; break;
        case 'F': run = u"yyyy-mm-dd"; break;
        case '%': text += u'%'; continue;
        case 0: p--; continue;
        default:  // times, zones and the rest: dropped
            while (!text.empty() && (text.back() == u':' || text.back() == u'.')) text.pop_back();
            after_time = true;
            continue;
        }
        after_time = false;
        flush();
        out += run;
    }
    flush();
    // Blanks and separators that a dropped time conversion left at the end go too.
    while (!out.empty() && (out.back() == u' ' || out.back() == u':' || out.back() == u',')) out.pop_back();
    return out;
}

// The pattern numbers of the locale's monetary rules: [precedes][separated by a blank] for the
// positive pattern, and [precedes][separated][sign position 0-4] for the negative one.
static const int8_t FIELD_POSITIVE_OF[2][2] = {{1, 3}, {0, 2}};
static const int8_t FIELD_NEGATIVE_OF[2][2][5] = {{{4, 5, 7, 6, 7}, {15, 8, 10, 13, 10}},
                                                  {{0, 1, 3, 1, 2}, {14, 9, 11, 9, 12}}};

static int fieldtypes_langinfo_int(nl_item item, locale_t loc, int dflt) {
    const char *s = nl_langinfo_l(item, loc);
    int v = s ? (signed char)s[0] : CHAR_MAX;
    return v == CHAR_MAX || v < 0 ? dflt : v;
}

static void fieldtypes_read(LocaleFieldCache *c) {
    const LocaleSeparators &sep = locale_read_separators();
    *c = LocaleFieldCache{};
    c->thousands = sep.thousands ? sep.thousands : u',';
    c->decimal = sep.decimal ? sep.decimal : u'.';
    c->date_sep = sep.date ? sep.date : u':';
    c->time_sep = sep.time ? sep.time : u':';
    c->currency = u"$";
    c->short_date = u"dd/mm/yy";
    c->long_date = u"dddd' 'dd' 'mmm' 'yyyy";
    c->positive_pattern = 0;
    c->currency_digits = 2;
    c->negative_pattern = 1;
    c->hour_lzero = 1;
    c->clock24 = 0;
    for (int i = 0; i < 7; i++) {
        c->day[i] = FIELD_DAY_DEFAULT[i];
        c->day_abbrev[i] = c->day[i].substr(0, 3);
    }
    for (int i = 0; i < 12; i++) {
        c->month[i] = FIELD_MONTH_DEFAULT[i];
        c->month_abbrev[i] = c->month[i].substr(0, 3);
    }
    locale_t loc = newlocale(LC_ALL_MASK, "", (locale_t)0);
    if (loc) {
        std::u16string s = fieldtypes_wide(nl_langinfo_l(CRNCYSTR, loc), 17);
        if (s.size() > 1) c->currency = s.substr(1, 16);  // its first character says where it stands
        c->am = fieldtypes_wide(nl_langinfo_l(AM_STR, loc), 16);
        c->pm = fieldtypes_wide(nl_langinfo_l(PM_STR, loc), 16);
        std::u16string f = field_locale_pattern(nl_langinfo_l(D_FMT, loc));
        if (!f.empty()) c->short_date = f.substr(0, 32);
        // The locale names no long date: its date-and-time format without the time.
        f = field_locale_pattern(nl_langinfo_l(D_T_FMT, loc));
        if (!f.empty()) c->long_date = f.substr(0, 32);
        static const nl_item DAYS[7] = {DAY_2, DAY_3, DAY_4, DAY_5, DAY_6, DAY_7, DAY_1};
        static const nl_item ABDAYS[7] = {ABDAY_2, ABDAY_3, ABDAY_4, ABDAY_5, ABDAY_6, ABDAY_7, ABDAY_1};
        for (int i = 0; i < 7; i++) {
            if (!(s = fieldtypes_wide(nl_langinfo_l(DAYS[i], loc), 64)).empty()) c->day[i] = s;
            if (!(s = fieldtypes_wide(nl_langinfo_l(ABDAYS[i], loc), 64)).empty()) c->day_abbrev[i] = s;
        }
        for (int i = 0; i < 12; i++) {
            if (!(s = fieldtypes_wide(nl_langinfo_l((nl_item)(MON_1 + i), loc), 64)).empty()) c->month[i] = s;
            if (!(s = fieldtypes_wide(nl_langinfo_l((nl_item)(ABMON_1 + i), loc), 64)).empty()) c->month_abbrev[i] = s;
        }
        int digits = fieldtypes_langinfo_int(FRAC_DIGITS, loc, 2);
        c->currency_digits = digits <= 9 ? digits : 2;
        int pp = fieldtypes_langinfo_int(P_CS_PRECEDES, loc, 1) != 0, ps = fieldtypes_langinfo_int(P_SEP_BY_SPACE, loc, 0) != 0;
        int np = fieldtypes_langinfo_int(N_CS_PRECEDES, loc, 1) != 0, ns = fieldtypes_langinfo_int(N_SEP_BY_SPACE, loc, 0) != 0;
        int pos = fieldtypes_langinfo_int(N_SIGN_POSN, loc, 1);
        c->positive_pattern = FIELD_POSITIVE_OF[pp][ps];
        c->negative_pattern = FIELD_NEGATIVE_OF[np][ns][pos <= 4 ? pos : 1];
        // The clock and the hours' leading zero from the time format's hour conversion.
        const char *t = nl_langinfo_l(T_FMT, loc);
        for (const char *p = t; p && *p; p++)
            if (*p == '%' && p[1]) {
                char h = *++p;
                if (h == 'H' || h == 'T' || h == 'R') c->clock24 = 1, c->hour_lzero = 1;
                else if (h == 'k') c->clock24 = 1, c->hour_lzero = 0;
                else if (h == 'I' || h == 'r') c->clock24 = 0, c->hour_lzero = 1;
                else if (h == 'l') c->clock24 = 0, c->hour_lzero = 0;
            }
        freelocale(loc);
    }
    field_locale_complete(c);
}

const LocaleFieldCache &field_locale() {
    if (!fieldtypes_cache_known) field_locale_load();
    return fieldtypes_cache;
}

void field_locale_load() {
    field_locale_free();
    locale_separators_set(nullptr);
    fieldtypes_read(&fieldtypes_cache);
    fieldtypes_cache_known = true;
}

void field_locale_free() {
    fieldtypes_cache = LocaleFieldCache{};
    fieldtypes_cache_known = false;
}

void field_locale_set(const LocaleFieldCache *c) {
    if (!c) {
        field_locale_load();
        return;
    }
    fieldtypes_cache = *c;
    field_locale_complete(&fieldtypes_cache);
    fieldtypes_cache_known = true;
}

int field_precision() { return quad_fr() == NUM_MODE_DECIMAL ? 34 : 15; }

// ---- Character classes ----

static bool fieldtypes_digit(char16_t c) { return c >= u'0' && c <= u'9'; }
static bool fieldtypes_sign(char16_t c) { return c == u'-' || c == u'+' || c == u'¯'; }

// The characters that split dates (with the date separator) and times (with the time separator).
static bool fieldtypes_split(char16_t c, char16_t own) {
    return c == u' ' || c == u'\\' || c == u'/' || c == u'-' || c == u':' || c == u',' || c == u'.' || c == own;
}

static bool fieldtypes_same_nocase(const char16_t *a, const std::u16string &b, size_t n) {
    for (size_t i = 0; i < n; i++)
        if (case_map_char(a[i], 1) != case_map_char(b[i], 1)) return false;
    return true;
}

// ---- Numbers ----

static size_t fieldtypes_full_digits(const NumRecord *r, char16_t *out, size_t size) {
    FmtNum v{};
    if (r->type == ET_DEC128) {
        v.kind = FMTN_DEC;
        v.q = r->dec;
    } else {
        v.kind = FMTN_DOUBLE;
        v.d = r->value[0];
    }
    int n = field_precision();
    char digits[40];
    int e = 0, neg = 0;
    fmt_digits(&v, n, 100000, digits, &e, &neg);
    int last = n;  // trailing zeros of the digits are no precision
    while (last > 0 && digits[last - 1] == '0') last--;
    std::u16string s;
    if (last == 0) {
        s = u"0";
    } else {
        if (neg) s += u'-';
        size_t need = (size_t)(e > 0 ? (e > last ? e : last) : last - e + 1) + 2;
        if (need >= size) return SIZE_MAX;
        if (e <= 0) {
            s += u"0.";
            s.append((size_t)-e, u'0');
            for (int i = 0; i < last; i++) s += (char16_t)digits[i];
        } else {
            for (int i = 0; i < e; i++) s += i < last ? (char16_t)digits[i] : u'0';
            if (last > e) {
                s += u'.';
                for (int i = e; i < last; i++) s += (char16_t)digits[i];
            }
        }
    }
    if (s.size() >= size) return SIZE_MAX;
    s.copy(out, s.size());
    out[s.size()] = 0;
    return s.size();
}

// One real number (no complex) with the decimals: the text with a "." point and "-" sign.
static size_t fieldtypes_real_text(const NumRecord *r, int decimals, char16_t *out, size_t size) {
    if (decimals < 0) return fieldtypes_full_digits(r, out, size);
    size_t n = num_format_fixed(r, out, size, decimals, decimals, 0);
    if (n + 1 >= size) return SIZE_MAX;  // cut short
    if (decimals == 0)
        for (size_t i = 0; i < n; i++)
            if (out[i] == u'.') {
                out[n = i] = 0;
                break;
            }
    return n;
}

bool field_number_text(const NumRecord *r, int decimals, bool with_separators, char16_t *out, size_t size) {
    if (!size) return false;
    out[0] = 0;
    char16_t buf[1024];
    size_t n;
    if (r->type == ET_COMPLEX) {
        NumRecord part{ET_DOUBLE, {r->value[0], 0}, {}};
        n = fieldtypes_real_text(&part, decimals, buf, sizeof buf / 2);
        if (n == SIZE_MAX || n + 2 >= sizeof buf / 2) return false;
        buf[n++] = u'J';
        part.value[0] = r->value[1];
        size_t m = fieldtypes_real_text(&part, decimals, buf + n, sizeof buf / 2 - n);
        if (m == SIZE_MAX) return false;
        n += m;
    } else {
        n = fieldtypes_real_text(r, decimals, buf, sizeof buf / 2);
        if (n == SIZE_MAX) return false;
    }
    const LocaleFieldCache &loc = field_locale();
    std::u16string s;
    size_t point = n;
    for (size_t i = 0; i < n; i++)
        if (buf[i] == u'.') {
            point = i;
            break;
        }
    for (size_t i = 0; i < n; i++) {
        char16_t c = buf[i];
        if (c == u'.') c = loc.decimal;
        s += c;
        // The thousands separator every three digits of the integer part (not in a complex one).
        if (with_separators && loc.thousands && r->type != ET_COMPLEX && i < point && fieldtypes_digit(c)) {
            size_t left = point - i - 1;
            if (left && left % 3 == 0) s += loc.thousands;
        }
    }
    if (s.size() >= size) return false;
    s.copy(out, s.size());
    out[s.size()] = 0;
    return true;
}

int field_parse_number(const char16_t *t, size_t n, bool extended, int decimals, int mode, NumRecord *out) {
    const LocaleFieldCache &loc = field_locale();
    while (n && t[n - 1] == u' ') n--;  // blanks around the number are no part of it
    size_t i = 0;
    while (i < n && t[i] == u' ') i++;
    size_t from = i;
    bool neg = false, have = false, open = false, closed = false;
    NumValue v{};
    for (; i < n;) {
        char16_t c = t[i];
        if (fieldtypes_digit(c) || c == loc.decimal || (extended && c == loc.thousands && loc.thousands)) {
            if (have || closed) return 0;
            size_t j = i, points = 0;
            bool separator_after_point = false;
            for (; j < n && (fieldtypes_digit(t[j]) || t[j] == loc.decimal || (extended && loc.thousands && t[j] == loc.thousands)); j++) {
                if (t[j] == loc.decimal) points++;
                else if (points && t[j] == loc.thousands) separator_after_point = true;
            }
            if (points > 1 || (points && decimals == 0) || separator_after_point) return 0;
            char16_t point[2] = {loc.decimal, 0}, thousands[2] = {extended ? loc.thousands : (char16_t)0, 0};
            NumCharSets sets{u"", point, u"", u"", thousands};
            size_t used = 0;
            if (num_parse_text(&v, &sets, t + i, j - i, &used, mode) != 0 || used != j - i) return 0;
            have = true;
            i = j;
            continue;
        }
        if (extended && c == u'(') {
            if (have || open) return 0;
            open = neg = true;
        } else if (extended && c == u')') {
            if (!have || closed) return 0;
            closed = neg = true;
        } else if (fieldtypes_sign(c)) {
            if (!extended && i != from) return 0;
            neg = c != u'+';
        } else if (extended && c == u' ') {
            // Blanks only next to the currency symbol.
            size_t j = i;
            while (j < n && t[j] == u' ') j++;
            size_t k = loc.currency.size();
            bool before = k && j + k <= n && fieldtypes_same_nocase(t + j, loc.currency, k);
            bool after = k && i >= k && fieldtypes_same_nocase(t + i - k, loc.currency, k);
            if (!before && !after) return 0;
            i = j;
            continue;
        } else if (extended && !loc.currency.empty() && i + loc.currency.size() <= n &&
                   fieldtypes_same_nocase(t + i, loc.currency, loc.currency.size())) {
            i += loc.currency.size();
            continue;
        } else {
            return 0;
        }
        i++;
    }
    if (!have || open != closed) return 0;
    NumRecord r{};
    if (v.kind == NUM_DECIMAL) {
        r.type = ET_DEC128;
        r.dec = v.dec;
        if (neg) decQuadMinus(&r.dec, &r.dec, dec_context());
    } else {
        r.type = ET_DOUBLE;
        r.value[0] = neg ? -v.re : v.re;
    }
    *out = r;
    return 1;
}

// ---- Dates ----

// The text split into its parts at runs of the separators.
struct FieldParts {
    size_t count;
    size_t at[8], len[8];
};

static bool fieldtypes_parts(const char16_t *t, size_t n, char16_t own, FieldParts *p) {
    p->count = 0;
    for (size_t i = 0; i < n;) {
        if (fieldtypes_split(t[i], own)) {
            i++;
            continue;
        }
        size_t j = i;
        while (j < n && !fieldtypes_split(t[j], own)) j++;
        if (p->count == 8) return false;
        p->at[p->count] = i;
        p->len[p->count++] = j - i;
        i = j;
    }
    return true;
}

// A run of digits as a number, at most 9999999 (more digits: -1); -1 for anything else.
static int32_t fieldtypes_digits(const char16_t *t, size_t n) {
    if (!n || n > 7) return -1;
    int32_t v = 0;
    for (size_t i = 0; i < n; i++) {
        if (!fieldtypes_digit(t[i])) return -1;
        v = v * 10 + (t[i] - u'0');
    }
    return v;
}

// The order of the day (0), month (1) and year (2) parts by the short format: order[k] is the
// kind of part k.
static void fieldtypes_date_order(int order[3]) {
    const std::u16string &f = field_locale().short_date;
    int n = 0;
    bool seen[3] = {}, quoted = false;
    for (char16_t c : f) {
        if (c == u'\'') quoted = !quoted;
        if (quoted) continue;
        int k = c == u'd' || c == u'D' ? 0 : c == u'm' || c == u'M' ? 1 : c == u'y' || c == u'Y' ? 2 : -1;
        if (k >= 0 && !seen[k] && n < 3) {
            seen[k] = true;
            order[n++] = k;
        }
    }
    for (int k = 0; k < 3 && n < 3; k++)
        if (!seen[k]) order[n++] = k;
}

// The month whose abbreviated, else full, upper-cased name begins with the text: 1-12, 0 for none.
static int fieldtypes_month_name(const char16_t *t, size_t n) {
    const LocaleFieldCache &loc = field_locale();
    const std::u16string *lists[2] = {loc.month_abbrev_upper, loc.month_upper};
    for (const std::u16string *names : lists)
        for (int m = 0; m < 12; m++)
            if (n && names[m].size() >= n && fieldtypes_same_nocase(t, names[m], n)) return m + 1;
    return 0;
}

static bool fieldtypes_day_name(const char16_t *t, size_t n) {
    const LocaleFieldCache &loc = field_locale();
    for (int d = 0; d < 7; d++)
        if ((loc.day[d].size() == n && fieldtypes_same_nocase(t, loc.day[d], n)) ||
            (loc.day_abbrev[d].size() == n && fieldtypes_same_nocase(t, loc.day_abbrev[d], n)))
            return true;
    return false;
}

int field_parse_date(const char16_t *t, size_t n, int32_t *idn) {
    FieldParts p;
    if (!fieldtypes_parts(t, n, field_locale().date_sep, &p)) return 0;
    size_t first = 0;
    // A long date names its weekday first: the name is no part of the date.
    if (p.count == 4 && !fieldtypes_digit(t[p.at[0]]) && fieldtypes_day_name(t + p.at[0], p.len[0])) first = 1;
    if (p.count - first != 3) return 0;
    int order[3];
    fieldtypes_date_order(order);
    int32_t day = -1, month = -1, year = -1;
    for (int k = 0; k < 3; k++) {
        const char16_t *s = t + p.at[first + k];
        size_t len = p.len[first + k];
        switch (order[k]) {
        case 0: day = fieldtypes_digits(s, len); break;
        case 1:
            month = fieldtypes_digit(s[0]) ? fieldtypes_digits(s, len) : fieldtypes_month_name(s, len);
            if (month < 1 || month > 12) return 0;
            break;
        default:
            year = fieldtypes_digits(s, len);
            if (year < 0 || year > 9999) return 0;
            if (year < 100 && (s[0] != u'0' || len <= 2)) {
                year = yy_window_year(year);
                if (year == 0) return 0;
            }
        }
    }
    if (day < 1 || !date_day_valid(year, month, day)) return 0;
    int32_t d;
    if (!idn_from_date(&d, year, month, day)) return 0;
    *idn = d;
    return 1;
}

// The characters of a formatted text written straight into the caller's buffer; full once one
// did not fit (the terminating 0 keeps its place).
struct FieldOut {
    char16_t *at;
    size_t count, size;
    bool full;
    void push_back(char16_t c) {
        if (count + 1 < size) at[count++] = c;
        else full = true;
    }
    FieldOut &operator+=(const std::u16string &s) {
        for (char16_t c : s) push_back(c);
        return *this;
    }
};

template <class Sink> static void fieldtypes_put_number(Sink &s, int32_t v, int width) {
    char16_t buf[16];
    int n = 0;
    do {
        buf[n++] = (char16_t)(u'0' + v % 10);
        v /= 10;
    } while (v);
    while (n < width) buf[n++] = u'0';
    while (n) s.push_back(buf[--n]);
}

bool field_format_date(int32_t idn, const std::u16string &f, char16_t *out, size_t size) {
    if (!size) return false;
    out[0] = 0;
    if (idn < -IDN_DAY1600_SHIFT) return false;
    const LocaleFieldCache &loc = field_locale();
    int year, month, day;
    day1600_to_date(idn + IDN_DAY1600_SHIFT, &year, &month, &day);
    int weekday = ((idn % 7) + 7) % 7;  // 1 Monday ... 0 Sunday
    int named = (weekday + 6) % 7;      // Monday first
    FieldOut s{out, 0, size, false};
    for (size_t i = 0; i < f.size();) {
        char16_t c = f[i];
        if (c == u'\'') {
            size_t j = f.find(u'\'', i + 1);
            if (j == std::u16string::npos) j = f.size();
            for (size_t k = i + 1; k < j; k++) s.push_back(f[k]);
            i = j + 1;
            continue;
        }
        char16_t lower = c >= u'A' && c <= u'Z' ? (char16_t)(c + 32) : c;
        if (lower == u'd' || lower == u'm' || lower == u'y') {
            size_t j = i;
            while (j < f.size() && (f[j] | 0x20) == lower) j++;
            size_t run = j - i;
            i = j;
            if (lower == u'd') {
                if (run == 1 || run == 2) fieldtypes_put_number(s, day, (int)run);
                else if (run == 3) s += loc.day_abbrev[named];
                else if (run == 4) s += loc.day[named];
                else return out[0] = 0, false;
            } else if (lower == u'm') {
                if (run == 1 || run == 2) fieldtypes_put_number(s, month + 1, (int)run);
                else if (run == 3) s += loc.month_abbrev[month];
                else s += loc.month[month];
            } else {
                int32_t y = year > 100 && run != 4 ? year % 100 : year;
                if (run == 1) fieldtypes_put_number(s, y, 1);
                else if (run == 2 || run == 4) fieldtypes_put_number(s, y, 2);
                else return out[0] = 0, false;
            }
            continue;
        }
        if (fieldtypes_split(c, loc.date_sep)) s.push_back(c);
        i++;
    }
    out[s.full ? 0 : s.count] = 0;
    return !s.full;
}

// ---- Times ----

// The designator a text names (ignoring case, leading blanks skipped): 1 AM, 2 PM, 0 none.
static int fieldtypes_designator(const char16_t *t, size_t n) {
    while (n && *t == u' ') t++, n--;
    const LocaleFieldCache &loc = field_locale();
    if (!n) return 0;
    if (loc.am.size() == n && fieldtypes_same_nocase(t, loc.am, n)) return 1;
    if (loc.pm.size() == n && fieldtypes_same_nocase(t, loc.pm, n)) return 2;
    return -1;
}

int field_parse_time(const char16_t *t, size_t n, int32_t *seconds) {
    const LocaleFieldCache &loc = field_locale();
    size_t run = 0;
    while (run < n && (fieldtypes_digit(t[run]) || fieldtypes_split(t[run], loc.time_sep))) run++;
    int designator = fieldtypes_designator(t + run, n - run);
    if (designator < 0) return 0;
    FieldParts p;
    if (!fieldtypes_parts(t, run, loc.time_sep, &p) || p.count != 3) return 0;
    int32_t v[3];
    static const int32_t LIMIT[3] = {23, 59, 59};
    for (int k = 0; k < 3; k++) {
        v[k] = fieldtypes_digits(t + p.at[k], p.len[k]);
        if (v[k] < 0 || v[k] > LIMIT[k]) return 0;
    }
    if (designator == 2 && v[0] < 12) v[0] += 12;
    *seconds = v[0] * 3600 + v[1] * 60 + v[2];
    return 1;
}

bool field_format_time(double seconds, char16_t *out, size_t size) {
    if (!size) return false;
    out[0] = 0;
    if (!(seconds >= 0 && seconds < 86400)) return false;
    const LocaleFieldCache &loc = field_locale();
    int32_t s = (int32_t)seconds, h = s / 3600;
    std::u16string text;
    fieldtypes_put_number(text, h >= 13 && !loc.clock24 ? h - 12 : h, loc.hour_lzero ? 2 : 1);
    text += loc.time_sep;
    fieldtypes_put_number(text, s / 60 % 60, 2);
    text += loc.time_sep;
    fieldtypes_put_number(text, s % 60, 2);
    const std::u16string &d = h < 12 ? loc.am : loc.pm;
    if (!d.empty()) text += u' ' + d;
    if (text.size() >= size) return false;
    text.copy(out, text.size());
    out[text.size()] = 0;
    return true;
}

// ---- Currency ----

const char *const FIELD_CURRENCY_NEGATIVE[16] = {"($#)", "-$#", "$-#", "$#-",  "(#$)", "-#$",  "#-$",  "#$-",
                                                 "-# $", "-$ #", "# $-", "$ #-", "$ -#", "#- $", "($ #)", "(# $)"};
const char *const FIELD_CURRENCY_POSITIVE[4] = {"$#", "#$", "$ #", "# $"};

bool field_format_currency(const NumRecord *r, char16_t *out, size_t size) {
    if (!size) return false;
    out[0] = 0;
    const LocaleFieldCache &loc = field_locale();
    NumRecord a = *r;
    bool negative = false;
    if (a.type == ET_DEC128) {
        negative = decQuadIsNegative(&a.dec);
        if (negative) decQuadMinus(&a.dec, &a.dec, dec_context());
    } else if (a.type != ET_COMPLEX && a.value[0] < 0) {
        negative = true;
        a.value[0] = -a.value[0];
    }
    char16_t number[1024];
    if (!field_number_text(&a, loc.currency_digits, false, number, 1024)) return false;
    int np = loc.negative_pattern >= 0 && loc.negative_pattern < 16 ? loc.negative_pattern : 0;
    int pp = loc.positive_pattern >= 0 && loc.positive_pattern < 4 ? loc.positive_pattern : 0;
    std::u16string s;
    for (const char *p = negative ? FIELD_CURRENCY_NEGATIVE[np] : FIELD_CURRENCY_POSITIVE[pp]; *p; p++) {
        if (*p == '#') s += number;
        else if (*p == '$') s += loc.currency;
        else s += (char16_t)*p;
    }
    if (s.size() >= size) return false;
    s.copy(out, s.size());
    out[s.size()] = 0;
    return true;
}

// ---- Key filters ----

static const char16_t FIELD_BACKSPACE = 8;

bool field_filter_number(const std::u16string &t, size_t caret, char16_t ch, bool long_numeric, int decimals) {
    if (ch == FIELD_BACKSPACE) return true;
    const LocaleFieldCache &loc = field_locale();
    size_t point = t.find(loc.decimal);
    bool signed_text = !t.empty() && fieldtypes_sign(t[0]);
    bool before_sign = caret == 0 && signed_text;
    if (loc.thousands && ch == loc.thousands) {
        return long_numeric && !before_sign && (point == std::u16string::npos || caret <= point);
    }
    if (ch == loc.decimal) {
        if (decimals == 0 || point != std::u16string::npos || before_sign) return false;
        if (loc.thousands && t.find(loc.thousands, caret) != std::u16string::npos) return false;
        return decimals < 0 || t.size() - caret <= (size_t)decimals;
    }
    if (fieldtypes_sign(ch)) return caret == 0 && !signed_text;
    if (fieldtypes_digit(ch)) {
        if (before_sign) return false;
        if (point != std::u16string::npos && caret > point && decimals > 0) {
            size_t after = 0;
            for (size_t i = point + 1; i < t.size(); i++) after += fieldtypes_digit(t[i]);
            return after < (size_t)decimals;
        }
        return true;
    }
    return false;
}

// How many runs of separators lie in t[from, to) (blanks at the very start not counted).
static size_t fieldtypes_groups(const std::u16string &t, size_t to, char16_t own) {
    size_t i = 0, groups = 0;
    while (i < to && t[i] == u' ') i++;
    while (i < to) {
        if (fieldtypes_split(t[i], own)) {
            groups++;
            while (i < to && fieldtypes_split(t[i], own)) i++;
        } else {
            i++;
        }
    }
    return groups;
}

// The part of t that the caret lies in: its start and end.
static void fieldtypes_part_at(const std::u16string &t, size_t caret, char16_t own, size_t *from, size_t *to) {
    size_t a = caret, b = caret;
    while (a > 0 && !fieldtypes_split(t[a - 1], own)) a--;
    while (b < t.size() && !fieldtypes_split(t[b], own)) b++;
    *from = a;
    *to = b;
}

// Blanks and separators in dates and times: a blank at the start or end or next to a separator,
// a separator while fewer than two groups stand.
static int fieldtypes_filter_split(const std::u16string &t, size_t caret, char16_t ch, char16_t own) {
    if (ch == u' ')
        return caret == 0 || caret == t.size() || fieldtypes_split(t[caret - 1], own) || fieldtypes_split(t[caret], own);
    if (fieldtypes_split(ch, own)) return fieldtypes_groups(t, t.size(), own) < 2;
    return -1;
}

bool field_filter_date(const std::u16string &t, size_t caret, char16_t ch) {
    if (ch == FIELD_BACKSPACE) return true;
    const LocaleFieldCache &loc = field_locale();
    char16_t own = loc.date_sep;
    size_t groups = fieldtypes_groups(t, t.size(), own);
    if (groups > 2 && caret > 0 && caret < t.size() && fieldtypes_split(t[caret - 1], own) && fieldtypes_split(t[caret], own))
        return false;
    int split = fieldtypes_filter_split(t, caret, ch, own);
    if (split >= 0) return split == 1;
    size_t part = fieldtypes_groups(t, caret, own);
    if (part > 2) return false;
    int order[3];
    fieldtypes_date_order(order);
    int kind = order[part];
    size_t from, to;
    fieldtypes_part_at(t, caret, own, &from, &to);
    std::u16string s = t.substr(from, caret - from) + ch + t.substr(caret, to - caret);
    if (fieldtypes_digit(ch)) {
        int32_t v = fieldtypes_digits(s.data(), s.size());
        if (v < 0) return false;
        size_t had = to - from;
        if (kind == 0) return v <= 31 && had < 2;
        if (kind == 1) return v <= 12 && had < 2;
        return v <= (loc.year_digits == 4 ? 9999 : 99) && had < (size_t)loc.year_digits;
    }
    if (kind != 1) return false;
    for (char16_t c : s)
        if (fieldtypes_digit(c)) return false;
    return fieldtypes_month_name(s.data(), s.size()) != 0;
}

bool field_filter_time(const std::u16string &t, size_t caret, char16_t ch) {
    if (ch == FIELD_BACKSPACE) return true;
    const LocaleFieldCache &loc = field_locale();
    char16_t own = loc.time_sep;
    // Letters go into the designator: a prefix of it from the last digit or separator.
    if (!fieldtypes_digit(ch) && !fieldtypes_split(ch, own)) {
        size_t a = caret;
        while (a > 0 && !fieldtypes_digit(t[a - 1]) && !fieldtypes_split(t[a - 1], own)) a--;
        std::u16string s = t.substr(a, caret - a) + ch + t.substr(caret);
        size_t b = s.find_first_not_of(u' ');
        s.erase(0, b == std::u16string::npos ? s.size() : b);
        for (const std::u16string *d : {&loc.am, &loc.pm})
            if (s.size() <= d->size() && fieldtypes_same_nocase(s.data(), *d, s.size())) return true;
        return false;
    }
    int split = fieldtypes_filter_split(t, caret, ch, own);
    if (split >= 0) return split == 1;
    size_t part = fieldtypes_groups(t, caret, own);
    if (part > 2) return false;
    size_t from, to;
    fieldtypes_part_at(t, caret, own, &from, &to);
    std::u16string s = t.substr(from, caret - from) + ch + t.substr(caret, to - caret);
    int32_t v = fieldtypes_digits(s.data(), s.size());
    return v >= 0 && s.size() <= 2 && v <= (part == 0 ? 23 : 59);
}

bool field_filter_currency(const std::u16string &t, size_t caret, char16_t ch) {
    if (ch == FIELD_BACKSPACE) return true;
    const LocaleFieldCache &loc = field_locale();
    const std::u16string &sym = loc.currency;
    size_t n = t.size();
    size_t point = t.find(loc.decimal);
    size_t first_digit = n;
    for (size_t i = 0; i < n; i++)
        if (fieldtypes_digit(t[i])) {
            first_digit = i;
            break;
        }
    bool digit_before = first_digit < caret;
    if (ch == u'(') return caret == 0 && t.find(u'(') == std::u16string::npos;
    if (ch == u')') return caret == n && t.find(u')') == std::u16string::npos;
    bool after_close = t.find(u')') != std::u16string::npos && t.find(u')') < caret;
    if (ch == loc.decimal) {
        if (!loc.currency_digits || point != std::u16string::npos || !digit_before || after_close) return false;
        size_t follow = 0;
        for (size_t i = caret; i < n; i++) follow += fieldtypes_digit(t[i]);
        return follow <= (size_t)loc.currency_digits;
    }
    if (fieldtypes_digit(ch)) {
        if (after_close) return false;
        // Not in front of a leading symbol, sign or bracket, nor after what ends the number.
        if (digit_before) {
            size_t j = caret;
            while (!fieldtypes_digit(t[j - 1])) j--;
            for (; j < caret; j++)
                if (t[j] != loc.decimal) return false;
        } else {
            size_t j = caret;
            while (j < n && t[j] == u' ') j++;
            if (j < n && !fieldtypes_digit(t[j]) && t[j] != loc.decimal) return false;
        }
        if (point != std::u16string::npos && caret > point) {
            size_t after = 0;
            for (size_t i = point + 1; i < n; i++) after += fieldtypes_digit(t[i]);
            return after < (size_t)loc.currency_digits;
        }
        return true;
    }
    if (fieldtypes_sign(ch)) {
        for (char16_t c : t)
            if (fieldtypes_sign(c)) return false;
        if (caret > 0 && t[caret - 1] == loc.decimal) return false;
        if (caret > 0 && caret < n && fieldtypes_digit(t[caret - 1]) && fieldtypes_digit(t[caret])) return false;
        return true;
    }
    // The currency symbol where it may stand: at the start (after a bracket or sign) or the end.
    for (size_t k = sym.size(); k-- > 0;) {
        if (k > caret || !fieldtypes_same_nocase(t.data() + caret - k, sym, k)) continue;
        if (case_map_char(ch, 1) != case_map_char(sym[k], 1)) continue;
        size_t at = caret - k;
        bool start = true;
        for (size_t i = 0; i < at; i++)
            if (!(t[i] == u'(' || t[i] == u' ' || fieldtypes_sign(t[i]))) start = false;
        bool end = t.find_first_not_of(u' ', caret) == std::u16string::npos;
        if (start || end) return true;
    }
    if (ch == u' ') {
        if (caret == 0 || caret == n) return true;
        size_t k = sym.size();
        return k && ((caret >= k && fieldtypes_same_nocase(t.data() + caret - k, sym, k)) ||
                     (caret + k <= n && fieldtypes_same_nocase(t.data() + caret, sym, k)));
    }
    return false;
}

bool field_filter(int32_t type, const std::u16string &t, size_t caret, char16_t ch, int decimals) {
    if (caret > t.size()) caret = t.size();
    switch (type) {
    case FT_NUMERIC: case FT_LONGNUMERIC: return field_filter_number(t, caret, ch, type == FT_LONGNUMERIC, decimals);
    case FT_DATE: case FT_LONGDATE: return field_filter_date(t, caret, ch);
    case FT_CURRENCY: return field_filter_currency(t, caret, ch);
    case FT_TIME: return field_filter_time(t, caret, ch);
    default: return true;
    }
}
