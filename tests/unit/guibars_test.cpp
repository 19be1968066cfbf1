// The child controls of their own creators made by ⎕WC: spinners and button edits, colour
// buttons, bars and bands, tabs, splitters and the date controls, each inspected as the qwin
// window (or the service call) its creator made.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/bars/bars.h"
#include "gui/create/create.h"
#include "gui/create/ctlservices.h"
#include "ide/colourbutton.h"
#include "gui/events/forms.h"
#include "gui/geometry/initrect.h"
#include "gui/objhelp.h"
#include "gui/windows/attach.h"
#include "gui/windows/navigate.h"
#include "gui/props/coords.h"
#include "gui/windows/winprops.h"
#include "host/controls/comctl.h"
#include "guitest.h"
#include "qwtest.h"
#include "host/draw/theme.h"
#include "host/window/cursor.h"
#include "host/window/nonclient.h"
#include "host/draw/font.h"
#include "host/draw/syscolor.h"
#include "session/winhelp.h"
#include "statuscapture.h"

namespace {

Word guibars_index(const char16_t *name) { return gui_index_of_name(name, std::char_traits<char16_t>::length(name)); }

uint32_t guibars_style(QwHwnd w) { return (uint32_t)qw_get_window_long(w, GWL_STYLE); }
uint32_t guibars_ex_style(QwHwnd w) { return (uint32_t)qw_get_window_long(w, GWL_EXSTYLE); }

// Runs the lines; the error numbers reported, in order.
std::vector<int> guibars_run(const std::vector<std::u16string> &lines) {
    std::vector<int> numbers;
    for (const HarnessError &e : harness_run(lines).errors) numbers.push_back((int)e.number);
    return numbers;
}

// The creation parameter the frame window of a Spinner or ButtonEdit was given at WM_NCCREATE.
int64_t guibars_param = 0;
ButtonEditParams guibars_button_edit{};
int64_t guibars_frame_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == WM_NCCREATE) {
        guibars_param = lp;
        char16_t name[64];
        std::u16string cls(name, (size_t)qw_get_class_name(h, name, 64));
        if (cls.starts_with(u"QuorvaButtonEdit")) guibars_button_edit = *reinterpret_cast<ButtonEditParams *>(lp);
    }
    return qw_def_window_proc(h, msg, wp, lp);
}

}  // namespace

struct GuiBars : ::testing::Test {
    void SetUp() override {
        guitest_begin();
        ctl_services_forget();
        gui_edge_themed = -1;
        ASSERT_TRUE(guibars_run({u"'F'⎕WC'Form'('Coord' 'Pixel')('Posn' 0 0)('Size' 200 300)"}).empty());
    }
    void TearDown() override {
        qwt_set_comctl_version(6, 0);
        qw_set_themed(false);
        gui_edge_themed = -1;
        guitest_end();
        gui_unregister_classes();
        ctl_services_forget();
    }
    static QwHwnd hwnd(const char16_t *name) { return (QwHwnd)gui_object_hwnd(guibars_index(name)); }
};

// The frame windows keep the edit part's bits (the low 16) out of their style and hand them
// over at creation; the edge: Recess without visual styles is the extended style in place of
// the border, and the themed frame of 6.1 and later draws the edge itself.
TEST_F(GuiBars, SpinnerAndButtonEditFrames) {
    for (const char16_t *own : {u"QuorvaSpinner", u"QuorvaButtonEdit"}) {
        std::u16string name(instance_class_name(own));
        qw_unregister_class(name.c_str());
        QwClassInfo info{name.c_str(), guibars_frame_proc, 0, 0};
        ASSERT_TRUE(qw_register_class(&info));
    }
    const uint32_t EDGE_CLIENT = 0x200, EDGE_STATIC = 0x20000;
    const struct {
        const char16_t *cls;
        bool recess, themed;
        uint32_t ex_style;
        bool border;
    } cases[] = {
        {u"Spinner", true, false, EDGE_CLIENT, false},
        {u"Spinner", false, false, 0, true},
        {u"Spinner", true, true, 0, false},
        {u"ButtonEdit", true, false, EDGE_CLIENT, false},
        {u"ButtonEdit", false, false, 0, true},
        {u"ButtonEdit", false, true, 0, false},
    };
    os_version = 10u << 16;
    int n = 0;
    for (const auto &c : cases) {
        std::u16string cls(c.cls), name = u"F.X" + std::u16string(1, (char16_t)(u'a' + n++));
        SCOPED_TRACE(std::string(name.begin(), name.end()) + " " + std::string(cls.begin(), cls.end()));
        qw_set_themed(c.themed);
        gui_edge_themed = -1;
        guibars_param = -1;
        std::u16string line = u"'" + name + u"'⎕WC'" + cls + u"'('Text' 'hello')('Border' 1)('EdgeStyle' '" +
                              (c.recess ? u"Recess" : u"None") + u"')";
        ASSERT_TRUE(guibars_run({line}).empty());
        QwHwnd w = hwnd(name.c_str());
        ASSERT_NE(w, 0u);
        EXPECT_TRUE(guitest_class_of(w).starts_with(cls == u"Spinner" ? u"QuorvaSpinner" : u"QuorvaButtonEdit"));
        EXPECT_EQ(guibars_style(w) & 0xFFFF, 0u);
        EXPECT_EQ(guibars_ex_style(w) & (EDGE_CLIENT | EDGE_STATIC), c.ex_style);
        EXPECT_EQ((guibars_style(w) & WS_BORDER) != 0, c.border);
        EXPECT_EQ(qw_get_window_long(w, GWL_ID), (int64_t)guibars_index(name.c_str()));
        uint32_t edit_bits = cls == u"Spinner" ? (uint32_t)guibars_param : guibars_button_edit.edit_style;
        EXPECT_NE(edit_bits & 0x100, 0u);  // the edit part's ES_NOHIDESEL
        EXPECT_EQ(edit_bits & ~0xFFFFu, 0u);
        if (cls == u"ButtonEdit") {
            char16_t text[16];
            int length = qw_get_window_text(w, text, 16);
            EXPECT_EQ(std::u16string(text, (size_t)(length > 0 ? length : 0)), u"hello");
        }
    }
}

