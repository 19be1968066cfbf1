// GUI events while the terminal session waits for its next line: a Timer's callback and a
// Button's Select callback run at the prompt with no ⎕DQ, what they write comes before the
// prompt, which is shown again, and an error in one is shown with its statement and the
// session reads its next line as before. The program runs on a pseudo-terminal read back
// through libvterm, on the virtual clock, so the timer is due the moment the session waits.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "childproc.h"
#include "testpaths.h"
#include "vtscreen.h"

namespace {

const int ROWS = 40, COLS = 80;

struct SessionEventsTerminal : ::testing::Test {
    VtScreen v;
    pid_t pid = -1;

    void TearDown() override {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        vtscreen_close(&v);
    }
    // The screen's rows, blanks at the ends dropped.
    std::vector<std::string> rows() {
        std::vector<std::string> out;
        for (int r = 0; r < ROWS; r++) out.push_back(vtscreen_row(&v, r));
        return out;
    }
    std::string screen() {
        std::string all;
        for (const std::string &r : rows()) all += r + "\n";
        return all;
    }
    bool until(const std::string &text) {
        return vtscreen_wait(&v, [&] { return screen().find(text) != std::string::npos; });
    }
    // Types a line and waits until its echo shows.
    void line(const std::string &text, const std::string &shows) {
        vtscreen_type(&v, text + "\r");
        ASSERT_TRUE(until(shows)) << screen();
    }
    void start() {
        ASSERT_TRUE(vtscreen_open(&v, ROWS, COLS));
        pid = vtscreen_spawn(&v, QUORVA_EXE, {}, {"TERM=xterm", "QUORVA_PRESENTER=none", "QUORVA_CLOCK=virtual"});
        close(v.slave);
        v.slave = -1;
    }
    // The prompt shown again below the last output, with the cursor after it.
    void expect_prompt_after(const std::string &output) {
        auto shown = [&] {
            VTermPos at = vtscreen_cursor(&v);
            return at.row > 0 && at.col == 6 && vtscreen_row(&v, at.row - 1).find(output) != std::string::npos;
        };
        EXPECT_TRUE(vtscreen_wait(&v, shown)) << screen();
        std::vector<std::string> r = rows();
        VTermPos at = vtscreen_cursor(&v);
        ASSERT_GT(at.row, 0);
        EXPECT_EQ(at.col, 6) << screen();
        EXPECT_EQ(r[(size_t)at.row], "") << screen();  // six blanks, dropped as trailing
        EXPECT_NE(r[(size_t)at.row - 1].find(output), std::string::npos) << screen();
    }
};

TEST_F(SessionEventsTerminal, EventsRunAtThePromptAndThePromptComesBack) {
    start();
    ASSERT_TRUE(vtscreen_wait(&v, [&] { return vtscreen_cursor(&v).col == 6; })) << screen();  // the first prompt
    line("'F'⎕WC'Form' ⋄ n←0", "n←0");
    line("tick←{n+←1 ⋄ ⎕←'tick ',⍕n ⋄ n=3:'F.T'⎕WS'Active' 0 ⋄ 0}", "tick←");
    // The Timer's callback runs three times while the session waits, with no ⎕DQ.
    line("'F.T'⎕WC'Timer' ('Interval' 100) ('Event' 'Timer' 'tick')", "'F.T'⎕WC");
    ASSERT_TRUE(until("tick 3")) << screen();
    std::string s = screen();
    EXPECT_LT(s.find("tick 1"), s.find("tick 2"));
    EXPECT_LT(s.find("tick 2"), s.find("tick 3"));
    expect_prompt_after("tick 3");
    // A Button's Select callback, its event queued by the line before.
    line("cb←{⎕←'clicked'} ⋄ 'F.B'⎕WC'Button' 'Go' ('Event' 'Select' 'cb')", "'F.B'⎕WC");
    line("⎕NQ'F.B' 'Select'", "clicked");
    expect_prompt_after("clicked");
    // An error in a callback: the message, the statement and its caret, then the prompt; the
    // session reads on.
    line("bad←{÷0} ⋄ 'F.B'⎕WS'Event' 'Select' 'bad'", "'bad'");
    line("⎕NQ'F.B' 'Select'", "Divide by zero");
    ASSERT_TRUE(until("∧")) << screen();
    s = screen();
    size_t error = s.find("DOMAIN ERROR: Divide by zero\n");
    ASSERT_NE(error, std::string::npos) << s;
    EXPECT_EQ(s.find("      bad←{÷0}", error), s.find('\n', error) + 1) << "the statement below the message:\n" << s;
    expect_prompt_after("∧");
    line("2+3", "5");
    line(")SI", ")SI");
    expect_prompt_after(")SI");  // nothing suspended
}

}  // namespace
