// Keys of GUI objects through the key filter ahead of their window procedures: a key-down is
// carried into the control as its deferred message (the WM_CHAR the system made is dropped),
// callbacks and Accelerators take it first, a FieldType refuses what it does not allow.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "com/accel.h"
#include "gui/objservices.h"
#include "gui/events/evqueue.h"
#include "gui/guiobj.h"
#include "gui/windows/keys.h"
#include "gui/windows/navigate.h"
#include "gui/windows/statusfield.h"
#include "guitest.h"
#include "host/window/input.h"
#include "host/window/keyboard.h"
#include "host/window/msgloop.h"
#include "host/window/qwin_test.h"
#include "host/window/user.h"
#include "session/layouts.h"
#include "session/pump.h"
#include "gui/grid/window/keys.h"
#include "gui/windows/statusind.h"

namespace {

struct GuiKeys : ::testing::Test {
    Word e = 0, n = 0;
    void SetUp() override {
        guitest_begin();
        guitest_run({u"'F'⎕WC'Form'('Coord' 'Pixel')", u"'F.E'⎕WC'Edit' '' (10 10)(20 80)",
                     u"'F.N'⎕WC'Edit' '' (40 10)(20 80)('FieldType' 'Numeric')"});
        e = guitest_index(u"F.E");
        n = guitest_index(u"F.N");
        // Both take KeyPress themselves, so an unbound key is carried out at once.
        for (Word i : {e, n}) gui_rec_set_u32(guitest_rec(i), GREC_OPTIONS, gui_rec_u32(guitest_rec(i), GREC_OPTIONS) | GUI_OPT_KEYPRESS);
    }
    void TearDown() override {
        gui_pending_dead_key = 0;
        guitest_end();
    }
    static std::u16string text(Word i) {
        char16_t b[64] = {};
        qw_get_window_text(guitest_hwnd(i), b, 64);
        return b;
    }
    // A key-down as the system delivers it: its WM_CHAR already queued behind it.
    static bool press(Word i, uint32_t vk, char16_t ch) {
        if (ch) qw_post(guitest_hwnd(i), WM_CHAR, ch, 0);
        int64_t result = -1;
        return kbd_filter_key_message((int64_t)i, WM_KEYDOWN, vk, 1, &result) && result == 0;
    }
    static int queued(Word i, int event) {
        int count = 0;
        for (Word r = *gui_running_queue(); ws_is_block(r); r = ws_ptr(r)[GER_NEXT])
            if ((int)ws_ptr(r)[GER_EVENT] == event && (ws_ptr(r)[GER_INDEX] == i || ws_ptr(r)[GER_INDEX] == GER_KEYPRESS_OBJECT))
                count++;
        return count;
    }
    static bool chars_waiting() {
        QwMsg m;
        return qw_peek(&m, 0, WM_CHAR, WM_SYSCHAR, PM_NOREMOVE);
    }
};

TEST_F(GuiKeys, ALetterArrivesOnce) {
    uint8_t before[256], after[256];
    qw_get_keyboard_state(before);
    // Nothing binds KeyPress: the Edit types the system's character itself.
    EXPECT_FALSE(press(e, 'Q', u'q'));
    qwt_pump();
    EXPECT_EQ(text(e), u"q");
    // A binding queues KeyPress: the system's WM_CHAR is dropped and nothing arrives now (the
    // default types it after the callback).
    guitest_bind1(e, EV_KEYPRESS_KEY);
    ASSERT_TRUE(press(e, 'S', u's'));
    EXPECT_FALSE(chars_waiting()) << "the system's WM_CHAR was dropped";
    qwt_pump();
    EXPECT_EQ(text(e), u"q");
    EXPECT_EQ(queued(e, EV_KEYPRESS_KEY), 1);
    // A character typed at once (a FieldType field) comes as 2144 with the keyboard state put back.
    ASSERT_TRUE(press(n, '7', u'7'));
    EXPECT_FALSE(chars_waiting());
    EXPECT_EQ(text(n), u"7");
    qw_get_keyboard_state(after);
    EXPECT_EQ(memcmp(before, after, 256), 0) << "the keyboard state is put back";
}

TEST_F(GuiKeys, FieldTypeRefusesALetter) {
    guitest_bind1(n, EV_KEYERROR);
    ASSERT_TRUE(press(n, 'Q', u'q'));
    EXPECT_EQ(text(n), u"");
    EXPECT_EQ(queued(n, EV_KEYERROR), 1);
    ASSERT_TRUE(press(n, '8', u'8'));
    EXPECT_EQ(text(n), u"8");
    EXPECT_EQ(queued(n, EV_KEYERROR), 1);
}

TEST_F(GuiKeys, KeysLeftToTheControl) {
    int64_t result = -1;
    for (uint32_t vk : {21u, 25u, 256u, 0u}) EXPECT_FALSE(kbd_filter_key_message((int64_t)e, WM_KEYDOWN, vk, 1, &result)) << vk;
    EXPECT_FALSE(kbd_filter_key_message((int64_t)e, WM_SYSKEYDOWN, VK_TAB, 1, &result)) << "Alt+Tab";
    EXPECT_FALSE(kbd_filter_key_message((int64_t)e, WM_KEYDOWN, VK_SHIFT, 1, &result));
    EXPECT_FALSE(kbd_filter_key_message(0, WM_KEYDOWN, 'A', 1, &result)) << "no object";
    gui_quiet_change = true;
    EXPECT_FALSE(kbd_filter_key_message((int64_t)e, WM_KEYDOWN, 'A', 1, &result)) << "the program's own key";
    gui_quiet_change = false;
}

TEST_F(GuiKeys, DeadKeys) {
    // A dead key then Space: the dead character itself.
    gui_pending_dead_key = u'^';
    ASSERT_TRUE(press(e, VK_SPACE, u' '));
    EXPECT_EQ(text(e), u"^");
    EXPECT_EQ(gui_pending_dead_key, 0);
    // A dead key then a letter: KeyPress for the dead character first, then for the letter.
    guitest_bind1(e, EV_KEYPRESS_KEY);
    gui_pending_dead_key = u'^';
    ASSERT_TRUE(press(e, 'E', u'e'));
    EXPECT_EQ(queued(e, EV_KEYPRESS_KEY), 2);
}

TEST_F(GuiKeys, AcceleratorTakesTheKey) {
    // Ctrl+S (83 2) as the MenuItem's Accelerator, given to ⎕WC: registered when the item is made.
    guitest_run({u"'F.MB'⎕WC'MenuBar'", u"'F.MB.M'⎕WC'Menu' '&File'",
                 u"'F.MB.M.S'⎕WC'MenuItem' '&Save' ('Accelerator' (83 2))"});
    Word s = guitest_index(u"F.MB.M.S");
    guitest_bind1(s, 30);
    auto ctrl_key = [&](uint32_t vk) {
        qwt_set_key_state(VK_CONTROL, (int16_t)0x8000);
        bool handled = press(e, vk, 0);
        qwt_set_key_state(VK_CONTROL, 0);
        qwt_pump();
        return handled;
    };
    ASSERT_TRUE(ctrl_key('S'));
    EXPECT_EQ(text(e), u"");
    EXPECT_EQ(queued(s, 30), 1);
    // ⎕WS moves it to Ctrl+O; (0 0) takes it away; a new item's key goes when the item goes.
    guitest_run({u"'F.MB.M.S'⎕WS'Accelerator' (79 2)"});
    EXPECT_EQ(gui_find_accelerator((uint64_t)guitest_hwnd(guitest_index(u"F")), 'S', 2), 0u);
    EXPECT_EQ(gui_find_accelerator((uint64_t)guitest_hwnd(guitest_index(u"F")), 'O', 2), s);
    guitest_run({u"'F.MB.M.S'⎕WS'Accelerator' (0 0)"});
    EXPECT_EQ(gui_find_accelerator((uint64_t)guitest_hwnd(guitest_index(u"F")), 'O', 2), 0u);
    guitest_run({u"'F.MB.M.T'⎕WC'MenuItem' '&Tidy' ('Accelerator' (84 2))"});
    Word t = guitest_index(u"F.MB.M.T");
    EXPECT_EQ(gui_find_accelerator((uint64_t)guitest_hwnd(guitest_index(u"F")), 'T', 2), t);
    guitest_run({u"⎕EX'F.MB.M.T'"});
    EXPECT_EQ(gui_find_accelerator((uint64_t)guitest_hwnd(guitest_index(u"F")), 'T', 2), 0u);
}

TEST_F(GuiKeys, InsertStateShownOnlyOnAChange) {
    int start = editor_insert_switch;
    gui_insert_state_show();
    EXPECT_EQ(gui_insert_state_show(), 0) << "unchanged";
    gui_insert_toggle();
    EXPECT_EQ(editor_insert_switch, !start);
    EXPECT_EQ(gui_insert_state_show(), 0) << "the toggle showed it already";
    ASSERT_TRUE(press(e, VK_INSERT, 0));
    EXPECT_EQ(editor_insert_switch, start);
}

}  // namespace

