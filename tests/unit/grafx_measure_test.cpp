// The measuring pass of drawn graphical objects: each object made or changed keeps the region
// of its bounds in its parent's client pixels, widened by its widest line where it draws lines.
#include <gtest/gtest.h>

#include <string>

#include "gui/events/evmessage.h"
#include "gui/grafx/draw.h"
#include "gui/grafx/measure.h"
#include "gui/grafx/model.h"
#include "gui/objhelp.h"
#include "gui/objlife.h"
#include "gui/props/keptvals.h"
#include "guitest.h"
#include "harness.h"
#include "host/draw/gdi.h"
#include "host/draw/syscolor.h"
#include "host/window/qwin_test.h"

namespace {

Word grafx_index(const char16_t *name) { return gui_index_of_name(name, std::char_traits<char16_t>::length(name)); }

// The box of an object's region, all zero when it has none.
QwRect grafx_region_box(const char16_t *name) {
    QwRect box{0, 0, 0, 0};
    uint8_t *r = gui_object_find(grafx_index(name));
    if (QwGdiObj region = r ? (QwGdiObj)gui_rec_u64(r, GREC_OS_HANDLE) : 0) qw_get_rgn_box(region, &box);
    return box;
}

bool grafx_same(const QwRect &a, const QwRect &b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

struct GrafxMeasureTest : ::testing::Test {
    void SetUp() override {
        guitest_begin();
        ASSERT_TRUE(harness_run({u"'F'⎕WC'Form'('Coord' 'Pixel')('Size' 100 200)"}).errors.empty());
    }
    void TearDown() override { guitest_end(); }
};

// Each class's bounds, in pixels of the Form's client area (Points and Size are y x).
TEST_F(GrafxMeasureTest, EachObjectKeepsTheRegionOfItsBounds) {
    ASSERT_TRUE(harness_run({u"'F.R'⎕WC'Rect'(10 20)(30 40)", u"'F.W'⎕WC'Rect'(10 20)(30 40)('LWidth' 3)",
                             u"'F.N'⎕WC'Rect'(10 20)(¯5 ¯10)",
                             u"'F.C'⎕WC'Circle'('Points'(50 50))('Radius' 10)",
                             u"'F.E'⎕WC'Ellipse'(2 2⍴10 10 40 60)(20 30)",
                             u"'F.M'⎕WC'Marker'('Points'(10 10))('Size' 4)",
                             u"'F.L'⎕WC'Poly'('Points'((5 25)(7 3)))", u"'F.B'⎕WC'Bitmap'('CBits'(2 2⍴0))",
                             u"'F.I'⎕WC'Image'('Points' 3 4)('Size' 10 20)('Picture' 'F.B')"})
                    .errors.empty());
    struct Case {
        const char16_t *name;
        QwRect box;  // left, top, right, bottom
    } cases[] = {
        {u"F.R", {19, 9, 61, 41}},   // (20,10)-(60,40) and its 1-pixel line
        {u"F.W", {17, 7, 63, 43}},   // the same with a 3-pixel line
        {u"F.N", {9, 4, 21, 11}},    // a negative size reaches back from the point
        {u"F.C", {39, 39, 61, 61}},  // the centre less and plus the radius
        {u"F.E", {9, 9, 91, 61}},    // two items, one size for both
        {u"F.M", {8, 8, 12, 12}},    // half the size round the point, no line
        {u"F.L", {2, 4, 8, 26}},     // a split value (ys 5 25, xs 7 3): its two corners
        {u"F.I", {4, 3, 24, 13}},    // the given size instead of the picture's, no line
    };
    for (const Case &c : cases) {
        QwRect box = grafx_region_box(c.name);
        EXPECT_TRUE(grafx_same(box, c.box)) << std::string(c.name, c.name + 3) << ": " << box.left << ' ' << box.top
                                            << ' ' << box.right << ' ' << box.bottom;
    }
    // A Text: the extent of its text in the parent's font, at its point.
    ASSERT_TRUE(harness_run({u"'F.T'⎕WC'Text' 'Hello' (5 6)"}).errors.empty());
    QwRect text = grafx_region_box(u"F.T");
    EXPECT_EQ(text.left, 6);
    EXPECT_EQ(text.top, 5);
    EXPECT_GT(text.right, 6 + 5);
    EXPECT_GT(text.bottom, 5);
}

// Coordinates in the object's system: Prop halves of the client area land in its middle.
TEST_F(GrafxMeasureTest, PropCoordinatesMeasureAgainstTheParent) {
    QwRect client;
    qw_get_client_rect(guitest_hwnd(grafx_index(u"F")), &client);
    ASSERT_TRUE(harness_run({u"'F.P'⎕WC'Poly'('Coord' 'Prop')('Points'(2 2⍴0 0 50 50))"}).errors.empty());
    int32_t x = (client.right + 1) / 2, y = (client.bottom + 1) / 2;  // halves rounded away from zero
    QwRect want{-1, -1, x + 1, y + 1};
    QwRect box = grafx_region_box(u"F.P");
    EXPECT_TRUE(grafx_same(box, want)) << box.left << ' ' << box.top << ' ' << box.right << ' ' << box.bottom;
}

// ⎕WS measures the new values over the object's own and moves the region; a failing change
// leaves the object and its region as they were.
TEST_F(GrafxMeasureTest, ChangesMoveTheRegion) {
    ASSERT_TRUE(harness_run({u"'F.R'⎕WC'Rect'(10 20)(30 40)", u"'F.R'⎕WS'Points'(50 60)"}).errors.empty());
    EXPECT_TRUE(grafx_same(grafx_region_box(u"F.R"), QwRect{59, 49, 101, 81}));
    EXPECT_FALSE(harness_run({u"'F.R'⎕WS'Points'(1E300 0)"}).errors.empty());
    EXPECT_TRUE(grafx_same(grafx_region_box(u"F.R"), QwRect{59, 49, 101, 81}));
    QwRect box{0, 0, 0, 0};
    EXPECT_TRUE(grafx_measure_object(grafx_index(u"F.R"), &box, 0));
    EXPECT_TRUE(grafx_same(box, QwRect{59, 49, 101, 81}));
    EXPECT_EQ(grafx_half_line_width(gui_object_get(grafx_index(u"F.R"))), 1);
    ASSERT_TRUE(harness_run({u"'F.R'⎕WS'LWidth' 5"}).errors.empty());
    EXPECT_EQ(grafx_half_line_width(gui_object_get(grafx_index(u"F.R"))), 3);
    // The box the event messages measure from: the region's box widened by half the line.
    QwRect covered{0, 0, 0, 0};
    ASSERT_TRUE(qdq_message_hooks.graphic_box);
    EXPECT_TRUE(qdq_message_hooks.graphic_box(grafx_index(u"F.R"), &covered));
    EXPECT_TRUE(grafx_same(covered, QwRect{52, 42, 108, 88}));  // (55,45)-(105,85) and 3 more
}

// Values that do not pass (as an older workspace may hold them) make an object unmeasurable,
// quietly: it is made again without a region.
TEST_F(GrafxMeasureTest, ValuesThatDoNotPassMeasureNothing) {
    ASSERT_TRUE(harness_run({u"'F.E'⎕WC'Ellipse'(10 10)(20 20)", u"'F.C'⎕WC'Circle'(2 2⍴10 10 20 20)('Radius' 5)"}).errors.empty());
    Word e = grafx_index(u"F.E"), c = grafx_index(u"F.C");
    const int size_slot = 9, radius_slot = 4;
    gui_held_set(e, size_slot, 0);
    Word *three = ws_alloc_array(ET_INT32, 1, 3);
    for (int i = 0; i < 3; i++) reinterpret_cast<int32_t *>(ws_array_data(three))[i] = 5;
    gui_held_set(c, radius_slot, ws_word(three));  // three radii for two points
    QwRect box{1, 2, 3, 4};
    EXPECT_FALSE(grafx_measure_object(e, &box, 1));
    EXPECT_FALSE(grafx_measure_object(c, &box, 1));
    EXPECT_EQ(gui_create_graphic(c, 0), 1);
    EXPECT_EQ(gui_rec_u64(gui_object_get(c), GREC_OS_HANDLE), 0u);
    EXPECT_TRUE(harness_run({u"1+1"}).errors.empty());
}

// An Image without Size takes each picture's own size: a Bitmap's image, a system icon's; a
// given Size replaces an object picture's.
TEST_F(GrafxMeasureTest, ImagesTakeTheirPicturesSize) {
    ASSERT_TRUE(harness_run({u"'F.B'⎕WC'Bitmap'('CBits'(16 32⍴255))",
                             u"'F.I'⎕WC'Image'('Points'(2 2⍴0 0 50 60))('Picture' F.B)",
                             u"'F.J'⎕WC'Image'('Points'(5 6))('Picture' 2)",
                             u"'F.K'⎕WC'Image'('Points'(5 6))('Picture' 'F.B')('Size' 10 20)"})
                    .errors.empty());
    int32_t cx = qw_get_system_metrics(SM_CXICON), cy = qw_get_system_metrics(SM_CYICON);
    EXPECT_TRUE(grafx_same(grafx_region_box(u"F.I"), QwRect{0, 0, 92, 66}));  // two 32 by 16 pictures
    EXPECT_TRUE(grafx_same(grafx_region_box(u"F.J"), QwRect{6, 5, 6 + cx, 5 + cy}));
    EXPECT_TRUE(grafx_same(grafx_region_box(u"F.K"), QwRect{6, 5, 26, 15}));
}

// ⎕WS of an Image's Size, Picture or Bitmap replaces what the object measures from: its region
// follows the new values at once.
TEST_F(GrafxMeasureTest, AnImagesNewSizeAndPicturesMoveItsRegion) {
    ASSERT_TRUE(harness_run({u"'F.B'⎕WC'Bitmap'('CBits'(16 32⍴255))",
                             u"'F.I'⎕WC'Image'('Points'(5 6))('Picture' 'F.B')('Size' 10 20)",
                             u"'F.I'⎕WS'Size' 30 40"})
                    .errors.empty());
    EXPECT_TRUE(grafx_same(grafx_region_box(u"F.I"), QwRect{6, 5, 46, 35}));
    ASSERT_TRUE(harness_run({u"'F.J'⎕WC'Image'('Points'(5 6))('Picture' 'F.B')", u"'F.J'⎕WS'Picture' 2"}).errors.empty());
    int32_t cx = qw_get_system_metrics(SM_CXICON), cy = qw_get_system_metrics(SM_CYICON);
    EXPECT_TRUE(grafx_same(grafx_region_box(u"F.J"), QwRect{6, 5, 6 + cx, 5 + cy}));
    ASSERT_TRUE(harness_run({u"'F.J'⎕WS'Bitmap' F.B"}).errors.empty());
    EXPECT_TRUE(grafx_same(grafx_region_box(u"F.J"), QwRect{6, 5, 38, 21}));  // the 32 by 16 bitmap
}

// A new colour, line or fill style of a drawn object repaints its parent (the drawing values are
// kept for the next paint); a failed one repaints nothing.
TEST_F(GrafxMeasureTest, NewDrawingValuesRepaintTheParent) {
    ASSERT_TRUE(harness_run({u"'F.P'⎕WC'Poly'('Points'(2 2⍴10 10 50 50))"}).errors.empty());
    QwHwnd f = guitest_hwnd(grafx_index(u"F"));
    QwRect u;
    for (const char16_t *change : {u"'F.P'⎕WS'FCol' 255 0 0", u"'F.P'⎕WS'BCol' 0 0 255", u"'F.P'⎕WS'LStyle' 2",
                                   u"'F.P'⎕WS'FStyle' 1", u"'F.P'⎕WS'FillCol' 1 2 3"}) {
        qw_validate_rect(f, nullptr);
        ASSERT_FALSE(qw_get_update_rect(f, &u));
        EXPECT_TRUE(harness_run({change}).errors.empty()) << std::string(change, change + 20);
        EXPECT_TRUE(qw_get_update_rect(f, &u));
    }
    qw_validate_rect(f, nullptr);
    EXPECT_FALSE(harness_run({u"'F.P'⎕WS'FCol' 'red'"}).errors.empty());
    EXPECT_FALSE(qw_get_update_rect(f, &u));
}

// A Button is drawn by its owner while it shows a picture; ⎕WS of Picture switches that.
TEST_F(GrafxMeasureTest, AButtonsPictureDecidesWhoDrawsIt) {
    ASSERT_TRUE(harness_run({u"'F.B'⎕WC'Bitmap'('CBits'(16 32⍴255))", u"'F.K'⎕WC'Button' 'Go'"}).errors.empty());
    auto owner_drawn = [] { return (gui_rec_flags(gui_object_get(grafx_index(u"F.K"))) & GF_OWNER_DRAWN) != 0; };
    EXPECT_FALSE(owner_drawn());
    ASSERT_TRUE(harness_run({u"'F.K'⎕WS'Picture' F.B"}).errors.empty());
    EXPECT_TRUE(owner_drawn());
    ASSERT_TRUE(harness_run({u"'F.K'⎕WS'Picture' ''"}).errors.empty());
    EXPECT_FALSE(owner_drawn());
}

// DrawMode is kept with the object's other kept numbers; a kept vector from before DrawMode was
// kept (one number shorter) keeps its numbers when DrawMode is added.
TEST_F(GrafxMeasureTest, DrawModeJoinsAShorterKeptVector) {
    ASSERT_TRUE(harness_run({u"'F.P'⎕WC'Poly'('Points'(2 2⍴10 10 50 50))"}).errors.empty());
    Word p = grafx_index(u"F.P");
    Word *old = ws_alloc_array(ET_DOUBLE, 1, KEPT_DRAWMODE);
    for (int i = 0; i < KEPT_DRAWMODE; i++) reinterpret_cast<double *>(ws_array_data(old))[i] = GUI_KEPT_NONE;
    reinterpret_cast<double *>(ws_array_data(old))[KEPT_ONTOP] = 1;
    gui_held_set(p, GUI_KEPT_SLOT, ws_word(old));
    EXPECT_EQ(gui_kept(p, KEPT_ONTOP), 1);
    EXPECT_EQ(gui_kept(p, KEPT_DRAWMODE), GUI_KEPT_NONE);
    HarnessRun got = harness_run({u"'F.P'⎕WG'OnTop' 'DrawMode'", u"'F.P'⎕WS'DrawMode' 7", u"'F.P'⎕WG'OnTop' 'DrawMode'"});
    ASSERT_TRUE(got.errors.empty());
    EXPECT_EQ(got.output, "1 13\n1 7\n");
    EXPECT_EQ(gui_kept(p, KEPT_ONTOP), 1);
    EXPECT_EQ(gui_kept(p, KEPT_DRAWMODE), 7);
}

// An Image showing a Bitmap follows a change of the Bitmap: it is measured again at the new size
// and its area repainted.
TEST_F(GrafxMeasureTest, AnImageFollowsItsBitmapsNewSize) {
    ASSERT_TRUE(harness_run({u"'F.B'⎕WC'Bitmap'('CBits'(16 32⍴255))", u"'F.I'⎕WC'Image'('Points'(5 6))('Picture' 'F.B')"})
                    .errors.empty());
    EXPECT_TRUE(grafx_same(grafx_region_box(u"F.I"), QwRect{6, 5, 38, 21}));
    QwHwnd f = guitest_hwnd(grafx_index(u"F"));
    qw_validate_rect(f, nullptr);
    ASSERT_TRUE(harness_run({u"'F.B'⎕WS'CBits'(8 10⍴255)"}).errors.empty());
    EXPECT_TRUE(grafx_same(grafx_region_box(u"F.I"), QwRect{6, 5, 16, 13}));
    QwRect u;
    EXPECT_TRUE(qw_get_update_rect(f, &u));
}

// ⎕WC and ⎕WS try their values on a trial object with the drawing's own measuring pass: the
// trial takes the staged flags with the inherited mode from the parent, the mark of a trial set
// and the EdgeStyle bits cleared; it sits in a slot of its own and is gone after the call,
// whether the values pass or not.
namespace {
struct TrialSeen {
    Word index = 0;
    uint32_t flags = 0;
    int calls = 0;
};
TrialSeen trial_seen;
GrafxClassDraw trial_next = nullptr;
void trial_recorder(int cls, const uint8_t *record) {
    if (!trial_seen.calls++) {  // the first drawing after a call is its trial's
        trial_seen.index = grafx_state.object;
        trial_seen.flags = record ? gui_rec_flags(record) : 0;
    }
    trial_next(cls, record);
}
Word grafx_live_objects() {
    Word n = 0;
    for (Word i = 1; i <= gui_object_vector_length(); i++) n += gui_object_find(i) != nullptr;
    return n;
}
}  // namespace

TEST_F(GrafxMeasureTest, ChangesAreTriedOnATrialObjectFirst) {
    trial_next = grafx_class_draw[GRAFX_POLY];
    grafx_class_draw[GRAFX_POLY] = trial_recorder;
    trial_seen = TrialSeen{};
    Word before = grafx_live_objects();
    ASSERT_TRUE(harness_run({u"'F.P'⎕WC'Poly'('Points'(2 2⍴10 10 50 50))"}).errors.empty());
    EXPECT_EQ(grafx_live_objects(), before + 1) << "the trial is gone, the Poly made";
    Word p = grafx_index(u"F.P");
    ASSERT_GE(trial_seen.calls, 1);
    EXPECT_NE(trial_seen.index, 0u);
    const uint32_t trial_mark = 0x400000, edge_bits = 0x1A00000, mode = 0x30000000;
    uint32_t parent_mode = gui_rec_flags(gui_object_get(grafx_index(u"F"))) & mode;
    EXPECT_TRUE(trial_seen.flags & trial_mark);
    EXPECT_EQ(trial_seen.flags & edge_bits, 0u);
    EXPECT_EQ(trial_seen.flags & mode, parent_mode);
    // A change whose drawing fails: the error reaches APL, nothing is stored, no trial is left.
    trial_seen = TrialSeen{};
    HarnessRun got = harness_run({u"'F.P'⎕WS('Points'((10 10)(50 50))((60 60)(70 70)))('FCol'(255 0 0)(0 255 0)(0 0 255))"});
    EXPECT_FALSE(got.errors.empty());
    EXPECT_EQ(grafx_live_objects(), before + 1);
    EXPECT_GE(trial_seen.calls, 1);
    EXPECT_NE(trial_seen.index, p) << "tried on a trial, not on the object";
    EXPECT_FALSE(gui_object_find(trial_seen.index)) << "the trial's slot is free again";
    EXPECT_EQ(harness_run({u"⍴'F.P'⎕WG'Points'"}).output, "2 2\n");
    grafx_class_draw[GRAFX_POLY] = trial_next;
    // The trial answers the pass's item count: a Poly of three lines has three.
    ASSERT_TRUE(harness_run({u"'F.Q'⎕WC'Poly'('Points'((2 2⍴1 1 5 5)(2 2⍴6 6 9 9)(2 2⍴3 3 4 4)))"}).errors.empty());
    EXPECT_EQ(grafx_measure_and_store(grafx_index(u"F.Q"), nullptr), 3);
    EXPECT_EQ(grafx_live_objects(), before + 2);
    EXPECT_EQ(grafx_state.trial_index, 0u);
}

// A Text of one character at each of three points is measured as the drawing puts it: the last
// point's box ends where a Text of that character alone ends.
TEST_F(GrafxMeasureTest, TextsAtSeveralPointsMeasureOneCharacterEach) {
    ASSERT_TRUE(harness_run({u"'F.T'⎕WC'Text' 'XYZ' (3 2⍴10 10 10 50 10 90)", u"'F.Z'⎕WC'Text' 'Z' (10 90)"}).errors.empty());
    QwRect three = grafx_region_box(u"F.T"), z = grafx_region_box(u"F.Z");
    EXPECT_EQ(three.left, 10);
    EXPECT_EQ(three.right, z.right);
    EXPECT_EQ(three.bottom, z.bottom);
    // Moved by ⎕WS, the object is measured again from what it holds, by the same drawing.
    ASSERT_TRUE(harness_run({u"'F.T'⎕WS'Points'(3 2⍴20 10 20 50 20 90)", u"'F.Z'⎕WS'Points'(20 90)"}).errors.empty());
    three = grafx_region_box(u"F.T"), z = grafx_region_box(u"F.Z");
    EXPECT_EQ(three.top, 20);
    EXPECT_EQ(three.right, z.right);
}

// A Font given again to a Text lets its private Font go with its handle; one refused by the
// trial keeps the old.
TEST_F(GrafxMeasureTest, ANewFontLetsThePrivateOneGo) {
    ASSERT_TRUE(harness_run({u"'F.T'⎕WC'Text' 'A' (5 5) ('Font' 'Sans' 20)"}).errors.empty());
    size_t live = qwt_live();
    ASSERT_TRUE(harness_run({u"'F.T'⎕WS'Font' 'Sans' 30"}).errors.empty());
    EXPECT_EQ(qwt_live(), live);
    EXPECT_FALSE(harness_run({u"'F.T'⎕WS('Font' 'Sans' 40)('Points'(1E300 5))"}).errors.empty());
    EXPECT_EQ(qwt_live(), live);
    EXPECT_EQ(harness_run({u"⊃1↓'F.T'⎕WG'Font'"}).output, "30\n");
}
