// The setter's rules for captions and texts, item lists and selections, edit-field settings and
// the scroll, thumb, step, limit and interval values, with the helpers the family rule files
// share (proprules.h). Texts and lists are kept whole in the staged value vector; numbers go to
// the staging record's fields, the class deciding the form (the scroll numbers of objlife.h).
#include <cmath>

#include "controls/textconv.h"
#include "err.h"
#include "gui/guiobj.h"
#include "gui/lists/selection.h"
#include "gui/objlife.h"
#include "gui/objrefs.h"
#include "gui/props/parsers.h"
#include "gui/props/proprules.h"
#include "gui/vocab.h"
#include "memory/pockutil.h"
#include "memory/unicode.h"
#include "memory/util.h"
#include "names/ns.h"

enum TextLine {
    TEXT_L_SHAPE = 61, TEXT_L_TEXT = 62, TEXT_L_LATIN1 = 63, TEXT_L_RTF = 64, TEXT_L_VALUES = 65, TEXT_L_INDEX = 66,
    TEXT_L_DECIMALS = 67, TEXT_L_THUMB = 68, TEXT_L_RANGE = 69, TEXT_L_LIMITS = 70, TEXT_L_PAGESIZE = 71,
    TEXT_L_INTERVAL = 72,
};

enum TextProperty {
    TEXT_P_CAPTION = 1, TEXT_P_HTML = 6, TEXT_P_VALUES = 7, TEXT_P_PNAME = 8, TEXT_P_INTERVAL = 13, TEXT_P_ITEMS = 14,
    TEXT_P_SPINNER_ITEMS = 15, TEXT_P_TEXT = 16, TEXT_P_URL = 21, TEXT_P_STYLE = 54, TEXT_P_BTNS = 55,
    TEXT_P_CUSTOMFORMAT = 131, TEXT_P_THUMB = 132, TEXT_P_RANGE = 133, TEXT_P_STEP = 134, TEXT_P_LIMITS = 138,
    TEXT_P_SELITEMS = 139, TEXT_P_SELTEXT = 140, TEXT_P_SELRANGE = 141, TEXT_P_INDEX = 176, TEXT_P_MDIMENU = 196,
    TEXT_P_HINT = 214, TEXT_P_HINTOBJ = 215, TEXT_P_TIP = 216, TEXT_P_TIPOBJ = 217, TEXT_P_TABOBJ = 218,
    TEXT_P_FIELDTYPE = 219, TEXT_P_MAXLENGTH = 220, TEXT_P_DECIMALS = 221, TEXT_P_PASSWORD = 222,
    TEXT_P_VALIDIFEMPTY = 223, TEXT_P_READONLY = 224, TEXT_P_FORMATSTRING = 225, TEXT_P_CHANGED = 226,
    TEXT_P_RTFTEXT = 227, TEXT_P_VALUE = 237, TEXT_P_POPUP = 288, TEXT_P_COLUMNWIDTH = 313, TEXT_P_TABSIZE = 349,
    TEXT_P_TIMEUNITS = 396, TEXT_P_SORTITEMS = 420, TEXT_P_PB_INTERVAL = 424, TEXT_P_PAGESIZE = 436,
    TEXT_P_NOTE = 439, TEXT_P_CUE = 440, TEXT_P_SHOWCUE = 441, TEXT_P_HASCLEARBUTTON = 444,
};
const int TEXT_S_CAPTION_MSG = 3, TEXT_S_RTF_RICHEDIT = 2, TEXT_S_RTF_OTHER = 5;
const int TEXT_RTF_DETAIL = 84;
const int TEXT_CLASS_LISTVIEW = 51, TEXT_CLASS_UPDOWN = 52;
const uint32_t TEXT_VALID_IF_EMPTY = 0x8000000, TEXT_CHANGED = 0x8000, TEXT_B_READONLY = 1,
               TEXT_B_SHOWCUE = 0x80, TEXT_B_SORTITEMS = 0x100;

