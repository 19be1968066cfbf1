// CoolBars, CoolBands, ToolControls and ToolButtons made by ⎕WC over qwin's rebar and tool bar:
// a tool bar sized to its buttons, child controls given room on it, bands made, moved, shown and
// fitted to their children, buttons checked in groups, clicked from the keyboard and dropping
// their Popups, and the image lists controls are given.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/bars/bars.h"
#include "gui/create/create.h"
#include "gui/objhelp.h"
#include "gui/props/coords.h"
#include "gui/objservices.h"
#include "gui/windows/navigate.h"
#include "gui/windows/winprops.h"
#include "host/draw/syscolor.h"
#include "gui/windows/winutil.h"
#include "guitest.h"
#include "host/controls/comctl.h"
#include "host/draw/syscolor.h"
#include "host/window/keyboard.h"
#include "host/window/msgloop.h"
#include "host/window/popupmenu.h"

namespace {

Word gcb_index(const char16_t *name) { return gui_index_of_name(name, std::char_traits<char16_t>::length(name)); }
QwHwnd gcb_hwnd(const char16_t *name) { return (QwHwnd)gui_object_hwnd(gcb_index(name)); }

QwRect gcb_rect(QwHwnd w) { return gui_window_rect_in(qw_get_parent(w), w); }

std::string gcb_run(const std::vector<std::u16string> &lines) { return guitest_run(lines); }

}  // namespace

struct GuiCoolBar : ::testing::Test {
    void SetUp() override {
        guitest_begin();
        ASSERT_EQ(gcb_run({u"'F'⎕WC'Form'('Coord' 'Pixel')('Posn' 0 0)('Size' 200 300)"}), "");
    }
    void TearDown() override {
        qwt_set_comctl_version(6, 0);
        guitest_end();
        gui_unregister_classes();
    }
};

// A horizontal bar is as high as its buttons' bottom and top plus a margin of 4 without a
// divider, 6 with one; a vertical one (Align Left) sizes its width; the bar spans its parent.
TEST_F(GuiCoolBar, ToolControlSizesItselfToItsButtons) {
    ASSERT_EQ(gcb_run({u"'F.A'⎕WC'ToolControl'('Divider' 0)", u"'F.A.B1'⎕WC'ToolButton'", u"'F.A.B2'⎕WC'ToolButton'"}), "");
    QwHwnd a = gcb_hwnd(u"F.A");
    QwRect item{};
    ASSERT_EQ(qw_send(a, TB_GETITEMRECT, 1, (int64_t)(intptr_t)&item), 1);
    EXPECT_EQ(item.top, 2);
    EXPECT_EQ(item.bottom, 24);
    QwRect r = gcb_rect(a);
    EXPECT_EQ(qw_rect_height(r), 4 + 24 + 2);
    EXPECT_EQ(qw_rect_width(r), 300);
    EXPECT_EQ(gcb_run({u"'F.A'⎕WG'Size'"}), "30 300\n");
    ASSERT_EQ(gcb_run({u"⎕EX'F.A'", u"'F.D'⎕WC'ToolControl'", u"'F.D.B1'⎕WC'ToolButton'"}), "");
    EXPECT_EQ(qw_rect_height(gcb_rect(gcb_hwnd(u"F.D"))), 6 + 24 + 2);
    ASSERT_EQ(gcb_run({u"⎕EX'F.D'", u"'F.L'⎕WC'ToolControl'('Align' 'Left')", u"'F.L.B1'⎕WC'ToolButton'"}), "");
    QwHwnd l = gcb_hwnd(u"F.L");
    ASSERT_EQ(qw_send(l, TB_GETITEMRECT, 0, (int64_t)(intptr_t)&item), 1);
    EXPECT_EQ(qw_rect_width(gcb_rect(l)), 6 + item.right + item.left);
    EXPECT_EQ(qw_rect_height(gcb_rect(l)), 200);
}

