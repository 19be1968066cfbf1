// The item mouse events of a TreeView and a ListView (ItemDown, ItemUp, ItemDblClick) raised
// from the controls' own mouse messages for the item under the point, the Calendar's mouse
// events with their hit codes and date numbers, item states with their check images, a tree
// item's image, and the tree views' hit test over their painted rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/views/lvgroups.h"
#include "controls/views/lvtv.h"
#include "controls/views/treeview.h"
#include "gui/events/evinput.h"
#include "guitest.h"
#include "host/controls/comctl.h"
#include "host/controls/ctlface.h"
#include "host/window/classes.h"
#include "host/window/input.h"
#include "host/window/qwin_test.h"
#include "host/draw/gdi.h"
#include "host/draw/syscolor.h"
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
    // With check boxes the list draws each item's box: the checked one's mark differs.
    qw_send(lw, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_CHECKBOXES, LVS_EX_CHECKBOXES);
    auto box = [&](int32_t item) {
        qw_invalidate_rect(lw, nullptr, true);
        qw_update_window(lw);
        QwPoint o = qw_client_origin(lw);
        std::vector<std::string> seen;
        for (const QwDraw &d : qw_display_list(lw))
            if (d.kind != QW_DRAW_TEXT && d.box.left >= o.x + 3 && d.box.right <= o.x + 3 + CTLFACE_GLYPH &&
                d.box.top >= o.y + 1 + item * QW_LIST_ITEM_HEIGHT && d.box.bottom <= o.y + 1 + (item + 1) * QW_LIST_ITEM_HEIGHT)
                seen.push_back(std::to_string(d.kind) + ":" + std::to_string(d.box.left) + "," + std::to_string(d.box.top));
        return seen;
    };
    EXPECT_TRUE(box(1).empty()) << "no state image: no box";
    std::vector<std::string> clear = box(2);
    EXPECT_FALSE(clear.empty()) << "unchecked";
    lvtv_set_item_state(v, 2, 0x1000);
    EXPECT_GT(box(2).size(), clear.size()) << "the checked one's mark";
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

// HeaderImageIndex marks the report's column headers: a sort arrow drawn left of the title, or
// an image of the header's list; a value past the columns or out of range leaves none.
TEST_F(ViewItems, HeaderMarksComeFromHeaderImageIndex) {
    run({u"'F.V'⎕WC'ListView'('Items'(,¨'abc'))('ReportInfo'(3 2⍴⍳6))('View' 'Report')('Posn' 0 0)('Size' 150 330)"
         u"('HeaderImageIndex'(1 0 ¯3))"});
    QwHwnd w = window(u"F.V");
    auto column = [&](int32_t i) {
        QwLvColumn c{};
        c.mask = LVCF_FMT | LVCF_IMAGE;
        qw_send(w, LVM_GETCOLUMNW, (uint64_t)i, (int64_t)(intptr_t)&c);
        return c;
    };
    // The arrow's rows (fills in the button text's colour) in a column's header left of its
    // title (columns 100 wide from x 1); 0 without an arrow.
    auto arrows = [&](int32_t i) {
        qw_invalidate_rect(w, nullptr, true);
        qw_update_window(w);
        QwPoint o = qw_client_origin(w);
        int n = 0;
        for (const QwDraw &d : qw_display_list(w))
            if (d.kind == QW_DRAW_FILL && d.colors[0] == qw_get_sys_color(COLOR_BTNTEXT) && d.box.left >= o.x + 1 + 100 * i &&
                d.box.right <= o.x + 1 + 100 * i + 14 && d.box.bottom <= o.y + 17)
                n++;
        return n > 0;
    };
    struct Case {
        int32_t fmt, image;
    };
    const Case shown[] = {{LVCFMT_IMAGE, 1}, {LVCFMT_IMAGE, 0}, {HDF_SORTDOWN, -1}};
    for (int32_t i = 0; i < 3; i++) {
        EXPECT_EQ(column(i).fmt & 0xE00, shown[i].fmt) << "column " << i;
        if (shown[i].image >= 0) {
            EXPECT_EQ(column(i).image, shown[i].image);
        }
    }
    EXPECT_EQ(arrows(2), 1) << "sorted down";
    EXPECT_EQ(arrows(1), 0);
    run({u"'F.V'⎕WS'HeaderImageIndex'(¯2 ¯10)"});
    EXPECT_EQ(column(0).fmt & 0xE00, HDF_SORTUP);
    EXPECT_EQ(column(1).fmt & 0xE00, 0);
    EXPECT_EQ(column(2).fmt & 0xE00, 0) << "past the value";
    EXPECT_EQ(arrows(0), 1);
    EXPECT_EQ(arrows(2), 0);
    EXPECT_EQ(harness_shown({u"'F.V'⎕WG'HeaderImageIndex'"}), "¯2 ¯10\n");
    // The view: Report is the window style, Tile the control's own view.
    EXPECT_EQ(qw_get_window_long(w, GWL_STYLE) & LVS_TYPEMASK, (int64_t)LVS_REPORT);
    run({u"'F.V'⎕WS'View' 'Tile'"});
    EXPECT_EQ(qw_send(w, LVM_GETVIEW, 0, 0), (int64_t)LV_VIEW_TILE);
    EXPECT_EQ(arrows(0), 0) << "no headers outside report view";
    run({u"'F.V'⎕WS'View' 'List'"});
    EXPECT_EQ(qw_send(w, LVM_GETVIEW, 0, 0), (int64_t)LV_VIEW_LIST);
}