// Below common controls 4.71 the newer controls are not made: the developer is told, once per
// creation, and the creator raises nothing (⎕WC reports the failed creation).
TEST_F(GuiBars, NewerControlsNeedCommonControls471) {
    ASSERT_TRUE(guibars_run({u"'F.T'⎕WC'TabControl'"}).empty());
    qwt_set_comctl_version(4, 70);
    for (const char16_t *cls : {u"CoolBar", u"ToolControl", u"TabControl", u"Calendar", u"DateTimePicker"}) {
        SCOPED_TRACE(std::string(cls, cls + std::char_traits<char16_t>::length(cls)));
        status_capture_begin();
        std::u16string date = std::u16string(cls) == u"DateTimePicker" ? u"('DateTime' 36525)" : u"";
        guibars_run({u"'F.X'⎕WC'" + std::u16string(cls) + u"'" + date});
        std::string said = status_capture_end();
        EXPECT_NE(said.find("Version 4.71 or greater of comctl32.dll is required."), std::string::npos) << said;
        Word x = guibars_index(u"F.X");
        EXPECT_TRUE(x == 0 || gui_object_hwnd(x) == 0);
    }
    status_capture_begin();
    guibars_run({u"'F.T.B'⎕WC'TabButton'"});
    EXPECT_NE(status_capture_end().find("4.71"), std::string::npos);
    EXPECT_EQ(qw_send(hwnd(u"F.T"), TCM_GETITEMCOUNT, 0, 0), 0);
}

// A control whose window cannot be made: the creator answers 0, the record keeps no window, and
// no window, subclass or property entry is left behind (the class's procedure runs up to
// WM_CREATE, which refuses).
QwWndProc guibars_refused_base = nullptr;
int64_t guibars_refusing_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == WM_CREATE) return -1;
    return guibars_refused_base ? qw_call_window_proc(guibars_refused_base, h, msg, wp, lp) : qw_def_window_proc(h, msg, wp, lp);
}

TEST_F(GuiBars, WindowsThatCannotBeMade) {
    const struct {
        const char16_t *cls, *own, *props;
    } cases[] = {
        {u"Button", u"QuorvaButton", u"('Caption' 'Go')"},
        {u"Combo", u"QuorvaCombo", u"('Items' ('a' 'b'))"},
        {u"Spinner", u"QuorvaSpinner", u""},
        {u"Calendar", u"QuorvaCalendar", u""},
        {u"DateTimePicker", u"QuorvaDateTimePicker", u"('DateTime' 36525)"},
    };
    // The classes as start-up registers them (a class with windows cannot be replaced).
    gui_register_startup_classes();
    gui_register_superclasses();
    combo_edit_height(nullptr);  // the shared probe made before the windows are counted
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.cls, c.cls + std::char_traits<char16_t>::length(c.cls)));
        std::u16string registered = instance_class_name(c.own);
        QwClassInfo info{};
        ASSERT_TRUE(qw_get_class_info(registered.c_str(), &info));
        info.name = registered.c_str();
        guibars_refused_base = info.proc;
        ASSERT_TRUE(qw_unregister_class(registered.c_str()));
        QwClassInfo refusing{registered.c_str(), guibars_refusing_proc, info.style, info.background};
        ASSERT_NE(qw_register_class(&refusing), 0u);
        size_t windows = qw_window_count(), nodes = window_props.count;
        EXPECT_FALSE(guibars_run({u"'F.X'⎕WC'" + std::u16string(c.cls) + u"'" + c.props}).empty());
        EXPECT_EQ(qw_window_count(), windows);
        EXPECT_EQ(window_props.count, nodes);
        Word x = guibars_index(u"F.X");
        EXPECT_TRUE(x == 0 || gui_object_hwnd(x) == 0);
        // The class as it was, for the next case and the fixture's end.
        ASSERT_TRUE(qw_unregister_class(registered.c_str()));
        ASSERT_NE(qw_register_class(&info), 0u);
        guibars_refused_base = nullptr;
    }
}

// A ToolControl: its style by Align, made at 0 for a negative x, then its set-up messages in
// their order.
TEST_F(GuiBars, ToolControlStyleAndSetUp) {
    ASSERT_TRUE(guibars_run({u"'F.T'⎕WC'ToolControl'('Posn' 5 ¯20)",
                             u"'F.L'⎕WC'ToolControl'('Align' 'Left')"}).empty());
    QwHwnd t = hwnd(u"F.T");
    ASSERT_NE(t, 0u);
    EXPECT_EQ(guibars_style(t) & ~WS_VISIBLE, 0x4600090Cu);
    EXPECT_EQ(guibars_style(hwnd(u"F.L")) & ~WS_VISIBLE, 0x46000B8Cu);
    QwRect client = gui_window_rect_in(hwnd(u"F"), t);
    EXPECT_EQ(client.left, 0);
    const uint32_t wanted[] = {0x41E, 0x454, WM_SETFONT, 0x420, 0x44D};
    std::vector<uint32_t> seen;
    for (const QwShellMsg &m : qwt_shell_messages(t))
        for (uint32_t msg : wanted)
            if (m.msg == msg) seen.push_back(m.msg);
    ASSERT_GE(seen.size(), 5u);
    EXPECT_EQ(std::vector<uint32_t>(seen.begin(), seen.begin() + 5), std::vector<uint32_t>(std::begin(wanted), std::end(wanted)));
    for (const QwShellMsg &m : qwt_shell_messages(t)) {
        if (m.msg == 0x41E) {
            EXPECT_EQ(m.wp, 32u);
        } else if (m.msg == 0x420) {
            EXPECT_EQ(m.lp, 16 | 16 << 16);
        } else if (m.msg == 0x44D) {
            EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(m.lp)), u"B");
        }
    }
}

