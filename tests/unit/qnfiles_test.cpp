// Native files: the default translate table as data, and the record operations other file
// functions use.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "files/qnfiles.h"
#include "harness.h"
#include "testfiles.h"
#include "testheap.h"

namespace {

TEST(NativeFiles, DefaultTableIsAPermutationWithItsInverse) {
    std::set<int> seen(DefaultXlateTable, DefaultXlateTable + 256);
    EXPECT_EQ(seen.size(), 256u);
    // Letters and digits keep their ASCII bytes at their ⎕AV positions.
    EXPECT_EQ(DefaultXlateTable[0x41], 'A');
    EXPECT_EQ(DefaultXlateTable[0x5A], 'Z');
    EXPECT_EQ(DefaultXlateTable[0x30], '0');
    ntie_xlate_init();
    const NativeTie &z = NativeTieTable[0];
    EXPECT_EQ(z.xlate, XLATE_DEFAULT);
    EXPECT_EQ(z.write_table, DefaultXlateTable);
    ASSERT_NE(z.read_table, nullptr);
    for (int p = 0; p < 256; p++) EXPECT_EQ(z.read_table[z.write_table[p]], p) << p;
}

class NativeTies : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        harness_begin();
        dir = test_temp_dir("ntie");
    }
    void TearDown() override {
        harness_run({u"⎕NUNTIE ⎕NNUMS"});
        harness_end();
    }
};

// The lookups and the record's write: position and cached size follow every write.
TEST_F(NativeTies, RecordOperations) {
    std::u16string name;
    for (char c : dir + "/r.dat") name += (char16_t)c;
    HarnessRun r = harness_run({u"'" + name + u"' ⎕NCREATE ¯5"});
    ASSERT_TRUE(r.errors.empty());
    EXPECT_EQ(ntie_find(-4), nullptr);
    EXPECT_EQ(ntie_find(5), nullptr);
    NativeTie *t = ntie_find(-5);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->size, 0);
    EXPECT_EQ(t->seekable, 1);
    EXPECT_EQ(ntie_write(t, "abcdef", 6), 6);
    EXPECT_EQ(t->position, 6);
    ntie_seek(t, 2);
    EXPECT_EQ(ntie_write(t, "XY", 2), 6);
    EXPECT_EQ(t->position, 4);
    EXPECT_EQ(ntie_file_size(t), 6);
    char bytes[8] = {};
    FILE *f = fopen((dir + "/r.dat").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(fread(bytes, 1, sizeof bytes, f), 6u);
    fclose(f);
    EXPECT_STREQ(bytes, "abXYef");
}

}  // namespace
