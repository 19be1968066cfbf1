// Day numbers and calendar dates (see idn.h). The arithmetic is the classic one: cycles of 400
// years, 100 years, 4 years and years counted from a March start, and the inverse by the
// quarter, hundredth and four-hundredth of the year offset, truncated toward zero.
#include "com/idn.h"

#include <ctime>

// Month starts counted from March, then days before each month from January (common year).
static const int32_t IDN_MARCH_STARTS[13] = {0, 31, 61, 92, 122, 153, 184, 214, 245, 275, 306, 337, 367};
static const int32_t IDN_DAYS_BEFORE[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
// Month lengths by month 1 to 12, common year then leap year.
static const uint8_t IDN_MONTH_LENGTHS[2][13] = {
    {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
    {0, 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
};

void day1600_to_date(int32_t n, int *year, int *month, int *day) {
    int32_t q = n / 146097, r = n - 146097 * q;
    int32_t c = r / 36524;
    if (c > 3) c = 3;  // the cycle's last day, 29 February
    r -= 36524 * c;
    int32_t f = r / 1461;
    if (f > 24) f = 24;
    r -= 1461 * f;
    int32_t y = r / 365;
    if (y > 3) y = 3;
    r -= 365 * y;
    int i = 1;
    while (i < 12 && IDN_MARCH_STARTS[i] <= r) i++;
    *year = 1600 + 400 * q + 100 * c + 4 * f + y + (i > 10 ? 1 : 0);
    *month = (i + 1) % 12;
    *day = r - IDN_MARCH_STARTS[i - 1] + 1;
}

int idn_from_date(int32_t *idn, int year, int month, int day) {
    double x = (double)(year - 1600 - (month < 3 ? 1 : 0));
    int64_t n = 365 * (int64_t)year + day + IDN_DAYS_BEFORE[month - 1] + (int64_t)(x * 0.25) +
                (int64_t)(x * 0.0025) - (int64_t)(x * 0.01) - 584000;
    if (n < 0) {
        *idn = (int32_t)n;
        return 0;
    }
    *idn = (int32_t)(n - 109572);
    return 1;
}

int date_day_valid(int year, int month, int day) {
    if (month < 1 || month > 12) return 0;
    int leap = (year % 4 == 0 && year % 100 != 0) || (year > 0 && year % 400 == 0);
    return day >= 1 && day <= IDN_MONTH_LENGTHS[leap][month];
}

int32_t idn_from_time(int64_t t) {
    time_t tt = (time_t)t;
    struct tm tm;
    if (!localtime_r(&tt, &tm)) return 0;
    int64_t y = tm.tm_year;
    double x = (double)(y - (tm.tm_mon + 1 <= 2 ? 1 : 0) + 300);
    int64_t c = IDN_DAYS_BEFORE[tm.tm_mon] + tm.tm_mday + (int64_t)(x * 0.0025) + (int64_t)(x * 0.25) +
                365 * y - (int64_t)(x * 0.01) + 109500;
    return (int32_t)(c < 0 ? c : c - 109572);
}

int64_t time_from_idn(int32_t idn) {
    int64_t n = (int64_t)idn + IDN_DAY1600_SHIFT;
    if (n < 0) return 0;
    int year, month, day;
    day1600_to_date((int32_t)n, &year, &month, &day);
    struct tm tm = {};
    tm.tm_year = year - 1900;
    tm.tm_mon = month;
    tm.tm_mday = day;
    tm.tm_isdst = 0;  // local standard time
    tm.tm_wday = idn > 0 ? idn % 7 : (7 - (-idn % 7)) % 7;  // 1 January 1900 was a Monday
    return (int64_t)mktime(&tm);
}
