// System errors, crash reports and numbered crash-file names; the process tests run the program
// and the crash child (tests/tools/crashchild.cpp) as children.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "memory/buildid.h"
#include "memory/corename.h"
#include "memory/regs.h"
#include "app.h"
#include "err.h"
#include "syserr.h"
#include "testfiles.h"
#include "testpaths.h"

namespace {

std::string make_temp_dir() {
    char t[] = "/tmp/quorva_syserr_XXXXXX";
    return mkdtemp(t);
}

void touch(const std::string &path, time_t mtime) {
    int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0600);
    close(fd);
    struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}

bool exists(const std::string &path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> listing(const std::string &dir) {
    std::string out = [&] {
        std::string cmd = "ls -A " + dir;
        FILE *p = popen(cmd.c_str(), "r");
        std::string s;
        char b[256];
        while (fgets(b, sizeof b, p)) s += b;
        pclose(p);
        return s;
    }();
    std::vector<std::string> names;
    std::istringstream in(out);
    for (std::string n; std::getline(in, n);) names.push_back(n);
    return names;
}

// Runs a shell command with its standard error in a file: the exit code and that text.
struct Ran {
    int code;
    std::string err, out;
};
Ran run_shell(const std::string &command) {
    static std::string dir = test_temp_dir("quorva_syserr_");
    std::string err = dir + "/err", out = dir + "/out";
    int status = system((command + " >" + out + " 2>" + err).c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), read_file(err),
            read_file(out)};
}

// ---- Numbered crash-file names ----

TEST(CoreName, Numbering) {
    std::string dir = make_temp_dir();
    touch(dir + "/aplcore1", 1000);
    touch(dir + "/aplcore7", 2000);
    struct Case {
        const char *pattern;
        int32_t limit;
        const char *result;  // below dir, or absolute when it starts with "/"
    };
    const Case cases[] = {
        {"aplcore*", 0, "aplcore8"},
        {"aplcore*.dmp", 0, "aplcore1.dmp"},
        {"apl*core", 0, "apl1core"},
        {"core", 0, "core"},  // no "*": unchanged
    };
    for (const Case &c : cases) {
        char path[4096];
        snprintf(path, sizeof path, "%s/%s", dir.c_str(), c.pattern);
        core_name_number(path, sizeof path, c.limit);
        EXPECT_EQ(std::string(path), dir + "/" + c.result) << c.pattern;
    }
    // Two "*", or one in the folder part, give the default name.
    for (std::string p : {dir + "/a*b*", dir + "*/aplcore"}) {
        char path[4096];
        snprintf(path, sizeof path, "%s", p.c_str());
        core_name_number(path, sizeof path, 0);
        EXPECT_STREQ(path, "aplcore") << p;
    }
    EXPECT_TRUE(exists(dir + "/aplcore1") && exists(dir + "/aplcore7"));
    system(("rm -rf " + dir).c_str());
}

TEST(CoreName, LimitDeletesTheOldestMatchOnly) {
    std::string dir = make_temp_dir();
    touch(dir + "/aplcore1", 1000);
    touch(dir + "/aplcore7", 2000);
    // Neither counted nor deleted: a longer name, a suffix, a folder, a leftover temporary.
    touch(dir + "/aplcoreX3", 10);
    touch(dir + "/aplcore3.txt", 10);
    mkdir((dir + "/aplcore9").c_str(), 0700);
    touch(dir + "/aplcore5.1234", 10);
    char path[4096];
    snprintf(path, sizeof path, "%s/aplcore*", dir.c_str());
    core_name_number(path, sizeof path, 2);
    EXPECT_EQ(std::string(path), dir + "/aplcore8");
    EXPECT_FALSE(exists(dir + "/aplcore1"));
    for (const char *kept : {"aplcore7", "aplcoreX3", "aplcore3.txt", "aplcore9", "aplcore5.1234"})
        EXPECT_TRUE(exists(dir + "/" + kept)) << kept;

    // An empty prefix: numbered, but nothing is deleted.
    touch(dir + "/12", 5);
    snprintf(path, sizeof path, "%s/*", dir.c_str());
    core_name_number(path, sizeof path, 1);
    EXPECT_EQ(std::string(path), dir + "/13");
    EXPECT_EQ(listing(dir).size(), 6u);  // "12" kept
    system(("rm -rf " + dir).c_str());
}

