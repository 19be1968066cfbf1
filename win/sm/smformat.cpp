// Numeric and date fields: measuring their contents when ⎕SM is assigned and writing them into
// the screen image.
//
// Numbers. The class of the type (its first digit) chooses the punctuation: 6 "." and ",",
// 7 "," and none, 8 "," and ".", any other "." and none; the minus sign is "-". A two-digit type
// fixes its decimals (its second digit); a one-digit type shows the decimals the widest number
// needs at ⎕PP significant digits, fewer for every item when a given width would not hold the
// widest. Numbers are rounded half away from zero from their shortest decimal form, so the
// contents are never touched. An item wider than the window, or of a two-digit type with more
// integer digits and decimals than ⎕PP, shows as a row of "*"; numbers are right-aligned.
//
// Dates. A day number counts from 1 for 1 January 1900 (a Monday). The picture of type 90 + n
// is the format file's F n sequence; day 0 shows its label, or the picture without one. The
// tokens YYYY YY MON* MON MM M* DAY* DAY DD D* are tried in that order at each position; day
// names are the words of the D line (the first a Sunday), month names those of the M line.
//
// Routines: numeric fields (sm_measure_numbers, sm_draw_numbers: punctuation classes, fixed and
// measured decimals, thousands separators, overflow stars) and date fields (sm_format_date,
// sm_date_width, sm_draw_dates: day numbers split from 1 March 1600, the format file's pictures and
// names).
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "com/idn.h"
#include "err.h"
#include "files/trans.h"
#include "memory/unicode.h"
#include "sm/sm.h"

static const char SM_FORMAT_SOURCE[] = "quadsd";
enum SmFormatLine { SFL_DAY = 101, SFL_COMPLEX };

const int SM_NUM_TEXT = 512;     // a formatted number's characters at most
const int SM_DECIMALS_MAX = 20;  // decimals a one-digit type shows at most

// ---- Numbers ----

struct SmPunct {
    char32_t point, sep;  // sep 0: no grouping
};

static SmPunct sm_num_punct(int type) {
    switch (sm_type_class(type)) {
    case 6: return {U'.', U','};
    case 7: return {U',', 0};
    case 8: return {U',', U'.'};
    default: return {U'.', 0};
    }
}

// An item of numeric contents: a number, or a text (a character item of nested contents, or a
// character of simple ones).
struct SmNumItem {
    bool is_text;
    double x;
    const Word *text;  // the character array
    Word text_at, text_len;
};

static SmNumItem sm_num_item(Word *contents, Word i) {
    SmNumItem it = {false, 0, nullptr, 0, 0};
    if (ws_kind(contents) == BK_SIMPLE) {
        if (sm_is_chars(contents)) it = {true, 0, contents, i, 1};
        else sm_num_at(contents, i, &it.x);
        return it;
    }
    Word *q = ws_ptr(ws_array_data(contents)[i]);
    if (sm_is_chars(q)) it = {true, 0, q, 0, ws_array_count(q)};
    else sm_num_at(q, 0, &it.x);
    return it;
}

// The decimals x shows at p significant digits.
static int sm_natural_decimals(double x, int p) {
    if (x == std::floor(x) && std::fabs(x) < 1e15) return 0;
    char buf[64];
    snprintf(buf, sizeof buf, "%.*e", p - 1, x);
    char *e = strchr(buf, 'e');
    int exp = atoi(e + 1);
    char *last = e - 1;
    while (*last == '0') last--;
    int sig = 0;
    for (char *c = buf; c <= last; c++) sig += *c >= '0' && *c <= '9';
    int d = sig - 1 - exp;
    return d < 0 ? 0 : d > SM_DECIMALS_MAX ? SM_DECIMALS_MAX : d;
}

// x with d decimals, rounded half away from zero from its shortest decimal form, into out;
// answers the length and the count of integer digits.
static int sm_format_number(double x, int d, SmPunct pu, char32_t *out, int *int_digits) {
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::fixed);
    *res.ptr = 0;
    char *dot = strchr(buf, '.');
    char digits[420];
    int ni = dot ? (int)(dot - buf) : (int)(res.ptr - buf);
    const char *frac = dot ? dot + 1 : "";
    int nf = (int)strlen(frac);
    // digits: a leading 0 for the carry, the integer digits, d decimals.
    digits[0] = '0';
    memcpy(digits + 1, buf, (size_t)ni);
    for (int k = 0; k < d; k++) digits[1 + ni + k] = k < nf ? frac[k] : '0';
    int n = 1 + ni + d;
    if (nf > d && frac[d] >= '5') {
        int k = n - 1;
        while (digits[k] == '9') digits[k--] = '0';
        digits[k]++;
    }
    int first = 0;
    while (first < n - d - 1 && digits[first] == '0') first++;
    bool zero = true;
    for (int k = first; k < n; k++) zero &= digits[k] == '0';
    int len = 0, ilen = n - d - first;
    if (x < 0 && !zero) out[len++] = U'-';
    for (int k = 0; k < ilen; k++) {
        if (pu.sep && k && (ilen - k) % 3 == 0) out[len++] = pu.sep;
        out[len++] = (char32_t)digits[first + k];
    }
    if (d) {
        out[len++] = pu.point;
        for (int k = 0; k < d; k++) out[len++] = (char32_t)digits[n - d + k];
    }
    *int_digits = ilen;
    return len;
}

