// The setter's geometry, window-state and docking rules: what each stages, and the errors with
// their messages.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "err.h"
#include "app.h"
#include "gui/create/create.h"
#include "gui/destroy/destroy.h"
#include "gui/events/forms.h"
#include "gui/geometry/initrect.h"
#include "gui/geometry/layout.h"
#include "gui/geometry/rects.h"
#include "gui/geometry/relayout.h"
#include "gui/glue.h"
#include "gui/grafx/measure.h"
#include "gui/grafx/pixcache.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/props/setter.h"
#include "gui/props/colours.h"
#include "gui/props/coords.h"
#include "gui/vocab.h"
#include "gui/windows/attach.h"
#include "gui/windows/repaint.h"
#include "gui/windows/winutil.h"
#include "guitest.h"
#include "host/controls/comctl.h"
#include "host/controls/toolbar.h"
#include "host/draw/syscolor.h"
#include "host/draw/dc.h"
#include "host/draw/text.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "host/draw/syscolor.h"
#include "session/winhelp.h"
#include "sysfns/errtext.h"
#include "testheap.h"

namespace {

const int GUIGEOM_LABEL = 5, GUIGEOM_RECT = 22;

struct GuiGeom : ::testing::Test {
    void SetUp() override {
        guitest_begin();
        memset(GivenPropertyFlags, 0, sizeof GivenPropertyFlags);
    }
    void TearDown() override {
        slot_release(&gui_property_value());
        memset(GivenPropertyFlags, 0, sizeof GivenPropertyFlags);
        guitest_end();
    }
};

void guigeom_reset(int cls, Word parent = GUI_ROOT) { gui_props_reset_defaults(cls, GuiClassTable[cls].kind, parent); }

Word *guigeom_ints(std::vector<int64_t> v) { return testheap_int_array(ET_INT32, v); }
Word *guigeom_text(const char *s) { return pk_vector_from_str8(s); }
Word *guigeom_nested(std::initializer_list<Word *> items) {
    Word *v = ws_alloc_array(ET_POINTER, 1, items.size());
    Word i = 0;
    for (Word *p : items) ws_array_data(v)[i++] = ws_word(p);
    return v;
}

// Sets a property (by name for the staged class, or a number) from a value (taken over); answers
// the error number, 0 when none.
uint32_t guigeom_set(int property, Word *value) {
    slot_release(&gui_property_value());
    gui_property_value() = ws_word(value);
    AplErr e = apl_catch([&] { gui_set_property(property, 0); });
    return e.raised ? e.number : 0;
}
uint32_t guigeom_set(const char16_t *name, Word *value) {
    int p = gui_prop_number(name, gui_staging.cls, 0xFF, false);
    EXPECT_GE(p, 0);
    return guigeom_set(p, value);
}
std::u16string guigeom_message() { return dmx_last_message(); }

// ---- Position and size ----

TEST_F(GuiGeom, PositionAndSize) {
    guigeom_reset(GC_FORM);
    float x = gui_staging.posn[1];
    EXPECT_EQ(guigeom_set(u"Posn", testheap_int_scalar(10)), 0u);
    EXPECT_EQ(gui_staging.posn[0], 10.0f);
    EXPECT_EQ(gui_staging.posn[1], x);
    EXPECT_EQ(guigeom_set(u"Size", guigeom_nested({guigeom_ints({}), testheap_int_scalar(100)})), 0u);
    EXPECT_EQ(gui_staging.size[0], 32765.0f);
    EXPECT_EQ(gui_staging.size[1], 100.0f);
    EXPECT_EQ(guigeom_set(179, guigeom_ints({7, 8})), 0u);
    EXPECT_EQ(gui_staging.size[1], 8.0f);

    struct Case {
        int property;
        std::vector<int64_t> value;
        uint32_t error;
    } cases[] = {
        {20, {-1, 100}, EN_DOMAIN}, {20, {1, 2, 3}, EN_LENGTH},   {20, {5}, EN_LENGTH},
        {20, {-40000, 1}, EN_DOMAIN}, {20, {40000, 1}, EN_DOMAIN}, {17, {32766}, EN_DOMAIN},
        {17, {-32768, 0}, EN_LIMIT}, {17, {1, 2, 3}, EN_LENGTH},  {17, {32765, -32767}, 0},
        {60, {3, 4}, 0},        {60, {1, 2, 3}, EN_LENGTH}, {61, {-1}, EN_DOMAIN},
        {61, {40000}, EN_LIMIT},    {289, {1, 2, 3}, EN_LENGTH}, {289, {40000}, EN_LIMIT},
    };
    for (const Case &c : cases)
        EXPECT_EQ(guigeom_set(c.property, guigeom_ints(c.value)), c.error) << c.property;
    EXPECT_EQ(gui_staging.real_size[0], 3);
    EXPECT_EQ(guigeom_set(60, testheap_int_scalar(3)), (uint32_t)EN_RANK);

    // Rows after Size in one batch: the height is given up again.
    guigeom_reset(GC_COMBO);
    EXPECT_EQ(guigeom_set(u"Size", guigeom_ints({50, 100})), 0u);
    EXPECT_EQ(guigeom_set(61, testheap_int_scalar(5)), 0u);
    EXPECT_EQ(gui_staging.rows, 5);
    EXPECT_EQ(gui_staging.size[0], 32765.0f);
    EXPECT_EQ(gui_staging.size[1], 100.0f);

    // A Font's Size is its height; a drawn object's sizes are kept as given.
    guigeom_reset(GC_FONT);
    EXPECT_EQ(guigeom_set(u"Size", testheap_int_scalar(14)), 0u);
    EXPECT_EQ(gui_staging.height, 14);
    guigeom_reset(GUIGEOM_RECT);
    EXPECT_EQ(guigeom_set(20, guigeom_ints({1, 2, 3})), 0u);
    EXPECT_EQ(ws_array_count(ws_ptr(*gui_stage_slot(9))), 3u);
}

TEST_F(GuiGeom, CoordAttachAndScrolls) {
    guigeom_reset(GC_BUTTON);
    EXPECT_EQ(guigeom_set(59, guigeom_text("realpixel")), 0u);
    EXPECT_EQ(gui_staging.coord, 6);
    EXPECT_EQ(guigeom_set(59, guigeom_text("Cell")), (uint32_t)EN_DOMAIN);
    EXPECT_EQ(guigeom_set(59, guigeom_text("Inch")), (uint32_t)EN_DOMAIN);
    EXPECT_EQ(guigeom_message(), u"Invalid Coord Type: Inch");
    for (const char *c : {"Pixel", "ScaledPixel", "RealPixel"}) EXPECT_EQ(guigeom_set(164, guigeom_text(c)), 0u) << c;
    for (const char *c : {"Prop", "User", "Inherit"}) EXPECT_EQ(guigeom_set(164, guigeom_text(c)), (uint32_t)EN_DOMAIN) << c;
    Word form = guitest_create(GC_FORM, GUI_ROOT);
    Word grid = guitest_create(GC_GRID, form);
    guigeom_reset(GC_BUTTON, grid);
    EXPECT_EQ(guigeom_set(59, guigeom_text("Cell")), 0u);
    EXPECT_EQ(gui_staging.coord, 4);
    guigeom_reset(GC_BUTTON, form);
    EXPECT_EQ(guigeom_set(59, guigeom_text("Cell")), (uint32_t)EN_DOMAIN);

    EXPECT_EQ(guigeom_set(u"Attach", guigeom_nested({guigeom_text("Top"), guigeom_text("Left"), guigeom_text("bottom"),
                                                     guigeom_text("Right")})), 0u);
    EXPECT_EQ(std::vector<int>(gui_staging.attach, gui_staging.attach + 4), (std::vector<int>{255, 255, 1, 1}));
    EXPECT_EQ(gui_staging.attach_given, 1);
    EXPECT_EQ(guigeom_set(u"Attach", guigeom_nested({guigeom_text("Top"), guigeom_text("Left"), guigeom_text("Top")})),
              (uint32_t)EN_LENGTH);
    EXPECT_EQ(guigeom_set(u"Attach", guigeom_nested({guigeom_text("Top"), guigeom_text("Middle"), guigeom_text("Top"),
                                                     guigeom_text("Top")})), (uint32_t)EN_DOMAIN);
    EXPECT_EQ(guigeom_message(), u"Invalid Attachment: Middle");
    EXPECT_EQ(guigeom_set(u"Attach", guigeom_text("None")), (uint32_t)EN_DOMAIN);
    EXPECT_EQ(guigeom_message(), u"Invalid Attachment: N");

    EXPECT_EQ(guigeom_set(135, testheap_int_scalar(256)), (uint32_t)EN_NONCE);
    EXPECT_EQ(guigeom_set(136, testheap_int_scalar(-3)), (uint32_t)EN_NONCE);
    EXPECT_EQ(guigeom_set(135, testheap_int_scalar(-2)), 0u);
    EXPECT_EQ(gui_staging.vscroll, -2);
    EXPECT_EQ(guigeom_set(433, testheap_int_scalar(0)), (uint32_t)EN_DOMAIN);
    EXPECT_EQ(guigeom_set(434, testheap_int_scalar(2)), 0u);
    EXPECT_EQ(gui_staging.hscroll_group, 2);
    EXPECT_EQ(guigeom_set(423, testheap_int_scalar(3)), 0u);
    EXPECT_EQ(gui_staging.tab_index, 2);  // less ⎕IO
    guigeom_reset(GC_GRID, form);
    EXPECT_EQ(guigeom_set(135, testheap_int_scalar(-3)), 0u);
    EXPECT_EQ(gui_staging.vscroll, -3);
}

// ---- Window state and frame ----

TEST_F(GuiGeom, StateAndFrame) {
    auto state = [] { return (gui_staging.flags >> 16) & 3; };
    guigeom_reset(GC_BUTTON);
    EXPECT_EQ(guigeom_set(64, testheap_int_scalar(5)), 0u);
    EXPECT_EQ(state(), 1u);
    EXPECT_EQ(guigeom_set(64, testheap_int_scalar(2)), (uint32_t)EN_DOMAIN);
    for (int cls : {(int)GC_BUTTON, (int)GC_FORM, (int)GC_SUBFORM}) {
        guigeom_reset(cls);
        EXPECT_EQ(guigeom_set(64, testheap_int_scalar(3)), (uint32_t)EN_DOMAIN) << cls;
    }
    guigeom_reset(GC_FORM);
    EXPECT_EQ(guigeom_set(64, testheap_int_scalar(2)), 0u);
    EXPECT_EQ(state(), 2u);

    guigeom_reset(GUIGEOM_LABEL);
    EXPECT_EQ(guigeom_set(67, testheap_int_scalar(2)), (uint32_t)EN_DOMAIN);
    EXPECT_EQ(guigeom_set(67, testheap_int_scalar(1)), 0u);
    EXPECT_EQ((gui_staging.flags >> 2) & 3, 1u);
    guigeom_reset(GC_SUBFORM);
    EXPECT_EQ(guigeom_set(67, testheap_int_scalar(3)), (uint32_t)EN_DOMAIN);
    EXPECT_EQ(guigeom_set(67, testheap_int_scalar(-1)), (uint32_t)EN_DOMAIN);

    // Border 2 on a Form: a dialog frame, unless the batch asks for the parts itself.
    guigeom_reset(GC_FORM);
    gui_staging.flags |= 0xC02;
    EXPECT_EQ(guigeom_set(67, testheap_int_scalar(2)), 0u);
    EXPECT_EQ(gui_staging.flags & 0xC02, 0u);
    EXPECT_EQ((gui_staging.flags >> 21) & 15, 7u);
    guigeom_reset(GC_FORM);
    GivenPropertyFlags[145] = GivenPropertyFlags[195] = 1;  // MaxButton and EdgeStyle in the batch
    EXPECT_EQ(guigeom_set(145, testheap_take_shared(1)), 0u);
    EXPECT_EQ(guigeom_set(195, guigeom_text("Plinth")), 0u);
    EXPECT_EQ(guigeom_set(67, testheap_int_scalar(2)), 0u);
    EXPECT_EQ(gui_staging.flags & 0x800, 0x800u);
    EXPECT_EQ((gui_staging.flags >> 21) & 15, 1u);

    struct Case {
        int cls, property;
        int64_t value;
        uint32_t error, mask, bits, flags_b;
    } cases[] = {
        {GC_BUTTON, 152, 2, 0, 0x40001, 0x40001, 0}, {GC_BUTTON, 152, 1, 0, 0x40001, 0x1, 0},
        {GC_BUTTON, 152, 3, EN_DOMAIN, 0, 0, 0},      {GC_FORM, 175, 2, 0, 0x180000, 0x100000, 0},
        {GC_FORM, 175, 4, EN_DOMAIN, 0, 0, 0},        {GC_MSGBOX, 65, 3, 0, 0x180, 0x180, 0},
        {GC_MSGBOX, 65, 0, EN_DOMAIN, 0, 0, 0},       {GC_BUTTON, 65, 1, 0, 0x180, 0x100, 0},
        {GC_BUTTON, 65, 2, EN_DOMAIN, 0, 0, 0},       {GC_FORM, 143, 1, 0, 0x1, 0x1, 0},
        {GC_FORM, 144, 0, 0, 0x1000, 0, 0},           {GC_BUTTON, 66, 1, 0, 0x200, 0x200, 0},
        {GC_FORM, 149, 1, 0, 0, 0, 0x400},            {GC_FORM, 149, 2, EN_DOMAIN, 0, 0, 0},
        {GC_FORM, 148, 1, 0, 0, 0, 0x200},
    };
    for (const Case &c : cases) {
        guigeom_reset(c.cls);
        EXPECT_EQ(guigeom_set(c.property, testheap_int_scalar((int32_t)c.value)), c.error) << c.property << " " << c.value;
        EXPECT_EQ(gui_staging.flags & c.mask, c.bits) << c.property << " " << c.value;
        if (c.flags_b) {
            EXPECT_EQ(gui_staging.flags_b & c.flags_b, c.flags_b) << c.property;
        }
    }
}

// ---- Keywords, accelerators and docking ----

TEST_F(GuiGeom, KeywordsAcceleratorAndDocking) {
    guigeom_reset(GC_FORM);
    for (const char *v : {"always", "ALWAYS"}) {
        EXPECT_EQ(guigeom_set(378, guigeom_text(v)), 0u);
        EXPECT_EQ((gui_staging.docking >> 20) & 15, 1u);
    }
    EXPECT_EQ(guigeom_set(378, guigeom_text("Disabled")), 0u);
    EXPECT_EQ((gui_staging.docking >> 20) & 15, 2u);
    EXPECT_EQ(guigeom_set(378, guigeom_text("Yes")), (uint32_t)EN_DOMAIN);
    EXPECT_EQ(guigeom_message(), u"Invalid Dockable value: Yes");
    EXPECT_EQ(guigeom_set(380, testheap_take_shared(1)), 0u);
    EXPECT_EQ(gui_staging.docking & GDK_SHOW_CAPTION, GDK_SHOW_CAPTION);
    EXPECT_EQ(guigeom_set(381, guigeom_nested({guigeom_text("a"), guigeom_text("bb")})), 0u);
    EXPECT_EQ(ws_array_count(ws_ptr(*gui_stage_slot(GS_DOCKCHILDREN))), 2u);
    EXPECT_EQ(guigeom_set(381, testheap_int_array(ET_CHAR8, {'a', 'b', 'c', 'd'}, {2, 2})), (uint32_t)EN_RANK);
    EXPECT_EQ(guigeom_set(379, testheap_int_scalar(7)), 0u);

    EXPECT_EQ(guigeom_set(195, guigeom_text("groove")), 0u);
    EXPECT_EQ((gui_staging.flags >> 21) & 15, 3u);
    EXPECT_EQ(guigeom_set(194, guigeom_ints({})), 0u);
    EXPECT_EQ((gui_staging.flags >> 21) & 15, 0u);
    EXPECT_EQ(guigeom_set(194, guigeom_text("Flat")), (uint32_t)EN_DOMAIN);
    EXPECT_EQ(guigeom_message(), u"Invalid 3D type: Flat");
    EXPECT_EQ(guigeom_set(68, guigeom_text("centre")), 0u);
    EXPECT_EQ(gui_staging.justify, 4);
    EXPECT_EQ(gui_staging.justify_given, 1);
    EXPECT_EQ(guigeom_set(68, guigeom_text("Top")), (uint32_t)EN_DOMAIN);
    EXPECT_EQ(guigeom_message(), u"Invalid justification type: Top");
    EXPECT_EQ(guigeom_set(62, guigeom_text("bottomright")), 0u);
    EXPECT_EQ(gui_staging.align, 10);
    EXPECT_EQ(guigeom_set(293, guigeom_text("Middle")), (uint32_t)EN_DOMAIN);
    EXPECT_EQ(guigeom_message(), u"Invalid align type: Middle");
    guigeom_reset(GC_MENUITEM);
    EXPECT_EQ(guigeom_set(62, guigeom_text("Top")), (uint32_t)EN_DOMAIN);
    EXPECT_EQ(guigeom_set(62, guigeom_text("Right")), 0u);
    EXPECT_EQ(gui_staging.align, 3);

    // Accelerator: staged as given; (0 0) takes it away.
    EXPECT_EQ(guigeom_set(280, guigeom_ints({65, 2})), 0u);
    Word *staged = ws_ptr(*gui_stage_slot(GS_ACCELERATOR));
    EXPECT_EQ(pk_item_as_int(staged, 0, 0), 65);
    EXPECT_EQ(pk_item_as_int(staged, 1, 0), 2);
    EXPECT_EQ(guigeom_set(280, guigeom_ints({0, 0})), 0u);
    EXPECT_EQ(*gui_stage_slot(GS_ACCELERATOR), 0u);
    EXPECT_EQ(guigeom_set(280, guigeom_ints({256, 0})), (uint32_t)EN_DOMAIN);
    EXPECT_EQ(guigeom_set(280, guigeom_ints({65, 8})), (uint32_t)EN_DOMAIN);
    EXPECT_EQ(guigeom_set(280, guigeom_ints({65})), (uint32_t)EN_LENGTH);
    EXPECT_EQ(guigeom_set(280, testheap_int_scalar(65)), (uint32_t)EN_RANK);
}

// ---- The objects a Splitter separates ----

TEST_F(GuiGeom, SplitObjectsNormalisedToReferences) {
    Word bm = guitest_bitmap(u"bm1");
    Word space = gui_object_block(bm)[GOB_SPACE];
    const int splitter = 65;
    guigeom_reset(splitter);
    EXPECT_EQ(guigeom_set(u"SplitObj1", guigeom_text("bm1")), 0u);
    EXPECT_EQ(*gui_stage_slot(GS_SPLITOBJ1), space);
    EXPECT_EQ(guigeom_set(u"SplitObj2", guigeom_text("bm1")), 0u);
    EXPECT_EQ(*gui_stage_slot(GS_SPLITOBJ2), space);
    EXPECT_EQ(guigeom_set(u"SplitObj2", guigeom_text("")), 0u);
    EXPECT_EQ(*gui_stage_slot(GS_SPLITOBJ2), 0u);
    EXPECT_EQ(guigeom_set(u"SplitObj1", guigeom_text("nosuch")), (uint32_t)EN_DOMAIN);
    EXPECT_EQ(guigeom_set(u"SplitObj1", guigeom_ints({1, 2})), (uint32_t)EN_DOMAIN);
}

// Objects' rectangles on qwin's 1024 × 768 screen: a Form with a 400 × 200 client area.
struct GuiRects : ::testing::Test {
    Word form = 0;
    void SetUp() override {
        guitest_begin();
        const QwRect screen{0, 0, 1024, 768};
        ASSERT_TRUE(qwt_set_monitors(&screen, &screen, 1));
        form = guitest_create(GC_FORM, GUI_ROOT, 0, COORD_REAL);
        client(form, 400, 200);
    }
    void TearDown() override { guitest_end(); }
    static void client(Word index, int32_t width, int32_t height) {
        QwHwnd h = guitest_hwnd(index);
        QwRect w, c;
        qw_get_window_rect(h, &w);
        qw_get_client_rect(h, &c);
        qw_move_window(h, w.left, w.top, width + qw_rect_width(w) - qw_rect_width(c), height + qw_rect_height(w) - qw_rect_height(c), false);
    }
    static void edge(Word index, int style) {
        uint8_t *r = guitest_rec(index);
        gui_rec_set_u32(r, GREC_FLAGS, (gui_rec_flags(r) & ~GF_EDGE) | (uint32_t)style << GF_EDGE_SHIFT);
    }
    // The window rectangle the style alone gives a client rectangle.
    static QwRect framed(Word index, QwRect r) {
        QwHwnd h = guitest_hwnd(index);
        qw_adjust_window_rect_ex(&r, (uint32_t)qw_get_window_long(h, GWL_STYLE) & ~(WS_VSCROLL | WS_HSCROLL), false,
                                 (uint32_t)qw_get_window_long(h, GWL_EXSTYLE));
        return r;
    }
};

std::vector<int32_t> guigeom_edges(const QwRect &r) { return {r.left, r.top, r.right, r.bottom}; }

TEST_F(GuiRects, Extents) {
    QwRect e;
    EXPECT_EQ(gui_object_extent(GUI_ROOT, &e), 1);
    EXPECT_EQ(guigeom_edges(e), (std::vector<int32_t>{0, 0, 1024, 768}));
    EXPECT_EQ(gui_object_extent(form, &e), 1);
    EXPECT_EQ(guigeom_edges(e), (std::vector<int32_t>{0, 0, 400, 200}));
    // Minimised: its restored client size, from its Posn and Size.
    guitest_set_posn_size(form, 5, 5, 150, 250);
    qw_show_window(guitest_hwnd(form), SW_MINIMIZE);
    gui_object_extent(form, &e);
    EXPECT_EQ(guigeom_edges(e), (std::vector<int32_t>{0, 0, 250, 150}));
    // A Bitmap its picture (2 × 1); a drawn object its parent's.
    Word bm = guitest_bitmap(u"bm");
    EXPECT_EQ(gui_object_extent(bm, &e), 1);
    EXPECT_EQ(guigeom_edges(e), (std::vector<int32_t>{0, 0, 2, 1}));
    Word rect = guitest_create(GUIGEOM_RECT, bm);
    gui_object_extent(rect, &e);
    EXPECT_EQ(guigeom_edges(e), (std::vector<int32_t>{0, 0, 2, 1}));
    // A StatusField its own pixel rectangle.
    Word sf = guitest_create(GC_STATUSFIELD, guitest_create(GC_STATUSBAR, form, 0, COORD_REAL), 0, COORD_REAL);
    gui_part_set_rect(guitest_rec(sf), QwRect{7, 3, 107, 21});
    gui_object_extent(sf, &e);
    EXPECT_EQ(guigeom_edges(e), (std::vector<int32_t>{7, 3, 107, 21}));
    // A Timer has none.
    Word timer = guitest_create(GC_TIMER, form);
    e = QwRect{1, 2, 3, 4};
    EXPECT_EQ(gui_object_extent(timer, &e), 0);
    EXPECT_EQ(guigeom_edges(e), (std::vector<int32_t>{0, 0, 0, 0}));
    EXPECT_EQ(gui_object_extent(9999, &e), 0);
}

TEST_F(GuiRects, CurrentPosnAndStoring) {
    Word b = guitest_create(GC_BUTTON, form, 0, COORD_REAL);
    qw_move_window(guitest_hwnd(b), 10, 20, 100, 200, false);
    float ps[4] = {0, 0, 0, 0};
    ASSERT_TRUE(gui_current_posn(guitest_rec(b), ps));
    EXPECT_EQ(std::vector<float>(ps, ps + 4), (std::vector<float>{20, 10, 200, 100}));
    QwRect box{0, 0, 0, 0};
    gui_object_window_rect(guitest_rec(b), &box);
    EXPECT_EQ(guigeom_edges(box), (std::vector<int32_t>{10, 20, 110, 220}));
    // A Form reads its client area on the screen.
    QwRect screen;
    qw_get_client_rect(guitest_hwnd(form), &screen);
    wnd_rect_to_screen(guitest_hwnd(form), &screen);
    ASSERT_TRUE(gui_current_posn(guitest_rec(form), ps));
    EXPECT_EQ(std::vector<float>(ps, ps + 4),
              (std::vector<float>{(float)screen.top, (float)screen.left, 200, 400}));
    // Components of 32765 or more stay as they were.
    guitest_set_posn_size(b, 1, 2, 3, 4);
    const float given[4] = {50, (float)GUI_NOT_GIVEN, 60, 40000};
    gui_store_given_posn(guitest_rec(b), given);
    for (int i = 0; i < 4; i++) ps[i] = gui_rec_float(guitest_rec(b), GREC_POSN + 4 * i);
    EXPECT_EQ(std::vector<float>(ps, ps + 4), (std::vector<float>{50, 2, 60, 4}));
    // The children's bounds and the tallest of them.
    QwRect bounds{0x8000, 0x8000, -0x8000, -0x8000};
    Word g = guitest_create(GC_GROUP, form, 0, COORD_REAL);
    qw_move_window(guitest_hwnd(g), 150, 5, 20, 30, false);
    edge(g, EDGE_GROOVE);
    EXPECT_TRUE(children_bounds(form, &bounds));
    EXPECT_EQ(guigeom_edges(bounds), (std::vector<int32_t>{10, 3, 172, 220}));
    EXPECT_EQ(tallest_child(form), 200);
    EXPECT_EQ(tallest_child(b), -1);
    // A point on the screen in a child's units: measured in its own window.
    QwPoint origin{0, 0};
    qw_client_to_screen(guitest_hwnd(b), &origin);
    EXPECT_EQ(screen_point_to_coords(b, QwPoint{origin.x + 5, origin.y + 6}, ps), 1);
    EXPECT_TRUE(ps[0] == 6 && ps[1] == 5) << ps[0] << " " << ps[1];
}

TEST_F(GuiRects, WindowRectangleForAClientRectangle) {
    QwRect r{10, 100, 110, 300};
    // No menu, no scroll bars: the frame alone (away from the screen's top, which mode 0 keeps).
    QwRect want = framed(form, r);
    window_rect_adjust(guitest_rec(form), &r, 0);
    EXPECT_EQ(guigeom_edges(r), guigeom_edges(want));
    // A vertical scroll bar widens the right edge by SM_CXVSCROLL − 1.
    gui_rec_set_u32(guitest_rec(form), GREC_VSCROLL, (uint32_t)-1);
    r = QwRect{10, 100, 110, 300};
    window_rect_adjust(guitest_rec(form), &r, 0);
    EXPECT_EQ(r.right, want.right + qw_get_system_metrics(SM_CXVSCROLL) - 1);
    gui_rec_set_u32(guitest_rec(form), GREC_VSCROLL, 0);
    // EdgeStyle Groove: two more on every side.
    edge(form, EDGE_GROOVE);
    r = QwRect{10, 100, 110, 300};
    window_rect_adjust(guitest_rec(form), &r, 0);
    EXPECT_EQ(guigeom_edges(r), (std::vector<int32_t>{want.left - 2, want.top - 2, want.right + 2, want.bottom + 2}));
    edge(form, EDGE_NONE);
    // A menu bar: mode 0 at the top of the screen keeps the top and lowers the bottom.
    QwMenu menu = qw_create_menu();
    qw_append_menu(menu, 0, 1, u"File");
    ASSERT_TRUE(qw_set_menu(guitest_hwnd(form), menu));
    QwRect top{0, 0, 400, 200};
    int32_t m = menu_bar_height(menu, &top, guitest_hwnd(form));
    EXPECT_EQ(m, qw_get_system_metrics(SM_CYMENU));
    QwRect at_top = framed(form, top);
    window_rect_adjust(guitest_rec(form), &top, 0);
    EXPECT_EQ(top.top, 0);
    EXPECT_EQ(top.bottom, at_top.bottom - at_top.top + m);
    r = QwRect{10, 200, 110, 300};
    want = framed(form, r);
    window_rect_adjust(guitest_rec(form), &r, -1);
    EXPECT_EQ(r.top, want.top - m);
    r = QwRect{10, 200, 110, 300};
    window_rect_adjust(guitest_rec(form), &r, 1);
    EXPECT_TRUE(r.top == want.top && r.bottom == want.bottom + m);
    // No menu height without a menu or for a minimised window; the probe class once, listed for exit.
    EXPECT_EQ(menu_bar_height(0, &top, guitest_hwnd(form)), 0);
    size_t listed = ClassUnregisterList.size();
    menu_bar_height(menu, &top, guitest_hwnd(form));
    EXPECT_EQ(ClassUnregisterList.size(), listed);
    EXPECT_TRUE(qw_class_exists(instance_class_name(u"MenuHeightClass")));
    // Items that wrap onto two lines at the Form's width: two rows.
    for (int i = 0; i < 12; i++) qw_append_menu(menu, 0, 2 + i, u"Item");
    QwRect wide{0, 0, 400, 200}, wider{0, 0, 900, 200};
    EXPECT_EQ(menu_bar_height(menu, &wide, guitest_hwnd(form)), 2 * qw_get_system_metrics(SM_CYMENU));
    EXPECT_EQ(menu_bar_height(menu, &wider, guitest_hwnd(form)), qw_get_system_metrics(SM_CYMENU));
    qw_show_window(guitest_hwnd(form), SW_MINIMIZE);
    EXPECT_EQ(menu_bar_height(menu, &top, guitest_hwnd(form)), 0);
    qw_set_menu(guitest_hwnd(form), 0);
    qw_destroy_menu(menu);

    // A bordered SubForm, not sizeable and not in an MDIClient: one pixel more.
    Word sub = guitest_create(GC_SUBFORM, form, 0, COORD_REAL);
    uint8_t *sr = guitest_rec(sub);
    gui_rec_set_u32(sr, GREC_FLAGS, (gui_rec_flags(sr) & ~GF_SIZEABLE) | GF_BORDER);
    r = QwRect{10, 20, 110, 220};
    want = framed(sub, r);
    window_rect_adjust(guitest_rec(sub), &r, -1);
    EXPECT_EQ(guigeom_edges(r), (std::vector<int32_t>{want.left - 1, want.top - 1, want.right + 1, want.bottom + 1}));
    // Other classes are left alone.
    Word b = guitest_create(GC_BUTTON, form);
    r = QwRect{10, 20, 110, 220};
    window_rect_adjust(guitest_rec(b), &r, 0);
    EXPECT_EQ(guigeom_edges(r), (std::vector<int32_t>{10, 20, 110, 220}));

    // The box a SubForm about to be made is given: the same rooms; a width not set stays so and
    // a left not set counts as 0.
    uint32_t style = (uint32_t)qw_get_window_long(guitest_hwnd(sub), GWL_STYLE);
    uint32_t ex = (uint32_t)qw_get_window_long(guitest_hwnd(sub), GWL_EXSTYLE);
    gui_rec_set_u32(sr, GREC_HSCROLL, (uint32_t)-1);
    CoordBox box{INITRECT_NOT_SET, 20, INITRECT_NOT_SET, 200};
    window_box_for_client(sr, &box, style, ex);
    want = framed(sub, QwRect{0, 20, 0, 220});
    EXPECT_EQ(box.left, want.left - 1);
    EXPECT_EQ(box.top, want.top - 1);
    EXPECT_EQ(box.width, INITRECT_NOT_SET);
    EXPECT_EQ(box.height, qw_rect_height(want) + 2 + qw_get_system_metrics(SM_CYHSCROLL) - 1);
    // Placed there, the SubForm reads back the client rectangle it was given.
    r = QwRect{10, 20, 110, 220};
    window_rect_adjust(sr, &r, -1);
    qw_move_window(guitest_hwnd(sub), r.left, r.top, qw_rect_width(r), qw_rect_height(r), false);
    float ps[4];
    ASSERT_TRUE(gui_current_posn(sr, ps));
    EXPECT_EQ(std::vector<float>(ps, ps + 4), (std::vector<float>{20, 10, 200, 100}));
}

// A child whose left edge is fixed and whose right edge follows the parent's right: a parent
// shrunk below the child's width turns the rectangle over and marks it; grown again, the first
// orientation comes back.
TEST_F(GuiRects, AttachedEdgesCrossingAreTurnedOverAndMarked) {
    gui_after_resize(form, nullptr);  // the offsets measure against the Form's Size
    Word b = guitest_create(GC_BUTTON, form, 0, COORD_REAL);
    QwHwnd bw = guitest_hwnd(b);
    qw_move_window(bw, 100, 10, 100, 30, false);
    const uint32_t codes = (uint32_t)ATTACH_FIXED << 8 | (uint32_t)ATTACH_FAR << 24;  // left fixed, right far
    ASSERT_TRUE(gui_record_attach((uint64_t)bw, codes));
    QwRect out, narrow{0, 0, 250, 200}, wide{0, 0, 400, 200};
    attach_relayout_rect(b, &narrow, &out);
    EXPECT_EQ(guigeom_edges(out), (std::vector<int32_t>{50, 10, 100, 40}));
    EXPECT_TRUE(gui_rec_flags(guitest_rec(b)) & GF_MIRROR_X);
    EXPECT_FALSE(gui_rec_flags(guitest_rec(b)) & GF_MIRROR_Y);
    qw_move_window(bw, out.left, out.top, qw_rect_width(out), qw_rect_height(out), false);
    attach_relayout_rect(b, &wide, &out);
    EXPECT_EQ(guigeom_edges(out), (std::vector<int32_t>{100, 10, 200, 40}));
    EXPECT_FALSE(gui_rec_flags(guitest_rec(b)) & GF_MIRROR_X);
}

// Moves read back: ⎕WG gives where the window is, the proportional rectangle follows; the Root
// keeps (100 100) unless it measures in pixels.
TEST_F(GuiRects, MovesAreReadBack) {
    Word b = guitest_create(GC_BUTTON, form, 0, COORD_REAL);
    const QwRect to{10, 20, 110, 220};
    gui_move_object(b, &to);
    uint8_t *r = guitest_rec(b);
    EXPECT_EQ((std::vector<float>{gui_rec_float(r, GREC_POSN), gui_rec_float(r, GREC_POSN + 4), gui_rec_float(r, GREC_SIZE),
                                  gui_rec_float(r, GREC_SIZE + 4)}),
              (std::vector<float>{20, 10, 200, 100}));
    const float *prop = reinterpret_cast<const float *>((uintptr_t)wprop_get((uint64_t)guitest_hwnd(b), WPROP_PROP_RECT));
    ASSERT_NE(prop, nullptr);
    EXPECT_EQ((std::vector<float>(prop, prop + 4)), (std::vector<float>{10, 2.5f, 100, 25}));
    // A StatusField keeps the rectangle in its record.
    Word sf = guitest_create(GC_STATUSFIELD, guitest_create(GC_STATUSBAR, form, 0, COORD_REAL), 0, COORD_REAL);
    const QwRect field{5, 4, 55, 24};
    gui_move_object(sf, &field);
    EXPECT_EQ(guigeom_edges(gui_part_rect(guitest_rec(sf))), guigeom_edges(field));
    // The Root.
    *gui_coord_field(GUI_ROOT) = COORD_PROP;
    gui_after_resize(GUI_ROOT, nullptr);
    EXPECT_TRUE(gui_rec_float(guitest_rec(GUI_ROOT), GREC_SIZE) == 100 && gui_rec_float(guitest_rec(GUI_ROOT), GREC_SIZE + 4) == 100);
    *gui_coord_field(GUI_ROOT) = COORD_REAL;
    gui_after_resize(GUI_ROOT, nullptr);
    EXPECT_TRUE(gui_rec_float(guitest_rec(GUI_ROOT), GREC_SIZE) == 768 && gui_rec_float(guitest_rec(GUI_ROOT), GREC_SIZE + 4) == 1024);
    // A top-level window put back where its Posn and Size say, compared on the screen, and read
    // back; a window already there stays.
    qw_move_window(guitest_hwnd(form), 300, 300, 50, 50, false);
    guitest_set_posn_size(form, 40, 30, 200, 400);
    EXPECT_EQ(gui_replace_window(form), 1);
    QwRect c;
    qw_get_client_rect(guitest_hwnd(form), &c);
    wnd_rect_to_screen(guitest_hwnd(form), &c);
    EXPECT_EQ(guigeom_edges(c), (std::vector<int32_t>{30, 40, 430, 240}));
    QwRect before, after;
    qw_get_window_rect(guitest_hwnd(form), &before);
    gui_replace_window(form);
    qw_get_window_rect(guitest_hwnd(form), &after);
    EXPECT_EQ(guigeom_edges(after), guigeom_edges(before));
    float ps[4];
    ASSERT_TRUE(gui_current_posn(guitest_rec(form), ps));
    EXPECT_EQ(std::vector<float>(ps, ps + 4), (std::vector<float>{40, 30, 200, 400}));
}

// A drop-down Combo: its window box holds its list (rows × the character height), its Posn and
// Size the edit part; Rows sizes the list, dropped or not, and moves keep the rows.
TEST_F(GuiRects, ComboListsFollowTheirRows) {
    guitest_run({u"'F'⎕WC'Form'('Coord' 'Pixel')('Size' 300 400)",
                 u"'F.C'⎕WC'Combo'('Items' (↑25⍴⊂'ab'))('Size' 200 100)"});
    Word c = guitest_index(u"F.C");
    ASSERT_NE(c, 0u);
    uint8_t *r = guitest_rec(c);
    int32_t ch = (char_cell(r) >> 16) & 0xFFFF, edit = combo_edit_height(r);
    EXPECT_EQ((int32_t)gui_rec_u32(r, GREC_COMBO_ROWS), 10) << "25 items: 10 rows";
    EXPECT_EQ(combo_list_height(r), 10 * ch);
    QwRect box{0, 0, 0, 0};
    gui_object_window_rect(r, &box);
    EXPECT_EQ(qw_rect_height(box), edit + 10 * ch);
    float ps[4];
    ASSERT_TRUE(gui_current_posn(r, ps));
    EXPECT_EQ(ps[2], edit) << "the edit part only";
    QwHwnd w = guitest_hwnd(c);
    auto dropped_height = [&] {
        QwRect d{0, 0, 0, 0};
        qw_send(w, CB_GETDROPPEDCONTROLRECT, 0, (int64_t)(intptr_t)&d);
        return qw_rect_height(d);
    };
    const struct {
        const char *how;
        bool dropped;
        int32_t rows;
    } cases[] = {{"closed", false, 4}, {"dropped", true, 6}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.how);
        if (k.dropped) qw_send(w, CB_SHOWDROPDOWN, 1, 0);
        EXPECT_EQ(gui_set_combo_rows(c, k.rows), k.rows);
        EXPECT_EQ(dropped_height(), edit + k.rows * ch + 2);
        EXPECT_EQ(qw_send(w, CB_GETDROPPEDSTATE, 0, 0) != 0, k.dropped);
        EXPECT_TRUE(qw_is_window_visible(w));
    }
    qw_send(w, CB_SHOWDROPDOWN, 0, 0);
    // ⎕WS Rows goes the same way; a move keeps the rows and adds the list.
    guitest_run({u"'F.C'⎕WS'Rows' 3"});
    EXPECT_EQ((int32_t)gui_rec_u32(guitest_rec(c), GREC_COMBO_ROWS), 3);
    const QwRect to{10, 20, 110, 20 + edit};
    gui_move_object(c, &to);
    EXPECT_EQ((int32_t)gui_rec_u32(guitest_rec(c), GREC_COMBO_ROWS), 3);
    EXPECT_EQ(dropped_height(), edit + 3 * ch);
    EXPECT_EQ(gui_rec_float(guitest_rec(c), GREC_SIZE), edit);
    // A rectangle asked for a Combo's window grows by its list.
    QwRect want{0, 0, 100, edit};
    window_rect_adjust(guitest_rec(c), &want, -1);
    EXPECT_EQ(want.bottom, edit + 3 * ch);
    // Placing at a height counts the rows again.
    const QwRect taller{10, 20, 110, 20 + edit + 7 * ch};
    gui_place_window(c, &taller, true);
    EXPECT_EQ((int32_t)gui_rec_u32(guitest_rec(c), GREC_COMBO_ROWS), 7);
}

