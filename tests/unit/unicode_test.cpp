// Unicode conversions: the classic character set, the private-use command map, UTF-8 and
// UTF-16 in and out, the host's text form, and width changes of arrays in their slots.
// Array cases run on the test heap and end by releasing every register: a block left over
// afterwards is a reference some routine forgot to drop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "memory/unicode.h"
#include "testheap.h"

using namespace std::literals;

namespace {

class Unicode : public ::testing::Test {
protected:
    Word heap_free = 0;
    void SetUp() override {
        testheap_init();
        heap_free = testheap_free_words();
    }
    void TearDown() override {
        reg_release_all();
        EXPECT_TRUE(testheap_walk_ok());
        EXPECT_EQ(testheap_free_words(), heap_free) << "a block was not released";
        testheap_free();
    }
};

Word &reg(int i) { return reg_ctx.regs[i].value; }

// A simple array of character type t holding s, of the given shape (default: a vector).
Word *make_chars(int t, std::u32string_view s, std::vector<Word> shape = {}) {
    if (shape.empty()) shape.push_back((Word)s.size());
    Word *p = ws_alloc_array(t, (int)shape.size(), (Word)s.size());
    for (size_t i = 0; i < shape.size(); i++) p[3 + i] = shape[i];
    void *d = ws_array_data(p);
    for (size_t i = 0; i < s.size(); i++) {
        switch (ElementTypeInfoTable[t].size) {
        case 1: static_cast<uint8_t *>(d)[i] = (uint8_t)s[i]; break;
        case 2: static_cast<char16_t *>(d)[i] = (char16_t)s[i]; break;
        default: static_cast<char32_t *>(d)[i] = s[i]; break;
        }
    }
    return p;
}

// A simple numeric vector of type t (ET_INT8 … ET_INT64 or ET_DOUBLE) holding v.
Word *make_numbers(int t, const std::vector<double> &v, std::vector<Word> shape = {}) {
    if (shape.empty()) shape.push_back((Word)v.size());
    Word *p = ws_alloc_array(t, (int)shape.size(), (Word)v.size());
    for (size_t i = 0; i < shape.size(); i++) p[3 + i] = shape[i];
    void *d = ws_array_data(p);
    for (size_t i = 0; i < v.size(); i++) {
        switch (t) {
        case ET_INT8: static_cast<int8_t *>(d)[i] = (int8_t)v[i]; break;
        case ET_INT16: static_cast<int16_t *>(d)[i] = (int16_t)v[i]; break;
        case ET_INT32: static_cast<int32_t *>(d)[i] = (int32_t)v[i]; break;
        case ET_INT64: static_cast<int64_t *>(d)[i] = (int64_t)v[i]; break;
        default: static_cast<double *>(d)[i] = v[i]; break;
        }
    }
    return p;
}

// A scalar of type t (a character type or ET_INT32) holding v.
Word *make_scalar(int t, uint32_t v) {
    Word *p = ws_alloc_array(t, 0, 1);
    p[3] = 0;
    switch (ElementTypeInfoTable[t].size) {
    case 1: *reinterpret_cast<uint8_t *>(p + 3) = (uint8_t)v; break;
    case 2: *reinterpret_cast<char16_t *>(p + 3) = (char16_t)v; break;
    default: *reinterpret_cast<uint32_t *>(p + 3) = v; break;
    }
    return p;
}

// The items of a simple character array, read at its item size.
std::u32string char_items(Word *p) {
    std::u32string s;
    const void *d = ws_array_data(p);
    for (Word i = 0; i < ws_array_count(p); i++) {
        switch (ElementTypeInfoTable[ws_elem_type(p)].size) {
        case 1: s += (char32_t) static_cast<const uint8_t *>(d)[i]; break;
        case 2: s += (char32_t) static_cast<const char16_t *>(d)[i]; break;
        default: s += static_cast<const char32_t *>(d)[i]; break;
        }
    }
    return s;
}

bool keeps_type(const Word *p) { return (p[2] & TF_KEEP_TYPE) != 0; }

// The current table as a vector, to compare and to put back.
std::vector<uint16_t> avu_now() { return std::vector<uint16_t>(AvuTable, AvuTable + 256); }

// --- The classic character set --------------------------------------------------------------

TEST(AvuTable, DefaultsAreDistinctAndMatchTheListedRows) {
    std::vector<uint16_t> t = avu_now();
    std::sort(t.begin(), t.end());
    EXPECT_EQ(std::unique(t.begin(), t.end()), t.end());
    // The first entry of every listed row of sixteen.
    const uint16_t row_starts[16] = {0x0000, 0x005F, 0x0070, 0x0030, 0x2206, 0x0050,
                                     0x2359, 0x00D5, 0x00A8, 0x00E5, 0x003C, 0x2191,
                                     0x007C, 0x236A, 0x253C, 0x003A};
    for (int r = 0; r < 16; r++) EXPECT_EQ(AvuTable[16 * r], row_starts[r]) << r;
    EXPECT_EQ(AvuTable[255], 0x2363);
}

TEST(AvuTable, PositionOf) {
    struct { uint32_t c; int pos; } cases[] = {
        {0x237A, 14},   // ⍺
        {0x0000, 0},    // position 0 itself
        {0x0041, 65},   // A
        {0x2363, 255},  // the last entry
        {0x25CB, 179},  // the highest code point of the defaults
        {0x4E00, 0},    // above the direct table, absent
        {0x2600, 0},    // the direct table's limit
        {0x1F600, 0},   // beyond 16 bits
        {0x00FF, 0},    // below the limit, absent
    };
    for (auto &c : cases) EXPECT_EQ(avu_position_of(c.c), c.pos) << std::hex << c.c;
    for (int i = 0; i < 256; i++) EXPECT_EQ(avu_position_of(AvuTable[i]), i) << i;
}

TEST_F(Unicode, AvuReplaceWithEmptyRegisterGivesTheTable) {
    // An empty register, then empty arrays of any rank and type, count as empty.
    for (int k = 0; k < 3; k++) {
        if (k == 1) reg(REG_WORK) = ws_word(make_numbers(ET_INT32, {}));
        if (k == 2) reg(REG_WORK) = ws_word(make_chars(ET_CHAR8, U"", {0, 3}));
        avu_replace();
        Word *p = ws_ptr(reg(REG_WORK));
        ASSERT_EQ(ws_elem_type(p), ET_INT32) << k;
        ASSERT_EQ(ws_rank(p), 1) << k;
        ASSERT_EQ(p[3], 256) << k;
        const int32_t *d = reinterpret_cast<const int32_t *>(ws_array_data(p));
        for (int i = 0; i < 256; i++) ASSERT_EQ(d[i], AvuTable[i]) << k << " at " << i;
        slot_release(&reg(REG_WORK));
    }
}

TEST_F(Unicode, AvuReplaceRefusesBadTablesAndKeepsTheOld) {
    std::vector<double> good(256);
    for (int i = 0; i < 256; i++) good[i] = 0x3000 + i;
    auto with = [&](int at, double v) {
        std::vector<double> t = good;
        t[at] = v;
        return t;
    };
    std::vector<double> short_table(good.begin(), good.end() - 1);
    std::vector<double> matrix(good);
    struct Case {
        const char *what;
        Word *value;
        uint32_t error;
    } cases[] = {
        {"255 items", make_numbers(ET_INT32, short_table), EN_LENGTH},
        {"a repeated value", make_numbers(ET_INT32, with(200, good[3])), EN_DOMAIN},
        {"65535", make_numbers(ET_INT32, with(7, 65535)), EN_DOMAIN},
        {"-1", make_numbers(ET_INT16, with(0, -1)), EN_DOMAIN},
        {"a fraction", make_numbers(ET_DOUBLE, with(9, 12.5)), EN_DOMAIN},
        {"rank 2", make_numbers(ET_INT32, matrix, {16, 16}), EN_RANK},
        {"characters", make_chars(ET_CHAR16, std::u32string(256, U'x')), EN_DOMAIN},
        {"a scalar", make_scalar(ET_INT32, 65), EN_RANK},
    };
    std::vector<uint16_t> before = avu_now();
    for (Case &c : cases) {
        reg(REG_WORK) = ws_word(c.value);
        AplErr e = apl_catch([] { avu_replace(); });
        EXPECT_TRUE(e.raised) << c.what;
        EXPECT_EQ(e.number, c.error) << c.what;
        EXPECT_EQ(e.source, "unicode") << c.what;
        EXPECT_EQ(avu_now(), before) << c.what;
        EXPECT_EQ(reg(REG_WORK), ws_word(c.value)) << c.what << ": the register is untouched";
        EXPECT_EQ(c.value[1], 1) << c.what;
        slot_release(&reg(REG_WORK));
    }
    EXPECT_EQ(avu_position_of(0x237A), 14);
}

TEST_F(Unicode, AvuReplaceTakesEffectAndGivesBackTheOldTable) {
    const std::vector<uint16_t> original = avu_now();
    // Code points above the direct table's limit go through the sorted pairs.
    std::vector<double> next(256);
    for (int i = 0; i < 256; i++) next[i] = i < 128 ? original[i] : 0x7000 + 255 - i;
    for (int t : {ET_INT16, ET_INT32, ET_INT64, ET_DOUBLE}) {
        reg(REG_WORK) = ws_word(make_numbers(t, next));
        avu_replace();
        for (int i = 0; i < 256; i++) {
            ASSERT_EQ(AvuTable[i], (uint16_t)next[i]) << t << " at " << i;
            ASSERT_EQ(avu_position_of(AvuTable[i]), i) << t << " at " << i;
        }
        EXPECT_EQ(avu_position_of(0x237A), 14);
        EXPECT_EQ(avu_position_of(0x2363), 0) << "no longer in the table";
        // The register holds the old table; handing it back restores it.
        Word *old = ws_ptr(reg(REG_WORK));
        EXPECT_EQ(ws_elem_type(old), ET_INT32);
        EXPECT_EQ(old[3], 256);
        EXPECT_EQ(reinterpret_cast<int32_t *>(ws_array_data(old))[255], original[255]);
        avu_replace();
        EXPECT_EQ(avu_now(), original);
        EXPECT_EQ(avu_position_of(0x2363), 255);
        EXPECT_EQ(avu_position_of(0x7000), 0);
        slot_release(&reg(REG_WORK));
    }
}

// --- Private-use characters -----------------------------------------------------------------

TEST(PrivateUse, TableHoldsEveryCommandOnce) {
    int with_char = 0;
    std::vector<int32_t> codes;
    for (const PrivateUseCommand &e : PrivateUseCommandTable) {
        with_char += e.ch != 0;
        codes.push_back(e.code);
    }
    EXPECT_EQ(with_char, 121);
    std::sort(codes.begin(), codes.end());
    EXPECT_EQ(std::unique(codes.begin(), codes.end()), codes.end());
}

TEST(PrivateUse, CharacterToCode) {
    struct { char16_t c; int32_t code; } cases[] = {
        {0xF800, -3},   {0xF801, -4},   {0xF856, -89},  {0xF857, -107}, {0xF858, -108},
        {0xF859, -92},  {0xF85E, -97},  {0xF85F, -99},  {0xF860, -100}, {0xF861, -112},
        {0xF862, -110}, {0xF863, -111}, {0xF864, -109}, {0xF865, -113}, {0xF867, -115},
        {0xF700, -256}, {0xF70A, -266}, {0xF886, -101}, {0xF887, -102}, {0xF88D, -103},
        {0xF890, -106},
        // Not in the table: outside its range, and gaps inside it.
        {0xF8FF, 0}, {0x0041, 0}, {0x0000, 0}, {0xF6FF, 0}, {0xF70B, 0}, {0xF868, 0},
        {0xF885, 0}, {0xF888, 0}, {0xF88C, 0}, {0xF891, 0}, {0xFFFF, 0},
    };
    for (auto &c : cases) EXPECT_EQ(ucs_private_to_code(c.c), c.code) << std::hex << (int)c.c;
}

TEST(PrivateUseDeathTest, DuplicateCharacterIsSystemError789) {
    // A fresh process: the table is checked only at its first use.
    std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            PrivateUseCommandTable[PRIVATE_USE_COMMANDS - 1].ch = 0xF801;
            ucs_private_to_code(0xF800);
        },
        ::testing::ExitedWithCode(3), "Syserror: 789");
    GTEST_FLAG_SET(death_test_style, style);
}