// ---- What the family rules share ----

void gui_rule_fail(uint32_t number, int line) { err_raise(number, 0, 0, GUI_SETTER_SOURCE, line); }

bool gui_rule_is_chars(Word value) {
    if (!ws_is_block(value) || ns_space_of(value)) return false;
    Word *a = ws_ptr(value);
    return ws_kind(a) == BK_SIMPLE && ws_is_char_type(ws_elem_type(a));
}
bool gui_rule_is_numbers(Word value) {
    if (!ws_is_block(value) || ns_space_of(value)) return false;
    Word *a = ws_ptr(value);
    return ws_kind(a) == BK_SIMPLE && (ElementTypeInfoTable[ws_elem_type(a)].flags & ETF_NUMERIC);
}

Word gui_rule_ints(Word value, int max_rank, Word min_items, Word max_items, double lo, double hi, int32_t *out) {
    if (!ws_is_block(value) || ns_space_of(value)) gui_rule_fail(EN_DOMAIN, TEXT_L_SHAPE);
    Word *a = ws_ptr(value);
    if (ws_rank(a) > max_rank) gui_rule_fail(EN_RANK, TEXT_L_SHAPE);
    Word n = ws_array_count(a);
    if (n < min_items || n > max_items) gui_rule_fail(EN_LENGTH, TEXT_L_SHAPE);
    if (n && !gui_rule_is_numbers(value)) gui_rule_fail(EN_DOMAIN, TEXT_L_SHAPE);
    for (Word i = 0; i < n; i++) {
        double d = pk_item_as_double(a, (int64_t)i, NAN);
        if (d != std::floor(d) || d < lo || d > hi) gui_rule_fail(EN_DOMAIN, TEXT_L_SHAPE);
        if (out && i < 4) out[i] = (int32_t)d;
    }
    return n;
}

void gui_rule_clear_slot(int slot) {
    if (ws_is_block(*gui_staged_values())) slot_release(gui_stage_slot(slot));
}

static Word text_value() { return gui_property_value(); }
static int text_cls() { return gui_staging.cls; }

// ---- Captions and texts ----

static void text_caption(int, Word) {
    textproc_check_text(text_value(), 1, -1);
    int cls = text_cls();
    gui_stage_value(cls == GC_MSGBOX || cls == GC_STATUSFIELD ? TEXT_S_CAPTION_MSG : GS_TEXT);
}

// Texts whose check is skipped for graphical objects (the drawn Text).
static void text_text(int property, Word) {
    bool drawn = gui_staging.kind == GK_GRAPHIC;
    if (property == TEXT_P_TEXT) {
        if (!drawn) textproc_check_text(text_value(), 2, -1);
        gui_stage_value(GS_TEXT);
    } else if (property == TEXT_P_CUE) {
        if (!drawn) textproc_check_text(text_value(), 1, -1);
        gui_stage_value(GS_ITEMS);
    } else if (property == TEXT_P_NOTE) {
        textproc_check_text(text_value(), 1, -1);
        gui_stage_value(GS_NOTE);
    } else if (property == TEXT_P_HINT) {
        textproc_check_text(text_value(), 1, -1);
        gui_stage_value(GS_HINT);
    } else {
        textproc_check_text(text_value(), 2, -1);
        gui_stage_value(GS_TIP);
    }
}

// HTML and URL: text of rank at most 1 within U+0000 to U+00FF.
static void text_latin1(int property, Word) {
    textproc_check_text(text_value(), 1, -1);
    Word *a = ws_ptr(text_value());
    for (Word i = 0, n = ws_array_count(a); i < n; i++)
        if (char_at(a, i) > 0xFF) gui_rule_fail(EN_DOMAIN, TEXT_L_LATIN1);
    gui_stage_value(property == TEXT_P_HTML ? GS_TEXT : GS_ITEMS);
}

