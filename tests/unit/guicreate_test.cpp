// What every window creator shares: the window style of a control from its record, the range
// controls' style, forced bits, the superclassed window classes and their registration, the
// create and destroy tables, binding, z-order, the edge extended style and hosted-control keys.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "com/ocx/ocxsite.h"
#include "err.h"
#include "gui/create/create.h"
#include "gui/props/scalarprops.h"
#include "guitest.h"
#include "host/draw/syscolor.h"
#include "session/winhelp.h"
#include "syserr.h"

namespace {

// A record of a window object built directly: the fields the style reads.
struct GuicreateRec {
    int cls, style;
    uint32_t flags, options;
    int32_t vscroll, hscroll;
    int justify, align;
    int parent;  // the parent's class, -1 none
    uint32_t dock;
    int32_t field;
};

uint8_t guicreate_record[128], guicreate_parent[128];

uint8_t *guicreate_fill(const GuicreateRec &c) {
    memset(guicreate_record, 0, sizeof guicreate_record);
    memset(guicreate_parent, 0, sizeof guicreate_parent);
    uint8_t *r = guicreate_record;
    r[GREC_KIND] = GK_WINDOW;
    r[GREC_CLASS] = (uint8_t)c.cls;
    r[GREC_STYLE] = (uint8_t)c.style;
    gui_rec_set_u32(r, GREC_FLAGS, c.flags);
    gui_rec_set_u32(r, GREC_OPTIONS, c.options);
    gui_rec_set_u32(r, GREC_VSCROLL, (uint32_t)c.vscroll);
    gui_rec_set_u32(r, GREC_HSCROLL, (uint32_t)c.hscroll);
    r[GREC_JUSTIFY] = (uint8_t)c.justify;
    r[GREC_ALIGN] = (uint8_t)c.align;
    gui_rec_set_u32(r, GREC_DOCK_FLAGS, c.dock);
    if (c.cls == GC_DATETIMEPICKER) gui_rec_set_u32(r, GREC_TAIL, (uint32_t)c.field);
    if (c.parent >= 0) {
        guicreate_parent[GREC_KIND] = c.parent == GC_ROOT ? GK_ROOT : GK_WINDOW;
        guicreate_parent[GREC_CLASS] = (uint8_t)c.parent;
    }
    return r;
}

uint32_t guicreate_style(const GuicreateRec &c) {
    uint8_t *r = guicreate_fill(c);
    return gui_window_style(c.parent >= 0 ? guicreate_parent : nullptr, r);
}

const uint32_t GUICREATE_STATE1 = 1u << 16, GUICREATE_STATE2 = 2u << 16, GUICREATE_BORDER1 = 4;
const uint32_t GUICREATE_EDIT = 0x44000120u;

int guicreate_errno;
RecoveryPoint guicreate_point;
template <typename F> int guicreate_sys_error(F f) {
    sys_error_hook = [](int code) {
        guicreate_errno = errno;
        err_jump(&guicreate_point, code);
    };
    int code = err_try(&guicreate_point, f);
    sys_error_hook = nullptr;
    return code;
}

struct GuiCreate : ::testing::Test {
    void SetUp() override {
        guitest_begin();
        gui_high_accessibility = -1;
        gui_edge_themed = -1;
        for (GuiSuperclassRow *row = GuiSuperclassTable; row->system_class; row++) row->base_proc = nullptr;
    }
    void TearDown() override {
        gui_unregister_classes();
        gui_ole_site = ocx_hosted_site;
        qw_set_themed(false);
        qwt_set_comctl_version(6, 0);
        unsetenv("QuorvaHighAccessibility");
        gui_high_accessibility = -1;
        gui_edge_themed = -1;
        guitest_end();
    }
};

TEST_F(GuiCreate, WindowStyleByClass) {
    const uint32_t CHILD = WS_CHILD | WS_CLIPSIBLINGS;
    const GuicreateRec cases[] = {
        // Forms: the frame rules.
        {GC_FORM, 0, GF_BIT12, 0, 0, 0, 0, 0, GC_ROOT, 0, 0},
        {GC_FORM, 0, GF_SIZEABLE | GUICREATE_STATE1, 0, 0, 0, 0, 0, GC_ROOT, 0, 0},
        {GC_FORM, 0, GF_MOVEABLE | GUICREATE_STATE2, 0, 0, 0, 0, 0, GC_MDICLIENT, 0, 0},
        {GC_FORM, 0, GF_MOVEABLE | GUICREATE_STATE2, 0, 0, 0, 0, 0, GC_ROOT, 0, 0},
        {GC_FORM, 0, GF_BIT11 | GF_MINBUTTON, 0, 0, 0, 0, 0, GC_ROOT, 0, 0},
        {GC_SUBFORM, 0, GF_BIT12 | GF_SIZEABLE | GUICREATE_BORDER1, 0, 0, 0, 0, 0, GC_FORM, GDK_DOCKED, 0},
        {GC_SUBFORM, 0, GUICREATE_BORDER1, 0, 0, 0, 0, 0, GC_FORM, 0, 0},
        // Edits: the edit rules.
        {GC_EDIT, 5, GUICREATE_BORDER1, GO_READONLY, -1, 0, 0, 0, GC_FORM, 0, 0},
        {GC_EDIT, 6, GUICREATE_BORDER1, 0, 0, 0, 0, 0, GC_GRID, 0, 0},
        {GC_EDIT, 6, GUICREATE_BORDER1, 0, 0, 0, 4, 0, GC_GRID, 0, 0},
        {GC_EDIT, 6, GUICREATE_BORDER1, 0, 0, -1, 2, 0, GC_FORM, 0, 0},
        {GC_EDIT, 5, 0, GO_WANTSRETURN, -2, -1, 3, 0, GC_FORM, 0, 0},
        {GC_RICHEDIT, 5, 0, 0, -1, -1, 0, 0, GC_FORM, 0, 0},
        {GC_SPINNER, 6, 0, 0, 0, -2, 0, 0, GC_FORM, 0, 0},
        // Lists and combos.
        {GC_LIST, 6, 0, GO_SORTITEMS, 0, 0, 0, 0, GC_FORM, 0, 0},
        {GC_LIST, 5, GF_BIT5, 0, 1, 0, 0, 0, GC_FORM, 0, 0},
        {GC_COMBO, 7, 0, 0, 0, 1, 0, 0, GC_FORM, 0, 0},
        {GC_COMBO, 9, 0, 0, 0, 0, 0, 0, GC_FORM, 0, 0},
        {GC_COMBOEX, 8, 0, 0, 2, -2, 0, 0, GC_FORM, 0, 0},
        // Containers.
        {GC_GRID, 0, GUICREATE_BORDER1, 0, -3, 0, 0, 0, GC_FORM, 0, 0},
        {GC_MDICLIENT, 0, 0, 0, 0, 0, 0, 0, GC_FORM, 0, 0},
        {GC_GROUP, 0, GUICREATE_BORDER1, 0, 0, 0, 0, 0, GC_FORM, 0, 0},
        {GC_TOOLBAR, 0, 0, 0, 0, 0, 0, 0, GC_FORM, 0, 0},
        // Buttons, statics, labels.
        {GC_BUTTON, 2, 0, 0, 0, 0, 4, 2, GC_FORM, 0, 0},
        {GC_BUTTON, 4, GUICREATE_BORDER1, 0, 0, 0, 2, 0, GC_FORM, 0, 0},
        {GC_BUTTON, 57, 0, 0, 0, 0, 0, 0, GC_FORM, 0, 0},
        {GC_BUTTON, 58, 0, 0, 0, 0, 0, 0, GC_FORM, 0, 0},
        {GC_STATIC, 11, GUICREATE_BORDER1, 0, 0, 0, 0, 0, GC_FORM, 0, 0},
        {GC_STATIC, 22, 0, 0, 0, 0, 0, 0, GC_FORM, 0, 0},
        {GC_LABEL, 0, 0, 0, 0, 0, 2, 0, GC_FORM, 0, 0},
        // Common controls.
        {GC_TREEVIEW, 0, GF_BIT5 | 2u << 7, 0, 0, 0, 0, 0, GC_FORM, 0, 0},
        {GC_LISTVIEW, 0, 0, 0, 0, 0, 0, 0, GC_FORM, 0, 0},
        {GC_LISTVIEW, 6, GF_BIT10 | GF_BIT11 | GF_BIT12 | 1u << 7, 0, 0, 0, 0, 2, GC_FORM, 0, 0},
        {GC_PROGRESSBAR, 18, 0, 0, 0, 0, 0, 0, GC_FORM, 0, 0},
        {GC_CALENDAR, 5, 0, 0, 0, 0, 0, 0, GC_FORM, 0, 0},
        {GC_DATETIMEPICKER, 0, 0, 0, 0, 0, 0, 3, GC_FORM, 0, 4},
        {GC_DATETIMEPICKER, 0, 0, 0, 0, 0, 0, 0, GC_FORM, 0, 3},
        {GC_MMCONTROL, 0, 0, 0, 0, 0, 0, 0, GC_FORM, 0, 0},
        {GC_TIMER, 0, GUICREATE_BORDER1, 0, 0, 0, 0, 0, GC_FORM, 0, 0},
    };
    const uint32_t expected[] = {
        0x02C80000u,
        WS_POPUP | WS_BORDER | WS_THICKFRAME | WS_MINIMIZE | WS_CLIPCHILDREN,
        WS_CAPTION | WS_CLIPCHILDREN,
        WS_CAPTION | WS_MAXIMIZE | WS_CLIPCHILDREN,
        WS_MAXIMIZEBOX | WS_MINIMIZEBOX | WS_CAPTION | WS_CLIPCHILDREN,
        CHILD | WS_CLIPCHILDREN,
        CHILD | WS_CLIPCHILDREN,
        0x44A20924u,
        GUICREATE_EDIT | ES_MULTILINE | WS_GROUP,
        GUICREATE_EDIT | ES_MULTILINE | ES_CENTER | WS_GROUP,
        GUICREATE_EDIT | ES_AUTOHSCROLL | ES_MULTILINE | ES_RIGHT | WS_GROUP,
        GUICREATE_EDIT | ES_WANTRETURN | ES_AUTOVSCROLL | WS_HSCROLL | ES_MULTILINE | ES_CENTER | WS_GROUP,
        GUICREATE_EDIT | WS_VSCROLL | ES_AUTOVSCROLL | ES_AUTOHSCROLL | WS_HSCROLL | ES_MULTILINE | WS_GROUP,
        GUICREATE_EDIT | WS_CLIPCHILDREN | ES_AUTOHSCROLL | ES_MULTILINE | WS_GROUP,
        0x00020183u,
        LBS_NOTIFY | LBS_USETABSTOPS | LBS_NOINTEGRALHEIGHT | LBS_MULTIPLESEL | LBS_EXTENDEDSEL |
            LBS_MULTICOLUMN | WS_VSCROLL | WS_HSCROLL | WS_GROUP,
        CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_HSCROLL | WS_GROUP,
        CBS_SIMPLE | WS_GROUP,
        CBS_DROPDOWNLIST | CBS_AUTOHSCROLL | WS_VSCROLL | WS_GROUP,
        CHILD | WS_CLIPCHILDREN | WS_VSCROLL | WS_BORDER,
        CHILD | WS_CLIPCHILDREN | MDIS_ALLCHILDSTYLES,
        WS_CLIPSIBLINGS | WS_CLIPCHILDREN | BS_GROUPBOX | WS_GROUP,
        CHILD | WS_GROUP,
        BS_AUTOCHECKBOX | BS_LEFTTEXT | BS_CENTER | WS_GROUP,
        BS_DEFPUSHBUTTON | BS_RIGHT | WS_BORDER | WS_GROUP,
        BS_COMMANDLINK | WS_GROUP,
        BS_SPLITBUTTON | WS_GROUP,
        8 | WS_GROUP,
        1 | WS_GROUP,
        SS_RIGHT | WS_GROUP,
        TVS_EDITLABELS | TVS_INFOTIP | TVS_SHOWSELALWAYS | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | WS_GROUP,
        LVS_EDITLABELS | LVS_SHOWSELALWAYS | LVS_SHAREIMAGELISTS | LVS_NOCOLUMNHEADER | LVS_NOSORTHEADER |
            LVS_NOLABELWRAP | WS_GROUP,
        LVS_EDITLABELS | LVS_SHOWSELALWAYS | LVS_SHAREIMAGELISTS | LVS_ALIGNLEFT | LVS_AUTOARRANGE |
            LVS_SINGLESEL | WS_GROUP,
        PBS_VERTICAL | WS_GROUP,
        MCS_MULTISELECT | WS_GROUP,
        DTS_TIMEFORMAT | DTS_RIGHTALIGN | WS_GROUP,
        DTS_SHORTDATECENTURYFORMAT | WS_GROUP,
        0x40001F00u | WS_GROUP,
        WS_BORDER | WS_GROUP,
    };
    static_assert(sizeof cases / sizeof cases[0] == sizeof expected / sizeof expected[0]);
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++)
        EXPECT_EQ(guicreate_style(cases[i]), expected[i]) << "case " << i << " class " << cases[i].cls;
    // Below version 6 of the common controls CommandLink and Split are push buttons.
    qwt_set_comctl_version(5, 82);
    EXPECT_EQ(guicreate_style(cases[25]), BS_PUSHBUTTON | WS_GROUP);
    EXPECT_EQ(guicreate_style(cases[26]), BS_PUSHBUTTON | WS_GROUP);
}

