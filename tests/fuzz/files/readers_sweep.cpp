// The mutation sweeps of the readers of outside data other than the workspace readers (those
// are in ws/): compressed data (I-beam 219), ⎕JSON, ⎕XML, ⎕CSV, ⎕NGET, component files (⎕FCHK,
// ⎕FTIE, ⎕FREAD). Each starts from a small valid input the sweep makes,
// damages it round by round and reads it; the read may answer or fail with an APL error, and
// afterwards the workspace passes its check.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"
#include "memory/walks/wscheck.h"
#include "mutate.h"
#include "sweep_watchdog.h"
#include "testfiles.h"
#include "testtext.h"
#include "wsimage/image.h"

namespace {

struct ReadersSweep : ::testing::Test {
    std::string dir;
    void SetUp() override {
        harness_begin();
        dir = test_temp_dir("readers_sweep_");
    }
    void TearDown() override {
        harness_run({u"⎕FUNTIE ⎕FNUMS"});
        harness_end();
    }
    std::string at(const std::string &name) const { return dir + "/" + name; }
};

// A fixed budget of seeds for each reader, small enough for the sanitizer tree in CI.
int readers_sweep_rounds() {
    const char *e = getenv("QUORVA_SWEEP_ROUNDS");
    return e ? atoi(e) : 150;
}

SweepWatchdog &readers_sweep_watchdog() {
    static SweepWatchdog w;
    return w;
}

uint64_t readers_sweep_first() {
    const char *e = getenv("QUORVA_SWEEP_FIRST");
    return e ? strtoull(e, nullptr, 10) : 0;
}

// The bytes as an APL vector of numbers (signed: int8 data) or of characters by code.
std::u16string readers_sweep_vector(const std::string &b, bool chars) {
    std::string s = chars ? "(⎕UCS " : "(";
    if (b.size() == 1) s += ",";
    for (unsigned char c : b) s += (chars ? std::to_string(c) : std::to_string((int)(signed char)c)) + " ";
    if (b.empty()) s += "⍬";
    s += ")";
    std::u16string r;
    for (char16_t c : utf16_text(s)) r += c;
    return r;
}

// The bytes of a simple integer or character vector in the workspace.
std::string readers_sweep_bytes(const std::u16string &expr) {
    HarnessRun r = harness_run({u"⎕←⍕" + expr});
    std::string out;
    size_t i = 0;
    const std::string &t = r.output;
    while (i < t.size()) {
        while (i < t.size() && (t[i] == ' ' || t[i] == '\n')) i++;
        if (i >= t.size()) break;
        bool neg = t.compare(i, 2, "¯") == 0;
        if (neg) i += 2;
        int v = 0;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') v = v * 10 + (t[i++] - '0');
        out += (char)(neg ? -v : v);
    }
    return out;
}

// The round of seed begins: good damaged after its first keep bytes, under the watchdog.
std::string readers_sweep_damage(const std::string &good, uint64_t seed, size_t keep) {
    const char *sweep = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fuzz_trace(sweep, seed);
    readers_sweep_watchdog().begin(sweep, seed);
    FuzzRng r(seed);
    std::string b = good;
    fuzz_mutate(b, r, (int)seed, keep);
    fuzz_keep(b);
    return b;
}

// One reader: the damaged input is assigned to m, then the lines read it.
void readers_sweep_run(const std::string &good, bool chars, const std::vector<std::u16string> &reads) {
    int rounds = readers_sweep_rounds();
    uint64_t first = readers_sweep_first();
    for (uint64_t seed = first; seed < first + (uint64_t)rounds; seed++) {
        std::string b = readers_sweep_damage(good, seed, 0);
        std::vector<std::u16string> lines = {u"m←" + readers_sweep_vector(b, chars)};
        lines.insert(lines.end(), reads.begin(), reads.end());
        harness_run(lines);
        readers_sweep_watchdog().end();
        ASSERT_EQ(ws_check_guarded(), 0) << "seed " << seed;
    }
}

// A file reader: the damaged bytes are written to path, then the lines read it.
void readers_sweep_file(const std::string &good, const std::string &path, const std::vector<std::u16string> &reads,
                        size_t keep = 0) {
    int rounds = readers_sweep_rounds();
    uint64_t first = readers_sweep_first();
    for (uint64_t seed = first; seed < first + (uint64_t)rounds; seed++) {
        std::string b = readers_sweep_damage(good, seed, keep);
        write_file(path, b);
        harness_run(reads);
        readers_sweep_watchdog().end();
        ASSERT_EQ(ws_check_guarded(), 0) << "seed " << seed;
    }
}

}  // namespace