// A menu bar that wraps onto a second row: the Form grows downwards keeping its top, and is
// pushed up when it would run off the screen.
TEST_F(GuiRects, MenuBarRowsChangeTheFormsHeight) {
    QwHwnd w = guitest_hwnd(form);
    QwMenu menu = qw_create_menu();
    qw_append_menu(menu, 0, 1, u"File");
    ASSERT_TRUE(qw_set_menu(w, menu));
    auto place = [&](float top) {  // the window for its Posn and Size with one row of menu
        guitest_set_posn_size(form, top, 50, 200, 400);
        QwRect want = gui_pixel_extent(guitest_rec(form));
        window_rect_adjust(guitest_rec(form), &want, 1);
        want.bottom -= qw_rect_height(want) - (qw_rect_height(framed(form, gui_pixel_extent(guitest_rec(form)))) +
                                                qw_get_system_metrics(SM_CYMENU));
        qw_move_window(w, want.left, want.top, qw_rect_width(want), qw_rect_height(want), false);
        guitest_set_posn_size(form, top, 50, 200, 400);  // what was asked for, whatever the move read back
        return want;
    };
    QwRect one = place(100);
    EXPECT_EQ(gui_menu_height_changed(form, true), 0) << "one row: nothing to change";
    for (int i = 0; i < 12; i++) qw_append_menu(menu, 0, 2 + i, u"Item");
    qw_draw_menu_bar(w);
    EXPECT_EQ(gui_menu_height_changed(form, true), 1);
    QwRect now, client;
    qw_get_window_rect(w, &now);
    EXPECT_EQ(now.top, one.top);
    EXPECT_EQ(qw_rect_height(now), qw_rect_height(one) + qw_get_system_metrics(SM_CYMENU));
    qw_get_client_rect(w, &client);
    EXPECT_EQ(qw_rect_height(client), 200);
    EXPECT_EQ(gui_rec_float(guitest_rec(form), GREC_SIZE), 200);
    // Near the bottom of the screen: pushed up to end there.
    QwRect low = place(600);
    EXPECT_EQ(gui_menu_height_changed(form, true), 1);
    qw_get_window_rect(w, &now);
    EXPECT_EQ(now.bottom, 768);
    EXPECT_EQ(qw_rect_height(now), qw_rect_height(low) + qw_get_system_metrics(SM_CYMENU));
    qw_set_menu(w, 0);
    qw_destroy_menu(menu);
}