// A CoolBar's style by Align; a CoolBand is Moveable and Sizeable, takes the bar's window and
// is inserted at Index - ⎕IO, else appended; a rebuilt CoolBar offers its children in order.
TEST_F(GuiBars, CoolBarAndBands) {
    const struct {
        const char16_t *align;
        uint32_t style;
    } cases[] = {{u"Top", 0x46000249}, {u"Left", 0x460002C9}, {u"Right", 0x460002CB}, {u"Bottom", 0x4600024B}};
    int n = 0;
    for (const auto &c : cases) {
        std::u16string name = u"F.C" + std::u16string(1, (char16_t)(u'a' + n++));
        ASSERT_TRUE(guibars_run({u"'" + name + u"'⎕WC'CoolBar'('Align' '" + c.align + u"')"}).empty());
        EXPECT_EQ(guibars_style(hwnd(name.c_str())) & ~WS_VISIBLE, c.style);
    }
    ASSERT_TRUE(guibars_run({u"'F.Ca.B1'⎕WC'CoolBand'", u"'F.Ca.B2'⎕WC'CoolBand'('Index' 1)"}).empty());
    Word b1 = guibars_index(u"F.Ca.B1"), b2 = guibars_index(u"F.Ca.B2"), bar = guibars_index(u"F.Ca");
    // The bands by their ids: B2 at Index 1, in front of B1.
    QwHwnd cool = hwnd(u"F.Ca");
    auto band_ids = [](QwHwnd w) {
        std::vector<Word> ids;
        for (int32_t i = 0; i < (int32_t)qw_send(w, RB_GETBANDCOUNT, 0, 0); i++) ids.push_back(cband_object_at(w, i));
        return ids;
    };
    EXPECT_EQ(band_ids(cool), (std::vector<Word>{b2, b1}));
    uint8_t *r = gui_object_get(b1);
    EXPECT_EQ(gui_rec_flags(r) & (GF_MOVEABLE | GF_SIZEABLE), GF_MOVEABLE | GF_SIZEABLE);
    EXPECT_EQ(gui_rec_u32(r, GREC_DOCK_FLAGS) & GDK_COOLBAND_BITS, GDK_COOLBAND_BITS);
    EXPECT_EQ(gui_rec_u64(r, GREC_HWND), gui_object_hwnd(bar));
    QwHwnd old = hwnd(u"F.Ca");
    ASSERT_EQ(gui_create_cool_bar(bar, 0), (int)bar);
    EXPECT_EQ(band_ids(hwnd(u"F.Ca")), (std::vector<Word>{b1, b2})) << "the children offered in sibling order";
    EXPECT_EQ(gui_rec_u64(gui_object_get(b1), GREC_HWND), gui_object_hwnd(bar));
    qw_destroy_window(old);
}

// A TabControl keeps its tool-tip style; a TabButton is a tab at the end of its TabControl.
TEST_F(GuiBars, TabControlAndTabButton) {
    ASSERT_TRUE(guibars_run({u"'F.T'⎕WC'TabControl'", u"'F.T.A'⎕WC'TabButton'('Caption' 'One')"}).empty());
    QwHwnd t = hwnd(u"F.T");
    ASSERT_NE(t, 0u);
    EXPECT_EQ(guibars_style(t) & 0x46004000u, 0x46004000u);
    EXPECT_EQ(gui_window_object(t), guibars_index(u"F.T"));
    ASSERT_EQ(qw_send(t, TCM_GETITEMCOUNT, 0, 0), 1);
    EXPECT_EQ(tab_item_of_button(t, guibars_index(u"F.T.A")), 0);
    char16_t text[16] = {};
    QwTcItem item{TCIF_TEXT, 0, 0, text, 16, 0, 0};
    ASSERT_EQ(qw_send(t, TCM_GETITEMW, 0, (int64_t)&item), 1);
    EXPECT_EQ(std::u16string(text), u"One");
}

