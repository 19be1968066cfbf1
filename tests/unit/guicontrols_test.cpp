// The standard child controls made by ⎕WC: each one a window of its registered class with the
// control style, the object index as id, its base procedure and its text at creation.
#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "gui/windows/combochild.h"
#include "gui/create/create.h"
#include "host/window/dialogbox.h"
#include "gui/create/ctlservices.h"
#include "gui/objhelp.h"
#include "gui/objlife.h"
#include "gui/objrefs.h"
#include "gui/wc.h"
#include "guitest.h"
#include "host/controls/comctl.h"
#include "host/draw/syscolor.h"
#include "statuscapture.h"
#include "msgheard.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "testheap.h"

namespace {

Word guicontrols_text(const char16_t *s) { return ws_word(pk_vector_from_wstr(s)); }

Word guicontrols_list(std::initializer_list<Word> items) {
    Word *a = ws_alloc_array(ET_POINTER, 1, (Word)items.size());
    Word *d = ws_array_data(a);
    for (Word w : items) *d++ = w;
    return ws_word(a);
}

// ⎕WC name ('Class' (property text)) or ⎕WC name 'Class' for a null property.
AplErr guicontrols_wc(const char16_t *name, const char16_t *cls, const char16_t *property, const char16_t *text) {
    Larg() = guicontrols_text(name);
    Word type = guicontrols_text(cls);
    Rarg() = property ? guicontrols_list({type, guicontrols_list({guicontrols_text(property), guicontrols_text(text)})})
                      : type;
    AplErr e = apl_catch([] { quad_wc(); });
    slot_release(&Larg());
    slot_release(&Rarg());
    return e;
}

Word guicontrols_index(const char16_t *name) {
    return gui_index_of_name(name, std::char_traits<char16_t>::length(name));
}

std::u16string guicontrols_class_of(QwHwnd w) {
    char16_t buffer[128];
    int n = qw_get_class_name(w, buffer, 128);
    return std::u16string(buffer, (size_t)n);
}

std::u16string guicontrols_text_of(QwHwnd w) {
    char16_t buffer[512];
    int n = qw_get_window_text(w, buffer, 512);
    return std::u16string(buffer, (size_t)(n > 0 ? n : 0));
}

}  // namespace

struct GuiControls : ::testing::Test {
    void SetUp() override {
        guitest_begin();
        gui_high_accessibility = -1;
        ASSERT_FALSE(guicontrols_wc(u"F", u"Form", nullptr, nullptr).raised);
    }
    void TearDown() override {
        qwt_set_comctl_version(6, 0);
        unsetenv("QuorvaHighAccessibility");
        gui_high_accessibility = -1;
        guitest_end();
        gui_unregister_classes();
    }
};