// A child control on a ToolControl sits in a placeholder button as wide as itself, centred
// down the button; its end takes the placeholder away and closes the gap.
TEST_F(GuiCoolBar, ChildControlsGetRoomOnTheBar) {
    ASSERT_EQ(gcb_run({u"'F.T'⎕WC'ToolControl'", u"'F.T.B1'⎕WC'ToolButton'", u"'F.T.C'⎕WC'Combo'('Size' ⍬ 80)",
                       u"'F.T.B2'⎕WC'ToolButton'"}),
              "");
    QwHwnd bar = gcb_hwnd(u"F.T"), combo = gcb_hwnd(u"F.T.C");
    Word c = gcb_index(u"F.T.C");
    ASSERT_EQ(qw_send(bar, TB_BUTTONCOUNT, 0, 0), 3);
    QwTbButton b{};
    ASSERT_EQ(qw_send(bar, TB_GETBUTTON, 1, (int64_t)(intptr_t)&b), 1);
    EXPECT_EQ(b.command, (int32_t)c);
    EXPECT_EQ(b.bitmap, TC_PLACEHOLDER_IMAGE);
    EXPECT_EQ(b.state, 0);
    EXPECT_EQ(gui_object_index_at_button(bar, 1), c);
    QwRect room{}, at = gcb_rect(combo);
    ASSERT_EQ(qw_send(bar, TB_GETITEMRECT, 1, (int64_t)(intptr_t)&room), 1);
    EXPECT_EQ(qw_rect_width(room), 80);
    EXPECT_EQ(at.left, room.left);
    EXPECT_EQ(qw_rect_width(at), 80);
    EXPECT_EQ(at.top, std::max(room.top, room.top + (qw_rect_height(room) - qw_rect_height(at)) / 2));
    QwRect second{};
    qw_send(bar, TB_GETITEMRECT, 2, (int64_t)(intptr_t)&second);
    EXPECT_EQ(second.left, room.right);
    ASSERT_EQ(gcb_run({u"⎕EX'F.T.C'"}), "");
    EXPECT_EQ(qw_send(bar, TB_BUTTONCOUNT, 0, 0), 2);
    qw_send(bar, TB_GETITEMRECT, 1, (int64_t)(intptr_t)&second);
    EXPECT_EQ(second.left, room.left) << "the gap closed";
}

// Bands: at least 40 high without Size; a ToolControl in a band grows it; Index moves a band
// (beyond the last: to the end; its own place: nothing); ⎕WN follows the band order after a
// drag; a ToolControl made in a hidden band is not Visible.
TEST_F(GuiCoolBar, CoolBandsHoldTheirChildrenInBandOrder) {
    ASSERT_EQ(gcb_run({u"'F.CB'⎕WC'CoolBar'", u"'F.CB.A'⎕WC'CoolBand' 'A'", u"'F.CB.B'⎕WC'CoolBand' 'B'",
                       u"'F.CB.C'⎕WC'CoolBand' 'C'"}),
              "");
    QwHwnd bar = gcb_hwnd(u"F.CB");
    Word a = gcb_index(u"F.CB.A"), b = gcb_index(u"F.CB.B"), c = gcb_index(u"F.CB.C");
    QwRect band{};
    ASSERT_EQ(qw_send(bar, RB_GETRECT, 0, (int64_t)(intptr_t)&band), 1);
    EXPECT_GE(qw_rect_height(band), 40);
    EXPECT_EQ(cband_index_of(bar, c), 2);
    ASSERT_EQ(gcb_run({u"'F.CB.A'⎕WS'Index' 9"}), "");
    EXPECT_EQ(cband_index_of(bar, a), 2);
    EXPECT_EQ(gcb_run({u"⎕WN'F.CB'"}), " F.CB.B  F.CB.C  F.CB.A \n");
    EXPECT_EQ(cband_move(a, 2), 0);
    // A drag by the user: the CoolBar's children follow the bands.
    ASSERT_TRUE(qwt_rebar_drag(bar, 2, 0, false));
    EXPECT_EQ(gcb_run({u"⎕WN'F.CB'"}), " F.CB.A  F.CB.B  F.CB.C \n");
    // A band's ToolControl: the band's child, its child height the bar's, growing as buttons come.
    ASSERT_EQ(gcb_run({u"'F.CB.B.T'⎕WC'ToolControl'"}), "");
    QwHwnd tools = gcb_hwnd(u"F.CB.B.T");
    EXPECT_EQ(cb_band_index_of_child(tools), cband_index_of(bar, b));
    auto child_height = [&] {
        QwRebarBandInfo info{};
        info.cb_size = cband_info_size();
        info.mask = RBBIM_CHILDSIZE;
        qw_send(bar, RB_GETBANDINFOW, (uint64_t)cband_index_of(bar, b), (int64_t)(intptr_t)&info);
        return info.cy_min_child;
    };
    int32_t before = child_height();
    ASSERT_EQ(gcb_run({u"'F.CB.B.T.X'⎕WC'ToolButton' 'X'"}), "");
    EXPECT_EQ(child_height(), qw_rect_height(gcb_rect(tools)));
    EXPECT_GT(child_height(), before);
    EXPECT_EQ(cb_band_index_of_child(tools), cband_index_of(bar, b));
    // A hidden band: its ToolControl is not Visible.
    ASSERT_EQ(gcb_run({u"'F.CB.C'⎕WS'Visible' 0", u"'F.CB.C.T'⎕WC'ToolControl'"}), "");
    EXPECT_EQ(gcb_run({u"'F.CB.C.T'⎕WG'Visible'"}), "0\n");
    EXPECT_FALSE(qw_is_window_visible(gcb_hwnd(u"F.CB.C.T")));
    // A nested refit is refused.
    EXPECT_EQ(cb_fit_band_to_child(qw_get_parent(bar)), 0) << "not a band's child";
}

