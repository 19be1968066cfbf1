// HRESULT names: the lookups and every row against the platform's published header.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "com/hresults.h"

namespace {

std::string hresults_narrow(const char16_t *s) {
    std::string out;
    while (*s) out += (char)*s++;
    return out;
}

}  // namespace

TEST(HresultNames, FirstRowWinsAndOthersShowDigits) {
    EXPECT_EQ(hresults_narrow(hresult_name(0x80070005)), "E_ACCESSDENIED");
    EXPECT_EQ(hresults_narrow(hresult_name(0x80000009)), "E_ACCESSDENIED");
    EXPECT_EQ(hresults_narrow(hresult_name(0x80040140)), "VIEW_E_FIRST");
    EXPECT_EQ(hresults_narrow(hresult_name(0x800401A0)), "INPLACE_E_NOTUNDOABLE");
    EXPECT_EQ(hresults_narrow(hresult_name(0)), "S_OK");
    const char16_t *digits = hresult_name(0x80020012);  // one past DISP_E_NOTACOLLECTION
    EXPECT_EQ(hresults_narrow(digits), "80020012");
    EXPECT_EQ(hresult_name(0x12AB), digits);  // the same static buffer, overwritten
    EXPECT_EQ(hresults_narrow(digits), "12AB");
}

TEST(HresultNames, RowsMatchThePublishedHeader) {
    std::ifstream in("/usr/share/mingw-w64/include/winerror.h");
    if (!in) GTEST_SKIP() << "mingw-w64-common's winerror.h is not installed";
    std::map<std::string, uint32_t> defined;  // "#define NAME ...0x<digits>...", the first of each
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string define, name;
        if (!(words >> define >> name) || define != "#define") continue;
        size_t x = line.find("0x", define.size() + name.size());
        if (x != std::string::npos) defined.emplace(name, (uint32_t)std::stoul(line.substr(x + 2), nullptr, 16));
    }
    ASSERT_EQ(HRESULT_NAME_ROWS, 274);
    EXPECT_EQ(hresults_narrow(HresultNameTable[0].name), "S_OK");
    for (int i = 0; i < HRESULT_NAME_ROWS; i++) {
        std::string name = hresults_narrow(HresultNameTable[i].name);
        if (i >= 11 && i < 20) {  // the older values the header no longer defines
            EXPECT_EQ(HresultNameTable[i].value, 0x80000001u + (uint32_t)(i - 11)) << name;
            EXPECT_EQ(name, hresults_narrow(HresultNameTable[i - 9].name));
            continue;
        }
        if (name == "S_OK") continue;  // defined without hexadecimal digits
        auto d = defined.find(name);
        ASSERT_NE(d, defined.end()) << name;
        EXPECT_EQ(HresultNameTable[i].value, d->second) << name;
    }
}
