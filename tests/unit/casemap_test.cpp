// Case mapping: the generated tables against the Unicode data they came from, single code
// points in both directions, and I-beam 819 on arrays.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "census.h"
#include "census_test.h"
#include "harness.h"
#include "sysfns/casemap.h"
#include "testheap.h"

namespace {

const char UNICODE_DATA[] = "/usr/share/unicode/UnicodeData.txt";

// The simple mappings of the data file: field 12 upper case, field 13 lower case.
bool read_mappings(std::map<uint32_t, uint32_t> *upper, std::map<uint32_t, uint32_t> *lower) {
    std::ifstream in(UNICODE_DATA);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> f(1);
        for (char c : line) {
            if (c == ';') f.emplace_back();
            else f.back() += c;
        }
        uint32_t code = (uint32_t)std::stoul(f[0], nullptr, 16);
        if (f.size() > 12 && !f[12].empty())
            (*upper)[code] = (uint32_t)std::stoul(f[12], nullptr, 16);
        if (f.size() > 13 && !f[13].empty())
            (*lower)[code] = (uint32_t)std::stoul(f[13], nullptr, 16);
    }
    return true;
}

TEST(CaseMap, TablesMatchTheUnicodeData) {
    std::map<uint32_t, uint32_t> upper, lower;
    if (!read_mappings(&upper, &lower)) GTEST_SKIP() << UNICODE_DATA << " is not installed";
    EXPECT_EQ((size_t)CaseMapTable.upper_count, upper.size());
    EXPECT_EQ((size_t)CaseMapTable.lower_count, lower.size());
    // Every code point of the planes in use, each way.
    for (uint32_t c = 0; c < 0x20000; c++) {
        auto u = upper.find(c), l = lower.find(c);
        ASSERT_EQ(case_map_char(c, 1), u == upper.end() ? c : u->second) << std::hex << c;
        ASSERT_EQ(case_map_char(c, 0), l == lower.end() ? c : l->second) << std::hex << c;
    }
}

TEST(CaseMap, SingleCodePoints) {
    struct {
        uint32_t c, up, low;
    } cases[] = {
        {U'a', U'A', U'a'}, {U'Z', U'Z', U'z'}, {U'1', U'1', U'1'}, {U'ß', U'ß', U'ß'},
        {U'ÿ', U'Ÿ', U'ÿ'}, {U'ω', U'Ω', U'ω'}, {U'Ω', U'Ω', U'ω'}, {U'ǅ', U'Ǆ', U'ǆ'},
        {U'ǆ', U'Ǆ', U'ǆ'}, {U'⍺', U'⍺', U'⍺'}, {0x10428, 0x10400, 0x10428},
    };
    for (auto &c : cases) {
        EXPECT_EQ(case_map_char(c.c, 1), c.up) << std::hex << c.c;
        EXPECT_EQ(case_map_char(c.c, 0), c.low) << std::hex << c.c;
    }
}

struct CaseMapLines : CensusLines {};

TEST_F(CaseMapLines, Arrays) {
    struct {
        std::u16string line;
        const char *shown;
    } cases[] = {
        {u"819⌶'Hello'", "hello\n"},
        {u"1(819⌶)'Hello World'", "HELLO WORLD\n"},
        {u"1(819⌶)'straße ω'", "STRAßE Ω\n"},
        {u"(1(819⌶)'a' 1 'b')≡'A' 1 'B'", "1\n"},
        {u"0(819⌶)'ABC' ('DE' 'F')", " abc   de f \n"},
        {u"1(819⌶)2 2⍴'abcd'", "AB\nCD\n"},
        {u"⍴1(819⌶)''", "0\n"},
        {u"1(819⌶)1 2 3", "1 2 3\n"},
        {u"(,1)(819⌶)'ÿ'", "Ÿ\n"},
    };
    for (auto &c : cases) {
        HarnessRun r = harness_run({c.line});
        std::string text(c.line.begin(), c.line.end());
        EXPECT_EQ(r.output, c.shown) << text;
        EXPECT_TRUE(r.errors.empty()) << text;
    }
    struct {
        std::u16string line;
        uint32_t number;
    } errors[] = {
        {u"(2 2⍴1)(819⌶)'a'", EN_RANK},
        {u"1 0(819⌶)'a'", EN_LENGTH},
        {u"2(819⌶)'a'", EN_DOMAIN},
        {u"'a'(819⌶)'a'", EN_DOMAIN},
    };
    for (auto &e : errors) {
        HarnessError got = harness_error(e.line);
        std::string text(e.line.begin(), e.line.end());
        EXPECT_EQ(got.number, e.number) << text;
        EXPECT_EQ(got.detail, CASEMAP_DETAIL_LEFT) << text;
        EXPECT_EQ(got.source, CASEMAP_SOURCE) << text;
    }
}

}  // namespace
