// SelItems of a ListView and a TreeView: pushed to each item's selected state (a TreeView's in
// tree order, the last selected item becoming the caret item), read back from the controls as
// a Boolean vector, and following changes made to the controls themselves. SelText of an Edit:
// the control's selection from the value, single-line and multi-line, and read back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "guitest.h"
#include "host/controls/comctl.h"
#include "host/window/classes.h"
#include "memory/ws.h"

namespace {

struct ViewSelItems : ::testing::Test {
    void SetUp() override {
        guitest_begin();
        run({u"'F'⎕WC'Form' 'Views' (10 10) (300 400) ('Coord' 'Pixel')"});
    }
    void TearDown() override { guitest_end(); }
    static std::string run(const std::vector<std::u16string> &lines) { return guitest_run(lines); }
    static QwHwnd window(const char16_t *name) { return guitest_hwnd(guitest_index(name)); }

    // The selected states of a ListView's items, one character each.
    static std::string listview_states(QwHwnd w) {
        std::string out;
        for (int64_t i = 0, n = qw_send(w, LVM_GETITEMCOUNT, 0, 0); i < n; i++) {
            QwLvItem rec{};
            rec.mask = LVIF_STATE;
            rec.item = (int32_t)i;
            rec.state_mask = LVIS_SELECTED;
            qw_send(w, LVM_GETITEMW, 0, (int64_t)(intptr_t)&rec);
            out += rec.state & LVIS_SELECTED ? '1' : '0';
        }
        return out;
    }
    static void listview_select(QwHwnd w, int32_t item, bool on) {
        QwLvItem rec{};
        rec.mask = LVIF_STATE;
        rec.item = item;
        rec.state_mask = LVIS_SELECTED;
        rec.state = on ? LVIS_SELECTED : 0;
        qw_send(w, LVM_SETITEMW, 0, (int64_t)(intptr_t)&rec);
    }
    // A TreeView's items in pre-order, walked through the control's own links.
    static std::vector<QwTreeItem> tree_items(QwHwnd w) {
        std::vector<QwTreeItem> out;
        std::vector<QwTreeItem> pending;
        for (QwTreeItem t = (QwTreeItem)qw_send(w, TVM_GETNEXTITEM, TVGN_ROOT, 0); t;
             t = (QwTreeItem)qw_send(w, TVM_GETNEXTITEM, TVGN_NEXT, (int64_t)t))
            pending.push_back(t);
        std::vector<QwTreeItem> stack(pending.rbegin(), pending.rend());
        while (!stack.empty()) {
            QwTreeItem t = stack.back();
            stack.pop_back();
            out.push_back(t);
            std::vector<QwTreeItem> kids;
            for (QwTreeItem c = (QwTreeItem)qw_send(w, TVM_GETNEXTITEM, TVGN_CHILD, (int64_t)t); c;
                 c = (QwTreeItem)qw_send(w, TVM_GETNEXTITEM, TVGN_NEXT, (int64_t)c))
                kids.push_back(c);
            stack.insert(stack.end(), kids.rbegin(), kids.rend());
        }
        return out;
    }
    static std::string tree_states(QwHwnd w) {
        std::string out;
        for (QwTreeItem t : tree_items(w)) {
            QwTvItem rec{};
            rec.mask = TVIF_STATE | TVIF_HANDLE;
            rec.item = t;
            rec.state_mask = TVIS_SELECTED;
            qw_send(w, TVM_GETITEMW, 0, (int64_t)(intptr_t)&rec);
            out += rec.state & TVIS_SELECTED ? '1' : '0';
        }
        return out;
    }
    static QwTreeItem caret(QwHwnd w) { return (QwTreeItem)qw_send(w, TVM_GETNEXTITEM, TVGN_CARET, 0); }
};

TEST_F(ViewSelItems, AListViewsItemsFollowTheValueAndReadBack) {
    run({u"'F.V'⎕WC'ListView'('Items'(,¨'abcde'))('SelItems'(0 1 0 1 1))"});
    QwHwnd v = window(u"F.V");
    ASSERT_TRUE(v);
    EXPECT_EQ(listview_states(v), "01011");
    // Read back as a Boolean vector of the item count.
    EXPECT_EQ(run({u"'F.V'⎕WG'SelItems'", u"⎕DR'F.V'⎕WG'SelItems'"}), "0 1 0 1 1\n11\n");
    // Every item follows the new value: set ones stay, others are cleared; a scalar is the
    // first item's, and items the value lacks are cleared.
    struct Case {
        const char16_t *value;
        const char *states;
    } cases[] = {
        {u"1 0 0 1 0", "10010"}, {u"1", "10000"}, {u"0", "00000"}, {u"0 0 1", "00100"}, {u"⍬", "00000"},
    };
    for (const Case &c : cases) {
        listview_select(v, 4, true);
        run({std::u16string(u"'F.V'⎕WS'SelItems'(") + c.value + u")"});
        EXPECT_EQ(listview_states(v), c.states) << c.states;
    }
    // What the control holds is what reads back: a change made there, and new Items.
    listview_select(v, 1, true);
    listview_select(v, 3, true);
    EXPECT_EQ(run({u"F.V.SelItems"}), "0 1 0 1 0\n");
    run({u"'F.V'⎕WS'Items'(,¨'xyz')"});
    EXPECT_EQ(run({u"'F.V'⎕WG'SelItems'"}), "0 0 0\n");
    run({u"'F.E'⎕WC'ListView'"});
    EXPECT_EQ(run({u"⍴'F.E'⎕WG'SelItems'"}), "0\n");
}

TEST_F(ViewSelItems, ATreeViewsItemsInTreeOrderAndItsCaret) {
    // p (q (r) s) t: tree order p q r s t.
    run({u"'F.T'⎕WC'TreeView'('Items'(,¨'pqrst'))('Depth'(0 1 2 1 0))('SelItems'(0 0 1 0 1))"});
    QwHwnd t = window(u"F.T");
    ASSERT_TRUE(t);
    std::vector<QwTreeItem> items = tree_items(t);
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(tree_states(t), "00101");
    EXPECT_EQ(caret(t), items[4]) << "the last item set to 1 is the caret item";
    EXPECT_EQ(run({u"'F.T'⎕WG'SelItems'", u"⎕DR'F.T'⎕WG'SelItems'"}), "0 0 1 0 1\n11\n");
    run({u"'F.T'⎕WS'SelItems'(0 1 1 0 0)"});
    EXPECT_EQ(tree_states(t), "01100");
    EXPECT_EQ(caret(t), items[2]);
    // Cleared everywhere: the caret stays where it was.
    run({u"'F.T'⎕WS'SelItems'(0 0 0 0 0)"});
    EXPECT_EQ(tree_states(t), "00000");
    EXPECT_EQ(caret(t), items[2]);
    // New children come in at their place in tree order.
    run({u"'F.T'⎕WS'SelItems'(1 0 0 0 1)", u"2⎕NQ'F.T' 'AddChildren' 3 ('n1' 'n2')(0 0)"});
    EXPECT_EQ(run({u"'F.T'⎕WG'SelItems'"}), "1 0 0 0 0 0 1\n");
    run({u"'F.E'⎕WC'TreeView'"});
    EXPECT_EQ(run({u"⍴'F.E'⎕WG'SelItems'"}), "0\n");
}

// The control's own selection offsets, "start end".
static std::string edit_selection(QwHwnd w) {
    uint32_t start = 0, end = 0;
    qw_send(w, EM_GETSEL, (uint64_t)(uintptr_t)&start, (int64_t)(intptr_t)&end);
    return std::to_string(start) + " " + std::to_string(end);
}

TEST_F(ViewSelItems, AnEditsSelTextIsItsControlsSelection) {
    run({u"'F.E'⎕WC'Edit'('Text' 'hello world')",
         u"'F.M'⎕WC'Edit'('Style' 'Multi')('Text'('one' 'second' 'three'))"});
    QwHwnd e = window(u"F.E"), m = window(u"F.M");
    ASSERT_TRUE(e && m);
    EXPECT_EQ(edit_selection(e), "0 0") << "no SelText: the caret at the start";
    struct Case {
        const char16_t *name, *value;
        QwHwnd w;
        const char *offsets, *read;
    } cases[] = {
        {u"F.E", u"1 1", e, "0 0", "1 1\n"},
        {u"F.E", u"2 5", e, "1 4", "2 5\n"},    // the second to fourth characters
        {u"F.E", u"0 100", e, "0 11", "1 12\n"}, // below 1 is 1; the end limited to the text
        {u"F.M", u"(2 1)(2 100)", m, "5 11", " 2 1  2 7 \n"},  // the whole of line 2 (after CR LF)
        {u"F.M", u"(9 2)(9 100)", m, "14 18", " 3 2  3 6 \n"}, // the line limited to the last
        {u"F.M", u"(1 3)(3 2)", m, "2 14", " 1 3  3 2 \n"},
    };
    for (const Case &c : cases) {
        run({std::u16string(u"'") + c.name + u"'⎕WS'SelText'(" + c.value + u")"});
        EXPECT_EQ(edit_selection(c.w), c.offsets) << c.offsets;
        EXPECT_EQ(run({std::u16string(u"'") + c.name + u"'⎕WG'SelText'"}), c.read) << c.offsets;
    }
    // Given at creation, after the Text; a selection the control makes reads back.
    run({u"'F.X'⎕WC'Edit'('Text' 'abcdef')('SelText'(2 4))"});
    EXPECT_EQ(edit_selection(window(u"F.X")), "1 3");
    qw_send(window(u"F.X"), EM_SETSEL, 3, 6);
    EXPECT_EQ(run({u"F.X.SelText"}), "4 7\n");
}

}  // namespace

