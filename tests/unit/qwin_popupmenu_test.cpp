// qwin's modal menu tracking: the owner's notices in order, the menu script's keys through the
// thread's keyboard hooks and the menu windows, submenus and their owners, the highlight
// (MF_HILITE), WM_CANCELMODE, a click outside, the menu driver after the script; menu item
// records (GetMenuItemInfoW), the keyboard-cues parameter and the upper-casing of code units.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/draw/syscolor.h"
#include "host/window/cursor.h"
#include "host/window/dlgnav.h"
#include "host/window/keyboard.h"
#include "host/window/msgloop.h"
#include "host/window/popupmenu.h"
#include "host/window/qwin_test.h"
#include "host/window/user.h"
#include "qwtest.h"

namespace {

struct QpmHeard {
    uint32_t msg;
    uint64_t wp;
    int64_t lp;
};
std::vector<QpmHeard> qpm_heard;
bool qpm_cancel_on_idle;  // the owner ends the menu from its second wait

int64_t qpm_owner_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == WM_INITMENUPOPUP || msg == WM_MENUSELECT || msg == WM_ENTERIDLE || msg == WM_COMMAND) {
        qpm_heard.push_back({msg, wp, lp});
        size_t idles = 0;
        for (const QpmHeard &x : qpm_heard) idles += x.msg == WM_ENTERIDLE;
        if (msg == WM_ENTERIDLE && qpm_cancel_on_idle && idles == 2) qw_send(h, WM_CANCELMODE, 0, 0);
        return 0;
    }
    return qw_def_window_proc(h, msg, wp, lp);
}

std::vector<uint64_t> qpm_hook_keys;
uint64_t qpm_hook;
int64_t qpm_hook_proc(int32_t code, uint64_t wp, int64_t lp) {
    qpm_hook_keys.push_back(wp);
    if (wp == 'S') return 1;  // swallowed
    return qw_call_next_hook_ex(qpm_hook, code, wp, lp);
}

class QwPopupMenu : public ::testing::Test {
protected:
    QwHwnd owner = 0;
    QwMenu menu = 0, sub = 0;
    void SetUp() override {
        qpm_heard.clear();
        qpm_hook_keys.clear();
        qpm_cancel_on_idle = false;
        qwtest_begin(u"QpmOwner", qpm_owner_proc);
        owner = qw_create_window(0, u"QpmOwner", u"o", WS_VISIBLE, 0, 0, 300, 200, 0, 0, 0);
        ASSERT_NE(owner, 0u);
        // Open (10), a separator, More ▸ (Deep 30), Gone (40, grayed), Save (50)
        menu = qw_create_menu();
        sub = qw_create_menu();
        qw_append_menu(sub, MF_STRING, 30, u"Deep");
        qw_append_menu(menu, MF_STRING, 10, u"&Open");
        qw_append_menu(menu, MF_SEPARATOR, 0, nullptr);
        qw_append_menu(menu, MF_POPUP, sub, u"&More");
        qw_append_menu(menu, MF_GRAYED, 40, u"Gone");
        qw_append_menu(menu, MF_STRING, 50, u"Save");
    }
    void TearDown() override {
        qw_destroy_menu(menu);
        qwtest_end();
    }
    void keys(std::initializer_list<int32_t> vks) {
        for (int32_t vk : vks) qwt_menu_step(QWT_MENU_KEY, vk);
    }
    int64_t track() { return qw_track_popup_menu(menu, TPM_RETURNCMD, 0, 0, owner); }
    std::vector<QpmHeard> heard(uint32_t msg) {
        std::vector<QpmHeard> out;
        for (const QpmHeard &x : qpm_heard)
            if (x.msg == msg) out.push_back(x);
        return out;
    }
};

