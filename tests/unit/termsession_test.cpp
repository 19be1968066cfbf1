// The session on a terminal: quorva run on a pseudo-terminal, keys typed as a terminal sends
// them, the screen read back through libvterm. Line editing at the cursor, the history, Tab
// completion, the interrupt and end-of-input keys, long lines and a resize, pasted text, the
// line's limit, and the terminal's modes on every way out.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "testfiles.h"
#include "testpaths.h"
#include "vtscreen.h"

namespace {

// A line's rows at a width, trailing blanks gone (as vtscreen_row reads them).
std::vector<std::string> wrap(const std::u32string &t, int cols) {
    std::vector<std::string> rows;
    for (size_t k = 0; k < t.size(); k += (size_t)cols) {
        std::string r = utf8_of(t.substr(k, (size_t)cols));
        r.erase(r.find_last_not_of(' ') + 1);
        rows.push_back(r);
    }
    return rows;
}

struct TermSession : ::testing::Test {
    VtScreen vt;
    pid_t pid = -1;
    int status = -1;

    void start(int rows, int cols, std::vector<std::string> env = {}) {
        ASSERT_TRUE(vtscreen_open(&vt, rows, cols));
        static std::string home = test_temp_dir("termsession_");
        env.insert(env.begin(), {"TERM=xterm", "QUORVA_PRESENTER=none", "HOME=" + home});
        pid = vtscreen_spawn(&vt, QUORVA_EXE, {}, env, home);
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(prompt()) << screen();
    }
    void TearDown() override {
        if (pid > 0 && !exited()) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        vtscreen_close(&vt);
    }
    std::string screen() {
        int rows, cols;
        vterm_get_size(vt.vt, &rows, &cols);
        std::string s;
        for (int r = 0; r < rows; r++) s += "|" + vtscreen_row(&vt, r) + "\n";
        return s;
    }
    int row() { return vtscreen_cursor(&vt).row; }
    int col() { return vtscreen_cursor(&vt).col; }
    std::string line(int delta = 0) { return vtscreen_row(&vt, row() + delta); }
    // The line editor reads: line input off (it is switched after the prompt is written).
    bool reading() {
        struct termios t;
        return tcgetattr(vt.master, &t) == 0 && !(t.c_lflag & ICANON);
    }
    // An empty prompt with the cursor after it, and the editor reading.
    bool prompt() {
        return vtscreen_wait(&vt, [&] { return col() == 6 && line().empty() && reading(); });
    }
    // Types keys; true once the cursor's row shows text and the cursor is at column col.
    bool typed(const std::string &keys, const std::string &text, int at = -1) {
        vtscreen_type(&vt, keys);
        return vtscreen_wait(&vt, [&] { return line() == text && (at < 0 || col() == at); });
    }
    // Enter; true once the result rows stand above a new empty prompt.
    bool entered(const std::vector<std::string> &result) {
        vtscreen_type(&vt, "\r");
        return vtscreen_wait(&vt, [&] {
            if (col() != 6 || !line().empty() || row() < (int)result.size() || !reading()) return false;
            for (size_t k = 0; k < result.size(); k++)
                if (line(-(int)(result.size() - k)) != result[k]) return false;
            return true;
        });
    }
    bool exited() {
        if (pid <= 0) return true;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            return true;
        }
        return false;
    }
    bool ends() { return vtscreen_wait(&vt, [&] { return exited(); }); }
    // After a screen read the session writes its prompt where the read left the cursor: row and
    // column of the prompt's end.
    bool prompt_at(int r, int c) {
        return vtscreen_wait(&vt, [&] { return reading() && row() == r && col() == c; });
    }
};