static void text_rtf(int, Word) {
    Word v = text_value();
    bool eight_bit = gui_rule_is_chars(v);
    if (eight_bit) {
        Word *a = ws_ptr(v);
        for (Word i = 0, n = ws_array_count(a); i < n && eight_bit; i++) eight_bit = char_at(a, i) <= 0xFF;
    }
    if (!eight_bit) err_raise(EN_DOMAIN, TEXT_RTF_DETAIL, 0, GUI_SETTER_SOURCE, TEXT_L_RTF);
    if (ws_rank(ws_ptr(v)) > 1) err_raise(EN_RANK, TEXT_RTF_DETAIL, 0, GUI_SETTER_SOURCE, TEXT_L_RTF);
    gui_stage_value(text_cls() == GC_RICHEDIT ? TEXT_S_RTF_RICHEDIT : TEXT_S_RTF_OTHER);
}

static void text_object(int property, Word index) {
    int slot = property == TEXT_P_HINTOBJ ? GS_HINTOBJ : property == TEXT_P_TIPOBJ ? GS_TIPOBJ : property == TEXT_P_POPUP ? GS_POPUP : GS_TABOBJ;
    gui_ref_normalise(index, &gui_property_value(), property == TEXT_P_TABOBJ);
    if (gui_property_value()) gui_stage_value(slot);
    else gui_rule_clear_slot(slot);
}

static void text_mdi_menu(int, Word) { gui_stage_value(GS_TEXT); }

static void text_btns(int, Word) {
    textproc_check_text(text_value(), 2, -1);
    Word *a = ws_ptr(text_value());
    if (ws_kind(a) == BK_NESTED ? ws_array_count(a) > 3 : ws_rank(a) == 2 && a[3] > 3) gui_rule_fail(EN_LENGTH, TEXT_L_TEXT);
    gui_staging.btns = gui_parse_msgbox_buttons(text_value());
    gui_stage_value(GS_ITEMS);
}

static void text_style(int, Word) { gui_staging.style = (uint8_t)gui_parse_style(text_cls(), text_value()); }

// ---- Item lists and selections ----

// SelItems of the list classes against the Items of the same batch, else the object's own.
static Word text_staged(int slot) { return ws_is_block(*gui_staged_values()) ? *gui_stage_slot(slot) : 0; }
static void text_check_selitems(Word selitems, Word index) {
    Word items = text_staged(GS_ITEMS);
    Word count = index && gui_object_find(index) ? text_item_count(gui_held_value(index, GS_ITEMS)) : 0;
    textproc_check_selitems(selitems, items, text_cls(), count);
}
void gui_check_staged_selitems(Word index) {
    Word selitems = text_staged(GS_SELITEMS);
    if (gui_is_array(selitems) && text_cls() != GC_GRID) text_check_selitems(selitems, index);
}

static void text_items(int property, Word) {
    int cls = text_cls();
    if (property == TEXT_P_ITEMS) {
        textproc_check_text(text_value(), 2, -1);
        bool no_matrix = cls == GC_DRAGLIST || cls == GC_TREEVIEW || cls == TEXT_CLASS_LISTVIEW;
        if (no_matrix && ws_rank(ws_ptr(text_value())) > 1) gui_rule_fail(EN_RANK, TEXT_L_TEXT);
    } else {
        gui_value_array(text_value());  // a Spinner's items: any array
    }
    gui_stage_value(GS_ITEMS);
}

static void text_values(int, Word) {
    if (ws_rank(gui_value_array(text_value())) != 2) gui_rule_fail(EN_RANK, TEXT_L_VALUES);
    gui_stage_value(GS_VALUES);
}

// Value: an empty vector clears what the batch staged before.
static void text_value_rule(int, Word) {
    Word v = text_value();
    if (ws_is_block(v) && !ns_space_of(v) && ws_rank(ws_ptr(v)) == 1 && ws_array_count(ws_ptr(v)) == 0) {
        gui_rule_clear_slot(GS_VALUE);
        return;
    }
    gui_stage_value(GS_VALUE);
}

