// Old files whose extended header is shorter than their kind's: a tie that may write grows the
// header before anything else, moving whatever lies right after it; a tie that may not write
// is refused and leaves the file alone; a crash at any moment of the growth leaves every
// component readable and the next tie completes it. 32-bit files too.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <unistd.h>

#include "cf_filecheck.h"
#include "cf_fixture.h"
#include "cf_small.h"
#include "crash_harness.h"
#include "files/component/cfjournal.h"
#include "harness.h"
#include "testfiles.h"

namespace {

class CfShortHeader : public CfFilesTest {
protected:
    void SetUp() override { crash_begin("cfheader"); }
    void TearDown() override { crash_end(); }

    // A file of level j made by this system and given, while still empty, the 96-byte extended
    // header of an old file; then lines run on it, so that its first block lies right after
    // that header. stored: the header length the file keeps (0 in still older files). Answers
    // what lies after the header ('c', 'n', 'm' or 'f', as after_header tells).
    char make_short(const std::string &name, int j, const std::vector<std::string> &lines, uint64_t stored = 96) {
        HarnessRun made = run({quoted(name) + " (⎕FCREATE⍠'J' " + std::to_string(j) + ") 1"});
        EXPECT_TRUE(made.errors.empty());
        TieSlot *s = tie_lookup(1);
        cf_current = s;
        hdr_set_u64(&s->hdr, HO_HEADER_LEN, 96);
        cf_free_block_move(256, 96);
        memset(s->hdr.bytes + 96, 0, CF_IMAGE - 96);
        s->dirty = 1;
        cf_flush_tie(0);
        cf_current = nullptr;
        HarnessRun r = run(lines);
        EXPECT_TRUE(r.errors.empty()) << r.errors[0].number << " input " << r.errors[0].input;
        char what = after_header();
        run({"⎕FUNTIE 1"});
        if (stored != 96) {
            std::string b = read_file(file(name));
            bytes_put_le(b, HO_HEADER_LEN, stored);
            write_file(file(name), b);
        }
        return what;
    }
    // "" when the file tied as 1 holds k,k⍴k (or the alternative) in each component.
    std::string holds_all(const std::map<int, std::string> &alts = {}) {
        const TieSlot *s = tie_lookup(1);
        if (!s) return "not tied";
        return numbered_hold({}, hdr_u32(&s->hdr, HO_FIRST), hdr_u32(&s->hdr, HO_NEXT), alts);
    }
};

// What a file's first blocks are made of: components, the access matrix, and index nodes that
// take the hole component 1 leaves when a later component deepens the tree.
const std::vector<std::string> FirstBlocks[] = {
    {"{(⍵,⍵⍴⍵) ⎕FAPPEND 1}¨⍳20"},
    {"1 2 3 ⎕FSTAC 1", "{(⍵,⍵⍴⍵) ⎕FAPPEND 1}¨⍳3"},
    {"(1,200⍴0.5) ⎕FAPPEND 1", "{(⍵,⍵⍴⍵) ⎕FAPPEND 1}¨1↓⍳15", "⎕FDROP 1 1", "(16,3000⍴16) ⎕FAPPEND 1"},
    {"(1,25⍴1.5) ⎕FAPPEND 1", "{(⍵,⍵⍴⍵) ⎕FAPPEND 1}¨1↓⍳15", "(1,3000⍴1) ⎕FREPLACE 1 1", "(16,3000⍴16) ⎕FAPPEND 1"},
};
const std::map<int, std::string> BigOnes = {{1, "1,3000⍴1"}, {16, "16,3000⍴16"}};

TEST_F(CfShortHeader, GrownByATieThatMayWrite) {
    std::map<char, int> seen;
    for (uint64_t stored : {96, 0}) {
        for (const std::vector<std::string> &c : FirstBlocks) {
            char what = make_short("g", 1, c, stored);
            seen[what]++;
            ASSERT_EQ(file_u64(read_file(file("g")), HO_HEADER_LEN), stored);
            HarnessRun r = run({quoted("g") + " ⎕FTIE 1"});
            ASSERT_TRUE(r.errors.empty()) << c[0] << ": " << r.errors[0].number << " " << r.errors[0].detail;
            EXPECT_EQ(hdr_u64(&tie_lookup(1)->hdr, HO_HEADER_LEN), 256u);
            EXPECT_EQ(holds_all(BigOnes), "") << c[0] << " " << what;
            if (what == 'm') {
                EXPECT_EQ(run({"⎕FRDAC 1"}).output, "1 2 3\n");
            }
            run({"⎕FUNTIE 1"});
            std::string b = read_file(file("g"));
            EXPECT_EQ(file_u64(b, HO_HEADER_LEN), 256u) << c[0];
            EXPECT_NE(file_be32(b, HO_JOURNAL_MARK), 0u) << "updated";
            EXPECT_EQ(check_file(file("g")), "") << c[0] << " " << what;
            // A journaled file as any other: its marker holds each record's checksum.
            r = run({quoted("g") + " ⎕FTIE 1", "(99,99⍴99) ⎕FAPPEND 1", "⎕FUNTIE 1"});
            ASSERT_TRUE(r.errors.empty());
            EXPECT_EQ(check_file(file("g")), "");
            unlink(file("g").c_str());
        }
    }
    EXPECT_GT(seen['c'], 0) << "a component after the header";
    EXPECT_GT(seen['m'], 0) << "the access matrix after the header";
    EXPECT_GT(seen['n'], 0) << "an index node after the header";
}

// A tie that may not write cannot use the file; a shared one grows it under the writer's lock.
TEST_F(CfShortHeader, TiesThatMayNotWriteAndSharedTies) {
    make_short("s", 1, {"{(⍵,⍵⍴⍵) ⎕FAPPEND 1}¨⍳5"});
    std::string before = read_file(file("s"));
    for (const char *tie : {"(⎕FTIE⍠'ReadOnly' 1)", "(⎕FSTIE⍠'ReadOnly' 1)"}) {
        HarnessError e = error_of(quoted("s") + " " + tie + " 1");
        EXPECT_EQ(e.number, 19u) << tie;
        EXPECT_EQ(e.detail, CFD_NEEDS_CONVERSION) << tie;
        EXPECT_EQ(tie_lookup(1), nullptr) << tie;
        EXPECT_EQ(read_file(file("s")), before) << tie;
    }
    HarnessRun r = run({quoted("s") + " ⎕FSTIE 1"});
    ASSERT_TRUE(r.errors.empty()) << r.errors[0].number << " " << r.errors[0].detail;
    EXPECT_EQ(tie_lookup(1)->lock_mode, 0) << "the lock is released after the tie";
    EXPECT_EQ(holds_all(), "");
    run({"⎕FUNTIE 1"});
    EXPECT_EQ(file_u64(read_file(file("s")), HO_HEADER_LEN), 256u);
    EXPECT_EQ(check_file(file("s")), "");
}

// A crash at any moment of the growth, on levels 1 and 3: every component reads back, and the
// next tie leaves a grown header and a sound file.
TEST_F(CfShortHeader, EveryCrashMomentOfTheGrowth) {
    struct Case {
        int level;
        const std::vector<std::string> &lines;
    };
    const Case cases[] = {{1, FirstBlocks[0]}, {3, FirstBlocks[2]}};
    for (const Case &c : cases) {
        make_short("base", c.level, c.lines);
        std::string original = read_file(file("base"));
        auto body = [&] { run({quoted("t") + " ⎕FTIE 1", "⎕FUNTIE 1"}); };
        every_crash_moment(file("t"), original, body, [&](int k) {
            uint64_t len = file_u64(read_file(file("t")), HO_HEADER_LEN);
            EXPECT_TRUE(len == 96 || len == 256) << "moment " << k << ": " << len;
            HarnessRun r = run({quoted("t") + " ⎕FTIE 1"});
            ASSERT_TRUE(r.errors.empty()) << "J " << c.level << " moment " << k << ": " << r.errors[0].number;
            ASSERT_EQ(holds_all(BigOnes), "") << "J " << c.level << " moment " << k;
            run({"⎕FUNTIE 1"});
            EXPECT_EQ(file_u64(read_file(file("t")), HO_HEADER_LEN), 256u) << "moment " << k;
            EXPECT_EQ(check_file(file("t")), "") << "J " << c.level << " moment " << k;
        });
        if (HasFatalFailure()) return;
        unlink(file("base").c_str());
    }
}

// A 32-bit file: its 64-byte header grows to 144 bytes; then its journal address is the 4
// bytes at 52 and its marker the word at 64.
TEST_F(CfShortHeader, ThirtyTwoBitFile) {
    write_file(file("w"), cf_small_extended(13, 64));  // 32-bit, C 1, J 1
    HarnessRun r = run({quoted("w") + " ⎕FTIE 1", "{(⍵,⍵⍴⍵) ⎕FAPPEND 1}¨⍳5", "⎕FUNTIE 1"});
    ASSERT_TRUE(r.errors.empty()) << r.errors[0].number << " " << r.errors[0].detail;
    std::string grown = read_file(file("w"));
    EXPECT_EQ(file_u32(grown, 60), 144u);
    int status = crash::crash_at_point(CF_HOOK_COMMIT + 10, [&] {
        run({quoted("w") + " ⎕FTIE 1", "(6,6⍴6) ⎕FAPPEND 1"});
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    std::string b = read_file(file("w"));
    uint64_t a = file_u32(b, 52);
    ASSERT_NE(a, 0u);
    ASSERT_LT(a + 12, b.size());
    EXPECT_EQ(file_u32(b, a), 0xA0A0A0A0u);
    uint64_t n = file_u32(b, a + 4), m = file_u32(b, a + 8);
    uint64_t length = 12 + 144 + 8 + 24 + n * 136 + m * 72 + 4;
    ASSERT_LE(a + length, b.size());
    EXPECT_EQ(file_u32(b, a + length - 4), 0xBBBBBBBBu);
    EXPECT_EQ(file_be32(b, 64), jnl_checksum(reinterpret_cast<const uint8_t *>(b.data() + a), length, 1));
    ASSERT_TRUE(run({quoted("w") + " ⎕FTIE 1"}).errors.empty());
    EXPECT_EQ(hdr_u32(&tie_lookup(1)->hdr, HO_NEXT), 7u) << "replayed";
    EXPECT_EQ(holds_all(), "");
    run({"⎕FUNTIE 1"});
    EXPECT_EQ(file_u32(read_file(file("w")), 52), 0u);
}

}  // namespace
