// The block store of component files: the index's growth and trimming in the file's bytes, the
// allocator's merging, splitting, best fit and chains, a long random run checked after every
// step by a walk of both free trees and the index, and the node caches' write rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "cf_filecheck.h"
#include "files/component/cfstore.h"
#include "harness.h"
#include "testfiles.h"
#include "testheap.h"

namespace {

// The walk of every step takes minutes under the sanitizers; there every tenth step is walked
// (the release tree walks them all).
const int WALK_EVERY = SANITIZED ? 10 : 1;

class CfStore : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        harness_begin();
        dir = test_temp_dir("cfstore");
    }
    void TearDown() override {
        cf_untie_all();
        cf_test_hook = nullptr;
        harness_end();
    }
    std::string path(const char *name) { return dir + "/" + name + ".qcf"; }
    // Runs lines with $ standing for the quoted path of name; the errors must be none.
    HarnessRun run(const std::vector<std::string> &lines, const char *name = "f") {
        std::vector<std::u16string> l;
        for (std::string s : lines) {
            size_t at = s.find('$');
            if (at != std::string::npos) s.replace(at, 1, "'" + dir + "/" + name + "'");
            l.push_back(utf16_text(s));
        }
        HarnessRun r = harness_run(l);
        for (auto &e : r.errors)
            ADD_FAILURE() << "line " << e.input << ": error " << e.number << " detail " << e.detail << " at "
                          << e.source << ":" << e.line;
        return r;
    }
    // A direct call into the store inside a write operation on tie 1.
    template <class Body> AplErr in_operation(Body body) {
        AplErr e = apl_catch([&] {
            cf_current = tie_lookup(1);
            cf_op_begin(2);
            body();
            cf_op_end(1);
        });
        cf_current = nullptr;
        return e;
    }
};

TEST_F(CfStore, IndexGrowsAndTrimsInTheFileBytes) {
    run({"$ (⎕FCREATE⍠(('J' 0)('C' 0))) 1", "(⍳3) ⎕FAPPEND 1"});
    std::string b = read_file(path("f"));
    EXPECT_EQ((uint8_t)b[7], 1) << "the first append makes a root node";
    EXPECT_EQ(file_u32(b, 16), 2u);
    uint64_t root = file_u64(b, 24);
    EXPECT_EQ(file_u64(b, root), 0u) << "entry 0: position 0 holds nothing";
    EXPECT_NE(file_u64(b, root + 8), 0u) << "entry 1: the component";
    for (int i = 2; i <= 15; i++) run({"(⍳" + std::to_string(i) + ") ⎕FAPPEND 1"});
    EXPECT_EQ((uint8_t)read_file(path("f"))[7], 1);
    run({"'sixteen' ⎕FAPPEND 1"});
    b = read_file(path("f"));
    EXPECT_EQ((uint8_t)b[7], 2) << "position 16 needs a second digit";
    uint64_t top = file_u64(b, 24);
    EXPECT_EQ(file_u64(b, top), root) << "the old root is entry 0 of the new one";
    uint64_t second = file_u64(b, top + 8);
    EXPECT_NE(file_u64(b, second), 0u);
    run({"'seventeen' ⎕FAPPEND 1"});
    b = read_file(path("f"));
    EXPECT_NE(file_u64(b, second + 8), 0u) << "the 17th fills entry 1 of the second-level node";
    EXPECT_EQ(check_file(path("f")), "");
    HarnessRun r = run({"⎕FDROP 1 ¯1", "⎕FDROP 1 15", "⎕FREAD 1 16"});
    EXPECT_EQ(r.output, "sixteen\n");
    b = read_file(path("f"));
    EXPECT_EQ((uint8_t)b[7], 1) << "the root has one entry left: its node is the root";
    EXPECT_EQ(file_u32(b, 8), 0u) << "index_base";
    EXPECT_EQ(file_u32(b, 12), 16u);
    EXPECT_EQ(file_u64(b, 24), second);
    EXPECT_EQ(check_file(path("f")), "");
    run({"⎕FDROP 1 1", "(⊂'again') ⎕FAPPEND 1"});
    b = read_file(path("f"));
    EXPECT_EQ((uint8_t)b[7], 1) << "empty, then depth 1 again";
    EXPECT_EQ(file_u32(b, 8), 1u);
    EXPECT_EQ(check_file(path("f")), "");
}

