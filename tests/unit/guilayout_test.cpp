// Containers when they change size: children laid out under one deferred positioning, a
// container destroyed by a child's move, AutoConf off, the State bits and the restoring of
// windows, the frames containers take, and the trimmed system menu. Objects are made by ⎕WC.
#include <gtest/gtest.h>

#include "guitest.h"
#include "gui/create/create.h"
#include "gui/create/ctlservices.h"
#include "gui/geometry/layout.h"
#include "gui/props/coords.h"
#include "gui/windows/repaint.h"
#include "gui/windows/winutil.h"
#include "host/window/qwin_test.h"
#include "host/window/user.h"
#include "controls/splitbar.h"
#include "controls/splittree.h"
#include "host/draw/gdi.h"
#include "host/draw/syscolor.h"
#include "host/draw/shapes.h"

#include <algorithm>

namespace {

struct GuiLayout : ::testing::Test {
    void SetUp() override { guitest_begin(); }
    void TearDown() override {
        EXPECT_EQ(qw_defer_open_count(), 0u);
        gui_lock_keys_forget();
        guitest_end();
        gui_unregister_classes();
    }
    static std::string run(const std::vector<std::u16string> &lines) { return harness_shown(lines); }
    static Word index_of(const char16_t *name) { return guitest_index(name); }
    static QwHwnd window_of(const char16_t *name) { return guitest_hwnd(index_of(name)); }
    // A child's rectangle in its parent's client coordinates.
    static QwRect placed(const char16_t *name) {
        QwHwnd w = window_of(name);
        return gui_window_rect_in(qw_get_parent(w), w);
    }
    // The positioning reason of the first Configure queued for an object (-1: none).
    static int64_t queued_reason(Word index) {
        for (Word v = *gui_running_queue(); ws_is_block(v); v = ws_ptr(v)[GER_NEXT]) {
            const Word *e = ws_ptr(v);
            if (e[GER_INDEX] == index && e[GER_EVENT] == 31) return (int64_t)e[GER_RELATED];
        }
        return -1;
    }
    static float stored(const char16_t *name, int item) {
        return gui_rec_float(guitest_rec(index_of(name)), GREC_POSN + 4 * item);
    }
};

const std::u16string LAYOUT_FORM = u"'F'⎕WC'Form' '' (10 10) (300 400) ('Coord' 'Pixel')";
const std::u16string LAYOUT_RIGHT = u"'F.R'⎕WC'Button' 'R' (20 300) (30 60) ('Attach' ('None' 'Right' 'None' 'Right'))";
const std::u16string LAYOUT_LEFT = u"'F.L'⎕WC'Button' 'L' (20 20) (30 60)";

// 400 × 300 to 500 × 360: the child attached Right on both edges moves by 100, the other stays;
// one deferred positioning moves them and the stored Posn reads back after it.
TEST_F(GuiLayout, AttachedChildrenMoveInOneDeferredPositioning) {
    run({LAYOUT_FORM, LAYOUT_RIGHT, LAYOUT_LEFT});
    uint64_t runs = qwt_defer_runs();
    run({u"'F'⎕WS'Size' (360 500)"});
    EXPECT_EQ(qwt_defer_runs(), runs + 1);
    QwRect r = placed(u"F.R"), l = placed(u"F.L");
    EXPECT_EQ(r.left, 400);
    EXPECT_EQ(r.right, 460);
    EXPECT_EQ(l.left, 20);
    EXPECT_EQ(stored(u"F.R", 0), 20.0f);
    EXPECT_EQ(stored(u"F.R", 1), 400.0f);
    EXPECT_EQ(stored(u"F.R", 3), 60.0f);
    // The client rectangle kept for the change is dropped after it.
    EXPECT_EQ(wprop_get(window_of(u"F"), WPROP_OLD_CLIENT_RIGHT), 0u);
}

// A subclass of a child's window that destroys the form when the child is moved.
Word guilayout_doomed;
QwWndProc guilayout_old_proc;
int64_t guilayout_destroying_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == WM_WINDOWPOSCHANGING && guilayout_doomed) {
        Word doomed = guilayout_doomed;
        guilayout_doomed = 0;
        gui_delete_object(doomed, 1);
    }
    return qw_call_window_proc(guilayout_old_proc, h, msg, wp, lp);
}