// A ListView's three image lists from ImageListObj; check boxes are kept over a new state list.
TEST_F(ViewItems, AListViewTakesItsImageListsKeepingItsCheckBoxes) {
    run({u"'F.I'⎕WC'ImageList'", u"'F.J'⎕WC'ImageList'", u"'F.V'⎕WC'ListView'('Items'(,¨'ab'))"});
    QwHwnd w = window(u"F.V");
    qw_send(w, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_CHECKBOXES, LVS_EX_CHECKBOXES);
    run({u"'F.V'⎕WS'ImageListObj'('F.I' 'F.J' 'F.I')"});
    uint64_t i = gui_rec_u64(guitest_rec(guitest_index(u"F.I")), GREC_OS_HANDLE);
    uint64_t j = gui_rec_u64(guitest_rec(guitest_index(u"F.J")), GREC_OS_HANDLE);
    ASSERT_NE(i, 0u);
    EXPECT_EQ((uint64_t)qw_send(w, LVM_GETIMAGELIST, 0, 0), i);
    EXPECT_EQ((uint64_t)qw_send(w, LVM_GETIMAGELIST, 1, 0), j);
    EXPECT_EQ((uint64_t)qw_send(w, LVM_GETIMAGELIST, 2, 0), i);
    EXPECT_EQ(qw_send(w, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0) & LVS_EX_CHECKBOXES, (int64_t)LVS_EX_CHECKBOXES);
    // An ImageList it refers to gone: the list view takes its lists again, none in its place.
    run({u"⎕EX'F.I'"});
    EXPECT_EQ(qw_send(w, LVM_GETIMAGELIST, 0, 0), 0);
    EXPECT_EQ((uint64_t)qw_send(w, LVM_GETIMAGELIST, 1, 0), j);
    EXPECT_EQ(qw_send(w, LVM_GETIMAGELIST, 2, 0), 0);
    run({u"'F.V'⎕WS'ImageListObj' 'F.J'"});
    EXPECT_EQ((uint64_t)qw_send(w, LVM_GETIMAGELIST, 0, 0), j);
    EXPECT_EQ(qw_send(w, LVM_GETIMAGELIST, 2, 0), 0) << "no state list";
}

