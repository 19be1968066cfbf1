// File-name and portability services: extension lists, paths, the descriptor limit, the
// temporary file, signal installation and wildcards.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "memory/unicode.h"
#include "memory/wfmt.h"
#include "names/external/hostfile.h"
#include "testheap.h"
#include "testtext.h"

namespace {

// A nested vector of 8-bit character vectors.
Word *text_list(std::vector<std::string> texts) {
    Word *list = ws_alloc_array(ET_POINTER, 1, (Word)texts.size());
    for (size_t i = 0; i < texts.size(); i++) {
        Word *t = ws_alloc_array(ET_CHAR8, 1, (Word)texts[i].size());
        memcpy(ws_array_data(t), texts[i].data(), texts[i].size());
        ws_array_data(list)[i] = ws_word(t);
    }
    return list;
}

TEST(Hostfile, ExtensionLists) {
    testheap_init();
    testheap_make_constants();
    ext_lists_forget();
    EXPECT_EQ(text16(ws_ext_list(nullptr)), u".qws:");
    EXPECT_EQ(text16(ws_ext_default(0)), u".qws");
    EXPECT_EQ(text16(cf_ext_default(0)), u".qcf");
    ext_lists_forget();
    setenv("WSEXT", ".abc:.qws", 1);
    EXPECT_EQ(text16(ws_ext_default(0)), u".abc");
    unsetenv("WSEXT");

    {
        Held list(text_list({".x", "", ".y"}));
        ws_ext_list(list.array());
        EXPECT_EQ(text16(ws_ext_list(nullptr)), u".x::.y");
        EXPECT_EQ(text16(ws_ext_default(0)), u".x");

        struct Bad {
            Word *value;
            uint32_t number;
            int line;
        } bad[] = {
            {testheap_array(ET_CHAR8, {3}), EN_DOMAIN, 140},
            {testheap_array(ET_POINTER, {0}), EN_RANK, 0},  // replaced below: an empty nested list
            {testheap_array(ET_CHAR8, {1, 1}), EN_RANK, 139},
            {text_list({"a", "b"}), EN_DOMAIN, 146},
            {text_list({"a"}), EN_RANK, 145},
        };
        bad[1] = {text_list({}), EN_LENGTH, 141};
        // The fourth list gets a numeric item, the fifth a matrix.
        slot_release(&ws_array_data(bad[3].value)[1]);
        ws_array_data(bad[3].value)[1] = ws_word(testheap_array(ET_INT8, {1}));
        slot_release(&ws_array_data(bad[4].value)[0]);
        ws_array_data(bad[4].value)[0] = ws_word(testheap_array(ET_CHAR8, {1, 1}));
        for (Bad &b : bad) {
            Held h(b.value);
            AplErr e = apl_catch([&] { ext_list_set(&WsExtList, h.array()); });
            EXPECT_EQ(e.number, b.number) << b.line;
            EXPECT_EQ(e.line, b.line);
            EXPECT_EQ(e.source, "evext");
    }
    EXPECT_EQ(text16(ws_ext_list(nullptr)), u".x::.y");  // unchanged by the failures
    }
    ext_lists_forget();
    testheap_free();
}

TEST(Hostfile, ExtensionsTriedInOrder) {
    ext_lists_forget();
    static std::vector<std::u16string> tried;
    auto opener = [](const char16_t *ext, const char32_t *, void *user) {
        tried.push_back(ext);
        return tried.size() == (size_t)(intptr_t)user ? 0 : -1;
    };
    tried.clear();
    EXPECT_EQ(ext_try_each(&WsExtList, opener, U"dir.d/ws", (void *)99), -1);
    EXPECT_EQ(tried, (std::vector<std::u16string>{u".qws", u""}));
    tried.clear();
    EXPECT_EQ(ext_try_each(&WsExtList, opener, U"ws", (void *)1), 0);
    EXPECT_EQ(tried, (std::vector<std::u16string>{u".qws"}));
    tried.clear();
    ext_try_each(&WsExtList, opener, U"ws.x", (void *)99);
    EXPECT_EQ(tried, (std::vector<std::u16string>{u".qws"}));  // once, with the default
    ext_lists_forget();
}

TEST(Hostfile, FormatsWide64BitNumbers) {
    char16_t out[64];
    wfmt_snprintf(out, 64, u"%jd", (int64_t)-9000000000000000000LL);
    EXPECT_EQ(text16(out), u"-9000000000000000000");
}

TEST(Hostfile, Paths) {
    char out[PATH_MAX];
    EXPECT_EQ(path_to_utf8(out, sizeof out, U"a\u00e9\U0001F600"), 0);
    EXPECT_STREQ(out, "a\xc3\xa9\xf0\x9f\x98\x80");
    EXPECT_EQ(path_to_utf8(out, sizeof out, U"a\xD800"), EINVAL);
    EXPECT_EQ(path_to_utf8(out, sizeof out, U"a\x110000"), EINVAL);
    std::u32string long_path(PATH_MAX, U'a');
    EXPECT_EQ(path_to_utf8(out, sizeof out, long_path.c_str()), ENAMETOOLONG);
    errno = 0;
    EXPECT_EQ(path_access_ucs4(long_path.c_str(), F_OK), -1);
    EXPECT_EQ(errno, ENAMETOOLONG);

    char dir[] = "/tmp/hostfile_XXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    std::u32string tmpl;
    for (const char *p = dir; *p; p++) tmpl += (char32_t)*p;
    tmpl += U"/tXXXXXX";
    std::u32string before = tmpl;
    ASSERT_EQ(path_mktemp_ucs4(tmpl.data()), 0);
    EXPECT_NE(tmpl, before);
    EXPECT_EQ(tmpl.size(), before.size());
    struct stat st;
    ASSERT_EQ(path_stat_ucs4(tmpl.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(path_remove_ucs4(tmpl.c_str()), 0);
    std::u32string bad = U"/tmp/x";
    EXPECT_EQ(path_mktemp_ucs4(bad.data()), -1);
    EXPECT_EQ(bad, U"/tmp/x");

    char32_t full[PATH_MAX];
    {
        // The process's working directory back at the end, however the block ends: later
        // tests name files relative to it.
        struct Back {
            int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ~Back() {
                if (fd >= 0 && fchdir(fd) != 0) ADD_FAILURE() << "working directory not restored";
                if (fd >= 0) close(fd);
            }
        } back;
        ASSERT_GE(back.fd, 0);
        ASSERT_EQ(chdir(dir), 0);
        ASSERT_TRUE(path_full_ucs4(full, PATH_MAX, U"f"));
        EXPECT_EQ(std::u32string(full), tmpl.substr(0, tmpl.size() - 7) + U"f");
        EXPECT_EQ(cwd_ucs4(full, PATH_MAX), (long)strlen(dir));
        EXPECT_EQ(cwd_ucs4(full, 3), -1);
    }
    EXPECT_EQ(path_rmdir_ucs4(tmpl.substr(0, tmpl.size() - 8).c_str()), 0);
}

// In a child with a raised descriptor limit: every descriptor below the one wanted is taken.
TEST(Hostfile, DescriptorLimit) {
    pid_t pid = fork();
    if (pid == 0) {
        struct rlimit rl = {1024, 1024};
        if (setrlimit(RLIMIT_NOFILE, &rl) != 0) _exit(0);  // cannot test here
        for (int fd = 3; fd < 512; fd++)
            if (fcntl(fd, F_GETFD) < 0) dup2(0, fd);
        const char *path = "/tmp/hostfile_fd_test";
        unlink(path);
        int code = 0;
        int fd = fd_open_w(path, O_RDWR | O_CREAT, 0600);
        if (fd != 512) code |= 1;
        unlink(path);
        fd = fd_open_w(path, O_RDWR | O_CREAT, 0600);  // 513
        if (fd != -1 || errno != EMFILE) code |= 2;
        if (access(path, F_OK) == 0) code |= 4;        // the created file is gone
        _exit(code);
    }
    int status;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(Hostfile, TemporaryFile) {
    for (const char *tmpdir : {(const char *)nullptr, "/nonexistent/dir"}) {
        if (tmpdir) setenv("TMPDIR", tmpdir, 1);
        int fd = temp_file_open();
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, "abc", 3), 3);
        char back[4] = {};
        ASSERT_EQ(pread(fd, back, 3, 0), 3);
        EXPECT_STREQ(back, "abc");
        EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
        close(fd);
    }
    unsetenv("TMPDIR");
}

TEST(Hostfile, SignalInstallKeepsIgnored) {
    auto handler = [](int) {};
    signal(SIGUSR2, SIG_IGN);
    EXPECT_EQ(signal_install(SIGUSR2, handler), SIG_IGN);
    struct sigaction now;
    sigaction(SIGUSR2, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
    signal(SIGUSR2, SIG_DFL);
    EXPECT_EQ(signal_install(SIGUSR2, handler), SIG_DFL);
    EXPECT_EQ(signal_install(SIGUSR2, SIG_DFL), (SignalHandler)handler);
}

// A character vector of code points.
Word *chars32(const std::u32string &s) {
    Word *a = ws_alloc_array(ET_CHAR32, 1, (Word)s.size());
    memcpy(ws_array_data(a), s.data(), s.size() * 4);
    return a;
}

TEST(Hostfile, Wildcards) {
    testheap_init();
    {
        struct Case {
            std::u32string pattern;
            int wildcard;
            std::vector<const char *> match, miss;
        } cases[] = {
            {U"a*.TXT", 1, {"abc.txt", "a.txt", "A.TxT"}, {"abc.txtx", "babc.txt", "abctxt"}},
            {U"a?c", 1, {"abc", "a\xc3\xa9" "c"}, {"abbc", "ac"}},
            {U"a+b", 0, {"a+b"}, {"aab", "ab"}},
            {U"(x)[y]{z}|^$\\.", 0, {"(x)[y]{z}|^$\\."}, {"x"}},
            {U"\u00c9t\u00e9", 0, {"\xc3\xa9t\xc3\x89"}, {"ete"}},  // case ignored beyond ASCII
            {U"a\xD800", 0, {}, {"a", "a\xed\xa0\x80"}},  // a surrogate: nothing matches
        };
        for (const Case &c : cases) {
            Held p(chars32(c.pattern));
            EXPECT_EQ(glob_compile(p.slot(), 0), c.wildcard);
            for (const char *m : c.match) EXPECT_TRUE(glob_match(m)) << m;
            for (const char *m : c.miss) EXPECT_FALSE(glob_match(m)) << m;
            EXPECT_FALSE(glob_match("\xff"));  // invalid UTF-8 never matches
            glob_free();
    }
    EXPECT_EQ(err_hook, nullptr);
    Held long_pattern(chars32(std::u32string(261, U'a')));
    AplErr e = apl_catch([&] { glob_compile(long_pattern.slot(), 0); });
    EXPECT_EQ(e.number, (uint32_t)EN_LIMIT);
    EXPECT_EQ(e.detail, 53);
    EXPECT_EQ(e.line, 138);
    char buffer[4 * GLOB_PATTERN_MAX + 1];
    e = apl_catch([&] { glob_name_utf8(long_pattern.slot(), buffer); });
    EXPECT_EQ(e.line, 395);
    Held name(chars32(U"n\u00e9"));
    EXPECT_EQ(glob_name_utf8(name.slot(), buffer), 1);
    EXPECT_STREQ(buffer, "n\xc3\xa9");
    Held zero(chars32(std::u32string(U"a\0b", 3)));
    EXPECT_EQ(glob_name_utf8(zero.slot(), buffer), 0);
    }
    testheap_free();
}

}  // namespace
