// Component-file ties: the bytes a new file gets, the name pool, the tie quota, the identity
// check of a tie, time and seek rules, damaged files.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "cf_small.h"
#include "files/component/cfformat.h"
#include "files/component/cftie.h"
#include "files/component/cftxn.h"
#include "harness.h"
#include "memory/unicode.h"
#include "names/external/hostfile.h"
#include "testfiles.h"
#include "testheap.h"

namespace {

uint32_t u32_at(const std::string &b, size_t at) {
    uint32_t v;
    memcpy(&v, b.data() + at, 4);
    return v;
}
uint64_t u64_at(const std::string &b, size_t at) {
    uint64_t v;
    memcpy(&v, b.data() + at, 8);
    return v;
}

class CfTie : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        harness_begin();
        dir = test_temp_dir("cftie");
    }
    void TearDown() override {
        cf_untie_all();
        txn_id = 0;
        cf_test_hook = nullptr;
        cf_opener = fd_open_w;
        harness_end();
    }
    std::string path(const char *name) { return dir + "/" + name; }
    // Runs the line with the quoted name in place of $.
    HarnessRun run(const std::string &line, const std::string &name) {
        std::string l = line;
        size_t at = l.find('$');
        l.replace(at, 1, "'" + name + "'");
        return harness_run({utf16_text(l)});
    }
    // The error of a line (number 0 when none).
    HarnessError error_of(const std::string &line, const std::string &name) {
        HarnessRun r = run(line, name);
        return r.errors.empty() ? HarnessError{} : r.errors[0];
    }
};

TEST_F(CfTie, NewFileBytes) {
    HarnessRun c = run("$ ⎕FCREATE 1", path("k14"));
    ASSERT_TRUE(c.errors.empty()) << c.errors[0].number << " " << c.errors[0].detail << " " << c.errors[0].source << ":" << c.errors[0].line;
    harness_run({u"⎕FUNTIE 1"});
    std::string b = read_file(path("k14.qcf"));
    ASSERT_EQ(b.size(), 256u + 48u) << "the header and the tail block's record";
    EXPECT_EQ((uint8_t)b[0], 0xAA);
    EXPECT_EQ((uint8_t)b[1], 14);
    EXPECT_EQ((uint8_t)b[2], 0x10);
    EXPECT_EQ((uint8_t)b[6], 0xA4);
    EXPECT_EQ(u32_at(b, 8), 1u);
    EXPECT_EQ(u32_at(b, 12), 1u);
    EXPECT_EQ(u32_at(b, 16), 1u);
    EXPECT_EQ(u32_at(b, 64), 0xFFFFFFFFu);
    EXPECT_EQ(u32_at(b, 68), 0xFFFFFFFCu) << "user 0: no owner";
    EXPECT_EQ(u64_at(b, 72), 0u);
    EXPECT_EQ(u64_at(b, 88), 256u);
    EXPECT_EQ(u64_at(b, 40), 256u) << "the tail block roots the address tree";
    EXPECT_EQ(u64_at(b, 80), 256u);
    EXPECT_EQ(u64_at(b, 256), ~0ull - 256) << "it reaches the end of the address space";
    EXPECT_EQ(u64_at(b, 256 + 16), 2u) << "balanced";
    ASSERT_TRUE(run("$ (⎕FCREATE⍠(('J' 0)('C' 0))) 2", path("k9")).errors.empty());
    harness_run({u"⎕FUNTIE 2"});
    b = read_file(path("k9.qcf"));
    ASSERT_EQ(b.size(), 72u + 48u);
    EXPECT_EQ((uint8_t)b[1], 9);
    EXPECT_EQ(u64_at(b, 40), 72u);
    EXPECT_EQ(cf_owner_word(5), 0x5Cu);
    EXPECT_EQ(cf_owner_word(0), 0xFFFFFFFCu);
}

TEST_F(CfTie, NamePool) {
    TieSlot &a = TieTable[10], &b = TieTable[11], &c = TieTable[12];
    a.name_at = b.name_at = c.name_at = -1;
    int used = cf_name_pool_used();
    cf_name_add(&a, U"first", 5);
    cf_name_add(&b, U"middle", 6);
    cf_name_add(&c, U"last", 4);
    cf_name_remove(&b);
    EXPECT_EQ(std::u32string(cf_name_of(&a)), U"first");
    EXPECT_EQ(std::u32string(cf_name_of(&c)), U"last") << "later names move down";
    EXPECT_EQ(cf_name_pool_used(), used + 11);
    cf_name_remove(&a);
    cf_name_remove(&c);
    EXPECT_EQ(cf_name_pool_used(), used);
    // 40,960 characters hold names and their NULs; one more is refused.
    std::u32string big(NAME_POOL_CHARS - used - 1, U'x');
    cf_name_add(&a, big.data(), big.size());
    AplErr e = apl_catch([&] { cf_name_add(&b, U"y", 1); });
    EXPECT_EQ(e.number, 32u);
    EXPECT_EQ(e.detail, CFD_NAME_OVERFLOW);
    cf_name_remove(&a);
    a.name_at = b.name_at = c.name_at = -1;
}