// SelItems of the list classes must be Boolean (their length is checked once the batch is
// parsed); SelText is checked against the object's Style.
static void text_selection(int property, Word index) {
    int cls = text_cls();
    if (property == TEXT_P_SELITEMS) {
        bool list = cls == GC_LIST || cls == GC_DRAGLIST || cls == GC_COMBO || cls == GC_COMBOEX;
        Word *a = gui_value_array(text_value());  // any array, but an array
        if (list && ws_array_count(a))
            textproc_check_bool_vector(text_value());
        if (cls == GC_GRID) selection_check_grid(text_value());
    } else {
        uint8_t *r = index ? gui_object_find(index) : nullptr;
        textproc_check_seltext(text_value(), r ? r[GREC_STYLE] : gui_staging.style);
    }
    gui_stage_value(property == TEXT_P_SELITEMS ? GS_SELITEMS : GS_SELTEXT);
}
static void text_sel_range(int, Word) { gui_rule_ints(text_value(), 1, 2, 2, INT32_MIN, INT32_MAX, gui_staging.sel_range); }

static void text_index(int, Word) {
    GuiPropStaging &s = gui_staging;
    if (s.cls == GC_GRID) {
        int32_t pair[2];
        int io = quad_io();
        gui_rule_ints(text_value(), 1, 2, 2, INT32_MIN, INT32_MAX, pair);
        if (pair[0] < io || pair[1] < io) gui_rule_fail(EN_DOMAIN, TEXT_L_INDEX);
        s.index_pair[0] = pair[0] - io;
        s.index_pair[1] = pair[1] - io;
        return;
    }
    s.index_position = gui_read_int32(text_value());
}

static void text_column_width(int, Word) { gui_staging.column_width = gui_read_int16(text_value()); }
static void text_tab_size(int, Word) { gui_read_real_pair(text_value(), &gui_staging.tab_size[0], &gui_staging.tab_size[1], true); }

// ---- Edit fields ----

static void text_field_type(int, Word) { gui_staging.field_type = gui_parse_field_type(text_value()); }
static void text_max_length(int, Word) { gui_staging.max_length = gui_read_int16(text_value()); }
static void text_decimals(int, Word) {
    int32_t d = gui_read_int16(text_value());
    if (d < -1 || d > 34) gui_rule_fail(EN_DOMAIN, TEXT_L_DECIMALS);
    gui_staging.decimals = d;
}
static void text_password(int, Word) { gui_staging.password = gui_read_char(text_value()); }
static void text_flag(uint32_t *word, uint32_t bit) { gui_rule_bits(word, bit, gui_read_bool(text_value()) ? bit : 0); }
static void text_valid_if_empty(int, Word) {
    text_flag(&gui_staging.flags, TEXT_VALID_IF_EMPTY);
    gui_staging.valid_if_empty_given = 1;
}
static void text_read_only(int, Word) { text_flag(&gui_staging.flags_b, TEXT_B_READONLY); }
static void text_changed(int, Word) { text_flag(&gui_staging.flags, TEXT_CHANGED); }
static void text_show_cue(int, Word) { text_flag(&gui_staging.flags_b, TEXT_B_SHOWCUE); }
static void text_sort_items(int, Word) { text_flag(&gui_staging.flags_b, TEXT_B_SORTITEMS); }
// FormatString, CustomFormat and TimeUnits: staged, then checked as a text list (a Grid's may
// be a list of texts).
static void text_format(int, Word) {
    gui_stage_value(GS_FORMATSTRING);
    gui_check_text_list(*gui_stage_slot(GS_FORMATSTRING), text_cls() == GC_GRID);
}

// ---- Scroll, thumb, step, limits ----

static bool text_is_bar(int cls) { return cls == GC_SCROLL || cls == GC_TRACKBAR; }
static bool text_is_spin(int cls) { return cls == TEXT_CLASS_UPDOWN || cls == GC_SPINNER; }

