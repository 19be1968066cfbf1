// What a screen read lets into a field and the checks of a field's text before the cursor
// leaves it or the read ends.
//
// Typed characters: a text field takes any; a numeric field its digits, point, separator and
// the minus sign (the high minus taken as it; the filter is the editing keys'); a date field
// any. A numeric item must be one number whose digits fit ⎕PP (two-digit types: the integer
// digits within ⎕PP less the decimals); a number that reads but has too many digits is
// rewritten with "_" where it overflows. A date item must read as a date of the field's
// picture (the format file's entry -(422 + type)): DD MM YYYY YY DAY MON and the variable forms
// DAY* MON* D* M*; day names are the D line's words (the first a Sunday), month names the M
// line's; a two-digit year goes through the year window; years before 1900 are refused; a day
// name must be the date's. A valid text is committed back as the number or the day number.
//
// Routines: sr_type_char (the input filter, digit entry, auto-tab), sr_field_valid, sr_num_check
// (one number within the ⎕PP digit limits, committed back as the number; sr_num_mark rewrites an
// over-long text with "_"), sr_date_picture, sr_picture_char, sr_date_check (pictures DD MM YYYY YY
// DAY MON and the variable forms, names of the format file, leap years, the two-digit year window,
// the day name; committed as the day number); text types are valid.
#include <string>

#include "com/idn.h"
#include "decimal/yywindow.h"
#include "err.h"
#include "files/trans.h"
#include "memory/pockutil.h"
#include "sm/sm.h"
#include "sm/srstate.h"
#include "sysfns/casemap.h"

static const char SR_INPUT_SOURCE[] = "quadsr";
enum SrInputLine { SIL_YEAR_WINDOW = 201 };

static bool sr_is_numeric_type(int type) { return (type >= 5 && type <= 8) || (type >= 50 && type <= 89); }

// The checked item's text, trailing blanks and NULs dropped (leading ones too when asked); false
// when the contents are not being edited (simple numbers: valid) or the item is no text. *chars
// receives whether the contents are characters (never valid).
static bool sr_item_text(std::u32string *text, bool trim_left, bool *chars) {
    Word *contents = ws_ptr(*sr_contents_slot());
    *chars = ws_kind(contents) == BK_SIMPLE && sm_is_chars(contents);
    if (ws_kind(contents) == BK_SIMPLE) return false;
    Word item = sr.row - sr.top;
    if (item < 0 || item >= ws_array_count(contents)) return false;
    Word *q = ws_ptr(ws_array_data(contents)[item]);
    if (!sm_is_chars(q) || ws_rank(q) > 1) return false;
    text->assign((size_t)ws_array_count(q), U' ');
    pk_chars_to_str32(q, text->data(), (int64_t)text->size());
    size_t b = 0, e = text->size();
    if (trim_left)
        while (b < e && ((*text)[b] == U' ' || (*text)[b] == 0)) b++;
    while (e > b && ((*text)[e - 1] == U' ' || (*text)[e - 1] == 0)) e--;
    *text = text->substr(b, e - b);
    return true;
}

// ---- Numbers ----

void sr_num_mark(char32_t *t, int32_t n) {
    std::u32string out;
    int32_t k = 0, digits = 0, decimals = sr.type >= 10 ? sr.type % 10 : 0;
    bool point = false;
    int32_t end = n;
    while (end > 0 && (t[end - 1] == U' ' || t[end - 1] == 0)) end--;
    while (k < end && t[k] == U' ') k++;
    while (k < end && digits < sr.pp) {
        char32_t c = t[k++];
        if (c >= U'0' && c <= U'9') digits++;
        if (c == sr.point) point = true;
        out += c;
    }
    auto fraction = [&]() {
        size_t at = out.find(sr.point);
        return at == std::u32string::npos ? 0 : (int32_t)(out.size() - at - 1);
    };
    if (digits == sr.pp) {
        for (; k < end; k++) {
            if (t[k] == sr.point) point = true;
            out += t[k] == sr.point ? sr.point : U'_';
        }
        if (decimals) {
            if (!point) out += sr.point;
            for (int32_t f = fraction(); f < decimals; f++) out += U'_';
        }
    } else if (decimals) {
        if (!point) out += sr.point;
        int32_t left = decimals - fraction();
        for (; digits < sr.pp && left > 0; digits++, left--) out += U'0';
        for (; left > 0; left--) out += U'_';
    }
    for (int32_t i = 0; i < n; i++) t[i] = i < (int32_t)out.size() ? out[(size_t)i] : U' ';
}

