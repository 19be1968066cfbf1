// The extended I-beams and the services kept with the I-beam handler, called on the registers:
// element types and exact bits that APL cannot show, the line offsets of functions (49374),
// and the variants of each kernel giving equal results on random data. The workspace check
// runs after every error.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "core/defn.h"
#include "core/dfn/dfn.h"
#include "core/tokens/tokens.h"
#include "harness.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "sysfns/ibeam/ibeam.h"
#include "sysfns/ibeam/ibeamx.h"
#include "kernels/cpuid.h"
#include "operators/op.h"
#include "testheap.h"

namespace {

Word *double_array(const std::vector<double> &x, std::initializer_list<Word> shape) {
    Word *a = testheap_array(ET_DOUBLE, shape);
    if (!x.empty()) memcpy(ws_array_data(a), x.data(), x.size() * 8);
    return a;
}
Word *dvec(const std::vector<double> &x) {
    Word *a = ws_alloc_array(ET_DOUBLE, 1, (Word)x.size());
    if (!x.empty()) memcpy(ws_array_data(a), x.data(), x.size() * 8);  // an empty vector's data may be null
    return a;
}

struct Ibx : ::testing::Test {
    void SetUp() override { harness_begin(); }
    void TearDown() override {
        EXPECT_EQ(harness_drop_direct_calls(), 0);
        harness_end();
    }
    // n⌶ on the arrays given (consumed); the result stays in Rslt. After an error the
    // registers are emptied and the workspace checked.
    static AplErr call(int n, Word *l, Word *r) {
        static int number;
        number = n;
        slot_release(&Rslt());
        Larg() = l ? ws_word(l) : 0;
        Rarg() = r ? ws_word(r) : 0;
        AplErr e = apl_catch([] { ibeamx_dispatch(number); });
        for (int reg : {REG_LARG, REG_RARG, REG_WORK}) {
            reg_ctx.regs[reg].acc = nullptr;
            slot_release(&reg_ctx.regs[reg].value);
        }
        if (e.raised) {
            slot_release(&Rslt());
            ws_check(2);
        }
        return e;
    }
    static Word *result() { return ws_ptr(Rslt()); }
    static int64_t item(Word i) { return ibx_int_at(result(), i); }
    static std::vector<uint8_t> bytes_of(Word *a, size_t n) {
        const uint8_t *d = reinterpret_cast<const uint8_t *>(ws_array_data(a));
        return std::vector<uint8_t>(d, d + n);
    }
    // The result's data bytes (of a simple result) and its type, shape and rank, for
    // comparing two variants.
    static std::string image() {
        Word *r = result();
        if (!r) return "none";
        Word n = ws_array_count(r);
        int type = ws_elem_type(r);
        Word bytes = type == ET_BOOL ? (n + 7) / 8 : n * ElementTypeInfoTable[type].size;
        std::string s(reinterpret_cast<const char *>(r + 3), (size_t)(ws_rank(r) * 8));
        s += std::to_string(type) + ":";
        s.append(reinterpret_cast<const char *>(ws_array_data(r)), (size_t)bytes);
        return s;
    }
};

TEST_F(Ibx, RunningCountTakesTheNarrowestType) {
    struct { Word n; int type; } cases[] = {{10, ET_INT8}, {127, ET_INT8}, {130, ET_INT16}, {40000, ET_INT32}};
    for (auto &c : cases) {
        ASSERT_FALSE(call(9014, nullptr, testheap_int_array(ET_BOOL, std::vector<int64_t>(c.n, 1))).raised);
        EXPECT_EQ(ws_elem_type(result()), c.type) << c.n;
        EXPECT_EQ(item(c.n - 1), c.n);
        EXPECT_EQ(item(c.n - 2), c.n - 1) << "the last partial byte counted";
    }
    ASSERT_FALSE(call(9014, nullptr, testheap_int_array(ET_BOOL, {0, 1, 1, 0, 1, 0, 0, 0, 0, 1})).raised);
    std::vector<int64_t> got;
    for (Word i = 0; i < 10; i++) got.push_back(item(i));
    EXPECT_EQ(got, (std::vector<int64_t>{0, 1, 2, 2, 3, 3, 3, 3, 3, 4}));
    EXPECT_EQ(call(9014, testheap_take_shared(0), testheap_int_array(ET_BOOL, {1})).number, EN_SYNTAX);
}

TEST_F(Ibx, TaggedWordsInMemoryOrder) {
    ASSERT_FALSE(call(9010, nullptr, testheap_int_array(ET_INT8, {5}, {-1})).raised);
    ASSERT_EQ(ws_rank(result()), 1);
    EXPECT_EQ(result()[3], 64);
    EXPECT_EQ(ws_elem_type(result()), ET_BOOL);
    // Low half first: the item's byte, then its three unused bytes zero, then the tag of int8.
    EXPECT_EQ(bytes_of(result(), 8), (std::vector<uint8_t>{5, 0, 0, 0, 0xEF, 0xBE, 0xF2, 0x7F}));
    ASSERT_FALSE(call(9010, testheap_take_shared(1), testheap_int_array(ET_CHARAV, {65, 200})).raised);
    uint64_t w[2];
    memcpy(w, ws_array_data(result()), 16);
    EXPECT_EQ(w[0], 0x7FF080EF00000041ull) << "type 0 marks its third byte";
    EXPECT_EQ(w[1], 0x7FF080EF000000C8ull);
    ASSERT_FALSE(call(9010, testheap_take_shared(1), double_array({1.5}, {})).raised);
    EXPECT_EQ(ws_rank(result()), 0);
    EXPECT_EQ(pk_item_as_double(result(), 0, 0), 1.5);
    // Round trips of every type 9011 takes back.
    std::vector<std::pair<int, std::vector<int64_t>>> arrays = {
        {ET_BOOL, {1, 0, 1}}, {ET_INT8, {1, -2, 3}}, {ET_INT16, {-300, 7}}, {ET_INT32, {70000, -1}},
        {ET_CHAR8, {'a', 233}}, {ET_CHAR16, {0x3b1}}, {ET_CHAR32, {0x1F600, 65}},
    };
    for (auto &[type, items] : arrays) {
        for (int form = 0; form < 2; form++) {
            Held a(testheap_int_array(type, items, {1, (Word)items.size()}));
            ws_add_ref(a.root.value);
            ASSERT_FALSE(call(9010, form ? testheap_take_shared(1) : nullptr, a.array()).raised);
            Word words = Rslt();
            Rslt() = 0;
            ASSERT_FALSE(call(9011, nullptr, ws_ptr(words)).raised);
            EXPECT_EQ(ws_elem_type(result()), type);
            EXPECT_EQ(ws_rank(result()), 2);
            EXPECT_EQ(std::memcmp(ws_array_data(result()), ws_array_data(a.array()),
                                  type == ET_BOOL ? 1 : items.size() * ElementTypeInfoTable[type].size),
                      0);
        }
    }
    struct { int n; Word *(*l)(); Word *(*r)(); uint32_t error; } bad[] = {
        {9010, [] { return testheap_int_array(ET_INT8, {1}, {-1}); }, [] { return testheap_int_array(ET_INT8, {1}); }, EN_DOMAIN},
        {9010, [] { return (Word *)nullptr; }, [] { return testheap_array(ET_COMPLEX, {1}); }, EN_NONCE},
        {9010, [] { return (Word *)nullptr; }, [] { return testheap_array(ET_INT64, {1}); }, EN_NONCE},
        {9011, [] { return (Word *)nullptr; }, [] { return testheap_array(ET_BOOL, {0, 63}); }, EN_LENGTH},
        {9011, [] { return (Word *)nullptr; }, [] { return testheap_int_array(ET_INT8, {1}); }, EN_DOMAIN},
        {9011, [] { return (Word *)nullptr; }, [] { return double_array({0}, {1}); }, 0},
        {9012, [] { return (Word *)nullptr; }, [] { return testheap_int_array(ET_INT32, {1, 2}); }, EN_LENGTH},
    };
    for (auto &b : bad) {
        AplErr e = call(b.n, b.l(), b.r());
        EXPECT_EQ(e.number, b.error) << b.n;
        if (e.raised) {
            EXPECT_EQ(e.source, "ibeamx");
        }
    }
    // A pointer word and a type code above 9 are refused on the way back.
    uint64_t nested = 0xFFF0000000001000ull, big = 0x7FFA0000000000EFull;
    for (uint64_t w : {nested, big}) {
        Word *a = testheap_array(ET_DOUBLE, {1});
        memcpy(ws_array_data(a), &w, 8);
        EXPECT_EQ(call(9011, nullptr, a).number, EN_DOMAIN);
    }
    ASSERT_FALSE(call(9011, nullptr, testheap_array(ET_BOOL, {0, 64})).raised);
    EXPECT_EQ(ws_elem_type(result()), ET_DOUBLE) << "an empty argument gives empty doubles";
    ASSERT_FALSE(call(9012, nullptr, testheap_take_shared(0)).raised);
    EXPECT_EQ(ws_array_count(result()), 1000000);
    EXPECT_EQ(reinterpret_cast<double *>(ws_array_data(result()))[999999], 3.14159);
}

TEST_F(Ibx, FixedOrderSums) {
    ASSERT_FALSE(call(9024, nullptr, dvec({1, 1e16, -1e16})).raised);
    EXPECT_EQ(pk_item_as_double(result(), 0, -1), 0);
    ASSERT_FALSE(call(9024, testheap_take_shared(1), dvec({1, 1e16, -1e16})).raised);
    EXPECT_EQ(pk_item_as_double(result(), 0, -1), 1);
    ASSERT_FALSE(call(9024, nullptr, dvec({})).raised);
    EXPECT_EQ(pk_item_as_double(result(), 0, -1), 0);
    // The order is the plain left fold, whatever the length's remainder by four.
    std::mt19937_64 rng(57);
    std::uniform_real_distribution<double> u(-1e6, 1e6);
    for (int n : {0, 1, 3, 4, 5, 9, 1001}) {
        std::vector<double> x(n);
        for (double &v : x) v = u(rng) * (rng() % 2 ? 1e-9 : 1e9);
        double f = 0, b = 0;
        for (int i = 0; i < n; i++) f += x[i];
        for (int i = n; i > 0; i--) b += x[i - 1];
        ASSERT_FALSE(call(9024, testheap_take_shared(0), dvec(x)).raised);
        EXPECT_EQ(pk_item_as_double(result(), 0, -1), f) << n;
        ASSERT_FALSE(call(9024, testheap_take_shared(1), dvec(x)).raised);
        EXPECT_EQ(pk_item_as_double(result(), 0, -1), b) << n;
        ASSERT_FALSE(call(9025, testheap_take_shared(1), dvec(x)).raised);
        if (n) {
            EXPECT_EQ(reinterpret_cast<double *>(ws_array_data(result()))[0], b) << n;
        }
    }
    struct { int n; Word *(*l)(); Word *(*r)(); uint32_t error; } bad[] = {
        {9024, [] { return (Word *)nullptr; }, [] { return dvec({1e308, 1e308}); }, EN_DOMAIN},
        {9024, [] { return testheap_int_array(ET_INT8, {1}, {-1}); }, [] { return dvec({1}); }, EN_DOMAIN},
        {9024, [] { return (Word *)nullptr; }, [] { return double_array({1}, {1, 1}); }, EN_RANK},
        {9025, [] { return (Word *)nullptr; }, [] { return testheap_int_array(ET_INT8, {1, 2}); }, EN_DOMAIN},
        {9026, [] { return (Word *)nullptr; }, [] { return double_array({1}, {1, 1}); }, EN_SYNTAX},
        {9026, [] { return double_array({1, 2}, {1, 2}); }, [] { return double_array({1}, {1, 1}); }, EN_LENGTH},
        {9026, [] { return double_array({1}, {1}); }, [] { return double_array({1}, {1, 1}); }, EN_RANK},
        {9026, [] { return double_array({1e300}, {1, 1}); }, [] { return double_array({1e300}, {1, 1}); }, EN_DOMAIN},
    };
    for (auto &b : bad) EXPECT_EQ(call(b.n, b.l(), b.r()).number, b.error) << b.n;
}

TEST_F(Ibx, CountersAndDirectTables) {
    for (int two = 0; two < 2; two++) {
        ASSERT_FALSE(call(9017, testheap_take_shared(two), testheap_int_array(ET_INT8, {3, 1, 4, 1, 5})).raised);
        EXPECT_EQ(item(0), 3);
    }
    for (int io = 0; io < 2; io++) {
        harness_run({io ? u"⎕IO←1" : u"⎕IO←0"});
        for (int how = 0; how < 3; how++) {
            ASSERT_FALSE(call(9110, testheap_int_array(ET_INT8, {how}, {-1}), testheap_int_array(ET_INT32, {5, 3, 5, 3, 9})).raised);
            std::vector<int64_t> got;
            for (Word i = 0; i < 5; i++) got.push_back(item(i));
            EXPECT_EQ(got, (std::vector<int64_t>{0, 1, 0, 1, 4})) << io << how;
        }
    }
    EXPECT_EQ(call(9110, testheap_int_array(ET_INT8, {3}, {-1}), testheap_int_array(ET_INT32, {1})).number, EN_DOMAIN);
    ASSERT_FALSE(call(9111, nullptr, testheap_int_array(ET_INT32, {1, 2, 3})).raised);
    ASSERT_EQ(ws_array_count(result()), 256);
    std::vector<int64_t> held;
    for (Word i = 0; i < 256; i++)
        if (item(i) >= 0) held.push_back(item(i));
    std::sort(held.begin(), held.end());
    EXPECT_EQ(held, (std::vector<int64_t>{0, 1, 2}));
    ASSERT_FALSE(call(9111, nullptr, testheap_int_array(ET_INT32, std::vector<int64_t>(1000, 7))).raised);
    EXPECT_EQ(ws_array_count(result()), 2048);
    EXPECT_EQ(call(9111, testheap_int_array(ET_INT8, {2}, {-1}), testheap_int_array(ET_INT32, {1, 2, 3})).number, EN_LIMIT);
    EXPECT_EQ(call(9111, testheap_int_array(ET_INT8, {0}, {-1}), testheap_int_array(ET_INT32, {1})).number, EN_DOMAIN);
    ASSERT_FALSE(call(9015, testheap_int_array(ET_INT16, {1, 2, 3, -1, 5, 6}, {2, 3}), testheap_int_array(ET_INT16, {-1, 2})).raised);
    EXPECT_EQ(ws_rank(result()), 2);
    EXPECT_EQ(result()[3], 2);
    EXPECT_EQ(result()[4], 3);
    EXPECT_EQ(bytes_of(result(), 1)[0], 0x50);  // 0 1 0 1 0 0
}

TEST_F(Ibx, BoolLastAxisByBytesOrBits) {
    std::mt19937 rng(9009);
    for (Word cols : {8, 16, 10, 13}) {
        for (int io = 0; io < 2; io++) {
            harness_run({io ? u"⎕IO←1" : u"⎕IO←0"});
            Word rows = 3;
            std::vector<int64_t> b(rows * cols), ix;
            for (auto &v : b) v = rng() & 1;
            for (int k = 0; k < 7; k++) ix.push_back(rng() % cols + io);
            ASSERT_FALSE(call(9009, testheap_int_array(ET_BOOL, b, {rows, cols}), testheap_int_array(ET_INT8, ix)).raised);
            for (Word r = 0; r < rows; r++)
                for (size_t k = 0; k < ix.size(); k++)
                    EXPECT_EQ(item(r * (Word)ix.size() + (Word)k), b[r * cols + ix[k] - io]) << cols;
            Word n = rows * (Word)ix.size();
            EXPECT_EQ(bytes_of(result(), (size_t)(n + 7) / 8).back() & (0xFF >> (n & 7)) & (n & 7 ? 0xFF : 0), 0)
                << "zero padding";
        }
    }
}

TEST_F(Ibx, RowMatchWidthPairs) {
    // int16 ¯1 equals int8 ¯1; char8 é equals char16 é; characters never equal numbers.
    ASSERT_FALSE(call(9001, testheap_int_array(ET_INT16, {-1, 300}, {1, 2}), testheap_int_array(ET_INT8, {-1, 44}, {2, 1})).raised);
    EXPECT_EQ(item(0), 0);
    ASSERT_FALSE(call(9001, testheap_int_array(ET_INT16, {-1, 44}, {1, 2}), testheap_int_array(ET_INT8, {-1, 44}, {2, 1})).raised);
    EXPECT_EQ(item(0), 1);
    ASSERT_FALSE(call(9001, testheap_int_array(ET_CHAR8, {233}), testheap_int_array(ET_CHAR16, {233})).raised);
    EXPECT_EQ(item(0), 1);
    ASSERT_FALSE(call(9001, testheap_int_array(ET_CHAR8, {65}), testheap_int_array(ET_INT8, {65})).raised);
    EXPECT_EQ(Rslt(), 0) << "outside the width classes: no result";
    EXPECT_EQ(call(9001, testheap_int_array(ET_INT8, {1, 2}), testheap_int_array(ET_INT8, {1, 2, 3})).number, EN_LENGTH);
}

// The identifier form of 9002 (41 rows and columns or more) takes the reference side again from
// its root after each index-of: either side as the reference, under a heap moved at every
// allocation (DOMAIN ERROR before: the second index-of read a moved array).
TEST_F(Ibx, RowMatchIdentifiersAcrossAMovingHeap) {
    uint64_t moves;
    HarnessRun r = harness_run_shifted({u"a←41 2⍴0.5×⍳7 ⋄ b←⍉42 2⍴0.5×⍳3 ⋄ c←43 2⍴0.5×⍳3",
                                        u"((a(9002⌶)b)≡a∧.=b)((c(9002⌶)b)≡c∧.=b)(+/,c(9002⌶)b)"},
                                       &moves);
    EXPECT_TRUE(r.errors.empty()) << r.errors.size();
    EXPECT_EQ(r.output, "1 1 602\n");
    EXPECT_GT(moves, 5u);
}

// Every variant of a service gives the same result on random data.
TEST_F(Ibx, VariantsAgree) {
    std::mt19937 rng(57);
    auto bools = [&](Word n, int density) {
        std::vector<int64_t> v(n);
        for (auto &x : v) x = (int)(rng() % 100) < density;
        return v;
    };
    for (Word n : {0, 1, 7, 64, 65, 200, 1000}) {
        for (int density : {0, 1, 50, 99, 100}) {
            std::vector<int64_t> b = bools(n, density);
            for (int v = 0; v < 2; v++) {
                ASSERT_FALSE(call(9006, testheap_int_array(ET_BOOL, b), testheap_take_shared(v)).raised);
                std::string words = image();
                ASSERT_FALSE(call(9007, testheap_int_array(ET_BOOL, b), testheap_take_shared(v)).raised);
                EXPECT_EQ(image(), words) << n << " " << density;
                int64_t first = std::find(b.begin(), b.end(), v) - b.begin();
                EXPECT_EQ(item(0), first + 1);
                ASSERT_FALSE(call(9027, testheap_int_array(ET_INT8, {v}, {-1}), testheap_int_array(ET_BOOL, b)).raised);
                EXPECT_EQ(Rslt(), reg_ctx.shared_scalars[first < n]);
            }
            std::vector<int64_t> i8(n);
            for (auto &x : i8) x = density == 100 ? (int)(rng() % 3) : (int)(rng() % 2);
            ASSERT_FALSE(call(9033, testheap_int_array(ET_INT8, {0}, {-1}), testheap_int_array(ET_INT8, i8)).raised);
            std::string m0 = image();
            ASSERT_FALSE(call(9033, testheap_int_array(ET_INT8, {1}, {-1}), testheap_int_array(ET_INT8, i8)).raised);
            EXPECT_EQ(image(), m0);
        }
    }
    for (Word n : {1, 2, 9, 17, 1001}) {
        std::vector<int64_t> x(n), y(n);
        for (auto &v : x) v = (int32_t)rng();
        for (auto &v : y) v = rng() % 2 ? (int32_t)rng() : 0;
        ASSERT_FALSE(call(9020, testheap_int_array(ET_INT32, x), testheap_int_array(ET_INT32, y)).raised);
        std::string wide = image();
        ASSERT_FALSE(call(9021, testheap_int_array(ET_INT32, x), testheap_int_array(ET_INT32, y)).raised);
        EXPECT_EQ(image(), wide);
        for (int t : {ET_INT8, ET_INT16, ET_INT32}) {
            std::vector<int64_t> z(n);
            for (auto &v : z) v = (int)(rng() % 200) - 100;
            ASSERT_FALSE(call(9017, testheap_take_shared(0), testheap_int_array(t, z)).raised);
            std::string one = image();
            ASSERT_FALSE(call(9017, testheap_take_shared(1), testheap_int_array(t, z)).raised);
            EXPECT_EQ(image(), one);
        }
        std::vector<int64_t> s(n);
        for (auto &v : s) v = (int)(rng() % 50);
        ASSERT_FALSE(call(9110, testheap_int_array(ET_INT8, {0}, {-1}), testheap_int_array(ET_INT32, s)).raised);
        std::string back = image();
        for (int how : {1, 2}) {
            ASSERT_FALSE(call(9110, testheap_int_array(ET_INT8, {how}, {-1}), testheap_int_array(ET_INT32, s)).raised);
            EXPECT_EQ(image(), back);
        }
    }
    for (int type : {ET_INT8, ET_INT16, ET_INT32, ET_DOUBLE}) {
        std::vector<int64_t> m(6 * 11);
        for (auto &v : m) v = (int)(rng() % 100);
        ASSERT_FALSE(call(9023, testheap_take_shared(1), testheap_int_array(type, m, {6, 11})).raised);
        std::string gather = image();
        ASSERT_FALSE(call(9023, nullptr, testheap_int_array(type, m, {6, 11})).raised);
        EXPECT_EQ(image(), gather);
    }
    // 9001 and 9002 on 50 rows with repeats against 60 columns.
    std::vector<int64_t> l(50 * 3), r(3 * 60);
    for (auto &v : l) v = (int)(rng() % 3);
    for (auto &v : r) v = (int)(rng() % 3);
    ASSERT_FALSE(call(9001, testheap_int_array(ET_INT8, l, {50, 3}), testheap_int_array(ET_INT16, r, {3, 60})).raised);
    std::string direct = image();
    ASSERT_FALSE(call(9002, testheap_int_array(ET_INT8, l, {50, 3}), testheap_int_array(ET_INT16, r, {3, 60})).raised);
    EXPECT_EQ(image(), direct);
    // Identifiers from 41 rows and 41 columns: double items too; below, the direct kernels
    // give no result for them.
    ASSERT_FALSE(call(9002, double_array(std::vector<double>(41, 1), {41, 1}), double_array(std::vector<double>(41, 1), {1, 41})).raised);
    ASSERT_EQ(ws_elem_type(result()), ET_BOOL);
    EXPECT_EQ(ws_array_count(result()), 41 * 41);
    for (Word i = 0; i < 41 * 41; i++) EXPECT_EQ(item(i), 1) << i;
    ASSERT_FALSE(call(9002, double_array(std::vector<double>(40, 1), {40, 1}), double_array(std::vector<double>(100, 1), {1, 100})).raised);
    EXPECT_EQ(image(), "none");
    // Identifier and direct forms agree wherever both apply: left rows with repeats and rows
    // found nowhere, either side the reference (rows above or below the columns).
    for (auto dims : {std::pair<Word, Word>{90, 50}, {45, 120}, {64, 64}}) {
        Word rows = dims.first, cols = dims.second, inner = 4;
        std::vector<int64_t> x(rows * inner), y(inner * cols);
        for (auto &v : x) v = (int)(rng() % 2);
        for (auto &v : y) v = (int)(rng() % 2);
        for (Word i = 10; i < rows; i += 7)
            for (Word t = 0; t < inner; t++) x[i * inner + t] = x[(i - 10) * inner + t];  // repeats
        ASSERT_FALSE(call(9001, testheap_int_array(ET_INT8, x, {rows, inner}), testheap_int_array(ET_INT16, y, {inner, cols})).raised);
        std::string direct = image();
        ASSERT_FALSE(call(9002, testheap_int_array(ET_INT8, x, {rows, inner}), testheap_int_array(ET_INT16, y, {inner, cols})).raised);
        EXPECT_EQ(image(), direct) << rows << " " << cols;
    }
}

// 9029-9031: the three variants answer what a scan answers, for every pair of item kinds of a
// class, in either index origin, with results typed by the left length.
TEST_F(Ibx, IndexOfSmallVariantsAgree) {
    std::mt19937 rng(9029);
    struct { int tl, tr; int64_t lo, hi; } pairs[] = {
        {ET_INT8, ET_INT8, -128, 127},      {ET_INT8, ET_INT16, -300, 300},
        {ET_INT16, ET_INT8, -128, 127},     {ET_INT16, ET_INT16, -40000 / 2, 40000 / 2},
        {ET_BOOL, ET_INT8, 0, 1},           {ET_INT16, ET_BOOL, 0, 1},
        {ET_CHAR8, ET_CHAR16, 0, 400},      {ET_CHAR16, ET_CHAR8, 0, 255},
        {ET_CHAR16, ET_CHAR16, 0, 65535},
    };
    for (auto &p : pairs)
        for (Word nl : {3, 150, 40000})
            for (int io : {0, 1}) {
                auto draw = [&](int type, Word n) {
                    std::vector<int64_t> v(n);
                    int64_t lo = p.lo, hi = p.hi;
                    if (type == ET_INT8) lo = std::max<int64_t>(lo, -128), hi = std::min<int64_t>(hi, 127);
                    if (type == ET_CHAR8) lo = std::max<int64_t>(lo, 0), hi = std::min<int64_t>(hi, 255);
                    if (type == ET_BOOL) lo = 0, hi = 1;
                    for (auto &x : v) x = lo + (int64_t)(rng() % (uint64_t)(hi - lo + 1));
                    return v;
                };
                std::vector<int64_t> l = draw(p.tl, nl), r = draw(p.tr, 200);
                harness_run({io ? u"⎕IO←1" : u"⎕IO←0"});
                std::vector<int64_t> want(r.size());
                for (size_t i = 0; i < r.size(); i++)
                    want[i] = (int64_t)(std::find(l.begin(), l.end(), r[i]) - l.begin()) + io;
                int type = nl + io < 128 ? ET_INT8 : nl + io < 32768 ? ET_INT16 : ET_INT32;
                for (int n : {9029, 9030, 9031}) {
                    ASSERT_FALSE(call(n, testheap_int_array(p.tl, l), testheap_int_array(p.tr, r, {10, 20})).raised) << n;
                    EXPECT_EQ(ws_elem_type(result()), type) << n;
                    ASSERT_EQ(ws_rank(result()), 2);
                    std::vector<int64_t> got(r.size());
                    for (Word i = 0; i < (Word)r.size(); i++) got[i] = item(i);
                    EXPECT_EQ(got, want) << n << " " << p.tl << "/" << p.tr << " " << nl << " " << io;
                }
            }
    harness_run({u"⎕IO←1"});
    struct { int32_t n; Word *(*l)(); Word *(*r)(); uint32_t error; } bad[] = {
        {9029, [] { return (Word *)nullptr; }, [] { return testheap_int_array(ET_INT8, {1}); }, EN_SYNTAX},
        {9030, [] { return testheap_int_array(ET_INT8, {1, 2}, {1, 2}); }, [] { return testheap_int_array(ET_INT8, {1}); }, EN_RANK},
        {9031, [] { return testheap_int_array(ET_INT32, {1, 2}); }, [] { return testheap_int_array(ET_INT32, {1}); }, EN_DOMAIN},
        {9029, [] { return testheap_int_array(ET_INT8, {1, 2}); }, [] { return testheap_int_array(ET_CHAR8, {97}); }, EN_DOMAIN},
        {9030, [] { return testheap_int_array(ET_CHAR16, {97}); }, [] { return dvec({1.5}); }, EN_DOMAIN},
    };
    for (auto &b : bad) EXPECT_EQ(call(b.n, b.l(), b.r()).number, b.error) << b.n;
}

// 49374⌶ on the value of a name (a function, which APL cannot pass): the result in Rslt.
AplErr line_offsets_of(const char16_t *name) {
    Word v = harness_symbol(name)[SYM_VALUE];
    ws_add_ref(v);
    Word *fn = make_fn_node(0);
    fn[3] = ws_word(testheap_int_array(ET_INT32, {49374}, {-1}));
    PFUNCTION() = ws_word(fn);
    Rarg() = v;
    return apl_catch([] { ibeam_dispatch(); });
}

// 49374: the start offsets of the lines of a defined function and of a dfn in a function body.
TEST_F(Ibx, LineOffsets) {
    harness_run({u"⎕FX 'r←f x' 'r←x' 'r←r+1'", u"⎕FX 'r←mk' 'r←{' '⍵+1' '}'", u"g←mk"});
    for (const char16_t *name : {u"f", u"g"}) {
        Word v = harness_symbol(name)[SYM_VALUE];
        AplErr e = line_offsets_of(name);
        ASSERT_FALSE(e.raised) << (char)name[0] << " " << e.number << " " << e.source << " " << e.line;
        Word *r = result();
        ASSERT_EQ(ws_elem_type(r), ET_INT16);
        Word *body = ws_ptr(name[0] == u'f' ? ws_ptr(v)[FNH_BODY] : ws_ptr(v)[DFN_LINE]);
        Word lines = fn_line_count(body);
        ASSERT_EQ(ws_array_count(r), lines + 2);
        EXPECT_EQ(ws_block_words(r), ws_array_words(ET_INT16, 1, lines + 2)) << "cut to its length";
        const int16_t *d = reinterpret_cast<const int16_t *>(ws_array_data(r));
        EXPECT_EQ(d[0], 0);
        for (Word l = 0; l < lines; l++) {
            EXPECT_EQ(fn_body_bytes(body)[d[1 + l]], TK_LINE_START) << l;
            EXPECT_LE(d[1 + l], fn_line_end(body, l));
            if (l) {
                EXPECT_GT(d[1 + l], fn_line_end(body, l - 1));
            }
        }
        EXPECT_EQ(d[lines + 1], fn_line_end(body, lines - 1) + 1);
        slot_release(&Rslt());
    }
    // A dfn fixed at the session lives in its line's TokenLine: one line, from its first token.
    harness_run({u"h←{⍵+1}"});
    AplErr e = line_offsets_of(u"h");
    ASSERT_FALSE(e.raised) << e.number << " " << e.source << " " << e.line;
    Word *line = ws_ptr(ws_ptr(harness_symbol(u"h")[SYM_VALUE])[DFN_LINE]);
    ASSERT_EQ(ws_array_count(result()), 3);
    EXPECT_EQ(item(0), 0);
    EXPECT_EQ(item(1), 0);
    EXPECT_EQ(tok_bytes(line)[item(1)], TK_LINE_START);
    EXPECT_EQ(item(2), tok_byte_count(line));
    slot_release(&Rslt());
    EXPECT_EQ(harness_error(u"49374⌶'abc'").number, EN_DOMAIN);
}

// 666 dyadic: the text goes as UTF-8 into a new file, lines ended by a line feed; an existing
// file is refused.
TEST_F(Ibx, MacroTextIntoANewFile) {
    char dir[] = "/tmp/ibx666XXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    std::string path = std::string(dir) + "/f.txt";
    std::u16string line = u"'";
    for (char c : path) line += (char16_t)c;
    line += u"'(666⌶)'f'";
    HarnessRun r = harness_run({u"⎕FX 'r←f x' 'r←x ⍝ ''ω''' 'r←''a\"b\\'''", line});
    ASSERT_TRUE(r.errors.empty());
    std::string want = "MAGIC(\n \"r←f x⋄\"\n \"r←x⋄\" // 'ω'\n \"r←'a\\\"b\\\\'\"\n);\n";
    EXPECT_EQ(r.output, "f\n" + std::to_string(want.size()) + " bytes written\n");
    FILE *f = fopen(path.c_str(), "rb");
    ASSERT_TRUE(f);
    char buf[256] = {};
    size_t n = fread(buf, 1, sizeof buf, f);
    fclose(f);
    EXPECT_EQ(std::string(buf, n), want);
    HarnessError e = harness_error(line);
    EXPECT_EQ(e.number, 22u);
    remove(path.c_str());
    rmdir(dir);
}

// ---- The kernels of the Boolean indexing, set, reduction, counting, selection, fill, mask and
// representation families ----

std::vector<int64_t> items_of(Word *a) {
    std::vector<int64_t> v;
    for (Word i = 0, n = ws_array_count(a); i < n; i++)
        v.push_back(ws_elem_type(a) == ET_DOUBLE ? (int64_t)pk_item_as_double(a, i, 0) : ibx_int_at(a, i));
    return v;
}

// A two-item nested vector holding a and b (their references move into it).
Word *pair(Word *a, Word *b) { return testheap_array(ET_POINTER, {2}, {ti_ptr(ws_word(a)), ti_ptr(ws_word(b))}); }

// Whether the block holds no words past its items (a shortened result gave its tail back).
bool trimmed(Word *a) { return ws_block_words(a) == ws_array_words(ws_elem_type(a), ws_rank(a), ws_array_count(a)); }

TEST_F(Ibx, BoolIndexingAgreesWithThePrimitive) {
    harness_run({u"⎕IO←0"});
    std::mt19937 rng(58);
    Word n = 1001;
    std::vector<int64_t> b(n), ix(800), vix(803);
    for (auto &v : b) v = rng() & 1;
    for (auto &v : ix) v = rng() % n;
    for (auto &v : vix) v = rng() % n;
    std::vector<int64_t> want;
    for (int64_t i : ix) want.push_back(b[i]);
    for (int k = 9035; k <= 9038; k++) {
        ASSERT_FALSE(call(k, testheap_int_array(ET_BOOL, b), testheap_int_array(ET_INT32, ix, {100, 8})).raised) << k;
        EXPECT_EQ(ws_elem_type(result()), ET_BOOL);
        EXPECT_EQ(ws_rank(result()), 2);
        EXPECT_EQ(items_of(result()), want) << k;
    }
    int64_t ones = 0;
    for (int64_t i : vix) ones += b[i];
    for (int k : {9076, 9077}) {
        ASSERT_FALSE(call(k, testheap_int_array(ET_BOOL, b), testheap_int_array(ET_INT32, vix)).raised);
        EXPECT_EQ(item(0), ones) << k;
    }
    // Every assigning kernel against B[I]←v, on a vector held by a name and the register.
    for (int k : {9070, 9071, 9072, 9073, 9080, 9081, 9082, 9083, 9084, 9085}) {
        for (int type : {ET_INT8, ET_INT16, ET_INT32}) {
            if (k >= 9080 && type != ET_INT32) continue;
            std::vector<int64_t> idx;
            for (int j = 0; j < 96; j++) idx.push_back(rng() % (type == ET_INT8 ? 120 : n));
            std::vector<int64_t> expect = b;
            for (int64_t i : idx) expect[i] = k & 1;
            Held held(testheap_int_array(ET_BOOL, b));
            ws_add_ref(held.root.value);
            ASSERT_FALSE(call(k, held.array(), testheap_int_array(type, idx)).raised) << k << " " << type;
            EXPECT_EQ(Rslt(), reg_ctx.shared_scalars[k & 1]) << "the shared scalar itself";
            EXPECT_EQ(items_of(held.array()), expect) << k << " " << type;
            ws_check(2);
        }
    }
    // Refused before any write: a bad index, a vector others hold too, and ⎕IO 1.
    for (int k : {9070, 9071, 9072, 9073}) {
        Held held(testheap_int_array(ET_BOOL, std::vector<int64_t>(10, 0)));
        ws_add_ref(held.root.value);
        EXPECT_EQ(call(k, held.array(), testheap_int_array(ET_INT8, {3, -1})).number, EN_INDEX) << k;
        EXPECT_EQ(items_of(held.array()), std::vector<int64_t>(10, 0));
        ws_add_ref(held.root.value);
        Held other(held.array());
        ws_add_ref(held.root.value);
        EXPECT_EQ(call(k, held.array(), testheap_int_array(ET_INT8, {3})).number, EN_DOMAIN) << "three holders";
    }
    for (int k : {9037, 9076, 9080, 9085}) {
        Held held(testheap_int_array(ET_BOOL, std::vector<int64_t>(16, 0)));
        ws_add_ref(held.root.value);
        EXPECT_EQ(call(k, held.array(), testheap_int_array(ET_INT32, std::vector<int64_t>(8, 16))).number, EN_INDEX) << k;
        EXPECT_EQ(items_of(held.array()), std::vector<int64_t>(16, 0));
    }
    // Boolean indices: 64 at a time, naming bits 0 and 1.
    for (auto [fill, bit0, bit1] : {std::tuple{0, 1, 0}, std::tuple{1, 0, 1}, std::tuple{2, 1, 1}}) {
        std::vector<int64_t> idx(64, fill == 1);
        if (fill == 2) idx[5] = 1;
        Held held(testheap_int_array(ET_BOOL, std::vector<int64_t>(10, 0)));
        ws_add_ref(held.root.value);
        ASSERT_FALSE(call(9071, held.array(), testheap_int_array(ET_BOOL, idx)).raised);
        EXPECT_EQ(items_of(held.array())[0], bit0);
        EXPECT_EQ(items_of(held.array())[1], bit1);
    }
    EXPECT_EQ(call(9071, testheap_int_array(ET_BOOL, {0}), testheap_int_array(ET_BOOL, std::vector<int64_t>(64, 1))).number, EN_INDEX);
    EXPECT_EQ(call(9071, testheap_int_array(ET_BOOL, {0, 0}), testheap_int_array(ET_BOOL, std::vector<int64_t>(8, 1))).number, EN_NONCE);
    harness_run({u"⎕IO←1"});
    EXPECT_EQ(call(9070, testheap_int_array(ET_BOOL, {0, 0}), testheap_int_array(ET_INT32, {0})).number, EN_NONCE);
    EXPECT_EQ(call(9076, testheap_int_array(ET_BOOL, {0, 0}), testheap_int_array(ET_INT32, {0})).number, EN_NONCE);
    ASSERT_FALSE(call(9035, testheap_int_array(ET_BOOL, {1, 0, 0, 0, 0, 0, 0, 0}), testheap_int_array(ET_INT32, std::vector<int64_t>(8, 0))).raised);
    EXPECT_EQ(items_of(result()), std::vector<int64_t>(8, 1)) << "reading ignores the origin";
}

TEST_F(Ibx, SetKernelsAgreeWithThePrimitives) {
    std::mt19937 rng(9104);
    for (Word n : {0, 1, 5, 130, 2000}) {
        for (int spread : {3, 1000, 100000}) {
            std::vector<int64_t> x(n), y(n / 2 + 1);
            for (auto &v : x) v = (int64_t)(rng() % spread) - (spread > 3 ? spread / 3 : 0);
            for (auto &v : y) v = (int64_t)(rng() % spread) - (spread > 3 ? spread / 3 : 0);
            std::vector<int64_t> member, self, mask, uniq;
            for (int64_t v : x) member.push_back(std::find(y.begin(), y.end(), v) != y.end());
            for (Word i = 0; i < n; i++) {
                Word at = std::find(x.begin(), x.end(), x[i]) - x.begin();
                self.push_back(at);
                mask.push_back(at == i);
                if (at == i) uniq.push_back(x[i]);
            }
            for (int k : {9104, 9115}) {
                ASSERT_FALSE(call(k, testheap_int_array(ET_INT32, x), testheap_int_array(ET_INT32, y)).raised);
                EXPECT_EQ(items_of(result()), member) << k << " " << n << " " << spread;
            }
            for (int sel : {0, 1, 2, 3, 10, 11, 12, 13}) {
                ASSERT_FALSE(call(9062, testheap_int_array(ET_INT8, {sel}, {-1}), testheap_int_array(ET_INT32, x)).raised);
                switch (sel % 10) {
                case 0: EXPECT_EQ(items_of(result()), self); break;
                case 1: EXPECT_EQ(items_of(result()), mask); break;
                case 2: EXPECT_EQ(item(0), (int64_t)uniq.size()); break;
                default:
                    EXPECT_EQ(ws_elem_type(result()), ET_INT32);
                    EXPECT_EQ(items_of(result()), uniq);
                    EXPECT_TRUE(trimmed(result()));
                }
            }
            std::vector<int64_t> without;
            for (int64_t v : x) if (v != 1) without.push_back(v);
            ASSERT_FALSE(call(9114, testheap_int_array(ET_INT32, x), testheap_int_array(ET_INT8, {1}, {-1})).raised);
            EXPECT_EQ(items_of(result()), without);
            EXPECT_TRUE(trimmed(result()));
            std::vector<int64_t> sx = x, sy = y, want;
            std::sort(sx.begin(), sx.end());
            std::sort(sy.begin(), sy.end());
            for (int64_t v : sy) want.push_back(std::find(sx.begin(), sx.end(), v) - sx.begin());
            ASSERT_FALSE(call(9018, testheap_int_array(ET_INT32, sx), testheap_int_array(ET_INT32, sy)).raised);
            EXPECT_EQ(items_of(result()), want);
            // Unsorted arguments give some answer, read inside both.
            ASSERT_FALSE(call(9018, testheap_int_array(ET_INT32, x), testheap_int_array(ET_INT32, y)).raised);
        }
    }
    for (int type : {ET_INT8, ET_INT16}) {
        std::vector<int64_t> x(300);
        for (auto &v : x) v = (int64_t)(rng() % 40) - 20;
        std::vector<int64_t> mask, uniq;
        for (size_t i = 0; i < x.size(); i++) {
            bool first = std::find(x.begin(), x.end(), x[i]) - x.begin() == (long)i;
            mask.push_back(first);
            if (first) uniq.push_back(x[i]);
        }
        ASSERT_FALSE(call(9116, nullptr, testheap_int_array(type, x)).raised);
        EXPECT_EQ(items_of(result()), mask);
        ASSERT_FALSE(call(9034, nullptr, testheap_int_array(type, x)).raised);
        EXPECT_EQ(ws_elem_type(result()), type);
        EXPECT_EQ(items_of(result()), uniq);
        EXPECT_TRUE(trimmed(result()));
    }
    // Distinct right items per left item: both maps agree; ¯1 reports 255.
    std::vector<int64_t> keys(500), vals(500);
    for (auto &v : keys) v = (int64_t)(rng() % 9) - 4;
    for (auto &v : vals) v = rng() % 7;
    ASSERT_FALSE(call(9053, testheap_int_array(ET_INT8, keys), testheap_int_array(ET_INT8, vals)).raised);
    std::string bytemap = image();
    EXPECT_TRUE(trimmed(result()));
    ASSERT_EQ(result()[3], 9);
    for (Word row = 0; row < 9; row++) {
        int64_t key = item(2 * row);
        std::vector<int64_t> seen;
        for (size_t i = 0; i < keys.size(); i++)
            if ((keys[i] & 255) == key && std::find(seen.begin(), seen.end(), vals[i]) == seen.end()) seen.push_back(vals[i]);
        EXPECT_EQ(item(2 * row + 1), (int64_t)seen.size()) << key;
    }
    ASSERT_FALSE(call(9054, testheap_int_array(ET_INT8, keys), testheap_int_array(ET_INT8, vals)).raised);
    EXPECT_EQ(image(), bytemap);
    ASSERT_FALSE(call(9053, testheap_int_array(ET_INT16, {1, 1}), testheap_int_array(ET_INT8, {-1, 2})).raised);
    EXPECT_EQ(items_of(result()), (std::vector<int64_t>{1, 2}));
    // The examples of int32 data APL cannot write.
    ASSERT_FALSE(call(9062, testheap_int_array(ET_INT8, {3}, {-1}), testheap_int_array(ET_INT32, {5, 2, 5, 9, 2})).raised);
    EXPECT_EQ(items_of(result()), (std::vector<int64_t>{5, 2, 9}));
    ASSERT_FALSE(call(9062, testheap_int_array(ET_INT8, {0}, {-1}), testheap_int_array(ET_INT32, {5, 2, 5, 9, 2})).raised);
    EXPECT_EQ(items_of(result()), (std::vector<int64_t>{0, 1, 0, 3, 1}));
    EXPECT_EQ(call(9062, testheap_int_array(ET_INT8, {4}, {-1}), testheap_int_array(ET_INT32, {5})).number, EN_DOMAIN);
    EXPECT_EQ(call(9062, testheap_int_array(ET_INT8, {0}, {-1}), testheap_int_array(ET_INT8, {5})).number, EN_DOMAIN);
    ASSERT_FALSE(call(9114, testheap_int_array(ET_INT32, {5, 1, 5}), testheap_int_array(ET_INT32, {5}, {-1})).raised);
    EXPECT_EQ(items_of(result()), (std::vector<int64_t>{1}));
    EXPECT_TRUE(trimmed(result()));
    // A full table of 128 distinct values: an absent value's probe comes back and stops.
    std::vector<int64_t> full(128);
    for (int i = 0; i < 128; i++) full[i] = i * 7;
    ASSERT_FALSE(call(9115, testheap_int_array(ET_INT32, {0, 1, 889, 7}), testheap_int_array(ET_INT32, full)).raised);
    EXPECT_EQ(items_of(result()), (std::vector<int64_t>{1, 0, 1, 1}));
    ASSERT_FALSE(call(9115, testheap_int_array(ET_INT32, {1, 2}), testheap_int_array(ET_INT32, {})).raised);
    EXPECT_EQ(items_of(result()), (std::vector<int64_t>{0, 0}));
}

TEST_F(Ibx, ReductionStrategiesAgree) {
    std::mt19937 rng(9057);
    for (int type : {ET_INT8, ET_INT16, ET_INT32, ET_DOUBLE}) {
        for (Word n : {1, 2, 3, 16, 17, 101}) {
            std::vector<int64_t> x(n);
            for (auto &v : x) v = (int64_t)(rng() % 200) - 100;
            auto [lo, hi] = std::minmax_element(x.begin(), x.end());
            for (int s = 0; s < 3; s++) {
                ASSERT_FALSE(call(9057, testheap_int_array(ET_INT8, {s}, {-1}), testheap_int_array(type, x)).raised);
                EXPECT_EQ(ws_elem_type(result()), type);
                EXPECT_EQ(pk_item_as_double(result(), 0, 0), *lo) << type << " " << n << " " << s;
                EXPECT_EQ(pk_item_as_double(result(), 1, 0), *hi);
            }
            if (type != ET_DOUBLE) {
                ASSERT_FALSE(call(9090, nullptr, testheap_int_array(type, x, {1, n})).raised);
                EXPECT_EQ(items_of(result()), (std::vector<int64_t>{*lo, *hi}));
            }
            if (type <= ET_INT16) {
                for (int left : {-1, 0, 1}) {
                    ASSERT_FALSE(call(9059, left < 0 ? nullptr : testheap_take_shared(left), testheap_int_array(type, x)).raised);
                    EXPECT_EQ(item(0), *lo);
                }
            }
        }
    }
    // 9060: the 16-byte loop and the plain loop, the smallest item at each place of 40.
    for (int portable : {0, 1}) {
        cpu_features_reload(portable);
        ibx_min_int8_threshold_init();
        for (Word n : {1, 15, 16, 17, 40}) {
            for (Word at = 0; at < n; at++) {
                std::vector<int64_t> x(n, 5);
                x[at] = -7;
                ASSERT_FALSE(call(9060, nullptr, testheap_int_array(ET_INT8, x)).raised);
                EXPECT_EQ(item(0), -7) << portable << " " << n << " " << at;
            }
        }
    }
    cpu_features_reload(-1);
    ibx_min_int8_threshold_init();
    EXPECT_EQ(call(9060, testheap_take_shared(0), testheap_int_array(ET_INT8, {1})).detail, 24);
    std::vector<int64_t> a(1000), b(1000);
    for (auto &v : a) v = rng() % 4;
    for (auto &v : b) v = rng() % 4;
    int64_t equal = 0;
    for (int i = 0; i < 1000; i++) equal += a[i] == b[i];
    for (int k : {9120, 9125, 9130, 9135}) {
        ASSERT_FALSE(call(k, testheap_int_array(ET_INT32, a), testheap_int_array(ET_INT32, b)).raised);
        EXPECT_EQ(ws_elem_type(result()), ET_INT32);
        EXPECT_EQ(item(0), equal);
    }
    EXPECT_EQ(call(9120, testheap_int_array(ET_INT8, {1}), testheap_int_array(ET_INT32, {1})).number, EN_DOMAIN);
    ASSERT_FALSE(call(9058, testheap_take_shared(1), testheap_int_array(ET_INT32, {4, 1, 2})).raised);
    EXPECT_EQ(item(0), 7);
    ASSERT_FALSE(call(9058, testheap_take_shared(0), testheap_int_array(ET_INT32, {4, 1, 2})).raised);
    EXPECT_EQ(item(0), 4);
    EXPECT_EQ(call(9058, testheap_int_array(ET_INT8, {0}, {-1}), testheap_int_array(ET_INT32, {4})).number, EN_DOMAIN) << "an equal value in another block";
    // Masked sum against a loop; block sums from offset 3 and from the 64-byte boundary.
    std::vector<int64_t> m(512), v(512);
    for (auto &x : m) x = rng() & 1;
    for (auto &x : v) x = (int64_t)(rng() % 256) - 128;
    int64_t sum = 0;
    for (int i = 0; i < 512; i++) sum += m[i] * v[i];
    ASSERT_FALSE(call(9079, testheap_int_array(ET_BOOL, m), testheap_int_array(ET_INT8, v)).raised);
    EXPECT_EQ(ws_elem_type(result()), ET_DOUBLE);
    EXPECT_EQ(pk_item_as_double(result(), 0, 0), (double)sum);
    std::vector<int64_t> w(256);
    for (int i = 0; i < 256; i++) w[i] = i;
    ASSERT_FALSE(call(9045, testheap_int_array(ET_INT8, {3}, {-1}), testheap_int_array(ET_INT32, w)).raised);
    ASSERT_EQ(ws_array_count(result()), 12);
    EXPECT_EQ(item(0), 3 * 16 + 120);
    Held data(testheap_int_array(ET_INT32, w));
    ws_add_ref(data.root.value);
    ASSERT_FALSE(call(9045, testheap_int_array(ET_INT8, {0}, {-1}), data.array()).raised);
    int64_t skip = ((64 - (reinterpret_cast<uintptr_t>(ws_array_data(data.array())) & 63)) & 63) / 4;
    EXPECT_EQ(item(0), skip * 16 + 120);
}

TEST_F(Ibx, CountingSortsAndGrades) {
    std::mt19937 rng(9086);
    for (Word n : {0, 1, 9, 1000}) {
        std::vector<int64_t> x(n);
        for (auto &v : x) v = (int64_t)(rng() % 50) - 25;
        std::vector<int64_t> sorted = x, grade(n);
        std::sort(sorted.begin(), sorted.end());
        for (Word i = 0; i < n; i++) grade[i] = i;
        std::stable_sort(grade.begin(), grade.end(), [&](int64_t p, int64_t q) { return x[p] < x[q]; });
        ASSERT_FALSE(call(9086, nullptr, testheap_int_array(ET_INT32, x)).raised);
        EXPECT_EQ(ws_elem_type(result()), ET_INT32);
        EXPECT_EQ(items_of(result()), sorted);
        for (int io = 0; io < 2; io++) {
            harness_run({io ? u"⎕IO←1" : u"⎕IO←0"});
            ASSERT_FALSE(call(9087, nullptr, testheap_int_array(ET_INT32, x)).raised);
            EXPECT_EQ(ws_elem_type(result()), ET_INT32);
            std::vector<int64_t> g = grade;
            for (auto &v : g) v += io;
            EXPECT_EQ(items_of(result()), g);
        }
        std::vector<int64_t> small(n);
        for (auto &v : small) v = (int64_t)(rng() % 256) - 128;
        ASSERT_FALSE(call(9112, nullptr, testheap_int_array(ET_INT8, small)).raised);
        std::string counts = image();
        for (int loop = 0; loop < 3; loop++) {
            ASSERT_FALSE(call(9112, testheap_int_array(ET_INT8, {loop}, {-1}), testheap_int_array(ET_INT8, small)).raised);
            EXPECT_EQ(image(), counts);
        }
        Word hist = Rslt();
        Rslt() = 0;
        ASSERT_FALSE(call(9113, nullptr, ws_ptr(hist)).raised);
        std::sort(small.begin(), small.end());
        EXPECT_EQ(items_of(result()), small);
    }
    std::vector<int64_t> c(256, 0);
    c[3] = -1;
    EXPECT_EQ(call(9113, nullptr, testheap_int_array(ET_INT32, c)).number, EN_DOMAIN);
    EXPECT_EQ(call(9032, testheap_int_array(ET_INT8, {-1}, {-1}), testheap_int_array(ET_INT8, {})).number, EN_DOMAIN);
    EXPECT_EQ(call(9086, testheap_int_array(ET_INT8, {1}, {-1}), testheap_int_array(ET_INT32, {1})).number, EN_SYNTAX);
}

TEST_F(Ibx, SelectionFillAndMaskVariantsAgree) {
    std::mt19937 rng(9100);
    for (int type : {ET_BOOL, ET_INT8, ET_INT16, ET_INT32, ET_DOUBLE, ET_CHAR8}) {
        for (Word cols : {1, 2, 3, 8, 16, 24}) {
            if (type == ET_BOOL && cols % 8) continue;
            std::vector<int64_t> m(5 * cols), ix(7);
            for (auto &v : m) v = type == ET_BOOL ? rng() & 1 : rng() % 100;
            for (auto &v : ix) v = rng() % 5;
            std::vector<int64_t> want;
            for (int64_t i : ix)
                for (Word j = 0; j < cols; j++) want.push_back(m[i * cols + j]);
            for (int k = 9100; k <= 9102; k++) {
                ASSERT_FALSE(call(k, testheap_int_array(ET_INT16, ix), testheap_int_array(type, m, {5, cols})).raised) << k;
                if (type != ET_DOUBLE && type != ET_CHAR8) {
                    EXPECT_EQ(items_of(result()), want) << k << " " << type << " " << cols;
                }
            }
            std::string checked = image();
            ASSERT_FALSE(call(9102, testheap_int_array(ET_INT32, ix), testheap_int_array(type, m, {5, cols})).raised);
            EXPECT_EQ(image(), checked);
        }
    }
    for (int k = 9100; k <= 9102; k++) {
        EXPECT_EQ(call(k, testheap_int_array(ET_INT8, {0, 5}), testheap_int_array(ET_INT8, {1, 2, 3}, {3, 1})).number, EN_INDEX) << k;
    }
    // Windows of Boolean vectors: the byte rows against the bit copies of the same width.
    std::vector<int64_t> bits(40);
    for (auto &v : bits) v = rng() & 1;
    for (int w : {1, 3, 8, 9, 40, 41}) {
        ASSERT_FALSE(call(9049, testheap_int_array(ET_INT8, {w}, {-1}), testheap_int_array(ET_BOOL, bits)).raised) << w;
        std::vector<int64_t> want;
        for (int i = 0; i + w <= 40; i++)
            for (int j = 0; j < w; j++) want.push_back(bits[i + j]);
        EXPECT_EQ(items_of(result()), want) << w;
        EXPECT_EQ(ws_rank(result()), w == 1 ? 1 : 2);
    }
    EXPECT_EQ(call(9049, testheap_int_array(ET_INT8, {-1}, {-1}), testheap_int_array(ET_INT8, {1, 2})).number, EN_DOMAIN);
    EXPECT_EQ(call(9049, testheap_int_array(ET_INT8, {1}, {-1}), testheap_int_array(ET_INT8, {1, 2}, {1, 2})).number, EN_RANK);
    EXPECT_EQ(call(9049, testheap_int_array(ET_INT8, {4}, {-1}), testheap_int_array(ET_INT8, {1, 2})).number, EN_LIMIT);
    ASSERT_FALSE(call(9022, nullptr, pair(testheap_int_array(ET_INT32, {1, 2, 3}), testheap_int_array(ET_INT32, {4, 5, 6}))).raised);
    EXPECT_EQ(items_of(result()), (std::vector<int64_t>{1, 4, 2, 5, 3, 6}));
    EXPECT_EQ(result()[3], 3);
    // Fills and copies: every mode and method gives the same bytes.
    for (std::vector<int64_t> pattern : {std::vector<int64_t>{9, 1}, {9, 1, 2}, {9, 1, 2, 3, 4}, {33, 1, 2, 3, 4, 5, 6, 7, -8}}) {
        std::string first;
        for (int mode = pattern.size() == 2 ? 0 : 1; mode < 4; mode++) {
            ASSERT_FALSE(call(9064, testheap_int_array(ET_INT8, {mode}, {-1}), testheap_int_array(ET_INT16, pattern)).raised);
            if (first.empty()) first = image();
            EXPECT_EQ(image(), first) << mode;
        }
    }
    EXPECT_EQ(call(9064, testheap_int_array(ET_INT8, {1}, {-1}), testheap_int_array(ET_INT16, {-3, 1})).number, EN_DOMAIN);
    for (int type : {ET_BOOL, ET_INT8, ET_INT16, ET_INT32, ET_DOUBLE}) {
        std::vector<int64_t> x(37);
        for (auto &v : x) v = type == ET_BOOL ? rng() & 1 : rng() % 100;
        std::string first;
        for (int method : {0, 1, 2, 4, 8, 9}) {
            ASSERT_FALSE(call(9040, testheap_int_array(ET_INT8, {method}, {-1}), testheap_int_array(type, x)).raised);
            if (method == 0) first = image();
            EXPECT_EQ(image(), first) << type << " " << method;
        }
        EXPECT_EQ(ws_array_count(result()), type == ET_BOOL ? 0 : 37 * (Word)ElementTypeInfoTable[type].size);
    }
    for (int type : {ET_INT8, ET_INT16, ET_INT32, ET_DOUBLE}) {
        ASSERT_FALSE(call(9074, testheap_int_array(ET_INT8, {3, 5}), testheap_int_array(type, {7}, {-1})).raised);
        EXPECT_EQ(items_of(result()), std::vector<int64_t>(15, 7));
        EXPECT_EQ(ws_elem_type(result()), type);
    }
    EXPECT_EQ(call(9074, testheap_int_array(ET_INT8, std::vector<int64_t>(16, 1)), testheap_int_array(ET_INT8, {7}, {-1})).number, EN_LIMIT);
    EXPECT_EQ(call(9074, testheap_int_array(ET_INT8, {2}), testheap_int_array(ET_BOOL, {1}, {-1})).number, EN_DOMAIN);
    // Masks on every type, and the Boolean sums as int8.
    std::vector<int64_t> mask(64), val(64);
    for (auto &v : mask) v = rng() & 1;
    for (auto &v : val) v = rng() % 100 + 1;
    std::vector<int64_t> product;
    for (int i = 0; i < 64; i++) product.push_back(mask[i] * val[i]);
    for (int type : {ET_INT8, ET_INT16, ET_INT32, ET_DOUBLE}) {
        ASSERT_FALSE(call(9056, testheap_int_array(ET_BOOL, mask), testheap_int_array(type, val)).raised);
        EXPECT_EQ(ws_elem_type(result()), type);
        EXPECT_EQ(items_of(result()), product) << type;
        if (type == ET_INT32) {
            ASSERT_FALSE(call(9503, testheap_int_array(ET_BOOL, mask), testheap_int_array(type, val)).raised);
            EXPECT_EQ(items_of(result()), product);
            ASSERT_FALSE(call(9503, testheap_int_array(type, val), testheap_int_array(ET_BOOL, mask)).raised);
            EXPECT_EQ(items_of(result()), product);
        }
    }
    for (Word n : {10, 64, 69}) {
        std::vector<int64_t> p(n), q(n), sums;
        for (auto &v : p) v = rng() & 1;
        for (auto &v : q) v = rng() & 1;
        for (Word i = 0; i < n; i++) sums.push_back(p[i] + q[i]);
        ASSERT_FALSE(call(9502, testheap_int_array(ET_BOOL, p), testheap_int_array(ET_BOOL, q)).raised);
        EXPECT_EQ(ws_elem_type(result()), ET_INT8);
        EXPECT_EQ(items_of(result()), sums) << n;
    }
    EXPECT_EQ(call(9502, testheap_int_array(ET_INT8, {1, 2}), testheap_int_array(ET_BOOL, {1, 0})).number, EN_DOMAIN);
    ASSERT_FALSE(call(9501, testheap_int_array(ET_INT8, {1, -2, 3}), testheap_int_array(ET_INT16, {-300, 7, 2})).raised);
    EXPECT_EQ(ws_elem_type(result()), ET_INT16);
    EXPECT_EQ(items_of(result()), (std::vector<int64_t>{1, 7, 3}));
}

TEST_F(Ibx, RepresentationChangesInPlace) {
    Held v(testheap_int_array(ET_INT32, {1, -5, 100}));
    ws_add_ref(v.root.value);
    ASSERT_FALSE(call(9042, testheap_take_shared(1), v.array()).raised);
    EXPECT_EQ(Rslt(), reg_ctx.shared_scalars[2]);
    EXPECT_EQ(ws_elem_type(v.array()), ET_INT8);
    EXPECT_EQ(items_of(v.array()), (std::vector<int64_t>{1, -5, 100}));
    EXPECT_TRUE(trimmed(v.array())) << "the freed words went back";
    ws_check(2);
    for (std::vector<int64_t> x : {std::vector<int64_t>{0, 1, 1}, {1000}}) {
        EXPECT_EQ(call(9042, testheap_take_shared(1), testheap_int_array(ET_INT32, x)).number, EN_NONCE);
    }
    Held big(testheap_int_array(ET_INT32, {100000}));
    ws_add_ref(big.root.value);
    ASSERT_FALSE(call(9042, testheap_take_shared(1), big.array()).raised);
    EXPECT_EQ(ws_elem_type(big.array()), ET_INT32);
    ASSERT_FALSE(call(9191, nullptr, testheap_take_shared(2)).raised);
    Word before = Rslt();
    ASSERT_FALSE(call(9191, nullptr, testheap_take_shared(1)).raised);
    EXPECT_EQ(Rslt(), before);
    ASSERT_FALSE(call(9191, nullptr, testheap_take_shared(0)).raised);
    EXPECT_EQ(Rslt(), reg_ctx.shared_scalars[1]);
    EXPECT_EQ(op_alt_model_switch, 0);
}

}  // namespace
