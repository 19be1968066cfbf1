// The setter's rules for the properties of single classes (Calendar, DateTimePicker,
// HotKeyControl, MMControl, list and tree views, RichEdit, property pages, TCPSocket), of the
// object model (APL classes, OLE servers and clients, ActiveX controls), Translate, and the
// Boolean switches many classes share, each class giving its bit its own meaning. The calendar's
// DateTime and CalendarCols parsers live here too, for the calendar module to share.
//
// Rules: Calendar and DateTimePicker dates (cal_parse_date_time, cal_parse_colors), HotKey and
// MMControl, list and tree views, the rich-edit formats, AllEvents, PageActive and MDIActive,
// TCPSocket forwarding, APL classes, OLE and ActiveX settings (gui_parse_class_id,
// oleserver_run_mode), Translate, the shared switches.
#include <cmath>
#include <cstring>

#include "com/ole/lasterror.h"
#include "err.h"
#include "controls/textconv.h"
#include "gui/props/colours.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/objrefs.h"
#include "gui/props/parsers.h"
#include "gui/shadow.h"
#include "gui/props/proprules.h"
#include "gui/vocab.h"
#include "host/com/guid.h"
#include "memory/pockutil.h"
#include "memory/unicode.h"
#include "names/ns.h"
#include "partners/tcp.h"

enum ClassLine {
    CLASS_L_FIRSTDAY = 101, CLASS_L_DATE = 102, CLASS_L_CALENDAR = 103, CLASS_L_NEGATIVE = 104, CLASS_L_HASLINES = 105,
    CLASS_L_MATRIX = 106, CLASS_L_NAME = 107, CLASS_L_GUID = 108, CLASS_L_RUNMODE = 109, CLASS_L_READONLY = 110,
    CLASS_L_MAXSEL = 111,
};

enum ClassProperty {
    CLASS_P_BASECLASS = 9, CLASS_P_CLASSNAME = 10, CLASS_P_CONSTRUCTORARGS = 11, CLASS_P_INTERFACES = 12, CLASS_P_ALLEVENTS = 78,
    CLASS_P_VIEW = 84, CLASS_P_DEPTH = 88, CLASS_P_INDENTS = 89, CLASS_P_HASLINES = 90, CLASS_P_REPORTINFO = 95,
    CLASS_P_COLTITLES = 96, CLASS_P_PAGEACTIVE = 107, CLASS_P_PAGEACTIVEOBJECT = 108, CLASS_P_FIRSTDAY = 117,
    CLASS_P_MAXSELCOUNT = 118, CLASS_P_SELDATE = 119, CLASS_P_DATETIME = 120, CLASS_P_MINDATE = 121,
    CLASS_P_MAXDATE = 122, CLASS_P_CALENDARCOLS = 123, CLASS_P_TODAY = 124, CLASS_P_HASTODAY = 125,
    CLASS_P_CIRCLETODAY = 126, CLASS_P_WEEKNUMBERS = 127, CLASS_P_MONTHDELTA = 128, CLASS_P_DTP_FIELDTYPE = 130,
    CLASS_P_MDIACTIVE = 212, CLASS_P_MDIACTIVEOBJECT = 213, CLASS_P_TRANSLATE = 278, CLASS_P_TICKSPACING = 294, CLASS_P_CHARFORMAT = 299, CLASS_P_WORDFORMAT = 300,
    CLASS_P_PARAFORMAT = 301,
    CLASS_P_PAGEWIDTH = 302,
    CLASS_P_CLASSID = 321, CLASS_P_HELPFILE = 328, CLASS_P_MONIKER = 334, CLASS_P_TYPELIBID = 335,
    CLASS_P_TYPELIBFILE = 336, CLASS_P_SERVERVERSION = 338, CLASS_P_LASTERROR = 339, CLASS_P_RUNMODE = 340,
    CLASS_P_LOCALE = 342, CLASS_P_QUEUEEVENTS = 346, CLASS_P_HOTKEY = 390, CLASS_P_RULES = 391,
    CLASS_P_DEFAULTMODIFIER = 392, CLASS_P_REPEAT = 398, CLASS_P_MMCURPOS = 400, CLASS_P_ZOOM = 412,
    CLASS_P_VOLUME = 413, CLASS_P_TIMERS = 417, CLASS_P_INSTANCEMODE = 419, CLASS_P_BASE = 421,
    CLASS_P_ITEMGROUPS = 427, CLASS_P_ITEMGROUPMETRICS = 428, CLASS_P_LATEBIND = 443, CLASS_P_ASCHILD = 445,
};
const int
    CLASS_S_DEPTH = 3, CLASS_S_COLTITLES = 10, CLASS_S_LASTERROR = 41, CLASS_S_CLASSNAME = 42, CLASS_S_CLASSID = 46,
    CLASS_S_HELPFILE = 51, CLASS_S_INDENTS = 57, CLASS_S_CONSTRUCTORARGS = 62,
    CLASS_S_BASECLASS = 63, CLASS_S_MONIKER = 64, CLASS_S_INTERFACES = 65, CLASS_S_ITEMGROUPS = 72,
    CLASS_S_ITEMGROUPMETRICS = 73, CLASS_S_REPORTINFO = 78;
