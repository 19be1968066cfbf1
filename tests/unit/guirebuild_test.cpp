// Rebuilding after a load: the report of objects that could not be re-created (newest first,
// long names cut, short ones padded), the rebuild list with Class objects in front, and the
// renumbering of the table's slots.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app.h"
#include "editor/open.h"
#include "gui/props/objref.h"
#include "gui/rebuild.h"
#include "guitest.h"
#include "host/window/dialogbox.h"
#include "host/window/qwin_test.h"
#include "memory/walks/wscheck.h"
#include "statuscapture.h"
#include "testfiles.h"
#include "testtext.h"
#include "wsimage/guiupgrade.h"
#include "wsimage/image.h"
#include "wsimage/upgrade.h"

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
    // In message mode the unpadded text goes to the status output, without its last line end.
    gui_rebuild_note_error(g);
    gui_rebuild_note_error(f);
    message_mode = 1;
    status_capture_begin();
    gui_rebuild_report();
    message_mode = 0;
    EXPECT_EQ(status_capture_end(), "#.f (Form). Could not rebuild object\n#.g (Form). Could not rebuild object\n");
    EXPECT_EQ(gui_rebuild_errors, nullptr);
    // Without the session's windows (a script, the console program, the terminal session) or in
    // a runtime nobody could answer the dialog: the report takes the status route as well.
    static bool dialog;
    dialog = false;
    qwt_dialog_driver = [](QwHwnd d) {
        dialog = true;
        qw_end_dialog(d, 1);
    };
    struct Route {
        int ide_mode, runtime;
        bool dialog;
    } routes[] = {{0, 0, false}, {2, 0, false}, {1, 1, false}, {1, 0, true}};
    for (const Route &r : routes) {
        int saved_mode = jedit_ide_mode, saved_runtime = app_runtime;
        jedit_ide_mode = r.ide_mode;
        app_runtime = r.runtime;
        dialog = false;
        gui_rebuild_note_error(g);
        status_capture_begin();
        gui_rebuild_report();
        std::string shown = status_capture_end();
        jedit_ide_mode = saved_mode;
        app_runtime = saved_runtime;
        EXPECT_EQ(dialog, r.dialog) << r.ide_mode << r.runtime;
        EXPECT_EQ(shown, r.dialog ? "" : "#.g (Form). Could not rebuild object\n") << r.ide_mode << r.runtime;
        EXPECT_EQ(gui_rebuild_errors, nullptr);
    }
    qwt_dialog_driver = nullptr;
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

// The children of an object in chain order, with the links checked both ways.
static std::vector<Word> chain(Word parent) {
    std::vector<Word> out;
    Word *p = gui_object_block(parent);
    Word prev = 0;
    for (Word c = p[GOB_FIRST_CHILD]; ws_is_block(c); c = ws_ptr(c)[GOB_NEXT]) {
        EXPECT_EQ(ws_ptr(c)[GOB_PREV], prev);
        EXPECT_EQ(ws_ptr(c)[GOB_PARENT], ws_word(p));
        out.push_back(gui_block_index(ws_ptr(c)));
        prev = c;
    }
    return out;
}

