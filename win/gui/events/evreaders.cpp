// The message readers of the default actions and methods, and the routines methods share.
#include "gui/events/evreaders.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "com/idn.h"
#include "config.h"
#include "err.h"
#include "gui/events/evmessage.h"
#include "gui/guiobj.h"
#include "gui/props/proprules.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/unicode.h"
#include "memory/util.h"

static const char *const EVR_SOURCE = "qdq.c";
enum EvrLine {
    EVRL_TEXT = 41, EVRL_SINGLE_TYPE, EVRL_SINGLE_RANK, EVRL_SINGLE_LENGTH, EVRL_CELL, EVRL_NAMES_LENGTH, EVRL_NAMES_RANK, EVRL_NAMES_TYPE, EVRL_APLMON, EVRL_DATE,
};
const Word EVR_TEXT_MAX = 255, EVR_APLMON_NAME_MAX = 259;
const int64_t EV_DEL_COMMENT = 221, EV_HIDE_COMMENT = 224, EV_IDN_TO_DATE = 263,
              EV_DATE_TO_IDN = 264, EV_GET_ENVIRONMENT = 510, EV_APLMON = 512;

// ---- Items of the current message ----

static Word *evr_message() {
    Word *r = qdq_current_record();
    return r && ws_is_block(r[GER_MESSAGE]) ? ws_ptr(r[GER_MESSAGE]) : nullptr;
}

Word qdq_msg_count() {
    Word *m = evr_message();
    if (!m) return 0;
    return ws_kind(m) == BK_NESTED || ws_kind(m) == BK_SIMPLE ? ws_array_count(m) : 1;
}

// Item i uncounted, or 0 when the message is shorter.
static Word evr_item(Word i) {
    Word *m = evr_message();
    if (!m || ws_kind(m) != BK_NESTED || i >= ws_array_count(m)) return 0;
    return ws_array_data(m)[i];
}

void qdq_msg_item(Word i, Word *slot) {
    Word v = evr_item(i);
    if (!v) return;
    Word old = *slot;
    *slot = ws_counted(v);
    slot_release(&old);
}

static bool evr_is_number(Word v) {
    return ws_is_block(v) && ws_kind(ws_ptr(v)) == BK_SIMPLE && !ws_is_char_type(ws_elem_type(ws_ptr(v)));
}

int32_t qdq_msg_int(Word i, int32_t dflt, int strict) {
    Word v = evr_item(i);
    if (!v) return dflt;
    if (strict) return pk_scalar_to_int(ws_ptr(v), 0);
    return evr_is_number(v) ? pk_item_as_int(ws_ptr(v), 0, dflt) : dflt;
}

double qdq_msg_double(Word i, double dflt) {
    Word v = evr_item(i);
    return evr_is_number(v) ? pk_item_as_double(ws_ptr(v), 0, dflt) : dflt;
}

const char16_t *qdq_msg_text(Word i, int strict) {
    static char16_t text[2 * EVR_TEXT_MAX + 1];
    Word v = evr_item(i);
    if (!v) return nullptr;
    Word *a = ws_is_block(v) ? ws_ptr(v) : nullptr;
    bool chars = a && ws_kind(a) == BK_SIMPLE && (ws_is_char_type(ws_elem_type(a)) || !ws_array_count(a));
    if (!chars) {
        if (strict) err_raise(EN_DOMAIN, 87, 0, EVR_SOURCE, EVRL_TEXT, (int32_t)i);
        return nullptr;
    }
    char32_t wide[EVR_TEXT_MAX + 1];
    int64_t n = pk_chars_to_str32(a, wide, (int64_t)EVR_TEXT_MAX);
    Word k = 0;
    for (int64_t j = 0; j < n; j++) {
        char32_t c = wide[j];
        if (c >= 0x10000) text[k++] = (char16_t)(0xD800 + ((c - 0x10000) >> 10)), c = 0xDC00 + (c & 0x3FF);
        text[k++] = (char16_t)c;
    }
    text[k] = 0;
    return text;
}

int qdq_msg_int_pair(Word i, int32_t *a, int32_t *b) {
    Word v = evr_item(i);
    if (!evr_is_number(v) || ws_array_count(ws_ptr(v)) != 2 || ws_rank(ws_ptr(v)) != 1) return 0;
    double x = pk_item_as_double(ws_ptr(v), 0, 0.5), y = pk_item_as_double(ws_ptr(v), 1, 0.5);
    if (x != (double)(int32_t)x || y != (double)(int32_t)y) return 0;
    *a = (int32_t)x;
    *b = (int32_t)y;
    return 1;
}

