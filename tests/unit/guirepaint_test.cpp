// Edge styles and repainting: the drawn EdgeStyle and its inheritance, the border it reserves,
// repainting an edge on the parent's window with its cached paint record dropped, and painting
// a window with and without children, on qwin's windows in a clear workspace.
#include <gtest/gtest.h>

#include <vector>

#include "controls/fonts.h"
#include "gui/geometry/rects.h"
#include "gui/guiobj.h"
#include "gui/windows/repaint.h"
#include "gui/windows/winprops.h"
#include "guitest.h"
#include "host/draw/font.h"
#include "host/draw/gdi.h"
#include "host/window/user.h"

namespace {

int guirepaint_released = 0;
uint64_t guirepaint_last_arg = 0;
void guirepaint_release(uint64_t arg) {
    guirepaint_released++;
    guirepaint_last_arg = arg;
}

// A window procedure that paints the object guirepaint_painted on WM_PAINT.
Word guirepaint_painted = 0;
int64_t guirepaint_painting_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == WM_PAINT && gui_paint_window(guirepaint_painted, nullptr)) return 0;
    return qw_def_window_proc(h, msg, wp, lp);
}

struct GuiRepaint : ::testing::Test {
    void SetUp() override {
        guitest_begin();
        guirepaint_released = 0;
        guirepaint_last_arg = 0;
    }
    void TearDown() override { guitest_end(); }
    static uint8_t *rec(Word index) { return gui_object_get(index); }
    static void set_edge(Word index, uint32_t e) {
        gui_rec_set_u32(rec(index), GREC_FLAGS, (gui_rec_flags(rec(index)) & ~GF_EDGE) | e << GF_EDGE_SHIFT);
    }
    static uint32_t stored_edge(Word index) { return (gui_rec_flags(rec(index)) & GF_EDGE) >> GF_EDGE_SHIFT; }
    static QwHwnd hwnd(Word index) { return (QwHwnd)gui_object_hwnd(index); }
};

TEST_F(GuiRepaint, DrawnEdgeStylesAndTheirInheritance) {
    Word f = guitest_create(GC_FORM, GUI_ROOT);
    Word g = guitest_create(GC_GROUP, f);
    Word b = guitest_create(GC_BUTTON, g);
    set_edge(f, EDGE_RECESS);
    set_edge(g, EDGE_RECESS);
    EXPECT_EQ(gui_edge_style(g), EDGE_RECESS) << "a Group draws its recess";
    EXPECT_EQ(gui_edge_border_width(gui_edge_style(g)), 1);
    EXPECT_EQ(gui_edge_style(f), EDGE_NONE) << "a Form with Recess draws none";
    EXPECT_EQ(gui_edge_border_width(gui_edge_style(f)), 0);
    // Widths by value; Default is drawn as none.
    const int widths[8] = {0, 1, 1, 2, 2, 1, 0, 0};
    for (int e = 0; e < 8; e++) EXPECT_EQ(gui_edge_border_width(e), widths[e]) << e;
    EXPECT_EQ(gui_edge_border_width(9), 0);
    set_edge(b, EDGE_DEFAULT);
    EXPECT_EQ(gui_edge_style(b), EDGE_NONE);
    set_edge(b, EDGE_GROOVE);
    EXPECT_EQ(gui_edge_style(b), EDGE_GROOVE);
    // None on the Form turns every descendant's edge off, their own values kept.
    set_edge(f, EDGE_NONE);
    EXPECT_EQ(gui_edge_style(g), EDGE_NONE);
    EXPECT_EQ(gui_edge_style(b), EDGE_NONE);
    EXPECT_EQ(stored_edge(g), (uint32_t)EDGE_RECESS);
    EXPECT_EQ(stored_edge(b), (uint32_t)EDGE_GROOVE);
    set_edge(f, EDGE_PLINTH);
    EXPECT_EQ(gui_edge_style(b), EDGE_GROOVE);
}

