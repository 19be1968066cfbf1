// Journaled updates: the checksum, the record a commit leaves between its steps, the update
// marker, where the record goes, damaged records (each discarded, the file used as it is on
// disk), recovery stopped halfway, read-only and shared ties that meet a record, the block
// check, and crashes at every moment of appends, replacements and drops on levels 1 and 3.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <map>
#include <string>
#include <unistd.h>

#include "cf_fixture.h"
#include "cf_small.h"
#include "crash_harness.h"
#include "files/component/cfcomp.h"
#include "files/component/cfconvert.h"
#include "files/component/cfjournal.h"
#include "harness.h"
#include "memory/byteorder.h"
#include "memory/util.h"
#include "testfiles.h"
#include "testheap.h"
#include "testpaths.h"

namespace {

void put_u32(std::string &b, uint64_t at, uint32_t v) { memcpy(b.data() + at, &v, 4); }
void put_be32(std::string &b, uint64_t at, uint32_t v) {
    v = __builtin_bswap32(v);
    memcpy(b.data() + at, &v, 4);
}

// Offsets in a record of a 64-bit extended file (H 256, F 48).
const uint64_t R_FIXED = 12 + 256 + 8 + 48;

class CfJournal : public CfFilesTest {
protected:
    void SetUp() override { crash_begin("cfjournal"); }
    void TearDown() override { crash_end(); }
    // A file of level j (with checksums) of components 1 to n, component k holding k,k⍴k.
    void make(const std::string &name, int j, int n) {
        make_numbered(name, "(⎕FCREATE⍠('J' " + std::to_string(j) + "))", n);
    }
    // Ties the file as tie 1 and answers "" when every component from first to next-1 holds
    // k,k⍴k (or its alternative), else what failed.
    std::string check_components(const std::string &name, const std::map<int, std::string> &alts = {}) {
        HarnessRun t = run({quoted(name) + " ⎕FTIE 1"});
        if (!t.errors.empty()) return "tie: error " + std::to_string(t.errors[0].number);
        const TieSlot *s = tie_lookup(1);
        return numbered_hold({}, hdr_u32(&s->hdr, HO_FIRST), hdr_u32(&s->hdr, HO_NEXT), alts);
    }
    // The file as a child left it when killed at point while running lines on tie 1.
    std::string killed_at(const std::string &name, int point, const std::vector<std::string> &lines) {
        std::vector<std::string> body = {quoted(name) + " ⎕FTIE 1"};
        body.insert(body.end(), lines.begin(), lines.end());
        int status = crash::crash_at_point(point, [&] { run(body); });
        EXPECT_TRUE(WIFSIGNALED(status)) << "point " << point;
        return read_file(file(name));
    }
};

TEST(JnlChecksum, Table) {
    struct Case {
        std::string bytes;
        int from_zero;
        uint32_t value;
    };
    const Case cases[] = {
        {std::string("\x00\x01\x00\x02", 4), 1, 0x00040003u},
        {std::string("\x00\x01\x00\x00", 4), 0, 0x00010001u},
        {std::string(1600, '\xFF'), 1, 0xFFFEFFFFu},  // folds before group 181 and after, 32-bit wrap
    };
    for (const Case &c : cases)
        EXPECT_EQ(jnl_checksum(reinterpret_cast<const uint8_t *>(c.bytes.data()), c.bytes.size(), c.from_zero),
                  c.value);
    // Stored big-endian: 00 04 00 03.
    uint32_t stored = __builtin_bswap32(0x00040003u);
    EXPECT_EQ(memcmp(&stored, "\x00\x04\x00\x03", 4), 0);
    // Three pieces give what one pass gives.
    std::string data;
    for (int i = 0; i < 3000; i++) data += (char)(i * 37);
    const uint8_t *d = reinterpret_cast<const uint8_t *>(data.data());
    CksState one, three;
    cks_update(&one, d, 3000);
    cks_update(&three, d, 724);
    cks_update(&three, d + 724, 1200);
    cks_update(&three, d + 1924, 1076);
    EXPECT_EQ(cks_value(&one), cks_value(&three));
    EXPECT_EQ(cks_value(&one), jnl_checksum(d, 3000, 0));
}

TEST(JnlChecksum, LengthNotAMultipleOfFour) {
    testheap_init();
    AplErr e = apl_catch([&] { jnl_checksum(reinterpret_cast<const uint8_t *>("abcdef"), 6, 1); });
    EXPECT_TRUE(e.raised);
    EXPECT_EQ(e.number, 26u);
    EXPECT_EQ(e.detail, CFD_CHECKSUM_LENGTH);
}

TEST_F(CfJournal, KindWithoutChecksumsKeepsLevelOne) {
    make("k", 1, 2);
    ASSERT_TRUE(run({quoted("k") + " ⎕FTIE 1"}).errors.empty());
    cf_current = tie_lookup(1);
    hdr_set_kind(2, 0, 0);
    EXPECT_EQ(cf_current->hdr.bytes[HO_KIND], 12) << "64-bit, C 0, J 1";
    EXPECT_EQ(cf_current->journal, 1);
    EXPECT_EQ(cf_current->layout.trailer, 0);
    cf_current = nullptr;
}

// The record a commit leaves between its steps 10 and 12, and the header after a full commit.
TEST_F(CfJournal, RecordBetweenInPlaceWritesAndClearing) {
    make("r", 1, 5);
    std::string before = read_file(file("r"));
    EXPECT_EQ(file_u64(before, 72), 0u);
    EXPECT_NE(file_be32(before, 96), 0u) << "set at the first write and kept nonzero";
    std::string b = killed_at("r", CF_HOOK_COMMIT + 10, {"(6,6⍴6) ⎕FAPPEND 1"});
    uint64_t a = file_u64(b, 72);
    ASSERT_NE(a, 0u);
    ASSERT_LT(a + R_FIXED, b.size());
    EXPECT_EQ(file_u32(b, a), 0xA0A0A0A0u);
    uint32_t n = file_u32(b, a + 4), m = file_u32(b, a + 8);
    EXPECT_GE(n, 1u) << "the leaf index node";
    EXPECT_GE(m, 1u) << "the tail's record";
    EXPECT_EQ(file_u32(b, a + 12 + 16), 7u) << "the header image carries the new next";
    uint64_t pending = file_u64(b, a + 12 + 256);
    EXPECT_NE(pending, 0u);
    EXPECT_EQ(pending % 4, 0u);
    uint64_t length = R_FIXED + n * 136 + m * 72 + 4;
    EXPECT_LE(length, 12744u);
    EXPECT_EQ(file_u32(b, a + length - 4), 0xBBBBBBBBu);
    EXPECT_EQ(file_be32(b, 96), jnl_checksum(reinterpret_cast<const uint8_t *>(b.data() + a), length, 1));
    EXPECT_EQ(b.compare(pending, 48, b, a + 12 + 256 + 8, 48), 0) << "the head is in place by step 10";
    // The next tie replays it; a completed commit leaves offset 72 zero and the marker set.
    EXPECT_EQ(check_components("r"), "");
    run({"(7,7⍴7) ⎕FAPPEND 1", "⎕FUNTIE 1"});
    std::string after = read_file(file("r"));
    EXPECT_EQ(file_u64(after, 72), 0u);
    EXPECT_NE(file_be32(after, 96), 0u);
    EXPECT_NE(file_be32(after, 96), 0xFFFFFFFFu);
    EXPECT_EQ(file_u32(after, 16), 8u);
}

TEST_F(CfJournal, MarkerOfANewFileAndTheFirstWrite) {
    ASSERT_TRUE(run({quoted("m") + " ⎕FCREATE 1", "⎕FUNTIE 1"}).errors.empty());
    EXPECT_EQ(file_be32(read_file(file("m")), 96), 0u);
    std::string b = killed_at("m", CF_HOOK_COMMIT + 1, {"1 ⎕FAPPEND 1"});
    EXPECT_EQ(file_be32(b, 96), 0xFFFFFFFFu) << "written before the first commit";
    EXPECT_EQ(file_u64(b, 72), 0u);
}

// A drop that frees the end of the file: the record goes behind the old tail, and nothing is
// pending.
TEST_F(CfJournal, PlacementAfterTheEndWasFreed) {
    make("p", 1, 5);
    std::string before = read_file(file("p"));
    uint64_t tail = file_u64(before, 80);
    std::string b = killed_at("p", CF_HOOK_COMMIT + 8, {"⎕FDROP 1 ¯2"});
    uint64_t a = file_u64(b, 72);
    EXPECT_EQ(a, tail + 48) << "relative to the old tail_block";
    EXPECT_EQ(file_u64(b, a + 12 + 256), 0u) << "no block head pending";
    EXPECT_EQ(check_components("p"), "");
    TieSlot *s = tie_lookup(1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(hdr_u32(&s->hdr, HO_NEXT), 5u) << "the drop of component 5 was replayed";
    EXPECT_LT(hdr_u64(&s->hdr, HO_TAIL_BLOCK), tail);
}

// Damaged records: each is discarded, journal_addr cleared and the file used as on disk (the
// append it carried is lost, nothing else).
TEST_F(CfJournal, DamagedRecordsAreDiscarded) {
    make("d", 1, 5);
    std::string good = killed_at("d", CF_HOOK_COMMIT + 8, {"(6,6⍴6) ⎕FAPPEND 1"});
    uint64_t a = file_u64(good, 72);
    ASSERT_NE(a, 0u);
    uint32_t n = file_u32(good, a + 4), m = file_u32(good, a + 8);
    uint64_t length = R_FIXED + n * 136 + m * 72 + 4;
    uint64_t header_len = 256;
    // Writes the record's checksum as the marker, so that only the damage itself is seen.
    auto reseal = [&](std::string &b) {
        put_be32(b, 96, jnl_checksum(reinterpret_cast<const uint8_t *>(b.data() + a), length, 1));
    };
    struct Case {
        const char *what;
        std::function<void(std::string &)> damage;
    };
    const Case cases[] = {
        {"changed magic", [&](std::string &b) { put_u32(b, a, 0xA0A0A0A1u); reseal(b); }},
        {"pending not a multiple of 4", [&](std::string &b) { file_put_u64(b, a + 268, file_u64(b, a + 268) + 2); reseal(b); }},
        {"pending below header_len", [&](std::string &b) { file_put_u64(b, a + 268, header_len - 48); reseal(b); }},
        {"pending above the record", [&](std::string &b) { file_put_u64(b, a + 268, a + 8); reseal(b); }},
        {"counts too large", [&](std::string &b) { put_u32(b, a + 4, 90); reseal(b); }},
        {"node slot out of range", [&](std::string &b) { file_put_u64(b, a + R_FIXED + 8, a + 4096); reseal(b); }},
        {"changed end marker", [&](std::string &b) { put_u32(b, a + length - 4, 0xBBBBBBBAu); reseal(b); }},
        {"one flipped byte", [&](std::string &b) { b[a + 40] ^= 0x10; }},
        {"cut off by the end of the file", [&](std::string &b) { b.resize(a + length - 20); }},
        {"marker not yet written", [&](std::string &b) { put_u32(b, 96, 0xFFFFFFFFu); }},
    };
    for (const Case &c : cases) {
        std::string b = good;
        c.damage(b);
        write_file(file("d"), b);
        EXPECT_EQ(check_components("d"), "") << c.what;
        TieSlot *s = tie_lookup(1);
        ASSERT_NE(s, nullptr) << c.what;
        EXPECT_EQ(hdr_u32(&s->hdr, HO_NEXT), 6u) << c.what << ": the old state";
        run({"⎕FUNTIE 1"});
        std::string after = read_file(file("d"));
        EXPECT_EQ(file_u64(after, 72), 0u) << c.what << ": journal_addr cleared";
        // The file goes on working.
        HarnessRun r = run({quoted("d") + " ⎕FTIE 1", "(6,6⍴6) ⎕FAPPEND 1", "⎕FUNTIE 1"});
        EXPECT_TRUE(r.errors.empty()) << c.what;
        EXPECT_EQ(check_components("d"), "") << c.what;
        run({"⎕FUNTIE 1"});
    }
    // The intact record is replayed.
    write_file(file("d"), good);
    EXPECT_EQ(check_components("d"), "");
    EXPECT_EQ(hdr_u32(&tie_lookup(1)->hdr, HO_NEXT), 7u);
    run({"⎕FUNTIE 1"});
    // An incompatible journal is an error.
    std::string old = good;
    put_u32(old, a, 0xAAAAAAAAu);
    write_file(file("d"), old);
    HarnessError e = error_of(quoted("d") + " ⎕FTIE 1");
    EXPECT_EQ(e.number, 19u);
    EXPECT_EQ(e.detail, CFD_INCOMPATIBLE_JOURNAL);
}

// A recovery stopped after it wrote the header is completed by the next tie, alike.
TEST_F(CfJournal, RecoveryIsIdempotent) {
    make("i", 3, 5);
    std::string pending = killed_at("i", CF_HOOK_COMMIT + 8, {"(6,6⍴6) ⎕FAPPEND 1"});
    ASSERT_NE(file_u64(pending, 72), 0u);
    int status = crash::crash_at_point(CF_HOOK_RECOVERED, [&] { run({quoted("i") + " ⎕FTIE 1"}); });
    ASSERT_TRUE(WIFSIGNALED(status));
    std::string half = read_file(file("i"));
    EXPECT_EQ(file_u64(half, 72), file_u64(pending, 72)) << "the header still names the record";
    EXPECT_EQ(check_components("i"), "");
    run({"⎕FUNTIE 1"});
    std::string once = read_file(file("i"));
    write_file(file("i"), pending);
    EXPECT_EQ(check_components("i"), "");
    run({"⎕FUNTIE 1"});
    EXPECT_EQ(read_file(file("i")), once);
    EXPECT_EQ(file_u32(once, 16), 7u);
}

TEST_F(CfJournal, ReadOnlyAndSharedTiesMeetingARecord) {
    make("s", 1, 5);
    std::string pending = killed_at("s", CF_HOOK_COMMIT + 8, {"(6,6⍴6) ⎕FAPPEND 1"});
    HarnessError e = error_of(quoted("s") + " (⎕FTIE⍠'ReadOnly' 1) 1");
    EXPECT_EQ(e.number, 19u);
    EXPECT_EQ(e.detail, CFD_JOURNAL_PRESENT);
    run({"⎕FUNTIE 1"});
    // A shared tie takes the writer's lock and recovers.
    write_file(file("s"), pending);
    HarnessRun r = run({quoted("s") + " ⎕FSTIE 1", "(6,6⍴6)≡⎕FREAD 1 6", "⎕FUNTIE 1"});
    ASSERT_TRUE(r.errors.empty()) << r.errors[0].number << " " << r.errors[0].detail;
    EXPECT_EQ(r.output, "1\n");
    EXPECT_EQ(file_u64(read_file(file("s")), 72), 0u);
}

TEST_F(CfJournal, BlockCheck) {
    make("b", 1, 3);
    ASSERT_TRUE(run({quoted("b") + " ⎕FTIE 1"}).errors.empty());
    TieSlot *s = tie_lookup(1);
    cf_current = s;
    uint64_t a = cf_index_leaf(cf_position(2));
    std::string bytes = read_file(file("b"));
    uint8_t head[48];
    memcpy(head, bytes.data() + a, 48);
    uint64_t size;
    int lost;
    EXPECT_EQ(cks_verify_block(a, 2, nullptr, &size, &lost), 1);
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(size % 4, 0u);
    EXPECT_EQ(cks_verify_block(a, 2, head, &size, &lost), 1);
    EXPECT_EQ(cks_verify_block(a, 3, nullptr, &size, &lost), 0) << "another component's number";
    uint8_t torn[48];
    memcpy(torn, head, 48);
    torn[30] ^= 1;
    EXPECT_EQ(cks_verify_block(a, 2, torn, &size, &lost), 0) << "a torn head";
    struct SizeCase {
        uint32_t low;
        const char *what;
    };
    for (SizeCase c : {SizeCase{44 - 24, "size 44"}, SizeCase{(uint32_t)(size - 24 + 2), "not a multiple of 4"}}) {
        uint8_t h[48];
        memcpy(h, head, 48);
        memcpy(h, &c.low, 4);
        EXPECT_EQ(cks_verify_block(a, 0, h, &size, &lost), 0) << c.what;
        EXPECT_EQ(size, 0u) << c.what << ": refused before the rest is read";
    }
    // Time 0: the flag is reported (the checksum then fails, as the block changed).
    uint8_t zero_time[48];
    memcpy(zero_time, head, 48);
    memset(zero_time + 16, 0, 4);
    cks_verify_block(a, 0, zero_time, &size, &lost);
    EXPECT_EQ(lost, 1);
    // The other byte order named by the writer's flags: the length words are swapped first.
    uint8_t other[48];
    memcpy(other, head, 48);
    other[4] = 0x24;
    swap_bytes32(other);
    swap_bytes32(other + 8);
    uint64_t other_size;
    cks_verify_block(a, 0, other, &other_size, &lost);
    EXPECT_EQ(other_size, size);
    cf_current = nullptr;
}

// Crashes at every moment of appends, replacements (new block and in place) and a drop of
// several components: every component is its old or its new value, and the file goes on.
TEST_F(CfJournal, EveryCrashMoment) {
    struct Case {
        int level;
        std::vector<std::string> lines;
        std::map<int, std::string> alts;
    };
    const Case cases[] = {
        {1, {"(5,5⍴5) ⎕FAPPEND 1", "(2,2⍴20) ⎕FREPLACE 1 2", "(4,90⍴4) ⎕FREPLACE 1 4", "⎕FDROP 1 ¯2"},
         {{2, "2,2⍴20"}, {4, "4,90⍴4"}}},
        {3, {"(2,2⍴20) ⎕FREPLACE 1 2"}, {{2, "2,2⍴20"}}},
    };
    for (const Case &c : cases) {
        make("base", c.level, 4);
        std::string original = read_file(file("base"));
        std::vector<std::string> body_lines = {quoted("t") + " ⎕FTIE 1"};
        body_lines.insert(body_lines.end(), c.lines.begin(), c.lines.end());
        body_lines.push_back("⎕FUNTIE 1");
        auto body = [&] { run(body_lines); };
        write_file(file("t"), original);
        int points = crash::crash_points(body);
        ASSERT_GT(points, 10);
        for (int k = 1; k <= points; k++) {
            write_file(file("t"), original);
            int status = crash::crash_at(k, body);
            ASSERT_TRUE(WIFSIGNALED(status)) << c.lines[0] << " moment " << k;
            std::string b = read_file(file("t"));
            ASSERT_EQ(check_components("t", c.alts), "") << "J " << c.level << " " << c.lines[0] << " moment " << k;
            TieSlot *s = tie_lookup(1);
            uint32_t first = hdr_u32(&s->hdr, HO_FIRST), next = hdr_u32(&s->hdr, HO_NEXT);
            // A drop of several components commits each one.
            EXPECT_TRUE(first == 1 && next >= 3 && next <= 6)
                << "moment " << k << ": " << first << " " << next;
            HarnessRun r = run({"(99,99⍴99) ⎕FAPPEND 1", "(99,99⍴99)≡⎕FREAD 1," + std::to_string(next), "⎕FUNTIE 1"});
            ASSERT_TRUE(r.errors.empty()) << "moment " << k << ": error " << r.errors[0].number;
            EXPECT_EQ(r.output, "1\n");
        }
        unlink(file("base").c_str());
    }
}

// A process killed at any moment of ⎕FCREATE of a journaled file leaves a file that can be
// tied, or one that ⎕FCREATE recognises as half made and makes again.
TEST_F(CfJournal, CreateKilledAtEveryMoment) {
    for (int j : {1}) {  // every level passes the same moments of the create
        std::string name = "kc" + std::to_string(j);
        auto body = [&] { run({quoted(name) + " (⎕FCREATE⍠('J' " + std::to_string(j) + ")) 1", "⎕FUNTIE 1"}); };
        int points = crash::crash_points(body);
        ASSERT_GT(points, 1);
        for (int k = 1; k <= points; k++) {
            unlink(file(name).c_str());
            int status = crash::crash_at(k, body);
            ASSERT_TRUE(WIFSIGNALED(status)) << "J " << j << " moment " << k;
            HarnessRun r = run({quoted(name) + " ⎕FTIE 1"});
            if (!r.errors.empty()) r = run({quoted(name) + " (⎕FCREATE⍠('J' " + std::to_string(j) + ")) 1"});
            ASSERT_TRUE(r.errors.empty()) << "J " << j << " moment " << k << ": error " << r.errors[0].number;
            r = run({"'x' ⎕FAPPEND 1", "⎕FREAD 1 1", "⎕FUNTIE 1"});
            EXPECT_EQ(r.output, "x\n") << "J " << j << " moment " << k;
        }
        unlink(file(name).c_str());
    }
}

// Processes killed while appending to a level 1 file and while replacing components of a level
// 2 file: every acknowledged update is there, at most one more.
TEST_F(CfJournal, ProcessesKilled) {
    for (int stop : {3, 17, 60}) {
        std::string name = "ka" + std::to_string(stop);
        ASSERT_TRUE(run({quoted(name) + " ⎕FCREATE 1", "⎕FUNTIE 1"}).errors.empty());
        crash::ScriptChild child;
        ASSERT_TRUE(child.start(QUORVA_EXE, dir));
        child.send("'" + name + "' ⎕FTIE 1");
        child.send("⎕FX 'go;k' 'k←1' 'L:⎕←k⊣(k⍴k)⎕FAPPEND 1' '⎕DL 0.03' 'k←k+1' '→L'");
        child.send("go");
        ASSERT_TRUE(child.wait_for(std::to_string(stop)));
        child.kill_now();
        ASSERT_TRUE(run({quoted(name) + " ⎕FTIE 1"}).errors.empty());
        uint32_t next = hdr_u32(&tie_lookup(1)->hdr, HO_NEXT);
        EXPECT_GE(next - 1, (uint32_t)stop);
        EXPECT_LE(next - 1, (uint32_t)stop + 1);
        std::string expected;
        std::vector<std::string> lines;
        for (uint32_t k = 1; k < next; k++) {
            lines.push_back("(" + std::to_string(k) + "⍴" + std::to_string(k) + ")≡⎕FREAD 1 " + std::to_string(k));
            expected += "1\n";
        }
        lines.push_back("⎕FUNTIE 1");
        HarnessRun r = run(lines);
        EXPECT_TRUE(r.errors.empty());
        EXPECT_EQ(r.output, expected) << stop;
        EXPECT_EQ(fchk(name), "\n") << "sound after the kill at " << stop;
    }
    // Replacements: step k puts k into component 1+20|7×k (a fixed sequence).
    for (int stop : {3, 17, 60}) {
        std::string name = "kr" + std::to_string(stop);
        make(name, 2, 20);
        crash::ScriptChild child;
        ASSERT_TRUE(child.start(QUORVA_EXE, dir));
        child.send("'" + name + "' ⎕FTIE 1");
        child.send("⎕FX 'go;k;c' 'k←1' 'L:c←1+20|7×k' '⎕←k⊣(c,k,k⍴c)⎕FREPLACE 1 c' '⎕DL 0.03' 'k←k+1' '→L'");
        child.send("go");
        ASSERT_TRUE(child.wait_for(std::to_string(stop)));
        child.kill_now();
        // Component c holds what the last step up to stop (or stop + 1) put there.
        auto value_after = [](int c, int steps) {
            std::string v = "(" + std::to_string(c) + "," + std::to_string(c) + "⍴" + std::to_string(c) + ")";
            for (int k = 1; k <= steps; k++)
                if (1 + (7 * k) % 20 == c)
                    v = "(" + std::to_string(c) + "," + std::to_string(k) + "," + std::to_string(k) + "⍴" + std::to_string(c) + ")";
            return v;
        };
        std::vector<std::string> lines = {quoted(name) + " ⎕FTIE 1"};
        std::string expected;
        for (int c = 1; c <= 20; c++) {
            lines.push_back("c←⎕FREAD 1 " + std::to_string(c));
            lines.push_back("(c≡" + value_after(c, stop) + ")∨c≡" + value_after(c, stop + 1));
            expected += "1\n";
        }
        lines.push_back("⎕FUNTIE 1");
        HarnessRun r = run(lines);
        EXPECT_TRUE(r.errors.empty());
        EXPECT_EQ(r.output, expected) << stop;
        EXPECT_EQ(fchk(name), "\n") << "sound after the kill at " << stop;
    }
}

// A 64-bit file of the other byte order: the record's counts, addresses and slots are in the
// file's order, the marker's checksum bytes are not swapped; the record replays.
TEST_F(CfJournal, OtherByteOrder) {
    ASSERT_TRUE(run({quoted("o") + " ⎕FCREATE 1", "⎕FUNTIE 1"}).errors.empty());
    std::string b = read_file(file("o"));
    CompFileHeader f;
    memcpy(f.bytes, b.data(), CF_IMAGE);
    tie_header_swap(&f, 0, 1);
    f.bytes[HO_ARCH] = 0x24;  // written by a big-endian machine
    memcpy(b.data(), f.bytes, CF_IMAGE);
    for (uint64_t at = 256; at < 256 + 48; at += 8) file_put_u64(b, at, __builtin_bswap64(file_u64(b, at)));
    write_file(file("o"), b);
    ASSERT_TRUE(run({quoted("o") + " ⎕FTIE 1", "{(⍵,⍵⍴⍵) ⎕FAPPEND 1}¨⍳5", "⎕FUNTIE 1"}).errors.empty());
    std::string k = killed_at("o", CF_HOOK_COMMIT + 10, {"(6,6⍴6) ⎕FAPPEND 1"});
    auto u64 = [&](uint64_t at) { return __builtin_bswap64(file_u64(k, at)); };
    auto u32 = [&](uint64_t at) { return __builtin_bswap32(file_u32(k, at)); };
    uint64_t a = u64(72);
    ASSERT_NE(a, 0u);
    ASSERT_LT(a + R_FIXED, k.size());
    EXPECT_EQ(file_u32(k, a), 0xA0A0A0A0u);
    uint32_t n = u32(a + 4), m = u32(a + 8);
    ASSERT_GE(n, 1u);
    ASSERT_GE(m, 1u);
    uint64_t length = R_FIXED + n * 136 + m * 72 + 4;
    ASSERT_LE(length, 12744u);
    EXPECT_EQ(u32(a + 12 + 16), 7u) << "the header image's next";
    uint64_t pending = u64(a + 12 + 256);
    EXPECT_TRUE(pending >= 256 && pending < a && pending % 4 == 0) << pending;
    uint64_t node = u64(a + R_FIXED);
    EXPECT_TRUE(node >= 256 && node < a) << node;
    int slots = 0;
    for (uint64_t at = a + R_FIXED + 8; at < a + R_FIXED + 136; at += 8)
        if (uint64_t slot = u64(at)) {
            EXPECT_TRUE(slot >= 256 && slot < a) << slot;
            slots++;
        }
    EXPECT_GE(slots, 1);
    EXPECT_EQ(file_be32(k, 96), jnl_checksum(reinterpret_cast<const uint8_t *>(k.data() + a), length, 1));
    EXPECT_EQ(check_components("o"), "");
    EXPECT_EQ(hdr_u32(&tie_lookup(1)->hdr, HO_NEXT), 7u);
    EXPECT_EQ(tie_lookup(1)->swapped, 1);
}

// A tail block too small for the record (a 32-bit file whose space is nearly used up):
// FILE FULL, nothing of the update on disk, the file as it was.
TEST_F(CfJournal, RecordThatDoesNotFit) {
    write_file(file("u"), cf_small_extended(13, 144));  // 32-bit, C 1, J 1
    // A hole of 4 KiB after the header takes the component; what follows it, up to the last
    // 400 bytes or so, is taken by a block nothing names (the file stays sparse).
    uint64_t tail_at = 0;
    AplErr e = in_operation("u", [&] {
        TieSlot *s = cf_current;
        s->journal = 0;
        uint64_t hole = cf_alloc(4096);
        uint64_t rest = (0xFFFFFFFFu - (hole + 4096) - 400) & ~(uint64_t)7;
        cf_alloc(rest);
        cf_free(hole, 4096);
        cf_flush_tie(0);
        s->journal = 1;
        tail_at = hole + 4096 + rest;
    });
    ASSERT_FALSE(e.raised) << e.number;
    run({"⎕FUNTIE 1"});
    auto bytes = [&](uint64_t at, size_t n) {
        std::string r(n, '\0');
        int fd = open(file("u").c_str(), O_RDONLY);
        EXPECT_EQ(pread(fd, r.data(), n, (off_t)at), (ssize_t)n);
        close(fd);
        return r;
    };
    std::string head = bytes(0, 144 + 24), tail = bytes(tail_at, 24);
    HarnessError full = error_of(quoted("u") + " ⎕FTIE 1 ⋄ (5⍴5) ⎕FAPPEND 1");
    EXPECT_EQ(full.number, 21u);
    EXPECT_EQ(full.detail, CFD_WRITE_JOURNAL);
    HarnessRun r = run({"2↑⎕FSIZE 1", "⎕FUNTIE 1"});
    EXPECT_EQ(r.output, "1 1\n") << "nothing appended";
    EXPECT_EQ(bytes(0, 144 + 24), head) << "header and the hole's record unchanged";
    EXPECT_EQ(bytes(tail_at, 24), tail) << "the tail's record unchanged";
    r = run({quoted("u") + " ⎕FTIE 1", "2↑⎕FSIZE 1", "⎕FUNTIE 1"});
    EXPECT_EQ(r.output, "1 1\n");
    unlink(file("u").c_str());
}

// ---- Checksum conversion ----

class CfConvert : public CfJournal {
protected:
    void make_plain(const std::string &name, int n) {
        HarnessRun r = run({quoted(name) + " (⎕FCREATE⍠(('J' 0)('C' 0))) 1",
                            "{(⍵,⍵⍴⍵) ⎕FAPPEND 1}¨⍳" + std::to_string(n), "⎕FDROP 1 0", "⎕FUNTIE 1"});
        ASSERT_TRUE(r.errors.empty()) << r.errors[0].number;
    }
};

TEST_F(CfConvert, ThreeComponentsGetTrailers) {
    make_plain("c", 4);
    // A hole in the free space with stale bytes: component 2 replaced by a longer value.
    ASSERT_TRUE(run({quoted("c") + " ⎕FTIE 1", "(2,60⍴2) ⎕FREPLACE 1 2", "⎕FDROP 1 ¯1", "⎕FUNTIE 1"}).errors.empty());
    // The free blocks before the conversion, and the file once the free space is cleared.
    ASSERT_TRUE(run({quoted("c") + " ⎕FTIE 1"}).errors.empty());
    TieSlot *s = tie_lookup(1);
    cf_current = s;
    uint64_t tail = cf_tree_last(hdr_u64(&s->hdr, HO_FREE_BY_ADDRESS), 1, 0);
    std::vector<std::pair<uint64_t, uint64_t>> holes;
    std::vector<uint64_t> stack = {hdr_u64(&s->hdr, HO_FREE_BY_ADDRESS)};
    while (!stack.empty()) {
        uint64_t x = stack.back();
        stack.pop_back();
        if (!x) continue;
        CfFreeNode n = *static_cast<CfFreeNode *>(cf_block_get(x, CF_CACHE_FREE, 0));
        stack.push_back(n.link[0].left);
        stack.push_back(n.link[0].right);
        if (x != tail) holes.push_back({x, n.size});
    }
    cf_current = nullptr;
    run({"⎕FUNTIE 1"});
    ASSERT_GE(holes.size(), 1u);
    static std::string cleared;
    static std::string path;
    path = file("c");
    cleared.clear();
    cf_test_hook = [](int point) {
        if (point == CF_HOOK_CONVERTED && cleared.empty()) cleared = read_file(path);
        return 0;
    };
    int old = -1;
    AplErr e = in_operation("c", [&] { old = cks_convert_all(1, 0); });
    cf_test_hook = nullptr;
    ASSERT_FALSE(e.raised) << e.number;
    EXPECT_EQ(old, 0);
    EXPECT_EQ(checked_blocks(), 3);
    EXPECT_EQ(cleared.size(), tail + 48) << "the file ends with the tail's record";
    for (auto [x, size] : holes)
        EXPECT_EQ(cleared.find_first_not_of('\0', x + 48), x + size) << "free block at " << x;
    s = tie_lookup(1);
    EXPECT_EQ(s->hdr.bytes[HO_KIND], 9) << "the kind is ⎕FPROPS's to change";
    run({"⎕FUNTIE 1"});
    EXPECT_EQ(check_components("c", {{2, "2,60⍴2"}}), "");
}

TEST_F(CfConvert, ValidTrailerOnlyLosesItsSequence) {
    make("v", 1, 3);
    std::string before = read_file(file("v"));
    AplErr e = in_operation("v", [&] { cks_convert_component(cf_position(2), 1); });
    ASSERT_FALSE(e.raised) << e.number;
    TieSlot *s = tie_lookup(1);
    cf_current = s;
    uint64_t a = cf_index_leaf(cf_position(2)), size;
    int lost;
    ASSERT_EQ(cks_verify_block(a, 2, nullptr, &size, &lost), 1);
    cf_current = nullptr;
    std::string after = read_file(file("v"));
    EXPECT_EQ(file_u64(after, a + size - 8), 0u);
    EXPECT_NE(file_u64(before, a + size - 8), 0u);
    EXPECT_EQ(after.compare(a, size - 8, before, a, size - 8), 0) << "nothing else changes";
}

TEST_F(CfConvert, LostBlocksAndEmptyFilesAreLeftAlone) {
    ASSERT_TRUE(run({quoted("e") + " (⎕FCREATE⍠(('J' 0)('C' 0))) 1", "⎕FUNTIE 1"}).errors.empty());
    std::string empty = read_file(file("e"));
    AplErr e = in_operation("e", [&] { EXPECT_EQ(cks_convert_all(1, 0), 0); });
    ASSERT_FALSE(e.raised);
    run({"⎕FUNTIE 1"});
    EXPECT_EQ(read_file(file("e")), empty) << "an empty file without an access matrix";
    make_plain("l", 3);
    ASSERT_TRUE(run({quoted("l") + " ⎕FTIE 1"}).errors.empty());
    cf_current = tie_lookup(1);
    uint64_t a = cf_index_leaf(cf_position(2));
    cf_current = nullptr;
    run({"⎕FUNTIE 1"});
    std::string b = read_file(file("l"));
    put_u32(b, a + 16, 0);  // time 0: ⎕FCHK could not recover it
    write_file(file("l"), b);
    e = in_operation("l", [&] { cks_convert_all(1, 0); });
    ASSERT_FALSE(e.raised) << e.number;
    EXPECT_EQ(checked_blocks(), 2);
    cf_current = tie_lookup(1);
    EXPECT_EQ(cf_index_leaf(cf_position(2)), a) << "left where it was";
    cf_current = nullptr;
}

TEST_F(CfConvert, InterruptedAfterTheSecondComponent) {
    make_plain("n", 4);
    static int converted;
    converted = 0;
    cf_test_hook = [](int point) {
        if (point == CF_HOOK_CONVERTED && ++converted == 3) intr_weak = 1;  // the clearing, two components
        return 0;
    };
    AplErr e = in_operation("n", [&] { cks_convert_all(1, 1); });
    cf_test_hook = nullptr;
    intr_weak = 0;
    EXPECT_TRUE(e.raised);
    EXPECT_EQ(e.number, 1003u);
    run({"⎕FUNTIE 1"});
    EXPECT_EQ(check_components("n"), "");
    EXPECT_EQ(checked_blocks(), 2);
    EXPECT_EQ(tie_lookup(1)->layout.trailer, 0) << "the kind still says C 0";
    run({"⎕FUNTIE 1"});
    e = in_operation("n", [&] { cks_convert_all(1, 1); });
    ASSERT_FALSE(e.raised) << e.number;
    EXPECT_EQ(checked_blocks(), 4);
    run({"⎕FUNTIE 1"});
    EXPECT_EQ(check_components("n"), "");
}

}  // namespace
