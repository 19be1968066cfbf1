// Menus, menu bars and menu items made by ⎕WC into qwin's menus and kept in step with their
// objects: positions without gaps (items no object owns left out), flags from Active, Checked
// and Align, owner drawing all or nothing within a menu, column breaks after Vert separators,
// moves by Posn, radio runs, a MenuBar shown and hidden; popup menus and their choice, owner-drawn
// items measured and painted, the menu messages, drops of files and objects; and qwin's own menu
// calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "controls/bars/bars.h"
#include "gui/destroy/destroy.h"
#include "gui/menus/menudraw.h"
#include "gui/menus/menus.h"
#include "gui/menus/popup.h"
#include "gui/objlife.h"
#include "gui/windows/rootproc.h"
#include "gui/windows/statusfield.h"
#include "guitest.h"
#include "host/draw/bitmap.h"
#include "host/draw/dc.h"
#include "host/draw/gdi.h"
#include "host/draw/syscolor.h"
#include "host/system/filemap.h"
#include "host/system/shell.h"
#include "host/window/msgloop.h"
#include "host/window/nonclient.h"
#include "host/window/popupmenu.h"
#include "host/window/qwin_test.h"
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

// The events the callbacks noted, after the queue ran.
struct GuiPopups : GuiMenus {
    void SetUp() override {
        GuiMenus::SetUp();
        run({u"'F'⎕WS'Event' 'Select' 1", u"log←⍬", u"note←{log,←⊂(⍕⊃⍵)(2⊃⍵) ⋄ 1}"});
    }
    void TearDown() override {
        qwt_menu_driver = nullptr;
        GuiMenus::TearDown();
    }
    static std::string noted() {
        qwt_pump();
        run({u"⎕NQ'F' 'Select'", u"r←⎕DQ'F'"});
        return harness_shown({u"log", u"log←⍬"});
    }
};

QwPoint popup_seen;
Word popup_choice;
int64_t popup_driver(QwMenu, QwHwnd) {
    qw_get_cursor_pos(&popup_seen);
    return (int64_t)popup_choice;
}

// A popup Menu with both Posn values opens there (the pointer moved there and back); its
// choice arrives at the Root as WM_COMMAND and raises Select on the MenuItem.
TEST_F(GuiPopups, APopupOpensAtItsPosnAndItsChoiceIsSelected) {
    run({u"'F.P'⎕WC'Menu' ('Posn' 40 30)", u"'F.P.a'⎕WC'MenuItem' 'a' ('Event' 'Select' 'note')",
         u"'F.P.b'⎕WC'MenuItem' 'b' ('Event' 'Select' 'note')"});
    EXPECT_EQ(harness_shown({u"'F.P'⎕WG'Posn'"}), "40 30\n");
    qw_set_cursor_pos(5, 5);
    popup_choice = guitest_index(u"F.P.b");
    qwt_menu_driver = popup_driver;
    run({u"r←2⎕NQ'F.P' 'Select'"});
    QwPoint expected{30, 40};
    qw_client_to_screen(form(), &expected);
    EXPECT_EQ(popup_seen.x, expected.x);
    EXPECT_EQ(popup_seen.y, expected.y);
    QwPoint now{};
    qw_get_cursor_pos(&now);
    EXPECT_EQ(now.x, 5) << "the pointer put back";
    EXPECT_EQ(noted(), "  F.P.b  Select  \n");
    // Without Posn at the pointer; dismissed, nothing is selected.
    run({u"'F.Q'⎕WC'Menu'", u"'F.Q.a'⎕WC'MenuItem' 'a' ('Event' 'Select' 'note')"});
    popup_choice = 0;
    qw_set_cursor_pos(77, 66);
    EXPECT_EQ(gui_popup_menu(guitest_index(u"F.Q")), 0);
    EXPECT_EQ(popup_seen.x, 77);
    EXPECT_EQ(noted(), "\n");
    // The current object's own Popup is shown by the session's preview instead.
    static Word previewed;
    preview_popup = [](Word menu) -> int32_t {
        previewed = menu;
        return 7;
    };
    run({u"pv←F.Q"});
    gui_held_set(guitest_index(u"F"), GS_POPUP, ws_counted(harness_value(u"pv")));
    uint64_t saved_current = gui_current_window;
    gui_current_window = (uint64_t)form();
    popup_seen = {};
    EXPECT_EQ(gui_popup_menu(guitest_index(u"F.Q")), 7);
    EXPECT_EQ(previewed, guitest_index(u"F.Q"));
    EXPECT_EQ(popup_seen.x, 0) << "not tracked";
    previewed = 0;
    gui_popup_menu(guitest_index(u"F.P"));
    EXPECT_EQ(previewed, 0u) << "another Menu is tracked as ever";
    gui_current_window = saved_current;
    preview_popup = nullptr;
    // popup_track_command answers the command chosen, 0 when dismissed.
    popup_choice = 1234;
    QwMenu m = qw_create_menu();
    qw_append_menu(m, 0, 1234, u"x");
    EXPECT_EQ(popup_track_command(form(), m), 1234);
    popup_choice = 0;
    EXPECT_EQ(popup_track_command(form(), m), 0);
    qw_destroy_menu(m);
}