// Each class: the window's class (the own class name, "SCROLLBAR" for a Scroll), the control
// styles, the index as id, and the text given at creation. The text the creator leaves out is
// set afterwards by the text push, so the class and style decide here, the text only where the
// creation gives it.
TEST_F(GuiControls, EachClassMakesItsWindow) {
    struct Case {
        const char16_t *cls, *property, *text, *window_class;
        bool tab_stop;
    } cases[] = {
        {u"Button", u"Caption", u"Go", u"QuorvaButton", true},
        {u"Edit", u"Text", u"abc", u"QuorvaEdit", true},
        {u"Label", u"Caption", u"Name", u"QuorvaStatic", false},
        {u"List", nullptr, nullptr, u"QuorvaList", true},
        {u"Group", u"Caption", u"Box", u"QuorvaGroup", false},
        {u"Scroll", nullptr, nullptr, u"ScrollBar", true},
        {u"Combo", nullptr, nullptr, u"QuorvaCombo", true},
        {u"ComboEx", nullptr, nullptr, u"QuorvaComboEx", true},
        {u"TrackBar", nullptr, nullptr, u"QuorvaTrack", true},
        {u"ProgressBar", nullptr, nullptr, u"QuorvaProgress", true},
        {u"RichEdit", nullptr, nullptr, u"QuorvaRichEdit", true},
        {u"TreeView", nullptr, nullptr, u"QuorvaTree", true},
        {u"ListView", nullptr, nullptr, u"QuorvaView", true},
        {u"UpDown", nullptr, nullptr, u"QuorvaUpDown", true},
        {u"Animation", nullptr, nullptr, u"QuorvaAnimationCtl", true},
    };
    Word form = guicontrols_index(u"F");
    ctl_services_forget();
    for (const Case &c : cases) {
        std::u16string name = std::u16string(u"F.") + c.cls;
        SCOPED_TRACE(std::string(name.begin(), name.end()));
        AplErr e = guicontrols_wc(name.c_str(), c.cls, c.property, c.text);
        ASSERT_FALSE(e.raised) << e.number << " " << e.source << " " << e.detail;
        Word index = guicontrols_index(name.c_str());
        uint8_t *r = gui_object_get(index);
        QwHwnd w = (QwHwnd)gui_rec_u64(r, GREC_HWND);
        ASSERT_NE(w, 0u);
        EXPECT_TRUE(guicontrols_class_of(w).starts_with(c.window_class));
        EXPECT_EQ(qw_get_parent(w), (QwHwnd)gui_object_hwnd(form));
        uint32_t style = (uint32_t)qw_get_window_long(w, GWL_STYLE);
        EXPECT_EQ(style & (WS_CHILD | WS_CLIPSIBLINGS), WS_CHILD | WS_CLIPSIBLINGS);
        EXPECT_EQ((style & WS_TABSTOP) != 0, c.tab_stop);
        EXPECT_EQ(qw_get_window_long(w, GWL_ID), (int64_t)index);
        EXPECT_EQ(gui_window_object(w), index);
        if (c.text && std::u16string(c.cls) != u"Label") {
            EXPECT_EQ(guicontrols_text_of(w), c.text);
        }
    }
    // The Group does its own default processing; the Scroll keeps the system procedure as base.
    EXPECT_EQ(gui_rec_u64(gui_object_get(guicontrols_index(u"F.Group")), GREC_BASE_PROC), 0u);
    EXPECT_NE(gui_rec_u64(gui_object_get(guicontrols_index(u"F.Scroll")), GREC_BASE_PROC), 0u);
    EXPECT_NE(gui_rec_u64(gui_object_get(guicontrols_index(u"F.Button")), GREC_BASE_PROC), 0u);
    // The tree and list-view set-ups, once each; the ListView's slot made ready before it.
    EXPECT_EQ(ctl_services_seen.tree_setups, 1);
    EXPECT_EQ(ctl_services_seen.list_view_slots, 1);
    EXPECT_EQ(ctl_services_seen.list_view_setups, 1);
    EXPECT_EQ(ctl_services_seen.last_view, guicontrols_index(u"F.ListView"));
}

// A Label's caption is not given at creation unless high accessibility is on; a Combo never
// gets one; a caption with a line feed makes the Button multi-line; 300 characters are not
// given at creation (the text push sets them afterwards).
static std::u16string guicontrols_created_text;
static bool guicontrols_hook(QwHwnd w, const char16_t *) {
    guicontrols_created_text = guicontrols_text_of(w);
    return true;
}

TEST_F(GuiControls, TextAtCreation) {
    const uint32_t BS_MULTILINE_BIT = 0x2000;
    const struct {
        const char16_t *name, *cls, *property;
        std::u16string text;
        bool given;
    } cases[] = {
        {u"F.L", u"Label", u"Caption", u"Name", false},
        {u"F.C", u"Combo", u"Text", u"abc", false},
        {u"F.B", u"Button", u"Caption", u"one\ntwo", true},
        {u"F.W", u"Button", u"Caption", std::u16string(300, u'x'), false},
        {u"F.E", u"Edit", u"Text", u"abc", true},
    };
    QwCreateHook old = qw_set_create_hook(guicontrols_hook);
    for (const auto &c : cases) {
        guicontrols_created_text = u"?";
        ASSERT_FALSE(guicontrols_wc(c.name, c.cls, c.property, c.text.c_str()).raised);
        EXPECT_EQ(guicontrols_created_text, c.given ? c.text : u"");
    }
    EXPECT_NE(qw_get_window_long((QwHwnd)gui_object_hwnd(guicontrols_index(u"F.B")), GWL_STYLE) & BS_MULTILINE_BIT, 0);
    EXPECT_EQ(qw_get_window_long((QwHwnd)gui_object_hwnd(guicontrols_index(u"F.E")), GWL_STYLE) & BS_MULTILINE_BIT, 0);
    setenv("QuorvaHighAccessibility", "1", 1);
    gui_high_accessibility = -1;
    ASSERT_FALSE(guicontrols_wc(u"F.L2", u"Label", u"Caption", u"Seen").raised);
    EXPECT_EQ(guicontrols_created_text, u"Seen");
    qw_set_create_hook(old);
}