// Each line is typed with its edits, shown as edited, and run whole wherever the cursor is.
TEST_F(TermSession, KeysEditTheLineAtTheCursor) {
    start(24, 80);
    struct Case {
        const char *keys;
        const char *shown;
        int col;
        const char *result;
    } cases[] = {
        {"1+2\x1b[D\x1b[D" "0", "      10+2", 8, "12"},                   // Left twice, typed between
        {"2×3\x1bOH4", "      42×3", 7, "126"},                             // Home (keypad form)
        {"10-\x1b[H\x1b[F3", "      10-3", 10, "7"},                      // Home, then End
        {"1+23\x7f" "4", "      1+24", 10, "25"},                           // Backspace
        {"1+23\x1b[D\x1b[D\x1b[3~", "      1+3", 8, "4"},                  // Delete under the cursor
        {"ab←1⋄cd←20⋄ab+cd\x1b[1;5D" "10×", "      ab←1⋄cd←20⋄ab+10×cd", 23, "201"},  // Ctrl-Left
        {"2 3\x1b[H\x1b[1;5C×4", "      2×4 3", 9, "8 6"},               // Ctrl-Right
        {"123\x1b[D\x1b[D\x1b[2~" "9", "      193", 8, "193"},              // Insert: overtype
        {"⍴'⍺⍵⍳'", "      ⍴'⍺⍵⍳'", 12, "3"},                               // characters whole
        {"1+\x1b[99~" "1", "      1+1", 9, "2"},                           // an undescribed key dropped
        {"⎕UCS'\xff'", "      ⎕UCS'\xef\xbf\xbd'", 13, "65533"},           // an invalid byte
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(typed(c.keys, c.shown, c.col)) << c.shown << "\n" << screen();
        ASSERT_TRUE(entered({c.result})) << c.shown << "\n" << screen();
    }
}

// Up and Down step through the lines entered; an edited recall runs as edited and is kept.
// A screen read on the terminal typing into two fields whose contents are one literal of the
// line: each field gets its own copy (the copy once wrote past its block: system error 999).
TEST_F(TermSession, AScreenReadTypesIntoFieldsSharingOneLiteral) {
    start(24, 80);
    vtscreen_type(&vt, "⎕SM←2 7⍴'    ' 2 1 0 0 0 0 '    ' 4 1 0 0 0 0\r");
    ASSERT_TRUE(prompt()) << screen();
    vtscreen_type(&vt, "r←⎕SR 1 2\r");
    ASSERT_TRUE(vtscreen_wait(&vt, [&] { return row() == 1 && col() == 0; })) << screen();
    vtscreen_type(&vt, "ab\tcd\r");
    ASSERT_TRUE(prompt_at(3, 8)) << screen();  // after "cd" on the second field's row
    vtscreen_type(&vt, "'got:',⍕⎕SM[;1] r[1 6]\r");
    EXPECT_TRUE(vtscreen_wait(&vt, [&] { return screen().find("got:  ab    cd     2  1 1") != std::string::npos; }))
        << screen();
}

TEST_F(TermSession, HistoryRecallsAndKeepsEditedLines) {
    start(24, 80);
    ASSERT_TRUE(typed("⍳3", "      ⍳3"));
    ASSERT_TRUE(entered({"1 2 3"}));
    ASSERT_TRUE(typed("2×5", "      2×5"));
    ASSERT_TRUE(entered({"10"}));
    ASSERT_TRUE(typed("7", "      7"));
    ASSERT_TRUE(typed("\x1b[A", "      2×5", 9)) << screen();
    ASSERT_TRUE(typed("\x1b[A", "      ⍳3", 8)) << screen();
    ASSERT_TRUE(typed("\x1b[A", "      ⍳3", 8)) << "the oldest stays";
    ASSERT_TRUE(typed("\x1b[B", "      2×5", 9));
    ASSERT_TRUE(typed("\x1b[B", "      7", 7)) << "the line being typed comes back";
    ASSERT_TRUE(typed("\x1b[A\x7f" "9", "      2×9", 9));
    ASSERT_TRUE(entered({"18"}));
    ASSERT_TRUE(typed("\x1b[A", "      2×9")) << "the edited line is the newest";
    ASSERT_TRUE(typed("\x1b[A", "      2×5"));
    ASSERT_TRUE(entered({"10"}));
}

// Tab: one candidate is typed; several are listed below the line, which is shown again.
TEST_F(TermSession, TabCompletesThroughAutocomplete) {
    start(24, 80);
    ASSERT_TRUE(typed("zebra←1⋄alpha←2⋄alphabet←3", "      zebra←1⋄alpha←2⋄alphabet←3"));
    ASSERT_TRUE(entered({}));
    ASSERT_TRUE(typed("1+ze\t", "      1+zebra", 13));
    ASSERT_TRUE(entered({"2"}));
    vtscreen_type(&vt, "al\t");
    ASSERT_TRUE(vtscreen_wait(&vt, [&] { return line() == "      al" && line(-1) == "alpha  alphabet"; })) << screen();
    ASSERT_TRUE(typed("pha\t", "      alphabet"));
    ASSERT_TRUE(entered({"3"}));
    ASSERT_TRUE(typed(")CLE\t", "      )CLEAR"));
    ASSERT_TRUE(typed("\x7f\x7f\x7f\x7f\x7f\x7f⎕AV\t", "      ⎕AVU", 10)) << screen();
}

