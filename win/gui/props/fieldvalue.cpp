// Edit field values (see fieldvalue.h).
#include "gui/props/fieldvalue.h"

#include <string>

#include "display/fmt.h"
#include "controls/spinner.h"
#include "err.h"
#include "gui/objlife.h"
#include "host/window/user.h"
#include "memory/acc.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "sysfns/quadvfi.h"

static const char *const FIELDVALUE_SOURCE = "objects";
static const int GC_LABEL_FIELD = 5, GC_UPDOWN_FIELD = 52;  // Label, UpDown
enum { FIELDVALUE_LENGTH_LINE = 1, FIELDVALUE_DOMAIN_LINE = 2, FIELDVALUE_TEXT_LINE = 3 };

int32_t gui_field_type(Word index) {
    uint8_t *r = gui_object_find(index);
    if (!r || r[GREC_KIND] != GK_WINDOW) return GUI_FIELD_NONE;
    switch (r[GREC_CLASS]) {
    case GC_EDIT: case GC_LABEL_FIELD: case GC_SPINNER: case GC_UPDOWN_FIELD: case GC_BUTTONEDIT:
        return (int32_t)gui_rec_u32(r, GREC_FIELD_TYPE);
    default: return GUI_FIELD_NONE;
    }
}

static std::u16string fieldvalue_window_text(Word index) {
    QwHwnd w = (QwHwnd)gui_object_hwnd(index);
    int n = w ? qw_get_window_text_length(w) : 0;
    std::u16string text((size_t)n + 1, u'\0');
    if (n > 0) qw_get_window_text(w, text.data(), n + 1);
    text.resize(n > 0 ? (size_t)n : 0);
    return text;
}

// Runs a primitive on the argument registers with left (0: none) and right: its result
// (counted); the registers as they were.
static Word fieldvalue_call(void (*fn)(), Word left, Word right) {
    LocalRoot saved[3];
    Word *regs[3] = {&Larg(), &Rarg(), &Rslt()};
    for (int i = 0; i < 3; i++) {
        roots_link(&saved[i], *regs[i]);
        *regs[i] = 0;
    }
    ws_add_ref(left);
    ws_add_ref(right);
    Larg() = left;
    Rarg() = right;
    fn();
    Word result = Rslt();
    Rslt() = 0;
    slot_release(&Larg());
    slot_release(&Rarg());
    for (int i = 2; i >= 0; i--) {
        *regs[i] = saved[i].value;
        roots_unlink(&saved[i]);
    }
    return result;
}

// The one number of a text through ⎕VFI (a minus read as a high minus), counted; 0 when the
// text holds no number, more than one or an invalid field.
static Word fieldvalue_one_number(const std::u16string &text) {
    std::u16string t = text;
    for (char16_t &c : t)
        if (c == u'-') c = u'¯';
    LocalRoot held;  // the text is held by a root while ⎕VFI runs: it allocates
    roots_link(&held, ws_word(pk_vector_from_wstr(t.c_str())));
    Word r = fieldvalue_call(quad_vfi, 0, held.value);
    slot_release(&held.value);
    roots_unlink(&held);
    Word *pair = ws_ptr(r);
    Word *valid = ws_ptr(ws_array_data(pair)[0]), *values = ws_ptr(ws_array_data(pair)[1]);
    Word number = 0;
    if (ws_array_count(valid) == 1 && pk_item_as_int(valid, 0, 0) == 1) pk_item_scalar(&number, values, 0);
    slot_release(&r);
    return number;
}

static bool fieldvalue_blank(const std::u16string &text) {
    return text.find_first_not_of(u' ') == std::u16string::npos;
}

static bool fieldvalue_numeric(int32_t type) { return type == 1 || type == 2 || type == 5; }

int field_parse_text(Word index, const char16_t *text, Word *value) {
    *value = 0;
    if (!fieldvalue_numeric(gui_field_type(index))) return 3;
    std::u16string t(text);
    if (fieldvalue_blank(t)) return 2;
    *value = fieldvalue_one_number(t);
    return *value ? 1 : 0;
}