bool sr_num_check(bool commit) {
    if (!sr.started || (sr.behaviour & SRB_DIGITS)) return true;
    std::u32string text;
    bool chars;
    if (!sr_item_text(&text, true, &chars)) return !chars;
    for (char32_t &c : text)
        if (c == SR_HIGH_MINUS) c = U'-';
    int32_t int_digits = 0, frac_digits = 0;
    bool point = false;
    for (char32_t c : text) {
        if (c == sr.point) point = true;
        else if (c >= U'0' && c <= U'9') (point ? frac_digits : int_digits)++;
    }
    if (int_digits == 0) int_digits = 1;
    double value = 0;
    if (!sm_parse_number_text(text.data(), (int32_t)text.size(), &value)) return false;
    bool fits = sr.type < 10 ? int_digits + frac_digits <= sr.pp : int_digits <= sr.pp - sr.type % 10;
    if (!fits) {
        Word *t = sm_item_text();
        if (t) sr_num_mark(reinterpret_cast<char32_t *>(ws_array_data(t)), (int32_t)ws_array_count(t));
        sm_field_refresh();
        return false;
    }
    if (commit) sm_set_date_item(value);
    return true;
}

// ---- Dates ----

// The current field's picture (the format file's buffer, valid until its next entry is read).
static const char32_t *sr_picture_text() {
    const char32_t *p = fmt_entry_text(-422 - sr.type);
    return p ? p : U"";
}

static bool sr_starts(const char32_t *s, const char32_t *token) {
    while (*token)
        if (*s++ != *token++) return false;
    return true;
}

void sr_date_picture() {
    const char32_t *p = sr_picture_text();
    static const struct {
        const char32_t *text;
        int width;
    } parts[] = {{U"DD", 2}, {U"DAY", 3}, {U"MM", 2}, {U"MON", 3}, {U"YYYY", 4}, {U"YY", 2}, {U"*", 0}};
    const int cells = (int)(sizeof sr.picture / sizeof sr.picture[0]);
    for (char32_t &c : sr.picture) c = 0;
    sr.fixed_picture = 1;
    int at = 0;
    while (*p && at < cells) {
        bool matched = false;
        for (const auto &part : parts) {
            if (!sr_starts(p, part.text)) continue;
            if (part.width == 0) {
                for (char32_t &c : sr.picture) c = 0;
                sr.fixed_picture = 0;
                return;
            }
            at += part.width;  // cells already 0
            p += std::char_traits<char32_t>::length(part.text);
            matched = true;
            break;
        }
        if (!matched) sr.picture[at++] = *p++;
    }
}

bool sr_picture_char(int32_t col) {
    if (!sr.started || !sr_is_date_type(sr.type)) return false;
    SrLocation loc;
    sr_locate_path(sr.path, 0, &loc, false);
    const SmFieldEntry *e = sm_table_entry(loc.table, loc.row);
    int32_t at = col - (loc.level_col + e->left);
    if (at < 0 || at >= (int32_t)(sizeof sr.picture / sizeof sr.picture[0]) || !sr.picture[at]) return false;
    Word *contents = ws_ptr(*sr_contents_slot());
    if (ws_kind(contents) == BK_SIMPLE && !sm_is_chars(contents)) return true;  // not being edited
    Word *t = sm_item_text();
    if (!t || at >= ws_array_count(t)) return true;
    reinterpret_cast<char32_t *>(ws_array_data(t))[at] = sr.picture[at];
    sm_field_refresh();
    return true;
}

static char32_t sr_upper(char32_t c) { return (char32_t)case_map_char((uint32_t)c, 1); }

// Whether the typed run equals a format-file name: all of it, or its first three characters.
static bool sr_name_is(const std::u32string &run, int32_t code) {
    const char32_t *name = fmt_entry_text(code);
    if (!name || run.empty()) return false;
    size_t n = std::char_traits<char32_t>::length(name);
    auto same = [&](size_t len) {
        if (run.size() != len || len > n) return false;
        for (size_t k = 0; k < len; k++)
            if (sr_upper(run[k]) != sr_upper(name[k])) return false;
        return true;
    };
    return same(n) || same(3);
}

// The date a text holds under a picture: its day number, or false.
struct SrDateRead {
    const char32_t *pic;
    const std::u32string &t;
    size_t k;
    int year = -1, month = 0, day = 0, weekday = -1;
};

static bool sr_digit_at(const SrDateRead &r, size_t k) { return k < r.t.size() && r.t[k] >= U'0' && r.t[k] <= U'9'; }

