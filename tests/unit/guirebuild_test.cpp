// Rebuilding after a load: the report of objects that could not be re-created (newest first,
// long names cut, short ones padded), the rebuild list with Class objects in front, and the
// renumbering of the table's slots.
#include <gtest/gtest.h>

#include <string>

#include "gui/rebuild.h"
#include "guitest.h"
#include "memory/walks/wscheck.h"

namespace {

struct GuiRebuild : ::testing::Test {
    void SetUp() override { guitest_begin(); }
    void TearDown() override {
        gui_rebuild_report_text(0);  // frees what a failed case left
        guitest_end();
    }
    static std::vector<Word> listed() {
        std::vector<Word> out;
        Word list = *gui_table_cell(GUI_TABLE_REBUILD);
        for (Word i = 0; ws_is_block(list) && i < ws_array_count(ws_ptr(list)); i++) {
            Word b = ws_array_data(ws_ptr(list))[i];
            out.push_back(ws_is_block(b) ? gui_block_index(ws_ptr(b)) : 0);
        }
        return out;
    }
};

TEST_F(GuiRebuild, ReportLinesNewestFirst) {
    RebuildError shortname{nullptr, u"#.abcdefgh", u"Could not rebuild object", u"Form"};
    RebuildError longname{nullptr, u"#." + std::u16string(58, u'x'), u"Unsupported object type", u"Grid"};
    char16_t buf[GUI_REBUILD_LINE];
    gui_rebuild_error_text(&shortname, buf, GUI_REBUILD_LINE, 1);
    EXPECT_EQ(std::u16string(buf), u"#.abcdefgh" + std::u16string(38, u' ') + u" (Form). Could not rebuild object\r\n");
    gui_rebuild_error_text(&shortname, buf, GUI_REBUILD_LINE, 0);
    EXPECT_EQ(std::u16string(buf), u"#.abcdefgh (Form). Could not rebuild object\r\n");
    gui_rebuild_error_text(&longname, buf, GUI_REBUILD_LINE, 0);
    EXPECT_EQ(std::u16string(buf), u"#." + std::u16string(43, u'x') + u"... (Grid). Unsupported object type\r\n");
    EXPECT_EQ(gui_rebuild_error_text(&longname, buf, 10, 1), 9u) << "cut to the buffer";
    // Recorded from objects, reported newest first and freed.
    Word f = guitest_named(GC_FORM, GUI_ROOT, u"f");
    Word g = guitest_named(GC_FORM, GUI_ROOT, u"g");
    Word m = guitest_named(GC_MENUBAR, f, u"mb");
    gui_rebuild_note_error(f);
    gui_rebuild_note_error(g);
    gui_rebuild_note_error(m);
    EXPECT_EQ(gui_rebuild_report_text(0),
              u"#.f.mb (MenuBar). Unsupported object type\r\n#.g (Form). Could not rebuild object\r\n"
              u"#.f (Form). Could not rebuild object\r\n");
    EXPECT_EQ(gui_rebuild_errors, nullptr);
}

TEST_F(GuiRebuild, TheListKeepsClassObjectsInFront) {
    Word a = guitest_create(GC_FORM, GUI_ROOT), b = guitest_create(GC_FORM, GUI_ROOT);
    // Class objects (kind and class 34), registered as a load registers them.
    Word c[2];
    for (Word &ci : c) {
        LocalRoot hold;
        roots_link(&hold, ws_word(gui_object_block_new(34, 34)));
        ci = gui_object_register(&hold.value);
        gui_rec_set_u32(gui_record_of(ws_ptr(hold.value)), GREC_INDEX, (uint32_t)ci);
        roots_unlink(&hold);
        slot_release(&hold.value);
    }
    Word c1 = c[0], c2 = c[1];
    gui_rebuild_list_add(a);
    gui_rebuild_list_add(b);
    gui_rebuild_list_add(c1);
    gui_rebuild_list_add(c2);
    std::vector<Word> got = listed();
    ASSERT_EQ(got.size(), 10u);
    EXPECT_EQ(std::vector<Word>(got.begin(), got.begin() + 5), (std::vector<Word>{c1, c2, a, b, 0}));
    for (int i = 0; i < 7; i++) gui_rebuild_list_add(a);  // a full list grows by 10
    EXPECT_EQ(listed().size(), 20u);
    slot_release(gui_table_cell(GUI_TABLE_REBUILD));
    for (Word ci : c) gui_object_clear_slot(ci);
}

TEST_F(GuiRebuild, RenumberingEmptiesDuplicatesAndDropsTableOnlyBlocks) {
    Word f = guitest_create(GC_FORM, GUI_ROOT);
    Word *block = gui_object_block(f);
    Word dup = gui_object_slot_claim(block, f + 1, gui_object_vector_length());
    ASSERT_GT(dup, f);
    gui_rec_set_u32(gui_object_get(f), GREC_INDEX, 99);
    // A block only the table holds.
    LocalRoot orphan;
    roots_link(&orphan, ws_word(gui_object_block_new(GK_WINDOW, GC_FORM)));
    Word lone = gui_object_register(&orphan.value);
    roots_unlink(&orphan);
    slot_release(&orphan.value);
    gui_renumber_after_load();
    EXPECT_EQ(gui_rec_index(gui_object_get(f)), (int32_t)f);
    EXPECT_FALSE(ws_is_block(*gui_object_slot(dup)));
    EXPECT_FALSE(ws_is_block(*gui_object_slot(lone)));
    EXPECT_TRUE(ws_is_block(*gui_object_slot(GUI_ROOT)));
    ws_check(2);
}

}  // namespace