Word gui_text_field_value(Word index) {
    std::u16string text = fieldvalue_window_text(index);
    if (Word number = fieldvalue_one_number(text)) return number;
    return ws_word(pk_vector_from_wstr(text.c_str()));
}

// A Spinner without Items keeps a number only within its Limits (its range record).
static bool fieldvalue_within_limits(Word index, Word number) {
    if (gui_object_class(index) != GC_SPINNER || gui_held_value(index, GS_ITEMS)) return true;
    double range[4];
    gui_range_get(index, range);
    double v = pk_item_as_double(ws_ptr(number), 0, 0);
    return v >= range[SPIN_LOW] && v <= range[SPIN_HIGH];
}

int gui_field_value(Word index) {
    int32_t type = gui_field_type(index);
    Word answer = 0;
    if (type == 0) {
        answer = gui_text_field_value(index);
    } else if (type == 6 || type == 8) {
        answer = ws_word(pk_vector_from_wstr(fieldvalue_window_text(index).c_str()));
    } else if (type < GUI_FIELD_NONE) {
        Word number = 0;
        if (field_parse_text(index, fieldvalue_window_text(index).c_str(), &number) == 1 &&
            !fieldvalue_within_limits(index, number))
            slot_release(&number);
        answer = number;
        if (!answer && (answer = gui_held_value(index, GS_VALUE))) ws_add_ref(answer);
    }
    if (!answer) return 0;
    slot_release(&Rslt());
    Rslt() = answer;
    return 1;
}

static void fieldvalue_set_text(Word index, const char16_t *text) {
    if (QwHwnd w = (QwHwnd)gui_object_hwnd(index)) qw_set_window_text(w, text);
}

// The characters of a character array (any rank, ravelled), leading blanks dropped and high
// minus signs shown as minus signs.
static std::u16string fieldvalue_shown(Word chars) {
    std::u32string wide((size_t)ws_array_count(ws_ptr(chars)) + 1, U'\0');
    int64_t n = pk_chars_to_str32(ws_ptr(chars), wide.data(), (int64_t)wide.size() - 1);
    std::u16string out;
    for (int64_t i = 0; i < n; i++) {
        char32_t c = wide[(size_t)i];
        if (c == U' ' && out.empty()) continue;
        out.push_back(c == U'¯' ? u'-' : (char16_t)c);
    }
    return out;
}

// A number as a numeric field shows it: dyadic ⍕ with its Decimals, leading blanks dropped.
static std::u16string fieldvalue_format(Word index, Word number) {
    int32_t decimals = (int32_t)gui_rec_u32(gui_object_get(index), GREC_DECIMALS);
    // The left argument is held by a root while ⍕ runs: it allocates (the caller holds number).
    LocalRoot left;
    roots_link(&left, ws_word(pk_int_scalar(decimals > 0 ? decimals : 0)));
    Word chars = fieldvalue_call(prim_format_dyadic, left.value, number);
    slot_release(&left.value);
    roots_unlink(&left);
    std::u16string s = fieldvalue_shown(chars);
    slot_release(&chars);
    return s;
}