TEST_F(QwPopupMenu, KeysMoveTheHighlightAndEnterChooses) {
    struct Case {
        const char *name;
        std::vector<int32_t> keys;
        int64_t chosen;
        size_t left;  // steps not taken
    } cases[] = {
        {"down to the first item", {VK_DOWN, VK_RETURN}, 10, 0},
        {"the separator is stepped over, a grayed item not chosen", {VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN}, 0, 0},
        {"up wraps to the last", {VK_UP, VK_RETURN}, 50, 0},
        {"down wraps past the last", {VK_UP, VK_DOWN, VK_RETURN}, 10, 0},
        {"into the submenu", {VK_DOWN, VK_DOWN, VK_RIGHT, VK_RETURN}, 30, 0},
        {"enter opens a submenu", {VK_DOWN, VK_DOWN, VK_RETURN, VK_RETURN}, 30, 0},
        {"left closes the submenu", {VK_DOWN, VK_DOWN, VK_RIGHT, VK_LEFT, VK_UP, VK_RETURN}, 10, 0},
        {"escape closes the menu", {VK_DOWN, VK_ESCAPE, VK_RETURN}, 0, 1},
        {"a choice ends the script", {VK_DOWN, VK_RETURN, VK_DOWN}, 10, 1},
    };
    for (const Case &c : cases) {
        for (int32_t vk : c.keys) qwt_menu_step(QWT_MENU_KEY, vk);
        EXPECT_EQ(track(), c.chosen) << c.name;
        EXPECT_EQ(qwt_menu_steps_left(), c.left) << c.name;
        popupmenu_reset();
        EXPECT_EQ(qw_menu_window_top(), 0u) << c.name;
        for (uint32_t pos = 0; pos < 5; pos++)
            EXPECT_FALSE(qw_get_menu_state(menu, pos, MF_BYPOSITION) & MF_HILITE) << c.name;
    }
}

TEST_F(QwPopupMenu, OwnerHearsTheMenuOpenWaitSelectAndClose) {
    keys({VK_DOWN, VK_DOWN, VK_RIGHT});
    EXPECT_EQ(qw_track_popup_menu(menu, 0, 0, 0, owner), 0);  // dismissed once the script is used up
    auto opened = heard(WM_INITMENUPOPUP);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].wp, menu);
    EXPECT_EQ(opened[1].wp, sub);
    EXPECT_EQ(opened[1].lp, 2);  // its position in the menu
    auto idles = heard(WM_ENTERIDLE);
    ASSERT_EQ(idles.size(), 4u);  // one before each step, one more before the end
    for (const QpmHeard &x : idles) EXPECT_EQ(x.wp, MSGF_MENU);
    EXPECT_NE(idles[0].lp, idles[3].lp);  // the submenu's own window
    auto selects = heard(WM_MENUSELECT);
    ASSERT_EQ(selects.size(), 4u);
    EXPECT_EQ(selects[0].wp, 10u | (uint64_t)MF_HILITE << 16);
    EXPECT_EQ(selects[1].wp, 2u | (uint64_t)(MF_HILITE | MF_POPUP) << 16);  // by position
    EXPECT_EQ(selects[2].wp, 30u | (uint64_t)MF_HILITE << 16);
    EXPECT_EQ(selects[2].lp, (int64_t)sub);
    EXPECT_EQ(selects[3].wp, (uint64_t)0xFFFF << 16);  // closed
    EXPECT_EQ(selects[3].lp, 0);
    EXPECT_TRUE(heard(WM_COMMAND).empty());
}

TEST_F(QwPopupMenu, SubmenuWindowsAreOwnedAndGoWithTheMenu) {
    struct Seen {
        QwHwnd top, owner;
        std::u16string cls;
    };
    static std::vector<Seen> seen;
    seen.clear();
    qwt_menu_driver = [](QwMenu, QwHwnd) -> int64_t {
        QwHwnd top = qw_menu_window_top();
        char16_t cls[16];
        seen.push_back({top, qw_get_owner(top), std::u16string(cls, (size_t)qw_get_class_name(top, cls, 16))});
        return 0;
    };
    size_t windows = qw_window_count();
    EXPECT_EQ(track(), 0);
    keys({VK_DOWN, VK_DOWN, VK_RIGHT});
    EXPECT_EQ(track(), 0);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].owner, 0u);  // the tracked menu's window has no owner
    EXPECT_NE(seen[1].owner, 0u);  // a submenu's is owned by its parent menu's
    EXPECT_EQ(seen[1].cls, u"#32768");
    EXPECT_EQ(qw_window_count(), windows);
    EXPECT_EQ(qw_menu_window_top(), 0u);
}

TEST_F(QwPopupMenu, KeyboardHooksSeeEveryKeyAndMaySwallowIt) {
    qpm_hook = qw_set_windows_hook_ex(WH_KEYBOARD, qpm_hook_proc, 0);
    ASSERT_NE(qpm_hook, 0u);
    keys({'S', VK_RETURN, VK_DOWN, VK_RETURN});  // the swallowed key never reaches the menu
    EXPECT_EQ(track(), 10);
    EXPECT_EQ(qpm_hook_keys, (std::vector<uint64_t>{'S', VK_RETURN, VK_DOWN, VK_RETURN}));
    EXPECT_TRUE(qw_unhook_windows_hook_ex(qpm_hook));
}

