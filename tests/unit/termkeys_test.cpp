// Terminal keys decoded through terminfo: the keys of a description, the forms every terminal
// shares, the lone Escape, paste markers, undescribed sequences and UTF-8.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <termios.h>

#include "host/system/terminal.h"
#include "host/system/termkeys.h"
#include "host/window/dlgnav.h"
#include "host/window/keyboard.h"
#include "host/window/msgloop.h"
#include "host/window/qwin_test.h"
#include "vtscreen.h"

namespace {

const int32_t S = HOTKEYF_SHIFT, C = HOTKEYF_CONTROL, A = HOTKEYF_ALT;

struct TermKeys : ::testing::Test {
    void SetUp() override { ASSERT_STREQ(termkeys_load("xterm"), "xterm"); }
    void TearDown() override { termkeys_load("xterm"); }
    // Decodes the whole string as one event; the bytes taken in *used.
    static TermEvent one(const std::string &bytes, bool settled = true, size_t *used = nullptr) {
        TermEvent e;
        size_t k = termkeys_decode(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), settled, &e);
        if (used) *used = k;
        return e;
    }
};

struct KeyCase {
    const char *bytes;
    int32_t vk, mods;
    char32_t ch;
};

TEST_F(TermKeys, KeysOfTheDescription) {
    const KeyCase cases[] = {
        // The cursor keys in the keypad's form and the normal one.
        {"\x1bOA", VK_UP, 0, 0}, {"\x1b[A", VK_UP, 0, 0}, {"\x1b[B", VK_DOWN, 0, 0}, {"\x1bOC", VK_RIGHT, 0, 0},
        {"\x1b[D", VK_LEFT, 0, 0}, {"\x1bOH", VK_HOME, 0, 0}, {"\x1b[F", VK_END, 0, 0},
        {"\x1b[2~", VK_INSERT, 0, 0}, {"\x1b[3~", VK_DELETE, 0, 0}, {"\x1b[5~", VK_PRIOR, 0, 0},
        {"\x1b[6~", VK_NEXT, 0, 0}, {"\x1bOM", VK_RETURN, 0, 0}, {"\x1b[Z", VK_TAB, S, 0},
        {"\x1bOP", VK_F1, 0, 0}, {"\x1b[15~", VK_F1 + 4, 0, 0}, {"\x1b[24~", VK_F12, 0, 0},
        // Modified keys.
        {"\x1b[1;2P", VK_F1, S, 0}, {"\x1b[15;5~", VK_F1 + 4, C, 0}, {"\x1b[1;3R", VK_F1 + 2, A, 0},
        {"\x1b[1;5A", VK_UP, C, 0}, {"\x1b[1;5D", VK_LEFT, C, 0}, {"\x1b[1;5C", VK_RIGHT, C, 0},
        {"\x1b[1;3D", VK_LEFT, A, 0}, {"\x1b[1;6C", VK_RIGHT, C | S, 0}, {"\x1b[1;2H", VK_HOME, S, 0},
        {"\x1b[3;5~", VK_DELETE, C, 0}, {"\x1b[1;7F", VK_END, C | A, 0},
        // The forms of the byte stream: controls, Alt, the CSI u and modify-other-keys forms.
        {"\r", VK_RETURN, 0, 0}, {"\n", VK_RETURN, 0, 0}, {"\t", VK_TAB, 0, 0}, {"\x7f", VK_BACK, 0, 0},
        {"\x08", VK_BACK, 0, 0}, {"\x04", 'D', C, 0}, {"\x01", 'A', C, 0}, {"\x1b", VK_ESCAPE, 0, 0},
        {"\x1bx", 'X', A, U'x'}, {"\x1b\x7f", VK_BACK, A, 0}, {"\x1b[27;2u", VK_ESCAPE, S, 0},
        {"\x1b[97;5u", 'A', C, U'a'}, {"\x1b[27;2;27~", VK_ESCAPE, S, 0},
        // Characters, one whatever its length.
        {"a", 0, 0, U'a'}, {"\xe2\x8d\xb3", 0, 0, U'⍳'}, {"\xf0\x9d\x90\x80", 0, 0, U'\U0001D400'},
    };
    for (const KeyCase &k : cases) {
        size_t used;
        TermEvent e = one(k.bytes, true, &used);
        EXPECT_EQ(e.kind, TE_KEY) << k.bytes + 1;
        EXPECT_EQ(used, strlen(k.bytes)) << k.bytes + 1;
        EXPECT_EQ(e.vk, k.vk) << k.bytes + 1;
        EXPECT_EQ(e.mods, k.mods) << k.bytes + 1;
        EXPECT_EQ(e.ch, k.ch) << k.bytes + 1;
    }
}

