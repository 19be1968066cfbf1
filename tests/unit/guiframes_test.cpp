// Forms, bar hosts, the MDIClient and the Session made through the realisation entry: the qwin
// windows they get (class, owner, styles, rectangle, caption), the MDI child protocol, docking,
// z-order, icons, scroll bars and the translucency carried to a new window.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gui/windows/attach.h"
#include "gui/create/create.h"
#include "gui/create/ctlservices.h"
#include "gui/objhelp.h"
#include "gui/objlife.h"
#include "gui/props/scalarprops.h"
#include "gui/windows/formproc.h"
#include "guitest.h"
#include "host/controls/comctl.h"
#include "host/window/layered.h"
#include "host/draw/syscolor.h"
#include "ide/docknode.h"
#include "memory/pockutil.h"
#include "session/winhelp.h"

namespace {

constexpr uint32_t EX_CONTEXTHELP = 0x400, EX_APPWINDOW = 0x40000;

void set_flag_bits(Word index, uint32_t mask, uint32_t bits) {
    gui_rec_set_u32(guitest_rec(index), GREC_FLAGS, (gui_rec_flags(guitest_rec(index)) & ~mask) | bits);
}

// The object made again by its creator, its old window gone first.
int remake(Word index, int (*creator)(Word, int), int fresh = 1) {
    if (QwHwnd old = guitest_hwnd(index)) qw_destroy_window(old);
    gui_rec_set_u64(guitest_rec(index), GREC_HWND, 0);
    return creator(index, fresh);
}

std::u16string text_of(QwHwnd w) {
    char16_t buffer[512];
    int n = qw_get_window_text(w, buffer, 512);
    return std::u16string(buffer, (size_t)(n > 0 ? n : 0));
}

// The client area of a window on the screen: x, y, width, height.
std::vector<int32_t> client_area(QwHwnd w) {
    QwRect client;
    qw_get_client_rect(w, &client);
    QwPoint origin{0, 0};
    qw_client_to_screen(w, &origin);
    return {origin.x, origin.y, client.right, client.bottom};
}

// A window procedure recording the messages a window gets before handing them on.
std::vector<std::pair<uint32_t, uint64_t>> frames_seen;
QwWndProc frames_next;
int64_t frames_recorder(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    frames_seen.push_back({msg, wp});
    return frames_next ? qw_call_window_proc(frames_next, h, msg, wp, lp) : qw_def_window_proc(h, msg, wp, lp);
}
int count_seen(uint32_t msg) {
    int n = 0;
    for (auto &m : frames_seen) n += m.first == msg;
    return n;
}

int frames_icon_calls;
void frames_icons(Word) { frames_icon_calls++; }

}  // namespace

struct GuiFrames : ::testing::Test {
    void SetUp() override {
        guitest_begin();
        frames_seen.clear();
        frames_next = nullptr;
        frames_icon_calls = 0;
        saved_icons = gui_set_window_icons;
        gui_set_window_icons = frames_icons;
    }
    void TearDown() override {
        gui_set_window_icons = saved_icons;
        gui_session_frame = 0;
        guitest_end();
        gui_unregister_classes();
    }
    void (*saved_icons)(Word) = nullptr;
    static Word pixel_form() {
        Word f = guitest_create(GC_FORM, GUI_ROOT, 0, 1);
        guitest_set_posn_size(f, 50, 40, 200, 300);
        return f;
    }
};

