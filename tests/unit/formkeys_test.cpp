// The keyboard interface of forms: Enter and Escape post IDOK and IDCANCEL to the form, Tab walks
// the tab order, Alt+letter clicks the object whose caption marks it, the arrow keys scroll a
// Scroll object, the system keys and F10 reach the form, the clipboard keys and Delete act on
// edit fields, and a popup menu executes the item that marks a character.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/guiobj.h"
#include "gui/windows/ctlproc.h"
#include "gui/windows/formkeys.h"
#include "gui/windows/keys.h"
#include "guitest.h"
#include "host/controls/comctl.h"
#include "host/window/classes.h"
#include "host/window/keyboard.h"
#include "host/window/msgloop.h"
#include "host/window/popupmenu.h"
#include "host/window/user.h"
#include "msgheard.h"
#include "session/layouts.h"

namespace {

struct FormKeys : ::testing::Test {
    Word e = 0, m = 0, ok = 0, file = 0, label = 0, s = 0;
    QwHwnd form = 0;
    void SetUp() override {
        guitest_begin();
        msg_heard_reset();
        guitest_run({u"'F'⎕WC'Form'('Coord' 'Pixel')", u"'F.E'⎕WC'Edit' 'abc' (10 10)(20 80)",
                     u"'F.L'⎕WC'Label' '&Name' (40 10)(20 80)", u"'F.M'⎕WC'Edit' '' (70 10)(40 80)('Style' 'Multi')",
                     u"'F.OK'⎕WC'Button' 'OK' (120 10)(24 80)('Default' 1)",
                     u"'F.FI'⎕WC'Button' '&File' (150 10)(24 80)", u"'F.S'⎕WC'Scroll' (180 10)(20 100)"});
        e = guitest_index(u"F.E");
        m = guitest_index(u"F.M");
        ok = guitest_index(u"F.OK");
        file = guitest_index(u"F.FI");
        label = guitest_index(u"F.L");
        s = guitest_index(u"F.S");
        form = guitest_hwnd(guitest_index(u"F"));
        listen(form);
    }
    void TearDown() override {
        msg_heard_reset();
        guitest_end();
    }
    static void listen(QwHwnd h) { msg_heard_listen(h); }
    // The messages heard by the window (sent) and posted to it (taken off the queue).
    static std::vector<MsgHeard> heard(QwHwnd h, uint32_t msg) {
        std::vector<MsgHeard> out;
        QwMsg q;
        while (qw_peek(&q, h, msg, msg, PM_REMOVE)) out.push_back({h, msg, q.wparam, q.lparam});
        for (const MsgHeard &x : msg_heard)
            if (x.h == h && x.msg == msg) out.push_back(x);
        return out;
    }
    static Word focus() { return gui_find_window_object((uint64_t)qw_get_focus()); }
};

// Enter presses the default button (IDOK to the form); Ctrl+Enter in a single-line Edit is
// used up, in a multi-line one left to it; Escape posts IDCANCEL.
TEST_F(FormKeys, EnterAndEscapeGoToTheForm) {
    EXPECT_EQ(gui_default_button(e), ok);
    EXPECT_EQ(gui_key_navigate(e, VK_RETURN, 0), 1);
    std::vector<MsgHeard> c = heard(form, WM_COMMAND);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].wp, (uint64_t)IDOK);
    EXPECT_EQ(gui_key_navigate(e, VK_RETURN, FORMKEY_CTRL), 1);
    EXPECT_EQ(gui_key_navigate(m, VK_RETURN, FORMKEY_CTRL), 0);
    EXPECT_EQ(gui_key_navigate(m, VK_TAB, FORMKEY_CTRL), 0);
    EXPECT_TRUE(heard(form, WM_COMMAND).empty());
    EXPECT_EQ(gui_key_navigate(e, VK_ESCAPE, 0), 1);
    c = heard(form, WM_COMMAND);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].wp, (uint64_t)IDCANCEL);
    // A letter in an Edit is the Edit's own.
    EXPECT_EQ(gui_key_navigate(e, 'Q', 0), 0);
}

