// Value tips at the mouse, headless: a qwin window of the test's own stands for the session
// window (bound to the session's row of the window table), its procedure arms the tip on every
// mouse move, and the virtual clock runs the tip's timer. While a tip shows, the window's
// procedure still gets the messages the tip passes on: the hidden autocomplete notice (9219)
// and the test's own step message take a snapshot and post the next user action.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "editor/lines.h"
#include "editor/open.h"
#include "editor/trace.h"
#include "editor/wintable.h"
#include "err.h"
#include "host/draw/syscolor.h"
#include "host/window/cursor.h"
#include "host/window/input.h"
#include "host/window/msgloop.h"
#include "host/window/nonclient.h"
#include "host/window/qwin_test.h"
#include "ide/ideoptions.h"
#include "ideharness.h"
#include "memory/pockutil.h"
#include "remote/workspace.h"
#include "session/input.h"
#include "session/pump.h"
#include "session/selection.h"
#include "session/streams.h"
#include "valuetip.h"
#include "configsandbox.h"
#include "config.h"
#include "ide/colours.h"

namespace {

const uint32_t VT_STEP = 0x7F02;  // the test's own: snapshot and next action
const int32_t VT_CHAR_W = 8, VT_LINE_H = 16;

struct VtSnapshot {
    QwHwnd tip;
    bool visible;
    QwRect frame;
    std::u32string first_line;
};

std::vector<VtSnapshot> vt_snapshots;
std::vector<std::function<void()>> vt_steps;
size_t vt_next;
int vt_keys;
QwHwnd vt_source;

void vt_snapshot() {
    VtSnapshot s{value_tip_window(), false, {}, {}};
    if (s.tip) {
        QwHwnd frame = s.tip;
        while (qw_get_window_long(frame, GWL_STYLE) & WS_CHILD) frame = qw_get_parent(frame);
        s.visible = qw_is_window_visible(frame);
        qw_get_window_rect(frame, &s.frame);
        int row = jwm_index_of_hwnd((int32_t)s.tip);
        if (row >= 0) {
            Word *t = jedit_line_text(ws_ptr(jwm_record_word(row)), 0);
            s.first_line.assign((const char32_t *)ws_array_data(t), (size_t)ws_array_count(t));
        }
    }
    vt_snapshots.push_back(s);
    if (vt_next < vt_steps.size()) vt_steps[vt_next++]();
}

int64_t vt_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    switch (msg) {
    case WM_MOUSEMOVE: value_tip_arm(h); return 0;
    case VALUE_TIP_HIDE_AUTOCOMPLETE:
    case VT_STEP: vt_snapshot(); return 0;
    case WM_KEYDOWN: vt_keys++; return 0;
    default: return qw_def_window_proc(h, msg, wp, lp);
    }
}

// The session's cells: 8 by 16 pixels, the log's first line at the top.
void vt_metrics(QwHwnd, SelWindowMetrics *m) { *m = SelWindowMetrics{VT_CHAR_W, VT_LINE_H, 0, 1 << 20, 0}; }

