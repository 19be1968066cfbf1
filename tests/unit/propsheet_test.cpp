// PropertySheet and PropertyPage windows made by ⎕WC on qwin's sheet model: the sheet bound and
// subclassed, its children following a resize, the pages' events from the sheet's buttons, the
// changed state behind Apply, the wizard buttons, the page positions and the keyboard filter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/create/create.h"
#include "gui/events/evmessage.h"
#include "gui/props/coords.h"
#include "gui/windows/propsheet.h"
#include "guitest.h"
#include "host/controls/comctl.h"
#include "host/window/classes.h"
#include "host/window/dialogs.h"
#include "host/window/nonclient.h"
#include "session/pump.h"

namespace {

const int EV_CLOSE = 33, EV_PAGEAPPLY = 350, EV_PAGENEXT = 354, EV_PAGEFINISH = 355, EV_PAGECHANGED = 356,
          EV_PAGEACTIVATE = 360, EV_SETWIZARD = 365;

struct Raised {
    int event;
    Word index;
    bool operator==(const Raised &) const = default;
};

// The events queued so far (taken off the queue).
std::vector<Raised> psheet_raised(std::vector<std::vector<int64_t>> *params = nullptr) {
    std::vector<Raised> out;
    while (Word *r = qdq_next_event(0)) {
        out.push_back({(int)r[GER_EVENT], r[GER_INDEX]});
        if (params) params->push_back({(int64_t)r[GER_PARAMS], (int64_t)r[GER_PARAMS + 1], (int64_t)r[GER_PARAMS + 2],
                                       (int64_t)r[GER_PARAMS + 3]});
        Word w = ws_word(r);
        slot_release(&w);
    }
    return out;
}

QwHwnd psheet_child(QwHwnd w, uint64_t id) {
    for (QwHwnd c = qw_get_window(w, GW_CHILD); c; c = qw_get_window(c, GW_HWNDNEXT))
        if ((uint64_t)qw_get_window_long(c, GWL_ID) == id) return c;
    return 0;
}

bool psheet_shown(QwHwnd sheet, uint64_t id) {
    QwHwnd b = psheet_child(sheet, id);
    return b && qw_is_window_visible(b) && qw_is_window_enabled(b);
}

}  // namespace

struct GuiPropSheet : ::testing::Test {
    void SetUp() override { guitest_begin(); }
    void TearDown() override {
        guitest_end();
        gui_unregister_classes();
    }
    static Word obj(const char16_t *name) { return guitest_index(name); }
    static QwHwnd win(const char16_t *name) { return guitest_hwnd(guitest_index(name)); }
    static Word current(const char16_t *sheet) { return psheet_current_page(obj(sheet)); }
};

// The sheet is bound to its object on PSCB_INITIALIZED and runs the sheet procedure; a page
// fills the tab control's display area. Resized 20 pixels wider, OK, Cancel and Apply move 20
// right, the tab control and the current page grow by 20.
TEST_F(GuiPropSheet, TabbedSheetIsBoundAndFollowsAResize) {
    guitest_run({u"'S'⎕WC'PropertySheet' ('Size' 300 400)", u"'S.A'⎕WC'PropertyPage' 'One'",
                 u"'S.B'⎕WC'PropertyPage' 'Two'"});
    QwHwnd s = win(u"S");
    ASSERT_NE(s, 0u);
    EXPECT_EQ(gui_window_object(s), obj(u"S"));
    EXPECT_EQ((QwWndProc)qw_get_window_long(s, GWL_WNDPROC), psheet_wndproc);
    EXPECT_TRUE(qw_get_window_long(s, GWL_STYLE) & WS_CLIPCHILDREN);
    QwHwnd tab = (QwHwnd)qw_send(s, PSM_GETTABCONTROL, 0, 0);
    QwRect area;
    qw_get_client_rect(tab, &area);
    qw_send(tab, TCM_ADJUSTRECT, 0, (int64_t)(intptr_t)&area);
    QwPoint origin{0, 0};
    qw_client_to_screen(tab, &origin);
    qw_screen_to_client(s, &origin);
    QwRect page = gui_window_rect_in(s, win(u"S.A"));
    EXPECT_EQ(page.left, area.left + origin.x);
    EXPECT_EQ(page.top, area.top + origin.y);
    EXPECT_EQ(qw_rect_width(page), qw_rect_width(area));
    EXPECT_EQ(qw_rect_height(page), qw_rect_height(area));

    const uint64_t buttons[] = {IDOK, IDCANCEL, ID_APPLY_NOW};
    QwRect before[3], tab_before = gui_window_rect_in(s, tab);
    for (int i = 0; i < 3; i++) before[i] = gui_window_rect_in(s, psheet_child(s, buttons[i]));
    QwHwnd shown = (QwHwnd)qw_send(s, PSM_GETCURRENTPAGEHWND, 0, 0);
    QwRect page_before = gui_window_rect_in(s, shown);
    QwRect r;
    qw_get_window_rect(s, &r);
    qw_set_window_pos(s, 0, 0, 0, qw_rect_width(r) + 20, qw_rect_height(r), SWP_NOMOVE | SWP_NOZORDER);
    for (int i = 0; i < 3; i++) {
        QwRect now = gui_window_rect_in(s, psheet_child(s, buttons[i]));
        EXPECT_EQ(now.left, before[i].left + 20) << buttons[i];
        EXPECT_EQ(now.top, before[i].top) << buttons[i];
        EXPECT_EQ(qw_rect_width(now), qw_rect_width(before[i])) << buttons[i];
    }
    QwRect tab_now = gui_window_rect_in(s, tab), page_now = gui_window_rect_in(s, shown);
    EXPECT_EQ(tab_now.left, tab_before.left);
    EXPECT_EQ(qw_rect_width(tab_now), qw_rect_width(tab_before) + 20);
    EXPECT_EQ(page_now.left, page_before.left);
    EXPECT_EQ(qw_rect_width(page_now), qw_rect_width(page_before) + 20);
}