namespace {

TEST_F(ViewSelItems, AComboSelTextGoesToItsEditPart) {
    run({u"'F.C'⎕WC'Combo'('Style' 'DropEdit')('Text' 'typed text')('Items'('a' 'b'))", u"'F.C'⎕WS'SelText'(2 5)"});
    QwHwnd c = window(u"F.C");
    uint32_t start = 99, end = 99;
    int64_t got = qw_send(c, CB_GETEDITSEL, (uint64_t)(uintptr_t)&start, (int64_t)(intptr_t)&end);
    EXPECT_NE(got, CB_ERR);
    EXPECT_EQ(start, 1u);
    EXPECT_EQ(end, 4u);
    EXPECT_EQ(run({u"'F.C'⎕WG'SelText'"}), "2 5\n");
    run({u"'F.C'⎕WS'SelText'(0 1)"});
    EXPECT_EQ(run({u"'F.C'⎕WG'SelText'"}), "1 1\n") << "numbers below 2 are the start";
    run({u"'F.X'⎕WC'ComboEx'('Style' 'DropEdit')('Text' 'abcdef')('Items'('a' 'b'))", u"'F.X'⎕WS'SelText'(3 5)"});
    QwHwnd edit = (QwHwnd)qw_send(window(u"F.X"), CBEM_GETEDITCONTROL, 0, 0);
    ASSERT_TRUE(edit);
    qw_send(edit, EM_GETSEL, (uint64_t)(uintptr_t)&start, (int64_t)(intptr_t)&end);
    EXPECT_EQ(start, 2u);
    EXPECT_EQ(end, 4u);
}

}  // namespace
