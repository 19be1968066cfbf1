// The autocomplete pop-up on headless qwin: attaching it to an edit window inside a frame, the
// messages of the owner's side, the keys while it shows, placing and sizing at the caret, the
// hiding when the owner, its frame or the caret moves, and a session request filling it. The
// owner is an EDIT whose own procedure (under the pop-up's subclass) records what it is told
// and fills the list from the test's texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app.h"
#include "editor/wintable.h"
#include "gui/windows/winprops.h"
#include "host/draw/syscolor.h"
#include "host/window/caret.h"
#include "host/window/classes.h"
#include "host/window/dlgnav.h"
#include "host/window/keyboard.h"
#include "host/window/qwin_test.h"
#include "host/window/user.h"
#include "ide/ideoptions.h"
#include "ide/popups/acpopup.h"
#include "ideharness.h"
#include "session/autocomplete.h"
#include "session/winhelp.h"

namespace {

using Texts = std::vector<std::u16string>;

// What the owner's own procedure saw, and what it fills the list with.
struct AcpSeen {
    std::vector<AcpopupAccepted> accepted;
    std::vector<std::u16string> accepted_text;
    std::vector<int64_t> fills;       // the caller's parameter of each 9474
    std::vector<int32_t> keys;        // WM_KEYDOWN keys that reached it
    int32_t placing_shift = 0;        // moves the rectangle right by this
    bool refuse = false;              // clears the show flag
    Texts fill;
};
AcpSeen acp;

int64_t acp_owner_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    switch (msg) {
    case ACPOPUP_ACCEPTED: {
        auto *a = (const AcpopupAccepted *)(intptr_t)lp;
        acp.accepted.push_back(*a);
        acp.accepted_text.push_back(a->text);
        return 0;
    }
    case ACPOPUP_FILL:
        acp.fills.push_back(lp);
        for (size_t i = 0; i < acp.fill.size(); i++) {
            AcCandidate c{acp.fill[i].c_str(), (int32_t)i + 1, AC_ITEM_UNIQUE};
            qw_send(h, AC_MSG_ADD, 0, (int64_t)(intptr_t)&c);
        }
        return 1;
    case ACPOPUP_PLACING: {
        auto *p = (AcpopupPlacing *)(uintptr_t)wp;
        p->rect.left += acp.placing_shift;
        p->rect.right += acp.placing_shift;
        if (acp.refuse) p->show = 0;
        return 0;
    }
    case WM_KEYDOWN: acp.keys.push_back((int32_t)wp); break;
    }
    return qw_edit_proc(h, msg, wp, lp);
}

struct AcPopup : ::testing::Test {
    QwHwnd frame = 0, edit = 0;
    IdeOptions saved_options{};
    void SetUp() override {
        ideharness_begin();
        acp = {};
        saved_options = ide_options;
        frame = qw_create_window(0, u"STATIC", u"", WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE, 100, 100, 400, 300, 0, 0, 0);
        edit = qw_create_window(0, u"EDIT", u"", WS_CHILD | WS_VISIBLE, 10, 10, 300, 200, frame, 5, 0);
        qw_set_window_long(edit, GWL_WNDPROC, (int64_t)(intptr_t)acp_owner_proc);
        qw_set_active_window(frame);
        qw_set_focus(edit);
    }
    void TearDown() override {
        ide_options = saved_options;
        ac_refresh_pending = 0;
        app_preview = 0;
        for (int32_t k : {VK_SHIFT, VK_CONTROL, VK_MENU, VK_ESCAPE, VK_TAB, VK_SPACE}) qwt_set_key_state(k, 0);
        if (qw_is_window(frame)) qw_destroy_window(frame);
        ideharness_end();
    }
    QwHwnd popup() { return acpopup_record(edit) ? acpopup_record(edit)->popup : 0; }
    QwHwnd list() { return acpopup_list(edit); }
    bool shown() { return popup() && qw_is_window_visible(popup()); }
    Texts items() {
        Texts out;
        for (int64_t i = 0, n = qw_send(list(), LB_GETCOUNT, 0, 0); i < n; i++) {
            char16_t t[256] = {};
            qw_send(list(), LB_GETTEXT, (uint64_t)i, (int64_t)(intptr_t)t);
            out.push_back(t);
        }
        return out;
    }
    int64_t add(const char16_t *text, int32_t data, uint8_t flags) {
        AcCandidate c{text, data, flags};
        return qw_send(edit, AC_MSG_ADD, 0, (int64_t)(intptr_t)&c);
    }
    // Attached, filled with the texts at the caret (10, 20) and shown.
    void open(const Texts &texts, int32_t rows = 3, int32_t cols = 32) {
        ASSERT_TRUE(acpopup_attach(edit));
        qw_send(edit, AC_MSG_SIZE, (uint64_t)(rows << 16 | cols), 0);
        acp.fill = texts;
        qw_create_caret(edit, 2, 16);
        qw_set_caret_pos(10, 20);
        acpopup_place_at_caret(edit, 1, 0);
    }
    void key(int32_t vk) {
        qwt_key(edit, vk, 0);
        qwt_pump();
    }
};

