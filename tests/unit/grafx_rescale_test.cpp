// Drawn objects when their parent changes size, the inverse of the converters to pixels, the
// device capabilities of the screen, and the icons and cursor a window shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/pictures/picobjects.h"
#include "gui/grafx/measure.h"
#include "gui/grafx/pictures.h"
#include "gui/grafx/rescale.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/props/coords.h"
#include "gui/windows/repaint.h"
#include "gui/windows/winprops.h"
#include "guitest.h"
#include "harness.h"
#include "host/draw/gdi.h"
#include "host/window/qwin_test.h"
#include "host/window/classes.h"
#include "host/window/cursor.h"
#include "host/window/msgloop.h"
#include "memory/pockutil.h"

namespace {

// The icon messages a window was sent: (which, icon handle) in order.
std::vector<std::pair<uint64_t, int64_t>> rescale_icons;
QwWndProc rescale_previous = nullptr;
int64_t rescale_icon_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == WM_SETICON) rescale_icons.push_back({wp, lp});
    return qw_call_window_proc(rescale_previous, h, msg, wp, lp);
}

struct GrafxRescaleTest : ::testing::Test {
    void SetUp() override { guitest_begin(); }
    void TearDown() override {
        qwt_set_dpi(96);
        dpi_init();
        guitest_end();
    }
    static void run(std::initializer_list<const char16_t *> lines) {
        HarnessRun r = harness_run(std::vector<std::u16string>(lines.begin(), lines.end()));
        ASSERT_TRUE(r.errors.empty()) << r.errors[0].number << " at line " << r.errors[0].input;
    }
    static std::string show(const char16_t *line) { return harness_run({line}).output; }
};

// Pixels back to each system: Prop and User against the extent (User's low end only for
// positions), ScaledPixel by the percentage while scaling is on, RealPixel as they are.
TEST_F(GrafxRescaleTest, PixelsBackToEverySystem) {
    CoordFrame f{};
    f.extent[0] = 50, f.extent[1] = 200;
    f.lo[1] = 10, f.hi[1] = 20, f.lo[0] = 0, f.hi[0] = 5;
    struct Case {
        int coord;
        double pixels;
        int axis;
        bool relative;
        double want;
    } cases[] = {
        {COORD_PROP, 50, 1, false, 25}, {COORD_PROP, 50, 0, true, 100},
        {COORD_USER, 100, 1, false, 15}, {COORD_USER, 100, 1, true, 5}, {COORD_USER, 10, 0, false, 1},
        {COORD_REAL, 37, 1, false, 37},
    };
    for (const Case &c : cases) {
        EXPECT_DOUBLE_EQ(coord_from_pixels(c.coord, f, c.pixels, c.axis, c.relative), c.want) << c.coord << " " << c.pixels;
        // and the way there gives the pixels back
        EXPECT_DOUBLE_EQ(coord_to_pixels(c.coord, f, c.want, c.axis, c.relative), c.pixels) << c.coord;
    }
    f.extent[1] = 0;
    EXPECT_EQ(coord_from_pixels(COORD_PROP, f, 50, 1, false), 0) << "no extent";
    dpi_init();
    EXPECT_EQ(coord_from_pixels(COORD_SCALED, f, 30, 1, false), 30) << "no scaling at 96 dots per inch";
    qwt_set_dpi(144);
    dpi_init();
    EXPECT_EQ(coord_from_pixels(COORD_SCALED, f, 30, 1, false), 20) << "150 per cent";
}

TEST_F(GrafxRescaleTest, ScreenCapabilitiesFollowTheScaling) {
    EXPECT_EQ(show(u"'.'⎕WG'DevCaps'"), " 1080 1920  286 508  ¯1 100\n");
    qwt_set_dpi(144);
    EXPECT_EQ(show(u"4⊃'.'⎕WG'DevCaps'"), "150\n");
    Word caps = grafx_devcaps(guitest_index(u"f"));
    EXPECT_EQ(caps, 0u) << "no object of that name: no capabilities";
}