TEST(CoreName, ComposeCutsToTheRoom) {
    char out[32];
    struct Case {
        size_t room;
        const char *result;
    };
    for (Case c : {Case{32, "aplcore12.x"}, Case{8, "aplco12"}, Case{3, "12"}, Case{2, "1"}}) {
        core_compose_name(out, c.room, "aplcore", 7, 12, ".x");
        EXPECT_STREQ(out, c.result) << c.room;
    }
}

// ---- The crash-information block and the dialog ----

TEST(SysError, CrashInformationBlock) {
    CrashInfo b = {};
    crash_info_init(&b);
    build_id_text(b.build_id, 0x1234abcd);
    const uint8_t *bytes = reinterpret_cast<const uint8_t *>(&b);
    EXPECT_EQ(std::string((const char *)bytes, 32), "Quorva_APL_critical_addresses=  ");
    uint64_t pairs[12];
    memcpy(pairs, bytes + 32, sizeof pairs);
    EXPECT_EQ(pairs[4], (uint64_t)(uintptr_t)&reg_ctx);
    EXPECT_EQ(pairs[5], 1032u);
    EXPECT_EQ(pairs[6], pairs[4]);
    const uint64_t lengths[6] = {512, 8, 1032, 1024, 24960, 4};
    for (int i = 0; i < 6; i++) EXPECT_EQ(pairs[2 * i + 1], lengths[i]) << i;
    EXPECT_EQ(reinterpret_cast<const uint8_t *>(pairs[2])[6], 0x58);
    EXPECT_STREQ((const char *)bytes + 128, "BuildID=1234abcd");
}

TEST(SysError, SuppressedDialog) {
    struct Case {
        const char *max_aplcores;  // null: unset
        const char *external;
        int code;
        int flags;
    };
    const Case cases[] = {
        {nullptr, nullptr, 42, SYSERR_APLCORE},   {"", nullptr, 42, SYSERR_APLCORE},
        {"0", nullptr, 42, 0},                   {"3", nullptr, 42, SYSERR_APLCORE},
        {nullptr, "1", 995, SYSERR_TRAPPABLE},   {"0", "1", 995, SYSERR_TRAPPABLE},
        {nullptr, "0", 995, SYSERR_APLCORE},     {nullptr, "1", 42, SYSERR_APLCORE},
    };
    for (const Case &c : cases) {
        if (c.max_aplcores) setenv("MaxAplcores", c.max_aplcores, 1);
        else unsetenv("MaxAplcores");
        if (c.external) setenv("ErrorOnExternalException", c.external, 1);
        else unsetenv("ErrorOnExternalException");
        EXPECT_EQ(syserror_dialog(u"", "", c.code), c.flags)
            << (c.max_aplcores ? c.max_aplcores : "-") << " " << (c.external ? c.external : "-")
            << " " << c.code;
    }
    unsetenv("MaxAplcores");
    unsetenv("ErrorOnExternalException");
}

TEST(SysError, LongCommandLineIsWrittenWhole) {
    // More than the report's 8192-byte buffer, with a character beyond the first plane.
    std::u16string line(5000, u'\u2374');  // ⍴: three bytes each
    line += u"\U0001F600";
    line += u"end";
    const char16_t *saved = app_cmdline;
    app_cmdline = line.c_str();
    char path[] = "/tmp/quorva_cmdline_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    report_command_line(fd);
    close(fd);
    app_cmdline = saved;
    std::ifstream in(path, std::ios::binary);
    std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    unlink(path);
    std::string want = "!CommandLine: ";
    for (int i = 0; i < 5000; i++) want += "\xE2\x8D\xB4";
    want += "\xF0\x9F\x98\x80" "end\n";
    EXPECT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want);
}

TEST(SysError, ReenteredEndsAtOnce) {
    // A fresh process for the child: a thread an earlier test of the shard left may hold a
    // lock the crash path takes, and a forked copy would wait for it for ever.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("MaxAplcores", "1", 1);
            syserr_aplcore_writer = [](const char *, int, int) {
                sys_error(7);
                return 1;
            };
            sys_error(6);
        },
        ::testing::ExitedWithCode(3), "");
}

// ---- The program and the crash child ----