// An empty client area lays out nothing; a move that destroys the container ends the layout
// (answer 0) with the handle closed and nothing freed touched.
TEST_F(GuiLayout, EmptyAreasAndDestroyedContainers) {
    run({LAYOUT_FORM, LAYOUT_RIGHT, u"'F.S'⎕WC'Button' 'S' (60 300) (30 60) ('Attach' ('None' 'Right' 'None' 'Right'))"});
    Word f = index_of(u"F");
    uint64_t runs = qwt_defer_runs();
    const QwRect empty[] = {{0, 0, 0, 0}, {0, 0, 500, 0}, {10, 0, 10, 300}};
    for (const QwRect &e : empty) EXPECT_EQ(gui_layout_children(f, &e), 1);
    EXPECT_EQ(qwt_defer_runs(), runs);
    EXPECT_EQ(placed(u"F.R").left, 300);

    QwHwnd s = window_of(u"F.S");
    guilayout_old_proc = (QwWndProc)qw_set_window_long(s, GWL_WNDPROC, (int64_t)(intptr_t)guilayout_destroying_proc);
    guilayout_doomed = f;
    const QwRect wider{0, 0, 500, 300};
    EXPECT_EQ(gui_layout_children(f, &wider), 0);
    EXPECT_EQ(gui_object_find(f), nullptr);
    EXPECT_EQ(run({u"⎕NC'F'"}), "0\n");
}

// Without AutoConf bit 20 the children only refresh their stored geometry; a Form child is
// never moved by its parent (made without Attach: ⎕WC refuses Attach on a Form).
TEST_F(GuiLayout, WithoutAutoConfNothingMoves) {
    run({u"'F'⎕WC'Form' '' (10 10) (300 400) ('Coord' 'Pixel') ('AutoConf' 1)", LAYOUT_RIGHT});
    uint64_t runs = qwt_defer_runs();
    run({u"'F'⎕WS'Size' (360 500)"});
    EXPECT_EQ(qwt_defer_runs(), runs);
    EXPECT_EQ(placed(u"F.R").left, 300);
    EXPECT_EQ(stored(u"F.R", 1), 300.0f);

    ASSERT_EQ(run({LAYOUT_FORM, u"'F.C'⎕WC'Form' '' (20 300) (50 60) ('Coord' 'Pixel')"}), "");
    QwRect before{}, after{};
    ASSERT_TRUE(qw_get_window_rect(window_of(u"F.C"), &before));
    run({u"'F'⎕WS'Size' (360 500)"});
    ASSERT_TRUE(qw_get_window_rect(window_of(u"F.C"), &after));
    EXPECT_EQ(after.left, before.left);
}

// WM_SIZE of a container keeps the State bits; minimised, nothing is laid out.
TEST_F(GuiLayout, SizeTypesSetTheState) {
    run({LAYOUT_FORM, LAYOUT_RIGHT});
    Word f = index_of(u"F");
    struct Case {
        uint32_t type;
        const char *state;
    };
    for (const Case &c : {Case{SIZE_MAXIMIZED, "2\n"}, Case{SIZE_RESTORED, "0\n"}, Case{SIZE_MINIMIZED, "1\n"}}) {
        EXPECT_EQ(gui_container_on_size(f, c.type), 1);
        EXPECT_EQ((gui_rec_flags(guitest_rec(f)) & GF_STATE) >> GF_STATE_SHIFT, (uint32_t)(c.state[0] - '0')) << c.type;
    }
    // Sized by someone else, the form's own procedure lays it out on WM_SIZE.
    uint64_t runs = qwt_defer_runs();
    qw_move_window(window_of(u"F"), 10, 10, 600, 400, true);
    EXPECT_EQ(qwt_defer_runs(), ++runs);
    QwRect client{};
    ASSERT_TRUE(qw_get_client_rect(window_of(u"F"), &client));
    EXPECT_EQ(placed(u"F.R").left, 300 + client.right - 400) << "attached Right";
    EXPECT_EQ(gui_container_on_size(f, SIZE_MINIMIZED), 1);
    EXPECT_EQ(qwt_defer_runs(), runs);
    EXPECT_EQ(gui_container_on_size(f, SIZE_RESTORED), 1);
    EXPECT_EQ(qwt_defer_runs(), runs + 1);
}

