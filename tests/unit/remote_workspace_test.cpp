// The workspace requests of the remote IDE from inside: node-id checks, the internal error of an
// id the tree cannot carry, spaces not kept alive by listed ids, GetAutocomplete against a
// stand-in completion service (fields, windows, spaces, unique options), Edit on the window
// table (IS, the open line set aside, the name at a position), GetLog with
// its prompt type, SaveLog's hook and GetSIStack's sized text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ideharness.h"
#include "remote_capture_test.h"
#include "controls/weakrefs.h"
#include "editor/editrec.h"
#include "editor/lines.h"
#include "editor/open.h"
#include "editor/wintable.h"
#include "err.h"
#include "memory/pockutil.h"
#include "memory/unicode.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "remote/dispatch.h"
#include "remote/messages.h"
#include "remote/session.h"
#include "remote/workspace.h"
#include "session/editname.h"
#include "session/input.h"
#include "session/streams.h"
#include "session/sessionctl.h"

namespace {

std::vector<std::string> rw_sent;

int rw_capture(const char *, const char *text, int64_t length) {
    rw_sent.emplace_back(text, (size_t)length);
    return 0;
}

// ---- Stand-ins of the neighbours ----

struct RwCollectCall {
    std::u32string line;
    int32_t pos, flags;
    Word space;
};
std::vector<RwCollectCall> rw_collect_calls;

// Offers abc, abd, abc again and b for a caret after "ab"; nothing to complete at 0. It enters
// the root space meanwhile, as a dotted prefix would.
int32_t rw_collect(const char32_t *line, int64_t n, int32_t pos, int32_t flags, RemoteAcAdd add, void *context) {
    rw_collect_calls.push_back({std::u32string(line, (size_t)n), pos, flags, root_slot(RT_CURRENT_SPACE)});
    if (pos == 0) return -1;
    ns_set_current(root_slot(RT_ROOT_SPACE));
    for (const char16_t *name : {u"abc", u"abd", u"abc", u"b"}) add(context, name, std::char_traits<char16_t>::length(name));
    return 2;
}

// A second pass that offers less than the first; a service that fails.
int rw_short_passes;
int32_t rw_collect_short(const char32_t *, int64_t, int32_t, int32_t, RemoteAcAdd add, void *context) {
    int n = rw_short_passes++ == 0 ? 3 : 1;
    for (int i = 0; i < n; i++) add(context, u"zz", 2);
    return 1;
}
int32_t rw_collect_fails(const char32_t *, int64_t, int32_t, int32_t, RemoteAcAdd, void *) {
    ns_set_current(root_slot(RT_ROOT_SPACE));
    err_raise(EN_DOMAIN, 0, 0, "test", 1);
}

std::vector<int> rw_commands;
int rw_session_command(EditWindowRef *, int code, Word *) {
    rw_commands.push_back(code);
    return 0;
}

LocalRoot rw_line;  // the session's current line as its line_at answers it
Word rw_session_line(EditWindowRef *, int) { return rw_line.value; }

struct RwOpened {
    std::u16string name;
    int mode, window;
};
std::vector<RwOpened> rw_opened;
int rw_open_name(int mode, int type, int window, int) {
    // A source file's name comes as its text, any other as its symbol.
    Word *p = ws_ptr(Rarg());
    std::u16string name = type == 8192 ? u"file:" : u"";
    if (type == 8192)
        for (Word i = 0; i < ws_array_count(p); i++) name += static_cast<char16_t>(char_at(p, i));
    else
        name = sym_name_u16(p);
    rw_opened.push_back({name, mode, window});
    return 1;
}


int rw_log_saves;
void rw_log_save() { rw_log_saves++; }

void *rw_no_memory(size_t) { return nullptr; }

// An EditRecord row of the kind; answers its id.
int rw_add_window(int kind, Word space = 0, Word name = 0) {
    EditWindowRef ref;
    roots_link(&ref.root, ws_word(editrec_new()));
    if (space) editref_record(&ref)[ER_SPACE] = ws_counted(space);
    if (name) editref_record(&ref)[ER_NAME] = ws_counted(name);
    int id = jwm_add_window(kind, 0, 0, 0, 0, 0, 0, &ref);
    slot_release(&ref.root.value);
    roots_unlink(&ref.root);
    return id;
}

struct RemoteWorkspace : RemoteCaptureLines {
    WindowKindOpsRow saved_session = WindowKindOps[WINDOW_KIND_SESSION];
    EditOpenFn saved_open = jedit_open_name;
    RemoteAcCollect saved_collect = remote_ac_collect;
    void (*saved_log_save)() = remote_session_log_save;
    void SetUp() override {
        rw_sent.clear();
        rw_collect_calls.clear();
        rw_commands.clear();
        rw_opened.clear();
        remote_capture_begin(rw_capture);
        LinkState = LINK_IDENTIFIED;
        roots_link(&rw_line);
    }
    void TearDown() override {
        remote_ac_collect = saved_collect;
        remote_session_log_save = saved_log_save;
        remote_si_stack_alloc = malloc;
        jedit_open_name = saved_open;
        WindowKindOps[WINDOW_KIND_SESSION] = saved_session;
        slot_release(&rw_line.value);
        roots_unlink(&rw_line);
        jwm_release_table();
        harness_run({u"→", u"→", u"→"});
        // The table's targets are not counted: the census would see them held by nothing.
        weak_ref_drop_table();
        remote_capture_end();
    }
    void dispatch(const std::string &text) { remote_dispatch(text.data(), (int64_t)text.size()); }
    // The window table with the session as row 0, its commands and line recorded.
    void session_window() {
        jwm_create_table();
        rw_add_window(WINDOW_KIND_SESSION);
        WindowKindOps[WINDOW_KIND_SESSION].command = rw_session_command;
        WindowKindOps[WINDOW_KIND_SESSION].line_at = rw_session_line;
        jedit_open_name = rw_open_name;
    }
};

// ---- The tree ----

TEST(RemoteTree, NodeIdValidAgainstTheTableSize) {
    const uint64_t H = (uint64_t)1 << TREE_HIGH_SHIFT;
    struct Case {
        uint64_t id, count;
        bool valid;
    } cases[] = {
        {1, 1, true},          {2, 1, false},        {5, 5, true},       {6, 5, false},
        {H, 1, true},          {2 * H, 1, false},    {3 * H + 2, 3, true}, {4 * H + 2, 3, false},
        {TREE_INDEX_MASK, 0, false}, {(uint64_t)1 << 52, 0, true},  // bits above 51 are not looked at
        {3, 0, false},
    };
    for (const Case &c : cases) EXPECT_EQ(tree_node_id_valid(c.id, c.count), c.valid) << c.id << " " << c.count;
}

TEST(RemoteTree, AnIdTheTreeCannotCarryIsInternalError99) {
    harness_begin();
    EXPECT_EQ(tree_checked_id(TREE_INDEX_MASK), TREE_INDEX_MASK);
    int started = err_main_started;
    err_main_started = 1;
    uint32_t en = err_guarded([] { tree_checked_id(TREE_INDEX_MASK + 1); });
    err_main_started = started;
    EXPECT_EQ(en, 99u);
    EXPECT_STREQ(err_last_record().source, "tavo_explorer");
    EXPECT_EQ(err_last_record().line, 37);
    harness_end();
}

TEST_F(RemoteWorkspace, AListedSpaceIsNotKeptAlive) {
    harness_run({u"'kid'⎕NS''", u"kid.x←1"});
    dispatch("[\"TreeList\",{\"nodeId\":0}]");
    ASSERT_EQ(rw_sent.size(), 1u);
    // The harness has no ⎕SE: its id is 0.
    EXPECT_NE(rw_sent[0].find("\"nodeIds\":[1,0]"), std::string::npos) << rw_sent[0];
    dispatch("[\"TreeList\",{\"nodeId\":1}]");
    ASSERT_EQ(rw_sent.size(), 2u);
    EXPECT_NE(rw_sent[1].find("\"names\":[\"kid\"]"), std::string::npos) << rw_sent[1];
    EXPECT_NE(rw_sent[1].find("\"nodeIds\":[2]"), std::string::npos) << rw_sent[1];
    ASSERT_NE(weak_ref_resolve(2), nullptr);
    harness_run({u"⎕EX'kid'"});
    EXPECT_EQ(weak_ref_resolve(2), nullptr);
    // Its id now lists #, which has no names left.
    dispatch("[\"TreeList\",{\"nodeId\":2}]");
    ASSERT_EQ(rw_sent.size(), 3u);
    EXPECT_EQ(rw_sent[2], "[\"ReplyTreeList\",{\"classes\":[],\"err\":\"\",\"names\":[],\"nodeId\":2,\"nodeIds\":[]}]");
}

// ---- GetAutocomplete ----

TEST_F(RemoteWorkspace, AutocompleteAnswersUniqueOptionsInTheirOrder) {
    session_window();
    remote_ac_collect = rw_collect;
    const std::string want = "[\"ReplyGetAutocomplete\",{\"options\":[\"abc\",\"abd\",\"b\"],\"skip\":2,\"token\":7}]";
    struct Case {
        const char *message;
        const char *reply;  // null: nothing sent
    } cases[] = {
        {"[\"GetAutocomplete\",{\"line\":\"x←ab\",\"pos\":4,\"win\":0,\"token\":7}]", want.c_str()},
        {"[\"GetAutocomplete\",{\"line\":\"x←ab\",\"pos\":4,\"token\":7}]", want.c_str()},
        {"[\"GetAutocomplete\",{\"line\":\"x←ab\",\"pos\":0,\"token\":7}]",
         "[\"ReplyGetAutocomplete\",{\"options\":[],\"skip\":0,\"token\":7}]"},
        // A position outside the line, or a line that is no text: nothing to complete.
        {"[\"GetAutocomplete\",{\"line\":\"ab\",\"pos\":3,\"token\":1}]",
         "[\"ReplyGetAutocomplete\",{\"options\":[],\"skip\":0,\"token\":1}]"},
        {"[\"GetAutocomplete\",{\"line\":[1,2],\"pos\":1,\"token\":1}]",
         "[\"ReplyGetAutocomplete\",{\"options\":[],\"skip\":0,\"token\":1}]"},
        {"[\"GetAutocomplete\",{\"line\":\"ab\",\"pos\":-1,\"token\":1}]",
         "[\"ReplyGetAutocomplete\",{\"options\":[],\"skip\":0,\"token\":1}]"},
        // No token, no line, a window no row carries, a window id of another kind: no reply.
        {"[\"GetAutocomplete\",{\"line\":\"ab\",\"pos\":2,\"win\":0}]", nullptr},
        {"[\"GetAutocomplete\",{\"pos\":2,\"win\":0,\"token\":1}]", nullptr},
        {"[\"GetAutocomplete\",{\"line\":\"ab\",\"pos\":2,\"win\":9,\"token\":1}]", nullptr},
        {"[\"GetAutocomplete\",{\"line\":\"ab\",\"pos\":2,\"win\":\"0\",\"token\":1}]", nullptr},
    };
    for (const Case &c : cases) {
        rw_sent.clear();
        dispatch(c.message);
        if (!c.reply) {
            EXPECT_TRUE(rw_sent.empty()) << c.message;
            continue;
        }
        ASSERT_EQ(rw_sent.size(), 1u) << c.message;
        EXPECT_EQ(rw_sent[0], c.reply) << c.message;
    }
    ASSERT_GE(rw_collect_calls.size(), 2u);
    EXPECT_EQ(rw_collect_calls[0].line, U"x←ab");
    EXPECT_EQ(rw_collect_calls[0].flags, AC_CONTEXT_SESSION);
    // A second pass that finds less keeps what it found; an error in the service is InternalError.
    rw_short_passes = 0;
    remote_ac_collect = rw_collect_short;
    rw_sent.clear();
    dispatch("[\"GetAutocomplete\",{\"line\":\"z\",\"pos\":1,\"token\":2}]");
    ASSERT_EQ(rw_sent.size(), 1u);
    EXPECT_EQ(rw_sent[0], "[\"ReplyGetAutocomplete\",{\"options\":[\"zz\"],\"skip\":1,\"token\":2}]");
    harness_run({u"'kid'⎕NS''", u"⎕CS'kid'"});
    Word before = root_slot(RT_CURRENT_SPACE);
    remote_ac_collect = rw_collect_fails;
    rw_sent.clear();
    dispatch("[\"GetAutocomplete\",{\"line\":\"z\",\"pos\":1,\"token\":2}]");
    ASSERT_EQ(rw_sent.size(), 1u);
    EXPECT_EQ(rw_sent[0], "[\"InternalError\",{\"error\":11,\"error_text\":\"DOMAIN ERROR\",\"dmx\":0,"
                          "\"message\":\"GetAutocomplete\"}]");
    EXPECT_EQ(root_slot(RT_CURRENT_SPACE), before);
    harness_run({u"⎕CS'#'"});
    // Without a completion service there are no options.
    remote_ac_collect = nullptr;
    rw_sent.clear();
    dispatch("[\"GetAutocomplete\",{\"line\":\"ab\",\"pos\":2,\"token\":3}]");
    ASSERT_EQ(rw_sent.size(), 1u);
    EXPECT_EQ(rw_sent[0], "[\"ReplyGetAutocomplete\",{\"options\":[],\"skip\":0,\"token\":3}]");
}

// Without a replacement the session's own collector answers: names of the space that begin with
// the word before the caret, and the word's length as the skip.
TEST_F(RemoteWorkspace, AutocompleteUsesTheSessionsCollector) {
    session_window();
    harness_run({u"alpha←1", u"alps←2", u"beta←3"});
    dispatch("[\"GetAutocomplete\",{\"line\":\"x←1+ al+1\",\"pos\":7,\"win\":0,\"token\":5}]");
    ASSERT_EQ(rw_sent.size(), 1u);
    EXPECT_NE(rw_sent[0].find("\"alpha\""), std::string::npos) << rw_sent[0];
    EXPECT_NE(rw_sent[0].find("\"alps\""), std::string::npos) << rw_sent[0];
    EXPECT_EQ(rw_sent[0].find("\"beta\""), std::string::npos) << rw_sent[0];
    EXPECT_NE(rw_sent[0].find("\"skip\":2"), std::string::npos) << rw_sent[0];
    harness_run({u"⎕EX¨'alpha' 'alps' 'beta'"});
}

TEST_F(RemoteWorkspace, AutocompleteForAnEditorWorksInTheEditedSpace) {
    harness_run({u"'kid'⎕NS''", u"'other'⎕NS''"});
    session_window();
    Word *kid = ns_space_of(sym_lookup(u"kid", 3, ET_CHAR16, sym_probe, 0)[SYM_VALUE]);
    ASSERT_NE(kid, nullptr);
    int id = rw_add_window(WINDOW_KIND_EDITOR, ws_word(kid));
    remote_ac_collect = rw_collect;
    harness_run({u"⎕CS'other'"});
    Word before = root_slot(RT_CURRENT_SPACE);
    dispatch("[\"GetAutocomplete\",{\"line\":\"ab\",\"pos\":2,\"win\":" + std::to_string(id) + ",\"token\":5}]");
    ASSERT_EQ(rw_collect_calls.size(), 2u);
    for (const RwCollectCall &call : rw_collect_calls) {
        EXPECT_EQ(call.space, ws_word(kid));  // both passes: the first entered # meanwhile
        EXPECT_EQ(call.flags, AC_CONTEXT_WINDOW);
    }
    EXPECT_EQ(root_slot(RT_CURRENT_SPACE), before);
    ASSERT_EQ(rw_sent.size(), 1u);
    EXPECT_EQ(rw_sent[0], "[\"ReplyGetAutocomplete\",{\"options\":[\"abc\",\"abd\",\"b\"],\"skip\":2,\"token\":5}]");
    harness_run({u"⎕CS'#'"});
}

// ---- Edit ----

TEST_F(RemoteWorkspace, EditRunsISAndOpensTheNameAtThePosition) {
    session_window();
    slot_release(&root_slot(OPEN_LINE_SLOT));
    root_slot(OPEN_LINE_SLOT) = ws_word(pk_vector_from_wstr(u"kept"));
    Word kept = root_slot(OPEN_LINE_SLOT);
    rw_line.value = ws_word(pk_vector_from_str32n(U"x←dec 5", 7));
    harness_run({u"'ns'⎕NS ''"});
    struct Case {
        const char *message;
        bool runs;             // IS on the session
        const char16_t *name;  // the name opened, null for none
    } cases[] = {
        {"[\"Edit\",{\"text\":\"inc\",\"pos\":0,\"win\":0}]", true, u"inc"},
        {"[\"Edit\",{\"text\":\"y←inc 3\",\"pos\":4,\"win\":0}]", true, u"inc"},
        {"[\"Edit\",{\"text\":\"y←inc 3\",\"pos\":5,\"win\":0}]", true, u"inc"},  // just after the name
        // A dotted name is one token wherever the caret is in it.
        {"[\"Edit\",{\"text\":\"y←ns.f 3\",\"pos\":3,\"win\":0}]", true, u"f"},
        {"[\"Edit\",{\"text\":\"y←ns.f 3\",\"pos\":6,\"win\":0}]", true, u"f"},
        // Inside a quoted string: its text as a source file's name, doubled quotes undoubled.
        {"[\"Edit\",{\"text\":\"⎕FIX'file://a''b.apln' ⍝ 'c'\",\"pos\":6,\"win\":0}]", true,
         u"file:file://a'b.apln"},
        {"[\"Edit\",{\"text\":\"⎕FIX'file://a''b.apln' ⍝ 'c'\",\"pos\":25,\"win\":0}]", true, nullptr},
        // Blanks, or no text at all: the name at pos in the window's current line.
        {"[\"Edit\",{\"text\":\"   \",\"pos\":3,\"win\":0}]", true, u"dec"},
        {"[\"Edit\",{\"text\":\"\",\"pos\":5,\"win\":0}]", true, u"dec"},
        {"[\"Edit\",{\"text\":\"inc\",\"pos\":99,\"win\":0}]", true, nullptr},
        {"[\"Edit\",{\"text\":\"inc\",\"pos\":-4,\"win\":0}]", true, nullptr},
        {"[\"Edit\",{\"text\":\"1 2\",\"pos\":0,\"win\":0}]", true, nullptr},
        // A field missing or of another kind, or a window no row carries: nothing at all.
        {"[\"Edit\",{\"text\":\"inc\",\"win\":0}]", false, nullptr},
        {"[\"Edit\",{\"text\":\"inc\",\"pos\":\"0\",\"win\":0}]", false, nullptr},
        {"[\"Edit\",{\"text\":\"inc\",\"pos\":0,\"win\":12}]", false, nullptr},
    };
    for (const Case &c : cases) {
        rw_commands.clear();
        rw_opened.clear();
        dispatch(c.message);
        EXPECT_EQ(rw_commands, c.runs ? std::vector<int>{RKEY_IS} : std::vector<int>{}) << c.message;
        if (c.name) {
            ASSERT_EQ(rw_opened.size(), 1u) << c.message;
            EXPECT_EQ(rw_opened[0].name, c.name) << c.message;
            EXPECT_EQ(rw_opened[0].window, 0);
        } else {
            EXPECT_TRUE(rw_opened.empty()) << c.message;
        }
        EXPECT_EQ(root_slot(OPEN_LINE_SLOT), kept) << c.message;
    }
    EXPECT_TRUE(rw_sent.empty());
    slot_release(&root_slot(OPEN_LINE_SLOT));
    harness_run({u"⎕EX'ns'"});
}

// ---- The log ----

TEST_F(RemoteWorkspace, GetLogAnswersThenSetsThePromptType) {
    session_waiting_for_line = 1;
    dispatch("[\"GetLog\",{\"MaxLineCount\":0}]");
    session_waiting_for_line = 0;
    dispatch("[\"GetLog\",{\"MaxLineCount\":0}]");
    std::vector<std::string> want{"[\"ReplyGetLog\",{\"result\":[]}]", "[\"SetPromptType\",{\"type\":1}]",
                                  "[\"ReplyGetLog\",{\"result\":[]}]", "[\"SetPromptType\",{\"type\":0}]"};
    EXPECT_EQ(rw_sent, want);
}

// Without a session window the log is the lines the link showed: the newest MaxLineCount of
// them (all when it is absent, not an integer or negative), the open line last; at most
// SESSION_CONSOLE_LOG_LINES lines and SESSION_CONSOLE_LOG_CHARS characters are kept.
TEST_F(RemoteWorkspace, GetLogAnswersTheConsoleSessionsLines) {
    struct Reset {  // the log is the process's: the next tests find it empty
        ~Reset() { session_console_log_reset(); }
    } reset;
    session_console_log_reset();
    for (size_t i = 0; i <= SESSION_CONSOLE_LOG_LINES + 1; i++) {
        std::u32string line = U"line " + std::u32string(1, U'0' + (char32_t)(i % 10));
        session_console_log_line(line.data(), (int64_t)line.size());
    }
    for (char32_t c : std::u32string(U"out⍳")) session_console_log_char(c);
    auto log = [&](const std::string &count) {
        rw_sent.clear();
        dispatch("[\"GetLog\",{" + (count.empty() ? "" : "\"MaxLineCount\":" + count) + "}]");
        return rw_sent.empty() ? std::string() : rw_sent[0];
    };
    EXPECT_EQ(log("3"), "[\"ReplyGetLog\",{\"result\":[\"line 0\",\"line 1\",\"out⍳\"]}]");
    for (const char *all : {"", "-1", "\"all\"", "1e9"}) {
        std::string reply = log(all);
        EXPECT_EQ(reply.rfind("[\"ReplyGetLog\",{\"result\":[\"line 2\",\"line 3\",", 0), 0u) << all;
        EXPECT_EQ(std::count(reply.begin(), reply.end(), ','), (long)SESSION_CONSOLE_LOG_LINES + 1) << all;
    }
    // An echoed line replaces the open line: it is the whole line, a ⍞ prompt and all.
    session_console_log_line(U"out⍳ in", 7);
    EXPECT_EQ(log("2"), "[\"ReplyGetLog\",{\"result\":[\"line 1\",\"out⍳ in\"]}]");
    // A line longer than the log's characters is cut, and the older lines make room for it.
    for (size_t i = 0; i < SESSION_CONSOLE_LOG_CHARS + 5; i++) session_console_log_char(U'x');
    session_console_log_char(10);
    std::string reply = log("2");
    EXPECT_EQ(reply, "[\"ReplyGetLog\",{\"result\":[\"" + std::string(SESSION_CONSOLE_LOG_CHARS, 'x') + "\"]}]");
}

// With a session window GetLog answers the window's log, oldest first.
TEST(RemoteWindowSessionLog, GetLogAnswersTheSessionWindowsLog) {
    ideharness_begin();
    RemoteSendFn saved = send_function;
    send_function = rw_capture;
    rw_sent.clear();
    SessionStreamShown[1] = true;  // results go into the window's log
    for (char32_t c : std::u32string(U"ab\r⍳3\r")) session_put_char(c, false);
    SessionStreamShown[1] = false;
    std::string line = "[\"GetLog\",{\"MaxLineCount\":3}]";
    remote_dispatch(line.data(), (int64_t)line.size());
    send_function = saved;
    ideharness_end();
    ASSERT_FALSE(rw_sent.empty());
    EXPECT_EQ(rw_sent[0], "[\"ReplyGetLog\",{\"result\":[\"ab\",\"⍳3\",\"\"]}]");
}

TEST_F(RemoteWorkspace, SaveLogCallsTheLogFilesSave) {
    dispatch("[\"SaveLog\",{}]");  // no log file yet: nothing happens
    rw_log_saves = 0;
    remote_session_log_save = rw_log_save;
    dispatch("[\"SaveLog\",{}]");
    EXPECT_EQ(rw_log_saves, 1);
    EXPECT_TRUE(rw_sent.empty());
}

// ---- GetSIStack ----

TEST(RemoteSiText, QuotingMeasuresWhatItWritesAndNeverOverruns) {
    struct Case {
        std::u16string units;
        std::string json;
    } cases[] = {
        {u"plain", "plain"},
        {u"a\"b\\c", "a\\\"b\\\\c"},
        {std::u16string(u"t\tn\nx") + char16_t(1), "t\\tn\\nx\\u0001"},
        {u"é⍴", "é⍴"},
        {u"\U0001F600", "\xF0\x9F\x98\x80"},                      // a surrogate pair joined
        {std::u16string(1, char16_t(0xD800)) + u"x", "?x"},      // a lone surrogate
    };
    for (const Case &c : cases) {
        size_t n = json_quote_utf8(c.units.data(), c.units.size(), nullptr, 0);
        EXPECT_EQ(n, c.json.size());
        std::string out(n + 4, '#');
        EXPECT_EQ(json_quote_utf8(c.units.data(), c.units.size(), out.data(), n), n);
        EXPECT_EQ(out, c.json + "####");
        // A short room: whole characters only, nothing past it.
        std::string cut(n + 2, '#');
        json_quote_utf8(c.units.data(), c.units.size(), cut.data(), n - 1);
        EXPECT_EQ(cut.substr(n - 1), std::string(3, '#'));
    }
}

TEST_F(RemoteWorkspace, SIStackListsEachLevelAndSendsNothingWithoutMemory) {
    harness_run({u"⎕FX 'r←g x' 'r←x' 'r←1÷x⊣''q\"\\'''", u"⎕FX 'f' 'g 0'", u"f"});
    dispatch("[\"GetSIStack\",{}]");
    ASSERT_EQ(rw_sent.size(), 1u);
    EXPECT_EQ(rw_sent[0],
              "[\"ReplyGetSIStack\",{\"stack\":[{\"description\":\"#.g[2]*r←1÷x⊣'q\\\"\\\\'\"},"
              "{\"description\":\"#.f[1] g 0\"}],\"tid\":0}]");
    remote_si_stack_alloc = rw_no_memory;
    dispatch("[\"GetSIStack\",{}]");
    EXPECT_EQ(rw_sent.size(), 1u);
}

}  // namespace