int acp_count_class(const char16_t *cls) {
    static int n;
    static const char16_t *name;
    n = 0;
    name = cls;
    qw_enum_thread_windows(0, [](QwHwnd h, int64_t) {
        char16_t c[128] = {};
        qw_get_class_name(h, c, 128);
        if (std::u16string(c) == name) n++;
        return true;
    }, 0);
    return n;
}

TEST_F(AcPopup, AttachMakesOnePopupWithItsSortedList) {
    ASSERT_TRUE(acpopup_attach(edit));
    QwHwnd p = popup();
    ASSERT_TRUE(acpopup_attach(edit));
    EXPECT_EQ(popup(), p);
    const char16_t *cls = instance_class_name(u"QuorvaIntellisense");
    EXPECT_EQ(acp_count_class(cls), 1);
    uint32_t style = (uint32_t)qw_get_window_long(p, GWL_STYLE);
    EXPECT_EQ(style & (WS_POPUP | WS_CLIPCHILDREN | WS_BORDER), WS_POPUP | WS_CLIPCHILDREN | WS_BORDER);
    EXPECT_NE(style & WS_CAPTION, WS_CAPTION);
    QwRect r;
    qw_get_window_rect(p, &r);
    EXPECT_EQ(r.right - r.left, 150);
    EXPECT_EQ(r.bottom - r.top, 60);
    EXPECT_EQ(qw_get_parent(p), frame);  // owned by the owner (a child's owner is its top level)
    EXPECT_FALSE(qw_is_window_visible(p));
    ASSERT_NE(list(), (QwHwnd)0);
    EXPECT_TRUE(qw_get_window_long(list(), GWL_STYLE) & LBS_SORT);
    // The frame got a record of its own: its previous procedure, its subclass installed.
    ASSERT_NE(acpopup_record(frame), nullptr);
    EXPECT_EQ(acpopup_record(frame)->popup, (QwHwnd)0);
    EXPECT_EQ((QwWndProc)(intptr_t)qw_get_window_long(frame, GWL_WNDPROC), acpopup_frame_proc);
    // In preview mode nothing is made.
    QwHwnd other = qw_create_window(0, u"EDIT", u"", WS_CHILD | WS_VISIBLE, 0, 0, 50, 20, frame, 6, 0);
    app_preview = 1;
    EXPECT_FALSE(acpopup_attach(other));
    EXPECT_EQ(acpopup_record(other), nullptr);
    EXPECT_EQ(acp_count_class(cls), 1);
    app_preview = 0;
    // The owner destroyed (or message 9216): the pop-up and the record go.
    qw_destroy_window(edit);
    EXPECT_FALSE(qw_is_window(p));
    EXPECT_EQ(wprop_get((uint64_t)edit, WPROP_ACPOPUP), 0u);
}