// Restoring a maximised Form raises Configure with reason 5 and clears the State bits; an
// MDIClient whose active child is zoomed tells the child with reason 2.
TEST_F(GuiLayout, RestoringRaisesConfigureWithItsReason) {
    run({LAYOUT_FORM + u" ('Event' 'Configure' 1)", u"'F'⎕WS'State' 2"});
    run({u"{}⎕DQ¨⊂'F'"});  // what the maximising queued
    Word f = index_of(u"F");
    ASSERT_TRUE(qw_is_zoomed(window_of(u"F")));
    gui_restore_window(f);
    EXPECT_FALSE(qw_is_zoomed(window_of(u"F")));
    EXPECT_EQ(gui_rec_flags(guitest_rec(f)) & GF_STATE, 0u);
    EXPECT_EQ(gui_user_sizing, 0);
    EXPECT_EQ(queued_reason(f), 5);
    EXPECT_EQ(run({u"⍕⎕DQ'F'"}), " F  Configure  10 10 300 400\n");

    qw_show_window(window_of(u"F"), SW_MINIMIZE);
    gui_restore_window(f);
    EXPECT_FALSE(qw_is_iconic(window_of(u"F")));
    EXPECT_EQ(queued_reason(f), 4);
    run({u"{}⎕DQ'F'"});

    guitest_run({LAYOUT_FORM, u"'F.M'⎕WC'MDIClient'", u"'F.M.C'⎕WC'SubForm' ('Event' 'Configure' 1)"});
    Word c = index_of(u"F.M.C");
    uint8_t *m = guitest_rec(index_of(u"F.M"));
    gui_rec_set_u32(m, GREC_FLAGS, gui_rec_flags(m) & ~GF_AUTOCONF_LAYOUT);
    wnd_maximize(c);
    ASSERT_TRUE(qw_is_zoomed(window_of(u"F.M.C")));
    EXPECT_TRUE(mdi_is_active_child(c));
    EXPECT_EQ(gui_container_on_size(index_of(u"F.M"), SIZE_RESTORED), 1);
    EXPECT_EQ(queued_reason(c), 2);
}

// The frames containers take: an EdgeStyle on every side, a bordered SubForm's line, a
// scrolled bar's arrows on the left of its client area.
TEST_F(GuiLayout, FrameInsets) {
    run({LAYOUT_FORM, u"'F.G'⎕WC'SubForm' ('Posn' 10 10) ('Size' 100 100) ('EdgeStyle' 'Groove')",
         u"'F.B'⎕WC'SubForm' ('Posn' 10 150) ('Size' 100 100) ('Border' 1) ('Sizeable' 0) ('EdgeStyle' 'None')",
         u"'F.T'⎕WC'StatusBar'"});
    struct Case {
        const char16_t *name;
        bool client;
        QwRect want;
    };
    Word t = index_of(u"F.T");
    int edge = gui_edge_border_width(gui_edge_style(t));
    const Case cases[] = {
        {u"F.G", false, {2, 2, 98, 98}},
        {u"F.B", false, {1, 1, 99, 99}},
        {u"F.T", false, {edge, edge, 100 - edge, 100 - edge}},
        {u"F.T", true, {edge + 2 * edge + 65, edge, 100 - edge, 100 - edge}},
    };
    wprop_set(window_of(u"F.T"), WPROP_HSCROLL_BAR, 1);
    gui_rec_set_u32(guitest_rec(t), GREC_VSCROLL, (uint32_t)-1);
    for (const Case &c : cases) {
        QwRect r{0, 0, 100, 100};
        gui_frame_insets(index_of(c.name), &r, c.client);
        EXPECT_EQ(r.left, c.want.left) << (char)c.name[2] << c.client;
        EXPECT_EQ(r.top, c.want.top) << (char)c.name[2] << c.client;
        EXPECT_EQ(r.right, c.want.right) << (char)c.name[2] << c.client;
        EXPECT_EQ(r.bottom, c.want.bottom) << (char)c.name[2] << c.client;
    }
    wprop_remove(window_of(u"F.T"), WPROP_HSCROLL_BAR);
}