// The description decides: a sequence one terminal sends for a key means nothing to another.
TEST_F(TermKeys, AnotherDescriptionAnotherKeys) {
    ASSERT_STREQ(termkeys_load("linux"), "linux");
    EXPECT_EQ(one("\x1b[[A").vk, VK_F1);
    EXPECT_EQ(one("\x1b[1~").vk, VK_HOME);
    EXPECT_EQ(one("\x1b[A").vk, VK_UP);
    ASSERT_STREQ(termkeys_load("xterm"), "xterm");
    size_t used;
    EXPECT_EQ(one("\x1b[[A", true, &used).kind, TE_DROPPED);
    EXPECT_EQ(used, 3u) << "the sequence ends at its final byte; the A is typed next";
    EXPECT_EQ(one("\x1b[1~").kind, TE_DROPPED);
    // A name terminfo does not know: the xterm description.
    EXPECT_STREQ(termkeys_load("no-such-terminal-here"), "xterm");
    EXPECT_EQ(one("\x1bOP").vk, VK_F1);
    // A description that has no keys: none are decoded, and nothing moves the cursor.
    EXPECT_STREQ(termkeys_load("dumb"), "dumb");
    EXPECT_EQ(one("\x1bOA").kind, TE_DROPPED);
    EXPECT_TRUE(term_caps.cuu1.empty());
}

// The start of a sequence waits for the rest; once nothing more comes it is Escape, or dropped.
TEST_F(TermKeys, LoneEscapeAndUnfinishedSequences) {
    size_t used = 9;
    EXPECT_EQ(one("\x1b", false, &used).kind, TE_NEED_MORE);
    EXPECT_EQ(used, 0u);
    EXPECT_EQ(one("\x1b[1;5", false).kind, TE_NEED_MORE);
    EXPECT_EQ(one("\x1b[1;5", true, &used).kind, TE_DROPPED);
    EXPECT_EQ(used, 5u);
    EXPECT_EQ(one("\xe2\x8d", false).kind, TE_NEED_MORE);
    TermEvent e = one("\xe2\x8d", true, &used);
    EXPECT_EQ(e.ch, U'\uFFFD');
    EXPECT_EQ(used, 2u);
    // Two keys at once: the first is taken alone.
    EXPECT_EQ(one("\x1b[Aq", false, &used).vk, VK_UP);
    EXPECT_EQ(used, 3u);
    EXPECT_EQ(one("\x1b\x1b[A", false, &used).vk, VK_ESCAPE);
    EXPECT_EQ(used, 1u);
}

// What no description holds is dropped whole, never typed.
TEST_F(TermKeys, UndescribedSequencesAreDropped) {
    for (const char *s : {"\x1b[99~", "\x1b[1;9Q", "\x1bOz", "\x1b[?1;2c", "\x1b[200;5~x"}) {
        size_t used;
        TermEvent e = one(s, true, &used);
        EXPECT_EQ(e.kind, TE_DROPPED) << s + 1;
        EXPECT_EQ(used, strcspn(s, "x")) << s + 1;
    }
}

TEST_F(TermKeys, InvalidBytesAreReplacementCharacters) {
    struct Case {
        const char *bytes;
        size_t used;
    } cases[] = {{"\xff", 1}, {"\x80", 1}, {"\xc0\xaf", 1}, {"\xe2x", 1}, {"\xed\xa0\x80", 1}, {"\xf4\x90\x80\x80", 1},
                 {"\xf5", 1}};
    for (const Case &c : cases) {
        size_t used;
        TermEvent e = one(c.bytes, true, &used);
        EXPECT_EQ(e.kind, TE_KEY);
        EXPECT_EQ(e.ch, U'\uFFFD') << (int)(uint8_t)c.bytes[0];
        EXPECT_EQ(used, c.used) << (int)(uint8_t)c.bytes[0];
    }
}

