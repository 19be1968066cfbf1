// The controls' notifications as their parent forms hear them: records made as the controls
// make them are sent (WM_NOTIFY) to the form's window; the events they raise are read back by
// ⎕DQ and the answers say whether the control goes on.
#include <gtest/gtest.h>

#include <string>

#include "guitest.h"
#include "gui/windows/notify.h"
#include "host/controls/comctl.h"
#include "host/controls/richedit.h"
#include "host/draw/syscolor.h"
#include "host/window/user.h"
#include "session/layouts.h"

namespace {

struct GuiNotify : ::testing::Test {
    void SetUp() override {
        guitest_begin();
        run({u"'F'⎕WC'Form' '' (10 10) (300 400) ('Coord' 'Pixel')"});
    }
    void TearDown() override {
        gui_quiet_change = false;
        guitest_end();
    }
    static std::string run(const std::vector<std::u16string> &lines) { return guitest_run(lines); }
    static QwHwnd window_of(const char16_t *name) { return guitest_hwnd(guitest_index(name)); }
    // The head of a record from the named control.
    static QwNmhdr head(const char16_t *name, int32_t code) {
        return QwNmhdr{window_of(name), (uint64_t)guitest_index(name), code};
    }
    // Sends the record to the form as its control does.
    template <class R>
    static int64_t notify(R *record) {
        const QwNmhdr *h = reinterpret_cast<const QwNmhdr *>(record);
        return qw_send(window_of(u"F"), WM_NOTIFY, h->id, (int64_t)(intptr_t)record);
    }
    template <class R>
    static int64_t answer(R *record) {
        QwNmhdr *h = reinterpret_cast<QwNmhdr *>(record);
        return gui_on_notify(guitest_index(u"F"), window_of(u"F"), h->id, h);
    }
};

// Typing into protected text raises Protected and refuses the change; a change of its
// character or paragraph format is allowed. No object: 0; a code without a row: not handled.
TEST_F(GuiNotify, ProtectedTextAndUnknownCodes) {
    run({u"'F.R'⎕WC'RichEdit' ('Event' 'Protected' 1)"});
    struct Case {
        uint32_t msg;
        int64_t answer;
    } cases[] = {{WM_CHAR, 1}, {1092, 0}, {1095, 0}};
    for (const Case &c : cases) {
        QwEnProtected p{head(u"F.R", EN_PROTECTED), c.msg, 'a', 0, {0, 0}};
        EXPECT_EQ(notify(&p), c.answer) << c.msg;
    }
    EXPECT_EQ(run({u"⊃1↓⎕DQ'F'"}), "Protected\n");
    QwNmhdr other = head(u"F.R", -9999);
    EXPECT_EQ(answer(&other), NOTIFY_NOT_HANDLED);
    EXPECT_EQ(gui_on_notify(0, window_of(u"F"), 0, &other), 0);
}

// An Expanding callback holds the expansion back (the event's default expands); without one
// the tree goes on; during a quiet change nothing is raised. A tree whose labels are not
// editable never begins an edit; an edit that ends with a new text unbound keeps it.
TEST_F(GuiNotify, TreeExpandingAndLabelEdits) {
    run({u"'F.T'⎕WC'TreeView' ('Items' 'one' 'two') ('Depth' 0 1)"});
    QwHwnd tree = window_of(u"F.T");
    QwTreeItem first = (QwTreeItem)qw_send(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0);
    ASSERT_NE(first, (QwTreeItem)0);
    QwNmTreeView ex{};
    ex.hdr = head(u"F.T", TVN_ITEMEXPANDINGW);
    ex.action = TVE_EXPAND;
    ex.new_item.item = first;
    EXPECT_EQ(answer(&ex), NOTIFY_NOT_HANDLED);
    run({u"'F.T'⎕WS'Event' ('Expanding' 1) ('Retracting' 1)"});
    EXPECT_EQ(answer(&ex), 1);
    EXPECT_EQ(run({u"1↓⎕DQ'F'"}), " Expanding  1\n");
    ex.action = TVE_COLLAPSE;
    gui_quiet_change = true;
    EXPECT_EQ(answer(&ex), NOTIFY_NOT_HANDLED);
    gui_quiet_change = false;
    EXPECT_EQ(answer(&ex), 1);
    EXPECT_EQ(run({u"1↓⎕DQ'F'"}), " Retracting  1\n");

    QwNmTvDispInfo edit{};
    edit.hdr = head(u"F.T", TVN_BEGINLABELEDITW);
    edit.item.item = first;
    EXPECT_EQ(answer(&edit), 1) << "labels not editable";
    run({u"'F.T'⎕WS'EditLabels' 1"});
    EXPECT_EQ(answer(&edit), NOTIFY_NOT_HANDLED);
    run({u"'F.T'⎕WS'Event' 'BeginEditLabel' 1"});
    EXPECT_EQ(answer(&edit), 1);
    EXPECT_EQ(run({u"1↓⎕DQ'F'"}), " BeginEditLabel  1\n");
    char16_t text[] = u"uno";
    edit.hdr.code = TVN_ENDLABELEDITW;
    edit.item.text = text;
    EXPECT_EQ(answer(&edit), NOTIFY_NOT_HANDLED);
    EXPECT_EQ(run({u"'F.T'⎕WG'Items'"}), " uno  two \n");
}

// A header click raises ColumnClick with (column, button, shift state); a divider double
// click with no SetColSize binding fits the column, and lets that width change go through
// once; otherwise a width change is refused.
TEST_F(GuiNotify, HeaderClicksAndWidths) {
    run({u"'F.L'⎕WC'ListView' ('Items' 'a fairly long label' 'b') ('View' 'Report') ('ColTitles' (,⊂'A'))",
         u"'F.L'⎕WS'Event' 'ColumnClick' 1"});
    QwHwnd list = window_of(u"F.L");
    QwNmHeader click{head(u"F.L", HDN_ITEMCLICKW), 0, 1, nullptr};
    EXPECT_EQ(answer(&click), 1);
    EXPECT_EQ(run({u"1↓⎕DQ'F'"}), " ColumnClick  1 2 0\n");
    qw_send(list, LVM_SETCOLUMNWIDTH, 0, 10);
    QwHdItem width{HDI_WIDTH, 50};
    QwNmHeader change{head(u"F.L", HDN_ITEMCHANGINGW), 0, 0, &width};
    EXPECT_EQ(answer(&change), 1);
    QwNmHeader divider{head(u"F.L", HDN_DIVIDERDBLCLICKW), 0, 0, nullptr};
    EXPECT_EQ(answer(&divider), NOTIFY_NOT_HANDLED);
    EXPECT_GT(qw_send(list, LVM_GETCOLUMNWIDTH, 0, 0), 60) << "fits its longest label";
    EXPECT_EQ(answer(&change), NOTIFY_NOT_HANDLED);
    EXPECT_EQ(answer(&change), 1) << "once";
    run({u"'F.L'⎕WS'Event' 'SetColSize' 1"});
    qw_send(list, LVM_SETCOLUMNWIDTH, 0, 10);
    EXPECT_EQ(answer(&divider), NOTIFY_NOT_HANDLED);
    EXPECT_EQ(qw_send(list, LVM_GETCOLUMNWIDTH, 0, 0), 10);
    EXPECT_EQ(run({u"1↓⎕DQ'F'"}), " SetColSize  1 ¯3 0\n");
}

// Cell colours: the pre-paint stages ask for the subitems; each subitem's background is its
// colour of ReportBCol, COLOR_WINDOW outside the matrix.
TEST_F(GuiNotify, CellColours) {
    run({u"'F.L'⎕WC'ListView' ('Items' 'aa' 'bb') ('View' 'Report') ('ColTitles' ('A' 'B'))"
         u" ('ReportInfo' (2 1⍴'xx' 'yy')) ('ReportBCol' (1 2⍴(255 0 0) (0 255 0)))"});
    QwNmLvCustomDraw cd{};
    cd.nmcd.hdr = head(u"F.L", NM_CUSTOMDRAW);
    for (uint32_t stage : {CDDS_PREPAINT, CDDS_ITEMPREPAINT}) {
        cd.nmcd.draw_stage = stage;
        EXPECT_EQ(notify(&cd), CDRF_NOTIFYSUBITEMDRAW) << stage;
    }
    struct Case {
        int32_t item, sub;
        QwColor background;
    } cases[] = {{0, 0, QW_RGB(255, 0, 0)}, {0, 1, QW_RGB(0, 255, 0)}, {1, 0, qw_get_sys_color(COLOR_WINDOW)}};
    ASSERT_EQ(qw_send(window_of(u"F.L"), LVM_GETITEMCOUNT, 0, 0), 2);
    for (const Case &c : cases) {
        cd.nmcd.draw_stage = CDDS_ITEMPREPAINT | CDDS_SUBITEM;
        cd.nmcd.item_spec = (uint64_t)c.item;
        cd.sub_item = c.sub;
        cd.text_bk = 0;
        EXPECT_EQ(answer(&cd), NOTIFY_NOT_HANDLED);
        EXPECT_EQ(cd.text_bk, c.background) << c.item << " " << c.sub;
    }
}

// A tool tip gets the first 79 characters of a 100-character Tip.
TEST_F(GuiNotify, TipTextIsCut) {
    run({u"'F.TC'⎕WC'ToolControl'", u"'F.TC.B'⎕WC'ToolButton' 'Cut' ('Tip' (100⍴'abcdefghij'))"});
    QwNmTtDispInfo tip{};
    tip.hdr = QwNmhdr{0, (uint64_t)guitest_index(u"F.TC.B"), TTN_GETDISPINFOW};
    EXPECT_EQ(qw_send(window_of(u"F.TC"), WM_NOTIFY, tip.hdr.id, (int64_t)(intptr_t)&tip), 0);
    std::u16string shown(tip.buffer);
    EXPECT_EQ(shown.size(), (size_t)NOTIFY_TIP_CHARS);
    EXPECT_EQ(shown.substr(0, 12), u"abcdefghijab");
}

}  // namespace