// The TabControl's tabs and pages: a click on a tab shows its page, hides the others, fits the
// pages and moves the focus into the page; a hidden TabButton's tab comes back at its place;
// ⎕EX takes the tab; rebinding the current page makes its new tab current; only the current
// page is reached by the Tab walk.
TEST_F(GuiBars, TabControlPagesAndSelection) {
    ASSERT_TRUE(guibars_run({u"'F.T'⎕WC'TabControl'('Size' 150 280)", u"'F.T.A'⎕WC'TabButton'('Caption' 'One')",
                             u"'F.T.B'⎕WC'TabButton'('Caption' 'Two')", u"'F.T.C'⎕WC'TabButton'('Caption' 'Three')",
                             u"'F.T.P'⎕WC'SubForm'('TabObj' 'F.T.A')", u"'F.T.P.E'⎕WC'Edit'",
                             u"'F.T.Q'⎕WC'SubForm'('TabObj' 'F.T.B')", u"'F.T.Q.E'⎕WC'Edit'"})
                    .empty());
    QwHwnd t = hwnd(u"F.T");
    auto shown = [](QwHwnd w) { return (guibars_style(w) & WS_VISIBLE) != 0; };
    Word tc = guibars_index(u"F.T"), a = guibars_index(u"F.T.A"), b = guibars_index(u"F.T.B"),
         c = guibars_index(u"F.T.C");
    EXPECT_EQ(tab_current_button(tc), a);
    EXPECT_TRUE(shown(hwnd(u"F.T.P")));
    EXPECT_FALSE(shown(hwnd(u"F.T.Q")));
    EXPECT_TRUE(gui_tab_page_current(guibars_index(u"F.T.P.E")));
    EXPECT_FALSE(gui_tab_page_current(guibars_index(u"F.T.Q.E")));
    // A click on the second tab.
    QwRect r{};
    ASSERT_EQ(qw_send(t, TCM_GETITEMRECT, 1, (int64_t)&r), 1);
    ASSERT_TRUE(qwt_click(t, (r.left + r.right) / 2, (r.top + r.bottom) / 2));
    qwt_pump();
    EXPECT_EQ(tab_current_button(tc), b);
    EXPECT_FALSE(shown(hwnd(u"F.T.P")));
    EXPECT_TRUE(shown(hwnd(u"F.T.Q")));
    EXPECT_EQ(qw_get_focus(), hwnd(u"F.T.Q.E"));
    EXPECT_TRUE(gui_tab_page_current(guibars_index(u"F.T.Q.E")));
    QwRect area{}, page = gui_window_rect_in(t, hwnd(u"F.T.Q"));
    qw_get_client_rect(t, &area);
    tab_adjust_rect(t, &area);
    EXPECT_EQ(page.left, area.left);
    EXPECT_EQ(page.bottom, area.bottom);
    // Hidden, the first tab goes; shown again it comes back first.
    uint8_t *ar = gui_object_get(a);
    gui_rec_set_u32(ar, GREC_FLAGS, gui_rec_flags(ar) & ~GF_VISIBLE);
    tab_show_button(a);
    EXPECT_EQ(tab_item_of_button(t, a), -1);
    EXPECT_EQ(tab_item_of_button(t, c), 1);
    ar = gui_object_get(a);
    gui_rec_set_u32(ar, GREC_FLAGS, gui_rec_flags(ar) | GF_VISIBLE);
    tab_show_button(a);
    EXPECT_EQ(tab_item_of_button(t, a), 0);
    EXPECT_EQ(tab_item_of_button(t, c), 2);
    // Rebinding the current page to the third tab makes that tab current.
    ASSERT_TRUE(guibars_run({u"'F.T.Q'⎕WS'TabObj' 'F.T.C'"}).empty());
    EXPECT_EQ(tab_current_button(tc), c);
    EXPECT_TRUE(shown(hwnd(u"F.T.Q")));
    // ⎕EX of a TabButton deletes its tab.
    ASSERT_TRUE(guibars_run({u"⎕EX'F.T.A'"}).empty());
    EXPECT_EQ(qw_send(t, TCM_GETITEMCOUNT, 0, 0), 2);
    EXPECT_EQ(tab_item_of_button(t, a), -1);
}

// A TabButton's tab shows the image of its ImageIndex (less ⎕IO) from the TabControl's list,
// at creation and when ImageIndex is set; a button without one has none.
TEST_F(GuiBars, TabButtonImagesFromImageIndex) {
    ASSERT_TRUE(guibars_run({u"'IL'⎕WC'ImageList'('Size' 16 16)", u"'IL.B1'⎕WC'Bitmap'('CBits'(16 16⍴255))",
                             u"'IL.B2'⎕WC'Bitmap'('CBits'(16 16⍴65280))",
                             u"'F.T'⎕WC'TabControl'('Size' 150 280)('ImageListObj' 'IL')",
                             u"'F.T.A'⎕WC'TabButton'('Caption' 'One')('ImageIndex' 2)",
                             u"'F.T.B'⎕WC'TabButton'('Caption' 'Two')"})
                    .empty());
    QwHwnd t = hwnd(u"F.T");
    auto image_of = [&](int64_t item) {
        QwTcItem rec{TCIF_IMAGE, 0, 0, nullptr, 0, 0, 0};
        qw_send(t, TCM_GETITEMW, (uint64_t)item, (int64_t)(intptr_t)&rec);
        return rec.image;
    };
    EXPECT_EQ(image_of(0), 1);
    EXPECT_EQ(image_of(1), -1);
    ASSERT_TRUE(guibars_run({u"'F.T.A'⎕WS'ImageIndex' 1", u"'F.T.B'⎕WS'ImageIndex' 2"}).empty());
    EXPECT_EQ(image_of(0), 0);
    EXPECT_EQ(image_of(1), 1);
    // Drawn in each tab.
    gui_flush_pending_updates(0);  // the new windows shown
    qw_invalidate_rect(t, nullptr, true);
    qw_update_window(t);
    for (int64_t i = 0; i < 2; i++) {
        QwRect r{};
        ASSERT_EQ(qw_send(t, TCM_GETITEMRECT, (uint64_t)i, (int64_t)&r), 1);
        int images = 0;
        for (const QwDraw &d : qw_display_list(t))
            if (d.kind == QW_DRAW_IMAGE && d.box.left >= r.left && d.box.right <= r.right) images++;
        EXPECT_GT(images, 0) << i;
    }
}

// What a Splitter's split holds, read from its bar: the flags the request gave, the width
// code, the effective position and the id.
struct GuiBarsSplit {
    uint32_t flags;
    int32_t thickness, position, id;
};
static GuiBarsSplit guibars_split(QwHwnd bar) {
    GuiBarsSplit q{};
    qw_send(bar, SPLIT_BAR_GET_FLAGS, 0, (int64_t)&q.flags);
    q.flags &= SPLIT_VERTICAL | SPLIT_HIDDEN | SPLIT_FAR_EDGE;
    qw_send(bar, SPLIT_BAR_GET_WIDTH, 0, (int64_t)&q.thickness);
    qw_send(bar, SPLIT_BAR_GET_POSITION, 0, (int64_t)&q.position);
    q.id = (int32_t)qw_send(bar, SPLIT_BAR_GET_ID, 0, 0);
    return q;
}

