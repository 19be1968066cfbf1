// Folder scans and the entry types of the file-system functions: hidden entries on request,
// full paths, the 260-character limit, and types with links not followed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "files/pff.h"
#include "harness.h"
#include "names/external/hostfile.h"
#include "testfiles.h"
#include "testheap.h"
#include "testtext.h"

namespace {

struct PffSeen {
    std::vector<std::u32string> paths, names;
};

void note(const char32_t *path, const char32_t *name, void *context) {
    PffSeen *s = static_cast<PffSeen *>(context);
    s->paths.push_back(path);
    s->names.push_back(name);
}

class Pff : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        harness_begin();
        dir = test_temp_dir("pff");
        write_file(dir + "/a", "a");
        write_file(dir + "/.h", "h");
        write_file(dir + "/\xff\xfe", "not UTF-8: passed over");
        mkdir((dir + "/sub").c_str(), 0700);
    }
    void TearDown() override { harness_end(); }
    PffSeen scan(const std::u32string &folder, int hidden) {
        PffSeen s;
        scandir_walk(folder.c_str(), note, &s, hidden);
        std::sort(s.paths.begin(), s.paths.end());
        std::sort(s.names.begin(), s.names.end());
        return s;
    }
};

TEST_F(Pff, ScansWithFullPaths) {
    std::u32string d = ascii_u32(dir);
    // "." and ".." are reported, hidden or not.
    PffSeen s = scan(d, 0);
    EXPECT_EQ(s.names, (std::vector<std::u32string>{U".", U"..", U"a", U"sub"}));
    EXPECT_EQ(s.paths, (std::vector<std::u32string>{d + U"/.", d + U"/..", d + U"/a", d + U"/sub"}));
    s = scan(d + U"/", 1);
    EXPECT_EQ(s.names, (std::vector<std::u32string>{U".", U"..", U".h", U"a", U"sub"}));
    EXPECT_EQ(s.paths[2], d + U"/.h") << "one separator between folder and name";
    EXPECT_TRUE(scandir_is_dots(U".") && scandir_is_dots(U".."));
    EXPECT_FALSE(scandir_is_dots(U".h") || scandir_is_dots(U"...") || scandir_is_dots(U""));
    // The current folder: the path is the name alone.
    char here[4096];
    ASSERT_TRUE(getcwd(here, sizeof here));
    ASSERT_EQ(chdir(dir.c_str()), 0);
    s = scan(U"", 1);
    EXPECT_EQ(chdir(here), 0);
    EXPECT_EQ(s.paths, (std::vector<std::u32string>{U".", U"..", U".h", U"a", U"sub"}));
    // A folder that cannot be read has no entries.
    EXPECT_TRUE(scan(d + U"/missing", 1).names.empty());
}

TEST_F(Pff, PathsPastTheLimit) {
    // A folder name that leaves room for "/a" but not for "/sub" (260 characters in all).
    std::string deep = dir;
    while (deep.size() + 51 <= 200) {
        deep += "/" + std::string(50, 'd');
        mkdir(deep.c_str(), 0700);
    }
    deep += "/" + std::string(256 - deep.size() - 1, 'e');
    ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
    ASSERT_EQ(deep.size(), 256u);
    write_file(deep + "/ab", "x");  // 259 characters: taken
    PffSeen s;
    AplErr e = apl_catch([&] { scandir_walk(ascii_u32(deep).c_str(), note, &s, 1); });
    EXPECT_FALSE(e.raised);
    ASSERT_EQ(s.paths.size(), 3u);  // ".", ".." and "ab"
    std::sort(s.paths.begin(), s.paths.end());
    EXPECT_EQ(s.paths[2].size(), 259u);
    write_file(deep + "/abcde", "x");  // 262 characters: LIMIT ERROR 284
    e = apl_catch([&] { scandir_walk(ascii_u32(deep).c_str(), note, &s, 1); });
    EXPECT_EQ(e.number, (uint32_t)EN_LIMIT);
    EXPECT_EQ(e.detail, 284);
    // Caught before the main loop, the error passed by the one-shot hook that closes the scan's
    // folder; it runs here as the loop's error path runs it, rather than staying armed for
    // whichever later test raises an error next.
    ASSERT_NE(err_hook, nullptr);
    ErrHook hook = err_hook;
    err_hook = nullptr;
    hook(e.number);
    EXPECT_EQ(err_hook, nullptr);
}

TEST_F(Pff, EntryTypes) {
    ASSERT_EQ(symlink("a", (dir + "/l").c_str()), 0);
    ASSERT_EQ(symlink("none", (dir + "/dl").c_str()), 0);
    ASSERT_EQ(mkfifo((dir + "/p").c_str(), 0600), 0);
    struct {
        const char *name;
        int type;
    } cases[] = {{"a", 2}, {"sub", 1}, {"l", 4}, {"dl", 4}, {"p", 5}, {"none", -1}};
    for (auto &c : cases)
        EXPECT_EQ(pff_entry_type(ascii_u32(dir + "/" + c.name).c_str()), c.type) << c.name;
    EXPECT_EQ(pff_entry_type(U"/dev/null"), 3);
    // Existence follows links on request; a name ending in '/' is a folder or nothing.
    EXPECT_TRUE(pff_exists(ascii_u32(dir + "/l").c_str(), 1));
    EXPECT_FALSE(pff_exists(ascii_u32(dir + "/dl").c_str(), 1));
    EXPECT_TRUE(pff_exists(ascii_u32(dir + "/dl").c_str(), 0));
    EXPECT_TRUE(pff_exists(ascii_u32(dir + "/sub/").c_str(), 0));
    EXPECT_FALSE(pff_exists(ascii_u32(dir + "/a/").c_str(), 0));
    EXPECT_EQ(errno, ENOENT);
}

}  // namespace