TEST_F(GuiCreate, FormLikeActiveXControlAndHtmlRenderer) {
    // An ActiveXControl under the Root without a running server becomes a Moveable, Sizeable form.
    GuicreateRec ax{GC_ACTIVEXCONTROL, 0, 0, 0, 0, 0, 0, 0, GC_ROOT, 0, 0};
    uint8_t *r = guicreate_fill(ax);
    EXPECT_EQ(gui_window_style(guicreate_parent, r),
              WS_CAPTION | WS_BORDER | WS_THICKFRAME | WS_CLIPCHILDREN | WS_GROUP);
    EXPECT_EQ(gui_rec_flags(r) & (GF_MOVEABLE | GF_SIZEABLE), GF_MOVEABLE | GF_SIZEABLE);
    ax.parent = GC_FORM;
    EXPECT_EQ(guicreate_style(ax), WS_GROUP);
    EXPECT_EQ(gui_rec_flags(guicreate_record), 0u);
    GuicreateRec html{GC_HTMLRENDERER, 0, GF_BIT12, 0, 0, 0, 0, 0, GC_FORM, 0, 0};
    EXPECT_EQ(guicreate_style(html), WS_SYSMENU | WS_CAPTION | WS_CLIPCHILDREN);
    html.flags |= 1u << 7;
    EXPECT_EQ(guicreate_style(html), 0u);
}

