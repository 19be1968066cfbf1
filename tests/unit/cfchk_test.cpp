// ⎕FCHK's check: each damage code from one edit of a sound file's bytes, and files cut short
// anywhere (a damage code or a file error, never a crash).
#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <functional>
#include <unistd.h>
#include <string>
#include <vector>

#include "cf_fixture.h"
#include "cf_small.h"
#include "files/component/cfformat.h"
#include "files/component/cftie.h"
#include "files/component/cftxn.h"
#include "harness.h"
#include "memory/util.h"
#include "testfiles.h"

namespace {

// Where the root index node (depth 1) holds component n's address.
uint64_t leaf_slot(const std::string &b, uint32_t n) {
    uint64_t root = file_u64(b, HO_INDEX_ROOT);
    uint32_t base = file_u32(b, HO_INDEX_BASE), first = file_u32(b, HO_FIRST);
    return root + 8 * (uint64_t)(base + n - first);
}

class CfChk : public CfFilesTest {
protected:
    void SetUp() override {
        harness_begin();
        dir = test_temp_dir("cfchk");
    }
    void TearDown() override {
        cf_untie_all();
        cf_test_hook = nullptr;
        txn_id = 0;
        harness_end();
    }
    // A file with components 1 to 3 of level j, with checksums or without.
    void make(const std::string &name, int j, int c) {
        std::string create = "(⎕FCREATE⍠('J' " + std::to_string(j) + ")('C' " + std::to_string(c) + "))";
        HarnessRun r = run({quoted(name) + " " + create + " 1", "{(⍵,⍵⍴⍵) ⎕FAPPEND 1}¨⍳3", "⎕FUNTIE 1"});
        ASSERT_TRUE(r.errors.empty()) << r.errors[0].number;
    }
};

struct Damage {
    const char *what;
    int j, c;
    std::function<void(CfChk *, std::string &)> edit;
    const char *expected;
};

TEST_F(CfChk, EachDamageCodeFromOneEdit) {
    const Damage cases[] = {
        {"sound", 1, 1, [](CfChk *, std::string &) {}, "\n"},
        {"free block missing from the size tree", 0, 1,
         [](CfChk *, std::string &b) { file_put_u64(b, HO_FREE_BY_SIZE, 0); }, "¯1\n"},
        {"index slot beyond the file", 1, 1,
         [](CfChk *, std::string &b) { file_put_u64(b, leaf_slot(b, 3), file_u64(b, HO_TAIL_BLOCK) + 1024); },
         "¯2 ¯4 3\n"},
        {"space not accounted for", 0, 1,
         [](CfChk *, std::string &b) {
             // The tail block, the only free block, stops short of the end of the space.
             uint64_t tail = file_u64(b, HO_FREE_BY_ADDRESS);
             file_put_u64(b, tail, file_u64(b, tail) - 64);
         },
         "¯4\n"},
        {"blocks overlap", 0, 0,
         [](CfChk *, std::string &b) { file_put_u64(b, leaf_slot(b, 3), file_u64(b, leaf_slot(b, 2))); },
         "¯4 ¯5\n"},
        {"tree depth too small", 0, 0, [](CfChk *, std::string &b) { b[HO_DEPTH] = 0; }, nullptr},
    };
    int k = 0;
    for (const Damage &d : cases) {
        std::string name = "d" + std::to_string(k++);
        make(name, d.j, d.c);
        std::string b = read_file(file(name));
        d.edit(this, b);
        write_file(file(name), b);
        std::string got = fchk(name);
        if (d.expected) {
            EXPECT_EQ(got, d.expected) << d.what;
        } else {
            // The depth code comes last among the codes.
            EXPECT_NE(got.find("¯7"), std::string::npos) << d.what << ": " << got;
        }
    }
}

// A header whose next component number lies far beyond what the file could hold (2³⁰ in a
// file of three components): ⎕FTIE refuses it as damaged; ⎕FCHK, which must still read it to
// report and repair, lists no more lost components than the file has room for blocks.
TEST_F(CfChk, NextNumberBeyondTheFile) {
    make("far", 0, 1);
    std::string b = read_file(file("far"));
    uint32_t far = 1u << 30;
    memcpy(b.data() + HO_NEXT, &far, 4);
    write_file(file("far"), b);
    HarnessRun r = run({quoted("far") + " ⎕FTIE 0"});
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0].number, (uint32_t)EN_FILE_DAMAGED);
    r = run({"z←'FORCE' ⎕FCHK " + quoted("far"), "¯2∊z", "(≢z)≤9+" + std::to_string(b.size() / 24)});
    ASSERT_TRUE(r.errors.empty()) << r.errors[0].number;
    EXPECT_EQ(r.output, "1\n1\n");
}

