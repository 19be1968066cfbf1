// Items of TreeView and ListView on qwin's models: the outline a tree is built into from Items
// and Depth with its images, the refill's redraw switch and a refused insertion, the item table
// by pre-order position, AddItems, AddChildren, DeleteItems and DeleteChildren with the four
// properties kept in step, and a list view's items, report columns and label edits answered by
// callback from the properties.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "controls/views/listview.h"
#include "controls/views/treeview.h"
#include "err.h"
#include "guitest.h"
#include "host/controls/comctl.h"
#include "syserr.h"

namespace {

struct GuiViews : ::testing::Test {
    void SetUp() override {
        guitest_begin();
        run({u"'F'⎕WC'Form' 'Views' (10 10) (300 400) ('Coord' 'Pixel')", u"⎕IO←0"});
    }
    void TearDown() override {
        qwt_treeview_capacity(0);
        qwt_listview_capacity(0);
        tree_table_alloc = malloc;
        sys_error_hook = nullptr;
        guitest_end();
    }
    static std::string run(const std::vector<std::u16string> &lines) { return guitest_run(lines); }
    static Word index(const char16_t *name) { return guitest_index(name); }
    static QwHwnd window(const char16_t *name) { return guitest_hwnd(index(name)); }
    static QwTreeItem next(QwHwnd w, uint32_t how, QwTreeItem t) { return (QwTreeItem)qw_send(w, TVM_GETNEXTITEM, how, (int64_t)t); }
    static QwTvItem item_of(QwHwnd w, QwTreeItem t, char16_t *buf) {
        QwTvItem rec{TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN | TVIF_PARAM, t, 0, 0, buf, 64, 0, 0, 0, 0};
        qw_send(w, TVM_GETITEMW, 0, (int64_t)(intptr_t)&rec);
        return rec;
    }
    // The items in pre-order, each as show(item, its record, its text), blank-separated.
    template <typename F> static std::string each_item(QwHwnd w, F show) {
        std::string out;
        for (QwTreeItem t = next(w, TVGN_ROOT, 0); t; t = tree_next_preorder(w, t)) {
            char16_t buf[64];
            QwTvItem rec = item_of(w, t, buf);
            std::string text;
            for (const char16_t *p = buf; *p; p++) text += (char)*p;
            out += (out.empty() ? "" : " ") + show(t, rec, text);
        }
        return out;
    }
    // The tree, each item as its text (asked of the form) after a dot per level of depth, with
    // + for an expand button.
    static std::string outline(QwHwnd w) {
        return each_item(w, [&](QwTreeItem t, const QwTvItem &rec, const std::string &text) {
            return std::string((size_t)tree_ancestors(w, t), '.') + text + (rec.children ? "+" : "");
        });
    }
    // Every item's image and selected image.
    static std::string images(QwHwnd w) {
        return each_item(w, [](QwTreeItem, const QwTvItem &rec, const std::string &) {
            return std::to_string(rec.image) + "/" + std::to_string(rec.selected_image);
        });
    }
    // The tree T (p with child q, r with children s and t), shown or left without a size (so
    // that nothing paints it between the lines a test runs).
    static std::string tree_t(bool shown = true) {
        return run({u"'F.T'⎕WC'TreeView'('Items'(,¨'pqrst'))('Depth'(0 1 0 1 1))" +
                    std::u16string(shown ? u"('Posn' 0 0)('Size' 200 150)" : u"('Size' 0 0)")});
    }
};

// ---- Filling a tree ----

TEST_F(GuiViews, TreeBuiltFromItemsAndDepthAsksForItsTexts) {
    tree_t();
    QwHwnd w = window(u"F.T");
    EXPECT_EQ(outline(w), "p+ .q r+ .s .t");
    // Every item keeps no text of its own: the form answers by the item's position.
    QwTreeItem s = tree_item_handle(index(u"F.T"), 3);
    char16_t buf[64];
    EXPECT_EQ(item_of(w, s, buf).param, 3);
    QwNmTvDispInfo nm{};
    nm.hdr.code = TVN_GETDISPINFOW;
    nm.item.mask = TVIF_TEXT;
    nm.item.item = s;
    nm.item.text = buf;
    nm.item.text_max = 64;
    int64_t answer = -1;
    ASSERT_EQ(treeview_on_notify(index(u"F.T"), &nm.hdr, &answer), 1);
    EXPECT_EQ(std::u16string(buf), u"s");
    // What the window paints is asked of the form too.
    qwt_pump();
    std::vector<std::u16string> painted;
    for (const QwDraw &d : qw_display_list(w))
        if (d.kind == QW_DRAW_TEXT) painted.push_back(d.text);
    EXPECT_EQ(painted, (std::vector<std::u16string>{u"p", u"q", u"r", u"s", u"t"}));
}

TEST_F(GuiViews, TreeImagesFromImageIndexAndSelImageIndex) {
    struct Case {
        const char16_t *props;
        const char *shown;
    } cases[] = {
        {u"('ImageIndex' 5)", "5/5 5/5 5/5"},                             // one value for all
        {u"('ImageIndex' (1 2))", "1/1 2/2 0/0"},                         // 0 past its end
        {u"('ImageIndex' (1 2 3))('SelImageIndex' 7)", "1/7 2/7 3/7"},    // a selected image for all
    };
    for (const Case &c : cases) {
        run({u"'F.I'⎕WC'TreeView'('Items'(,¨'abc'))('Depth'(0 1 1))" + std::u16string(c.props)});
        EXPECT_EQ(images(window(u"F.I")), c.shown) << std::string(c.shown);
    }
}

// The refill: redraw off, every item deleted, then redraw on unless Redraw is 0.
std::vector<std::string> views_heard;
QwWndProc views_old_proc;
int64_t views_spy_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == WM_SETREDRAW) views_heard.push_back(wp ? "redraw on" : "redraw off");
    if (msg == TVM_DELETEITEM && (QwTreeItem)lp == TVI_ROOT) views_heard.push_back("delete all");
    return qw_call_window_proc(views_old_proc, h, msg, wp, lp);
}