// Owner-drawn items measured: no object 20 × 16, a Vert separator 0 × 0, another 10 × 9, a text
// item its text and the check width, a Menu the submenu arrow more.
TEST_F(GuiMenus, OwnerDrawnItemsAreMeasured) {
    run({u"'F.MB.M.v'⎕WC'Separator' ('Style' 'Vert')", u"'F.MB.M.s'⎕WC'Separator'", u"'F.MB.M.t'⎕WC'MenuItem' 'Open'",
         u"'F.MB.M.u'⎕WC'Menu' 'Open'"});
    struct Case {
        const char16_t *name;
        uint32_t width, height;  // 0 0: not fixed
    } cases[] = {{nullptr, 20, 16}, {u"F.MB.M.v", 0, 0}, {u"F.MB.M.s", 10, 9}};
    for (const Case &c : cases) {
        QwMeasureItem mi{ODT_MENU, 0, 0, 0, 0, (uint64_t)(c.name ? guitest_index(c.name) : 0)};
        EXPECT_EQ(gui_measure_item(form(), &mi), 1);
        EXPECT_EQ(mi.item_width, c.width) << (c.name ? "object" : "none");
        EXPECT_EQ(mi.item_height, c.height);
    }
    QwMeasureItem item{ODT_MENU, 0, 0, 0, 0, (uint64_t)guitest_index(u"F.MB.M.t")}, sub{ODT_MENU, 0, 0, 0, 0, (uint64_t)guitest_index(u"F.MB.M.u")};
    gui_measure_item(form(), &item);
    gui_measure_item(form(), &sub);
    EXPECT_GT(item.item_width, qw_get_menu_check_mark_dimensions() & 0xFFFF);
    EXPECT_EQ(item.item_height, (uint32_t)qw_get_system_metrics(SM_CYMENU) + 2) << "the menu font's";
    EXPECT_EQ(sub.item_width, item.item_width + (menu_arrow_size() & 0xFFFF));
    EXPECT_EQ(menu_arrow_size(), 16u | 16u << 16);
}

