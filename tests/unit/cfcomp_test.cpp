// Components across crashes, failed writes and damaged bytes: every crash moment of an append
// and of replacements, processes killed while appending, a full disk and a file-size limit
// during an append, truncated files, single bit flips, and the reader's checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <map>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cf_fixture.h"
#include "crash_harness.h"
#include "files/cfcomp.h"
#include "interchange/compress.h"
#include "memory/util.h"
#include "harness.h"
#include "testfiles.h"
#include "testheap.h"

namespace {

// File errors and DOMAIN ERROR: what damaged bytes may give.
bool file_class(uint32_t n) { return n == 11 || (n >= 18 && n <= 38); }

const char *const Kinds[] = {"(⎕FCREATE⍠(('J' 0)('C' 1)))", "⎕FCREATE"};

class CfComp : public CfFilesTest {
protected:
    void SetUp() override {
        harness_begin();
        dir = test_temp_dir("cfcomp");
    }
    void TearDown() override {
        cf_untie_all();
        cf_test_hook = nullptr;
        crash::inject = nullptr;
        crash::kill_at = 0;
        cf_verify_checksums = 0;
        cf_compress = zip_array_trapped;
        harness_end();
    }
    // A file of components 1 to n, component k holding k,k⍴k.
    void make(const std::string &name, const char *kind, int n) { make_numbered(name, kind, n); }
    // Ties the file and answers "" when every component from first to next-1 holds its
    // formula k,k⍴k, or the other value alts names for it, else what failed; the file stays
    // tied as tie 1.
    std::string check_components(const std::string &name, const std::map<int, std::string> &alts = {}) {
        std::string b = read_file(file(name));
        return numbered_hold({quoted(name) + " ⎕FTIE 1"}, file_u32(b, 12), file_u32(b, 16), alts);
    }
};

TEST_F(CfComp, EveryCrashMomentOfAnAppend) {
    for (const char *kind : Kinds) {
        make("base", kind, 20);
        std::string original = read_file(file("base"));
        std::string target = quoted("t");
        auto body = [&] { run({target + " ⎕FTIE 1", "(21,21⍴21) ⎕FAPPEND 1", "⎕FUNTIE 1"}); };
        write_file(file("t"), original);
        int points = crash::crash_points(body);
        ASSERT_GT(points, 4);
        for (int n = 1; n <= points; n++) {
            write_file(file("t"), original);
            int status = crash::crash_at(n, body);
            ASSERT_TRUE(WIFSIGNALED(status)) << kind << " moment " << n;
            ASSERT_EQ(check_components("t"), "") << kind << " moment " << n;
            // The count as the tie sees it, after a pending journal was replayed.
            uint32_t next = hdr_u32(&tie_lookup(1)->hdr, HO_NEXT);
            EXPECT_TRUE(next == 21 || next == 22) << kind << " moment " << n << ": next " << next;
            HarnessRun r = run({"(99,99⍴99) ⎕FAPPEND 1", "(99,99⍴99)≡⎕FREAD 1," + std::to_string(next), "⎕FUNTIE 1"});
            ASSERT_TRUE(r.errors.empty()) << kind << " moment " << n << ": error " << r.errors[0].number << " "
                                          << r.errors[0].detail;
            EXPECT_EQ(r.output, "1\n");
        }
        unlink(file("base").c_str());
    }
}

TEST_F(CfComp, EveryCrashMomentOfReplacements) {
    // Same length (a different value of the same type), longer and shorter, on fixed components.
    std::string replace = "(7,7⍴70) ⎕FREPLACE 1 7";
    std::string longer = "(12,40⍴12) ⎕FREPLACE 1 12";
    std::string shorter = "(15,1⍴15) ⎕FREPLACE 1 15";
    for (int k = 0; k < 2; k++) {
        make("base", Kinds[k], 20);
        std::string original = read_file(file("base"));
        std::string target = quoted("t");
        auto body = [&] { run({target + " ⎕FTIE 1", replace, longer, shorter, "⎕FUNTIE 1"}); };
        write_file(file("t"), original);
        int points = crash::crash_points(body);
        ASSERT_GT(points, 6);
        for (int n = 1; n <= points; n++) {
            write_file(file("t"), original);
            int status = crash::crash_at(n, body);
            ASSERT_TRUE(WIFSIGNALED(status)) << n;
            if (k == 1) {
                // The default file: every component is its old or its new value.
                std::string fault = check_components("t", {{7, "7,7⍴70"}, {12, "12,40⍴12"}, {15, "15,1⍴15"}});
                EXPECT_EQ(fault, "") << "moment " << n;
            } else {
                // No promise without a journal beyond this: no crash, and file errors at worst.
                std::vector<std::string> lines = {target + " ⎕FTIE 1"};
                for (int c = 1; c <= 20; c++) lines.push_back("c←⎕FREAD 1 " + std::to_string(c));
                for (const HarnessError &e : run(lines).errors) EXPECT_TRUE(file_class(e.number)) << e.number;
            }
            cf_untie_all();
        }
        unlink(file("base").c_str());
    }
}

TEST_F(CfComp, ProcessesKilledWhileAppending) {
    for (int stop : {5, 40}) {
        std::string name = "kill" + std::to_string(stop);
        ASSERT_EQ(error_of(quoted(name) + " ⎕FCREATE 1").number, 0u);
        run({"⎕FUNTIE 1"});
        crash::ScriptChild child;
        ASSERT_TRUE(child.start(QUORVA_EXE, dir));
        child.send("'" + name + "' ⎕FTIE 1");
        // A tenth of a second between appends: the kill comes soon after the line is read.
        child.send("⎕FX 'go;k' 'k←1' 'L:⎕←(k,k⍴k)⎕FAPPEND 1' '⎕DL 0.1' 'k←k+1' '→L'");
        child.send("go");
        ASSERT_TRUE(child.wait_for(std::to_string(stop)));
        child.kill_now();
        std::string b = read_file(file(name));
        uint32_t next = file_u32(b, 16);
        EXPECT_GE(next - 1, (uint32_t)stop);
        EXPECT_LE(next - 1, (uint32_t)stop + 1);
        ASSERT_EQ(check_components(name), "");
        HarnessRun r = run({"⎕←'x' ⎕FAPPEND 1", "⎕FUNTIE 1"});
        EXPECT_TRUE(r.errors.empty());
        EXPECT_EQ(r.output, std::to_string(next) + "\n");
    }
}

// Every write of an append failing in turn: an error of the write-failure kind, and the file
// reads back as before; a later append succeeds.
TEST_F(CfComp, FullDiskAtEveryWriteOfAnAppend) {
    make("full", Kinds[1], 20);
    std::string original = read_file(file("full"));
    static int fail_at;
    crash::inject = [](int point, int call) { return point == CF_HOOK_BEFORE_WRITE && call == fail_at ? ENOSPC : 0; };
    bool data_write_seen = false;
    for (fail_at = 1;; fail_at += 2) {
        write_file(file("full"), original);
        run({quoted("full") + " ⎕FTIE 1"});
        crash::calls = 0;
        cf_test_hook = crash::hook;
        HarnessRun r = run({"(21,21⍴21) ⎕FAPPEND 1"});
        cf_test_hook = nullptr;
        if (r.errors.empty()) break;  // past the last write
        uint32_t en = r.errors[0].number;
        EXPECT_TRUE(en == 34 || en == 21) << "write " << fail_at << ": " << en;
        if (en == 34 && r.errors[0].detail == CFD_WRITE_DATA) data_write_seen = true;
        run({"⎕FUNTIE 1"});
        // A header write that failed halfway may have counted the new component already.
        std::string b = read_file(file("full"));
        EXPECT_TRUE(file_u32(b, 16) == 21u || file_u32(b, 16) == 22u);
        ASSERT_EQ(check_components("full"), "") << "write " << fail_at;
        HarnessRun again = run({"(21,21⍴21) ⎕FAPPEND 1", "⎕FREAD 1 21", "⎕FUNTIE 1"});
        EXPECT_TRUE(again.errors.empty()) << "write " << fail_at;
        ASSERT_LT(fail_at, 100);
    }
    EXPECT_TRUE(data_write_seen) << "the component's own write failed with FILE SYSTEM NO SPACE";
}

TEST_F(CfComp, FileSizeLimitGivesFileFull) {
    make("limit", Kinds[0], 3);
    std::string original = read_file(file("limit"));
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit rl = {(rlim_t)original.size() + 100, (rlim_t)original.size() + 100};
        setrlimit(RLIMIT_FSIZE, &rl);
        HarnessRun r = run({quoted("limit") + " ⎕FTIE 1", "(1000⍴1.5) ⎕FAPPEND 1"});
        uint32_t en = r.errors.empty() ? 0 : r.errors[0].number;
        ssize_t w = write(fds[1], &en, sizeof en);
        _exit(w == (ssize_t)sizeof en ? 0 : 1);
    }
    close(fds[1]);
    uint32_t en = 0;
    ASSERT_EQ(read(fds[0], &en, sizeof en), (ssize_t)sizeof en);
    close(fds[0]);
    int status;
    waitpid(pid, &status, 0);
    EXPECT_EQ(en, 21u);
    EXPECT_EQ(check_components("limit"), "");
}