// Common controls older than 4.71: no ComboEx is made and the developer is told; the failed
// creation is ⎕WC's to report (the object is not kept).
TEST_F(GuiControls, ComboExNeedsCommonControls471) {
    qwt_set_comctl_version(4, 70);
    status_capture_begin();
    AplErr e = guicontrols_wc(u"F.X", u"ComboEx", nullptr, nullptr);
    std::string said = status_capture_end();
    EXPECT_NE(said.find("Version 4.71 or greater of comctl32.dll is required."), std::string::npos) << said;
    (void)e;
    Word x = guicontrols_index(u"F.X");
    EXPECT_TRUE(x == 0 || gui_object_hwnd(x) == 0);
}

// A Button with flag bit 11 is drawn by its owner, without a border.
TEST_F(GuiControls, FlagBit11MakesAnOwnerDrawnButton) {
    const uint32_t BS_TYPE = 0xF, BS_OWNERDRAW_TYPE = 0xB;
    ASSERT_FALSE(guicontrols_wc(u"F.B", u"Button", u"Caption", u"Go").raised);
    Word b = guicontrols_index(u"F.B");
    QwHwnd first = (QwHwnd)gui_object_hwnd(b);
    uint8_t *r = gui_object_get(b);
    gui_rec_set_u32(r, GREC_FLAGS, gui_rec_flags(r) | GF_BIT11 | (1u << GF_BORDER_SHIFT));
    ASSERT_EQ(gui_create_window_control(b, 0), (int)b);
    QwHwnd w = (QwHwnd)gui_object_hwnd(b);
    ASSERT_NE(w, first);
    uint32_t style = (uint32_t)qw_get_window_long(w, GWL_STYLE);
    EXPECT_EQ(style & BS_TYPE, BS_OWNERDRAW_TYPE);
    EXPECT_EQ(style & WS_BORDER, 0u);
    qw_destroy_window(first);
}

// Under an OCXControl whose hosted control takes no children the generic creator makes nothing
// and answers 0, leaving the record as it was.
TEST_F(GuiControls, NoControlUnderAnOcxControl) {
    ASSERT_FALSE(guicontrols_wc(u"F.B", u"Button", u"Caption", u"Go").raised);
    Word form = guicontrols_index(u"F"), b = guicontrols_index(u"F.B");
    uint64_t made = gui_object_hwnd(b);
    size_t windows = qw_window_count();
    gui_object_get(form)[GREC_KIND] = GK_OCXCONTROL;
    EXPECT_EQ(gui_create_window_control(b, 0), 0);
    gui_object_get(form)[GREC_KIND] = GK_WINDOW;
    EXPECT_EQ(qw_window_count(), windows);
    EXPECT_EQ(gui_object_hwnd(b), made);
}

// The set-up of the generic creator by class: a HotKeyControl gets its key (the modifiers in
// the byte above the key code) and then its rules; a multi-column List its column width.
TEST_F(GuiControls, HotKeyAndListSetUp) {
    const int HOTKEY_CONTROL = 81;
    Word form = guicontrols_index(u"F");
    gui_props_reset_defaults(HOTKEY_CONTROL, GuiClassTable[HOTKEY_CONTROL].kind, form);
    gui_staging.scroll[1] = 0x41;  // the key code
    gui_staging.scroll[2] = 3;     // the modifiers
    gui_staging.scroll[3] = 4;     // Rules
    gui_staging.scroll[5] = 2;     // DefaultModifier
    ns_push_frame();
    gui_enter_object_space(form);
    Word h = gui_create_object(1);
    ns_pop_frame();
    ASSERT_NE(h, 0u);
    std::vector<std::pair<uint32_t, std::pair<uint64_t, int64_t>>> seen;
    for (const QwShellMsg &m : qwt_shell_messages((QwHwnd)gui_object_hwnd(h)))
        if (m.msg == 0x401 || m.msg == 0x402) seen.push_back({m.msg, {m.wp, m.lp}});
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], (std::pair<uint32_t, std::pair<uint64_t, int64_t>>{0x401, {0x341, 0}}));
    EXPECT_EQ(seen[1], (std::pair<uint32_t, std::pair<uint64_t, int64_t>>{0x402, {4, 2}}));
    ASSERT_TRUE(harness_run({u"'F.M'⎕WC'List'('MultiColumn' 1)('ColumnWidth' 80)"}).errors.empty());
    EXPECT_EQ(qwt_listbox_column_width((QwHwnd)gui_object_hwnd(guicontrols_index(u"F.M"))), 80);
}

// Messages a control gets from its creator after it is made: the creation hook puts a recorder
// in front of each new window's procedure.
static bool guicontrols_record_hook(QwHwnd w, const char16_t *) {
    msg_heard_listen(w);
    return true;
}