struct ValueTips : ::testing::Test {
    IdeOptions saved_options{};
    void (*saved_metrics)(QwHwnd, SelWindowMetrics *) = nullptr;
    int32_t saved_hwnd = 0;
    void SetUp() override {
        ideharness_begin();
        value_tip_reset();
        saved_options = ide_options;
        ide_options.value_tips_enabled = 1;
        ide_options.value_tips_delay = 500;
        saved_metrics = sel_metrics_hook;
        sel_metrics_hook = vt_metrics;
        QwClassInfo c{u"VtSource", vt_proc, 0, COLOR_WINDOW + 1};
        ASSERT_NE(qw_register_class(&c), 0u);
        vt_source = qw_create_window(0, u"VtSource", u"", WS_OVERLAPPED | WS_VISIBLE, 100, 100, 600, 400, 0, 0, 0);
        ASSERT_NE(vt_source, 0u);
        qw_set_focus(vt_source);
        saved_hwnd = jwm_row_values(0)[WR_HWND];
        jwm_row_values(0)[WR_HWND] = (int32_t)vt_source;
        vt_snapshots.clear();
        vt_steps.clear();
        vt_next = 0;
        vt_keys = 0;
    }
    void TearDown() override {
        jwm_row_values(0)[WR_HWND] = saved_hwnd;
        sel_metrics_hook = saved_metrics;
        ide_options = saved_options;
        value_tip_reset();
        ideharness_end();
    }
    // Runs the definitions and writes the lines into the session's log.
    void run(const std::vector<std::u16string> &definitions, const std::vector<std::u32string> &log) {
        HarnessRun r = ideharness_run(definitions);
        ASSERT_TRUE(r.errors.empty()) << "error " << r.errors[0].number;
        bool shown = SessionStreamShown[1];
        SessionStreamShown[1] = true;
        for (const std::u32string &line : log) {
            for (char32_t c : line) session_put_char(c, false);
            session_put_char(U'\r', false);
        }
        SessionStreamShown[1] = shown;
    }
    // The session log's row holding text (-1 when none).
    static int row_of(const std::u32string &text) {
        for (int line = 0; line < 1000; line++) {
            Word t = jwm_with_ref(0, [&](EditWindowRef *r) { return WindowKindOps[WINDOW_KIND_SESSION].line_at(r, line); });
            if (!t) continue;
            int32_t n = 0;
            char32_t *chars = edit_text_chars(t, &n);
            std::u32string s(chars ? chars : U"", chars ? (size_t)n : 0);
            free(chars);
            if (s.find(text) != std::u32string::npos) return line;
        }
        return -1;
    }
    // The client point of a cell's middle.
    static QwPoint cell(int column, int row) { return QwPoint{column * VT_CHAR_W + 3, row * VT_LINE_H + 7}; }
    static QwPoint screen(QwPoint client) {
        qw_client_to_screen(vt_source, &client);
        return client;
    }
    static void move(QwPoint p) { qw_input_mouse(vt_source, WM_MOUSEMOVE, 0, p.x, p.y); }
    // Rests the mouse on the point: the move, then the delay on the virtual clock.
    static void rest(QwPoint p, uint64_t ms = 500) {
        move(p);
        qwt_pump();
        qw_clock_advance(ms);
        qwt_pump();
    }
    static void step() { qw_post(vt_source, VT_STEP, 0, 0); }
};

TEST_F(ValueTips, RestingOnAVariableShowsItsValueUntilTheMouseLeavesTheName) {
    run({u"abc←⍳9"}, {U"      abc+1"});
    int row = row_of(U"abc+1");
    ASSERT_GE(row, 0);
    int column = (int)std::u32string(U"      abc+1").find(U"abc");
    QwPoint at = cell(column + 1, row);
    vt_steps = {[&] {
                    move(cell(column + 2, row));  // within the name
                    step();
                },
                [&] { move(cell(column + 3, row)); }};  // onto "+"
    rest(at, 499);
    EXPECT_TRUE(vt_snapshots.empty());  // not yet
    qw_clock_advance(1);
    qwt_pump();
    ASSERT_EQ(vt_snapshots.size(), 2u);
    const VtSnapshot &s = vt_snapshots[0];
    EXPECT_NE(s.tip, 0u);
    EXPECT_TRUE(s.visible);
    EXPECT_EQ(s.first_line, U"1 2 3 4 5 6 7 8 9");
    QwPoint p = screen(at);
    EXPECT_EQ(s.frame.left, p.x);
    EXPECT_EQ(s.frame.top, p.y);
    EXPECT_EQ(vt_snapshots[1].tip, s.tip);  // still up after the move within the name
    // Moving off closed it: the window, the capture and the procedure are the source's again.
    EXPECT_EQ(value_tip_window(), 0u);
    EXPECT_EQ(jwm_state.count, 1);
    EXPECT_FALSE(qw_is_window_visible(s.tip));
    EXPECT_EQ(qw_get_capture(), 0u);
    EXPECT_EQ(qw_get_window_long(vt_source, GWL_WNDPROC), (int64_t)(intptr_t)vt_proc);
    EXPECT_EQ(qw_show_cursor(true), 1);  // the pointer shows again (the count back at 0)
    qw_show_cursor(false);
}