// A menu shown under the form's bar re-lays out the form: its window grows around a bar that
// now takes more rows, and its client keeps its Size.
TEST_F(GuiRects, AMenuShownKeepsTheFormsSize) {
    guitest_run({u"'MF'⎕WC'Form' '' (100 50) (200 300) ('Coord' 'Pixel')", u"'MF.mb'⎕WC'MenuBar'",
                 u"'MF.mb.m'⎕WC'Menu' 'File'", u"'MF.mb.m.i'⎕WC'MenuItem' 'Open'"});
    Word mf = guitest_index(u"MF"), bar = guitest_index(u"MF.mb");
    QwHwnd w = guitest_hwnd(mf);
    QwRect before, client;
    qw_get_window_rect(w, &before);
    qw_get_client_rect(w, &client);
    const int32_t high = qw_rect_height(client);  // below the bar's one row
    ASSERT_EQ(gui_rec_float(guitest_rec(mf), GREC_SIZE), high);
    QwMenu menu = (QwMenu)gui_object_hwnd(bar);
    ASSERT_EQ(qw_get_menu(w), menu);
    for (int i = 0; i < 12; i++) qw_append_menu(menu, 0, 100 + i, u"Another");
    gui_show_object(guitest_rec(guitest_index(u"MF.mb.m.i")), 1, 0);
    QwRect now;
    qw_get_window_rect(w, &now);
    qw_get_client_rect(w, &client);
    EXPECT_EQ(now.top, before.top);
    const int32_t grown = qw_rect_height(now) - qw_rect_height(before), row = qw_get_system_metrics(SM_CYMENU);
    EXPECT_TRUE(grown > 0 && grown % row == 0) << grown << " for rows of " << row;
    EXPECT_EQ(qw_rect_height(client), high);
    EXPECT_EQ(gui_rec_float(guitest_rec(mf), GREC_SIZE), high);
    guitest_run({u"⎕EX'MF'"});
}

