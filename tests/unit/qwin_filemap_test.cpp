// qwin's page-file mappings (two views of one block, the area freed after its last handle and
// view, refusals) and the documents folder's rules.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "host/system/filemap.h"
#include "host/system/shell.h"
#include "host/window/qwin_test.h"
#include "memory/unicode.h"

namespace {

// The process's open descriptors: a freed area closes its memfd.
int qwfm_open_fds() {
    int n = 0;
    DIR *d = opendir("/proc/self/fd");
    if (!d) return -1;
    while (readdir(d)) n++;
    closedir(d);
    return n;
}

struct QwFilemap : ::testing::Test {
    void SetUp() override { qwt_reset(); }
    void TearDown() override {
        qwt_reset();
        EXPECT_EQ(qwt_live(), 0u);
    }
};

TEST_F(QwFilemap, TwoViewsShareOneBlockFreedAfterTheLast) {
    const size_t n = 11;  // a name list of 11 characters with both terminators
    int fds = qwfm_open_fds();
    QwFileMapping m = qw_create_file_mapping(QW_PAGE_FILE, PAGE_READWRITE, 0, (uint32_t)(40 + 2 * n), nullptr);
    ASSERT_NE(m, 0u);
    auto *a = (uint8_t *)qw_map_view_of_file(m, FILE_MAP_ALL_ACCESS, 0, 0, 0);
    auto *b = (const uint8_t *)qw_map_view_of_file(m, FILE_MAP_READ, 0, 0, 40 + 2 * n);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE((const void *)a, (const void *)b);
    EXPECT_EQ(b[40 + 2 * n - 1], 0) << "zero-filled";
    const uint32_t head[3] = {20, 8, 1};
    memcpy(a, head, sizeof head);
    memcpy(a + 40, u"ABC\0DEF\0", 16);
    EXPECT_EQ(memcmp(b, head, sizeof head), 0);
    EXPECT_EQ(memcmp(b + 40, u"ABC\0DEF\0", 16), 0);
    EXPECT_EQ(qw_file_mapping_live(), 3u);
    // Views outlive the handle; the area goes with the last of them.
    EXPECT_TRUE(qw_close_file_mapping(m));
    EXPECT_FALSE(qw_close_file_mapping(m));
    EXPECT_EQ(qw_map_view_of_file(m, FILE_MAP_READ, 0, 0, 0), nullptr) << "a closed handle maps nothing";
    a[41] = 'Q';
    EXPECT_EQ(b[41], 'Q');
    EXPECT_TRUE(qw_unmap_view_of_file(a));
    EXPECT_FALSE(qw_unmap_view_of_file(a));
    EXPECT_EQ(qwfm_open_fds(), fds + 1) << "the area stays while a view does";
    EXPECT_TRUE(qw_unmap_view_of_file(b));
    EXPECT_EQ(qwfm_open_fds(), fds);
    EXPECT_EQ(qw_file_mapping_live(), 0u);
    // The other order: the last view goes first, then the handle.
    m = qw_create_file_mapping(QW_PAGE_FILE, PAGE_READWRITE, 0, 20, nullptr);
    void *v = qw_map_view_of_file(m, FILE_MAP_WRITE, 0, 0, 20);
    EXPECT_TRUE(qw_unmap_view_of_file(v));
    EXPECT_EQ(qwfm_open_fds(), fds + 1);
    EXPECT_TRUE(qw_close_file_mapping(m));
    EXPECT_EQ(qwfm_open_fds(), fds);
    // The reset frees what a case left behind.
    m = qw_create_file_mapping(QW_PAGE_FILE, PAGE_READWRITE, 0, 20, nullptr);
    qw_map_view_of_file(m, FILE_MAP_WRITE, 0, 0, 0);
    qwt_reset();
    EXPECT_EQ(qwfm_open_fds(), fds);
}

TEST_F(QwFilemap, Refusals) {
    EXPECT_EQ(qw_create_file_mapping(7, PAGE_READWRITE, 0, 20, nullptr), 0u) << "a file";
    EXPECT_EQ(qw_create_file_mapping(QW_PAGE_FILE, PAGE_READWRITE, 0, 20, u"Shared"), 0u) << "a name";
    EXPECT_EQ(qw_create_file_mapping(QW_PAGE_FILE, 0x40, 0, 20, nullptr), 0u) << "a protection";
    EXPECT_EQ(qw_create_file_mapping(QW_PAGE_FILE, PAGE_READWRITE, 0, 0, nullptr), 0u) << "no size";
    QwFileMapping ro = qw_create_file_mapping(QW_PAGE_FILE, PAGE_READONLY, 0, 100, nullptr);
    ASSERT_NE(ro, 0u);
    EXPECT_EQ(qw_map_view_of_file(ro, FILE_MAP_WRITE, 0, 0, 0), nullptr) << "write to read-only";
    EXPECT_EQ(qw_map_view_of_file(ro, FILE_MAP_READ, 0, 0, 101), nullptr) << "past the end";
    EXPECT_EQ(qw_map_view_of_file(ro, FILE_MAP_READ, 0, 4, 10), nullptr) << "an offset off the granularity";
    EXPECT_EQ(qw_map_view_of_file(ro, FILE_MAP_READ, 1, 0, 10), nullptr) << "an offset past the end";
    EXPECT_EQ(qw_map_view_of_file(0, FILE_MAP_READ, 0, 0, 0), nullptr);
    const void *v = qw_map_view_of_file(ro, FILE_MAP_READ, 0, 0, 0);
    ASSERT_NE(v, nullptr);
    EXPECT_FALSE(qw_unmap_view_of_file((const uint8_t *)v + 1)) << "not a view's start";
    EXPECT_TRUE(qw_unmap_view_of_file(v));
    EXPECT_TRUE(qw_close_file_mapping(ro));
}

// ---- The documents folder ----

std::string qwfm_narrow(const char16_t *s) {
    char buf[1024];
    Word n = utf8_from_utf16(buf, sizeof buf, s, std::char_traits<char16_t>::length(s));
    return n < 0 ? std::string("?") : std::string(buf, (size_t)n);
}

// A scratch home with its own configuration folder; the environment put back at the end.
struct QwDocuments : ::testing::Test {
    std::string home, saved[3];
    bool had[3];
    const char *names[3] = {"HOME", "XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR"};
    void SetUp() override {
        for (int i = 0; i < 3; i++) {
            const char *v = getenv(names[i]);
            had[i] = v != nullptr;
            if (v) saved[i] = v;
        }
        char tmpl[] = "/tmp/qwdocsXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        home = tmpl;
        mkdir((home + "/.config").c_str(), 0700);
        setenv("HOME", home.c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("XDG_DOCUMENTS_DIR");
    }
    void TearDown() override {
        for (int i = 0; i < 3; i++) had[i] ? setenv(names[i], saved[i].c_str(), 1) : unsetenv(names[i]);
        std::string cmd = "rm -rf '" + home + "'";
        EXPECT_EQ(system(cmd.c_str()), 0);
    }
    void user_dirs(const std::string &text) { std::ofstream(home + "/.config/user-dirs.dirs") << text; }
    std::string path() {
        char16_t out[QW_MAX_PATH];
        return qw_sh_get_folder_path(0, CSIDL_PERSONAL | CSIDL_FLAG_CREATE, 0, 0, out) == 0 ? qwfm_narrow(out) : "(failed)";
    }
};

TEST_F(QwDocuments, TheRulesInTurn) {
    // No rule but the home: $HOME/Documents, made on request.
    char16_t out[QW_MAX_PATH];
    EXPECT_EQ(qw_sh_get_folder_path(0, CSIDL_PERSONAL, 0, 0, out), (int32_t)0x80004005u) << "missing, not made";
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(path(), home + "/Documents");
    struct stat st;
    EXPECT_EQ(stat((home + "/Documents").c_str(), &st), 0);
    EXPECT_TRUE(qw_sh_get_special_folder_path(0, out, CSIDL_PERSONAL, false));
    // user-dirs.dirs in its documented form, $HOME/… or absolute; anything else is passed over.
    struct {
        const char *text;
        std::string expected;
    } const lines[] = {
        {"# comment\nXDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n", home + "/Papers"},
        {"XDG_DOCUMENTS_DIR=\"/tmp/qwdocs-abs-x\"\n", "/tmp/qwdocs-abs-x"},
        {"XDG_DOCUMENTS_DIR=\"Papers\"\n", home + "/Documents"},                 // relative
        {"XDG_DOCUMENTS_DIR=\"$HOME/../etc\"\n", home + "/Documents"},          // ..
        {"XDG_DOCUMENTS_DIR=\"$HOME/$(id)\"\n", home + "/Documents"},           // another $
        {"XDG_DOCUMENTS_DIR=$HOME/Papers\n", home + "/Documents"},              // no quotes
        {"XDG_DOCUMENTS_DIR=\"$HOMEX/Papers\"\n", home + "/Documents"},         // not $HOME
        {"XDG_DOCUMENTS_DIR=\"$HOME\"\n", home},
    };
    for (const auto &l : lines) {
        user_dirs(l.text);
        EXPECT_EQ(path(), l.expected) << l.text;
    }
    system("rm -rf /tmp/qwdocs-abs-x");
    // XDG_CONFIG_HOME moves the file; the environment's XDG_DOCUMENTS_DIR comes first (absolute only).
    mkdir((home + "/cfg").c_str(), 0700);
    std::ofstream(home + "/cfg/user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/FromCfg\"\n";
    setenv("XDG_CONFIG_HOME", (home + "/cfg").c_str(), 1);
    EXPECT_EQ(path(), home + "/FromCfg");
    setenv("XDG_DOCUMENTS_DIR", "relative/docs", 1);
    EXPECT_EQ(path(), home + "/FromCfg");
    setenv("XDG_DOCUMENTS_DIR", (home + "/Env/Deep").c_str(), 1);
    EXPECT_EQ(path(), home + "/Env/Deep") << "made with the folder above it";
    // Other folders, a null buffer, and no home at all.
    EXPECT_EQ(qw_sh_get_folder_path(0, 0x1A, 0, 0, out), (int32_t)0x80070057u);
    EXPECT_EQ(qw_sh_get_folder_path(0, CSIDL_PERSONAL, 0, 0, nullptr), (int32_t)0x80070057u);
    unsetenv("XDG_DOCUMENTS_DIR");
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("HOME");
    EXPECT_EQ(path(), "(failed)");
    EXPECT_FALSE(shell_documents_path(out, QW_MAX_PATH));
    // A path that does not fit.
    setenv("XDG_DOCUMENTS_DIR", ("/" + std::string(300, 'x')).c_str(), 1);
    EXPECT_FALSE(shell_documents_path(out, QW_MAX_PATH));
}

}  // namespace
