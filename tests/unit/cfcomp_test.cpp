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
#include "cf_small.h"
#include "crash_harness.h"
#include "files/component/cfcomp.h"
#include "interchange/compress.h"
#include "memory/util.h"
#include "names/symtab.h"
#include "harness.h"
#include "testfiles.h"
#include "testheap.h"
#include "testpaths.h"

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
        cf_test_clock = nullptr;
        cf_direct_writes = 1;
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
const uint64_t FLIP_STEP = SANITIZED ? 3 : 1;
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

// ---- Arrays written from their own blocks and read where they lie ----

// Values of every simple element type a session makes, and some that are not simple.
// in_place: a simple array the reader takes over from its read buffer (-1: the alignment of its
// items decides, decimals); text: 1 characters a classic file holds (read back 16-bit), 2 others.
struct ValueLayoutCase {
    const char *value;
    int in_place, text;
    const char *fr = "645";
};
const ValueLayoutCase LayoutCases[] = {
    {"⍳100000", 1, 0},           {"2 3⍴1.5 ¯2 1E300 0 ¯0.5 3", 1, 0}, {"1 0 1 1 0 0 0 1 1", 1, 0},
    {"¯5 6 127", 1, 0},          {"300 ¯300", 1, 0},                  {"'text'", 1, 1},
    {"⎕UCS 256 9731", 1, 2},     {"⎕UCS 128512 65", 1, 2},            {"0J1 2.5J¯1", 1, 0},
    {"⍬", 1, 0},                 {"''", 1, 1},                        {"0 3⍴0", 1, 0},
    {"42", 1, 0},                {"2 2 2⍴1 0", 1, 0},                 {"(1 2)(3 'a')", 0, 0},
    {"⊂⍳3", 0, 0},               {"1.1 ¯2.2", -1, 0, "1287"},
};

// The lines that append the cases a file takes (classic: no characters beyond the classic set)
// to tie 1 and check each read back, alone and in one list read, for value, storage type (16-bit
// characters from a classic file) and shape; the expected output into *expected, the cases
// taken into *used.
std::vector<std::string> layout_lines(bool classic, std::string *expected, std::vector<const ValueLayoutCase *> *used) {
    std::vector<std::string> lines;
    for (const ValueLayoutCase &c : LayoutCases)
        if (!classic || c.text != 2) used->push_back(&c);
    // vk holds the value written as component k, squeezed by the write as it is written.
    for (size_t k = 0; k < used->size(); k++) {
        std::string v = "v" + std::to_string(k + 1);
        lines.push_back("⎕FR←" + std::string((*used)[k]->fr) + " ⋄ " + v + "←" + (*used)[k]->value + " ⋄ " + v +
                        " ⎕FAPPEND 1");
    }
    std::string all;
    for (size_t k = 0; k < used->size(); k++) {
        const ValueLayoutCase *c = (*used)[k];
        std::string n = std::to_string(k + 1), v = "v" + n;
        std::string type = classic && c->text ? "160=181⌶r" : "(181⌶" + v + ")≡181⌶r";
        lines.push_back("r←⎕FREAD 1 " + n + " ⋄ (" + v + "≡r),(" + type + "),(⍴" + v + ")≡⍴r");
        *expected += "1 1 1\n";
        all += " " + n;
    }
    lines.push_back("(⎕FREAD 1(" + all + "))≡⎕FREAD¨1,¨" + all);
    *expected += "1\n";
    return lines;
}

