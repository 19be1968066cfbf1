// The console line reader fed input codes, and the mirroring of written text into term_line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session.h"
#include "session/console.h"

static std::vector<int32_t> session_console_codes;
static size_t session_console_next;
static std::u32string session_console_written;

static int32_t session_console_source() {
    return session_console_next < session_console_codes.size()
               ? session_console_codes[session_console_next++]
               : 0;
}

static void session_console_writer(char32_t c) { session_console_written += c; }

// Reads one line from the codes, starting with the cursor at col.
static std::u32string session_console_read(std::vector<int32_t> codes, int64_t col = 0) {
    session_console_codes = std::move(codes);
    session_console_next = 0;
    term_line_reset();
    term_line.cursor = term_line.length = col;
    int32_t (*saved)() = tty_code_source;
    tty_code_source = session_console_source;
    InputLine *line = tty_read_line();
    tty_code_source = saved;
    return line ? std::u32string(line->chars, (size_t)line->count) : U"<end>";
}

TEST(SessionConsole, EditsTheLineCodeByCode) {
    struct Case {
        std::vector<int32_t> codes;
        int64_t col;
        std::u32string line;
    } cases[] = {
        {{'<', -45, '>', -4}, 0, U"⋄"},          // an overstrike pair
        {{'>', -45, '<', -4}, 0, U"⋄"},          // in either order
        {{'p', -45, 'q', -4}, 0, U"q"},          // no pair: the new character
        {{'p', -45, -26, -4}, 0, U" "},          // the blank key blanks the cell
        {{'p', -45, ' ', -4}, 0, U"p"},          // a blank character leaves it
        {{'a', 'b', -27, 'c', -4}, 0, U"ac"},    // destructive backspace moves left
        {{-27, 'a', -4}, 0, U"a"},               // not below column 0
        {{'a', 'b', -45, -45, -46, 'x', -4}, 0, U"ax"},  // -46 keeps the character under it
        {{'a', 'b', 'c', -45, -45, -21, -4}, 0, U"a"},   // clear to the end
        {{'a', 'b', 'c', -5, 'd', -4}, 0, U"abc     d"}, // tab from column 3 to 8
        {{-5, 'd', -4}, 8, U"                d"},        // from column 8 to 16
        {{-5, 'd', -4}, 6, U"        d"},                // the prompt's columns count
        {{'a', -7, -22, -87024, 'b', -4}, 0, U"ab"},     // other commands do nothing
        {{'a', 'b'}, 0, U"ab"},                  // a last line without its end
        {{}, 0, U"<end>"},                       // end of input
    };
    for (const Case &c : cases) EXPECT_EQ(session_console_read(c.codes, c.col), c.line);
}

TEST(SessionConsole, HoldsTheCursorAtTheLineEnd) {
    int saved = session_redirected;
    session_redirected = 0;  // at a terminal the 2049th character is dropped
    std::vector<int32_t> codes(TERM_LINE_MAX + 1, 'x');
    codes.push_back(-4);
    std::u32string line = session_console_read(codes);
    session_redirected = saved;
    EXPECT_EQ(line.size(), (size_t)TERM_LINE_MAX);
    EXPECT_EQ(term_line.cursor, TERM_LINE_MAX);
    EXPECT_EQ(term_line.text[TERM_LINE_MAX], U'\u2337');
}

TEST(SessionConsole, EchoMirrorsWrittenText) {
    InputWriterFn saved = input_channel.writer;
    input_channel.writer = session_console_writer;
    session_console_written.clear();
    term_line_reset();
    tty_echo_chars(U"Name: ", 6);
    EXPECT_EQ(session_console_written, U"Name: ");
    EXPECT_EQ(std::u32string(term_line.text, (size_t)term_line.length), U"Name: ");
    EXPECT_EQ(term_line.cursor, 6);
    // A backspace moves the cursor back; a pair overstrikes, no pair stores ⌷.
    tty_echo_chars(U"<\b>", 3);
    EXPECT_EQ(term_line.text[6], U'⋄');
    tty_echo_chars(U"\bq", 2);
    EXPECT_EQ(term_line.text[6], U'\u2337');
    // A line end clears the line.
    tty_echo_char(13);
    EXPECT_EQ(term_line.length, 0);
    tty_echo_char(U'a');
    tty_echo_char(10);
    EXPECT_EQ(term_line.length, 0);
    // At 2048 characters the line is cleared first.
    term_line.cursor = term_line.length = TERM_LINE_MAX;
    tty_echo_char(U'z');
    EXPECT_EQ(term_line.length, 1);
    EXPECT_EQ(term_line.text[0], U'z');
    input_channel.writer = saved;
    term_line_reset();
}