// An object that follows its parent has its old area repainted (the background erased), its
// region made again where it is now; an axis that had no extent is left alone.
TEST_F(GrafxRescaleTest, AnObjectThatFollowsIsMeasuredAgain) {
    run({u"'f'⎕WC'Form'('Coord' 'Pixel')('Size' 100 100)",
         u"'f.p'⎕WC'Poly'('Coord' 'RealPixel')('Points'(2 2⍴10 40 20 60))('AutoConf' 1)"});
    Word p = guitest_index(u"f.p");
    QwHwnd w = guitest_hwnd(guitest_index(u"f"));
    qw_update_window(w);
    QwRect before;
    ASSERT_TRUE(grafx_object_box(guitest_rec(p), &before));
    grafx_autoconf_resized(p, QwRect{0, 0, 100, 100}, QwRect{0, 0, 200, 100});
    QwRect dirty{};
    ASSERT_TRUE(qw_get_update_rect(w, &dirty));
    EXPECT_LE(dirty.left, before.left);
    EXPECT_GE(dirty.right, before.right) << "the old area repainted";
    EXPECT_NE(wprop_get((uint64_t)w, WPROP_PAINT_CACHE), 0u) << "with its background erased";
    QwRect now;
    ASSERT_TRUE(grafx_object_box(guitest_rec(p), &now));
    EXPECT_GT(now.right, before.right + 30) << "the region is where the object went";
    EXPECT_EQ(show(u"'f.p'⎕WG'Points'"), "10  80\n20 120\n");
    // No extent before: nothing to scale by.
    grafx_autoconf_resized(p, QwRect{0, 0, 0, 0}, QwRect{0, 0, 400, 400});
    grafx_parent_resized(p, QwRect{0, 0, 0, 0}, QwRect{0, 0, 400, 400});
    EXPECT_EQ(show(u"'f.p'⎕WG'Points'"), "10  80\n20 120\n");
}

TEST_F(GrafxRescaleTest, IconObjGivesTheWindowItsIcons) {
    run({u"'big'⎕WC'Icon'('Bits'(32 32⍴1))", u"'small'⎕WC'Icon'('Bits'(16 16⍴1))", u"'f'⎕WC'Form'"});
    QwHwnd w = guitest_hwnd(guitest_index(u"f"));
    uint64_t big = pic_image(guitest_index(u"big")), small = pic_image(guitest_index(u"small"));
    ASSERT_TRUE(w && big && small);
    rescale_previous = (QwWndProc)qw_set_window_long(w, GWL_WNDPROC, (int64_t)rescale_icon_proc);
    rescale_icons.clear();
    run({u"'f'⎕WS'IconObj'('big' 'small')"});
    EXPECT_EQ(rescale_icons, (std::vector<std::pair<uint64_t, int64_t>>{{0, (int64_t)small}, {1, (int64_t)big}}))
        << "small first, then big";
    rescale_icons.clear();
    run({u"'f'⎕WS'IconObj' 'big'"});
    EXPECT_EQ(rescale_icons, (std::vector<std::pair<uint64_t, int64_t>>{{0, (int64_t)big}, {1, (int64_t)big}})) << "one for both";
    rescale_icons.clear();
    run({u"'f'⎕WS'IconObj' 'f'"});
    EXPECT_EQ(rescale_icons, (std::vector<std::pair<uint64_t, int64_t>>{{0, 0}, {1, 0}})) << "not an Icon: none";
    EXPECT_EQ(gui_iconobj_icon(guitest_index(u"f"), 0), 0u);
    qw_set_window_long(w, GWL_WNDPROC, (int64_t)rescale_previous);
    // On the Root the big icon becomes the class icon of its hidden window; no message is sent.
    QwHwnd root = (QwHwnd)gui_object_hwnd(GUI_ROOT);
    ASSERT_TRUE(root);
    rescale_previous = (QwWndProc)qw_set_window_long(root, GWL_WNDPROC, (int64_t)rescale_icon_proc);
    rescale_icons.clear();
    run({u"'.'⎕WS'IconObj'('big' 'small')"});
    EXPECT_EQ(qw_get_class_long(root, GCLP_HICON), (int64_t)big);
    EXPECT_TRUE(rescale_icons.empty());
    EXPECT_EQ(show(u"'.'⎕WG'IconObj'"), " #.big  #.small \n");
    run({u"'.'⎕WS'IconObj' 'f'"});
    EXPECT_EQ(qw_get_class_long(root, GCLP_HICON), 0) << "not an Icon: none";
    qw_set_window_long(root, GWL_WNDPROC, (int64_t)rescale_previous);
}

