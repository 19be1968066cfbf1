// ⎕FCHK's repair: files damaged in chosen ways come back with every component they had, the
// newest block of a component wins (also across the wrap of the write counter), heads come
// back from the trailers' copies, a block too close to the one before it moves to the end,
// and a crash at any moment leaves the damaged file or the repaired one.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cf_filecheck.h"
#include "cf_fixture.h"
#include "crash_replace.h"
#include "files/component/cfchk.h"
#include "files/component/cfformat.h"
#include "files/component/cftie.h"
#include "harness.h"
#include "testfiles.h"

namespace {

class CfRebuild : public CfFilesTest {
public:
    void SetUp() override { crash_begin("cfrebuild"); }
    void TearDown() override { crash_end(); }
    std::string fchk(const std::string &options, const std::string &name) {
        HarnessRun r = run({options + " ⎕FCHK " + quoted(name)});
        if (!r.errors.empty()) return "error " + std::to_string(r.errors[0].number);
        return r.output;
    }
    // Components first to next-1 hold k,k⍴k (or their alternatives).
    std::string holds(const std::string &name, uint32_t first, uint32_t next, const std::map<int, std::string> &alts = {}) {
        std::string r = numbered_hold({quoted(name) + " ⎕FTIE 1"}, first, next, alts);
        run({"⎕FUNTIE 1"});
        return r;
    }
    // The address of component n's block in the file's bytes.
    uint64_t block_of(const std::string &name, uint32_t n) {
        FileCheck c(read_file(file(name)));
        c.run();
        return c.components[n];
    }
};

struct RebuildDamage {
    const char *what;
    std::function<void(CfRebuild *, const std::string &, std::string &)> edit;
};

// Each damage on its own file of components 1 to 6: 'REPAIR' finds it, rebuilds the file, and
// the file is then sound, whole and holds every component.
TEST_F(CfRebuild, EveryComponentComesBackFromEachDamage) {
    const RebuildDamage cases[] = {
        {"index node zeroed",
         [](CfRebuild *, const std::string &, std::string &b) {
             uint64_t root = file_u64(b, HO_INDEX_ROOT);
             memset(b.data() + root, 0, 128);
         }},
        {"free tree broken",
         [](CfRebuild *, const std::string &, std::string &b) {
             uint64_t tail = file_u64(b, HO_FREE_BY_ADDRESS);
             file_put_u64(b, tail + 8, tail + 4096);  // a left child that is no free block
         }},
        {"header fields wrong",
         [](CfRebuild *, const std::string &, std::string &b) {
             file_put_u64(b, HO_INDEX_ROOT, 12);
             file_put_u64(b, HO_FREE_BY_SIZE, 0);
             file_put_u64(b, HO_TAIL_BLOCK, 96);
             b[HO_DEPTH] = 5;
         }},
        {"head of the last block never written",
         [](CfRebuild *t, const std::string &name, std::string &b) {
             memset(b.data() + t->block_of(name, 6), 0, 48);
         }},
        {"file torn inside the tail's free record",
         [](CfRebuild *, const std::string &, std::string &b) { b.resize(file_u64(b, HO_TAIL_BLOCK) + 20); }},
    };
    int k = 0;
    for (const RebuildDamage &d : cases) {
        std::string name = "d" + std::to_string(k++);
        make_numbered(name, "(⎕FCREATE⍠'J' 1)", 6);
        std::string b = read_file(file(name));
        d.edit(this, name, b);
        write_file(file(name), b);
        EXPECT_NE(fchk("'FORCE'", name), "\n") << d.what;
        EXPECT_EQ(fchk("'REPAIR'", name), "\n") << d.what;
        EXPECT_EQ(check_file(file(name)), "") << d.what;
        EXPECT_EQ(fchk("'FORCE'", name), "\n") << d.what;
        EXPECT_EQ(holds(name, 1, 7), "") << d.what;
        EXPECT_EQ(crash::folder_entries(dir).size(), (size_t)k) << d.what;
    }
}

// A component replaced three times, each value larger than the last so that each lies in a
// block of its own: the last value comes back, also when the write counter wraps in between.
TEST_F(CfRebuild, NewestBlockWinsAlsoAcrossTheWrap) {
    const uint64_t counters[] = {0, ~0ull - 1};
    for (uint64_t counter : counters) {
        std::string name = counter ? "wrap" : "plain";
        make_numbered(name, "⎕FCREATE", 3);
        std::string b = read_file(file(name));
        if (counter) {
            file_put_u64(b, HO_SEQUENCE, counter);
            write_file(file(name), b);
        }
        HarnessRun r = run({quoted(name) + " ⎕FTIE 1", "(100⍴'a') ⎕FREPLACE 1 2", "(200⍴'b') ⎕FREPLACE 1 2",
                            "(300⍴'c') ⎕FREPLACE 1 2", "⎕FUNTIE 1"});
        ASSERT_TRUE(r.errors.empty());
        if (counter) {
            EXPECT_EQ(file_u64(read_file(file(name)), HO_SEQUENCE), 1u);
        }
        EXPECT_EQ(fchk("'REBUILD'", name), "\n") << name;
        EXPECT_EQ(check_file(file(name)), "") << name;
        EXPECT_EQ(holds(name, 1, 4, {{2, "300⍴'c'"}}), "") << name;
    }
}

// Component 3's block moved 8 bytes up, leaving a gap no free record fits in: the rebuild moves
// it to the end of the file and the gap goes into the free block its old place leaves.
TEST_F(CfRebuild, BlockTooCloseToTheOneBeforeMovesToTheEnd) {
    make_numbered("g", "(⎕FCREATE⍠'J' 0)", 4);
    std::string b = read_file(file("g"));
    uint64_t at = block_of("g", 3);
    b.insert(at, 8, '\0');
    write_file(file("g"), b);
    EXPECT_EQ(fchk("'REBUILD'", "g"), "\n");
    EXPECT_EQ(check_file(file("g")), "");
    FileCheck c(read_file(file("g")));
    c.run();
    EXPECT_GT(c.components[3], c.components[4]);
    EXPECT_EQ(c.by_address.count(at), 1u);
    EXPECT_EQ(holds("g", 1, 5), "");
}

// A repair whose write raises an error (here the file's size limit, damaged to lie below the
// blocks, on putting a head back from its trailer): the error trap has undone the tie's changes,
// so the repair fails with that error (FILE FULL) and leaves no copy behind, instead of going on
// without a current tie (a null pointer ended the session).
TEST_F(CfRebuild, AWriteThatRaisesEndsTheRepair) {
    make_numbered("z", "⎕FCREATE", 4);
    std::string b = read_file(file("z"));
    uint64_t three = block_of("z", 3);
    memset(b.data() + three, 0x55, 48);  // the head: the trailer has its copy
    file_put_u64(b, HO_SIZE_LIMIT, three - 8);
    write_file(file("z"), b);
    EXPECT_EQ(fchk("'REPAIR'", "z"), "error 21");
    EXPECT_TRUE(strays().empty());
    EXPECT_EQ(read_file(file("z")), b);
}

// A component with no block left reads as lost, and the check goes on listing it; a block
// whose head was overwritten comes back from the trailer's copy.
TEST_F(CfRebuild, LostComponentsAreMarkedAndHeadsRestored) {
    make_numbered("l", "⎕FCREATE", 4);
    std::string b = read_file(file("l"));
    uint64_t two = block_of("l", 2), three = block_of("l", 3);
    ASSERT_GT(file_u32(b, two), 48u + 80 - 24);  // a body between the head and the trailer
    b[two + 48] ^= 1;                          // the body: the checksum fails
    memset(b.data() + three, 0x55, 48);      // the head: the trailer has its copy
    write_file(file("l"), b);
    std::string found = fchk("'FORCE'", "l");
    EXPECT_EQ(found.rfind("¯3 ", 0), 0u) << found;
    EXPECT_EQ(found.substr(found.size() - 4), "2 3\n") << found;
    EXPECT_EQ(fchk("'REPAIR'", "l"), "2\n");
    EXPECT_EQ(fchk("", "l"), "2\n");
    EXPECT_EQ(holds("l", 3, 5), "");
    HarnessRun r = run({quoted("l") + " ⎕FTIE 1", "⎕FREAD 1 2", "⎕FUNTIE 1"});
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0].number, 38u);
}