// Typing in an Edit on a page raises PageChanged once, marks the page and enables Apply; Apply raises PageApply
// and clears the mark. OK raises Close on the sheet from its last page: bound (the callback
// decides later) the sheet stays open on the page, unbound it closes.
TEST_F(GuiPropSheet, ChangedPagesApplyAndClose) {
    guitest_run({u"'S'⎕WC'PropertySheet'", u"'S.A'⎕WC'PropertyPage' 'One'", u"'S.B'⎕WC'PropertyPage' 'Two'",
                 u"'S.A.E'⎕WC'Edit' '' (10 10) (20 100)"});
    QwHwnd s = win(u"S");
    guitest_run({u"'S'⎕WS'PageActive' 'S.A'"});
    EXPECT_EQ(current(u"S"), obj(u"S.A"));
    EXPECT_FALSE(psheet_shown(s, ID_APPLY_NOW));
    // Bound, PageChanged is queued and the callback decides: the page is not marked yet.
    guitest_run({u"'S.A'⎕WS'Event' 'PageChanged' 1"});
    psheet_raised();
    ASSERT_TRUE(qwt_key(win(u"S.A.E"), 'X', u'x'));
    qwt_pump();
    EXPECT_EQ(psheet_raised(), (std::vector<Raised>{{EV_PAGECHANGED, obj(u"S.A")}}));
    EXPECT_FALSE(gui_rec_flags(guitest_rec(obj(u"S.A"))) & GUI_CHANGED_BIT);
    // Unbound, the first change marks it; later ones raise nothing.
    guitest_run({u"'S.A'⎕WS'Event' 'PageChanged' 0"});
    ASSERT_TRUE(qwt_key(win(u"S.A.E"), 'Y', u'y'));
    qwt_pump();
    EXPECT_TRUE(gui_rec_flags(guitest_rec(obj(u"S.A"))) & GUI_CHANGED_BIT);
    EXPECT_TRUE(psheet_shown(s, ID_APPLY_NOW));
    guitest_run({u"'S.A'⎕WS'Event' 'PageChanged' 1"});
    ASSERT_TRUE(qwt_key(win(u"S.A.E"), 'Z', u'z'));
    qwt_pump();
    EXPECT_TRUE(psheet_raised().empty()) << "once";
    // A second change on another path finds the page marked already.
    EXPECT_EQ(gui_page_changed(obj(u"S.A.E")), obj(u"S.A"));
    EXPECT_TRUE(psheet_raised().empty());
    EXPECT_EQ(gui_page_changed(obj(u"S")), 0u) << "no page at or above the sheet";

    // PageApply bound: queued, the mark kept for its callback; unbound, the mark cleared.
    guitest_run({u"'S.A'⎕WS'Event' 'PageApply' 1"});
    ASSERT_TRUE(qwt_press_sheet_button(s, ID_APPLY_NOW));
    EXPECT_EQ(psheet_raised(), (std::vector<Raised>{{EV_PAGEAPPLY, obj(u"S.A")}}));
    EXPECT_TRUE(gui_rec_flags(guitest_rec(obj(u"S.A"))) & GUI_CHANGED_BIT);
    guitest_run({u"'S.A'⎕WS'Event' 'PageApply' 0"});
    qw_send(s, PSM_CHANGED, (uint64_t)win(u"S.A"), 0);
    ASSERT_TRUE(qwt_press_sheet_button(s, ID_APPLY_NOW));
    EXPECT_FALSE(gui_rec_flags(guitest_rec(obj(u"S.A"))) & GUI_CHANGED_BIT);
    EXPECT_FALSE(psheet_shown(s, ID_APPLY_NOW));

    // Close bound: suppressed now, the sheet shows the last page and stays.
    guitest_run({u"'S'⎕WS'Event' 'Close' 1"});
    ASSERT_TRUE(qwt_press_sheet_button(s, IDOK));
    qwt_pump();
    EXPECT_EQ(psheet_raised(), (std::vector<Raised>{{EV_CLOSE, obj(u"S")}}));
    EXPECT_TRUE(qw_is_window(s));
    EXPECT_EQ(current(u"S"), obj(u"S.B"));
    // Unbound: the sheet object closes.
    guitest_run({u"'S'⎕WS'Event' 'Close' 0"});
    ASSERT_TRUE(qwt_press_sheet_button(s, IDOK));
    qwt_pump();
    EXPECT_FALSE(qw_is_window(s));
    EXPECT_EQ(obj(u"S"), 0u);
}

