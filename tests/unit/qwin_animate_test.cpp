// qwin's animation control: silent AVI clips opened from files and from the program's own
// resources, sized or centred, played on the virtual clock with their notifications and drawn
// frames, and every damaged or refused clip failing the open without reading past its bytes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "avitest.h"
#include "host/controls/comctl.h"
#include "host/window/msgloop.h"
#include "qwtest.h"

namespace {

std::vector<uint32_t> qwan_notices;  // the WM_COMMAND codes the parent heard

int64_t qwan_parent_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == WM_COMMAND) qwan_notices.push_back((uint32_t)(wp >> 16));
    return qw_def_window_proc(h, msg, wp, lp);
}

// The program's clips for the resource finder: name → bytes.
std::vector<std::pair<std::u16string, std::vector<uint8_t>>> qwan_resources;
uint8_t *qwan_find(const char16_t *name, size_t *length) {
    for (auto &r : qwan_resources)
        if (r.first == name) {
            uint8_t *b = (uint8_t *)malloc(r.second.size());
            memcpy(b, r.second.data(), r.second.size());
            *length = r.second.size();
            return b;
        }
    return nullptr;
}

// A 24-bit clip of three 4 × 2 frames of the grey levels 10, 20, 30.
AvitestClip qwan_three() {
    AvitestClip c;
    for (uint8_t v : {10, 20, 30}) c.frames.push_back(avitest_plain_frame(c, v));
    return c;
}

class QwAnimate : public ::testing::Test {
protected:
    QwHwnd parent = 0;
    std::string dir;
    void SetUp() override {
        qwan_notices.clear();
        qwan_resources.clear();
        qw_animate_resource = qwan_find;
        qwtest_begin(u"QwanParent", qwan_parent_proc);
        parent = qw_create_window(0, u"QwanParent", u"p", WS_VISIBLE, 0, 0, 300, 300, 0, 0, 0);
        ASSERT_NE(parent, 0u);
        char tmpl[] = "/tmp/qwanXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        qw_animate_resource = nullptr;
        qwtest_end();
        std::string cmd = "rm -rf '" + dir + "'";
        EXPECT_EQ(system(cmd.c_str()), 0);
    }
    QwHwnd make(uint32_t style = 0) {
        return qw_create_window(0, u"SysAnimate32", u"", WS_CHILD | WS_VISIBLE | style, 5, 6, 100, 50, parent, 9, 0);
    }
    std::u16string file(const std::vector<uint8_t> &bytes, const char *name = "c.avi") {
        std::string path = dir + "/" + name;
        EXPECT_TRUE(avitest_write(path, bytes));
        return std::u16string(path.begin(), path.end());
    }
    static int64_t open(QwHwnd a, const std::u16string &path) { return qw_send(a, ACM_OPENW, 0, (int64_t)(intptr_t)path.c_str()); }
    static int64_t play(QwHwnd a, int32_t repeat, uint32_t from = 0, uint32_t to = 0xFFFF) {
        return qw_send(a, ACM_PLAY, (uint64_t)(int64_t)repeat, (int64_t)(from | to << 16));
    }
    // The clock moved on by ms and every message due taken.
    static void run(uint64_t ms) {
        qw_clock_advance(ms);
        qwt_pump();
    }
    // The grey level of the control's pixel (x, y).
    static int grey(QwHwnd a, int32_t x, int32_t y) {
        QwHdc dc = qw_get_dc(a);
        QwColor c = qwt_dc_pixel(dc, x, y);
        qw_release_dc(a, dc);
        return (int)(c & 0xFF);
    }
};

TEST_F(QwAnimate, AClipOpensSizesTheControlAndShowsItsFirstFrame) {
    QwHwnd a = make();
    ASSERT_NE(a, 0u);
    ASSERT_EQ(open(a, file(avitest_bytes(qwan_three()))), 1);
    QwtAnimation s = qwt_animation(a);
    EXPECT_TRUE(s.open);
    EXPECT_FALSE(s.playing);
    EXPECT_EQ(s.frames, 3);
    EXPECT_EQ(s.width * 10 + s.height, 42);
    EXPECT_EQ(s.period_ms, 100u);
    QwRect r;
    qw_get_client_rect(a, &r);
    EXPECT_EQ(r.right * 10 + r.bottom, 42) << "the control takes the clip's size";
    qwt_pump();
    EXPECT_EQ(grey(a, 1, 1), 10);

    // Centred: the control keeps its size and the frame sits in its middle.
    QwHwnd c = make(ACS_CENTER);
    ASSERT_EQ(open(c, file(avitest_bytes(qwan_three()))), 1);
    qw_get_client_rect(c, &r);
    EXPECT_EQ(r.right * 100 + r.bottom, 10050);
    qwt_pump();
    EXPECT_EQ(grey(c, 48, 24), 10);
    EXPECT_NE(grey(c, 2, 2), 10);
    bool image = false;
    for (const QwDraw &d : qw_display_list(c))
        if (d.kind == QW_DRAW_IMAGE && d.box.left == 48 && d.box.top == 24 && d.box.right == 52 && d.box.bottom == 26)
            image = true;
    EXPECT_TRUE(image) << "the frame is an image record in the middle";
}