// Ctrl-C clears the line at the prompt, and stops a running line with INTERRUPT. Ctrl-D on an
// empty line ends the session as the end of input does; on a line with text it does nothing.
TEST_F(TermSession, InterruptAndEndOfInputKeys) {
    start(24, 80);
    ASSERT_TRUE(typed("1+", "      1+"));
    ASSERT_TRUE(typed("\x03", "", 6)) << screen();
    ASSERT_TRUE(typed("2+2", "      2+2"));
    ASSERT_TRUE(entered({"4"})) << screen();
    // A running line: the interrupt stops it (a weak one, at its next dfn call) and the
    // session goes on.
    ASSERT_TRUE(typed("{⍵+1}⍣{0}0", "      {⍵+1}⍣{0}0"));
    vtscreen_type(&vt, "\r");
    ASSERT_TRUE(vtscreen_wait(&vt, [&] { return row() > 0 && line(-1) == "      {⍵+1}⍣{0}0" && col() == 0; }));
    vtscreen_type(&vt, "\x03");
    ASSERT_TRUE(prompt()) << screen();
    ASSERT_TRUE(typed("⎕EN", "      ⎕EN"));
    ASSERT_TRUE(entered({"1002"}));
    ASSERT_TRUE(typed("1\x04", "      1")) << "Ctrl-D on a line with text";
    ASSERT_TRUE(typed("\x7f\x04", ""));
    ASSERT_TRUE(ends()) << screen();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
}

// A line longer than the terminal wraps and edits in place; a resize draws it at the new width
// and, with auto_pw, sets ⎕PW from it.
TEST_F(TermSession, LongLinesWrapAndAResizeRedraws) {
    start(24, 40, {"auto_pw=1"});
    std::u32string text = U"      ⍴'" + std::u32string(50, U'a') + U"'";
    vtscreen_type(&vt, "⍴'" + std::string(50, 'a') + "'");
    // The rows of the line at a width, the last first.
    auto shows = [&](const std::u32string &t, int cols, int at) {
        std::vector<std::string> rows = wrap(t, cols);
        for (size_t k = 0; k < rows.size(); k++)
            if (line(-(int)k) != rows[rows.size() - 1 - k]) return false;
        return col() == at % cols && row() >= (int)rows.size() - 1;
    };
    ASSERT_TRUE(vtscreen_wait(&vt, [&] { return shows(text, 40, 59); })) << screen();
    // Back into the first row, a character typed there: both rows change.
    std::string left;
    for (int k = 0; k < 22; k++) left += "\x1b[D";
    vtscreen_type(&vt, left + "b");
    text.insert(37, 1, U'b');
    ASSERT_TRUE(vtscreen_wait(&vt, [&] { return line() == utf8_of(text.substr(0, 40)) && col() == 38; })) << screen();
    EXPECT_EQ(line(1), utf8_of(text.substr(40)));
    vtscreen_resize(&vt, 24, 30);  // the terminal tells its foreground programs (SIGWINCH)
    ASSERT_TRUE(vtscreen_wait(&vt, [&] {
        return line() == utf8_of(text.substr(30, 30)) && line(-1) == utf8_of(text.substr(0, 30)) && col() == 8;
    })) << screen();
    EXPECT_EQ(line(1), "") << "nothing left of the old rows";
    ASSERT_TRUE(entered({"51"})) << screen();
    vtscreen_resize(&vt, 24, 50);
    ASSERT_TRUE(typed("⎕PW", "      ⎕PW"));
    ASSERT_TRUE(entered({"50"})) << screen();
}

