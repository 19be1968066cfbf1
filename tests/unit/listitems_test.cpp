// Items and SelItems of List, Combo, ComboEx and Spinner: what the controls are given and show
// (from APL, read from the windows' display lists and pixels), the refill's redraw switch and
// its cut strings, a sorted List's Items in the window's order, a List that refuses a string,
// the drag-list move and copy, the prefix search, the ComboEx's callback items answered by the
// form, and a Spinner's limits from its Items.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/listitems.h"
#include "controls/textconv.h"
#include "err.h"
#include "guitest.h"
#include "host/controls/comctl.h"
#include "host/draw/gdi.h"
#include "host/draw/syscolor.h"
#include "host/window/classes.h"
#include "memory/pockutil.h"
#include "testheap.h"

namespace {

struct GuiItems : ::testing::Test {
    void SetUp() override {
        guitest_begin();
        run({u"'F'⎕WC'Form' 'Items' (10 10) (300 400) ('Coord' 'Pixel')"});
    }
    void TearDown() override {
        qwt_listbox_capacity(0);
        guitest_end();
    }
    static std::string run(const std::vector<std::u16string> &lines) { return guitest_run(lines); }
    static Word index(const char16_t *name) { return guitest_index(name); }
    static QwHwnd window(const char16_t *name) { return guitest_hwnd(index(name)); }
    // The texts a window drew at its last paint, after the pump's next turn.
    static std::vector<std::u16string> shown(QwHwnd w) {
        qwt_pump();
        std::vector<std::u16string> out;
        for (const QwDraw &d : qw_display_list(w))
            if (d.kind == QW_DRAW_TEXT) out.push_back(d.text);
        return out;
    }
    static std::u16string string_at(QwHwnd w, int64_t i, bool combo = false) {
        int64_t n = qw_send(w, combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, (uint64_t)i, 0);
        std::u16string s((size_t)std::max<int64_t>(n, 0) + 1, u'\0');
        qw_send(w, combo ? CB_GETLBTEXT : LB_GETTEXT, (uint64_t)i, (int64_t)(intptr_t)s.data());
        s.resize((size_t)std::max<int64_t>(n, 0));
        return s;
    }
    static std::vector<std::u16string> strings(QwHwnd w, bool combo = false) {
        std::vector<std::u16string> out;
        for (int64_t i = 0, n = qw_send(w, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0); i < n; i++) out.push_back(string_at(w, i, combo));
        return out;
    }
    // The held Items as strings, a matrix by its rows.
    static std::vector<std::u32string> held_items(const char16_t *name) {
        std::vector<std::u32string> out;
        Word v = gui_held_value(index(name), GS_ITEMS);
        for (Word i = 0, n = text_item_count(v); i < n; i++) {
            Word count;
            int type;
            const void *c = text_item_locate(v, i, &count, &type);
            std::u32string s;
            for (Word k = 0; k < count; k++)
                s.push_back(type == ET_CHAR8    ? static_cast<const uint8_t *>(c)[k]
                            : type == ET_CHAR32 ? static_cast<const char32_t *>(c)[k]
                                                : static_cast<const char16_t *>(c)[k]);
            out.push_back(s);
        }
        return out;
    }
    // The pixel of a window's own surface.
    static QwColor pixel(QwHwnd w, int32_t x, int32_t y) { return qw_surface_pixel(qw_window(w)->surface, x, y); }
};

// A List and a Combo given Items and SelItems by ⎕WC show them, the selected ones highlighted;
// ⎕WS and member assignment of Items and SelItems show at the pump's next turn; a user's choice
// is what ⎕WG reads.
TEST_F(GuiItems, ListsAndCombosShowTheirItems) {
    run({u"'F.L'⎕WC'List'('Items'('alpha' 'beta' 'gamma'))('SelItems'(0 1 1))('Style' 'Multi')('Posn' 10 10)('Size' 100 120)",
         u"'F.S'⎕WC'List'('Items'('one' 'two'))('SelItems'(0 1))('Posn' 10 150)('Size' 100 120)",
         u"'F.C'⎕WC'Combo'('Items'('red' 'green' 'blue'))('SelItems'(0 0 1))('Style' 'Drop')('Posn' 130 10)('Size' 100 120)",
         u"'F.X'⎕WC'ComboEx'('Items'('north' 'south'))('SelItems'(0 1))('Style' 'Drop')('Posn' 130 150)('Size' 100 120)"});
    QwHwnd l = window(u"F.L"), s = window(u"F.S"), c = window(u"F.C"), x = window(u"F.X");
    EXPECT_EQ(shown(l), (std::vector<std::u16string>{u"alpha", u"beta", u"gamma"}));
    const int32_t row = QW_LIST_ITEM_HEIGHT;
    const QwColor highlight = qw_get_sys_color(COLOR_HIGHLIGHT);
    EXPECT_NE(pixel(l, 60, row / 2), highlight);
    EXPECT_EQ(pixel(l, 60, row + row / 2), highlight);
    EXPECT_EQ(pixel(l, 60, 2 * row + row / 2), highlight);
    EXPECT_EQ(shown(s), (std::vector<std::u16string>{u"one", u"two"}));
    EXPECT_EQ(qw_send(s, LB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(shown(c), std::vector<std::u16string>{u"blue"});
    QwHwnd inner = (QwHwnd)qw_send(x, CBEM_GETCOMBOCONTROL, 0, 0);
    EXPECT_EQ(shown(inner), std::vector<std::u16string>{u"south"}) << "asked of the form";
    EXPECT_EQ(run({u"'F.L'⎕WG'Items' 'SelItems'", u"'F.X'⎕WG'Items' 'SelItems'"}),
              "  alpha  beta  gamma   0 1 1 \n  north  south   0 1 \n");
    // Changes reach the controls and show at the next turn.
    run({u"'F.L'⎕WS'Items'('x' 'yy' 'zz' 'ww')", u"F.C.SelItems←1 0 0", u"F.S.Items←'first' 'second' 'third'"});
    QwRect pending;
    EXPECT_TRUE(qw_get_update_rect(s, &pending)) << "a member's change paints at the next turn";
    EXPECT_EQ(shown(l), (std::vector<std::u16string>{u"x", u"yy", u"zz", u"ww"}));
    EXPECT_FALSE(qw_get_update_rect(s, &pending));
    EXPECT_NE(pixel(l, 60, row + row / 2), highlight) << "new items, nothing selected";
    EXPECT_EQ(shown(c), std::vector<std::u16string>{u"red"});
    EXPECT_EQ(shown(s), (std::vector<std::u16string>{u"first", u"second", u"third"}));
    run({u"'F.L'⎕WS'SelItems'(1 0 0 1)"});
    qwt_pump();
    EXPECT_EQ(pixel(l, 60, row / 2), highlight);
    EXPECT_EQ(pixel(l, 60, 3 * row + row / 2), highlight);
    // A user's click selects the third item of the single-selection List.
    ASSERT_TRUE(qwt_click(s, 20, 2 * row + row / 2));
    qwt_pump();
    EXPECT_EQ(run({u"'F.S'⎕WG'SelItems'"}), "0 0 1\n");
}

// Recorded messages of a control: what a refill sends.
struct ItemsSpy {
    uint32_t msg;
    uint64_t wp;
    std::u16string text;
};
std::vector<ItemsSpy> items_heard;
QwWndProc items_old_proc;
int64_t items_spy_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == WM_SETREDRAW) items_heard.push_back({msg, wp, u""});
    if (msg == LB_ADDSTRING) items_heard.push_back({msg, 0, (const char16_t *)(intptr_t)lp});
    if (msg == CBEM_INSERTITEMW) {
        const QwComboExItem *it = (const QwComboExItem *)(intptr_t)lp;
        items_heard.push_back({msg, it->mask, it->text == LPSTR_TEXTCALLBACKW ? u"callback" : u"text"});
        items_heard.back().text += u" " + std::u16string(1, (char16_t)(u'0' + it->item)) +
                                   (it->indent == I_INDENTCALLBACK ? u" indent" : u"") +
                                   (it->image == I_IMAGECALLBACK && it->selected_image == I_IMAGECALLBACK ? u" images" : u"");
    }
    return qw_call_window_proc(items_old_proc, h, msg, wp, lp);
}
std::vector<std::u16string> items_heard_texts() {
    std::vector<std::u16string> out;
    for (const ItemsSpy &s : items_heard)
        out.push_back(s.msg == WM_SETREDRAW ? (s.wp ? u"redraw on" : u"redraw off") : s.text);
    return out;
}

// More than one string: the window does not redraw until the last one (none of that while
// Redraw is 0); strings are cut at 1023 units, never inside a surrogate pair, and each row of a
// wide matrix starts at its own first character.
TEST_F(GuiItems, ARefillRedrawsOnlyForItsLastString) {
    run({u"'F.L'⎕WC'List'"});
    QwHwnd l = window(u"F.L");
    items_old_proc = (QwWndProc)qw_set_window_long(l, GWL_WNDPROC, (int64_t)items_spy_proc);
    struct Case {
        std::vector<std::u16string> lines;
        std::vector<std::u16string> heard;
    } cases[] = {
        {{u"'F.L'⎕WS'Items'('ab' 'cd' 'ef')"}, {u"redraw off", u"ab", u"cd", u"redraw on", u"ef"}},
        {{u"'F.L'⎕WS'Items'(,⊂'only')"}, {u"only"}},
        {{u"'F.L'⎕WS'Items'(3 1⍴'pqr')"}, {u"redraw off", u"p", u"q", u"redraw on", u"r"}},
        {{u"'F.L'⎕WS'Redraw' 0", u"'F.L'⎕WS'Items'('ab' 'cd')"}, {u"redraw off", u"redraw off", u"ab", u"cd"}},
        {{u"'F.L'⎕WS'Redraw' 1", u"'F.L'⎕WS'Items'('ab' 'cd')"}, {u"redraw on", u"redraw off", u"ab", u"redraw on", u"cd"}},
    };
    for (const Case &c : cases) {
        items_heard.clear();
        run(c.lines);
        EXPECT_EQ(items_heard_texts(), c.heard) << std::string(c.lines.back().begin(), c.lines.back().end());
    }
    qw_set_window_long(l, GWL_WNDPROC, (int64_t)items_old_proc);
    // Wide rows and long items: 1023 units each, the next row from its own start; a pair that
    // would straddle the cut is left out whole.
    run({u"'F.L'⎕WS'Items'(2 2000⍴(2000⍴'a'),2000⍴'b')"});
    EXPECT_EQ(strings(l), (std::vector<std::u16string>{std::u16string(1023, u'a'), std::u16string(1023, u'b')}));
    run({u"'F.L'⎕WS'Items'((1022⍴'x'),⎕UCS 128512 98)((1022⍴'y'),⎕UCS 55357 56832 98)"});
    EXPECT_EQ(strings(l), (std::vector<std::u16string>{std::u16string(1022, u'x'), std::u16string(1022, u'y')}));
    EXPECT_EQ(run({u"⍴¨'F.L'⎕WG'Items'"}), " 1022  1022 \n");
}

// A List with SortItems: Items come back in the window's order, each from the first equal item
// (keeping its character width); a matrix stays a matrix. The reordering holds up when the heap
// moves at every allocation.
TEST_F(GuiItems, ASortedListHoldsItsItemsInTheWindowsOrder) {
    HarnessRun made = harness_run({u"'F.L'⎕WC'List'('SortItems' 1)('Items'((,'b')(,'a')(,'b')))"});
    EXPECT_TRUE(made.errors.empty());
    EXPECT_EQ(strings(window(u"F.L")), (std::vector<std::u16string>{u"a", u"b", u"b"}));
    Word *held = ws_ptr(gui_held_value(index(u"F.L"), GS_ITEMS));
    ASSERT_EQ(ws_array_count(held), 3);
    EXPECT_EQ(ws_array_data(held)[1], ws_array_data(held)[2]) << "duplicates are the first equal item";
    EXPECT_EQ(run({u"'F.L'⎕WG'Items'"}), " a  b  b \n");
    // Scalars, 32-bit characters and a matrix.
    uint64_t moves = 0;
    HarnessRun r = harness_run_shifted({u"'F.L'⎕WS'Items'('zz' 'y' ((⎕UCS 128512),'x') 'mm')"}, &moves);
    EXPECT_TRUE(r.errors.empty());
    EXPECT_GT(moves, 0u);
    EXPECT_EQ(held_items(u"F.L"), (std::vector<std::u32string>{U"mm", U"y", U"zz", U"\U0001F600x"}));
    held = ws_ptr(gui_held_value(index(u"F.L"), GS_ITEMS));
    EXPECT_EQ(ws_rank(ws_ptr(ws_array_data(held)[1])), 0) << "the scalar item as it was given";
    EXPECT_EQ(ws_elem_type(ws_ptr(ws_array_data(held)[3])), ET_CHAR32);
    run({u"'F.L'⎕WS'Items'(3 2⍴'zzaamm')"});
    EXPECT_EQ(held_items(u"F.L"), (std::vector<std::u32string>{U"aa", U"mm", U"zz"}));
    EXPECT_EQ(ws_rank(ws_ptr(gui_held_value(index(u"F.L"), GS_ITEMS))), 2);
}

// A List whose window refuses a string: LIMIT ERROR, the old items shown again, Items as they
// were; the window redraws again.
TEST_F(GuiItems, ARefusedStringLeavesTheOldItems) {
    run({u"'F.L'⎕WC'List'('Items'('one' 'two'))('Size' 100 120)"});
    QwHwnd l = window(u"F.L");
    qwt_listbox_capacity(3);
    HarnessRun r = harness_run({u"'F.L'⎕WS'Items'('a' 'bb' 'cc' 'dd')"});
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0].number, EN_LIMIT);
    EXPECT_EQ(strings(l), (std::vector<std::u16string>{u"one", u"two"}));
    EXPECT_EQ(run({u"'F.L'⎕WG'Items'"}), " one  two \n");
    EXPECT_EQ(shown(l), (std::vector<std::u16string>{u"one", u"two"}));
}