TEST_F(GuiCreate, RangeStyleAndForcedBits) {
    const GuicreateRec cases[] = {
        {GC_SCROLL, 0, 0, 0, 0, -1, 0, 0, -1, 0, 0},
        {GC_SCROLL, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0},
        {GC_UPDOWN, 0, 0, 0, 0, -1, 0, 0, -1, 0, 0},
        {GC_UPDOWN, 0, 0, 0, 0, 0, 0, 0, -1, 0, 0},
        {GC_TRACKBAR, 44, GF_BIT11, 0, -1, 0, 0, 11, -1, 0, 0},
        {GC_TRACKBAR, 43, GF_BIT5, 0, 0, 0, 0, 1, -1, 0, 0},
        {GC_TRACKBAR, 43, GF_BIT5, 0, 0, 0, 0, 2, -1, 0, 0},
    };
    const uint32_t expected[] = {
        SBS_HORZ, SBS_VERT, UDS_WRAP | UDS_HORZ, UDS_WRAP,
        TBS_AUTOTICKS | TBS_ENABLESELRANGE | TBS_VERT | TBS_NOTHUMB | TBS_BOTH,
        TBS_NOTICKS | TBS_TOP, TBS_NOTICKS | TBS_TOP,
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++)
        EXPECT_EQ(gui_range_style(guicreate_fill(cases[i])), expected[i]) << "case " << i;
    // A track bar's window style is its range style in a group.
    EXPECT_EQ(guicreate_style(cases[4]), expected[4] | WS_GROUP);
    // The pair (1, 3) on a style with bit 1 set.
    uint32_t word = 0x10000002u, forced = 0x100;
    gui_apply_forced_bits(&word, &forced, 0x1, 0x3);
    EXPECT_EQ(word, 0x10000001u);
    EXPECT_EQ(forced, 0x103u);
}