TEST_F(CfComp, TruncatedFiles) {
    make("cut", Kinds[1], 5);
    std::string original = read_file(file("cut"));
    std::string b = original;
    // The last component's block: the leaf of position 5 in the root node.
    uint64_t root = file_u64(b, 24), last = file_u64(b, root + 5 * 8);
    uint64_t end = last + 24 + file_u32(b, last);
    ASSERT_LE(end, b.size());
    std::mt19937 rng(7);
    for (int i = 0; i < 20; i++) {
        uint64_t cut = last + rng() % (end - last);
        write_file(file("cut"), original.substr(0, cut));
        ASSERT_EQ(error_of(quoted("cut") + " ⎕FTIE 1").number, 0u);
        HarnessError e = error_of("⎕FREAD 1 5");
        EXPECT_TRUE(e.number == 23 || e.number == 38) << cut << ": " << e.number;
        for (int k = 1; k <= 4; k++) EXPECT_EQ(error_of("c←⎕FREAD 1 " + std::to_string(k)).number, 0u);
        run({"⎕FUNTIE 1"});
    }
}

TEST_F(CfComp, ReaderChecks) {
    make("r", Kinds[1], 3);
    std::string b = read_file(file("r"));
    uint64_t root = file_u64(b, 24), c2 = file_u64(b, root + 16);
    // A time of 0 marks a component ⎕FCHK could not recover.
    std::string z = b;
    memset(&z[c2 + 16], 0, 4);
    write_file(file("r"), z);
    run({quoted("r") + " ⎕FTIE 1"});
    HarnessError e = error_of("⎕FREAD 1 2");
    EXPECT_EQ(e.number, 38u);
    EXPECT_EQ(e.detail, CFD_FCHK_LOST);
    run({"⎕FUNTIE 1"});
    // One flipped data byte: a checksum mismatch when verification is on, a read when off.
    std::string f = b;
    f[c2 + 48] ^= 0x01;  // the first data word of 2 2 2
    write_file(file("r"), f);
    run({quoted("r") + " ⎕FTIE 1"});
    cf_verify_checksums = 1;
    e = error_of("⎕FREAD 1 2");
    EXPECT_EQ(e.number, 38u);
    EXPECT_EQ(e.detail, CFD_CHECKSUM_MISMATCH);
    cf_verify_checksums = 0;
    EXPECT_EQ(error_of("c←⎕FREAD 1 2").number, 0u);
    run({"⎕FUNTIE 1"});
    // A length beyond the end of the file is refused before anything is allocated.
    std::string l = b;
    uint32_t huge = 0x7FFFFFF0;
    memcpy(&l[c2], &huge, 4);
    write_file(file("r"), l);
    run({quoted("r") + " ⎕FTIE 1"});
    e = error_of("⎕FREAD 1 2");
    EXPECT_EQ(e.number, 38u);
    EXPECT_EQ(e.detail, CFD_BAD_LENGTH);
    run({"⎕FUNTIE 1"});
    // An index entry below the header is a damaged component tree.
    std::string d = b;
    uint64_t low = 100;
    memcpy(&d[root + 16], &low, 8);
    write_file(file("r"), d);
    run({quoted("r") + " ⎕FTIE 1"});
    e = error_of("⎕FREAD 1 2");
    EXPECT_EQ(e.number, 23u);
    EXPECT_EQ(e.detail, CFD_COMPONENT_TREE);
    run({"⎕FUNTIE 1"});
}