// A Splitter's request: the thickness from the pixel width of a visible vertical bar, from the
// pixel height of a hidden one, -1 when not given; the bar centred in the parent's client area;
// the bar window stored and bound. The split objects' names are read in the caller's space.
TEST_F(GuiBars, SplitterRequests) {
    ASSERT_TRUE(guibars_run({u"'F.A'⎕WC'Edit'('Posn' 0 0)('Size' 200 100)",
                             u"'F.B'⎕WC'Edit'('Posn' 0 110)('Size' 200 100)"}).empty());
    const struct {
        const char16_t *props;
        uint32_t flags;
        int32_t thickness, x;
    } cases[] = {
        {u"('Style' 'Vert')('Size' 200 6)", 1, 6, 149},
        {u"('Style' 'Vert')('Size' 100 6)('Visible' 0)", 3, 100, 149},
        {u"('Style' 'Vert')", 1, -1, 149},
        {u"('Style' 'Vert')('Posn' 0 40)", 1, -1, 41},
    };
    int n = 0;
    for (const auto &c : cases) {
        std::u16string name = u"F.S" + std::u16string(1, (char16_t)(u'a' + n++));
        SCOPED_TRACE(std::string(name.begin(), name.end()));
        ASSERT_TRUE(guibars_run({u"'" + name + u"'⎕WC'Splitter'('SplitObj1' 'F.A')('SplitObj2' 'F.B')" + c.props}).empty());
        Word s = guibars_index(name.c_str());
        uint64_t w = gui_rec_u64(gui_object_get(s), GREC_OS_HANDLE);
        ASSERT_NE(w, 0u);
        const GuiBarsSplit q = guibars_split((QwHwnd)w);
        EXPECT_EQ(q.flags, c.flags);
        EXPECT_EQ(q.thickness, c.thickness);
        EXPECT_EQ(q.position, c.x);
        EXPECT_EQ(q.id, (int32_t)s);
        EXPECT_EQ(gui_window_object(w), s);
        // Each case alone in the form: its bar and its area go with it.
        ASSERT_TRUE(guibars_run({u"⎕EX'" + name + u"'"}).empty());
        EXPECT_FALSE(qw_is_window((QwHwnd)w));
        EXPECT_EQ(splitter_areas(hwnd(u"F")), nullptr);
    }
    EXPECT_EQ(guibars_run({u"'F.X'⎕WC'Splitter'('SplitObj1' 'F.A')('SplitObj2' 'Nothing')"}), std::vector<int>{11});
}

// A Splitter's bar is a split of its form's tree: its panes are the SplitObj windows, its
// BCol paints it and reads back from the bar (3048); moving it with ⎕WS moves the panes.
TEST_F(GuiBars, SplitterBarOfTheFormsTree) {
    ASSERT_TRUE(guibars_run({u"'F.A'⎕WC'SubForm'('Posn' 0 0)('Size' 200 100)",
                             u"'F.B'⎕WC'SubForm'('Posn' 0 150)('Size' 200 150)",
                             u"'F.S'⎕WC'Splitter'('SplitObj1' 'F.A')('SplitObj2' 'F.B')('Style' 'Vert')('BCol' 255 0 0)"})
                    .empty());
    QwHwnd bar = hwnd(u"F.S"), form = hwnd(u"F");
    ASSERT_NE(split_bar_node(bar), nullptr);
    uint64_t panes[2] = {0, 0};
    ASSERT_EQ(qw_send(bar, SPLIT_BAR_GET_PANES, 0, (int64_t)panes), 1);
    EXPECT_EQ(panes[0], hwnd(u"F.A"));
    EXPECT_EQ(panes[1], hwnd(u"F.B"));
    EXPECT_EQ(qw_send(form, SPLIT_MSG_COUNT_BARS, 0, 0), 1);
    uint32_t colour = 0;
    ASSERT_EQ(qw_send(bar, SPLIT_BAR_GET_COLOUR, 0, (int64_t)&colour), 1);
    EXPECT_EQ(colour, 0x0000FFu);
    qw_update_window(bar);
    QwHdc dc = qw_get_dc(bar);
    EXPECT_EQ(qwt_dc_pixel(dc, 1, 10), 0x0000FFu);
    qw_release_dc(bar, dc);
    ASSERT_TRUE(guibars_run({u"'F.S'⎕WS'Posn' 0 60"}).empty());
    int32_t at = 0;
    qw_send(bar, SPLIT_BAR_GET_POSITION, 0, (int64_t)&at);
    EXPECT_EQ(at, 61);
    QwRect b = gui_window_rect_in(form, hwnd(u"F.B"));
    EXPECT_EQ(b.left, 63);
    ASSERT_TRUE(guibars_run({u"⎕EX'F.S'"}).empty());
    EXPECT_FALSE(qw_is_window(bar));
    EXPECT_EQ(qw_send(form, SPLIT_MSG_COUNT_BARS, 0, 0), 0);
    EXPECT_EQ(splitter_areas(form), nullptr);
}