// Every layout a file may have: components read back equal, with the same storage type; the
// reader takes simple arrays over in place only where the file's layout is this machine's.
TEST_F(CfComp, ComponentsReadBackUnchangedInEveryLayout) {
    struct Kind {
        const char *create;
        const char *after;   // a line run on the new tie, or ""
        int verify;          // read with checksum verification
        int classic;         // characters are written classic
        int in_place;        // the reader takes simple arrays over: 1, never: 0, unchecked: -1
    } kinds[] = {
        {"(⎕FCREATE⍠(('J' 0)('C' 0)))", "", 0, 0, 1},
        {"⎕FCREATE", "", 1, 0, 1},
        {"(⎕FCREATE⍠(('J' 0)('C' 1)))", "", 1, 0, 1},
        {"(⎕FCREATE⍠'Z' 1)", "", 1, 0, -1},    // a compressed component is a byte vector first
        {"⎕FCREATE", "('U' 0) ⎕FPROPS 1", 0, 1, 0},
        {"", "", 0, 1, 0},                     // 32-bit files: basic, and journaled with checksums
        {"", "", 1, 1, 0},
    };
    int number = 0;
    for (const Kind &k : kinds) {
        std::string name = "layout" + std::to_string(++number);
        if (*k.create) {
            ASSERT_TRUE(run({quoted(name) + " " + k.create + " 1"}).errors.empty()) << name;
        } else {
            write_file(file(name), k.verify ? cf_small_extended(13, 144) : cf_small_extended(1, 52));
            ASSERT_TRUE(run({quoted(name) + " ⎕FTIE 1"}).errors.empty()) << name;
        }
        if (*k.after) {
            ASSERT_TRUE(run({k.after}).errors.empty()) << name;
        }
        cf_verify_checksums = k.verify;
        std::string expected;
        std::vector<const ValueLayoutCase *> used;
        std::vector<std::string> lines = layout_lines(k.classic, &expected, &used);
        uint64_t adopted = cf_adopted_reads;
        HarnessRun r = run(lines);
        cf_verify_checksums = 0;
        ASSERT_TRUE(r.errors.empty()) << name << ": error " << r.errors[0].number << " line " << r.errors[0].input;
        EXPECT_EQ(r.output, expected) << name;
        uint64_t sure = 0, maybe = 0;
        for (const ValueLayoutCase *c : used) {
            sure += c->in_place == 1;
            maybe += c->in_place == -1;
        }
        // Each simple value is read three times: alone, in the list and by the each.
        if (k.in_place == 1) {
            EXPECT_GE(cf_adopted_reads - adopted, 3 * sure) << name;
            EXPECT_LE(cf_adopted_reads - adopted, 3 * (sure + maybe)) << name;
        } else if (k.in_place == 0) {
            EXPECT_EQ(cf_adopted_reads, adopted) << name;
        }
        run({"⎕FUNTIE 1"});
    }
}

// A simple int32 vector is the block the read buffer held: no copy was made.
TEST_F(CfComp, ReaderTakesASimpleArrayOverFromItsBuffer) {
    ASSERT_TRUE(run({quoted("own") + " ⎕FCREATE 1", "(⍳70000) ⎕FAPPEND 1", "r←⎕FREAD 1 1"}).errors.empty());
    const Word *buffer = cf_read_buffer;
    Word *r = ws_ptr(harness_symbol(u"r")[SYM_VALUE]);
    EXPECT_EQ(ws_elem_type(r), ET_INT32);
    // The buffer's byte vector held size, count, type and shape words before the data; the
    // array's block starts at the word before the data, the record's length word.
    EXPECT_EQ(r, buffer + 3);
    EXPECT_EQ(run({"r≡⍳70000"}).output, "1\n");
}

// Other layouts go through the transfer reader: a 64-bit-integer component (made by rewriting a
// double vector's record) reads as its numbers, not taken over.
TEST_F(CfComp, SixtyFourBitIntegersGoThroughTheTransferReader) {
    ASSERT_TRUE(run({quoted("i64") + " (⎕FCREATE⍠(('J' 0)('C' 0))) 1", "1.5 2.5 3.5 ⎕FAPPEND 1", "⎕FUNTIE 1"}).errors.empty());
    std::string b = read_file(file("i64"));
    uint64_t root = file_u64(b, 24), a = file_u64(b, root + 8), at = a + 24;
    ASSERT_EQ(file_u64(b, at), 7u);  // size, type, shape and three items
    bytes_put_le(b, at + 8, (uint64_t)(ET_INT64 << 8 | 1 << 4 | BK_SIMPLE));
    int64_t items[3] = {-7, (int64_t)1 << 40, 9};
    for (int i = 0; i < 3; i++) bytes_put_le(b, at + 24 + 8 * i, (uint64_t)items[i]);
    write_file(file("i64"), b);
    uint64_t adopted = cf_adopted_reads;
    HarnessRun r = run({quoted("i64") + " ⎕FTIE 1", "(¯7,(2*40),9)≡⎕FREAD 1 1"});
    ASSERT_TRUE(r.errors.empty()) << r.errors[0].number;
    EXPECT_EQ(r.output, "1\n");
    EXPECT_EQ(cf_adopted_reads, adopted);
}

CfTime fixed_clock() { return CfTime{1700000000, 250000}; }