// One or two digits ("M*", "D*": the second may be missing before the picture's next
// character); two exactly otherwise.
static bool sr_read_two(SrDateRead &r, bool variable, int *out) {
    if (!sr_digit_at(r, r.k)) return false;
    int v = (int)(r.t[r.k++] - U'0');
    if (sr_digit_at(r, r.k)) v = v * 10 + (int)(r.t[r.k++] - U'0');
    else if (!variable) return false;
    *out = v;
    return true;
}

// Letters up to the picture's next character (variable) or three of them.
static std::u32string sr_read_name(SrDateRead &r, bool variable, const char32_t *next) {
    std::u32string run;
    if (!variable) {
        run = r.t.substr(r.k, 3);
        r.k += run.size();
        return run;
    }
    while (r.k < r.t.size() && (!*next || sr_upper(r.t[r.k]) != sr_upper(*next))) run += r.t[r.k++];
    return run;
}

static bool sr_read_names(SrDateRead &r, bool variable, const char32_t *next, int32_t first, int count, int *out) {
    std::u32string run = sr_read_name(r, variable, next);
    for (int i = 0; i < count; i++)
        if (sr_name_is(run, first + i)) {
            *out = i;
            return true;
        }
    return false;
}

static bool sr_parse_year(SrDateRead &r) {
    int v = 0, n = 0;
    while (*r.pic == U'Y') {
        if (!sr_digit_at(r, r.k)) return false;
        v = v * 10 + (int)(r.t[r.k++] - U'0');
        r.pic++, n++;
    }
    if (v < 100) {
        v = yy_window_year(v);
        if (!v) err_raise(EN_DOMAIN, 0, 0, SR_INPUT_SOURCE, SIL_YEAR_WINDOW);
    }
    if (v < 1900) return false;
    r.year = v;
    return n > 0;
}

static bool sr_read_date(SrDateRead &r) {
    while (*r.pic) {
        const char32_t *p = r.pic;
        bool ok;
        if (sr_starts(p, U"YY")) {
            ok = sr_parse_year(r);
        } else if (sr_starts(p, U"MON")) {
            bool var = p[3] == U'*';
            r.pic += var ? 4 : 3;
            ok = sr_read_names(r, var, r.pic, FMT_CODE_M, 12, &r.month);
            r.month++;
        } else if (sr_starts(p, U"DAY")) {
            bool var = p[3] == U'*';
            r.pic += var ? 4 : 3;
            ok = sr_read_names(r, var, r.pic, FMT_CODE_D, 7, &r.weekday);
        } else if (sr_starts(p, U"MM") || sr_starts(p, U"M*")) {
            r.pic += 2;
            ok = sr_read_two(r, p[1] == U'*', &r.month) && r.month <= 12;
        } else if (sr_starts(p, U"DD") || sr_starts(p, U"D*")) {
            r.pic += 2;
            ok = sr_read_two(r, p[1] == U'*', &r.day) && r.day <= 31;
        } else {
            ok = r.k < r.t.size() && sr_upper(r.t[r.k]) == sr_upper(*p);
            r.k++, r.pic++;
        }
        if (!ok) return false;
    }
    return r.k == r.t.size();
}

bool sr_date_check(bool commit) {
    if (!sr.started) return true;
    std::u32string text;
    bool chars;
    if (!sr_item_text(&text, false, &chars)) return !chars;
    std::u32string picture = sr_picture_text();  // the names' look-ups reuse the entry buffer
    SrDateRead r{picture.c_str(), text, 0};
    if (!sr_read_date(r) || r.year < 0 || !date_day_valid(r.year, r.month, r.day)) return false;
    int32_t idn;
    if (!idn_from_date(&idn, r.year, r.month, r.day) || idn < 1) return false;
    if (r.weekday >= 0 && idn % 7 != r.weekday) return false;
    if (commit) sm_set_date_item(idn);
    return true;
}

// ---- Typing and validity ----

int sr_type_char(int32_t key, int32_t *next) {
    *next = SRK_NONE;
    int cls = sm_type_class(sr.type);
    if (cls >= 5 && cls <= 8 && (sr.behaviour & SRB_DIGITS)) return sm_type_number(key, next);
    if (cls < 5 && !sm_is_chars(ws_ptr(*sr_contents_slot()))) {
        sr_beep();
        return 0;
    }
    int32_t col = sr.col;
    int changed = sr.insert ? sm_type_insert(key) : sm_type_over(key);
    if (changed && sr.col == col && (sr.behaviour & SRB_AUTO_TAB)) *next = SRK_TB;
    return changed;
}

bool sr_field_valid(bool commit) {
    if (!sr.started) return true;
    if (sr_is_numeric_type(sr.type)) return sr_num_check(commit);
    if (sr_is_date_type(sr.type)) return sr_date_check(commit);
    return true;
}