// ItemGroups puts the items into the control's groups (its group view on), reads back from the
// control, and a bad description leaves no groups; ItemGroupMetrics sets only what it gives.
TEST_F(ViewItems, ItemGroupsAreTheControlsGroups) {
    run({u"'F.V'⎕WC'ListView'('Items'(,¨'abcd'))('Posn' 0 0)('Size' 150 200)"});
    QwHwnd w = window(u"F.V");
    auto group_in = [](QwHwnd v, int32_t i) {
        QwLvItem rec{LVIF_GROUPID, i, 0, 0, 0, nullptr, 0, 0, 0, 0, I_GROUPIDNONE};
        return qw_send(v, LVM_GETITEMW, 0, (int64_t)(intptr_t)&rec) ? rec.group_id : -9;
    };
    auto group_of = [&](int32_t i) { return group_in(w, i); };
    EXPECT_EQ(harness_shown({u"⍴'F.V'⎕WG'ItemGroups'", u"⊃'F.V'⎕WG'ItemGroups'"}), "1\n     0 0   \n");
    run({u"'F.V'⎕WS'ItemGroups'(('A' (1 2))('B' (3)))"});
    EXPECT_EQ(qw_send(w, LVM_ISGROUPVIEWENABLED, 0, 0), 1);
    EXPECT_EQ(lv_group_count(w), 2);
    const int32_t groups[4] = {0, 0, 1, I_GROUPIDNONE};
    for (int32_t i = 0; i < 4; i++) EXPECT_EQ(group_of(i), groups[i]) << "item " << i;
    // The group view draws each group's header above its items: a click on B's header finds no
    // item, one on the row under it item 3.
    QwLvHitTestInfo hit{{20, row_y(3)}, 0, -1, 0};
    EXPECT_EQ(qw_send(w, LVM_HITTEST, 0, (int64_t)(intptr_t)&hit), -1);
    hit.pt.y = row_y(4);
    EXPECT_EQ(qw_send(w, LVM_HITTEST, 0, (int64_t)(intptr_t)&hit), 2);
    EXPECT_EQ(harness_shown({u"'F.V'⎕WS'ItemGroups'(('A' (3 1) 2 4 'end')(,⊂,'B'))", u"2⊃¨'F.V'⎕WG'ItemGroups'",
                             u"⊃'F.V'⎕WG'ItemGroups'"}),
              " 1 3   \n A  1 3  2 4  end \n");
    // A bad item: the error, and no groups left.
    struct Bad {
        const char16_t *value;
        uint32_t error;
    };
    const Bad bad[] = {
        {u"('A' (1 2))('B' (1 2) 1 2 'x' 'y')", 11}, {u"('A' (1 2))(⊂2 2⍴'B')", 4}, {u"('A' (1 2))('B' (3) (1 2))", 5},
        {u"('A' (1 2))('B' (3) (,1))", 4},          {u"('A' (1 2))('B' 'x')", 11},  {u"1 2 3", 11},
        {u"2 1⍴('A' 1)('B' 2)", 4},
    };
    for (const Bad &b : bad) {
        run({u"'F.V'⎕WS'ItemGroups'(('A' (1 2))('B' (3)))"});
        HarnessRun r = harness_run({std::u16string(u"'F.V'⎕WS'ItemGroups'(") + b.value + u")"});
        ASSERT_EQ(r.errors.size(), 1u);
        EXPECT_EQ(r.errors[0].number, b.error) << std::u16string(b.value).size();
        EXPECT_EQ(lv_group_count(w), 0);
        EXPECT_EQ(group_of(0), I_GROUPIDNONE);
    }
    // Metrics: only the border sizes; sizes and colours read back top, left, bottom, right.
    run({u"'F.V'⎕WS'ItemGroupMetrics'((255 0 0)(5 6 7 8)((0 255 0)(0 0 255)))"});
    EXPECT_EQ(harness_shown({u"'F.V'⎕WG'ItemGroupMetrics'"}),
              "  255 0 0  0 0 0   6 5 8 7   0 0 255  0 255 0  0 0 0  0 0 0  \n");
    run({u"'F.V'⎕WS'ItemGroupMetrics'(⍬ (2 2 2 2) ⍬)"});
    EXPECT_EQ(harness_shown({u"'F.V'⎕WG'ItemGroupMetrics'"}),
              "  255 0 0  0 0 0   2 2 2 2   0 0 255  0 255 0  0 0 0  0 0 0  \n");
    EXPECT_EQ(harness_run({u"'F.V'⎕WS'ItemGroupMetrics'(⍬ ⍬ ⍬ ⍬)"}).errors.size(), 1u) << "LENGTH ERROR";
    EXPECT_EQ(harness_run({u"'F.V'⎕WS'ItemGroupMetrics'(1 2 3 4)"}).errors.size(), 1u) << "not nested";
    EXPECT_EQ(harness_shown({u"2⊃'F.V'⎕WG'ItemGroupMetrics'"}), "2 2 2 2\n") << "the old metrics stay";
    // Given at creation: applied when the window is made.
    run({u"'F.W'⎕WC'ListView'('Items'(,¨'abc'))('ItemGroups'(('X' 3)('Y' (1 2))))"});
    EXPECT_EQ(group_of(0), I_GROUPIDNONE);
    EXPECT_EQ(group_in(window(u"F.W"), 2), 0);
    EXPECT_EQ(group_in(window(u"F.W"), 0), 1);
}