TEST_F(ReadersSweep, CompressedData) {
    std::string good = readers_sweep_bytes(u"2⊃1(219⌶)40⍴5 6 7 8");
    harness_run({u"h←⊃1(219⌶)40⍴5 6 7 8", u"g←⊃2(219⌶)40⍴5 6 7 8"});
    readers_sweep_run(good, false, {u"v←0(219⌶)h m", u"w←¯1(219⌶)m", u"x←¯2(219⌶)m"});
}

TEST_F(ReadersSweep, Json) {
    std::string good = "{\"a\":[1,2.5,\"x\\u00e9\",true,null],\"b\":{\"c\":-3e5,\"d\":[[],{}]}}";
    readers_sweep_run(good, true, {u"v←⎕JSON m", u"w←⎕JSON⍠'Format' 'M'⊢m"});
}

TEST_F(ReadersSweep, Xml) {
    std::string good = "<?xml version=\"1.0\"?><a x=\"1\"><b>t&amp;x</b><c/><!-- n --><![CDATA[q]]></a>";
    readers_sweep_run(good, true, {u"v←⎕XML m"});
}

TEST_F(ReadersSweep, Csv) {
    std::string good = "a,b,c\n1,2.5,x\n\"q\"\"t\",,3\n-4,5e3,\"y\nz\"\n";
    readers_sweep_run(good, true, {u"v←⎕CSV m 'S'", u"w←⎕CSV m 'S' 4", u"x←⎕CSV⍠'Separator' ';'⊢m 'S' 2"});
}

TEST_F(ReadersSweep, TextFiles) {
    std::string good = "\xEF\xBB\xBFline one\r\nzwei \xC3\xA9\r\n\xE2\x8D\xB3\r\n";
    std::string path = at("t.txt");
    readers_sweep_file(good, path, {u"v←⎕NGET '" + utf16_text(path) + u"' 1", u"w←⎕CSV '" + utf16_text(path) + u"'"});
}

TEST_F(ReadersSweep, ComponentFilesWritten) {
    std::string path = at("cw.qcf");
    std::u16string name = u"'" + utf16_text(path) + u"'";
    harness_run({name + u" (⎕FCREATE⍠('J' 1)('C' 1)) 1", u"{(⍵,⍵⍴⍵) ⎕FAPPEND 1}¨⍳5", u"⎕FDROP 1 1",
                 u"(2 2⍴'ab') ⎕FREPLACE 1 3", u"⎕FUNTIE 1"});
    std::string good = read_file(path);
    ASSERT_GT(good.size(), 100u);
    readers_sweep_file(good, path,
                       {name + u" ⎕FTIE 1", u"v←⎕FREAD¨1,¨2+⍳4", u"(⍳10) ⎕FAPPEND 1", u"'x' ⎕FREPLACE 1 4",
                        u"⎕FDROP 1 1", u"⎕FDROP 1 ¯1", u"(1000⍴'y') ⎕FAPPEND 1", u"⎕FSIZE 1", u"⎕FUNTIE ⎕FNUMS",
                        u"z←'FORCE' ⎕FCHK " + name, u"z←'REPAIR' ⎕FCHK " + name, name + u" ⎕FTIE 1",
                        u"v←⎕FREAD¨1,¨⍳8", u"⎕FUNTIE ⎕FNUMS"});
}

TEST_F(ReadersSweep, ComponentFiles) {
    std::string path = at("c.qcf");
    std::u16string name = u"'" + utf16_text(path) + u"'";
    harness_run({name + u" ⎕FCREATE 1", u"{(⍵,⍵⍴⍵) ⎕FAPPEND 1}¨⍳3", u"(1.5 'x') ⎕FAPPEND 1", u"⎕FUNTIE 1"});
    std::string good = read_file(path);
    ASSERT_GT(good.size(), 100u);
    readers_sweep_file(good, path,
                       {u"z←'FORCE' ⎕FCHK " + name, u"⎕FUNTIE ⎕FNUMS", name + u" ⎕FTIE 1", u"v←⎕FREAD¨1,¨⍳4",
                        u"⎕FUNTIE ⎕FNUMS"});
}
