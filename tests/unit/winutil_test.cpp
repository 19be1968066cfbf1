// Window utility routines on qwin windows and GUI objects, with a recording window class: the
// parent convention, default extensions, the wheel, rectangles, edge margins, subclassing,
// style bits, MDI arranging, the clipboard of window texts, points from pixels, shift states,
// text measured in a window's font and the formatting rectangles of right-aligned edits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/guiobj.h"
#include "gui/windows/winprops.h"
#include "gui/windows/winutil.h"
#include "guitest.h"
#include "host/window/classes.h"
#include "host/window/clipboard.h"
#include "host/draw/dc.h"
#include "host/draw/font.h"
#include "host/window/qwin_test.h"
#include "host/draw/syscolor.h"
#include "host/window/user.h"
#include "names/ns.h"

namespace {

struct WinutilMessage {
    QwHwnd window;
    uint32_t msg;
    uint64_t wp;
};
std::vector<WinutilMessage> winutil_seen;
std::vector<int32_t> winutil_marks;  // arrange marks seen while WM_MDICASCADE ran
std::vector<QwHwnd> winutil_marked;  // the windows whose marks are read then

int64_t winutil_record(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg >= WM_HSCROLL) winutil_seen.push_back({h, msg, wp});
    if (msg == WM_MDICASCADE)
        for (QwHwnd w : winutil_marked) winutil_marks.push_back(wnd_arrange_mark(w));
    return qw_def_window_proc(h, msg, wp, lp);
}

QwHwnd winutil_window(const char16_t *text, uint32_t style, QwHwnd parent) {
    if (!qw_class_exists(u"WinutilRec")) {
        QwClassInfo c{u"WinutilRec", winutil_record, 0, 0};
        qw_register_class(&c);
    }
    return qw_create_window(0, u"WinutilRec", text, style, 10, 20, 100, 50, parent, 0, 0);
}

struct Winutil : ::testing::Test {
    void SetUp() override {
        guitest_begin();
        winutil_seen.clear();
        winutil_marks.clear();
        winutil_marked.clear();
        wheel_remainder = 0;
    }
    void TearDown() override { guitest_end(); }
};

TEST_F(Winutil, TopLevelWindowsAndRectangles) {
    QwHwnd top = winutil_window(u"", WS_OVERLAPPED, 0);
    QwHwnd child = winutil_window(u"", WS_CHILD, top);
    QwHwnd grandchild = winutil_window(u"", WS_CHILD, child);
    QwHwnd owned = winutil_window(u"", WS_OVERLAPPED, top);  // owned, not a child
    EXPECT_EQ(wnd_top_level(top), top);
    EXPECT_EQ(wnd_top_level(grandchild), top);
    EXPECT_EQ(wnd_top_level(owned), owned);
    QwRect r;
    wnd_rect_in_parent(grandchild, &r);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.bottom, 70);
    // Unset rectangles move nothing; set ones move the window.
    QwRect unset{WND_RECT_UNSET, 0, 5, 5};
    EXPECT_EQ(wnd_move_to_rect(grandchild, &unset, false), 0);
    wnd_rect_in_parent(grandchild, &r);
    EXPECT_EQ(r.left, 10);
    QwRect to{1, 2, 31, 42};
    EXPECT_EQ(wnd_move_to_rect(grandchild, &to, false), 1);
    wnd_rect_in_parent(grandchild, &r);
    EXPECT_EQ(r.left, 1);
    EXPECT_EQ(r.right, 31);
    EXPECT_EQ(wnd_children_bounds(child, &r), 1);
    EXPECT_EQ(r.bottom, 42);
    EXPECT_EQ(wnd_children_bounds(grandchild, &r), 0);
}