// DragListMove and DragListCopy's work: the window and Items in step.
TEST_F(GuiItems, MovingAndCopyingAnItem) {
    struct Case {
        Word from, to;
        int copy, answer;
        std::vector<std::u16string> after;
    } cases[] = {
        {0, 2, 0, 1, {u"Q", u"R", u"P", u"S"}},
        {3, 0, 1, 1, {u"P", u"S", u"Q", u"R", u"S"}},
        {2, 0, 0, 1, {u"P", u"R", u"Q", u"S"}},
        {1, 9, 0, 1, {u"P", u"R", u"S", u"Q"}},  // beyond the end: the last
        {1, 9, 1, 1, {u"P", u"Q", u"R", u"S", u"Q"}},
        {4, 0, 0, 0, {u"P", u"Q", u"R", u"S"}},  // no such item: nothing changes
    };
    for (const Case &c : cases) {
        run({u"'F.L'⎕WC'List'('Items'((,'P')(,'Q')(,'R')(,'S')))"});
        Word l = index(u"F.L");
        EXPECT_EQ(list_move_item(l, c.from, c.to, c.copy), c.answer);
        EXPECT_EQ(strings(window(u"F.L")), c.after) << c.from << " " << c.to << " " << c.copy;
        std::vector<std::u32string> items;
        for (const std::u16string &s : c.after) items.push_back(std::u32string(s.begin(), s.end()));
        EXPECT_EQ(held_items(u"F.L"), items);
    }
    // Items given as a matrix are left alone.
    run({u"'F.L'⎕WC'List'('Items'(2 1⍴'PQ'))"});
    EXPECT_EQ(list_move_item(index(u"F.L"), 0, 1, 0), 1);
    EXPECT_EQ(strings(window(u"F.L")), (std::vector<std::u16string>{u"P", u"Q"}));
}