const int32_t CLASS_FIRST_DAY_NUMBER = -109206;  // the earliest day number a calendar shows
const int CLASS_NAME_MAX = 128, CLASS_GUID_DETAIL = 414;
const uint32_t CLASS_HASLINES = 0x180, CLASS_LATEBIND = 0x1000, CLASS_QUEUEEVENTS = 0x8000000,
               CLASS_TRANSLATE = 0x30000000, CLASS_B_VIEW = 0x3C000;
const int32_t CAL_NO_DATE = 0x7FFFFFFF;
static const char CLASS_CALENDAR_SOURCE[] = "calendar";

static Word class_value() { return gui_property_value(); }
static bool class_is_empty(Word v) { return ws_is_block(v) && !ns_space_of(v) && ws_array_count(ws_ptr(v)) == 0; }

// ---- Calendar and DateTimePicker ----

int cal_parse_date_time(Word value, int32_t *idn, int32_t *time) {
    if (!value) return 0;
    if (!ws_is_block(value) || ns_space_of(value)) return EN_DOMAIN;
    Word *a = ws_ptr(value);
    if (ws_rank(a) > 1) return EN_RANK;
    Word n = ws_array_count(a);
    if (n > 4) return EN_LENGTH;
    if (n == 0) {
        *idn = *time = CAL_NO_DATE;
        return 0;
    }
    if (!gui_rule_is_numbers(value)) return EN_DOMAIN;
    int32_t parts[4] = {0, 0, 0, 0};
    for (Word i = 0; i < n; i++) {
        double d = pk_item_as_double(a, (int64_t)i, NAN);
        if (!(d >= INT32_MIN && d <= INT32_MAX) || d != (double)(int32_t)d) return EN_DOMAIN;
        parts[i] = (int32_t)d;
        if (i > 0 && (parts[i] < 0 || parts[i] > 60)) return EN_DOMAIN;
    }
    if (parts[1] > 23) return EN_DOMAIN;
    *idn = parts[0];
    *time = parts[1] | parts[2] << 8 | parts[3] << 16;
    return 0;
}

void cal_parse_colors(Word value, uint32_t *specs) {
    if (ws_rank(gui_value_array(value)) != 1) gui_rule_fail(EN_RANK, CLASS_L_CALENDAR);
    if (ws_array_count(ws_ptr(value)) != 6) gui_rule_fail(EN_LENGTH, CLASS_L_CALENDAR);
    uint32_t parsed[6];
    for (int i = 0; i < 6; i++) {
        ResolvedColor rc{};
        rc.options = RC_DEFAULT_OK;
        gui_parse_color_item(value, i, &rc);
        parsed[i] = gui_color_spec_pack(&rc);
    }
    memcpy(specs, parsed, sizeof parsed);
}

