// The Animation from APL over qwin's animation control: AnimOpen sizing the control and its
// stored extent, AnimPlay's frames on the virtual clock with AnimStarted and AnimStopped,
// AnimOpen closing the clip before it, AnimClose, the refused clip's status message, the
// program's own resources and the common-controls version, and the opening flag cleared on
// every way out.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "avitest.h"
#include "controls/animation.h"
#include "controls/pictures/resources.h"
#include "gui/create/create.h"
#include "gui/windows/winprops.h"
#include "guitest.h"
#include "host/controls/comctl.h"
#include "host/draw/syscolor.h"
#include "host/window/msgloop.h"
#include "resstub.h"
#include "statuscapture.h"

namespace {

std::u16string gan_u16(const std::string &s) { return std::u16string(s.begin(), s.end()); }

class GuiAnimation : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        guitest_begin();
        qw_clock_set_virtual(true, 0);
        char tmpl[] = "/tmp/guianXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        AvitestClip c;
        for (uint8_t v : {10, 20, 30}) c.frames.push_back(avitest_plain_frame(c, v));
        ASSERT_TRUE(avitest_write(dir + "/clip.avi", avitest_bytes(c)));
        c.sound = true;
        ASSERT_TRUE(avitest_write(dir + "/sound.avi", avitest_bytes(c)));
        guitest_run({u"d←'" + gan_u16(dir) + u"'", u"'F'⎕WC'Form' ('Coord' 'Pixel') ('Size' 200 300)",
                     u"'F.A'⎕WC'Animation' ('File' (d,'/clip.avi')) ('Posn' 10 20) ('Size' 50 100)"});
    }
    void TearDown() override {
        guitest_end();
        gui_unregister_classes();
        qwt_set_comctl_version(6, 0);
        qwt_clock_from_setting();
        std::string cmd = "rm -rf '" + dir + "'";
        EXPECT_EQ(system(cmd.c_str()), 0);
    }
    Word index() { return guitest_index(u"F.A"); }
    QwHwnd window() { return guitest_hwnd(index()); }
    QwtAnimation state() { return qwt_animation(window()); }
    // The clock moved on by ms and every message due taken.
    static void run(uint64_t ms) {
        qw_clock_advance(ms);
        qwt_pump();
    }
    // The grey level of the control's pixel (x, y), read in its blue.
    int grey(int32_t x, int32_t y) {
        QwHdc dc = qw_get_dc(window());
        QwColor c = qwt_dc_pixel(dc, x, y);
        qw_release_dc(window(), dc);
        return (int)(c >> 16 & 0xFF);
    }
    // The one error the lines raised (0 for none).
    static uint32_t error_of(const std::u16string &line) {
        HarnessRun r = harness_run({line});
        return r.errors.empty() ? 0 : r.errors[0].number;
    }
};

TEST_F(GuiAnimation, AnOpenedClipSizesTheControlAndItsStoredExtent) {
    EXPECT_EQ(guitest_run({u"2⎕NQ'F.A' 'AnimOpen'"}), "1\n");
    EXPECT_TRUE(state().open);
    EXPECT_EQ(guitest_class_of(window()).substr(0, 18), u"QuorvaAnimationCtl");
    uint8_t *r = guitest_rec(index());
    EXPECT_EQ(gui_rec_float(r, GREC_POSN) * 1000 + gui_rec_float(r, GREC_POSN + 4), 10020) << "the place kept";
    EXPECT_EQ(gui_rec_float(r, GREC_SIZE) * 10 + gui_rec_float(r, GREC_SIZE + 4), 24) << "the stored extent follows";
    EXPECT_FALSE(anim_opening);
    // Centred, the control keeps its size.
    guitest_run({u"'F.B'⎕WC'Animation' ('File' (d,'/clip.avi')) ('Size' 50 100) ('Align' 'Centre')",
                 u"2⎕NQ'F.B' 'AnimOpen'"});
    EXPECT_TRUE(qwt_animation(guitest_hwnd(guitest_index(u"F.B"))).open);
    EXPECT_EQ(guitest_run({u"'F.B'⎕WG'Size'"}), "50 100\n");
}