// The item that best matches a typed text: a whole match at once, else the longest common
// start (the first of equals); a-z against A-Z, and unfolded too when case-sensitive.
TEST_F(GuiItems, FindingAnItemByWhatWasTyped) {
    run({u"'F.X'⎕WC'ComboEx'('Items'('Cherry' 'Chestnut' 'Date'))"});
    Word x = index(u"F.X");
    struct Case {
        const char32_t *typed;
        int case_sensitive;
        int64_t found;
    } cases[] = {
        {U"chest", 0, 1}, {U"d", 0, 2}, {U"z", 0, -1}, {U"che", 0, 0}, {U"CHERRY", 0, 0},
        {U"date", 0, 2},  {U"Che", 1, 0}, {U"che", 1, -1}, {U"Chestnuts", 0, 1}, {U"", 0, -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(textproc_find_item_prefix(x, c.typed, (Word)std::char_traits<char32_t>::length(c.typed), c.case_sensitive),
                  c.found)
            << std::string(c.typed, c.typed + std::char_traits<char32_t>::length(c.typed));
    run({u"'F.N'⎕WC'ComboEx'"});
    EXPECT_EQ(textproc_find_item_prefix(index(u"F.N"), U"a", 1, 0), -1);
}

// A ComboEx's items are callbacks (images too with an image list); the form answers with the
// text of Items, the image of ImageIndex and SelImageIndex and the indent of Indents.
TEST_F(GuiItems, AComboExAsksTheFormForItsItems) {
    run({u"'F.X'⎕WC'ComboEx'"});
    QwHwnd x = window(u"F.X");
    items_old_proc = (QwWndProc)qw_set_window_long(x, GWL_WNDPROC, (int64_t)items_spy_proc);
    items_heard.clear();
    run({u"'F.X'⎕WS'Items'('ab' 'cd')"});
    EXPECT_EQ(items_heard_texts(),
              (std::vector<std::u16string>{u"redraw off", u"callback 0 indent", u"redraw on", u"callback 1 indent"}));
    EXPECT_EQ(items_heard[1].wp, CBEIF_TEXT | CBEIF_INDENT);
    qw_set_window_long(x, GWL_WNDPROC, (int64_t)items_old_proc);
    EXPECT_EQ(strings(x, true), (std::vector<std::u16string>{u"ab", u"cd"}));
    // With an image list: images asked too.
    run({u"'F.I'⎕WC'ImageList'",
         u"'F.Y'⎕WC'ComboEx'('ImageListObj' 'F.I')('ImageIndex' 3 4)('SelImageIndex' 6)('Indents' 0 2)"});
    QwHwnd y = window(u"F.Y");
    items_old_proc = (QwWndProc)qw_set_window_long(y, GWL_WNDPROC, (int64_t)items_spy_proc);
    items_heard.clear();
    run({u"'F.Y'⎕WS'Items'('one' 'two')"});
    EXPECT_EQ(items_heard_texts(), (std::vector<std::u16string>{u"redraw off", u"callback 0 indent images", u"redraw on",
                                                                u"callback 1 indent images"}));
    qw_set_window_long(y, GWL_WNDPROC, (int64_t)items_old_proc);
    char16_t buf[COMCTL_TEXT_BUFFER];
    QwComboExItem got{CBEIF_TEXT | CBEIF_IMAGE | CBEIF_SELECTEDIMAGE | CBEIF_INDENT, 1, buf, COMCTL_TEXT_BUFFER, 0, 0, 0, 0, 0};
    ASSERT_EQ(qw_send(y, CBEM_GETITEMW, 0, (int64_t)(intptr_t)&got), 1);
    EXPECT_EQ(std::u16string(buf), u"two");
    int io = 1;  // ⎕IO: the indices are kept from 0
    EXPECT_EQ(got.image, 4 - io);
    EXPECT_EQ(got.selected_image, 4 - io) << "no SelImageIndex entry: the image";
    EXPECT_EQ(got.indent, 2);
    got.item = 0;
    ASSERT_EQ(qw_send(y, CBEM_GETITEMW, 0, (int64_t)(intptr_t)&got), 1);
    EXPECT_EQ(got.selected_image, 6 - io);
    EXPECT_EQ(got.indent, 0);
}

// A Spinner's Items set its limits and make it read-only; its text is the item of its value.
TEST_F(GuiItems, ASpinnersItemsAreItsLimits) {
    EXPECT_EQ(run({u"'F.P'⎕WC'Spinner'('Items'('lo' 'mid' 'high' 'max'))", u"'F.P'⎕WG'Limits' 'ReadOnly' 'Text'",
                   u"'F.P'⎕WS'Items'(10 20 30 40 50)", u"'F.P'⎕WG'Limits' 'ReadOnly'",
                   u"'F.P'⎕WS'ReadOnly' 0", u"'F.P'⎕WG'ReadOnly'"}),
              " 1 4  1  lo \n 1 5  1\n1\n");
}

}  // namespace
