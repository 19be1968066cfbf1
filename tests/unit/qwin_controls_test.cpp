// qwin's system classes: the class table behind qw_get_class_info, superclassing, the
// recording shell, and the models of BUTTON, STATIC, EDIT, LISTBOX, COMBOBOX and SCROLLBAR
// driven through messages and the test driver's input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/window/classes.h"
#include "host/window/clipboard.h"
#include "host/draw/gdi.h"
#include "host/window/msgloop.h"
#include "host/window/qwin_test.h"
#include "host/window/user.h"
#include "qwtest.h"

namespace {

// What the parent heard: WM_COMMAND as (id, code), WM_DRAWITEM's record, scroll requests.
struct QwctlHeard {
    uint32_t msg;
    uint32_t id, code;
    uint32_t state;
};
std::vector<QwctlHeard> qwctl_heard;
QwWndProc qwctl_edit_base;

int64_t qwctl_parent_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == WM_COMMAND) qwctl_heard.push_back({msg, (uint32_t)(wp & 0xFFFF), (uint32_t)(wp >> 16), 0});
    if (msg == WM_DRAWITEM) {
        const QwDrawItem *d = (const QwDrawItem *)(intptr_t)lp;
        qwctl_heard.push_back({msg, d->ctl_id, d->action, d->state});
        return 1;
    }
    if (msg == WM_VSCROLL || msg == WM_HSCROLL)
        qwctl_heard.push_back({msg, (uint32_t)qw_get_window_long((QwHwnd)lp, GWL_ID), (uint32_t)(wp & 0xFFFF), 0});
    return qw_def_window_proc(h, msg, wp, lp);
}

int64_t qwctl_super_edit(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    return qw_call_window_proc(qwctl_edit_base, h, msg, wp, lp);
}

class QwControls : public ::testing::Test {
protected:
    QwHwnd parent = 0;
    void SetUp() override {
        qwctl_heard.clear();
        qwtest_begin(u"QwctlParent", qwctl_parent_proc);
        parent = qw_create_window(0, u"QwctlParent", u"p", WS_VISIBLE, 0, 0, 300, 300, 0, 0, 0);
        ASSERT_NE(parent, 0u);
    }
    void TearDown() override { qwtest_end(); }
    QwHwnd make(const char16_t *cls, uint32_t style, uint64_t id = 7, const char16_t *text = u"") {
        return qw_create_window(0, cls, text, WS_CHILD | WS_VISIBLE | style, 10, 10, 100, 24, parent, id, 0);
    }
    std::u16string text_of(QwHwnd h) {
        std::u16string s((size_t)qw_send(h, WM_GETTEXTLENGTH, 0, 0) + 1, u'\0');
        s.resize((size_t)qw_send(h, WM_GETTEXT, s.size(), (int64_t)(intptr_t)s.data()));
        return s;
    }
    std::vector<uint32_t> codes() {
        std::vector<uint32_t> out;
        for (const QwctlHeard &x : qwctl_heard)
            if (x.msg == WM_COMMAND) out.push_back(x.code);
        qwctl_heard.clear();
        return out;
    }
    static int64_t lp(const char16_t *s) { return (int64_t)(intptr_t)s; }
    static int64_t at(int32_t x, int32_t y) { return (int64_t)(uint16_t)x | (int64_t)(uint16_t)y << 16; }
};

// ---- Classes ----

TEST_F(QwControls, SystemClassesAnswerTheirInfoAndCanBeSuperclassed) {
    QwClassInfo info{};
    ASSERT_TRUE(qw_get_class_info(u"eDiT", &info));
    EXPECT_TRUE(info.style & CS_GLOBALCLASS);
    EXPECT_NE(info.proc, nullptr);
    EXPECT_FALSE(qw_get_class_info(u"NoSuchClass", &info));
    EXPECT_EQ(qw_create_window(0, u"NoSuchClass", u"", WS_CHILD, 0, 0, 1, 1, parent, 1, 0), 0u);
    for (const char16_t *name : {u"BUTTON", u"static", u"ListBox", u"COMBOBOX", u"SCROLLBAR", u"RichEdit20W",
                                 u"SysMonthCal32", u"msctls_trackbar32", u"MDICLIENT"})
        EXPECT_TRUE(qw_get_class_info(name, &info)) << (const char *)name;

    // A superclass under another name passing its messages to EDIT's procedure is an EDIT.
    ASSERT_TRUE(qw_get_class_info(u"EDIT", &info));
    qwctl_edit_base = info.proc;
    QwClassInfo super{u"QwctlMyEdit", qwctl_super_edit, (info.style & ~CS_GLOBALCLASS) | CS_DBLCLKS, 0};
    ASSERT_NE(qw_register_class(&super), 0u);
    QwHwnd e = make(u"QwctlMyEdit", 0);
    ASSERT_NE(e, 0u);
    qw_send(e, WM_SETTEXT, 0, lp(u"abc"));
    qw_send(e, EM_SETSEL, 1, 2);
    EXPECT_EQ(qw_send(e, EM_GETSEL, 0, 0), 1 | 2 << 16);
    EXPECT_EQ(text_of(e), u"abc");
}