// --- UTF-8 ----------------------------------------------------------------------------------

// Code points and their sequences, from the shortest to the longest of each length.
struct Utf8Case {
    uint32_t c;
    std::string_view utf8;
};
const Utf8Case Utf8Cases[] = {
    {0x41, "A"},
    {0x7F, "\x7F"},
    {0x80, "\xC2\x80"},
    {0x7FF, "\xDF\xBF"},
    {0x800, "\xE0\xA0\x80"},
    {0xD800, "\xED\xA0\x80"},  // surrogates are not special
    {0xFFFF, "\xEF\xBF\xBF"},
    {0x10000, "\xF0\x90\x80\x80"},
    {0x10FFFF, "\xF4\x8F\xBF\xBF"},
    {0x1FFFFF, "\xF7\xBF\xBF\xBF"},
    {0x200000, "\xF8\x88\x80\x80\x80"},
    {0x3FFFFFF, "\xFB\xBF\xBF\xBF\xBF"},
    {0x4000000, "\xFC\x84\x80\x80\x80\x80"},
    {0x7FFFFFFF, "\xFD\xBF\xBF\xBF\xBF\xBF"},
};

TEST(Utf8, EachLengthBothWays) {
    for (const Utf8Case &c : Utf8Cases) {
        char out[8] = {};
        char32_t cp = c.c;
        EXPECT_EQ(chars_to_utf8(&cp, 4, 1, out, sizeof out), (Word)c.utf8.size())
            << std::hex << c.c;
        EXPECT_EQ(std::string_view(out, c.utf8.size()), c.utf8) << std::hex << c.c;
        EXPECT_EQ(chars_to_utf8(&cp, 4, 1, nullptr, 0), (Word)c.utf8.size()) << "measured";
        char32_t back = 0;
        EXPECT_EQ(utf8_to_units(c.utf8.data(), (Word)c.utf8.size(), &back, 4, 1), 1);
        EXPECT_EQ(back, c.c) << std::hex << c.c;
    }
}