// The system menu keeps what the Form can do, in the classic order.
TEST_F(GuiLayout, TrimmedSystemMenus) {
    struct Case {
        const char16_t *props;
        std::vector<int64_t> items;
    };
    const Case cases[] = {
        {u"('MaxButton' 0) ('MinButton' 0) ('Sizeable' 0)", {SC_MOVE, SC_CLOSE}},
        {u"('MaxButton' 0) ('MinButton' 1) ('Sizeable' 1)", {SC_RESTORE, SC_MOVE, SC_SIZE, SC_MINIMIZE, 0, SC_CLOSE}},
        {u"('MaxButton' 0) ('MinButton' 0) ('Sizeable' 0) ('Moveable' 0)", {SC_CLOSE}},
    };
    for (const Case &c : cases) {
        run({u"'F'⎕WC'Form' '' " + std::u16string(c.props)});
        QwHwnd w = window_of(u"F");
        gui_trim_system_menu(w, index_of(u"F"));
        QwMenu m = qw_get_system_menu(w, false);
        std::vector<int64_t> items;
        for (int i = 0; i < qw_get_menu_item_count(m); i++) items.push_back(qw_get_menu_item_id(m, i));
        EXPECT_EQ(items, c.items) << (int)c.items.size();
    }
}

// The lines a window's display list gained since mark: colour and box in client coordinates.
struct LayoutLine {
    QwColor colour;
    QwRect box;
};
std::vector<LayoutLine> layout_lines(QwHwnd w, size_t mark) {
    std::vector<LayoutLine> out;
    const std::vector<QwDraw> &all = qw_display_list(w);
    QwPoint o = qw_client_origin(w);
    for (size_t i = mark; i < all.size(); i++) {
        const QwDraw &d = all[i];
        if (d.kind != QW_DRAW_SHAPE || d.shape != QW_SHAPE_LINE || d.points.empty()) continue;
        QwRect b{d.points[0].x, d.points[0].y, d.points[0].x, d.points[0].y};
        for (const QwPoint &p : d.points)
            b = {std::min(b.left, p.x), std::min(b.top, p.y), std::max(b.right, p.x), std::max(b.bottom, p.y)};
        out.push_back({d.colors[0], QwRect{b.left - o.x, b.top - o.y, b.right - o.x, b.bottom - o.y}});
    }
    return out;
}

// A docked bar's grip: the sides in the face colour, the top lit and the bottom in the face
// colour below y = 0, at y = 0 the top in the face colour and the bottom dark.
TEST_F(GuiLayout, BarGripLines) {
    run({LAYOUT_FORM});
    QwHwnd f = window_of(u"F");
    const QwColor lit = qw_get_sys_color(COLOR_BTNHIGHLIGHT), face = qw_get_sys_color(COLOR_BTNFACE),
                  dark = qw_get_sys_color(COLOR_BTNSHADOW);
    struct Case {
        QwRect strip;
        QwColor top, bottom;
    };
    for (const Case &c : {Case{{0, 0, 50, 6}, face, dark}, Case{{0, 10, 50, 16}, lit, face}}) {
        QwHdc dc = qw_get_dc(f);
        size_t mark = qw_display_list(f).size();
        bar_draw_grip(dc, &c.strip);
        qw_release_dc(f, dc);
        std::vector<LayoutLine> l = layout_lines(f, mark);
        ASSERT_EQ(l.size(), 4u);
        int sides = 0;
        for (const LayoutLine &x : l) {
            if (x.box.left == x.box.right) {
                EXPECT_EQ(x.colour, face);
                sides++;
            } else if (x.box.top == c.strip.top) {
                EXPECT_EQ(x.colour, c.top) << c.strip.top;
            } else {
                EXPECT_EQ(x.box.top, c.strip.bottom - 1);
                EXPECT_EQ(x.colour, c.bottom) << c.strip.top;
            }
        }
        EXPECT_EQ(sides, 2);
    }
}