// A font change: a List keeps its place (moved a pixel taller and back to measure its lines), a
// drop-down Combo takes the new font's edit height and keeps its list.
TEST_F(GuiRects, FontChangesRelayOut) {
    guitest_run({u"'F'⎕WC'Form'('Coord' 'Pixel')('Size' 300 400)", u"'F.C'⎕WC'Combo'('Items' 'a' 'b')",
                 u"'F.L'⎕WC'List'('Items' 'a' 'b')('Posn' 10 10)('Size' 100 80)", u"'F.N'⎕WC'Font' 'Arial' 40",
                 u"'F.C'⎕WS'FontObj' 'F.N'", u"'F.L'⎕WS'FontObj' 'F.N'"});
    Word c = guitest_index(u"F.C"), l = guitest_index(u"F.L");
    QwRect cr, lr;
    wnd_rect_in_parent(guitest_hwnd(c), &cr);
    EXPECT_EQ(qw_rect_height(cr), combo_edit_height(guitest_rec(c)));
    QwRect full{0, 0, 0, 0};
    qw_send(guitest_hwnd(c), CB_GETDROPPEDCONTROLRECT, 0, (int64_t)(intptr_t)&full);
    EXPECT_EQ(qw_rect_height(full), combo_edit_height(guitest_rec(c)) + combo_list_height(guitest_rec(c)));
    wnd_rect_in_parent(guitest_hwnd(l), &lr);
    EXPECT_EQ(guigeom_edges(lr), (std::vector<int32_t>{10, 10, 90, 110}));
}