TEST_F(Winutil, DefaultExtensions) {
    struct {
        const char16_t *name;
        size_t size;
        const char16_t *expected;
    } cases[] = {
        {u"dir.x\\file", 64, u"dir.x\\file.dws"},
        {u"dir.x/file", 64, u"dir.x/file.dws"},
        {u"dir\\file.txt", 64, u"dir\\file.txt"},
        {u"a:b", 64, u"a:b.dws"},
        {u"file", 10, u"file.dws"},  // 4 + 5 is below 10
        {u"file", 9, u"file"},       // 4 + 5 reaches 9
    };
    for (auto &c : cases) {
        char16_t buf[64];
        std::u16string(c.name).copy(buf, 63);
        buf[std::u16string(c.name).size()] = 0;
        EXPECT_EQ(path_add_default_ext(buf, u".dws", c.size), 1);
        EXPECT_EQ(std::u16string(buf), c.expected) << (int)c.size;
    }
}

TEST_F(Winutil, ScrollPositionUnderTheCursor) {
    QwHwnd top = winutil_window(u"", WS_OVERLAPPED, 0);
    QwHwnd w = qw_create_window(0, u"WinutilRec", u"", WS_CHILD, 5, 5, 300, 200, top, 0, 0);
    QwScrollInfo si{SIF_RANGE, 0, 100, 0, 0, 0};
    qw_set_scroll_info(w, SB_VERT, &si, false);
    si.min = -10;
    si.max = 10;
    qw_set_scroll_info(w, SB_HORZ, &si, false);
    QwRect client;
    qw_get_client_rect(w, &client);
    int32_t ay = qw_get_system_metrics(SM_CYVSCROLL), ax = qw_get_system_metrics(SM_CXHSCROLL);
    auto at = [&](int32_t x, int32_t y, int32_t bar) {
        QwPoint p{x, y};
        qw_client_to_screen(w, &p);
        qw_set_cursor_pos(p.x, p.y);
        return scroll_pos_from_cursor(w, bar);
    };
    int32_t h = client.bottom, wd = client.right;
    ASSERT_GT(h, 3 * ay);
    ASSERT_GT(wd, 3 * ax);
    int32_t span = h - 3 * ay;  // what the arrows leave of the bar
    EXPECT_EQ(at(0, ay + span / 2, SB_VERT), span / 2 * 100 / span);
    EXPECT_EQ(at(0, ay + span, SB_VERT), 100);
    EXPECT_EQ(at(0, 0, SB_VERT), 0);                        // above the first arrow: clamped
    EXPECT_EQ(at(0, h, SB_VERT), 100);
    EXPECT_EQ(at(ax, 0, SB_HORZ), -10);
    EXPECT_EQ(at(wd + 50, 0, SB_HORZ), 10);
}

std::vector<Word> winutil_refits;

TEST_F(Winutil, MenuBarRefreshByKind) {
    QwHwnd w = winutil_window(u"", WS_OVERLAPPED, 0);
    ns_push_frame();
    Word tool = gui_object_create(nullptr, GK_WINDOW, GC_TOOLCONTROL, GUI_ROOT);
    ns_pop_frame();
    winutil_refits.clear();
    menu_band_refit = [](QwHwnd, Word object) { winutil_refits.push_back(object); };
    auto drawn = [] {
        for (auto &m : winutil_seen)
            if (m.msg == WM_GUI_DRAW_MENU_BAR) return true;
        return false;
    };
    menu_bar_refresh(w, tool);  // no band in the window: drawn
    EXPECT_TRUE(drawn());
    EXPECT_TRUE(winutil_refits.empty());
    wprop_set((uint64_t)w, WPROP_TOOLCONTROL_BAND, 1);
    winutil_seen.clear();
    menu_bar_refresh(w, tool);
    EXPECT_FALSE(drawn());
    EXPECT_EQ(winutil_refits, std::vector<Word>{tool});
    menu_band_refit = nullptr;
    menu_bar_refresh(w, tool);  // nothing to re-fit with: drawn
    EXPECT_TRUE(drawn());
    wprop_remove((uint64_t)w, WPROP_TOOLCONTROL_BAND);
}

