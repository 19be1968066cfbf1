// Names looked up for printing: invalid and unknown names, variables, spaces, and a function
// opened in an editor that print_release_name closes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/printname.h"
#include "names/symtab.h"
#include "editor/wintable.h"
#include "ideharness.h"

struct PrintName : ::testing::Test {
    void SetUp() override { ideharness_begin(); }
    void TearDown() override {
        print_release_name();
        ideharness_end();
    }
    static PrintNameInfo *look(const std::u16string &name) { return print_lookup_name(name.data(), (int64_t)name.size()); }
};

TEST_F(PrintName, NamesAndWhatTheyHold) {
    harness_run({u"v←'abc'", u"ns←⎕NS ''", u"ns.w←1 2", u"⎕FX 'f' 'x←1'"});
    for (const char16_t *bad : {u"", u"1x", u"a b", u"nothing"}) {
        PrintNameInfo *info = look(bad);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->gui_class, -1) << (const char *)bad;
        EXPECT_EQ(info->opened, 0);
    }
    PrintNameInfo *info = look(u"v");
    EXPECT_EQ(info->gui_class, 1);
    ASSERT_TRUE(info->kind);
    EXPECT_GT(std::char_traits<char16_t>::length(info->kind), 0u);
    EXPECT_EQ(std::u16string(info->name), u"v");
    info = look(u"ns");
    EXPECT_EQ(info->gui_class, 45);
    EXPECT_EQ(std::u16string(info->kind), u"NameSpace");
    EXPECT_EQ(look(u"ns.w")->gui_class, 1) << "a dotted name is walked";
    // A function opens an editor for the printer; releasing the record closes it.
    info = look(u"f");
    EXPECT_EQ(info->opened, 1);
    EXPECT_GE(jwm_row_of_id(info->window), 1);
    EXPECT_EQ(ideharness_ids().size(), 2u);
    print_release_name();
    EXPECT_EQ(ideharness_ids().size(), 1u);
}

// Closing the printer's editor lets go of the name: a later editor that takes the freed id is
// not taken for the function's, and the function opens an editor of its own.
TEST_F(PrintName, ReleasingLetsGoOfTheName) {
    harness_run({u"⎕FX 'f' 'x←1'", u"g←'text'"});
    PrintNameInfo *info = look(u"f");
    ASSERT_EQ(info->opened, 1);
    int id = info->window;
    print_release_name();
    EXPECT_EQ(harness_symbol(u"f")[2] & SYMF_EDIT, 0u) << "no editor claims f";
    harness_run({u"⎕ED 'g'"});
    ASSERT_EQ(ideharness_ids(), (std::vector<int>{0, id})) << "g's editor takes the freed id";
    harness_run({u"⎕ED 'f'"});
    EXPECT_EQ(ideharness_ids().size(), 3u) << "f gets an editor of its own";
}
