// Edit field values (see fieldvalue.h).
#include "gui/props/fieldvalue.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "display/fmt.h"
#include "controls/spinner.h"
#include "controls/textconv.h"
#include "err.h"
#include "gui/objlife.h"
#include "gui/props/fieldtypes.h"
#include "gui/windows/winprops.h"
#include "host/window/classes.h"
#include "host/window/clipboard.h"
#include "host/window/user.h"
#include "memory/acc.h"
#include "memory/convert.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/util.h"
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
    return edit_window_text(gui_object_hwnd(index), 0);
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

static void fieldvalue_set_text(Word index, const char16_t *text);

static bool fieldvalue_text_type(int32_t type) { return type == FT_TEXT || type == FT_PASSWORD || type == FT_CHAR; }

// The typed value record of an object: its Decimals, FieldType, ValidIfEmpty and FormatString.
static FieldValue fieldvalue_record(Word index) {
    FieldValue v{};
    v.number.type = ET_DOUBLE;
    uint8_t *r = gui_object_get(index);
    v.decimals = (int32_t)gui_rec_u32(r, GREC_DECIMALS);
    v.field_type = gui_field_type(index);
    v.valid_if_empty = (gui_rec_flags(r) & 0x8000000) != 0;  // flag word bit 27
    v.format = gui_held_value(index, GS_FORMATSTRING);
    return v;
}

// The number of a record as an APL scalar (counted): a float, or a complex or decimal scalar.
static Word fieldvalue_scalar(const NumRecord *r) {
    if (r->type == ET_COMPLEX || r->type == ET_DEC128) return num_scalar_of_record(r);
    return ws_word(pk_float_scalar(r->value[0]));
}

int field_parse_string(const char16_t *text, size_t n, FieldValue *v) {
    std::u16string t(text, n);
    if (fieldvalue_blank(t)) {
        if (!v->valid_if_empty) return 0;
        v->number = NumRecord{ET_DOUBLE, {0, 0}, {}};
        return 2;
    }
    NumRecord r{};
    int32_t whole = 0;
    switch (v->field_type) {
    case FT_NUMERIC: case FT_LONGNUMERIC: case FT_CURRENCY:
        if (!field_parse_number(text, n, v->field_type != FT_NUMERIC, v->decimals, quad_fr(), &r)) return 0;
        v->number = r;
        return 1;
    case FT_DATE: case FT_LONGDATE:
        if (!field_parse_date(text, n, &whole)) return 0;
        v->number = NumRecord{ET_DOUBLE, {(double)whole, 0}, {}};
        return 1;
    case FT_TIME:
        if (!field_parse_time(text, n, &whole)) return 0;
        v->number = NumRecord{ET_DOUBLE, {(double)whole, 0}, {}};
        return 1;
    default: return 1;
    }
}

int field_parse_text(uint64_t window, FieldValue *v) {
    if (wprop_get(window, WPROP_FIELD_COMPLEX)) return 3;
    std::u16string t = edit_window_text(window, 0);
    return field_parse_string(t.data(), t.size(), v);
}

int gui_field_parse(Word index, const char16_t *text, Word *value) {
    *value = 0;
    if (wprop_get(gui_object_hwnd(index), WPROP_FIELD_COMPLEX)) return 3;
    FieldValue v = fieldvalue_record(index);
    v.valid_if_empty = 1;  // an empty text answers 2, as it always has here
    std::u16string t(text);
    int code = field_parse_string(t.data(), t.size(), &v);
    if (code == 1) *value = fieldvalue_scalar(&v.number);
    return code;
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
        FieldValue v = fieldvalue_record(index);
        int code = field_parse_text(gui_object_hwnd(index), &v);
        if (code == 1) {
            answer = fieldvalue_scalar(&v.number);
            if (!fieldvalue_within_limits(index, answer)) slot_release(&answer);
        } else if (code == 2) {
            answer = gui_field_empty_value(index);
        }
        if (!answer && (answer = gui_held_value(index, GS_VALUE))) ws_add_ref(answer);
    }
    if (!answer) return 0;
    slot_release(&Rslt());
    Rslt() = answer;
    return 1;
}