// A new bar is centred in the parent's client area less the areas of the splitters already
// there; a splitter that goes takes its area with it.
TEST_F(GuiBars, SplitterAreasOfOtherSplitters) {
    ASSERT_TRUE(guibars_run({u"'F.A'⎕WC'Edit'('Posn' 0 0)('Size' 200 100)",
                             u"'F.B'⎕WC'Edit'('Posn' 0 110)('Size' 200 100)",
                             u"'F.S1'⎕WC'Splitter'('SplitObj1' 'F.A')('SplitObj2' 'F.B')('Style' 'Vert')"}).empty());
    QwHwnd form = hwnd(u"F");
    const SplitterAreas *taken = splitter_areas(form);
    ASSERT_NE(taken, nullptr);
    ASSERT_EQ(taken->count, 1);
    EXPECT_EQ(taken->bar[0], hwnd(u"F.S1"));
    EXPECT_EQ(guibars_split(hwnd(u"F.S1")).position, 149);  // the form's 300 pixels: a bar over 148..151
    // The right part (150..300) is the larger: the next vertical bar is centred there.
    ASSERT_TRUE(guibars_run({u"'F.S2'⎕WC'Splitter'('SplitObj1' 'F.A')('SplitObj2' 'F.B')('Style' 'Vert')"}).empty());
    EXPECT_EQ(guibars_split(hwnd(u"F.S2")).position, 225);
    ASSERT_EQ(splitter_areas(form)->count, 2);
    // The vertical bands narrow the area sideways only: a horizontal bar keeps the middle height.
    ASSERT_TRUE(guibars_run({u"'F.S3'⎕WC'Splitter'('SplitObj1' 'F.A')('SplitObj2' 'F.B')('Style' 'Horz')"}).empty());
    QwRect client{};
    qw_get_client_rect(form, &client);
    int32_t top = (client.top + client.bottom - 3) / 2;
    EXPECT_EQ(guibars_split(hwnd(u"F.S3")).position, (2 * top + 3) / 2);
    ASSERT_TRUE(guibars_run({u"⎕EX'F.S1' 'F.S3'"}).empty());
    ASSERT_EQ(splitter_areas(form)->count, 1);
    EXPECT_EQ(splitter_areas(form)->bar[0], hwnd(u"F.S2"));
    ASSERT_TRUE(guibars_run({u"'F.S4'⎕WC'Splitter'('SplitObj1' 'F.A')('SplitObj2' 'F.B')('Style' 'Vert')"}).empty());
    EXPECT_EQ(guibars_split(hwnd(u"F.S4")).position, 111);  // left of the bar over 224..227
}

// Removing an area: a band from edge to edge keeps the larger part (the far one on a tie); an
// area that crosses only part of the rectangle leaves it whole.
TEST(GuiSplitterClip, Parts) {
    const struct {
        QwRect area, expected;
    } cases[] = {
        {{40, 0, 43, 100}, {43, 0, 100, 100}},    // vertical band on the left
        {{70, 0, 73, 100}, {0, 0, 70, 100}},      // on the right
        {{0, 10, 100, 20}, {0, 20, 100, 100}},    // horizontal band near the top
        {{0, 90, 100, 95}, {0, 0, 100, 90}},      // near the bottom
        {{40, 10, 43, 60}, {0, 0, 100, 100}},     // part of the height only
        {{200, 0, 210, 100}, {0, 0, 100, 100}},   // outside
    };
    for (const auto &c : cases) {
        QwRect r{0, 0, 100, 100};
        splitter_clip(&c.area, &r);
        EXPECT_EQ(r.left, c.expected.left);
        EXPECT_EQ(r.top, c.expected.top);
        EXPECT_EQ(r.right, c.expected.right);
        EXPECT_EQ(r.bottom, c.expected.bottom);
    }
}

// A ColorButton's palettes: DefaultColors as palette 0 in a grid of its columns and rows (4 for
// an empty dimension), CustomColors as palette 1.
TEST_F(GuiBars, ColorButtonPalettes) {
    ASSERT_TRUE(guibars_run({u"'F.C'⎕WC'ColorButton'('DefaultColors'(2 4⍴(255 0 0)(0 255 0)(0 0 255)(1 2 3)))"
                             u"('CustomColors'(1 2⍴(9 9 9)(0 0 1)))"}).empty());
    QwHwnd w = hwnd(u"F.C");
    ASSERT_NE(w, 0u);
    EXPECT_EQ(gui_window_object(w), guibars_index(u"F.C"));
    EXPECT_EQ(qw_get_window_long(w, GWL_WNDPROC), (int64_t)gui_common_control_proc);
    std::vector<QwColor> palette(16), custom(16);
    EXPECT_EQ(colour_button_get(w, 0, palette.data()), 2u << 16 | 4u);  // 2 rows of 4
    EXPECT_EQ(colour_button_get(w, 1, custom.data()), 0x10002u);
    EXPECT_EQ(palette[0], 255u);
    EXPECT_EQ(palette[3], 1u | 2u << 8 | 3u << 16);
    EXPECT_EQ(custom[0], 0x090909u);
    EXPECT_EQ(custom[1], 0x010000u);
    ASSERT_TRUE(guibars_run({u"'F.D'⎕WC'ColorButton'('DefaultColors'(0 0⍴⊂0 0 0))"}).empty());
    EXPECT_EQ(colour_button_get(hwnd(u"F.D"), 0, nullptr), 4u << 16 | 4u);
    // CurrentColor set from APL is the colour its swatch is drawn in
    ASSERT_TRUE(guibars_run({u"'F.C'⎕WS'CurrentColor'(10 20 30)"}).empty());
    ASSERT_EQ(colour_button_record(w)->colour, QW_RGB(10, 20, 30));
    qw_invalidate_rect(w, nullptr, true);
    qw_update_window(w);
    QwRect c;
    qw_get_client_rect(w, &c);
    QwRect swatch = colour_button_swatch(c, colour_button_record(w)->style);
    QwHdc dc = qw_get_dc(w);
    EXPECT_EQ(qw_get_pixel(dc, swatch.left + 2, (swatch.top + swatch.bottom) / 2), QW_RGB(10, 20, 30));
    qw_release_dc(w, dc);
}

// The date a picker shows: its day number and hour; -1 for none.
std::pair<int32_t, int32_t> guibars_picker_date(QwHwnd w) {
    QwSystemTime t{};
    if (qw_send(w, DTM_GETSYSTEMTIME, 0, (int64_t)(intptr_t)&t) != GDT_VALID) return {-1, -1};
    return {comctl_day_number(t), t.wHour};
}