// Tab walks the tab order past the Label, Shift+Tab back; through the key filter a Tab moves
// the focus and types nothing.
TEST_F(FormKeys, TabWalksTheTabOrder) {
    qw_set_focus(guitest_hwnd(e));
    EXPECT_EQ(gui_key_navigate(e, VK_TAB, 0), 1);
    EXPECT_EQ(focus(), m);
    EXPECT_EQ(gui_key_navigate(m, VK_TAB, FORMKEY_SHIFT), 1);
    EXPECT_EQ(focus(), e);
    int64_t result = -1;
    ASSERT_TRUE(kbd_filter_key_message((int64_t)e, WM_KEYDOWN, VK_TAB, 1, &result));
    EXPECT_EQ(focus(), m);
    char16_t text[16] = {};
    qw_get_window_text(guitest_hwnd(e), text, 16);
    EXPECT_EQ(std::u16string(text), u"abc");
}

// Alt+F clicks the Button whose caption marks F (a WM_COMMAND to its parent); Alt+N reaches the
// Label, which hands the focus on; a letter nothing marks is not used. Without Alt a Button's
// letter is a mnemonic too.
TEST_F(FormKeys, AltLetterClicksTheMarkedObject) {
    listen(guitest_hwnd(file));
    EXPECT_EQ(gui_mnemonic_matches(file, u'F'), file);
    EXPECT_EQ(gui_mnemonic_matches(e, u'A'), 0u);
    EXPECT_EQ(gui_key_navigate(e, 'F', FORMKEY_ALT), 1);
    EXPECT_EQ(heard(guitest_hwnd(file), CTL_MSG_CLICK).size(), 1u);
    std::vector<MsgHeard> c = heard(form, WM_COMMAND);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].wp, (uint64_t)file);
    EXPECT_EQ(gui_key_navigate(e, 'N', FORMKEY_ALT), 1);
    EXPECT_EQ(focus(), m) << "the Label's click moves on to the next object";
    EXPECT_EQ(gui_key_navigate(e, 'Z', FORMKEY_ALT), 0);
    msg_heard.clear();
    EXPECT_EQ(gui_key_navigate(ok, 'F', 0), 1);
    EXPECT_EQ(heard(guitest_hwnd(file), CTL_MSG_CLICK).size(), 1u);
}

// The focused object's mnemonic comes before those after it in tab order.
TEST_F(FormKeys, TheFocusedMnemonicFirst) {
    guitest_run({u"'F.A1'⎕WC'Button' '&Apple' (210 10)(24 80)", u"'F.A2'⎕WC'Button' '&Ant' (240 10)(24 80)"});
    Word a1 = guitest_index(u"F.A1"), a2 = guitest_index(u"F.A2");
    Word formi = guitest_index(u"F");
    qw_set_focus(guitest_hwnd(a2));
    EXPECT_EQ(gui_find_mnemonic(formi, u'a'), a2);
    qw_set_focus(guitest_hwnd(e));
    EXPECT_EQ(gui_find_mnemonic(formi, u'a'), a1);
}

// Up on a Scroll scrolls a line, Left and Page Up a page; F10 enters the menu, Shift+F10 asks
// for the context menu; Alt+F4 posts SC_CLOSE.
TEST_F(FormKeys, ScrollSystemAndMenuKeys) {
    struct {
        uint32_t vk;
        int32_t mods;
        uint32_t msg;
        uint64_t wp;
        Word on;
    } cases[] = {
        {VK_UP, 0, WM_HSCROLL, SB_LINEUP, s},      {VK_LEFT, 0, WM_HSCROLL, SB_PAGEUP, s},
        {VK_PRIOR, 0, WM_HSCROLL, SB_PAGEUP, s},   {VK_DOWN, 0, WM_HSCROLL, SB_LINEDOWN, s},
        {VK_F10, 0, WM_SYSCOMMAND, FORMKEY_SC_KEYMENU, e}, {VK_F10, FORMKEY_SHIFT, WM_CONTEXTMENU, 0, e},
        {VK_F4, FORMKEY_ALT, WM_SYSCOMMAND, SC_CLOSE, e},
    };
    for (const auto &c : cases) {
        msg_heard.clear();
        EXPECT_EQ(gui_key_navigate(c.on, c.vk, c.mods), 1) << c.vk;
        std::vector<MsgHeard> got = heard(form, c.msg);
        ASSERT_EQ(got.size(), 1u) << c.vk;
        EXPECT_EQ(got[0].wp, c.msg == WM_CONTEXTMENU ? (uint64_t)guitest_hwnd(e) : c.wp) << c.vk;
        if (c.msg == WM_HSCROLL) {
            EXPECT_EQ(got[0].lp, (int64_t)guitest_hwnd(s));
        }
    }
}

