// Keyboard navigation between objects: the Tab walk with its wrap, radio groups, hidden tab
// pages, disabled and minimised containers, property sheets, hosted controls and the Session;
// the arrow walk among siblings.
#include <gtest/gtest.h>

#include <set>

#include "controls/tabcontrol.h"
#include "gui/windows/navigate.h"
#include "guitest.h"
#include "memory/pockutil.h"
#include "host/window/user.h"

namespace {

struct GuiNavigate : ::testing::Test {
    void SetUp() override { guitest_begin(); }
    void TearDown() override { guitest_end(); }
    static void clear_flag(Word i, uint32_t f) { gui_rec_set_u32(gui_object_get(i), GREC_FLAGS, gui_rec_flags(gui_object_get(i)) & ~f); }
    static void set_state(Word i, int state) {
        uint8_t *r = gui_object_get(i);
        gui_rec_set_u32(r, GREC_FLAGS, (gui_rec_flags(r) & ~GF_STATE) | (uint32_t)state << GF_STATE_SHIFT);
    }
    // Every object one Tab cycle from the object reaches, in order, until the walk comes back
    // or ends.
    static std::vector<Word> cycle(Word from, int backward = 0) {
        std::vector<Word> seen;
        for (Word at = from, n = 0; n < 50; n++) {
            at = gui_navigate(at, backward, 1);
            if (!at || at == from) break;
            seen.push_back(at);
        }
        return seen;
    }
};

TEST_F(GuiNavigate, TabWrapsWithinTheForm) {
    Word f = guitest_create(GC_FORM, GUI_ROOT);
    Word b1 = guitest_create(GC_BUTTON, f), b2 = guitest_create(GC_BUTTON, f);
    guitest_create(GC_STATIC, f);
    Word b3 = guitest_create(GC_BUTTON, f);
    const struct {
        Word from;
        int backward;
        Word to;
    } cases[] = {{b1, 0, b2}, {b2, 0, b3}, {b3, 0, b1}, {b1, 1, b3}, {b3, 1, b2}, {f, 0, b1}, {f, 1, b3}};
    for (const auto &c : cases) EXPECT_EQ(gui_navigate(c.from, c.backward, 1), c.to) << c.from << " " << c.backward;
}

TEST_F(GuiNavigate, RadioGroupsTakeTheCheckedButton) {
    Word f = guitest_create(GC_FORM, GUI_ROOT);
    Word e = guitest_create(GC_EDIT, f);
    Word r1 = guitest_create(GC_BUTTON, f, GUI_STYLE_RADIO), r2 = guitest_create(GC_BUTTON, f, GUI_STYLE_RADIO);
    guitest_create(GC_BUTTON, f, GUI_STYLE_RADIO);
    EXPECT_EQ(gui_navigate(e, 0, 1), r1) << "none checked: the first";
    set_state(r2, 1);
    EXPECT_EQ(gui_navigate(e, 0, 1), r2) << "the checked one";
    EXPECT_EQ(gui_navigate(r1, 0, 0), r2) << "an arrow: the adjacent sibling";
    EXPECT_EQ(gui_navigate(r1, 1, 0), e);
    EXPECT_EQ(gui_arrow_next(e, 1), gui_last_child(f)) << "the arrow walk wraps";
}

TEST_F(GuiNavigate, BlockedObjectsAreNeverReached) {
    Word f = guitest_named(GC_FORM, GUI_ROOT, u"NF");
    Word first = guitest_create(GC_BUTTON, f);
    Word tc = guitest_named(GC_TABCONTROL, f, u"T");
    Word one = guitest_named(GC_TABBUTTON, tc, u"A"), two = guitest_named(GC_TABBUTTON, tc, u"B");
    Word shown = guitest_create(GC_SUBFORM, tc), hidden = guitest_create(GC_SUBFORM, tc);
    // The pages bound to the two tabs; the first tab is the current one.
    gui_held_set(shown, GS_TABOBJ, ws_word(pk_vector_from_wstr(u"NF.T.A")));
    gui_held_set(hidden, GS_TABOBJ, ws_word(pk_vector_from_wstr(u"NF.T.B")));
    ASSERT_EQ(tab_of_page(shown), one);
    ASSERT_EQ(tab_of_page(hidden), two);
    ASSERT_EQ(tab_current_of(tc), one);
    Word on_shown = guitest_create(GC_BUTTON, shown), on_hidden = guitest_create(GC_BUTTON, hidden);
    clear_flag(hidden, GF_VISIBLE);
    Word g = guitest_create(GC_GROUP, f);
    Word in_group = guitest_create(GC_BUTTON, g);
    clear_flag(g, GF_ACTIVE);
    Word sf = guitest_create(GC_SUBFORM, f);
    Word in_sf = guitest_create(GC_BUTTON, sf);
    set_state(sf, 1);
    Word last = guitest_create(GC_BUTTON, f);
    for (int backward : {0, 1}) {
        std::vector<Word> seen = cycle(first, backward);
        std::set<Word> reached(seen.begin(), seen.end());
        EXPECT_TRUE(reached.count(on_shown)) << backward;
        EXPECT_TRUE(reached.count(last)) << backward;
        for (Word never : {on_hidden, in_group, in_sf}) EXPECT_FALSE(reached.count(never)) << never << " " << backward;
    }
    EXPECT_EQ(gui_blocking_ancestor(on_hidden, 1), hidden);
    EXPECT_EQ(gui_blocking_ancestor(in_group, 0), g);
    EXPECT_EQ(gui_blocking_ancestor(in_sf, 0), sf);
    EXPECT_EQ(gui_blocking_ancestor(on_shown, 1), 0u);
}

// The sheet's tab control, answered to PSM_GETTABCONTROL.
QwHwnd guinavigate_tabs = 0;
int64_t guinavigate_sheet_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == PSM_GETTABCONTROL) return (int64_t)guinavigate_tabs;
    return qw_def_window_proc(h, msg, wp, lp);
}