TEST_F(GuiRepaint, NewObjectsGetTheirClasssEdgeStyle) {
    Word f = guitest_create(GC_FORM, GUI_ROOT);
    Word grid = guitest_create(GC_GRID, f);
    // Each case: class, parent, the stored EdgeStyle of the new object.
    struct Case {
        int cls;
        Word parent;
        uint32_t edge;
    } cases[] = {{GC_SUBFORM, f, EDGE_NONE},       {GC_BUTTON, f, EDGE_DEFAULT},  {GC_BUTTON, grid, EDGE_NONE},
                 {GC_EDIT, f, EDGE_RECESS},        {GC_EDIT, grid, EDGE_NONE},    {GC_LIST, grid, EDGE_RECESS},
                 {GC_GROUP, f, EDGE_GROOVE},       {GC_TOOLBAR, f, EDGE_PLINTH},  {GC_STATUSBAR, f, EDGE_DEFAULT},
                 {GC_STATIC, f, EDGE_NONE},        {GC_BUTTONEDIT, f, EDGE_RECESS}};
    EXPECT_EQ(stored_edge(f), (uint32_t)EDGE_DEFAULT);
    for (const Case &c : cases) {
        Word i = guitest_create(c.cls, c.parent);
        ASSERT_TRUE(i) << c.cls;
        EXPECT_EQ(stored_edge(i), c.edge) << c.cls << " in " << gui_object_class(c.parent);
    }
    // A fresh Form does not turn its children's edges off.
    Word g = guitest_create(GC_GROUP, f);
    EXPECT_EQ(gui_edge_style(g), EDGE_GROOVE);
}

TEST_F(GuiRepaint, AcceptFilesSetsTheWindowAncestorsDropFlag) {
    Word f = guitest_create(GC_FORM, GUI_ROOT);
    Word b = guitest_create(GC_BUTTON, f);
    auto accepts = [&](Word i) { return (qw_get_window_long(hwnd(i), GWL_EXSTYLE) & WS_EX_ACCEPTFILES) != 0; };
    gui_set_accept_files(b, true);
    EXPECT_TRUE(gui_rec_flags(rec(b)) & GF_ACCEPT_FILES);
    EXPECT_TRUE(accepts(b));
    EXPECT_FALSE(accepts(f));
    gui_set_accept_files(b, false);
    EXPECT_FALSE(gui_rec_flags(rec(b)) & GF_ACCEPT_FILES);
    EXPECT_FALSE(accepts(b));
}

TEST_F(GuiRepaint, RepaintEdgeGrowsTheExtentAndDropsTheParentsCache) {
    Word f = guitest_create(GC_FORM, GUI_ROOT);
    Word g = guitest_create(GC_GROUP, f);
    QwHwnd fw = hwnd(f);
    ASSERT_TRUE(fw && hwnd(g));
    qw_move_window(fw, 0, 0, 400, 300, false);
    // The extent a Metafile rebuilt after a load keeps is its parent's client size.
    QwRect extent, client;
    gui_object_extent(f, &extent);
    qw_get_client_rect(fw, &client);
    EXPECT_TRUE(qw_rect_width(extent) == qw_rect_width(client) && qw_rect_height(extent) == qw_rect_height(client));
    EXPECT_EQ(gui_object_extent(0, &extent), 0);
    EXPECT_TRUE(qw_rect_width(extent) == 0 && qw_rect_height(extent) == 0);
    qw_move_window(hwnd(g), 10, 20, 50, 30, false);
    GuiPaintCache cache{guirepaint_release, 77, 0, 5};
    wprop_set((uint64_t)fw, WPROP_PAINT_CACHE, reinterpret_cast<uint64_t>(&cache));
    // Each case: the edge, the rectangle invalidated on the Form (left, top, right, bottom).
    struct Case {
        uint32_t edge;
        QwRect want;
    } cases[] = {{EDGE_GROOVE, {8, 18, 62, 52}}, {EDGE_PLINTH, {9, 19, 61, 51}}, {EDGE_NONE, {10, 20, 60, 50}}};
    for (const Case &c : cases) {
        set_edge(g, c.edge);
        qw_validate_rect(fw, nullptr);
        cache.release = guirepaint_release;
        cache.valid = 5;
        cache.dirty = 0;
        guirepaint_released = 0;
        gui_repaint_edge(g);
        QwRect r{};
        ASSERT_TRUE(qw_get_update_rect(fw, &r)) << c.edge;
        EXPECT_EQ(r.left, c.want.left) << c.edge;
        EXPECT_EQ(r.top, c.want.top) << c.edge;
        EXPECT_EQ(r.right, c.want.right) << c.edge;
        EXPECT_EQ(r.bottom, c.want.bottom) << c.edge;
        EXPECT_EQ(guirepaint_released, 1);
        EXPECT_EQ(guirepaint_last_arg, 77u);
        EXPECT_EQ(cache.release, nullptr);
        EXPECT_EQ(cache.valid, 0u);
        EXPECT_EQ(cache.dirty, 1);
    }
    // A dropped cache is not released again; a cache without an argument is not released.
    gui_paint_cache_drop((uint64_t)fw);
    cache = GuiPaintCache{guirepaint_release, 0, 0, 3};
    gui_paint_cache_drop((uint64_t)fw);
    EXPECT_EQ(guirepaint_released, 1);
    EXPECT_EQ(cache.valid, 0u);
    wprop_remove((uint64_t)fw, WPROP_PAINT_CACHE);
}