// Elevated shows the Button's shield; a command link's Note is cut at 1023 characters.
TEST_F(ViewItems, AButtonsShieldAndNote) {
    run({u"'F.B'⎕WC'Button'('Style' 'CommandLink')('Note'(2000⍴'n'))('Elevated' 1)", u"'F.P'⎕WC'Button'('Note' 'x')"});
    QwHwnd b = window(u"F.B"), p = window(u"F.P");
    EXPECT_TRUE(qwt_button_shield(b));
    EXPECT_EQ(qw_send(b, BCM_GETNOTELENGTH, 0, 0), 1023);
    EXPECT_EQ(qw_send(p, BCM_GETNOTELENGTH, 0, 0), 0) << "not a command link";
    run({u"'F.B'⎕WS'Elevated' 0", u"'F.B'⎕WS'Note' 'see'"});
    EXPECT_FALSE(qwt_button_shield(b));
    char16_t text[8] = {};
    uint32_t size = 8;
    EXPECT_EQ(qw_send(b, BCM_GETNOTE, (uint64_t)(intptr_t)&size, (int64_t)(intptr_t)text), 1);
    EXPECT_EQ(std::u16string(text), u"see");
}

// With DragItems a left drag of a list item moves it to the drop point (less where the pointer
// held it), after SetItemPosition when that is bound and lets it; a right drag ends only on the
// right button's release; a tree item's drop reports the item under it. The control keeps its
// procedure and nothing holds the capture afterwards.
TEST_F(ViewItems, DraggingItems) {
    run({u"'F.V'⎕WC'ListView'('Items'(,¨'abcd'))('Posn' 0 0)('Size' 150 200)",
         u"'F.T'⎕WC'TreeView'('Items'(,¨'pqrst'))('Depth'(0 1 2 1 0))('Posn' 0 200)('Size' 150 150)",
         u"'F.V'⎕WS'DragItems' 0"});
    // A TreeView has no DragItems property of its own to set: its record's flag is set here.
    uint8_t *tr = guitest_rec(guitest_index(u"F.T"));
    gui_rec_set_u32(tr, GREC_FLAGS, gui_rec_flags(tr) | 0x40000);
    QwHwnd w = window(u"F.V"), t = window(u"F.T");
    Word v = guitest_index(u"F.V");
    auto drag = [&](QwHwnd h, Word index, int32_t item, QwPoint from, QwPoint to, bool right) {
        QwPoint screen = from;
        qw_client_to_screen(h, &screen);
        qw_set_cursor_pos(screen.x, screen.y);
        qw_post(h, WM_MOUSEMOVE, 0, at(to.x, to.y));
        if (right) qw_post(h, WM_LBUTTONUP, 0, at(to.x + 50, to.y));  // not the drag's button
        qw_post(h, right ? WM_RBUTTONUP : WM_LBUTTONUP, 0, at(to.x, to.y));
        return lvtv_begin_drag(index, h, item, right);
    };
    auto position = [&](int32_t item) {
        QwPoint p{0, 0};
        qw_send(w, LVM_GETITEMPOSITION, (uint64_t)item, (int64_t)(intptr_t)&p);
        return p;
    };
    int64_t proc = qw_get_window_long(w, GWL_WNDPROC);
    EXPECT_EQ(drag(w, v, 1, {10, row_y(1)}, {60, 100}, false), 0) << "DragItems off";
    qwt_pump();
    run({u"'F.V'⎕WS'DragItems' 1"});
    // Held 9 pixels into row 1 (which starts at y 17 and x 1), dropped at (60, 100).
    EXPECT_EQ(drag(w, v, 1, {10, 17 + 9}, {60, 100}, false), 1);
    EXPECT_EQ(position(1).x, 60 - 9);
    EXPECT_EQ(position(1).y, 100 - 9);
    EXPECT_EQ(qw_get_window_long(w, GWL_WNDPROC), proc);
    EXPECT_EQ(qw_get_capture(), 0u);
    EXPECT_EQ(qwt_image_drag().list, 0u) << "the drag image ended";
    // Bound: the event first; its default action moves the item, a callback's 0 keeps it.
    run({u"'F.V'⎕WS'Event' 'SetItemPosition' 'note'"});
    EXPECT_EQ(drag(w, v, 2, {5, row_y(2)}, {90, 120}, true), 1);
    // (item, y, x, button, shift state): held 5 pixels into row 2 (x from 1, y from 33).
    EXPECT_EQ(noted(), "  SetItemPosition  3 " + std::to_string(120 - (row_y(2) - 33)) + " " + std::to_string(90 - 4) + " 2 0 \n");
    EXPECT_EQ(position(2).x, 86) << "the default action moved it";
    run({u"refuse←{0}", u"'F.V'⎕WS'Event' 'SetItemPosition' 'refuse'"});
    QwPoint before = position(3);
    drag(w, v, 3, {5, row_y(3)}, {30, 130}, false);
    noted();
    EXPECT_EQ(position(3).x, before.x);
    EXPECT_EQ(position(3).y, before.y);
    // A tree item dropped on another: the target's number and the hit flags.
    run({u"'F.T'⎕WS'Event' 'SetItemPosition' 'note'"});
    EXPECT_EQ(drag(t, guitest_index(u"F.T"), 4, {5, row_y(4)}, {40, row_y(1)}, false), 1);
    EXPECT_EQ(noted(), "  SetItemPosition  5 2 4 1 0 \n") << "(item, target, hit flags, button, shift state)";
    EXPECT_EQ(qw_get_capture(), 0u);
}

