// N-wise reduction: the window kernel of ⌈ and ⌊ and the pairwise kernels called directly on
// the registers against a direct definition, and session lines through the general loop
// (dfn operands through the main loop) with their errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "census.h"
#include "census_test.h"
#include "core/parseint.h"
#include "core/tokens/tokens.h"
#include "harness.h"
#include "operators/nwise.h"
#include "testheap.h"

namespace {

struct Nwise : ::testing::Test {
    void SetUp() override { harness_begin(); }
    void TearDown() override {
        EXPECT_EQ(harness_drop_direct_calls(), 0);
        harness_end();
    }
};

// Rarg ← a vector of the type holding the items.
template <class T> void set_vector(int type, const std::vector<T> &items) {
    Word *v = ws_alloc_array(type, 1, (Word)items.size());
    v[3] = (Word)items.size();
    memcpy(ws_array_data(v), items.data(), items.size() * sizeof(T));
    sf_reg_drop(REG_RARG);
    Rarg() = ws_word(v);
}

template <class T> std::vector<T> direct_window(const std::vector<T> &x, size_t w, bool max) {
    std::vector<T> r;
    for (size_t i = 0; i + w <= x.size(); i++) {
        auto b = x.begin() + (long)i, e = b + (long)w;
        r.push_back(max ? *std::max_element(b, e) : *std::min_element(b, e));
    }
    return r;
}

template <class T> void check_window(int type, const std::vector<T> &x, size_t w) {
    for (int code : {TK_CEILING, TK_FLOOR}) {
        set_vector(type, x);
        op_window_minmax(w, code, 0);
        Word *r = ws_ptr(Rslt());
        std::vector<T> want = direct_window(x, w, code == TK_CEILING);
        ASSERT_EQ(ws_elem_type(r), type);
        ASSERT_EQ((size_t)r[3], want.size()) << "window " << w;
        if (!want.empty()) {
            EXPECT_EQ(memcmp(ws_array_data(r), want.data(), want.size() * sizeof(T)), 0) << "window " << w;
        }
        sf_reg_drop(REG_RSLT);
        sf_reg_drop(REG_RARG);
    }
}

TEST_F(Nwise, WindowKernelAgainstDefinition) {
    std::vector<int8_t> i8 = {3, -1, 4, 1, -5, 9, 2, -6, 5, 3, 5};
    std::vector<int16_t> i16 = {300, -100, 400, 100, -500, 900, 200, -600, 500, 300};
    std::vector<int32_t> i32 = {70000, -1, 4, 70000, -5, 9, 2, -600000, 5};
    std::vector<double> d = {0.5, -1.5, 4.25, 1, -5, 9.75, 2, -6, 5.5};
    for (size_t w : {(size_t)1, (size_t)2, (size_t)3, i8.size(), i8.size() + 1}) check_window(ET_INT8, i8, w);
    for (size_t w : {(size_t)1, (size_t)2, i16.size(), i16.size() + 1}) check_window(ET_INT16, i16, w);
    for (size_t w : {(size_t)1, (size_t)2, i32.size(), i32.size() + 1}) check_window(ET_INT32, i32, w);
    for (size_t w : {(size_t)1, (size_t)2, d.size(), d.size() + 1}) check_window(ET_DOUBLE, d, w);
}

// Every int8 value inside one window (the ring full), and a long vector with a long window.
TEST_F(Nwise, WindowKernelNarrowRing) {
    std::vector<int8_t> ramp;
    for (int k = 0; k < 3; k++)
        for (int v = -128; v <= 127; v++) ramp.push_back((int8_t)(k == 1 ? -v - 1 : v));
    check_window(ET_INT8, ramp, 300);
    std::vector<int8_t> big(100000);
    uint32_t s = 12345;
    for (auto &v : big) v = (int8_t)((s = s * 1103515245u + 12345u) >> 24);
    check_window(ET_INT8, big, 1000);
}

TEST_F(Nwise, PairwiseResultTypes) {
    struct {
        int code, type;
        std::vector<int32_t> items;
        int result_type;
        std::vector<double> want;
    } cases[] = {
        {TK_MINUS, ET_INT8, {1, 4, 9}, ET_INT16, {-3, -5}},
        {TK_PLUS, ET_INT8, {127, 127}, ET_INT16, {254}},
        {TK_CEILING, ET_INT8, {1, 5, 2}, ET_INT16, {5, 5}},
        {TK_PLUS, ET_INT16, {32767, 32767}, ET_INT32, {65534}},
        {TK_TIMES, ET_INT32, {65536, 65536}, ET_DOUBLE, {4294967296.0}},
        {TK_FLOOR, ET_INT32, {7, -2, 3}, ET_DOUBLE, {-2, -2}},
        {TK_LESS, ET_INT16, {1, 2, 2, 1, 5, 6, 7, 8, 9, 1}, ET_BOOL, {1, 0, 0, 1, 1, 1, 1, 1, 0}},
    };
    for (auto &c : cases) {
        Word *v = ws_alloc_array(c.type, 1, (Word)c.items.size());
        v[3] = (Word)c.items.size();
        for (size_t i = 0; i < c.items.size(); i++) {
            void *d = ws_array_data(v);
            if (c.type == ET_INT8) static_cast<int8_t *>(d)[i] = (int8_t)c.items[i];
            if (c.type == ET_INT16) static_cast<int16_t *>(d)[i] = (int16_t)c.items[i];
            if (c.type == ET_INT32) static_cast<int32_t *>(d)[i] = c.items[i];
        }
        Rarg() = ws_word(v);
        PFUNCTION() = c.code;
        ASSERT_EQ(op_pairwise_reduce((uint64_t)c.code), 1);
        Word *r = ws_ptr(Rslt());
        EXPECT_EQ(ws_elem_type(r), c.result_type) << c.code;
        ASSERT_EQ((size_t)r[3], c.want.size());
        for (size_t i = 0; i < c.want.size(); i++) {
            const void *d = ws_array_data(r);
            double got = c.result_type == ET_INT16 ? static_cast<const int16_t *>(d)[i]
                       : c.result_type == ET_INT32 ? static_cast<const int32_t *>(d)[i]
                       : c.result_type == ET_DOUBLE ? static_cast<const double *>(d)[i]
                       : (static_cast<const uint8_t *>(d)[i / 8] >> (7 - i % 8)) & 1;
            EXPECT_EQ(got, c.want[i]) << c.code << " item " << i;
        }
        EXPECT_EQ(Rarg(), 0);
        sf_reg_drop(REG_RSLT);
    }
}

// Boolean neighbours across byte boundaries, for every Boolean function, against the bits.
TEST_F(Nwise, PairwiseBooleanBits) {
    std::vector<uint8_t> bits = {0xB3, 0x5C, 0xE1};  // 21 items used
    const int n = 21;
    auto bit = [&](int i) { return (bits[(size_t)i / 8] >> (7 - i % 8)) & 1; };
    for (int code : {TK_TIMES, TK_CEILING, TK_FLOOR, TK_OR, TK_AND, TK_NOR, TK_NAND, TK_LESS, TK_LESS_EQ, TK_EQUAL,
                     TK_GREATER_EQ, TK_GREATER, TK_NOT_EQUAL}) {
        Word *v = ws_alloc_array(ET_BOOL, 1, n);
        v[3] = n;
        memcpy(ws_array_data(v), bits.data(), bits.size());
        Rarg() = ws_word(v);
        ASSERT_EQ(op_pairwise_reduce((uint64_t)code), 1);
        const uint8_t *r = reinterpret_cast<const uint8_t *>(ws_array_data(ws_ptr(Rslt())));
        for (int i = 0; i + 1 < n; i++) {
            int a = bit(i), b = bit(i + 1);
            int want = code == TK_TIMES || code == TK_FLOOR || code == TK_AND ? a & b
                     : code == TK_CEILING || code == TK_OR ? a | b
                     : code == TK_NOR ? !(a | b) : code == TK_NAND ? !(a & b)
                     : code == TK_LESS ? a < b : code == TK_LESS_EQ ? a <= b : code == TK_EQUAL ? a == b
                     : code == TK_GREATER_EQ ? a >= b : code == TK_GREATER ? a > b : a != b;
            EXPECT_EQ((r[i / 8] >> (7 - i % 8)) & 1, want) << code << " item " << i;
        }
        EXPECT_EQ(r[2] & 0x0F, 0) << "the last byte's unused bits";
        sf_reg_drop(REG_RSLT);
    }
}

// A declined call changes nothing.
TEST_F(Nwise, PairwiseDeclines) {
    set_vector<double>(ET_DOUBLE, {1, 2, 4});
    Word x = Rarg();
    EXPECT_EQ(op_pairwise_reduce(TK_DIVIDE), 0);
    EXPECT_EQ(op_pairwise_reduce(TK_EQUAL), 0);
    EXPECT_EQ(op_pairwise_reduce(TK_COMMA), 0);
    EXPECT_EQ(Rarg(), x);
    EXPECT_EQ(Rslt(), 0);
    sf_reg_drop(REG_RARG);
}

using NwiseLines = CensusLines;

TEST_F(NwiseLines, GeneralLoop) {
    struct {
        std::u16string line;
        const char *shown;
    } cases[] = {
        {u"3{⍺+⍵}/1 2 3 4 5", "6 9 12\n"},
        {u"¯3{⍺-⍵}/1 4 9 16 25", "6 11 18\n"},
        {u"2{⍺,⍵}/'abc'", " ab  bc \n"},
        {u"3-/1 4 9 16", "6 11\n"},
        {u"2÷/1 2 4", "0.5 0.5\n"},
        {u"3⌈/[1]3 2⍴⍳6", "5 6\n"},
        {u"3≠/[1]3 2⍴1 0 1 1 0 1", "0 0\n"},
        {u"2+/[2]2 3 2⍴⍳12", " 4  6\n 8 10\n\n16 18\n20 22\n"},
        {u"0×/2 3⍴⍳6", "1 1 1 1\n1 1 1 1\n"},
        {u"⍴4{⍺+⍵}/1 2 3", "0\n"},
    };
    for (auto &c : cases) {
        HarnessRun r = harness_run({c.line});
        std::string text(c.line.begin(), c.line.end());
        EXPECT_EQ(r.output, c.shown) << text;
        EXPECT_TRUE(r.errors.empty()) << text;
        EXPECT_EQ(census_faults(), 0) << text;
    }
}

TEST_F(NwiseLines, Errors) {
    struct {
        std::u16string line;
        uint32_t number;
        int32_t line_no;
    } cases[] = {
        {u"5+/1 2 3", EN_LENGTH, NWL_MODEL_LENGTH},
        {u"2+/5", EN_RANK, NWL_MODEL_RANK},
        {u"1 2+/3 4", EN_LENGTH, NWL_LEFT_LENGTH},
        {u"2⌈/'abc'", EN_DOMAIN, NWL_WINDOW_TYPE},
        {u"2{⍺+⍵}/5", EN_RANK, NWL_MODEL_RANK},
        {u"2{⍺+⍵}/⊂1 2", EN_RANK, NWL_RANK},
        {u"5{⍺+⍵}/(1 2)(3 4)", EN_LENGTH, NWL_LENGTH},
        {u"2.5+/1 2 3", EN_DOMAIN, 0},
        {u"2+/1E308 1E308", EN_DOMAIN, NWL_PAIR_PLUS},
        {u"2+/⍬", EN_LENGTH, NWL_PAIR_EMPTY},
        {u"2{⍺÷⍵}/1 0", EN_DOMAIN, 0},
        {u"0{⍺+⍵}/1 2", EN_DOMAIN, 0},
    };
    for (auto &c : cases) {
        HarnessRun r = harness_run({c.line});
        std::string text(c.line.begin(), c.line.end());
        ASSERT_EQ(r.errors.size(), 1u) << text;
        EXPECT_EQ(r.errors[0].number, c.number) << text;
        if (c.line_no) {
            EXPECT_EQ(r.errors[0].line, c.line_no) << text;
        }
        EXPECT_EQ(census_faults(), 0) << text;
        ws_check(2);
    }
}

}  // namespace
