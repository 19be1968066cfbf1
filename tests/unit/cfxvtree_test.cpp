// External-array trees: freeing a tree gives back exactly its blocks, a deep tree frees without
// recursion, a write into one item leaves the rest of the tree in place, a write cut short
// keeps the old value and the locks and counts as they were, damaged trees are APL errors,
// a crash at any moment of a rewrite leaves a readable value, and the node caches drop one
// tie's entries.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "cf_fixture.h"
#include "crash_harness.h"
#include "files/component/cfcomp.h"
#include "files/component/cfxvtree.h"
#include "harness.h"
#include "memory/pockutil.h"
#include "memory/walks/wscheck.h"
#include "syserr.h"
#include "testfiles.h"

namespace {

// Free bytes in the address tree below a (the tail block included).
uint64_t free_below(uint64_t a) {
    if (!a) return 0;
    CfFreeNode n;
    if (!cf_free_node_peek(a, &n)) return 0;
    return n.size + free_below(n.link[0].left) + free_below(n.link[0].right);
}

// A value of three levels: a root of three items, each a vector of four vectors of 3000
// numbers (each leaf too large to share a component with its siblings).
const std::string THREE_LEVELS = "{(⊂⍵+⍳3000),(⊂⍵+⍳3000),(⊂⍵+⍳3000),⊂⍵+⍳3000}¨10000 20000 30000";

class CfXvTree : public CfFilesTest {
protected:
    void SetUp() override {
        harness_begin();
        xv_layer_install();
        dir = test_temp_dir("cfxvtree");
    }
    void TearDown() override {
        cf_test_hook = nullptr;
        crash::kill_at = 0;
        crash::inject = nullptr;
        run({"⎕EX 'v'"});
        cf_untie_all();
        harness_end();
    }
    void ok(const std::vector<std::string> &lines) {
        HarnessRun r = run(lines);
        for (auto &e : r.errors) ADD_FAILURE() << "line " << e.input << ": error " << e.number << " detail " << e.detail;
    }
    std::string xv_file() { return dir + "/v.QXV"; }
    // The tie of the external variable v.
    TieSlot *xv_tie() {
        for (TieSlot &t : TieTable)
            if (t.tie == -1) return &t;
        ADD_FAILURE() << "no external tie";
        return nullptr;
    }
    uint64_t header_word(int at) { return hdr_u64(&xv_tie()->hdr, at); }
    uint64_t free_space(TieSlot *t) {
        cf_current = t;
        uint64_t n = free_below(hdr_u64(&t->hdr, HO_FREE_BY_ADDRESS));
        cf_current = nullptr;
        return n;
    }
    // The 32-bit word at offset of the file as it is on disk.
    uint32_t disk_u32(uint64_t at) {
        std::string b = read_file(xv_file());
        uint32_t w = 0;
        if (at + 4 <= b.size()) memcpy(&w, b.data() + at, 4);
        return w;
    }
    void disk_put_u32(uint64_t at, uint32_t w) {
        int fd = open(xv_file().c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(pwrite(fd, &w, 4, (off_t)at), 4);
        close(fd);
    }
};

// Every block of a tree of three levels (a root node, three nodes, twelve leaves) is freed and
// nothing else: the free space afterwards is the free space before the value was written.
TEST_F(CfXvTree, FreeingATreeGivesBackExactlyItsBlocks) {
    ok({quoted("v") + " ⎕XT 'v'"});
    TieSlot *t = xv_tie();
    uint64_t before = free_space(t);
    ok({"v←" + THREE_LEVELS});
    ASSERT_LT(free_space(t), before);
    uint64_t root = header_word(HO_INDEX_ROOT);
    ASSERT_NE(root, 0u);
    uint64_t blocks = 0;
    uint32_t e = err_guarded([&] {
        cf_current = t;
        cf_op_begin(2);
        xv_free_tree(root, &blocks, xv_free_node, xv_free_leaf);
    });
    EXPECT_EQ(e, 0u);
    EXPECT_EQ(blocks, 16u);
    EXPECT_EQ(free_space(t), before);
    cf_current = t;
    cf_discard_tie();  // the file keeps its value
    cf_current = nullptr;
}

// A chain of 10 000 index nodes over one leaf: the walk keeps its pending nodes in a list of
// its own, so depth costs no machine stack, and the space comes back whole.
TEST_F(CfXvTree, ADeepTreeFreesWithoutRecursion) {
    ok({quoted("v") + " ⎕XT 'v'"});
    TieSlot *t = xv_tie();
    uint64_t before = free_space(t), top = 0, blocks = 0;
    const int DEPTH = 10000;
    uint32_t e = err_guarded([&] {
        cf_current = t;
        cf_op_begin(2);
        LocalRoot leaf;
        roots_link(&leaf, ws_word(pk_int_scalar(7)));
        uint64_t below = cf_component_write_new(&leaf.value, nullptr, 0xFFFFFFFEu, 0);
        slot_release(&leaf.value);
        roots_unlink(&leaf);
        for (int k = 0; k < DEPTH; k++) {
            uint32_t node[3] = {(uint32_t)-1, 0, (uint32_t)below};  // a nested scalar
            below = cf_alloc(sizeof node);
            cf_write_checked(below, node, sizeof node, CFD_WRITE_DATA);
        }
        top = below;
        xv_free_peak = 0;
        xv_free_tree(top, &blocks, xv_free_node, xv_free_leaf);
    });
    EXPECT_EQ(e, 0u);
    EXPECT_EQ(blocks, (uint64_t)DEPTH + 1);
    EXPECT_EQ(xv_free_peak, (uint64_t)DEPTH);
    EXPECT_EQ(free_space(t), before);
    cf_current = t;
    cf_discard_tie();
    cf_current = nullptr;
}

// Assigning one item writes a new subtree into that item's slot: the root node and the other
// items keep their offsets, and the value reads back with the change. So it is whether the
// variable's value is the one just written or one read back from the file (tied again).
TEST_F(CfXvTree, AnItemAssignmentRewritesOnlyThatSubtree) {
    for (bool read_back : {false, true}) {
        ok({quoted("v") + " ⎕XT 'v'", "v←" + THREE_LEVELS});
        if (read_back) ok({"⎕EX 'v'", quoted("v") + " ⎕XT 'v'", "≢v"});
        uint64_t root = header_word(HO_INDEX_ROOT);
        std::vector<uint32_t> before;
        for (int i = 0; i < 3; i++) before.push_back(disk_u32(root + 8 + 4 * i));
        ok({"v[2]←⊂'new' (⍳5000)"});
        EXPECT_EQ(header_word(HO_INDEX_ROOT), root) << read_back;
        EXPECT_EQ(disk_u32(root + 8), before[0]) << read_back;
        EXPECT_NE(disk_u32(root + 12), before[1]) << read_back;
        EXPECT_EQ(disk_u32(root + 16), before[2]) << read_back;
        EXPECT_EQ(header_word(HO_ACM_BLOCK), 0u) << read_back;
        HarnessRun r = run({"x←" + THREE_LEVELS, "x[2]←⊂'new' (⍳5000)", "v≡x", "⎕EX 'v'",
                            quoted("v") + " ⎕XT 'v'", "v≡x"});
        EXPECT_EQ(r.output, "1\n1\n") << read_back;  // ⎕EX's result is shy
        EXPECT_TRUE(r.errors.empty()) << read_back;
        ok({"⎕EX 'v'"});
        unlink(xv_file().c_str());
    }
}

// Assigning the variable its own value, or a value that shares every item with it, writes
// nothing: the file does not change.
TEST_F(CfXvTree, AnUnchangedValueWritesNothing) {
    ok({quoted("v") + " ⎕XT 'v'", "v←" + THREE_LEVELS, "⎕EX 'v'", quoted("v") + " ⎕XT 'v'"});
    std::string before = read_file(xv_file());
    ok({"v←v", "v←(⊂2⊃v)@2⊢v", "w←v", "v←w"});
    EXPECT_EQ(read_file(xv_file()), before);
}

// A write that fails halfway (here a write refused by the file system after the first pieces)
// leaves the old value readable, no update lock held, no tie current and the nested count as
// it was.
TEST_F(CfXvTree, AWriteCutShortKeepsTheOldValue) {
    ok({quoted("v") + " ⎕XT 'v'", "v←'old' (⍳4000) (⍳4000)"});
    int32_t nested = xv_nested_updates;
    for (int fail_at : {1, 3, 6}) {
        crash::calls = 0;
        crash::inject = [](int point, int call) { return point == CF_HOOK_BEFORE_WRITE && call >= crash::kill_point ? ENOSPC : 0; };
        crash::kill_point = fail_at;
        cf_test_hook = [](int point) {
            ++crash::calls;
            return crash::inject(point, crash::calls);
        };
        HarnessRun r = run({"v←" + THREE_LEVELS});
        cf_test_hook = nullptr;
        crash::kill_point = 0;
        ASSERT_EQ(r.errors.size(), 1u) << fail_at;
        EXPECT_EQ(xv_nested_updates, nested) << fail_at;
        EXPECT_EQ(cf_current, nullptr) << fail_at;
        EXPECT_EQ(xv_tie()->lock_mode, 0) << fail_at;
        HarnessRun back = run({"v≡'old' (⍳4000) (⍳4000)"});
        EXPECT_EQ(back.output, "1\n") << fail_at;
        EXPECT_TRUE(back.errors.empty()) << fail_at;
    }
}

// Damage in the file is an APL error, never a wild read: a child offset of 0, an index node's
// rank word out of range, an item count that does not match the shape, a leaf cut short (which
// the component reader reports as a damaged component).
TEST_F(CfXvTree, DamagedTreesAreErrors) {
    struct Case {
        const char *what;
        int word;        // word of the root node to change (-1: cut the file instead)
        uint32_t value;
        uint32_t error;  // the error reading the whole value gives
        int32_t detail;
    };
    const Case cases[] = {
        {"child offset 0", 2, 0, EN_FILE_DAMAGED, CFD_SEEK},
        {"rank 99", 1, 99, EN_FILE_DAMAGED, CFD_EXPECTED_DATA},
        {"count beyond the shape", 0, (uint32_t)-7, EN_FILE_DAMAGED, CFD_EXPECTED_DATA},
        {"leaf cut short", -1, 0, EN_FILE_COMPONENT_DAMAGED, 0},  // the component reader's own check
    };
    for (const Case &c : cases) {
        ok({quoted("v") + " ⎕XT 'v'", "v←" + THREE_LEVELS});
        uint64_t root = header_word(HO_INDEX_ROOT);
        ok({"⎕EX 'v'"});
        if (c.word >= 0) {
            disk_put_u32(root + 4 * (uint64_t)c.word, c.value);
        } else {
            // The last leaf written lies at the end of the used space.
            std::string b = read_file(xv_file());
            ASSERT_EQ(truncate(xv_file().c_str(), (off_t)(b.size() - 100)), 0);
        }
        ok({quoted("v") + " ⎕XT 'v'"});
        HarnessRun r = run({"≢∊v"});
        ASSERT_EQ(r.errors.size(), 1u) << c.what;
        EXPECT_EQ(r.errors[0].number, c.error) << c.what;
        if (r.errors[0].number == EN_FILE_DAMAGED) {
            EXPECT_EQ(r.errors[0].detail, c.detail) << c.what;
        }
        ok({"⎕EX 'v'"});
        unlink(xv_file().c_str());
    }
}

// A file with no value yet: VALUE ERROR.
TEST_F(CfXvTree, NoRootIsValueError) {
    ok({quoted("v") + " ⎕XT 'v'"});
    EXPECT_EQ(error_of("v").number, (uint32_t)EN_VALUE);
}

// A crash at every moment of a rewrite leaves the old value or the new one.
TEST_F(CfXvTree, EveryCrashMomentOfARewriteLeavesAValue) {
    ok({quoted("v") + " ⎕XT 'v'", "v←'old' (⍳3000) (⍳3000)", "⎕EX 'v'"});
    std::string file = xv_file();
    std::string saved = read_file(file);
    const std::string NEW = "{(⊂⍵+⍳3000),⊂⍵+⍳3000}¨10000 20000";  // three levels, seven blocks
    const std::string lines[] = {quoted("v") + " ⎕XT 'v'", "v←" + NEW};
    auto body = [&] {
        for (const std::string &l : lines) run({l});
    };
    int points = crash::crash_points(body);
    ASSERT_GT(points, 4);
    for (int n = 1; n <= points; n++) {
        write_file(file, saved);
        crash::crash_at(n, body);
        HarnessRun r = run({quoted("v") + " ⎕XT 'v'", "(v≡'old' (⍳3000) (⍳3000))∨v≡" + NEW, "⎕EX 'v'"});
        EXPECT_EQ(r.output, "1\n") << "crash at " << n;  // the test (⎕EX's result is shy)
        EXPECT_TRUE(r.errors.empty()) << "crash at " << n << ": error " << (r.errors.empty() ? 0 : r.errors[0].number);
    }
}

// A crash at every moment of a one-item assignment (a subtree written into the item's slot of
// the tree in place) leaves the old value or the new one.
TEST_F(CfXvTree, EveryCrashMomentOfAnItemAssignmentLeavesAValue) {
    ok({quoted("v") + " ⎕XT 'v'", "v←" + THREE_LEVELS, "⎕EX 'v'"});
    std::string file = xv_file();
    std::string saved = read_file(file);
    const std::string lines[] = {quoted("v") + " ⎕XT 'v'", "v[2]←⊂'new' (⍳5000)"};
    auto body = [&] {
        for (const std::string &l : lines) run({l});
    };
    int points = crash::crash_points(body);
    ASSERT_GT(points, 4);
    const std::string test = "x←" + THREE_LEVELS + " ⋄ (v≡x)∨v≡(⊂'new' (⍳5000))@2⊢x";
    for (int n = 1; n <= points; n++) {
        write_file(file, saved);
        crash::crash_at(n, body);
        HarnessRun r = run({quoted("v") + " ⎕XT 'v'", test, "⎕EX 'v'"});
        EXPECT_EQ(r.output, "1\n") << "crash at " << n;
        EXPECT_TRUE(r.errors.empty()) << "crash at " << n << ": error " << (r.errors.empty() ? 0 : r.errors[0].number);
    }
}

// Damage anywhere in the tree is never worse than an APL error: every word of every index node
// changed in several ways, and the file cut at lengths across its blocks. Reading the value
// then either gives a value (an offset may lead to another whole block) or FILE DAMAGED, FILE
// COMPONENT DAMAGED or VALUE ERROR; nothing else, and no crash.
TEST_F(CfXvTree, DamageAnywhereIsAnErrorOrAValue) {
    ok({quoted("v") + " ⎕XT 'v'", "v←" + THREE_LEVELS, "⎕EX 'v'"});
    std::string file = xv_file();
    std::string saved = read_file(file);
    // The index nodes: the root and its three items, each of 2 + n + rank words.
    ok({quoted("v") + " ⎕XT 'v'"});
    uint64_t root = header_word(HO_INDEX_ROOT);
    ok({"⎕EX 'v'"});
    struct Node {
        uint64_t at, words;
    };
    std::vector<Node> nodes = {{root, 2 + 3 + 1}};
    for (int i = 0; i < 3; i++) nodes.push_back({disk_u32(root + 8 + 4 * (uint64_t)i), 2 + 4 + 1});
    auto read_back = [&](const std::string &what) {
        HarnessRun r = run({quoted("v") + " ⎕XT 'v'", "≢∊v", "⎕EX 'v'"});
        for (const HarnessError &e : r.errors) {
            bool expected = e.number == EN_FILE_DAMAGED || e.number == EN_FILE_COMPONENT_DAMAGED ||
                            e.number == EN_VALUE;
            EXPECT_TRUE(expected) << what << ": error " << e.number << " detail " << e.detail;
        }
        run({"⎕EX 'v'"});
        write_file(file, saved);
    };
    int cases = 0;
    for (const Node &n : nodes) {
        for (uint64_t w = 0; w < n.words; w++) {
            uint32_t was = disk_u32(n.at + 4 * w);
            for (uint32_t now : {0u, ~was, was + 8, was ^ 0x40000000u, 1u}) {
                if (now == was) continue;
                disk_put_u32(n.at + 4 * w, now);
                read_back("node at " + std::to_string(n.at) + " word " + std::to_string(w) + " := " +
                          std::to_string(now));
                cases++;
            }
        }
    }
    EXPECT_GT(cases, 100);
    for (int k = 1; k < 16; k++) {
        off_t length = (off_t)(saved.size() * (uint64_t)k / 16);
        ASSERT_EQ(truncate(file.c_str(), length), 0);
        read_back("cut at " + std::to_string(length));
    }
}

// cache_drop_tie forgets the current tie's entries in one cache and no other tie's; dropping
// an entry that is not there is system error 50.
TEST_F(CfXvTree, CacheDropTieDropsOnlyTheCurrentTiesEntries) {
    ok({quoted("a") + " ⎕FCREATE 1", quoted("b") + " ⎕FCREATE 2", "{⍵ ⎕FAPPEND 1 ⋄ ⍵ ⎕FAPPEND 2}¨⍳20"});
    TieSlot *s1 = tie_lookup(1), *s2 = tie_lookup(2);
    uint64_t tail1 = hdr_u64(&s1->hdr, HO_TAIL_BLOCK), tail2 = hdr_u64(&s2->hdr, HO_TAIL_BLOCK);
    for (TieSlot *s : {s1, s2}) {
        cf_current = s;
        cf_block_get(hdr_u64(&s->hdr, HO_TAIL_BLOCK), CF_CACHE_FREE, 0);
    }
    cf_current = s1;
    cache_drop_tie(CF_CACHE_FREE);
    // Tie 2's entry is still there: dropping it finds it.
    cf_current = s2;
    cf_block_drop(tail2, CF_CACHE_FREE);
    // Tie 1's is gone: dropping it again is system error 50.
    static RecoveryPoint point;
    sys_error_hook = [](int code) { err_jump(&point, code); };
    cf_current = s1;
    int code = err_try(&point, [&] { cf_block_drop(tail1, CF_CACHE_FREE); });
    sys_error_hook = nullptr;
    EXPECT_EQ(code, 50);
    cf_current = nullptr;
}

// An external variable assigned, read and assigned in part while the heap moves at every
// allocation gives what it gives plainly.
TEST_F(CfXvTree, AssignAndReadAcrossAMovingHeap) {
    std::vector<std::u16string> lines;
    for (const std::string &s : {quoted("v") + " ⎕XT 'v'", std::string("v←⍳5"), std::string("v"),
                                 std::string("v←'ab' (2 3⍴⍳6) ⋄ v≡'ab' (2 3⍴⍳6)"), std::string("v[1]←⊂'xy' ⋄ v"),
                                 std::string("big←(⊂⍳3000),⊂2 2⍴⊂⍳2500 ⋄ v←big ⋄ v≡big")})
        lines.push_back(utf16_text(s));
    uint64_t moves;
    HarnessRun r = harness_run_shifted(lines, &moves);
    for (auto &e : r.errors) ADD_FAILURE() << "line " << e.input << ": error " << e.number << " " << e.source << "[" << e.line << "]";
    EXPECT_EQ(r.output, "1 2 3 4 5\n1\n xy  1 2 3 \n     4 5 6 \n1\n");
    EXPECT_GT(moves, 20u);
    EXPECT_EQ(ws_check_guarded(), 0);
}

}  // namespace