TEST_F(GuiViews, TreeRefillSwitchesRedrawAndARefusedOnePutsTheOldItemsBack) {
    tree_t();
    QwHwnd w = window(u"F.T");
    views_old_proc = (QwWndProc)qw_set_window_long(w, GWL_WNDPROC, (int64_t)views_spy_proc);
    views_heard.clear();
    run({u"'F.T'⎕WS'Items'(,¨'ab')"});
    EXPECT_EQ(views_heard, (std::vector<std::string>{"redraw off", "delete all", "redraw on"}));
    EXPECT_EQ(outline(w), "a+ .b");
    run({u"'F.T'⎕WS'Redraw' 0"});
    views_heard.clear();
    run({u"'F.T'⎕WS'Items'(,¨'xy')"});
    EXPECT_EQ(views_heard, (std::vector<std::string>{"redraw off", "delete all"}));
    run({u"'F.T'⎕WS'Redraw' 1"});
    qw_set_window_long(w, GWL_WNDPROC, (int64_t)views_old_proc);
    // The control takes three items: five are refused, the two before are shown again.
    qwt_treeview_capacity(3);
    HarnessRun r = harness_run({u"'F.T'⎕WS'Items'(,¨'abcde')"});
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0].number, 10);
    EXPECT_EQ(run({u"'F.T'⎕WG'Items'"}), " x  y \n");
    EXPECT_EQ(outline(w), "x+ .y");
}

// ---- The item table ----

TEST_F(GuiViews, ItemTableMapsPositionsAndIsDroppedByEveryChange) {
    tree_t(false);
    Word t = index(u"F.T");
    QwHwnd w = window(u"F.T");
    std::vector<QwTreeItem> order;
    for (QwTreeItem x = next(w, TVGN_ROOT, 0); x; x = tree_next_preorder(w, x)) order.push_back(x);
    ASSERT_EQ(order.size(), 5u);
    for (int32_t i = 0; i < 5; i++) {
        EXPECT_EQ(tree_item_handle(t, i), order[(size_t)i]);
        char16_t buf[64];
        EXPECT_EQ(item_of(w, order[(size_t)i], buf).param, i);
    }
    EXPECT_EQ(tree_item_handle(t, 5), 0u);
    EXPECT_EQ(tree_item_handle(t, -1), 0u);
    EXPECT_NE(wprop_get((uint64_t)w, WPROP_TREE_ITEMS), 0u);
    run({u"2⎕NQ'F.T' 'AddItems' 2 (,'u') 0"});
    EXPECT_EQ(wprop_get((uint64_t)w, WPROP_TREE_ITEMS), 0u);
    QwTreeItem u = next(w, TVGN_NEXT, order[2]);
    EXPECT_EQ(tree_item_param(t, u), 5);  // the table is built first
    EXPECT_NE(wprop_get((uint64_t)w, WPROP_TREE_ITEMS), 0u);
    run({u"2⎕NQ'F.T' 'DeleteItems' 5"});
    EXPECT_EQ(wprop_get((uint64_t)w, WPROP_TREE_ITEMS), 0u);
    // A table that cannot be had is system error 145.
    tree_table_alloc = [](size_t) -> void * { return nullptr; };
    static RecoveryPoint point;
    sys_error_hook = [](int code) { err_jump(&point, code); };
    EXPECT_EQ(err_try(&point, [&] { tree_item_handle(t, 0); }), 145);
}