TEST_F(GrafxRescaleTest, ANewCursorShowsAtOnceUnderTheMouse) {
    run({u"'f'⎕WC'Form'('Coord' 'Pixel')('Posn' 10 10)('Size' 100 100)", u"'c'⎕WC'Cursor'('Bits'(32 32⍴1))('HotSpot' 0 0)"});
    QwHwnd w = guitest_hwnd(guitest_index(u"f"));
    QwRect at;
    qw_get_window_rect(w, &at);
    qw_set_cursor_pos(at.left + 50, at.top + 50);
    QwMsg m;
    while (qw_peek(&m, 0, WM_SETCURSOR, WM_SETCURSOR, PM_REMOVE)) {
    }
    run({u"'f'⎕WS'CursorObj' 'c'"});
    bool posted = false;
    while (qw_peek(&m, 0, WM_SETCURSOR, WM_SETCURSOR, PM_REMOVE))
        if (m.message == WM_SETCURSOR) posted = m.hwnd == qw_window_from_point(QwPoint{at.left + 50, at.top + 50}) &&
                                                m.lparam == 0x02000001 && m.wparam == (uint64_t)m.hwnd;
    EXPECT_TRUE(posted);
    qw_set_cursor_pos(at.right + 500, at.bottom + 500);
    run({u"'f'⎕WS'CursorObj' 'c'"});
    posted = false;
    while (qw_peek(&m, 0, WM_SETCURSOR, WM_SETCURSOR, PM_REMOVE)) posted |= m.message == WM_SETCURSOR;
    EXPECT_FALSE(posted) << "the mouse is elsewhere";
}

// A push Button given FCol or a Picture is drawn by the program (flag bit 11, BS_OWNERDRAW);
// without either it is a push button again; on a Grid or ToolBar it always is.
TEST_F(GrafxRescaleTest, ButtonsDrawnByTheProgram) {
    run({u"'f'⎕WC'Form'", u"'f.b'⎕WC'Button' 'Go'", u"'pic'⎕WC'Bitmap'('CBits'(4 4⍴255))"});
    Word b = guitest_index(u"f.b");
    auto type = [&] { return qw_get_window_long(guitest_hwnd(b), GWL_STYLE) & 0xF; };
    auto drawn = [&] { return (gui_rec_flags(gui_object_get(b)) & GF_OWNER_DRAWN) != 0; };
    EXPECT_FALSE(drawn());
    EXPECT_EQ(type(), 0);
    run({u"'f.b'⎕WS'FCol' 255 0 0"});
    EXPECT_TRUE(drawn());
    EXPECT_EQ(type(), 0xB);
    run({u"'f.b'⎕WS'FCol' ⍬"});
    EXPECT_FALSE(drawn());
    EXPECT_EQ(type(), 0);
    run({u"'f.b'⎕WS'Picture' 'pic'"});
    EXPECT_TRUE(drawn());
    EXPECT_EQ(type(), 0xB);
    run({u"'f.b'⎕WS'Picture' ''"});
    EXPECT_FALSE(drawn());
    EXPECT_EQ(type(), 0);
    run({u"'f.c'⎕WC'Button' 'Check'('Style' 'Check')", u"'f.c'⎕WS'Picture' 'pic'", u"'f.c'⎕WS'Picture' ''"});
    EXPECT_EQ(qw_get_window_long(guitest_hwnd(guitest_index(u"f.c")), GWL_STYLE) & 0xF, BS_AUTOCHECKBOX);
}

// A StatusField given a new Picture is repainted on its bar at once: nothing is left to paint.
TEST_F(GrafxRescaleTest, AStatusFieldShowsANewPictureAtOnce) {
    run({u"'f'⎕WC'Form'", u"'f.sb'⎕WC'StatusBar'", u"'f.sb.s'⎕WC'StatusField'('Text' 'Ready')",
         u"'pic'⎕WC'Bitmap'('CBits'(4 4⍴255))"});
    QwHwnd bar = guitest_hwnd(guitest_index(u"f.sb"));
    ASSERT_TRUE(bar);
    qw_update_window(bar);
    QwRect pending{};
    ASSERT_FALSE(qw_get_update_rect(bar, &pending));
    QwHdc dc = qw_get_dc(bar);
    size_t drawn = qwt_dc_records(dc).size();
    run({u"'f.sb.s'⎕WS'Picture' 'pic'"});
    EXPECT_FALSE(qw_get_update_rect(bar, &pending)) << "painted, not only invalidated";
    EXPECT_GT(qwt_dc_records(dc).size(), drawn) << "the bar drew again";
    qw_release_dc(bar, dc);
    EXPECT_EQ(harness_run({u"⊃'f.sb.s'⎕WG'Picture'"}).errors.size(), 0u);
}

}  // namespace
