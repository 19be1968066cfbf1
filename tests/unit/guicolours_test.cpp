// GUI colours (FCol and BCol values parsed and resolved, default colours) and coordinate
// systems (the effective Coord, re-expressing positions, docked bars, attached edges,
// Splitters) on qwin's windows in a clear workspace.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "err.h"
#include "gui/props/colours.h"
#include "gui/create/create.h"
#include "gui/props/coords.h"
#include "gui/events/forms.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/windows/winprops.h"
#include "guitest.h"
#include "harness.h"
#include "host/window/qwin_test.h"
#include "host/draw/syscolor.h"
#include "host/window/user.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/ns.h"

namespace {

Word *guicolours_ints(std::vector<int32_t> v, Word rows = 0) {
    Word *a = ws_alloc_array(ET_INT32, rows ? 2 : 1, v.size());
    if (rows) {
        a[3] = rows;
        a[4] = v.size() / rows;
    }
    int32_t *d = reinterpret_cast<int32_t *>(ws_array_data(a));
    for (size_t i = 0; i < v.size(); i++) d[i] = v[i];
    return a;
}

struct GuiLook : ::testing::Test {
    void SetUp() override {
        guitest_begin();
        gui_pixel_type = -1;
    }
    void TearDown() override {
        gui_pixel_type = -1;
        guitest_end();
    }
    static Word create(int cls, Word parent, uint8_t style = 0, uint8_t coord = COORD_INHERIT) {
        return guitest_create(cls, parent, style, coord);
    }
    static uint8_t *rec(Word index) { return gui_object_get(index); }
    // Sizes a form so that its client area inside the frame is width by height.
    static void client_size(Word form, int32_t width, int32_t height) {
        QwHwnd fw = (QwHwnd)gui_object_hwnd(form);
        QwRect outer = gui_frame_adjust(QwRect{0, 0, width, height}, (uint32_t)qw_get_window_long(fw, GWL_STYLE),
                                        (uint32_t)qw_get_window_long(fw, GWL_EXSTYLE), false);
        qw_move_window(fw, 0, 0, qw_rect_width(outer), qw_rect_height(outer), false);
    }
    // Parses a value as BCol would: the default allowed, system colour 5 for it.
    static ResolvedColor parse(Word *value) {
        ResolvedColor rc{};
        rc.default_index = COLOR_WINDOW;
        rc.options = RC_DEFAULT_OK;
        LocalRoot hold;
        roots_link(&hold, ws_word(value));
        gui_parse_color(hold.value, &rc);
        roots_unlink(&hold);
        slot_release(&hold.value);
        return rc;
    }
    static uint32_t parse_error(Word *value) {
        LocalRoot hold;
        roots_link(&hold, ws_word(value));
        int saved = err_main_started;
        err_main_started = 1;
        uint32_t en = err_guarded([&] {
            ResolvedColor rc{};
            rc.options = RC_DEFAULT_OK;
            gui_parse_color(hold.value, &rc);
        });
        err_main_started = saved;
        roots_unlink(&hold);
        slot_release(&hold.value);
        return en;
    }
    static void set_posn(Word index, float y, float x, float h, float w) {
        const float v[4] = {y, x, h, w};
        for (int i = 0; i < 4; i++) gui_rec_set_float(rec(index), GREC_POSN + 4 * i, v[i]);
    }
    static float posn(Word index, int i) { return gui_rec_float(rec(index), GREC_POSN + 4 * i); }
    static QwRect in_parent(Word index) {
        QwHwnd w = (QwHwnd)gui_object_hwnd(index);
        return gui_window_rect_in(qw_get_parent(w), w);
    }
};

// ---- Colours ----

TEST_F(GuiLook, ScalarsListsAndTriples) {
    ResolvedColor rc = parse(pk_int_scalar(-1));
    EXPECT_EQ(rc.mode, 0xFF);
    EXPECT_EQ(rc.colour, qw_get_sys_color(0));
    rc = parse(pk_int_scalar(-16));
    EXPECT_EQ(rc.colour, qw_get_sys_color(COLOR_BTNFACE));
    rc = parse(pk_int_scalar(0));
    EXPECT_EQ(rc.mode, COLOR_MODE_DEFAULT);
    EXPECT_EQ(rc.colour, qw_get_sys_color(COLOR_WINDOW));
    rc = parse(guicolours_ints({}));
    EXPECT_EQ(rc.mode, COLOR_MODE_NONE);
    EXPECT_EQ(rc.brush, 0u);
    EXPECT_EQ(parse(guicolours_ints({-5})).mode, parse(pk_int_scalar(-5)).mode);
    rc = parse(guicolours_ints({255, 0, 0}));
    EXPECT_EQ(rc.mode, COLOR_MODE_RGB);
    EXPECT_EQ(rc.colour, 255u);
    rc = parse(guicolours_ints({1, 2, 3}, 1));
    EXPECT_EQ(rc.mode, COLOR_MODE_RGB);
    EXPECT_EQ(rc.colour, QW_RGB(1, 2, 3));
    EXPECT_EQ(gui_color_spec_pack(&rc), 0x03020101u);
    // A brush when asked: made here for RGB (the holder deletes it), the system's otherwise.
    ResolvedColor b{};
    b.options = RC_WANT_BRUSH | RC_DEFAULT_OK;
    b.mode = COLOR_MODE_RGB;
    b.red = 9;
    gui_resolve_color(&b);
    EXPECT_NE(b.brush, 0u);
    EXPECT_EQ(b.owned & 1, 1u);
    qw_delete_object(b.brush);
    b.mode = (uint8_t)-3;
    b.owned = 0;
    gui_resolve_color(&b);
    EXPECT_EQ(b.brush, qw_get_sys_color_brush(2));
    EXPECT_EQ(b.owned, 0u);
    // No value: the default when allowed, else nothing.
    ResolvedColor none{};
    none.default_index = COLOR_BTNFACE;
    EXPECT_EQ(gui_parse_color(0, &none), 0);
    none.options = RC_DEFAULT_OK;
    EXPECT_EQ(gui_parse_color(0, &none), 1);
    EXPECT_EQ(none.colour, qw_get_sys_color(COLOR_BTNFACE));
}

TEST_F(GuiLook, ColourErrors) {
    EXPECT_EQ(parse_error(pk_int_scalar(1)), EN_DOMAIN);
    EXPECT_EQ(parse_error(pk_int_scalar(-128)), EN_DOMAIN);
    EXPECT_EQ(parse_error(pk_int_scalar(256)), EN_DOMAIN) << "the whole integer, not its low byte";
    EXPECT_EQ(parse_error(pk_int_scalar(-257)), EN_DOMAIN);
    EXPECT_EQ(parse_error(guicolours_ints({5})), EN_DOMAIN);
    EXPECT_EQ(parse_error(guicolours_ints({256, 0, 0})), EN_DOMAIN);
    EXPECT_EQ(parse_error(guicolours_ints({0, -1, 0})), EN_DOMAIN);
    EXPECT_EQ(parse_error(pk_vector_from_wstr(u"abc")), EN_DOMAIN) << "characters count as ¯1";
    EXPECT_EQ(parse_error(guicolours_ints({1, 2})), EN_LENGTH);
    EXPECT_EQ(parse_error(guicolours_ints({1, 2, 3, 4})), EN_LENGTH);
    Word *cube = ws_alloc_array(ET_INT32, 3, 1);
    cube[3] = cube[4] = cube[5] = 1;
    reinterpret_cast<int32_t *>(ws_array_data(cube))[0] = 0;
    EXPECT_EQ(parse_error(cube), EN_RANK);
}

TEST_F(GuiLook, ItemsOfAColourList) {
    Word *list = ws_alloc_array(ET_POINTER, 1, 3);
    LocalRoot hold;
    roots_link(&hold, ws_word(list));
    Word items[3] = {ws_word(guicolours_ints({255, 0, 0})), ws_word(pk_int_scalar(-2)),
                     ws_word(guicolours_ints({}))};
    memcpy(ws_array_data(ws_ptr(hold.value)), items, sizeof items);
    ResolvedColor rc{};
    rc.options = RC_DEFAULT_OK;
    rc.default_index = COLOR_WINDOWTEXT;
    gui_parse_color_item(hold.value, 0, &rc);
    EXPECT_EQ(rc.colour, 255u);
    gui_parse_color_item(hold.value, 1, &rc);
    EXPECT_EQ(rc.colour, qw_get_sys_color(1));
    gui_parse_color_item(hold.value, 2, &rc);
    EXPECT_EQ(rc.mode, COLOR_MODE_NONE);
    gui_parse_color_item(hold.value, 4, &rc);
    EXPECT_EQ(rc.mode, (uint8_t)~COLOR_WINDOWTEXT) << "item 5 of three: the default system colour";
    EXPECT_EQ(rc.colour, qw_get_sys_color(COLOR_WINDOWTEXT));
    roots_unlink(&hold);
    slot_release(&hold.value);
    // A single colour serves every item.
    Word *one = guicolours_ints({-4});
    roots_link(&hold, ws_word(one));
    gui_parse_color_item(hold.value, 7, &rc);
    EXPECT_EQ(rc.colour, qw_get_sys_color(3));
    roots_unlink(&hold);
    slot_release(&hold.value);
}

TEST_F(GuiLook, DefaultColoursAndTransparency) {
    Word f = create(GC_FORM, GUI_ROOT);
    Word push = create(GC_BUTTON, f), check = create(GC_BUTTON, f, 1);
    Word mdi = create(GC_MDICLIENT, f), tip = create(39, f);
    Word menubar = create(GC_MENUBAR, f);
    Word menu = create(GC_MENU, menubar);
    EXPECT_EQ(gui_default_fcol(push), qw_get_sys_color(COLOR_BTNTEXT));
    EXPECT_EQ(gui_default_bcol(push), qw_get_sys_color(COLOR_BTNFACE));
    EXPECT_EQ(gui_default_bcol(check), qw_get_sys_color(COLOR_WINDOW));
    EXPECT_EQ(gui_default_bcol(mdi), qw_get_sys_color(COLOR_APPWORKSPACE));
    EXPECT_EQ(gui_default_fcol(tip), qw_get_sys_color(COLOR_INFOTEXT));
    EXPECT_EQ(gui_default_bcol(tip), qw_get_sys_color(COLOR_INFOBK));
    EXPECT_EQ(gui_default_fcol(menu), qw_get_sys_color(COLOR_MENUTEXT));
    EXPECT_EQ(gui_default_bcol(menu), qw_get_sys_color(COLOR_MENU));
    // A Group's foreground follows the edge style of it and its ancestors.
    Word g = create(11, f);
    auto set_edge = [&](Word i, uint32_t e) {
        gui_rec_set_u32(rec(i), GREC_FLAGS, (gui_rec_flags(rec(i)) & ~GF_EDGE) | e << GF_EDGE_SHIFT);
    };
    set_edge(g, 3);
    set_edge(f, 1);
    EXPECT_EQ(gui_default_fcol(g), qw_get_sys_color(COLOR_BTNTEXT));
    set_edge(f, 0);
    EXPECT_EQ(gui_edge_style_raw(g), 0);
    EXPECT_EQ(gui_default_fcol(g), qw_get_sys_color(COLOR_WINDOWTEXT));
    // An FCol of its own; a BCol of none gives no brush and leaves the DC alone.
    ResolvedColor rc{};
    rc.mode = COLOR_MODE_RGB;
    rc.green = 7;
    gui_set_fcol_spec(push, gui_color_spec_pack(&rc));
    EXPECT_EQ(gui_fcol(push), QW_RGB(0, 7, 0));
    gui_rec_set_u32(rec(push), GREC_BCOL, COLOR_MODE_NONE);
    QwHdc dc = qw_get_dc((QwHwnd)gui_object_hwnd(push));
    QwColor before = qw_set_bk_color(dc, 0x123456);
    (void)before;
    EXPECT_EQ(gui_bcol_brush(push, dc, 1), 0u);
    EXPECT_EQ(qw_set_bk_color(dc, 0x123456), 0x123456u) << "untouched";
    qw_release_dc((QwHwnd)gui_object_hwnd(push), dc);
    EXPECT_EQ(gui_fcol_pen(check, 0), 0u) << "a default FCol has no pen";
}

// ---- Coordinates ----

TEST_F(GuiLook, EffectiveCoordAndThePixelType) {
    rec(GUI_ROOT)[GREC_COORD] = COORD_PIXEL;
    Word f = create(GC_FORM, GUI_ROOT);
    EXPECT_EQ(gui_effective_coord(rec(f)), COORD_REAL) << "QUORVA_PIXEL_TYPE unset";
    Word printer = create(24, GUI_ROOT);
    Word text = create(21, printer), on_form = create(21, f);
    *gui_coord_field(text) = COORD_SCALED;
    *gui_coord_field(on_form) = COORD_SCALED;
    EXPECT_EQ(gui_effective_coord(rec(text)), COORD_REAL);
    EXPECT_EQ(gui_effective_coord(rec(on_form)), COORD_SCALED);
    gui_pixel_type = COORD_SCALED;
    EXPECT_EQ(gui_effective_coord(rec(f)), COORD_SCALED);
    rec(GUI_ROOT)[GREC_COORD] = COORD_INHERIT;
    EXPECT_EQ(gui_effective_coord(rec(f)), -1) << "nothing settles it";
}

TEST_F(GuiLook, ChangingCoordKeepsChildrenInPlace) {
    Word f = create(GC_FORM, GUI_ROOT, 0, COORD_PIXEL);
    Word b = create(GC_BUTTON, f);
    client_size(f, 400, 200);
    set_posn(b, 20, 40, 10, 80);
    gui_set_coord(f, COORD_PROP);
    EXPECT_EQ(*gui_coord_field(f), COORD_PROP);
    EXPECT_EQ(*gui_coord_field(b), COORD_INHERIT);
    EXPECT_FLOAT_EQ(posn(b, 0), 10);
    EXPECT_FLOAT_EQ(posn(b, 1), 10);
    EXPECT_FLOAT_EQ(posn(b, 2), 5);
    EXPECT_FLOAT_EQ(posn(b, 3), 20);
    QwRect px;
    float ps[4] = {posn(b, 0), posn(b, 1), posn(b, 2), posn(b, 3)};
    coord_rect_to_pixels(rec(b), &px, ps, nullptr, gui_effective_coord(rec(b)));
    EXPECT_EQ(px.left, 40);
    EXPECT_EQ(px.top, 20);
    EXPECT_EQ(px.right, 120);
    EXPECT_EQ(px.bottom, 30);
}

TEST_F(GuiLook, DockedBarsAttachedEdgesAndSplitters) {
    Word f = create(GC_FORM, GUI_ROOT, 0, COORD_PIXEL);
    client_size(f, 400, 300);
    Word before = create(GC_BUTTON, f);
    Word bar = create(GC_TOOLBAR, f);
    Word after = create(GC_BUTTON, f);
    set_posn(bar, 0, 0, 30, 400);
    qw_move_window((QwHwnd)gui_object_hwnd(bar), 0, 0, 400, 30, false);  // a made bar measures where its window is
    int8_t *a = reinterpret_cast<int8_t *>(rec(bar) + GREC_ATTACH);
    a[0] = -1, a[1] = -1, a[2] = -1, a[3] = 1;  // held to the top
    QwRect r{0, 0, 400, 300};
    gui_child_clip_rect(f, &r, before);
    EXPECT_EQ(r.top, 0) << "a child before the bar";
    r = QwRect{0, 0, 400, 300};
    gui_child_clip_rect(f, &r, after);
    EXPECT_EQ(r.top, 30);
    EXPECT_TRUE(gui_is_free_or_attached(bar));
    EXPECT_FALSE(gui_is_free_or_attached(after));
    // Keeping the size: edges held to the far side move with it.
    int8_t *e = reinterpret_cast<int8_t *>(rec(after) + GREC_ATTACH);
    e[0] = 1, e[1] = 1, e[2] = 1, e[3] = 1;
    QwRect k{10, 20, 500, 600};
    gui_attach_keep_size(rec(after), &k, 50, 40);
    EXPECT_EQ(k.right - k.left, 50);
    EXPECT_EQ(k.bottom - k.top, 40);
    EXPECT_EQ(k.right, 500);
    EXPECT_EQ(k.bottom, 600);
    // A Splitter: moved by numbers (32765 keeps the current value), following its percentage.
    Word s = create(65, f, GUI_SPLITTER_BY_X);
    QwHwnd sw = qw_create_window(0, u"QuorvaObject", u"", WS_CHILD | WS_VISIBLE, 5, 6, 7, 8,
                                 (QwHwnd)gui_object_hwnd(f), 0, 0);
    gui_rec_set_u64(rec(s), GREC_OS_HANDLE, sw);
    *gui_coord_field(s) = COORD_PIXEL;
    const float move[4] = {100, 32765, 4, 32766};
    gui_splitter_move(s, move);
    QwRect m = in_parent(s);
    EXPECT_EQ(m.left, 100);
    EXPECT_EQ(m.top, 6);
    EXPECT_EQ(qw_rect_width(m), 4);
    EXPECT_EQ(qw_rect_height(m), 8);
    EXPECT_FLOAT_EQ(gui_rec_float(rec(s), GREC_SPLIT_PERCENT), 25);
    gui_rec_set_float(rec(s), GREC_SPLIT_PERCENT, 12.5f);
    QwRect parent{0, 0, 100, 300};
    gui_splitter_follow(s, &parent);
    EXPECT_EQ(in_parent(s).left, 13) << "12.5 rounds away from zero";
    EXPECT_EQ(in_parent(s).top, 6);
    rec(s)[GREC_STYLE] = 0;
    gui_rec_set_float(rec(s), GREC_SPLIT_PERCENT + 4, 10);
    gui_splitter_follow(s, &parent);
    EXPECT_EQ(in_parent(s).top, 30);
    EXPECT_EQ(in_parent(s).left, 13);
    gui_rec_set_u64(rec(s), GREC_OS_HANDLE, 0);
    qw_destroy_window(sw);
}

}  // namespace