static void text_thumb(int, Word) {
    GuiPropStaging &s = gui_staging;
    int cls = s.cls;
    if (text_is_bar(cls)) {
        s.scroll[3] = gui_read_int16(text_value());
    } else if (cls == GC_PROGRESSBAR) {
        s.scroll[3] = gui_read_int32(text_value());
    } else if (text_is_spin(cls)) {
        s.thumb_real = gui_read_double(text_value());
    } else {
        int32_t pair[2];
        gui_rule_ints(text_value(), 1, 2, 2, INT32_MIN, INT32_MAX, pair);
        if (pair[1] < 1 || pair[1] > 32767) gui_rule_fail(EN_DOMAIN, TEXT_L_THUMB);
        s.scroll[3] = pair[0];
        s.scroll[9] = pair[1];
    }
}

static void text_range(int, Word) {
    GuiPropStaging &s = gui_staging;
    int cls = s.cls;
    if (text_is_bar(cls) || cls == GC_PROGRESSBAR || cls == TEXT_CLASS_UPDOWN) {
        int32_t r = gui_read_int16(text_value());
        if (r < 0) gui_rule_fail(EN_DOMAIN, TEXT_L_RANGE);
        s.scroll[0] = r;
        return;
    }
    int32_t pair[2];
    gui_rule_ints(text_value(), 1, 2, 2, INT32_MIN, INT32_MAX, pair);
    if (pair[0] < 0 || pair[0] > 32767 || pair[1] < 1 || pair[1] > 32767) gui_rule_fail(EN_DOMAIN, TEXT_L_RANGE);
    s.scroll[0] = pair[0];
    s.scroll[6] = pair[1];
}

static void text_step(int, Word) {
    GuiPropStaging &s = gui_staging;
    int cls = s.cls;
    int32_t steps[4];
    if (text_is_bar(cls) || cls == GC_LOCATOR) {
        gui_rule_ints(text_value(), 1, 2, 2, INT32_MIN, INT32_MAX, steps);
        s.scroll[1] = steps[0];
        s.scroll[2] = steps[1];
    } else if (cls == GC_PROGRESSBAR) {
        gui_rule_ints(text_value(), 1, 1, 1, INT32_MIN, INT32_MAX, steps);
        s.scroll[1] = steps[0];
    } else if (text_is_spin(cls)) {
        if (ws_array_count(gui_value_array(text_value())) != 1) gui_rule_fail(EN_LENGTH, TEXT_L_SHAPE);
        s.step_real = gui_read_double(text_value());
    } else {
        gui_rule_ints(text_value(), 1, 4, 4, INT32_MIN, INT32_MAX, steps);
        s.scroll[1] = steps[0];
        s.scroll[2] = steps[1];
        if (cls == GC_FORM || cls == GC_SUBFORM) {
            s.scroll[7] = steps[2];
            s.scroll[8] = steps[3];
        }
    }
}

static void text_limits(int, Word) {
    GuiPropStaging &s = gui_staging;
    int cls = s.cls;
    if (text_is_spin(cls)) {
        double lo = s.limits[0], hi = s.limits[1];
        gui_read_real_pair(text_value(), &lo, &hi, false);
        if (lo > hi) gui_rule_fail(EN_DOMAIN, TEXT_L_LIMITS);
        s.limits[0] = lo;
        s.limits[1] = hi;
    } else if (text_is_bar(cls) || cls == GC_PROGRESSBAR) {
        int32_t pair[2];
        gui_rule_ints(text_value(), 1, 2, 2, INT32_MIN, INT32_MAX, pair);
        if (pair[1] < pair[0] || (cls == GC_PROGRESSBAR && pair[0] < 0)) gui_rule_fail(EN_DOMAIN, TEXT_L_LIMITS);
        s.scroll[5] = pair[0];
        s.scroll[0] = pair[1];
    }
}

