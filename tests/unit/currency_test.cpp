// COM currency values as decimal scalars: the coefficient is the count, the exponent −4.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "com/currency.h"
#include "decimal/decimal.h"
#include "testheap.h"

namespace {

struct Currency : ::testing::Test {
    LocalRoot held;
    void SetUp() override {
        testheap_init();
        reg_ctx_clear();
        testheap_make_constants(false);
        roots_link(&held);
    }
    void TearDown() override {
        slot_release(&held.value);
        roots_unlink(&held);
        testheap_free();
    }
};

TEST_F(Currency, KeepsEveryDigitWithExponentMinusFour) {
    struct Case {
        int64_t value;
        const char *text;  // decQuadToString of the result: four places show the exponent
    } cases[] = {
        {12345, "1.2345"},
        {-1, "-0.0001"},
        {0, "0.0000"},
        {15000, "1.5000"},
        {INT64_MAX, "922337203685477.5807"},
        {INT64_MIN, "-922337203685477.5808"},
    };
    for (const Case &c : cases) {
        slot_release(&held.value);
        Word *z = currency_to_decimal(&held.value, c.value);
        ASSERT_EQ(held.value, ws_word(z));
        EXPECT_EQ(ws_elem_type(z), ET_DEC128);
        EXPECT_EQ(ws_rank(z), 0u);
        decQuad d;
        memcpy(&d, ws_array_data(z), sizeof d);
        char text[DECQUAD_String];
        decQuadToString(&d, text);
        EXPECT_STREQ(text, c.text) << c.value;
    }
}

}  // namespace