static void class_first_day(int, Word) {
    if (class_is_empty(class_value())) return;
    int32_t day = gui_read_int16(class_value());
    if (day < 0 || day > 6) gui_rule_fail(EN_DOMAIN, CLASS_L_FIRSTDAY);
    gui_staging.scroll[1] = day;
}
static void class_max_sel_count(int, Word) {
    int32_t n = gui_read_int32(class_value());
    if (n < 1 || n > 32767) gui_rule_fail(EN_DOMAIN, CLASS_L_MAXSEL);
    gui_staging.scroll[2] = n;
}
static void class_sel_date(int, Word) {
    int32_t days[2] = {gui_staging.scroll[3], gui_staging.scroll[5]};
    gui_rule_ints(class_value(), 1, 0, 2, INT32_MIN, INT32_MAX, days);
    gui_staging.scroll[3] = days[0];
    gui_staging.scroll[5] = days[1];
}
static void class_date_time(int, Word) {
    int32_t idn = gui_staging.date_time[0], time = gui_staging.date_time[1];
    int error = cal_parse_date_time(class_value(), &idn, &time);
    if (error) err_raise((uint32_t)error, 0, 0, CLASS_CALENDAR_SOURCE, CLASS_L_DATE);
    gui_staging.date_time[0] = idn;
    gui_staging.date_time[1] = time;
}
static int32_t class_day_number() {
    int32_t day = gui_read_int32(class_value());
    if (day < CLASS_FIRST_DAY_NUMBER) gui_rule_fail(EN_DOMAIN, CLASS_L_DATE);
    return day;
}
static void class_min_date(int property, Word) {
    (property == CLASS_P_MINDATE ? gui_staging.min_date : gui_staging.max_date) = class_day_number();
}
static void class_today(int, Word) {
    gui_staging.scroll[6] = class_is_empty(class_value()) ? GUI_DATE_NOT_GIVEN : class_day_number();
}
static void class_calendar_cols(int, Word) { cal_parse_colors(class_value(), gui_staging.cal_colours); }
// HasToday, CircleToday, WeekNumbers of a DateTimePicker: two bits each, 0 off and 1 on.
static void class_dropdown_flag(int property, Word) {
    int shift = 2 * (property - CLASS_P_HASTODAY);
    gui_rule_bits(&gui_staging.cal_flags, 3u << shift, (gui_read_int16(class_value()) != 0 ? 1u : 0u) << shift);
}
static void class_month_delta(int, Word) {
    gui_staging.scroll[7] = class_is_empty(class_value()) ? GUI_DATE_NOT_GIVEN : gui_read_int16(class_value());
}
static void class_dtp_field_type(int, Word) { gui_staging.dtp_field_type = gui_parse_dtp_field_type(class_value()); }

// ---- HotKeyControl and MMControl ----

static int32_t class_nonneg(int32_t n) {
    if (n < 0) gui_rule_fail(EN_DOMAIN, CLASS_L_NEGATIVE);
    return n;
}
static void class_hot_key(int, Word) { gui_rule_ints(class_value(), 1, 2, 2, 0, INT32_MAX, &gui_staging.scroll[1]); }
static void class_rules(int property, Word) {
    (property == CLASS_P_RULES ? gui_staging.scroll[3] : gui_staging.scroll[5]) = class_nonneg(gui_read_int16(class_value()));
}
static void class_repeat(int, Word) { gui_staging.mm_repeat = gui_read_bool(class_value()); }
static void class_mm_cur_pos(int, Word) { gui_staging.mm_cur_pos = gui_read_int32(class_value()); }
static void class_zoom(int property, Word) {
    (property == CLASS_P_ZOOM ? gui_staging.mm_zoom : gui_staging.mm_volume) = class_nonneg(gui_read_int32(class_value()));
}
static void class_timers(int, Word) { gui_rule_ints(class_value(), 1, 2, 2, 0, 32767, gui_staging.mm_timers); }

// ---- List and tree views, TrackBar, RichEdit, pages ----

static void class_view(int, Word) {
    gui_rule_bits(&gui_staging.flags_b, CLASS_B_VIEW, (uint32_t)gui_parse_view(class_value()) << 14);
}
static void class_depth(int, Word) {
    gui_check_depth(class_value());
    gui_stage_value(CLASS_S_DEPTH);
}
static void class_indents(int, Word) {
    gui_check_indents(class_value());
    gui_stage_value(CLASS_S_INDENTS);
}
// HasLines: 0, 1 or 2, taken modulo 4.
static void class_has_lines(int, Word) {
    uint32_t lines = (uint32_t)gui_read_int16(class_value()) & 3;
    if (lines == 3) gui_rule_fail(EN_DOMAIN, CLASS_L_HASLINES);
    gui_rule_bits(&gui_staging.flags, CLASS_HASLINES, lines << 7);
}
static void class_report_info(int, Word) {
    if (ws_rank(gui_value_array(class_value())) != 2) gui_rule_fail(EN_RANK, CLASS_L_MATRIX);
    gui_stage_value(CLASS_S_REPORTINFO);
}
// Staged as given until their own checks exist: ColTitles of a list view, the list-view groups,
// arrays all; ConstructorArgs, any value. LastError is checked as an exception and staged in its
// seven-item form. (The exported member lists are checked
// and staged by the setter's dispatch, com/server/exportdef.h.)
static void class_as_given(int property, Word) {
    if (property != CLASS_P_CONSTRUCTORARGS) gui_value_array(class_value());
    if (property == CLASS_P_LASTERROR) {
        Word checked = last_error_checked(class_value());
        slot_release(&gui_property_value());
        gui_property_value() = checked;
    }
    int slot = property == CLASS_P_COLTITLES ? CLASS_S_COLTITLES
               : property == CLASS_P_ITEMGROUPS ? CLASS_S_ITEMGROUPS
               : property == CLASS_P_ITEMGROUPMETRICS ? CLASS_S_ITEMGROUPMETRICS
               : property == CLASS_P_LASTERROR ? CLASS_S_LASTERROR
                                                : CLASS_S_CONSTRUCTORARGS;
    gui_stage_value(slot);
}
// CharFormat and WordFormat (the consumer tells them apart by number), ParaFormat.
static void class_char_format(int, Word) { gui_parse_char_format(class_value(), &gui_staging.char_format); }
static void class_para_format(int, Word) { gui_parse_para_format(class_value(), &gui_staging.para_format); }
static void class_tick_spacing(int, Word) { gui_staging.tick_spacing = gui_read_int16(class_value()); }
static void class_page_width(int, Word) { gui_staging.page_width = gui_read_int32(class_value()); }