static void text_page_size(int, Word) {
    GuiPropStaging &s = gui_staging;
    if (s.cls == GC_FORM || s.cls == GC_SUBFORM) {
        int32_t pair[2];
        gui_rule_ints(text_value(), 1, 2, 2, 0, 32767, pair);
        s.scroll[4] = pair[0];
        s.scroll[10] = pair[1];
        return;
    }
    int32_t n = gui_read_int32(text_value());
    if (n < 0 || n > 32767) gui_rule_fail(EN_DOMAIN, TEXT_L_PAGESIZE);
    s.scroll[4] = n;
}

// Interval (424) of a ProgressBar: one integer; Interval (13) of a Timer: 0 to 4294967295 ms,
// kept as an unsigned number in the record's 32 bits.
static void text_pb_interval(int, Word) { gui_rule_ints(text_value(), 1, 1, 1, INT32_MIN, INT32_MAX, &gui_staging.scroll[2]); }
static void text_interval(int, Word) {
    double ms = gui_read_double(text_value());
    if (ms > 4294967295.0) gui_rule_fail(EN_NONCE, TEXT_L_INTERVAL);
    if (!(ms >= 0)) gui_rule_fail(EN_DOMAIN, TEXT_L_INTERVAL);
    gui_staging.interval = (int32_t)(uint32_t)ms;
}

// ---- The rows ----

void text_setter_rows(GuiSetterRule *table) {
    static const struct {
        int16_t property;
        GuiSetterRule rule;
    } rows[] = {
        {TEXT_P_CAPTION, text_caption}, {TEXT_P_PNAME, text_caption}, {TEXT_P_TEXT, text_text},
        {TEXT_P_CUE, text_text}, {TEXT_P_NOTE, text_text}, {TEXT_P_HINT, text_text}, {TEXT_P_TIP, text_text},
        {TEXT_P_HTML, text_latin1}, {TEXT_P_URL, text_latin1}, {TEXT_P_RTFTEXT, text_rtf},
        {TEXT_P_HINTOBJ, text_object}, {TEXT_P_TIPOBJ, text_object}, {TEXT_P_POPUP, text_object},
        {TEXT_P_TABOBJ, text_object}, {TEXT_P_MDIMENU, text_mdi_menu}, {TEXT_P_BTNS, text_btns},
        {TEXT_P_STYLE, text_style}, {TEXT_P_ITEMS, text_items}, {TEXT_P_SPINNER_ITEMS, text_items},
        {TEXT_P_VALUES, text_values}, {TEXT_P_VALUE, text_value_rule}, {TEXT_P_SELITEMS, text_selection},
        {TEXT_P_SELTEXT, text_selection}, {TEXT_P_SELRANGE, text_sel_range}, {TEXT_P_INDEX, text_index},
        {TEXT_P_COLUMNWIDTH, text_column_width}, {TEXT_P_TABSIZE, text_tab_size},
        {TEXT_P_FIELDTYPE, text_field_type}, {TEXT_P_MAXLENGTH, text_max_length},
        {TEXT_P_DECIMALS, text_decimals}, {TEXT_P_PASSWORD, text_password},
        {TEXT_P_VALIDIFEMPTY, text_valid_if_empty}, {TEXT_P_READONLY, text_read_only},
        {TEXT_P_CHANGED, text_changed}, {TEXT_P_SHOWCUE, text_show_cue}, {TEXT_P_SORTITEMS, text_sort_items},
        {TEXT_P_HASCLEARBUTTON, text_sort_items}, {TEXT_P_FORMATSTRING, text_format},
        {TEXT_P_CUSTOMFORMAT, text_format}, {TEXT_P_TIMEUNITS, text_format}, {TEXT_P_THUMB, text_thumb},
        {TEXT_P_RANGE, text_range}, {TEXT_P_STEP, text_step}, {TEXT_P_LIMITS, text_limits},
        {TEXT_P_PAGESIZE, text_page_size}, {TEXT_P_PB_INTERVAL, text_pb_interval}, {TEXT_P_INTERVAL, text_interval},
    };
    for (const auto &row : rows) table[row.property] = row.rule;
}