TEST_F(GuiRepaint, RepaintWindowInvalidatesTheExtentAndUpdatesOnRequest) {
    Word f = guitest_create(GC_FORM, GUI_ROOT);
    Word g = guitest_create(GC_GROUP, f);
    QwHwnd fw = hwnd(f);
    qw_move_window(fw, 0, 0, 400, 300, false);
    qw_move_window(hwnd(g), 10, 20, 50, 30, false);
    guirepaint_painted = f;
    qw_set_window_long(fw, GWL_WNDPROC, reinterpret_cast<int64_t>(&guirepaint_painting_proc));
    qw_show_window((QwHwnd)hidden_parent_window(), SW_SHOWNA);  // the Form's window is shown
    GuiPaintCache cache{guirepaint_release, 4, 0, 1};
    wprop_set((uint64_t)fw, WPROP_PAINT_CACHE, reinterpret_cast<uint64_t>(&cache));
    // Each case: update, erase; whether the cache is dropped (by the repaint or by the painting)
    // and the area is left to paint.
    struct Case {
        bool update, erase, dropped, pending;
    } cases[] = {{false, false, false, true}, {false, true, true, true}, {true, false, true, false}};
    for (const Case &c : cases) {
        qw_validate_rect(fw, nullptr);
        cache = GuiPaintCache{guirepaint_release, 4, 0, 1};
        guirepaint_released = 0;
        gui_repaint_window(g, c.update, c.erase);
        QwRect r{};
        EXPECT_EQ(qw_get_update_rect(fw, &r), c.pending) << c.update << c.erase;
        if (c.pending) {
            EXPECT_TRUE(r.left == 10 && r.top == 20 && r.right == 60 && r.bottom == 50);
        }
        EXPECT_EQ(guirepaint_released, c.dropped ? 1 : 0) << c.update << c.erase;
    }
    gui_repaint_window(f, true, true);  // a top-level Form: no parent window, nothing happens
    wprop_remove((uint64_t)fw, WPROP_PAINT_CACHE);
}

TEST_F(GuiRepaint, PaintingAWindowWithAndWithoutChildren) {
    Word f = guitest_create(GC_FORM, GUI_ROOT);
    QwHwnd fw = hwnd(f);
    ASSERT_TRUE(fw);
    qw_move_window(fw, 0, 0, 200, 100, false);
    GuiPaintCache cache{guirepaint_release, 9, 0, 1};
    wprop_set((uint64_t)fw, WPROP_PAINT_CACHE, reinterpret_cast<uint64_t>(&cache));
    size_t objects = qw_gdi_live_objects();
    for (int with_child = 0; with_child < 2; with_child++) {
        if (with_child) guitest_create(GC_BUTTON, f);
        int64_t style = qw_get_window_long(fw, GWL_STYLE);
        qw_validate_rect(fw, nullptr);
        QwRect dirty{5, 6, 25, 16};
        qw_invalidate_rect(fw, &dirty, false);
        cache.release = guirepaint_release;
        cache.valid = 1;
        guirepaint_released = 0;
        QwRect out{};
        ASSERT_TRUE(gui_paint_window(f, &out));
        EXPECT_EQ(out.left, 5);
        EXPECT_EQ(out.top, 6);
        EXPECT_EQ(out.right, 25);
        EXPECT_EQ(out.bottom, 16);
        QwRect left{};
        EXPECT_FALSE(qw_get_update_rect(fw, &left)) << "painted";
        EXPECT_EQ(guirepaint_released, 1) << with_child;
        EXPECT_EQ(qw_get_window_long(fw, GWL_STYLE), style) << "the clipping switch put back";
        EXPECT_EQ(qw_gdi_live_objects(), objects) << "the region deleted";
    }
    EXPECT_FALSE(gui_paint_window(0, nullptr));
    wprop_remove((uint64_t)fw, WPROP_PAINT_CACHE);
}

