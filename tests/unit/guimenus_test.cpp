// Menus, menu bars and menu items made by ⎕WC into qwin's menus and kept in step with their
// objects: positions without gaps (items no object owns left out), flags from Active, Checked
// and Align, owner drawing all or nothing within a menu, column breaks after Vert separators,
// moves by Posn, radio runs, a MenuBar shown and hidden; and qwin's own menu calls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/menus/menus.h"
#include "gui/objlife.h"
#include "guitest.h"
#include "host/window/user.h"

namespace {

struct GuiMenus : ::testing::Test {
    void SetUp() override {
        guitest_begin();
        run({u"'F'⎕WC'Form' 'Menus' (10 10) (300 400) ('Coord' 'Pixel')", u"'F.MB'⎕WC'MenuBar'",
             u"'F.MB.M'⎕WC'Menu' '&File'"});
    }
    void TearDown() override { guitest_end(); }
    static std::string run(const std::vector<std::u16string> &lines) { return guitest_run(lines); }
    static QwMenu menu(const char16_t *name) { return (QwMenu)gui_rec_u64(guitest_rec(guitest_index(name)), GREC_OS_HANDLE); }
    static QwHwnd form() { return guitest_hwnd(guitest_index(u"F")); }
    // The texts of a menu's items in order ('-' a separator, '*' owner-drawn).
    static std::string texts(QwMenu m) {
        std::string out;
        for (int i = 0; i < qw_get_menu_item_count(m); i++) {
            uint32_t s = qw_get_menu_state(m, (uint32_t)i, MF_BYPOSITION);
            char16_t buf[64];
            qw_get_menu_string(m, (uint32_t)i, buf, 64, MF_BYPOSITION);
            std::string t = (s & MF_OWNERDRAW) ? "*" : (s & MF_SEPARATOR) ? "-" : std::string(buf, buf + std::char_traits<char16_t>::length(buf));
            out += (i ? " " : "") + t;
        }
        return out;
    }
    static uint32_t state(QwMenu m, int pos) { return qw_get_menu_state(m, (uint32_t)pos, MF_BYPOSITION); }
};

TEST_F(GuiMenus, AMenuBarAndItsMenuAreMenusOfTheForm) {
    QwMenu bar = menu(u"F.MB");
    ASSERT_NE(bar, 0u);
    EXPECT_EQ(qw_get_menu(form()), bar);
    ASSERT_EQ(qw_get_menu_item_count(bar), 1);
    EXPECT_EQ(qw_get_sub_menu(bar, 0), menu(u"F.MB.M"));
    EXPECT_EQ(texts(bar), "&File");
    EXPECT_EQ(qw_get_window(form(), GW_CHILD), 0u) << "no window for either";
    run({u"⎕EX'F.MB.M'"});
    EXPECT_EQ(qw_get_menu_item_count(bar), 0);
}

// Posn 0 or 1 goes first, past the count last; siblings keep 1 2 3 … after every insert and
// move; the window list of an MDI window menu and a maximised child's system item are skipped.
TEST_F(GuiMenus, PositionsRunWithoutGaps) {
    run({u"'F.MB.M.a'⎕WC'MenuItem' 'a'", u"'F.MB.M.b'⎕WC'MenuItem' 'b' ('Posn' 1)", u"'F.MB.M.c'⎕WC'MenuItem' 'c' ('Posn' 0)",
         u"'F.MB.M.d'⎕WC'MenuItem' 'd' ('Posn' 99)", u"'F.MB.M.e'⎕WC'MenuItem' 'e' ('Posn' 3)"});
    QwMenu m = menu(u"F.MB.M");
    EXPECT_EQ(texts(m), "c b e a d");
    EXPECT_EQ(harness_shown({u"(('F.MB.M.'∘,)¨'abcde')⎕WG¨⊂'Posn'"}), "4 2 1 5 3\n");
    run({u"'F.MB.M.d'⎕WS'Posn' 2"});
    EXPECT_EQ(texts(m), "c d b e a");
    EXPECT_EQ(harness_shown({u"(('F.MB.M.'∘,)¨'abcde')⎕WG¨⊂'Posn'"}), "5 3 1 2 4\n");
    run({u"⎕EX'F.MB.M.b'"});
    EXPECT_EQ(harness_shown({u"(('F.MB.M.'∘,)¨'acde')⎕WG¨⊂'Posn'"}), "4 1 2 3\n");
    // The window list: a separator and items with ids above 0x3FFF stay last.
    qw_append_menu(m, MF_SEPARATOR, 0, nullptr);
    qw_append_menu(m, 0, 0x4000, u"1 Window");
    run({u"'F.MB.M.f'⎕WC'MenuItem' 'f'"});
    EXPECT_EQ(texts(m), "c d e a f - 1 Window");
    EXPECT_EQ(harness_shown({u"'F.MB.M.f'⎕WG'Posn'"}), "5\n");
    // A maximised child's bar: its system item at 0 is not counted.
    QwMenu bar = menu(u"F.MB");
    qw_insert_menu(bar, 0, MF_BITMAP | MF_BYPOSITION, 1, nullptr);
    run({u"'F.MB.E'⎕WC'Menu' '&Edit' ('Posn' 1)"});
    EXPECT_EQ(qw_get_sub_menu(bar, 1), menu(u"F.MB.E"));
    EXPECT_EQ(harness_shown({u"'F.MB.E' 'F.MB.M'⎕WG¨⊂'Posn'"}), "1 2\n");
}

// A moved item keeps its text and check; an inactive item is grayed; a Right-aligned item of
// the bar is right-justified; texts are cut at 127 (Menu) and 254 (MenuItem) characters when
// made (a caption of 256 or more is given again afterwards, as any changed caption, up to 511).
TEST_F(GuiMenus, FlagsFollowTheProperties) {
    run({u"'F.MB.M.a'⎕WC'MenuItem' 'a' ('Checked' 1)", u"'F.MB.M.b'⎕WC'MenuItem' 'b' ('Active' 0)",
         u"'F.MB.M.c'⎕WC'MenuItem' 'c'"});
    QwMenu m = menu(u"F.MB.M");
    EXPECT_TRUE(state(m, 0) & MF_CHECKED);
    EXPECT_TRUE(state(m, 1) & MF_GRAYED);
    run({u"'F.MB.M.a'⎕WS'Posn' 3"});
    EXPECT_EQ(texts(m), "b c a");
    EXPECT_TRUE(state(m, 2) & MF_CHECKED);
    EXPECT_FALSE(state(m, 0) & MF_CHECKED);
    run({u"'F.MB.M.a'⎕WS'Checked' 0"});
    EXPECT_FALSE(state(m, 2) & MF_CHECKED);
    run({u"'F.MB.H'⎕WC'Menu' '&Help' ('Align' 'Right')"});
    EXPECT_TRUE(state(menu(u"F.MB"), 1) & MF_RIGHTJUSTIFY);
    EXPECT_FALSE(state(menu(u"F.MB"), 0) & MF_RIGHTJUSTIFY);
    run({u"'F.MB.L'⎕WC'Menu' (200⍴'m')", u"'F.MB.M.l'⎕WC'MenuItem' (255⍴'i')"});
    char16_t buf[600];
    EXPECT_EQ(qw_get_menu_string(menu(u"F.MB"), 2, buf, 600, MF_BYPOSITION), 127);
    EXPECT_EQ(qw_get_menu_string(m, 3, buf, 600, MF_BYPOSITION), 254);
}

// BCol on one item makes its whole menu owner-drawn (the item's index its data); clearing it
// makes all plain again. A Vert separator breaks the next item into a new column.
TEST_F(GuiMenus, OwnerDrawingIsAllOrNothingWithinAMenu) {
    run({u"'F.MB.M.a'⎕WC'MenuItem' 'a'", u"'F.MB.M.b'⎕WC'MenuItem' 'b'", u"'F.MB.M.c'⎕WC'MenuItem' 'c'"});
    QwMenu m = menu(u"F.MB.M");
    EXPECT_EQ(texts(m), "a b c");
    run({u"'F.MB.M.b'⎕WS'BCol' (255 0 0)"});
    EXPECT_EQ(texts(m), "* * *");
    EXPECT_EQ(qw_get_menu_item_data(m, 0), guitest_index(u"F.MB.M.a"));
    run({u"'F.MB.M.d'⎕WC'MenuItem' 'd'"});
    EXPECT_EQ(texts(m), "* * * *") << "a new item joins the drawing";
    run({u"'F.MB.M.b'⎕WS'BCol' ⍬"});
    EXPECT_EQ(texts(m), "a b c d");
    run({u"'F.MB.M.v'⎕WC'Separator' ('Style' 'Vert') ('Posn' 2)"});
    EXPECT_TRUE(state(m, 2) & MF_MENUBARBREAK) << "b after the Vert separator";
    EXPECT_FALSE(state(m, 3) & MF_MENUBARBREAK);
    run({u"'F.MB.M.v'⎕WS'Posn' 4"});
    EXPECT_FALSE(state(m, 1) & MF_MENUBARBREAK) << "b no longer after it";
    EXPECT_TRUE(state(m, 4) & MF_MENUBARBREAK) << "d now";
}

// Checking a Radio MenuItem unchecks the others of its run; a Separator ends the run.
TEST_F(GuiMenus, RadioItemsCheckOneOfTheirRun) {
    run({u"'F.MB.M.a'⎕WC'MenuItem' 'a' ('Style' 'Radio') ('Checked' 1)", u"'F.MB.M.b'⎕WC'MenuItem' 'b' ('Style' 'Radio')",
         u"'F.MB.M.s'⎕WC'Separator'", u"'F.MB.M.c'⎕WC'MenuItem' 'c' ('Style' 'Radio') ('Checked' 1)",
         u"'F.MB.M.b'⎕WS'Checked' 1"});
    EXPECT_EQ(harness_shown({u"(('F.MB.M.'∘,)¨'abc')⎕WG¨⊂'Checked'"}), "0 1 1\n");
    QwMenu m = menu(u"F.MB.M");
    EXPECT_FALSE(state(m, 0) & MF_CHECKED);
    EXPECT_TRUE(state(m, 1) & MF_CHECKED);
    EXPECT_TRUE(state(m, 1) & MFT_RADIOCHECK);
    EXPECT_TRUE(state(m, 3) & MF_CHECKED);
}

// Visible 0 takes the form's menu bar away (its client area grows by the bar) and 1 puts the
// same one back; a bar marked for rebuilding is set again.
TEST_F(GuiMenus, AMenuBarIsShownAndHidden) {
    QwRect with{}, without{};
    qw_get_client_rect(form(), &with);
    run({u"'F.MB'⎕WS'Visible' 0"});
    EXPECT_EQ(qw_get_menu(form()), 0u);
    qw_get_client_rect(form(), &without);
    EXPECT_GT(without.bottom, with.bottom);
    run({u"'F.MB'⎕WS'Visible' 1"});
    EXPECT_EQ(qw_get_menu(form()), menu(u"F.MB"));
    qw_set_menu(form(), 0);
    menu_rebuild_bar((uint64_t)form(), guitest_index(u"F.MB"));
    EXPECT_EQ(qw_get_menu(form()), menu(u"F.MB"));
}

// qwin: InsertMenuW by position and by command, SetMenuItemInfoW's bitmap, CheckMenuRadioItem,
// breaks and right justification kept, the check mark's size.
TEST(QwMenus, InsertInfoRadioAndCheckMarks) {
    QwMenu m = qw_create_menu();
    ASSERT_TRUE(qw_append_menu(m, 0, 10, u"ten"));
    ASSERT_TRUE(qw_insert_menu(m, 0, MF_BYPOSITION, 5, u"five"));
    ASSERT_TRUE(qw_insert_menu(m, 10, MF_BYCOMMAND | MF_MENUBARBREAK, 7, u"seven"));
    ASSERT_TRUE(qw_insert_menu(m, 99, MF_BYPOSITION | MF_OWNERDRAW, 12, u"ignored", 77));
    EXPECT_FALSE(qw_insert_menu(m, 42, MF_BYCOMMAND, 1, u"x")) << "no item 42";
    EXPECT_FALSE(qw_insert_menu(m, 0, MF_BYPOSITION | MF_POPUP, 12345, u"x")) << "no such submenu";
    ASSERT_EQ(qw_get_menu_item_count(m), 4);
    EXPECT_EQ(qw_get_menu_item_id(m, 1), 7);
    EXPECT_TRUE(qw_get_menu_state(m, 1, MF_BYPOSITION) & MF_MENUBARBREAK);
    EXPECT_EQ(qw_get_menu_item_data(m, 3), 77u);
    QwMenuItemInfo info{};
    info.mask = MIIM_BITMAP;
    info.item_bitmap = HBMMENU_CALLBACK;
    ASSERT_TRUE(qw_set_menu_item_info(m, 2, true, &info));
    EXPECT_EQ(qw_get_menu_item_bitmap(m, 2), HBMMENU_CALLBACK);
    info.mask = MIIM_ID;
    EXPECT_FALSE(qw_set_menu_item_info(m, 2, true, &info));
    qw_check_menu_item(m, 0, MF_BYPOSITION | MF_CHECKED);
    ASSERT_TRUE(qw_check_menu_radio_item(m, 0, 2, 1, MF_BYPOSITION));
    EXPECT_FALSE(qw_get_menu_state(m, 0, MF_BYPOSITION) & MF_CHECKED);
    EXPECT_TRUE(qw_get_menu_state(m, 1, MF_BYPOSITION) & MFT_RADIOCHECK);
    EXPECT_FALSE(qw_check_menu_radio_item(m, 0, 9, 1, MF_BYPOSITION));
    uint32_t d = qw_get_menu_check_mark_dimensions();
    EXPECT_GT(d & 0xFFFF, 0u);
    EXPECT_EQ(d & 0xFFFF, d >> 16);
    qw_destroy_menu(m);
}

}  // namespace