// Each split of the tail writes its free record once, at once: an append writes one record after
// its block, and one after each index node it makes. The reservation of those nodes writes the
// record after them first; the split for the last node leaves the same record at the same place
// and writes nothing again.
TEST_F(CfStore, AnAppendWritesEachTailRecordOnce) {
    for (const char *journal : {"0", "1"}) {
        run({std::string("$ (⎕FCREATE⍠(('J' ") + journal + ")('C' 0))) 1"});
        std::vector<uint64_t> writes;
        for (int i = 1; i <= 17; i++) {
            uint64_t before = cf_free_record_writes;
            run({"(100⍴" + std::to_string(i) + ") ⎕FAPPEND 1"});
            writes.push_back(cf_free_record_writes - before);
        }
        std::vector<uint64_t> expected(17, 1);
        expected[0] = 2;   // the block and the root node
        expected[15] = 3;  // the block, a node for the second digit and a new root
        EXPECT_EQ(writes, expected) << "J " << journal;
        EXPECT_EQ(check_file(path("f")), "");
        HarnessRun r = run({"+/∊⎕FREAD¨1,¨⍳17", "⎕FUNTIE 1"});
        EXPECT_EQ(r.output, std::to_string(100 * 17 * 18 / 2) + "\n");
        std::remove(path("f").c_str());
    }
}

// Free blocks of a 64-bit file: (address, size) in address order.
std::vector<std::pair<uint64_t, uint64_t>> free_blocks(const std::string &path) {
    FileCheck c(read_file(path));
    c.run();
    return {c.by_address.begin(), c.by_address.end()};
}

TEST_F(CfStore, AllocatorMergesSplitsAndChains) {
    run({"$ (⎕FCREATE⍠(('J' 0)('C' 0))) 1"});
    uint64_t a[6];
    ASSERT_FALSE(in_operation([&] {
        for (int i = 0; i < 6; i++) a[i] = cf_alloc(96);
    }).raised);
    for (int i = 1; i < 6; i++) EXPECT_EQ(a[i], a[i - 1] + 96) << "split from the front of the tail";
    auto f = free_blocks(path("f"));
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].first, a[5] + 96);
    EXPECT_EQ(f[0].first + f[0].second, ~0ull) << "the tail reaches the end";
    // Freeing between two free blocks merges all three.
    ASSERT_FALSE(in_operation([&] {
        cf_free(a[1], 96);
        cf_free(a[3], 96);
    }).raised);
    EXPECT_EQ(free_blocks(path("f")).size(), 3u);
    ASSERT_FALSE(in_operation([&] { cf_free(a[2], 96); }).raised);
    f = free_blocks(path("f"));
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[0], std::make_pair(a[1], (uint64_t)3 * 96));
    // Freeing next to the tail extends it backwards.
    ASSERT_FALSE(in_operation([&] { cf_free(a[5], 96); }).raised);
    f = free_blocks(path("f"));
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[1].first, a[5]);
    EXPECT_EQ(f[1].first + f[1].second, ~0ull);
    // Freeing a block twice, or one that overlaps free space, is a damaged file.
    AplErr e = in_operation([&] { cf_free(a[2], 96); });
    EXPECT_EQ(e.number, 23u);
    EXPECT_EQ(e.detail, CFD_FREE_SPACE);
}

TEST_F(CfStore, BestFitLeavesRoomForAFreeRecord) {
    run({"$ (⎕FCREATE⍠(('J' 0)('C' 0))) 1"});
    uint64_t small = 0, big = 0, got = 0;
    ASSERT_FALSE(in_operation([&] {
        small = cf_alloc(100);
        cf_alloc(48);
        big = cf_alloc(200);
        cf_alloc(48);
        cf_free(small, 100);
        cf_free(big, 200);
    }).raised);
    // 80 from the 100-byte block would leave 20, too little for a free record.
    ASSERT_FALSE(in_operation([&] { got = cf_alloc(80); }).raised);
    EXPECT_EQ(got, big);
    auto f = free_blocks(path("f"));
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(f[0], std::make_pair(small, (uint64_t)100));
    EXPECT_EQ(f[1], std::make_pair(big + 80, (uint64_t)120)) << "the rest keeps its place";
    // An exact fit takes the block whole.
    ASSERT_FALSE(in_operation([&] { got = cf_alloc(100); }).raised);
    EXPECT_EQ(got, small);
    EXPECT_EQ(free_blocks(path("f")).size(), 2u);
}

