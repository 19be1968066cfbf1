// GUIDs: fresh version-4 values, their braced text and the text read back.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "host/com/guid.h"

namespace {

std::u16string guid_test_text(const ComGuid &g) {
    char16_t t[GUID_TEXT_UNITS];
    EXPECT_EQ(StringFromGUID2(g, t, GUID_TEXT_UNITS), GUID_TEXT_UNITS);
    return t;
}

}  // namespace

TEST(Guid, TextIsBracedUpperCaseGroupsOfTheFields) {
    ComGuid g = {0xB196B286, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
    char16_t t[40];
    for (char16_t &c : t) c = u'#';
    EXPECT_EQ(StringFromGUID2(g, t, 40), 39);
    EXPECT_EQ(std::u16string(t), u"{B196B286-BAB4-101A-B69C-00AA00341D07}");
    EXPECT_EQ(t[38], 0);
    EXPECT_EQ(t[39], u'#');  // nothing past the NUL
    EXPECT_EQ(StringFromGUID2(g, t, 38), 0);  // no room for the NUL
}

TEST(Guid, TextReadsBackInAnyCase) {
    ComGuid g, back;
    ASSERT_EQ(UuidCreate(&g), RPC_S_OK);
    std::u16string t = guid_test_text(g);
    ASSERT_EQ(CLSIDFromString(t.c_str(), &back), COM_S_OK);
    EXPECT_TRUE(com_guid_equal(g, back));
    ASSERT_EQ(CLSIDFromString(u"{b196b286-bab4-101a-B69c-00aa00341d07}", &back), COM_S_OK);
    EXPECT_TRUE(com_guid_equal(back, IID_IConnectionPoint));
}

TEST(Guid, MalformedTextIsClassStringError) {
    const char16_t *bad[] = {
        u"B196B286-BAB4-101A-B69C-00AA00341D07",     // no braces
        u"{B196B286-BAB4-101A-B69C-00AA00341D07",    // no closing brace
        u"{B196B286-BAB4-101A-B69C-00AA00341D0}",    // a digit short
        u"{B196B286-BAB4-101A-B69C-00AA00341D077}",  // a digit too many
        u"{B196B28G-BAB4-101A-B69C-00AA00341D07}",   // not hexadecimal
        u"{B196B286BBAB4-101A-B69C-00AA00341D07}",   // a dash missing
        u"{B196B286-BAB4-101A-B69C-00AA00341D07} ",  // trailing text
        u"",
    };
    for (const char16_t *t : bad) {
        ComGuid g;
        memset(&g, 0x55, sizeof g);
        EXPECT_EQ(CLSIDFromString(t, &g), CO_E_CLASSSTRING);
        ComGuid zero = {};
        EXPECT_TRUE(com_guid_equal(g, zero));
    }
    ComGuid g;
    EXPECT_EQ(CLSIDFromString(nullptr, &g), CO_E_CLASSSTRING);
}

TEST(Guid, FreshGuidsAreVersionFourAndDiffer) {
    std::set<std::u16string> seen;
    for (int i = 0; i < 8; i++) {
        ComGuid g;
        ASSERT_EQ(UuidCreate(&g), RPC_S_OK);
        std::u16string t = guid_test_text(g);
        EXPECT_EQ(t[15], u'4');  // the version digit
        EXPECT_NE(std::u16string(u"89AB").find(t[20]), std::u16string::npos);  // the variant
        seen.insert(t);
    }
    EXPECT_EQ(seen.size(), 8u);
}