TEST_F(GuiCreate, SuperclassRegistration) {
    qwt_sysclass_withhold(u"SysAnimate32");
    EXPECT_EQ(gui_register_superclasses(), 0) << "a row left out is reported";
    for (int i = 0; i < GUI_SUPERCLASS_ROWS; i++) {
        const GuiSuperclassRow &row = GuiSuperclassTable[i];
        QwClassInfo info{};
        bool known = qw_get_class_info(instance_class_name(row.own_class), &info);
        if (i == 25) {
            EXPECT_FALSE(known) << "the withheld system class skips its row";
            EXPECT_EQ(row.base_proc, nullptr);
            continue;
        }
        ASSERT_TRUE(known) << i;
        EXPECT_EQ(info.style & CS_GLOBALCLASS, 0u) << i;
        bool dblclks = i == 5 || i == 6 || i == 22 || i == 23;
        if (dblclks) {
            EXPECT_NE(info.style & CS_DBLCLKS, 0u) << i;
        }
        if (i == 6) {
            EXPECT_EQ(row.base_proc, nullptr) << "row 6 is served by row 5's class";
            continue;
        }
        EXPECT_EQ(info.proc, row.proc) << i;
        EXPECT_NE(row.base_proc, nullptr) << i;
    }
    // Classes that qwin registers without double clicks keep them off.
    QwClassInfo track{};
    ASSERT_TRUE(qw_get_class_info(instance_class_name(u"QuorvaTrack"), &track));
    EXPECT_EQ(track.style & CS_DBLCLKS, 0u);
    // The base procedure by system class, case ignored.
    EXPECT_EQ(gui_base_wndproc(u"static"), (QwWndProc)qw_static_proc);
    EXPECT_EQ(gui_base_wndproc(u"Edit"), (QwWndProc)qw_edit_proc);
    EXPECT_EQ(gui_base_wndproc(u"STATICS"), nullptr);
    EXPECT_EQ(gui_base_wndproc(u"NoSuchClass"), nullptr);
    EXPECT_EQ(gui_base_wndproc(nullptr), nullptr);
    // A Label is made under row 5's class, bound to its object by the class's procedure, its
    // messages served by the system STATIC.
    const GuiSuperclassRow *label = gui_superclass_row(GC_LABEL);
    ASSERT_NE(label, nullptr);
    QwHwnd w = qw_create_window(0, instance_class_name(label->own_class), u"Name", WS_CHILD, 0, 0, 40, 10,
                                (QwHwnd)gui_object_hwnd(GUI_ROOT), 7, 7);
    ASSERT_NE(w, 0u);
    EXPECT_EQ(gui_window_object(w), 7);
    char16_t text[16];
    EXPECT_EQ(qw_get_window_text(w, text, 16), 4);
    qw_destroy_window(w);
    EXPECT_EQ(gui_window_object(w), 0);
    // The start-up classes.
    gui_register_startup_classes();
    EXPECT_TRUE(qw_class_exists(instance_class_name(u"DUZEzozod")));
    EXPECT_TRUE(qw_class_exists(instance_class_name(u"QuorvaTip")));
    gui_unregister_classes();
    EXPECT_FALSE(qw_class_exists(instance_class_name(u"QuorvaTip")));
    EXPECT_FALSE(qw_class_exists(instance_class_name(u"QuorvaEdit")));
}