// Pasted text goes in whole: each line end ends a line, and what follows runs next.
TEST_F(TermSession, PastedLinesRunInTurn) {
    start(24, 80);
    vtscreen_type(&vt, "\x1b[200~a←3\rb←4\r\x1b[201~");
    ASSERT_TRUE(prompt());
    ASSERT_TRUE(typed("a+b", "      a+b"));
    ASSERT_TRUE(entered({"7"})) << screen();
    vtscreen_type(&vt, "\x1b[200~2+2\r\n3+3");
    ASSERT_TRUE(vtscreen_wait(&vt, [&] { return line() == "      3+3" && line(-1) == "4"; })) << screen();
    ASSERT_TRUE(typed("\x1b[201~+1", "      3+3+1"));
    ASSERT_TRUE(entered({"7"}));
}

// At the line's limit of 2048 characters a further character is refused with the bell.
TEST_F(TermSession, TheLineLimitRings) {
    start(24, 80);
    std::string text = "⍴'" + std::string(2039, 'x') + "'";  // 2048 with the prompt
    vtscreen_type(&vt, "\x1b[200~" + text + "\x1b[201~");
    ASSERT_TRUE(vtscreen_wait(&vt, [&] { return line() == std::string(2048 % 80, 'x').replace(2048 % 80 - 1, 1, "'"); }))
        << screen();
    size_t before = vt.written.size();
    vtscreen_type(&vt, "y");
    ASSERT_TRUE(vtscreen_wait(&vt, [&] { return vt.written.find('\a', before) != std::string::npos; }));
    ASSERT_TRUE(entered({"2039"})) << screen();
}

// The modes the terminal had at start are back however the session ends: )OFF, the end of
// input, a hang-up, SIGTERM, a crash. Line mode's keypad and paste modes are left too.
TEST_F(TermSession, ModesRestoredOnEveryWayOut) {
    struct Way {
        const char *name;
        int signo;
        const char *typed;
        int code;
    } ways[] = {{")OFF", 0, ")OFF\r", 0},   {"Ctrl-D", 0, "\x04", 2},  {"hang-up", SIGHUP, nullptr, 2},
                {"SIGTERM", SIGTERM, nullptr, 2}, {"crash", SIGSEGV, nullptr, 3}};
    for (const Way &w : ways) {
        start(24, 80);
        struct termios during;
        ASSERT_EQ(tcgetattr(vt.master, &during), 0);
        EXPECT_FALSE(during.c_lflag & ICANON) << w.name;
        size_t before = vt.written.size();
        if (w.typed) vtscreen_type(&vt, w.typed);
        else kill(pid, w.signo);
        ASSERT_TRUE(ends()) << w.name << "\n" << screen();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == w.code) << w.name << " " << status;
        vtscreen_pump(&vt);
        struct termios after;
        ASSERT_EQ(tcgetattr(vt.master, &after), 0);
        EXPECT_TRUE(after.c_lflag & ICANON) << w.name;
        EXPECT_TRUE(after.c_lflag & ECHO) << w.name;
        EXPECT_NE(vt.written.find("\x1b[?2004l", before), std::string::npos) << w.name;
        vtscreen_close(&vt);
    }
}

// A GUI event that writes while a line is being typed: its output follows what the row showed,
// the line is drawn again below it with the cursor where it was, and editing goes on.
TEST_F(TermSession, OutputOfAnEventWhileTypingKeepsTheLine) {
    start(24, 80, {"QUORVA_CLOCK=virtual"});
    ASSERT_TRUE(typed("tick←{⎕←'tick' ⋄ 'T'⎕WS'Active' 0}", "      tick←{⎕←'tick' ⋄ 'T'⎕WS'Active' 0}"));
    ASSERT_TRUE(entered({}));
    // The keys of the next line come with the line that starts the timer, whose event runs in
    // one of the reader's waits.
    vtscreen_type(&vt, "'T'⎕WC'Timer' ('Interval' 100) ('Event' 'Timer' 'tick')\r1+2");
    // The event has run when a row above the line shows its output (the row of the Timer's
    // line names tick too, so it does not count).
    ASSERT_TRUE(vtscreen_wait(&vt, [&] {
        const std::string above = line(-1);
        return line() == "      1+2" && col() == 9 && above.find("tick") != std::string::npos &&
               above.find("Timer") == std::string::npos && reading();
    })) << screen();
    ASSERT_TRUE(typed("\x1b[D" "0", "      1+02", 9)) << screen();
    ASSERT_TRUE(entered({"3"})) << screen();
}

