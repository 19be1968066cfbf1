// The two-digit-year window.
#include "decimal/yywindow.h"

#include <ctime>

int yy_window_year_in(const YyWindow *w, int32_t year_now, int y) {
    if (!w->set) return (uint32_t)(y + 2000) <= (uint32_t)w->locale_max ? y + 2000 : y + 1900;
    int32_t s = w->first < 1000 ? w->first + year_now : w->first;
    int32_t e = w->last < 1000 ? w->last + year_now : w->last;
    if (s > e) return 0;
    int32_t cs = s - s % 100, ce = e - e % 100;
    if (cs == ce) return y >= s % 100 && y <= e % 100 ? cs + y : 0;
    if (y >= s % 100) return cs + y;
    if (y <= e % 100) return ce + y;
    return 0;
}

int yy_window_year(int y) {
    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    return yy_window_year_in(&yy_window, local.tm_year + 1900, y);
}