// A Form with two Buttons saved and loaded: the objects keep their indices and links and get
// windows again; the same tree adopted afresh takes indices in tree order, and a child without
// a namespace between the Buttons is dropped with the others kept in order.
TEST_F(GuiRebuild, SavedFormIsRebuiltInTreeOrder) {
    Word f = guitest_named(GC_FORM, GUI_ROOT, u"f");
    Word b1 = guitest_named(GC_BUTTON, f, u"b1");
    Word lone = guitest_named(GC_BUTTON, f, u"lone");
    Word b2 = guitest_named(GC_BUTTON, f, u"b2");
    std::string dir = test_temp_dir("guirebuild_test_");
    std::string path = dir + "/w.qws";
    ASSERT_EQ(ws_save_file(ascii_u32(path).c_str(), WSF_WORKSPACE, 0, 0), 0);
    std::string image = read_file(path);
    uint64_t old_window = gui_object_hwnd(b2);
    Word g = guitest_named(GC_FORM, GUI_ROOT, u"g");  // made after the save
    QwHwnd g_window = (QwHwnd)gui_object_hwnd(g);
    ASSERT_EQ(load_bytes(image), 0);
    EXPECT_FALSE(qw_is_window(g_window)) << "no window outlives the workspace it belonged to";
    EXPECT_FALSE(qw_is_window((QwHwnd)old_window));
    EXPECT_EQ(chain(f), (std::vector<Word>{b1, lone, b2}));
    EXPECT_NE(gui_object_hwnd(b2), 0u);
    EXPECT_NE(gui_object_hwnd(b2), old_window) << "a window of its own again";
    EXPECT_EQ(qw_get_parent((QwHwnd)gui_object_hwnd(b2)), (QwHwnd)gui_object_hwnd(f));
    ws_check(2);

    // A reference to the second Button, found under its old number.
    LocalRoot ref;
    roots_link(&ref, ws_word(pk_vector_from_wstr(u"#.f.b2")));
    ASSERT_EQ(gui_object_ref_set(f, &ref.value, 0), 1);
    ASSERT_EQ(gui_object_ref_resolve(ref.value), b2);
    // Taken out of the table as a copy brings it, the middle Button without its namespace.
    Word *fb = gui_object_block(f);
    fb[1]++;
    LocalRoot tree;
    roots_link(&tree, ws_word(fb));
    for (Word i : {b2, lone, b1, f}) gui_destroy_os_side(i);
    slot_release(&gui_object_block(lone)[GOB_SPACE]);
    gui_unlink_object(f);
    for (Word i : {f, b1, lone, b2}) gui_object_clear_slot(i);
    Word nf = gui_adopt_loaded_objects(ws_ptr(tree.value), 1);
    roots_unlink(&tree);
    slot_release(&tree.value);
    ASSERT_NE(nf, 0u);
    std::vector<Word> kids = chain(nf);
    ASSERT_EQ(kids.size(), 2u);
    EXPECT_LT(nf, kids[0]);
    EXPECT_LT(kids[0], kids[1]);
    for (int k : {0, 1}) {
        char16_t *name = gui_object_space_name_wide(kids[k]);
        EXPECT_EQ(std::u16string(name), k ? u"#.f.b2" : u"#.f.b1");
        delete[] name;
    }
    EXPECT_EQ(ws_ptr(ref.value)[GOR_INDEX], 0) << "found again on first use";
    EXPECT_EQ(gui_object_ref_resolve(ref.value), kids[1]);
    roots_unlink(&ref);
    slot_release(&ref.value);
    EXPECT_EQ(gui_object_hwnd(kids[0]), 0u) << "deferred: no window until the list runs";
    EXPECT_EQ(listed().front(), nf);
    gui_rebuild_listed();
    EXPECT_NE(gui_object_hwnd(kids[1]), 0u);
    EXPECT_EQ(qw_get_parent((QwHwnd)gui_object_hwnd(kids[1])), (QwHwnd)gui_object_hwnd(nf));
    EXPECT_FALSE(ws_is_block(*gui_table_cell(GUI_TABLE_REBUILD)));
    ws_check(2);
}

// A Session object and a session part, registered without namespaces.
static void register_session_objects() {
    for (int cls : {(int)GC_SESSION, 86}) {
        LocalRoot hold;
        roots_link(&hold, ws_word(gui_object_block_new(cls, cls)));
        gui_object_register(&hold.value);
        roots_unlink(&hold);
        slot_release(&hold.value);
    }
}