TEST_F(GuiCreate, CreateAndDestroyTables) {
    Word form = guitest_create(GC_FORM, GUI_ROOT);
    uint64_t wf = gui_object_hwnd(form);
    ASSERT_NE(wf, 0u);
    for (int c = 0; c < GUI_CLASSES; c++) {
        EXPECT_NE(GuiClassCreateTable[c], nullptr) << c;
        EXPECT_NE(GuiClassDestroyTable[c], nullptr) << c;
    }
    size_t windows = qw_window_count();
    for (int c : {34, 48, 60, 63, 72}) EXPECT_EQ(GuiClassCreateTable[c](form, 1), 0) << c;
    for (int c : {0, 30, 45}) EXPECT_NE(GuiClassCreateTable[c](form, 1), 0) << c;
    for (int c : {0, 15, 17, 29, 30, 34, 45, 48, 60, 63, 72, 74, 80, 85, 86, 87}) GuiClassDestroyTable[c](form);
    EXPECT_EQ(qw_window_count(), windows);
    EXPECT_TRUE(qw_is_window((QwHwnd)wf));
    EXPECT_EQ(gui_object_hwnd(form), wf);
    // An index that names no object and a class past the tables: system error 123.
    EXPECT_EQ(guicreate_sys_error([&] { gui_class_create(9999, 1); }), 123);
    EXPECT_EQ(guicreate_errno, 9999);
    uint8_t *r = gui_object_get(form);
    r[GREC_CLASS] = 200;
    EXPECT_EQ(guicreate_sys_error([&] { gui_class_destroy(form); }), 123);
    EXPECT_EQ(guicreate_sys_error([&] { gui_class_create(form, 0); }), 123);
    r[GREC_CLASS] = GC_FORM;
}

