// Scalar window properties pushed to qwin windows and read back: State on forms, OnTop, a
// Scroll's limited Thumb, TrackBar ticks and rectangles through a recording window procedure,
// Default on push and check-box Buttons, translucency and the dialog-code subclass.
#include <gtest/gtest.h>

#include <vector>

#include "gui/guiobj.h"
#include "gui/props/scalarprops.h"
#include "gui/windows/winprops.h"
#include "guitest.h"
#include "host/window/layered.h"
#include "host/window/user.h"
#include "memory/util.h"

namespace {

struct GuiScalarSent {
    uint32_t msg;
    uint64_t wp;
    int64_t lp;
};
std::vector<GuiScalarSent> guiscalar_sent;
int64_t guiscalar_dlgcode = 0;

// Records every message and answers the rectangle requests and WM_GETDLGCODE.
int64_t guiscalar_recorder(QwHwnd, uint32_t msg, uint64_t wp, int64_t lp) {
    guiscalar_sent.push_back({msg, wp, lp});
    if (msg == TBM_GETTHUMBRECT || msg == TBM_GETCHANNELRECT) {
        auto *r = reinterpret_cast<QwRect *>(lp);
        *r = msg == TBM_GETTHUMBRECT ? QwRect{10, 20, 14, 50} : QwRect{3, 4, 103, 9};
    }
    return msg == WM_GETDLGCODE ? guiscalar_dlgcode : 0;
}

struct GuiScalar : ::testing::Test {
    void SetUp() override {
        guitest_begin();
        guiscalar_sent.clear();
    }
    void TearDown() override { guitest_end(); }
    static uint8_t *rec(Word i) { return gui_object_get(i); }
    static QwHwnd hwnd(Word i) { return (QwHwnd)gui_object_hwnd(i); }
    static void record(Word i) {
        qw_set_window_long(hwnd(i), GWL_WNDPROC, reinterpret_cast<int64_t>(&guiscalar_recorder));
    }
    // A Form as the program shows it: a visible top-level window.
    static void top_level(Word i) {
        QwHwnd h = hwnd(i);
        qw_set_window_long(h, GWL_STYLE, qw_get_window_long(h, GWL_STYLE) & ~(int64_t)WS_CHILD);
        qw_set_parent(h, 0);
        qw_show_window(h, SW_SHOWNA);
    }
    static bool sent(uint32_t msg, uint64_t wp) {
        for (const auto &s : guiscalar_sent)
            if (s.msg == msg && s.wp == wp) return true;
        return false;
    }
};

TEST_F(GuiScalar, StateMinimisesAFormWithoutActivatingIt) {
    Word f = guitest_create(GC_FORM, GUI_ROOT), other = guitest_create(GC_FORM, GUI_ROOT);
    Word b = guitest_create(GC_BUTTON, f);
    top_level(f);
    top_level(other);
    qw_set_active_window(hwnd(other));
    qw_set_focus(hwnd(other));
    gui_apply_property(rec(f), 1, SP_STATE);
    EXPECT_TRUE(qw_is_iconic(hwnd(f)));
    EXPECT_EQ(qw_get_active_window(), hwnd(other)) << "the focus elsewhere: not activated";
    EXPECT_EQ(gui_get_scalar_property(rec(f), SP_STATE), 1);
    EXPECT_EQ(wprop_get(hwnd(f), WPROP_PENDING_SHOW), 0u) << "the pending-show marker is gone";
    EXPECT_FALSE(gui_applying_state);
    gui_apply_property(rec(f), 2, SP_STATE);
    EXPECT_TRUE(qw_is_zoomed(hwnd(f)));
    gui_apply_property(rec(f), 0, SP_STATE);
    EXPECT_FALSE(qw_is_zoomed(hwnd(f)) || qw_is_iconic(hwnd(f)));
    // The focus inside the Form: minimised all the same.
    qw_set_focus(hwnd(b));
    gui_apply_property(rec(f), 1, SP_STATE);
    EXPECT_TRUE(qw_is_iconic(hwnd(f)));
    // A hidden Form only keeps the value.
    qw_show_window(hwnd(other), SW_HIDE);
    gui_apply_property(rec(other), 2, SP_STATE);
    EXPECT_FALSE(qw_is_zoomed(hwnd(other)));
    EXPECT_EQ(gui_get_scalar_property(rec(other), SP_STATE), 2);
}

TEST_F(GuiScalar, OnTopThumbAndTicks) {
    Word f = guitest_create(GC_FORM, GUI_ROOT);
    Word b = guitest_create(GC_BUTTON, f);
    auto topmost = [&](Word i) { return (qw_get_window_long(hwnd(i), GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; };
    top_level(f);
    gui_apply_property(rec(f), 1, SP_ONTOP);
    EXPECT_TRUE(topmost(f));
    gui_apply_property(rec(f), 0, SP_ONTOP);
    EXPECT_FALSE(topmost(f)) << "OnTop 0 on a Form removes topmost";
    record(b);
    gui_apply_property(rec(b), 0, SP_ONTOP);
    EXPECT_TRUE(guiscalar_sent.empty()) << "OnTop 0 on a Button does nothing";
    // A Scroll's Thumb is limited to its range's maximum.
    Word s = guitest_create(GC_SCROLL, f);
    gui_apply_property(rec(s), 50, SP_RANGE);
    EXPECT_EQ(gui_get_scalar_property(rec(s), SP_RANGE), 50);
    // Each case: Thumb pushed, Thumb read back.
    const int32_t thumbs[][2] = {{20, 20}, {80, 50}, {50, 50}};
    for (const auto &t : thumbs) {
        gui_apply_property(rec(s), t[0], SP_THUMB);
        EXPECT_EQ(gui_get_scalar_property(rec(s), SP_THUMB), t[1]) << t[0];
    }
    // TickSpacing 0 adds only the no-ticks bit; another spacing is sent.
    Word t = guitest_create(GC_TRACKBAR, f);
    record(t);
    int64_t style = qw_get_window_long(hwnd(t), GWL_STYLE);
    gui_apply_property(rec(t), 0, SP_TICKSPACING);
    EXPECT_EQ(qw_get_window_long(hwnd(t), GWL_STYLE), style | TBS_NOTICKS);
    EXPECT_FALSE(sent(TBM_SETTICFREQ, 0));
    gui_apply_property(rec(t), 5, SP_TICKSPACING);
    EXPECT_TRUE(sent(TBM_SETTICFREQ, 5));
    gui_apply_property(rec(t), 0, SP_SHOWTHUMB);
    EXPECT_TRUE(qw_get_window_long(hwnd(t), GWL_STYLE) & TBS_NOTHUMB);
    gui_apply_property(rec(t), 30, SP_RANGE);
    EXPECT_TRUE(sent(TBM_SETRANGEMIN, 0) && sent(TBM_SETRANGEMAX, 1));
    gui_set_step(t, 2, 7);
    EXPECT_TRUE(sent(TBM_SETLINESIZE, 0) && sent(TBM_SETPAGESIZE, 0));
    // The rectangles come back as top, left, height, width.
    const int32_t want[2][4] = {{20, 10, 30, 4}, {4, 3, 5, 100}};
    for (int thumb = 1; thumb >= 0; thumb--) {
        Word v = ws_word(gui_trackbar_rect(rec(t), thumb));
        const int32_t *d = reinterpret_cast<int32_t *>(ws_array_data(ws_ptr(v)));
        ASSERT_EQ(ws_array_count(ws_ptr(v)), 4);
        for (int i = 0; i < 4; i++) EXPECT_EQ(d[i], want[1 - thumb][i]) << thumb << i;
        slot_release(&v);
    }
}

TEST_F(GuiScalar, DefaultOnlyForPushButtons) {
    Word f = guitest_create(GC_FORM, GUI_ROOT);
    Word check = guitest_create(GC_BUTTON, f, 1);
    Word push1 = guitest_create(GC_BUTTON, f), push2 = guitest_create(GC_BUTTON, f);
    gui_apply_property(rec(check), 1, SP_DEFAULT);
    EXPECT_EQ(gui_form_default_button(f), 0u) << "a check box is never the default";
    EXPECT_EQ(gui_rec_flags(rec(check)) & GF_DEFAULT, 0u);
    gui_apply_property(rec(push1), 1, SP_DEFAULT);
    EXPECT_EQ(gui_form_default_button(f), push1);
    EXPECT_EQ(gui_get_scalar_property(rec(push1), SP_DEFAULT), 1);
    gui_apply_property(rec(push2), 1, SP_DEFAULT);
    EXPECT_EQ(gui_form_default_button(f), push2);
    EXPECT_EQ(gui_rec_flags(rec(push1)) & GF_DEFAULT, 0u) << "the previous default lets go";
    gui_apply_property(rec(push2), 0, SP_DEFAULT);
    EXPECT_EQ(gui_form_default_button(f), 0u);
    gui_apply_property(rec(push1), 1, SP_CANCEL);
    EXPECT_EQ(gui_form_cancel_button(f), push1);
    gui_apply_property(rec(check), 1, SP_CANCEL);
    EXPECT_EQ(gui_form_cancel_button(f), push1);
    gui_apply_property(rec(push1), 0, SP_CANCEL);
    EXPECT_EQ(gui_form_cancel_button(f), 0u);
}

TEST_F(GuiScalar, TranslucencyAndTheDialogCodeSubclass) {
    Word f = guitest_create(GC_FORM, GUI_ROOT);
    QwHwnd w = hwnd(f);
    auto layered = [&] { return (qw_get_window_long(w, GWL_EXSTYLE) & WS_EX_LAYERED) != 0; };
    uint32_t colour = 1;
    EXPECT_FALSE(gui_get_maskcol(f, &colour));
    gui_set_alphablend(f, 128);
    ASSERT_TRUE(layered());
    QwLayered at{};
    ASSERT_TRUE(qw_get_layered_window_attributes(w, &at));
    EXPECT_EQ(at.alpha, 128);
    EXPECT_EQ(at.flags, LWA_ALPHA);
    gui_set_maskcol(f, 1 | 0x0000FF00u);  // the key: pure red
    ASSERT_TRUE(qw_get_layered_window_attributes(w, &at));
    EXPECT_EQ(at.flags, LWA_ALPHA | LWA_COLORKEY);
    EXPECT_EQ(at.key, 0xFFu);
    EXPECT_TRUE(gui_get_maskcol(f, &colour));
    EXPECT_EQ(colour, 0xFF01u);
    gui_set_maskcol(f, 0);
    gui_set_alphablend(f, 256);
    EXPECT_FALSE(layered()) << "AlphaBlend 256 with no MaskCol";
    // The subclass clears 0xE from the previous procedure's dialog code and leaves on destroy.
    Word b = guitest_create(GC_BUTTON, f);
    record(b);
    gui_dlgcode_attach(hwnd(b));
    guiscalar_dlgcode = 0x8F;
    EXPECT_EQ(qw_send(hwnd(b), WM_GETDLGCODE, 0, 0), 0x81);
    EXPECT_TRUE(sent(WM_GETDLGCODE, 0)) << "the previous procedure is asked";
    qw_send(hwnd(b), WM_DESTROY, 0, 0);
    EXPECT_EQ(qw_get_window_long(hwnd(b), GWL_WNDPROC), reinterpret_cast<int64_t>(&guiscalar_recorder));
    EXPECT_EQ(wprop_get(hwnd(b), WPROP_DLGCODE_PREV), 0u);
    EXPECT_EQ(qw_send(hwnd(b), WM_GETDLGCODE, 0, 0), 0x8F);
    guiscalar_dlgcode = 0;
}

TEST_F(GuiScalar, TranslucencyGivenAtCreationReachesTheWindow) {
    guitest_run({u"'F'⎕WC'Form' ('AlphaBlend' 100) ('MaskCol' (0 0 255))"});
    Word f = guitest_index(u"F");
    QwLayered at{};
    ASSERT_TRUE(qw_get_layered_window_attributes(hwnd(f), &at));
    EXPECT_EQ(at.alpha, 100);
    EXPECT_EQ(at.flags, LWA_ALPHA | LWA_COLORKEY);
    EXPECT_EQ(at.key, 0xFF0000u) << "blue as a colour value";
    guitest_run({u"'G'⎕WC'Form'"});
    EXPECT_FALSE(qw_get_window_long(hwnd(guitest_index(u"G")), GWL_EXSTYLE) & WS_EX_LAYERED);
}

}  // namespace