// Components written on a big-endian machine: the block's header words and its simple arrays in
// the other byte order (the writer's flags say so), read back as the same values.
TEST_F(CfComp, ComponentsOfTheOtherByteOrder) {
    const char *const values[] = {"100000 3", "1.5 2.25 ¯3", "2 3⍴¯5 6 7", "1000 ¯2000"};
    std::vector<std::string> lines = {quoted("e") + " (⎕FCREATE⍠(('J' 0)('C' 0))) 1"};
    for (const char *v : values) lines.push_back("(" + std::string(v) + ") ⎕FAPPEND 1");
    lines.push_back("⎕FUNTIE 1");
    ASSERT_TRUE(run(lines).errors.empty());
    std::string b = read_file(file("e"));
    uint64_t root = file_u64(b, 24);
    for (size_t k = 0; k < std::size(values); k++) {
        uint64_t a = file_u64(b, root + 8 * (k + 1));
        uint64_t length = file_u32(b, a);
        // The transfer image of a simple array: its block length l (one word more than the
        // image: the reference count does not travel), type word, shape, then the items.
        uint64_t at = a + 24, l = file_u64(b, at), h = file_u64(b, at + 8);
        ASSERT_EQ(8 * (l - 1), length) << values[k];
        int rank = (int)((h >> 4) & 15), type = (int)((h >> 8) & 15);
        static const int unit[16] = {0, 0, 0, 2, 4, 8, 0, 0, 2, 4, 8, 0, 16, 8, 0, 0};
        // The other platform's type word: its bit fields from the top down, first in the word.
        uint32_t f = (uint32_t)((h & 15) << 28 | ((h >> 4) & 15) << 24 | ((h >> 8) & 15) << 20 |
                                ((h >> 12) & 1) << 19 | ((h >> 13) & 1) << 18 | ((h >> 14) & 1) << 17 |
                                ((h >> 15) & 1) << 16);
        for (uint64_t w = 0; w < 2 + (uint64_t)rank; w++)
            if (w != 1) bytes_put_le(b, at + 8 * w, __builtin_bswap64(file_u64(b, at + 8 * w)));
        bytes_put_le(b, at + 8, (uint64_t)__builtin_bswap32(f));
        uint64_t count = 1;
        for (int r = 0; r < rank; r++) count *= __builtin_bswap64(file_u64(b, at + 16 + 8 * r));
        char *items = b.data() + at + 16 + 8 * rank;
        for (uint64_t i = 0; unit[type] && i < count; i++) std::reverse(items + i * unit[type], items + (i + 1) * unit[type]);
        // The block header: length words, user and time in the other order; the writer's flags.
        for (uint64_t w : {0, 8, 12, 16, 20}) bytes_put_le(b, a + w, __builtin_bswap32(file_u32(b, a + w)), 4);
        b[a + 4] = 0x24;
    }
    write_file(file("e"), b);
    std::vector<std::string> reads = {quoted("e") + " ⎕FTIE 1"};
    std::string expected;
    for (size_t k = 0; k < std::size(values); k++) {
        reads.push_back("(" + std::string(values[k]) + ")≡⎕FREAD 1 " + std::to_string(k + 1));
        expected += "1\n";
    }
    HarnessRun r = run(reads);
    ASSERT_TRUE(r.errors.empty()) << r.errors[0].number << " " << r.errors[0].detail << " input " << r.errors[0].input;
    EXPECT_EQ(r.output, expected);
}