TEST_F(AcPopup, SessionRequestFillsThePopupList) {
    // The session's row shows a window of the test's holding the line.
    QwHwnd session = qw_create_window(0, u"STATIC", u"⎕NE", WS_CHILD | WS_VISIBLE, 0, 220, 300, 20, frame, 7, 0);
    int32_t saved = jwm_row_values(0)[WR_HWND];
    jwm_row_values(0)[WR_HWND] = (int32_t)(uintptr_t)session;
    int32_t replace = 0;
    Texts want = ac_text_candidates(U"⎕NE", AC_NAMES | AC_FROM_SESSION, &replace);
    EXPECT_GT(ac_window_request((uint64_t)session, 0), 0);
    ASSERT_NE(acpopup_list(session), (QwHwnd)0);
    EXPECT_EQ((QwHwnd)ac_popup, acpopup_record(session)->popup);
    Texts got;
    QwHwnd l = acpopup_list(session);
    for (int64_t i = 0, n = qw_send(l, LB_GETCOUNT, 0, 0); i < n; i++) {
        char16_t t[256] = {};
        qw_send(l, LB_GETTEXT, (uint64_t)i, (int64_t)(intptr_t)t);
        got.push_back(t);
    }
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
    EXPECT_NE(std::find(got.begin(), got.end(), u"⎕NERASE"), got.end());
    EXPECT_EQ(acpopup_record(session)->replace, (uint32_t)replace);
    jwm_row_values(0)[WR_HWND] = saved;
}

TEST_F(AcPopup, AddingAndPrefixSelection) {
    ASSERT_TRUE(acpopup_attach(edit));
    EXPECT_EQ(add(u"Abc", 9, AC_ITEM_UNIQUE), 1);
    EXPECT_EQ(add(u"Abc", 9, AC_ITEM_UNIQUE), 0);  // already there
    EXPECT_EQ(add(u"abc", 0, AC_ITEM_UNIQUE), 1);  // the same text only when case agrees
    EXPECT_EQ(add(u"Abc", 0, 0), 1);               // without the flag it goes in again
    EXPECT_EQ(add(u"xyz", 0, 0), 1);
    EXPECT_EQ(items().size(), 4u);
    int64_t at = qw_send(edit, AC_MSG_PRESELECT, 0, (int64_t)(intptr_t)u"XY");
    EXPECT_EQ(at, 3);
    EXPECT_EQ(qw_send(list(), LB_GETCURSEL, 0, 0), 3);
    EXPECT_EQ(qw_send(edit, AC_MSG_PRESELECT, 0, (int64_t)(intptr_t)u"q"), -1);
    EXPECT_EQ(qw_send(list(), LB_GETCURSEL, 0, 0), 3);
    // The data of the item that had it.
    int64_t i = qw_send(list(), LB_FINDSTRINGEXACT, (uint64_t)-1, (int64_t)(intptr_t)u"Abc");
    Texts all = items();
    bool nine = false;
    for (int64_t k = 0; k < (int64_t)all.size(); k++)
        if (all[(size_t)k] == u"Abc" && qw_send(list(), LB_GETITEMDATA, (uint64_t)k, 0) == 9) nine = true;
    EXPECT_GE(i, 0);
    EXPECT_TRUE(nine);
}

TEST_F(AcPopup, ClickingAnOptionKeepsTheActivationAndAccepts) {
    open({u"alpha", u"beta", u"gamma"});
    qw_send(edit, AC_MSG_REPLACE, 2, 0);
    ASSERT_TRUE(shown());
    EXPECT_EQ(qw_send(popup(), WM_MOUSEACTIVATE, (uint64_t)popup(), 1), MA_NOACTIVATE);
    EXPECT_FALSE(qwt_click_activate(list(), 5, 5));  // the list asks its pop-up
    EXPECT_EQ(qw_get_active_window(), frame);
    int32_t ih = (int32_t)qw_send(list(), LB_GETITEMHEIGHT, 0, 0);
    ASSERT_TRUE(qwt_click(list(), 5, ih + ih / 2));  // beta
    qwt_pump();
    EXPECT_EQ(qw_get_focus(), edit);
    ASSERT_EQ(acp.accepted.size(), 1u);
    EXPECT_EQ(acp.accepted_text[0], u"beta");
    EXPECT_EQ(acp.accepted[0].replace, 2);
    EXPECT_EQ(acp.accepted[0].data, 2);  // the fill's data for beta
    EXPECT_FALSE(shown());
    // Enter in the list accepts too.
    acpopup_place_at_caret(edit, 1, 0);
    qw_set_focus(list());
    qwt_key(list(), VK_RETURN, 0);
    qwt_pump();
    ASSERT_EQ(acp.accepted.size(), 2u);
    EXPECT_EQ(acp.accepted_text[1], u"alpha");
    EXPECT_EQ(qw_get_focus(), edit);
    EXPECT_FALSE(shown());
}