TEST_F(QwControls, ClassesWithoutAModelRecordEveryMessage) {
    QwHwnd t = make(u"msctls_progress32", 0);
    QwHwnd m = make(u"msctls_hotkey32", 0);
    ASSERT_NE(t, 0u);
    ASSERT_NE(m, 0u);
    EXPECT_EQ(qw_send(t, WM_USER + 5, 1, 40), 0);
    std::vector<QwShellMsg> got = qwt_shell_messages(t);
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(got[0].msg, WM_NCCREATE);
    EXPECT_EQ(got[1].msg, WM_CREATE);
    EXPECT_EQ(got.back().msg, WM_USER + 5);
    EXPECT_EQ(got.back().wp, 1u);
    EXPECT_EQ(got.back().lp, 40);
    EXPECT_EQ(qwt_shell_messages(m).back().msg == WM_USER + 5, false);
    EXPECT_TRUE(qwt_shell_messages(parent).empty());
}

TEST_F(QwControls, TrackBarKeepsItsPositionInsideItsRange) {
    const uint32_t getpos = WM_USER, getmax = WM_USER + 2, setpos = WM_USER + 5, setmin = WM_USER + 7,
                   setmax = WM_USER + 8, selstart = WM_USER + 11, getselstart = WM_USER + 17,
                   setpage = WM_USER + 21, getthumb = WM_USER + 25, getchannel = WM_USER + 26;
    QwHwnd t = make(u"msctls_trackbar32", 0);
    ASSERT_NE(t, 0u);
    EXPECT_EQ(qw_send(t, getmax, 0, 0), 100);  // the default range is 0..100
    qw_send(t, setpos, 1, 40);
    EXPECT_EQ(qw_send(t, getpos, 0, 0), 40);
    qw_send(t, setpos, 1, 500);
    EXPECT_EQ(qw_send(t, getpos, 0, 0), 100);
    qw_send(t, setmax, 1, 30);  // a smaller range pulls the position in
    EXPECT_EQ(qw_send(t, getpos, 0, 0), 30);
    qw_send(t, setmin, 1, 10);
    qw_send(t, setpos, 1, -4);
    EXPECT_EQ(qw_send(t, getpos, 0, 0), 10);
    qw_send(t, selstart, 0, 12);
    EXPECT_EQ(qw_send(t, getselstart, 0, 0), 12);
    EXPECT_EQ(qw_send(t, setpage, 0, 5), 20);  // answers the old page step
    QwRect thumb{}, channel{};
    qw_send(t, getchannel, 0, (int64_t)(intptr_t)&channel);
    qw_send(t, getthumb, 0, (int64_t)(intptr_t)&thumb);
    EXPECT_LT(channel.left, channel.right);
    EXPECT_EQ((thumb.left + thumb.right) / 2, channel.left);  // at the minimum
    qw_send(t, setpos, 1, 30);
    qw_send(t, getthumb, 0, (int64_t)(intptr_t)&thumb);
    EXPECT_EQ((thumb.left + thumb.right) / 2, channel.right);
    qw_destroy_window(t);
    EXPECT_EQ(qw_send(t, getpos, 0, 0), 0);
}

// ---- Button and static ----

