// Dates and times as text (see datefmt.h).
#include "host/system/datefmt.h"

#include <cstdio>

namespace {

const char *const DATEFMT_DAYS[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char *const DATEFMT_MONTHS[12] = {"January", "February", "March",     "April",   "May",      "June",
                                         "July",    "August",   "September", "October", "November", "December"};

// The ASCII text into the buffer when it fits.
int datefmt_put(const char *text, int n, char16_t *buffer, int length) {
    if (length > 0) buffer[0] = 0;
    if (n < 0 || n + 1 > length) return 0;
    for (int i = 0; i < n; i++) buffer[i] = (char16_t)(unsigned char)text[i];
    buffer[n] = 0;
    return n;
}

int datefmt_index(int v, int count) { return v >= 0 && v < count ? v : 0; }

}  // namespace

int qw_get_date_format(unsigned flags, const struct tm *t, char16_t *buffer, int length) {
    char text[96];
    int n;
    if (flags & DATE_LONGDATE)
        n = snprintf(text, sizeof text, "%s, %d %s %d", DATEFMT_DAYS[datefmt_index(t->tm_wday, 7)], t->tm_mday,
                     DATEFMT_MONTHS[datefmt_index(t->tm_mon, 12)], t->tm_year + 1900);
    else
        n = snprintf(text, sizeof text, "%04d-%02d-%02d", t->tm_year + 1900, t->tm_mon + 1, t->tm_mday);
    return datefmt_put(text, n, buffer, length);
}

int qw_get_time_format(unsigned flags, const struct tm *t, char16_t *buffer, int length) {
    char text[32];
    int n = flags & TIME_NOSECONDS ? snprintf(text, sizeof text, "%02d:%02d", t->tm_hour, t->tm_min)
                                   : snprintf(text, sizeof text, "%02d:%02d:%02d", t->tm_hour, t->tm_min, t->tm_sec);
    return datefmt_put(text, n, buffer, length);
}
