// Search hash functions and the search kernels on cells: hash values, table sizes, the CRC
// instruction against the software CRC-32C, the four-byte chooser's decisions and tables, and
// every kernel answer against the general method (the same search on nested items, which the
// kernels never take), on the portable and the processor's paths.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "census.h"
#include "harness.h"
#include "kernels/cpuid.h"
#include "kernelpaths.h"
#include "memory/regs.h"
#include "search/ix.h"
#include "search/search_hash.h"
#include "testheap.h"

namespace {

const uint8_t ABC[] = {0x61, 0x62, 0x63};

TEST(SearchHash, KnownValuesAndTheSeed) {
    EXPECT_EQ(cell_hash_crc_soft(ABC, 3), 0x5D284DE7u);
    EXPECT_EQ(cell_hash_mul(ABC, 3), 0x3DB700C7u);
    EXPECT_EQ(cell_hash_crc_soft(ABC, 0), SEARCH_HASH_SEED);
    EXPECT_EQ(cell_hash_mul(ABC, 0), SEARCH_HASH_SEED);
    on_both_paths([](int) {
        EXPECT_EQ(cell_hash_crc(ABC, 3), 0x5D284DE7u);
        EXPECT_EQ(cell_hash_crc(ABC, 0), SEARCH_HASH_SEED);
    });
}

TEST(SearchHash, InstructionAndSoftwareAgree) {
    if (!(cpu_features().leaf1_ecx & CPU1C_SSE42)) GTEST_SKIP() << "no SSE4.2";
    uint8_t bytes[80];
    for (int i = 0; i < 80; i++) bytes[i] = (uint8_t)(i * 37 + 11);
    for (uint64_t len = 0; len <= 80; len++) {
        uint32_t soft = cell_hash_crc_soft(bytes, len);
        EXPECT_EQ(cell_hash_crc(bytes, len), soft) << len;
        EXPECT_EQ(search_cell_hash(false)(bytes, len), soft) << len;
    }
    for (uint32_t v : {0u, 1u, 0x80000000u, 0xDEADBEEFu}) {
        EXPECT_EQ(crc32c_step_hw(7, v), crc32c_step_soft(7, v));
        EXPECT_EQ(crc32c_byte_hw(7, (uint8_t)v), crc32c_byte_soft(7, (uint8_t)v));
    }
}

// A run of 4 bytes takes exactly one step; 5 to 7 take one whole and one masked word.
TEST(SearchHash, WholeAndMaskedWords) {
    const uint8_t run[7] = {1, 2, 3, 4, 5, 6, 7};
    uint32_t w0 = 0x04030201u;
    EXPECT_EQ(cell_hash_crc_soft(run, 4), crc32c_step_soft(SEARCH_HASH_SEED, w0));
    EXPECT_EQ(cell_hash_crc_soft(run, 5), crc32c_step_soft(crc32c_step_soft(SEARCH_HASH_SEED, w0), 5));
    EXPECT_EQ(cell_hash_crc_soft(run, 6), crc32c_step_soft(crc32c_step_soft(SEARCH_HASH_SEED, w0), 0x0605));
    EXPECT_EQ(cell_hash_crc_soft(run, 7), crc32c_step_soft(crc32c_step_soft(SEARCH_HASH_SEED, w0), 0x070605));
    uint32_t h = SEARCH_HASH_SEED;
    for (int j = 0; j < 7; j++) h ^= ByteHashMultipliers[j] * run[j];
    EXPECT_EQ(cell_hash_mul(run, 7), h);
}

TEST(SearchHash, TableSizes) {
    struct {
        uint64_t n, size;
    } cases[] = {{0, 256}, {1, 256}, {2, 256}, {128, 256}, {129, 512}, {1000, 2048}, {1025, 4096}};
    for (auto &c : cases) EXPECT_EQ(search_table_size(c.n), c.size) << c.n;
}

// ---- Kernels through the evaluator ----

struct Search : ::testing::Test {
    void SetUp() override { harness_begin(); }
    void TearDown() override {
        EXPECT_EQ(census_faults(), 0);
        harness_end();
    }
    std::string run(const std::vector<std::u16string> &lines) {
        HarnessRun r = harness_run(lines);
        for (auto &e : r.errors) ADD_FAILURE() << "error " << e.number << " " << e.source << " " << e.line;
        return r.output;
    }
};

std::u16string ints(const std::vector<int64_t> &v) {
    std::u16string u;
    for (int64_t x : v) {
        if (x < 0) u += u'¯';
        for (char ch : std::to_string(x < 0 ? -x : x)) u += (char16_t)ch;
        u += u' ';
    }
    return u;
}

// Every answer of the kernels equals the general method's: the same search on the rows of
// nested vectors (↓), which the kernels decline.
TEST_F(Search, AnswersEqualTheGeneralMethod) {
    std::mt19937 rng(5);
    struct Range {
        int64_t lo, hi;
    } ranges[] = {{0, 20}, {-100000, 100000}, {-2147483648LL, 2147483647LL}, {0, 1000000000}};
    int runs = 0;
    for (auto r : ranges) {
        for (int n : {1, 12, 200}) {
            std::vector<int64_t> x(n), y(3 * n + 11);
            std::uniform_int_distribution<int64_t> d(r.lo, r.hi);
            for (auto &v : x) v = d(rng);
            for (size_t i = 0; i < y.size(); i++) y[i] = i % 2 ? x[rng() % n] : d(rng);
            y[0] = r.lo, y[1] = r.hi;
            // X and Y int32 (catenated with a wide item that is dropped again); S as the
            // scanner makes it (int8 or int16 when the values allow: widened probes).
            run({u"X←¯1↓" + ints(x) + u",100000", u"S←" + ints(y), u"Y←¯1↓S,100000"});
            const char16_t *checks[] = {
                u"(X⍳Y)≡(↓⍪X)⍳↓⍪Y",
                u"(X⍳S)≡(↓⍪X)⍳↓⍪S",
                u"(Y∊X)≡(↓⍪Y)∊↓⍪X",
                u"(S∊X)≡(↓⍪S)∊↓⍪X",
                u"((2 2⍴Y)∊X)≡2 2⍴(↓⍪4↑Y)∊↓⍪X",
                u"(X⍳X)≡(↓⍪X)⍳↓⍪X",
                u"(∪X)≡,↑∪↓⍪X",
                u"(∪Y)≡,↑∪↓⍪Y",
            };
            on_both_paths([&](int) {
                for (const char16_t *c : checks) {
                    std::string out = run({c});
                    EXPECT_EQ(out, "1\n") << std::string(c, c + 3) << " n " << n << " range " << r.lo;
                    runs++;
                }
            });
        }
    }
    EXPECT_GT(runs, 0);
}

TEST_F(Search, MajorCellsEqualTheGeneralMethod) {
    const char16_t *lines[] = {
        u"M←?50 3⍴4",
        u"N←M⍪?20 3⍴4",
        u"(M⍳N)≡(↓M)⍳↓N",
        u"(N⍳N)≡(↓N)⍳↓N",
        u"C←⎕UCS 96+M ⋄ D←⎕UCS 96+N",
        u"(C⍳D)≡(↓C)⍳↓D",
        u"W←1000×M ⋄ V←1000×N",
        u"(W⍳V)≡(↓W)⍳↓V",
        u"B←50 24⍴M=1 ⋄ E←70 24⍴N=1",
        u"(B⍳E)≡(↓B)⍳↓E",
        u"I←1000×50 2⍴M ⋄ J←1000×70 2⍴N",
        u"(I⍳J)≡(↓I)⍳↓J",
        u"(I⍳3 2 2⍴J)≡(↓I)⍳3 2⍴↓J",
    };
    on_both_paths([&](int) {
        for (const char16_t *l : lines) {
            std::string out = run({l});
            if (!out.empty()) {
                EXPECT_EQ(out, "1\n") << std::string(l, l + 6);
            }
        }
    });
}

// The tables of the diagnostic I-beams: the initial state for two different arrays, the
// entered keys for the same array; the chooser's marker codes.
TEST_F(Search, UniqueTableAndChooser) {
    std::string out = run({u"X←1000000000 0 5 ⋄ Y←1000000000 0 6",
                           u"T←Y(9174⌶)X ⋄ (⍴T),∪T",   // value table, marker ¯2147483648
                           u"T←X(9174⌶)X ⋄ (⍴T),+/T≠¯2147483648",
                           u"X←¯1↓3 1 3 2 1 100000 ⋄ Y←¯1↓3 1 3 2 4 100000",
                           u"T←Y(9174⌶)X ⋄ (⍴T),∧/T",  // direct: all ones
                           u"T←X(9174⌶)X ⋄ (⍴T),+/~T",
                           u"X←¯2147483648 2147483647 7",
                           u"T←X(9174⌶)X ⋄ (⍴T),+/T≠3"});
    EXPECT_EQ(out, "256 ¯2147483648\n256 3\n16 1\n16 3\n256 3\n");
    Held a(testheap_int_array(ET_INT32, {5, 1000000000}));
    Held b(testheap_int_array(ET_INT8, {1, 2, 3}));
    Held c(testheap_int_array(ET_INT16, {1, 2}));
    uint64_t size;
    int32_t min, max;
    EXPECT_EQ(ix_choose_table(1, a.array(), b.array(), &size, &min, &max), IX_MARK_LOW);
    EXPECT_EQ(size, 256u);
    EXPECT_EQ(ix_choose_table(1, c.array(), b.array(), &size, &min, &max), IX_NOT_APPLICABLE);
    Held d(testheap_int_array(ET_INT32, {5, 9}));
    EXPECT_EQ(ix_choose_table(1, d.array(), b.array(), &size, &min, &max), IX_DIRECT);
    EXPECT_EQ(min, 1);
    EXPECT_EQ(max, 9);
    EXPECT_EQ(harness_drop_direct_calls(), 0);
}

TEST_F(Search, CellTablesOfTheIbeams) {
    // Two different arrays: every slot holds the marker (the cell count); the same array: its
    // distinct cells entered, by either hash.
    std::string out = run({u"M←3 5⍴'helloworldhello' ⋄ N←3 5⍴'helloworldhello'",
                           u"T←M(9170⌶)N ⋄ (⍴T),∪T",
                           u"T←M(9172⌶)M ⋄ (⍴T),+/T≠3",
                           u"T←M(9171⌶)M ⋄ (⍴T),+/T≠3",
                           u"(T≠3)/T"});
    EXPECT_EQ(out.substr(0, 20), "256 3\n256 2\n256 2\n0 ");
}

}  // namespace
