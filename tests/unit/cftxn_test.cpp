// Component-file transactions: copy-on-write of blocks and index nodes, a Frozen tie in another
// process reading the committed state until a write outside the transaction ends it, drops
// inside a transaction, and a crash at every moment of a write inside a transaction and of its
// end.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "cf_fixture.h"
#include "crash_harness.h"
#include "files/component/cfconvert.h"
#include "files/component/cftxn.h"
#include "harness.h"
#include "testfiles.h"
#include "testheap.h"
#include "testpaths.h"

namespace {

class CfTxn : public CfFilesTest {
protected:
    void SetUp() override {
        harness_begin();
        dir = test_temp_dir("cftxn");
    }
    void TearDown() override {
        cf_untie_all();
        txn_id = 0;
        cf_test_hook = nullptr;
        crash::kill_at = 0;
        harness_end();
    }
    // A transaction file (B 1, J 1, C 1) of n components, component k holding k,k⍴k.
    void make(const std::string &name, int n) { make_numbered(name, "(⎕FCREATE⍠('B' 1))", n); }
    // The block of component n of the file tied as 1, in its working state.
    uint64_t leaf(uint32_t n) {
        cf_current = tie_lookup(1);
        uint64_t a = cf_index_leaf(cf_position(n));
        cf_current = nullptr;
        return a;
    }
    // Whether address starts a free block of the file tied as 1.
    bool is_free(uint64_t a) {
        cf_current = tie_lookup(1);
        CfTreeSearch s = cf_tree_search(hdr_u64(&cf_current->hdr, HO_FREE_BY_ADDRESS), a, 0);
        uint64_t below = s.below;
        bool inside = false;
        if (!s.found && below) {
            CfFreeNode n;
            inside = cf_free_node_peek(below, &n) && below + n.size > a;
        }
        cf_current = nullptr;
        return s.found || inside;
    }
    // The index nodes of the working tree of the file tied as 1.
    std::set<uint64_t> working_nodes() {
        cf_current = tie_lookup(1);
        std::set<uint64_t> nodes;
        int d = cf_current->hdr.bytes[HO_DEPTH];
        for (uint32_t n = hdr_u32(&cf_current->hdr, HO_FIRST); n < hdr_u32(&cf_current->hdr, HO_NEXT); n++)
            for (int level = 0; level < d; level++) nodes.insert(cf_index_get(cf_position(n) >> (4 * (d - level)), level));
        cf_current = nullptr;
        return nodes;
    }
};

// Replacing a committed component writes a new block and keeps the old one for the Frozen tie
// of another process; a write by an excluded tie ends the transaction, frees the old block,
// and the Frozen tie reads the new value.
TEST_F(CfTxn, FrozenTieReadsTheCommittedStateUntilTheEnd) {
    make("t", 3);
    // A shared tie: a Frozen tie of another process cannot meet an exclusive one.
    ASSERT_TRUE(run({quoted("t") + " ⎕FSTIE 1"}).errors.empty());
    uint64_t old = leaf(1);
    ASSERT_TRUE(run({"3320⌶17", "'new' ⎕FREPLACE 1 1"}).errors.empty());
    uint64_t fresh = leaf(1);
    EXPECT_NE(fresh, old) << "a new block";
    EXPECT_FALSE(is_free(old)) << "the committed state keeps the old block";
    EXPECT_EQ(tie_lookup(1)->committed.root != hdr_u64(&tie_lookup(1)->hdr, HO_INDEX_ROOT), true)
        << "the path to the component was copied";
    crash::ScriptChild child;
    ASSERT_TRUE(child.start(QUORVA_EXE, dir));
    // A Frozen tie reads under the transaction's own ID.
    child.send("3320⌶17");
    child.send("'t' (⎕FTIE⍠(('Frozen' 1)('Concurrent' 1))) 1");
    child.send("⎕FREAD 1 1");
    ASSERT_TRUE(child.wait_for("1 1")) << child.pending;
    ASSERT_TRUE(run({"1 (3323⌶) 1", "'x' ⎕FAPPEND 1"}).errors.empty());
    EXPECT_TRUE(is_free(old)) << "the end of the transaction frees the old block";
    EXPECT_EQ(hdr_u64(&tie_lookup(1)->hdr, HO_TXN_HEADER), 0u);
    child.send("⎕FREAD 1 1");
    ASSERT_TRUE(child.wait_for("new"));
    child.send("⎕FREAD 1 4");
    ASSERT_TRUE(child.wait_for("x"));
}

// A second write in the same transaction copies no node twice; dropping a component appended
// inside the transaction frees its block at once, dropping a committed one keeps it.
TEST_F(CfTxn, CopiesOnceAndDropsWhatTheTransactionMade) {
    make("t", 40);
    ASSERT_TRUE(run({quoted("t") + " ⎕FTIE 1", "3320⌶17", "(1,1⍴1) ⎕FREPLACE 1 1"}).errors.empty());
    std::set<uint64_t> nodes = working_nodes();
    ASSERT_TRUE(run({"(2,2⍴2) ⎕FREPLACE 1 2", "(3,3⍴3) ⎕FREPLACE 1 3"}).errors.empty());
    EXPECT_EQ(working_nodes(), nodes) << "the path is already the transaction's own";
    ASSERT_TRUE(run({"(41,41⍴41) ⎕FAPPEND 1"}).errors.empty());
    uint64_t appended = leaf(41), committed = leaf(40);
    ASSERT_TRUE(run({"⎕FDROP 1 ¯1"}).errors.empty());
    EXPECT_TRUE(is_free(appended)) << "made inside the transaction";
    ASSERT_TRUE(run({"⎕FDROP 1 ¯1"}).errors.empty());
    EXPECT_FALSE(is_free(committed)) << "still the committed state's";
    ASSERT_TRUE(run({"1 (3323⌶) 1", "3321⌶1"}).errors.empty());
    EXPECT_TRUE(is_free(committed));
    HarnessRun r = run({"⎕FSIZE 1", "(1,1⍴1)(2,2⍴2)(3,3⍴3)≡⎕FREAD¨1,¨1 2 3", "∧/{(⍵,⍵⍴⍵)≡⎕FREAD 1 ⍵}¨3+⍳36"});
    EXPECT_EQ(r.output.substr(r.output.find('\n') + 1), "1\n1\n");
    EXPECT_EQ(r.output.substr(0, 5), "1 40 ");
}

// A crash at any moment of a replacement inside a transaction, or of the write that ends it,
// leaves the file open or ended, with every component its old or new value and the file
// still writable.
TEST_F(CfTxn, EveryCrashMoment) {
    make("base", 8);
    std::string closed = read_file(file("base"));
    // The same file with a transaction open and component 5 replaced in it.
    ASSERT_TRUE(run({quoted("base") + " ⎕FTIE 1", "3320⌶17", "(5,9⍴5) ⎕FREPLACE 1 5", "⎕FUNTIE 1", "3320⌶0"}).errors.empty());
    std::string open = read_file(file("base"));
    struct Case {
        std::string what, original, line;
    };
    const Case cases[] = {
        {"inside", closed, "(5,9⍴5) ⎕FREPLACE 1 5⊣3320⌶17"},
        {"ending", open, "(7,9⍴7) ⎕FREPLACE 1 7"},
    };
    // Every component is its old value or its new one.
    const std::string check = "∧/{c←⎕FREAD 1 ⍵ ⋄ (c≡⍵,⍵⍴⍵)∨c≡⍵,9⍴⍵}¨⍳8";
    for (const Case &c : cases) {
        auto body = [&] { run({quoted("t") + " ⎕FTIE 1", c.line, "⎕FUNTIE 1"}); };
        write_file(file("t"), c.original);
        int points = crash::crash_points(body);
        ASSERT_GT(points, 10);
        for (int k = 1; k <= points; k++) {
            write_file(file("t"), c.original);
            int status = crash::crash_at(k, body);
            ASSERT_TRUE(WIFSIGNALED(status)) << c.what << " moment " << k;
            // The working state once a tie has recovered the file, the committed state a Frozen
            // tie reads (it never recovers, so it comes second), then a write that ends any
            // transaction and reads back.
            HarnessRun r = run({quoted("t") + " ⎕FTIE 1", check, "⎕FUNTIE 1",
                                "id←3320⌶17", quoted("t") + " (⎕FTIE⍠(('Frozen' 1)('Concurrent' 1))) 1", check,
                                "⎕FUNTIE 1", "id←3320⌶0",
                                quoted("t") + " ⎕FTIE 1", "(8,9⍴8) ⎕FREPLACE 1 8", check,
                                "(8,9⍴8)≡⎕FREAD 1 8", "⎕FUNTIE 1"});
            ASSERT_TRUE(r.errors.empty()) << c.what << " moment " << k << ": error " << r.errors[0].number << " "
                                           << r.errors[0].detail << " " << r.errors[0].source << " "
                                           << r.errors[0].line << " input " << r.errors[0].input;
            EXPECT_EQ(r.output, "1\n1\n1\n1\n") << c.what << " moment " << k;
            ASSERT_TRUE(run({quoted("t") + " ⎕FTIE 1"}).errors.empty());
            EXPECT_EQ(hdr_u64(&tie_lookup(1)->hdr, HO_TXN_HEADER), 0u) << c.what << " moment " << k;
            run({"⎕FUNTIE 1"});
        }
    }
}

}  // namespace