// A RichEdit asks for change and protection notices; a ListView's own extended style gains
// info tips and sub-item images in both value and mask of the forced pair.
TEST_F(GuiControls, RichEditAndListViewSetUp) {
    const uint32_t EM_SETEVENTMASK_MESSAGE = 0x445, LVM_SETEXSTYLE = 0x1036;
    msg_heard_reset();
    QwCreateHook old = qw_set_create_hook(guicontrols_record_hook);
    ASSERT_TRUE(harness_run({u"'F.R'⎕WC'RichEdit'", u"'F.V'⎕WC'ListView'"}).errors.empty());
    qw_set_create_hook(old);
    QwHwnd rich = (QwHwnd)gui_object_hwnd(guicontrols_index(u"F.R"));
    QwHwnd view = (QwHwnd)gui_object_hwnd(guicontrols_index(u"F.V"));
    int masks = 0, styles = 0;
    for (const MsgHeard &m : msg_heard) {
        if (m.h == rich && m.msg == EM_SETEVENTMASK_MESSAGE) {
            masks++;
            EXPECT_EQ(m.wp, 0u);
            EXPECT_EQ(m.lp, 0x200001);
        }
        if (m.h == view && m.msg == LVM_SETEXSTYLE) {
            styles++;
            EXPECT_EQ(m.wp & 0x402, 0x402u) << "the mask";
            EXPECT_EQ((uint64_t)m.lp & 0x402, 0x402u) << "the bits";
        }
    }
    EXPECT_EQ(masks, 1);
    EXPECT_EQ(styles, 1);
    msg_heard_reset();
}

// Window-style properties given to ⎕WC reach the control as it is made: a ListView's own
// extended style (GridLines, CheckBoxes) in its one extended-style push beside the forced 0x402,
// and a window-style bit that the class sets by default (AlwaysShowSelection) cleared.
TEST_F(GuiControls, WindowStylePropertiesReachTheNewControl) {
    const uint32_t LVM_SETEXSTYLE = 0x1036, LVS_SHOWSELALWAYS_BIT = 0x8;
    msg_heard_reset();
    QwCreateHook old = qw_set_create_hook(guicontrols_record_hook);
    ASSERT_TRUE(harness_run({u"'F.V'⎕WC'ListView'('GridLines' 1)('CheckBoxes' 1)('AlwaysShowSelection' 0)",
                             u"'F.W'⎕WC'ListView'"}).errors.empty());
    qw_set_create_hook(old);
    QwHwnd given = (QwHwnd)gui_object_hwnd(guicontrols_index(u"F.V"));
    QwHwnd plain = (QwHwnd)gui_object_hwnd(guicontrols_index(u"F.W"));
    for (QwHwnd w : {given, plain}) {
        int pushes = 0;
        for (const MsgHeard &m : msg_heard) {
            if (m.h != w || m.msg != LVM_SETEXSTYLE) continue;
            pushes++;
            uint64_t wanted = w == given ? 0x407 : 0x402;
            EXPECT_EQ(m.wp, wanted) << "the mask";
            EXPECT_EQ((uint64_t)m.lp, wanted) << "the bits";
        }
        EXPECT_EQ(pushes, 1);
    }
    EXPECT_FALSE(qw_get_window_long(given, GWL_STYLE) & LVS_SHOWSELALWAYS_BIT);
    EXPECT_TRUE(qw_get_window_long(plain, GWL_STYLE) & LVS_SHOWSELALWAYS_BIT);
    msg_heard_reset();
}

// A ComboEx given ImageListObj shows the list of the ImageList it names (the first of a vector
// of them); one naming no ImageList, or without the property, has none.
TEST_F(GuiControls, ComboExTakesItsImageList) {
    ASSERT_TRUE(harness_run({u"'F.I'⎕WC'ImageList'", u"'F.J'⎕WC'ImageList'"}).errors.empty());
    QwImageList first = qw_image_list_create(16, 16, 0, 1, 1), second = qw_image_list_create(16, 16, 0, 1, 1);
    ASSERT_TRUE(first && second);
    gui_rec_set_u64(gui_object_get(guicontrols_index(u"F.I")), GREC_OS_HANDLE, (uint64_t)first);
    gui_rec_set_u64(gui_object_get(guicontrols_index(u"F.J")), GREC_OS_HANDLE, (uint64_t)second);
    struct Case {
        const char16_t *line, *name;
        QwImageList shown;
    } cases[] = {
        {u"'F.A'⎕WC'ComboEx'('ImageListObj' 'F.I')", u"F.A", first},
        {u"'F.B'⎕WC'ComboEx'('ImageListObj'(F.J F.I))", u"F.B", second},
        {u"'F.C'⎕WC'ComboEx'('ImageListObj' 'F')", u"F.C", 0},
        {u"'F.D'⎕WC'ComboEx'", u"F.D", 0},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(harness_run({c.line}).errors.empty());
        QwHwnd w = (QwHwnd)gui_object_hwnd(guicontrols_index(c.name));
        ASSERT_NE(w, 0u);
        EXPECT_EQ((QwImageList)qw_send(w, CBEM_GETIMAGELIST, 0, 0), c.shown);
    }
}

