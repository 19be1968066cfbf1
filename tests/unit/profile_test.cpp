// The profiler's snapshot arithmetic on hand-built trees (inclusive times and counts, one
// function called from two lines, recursion counted once in the flat profile), and the hooks
// leaving no record while the profiler is inactive.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "census_test.h"
#include "sysfns/profile.h"

namespace {

// A record with n closed lines, each of the given own time and one completed timing.
ProfileEntry *record(const char16_t *name, ProfileEntry *parent, int32_t calling_line, double own,
                     std::vector<double> line_times) {
    auto *r = static_cast<ProfileEntry *>(calloc(1, sizeof(ProfileEntry)));
    size_t n = std::char_traits<char16_t>::length(name) + 1;
    r->name = static_cast<char16_t *>(malloc(n * 2));
    memcpy(r->name, name, n * 2);
    r->calls = r->calls2 = 1;
    r->completed = 1;
    r->time = own;
    r->parent = parent;
    r->calling_line = calling_line;
    r->line_count = (int32_t)line_times.size();
    auto *lines = static_cast<ProfileLine *>(calloc(line_times.size() + 1, sizeof(ProfileLine)));
    for (size_t i = 0; i < line_times.size(); i++) {
        if (line_times[i] == 0) continue;
        lines[i].entries = lines[i].entries2 = lines[i].completed = 1;
        lines[i].time = line_times[i];
    }
    r->lines = lines;
    if (parent) {  // newest first, as the hooks link them
        r->next = parent->first_child;
        parent->first_child = r;
    }
    return r;
}

TEST(Profile, InclusiveTimesOfOneFunctionCalledFromTwoLines) {
    ProfileEntry *f = record(u"#.f", nullptr, -1, 1.0, {0, 0, 0, 2.0, 0, 3.0});
    record(u"#.g", f, 3, 0.5, {});
    record(u"#.g", f, 5, 0.25, {});
    prof_install(f, false);
    std::vector<ProfRow> tree;
    prof_rows(true, 0, tree);
    ASSERT_EQ(tree.size(), 5u);
    struct {
        int32_t depth, line;
        const char16_t *name;
        double own_ms, incl_ms;
        int32_t completed, incl_completed;
    } want[] = {
        {0, -1, u"#.f", 6000, 6750, 3, 5},
        {1, 3, u"#.f", 2000, 2500, 1, 2},
        {2, -1, u"#.g", 500, 500, 1, 1},
        {1, 5, u"#.f", 3000, 3250, 1, 2},
        {2, -1, u"#.g", 250, 250, 1, 1},
    };
    for (size_t i = 0; i < 5; i++) {
        EXPECT_EQ(tree[i].depth, want[i].depth) << i;
        EXPECT_EQ(tree[i].line, want[i].line) << i;
        EXPECT_EQ(std::u16string(tree[i].name), want[i].name) << i;
        EXPECT_DOUBLE_EQ(tree[i].own_ms, want[i].own_ms) << i;
        EXPECT_DOUBLE_EQ(tree[i].incl_ms, want[i].incl_ms) << i;
        EXPECT_EQ(tree[i].completed, want[i].completed) << i;
        EXPECT_EQ(tree[i].incl_completed, want[i].incl_completed) << i;
    }
    std::vector<ProfRow> data;
    prof_rows(false, 0, data);
    ASSERT_EQ(data.size(), 4u) << "g once, then f with its two lines";
    EXPECT_EQ(std::u16string(data[0].name), u"#.g");
    EXPECT_EQ(data[0].calls, 2);
    EXPECT_DOUBLE_EQ(data[0].incl_ms, 750);
    EXPECT_EQ(std::u16string(data[1].name), u"#.f");
    EXPECT_EQ(data[1].line, -1);
    EXPECT_EQ(data[2].line, 3);
    EXPECT_EQ(data[3].line, 5);
    prof_clear();
    EXPECT_EQ(prof_top(), nullptr);
}

TEST(Profile, RecursionCountedOnceInData) {
    // f's line 2 calls f, whose line 2 calls f again.
    ProfileEntry *f = record(u"#.f", nullptr, -1, 1.0, {0, 0, 1.0});
    ProfileEntry *f2 = record(u"#.f", f, 2, 1.0, {0, 0, 1.0});
    record(u"#.f", f2, 2, 1.0, {});
    prof_install(f, false);
    std::vector<ProfRow> data;
    prof_rows(false, 0, data);
    ASSERT_EQ(data.size(), 2u);
    EXPECT_EQ(data[0].calls, 3);
    EXPECT_DOUBLE_EQ(data[0].own_ms, 5000) << "every record's own time";
    EXPECT_DOUBLE_EQ(data[0].incl_ms, 5000) << "the outermost record's inclusive time only";
    EXPECT_EQ(data[1].line, 2);
    EXPECT_DOUBLE_EQ(data[1].incl_ms, 4000) << "the outer activation's line 2 only";
    EXPECT_DOUBLE_EQ(data[1].own_ms, 2000);
    prof_clear();
}

TEST(Profile, OpenTimingsCloseAtTheSnapshot) {
    ProfileEntry *f = record(u"#.f", nullptr, -1, 0, {});
    f->open = 1;
    f->time = -10;  // opened at reading 10
    prof_install(f, false);
    std::vector<ProfRow> rows;
    prof_rows(true, 12.5, rows);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_DOUBLE_EQ(rows[0].own_ms, 2500);
    EXPECT_EQ(rows[0].completed, 1) << "completed counts only closed timings";
    prof_clear();
}

struct ProfileHooks : CensusLines {};

TEST_F(ProfileHooks, NoRecordWhileInactive) {
    prof_clear();
    harness_run({u"⎕FX 'r←f x' 'r←x+1' 'r←r×2'", u"d←{⍵+1}", u"f d 1"});
    EXPECT_EQ(prof_top(), nullptr);
    EXPECT_FALSE(prof_active);
    HarnessRun r = harness_run({u"⎕PROFILE 'start' 'none'", u"f d 1", u"⎕PROFILE 'stop'",
                                u"⊃⍴⎕PROFILE 'data'", u"⎕PROFILE 'clear'"});
    EXPECT_EQ(r.output, "6\n5\n") << "f with its two lines, and d with its line";
    EXPECT_EQ(prof_top(), nullptr);
}

}  // namespace