// PageActive and MDIActive: the object named, 0 unless it is a PropertyPage or a SubForm.
static void class_active_page(int property, Word index) {
    bool page = property == CLASS_P_PAGEACTIVE || property == CLASS_P_PAGEACTIVEOBJECT;
    Word found = gui_value_to_object(index, class_value());
    int cls = gui_object_class(found);
    int32_t at = cls == (page ? GC_PROPERTYPAGE : GC_SUBFORM) ? (int32_t)found : 0;
    (page ? gui_staging.page_active : gui_staging.mdi_active) = at;
}

// ---- Events ----

// AllEvents: one action for every event, replacing the bindings staged before.
static void class_all_events(int, Word) {
    LocalRoot callback;
    roots_link(&callback);
    int action = evt_parse_action(class_value(), &callback.value);
    evt_bind_event(EV_ALL, action, GEB_SET_BITS, callback.value, 0);
    roots_unlink(&callback);
    slot_release(&callback.value);
}

// ---- TCPSocket ----

static void class_socket(int property, Word) {
    Word v = gui_property_value();
    tcp_parse_property(&tcp_staging, property, ws_is_block(v) ? ws_ptr(v) : nullptr);
}

// ---- Classes, OLE servers and ActiveX controls ----

static void class_base_class(int, Word) {
    textproc_check_text(class_value(), 1, -1);
    gui_stage_value(CLASS_S_BASECLASS);
}
static void class_class_name(int, Word) {
    Word v = class_value();
    if (!(ws_is_block(v) && ns_space_of(v))) {
        if (!gui_rule_is_chars(v)) gui_rule_fail(EN_DOMAIN, CLASS_L_NAME);
        if (ws_rank(ws_ptr(v)) != 1) gui_rule_fail(EN_RANK, CLASS_L_NAME);
        if (ws_array_count(ws_ptr(v)) > CLASS_NAME_MAX) gui_rule_fail(EN_LIMIT, CLASS_L_NAME);
    }
    gui_stage_value(CLASS_S_CLASSNAME);
}
static void class_interfaces(int, Word) {
    Word v = class_value();
    if (!ws_is_block(v) || ns_space_of(v)) gui_rule_fail(EN_DOMAIN, CLASS_L_NAME);
    if (ws_rank(ws_ptr(v)) != 1) gui_rule_fail(EN_RANK, CLASS_L_NAME);
    if (!gui_rule_is_chars(v)) {
        if (ws_kind(ws_ptr(v)) != BK_NESTED) gui_rule_fail(EN_DOMAIN, CLASS_L_NAME);
        for (Word i = 0, n = ws_array_count(ws_ptr(v)); i < n; i++) {
            Word item = ws_array_data(ws_ptr(v))[i];
            if (!gui_rule_is_chars(item)) gui_rule_fail(EN_DOMAIN, CLASS_L_NAME);
            if (ws_rank(ws_ptr(item)) > 1) gui_rule_fail(EN_RANK, CLASS_L_NAME);
        }
    }
    gui_stage_value(CLASS_S_INTERFACES);
}