TEST_F(ValueTips, TheTipsOwnSchemeHoldsOnlyWhileItShows) {
    ConfigSandbox sandbox;
    ASSERT_TRUE(config_sandbox_begin(&sandbox, "valuetip", nullptr));
    config_store_reset();
    RegistryKey *root;
    const char16_t *base = config_store_key(&root);
    const uint8_t tip[] = {1, 0, 0, 0, 137, 0x20, 0, 0, 255};    // "Comment" blue
    const uint8_t main[] = {1, 0, 0, 0, 137, 0x20, 0, 255, 0};   // "Comment" green
    ASSERT_NE(reg_write_binary(u"Colours\\Schemes\\Tip\\Data", tip, sizeof tip, root, base), 0);
    ASSERT_NE(reg_write_binary(u"Colours\\Schemes\\Main\\Data", main, sizeof main, root, base), 0);
    config_write_string(u"Colours\\SchemeName", u"Main");
    config_write_string(u"ValueTips\\ColorScheme", u"Tip");
    colours_load_all();
    ASSERT_EQ(colours_main.foreground[137][1], 255);

    run({u"abc←⍳9"}, {U"      abc+1"});
    int row = row_of(U"abc+1");
    ASSERT_GE(row, 0);
    int column = (int)std::u32string(U"      abc+1").find(U"abc");
    uint8_t shown[3] = {};
    vt_steps = {[&] {
        std::memcpy(shown, colours_main.foreground[137], 3);
        move(cell(column + 3, row));  // onto "+": the tip closes
    }};
    rest(cell(column + 1, row));
    ASSERT_GE(vt_snapshots.size(), 1u);
    EXPECT_NE(vt_snapshots[0].tip, 0u);
    EXPECT_EQ(shown[2], 255);  // the tip's scheme while it showed
    EXPECT_EQ(shown[1], 0);
    EXPECT_EQ(value_tip_window(), 0u);
    EXPECT_EQ(colours_main.foreground[137][1], 255);  // the configured colours once it is gone
    EXPECT_EQ(colours_main.foreground[137][2], 0);
    colours_main = colours_session = colours_printing = ColourSet{};
    config_store_reset();
    config_sandbox_end(&sandbox);
}

// A name in a space shows its own value, its whole dotted name counting as the name.
TEST_F(ValueTips, ADottedNameShowsTheValueInItsSpace) {
    run({u"ns←⎕NS ''", u"ns.w←2 3⍴⍳6", u"w←'outer'"}, {U"      1+ns.w"});
    int row = row_of(U"1+ns.w");
    ASSERT_GE(row, 0);
    int column = (int)std::u32string(U"      1+ns.w").find(U"w");
    vt_steps = {[&] { move(cell(column - 3, row)); }};  // onto "n": the same name, then off it
    rest(cell(column, row));
    ASSERT_GE(vt_snapshots.size(), 1u);
    EXPECT_EQ(vt_snapshots[0].first_line, U"1 2 3");
    EXPECT_EQ(jwm_state.count, 1);
}

TEST_F(ValueTips, AKeyClosesTheTipAndIsStillDelivered) {
    run({u"abc←2 3⍴⍳6"}, {U"      abc"});
    int row = row_of(U"      abc");
    ASSERT_GE(row, 0);
    vt_steps = {[] { qw_input_key(vt_source, true, 'A', u'a'); }};
    rest(cell(7, row));
    ASSERT_EQ(vt_snapshots.size(), 1u);
    EXPECT_EQ(vt_snapshots[0].first_line, U"1 2 3");
    EXPECT_EQ(value_tip_window(), 0u);
    EXPECT_EQ(vt_keys, 1);
}

TEST_F(ValueTips, TheWheelKeepsTheTip) {
    run({u"abc←⍳100"}, {U"      abc"});
    int row = row_of(U"      abc");
    ASSERT_GE(row, 0);
    QwPoint p = screen(cell(7, row));
    vt_steps = {[&] {
                    qw_input_wheel(vt_source, -1, 0, p.x, p.y);
                    step();
                },
                [] { qw_input_key(vt_source, true, 'A', u'a'); }};
    rest(cell(7, row));
    ASSERT_EQ(vt_snapshots.size(), 2u);
    EXPECT_NE(vt_snapshots[1].tip, 0u);
    EXPECT_EQ(vt_snapshots[1].tip, vt_snapshots[0].tip);
}

