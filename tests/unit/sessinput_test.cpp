// The session model driven headless (30 rows × 100 columns, no window): changed lines and
// their undo, the full-log and full-input rules, the output writer, ER and its queue, the
// history with BK and FD, QT, the reset after an error, and the stream services.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

#include "cmdline.h"
#include "host/window/msgloop.h"
#include "editor/cursor.h"
#include "core/si.h"
#include "display/channel.h"
#include "err.h"
#include "harness.h"
#include "sessiontest.h"
#include "host/window/dialogs.h"
#include "host/window/qwin_test.h"
#include "memory/intern.h"
#include "memory/memarea.h"
#include "memory/pockutil.h"
#include "memory/util.h"
#include "memory/walks/wscheck.h"
#include "names/external/term.h"
#include "names/symtab.h"
#include "partners/clippartner.h"
#include "app.h"
#include "host/window/user.h"
#include "host/draw/gdi.h"
#include "remote/messages.h"
#include "remote/session.h"
#include "session/areas.h"
#include "session/keycmds.h"
#include "session/pump.h"
#include "session/console.h"
#include "session/input.h"
#include "session/logring.h"
#include "session/sessrow.h"
#include "editor/wintable.h"
#include "editor/open.h"
#include "editor/search.h"
#include "wintabletest.h"
#include "session/streams.h"
#include "sysfns/syscmds/syscoms.h"
#include "syserr.h"
#include "wsimage/image.h"
#include "testheap.h"
#include "testfiles.h"
#include "wsimage/copy.h"

