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

std::u16string ints_text(const std::vector<int64_t> &v) {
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
            run({u"X←¯1↓" + ints_text(x) + u",100000", u"S←" + ints_text(y), u"Y←¯1↓S,100000"});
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

// ---- Rows of nested matrices ----

TEST_F(Search, RowDescriptors) {
    // Character vectors and int16 scalars: type, item size, rank, uniform per column.
    std::string out = run({u"M←3 2⍴'ab' 1000 'cde' 2000 'ab' 1000", u"9186⌶M",
                           // int32 and int8 one-item vectors of one value: the column is not uniform
                           u"X←¯1↓5 100000 ⋄ A←2 2⍴'ab'(1↑X)'cd'(,7) ⋄ B←1 2⍴'ab'(,5)",
                           u"A(9186⌶)B", u"A(9180⌶)B", u"A⍳B"});
    EXPECT_EQ(out, "7 1 1 1\n3 2 0 1\n7 1 1 1\n4 4 1 0\n1\n1\n");
}

// Searches the rows do not take: nothing is shown by the search I-beams, and ⍳ still answers.
TEST_F(Search, RowSearchesThatDecline) {
    const char16_t *lines[] = {
        u"A←2 2⍴'a' 1000 'b' 2000 ⋄ B←2 2⍴(,'a') 1000 'b' 2000",  // a scalar against a vector
        u"A(9180⌶)B", u"A⍳B",
        u"A←2 2⍴'a' 1 'b' 0",  // Boolean items
        u"A(9180⌶)A", u"A⍳A",
        u"A←2 2⍴'a' 3.5 'b' 1000",  // a fraction under ⎕CT 1E¯14
        u"A(9180⌶)A", u"A⍳A",
        u"⎕CT←0 ⋄ A(9180⌶)A",  // admitted under ⎕CT 0
        u"B←2 2⍴'b' 1000 'a' 3.5 ⋄ A(9184⌶)B",
        u"X←¯1↓3 100000 ⋄ C←1 2⍴'x'(1↑X) ⋄ R←2 2⍴'x'(,3.5)'x'(1↓3.5 3)",
        u"C(9180⌶)R",  // an int32 3 matches a double 3
    };
    std::string out;
    on_both_paths([&](int) {
        harness_end();
        harness_begin();
        out = run(std::vector<std::u16string>(std::begin(lines), std::end(lines)));
        EXPECT_EQ(out, "3 2\n1 2\n1 2\n1 2\n2 1\n2 1\n");
    });
}

TEST_F(Search, RowSearchErrorsAndTables) {
    HarnessRun r = harness_run({u"A←2 2⍴'a' 1000 'b' 2000 ⋄ B←2 3⍴'a' 1000 'b' 2000 'c' 3000",
                                u"A(9180⌶)B", u"A(9181⌶)B", u"A(9186⌶)B", u"(,A)(9186⌶)A",
                                u"(0 2⍴A)(9186⌶)A", u"T←A(9181⌶)A ⋄ (⍴T),+/T≠2",
                                u"T←A(9185⌶)A[1 2;] ⋄ (⍴T),∪T"});
    ASSERT_EQ(r.errors.size(), 5u);
    struct {
        uint32_t number;
        const char *source;
        int32_t line;
    } expected[] = {{EN_LENGTH, "ix_template", 453}, {EN_LENGTH, "ix_template", 453}, {EN_LENGTH, "ix", 488},
                    {EN_RANK, "ix", 486}, {EN_LENGTH, "ix", 489}};
    for (size_t i = 0; i < 5; i++) {
        EXPECT_EQ(r.errors[i].number, expected[i].number) << i;
        EXPECT_EQ(r.errors[i].source, expected[i].source) << i;
        EXPECT_EQ(r.errors[i].line, expected[i].line) << i;
    }
    EXPECT_EQ(r.output, "256 2\n256 2\n");
}

// Every answer of the row search equals the general method's (the rows as nested vectors).
TEST_F(Search, RowsEqualTheGeneralMethod) {
    const char16_t *setup[] = {
        u"N←?40 3⍴4 ⋄ F←{⍵:¯1↓(⍺+1)100000 ⋄ ,⍺+1}",
        // character vectors, int16 scalars, int8 and int32 one-item vectors in one column
        u"W←⍉↑(↓'abcd'[N])(1000×N[;1])(N[;3]F¨N[;2]=1)",
        u"L←30↑W ⋄ R←W[40?40;]",
        u"U←⍉↑(↓'αβγδ'[N])(N[;1]+1)(N[;2]+1)",  // character16 vectors and int8 scalars
    };
    const char16_t *checks[] = {
        u"(L⍳R)≡(↓L)⍳↓R", u"(R⍳R)≡(↓R)⍳↓R", u"(L(9184⌶)R)≡(↓L)⍳↓R", u"(U⍳U)≡(↓U)⍳↓U",
        u"((10↑U)⍳U)≡(↓10↑U)⍳↓U", u"(L(9182⌶)R)≡L(9180⌶)R",
    };
    on_both_paths([&](int) {
        for (const char16_t *l : setup) run({l});
        for (const char16_t *c : checks) EXPECT_EQ(run({c}), "1\n") << std::string(c, c + 6);
    });
}

// ---- Inverted tables ----

TEST_F(Search, InvertedTableErrors) {
    struct {
        const char16_t *line;
        uint32_t number;
        int32_t at;
    } cases[] = {
        {u"(1 2)(9200⌶)T", EN_DOMAIN, 262},
        {u"(2 1⍴T)(9200⌶)T", EN_RANK, 263},
        {u"(1↑T)(9200⌶)T", EN_LENGTH, 265},
        {u"('a'(1 2 1))(9200⌶)T", EN_RANK, 266},
        {u"T(9200⌶)'a'(1 2 1)", EN_RANK, 267},
        {u"T(9200⌶)(T[1]),⊂2 2 1⍴1", EN_RANK, 287},
        {u"T(9200⌶)(T[1]),⊂⍪1 2 1", EN_RANK, 287},
        {u"((⊂3 3⍴'abc'),⊂1 2)(9200⌶)T", EN_LENGTH, 288},
        {u"T(9200⌶)(⊂3 3⍴'abc'),⊂1 2", EN_LENGTH, 289},
        {u"((⊂3 3⍴'abc'),⊂1 2 (3 4))(9200⌶)T", EN_DOMAIN, 292},
        {u"T(9200⌶)(⊂3 3⍴'abc'),⊂1 2 (3 4)", EN_DOMAIN, 293},
        {u"T(9200⌶)(⊂3 3⍴'abc'),⊂'abc'", EN_DOMAIN, 294},
        {u"T(9200⌶)(⊂3 3⍴'abc'),⊂1J1 2 3", EN_DOMAIN, 295},
        {u"((⊂3 12⍴1),⊂1 2 1)(9200⌶)(⊂3 12⍴1),⊂1 2 1", EN_NONCE, 299},
        {u"((⊂3 8⍴1),⊂1 2 1)(9200⌶)(⊂3 12⍴1),⊂1 2 1", EN_NONCE, 300},
        {u"((⊂3 16⍴1),⊂1 2 1)(9200⌶)(⊂3 8⍴1),⊂1 2 1", EN_NONCE, 299},  // Boolean widths unpaired
        {u"((⊂3 8⍴2),⊂1 2 1)(9200⌶)(⊂3 8⍴1),⊂1 2 1", EN_NONCE, 300},   // Boolean against int8
        {u"9200⌶T", EN_SYNTAX, 261},
    };
    run({u"T←(3 3⍴'abcabdabc')(1 2 1)"});
    for (auto &c : cases) {
        HarnessRun r = harness_run({c.line});
        ASSERT_EQ(r.errors.size(), 1u) << std::string(c.line, c.line + 8);
        EXPECT_EQ(r.errors[0].number, c.number) << c.at;
        EXPECT_EQ(r.errors[0].source, "itix") << c.at;
        EXPECT_EQ(r.errors[0].line, c.at);
    }
}

TEST_F(Search, InvertedTableStrategies) {
    on_both_paths([&](int portable) {
        std::string out = run({u"A←(3 3⍴'abcabdabc')(3 2⍴'xyxzxy') ⋄ B←(2 3⍴'abdabc')(2 2⍴'xzxy')",
                               u"A(9230⌶)B", u"A(9232⌶)B", u"A(9200⌶)B", u"A(9202⌶)B",
                               u"((⊂3 5)↑¨A)(9231⌶)B"});
        EXPECT_EQ(out, portable ? "0 1 0 2 1 0 0\n0 1 0 2 1 0 0\n2 1\n2 1\n0 1 0 2 1 1 0\n"
                                : "1 1 0 0 1 0 0\n1 1 0 2 1 0 0\n2 1\n2 1\n1 1 0 1 1 1 0\n");
    });
}

// The tables and row hashes of the I-beams follow the hashes: the table holds each distinct row
// of L once; the hashes of equal rows are equal, and the table's slots are where they point.
TEST_F(Search, InvertedTableTablesAndHashes) {
    on_both_paths([&](int) {
        std::string out = run({u"A←(4 3⍴'abcabdabcxyz')(1 2 1 3)",
                               u"T←A(9210⌶)A ⋄ (⍴T),(+/T≠¯1),T[1+256|A(9220⌶)A]",
                               u"H←A(9222⌶)A ⋄ H[1]=H[3]",
                               u"T←A(9212⌶)A ⋄ T[1+256|H]"});
        EXPECT_EQ(out, "256 3 0 1 0 3\n1\n0 1 0 3\n");
    });
}

// Rows compare exactly by value across the types of a column; wider columns count when their
// extra items are blanks. The general method: the rows as mixed vectors, padded to one width.
TEST_F(Search, InvertedTablesEqualTheGeneralMethod) {
    const char16_t *setup[] = {
        u"N←?60 3⍴4",
        u"A←(⎕UCS 96+40 2↑N)(1000×40↑N[;3])(40↑N[;2]=1)",
        u"B←(⎕UCS 96+N[;1 2])((1000×N[;3])+0.25×N[;1]=4)(N[;2]=1)",
        u"C←((⎕UCS 96+N[;1 2]),' x'[1+N[;3]=4])(1000×N[;3])(N[;2]=1)",
        u"D←(⎕UCS 96+N[;1 2])(1000×N[;3])",
        u"G←{(↓((≢⊃⍵),3)↑⊃⍵),¨(2⊃⍵),¨3⊃⍵} ⋄ G2←{(↓⊃⍵),¨2⊃⍵}",
    };
    const char16_t *checks[] = {
        u"(A(8⌶)B)≡(G A)⍳G B",          u"(A(8⌶)C)≡(G A)⍳G C",     u"(C(8⌶)A)≡(G C)⍳G A",
        u"(B(8⌶)B)≡(G B)⍳G B",          u"(A(9202⌶)C)≡A(8⌶)C",     u"(C(9201⌶)A)≡C(8⌶)A",
        u"((2↑A)(8⌶)D)≡(G2 2↑A)⍳G2 D",  u"(D(9202⌶)D)≡(G2 D)⍳G2 D",
    };
    on_both_paths([&](int) {
        for (const char16_t *l : setup) run({l});
        for (const char16_t *c : checks) EXPECT_EQ(run({c}), "1\n") << std::string(c, c + 10);
    });
}

// The wide entries: with the limits lowered, counts past them take the unsigned and the 64-bit
// forms, whose double results are squeezed.
TEST_F(Search, WideEntries) {
    IxEntryLimits saved = ix_entry_limits;
    for (IxEntryLimits lim : {IxEntryLimits{100, 200}, IxEntryLimits{100, 120}}) {
        ix_entry_limits = lim;
        std::string out = run({u"X←¯1↓(1000×?150⍴50),100000 ⋄ Y←X[?40⍴150],¯1↓7 100000",
                               u"((X⍳Y)≡(↓⍪X)⍳↓⍪Y),((Y∊X)≡(↓⍪Y)∊↓⍪X),(X⍳X)≡(↓⍪X)⍳↓⍪X",
                               u"M←⎕UCS 97+?150 3⍴5 ⋄ N←M[?40⍴150;]⍪'zzz'",
                               u"((M⍳N)≡(↓M)⍳↓N),((M⍳M)≡(↓M)⍳↓M),645 645≠⎕DR¨(X⍳Y)(M⍳N)"});
        EXPECT_EQ(out, "1 1 1\n1 1 1 1\n") << lim.unsigned32;
    }
    ix_entry_limits = saved;
}

}  // namespace