TEST_F(Winutil, TheWheelScrollsByWholeNotches) {
    QwHwnd w = winutil_window(u"", WS_OVERLAPPED, 0);
    for (int i = 0; i < 3; i++) EXPECT_EQ(wheel_scroll(w, (uint64_t)40 << 16), 1);
    std::vector<uint64_t> codes;
    for (auto &m : winutil_seen) {
        EXPECT_EQ(m.msg, WM_VSCROLL);
        codes.push_back(m.wp);
    }
    EXPECT_EQ(codes, (std::vector<uint64_t>{SB_ENDSCROLL, SB_ENDSCROLL, SB_LINEUP, SB_LINEUP, SB_LINEUP, SB_ENDSCROLL}));
    EXPECT_EQ(wheel_remainder, 0);
    winutil_seen.clear();
    EXPECT_EQ(wheel_scroll(w, ((uint64_t)(uint16_t)-120 << 16) | MK_SHIFT), 0) << "key states: not handled";
    EXPECT_TRUE(winutil_seen.empty());
    qwt_set_system_parameter(SPI_GETWHEELSCROLLLINES, 1);
    EXPECT_EQ(wheel_scroll(w, (uint64_t)(uint16_t)-240 << 16), 1);
    EXPECT_EQ(winutil_seen.size(), 3u);
    EXPECT_EQ(winutil_seen[0].wp, SB_LINEDOWN);
}

TEST_F(Winutil, EdgeMarginsByEdgeStyle) {
    Word f = guitest_create(GC_FORM, GUI_ROOT);
    Word g = guitest_create(GC_GROUP, f);
    Word b = guitest_create(GC_BUTTON, f);
    auto set_edge = [](Word i, uint32_t style, uint32_t extra) {
        uint8_t *r = gui_object_get(i);
        uint32_t flags = (gui_rec_flags(r) & ~(GF_EDGE | 0x0Cu)) | style << GF_EDGE_SHIFT | extra;
        gui_rec_set_u32(r, GREC_FLAGS, flags);
    };
    set_edge(f, 6, 0);  // Default: no width, and no None above the children
    struct {
        Word object;
        uint32_t style, extra, expected;
    } cases[] = {
        {b, 3, 0, 0x20002},  // Groove
        {b, 1, 0, 0x10001},  // Plinth
        {b, 2, 0, 0},        // Recess, not a Group
        {g, 2, 0, 0x10001},  // Recess on a Group
        {b, 7, 0, 0},        // Dialog
        {b, 3, 0x04, 0x30003},
        {b, 0, 0x08, 0x10001},
    };
    for (auto &c : cases) {
        set_edge(c.object, c.style, c.extra);
        EXPECT_EQ(wnd_edge_margin((QwHwnd)gui_object_hwnd(c.object)), c.expected) << c.style;
    }
    set_edge(b, 3, 0);
    set_edge(f, 0, 0);  // an inherited None
    EXPECT_EQ(wnd_edge_margin((QwHwnd)gui_object_hwnd(b)), 0u);
    EXPECT_EQ(wnd_edge_margin(winutil_window(u"", WS_OVERLAPPED, 0)), 0u) << "no object";
}

int64_t winutil_other_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    return qw_call_window_proc(winutil_record, h, msg, wp, lp);
}

TEST_F(Winutil, SubclassingAndStyles) {
    QwHwnd w = winutil_window(u"", WS_OVERLAPPED, 0);
    QwWndProc previous = wnd_subclass(w, 8, winutil_other_proc);
    EXPECT_EQ(previous, winutil_record);
    EXPECT_EQ(wprop_get(w, 8), (uint64_t)(uintptr_t)winutil_record);
    EXPECT_EQ(qw_get_window_long(w, GWL_WNDPROC), (int64_t)(intptr_t)winutil_other_proc);
    EXPECT_EQ(wnd_unsubclass(w, 8), winutil_record);
    EXPECT_EQ(qw_get_window_long(w, GWL_WNDPROC), (int64_t)(intptr_t)winutil_record);
    EXPECT_EQ(wprop_find_window(w), nullptr);
    EXPECT_EQ(wnd_unsubclass(w, 8), nullptr);
    // Style bits: 1 when any was set before; a null window reads and writes nothing.
    EXPECT_EQ(wnd_add_style(w, WS_BORDER | WS_TABSTOP), 0);
    EXPECT_EQ(wnd_add_style(w, WS_TABSTOP | WS_VSCROLL), 1);
    EXPECT_EQ(wnd_remove_style(w, WS_TABSTOP), 1);
    EXPECT_EQ(qw_get_window_long(w, GWL_STYLE) & (WS_BORDER | WS_TABSTOP | WS_VSCROLL), WS_BORDER | WS_VSCROLL);
    EXPECT_EQ(wnd_remove_style(w, WS_TABSTOP), 0);
    EXPECT_EQ(wnd_add_style(0, WS_BORDER), 0);
    EXPECT_EQ(wnd_clear_long_bits(0, GWL_STYLE, WS_BORDER), 0);
}

