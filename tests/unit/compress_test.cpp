// Compression services: the three forms of every method, the type flags and the shrunk result,
// expanding with and without a length, arrays through the encoded payload, and damaged data.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "census.h"
#include "census_test.h"
#include "harness.h"
#include "interchange/compress.h"
#include "memory/regs.h"
#include "names/symtab.h"
#include "search/match.h"
#include "testheap.h"

namespace {

struct Compress : CensusLines {};

Word *bytes_array(const std::vector<int8_t> &v) {
    std::vector<int64_t> items(v.begin(), v.end());
    return testheap_int_array(ET_INT8, items);
}

std::vector<int8_t> bytes(Word v) {
    Word *p = ws_ptr(v);
    const int8_t *d = reinterpret_cast<const int8_t *>(ws_array_data(p));
    return std::vector<int8_t>(d, d + ws_array_count(p));
}

std::vector<int8_t> repetitive(size_t n) {
    std::vector<int8_t> v(n);
    for (size_t i = 0; i < n; i++) v[i] = (int8_t)(i % 7 * 3);
    return v;
}

// A block holds exactly the words its array needs.
bool shrunk(Word v) {
    const Word *p = ws_ptr(v);
    return -p[0] == ws_array_words(ws_elem_type(p), ws_rank(p), ws_array_count(p));
}

TEST_F(Compress, FormsOfEveryMethodRoundTrip) {
    std::vector<int8_t> data = repetitive(5000);
    for (int method = 1; method <= 3; method++) {
        for (int form : {ZIP_RAW, ZIP_ONE_VECTOR, ZIP_TWO_ITEMS}) {
            SCOPED_TRACE(testing::Message() << "method " << method << " form " << form);
            Held src(bytes_array(data)), packed, back;
            zip_compress_array(src.slot(), packed.slot(), method, form, ZIP_NONE);
            Word *p = ws_ptr(packed.root.value);
            if (form == ZIP_TWO_ITEMS) {
                ASSERT_EQ(ws_kind(p), BK_NESTED);
                const Word *h = ws_ptr(ws_array_data(p)[0]), *d = ws_ptr(ws_array_data(p)[1]);
                EXPECT_EQ(h[2] & TF_KEEP_TYPE, 0) << "the header item may be squeezed";
                EXPECT_NE(d[2] & TF_KEEP_TYPE, 0);
                EXPECT_EQ(ws_array_count(h), ZIP_HEADER_BYTES);
                EXPECT_TRUE(shrunk(ws_array_data(p)[1]));
                EXPECT_LT(ws_array_count(d), 500);
            } else {
                EXPECT_NE(p[2] & TF_KEEP_TYPE, 0);
                EXPECT_TRUE(shrunk(packed.root.value));
            }
            if (form == ZIP_ONE_VECTOR) {
                std::vector<int8_t> b = bytes(packed.root.value);
                EXPECT_EQ(b[0], 8);
                EXPECT_EQ((uint8_t)b[1], ZIP_MAGIC);
                EXPECT_EQ(b[2], method);
                EXPECT_EQ(b[3], 0);
                EXPECT_EQ(((uint8_t)b[6] << 8) | (uint8_t)b[7], 5000);
            }
            int expand = form == ZIP_RAW ? -method : 0;
            int64_t length = form == ZIP_RAW ? 5000 : ZIP_NONE;
            zip_compress_array(packed.slot(), back.slot(), expand, form, length);
            EXPECT_EQ(bytes(back.root.value), data);
        }
    }
}

// Without a length the first guess is twice the compressed length, doubled until the output
// fits; an exact length that is wrong either way is refused.
TEST_F(Compress, GuessDoublesAndExactLengthIsExact) {
    std::vector<int8_t> data = repetitive(200000);
    for (int method = 1; method <= 3; method++) {
        SCOPED_TRACE(method);
        Held src(bytes_array(data)), packed, back;
        zip_compress_array(src.slot(), packed.slot(), method, ZIP_RAW, ZIP_NONE);
        ASSERT_LT(ws_array_count(ws_ptr(packed.root.value)) * 8, 200000) << "several doublings";
        zip_decompress_array(packed.slot(), back.slot(), method, ZIP_RAW, ZIP_NONE);
        EXPECT_EQ(bytes(back.root.value), data);
        EXPECT_TRUE(shrunk(back.root.value));
        for (int64_t wrong : {199999, 200001}) {
            AplErr e = apl_catch([&] { zip_decompress_array(packed.slot(), back.slot(), method, ZIP_RAW, wrong); });
            EXPECT_EQ(e.number, (uint32_t)EN_DOMAIN) << wrong;
            EXPECT_EQ(e.detail, ZD_DATA_OR_LEFT) << wrong;
        }
    }
}

// Arrays that are not byte vectors travel encoded, and come back as themselves.
TEST_F(Compress, ArraysThroughTheEncodedPayload) {
    harness_run({u"a←(1 2 3)'abc'(2 2⍴0.5)(0⍴⊂'xy')"});
    Word a = harness_symbol(u"a")[SYM_VALUE];
    ws_add_ref(a);
    Held value(ws_ptr(a));
    for (int method = 1; method <= 3; method++) {
        Held packed, back;
        zip_compress_array(value.slot(), packed.slot(), method, ZIP_ONE_VECTOR, ZIP_NONE);
        EXPECT_EQ(bytes(packed.root.value)[3], 1) << "the encoded flag";
        zip_decompress_array(packed.slot(), back.slot(), 0, ZIP_ONE_VECTOR, ZIP_NONE);
        EXPECT_EQ(arrays_match(value.root.value, back.root.value), 1) << method;
    }
    Held raw;
    AplErr e = apl_catch([&] { zip_compress_array(value.slot(), raw.slot(), 1, ZIP_RAW, ZIP_NONE); });
    EXPECT_EQ(e.detail, ZD_RIGHT) << "raw data must be bytes";
}

// Damaged and random data give a result or an error of the kinds the services raise, and never
// read or write outside their buffers.
TEST_F(Compress, DamagedDataNeverCrashes) {
    std::mt19937 rng(1234);
    std::vector<std::vector<int8_t>> good;
    for (int method = 1; method <= 3; method++) {
        Held src(bytes_array(repetitive(3000))), packed;
        zip_compress_array(src.slot(), packed.slot(), method, ZIP_ONE_VECTOR, ZIP_NONE);
        good.push_back(bytes(packed.root.value));
    }
    int results = 0, errors = 0;
    for (int round = 0; round < 10000; round++) {
        std::vector<int8_t> v;
        if (round % 2) {
            v = good[(size_t)round % 3];
            int flips = 1 + (int)(rng() % 4);
            for (int f = 0; f < flips; f++) v[rng() % v.size()] ^= (int8_t)(1 << (rng() % 8));
        } else {
            v.resize(rng() % 64);
            for (auto &b : v) b = (int8_t)rng();
        }
        int method = (int)(rng() % 4);
        Held src(bytes_array(v)), out;
        AplErr e = apl_catch([&] {
            zip_decompress_array(src.slot(), out.slot(), method, method ? ZIP_RAW : ZIP_ONE_VECTOR,
                                 method && rng() % 2 ? 3000 : ZIP_NONE);
        });
        if (!e.raised) {
            results++;
            continue;
        }
        errors++;
        EXPECT_TRUE(e.number == EN_DOMAIN || e.number == EN_LIMIT || e.number == EN_WS_FULL ||
                    e.number == EN_RANK || e.number == EN_LENGTH)
            << "round " << round << ": error " << e.number;
    }
    EXPECT_GT(errors, 0);
    EXPECT_GT(results, 0);
}

// The trapped form answers the error number of a failing compression and leaves the result
// slot and the local-root chain as they were; a compression that works fills the slot.
TEST_F(Compress, TrappedAnswersTheErrorNumber) {
    testheap_real_free();
    testheap_real_init(8 << 20);
    ws_init_clear();
    err_main_started = 1;
    {
        Held small(bytes_array(repetitive(1000))), big(bytes_array(std::vector<int8_t>(5 << 20, 7)));
        Held result(bytes_array({1, 2, 3}));
        Word before = result.root.value;
        LocalRoot *head = roots_head;
        EXPECT_EQ(zip_array_trapped(big.slot(), result.slot(), 1), (int)EN_WS_FULL) << "no room for the result";
        EXPECT_EQ(roots_head, head);
        EXPECT_EQ(result.root.value, before);
        EXPECT_EQ(zip_array_trapped(small.slot(), result.slot(), 7), (int)EN_DOMAIN);
        EXPECT_EQ(result.root.value, before);
        EXPECT_EQ(zip_array_trapped(small.slot(), result.slot(), 1), 0);
        Held back;
        zip_decompress_array(result.slot(), back.slot(), 0, ZIP_ONE_VECTOR, ZIP_NONE);
        EXPECT_EQ(bytes(back.root.value), repetitive(1000));
    }
    err_main_started = 0;
    ws_check(2);
}

// Method 1 on bytes that are not LZ4 is refused without reading outside the input.
TEST_F(Compress, NotLz4IsRefused) {
    Held src(bytes_array({-1, -1, -1, -1, 5, 6, 7})), out;
    AplErr e = apl_catch([&] { zip_decompress_array(src.slot(), out.slot(), 1, ZIP_RAW, 100); });
    EXPECT_EQ(e.number, (uint32_t)EN_DOMAIN);
    EXPECT_EQ(e.detail, ZD_DATA_OR_LEFT);
}

}  // namespace
