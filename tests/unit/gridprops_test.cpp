// The Grid's own properties through gui_set_property: what each rule stages (the value-vector
// item, the field or the flag bit) and what it refuses, with the message of the keyword and
// title-depth errors; a refused value leaves the batch's earlier values as they were.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "err.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/props/setter.h"
#include "gui/vocab.h"
#include "guitest.h"
#include "memory/pockutil.h"
#include "memory/walks/wscheck.h"
#include "sysfns/errtext.h"
#include "testheap.h"

namespace {

struct GridProps : ::testing::Test {
    void SetUp() override {
        guitest_begin();
        gui_props_reset_defaults(GC_GRID, GuiClassTable[GC_GRID].kind, GUI_ROOT);
    }
    void TearDown() override {
        slot_release(&gui_property_value());
        guitest_end();
    }
    // Sets one property of the batch; answers the error number (0 when it passed).
    uint32_t set(int property, Word *value) {
        slot_release(&gui_property_value());
        gui_property_value() = ws_word(value);
        AplErr e = apl_catch([&] { gui_set_property(property, 0); });
        slot_release(&gui_property_value());
        return e.number;
    }
    static Word staged(int slot) { return ws_is_block(*gui_staged_values()) ? *gui_stage_slot(slot) : 0; }
};

Word *gp_ints(std::vector<int64_t> v, std::vector<Word> shape = {}) { return testheap_int_array(ET_INT32, v, shape); }
Word *gp_int(int32_t v) { return testheap_int_scalar(v); }
Word *gp_double(double d) { return pk_float_scalar(d); }
Word *gp_text(const char *s) { return pk_vector_from_str8(s); }
Word *gp_texts(std::vector<const char *> items) {
    LocalRoot hold;
    roots_link(&hold, ws_word(ws_alloc_array(ET_POINTER, 1, items.size())));
    for (Word i = 0; i < (Word)items.size(); i++) ws_array_data(ws_ptr(hold.value))[i] = 0;
    for (Word i = 0; i < (Word)items.size(); i++) {
        Word item = ws_word(gp_text(items[i]));
        ws_array_data(ws_ptr(hold.value))[i] = item;
    }
    roots_unlink(&hold);
    return ws_ptr(hold.value);
}

// The items of a staged int16 vector.
std::vector<int> gp_int16s(Word v) {
    std::vector<int> out;
    if (!ws_is_block(v)) return out;
    for (Word i = 0; i < ws_array_count(ws_ptr(v)); i++)
        out.push_back(reinterpret_cast<const int16_t *>(ws_array_data(ws_ptr(v)))[i]);
    return out;
}

const int GP_ROWTITLES = 228, GP_COLTITLES = 229, GP_CURCELL = 230, GP_CELLWIDTHS = 233, GP_CELLTYPES = 238,
          GP_AUTOEXPAND = 239, GP_CELLSELECT = 240, GP_RESIZEROWS = 241, GP_CLIPCELLS = 245, GP_INPUTMODEKEY = 246,
          GP_INPUTMODE = 247, GP_SHOWINPUT = 250, GP_CELLSET = 251, GP_ROWTITLEDEPTH = 254, GP_OVERFLOWCHAR = 258,
          GP_GRIDLINEWIDTH = 261, GP_ENTERREADONLY = 265, GP_COLTITLE3D = 267, GP_ROWTREESTYLE = 271,
          GP_ROWTITLEFCOL = 252, GP_CELLFONTS = 235, GP_INPUT = 236;

// The refused values: the error number, and the message where the rule writes one.
TEST_F(GridProps, RefusedValues) {
    struct Case {
        const char *what;
        int property;
        std::function<Word *()> value;
        uint32_t error;
        const char16_t *message;
    } cases[] = {
        {"RowTitleDepth 1 1", GP_ROWTITLEDEPTH, [] { return gp_ints({1, 1}); }, EN_DOMAIN,
         u"Title Depths must begin with a 0, and has a depth limit of 255"},
        {"RowTitleDepth 0 256", GP_ROWTITLEDEPTH, [] { return gp_ints({0, 256}); }, EN_DOMAIN,
         u"Title Depths must begin with a 0, and has a depth limit of 255"},
        {"RowTitleDepth a matrix", GP_ROWTITLEDEPTH, [] { return gp_ints({0, 1}, {1, 2}); }, EN_RANK, nullptr},
        {"ColTitles 'abc'", GP_COLTITLES, [] { return gp_text("abc"); }, EN_DOMAIN, nullptr},
        {"ColTitles numbers", GP_COLTITLES, [] { return gp_ints({1, 2}); }, EN_DOMAIN, nullptr},
        {"RowTitles one enclosed title", GP_ROWTITLES, [] {
             LocalRoot title;
             roots_link(&title, ws_word(gp_text("ab")));
             Word *v = ws_alloc_array(ET_POINTER, 0, 1);
             ws_array_data(v)[0] = title.value;
             roots_unlink(&title);
             return v;
         }, EN_RANK, nullptr},
        {"ResizeRows 2", GP_RESIZEROWS, [] { return gp_int(2); }, EN_DOMAIN, nullptr},
        {"ResizeRows 1 2 0", GP_RESIZEROWS, [] { return gp_ints({1, 2, 0}); }, EN_DOMAIN, nullptr},
        {"GridLineWidth ¯1", GP_GRIDLINEWIDTH, [] { return gp_int(-1); }, EN_DOMAIN, nullptr},
        {"GridLineWidth a matrix", GP_GRIDLINEWIDTH, [] { return gp_ints({1, 1}, {1, 2}); }, EN_RANK, nullptr},
        {"CellTypes 2.5", GP_CELLTYPES, [] { return gp_double(2.5); }, EN_DOMAIN, nullptr},
        {"CellTypes a vector", GP_CELLTYPES, [] { return gp_ints({1, 2}); }, EN_RANK, nullptr},
        {"CellTypes characters", GP_CELLTYPES, [] { return gp_text("ab"); }, EN_DOMAIN, nullptr},
        {"CellSet of 2s", GP_CELLSET, [] { return gp_ints({2, 2, 2, 2}, {2, 2}); }, EN_DOMAIN, nullptr},
        {"CellSet a vector", GP_CELLSET, [] { return gp_ints({1, 0}); }, EN_RANK, nullptr},
        {"ShowInput characters", GP_SHOWINPUT, [] { return gp_text("a"); }, EN_DOMAIN, nullptr},
        {"CellWidths a matrix", GP_CELLWIDTHS, [] { return gp_ints({9, 9}, {1, 2}); }, EN_RANK, nullptr},
        {"InputMode Sideways", GP_INPUTMODE, [] { return gp_text("Sideways"); }, EN_DOMAIN, u"Invalid Input Mode: Sideways"},
        {"RowTreeStyle Tree", GP_ROWTREESTYLE, [] { return gp_text("Tree"); }, EN_DOMAIN, u"Invalid Tree Style: Tree"},
        {"CellSelect Diagonal", GP_CELLSELECT, [] { return gp_text("Diagonal"); }, EN_DOMAIN,
         u"Invalid grid selection type: Diagonal"},
        {"AutoExpand 1 2", GP_AUTOEXPAND, [] { return gp_ints({1, 2}); }, EN_DOMAIN, nullptr},
        {"InputModeKey 300 0", GP_INPUTMODEKEY, [] { return gp_ints({300, 0}); }, EN_DOMAIN, nullptr},
        {"InputModeKey 113 8", GP_INPUTMODEKEY, [] { return gp_ints({113, 8}); }, EN_DOMAIN, nullptr},
        {"InputModeKey one item", GP_INPUTMODEKEY, [] { return gp_ints({113}); }, EN_LENGTH, nullptr},
        {"CurCell three items", GP_CURCELL, [] { return gp_ints({1, 1, 1}); }, EN_LENGTH, nullptr},
        {"OverflowChar two characters", GP_OVERFLOWCHAR, [] { return gp_text("ab"); }, EN_DOMAIN, nullptr},
        {"OverflowChar a number", GP_OVERFLOWCHAR, [] { return gp_int(1); }, EN_DOMAIN, nullptr},
        {"CellFonts numbers", GP_CELLFONTS, [] { return gp_ints({1, 2}); }, EN_RANK, nullptr},
        {"Input a matrix", GP_INPUT, [] { return gp_ints({1, 2}, {1, 2}); }, EN_RANK, nullptr},
        {"RowTitleFCol a positive number", GP_ROWTITLEFCOL, [] { return gp_int(3); }, EN_DOMAIN, nullptr},
    };
    for (const Case &c : cases) {
        gui_props_reset_defaults(GC_GRID, GuiClassTable[GC_GRID].kind, GUI_ROOT);
        EXPECT_EQ(set(c.property, c.value()), c.error) << c.what;
        if (c.message) {
            EXPECT_EQ(std::u16string(dmx_last_message()), std::u16string(c.message)) << c.what;
        }
        EXPECT_EQ(ws_check_guarded(), 0) << c.what;
    }
}

TEST_F(GridProps, StagedValues) {
    ASSERT_EQ(set(GP_ROWTITLEDEPTH, gp_ints({0, 1, 1, 2})), 0u);
    EXPECT_EQ(gp_int16s(staged(38)), (std::vector<int>{0, 1, 1, 2}));
    ASSERT_EQ(set(GP_RESIZEROWS, gp_ints({1, 0, 1})), 0u);
    EXPECT_EQ(ws_elem_type(ws_ptr(staged(29))), ET_BOOL);  // compacted
    ASSERT_EQ(set(GP_CELLTYPES, gp_ints({1, 2, 3, 4}, {2, 2})), 0u);
    EXPECT_EQ(ws_rank(ws_ptr(staged(25))), 2);
    ASSERT_EQ(set(GP_CELLSET, gp_ints({1, 0, 0, 1}, {2, 2})), 0u);
    EXPECT_TRUE(ws_is_block(staged(33)));

    ASSERT_EQ(set(GP_CELLSELECT, gp_texts({"Rows", "Multi"})), 0u);
    EXPECT_EQ(gui_staging.cell_select, 4 | 256);
    ASSERT_EQ(set(GP_INPUTMODE, gp_text("AlwaysInCell")), 0u);
    EXPECT_EQ(gui_staging.input_mode, 3);
    ASSERT_EQ(set(GP_INPUTMODEKEY, gp_ints({65, 7})), 0u);
    EXPECT_EQ(gui_staging.input_mode_key[0], 65);
    EXPECT_EQ(gui_staging.input_mode_key[1], 7);
    ASSERT_EQ(set(GP_CURCELL, gp_ints({2, 3})), 0u);  // ⎕IO 1
    EXPECT_EQ(gui_staging.cur_cell[0], 1);
    EXPECT_EQ(gui_staging.cur_cell[1], 2);
    ASSERT_EQ(set(GP_OVERFLOWCHAR, gp_text("*")), 0u);
    EXPECT_EQ(gui_staging.overflow_char, '*');
    ASSERT_EQ(set(GP_ROWTREESTYLE, gp_text("LinesOnly")), 0u);
    EXPECT_EQ(gui_staging.row_tree_style, 1);

    // The flag-word switches.
    uint32_t before = gui_staging.flags;
    EXPECT_EQ(before & (1u << 11), 0u);
    ASSERT_EQ(set(GP_CLIPCELLS, gp_int(0)), 0u);
    EXPECT_NE(gui_staging.flags & (1u << 11), 0u);
    ASSERT_EQ(set(GP_CLIPCELLS, gp_int(1)), 0u);
    EXPECT_EQ(gui_staging.flags & (1u << 11), 0u);
    ASSERT_EQ(set(GP_AUTOEXPAND, gp_ints({1, 0})), 0u);
    EXPECT_EQ(gui_staging.flags & (3u << 16), 1u << 17);
    ASSERT_EQ(set(GP_AUTOEXPAND, gp_ints({0, 1})), 0u);
    EXPECT_EQ(gui_staging.flags & (3u << 16), 1u << 16);
    ASSERT_EQ(set(GP_ENTERREADONLY, gp_int(1)), 0u);
    EXPECT_NE(gui_staging.flags & (1u << 10), 0u);
    ASSERT_EQ(set(GP_COLTITLE3D, gp_int(0)), 0u);
    EXPECT_EQ(gui_staging.flags & 0x180u, 0u);
    ASSERT_EQ(set(GP_COLTITLE3D, gp_int(1)), 0u);
    EXPECT_EQ(gui_staging.flags & 0x180u, 0x80u);
}

// An empty value clears what the batch staged before; a refused value leaves it.
TEST_F(GridProps, EmptyClearsRefusedKeeps) {
    ASSERT_EQ(set(GP_COLTITLES, gp_texts({"one", "two"})), 0u);
    EXPECT_TRUE(ws_is_block(staged(1)));
    EXPECT_EQ(set(GP_COLTITLES, gp_text("abc")), EN_DOMAIN);
    EXPECT_TRUE(ws_is_block(staged(1)));  // kept
    ASSERT_EQ(set(GP_COLTITLES, gp_text("")), 0u);
    EXPECT_FALSE(ws_is_block(staged(1)));

    ASSERT_EQ(set(GP_GRIDLINEWIDTH, gp_ints({1, 2})), 0u);
    EXPECT_TRUE(ws_is_block(staged(53)));
    EXPECT_EQ(set(GP_GRIDLINEWIDTH, gp_int(-1)), EN_DOMAIN);
    EXPECT_TRUE(ws_is_block(staged(53)));
    ASSERT_EQ(set(GP_GRIDLINEWIDTH, gp_ints({})), 0u);
    EXPECT_FALSE(ws_is_block(staged(53)));

    ASSERT_EQ(set(GP_ROWTITLEDEPTH, gp_ints({0, 1})), 0u);
    EXPECT_EQ(set(GP_ROWTITLEDEPTH, gp_ints({1, 1})), EN_DOMAIN);
    EXPECT_EQ(gp_int16s(staged(38)), (std::vector<int>{0, 1}));
    EXPECT_EQ(ws_check_guarded(), 0);
}

// From APL: a ⎕WS whose later property is refused changes nothing on the Grid.
TEST_F(GridProps, FailedWsChangesNothing) {
    std::string out = guitest_run({u"'f'⎕WC'Form'", u"'f.g'⎕WC'Grid' ('Values' (2 2⍴⍳4)) ('ColTitles' ('a1' 'b1'))",
                                   u"'f.g'⎕WS'ColTitles' ('x1' 'y1')", u"'f.g'⎕WG'ColTitles'"});
    EXPECT_NE(out.find("x1"), std::string::npos) << out;
    HarnessRun r = harness_run({u"'f.g'⎕WS('Values' (3 3⍴0)) ('ColTitles' ('p' 'q' 'r')) ('RowTitleDepth' 1 1)"});
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0].number, EN_DOMAIN);
    out = guitest_run({u"⍴'f.g'⎕WG'Values'", u"'f.g'⎕WG'ColTitles'"});
    EXPECT_NE(out.find("2 2"), std::string::npos) << out;
    EXPECT_NE(out.find("x1"), std::string::npos) << out;
}

}  // namespace