// A transaction left open in the file (component 2 replaced, a fifth appended) is discarded:
// the newest block of each component wins, and the file has no transaction afterwards.
TEST_F(CfRebuild, OpenTransactionIsDiscarded) {
    make_numbered("t", "(⎕FCREATE⍠('B' 1))", 4);
    HarnessRun r = run({quoted("t") + " ⎕FTIE 1", "3320⌶17", "(2 2⍴'x') ⎕FREPLACE 1 2", "'five' ⎕FAPPEND 1",
                        "⎕FUNTIE 1", "3320⌶0"});
    ASSERT_TRUE(r.errors.empty());
    ASSERT_NE(file_u64(read_file(file("t")), HO_TXN_HEADER), 0u);
    EXPECT_EQ(fchk("'REBUILD'", "t"), "\n");
    std::string b = read_file(file("t"));
    EXPECT_EQ(file_u64(b, HO_TXN_HEADER), 0u);
    EXPECT_EQ(file_u64(b, HO_TXN_OWNER), 0u);
    EXPECT_EQ(check_file(file("t")), "");
    EXPECT_EQ(holds("t", 1, 6, {{2, "2 2⍴'x'"}, {5, "'five'"}}), "");
}

// 'REPAIR' killed at each of its writes: the file is then the damaged one, untouched, or the
// repaired one, with at most a temporary file beside it.
TEST_F(CfRebuild, EveryCrashPointOfARepair) {
    make_numbered("c", "(⎕FCREATE⍠'J' 1)", 5);
    std::string b = read_file(file("c"));
    memset(b.data() + file_u64(b, HO_INDEX_ROOT), 0, 128);
    const std::string damaged = b;
    auto body = [&] { run({"'REPAIR' ⎕FCHK " + quoted("c")}); };
    write_file(file("c"), damaged);
    int points = crash::crash_points(body);
    ASSERT_GT(points, 5);
    for (int n = 1; n <= points; n++) {
        write_file(file("c"), damaged);
        int status = crash::crash_at(n, body);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << n;
        std::string now = read_file(file("c"));
        if (now != damaged) {
            ASSERT_EQ(check_file(file("c")), "") << n;
            ASSERT_EQ(holds("c", 1, 6), "") << n;
        }
        std::vector<std::string> left = crash::folder_entries(dir);
        ASSERT_LE(left.size(), 2u) << n;
        for (const std::string &e : left)
            if (e != "c.qcf") unlink((dir + "/" + e).c_str());
    }
}

}  // namespace