// Check groups: State 1 on the middle of three clears the others and leaves a disabled one
// disabled; a separator bounds the group.
TEST_F(GuiCoolBar, CheckGroupsClearTheirNeighbours) {
    ASSERT_EQ(gcb_run({u"'F.T'⎕WC'ToolControl'", u"'F.T.A'⎕WC'ToolButton'('Style' 'Radio')('State' 1)",
                       u"'F.T.B'⎕WC'ToolButton'('Style' 'Radio')",
                       u"'F.T.C'⎕WC'ToolButton'('Style' 'Radio')('State' 1)('Active' 0)",
                       u"'F.T.S'⎕WC'ToolButton'('Style' 'Separator')",
                       u"'F.T.D'⎕WC'ToolButton'('Style' 'Radio')('State' 1)"}),
              "");
    EXPECT_EQ(gcb_run({u"'F.T.A' 'F.T.B' 'F.T.C' 'F.T.D'⎕WG¨⊂'State'"}), "1 0 1 1\n");
    ASSERT_EQ(gcb_run({u"'F.T.B'⎕WS'State' 1"}), "");
    EXPECT_EQ(gcb_run({u"'F.T.A' 'F.T.B' 'F.T.C' 'F.T.D'⎕WG¨⊂'State'"}), "0 1 0 1\n");
    QwHwnd bar = gcb_hwnd(u"F.T");
    EXPECT_EQ(qw_send(bar, TB_ISBUTTONENABLED, gcb_index(u"F.T.C"), 0), 0);
    EXPECT_EQ(gcb_run({u"'F.T.B'⎕WG'Style'", u"'F.T.S'⎕WG'Style'"}), "Radio\nSeparator\n");
}

// The keyboard's click: a check button toggles; a drop-down button on a bar that draws no
// arrows drops its Popup and raises no Select; a push button posts WM_COMMAND (n, 1) to the
// bar's parent, which raises its Select.
QwMenu gcb_menu_seen;
int64_t gcb_menu_driver(QwMenu m, QwHwnd) {
    gcb_menu_seen = m;
    return 0;
}