Word qdq_msg_object(Word i) {
    Word v = evr_item(i);
    Word index = v ? gui_index_of_value(v) : 0;
    return index && gui_object_find(index) ? index : 0;
}

int32_t qdq_int_singleton(Word value) {
    Word *a = ws_is_block(value) ? ws_ptr(value) : nullptr;
    if (!a || ws_kind(a) != BK_SIMPLE || ws_is_char_type(ws_elem_type(a)))
        err_raise(EN_DOMAIN, 0, 0, EVR_SOURCE, EVRL_SINGLE_TYPE);
    if (ws_rank(a) > 1) err_raise(EN_RANK, 0, 0, EVR_SOURCE, EVRL_SINGLE_RANK);
    if (ws_array_count(a) != 1) err_raise(EN_LENGTH, 0, 0, EVR_SOURCE, EVRL_SINGLE_LENGTH);
    return pk_scalar_to_int(a, 0);
}

int64_t qdq_cell_index_check(int64_t index, int64_t count, int64_t event) {
    if (index == -1) return -1;
    if (index == -2 && (event == EV_DEL_COMMENT || event == EV_HIDE_COMMENT)) return -2;
    int64_t origin = index - quad_io();
    if (index < 0 || origin < 0 || origin >= count) err_raise(EN_DOMAIN, 0, 0, EVR_SOURCE, EVRL_CELL);
    return origin;
}

// ---- Print ranges ----

int qdq_msg_print_range(Word index, Word i, int32_t *from, int32_t *to, int32_t *maximum, Word *object) {
    Word v = evr_item(i);
    if (!v) return PR_PAGES;
    return print_range_read(v, index, from, to, maximum, object);
}

Word print_range_value(int selection, int pages, int32_t from, int32_t to, int32_t maximum) {
    if (selection) return ws_word(pk_vector_from_wstr(u"Selection"));
    if (!pages) return ws_word(pk_vector_from_wstr(u"All"));
    LocalRoot out;
    roots_link(&out, ws_word(ws_alloc_array(ET_POINTER, 1, 4)));
    Word pages_name = ws_word(pk_vector_from_wstr(u"Pages"));
    ws_array_data(ws_ptr(out.value))[0] = pages_name;
    int32_t numbers[3] = {from, to, maximum};
    for (int k = 0; k < 3; k++) ws_array_data(ws_ptr(out.value))[1 + k] = ws_word(pk_int_scalar(numbers[k]));
    roots_unlink(&out);
    return out.value;
}

// ---- Settings ----

Word qdq_env_value(const char16_t *name, Word) {
    const char16_t *value = config_get(name);
    std::u16string found;
    if (!value) {
        for (const char16_t *form : {name, config_env_name(name)}) {
            char narrow[1024];
            std::u16string copy(form);
            utf8_from_utf16(narrow, sizeof narrow, copy.c_str(), copy.size() + 1);
            if (const char *e = getenv(narrow)) {
                char16_t wide[4096];
                utf16_from_utf8(wide, 4096, e, strlen(e) + 1);
                found = wide;
                value = found.c_str();
                break;
            }
        }
    }
    if (!value) value = config_default_value(name);
    return ws_word(pk_vector_from_wstr(value ? value : u""));
}

Word qdq_aplmon_value(const char16_t *, Word length) {
    if (length > EVR_APLMON_NAME_MAX) err_raise(EN_LIMIT, 0, 0, EVR_SOURCE, EVRL_APLMON);
    // The monitor keeps no named values in this build.
    return ws_word(pk_vector_from_wstr(u""));
}

// One name (blanks at both ends removed) through the routine.
static Word evr_apply_name(Word (*routine)(const char16_t *, Word), Word *a) {
    std::u32string text(ws_array_count(a), U'\0');
    pk_chars_to_str32(a, text.data(), (int64_t)text.size());
    size_t first = text.find_first_not_of(U' '), last = text.find_last_not_of(U' ');
    text = first == std::u32string::npos ? U"" : text.substr(first, last - first + 1);
    std::u16string name;
    for (char32_t c : text) {
        if (c >= 0x10000) name += (char16_t)(0xD800 + ((c - 0x10000) >> 10)), name += (char16_t)(0xDC00 + (c & 0x3FF));
        else name += (char16_t)c;
    }
    return routine(name.c_str(), (Word)text.size());
}

