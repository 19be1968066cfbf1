// ⎕FCOPY killed at each of its writes, and interrupted: the source never changes, and the copy
// is either complete or a file that cannot be tied as a component file.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

#include "cf_fixture.h"
#include "files/component/cfformat.h"
#include "files/component/cftie.h"
#include "harness.h"
#include "memory/util.h"
#include "testfiles.h"

namespace {

class CfCopy : public CfFilesTest {
public:
    void SetUp() override { crash_begin("cfcopy"); }
    void TearDown() override {
        intr_weak = 0;
        crash_end();
    }
    bool exists(const std::string &name) {
        struct stat st;
        return stat(file(name).c_str(), &st) == 0;
    }
};

// What a copy killed at moment n left: "" when it is absent, unfinished (not a component file)
// or whole, else what is wrong.
std::string copy_left(CfCopy *t, const std::string &name) {
    if (!t->exists(name)) return "";
    std::string b = read_file(t->file(name));
    HarnessError e = t->error_of(t->quoted(name) + " ⎕FTIE 2");
    if (e.number == EN_FILE_NAME && (e.detail == CFD_NASCENT || (e.detail == CFD_TOO_SHORT && b.size() < 96)))
        return "";
    if (e.number) return "tie error " + std::to_string(e.number) + " detail " + std::to_string(e.detail);
    std::string whole = t->numbered_hold({"⎕FUNTIE 2", t->quoted(name) + " ⎕FTIE 1"}, 1, 11, {});
    t->run({"⎕FUNTIE 1"});
    if (!whole.empty()) return whole;
    HarnessRun r = t->run({"⎕FCHK " + t->quoted(name)});
    return r.output == "\n" ? "" : "check: " + r.output;
}

TEST_F(CfCopy, EveryCrashPointLeavesTheSourceAndAWholeOrUnfinishedCopy) {
    make_numbered("s", "⎕FCREATE", 10);
    const std::string source = read_file(file("s"));
    auto body = [&] { run({quoted("s") + " ⎕FTIE 1", quoted("c") + " ⎕FCOPY 1", "⎕FUNTIE ⎕FNUMS"}); };
    int points = crash::crash_points(body);
    ASSERT_GT(points, 10);
    ASSERT_EQ(copy_left(this, "c"), "");
    for (int n = 1; n <= points; n++) {
        unlink(file("c").c_str());
        int status = crash::crash_at(n, body);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << n;
        ASSERT_EQ(read_file(file("s")), source) << n;
        ASSERT_EQ(copy_left(this, "c"), "") << "moment " << n;
    }
}

// An interrupt between components: INTERRUPT, the copy deleted, the source still tied.
int writes;
int interrupt_at_tenth_write(int point) {
    if (point == CF_HOOK_BEFORE_WRITE && ++writes == 10) intr_weak = 1;
    return 0;
}

TEST_F(CfCopy, InterruptDeletesTheCopy) {
    make_numbered("s", "⎕FCREATE", 10);
    ASSERT_TRUE(run({quoted("s") + " ⎕FTIE 1"}).errors.empty());
    writes = 0;
    cf_test_hook = interrupt_at_tenth_write;
    HarnessRun r = run({quoted("c") + " ⎕FCOPY 1"});
    cf_test_hook = nullptr;
    intr_weak = 0;
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0].number, 1003u);
    EXPECT_FALSE(exists("c"));
    EXPECT_EQ(run({"⎕FNUMS", "⎕FSIZE 1"}).output.substr(0, 7), "1\n1 11 ");
}

}  // namespace