TEST(Utf8, BeyondTheTableOrAFullBufferIsMinusOne) {
    char32_t above[] = {U'a', (char32_t)0x80000000u};
    char out[16];
    EXPECT_EQ(chars_to_utf8(above, 4, 2, out, sizeof out), -1);
    EXPECT_EQ(out[0], 'a') << "bytes written before stay";
    char32_t top = (char32_t)0xFFFFFFFFu;
    EXPECT_EQ(chars_to_utf8(&top, 4, 1, nullptr, 0), -1);

    // Sizes around the exact fit, for runs that take the eight-at-a-time path and for ones
    // whose last character is long.
    struct { std::u32string text; Word need; } runs[] = {
        {U"abc", 3}, {U"0123456789abcdef", 16}, {U"0123456789abcdefg", 17},
        {U"0123456789ab\u00E9", 14}, {U"\U0001F600", 4}, {U"abcdefg\u20AC", 10},
    };
    for (auto &r : runs) {
        Word n = (Word)r.text.size();
        for (Word size : {r.need, r.need - 1}) {
            std::vector<char> buf(r.need + 1, '#');
            EXPECT_EQ(chars_to_utf8(r.text.data(), 4, n, buf.data(), size),
                      size == r.need ? r.need : -1) << r.need;
            EXPECT_EQ(buf[size], '#') << "nothing past the size " << size;
        }
        EXPECT_EQ(chars_to_utf8(r.text.data(), 4, n, nullptr, 0), r.need);
    }
    EXPECT_EQ(chars_to_utf8(U"a", 4, 0, out, 0), 0);
    EXPECT_EQ(chars_to_utf8(U"a", 3, 1, out, sizeof out), -1) << "no such width";
}

TEST(Utf8, WidthsAgree) {
    std::u32string text = U"Z\u00E9\u00FF 0123456789 \u00A3";  // fits 8 bits
    std::vector<uint8_t> w8(text.begin(), text.end());
    std::u16string w16(text.begin(), text.end());
    char a[64], b[64], c[64];
    Word n = (Word)text.size();
    Word len = chars_to_utf8(text.data(), 4, n, a, sizeof a);
    ASSERT_GT(len, 0);
    EXPECT_EQ(chars_to_utf8(w16.data(), 2, n, b, sizeof b), len);
    EXPECT_EQ(chars_to_utf8(w8.data(), 1, n, c, sizeof c), len);
    EXPECT_EQ(memcmp(a, b, (size_t)len), 0);
    EXPECT_EQ(memcmp(a, c, (size_t)len), 0);
    // A 16-bit character is a code point of its own: a surrogate pair is two of them.
    char16_t pair[] = {0xD83D, 0xDE00};
    EXPECT_EQ(chars_to_utf8(pair, 2, 2, a, sizeof a), 6);
}

TEST(Utf8, InvalidSequences) {
    std::string_view cases[] = {
        "\xC0\x80",          // overlong zero
        "\xC1\xBF",          // overlong 7F
        "\xE0\x80\x80",      // overlong in three bytes
        "\xF0\x80\x80\x80",  // overlong in four
        "\xC3" "A",          // lead byte, then ASCII
        "\xE2\x82",          // cut short
        "\x80",              // a continuation byte alone
        "\xFE\x80\x80\x80\x80\x80\x80", "\xFF",
        "ok\xE2\x82",        // valid text, then a cut sequence at the very end
    };
    for (std::string_view s : cases) {
        // An exact-size copy: a read past the end is a sanitizer report.
        std::unique_ptr<char[]> in(new char[s.size()]);
        memcpy(in.get(), s.data(), s.size());
        char32_t out[16];
        EXPECT_EQ(utf8_to_units(in.get(), (Word)s.size(), out, 4, 16), -1) << s.size();
        EXPECT_EQ(utf8_to_units(in.get(), (Word)s.size(), nullptr, 4, 0), -1) << s.size();
    }
}