TEST_F(CfComp, FailedCompressionStoresThePlainArray) {
    ASSERT_EQ(error_of(quoted("z") + " (⎕FCREATE⍠'Z' 1) 1").number, 0u);
    cf_compress = [](Word *, Word *, int) { return 1; };
    HarnessRun r = run({"a←1000⍴'plain '", "a ⎕FAPPEND 1", "a≡⎕FREAD 1 1"});
    EXPECT_TRUE(r.errors.empty());
    EXPECT_EQ(r.output, "1\n");
    std::string b = read_file(file("z"));
    EXPECT_GT(b.size(), 1000u) << "not compressed";
    cf_compress = zip_array_trapped;
    r = run({"a ⎕FAPPEND 1", "a≡⎕FREAD 1 2", "⎕FUNTIE 1"});
    EXPECT_EQ(r.output, "1\n");
    EXPECT_LT(read_file(file("z")).size() - b.size(), 500u) << "compressed";
}

// An interrupt stops a long drop; what it dropped so far stays dropped (the journaled file
// writes each dropped component, so that its writes can raise the interrupt).
TEST_F(CfComp, InterruptedDropKeepsWhatItDropped) {
    for (const char *kind : {Kinds[1]}) {
        make("drop", kind, 10);
        run({quoted("drop") + " ⎕FTIE 1"});
        crash::calls = 0;
        crash::inject = [](int point, int call) {
            if (point == CF_HOOK_AFTER_WRITE && call >= 6) intr_weak = 1;
            return 0;
        };
        cf_test_hook = crash::hook;
        HarnessError e = error_of("⎕FDROP 1 8");
        cf_test_hook = nullptr;
        crash::inject = nullptr;
        intr_weak = 0;
        intr_pending = 0;
        EXPECT_EQ(e.number, 1003u) << kind;
        run({"⎕FUNTIE 1"});
        std::string b = read_file(file("drop"));
        uint32_t first = file_u32(b, 12);
        EXPECT_GT(first, 1u) << kind;
        EXPECT_LT(first, 9u) << kind;
        EXPECT_EQ(check_components("drop"), "") << kind;
        run({"⎕FUNTIE 1"});
        unlink(file("drop").c_str());
    }
}