// A journaled file whose header puts the tail (the last free block at the last commit, behind
// which the commit's record lies) far beyond the file's end: a write to it stays within the
// file's bounds (the commit wrote its record 32 GB out before), and ⎕FCHK reports the free
// space damaged.
TEST_F(CfChk, TailBeyondTheFile) {
    make("tail", 1, 1);
    std::string b = read_file(file("tail"));
    uint64_t tail = file_u64(b, HO_TAIL_BLOCK);
    ASSERT_GT(tail, 0u);
    ASSERT_LT(tail, b.size());
    file_put_u64(b, HO_TAIL_BLOCK, tail + (1ull << 35));
    write_file(file("tail"), b);
    HarnessRun r = run({quoted("tail") + " ⎕FTIE 1", "(⍳10) ⎕FAPPEND 1", "⎕FUNTIE 1"});
    EXPECT_LT(std::filesystem::file_size(file("tail")), b.size() + 4096);
    write_file(file("tail"), b);
    std::string got = fchk("tail");
    EXPECT_EQ(got[0], '\xC2') << got;  // the high minus of a damage code
}

TEST_F(CfChk, FilesCutShortGiveCodesOrFileErrors) {
    make("whole", 0, 1);
    std::string b = read_file(file("whole"));
    uint64_t block = file_u64(b, leaf_slot(b, 2));
    const uint64_t lengths[] = {0, 10, 200, block + 30, b.size() - 20};
    for (uint64_t n : lengths) {
        std::string name = "cut" + std::to_string(n);
        write_file(file(name), b.substr(0, n));
        std::string got = fchk(name);
        bool error = got.rfind("error ", 0) == 0;
        if (error) {
            int en = std::stoi(got.substr(6));
            EXPECT_TRUE(en >= 18 && en < 40) << n << ": " << got;
        } else {
            EXPECT_EQ(got[0], '\xC2') << n << ": " << got;  // the high minus of a damage code
        }
    }
}

// A file of components 1 to 3 with a transaction open in it: component 2 replaced and a fourth
// appended under ID 17, then untied (the transaction stays open in the file). The committed
// state keeps component 2's old block and the old root node.
TEST_F(CfChk, BothViewsOfAnOpenTransaction) {
    struct Case {
        const char *what;
        std::function<void(std::string &)> edit;
        const char *expected;
    };
    const Case cases[] = {
        {"sound", [](std::string &) {}, "\n"},
        {"committed block's body", [](std::string &b) { b[file_u64(b, leaf_slot(b, 2)) + 48] ^= 1; }, "¯3 2\n"},
        {"committed root zeroed",
         [](std::string &b) { memset(b.data() + file_u64(b, HO_INDEX_ROOT), 0, 128); }, "¯2 ¯4 1 2 3\n"},
        {"working root zeroed",
         [](std::string &b) {
             uint64_t working = file_u64(b, HO_TXN_HEADER);
             memset(b.data() + file_u64(b, working + HO_INDEX_ROOT), 0, 128);
         },
         "¯2 ¯4 1 2 3 4\n"},
    };
    int k = 0;
    for (const Case &c : cases) {
        std::string name = "t" + std::to_string(k++);
        HarnessRun r = run({quoted(name) + " (⎕FCREATE⍠('B' 1)) 1", "{(⍵,⍵⍴⍵) ⎕FAPPEND 1}¨⍳3", "3320⌶17",
                            "(2 2⍴'x') ⎕FREPLACE 1 2", "'four' ⎕FAPPEND 1", "⎕FUNTIE 1", "3320⌶0"});
        ASSERT_TRUE(r.errors.empty()) << r.errors[0].number;
        std::string b = read_file(file(name));
        ASSERT_NE(file_u64(b, HO_TXN_HEADER), 0u) << "the transaction is open";
        ASSERT_NE(file_u64(b, leaf_slot(b, 2)), 0u);
        c.edit(b);
        write_file(file(name), b);
        EXPECT_EQ(fchk(name), c.expected) << c.what;
    }
    // A concurrent check reads both views too.
    HarnessRun r = run({"'CONCURRENT' 'FORCE' ⎕FCHK " + quoted("t0"), "⍴⎕FNUMS"});
    ASSERT_TRUE(r.errors.empty()) << r.errors[0].number;
    EXPECT_EQ(r.output, "\n0\n");
}

// A file that changes under a concurrent check: ¯6, and the sweep is skipped. The hook runs as
// the check leaves each component; an interrupt there ends the check with nothing tied.
std::string touched;
int touch_once(int point) {
    if (point != CF_HOOK_CHECK_COMPONENT || touched.empty()) return 0;
    int fd = open(touched.c_str(), O_WRONLY);
    const struct timespec times[2] = {{1, 0}, {1, 0}};
    futimens(fd, times);
    close(fd);
    touched.clear();
    return 0;
}
int interrupt_at_component(int point) {
    if (point == CF_HOOK_CHECK_COMPONENT) intr_weak = 1;
    return 0;
}

