// Reference-path extraction: the trailing dotted name before the caret, and the lines that give
// false and stay as they were.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "memory/refpath.h"
#include "testheap.h"

namespace {

struct RefPath : ::testing::Test {
    void SetUp() override { testheap_real_init(16 << 20); }
    void TearDown() override {
        reg_release_all();
        testheap_real_free();
    }
    // The result (the path, or "false:" and the line as left) of a line with the caret.
    std::u32string extract(const std::u32string &s, size_t caret = SIZE_MAX) {
        Held line(testheap_int_array(ET_CHAR32, std::vector<int64_t>(s.begin(), s.end())));
        bool ok = ref_path_extract(line.slot(), caret == SIZE_MAX ? s.size() : caret);
        Word *p = line.array();
        std::u32string out(reinterpret_cast<const char32_t *>(ws_array_data(p)), (size_t)ws_array_count(p));
        return ok ? out : U"false:" + out;
    }
};

TEST_F(RefPath, Table) {
    struct { std::u32string line; size_t caret; std::u32string want; } cases[] = {
        {U"x←a.b", SIZE_MAX, U"a.b"},
        {U"foo a.b", SIZE_MAX, U"a.b"},
        {U"  a.b", SIZE_MAX, U"false:  a.b"},
        {U"(a]", SIZE_MAX, U"false:(a]"},
        {U"x←a.b+c", 5, U"a.b"},                  // only up to the caret
        {U"x←#.a.", SIZE_MAX, U"#.a"},            // a trailing dot dropped
        {U"x←'a.b", SIZE_MAX, U"false:x←'a.b"},   // inside an unterminated string
        {U"x←a.(b c).d", SIZE_MAX, U"a.(b c).d"},
        {U"x←f (a.b", SIZE_MAX, U"false:x←f (a.b"},
        {U"x←a.b.#.c", SIZE_MAX, U"#.c"},
        {U"x←⎕SE.a.b", SIZE_MAX, U"⎕SE.a.b"},      // system names are path parts
        {U"x←a.{b}.c", SIZE_MAX, U"a.{b}.c"},      // braces bracket like parentheses
    };
    for (auto &c : cases) EXPECT_EQ(extract(c.line, c.caret), c.want) << std::string(c.line.begin(), c.line.end());
}

TEST_F(RefPath, LongestLine) {
    std::u32string at_limit = std::u32string(2044, U' ') + U"x←a";
    ASSERT_EQ(at_limit.size(), 2047u);
    EXPECT_EQ(extract(at_limit + U"b"), U"ab");  // 2048 characters are scanned
    EXPECT_EQ(extract(at_limit + U"bc").substr(0, 6), U"false:");  // 2049 are not
}

}  // namespace
