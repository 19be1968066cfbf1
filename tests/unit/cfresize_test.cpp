// Compaction for ⎕FRESIZE: the address tree of journaled compaction against a model, journaled
// compaction (one hole, where a block goes, a small table), the sweep of unjournaled files
// (nothing to move, a forged free block), a failed write, and crashes at every moment of both.
#include <gtest/gtest.h>

#include <dirent.h>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "cf_fixture.h"
#include "cf_filecheck.h"
#include "crash_harness.h"
#include "files/component/addrtree.h"
#include "files/component/cfjournal.h"
#include "files/component/cfresize.h"
#include "harness.h"
#include "testfiles.h"

namespace {

// ---- The address tree ----

struct TreeCheck {
    AddrTree *t;
    std::vector<uint64_t> keys;
    std::string fault;
    // Height of the subtree at record n, keys in order, balances true.
    int height(uint64_t n, int level) {
        if (!n) return 0;
        if (level > 64) {
            fault = "too deep";
            return 0;
        }
        AddrRecord &r = t->pool[n - 1];
        int hl = height(r.left, level + 1);
        keys.push_back(r.address);
        int hr = height(r.right, level + 1);
        if (r.balance != hr - hl || hr - hl > 1 || hl - hr > 1) fault = "balance";
        return 1 + std::max(hl, hr);
    }
    std::string run() {
        keys.clear();
        height(t->root, 0);
        for (size_t i = 1; i < keys.size(); i++)
            if (keys[i - 1] >= keys[i]) fault = "order";
        if (keys.size() != t->count) fault = "count";
        return fault;
    }
};

TEST(AddrTree, RandomInsertsAndRemovesKeepTheAvlInvariants) {
    std::vector<AddrRecord> pool(600);
    AddrTree t = {pool.data(), pool.size(), 0, 0, 0, 0};
    std::set<uint64_t> model;
    std::mt19937_64 rng(80);
    for (int step = 0; step < 4000; step++) {
        uint64_t a = (rng() % 1000 + 1) * 8;
        if (rng() % 3 && !model.count(a)) {
            addr_tree_insert(&t, a, a / 2);
            model.insert(a);
        } else {
            EXPECT_EQ(addr_tree_remove(&t, a), (int)model.erase(a));
        }
        TreeCheck c{&t, {}, {}};
        ASSERT_EQ(c.run(), "") << "step " << step;
        ASSERT_EQ(std::vector<uint64_t>(model.begin(), model.end()), c.keys) << "step " << step;
    }
    // The walk visits in address order with the parent words and a running counter.
    std::vector<uint64_t> seen;
    uint64_t n = addr_tree_walk(
        &t,
        [](AddrTree *, AddrRecord *r, uint64_t counter, void *context) {
            static_cast<std::vector<uint64_t> *>(context)->push_back(r->address);
            EXPECT_EQ(r->parent, r->address / 2);
            return counter + 1;
        },
        0, &seen);
    EXPECT_EQ(n, model.size());
    EXPECT_EQ(seen, std::vector<uint64_t>(model.begin(), model.end()));
}

TEST(AddrTree, AFullPoolKeepsTheLowestAddresses) {
    AddrRecord pool[4];
    AddrTree t = {pool, 4, 0, 0, 0, 0};
    for (uint64_t a : {40, 10, 30, 20}) addr_tree_insert(&t, a, 0);
    addr_tree_insert(&t, 50, 0);  // above the highest: not taken
    addr_tree_insert(&t, 5, 0);   // below: replaces 40
    addr_tree_insert(&t, 25, 0);  // replaces 30
    TreeCheck c{&t, {}, {}};
    EXPECT_EQ(c.run(), "");
    EXPECT_EQ(c.keys, (std::vector<uint64_t>{5, 10, 20, 25}));
    EXPECT_EQ(addr_tree_find(&t, 30), nullptr);
    ASSERT_NE(addr_tree_find(&t, 25), nullptr);
}

// ---- Files ----

class CfResize : public CfFilesTest {
protected:
    void SetUp() override {
        harness_begin();
        dir = test_temp_dir("cfresize");
    }
    void TearDown() override {
        cf_untie_all();
        cf_test_hook = nullptr;
        cf_compact_alloc = [](uint64_t n) { return malloc((size_t)n); };
        crash::kill_at = 0;
        crash::kill_point = 0;
        crash::inject = nullptr;
        harness_end();
    }
    // Runs lines that must not fail.
    void ok(const std::vector<std::string> &lines) {
        HarnessRun r = run(lines);
        for (auto &e : r.errors) ADD_FAILURE() << "line " << e.input << ": error " << e.number << " detail " << e.detail;
    }
    // A file of level j (checksummed when j is not 0) whose component k holds k,k⍴k, k from 1
    // to n.
    void make(const std::string &name, int j, int n) {
        std::string create = "(⎕FCREATE⍠('J' " + std::to_string(j) + ")('C' " + std::to_string(j ? 1 : 0) + "))";
        ok({quoted(name) + " " + create + " 1", "{(⍵,⍵⍴⍵) ⎕FAPPEND 1}¨⍳" + std::to_string(n), "⎕FUNTIE 1"});
    }
    // Every component k from first to next-1 holds k,k⍴k, or k,(2×k)⍴k where k is one of
    // the numbers of replaced (APL text): "" or what failed (the file is tied as 1 and untied).
    std::string check_components(const std::string &name, const std::string &replaced = "⍬") {
        HarnessRun t = run({quoted(name) + " ⎕FTIE 1"});
        if (!t.errors.empty()) return "tie: error " + std::to_string(t.errors[0].number);
        HarnessRun r = run({"R←" + replaced, "∧/{(⍵,(⍵×1+⍵∊R)⍴⍵)≡⎕FREAD 1 ⍵}¨(¯1+⊃⎕FSIZE 1)↓⍳¯1+2⊃⎕FSIZE 1",
                            "⎕FUNTIE 1"});
        if (!r.errors.empty()) return "error " + std::to_string(r.errors[0].number);
        return r.output == "1\n" ? "" : "a component is wrong";
    }
    // Holes where the listed components were: each is written elsewhere, twice as long.
    void holes(const std::string &name, const std::string &numbers) {
        ok({quoted(name) + " ⎕FTIE 1", "{(⍵,(2×⍵)⍴⍵) ⎕FREPLACE 1 ⍵}¨" + numbers, "⎕FUNTIE 1"});
    }
    std::string resize(const std::string &name) {
        HarnessRun r = run({quoted(name) + " ⎕FTIE 1", "⎕FRESIZE 1", "⎕FUNTIE 1"});
        return r.errors.empty() ? "" : "error " + std::to_string(r.errors[0].number) + " detail " +
                                           std::to_string(r.errors[0].detail);
    }
};

// After compaction: every component, the whole check, one free block (the tail), the file cut
// after its record.
void expect_compact(const std::string &path) {
    std::string b = read_file(path);
    FileCheck c(b);
    EXPECT_EQ(c.run(), "");
    ASSERT_EQ(c.by_address.size(), 1u) << "only the tail is free";
    EXPECT_EQ(b.size(), c.by_address.begin()->first + 48);
}

// The tail block's address, from the free tree.
uint64_t tail_of(const std::string &b) {
    FileCheck c(b);
    EXPECT_EQ(c.run(), "");
    return c.by_address.empty() ? 0 : c.by_address.rbegin()->first;
}

TEST_F(CfResize, JournaledOneHoleAtTheStart) {
    make("h", 1, 40);
    ok({quoted("h") + " ⎕FTIE 1", "⎕FDROP 1 1", "⎕FUNTIE 1"});
    uint64_t before = read_file(file("h")).size();
    EXPECT_EQ(resize("h"), "");
    EXPECT_EQ(check_components("h"), "");
    expect_compact(file("h"));
    EXPECT_LT(read_file(file("h")).size(), before);
}

// Where the first block above the hole goes: the hole when it fits exactly or leaves room for a
// free record, else the tail. The hole is where component 2 was; component 3's block follows.
TEST_F(CfResize, JournaledBlockGoesToTheHoleOrTheTail) {
    struct Case {
        int shorter;  // characters fewer in component 3 than in component 2
        bool into_hole;
    };
    const Case cases[] = {{0, true}, {56, true}, {8, false}, {48, false}};
    for (const Case &c : cases) {
        std::string name = "b" + std::to_string(c.shorter), b3 = "(" + std::to_string(1000 - c.shorter) + "⍴'b')";
        ok({quoted(name) + " (⎕FCREATE⍠('J' 1)) 1", "'x' ⎕FAPPEND 1", "(1000⍴'a') ⎕FAPPEND 1", b3 + " ⎕FAPPEND 1",
            "(⍳10) ⎕FAPPEND 1", "⎕FUNTIE 1"});
        FileCheck made(read_file(file(name)));
        ASSERT_EQ(made.run(), "");
        uint64_t a2 = made.components[2], a3 = made.components[3];
        uint64_t s2 = 24 + file_u32(made.b, a2), s3 = 24 + file_u32(made.b, a3);
        ASSERT_EQ(a2 + s2, a3) << "component 3 follows component 2";
        ASSERT_EQ(s2 - s3, (uint64_t)c.shorter);
        ok({quoted(name) + " ⎕FTIE 1", "(2000⍴'a') ⎕FREPLACE 1 2", "⎕FUNTIE 1"});
        uint64_t tail = tail_of(read_file(file(name)));
        // The file as the first committed move leaves it.
        int status = crash::crash_at_point(CF_HOOK_RESIZE_MOVE, [&] { run({quoted(name) + " ⎕FTIE 1", "⎕FRESIZE 1"}); });
        ASSERT_TRUE(WIFSIGNALED(status)) << c.shorter;
        FileCheck moved(read_file(file(name)));
        EXPECT_EQ(moved.run(), "") << c.shorter;
        if (c.into_hole) EXPECT_EQ(moved.components[3], a2) << c.shorter;
        else EXPECT_GE(moved.components[3], tail) << c.shorter;
        // Into the hole: the space after the block is free (its remainder, or its old place);
        // to the tail: the hole stays, grown by the block's old place.
        EXPECT_EQ(moved.by_address.count(a2 + s3), c.into_hole ? 1u : 0u) << c.shorter;
        EXPECT_EQ(moved.by_address.count(a2), c.into_hole ? 0u : 1u) << c.shorter;
        EXPECT_EQ(resize(name), "");
        expect_compact(file(name));
        ok({quoted(name) + " ⎕FTIE 1"});
        EXPECT_EQ(run({"('x'(2000⍴'a')" + b3 + "(⍳10))≡⎕FREAD¨1,¨⍳4", "⎕FUNTIE 1"}).output, "1\n");
    }
}

TEST_F(CfResize, JournaledSmallTableTakesMorePasses) {
    make("t", 1, 60);
    holes("t", "2×⍳29");
    EXPECT_EQ(resize("t"), "");
    int wide_passes = cf_compact_passes;
    EXPECT_EQ(check_components("t", "2×⍳29"), "");
    expect_compact(file("t"));
    make("u", 1, 60);
    holes("u", "2×⍳29");
    cf_compact_alloc = [](uint64_t) -> void * { return nullptr; };
    EXPECT_EQ(resize("u"), "");
    EXPECT_GT(cf_compact_passes, wide_passes);
    EXPECT_GT(cf_compact_passes, 1);
    EXPECT_EQ(check_components("u", "2×⍳29"), "");
    expect_compact(file("u"));
}

TEST_F(CfResize, SweepWithoutHolesOnlyCutsTheFile) {
    make("s", 0, 12);
    ok({quoted("s") + " ⎕FTIE 1", "⎕FDROP 1 ¯4", "⎕FUNTIE 1"});
    std::string before = read_file(file("s"));
    uint64_t tail = tail_of(before);
    ASSERT_GT(before.size(), tail + 48) << "the dropped end is free, the file still long";
    EXPECT_EQ(resize("s"), "");
    std::string after = read_file(file("s"));
    EXPECT_EQ(after.size(), tail + 48);
    EXPECT_EQ(after.compare(0, tail, before, 0, tail), 0) << "nothing moved";
    EXPECT_EQ(check_components("s"), "");
}

// An index slot forged to name a free block: refused before anything is written.
TEST_F(CfResize, SweepRefusesAForgedFreeBlock) {
    make("f", 0, 6);
    ok({quoted("f") + " ⎕FTIE 1", "(⍳100) ⎕FREPLACE 1 2", "⎕FUNTIE 1"});
    std::string b = read_file(file("f"));
    FileCheck c(b);
    ASSERT_EQ(c.run(), "");
    ASSERT_GE(c.by_address.size(), 2u) << "a hole where component 2 was";
    ASSERT_EQ(b[7], 1) << "one index level";
    uint64_t root = file_u64(b, 24), hole = c.by_address.begin()->first;
    uint32_t slot = file_u32(b, 8) + 4 - file_u32(b, 12);  // component 4's position
    uint64_t v = hole;
    memcpy(b.data() + root + 8 * slot, &v, 8);
    write_file(file("f"), b);
    HarnessRun r = run({quoted("f") + " ⎕FTIE 1", "⎕FRESIZE 1", "⎕FUNTIE 1"});
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0].number, 23u);
    EXPECT_EQ(r.errors[0].detail, CFD_COMPACT);
    EXPECT_EQ(read_file(file("f")), b) << "nothing written";
    EXPECT_TRUE(strays().empty());
}