int32_t sm_measure_numbers(Word *contents, int type, int32_t, int32_t width, SmFieldEntry *e) {
    int fixed = type >= 10 ? type % 10 : -1;
    SmPunct pu = sm_num_punct(type);
    Word n = ws_array_count(contents);
    int d = fixed >= 0 ? fixed : 0;
    if (fixed < 0)
        for (Word i = 0; i < n; i++) {
            SmNumItem it = sm_num_item(contents, i);
            if (!it.is_text) d = std::max(d, sm_natural_decimals(it.x, sm_precision));
        }
    char32_t text[SM_NUM_TEXT];
    int32_t widest, int_width, digits;
    for (;;) {
        widest = int_width = digits = 0;
        for (Word i = 0; i < n; i++) {
            SmNumItem it = sm_num_item(contents, i);
            if (it.is_text) {
                widest = std::max<int32_t>(widest, (int32_t)it.text_len);
                continue;
            }
            int id;
            int len = sm_format_number(it.x, d, pu, text, &id);
            widest = std::max(widest, len);
            int_width = std::max(int_width, len - (d ? d + 1 : 0));
            digits = std::max(digits, id);
        }
        if (fixed >= 0 || !width || widest <= width || d == 0) break;
        d--;
    }
    SmNumFormat &f = e->format.num;
    f.width = width ? width : widest;
    f.layout = (uint32_t)std::min(digits, 63) << 16 | (uint32_t)d << 22 | (uint32_t)(fixed >= 0) << 28;
    f.value = 0;
    f.int_width = (uint8_t)std::min(int_width, 255);
    f.places = (uint8_t)(d ? d + 1 : 0);
    return widest;
}

// The items of numeric or date contents that fall into the window: one a row.
static void sm_visible_items(const SmWindow *w, Word *contents, Word *first, Word *last) {
    *first = std::max<Word>(0, w->top - w->row0);
    *last = std::min<Word>(ws_array_count(contents) - 1, w->bottom - w->row0);
}

// Writes item i's text on its row, or a row of "*" the window's width when it overflows.
static void sm_put_item(SmWindow *w, Word i, char32_t *text, int len, int cap, bool overflow, bool right) {
    int32_t window = w->win_right - w->win_left + 1;
    if (overflow || len > window) {
        len = std::min(window, cap);
        for (int k = 0; k < len; k++) text[k] = U'*';
    }
    sm_put_text(w, (int32_t)i, text, len, right);
}

void sm_draw_numbers(SmWindow *w, Word *contents, const SmFieldEntry *e) {
    int type = sm_kind_type(e->kind);
    SmPunct pu = sm_num_punct(type);
    int d = (int)((e->format.num.layout >> 22) & 63);
    bool fixed = type >= 10;
    Word first, last;
    sm_visible_items(w, contents, &first, &last);
    char32_t text[SM_NUM_TEXT];
    for (Word i = first; i <= last; i++) {
        SmNumItem it = sm_num_item(contents, i);
        int len, id = 0;
        if (it.is_text) {
            len = (int)std::min<Word>(it.text_len, SM_NUM_TEXT);
            for (int k = 0; k < len; k++) text[k] = char_at(it.text, it.text_at + k);
        } else {
            len = sm_format_number(it.x, d, pu, text, &id);
        }
        sm_put_item(w, i, text, len, SM_NUM_TEXT, fixed && id + d > sm_precision, true);
    }
}

// ---- Dates ----


// The format-file text of code into out (at most cap characters, the first 3 when cut); its length.
static int sm_entry_copy(int32_t code, char32_t *out, int cap, int cut) {
    const char32_t *s = fmt_entry_text(code);
    int n = 0;
    if (s)
        while (s[n] && n < cap && (!cut || n < cut)) {
            out[n] = s[n];
            n++;
        }
    return n;
}

static int sm_digits_into(char32_t *out, int cap, int32_t v, int width) {
    char buf[16];
    int n = snprintf(buf, sizeof buf, "%0*d", width, v);
    for (int k = 0; k < n && k < cap; k++) out[k] = (char32_t)buf[k];
    return std::min(n, cap);
}

static bool sm_starts_with(const char32_t *s, const char32_t *token) {
    while (*token)
        if (*s++ != *token++) return false;
    return true;
}

// The longest of the format file's names between codes first and last.
static int sm_names_width(int32_t first, int32_t last) {
    int w = 0;
    for (int32_t code = first; code <= last; code++) w = std::max(w, fmt_entry_length(code));
    return w;
}