TEST_F(Winutil, CascadingMarksTheClientAndItsSubForms) {
    Word f = guitest_create(GC_FORM, GUI_ROOT);
    Word client = guitest_create(GC_MDICLIENT, f);
    Word s1 = guitest_create(GC_SUBFORM, client);
    Word s2 = guitest_create(GC_SUBFORM, client);
    auto cw = (QwHwnd)gui_object_hwnd(client);
    ASSERT_NE(cw, 0u);
    qw_set_window_long(cw, GWL_WNDPROC, (int64_t)(intptr_t)winutil_record);
    winutil_marked = {cw, (QwHwnd)gui_object_hwnd(s1), (QwHwnd)gui_object_hwnd(s2), (QwHwnd)gui_object_hwnd(f)};
    mdi_cascade(client);
    EXPECT_EQ(winutil_marks, (std::vector<int32_t>{7, 7, 7, -1}));
    ASSERT_EQ(winutil_seen.size(), 1u);
    EXPECT_EQ(winutil_seen[0].msg, WM_MDICASCADE);
    for (QwHwnd w : winutil_marked) EXPECT_EQ(wnd_arrange_mark(w), -1);
    EXPECT_EQ(mdi_cascade(f), 0) << "not an MDIClient";
    EXPECT_EQ(winutil_seen.size(), 1u);
    // A SubForm of an MDI client is maximized through the client.
    wnd_maximize(s1);
    ASSERT_EQ(winutil_seen.size(), 2u);
    EXPECT_EQ(winutil_seen[1].msg, WM_MDIMAXIMIZE);
    EXPECT_EQ(winutil_seen[1].wp, gui_object_hwnd(s1));
}

TEST_F(Winutil, WindowTextsToTheClipboard) {
    QwHwnd a = winutil_window(u"ab", WS_OVERLAPPED, 0), c = winutil_window(u"c", WS_OVERLAPPED, 0);
    EXPECT_EQ(clip_copy_window_texts(2, a, c), 1);
    ASSERT_TRUE(qw_open_clipboard(0));
    QwGlobal h = qw_get_clipboard_data(CF_UNICODETEXT);
    ASSERT_NE(h, 0u);
    const std::u16string expected = u"ab\r\n\r\nc";
    ASSERT_EQ(qw_global_size(h), (expected.size() + 1) * 2);
    auto *p = static_cast<const char16_t *>(qw_global_lock(h));
    EXPECT_EQ(std::u16string(p, expected.size() + 1), expected + u'\0');
    qw_global_unlock(h);
    qw_close_clipboard();
    qwt_clipboard_hold(true);
    EXPECT_EQ(clip_copy_window_texts(1, a), 0) << "the clipboard cannot be opened";
    qwt_clipboard_hold(false);
}