TEST_F(QwAnimate, PlayingOnceShowsEachFrameAPeriodApartAndNotifies) {
    QwHwnd a = make();
    ASSERT_EQ(open(a, file(avitest_bytes(qwan_three()))), 1);
    ASSERT_EQ(play(a, 1), 1);
    EXPECT_EQ(qwan_notices, std::vector<uint32_t>{ACN_START});
    EXPECT_EQ(qw_send(a, ACM_ISPLAYING, 0, 0), 1);
    std::vector<int> shown;
    for (int i = 0; i < 4; i++) {
        shown.push_back(qwt_animation(a).frame * 100 + grey(a, 0, 0));
        run(100);
    }
    EXPECT_EQ(shown, (std::vector<int>{10, 120, 230, 230}));
    EXPECT_FALSE(qwt_animation(a).playing);
    EXPECT_EQ(qwan_notices, (std::vector<uint32_t>{ACN_START, ACN_STOP}));
    run(1000);
    EXPECT_EQ(qwan_notices.size(), 2u) << "nothing more once stopped";

    // A range: frames 1 to 2 twice.
    qwan_notices.clear();
    ASSERT_EQ(play(a, 2, 1, 2), 1);
    std::vector<int> frames;
    for (int i = 0; i < 5; i++) {
        frames.push_back(qwt_animation(a).frame);
        run(100);
    }
    EXPECT_EQ(frames, (std::vector<int>{1, 2, 1, 2, 2}));
    EXPECT_EQ(qwan_notices, (std::vector<uint32_t>{ACN_START, ACN_STOP}));
    // A first frame equal to the last shows it without playing; a range outside the clip fails.
    qwan_notices.clear();
    ASSERT_EQ(play(a, 1, 2, 2), 1);
    EXPECT_FALSE(qwt_animation(a).playing);
    EXPECT_EQ(qwt_animation(a).frame, 2);
    EXPECT_EQ(play(a, 1, 0, 3), 0);
    EXPECT_EQ(play(a, 1, 2, 1), 0);
    EXPECT_TRUE(qwan_notices.empty());
}

TEST_F(QwAnimate, ForEverLoopsUntilStoppedAndClosingStopsToo) {
    QwHwnd a = make();
    ASSERT_EQ(open(a, file(avitest_bytes(qwan_three()))), 1);
    ASSERT_EQ(play(a, -1), 1);
    run(100 * 30);
    EXPECT_TRUE(qwt_animation(a).playing);
    EXPECT_EQ(qwt_animation(a).repeats_left, -1);
    EXPECT_EQ(qw_send(a, ACM_STOP, 0, 0), 1);
    EXPECT_FALSE(qwt_animation(a).playing);
    EXPECT_EQ(qwan_notices, (std::vector<uint32_t>{ACN_START, ACN_STOP}));
    EXPECT_EQ(qw_send(a, ACM_STOP, 0, 0), 1) << "stopping a stopped clip does nothing";
    EXPECT_EQ(qwan_notices.size(), 2u);

    ASSERT_EQ(play(a, -1), 1);
    EXPECT_EQ(qw_send(a, ACM_OPENW, 0, 0), 1) << "an open of nothing closes";
    EXPECT_FALSE(qwt_animation(a).open);
    EXPECT_EQ(qwan_notices.back(), ACN_STOP);
    EXPECT_EQ(play(a, 1), 0) << "nothing to play";

    // Auto-play: playing for ever from the open; a window destroyed while playing leaves nothing.
    QwHwnd b = make(ACS_AUTOPLAY);
    ASSERT_EQ(open(b, file(avitest_bytes(qwan_three()))), 1);
    EXPECT_TRUE(qwt_animation(b).playing);
    qw_destroy_window(b);
    run(500);
    EXPECT_FALSE(qwt_animation(b).open);
}

TEST_F(QwAnimate, EightBitAndRle8FramesAreDrawnThroughTheirColours) {
    AvitestClip c;
    c.bits = 8;
    c.frames.push_back(avitest_plain_frame(c, 77));
    QwHwnd a = make();
    ASSERT_EQ(open(a, file(avitest_bytes(c))), 1);
    qwt_pump();
    EXPECT_EQ(grey(a, 3, 1), 77);

    // RLE8: a run of 4 of 200 on the bottom row, an end of line, 3 literal bytes (padded to an
    // even count) then 1 of 90, the end of the picture.
    AvitestClip r;
    r.bits = 8, r.compression = 1;
    r.frames.push_back({4, 200, 0, 0, 0, 3, 60, 61, 62, 0, 1, 90, 0, 1});
    r.frames.push_back({});  // an empty frame repeats the one before
    QwHwnd b = make();
    ASSERT_EQ(open(b, file(avitest_bytes(r))), 1);
    EXPECT_EQ(qwt_animation(b).frames, 2);
    qwt_pump();
    // Rows lie bottom-up: the first row coded is the bottom one.
    EXPECT_EQ(grey(b, 0, 1) * 1000 + grey(b, 3, 1), 200200);
    EXPECT_EQ(grey(b, 0, 0) * 1000 + grey(b, 2, 0), 60062);
    EXPECT_EQ(grey(b, 3, 0), 90);
}