TEST_F(GuiCoolBar, KeyboardClicksAndDropDowns) {
    gcb_menu_seen = 0;
    qwt_menu_driver = gcb_menu_driver;
    ASSERT_EQ(gcb_run({u"'F.M'⎕WC'Menu'", u"'F.M.I'⎕WC'MenuItem' 'Item'", u"'F.T'⎕WC'ToolControl'('ShowDropDown' 0)",
                       u"'F.T.P'⎕WC'ToolButton'", u"'F.T.K'⎕WC'ToolButton'('Style' 'Check')",
                       u"'F.T.D'⎕WC'ToolButton'('Style' 'DropDown')('Popup' 'F.M')",
                       u"'F.T.N'⎕WC'ToolButton'('Style' 'DropDown')"}),
              "");
    QwHwnd bar = gcb_hwnd(u"F.T");
    EXPECT_EQ(qw_send(bar, TB_GETEXTENDEDSTYLE, 0, 0) & TBSTYLE_EX_DRAWDDARROWS, 0);
    qw_send(bar, TC_MSG_KEY_CLICK, gcb_index(u"F.T.K"), 0);
    EXPECT_EQ(gcb_run({u"'F.T.K'⎕WG'State'"}), "1\n");
    qw_send(bar, TC_MSG_KEY_CLICK, gcb_index(u"F.T.D"), 0);
    EXPECT_EQ(gcb_menu_seen, (QwMenu)gui_object_hwnd(gcb_index(u"F.M")));
    QwMsg m{};
    QwHwnd form = gcb_hwnd(u"F");
    EXPECT_FALSE(qw_peek(&m, form, WM_COMMAND, WM_COMMAND, PM_NOREMOVE)) << "the drop-down raises no Select";
    qw_send(bar, TC_MSG_KEY_CLICK, gcb_index(u"F.T.P"), 0);
    ASSERT_TRUE(qw_peek(&m, form, WM_COMMAND, WM_COMMAND, PM_NOREMOVE));
    EXPECT_EQ(m.wparam, (uint64_t)gcb_index(u"F.T.P") | 1u << 16);
    EXPECT_EQ(m.lparam, (int64_t)bar);
    // A drop-down button without a Popup drops nothing.
    gcb_menu_seen = 0;
    qw_send(bar, TC_MSG_KEY_CLICK, gcb_index(u"F.T.N"), 0);
    EXPECT_EQ(gcb_menu_seen, 0u);
    qwt_menu_driver = nullptr;
}

// Focus: the bar must take it (ButtonsAcceptFocus) and the button be visible, enabled and no
// separator.
TEST_F(GuiCoolBar, ButtonsTakeTheFocusOnlyWhenTheyCan) {
    ASSERT_EQ(gcb_run({u"'F.T'⎕WC'ToolControl'", u"'F.T.A'⎕WC'ToolButton'"}), "");
    EXPECT_EQ(tb_can_focus(gcb_index(u"F.T.A")), 0);
    ASSERT_EQ(gcb_run({u"'F.U'⎕WC'ToolControl'('ButtonsAcceptFocus' 1)", u"'F.U.A'⎕WC'ToolButton'",
                       u"'F.U.H'⎕WC'ToolButton'('Visible' 0)", u"'F.U.O'⎕WC'ToolButton'('Active' 0)",
                       u"'F.U.S'⎕WC'ToolButton'('Style' 'Separator')"}),
              "");
    const struct {
        const char16_t *name;
        int can;
    } cases[] = {{u"F.U.A", 1}, {u"F.U.H", 0}, {u"F.U.O", 0}, {u"F.U.S", 0}};
    for (const auto &c : cases) EXPECT_EQ(tb_can_focus(gcb_index(c.name)), c.can) << std::string(c.name, c.name + 5);
    QwHwnd bar = gcb_hwnd(u"F.U");
    EXPECT_EQ(tb_focus_button(gcb_index(u"F.U.A")), 1);
    EXPECT_EQ(qw_send(bar, TB_GETHOTITEM, 0, 0), 0);
    EXPECT_EQ(qw_get_focus(), bar);
}

// ShowCaptions: without it a ToolButton shows no text; switching it on rebuilds every button
// with its caption (the buttons grow), and off again without.
TEST_F(GuiCoolBar, ShowCaptionsRebuildsEveryButton) {
    ASSERT_EQ(gcb_run({u"'F.T'⎕WC'ToolControl'('ShowCaptions' 0)", u"'F.T.A'⎕WC'ToolButton' 'Alpha'", u"'F.T.B'⎕WC'ToolButton' 'Beta'"}), "");
    QwHwnd bar = gcb_hwnd(u"F.T");
    auto text_of = [&](int32_t i) {
        char16_t buf[32] = {0};
        QwTbButtonInfo info{sizeof info, TBIF_TEXT | TBIF_BYINDEX, 0, 0, 0, 0, 0, 0, buf, 32, 0};
        qw_send(bar, TB_GETBUTTONINFOW, (uint64_t)i, (int64_t)(intptr_t)&info);
        return std::u16string(buf);
    };
    EXPECT_EQ(text_of(0), u"");
    tc_set_show_captions(gcb_index(u"F.T"), true);
    EXPECT_EQ(text_of(0), u"Alpha");
    EXPECT_EQ(text_of(1), u"Beta");
    EXPECT_EQ(gcb_run({u"'F.T'⎕WG'ShowCaptions'"}), "1\n");
    EXPECT_GT(qw_rect_height(gcb_rect(bar)), 32);
    ASSERT_EQ(gcb_run({u"'F.T.A'⎕WS'Caption' 'First'"}), "");
    EXPECT_EQ(text_of(0), u"First");
    tc_set_show_captions(gcb_index(u"F.T"), false);
    EXPECT_EQ(text_of(1), u"");
    EXPECT_EQ(qw_rect_height(gcb_rect(bar)), 32);
}