static bool evr_is_text(const Word *a) {
    return ws_kind(a) == BK_SIMPLE && (ws_is_char_type(ws_elem_type(a)) || !ws_array_count(a));
}

Word qdq_names_apply_item3(Word (*routine)(const char16_t *, Word)) {
    if (qdq_msg_count() != 3) err_raise(EN_LENGTH, 0, 0, EVR_SOURCE, EVRL_NAMES_LENGTH);
    Word v = evr_item(2);
    Word *a = ws_is_block(v) ? ws_ptr(v) : nullptr;
    if (a && ws_rank(a) > 1) err_raise(EN_RANK, 0, 0, EVR_SOURCE, EVRL_NAMES_RANK);
    if (a && evr_is_text(a)) return evr_apply_name(routine, a);
    if (!a || ws_kind(a) != BK_NESTED) err_raise(EN_DOMAIN, 0, 0, EVR_SOURCE, EVRL_NAMES_TYPE);
    Word n = ws_array_count(a);
    for (Word k = 0; k < n; k++) {
        Word item = ws_array_data(a)[k];
        if (!ws_is_block(item) || !evr_is_text(ws_ptr(item)) || ws_rank(ws_ptr(item)) > 1)
            err_raise(EN_DOMAIN, 0, 0, EVR_SOURCE, EVRL_NAMES_TYPE);
    }
    LocalRoot out;
    roots_link(&out, ws_word(ws_alloc_array(ET_POINTER, 1, n)));
    for (Word k = 0; k < n; k++) {
        Word value = evr_apply_name(routine, ws_ptr(ws_array_data(ws_ptr(evr_item(2)))[k]));
        ws_array_data(ws_ptr(out.value))[k] = value;
    }
    roots_unlink(&out);
    return out.value;
}

// ---- Day numbers ----

static int evr_idn_to_date() {
    int32_t idn = qdq_msg_int(2, 0, 1);
    int64_t n = (int64_t)idn + IDN_DAY1600_SHIFT;
    if (n < 0 || n > INT32_MAX) err_raise(EN_DOMAIN, 0, 0, EVR_SOURCE, EVRL_DATE);
    int year = 0, month = 0, day = 0;
    day1600_to_date((int32_t)n, &year, &month, &day);
    Word *v = ws_alloc_array(ET_INT32, 1, 4);
    int32_t *d = reinterpret_cast<int32_t *>(ws_array_data(v));
    // The weekday counts from Monday: 1 January 1900, day 1, was one.
    int64_t weekday = ((int64_t)idn - 1) % 7;
    d[0] = year, d[1] = month + 1, d[2] = day, d[3] = (int32_t)(weekday < 0 ? weekday + 7 : weekday);
    qdq_set_method_result(ws_word(v));
    return 1;
}

static int evr_date_to_idn() {
    if (qdq_msg_count() != 5) err_raise(EN_DOMAIN, 0, 0, EVR_SOURCE, EVRL_DATE);
    int32_t year = qdq_msg_int(2, 0, 1), month = qdq_msg_int(3, 0, 1), day = qdq_msg_int(4, 0, 1);
    int32_t idn = 0;
    if (month < 1 || month > 12 || !date_day_valid(year, month, day) || !idn_from_date(&idn, year, month, day))
        err_raise(EN_DOMAIN, 0, 0, EVR_SOURCE, EVRL_DATE);
    qdq_set_method_result(ws_word(pk_int_scalar(idn)));
    return 1;
}

int qdq_reader_method(Word, int64_t event, int perform, int *status) {
    switch (event) {
    case EV_IDN_TO_DATE: *status = perform ? evr_idn_to_date() : 1; return 1;
    case EV_DATE_TO_IDN: *status = perform ? evr_date_to_idn() : 1; return 1;
    case EV_GET_ENVIRONMENT: case EV_APLMON:
        *status = 1;
        if (perform)
            qdq_set_method_result(qdq_names_apply_item3(event == EV_APLMON ? qdq_aplmon_value : qdq_env_value));
        return 1;
    default: return 0;
    }
}
