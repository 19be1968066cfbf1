// The property staging record's reset to class defaults, the setter's keyword parsers, readers
// and array checkers, and the setter's dispatch with the rules of Type, Data, Visible,
// KeepOnClose and Event.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "err.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/objrefs.h"
#include "gui/props/parsers.h"
#include "gui/props/setter.h"
#include "gui/vocab.h"
#include "gui/wc.h"
#include "names/ns.h"
#include "guitest.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "sysfns/errtext.h"
#include "syserr.h"
#include "testheap.h"

namespace {

const int GUIPROPS_CALENDAR = 77, GUIPROPS_UPDOWN = 52, GUIPROPS_CURSOR = 27;

struct GuiProps : ::testing::Test {
    void SetUp() override { guitest_begin(); }
    void TearDown() override {
        slot_release(&gui_property_value());
        guitest_end();
    }
};

// A nested vector of the arrays (each count 1, taken over).
Word *guiprops_nested(std::initializer_list<Word *> items) {
    Word *v = ws_alloc_array(ET_POINTER, 1, items.size());
    Word i = 0;
    for (Word *p : items) ws_array_data(v)[i++] = ws_word(p);
    return v;
}

Word *guiprops_ints(std::vector<int64_t> v) { return testheap_int_array(ET_INT32, v); }

unsigned guiprops_edge() { return (gui_staging.flags >> 21) & 15; }

// ---- Reset ----

TEST_F(GuiProps, ResetFlagsAndEdges) {
    EXPECT_EQ(gui_props_base_flags(GC_FORM), 0x29E03C57u);
    gui_props_reset_defaults(GC_FORM, GuiClassTable[GC_FORM].kind, GUI_ROOT);
    EXPECT_EQ(guiprops_edge(), 6u);
    EXPECT_EQ((gui_staging.flags >> 19) & 3, 3u);
    EXPECT_EQ(gui_staging.tab_index, 2147483647);
    EXPECT_EQ(gui_staging.scroll[3], gui_staging.scroll[5]);
    EXPECT_EQ(gui_staging.docking, 0x30000u);  // DockShowCaption, UndocksToRoot under the Root
    EXPECT_EQ(gui_staging.alpha_blend, 256);
    EXPECT_EQ(gui_staging.image_index, -1);

    Word grid = guitest_create(GC_GRID, GUI_ROOT);
    Word form = guitest_create(GC_FORM, GUI_ROOT);
    struct Case {
        int cls;
        Word parent;
        unsigned edge;
        int justify;
    } cases[] = {
        {GC_BUTTON, grid, 0, 0}, {GC_BUTTON, form, 6, 0}, {GC_GROUP, form, 3, 1},
        {GC_TOOLBAR, form, 1, 1}, {GC_EDIT, grid, 0, 1}, {GC_EDIT, form, 2, 1},
    };
    for (const Case &c : cases) {
        gui_props_reset_defaults(c.cls, GuiClassTable[c.cls].kind, c.parent);
        EXPECT_EQ(guiprops_edge(), c.edge) << c.cls;
        EXPECT_EQ(gui_staging.justify, c.justify) << c.cls;
        EXPECT_EQ(gui_staging.docking, 0x10000u) << c.cls;  // not under the Root
    }
    gui_props_reset_defaults(GC_COOLBAND, GuiClassTable[GC_COOLBAND].kind, form);
    EXPECT_EQ(gui_staging.docking, 0u);
}

TEST_F(GuiProps, ResetClassDefaults) {
    for (int cls : {GUIPROPS_CALENDAR, (int)GC_DATETIMEPICKER}) {
        gui_props_reset_defaults(cls, GuiClassTable[cls].kind, GUI_ROOT);
        EXPECT_EQ(gui_staging.min_date, -109206);
        EXPECT_EQ(gui_staging.max_date, 11249470);
        EXPECT_EQ(gui_staging.scroll[1], 6);  // FirstDay: the C locale starts on Sunday
    }
    EXPECT_EQ(gui_staging.dtp_field_type, INT32_MIN);
    gui_props_reset_defaults(GUIPROPS_CALENDAR, GuiClassTable[GUIPROPS_CALENDAR].kind, GUI_ROOT);
    EXPECT_EQ(gui_staging.scroll[2], 7);  // MaxSelCount
    for (int cls : {GUIPROPS_UPDOWN, (int)GC_SPINNER}) {
        gui_props_reset_defaults(cls, GuiClassTable[cls].kind, GUI_ROOT);
        EXPECT_EQ(gui_staging.limits[0], 0.0);
        EXPECT_EQ(gui_staging.limits[1], 2147483647.0);
        EXPECT_EQ(gui_staging.step_real, 1.0);
        EXPECT_EQ(gui_staging.field_type, 1);
    }
    gui_props_reset_defaults(GUIPROPS_CURSOR, GuiClassTable[GUIPROPS_CURSOR].kind, GUI_ROOT);
    EXPECT_EQ(gui_staging.scroll[1], 16);
    EXPECT_EQ(gui_staging.scroll[2], 16);
    gui_props_reset_defaults(GC_STATUSBAR, GuiClassTable[GC_STATUSBAR].kind, GUI_ROOT);
    EXPECT_EQ(gui_staging.align, 4);
    EXPECT_EQ(std::vector<int>(gui_staging.attach, gui_staging.attach + 4), (std::vector<int>{255, 255, 1, 1}));
    EXPECT_EQ(gui_staging.attach_given, 0);
}

TEST_F(GuiProps, ResetAlignFromParent) {
    Word form = guitest_create(GC_FORM, GUI_ROOT);
    Word bar = guitest_create(GC_TABBAR, form);
    Word cool = guitest_create(GC_COOLBAR, form);
    struct Case {
        Word parent;
        int parent_align, cls, align;
        std::vector<int> codes;  // empty: not checked
    } cases[] = {
        {bar, 4, GC_TABBTN, 1, {255, 255, 255, 255}},
        {bar, 2, GC_TABBTN, 3, {255, 1, 255, 1}},
        {cool, 2, GC_TOOLBAR, 2, {}},
        {form, 0, GC_TOOLBAR, 1, {}},
    };
    for (const Case &c : cases) {
        gui_object_find(c.parent)[GREC_ALIGN] = (uint8_t)c.parent_align;
        gui_props_reset_defaults(c.cls, GuiClassTable[c.cls].kind, c.parent);
        EXPECT_EQ(gui_staging.align, c.align) << c.cls << " " << c.parent_align;
        if (c.codes.empty()) continue;
        uint8_t codes[4] = {9, 9, 9, 9};
        EXPECT_EQ(gui_attach_from_align(codes, gui_staging.align, c.cls), 1);
        EXPECT_EQ(std::vector<int>(codes, codes + 4), c.codes);
    }
    uint8_t codes[4] = {9, 9, 9, 9};
    EXPECT_EQ(gui_attach_from_align(codes, 1, GC_FORM), 0);
    EXPECT_EQ(codes[0], 9);
    EXPECT_EQ(gui_attach_from_align(codes, 1, GC_SCROLL), 1);  // a Scroll's free edges are 0
    EXPECT_EQ(std::vector<int>(codes, codes + 4), (std::vector<int>{255, 0, 255, 0}));
}

// ---- Keyword parsers ----

TEST_F(GuiProps, KeywordParsers) {
    typedef int32_t (*Parser)(Word);
    struct Case {
        Parser parse;
        const char *value;  // null: no value
        int32_t code;       // with message: refused
        const char16_t *message;
    } cases[] = {
        {gui_parse_coord, "pixel", 1, nullptr},
        {gui_parse_coord, "Pix", 0, u"Invalid Coord Type: Pix"},
        {gui_parse_align, "Centre", 6, nullptr},
        {gui_parse_align, "Center", 5, nullptr},
        {gui_parse_align, "", 0, nullptr},
        {gui_parse_align, "Middle", 0, u"Invalid align type: Middle"},
        {gui_parse_justify, "Centre", 4, nullptr},
        {gui_parse_justify, "center", 3, nullptr},
        {gui_parse_attach, "Left", 255, nullptr},
        {gui_parse_attach, "TOP", 255, nullptr},
        {gui_parse_attach, "Right", 1, nullptr},
        {gui_parse_attach, "Bottom", 1, nullptr},
        {gui_parse_attach, "Up", 0, u"Invalid Attachment: Up"},
        {gui_parse_view, "report", 3, nullptr},
        {gui_parse_view, "Big", 0, u"Invalid value: Big"},
        {gui_parse_file_mode, nullptr, 1, nullptr},
        {gui_parse_file_mode, "write", 0, nullptr},
        {gui_parse_field_type, nullptr, 0, nullptr},
        {gui_parse_field_type, "", 0, nullptr},
        {gui_parse_field_type, "Currency", 5, nullptr},
        {gui_parse_field_type, "Money", 0, u"Bad field type: Money"},
        {gui_parse_dtp_field_type, "", INT32_MIN, nullptr},
        {gui_parse_dtp_field_type, "Custom", 5, nullptr},
        {gui_parse_translate, nullptr, 2, nullptr},
        {gui_parse_translate, "ansi", 3, nullptr},
        {gui_parse_tree_style, "AllImagesAndLines", 7, nullptr},
        {gui_parse_cell_select_name, "MultiPartial", 4096, nullptr},
        {gui_parse_instance_mode, "New", 2, nullptr},
        {gui_parse_edge_style, "dialog", 7, nullptr},
        {gui_parse_edge_style, "Flat", 0, u"Invalid 3D type: Flat"},
        {gui_parse_input_mode, "AutoEdit", 4, nullptr},
        {gui_parse_char_effect, "AutoColour", 0x40000000, nullptr},
        {gui_parse_para_align, "Center", 3, nullptr},
        {gui_parse_para_align, "Middle", 0, u""},
    };
    for (const Case &c : cases) {
        Held v(c.value ? pk_vector_from_str8(c.value) : nullptr);
        int32_t got = -1;
        AplErr e = apl_catch([&] { got = c.parse(c.value ? v.root.value : 0); });
        EXPECT_EQ(e.raised, c.message != nullptr) << (c.value ? c.value : "none");
        if (!e.raised) {
            EXPECT_EQ(got, c.code) << c.value;
            continue;
        }
        EXPECT_EQ(e.number, (uint32_t)EN_DOMAIN);
        EXPECT_EQ(e.detail, c.message[0] ? 81 : 0) << c.value;
        if (c.message[0]) {
            EXPECT_EQ(std::u16string(dmx_last_message()), c.message);
        }
    }
    Held number(testheap_int_scalar(3));
    EXPECT_EQ(apl_catch([&] { gui_parse_tree_style(number.root.value); }).number, (uint32_t)EN_DOMAIN);
    EXPECT_EQ(gui_coord_from_name(u"Pixel"), 1);
    EXPECT_EQ(gui_coord_from_name(u"pixel"), -1);
    EXPECT_EQ(gui_coord_from_name(u""), -1);
}

// ---- Readers and checkers ----

TEST_F(GuiProps, Readers) {
    EXPECT_EQ(gui_read_bool(testheap_shared(1)), 1);
    EXPECT_EQ(gui_read_bool(testheap_shared(0)), 0);
    Held two(guiprops_ints({1, 0}));
    EXPECT_EQ(apl_catch([&] { gui_read_bool(two.root.value); }).number, (uint32_t)EN_LENGTH);
    Held three(guiprops_ints({1, 2, 3}));
    int32_t a = 7, b = 7;
    EXPECT_EQ(apl_catch([&] { gui_read_pair(three.root.value, &a, &b, false); }).number, (uint32_t)EN_LENGTH);
    Held matrix(testheap_int_array(ET_INT32, {1, 2, 3, 4}, {2, 2}));
    EXPECT_EQ(apl_catch([&] { gui_read_pair(matrix.root.value, &a, &b, false); }).number, (uint32_t)EN_RANK);
    Held one(guiprops_ints({5}));
    EXPECT_EQ(gui_read_pair(one.root.value, &a, &b, false), 1);
    EXPECT_EQ(a, 5);
    EXPECT_EQ(b, 7);  // the second is written only when given
    EXPECT_EQ(apl_catch([&] { gui_read_pair(one.root.value, &a, &b, true); }).number, (uint32_t)EN_LENGTH);

    // Coordinates: ⍬ is "not given", 32766 too far, below -32767 beyond the limit.
    Held point(guiprops_nested({testheap_int_array(ET_INT32, {}), guiprops_ints({10})}));
    float y = 0, x = 0;
    EXPECT_EQ(gui_read_point(point.root.value, &y, &x), 2);
    EXPECT_EQ(y, 32765.0f);
    EXPECT_EQ(x, 10.0f);
    struct Case {
        int64_t value;
        uint32_t error;
    } coords[] = {{32765, 0}, {32766, EN_DOMAIN}, {-32767, 0}, {-32768, EN_LIMIT}};
    for (const Case &c : coords) {
        Held v(guiprops_ints({c.value}));
        AplErr e = apl_catch([&] { gui_read_point(v.root.value, &y, &x); });
        EXPECT_EQ(e.raised ? e.number : 0u, c.error) << c.value;
    }
    double lo = 1, hi = 1;
    Held real(guiprops_ints({-40000}));
    EXPECT_EQ(apl_catch([&] { gui_read_real_pair(real.root.value, &lo, &hi, true); }).number, (uint32_t)EN_LIMIT);
    EXPECT_EQ(gui_read_real_pair(real.root.value, &lo, &hi, false), 1);
    EXPECT_EQ(lo, -40000.0);

    Held text(pk_vector_from_str8("  flatbuttons more"));
    char16_t word[256];
    EXPECT_EQ(gui_read_word(text.root.value, word), 11u);
    EXPECT_EQ(std::u16string(word), u"flatbuttons");
    EXPECT_EQ(gui_read_int16(one.root.value), 5);
    Held big(guiprops_ints({40000}));
    EXPECT_EQ(apl_catch([&] { gui_read_int16(big.root.value); }).number, (uint32_t)EN_DOMAIN);
    EXPECT_EQ(gui_read_int32(big.root.value), 40000);
}

TEST_F(GuiProps, ArrayCheckers) {
    struct Case {
        std::vector<int64_t> items;
        bool title_ok, depth_ok;
    } cases[] = {
        {{0, 1, 2, 1, 0, 1}, true, true}, {{0, 2}, true, false}, {{0, 1, 2, 256}, false, false},
        {{1, 2}, false, false},
    };
    for (const Case &c : cases) {
        Held v(guiprops_ints(c.items));
        Word *out = nullptr;
        AplErr e = apl_catch([&] { out = gui_parse_title_depth(v.root.value); });
        EXPECT_EQ(e.raised, !c.title_ok) << c.items.size();
        if (e.raised) {
            EXPECT_EQ(e.number, (uint32_t)EN_DOMAIN);
            EXPECT_EQ(std::u16string(dmx_last_message()),
                      u"Title Depths must begin with a 0, and has a depth limit of 255");
        } else {
            Held made(out);
            EXPECT_EQ(ws_elem_type(out), ET_INT16);
            EXPECT_EQ(ws_array_count(out), c.items.size());
        }
        e = apl_catch([&] { gui_check_depth(v.root.value); });
        EXPECT_EQ(e.raised, !c.depth_ok);
        if (e.raised) {
            EXPECT_EQ(e.number, (uint32_t)EN_DOMAIN);
        }
    }
    Held negative(guiprops_ints({3, -1}));
    EXPECT_EQ(apl_catch([&] { gui_check_indents(negative.root.value); }).number, (uint32_t)EN_DOMAIN);
    EXPECT_EQ(apl_catch([&] { gui_check_nonneg_ints(negative.root.value); }).number, (uint32_t)EN_DOMAIN);
    Held list(guiprops_nested({pk_vector_from_str8("dd"), pk_vector_from_str8("MM")}));
    EXPECT_EQ(gui_check_text_list(list.root.value, true), 2u);
    EXPECT_EQ(apl_catch([&] { gui_check_text_list(list.root.value, false); }).number, (uint32_t)EN_DOMAIN);
}

TEST_F(GuiProps, PropOrdinal) {
    EXPECT_EQ(gui_prop_ordinal(u"caption", 1), gui_prop_help_position(1));
    EXPECT_EQ(gui_prop_ordinal(u"Caption", 2), 1);  // 0-5 lead the order
    EXPECT_EQ(gui_prop_ordinal(u"CAPTION", 2), -1);
    EXPECT_EQ(gui_prop_ordinal(u"NoSuchProperty", 1), -1);
    EXPECT_EQ(gui_prop_help_position(445), 449);
    // Every property number has one place among the first 450.
    std::vector<int> seen(GUI_PROPERTIES, 0);
    for (int p = 0; p < GUI_PROPERTIES; p++) {
        int at = gui_prop_help_position(p);
        ASSERT_GE(at, 0);
        ASSERT_LT(at, GUI_PROPERTIES);
        seen[at]++;
    }
    for (int n : seen) EXPECT_EQ(n, 1);
}

// ---- The setter ----

// Sets one property of the staged class from a value (taken over) and answers the error.
AplErr guiprops_set(int property, Word *value, Word index = 0) {
    slot_release(&gui_property_value());
    gui_property_value() = value ? ws_word(value) : 0;
    return apl_catch([&] { gui_set_property(property, index); });
}

uint32_t GuiPropsStyleBits;
void guiprops_style_table(int, int, const char16_t *word, int32_t number, uint32_t bits[3], uint32_t mask[3]) {
    uint32_t v = word ? (std::u16string(word) == u"flatbuttons" ? 0x108u : 0u) : (uint32_t)number;
    bits[0] = (bits[0] & ~v) | v;
    mask[0] |= v;
    GuiPropsStyleBits = v;
}

TEST_F(GuiProps, SetterDispatch) {
    gui_props_reset_defaults(GC_TABCONTROL, GuiClassTable[GC_TABCONTROL].kind, GUI_ROOT);
    int style = gui_prop_number(u"Style", GC_TABCONTROL, GPF_WINDOW_STYLE, false);
    ASSERT_GE(style, 0);
    auto *saved_style_setter = gui_window_style_setter;
    gui_window_style_setter = guiprops_style_table;
    EXPECT_FALSE(guiprops_set(style, pk_vector_from_str8("flatbuttons buttons")).raised);
    EXPECT_EQ(gui_staging.ws_bits[0], 0x108u);
    EXPECT_EQ(gui_staging.ws_mask[0], 0x108u);
    EXPECT_FALSE(guiprops_set(style, testheap_int_scalar(3)).raised);
    EXPECT_EQ(GuiPropsStyleBits, 3u);
    gui_window_style_setter = saved_style_setter;

    // Above 445: nothing at all.
    GuiPropStaging before = gui_staging;
    EXPECT_FALSE(guiprops_set(446, testheap_int_scalar(1)).raised);
    EXPECT_EQ(memcmp(&before, &gui_staging, sizeof before), 0);

    // Data twice: the last kept, the first released.
    Held first(guiprops_ints({1, 2}));
    EXPECT_FALSE(guiprops_set(180, ws_ptr(ws_counted(first.root.value))).raised);
    EXPECT_EQ(ws_ptr(first.root.value)[1], 2u);  // held by the vector too
    EXPECT_EQ(gui_property_value(), 0u);
    EXPECT_FALSE(guiprops_set(180, guiprops_ints({3})).raised);
    EXPECT_EQ(ws_ptr(first.root.value)[1], 1u);
    EXPECT_EQ(pk_item_as_int(ws_ptr(*gui_stage_slot(GS_DATA)), 0, 0), 3);

    // Visible, Active and KeepOnClose.
    EXPECT_FALSE(guiprops_set(70, testheap_take_shared(0)).raised);
    EXPECT_EQ(gui_staging.flags & GF_VISIBLE, 0u);
    EXPECT_EQ(guiprops_set(69, guiprops_ints({1, 1})).number, (uint32_t)EN_LENGTH);
    EXPECT_FALSE(guiprops_set(323, testheap_take_shared(1)).raised);
    EXPECT_EQ(gui_staging.flags >> 31, 1u);
    EXPECT_EQ(gui_staging.keep_on_close_given, 1);
}

TEST_F(GuiProps, SetterType) {
    gui_props_reset_defaults(GC_FORM, GuiClassTable[GC_FORM].kind, GUI_ROOT);
    std::u16string(u"guiprops_b").copy(gui_staging.name, 255);
    for (const char *type : {"NameSpace", "session"}) {
        AplErr e = guiprops_set(0, pk_vector_from_str8(type));
        EXPECT_EQ(e.number, (uint32_t)EN_DOMAIN) << type;
    }
    AplErr e = guiprops_set(0, pk_vector_from_str8("Forms"));
    EXPECT_EQ(e.number, (uint32_t)EN_DOMAIN);
    EXPECT_EQ(std::u16string(dmx_last_message()), u"Invalid object type: Forms");
    EXPECT_FALSE(guiprops_set(0, pk_vector_from_str8("button")).raised);
    EXPECT_EQ(gui_staging.cls, GC_BUTTON);
    EXPECT_EQ(gui_staging.justify, 0);
    EXPECT_EQ(std::u16string(gui_staging.name), u"guiprops_b");
}

TEST_F(GuiProps, SetterEvent) {
    gui_props_reset_defaults(GC_FORM, GuiClassTable[GC_FORM].kind, GUI_ROOT);
    EXPECT_FALSE(guiprops_set(77, guiprops_nested({pk_vector_from_str8("Close"), testheap_int_scalar(1)})).raised);
    EXPECT_EQ(gui_event_chain_action(*gui_table_cell(GUI_TABLE_STAGED), 33), 1);
    EXPECT_EQ(guiprops_set(77, guiprops_nested({pk_vector_from_str8("NoSuchEvent"), testheap_int_scalar(1)})).number,
              (uint32_t)EN_DOMAIN);
    EXPECT_EQ(guiprops_set(77, pk_vector_from_str8("Close")).number, (uint32_t)EN_LENGTH);
}

// The names of a value the getter builds: one text, or each item's text.
std::vector<std::u32string> guiprops_names(Word *v) {
    Held hold(v);
    if (ws_kind(v) != BK_NESTED) return {testheap_text(v)};
    std::vector<std::u32string> out;
    for (Word i = 0; i < ws_array_count(v); i++) out.push_back(testheap_text(ws_ptr(ws_array_data(v)[i])));
    return out;
}

TEST_F(GuiProps, GetterNamesOfCodes) {
    struct Case {
        int32_t bits;
        std::vector<std::u32string> names;
        bool nested;
    } cells[] = {
        {0, {U"None"}, false},
        {4, {U"Rows"}, false},
        {1 | 4 | 256, {U"Any", U"Multi"}, true},        // Any: only Any and the bits from 256
        {256 | 4 | 1024, {U"Multi", U"Rows"}, true},    // Multi: only the bits up to 256
        {1 | 1024, {U"Any", U"MultiRows"}, true},
        {2 | 8, {U"Columns", U"Whole"}, true},          // vocabulary order
    };
    for (const Case &c : cells) {
        Word *v = gui_cell_select_value(c.bits);
        EXPECT_EQ(ws_kind(v) == BK_NESTED, c.nested) << c.bits;
        EXPECT_EQ(guiprops_names(v), c.names) << c.bits;
    }
    Held one(testheap_int_array(ET_INT16, {6}, TESTHEAP_SCALAR));
    EXPECT_EQ(guiprops_names(gui_title_align_value(one.root.value)), std::vector<std::u32string>{U"Centre"});
    Held codes(testheap_int_array(ET_INT16, {2, 3, 5, 99}));
    EXPECT_EQ(guiprops_names(gui_title_align_value(codes.root.value)),
              (std::vector<std::u32string>{U"Left", U"Right", U"Center", U""}));
    // Parsed and built back: the same names.
    Held given(guiprops_nested({pk_vector_from_str8("Left"), pk_vector_from_str8("Bottom")}));
    Held parsed(gui_parse_title_align(given.root.value));
    EXPECT_EQ(guiprops_names(gui_title_align_value(parsed.root.value)), (std::vector<std::u32string>{U"Left", U"Bottom"}));
}

TEST_F(GuiProps, GridPropertiesStagedUntilTheirRules) {
    gui_props_reset_defaults(GC_GRID, GuiClassTable[GC_GRID].kind, GUI_ROOT);
    // RowTitles as given in item 3; CellWidths in item 8.
    Held titles(guiprops_nested({pk_vector_from_str8("one"), pk_vector_from_str8("two")}));
    EXPECT_FALSE(guiprops_set(228, ws_ptr(ws_counted(titles.root.value))).raised);
    EXPECT_EQ(*gui_stage_slot(3), titles.root.value);
    EXPECT_FALSE(guiprops_set(233, guiprops_ints({40, 50})).raised);
    EXPECT_EQ(ws_array_count(ws_ptr(*gui_stage_slot(8))), 2u);
    // Title depths and alignments staged as their parsers make them.
    EXPECT_FALSE(guiprops_set(254, guiprops_ints({0, 1, 1, 2})).raised);
    EXPECT_EQ(ws_elem_type(ws_ptr(*gui_stage_slot(38))), ET_INT16);
    EXPECT_EQ(guiprops_set(254, guiprops_ints({1, 1})).number, (uint32_t)EN_DOMAIN);
    EXPECT_FALSE(guiprops_set(257, guiprops_nested({pk_vector_from_str8("Left"), pk_vector_from_str8("Right")})).raised);
    Word *align = ws_ptr(*gui_stage_slot(37));
    EXPECT_EQ(pk_item_as_int(align, 1, -1), 3);
    AplErr e = guiprops_set(256, pk_vector_from_str8("Middle"));
    EXPECT_EQ(e.number, (uint32_t)EN_DOMAIN);
    EXPECT_EQ(std::u16string(dmx_last_message()), u"Invalid align type: Middle");
    EXPECT_FALSE(guiprops_set(240, guiprops_nested({pk_vector_from_str8("Multi"), pk_vector_from_str8("Rows")})).raised);
    EXPECT_EQ(gui_staging.cell_select, 260);
}

// ---- Object references and members ----

RecoveryPoint GuipropsPoint;
int guiprops_sys_error(void (*f)()) {
    sys_error_hook = [](int code) { err_jump(&GuipropsPoint, code); };
    int code = err_try(&GuipropsPoint, f);
    sys_error_hook = nullptr;
    return code;
}

TEST_F(GuiProps, ObjectRefs) {
    Word form = guitest_create(GC_FORM, GUI_ROOT);
    Word *block = gui_object_block(form);
    Word counted = block[1];
    EXPECT_EQ(gui_object_ref_add(form), 1);
    EXPECT_EQ(gui_object_ref_add(form), 1);
    EXPECT_EQ(gui_object_block(form)[1], counted + 1);  // one reference for the table
    EXPECT_EQ(ws_array_count(ws_ptr(*gui_table_cell(GUI_TABLE_REFS))), 15u);
    EXPECT_EQ(gui_object_ref_index(1), form);
    EXPECT_EQ(guiprops_sys_error([] { gui_object_ref_index(2); }), 124);
    EXPECT_EQ(guiprops_sys_error([] { gui_object_ref_index(0); }), 124);
    std::vector<int> slots;
    for (int i = 0; i < 255; i++) slots.push_back(gui_object_ref_add(guitest_create(GC_TIMER, GUI_ROOT)));
    EXPECT_EQ(slots[14], 16);  // the 16th object: the table grown by 10
    EXPECT_EQ(slots[253], 255);
    EXPECT_EQ(slots[254], 0);  // the 256th distinct object
    EXPECT_EQ(ws_array_count(ws_ptr(*gui_table_cell(GUI_TABLE_REFS))), 255u);

    EXPECT_EQ(gui_ocx_class_or_self(form), form);
    EXPECT_EQ(gui_ocx_class_of(form), 0u);
    std::u16string(u"stale").copy(gui_member_name, 5);
    EXPECT_EQ(gui_ocx_member_name(form, 3), 1);
    EXPECT_EQ(gui_member_name[0], 0);
}

TEST_F(GuiProps, MemberProperties) {
    gui_props_reset_defaults(GC_FORM, GuiClassTable[GC_FORM].kind, GUI_ROOT);
    struct Case {
        int property;
        const char *name;
        int32_t value;
    } cases[] = {{4096, "First", 1}, {4097, "Second", 2}, {4096, "Again", 3}};
    for (const Case &c : cases) {
        Held name(pk_vector_from_str8(c.name)), value(testheap_int_scalar(c.value));
        gui_store_member_property(c.property, name.root.value, value.root.value);
    }
    std::vector<std::pair<int, std::u32string>> chain;
    for (Word w = *gui_stage_slot(GS_MEMBERS); ws_is_block(w); w = ws_array_data(ws_ptr(w))[GMR_NEXT]) {
        Word *r = ws_array_data(ws_ptr(w));
        chain.push_back({pk_item_as_int(ws_ptr(r[GMR_MEMBER]), 0, -1), testheap_text(ws_ptr(r[GMR_NAME]))});
        if (chain.back().first == 0) {
            EXPECT_EQ(pk_item_as_int(ws_ptr(r[GMR_VALUE]), 0, 0), 3);
        }
    }
    EXPECT_EQ(chain, (std::vector<std::pair<int, std::u32string>>{{1, U"Second"}, {0, U"Again"}}));
}

// An object of any kind and class under the Root (named in the current space when name is
// given), made without a window.
Word guiprops_object(int kind, int cls, const char16_t *name = nullptr) {
    ns_push_frame();
    Word index = gui_object_create(name, kind, cls, GUI_ROOT);
    ns_pop_frame();
    return index;
}

TEST_F(GuiProps, MembersReachTheChainAndTheObject) {
    // ⎕WC's pairs: the first member (4096) and the next go to the chain unparsed.
    gui_props_reset_defaults(GC_OCXCONTROL, GK_OCXCONTROL, GUI_ROOT);
    struct Case {
        int property;
        const char *name;
    } pairs[] = {{4096, "First"}, {4098, "Third"}};
    for (const Case &c : pairs) {
        Held pair(guiprops_nested({pk_vector_from_str8(c.name), testheap_int_scalar(7)}));
        gui_set_named_property(c.property, pair.root.value, 0);
    }
    Word chain = *gui_stage_slot(GS_MEMBERS);
    ASSERT_TRUE(ws_is_block(chain));
    EXPECT_EQ(pk_item_as_int(ws_ptr(ws_array_data(ws_ptr(chain))[GMR_MEMBER]), 0, -1), 2);
    EXPECT_EQ(testheap_text(ws_ptr(ws_array_data(ws_ptr(chain))[GMR_NAME])), U"Third");

    // The object's first class word takes the chain with one more reference.
    Word ocx = guiprops_object(GK_OCXCONTROL, GC_OCXCONTROL);
    Word *word = gui_class_word(ocx, GUI_MEMBER_WORD);
    ASSERT_NE(word, nullptr);
    Word counted = ws_ptr(chain)[1];
    static Word applied;
    applied = 0;
    gui_member_properties_apply = [](Word index) { applied = index; };
    EXPECT_EQ(gui_attach_member_properties(ocx), 1);
    gui_member_properties_apply = nullptr;
    EXPECT_EQ(applied, ocx);
    word = gui_class_word(ocx, GUI_MEMBER_WORD);
    EXPECT_EQ(*word, chain);
    EXPECT_EQ(ws_ptr(chain)[1], counted + 1);
    // A batch without members only lets go of the old chain.
    gui_props_reset_defaults(GC_OCXCONTROL, GK_OCXCONTROL, GUI_ROOT);
    gui_attach_member_properties(ocx);
    EXPECT_EQ(*gui_class_word(ocx, GUI_MEMBER_WORD), 0u);

    // Other classes keep their own first class word (a Printer's name lives there).
    Word form = guitest_create(GC_FORM, GUI_ROOT);
    Word *form_word = gui_class_word(form, GUI_MEMBER_WORD);
    Word before = form_word ? *form_word : 0;
    Held pair(guiprops_nested({pk_vector_from_str8("Any"), testheap_int_scalar(1)}));
    gui_set_named_property(4096, pair.root.value, 0);
    gui_attach_member_properties(form);
    form_word = gui_class_word(form, GUI_MEMBER_WORD);
    EXPECT_EQ(form_word ? *form_word : 0, before);
}

TEST_F(GuiProps, TypeObjectRefs) {
    guitest_named(GC_FORM, GUI_ROOT, u"f1");
    Word ocxclass = guiprops_object(GK_OCXCLASS, GC_OCXCLASS, u"oc1");
    guiprops_object(GK_CLASS_OBJECT, GK_CLASS_OBJECT, u"cl1");
    struct Case {
        const char *name;
        int slot, kind;
    } cases[] = {{"f1", 0, 0}, {"oc1", 1, GK_OCXCONTROL}, {"cl1", 2, GK_CLASS_INSTANCE}, {"oc1", 1, GK_OCXCONTROL},
                 {"NoSuchName", 0, 0}};
    for (const Case &c : cases) {
        Held name(pk_vector_from_str8(c.name));
        int kind = -1;
        EXPECT_EQ(gui_type_object_ref(name.root.value, &kind), c.slot) << c.name;
        EXPECT_EQ(kind, c.kind) << c.name;
    }
    // A reference names the object as its name does.
    Word space = gui_object_block(ocxclass)[GOB_SPACE];
    ASSERT_TRUE(ws_is_block(space));
    Held ref(ws_ptr(ws_counted(space)));
    int kind = -1;
    EXPECT_EQ(gui_type_object_ref(ref.root.value, &kind), 1);
    EXPECT_EQ(kind, GK_OCXCONTROL);
}

// ---- Batches put aside ----

TEST_F(GuiProps, StagingFramesNest) {
    gui_props_reset_defaults(GC_FORM, GuiClassTable[GC_FORM].kind, GUI_ROOT);
    std::u16string(u"outer").copy(gui_staging.name, 5);
    GivenPropertyFlags[180] = 1;
    Held data(pk_vector_from_str8("kept"));
    gui_property_value() = ws_counted(data.root.value);
    gui_set_property(180, 0);  // Data, into the staged value vector
    Word outer_values = *gui_staged_values();
    Word counted = data.array()[1];

    GuiStagingFrame frame;
    gui_staging_save(&frame);
    EXPECT_EQ(*gui_staged_values(), 0u);
    EXPECT_EQ(GivenPropertyFlags[180], 0);
    // The inner batch: another class, its own value; it is abandoned half-way.
    gui_props_reset_defaults(GC_BUTTON, GuiClassTable[GC_BUTTON].kind, GUI_ROOT);
    GivenPropertyFlags[70] = 1;
    gui_property_value() = ws_word(pk_vector_from_str8("inner"));
    gui_set_property(180, 0);
    gui_staging_restore(&frame);

    EXPECT_EQ(gui_staging.cls, GC_FORM);
    EXPECT_EQ(std::u16string(gui_staging.name), u"outer");
    EXPECT_EQ(GivenPropertyFlags[180], 1);
    EXPECT_EQ(GivenPropertyFlags[70], 0);
    EXPECT_EQ(*gui_staged_values(), outer_values);
    EXPECT_EQ(*gui_stage_slot(GS_DATA), data.root.value);
    EXPECT_EQ(data.array()[1], counted);  // the workspace check at the end finds the inner value gone
    memset(GivenPropertyFlags, 0, sizeof GivenPropertyFlags);
}

TEST_F(GuiProps, NameListParsers) {
    auto names = [](std::initializer_list<const char *> list) {
        Word *v = ws_alloc_array(ET_POINTER, 1, list.size());
        memset(ws_array_data(v), 0, list.size() * sizeof(Word));
        Held hold(v);
        Word i = 0;
        for (const char *n : list) ws_array_data(ws_ptr(hold.root.value))[i++] = ws_word(pk_vector_from_str8(n));
        return ws_ptr(ws_counted(hold.root.value));
    };
    struct Case {
        Word *value;
        int32_t bits;
        uint32_t error;
    } cells[] = {
        {pk_vector_from_str8("Rows"), 4, 0},
        {names({"Multi", "columns", "Whole"}), 256 | 8 | 2, 0},
        {names({}), 0, 0},
        {names({"Rows", "Diagonal"}), 0, EN_DOMAIN},
        {testheap_int_array(ET_INT32, {1, 2}), 0, EN_DOMAIN},
        {testheap_int_array(ET_CHAR8, {65, 110, 121, 65, 110, 121}, {2, 3}), 0, EN_RANK},
    };
    for (const Case &c : cells) {
        Held v(c.value);
        int32_t got = -1;
        AplErr e = apl_catch([&] { got = gui_parse_cell_select(v.root.value); });
        EXPECT_EQ(e.raised ? e.number : 0u, c.error) << c.bits;
        if (!e.raised) {
            EXPECT_EQ(got, c.bits);
        }
    }
    Held diag(names({"Rows", "Diagonal"}));
    apl_catch([&] { gui_parse_cell_select(diag.root.value); });
    EXPECT_EQ(std::u16string(dmx_last_message()), u"Invalid grid selection type: Diagonal");

    struct Align {
        Word *value;
        int rank;
        std::vector<int> codes;
        uint32_t error;
    } aligns[] = {
        {pk_vector_from_str8("Centre"), 0, {6}, 0},
        {names({"Left", "right", "Center"}), 1, {2, 3, 5}, 0},
        {names({"Left", "Middle"}), 0, {}, EN_DOMAIN},
        {testheap_int_array(ET_CHAR8, {76, 101, 102, 116, 76, 101, 102, 116}, {2, 4}), 0, {}, EN_RANK},
        {testheap_int_scalar(1), 0, {}, EN_DOMAIN},
    };
    for (const Align &c : aligns) {
        Held v(c.value);
        Word *got = nullptr;
        AplErr e = apl_catch([&] { got = gui_parse_title_align(v.root.value); });
        EXPECT_EQ(e.raised ? e.number : 0u, c.error) << c.codes.size();
        if (e.raised) continue;
        Held made(got);
        EXPECT_EQ(ws_elem_type(got), ET_INT16);
        EXPECT_EQ(ws_rank(got), c.rank);
        std::vector<int> codes;
        for (Word i = 0; i < ws_array_count(got); i++) codes.push_back(pk_item_as_int(got, (int64_t)i, -1));
        EXPECT_EQ(codes, c.codes);
    }
}

}  // namespace