TEST(Utf8, UnitsAreCutToTheirWidth) {
    std::string_view s = "A\xC3\xA9\xF0\x9F\x98\x80";  // A é 😀
    uint8_t u8[3];
    char16_t u16[3];
    char32_t u32[3];
    ASSERT_EQ(utf8_to_units(s.data(), (Word)s.size(), u8, 1, 3), 3);
    ASSERT_EQ(utf8_to_units(s.data(), (Word)s.size(), u16, 2, 3), 3);
    ASSERT_EQ(utf8_to_units(s.data(), (Word)s.size(), u32, 4, 3), 3);
    EXPECT_EQ(std::vector<uint8_t>(u8, u8 + 3), (std::vector<uint8_t>{0x41, 0xE9, 0x00}));
    EXPECT_EQ(std::u16string(u16, 3), u"A\u00E9\uF600");
    EXPECT_EQ(std::u32string(u32, 3), U"A\u00E9\U0001F600");
    EXPECT_EQ(utf8_to_units(s.data(), (Word)s.size(), u32, 4, 2), -1) << "full";
    EXPECT_EQ(utf8_to_units(s.data(), (Word)s.size(), nullptr, 4, 0), 3) << "only counted";
    EXPECT_EQ(utf8_to_units(s.data(), (Word)s.size(), u32, 3, 3), -1) << "no such width";
    EXPECT_EQ(utf8_to_units(s.data(), 0, u32, 4, 0), 0);

    // Capacities around the exact fit, for runs that take the eight-at-a-time path.
    for (std::string_view run :
         {"0123456789abcdef"sv, "0123456789abcdefg"sv, "01234567\xC3\xA9"sv}) {
        Word need = utf8_to_units(run.data(), (Word)run.size(), nullptr, 2, 0);
        for (Word cap : {need, need - 1}) {
            std::vector<char16_t> out((size_t)need + 1, u'#');
            EXPECT_EQ(utf8_to_units(run.data(), (Word)run.size(), out.data(), 2, cap),
                      cap == need ? need : -1) << run;
            EXPECT_EQ(out[(size_t)cap], u'#') << "nothing past the capacity " << cap;
        }
    }
}

TEST(Utf8, LongMixedRunsRoundTrip) {
    // Runs of ASCII longer and shorter than eight between longer sequences, so the block
    // paths meet every alignment.
    std::u32string text;
    const char32_t others[] = {0xE9, 0x20AC, 0x1F600, 0x7FFFFFFF, 0x800};
    for (int i = 0; i < 400; i++) {
        for (int j = 0; j < i % 19; j++) text += (char32_t)('a' + j);
        text += others[i % 5];
    }
    Word n = (Word)text.size();
    Word len = chars_to_utf8(text.data(), 4, n, nullptr, 0);
    ASSERT_GT(len, n);
    std::vector<char> utf8((size_t)len);
    ASSERT_EQ(chars_to_utf8(text.data(), 4, n, utf8.data(), len), len);
    std::u32string back((size_t)n, 0);
    ASSERT_EQ(utf8_to_units(utf8.data(), len, back.data(), 4, n), n);
    EXPECT_EQ(back, text);
    EXPECT_EQ(utf8_to_units(utf8.data(), len, back.data(), 4, n - 1), -1);
}

TEST(Utf8, CountStopsAtNulOrTheFirstInvalidSequence) {
    struct { const char *text; Word n; } cases[] = {
        {"", 0},
        {"h\xC3\xA9llo", 5},
        {"\xF0\x9F\x98\x80x", 2},
        {"\xFD\xBF\xBF\xBF\xBF\xBF", 1},
        {"ab\xC0\x80" "cd", 2},  // the overlong zero is invalid, not an end
        {"a\xE2", 1},            // a lead byte, then the NUL: nothing past it is read
        {"a\xE2\x82", 1},
        {"xy\x80z", 2},
    };
    for (auto &c : cases) {
        size_t len = strlen(c.text) + 1;
        std::unique_ptr<char[]> in(new char[len]);
        memcpy(in.get(), c.text, len);
        EXPECT_EQ(utf8_count(in.get()), c.n) << c.text;
    }
}

// The program's own texts become char32 vectors item for item, whatever their code points.
TEST_F(Unicode, OwnTextsBecomeChar32Vectors) {
    struct { const char *text; std::u32string items; } cases[] = {
        {"", U""},
        {"A\xC3\xA9\xE2\x8D\xB3", U"A\u00E9\u2373"},
        {"\xF0\x9F\x98\x80", U"\U0001F600"},
        {"\xF4\x90\x80\x80", std::u32string(1, (char32_t)0x110000)},
        {"\xED\xA0\x80", std::u32string(1, (char32_t)0xD800)},
        {"\xF8\x88\x80\x80\x80", std::u32string(1, (char32_t)0x200000)},
        {"\xFD\xBF\xBF\xBF\xBF\xBF", std::u32string(1, (char32_t)0x7FFFFFFF)},
        {"plain text", U"plain text"},
        {"ab\xC0\x80" "cd", U"ab"},  // stops where utf8_count stops
    };
    for (auto &c : cases) {
        Word *z = utf8_to_chars(c.text);
        reg(0) = ws_word(z);
        EXPECT_EQ(ws_elem_type(z), ET_CHAR32) << c.text;
        EXPECT_EQ(ws_rank(z), 1) << c.text;
        ASSERT_EQ(ws_array_count(z), (Word)c.items.size()) << c.text;
        EXPECT_EQ(std::u32string(reinterpret_cast<const char32_t *>(ws_array_data(z)), c.items.size()),
                  c.items)
            << c.text;
        ws_release(&reg(0));
    }
}

// --- UTF-16 out -----------------------------------------------------------------------------

TEST(Utf16, CodePointsAbove16BitsBecomePairs) {
    char32_t smile[] = {U'a', 0x1F600, U'b'};
    char16_t out[4] = {};
    EXPECT_EQ(utf16_from_chars(out, 4, smile, 3, ET_CHAR32, 1), 4);
    EXPECT_EQ(std::u16string(out, 4), u"a\xD83D\xDE00" "b");
    char32_t top = 0x10FFFF;
    EXPECT_EQ(utf16_from_chars(out, 4, &top, 1, ET_CHAR32, 1), 2);
    EXPECT_EQ(std::u16string(out, 2), u"\xDBFF\xDFFF");

    // A pair is written only when both units fit.
    for (Word cap : {1, 2, 3}) {
        char16_t buf[4] = {0, 0, 0, 0x7777};
        Word want = cap == 3 ? 3 : 1;
        EXPECT_EQ(utf16_from_chars(buf, cap, smile, 3, ET_CHAR32, 1), want) << cap;
        EXPECT_EQ(buf[cap], cap == 3 ? 0x7777 : 0) << "nothing past the capacity";
    }
    // Only the flag's low byte allows pairs.
    struct { char32_t c; int flags; } refused[] = {{0x1F600, 0}, {0x1F600, 0x100}, {0x110000, 1}};
    for (auto &r : refused) {
        AplErr e = apl_catch([&] { utf16_from_chars(out, 4, &r.c, 1, ET_CHAR32, r.flags); });
        EXPECT_EQ(e.number, EN_DOMAIN) << std::hex << (uint32_t)r.c;
        EXPECT_EQ(e.source, "utf");
    }
}

