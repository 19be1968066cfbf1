// Menu bars on tool bars over qwin's tracking model: buttons built from a menu, the next menu
// button, Left and Right between menus (and into a submenu), a click on the open menu's button,
// sliding the pointer, Alt alone and Escape with the focus, mnemonics, the prefixes shown and
// hidden on the display list, the keyboard hook and the subclass gone afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/bars/bars.h"
#include "gui/windows/winprops.h"
#include "host/draw/syscolor.h"
#include "host/window/dlgnav.h"
#include "host/window/msgloop.h"
#include "host/window/popupmenu.h"
#include "host/window/qwin_test.h"
#include "host/window/user.h"
#include "qwtest.h"

namespace {

std::vector<QwMenu> tmb_opened;  // WM_INITMENUPOPUP forwarded to the bar's parent
size_t tmb_commands;

int64_t tmb_parent_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == WM_INITMENUPOPUP) tmb_opened.push_back((QwMenu)wp);
    if (msg == WM_COMMAND) tmb_commands++;
    return qw_def_window_proc(h, msg, wp, lp);
}

class TbMenuBar : public ::testing::Test {
protected:
    QwHwnd parent = 0, other = 0, bar = 0;
    QwMenu menu = 0, file = 0, edit = 0, deep = 0, gone = 0, empty = 0, view = 0;
    void SetUp() override {
        tmb_opened.clear();
        tmb_commands = 0;
        qwtest_begin(u"TmbParent", tmb_parent_proc);
        parent = qw_create_window(0, u"TmbParent", u"p", WS_VISIBLE, 0, 0, 500, 300, 0, 0, 0);
        other = qw_create_window(0, u"TmbParent", u"", WS_CHILD | WS_VISIBLE, 0, 200, 100, 50, parent, 9, 0);
        menu = qw_create_menu();
        file = popup({u"&Open", u"&Save"}, 101);
        edit = popup({u"Cu&t"}, 201);
        deep = popup({u"Deep"}, 301);
        qw_append_menu(edit, MF_POPUP, deep, u"&More");
        gone = popup({u"Never"}, 401);
        empty = qw_create_menu();
        view = popup({u"&Zoom"}, 501);
        qw_append_menu(menu, MF_POPUP, file, u"&File");
        qw_append_menu(menu, MF_POPUP, edit, u"&Edit");
        qw_append_menu(menu, MF_SEPARATOR, 0, nullptr);
        qw_append_menu(menu, MF_POPUP | MF_GRAYED, gone, u"&Gone");
        qw_append_menu(menu, MF_POPUP, empty, u"&Empty");
        qw_append_menu(menu, MF_POPUP, view, u"&View");
        qw_append_menu(menu, MF_BITMAP, 600, u"");
        qw_append_menu(menu, MF_STRING, 700, u"");
        bar = menubar_create_toolbar(menu, parent);
        ASSERT_NE(bar, 0u);
        qw_move_window(bar, 0, 0, 480, 30, true);
        // A click beside the buttons: no menu moved by the keyboard before
        qwt_click(bar, 470, 15);
        qwt_pump();
        qw_set_cursor_pos(450, 250);  // away from the bar
    }
    void TearDown() override {
        qw_destroy_menu(menu);
        qwtest_end();
    }
    QwMenu popup(std::initializer_list<const char16_t *> items, uint64_t first) {
        QwMenu m = qw_create_menu();
        for (const char16_t *t : items) qw_append_menu(m, MF_STRING, first++, t);
        return m;
    }
    QwPoint centre(int32_t position) {
        QwRect r{};
        qw_send(bar, TB_GETITEMRECT, (uint64_t)position, (int64_t)(intptr_t)&r);
        QwPoint p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        qw_client_to_screen(bar, &p);
        return p;
    }
    void open(int32_t position) { qw_send(bar, MENUBAR_MSG_TRACK, (uint64_t)position, 0); }
    void key(int32_t vk) { qwt_menu_step(QWT_MENU_KEY, vk); }
    // The next track message queued for the bar: its position, -99 when none.
    int64_t queued_track() {
        QwMsg m{};
        return qw_peek(&m, bar, MENUBAR_MSG_TRACK, MENUBAR_MSG_TRACK, PM_REMOVE) ? (int64_t)m.wparam : -99;
    }
    std::u16string text(int32_t position) {
        char16_t buf[32] = {};
        QwTbButtonInfo info{};
        info.cb_size = sizeof info;
        info.mask = TBIF_TEXT | TBIF_BYINDEX;
        info.text = buf;
        info.text_max = 32;
        qw_send(bar, TB_GETBUTTONINFOW, (uint64_t)position, (int64_t)(intptr_t)&info);
        return buf;
    }
};

