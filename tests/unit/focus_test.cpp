// Change and the validation of formatted fields: a changed text raises Change (validated first
// when asked), a text its FieldType cannot read raises BadValue instead, a good one becomes the
// Value; a pending Change fired by another object's event is validated too.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/tips.h"
#include "gui/events/evmessage.h"
#include "gui/events/evqueue.h"
#include "gui/guiobj.h"
#include "gui/windows/focus.h"
#include "guitest.h"
#include "host/window/msgloop.h"
#include "host/window/user.h"
#include "session/layouts.h"

namespace {

struct GuiChange : ::testing::Test {
    Word n = 0, b = 0;
    void SetUp() override {
        guitest_begin();
        guitest_run({u"'F'⎕WC'Form'('Coord' 'Pixel')", u"'F.N'⎕WC'Edit' '' (10 10)(20 80)('FieldType' 'Numeric')",
                     u"'F.B'⎕WC'Button' 'b' (40 10)(20 80)"});
        n = guitest_index(u"F.N");
        b = guitest_index(u"F.B");
        guitest_bind1(n, EV_CHANGE_EVENT);
        guitest_bind1(n, 180);
        guitest_bind1(b, 1);
    }
    void TearDown() override {
        pending_change_index = 0;
        guitest_end();
    }
    // The user typed the text: the window shows it and the changed mark is set.
    void typed(const char16_t *text) {
        qw_set_window_text(guitest_hwnd(n), text);
        gui_rec_set_u32(guitest_rec(n), GREC_FLAGS, gui_rec_flags(guitest_rec(n)) | (uint32_t)GUI_CHANGED_BIT);
    }
    bool changed_mark() { return gui_rec_flags(guitest_rec(n)) & (uint32_t)GUI_CHANGED_BIT; }
    static bool queued(Word i, int event) { return gui_queue_holds(*gui_running_queue(), i, event); }
};

TEST_F(GuiChange, BadTextRaisesBadValueAndNoChange) {
    typed(u"1.2.3");
    EXPECT_EQ(gui_fire_change(n, b, 1), 0);
    EXPECT_TRUE(queued(n, 180));
    EXPECT_FALSE(queued(n, EV_CHANGE_EVENT));
    EXPECT_TRUE(changed_mark()) << "kept for the next try";
}

TEST_F(GuiChange, GoodTextBecomesTheValueAndRaisesChange) {
    typed(u"12");
    EXPECT_EQ(gui_fire_change(n, b, 1), 1);
    EXPECT_TRUE(queued(n, EV_CHANGE_EVENT));
    EXPECT_FALSE(queued(n, 180));
    EXPECT_EQ(guitest_run({u"'F.N'⎕WG'Value'"}), "12\n");
    // Nothing changed since: no Change.
    gui_rec_set_u32(guitest_rec(n), GREC_FLAGS, gui_rec_flags(guitest_rec(n)) & ~(uint32_t)GUI_CHANGED_BIT);
    EXPECT_EQ(gui_fire_change(n, b, 1), 0);
    // Objects of other classes raise none.
    EXPECT_EQ(gui_fire_change(b, n, 1), 0);
}

TEST_F(GuiChange, NoCallbackDecidesClearsTheMark) {
    guitest_run({u"'F.N'⎕WS'Event' 'Change' 0"});
    typed(u"5");
    gui_fire_change(n, b, 0);
    EXPECT_FALSE(changed_mark());
}

TEST_F(GuiChange, PendingChangeFiredByAnotherObjectIsValidated) {
    typed(u"1..2");
    pending_change_index = n;
    qdq_signal_event(1, b);  // MouseDown on the Button
    EXPECT_TRUE(queued(n, 180));
    EXPECT_FALSE(queued(n, EV_CHANGE_EVENT));
    EXPECT_TRUE(queued(b, 1));
    EXPECT_EQ(pending_change_index, 0u);
}

// The queued events in order, taken off the queue: object, event, related value, first parameter.
struct FocusTaken {
    Word index, event, related, p1;
    bool operator==(const FocusTaken &o) const = default;
};
std::vector<FocusTaken> focus_take_all() {
    std::vector<FocusTaken> out;
    while (Word *r = qdq_next_event(0)) {
        out.push_back({r[GER_INDEX], r[GER_EVENT], r[GER_RELATED], r[GER_PARAMS]});
        Word w = ws_word(r);
        slot_release(&w);
    }
    return out;
}

// ---- Focus events ----

struct GuiFocus : ::testing::Test {
    Word a = 0, c = 0, bar = 0, tb = 0;
    void SetUp() override {
        guitest_begin();
        guitest_run({u"'F'⎕WC'Form'('Coord' 'Pixel')", u"'F.A'⎕WC'Edit' '' (10 10)(20 80)",
                     u"'F.C'⎕WC'Edit' '' (40 10)(20 80)", u"'F.TB'⎕WC'ToolBar'", u"'F.TB.K'⎕WC'Button' 'k'"});
        a = guitest_index(u"F.A");
        c = guitest_index(u"F.C");
        bar = guitest_index(u"F.TB");
        tb = guitest_index(u"F.TB.K");
        for (Word i : {a, c, tb}) {
            guitest_bind1(i, EV_GOTFOCUS);
            guitest_bind1(i, EV_LOSTFOCUS);
            guitest_bind1(i, EV_CHANGE_EVENT);
        }
        qw_set_focus(guitest_hwnd(a));
        focus_take_all();
    }
    void TearDown() override {
        gui_current_edit = 0;
        guitest_end();
    }
};

// From one Edit to another: Change (its text changed) and LostFocus on the first, GotFocus on
// the second; the current edit follows. A Button in a ToolBar hands the focus to its bar and
// raises nothing.
TEST_F(GuiFocus, EditToEditRaisesChangeLostAndGot) {
    EXPECT_EQ(gui_current_edit, a);
    gui_rec_set_u32(guitest_rec(a), GREC_FLAGS, gui_rec_flags(guitest_rec(a)) | (uint32_t)GUI_CHANGED_BIT);
    qw_set_focus(guitest_hwnd(c));
    Word ch = EV_CHANGE_EVENT, lost = EV_LOSTFOCUS, got = EV_GOTFOCUS;
    EXPECT_EQ(focus_take_all(), (std::vector<FocusTaken>{{a, ch, c, 0}, {a, lost, c, (Word)(uint64_t)guitest_hwnd(c)},
                                                         {c, got, a, (Word)(uint64_t)guitest_hwnd(a)}}));
    EXPECT_EQ(gui_current_edit, c);
    // No change since: LostFocus alone.
    gui_rec_set_u32(guitest_rec(c), GREC_FLAGS, gui_rec_flags(guitest_rec(c)) & ~(uint32_t)GUI_CHANGED_BIT);
    qw_set_focus(guitest_hwnd(a));
    std::vector<FocusTaken> back = focus_take_all();
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].event, lost);
    // The bar in turn hands it to its own parent window.
    qw_set_focus(guitest_hwnd(tb));
    EXPECT_EQ(qw_get_focus(), qw_get_parent(guitest_hwnd(bar)));
    for (const FocusTaken &t : focus_take_all()) EXPECT_NE(t.index, tb);
}