TEST(Utf16, OtherWidthsAndTypes) {
    const char16_t units[] = {0x41, 0xD800, 0xFFFF};
    const uint8_t bytes8[] = {0x41, 0xE9, 0xFF};
    for (int t : {ET_CHARAV, ET_CHAR16}) {
        char16_t out[3] = {};
        EXPECT_EQ(utf16_from_chars(out, 2, units, 3, t, 0), 2) << t;
        EXPECT_EQ(std::u16string(out, 3), std::u16string(u"\x41\xD800\0", 3)) << t;
    }
    char16_t out[3] = {};
    EXPECT_EQ(utf16_from_chars(out, 3, bytes8, 3, ET_CHAR8, 0), 3);
    EXPECT_EQ(std::u16string(out, 3), u"A\u00E9\u00FF");
    for (int t : {(int)ET_INT32, (int)ET_POINTER, 14}) {
        AplErr e = apl_catch([&] { utf16_from_chars(out, 3, units, 3, t, 1); });
        EXPECT_EQ(e.number, EN_DOMAIN) << t;
        EXPECT_EQ(e.source, "utf") << t;
    }
}

TEST_F(Unicode, ArraysAndTheirBounds) {
    struct { int type; std::u32string text; Word bound; std::u16string units; } cases[] = {
        {ET_CHARAV, U"A\u00E9", 2, u"A\u00E9"},  // one byte an item
        {ET_CHAR8, U"xyz", 3, u"xyz"},
        {ET_CHAR16, U"\u2373\uF800", 2, u"\u2373\uF800"},
        {ET_CHAR32, U"a\U0001F600", 4, u"a\xD83D\xDE00"},
        {ET_CHAR32, U"", 0, u""},
    };
    for (auto &c : cases) {
        reg(REG_RARG) = ws_word(make_chars(c.type, c.text));
        Word *a = ws_ptr(reg(REG_RARG));
        EXPECT_EQ(utf16_bound(a), c.bound) << c.type;
        char16_t out[8];
        Word n = utf16_from_array(out, 8, a, 1);
        EXPECT_EQ(std::u16string(out, (size_t)n), c.units) << c.type;
        slot_release(&reg(REG_RARG));
    }
    reg(REG_RARG) = ws_word(make_numbers(ET_INT32, {1, 2}));
    EXPECT_EQ(utf16_bound(ws_ptr(reg(REG_RARG))), 0);
    char16_t out[4];
    AplErr e = apl_catch([&] { utf16_from_array(out, 4, ws_ptr(reg(REG_RARG)), 1); });
    EXPECT_EQ(e.number, EN_DOMAIN);
    reg(REG_LARG) = ws_word(ws_alloc_array(ET_POINTER, 1, 2));
    EXPECT_EQ(utf16_bound(ws_ptr(reg(REG_LARG))), 0);
}

// --- UTF-16 in ------------------------------------------------------------------------------

TEST(Utf16, NulTerminatedToCodePoints) {
    struct { std::u16string text; std::u32string want; } cases[] = {
        {u"a\xD83D\xDE00" "b", U"a\U0001F600b"},
        {u"a\xD800", U"a\xD800"},          // a final unpaired high surrogate stands alone
        {u"\xD800x", U"\xD800x"},          // so does one before another unit: x is kept
        {u"\xDC00\xD83D", U"\xDC00\xD83D"},  // a lone low surrogate; a high one at the end
        {u"", U""},
    };
    for (auto &c : cases) {
        // Exact size with its NUL: a read past the NUL is a sanitizer report.
        std::unique_ptr<char16_t[]> in(new char16_t[c.text.size() + 1]);
        memcpy(in.get(), c.text.c_str(), (c.text.size() + 1) * 2);
        char32_t out[8];
        for (char32_t &o : out) o = 0x7777;
        Word n = utf16z_to_utf32(out, 8, in.get());
        EXPECT_EQ(std::u32string(out, (size_t)n), c.want);
        EXPECT_EQ(out[n], 0u) << "terminated when there is room";
    }
    char32_t out[3] = {0x7777, 0x7777, 0x7777};
    EXPECT_EQ(utf16z_to_utf32(out, 2, u"abc"), 2);
    EXPECT_EQ(out[2], 0x7777u) << "no terminator without room";
    EXPECT_EQ(utf16z_to_utf32(out, 0, u"abc"), 0);
}

TEST_F(Unicode, ToChars32FromAnAddressOrASlot) {
    const char16_t text[] = {'a', 0xD83D, 0xDE00, 'b', 0xD83D, 0xDE01};
    for (int flags : {0, 2}) {
        Word *v = utf16_to_chars32(nullptr, text, 0, 6, flags);
        reg(REG_RSLT) = ws_word(v);
        EXPECT_EQ(char_items(v), U"a\U0001F600b\U0001F601");
        EXPECT_EQ(ws_elem_type(v), ET_CHAR32);
        EXPECT_EQ(keeps_type(v), flags == 2);
        EXPECT_EQ(-v[0], ws_array_words(ET_CHAR32, 1, 4)) << "the tail went back to the heap";
        slot_release(&reg(REG_RSLT));
    }
    // From the slot's array, from a start index. A range that ends between the halves of a
    // pair takes the high half alone and reads nothing past the range.
    reg(REG_RARG) = ws_word(make_chars(ET_CHAR16, U"xy\xD83D\xDE00z"));
    struct { Word start, count; std::u32string want; } ranges[] = {
        {2, 3, U"\U0001F600z"}, {1, 2, U"y\xD83D"}, {3, 1, U"\xDE00"}, {5, 0, U""},
    };
    for (auto &r : ranges) {
        Word *v = utf16_to_chars32(&reg(REG_RARG), u"ignored", r.start, r.count, 0);
        reg(REG_RSLT) = ws_word(v);
        EXPECT_EQ(char_items(v), r.want) << r.start;
        slot_release(&reg(REG_RSLT));
    }
    // Ranges outside the array and arrays that are not 16-bit are refused.
    struct { Word start, count; } outside[] = {{4, 2}, {6, 0}, {-1, 1}, {0, -1}};
    for (auto &o : outside) {
        AplErr e =
            apl_catch([&] { utf16_to_chars32(&reg(REG_RARG), nullptr, o.start, o.count, 0); });
        EXPECT_EQ(e.number, EN_DOMAIN) << o.start << "," << o.count;
        EXPECT_EQ(e.source, "unicode");
    }
    reg(REG_LARG) = ws_word(make_chars(ET_CHAR8, U"ab"));
    AplErr e = apl_catch([&] { utf16_to_chars32(&reg(REG_LARG), nullptr, 0, 2, 0); });
    EXPECT_EQ(e.number, EN_DOMAIN);
}