TEST_F(TbMenuBar, ButtonsAreBuiltFromTheMenuItems) {
    const uint32_t n = 8;  // items of the menu, the bitmap item among them
    struct Case {
        int32_t command;
        uint8_t state, style;
        QwMenu data;
        const char16_t *text;
    } cases[] = {
        {(int32_t)(0x80000000u + n + 0), TBSTATE_ENABLED, BTNS_AUTOSIZE, file, u"&File"},
        {(int32_t)(0x80000000u + n + 1), TBSTATE_ENABLED, BTNS_AUTOSIZE, edit, u"&Edit"},
        {0, TBSTATE_ENABLED, BTNS_AUTOSIZE | BTNS_SEP, 0, u"sep"},
        {(int32_t)(0x80000000u + n + 3), 0, BTNS_AUTOSIZE, gone, u"&Gone"},
        {(int32_t)(0x80000000u + n + 4), TBSTATE_ENABLED, BTNS_AUTOSIZE, empty, u"&Empty"},
        {(int32_t)(0x80000000u + n + 5), TBSTATE_ENABLED, BTNS_AUTOSIZE, view, u"&View"},
        {700, TBSTATE_ENABLED, BTNS_AUTOSIZE, 0, u" "},  // the bitmap item is left out
    };
    for (int pass = 0; pass < 2; pass++) {  // a refill replaces every button
        ASSERT_EQ(qw_send(bar, TB_BUTTONCOUNT, 0, 0), 7);
        for (int32_t i = 0; i < 7; i++) {
            QwTbButton b{};
            ASSERT_TRUE(qw_send(bar, TB_GETBUTTON, (uint64_t)i, (int64_t)(intptr_t)&b));
            EXPECT_EQ(b.command, cases[i].command) << i;
            EXPECT_EQ(b.state, cases[i].state) << i;
            EXPECT_EQ(b.style, cases[i].style) << i;
            EXPECT_EQ(b.data, cases[i].data) << i;
            EXPECT_EQ(text(i), cases[i].text) << i;
        }
        EXPECT_EQ(menubar_fill_from_menu(menu, bar, bar), bar);
    }
    EXPECT_EQ((QwWndProc)(intptr_t)qw_get_window_long(bar, GWL_WNDPROC), menubar_wndproc);
    EXPECT_EQ(menubar_fill_from_menu(0, bar, bar), 0u);
    EXPECT_EQ(menubar_fill_from_menu(menu, 0, 0), 0u);
    EXPECT_EQ(qw_send(bar, TB_ADDBUTTONSW, 0, 0), 1);
    // A second bar with the same id replaces the first; its subclass goes with it.
    QwHwnd old = bar;
    bar = menubar_create_toolbar(menu, parent);
    EXPECT_FALSE(qw_is_window(old));
    EXPECT_EQ(wprop_get(old, 12), 0u);
    EXPECT_EQ(qw_get_window_long(bar, GWL_ID), -2);
}