TEST_F(CfStore, EqualSizesChainAndAnExactFitPromotes) {
    run({"$ (⎕FCREATE⍠(('J' 0)('C' 0))) 1"});
    uint64_t a[5];
    ASSERT_FALSE(in_operation([&] {
        for (int i = 0; i < 5; i++) a[i] = cf_alloc(64);
        cf_free(a[1], 64);
        cf_free(a[3], 64);
    }).raised);
    std::string b = read_file(path("f"));
    uint64_t size_root = file_u64(b, 48);
    // The block freed last sits in the size tree, the other hangs in its chain.
    std::function<uint64_t(uint64_t)> find = [&](uint64_t n) -> uint64_t {
        if (!n) return 0;
        if (file_u64(b, n) == 64) return n;
        return file_u64(b, n) > 64 ? find(file_u64(b, n + 24)) : find(file_u64(b, n + 32) & ~3ull);
    };
    ASSERT_NE(size_root, 0u);
    uint64_t tree_block = find(size_root);
    EXPECT_EQ(tree_block, a[3]);
    EXPECT_EQ(file_u64(b, a[3] + 40), a[1]) << "chain word names the other";
    EXPECT_EQ(file_u64(b, a[1] + 40), ~0ull);
    EXPECT_EQ(file_u64(b, a[1] + 24), a[3]) << "previous";
    uint64_t got = 0;
    ASSERT_FALSE(in_operation([&] { got = cf_alloc(64); }).raised);
    EXPECT_EQ(got, a[3]);
    b = read_file(path("f"));
    EXPECT_EQ(find(file_u64(b, 48)), a[1]) << "the chained block is promoted";
    EXPECT_EQ(file_u64(b, a[1] + 40), 0u);
}

TEST_F(CfStore, RandomRunKeepsBothTreesAndTheIndexWhole) {
    run({"$ (⎕FCREATE⍠(('J' 0)('C' 1))) 1"});
    std::mt19937 rng(12345);
    uint64_t first = 1, next = 1;
    for (int step = 0; step < 10000; step++) {
        uint64_t count = next - first;
        int op = (int)(rng() % 10);
        std::string size = std::to_string(rng() % 100), line;
        if (count < 3 || (op < 4 && count < 60)) {
            line = "(" + size + "⍴1.5) ⎕FAPPEND 1";
            next++;
        } else if (op < 8) {
            line = "(" + size + "⍴⍳7) ⎕FREPLACE 1 " + std::to_string(first + rng() % count);
        } else {
            uint64_t k = 1 + rng() % 3;
            bool front = rng() % 2;
            line = "⎕FDROP 1 " + std::string(front ? "" : "¯") + std::to_string(k);
            if (front) first += k;
            else next -= k;
        }
        run({line});
        if (step % WALK_EVERY) continue;
        std::string fault = check_file(path("f"));
        ASSERT_EQ(fault, "") << "step " << step << ": " << line;
    }
}

TEST_F(CfStore, CachesKeepJournaledChangesAndSkipUnchangedRecords) {
    // A file long enough for 70 distinct record addresses.
    run({"$ (⎕FCREATE⍠(('J' 1)('C' 1))) 1", "{(⍳⍵) ⎕FAPPEND 1}¨100/100"});
    uint64_t header = 256;
    for (int journal = 1; journal >= 0; journal--) {
        TieSlot *s = tie_lookup(1);
        ASSERT_NE(s, nullptr);
        uint8_t saved = s->journal;
        s->journal = (uint8_t)journal;
        uint64_t writes = cf_free_record_writes;
        uint64_t kept_size = 0;
        AplErr e = apl_catch([&] {
            cf_current = s;
            cf_op_begin(2);
            CfFreeNode *n = static_cast<CfFreeNode *>(cf_block_get(header, CF_CACHE_FREE, CF_BLOCK_DIRTY));
            n->size = 4242;
            for (uint64_t i = 1; i <= 70; i++) cf_block_get(header + 64 * i, CF_CACHE_FREE, 0);
            kept_size = static_cast<CfFreeNode *>(cf_block_get(header, CF_CACHE_FREE, 0))->size;
            cf_discard_tie();
            cf_unlock_update();
        });
        cf_current = nullptr;
        s->journal = saved;
        ASSERT_FALSE(e.raised) << e.number;
        if (journal) {
            EXPECT_EQ(kept_size, 4242u) << "the dirty node of a journaled tie stays cached";
            EXPECT_EQ(cf_free_record_writes, writes) << "and is not written";
        } else {
            EXPECT_EQ(cf_free_record_writes, writes + 1) << "an unjournaled tie's dirty node is written when evicted";
            EXPECT_EQ(kept_size, 4242u) << "and read back";
            // Put the bytes back.
        }
    }
    // A record marked dirty without a change is not written again.
    uint64_t writes = cf_free_record_writes;
    AplErr e = apl_catch([&] {
        cf_current = tie_lookup(1);
        cf_op_begin(2);
        uint64_t tail = hdr_u64(&cf_current->hdr, HO_FREE_BY_ADDRESS);
        cf_block_get(tail, CF_CACHE_FREE, CF_BLOCK_DIRTY);
        cf_op_end(1);
    });
    cf_current = nullptr;
    ASSERT_FALSE(e.raised);
    EXPECT_EQ(cf_free_record_writes, writes);
}

}  // namespace