// ⎕ read for a value: ⎕: on a row of its own, the line typed under it at the indent; its value
// is taken, an error in it asks again, → leaves.
TEST_F(TermSession, AQuadReadPromptsAndTakesTheLinesValue) {
    start(24, 80);
    const struct {
        const char *line;
        std::vector<std::string> shown;
    } steps[] = {
        {"B←⎕", {"⎕:"}},
        {"2+3", {}},
        {"B", {"5"}},
        {"C←⎕", {"⎕:"}},
        {"1÷0", {"DOMAIN ERROR: Divide by zero", "      1÷0", "       ∧", "⎕:"}},
        {"→", {}},
        {"⍴⎕LC", {"0"}},
    };
    for (const auto &step : steps) {
        ASSERT_TRUE(typed(step.line, std::string("      ") + step.line)) << screen();
        ASSERT_TRUE(entered(step.shown)) << step.line << "\n" << screen();
    }
}

// The ∇ editor's line edit: under line 1 shown by [1⎕7], digits open blanks in the line, which
// comes back pre-typed with the cursor in the first gap. What is typed there fills the blanks
// as the console reader would, the rest of the line staying where it was (the line editor
// inserts: the blanks stood after what was typed, inside the quotes); typed past a gap's end,
// the rest moves on; a gap reached with the cursor keys fills the same way.
TEST_F(TermSession, TheDelEditorsLineEditTypesIntoTheBlanksItOpened) {
    start(24, 80);
    auto shows = [&](const std::string &keys, const std::string &text, int at, const char *above = nullptr) {
        vtscreen_type(&vt, keys);
        return vtscreen_wait(&vt, [&] {
            return reading() && line() == text && col() == at && (!above || line(-1) == above);
        });
    };
    ASSERT_TRUE(shows("∇r←f\r", "[1]", 5)) << screen();
    ASSERT_TRUE(shows("r←'abcd'\r", "[2]", 5)) << screen();
    ASSERT_TRUE(shows("∇\r", "", 6, "[2]  ∇")) << screen();
    ASSERT_TRUE(shows("∇f[1⎕7]\r", "", 6, "[1]  r←'abcd'")) << screen();
    ASSERT_TRUE(shows("  2 1\r", "[1]  r←'  ab cd'", 8)) << screen();
    ASSERT_TRUE(shows("XYZ", "[1]  r←'XYZab cd'", 11)) << screen();
    ASSERT_TRUE(shows("\x1b[C\x1b[CQ", "[1]  r←'XYZabQcd'", 14)) << screen();
    ASSERT_TRUE(shows("\r", "[2]", 5)) << screen();
    ASSERT_TRUE(shows("∇\r", "", 6, "[2]  ∇")) << screen();
    ASSERT_TRUE(typed("⎕CR'f'", "      ⎕CR'f'")) << screen();
    ASSERT_TRUE(entered({"r←f", "r←'XYZabQcd'"})) << screen();
}

// A report for the developer marked to be echoed shows on the terminal, where there is no Status
// window: a .NET export refused because the workspace cannot be saved clean (a variable holds
// a .NET object) says why above its DOMAIN ERROR.
TEST_F(TermSession, ARefusedExportShowsTheSavesReason) {
    std::string exe = QUORVA_EXE;
    if (access((exe.substr(0, exe.rfind('/')) + "/bridge160-64_unicode.so").c_str(), R_OK) != 0)
        GTEST_SKIP() << "no .NET bridge beside the program";
    start(24, 100);
    const char *lines[] = {"⎕USING←'System' 'System.Data,System.Data.dll'", "b←(⎕NEW DataTable)⎕WG'Base'",
                           "⎕FIX ':Class Cell' '∇ r←Get' ':Access Public' 'r←42' '∇' ':EndClass'"};
    for (const char *l : lines) {
        ASSERT_TRUE(typed(l, std::string("      ") + l)) << screen();
        ASSERT_TRUE(entered({})) << screen();
    }
    ASSERT_TRUE(typed("2100⌶⍬", "      2100⌶⍬"));
    ASSERT_TRUE(entered({"1"})) << screen();
    ASSERT_TRUE(typed("2 ⎕NQ 'Cell' 'SetMethodInfo' 'Get' (,⊂'Public') 'Int32'", "      2 ⎕NQ 'Cell' 'SetMethodInfo' 'Get' (,⊂'Public') 'Int32'"));
    ASSERT_TRUE(entered({"1"})) << screen();
    ASSERT_TRUE(typed("2 ⎕NQ '.' 800 'Cell.dll' 'Library'", "      2 ⎕NQ '.' 800 'Cell.dll' 'Library'"));
    ASSERT_TRUE(entered({"Could not save workspace to temporary file: NONCE ERROR", "DOMAIN ERROR",
                         "      2 ⎕NQ'.' 800 'Cell.dll' 'Library'", "        ∧"}))
        << screen();
}

