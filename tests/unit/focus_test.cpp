// Change and the validation of formatted fields: a changed text raises Change (validated first
// when asked), a text its FieldType cannot read raises BadValue instead, a good one becomes the
// Value; a pending Change fired by another object's event is validated too.
#include <gtest/gtest.h>

#include <string>

#include "gui/events/evmessage.h"
#include "gui/events/evqueue.h"
#include "gui/guiobj.h"
#include "gui/windows/focus.h"
#include "guitest.h"
#include "host/window/user.h"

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

}  // namespace