// A focus change the program makes quietly raises nothing; one from a tracer's window raises
// no GotFocus.
TEST_F(GuiFocus, QuietAndTracerChangesRaiseNothing) {
    gui_quiet_change = true;
    qw_set_focus(guitest_hwnd(c));
    gui_quiet_change = false;
    EXPECT_TRUE(focus_take_all().empty());
    static QwHwnd tracer;
    tracer = guitest_hwnd(c);
    gui_trace_window_hook = [](uint64_t w) { return (QwHwnd)w == tracer; };
    qw_set_focus(guitest_hwnd(a));
    gui_trace_window_hook = nullptr;
    std::vector<FocusTaken> seen = focus_take_all();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].event, (Word)EV_LOSTFOCUS);
}

// ---- Hover ----

struct GuiHover : ::testing::Test {
    Word one = 0, two = 0, form = 0;
    void SetUp() override {
        guitest_begin();
        guitest_run({u"'TF'⎕WC'TipField'", u"'F'⎕WC'Form' '' (10 10) (200 300) ('Coord' 'Pixel') ('TipObj' 'TF')",
                     u"'F.B1'⎕WC'Button' 'one' (40 20) (24 80) ('Tip' 'First')",
                     u"'F.B2'⎕WC'Button' 'two' (80 20) (24 80) ('Tip' 'Second')"});
        one = guitest_index(u"F.B1");
        two = guitest_index(u"F.B2");
        form = guitest_index(u"F");
        guitest_bind1(two, EV_MOUSEENTER);
        guitest_bind1(two, EV_MOUSELEAVE);
    }
    void TearDown() override {
        gui_hover_stop();
        gui_grid_mouse_capture = 0;
        guitest_end();
        tip_owner_window = tip_shown_window = 0;
    }
    // The pointer enters the object's window from the other's.
    void enter(Word to, Word from) {
        QwHwnd w = guitest_hwnd(to), o = guitest_hwnd(from);
        QwRect r{};
        qw_get_window_rect(w, &r);
        qw_set_cursor_pos(r.left + 5, r.top + 5);
        FocusNotice n{(uint64_t)w, (uint64_t)o, wnd_relation((uint64_t)o, (uint64_t)w)};
        qw_send(w, WM_FOCUS_GAINED, 0, (int64_t)(intptr_t)&n);
    }
    // The milliseconds until the hover timer's tick is due (at most limit), the tick handled.
    static int due_after(int limit) {
        QwMsg m{};
        uint64_t start = qw_now_ms();
        while (qw_now_ms() - start <= (uint64_t)limit) {
            while (qw_peek(&m, 0, 0, 0, PM_REMOVE)) {
                qw_dispatch(&m);
                if (m.message == WM_TIMER && m.wparam == HOVER_TIMER_ID) return (int)(qw_now_ms() - start);
            }
            qw_wait(1);
        }
        return -1;
    }
};