TEST_F(QwAnimate, TheProgramsOwnClipsComeFromItsFinder) {
    qwan_resources.push_back({u"#5", avitest_bytes(qwan_three())});
    qwan_resources.push_back({u"SPIN", avitest_bytes(qwan_three())});
    QwHwnd a = make();
    EXPECT_EQ(qw_send(a, ACM_OPENW, 0, 5), 1);
    EXPECT_EQ(qwt_animation(a).frames, 3);
    EXPECT_EQ(qw_send(a, ACM_OPENW, 0, (int64_t)(intptr_t)u"SPIN"), 1);
    EXPECT_EQ(qw_send(a, ACM_OPENW, 0, 6), 0) << "no such resource";
    EXPECT_FALSE(qwt_animation(a).open) << "a failed open leaves nothing open";
    EXPECT_EQ(qw_send(a, ACM_OPENW, 1234, 5), 0) << "no other module is reached";
    qw_animate_resource = nullptr;
    EXPECT_EQ(qw_send(a, ACM_OPENW, 0, 5), 0);
}

// Clips the control refuses, and damaged files: each fails the open and leaves nothing open.
TEST_F(QwAnimate, RefusedAndDamagedClipsFailTheOpen) {
    AvitestClip sound = qwan_three();
    sound.sound = true;
    AvitestClip rle4 = qwan_three();
    rle4.compression = 2;
    AvitestClip sixteen = qwan_three();
    sixteen.bits = 16;
    AvitestClip none = qwan_three();
    none.frames.clear();
    AvitestClip huge = qwan_three();
    huge.width = 5000;
    AvitestClip rle_out;
    rle_out.bits = 8, rle_out.compression = 1;
    rle_out.frames.push_back({5, 1, 0, 1});  // a run wider than the picture
    AvitestClip rle_short;
    rle_short.bits = 8, rle_short.compression = 1;
    rle_short.frames.push_back({0, 5, 1, 2});  // a literal run past its chunk
    std::vector<uint8_t> good = avitest_bytes(qwan_three());
    std::vector<uint8_t> short_frame = good;
    short_frame[short_frame.size() - 24 - 8 + 4] = 23;  // the last frame says 23 bytes
    const struct {
        const char *what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"a sound stream", avitest_bytes(sound)},
        {"RLE4", avitest_bytes(rle4)},
        {"16 bits", avitest_bytes(sixteen)},
        {"no frames", avitest_bytes(none)},
        {"too wide", avitest_bytes(huge)},
        {"an RLE8 run outside", avitest_bytes(rle_out)},
        {"an RLE8 literal past its chunk", avitest_bytes(rle_short)},
        {"a frame shorter than its rows", short_frame},
        {"not RIFF", std::vector<uint8_t>(good.begin() + 4, good.end())},
        {"empty", {}},
    };
    QwHwnd a = make();
    for (const auto &c : cases) {
        EXPECT_EQ(open(a, file(c.bytes)), 0) << c.what;
        EXPECT_FALSE(qwt_animation(a).open) << c.what;
    }
    EXPECT_EQ(open(a, u"/nonexistent/x.avi"), 0);
    // Every cut of the file and every size field grown past its parent: refused, never read past.
    for (size_t n = 0; n < good.size(); n += 7) {
        std::vector<uint8_t> cut(good.begin(), good.begin() + (long)n);
        EXPECT_EQ(open(a, file(cut)), 0) << n;
    }
    for (size_t at = 4; at + 4 <= good.size(); at++) {
        if (memcmp(&good[at - 4], "LIST", 4) && memcmp(&good[at - 4], "RIFF", 4) && memcmp(&good[at - 4], "strh", 4) &&
            memcmp(&good[at - 4], "strf", 4) && memcmp(&good[at - 4], "avih", 4) && memcmp(&good[at - 4], "00db", 4))
            continue;
        std::vector<uint8_t> big = good;
        big[at + 3] = 0x7F;
        EXPECT_EQ(open(a, file(big)), 0) << at;
    }
    EXPECT_FALSE(qwt_animation(a).open);
    EXPECT_EQ(open(a, file(good)), 1) << "the good clip still opens";
}

}  // namespace