// Ctrl+C copies only with a selection; Delete with an empty selection at the end changes
// nothing, in the middle removes the character after the caret; Shift+Delete cuts.
TEST_F(FormKeys, ClipboardKeysAndDelete) {
    QwHwnd w = guitest_hwnd(e);
    listen(w);
    qw_send(w, EM_SETSEL, 1, 1);
    EXPECT_EQ(gui_key_navigate(e, 'C', FORMKEY_CTRL), 1);
    EXPECT_TRUE(heard(w, WM_COPY).empty());
    qw_send(w, EM_SETSEL, 0, 2);
    EXPECT_EQ(gui_copy_key(e), 1);
    EXPECT_EQ(heard(w, WM_COPY).size(), 1u);
    char16_t text[16] = {};
    qw_send(w, EM_SETSEL, 3, 3);
    EXPECT_EQ(gui_key_navigate(e, VK_DELETE, 0), 1);
    qw_get_window_text(w, text, 16);
    EXPECT_EQ(std::u16string(text), u"abc");
    qw_send(w, EM_SETSEL, 1, 1);
    gui_key_navigate(e, VK_DELETE, 0);
    qw_get_window_text(w, text, 16);
    EXPECT_EQ(std::u16string(text), u"ac");
    qw_send(w, EM_SETSEL, 0, 1);
    gui_key_navigate(e, VK_DELETE, FORMKEY_SHIFT);
    EXPECT_EQ(heard(w, WM_CUT).size(), 1u);
    // Not edit-like: a Button takes no clipboard keys.
    EXPECT_EQ(gui_key_navigate(ok, 'C', FORMKEY_CTRL), 0);
}

// The menu character of a popup menu executes the item whose caption marks it (its position);
// a character nothing marks gives 0. (The Menu's popup is a qwin menu given to it here.)
TEST_F(FormKeys, MenuCharExecutesTheMarkedItem) {
    guitest_run({u"'F.MB'⎕WC'MenuBar'", u"'F.MB.M'⎕WC'Menu' '&Edit'"});
    Word menu = guitest_index(u"F.MB.M");
    QwMenu handle = qw_create_menu();
    qw_append_menu(handle, MF_STRING, 7, u"&Copy");
    qw_append_menu(handle, MF_STRING, 8, u"&Paste");
    uint64_t had = gui_rec_u64(guitest_rec(menu), GREC_OS_HANDLE);
    gui_rec_set_u64(guitest_rec(menu), GREC_OS_HANDLE, handle);
    Word formi = guitest_index(u"F");
    EXPECT_EQ(gui_menu_char(formi, u'p', MF_POPUP, handle), FORMKEY_MNC_EXECUTE | 1);
    EXPECT_EQ(gui_menu_char(formi, u'c', MF_POPUP, handle), FORMKEY_MNC_EXECUTE | 0);
    EXPECT_EQ(gui_menu_char(formi, u'z', MF_POPUP, handle), 0);
    EXPECT_EQ(qw_send(form, WM_MENUCHAR, u'p' | (uint64_t)MF_POPUP << 16, (int64_t)handle), FORMKEY_MNC_EXECUTE | 1);
    gui_rec_set_u64(guitest_rec(menu), GREC_OS_HANDLE, had);
    qw_destroy_menu(handle);
}

}  // namespace