TEST_F(TermKeys, PasteMarkersAndMouseReports) {
    EXPECT_EQ(one("\x1b[200~").kind, TE_PASTE_BEGIN);
    EXPECT_EQ(one("\x1b[201~").kind, TE_PASTE_END);
    std::string text = "1+1\r\x1b[A\x1b[201~rest";
    size_t marker, partial;
    EXPECT_EQ(termkeys_paste_end(reinterpret_cast<const uint8_t *>(text.data()), text.size(), &marker, &partial), 7);
    EXPECT_EQ(marker, 6u);
    EXPECT_EQ(termkeys_paste_end(reinterpret_cast<const uint8_t *>(text.data()), 9, &marker, &partial), -1);
    EXPECT_EQ(partial, 2u) << "ESC [ may begin the marker";
    EXPECT_EQ(termkeys_paste_end(reinterpret_cast<const uint8_t *>(text.data()), 4, &marker, &partial), -1);
    EXPECT_EQ(partial, 0u);
    TermEvent e = one("\x1b[<2;12;5M");
    EXPECT_EQ(e.kind, TE_MOUSE);
    EXPECT_EQ(e.button, 2);
    EXPECT_TRUE(e.pressed);
    EXPECT_EQ(e.row, 4);
    EXPECT_EQ(e.col, 11);
    e = one("\x1b[<64;1;1M");
    EXPECT_TRUE(e.wheel);
    EXPECT_EQ(one("\x1b[<0;3", false).kind, TE_NEED_MORE);
}

TEST_F(TermKeys, OutputCapabilities) {
    EXPECT_EQ(term_caps.el, "\x1b[K");
    EXPECT_EQ(term_caps.cr, "\r");
    EXPECT_EQ(term_caps.paste_on, "\x1b[?2004h");
    EXPECT_EQ(termcaps_move(term_caps.cuf, term_caps.cuf1, 12), "\x1b[12C");
    EXPECT_EQ(termcaps_move(term_caps.cuu, term_caps.cuu1, 1), term_caps.cuu1);
    EXPECT_EQ(termcaps_move(term_caps.cub, term_caps.cub1, 0), "");
    EXPECT_TRUE(term_caps.am);
}

// Read from a terminal: the start of a sequence waits terminal_esc_wait_ms for its rest, on the
// virtual clock in tests (the wait moves the clock on by it); a sequence that came whole waits
// for nothing.
TEST_F(TermKeys, LoneEscapeWaitsOnTheVirtualClock) {
    VtScreen vt;
    ASSERT_TRUE(vtscreen_open(&vt, 24, 80));
    ASSERT_EQ(terminal_open(vt.slave), 0);
    struct termios t;
    tcgetattr(vt.slave, &t);
    t.c_lflag &= ~(tcflag_t)(ICANON | ECHO);  // as the line editor reads
    tcsetattr(vt.slave, TCSANOW, &t);
    const char *term_was = getenv("TERM");
    std::string term_before = term_was ? term_was : "";
    setenv("TERM", "xterm", 1);
    qw_clock_set_virtual(true, 1000);
    TermEvent e;
    vtscreen_type(&vt, "\x1b[A");
    ASSERT_EQ(terminal_next_event(&e, true, TERMINAL_READ_ALL), 1);
    EXPECT_EQ(e.vk, VK_UP);
    EXPECT_EQ(qw_now_ms(), 1000u) << "no wait for a whole sequence";
    vtscreen_type(&vt, "\x1b");
    ASSERT_EQ(terminal_next_event(&e, true, 1), 1);
    EXPECT_EQ(e.vk, VK_ESCAPE);
    EXPECT_EQ(qw_now_ms(), 1000u + (uint64_t)terminal_esc_wait_ms) << "one wait, then Escape";
    vtscreen_type(&vt, "\x1b" "x");
    ASSERT_EQ(terminal_next_event(&e, true, 1), 1);  // a byte at a time: the x is there at once
    EXPECT_EQ(e.vk, 'X');
    EXPECT_EQ(e.mods, HOTKEYF_ALT);
    EXPECT_EQ(qw_now_ms(), 1000u + (uint64_t)terminal_esc_wait_ms);
    qwt_clock_from_setting();
    terminal_close();
    vtscreen_close(&vt);
    if (term_was) setenv("TERM", term_before.c_str(), 1);
    else unsetenv("TERM");
}

}  // namespace