TEST_F(AcPopup, KeysWhileShown) {
    ide_options.ac_cancel_key2 = VK_ESCAPE;
    ide_options.ac_common_key1 = VK_TAB;
    ide_options.ac_eval_key1 = VK_SPACE | 2 << 8;  // Ctrl+Space
    open({u"abcde", u"abcxy", u"zzz"});
    ASSERT_TRUE(shown());
    EXPECT_EQ(qw_send(list(), LB_GETCURSEL, 0, 0), 0);
    // Paging and arrows go to the list only.
    for (int32_t vk : {VK_DOWN, VK_NEXT, VK_UP, VK_PRIOR}) key(vk);
    EXPECT_TRUE(acp.keys.empty());
    key(VK_DOWN);
    EXPECT_EQ(qw_send(list(), LB_GETCURSEL, 0, 0), 1);
    key(VK_UP);
    // The common beginning of the selected item and the next; the pop-up stays.
    qw_send(edit, AC_MSG_REPLACE, 3, 0);
    key(VK_TAB);
    ASSERT_EQ(acp.accepted_text, Texts{u"abc"});
    EXPECT_EQ(acp.accepted[0].replace, 3);
    EXPECT_EQ(acp.accepted[0].data, 0);
    EXPECT_TRUE(shown());
    qw_send(list(), LB_SETCURSEL, 2, 0);  // the last: nothing
    key(VK_TAB);
    EXPECT_EQ(acp.accepted.size(), 1u);
    // Shift+Escape is not the cancel key; Escape is.
    qwt_set_key_state(VK_SHIFT, (int16_t)0x8000);
    key(VK_ESCAPE);
    EXPECT_TRUE(shown());
    EXPECT_EQ(acp.keys, std::vector<int32_t>{VK_ESCAPE});
    qwt_set_key_state(VK_SHIFT, 0);
    qwt_set_key_state(VK_ESCAPE, (int16_t)0x8000);
    EXPECT_EQ(qw_send(edit, ACPOPUP_KEY_ACTION, 0, 0), ACPOPUP_DO_CANCEL);
    qwt_set_key_state(VK_ESCAPE, 0);
    key(VK_ESCAPE);
    EXPECT_FALSE(shown());
    EXPECT_EQ(acp.keys.size(), 1u);
    EXPECT_EQ(qw_send(edit, ACPOPUP_KEY_ACTION, 0, 0), 0);  // hidden
    // Down reaches the owner while hidden; Ctrl+Space refills with parameter 1 while shown.
    key(VK_DOWN);
    EXPECT_EQ(acp.keys.back(), VK_DOWN);
    acpopup_place_at_caret(edit, 1, 0);
    qwt_set_key_state(VK_CONTROL, (int16_t)0x8000);
    key(VK_SPACE);
    qwt_set_key_state(VK_CONTROL, 0);
    EXPECT_EQ(acp.fills.back(), 1);
    EXPECT_NE(acp.keys.back(), VK_SPACE);
    EXPECT_TRUE(shown());
}

