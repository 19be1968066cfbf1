// Character classes of the Unicode data (see charclass.h).
#include "memory/charclass.h"

bool char_in_set(uint32_t c, CharClassSet set) {
    const CharRangeSet &s = CharClassRanges[set];
    int32_t lo = 0, hi = s.count - 1;
    while (lo <= hi) {
        int32_t mid = (lo + hi) / 2;
        if (c < s.ranges[mid].first) hi = mid - 1;
        else if (c > s.ranges[mid].last) lo = mid + 1;
        else return true;
    }
    return false;
}