TEST_F(ValueTips, NearTheBottomTheTipOpensAbove) {
    int32_t screen_h = qw_get_system_metrics(SM_CYSCREEN);
    qw_move_window(vt_source, 0, screen_h - 200, 600, 200, false);
    run({u"abc←⍳9"}, {U"      abc"});
    int row = row_of(U"      abc");
    ASSERT_GE(row, 0);
    // The last visible row of the window, near the bottom of the screen.
    SelWindowMetrics m{};
    sel_metrics(vt_source, &m);
    vt_steps = {[] { qw_input_key(vt_source, true, 'A', u'a'); }};
    QwRect client{};
    qw_get_client_rect(vt_source, &client);
    int last_row = client.bottom / VT_LINE_H - 1;
    ASSERT_GE(last_row, row);
    sel_metrics_hook = [](QwHwnd, SelWindowMetrics *out) {
        QwRect c{};
        qw_get_client_rect(vt_source, &c);
        *out = SelWindowMetrics{VT_CHAR_W, VT_LINE_H, 0, 1 << 20, 0};
        out->top_line = row_of(U"      abc") - (c.bottom / VT_LINE_H - 1);
    };
    QwPoint at = cell(7, last_row);
    rest(at);
    ASSERT_EQ(vt_snapshots.size(), 1u);
    QwPoint p = screen(at);
    EXPECT_LE(vt_snapshots[0].frame.bottom, p.y + 2);
    EXPECT_LT(vt_snapshots[0].frame.top, p.y);
    EXPECT_LE(vt_snapshots[0].frame.bottom, screen_h);
}

// Where nothing shows: each case arranges, then the mouse rests on the name.
TEST_F(ValueTips, NothingShows) {
    run({u"abc←⍳9"}, {U"      ⎕IO", U"      nosuch", U"      abc"});
    int abc = row_of(U"      abc");
    ASSERT_GE(abc, 0);
    struct Case {
        const char *what;
        std::u32string line;
        std::function<void()> arrange, undo;
    } cases[] = {
        {"a system name", U"      ⎕IO", [] {}, [] {}},
        {"an undefined name", U"      nosuch", [] {}, [] {}},
        {"a key held down", U"      abc", [] { qwt_set_key_state(VK_SHIFT, (int16_t)0x8000); },
         [] { qwt_set_key_state(VK_SHIFT, 0); }},
        {"the focus elsewhere", U"      abc",
         [] {
             QwHwnd other = qw_create_window(0, u"VtSource", u"", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 50, 50, 0, 0, 0);
             qw_set_focus(other);
         },
         [] { qw_set_focus(vt_source); }},
        {"tips disabled", U"      abc", [] { ide_options.value_tips_enabled = 0; },
         [] { ide_options.value_tips_enabled = 1; }},
    };
    for (Case &c : cases) {
        int row = row_of(c.line);
        ASSERT_GE(row, 0) << c.what;
        vt_snapshots.clear();
        c.arrange();
        rest(cell(7, row));
        c.undo();
        EXPECT_TRUE(vt_snapshots.empty()) << c.what;
        EXPECT_EQ(jwm_state.count, 1) << c.what;
    }
    // A name open in an editor keeps its window.
    slot_release(&Rarg());
    Rarg() = ws_word(pk_vector_from_wstr(u"abc"));
    int id = 0;
    ASSERT_EQ(err_guarded([&] { id = jedit_open_window(WINDOW_KIND_EDITOR, 0, 0, nullptr, 0, 0, 0); }), 0u);
    ASSERT_GT(id, 0);
    rest(cell(8, abc));
    EXPECT_TRUE(vt_snapshots.empty());
    jwm_run_command(jwm_row_of_id(id), -3);  // QT
    qw_set_focus(vt_source);  // the editor had taken it
    // Shown once; not again at the same position, again after the pointer moved.
    vt_steps = {[] {
        qw_input_key(vt_source, true, 'A', u'a');
        qw_input_key(vt_source, false, 'A', 0);
    }};
    rest(cell(7, abc));
    EXPECT_EQ(vt_snapshots.size(), 1u);
    qw_clock_advance(500);
    move(cell(7, abc));
    qwt_pump();
    qw_clock_advance(500);
    qwt_pump();
    EXPECT_EQ(vt_snapshots.size(), 1u);
    vt_next = 0;
    rest(cell(8, abc));
    EXPECT_EQ(vt_snapshots.size(), 2u);
}

}  // namespace