// Drawn: a checked Radio item's dot in the text colour, a Separator's shadow line with the
// highlight one pixel lower, a selected item with an EdgeStyle on light grey.
TEST_F(GuiMenus, OwnerDrawnItemsArePainted) {
    run({u"'F.MB.M.r'⎕WC'MenuItem' 'Radio' ('Style' 'Radio') ('Checked' 1) ('BCol' 255 255 255)",
         u"'F.MB.M.s'⎕WC'Separator'", u"'F.MB.M.e'⎕WC'MenuItem' 'Edged' ('EdgeStyle' 'Plinth')"});
    QwHdc screen = qw_get_dc(form());
    QwHdc dc = qw_create_compatible_dc(screen);
    QwGdiObj bitmap = qw_create_compatible_bitmap(screen, 200, 60);
    qw_select_object(dc, bitmap);
    qw_release_dc(form(), screen);
    auto draw = [&](const char16_t *name, QwRect rc, uint32_t state) {
        QwDrawItem d{ODT_MENU, 0, 0, ODA_DRAWENTIRE, state, 0, dc, rc, (uint64_t)guitest_index(name)};
        EXPECT_EQ(gui_draw_item(&d), 1);
    };
    int32_t w = (int32_t)(qw_get_menu_check_mark_dimensions() & 0xFFFF);
    int32_t dia = std::max(2, (w + 2) / 3);
    draw(u"F.MB.M.r", {0, 0, 200, 20}, ODS_CHECKED);
    int32_t cx = (int32_t)(1.25 * dia) + dia / 2, cy = (20 - dia) / 2 + dia / 2;
    EXPECT_EQ(qw_get_pixel(dc, cx, cy), qw_get_sys_color(COLOR_MENUTEXT)) << "the dot";
    EXPECT_EQ(qw_get_pixel(dc, cx + dia + 3, cy), QW_RGB(255, 255, 255)) << "beside it the BCol";
    draw(u"F.MB.M.s", {0, 20, 200, 30}, 0);
    EXPECT_EQ(qw_get_pixel(dc, 50, 25), qw_get_sys_color(COLOR_BTNSHADOW));
    EXPECT_EQ(qw_get_pixel(dc, 50, 26), qw_get_sys_color(COLOR_BTNHIGHLIGHT));
    draw(u"F.MB.M.e", {0, 30, 200, 60}, ODS_SELECTED);
    EXPECT_EQ(qw_get_pixel(dc, 100, 33), QW_RGB(192, 192, 192));
    qw_delete_dc(dc);
    qw_delete_object(bitmap);
}