// Enter or Space on a focused ToolControl clicks its hot button.
TEST_F(GuiCoolBar, EnterAndSpaceClickTheHotButton) {
    ASSERT_EQ(gcb_run({u"'F.T'⎕WC'ToolControl'", u"'F.T.A'⎕WC'ToolButton'", u"'F.T.K'⎕WC'ToolButton'('Style' 'Check')"}), "");
    QwHwnd bar = gcb_hwnd(u"F.T");
    qw_send(bar, TB_SETHOTITEM, 1, 0);
    qw_send(bar, WM_CHAR, VK_RETURN, 0);
    EXPECT_EQ(gcb_run({u"'F.T.K'⎕WG'State'"}), "1\n");
    qw_send(bar, WM_CHAR, VK_SPACE, 0);
    EXPECT_EQ(gcb_run({u"'F.T.K'⎕WG'State'"}), "0\n");
    qw_send(bar, WM_CHAR, u'x', 0);
    EXPECT_EQ(gcb_run({u"'F.T.K'⎕WG'State'"}), "0\n");
}

// The 4.71 refusal: no button, the status report.
TEST_F(GuiCoolBar, OldCommonControlsMakeNoButton) {
    ASSERT_EQ(gcb_run({u"'F.T'⎕WC'ToolControl'"}), "");
    qwt_set_comctl_version(4, 70);
    HarnessRun run = harness_run({u"'F.T.A'⎕WC'ToolButton'"});
    qwt_set_comctl_version(6, 0);
    ASSERT_EQ(run.errors.size(), 1u);
    EXPECT_EQ(gcb_run({u"⎕NC'F.T.A'"}), "0\n");
    EXPECT_EQ(qw_send(gcb_hwnd(u"F.T"), TB_BUTTONCOUNT, 0, 0), 0);
}