// The edit and list parts of a Combo, and a ComboEx's inner combo, keep their procedures under
// keys 4, 5 and 6 of their own windows and run through the replacement.
TEST_F(GuiControls, ComboPartsSubclassed) {
    ASSERT_FALSE(guicontrols_wc(u"F.C", u"Combo", u"Style", u"DropEdit").raised);
    ASSERT_FALSE(guicontrols_wc(u"F.X", u"ComboEx", nullptr, nullptr).raised);
    QwHwnd c = (QwHwnd)gui_object_hwnd(guicontrols_index(u"F.C"));
    QwHwnd edit = combo_edit_control(c), list = combo_list_control(c);
    ASSERT_NE(edit, 0u);
    ASSERT_NE(list, 0u);
    EXPECT_NE(wprop_get(edit, WPROP_COMBO_EDIT_PROC), 0u);
    EXPECT_EQ(qw_get_window_long(edit, GWL_WNDPROC), (int64_t)combo_edit_wndproc);
    EXPECT_NE(wprop_get(list, WPROP_COMBO_LIST_PROC), 0u);
    EXPECT_EQ(qw_get_window_long(list, GWL_WNDPROC), (int64_t)combo_list_wndproc);
    QwHwnd x = (QwHwnd)gui_object_hwnd(guicontrols_index(u"F.X"));
    QwHwnd inner = qw_get_window(x, GW_CHILD);
    ASSERT_NE(inner, 0u);
    EXPECT_NE(wprop_get(inner, WPROP_COMBO_INNER_PROC), 0u);
    EXPECT_EQ(qw_get_window_long(inner, GWL_WNDPROC), (int64_t)comboex_inner_wndproc);
    EXPECT_NE(combo_list_control(x), 0u);
    // The parts still work through the replaced procedures.
    qw_set_window_text(edit, u"typed");
    char16_t text[16];
    int n = qw_get_window_text(edit, text, 16);
    EXPECT_EQ(std::u16string(text, (size_t)(n > 0 ? n : 0)), u"typed");
}

// A ButtonEdit's Style is the style of its button child (identifier 1): set there, read back
// from there, and never mixed into the ButtonEdit's own window style (whose low bits are its
// edit field's: 0x800 would be read-only). Without a button nothing is set and nothing fails.
TEST_F(GuiControls, ButtonEditStyleIsItsButtons) {
    const uint32_t TB_FLAT = 0x800, TB_LIST = 0x1000;
    ASSERT_TRUE(harness_run({u"'F.E'⎕WC'ButtonEdit'", u"'F.N'⎕WC'ButtonEdit'"}).errors.empty());
    QwHwnd w = (QwHwnd)gui_object_hwnd(guicontrols_index(u"F.E"));
    ASSERT_NE(w, 0u);
    QwHwnd button = qw_get_dlg_item(w, 1);  // the button child the ButtonEdit made
    ASSERT_NE(button, 0u);
    qw_destroy_window(qw_get_dlg_item((QwHwnd)gui_object_hwnd(guicontrols_index(u"F.N")), 1));
    uint32_t own = (uint32_t)qw_get_window_long(w, GWL_STYLE);
    HarnessRun run = harness_run({u"'F.E'⎕WS'Style' 'FlatButtons'", u"'F.E'⎕WG'Style'", u"'F.N'⎕WS'Style' 'List'"});
    ASSERT_TRUE(run.errors.empty());
    EXPECT_EQ(run.output, "FlatButtons\n");
    EXPECT_EQ((uint32_t)qw_get_window_long(button, GWL_STYLE) & (TB_FLAT | TB_LIST), TB_FLAT);
    EXPECT_EQ((uint32_t)qw_get_window_long(w, GWL_STYLE), own);
    EXPECT_EQ(btnedit_set_button_style((QwHwnd)gui_object_hwnd(guicontrols_index(u"F.N")), TB_LIST), 0);
}