int sm_format_date(int32_t d, int type, char32_t *out, int cap) {
    if (d < 0 || d > SM_DAY_MAX) err_raise(SM_EN_TYPE_MISMATCH, 0, 0, SM_FORMAT_SOURCE, SFL_DAY);
    char32_t picture[FMT_TEXT_MAX + 1] = {0};
    sm_entry_copy(-422 - type, picture, FMT_TEXT_MAX, 0);
    if (d == 0) {
        int n = sm_entry_copy(-678 - type, out, cap, 0);
        if (n || fmt_entry_text(-678 - type)) return n;
        int k = 0;
        while (picture[k] && k < cap) out[k] = picture[k], k++;
        return k;
    }
    int year, month, day;
    day1600_to_date(d + IDN_DAY1600_SHIFT, &year, &month, &day);
    int32_t weekday = d % 7;  // 0 Sunday
    int n = 0;
    for (const char32_t *p = picture; *p && n < cap;) {
        if (sm_starts_with(p, U"YYYY")) n += sm_digits_into(out + n, cap - n, year, 4), p += 4;
        else if (sm_starts_with(p, U"YY")) n += sm_digits_into(out + n, cap - n, year % 100, 2), p += 2;
        else if (sm_starts_with(p, U"MON*")) n += sm_entry_copy(FMT_CODE_M + month, out + n, cap - n, 0), p += 4;
        else if (sm_starts_with(p, U"MON")) n += sm_entry_copy(FMT_CODE_M + month, out + n, cap - n, 3), p += 3;
        else if (sm_starts_with(p, U"MM")) n += sm_digits_into(out + n, cap - n, month + 1, 2), p += 2;
        else if (sm_starts_with(p, U"M*")) n += sm_digits_into(out + n, cap - n, month + 1, 1), p += 2;
        else if (sm_starts_with(p, U"DAY*")) n += sm_entry_copy(FMT_CODE_D + weekday, out + n, cap - n, 0), p += 4;
        else if (sm_starts_with(p, U"DAY")) n += sm_entry_copy(FMT_CODE_D + weekday, out + n, cap - n, 3), p += 3;
        else if (sm_starts_with(p, U"DD")) n += sm_digits_into(out + n, cap - n, day, 2), p += 2;
        else if (sm_starts_with(p, U"D*")) n += sm_digits_into(out + n, cap - n, day, 1), p += 2;
        else out[n++] = *p++;
    }
    return n;
}

// The picture's own width: names at their longest.
static int sm_picture_width(int type) {
    char32_t picture[FMT_TEXT_MAX + 1] = {0};
    sm_entry_copy(-422 - type, picture, FMT_TEXT_MAX, 0);
    struct Token {
        const char32_t *text;
        int width;  // -1 month names, -2 day names
    };
    static const Token tokens[] = {{U"YYYY", 4}, {U"YY", 2}, {U"MON*", -1}, {U"MON", 3}, {U"MM", 2},
                                   {U"M*", 2},   {U"DAY*", -2}, {U"DAY", 3}, {U"DD", 2}, {U"D*", 2}};
    int w = 0;
    for (const char32_t *p = picture; *p;) {
        const Token *hit = nullptr;
        for (const Token &t : tokens)
            if (sm_starts_with(p, t.text)) {
                hit = &t;
                break;
            }
        if (!hit) {
            w++, p++;
            continue;
        }
        w += hit->width == -1 ? sm_names_width(FMT_CODE_M, FMT_CODE_M + 11)
           : hit->width == -2 ? sm_names_width(FMT_CODE_D, FMT_CODE_D + 6) : hit->width;
        p += std::char_traits<char32_t>::length(hit->text);
    }
    return w;
}

// Day number i of date contents; -1 for an item that is no number.
static int32_t sm_day_at(Word *contents, Word i) {
    double x;
    if (ws_kind(contents) == BK_SIMPLE) return sm_num_at(contents, i, &x) ? (x > INT32_MAX ? INT32_MAX : (int32_t)x) : -1;
    Word *q = ws_ptr(ws_array_data(contents)[i]);
    return sm_num_at(q, 0, &x) ? (x > INT32_MAX ? INT32_MAX : (int32_t)x) : -1;
}

const int SM_DATE_TEXT = 256;

int32_t sm_date_width(Word *contents, int type) {
    int w = sm_picture_width(type);
    char32_t text[SM_DATE_TEXT];
    Word n = ws_array_count(contents);
    for (Word i = 0; i < n; i++) {
        int32_t d = sm_day_at(contents, i);
        if (d >= 0) w = std::max(w, sm_format_date(d, type, text, SM_DATE_TEXT));
    }
    return w;
}

void sm_draw_dates(SmWindow *w, Word *contents, const SmFieldEntry *e) {
    int type = sm_kind_type(e->kind);
    Word first, last;
    sm_visible_items(w, contents, &first, &last);
    char32_t text[SM_DATE_TEXT];
    for (Word i = first; i <= last; i++) {
        int32_t d = sm_day_at(contents, i);
        if (d < 0) continue;
        sm_put_item(w, i, text, sm_format_date(d, type, text, SM_DATE_TEXT), SM_DATE_TEXT, false, false);
    }
}
