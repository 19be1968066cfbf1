// A RichEdit's target device and PageWidth, its SelText counted as the control counts (a line
// break one character), and the line arithmetic on its text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/lists/richedit.h"
#include "guitest.h"
#include "host/controls/richedit.h"
#include "host/draw/dc.h"
#include "host/draw/gdi.h"
#include "host/window/classes.h"
#include "host/window/qwin_test.h"
#include "gui/windows/winprops.h"

namespace {

struct RichEditObjects : ::testing::Test {
    void SetUp() override {
        guitest_begin();
        run({u"'F'⎕WC'Form' 'Rich' (10 10) (300 400) ('Coord' 'Pixel')"});
    }
    void TearDown() override { guitest_end(); }
    static std::string run(const std::vector<std::u16string> &lines) { return guitest_run(lines); }
    static QwHwnd window(const char16_t *name) { return guitest_hwnd(guitest_index(name)); }
    static QwCharRange range(QwHwnd w) {
        QwCharRange r{-1, -1};
        qw_send(w, EM_EXGETSEL, 0, (int64_t)(intptr_t)&r);
        return r;
    }
};

TEST_F(RichEditObjects, PageWidthWrapsAtTheTargetDevicesWidth) {
    run({u"'F.R'⎕WC'RichEdit'('Posn' 0 0)('Size' 100 200)('PageWidth' 7200)"});
    QwHwnd w = window(u"F.R");
    QwHdc target = (QwHdc)wprop_get((uint64_t)w, RE_TARGET_DC_KEY);
    ASSERT_NE(target, 0u) << "the window's DC is the target device";
    EXPECT_EQ(qwt_richedit_wrap_width(w), 5 * qw_get_device_caps(target, LOGPIXELSX));
    run({u"'F.R'⎕WS'PageWidth' 0"});
    QwRect client{};
    qw_get_client_rect(w, &client);
    EXPECT_EQ(qwt_richedit_wrap_width(w), client.right - 2);
    EXPECT_EQ((QwHdc)wprop_get((uint64_t)w, RE_TARGET_DC_KEY), target) << "taken once and kept";
}

TEST_F(RichEditObjects, SelTextCountsALineBreakAsOneCharacter) {
    run({u"'F.R'⎕WC'RichEdit'('Text'('ab' 'cde'))", u"'F.E'⎕WC'Edit'('Style' 'Multi')('Text'('ab' 'cde'))"});
    struct Case {
        const char16_t *sel;
        int32_t rich[2], edit[2];
    };
    const Case cases[] = {
        {u"((2 1)(2 3))", {3, 5}, {4, 6}},
        {u"((1 3)(2 100))", {2, 6}, {2, 7}},
        {u"((5 1)(1 1))", {0, 3}, {0, 4}},
    };
    for (const Case &c : cases) {
        run({u"'F.R'⎕WS'SelText'" + std::u16string(c.sel), u"'F.E'⎕WS'SelText'" + std::u16string(c.sel)});
        QwCharRange r = range(window(u"F.R"));
        EXPECT_EQ(r.cpMin, c.rich[0]);
        EXPECT_EQ(r.cpMax, c.rich[1]);
        uint32_t lo = 0, hi = 0;
        qw_send(window(u"F.E"), EM_GETSEL, (uint64_t)(uintptr_t)&lo, (int64_t)(intptr_t)&hi);
        EXPECT_EQ((int32_t)lo, c.edit[0]);
        EXPECT_EQ((int32_t)hi, c.edit[1]);
        EXPECT_EQ(harness_shown({u"'F.R'⎕WG'SelText'"}), harness_shown({u"'F.E'⎕WG'SelText'"})) << "read back alike";
    }
}

TEST(RichEditText, LineArithmeticCountsBreaksEitherWay) {
    const std::u16string t = u"ab\r\ncd\r\n\r\nef";  // breaks at 2, 5 and 6 counted one character each
    struct Case {
        int flag;
        int64_t p, before;
    };
    const Case before[] = {{0, 0, 0}, {0, 2, 0}, {0, 3, 1}, {0, 6, 2}, {0, 7, 3}, {1, 3, 1}, {1, 4, 1}, {1, 7, 2}, {1, 9, 3}};
    for (const Case &c : before) EXPECT_EQ(re_crs_before(t, c.flag, c.p), c.before) << c.flag << " " << c.p;
    struct After {
        int flag;
        int64_t k, at;
    };
    const After after[] = {{0, 0, 0}, {0, 1, 3}, {0, 2, 6}, {0, 3, 7}, {0, 9, 7}, {1, 1, 4}, {1, 2, 8}, {1, 7, 10}};
    for (const After &c : after) EXPECT_EQ(re_position_after_lines(t, c.flag, c.k), c.at) << c.flag << " " << c.k;
    EXPECT_EQ(re_line_length_at(t, 0), 4);
    EXPECT_EQ(re_line_length_at(t, 5), 4);
    EXPECT_EQ(re_line_length_at(t, 9), 2);
    EXPECT_EQ(re_line_length_at(t, 10), (int64_t)t.size()) << "no later break: the whole count";
}

}  // namespace