// A Simple Combo's edge goes round the combo and its list on the parent, outside them; another
// Combo's round its window; none without an edge.
TEST_F(GuiLayout, ComboEdgesOnTheParent) {
    run({LAYOUT_FORM, u"'F.S'⎕WC'Combo' ('Items' 'a' 'b') ('Posn' 20 20) ('Size' 100 120) ('Style' 'Simple') ('EdgeStyle' 'Groove')",
         u"'F.D'⎕WC'Combo' ('Posn' 20 200) ('Size' 24 120) ('Style' 'DropEdit') ('EdgeStyle' 'Groove')",
         u"'F.N'⎕WC'Combo' ('Posn' 200 200) ('Size' 24 120) ('Style' 'DropEdit')"});
    QwHwnd f = window_of(u"F");
    qwt_pump();
    for (const char16_t *name : {u"F.S", u"F.D"}) {
        size_t mark = qw_display_list(f).size();
        combo_draw_edge(index_of(name));
        std::vector<LayoutLine> l = layout_lines(f, mark);
        ASSERT_FALSE(l.empty()) << (char)name[2];
        QwRect box = l[0].box;
        for (const LayoutLine &x : l)
            box = {std::min(box.left, x.box.left), std::min(box.top, x.box.top), std::max(box.right, x.box.right),
                   std::max(box.bottom, x.box.bottom)};
        QwRect w = placed(name);
        EXPECT_EQ(box.left, w.left - 2) << (char)name[2];
        EXPECT_EQ(box.top, w.top - 2) << (char)name[2];
        EXPECT_GE(box.bottom, w.bottom) << (char)name[2];
    }
    size_t mark = qw_display_list(f).size();
    combo_draw_edge(index_of(u"F.N"));
    EXPECT_TRUE(layout_lines(f, mark).empty());
}

// A Group's caption strip is invalidated in the height of "X", and its top edge on the form.
TEST_F(GuiLayout, GroupCaptionInvalidated) {
    run({LAYOUT_FORM, u"'F.G'⎕WC'Group' 'Caption' (40 30) (100 150) ('EdgeStyle' 'Groove')"});
    qwt_pump();
    QwHwnd g = window_of(u"F.G"), f = window_of(u"F");
    QwRect none;
    ASSERT_FALSE(qw_get_update_rect(g, &none));
    group_invalidate_caption(index_of(u"F.G"), g);
    QwRect strip, top;
    ASSERT_TRUE(qw_get_update_rect(g, &strip));
    EXPECT_EQ(strip.top, 0);
    EXPECT_GT(strip.bottom, 5);
    EXPECT_LT(strip.bottom, 40);
    ASSERT_TRUE(qw_get_update_rect(f, &top));
    EXPECT_EQ(top.left, 28);
    EXPECT_EQ(top.top, 38);
    EXPECT_EQ(top.bottom, 40 + strip.bottom);
    EXPECT_FALSE(group_is_themed(index_of(u"F.G")));  // themes are off
}

