// Native files across processes: byte-range locks between two programs, sizes another process
// changed, and what a file holds after its writer was killed.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "crash_harness.h"
#include "files/qnfiles.h"
#include "harness.h"
#include "testfiles.h"
#include "testheap.h"
#include "testpaths.h"

namespace {

class NfProcess : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        harness_begin();
        dir = test_temp_dir("nfproc");
    }
    void TearDown() override {
        harness_run({u"⎕NUNTIE ⎕NNUMS"});
        harness_end();
    }
    std::string run(const std::string &line) { return harness_run({utf16_text(line)}).output; }
    std::string path(const char *name) { return dir + "/" + name; }
    void make_file(const char *name) {
        FILE *f = fopen(path(name).c_str(), "w");
        ASSERT_NE(f, nullptr);
        fclose(f);
    }
};

// A lock request as a line that prints "ok1" when granted, else "en" and the error number.
std::string lock(const std::string &request) {
    return "{0 1000::'en',⍕⎕EN ⋄ 'ok',⍕|" + request + "}0";
}

// Each step waits for a line the other program printed.
TEST_F(NfProcess, LocksBetweenTwoPrograms) {
    make_file("n.dat");
    crash::ScriptChild a, b;
    ASSERT_TRUE(a.start(QUORVA_EXE, dir));
    ASSERT_TRUE(b.start(QUORVA_EXE, dir));
    a.send("t←'n.dat' ⎕NTIE 0");
    a.send(lock("2 ⎕NLOCK t"));
    ASSERT_TRUE(a.wait_for("ok1"));
    b.send("t←'n.dat' ⎕NTIE 0");
    b.send(lock("2 0 ⎕NLOCK t"));
    ASSERT_TRUE(b.wait_for("en1006")) << "at once with a timeout of 0";
    // A shared lock of a range A holds is refused too.
    b.send(lock("1 0 ⎕NLOCK t 0 1"));
    ASSERT_TRUE(b.wait_for("en1006"));
    auto start = std::chrono::steady_clock::now();
    b.send(lock("2 1 ⎕NLOCK t"));
    ASSERT_TRUE(b.wait_for("en1006"));
    double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(waited, 0.9) << "one retry a second later";
    // Among APL threads the others run while one waits for a lock.
    b.send("_←{x←⎕DL 0.3 ⋄ ⎕←'other ran'}&0 ⋄ " + lock("2 2 ⎕NLOCK t"));
    ASSERT_TRUE(b.wait_for("other ran"));
    ASSERT_TRUE(b.wait_for("en1006"));
    // A thread whose lock is granted after a wait gets the right argument back.
    b.send("r←{2 3 ⎕NLOCK t 0 4}&0 ⋄ 'got ',⍕⎕TSYNC r");
    a.send(lock("0 ⎕NLOCK t"));
    ASSERT_TRUE(a.wait_for("ok1"));
    ASSERT_TRUE(b.wait_for("got ¯1 0 4"));
    b.send("0 ⎕NLOCK t 0 4");
    b.send(lock("2 0 ⎕NLOCK t"));
    ASSERT_TRUE(b.wait_for("ok1"));
    a.send(lock("2 0 ⎕NLOCK t"));
    ASSERT_TRUE(a.wait_for("en1006"));
    // A lock ends with its tie.
    b.send("⎕NUNTIE t");
    b.send("'untied'");
    ASSERT_TRUE(b.wait_for("untied"));
    a.send(lock("2 0 ⎕NLOCK t"));
    ASSERT_TRUE(a.wait_for("ok1"));
    a.finish();
    b.finish();
}

// Under share 16 and 32 nobody else writes, so the size is the one the tie knows; otherwise it
// is the file's.
TEST_F(NfProcess, SizeAfterAnotherProcessAppended) {
    make_file("s.dat");
    std::string p = path("s.dat");
    std::string q = dir + "//s.dat", r = dir + "/./s.dat";
    run("a←'" + p + "' ⎕NTIE 0 66");
    run("b←'" + q + "' ⎕NTIE 0 34");
    run("c←'" + r + "' ⎕NTIE 0 18");
    crash::ScriptChild child;
    ASSERT_TRUE(child.start(QUORVA_EXE, dir));
    child.send("t←'s.dat' ⎕NTIE 0");
    child.send("(⍳10) ⎕NAPPEND t 83");
    child.send("'appended'");
    ASSERT_TRUE(child.wait_for("appended"));
    EXPECT_EQ(run("⎕NSIZE a"), "10\n");
    EXPECT_EQ(run("⎕NSIZE b"), "0\n");
    EXPECT_EQ(run("⎕NSIZE c"), "0\n");
    EXPECT_EQ(run("⎕NREAD a 83 ¯1 8"), "9 10\n");
    child.finish();
}

// A child appends blocks of 10^6 bytes, block k all of the byte k, and prints a line after
// each; it is killed right after the line asked for. The file then holds every acknowledged
// block intact, and after them whole blocks and at most one partial block at its end.
TEST_F(NfProcess, KilledWriterLeavesWholeBlocks) {
    const int Block = 1000000;
    for (int acknowledged : {2, 9}) {
        std::string name = "k" + std::to_string(acknowledged) + ".dat";
        crash::ScriptChild child;
        ASSERT_TRUE(child.start(QUORVA_EXE, dir));
        child.send("t←'" + name + "' ⎕NCREATE 0");
        child.send("f←{x←(1E6⍴⍵) ⎕NAPPEND t 83 ⋄ ⎕←'done',⍕⍵ ⋄ 0}");
        child.send("f¨⍳50");
        ASSERT_TRUE(child.wait_for("done" + std::to_string(acknowledged)));
        child.kill_now();
        FILE *f = fopen(path(name.c_str()).c_str(), "rb");
        ASSERT_NE(f, nullptr);
        std::vector<unsigned char> bytes;
        unsigned char buf[65536];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
        fclose(f);
        ASSERT_GE(bytes.size(), (size_t)acknowledged * Block) << acknowledged;
        for (size_t i = 0; i < bytes.size(); i++)
            ASSERT_EQ(bytes[i], (unsigned char)(i / Block + 1)) << "byte " << i;
        child.finish();
    }
}

}  // namespace