// The parts a control draws for its children measure on that control: a ToolButton its button,
// a TabButton its tab, a CoolBand its band; ⎕WG reads the same.
TEST_F(GuiRects, PartsDrawnByTheirControls) {
    guitest_run({u"'F'⎕WC'Form'('Coord' 'Pixel')('Size' 300 400)", u"'F.T'⎕WC'ToolControl'",
                 u"'F.T.A'⎕WC'ToolButton'('Caption' 'One')", u"'F.T.B'⎕WC'ToolButton'('Caption' 'Two')",
                 u"'F.K'⎕WC'TabControl'", u"'F.K.A'⎕WC'TabButton'('Caption' 'First')",
                 u"'F.K.B'⎕WC'TabButton'('Caption' 'Second')", u"'F.R'⎕WC'CoolBar'", u"'F.R.A'⎕WC'CoolBand'"});
    const struct {
        const char16_t *name, *control;
        uint32_t msg;
        int64_t item;
    } cases[] = {
        {u"F.T.B", u"F.T", TB_GETITEMRECT, 1},
        {u"F.K.B", u"F.K", TCM_GETITEMRECT, 1},
        {u"F.R.A", u"F.R", RB_GETRECT, 0},
    };
    for (const auto &k : cases) {
        Word index = guitest_index(k.name);
        SCOPED_TRACE(std::string(k.name, k.name + std::char_traits<char16_t>::length(k.name)));
        ASSERT_NE(index, 0u);
        QwRect want{0, 0, 0, 0}, e{0, 0, 0, 0};
        ASSERT_TRUE(qw_send(guitest_hwnd(guitest_index(k.control)), k.msg, (uint64_t)k.item, (int64_t)(intptr_t)&want));
        EXPECT_EQ(gui_object_extent(index, &e), 1);
        EXPECT_EQ(guigeom_edges(e), guigeom_edges(want));
        EXPECT_GT(qw_rect_width(e), 0);
        float ps[4];
        ASSERT_TRUE(gui_current_posn(guitest_rec(index), ps));
        EXPECT_EQ((std::vector<float>(ps, ps + 4)),
                  (std::vector<float>{(float)want.top, (float)want.left, (float)qw_rect_height(want), (float)qw_rect_width(want)}));
    }
    // A ToolButton whose bar has gone has none.
    Word a = guitest_index(u"F.T.A");
    qw_send(guitest_hwnd(guitest_index(u"F.T")), TB_DELETEBUTTON, 0, 0);
    QwRect e{1, 1, 1, 1};
    EXPECT_EQ(gui_object_extent(a, &e), 0);
    EXPECT_EQ(guigeom_edges(e), (std::vector<int32_t>{0, 0, 0, 0}));
}