// ---- The methods ----

TEST_F(GuiViews, AddItemsAndAddChildrenSpliceTheProperties) {
    tree_t();
    QwHwnd w = window(u"F.T");
    run({u"'F.T'⎕WS'ImageIndex' (1 2 3 4 5)"});
    EXPECT_EQ(run({u"2⎕NQ'F.T' 'AddItems' 2 (,'u') 0"}), "5\n");
    EXPECT_EQ(outline(w), "p+ .q r+ .s .t u");
    EXPECT_EQ(run({u"'F.T'⎕WG'Depth'", u"'F.T'⎕WG'ImageIndex'"}), "0 1 0 1 1 0\n1 2 3 4 5 0\n");
    EXPECT_EQ(run({u"⊃,/'F.T'⎕WG'Items'"}), "pqrstu\n");
    EXPECT_EQ(run({u"2⎕NQ'F.T' 'AddChildren' 0 ('n1' 'n2') (0 0) (8 9)"}), "2\n");
    EXPECT_EQ(outline(w), "p+ .q .n1 .n2 r+ .s .t u");
    EXPECT_EQ(run({u"'F.T'⎕WG'Depth'", u"'F.T'⎕WG'ImageIndex'"}), "0 1 1 1 0 1 1 0\n1 2 8 9 3 4 5 0\n");
    // No position: first at the top level.
    EXPECT_EQ(run({u"2⎕NQ'F.T' 'AddItems' ⍬ (,'v')"}), "0\n");
    EXPECT_EQ(outline(w), "v p+ .q .n1 .n2 r+ .s .t u");
    EXPECT_EQ(run({u"⊃,/'F.T'⎕WG'Items'"}), "vpqn1n2rstu\n");
    // An empty tree takes the new items at the top whatever the position.
    run({u"'F.E'⎕WC'TreeView'"});
    EXPECT_EQ(run({u"2⎕NQ'F.E' 'AddItems' 3 (,¨'ab') (0 1)"}), "0\n");
    EXPECT_EQ(outline(window(u"F.E")), "a+ .b");
    EXPECT_EQ(run({u"'F.E'⎕WG'Depth'"}), "0 1\n");
}

TEST_F(GuiViews, OneImageIndexSpreadsOverTheItemsItGains) {
    tree_t();
    run({u"'F.T'⎕WS'ImageIndex' 4", u"2⎕NQ'F.T' 'AddItems' 4 (,'u') 0 7"});
    EXPECT_EQ(run({u"'F.T'⎕WG'ImageIndex'"}), "4 4 4 4 4 7\n");
    EXPECT_EQ(images(window(u"F.T")), "4/4 4/4 4/4 4/4 4/4 7/7");
}

TEST_F(GuiViews, DeleteItemsAndDeleteChildren) {
    tree_t();
    QwHwnd w = window(u"F.T");
    EXPECT_EQ(run({u"2⎕NQ'F.T' 'DeleteChildren' 2"}), "2\n");
    EXPECT_EQ(outline(w), "p+ .q r");
    EXPECT_EQ(run({u"'F.T'⎕WG'Depth'", u"⊃,/'F.T'⎕WG'Items'"}), "0 1 0\npqr\n");
    // q has no following sibling: only it goes.
    EXPECT_EQ(run({u"2⎕NQ'F.T' 'DeleteItems' 1 2"}), "1\n");
    EXPECT_EQ(outline(w), "p r");
    EXPECT_EQ(run({u"2⎕NQ'F.T' 'DeleteItems' 0 2", u"⍴'F.T'⎕WG'Items'"}), "2\n0\n");
    // Negative places and counts change nothing.
    tree_t();
    EXPECT_EQ(run({u"2⎕NQ'F.T' 'DeleteItems' 0 ¯1", u"2⎕NQ'F.T' 'DeleteChildren' ¯3"}), "¯1\n¯1\n");
    EXPECT_EQ(outline(window(u"F.T")), "p+ .q r+ .s .t");
}

// ---- List views ----

