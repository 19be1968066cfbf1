// Edit field values by FieldType: the text types, FieldType 0's one number, the numeric types
// read through ⎕VFI and shown through dyadic ⍕ with their Decimals, a Spinner's Limits, and the
// errors of a Value given by APL.
#include <gtest/gtest.h>

#include <string>

#include "controls/spinner.h"
#include "gui/props/fieldvalue.h"
#include "gui/objlife.h"
#include "guitest.h"
#include "host/window/qwin_test.h"
#include "host/window/user.h"
#include "memory/pockutil.h"

namespace {

Word *guifield_ints(std::initializer_list<int32_t> items) {
    Word *v = ws_alloc_array(ET_INT32, 1, items.size());
    int32_t *d = reinterpret_cast<int32_t *>(ws_array_data(v));
    for (int32_t x : items) *d++ = x;
    return v;
}

struct GuiField : ::testing::Test {
    void SetUp() override { guitest_begin(); }
    void TearDown() override {
        slot_release(&Rslt());
        guitest_end();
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
    Word d = field(GC_EDIT, 5, 2);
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
    // Dates answer their stored Value until their parsers exist.
    Word t = field(GC_EDIT, 3);
    show(t, u"12");
    EXPECT_EQ(value(t), "none");
}

TEST_F(GuiField, FormattingWithAFormatStringAndBadInput) {
    FieldParseRecord r{{ET_DOUBLE, {-3, 0}, {}}, 2, 1, 0, ws_word(pk_vector_from_wstr(u"F7.2"))};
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
    Word e = field(GC_EDIT, 5);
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

}  // namespace