namespace {

// Which objects can take the focus: a Button in a ToolBar never, a Scroll only when scroll
// bars count.
TEST_F(GuiKeys, FocusTakersByClass) {
    guitest_run({u"'F.TB'⎕WC'ToolBar'", u"'F.TB.B'⎕WC'Button' 'in bar'", u"'F.B'⎕WC'Button' 'plain'",
                 u"'F.SF'⎕WC'SubForm'", u"'F.SF.B'⎕WC'Button' 'in subform'", u"'F.S'⎕WC'Scroll'"});
    EXPECT_EQ(gui_can_focus(guitest_index(u"F.TB.B"), 1), 0);
    EXPECT_EQ(gui_button_in_bar(guitest_index(u"F.TB.B")), 1);
    EXPECT_EQ(gui_can_focus(guitest_index(u"F.B"), 1), 1);
    EXPECT_EQ(gui_button_in_bar(guitest_index(u"F.SF.B")), 0);
    EXPECT_EQ(gui_can_focus(guitest_index(u"F.S"), 0), 0);
    EXPECT_EQ(gui_can_focus(guitest_index(u"F.S"), 1), 1);
}

// A key of a Grid's input control raises GridKeyPress on the Grid first: bound, it holds the
// key back; unbound, the key goes into the control. GridKeyPress's default types it there.
TEST_F(GuiKeys, GridInputKeysAskTheGridFirst) {
    guitest_run({u"'F.G'⎕WC'Grid' ('Posn' 0 100) ('Size' 200 300) ('Values' (2 2⍴0))",
                 u"'F.G.I'⎕WC'Edit' ''", u"'F.G'⎕WS'Input' 'F.G.I'"});
    Word g = guitest_index(u"F.G"), in = guitest_index(u"F.G.I");
    gui_rec_set_u32(guitest_rec(in), GREC_OPTIONS, gui_rec_u32(guitest_rec(in), GREC_OPTIONS) | GUI_OPT_KEYPRESS);
    guitest_bind1(in, EV_KEYPRESS_KEY);
    qw_set_window_text(guitest_hwnd(in), u"");
    guitest_bind1(g, EV_GRIDKEYPRESS);
    gui_key_unhandled(in, 0, 0, u'x', 'X', 0);
    EXPECT_EQ(text(in), u"");
    ASSERT_EQ(queued(g, EV_GRIDKEYPRESS), 1);
    Word r = *gui_running_queue();
    while (ws_is_block(r) && (int)ws_ptr(r)[GER_EVENT] != EV_GRIDKEYPRESS) r = ws_ptr(r)[GER_NEXT];
    EXPECT_EQ(ws_ptr(r)[GER_RELATED], in) << "flags: the input object";
    gui_grid_key_default(g, in, 0, u'x', 'X', 0);
    EXPECT_EQ(text(in), u"x");
    guitest_run({u"'F.G'⎕WS'Event' 'GridKeyPress' 0"});
    gui_key_unhandled(in, 0, 0, u'y', 'Y', 0);
    EXPECT_EQ(text(in), u"xy");
}

// Shift held in a Grid's input control: GridSelect at Shift-up only when the selection moved
// while it was down (the Grid's keys extend it without raising GridSelect themselves).
TEST_F(GuiKeys, ShiftInAGridInputReportsAChangedSelectionAtShiftUp) {
    guitest_run({u"'F.G'⎕WC'Grid' ('Posn' 0 100) ('Size' 200 300) ('Values' (3 3⍴0))",
                 u"'F.G.I'⎕WC'Edit' ''", u"'F.G'⎕WS'Input' 'F.G.I'"});
    Word g = guitest_index(u"F.G"), in = guitest_index(u"F.G.I");
    guitest_bind1(g, 165);
    int64_t result = -1;
    for (bool extend : {false, true}) {
        SCOPED_TRACE(extend ? "extended" : "unchanged");
        kbd_filter_key_message((int64_t)in, WM_KEYDOWN, VK_SHIFT, 1, &result);
        if (extend) grid_extend_by_key(g, VK_RIGHT);
        EXPECT_EQ(queued(g, 165), 0);
        kbd_filter_key_message((int64_t)in, WM_KEYUP, VK_SHIFT, 1 | (3LL << 30), &result);
        EXPECT_EQ(queued(g, 165), extend ? 1 : 0);
    }
    // Forgotten at Shift-up: a second Shift-up reports nothing.
    kbd_filter_key_message((int64_t)in, WM_KEYUP, VK_SHIFT, 1 | (3LL << 30), &result);
    EXPECT_EQ(queued(g, 165), 1);
}

// Caps Lock pressed in a control: the Caps status field shows the new toggle at once.
TEST_F(GuiKeys, LockKeysRefreshTheirStatusFields) {
    guitest_run({u"'F.SB'⎕WC'StatusBar'", u"'F.SB.C'⎕WC'StatusField'('Style' 'CapsLock')"});
    Word caps = guitest_index(u"F.SB.C");
    auto shown = [caps] {
        Word v = gui_held_value(caps, GS_TEXT);
        return ws_is_block(v) ? ws_array_count(ws_ptr(v)) : 0;
    };
    qwt_set_key_state(VK_CAPITAL, 0);
    qdq_refresh_lock_keys(1);
    int64_t result = -1;
    for (int16_t toggled : {1, 0}) {
        qwt_set_key_state(VK_CAPITAL, (int16_t)(0x8000 | toggled));
        EXPECT_FALSE(kbd_filter_key_message((int64_t)e, WM_KEYDOWN, VK_CAPITAL, 1, &result)) << "left to the control";
        EXPECT_EQ(shown(), toggled ? 4u : 0u) << "CAPS or nothing";
    }
    qwt_set_key_state(VK_CAPITAL, 0);
}

// While the interpreter reads a key, a key-down goes to the session's keyboard queue with the
// modifiers held, and the control sees nothing.
TEST_F(GuiKeys, TheKeyReaderTakesKeys) {
    bool (*was)() = gui_key_reader_active;
    gui_key_reader_active = [] { return true; };
    kbd_queue_flush();
    qwt_set_key_state(VK_SHIFT, (int16_t)0x8000);
    EXPECT_TRUE(press(e, 'K', u'K'));
    qwt_set_key_state(VK_SHIFT, 0);
    gui_key_reader_active = was;
    qwt_pump();
    EXPECT_EQ(text(e), u"");
    EXPECT_EQ(KeyQueue.count, 2);
    kbd_queue_flush();
}

}  // namespace