namespace {

// The watchdog's strong interrupt during the rendering: no tip, and the registers, frames and
// local roots as they were.
TEST_F(ValueTips, AnInterruptedRenderingShowsNothing) {
    run({u"abc←⍳1000"}, {U"      abc"});
    int row = row_of(U"      abc");
    ASSERT_GE(row, 0);
    Word regs[11];
    for (int i = 1; i <= 10; i++) regs[i] = reg_ctx.regs[i].value;
    Word depth = frame_list_depth();
    LocalRoot *roots = roots_head;
    sig_atomic_t check = intr_check;
    intr_check = 1;
    // The interrupt comes once the name is found, as the tip's window is being opened.
    bool (*saved_bind)(Word *) = jedit_bind_external;
    jedit_bind_external = [](Word *) {
        intr_pending = 1;  // as the watchdog leaves it
        return false;
    };
    int started = err_main_started;
    err_main_started = 1;  // errors of the direct calls reach their guards
    rest(cell(7, row));
    err_main_started = started;
    jedit_bind_external = saved_bind;
    EXPECT_TRUE(vt_snapshots.empty());
    EXPECT_EQ(jwm_state.count, 1);
    EXPECT_EQ(frame_list_depth(), depth);
    EXPECT_EQ(roots_head, roots);
    for (int i = 1; i <= 10; i++) EXPECT_EQ(reg_ctx.regs[i].value, regs[i]) << i;
    intr_pending = 0;
    intr_check = check;
}

}  // namespace

namespace {

// In a tracer the tip shows the value the suspended function sees.
TEST_F(ValueTips, ATracerShowsTheLocalValue) {
    run({u"⎕FX'r←f a' 'r←÷a'"}, {});
    EXPECT_FALSE(ideharness_run({u"f 0"}).errors.empty());
    ASSERT_EQ(err_guarded([] { trace_open_stack(1); }), 0u);
    int row = -1;
    for (int r = 0; r < jwm_state.count; r++)
        if (jwm_window_kind(r) == WINDOW_KIND_TRACER) row = r;
    ASSERT_GT(row, 0);
    // The test's window stands for the tracer's form (which is put out of the pointer's way).
    int32_t saved = jwm_row_values(row)[WR_HWND];
    qw_show_window(qw_get_ancestor_root((QwHwnd)(uint32_t)saved), SW_HIDE);
    jwm_row_values(row)[WR_HWND] = (int32_t)vt_source;
    jwm_row_values(0)[WR_HWND] = 0;
    qw_set_focus(vt_source);
    vt_steps = {[] { qw_input_key(vt_source, true, 'A', u'a'); }};
    rest(cell(3, 1));  // the a of r←÷a
    jwm_row_values(row)[WR_HWND] = saved;
    ASSERT_EQ(vt_snapshots.size(), 1u);
    EXPECT_EQ(vt_snapshots[0].first_line, U"0");
    ideharness_run({u"→"});
}

}  // namespace