// ---- The editor on the terminal ----

// The screen's rows from the top, trailing blank rows gone.
std::vector<std::string> rows_of(TermSession *t) {
    int rows, cols;
    vterm_get_size(t->vt.vt, &rows, &cols);
    std::vector<std::string> out;
    for (int r = 0; r < rows; r++) out.push_back(vtscreen_row(&t->vt, r));
    while (!out.empty() && out.back().empty()) out.pop_back();
    return out;
}

struct TermEdit : TermSession {
    // Waits until the editor shows the lines (from the top, the status row apart) and its status
    // row begins with status.
    bool edits(const std::vector<std::string> &lines, const std::string &status = "") {
        return vtscreen_wait(&vt, [&] {
            int rows, cols;
            vterm_get_size(vt.vt, &rows, &cols);
            for (size_t k = 0; k < lines.size(); k++)
                if (vtscreen_row(&vt, (int)k) != lines[k]) return false;
            if (vtscreen_row(&vt, (int)lines.size()) != "") return false;
            return vtscreen_row(&vt, rows - 1).rfind(status, 0) == 0;
        });
    }
    bool back_in_session(const std::vector<std::string> &before) {
        return vtscreen_wait(&vt, [&] {
            std::vector<std::string> now = rows_of(this);
            return now.size() >= before.size() && std::equal(before.begin(), before.end(), now.begin()) && reading() &&
                   col() == 6 && line().empty();
        });
    }
};

// )ED of a new name: an empty function, full-screen; typed, fixed by Escape, and the session's
// screen back as it was.
TEST_F(TermEdit, ANewNameOpensAnEmptyFunction) {
    start(24, 80);
    ASSERT_TRUE(typed("1+1", "      1+1"));
    ASSERT_TRUE(entered({"2"}));
    std::vector<std::string> before = rows_of(this);
    vtscreen_type(&vt, ")ED fn\r");
    ASSERT_TRUE(edits({"  fn"}, "fn  [1,3]")) << screen();
    EXPECT_NE(vt.written.find("\x1b[?1049h"), std::string::npos) << "the alternate screen";
    vtscreen_type(&vt, "\x7f\x7fr←fn\rr←6×7");
    ASSERT_TRUE(edits({"  r←fn", "  r←6×7"}, "fn  [2,6]")) << screen();
    vtscreen_type(&vt, "\x1b");
    before.push_back("      )ED fn");
    ASSERT_TRUE(back_in_session(before)) << screen();
    ASSERT_TRUE(typed("fn", "      fn"));
    ASSERT_TRUE(entered({"42"}));
}

// The editor's own keys: moves, a line deleted (Ctrl+Delete) and back (Ctrl+Z), a line opened
// (Enter), typing; a resize draws the editor at the new size.
TEST_F(TermEdit, MovesLinesAndUndo) {
    start(24, 80);
    ASSERT_TRUE(typed("⎕FX 'r←f' 'r←1' 'r←2'", "      ⎕FX 'r←f' 'r←1' 'r←2'"));
    ASSERT_TRUE(entered({"f"}));
    vtscreen_type(&vt, ")ED f\r");
    ASSERT_TRUE(edits({"  r←f", "  r←1", "  r←2"}, "f  [1,1]")) << screen();
    vtscreen_type(&vt, "\x1b[B\x1b[3;5~");
    ASSERT_TRUE(edits({"  r←f", "  r←2"}, "f  [2,1]")) << screen();
    vtscreen_type(&vt, "\x1a");
    ASSERT_TRUE(edits({"  r←f", "  r←1", "  r←2"})) << screen();
    vtscreen_type(&vt, "\x1b[B\x1b[F" "0\x1b[D\x1b[D\x1b[D+");
    ASSERT_TRUE(edits({"  r←f", "  r←1", "  r+←20"}, "f  [3,3]")) << screen();
    vtscreen_type(&vt, "\x1b[A\x1b[F\rr←r×2");
    ASSERT_TRUE(edits({"  r←f", "  r←1", "  r←r×2", "  r+←20"}, "f  [3,6]")) << screen();
    vtscreen_resize(&vt, 10, 40);
    ASSERT_TRUE(vtscreen_wait(&vt, [&] { return vtscreen_row(&vt, 9) == "f  [3,6]" && vtscreen_row(&vt, 2) == "  r←r×2"; }))
        << screen();
    vtscreen_type(&vt, "\x1b");
    ASSERT_TRUE(prompt()) << screen();
    ASSERT_TRUE(typed("f", "      f"));
    ASSERT_TRUE(entered({"22"})) << screen();
}