TEST_F(GuiAnimation, TheControlOpensItsFileAsItIsMade) {
    EXPECT_TRUE(state().open) << "made with a File, the control opened it";
    EXPECT_FALSE(state().playing);
    EXPECT_EQ(guitest_run({u"'F.A'⎕WG'Size'"}), "2 4\n");
    guitest_run({u"'F.P'⎕WC'Animation' ('File' (d,'/clip')) ('AutoPlay' 1) ('Event' 'AnimStarted' 1)"});
    QwtAnimation p = qwt_animation(guitest_hwnd(guitest_index(u"F.P")));
    EXPECT_TRUE(p.playing) << "AutoPlay plays it at once, for ever";
    EXPECT_EQ(p.repeats_left, -1);
    EXPECT_EQ(guitest_run({u"r←⎕DQ'F'", u"r"}), " F.P  AnimStarted \n");
    HarnessRun missing = harness_run({u"'F.M'⎕WC'Animation' ('File' (d,'/none.avi'))",
                                      u"'F.S'⎕WC'Animation' ('File' (d,'/sound.avi'))"});
    EXPECT_TRUE(missing.errors.empty()) << "a clip the control cannot open is simply not open";
    EXPECT_FALSE(qwt_animation(guitest_hwnd(guitest_index(u"F.M"))).open);
    EXPECT_FALSE(qwt_animation(guitest_hwnd(guitest_index(u"F.S"))).open);
    EXPECT_FALSE(anim_opening);
}

TEST_F(GuiAnimation, PlayingOnceAdvancesTheFramesAndRaisesItsEvents) {
    guitest_run({u"'F.A'⎕WS'Event' ('AnimStarted' 1) ('AnimStopped' 1)", u"2⎕NQ'F.A' 'AnimOpen'",
                 u"2⎕NQ'F.A' 'AnimPlay'"});
    EXPECT_TRUE(state().playing);
    EXPECT_EQ(state().repeats_left, 1) << "the message alone plays the clip once";
    std::vector<int> frames;
    for (int i = 0; i < 4; i++) {
        frames.push_back(state().frame);
        run(100);
    }
    EXPECT_EQ(frames, (std::vector<int>{0, 1, 2, 2}));
    EXPECT_FALSE(state().playing);
    EXPECT_EQ(grey(1, 1), 30) << "the last frame stays on the control's surface";
    EXPECT_EQ(guitest_run({u"r←⎕DQ'F'", u"r", u"r←⎕DQ'F'", u"r"}), " F.A  AnimStarted \n F.A  AnimStopped \n");

    // For ever, until AnimStop; an empty repeat counts as 1.
    guitest_run({u"2⎕NQ'F.A' 'AnimPlay' ¯1"});
    run(100 * 50);
    EXPECT_TRUE(state().playing);
    EXPECT_EQ(guitest_run({u"2⎕NQ'F.A' 'AnimStop'"}), "1\n");
    EXPECT_FALSE(state().playing);
    guitest_run({u"2⎕NQ'F.A' 'AnimPlay' ⍬ 1"});
    EXPECT_EQ(state().repeats_left, 1);
    EXPECT_EQ(state().frame, 1);
}

TEST_F(GuiAnimation, OpeningAgainClosesFirstAndCloseLeavesNoModule) {
    guitest_run({u"'F.A'⎕WS'Event' ('AnimStopped' 1)", u"2⎕NQ'F.A' 'AnimOpen'", u"2⎕NQ'F.A' 'AnimPlay' ¯1"});
    EXPECT_EQ(guitest_run({u"2⎕NQ'F.A' 'AnimOpen'", u"r←⎕DQ'F'", u"r"}), "1\n F.A  AnimStopped \n")
        << "the playing clip is closed, which stops it";
    EXPECT_TRUE(state().open);
    EXPECT_FALSE(state().playing);
    // A module's entry as a resource clip would leave it: AnimClose removes it, and the control
    // is painted again without the frame.
    wprop_set(window(), WPROP_ANIM_MODULE, 77);
    qwt_pump();
    EXPECT_EQ(grey(1, 1), 10);
    EXPECT_EQ(guitest_run({u"2⎕NQ'F.A' 'AnimClose'"}), "1\n");
    qwt_pump();
    EXPECT_FALSE(state().open);
    EXPECT_EQ(wprop_get(window(), WPROP_ANIM_MODULE), 0u);
    EXPECT_NE(grey(1, 1), 10);
    EXPECT_EQ(error_of(u"2⎕NQ'F.A' 'AnimPlay'"), 11u);
}

// What the control heard, in order, through a subclass of its window.
std::vector<uint32_t> gan_heard;
QwWndProc gan_next = nullptr;
int64_t gan_listen(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == ACM_STOP || msg == ACM_OPENW || msg == WM_DESTROY) gan_heard.push_back(msg);
    return qw_call_window_proc(gan_next, h, msg, wp, lp);
}