// The lines of a nested result as strings.
std::vector<std::u32string> nested_lines(Word *p) {
    std::vector<std::u32string> out;
    EXPECT_EQ(ws_kind(p), BK_NESTED);
    EXPECT_EQ(ws_rank(p), 1);
    for (Word i = 0; i < p[3]; i++) {
        Word *line = ws_ptr(ws_array_data(p)[i]);
        EXPECT_EQ(ws_elem_type(line), ET_CHAR32);
        EXPECT_EQ(ws_rank(line), 1);
        out.push_back(char_items(line));
    }
    return out;
}

TEST_F(Unicode, TextToLines) {
    struct { std::u16string text; std::vector<std::u32string> lines; } cases[] = {
        {u"a\r\nb", {U"a", U"b"}},
        {u"a\r\n", {U"a", U""}},
        {u"", {U""}},
        {u"\r\n", {U"", U""}},
        {u"a\rb\nc", {U"a\rb\nc"}},            // a lone CR or LF stays in its line
        {u"x\r\r\n", {U"x\r", U""}},
        {u"a\r\n\r\nb\xD83D\xDE00", {U"a", U"", U"b\U0001F600"}},
        {u"\n\r", {U"\n\r"}},
    };
    for (auto &c : cases) {
        utf16_text_to_array(c.text.data(), &reg(REG_RSLT), (Word)c.text.size(), 0, 0);
        EXPECT_EQ(nested_lines(ws_ptr(reg(REG_RSLT))), c.lines) << c.text.size();
    }
    slot_release(&reg(REG_RSLT));
    // The text may be the slot's own array; its old value goes once the lines exist. Flag
    // bit 1 keeps TF_KEEP_TYPE on each line.
    reg(REG_RSLT) = ws_word(make_chars(ET_CHAR16, U"one\r\ntwo"));
    utf16_text_to_array(nullptr, &reg(REG_RSLT), 8, 0, 2);
    Word *p = ws_ptr(reg(REG_RSLT));
    EXPECT_EQ(nested_lines(p), (std::vector<std::u32string>{U"one", U"two"}));
    EXPECT_TRUE(keeps_type(ws_ptr(ws_array_data(p)[1])));
}

TEST_F(Unicode, TextToVectorOrScalar) {
    struct { std::u16string text; int shape; int rank; std::u32string want; } cases[] = {
        {u"ab\r\nc", 1, 1, U"ab\r\nc"},
        {u"q", 1, 1, U"q"},
        {u"q", 3, 0, U"q"},
        {u"\xD83D\xDE00", 3, 0, U"\U0001F600"},  // one code point in two units
        {u"qr", 3, 1, U"qr"},
        {u"", 3, 1, U""},
    };
    for (auto &c : cases) {
        reg(REG_RSLT) = ws_word(make_numbers(ET_INT32, {1, 2, 3}));  // released on the way
        utf16_text_to_array(c.text.data(), &reg(REG_RSLT), (Word)c.text.size(), c.shape, 2);
        Word *p = ws_ptr(reg(REG_RSLT));
        EXPECT_EQ(ws_elem_type(p), ET_CHAR32);
        EXPECT_EQ(ws_rank(p), c.rank) << c.shape << " " << c.text.size();
        EXPECT_EQ(char_items(p), c.want);
        EXPECT_TRUE(keeps_type(p));
        EXPECT_EQ(-p[0], ws_array_words(ET_CHAR32, c.rank, (Word)c.want.size()));
        slot_release(&reg(REG_RSLT));
    }
    // A shape code outside 0-3 changes nothing.
    reg(REG_RSLT) = ws_word(make_chars(ET_CHAR16, U"a\r\nb"));
    Word before = reg(REG_RSLT);
    for (int shape : {4, -1}) {
        AplErr e = apl_catch([&] { utf16_text_to_array(nullptr, &reg(REG_RSLT), 4, shape, 0); });
        EXPECT_EQ(e.number, EN_DOMAIN) << shape;
        EXPECT_EQ(e.source, "unicode");
        EXPECT_EQ(reg(REG_RSLT), before);
    }
}

TEST_F(Unicode, TextToMatrixMixesTheLines) {
    // Shape 2: the lines blank-padded into a matrix; the right-argument register is kept.
    struct { std::u16string text; Word rows, cols; std::u32string want; } cases[] = {
        {u"ab\r\nc", 2, 2, U"abc "},
        {u"x", 1, 1, U"x"},
        {u"\r\nabc\r\n", 3, 3, U"   abc   "},
    };
    reg(REG_RARG) = ws_word(make_numbers(ET_INT32, {7}));
    Word rarg = reg(REG_RARG);
    for (auto &c : cases) {
        utf16_text_to_array(c.text.data(), &reg(REG_RSLT), (Word)c.text.size(), 2, 0);
        Word *p = ws_ptr(reg(REG_RSLT));
        ASSERT_EQ(ws_rank(p), 2);
        EXPECT_EQ(p[3], c.rows);
        EXPECT_EQ(p[4], c.cols);
        EXPECT_EQ(char_items(p), c.want);
        slot_release(&reg(REG_RSLT));
    }
    EXPECT_EQ(reg(REG_RARG), rarg);
    slot_release(&reg(REG_RARG));
}

TEST_F(Unicode, WsFullWhileCollectingLinesLeavesTheSlot) {
    // Lines enough to fill the test heap: every block made before the error is released.
    std::u16string text;
    for (int i = 0; i < 40000; i++) text += u"line\r\n";
    reg(REG_RSLT) = ws_word(make_numbers(ET_INT32, {7}));
    Word before = reg(REG_RSLT);
    AplErr e = apl_catch([&] {
        utf16_text_to_array(text.data(), &reg(REG_RSLT), (Word)text.size(), 0, 0);
    });
    EXPECT_EQ(e.number, EN_WS_FULL);
    EXPECT_EQ(reg(REG_RSLT), before);
    EXPECT_EQ(ws_ptr(before)[1], 1);
}

// --- Width changes --------------------------------------------------------------------------