// A scale whose origin alone moved scrolls the content once; a new extent places each User
// child again, the parent clipping its children only meanwhile.
TEST_F(GuiRects, ScaleChangesScrollOrPlaceUserChildren) {
    const double first[4] = {0, 200, 0, 100};
    ASSERT_TRUE(gui_set_object_ranges(form, first));
    Word b = guitest_create(GC_BUTTON, form, 0, COORD_USER);
    guitest_set_posn_size(b, 25, 50, 50, 50);
    QwRect to;
    object_pixel_rect(guitest_rec(b), &to);
    qw_move_window(guitest_hwnd(b), to.left, to.top, qw_rect_width(to), qw_rect_height(to), false);
    QwRect at;
    size_t scrolls = qwt_scroll_window_calls();
    const double shifted[4] = {50, 250, 0, 100};
    gui_set_object_ranges(form, shifted);
    gui_scale_changed(form, first);
    EXPECT_EQ(qwt_scroll_window_calls(), scrolls + 1);
    wnd_rect_in_parent(guitest_hwnd(b), &at);
    EXPECT_EQ(guigeom_edges(at), (std::vector<int32_t>{0, 50, 100, 150}));
    const double wider[4] = {0, 400, 0, 100};
    gui_set_object_ranges(form, wider);
    int64_t style = qw_get_window_long(guitest_hwnd(form), GWL_STYLE) & ~WS_CLIPCHILDREN;
    qw_set_window_long(guitest_hwnd(form), GWL_STYLE, style);
    gui_scale_changed(form, shifted);
    EXPECT_EQ(qwt_scroll_window_calls(), scrolls + 1);
    wnd_rect_in_parent(guitest_hwnd(b), &at);
    EXPECT_EQ(guigeom_edges(at), (std::vector<int32_t>{50, 50, 100, 150}));
    EXPECT_EQ(qw_get_window_long(guitest_hwnd(form), GWL_STYLE), style);
}

// A drawn child in User units is measured again where new ranges put it: moved by a new extent,
// carried along when only the origin moves and the window scrolls.
TEST_F(GuiRects, ScaleChangesRemeasureDrawnChildren) {
    guitest_run({u"'U'⎕WC'Form'('Coord' 'Pixel')('XRange' 0 200)('YRange' 0 100)",
                 u"'U.R'⎕WC'Rect'('Coord' 'User')('Points' 10 20)('Size' 10 20)('LWidth' 1)"});
    Word u = guitest_index(u"U");
    client(u, 400, 200);
    Word rect = guitest_index(u"U.R");
    grafx_measure_object(rect, nullptr, 1);
    QwRect before, after;
    ASSERT_TRUE(grafx_object_box(guitest_rec(rect), &before));
    guitest_run({u"'U'⎕WS'XRange' 0 400"});  // twice the units across: half the pixels
    ASSERT_TRUE(grafx_object_box(guitest_rec(rect), &after));
    EXPECT_EQ(after.left + 1, (before.left + 1) / 2) << before.left << " " << after.left;
    EXPECT_LT(qw_rect_width(after), qw_rect_width(before));
    size_t scrolls = qwt_scroll_window_calls();
    guitest_run({u"'U'⎕WS'XRange' 10 410"});  // the origin alone: scrolled, the region follows
    EXPECT_EQ(qwt_scroll_window_calls(), scrolls + 1);
    QwRect scrolled;
    ASSERT_TRUE(grafx_object_box(guitest_rec(rect), &scrolled));
    EXPECT_EQ(scrolled.left, after.left - 10);
    EXPECT_EQ(qw_rect_width(scrolled), qw_rect_width(after));
}