// A text into an object's window: a Label's through its Caption (it keeps and paints it), any
// other's straight into the window, whose text is read back from it.
static void fieldvalue_set_text(Word index, const char16_t *text) {
    if (gui_object_class(index) == GC_LABEL) {
        LocalRoot held;
        roots_link(&held, ws_word(pk_vector_from_wstr(text)));
        textproc_set_text(index, held.value);
        roots_unlink(&held);
        slot_release(&held.value);
    } else if (QwHwnd w = (QwHwnd)gui_object_hwnd(index)) {
        qw_set_window_text(w, text);
    }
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

// The text a typed value shows: by the FormatString (⎕FMT), else by the FieldType's formatter.
// FIELD_SHOWN with the text in out, FIELD_NOT_SHOWN, or FIELD_NO_FORMATTER.
static int fieldvalue_text(const FieldValue *v, char16_t *out) {
    out[0] = 0;
    int32_t type = v->field_type;
    if (fieldvalue_text_type(type) || type >= GUI_FIELD_NONE) return FIELD_NO_FORMATTER;
    if (v->format) return gui_fmt_value(v, out) ? FIELD_SHOWN : FIELD_NOT_SHOWN;
    const NumRecord *r = &v->number;
    bool real = r->type != ET_COMPLEX;
    double whole = r->type == ET_DEC128 ? dec_to_double_unchecked(&r->dec) : r->value[0];
    bool ok = false;
    switch (type) {
    case FT_NUMERIC: case FT_LONGNUMERIC:
        ok = field_number_text(r, v->decimals, type == FT_LONGNUMERIC, out, GUI_FMT_BUFFER);
        break;
    case FT_CURRENCY: ok = field_format_currency(r, out, GUI_FMT_BUFFER); break;
    case FT_DATE: case FT_LONGDATE:
        ok = real && whole >= -2147483647.0 && whole <= 2147483647.0 &&
             field_format_date((int32_t)std::floor(whole),
                               type == FT_DATE ? field_locale().short_date : field_locale().long_date, out, GUI_FMT_BUFFER);
        break;
    case FT_TIME: ok = real && field_format_time(whole, out, GUI_FMT_BUFFER); break;
    default: break;
    }
    return ok ? FIELD_SHOWN : FIELD_NOT_SHOWN;
}

static void fieldvalue_mark_release(uint64_t) {}

int field_show_value(uint64_t window, FieldValue *v, std::u16string *text) {
    v->editing = 0;
    char16_t out[GUI_FMT_BUFFER];
    int shown = fieldvalue_text(v, out);
    if (shown == FIELD_NO_FORMATTER) return shown;
    // The old mark goes first (its release routine runs), then the new one stands.
    wprop_set(window, WPROP_FIELD_COMPLEX, v->number.type == ET_COMPLEX ? 1 : 0, fieldvalue_mark_release);
    if (shown != FIELD_SHOWN) return shown;
    Word index = gui_window_object_or(window, 0);
    if (index) fieldvalue_set_text(index, out);
    else if (window) qw_set_window_text((QwHwnd)window, out);
    if (text) *text = out;
    return FIELD_SHOWN;
}

// The number of a one-item numeric array as a record.
static NumRecord fieldvalue_number(Word value) {
    Word *a = ws_ptr(value);
    NumRecord r{ET_DOUBLE, {0, 0}, {}};
    if (ws_elem_type(a) == ET_COMPLEX) {
        r.type = ET_COMPLEX;
        memcpy(r.value, ws_array_data(a), 2 * sizeof(double));
    } else if (ws_elem_type(a) == ET_DEC128) {
        r.type = ET_DEC128;
        memcpy(&r.dec, ws_array_data(a), sizeof r.dec);
    } else {
        r.value[0] = pk_item_as_double(a, 0, 0);
    }
    return r;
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
    FieldValue v = fieldvalue_record(index);
    v.number = fieldvalue_number(value);
    field_show_value(gui_object_hwnd(index), &v, nullptr);  // a value that cannot be shown leaves the text
    gui_held_set(index, GS_VALUE, ws_counted(value));
}

void gui_field_show_held(Word index) {
    int32_t type = gui_field_type(index);
    Word value = gui_held_value(index, GS_VALUE);
    if (fieldvalue_text_type(type) || type >= GUI_FIELD_NONE || !ws_is_block(value)) return;
    Word *a = ws_ptr(value);
    int t = ws_elem_type(a);
    bool number = ws_kind(a) == BK_SIMPLE && ws_array_count(a) == 1 &&
                  ((t >= ET_BOOL && t <= ET_DOUBLE) || t == ET_INT64 || t == ET_COMPLEX || t == ET_DEC128);
    if (!number) return;
    FieldValue v = fieldvalue_record(index);
    v.number = fieldvalue_number(value);
    field_show_value(gui_object_hwnd(index), &v, nullptr);
}

bool gui_field_format_number(Word index, double value, std::u16string *text) {
    FieldValue v = fieldvalue_record(index);
    v.number.value[0] = value;
    v.format = 0;
    char16_t out[GUI_FMT_BUFFER];
    if (fieldvalue_text(&v, out) != FIELD_SHOWN) return false;
    *text = out;
    return true;
}

int gui_fmt_value(const FieldValue *r, char16_t *out) {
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
    // The text is read with any decimals (it was typed under the old ones), then shown with the new.
    FieldValue v = fieldvalue_record(index);
    v.decimals = -1;
    v.valid_if_empty = 1;
    int code = fieldvalue_text_type(v.field_type) || v.field_type >= GUI_FIELD_NONE
                   ? 0 : field_parse_text(gui_object_hwnd(index), &v);
    gui_rec_set_u32(gui_object_get(index), GREC_DECIMALS, (uint32_t)decimals);
    if (code == 1) {
        LocalRoot hold;
        roots_link(&hold, fieldvalue_scalar(&v.number));
        gui_field_set_value(index, hold.value);
        roots_unlink(&hold);
        slot_release(&hold.value);
    } else if (code == 2) {
        gui_held_set(index, GS_VALUE, gui_field_empty_value(index));
        fieldvalue_set_text(index, u"");
    }
}

// ---- Keys, pastes and window texts ----

std::u16string edit_window_text(uint64_t window, int without_selection) {
    QwHwnd w = (QwHwnd)window;
    int n = w ? qw_get_window_text_length(w) : 0;
    if (n > (int)FIELD_TEXT_MAX) n = (int)FIELD_TEXT_MAX;
    std::u16string text((size_t)n + 1, u'\0');
    if (n > 0) text.resize((size_t)qw_get_window_text(w, text.data(), n + 1));
    else text.clear();
    Word index = gui_window_object_or(window, 0);
    if (index && gui_object_class(index) == GC_LABEL) {
        // A Label keeps its text among its held values.
        text.clear();
        Word held = gui_held_value(index, GS_TEXT);
        if (ws_is_block(held) && ws_is_char_type(ws_elem_type(ws_ptr(held)))) {
            std::u32string wide(FIELD_TEXT_MAX, U'\0');
            wide.resize((size_t)pk_chars_to_str32(ws_ptr(held), wide.data(), (int64_t)wide.size()));
            for (char32_t c : wide) text += (char16_t)c;
        }
    }
    if (without_selection && w) {
        uint32_t lo = 0, hi = 0;
        qw_send(w, EM_GETSEL, (uint64_t)(uintptr_t)&lo, (int64_t)(intptr_t)&hi);
        if (lo > text.size()) lo = (uint32_t)text.size();
        if (hi > text.size()) hi = (uint32_t)text.size();
        if (lo < hi) text.erase(lo, hi - lo);
    }
    return text;
}

// The caret of a window: its selection's start.
static size_t fieldvalue_caret(uint64_t window) {
    uint32_t lo = 0, hi = 0;
    if (window) qw_send((QwHwnd)window, EM_GETSEL, (uint64_t)(uintptr_t)&lo, (int64_t)(intptr_t)&hi);
    return lo < hi ? lo : hi;
}

static const uint32_t FIELD_VK_ADD = 0x6B, FIELD_VK_SUBTRACT = 0x6D, FIELD_VK_DIVIDE = 0x6F;

bool field_key_ok(uint64_t window, uint32_t vk, char16_t ch, int32_t type, int32_t decimals) {
    if (wprop_get(window, WPROP_FIELD_COMPLEX)) return false;
    if (fieldvalue_text_type(type) || type >= GUI_FIELD_NONE) return true;
    if (vk == FIELD_VK_ADD) ch = u'+';
    else if (vk == FIELD_VK_SUBTRACT) ch = u'-';
    else if (vk == FIELD_VK_DIVIDE) ch = u'/';
    // Control characters (backspace, the clipboard keys) are the edit control's own.
    if (ch < 32) return true;
    std::u16string text = edit_window_text(window, 1);
    return field_filter(type, text, fieldvalue_caret(window), ch, decimals);
}

bool field_paste_ok(uint64_t window, int only_test, int32_t type, int32_t decimals) {
    if (only_test) return qw_is_clipboard_format_available(CF_UNICODETEXT);
    if (wprop_get(window, WPROP_FIELD_COMPLEX)) return false;
    std::u16string clip;
    if (!qw_clipboard_text((QwHwnd)window, &clip)) return false;
    std::u16string text = edit_window_text(window, 1);
    if (text.size() + clip.size() > FIELD_TEXT_MAX) return false;
    if (fieldvalue_text_type(type) || type >= GUI_FIELD_NONE) return clip.find(u'\r') == std::u16string::npos;
    size_t caret = fieldvalue_caret(window);
    if (caret > text.size()) caret = text.size();
    for (char16_t c : clip) {
        if (c < 32 || !field_filter(type, text, caret, c, decimals)) return false;
        text.insert(caret++, 1, c);
    }
    return true;
}