TEST_F(Unicode, ConvertTypeKeepsShapeAndValues) {
    const int char_types[] = {ET_CHARAV, ET_CHAR8, ET_CHAR16, ET_CHAR32};
    for (int from : char_types) {
        for (int to : {ET_CHAR8, ET_CHAR16, ET_CHAR32}) {
            reg(REG_RARG) = ws_word(make_chars(from, U"ABC\u00E9xy", {2, 3}));
            Word old = reg(REG_RARG);
            chars_convert_type(&reg(REG_RARG), to, 0);
            Word *p = ws_ptr(reg(REG_RARG));
            EXPECT_EQ(ws_elem_type(p), to) << from << "->" << to;
            EXPECT_EQ(testheap_shape(p), (std::vector<Word>{2, 3})) << from << "->" << to;
            EXPECT_EQ(char_items(p), U"ABC\u00E9xy") << from << "->" << to;
            EXPECT_EQ(reg(REG_RARG) == old, from == to) << from << "->" << to;
            EXPECT_FALSE(keeps_type(p));
            slot_release(&reg(REG_RARG));
        }
    }
    // A scalar keeps rank 0.
    reg(REG_RARG) = ws_word(make_scalar(ET_CHAR8, 'q'));
    chars_convert_type(&reg(REG_RARG), ET_CHAR32, 1);
    Word *p = ws_ptr(reg(REG_RARG));
    EXPECT_EQ(ws_rank(p), 0);
    EXPECT_EQ(char_items(p), U"q");
    EXPECT_TRUE(keeps_type(p));
}

TEST_F(Unicode, ConvertTypeLeavesOtherValuesAlone) {
    reg(REG_RARG) = ws_word(make_numbers(ET_INT32, {65, 66}));
    reg(REG_LARG) = ws_word(ws_alloc_array(ET_POINTER, 1, 1));
    reg(REG_WORK) = 5;  // a small code
    for (int r : {REG_RARG, REG_LARG, REG_WORK}) {
        Word before = reg(r);
        chars_convert_type(&reg(r), ET_CHAR32, 1);
        EXPECT_EQ(reg(r), before) << r;
    }
    reg(REG_WORK) = 0;
    EXPECT_FALSE(keeps_type(ws_ptr(reg(REG_RARG))));
    AplErr e = apl_catch([&] { chars_convert_type(&reg(REG_RARG), ET_INT32, 0); });
    EXPECT_EQ(e.number, EN_DOMAIN) << "not a character type";
}

TEST_F(Unicode, ConvertTypeThatDoesNotFitIsDomainError) {
    struct { int from; std::u32string text; int to; } cases[] = {
        {ET_CHAR32, U"ab\U0001F600", ET_CHAR16},
        {ET_CHAR32, U"\u0100", ET_CHAR8},
        {ET_CHAR16, U"x\u20AC", ET_CHAR8},
    };
    for (auto &c : cases) {
        reg(REG_RARG) = ws_word(make_chars(c.from, c.text));
        Word before = reg(REG_RARG);
        Word free_before = testheap_free_words();
        AplErr e = apl_catch([&] { chars_convert_type(&reg(REG_RARG), c.to, 1); });
        EXPECT_EQ(e.number, EN_DOMAIN) << c.from << "->" << c.to;
        EXPECT_EQ(reg(REG_RARG), before);
        EXPECT_EQ(char_items(ws_ptr(before)), c.text);
        EXPECT_EQ(testheap_free_words(), free_before) << "the new array went back";
        slot_release(&reg(REG_RARG));
    }
}

TEST_F(Unicode, ConvertTypeMarksAndMakesPrivate) {
    // Same type, a mark, shared: the slot gets a private marked copy, the other holder keeps
    // the unmarked original.
    reg(REG_RARG) = ws_word(make_chars(ET_CHAR16, U"abc"));
    reg(REG_LARG) = reg(REG_RARG);
    ws_ptr(reg(REG_LARG))[1] = 2;
    chars_convert_type(&reg(REG_RARG), ET_CHAR16, 1);
    EXPECT_NE(reg(REG_RARG), reg(REG_LARG));
    EXPECT_TRUE(keeps_type(ws_ptr(reg(REG_RARG))));
    EXPECT_FALSE(keeps_type(ws_ptr(reg(REG_LARG))));
    EXPECT_EQ(ws_ptr(reg(REG_LARG))[1], 1);
    EXPECT_EQ(char_items(ws_ptr(reg(REG_RARG))), U"abc");
    // Already marked: kept shared. Any non-zero low byte marks; a zero one does nothing.
    Word marked = reg(REG_RARG);
    reg(REG_WORK) = marked;
    ws_ptr(marked)[1] = 2;
    chars_convert_type(&reg(REG_RARG), ET_CHAR16, 0x80);
    EXPECT_EQ(reg(REG_RARG), marked);
    chars_convert_type(&reg(REG_LARG), ET_CHAR16, 0x100);
    EXPECT_FALSE(keeps_type(ws_ptr(reg(REG_LARG))));
}

TEST_F(Unicode, ConvertDeep) {
    for (int mark : {0, 1}) {
        // Items: an 8-bit vector, a number, a 32-bit vector already marked by its owner and
        // shared, a small code, a nested item (not visited).
        reg(REG_RARG) = ws_word(ws_alloc_array(ET_POINTER, 1, 5));
        reg(REG_LARG) = ws_word(make_chars(ET_CHAR32, U"kept"));
        Word *shared = ws_ptr(reg(REG_LARG));
        shared[2] |= TF_KEEP_TYPE;
        Word items[5] = {ws_word(make_chars(ET_CHAR8, U"ab")), 0, 0, 3, 0};
        items[1] = ws_word(make_numbers(ET_INT8, {1}));
        items[2] = ws_word(shared);
        shared[1]++;
        Word *inner = ws_alloc_array(ET_POINTER, 1, 1);
        ws_array_data(inner)[0] = ws_word(make_chars(ET_CHAR8, U"in"));
        items[4] = ws_word(inner);
        memcpy(ws_array_data(ws_ptr(reg(REG_RARG))), items, sizeof items);
        reg(REG_WORK) = reg(REG_RARG);  // the old nested array stays reachable here
        ws_ptr(reg(REG_WORK))[1]++;

        chars_convert_deep(&reg(REG_RARG), ET_CHAR32, mark);
        Word *p = ws_ptr(reg(REG_RARG));
        ASSERT_NE(reg(REG_RARG), reg(REG_WORK)) << "a new nested array";
        EXPECT_EQ(testheap_shape(p), std::vector<Word>{5});
        Word *d = ws_array_data(p);
        Word *first = ws_ptr(d[0]);
        EXPECT_EQ(ws_elem_type(first), ET_CHAR32);
        EXPECT_EQ(char_items(first), U"ab");
        EXPECT_EQ(keeps_type(first), mark == 1) << mark;
        EXPECT_EQ(d[1], items[1]);
        EXPECT_EQ(d[2], items[2]) << "a marked shared item is kept as it is";
        EXPECT_TRUE(keeps_type(shared)) << "its owner's mark stays";
        EXPECT_EQ(d[3], 3);
        EXPECT_EQ(d[4], items[4]);
        EXPECT_EQ(ws_elem_type(ws_ptr(ws_array_data(inner)[0])), ET_CHAR8);
        // The old array and its items are as they were.
        EXPECT_EQ(ws_array_data(ws_ptr(reg(REG_WORK)))[0], items[0]);
        EXPECT_EQ(ws_elem_type(ws_ptr(items[0])), ET_CHAR8);
        reg_release_all();
    }
}