// The splitting callbacks: the area less the docked bars, StartSplit on a press, the new
// position stored with Splitting during the drag and EndSplit at its end, the cursor left.
TEST_F(GuiLayout, SplittingCallbacks) {
    run({LAYOUT_FORM, u"'F.A'⎕WC'Edit' ('Posn' 0 0) ('Size' 200 100)", u"'F.B'⎕WC'Edit' ('Posn' 0 110) ('Size' 200 100)",
         u"'F.S'⎕WC'Splitter' ('SplitObj1' 'F.A') ('SplitObj2' 'F.B') ('Style' 'Vert') ('Event' ('StartSplit' 1) ('Splitting' 1) ('EndSplit' 1))",
         u"'F.T'⎕WC'StatusBar'"});
    Word f = index_of(u"F"), s = index_of(u"F.S");
    QwRect area{0, 0, 0, 0};
    EXPECT_EQ(dock_callback(f, SPLIT_NOTE_AREA, 0, (int64_t)(intptr_t)&area), -1);
    QwRect client;
    qw_get_client_rect(window_of(u"F"), &client);
    gui_child_clip_rect(f, &client, 0);
    EXPECT_EQ(area.right, client.right);
    EXPECT_EQ(area.bottom, client.bottom);
    EXPECT_GT(area.bottom, 200);
    EXPECT_EQ(dock_callback(f, SPLIT_NOTE_PRESS, (uint64_t)s, 0), 0);
    EXPECT_TRUE(gui_queue_holds(*gui_running_queue(), s, 280));
    SplitMoveNote live{(int32_t)s, 200, 1}, done{(int32_t)s, 100, 0};
    EXPECT_EQ(dock_callback(f, SPLIT_NOTE_MOVED, (uint64_t)s, (int64_t)(intptr_t)&live), -1);
    EXPECT_TRUE(gui_queue_holds(*gui_running_queue(), s, 281));
    EXPECT_EQ(dock_callback(f, SPLIT_NOTE_MOVED, (uint64_t)s, (int64_t)(intptr_t)&done), -1);
    EXPECT_TRUE(gui_queue_holds(*gui_running_queue(), s, 282));
    float percent = gui_rec_float(guitest_rec(s), GREC_SPLIT_PERCENT);
    EXPECT_GT(percent, 20.0f);
    EXPECT_LT(percent, 25.0f);  // the bar's near edge at 100 less half its width, of 400
    EXPECT_EQ(dock_callback(f, SPLIT_NOTE_CURSOR, 0, 0), 0);
    EXPECT_EQ(dock_callback(f, 3999, 0, 0), -1);
}

// A drawn tab is placed again from its stored rectangle when its bar is laid out: a tab in Prop
// units of its bar widens with it. A Simple combo that grows under the layout keeps its list filling
// it below the field.
TEST_F(GuiLayout, TabsAndSimpleCombosFollowTheLayout) {
    ASSERT_EQ(run({LAYOUT_FORM, u"'F.B'⎕WC'TabBar' ('Coord' 'Prop') ('Posn' 0 0) ('Size' 10 50) ('Align' 'None')",
                   u"'F.B.T'⎕WC'TabBtn' ('Caption' 'One') ('Posn' 10 10) ('Size' 50 50)",
                   u"'F.S'⎕WC'Combo' ('Items' 'a' 'b') ('Posn' 60 20) ('Size' 100 120) ('Style' 'Simple')"
                   u" ('Attach' ('Top' 'Left' 'Bottom' 'Left'))"}),
              "");
    auto part_right = [] { return (int32_t)gui_rec_u32(guitest_rec(index_of(u"F.B.T")), GREC_PART_RECT + 8); };
    EXPECT_EQ(part_right(), 120);
    run({u"'F.B'⎕WS'Size' (10 100)"});
    EXPECT_EQ(part_right(), 240);
    QwGdiObj region = (QwGdiObj)gui_rec_u64(guitest_rec(index_of(u"F.B.T")), GREC_HWND);
    EXPECT_TRUE(qw_pt_in_region(region, 230, 10));

    run({u"'F'⎕WS'Size' (360 400)"});
    QwHwnd combo = window_of(u"F.S");
    EXPECT_EQ(qw_rect_height(placed(u"F.S")), 160);
    QwRect client{}, list = gui_window_rect_in(combo, combo_list_control(combo));
    ASSERT_TRUE(qw_get_client_rect(combo, &client));
    EXPECT_EQ(list.bottom, client.bottom);
    EXPECT_GT(list.top, 0);
}

}  // namespace