// Popup menus: where they show on the screen from their stored position, and that position
// re-expressed when their Coord changes; a MenuItem's vertical Posn is its place in its menu.
TEST_F(GuiRects, PopupMenuPositions) {
    guitest_run({u"'M'⎕WC'Form'('Coord' 'Prop')", u"'M.P'⎕WC'Menu'('Posn' 50 50)", u"'M.N'⎕WC'Menu'",
                 u"'M.B'⎕WC'MenuBar'", u"'M.B.F'⎕WC'Menu' 'File'", u"'M.B.F.I'⎕WC'MenuItem' 'Open'",
                 u"'M.B.F.J'⎕WC'MenuItem' 'Save'"});
    Word f = guitest_index(u"M");
    client(f, 400, 200);
    QwRect c;
    qw_get_client_rect(guitest_hwnd(f), &c);
    wnd_rect_to_screen(guitest_hwnd(f), &c);
    QwRect at;
    menu_screen_position(&at, guitest_rec(guitest_index(u"M.P")));
    EXPECT_EQ(guigeom_edges(at), (std::vector<int32_t>{c.left + 200, c.top + 100, c.left + 200, c.top + 100}));
    // In pixels the same place; a position not set stays not set.
    guitest_run({u"'M.P' 'M.N'⎕WS¨⊂'Coord' 'RealPixel'"});
    uint8_t *p = guitest_rec(guitest_index(u"M.P")), *n = guitest_rec(guitest_index(u"M.N"));
    EXPECT_EQ(menu_popup_posn(p, 0), 100);
    EXPECT_EQ(menu_popup_posn(p, 1), 200);
    EXPECT_GE(menu_popup_posn(n, 0), (float)GUI_NOT_GIVEN);
    menu_screen_position(&at, p);
    EXPECT_EQ(at.left, c.left + 200);
    // Inheriting a User Form's units, through its Coord change.
    guitest_run({u"'M.P'⎕WS'Coord' 'Inherit'", u"'M'⎕WS('XRange' 0 40)('YRange' 0 20)", u"'M'⎕WS'Coord' 'User'"});
    EXPECT_FLOAT_EQ(menu_popup_posn(p, 0), 10);
    EXPECT_FLOAT_EQ(menu_popup_posn(p, 1), 20);
    // A MenuItem or a Menu in a MenuBar moves among its siblings; a component not given moves nothing.
    const float place[4] = {1, (float)GUI_NOT_GIVEN, (float)GUI_NOT_GIVEN, (float)GUI_NOT_GIVEN};
    gui_store_given_posn(guitest_rec(guitest_index(u"M.B.F.J")), place);
    EXPECT_EQ(gui_menu_position(guitest_rec(guitest_index(u"M.B.F.J"))), 1);
    EXPECT_EQ(gui_menu_position(guitest_rec(guitest_index(u"M.B.F.I"))), 2);
    const float none[4] = {(float)GUI_NOT_GIVEN, 3, (float)GUI_NOT_GIVEN, (float)GUI_NOT_GIVEN};
    gui_store_given_posn(guitest_rec(guitest_index(u"M.B.F")), none);
    EXPECT_EQ(gui_menu_position(guitest_rec(guitest_index(u"M.B.F"))), 1);
    // Other kinds: a window its window rectangle.
    menu_screen_position(&at, guitest_rec(f));
    QwRect w;
    qw_get_window_rect(guitest_hwnd(f), &w);
    EXPECT_EQ(guigeom_edges(at), guigeom_edges(w));
}

// New windows made with nothing or part of Posn and Size given, in the 400 × 200 Form.
struct GuiInitRect : GuiRects {
    QwRect made(int cls, uint8_t style = 0, std::vector<float> ps = {}, Word parent = 0) {
        Word index = guitest_create(cls, parent ? parent : form, style, COORD_REAL);
        if (!ps.empty()) {
            // Given before the window is made: the object made again with them.
            gui_destroy_object(index);
            gui_props_reset_defaults(cls, GuiClassTable[cls].kind, parent ? parent : form);
            gui_staging.style = style;
            gui_staging.coord = COORD_REAL;
            gui_staging.posn[0] = ps[0], gui_staging.posn[1] = ps[1], gui_staging.size[0] = ps[2], gui_staging.size[1] = ps[3];
            ns_push_frame();
            gui_enter_object_space(parent ? parent : form);
            index = gui_create_object(1);
            ns_pop_frame();
        }
        last = index;
        QwRect r{0, 0, 0, 0};
        if (QwHwnd w = guitest_hwnd(index)) wnd_rect_in_parent(w, &r);
        return r;
    }
    Word last = 0;
    static QwSize text(const char16_t *t) {
        QwHdc dc = qw_create_compatible_dc(0);
        QwSize s{0, 0};
        qw_get_text_extent_point32(dc, t, (int32_t)std::char_traits<char16_t>::length(t), &s);
        qw_delete_dc(dc);
        return s;
    }
    int32_t recess() const { return gui_edge_style_raw(last) == EDGE_RECESS ? 4 : 0; }
};

TEST_F(GuiInitRect, SizedFromTextAndCentred) {
    const float NG = (float)GUI_NOT_GIVEN;
    QwSize d = text(u"Default");
    // A Button without a caption: "Default" and 10 each way, centred.
    QwRect b = made(GC_BUTTON);
    EXPECT_EQ(guigeom_edges(b), (std::vector<int32_t>{(400 - d.cx - 10) / 2, (200 - d.cy - 10) / 2,
                                                      (400 - d.cx - 10) / 2 + d.cx + 10, (200 - d.cy - 10) / 2 + d.cy + 10}));
    EXPECT_EQ(qw_rect_width(made(GC_BUTTON, 2)), d.cx + 10 + 13);   // Check
    EXPECT_EQ(qw_rect_width(made(GC_BUTTON, 58)), d.cx + 10 + 20);  // Split
    // A CommandLink: its note below the caption, the wider of the two, then 50 and 20 more.
    guitest_run({u"'G'⎕WC'Form'('Coord' 'Pixel')('Size' 300 400)",
                 u"'G.B'⎕WC'Button'('Style' 'CommandLink')('Caption' 'Go')('Note' 'a longer note')"});
    QwRect link{0, 0, 0, 0};
    wnd_rect_in_parent(guitest_hwnd(guitest_index(u"G.B")), &link);
    QwSize go = text(u"Go"), note = text(u"a longer note");
    EXPECT_EQ(qw_rect_width(link), note.cx + 10 + 50);
    EXPECT_EQ(qw_rect_height(link), go.cy + 10 + note.cy + 20);
    // Posn given, Size not: the position kept, the text's size taken.
    QwRect l = made(GC_LABEL, 0, {5, 6, NG, NG});
    EXPECT_EQ(guigeom_edges(l), (std::vector<int32_t>{6, 5, 6 + d.cx + 10, 5 + d.cy + 10}));
    // A single-line Edit without Text: 1.6 character heights; half the width without columns.
    int32_t ch = (char_cell(nullptr) >> 16) & 0xFFFF;
    QwRect e = made(GC_EDIT, 6);
    EXPECT_EQ(qw_rect_height(e), (int32_t)(ch * 1.6) + recess());
    EXPECT_EQ(qw_rect_width(e), 200 + recess());
    // A ProgressBar: SM_CYHSCROLL high, half the width, centred.
    QwRect p = made(GC_PROGRESSBAR);
    EXPECT_EQ(guigeom_edges(p), (std::vector<int32_t>{100, (200 - qw_get_system_metrics(SM_CYHSCROLL)) / 2, 300,
                                                      (200 - qw_get_system_metrics(SM_CYHSCROLL)) / 2 + qw_get_system_metrics(SM_CYHSCROLL)}));
    // Running past the right edge: moved left to end there; a given left is kept and the
    // width shrunk when the left lies inside.
    QwRect wide = made(GC_BUTTON, 0, {NG, NG, 30, 500});
    EXPECT_TRUE(wide.left == -100 && wide.right == 400) << wide.left << " " << wide.right;
    QwRect right = made(GC_BUTTON, 0, {10, 380, NG, NG});
    EXPECT_TRUE(right.left == 380 && right.right == 400) << right.left << " " << right.right;
    // An MDIClient without a Size fills its parent's client area.
    EXPECT_EQ(guigeom_edges(made(GC_MDICLIENT)), (std::vector<int32_t>{0, 0, 400, 200}));
    // A Button showing a picture takes the picture's size, whatever its caption; a ColorButton,
    // a Static and a Grid are sized by their own rules too, not left empty.
    guitest_run({u"'PB'⎕WC'Bitmap'('CBits'(30 40⍴255))", u"'P'⎕WC'Form'('Coord' 'Pixel')('Size' 200 400)",
                 u"'P.B'⎕WC'Button'('Caption' 'a long caption here')('Picture' 'PB')", u"'P.C'⎕WC'ColorButton'",
                 u"'P.S'⎕WC'Static'", u"'P.G'⎕WC'Grid'"});
    auto in_p = [](const char16_t *name) {
        QwRect r{0, 0, 0, 0};
        if (QwHwnd w = guitest_hwnd(guitest_index(name))) wnd_rect_in_parent(w, &r);
        return guigeom_edges(r);
    };
    EXPECT_EQ(in_p(u"P.B"), (std::vector<int32_t>{180, 85, 220, 115}));
    std::vector<int32_t> cb = in_p(u"P.C");
    EXPECT_EQ(cb[2] - cb[0], d.cx + 10);
    EXPECT_EQ(in_p(u"P.S"), (std::vector<int32_t>{100, 50, 300, 150}));
    std::vector<int32_t> g = in_p(u"P.G");
    EXPECT_TRUE(g[2] - g[0] >= 200 && g[3] - g[1] >= 100) << g[2] - g[0] << " x " << g[3] - g[1];
    // In a TabControl the reference is the tabs' display area: a page, and a SubForm that is no
    // page, made without Posn or Size fill it.
    guitest_run({u"'T'⎕WC'Form'('Coord' 'Pixel')('Size' 300 400)", u"'T.K'⎕WC'TabControl'('Size' 200 300)",
                 u"'T.K.A'⎕WC'TabButton'('Caption' 'One')", u"'T.K.P'⎕WC'SubForm'('TabObj' 'T.K.A')",
                 u"'T.K.Q'⎕WC'SubForm'"});
    QwRect area{0, 0, 0, 0};
    QwHwnd tabs = guitest_hwnd(guitest_index(u"T.K"));
    qw_get_client_rect(tabs, &area);
    qw_send(tabs, TCM_ADJUSTRECT, 0, (int64_t)&area);
    ASSERT_GT(area.top, 0);
    EXPECT_EQ(in_p(u"T.K.P"), (std::vector<int32_t>{area.left, area.top, area.right, area.bottom}));
    EXPECT_EQ(in_p(u"T.K.Q"), (std::vector<int32_t>{area.left, area.top, area.right, area.bottom}));
}