TEST_F(GuiCreate, BindingAndBringingToTop) {
    QwHwnd parent = (QwHwnd)gui_object_hwnd(GUI_ROOT);
    QwHwnd a = qw_create_window(0, u"Static", u"", WS_CHILD, 0, 0, 5, 5, parent, 0, 0);
    QwHwnd b = qw_create_window(0, u"Static", u"", WS_CHILD, 0, 0, 5, 5, parent, 0, 0);
    // Binding: key 1, the previous value's release routine run.
    EXPECT_EQ(gui_window_object(0), 0);
    EXPECT_EQ(gui_window_object(a), 0);
    static int released;
    released = 0;
    wprop_set(a, WPROP_OBJECT, 5, [](uint64_t) { released++; });
    gui_attach_hwnd(a, 9);
    EXPECT_EQ(released, 1);
    EXPECT_EQ(gui_window_object(a), 9);
    gui_attach_hwnd(a, 10);
    EXPECT_EQ(released, 1);
    EXPECT_EQ(gui_window_object(a), 10);
    // Z-order: the window moved to the top of its siblings.
    QwHwnd top = qw_get_window(a, GW_HWNDFIRST);
    QwHwnd other = top == a ? b : a;
    gui_bring_to_top(other, SWP_DTP_EXTRA);
    EXPECT_EQ(qw_get_window(a, GW_HWNDFIRST), other);
    // High accessibility: nothing moves, and the setting is read once.
    setenv("QuorvaHighAccessibility", "1", 1);
    gui_high_accessibility = -1;
    QwHwnd under = other == a ? b : a;
    gui_bring_to_top(under, 0);
    EXPECT_EQ(qw_get_window(a, GW_HWNDFIRST), other);
    setenv("QuorvaHighAccessibility", "0", 1);
    gui_bring_to_top(under, 0);
    EXPECT_EQ(qw_get_window(a, GW_HWNDFIRST), other);
    qw_destroy_window(a);
    qw_destroy_window(b);
}