TEST_F(GuiRepaint, SessionBarsDrawnInTheFrame) {
    Word session = guitest_create(GC_SESSION, GUI_ROOT);
    Word f = guitest_create(GC_FORM, GUI_ROOT);
    Word tool = guitest_create(GC_TOOLBAR, session), status = guitest_create(GC_STATUSBAR, session);
    Word form_tool = guitest_create(GC_TOOLBAR, f);
    ASSERT_TRUE(tool && status && form_tool);
    auto place = [&](Word i, uint8_t align, bool bit1) {
        rec(i)[GREC_ALIGN] = align;
        gui_rec_set_u32(rec(i), GREC_FLAGS, bit1 ? gui_rec_flags(rec(i)) | 0x2 : gui_rec_flags(rec(i)) & ~0x2u);
    };
    place(tool, 1, true);
    place(status, 4, true);
    place(form_tool, 1, true);
    EXPECT_EQ(gui_session_bar_in_frame(rec(tool), GC_TOOLBAR), 1);
    EXPECT_EQ(gui_session_bar_in_frame(rec(status), GC_STATUSBAR), 1);
    EXPECT_EQ(gui_session_bar_in_frame(rec(tool), GC_STATUSBAR), 0) << "another class";
    EXPECT_EQ(gui_session_bar_in_frame(rec(form_tool), GC_TOOLBAR), 0) << "not on the Session";
    place(tool, 4, true);
    place(status, 1, true);
    EXPECT_EQ(gui_session_bar_in_frame(rec(tool), GC_TOOLBAR), 0) << "a ToolBar at the bottom";
    EXPECT_EQ(gui_session_bar_in_frame(rec(status), GC_STATUSBAR), 0) << "a StatusBar at the top";
    place(tool, 1, false);
    EXPECT_EQ(gui_session_bar_in_frame(rec(tool), GC_TOOLBAR), 0) << "flag bit 1 clear";
    EXPECT_EQ(gui_session_bar_in_frame(nullptr, GC_TOOLBAR), 0);
}

}  // namespace

namespace {

struct GuiRepaintSent {
    QwHwnd window;
    uint32_t msg;
    uint64_t wp;
    int64_t lp;
};
std::vector<GuiRepaintSent> guirepaint_sent;
int64_t guirepaint_recorder(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == WM_SETFONT || msg == WM_SETICON || msg == BM_SETCHECK) guirepaint_sent.push_back({h, msg, wp, lp});
    return qw_def_window_proc(h, msg, wp, lp);
}

