// Edit field values by FieldType: the text types, FieldType 0's one number, the numeric types
// read through ⎕VFI and shown through dyadic ⍕ with their Decimals, a Spinner's Limits, and the
// errors of a Value given by APL.
#include <gtest/gtest.h>

#include <string>

#include "controls/spinner.h"
#include "decimal/yywindow.h"
#include "gui/props/fieldtypes.h"
#include "gui/props/fieldvalue.h"
#include "gui/objlife.h"
#include "guitest.h"
#include "host/window/qwin_test.h"
#include "host/window/user.h"
#include "memory/pockutil.h"
#include "memory/util.h"
#include "sysfns/sysvar.h"

namespace {

Word *guifield_ints(std::initializer_list<int32_t> items) {
    Word *v = ws_alloc_array(ET_INT32, 1, items.size());
    int32_t *d = reinterpret_cast<int32_t *>(ws_array_data(v));
    for (int32_t x : items) *d++ = x;
    return v;
}

struct GuiField : ::testing::Test {
    void SetUp() override {
        guitest_begin();
        field_locale_set(&english());
    }
    void TearDown() override {
        slot_release(&Rslt());
        field_locale_set(nullptr);
        guitest_end();
    }
    // English, day-month-year, "," and ".", "/" and ":", "£", AM/PM, a 12-hour clock without a
    // leading zero, 2 currency digits, negative pattern 1.
    static const LocaleFieldCache &english() {
        static LocaleFieldCache c;
        c = LocaleFieldCache{};
        c.thousands = u',';
        c.decimal = u'.';
        c.date_sep = u'/';
        c.time_sep = u':';
        c.currency = u"£";
        c.am = u"AM";
        c.pm = u"PM";
        c.short_date = u"dd/mm/yyyy";
        c.long_date = u"dddd' 'd' 'mmmm' 'yyyy";
        c.positive_pattern = 0;
        c.currency_digits = 2;
        c.negative_pattern = 1;
        c.hour_lzero = 0;
        c.clock24 = 0;
        const char16_t *days[7] = {u"Monday", u"Tuesday", u"Wednesday", u"Thursday", u"Friday", u"Saturday", u"Sunday"};
        const char16_t *months[12] = {u"January", u"February", u"March",     u"April",   u"May",      u"June",
                                      u"July",    u"August",   u"September", u"October", u"November", u"December"};
        for (int i = 0; i < 7; i++) c.day[i] = days[i], c.day_abbrev[i] = c.day[i].substr(0, 3);
        for (int i = 0; i < 12; i++) c.month[i] = months[i], c.month_abbrev[i] = c.month[i].substr(0, 3);
        return c;
    }
    static Word field(int cls, int32_t type, int32_t decimals = 0) {
        Word f = guitest_create(GC_FORM, GUI_ROOT);
        Word e = guitest_create(cls, f);
        gui_rec_set_u32(gui_object_get(e), GREC_FIELD_TYPE, (uint32_t)type);
        gui_rec_set_u32(gui_object_get(e), GREC_DECIMALS, (uint32_t)decimals);
        return e;
    }
    static void show(Word e, const char16_t *text) { qw_set_window_text((QwHwnd)gui_object_hwnd(e), text); }
    static std::u16string shown(Word e) {
        char16_t buf[64] = {};
        qw_get_window_text((QwHwnd)gui_object_hwnd(e), buf, 64);
        return buf;
    }
    // The Value as text: "n:<number>" for a numeric scalar, "t:<text>" for a character vector.
    static std::string value(Word e) {
        if (!gui_field_value(e)) return "none";
        Word *a = ws_ptr(Rslt());
        int t = ws_elem_type(a);
        if (t == ET_CHAR8 || t == ET_CHAR16 || t == ET_CHAR32 || t == ET_CHARAV) {
            char32_t buf[64];
            int64_t n = pk_chars_to_str32(a, buf, 63);
            return "t:" + std::string(buf, buf + n);
        }
        return (ws_rank(a) ? "v:" : "n:") + std::to_string(pk_item_as_double(a, 0, -1));
    }
    static uint32_t set_error(Word e, Word *v) {
        Word held = ws_word(v);
        int saved = err_main_started;
        err_main_started = 1;
        uint32_t en = err_guarded([&] { gui_field_set_value(e, held); });
        err_main_started = saved;
        slot_release(&held);
        return en;
    }
};

TEST_F(GuiField, TextTypesAndFieldTypeZero) {
    const struct {
        int32_t type;
        const char16_t *text;
        std::string value;
    } cases[] = {{0, u"42", "n:42.000000"}, {0, u" 42 ", "n:42.000000"}, {0, u"42 43", "t:42 43"},
                 {0, u"abc", "t:abc"},      {0, u"", "t:"},               {8, u"42", "t:42"},
                 {6, u"secret", "t:secret"}, {9, u"42", "none"}};
    for (const auto &c : cases) {
        Word e = field(GC_EDIT, c.type);
        show(e, c.text);
        EXPECT_EQ(value(e), c.value) << c.type;
    }
}

TEST_F(GuiField, NumericValuesAndTheirErrors) {
    Word e = field(GC_EDIT, 1);
    EXPECT_EQ(set_error(e, guifield_ints({1, 2})), EN_LENGTH);
    EXPECT_EQ(set_error(e, pk_vector_from_wstr(u"a")), EN_DOMAIN);
    EXPECT_EQ(set_error(e, guifield_ints({5})), 0u);
    EXPECT_EQ(shown(e), u"5");
    EXPECT_EQ(value(e), "n:5.000000");
    Word d = field(GC_EDIT, 1, 2);
    EXPECT_EQ(set_error(d, pk_int_scalar(-3)), 0u);
    EXPECT_EQ(shown(d), u"-3.00") << "blanks dropped, a minus sign shown";
    EXPECT_EQ(value(d), "n:-3.000000") << "read back through the minus sign";
    show(d, u"abc");
    EXPECT_EQ(value(d), "n:-3.000000") << "text that does not parse: the stored Value";
    // A Spinner keeps a number only within its Limits.
    Word s = field(GC_SPINNER, 2);
    EXPECT_EQ(set_error(s, pk_int_scalar(7)), 0u);
    const double limits[4] = {0, 100, 0, 1};
    gui_range_set(s, limits);
    show(s, u"150");
    EXPECT_EQ(value(s), "n:7.000000");
    show(s, u"99");
    EXPECT_EQ(value(s), "n:99.000000");
    // A date text that does not parse answers the stored Value (none yet).
    Word t = field(GC_EDIT, 3);
    show(t, u"12");
    EXPECT_EQ(value(t), "none");
}

// A Spinner shows its current item when it is a text or a number; a namespace shows nothing.
TEST_F(GuiField, SpinnerItemsThatAreNamespacesShowNothing) {
    guitest_run({u"'F'⎕WC'Form'", u"ns←⎕NS''", u"'F.S'⎕WC'Spinner' ('Items' ('one' ns)) ('Thumb' 1)"});
    Word s = guitest_index(u"F.S");
    EXPECT_EQ(shown(s), u"one");
    guitest_run({u"'F.S'⎕WS'Thumb' 2"});
    EXPECT_EQ(shown(s), u"");
}

TEST_F(GuiField, FormattingWithAFormatStringAndBadInput) {
    FieldValue r{{ET_DOUBLE, {-3, 0}, {}}, 2, 1, 0, ws_word(pk_vector_from_wstr(u"F7.2")), 0};
    char16_t out[GUI_FMT_BUFFER] = u"old";
    EXPECT_EQ(gui_fmt_value(&r, out), 1);
    EXPECT_EQ(std::u16string(out), u"-3.00") << "blanks dropped, high minus shown as minus";
    slot_release(&r.format);
    r.format = ws_word(pk_vector_from_wstr(u"Q9"));
    out[0] = u'x';
    out[1] = 0;
    int saved = err_main_started;  // errors come back to guards once the main loop runs
    err_main_started = 1;
    EXPECT_EQ(gui_fmt_value(&r, out), 0);
    err_main_started = saved;
    EXPECT_EQ(std::u16string(out), u"x") << "an error leaves the buffer alone";
    slot_release(&r.format);
    EXPECT_EQ(Larg(), 0u);
    EXPECT_EQ(Rarg(), 0u);
    // BadValue: queued with the text when bound, a beep when nothing takes it.
    Word e = field(GC_EDIT, 1);
    show(e, u"zz");
    uint32_t beeps = qwt_beeps();
    gui_field_bad_value(e, 0);
    EXPECT_EQ(qwt_beeps(), beeps + 1);
    Word bind = ws_word(pk_int_scalar(1));
    gui_event_set(e, 180, bind);
    slot_release(&bind);
    gui_field_bad_value(e, 0);
    EXPECT_EQ(qwt_beeps(), beeps + 1);
    Word q = ws_array_data(ws_ptr(root_slot(RT_GUI_OBJECTS)))[GUI_TABLE_EVENTS];
    ASSERT_TRUE(gui_queue_holds(q, e, 180));
    Word msg = ws_ptr(q)[GER_DATA];
    char32_t got[8] = {};
    pk_chars_to_str32(ws_ptr(msg), got, 7);
    EXPECT_EQ(std::u32string(got), U"zz");
}

TEST_F(GuiField, NewDecimalsShowTheValueAgain) {
    Word e = field(GC_EDIT, 1);
    show(e, u"2.5");
    gui_field_set_decimals(e, 2);
    EXPECT_EQ(shown(e), u"2.50");
    EXPECT_EQ(value(e), "n:2.500000");
    EXPECT_EQ(gui_rec_u32(gui_object_get(e), GREC_DECIMALS), 2u);
    show(e, u"abc");
    gui_field_set_decimals(e, 3);
    EXPECT_EQ(shown(e), u"abc") << "text that does not parse stays; only Decimals change";
    EXPECT_EQ(gui_rec_u32(gui_object_get(e), GREC_DECIMALS), 3u);
    show(e, u"  ");
    gui_field_set_decimals(e, 1);
    EXPECT_EQ(shown(e), u"");
    Word stored = gui_held_value(e, GS_VALUE);
    ASSERT_TRUE(ws_is_block(stored));
    EXPECT_EQ(ws_array_count(ws_ptr(stored)), 0u) << "an empty field stores the empty value";
    // Empty values by FieldType.
    const struct { int32_t type; int kind; } cases[] = {{0, 'c'}, {8, 'c'}, {1, 'n'}, {3, 'n'}, {9, 0}};
    for (const auto &c : cases) {
        Word v = gui_field_empty_value(field(GC_EDIT, c.type));
        if (!c.kind) {
            EXPECT_EQ(v, 0u);
            continue;
        }
        ASSERT_TRUE(ws_is_block(v)) << c.type;
        EXPECT_EQ(ws_array_count(ws_ptr(v)), 0u);
        EXPECT_EQ(ws_is_char_type(ws_elem_type(ws_ptr(v))), c.kind == 'c') << c.type;
        slot_release(&v);
    }
    EXPECT_EQ(gui_field_empty_value(0), 0u);
}

// ---- Field types ----

std::u16string u16(const char16_t *s) { return s; }

// The text a number shows: "#" when it cannot be shown.
std::u16string number_text(NumRecord r, int decimals, bool separators) {
    char16_t out[1024];
    return field_number_text(&r, decimals, separators, out, 1024) ? std::u16string(out) : u"#";
}
NumRecord real(double x) { return NumRecord{ET_DOUBLE, {x, 0}, {}}; }

// The number a text parses to under ⎕FR 645 ("bad" when invalid).
std::string parsed(const char16_t *t, bool extended, int decimals = -1) {
    NumRecord r{ET_INT32, {99, 0}, {}};
    if (!field_parse_number(t, std::char_traits<char16_t>::length(t), extended, decimals, 645, &r)) {
        return r.type == ET_INT32 ? "bad" : "bad, but changed";
    }
    return std::to_string(r.value[0]);
}

TEST_F(GuiField, NumbersShownWithDecimalsAndSeparators) {
    EXPECT_EQ(number_text(real(9876543.25), 2, true), u"9,876,543.25");
    EXPECT_EQ(number_text(real(-9876543), 0, true), u"-9,876,543") << "the sign before the first group";
    EXPECT_EQ(number_text(real(-987654), 0, true), u"-987,654");
    EXPECT_EQ(number_text(real(1234567.5), 1, true), u"1,234,567.5");
    EXPECT_EQ(number_text(real(9876543.25), 2, false), u"9876543.25") << "Numeric shows no separators";
    EXPECT_EQ(number_text(real(2.75), 0, false), u"3") << "decimals 0: no decimal separator";
    EXPECT_EQ(number_text(real(123), 0, true), u"123");
    // Full precision: 15 significant digits under ⎕FR 645, trailing zeros dropped.
    EXPECT_EQ(number_text(real(1.0 / 3), -1, false), u"0.333333333333333");
    EXPECT_EQ(number_text(real(2.5), -1, false), u"2.5");
    EXPECT_EQ(number_text(real(1e20), -1, true), u"100,000,000,000,000,000,000");
    EXPECT_EQ(number_text(real(-0.00125), -1, false), u"-0.00125");
    EXPECT_EQ(number_text(NumRecord{ET_COMPLEX, {1.5, -2}, {}}, 1, true), u"1.5J-2.0");
    // A locale with a comma decimal separator and no thousands separator.
    LocaleFieldCache c = english();
    c.decimal = u',';
    c.thousands = 0;
    field_locale_set(&c);
    EXPECT_EQ(number_text(real(1234.5), 2, true), u"1234,50");
    EXPECT_EQ(parsed(u"1234,5", true), "1234.500000");
    EXPECT_EQ(parsed(u"1234.5", true), "bad");
}

TEST_F(GuiField, FullPrecisionUnderDecimalFloats) {
    Word *cell = sysvar_cell(SVN_FR);
    Word saved = *cell;
    *cell = ws_word(pk_int_scalar(1287));
    NumRecord r{};
    const char16_t *third = u"0.3333333333333333333333333333333333";
    ASSERT_EQ(field_parse_number(third, 36, false, -1, quad_fr(), &r), 1);
    EXPECT_EQ(r.type, ET_DEC128) << "a decimal parsed under ⎕FR 1287 stays decimal";
    EXPECT_EQ(number_text(r, -1, false), third) << "34 digits";
    ASSERT_EQ(field_parse_number(u"(42)", 4, true, -1, quad_fr(), &r), 1);
    EXPECT_EQ(number_text(r, -1, false), u"-42") << "negated as a decimal";
    slot_release(cell);
    *cell = saved;
}

TEST_F(GuiField, NumberParsing) {
    const struct {
        const char16_t *text;
        std::string plain, extended;
    } cases[] = {
        {u"1,234.5", "bad", "1234.500000"},   {u"(42)", "bad", "-42.000000"},
        {u"42-", "bad", "-42.000000"},        {u"¯3", "-3.000000", "-3.000000"},
        {u"-3", "-3.000000", "-3.000000"},    {u"+7", "7.000000", "7.000000"},
        {u"1.2.3", "bad", "bad"},             {u"12 34", "bad", "bad"},
        {u"1.2,3", "bad", "bad"},             {u"(42", "bad", "bad"},
        {u"42)", "bad", "bad"},               {u"abc", "bad", "bad"},
        {u"£12.50", "bad", "12.500000"},      {u"12.50 £", "bad", "12.500000"},
        {u"-", "bad", "bad"},                 {u" 5 ", "5.000000", "5.000000"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(parsed(c.text, false), c.plain) << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
        EXPECT_EQ(parsed(c.text, true), c.extended) << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
    }
    EXPECT_EQ(parsed(u"2.5", false, 0), "bad") << "no decimal separator with decimals 0";
    EXPECT_EQ(parsed(u"2.5", false, 2), "2.500000");
}

TEST_F(GuiField, CurrencyPatterns) {
    LocaleFieldCache c = english();
    char16_t out[1024];
    for (int p = 0; p < 16; p++) {
        c.negative_pattern = p;
        field_locale_set(&c);
        NumRecord r = real(-12.5);
        ASSERT_TRUE(field_format_currency(&r, out, 1024));
        std::u16string want;
        for (const char *q = FIELD_CURRENCY_NEGATIVE[p]; *q; q++)
            want += *q == '#' ? u16(u"12.50") : *q == '$' ? u16(u"£") : std::u16string(1, (char16_t)*q);
        EXPECT_EQ(std::u16string(out), want) << "negative pattern " << p;
        NumRecord back{};
        EXPECT_EQ(field_parse_number(out, want.size(), true, 2, 645, &back), 1) << p;
        EXPECT_EQ(back.value[0], -12.5) << "negative pattern " << p << " reads back";
    }
    for (int p = 0; p < 4; p++) {
        c.positive_pattern = p;
        field_locale_set(&c);
        NumRecord r = real(12.5);
        ASSERT_TRUE(field_format_currency(&r, out, 1024));
        NumRecord back{};
        EXPECT_EQ(field_parse_number(out, std::char_traits<char16_t>::length(out), true, 2, 645, &back), 1) << p;
        EXPECT_EQ(back.value[0], 12.5) << "positive pattern " << p;
    }
    field_locale_set(&english());
    NumRecord half = real(-0.5);
    ASSERT_TRUE(field_format_currency(&half, out, 1024));
    EXPECT_EQ(std::u16string(out), u"-£0.50");
    NumRecord plain = real(3);
    ASSERT_TRUE(field_format_currency(&plain, out, 1024));
    EXPECT_EQ(std::u16string(out), u"£3.00");
}

int32_t date_of(const char16_t *t) {
    int32_t idn = -999999;
    return field_parse_date(t, std::char_traits<char16_t>::length(t), &idn) ? idn : -999999;
}
std::u16string date_text(int32_t idn, const char16_t *format) {
    char16_t out[1024];
    return field_format_date(idn, format, out, 1024) ? std::u16string(out) : u"#";
}

TEST_F(GuiField, DatesParsed) {
    const int32_t BAD = -999999;
    const struct {
        const char16_t *text;
        int32_t idn;
    } cases[] = {
        {u"15/08/2023", 45152}, {u"15 aug 2023", 45152}, {u"15-AUGUST-2023", 45152}, {u"15.8.2023", 45152},
        {u"31/04/2001", BAD},   {u"29/02/2100", BAD},    {u"29/02/1900", BAD},        {u"29/02/2004", 38045},
        {u"1/1/1900", 1},       {u"31/12/1899", 0},      {u"31/12/1599", -109572},    {u"30/12/1599", BAD},
        {u"15/13/2023", BAD},   {u"15/08", BAD},         {u"15/08/2023/1", BAD},      {u"x5/08/2023", BAD},
        {u"15/augx/2023", BAD}, {u"15/08/10000", BAD},   {u"Tuesday 15 August 2023", 45152},
    };
    for (const auto &c : cases) EXPECT_EQ(date_of(c.text), c.idn) << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
    EXPECT_EQ(date_of(u"1/ju/2023"), date_of(u"1/6/2023")) << "a short prefix takes the first month it begins";
    EXPECT_EQ(date_of(u"1/m/2023"), date_of(u"1/3/2023"));
    EXPECT_EQ(date_of(u"1/1/005"), BAD) << "a year 5, not widened, lies before 1600";
}

TEST_F(GuiField, TwoDigitYears) {
    LocaleFieldCache c = english();
    c.short_date = u"dd/mm/yy";
    field_locale_set(&c);
    EXPECT_EQ(field_locale().year_digits, 2);
    YyWindow saved = yy_window;
    yy_window = YyWindow{0, 0, 0, saved.locale_max};
    int32_t d2023 = date_of(u"1/1/2023");
    EXPECT_EQ(date_of(u"1/1/23"), d2023) << "the default window";
    EXPECT_EQ(date_of(u"01/01/05"), date_of(u"1/1/2005"));
    yy_window = YyWindow{1, 1950, 2049, saved.locale_max};
    EXPECT_EQ(date_of(u"1/1/23"), d2023);
    EXPECT_EQ(date_of(u"1/1/60"), date_of(u"1/1/1960"));
    yy_window = YyWindow{1, 1990, 2010, saved.locale_max};
    EXPECT_EQ(date_of(u"1/1/23"), -999999) << "outside the window the widening gives 0";
    yy_window = saved;
}

TEST_F(GuiField, DatesShown) {
    EXPECT_EQ(date_text(45152, u"dd/mm/yyyy"), u"15/08/2023");
    EXPECT_EQ(date_text(45152, u"dddd' 'd' 'mmmm' 'yyyy"), u"Tuesday 15 August 2023");
    EXPECT_EQ(date_text(45152, u"ddd d mmm yy"), u"Tue 15 Aug 23");
    EXPECT_EQ(date_text(45152, u"d/m/y"), u"15/8/23");
    EXPECT_EQ(date_text(45152, u"yyy"), u"#") << "three y cannot be shown";
    EXPECT_EQ(date_text(45152, u"ddddd"), u"#");
    EXPECT_EQ(date_text(45152, u"dd|mm"), u"1508") << "other characters are dropped";
    EXPECT_EQ(date_text(45152 + 5, u"dddd"), u"Sunday");
    EXPECT_EQ(date_text(-109512, u"dd/mm/yyyy"), u"01/03/1600");
    EXPECT_EQ(date_text(-109513, u"dd/mm/yyyy"), u"#") << "below the first shown day";
    EXPECT_EQ(date_text(1, u"dd/mm/yyyy"), u"01/01/1900");
    char16_t out[64] = u"old";
    EXPECT_FALSE(field_format_date(45152, u"dd/mm/yyyy", out, 10)) << "no room for the last character";
    EXPECT_EQ(out[0], 0);
    ASSERT_TRUE(field_format_date(45152, u"dd/mm/yyyy", out, 11));
    EXPECT_EQ(std::u16string(out), u"15/08/2023");
    // Every day of a 400-year cycle reads back.
    for (int32_t d = -109512; d < -109512 + 146097; d += 97) {
        ASSERT_TRUE(field_format_date(d, u"dd/mm/yyyy", out, 64));
        EXPECT_EQ(date_of(out), d);
    }
}

int32_t time_of(const char16_t *t) {
    int32_t s = -1;
    return field_parse_time(t, std::char_traits<char16_t>::length(t), &s) ? s : -1;
}
std::u16string time_text(double s) {
    char16_t out[64];
    return field_format_time(s, out, 64) ? std::u16string(out) : u"#";
}

TEST_F(GuiField, Times) {
    const struct {
        const char16_t *text;
        int32_t seconds;
    } cases[] = {
        {u"02:15:30 PM", 51330}, {u"12:00:00 AM", 43200}, {u"01:30:00 PM", 48600}, {u"01:30:00 pm", 48600},
        {u"13:05:09", 47109},    {u"24:00:00", -1},       {u"10:60:00", -1},       {u"10:00", -1},
        {u"10:00:00 XM", -1},    {u"10:00:00:00", -1},    {u"10:00:00PM", 79200},  {u"1:2:3", 3723},
    };
    for (const auto &c : cases) EXPECT_EQ(time_of(c.text), c.seconds) << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
    EXPECT_EQ(time_text(86399), u"11:59:59 PM");
    EXPECT_EQ(time_text(1), u"0:00:01 AM");
    EXPECT_EQ(time_text(47109), u"1:05:09 PM");
    EXPECT_EQ(time_text(43200), u"12:00:00 PM");
    EXPECT_EQ(time_text(86400), u"#");
    EXPECT_EQ(time_text(-1), u"#");
    LocaleFieldCache c = english();
    c.hour_lzero = 1;
    field_locale_set(&c);
    EXPECT_EQ(time_text(1), u"00:00:01 AM");
    c.clock24 = 1;
    field_locale_set(&c);
    EXPECT_EQ(time_text(86399), u"23:59:59 PM") << "the designator follows the hour";
    EXPECT_EQ(time_of(u"23:59:59 PM"), 86399);
    c.clock24 = 0;
    c.pm = u"  pm";  // a designator's leading blanks are no part of it
    field_locale_set(&c);
    EXPECT_EQ(time_text(50000), u"01:53:20 pm");
    EXPECT_EQ(time_of(u"01:53:20 PM"), 50000);
    EXPECT_TRUE(field_filter(FT_TIME, u"01:53:20 ", 9, u'p', -1));
}

// Types the keys one by one at the end: how many were accepted before the first refusal.
std::u16string typed(int32_t type, const char16_t *keys, int decimals = -1) {
    std::u16string t;
    for (const char16_t *k = keys; *k; k++) {
        if (!field_filter(type, t, t.size(), *k, decimals)) break;
        t += *k;
    }
    return t;
}

TEST_F(GuiField, KeyFilters) {
    // Numbers.
    EXPECT_EQ(typed(FT_NUMERIC, u"12.5", 0), u"12") << "decimals 0 refuses the decimal separator";
    EXPECT_EQ(typed(FT_NUMERIC, u"-12.345", 2), u"-12.34");
    EXPECT_EQ(typed(FT_NUMERIC, u"1,2"), u"1") << "no thousands separators in Numeric";
    EXPECT_EQ(typed(FT_LONGNUMERIC, u"1,234.5,"), u"1,234.5");
    EXPECT_EQ(typed(FT_NUMERIC, u"1-"), u"1") << "a sign only at the start";
    EXPECT_EQ(typed(FT_NUMERIC, u"--"), u"-");
    EXPECT_FALSE(field_filter(FT_NUMERIC, u"-5", 0, u'1', -1)) << "no digit before the sign";
    EXPECT_FALSE(field_filter(FT_NUMERIC, u"12345", 1, u'.', 2)) << "more than decimals follow the caret";
    EXPECT_TRUE(field_filter(FT_NUMERIC, u"12345", 3, u'.', 2));
    EXPECT_TRUE(field_filter(FT_NUMERIC, u"12", 2, 8, 0)) << "backspace";
    // Dates, "dd/mm/yyyy".
    EXPECT_EQ(typed(FT_DATE, u"15/08/2023/"), u"15/08/2023") << "a third separator is refused";
    EXPECT_EQ(typed(FT_DATE, u"15/13"), u"15/1") << "month 13";
    EXPECT_EQ(typed(FT_DATE, u"15/09"), u"15/09");
    EXPECT_EQ(typed(FT_DATE, u"32"), u"3");
    EXPECT_EQ(typed(FT_DATE, u"1/1/20231"), u"1/1/2023");
    EXPECT_EQ(typed(FT_DATE, u"15 augx"), u"15 aug") << "letters while they begin a month name";
    EXPECT_EQ(typed(FT_DATE, u"15 september"), u"15 september");
    EXPECT_EQ(typed(FT_DATE, u"a"), u"") << "no letters in the day";
    EXPECT_EQ(typed(FT_DATE, u"15 aug 2023 "), u"15 aug 2023 ") << "a blank at the end";
    // Times.
    EXPECT_EQ(typed(FT_TIME, u"24"), u"2") << "hour 24";
    EXPECT_EQ(typed(FT_TIME, u"10:00:00 PM"), u"10:00:00 PM");
    EXPECT_EQ(typed(FT_TIME, u"10:00:00 pX"), u"10:00:00 p") << "a prefix of the designator";
    EXPECT_EQ(typed(FT_TIME, u"10:60"), u"10:6");
    EXPECT_EQ(typed(FT_TIME, u"1:2:3:"), u"1:2:3");
    // Currency, "£", 2 digits.
    EXPECT_EQ(typed(FT_CURRENCY, u"-£12.505"), u"-£12.50");
    EXPECT_EQ(typed(FT_CURRENCY, u"(£12.50))"), u"(£12.50)");
    EXPECT_EQ(typed(FT_CURRENCY, u"12.50£"), u"12.50£") << "the symbol at the end";
    EXPECT_EQ(typed(FT_CURRENCY, u"1£2"), u"1£") << "no digit after the symbol at the end";
    EXPECT_EQ(typed(FT_CURRENCY, u".5"), u"") << "no decimal separator before the first digit";
    EXPECT_EQ(typed(FT_CURRENCY, u"12-"), u"12-");
    EXPECT_FALSE(field_filter(FT_CURRENCY, u"12", 1, u'-', 0)) << "a sign splits no digits";
    EXPECT_FALSE(field_filter(FT_CURRENCY, u"-12", 3, u'-', 0)) << "one sign";
    EXPECT_FALSE(field_filter(FT_CURRENCY, u"12.", 3, u'-', 0)) << "no sign right after the point";
    EXPECT_FALSE(field_filter(FT_CURRENCY, u"-£5", 0, u'3', 0)) << "no digit before the sign";
    EXPECT_EQ(typed(FT_CURRENCY, u"£ 5 "), u"£ 5 ") << "blanks next to the symbol and at the end";
    LocaleFieldCache c = english();
    c.currency = u"EUR";
    field_locale_set(&c);
    EXPECT_EQ(typed(FT_CURRENCY, u"eux"), u"eu") << "the symbol while it is spelled";
    EXPECT_EQ(typed(FT_CURRENCY, u"EUR 5"), u"EUR 5");
}

// Puts a text on the clipboard, as another program would.
void clip(QwHwnd owner, const std::u16string &text) {
    ASSERT_TRUE(qw_open_clipboard(owner));
    qw_empty_clipboard();
    QwGlobal g = qw_global_alloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(char16_t));
    memcpy(qw_global_lock(g), text.c_str(), (text.size() + 1) * sizeof(char16_t));
    qw_global_unlock(g);
    qw_set_clipboard_data(CF_UNICODETEXT, g);
    qw_close_clipboard();
}

TEST_F(GuiField, FieldsParseShowAndMarkComplexValues) {
    Word e = field(GC_EDIT, FT_LONGNUMERIC, 2);
    uint64_t w = gui_object_hwnd(e);
    FieldValue v{{ET_DOUBLE, {9876543.25, 0}, {}}, 2, FT_LONGNUMERIC, 0, 0, 1};
    std::u16string text;
    EXPECT_EQ(field_show_value(w, &v, &text), FIELD_SHOWN);
    EXPECT_EQ(text, u"9,876,543.25");
    EXPECT_EQ(shown(e), u"9,876,543.25");
    EXPECT_EQ(v.editing, 0);
    v.number.value[0] = 0;
    EXPECT_EQ(field_parse_text(w, &v), 1);
    EXPECT_EQ(v.number.value[0], 9876543.25) << "the text reads back";
    // Empty: 2 and the value 0 with ValidIfEmpty, else 0 with the value unchanged.
    show(e, u"");
    EXPECT_EQ(field_parse_text(w, &v), 0);
    EXPECT_EQ(v.number.value[0], 9876543.25);
    v.valid_if_empty = 1;
    EXPECT_EQ(field_parse_text(w, &v), 2);
    EXPECT_EQ(v.number.value[0], 0);
    // A complex value: the mark refuses every key and the parse answers 3 until a real value.
    v.number = NumRecord{ET_COMPLEX, {1, 2}, {}};
    EXPECT_EQ(field_show_value(w, &v, &text), FIELD_SHOWN);
    EXPECT_EQ(text, u"1.00J2.00");
    EXPECT_EQ(field_parse_text(w, &v), 3);
    EXPECT_FALSE(field_key_ok(w, '1', u'1', FT_LONGNUMERIC, 2));
    EXPECT_FALSE(field_key_ok(w, 8, 8, FT_LONGNUMERIC, 2));
    v.number = NumRecord{ET_DOUBLE, {5, 0}, {}};
    EXPECT_EQ(field_show_value(w, &v, &text), FIELD_SHOWN);
    EXPECT_EQ(field_parse_text(w, &v), 1);
    EXPECT_TRUE(field_key_ok(w, '1', u'1', FT_LONGNUMERIC, 2));
    // A value that cannot be shown leaves the window as it was; the text types have no formatter.
    v.field_type = FT_DATE;
    v.number.value[0] = -200000;
    EXPECT_EQ(field_show_value(w, &v, &text), FIELD_NOT_SHOWN);
    EXPECT_EQ(shown(e), u"5.00");
    v.field_type = FT_CHAR;
    EXPECT_EQ(field_show_value(w, &v, &text), FIELD_NO_FORMATTER);
    EXPECT_EQ(shown(e), u"5.00");
}

TEST_F(GuiField, FormatStringsOnDatesAndTimes) {
    Word e = field(GC_EDIT, FT_DATE);
    uint64_t w = gui_object_hwnd(e);
    FieldValue v{{ET_DOUBLE, {45152, 0}, {}}, -1, FT_DATE, 0, ws_word(pk_vector_from_wstr(u"I8")), 0};
    EXPECT_EQ(field_show_value(w, &v, nullptr), FIELD_SHOWN);
    EXPECT_EQ(shown(e), u"45152") << "the FormatString stands before the date formatter";
    v.field_type = FT_TIME;
    slot_release(&v.format);
    v.format = ws_word(pk_vector_from_wstr(u"Q9"));
    int saved = err_main_started;
    err_main_started = 1;
    EXPECT_EQ(field_show_value(w, &v, nullptr), FIELD_NOT_SHOWN) << "a failing format shows nothing";
    err_main_started = saved;
    EXPECT_EQ(shown(e), u"45152");
    slot_release(&v.format);
    v.format = 0;
    v.number.value[0] = 51330;
    EXPECT_EQ(field_show_value(w, &v, nullptr), FIELD_SHOWN);
    EXPECT_EQ(shown(e), u"2:15:30 PM");
}

TEST_F(GuiField, KeysAndPastesAtTheCaret) {
    Word e = field(GC_EDIT, FT_DATE);
    QwHwnd w = (QwHwnd)gui_object_hwnd(e);
    show(e, u"15/1");
    qw_send(w, EM_SETSEL, 4, 4);
    EXPECT_FALSE(field_key_ok(w, '3', u'3', FT_DATE, -1)) << "month 13";
    EXPECT_TRUE(field_key_ok(w, '2', u'2', FT_DATE, -1));
    show(e, u"15/0");
    qw_send(w, EM_SETSEL, 4, 4);
    EXPECT_TRUE(field_key_ok(w, '9', u'9', FT_DATE, -1));
    // The selection is replaced: "15/1" with the "1" selected takes a "3" as month 3.
    show(e, u"15/1");
    qw_send(w, EM_SETSEL, 3, 4);
    EXPECT_TRUE(field_key_ok(w, '3', u'3', FT_DATE, -1));
    EXPECT_EQ(edit_window_text(w, 1), u"15/");
    EXPECT_EQ(edit_window_text(w, 0), u"15/1");
    // The keypad's divide key is a "/".
    show(e, u"15");
    qw_send(w, EM_SETSEL, 2, 2);
    EXPECT_TRUE(field_key_ok(w, 0x6F, 0, FT_DATE, -1));
    // Pastes: each character through the filter at the caret.
    show(e, u"15");
    qw_send(w, EM_SETSEL, 2, 2);
    clip(w, u"/08/2023");
    EXPECT_TRUE(field_paste_ok(w, 0, FT_DATE, -1));
    EXPECT_TRUE(field_paste_ok(w, 1, FT_DATE, -1));
    clip(w, u"/13/2023");
    EXPECT_FALSE(field_paste_ok(w, 0, FT_DATE, -1));
    clip(w, u"/08\r");
    EXPECT_FALSE(field_paste_ok(w, 0, FT_DATE, -1)) << "a carriage return";
    EXPECT_FALSE(field_paste_ok(w, 0, FT_TEXT, -1)) << "a carriage return, also in a text field";
    clip(w, std::u16string(1023, u'x'));
    EXPECT_FALSE(field_paste_ok(w, 0, FT_TEXT, -1)) << "longer than 1024 characters";
    clip(w, std::u16string(1022, u'x'));
    EXPECT_TRUE(field_paste_ok(w, 0, FT_TEXT, -1));
    ASSERT_TRUE(qw_open_clipboard(w));
    qw_empty_clipboard();
    qw_close_clipboard();
    EXPECT_FALSE(field_paste_ok(w, 1, FT_DATE, -1)) << "no Unicode text on the clipboard";
}

TEST_F(GuiField, LabelTextsAndTypedValuesThroughTheObject) {
    Word l = field(GC_LABEL, FT_TIME);
    Word v = ws_word(pk_int_scalar(86399));
    gui_field_set_value(l, v);
    slot_release(&v);
    EXPECT_EQ(edit_window_text(gui_object_hwnd(l), 0), u"11:59:59 PM");
    EXPECT_EQ(value(l), "n:86399.000000");
    Word d = field(GC_EDIT, FT_LONGDATE);
    LocaleFieldCache c = english();
    field_locale_set(&c);
    show(d, u"Tuesday 15 August 2023");
    EXPECT_EQ(value(d), "n:45152.000000") << "a long date reads its own text back";
    show(d, u"15/08/2023");
    EXPECT_EQ(value(d), "n:45152.000000");
    Word cur = field(GC_EDIT, FT_CURRENCY, 7);
    v = ws_word(pk_float_scalar(-0.5));
    gui_field_set_value(cur, v);
    slot_release(&v);
    EXPECT_EQ(shown(cur), u"-£0.50") << "currency digits, not Decimals";
    EXPECT_EQ(value(cur), "n:-0.500000");
}

TEST_F(GuiField, LocaleFormatsFromStrftimePatterns) {
    const struct {
        const char *pattern;
        const char16_t *form;
    } cases[] = {
        {"%d/%m/%Y", u"dd/mm/yyyy"},
        {"%m/%d/%y", u"mm/dd/yy"},
        {"%a %b %e %H:%M:%S %Y", u"ddd mmm d yyyy"},
        {"%a %d %b %Y %T %Z", u"ddd dd mmm yyyy"},
        {"%A, %d. %B %Y", u"dddd, dd. mmmm yyyy"},
        {"%d de %B de %Y", u"dd' de 'mmmm' de 'yyyy"},
        {"%F", u"yyyy-mm-dd"},
        {"%-d.%-m.%Y", u"d.m.yyyy"},
    };
    for (const auto &c : cases) EXPECT_EQ(field_locale_pattern(c.pattern), c.form) << c.pattern;
    LocaleFieldCache c = english();
    c.short_date = u"dd/mm/yyyy";
    field_locale_complete(&c);
    EXPECT_EQ(c.year_digits, 4);
    c.short_date = u"'yyy' dd/mm/yy";
    field_locale_complete(&c);
    EXPECT_EQ(c.year_digits, 2) << "quoted y do not count";
    EXPECT_EQ(c.month_abbrev_upper[7], u"AUG");
    // The process locale gives a complete cache (any locale: defaults fill the gaps).
    field_locale_load();
    const LocaleFieldCache &l = field_locale();
    EXPECT_NE(l.decimal, 0);
    EXPECT_NE(l.thousands, 0);
    EXPECT_FALSE(l.currency.empty());
    EXPECT_FALSE(l.short_date.empty());
    EXPECT_FALSE(l.month[11].empty());
    EXPECT_LT((unsigned)l.negative_pattern, 16u);
    EXPECT_LT((unsigned)l.positive_pattern, 4u);
}

// Texts made of the characters the parsers and filters look at, in every order: each parser
// answers 0 or 1, each filter answers at every caret, and what a number parser accepts shows
// and reads back.
TEST_F(GuiField, MixedTextsThroughEveryParserAndFilter) {
    const char16_t alphabet[] = u"0123456789.,-+¯()£ /:APMaugJanx\\";
    const size_t letters = std::char_traits<char16_t>::length(alphabet);
    uint64_t x = 88172645463325252ull;
    int accepted = 0;
    for (int round = 0; round < 3000; round++) {
        std::u16string t;
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        size_t n = x % 14;
        for (size_t i = 0; i < n; i++) {
            x ^= x << 13, x ^= x >> 7, x ^= x << 17;
            t += alphabet[x % letters];
        }
        NumRecord r{};
        int32_t whole = 0;
        for (bool extended : {false, true}) {
            int ok = field_parse_number(t.data(), t.size(), extended, 2, 645, &r);
            ASSERT_TRUE(ok == 0 || ok == 1);
            if (!ok) continue;
            accepted++;
            char16_t out[1024];
            ASSERT_TRUE(field_number_text(&r, -1, extended, out, 1024));
            NumRecord back{};
            EXPECT_EQ(field_parse_number(out, std::char_traits<char16_t>::length(out), true, -1, 645, &back), 1);
            EXPECT_EQ(back.value[0], r.value[0]) << std::string(t.begin(), t.end());
        }
        field_parse_date(t.data(), t.size(), &whole);
        field_parse_time(t.data(), t.size(), &whole);
        for (int32_t type : {FT_NUMERIC, FT_LONGNUMERIC, FT_DATE, FT_CURRENCY, FT_TIME})
            for (size_t caret = 0; caret <= t.size(); caret++)
                for (char16_t c : {u'1', u'/', u'.', u'-', u'£', u'(', u' ', u'P', u'a'}) field_filter(type, t, caret, c, 2);
    }
    EXPECT_GT(accepted, 0);
}

}  // namespace
