// The checks of a field's text before the cursor leaves it or the read ends: a numeric field's
// item must be one number whose digits fit ⎕PP; a valid text is committed back as the number.
#include <string>

#include "memory/pockutil.h"
#include "sm/sm.h"
#include "sm/srstate.h"

static bool sr_is_numeric_type(int type) { return (type >= 5 && type <= 8) || (type >= 50 && type <= 89); }

static bool sr_num_check(bool commit) {
    if (sr.behaviour & SRB_DIGITS) return true;
    Word *contents = ws_ptr(*sr_contents_slot());
    if (ws_kind(contents) == BK_SIMPLE) return !sm_is_chars(contents);
    Word item = sr.row - sr.top;
    if (item < 0 || item >= ws_array_count(contents)) return true;
    Word *q = ws_ptr(ws_array_data(contents)[item]);
    if (!sm_is_chars(q) || ws_rank(q) > 1) return true;
    std::u32string text((size_t)ws_array_count(q), U' ');
    pk_chars_to_str32(q, text.data(), (int64_t)text.size());
    size_t b = 0, e = text.size();
    while (b < e && (text[b] == U' ' || text[b] == 0)) b++;
    while (e > b && (text[e - 1] == U' ' || text[e - 1] == 0)) e--;
    for (size_t k = b; k < e; k++)
        if (text[k] == SR_HIGH_MINUS) text[k] = U'-';
    int32_t int_digits = 0, frac_digits = 0;
    bool point = false;
    for (size_t k = b; k < e; k++) {
        if (text[k] == sr.point) point = true;
        else if (text[k] >= U'0' && text[k] <= U'9') (point ? frac_digits : int_digits)++;
    }
    if (int_digits == 0) int_digits = 1;
    double value = 0;
    if (!sm_parse_number_text(text.data() + b, (int32_t)(e - b), &value)) return false;
    bool fits = sr.type < 10 ? int_digits + frac_digits <= sr.pp : int_digits <= sr.pp - sr.type % 10;
    if (!fits) return false;
    if (commit) {
        int32_t col = sr.col;
        sm_set_date_item(value);
        sr.col = col;
    }
    return true;
}

bool sr_field_valid(bool commit) {
    if (!sr.started || !sr_is_numeric_type(sr.type)) return true;
    return sr_num_check(commit);
}