// Image lists: an ImageList holds a list its Bitmaps are added to; the lists a control's
// ImageListObj names go to its window by class, at creation and when set; an item that names no
// ImageList sets no list.
TEST_F(GuiCoolBar, ImageListsReachTheControlsThatNameThem) {
    ASSERT_EQ(gcb_run({u"'IL'⎕WC'ImageList'('Size' 16 16)", u"'IL.B1'⎕WC'Bitmap'('CBits'(16 16⍴255))",
                       u"'IL.B2'⎕WC'Bitmap'('CBits'(16 16⍴65280))", u"'IM'⎕WC'ImageList'"}),
              "");
    QwImageList il = (QwImageList)gui_rec_u64(gui_object_get(gcb_index(u"IL")), GREC_OS_HANDLE);
    QwImageList im = (QwImageList)gui_rec_u64(gui_object_get(gcb_index(u"IM")), GREC_OS_HANDLE);
    ASSERT_NE(il, 0u);
    ASSERT_NE(im, 0u);
    EXPECT_EQ(qw_image_list_get_image_count(il), 2);
    int32_t w = 0, h = 0;
    ASSERT_TRUE(qw_image_list_get_icon_size(il, &w, &h));
    EXPECT_EQ(w, 16);
    // A ToolControl takes its normal, hot, disabled and pressed lists; a CoolBar its one.
    ASSERT_EQ(gcb_run({u"'F.T'⎕WC'ToolControl'('ImageListObj' ('IL' 'IM'))", u"'F.C'⎕WC'CoolBar'('ImageListObj' 'IM')"}), "");
    QwHwnd bar = gcb_hwnd(u"F.T");
    EXPECT_EQ((QwImageList)qw_send(bar, TB_GETIMAGELIST, 0, 0), il);
    EXPECT_EQ((QwImageList)qw_send(bar, TB_GETHOTIMAGELIST, 0, 0), im);
    EXPECT_EQ(qw_send(bar, TB_GETDISABLEDIMAGELIST, 0, 0), 0);
    ASSERT_EQ(gcb_run({u"'F.T.A'⎕WC'ToolButton'('ImageIndex' 2)", u"'F.T.A'⎕WS'ImageIndex' 1"}), "");
    QwTbButton b{};
    ASSERT_EQ(qw_send(bar, TB_GETBUTTON, 0, (int64_t)(intptr_t)&b), 1);
    EXPECT_EQ(b.bitmap, 0) << "ImageIndex less ⎕IO";
    QwRebarInfo info{sizeof(QwRebarInfo), RBIM_IMAGELIST, 0, 0};
    qw_send(gcb_hwnd(u"F.C"), RB_GETBARINFO, 0, (int64_t)(intptr_t)&info);
    EXPECT_EQ(info.images, im);
    // A ListView with one ImageList gets no small or state list.
    ASSERT_EQ(gcb_run({u"'F.L'⎕WC'ListView'('ImageListObj' 'IL')"}), "");
    QwHwnd lv = gcb_hwnd(u"F.L");
    EXPECT_EQ((QwImageList)qw_send(lv, LVM_GETIMAGELIST, 0, 0), il);
    EXPECT_EQ(qw_send(lv, LVM_GETIMAGELIST, 1, 0), 0);
    EXPECT_EQ(qw_send(lv, LVM_GETIMAGELIST, 2, 0), 0);
    // ⎕WS on a live ComboEx sends the list's handle.
    ASSERT_EQ(gcb_run({u"'F.X'⎕WC'ComboEx'", u"'F.X'⎕WS'ImageListObj' 'IM'"}), "");
    EXPECT_EQ((QwImageList)qw_send(gcb_hwnd(u"F.X"), CBEM_GETIMAGELIST, 0, 0), im);
    // A TabControl whose ImageListObj names a Bitmap keeps its list.
    ASSERT_EQ(gcb_run({u"'F.B'⎕WC'TabControl'('ImageListObj' 'IL')", u"'F.B'⎕WS'ImageListObj' 'IL.B1'"}), "");
    EXPECT_EQ((QwImageList)qw_send(gcb_hwnd(u"F.B"), TCM_GETIMAGELIST, 0, 0), il);
    // The lists go with their ImageLists.
    ASSERT_EQ(gcb_run({u"⎕EX'F'", u"⎕EX'IL'", u"⎕EX'IM'"}), "");
    EXPECT_EQ(qw_image_list_count(), 0u);
}

// A ToolControl filled from a menu works as the Form's menu bar: Alt keys are offered to every
// ToolControl of the tree until one takes them, the prefixes shown and hidden on each.
TEST_F(GuiCoolBar, ToolControlsOfATreeTakeMenuKeys) {
    ASSERT_EQ(gcb_run({u"'F.G'⎕WC'SubForm'", u"'F.G.T'⎕WC'ToolControl'", u"'F.P'⎕WC'ToolControl'"}), "");
    QwHwnd bar = gcb_hwnd(u"F.G.T"), plain = gcb_hwnd(u"F.P");
    QwMenu menu = qw_create_menu(), file = qw_create_menu();
    qw_append_menu(file, MF_STRING, 11, u"&Open");
    qw_append_menu(menu, MF_POPUP, file, u"&File");
    ASSERT_EQ(menubar_fill_from_menu(menu, bar, bar), bar);
    Word form = gcb_index(u"F");
    EXPECT_EQ(menubar_mnemonic_step(form, u'x'), 0);
    EXPECT_EQ(menubar_mnemonic_step(form, u'f'), 1);  // the bar deep in the tree, not the plain one
    QwMsg m{};
    ASSERT_TRUE(qw_peek(&m, bar, MENUBAR_MSG_TRACK, MENUBAR_MSG_TRACK, PM_REMOVE));
    EXPECT_EQ(m.wparam, 0u);
    EXPECT_FALSE(qw_peek(&m, plain, 0, 0xFFFF, PM_NOREMOVE) && m.message == MENUBAR_MSG_TRACK);
    for (bool show : {true, false}) {
        menubar_prefix_step(form, show);
        for (QwHwnd w : {bar, plain}) {
            uint32_t was = (uint32_t)qw_send(w, TB_SETDRAWTEXTFLAGS, 0, 0);  // reads the flags back
            EXPECT_EQ(was & DT_HIDEPREFIX, show ? 0u : DT_HIDEPREFIX);
        }
    }
    ASSERT_EQ(gcb_run({u"⎕EX'F.G'"}), "");
    EXPECT_FALSE(qw_is_window(bar));
    qw_destroy_menu(menu);
}

