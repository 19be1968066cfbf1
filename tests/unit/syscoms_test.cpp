// System commands: the option parser and integer reader, the listing writer and line_pending,
// the reference chain of guard row 9, the workspace id, the workspace message table, the save
// modes' guard rows, fd_close and the release of the heaps at exit; the runner's command words,
// permitted commands, commands given as text and file arguments, )DROP and )LIB.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "app.h"
#include "apchan.h"
#include "census.h"
#include "decimal/localtrap.h"
#include "err.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "display/channel.h"
#include "display/display.h"
#include "harness.h"
#include "memory/memarea.h"
#include "names/ns.h"
#include "names/silist.h"
#include "names/symtab.h"
#include "sysfns/loadguard.h"
#include "sysfns/syscmds/syscoms.h"
#include "sysfns/syscmds/syscoms_internal.h"
#include "sysfns/syscmds/wscmds.h"
#include "session/editname.h"
#include "sysfns/sysvar.h"
#include "names/dot.h"
#include "cmdline.h"
#include <vector>
#include "testfiles.h"
#include "testtext.h"

namespace {

struct SysCmds : ::testing::Test {
    void SetUp() override {
        harness_begin();
        harness_capture_channel();
    }
    void TearDown() override {
        harness_release_channel();
        EXPECT_EQ(census_faults(), 0);
        harness_end();
    }
};

// The three options of I-beam 2329.
struct Parsed {
    bool ok;
    std::u32string text, rest;
    int32_t null_v, int_v;
    std::u32string str;
};

Parsed parse(const std::u32string &input) {
    std::u32string buffer = input;
    SysCmdOption options[] = {{"null", OPT_FLAG, 0, 0, nullptr},
                              {"int", OPT_INT, 0, 0, nullptr},
                              {"str", OPT_TEXT, 0, 0, nullptr},
                              {nullptr, 0, 0, 0, nullptr}};
    char32_t *rest = opt_parse(buffer.data(), options);
    Parsed p{rest != nullptr, buffer, rest ? std::u32string(rest) : U"", options[0].value,
             options[1].value, options[2].text ? std::u32string(options[2].text) : U""};
    opt_free(options);
    return p;
}

TEST_F(SysCmds, OptionParserTable) {
    struct Case {
        std::u32string input;
        bool ok;
        std::u32string rest;  // on success
        int32_t null_v, int_v;
        std::u32string str;
        std::string messages;
    } cases[] = {
        {U"-null name", true, U"name", 1, 0, U"", ""},                   // before the name
        {U"name -null", true, U"name      ", 1, 0, U"", ""},             // after it
        {U"-NULL -Int=12 x", true, U"x", 1, 12, U"", ""},               // case of the name
        {U"-int=¯7", true, U"", 0, -7, U"", ""},
        {U"-str=\"a b\" x", true, U"x", 0, 0, U"a b", ""},             // quoted, with a blank
        {U"-str=abc", true, U"", 0, 0, U"abc", ""},
        {U"a\"b c\"d -null", true, U"a\"b c\"d      ", 1, 0, U"", ""},  // quoted run in a word
        {U"-str=a-b", false, U"", 0, 0, U"", "invalid value for option: str\n"},
        {U"-str=\"ab", false, U"", 0, 0, U"", "invalid value for option: str\n"},
        {U"-str=\"a\"b", false, U"", 0, 0, U"", "invalid value for option: str\n"},
        {U"-int=1.5", false, U"", 0, 0, U"", "invalid value for option: int\n"},
        {U"-int=x", false, U"", 0, 0, U"", "invalid value for option: int\n"},
        {U"-int=3x", false, U"", 0, 0, U"", "invalid value for option: int\n"},
        {U"-int", false, U"", 0, 0, U"", "option requires a parameter: int\n"},
        {U"-str", false, U"", 0, 0, U"", "option requires a parameter: str\n"},
        {U"-null=1", false, U"", 1, 0, U"", "option does not take a parameter: null\n"},
        {U"-null -null", false, U"", 1, 0, U"", "option has already been specified: null\n"},
        {U"-nul", false, U"", 0, 0, U"", "invalid option: -nul\n"},
        {U"-nullx", false, U"", 0, 0, U"", "invalid option: -nullx\n"},
        {U"x -y=2 -null", false, U"", 0, 0, U"", "invalid option: -y=2\n"},
    };
    for (const Case &c : cases) {
        harness_channel_text.clear();
        Parsed p = parse(c.input);
        std::string why(c.input.begin(), c.input.end());
        EXPECT_EQ(p.ok, c.ok) << why;
        if (c.ok) {
            EXPECT_EQ(p.rest, c.rest) << why;
        }
        EXPECT_EQ(p.null_v, c.null_v) << why;
        EXPECT_EQ(p.int_v, c.int_v) << why;
        EXPECT_EQ(p.str, c.str) << why;
        EXPECT_EQ(harness_channel_text, ascii_u32(c.messages)) << why;
    }
}

// Consumed options and their values become blanks; what is left stays in place.
TEST_F(SysCmds, ConsumedOptionsAreBlanked) {
    Parsed p = parse(U"cmd -null -int=5 -str=\"a b\" rest");
    EXPECT_TRUE(p.ok);
    EXPECT_EQ(p.text, U"cmd" + std::u32string(25, U' ') + U"rest");
    EXPECT_EQ(p.rest, p.text);
}

TEST_F(SysCmds, IntegerParameter) {
    struct Case {
        std::u32string text;
        int code;
        int32_t value;
        bool message;
    } cases[] = {
        {U"", 2, 0, false},        {U"   ", 2, 0, false},     {U"12", 1, 12, false},
        {U"  ¯2  ", 1, -2, false}, {U"⍝ note", 2, 0, false},  {U"3 ⍝ x", 1, 3, false},
        {U"1 2", 0, 1, true},      {U"x", 0, 0, true},        {U"1¯", 0, 1, true},
        {U"¯", 2, 0, false},
    };
    for (const Case &c : cases) {
        harness_channel_text.clear();
        int32_t out = 0;
        int code = syscmd_int_param(c.text.data(), c.text.data() + c.text.size(), &out);
        std::string why(c.text.begin(), c.text.end());
        EXPECT_EQ(code, c.code) << why;
        EXPECT_EQ(out, c.value) << why;
        EXPECT_EQ(harness_channel_text, c.message ? U"invalid parameter\n" : U"") << why;
    }
}

// The writer's flags at the width of ⎕PW 80.
TEST_F(SysCmds, ListingWriterFlags) {
    harness_run({u"⎕PW←80"});
    ASSERT_EQ(disp_read_pw(), 80);
    std::u16string seven(7, u'n'), long_name(90, u'z');
    // Flag 2: fields of 8 columns, ten to a line.
    listing_put_item(nullptr, ET_CHAR16, 0, LPI_START);
    for (int i = 0; i < 11; i++) listing_put_item(seven.data(), ET_CHAR16, 7, LPI_PAD_AFTER);
    EXPECT_TRUE(line_pending);
    listing_finish();
    std::u32string field = U"nnnnnnn ";
    std::u32string line;
    for (int i = 0; i < 10; i++) line += field;
    // The padding blanks that end a line are never written.
    line.pop_back();
    EXPECT_EQ(harness_channel_text, line + U"\nnnnnnnn\n");
    // Flag 4 pads before; flag 16 indents the line an item moves to and cuts it to the room.
    harness_channel_text.clear();
    listing_put_item(nullptr, ET_CHAR16, 0, LPI_START);
    listing_put_item(u"ab", ET_CHAR16, 2, 0);
    listing_put_item(u"c", ET_CHAR16, 1, LPI_PAD_BEFORE);
    listing_put_item(long_name.data(), ET_CHAR16, 90, LPI_PAD_BEFORE | LPI_INDENT);
    listing_finish();
    EXPECT_EQ(harness_channel_text, U"ab      c\n        " + std::u32string(72, U'z') + U"\n");
    // Flag 8: no width for this listing.
    harness_channel_text.clear();
    listing_put_item(nullptr, ET_CHAR16, 0, LPI_START | LPI_NO_LIMIT);
    listing_put_item(long_name.data(), ET_CHAR16, 90, 0);
    listing_finish();
    EXPECT_EQ(harness_channel_text, std::u32string(90, U'z') + U"\n");
    // Flag 1 ends a pending line first; an empty listing writes nothing.
    harness_channel_text.clear();
    listing_put_item(nullptr, ET_CHAR16, 0, LPI_START);
    listing_put_item(u"a", ET_CHAR16, 1, 0);
    listing_put_item(nullptr, ET_CHAR16, 0, LPI_START);
    EXPECT_FALSE(line_pending);
    listing_finish();
    EXPECT_EQ(harness_channel_text, U"a\n");
}

// The dispatcher ends the line a listing leaves open.
TEST_F(SysCmds, DispatchEndsPendingLine) {
    harness_run({u"vv←1"});
    harness_channel_text.clear();
    syscmd_line_reset();
    syscmd_dispatch(27, 0);  // )VARS
    EXPECT_FALSE(line_pending);
    EXPECT_EQ(harness_channel_text, U"vv\n");
    EXPECT_EQ(syscmd_index(U"vars", 4), 27);
    EXPECT_EQ(syscmd_index(U"VAR", 3), -1);
    EXPECT_EQ(syscmd_index(U"SIC", 3), 31);
}

// ⎕WSID as UTF-16 both ways, and the folder of the workspace last saved. Nothing saved yet
// gives no folder; a character above U+FFFF travels as a surrogate pair.
TEST_F(SysCmds, WsidWideAndWorkspaceFolder) {
    char16_t buffer[WSPATH_DIR_UNITS + 1];
    wsid_set_wide(u"abc\U0001D400.qws");
    EXPECT_EQ(wsid_to_wide(buffer, 64), 9);
    EXPECT_EQ(std::u16string(buffer), u"abc\U0001D400.qws");
    EXPECT_EQ(wsid_to_wide(buffer, 4), 3);  // cut to the room there is
    EXPECT_EQ(std::u16string(buffer), u"abc");

    std::string dir = test_temp_dir("wspath");
    std::string cwd(4096, '\0');
    ASSERT_NE(getcwd(cwd.data(), cwd.size()), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    char32_t text[] = U"saved";
    syscmd_save(text, 5);
    ASSERT_EQ(chdir(cwd.c_str()), 0);
    char real[PATH_MAX];
    ASSERT_NE(realpath(dir.c_str(), real), nullptr);
    Word n = wspath_dir(buffer);
    std::string folder(buffer, buffer + n);
    EXPECT_EQ(folder, std::string(real)) << std::string(harness_channel_text.begin(), harness_channel_text.end());
}

// Row 9's chain: "." for a member of the space the name before it denotes, "..." otherwise.
// The chains are made by hand here (the harness has no session namespace; the transcripts
// show the walk itself).
TEST_F(SysCmds, ReferenceChainPrinter) {
    harness_run({u"a←⎕NS ''", u"a.b←1", u"n←⎕NS ''", u"n.k←1", u"v←1 n"});
    Word *a = harness_symbol(u"a");
    ASSERT_NE(a, nullptr);
    Word *b = sym_lookup_in(ws_ptr(ns_space_of(a[SYM_VALUE])[NS_TABLE]), u"b", 1, ET_CHAR16, 1);
    Word *n = harness_symbol(u"n");
    Word *k = sym_lookup_in(ws_ptr(ns_space_of(n[SYM_VALUE])[NS_TABLE]), u"k", 1, ET_CHAR16, 1);
    Word *v = harness_symbol(u"v");
    ASSERT_TRUE(b && k && v);
    GuardRefPath path{};
    path.start = root_slot(RT_ROOT_SPACE);
    path.count = 2;
    path.names[0] = ws_word(b);
    path.names[1] = ws_word(a);
    guard_ref_path_print(&path);
    EXPECT_EQ(harness_channel_text, U"#.a.b\n");
    harness_channel_text.clear();
    path.names[0] = ws_word(k);
    path.names[1] = ws_word(v);
    guard_ref_path_print(&path);
    EXPECT_EQ(harness_channel_text, U"#.v...k\n");
    harness_channel_text.clear();
    path.count = 0;
    guard_ref_path_print(&path);
    EXPECT_EQ(harness_channel_text, U"");
}

TEST(SysCmdFiles, FdCloseOfNegativeDescriptor) {
    errno = 0;
    EXPECT_EQ(fd_close(-1), -1);
    EXPECT_EQ(errno, 9);
}

TEST(SysCmdFiles, WorkspaceMessageTable) {
    EXPECT_EQ(ws_message_text(513), nullptr);
    EXPECT_EQ(ws_message_text(557), nullptr);
    for (int c = 514; c <= 556; c++) EXPECT_NE(ws_message_text(c), nullptr) << c;
    EXPECT_EQ(std::u16string(ws_message_text(514)),
              u"Cannot perform operation with trace/edit windows open.");
    EXPECT_EQ(std::u16string(ws_message_text(-522)),
              u"Cannot perform operation when # is referenced by session namespace.");
    EXPECT_EQ(std::u16string(ws_message_text(532)), u"ws not found.");
    EXPECT_EQ(std::u16string(ws_message_text(533)), u" is not a ws.");
    EXPECT_EQ(std::u16string(ws_message_text(539)),
              u"Only workspaces saved with version 10.1 or greater\ncan be loaded into Quorva Marlix-64");
    EXPECT_EQ(std::u16string(ws_message_text(543)),
              u"Can't save whilst ⎕DM contains references to session namespace");
    EXPECT_EQ(std::u16string(ws_message_text(552)), u"not found ");
    EXPECT_EQ(std::u16string(ws_message_text(556)), u"64-bit version is needed to load this workspace");
}

// -andse skips the rows of the session namespace's place and references; -onlyse the threads
// and row 9.
TEST(SysCmdFiles, SaveModesSkipGuardRows) {
    EXPECT_EQ(ws_save_skip_mask(SAVE_PLAIN), 0u);
    EXPECT_EQ(ws_save_skip_mask(SAVE_ANDSE), (1u << 4) | (1u << 5) | (1u << 9) | (1u << 10) | (1u << 11));
    EXPECT_EQ(ws_save_skip_mask(SAVE_ONLYSE), (1u << 7) | (1u << 9));
}

// The interpreter's end releases every heap's memory before the final exit.
TEST(SysCmdFiles, ExitReleasesTheHeaps) {
    pid_t pid = fork();
    if (pid == 0) {
        harness_begin();
        app_final_exit = [](int code) {
            bool gone = true;
            for (int i = 0; i < HEAP_COUNT; i++) gone = gone && !HeapTable[i]->memory;
            _exit(gone ? code : 99);
        };
        app_exit_release(5);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 5);
}

// ---- The runner: command words, permitted commands, commands as text, file arguments ----

std::u32string syscmd_session_run(const std::u32string &line) {
    harness_channel_text.clear();
    syscmd_run_line(line.data(), (long)line.size());
    return harness_channel_text;
}

TEST_F(SysCmds, WordsAndPermittedList) {
    // "Incorrect command" goes where errors go (standard error), so nothing is captured.
    harness_run({u"x←1"});
    EXPECT_EQ(syscmd_session_run(U")clearx"), U"");
    EXPECT_EQ(syscmd_session_run(U")CLEARX"), U"");
    ASSERT_NE(harness_value(u"x"), 0);
    // )clear itself restarts the main loop, which the harness has not.
    EXPECT_EQ(syscmd_index(U"clear", 5), SCR_CLEAR);
    EXPECT_EQ(syscmd_index(U"clea", 4), -1);

    // Only LOAD: )SAVE is refused, )LOAD runs.
    Word *rows = ws_alloc_array(ET_INT32, 1, 1);
    reinterpret_cast<int32_t *>(ws_array_data(rows))[0] = SCR_LOAD;
    root_slot(RT_PERMITTED_COMMANDS) = ws_word(rows);
    EXPECT_EQ(syscmd_session_run(U")SAVE"), U"");
    EXPECT_EQ(syscmd_session_run(U")LOAD nosuch_ws_here"), U"ws not found\n");
    slot_release(&root_slot(RT_PERMITTED_COMMANDS));
    EXPECT_EQ(syscmd_session_run(U")SAVE"), U"Not saved, this ws is CLEAR WS\n");
}

TEST_F(SysCmds, CommandsAsText) {
    harness_channel_text.clear();
    EXPECT_EQ(syscmd_run_with_file(U")LOAD", U"w s/a"), 0);
    EXPECT_EQ(std::u32string(syscmd_text_line), U"      )LOAD \"w s/a\"");
    EXPECT_EQ(harness_channel_text, U"ws not found\n");
    EXPECT_EQ(syscmd_run_with_file(U")LOAD", U""), 1);
    EXPECT_EQ(syscmd_run_with_file(U")LOAD", U"a\"b"), 2);  // would split into two arguments
    std::u32string longest(SYSCMD_TEXT_LINE - 6 - 5 - 1 - 2 - 1, U'a');
    harness_channel_text.clear();
    EXPECT_EQ(syscmd_run_with_file(U")LOAD", (longest + U"b").c_str()), 2);
    EXPECT_EQ(harness_channel_text, U"");
    EXPECT_EQ(syscmd_run_with_file(U")LOAD", longest.c_str()), 0);

    // An error inside the command (LIMIT ERROR of )LIB) ends at the run's own recovery point.
    const char *saved = getenv("WSPATH");
    std::string keep = saved ? saved : "";
    setenv("WSPATH", ("/" + std::string(PATH_MAX + 10, 'd')).c_str(), 1);
    err_main_started = 1;  // the run's recovery point catches what the main loop would get
    EXPECT_EQ(syscmd_run_text(U")LIB", nullptr), 0);
    LocalTrap trap;
    EXPECT_EQ(local_trap_run(&trap, [] {
                  char32_t none[1] = {0};
                  syscmd_lib(none, 0);
                  return 0;
              }),
              (int)EN_LIMIT);
    err_main_started = 0;
    if (saved) setenv("WSPATH", keep.c_str(), 1);
    else unsetenv("WSPATH");
    harness_run({u"y←2"});
    EXPECT_NE(harness_value(u"y"), 0);
}

TEST_F(SysCmds, FileArgument) {
    char32_t out[PATH_MAX];
    std::u32string in = U"   a/b.qws   ";
    ASSERT_NE(syscmd_file_arg(in.c_str(), out), nullptr);
    EXPECT_EQ(std::u32string(out), U"a/b.qws");
    in = U" \"a b\" ";
    ASSERT_NE(syscmd_file_arg(in.c_str(), out), nullptr);
    EXPECT_EQ(std::u32string(out), U"a b");
    harness_channel_text.clear();
    in = U"a⌷b";
    EXPECT_EQ(syscmd_file_arg(in.c_str(), out), nullptr);
    in = U"a b";
    EXPECT_EQ(syscmd_file_arg(in.c_str(), out), nullptr);
    EXPECT_EQ(harness_channel_text, U"unacceptable char\nunacceptable char\n");
    in = U"  ";
    ASSERT_NE(syscmd_file_arg(in.c_str(), out), nullptr);
    EXPECT_EQ(out[0], 0u);
}

// No file or name holds a NUL: a command line holding one is refused whole. Read as a blank it
// split ")COPY ab<NUL>cd x" into a copy of cd and x from ab, and a quoted ")SAVE" wrote "ab cd".
TEST_F(SysCmds, LinesHoldingANulAreRefused) {
    std::string dir = test_temp_dir("nul");
    std::u32string d(dir.begin(), dir.end());
    harness_run({u"x←1", u"⎕SAVE '" + std::u16string(dir.begin(), dir.end()) + u"/ab'", u"⎕EX 'x'"});
    const std::u32string lines[] = {U")COPY " + d + U"/ab" + std::u32string(1, 0) + U"cd x",
                                    U")SAVE \"" + d + U"/ab" + std::u32string(1, 0) + U"cd\"",
                                    U")WSID \"" + d + U"/ab" + std::u32string(1, 0) + U"cd\""};
    for (const std::u32string &line : lines) EXPECT_EQ(syscmd_session_run(line), U"unacceptable char\n");
    EXPECT_EQ(harness_value(u"x"), 0) << "nothing was copied";
    EXPECT_NE(access((dir + "/ab cd.qws").c_str(), F_OK), 0) << "nothing was saved";
}

// One candidate: deleted, and the time of the deletion written as ctime writes it.
TEST_F(SysCmds, DropOneWorkspace) {
    std::string dir = test_temp_dir("drop");
    std::u32string path(dir.begin(), dir.end());
    char32_t text[PATH_MAX];
    std::u32string arg = U" " + path + U"/a";
    std::copy(arg.begin(), arg.end(), text);
    text[arg.size()] = 0;
    harness_run({u"⎕SAVE '" + std::u16string(dir.begin(), dir.end()) + u"/a'"});
    ASSERT_EQ(access((dir + "/a.qws").c_str(), F_OK), 0);
    harness_channel_text.clear();
    syscmd_drop(text, (long)arg.size());
    EXPECT_NE(access((dir + "/a.qws").c_str(), F_OK), 0);
    ASSERT_EQ(harness_channel_text.size(), 25u);  // "Wed Dec 16 09:40:00 2026\n"
    EXPECT_EQ(harness_channel_text[24], U'\n');
}

TEST_F(SysCmds, NoInteractiveShellWhenTheRemoteIdeStartedUs) {
    remote_spawned = 1;
    EXPECT_EQ(syscmd_session_run(U")SH"), U"Feature disabled in this environment\n");
    EXPECT_EQ(syscmd_session_run(U")CMD   "), U"Feature disabled in this environment\n");
    remote_spawned = 0;
}

// ---- )NS and )CS with a resolver that fails ----

int syscoms_fail_at;      // the component whose resolving raises
uint32_t syscoms_fail_with;
Word syscoms_failing_resolve(int component) {
    if (component == syscoms_fail_at) err_raise(syscoms_fail_with, 0, 0, "test", 0);
    return ns_resolve_component(component);
}

std::u32string syscoms_current_space() {
    char16_t cur[100];
    long k = ns_current_name_buf(cur, 100, 0);
    return std::u32string(cur, cur + k);
}

TEST_F(SysCmds, NsAndCsErrorsWhileResolving) {
    struct Case {
        const char32_t *line;
        int at;
        uint32_t en;
        const char32_t *said;
    } cases[] = {
        {U")NS a.b.c", 3, EN_DOMAIN, U"unacceptable char\n"},  // a and a.b made, then erased
        {U")NS a.b", 2, EN_WS_FULL, U"WS FULL\n"},
        {U")CS #.p.q", 3, EN_DOMAIN, U"unacceptable char\n"},
        {U")CS #.p", 2, EN_VALUE, U"VALUE ERROR\n"},
    };
    syscmd_session_run(U")NS p.q");
    syscmd_session_run(U")NS s");
    syscmd_session_run(U")CS s");
    auto keep = nscmds_resolve;
    nscmds_resolve = syscoms_failing_resolve;
    err_main_started = 1;  // the commands' own recovery points catch what the main loop would get
    for (const Case &c : cases) {
        syscoms_fail_at = c.at;
        syscoms_fail_with = c.en;
        EXPECT_EQ(syscmd_session_run(c.line), c.said);
        EXPECT_EQ(syscoms_current_space(), U"#.s");
        EXPECT_EQ(Rarg(), 0u);
    }
    err_main_started = 0;
    nscmds_resolve = keep;
    syscmd_session_run(U")CS");
    Word *a = sym_resolve_path(u"s.a", 3, ET_CHAR16, nullptr);
    EXPECT_TRUE(!a || sym_class(a) == 0);
    // The workspace is whole: the commands run again as before.
    EXPECT_EQ(syscmd_session_run(U")CS p.q"), U"#.p.q\n");
    EXPECT_EQ(syscmd_session_run(U")CS -"), U"#\n");
}

// ---- )ED and edit_name, the editor's open call recorded ----

struct SyscomsOpened {
    std::u32string name;  // the symbol's name, or the source file's path
    int mode, type;
    std::u32string space;  // the current space during the open call
};
std::vector<SyscomsOpened> syscoms_opened;

int syscoms_record_open(int mode, int type, int, int) {
    Word *p = ws_ptr(Rarg());
    std::u32string name;
    if (type == 8192) {
        char32_t buf[300];
        int64_t n = pk_chars_to_str32(p, buf, 299);
        name.assign(buf, (size_t)n);
    } else {
        char16_t buf[300];
        size_t n = sym_full_name(p, buf, 300);
        name.assign(buf, buf + n);
    }
    char16_t cur[300];
    long k = ns_current_name_buf(cur, 300, 0);
    syscoms_opened.push_back({name, mode, type, std::u32string(cur, cur + k)});
    return 1;
}

TEST_F(SysCmds, EdOpensNamesLastFirst) {
    EditOpenFn keep = jedit_open_name;
    jedit_open_name = syscoms_record_open;
    int keep_mode = session_mode;
    session_mode = 1;
    syscoms_opened.clear();
    harness_run({u"⎕FX 'r←foo' 'r←1'", u"'ns' ⎕NS ''", u"ns.⎕FX 'r←g' 'r←2'"});
    syscmd_session_run(U")ED ∇foo -bar ⍟ns \"my dir/x.aplf\"");
    ASSERT_EQ(syscoms_opened.size(), 4u);
    EXPECT_EQ(syscoms_opened[0].name, U"my dir/x.aplf");  // the quoted name keeps its blank
    EXPECT_EQ(syscoms_opened[1].name, U"#.ns");
    EXPECT_EQ(syscoms_opened[1].type, 256);
    EXPECT_EQ(syscoms_opened[2].name, U"#.bar");
    EXPECT_EQ(syscoms_opened[2].type, 2);
    EXPECT_EQ(syscoms_opened[3].name, U"#.foo");
    EXPECT_EQ(syscoms_opened[3].type, 1);
    syscoms_opened.clear();
    syscmd_session_run(U")ED lib/x.aplf file://src/x.aplf");
    ASSERT_EQ(syscoms_opened.size(), 2u);
    EXPECT_EQ(syscoms_opened[0].name, U"src/x.aplf");
    EXPECT_EQ(syscoms_opened[1].name, U"lib/x.aplf");
    EXPECT_EQ(syscoms_opened[1].type, 8192);
    // edit_name: modes and a path that leads nowhere.
    syscoms_opened.clear();
    EXPECT_EQ(edit_name(U"foo", 3, -1, 5, 1, 0), 1);
    EXPECT_EQ(edit_name(U" newname ", 9, -1, 5, 1, 0), 1);
    EXPECT_EQ(edit_name(U"#.ns.undefined.x", 16, -1, 5, 1, 0), 0);
    ASSERT_EQ(syscoms_opened.size(), 2u);
    EXPECT_EQ(syscoms_opened[0].mode, 5);
    EXPECT_EQ(syscoms_opened[1].name, U"#.newname");
    EXPECT_EQ(syscoms_opened[1].mode, 0);
    EXPECT_EQ(harness_value(u"ns.undefined"), 0);
    Word *u = sym_resolve_path(u"ns.undefined", 12, ET_CHAR16, nullptr);
    EXPECT_TRUE(!u || sym_class(u) == 0);
    session_mode = keep_mode;
    jedit_open_name = keep;
}

TEST_F(SysCmds, EditNameFollowsPathAndSessionSpace) {
    EditOpenFn keep = jedit_open_name;
    jedit_open_name = syscoms_record_open;
    syscoms_opened.clear();
    sysvar_make_value(SVN_SE);  // the harness's clear workspace has no session space
    HarnessRun made = harness_run({u"'lib' ⎕NS ''", u"lib.⎕FX 'r←g' 'r←2'", u"⎕PATH←'#.lib'", u"⎕SE.⎕FX 'r←f' 'r←3'", u"⎕SE.f"});
    ASSERT_TRUE(made.errors.empty()) << made.errors[0].number << " line " << made.errors[0].input;
    EXPECT_EQ(made.output, "#.lib\ng\nf\n3\n");
    // A new simple name: with use path the function ⎕PATH finds opens in its own space.
    EXPECT_EQ(edit_name(U"g", 1, -1, 4, 1, 1), 1);
    // Without use path, or for a name ⎕PATH does not hold, a new name of the current space.
    EXPECT_EQ(edit_name(U"g", 1, -1, 4, 1, 0), 1);
    EXPECT_EQ(edit_name(U"h", 1, -1, 4, 1, 1), 1);
    // ⎕SE typed in any case.
    EXPECT_EQ(edit_name(U"⎕se.f", 5, -1, 6, 1, 0), 1);
    ASSERT_EQ(syscoms_opened.size(), 4u);
    EXPECT_EQ(syscoms_opened[0].name, U"#.lib.g");
    EXPECT_EQ(syscoms_opened[0].space, U"#.lib");
    EXPECT_EQ(syscoms_opened[0].mode, 4);
    EXPECT_EQ(syscoms_opened[1].name, U"#.g");
    EXPECT_EQ(syscoms_opened[1].space, U"#");
    EXPECT_EQ(syscoms_opened[1].mode, 0);
    EXPECT_EQ(syscoms_opened[2].name, U"#.h");
    EXPECT_EQ(syscoms_opened[3].name, U"⎕SE.f");
    EXPECT_EQ(syscoms_opened[3].mode, 6);
    // The space the call began in is current again.
    char16_t cur[8];
    EXPECT_EQ(ns_current_name_buf(cur, 8, 0), 1);
    harness_run({u"⎕PATH←''", u"⎕EX 'lib' 'g' 'h'", u"⎕SE.⎕EX 'f'"});
    jedit_open_name = keep;
}

}  // namespace