TEST_F(CfChk, ConcurrentCheckSeesChangesAndInterrupts) {
    make("c", 1, 1);
    touched = file("c");
    cf_test_hook = touch_once;
    HarnessRun r = run({"'CONCURRENT' 'FORCE' ⎕FCHK " + quoted("c")});
    cf_test_hook = nullptr;
    ASSERT_TRUE(r.errors.empty()) << r.errors[0].number;
    EXPECT_EQ(r.output, "¯6\n");
    EXPECT_TRUE(touched.empty()) << "the hook ran";
    cf_test_hook = interrupt_at_component;
    r = run({"'CONCURRENT' 'FORCE' ⎕FCHK " + quoted("c")});
    cf_test_hook = nullptr;
    intr_weak = 0;
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0].number, 1003u);
    EXPECT_EQ(run({"⍴⎕FNUMS", "⎕FCHK " + quoted("c")}).output, "0\n\n");
}

// A 32-bit file (a header and its free record, in this machine's order): neither REPAIR nor a
// raw copy takes it, and the copy leaves no file.
TEST_F(CfChk, SmallSpanFilesRefuseRepairAndRawCopies) {
    write_file(file("small"), cf_small_file(0, CF_ARCH_CODE));
    // ⎕FCHK ties the file itself; the last line ties it as 1 first.
    const std::string lines[] = {"'REPAIR' ⎕FCHK " + quoted("small"), "'REBUILD' ⎕FCHK " + quoted("small"),
                                 quoted("small") + " ⎕FTIE 1 ⋄ " + quoted("raw") + " (⎕FCOPY⍠'RawMode' 1) 1"};
    for (const std::string &line : lines) {
        HarnessError e = error_of(line);
        EXPECT_EQ(e.number, 19u) << line;
        EXPECT_EQ(e.detail, CFD_SMALL_SPAN) << line;
    }
    EXPECT_EQ(run({"⎕FNUMS"}).output, "1\n");
    EXPECT_NE(access(file("raw").c_str(), F_OK), 0) << "the copy made no file";
}

// Free-tree links that lead back to their own ancestors: each node passes its parent's order
// test, so a walk that trusts the links visits the same few nodes 2^32 times. The check visits
// no more free nodes than the file has room for blocks, and finds the free space damaged.
TEST_F(CfChk, FreeTreeLinksInACycle) {
    HarnessRun r = run({quoted("cyc") + " ⎕FCREATE 1", "(1000⍴'x') ⎕FAPPEND 1", "⎕FUNTIE 1"});
    ASSERT_TRUE(r.errors.empty()) << r.errors[0].number;
    std::string b = read_file(file("cyc"));
    uint64_t data = file_u64(b, leaf_slot(b, 1)) + 64;
    uint64_t x = data, a = data + 64, y = data + 128;  // three "nodes" in the component's data
    for (uint64_t n : {x, a, y}) {
        file_put_u64(b, n, 64);  // size
        for (int i = 1; i < 6; i++) file_put_u64(b, n + 8 * i, 0);
    }
    file_put_u64(b, a + 8, x);
    file_put_u64(b, a + 16, y | 2);
    file_put_u64(b, x + 16, a | 2);
    file_put_u64(b, y + 8, a);
    // The size tree: a node whose right link is itself (equal sizes go right), with a smaller
    // one on its left that links back to it.
    file_put_u64(b, a + 24, x);
    file_put_u64(b, a + 32, a | 2);
    file_put_u64(b, x, 32);
    file_put_u64(b, x + 32, a | 2);
    file_put_u64(b, HO_FREE_BY_ADDRESS, a);
    file_put_u64(b, HO_FREE_BY_SIZE, a);
    write_file(file("cyc"), b);
    std::string got = fchk("cyc");
    EXPECT_EQ(got.substr(0, 3), "¯1") << got;
}

// An index tree whose nodes name themselves as children, over one large component: the walk
// stops at as many nodes as the file has room for, and the thousands of leaves that name the
// same large block read no more than twice the file, not the block once a leaf (which read the
// file many thousand times).
TEST_F(CfChk, IndexNodesNamingThemselvesReadTheFileAtMostTwice) {
    HarnessRun r = run({quoted("self") + " (⎕FCREATE⍠('C' 1)) 1", "(2E6⍴'x') ⎕FAPPEND 1", "⎕FUNTIE 1"});
    ASSERT_TRUE(r.errors.empty()) << r.errors[0].number;
    std::string b = read_file(file("self"));
    uint64_t root = file_u64(b, HO_INDEX_ROOT), big = file_u64(b, leaf_slot(b, 1));
    for (int i = 0; i < 15; i++) file_put_u64(b, root + 8 * (uint64_t)i, root);
    file_put_u64(b, root + 120, big);
    b[HO_DEPTH] = 8;
    write_file(file("self"), b);
    std::string got = fchk("self");
    EXPECT_EQ(got.substr(0, 3), "¯2") << got.substr(0, 40);
}

}  // namespace
