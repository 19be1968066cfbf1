// Day numbers and calendar dates; the time-value cases run with TZ=UTC.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <ctime>
#include <string>

#include "com/idn.h"

namespace {

TEST(Idn, Day1600ToDate) {
    struct Case { int32_t n; int y, m, d; } cases[] = {
        {0, 1600, 2, 1},
        {109512, 1899, 11, 31},          // IDN 0
        {109513, 1900, 0, 1},            // IDN 1
        {146096, 2000, 1, 29},           // the first cycle's last day
        {146097, 2000, 2, 1},
        {109512 + 25568, 1970, 0, 1},
    };
    for (const Case &c : cases) {
        int y, m, d;
        day1600_to_date(c.n, &y, &m, &d);
        EXPECT_EQ(y, c.y) << c.n;
        EXPECT_EQ(m, c.m) << c.n;
        EXPECT_EQ(d, c.d) << c.n;
    }
}

TEST(Idn, FromDate) {
    struct Case { int y, m, d, result; int32_t idn; } cases[] = {
        {1900, 1, 1, 1, 1},
        {1899, 12, 30, 1, -1},
        {1600, 3, 1, 1, -109512},
        {1599, 12, 31, 1, -109572},
        {1599, 12, 30, 0, -1},  // the unshifted count
        {1970, 1, 1, 1, 25568},
    };
    for (const Case &c : cases) {
        int32_t idn = 12345;
        EXPECT_EQ(idn_from_date(&idn, c.y, c.m, c.d), c.result) << c.y << "-" << c.m << "-" << c.d;
        EXPECT_EQ(idn, c.idn) << c.y << "-" << c.m << "-" << c.d;
    }
}

TEST(Idn, DayValid) {
    struct Case { int y, m, d, valid; } cases[] = {
        {1900, 2, 29, 0}, {2000, 2, 29, 1}, {2024, 2, 29, 1}, {2023, 2, 29, 0}, {2023, 4, 31, 0},
        {2023, 4, 30, 1}, {2023, 1, 0, 0}, {2023, 13, 1, 0}, {2023, 0, 1, 0}, {2023, 12, 31, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(date_day_valid(c.y, c.m, c.d), c.valid) << c.y << "-" << c.m << "-" << c.d;
}

TEST(Idn, RoundTripFrom1600To2400) {
    int32_t last = 0;
    ASSERT_EQ(idn_from_date(&last, 2400, 12, 31), 1);
    for (int32_t n = 0; n <= last + IDN_DAY1600_SHIFT; n++) {
        int y, m, d;
        day1600_to_date(n, &y, &m, &d);
        int32_t idn;
        ASSERT_EQ(idn_from_date(&idn, y, m + 1, d), 1) << n;
        ASSERT_EQ(idn, n - IDN_DAY1600_SHIFT) << n;
        ASSERT_EQ(date_day_valid(y, m + 1, d), 1) << n;
    }
}

TEST(Idn, TimeValuesUnderUtc) {
    const char *old = getenv("TZ");
    std::string saved = old ? old : "";
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ(idn_from_time(0), 25568);
    EXPECT_EQ(idn_from_time(86399), 25568);
    EXPECT_EQ(idn_from_time(86400), 25569);
    EXPECT_EQ(idn_from_time(-1), 25567);
    EXPECT_EQ(idn_from_time(INT64_MAX), 0);  // beyond what localtime can convert
    EXPECT_EQ(time_from_idn(25568), 0);
    EXPECT_EQ(time_from_idn(1), -2208988800LL);
    EXPECT_EQ(time_from_idn(-109512), -11670912000LL);  // 1 March 1600
    EXPECT_EQ(time_from_idn(-109513), 0);                 // before it
    for (int32_t idn : {-100000, -1, 0, 1, 25568, 45000, 150000})
        EXPECT_EQ(idn_from_time(time_from_idn(idn)), idn) << idn;
    if (old) setenv("TZ", saved.c_str(), 1);
    else unsetenv("TZ");
    tzset();
}

}  // namespace
