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
#include <vector>

#include "core/defn.h"
#include "core/dfn.h"
#include "core/tokens.h"
#include "harness.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "sysfns/ibeam.h"
#include "sysfns/ibeamx.h"
#include "testheap.h"

namespace {

Word *ints(int type, const std::vector<int64_t> &items, std::vector<Word> shape = {}) {
    return testheap_int_array(type, items, shape);
}
Word *shared(int i) {
    ws_add_ref(reg_ctx.shared_scalars[i]);
    return ws_ptr(reg_ctx.shared_scalars[i]);
}
Word *doubles(const std::vector<double> &x, std::initializer_list<Word> shape) {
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
        ASSERT_FALSE(call(9014, nullptr, ints(ET_BOOL, std::vector<int64_t>(c.n, 1))).raised);
        EXPECT_EQ(ws_elem_type(result()), c.type) << c.n;
        EXPECT_EQ(item(c.n - 1), c.n);
        EXPECT_EQ(item(c.n - 2), c.n - 1) << "the last partial byte counted";
    }
    ASSERT_FALSE(call(9014, nullptr, ints(ET_BOOL, {0, 1, 1, 0, 1, 0, 0, 0, 0, 1})).raised);
    std::vector<int64_t> got;
    for (Word i = 0; i < 10; i++) got.push_back(item(i));
    EXPECT_EQ(got, (std::vector<int64_t>{0, 1, 2, 2, 3, 3, 3, 3, 3, 4}));
    EXPECT_EQ(call(9014, shared(0), ints(ET_BOOL, {1})).number, EN_SYNTAX);
}