namespace {

// What the session's output sent to the remote IDE: the texts of the AppendSessionOutput messages.
std::vector<std::string> sessinput_sent;
int sessinput_capture(const char *, const char *text, int64_t length) {
    std::string m(text, (size_t)length);
    const std::string head = "[\"AppendSessionOutput\",{\"result\":\"";
    if (m.rfind(head, 0) == 0) sessinput_sent.push_back(m.substr(head.size(), m.size() - head.size() - 3));
    return 0;
}

bool sessinput_same_file() {
    struct stat a, b;
    return fstat(1, &a) == 0 && fstat(2, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

RecoveryPoint *sessinput_point;
void sessinput_sys_error_jump(int code) { err_jump(sessinput_point, code); }

struct SessInput : ::testing::Test {
    Word *rec = nullptr;
    std::u32string tt;  // what reached the terminal writer
    void SetUp() override {
        harness_begin();
        qwt_reset();
        session_rows = 30, session_cols = 100;
        setenv("INPUT_SIZE", "64", 1);  // room for a line of 3000 characters
        setenv("LOG_SIZE", "64", 1);    // the smallest log: 81,920 bytes
        session_buffers_init(false);
        SessionStreamShown[1] = SessionStreamShown[2] = true;
        switch_b = 0;  // no banner
        rec = session_create(0);
    }
    void TearDown() override {
        session_line_open = false;
        slot_release(&root_slot(RT_OPEN_TEXT));
        slot_release(&root_slot(RT_OPEN_STATE));
        session_next_input(rec, true);
        sessiontest_release(rec);
        unsetenv("INPUT_SIZE");
        unsetenv("LOG_SIZE");
        SessionStreamShown[1] = SessionStreamShown[2] = false;
        session_prompt_mode = 0, session_history_pos = 0;
        session_output_stream = 1;
        session_rows = 25, session_cols = 80;
        switch_b = 1;
        harness_end();
    }
    void write(const std::u32string &s, bool track = true) {
        for (char32_t c : s) session_put_char(c, track);
    }
    // Line n's log text.
    std::u32string log(int64_t n) {
        Word *line = session_line_at(rec, n);
        return line && line[LL_TEXT] ? testheap_text(ws_ptr(line[LL_TEXT])) : U"";
    }
    // Puts the cursor on line n and types text over the whole line (the line editor's part).
    void edit(int64_t n, const std::u32string &text, bool commit = true) {
        srec_set(rec, SR_CURRENT, (int32_t)n);
        session_open_line(rec);
        int prev = ws_select_heap(AREA_INPUT);
        Word *t = ws_alloc_array(ET_CHAR32, 1, text.size());
        ws_select_heap(prev);
        t[1] = 1;
        t[2] |= SESSION_VECTOR_FLAG;
        for (size_t i = 0; i < text.size(); i++) ((char32_t *)ws_array_data(t))[i] = text[i];
        slot_release(&root_slot(RT_OPEN_TEXT));
        root_slot(RT_OPEN_TEXT) = ws_word(t);
        les_items(ws_ptr(root_slot(RT_OPEN_STATE)))[LES_UNCHANGED] = 0;
        if (commit) session_commit_input();
    }
    // After )CLEAR or )LOAD: the session record made again holds the same log (lines "one" and
    // entered on top) and history, and nothing in the areas refers into the new workspace.
    void expect_survived(int64_t lines, Word *newest, const std::u32string &entered) {
        EXPECT_FALSE(session_state_parked());
        rec = session_record();
        ASSERT_NE(rec, nullptr);
        EXPECT_EQ(srec_int(rec, SR_LINE_COUNT), lines);
        EXPECT_EQ(session_line_at(rec, 0), newest);
        EXPECT_EQ(log(lines - 1), U"one");
        EXPECT_EQ(log(1), entered);
        EXPECT_EQ(value_texts(session_history_value()), (std::vector<std::u32string>{entered, U""}));
        EXPECT_EQ(ws_check_guarded(), 0);  // the areas are walked first
    }
    std::u32string reader() {
        return std::u32string(session_reader_buffer.chars, (size_t)session_reader_buffer.count);
    }
    std::vector<std::u32string> value_texts(Word *v) {
        std::vector<std::u32string> out;
        for (Word i = 0; i < ws_array_count(v); i++) out.push_back(testheap_text(ws_ptr(ws_array_data(v)[i])));
        Word h = ws_word(v);
        ws_release(&h);
        return out;
    }
};

TEST_F(SessInput, ChangedLinesAndUndo) {
    write(U"one\rtwo\rthree\r");  // lines 3..0: one two three ''
    EXPECT_EQ(srec_int(rec, SR_LINE_COUNT), 4);
    Word *c1 = session_changed_line(rec, 1);
    Word *c3 = session_changed_line(rec, 3);
    EXPECT_EQ(session_changed_line(rec, 1), c1);  // one record per line
    EXPECT_EQ(ws_ptr(rec[SR_CHANGED]), c3);  // highest index first
    EXPECT_EQ(ws_ptr(c3[CHG_NEXT]), c1);
    EXPECT_EQ(testheap_text(ws_ptr(c1[CHG_TEXT])), U"three");
    EXPECT_TRUE(session_line_at(rec, 1)[LL_FLAGS] & LLF_CHANGED);
    EXPECT_EQ(ws_heap_of(c1), AREA_INPUT);
    int32_t *s = les_items(ws_ptr(c1[CHG_STATE]));
    EXPECT_EQ(s[LES_ROW], srec_int(rec, SR_SCROLL) + 30 - 1 - 1);
    EXPECT_EQ(s[LES_LAST_COL], 99);
    EXPECT_EQ(s[LES_UNCHANGED], 1);
    EXPECT_EQ(s[LES_CHANGED_CODE], 249);
    // A line made by editing goes with its change; an older line keeps its log text.
    session_log_add_line(rec, 0)[LL_FLAGS] |= LLF_EDIT_CREATED;  // new line 1
    EXPECT_EQ(c3[CHG_INDEX], 4u);
    EXPECT_EQ(c1[CHG_INDEX], 2u);
    session_changed_line(rec, 1);
    session_drop_change(rec, 1, true);
    EXPECT_EQ(srec_int(rec, SR_LINE_COUNT), 4);
    EXPECT_EQ(log(1), U"three");
    session_drop_changes(rec);
    EXPECT_EQ(rec[SR_CHANGED], 0);
    EXPECT_FALSE(session_line_at(rec, 3)[LL_FLAGS] & LLF_CHANGED);
    EXPECT_EQ(log(3), U"one");
    EXPECT_EQ(ws_check_guarded(), 0);
}

TEST_F(SessInput, CreateAndKeepVisible) {
    // The first line of the run and the scratch history entry.
    EXPECT_EQ(srec_int(rec, SR_LINE_COUNT), 1);
    EXPECT_TRUE(session_line_at(rec, 0)[LL_FLAGS] & LLF_RUN_START);
    ASSERT_NE(rec[SR_HISTORY], 0);
    EXPECT_EQ(ws_ptr(rec[SR_HISTORY])[HISTORY_TEXT], 0);
    EXPECT_EQ(session_lines_this_run(), 0);
    for (int i = 0; i < 60; i++) write(U"x\r");
    EXPECT_EQ(session_lines_this_run(), 60);
    EXPECT_EQ(srec_int(rec, SR_SCROLL), 0);  // the newest line on the last row
    srec_set(rec, SR_CURRENT, 50);  // out of view above
    session_keep_visible(rec, false);
    int32_t row = srec_int(rec, SR_SCROLL) + 30 - 1 - 50;
    EXPECT_GE(row, 0);
    EXPECT_LT(row, 30);
    int32_t scroll = srec_int(rec, SR_SCROLL);
    srec_set(rec, SR_CURRENT, 45);  // in view: nothing moves
    session_keep_visible(rec, false);
    EXPECT_EQ(srec_int(rec, SR_SCROLL), scroll);
}

TEST_F(SessInput, OutputWriter) {
    write(U"abc\r");
    EXPECT_EQ(log(1), U"abc");
    EXPECT_EQ(log(0), U"");
    EXPECT_EQ(srec_int(rec, SR_CURSOR_COL), 0);
    write(U"ab\ncd");  // LF keeps the column
    EXPECT_EQ(log(1), U"ab");
    EXPECT_EQ(log(0), U"  cd");
    write(U"\rxy   \b\b\b\b\b\b\bz");  // blanks past the end only move; backspace stops at 0
    EXPECT_EQ(log(0), U"zy");
    write(U"\r" + std::u32string(101, U'q'));
    EXPECT_EQ(log(1), std::u32string(100, U'q'));  // wrapped after 100
    EXPECT_EQ(log(0), U"q");
    session_prompt_mode = 1;  // no wrap
    write(U"\r" + std::u32string(101, U'r'));
    EXPECT_EQ(log(0), std::u32string(101, U'r'));
    session_prompt_mode = 0;
    // A stream the session does not show goes to the terminal writer.
    static std::u32string tty;
    session_tt_put_char_hook = [](char32_t c) { tty += c; };
    session_output_stream = 1;
    SessionStreamShown[1] = false;
    int64_t lines = srec_int(rec, SR_LINE_COUNT);
    write(U"t\r");
    EXPECT_EQ(tty, U"t\r");
    EXPECT_EQ(srec_int(rec, SR_LINE_COUNT), lines);
    SessionStreamShown[1] = true;
    session_tt_put_char_hook = tty_echo_char;
    // No session window and no remote link: dropped.
    session_no_window = true;
    write(U"gone\r");
    session_no_window = false;
    EXPECT_EQ(srec_int(rec, SR_LINE_COUNT), lines);
}

TEST_F(SessInput, RemoteForwardingAndPrompt) {
    RemoteSendFn saved = send_function;
    send_function = sessinput_capture;
    sessinput_sent.clear();
    LinkState = LINK_IDENTIFIED;
    write(U"ab\rc" + std::u32string(99, U'd'));  // the wrap adds an LF after the line
    EXPECT_EQ(sessinput_sent, (std::vector<std::string>{"ab\\n", "c" + std::string(99, 'd') + "\\n"}));
    session_prompt_mode = 1;  // no wrap: sent at 512 characters
    write(std::u32string(600, U'e'));
    session_prompt_mode = 0;
    ASSERT_EQ(sessinput_sent.size(), 3u);
    EXPECT_EQ(sessinput_sent[2], std::string(512, 'e'));
    remote_flush_output();  // the 88 left
    ASSERT_EQ(sessinput_sent.size(), 4u);
    EXPECT_EQ(sessinput_sent[3].size(), 88u);
    write(U"x", false);  // untracked: the session only
    remote_flush_output();
    EXPECT_EQ(sessinput_sent.size(), 4u);
    EXPECT_EQ(log(1).back(), U'x');  // past the width: a new line follows
    LinkState = LINK_DOWN;
    send_function = saved;
    // The quote-quad prompt fills a blank text as wide as announced.
    write(U"\r");
    session_prompt_mode = 3;
    session_prompt_width = 6;
    write(U"ok:");
    EXPECT_EQ(session_prompt_mode, 7);
    EXPECT_EQ(log(0), U"ok:   ");
    write(U"\r");
    EXPECT_EQ(log(0), U"");
    EXPECT_EQ(log(1), U"ok:   ");
}

TEST_F(SessInput, CommitAndEnterQueue) {
    session_commit_input();  // nothing open: nothing changes
    EXPECT_EQ(rec[SR_CHANGED], 0);
    write(U"      a←1\r      b←2\r");
    edit(2, U"      a←10");
    edit(1, U"      b←20");
    EXPECT_FALSE(session_line_open);
    EXPECT_NE(session_find_change(rec, 2), nullptr);  // the edit stays as a changed line
    edit(0, U"      c←3");
    srec_set(rec, SR_CURRENT, 0);
    ASSERT_EQ(session_enter(rec), 1);
    EXPECT_EQ(reader(), U"      a←10");  // oldest (top) first
    EXPECT_EQ(log(3), U"      a←1");  // as before editing
    EXPECT_EQ(log(2), U"      b←2");
    EXPECT_EQ(log(1), U"      a←10");  // executed, at the bottom
    EXPECT_EQ(session_next_input(rec), 1);
    EXPECT_EQ(reader(), U"      b←20");
    EXPECT_EQ(session_next_input(rec), 1);
    EXPECT_EQ(reader(), U"      c←3");
    EXPECT_EQ(session_next_input(rec), 0);
    EXPECT_EQ(value_texts(session_history_value()),
              (std::vector<std::u32string>{U"      a←10", U"      b←20", U"      c←3", U""}));
    // ER on an unedited older line runs it; a line edited back to its text still runs.
    int64_t at = srec_int(rec, SR_LINE_COUNT) - 2;  // "      b←2"
    srec_set(rec, SR_CURRENT, (int32_t)at);
    ASSERT_EQ(session_enter(rec), 1);
    EXPECT_EQ(reader(), U"      b←2");
    EXPECT_EQ(session_next_input(rec), 0);
    edit(srec_int(rec, SR_LINE_COUNT) - 1, U"      a←1");
    ASSERT_EQ(session_enter(rec), 1);
    EXPECT_EQ(reader(), U"      a←1");
    EXPECT_EQ(session_next_input(rec), 0);
    EXPECT_EQ(ws_check_guarded(), 0);
}

// A command run as text that fails (LIMIT ERROR of )LIB) ends at its own recovery point, and
// the line being typed is kept as a changed line.
// The session's pair of the input channel: keys typed into the input line until ER, then the
// rest of what one ER queued without any key.
TEST_F(SessInput, InputChannelPair) {
    InputChannel saved = input_channel;
    session_channel_install();
    KeyQueue.head = KeyQueue.count = 0;
    for (char32_t c : std::u32string(U"x←1\r")) input_channel.writer(c);  // the writer is the session's output
    EXPECT_EQ(log(1), U"x←1");
    for (int32_t code : {(int32_t)U'a', KEY_PASS_NEXT, (int32_t)U'b', (int32_t)SK_ER}) kbd_queue_push(code);
    InputLine *line = input_channel.reader();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(std::u32string(line->chars, (size_t)line->count), U"      ab");
    EXPECT_EQ(KeyQueue.count, 0);
    write(U"      a←1\r      b←2\r");
    edit(2, U"      a←10");
    edit(1, U"      b←20");
    kbd_queue_push(SK_ER);
    line = input_channel.reader();
    EXPECT_EQ(std::u32string(line->chars, (size_t)line->count), U"      a←10");
    line = input_channel.reader();  // no key needed
    EXPECT_EQ(std::u32string(line->chars, (size_t)line->count), U"      b←20");
    input_channel = saved;
}

TEST_F(SessInput, ACommandRunAsTextCommitsTheOpenLineOnError) {
    write(U"      a←1\r");
    edit(1, U"      a←2", false);
    ASSERT_TRUE(session_line_open);
    const char *saved = getenv("WSPATH");
    std::string keep = saved ? saved : "";
    setenv("WSPATH", ("/" + std::string(PATH_MAX + 10, 'd')).c_str(), 1);
    err_main_started = 1;
    EXPECT_EQ(syscmd_run_text(U")LIB", nullptr), 0);
    err_main_started = 0;
    if (saved) setenv("WSPATH", keep.c_str(), 1);
    else unsetenv("WSPATH");
    EXPECT_FALSE(session_line_open);
    EXPECT_NE(session_find_change(rec, 1), nullptr);
}

TEST_F(SessInput, LongLineIsCut) {
    edit(0, std::u32string(3000, U'x'));
    ASSERT_EQ(session_enter(rec), 1);
    EXPECT_EQ(session_reader_buffer.count, 2048);
    std::vector<std::u32string> h = value_texts(session_history_value());
    ASSERT_EQ(h.size(), 2u);
    EXPECT_EQ(h[0].size(), 2048u);
}

TEST_F(SessInput, QuitAndErrorReset) {
    write(U"old\r");
    edit(1, U"new");
    srec_set(rec, SR_CURRENT, 1);
    session_quit_line(rec);
    EXPECT_EQ(rec[SR_CHANGED], 0);
    EXPECT_EQ(srec_int(rec, SR_CURSOR_COL), 6);
    // After an error every change goes and the cursor is on the newest line at column 6.
    edit(1, U"again");
    srec_set(rec, SR_CURRENT, 1);
    session_on_error(EN_CUTBACK);  // nothing for the internal cut-back
    EXPECT_NE(rec[SR_CHANGED], 0);
    // An error in a quote-quad prompt at a terminal with cursor addressing: the terminal's
    // cursor is no longer known.
    session_prompt_mode = 7;
    int saved_status = term_status;
    const char *saved_cm = TermActiveTable[TA_CM].value;
    term_status = 1;
    TermActiveTable[TA_CM].value = "\033[%i%d;%dH";
    term_cursor_row = 4, term_cursor_col = 9;
    session_on_error(EN_DOMAIN);
    EXPECT_EQ(term_cursor_row, -1);
    EXPECT_EQ(term_cursor_col, -1);
    EXPECT_EQ(session_prompt_mode, 0);
    term_status = saved_status;
    TermActiveTable[TA_CM].value = saved_cm;
    EXPECT_EQ(rec[SR_CHANGED], 0);
    EXPECT_EQ(rec[SR_QUEUE], 0);
    EXPECT_EQ(srec_int(rec, SR_CURRENT), 0);
    EXPECT_EQ(srec_int(rec, SR_CURSOR_COL), 6);
    // INTERRUPT keeps what was typed into the input line and starts a fresh one.
    int64_t lines = srec_int(rec, SR_LINE_COUNT);
    edit(0, U"      typed");
    session_on_error(EN_INTERRUPT);
    EXPECT_EQ(srec_int(rec, SR_LINE_COUNT), lines + 1);
    EXPECT_EQ(log(1), U"      typed");
    EXPECT_EQ(log(0), U"");
    EXPECT_EQ(rec[SR_CHANGED], 0);
    // Before a read: the empty input line's cursor goes to column 6 and an open line is closed.
    srec_set(rec, SR_CURSOR_COL, 0);
    session_open_line(rec);
    session_prepare_input();
    EXPECT_FALSE(session_line_open);
    EXPECT_EQ(srec_int(rec, SR_CURSOR_COL), 6);
    EXPECT_EQ(rec[SR_CHANGED], 0);  // looking at a line never marks it changed
}

// With the development environment: an error that leaves a function suspended makes the session
// the current window; before a read, a session window that is not current hears of the position.
TEST_F(SessInput, ErrorInASuspendedFunctionSelectsTheSession) {
    QwClassInfo c{u"SessInputWin", qw_def_window_proc, 0, 0};
    qw_register_class(&c);
    QwHwnd w = qw_create_window(0, u"SessInputWin", u"", WS_POPUP, 0, 0, 800, 480, 0, 0, 0);
    jwm_create_table();
    srec_set(rec, SR_WINDOW, (int32_t)w);
    session_table_built();
    rec = session_record();
    int32_t saved_mode = jedit_ide_mode;
    jedit_ide_mode = 1;
    jwm_state.current = -1;  // another window has the focus
    QwMsg m;
    while (qw_peek(&m, w, 0, 0, PM_REMOVE)) {
    }
    session_prepare_input();
    ASSERT_TRUE(qw_peek(&m, w, EDIT_STATUS_MESSAGE, EDIT_STATUS_MESSAGE, PM_REMOVE));
    EXPECT_EQ(m.wparam, 4u);
    session_on_error(EN_DOMAIN);  // nothing suspended: the focus stays
    EXPECT_EQ(jwm_state.current, -1);
    si_push_fn_frame(FNF_SUSPENDED);
    session_on_error(EN_DOMAIN);
    si_pop_fn_frame();
    EXPECT_EQ(jwm_state.current, 0);
    session_prepare_input();  // the session is current: nothing posted
    EXPECT_FALSE(qw_peek(&m, w, EDIT_STATUS_MESSAGE, EDIT_STATUS_MESSAGE, PM_REMOVE));
    jedit_ide_mode = saved_mode;
    jwm_release_table();
    srec_set(rec, SR_WINDOW, 0);
    qw_destroy_window(w);
}

// The completion context of the edited current line: the request flags of the text before the
// cursor and the word to complete.
TEST_F(SessInput, MatchAtCursorReadsTheEditedLine) {
    write(U"      )load\r");
    Word out = 0;
    srec_set(rec, SR_CURRENT, 1);
    EXPECT_EQ(session_match_at_cursor(&out, 0), 0);  // no change
    session_open_line(rec);
    srec_set(rec, SR_CURSOR_COL, 11);
    EXPECT_EQ(session_match_at_cursor(&out, 0), 0);  // looked at, not edited
    session_commit_input();
    struct Case {
        std::u32string text;
        int32_t column, result;
        const char32_t *word;
    } cases[] = {
        {U"      )load myws", 16, 6, U"myws"},   // a workspace name after )LOAD
        {U"      )load myws", 11, 1, nullptr},   // the command itself
        {U"      :If", 9, 129, nullptr},          // a control word
        {U"      ]box", 10, 4096, nullptr},       // a user command
        {U"      x←abc", 11, 1, U"x←abc"},        // names
        {U"      )load myws", 4, 0, nullptr},     // nothing before the cursor
    };
    for (const Case &k : cases) {
        for (bool open : {true, false}) {
            edit(0, k.text, false);
            les_items(ws_ptr(root_slot(RT_OPEN_STATE)))[LES_CURSOR] = k.column;
            if (!open) session_commit_input();  // the changed text at the stored column
            EXPECT_EQ(session_match_at_cursor(&out, 0), k.result) << (int)k.column << open;
            if (k.word) {
                EXPECT_EQ(testheap_text(ws_ptr(out)), k.word);
            }
            session_commit_input();
        }
    }
    ws_release(&out);
}

TEST_F(SessInput, HistoryRecall) {
    for (const char32_t *line : {U"a←1", U"a←1", U"   "}) {
        edit(0, line);
        session_enter(rec);
        session_next_input(rec);
    }
    EXPECT_EQ(value_texts(session_history_value()), (std::vector<std::u32string>{U"a←1", U""}));
    edit(0, U"b←2");
    session_enter(rec);
    edit(0, U"typed");
    session_open_line(rec);
    uint64_t boxes = qw_last_box.count;
    session_history_recall(rec, session_history_pos - 1, true);  // FD at position 0
    EXPECT_EQ(qw_last_box.count, boxes + 1);
    EXPECT_EQ(qw_last_box.text, u"There is no next line");
    EXPECT_EQ(testheap_text(ws_ptr(root_slot(RT_OPEN_TEXT))), U"typed");
    session_history_back(rec);
    EXPECT_EQ(testheap_text(ws_ptr(root_slot(RT_OPEN_TEXT))), U"b←2");
    session_history_back(rec);
    EXPECT_EQ(testheap_text(ws_ptr(root_slot(RT_OPEN_TEXT))), U"a←1");
    session_history_back(rec);
    EXPECT_EQ(qw_last_box.text, u"There is no previous line");
    EXPECT_EQ(session_history_pos, 2);
    session_history_pos = session_history_recall(rec, session_history_pos - 1, true);
    session_history_pos = session_history_recall(rec, session_history_pos - 1, true);
    EXPECT_EQ(session_history_pos, 0);
    EXPECT_EQ(testheap_text(ws_ptr(root_slot(RT_OPEN_TEXT))), U"typed");
    // Leading characters of code 4 are not part of the value.
    Word *t = pk_vector_from_str32(U"\x04\x04z");
    session_history_add(rec, t);
    Word h = ws_word(t);
    ws_release(&h);
    std::vector<std::u32string> v = value_texts(session_history_value());
    EXPECT_EQ(v[v.size() - 2], U"z");
}

TEST_F(SessInput, StreamsAndLogValue) {
    EXPECT_EQ(session_owns_stream(0), 0);
    srec_set(rec, SR_REDRAW, 1);
    EXPECT_EQ(session_owns_stream(2), 2);
    srec_set(rec, SR_REDRAW, 0);
    EXPECT_EQ(session_owns_stream(2), 1);
    RecoveryPoint point;
    sessinput_point = &point;
    sys_error_hook = sessinput_sys_error_jump;
    EXPECT_EQ(err_try(&point, [] { session_stream_setup(3); }), 90);
    sys_error_hook = nullptr;
    // Tests run with no terminal: mode 2 gives the session up unless both are forced.
    session_stream_switches = {false, false, false, 0};
    if (!isatty(0) && !isatty(2)) {
        EXPECT_EQ(session_stream_setup(2), 0);
    }
    session_stream_switches = {true, false, true, 0};
    EXPECT_EQ(session_stream_setup(2), 1);
    EXPECT_TRUE(SessionStreamShown[2]);
    // Mode 1: standard output is shown with standard error when both are the same open file.
    session_stream_switches = {false, false, true, 0};
    EXPECT_EQ(session_stream_setup(1), 1);
    EXPECT_FALSE(SessionStreamShown[0]);
    EXPECT_EQ(SessionStreamShown[1], isatty(1) || sessinput_same_file());
    session_stream_switches = {};
    // The log as a value.
    EXPECT_EQ(value_texts(session_log_value(3)).size(), 1u);  // a one-line log
    write(U"x\ry\r");
    EXPECT_EQ(value_texts(session_log_value(-1)), (std::vector<std::u32string>{U"x", U"y", U""}));
    EXPECT_EQ(value_texts(session_log_value(2)), (std::vector<std::u32string>{U"y", U""}));
    char32_t buf[8];
    EXPECT_EQ(session_line_chars(0, buf, 0, 8), 1);
    EXPECT_EQ(buf[0], U'x');
    EXPECT_EQ(session_line_chars(0, buf, 5, 8), 0);
    edit(1, U"yy");  // the changed text, and the open text while open
    EXPECT_EQ(session_line_length(1), 2);
    srec_set(rec, SR_CURRENT, 1);
    session_open_line(rec);
    les_items(ws_ptr(root_slot(RT_OPEN_STATE)))[LES_UNCHANGED] = 0;
    pk_extend_vector(&root_slot(RT_OPEN_TEXT), 1);
    EXPECT_EQ(session_line_length(1), 3);
    session_commit_input();
    Word saved = root_slot(RT_SESSION_RECORD);
    root_slot(RT_SESSION_RECORD) = 0;
    Word *none = session_log_value(-1);
    EXPECT_EQ(ws_array_count(none), 0u);
    EXPECT_EQ(ws_elem_type(ws_ptr(ws_array_data(none)[0])), ET_CHAR8);
    Word h = ws_word(none);
    ws_release(&h);
    root_slot(RT_SESSION_RECORD) = saved;
}

TEST_F(SessInput, CursorWordDeleteItemsAndTerminalCursor) {
    write(U"      abc←1\r");
    int64_t lines = srec_int(rec, SR_LINE_COUNT);
    srec_set(rec, SR_CURRENT, 1);
    srec_set(rec, SR_CURSOR_COL, 9);  // just after "abc": the word is the one to the left
    Word word = 0, space = 0;
    int32_t column = -1;
    int64_t row = -1;
    ASSERT_EQ(session_word_at_cursor(&word, &column, &row, &space), 1);
    EXPECT_EQ(testheap_text(ws_ptr(word)), U"abc");
    EXPECT_EQ(column, 9);
    EXPECT_EQ(row, lines - 2);
    EXPECT_EQ(ws_elem_type(ws_ptr(space)), ET_CHAR16);
    EXPECT_EQ(testheap_text(ws_ptr(space)), U"⎕SE");
    ws_release(&word);
    ws_release(&space);
    // The name under the cursor (left by the name finder): its text, and Delete asks first.
    EXPECT_EQ(session_cursor_name_text(), nullptr);
    EXPECT_EQ(session_delete_items(), 0);  // nothing found: nothing asked
    harness_run({u"DELME←5"});
    Word *e = harness_symbol(u"DELME");
    struct Case {
        int32_t answer, cls;
        bool kept;
    } cases[] = {{IDNO, 2, true}, {IDYES, 1, true}, {IDYES, 2, false}};
    // The name finder's record: the name's text, no line reference, the symbol.
    auto cursor_on = [&](const std::u32string &line) {
        write(U"      " + line + U"\r");
        srec_set(rec, SR_CURRENT, 1);
        srec_set(rec, SR_CURSOR_COL, 7);
    };
    for (const Case &c : cases) {
        sym_set_class(e, c.cls);
        cursor_on(U"DELME");
        jwm_name_at_cursor();
        EXPECT_EQ(std::u32string(session_cursor_name_text()), U"DELME");
        qwt_answer(c.answer);
        EXPECT_EQ(session_delete_items(), c.cls);
        EXPECT_EQ(qw_last_box.text, u"Are you sure you want to delete these items");
        EXPECT_EQ(qw_last_box.caption.find(u"Delete Items") != std::u16string::npos, true);
        EXPECT_EQ(root_slot(RT_NAME_AT_CURSOR), 0u);  // forgotten
        EXPECT_EQ(sym_class(e) != 0, c.kept) << c.answer << " " << c.cls;
    }
    // A name without a value: its text, and Delete has nothing to erase.
    cursor_on(U"zz+1");
    jwm_name_at_cursor();
    EXPECT_EQ(std::u32string(session_cursor_name_text()), U"zz");
    qw_last_box.text.clear();
    EXPECT_EQ(session_delete_items(), 0);
    EXPECT_TRUE(qw_last_box.text.empty());
    slot_release(&root_slot(RT_NAME_AT_CURSOR));
    // The terminal's cursor: an open line is committed first.
    srec_set(rec, SR_CURRENT, 0);
    session_open_line(rec);
    session_term_set_cursor(session_rows - 1, 3);
    EXPECT_FALSE(session_line_open);
    EXPECT_EQ(term_cursor_row, session_rows - 1);
    EXPECT_EQ(term_cursor_col, 3);
    EXPECT_EQ(srec_int(rec, SR_CURSOR_COL), 3);
    term_cursor_row = term_cursor_col = -1;
}

TEST_F(SessInput, StreamSyncRevealAndFlush) {
    static int paints;
    paints = 0;
    QwClassInfo c{u"SessInputWin", [](QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) -> int64_t {
                      if (msg == WM_PAINT) {
                          paints++;
                          qw_validate_rect(h, nullptr);
                          return 0;
                      }
                      return qw_def_window_proc(h, msg, wp, lp);
                  }, 0, 0};
    qw_register_class(&c);
    QwHwnd w = qw_create_window(0, u"SessInputWin", u"", WS_POPUP, 0, 0, 800, 480, 0, 0, 0);
    srec_set(rec, SR_WINDOW, (int32_t)w);
    // The first write to a shown stream shows the window, once per stream.
    SessionStreamRevealed[1] = SessionStreamRevealed[2] = false;
    session_reveal_for_stream(0);
    EXPECT_FALSE(qw_is_window_visible(w));
    session_reveal_for_stream(2);
    EXPECT_TRUE(qw_is_window_visible(w));
    qw_show_window(w, SW_HIDE);
    session_reveal_for_stream(2);
    EXPECT_FALSE(qw_is_window_visible(w));
    // Embedded with an empty state indicator: nothing.
    app_embedded = 1;
    session_reveal_for_stream(1);
    EXPECT_FALSE(SessionStreamRevealed[1]);
    app_embedded = 0;
    session_reveal_for_stream(1);
    EXPECT_TRUE(qw_is_window_visible(w));
    SessionStreamRevealed[1] = SessionStreamRevealed[2] = false;
    // Flushing repaints only while the session's hook writes the output.
    session_flush_output();
    EXPECT_EQ(paints, 0);
    ChannelPutCharFn saved = channel_put_char;
    channel_put_char = session_output_hook;
    session_flush_output();
    channel_put_char = saved;
    EXPECT_EQ(paints, 1);
    // Sync keeps the current line in view for a shown stream only.
    for (int i = 0; i < 40; i++) write(U"x\r");
    srec_set(rec, SR_SCROLL, 10);  // the newest line below the window
    session_output_stream = 2;
    SessionStreamShown[2] = false;
    session_stream_sync();
    EXPECT_EQ(srec_int(rec, SR_SCROLL), 10);
    SessionStreamShown[2] = true;
    session_stream_sync();
    EXPECT_LE(srec_int(rec, SR_SCROLL), 0);
    srec_set(rec, SR_WINDOW, 0);
    qw_destroy_window(w);
}

TEST_F(SessInput, LogHistoryAndChangesSurviveClear) {
    write(U"one\rtwo\r");
    edit(0, U"      a←1");
    session_enter(rec);
    edit(2, U"changed");  // undone when parking, as the execution queue goes
    Word *newest = session_line_at(rec, 0);
    int64_t lines = srec_int(rec, SR_LINE_COUNT);
    ws_clear(0, 0);
    expect_survived(lines, newest, U"      a←1");
    EXPECT_EQ(rec[SR_CHANGED], 0);
    EXPECT_EQ(rec[SR_QUEUE], 0);
}

// )LOAD of another workspace: the log, its newest line and the history are the session's
// still; while parked they are counted by the heap check, which the load runs on the new image.
// A workspace saved while the session lives holds no pointer into its areas (else the load's
// validation refuses the image).
TEST_F(SessInput, LogAndHistorySurviveLoad) {
    std::string dir = test_temp_dir("sessinput_load");
    std::u32string name = std::u32string(dir.begin(), dir.end()) + U"/other";
    HarnessRun run = harness_run({u"x←⎕SAVE '" + std::u16string(dir.begin(), dir.end()) + u"/other'"});
    ASSERT_TRUE(run.errors.empty());
    rec = session_record();
    write(U"one\rtwo\r");
    edit(0, U"      b←2");
    session_enter(rec);
    rec = session_record();
    Word *newest = session_line_at(rec, 0);
    int64_t lines = srec_int(rec, SR_LINE_COUNT);
    session_park_state();
    EXPECT_EQ(ws_current_heap(), HEAP_WS);
    EXPECT_EQ(ws_check_guarded(), 0);  // the parked references are counted
    session_restore_state(session_record());
    ASSERT_EQ(ws_load_named(name.c_str()), 0);
    expect_survived(lines, newest, U"      b←2");
}

TEST_F(SessInput, Banner) {
    static std::u32string seen;
    ChannelPutCharFn saved = channel_put_char;
    channel_put_char = [](char32_t c) { seen += c; };
    session_banner();
    channel_put_char = saved;
    EXPECT_EQ(seen.substr(0, 35), U"Quorva Marlix-64 Version 16.0.33112");
    EXPECT_EQ(seen.substr(35, 17), U"\rUnicode Edition\r");
    EXPECT_EQ(seen.size(), 35u + 17u + 25u);  // the ctime text: 24 characters and a line end
    seen.clear();
    session_no_window = true;  // a quiet or runtime start with no output level
    channel_put_char = [](char32_t c) { seen += c; };
    session_banner();
    channel_put_char = saved;
    session_no_window = false;
    EXPECT_EQ(seen, U"");
}

TEST_F(SessInput, RowRenderAndColouring) {
    write(U"abc\rdef\r");  // lines 2..0: abc def ''
    // The log fills from the top: screen row r shows line 2 - r.
    SessionRowRender *r = session_row_render(5, 0, 4);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(std::u32string(r->chars, 4), U"    ");
    EXPECT_EQ(r->codes[0], 250);
    r = session_row_render(0, 1, 4);
    EXPECT_EQ(std::u32string(r->chars, 4), U"bc  ");
    EXPECT_EQ(r->row_code, 250);
    edit(1, U"xyz");
    r = session_row_render(1, 0, 4);
    EXPECT_EQ(std::u32string(r->chars, 4), U"xyz ");
    EXPECT_EQ(r->row_code, 249);
    EXPECT_EQ(r->codes[3], 249);
    // Output written with colours: the attributes, then the last one when it runs on.
    Word *line = session_line_at(rec, 2);
    for (uint8_t last : {58, 7}) {
        int prev = ws_select_heap(AREA_LOG);
        Word *a = ws_alloc_array(ET_CHAR8, 1, 3);
        ws_select_heap(prev);
        a[1] = 1;
        uint8_t *b = (uint8_t *)ws_array_data(a);
        b[0] = 5, b[1] = 6, b[2] = last;
        slot_release(&line[LL_ATTRS]);
        line[LL_ATTRS] = ws_word(a);
        r = session_row_render(0, 0, 5);
        EXPECT_EQ(r->codes[0], 5);
        EXPECT_EQ(r->codes[2], last);
        EXPECT_EQ(r->codes[4], last == 58 ? 58 : 250);
    }
    // Colouring: the current line and the changed lines not marked 0x10 in the second byte.
    Word out = 0;
    srec_set(rec, SR_CURRENT, 0);
    EXPECT_EQ(session_lines_to_colour(&out, 0, 3), 2);
    EXPECT_EQ(ws_ptr(ws_array_data(ws_ptr(out))[0]), session_find_change(rec, 1));
    session_line_at(rec, 1)[LL_FLAGS] |= 0x10 << 8;
    EXPECT_EQ(session_lines_to_colour(&out, 0, 3), 1);
    EXPECT_EQ(ws_ptr(ws_array_data(ws_ptr(out))[0]), session_line_at(rec, 0));
    Word frame[4] = {0, 1, 0x2035, 0};  // a context frame of subtype 3
    Word saved = reg_ctx.frame_list;
    reg_ctx.frame_list = ws_word(frame);
    EXPECT_EQ(session_lines_to_colour(&out, 0, 3), 0);
    reg_ctx.frame_list = saved;
    slot_release(&out);
}

// ---- The full-area rules ----

TEST_F(SessInput, FullLogFreesOldestUnprotectedLines) {
    write(U"keep\r");
    edit(1, U"edited");  // the oldest line but one, changed: never freed
    // Fill the 800 KB log with lines of 90 characters, scrolled back by 10 rows.
    std::u32string line(90, U'o');
    line += U'\r';
    for (int i = 0; i < 300; i++) write(line);  // fills the log: the oldest lines went
    int64_t before = srec_int(rec, SR_LINE_COUNT);
    EXPECT_LT(before, 300);
    session_set_scroll(rec, srec_int(rec, SR_SCROLL) - 10);
    int64_t top_index = srec_int(rec, SR_SCROLL) + 30 - 1;
    Word *top = session_line_at(rec, top_index);
    ASSERT_NE(top, nullptr);
    Word *top_text = ws_ptr(top[LL_TEXT]);
    // A large block in the log: lines above the view go, the view's lines stay.
    int prev = ws_select_heap(AREA_LOG);
    Word *big = ws_alloc_array(ET_CHAR32, 1, 4000);
    ws_select_heap(prev);
    int64_t after = srec_int(rec, SR_LINE_COUNT);
    EXPECT_LT(after, before);
    EXPECT_GE(after, top_index + 1);
    EXPECT_EQ(session_line_at(rec, top_index), top);
    EXPECT_EQ(ws_ptr(top[LL_TEXT]), top_text);
    EXPECT_FALSE(top[LL_FLAGS] & LLF_PROTECTED);
    ASSERT_NE(rec[SR_CHANGED], 0);
    Word *c = ws_ptr(rec[SR_CHANGED]);
    EXPECT_EQ(testheap_text(ws_ptr(c[CHG_TEXT])), U"edited");
    EXPECT_EQ(log((int64_t)c[CHG_INDEX]), U"keep");
    EXPECT_EQ((int64_t)c[CHG_INDEX], after - 1);  // the older first line went, "keep" stayed
    Word h = ws_word(big);
    ws_release(&h);
    EXPECT_EQ(ws_check_guarded(), 0);
}

// With every line in view protected and the texts emptied, a block larger than any gap left
// between the line records is had by compacting the area: the records slide together, the
// ring and the newest-line slot follow them, and the area walks clean.
TEST_F(SessInput, FullLogCompactsWhenEmptyingIsNotEnough) {
    std::u32string line(90, U'o');
    line += U'\r';
    for (int i = 0; i < 300; i++) write(line);
    write(U"last");  // the newest line keeps its text
    rec = session_record();
    int64_t count = srec_int(rec, SR_LINE_COUNT);
    session_set_scroll(rec, INT32_MAX);  // the view at the top of the log: every line kept
    EXPECT_EQ(srec_int(rec, SR_SCROLL) + 30, count);
    int prev = ws_select_heap(AREA_LOG);
    Word *big = ws_alloc_words(2000);  // more than any gap, far less than the texts' room
    ws_select_heap(prev);
    EXPECT_EQ(srec_int(rec, SR_LINE_COUNT), count);
    Word *newest = ws_ptr(rec[SR_NEWEST]);
    EXPECT_EQ(session_line_at(rec, 0), newest);
    EXPECT_EQ(log(0), U"last");
    for (int64_t i = 1; i < count; i++) EXPECT_EQ(session_line_at(rec, i)[LL_TEXT], 0) << i;
    // The ring both ways: count steps come back to the newest line, each link answered.
    Word *p = newest;
    for (int64_t i = 0; i < count; i++) {
        Word *older = ws_ptr(p[LL_OLDER]);
        EXPECT_EQ(ws_ptr(older[LL_NEWER]), p) << i;
        p = older;
    }
    EXPECT_EQ(p, newest);
    prev = ws_select_heap(AREA_LOG);
    ws_free_block(big);
    ws_select_heap(prev);
    EXPECT_EQ(session_area_check(AREA_LOG), count + 1);  // the records and the newest text
    EXPECT_EQ(ws_check_guarded(), 0);
    write(U"\rmore\r");  // the log goes on
    EXPECT_EQ(log(1), U"more");
}

TEST_F(SessInput, FullLogGuardsReentryAndHoldsInterrupts) {
    write(U"x\r");
    RecoveryPoint point;
    sessinput_point = &point;
    sys_error_hook = sessinput_sys_error_jump;
    session_log_trimming = true;
    EXPECT_EQ(err_try(&point, [] { session_log_heap_full(8); }), 213);
    session_log_trimming = false;
    sys_error_hook = nullptr;
    // A pending interrupt with interrupts off on entry is left for later; the handler is done
    // and interrupts are as they were.
    std::u32string line(90, U'o');
    line += U'\r';
    intr_check = 0;
    intr_pending = 1;
    for (int i = 0; i < 300; i++) write(line);
    EXPECT_LT(srec_int(rec, SR_LINE_COUNT), 300);
    EXPECT_EQ(intr_check, 0);
    EXPECT_FALSE(session_log_trimming);
    // With interrupts on at entry, one pending when the handler leaves is raised there.
    intr_check = 1;
    int prev = ws_select_heap(AREA_LOG);
    AplErr e = apl_catch([] { session_log_heap_full(8); });
    ws_select_heap(prev);
    EXPECT_EQ(e.number, (uint32_t)EN_INTERRUPT);
    EXPECT_EQ(e.source, "sm.c");
    EXPECT_EQ(e.line, 4599);
    EXPECT_EQ(intr_check, 1);  // interrupts as they were on entry
    EXPECT_FALSE(session_log_trimming);
    intr_pending = 0;
    intr_check = 0;
}

TEST_F(SessInput, FullInputAsksAndUndoes) {
    write(U"a\rb\rc\r");
    edit(3, U"x");
    for (int32_t answer : {IDNO, IDYES}) {
        qwt_answer(answer);
        AplErr e = apl_catch([&] {
            for (int i = 0; i < 30; i++) edit(i % 3, std::u32string(6000 + i, U'y'));
        });
        EXPECT_EQ(e.number, (uint32_t)EN_CUTBACK) << answer;
        EXPECT_EQ(qw_last_box.text.substr(0, 12), u"Input Limit:");
        EXPECT_EQ(qw_last_box.type & MB_DEFMASK, MB_DEFBUTTON2);
        EXPECT_FALSE(session_line_open);
        EXPECT_EQ(rec[SR_CHANGED] == 0, answer == IDYES) << answer;
    }
}

// Row 0 of the window manager's kind table answers for the session bound to it.
TEST_F(SessInput, SessionRowOperations) {
    jwm_create_table();
    EditWindowRef ref;
    roots_link(&ref.root, ws_word(rec));
    ws_add_ref(ref.root.value);
    jwm_add_window(WINDOW_KIND_SESSION, 0, 0, 0, 0, 0, 0, &ref);
    const WindowKindOpsRow &ops = WindowKindOps[WINDOW_KIND_SESSION];
    // Slot 0: refused while an editor system function waits; the pending reset puts the cursor
    // at the indent of the empty newest line (0 with the no-indent flag) and stores it.
    jwm_state.modal_edits = 1;
    EXPECT_EQ(ops.can_activate(&ref), -1);
    jwm_state.modal_edits = 0;
    for (bool no_indent : {false, true}) {
        session_no_indent = no_indent;
        srec_set(rec, SR_CURSOR_COL, 0);
        srec_set(rec, SR_LEFT_COL, 3);
        session_reset_pending = true;
        EXPECT_EQ(ops.can_activate(&ref), 0);
        EXPECT_FALSE(session_reset_pending);
        EXPECT_EQ(srec_int(rec, SR_CURSOR_COL), no_indent ? 0 : 6);
        EXPECT_EQ(srec_int(rec, SR_LEFT_COL), 0);
        EXPECT_EQ(jwm_row_values(0)[WR_CURSOR_COL], no_indent ? 0 : 6);
        EXPECT_EQ(jwm_row_values(0)[WR_CURSOR_ROW], 0);  // the first line is on the top row
    }
    session_no_indent = false;
    // Not pending: nothing moves.
    srec_set(rec, SR_CURSOR_COL, 0);
    EXPECT_EQ(ops.can_activate(&ref), 0);
    EXPECT_EQ(srec_int(rec, SR_CURSOR_COL), 0);
    // Slot 6: a line's text by row from the top; slot 5: the name covering a column, else the
    // character there, nothing past the end.
    write(U"   ⎕SE.x+#.ns.f\r");
    rec = session_record();
    ASSERT_NE(ops.line_at(&ref, 0), 0u);
    EXPECT_EQ(testheap_text(ws_ptr(ops.line_at(&ref, 0))), U"   ⎕SE.x+#.ns.f");
    EXPECT_EQ(ops.line_at(&ref, 1), 0u);  // the new empty input line
    EXPECT_EQ(ops.line_at(&ref, 2), 0u);  // outside the log
    struct { int column; std::u32string word; } cases[] = {
        {3, U"⎕SE.x"}, {7, U"⎕SE.x"}, {8, U"+"}, {9, U"#.ns.f"}, {14, U"#.ns.f"}, {1, U" "}, {15, U""},
    };
    for (auto &c : cases) {
        Word v = ops.object_at(&ref, c.column, 0);
        EXPECT_EQ(v ? testheap_text(ws_ptr(v)) : U"", c.word) << c.column;
        if (v) ws_release(&v);
    }
    // Slot 2: an open line is committed and the cursor stored.
    edit(1, U"abc", false);
    EXPECT_TRUE(session_line_open);
    ops.leave(&ref);
    EXPECT_FALSE(session_line_open);
    // A record that is not the session's is left alone.
    EditWindowRef other;
    roots_link(&other.root, ws_word(editrec_new()));
    EXPECT_EQ(ops.line_at(&other, 0), 0u);
    EXPECT_EQ(ops.object_at(&other, 3, 0), 0u);
    slot_release(&other.root.value);
    roots_unlink(&other.root);
    slot_release(&ref.root.value);
    roots_unlink(&ref.root);
    jwm_release_table();
}

// The session is row 0 of the window table (id 0, its record counted by the row), and the
// views read its own fields: log lines from the top to the rows shown and back.
TEST_F(SessInput, SessionIsRowZeroOfTheTable) {
    jwm_create_table();
    srec_set(rec, SR_WINDOW, 5);
    session_table_built();
    rec = session_record();
    ASSERT_EQ(jwm_state.count, 1);
    int32_t *v = jwm_row_values(0);
    EXPECT_EQ(jwm_row_of_record(rec), 0);
    EXPECT_EQ(v[WR_KIND], WINDOW_KIND_SESSION);
    EXPECT_EQ(v[WR_ID], 0);
    EXPECT_EQ(v[WR_NEXT], 0);
    EXPECT_EQ(v[WR_HWND], 5);
    EXPECT_EQ(rec[1], 2u);  // RootTable slot 17 and the row
    session_table_built();  // bound already: nothing more
    EXPECT_EQ(jwm_state.count, 1);
    for (int i = 0; i < 40; i++) write(U"x\r");  // 41 lines
    session_set_scroll(rec, 4);                   // scrolled back four lines
    srec_set(rec, SR_LEFT_COL, 2);
    // Line l from the top shows at row l - 7: the view holds lines 7 to 36.
    for (int row = 0; row < 30; row++) {
        EXPECT_EQ(jwm_row_to_line(5, row), row + 7);
        EXPECT_EQ(jwm_line_to_row(5, jwm_row_to_line(5, row)), row);
    }
    EXPECT_EQ(jwm_window_to_buffer_line(5, 40), 40);  // below the newest line: the newest line
    EXPECT_EQ(jwm_next_visible_line(5, 12), 13);
    int column = -1, line = -1;
    ASSERT_TRUE(jwm_window_to_buffer(5, 3, 0, &column, &line));
    EXPECT_EQ(column, 5);
    EXPECT_EQ(line, 7);
    jwm_release_table();
    srec_set(rec, SR_WINDOW, 0);
}

// With the development environment a )CLEAR or )LOAD closes the editors, parks the session and
// builds the table again with the session as row 0: the log, the history and the search and
// replace texts are the same afterwards.
TEST_F(SessInput, TableRebuiltWithTheSessionAfterClearAndLoad) {
    std::string dir = test_temp_dir("sessinput_ide");
    std::u32string name = std::u32string(dir.begin(), dir.end()) + U"/other";
    HarnessRun run = harness_run({u"x←⎕SAVE '" + std::u16string(dir.begin(), dir.end()) + u"/other'"});
    ASSERT_TRUE(run.errors.empty());
    rec = session_record();
    int32_t saved_mode = jedit_ide_mode;
    jedit_ide_mode = 1;
    srec_set(rec, SR_WINDOW, 9);  // the session's window, bound again after each
    jwm_create_table();
    session_table_built();
    jwm_set_search_str32(U"a.b", 0);
    jwm_set_replace_str32(U"cd");
    write(U"one\rtwo\r");
    edit(0, U"      b←2");
    session_enter(rec);
    for (int load = 0; load < 2; load++) {
        rec = session_record();
        wintest_open(WINDOW_KIND_EDITOR);
        wintest_open(WINDOW_KIND_EDITOR);
        ASSERT_EQ(jwm_state.count, 3);
        Word *newest = session_line_at(rec, 0);
        int64_t lines = srec_int(rec, SR_LINE_COUNT);
        if (load) ASSERT_EQ(ws_load_named(name.c_str()), 0);
        else ws_clear(0, 0);
        expect_survived(lines, newest, U"      b←2");
        ASSERT_NE(jwm_table(), nullptr) << load;
        EXPECT_EQ(jwm_state.count, 1) << load;  // the editors closed
        EXPECT_EQ(jwm_row_of_record(session_record()), 0) << load;
        EXPECT_EQ(jwm_row_values(0)[WR_ID], 0);
        EXPECT_EQ(jwm_row_values(0)[WR_HWND], 9);
        EXPECT_EQ(srec_int(session_record(), SR_WINDOW), 9);
        const char32_t *text = nullptr;
        ASSERT_EQ(jwm_get_search_text(&text), 3u);
        EXPECT_EQ(std::u32string(text, 3), U"a.b");
        ASSERT_EQ(jwm_get_replace_text(&text), 2u);
        EXPECT_EQ(std::u32string(text, 2), U"cd");
    }
    jwm_set_search_str32(nullptr, 0);
    jwm_set_replace_str32(nullptr);
    jwm_release_table();
    jedit_ide_mode = saved_mode;
    rec = session_record();
    srec_set(rec, SR_WINDOW, 0);
}

}  // namespace
