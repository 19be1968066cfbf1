// Small helpers of the type-library tests: a path as UTF-16, a BSTR taken into a string (and
// freed), a GUID from its registry text.
#pragma once

#include <cstring>
#include <string>

#include "host/com/guid.h"
#include "host/com/oleaut.h"

inline std::u16string typelibtest_wide(const std::string &s) { return std::u16string(s.begin(), s.end()); }
inline std::u16string typelibtest_take(BSTR b) {
    std::u16string s = b ? std::u16string(b, SysStringLen(b)) : u"";
    SysFreeString(b);
    return s;
}
inline ComGuid typelibtest_guid(const char16_t *text) {
    ComGuid g{};
    CLSIDFromString(text, &g);
    return g;
}