TEST_F(Ibx, TaggedWordsInMemoryOrder) {
    ASSERT_FALSE(call(9010, nullptr, ints(ET_INT8, {5}, {-1})).raised);
    ASSERT_EQ(ws_rank(result()), 1);
    EXPECT_EQ(result()[3], 64);
    EXPECT_EQ(ws_elem_type(result()), ET_BOOL);
    // Low half first: the item's byte, then its three unused bytes zero, then the tag of int8.
    EXPECT_EQ(bytes_of(result(), 8), (std::vector<uint8_t>{5, 0, 0, 0, 0xEF, 0xBE, 0xF2, 0x7F}));
    ASSERT_FALSE(call(9010, shared(1), ints(ET_CHARAV, {65, 200})).raised);
    uint64_t w[2];
    memcpy(w, ws_array_data(result()), 16);
    EXPECT_EQ(w[0], 0x7FF080EF00000041ull) << "type 0 marks its third byte";
    EXPECT_EQ(w[1], 0x7FF080EF000000C8ull);
    ASSERT_FALSE(call(9010, shared(1), doubles({1.5}, {})).raised);
    EXPECT_EQ(ws_rank(result()), 0);
    EXPECT_EQ(pk_item_as_double(result(), 0, 0), 1.5);
    // Round trips of every type 9011 takes back.
    std::vector<std::pair<int, std::vector<int64_t>>> arrays = {
        {ET_BOOL, {1, 0, 1}}, {ET_INT8, {1, -2, 3}}, {ET_INT16, {-300, 7}}, {ET_INT32, {70000, -1}},
        {ET_CHAR8, {'a', 233}}, {ET_CHAR16, {0x3b1}}, {ET_CHAR32, {0x1F600, 65}},
    };
    for (auto &[type, items] : arrays) {
        for (int form = 0; form < 2; form++) {
            Held a(ints(type, items, {1, (Word)items.size()}));
            ws_add_ref(a.root.value);
            ASSERT_FALSE(call(9010, form ? shared(1) : nullptr, a.array()).raised);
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
        {9010, [] { return ints(ET_INT8, {1}, {-1}); }, [] { return ints(ET_INT8, {1}); }, EN_DOMAIN},
        {9010, [] { return (Word *)nullptr; }, [] { return testheap_array(ET_COMPLEX, {1}); }, EN_NONCE},
        {9010, [] { return (Word *)nullptr; }, [] { return testheap_array(ET_INT64, {1}); }, EN_NONCE},
        {9011, [] { return (Word *)nullptr; }, [] { return testheap_array(ET_BOOL, {0, 63}); }, EN_LENGTH},
        {9011, [] { return (Word *)nullptr; }, [] { return ints(ET_INT8, {1}); }, EN_DOMAIN},
        {9011, [] { return (Word *)nullptr; }, [] { return doubles({0}, {1}); }, 0},
        {9012, [] { return (Word *)nullptr; }, [] { return ints(ET_INT32, {1, 2}); }, EN_LENGTH},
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
    ASSERT_FALSE(call(9012, nullptr, shared(0)).raised);
    EXPECT_EQ(ws_array_count(result()), 1000000);
    EXPECT_EQ(reinterpret_cast<double *>(ws_array_data(result()))[999999], 3.14159);
}

TEST_F(Ibx, FixedOrderSums) {
    ASSERT_FALSE(call(9024, nullptr, dvec({1, 1e16, -1e16})).raised);
    EXPECT_EQ(pk_item_as_double(result(), 0, -1), 0);
    ASSERT_FALSE(call(9024, shared(1), dvec({1, 1e16, -1e16})).raised);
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
        ASSERT_FALSE(call(9024, shared(0), dvec(x)).raised);
        EXPECT_EQ(pk_item_as_double(result(), 0, -1), f) << n;
        ASSERT_FALSE(call(9024, shared(1), dvec(x)).raised);
        EXPECT_EQ(pk_item_as_double(result(), 0, -1), b) << n;
        ASSERT_FALSE(call(9025, shared(1), dvec(x)).raised);
        if (n) {
            EXPECT_EQ(reinterpret_cast<double *>(ws_array_data(result()))[0], b) << n;
        }
    }
    struct { int n; Word *(*l)(); Word *(*r)(); uint32_t error; } bad[] = {
        {9024, [] { return (Word *)nullptr; }, [] { return dvec({1e308, 1e308}); }, EN_DOMAIN},
        {9024, [] { return ints(ET_INT8, {1}, {-1}); }, [] { return dvec({1}); }, EN_DOMAIN},
        {9024, [] { return (Word *)nullptr; }, [] { return doubles({1}, {1, 1}); }, EN_RANK},
        {9025, [] { return (Word *)nullptr; }, [] { return ints(ET_INT8, {1, 2}); }, EN_DOMAIN},
        {9026, [] { return (Word *)nullptr; }, [] { return doubles({1}, {1, 1}); }, EN_SYNTAX},
        {9026, [] { return doubles({1, 2}, {1, 2}); }, [] { return doubles({1}, {1, 1}); }, EN_LENGTH},
        {9026, [] { return doubles({1}, {1}); }, [] { return doubles({1}, {1, 1}); }, EN_RANK},
        {9026, [] { return doubles({1e300}, {1, 1}); }, [] { return doubles({1e300}, {1, 1}); }, EN_DOMAIN},
    };
    for (auto &b : bad) EXPECT_EQ(call(b.n, b.l(), b.r()).number, b.error) << b.n;
}

TEST_F(Ibx, CountersAndDirectTables) {
    for (int two = 0; two < 2; two++) {
        ASSERT_FALSE(call(9017, shared(two), ints(ET_INT8, {3, 1, 4, 1, 5})).raised);
        EXPECT_EQ(item(0), 3);
    }
    for (int io = 0; io < 2; io++) {
        harness_run({io ? u"⎕IO←1" : u"⎕IO←0"});
        for (int how = 0; how < 3; how++) {
            ASSERT_FALSE(call(9110, ints(ET_INT8, {how}, {-1}), ints(ET_INT32, {5, 3, 5, 3, 9})).raised);
            std::vector<int64_t> got;
            for (Word i = 0; i < 5; i++) got.push_back(item(i));
            EXPECT_EQ(got, (std::vector<int64_t>{0, 1, 0, 1, 4})) << io << how;
        }
    }
    EXPECT_EQ(call(9110, ints(ET_INT8, {3}, {-1}), ints(ET_INT32, {1})).number, EN_DOMAIN);
    ASSERT_FALSE(call(9111, nullptr, ints(ET_INT32, {1, 2, 3})).raised);
    ASSERT_EQ(ws_array_count(result()), 256);
    std::vector<int64_t> held;
    for (Word i = 0; i < 256; i++)
        if (item(i) >= 0) held.push_back(item(i));
    std::sort(held.begin(), held.end());
    EXPECT_EQ(held, (std::vector<int64_t>{0, 1, 2}));
    ASSERT_FALSE(call(9111, nullptr, ints(ET_INT32, std::vector<int64_t>(1000, 7))).raised);
    EXPECT_EQ(ws_array_count(result()), 2048);
    EXPECT_EQ(call(9111, ints(ET_INT8, {2}, {-1}), ints(ET_INT32, {1, 2, 3})).number, EN_LIMIT);
    EXPECT_EQ(call(9111, ints(ET_INT8, {0}, {-1}), ints(ET_INT32, {1})).number, EN_DOMAIN);
    ASSERT_FALSE(call(9015, ints(ET_INT16, {1, 2, 3, -1, 5, 6}, {2, 3}), ints(ET_INT16, {-1, 2})).raised);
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
            ASSERT_FALSE(call(9009, ints(ET_BOOL, b, {rows, cols}), ints(ET_INT8, ix)).raised);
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
    ASSERT_FALSE(call(9001, ints(ET_INT16, {-1, 300}, {1, 2}), ints(ET_INT8, {-1, 44}, {2, 1})).raised);
    EXPECT_EQ(item(0), 0);
    ASSERT_FALSE(call(9001, ints(ET_INT16, {-1, 44}, {1, 2}), ints(ET_INT8, {-1, 44}, {2, 1})).raised);
    EXPECT_EQ(item(0), 1);
    ASSERT_FALSE(call(9001, ints(ET_CHAR8, {233}), ints(ET_CHAR16, {233})).raised);
    EXPECT_EQ(item(0), 1);
    ASSERT_FALSE(call(9001, ints(ET_CHAR8, {65}), ints(ET_INT8, {65})).raised);
    EXPECT_EQ(Rslt(), 0) << "outside the width classes: no result";
    EXPECT_EQ(call(9001, ints(ET_INT8, {1, 2}), ints(ET_INT8, {1, 2, 3})).number, EN_LENGTH);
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
                ASSERT_FALSE(call(9006, ints(ET_BOOL, b), shared(v)).raised);
                std::string words = image();
                ASSERT_FALSE(call(9007, ints(ET_BOOL, b), shared(v)).raised);
                EXPECT_EQ(image(), words) << n << " " << density;
                int64_t first = std::find(b.begin(), b.end(), v) - b.begin();
                EXPECT_EQ(item(0), first + 1);
                ASSERT_FALSE(call(9027, ints(ET_INT8, {v}, {-1}), ints(ET_BOOL, b)).raised);
                EXPECT_EQ(Rslt(), reg_ctx.shared_scalars[first < n]);
            }
            std::vector<int64_t> i8(n);
            for (auto &x : i8) x = density == 100 ? (int)(rng() % 3) : (int)(rng() % 2);
            ASSERT_FALSE(call(9033, ints(ET_INT8, {0}, {-1}), ints(ET_INT8, i8)).raised);
            std::string m0 = image();
            ASSERT_FALSE(call(9033, ints(ET_INT8, {1}, {-1}), ints(ET_INT8, i8)).raised);
            EXPECT_EQ(image(), m0);
        }
    }
    for (Word n : {1, 2, 9, 17, 1001}) {
        std::vector<int64_t> x(n), y(n);
        for (auto &v : x) v = (int32_t)rng();
        for (auto &v : y) v = rng() % 2 ? (int32_t)rng() : 0;
        ASSERT_FALSE(call(9020, ints(ET_INT32, x), ints(ET_INT32, y)).raised);
        std::string wide = image();
        ASSERT_FALSE(call(9021, ints(ET_INT32, x), ints(ET_INT32, y)).raised);
        EXPECT_EQ(image(), wide);
        for (int t : {ET_INT8, ET_INT16, ET_INT32}) {
            std::vector<int64_t> z(n);
            for (auto &v : z) v = (int)(rng() % 200) - 100;
            ASSERT_FALSE(call(9017, shared(0), ints(t, z)).raised);
            std::string one = image();
            ASSERT_FALSE(call(9017, shared(1), ints(t, z)).raised);
            EXPECT_EQ(image(), one);
        }
        std::vector<int64_t> s(n);
        for (auto &v : s) v = (int)(rng() % 50);
        ASSERT_FALSE(call(9110, ints(ET_INT8, {0}, {-1}), ints(ET_INT32, s)).raised);
        std::string back = image();
        for (int how : {1, 2}) {
            ASSERT_FALSE(call(9110, ints(ET_INT8, {how}, {-1}), ints(ET_INT32, s)).raised);
            EXPECT_EQ(image(), back);
        }
    }
    for (int type : {ET_INT8, ET_INT16, ET_INT32, ET_DOUBLE}) {
        std::vector<int64_t> m(6 * 11);
        for (auto &v : m) v = (int)(rng() % 100);
        ASSERT_FALSE(call(9023, shared(1), ints(type, m, {6, 11})).raised);
        std::string gather = image();
        ASSERT_FALSE(call(9023, nullptr, ints(type, m, {6, 11})).raised);
        EXPECT_EQ(image(), gather);
    }
    // 9001 and 9002 on 50 rows with repeats against 60 columns.
    std::vector<int64_t> l(50 * 3), r(3 * 60);
    for (auto &v : l) v = (int)(rng() % 3);
    for (auto &v : r) v = (int)(rng() % 3);
    ASSERT_FALSE(call(9001, ints(ET_INT8, l, {50, 3}), ints(ET_INT16, r, {3, 60})).raised);
    std::string direct = image();
    ASSERT_FALSE(call(9002, ints(ET_INT8, l, {50, 3}), ints(ET_INT16, r, {3, 60})).raised);
    EXPECT_EQ(image(), direct);
    EXPECT_EQ(call(9002, doubles(std::vector<double>(41, 1), {41, 1}), doubles(std::vector<double>(41, 1), {1, 41})).number,
              EN_NONCE);
}

// 49374: the start offsets of the lines of a defined function and of a dfn in a function body.
TEST_F(Ibx, LineOffsets) {
    harness_run({u"⎕FX 'r←f x' 'r←x' 'r←r+1'", u"⎕FX 'r←mk' 'r←{' '⍵+1' '}'", u"g←mk"});
    for (const char16_t *name : {u"f", u"g"}) {
        Word v = harness_symbol(name)[SYM_VALUE];
        ws_add_ref(v);
        Word *fn = make_fn_node(0);
        fn[3] = ws_word(ints(ET_INT32, {49374}, {-1}));
        PFUNCTION() = ws_word(fn);
        Rarg() = v;
        AplErr e = apl_catch([] { ibeam_dispatch(); });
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

}  // namespace