// WM_INITMENUPOPUP raises DropDown on the Menu at once; WM_MENUSELECT shows the item's Hint and
// the menu's closing clears it; a separator reached by the keyboard is skipped unless it is the
// first item and the move was up.
TEST_F(GuiPopups, TheMenuMessagesOfAForm) {
    run({u"'F.SB'⎕WC'StatusBar'", u"'F.SB.S'⎕WC'StatusField'", u"'F'⎕WS'HintObj' 'F.SB.S'",
         u"'F.MB.M'⎕WS'Event' 'DropDown' 'note'", u"'F.MB.M.s0'⎕WC'Separator'",
         u"'F.MB.M.a'⎕WC'MenuItem' 'a' ('Hint' 'the first')", u"'F.MB.M.s'⎕WC'Separator'", u"'F.MB.M.b'⎕WC'MenuItem' 'b'"});
    Word f = guitest_index(u"F"), a = guitest_index(u"F.MB.M.a");
    run({u"'F'⎕WS'Event' 'Select' 1"});
    qw_send(form(), WM_INITMENUPOPUP, menu(u"F.MB.M"), 0);
    EXPECT_EQ(harness_shown({u"log", u"log←⍬"}), "  F.MB.M  DropDown  \n") << "raised at once";
    qw_send(form(), WM_MENUSELECT, (uint64_t)a, (int64_t)menu(u"F.MB.M"));
    EXPECT_EQ(gui_hint_shown, a);
    EXPECT_EQ(harness_shown({u"'F.SB.S'⎕WG'Text'"}), "the first\n");
    qw_send(form(), WM_MENUSELECT, (uint64_t)0xFFFF << 16, 0);
    EXPECT_NE(harness_shown({u"'F.SB.S'⎕WG'Text'"}), "the first\n") << "cleared as the menu closed";
    // The keyboard over separators: a, then the separator below it, posts Down to the loop.
    QwHwnd loop = form();
    qw_send(form(), WM_ENTERIDLE, MSGF_MENU, (int64_t)loop);
    qw_send(form(), WM_MENUSELECT, (uint64_t)a, (int64_t)menu(u"F.MB.M"));
    qw_send(form(), WM_MENUSELECT, (uint64_t)guitest_index(u"F.MB.M.s"), (int64_t)menu(u"F.MB.M"));
    QwMsg m;
    ASSERT_TRUE(qw_peek(&m, loop, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
    EXPECT_EQ(m.wparam, (uint64_t)VK_DOWN);
    EXPECT_EQ((uint32_t)m.lparam, 0xD1500001u);
    // Up from a onto the separator at the top: nothing.
    qw_send(form(), WM_MENUSELECT, (uint64_t)a, (int64_t)menu(u"F.MB.M"));
    qw_send(form(), WM_MENUSELECT, (uint64_t)guitest_index(u"F.MB.M.s0"), (int64_t)menu(u"F.MB.M"));
    EXPECT_FALSE(qw_peek(&m, loop, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
    // By the mouse: no skipping.
    qw_send(form(), WM_MENUSELECT, (uint64_t)a, (int64_t)menu(u"F.MB.M"));
    qw_send(form(), WM_MENUSELECT, (uint64_t)guitest_index(u"F.MB.M.s") | (uint64_t)0x8000 << 16, (int64_t)menu(u"F.MB.M"));
    EXPECT_FALSE(qw_peek(&m, loop, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
    qw_send(form(), WM_ENTERIDLE, 0, 0);
    (void)f;
}

// Files dropped on a child that takes files raise DropFiles on it, elsewhere on the form; a form
// that takes none passes the drop only to a child under the point. A drop of objects reads its
// point from the mapping, which must hold at least 20 bytes.
TEST_F(GuiPopups, DropsReachTheObjectUnderThePoint) {
    run({u"'F'⎕WS('AcceptFiles' 1)('Event' 'DropFiles' 'note')",
         u"'F.B'⎕WC'Button' 'b' (10 10) (40 80) ('AcceptFiles' 1) ('Event' 'DropFiles' 'note')"});
    qw_drag_accept_files(form(), true);
    struct Case {
        int32_t x, y;
        bool form_takes;
        const char *noted;
    } cases[] = {
        {20, 20, true, "  F.B  DropFiles  \n"},
        {200, 200, true, "  F  DropFiles  \n"},
        {20, 20, false, "  F.B  DropFiles  \n"},
        {200, 200, false, "\n"},
    };
    for (const Case &c : cases) {
        run({c.form_takes ? u"'F'⎕WS'AcceptFiles' 1" : u"'F'⎕WS'AcceptFiles' 0"});
        qw_drag_accept_files(form(), true);
        QwMsg m;
        ASSERT_TRUE(qwt_drop_files(form(), c.x, c.y, {u"/x"}));
        ASSERT_TRUE(qw_peek(&m, 0, WM_DROPFILES, WM_DROPFILES, PM_REMOVE));
        gui_drop_files(guitest_index(u"F"), (QwHdrop)m.wparam);
        EXPECT_EQ(noted(), c.noted) << c.x << "," << c.y << (c.form_takes ? " form takes files" : "");
    }
    EXPECT_EQ(qw_drop_count(), 0u) << "every drop finished";
    // Objects: a mapping of 16 bytes is refused; one of 64 with its point at byte 12 is taken.
    run({u"'F'⎕WS'Event' 'DropObjects' 'note'"});
    QwFileMapping small = qw_create_file_mapping(-1, PAGE_READWRITE, 0, 16, nullptr);
    EXPECT_EQ(gui_drop_mapped(guitest_index(u"F"), GUI_MSG_DROP_OBJECTS, form(), small), 0);
    QwFileMapping big = guitest_drop_block(form(), QwPoint{200, 200}, u"obj");
    gui_drop_mapped(guitest_index(u"F"), GUI_MSG_DROP_OBJECTS, form(), big);
    EXPECT_EQ(noted(), "  F  DropObjects  \n");
    qw_close_file_mapping(small);
    qw_close_file_mapping(big);
    EXPECT_EQ(qw_file_mapping_live(), 0u) << "no view left mapped";
}

// A tracked popup is laid out and painted in its menu window: its owner-drawn items measured and
// drawn by the Root (a BCol item's colour at its row), a plain menu's rows as tall as a menu bar.
QwColor popup_row_colour;
QwRect popup_client;
int64_t popup_look(QwMenu, QwHwnd) {
    QwHwnd w = qw_menu_window_top();
    qw_get_client_rect(w, &popup_client);
    QwHdc dc = qw_get_dc(w);
    popup_row_colour = qw_get_pixel(dc, popup_client.right - 3, 3);
    qw_release_dc(w, dc);
    return 0;
}

TEST_F(GuiPopups, ATrackedPopupIsMeasuredAndPaintedByItsOwner) {
    run({u"'F.P'⎕WC'Menu'", u"'F.P.a'⎕WC'MenuItem' 'Red' ('BCol' 255 0 0)", u"'F.P.s'⎕WC'Separator'",
         u"'F.P.b'⎕WC'MenuItem' 'Plain'"});
    qwt_menu_driver = popup_look;
    gui_popup_menu(guitest_index(u"F.P"));
    EXPECT_EQ(popup_row_colour, QW_RGB(255, 0, 0));
    QwMeasureItem a{ODT_MENU, 0, 0, 0, 0, (uint64_t)guitest_index(u"F.P.a")};
    QwMeasureItem sep{ODT_MENU, 0, 0, 0, 0, (uint64_t)guitest_index(u"F.P.s")};
    gui_measure_item(root_window(), &a);
    gui_measure_item(root_window(), &sep);
    EXPECT_EQ(popup_client.bottom, (int32_t)(2 * a.item_height + sep.item_height)) << "rows as measured";
    run({u"'F.Q'⎕WC'Menu'", u"'F.Q.a'⎕WC'MenuItem' 'One'", u"'F.Q.b'⎕WC'MenuItem' 'Two'"});
    gui_popup_menu(guitest_index(u"F.Q"));
    EXPECT_EQ(popup_client.bottom, 2 * qw_get_system_metrics(SM_CYMENU));
    EXPECT_EQ(popup_row_colour, qw_get_sys_color(COLOR_MENU));
}

// Activating an MDI child with a MenuBar of its own makes it the frame menu (its first Menu the
// window menu); activating one without brings back the frame's own menu bar.
TEST_F(GuiMenus, AnMdiChildsMenuBarIsTheFrameMenuWhileItIsActive) {
    run({u"'F.C'⎕WC'MDIClient'", u"'F.C.A'⎕WC'SubForm' 'A'", u"'F.C.A.MB'⎕WC'MenuBar'", u"'F.C.A.MB.W'⎕WC'Menu' '&Window'",
         u"'F.C.B'⎕WC'SubForm' 'B'"});
    QwHwnd client = guitest_hwnd(guitest_index(u"F.C"));
    Word f = guitest_index(u"F");
    qw_send(client, WM_MDIACTIVATE, (uint64_t)guitest_hwnd(guitest_index(u"F.C.A")), 0);
    EXPECT_EQ(qw_get_menu(form()), menu(u"F.C.A.MB"));
    EXPECT_EQ(mdi_own_menu_shown(f, 7), 0);
    qw_send(client, WM_MDIACTIVATE, (uint64_t)guitest_hwnd(guitest_index(u"F.C.B")), 0);
    EXPECT_EQ(qw_get_menu(form()), menu(u"F.MB"));
    EXPECT_EQ(mdi_own_menu_shown(f, 7), 1);
    qw_send(client, WM_MDIACTIVATE, (uint64_t)guitest_hwnd(guitest_index(u"F.C.A")), 0);
    EXPECT_EQ(qw_get_menu(form()), menu(u"F.C.A.MB"));
    EXPECT_EQ(mdi_own_menu_shown(guitest_index(u"F.C.B"), 7), 0) << "no MDIClient";
    // The child's menu bar expunged while the frame shows it waits until the frame shows another.
    QwMenu gone = menu(u"F.C.A.MB");
    run({u"⎕EX'F.C.A.MB'"});
    EXPECT_GE(qw_get_menu_item_count(gone), 0);
    EXPECT_EQ(gui_deferred_menu_count(), 1u);
    // A posted change: the client takes it in the change's own loop, before it returns.
    QwMenu before = qw_get_menu(form());
    mdi_set_frame_menu(guitest_index(u"F.C"), guitest_index(u"F.MB"), false);
    EXPECT_EQ(qw_get_menu(form()), menu(u"F.MB"));
    EXPECT_NE(before, menu(u"F.MB"));
    EXPECT_LT(qw_get_menu_item_count(gone), 0) << "destroyed after the change";
    EXPECT_EQ(gui_deferred_menu_count(), 0u);
    QwMsg m{};
    EXPECT_FALSE(qw_peek(&m, client, MDI_MSG_SET_MENU, MDI_MSG_SET_MENU, PM_NOREMOVE)) << "nothing left queued";
}

// An owner-drawn item of a menu bar (a Separator with colours) is measured and drawn by its form
// on the bar.
TEST_F(GuiMenus, TheMenuBarDrawsItsOwnerDrawnItemsThroughTheForm) {
    run({u"'F.MB.s'⎕WC'Separator' ('BCol' 255 0 0) ('Style' 'Horz')", u"'F.MB.E'⎕WC'Menu' '&Edit'"});
    QwMenu bar = menu(u"F.MB");
    ASSERT_TRUE(state(bar, 1) & MF_OWNERDRAW);
    qw_nc_paint(form());
    QwNcLayout l = qw_nc_layout(form());
    QwHdc dc = qw_get_window_dc(form());
    int red = 0, y = (l.menu.top + l.menu.bottom) / 2;  // above the separator's lines
    int32_t first_red = -1;
    for (int32_t x = l.menu.left; x < l.menu.right; x++)
        if (qw_get_pixel(dc, x, y - 3) == QW_RGB(255, 0, 0)) {
            red++;
            if (first_red < 0) first_red = x;
        }
    qw_release_dc(form(), dc);
    QwMeasureItem mi{ODT_MENU, 0, 0, 0, 0, (uint64_t)guitest_index(u"F.MB.s")};
    gui_measure_item(form(), &mi);
    EXPECT_GT(mi.item_width, 0u);
    EXPECT_EQ(red, (int)mi.item_width) << "its own width, filled with its BCol";
    EXPECT_GT(first_red, l.menu.left) << "after the File menu";
}

// A ToolControl showing its MenuBar as buttons is told of an item's changes: the button of the
// item follows its caption and its Active.
TEST_F(GuiMenus, AToolControlsButtonFollowsItsMenuItem) {
    run({u"'F.T'⎕WC'ToolControl'", u"'F.T.MB'⎕WC'MenuBar'", u"'F.T.MB.go'⎕WC'MenuItem' '&Go'",
         u"'F.T.MB.x'⎕WC'MenuItem' 'Other'"});
    QwHwnd bar = guitest_hwnd(guitest_index(u"F.T"));
    ASSERT_EQ(menubar_fill_from_menu(menu(u"F.T.MB"), bar, bar), bar);
    uint64_t go = (uint64_t)guitest_index(u"F.T.MB.go");
    auto text = [&](int position) {
        char16_t buf[64] = {};
        QwTbButtonInfo info{};
        info.cb_size = sizeof info;
        info.mask = TBIF_TEXT | TBIF_BYINDEX;
        info.text = buf;
        info.text_max = 64;
        qw_send(bar, TB_GETBUTTONINFOW, (uint64_t)position, (int64_t)(intptr_t)&info);
        return std::u16string(buf);
    };
    EXPECT_EQ(text(0), u"&Go");
    run({u"'F.T.MB.go'⎕WS'Caption' '&Run'", u"'F.T.MB.go'⎕WS'Active' 0"});
    EXPECT_EQ(text(0), u"&Run");
    EXPECT_EQ(qw_send(bar, TB_ISBUTTONENABLED, go, 0), 0);
    EXPECT_EQ(text(1), u"Other") << "the other button as it was";
    run({u"'F.T.MB.go'⎕WS'Active' 1"});
    EXPECT_NE(qw_send(bar, TB_ISBUTTONENABLED, go, 0), 0);
    EXPECT_EQ(menubar_item_changed(bar, menu(u"F.T.MB"), 99999), 0) << "no button of that command";
}

// An item with a Picture is measured as its Bitmap and shows it; a Picture list gives the
// selected state's own.
TEST_F(GuiMenus, AnItemsPictureIsItsSizeAndIsShown) {
    run({u"'F.R'⎕WC'Bitmap' ('CBits' (6 8⍴255))", u"'F.G'⎕WC'Bitmap' ('CBits' (6 8⍴65280))",
         u"'F.MB.M.p'⎕WC'MenuItem' 'Pic'", u"'F.MB.M.q'⎕WC'MenuItem' 'Two'"});
    QwMenu m = menu(u"F.MB.M");
    EXPECT_FALSE(qw_get_menu_state(m, 0, MF_BYPOSITION) & MF_OWNERDRAW);
    run({u"'F.MB.M.p'⎕WS'Picture' 'F.R'"});
    EXPECT_TRUE(qw_get_menu_state(m, 0, MF_BYPOSITION) & MF_OWNERDRAW) << "a picture is drawn by the owner";
    EXPECT_TRUE(qw_get_menu_state(m, 1, MF_BYPOSITION) & MF_OWNERDRAW) << "and so is its whole menu";
    run({u"'F.MB.M.p'⎕WS'BCol' 255 255 255"});
    // A list of pictures by state is held as it stands (the setter takes one picture).
    run({u"two←'F.R' 'F.G'"});
    gui_held_set(guitest_index(u"F.MB.M.q"), GS_PICTURE, ws_counted(harness_value(u"two")));
    QwMeasureItem mi{ODT_MENU, 0, 0, 0, 0, (uint64_t)guitest_index(u"F.MB.M.p")};
    gui_measure_item(form(), &mi);
    EXPECT_EQ(mi.item_width, 8u);
    EXPECT_EQ(mi.item_height, 6u);
    EXPECT_EQ(menu_item_bitmap(guitest_index(u"F.MB.M.q"), 1), guitest_index(u"F.G"));
    EXPECT_EQ(menu_item_bitmap(guitest_index(u"F.MB.M.p"), 1), 0) << "a single Picture: the normal state's";
    QwHdc screen = qw_get_dc(form());
    QwHdc dc = qw_create_compatible_dc(screen);
    QwGdiObj bitmap = qw_create_compatible_bitmap(screen, 40, 20);
    qw_select_object(dc, bitmap);
    qw_release_dc(form(), screen);
    QwDrawItem d{ODT_MENU, 0, 0, ODA_DRAWENTIRE, 0, 0, dc, {0, 0, 40, 20}, (uint64_t)guitest_index(u"F.MB.M.p")};
    gui_draw_item(&d);
    EXPECT_NE(qw_get_pixel(dc, 20, 10), QW_RGB(255, 255, 255)) << "the picture in the middle";
    EXPECT_EQ(qw_get_pixel(dc, 38, 2), QW_RGB(255, 255, 255)) << "the BCol around it";
    qw_delete_dc(dc);
    qw_delete_object(bitmap);
}

}  // namespace
