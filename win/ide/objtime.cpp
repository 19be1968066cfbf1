// The saved time of a function or operator as text (see objtime.h).
#include "ide/objtime.h"

#include "host/system/datefmt.h"

int objlist_time_text(const struct tm *t, char16_t *buffer, int length, int flags) {
    int n = qw_get_date_format(flags & 1 ? DATE_LONGDATE : DATE_SHORTDATE, t, buffer, length);
    if (!(flags & 4) || n + 1 >= length) return n;
    buffer[n] = u' ';
    int k = qw_get_time_format(flags & 8 ? 0 : TIME_NOSECONDS, t, buffer + n + 1, length - n - 1);
    if (k == 0) {
        buffer[n] = 0;
        return n;
    }
    return n + 1 + k;
}