// The user's drag: the press, a move beyond the drag distance and the release come as input;
// the control tells its parent of the drag and the drop reaches SetItemPosition. A press that
// nothing follows begins no drag.
TEST_F(ViewItems, TheUsersDragOfAnItemBeginsAtTheControl) {
    run({u"'F.T'⎕WC'TreeView'('Items'(,¨'pqrst'))('Depth'(0 1 2 1 0))('Posn' 0 0)('Size' 150 150)",
         u"'F.T'⎕WS'Event' 'SetItemPosition' 'note'"});
    uint8_t *tr = guitest_rec(guitest_index(u"F.T"));
    gui_rec_set_u32(tr, GREC_FLAGS, gui_rec_flags(tr) | 0x40000);
    QwHwnd t = window(u"F.T");
    struct Case {
        uint32_t down, up;
        const char *noted;  // (item, target, hit flags, button, shift state)
    };
    const Case cases[] = {
        {WM_LBUTTONDOWN, WM_LBUTTONUP, "  SetItemPosition  5 2 4 1 0 \n"},
        {WM_RBUTTONDOWN, WM_RBUTTONUP, "  SetItemPosition  5 2 4 2 0 \n"},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(qw_input_mouse(t, c.down, 0, 40, row_y(4)));
        ASSERT_TRUE(qw_input_mouse(t, WM_MOUSEMOVE, 0, 40, row_y(2)));
        ASSERT_TRUE(qw_input_mouse(t, c.up, 0, 40, row_y(1)));
        EXPECT_EQ(noted(), c.noted) << (c.down == WM_LBUTTONDOWN ? "left" : "right");
        EXPECT_EQ(qw_get_capture(), 0u);
    }
    // A press sent by the program with no button held and nothing queued: no drag, no wait.
    qw_send(t, WM_LBUTTONDOWN, 0, at(40, row_y(4)));
    EXPECT_EQ(noted(), "\n");
    // The press and release without a move: a click, no drag.
    ASSERT_TRUE(qw_input_mouse(t, WM_LBUTTONDOWN, 0, 40, row_y(4)));
    ASSERT_TRUE(qw_input_mouse(t, WM_LBUTTONUP, 0, 40, row_y(4)));
    EXPECT_EQ(noted(), "\n");
}