TEST_F(GuiCreate, EdgeExtendedStyle) {
    Word form = guitest_create(GC_FORM, GUI_ROOT);
    Word button = guitest_create(GC_BUTTON, form);
    Word edit = guitest_create(GC_EDIT, form);
    auto edge = [](Word index, uint32_t e) {
        uint8_t *r = gui_object_get(index);
        gui_rec_set_u32(r, GREC_FLAGS, (gui_rec_flags(r) & ~GF_EDGE) | e << GF_EDGE_SHIFT);
    };
    for (Word i : {(Word)GUI_ROOT, form, button, edit}) edge(i, 2);
    EXPECT_EQ(gui_edge_ex_style(button), WS_EX_CLIENTEDGE);
    qw_set_themed(true);
    EXPECT_EQ(gui_edge_ex_style(button), WS_EX_CLIENTEDGE) << "the first answer is kept";
    gui_edge_themed = -1;
    EXPECT_EQ(gui_edge_ex_style(button), WS_EX_STATICEDGE);
    EXPECT_EQ(gui_edge_ex_style(edit), WS_EX_CLIENTEDGE);
    edge(button, 3);
    EXPECT_EQ(gui_edge_ex_style(button), 0u);
    edge(button, 2);
    edge(form, 0);
    EXPECT_EQ(gui_edge_ex_style(button), 0u);
    EXPECT_EQ(gui_edge_ex_style(edit), 0u);
}

int guicreate_translated;
int32_t guicreate_translate(GuiHostedSite *, const QwMsg *m) {
    guicreate_translated++;
    return m->message == WM_KEYDOWN ? 0 : 1;
}
GuiHostedSite guicreate_site{guicreate_translate};

TEST_F(GuiCreate, HostedControlsTranslate) {
    Word form = guitest_create(GC_FORM, GUI_ROOT);
    Word button = guitest_create(GC_BUTTON, form);
    QwHwnd wf = (QwHwnd)gui_object_hwnd(form), wb = (QwHwnd)gui_object_hwnd(button);
    QwHwnd inner = qw_create_window(0, u"Static", u"", WS_CHILD, 0, 0, 5, 5, wf, 0, 0);
    gui_ole_site = [](Word) { return &guicreate_site; };
    QwMsg key{wb, WM_KEYDOWN, 0, 0, 0};
    EXPECT_EQ(gui_hosted_translate(&key), 0) << "an ordinary control";
    key.hwnd = inner;
    EXPECT_EQ(gui_hosted_translate(&key), 0) << "the form decides";
    EXPECT_EQ(guicreate_translated, 0);
    // The form stands for an OCXControl hosting the window.
    uint8_t *r = gui_object_get(form);
    r[GREC_KIND] = GK_OCXCONTROL;
    EXPECT_EQ(gui_hosted_translate(&key), 1);
    QwMsg chr{inner, WM_CHAR, 0, 0, 0};
    EXPECT_EQ(gui_hosted_translate(&chr), 0) << "the control did not handle it";
    EXPECT_EQ(guicreate_translated, 2);
    gui_ole_site = [](Word) -> GuiHostedSite * { return nullptr; };
    EXPECT_EQ(gui_hosted_translate(&key), 0) << "no hosted control";
    EXPECT_EQ(gui_hosted_translate(nullptr), 0);
    r[GREC_KIND] = GK_WINDOW;
    qw_destroy_window(inner);
}

}  // namespace