TEST_F(Winutil, PointsShiftStatesAndMenus) {
    QwHwnd w = winutil_window(u"", WS_OVERLAPPED, 0);
    QwHdc dc = qw_get_dc(w);
    EXPECT_EQ(dc_points_from_pixels(16, dc), 12);
    EXPECT_EQ(qw_get_map_mode(dc), MM_TEXT);
    qw_release_dc(w, dc);
    EXPECT_EQ(gui_shift_from_keyflags(MK_SHIFT | MK_CONTROL), 3);
    qwt_set_key_state(VK_MENU, (int16_t)0x8000);
    EXPECT_EQ(gui_shift_from_keyflags(MK_SHIFT | MK_CONTROL), 7);
    EXPECT_EQ(gui_shift_state(), 4);
    qwt_set_key_state(VK_MENU, 0);
    // Menus: a top-level id, the pop-up holding a command, an item's text.
    QwMenu bar = qw_create_menu(), sub = qw_create_menu();
    qw_append_menu(sub, MF_STRING, 101, u"Open");
    qw_append_menu(bar, MF_POPUP, sub, u"File");
    qw_append_menu(bar, MF_STRING, 7, u"Help");
    EXPECT_EQ(menu_has_id(bar, 7), 1);
    EXPECT_EQ(menu_has_id(bar, 101), 0);
    menu_enable_popup_of(bar, 101, false);
    EXPECT_EQ(qw_get_menu_state(bar, 0, MF_BYPOSITION) & MF_GRAYED, MF_GRAYED);
    EXPECT_EQ(menu_enable_popup_of(bar, 999, true), 0u);
    EXPECT_EQ(menu_set_item_text(bar, 101, u"Load"), 1);
    char16_t text[16];
    EXPECT_EQ(qw_get_menu_string(sub, 101, text, 16, MF_BYCOMMAND), 4);
    EXPECT_EQ(std::u16string(text), u"Load");
    qw_destroy_menu(bar);
    // The common-controls version qwin reports; a test may lower it.
    comctl_version();
    EXPECT_EQ(comctl_major * 100 + comctl_minor, 600);
    qwt_set_comctl_version(4, 70);
    comctl_version();
    EXPECT_EQ(comctl_minor, 70);
}

TEST_F(Winutil, AnimatedShowingFollowsTheSystemSetting) {
    QwHwnd w = winutil_window(u"", WS_OVERLAPPED, 0);
    qwt_set_system_parameter(SPI_GETTOOLTIPANIMATION, 1);
    wnd_show_animated(w, SW_SHOW);
    EXPECT_TRUE(qw_is_window_visible(w));
    EXPECT_NE(qw_get_active_window(), w) << "animated: shown without activation";
    wnd_show_animated(w, SW_HIDE);
    EXPECT_FALSE(qw_is_window_visible(w));
    qwt_set_system_parameter(SPI_GETTOOLTIPANIMATION, 0);
    wnd_show_animated(w, SW_SHOW);
    EXPECT_EQ(qw_get_active_window(), w) << "at once, with the command as given";
}

TEST_F(Winutil, QuietHidingFocusAndBroadcasts) {
    QwHwnd top = winutil_window(u"", WS_OVERLAPPED | WS_VISIBLE, 0);
    QwHwnd child = winutil_window(u"", WS_CHILD | WS_VISIBLE, top);
    QwHwnd grandchild = winutil_window(u"", WS_CHILD | WS_VISIBLE, child);
    qwt_pump();  // the first paints go
    QwRect r;
    ASSERT_FALSE(qw_get_update_rect(top, &r));
    wnd_show_quiet(child, false, GC_BUTTON);
    EXPECT_FALSE(qw_is_window_visible(child));
    ASSERT_TRUE(qw_get_update_rect(top, &r)) << "the area it covered is to be repainted";
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 20);
    wnd_show_quiet(child, true, GC_BUTTON);
    EXPECT_TRUE(qw_is_window_visible(child));
    // The focus within a window: the window itself or below it.
    qw_set_focus(grandchild);
    EXPECT_EQ(wnd_has_focus_within(top), 1);
    EXPECT_EQ(wnd_has_focus_within(grandchild), 1);
    qw_set_focus(top);
    EXPECT_EQ(wnd_has_focus_within(child), 0);
    // A recursive broadcast reaches the window and every descendant once.
    winutil_seen.clear();
    WndBroadcast b{WM_USER + 5, 1, 2, 1};
    EXPECT_TRUE(wnd_broadcast(top, (int64_t)(intptr_t)&b));
    std::vector<QwHwnd> reached;
    for (auto &m : winutil_seen)
        if (m.msg == WM_USER + 5) reached.push_back(m.window);
    EXPECT_EQ(reached, (std::vector<QwHwnd>{top, child, grandchild}));
}