// From a sibling the tip comes after 100 ms, from the form after 400; MouseEnter carries the
// other window's object and the relation.
TEST_F(GuiHover, TheTipsDelayDependsOnWhereThePointerCameFrom) {
    enter(two, one);
    EXPECT_EQ(focus_take_all(), (std::vector<FocusTaken>{{two, EV_MOUSEENTER, one, 5}}));
    EXPECT_EQ(due_after(500), (int)HOVER_SIBLING_MS);
    EXPECT_EQ(tip_shown_window, guitest_hwnd(guitest_index(u"TF")));
    gui_hover_stop();
    EXPECT_EQ(tip_shown_window, 0u);
    enter(two, form);
    EXPECT_EQ(due_after(500), (int)HOVER_OTHER_MS);
}

// A button press hides the tip and stops the timer; leaving raises MouseLeave; while a Grid
// tracks the mouse neither MouseEnter nor a tip.
TEST_F(GuiHover, PressLeaveAndGridCapture) {
    enter(two, one);
    qw_send(guitest_hwnd(two), WM_RBUTTONDOWN, 0, 0x50005);
    EXPECT_EQ(gui_hover_window, 0u);
    EXPECT_EQ(due_after(500), -1);
    FocusNotice left{(uint64_t)guitest_hwnd(two), (uint64_t)guitest_hwnd(one), 5};
    qw_send(guitest_hwnd(two), WM_FOCUS_LOST, 0, (int64_t)(intptr_t)&left);
    std::vector<FocusTaken> seen = focus_take_all();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().event, (Word)EV_MOUSELEAVE);
    gui_grid_mouse_capture = one;
    enter(two, one);
    EXPECT_TRUE(focus_take_all().empty());
    EXPECT_EQ(due_after(500), (int)HOVER_SIBLING_MS);
    EXPECT_EQ(tip_shown_window, 0u);
}

}  // namespace