// Aligned bars cut the free area in turn; their items flow along them.
TEST_F(GuiInitRect, AlignedBarsAndTheirItems) {
    guitest_run({u"'B'⎕WC'Form'('Coord' 'Pixel')('Size' 300 400)", u"'B.T'⎕WC'ToolBar'", u"'B.S'⎕WC'StatusBar'",
                 u"'B.F'⎕WC'SubForm'", u"'B.T.P1'⎕WC'Button'", u"'B.T.P2'⎕WC'Button'",
                 u"'B.T.E1'⎕WC'Button'('EdgeStyle' 'Plinth')", u"'B.T.E2'⎕WC'Button'('EdgeStyle' 'Groove')",
                 u"'B.V'⎕WC'Scroll'('VScroll' ¯1)('Align' 'Right')", u"'B.K'⎕WC'TabBar'",
                 u"'B.K.A'⎕WC'TabBtn'('Caption' 'a')", u"'B.K.B'⎕WC'TabBtn'('Caption' 'b')"});
    auto at = [](const char16_t *name) {
        QwRect r{0, 0, 0, 0};
        Word index = guitest_index(name);
        EXPECT_NE(index, 0u);
        if (uint8_t *rec = index ? guitest_rec(index) : nullptr; rec && rec[GREC_KIND] == GK_TABBTN) r = gui_part_rect(rec);
        else if (QwHwnd w = index ? guitest_hwnd(index) : 0) wnd_rect_in_parent(w, &r);
        return guigeom_edges(r);
    };
    EXPECT_EQ(at(u"B.T"), (std::vector<int32_t>{0, 0, 400, 30})) << "ToolBar: 30 high along the top";
    EXPECT_EQ(at(u"B.S"), (std::vector<int32_t>{0, 276, 400, 300})) << "StatusBar: 24 high along the bottom";
    QwRect sub{0, 0, 0, 0};
    qw_get_client_rect(guitest_hwnd(guitest_index(u"B.F")), &sub);
    EXPECT_EQ(qw_rect_height(sub), 246) << "the SubForm takes the area left";
    // Two plain push buttons share an edge; EdgeStyle borders and a pixel apart otherwise.
    std::vector<int32_t> p1 = at(u"B.T.P1"), p2 = at(u"B.T.P2"), e1 = at(u"B.T.E1"), e2 = at(u"B.T.E2");
    EXPECT_TRUE(p1[0] == 2 && p1[1] == 2) << p1[0] << " " << p1[1];
    EXPECT_EQ(p2[0], p1[2] - 1);
    EXPECT_EQ(e1[0], p2[2] + 1);
    EXPECT_EQ(e2[0], e1[2] + 2 + 1 + 1);
    // A vertical Scroll aligned Right: SM_CXVSCROLL wide at the right edge of the area left.
    EXPECT_EQ(at(u"B.V"), (std::vector<int32_t>{400 - qw_get_system_metrics(SM_CXVSCROLL), 30, 400, 276}));
    // Tabs along a TabBar aligned Top overlap their neighbour by 24 pixels.
    std::vector<int32_t> a = at(u"B.K.A"), b = at(u"B.K.B");
    EXPECT_EQ(b[0], a[2] - 24);
    EXPECT_EQ(a[3] - a[1], 22);
}

TEST_F(GuiInitRect, FormsFieldsAndLimits) {
    // A Form without Posn and Size: the middle quarter of the screen.
    Word f = guitest_create(GC_FORM, GUI_ROOT, 0, COORD_REAL);
    QwRect c;
    qw_get_client_rect(guitest_hwnd(f), &c);
    wnd_rect_to_screen(guitest_hwnd(f), &c);
    EXPECT_EQ(guigeom_edges(c), (std::vector<int32_t>{256, 192, 768, 576}));
    float ps[4];
    ASSERT_TRUE(gui_current_posn(guitest_rec(f), ps));
    EXPECT_EQ(std::vector<float>(ps, ps + 4), (std::vector<float>{192, 256, 384, 512}));
    // Status fields: the first at (3, 3) 100 × 18, the next 7 pixels right of it.
    Word bar = guitest_create(GC_STATUSBAR, form, 0, COORD_REAL);
    qw_move_window(guitest_hwnd(bar), 0, 170, 400, 30, false);
    CoordBox box{};
    Word s1 = guitest_create(GC_STATUSFIELD, bar, 0, COORD_REAL);
    gui_initial_rect(s1, &box, 0);
    EXPECT_TRUE(box.left == 3 && box.top == 3 && box.width == 100 && box.height == 18);
    Word s2 = guitest_create(GC_STATUSFIELD, bar, 0, COORD_REAL);
    gui_initial_rect(s2, &box, 0);
    EXPECT_TRUE(box.left == 110 && box.top == 3) << box.left << " " << box.top;
    // A row that is full: the next row 6 below the lowest field of the row's start.
    Word s3 = guitest_create(GC_STATUSFIELD, bar, 0, COORD_REAL);
    Word s4 = guitest_create(GC_STATUSFIELD, bar, 0, COORD_REAL);
    EXPECT_EQ(gui_rec_float(guitest_rec(s3), GREC_POSN + 4), 217);
    gui_initial_rect(s4, &box, 0);
    EXPECT_TRUE(box.left == 3 && box.top == 27) << box.left << " " << box.top;
    // Counts of 2³¹ rows: LIMIT ERROR (detail 95, source "size").
    Word *m = ws_alloc_array(ET_CHAR8, 2, 0);
    m[3] = (Word)1 << 31;
    m[4] = 0;
    Held held(m);
    int64_t cols = 0, rows = 0;
    AplErr err = apl_catch([&] { value_rows_cols(held.root.value, &cols, &rows, 1); });
    EXPECT_EQ(err.number, (uint32_t)EN_LIMIT);
    EXPECT_EQ(err.source, "size");
    // A nested vector: a row per item, the longest item's columns.
    Held nested(guigeom_nested({guigeom_text("ab"), guigeom_text("abcd"), guigeom_text("")}));
    value_rows_cols(nested.root.value, &cols, &rows, 1);
    EXPECT_TRUE(rows == 3 && cols == 4);
}

}  // namespace