TEST_F(GuiNavigate, PropertyPagesLeaveForTheSheetsControls) {
    Word ps = guitest_create(GC_PROPERTYSHEET, GUI_ROOT);
    Word page = guitest_create(GC_PROPERTYPAGE, ps);
    Word b1 = guitest_create(GC_BUTTON, page), b2 = guitest_create(GC_BUTTON, page);
    QwHwnd sheet = (QwHwnd)gui_object_hwnd(ps);
    ASSERT_NE(sheet, 0u);
    for (QwHwnd w = sheet; w; w = qw_get_parent(w)) qw_show_window(w, SW_SHOW);  // the sheet on show
    qw_set_window_long(sheet, GWL_WNDPROC, reinterpret_cast<int64_t>(&guinavigate_sheet_proc));
    // The sheet's own tab control and buttons give way to the stand-ins made here.
    for (QwHwnd c = qw_get_window(sheet, GW_CHILD); c; c = qw_get_window(c, GW_HWNDNEXT))
        if (c != (QwHwnd)gui_object_hwnd(page)) qw_show_window(c, SW_HIDE);
    QwHwnd hidden = qw_create_window(0, u"QuorvaObject", u"", WS_CHILD, 0, 0, 10, 10, sheet, 0, 0);
    QwHwnd ok = qw_create_window(0, u"QuorvaObject", u"OK", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, sheet, 0, 0);
    guinavigate_tabs = qw_create_window(0, u"QuorvaObject", u"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, sheet, 0, 0);
    ASSERT_TRUE(ok && hidden && guinavigate_tabs);
    EXPECT_EQ(gui_navigate(b1, 0, 1), b2);
    EXPECT_EQ(gui_navigate(b2, 0, 1), 0u);
    EXPECT_EQ(qw_get_focus(), ok) << "the first visible window without an object after the page";
    EXPECT_EQ(gui_navigate(b1, 1, 1), 0u);
    EXPECT_EQ(qw_get_focus(), guinavigate_tabs);
    guinavigate_tabs = 0;
}

TEST_F(GuiNavigate, WalksStopAtRunningServersAndTheSession) {
    Word f = guitest_create(GC_FORM, GUI_ROOT);
    Word outside = guitest_create(GC_BUTTON, f);
    Word ax = guitest_named(GC_ACTIVEXCONTROL, f, u"AX");
    Word a1 = guitest_create(GC_BUTTON, ax), a2 = guitest_create(GC_BUTTON, ax);
    EXPECT_EQ(gui_navigate(a2, 0, 1), outside) << "a stopped server lets the walk out";
    gui_rec_set_u32(gui_object_get(ax), GREC_TAIL + 24, 1);  // its server runs
    EXPECT_EQ(gui_navigate(a1, 0, 1), a2);
    EXPECT_EQ(gui_navigate(a2, 0, 1), 0u) << "its edge";
    Word se = guitest_create(GC_SESSION, GUI_ROOT);
    Word s1 = guitest_create(GC_BUTTON, se);
    guitest_create(GC_FORM, GUI_ROOT);
    EXPECT_EQ(gui_navigate(s1, 0, 1), 0u) << "never out of the Session";
}

}  // namespace
