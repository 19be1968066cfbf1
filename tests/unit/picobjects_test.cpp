// The Bitmap, Icon and Cursor objects made by ⎕WC: what they hold in their slots with and
// without KeepBits, the stock cursors, the cursor an object shows (gui_cursor_icon), a
// PropertyPage's tab icon, and the window layer's objects and global blocks back where they
// started when pictures go or are refused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "controls/pictures/picobjects.h"
#include "gui/create/create.h"
#include "gui/objlife.h"
#include "gui/objservices.h"
#include "guitest.h"
#include "host/controls/comctl.h"
#include "host/draw/icon.h"
#include "host/window/cursor.h"

namespace {

struct PicObjects : ::testing::Test {
    void SetUp() override { guitest_begin(); }
    void TearDown() override {
        guitest_end();
        gui_unregister_classes();
    }
    static Word index(const char16_t *name) { return gui_index_of_name(name, std::char_traits<char16_t>::length(name)); }
    static void run(const std::vector<std::u16string> &lines) {
        HarnessRun r = harness_run(lines);
        for (const HarnessError &e : r.errors) ADD_FAILURE() << "error " << e.number;
    }
    static std::vector<uint32_t> errors(const std::vector<std::u16string> &lines) {
        std::vector<uint32_t> out;
        for (const HarnessError &e : harness_run(lines).errors) out.push_back(e.number);
        return out;
    }
    static bool held(Word i, int slot) { return ws_is_block(gui_held_value(i, slot)); }
};

TEST_F(PicObjects, KeepBitsZeroDerivesForEachQueryAndHoldsNothing) {
    run({u"'BM'⎕WC'Bitmap' ('Bits' (2 3⍴1 0 0 1 1 0)) ('KeepBits' 0)", u"a←'BM'⎕WG'Bits'"});
    Word bm = index(u"BM");
    for (int slot : {PIC_S_BITS, PIC_S_CMAP, PIC_S_CBITS}) EXPECT_FALSE(held(bm, slot)) << slot;
    EXPECT_EQ(harness_shown({u"a≡'BM'⎕WG'Bits'", u"'BM'⎕WG'CBits'"}), "1\n16777215        0 0\n16777215 16777215 0\n");
    for (int slot : {PIC_S_BITS, PIC_S_CMAP, PIC_S_CBITS}) EXPECT_FALSE(held(bm, slot)) << slot;
    // KeepBits 1 holds the arrays as given; switched on later, the picture's arrays are derived.
    run({u"'BK'⎕WC'Bitmap' ('Bits' (2 3⍴1 0 0 1 1 0)) ('KeepBits' 1)", u"'BM'⎕WS'KeepBits' 1"});
    EXPECT_TRUE(held(index(u"BK"), PIC_S_BITS));
    EXPECT_TRUE(held(bm, PIC_S_BITS));
    EXPECT_TRUE(held(bm, PIC_S_CMAP));
    run({u"'BM'⎕WS'KeepBits' 0"});
    EXPECT_FALSE(held(bm, PIC_S_BITS));
    // An Icon with KeepBits 0 drops the Mask it was made with as well, and derives it.
    run({u"'IC'⎕WC'Icon' ('Bits' (2 2⍴0 1 1 0)) ('Mask' (2 2⍴1 0 0 1))"});
    Word ic = index(u"IC");
    EXPECT_FALSE(held(ic, PIC_S_MASK));
    EXPECT_EQ(harness_shown({u"'IC'⎕WG'Mask'"}), "1 0\n0 1\n");
    EXPECT_FALSE(held(ic, PIC_S_MASK));
}

TEST_F(PicObjects, StockCursorsAreQwinsNamedShapes) {
    const uint32_t ids[16] = {IDC_ARROW, IDC_WAIT,    IDC_CROSS, IDC_IBEAM,   IDC_SIZE, IDC_SIZENESW, IDC_SIZENS, IDC_SIZENWSE,
                              IDC_SIZEWE, IDC_UPARROW, IDC_ICON, IDC_SIZEALL, IDC_NO,   IDC_APPSTARTING, IDC_HAND, IDC_ARROW};
    for (int32_t n = 0; n < 16; n++) EXPECT_EQ(qw_cursor_id(qw_load_cursor(bmp_stock_cursor_id(n))), ids[n]) << n;
    EXPECT_EQ(std::u16string(qw_cursor_name(qw_load_cursor(bmp_stock_cursor_id(14)))), u"Hand");
    EXPECT_EQ(bmp_stock_cursor_id(16), 0u);
    EXPECT_EQ(bmp_stock_cursor_id(-1), 0u);
}

TEST_F(PicObjects, TheCursorAnObjectShows) {
    run({u"'C'⎕WC'Cursor' ('Bits' (2 2⍴0 1 1 0))", u"'F'⎕WC'Form'", u"'F.B'⎕WC'Button' ('CursorObj' 'C')"});
    uint64_t cursor = pic_image(index(u"C")), hand = qw_load_cursor(IDC_HAND), cross = qw_load_cursor(IDC_CROSS),
             wait = qw_load_cursor(IDC_WAIT);
    ASSERT_NE(cursor, 0u);
    Word f = index(u"F"), b = index(u"F.B");
    EXPECT_EQ(gui_cursor_icon(b, 1), cursor);
    EXPECT_EQ(gui_cursor_icon(b, 2), cursor);
    run({u"'F.B'⎕WS'CursorObj' 14"});
    EXPECT_EQ(gui_cursor_icon(b, 1), hand);
    EXPECT_EQ(gui_cursor_icon(f, 1), 0u);
    // A Form answers only requests 1 and -2.
    run({u"'F'⎕WS'CursorObj' 'C'"});
    EXPECT_EQ(gui_cursor_icon(f, 1), cursor);
    EXPECT_EQ(gui_cursor_icon(f, -2), cursor);
    EXPECT_EQ(gui_cursor_icon(f, 2), 0u);
    // Number 1, the wait cursor, answers at once whatever the request.
    run({u"'F'⎕WS'CursorObj' 1"});
    EXPECT_EQ(gui_cursor_icon(f, 2), wait);
    // The Root's CursorObj answers request 1 of every object first.
    run({u"'.'⎕WS'CursorObj' 2"});
    EXPECT_EQ(gui_cursor_icon(b, 1), cross);
    EXPECT_EQ(gui_cursor_icon(b, 2), hand);
    run({u"'.'⎕WS'CursorObj' 0"});
    // An MDI child SubForm answers as a Form does; a stock number past 15 gives none.
    run({u"'F.M'⎕WC'MDIClient'", u"'F.M.S'⎕WC'SubForm' ('CursorObj' 'C')", u"'F.B'⎕WS'CursorObj' 16"});
    Word s = index(u"F.M.S");
    EXPECT_EQ(gui_cursor_icon(s, 1), cursor);
    EXPECT_EQ(gui_cursor_icon(s, 2), 0u);
    EXPECT_EQ(gui_cursor_icon(b, 2), 0u);
}

// A PropertyPage made with an IconObj and a CursorObj staged (its class takes neither from APL).
Word picobjects_page(Word sheet, const char16_t *name, const char16_t *icon, const char16_t *cursor) {
    gui_props_reset_defaults(GC_PROPERTYPAGE, GuiClassTable[GC_PROPERTYPAGE].kind, sheet);
    std::u16string(name).copy(gui_staging.name, 255);
    if (icon) *gui_stage_slot(GS_ICON) = ws_word(pk_vector_from_wstr(icon));
    if (cursor) *gui_stage_slot(GS_CURSOR) = ws_word(pk_vector_from_wstr(cursor));
    ns_push_frame();
    gui_enter_object_space(sheet);
    Word page = gui_create_object(1);
    ns_pop_frame();
    return page;
}

TEST_F(PicObjects, APropertyPageShowsItsIconOnItsTabAndAnswersForItsCursorAsAFormDoes) {
    run({u"'I'⎕WC'Icon' ('Bits' (16 16⍴1 0))", u"'C'⎕WC'Cursor' ('Bits' (2 2⍴0 1 1 0))", u"'S'⎕WC'PropertySheet'"});
    Word sheet = index(u"S");
    Word p = picobjects_page(sheet, u"P", u"#.I", u"#.C");
    ASSERT_NE(p, 0u);
    ASSERT_NE(picobjects_page(sheet, u"Q", nullptr, nullptr), 0u);
    QwHwnd tab = (QwHwnd)qw_send((QwHwnd)gui_object_hwnd(sheet), PSM_GETTABCONTROL, 0, 0);
    ASSERT_NE(tab, 0u);
    QwTcItem item{TCIF_IMAGE, 0, 0, nullptr, 0, -1, 0};
    ASSERT_TRUE(qw_send(tab, TCM_GETITEMW, 0, (int64_t)(intptr_t)&item));
    EXPECT_EQ(item.image, 0);
    item.image = -1;
    ASSERT_TRUE(qw_send(tab, TCM_GETITEMW, 1, (int64_t)(intptr_t)&item));
    EXPECT_EQ(item.image, -1);
    uint64_t cursor = pic_image(index(u"C"));
    EXPECT_EQ(gui_cursor_icon(p, 1), cursor);
    EXPECT_EQ(gui_cursor_icon(p, -2), cursor);
    EXPECT_EQ(gui_cursor_icon(p, 2), 0u);
}

TEST_F(PicObjects, PicturesLeaveNothingAliveWhenTheyGoOrAreRefused) {
    run({u"'F'⎕WC'Form'", u"d←⊃⎕SH'mktemp -d'"});
    size_t objects = qw_gdi_live_objects(), blocks = qw_global_count();
    // An Icon in use by a Form: its icon, mask and colour bitmap go with it.
    run({u"'I'⎕WC'Icon' ('Bits' (2 2⍴0 1 1 0)) ('Mask' (2 2⍴1 0 0 0))", u"'F'⎕WS'IconObj' 'I'"});
    EXPECT_EQ(qw_icon_count(), 1u);
    EXPECT_EQ(qw_gdi_live_objects(), objects + 3);
    run({u"⎕EX'I'", u"⍬"});  // the object goes before the next line
    EXPECT_EQ(qw_icon_count(), 0u);
    EXPECT_EQ(qw_gdi_live_objects(), objects);
    // Refused creations and rebuilds, and derived arrays, leave nothing either.
    EXPECT_EQ(errors({u"'X'⎕WC'Icon' ('File' (d,'/none.ico'))", u"'X'⎕WC'Bitmap' ('CBits' (2 2⍴'ab'))",
                      u"'X'⎕WC'Icon' ('Bits' (2 2⍴0 1)) ('Mask' (3 3⍴0))", u"'X'⎕WC'Cursor' ('Bits' (2 2⍴0 1)) ('Mask' (2 2⍴2))"}),
              (std::vector<uint32_t>{102, 11, 5, 11}));
    run({u"'B'⎕WC'Bitmap' ('Bits' (4 4⍴0 1 2 3))", u"'B'⎕WS'Size' (8 8)", u"_←'B'⎕WG'CBits'",
         u"'C'⎕WC'Cursor' ('Bits' (2 2⍴0 1 1 0))", u"_←'C'⎕WG'Mask'"});
    // Checked arrays refused before anything changes; arrays that pass but make no picture leave
    // the object without one.
    EXPECT_EQ(errors({u"'C'⎕WS'Bits' (2 2⍴'ab')"}), std::vector<uint32_t>{11});
    EXPECT_NE(pic_image(index(u"C")), 0u);
    EXPECT_EQ(errors({u"'C'⎕WS'Mask' (3 3⍴0)"}), std::vector<uint32_t>{5});
    EXPECT_EQ(pic_image(index(u"C")), 0u);
    run({u"⎕EX'B'", u"⎕EX'C'", u"_←⎕SH'rm -rf ',d"});
    EXPECT_EQ(qw_icon_count(), 0u);
    EXPECT_EQ(qw_gdi_live_objects(), objects);
    EXPECT_EQ(qw_global_count(), blocks);
}

TEST_F(PicObjects, TheIbeamsLoaderGoesWhenItsCreationFails) {
    EXPECT_EQ(errors({u"x←5", u"'x'(2032⌶)83 ⎕DR 'abc'"}), std::vector<uint32_t>{11});
    EXPECT_EQ(bmp_ibeam_load_hook, nullptr);
    // The next Bitmap is made by its own creator again.
    run({u"'B'⎕WC'Bitmap' ('Bits' (2 2⍴0 1 1 0))"});
    EXPECT_NE(pic_image(index(u"B")), 0u);
}

}  // namespace