// A variable edits as its text form; a namespace script as its script.
TEST_F(TermEdit, VariablesAndScriptsEditAsText) {
    start(24, 80);
    ASSERT_TRUE(typed("v←'abc' ⋄ w←'ab' 'cd'", "      v←'abc' ⋄ w←'ab' 'cd'"));
    ASSERT_TRUE(entered({}));
    vtscreen_type(&vt, ")ED v\r");
    ASSERT_TRUE(edits({"abc"}, "v")) << screen();
    vtscreen_type(&vt, "\x1b[F" "d\x1b");
    ASSERT_TRUE(prompt()) << screen();
    vtscreen_type(&vt, ")ED w\r");
    ASSERT_TRUE(edits({"ab", "cd"}, "w")) << screen();
    vtscreen_type(&vt, "\x1b[B\x1b[F" "e\x1b");
    ASSERT_TRUE(prompt()) << screen();
    ASSERT_TRUE(typed("v ⋄ ⍴¨w ⋄ ⊃⌽w", "      v ⋄ ⍴¨w ⋄ ⊃⌽w"));
    ASSERT_TRUE(entered({"abcd", " 2  3", "cde"})) << screen();
    ASSERT_TRUE(typed("⎕FIX ':Namespace ns' 'x←1' ':EndNamespace'", "      ⎕FIX ':Namespace ns' 'x←1' ':EndNamespace'"));
    ASSERT_TRUE(entered({}));
    vtscreen_type(&vt, ")ED ns\r");
    ASSERT_TRUE(edits({"      :Namespace ns", "      x←1", "      :EndNamespace"}, "ns")) << screen();
    vtscreen_type(&vt, "\x1b[B\x1b[F" "0\x1b");
    ASSERT_TRUE(prompt()) << screen();
    ASSERT_TRUE(typed("ns.x", "      ns.x"));
    ASSERT_TRUE(entered({"10"})) << screen();
}

// A fix that fails shows its message on the status row and the edit stays open; Shift+Escape
// closes without fixing.
TEST_F(TermEdit, AFixErrorKeepsTheEditOpenAndShiftEscapeQuits) {
    start(24, 80);
    vtscreen_type(&vt, ")ED g\r");
    ASSERT_TRUE(edits({"  g"}, "g")) << screen();
    vtscreen_type(&vt, "\x7f" "1+\x1b");
    ASSERT_TRUE(edits({"  1+"}, "Cannot fix object without a name")) << screen();
    vtscreen_type(&vt, "\x1b[C");
    ASSERT_TRUE(edits({"  1+"}, "g")) << "the message goes with the next key";
    vtscreen_type(&vt, "\x1b[27;2u");
    ASSERT_TRUE(prompt()) << screen();
    ASSERT_TRUE(typed("⎕NC'g'", "      ⎕NC'g'"));
    ASSERT_TRUE(entered({"0"}));
    // An existing function quit unchanged; ⎕ED from immediate execution waits as )ED does.
    ASSERT_TRUE(typed("⎕FX 'r←h' 'r←5'", "      ⎕FX 'r←h' 'r←5'"));
    ASSERT_TRUE(entered({"h"}));
    vtscreen_type(&vt, "⎕ED 'h'\r");
    ASSERT_TRUE(edits({"  r←h", "  r←5"}, "h")) << screen();
    vtscreen_type(&vt, "\x1b[B\x1b[F" "5\x1b[27;2;27~");
    ASSERT_TRUE(prompt()) << screen();
    ASSERT_TRUE(typed("h", "      h"));
    ASSERT_TRUE(entered({"5"}));
}

}  // namespace