int gui_parse_class_id(Word value) {
    char16_t word[256];
    gui_read_word(value, word);
    ComGuid guid;
    if (CLSIDFromString(word, &guid) != COM_S_OK) err_raise(EN_DOMAIN, CLASS_GUID_DETAIL, 0, GUI_SETTER_SOURCE, CLASS_L_GUID);
    return 0;
}
// An OLEClient's ClassID is parsed when it connects (a malformed one gives way to a ClassName that
// resolves); the other classes' must parse here.
static void class_class_id(int, Word) {
    if (gui_staging.cls == GC_OLECLIENT) {
        Word v = class_value();
        if (!gui_rule_is_chars(v)) gui_rule_fail(EN_DOMAIN, CLASS_L_NAME);
        if (ws_rank(ws_ptr(v)) > 1) gui_rule_fail(EN_RANK, CLASS_L_NAME);
    } else {
        gui_parse_class_id(class_value());
    }
    gui_stage_value(CLASS_S_CLASSID);
}

static void class_char_vector(int property, Word) {
    Word v = class_value();
    if (!gui_rule_is_chars(v)) gui_rule_fail(EN_DOMAIN, CLASS_L_NAME);
    if (ws_rank(ws_ptr(v)) != 1) gui_rule_fail(EN_RANK, CLASS_L_NAME);
    gui_stage_value(property == CLASS_P_HELPFILE ? CLASS_S_HELPFILE : CLASS_S_MONIKER);
}
static void class_server_version(int, Word) {
    gui_rule_ints(class_value(), 1, 2, 2, INT32_MIN, INT32_MAX, &gui_staging.scroll[1]);
}

int oleserver_run_mode(const char16_t *text) {
    static const char16_t *const names[] = {u"SingleUse", u"MultiUse", u"MultiUseSeparate", u"RunningObject"};
    static const int codes[] = {0, 1, 2, 123};
    for (int i = 0; i < 4; i++)
        if (!gui_name_cmp(names[i], text)) return codes[i];
    return -1;
}
static void class_run_mode(int, Word) {
    char16_t word[256];
    if (!gui_rule_is_chars(class_value())) gui_rule_fail(EN_DOMAIN, CLASS_L_RUNMODE);
    gui_read_word(class_value(), word);
    int mode = oleserver_run_mode(word);
    if (mode < 0) gui_rule_fail(EN_DOMAIN, CLASS_L_RUNMODE);
    gui_staging.run_mode = mode;
}
static void class_locale(int, Word) { gui_staging.locale = class_nonneg(gui_read_int32(class_value())); }
static void class_instance_mode(int, Word) { gui_staging.instance_mode = gui_parse_instance_mode(class_value()); }
static void class_read_only(int, Word) { gui_rule_fail(EN_DOMAIN, CLASS_L_READONLY); }
static void class_translate(int, Word) {
    gui_rule_bits(&gui_staging.flags, CLASS_TRANSLATE, (uint32_t)gui_parse_translate(class_value()) << 28);
}

// ---- Shared switches ----

struct ClassSwitchRow {
    int16_t property;
    bool word_b;      // flag word B, else A
    bool inverted;    // the bit set for 0
    uint32_t bit;
};
static const ClassSwitchRow ClassSwitchTable[] = {
    {91, false, false, 0x20}, {104, false, false, 0x20}, {151, false, false, 0x20}, {296, false, false, 0x20},
    {312, false, false, 0x20},                                                             // bit 5
    {87, false, false, 0x400}, {137, false, false, 0x400}, {105, false, false, 0x400}, {265, false, false, 0x400},
    {337, false, false, 0x400}, {370, false, false, 0x400}, {438, false, false, 0x400},  // bit 10
    {86, false, false, 0x800}, {106, false, false, 0x800}, {295, false, false, 0x800},
    {341, false, false, 0x800},                                                            // bit 11
    {85, false, false, 0x1000}, {CLASS_P_LATEBIND, false, true, CLASS_LATEBIND},           // bit 12
    {83, false, false, 0x40000}, {418, false, false, 0x40000},                             // bit 18
    {310, false, false, 0x40000000},                                                       // AcceptFiles
    {CLASS_P_QUEUEEVENTS, false, false, CLASS_QUEUEEVENTS},
    {112, true, false, 0x8}, {311, true, false, 0x8},                                      // LastPage, WantsReturn
};
static void class_switch(int property, Word) {
    for (const ClassSwitchRow &row : ClassSwitchTable) {
        if (row.property != property) continue;
        bool on = gui_read_bool(class_value()) != row.inverted;
        gui_rule_bits(row.word_b ? &gui_staging.flags_b : &gui_staging.flags, row.bit, on ? row.bit : 0);
        return;
    }
}
// AsChild: a Boolean in the two-bit field of bits 7-8.
static void class_as_child(int, Word) {
    gui_rule_bits(&gui_staging.flags, CLASS_HASLINES, (uint32_t)gui_read_bool(class_value()) << 7);
}