namespace {

QwHwnd (*vt_form_open)(int, int, const char16_t *, Word, QwHwnd, uint32_t, Word, int);

// A rendering that takes 500 ms while the pump runs the timers.
QwHwnd vt_slow_form(int width, int height, const char16_t *caption, Word data, QwHwnd parent, uint32_t flags,
                    Word value, int row) {
    qw_clock_advance(500);
    QwMsg m;
    while (qw_peek(&m, 0, WM_TIMER, WM_TIMER, PM_REMOVE)) qw_dispatch(&m);
    return vt_form_open(width, height, caption, data, parent, flags, value, row);
}

TEST_F(ValueTips, ARenderingOfMoreThan500msShowsNothing) {
    run({u"abc←⍳9"}, {U"      abc"});
    int row = row_of(U"      abc");
    ASSERT_GE(row, 0);
    Word depth = frame_list_depth();
    LocalRoot *roots = roots_head;
    sig_atomic_t check = intr_check;
    vt_form_open = jedit_form_opener;
    jedit_form_opener = vt_slow_form;
    int started = err_main_started;
    err_main_started = 1;
    rest(cell(7, row));
    err_main_started = started;
    jedit_form_opener = vt_form_open;
    EXPECT_TRUE(vt_snapshots.empty());
    EXPECT_EQ(jwm_state.count, 1);
    // The interrupt was the tip's own: nothing is left to interrupt the next line.
    EXPECT_EQ(intr_pending, 0);
    EXPECT_EQ(intr_check, check);
    EXPECT_EQ(frame_list_depth(), depth);
    EXPECT_EQ(roots_head, roots);
    EXPECT_EQ(harness_shown({u"+/abc"}), "45\n");
}

}  // namespace

namespace {

// A tip form with a vertical scroll bar that notes what reaches it.
std::vector<uint32_t> vt_tip_messages;
int64_t vt_tip_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == WM_MOUSEWHEEL || msg == WM_NCLBUTTONDOWN) vt_tip_messages.push_back(msg == WM_NCLBUTTONDOWN ? (uint32_t)wp : msg);
    return qw_def_window_proc(h, msg, wp, lp);
}
QwHwnd vt_scrolling_form(int, int, const char16_t *caption, Word, QwHwnd parent, uint32_t, Word, int row) {
    QwClassInfo c{u"VtTip", vt_tip_proc, 0, COLOR_WINDOW + 1};
    if (!qw_class_exists(u"VtTip")) qw_register_class(&c);
    return qw_create_window(0, u"VtTip", caption, WS_OVERLAPPED | WS_VSCROLL, 0, 0, 200, 100, parent, 0, row);
}

// The tip's scroll bar and the wheel scroll it; neither closes it, nor the pointer moving onto it.
TEST_F(ValueTips, ScrollingTheTipKeepsIt) {
    run({u"abc←⍳100"}, {U"      abc"});
    int row = row_of(U"      abc");
    ASSERT_GE(row, 0);
    vt_tip_messages.clear();
    vt_form_open = jedit_form_opener;
    jedit_form_opener = vt_scrolling_form;
    QwPoint at = screen(cell(7, row));
    vt_steps = {[&] {
                    // A click on the tip's scroll bar reaches the source window, which holds the capture.
                    QwRect r{};
                    qw_get_window_rect(value_tip_window(), &r);
                    // The pointer moving onto the tip keeps it.
                    QwPoint over{r.left + 30, r.top + 30};
                    qw_screen_to_client(vt_source, &over);
                    move(over);
                    qw_set_cursor_pos(r.right - 5, r.top + 40);
                    QwPoint client{r.right - 5, r.top + 40};
                    qw_screen_to_client(vt_source, &client);
                    qw_post(vt_source, WM_LBUTTONDOWN, MK_LBUTTON, (int64_t)(uint16_t)client.x | ((int64_t)(uint16_t)client.y << 16));
                    qw_input_wheel(vt_source, -1, 0, at.x, at.y);
                    step();
                },
                [] {
                    qw_input_key(vt_source, true, 'A', u'a');
                    qw_input_key(vt_source, false, 'A', 0);
                }};
    rest(cell(7, row));
    jedit_form_opener = vt_form_open;
    ASSERT_EQ(vt_snapshots.size(), 2u);
    EXPECT_NE(vt_snapshots[1].tip, 0u);  // still up after the click and the wheel
    EXPECT_EQ(vt_tip_messages, (std::vector<uint32_t>{(uint32_t)HTVSCROLL, WM_MOUSEWHEEL}));
    EXPECT_EQ(value_tip_window(), 0u);
}

}  // namespace