// An image of an incompatible architecture: its objects are dropped (the Session and its parts
// uncounted), the table keeps a Root alone and the message is written once.
TEST_F(GuiRebuild, IncompatibleImageLeavesOnlyTheRoot) {
    Word f = guitest_named(GC_FORM, GUI_ROOT, u"f");
    guitest_named(GC_BUTTON, f, u"b");
    register_session_objects();
    std::string path = test_temp_dir("guirebuild_test_") + "/w.qws";
    ASSERT_EQ(ws_save_file(ascii_u32(path).c_str(), WSF_WORKSPACE, 0, 0), 0);
    std::string image = read_file(path);
    image[7] = (char)(image[7] ^ 0x02);  // the architecture byte: GUI objects of another kind
    testing::internal::CaptureStdout();
    ASSERT_EQ(load_bytes(image), 0);
    EXPECT_EQ(gui_dropped_objects, 0u);
    gui_report_dropped_objects();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "GUI objects could not be recreated; the file is from an incompatible architecture\n");
    EXPECT_NE(gui_object_block(GUI_ROOT), nullptr);
    for (Word i = 2; i <= gui_object_vector_length(); i++) EXPECT_EQ(gui_object_block(i), nullptr) << i;
    EXPECT_EQ(harness_shown({u"⎕NC'f'", u"⎕NC'f.b'"}), "9\n9\n") << "the namespaces stay";
    ws_check(2);
    // Only the Session and a part: nothing to report.
    register_session_objects();
    gui_detach_objects_for_load();
    EXPECT_EQ(gui_dropped_objects, 0u);
}

// The ladder's GUI row: three objects of an earlier layout are brought to the current one once;
// with no table nothing happens.
TEST_F(GuiRebuild, LadderUpgradesEveryObjectOnce) {
    ASSERT_NE(UpgradeOwnerTable[UPG_GUI_OBJECTS], nullptr);
    gui_object_table_new();
    std::vector<Word *> old;
    for (Word i = 2; i <= 4; i++) {
        Word *b = gui_block_new(5 + 12 + 8, GUI_OBJECT_TYPE, 12);
        gui_record_of(b)[GREC_KIND] = 1;
        gui_record_of(b)[GREC_CLASS] = GC_BUTTON;
        gui_rec_set_u32(gui_record_of(b), GREC_INDEX, (uint32_t)i);
        *gui_object_slot(i) = ws_word(b);
        old.push_back(b);
    }
    UpgradeOwnerTable[UPG_GUI_OBJECTS](0);
    for (Word i = 2; i <= 4; i++) {
        Word *b = gui_object_block(i);
        ASSERT_NE(b, old[i - 2]) << i;
        EXPECT_EQ(gui_record_bytes(b) / 8, (Word)gui_class_group(1, GC_BUTTON));
        EXPECT_EQ(gui_rec_index(gui_record_of(b)), (int32_t)i);
    }
    ws_check(2);
    slot_release(&root_slot(RT_GUI_OBJECTS));
    UpgradeOwnerTable[UPG_GUI_OBJECTS](0);  // no table: nothing
    UpgradeOwnerTable[UPG_SYSTEM_TABLES](0);
    EXPECT_FALSE(ws_is_block(root_slot(RT_GUI_OBJECTS)));
    gui_object_table_reset();
}

// A Metafile made again after a load stores its parent Form's extent: its client area.
TEST_F(GuiRebuild, RebuiltMetafileTakesItsParentsExtent) {
    Word f = guitest_named(GC_FORM, GUI_ROOT, u"f");
    Word m = guitest_named(GC_METAFILE, f, u"m");
    ASSERT_TRUE(qw_move_window((QwHwnd)gui_object_hwnd(f), 5, 6, 210, 130, false));
    ASSERT_EQ(gui_metafile_rebuild(m), 1);
    int32_t size[2];
    memcpy(size, gui_object_get(m) + 39, sizeof size);
    QwRect client;
    qw_get_client_rect((QwHwnd)gui_object_hwnd(f), &client);
    EXPECT_LT(qw_rect_width(client), 210);
    EXPECT_EQ(size[0], qw_rect_width(client));
    EXPECT_EQ(size[1], qw_rect_height(client));
    ws_check(2);
}

}  // namespace