// The direct path and the buffered path write the same bytes: the same appends and
// replacements (new blocks, in place, compressed, checksummed, journaled) made both ways on
// files of each kind, with a fixed clock.
TEST_F(CfComp, DirectWritesGiveTheBufferedPathsBytes) {
    cf_test_clock = fixed_clock;
    const char *const kinds[] = {"(⎕FCREATE⍠(('J' 0)('C' 0)))", "(⎕FCREATE⍠(('J' 0)('C' 1)))", "⎕FCREATE",
                                 "(⎕FCREATE⍠'Z' 1)"};
    std::vector<std::string> work;
    for (const ValueLayoutCase &c : LayoutCases)
        work.push_back("⎕FR←" + std::string(c.fr) + " ⋄ (" + c.value + ") ⎕FAPPEND 1");
    work.insert(work.end(), {"(⍳70000) ⎕FAPPEND 1", "(2 3⍴7.5) ⎕FREPLACE 1 2", "(⍳90000) ⎕FREPLACE 1 1",
                             "'tixt' ⎕FREPLACE 1 6", "(1 0 1 1 0 0 0 1 0) ⎕FREPLACE 1 3", "⎕FUNTIE 1"});
    for (const char *kind : kinds) {
        std::string bytes[2];
        uint64_t direct[2];
        for (int way = 0; way < 2; way++) {
            std::string name = "way" + std::to_string(way);
            unlink(file(name).c_str());
            cf_direct_writes = way;
            uint64_t before = cf_direct_write_count;
            std::vector<std::string> lines = {quoted(name) + " " + kind + " 1"};
            lines.insert(lines.end(), work.begin(), work.end());
            HarnessRun r = run(lines);
            direct[way] = cf_direct_write_count - before;
            ASSERT_TRUE(r.errors.empty()) << kind << ": error " << r.errors[0].number << " line " << r.errors[0].input;
            bytes[way] = read_file(file(name));
        }
        cf_direct_writes = 1;
        EXPECT_EQ(direct[0], 0u) << kind;
        EXPECT_GE(direct[1], 15u) << kind;
        EXPECT_TRUE(bytes[0] == bytes[1]) << kind << ": the files differ";
        HarnessRun r = run({quoted("way1") + " ⎕FTIE 1", "(⍳90000)≡⎕FREAD 1 1", "(2 3⍴7.5)≡⎕FREAD 1 2", "⎕FUNTIE 1"});
        EXPECT_EQ(r.output, "1\n1\n") << kind;
    }
}

// While the direct path writes, the array's heap block holds the component image from its
// reference-count word on, with the header just before it; afterwards the block and the bytes
// around it are as they were.
namespace lend {
Word *array;
Word length;
std::string last_seen;  // the bytes around the array at the last hook call without the image
int phase;              // 0 before the image, 1 the image seen, 2 compared after it
bool same_after;
const size_t AROUND = 512;

std::string around() {
    const char *from = reinterpret_cast<const char *>(array) - AROUND;
    return std::string(from, 8 * (size_t)ws_block_words(array) + 2 * AROUND);
}

int hook(int) {
    bool image = array[1] == length;
    const uint8_t *header = reinterpret_cast<const uint8_t *>(array + 1) - 24;
    static const uint8_t marks[4] = {0xA4, 0x10, 0x03, 0xA4};  // header bytes 4 to 7
    if (image && phase == 0 && memcmp(header + 4, marks, 4) == 0) {
        phase = 1;
    } else if (!image && phase == 1) {
        same_after = around() == last_seen;
        phase = 2;
    }
    if (!image) last_seen = around();
    return 0;
}
}  // namespace lend

TEST_F(CfComp, DirectWriteLendsTheArraysBytesAndPutsThemBack) {
    // The first append marks the array squeezed (its type word changes); the second is watched.
    ASSERT_TRUE(run({quoted("lend") + " (⎕FCREATE⍠(('J' 0)('C' 1))) 1", "v←1.5×⍳5000", "v ⎕FAPPEND 1"}).errors.empty());
    lend::array = ws_ptr(harness_symbol(u"v")[SYM_VALUE]);
    ASSERT_EQ(ws_elem_type(lend::array), ET_DOUBLE);
    ASSERT_GT((char *)lend::array - (char *)ws_heap.start, (ptrdiff_t)lend::AROUND);
    lend::length = ws_array_words(ET_DOUBLE, 1, 5000);
    std::string block(reinterpret_cast<const char *>(lend::array), 8 * (size_t)ws_block_words(lend::array));
    lend::phase = 0;
    lend::last_seen = lend::around();
    cf_test_hook = lend::hook;
    uint64_t before = cf_direct_write_count;
    HarnessRun r = run({"v ⎕FAPPEND 1"});
    cf_test_hook = nullptr;
    ASSERT_TRUE(r.errors.empty());
    EXPECT_EQ(cf_direct_write_count, before + 1);
    EXPECT_EQ(lend::phase, 2) << "the image was not seen in the array's block";
    EXPECT_TRUE(lend::same_after) << "bytes around the array changed";
    EXPECT_TRUE(std::string(reinterpret_cast<const char *>(lend::array), block.size()) == block);
    EXPECT_EQ(run({"v≡⎕FREAD 1 2", "v≡1.5×⍳5000"}).output, "1\n1\n");
}

}  // namespace