TEST_F(QwPopupMenu, CancelModeAndAClickOutsideEndTheMenu) {
    // WM_CANCELMODE to the owner while the menu waits
    qpm_cancel_on_idle = true;
    keys({VK_DOWN, VK_DOWN, VK_RETURN});
    EXPECT_EQ(track(), 0);
    EXPECT_EQ(qwt_menu_steps_left(), 2u);  // the rest of the script stays
    popupmenu_reset();
    qpm_cancel_on_idle = false;
    // A click ends it; the press and release go to the window under the point
    qwt_menu_step(QWT_MENU_CLICK, 20, 30);
    keys({VK_DOWN});
    EXPECT_EQ(track(), 0);
    EXPECT_EQ(qwt_menu_steps_left(), 1u);
    QwPoint p{-1, -1};
    qw_get_cursor_pos(&p);
    EXPECT_EQ(p.x, 20);
    QwMsg m{};
    ASSERT_TRUE(qw_peek(&m, owner, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_REMOVE));
    QwPoint at{20, 30};
    qw_screen_to_client(owner, &at);
    EXPECT_EQ(m.lparam, (int64_t)(uint16_t)at.x | (int64_t)(uint16_t)at.y << 16);
    EXPECT_TRUE(qw_peek(&m, owner, WM_LBUTTONUP, WM_LBUTTONUP, PM_REMOVE));
}

TEST_F(QwPopupMenu, TheDriverChoosesAfterTheScriptAndOnlyOneMenuIsTracked) {
    static QwMenu again;
    again = menu;
    qwt_menu_driver = [](QwMenu, QwHwnd owner) -> int64_t {
        // tracking while a menu is tracked is refused
        return qw_track_popup_menu(again, TPM_RETURNCMD, 0, 0, owner) == 0 ? 50 : 0;
    };
    keys({VK_DOWN});
    EXPECT_EQ(track(), 50);
    EXPECT_EQ(qw_track_popup_menu(menu, 0, 0, 0, owner), 1);  // posted
    QwMsg m{};
    ASSERT_TRUE(qw_peek(&m, owner, WM_COMMAND, WM_COMMAND, PM_REMOVE));
    EXPECT_EQ(m.wparam, 50u);
    EXPECT_EQ(qw_track_popup_menu(menu, 0, 0, 0, 0), 0);
    EXPECT_EQ(qw_track_popup_menu(0, 0, 0, 0, owner), 0);
}

TEST_F(QwPopupMenu, MenuItemRecordsGiveTypeStateIdSubmenuAndText) {
    qw_append_menu(menu, MF_BITMAP, 60, u"");
    struct Case {
        uint32_t pos, type, state, id;
        QwMenu submenu;
        const char16_t *text;
    } cases[] = {
        {0, MFT_STRING, 0, 10, 0, u"&Open"},      {1, MFT_SEPARATOR, 0, 0, 0, u""},
        {2, MFT_STRING, 0, 0, sub, u"&More"},     {3, MFT_STRING, MFS_GRAYED & MF_GRAYED, 40, 0, u"Gone"},
        {5, MFT_BITMAP, 0, 60, 0, u""},
    };
    for (const Case &c : cases) {
        char16_t text[8] = u"xxxxxxx";
        QwMenuItemInfo info{};
        info.cb_size = sizeof info;
        info.mask = MIIM_TYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU;
        info.type_data = text;
        info.cch = 8;
        ASSERT_TRUE(qw_get_menu_item_info(menu, c.pos, true, &info)) << c.pos;
        EXPECT_EQ(info.type, c.type) << c.pos;
        EXPECT_EQ(info.state, c.state) << c.pos;
        EXPECT_EQ(info.id, c.id) << c.pos;
        EXPECT_EQ(info.sub_menu, c.submenu) << c.pos;
        EXPECT_EQ(std::u16string(text), c.text) << c.pos;
        EXPECT_EQ(info.cch, std::u16string(c.text).size()) << c.pos;
    }
    QwMenuItemInfo info{};
    info.mask = MIIM_TYPE;
    info.cch = 3;
    char16_t small[3];
    info.type_data = small;
    ASSERT_TRUE(qw_get_menu_item_info(menu, 30, false, &info));  // by command, in the submenu
    EXPECT_EQ(std::u16string(small), u"De");
    EXPECT_EQ(info.cch, 4u);
    EXPECT_FALSE(qw_get_menu_item_info(menu, 9, true, &info));
    EXPECT_TRUE(qw_hilite_menu_item(menu, 4, true));
    EXPECT_EQ(qw_get_menu_state(menu, 4, MF_BYPOSITION), (uint32_t)MF_HILITE);
    EXPECT_FALSE(qw_hilite_menu_item(menu, 9, true));
}