// A style-46 wizard: the page shown sets the buttons (SetWizard with 0, has a previous page, has a
// next page, is last): Next only on the first page, Back and Finish on the last. Finish raises
// PageFinish and the sheet stays. SetWizard 1 1 0 'Done' sets Back and Next and the finish text.
TEST_F(GuiPropSheet, WizardButtonsFollowThePages) {
    guitest_run({u"'W'⎕WC'PropertySheet' ('Style' 'Wizard')", u"'W.A'⎕WC'PropertyPage' 'One'",
                 u"'W.B'⎕WC'PropertyPage' 'Two'", u"'W.C'⎕WC'PropertyPage' 'Three'"});
    QwHwnd w = win(u"W");
    ASSERT_NE(w, 0u);
    guitest_run({u"'W'⎕WS'PageActive' 'W.A'"});
    EXPECT_TRUE(psheet_shown(w, ID_PSNEXT));
    EXPECT_FALSE(psheet_shown(w, ID_PSBACK));
    EXPECT_FALSE(psheet_shown(w, ID_PSFINISH));
    psheet_raised();
    guitest_run({u"'W.B' 'W.C'⎕WS¨⊂'Event' 'PageActivate' 1", u"'W'⎕WS'Event' 'SetWizard' 0",
                 u"'W.B'⎕WS'Event' 'PageNext' 1"});
    ASSERT_TRUE(qwt_press_sheet_button(w, ID_PSNEXT));
    EXPECT_EQ(current(u"W"), obj(u"W.B"));
    ASSERT_TRUE(qwt_press_sheet_button(w, ID_PSNEXT));
    EXPECT_EQ(current(u"W"), obj(u"W.C"));
    EXPECT_EQ(psheet_raised(), (std::vector<Raised>{{EV_PAGEACTIVATE, obj(u"W.B")},
                                                    {EV_PAGENEXT, obj(u"W.B")},
                                                    {EV_PAGEACTIVATE, obj(u"W.C")}}));
    EXPECT_TRUE(psheet_shown(w, ID_PSBACK));
    EXPECT_FALSE(psheet_shown(w, ID_PSNEXT));
    EXPECT_TRUE(psheet_shown(w, ID_PSFINISH));
    // SetWizard raised on the sheet with the page's place.
    guitest_run({u"'W'⎕WS'Event' 'SetWizard' 1"});
    std::vector<std::vector<int64_t>> params;
    psheet_set_wizard_default(obj(u"W.B"));
    EXPECT_EQ(psheet_raised(&params), (std::vector<Raised>{{EV_SETWIZARD, obj(u"W")}}));
    EXPECT_EQ(params, (std::vector<std::vector<int64_t>>{{0, 1, 1, 0}}));
    EXPECT_TRUE(psheet_shown(w, ID_PSFINISH)) << "suppressed: the buttons stay";

    guitest_run({u"'W.C'⎕WS'Event' 'PageFinish' 1"});
    ASSERT_TRUE(qwt_press_sheet_button(w, ID_PSFINISH));
    qwt_pump();
    EXPECT_EQ(psheet_raised(), (std::vector<Raised>{{EV_PAGEFINISH, obj(u"W.C")}}));
    EXPECT_TRUE(qw_is_window(w));
    EXPECT_EQ(current(u"W"), obj(u"W.C"));

    EXPECT_EQ(guitest_run({u"2⎕NQ'W' 'SetWizard' 1 1 0 'Done'"}), "1\n");
    EXPECT_TRUE(psheet_shown(w, ID_PSBACK));
    EXPECT_TRUE(psheet_shown(w, ID_PSFINISH));
    char16_t text[16] = {};
    qw_get_window_text(psheet_child(w, ID_PSFINISH), text, 16);
    EXPECT_EQ(std::u16string(text), u"Done");
    // Unbound, Finish leaves the sheet open too.
    guitest_run({u"'W.C'⎕WS'Event' 'PageFinish' 0"});
    ASSERT_TRUE(qwt_press_sheet_button(w, ID_PSFINISH));
    qwt_pump();
    EXPECT_TRUE(qw_is_window(w));
    EXPECT_EQ(current(u"W"), obj(u"W.C"));
}