TEST_F(QwControls, CheckBoxesAndRadioButtonsFollowClicks) {
    QwHwnd c = make(u"Button", BS_AUTOCHECKBOX, 3);
    EXPECT_EQ(qw_send(c, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    qwt_click(c, 5, 5);
    qwt_pump();
    EXPECT_EQ(qw_send(c, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(codes(), std::vector<uint32_t>{BN_CLICKED});
    qwt_click(c, 5, 5);
    qwt_pump();
    EXPECT_EQ(qw_send(c, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    codes();
    // A press released outside does nothing.
    qw_post(c, WM_LBUTTONDOWN, 1, at(5, 5));
    qw_post(c, WM_LBUTTONUP, 0, at(500, 5));
    qwt_pump();
    EXPECT_EQ(qw_send(c, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_TRUE(codes().empty());
    EXPECT_EQ(qw_get_capture(), 0u);
    qw_send(c, BM_SETCHECK, BST_CHECKED, 0);
    EXPECT_EQ(qw_send(c, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_TRUE(codes().empty());

    QwHwnd r1 = make(u"Button", BS_AUTORADIOBUTTON | WS_GROUP, 4);
    QwHwnd r2 = make(u"Button", BS_AUTORADIOBUTTON, 5);
    qwt_click(r1, 1, 1);
    qwt_pump();
    qwt_click(r2, 1, 1);
    qwt_pump();
    EXPECT_EQ(qw_send(r1, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(qw_send(r2, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(qw_send(c, BM_GETCHECK, 0, 0), BST_CHECKED);  // another group
}

TEST_F(QwControls, OwnerDrawnButtonsAskTheirParent) {
    QwHwnd b = make(u"Button", BS_OWNERDRAW, 9);
    qw_send(b, BM_SETSTATE, 1, 0);
    qw_invalidate_rect(b, nullptr, true);
    qw_update_window(b);
    ASSERT_FALSE(qwctl_heard.empty());
    EXPECT_EQ(qwctl_heard.back().msg, WM_DRAWITEM);
    EXPECT_EQ(qwctl_heard.back().id, 9u);
    EXPECT_EQ(qwctl_heard.back().code, ODA_DRAWENTIRE);
    EXPECT_EQ(qwctl_heard.back().state, ODS_SELECTED);
}

TEST_F(QwControls, StaticKeepsTextAndStyleAndPaintsARecord) {
    QwHwnd s = make(u"Static", SS_CENTER | SS_NOTIFY, 65535, u"Hello");
    EXPECT_EQ(text_of(s), u"Hello");
    EXPECT_EQ(qw_get_window_long(s, GWL_STYLE) & 0xFFFF, SS_CENTER | SS_NOTIFY);
    qw_send(s, WM_SETTEXT, 0, 0);
    EXPECT_EQ(text_of(s), u"");
    qw_send(s, WM_SETTEXT, 0, lp(u"World"));
    qw_update_window(s);
    bool drawn = false;
    for (const QwDraw &d : qw_display_list(s)) drawn = drawn || d.text == u"World";
    EXPECT_TRUE(drawn);
}

// ---- Edit ----

TEST_F(QwControls, EditTextRoundTripsAndNotifiesEveryChange) {
    QwHwnd e = make(u"Edit", 0);
    codes();
    const char16_t *pair = u"a\U0001D11Eb";  // a surrogate pair in the middle
    EXPECT_EQ(qw_send(e, WM_SETTEXT, 0, lp(pair)), 1);
    EXPECT_EQ(text_of(e), pair);
    EXPECT_EQ(codes(), (std::vector<uint32_t>{EN_UPDATE, EN_CHANGE}));
    qw_send(e, WM_SETTEXT, 0, 0);  // a null text is the empty one
    EXPECT_EQ(text_of(e), u"");
    qw_send(e, WM_SETTEXT, 0, lp(pair));
    qw_send(e, EM_SETSEL, 2, 2);  // inside the pair: moved past it
    EXPECT_EQ(qw_send(e, EM_GETSEL, 0, 0), 3 | 3 << 16);
    codes();

    qwt_edit_room(4);
    EXPECT_EQ(qw_send(e, WM_SETTEXT, 0, lp(u"12345")), 0);
    EXPECT_EQ(text_of(e), pair);
    EXPECT_EQ(codes(), std::vector<uint32_t>{EN_ERRSPACE});
    qwt_key(e, 'X', u'X');
    qwt_pump();
    EXPECT_EQ(text_of(e), pair);
    EXPECT_EQ(codes(), std::vector<uint32_t>{EN_ERRSPACE});
}

TEST_F(QwControls, EditTypingSelectionAndKeys) {
    QwHwnd e = make(u"Edit", 0);
    qw_send(e, WM_SETTEXT, 0, lp(u"hello"));
    uint32_t lo = 9, hi = 9;
    qw_send(e, EM_SETSEL, 1, 3);
    EXPECT_EQ(qw_send(e, EM_GETSEL, (uint64_t)(uintptr_t)&lo, (int64_t)(intptr_t)&hi), 1 | 3 << 16);
    EXPECT_EQ(lo, 1u);
    EXPECT_EQ(hi, 3u);
    codes();
    qwt_key(e, 'A', u'A');  // replaces the selection
    qwt_pump();
    EXPECT_EQ(text_of(e), u"hAlo");
    EXPECT_EQ(codes(), (std::vector<uint32_t>{EN_UPDATE, EN_CHANGE}));
    EXPECT_EQ(qw_send(e, EM_GETSEL, 0, 0), 2 | 2 << 16);
    qw_send(e, EM_SETSEL, 0, -1);
    EXPECT_EQ(qw_send(e, EM_GETSEL, 0, 0), 0 | 4 << 16);
    qw_send(e, EM_SETSEL, (uint64_t)-1, -1);  // clears the selection, the caret stays
    EXPECT_EQ(qw_send(e, EM_GETSEL, 0, 0), 4 | 4 << 16);
    qwt_key(e, VK_HOME, 0);
    qwt_key(e, VK_RIGHT, 0);
    qwt_key(e, 0, VK_BACK);
    qwt_pump();
    EXPECT_EQ(text_of(e), u"Alo");
    qwt_key(e, VK_END, 0);
    qwt_key(e, VK_LEFT, 0);
    qwt_key(e, VK_DELETE, 0);
    qwt_pump();
    EXPECT_EQ(text_of(e), u"Al");
    qw_send(e, EM_SETSEL, 0, 1);
    qw_send(e, EM_REPLACESEL, 1, lp(u"xyz"));
    EXPECT_EQ(text_of(e), u"xyzl");
    EXPECT_EQ(qw_send(e, EM_GETSEL, 0, 0), 3 | 3 << 16);

    QwHwnd m = make(u"Edit", ES_MULTILINE, 8);
    qwt_key(m, 0, u'a');
    qwt_key(m, 0, u'\r');
    qwt_key(m, 0, u'b');
    qwt_key(m, 0, u'c');
    qwt_pump();
    EXPECT_EQ(text_of(m), u"a\r\nbc");
    EXPECT_EQ(qw_send(m, EM_LINELENGTH, 0, 0), 1);
    EXPECT_EQ(qw_send(m, EM_LINELENGTH, 3, 0), 2);
    EXPECT_EQ(qw_send(m, EM_LINEINDEX, 1, 0), 3);
    EXPECT_EQ(qw_send(m, EM_LINEINDEX, 2, 0), -1);
    EXPECT_EQ(qw_send(m, EM_GETLINECOUNT, 0, 0), 2);
    qwt_key(m, VK_HOME, 0);
    qwt_key(m, VK_UP, 0);
    qwt_key(m, VK_END, 0);
    qwt_pump();
    EXPECT_EQ(qw_send(m, EM_GETSEL, 0, 0), 1 | 1 << 16);
}

TEST_F(QwControls, EditRefusalsAndStoredSettings) {
    QwHwnd r = make(u"Edit", ES_READONLY, 1, u"ro");
    QwHwnd n = make(u"Edit", ES_NUMBER, 2);
    qwt_key(r, 0, u'x');
    qwt_key(n, 0, u'x');
    qwt_key(n, 0, u'7');
    qwt_pump();
    EXPECT_EQ(text_of(r), u"ro");
    EXPECT_EQ(text_of(n), u"7");
    qw_send(n, EM_SETREADONLY, 1, 0);
    EXPECT_TRUE(qw_get_window_long(n, GWL_STYLE) & ES_READONLY);
    qwt_key(n, 0, u'8');
    qwt_pump();
    EXPECT_EQ(text_of(n), u"7");
    qw_send(r, EM_SETREADONLY, 0, 0);
    qwt_key(r, 0, u'!');
    qwt_pump();
    EXPECT_EQ(text_of(r), u"!ro");  // the caret is at 0 after the creation text

    qw_send(n, EM_SETPASSWORDCHAR, u'#', 0);
    EXPECT_EQ(qw_send(n, EM_GETPASSWORDCHAR, 0, 0), u'#');
    EXPECT_EQ(qw_send(n, EM_SETCUEBANNER, 0, lp(u"Type here")), 1);
    char16_t cue[32] = {};
    EXPECT_EQ(qw_send(n, EM_GETCUEBANNER, (uint64_t)(uintptr_t)cue, 32), 1);
    EXPECT_EQ(std::u16string(cue), u"Type here");
    QwRect fr{2, 3, 50, 20};
    qw_send(n, EM_SETRECTNP, 0, (int64_t)(intptr_t)&fr);
    QwRect got = qwt_edit_format_rect(n);
    EXPECT_EQ(got.left, 2);
    EXPECT_EQ(got.bottom, 20);
    EXPECT_EQ(qw_send(n, EM_SCROLLCARET, 0, 0), 1);
    qw_send(n, WM_DEADCHAR, u'^', 0);
    EXPECT_EQ(text_of(n), u"7");
}

TEST_F(QwControls, EditCutCopyPasteUseTheClipboard) {
    QwHwnd e = make(u"Edit", 0, 1, u"");
    QwHwnd f = make(u"Edit", 0, 2, u"");
    qw_send(e, WM_SETTEXT, 0, lp(u"one two"));
    qw_send(e, EM_SETSEL, 0, 3);
    qw_send(e, WM_CUT, 0, 0);
    EXPECT_EQ(text_of(e), u" two");
    ASSERT_TRUE(qw_open_clipboard(parent));
    QwGlobal g = qw_get_clipboard_data(CF_UNICODETEXT);
    ASSERT_NE(g, 0u);
    EXPECT_EQ(std::u16string((const char16_t *)qw_global_lock(g)), u"one");
    qw_global_unlock(g);
    qw_close_clipboard();
    qw_send(f, WM_PASTE, 0, 0);
    qw_send(f, WM_PASTE, 0, 0);
    EXPECT_EQ(text_of(f), u"oneone");
    qw_send(f, EM_SETSEL, 3, 6);
    qw_send(f, WM_COPY, 0, 0);
    qw_send(e, EM_SETSEL, 0, -1);
    qw_send(e, WM_PASTE, 0, 0);
    EXPECT_EQ(text_of(e), u"one");
    EXPECT_EQ(text_of(f), u"oneone");
    // The keys' control characters do the same: Ctrl+A, Ctrl+C, Ctrl+X, Ctrl+V; a read-only
    // field still selects and copies.
    const struct {
        const char16_t *keys, *e;
    } typed[] = {
        {u"\x01\x03", u"one"},     // all of e copied: e unchanged
        {u"\x01\x18", u""},        // e cut
        {u"\x16\x16", u"oneone"},  // pasted twice
    };
    for (const auto &t : typed) {
        for (const char16_t *k = t.keys; *k; k++) qw_send(e, WM_CHAR, *k, 1);
        EXPECT_EQ(text_of(e), t.e) << (int)t.keys[1];
    }
    qw_send(f, EM_SETREADONLY, 1, 0);
    qw_send(e, WM_SETTEXT, 0, lp(u""));
    for (char16_t k : {u'\x01', u'\x03', u'\x18', u'\x16'}) qw_send(f, WM_CHAR, k, 1);
    EXPECT_EQ(text_of(f), u"oneone") << "read-only: nothing cut or pasted";
    qw_send(e, WM_CHAR, 0x16, 1);
    EXPECT_EQ(text_of(e), u"oneone") << "but selected and copied";
}

// ---- List box ----

std::vector<std::u16string> qwctl_items(QwHwnd h, uint32_t count_msg, uint32_t text_msg) {
    std::vector<std::u16string> out;
    for (int64_t i = 0, n = qw_send(h, count_msg, 0, 0); i < n; i++) {
        char16_t buf[64] = {};
        qw_send(h, text_msg, (uint64_t)i, (int64_t)(intptr_t)buf);
        out.push_back(buf);
    }
    return out;
}

TEST_F(QwControls, ListBoxItems) {
    QwHwnd l = make(u"ListBox", 0);
    QwHwnd s = make(u"ListBox", LBS_SORT, 8);
    for (const char16_t *t : {u"pear", u"Apple", u"banana", u"apple"}) {
        qw_send(l, LB_ADDSTRING, 0, lp(t));
        qw_send(s, LB_ADDSTRING, 0, lp(t));
    }
    EXPECT_EQ(qwctl_items(l, LB_GETCOUNT, LB_GETTEXT), (std::vector<std::u16string>{u"pear", u"Apple", u"banana", u"apple"}));
    EXPECT_EQ(qwctl_items(s, LB_GETCOUNT, LB_GETTEXT), (std::vector<std::u16string>{u"Apple", u"apple", u"banana", u"pear"}));
    EXPECT_EQ(qw_send(l, LB_INSERTSTRING, 1, lp(u"fig")), 1);
    EXPECT_EQ(qw_send(l, LB_INSERTSTRING, (uint64_t)-1, lp(u"kiwi")), 5);
    EXPECT_EQ(qw_send(l, LB_INSERTSTRING, 9, lp(u"no")), LB_ERR);
    EXPECT_EQ(qw_send(l, LB_GETTEXTLEN, 1, 0), 3);
    EXPECT_EQ(qw_send(l, LB_GETTEXTLEN, 6, 0), LB_ERR);
    EXPECT_EQ(qw_send(l, LB_DELETESTRING, 0, 0), 5);
    EXPECT_EQ(qw_send(l, LB_DELETESTRING, 5, 0), LB_ERR);
    EXPECT_EQ(qwctl_items(l, LB_GETCOUNT, LB_GETTEXT), (std::vector<std::u16string>{u"fig", u"Apple", u"banana", u"apple", u"kiwi"}));
    qw_send(l, LB_RESETCONTENT, 0, 0);
    EXPECT_EQ(qw_send(l, LB_GETCOUNT, 0, 0), 0);
    qwt_listbox_capacity(2);
    EXPECT_EQ(qw_send(l, LB_ADDSTRING, 0, lp(u"a")), 0);
    EXPECT_EQ(qw_send(l, LB_ADDSTRING, 0, lp(u"b")), 1);
    EXPECT_EQ(qw_send(l, LB_ADDSTRING, 0, lp(u"c")), LB_ERRSPACE);
    EXPECT_EQ(qw_send(l, LB_GETCOUNT, 0, 0), 2);
}

TEST_F(QwControls, ListBoxSelectionAndRedraw) {
    QwHwnd l = make(u"ListBox", LBS_NOTIFY);
    qw_move_window(l, 0, 0, 100, 100, false);
    for (const char16_t *t : {u"a", u"b", u"c"}) qw_send(l, LB_ADDSTRING, 0, lp(t));
    codes();
    EXPECT_EQ(qw_send(l, LB_SETCURSEL, 1, 0), 1);
    EXPECT_EQ(qw_send(l, LB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(qw_send(l, LB_SETCURSEL, 7, 0), LB_ERR);
    EXPECT_EQ(qw_send(l, LB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(qw_send(l, LB_GETSEL, 1, 0), 1);
    EXPECT_EQ(qw_send(l, LB_SETSEL, 1, 0), LB_ERR);  // single selection
    EXPECT_TRUE(codes().empty());                      // no notice for the program's own choice
    qwt_click(l, 5, QW_LIST_ITEM_HEIGHT * 2 + 3);
    qwt_pump();
    EXPECT_EQ(qw_send(l, LB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(codes(), std::vector<uint32_t>{LBN_SELCHANGE});
    qw_send(l, LB_SETCURSEL, (uint64_t)-1, 0);
    EXPECT_EQ(qw_send(l, LB_GETCURSEL, 0, 0), LB_ERR);

    QwHwnd m = make(u"ListBox", LBS_MULTIPLESEL, 8);
    for (const char16_t *t : {u"a", u"b", u"c"}) qw_send(m, LB_ADDSTRING, 0, lp(t));
    qw_send(m, LB_SETSEL, 1, 0);
    qw_send(m, LB_SETSEL, 1, 2);
    EXPECT_EQ(qw_send(m, LB_GETSEL, 0, 0), 1);
    EXPECT_EQ(qw_send(m, LB_GETSEL, 1, 0), 0);
    EXPECT_EQ(qw_send(m, LB_GETSEL, 2, 0), 1);
    EXPECT_EQ(qw_send(m, LB_GETSEL, 3, 0), LB_ERR);
    EXPECT_EQ(qw_send(m, LB_GETSELCOUNT, 0, 0), 2);
    qw_send(m, LB_SETTOPINDEX, 2, 0);
    EXPECT_EQ(qw_send(m, LB_GETTOPINDEX, 0, 0), 2);
    qw_send(m, LB_SETCOLUMNWIDTH, 40, 0);
    EXPECT_EQ(qwt_listbox_column_width(m), 40);

    qw_update_window(l);
    uint32_t painted = qwt_listbox_paints(l);
    qw_send(l, WM_SETREDRAW, 0, 0);
    qw_send(l, LB_ADDSTRING, 0, lp(u"d"));
    qw_invalidate_rect(l, nullptr, true);
    qw_update_window(l);
    EXPECT_EQ(qwt_listbox_paints(l), painted);
    qw_send(l, WM_SETREDRAW, 1, 0);
    qw_update_window(l);
    EXPECT_EQ(qwt_listbox_paints(l), painted + 1);
}

// ---- Combo box ----

TEST_F(QwControls, ComboBoxKindsItemsAndSelection) {
    QwHwnd simple = make(u"ComboBox", CBS_SIMPLE, 1);
    QwHwnd drop = make(u"ComboBox", CBS_DROPDOWN, 2);
    QwHwnd list = make(u"ComboBox", CBS_DROPDOWNLIST, 3);
    for (QwHwnd c : {simple, drop, list}) {
        ASSERT_NE(c, 0u);
        int edits = 0, lists = 0;
        for (QwHwnd k = qw_get_window(c, GW_CHILD); k; k = qw_get_window(k, GW_HWNDNEXT)) {
            char16_t name[32];
            qw_get_class_name(k, name, 32);
            if (qw_names_equal(name, u"Edit")) edits += qw_get_window_long(k, GWL_ID) == (int64_t)QW_COMBO_EDIT_ID;
            if (qw_names_equal(name, u"ComboLBox")) lists++;
        }
        EXPECT_EQ(edits, c == list ? 0 : 1);
        EXPECT_EQ(lists, 1);
    }
    for (const char16_t *t : {u"Alpha", u"beta", u"Alphabet"}) qw_send(drop, CB_ADDSTRING, 0, lp(t));
    EXPECT_EQ(qwctl_items(drop, CB_GETCOUNT, CB_GETLBTEXT), (std::vector<std::u16string>{u"Alpha", u"beta", u"Alphabet"}));
    EXPECT_EQ(qw_send(drop, CB_GETLBTEXTLEN, 2, 0), 8);
    EXPECT_EQ(qw_send(drop, CB_GETLBTEXTLEN, 3, 0), CB_ERR);
    EXPECT_EQ(qw_send(drop, CB_FINDSTRING, (uint64_t)-1, lp(u"ALPH")), 0);
    EXPECT_EQ(qw_send(drop, CB_FINDSTRING, 0, lp(u"alph")), 2);
    EXPECT_EQ(qw_send(drop, CB_FINDSTRINGEXACT, (uint64_t)-1, lp(u"alphabet")), 2);
    EXPECT_EQ(qw_send(drop, CB_FINDSTRINGEXACT, (uint64_t)-1, lp(u"alp")), CB_ERR);
    codes();
    EXPECT_EQ(qw_send(drop, CB_SETCURSEL, 1, 0), 1);
    EXPECT_EQ(qw_send(drop, CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(text_of(drop), u"beta");
    EXPECT_EQ(qw_send(drop, CB_SETCURSEL, 5, 0), CB_ERR);
    EXPECT_EQ(qw_send(drop, CB_GETCURSEL, 0, 0), 1);
    EXPECT_TRUE(codes().empty());  // the program's own choice sends nothing
    uint32_t lo = 9, hi = 9;
    qw_send(qw_get_window(drop, GW_CHILD), EM_SETSEL, 1, 3);
    EXPECT_EQ(qw_send(drop, CB_GETEDITSEL, (uint64_t)(uintptr_t)&lo, (int64_t)(intptr_t)&hi), 1 | 3 << 16);
    EXPECT_EQ(hi, 3u);
    EXPECT_EQ(qw_send(list, CB_GETEDITSEL, 0, 0), CB_ERR);
    EXPECT_EQ(qw_send(drop, CB_SETCURSEL, (uint64_t)-1, 0), CB_ERR);
    EXPECT_EQ(qw_send(drop, CB_GETCURSEL, 0, 0), CB_ERR);
    EXPECT_EQ(text_of(drop), u"");
    qw_send(drop, CB_SETITEMHEIGHT, (uint64_t)-1, 30);
    EXPECT_EQ(qw_send(drop, CB_GETITEMHEIGHT, (uint64_t)-1, 0), 30);
    qw_send(drop, CB_RESETCONTENT, 0, 0);
    EXPECT_EQ(qw_send(drop, CB_GETCOUNT, 0, 0), 0);
    qw_send(list, CB_ADDSTRING, 0, lp(u"only"));
    qw_send(list, CB_SETCURSEL, 0, 0);
    EXPECT_EQ(text_of(list), u"only");
}

TEST_F(QwControls, ComboBoxDropDownAndUserNotices) {
    QwHwnd c = qw_create_window(0, u"ComboBox", u"", WS_CHILD | WS_VISIBLE | CBS_DROPDOWN, 10, 20, 100, 120, parent, 4, 0);
    for (const char16_t *t : {u"one", u"two"}) qw_send(c, CB_ADDSTRING, 0, lp(t));
    QwHwnd edit = 0, lbox = 0;
    for (QwHwnd k = qw_get_window(c, GW_CHILD); k; k = qw_get_window(k, GW_HWNDNEXT))
        (qw_get_window_long(k, GWL_ID) == (int64_t)QW_COMBO_EDIT_ID ? edit : lbox) = k;
    codes();
    EXPECT_EQ(qw_send(c, CB_GETDROPPEDSTATE, 0, 0), 0);
    EXPECT_FALSE(qw_is_window_visible(lbox));
    qw_send(c, CB_SHOWDROPDOWN, 1, 0);
    EXPECT_EQ(qw_send(c, CB_GETDROPPEDSTATE, 0, 0), 1);
    EXPECT_TRUE(qw_is_window_visible(lbox));
    EXPECT_EQ(codes(), std::vector<uint32_t>{CBN_DROPDOWN});
    // The combo is as high as its field; the height it was given holds the dropped list too.
    QwRect r{}, w{};
    EXPECT_EQ(qw_send(c, CB_GETDROPPEDCONTROLRECT, 0, (int64_t)(intptr_t)&r), 1);
    qw_get_window_rect(c, &w);
    EXPECT_EQ(w.bottom - w.top, qw_send(c, CB_GETITEMHEIGHT, (uint64_t)-1, 0));
    EXPECT_EQ(r.top, w.top);
    EXPECT_EQ(r.bottom, w.top + 120);
    // The dropped list is as wide as the combo, or as a wider least width given it.
    EXPECT_EQ(qw_send(c, CB_GETDROPPEDWIDTH, 0, 0), 100);
    EXPECT_EQ(qw_send(c, CB_SETDROPPEDWIDTH, 60, 0), 100) << "narrower: the combo's width";
    EXPECT_EQ(qw_send(c, CB_SETDROPPEDWIDTH, 160, 0), 160);
    EXPECT_EQ(qw_send(c, CB_SETDROPPEDWIDTH, (uint64_t)-1, 0), CB_ERR);
    QwRect lr{};
    qw_get_window_rect(lbox, &lr);
    EXPECT_EQ(lr.right - lr.left, 160) << "the open list follows at once";
    EXPECT_EQ(qw_send(c, CB_GETDROPPEDCONTROLRECT, 0, (int64_t)(intptr_t)&r), 1);
    EXPECT_EQ(r.right - r.left, 160);
    qw_send(c, CB_SHOWDROPDOWN, 0, 0);
    EXPECT_EQ(codes(), std::vector<uint32_t>{CBN_CLOSEUP});
    qw_send(c, CB_SETDROPPEDWIDTH, 0, 0);

    qwt_click(c, 95, 5);  // the button opens the list; a click on its second item chooses it
    qwt_pump();
    qwt_click(lbox, 5, QW_LIST_ITEM_HEIGHT + 2);
    qwt_pump();
    EXPECT_EQ(codes(), (std::vector<uint32_t>{CBN_DROPDOWN, CBN_SELCHANGE, CBN_CLOSEUP}));
    EXPECT_EQ(qw_send(c, CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(text_of(c), u"two");
    qwt_key(edit, 0, u's');
    qwt_pump();
    EXPECT_EQ(codes(), std::vector<uint32_t>{CBN_EDITCHANGE});
    EXPECT_EQ(text_of(c), u"stwo");
    // GetWindowText asks the window, as the Find dialog reads what was typed in its field.
    char16_t typed[16] = {};
    EXPECT_EQ(qw_get_window_text(c, typed, 16), 4);
    EXPECT_EQ(std::u16string(typed), u"stwo");
    EXPECT_EQ(qw_get_window_text_length(c), 4);
    EXPECT_EQ(qw_get_window_text(c, typed, 3), 2) << "cut to the buffer";
    EXPECT_EQ(std::u16string(typed), u"st");
}

// ---- Scroll bar ----

TEST_F(QwControls, ScrollBarKeepsItsInformationAndTellsTheParent) {
    QwHwnd v = qw_create_window(0, u"ScrollBar", u"", WS_CHILD | WS_VISIBLE | SBS_VERT, 0, 0, 16, 200, parent, 5, 0);
    QwHwnd hz = qw_create_window(0, u"ScrollBar", u"", WS_CHILD | WS_VISIBLE | SBS_HORZ, 0, 0, 200, 16, parent, 6, 0);
    QwScrollInfo si{SIF_ALL, 0, 99, 10, 200, 0};
    EXPECT_EQ(qw_set_scroll_info(v, SB_CTL, &si, true), 90);
    QwScrollInfo got{SIF_ALL, 0, 0, 0, 0, 0};
    ASSERT_TRUE(qw_send(v, SBM_GETSCROLLINFO, 0, (int64_t)(intptr_t)&got));
    EXPECT_EQ(got.max, 99);
    EXPECT_EQ(got.page, 10u);
    EXPECT_EQ(qw_send(v, SBM_SETPOS, 0, 1), 90);
    EXPECT_EQ(qw_get_scroll_pos(v, SB_CTL), 0);
    qwt_click(v, 5, 5);
    qwt_click(v, 5, 195);
    qwt_click(v, 5, 150);
    qwt_pump();
    std::vector<uint32_t> seen;
    for (const QwctlHeard &x : qwctl_heard) {
        EXPECT_EQ(x.msg, WM_VSCROLL);
        EXPECT_EQ(x.id, 5u);
        seen.push_back(x.code);
    }
    EXPECT_EQ(seen, (std::vector<uint32_t>{SB_LINEUP, SB_ENDSCROLL, SB_LINEDOWN, SB_ENDSCROLL, SB_PAGEDOWN, SB_ENDSCROLL}));
    qwctl_heard.clear();
    qw_send(hz, SBM_SETRANGE, 0, 10);
    qwt_click(hz, 195, 5);
    qwt_pump();
    ASSERT_FALSE(qwctl_heard.empty());
    EXPECT_EQ(qwctl_heard[0].msg, WM_HSCROLL);
    EXPECT_EQ(qwctl_heard[0].code, SB_LINEDOWN);
}

}  // namespace