TEST_F(GuiViews, ListViewItemsAndReportCellsAnsweredFromTheProperties) {
    run({u"'F.V'⎕WC'ListView'('Items'(,¨'ab'))('ReportInfo'(2 3⍴'x' 'y' 'z' 1 2.5 3))('View' 'Report')"});
    QwHwnd w = window(u"F.V");
    EXPECT_EQ(listview_column_count(w), 4);
    auto cell = [&](int32_t item, int32_t sub) {
        char16_t buf[64] = {0};
        QwLvItem it{LVIF_TEXT, item, sub, 0, 0, buf, 64, 0, 0, 0};
        qw_send(w, LVM_GETITEMW, 0, (int64_t)(intptr_t)&it);
        return std::u16string(buf);
    };
    EXPECT_EQ(cell(0, 0), u"a");
    EXPECT_EQ(cell(1, 0), u"b");
    EXPECT_EQ(cell(0, 3), u"z");
    EXPECT_EQ(cell(1, 2), u"2.5");
    for (int32_t i = 0; i < 2; i++) {
        QwLvItem it{LVIF_IMAGE | LVIF_PARAM, i, 0, 0, 0, nullptr, 0, 0, 0, 0};
        qw_send(w, LVM_GETITEMW, 0, (int64_t)(intptr_t)&it);
        EXPECT_EQ(it.param, i);
        EXPECT_EQ(it.image, -1);  // asked of the form: no ImageIndex
    }
    // New items are asked for their cells again.
    run({u"'F.V'⎕WS'Items'(,¨'cd')"});
    EXPECT_EQ(cell(1, 0), u"d");
    EXPECT_EQ(cell(1, 1), u"1");
}

TEST_F(GuiViews, ListViewColumnsKeepWidthsAndFollowTitlesAndAlignment) {
    run({u"'F.V'⎕WC'ListView'('Items'(,¨'ab'))('ReportInfo'(2 2⍴1 2 3 4))('ColTitles'(,¨'ABC'))"
         u"('ColTitleAlign'('Right' 'Center' 'TopRight'))"});
    QwHwnd w = window(u"F.V");
    auto column = [&](int32_t i) {
        char16_t buf[64] = {0};
        QwLvColumn c{LVCF_FMT | LVCF_WIDTH | LVCF_TEXT, 0, 0, buf, 64, 0};
        qw_send(w, LVM_GETCOLUMNW, (uint64_t)i, (int64_t)(intptr_t)&c);
        std::string s = std::to_string(c.fmt) + " " + std::to_string(c.cx) + " ";
        for (const char16_t *p = buf; *p; p++) s += (char)*p;
        return s;
    };
    ASSERT_EQ(listview_column_count(w), 3);
    EXPECT_EQ(column(0), "0 100 A");  // column 0 always left
    EXPECT_EQ(column(1), "2 100 B");
    EXPECT_EQ(column(2), "1 100 C");
    qw_send(w, LVM_SETCOLUMNWIDTH, 1, 55);
    run({u"'F.V'⎕WS'ColTitleAlign'('Left' 'Left' 'Bottom')", u"'F.V'⎕WS'ColTitles'(,¨'XYZ')"});
    EXPECT_EQ(column(1), "0 55 Y");
    EXPECT_EQ(column(2), "2 100 Z");
    // Another number of columns makes them all again.
    run({u"'F.V'⎕WS'ReportInfo'(2 1⍴5 6)"});
    ASSERT_EQ(listview_column_count(w), 2);
    EXPECT_EQ(column(1), "0 55 Y");
    // Widths that add up to 0 become 100 each.
    qw_send(w, LVM_SETCOLUMNWIDTH, 0, 0);
    qw_send(w, LVM_SETCOLUMNWIDTH, 1, 0);
    listview_reset_columns(index(u"F.V"));
    EXPECT_EQ(column(0), "0 100 X");
    EXPECT_EQ(column(1), "0 100 Y");
}

TEST_F(GuiViews, EditedLabelsGoIntoACopyOfItems) {
    run({u"'F.V'⎕WC'ListView'('Items'(,¨'abc'))", u"keep←'F.V'⎕WG'Items'"});
    EXPECT_EQ(run({u"2⎕NQ'F.V' 'EndEditLabel' 1 'B2'"}), "1\n");
    EXPECT_EQ(run({u"⊃,/'F.V'⎕WG'Items'", u"⊃,/keep"}), "aB2c\nabc\n");
    char16_t buf[64] = {0};
    QwLvItem it{LVIF_TEXT, 1, 0, 0, 0, buf, 64, 0, 0, 0};
    qw_send(window(u"F.V"), LVM_GETITEMW, 0, (int64_t)(intptr_t)&it);
    EXPECT_EQ(std::u16string(buf), u"B2");
    tree_t();
    EXPECT_EQ(run({u"2⎕NQ'F.T' 'EndEditLabel' 3 'S'", u"⊃,/'F.T'⎕WG'Items'"}), "1\npqrSt\n");
    EXPECT_EQ(outline(window(u"F.T")), "p+ .q r+ .S .t");
}

}  // namespace