// A write that fails halfway through journaled compaction: the error reaches APL, the file is
// consistent and compacts once the writes succeed again.
TEST_F(CfResize, JournaledWriteFailureLeavesAConsistentFile) {
    make("w", 1, 20);
    holes("w", "2×⍳9");
    crash::calls = 0;
    crash::inject = [](int point, int call) { return point == CF_HOOK_BEFORE_WRITE && call > 60 ? ENOSPC : 0; };
    cf_test_hook = crash::hook;
    HarnessRun r = run({quoted("w") + " ⎕FTIE 1", "⎕FRESIZE 1", "⎕FUNTIE 1"});
    cf_test_hook = nullptr;
    crash::inject = nullptr;
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_TRUE(r.errors[0].number == EN_FILE_FULL || r.errors[0].number == EN_FILE_SYSTEM_NO_SPACE) << r.errors[0].number;
    EXPECT_EQ(check_components("w", "2×⍳9"), "");
    EXPECT_EQ(resize("w"), "");
    EXPECT_EQ(check_components("w", "2×⍳9"), "");
    expect_compact(file("w"));
}

// Crashes at every write and after every committed move of a journaled compaction, and at
// every write, the sync and the rename of an exclusive unjournaled one.
TEST_F(CfResize, CrashAtEveryPoint) {
    for (int j : {1, 0}) {
        std::string name = "c" + std::to_string(j);
        make(name, j, 6);
        holes(name, "1 4");
        ok({quoted(name) + " ⎕FTIE 1", "⎕FDROP 1 ¯1", "⎕FUNTIE 1"});
        std::string original = read_file(file(name));
        auto body = [&] { run({quoted(name) + " ⎕FTIE 1", "⎕FRESIZE 1"}); };
        int points = crash::crash_points(body);
        ASSERT_GT(points, 10) << j;
        for (int n = 1; n <= points; n++) {
            write_file(file(name), original);
            int status = crash::crash_at(n, body);
            ASSERT_TRUE(WIFSIGNALED(status)) << j << " point " << n;
            ASSERT_EQ(check_components(name, "1 4"), "") << j << " point " << n;
            FileCheck c(read_file(file(name)));
            ASSERT_EQ(c.run(), "") << j << " point " << n;
            std::vector<std::string> s = strays();
            ASSERT_LE(s.size(), 1u) << j << " point " << n;
            for (const std::string &x : s) unlink((dir + "/" + x).c_str());
        }
    }
}

}  // namespace