int plain_open(const char *p, int flags, int permission) {
    return open(p, flags | O_CLOEXEC, permission);
}

TEST_F(CfTie, QuotaOf512Ties) {
    ASSERT_TRUE(run("$ ⎕FCREATE 1", path("many")).errors.empty());
    harness_run({u"⎕FUNTIE 1"});
    cf_opener = plain_open;  // past the descriptor limit of the program's opener
    std::vector<std::u16string> lines;
    for (int i = 1; i <= TIE_SLOTS; i++) lines.push_back(utf16_text("'" + path("many") + "' ⎕FSTIE " + std::to_string(i)));
    HarnessRun r = harness_run(lines);
    ASSERT_TRUE(r.errors.empty()) << r.errors[0].number;
    HarnessError e = error_of("$ ⎕FSTIE 600", path("many"));
    EXPECT_EQ(e.number, 31u);
    EXPECT_EQ(e.detail, CFD_TOO_MANY_TIES);
    int tied = 0;
    for (const TieSlot &s : TieTable) tied += s.tie > 0 && s.fd >= 0;
    EXPECT_EQ(tied, TIE_SLOTS) << "every earlier tie stays";
    EXPECT_EQ(tie_lookup(600), nullptr);
}

// The hook renames the prepared file over the name once, between the open and the lock.
std::string rename_from, rename_to;
int rename_once(int point) {
    if (point == CF_HOOK_TIE_OPENED && !rename_from.empty()) {
        rename(rename_from.c_str(), rename_to.c_str());
        rename_from.clear();
    }
    return 0;
}

TEST_F(CfTie, TieFollowsAFileRenamedOverTheName) {
    ASSERT_TRUE(run("$ (⎕FCREATE⍠(('J' 0)('C' 0))) 1", path("old")).errors.empty());
    ASSERT_TRUE(run("$ ⎕FCREATE 2", path("new")).errors.empty());
    harness_run({u"⎕FUNTIE 1 2"});
    rename_from = path("new.qcf");
    rename_to = path("old.qcf");
    cf_test_hook = rename_once;
    ASSERT_TRUE(run("$ ⎕FTIE 5", path("old")).errors.empty());
    ASSERT_NE(tie_lookup(5), nullptr);
    EXPECT_EQ(tie_lookup(5)->hdr.bytes[HO_KIND], 14) << "the file now named, not the one opened";
}

TEST_F(CfTie, FrozenTieRefusesWrites) {
    // Frozen ties are for transaction files, read under a transaction ID.
    ASSERT_TRUE(run("$ (⎕FCREATE⍠('B' 1)) 1", path("frozen")).errors.empty());
    harness_run({u"⎕FUNTIE 1", u"3320⌶5"});
    ASSERT_TRUE(run("$ (⎕FTIE⍠'Frozen' 1) 1", path("frozen")).errors.empty());
    cf_current = tie_lookup(1);
    ASSERT_NE(cf_current, nullptr);
    AplErr e = apl_catch([&] { cf_op_begin(2); });
    EXPECT_EQ(e.number, 19u);
    EXPECT_EQ(e.detail, CFD_READ_ONLY);
    EXPECT_EQ(cf_current, nullptr) << "the error leaves no current tie";
    cf_current = tie_lookup(1);
    cf_op_begin(1);
    cf_op_end(0);
}

TEST_F(CfTie, TimeAndSeek) {
    struct timespec before, after;
    clock_gettime(CLOCK_REALTIME, &before);
    CfTime t = cf_time_now();
    clock_gettime(CLOCK_REALTIME, &after);
    EXPECT_GE(t.seconds, (uint64_t)before.tv_sec);
    EXPECT_LE(t.seconds, (uint64_t)after.tv_sec + 1);
    EXPECT_LT(t.microseconds, 1000000u);
    int fd = open("/dev/null", O_RDONLY);
    AplErr e = apl_catch([&] { cf_seek(fd, ~0ull); });
    EXPECT_EQ(e.number, 21u);
    e = apl_catch([&] { cf_seek(fd, 1ull << 63); });
    EXPECT_EQ(e.number, 26u);
    close(fd);
}

// ---- Damaged files ----

class CfDamaged : public CfTie {
protected:
    std::string good;
    void SetUp() override {
        CfTie::SetUp();
        ASSERT_TRUE(run("$ ⎕FCREATE 1", path("good")).errors.empty());
        harness_run({u"⎕FUNTIE 1"});
        good = read_file(path("good.qcf"));
    }
    // Ties bytes written as a file of their own: the error (number 0 when tied, then untied).
    HarnessError tie_bytes(const std::string &bytes) {
        write_file(path("bad.qcf"), bytes);
        HarnessError e = error_of("$ ⎕FTIE 9", path("bad"));
        harness_run({u"⎕FUNTIE 9"});
        return e;
    }
};