TEST(SysErrorProcess, IbeamEndsTheScript) {
    Ran r = run_shell("printf '1300⌶42\\n2+2\\n' | " + std::string(QUORVA_EXE) + " -script MaxAplcores=0");
    EXPECT_EQ(r.code, 3);
    EXPECT_NE(r.err.find("Syserror: 42 code: 0\n  Aplcore was not created.\n"), std::string::npos)
        << r.err;
    EXPECT_EQ(r.out.find("4"), std::string::npos);  // the script stopped there
}

// The program's own aplcore: the workspace image written by the core writer, private to the user.
TEST(SysErrorProcess, IbeamWritesTheWorkspaceAplcore) {
    std::string dir = make_temp_dir();
    Ran r = run_shell("cd '" + dir + "' && umask 000 && printf '1300⌶42\\n' | APLCORENAME='" + dir +
                      "/core*' " + std::string(QUORVA_EXE) + " -script");
    EXPECT_EQ(r.code, 3);
    EXPECT_NE(r.err.find("An aplcore file \"" + dir + "/core1\" has been created."), std::string::npos)
        << r.err;
    struct stat st;
    ASSERT_EQ(stat((dir + "/core1").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ((unsigned char)read_file(dir + "/core1")[0], 0xAAu);  // an image header
    EXPECT_EQ(listing(dir), (std::vector<std::string>{"core1"}));  // no temporary file left
    system(("rm -rf " + dir).c_str());
}

TEST(SysErrorProcess, ExternalExceptionBecomesError91) {
    Ran r = run_shell("printf '1300⌶995\\n⎕EN\\n' | " + std::string(QUORVA_EXE) + " -script ErrorOnExternalException=1");
    EXPECT_EQ(r.code, 0);
    EXPECT_NE((r.out + r.err).find("EXTERNAL DLL EXCEPTION"), std::string::npos);
    EXPECT_NE(r.out.find("91"), std::string::npos) << r.out;
}

TEST(SysErrorProcess, NumberedAplcoresArePrivate) {
    std::string dir = make_temp_dir();
    std::string run = "umask 000; APLCORENAME='" + dir + "/core*' " + std::string(CRASHCHILD_EXE) + " syserror 42 writer";
    Ran r = run_shell(run);
    EXPECT_EQ(r.code, 3);
    EXPECT_NE(r.err.find("Syserror: 42 code: "), std::string::npos);
    EXPECT_NE(r.err.find("An aplcore file \"" + dir + "/core1\" has been created."),
              std::string::npos) << r.err;
    struct stat st;
    ASSERT_EQ(stat((dir + "/core1").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(listing(dir), (std::vector<std::string>{"core1"}));  // no temporary file left
    r = run_shell(run);
    EXPECT_TRUE(exists(dir + "/core2"));
    // A link at the next name is replaced, never followed.
    std::string target = dir + "/target";
    ASSERT_EQ(symlink(target.c_str(), (dir + "/core3").c_str()), 0);
    touch(dir + "/core2", time(nullptr) + 10);  // the newest stays core2: the link is not counted
    r = run_shell(run);
    EXPECT_FALSE(exists(target));
    ASSERT_EQ(lstat((dir + "/core3").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    system(("rm -rf " + dir).c_str());
}

TEST(SysErrorProcess, FaultReport) {
    std::string dir = make_temp_dir();
    Ran r = run_shell(std::string(CRASHCHILD_EXE) + " fault");
    EXPECT_EQ(r.code, 3);
    EXPECT_NE(r.err.find("Syserror: 999 code: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Aplcore was not created."), std::string::npos);

    r = run_shell("APLCORENAME='" + dir + "/aplcore' " + std::string(CRASHCHILD_EXE) + " fault writer");
    EXPECT_EQ(r.code, 3);
    std::string core = read_file(dir + "/aplcore");
    const char *sections[] = {"!CommandLine:", "!WSID:", "!LOCALP: 0x", "!CStack:  ",
                              "!CStack: END.", "!ExceptionCode:                   0x000000000000000b",
                              "!Rip:", "!AddressSpace:"};
    for (const char *s : sections) EXPECT_NE(core.find(s), std::string::npos) << s;

    // A fault inside the report ends the process at once.
    r = run_shell("APLCORENAME='" + dir + "/other' " + std::string(CRASHCHILD_EXE) + " report-fault");
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(r.err.find("Aplcore"), std::string::npos);
    EXPECT_FALSE(exists(dir + "/other"));
    system(("rm -rf " + dir).c_str());
}

}  // namespace