// A page's position counts only the PropertyPage children; its tab text is set there.
TEST_F(GuiPropSheet, PagePositionsAndTabTexts) {
    guitest_run({u"'S'⎕WC'PropertySheet'", u"'S.A'⎕WC'PropertyPage' 'One'", u"'S.T'⎕WC'Timer'",
                 u"'S.B'⎕WC'PropertyPage' 'Two'"});
    EXPECT_EQ(ppage_position(obj(u"S.A")), 0);
    EXPECT_EQ(ppage_position(obj(u"S.B")), 1);
    EXPECT_EQ(ppage_position(obj(u"S.T")), -1);
    ppage_set_tab_text(obj(u"S.B"), u"Second");
    QwHwnd tab = (QwHwnd)qw_send(win(u"S"), PSM_GETTABCONTROL, 0, 0);
    char16_t buf[16] = {};
    QwTcItem it{TCIF_TEXT, 0, 0, buf, 16, 0, 0};
    qw_send(tab, TCM_GETITEMW, 1, (int64_t)(intptr_t)&it);
    EXPECT_EQ(std::u16string(buf), u"Second");
}

// Offered the active sheet's messages by the dialog filter, Alt and a letter on a window that is
// no GUI object go to the current page as its mnemonic, upper-cased: the control marked with it
// takes the focus. Other keys and other sheets are not claimed.
TEST_F(GuiPropSheet, KeyFilterGivesMnemonicsToTheCurrentPage) {
    guitest_run({u"'S'⎕WC'PropertySheet'", u"'S.A'⎕WC'PropertyPage' 'One'",
                 u"'S.A.E'⎕WC'Edit' '' (10 10) (20 100)", u"'S.A.K'⎕WC'Button' '&Keep' (40 10)"});
    QwHwnd s = win(u"S");
    qw_send(s, WM_ACTIVATE, 1, 0);
    ASSERT_EQ(psheet_active, s);
    QwHwnd ok = psheet_child(s, IDOK);
    ASSERT_EQ(gui_window_object(ok), 0u);
    QwMsg alt_k{ok, WM_SYSKEYDOWN, 'k', 0, 0};
    EXPECT_TRUE(msg_dialog_filter(&alt_k));
    EXPECT_EQ(qw_get_focus(), win(u"S.A.K"));
    QwMsg alt{ok, WM_SYSKEYDOWN, 0x12, 0, 0}, typed{win(u"S.A.E"), WM_KEYDOWN, 'K', 0, 0};
    EXPECT_FALSE(psheet_key_filter(&alt)) << "the Alt key itself";
    EXPECT_FALSE(psheet_key_filter(&typed));
    qw_send(s, WM_ACTIVATE, 0, 0);
    EXPECT_EQ(psheet_active, 0u);
    EXPECT_FALSE(psheet_key_filter(&alt_k)) << "no active sheet";
}

// A press on the sheet's frame closes a page's dropped Combo list; one not dropped stays so.
TEST_F(GuiPropSheet, APressOnTheFrameClosesADroppedCombo) {
    guitest_run({u"'S'⎕WC'PropertySheet'", u"'S.A'⎕WC'PropertyPage' 'One'",
                 u"'S.A.C'⎕WC'Combo' ('Items' 'one' 'two') ('Posn' 10 10) ('Size' 100 100)"});
    QwHwnd combo = win(u"S.A.C");
    ASSERT_NE(combo, 0u);
    qw_send(combo, CB_SHOWDROPDOWN, 1, 0);
    ASSERT_NE(qw_send(combo, CB_GETDROPPEDSTATE, 0, 0), 0);
    qw_send(win(u"S"), WM_NCLBUTTONDOWN, 2, 0);
    EXPECT_EQ(qw_send(combo, CB_GETDROPPEDSTATE, 0, 0), 0);
    qw_send(win(u"S"), WM_NCLBUTTONDOWN, 2, 0);
    EXPECT_EQ(qw_send(combo, CB_GETDROPPEDSTATE, 0, 0), 0);
    EXPECT_TRUE(qw_is_window(win(u"S")));
}
