// The diagnostic record: property names, the help path, the message buffer, recording.
#include <gtest/gtest.h>

#include <cstring>

#include "census.h"
#include "census_test.h"
#include "display/dmx.h"
#include "err.h"
#include "scalar/sf.h"
#include "testheap.h"

namespace {

struct Dmx : ::testing::Test {
    void SetUp() override {
        testheap_real_init(64 << 20);
        sf_tables_init();
        ws_make_clear();
    }
    void TearDown() override {
        reg_release_all();
        EXPECT_EQ(census_faults(), 0);
        testheap_real_free();
    }
};

Word *chars16(const char16_t *s) {
    std::vector<int64_t> v;
    for (; *s; s++) v.push_back(*s);
    return testheap_int_array(ET_CHAR16, v);
}

TEST_F(Dmx, PropertyNamesAreExact) {
    struct { const char16_t *name; int number; } cases[] = {
        {u"EN", 2}, {u"en", -1}, {u"Message", 1}, {u"EM", 10}, {u"E", -1}, {u"ENX", 3},
        {u"InternalLocation", 4}, {u"Vendor", 9}, {u"Vendors", -1},
    };
    for (auto &c : cases) {
        Held h(chars16(c.name));
        EXPECT_EQ(sysprop_index(h.array()), c.number);
    }
    Held zero(testheap_int_array(ET_INT8, {0}));
    EXPECT_EQ(sysprop_index(zero.array()), -1);
    EXPECT_EQ(SysPropTable[0].name, nullptr);  // number 0 is never defined
    AplErr e = apl_catch([] { sysprop_value(dmx_thread_record(), 11); });
    EXPECT_EQ(e.number, (uint32_t)EN_DOMAIN);
    EXPECT_EQ(e.line, SYSPROP_LINE_NUMBER);
}

TEST_F(Dmx, HelpPathEscapesTheCategory) {
    char16_t buf[256];
    dmx_help_path(5, 2, buf, 256);
    EXPECT_EQ(std::u16string(buf), u"/dmx/16.0/%2eNETinterface/2");
    dmx_help_path(1, 1, buf, 256);
    EXPECT_EQ(std::u16string(buf), u"/dmx/16.0/General/1");
}

TEST_F(Dmx, RecordKeepsLongMessagesWhole) {
    char16_t text[301];
    for (int i = 0; i < 300; i++) text[i] = (char16_t)(u'a' + i % 26);
    text[300] = 0;
    dmx_record_error(EN_DOMAIN, 1, ((uint64_t)2 << 32) | 0, "/x/y/file.cpp", 77, 0, text);
    Word *r = dmx_thread_record();
    ASSERT_TRUE(r);
    EXPECT_EQ(r[DMX_EN], 11);
    EXPECT_EQ(r[DMX_ENX], 1);
    EXPECT_EQ(r[DMX_CATEGORY], 1);
    EXPECT_EQ(r[DMX_OS_CODE], 2);
    Word *m = ws_ptr(r[DMX_MESSAGE]);
    EXPECT_GE(ws_array_count(m), 301);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t *>(ws_array_data(m))), text);
    Held loc(sysprop_value(r, SP_LOCATION));
    Word *file = ws_ptr(ws_array_data(loc.array())[0]);
    EXPECT_EQ(ws_array_count(file), 8);  // "file.cpp"
    EXPECT_EQ(dmx_output_on_error(), 1u);
}

TEST_F(Dmx, HeldRecordIsNotOverwritten) {
    dmx_record_error(EN_LENGTH, 0, 0, "a", 1, 0, u"");
    Word *first = dmx_thread_record();
    Held keep(first);
    first[1]++;
    first[DMX_HOLD] = 1;
    dmx_record_error(EN_DOMAIN, 1, 0, "b", 2, 0, u"Divide by zero");
    EXPECT_NE(dmx_thread_record(), keep.array());
    EXPECT_EQ(keep.array()[DMX_EN], EN_LENGTH);
    EXPECT_EQ(dmx_thread_record()[DMX_EN], EN_DOMAIN);
}

// ⎕DMX.Message copies the record's text before its vector's allocation, which may move the
// record: copied after it, the text came from the message's old place.
struct DmxLines : CensusLines {};

TEST_F(DmxLines, MessageAcrossAMovingHeap) {
    census_expect_same_when_shifted({u"{0::⎕DMX.Message ⋄ (+⍠'X' 1)2}0", u"{0::⎕DMX.(EN Message) ⋄ ÷0}0"});
}

}  // namespace