// The tree item under the pointer is selected when the pointer is over the tree; the item on a
// screen point; check boxes before the items with CheckBoxes, hit as the state icon.
TEST_F(ViewItems, TheTreeItemUnderThePointerAndCheckBoxes) {
    run({TREE});
    QwHwnd w = window(u"F.T");
    Word t = guitest_index(u"F.T");
    QwPoint p{40, row_y(3)};
    qw_client_to_screen(w, &p);
    EXPECT_EQ(tv_hit_item_at(p, w), tree_item_handle(t, 3));
    qw_set_cursor_pos(p.x, p.y);
    EXPECT_EQ(tv_select_under_cursor(w), 1);
    EXPECT_EQ((QwTreeItem)qw_send(w, TVM_GETNEXTITEM, TVGN_CARET, 0), tree_item_handle(t, 3));
    QwPoint off{40, 500};  // beside the tree, on the form
    qw_client_to_screen(w, &off);
    EXPECT_EQ(tv_hit_item_at(off, w), 0u);
    qw_set_cursor_pos(off.x, off.y);
    EXPECT_EQ(tv_select_under_cursor(w), 0);
    EXPECT_EQ((QwTreeItem)qw_send(w, TVM_GETNEXTITEM, TVGN_CARET, 0), tree_item_handle(t, 3));
    // Check boxes: p (row 0) checked, t (row 4) clear; the box is the state icon of a hit.
    run({u"'F.T'⎕WS'CheckBoxes' 1", u"r←2⎕NQ'F.T' 'SetItemState' 1 4096", u"r←2⎕NQ'F.T' 'SetItemState' 5 0"});
    ASSERT_TRUE(qw_get_window_long(w, GWL_STYLE) & TVS_CHECKBOXES);
    QwTvHitTestInfo hit{{2 + 3, row_y(0)}, 0, 0};
    qw_send(w, TVM_HITTEST, 0, (int64_t)(intptr_t)&hit);
    EXPECT_EQ(hit.flags, TVHT_ONITEMSTATEICON);
    hit = QwTvHitTestInfo{{2 + CTLFACE_GLYPH + 6, row_y(0)}, 0, 0};
    qw_send(w, TVM_HITTEST, 0, (int64_t)(intptr_t)&hit);
    EXPECT_EQ(hit.flags, TVHT_ONITEMLABEL);
    // Painted: the checked box differs from the clear one, and is clear again once unchecked.
    auto box = [&](int32_t row) {
        qw_update_window(w);
        QwHdc dc = qw_get_dc(w);
        std::vector<QwColor> px;
        for (int32_t y = 0; y < CTLFACE_GLYPH; y++)
            for (int32_t x = 0; x < CTLFACE_GLYPH; x++)
                px.push_back(qw_get_pixel(dc, 2 + x, 1 + row * QW_LIST_ITEM_HEIGHT + (QW_LIST_ITEM_HEIGHT - CTLFACE_GLYPH) / 2 + y));
        qw_release_dc(w, dc);
        return px;
    };
    EXPECT_NE(box(0), box(4)) << "checked against clear";
    run({u"r←2⎕NQ'F.T' 'SetItemState' 1 0"});
    EXPECT_EQ(box(0), box(4)) << "two clear boxes";
}

// The walks: the whole tree and a subtree counted, a visitor that declines a subtree; the selected
// items of a list view in turn, the walk stopping at a visitor's answer.
TEST_F(ViewItems, WalksOverTreeItemsAndSelectedListItems) {
    run({TREE, u"'F.V'⎕WC'ListView'('Items'(,¨'abcde'))('Posn' 0 200)", u"'F.V'⎕WS'SelItems'(0 1 0 1 1)"});
    QwHwnd t = window(u"F.T"), v = window(u"F.V");
    Word ti = guitest_index(u"F.T");
    EXPECT_EQ(tv_count_items(t, 0), 5);
    EXPECT_EQ(tv_count_items(t, tree_item_handle(ti, 0)), 3) << "p's q, r and s";
    EXPECT_EQ(tv_count_items(t, tree_item_handle(ti, 1)), 1) << "q's r";

    EXPECT_EQ(tv_walk(t, 0, [](QwHwnd, QwTreeItem, void *) { return 0; }, nullptr), 2) << "the roots alone";
    std::vector<int32_t> seen;
    EXPECT_EQ(lv_for_each_selected(v, [](QwHwnd, int32_t i, void *d) -> int64_t {
        static_cast<std::vector<int32_t> *>(d)->push_back(i);
        return i == 3 ? 9 : 0;
    }, &seen), 9);
    EXPECT_EQ(seen, (std::vector<int32_t>{1, 3}));
}

}  // namespace
