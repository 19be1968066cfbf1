// Component files across crashes and processes: every crash moment of a create, a full disk,
// ties held by another process.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <sys/stat.h>

#include "crash_harness.h"
#include "files/component/cftie.h"
#include "harness.h"
#include "testfiles.h"
#include "testheap.h"
#include "testpaths.h"

namespace {

class CfProcess : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        harness_begin();
        dir = test_temp_dir("cfproc");
    }
    void TearDown() override {
        cf_untie_all();
        cf_test_hook = nullptr;
        crash::inject = nullptr;
        harness_end();
    }
    std::string quoted(const char *name) { return "'" + dir + "/" + name + "'"; }
    HarnessError error_of(const std::string &line) {
        HarnessRun r = harness_run({utf16_text(line)});
        return r.errors.empty() ? HarnessError{} : r.errors[0];
    }
};

TEST_F(CfProcess, EveryCrashMomentOfACreate) {
    std::string create = quoted("f") + " ⎕FCREATE 1";
    auto body = [&] { harness_run({utf16_text(create)}); };
    int points = crash::crash_points(body);
    ASSERT_GT(points, 2);
    unlink((dir + "/f.qcf").c_str());
    for (int n = 1; n <= points; n++) {
        int status = crash::crash_at(n, body);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << n;
        struct stat st;
        if (stat((dir + "/f.qcf").c_str(), &st) != 0) continue;  // no file yet
        HarnessError e = error_of(quoted("f") + " ⎕FTIE 1");
        if (e.number) {
            EXPECT_EQ(e.number, 22u) << n;
            EXPECT_TRUE(e.detail == CFD_NASCENT || e.detail == CFD_TOO_SHORT) << n << ": " << e.detail;
        } else {
            harness_run({u"⎕FUNTIE 1"});  // complete: the kind is written last
        }
        unlink((dir + "/f.qcf").c_str());
    }
}

int full_disk(int point, int) { return point == CF_HOOK_BEFORE_WRITE ? ENOSPC : 0; }

TEST_F(CfProcess, FullDiskDuringCreate) {
    cf_test_hook = crash::hook;
    crash::kill_at = 0;
    crash::inject = full_disk;
    HarnessError e = error_of(quoted("full") + " ⎕FCREATE 1");
    EXPECT_EQ(e.number, 21u);
    struct stat st;
    EXPECT_NE(stat((dir + "/full.qcf").c_str(), &st), 0) << "the half-made file goes";
    EXPECT_EQ(tie_lookup(1), nullptr);
}

TEST_F(CfProcess, TiesHeldByAnotherProcess) {
    ASSERT_EQ(error_of(quoted("shared") + " ⎕FCREATE 1").number, 0u);
    harness_run({u"⎕FUNTIE 1"});
    {
        crash::ScriptChild child;
        ASSERT_TRUE(child.start_after(QUORVA_EXE, dir, "'shared' ⎕FTIE 1", "held"));
        HarnessError e = error_of(quoted("shared") + " ⎕FTIE 1");
        EXPECT_EQ(e.number, 24u);
        EXPECT_EQ(e.detail, CFD_ALREADY_TIED);
        EXPECT_EQ(error_of(quoted("shared") + " ⎕FSTIE 1").number, 24u);
        child.finish();
    }
    EXPECT_EQ(error_of(quoted("shared") + " ⎕FTIE 1").number, 0u) << "free once the child ends";
    harness_run({u"⎕FUNTIE 1"});
    {
        crash::ScriptChild child;
        ASSERT_TRUE(child.start_after(QUORVA_EXE, dir, "'shared' ⎕FSTIE 1", "held"));
        EXPECT_EQ(error_of(quoted("shared") + " ⎕FSTIE 1").number, 0u);
        EXPECT_EQ(error_of(quoted("shared") + " ⎕FSTIE 2").number, 0u) << "two in one process";
        HarnessError e = error_of(quoted("shared") + " ⎕FTIE 3");
        EXPECT_EQ(e.number, 24u);
        harness_run({u"⎕FUNTIE 1 2"});
        child.finish();
    }
}

// The child is killed right after the line it printed: its ties go with it.
TEST_F(CfProcess, KilledHolderReleasesItsTie) {
    ASSERT_EQ(error_of(quoted("k") + " ⎕FCREATE 1").number, 0u);
    harness_run({u"⎕FUNTIE 1"});
    crash::ScriptChild child;
    ASSERT_TRUE(child.start_after(QUORVA_EXE, dir, "'k' ⎕FTIE 1", "tied"));
    child.kill_now();
    EXPECT_EQ(error_of(quoted("k") + " ⎕FTIE 1").number, 0u);
}

}  // namespace
