// Component-file access: the access check by user (through the replacement user number, so
// that one test process can play several users), the thread's own user number, a matrix that
// holds a value that is not an integer, times from a set clock, every crash moment of ⎕FSTAC,
// and holds and update locks between processes.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "cf_fixture.h"
#include "crash_harness.h"
#include "err.h"
#include "files/component/cfaccess.h"
#include "harness.h"
#include "memory/util.h"
#include "testfiles.h"
#include "testheap.h"
#include "threads/thread_table.h"
#include "testpaths.h"

namespace {

class CfAccess : public CfFilesTest {
public:
    void SetUp() override {
        harness_begin();
        dir = test_temp_dir("cfaccess");
    }
    void TearDown() override {
        cf_untie_all();
        cf_test_hook = nullptr;
        cf_test_clock = nullptr;
        cf_replacement_user = 0;
        crash::inject = nullptr;
        harness_end();
    }
    std::string shown(const std::string &line) {
        HarnessRun r = run({line});
        EXPECT_TRUE(r.errors.empty()) << line << ": " << (r.errors.empty() ? 0 : r.errors[0].number);
        return r.output;
    }
};

// Users play through the replacement user number: a file is its creator's alone until a
// matrix says otherwise.
TEST_F(CfAccess, UsersAndOwners) {
    cf_replacement_user = 100;
    ASSERT_EQ(error_of(quoted("f") + " ⎕FCREATE 1").number, 0u);
    run({"7 ⎕FAPPEND 1", "⎕FUNTIE 1"});
    struct Case {
        uint32_t user;
        const char *line;
        uint32_t number;
        int32_t detail;
    } cases[] = {
        {100, " ⎕FTIE 1", 0, 0},
        {200, " ⎕FTIE 1", 19, CFD_PROHIBITED},
        {200, " ⎕FSTIE 1", 19, CFD_PROHIBITED},
        {100, " ⎕FTIE 1 3", 19, CFD_PROHIBITED},
    };
    for (const Case &c : cases) {
        cf_replacement_user = c.user;
        HarnessError e = error_of(quoted("f") + c.line);
        EXPECT_EQ(e.number, c.number) << c.user << c.line;
        EXPECT_EQ(e.detail, c.detail) << c.user << c.line;
        run({"⎕FUNTIE 1"});
        EXPECT_EQ(tie_lookup(1), nullptr) << "a refused tie leaves no slot";
    }
    // The owner grants user 200 reading with passnumber 9, and everyone else appending.
    cf_replacement_user = 100;
    run({quoted("f") + " ⎕FTIE 1", "(2 3⍴200 1 9 0 8 0) ⎕FSTAC 1", "⎕FUNTIE 1"});
    cf_replacement_user = 200;
    EXPECT_EQ(error_of(quoted("f") + " ⎕FSTIE 1 9").number, 0u);
    EXPECT_EQ(shown("⎕FREAD 1 1 9"), "7\n");
    EXPECT_EQ(error_of("8 ⎕FAPPEND 1 9").detail, CFD_PROHIBITED);
    run({"⎕FUNTIE 1"});
    cf_replacement_user = 300;
    EXPECT_EQ(error_of(quoted("f") + " ⎕FSTIE 1").number, 0u);
    EXPECT_EQ(error_of("8 ⎕FAPPEND 1").number, 0u);
    EXPECT_EQ(error_of("⎕FREAD 1 1").detail, CFD_PROHIBITED);
    TieSlot *s = tie_lookup(1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->permissions, 8) << "the mask is cached";
    // A new matrix written through another tie changes the stamp: the next check sees it.
    cf_replacement_user = 100;
    EXPECT_EQ(error_of(quoted("f") + " ⎕FSTIE 2").number, 0u);
    EXPECT_EQ(error_of("0 1 0 ⎕FSTAC 2").number, 0u);
    cf_replacement_user = 300;
    EXPECT_EQ(error_of("⎕FREAD 1 1").number, 0u);
    EXPECT_EQ(error_of("8 ⎕FAPPEND 1").detail, CFD_PROHIBITED);
}

// The running thread's own user number stands in only for files that user owns.
TEST_F(CfAccess, ThreadUserNumber) {
    cf_replacement_user = 100;
    run({quoted("f") + " ⎕FCREATE 1", "1 ⎕FAPPEND 1"});
    Word *t = thread_running();
    ASSERT_NE(t, nullptr);
    t[TR_USER] = 200;
    HarnessError e = error_of("⎕FREAD 1 1");
    EXPECT_EQ(e.number, 19u);
    EXPECT_EQ(e.detail, CFD_OVERRIDE);
    t[TR_USER] = 100;
    EXPECT_EQ(error_of("⎕FREAD 1 1").number, 0u);
    // On a file of its own the thread's user is the one components carry.
    t[TR_USER] = 0;
    cf_replacement_user = 7;
    run({"⎕FUNTIE 1", quoted("g") + " ⎕FCREATE 1"});
    cf_replacement_user = 100;
    thread_running()[TR_USER] = 7;
    EXPECT_EQ(error_of("2 ⎕FAPPEND 1").number, 0u);
    EXPECT_EQ(shown("(⎕FRDCI 1 1)[2]"), "7\n");
    thread_running()[TR_USER] = 0;
}

// A stored matrix whose values are not integers refuses access at the next check.
TEST_F(CfAccess, InvalidValueInMatrix) {
    cf_replacement_user = 100;
    run({quoted("f") + " ⎕FCREATE 1", "(1 3⍴100 ¯1 0.5) ⎕FAPPEND 1"});
    TieSlot *s = tie_lookup(1);
    ASSERT_NE(s, nullptr);
    cf_current = s;
    hdr_set_u64(&s->hdr, HO_ACM_BLOCK, cf_index_leaf(cf_position(1)));
    hdr_set_u32(&s->hdr, HO_ACM_STAMP, 5);
    cf_current = nullptr;
    HarnessError e = error_of("⎕FREAD 1 1");
    EXPECT_EQ(e.number, 19u);
    EXPECT_EQ(e.detail, CFD_ACM_VALUE);
    // Without a user number nothing is checked.
    cf_replacement_user = 0;
    if (apl_network_id() == 0) {
        EXPECT_EQ(error_of("⎕FREAD 1 1").number, 0u);
    }
}

CfTime one_second() { return CfTime{1, 0}; }
CfTime later() { return CfTime{100, 500000}; }

// Times are 60ths of a second since 1970, truncated; ⎕FHIST's rows follow the writes.
TEST_F(CfAccess, TimesFromASetClock) {
    cf_replacement_user = 5;
    cf_test_clock = one_second;
    run({quoted("f") + " ⎕FCREATE 1", "(⍳4) ⎕FAPPEND 1"});
    EXPECT_EQ(shown("1↓⎕FRDCI 1 1"), "5 60\n");
    EXPECT_EQ(shown("⎕FHIST 1"), "5 60\n0  0\n5 60\n0  0\n5 60\n");
    cf_test_clock = later;
    run({"0 ¯1 0 ⎕FSTAC 1"});
    EXPECT_EQ(shown("⎕FHIST 1"), "5   60\n0    0\n5 6030\n0    0\n5   60\n");
    cf_replacement_user = 6;
    EXPECT_EQ(error_of("'x' ⎕FREPLACE 1 1").number, 0u);
    EXPECT_EQ(shown("⎕FHIST 1"), "5   60\n0    0\n5 6030\n0    0\n6 6030\n");
    EXPECT_EQ(shown("(⎕FRDCI 1 1)[2 3]"), "6 6030\n");
    run({"⎕FDROP 1 1"});
    EXPECT_EQ(shown("(⎕FHIST 1)[5;]"), "6 6030\n");
}

// The block length is the stored length plus the component header.
TEST_F(CfAccess, BlockLength) {
    run({quoted("f") + " ⎕FCREATE 1", "(1000⍴0.5) ⎕FAPPEND 1"});
    TieSlot *s = tie_lookup(1);
    ASSERT_NE(s, nullptr);
    cf_current = s;
    CfComponentHeader h;
    cf_component_read(cf_index_leaf(cf_position(1)), nullptr, &h, 0);
    cf_current = nullptr;
    EXPECT_EQ(shown("⊃⎕FRDCI 1 1"), std::to_string(h.length + 24) + "\n");
    EXPECT_GT(h.length, 8000u);
}

// Every crash moment of ⎕FSTAC leaves the old matrix or the new one, and ⎕FRDAC reads it.
TEST_F(CfAccess, EveryCrashMomentOfFstac) {
    run({quoted("f") + " ⎕FCREATE 1", "(⍳10) ⎕FAPPEND 1", "1 2 3 ⎕FSTAC 1", "⎕FUNTIE 1"});
    std::string stac = "(2 3⍴4 5 6 7 8 9) ⎕FSTAC 1";
    // Every run works on a fresh copy of the file.
    std::string copy = dir + "/c.qcf", fresh = "cp " + dir + "/f.qcf " + copy;
    auto body = [&] { run({quoted("c") + " ⎕FTIE 1", stac}); };
    ASSERT_EQ(system(fresh.c_str()), 0);
    int points = crash::crash_points(body);
    ASSERT_GT(points, 2);
    std::string old_matrix = "1 2 3\n", new_matrix = "4 5 6\n7 8 9\n";
    int saw_new = 0;
    for (int n = 1; n <= points; n++) {
        ASSERT_EQ(system(fresh.c_str()), 0);
        int status = crash::crash_at(n, body);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << n;
        ASSERT_EQ(error_of(quoted("c") + " ⎕FTIE 1").number, 0u) << n;
        HarnessRun r = run({"⎕FRDAC 1"});
        EXPECT_TRUE(r.errors.empty()) << n;
        EXPECT_TRUE(r.output == old_matrix || r.output == new_matrix) << n << ": " << r.output;
        saw_new += r.output == new_matrix;
        EXPECT_EQ(shown("⎕FREAD 1 1"), "1 2 3 4 5 6 7 8 9 10\n") << n;
        run({"⎕FUNTIE 1"});
    }
    EXPECT_GT(saw_new, 0);
}

// ---- Between processes ----

class CfHold : public CfAccess {
public:
    std::string program = QUORVA_EXE;
    // A file with component 1 = 0, untied here.
    void make(const char *name) {
        run({quoted(name) + " ⎕FCREATE 1", "0 ⎕FAPPEND 1", "⎕FUNTIE 1"});
    }
    bool start(crash::ScriptChild &c, const std::string &tie_line) {
        return c.start_after(program, dir, tie_line, "tied");
    }
};

// Two processes increment one component 200 times each under holds: no update is lost.
TEST_F(CfHold, NoLostUpdate) {
    make("n");
    crash::ScriptChild a, b;
    ASSERT_TRUE(start(a, "t←'n' ⎕FSTIE 0"));
    ASSERT_TRUE(start(b, "t←'n' ⎕FSTIE 0"));
    std::string loop = "{z←⎕FHOLD t ⋄ n←⎕FREAD t 1 ⋄ z←(n+1) ⎕FREPLACE t 1 ⋄ z←⎕FHOLD ⍬ ⋄ 0}¨⍳200";
    a.send(loop);
    b.send(loop);
    a.send("'done'");
    b.send("'done'");
    ASSERT_TRUE(a.wait_for("done"));
    ASSERT_TRUE(b.wait_for("done"));
    a.finish();
    b.finish();
    run({quoted("n") + " ⎕FTIE 1"});
    EXPECT_EQ(shown("⎕FREAD 1 1"), "400\n");
}

// Overlapping sets asked for in opposite orders: all or none, so both finish.
TEST_F(CfHold, OppositeOrdersDoNotDeadlock) {
    make("f1");
    make("f2");
    crash::ScriptChild a, b;
    ASSERT_TRUE(start(a, "t1←'f1' ⎕FSTIE 0 ⋄ t2←'f2' ⎕FSTIE 0"));
    ASSERT_TRUE(start(b, "t1←'f1' ⎕FSTIE 0 ⋄ t2←'f2' ⎕FSTIE 0"));
    a.send("{z←⎕FHOLD t1 t2 ⋄ z←(⍵) ⎕FREPLACE t1 1 ⋄ z←⎕FHOLD ⍬ ⋄ 0}¨⍳100");
    b.send("{z←⎕FHOLD t2 t1 ⋄ z←(⍵) ⎕FREPLACE t2 1 ⋄ z←⎕FHOLD ⍬ ⋄ 0}¨⍳100");
    a.send("'done'");
    b.send("'done'");
    EXPECT_TRUE(a.wait_for("done"));
    EXPECT_TRUE(b.wait_for("done"));
}

// A killed holder's locks go with it: the other process takes the hold and reads the file.
TEST_F(CfHold, KilledHolderReleasesItsHold) {
    make("k");
    crash::ScriptChild a, b;
    ASSERT_TRUE(start(a, "t←'k' ⎕FSTIE 0"));
    ASSERT_TRUE(start(b, "t←'k' ⎕FSTIE 0"));
    a.send("z←⎕FHOLD t");
    a.send("'holding'");
    a.send("{z←⍵ ⎕FREPLACE t 1 ⋄ 0}¨⍳100000");
    ASSERT_TRUE(a.wait_for("holding"));
    a.kill_now();
    b.send("z←⎕FHOLD t");
    b.send("0≤⎕FREAD t 1");
    EXPECT_TRUE(b.wait_for("1"));
}

// Reads /proc/pid/stat: user and system time in clock ticks.
long cpu_ticks(pid_t pid) {
    std::string s = read_file("/proc/" + std::to_string(pid) + "/stat");
    size_t close = s.rfind(')');
    if (close == std::string::npos) return -1;
    std::vector<std::string> f;
    size_t at = close + 2;
    while (at < s.size()) {
        size_t sp = s.find(' ', at);
        if (sp == std::string::npos) sp = s.size();
        f.push_back(s.substr(at, sp - at));
        at = sp + 1;
    }
    // Fields from the state on: utime and stime are fields 14 and 15 of the line.
    return f.size() > 12 ? std::stol(f[11]) + std::stol(f[12]) : -1;
}

// A process waiting for a hold sleeps between attempts, and an interrupt ends the wait.
TEST_F(CfHold, WaitIsQuietAndInterruptible) {
    make("w");
    crash::ScriptChild a, b;
    ASSERT_TRUE(start(a, "t←'w' ⎕FSTIE 0 ⋄ z←⎕FHOLD t"));
    ASSERT_TRUE(start(b, "t←'w' ⎕FSTIE 0"));
    b.send("z←⎕FHOLD t");
    long before = cpu_ticks(b.pid);
    usleep(500000);
    long after = cpu_ticks(b.pid);
    long hz = sysconf(_SC_CLK_TCK);
    EXPECT_LT((double)(after - before) / (double)hz, 0.05) << "ticks " << after - before;
    kill(b.pid, SIGINT);
    EXPECT_TRUE(b.wait_for("INTERRUPT"));
    b.send("'after'");
    EXPECT_TRUE(b.wait_for("after"));
    // The wait left no hold behind: once a lets go, b takes it.
    a.send("z←⎕FHOLD ⍬");
    a.send("'released'");
    ASSERT_TRUE(a.wait_for("released"));
    b.send("z←⎕FHOLD t");
    b.send("'held'");
    EXPECT_TRUE(b.wait_for("held"));
}

// A forked child that ties the file as 1 and runs body; it and this process take turns over
// two pipes: the child says a letter, then waits for this process's letter.
int to_child[2], from_child[2];
void say(int fd, char c) {
    if (write(fd, &c, 1) != 1) _exit(3);
}
char hear(int fd) {
    char c = 0;
    if (read(fd, &c, 1) != 1) _exit(3);
    return c;
}

struct Forked {
    pid_t pid = -1;
    Forked(CfHold *t, const char *name, const std::function<void()> &body) {
        if (pipe(to_child) != 0 || pipe(from_child) != 0) return;
        fflush(nullptr);
        pid = fork();
        if (pid == 0) {
            t->run({t->quoted(name) + " ⎕FSTIE 1"});
            body();
            _exit(0);
        }
    }
    int finish() {
        int status = 0;
        waitpid(pid, &status, 0);
        for (int fd : {to_child[0], to_child[1], from_child[0], from_child[1]}) close(fd);
        return status;
    }
};

// A forked writer paused at its first write inside ⎕FAPPEND holds the update lock: another
// process's read waits for it, then sees the new component.
int pause_once(int point) {
    static int paused;
    if (point == CF_HOOK_BEFORE_WRITE && !paused) {
        paused = 1;
        say(from_child[1], 'p');
        hear(to_child[0]);
    }
    return 0;
}

TEST_F(CfHold, ReadWaitsForAnAppend) {
    make("r");
    crash::ScriptChild b;
    ASSERT_TRUE(start(b, "t←'r' ⎕FSTIE 0"));
    Forked a(this, "r", [&] {
        cf_test_hook = pause_once;
        run({"'new' ⎕FAPPEND 1"});
    });
    ASSERT_GT(a.pid, 0);
    EXPECT_EQ(hear(from_child[0]), 'p');
    b.send("⎕FREAD t 2");
    say(to_child[1], 'g');
    EXPECT_TRUE(b.wait_for("new"));
    int status = a.finish();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// An error raised inside ⎕FSTAC of a forked child releases its update lock before it is
// reported: the other process goes on at once while the child stays alive with its tie.
int fail_once(int point) {
    static int failed;
    if (point == CF_HOOK_BEFORE_WRITE && !failed) {
        failed = 1;
        err_raise(EN_DOMAIN, 0, 0, "test", 1);
    }
    return 0;
}

TEST_F(CfHold, ErrorInsideAnOperationUnlocks) {
    make("e");
    crash::ScriptChild b;
    ASSERT_TRUE(start(b, "t←'e' ⎕FSTIE 0"));
    Forked a(this, "e", [&] {
        cf_test_hook = fail_once;
        HarnessRun r = run({"1 2 3 ⎕FSTAC 1"});
        say(from_child[1], r.errors.size() == 1 && r.errors[0].number == EN_DOMAIN ? 'f' : 'x');
        hear(to_child[0]);
    });
    ASSERT_GT(a.pid, 0);
    EXPECT_EQ(hear(from_child[0]), 'f');
    b.send("⎕FREAD t 1");
    b.send("⍴⎕FRDAC t");
    EXPECT_TRUE(b.wait_for("0"));
    EXPECT_TRUE(b.wait_for("0 3"));
    say(to_child[1], 'g');
    a.finish();
}

}  // namespace