TEST_F(CfDamaged, RefusedWithTheirMessages) {
    for (size_t n : {0, 10, 71, 95}) {
        HarnessError e = tie_bytes(good.substr(0, n));
        EXPECT_EQ(e.number, 22u) << n;
        EXPECT_EQ(e.detail, CFD_TOO_SHORT) << n;
    }
    struct Case {
        size_t at;
        uint8_t value;
        uint32_t number;
        int32_t detail;
    } cases[] = {
        {0, 0xAB, 22, CFD_BAD_MAGIC},
        {1, 21, 22, CFD_NASCENT},
        {1, 0, 22, CFD_BAD_MAGIC},
        {40, 0, 22, CFD_ARCHAIC},      // free_by_address 0 (its low byte; 256 = 0x100)
        {89, 2, 23, CFD_HEADER},       // header_len 512, more than the file
        {7, 9, 23, CFD_HEADER},        // depth beyond 8
    };
    for (const Case &c : cases) {
        std::string b = good;
        if (c.at == 40) b[41] = 0;
        b[c.at] = (char)c.value;
        HarnessError e = tie_bytes(b);
        EXPECT_EQ(e.number, c.number) << c.at;
        EXPECT_EQ(e.detail, c.detail) << c.at;
    }
    // A journal address that names no record: the record is discarded and the file tied.
    std::string journal = good;
    journal[72] = 1;
    HarnessError e = tie_bytes(journal);
    EXPECT_EQ(e.number, 0u);
    EXPECT_EQ(file_u64(read_file(path("bad.qcf")), 72), 0u);
    EXPECT_EQ(tie_bytes(good).number, 0u);
    for (const TieSlot &s : TieTable) EXPECT_EQ(s.tie == 0, s.fd < 0) << "no slot left behind";
}

TEST_F(CfDamaged, EverySingleBitFlipOfTheHeader) {
    for (size_t bit = 0; bit < 256 * 8; bit++) {
        std::string b = good;
        b[bit / 8] = (char)(b[bit / 8] ^ (1 << (bit % 8)));
        HarnessError e = tie_bytes(b);
        if (e.number == 0) continue;
        EXPECT_TRUE(e.number >= 18 && e.number <= 38) << "bit " << bit << ": " << e.number;
        EXPECT_NE(e.number, 26u) << "bit " << bit;
    }
    for (const TieSlot &s : TieTable) EXPECT_EQ(s.fd, -1);
}

// A 64-bit file of the other byte order: ties exclusively and reads back the same header.
TEST_F(CfDamaged, OtherByteOrder) {
    CompFileHeader h;
    memcpy(h.bytes, good.data(), CF_IMAGE);
    CompFileHeader f = h;
    tie_header_swap(&f, 0, 1);
    f.bytes[HO_ARCH] = 0x24;  // written by a big-endian machine
    std::string b = good;
    memcpy(b.data(), f.bytes, CF_IMAGE);
    write_file(path("swapped.qcf"), b);
    HarnessRun r = run("$ ⎕FTIE 4", path("swapped"));
    ASSERT_TRUE(r.errors.empty()) << r.errors[0].number << " " << r.errors[0].detail;
    TieSlot *s = tie_lookup(4);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->swapped, 1);
    EXPECT_EQ(hdr_u64(&s->hdr, HO_HEADER_LEN), 256u);
    EXPECT_EQ(hdr_u32(&s->hdr, HO_OWNER), 0xFFFFFFFCu);
    EXPECT_EQ(hdr_u64(&s->hdr, HO_FREE_BY_ADDRESS), 256u);
}

// A 32-bit file of the other byte order is read, never written: no exclusive tie.
TEST_F(CfDamaged, ThirtyTwoBitFileOfTheOtherOrder) {
    write_file(path("old32.qcf"), cf_small_file(1, 0x2));  // an old big-endian code
    HarnessError e = error_of("$ ⎕FTIE 6", path("old32"));
    EXPECT_EQ(e.number, 19u);
    EXPECT_EQ(e.detail, CFD_ARCH_CONFLICT);
    HarnessRun r = run("$ ⎕FSTIE 6", path("old32"));
    ASSERT_TRUE(r.errors.empty()) << r.errors[0].number << " " << r.errors[0].detail << " " << r.errors[0].source << ":" << r.errors[0].line;
    TieSlot *s = tie_lookup(6);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->read_only, 2);
    EXPECT_EQ(hdr_u64(&s->hdr, HO_FREE_BY_ADDRESS), 52u);
    cf_current = s;
    AplErr w = apl_catch([&] { cf_op_begin(2); });
    EXPECT_EQ(w.number, 19u);
    EXPECT_EQ(w.detail, CFD_READ_ONLY_ARCH);
}

}  // namespace