// A Calendar: the day-state style, and one month's size centred in the parent's client area
// when neither Size nor Posn is given. A DateTimePicker made with no date (an empty DateTime) is
// a DOMAIN ERROR from "w3create"; one with a date shows it, one without a DateTime is made.
TEST_F(GuiBars, CalendarAndDatePicker) {
    ASSERT_TRUE(guibars_run({u"'F.K'⎕WC'Calendar'"}).empty());
    QwHwnd k = hwnd(u"F.K");
    EXPECT_EQ(guibars_style(k) & 0x44010001u, 0x44010001u);
    QwRect need{0, 0, QW_MONTH_WIDTH, QW_MONTH_HEIGHT}, at{};
    qw_adjust_window_rect_ex(&need, guibars_style(k), false, guibars_ex_style(k));
    qw_get_window_rect(k, &at);
    QwPoint origin{at.left, at.top};
    qw_screen_to_client(hwnd(u"F"), &origin);
    EXPECT_EQ(qw_rect_width(at), qw_rect_width(need));
    EXPECT_EQ(qw_rect_height(at), qw_rect_height(need));
    EXPECT_EQ(origin.x, (300 - qw_rect_width(need)) / 2);
    EXPECT_EQ(origin.y, (200 - qw_rect_height(need)) / 2);
    ASSERT_TRUE(guibars_run({u"'F.K2'⎕WC'Calendar'('Posn' 100 250)"}).empty());
    qw_get_window_rect(hwnd(u"F.K2"), &at);
    EXPECT_EQ(qw_rect_width(at), 300 - 250) << "a width not given is pulled inside the parent";
    HarnessError e = harness_error(u"'F.D'⎕WC'DateTimePicker'('DateTime' ⍬)");
    EXPECT_EQ(e.number, 11u);
    EXPECT_EQ(e.source, "w3create");
    EXPECT_EQ(guibars_index(u"F.D"), 0);
    ASSERT_TRUE(guibars_run({u"'F.D'⎕WC'DateTimePicker'('DateTime' (36525 12 0 0))"}).empty());
    EXPECT_NE(hwnd(u"F.D"), 0u);
    EXPECT_EQ(guibars_picker_date(hwnd(u"F.D")), std::make_pair(36525, 12));
    ASSERT_TRUE(guibars_run({u"'F.E'⎕WC'DateTimePicker'"}).empty());
    EXPECT_NE(hwnd(u"F.E"), 0u);
}

// What a control keeps in its record's tail: a Scroll's range, position and page, a List's
// column width, a ToolControl's BitmapSize (its default: ⎕WC takes none), the date fields of a
// Calendar and a DateTimePicker. The window made by ⎕WC and the one made again on a rebuild (no ⎕WC batch)
// get the same (what ⎕WS left); an Edit with HasClearButton (not Multi) gets the
// themed frame, an UpDown its acceleration table, a Combo its drop-down height.
// Under visual styles an Edit with HasClearButton shows the button at its right end: a click on
// it empties the field; a read-only one shows none. A themed border replaces the client edge and
// is drawn focused, hot or plain.
TEST_F(GuiBars, ClearButtonsAndThemedBordersUnderVisualStyles) {
    qwt_theme_recording(true);
    ASSERT_TRUE(guibars_run({u"'F.E'⎕WC'Edit'('HasClearButton' 1)('Text' 'abc')('Size' 24 160)",
                             u"'F.R'⎕WC'Edit'('HasClearButton' 1)('ReadOnly' 1)('Text' 'xyz')('Size' 24 160)"})
                    .empty());
    QwHwnd e = hwnd(u"F.E"), ro = hwnd(u"F.R");
    QwRect b, w, c;
    ASSERT_TRUE(theme_clear_button_rect(e, &b));
    qw_get_window_rect(e, &w);
    qw_get_client_rect(e, &c);
    EXPECT_EQ(b.right - b.left, b.bottom - b.top) << "a square as high as the client";
    EXPECT_LT(c.right, w.right - w.left - (b.right - b.left) + 1) << "the client narrowed by the button";
    auto at = [](const QwRect &win, const QwRect &button) {
        int32_t x = win.left + (button.left + button.right) / 2, y = win.top + (button.top + button.bottom) / 2;
        return (int64_t)(uint16_t)x | (int64_t)(uint16_t)y << 16;
    };
    int64_t lp = at(w, b);
    EXPECT_EQ(qw_send(e, WM_NCHITTEST, 0, lp), (int64_t)HTBORDER);
    qw_send(e, WM_NCLBUTTONDOWN, HTBORDER, lp);
    qw_send(e, WM_NCLBUTTONUP, HTBORDER, lp);
    char16_t text[16] = u"?";
    qw_get_window_text(e, text, 16);
    EXPECT_EQ(std::u16string(text), u"");
    EXPECT_EQ(guibars_run({u"⍴F.E.Text"}).size(), 0u);
    QwRect rb;
    EXPECT_FALSE(theme_clear_button_rect(ro, &rb));
    QwRect rw;
    qw_get_window_rect(ro, &rw);
    EXPECT_NE(qw_send(ro, WM_NCHITTEST, 0, at(rw, b)), (int64_t)HTBORDER);
    qw_get_window_text(ro, text, 16);
    EXPECT_EQ(std::u16string(text), u"xyz");

    // The themed border: the EDIT theme's border part in state 1, 3 focused.
    QwHwnd f = qw_create_window(WS_EX_CLIENTEDGE, u"Edit", u"", WS_CHILD | WS_VISIBLE | WS_BORDER, 0, 0, 100, 24,
                                hwnd(u"F"), 77, 0);
    theme_subclass_border(f);
    EXPECT_EQ(qw_get_window_long(f, GWL_EXSTYLE) & WS_EX_CLIENTEDGE, 0);
    EXPECT_EQ(qw_get_window_long(f, GWL_STYLE) & WS_BORDER, 0);
    qw_get_window_rect(f, &w);
    qw_get_client_rect(f, &c);
    EXPECT_EQ(c.right, w.right - w.left - 2);
    auto border_states = [&] {
        std::vector<uint32_t> states;
        for (const QwDraw &d : qwtest_of_kind(qw_display_list(f), QW_DRAW_THEME))
            if (d.text == u"EDIT" && d.edge == 6) states.push_back(d.flags);
        return states;
    };
    qw_set_cursor_pos(w.right + 50, w.bottom + 50);
    qw_send(f, WM_NCPAINT, 1, 0);
    ASSERT_FALSE(border_states().empty());
    EXPECT_EQ(border_states().back(), 1u);
    qw_set_cursor_pos(w.left + 5, w.top + 5);
    qw_send(f, WM_NCPAINT, 1, 0);
    EXPECT_EQ(border_states().back(), 2u) << "the mouse over it";
    qw_send(f, THEME_MSG_DRAW_FOCUSED, 0, 0);
    EXPECT_EQ(border_states().back(), 3u);
    qw_destroy_window(f);

    // Without visual styles neither is installed: the field keeps its edge.
    qwt_theme_recording(false);
    QwHwnd g = qw_create_window(WS_EX_CLIENTEDGE, u"Edit", u"", WS_CHILD | WS_VISIBLE, 0, 0, 100, 24, hwnd(u"F"), 78, 0);
    theme_subclass_border(g);
    theme_subclass_frame(g);
    EXPECT_NE(qw_get_window_long(g, GWL_EXSTYLE) & WS_EX_CLIENTEDGE, 0);
    EXPECT_EQ(wprop_get(g, THEME_PROP_BORDER), 0u);
    EXPECT_EQ(wprop_get(g, THEME_PROP_CLEAR), 0u);
    qw_destroy_window(g);
}