// An object moved to a new index (as a rebuild moves it) takes its button, placeholder and band
// along; the CoolBar's window stays bound to the CoolBar.
TEST_F(GuiCoolBar, RenumberedObjectsRenameTheirButtonsAndBands) {
    ASSERT_EQ(gcb_run({u"'F.T'⎕WC'ToolControl'", u"'F.T.B'⎕WC'ToolButton'", u"'F.T.C'⎕WC'Combo'('Size' ⍬ 80)",
                       u"'F.CB'⎕WC'CoolBar'", u"'F.CB.A'⎕WC'CoolBand'", u"'F.CB.Z'⎕WC'CoolBand'"}),
              "");
    QwHwnd tbar = gcb_hwnd(u"F.T"), cbar = gcb_hwnd(u"F.CB");
    Word b = gcb_index(u"F.T.B"), c = gcb_index(u"F.T.C"), a = gcb_index(u"F.CB.A"), cb = gcb_index(u"F.CB");
    Word fresh = gui_object_vector_grow(3);  // three free slots
    struct Case {
        Word index, moved_to;
    } cases[] = {{b, fresh}, {c, fresh + 1}, {a, fresh + 2}};
    for (const Case &k : cases) {
        ASSERT_EQ(gui_object_slot_claim(gui_object_block(k.index), k.moved_to, k.moved_to), k.moved_to);
        gui_object_clear_slot(k.index);
        gui_renumber_object(gcb_index(u"F"), k.moved_to);
    }
    EXPECT_EQ(qw_send(tbar, TB_COMMANDTOINDEX, fresh, 0), 0);
    EXPECT_EQ(qw_send(tbar, TB_COMMANDTOINDEX, fresh + 1, 0), 1);  // the Combo's room
    EXPECT_EQ(qw_send(tbar, TB_COMMANDTOINDEX, b, 0), -1);
    EXPECT_EQ(qw_send(tbar, TB_COMMANDTOINDEX, c, 0), -1);
    EXPECT_EQ(wprop_get(gcb_hwnd(u"F.T.C"), WPROP_OBJECT), fresh + 1);
    EXPECT_EQ(qw_send(cbar, RB_IDTOINDEX, fresh + 2, 0), 0);
    EXPECT_EQ(qw_send(cbar, RB_IDTOINDEX, a, 0), -1);
    EXPECT_EQ(wprop_get(cbar, WPROP_OBJECT), cb);
}

// From a ToolControl whose hot button is a ToolButton, arrows and Tab start at that button.
TEST_F(GuiCoolBar, NavigationStartsAtTheHotButton) {
    ASSERT_EQ(gcb_run({u"'F.T'⎕WC'ToolControl'('ButtonsAcceptFocus' 1)", u"'F.T.B1'⎕WC'ToolButton'",
                       u"'F.T.B2'⎕WC'ToolButton'", u"'F.E'⎕WC'Edit'"}),
              "");
    Word t = gcb_index(u"F.T"), b1 = gcb_index(u"F.T.B1");
    QwHwnd bar = gcb_hwnd(u"F.T");
    qw_send(bar, TB_SETHOTITEM, (uint64_t)-1, 0);
    Word from_bar = gui_navigate(t, 0, 0);
    EXPECT_EQ(from_bar, gui_arrow_next(t, 0));
    qw_send(bar, TB_SETHOTITEM, 0, 0);
    EXPECT_EQ(gui_navigate(t, 0, 0), gui_arrow_next(b1, 0));
    EXPECT_NE(gui_arrow_next(b1, 0), from_bar);
    EXPECT_EQ(gui_navigate(t, 1, 1), gui_walk_tab_order(b1, 1, gui_can_tab_to, 1));
}