void gui_field_set_value(Word index, Word value) {
    int32_t type = gui_field_type(index);
    if (!ws_is_block(value)) {
        gui_held_set(index, GS_VALUE, 0);
        fieldvalue_set_text(index, u"");
        return;
    }
    Word *a = ws_ptr(value);
    if (type == 0 || type == 6 || type == 8) {
        int t = ws_elem_type(a);
        bool text = ws_kind(a) == BK_SIMPLE && ws_rank(a) <= 1 &&
                    (t == ET_CHARAV || t == ET_CHAR8 || t == ET_CHAR16 || t == ET_CHAR32 || ws_array_count(a) == 0);
        if (!text) err_raise(EN_DOMAIN, 0, 0, FIELDVALUE_SOURCE, FIELDVALUE_TEXT_LINE);
        std::u16string s = fieldvalue_shown(value);
        fieldvalue_set_text(index, s.c_str());
        return;
    }
    if (type >= GUI_FIELD_NONE) return;
    if (ws_kind(a) != BK_SIMPLE && ws_kind(a) != BK_NESTED) err_raise(EN_DOMAIN, 0, 0, FIELDVALUE_SOURCE, FIELDVALUE_DOMAIN_LINE);
    if (ws_array_count(a) != 1) err_raise(EN_LENGTH, 0, 0, FIELDVALUE_SOURCE, FIELDVALUE_LENGTH_LINE);
    switch (ws_kind(a) == BK_SIMPLE ? ws_elem_type(a) : -1) {
    case ET_BOOL: case ET_INT8: case ET_INT16: case ET_INT32: case ET_INT64: case ET_DOUBLE: case ET_COMPLEX:
    case ET_DEC128:
        break;
    default: err_raise(EN_DOMAIN, 0, 0, FIELDVALUE_SOURCE, FIELDVALUE_DOMAIN_LINE);
    }
    if (!fieldvalue_numeric(type)) return;  // dates and times: their formatters come later
    LocalRoot held;
    roots_link(&held, ws_counted(value));
    std::u16string s = fieldvalue_format(index, held.value);
    fieldvalue_set_text(index, s.c_str());
    Word kept = held.value;  // the root's count moves in: gui_held_set holds it from here
    held.value = 0;
    roots_unlink(&held);
    gui_held_set(index, GS_VALUE, kept);
}

bool gui_field_format_number(Word index, double value, std::u16string *text) {
    if (!fieldvalue_numeric(gui_field_type(index))) return false;
    LocalRoot held;
    roots_link(&held, ws_word(pk_float_scalar(value)));
    *text = fieldvalue_format(index, held.value);
    slot_release(&held.value);
    roots_unlink(&held);
    return true;
}

int gui_fmt_value(const FieldParseRecord *r, char16_t *out) {
    std::u16string shown;
    Word depth = frame_list_depth();
    reg_save(1, 4);
    uint32_t en = err_guarded([&] {
        Larg() = ws_counted(r->format);
        Rarg() = r->number.type == ET_DOUBLE ? ws_word(pk_float_scalar(r->number.value[0]))
                                             : num_scalar_of_record(&r->number);
        fmt_apply_spec();
        shown = fieldvalue_shown(Rslt());
    });
    while (frame_list_depth() > depth + 1) frame_pop();  // what an error left above the saved registers
    reg_restore(1, 4);
    if (en) return 0;
    size_t n = shown.size() < GUI_FMT_BUFFER - 1 ? shown.size() : GUI_FMT_BUFFER - 1;
    shown.copy(out, n);
    out[n] = 0;
    return 1;
}

void gui_field_bad_value(Word index, Word flags) {
    Word text = ws_word(pk_vector_from_wstr(fieldvalue_window_text(index).c_str()));
    if (!qdq_signal_event(180, index, (int64_t)flags, 0, 0, 0, 0, text)) qw_message_beep(0);
    slot_release(&text);
}

Word gui_field_empty_value(Word index) {
    int32_t type = index ? gui_field_type(index) : GUI_FIELD_NONE;
    if (type >= GUI_FIELD_NONE) return 0;
    if (type == 0 || type == 6 || type == 8) return ws_word(pk_vector_from_wstr(u""));
    return ws_word(ws_alloc_array(ET_INT32, 1, 0));
}

void gui_field_set_decimals(Word index, int32_t decimals) {
    Word value = 0;
    int code = field_parse_text(index, fieldvalue_window_text(index).c_str(), &value);
    if (code == 2) value = gui_field_empty_value(index);
    gui_rec_set_u32(gui_object_get(index), GREC_DECIMALS, (uint32_t)decimals);
    if (code != 1 && code != 2) return;
    LocalRoot hold;
    roots_link(&hold, value);
    if (code == 1) {
        gui_field_set_value(index, hold.value);
    } else {
        gui_held_set(index, GS_VALUE, ws_counted(hold.value));
        fieldvalue_set_text(index, u"");
    }
    roots_unlink(&hold);
    slot_release(&hold.value);
}
