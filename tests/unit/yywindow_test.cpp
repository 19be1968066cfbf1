// The two-digit-year window: the year limit without a window, absolute and relative windows,
// windows within one century, and a window whose start lies after its end.
#include <gtest/gtest.h>

#include <cstdlib>

#include "decimal/yywindow.h"

namespace {

TEST(YyWindow, YearsOfTheWindow) {
    struct { YyWindow w; int32_t now; int y, want; } cases[] = {
        {{0, 0, 0, 2039}, 2026, 39, 2039},
        {{0, 0, 0, 2039}, 2026, 40, 1940},
        {{0, 0, 0, 2039}, 2026, 0, 2000},
        {{0, 0, 0, 2068}, 2026, 68, 2068},
        {{0, 0, 0, 2068}, 2026, 69, 1969},
        {{1, 1950, 2049, 2068}, 2026, 50, 1950},
        {{1, 1950, 2049, 2068}, 2026, 49, 2049},
        {{1, 1950, 2049, 2068}, 2026, 0, 2000},
        {{1, 1960, 1990, 2068}, 2026, 55, 0},
        {{1, 1960, 1990, 2068}, 2026, 75, 1975},
        {{1, 1960, 1990, 2068}, 2026, 91, 0},
        {{1, -50, 49, 2068}, 2026, 76, 1976},
        {{1, -50, 49, 2068}, 2026, 75, 2075},
        {{1, -50, 49, 2068}, 2026, 79, 1979},
        {{1, -50, 49, 2068}, 2030, 79, 2079},  // the window moves with the year
        {{1, 1990, 2010, 2068}, 2026, 50, 0},   // across a century, the gap between
        {{1, 1990, 2010, 2068}, 2026, 5, 2005},
    };
    for (auto &c : cases)
        EXPECT_EQ(yy_window_year_in(&c.w, c.now, c.y), c.want)
            << c.w.set << " " << c.w.first << "-" << c.w.last << " in " << c.now << ": " << c.y;
    YyWindow backwards = {1, 2049, 1950, 2068};
    for (int y = 0; y < 100; y++) EXPECT_EQ(yy_window_year_in(&backwards, 2026, y), 0) << y;
}

TEST(YyWindow, WithoutTheSettingTheLimitIs2068) {
    unsetenv("YY_WINDOW");
    yy_window = {1, 1, 2, 3};
    yy_window_read();
    EXPECT_EQ(yy_window.set, 0);
    EXPECT_EQ(yy_window.locale_max, 2068);
    EXPECT_EQ(yy_window_year(68), 2068);
    EXPECT_EQ(yy_window_year(69), 1969);
}

}  // namespace
