// Help lookup: the kinds of words, their topic paths, I-beam 911's address, external help with
// its encoded word, user-command help through the shell's open, the checks of the shell's open,
// and the engine's failures on the status line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "core/tokens/keywords.h"
#include "harness.h"
#include "host/system/help.h"
#include "host/system/shell.h"
#include "sysfns/syscmds/help.h"
#include "sysfns/sysvar.h"
#include "testfiles.h"
#include "testheap.h"
#include "testtext.h"
#include "statuscapture.h"

namespace {

std::vector<std::string> help_test_opened;

// The words here are all 16-bit characters.
std::u16string help_test_u16(const std::u32string &s) { return std::u16string(s.begin(), s.end()); }
std::string help_test_utf8(const std::u32string &s) {
    std::string out;
    for (char32_t c : s) {
        if (c < 0x80) {
            out += (char)c;
        } else if (c < 0x800) {
            out += (char)(0xC0 | c >> 6), out += (char)(0x80 | (c & 63));
        } else {
            out += (char)(0xE0 | c >> 12), out += (char)(0x80 | (c >> 6 & 63)), out += (char)(0x80 | (c & 63));
        }
    }
    return out;
}

int help_test_viewer(const char *target) {
    help_test_opened.push_back(target);
    return 1;
}

struct Help : ::testing::Test {
    std::string dir;
    void SetUp() override {
        harness_begin();
        dir = test_temp_dir("help");
        setenv("QUORVAHELPDIR", dir.c_str(), 1);
        unsetenv("EXTERNALHELPURL");
        unsetenv("USEEXTERNALHELP");
        unsetenv("QUORVA_NOPOPUPS");
        help_test_opened.clear();
        shell_viewer_fn = help_test_viewer;
    }
    void TearDown() override {
        shell_viewer_fn = shell_viewer_spawn;
        unsetenv("QUORVAHELPDIR");
        unsetenv("EXTERNALHELPURL");
        unsetenv("USERCOMMANDS_TIDY_HELP");
        harness_end();
    }
    // I-beam 911 on the word.
    std::u32string url(const std::u32string &word) {
        harness_run({u"r←911⌶'" + help_test_u16(word) + u"'"});
        return testheap_text(ws_ptr(harness_value(u"r")));
    }
};

TEST_F(Help, ClassifiesWords) {
    KwLookup rec{};
    rec.name = u"IF";
    ASSERT_TRUE(kw_lookup(&rec));
    struct Case {
        std::u32string word;
        uint32_t kind;
        int32_t id;
        std::u16string topic;
    } cases[] = {
        {U"⍳", HK_SYMBOL, 0x2373, u"Language/Symbols/Iota"},
        {U"⎕io", HK_SYSVAR, SVN_IO, u"Language/System Functions/IO"},
        {U":if", HK_KEYWORD, rec.code, u"Language/Control Structures/If"},
        {U")lib", HK_SYSCMD, 10, u"Language/System Commands/LIB"},
        {U"⎕U233A", HK_SYMBOL, 0x233A, u"Language/Primitive Operators/Stencil"},
        {U"⎕U2378", HK_SYMBOL, 0x2378, u"Language/Symbols/Iota Underbar"},
        {U"]tidy", HK_USERCMD, 0, u""},
        {U"a.b.⍴", HK_SYMBOL, 0x2374, u"Language/Symbols/Rho"},
        {U"zzz", 0, -1, u""},
        {U"⎕nosuch", 0, -1, u""},
        {U":nosuch", 0, -1, u""},
        {U")nosuch", 0, -1, u""},
    };
    for (const Case &c : cases) {
        std::u32string word = c.word;
        int32_t id = 7;
        uint32_t kind = help_classify(word.data(), &id);
        EXPECT_EQ(kind, c.kind) << help_test_utf8(c.word);
        if (!kind) continue;
        EXPECT_EQ(id, c.id) << help_test_utf8(c.word);
        char16_t topic[HELP_TOPIC_MAX];
        EXPECT_EQ(std::u16string(help_topic_path(kind | (uint32_t)(id & 0xFFFF), topic)), c.topic)
            << help_test_utf8(c.word);
    }
}

TEST_F(Help, IbeamAnswersTheAddress) {
    std::u32string d = ascii_u32(dir);
    EXPECT_EQ(url(U"⍳"), d + U"/quorva.chm::/Language/Symbols/Iota.htm");
    EXPECT_EQ(url(U"⎕io"), d + U"/quorva.chm::/Language/System Functions/IO.htm");
    EXPECT_TRUE(help_test_opened.empty()) << "nothing opens";
    // A folder ending in "/" gets no second one.
    setenv("QUORVAHELPDIR", (dir + "/").c_str(), 1);
    EXPECT_EQ(url(U"⍳"), d + U"/quorva.chm::/Language/Symbols/Iota.htm");
    // Unknown words: nothing, or the external address with the word encoded.
    EXPECT_EQ(url(U"zzz"), U"");
    setenv("EXTERNALHELPURL", "https://help.example/?q=%s&x=%d", 1);
    EXPECT_EQ(url(U"zzz"), U"https://help.example/?q=zzz&x=%d");
    EXPECT_EQ(url(U"a b&c"), U"https://help.example/?q=a%20b%26c&x=%d");
    EXPECT_TRUE(help_test_opened.empty());
    // The entries are back after the I-beam, also after an error inside it.
    EXPECT_EQ(harness_error(u"911⌶1 2").number, (uint32_t)EN_DOMAIN);
    EXPECT_EQ(help_engine_fn, help_engine);
    EXPECT_EQ(shell_open_fn, shell_open_checked);
}

TEST_F(Help, OpensTopicsAndUserCommandHelp) {
    write_file(dir + "/tidy.htm", "tidy");
    mkdir((dir + "/Language").c_str(), 0700);
    mkdir((dir + "/Language/Symbols").c_str(), 0700);
    write_file(dir + "/Language/Symbols/Iota.htm", "iota");
    setenv("USERCOMMANDS_TIDY_HELP", "tidy.htm", 1);
    std::u32string word = U"]tidy";
    help_for_word(word.data());
    word = U"⍳";
    EXPECT_NE(help_for_word(word.data()), 0);
    EXPECT_EQ(help_test_opened, (std::vector<std::string>{dir + "/tidy.htm", dir + "/Language/Symbols/Iota.htm"}));

    // Failures go to the status line: the engine's own text, an unknown command, refusals.
    help_test_opened.clear();
    status_capture_begin();
    word = U"⍴";  // no topic file
    EXPECT_EQ(help_for_word(word.data()), 0);
    help_set_file(0);
    help_show(0, 99, 0);
    shell_open(u"ftp://x/y");
    shell_open((help_test_u16(ascii_u32(dir)) + u"/missing.htm").c_str());
    std::string err = status_capture_end();
    EXPECT_NE(err.find("Help topic not found: " + dir + "/Language/Symbols/Rho.htm"), std::string::npos) << err;
    EXPECT_NE(err.find("Unknown help command encountered"), std::string::npos) << err;
    EXPECT_NE(err.find("Cannot open ftp://x/y"), std::string::npos) << err;
    EXPECT_NE(err.find("Cannot open " + dir + "/missing.htm"), std::string::npos) << err;
    EXPECT_TRUE(help_test_opened.empty());
    // A file anyone may run is no document.
    write_file(dir + "/run.htm", "x");
    chmod((dir + "/run.htm").c_str(), 0700);
    status_capture_begin();
    EXPECT_EQ(shell_open((help_test_u16(ascii_u32(dir)) + u"/run.htm").c_str()), 0);
    status_capture_end();
    EXPECT_EQ(shell_open(u"https://help.example/a b"), 1);
    EXPECT_EQ(help_test_opened, (std::vector<std::string>{"https://help.example/a b"}));
}

}  // namespace
