// ⎕FPROPS's conversions seen from inside the file: checksum trailers on every block, the header
// growing over a component or an index node and shrinking into the free block after it, and a
// crash at every moment of a conversion.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "cf_fixture.h"
#include "crash_harness.h"
#include "files/component/cfconvert.h"
#include "files/component/cfprops.h"
#include "harness.h"
#include "testfiles.h"
#include "testheap.h"

namespace {

class CfProps : public CfFilesTest {
protected:
    void SetUp() override { crash_begin("cfprops"); }
    void TearDown() override {
        crash::inject = nullptr;
        crash_end();
    }
    // A file without journaling or checksums holding components 1 to n, component k k,k⍴k.
    void make_plain(const std::string &name, int n) { make_numbered(name, "(⎕FCREATE⍠(('J' 0)('C' 0)))", n); }
    // "" when every component of the file (tied as 1 meanwhile) is k,k⍴k (or k,3000⍴k), else
    // what failed.
    std::string check_components(const std::string &name) {
        HarnessRun t = run({quoted(name) + " ⎕FTIE 1"});
        if (!t.errors.empty()) return "tie: error " + std::to_string(t.errors[0].number);
        const TieSlot *s = tie_lookup(1);
        uint32_t first = hdr_u32(&s->hdr, HO_FIRST), next = hdr_u32(&s->hdr, HO_NEXT);
        std::string line = "∧/{c←⎕FREAD 1 ⍵ ⋄ (c≡⍵,⍵⍴⍵)∨c≡⍵,3000⍴⍵}¨" + std::to_string(first - 1) + "+⍳" +
                           std::to_string(next - first);
        HarnessRun r = run({line, "⎕FUNTIE 1"});
        if (!r.errors.empty()) return "error " + std::to_string(r.errors[0].number);
        return r.output == "1\n" ? "" : "a component is wrong";
    }
};

TEST_F(CfProps, ChecksumsOnConvertEveryBlock) {
    make_plain("c", 5);
    // A replaced component leaves stale bytes in a hole of the free space.
    ASSERT_TRUE(run({quoted("c") + " ⎕FTIE 1", "(2,2⍴2) ⎕FREPLACE 1 2", "('C' 1)('J' 1) ⎕FPROPS 1"}).errors.empty());
    TieSlot *s = tie_lookup(1);
    EXPECT_EQ(s->layout.trailer, 80);
    EXPECT_EQ(s->journal, 1);
    EXPECT_EQ(s->hdr.bytes[HO_KIND], 14) << "64-bit, C 1, J 1";
    EXPECT_EQ(checked_blocks(), 5);
    run({"⎕FUNTIE 1"});
    std::string b = read_file(file("c"));
    EXPECT_EQ(file_u64(b, HO_HEADER_LEN), 256u);
    ASSERT_TRUE(run({quoted("c") + " ⎕FTIE 1"}).errors.empty());
    EXPECT_EQ(checked_blocks(), 5) << "on disk too";
    run({"⎕FUNTIE 1"});
}

// Growing the header in place moves what lies after it: a component, an index node or the
// access matrix; shrinking gives the bytes to the free block after the header. (⎕FPROPS
// resizes only a journaled file so; the tie grows an old file's short header so.)
TEST_F(CfProps, HeaderGrowsOverBlocksAndShrinksIntoFreeSpace) {
    const std::vector<std::string> cases[] = {
        {"{(⍵,⍵⍴⍵) ⎕FAPPEND 1}¨⍳20"},
        {"1 2 3 ⎕FSTAC 1", "{(⍵,⍵⍴⍵) ⎕FAPPEND 1}¨⍳3"},
        // Component 1 leaves a hole that the new root of the second level takes.
        {"(1,200⍴0.5) ⎕FAPPEND 1", "{(⍵,⍵⍴⍵) ⎕FAPPEND 1}¨1↓⍳15", "⎕FDROP 1 1", "(16,3000⍴16) ⎕FAPPEND 1"},
        // Component 1's first block (256 bytes) leaves the hole the two new nodes of the
        // second level take when component 16 deepens the tree.
        {"(1,25⍴1.5) ⎕FAPPEND 1", "{(⍵,⍵⍴⍵) ⎕FAPPEND 1}¨1↓⍳15", "(1,3000⍴1) ⎕FREPLACE 1 1",
         "(16,3000⍴16) ⎕FAPPEND 1"},
    };
    std::map<char, int> seen;
    for (const std::vector<std::string> &c : cases) {
        std::vector<std::string> setup = {quoted("g") + " (⎕FCREATE⍠(('J' 0)('C' 0))) 1"};
        setup.insert(setup.end(), c.begin(), c.end());
        ASSERT_TRUE(run(setup).errors.empty());
        char what = after_header();
        seen[what]++;
        run({"⎕FUNTIE 1"});
        AplErr e = in_operation("g", [&] {
            hdr_set_extended(1, 0);
            cks_convert_all(1, 0);
            hdr_set_kind(0, 1, 0);
        });
        ASSERT_EQ(e.number, 0u) << c[0];
        run({"⎕FUNTIE 1"});
        EXPECT_EQ(check_components("g"), "") << c[0] << " " << what;
        ASSERT_TRUE(run({quoted("g") + " ⎕FTIE 1"}).errors.empty());
        EXPECT_EQ(checked_blocks(), (int)(hdr_u32(&tie_lookup(1)->hdr, HO_NEXT) - hdr_u32(&tie_lookup(1)->hdr, HO_FIRST)));
        if (what == 'm') {
            EXPECT_EQ(run({"⎕FRDAC 1"}).output, "1 2 3\n");
        }
        // And back: the free block after the header starts at 72.
        run({"⎕FUNTIE 1"});
        e = in_operation("g", [&] {
            hdr_set_kind(0, 0, 0);
            hdr_set_extended(0, 0);
        });
        ASSERT_EQ(e.number, 0u) << c[0];
        TieSlot *s = tie_lookup(1);
        cf_current = s;
        EXPECT_EQ(hdr_u64(&s->hdr, HO_HEADER_LEN), 72u);
        uint64_t x = hdr_u64(&s->hdr, HO_FREE_BY_ADDRESS);
        for (uint64_t l; (l = static_cast<CfFreeNode *>(cf_block_get(x, CF_CACHE_FREE, 0))->link[0].left);) x = l;
        EXPECT_EQ(x, 72u) << "the lowest free block";
        cf_current = nullptr;
        run({"⎕FUNTIE 1"});
        EXPECT_EQ(check_components("g"), "");
        unlink(file("g").c_str());
    }
    EXPECT_GT(seen['c'], 0) << "a component after the header";
    EXPECT_GT(seen['m'], 0) << "the access matrix after the header";
    EXPECT_GT(seen['n'], 0) << "an index node after the header";
}

// Turning checksums on in a file with compression on compresses the components it rewrites.
TEST_F(CfProps, ConversionCompressesAsAWriteDoes) {
    ASSERT_TRUE(run({quoted("z") + " (⎕FCREATE⍠(('J' 1)('C' 0))) 1", "{(10000⍴⍵+10) ⎕FAPPEND 1}¨⍳3",
                     "('Z' 1) ⎕FPROPS 1"}).errors.empty());
    // The stored length of each component's block.
    auto lengths = [&] {
        TieSlot *s = tie_lookup(1);
        cf_current = s;
        std::string b = read_file(file("z"));
        std::vector<uint64_t> r;
        for (uint32_t n = 1; n <= 3; n++) {
            uint64_t a = cf_index_leaf(cf_position(n));
            r.push_back(file_u32(b, a) | (uint64_t)file_u32(b, a + 8) << 32);
        }
        cf_current = nullptr;
        return r;
    };
    std::vector<uint64_t> plain = lengths();
    HarnessRun r = run({"('C' 1) ⎕FPROPS 1"});
    ASSERT_TRUE(r.errors.empty()) << r.errors[0].number;
    std::vector<uint64_t> packed = lengths();
    for (int k = 0; k < 3; k++) {
        EXPECT_GT(plain[k], 10000u);
        EXPECT_LT(packed[k] * 10, plain[k]) << "component " << k + 1;
    }
    EXPECT_EQ(checked_blocks(), 3);
    r = run({"∧/{(10000⍴⍵+10)≡⎕FREAD 1 ⍵}¨⍳3", "⎕FUNTIE 1"});
    EXPECT_EQ(r.output, "1\n");
}

// A crash at any moment of turning checksums on in a journaled file leaves a file whose
// components all read back; a second ⎕FPROPS completes the conversion.
TEST_F(CfProps, EveryCrashMomentOfAConversion) {
    HarnessRun made = run({quoted("base") + " (⎕FCREATE⍠(('J' 1)('C' 0))) 1", "{(⍵,⍵⍴⍵) ⎕FAPPEND 1}¨⍳3", "⎕FUNTIE 1"});
    ASSERT_TRUE(made.errors.empty());
    std::string original = read_file(file("base"));
    auto body = [&] { run({quoted("t") + " ⎕FTIE 1", "('C' 1)('J' 1) ⎕FPROPS 1", "⎕FUNTIE 1"}); };
    every_crash_moment(file("t"), original, body, [&](int k) {
        ASSERT_EQ(check_components("t"), "") << "moment " << k;
        HarnessRun r = run({quoted("t") + " ⎕FTIE 1", "r←('C' 1)('J' 1) ⎕FPROPS 1", "'CJ' ⎕FPROPS 1"});
        ASSERT_TRUE(r.errors.empty()) << "moment " << k << ": error " << r.errors[0].number << " "
                                       << r.errors[0].detail << " " << r.errors[0].source << " "
                                       << r.errors[0].line << " input " << r.errors[0].input;
        EXPECT_EQ(r.output, "1 1\n");
        EXPECT_EQ(checked_blocks(), 3) << "moment " << k;
        run({"⎕FUNTIE 1"});
        EXPECT_EQ(check_components("t"), "") << "moment " << k;
    });
}

// A crash at any moment of a conversion that grows or shrinks the header leaves the file as it
// was or converted: every component reads back, the forced check finds it sound, and the same
// ⎕FPROPS run again completes the conversion. An unjournaled file, and any file whose header
// shrinks (it ends unjournaled), is converted in a copy that replaces it, so until then it is
// the original byte for byte; a journaled one whose header grows moves its blocks in commits.
TEST_F(CfProps, EveryCrashMomentOfAHeaderResize) {
    struct Case {
        const char *create, *change;
        const char *before, *after;  // 'CJ' ⎕FPROPS before and after the change
    };
    const Case cases[] = {
        {"('J' 0)('C' 0)", "('C' 1)('J' 1)", "0 0", "1 1"},
        {"('J' 0)('C' 0)", "('C' 1)", "0 0", "1 0"},
        {"('J' 0)('C' 0)", "('J' 1)", "0 0", "0 1"},
        {"('J' 0)('C' 1)", "('C' 0)", "1 0", "0 0"},
        {"('J' 1)('C' 1)", "('C' 0)('J' 0)", "1 1", "0 0"},
        {"('J' 3)('C' 1)", "('J' 0)('C' 0)", "1 3", "0 0"},
    };
    for (const Case &c : cases) {
        make_numbered("base", std::string("(⎕FCREATE⍠(") + c.create + "))", 3);
        std::string original = read_file(file("base"));
        bool copied = std::string(c.create).rfind("('J' 0)", 0) == 0 || std::string(c.after) == "0 0";
        std::string label = std::string(c.create) + " → " + c.change;
        auto body = [&] { run({quoted("t") + " ⎕FTIE 1", std::string(c.change) + " ⎕FPROPS 1", "⎕FUNTIE 1"}); };
        every_crash_moment(file("t"), original, body, [&](int k) {
            std::string at = label + " moment " + std::to_string(k);
            // At most the copy that was being built is left beside the file.
            std::vector<std::string> left = strays();
            EXPECT_LE(left.size(), copied ? 1u : 0u) << at;
            for (const std::string &x : left) unlink((dir + "/" + x).c_str());
            ASSERT_EQ(check_components("t"), "") << at;
            bool untouched = read_file(file("t")) == original;
            HarnessRun r = run({quoted("t") + " ⎕FTIE 1", "'CJ' ⎕FPROPS 1", "⎕FUNTIE 1"});
            ASSERT_TRUE(r.errors.empty()) << at;
            if (r.output != std::string(c.after) + "\n") {
                EXPECT_EQ(r.output, std::string(c.before) + "\n") << at;
                if (copied) {
                    EXPECT_TRUE(untouched) << at << ": the original is changed";
                }
            }
            EXPECT_EQ(fchk("t"), "\n") << at;
            r = run({quoted("t") + " ⎕FTIE 1", std::string("r←") + c.change + " ⎕FPROPS 1", "'CJ' ⎕FPROPS 1",
                     "⎕FUNTIE 1"});
            ASSERT_TRUE(r.errors.empty()) << at << ": error " << r.errors[0].number << " input " << r.errors[0].input;
            EXPECT_EQ(r.output, std::string(c.after) + "\n") << at;
            EXPECT_EQ(check_components("t"), "") << at;
            EXPECT_EQ(fchk("t"), "\n") << at << ", converted again";
        });
        if (HasFatalFailure()) return;
        unlink(file("base").c_str());
    }
}

// A conversion in a copy that fails at any of its writes leaves the file as it was, byte for
// byte, with no copy beside it, and the tie goes on with the file as it was: it reads, and the
// same ⎕FPROPS then succeeds.
// A component that cannot be read ends the conversion with the error of the checksums step: the
// read fails under a local trap, whose error step has already dropped the operation's changes
// and released the tie's lock, so the error is raised with no current tie and nothing left to
// undo. The tie goes on working and the file keeps every other component, in place (a journaled
// file) or as it was (the copy a plain file is converted through).
TEST_F(CfProps, AnUnreadableComponentEndsTheConversion) {
    const struct {
        const char *create, *props;
    } cases[] = {
        {"(⎕FCREATE⍠(('J' 0)('C' 0)))", "('C' 1) ⎕FPROPS 1"},
        {"(⎕FCREATE⍠(('J' 0)('C' 0)))", "('C' 1)('J' 1) ⎕FPROPS 1"},
        {"(⎕FCREATE⍠(('J' 1)('C' 0)))", "('C' 1) ⎕FPROPS 1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.create) + " then " + c.props);
        make_numbered("u", c.create, 4);
        // Component 3's length made larger than the file.
        ASSERT_TRUE(run({quoted("u") + " ⎕FTIE 1"}).errors.empty());
        cf_current = tie_lookup(1);
        uint64_t a = cf_index_leaf(cf_position(3));
        cf_current = nullptr;
        run({"⎕FUNTIE 1"});
        std::string b = read_file(file("u"));
        bytes_put_le(b, a + 8, 0x7FFF, 4);
        write_file(file("u"), b);
        ASSERT_TRUE(run({quoted("u") + " ⎕FTIE 1"}).errors.empty());
        HarnessError e = error_of(c.props);
        EXPECT_EQ(e.number, EN_FILE_COMPONENT_DAMAGED);
        EXPECT_EQ(e.detail, CFD_ADDING_CHECKSUMS);
        EXPECT_EQ(cf_current, nullptr);
        HarnessRun r = run({"'CJ' ⎕FPROPS 1", "∧/{(⎕FREAD 1 ⍵)≡⍵,⍵⍴⍵}¨1 2 4", "(5,5⍴5) ⎕FAPPEND 1", "⎕FUNTIE 1"});
        EXPECT_TRUE(r.errors.empty()) << r.errors[0].number;
        EXPECT_EQ(r.output, std::string(c.create).find("('J' 1)") != std::string::npos ? "0 1\n1\n" : "0 0\n1\n");
        r = run({quoted("u") + " ⎕FTIE 1", "∧/{(⎕FREAD 1 ⍵)≡⍵,⍵⍴⍵}¨1 2 4 5", "⎕FUNTIE 1"});
        EXPECT_TRUE(r.errors.empty()) << r.errors[0].number;
        EXPECT_EQ(r.output, "1\n");
        EXPECT_TRUE(strays().empty());
        unlink(file("u").c_str());
    }
}

TEST_F(CfProps, FailedCopyLeavesTheFileAsItWas) {
    make_plain("f", 20);
    std::string original = read_file(file("f"));
    int fail_at;
    for (fail_at = 1;; fail_at++) {
        write_file(file("f"), original);
        run({quoted("f") + " ⎕FTIE 1"});
        HarnessRun r = run_failing_write(fail_at, {"('C' 1)('J' 1) ⎕FPROPS 1"});
        if (r.errors.empty()) break;  // past the last write
        uint32_t en = r.errors[0].number;
        EXPECT_TRUE(en == 34 || en == 21) << "write " << fail_at << ": " << en;
        EXPECT_TRUE(read_file(file("f")) == original) << "write " << fail_at;
        EXPECT_TRUE(strays().empty()) << "write " << fail_at;
        r = run({"'CJ' ⎕FPROPS 1", "(⎕FREAD 1 20)≡20,20⍴20", "('C' 1)('J' 1) ⎕FPROPS 1", "'CJ' ⎕FPROPS 1",
                 "⎕FUNTIE 1"});
        ASSERT_TRUE(r.errors.empty()) << "write " << fail_at << ": error " << r.errors[0].number;
        EXPECT_EQ(r.output, "0 0\n1\n0 0\n1 1\n") << "write " << fail_at;
        ASSERT_EQ(check_components("f"), "") << "write " << fail_at;
        ASSERT_LT(fail_at, 500);
    }
    EXPECT_GT(fail_at, 20) << "the copy and the conversion write in many steps";
    run({"⎕FUNTIE 1"});
    EXPECT_EQ(check_components("f"), "");
    EXPECT_EQ(fchk("f"), "\n");
}

}  // namespace
