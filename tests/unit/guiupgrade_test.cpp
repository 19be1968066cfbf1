// GUI objects of earlier layouts in a test heap: the class table's layouts, records made again at
// the current size with their fields carried and every link moved, the repairs on adoption, the
// root's class sub-block and the class check after a load.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "harness.h"
#include "memory/regs.h"
#include "memory/walks/wscheck.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "controls/pictures/preview.h"
#include "gui/grid/model/model.h"
#include "gui/guiobj.h"
#include "wsimage/guiupgrade.h"

namespace {

template <typename T> T get(const uint8_t *p) {
    T v;
    memcpy(&v, p, sizeof v);
    return v;
}
template <typename T> void put(uint8_t *p, T v) { memcpy(p, &v, sizeof v); }

// A counted link from one slot to a block.
void link(Word *slot, Word *target) {
    ws_add_ref(ws_word(target));
    slot_release(slot);
    *slot = ws_word(target);
}

struct GuiUpgrade : ::testing::Test {
    void SetUp() override {
        harness_begin();
        gui_object_table_new();
    }
    void TearDown() override { harness_end(); }

    // The table's slot of an index takes the block's creation count.
    Word *enter(Word index, Word *block) {
        Word *slot = gui_object_slot(index);
        slot_release(slot);
        *slot = ws_word(block);
        put<int32_t>(gui_record_of(block) + GREC_INDEX, (int32_t)index);
        return block;
    }
    // An object block of an earlier layout: slots pointer slots and a record of words words.
    Word *old_object(Word index, int kind, int cls, Word slots, Word words) {
        Word *b = gui_block_new(5 + slots + words, GUI_OBJECT_TYPE, slots);
        gui_record_of(b)[GREC_KIND] = (uint8_t)kind;
        gui_record_of(b)[GREC_CLASS] = (uint8_t)cls;
        return enter(index, b);
    }
    Word *current_object(Word index, int kind, int cls) { return enter(index, gui_object_block_new(kind, cls)); }
    // A class sub-block of the given length in the block's word 8.
    Word *give_class_block(Word index, Word words) {
        Word *sub = gui_block_new(words, GUI_CLASS_BLOCK_TYPE, GCB_SLOTS);
        Word *b = gui_object_block(index);
        slot_release(&b[GOB_CLASS_BLOCK]);
        b[GOB_CLASS_BLOCK] = ws_word(sub);
        return sub;
    }
};

TEST_F(GuiUpgrade, ClassTableGivesTheLayouts) {
    struct Case {
        int kind, cls;
        Word slots, record_words, class_words;
    } cases[] = {
        {1, 43, 50, 13, 19},  // Grid: a window with ranges
        {1, 1, 10, 13, 31},   // Form: ranges and scroll settings
        {0, 1, 10, 9, 31},    // the Root's own kind
        {1, 53, 12, 16, 11},  // MMControl: 126 bytes
        {45, 45, 0, 9, 11},   // NameSpace
        {16, 16, 7, 6, 11},   // Font: 43 bytes
        {59, 59, 11, 28, 19}, // OCXControl
        {88, 88, 11, 21, 11}, // NetControl: 166 bytes
    };
    for (const Case &c : cases) {
        EXPECT_EQ(gui_class_group(c.kind, c.cls), c.record_words) << c.kind << " " << c.cls;
        Word *b = gui_object_block_new(c.kind, c.cls);
        EXPECT_EQ(b[GOB_SLOTS], c.slots);
        EXPECT_EQ(ws_block_words(b), 5 + c.slots + c.record_words);
        EXPECT_EQ(gui_record_of(b)[GREC_KIND], c.kind);
        EXPECT_EQ(gui_record_of(b)[GREC_CLASS], c.cls);
        Word *s = gui_class_block_new(c.cls);
        EXPECT_EQ(ws_block_words(s), c.class_words);
        Word t = ws_word(b), u = ws_word(s);
        ws_release(&t);
        ws_release(&u);
    }
}

TEST_F(GuiUpgrade, CurrentRecordsAreLeftAlone) {
    Word *b = current_object(2, 1, 4);
    gui_record_upgrade(2);
    EXPECT_EQ(gui_object_block(2), b);
    Word *f = current_object(3, 16, 16);
    gui_record_upgrade(3);
    EXPECT_EQ(gui_object_block(3), f);
    EXPECT_EQ(ws_check_guarded(), 0);
}

// An Edit window of the earlier layout, first or middle child of the root, with a child of its
// own, a next sibling, a bound namespace and a value frame holding it.
TEST_F(GuiUpgrade, WindowFieldsWidenAndEveryLinkMoves) {
    for (bool first : {true, false}) {
        SCOPED_TRACE(first ? "first child" : "middle child");
        harness_run({u"N←⎕NS ''"});
        Word ref = harness_symbol(u"N")[SYM_VALUE];
        Word *root = current_object(1, 1, 1);
        gui_record_of(root)[GREC_KIND] = 0;
        Word *prev = current_object(3, 1, 2);
        Word *next = current_object(4, 1, 2);
        Word *child = current_object(5, 1, 2);
        Word *old = old_object(2, 1, 4, 12, 8);
        link(&root[GOB_FIRST_CHILD], first ? old : prev);
        for (Word *b : {prev, next, old}) link(&b[GOB_PARENT], root);
        if (!first) {
            link(&prev[GOB_NEXT], old);
            link(&old[GOB_PREV], prev);
        }
        link(&old[GOB_NEXT], next);
        link(&next[GOB_PREV], old);
        link(&old[GOB_FIRST_CHILD], child);
        link(&child[GOB_PARENT], old);
        link(&old[GOB_SPACE], ws_ptr(ref));
        link(&ns_space_of(ref)[NS_GUI], old);
        Word *frame = frame_push(FRAME_VALUE, 1, 1);
        link(&frame[5], old);

        uint8_t *o = gui_record_of(old);
        o[11] = 3;                              // Coord
        put<int16_t>(o + 32, -5);               // VScroll
        put<int16_t>(o + 34, 300);              // HScroll
        put<uint16_t>(o + 42, 0xFFFE);          // window handle
        o[44] = 0xFF;                           // BCol tag of the earlier layout
        o[48] = 0xFF;                           // FCol tag
        put<int16_t>(o + 53, -7);
        put<int16_t>(o + 55, 12);
        put<int16_t>(o + 57, -1);
        put<int16_t>(o + 59, 9);

        gui_record_upgrade(2);
        Word *nb = gui_object_block(2);
        ASSERT_NE(nb, old);
        ASSERT_EQ(ws_block_words(nb), 5 + 12 + 13);
        uint8_t *n = gui_record_of(nb);
        EXPECT_EQ(n[GREC_KIND], 1);
        EXPECT_EQ(n[GREC_CLASS], 4);
        EXPECT_EQ(get<int32_t>(n + GREC_INDEX), 2);
        EXPECT_EQ(n[11], 3);
        EXPECT_EQ(get<int32_t>(n + 32), -5);
        EXPECT_EQ(get<int32_t>(n + 36), 300);
        EXPECT_EQ(get<uint64_t>(n + 42), 0u);
        EXPECT_EQ(get<uint64_t>(n + 50), 0xFFFEu);
        EXPECT_EQ(n[58], 1);
        EXPECT_EQ(n[62], 1);
        EXPECT_EQ(get<int32_t>(n + 70), -7);
        EXPECT_EQ(get<int32_t>(n + 74), 12);
        EXPECT_EQ(get<int32_t>(n + 78), -1);
        EXPECT_EQ(get<int32_t>(n + 82), 9);

        Word nw = ws_word(nb);
        EXPECT_EQ(first ? gui_object_block(1)[GOB_FIRST_CHILD] : gui_object_block(3)[GOB_NEXT], nw);
        EXPECT_EQ(gui_object_block(4)[GOB_PREV], nw);
        EXPECT_EQ(gui_object_block(5)[GOB_PARENT], nw);
        EXPECT_EQ(nb[GOB_PARENT], ws_word(gui_object_block(1)));
        EXPECT_EQ(nb[GOB_NEXT], ws_word(gui_object_block(4)));
        EXPECT_EQ(nb[GOB_FIRST_CHILD], ws_word(gui_object_block(5)));
        EXPECT_EQ(nb[GOB_SPACE], harness_symbol(u"N")[SYM_VALUE]);
        EXPECT_EQ(ns_space_of(harness_symbol(u"N")[SYM_VALUE])[NS_GUI], nw);
        EXPECT_EQ(ws_ptr(reg_ctx.frame_list)[5], nw);
        EXPECT_EQ(ws_ptr(nb[GOB_CLASS_BLOCK])[2] & 0xFFFF, GUI_CLASS_BLOCK_TYPE);
        EXPECT_EQ(ws_check_guarded(), 0);

        frame_pop();
        gui_object_table_new();
        harness_run({u")ERASE N"});
        EXPECT_EQ(ws_check_guarded(), 0);
    }
}

// A Form carries its coordinate ranges and its two sub-block entries, and its packed setting
// (low four bits signed, bit 4 apart); a Grid releases what its word 24's block held in word 7.
TEST_F(GuiUpgrade, FormAndGridCarryTheirClassBlocks) {
    old_object(2, 1, 1, 10, 9);
    Word *sub = give_class_block(2, 31);
    uint8_t *s = reinterpret_cast<uint8_t *>(sub);
    const double ranges[4] = {1, 2, 3, 4};
    memcpy(s + GCB_RANGES_BYTE, ranges, 32);
    const int16_t entries[8] = {1, -2, 3, -4, 5, 6, 7, 8};
    memcpy(s + 120, entries, 16);
    put<uint16_t>(gui_record_of(gui_object_block(2)) + 57, 0x1A);

    gui_record_upgrade(2);
    Word *nb = gui_object_block(2);
    uint8_t *n = reinterpret_cast<uint8_t *>(ws_ptr(nb[GOB_CLASS_BLOCK]));
    double got[4];
    memcpy(got, n + GCB_RANGES_BYTE, 32);
    EXPECT_EQ(std::vector<double>(got, got + 4), std::vector<double>(ranges, ranges + 4));
    const int32_t want[2][5] = {{1, -2, 3, -4, 1}, {5, 6, 7, 8, 1}};
    for (int e = 0; e < 2; e++)
        for (int i = 0; i < 5; i++) EXPECT_EQ(get<int32_t>(n + 120 + 24 * e + 4 * i), want[e][i]) << e << i;
    EXPECT_EQ(get<int32_t>(gui_record_of(nb) + 78), 0x1FFFA);

    Word *grid = old_object(3, 1, 43, 50, 9);
    Word *held = gui_block_new(8, 0x5005, 3);
    harness_run({u"V←⍳5"});
    link(&held[7], ws_ptr(harness_symbol(u"V")[SYM_VALUE]));
    grid[24] = ws_word(held);
    gui_record_upgrade(3);
    EXPECT_EQ(ws_ptr(gui_object_block(3)[24])[7], 0);
    EXPECT_EQ(get<int32_t>(gui_record_of(gui_object_block(3)) + 82), 113);
    EXPECT_EQ(ws_check_guarded(), 0);
}

TEST_F(GuiUpgrade, RepairsOnAdoption) {
    struct Case {
        int kind, cls, at;
        uint8_t tag, want;
    } tags[] = {
        {1, 2, 58, 3, 0}, {1, 2, 62, 200, 0}, {1, 2, 58, 2, 2}, {1, 2, 62, 1, 1},
    };
    for (const Case &c : tags) {
        Word *b = current_object(2, c.kind, c.cls);
        gui_record_of(b)[c.at] = c.tag;
        gui_record_repair(b);
        EXPECT_EQ(gui_record_of(b)[c.at], c.want) << (int)c.tag;
    }
    struct Font {
        int32_t weight;
        int32_t want_weight, want_size;
    } fonts[] = {{1001, 400, 16}, {1000, 1000, 20}, {-5, -5, 20}};
    for (const Font &f : fonts) {
        Word *b = current_object(3, 16, 16);
        uint8_t *r = gui_record_of(b);
        put<int32_t>(r + 19, f.weight);
        put<int32_t>(r + 23, 90);
        put<int32_t>(r + 27, 20);
        put<int32_t>(r + 35, 0x3F);
        gui_record_repair(b);
        EXPECT_EQ(get<int32_t>(r + 19), f.want_weight);
        EXPECT_EQ(get<int32_t>(r + 27), f.want_size);
        EXPECT_EQ(get<int32_t>(r + 35), f.weight > 1000 ? 0x30 : 0x3F);
        EXPECT_EQ(get<int32_t>(r + 23), f.weight > 1000 ? 0 : 90);
    }
    Word *edit = current_object(4, 1, 4);
    put<int32_t>(gui_record_of(edit) + 70, 10);
    put<int32_t>(gui_record_of(edit) + 78, 7);
    gui_record_repair(edit);
    EXPECT_EQ(get<int32_t>(gui_record_of(edit) + 70), 0);
    EXPECT_EQ(get<int32_t>(gui_record_of(edit) + 78), 0);
    EXPECT_EQ(get<int32_t>(gui_record_of(edit) + 82), 1);
}

TEST_F(GuiUpgrade, ColourTagsByKind) {
    struct Case {
        int kind;
        std::vector<int> fixed, kept;
    } cases[] = {
        {0, {58, 62}, {19, 33}}, {7, {33, 37}, {58}}, {9, {19, 23}, {33}}, {65, {35}, {19}}, {3, {}, {19, 35, 58}},
        {74, {}, {19, 23, 33, 35, 37, 58, 62}},  // a container's colours are not in its record
    };
    for (const Case &c : cases) {
        uint8_t r[80] = {};
        r[GREC_KIND] = (uint8_t)c.kind;
        for (int at : {19, 23, 33, 35, 37, 58, 62}) r[at] = 0xFF;
        gui_record_fix_colours(r, sizeof r);
        for (int at : c.fixed) EXPECT_EQ(r[at], 1) << c.kind << " " << at;
        for (int at : c.kept) EXPECT_EQ(r[at], 0xFF) << c.kind << " " << at;
    }
    // A container's colour records are its ambient ones: with no site to ask, white on black,
    // each an RGB record (tag 1).
    uint8_t container[80] = {74};
    struct Ambient {
        int foreground;
        uint8_t colour[4];
    } ambient[] = {{0, {1, 255, 255, 255}}, {1, {1, 0, 0, 0}}};
    for (const Ambient &a : ambient) {
        gui_record_fix_colours(container, sizeof container);
        const uint8_t *got = gui_default_colour(container, a.foreground);
        EXPECT_EQ(memcmp(got, a.colour, 4), 0) << a.foreground;
    }
    uint8_t short_record[40] = {};
    memset(short_record, 0xFF, sizeof short_record);
    short_record[GREC_KIND] = 1;
    gui_record_fix_colours(short_record, sizeof short_record);  // its tags lie past its end
    EXPECT_EQ(short_record[39], 0xFF);
}

TEST_F(GuiUpgrade, RootGetsItsNewClassBlock) {
    Word *root = current_object(1, 1, 1);
    gui_record_of(root)[GREC_KIND] = 0;
    Word *sub = give_class_block(1, 11);
    harness_run({u"V←⍳5", u"T←'title'"});
    link(&sub[5], ws_ptr(harness_symbol(u"V")[SYM_VALUE]));
    link(&gui_object_block(1)[11], ws_ptr(harness_symbol(u"V")[SYM_VALUE]));
    gui_root_upgrade();
    Word *s = ws_ptr(gui_object_block(1)[GOB_CLASS_BLOCK]);
    EXPECT_EQ(ws_block_words(s), 31);
    EXPECT_EQ(s[5], harness_symbol(u"V")[SYM_VALUE]);
    double got[4];
    memcpy(got, reinterpret_cast<uint8_t *>(s) + GCB_RANGES_BYTE, 32);
    EXPECT_EQ(std::vector<double>(got, got + 4), (std::vector<double>{0, 100, 0, 100}));
    EXPECT_EQ(gui_object_block(1)[11], 0);
    // A character value stays.
    link(&gui_object_block(1)[11], ws_ptr(harness_symbol(u"T")[SYM_VALUE]));
    gui_root_upgrade();
    EXPECT_EQ(gui_object_block(1)[11], harness_symbol(u"T")[SYM_VALUE]);
    EXPECT_EQ(ws_check_guarded(), 0);
}

// An event binding of action 101 kept as a derived function (the text with its leading ⍎, bound to
// a space) becomes the pair of the expression and the space's full name; other bindings stay.
TEST_F(GuiUpgrade, ExpressionCallbacksBecomeTextAndSpaceName) {
    harness_run({u"'N'⎕NS ''", u"E←'⍎x←1'"});
    current_object(2, 1, 2);
    struct Binding {
        Word action;
        bool changed;
    } bindings[] = {{101, true}, {100, false}};
    for (const Binding &b : bindings) {
        Word *e = gui_block_new(9, 0x50E5, 2);
        Word *node = make_fn_node(0);
        link(&node[3], ws_ptr(harness_symbol(u"E")[SYM_VALUE]));
        link(&node[5], ws_ptr(harness_symbol(u"N")[SYM_VALUE]));
        e[6] = ws_word(node);
        e[8] = b.action;
        Word *object = gui_object_block(2);
        e[3] = object[GOB_BINDINGS];  // the chain's head moves behind the new entry
        object[GOB_BINDINGS] = ws_word(e);
    }
    EXPECT_EQ(gui_object_upgrade(2), 1);
    Word *head = ws_ptr(gui_object_block(2)[GOB_BINDINGS]);  // the binding of action 100
    EXPECT_EQ(ws_kind(ws_ptr(head[6])), BK_FNNODE);
    Word *pair = ws_ptr(ws_ptr(head[3])[6]);
    ASSERT_EQ(ws_kind(pair), BK_NESTED);
    ASSERT_EQ(ws_array_count(pair), 2);
    auto text = [](Word v) {
        Word *a = ws_ptr(v);
        std::u16string t;
        for (Word i = 0; i < ws_array_count(a); i++)
            t += ws_elem_type(a) == ET_CHAR16 ? reinterpret_cast<const char16_t *>(ws_array_data(a))[i]
                                              : (char16_t)reinterpret_cast<const uint8_t *>(ws_array_data(a))[i];
        return t;
    };
    EXPECT_TRUE(text(ws_array_data(pair)[0]) == u"x←1");
    EXPECT_TRUE(text(ws_array_data(pair)[1]) == u"#.N");
    EXPECT_EQ(ws_check_guarded(), 0);
}

TEST_F(GuiUpgrade, ClassCheckDropsEntriesBoundToClasses) {
    harness_run({u"C←⎕NS ''", u"P←⎕NS ''"});
    Word c = harness_symbol(u"C")[SYM_VALUE], p = harness_symbol(u"P")[SYM_VALUE];
    ns_space_of(c)[NS_FLAGS] |= NSF_CLASS;
    struct Entry {
        Word index;
        bool object;
        Word space;
        bool kept;
    } entries[] = {{2, false, c, false}, {3, true, c, true}, {4, false, p, true}};
    for (const Entry &e : entries) {
        Word *b = e.object ? current_object(e.index, 1, 2) : enter(e.index, gui_block_new(20, 0x5005, 3));
        link(&b[GOB_SPACE], ws_ptr(e.space));
    }
    EXPECT_EQ(gui_find_object(gui_drop_class_bound, nullptr), 0);
    for (const Entry &e : entries) EXPECT_EQ(gui_object_block(e.index) != nullptr, e.kept) << e.index;
    ns_space_of(c)[NS_FLAGS] &= ~NSF_CLASS;
    EXPECT_EQ(ws_check_guarded(), 0);
}

// The Grid creator's upgrade: a block whose record starts 30 words in gets both title bands
// raised and RowTreeStyle 3, and is made again with its values and its state's undo list kept,
// the state's spare fields released; 40 words: rebuilt only; the current 50: left as it is.
TEST_F(GuiUpgrade, GridLayoutsAreBroughtUpToDate) {
    harness_run({u"V←⍳5", u"U←'undo'"});
    struct Case {
        Word slots;
        bool raised;
    } cases[] = {{30, true}, {40, false}, {50, false}};
    Word index = 2;
    for (const Case &c : cases) {
        Word *b = old_object(index, 1, GC_GRID, c.slots, 13);
        uint8_t *r = gui_record_of(b);
        put<uint32_t>(r + GREC_FLAGS, 0x100 | 0x10);
        put<int32_t>(r + GREC_GRID_ROW_HEIGHT, 17);
        link(&b[10], ws_ptr(harness_symbol(u"V")[SYM_VALUE]));
        Word *state = gui_block_new(GST_WORDS, GRID_STATE_TYPE, 2);
        link(&state[GST_UNDO], ws_ptr(harness_symbol(u"U")[SYM_VALUE]));
        link(&state[6], ws_ptr(harness_symbol(u"V")[SYM_VALUE]));
        b[GRID_W_STATE] = ws_word(state);
        grid_upgrade_layout(index);
        Word *n = gui_object_block(index);
        uint8_t *nr = gui_record_of(n);
        EXPECT_EQ(n[GOB_SLOTS], 50u) << c.slots;
        EXPECT_EQ(n == b, c.slots == 50) << c.slots;
        EXPECT_EQ(get<uint32_t>(nr + GREC_FLAGS), c.raised ? 0x290u : 0x110u) << c.slots;
        EXPECT_EQ(get<int32_t>(nr + GREC_GRID_ROW_TREE_STYLE), c.raised ? 3 : 0) << c.slots;
        EXPECT_EQ(get<int32_t>(nr + GREC_GRID_ROW_HEIGHT), 17) << c.slots;
        EXPECT_EQ(ws_ptr(n[10]), ws_ptr(harness_symbol(u"V")[SYM_VALUE])) << "a held value carried";
        Word *ns = ws_ptr(n[GRID_W_STATE]);
        EXPECT_NE(ns[GST_UNDO], 0u) << "the undo list is kept";
        EXPECT_EQ(ns[6] == 0, c.slots != 50) << c.slots;
        index++;
    }
    EXPECT_EQ(ws_check_guarded(), 0);
}

}  // namespace