TEST_F(AcPopup, PlacingAndSizingAtTheCaret) {
    struct Case {
        Texts texts;
        int32_t rows;  // rows shown
        int32_t chars; // characters wide
        bool bar;
    };
    const Case cases[] = {
        {{u"ab", u"abc"}, 2, 6, false},
        {{u"abcdefgh", u"b", u"c"}, 3, 8, false},
        {{u"a1", u"a2", u"a3", u"a4", std::u16string(40, u'x')}, 3, 32, true},
    };
    int32_t width6 = 0, cw = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE((int)c.texts.size());
        open(c.texts);
        ASSERT_TRUE(shown());
        QwPoint at{10, 20};
        qw_client_to_screen(edit, &at);
        QwRect pr, lr;
        qw_get_window_rect(popup(), &pr);
        qw_get_window_rect(list(), &lr);
        EXPECT_EQ(pr.left, at.x + 20);
        EXPECT_EQ(pr.top, at.y);
        int32_t ih = (int32_t)qw_send(list(), LB_GETITEMHEIGHT, 0, 0);
        EXPECT_EQ(lr.bottom - lr.top, c.rows * ih + ih / 2);
        EXPECT_EQ(pr.right - pr.left, lr.right - lr.left + 2);
        EXPECT_EQ(pr.bottom - pr.top, lr.bottom - lr.top + 2);
        int32_t w = lr.right - lr.left - (c.bar ? qw_get_system_metrics(SM_CXVSCROLL) : 0);
        if (c.chars == 6) width6 = w, cw = (w - 6) / 6;
        else EXPECT_EQ(w, c.chars * cw + 6);
        EXPECT_EQ(qw_send(list(), LB_GETCURSEL, 0, 0), 0);  // the first selected
    }
    EXPECT_GT(width6, 6);
    // The owner moves the rectangle; then refuses it (the pop-up stays where it was).
    acp.placing_shift = 15;
    qw_set_caret_pos(30, 40);
    acpopup_place_at_caret(edit, 1, 0);
    QwPoint at{30, 40};
    qw_client_to_screen(edit, &at);
    QwRect pr;
    qw_get_window_rect(popup(), &pr);
    EXPECT_EQ(pr.left, at.x + 35);
    acp.placing_shift = 0;
    acp.refuse = true;
    qw_set_caret_pos(60, 40);
    EXPECT_EQ(acpopup_place_at_caret(edit, 1, 0), 0);
    QwRect still;
    qw_get_window_rect(popup(), &still);
    EXPECT_EQ(still.left, pr.left);
    acp.refuse = false;
    // A fill that adds nothing hides it.
    acp.fill = {};
    acpopup_place_at_caret(edit, 1, 0);
    EXPECT_FALSE(shown());
    // Without a record: 0.
    EXPECT_EQ(acpopup_place(frame, QwPoint{0, 0}, 1, 0), 0);
}

TEST_F(AcPopup, MovesAndTheCaretHideIt) {
    open({u"one", u"two"});
    ASSERT_TRUE(shown());
    qw_set_window_pos(edit, 0, 20, 20, 300, 200, SWP_NOZORDER | SWP_NOACTIVATE);  // the owner moves
    EXPECT_FALSE(shown());
    acpopup_place_at_caret(edit, 1, 0);
    qw_set_window_pos(frame, 0, 150, 150, 400, 300, SWP_NOZORDER | SWP_NOACTIVATE);  // its frame moves
    EXPECT_FALSE(shown());
    acpopup_place_at_caret(edit, 1, 0);
    qw_send(edit, WM_SYSKEYDOWN, VK_MENU, 0);
    EXPECT_FALSE(shown());
    acpopup_place_at_caret(edit, 1, 0);
    qw_send(edit, WM_SYSCOMMAND, 0xF100, 0);
    EXPECT_FALSE(shown());
    // The caret moves: hidden, unless a refresh was asked for: then filled and shown at it.
    acpopup_place_at_caret(edit, 1, 0);
    acpopup_caret_moved(edit, 1);
    EXPECT_FALSE(shown());
    acpopup_caret_moved(edit, 1);  // hidden already: nothing
    EXPECT_FALSE(shown());
    acpopup_place_at_caret(edit, 1, 0);
    size_t fills = acp.fills.size();
    ac_refresh_pending = 1;
    qw_set_caret_pos(50, 60);
    acpopup_caret_moved(edit, 1);
    EXPECT_TRUE(shown());
    EXPECT_EQ(acp.fills.size(), fills + 1);
    EXPECT_EQ(ac_refresh_pending, 0);
    QwPoint at{50, 60};
    qw_client_to_screen(edit, &at);
    QwRect pr;
    qw_get_window_rect(popup(), &pr);
    EXPECT_EQ(pr.left, at.x + 20);
}

}  // namespace