TEST_F(GuiBars, ClassFieldsOutliveTheWindow) {
    ASSERT_TRUE(guibars_run({u"'F.S'⎕WC'Scroll'('Range' 50)('Thumb' 7)('PageSize' 5)",
                             u"'F.T'⎕WC'ToolControl'",
                             u"'F.K'⎕WC'Calendar'('SelDate' 73000)",
                             u"'F.D'⎕WC'DateTimePicker'('DateTime' (36525 12 0 0))",
                             u"'F.E'⎕WC'Edit'('HasClearButton' 1)",
                             u"'F.M'⎕WC'Edit'('HasClearButton' 1)('Style' 'Multi')",
                             u"'F.U'⎕WC'UpDown'",
                             u"'F.C'⎕WC'Combo'('Posn' 0 0)('Size' 40 100)",
                             u"'F.L'⎕WC'List'('MultiColumn' 1)('ColumnWidth' 80)"})
                    .empty());
    auto scroll_info = [] {
        QwScrollInfo si{SIF_ALL, 0, 0, 0, 0, 0};
        EXPECT_TRUE(qw_get_scroll_info(hwnd(u"F.S"), SB_CTL, &si));
        return std::vector<int32_t>{si.min, si.max, si.pos, (int32_t)si.page};
    };
    auto bitmap_size = [] {
        int64_t size = -1;
        for (const QwShellMsg &m : qwt_shell_messages(hwnd(u"F.T")))
            if (m.msg == 0x420) size = m.lp;  // TB_SETBITMAPSIZE
        return size;
    };
    EXPECT_EQ(scroll_info(), (std::vector<int32_t>{1, 50, 7, 5}));
    EXPECT_NE(gui_attach_record(hwnd(u"F.S")), nullptr) << "anchored";
    EXPECT_EQ(bitmap_size(), 16 | 16 << 16);
    EXPECT_EQ(guibars_picker_date(hwnd(u"F.D")), std::make_pair(36525, 12));
    EXPECT_EQ(gui_rec_u32(guitest_rec(guibars_index(u"F.K")), GREC_DATE_FIELDS), 73000u);
    EXPECT_EQ(wprop_get(hwnd(u"F.E"), THEME_PROP_CLEAR), 0u) << "no clear button without visual styles";
    // The UpDown's acceleration table from its default Limits (0 to 2147483647) and Step 1: 30
    // doublings of the step reach a quarter of the range.
    EXPECT_EQ(qw_send(hwnd(u"F.U"), UDM_GETACCEL, 0, 0), 30);
    uint8_t *combo = guitest_rec(guibars_index(u"F.C"));
    // Made with the 10 rows of a list without Items, whatever height was given.
    EXPECT_EQ((int32_t)gui_rec_u32(combo, GREC_COMBO_ROWS), 10);
    EXPECT_EQ((int32_t)gui_rec_u32(combo, GREC_DROP_HEIGHT), 10 * (char_cell(combo) >> 16));

    ASSERT_TRUE(guibars_run({u"'F.S'⎕WS('Range' 60)('Thumb' 8)('PageSize' 6)", u"'F.L'⎕WS'ColumnWidth' 90",
                             u"'F.D'⎕WS'DateTime' (36526 5 0 0)"})
                    .empty());
    ctl_services_forget();
    for (const char16_t *name : {u"F.S", u"F.T", u"F.D", u"F.K", u"F.L"}) {
        Word index = guibars_index(name);
        qw_destroy_window(hwnd(name));
        gui_rec_set_u64(guitest_rec(index), GREC_HWND, 0);
        ASSERT_TRUE(gui_class_create(index, 0));
        ASSERT_NE(hwnd(name), 0u);
    }
    EXPECT_EQ(scroll_info(), (std::vector<int32_t>{1, 60, 8, 6})) << "as ⎕WS left them";
    EXPECT_EQ(bitmap_size(), 16 | 16 << 16);
    EXPECT_EQ(guibars_picker_date(hwnd(u"F.D")), std::make_pair(36526, 5));
    EXPECT_EQ(gui_rec_u32(guitest_rec(guibars_index(u"F.K")), GREC_DATE_FIELDS), 73000u);
    EXPECT_EQ(qwt_listbox_column_width(hwnd(u"F.L")), 90);
}