TEST_F(GuiAnimation, ExpungingAPlayingAnimationStopsItFirst) {
    guitest_run({u"2⎕NQ'F.A' 'AnimOpen'", u"2⎕NQ'F.A' 'AnimPlay' ¯1"});
    QwHwnd w = window();
    gan_heard.clear();
    gan_next = (QwWndProc)qw_set_window_long(w, GWL_WNDPROC, (int64_t)(intptr_t)gan_listen);
    guitest_run({u"⎕EX'F.A'"});
    EXPECT_EQ(gan_heard, (std::vector<uint32_t>{ACM_STOP, ACM_OPENW, WM_DESTROY})) << "stopped and closed, then gone";
    EXPECT_FALSE(qw_is_window(w));
    run(1000);  // no timer of the gone control is left to fire
    EXPECT_EQ(guitest_run({u"⎕NC'F.A'"}), "0\n");
}

TEST_F(GuiAnimation, FailedOpensSignalTheirErrorsAndClearTheFlag) {
    EXPECT_EQ(error_of(u"2⎕NQ'F.A' 'AnimOpen' (d,'/none.avi')"), 102u);
    EXPECT_FALSE(state().open);
    EXPECT_FALSE(anim_opening);

    status_capture_begin();
    uint32_t en = error_of(u"2⎕NQ'F.A' 'AnimOpen' (d,'/sound.avi')");
    std::string said = status_capture_end();
    EXPECT_EQ(en, 11u);
    EXPECT_EQ(said, "AVI file includes sound data or is in a format not supported by the Animation object.\n");
    EXPECT_FALSE(state().open);
    EXPECT_FALSE(anim_opening);

    EXPECT_EQ(error_of(u"2⎕NQ'F.A' 'AnimOpen' 'mods' 150"), 102u) << "no module can be loaded";
    EXPECT_EQ(guitest_run({u"'F.A'⎕WG'File'"}), " mods  150\n");
    EXPECT_EQ(error_of(u"'F.A'⎕WS'File' ('' 5) ⋄ 2⎕NQ'F.A' 'AnimOpen'"), 11u) << "the program has no resource 5";
    EXPECT_EQ(error_of(u"'F.A'⎕WS'File' '' ⋄ 2⎕NQ'F.A' 'AnimOpen'"), 11u) << "no source at all";
    EXPECT_FALSE(anim_opening);

    // Below common controls 4.71 no resource is opened.
    qwt_set_comctl_version(4, 70);
    status_capture_begin();
    en = error_of(u"'F.A'⎕WS'File' ('' 5) ⋄ 2⎕NQ'F.A' 'AnimOpen'");
    said = status_capture_end();
    EXPECT_EQ(en, 16u);
    EXPECT_EQ(said, "Version 4.71 or above of COMCTL32.DLL is required to load an AVI resource.\n");
    EXPECT_FALSE(anim_opening);
    qwt_set_comctl_version(4, 71);
    EXPECT_EQ(error_of(u"2⎕NQ'F.A' 'AnimOpen'"), 11u) << "4.71 goes on to look for the resource";
}

TEST_F(GuiAnimation, TheProgramsOwnClipsOpenByNumberAndName) {
    ResourceUpdate *u = resstub_begin(dir);
    ASSERT_NE(u, nullptr);
    std::string names = std::to_string(RES_T_AVI) + "\t#5\t300\n" + std::to_string(RES_T_AVI) + "\tSPIN\t300\n";
    resource_update_add(u, RES_NAMES, names.data(), names.size());
    AvitestClip c;
    c.width = 6;
    c.frames.push_back(avitest_plain_frame(c, 40));
    std::vector<uint8_t> clip = avitest_bytes(c);
    resource_update_add(u, 300, clip.data(), clip.size());
    ASSERT_TRUE(resource_write(u));
    ASSERT_EQ(resource_open(resstub_bound(dir).c_str()), RES_BOUND);
    HarnessRun number = harness_run({u"'F.A'⎕WS'File' ('' 5)", u"2⎕NQ'F.A' 'AnimOpen'"});
    EXPECT_EQ(number.output, "1\n");
    EXPECT_EQ(state().width, 6);
    HarnessRun named = harness_run({u"'F.A'⎕WS'File' 5", u"2⎕NQ'F.A' 'AnimOpen'", u"'F.A'⎕WS'File' ('' 'spin')",
                                    u"2⎕NQ'F.A' 'AnimOpen'"});
    EXPECT_EQ(named.output, "1\n1\n") << "a number alone, and a name in any case";
    EXPECT_TRUE(named.errors.empty());
    EXPECT_EQ(error_of(u"'F.A'⎕WS'File' ('' 'NONE') ⋄ 2⎕NQ'F.A' 'AnimOpen'"), 11u);
    resource_open("/proc/self/exe");  // the table read at start-up, as others expect it
}

}  // namespace