// ---- The rows ----

void class_setter_rows(GuiSetterRule *table) {
    static const struct {
        int16_t property;
        GuiSetterRule rule;
    } rows[] = {
        {CLASS_P_FIRSTDAY, class_first_day}, {CLASS_P_MAXSELCOUNT, class_max_sel_count},
        {CLASS_P_SELDATE, class_sel_date}, {CLASS_P_DATETIME, class_date_time}, {CLASS_P_MINDATE, class_min_date},
        {CLASS_P_MAXDATE, class_min_date}, {CLASS_P_TODAY, class_today}, {CLASS_P_CALENDARCOLS, class_calendar_cols},
        {CLASS_P_HASTODAY, class_dropdown_flag}, {CLASS_P_CIRCLETODAY, class_dropdown_flag},
        {CLASS_P_WEEKNUMBERS, class_dropdown_flag}, {CLASS_P_MONTHDELTA, class_month_delta},
        {CLASS_P_DTP_FIELDTYPE, class_dtp_field_type}, {CLASS_P_HOTKEY, class_hot_key}, {CLASS_P_RULES, class_rules},
        {CLASS_P_DEFAULTMODIFIER, class_rules}, {CLASS_P_REPEAT, class_repeat}, {CLASS_P_MMCURPOS, class_mm_cur_pos},
        {CLASS_P_ZOOM, class_zoom}, {CLASS_P_VOLUME, class_zoom}, {CLASS_P_TIMERS, class_timers},
        {CLASS_P_VIEW, class_view}, {CLASS_P_DEPTH, class_depth}, {CLASS_P_INDENTS, class_indents},
        {CLASS_P_HASLINES, class_has_lines}, {CLASS_P_REPORTINFO, class_report_info},
        {CLASS_P_COLTITLES, class_as_given}, {CLASS_P_ITEMGROUPS, class_as_given},
        {CLASS_P_ITEMGROUPMETRICS, class_as_given}, {CLASS_P_TICKSPACING, class_tick_spacing},
        {CLASS_P_PAGEWIDTH, class_page_width}, {CLASS_P_PAGEACTIVE, class_active_page},
        {CLASS_P_PAGEACTIVEOBJECT, class_active_page}, {CLASS_P_MDIACTIVE, class_active_page},
        {CLASS_P_MDIACTIVEOBJECT, class_active_page}, {CLASS_P_BASECLASS, class_base_class},
        {CLASS_P_CLASSNAME, class_class_name}, {CLASS_P_CONSTRUCTORARGS, class_as_given},
        {CLASS_P_INTERFACES, class_interfaces}, {CLASS_P_CLASSID, class_class_id},
        {CLASS_P_HELPFILE, class_char_vector},
        {CLASS_P_MONIKER, class_char_vector}, {CLASS_P_SERVERVERSION, class_server_version},
        {CLASS_P_LASTERROR, class_as_given}, {CLASS_P_RUNMODE, class_run_mode}, {CLASS_P_LOCALE, class_locale},
        {CLASS_P_INSTANCEMODE, class_instance_mode}, {CLASS_P_TYPELIBID, class_read_only},
        {CLASS_P_TYPELIBFILE, class_read_only}, {CLASS_P_BASE, class_read_only}, {CLASS_P_TRANSLATE, class_translate},
        {CLASS_P_ASCHILD, class_as_child}, {CLASS_P_ALLEVENTS, class_all_events},
        {CLASS_P_CHARFORMAT, class_char_format}, {CLASS_P_WORDFORMAT, class_char_format},
        {CLASS_P_PARAFORMAT, class_para_format},
    };
    // The TCPSocket's properties go to the socket module with their numbers.
    for (int p = 0; p < GUI_PROPERTIES; p++)
        if (tcp_is_property(p)) table[p] = class_socket;
    for (const ClassSwitchRow &row : ClassSwitchTable) table[row.property] = class_switch;
    for (const auto &row : rows) table[row.property] = row.rule;
}