// A Form under the Root: its own class, owned by the Root's window, in the task bar, the caption
// cut to 255 characters, no menu, the frame grown outward around Posn and Size; the frame's
// extended styles by Border, HelpButton and EdgeStyle.
TEST_F(GuiFrames, FormUnderTheRoot) {
    Word f = pixel_form();
    gui_held_set(f, GS_TEXT, ws_word(pk_vector_from_wstr(std::u16string(300, u'x').c_str())));
    ASSERT_EQ(remake(f, gui_create_form), (int)f);
    QwHwnd w = guitest_hwnd(f);
    EXPECT_TRUE(guitest_class_of(w).starts_with(u"QuorvaForm"));
    EXPECT_EQ(guitest_class_of(w), std::u16string(instance_class_name(u"QuorvaForm")));
    EXPECT_EQ(qw_get_owner(w), (QwHwnd)gui_object_hwnd(GUI_ROOT));
    uint32_t style = (uint32_t)qw_get_window_long(w, GWL_STYLE);
    uint32_t ex = (uint32_t)qw_get_window_long(w, GWL_EXSTYLE);
    EXPECT_EQ(style & WS_CHILD, 0u);
    EXPECT_TRUE(ex & EX_APPWINDOW);
    EXPECT_EQ(text_of(w).size(), 255u);
    EXPECT_EQ(qw_get_menu(w), 0u);
    EXPECT_EQ(gui_window_object(w), f);
    EXPECT_EQ(client_area(w), (std::vector<int32_t>{40, 50, 300, 200})) << "Posn and Size inside the frame";

    const struct {
        uint32_t border;
        bool help, recess;
        uint32_t ex;
    } cases[] = {
        {3, false, false, WS_EX_TOOLWINDOW}, {2, false, false, WS_EX_DLGMODALFRAME},
        {0, true, false, EX_CONTEXTHELP},    {0, false, true, WS_EX_CLIENTEDGE},
    };
    for (const auto &c : cases) {
        set_flag_bits(f, GF_BORDER | GF_EDGE, c.border << GF_BORDER_SHIFT | (c.recess ? 2u : 0u) << GF_EDGE_SHIFT);
        uint32_t options = gui_rec_u32(guitest_rec(f), GREC_OPTIONS) & ~GO_HELPBUTTON;
        gui_rec_set_u32(guitest_rec(f), GREC_OPTIONS, options | (c.help ? GO_HELPBUTTON : 0));
        ASSERT_EQ(remake(f, gui_create_form), (int)f);
        uint32_t got = (uint32_t)qw_get_window_long(guitest_hwnd(f), GWL_EXSTYLE);
        EXPECT_EQ(got & (WS_EX_TOOLWINDOW | WS_EX_DLGMODALFRAME | EX_CONTEXTHELP | WS_EX_CLIENTEDGE), c.ex) << c.border;
    }
}

// OnTop makes a form topmost; a SubForm goes on top of its siblings; Border 0 and 1 set the
// window icons, Border 2 and 3 do not.
TEST_F(GuiFrames, ZOrderAndIcons) {
    Word f = pixel_form();
    gui_rec_set_u32(guitest_rec(f), GREC_OPTIONS, gui_rec_u32(guitest_rec(f), GREC_OPTIONS) | GO_ONTOP);
    ASSERT_TRUE(remake(f, gui_create_form));
    EXPECT_TRUE(qw_get_window_long(guitest_hwnd(f), GWL_EXSTYLE) & WS_EX_TOPMOST);
    Word b = guitest_create(GC_BUTTON, f);
    Word sub = guitest_create(GC_SUBFORM, f);
    ASSERT_TRUE(b && sub);
    EXPECT_EQ(qw_get_window(guitest_hwnd(f), GW_CHILD), guitest_hwnd(sub));
    Word bar = guitest_create(GC_TOOLBAR, f);
    ASSERT_TRUE(bar);
    EXPECT_EQ(qw_get_window(guitest_hwnd(f), GW_CHILD), guitest_hwnd(bar)) << "a bar on top too";
    for (uint32_t border : {0u, 1u, 2u, 3u}) {
        frames_icon_calls = 0;
        set_flag_bits(f, GF_BORDER, border << GF_BORDER_SHIFT);
        ASSERT_TRUE(remake(f, gui_create_form));
        EXPECT_EQ(frames_icon_calls, border <= 1 ? 1 : 0) << border;
    }
}