// A Font's users are those whose FontObj names it, by name or by reference; an Icon going
// leaves the windows that showed it with none.
TEST_F(GuiRepaint, ResourceUsersFollowTheirFontsAndIcons) {
    Word f1 = guitest_named(GC_FONT, GUI_ROOT, u"F1");
    Word f2 = guitest_named(GC_FONT, GUI_ROOT, u"F2");
    Word icon = guitest_named(GC_ICON, GUI_ROOT, u"I");
    Word f = guitest_named(GC_FORM, GUI_ROOT, u"f");
    Word b1 = guitest_named(GC_BUTTON, f, u"b1");
    Word b2 = guitest_named(GC_BUTTON, f, u"b2");
    Word b3 = guitest_named(GC_BUTTON, f, u"b3");
    uint64_t font_handle = gui_rec_u64(rec(f1), GREC_OS_HANDLE), icon_handle = gui_rec_u64(rec(icon), GREC_OS_HANDLE);
    gui_rec_set_u64(rec(f1), GREC_OS_HANDLE, 0x5101);
    gui_rec_set_u64(rec(icon), GREC_OS_HANDLE, 0x1C0);
    *gui_fontobj_slot(b1) = ws_word(pk_vector_from_wstr(u"#.F1"));
    *gui_fontobj_slot(b2) = ws_word(pk_vector_from_wstr(u"#.F2"));
    *gui_fontobj_slot(b3) = ws_counted(gui_object_block(f1)[GOB_SPACE]);
    gui_held_set(f, GS_ICON, ws_counted(gui_object_block(icon)[GOB_SPACE]));
    for (Word i : {f, b1, b2, b3}) qw_set_window_long(hwnd(i), GWL_WNDPROC, reinterpret_cast<int64_t>(&guirepaint_recorder));
    guirepaint_sent.clear();
    gui_notify_resource_users(f1, false);
    ASSERT_EQ(guirepaint_sent.size(), 2u);
    EXPECT_EQ(guirepaint_sent[0].window, hwnd(b1));
    EXPECT_EQ(guirepaint_sent[1].window, hwnd(b3));
    for (const auto &s : guirepaint_sent) EXPECT_EQ(s.wp, 0x5101u);
    guirepaint_sent.clear();
    gui_notify_resource_users(f2, false);
    ASSERT_EQ(guirepaint_sent.size(), 1u);
    EXPECT_EQ(guirepaint_sent[0].window, hwnd(b2));
    guirepaint_sent.clear();
    gui_notify_resource_users(icon, false);
    ASSERT_EQ(guirepaint_sent.size(), 2u);
    EXPECT_EQ(guirepaint_sent[0].lp, 0x1C0);
    guirepaint_sent.clear();
    gui_rec_set_u64(rec(icon), GREC_OS_HANDLE, icon_handle);
    gui_destroy_object(icon);
    ASSERT_EQ(guirepaint_sent.size(), 2u) << "big and small icon";
    for (const auto &s : guirepaint_sent) {
        EXPECT_EQ(s.window, hwnd(f));
        EXPECT_EQ(s.msg, WM_SETICON);
        EXPECT_EQ(s.lp, 0) << "no stale handle";
    }
    gui_rec_set_u64(rec(f1), GREC_OS_HANDLE, font_handle);
    // An ImageList's users repaint when the lists are applied again.
    Word il = guitest_named(GC_IMAGELIST, GUI_ROOT, u"IL");
    gui_held_set(b2, GS_IMAGELIST, ws_counted(gui_object_block(il)[GOB_SPACE]));
    for (Word i : {b1, b2}) {
        qw_move_window(hwnd(i), 0, 0, 30, 20, false);
        qw_validate_rect(hwnd(i), nullptr);
    }
    gui_refresh_image_list_users();
    QwRect r{};
    EXPECT_TRUE(qw_get_update_rect(hwnd(b2), &r));
    EXPECT_FALSE(qw_get_update_rect(hwnd(b1), &r));
}

// After an EdgeStyle change the frames below are refreshed: a child window's rectangle grown
// by 2 on its parent, a check box's state sent again, a push button left undrawn.
TEST_F(GuiRepaint, RefreshingEdgesWalksTheDescendants) {
    Word f = guitest_create(GC_FORM, GUI_ROOT);
    Word g = guitest_create(GC_GROUP, f);
    Word check = guitest_create(GC_BUTTON, g, 2);
    Word push = guitest_create(GC_BUTTON, g, 0);
    qw_move_window(hwnd(f), 0, 0, 400, 300, false);
    qw_move_window(hwnd(g), 10, 20, 100, 80, false);
    qw_move_window(hwnd(check), 5, 5, 20, 10, false);
    qw_move_window(hwnd(push), 40, 40, 30, 20, false);
    qw_set_window_long(hwnd(check), GWL_WNDPROC, reinterpret_cast<int64_t>(&guirepaint_recorder));
    for (Word i : {f, g}) qw_validate_rect(hwnd(i), nullptr);
    guirepaint_sent.clear();
    gui_refresh_edges(GUI_ROOT);
    QwRect r{};
    ASSERT_TRUE(qw_get_update_rect(hwnd(f), &r));
    EXPECT_TRUE(r.left <= 8 && r.top <= 18 && r.right >= 112 && r.bottom >= 102);
    ASSERT_TRUE(qw_get_update_rect(hwnd(g), &r)) << "the check box's rectangle on the Group";
    EXPECT_TRUE(r.left == 3 && r.top == 3 && r.right == 27 && r.bottom == 17) << r.left << " " << r.top << " " << r.right << " " << r.bottom;
    ASSERT_EQ(guirepaint_sent.size(), 1u);
    EXPECT_EQ(guirepaint_sent[0].msg, (uint32_t)BM_SETCHECK);
}

}  // namespace