TEST_F(Unicode, ConvertDeepEmptyAndSimple) {
    // An empty nested array's prototype is converted like an item.
    Word *e = ws_alloc_array(ET_POINTER, 2, 0);
    e[3] = 0;
    e[4] = 2;
    reg(REG_RARG) = ws_word(e);
    ws_array_data(e)[0] = ws_word(make_chars(ET_CHAR16, U"  "));
    chars_convert_deep(&reg(REG_RARG), ET_CHAR8, 0);
    Word *p = ws_ptr(reg(REG_RARG));
    EXPECT_EQ(testheap_shape(p), (std::vector<Word>{0, 2}));
    EXPECT_EQ(ws_elem_type(ws_ptr(ws_array_data(p)[0])), ET_CHAR8);
    // A simple character array goes as chars_convert_type takes it.
    reg(REG_LARG) = ws_word(make_chars(ET_CHAR16, U"xyz"));
    chars_convert_deep(&reg(REG_LARG), ET_CHAR32, 1);
    EXPECT_EQ(ws_elem_type(ws_ptr(reg(REG_LARG))), ET_CHAR32);
    EXPECT_TRUE(keeps_type(ws_ptr(reg(REG_LARG))));
}

TEST_F(Unicode, CharAt) {
    reg(REG_RARG) = ws_word(make_chars(ET_CHARAV, U"\u00E9"));
    reg(REG_LARG) = ws_word(make_chars(ET_CHAR8, U"AB"));
    reg(REG_RSLT) = ws_word(make_chars(ET_CHAR16, U"\u2373"));
    reg(REG_WORK) = ws_word(make_chars(ET_CHAR32, U"x\U0001F600", {1, 2}));
    reg(5) = ws_word(make_numbers(ET_INT32, {65}));
    struct { int r; Word i; uint32_t c; } cases[] = {
        {REG_RARG, 0, 0xE9}, {REG_LARG, 1, 'B'}, {REG_RSLT, 0, 0x2373}, {REG_WORK, 1, 0x1F600},
        {REG_LARG, 2, 0}, {REG_LARG, -1, 0}, {5, 0, 0},
    };
    for (auto &c : cases)
        EXPECT_EQ(char_at(ws_ptr(reg(c.r)), c.i), c.c) << c.r << "[" << c.i << "]";
    EXPECT_EQ(char_at(nullptr, 0), 0u);
}

// --- The host's text form -------------------------------------------------------------------

TEST(HostText, BothWays) {
    struct { std::string_view utf8; std::u16string text; bool back; } cases[] = {
        {"a\xC3\xA9", u"a\u00E9", true},
        {"\xF0\x9F\x98\x80", u"\U0001F600", true},
        {"\xED\xA0\x80" "a", u"\xD800" "a", true},  // a lone surrogate keeps its form
        {"\xFF" "b", u"\uFFFD" "b", false},
        {"\xC0\x80", u"\uFFFD\uFFFD", false},
        {"\xE2\x82", u"\uFFFD\uFFFD", false},
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD", false},  // above U+10FFFF
        {"\xF8\x88\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD", false},
        {"x\0y"sv, u"x\0y"s, true},  // a NUL inside is counted, not an end
    };
    for (auto &c : cases) {
        char16_t wide[16];
        Word n = utf16_from_utf8(wide, 16, c.utf8.data(), c.utf8.size());
        EXPECT_EQ(std::u16string(wide, (size_t)n), c.text);
        EXPECT_EQ(wide[n], 0);
        if (!c.back) continue;
        char narrow[16];
        n = utf8_from_utf16(narrow, 16, c.text.data(), c.text.size());
        EXPECT_EQ(std::string_view(narrow, (size_t)n), c.utf8);
        EXPECT_EQ(narrow[n], 0);
    }
    char small[3];
    EXPECT_EQ(utf8_from_utf16(small, 3, u"a\u00E9", 2), -1);
    EXPECT_STREQ(small, "a");
    char16_t pair[2];
    EXPECT_EQ(utf16_from_utf8(pair, 2, "\xF0\x9F\x98\x80", 4), -1) << "no half pair";
    EXPECT_EQ(pair[0], 0);
    EXPECT_EQ(utf16_from_utf8(pair, 0, "", 0), 0);
    EXPECT_EQ(utf8_from_utf16(small, 0, u"a", 1), -1);
}

TEST(HostUtf8, MalformedBytesAndShortBuffers) {
    struct { const char *utf8; const char16_t *text; } cases[] = {
        {"a\xC3\xA9", u"a\u00E9"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},
        {"\xFF" "b", u"\uFFFD" "b"},
        {"\xC0\x80", u"\uFFFD\uFFFD"},  // overlong
        {"\xE2\x82", u"\uFFFD\uFFFD"},  // cut short
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
        {"\xED\xA0\x80", u"\xD800"},  // a lone surrogate comes back
    };
    for (auto &c : cases) {
        char16_t wide[16];
        EXPECT_GE(utf16_from_utf8(wide, 16, c.utf8, strlen(c.utf8)), 0);
        EXPECT_EQ(std::u16string(wide), c.text) << c.utf8;
        std::u16string t = c.text;
        if (t.find(u'\uFFFD') != std::u16string::npos) continue;
        char back[16];
        EXPECT_GE(utf8_from_utf16(back, 16, t.data(), t.size()), 0);
        EXPECT_EQ(std::string(back), c.utf8);
    }
    char small[3];
    EXPECT_EQ(utf8_from_utf16(small, 3, u"a\u00E9", 2), -1);  // é needs two more bytes
    EXPECT_EQ(std::string(small), "a");
    char16_t pair[2];
    EXPECT_EQ(utf16_from_utf8(pair, 2, "\xF0\x9F\x98\x80", 4), -1);  // no half pair
    EXPECT_EQ(pair[0], 0);
}

}  // namespace