// Single bit flips of a 3-component checksummed file: reading every component and appending
// one give correct values or file errors, never a crash, a hang or a huge allocation. The
// release tree flips every bit of the regions; the sanitizer tree, slower by far, every third.
#if defined(__SANITIZE_ADDRESS__)
const uint64_t FLIP_STEP = 3;
#else
const uint64_t FLIP_STEP = 1;
#endif
TEST_F(CfComp, SingleBitFlips) {
    make("bits", Kinds[0], 3);
    std::string b = read_file(file("bits"));
    uint64_t root = file_u64(b, 24), c1 = file_u64(b, root + 8);
    uint64_t c1_end = c1 + 24 + file_u32(b, c1);
    std::vector<uint64_t> bits;
    for (uint64_t i = 0; i < 256 * 8; i += FLIP_STEP) bits.push_back(i);
    for (uint64_t i = 0; i < 128 * 8; i += FLIP_STEP) bits.push_back(root * 8 + i);
    for (uint64_t i = 0; i < 48 * 8; i += FLIP_STEP) bits.push_back(c1 * 8 + i);
    for (uint64_t i = 0; i < 80 * 8; i += FLIP_STEP) bits.push_back((c1_end - 80) * 8 + i);
    std::mt19937 rng(99);
    for (int i = 0; i < 500; i++) bits.push_back(rng() % (b.size() * 8));
    cf_verify_checksums = 1;
    int refused = 0;
    for (uint64_t bit : bits) {
        std::string f = b;
        f[bit / 8] = (char)(f[bit / 8] ^ (1 << (bit % 8)));
        write_file(file("bits"), f);
        if (error_of(quoted("bits") + " ⎕FTIE 1").number) {
            refused++;
            continue;
        }
        HarnessRun r = run({"(1,1⍴1)≡⎕FREAD 1 1", "(2,2⍴2)≡⎕FREAD 1 2", "(3,3⍴3)≡⎕FREAD 1 3",
                            "(4,4⍴4) ⎕FAPPEND 1", "c←⎕FREAD 1 4", "⎕FUNTIE 1"});
        EXPECT_EQ(r.output.find('0'), std::string::npos) << "bit " << bit << ": a wrong value";
        for (const HarnessError &e : r.errors) EXPECT_TRUE(file_class(e.number)) << "bit " << bit << ": " << e.number;
        cf_untie_all();
    }
    EXPECT_GT(refused, 0);
}

}  // namespace
