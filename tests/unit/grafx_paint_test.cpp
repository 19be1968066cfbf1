// Painting the graphical children of a Form: the order of the layers, the children the update
// region misses, an APL error inside a child's drawing, and moving an object between layers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "err.h"
#include "gui/grafx/draw.h"
#include "gui/grafx/model.h"
#include "gui/grafx/paint.h"
#include "gui/guiobj.h"
#include "gui/windows/repaint.h"
#include "guitest.h"
#include "harness.h"
#include "host/draw/gdi.h"
#include "host/window/qwin_test.h"
#include "memory/regs.h"

namespace {

// What the recording class drawing saw: the objects in the order drawn, and whether a paint drew
// without a DC. Measuring passes (⎕WC's and ⎕WS's trials) go to the real drawing.
std::vector<Word> paint_drawn;
bool paint_on_dc = true, paint_painting = false;
int paint_fail_class = -1;
GrafxClassDraw paint_real[GRAFX_CLASS_ROWS];

void paint_record(int cls, const uint8_t *record) {
    if (!grafx_state.dc) {
        if (paint_painting) paint_on_dc = false;
        paint_real[cls](cls, record);
        return;
    }
    paint_drawn.push_back(grafx_state.object);
    if (cls == paint_fail_class) err_raise(EN_DOMAIN, 0, 0, "test", 1);
}

struct GrafxPaintTest : ::testing::Test {
    GrafxClassDraw saved[GRAFX_CLASS_ROWS];
    int saved_started = 0;
    void SetUp() override {
        guitest_begin();
        saved_started = err_main_started;
        err_main_started = 1;
        for (int i = 0; i < GRAFX_CLASS_ROWS; i++) paint_real[i] = saved[i] = grafx_class_draw[i];
        grafx_class_draw[GRAFX_RECT] = grafx_class_draw[GRAFX_POLY] = paint_record;
        paint_drawn.clear();
        paint_fail_class = -1;
        run({u"'f'⎕WC'Form'('Coord' 'Pixel')('Size' 200 200)", u"'f.r'⎕WC'Rect'('Points' 10 10)('Size' 20 20)",
             u"'f.p'⎕WC'Poly'('Points'(2 2⍴100 100 150 150))"});
        f = guitest_index(u"f"), rect = guitest_index(u"f.r"), poly = guitest_index(u"f.p");
        window = guitest_hwnd(f);
        ASSERT_TRUE(f && rect && poly && window);
        qw_update_window(window);
        paint_drawn.clear();
    }
    void TearDown() override {
        for (int i = 0; i < GRAFX_CLASS_ROWS; i++) grafx_class_draw[i] = saved[i];
        err_main_started = saved_started;
        guitest_end();
    }
    static void run(std::initializer_list<const char16_t *> lines) {
        HarnessRun r = harness_run(std::vector<std::u16string>(lines.begin(), lines.end()));
        ASSERT_TRUE(r.errors.empty()) << r.errors[0].number << " at line " << r.errors[0].input;
    }
    // The window painted where rect (null: all) was invalidated; the objects drawn.
    std::vector<Word> paint(const QwRect *rect = nullptr) {
        paint_drawn.clear();
        qw_invalidate_rect(window, rect, true);
        paint_painting = true;
        qw_update_window(window);
        paint_painting = false;
        return paint_drawn;
    }
    Word f = 0, rect = 0, poly = 0;
    QwHwnd window = 0;
};

TEST_F(GrafxPaintTest, ChildrenArePaintedInTheirLayersInsideTheUpdateRegion) {
    EXPECT_EQ(paint(), (std::vector<Word>{rect, poly})) << "made first, painted first";
    EXPECT_TRUE(paint_on_dc);
    const QwRect near_poly{120, 120, 130, 130}, near_nothing{170, 20, 190, 40};
    EXPECT_EQ(paint(&near_poly), (std::vector<Word>{poly})) << "the Rect's box misses the update region";
    EXPECT_EQ(paint(&near_nothing), (std::vector<Word>{}));
    // The count the paint answers, by layer and filter.
    QwHdc dc = qw_get_dc(window);
    EXPECT_EQ(grafx_paint_children(f, dc, nullptr, 0, -1, nullptr, nullptr), 2);
    EXPECT_EQ(grafx_paint_children(f, dc, nullptr, 0, 1, nullptr, nullptr), 0) << "no object in layer 1";
    auto only_poly = [](Word child, void *data) { return (int)(child == *(Word *)data); };
    EXPECT_EQ(grafx_paint_children(f, dc, nullptr, 0, -1, only_poly, &poly), 1);
    gui_teardown_flag = true;
    EXPECT_EQ(grafx_paint_children(f, dc, nullptr, 0, -1, nullptr, nullptr), 0) << "nothing while torn down";
    gui_teardown_flag = false;
    qw_release_dc(window, dc);
}

TEST_F(GrafxPaintTest, OnTopMovesAnObjectAmongItsSiblings) {
    run({u"'f.r'⎕WS'OnTop' 2"});
    EXPECT_EQ(paint_drawn, (std::vector<Word>{rect})) << "drawn over the image at once";
    QwRect left{};
    EXPECT_FALSE(qw_get_update_rect(window, &left)) << "nothing to repaint";
    EXPECT_EQ(paint(), (std::vector<Word>{poly, rect})) << "now painted last";
    paint_drawn.clear();
    run({u"'f.r'⎕WS'OnTop' 0"});
    EXPECT_TRUE(paint_drawn.empty()) << "a lower layer is repainted, not drawn at once";
    ASSERT_TRUE(qw_get_update_rect(window, &left));
    EXPECT_LE(left.left, 10);
    EXPECT_LE(left.top, 10);
    EXPECT_GE(left.right, 30);
    EXPECT_LT(left.right, 100) << "only the Rect's area";
    qw_update_window(window);
    EXPECT_EQ(paint_drawn, (std::vector<Word>{rect})) << "the Poly lies outside that area";
    EXPECT_EQ(paint(), (std::vector<Word>{rect, poly}));
    run({u"'f.p'⎕WS'OnTop' 1"});
    EXPECT_EQ(paint(), (std::vector<Word>{rect, poly})) << "layer 0 before layer 1";
    run({u"'f.r'⎕WS'OnTop' 2"});
    EXPECT_EQ(paint(), (std::vector<Word>{poly, rect}));
}

TEST_F(GrafxPaintTest, AnErrorWhileDrawingEndsThePaintQuietly) {
    paint_fail_class = GRAFX_RECT;
    size_t unbalanced = qwt_dc_unbalanced();
    Word depth = frame_list_depth();
    Word *one = pk_int_scalar(7);
    reg_slot(1).value = ws_word(one);
    EXPECT_EQ(paint(), (std::vector<Word>{rect})) << "stops at the failing child";
    EXPECT_EQ(reg_slot(1).value, ws_word(one)) << "the registers put back";
    EXPECT_EQ(frame_list_depth(), depth);
    EXPECT_EQ(qwt_dc_unbalanced(), unbalanced) << "the DC's save stack put back";
    slot_release(&reg_slot(1).value);
    paint_fail_class = -1;
    EXPECT_EQ(paint(), (std::vector<Word>{rect, poly})) << "the window still paints";
    run({u"'f.r'⎕WS'Size' 30 30"});  // and APL goes on
}

}  // namespace