// A stand-in edit control: answers the selection start, the formatting rectangle and the x of
// a character as the test sets them, and keeps the last rectangle it was given.
struct WinutilEdit {
    int32_t sel_start = 0, last_x = 0;
    QwRect rect{0, 0, 0, 0}, set{0, 0, 0, 0};
    uint32_t set_by = 0;
    uint64_t pos_asked = 0;
};
WinutilEdit winutil_edit;

int64_t winutil_edit_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    auto *r = reinterpret_cast<QwRect *>((intptr_t)lp);
    switch (msg) {
    case EM_GETSEL: return winutil_edit.sel_start;
    case EM_GETRECT: *r = winutil_edit.rect; return 0;
    case EM_POSFROMCHAR: winutil_edit.pos_asked = wp; return (uint16_t)winutil_edit.last_x;
    case EM_SETRECT:
    case EM_SETRECTNP: winutil_edit.set = *r; winutil_edit.set_by = msg; return 0;
    default: return qw_def_window_proc(h, msg, wp, lp);
    }
}

// A "Quorva Test" font of the cell height (0: the design size, 16).
QwGdiObj winutil_font(int32_t height) {
    QwLogFont lf{};
    lf.lfHeight = height;
    std::u16string(u"Quorva Test").copy(lf.lfFaceName, LF_FACESIZE - 1);
    return qw_create_font_indirect(&lf);
}

TEST_F(Winutil, TextExtentsAndOneLineFormattingRectangles) {
    winutil_edit = {};
    QwHwnd top = winutil_window(u"", WS_OVERLAPPED, 0);
    QwHwnd w = winutil_window(u"abc W", WS_CHILD, top);  // 7 + 7 + 7 + 4 + 11 = 36 at 16
    QwGdiObj big = winutil_font(32);
    EXPECT_EQ(wnd_text_extent(w), 16u << 16 | 36u) << "no font set: the default";
    qw_send(w, WM_SETFONT, big, 0);
    EXPECT_EQ(wnd_text_extent(w), 32u << 16 | 72u);
    qw_set_window_text(w, u"");
    EXPECT_EQ(wnd_text_extent(w) & 0xFFFF, 0u);
    qw_send(w, WM_SETFONT, 0, 0);
    qw_set_window_long(w, GWL_WNDPROC, (int64_t)(intptr_t)winutil_edit_proc);
    struct {
        uint32_t style;
        int32_t height, font;
        bool centre;
        QwRect expected;
    } cases[] = {
        {0, 50, 0, false, {3, 1, 97, 17}},
        {ES_RIGHT, 50, 0, false, {-1024, 1, 97, 17}},
        {0, 50, 0, true, {3, 17, 97, 33}},     // (50 - 16) / 2
        {0, 50, 32, true, {3, 9, 97, 41}},     // in the window's own font
        {0, 16, 0, false, {3, -1, 97, 15}},    // the text fills the client
        {0, 10, 0, true, {3, -1, 97, 15}},     // centring only raises the top
        {0, 17, 0, true, {3, 1, 97, 17}},
    };
    for (auto &c : cases) {
        qw_set_window_long(w, GWL_STYLE, WS_CHILD | c.style);
        qw_move_window(w, 0, 0, 100, c.height, false);
        qw_send(w, WM_SETFONT, c.font ? big : 0, 0);
        winutil_edit.set_by = 0;
        edit_set_text_rect(w, c.centre);
        EXPECT_EQ(winutil_edit.set_by, EM_SETRECTNP);
        const QwRect &r = winutil_edit.set;
        EXPECT_EQ((std::vector<int32_t>{r.left, r.top, r.right, r.bottom}),
                  (std::vector<int32_t>{c.expected.left, c.expected.top, c.expected.right, c.expected.bottom}))
            << c.height << " " << c.font << " " << c.centre;
    }
    qw_destroy_window(top);
    qw_delete_object(big);
}

