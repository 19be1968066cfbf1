// The item mouse events of a TreeView and a ListView (ItemDown, ItemUp, ItemDblClick) raised
// from the controls' own mouse messages for the item under the point, the Calendar's mouse
// events with their hit codes and date numbers, item states with their check images, a tree
// item's image, and the tree views' hit test over their painted rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/views/lvtv.h"
#include "controls/views/treeview.h"
#include "gui/events/evinput.h"
#include "guitest.h"
#include "host/controls/comctl.h"
#include "host/window/classes.h"
#include "host/window/input.h"
#include "host/window/qwin_test.h"
#include "memory/ws.h"

namespace {

struct ViewItems : ::testing::Test {
    void SetUp() override {
        guitest_begin();
        run({u"'F'⎕WC'Form' 'Views' (10 10) (300 400) ('Coord' 'Pixel')", u"'F'⎕WS'Event' 'Select' 1", u"log←⍬",
             u"note←{log,←⊂1↓⍵ ⋄ 1}"});
    }
    void TearDown() override { guitest_end(); }
    static std::string run(const std::vector<std::u16string> &lines) { return guitest_run(lines); }
    static QwHwnd window(const char16_t *name) { return guitest_hwnd(guitest_index(name)); }
    // The callbacks of what the window was sent, run; what they noted.
    static std::string noted() {
        qwt_pump();
        run({u"⎕NQ'F' 'Select'", u"r←⎕DQ'F'"});
        return harness_shown({u"log", u"log←⍬"});
    }
    static int64_t at(int32_t x, int32_t y) { return (int64_t)((uint32_t)y << 16 | (uint32_t)x); }
    // The middle of row k as the views paint their rows.
    static int32_t row_y(int32_t k) { return 1 + k * QW_LIST_ITEM_HEIGHT + QW_LIST_ITEM_HEIGHT / 2; }
};

// The rows of an outline p (q (r) s) t, as painted from the top in pre-order.
const char16_t *const TREE = u"'F.T'⎕WC'TreeView'('Items'(,¨'pqrst'))('Depth'(0 1 2 1 0))('Posn' 0 0)('Size' 200 150)";
const char16_t *const EVENTS = u"⎕WS'Event'('ItemDown' 'note')('ItemUp' 'note')('ItemDblClick' 'note')";

TEST_F(ViewItems, AClickOnAnItemRaisesItsItemEvents) {
    run({TREE, std::u16string(u"'F.T'") + EVENTS,
         u"'F.V'⎕WC'ListView'('Items'(,¨'abcd'))('Posn' 0 200)('Size' 200 150)", std::u16string(u"'F.V'") + EVENTS});
    struct Case {
        const char16_t *view;
        uint32_t down, up;
        int32_t x, row;
        const char *noted;  // event, item (from ⎕IO), button, shift state, hit flags
    };
    const Case cases[] = {
        {u"F.T", WM_LBUTTONDOWN, WM_LBUTTONUP, 40, 2, "  ItemDown  3 1 0 4   ItemUp  3 1 0 4 \n"},
        {u"F.T", WM_RBUTTONDOWN, WM_RBUTTONUP, 5, 1, "  ItemDown  2 2 0 8   ItemUp  2 2 0 8 \n"},  // on the indent
        {u"F.T", WM_MBUTTONDBLCLK, 0, 40, 0, "  ItemDblClick  1 4 0 4 \n"},
        {u"F.T", WM_LBUTTONDOWN, WM_LBUTTONUP, 40, 7, "\n"},  // below the items: nothing
        {u"F.V", WM_LBUTTONDOWN, WM_LBUTTONUP, 20, 1, "  ItemDown  2 1 0 14   ItemUp  2 1 0 14 \n"},
        {u"F.V", WM_LBUTTONDBLCLK, 0, 20, 3, "  ItemDblClick  4 1 0 14 \n"},
        {u"F.V", WM_RBUTTONDOWN, 0, 20, 6, "\n"},
    };
    for (const Case &c : cases) {
        QwHwnd w = window(c.view);
        qw_send(w, c.down, 0, at(c.x, row_y(c.row)));
        if (c.up) qw_send(w, c.up, 0, at(c.x, row_y(c.row)));
        EXPECT_EQ(noted(), c.noted) << (c.view[2] == u'T' ? "tree" : "list") << " row " << c.row;
    }
    // A left press on a tree item selects it (as the one before it) and makes it the caret.
    QwHwnd w = window(u"F.T");
    qw_send(w, WM_LBUTTONDOWN, 0, at(40, row_y(3)));
    noted();
    EXPECT_EQ((QwTreeItem)qw_send(w, TVM_GETNEXTITEM, TVGN_CARET, 0), tree_item_handle(guitest_index(u"F.T"), 3));
    EXPECT_EQ(harness_shown({u"'F.T'⎕WG'SelItems'"}), "0 0 1 1 0\n");
}

TEST_F(ViewItems, ATreeFindsTheRowUnderAPoint) {
    run({TREE});
    QwHwnd w = window(u"F.T");
    Word t = guitest_index(u"F.T");
    struct Case {
        int32_t x, y;
        uint32_t flags;
        int32_t item;  // -1: none
    };
    const Case cases[] = {
        {40, row_y(2), TVHT_ONITEMLABEL, 2}, {5, row_y(2), TVHT_ONITEMINDENT, 2}, {147, row_y(1), TVHT_ONITEMRIGHT, 1},
        {40, row_y(5), TVHT_NOWHERE, -1},    {40, -3, TVHT_ABOVE, -1},            {-2, row_y(0), TVHT_TOLEFT, -1},
        {400, 500, TVHT_TORIGHT | TVHT_BELOW, -1},
    };
    for (const Case &c : cases) {
        QwTvHitTestInfo hit{{c.x, c.y}, 0, 0};
        QwTreeItem item = (QwTreeItem)qw_send(w, TVM_HITTEST, 0, (int64_t)(intptr_t)&hit);
        EXPECT_EQ(hit.flags, c.flags) << c.x << "," << c.y;
        EXPECT_EQ(item, hit.item);
        EXPECT_EQ(item, c.item < 0 ? 0 : tree_item_handle(t, c.item)) << c.x << "," << c.y;
    }
    // Files dropped on a tree item report it.
    qw_drag_accept_files(w, true);
    ASSERT_TRUE(qwt_drop_files(w, 40, row_y(3), {u"/a"}));
    QwMsg m;
    ASSERT_TRUE(qw_peek(&m, w, WM_DROPFILES, WM_DROPFILES, 1));
    run({u"'F.T'⎕WS'Event' 'DropFiles' 'note'"});
    EXPECT_EQ(qdq_drop_files(t, m.wparam), 1);
    qw_drag_finish(m.wparam);
    EXPECT_EQ(noted(), "  DropFiles   /a   4 0 \n");
}

TEST_F(ViewItems, ACalendarClickReportsWhatIsUnderIt) {
    run({u"'F.C'⎕WC'Calendar'('Posn' 0 0)('Size' 200 240)('SelDate'(45152 45152))",
         u"'F.C'⎕WS'Event'('CalendarDown' 'note')('CalendarUp' 'note')"});
    QwHwnd w = window(u"F.C");
    // The first point of the window whose hit test answers what is looked for.
    auto find = [&](uint32_t hit, int32_t day, QwPoint *p) {
        for (int32_t y = 0; y < 200; y++)
            for (int32_t x = 0; x < 240; x++) {
                QwMcHitTest t{};
                t.size = sizeof t;
                t.pt = {x, y};
                qw_send(w, MCM_HITTEST, 0, (int64_t)(intptr_t)&t);
                if (t.hit == hit && (!day || comctl_day_number(t.st) == day)) {
                    *p = t.pt;
                    return true;
                }
            }
        return false;
    };
    QwPoint p;
    ASSERT_TRUE(find(MCHT_TITLEYEAR, 0, &p));
    qw_send(w, WM_LBUTTONDOWN, 0, at(p.x, p.y));
    EXPECT_EQ(noted(), "  CalendarDown  0 1 0 11 \n");
    ASSERT_TRUE(find(MCHT_TITLEMONTH, 0, &p));
    qw_send(w, WM_RBUTTONUP, 0, at(p.x, p.y));
    EXPECT_EQ(noted(), "  CalendarUp  0 2 0 10 \n");
    ASSERT_TRUE(find(MCHT_CALENDARDATE, 45152, &p));
    EXPECT_EQ(calendar_mouse_event(guitest_index(u"F.C"), WM_LBUTTONDOWN, 0, at(p.x, p.y)), 45152);
    EXPECT_EQ(noted(), "  CalendarDown  45152 1 0 2 \n");
    run({u"'F.C'⎕WS'SelDate'(60 60)"});
    ASSERT_TRUE(find(MCHT_CALENDARDATE, 60, &p));
    qw_send(w, WM_LBUTTONUP, 0, at(p.x, p.y));
    EXPECT_EQ(noted(), "  CalendarUp  60 1 0 2 \n");
    ASSERT_TRUE(find(MCHT_CALENDARDAY, 0, &p));
    EXPECT_GE(calendar_mouse_event(guitest_index(u"F.C"), WM_LBUTTONDOWN, 0, at(p.x, p.y)), 0);
    noted();
    // The hit codes by the control's answers.
    const uint32_t hits[] = {MCHT_CALENDARBK, MCHT_CALENDARDATE, MCHT_CALENDARDATENEXT, MCHT_CALENDARDATEPREV,
                             MCHT_CALENDARDAY, MCHT_CALENDARWEEKNUM, MCHT_TITLEBK, MCHT_TITLEBTNNEXT,
                             MCHT_TITLEBTNPREV, MCHT_TITLEMONTH, MCHT_TITLEYEAR};
    for (int32_t k = 0; k < 11; k++) EXPECT_EQ(calendar_hit_code(hits[k]), k + 1);
    EXPECT_EQ(calendar_hit_code(MCHT_TODAYLINK), 0);
    EXPECT_EQ(calendar_hit_code(MCHT_NOWHERE), 0);
}

TEST_F(ViewItems, StatesKeepTheCheckImageAndATreesExpansion) {
    run({TREE, u"'F.V'⎕WC'ListView'('Items'(,¨'abcd'))('Posn' 0 200)('Size' 200 150)"});
    QwHwnd tw = window(u"F.T"), lw = window(u"F.V");
    Word t = guitest_index(u"F.T"), v = guitest_index(u"F.V");
    auto tree_raw = [&](int32_t item) {
        QwTvItem rec{};
        rec.mask = TVIF_STATE | TVIF_HANDLE;
        rec.item = tree_item_handle(t, item);
        rec.state_mask = 0xFFFF;
        qw_send(tw, TVM_GETITEMW, 0, (int64_t)(intptr_t)&rec);
        return rec.state;
    };
    auto list_raw = [&](int32_t item) {
        QwLvItem rec{};
        rec.mask = LVIF_STATE;
        rec.item = item;
        rec.state_mask = 0xFFFF;
        qw_send(lw, LVM_GETITEMW, 0, (int64_t)(intptr_t)&rec);
        return rec.state;
    };
    EXPECT_EQ(lvtv_set_item_state(v, 2, 0x1000 | LVIS_SELECTED), 0);
    EXPECT_EQ(list_raw(2), 0x2000u | LVIS_SELECTED) << "checked image";
    EXPECT_EQ(lvtv_item_state(v, 2), 0x1000 | (int32_t)LVIS_SELECTED);
    EXPECT_EQ(lvtv_set_item_state(v, 2, 0), 0x2002) << "the old raw state";
    EXPECT_EQ(list_raw(2), 0x1000u) << "unchecked image";
    EXPECT_EQ(lvtv_item_state(v, 2), 0);
    EXPECT_EQ(lvtv_item_state(v, 4), -1);
    EXPECT_EQ(lvtv_set_item_state(v, 4, 0), -1);
    // A tree item's 0x20 expands it, and its absence collapses it again.
    EXPECT_EQ(lvtv_set_item_state(t, 1, 0x1020), 0);
    EXPECT_EQ(tree_raw(1), 0x2000u | TVIS_EXPANDED);
    EXPECT_EQ(lvtv_item_state(t, 1), 0x1020);
    EXPECT_EQ(lvtv_set_item_state(t, 1, 0), 0x2020);
    EXPECT_EQ(tree_raw(1) & TVIS_EXPANDED, 0u);
    EXPECT_EQ(lvtv_item_state(t, 5), -1);
    // A tree item's image: the control's and the item's entries of the image properties.
    run({u"'F.T'⎕WS'ImageIndex'(1 2 3 4 5)", u"'F.T'⎕WS'SelImageIndex'(5 4 3 2 1)"});
    EXPECT_EQ(harness_shown({u"2⎕NQ'F.T' 'SetItemImage' 2 7", u"'F.T'⎕WG'ImageIndex'", u"'F.T'⎕WG'SelImageIndex'"}),
              "1\n1 7 3 4 5\n5 7 3 2 1\n");
    QwTvItem rec{};
    rec.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_HANDLE;
    rec.item = tree_item_handle(t, 1);
    qw_send(tw, TVM_GETITEMW, 0, (int64_t)(intptr_t)&rec);
    EXPECT_EQ(rec.image, 6);
    EXPECT_EQ(rec.selected_image, 6);
    EXPECT_EQ(tv_set_item_image(t, 9, 1), -1);
}

}  // namespace
