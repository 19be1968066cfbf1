// The command line: argv joining, the tokeniser's words and failures, the switch parser.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app.h"
#include "cmdline.h"
#include "memory/unicode.h"
#include "memory/ws.h"

namespace {

std::string narrow(const char16_t *w) {
    char buf[1024];
    utf8_from_utf16(buf, sizeof buf, w, std::char_traits<char16_t>::length(w));
    return buf;
}

std::vector<std::string> arg_list() {
    std::vector<std::string> v;
    for (int i = 0; i < cmdline_argc; i++) v.push_back(narrow(cmdline_argv[i]));
    return v;
}

TEST(Cmdline, JoinQuotesWordsWithBlanks) {
    struct Case {
        std::vector<const char *> argv;
        std::u16string line;
    } cases[] = {
        {{}, u""},
        {{"plain", "two"}, u"plain two"},
        {{"a b"}, u"\"a b\""},
        {{"a\tb"}, u"\"a\tb\""},
        {{"X=a b"}, u"X=\"a b\""},
        {{"y z=2"}, u"\"y z=2\""},  // the '=' after the blank: the whole word is quoted
        {{""}, u"\"\""},
        {{"MAXWS=64M", "ws"}, u"MAXWS=64M ws"},
    };
    for (const Case &c : cases) {
        std::vector<char *> argv{const_cast<char *>("quorva")};
        for (const char *a : c.argv) argv.push_back(const_cast<char *>(a));
        char16_t *line = cmdline_join((int)argv.size(), argv.data());
        EXPECT_EQ(std::u16string(line), c.line);
        free(line);
    }
}

TEST(Cmdline, TokeniseWords) {
    struct Case {
        const char16_t *line;
        std::vector<std::string> args;  // after "apl" and "-C"
    } cases[] = {
        {u"MAXWS=64M ws", {"ws"}},
        {u"  -script \t a\tb  ", {"-script", "a", "b"}},
        {u"\"a b\" c", {"a b", "c"}},
        {u"\"abc\"", {"abc"}},         // quotes inside one word: the text is examined again
        {u"\"\" x", {"", "x"}},
        {u"X=\"a b\" w", {"w"}},       // a parameter with a quoted value stays for the settings
        {u"\"A=b c\" w", {"w"}},
        {u"--type=renderer x", {"x"}},
        {u"2>&2 w", {"w"}},
        {u"2>&2 \"2>&2\" w", {"w"}},
        // Whole words only; edit-only mode (last here) keeps quoted words as they are.
        {u"-Embedding -EDITONLY x -PREVIEWx \"2>&2\"", {"x", "-PREVIEWx", "2>&2"}},
    };
    for (const Case &c : cases) {
        cmdline_args_reset();
        EXPECT_EQ(cmdline_tokenise(c.line), 0) << narrow(c.line);
        std::vector<std::string> want{"apl", "-C"};
        want.insert(want.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(arg_list(), want) << narrow(c.line);
    }
    EXPECT_TRUE(switch_embedding && app_edit_only);
    app_edit_only = switch_embedding = 0;
}

TEST(Cmdline, TokeniseFailures) {
    for (const char16_t *line : {u"\"abc", u"X=\"abc", u"a\"b=c\"", u">", u"w 2>", u"2>&x",
                                 u"0<>x"}) {
        cmdline_args_reset();
        EXPECT_EQ(cmdline_tokenise(line), 1) << narrow(line);
    }
}

struct SwitchState {
    int session, quiet, no_latent, navigate, a, b, embedding, script;
    uint32_t debug;
    const char *ws;
};

SwitchState switches_of(std::vector<const char16_t *> words) {
    switches_reset();
    switch_embedding = 0;
    std::vector<char16_t *> list{const_cast<char16_t *>(u"apl"), const_cast<char16_t *>(u"-C")};
    for (const char16_t *w : words) list.push_back(const_cast<char16_t *>(w));
    switches_parse((int)list.size(), list.data());
    static std::string ws;
    ws = switch_ws_name ? narrow(switch_ws_name) : "";
    return {session_mode, switch_quiet, switch_no_latent, switch_navigate, switch_a, switch_b,
            switch_embedding, script_mode, ws_debug_flags, switch_ws_name ? ws.c_str() : nullptr};
}

TEST(Cmdline, Switches) {
    struct Case {
        std::vector<const char16_t *> words;
        SwitchState want;
    } cases[] = {
        {{}, {0, 2, 0, 0, 0, 1, 0, 0, 0, nullptr}},
        {{u"-script"}, {0, 2, 0, 0, 0, 0, 0, 1, 0, nullptr}},
        {{u"+q"}, {0, 1, 0, 0, 0, 1, 0, 0, 0, nullptr}},
        {{u"+q", u"-q"}, {0, 0, 0, 0, 0, 1, 0, 0, 0, nullptr}},
        {{u"+s"}, {0, 2, 0, 0, 0, 1, 0, 0, 0, nullptr}},      // no session window here
        {{u"-xab"}, {0, 2, 1, 0, 1, 0, 0, 0, 0, nullptr}},    // letters per word
        {{u"-zZ!"}, {0, 2, 0, 0, 0, 1, 0, 0, 0, nullptr}},    // unknown letters ignored
        {{u"-NAVIGATE"}, {0, 2, 1, 1, 0, 1, 0, 0, 0, nullptr}},
        {{u"-E"}, {0, 2, 0, 0, 0, 1, 1, 0, 0, nullptr}},
        {{u"-Dcw"}, {0, 2, 0, 0, 0, 1, 0, 0, 0x82, nullptr}},
        {{u"-D1MSWhH4K"}, {0, 2, 0, 0, 0, 1, 0, 0, 0x37D, nullptr}},
        {{u"-DcXw"}, {0, 2, 0, 0, 0, 1, 0, 0, 0, nullptr}},   // a bad letter clears the word
        {{u"-Dcxa"}, {0, 2, 0, 0, 0, 1, 0, 0, 0, nullptr}},   // ... and takes the word
        {{u"ws1", u"ws2"}, {0, 2, 0, 0, 0, 1, 0, 0, 0, "ws2"}},
        {{u"ws", u"-c", u"-x", u"other"}, {0, 2, 0, 0, 0, 1, 0, 0, 0, "ws"}},
    };
    for (const Case &c : cases) {
        SwitchState s = switches_of(c.words);
        std::string label = c.words.empty() ? "none" : narrow(c.words[0]);
        EXPECT_EQ(s.session, c.want.session) << label;
        EXPECT_EQ(s.quiet, c.want.quiet) << label;
        EXPECT_EQ(s.no_latent, c.want.no_latent) << label;
        EXPECT_EQ(s.navigate, c.want.navigate) << label;
        EXPECT_EQ(s.a, c.want.a) << label;
        EXPECT_EQ(s.b, c.want.b) << label;
        EXPECT_EQ(s.embedding, c.want.embedding) << label;
        EXPECT_EQ(s.script, c.want.script) << label;
        EXPECT_EQ(s.debug, c.want.debug) << label;
        EXPECT_STREQ(s.ws, c.want.ws) << label;
    }
    EXPECT_EQ(switch_kbd_debug, 0);
    switches_of({u"-DK"});
    EXPECT_EQ(switch_kbd_debug, 1);
    switches_reset();
    switch_embedding = 0;
}

}  // namespace