TEST_F(Winutil, RightAlignedEditsKeepTheCaretInSight) {
    winutil_edit = {};
    Word f = guitest_create(GC_FORM, GUI_ROOT);
    Word e = guitest_create(GC_EDIT, f);
    auto w = (QwHwnd)gui_object_hwnd(e);
    ASSERT_NE(w, 0u);
    qw_set_window_long(w, GWL_WNDPROC, (int64_t)(intptr_t)winutil_edit_proc);
    qw_send(w, WM_SETFONT, 0, 0);
    qw_set_window_long(w, GWL_STYLE, WS_CHILD | ES_RIGHT);
    qw_set_window_long(w, GWL_EXSTYLE, 0);  // no edge: the client is the whole window
    qw_move_window(w, 0, 0, 100, 20, false);
    QwRect client;
    qw_get_client_rect(w, &client);
    ASSERT_EQ(client.right, 100);
    qw_set_window_text(w, u"abc W");  // tails: from 0 36, from 3 " W" 15, from 5 none
    // Where a character starts when the text ends at the rectangle's right edge plus 3.
    struct {
        int32_t right, index;
        uint32_t expected;
    } xs[] = {
        {90, 0, 0x10000 + 57}, {90, 3, 0x10000 + 78}, {90, 5, 0x10000 + 93}, {90, 99, 0x10000 + 93},
        {10, 0, 0x10000 + 0xFFE9},  // -23 in 16 bits
    };
    for (auto &c : xs) {
        winutil_edit.rect = {-1024, 1, c.right, 17};
        EXPECT_EQ(edit_char_x(w, c.index), c.expected) << c.right << " " << c.index;
    }
    // The tail after the selection start plus the x of the last character.
    winutil_edit.sel_start = 3;
    winutil_edit.last_x = 80;
    EXPECT_EQ(edit_text_tail_width(e), 95);
    EXPECT_EQ(winutil_edit.pos_asked, 4u);
    winutil_edit.last_x = -5;
    EXPECT_EQ(edit_text_tail_width(e), 10);
    // The rectangle moves only when the selection start's character is out of the client.
    struct {
        int32_t right, sel;
        int32_t moved;  // 0: no EM_SETRECT
    } keeps[] = {
        {97, 0, 0},     // at 64
        {20, 0, 13},    // at -13: shifted right to 0
        {150, 3, -63},  // at 138: back to 75, a quarter of 100 inside
        {112, 5, -40},  // at the right edge (115 less the empty tail, past 100): to 75
        {96, 5, 0},     // at 99
    };
    for (auto &c : keeps) {
        winutil_edit.rect = {-1024, 1, c.right, 17};
        winutil_edit.sel_start = c.sel;
        winutil_edit.set_by = 0;
        edit_keep_caret_visible(e);
        if (!c.moved) {
            EXPECT_EQ(winutil_edit.set_by, 0u) << c.right;
            continue;
        }
        EXPECT_EQ(winutil_edit.set_by, EM_SETRECT);
        EXPECT_EQ(winutil_edit.set.left, -1024 + c.moved) << c.right;
        EXPECT_EQ(winutil_edit.set.right, c.right + c.moved) << c.right;
        EXPECT_EQ(winutil_edit.set.top, 1);
    }
    // Not right-aligned: the control's own rectangle is left alone.
    qw_set_window_long(w, GWL_STYLE, WS_CHILD);
    winutil_edit.rect = {-1024, 1, 150, 17};
    winutil_edit.set_by = 0;
    edit_keep_caret_visible(e);
    EXPECT_EQ(winutil_edit.set_by, 0u);
    qw_set_window_text(w, u"");
    EXPECT_EQ(edit_text_tail_width(e), -1);
}

}  // namespace