TEST_F(TbMenuBar, NextMenuButtonSkipsWhatCannotOpenAndWraps) {
    struct Case {
        int32_t from, step, next;
    } cases[] = {
        {-1, 1, 0}, {0, 1, 1}, {1, 1, 5},  // the separator, Gone (grayed) and Empty skipped
        {5, 1, 0},  {-1, -1, 5}, {0, -1, 5}, {5, -1, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(menubar_next_menu_button(bar, c.from, c.step), c.next) << c.from << " " << c.step;
    qw_send(bar, TB_HIDEBUTTON, (uint64_t)(int64_t)(int32_t)(0x80000000u + 8 + 1), 1);
    EXPECT_EQ(menubar_next_menu_button(bar, 0, 1), 5);
}

TEST_F(TbMenuBar, LeftAndRightStepBetweenMenusOrIntoASubmenu) {
    key(VK_RIGHT);  // File's first item is highlighted: Right moves on
    open(0);
    EXPECT_EQ(queued_track(), 1);
    key(VK_RIGHT);  // from the last menu button to the first
    open(5);
    EXPECT_EQ(queued_track(), 0);
    // Down to More (a submenu): Right opens it; Left closes it, and Left again moves back
    key(VK_DOWN);
    key(VK_RIGHT);
    key(VK_LEFT);
    key(VK_LEFT);
    open(1);
    EXPECT_EQ(queued_track(), 0);
    EXPECT_EQ(tmb_opened, (std::vector<QwMenu>{file, view, edit, deep}));
    // The hook went with the tracking: a key now posts nothing.
    EXPECT_EQ(qw_keyboard_hook_call(VK_LEFT, 1), 0);
    EXPECT_EQ(queued_track(), -99);
    EXPECT_FALSE(qw_send(bar, TB_ISBUTTONPRESSED, (uint64_t)(int64_t)(int32_t)(0x80000000u + 8 + 1), 0));
    EXPECT_EQ(qwt_menu_steps_left(), 0u);
}

TEST_F(TbMenuBar, AClickOnTheOpenMenusButtonClosesIt) {
    QwPoint at = centre(0);
    qwt_menu_step(QWT_MENU_CLICK, at.x, at.y);
    open(0);
    qwt_pump();
    EXPECT_EQ(tmb_opened, (std::vector<QwMenu>{file}));  // not opened again
    EXPECT_EQ(tmb_commands, 0u);
    // A click with no menu open opens it.
    QwPoint client = centre(1);
    qw_screen_to_client(bar, &client);
    qwt_click(bar, client.x, client.y);
    qwt_pump();
    EXPECT_EQ(tmb_opened, (std::vector<QwMenu>{file, edit}));
    EXPECT_EQ(tmb_commands, 0u);
}

TEST_F(TbMenuBar, SlidingThePointerSwitchesMenusUnlessTheKeyboardMoved) {
    QwPoint e = centre(1), f = centre(0), v = centre(5);
    qwt_menu_step(QWT_MENU_MOVE, e.x, e.y);
    open(0);
    EXPECT_EQ(queued_track(), 1);
    // After Right the pointer does not switch
    tmb_opened.clear();
    key(VK_RIGHT);
    qwt_menu_step(QWT_MENU_MOVE, f.x, f.y);
    open(0);
    ASSERT_EQ(queued_track(), 1);
    open(1);
    EXPECT_EQ(queued_track(), -99);
    EXPECT_EQ(tmb_opened, (std::vector<QwMenu>{file, edit}));
    // until a click: then it does again
    qwt_menu_step(QWT_MENU_MOVE, v.x, v.y);
    QwPoint client = centre(0);
    qw_screen_to_client(bar, &client);
    qwt_click(bar, client.x, client.y);
    qwt_pump();
    EXPECT_EQ(tmb_opened, (std::vector<QwMenu>{file, edit, file, view}));
}

TEST_F(TbMenuBar, AltAloneTakesTheFocusAndGivesItBack) {
    qw_set_focus(other);
    EXPECT_EQ(menubar_mnemonic(bar, 0), 0);
    EXPECT_EQ(qw_send(bar, TB_GETHOTITEM, 0, 0), 0);  // the first menu button
    EXPECT_EQ(qw_get_focus(), bar);
    qw_send(bar, WM_KEYDOWN, VK_RIGHT, 0);
    EXPECT_EQ(qw_send(bar, TB_GETHOTITEM, 0, 0), 1);
    EXPECT_EQ(menubar_mnemonic(bar, 0), 1);  // Alt again
    EXPECT_EQ(qw_send(bar, TB_GETHOTITEM, 0, 0), -1);
    EXPECT_EQ(qw_get_focus(), other);
    menubar_mnemonic(bar, 0);
    qw_send(bar, WM_KEYDOWN, VK_ESCAPE, 0);  // or Escape
    EXPECT_EQ(qw_send(bar, TB_GETHOTITEM, 0, 0), -1);
    EXPECT_EQ(qw_get_focus(), other);
    // Down on the hot button opens its menu
    menubar_mnemonic(bar, 0);
    qw_send(bar, WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(queued_track(), 0);
}

TEST_F(TbMenuBar, MnemonicsCompareUpperCased) {
    struct Case {
        char16_t ch;
        int32_t at;
    } cases[] = {{u'F', 0}, {u'f', 0}, {u'v', 5}, {u'G', -1} /* grayed */, {u'X', -1}, {u'E', 4} /* the last wins */};
    for (const Case &c : cases) EXPECT_EQ(menubar_find_mnemonic(bar, c.ch), c.at) << (char)c.ch;
    EXPECT_EQ(menubar_mnemonic(bar, u'f'), 1);
    EXPECT_EQ(queued_track(), 0);
    EXPECT_EQ(menubar_mnemonic(bar, u'x'), 0);
    qw_send(bar, WM_KEYDOWN, 'V', 0);  // a letter on the bar itself
    EXPECT_EQ(queued_track(), 5);
    // A bar that is no menu bar takes no mnemonic.
    QwHwnd plain = qw_create_window(0, u"ToolbarWindow32", u"", WS_CHILD, 0, 0, 10, 10, parent, 3, 0);
    EXPECT_EQ(menubar_mnemonic(plain, u'f'), 0);
}

TEST_F(TbMenuBar, PrefixesAreHiddenUntilShown) {
    // The texts drawn stay "File" and "Edit"; a shown prefix underlines its letter on the surface.
    auto drawn = [&](int32_t *marked) {
        qw_invalidate_rect(bar, nullptr, true);
        qw_update_window(bar);
        std::u16string texts;
        for (const QwDraw &d : qw_display_list(bar))
            if (d.kind == QW_DRAW_TEXT) texts += d.text + u"|";
        QwRect r{};
        qw_send(bar, TB_GETITEMRECT, 0, (int64_t)(intptr_t)&r);
        QwHdc dc = qw_get_dc(bar);
        *marked = 0;
        for (int32_t y = r.top; y < r.bottom; y++)
            for (int32_t x = r.left; x < r.right; x++) *marked += qw_get_pixel(dc, x, y) == qw_get_sys_color(COLOR_BTNTEXT);
        qw_release_dc(bar, dc);
        return texts.substr(0, 10);
    };
    int32_t hidden = 0, shown = 0, again = 0;
    EXPECT_EQ(drawn(&hidden), u"File|Edit|");
    menubar_show_prefixes(bar, true);
    EXPECT_EQ(drawn(&shown), u"File|Edit|");
    EXPECT_GT(shown, hidden);
    qw_send(bar, WM_KILLFOCUS, 0, 0);
    drawn(&again);
    EXPECT_EQ(again, hidden);
    // With keyboard cues always shown the flags stay as they are.
    qwt_set_system_parameter(SPI_GETKEYBOARDCUES, 1);
    menubar_show_prefixes(bar, true);
    drawn(&again);
    EXPECT_EQ(again, hidden);
}

TEST_F(TbMenuBar, TheOpenMenusButtonIsDrawnPressed) {
    static QwHwnd the_bar;
    static size_t sunken;
    the_bar = bar;
    sunken = 0;
    qwt_menu_driver = [](QwMenu, QwHwnd) -> int64_t {
        qw_invalidate_rect(the_bar, nullptr, true);
        qw_update_window(the_bar);
        for (const QwDraw &d : qw_display_list(the_bar)) sunken += d.kind == QW_DRAW_EDGE && d.edge == BDR_SUNKENOUTER;
        return 0;
    };
    open(1);
    EXPECT_EQ(sunken, 1u);
    qw_invalidate_rect(bar, nullptr, true);
    qw_update_window(bar);
    size_t after = 0;
    for (const QwDraw &d : qw_display_list(bar)) after += d.kind == QW_DRAW_EDGE && d.edge == BDR_SUNKENOUTER;
    EXPECT_EQ(after, 0u);
}

// A bar destroyed while its menu is open leaves neither its keyboard hook nor its subclass.
TEST_F(TbMenuBar, ABarDestroyedWhileTrackingLeavesNothingBehind) {
    static QwHwnd the_bar;
    the_bar = bar;
    qwt_menu_driver = [](QwMenu, QwHwnd) -> int64_t {
        qw_destroy_window(the_bar);
        return 0;
    };
    key(VK_DOWN);
    EXPECT_EQ(qw_send(bar, MENUBAR_MSG_TRACK, 0, 0), 1);
    EXPECT_FALSE(qw_is_window(bar));
    EXPECT_EQ(wprop_get(bar, 12), 0u);
    EXPECT_EQ(wprop_get(bar, 54), 0u);
    EXPECT_EQ(qw_keyboard_hook_call(VK_RIGHT, 1), 0);  // no hook switches menus any more
    EXPECT_EQ(qw_menu_window_top(), 0u);
    QwMsg m{};
    EXPECT_FALSE(qw_peek(&m, 0, MENUBAR_MSG_TRACK, MENUBAR_MSG_TRACK, PM_NOREMOVE));
}

}  // namespace