// One item at most is the default (SetMenuDefaultItem), found again by command or position and
// drawn in bold: its row's pixels differ from the same row drawn plain.
std::vector<QwColor> qpm_row_pixels;
int32_t qpm_row_width;
int64_t qpm_grab_row(QwMenu, QwHwnd) {
    QwHwnd w = qw_menu_window_top();
    QwHdc dc = qw_get_dc(w);
    QwRect r{};
    qw_get_client_rect(w, &r);
    qpm_row_width = r.right;
    qpm_row_pixels.clear();
    for (int32_t y = 0; y < r.bottom; y++)
        for (int32_t x = 0; x < r.right; x++) qpm_row_pixels.push_back(qw_get_pixel(dc, x, y));
    qw_release_dc(w, dc);
    return 0;
}
TEST_F(QwPopupMenu, OneDefaultItemShownInBold) {
    qwt_menu_driver = qpm_grab_row;
    track();
    std::vector<QwColor> plain = qpm_row_pixels;
    EXPECT_EQ(qw_get_menu_default_item(menu, false), QW_MENU_FAIL);
    EXPECT_TRUE(qw_set_menu_default_item(menu, 50, false));
    EXPECT_EQ(qw_get_menu_default_item(menu, false), 50u);
    EXPECT_EQ(qw_get_menu_default_item(menu, true), 4u);
    track();
    EXPECT_NE(qpm_row_pixels, plain) << "Save in bold";
    EXPECT_TRUE(qw_set_menu_default_item(menu, 0, true));
    EXPECT_EQ(qw_get_menu_default_item(menu, false), 10u);
    EXPECT_FALSE(qw_get_menu_state(menu, 50, MF_BYCOMMAND) & MFS_DEFAULT) << "one default only";
    EXPECT_FALSE(qw_set_menu_default_item(menu, 99, false));
    EXPECT_EQ(qw_get_menu_default_item(menu, false), 10u) << "kept";
    EXPECT_TRUE(qw_set_menu_default_item(menu, QW_MENU_FAIL, false));
    EXPECT_EQ(qw_get_menu_default_item(menu, true), QW_MENU_FAIL);
    track();
    EXPECT_EQ(qpm_row_pixels, plain);
    qwt_menu_driver = nullptr;
}

// A checked item shows its mark in the indent before its text (the session's View > Status
// while the window exists), and nothing else of the menu changes.
TEST_F(QwPopupMenu, ACheckedItemShowsItsMarkBeforeItsText) {
    qwt_menu_driver = qpm_grab_row;
    track();
    std::vector<QwColor> plain = qpm_row_pixels;
    qw_check_menu_item(menu, 10, MF_BYCOMMAND | MF_CHECKED);
    track();
    ASSERT_EQ(qpm_row_pixels.size(), plain.size());
    int inside = 0, outside = 0;
    for (size_t i = 0; i < plain.size(); i++)
        if (plain[i] != qpm_row_pixels[i]) ((int32_t)(i % (size_t)qpm_row_width) < 16 ? inside : outside)++;
    EXPECT_GT(inside, 10) << "the mark";
    EXPECT_EQ(outside, 0);
    qw_check_menu_item(menu, 10, MF_BYCOMMAND | MF_UNCHECKED);
    track();
    EXPECT_EQ(qpm_row_pixels, plain);
    qwt_menu_driver = nullptr;
}

TEST_F(QwPopupMenu, KeyboardCuesAndUpperCasing) {
    int32_t cues = -1;
    ASSERT_TRUE(qw_system_parameters_info(SPI_GETKEYBOARDCUES, 0, &cues, 0));
    EXPECT_EQ(cues, 0);  // prefixes hidden until Alt
    ASSERT_TRUE(qwt_set_system_parameter(SPI_GETKEYBOARDCUES, 1));
    qw_system_parameters_info(SPI_GETKEYBOARDCUES, 0, &cues, 0);
    EXPECT_EQ(cues, 1);
    char16_t s[] = u"f&ile \u00e9\u03b1\xD83D\xDE00z";
    EXPECT_EQ(qw_char_upper_buff(s, 10), 10u);
    EXPECT_EQ(std::u16string(s), u"F&ILE \u00c9\u0391\xD83D\xDE00z");  // the tenth unit stays
}

}  // namespace