// Under an MDIClient: made by the client with WM_MDICREATE, placed by the client when Posn and
// Size were not given, maximised afterwards for State 2, the menu refreshed when fresh.
TEST_F(GuiFrames, FormUnderAnMdiClient) {
    Word f = pixel_form();
    Word client = guitest_create(GC_MDICLIENT, f, 0, 1);
    ASSERT_TRUE(client);
    QwHwnd cw = guitest_hwnd(client);
    qw_move_window(cw, 0, 0, 400, 400, false);
    EXPECT_TRUE(qw_names_equal(guitest_class_of(cw), u"MDICLIENT"));
    uint32_t style = (uint32_t)qw_get_window_long(cw, GWL_STYLE);
    // Made with both scroll bars, which show only while a child lies beyond its sides (below).
    EXPECT_EQ(style & (WS_VSCROLL | WS_HSCROLL), 0u) << "none while empty";
    EXPECT_EQ(qw_get_window_long(cw, GWL_WNDPROC), (int64_t)gui_form_wndproc);
    EXPECT_EQ(gui_rec_u64(guitest_rec(client), GREC_BASE_PROC), (uint64_t)qw_mdi_client_proc);
    EXPECT_TRUE(qw_get_window_long(guitest_hwnd(f), GWL_STYLE) & WS_CLIPCHILDREN);
    EXPECT_NE(gui_attach_record(cw), nullptr);
    frames_next = qw_mdi_client_proc;
    gui_rec_set_u64(guitest_rec(client), GREC_BASE_PROC, (uint64_t)frames_recorder);

    Word child = guitest_create(GC_FORM, client, 0, 1);
    ASSERT_TRUE(child);
    QwHwnd w = guitest_hwnd(child);
    EXPECT_EQ(qw_get_parent(w), cw);
    EXPECT_EQ(qw_get_window_long(w, GWL_ID), 0x4000) << "the first child's id";
    QwRect r;
    qw_get_window_rect(w, &r);
    QwPoint at{r.left, r.top};
    qw_screen_to_client(cw, &at);
    EXPECT_EQ(at.x, 0) << "the client's first cascade place";
    QwRect area;
    qw_get_client_rect(cw, &area);
    EXPECT_EQ(qw_rect_width(r), area.right * 3 / 4) << "three quarters of the client";
    EXPECT_EQ(count_seen(WM_MDICREATE), 1);
    EXPECT_EQ(count_seen(WM_MDIREFRESHMENU), 1);
    EXPECT_FALSE(qw_is_zoomed(w));

    frames_seen.clear();
    set_flag_bits(child, GF_STATE, 2u << GF_STATE_SHIFT);
    guitest_set_posn_size(child, 10, 20, 50, 60);
    qw_send(cw, WM_MDIDESTROY, w, 0);
    gui_rec_set_u64(guitest_rec(child), GREC_HWND, 0);
    ASSERT_TRUE(gui_create_form(child, 0));
    EXPECT_TRUE(qw_is_zoomed(guitest_hwnd(child)));
    EXPECT_EQ(count_seen(WM_MDIMAXIMIZE), 1);
    EXPECT_EQ(count_seen(WM_MDIREFRESHMENU), 0) << "not fresh";
    EXPECT_EQ(count_seen(WM_MDICREATE), 1);
    qw_send(cw, WM_MDIRESTORE, guitest_hwnd(child), 0);
    QwPoint given{0, 0};
    qw_client_to_screen(guitest_hwnd(child), &given);
    qw_screen_to_client(cw, &given);
    EXPECT_EQ(given.x, 20) << "Posn given: no default place";
    EXPECT_EQ(given.y, 10);
    qw_move_window(cw, 0, 0, 40, 40, false);
    EXPECT_EQ((uint32_t)qw_get_window_long(cw, GWL_STYLE) & (WS_VSCROLL | WS_HSCROLL), WS_VSCROLL | WS_HSCROLL)
        << "the child lies beyond a smaller client";
    qw_move_window(cw, 0, 0, 400, 400, false);

    // An MDIClient with EdgeStyle Recess gets the client edge.
    EXPECT_FALSE(qw_get_window_long(cw, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
    qw_send(cw, WM_MDIDESTROY, guitest_hwnd(child), 0);
    gui_rec_set_u64(guitest_rec(child), GREC_HWND, 0);
    set_flag_bits(client, GF_EDGE, 2u << GF_EDGE_SHIFT);
    ASSERT_EQ(remake(client, gui_create_mdi_client), 1);
    EXPECT_TRUE(qw_get_window_long(guitest_hwnd(client), GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
}

// A window that cannot be made: the creator answers 0 and leaves the record without a window,
// nothing is left behind, and the framework does not make the object.
TEST_F(GuiFrames, WindowThatCannotBeMade) {
    Word f = pixel_form();
    ASSERT_TRUE(f);
    qw_destroy_window(guitest_hwnd(f));
    gui_rec_set_u64(guitest_rec(f), GREC_HWND, 0);
    std::u16string form_class(instance_class_name(u"QuorvaForm"));
    ASSERT_TRUE(qw_unregister_class(form_class.c_str()));
    QwClassInfo refusing{form_class.c_str(), [](QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) -> int64_t {
                             return msg == WM_CREATE ? -1 : qw_def_window_proc(h, msg, wp, lp);
                         }, 0, 0};
    qw_register_class(&refusing);
    size_t windows = qw_window_count();
    EXPECT_EQ(gui_create_form(f, 1), 0);
    EXPECT_EQ(guitest_hwnd(f), 0u);
    EXPECT_EQ(qw_window_count(), windows);
    EXPECT_EQ(guitest_create(GC_FORM, GUI_ROOT, 0, 1), 0u) << "not made";
    EXPECT_EQ(qw_window_count(), windows);
}

// A docked form: its parent window gets message 3035 with the new window; side 9 raises the
// top, side 12 moves the left edge by the caption height, unless bit 15 of the dock word is set.
TEST_F(GuiFrames, DockedForms) {
    Word host = pixel_form();
    Word f = guitest_create(GC_FORM, host, 0, 1);
    guitest_set_posn_size(f, 100, 100, 50, 50);
    frames_next = (QwWndProc)qw_get_window_long(guitest_hwnd(host), GWL_WNDPROC);
    qw_set_window_long(guitest_hwnd(host), GWL_WNDPROC, (int64_t)frames_recorder);
    auto top_left = [&](uint32_t dock) {
        gui_rec_set_u32(guitest_rec(f), GREC_DOCK_FLAGS, dock);
        EXPECT_TRUE(remake(f, gui_create_form));
        QwRect r;
        qw_get_window_rect(guitest_hwnd(f), &r);
        return std::make_pair(r.top, r.left);
    };
    auto plain = top_left(GDK_DOCKED);
    int32_t caption = qw_get_system_metrics(SM_CYCAPTION);
    int setups = ctl_services_seen.dock_setups;
    frames_seen.clear();
    auto side9 = top_left(GDK_DOCKED | 9);
    EXPECT_EQ(side9.first, plain.first - caption);
    EXPECT_EQ(side9.second, plain.second);
    int docked_to = 0;
    for (auto &m : frames_seen)
        if (m.first == GUI_MSG_DOCK_CHILD && m.second == (uint64_t)guitest_hwnd(f)) docked_to++;
    EXPECT_EQ(docked_to, 1);
    EXPECT_EQ(ctl_services_seen.dock_setups, setups + 1) << "the parent left it: the docking frame is set up";
    EXPECT_EQ(ctl_services_seen.dock_window, guitest_hwnd(f));
    EXPECT_EQ(ctl_services_seen.dock_parent, guitest_hwnd(host));
    EXPECT_EQ(ctl_services_seen.dock_index, f);
    EXPECT_EQ(ctl_services_seen.dock_word, GDK_DOCKED | 9u);
    DockNode *node = dock_node_of(guitest_hwnd(f));
    ASSERT_NE(node, nullptr) << "registered as a dockable kind";
    EXPECT_EQ(node->dock_id, (uint32_t)f);
    EXPECT_EQ(node->flags, 0x607Eu | DF_TEMPORARY);
    EXPECT_EQ(dock_window_of(node), guitest_hwnd(f));
    QwRect at;
    qw_get_window_rect(guitest_hwnd(f), &at);
    QwPoint corner{at.left, at.top};
    qw_screen_to_client(guitest_hwnd(host), &corner);
    EXPECT_EQ(ctl_services_seen.dock_rect.left, corner.x) << "in the parent's client coordinates";
    EXPECT_EQ(ctl_services_seen.dock_rect.top, corner.y);
    auto side12 = top_left(GDK_DOCKED | 12);
    EXPECT_EQ(side12.second, plain.second - caption);
    EXPECT_EQ(side12.first, plain.first);
    auto kept = top_left(GDK_DOCKED | 0x8000 | 9);
    EXPECT_EQ(kept.first, plain.first);
}

// Scroll bars: a Form with HScroll -1 gets its stored horizontal state (minimum 1); a ToolBar
// with HScroll -1 gets key 37 and one frame refresh; other values leave the bars alone.
TEST_F(GuiFrames, ScrollBarSetUp) {
    Word f = pixel_form();
    int32_t *state = gui_frame_scroll_state(f);
    ASSERT_NE(state, nullptr);
    const int32_t stored[6] = {10, 5, 90, 7, 3, 70};
    memcpy(state, stored, sizeof stored);
    gui_rec_set_u32(guitest_rec(f), GREC_HSCROLL, (uint32_t)-1);
    gui_rec_set_u32(guitest_rec(f), GREC_VSCROLL, 0);
    ASSERT_TRUE(remake(f, gui_create_form));
    QwScrollInfo si{SIF_ALL, 0, 0, 0, 0, 0};
    ASSERT_TRUE(qw_get_scroll_info(guitest_hwnd(f), SB_HORZ, &si));
    EXPECT_EQ(si.min, 1);
    EXPECT_EQ(si.max, 90);
    EXPECT_EQ(si.page, 10u);
    EXPECT_EQ(si.pos, 5);
    QwScrollInfo vi{SIF_ALL, 0, 0, 0, 0, 0};
    qw_get_scroll_info(guitest_hwnd(f), SB_VERT, &vi);
    EXPECT_NE(vi.max, 70) << "VScroll 0: left alone";

    Word bar = guitest_create(GC_TOOLBAR, f);
    QwHwnd bw = guitest_hwnd(bar);
    ASSERT_TRUE(bw);
    EXPECT_EQ(gui_frame_scroll_state(bar), nullptr);
    gui_rec_set_u32(guitest_rec(bar), GREC_HSCROLL, (uint32_t)-1);
    wprop_remove(bw, WPROP_HSCROLL_BAR);
    frames_next = (QwWndProc)qw_get_window_long(bw, GWL_WNDPROC);
    qw_set_window_long(bw, GWL_WNDPROC, (int64_t)frames_recorder);
    gui_init_frame_scrollbars(guitest_rec(bar));
    EXPECT_EQ(wprop_get(bw, WPROP_HSCROLL_BAR), 1u);
    EXPECT_EQ(count_seen(WM_WINDOWPOSCHANGED), 1);
    gui_init_frame_scrollbars(guitest_rec(bar));
    EXPECT_EQ(count_seen(WM_WINDOWPOSCHANGED), 1) << "no refresh the second time";
    EXPECT_EQ(wprop_get(bw, WPROP_VSCROLL_BAR), 0u);
}

// The scroll state of a Form comes from its ⎕WC batch and follows ⎕WS, so a window made again
// gets the bars as they were left.
TEST_F(GuiFrames, ScrollStateFromTheBatch) {
    ASSERT_TRUE(harness_run({u"'F'⎕WC'Form'('HScroll' ¯1)('VScroll' ¯1)('Range' 50 60)('Thumb' 3 4)('PageSize' 5 6)"})
                    .errors.empty());
    Word f = gui_index_of_name(u"F", 1);
    auto bar = [&](int32_t which) {
        QwScrollInfo si{SIF_ALL, 0, 0, 0, 0, 0};
        EXPECT_TRUE(qw_get_scroll_info(guitest_hwnd(f), which, &si));
        return std::vector<int32_t>{si.min, si.max, si.pos, (int32_t)si.page};
    };
    EXPECT_EQ(bar(SB_VERT), (std::vector<int32_t>{1, 50, 3, 5}));
    EXPECT_EQ(bar(SB_HORZ), (std::vector<int32_t>{1, 60, 4, 6}));
    ASSERT_TRUE(harness_run({u"'F'⎕WS('Range' 70 80)('Thumb' 7 8)"}).errors.empty());
    ASSERT_EQ(remake(f, gui_create_form), (int)f);
    EXPECT_EQ(bar(SB_VERT), (std::vector<int32_t>{1, 70, 7, 5}));
    EXPECT_EQ(bar(SB_HORZ), (std::vector<int32_t>{1, 80, 8, 6}));
}

// Both translucency settings stored for the object (alpha and colour key) reach the new window.
TEST_F(GuiFrames, TranslucencyStoredAgain) {
    Word f = pixel_form();
    gui_set_alphablend(f, 128);
    gui_set_maskcol(f, 0x00CC8844u << 8 | 1);  // an RGB colour key
    ASSERT_TRUE(remake(f, gui_create_form));
    EXPECT_TRUE(qw_get_window_long(guitest_hwnd(f), GWL_EXSTYLE) & WS_EX_LAYERED);
    QwLayered got{};
    ASSERT_TRUE(qw_get_layered_window_attributes(guitest_hwnd(f), &got));
    EXPECT_EQ(got.alpha, 128);
    EXPECT_EQ(got.key, 0x00CC8844u);
    EXPECT_EQ(got.flags, LWA_ALPHA | LWA_COLORKEY);
}

// The Session: windowless in a console program (flags bits 1 and 13, answer 1) with its bars
// made in the Root's window; with a frame window, bound and placed as State says.
TEST_F(GuiFrames, Session) {
    Word s = guitest_create(GC_SESSION, GUI_ROOT, 0, 1);
    ASSERT_TRUE(s);
    EXPECT_EQ(guitest_hwnd(s), 0u);
    EXPECT_EQ(gui_rec_flags(guitest_rec(s)) & 0x2002, 0x2002u);
    Word bar = guitest_create(GC_STATUSBAR, s);
    ASSERT_TRUE(bar);
    EXPECT_EQ(qw_get_parent(guitest_hwnd(bar)), (QwHwnd)gui_object_hwnd(GUI_ROOT));

    QwClassInfo c{u"GuiframesFrame", nullptr, 0, 0};
    qw_register_class(&c);
    QwHwnd frame = qw_create_window(0, u"GuiframesFrame", u"", WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE, 0, 0, 50, 50, 0, 0, 0);
    gui_session_frame = frame;
    guitest_set_posn_size(s, 30, 20, 100, 200);
    set_flag_bits(s, GF_STATE, 2u << GF_STATE_SHIFT);
    EXPECT_EQ(gui_create_session(s, 1), 1);
    EXPECT_EQ(guitest_hwnd(s), frame);
    EXPECT_EQ(gui_window_object(frame), s);
    EXPECT_TRUE(qw_is_zoomed(frame)) << "shown maximised";
    qw_show_window(frame, SW_SHOWNORMAL);
    set_flag_bits(s, GF_STATE, 0);
    EXPECT_EQ(gui_create_session(s, 1), 1);
    EXPECT_EQ(client_area(frame), (std::vector<int32_t>{20, 30, 200, 100}));
    gui_rec_set_u64(guitest_rec(s), GREC_HWND, 0);
}
