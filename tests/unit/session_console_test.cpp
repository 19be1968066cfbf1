// The console line reader fed input codes, and the mirroring of written text into term_line.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "err.h"
#include "heaptest.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "session.h"
#include "session/console.h"
#include "session/pump.h"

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
        {{'a', -108, 'b', -4}, 6, U"      b"},   // IS clears what this read typed
        {{'a', 'b', -44, 'c', -4}, 0, U"ab"},    // TC ends the line (no tracer here)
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

// A line read counts as the session's keyboard input (a server started by COM then stays); the
// end of input reads nothing and counts nothing.
TEST(SessionConsole, ALineReadIsKeyboardInput) {
    bool saved = keyboard_input_flag;
    keyboard_input_flag = false;
    EXPECT_EQ(session_console_read({}), U"<end>");
    EXPECT_FALSE(keyboard_input_flag);
    EXPECT_EQ(session_console_read({'1', -4}), U"1");
    EXPECT_TRUE(keyboard_input_flag);
    keyboard_input_flag = saved;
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

class SessionKeyNames : public HeapTest {};

static Word *session_console_matrix() {
    Word *m = ws_alloc_array(ET_CHAR32, 2, 4);
    m[3] = 2;
    m[4] = 2;
    memcpy(ws_array_data(m), U"QTER", 16);
    return m;
}

// The error number and line of what keyname_to_code raises on the value (0 when nothing).
static std::pair<uint32_t, int32_t> session_console_key_error(Word v, int32_t *code) {
    err_main_started = 1;  // errors go to the guard
    uint32_t en = err_guarded([&] { *code = keyname_to_code(v); });
    err_main_started = 0;
    return {en, en ? err_last_record().line : 0};
}

TEST_F(SessionKeyNames, NamesToCodesAndBack) {
    struct Case {
        Word *value;
        int32_t code;        // when no error
        uint32_t en;
        int32_t line;
    } cases[] = {
        {pk_vector_from_str32(U"QT"), -3, 0, 0},
        {pk_vector_from_str32(U"ER"), -4, 0, 0},
        {pk_vector_from_str32(U""), 32767, 0, 0},
        {pk_vector_from_str32(U"x"), U'x', 0, 0},
        {pk_vector_from_str32(U"ABCDEFGH"), 0, 61, 741},
        {pk_vector_from_str32(U"ZZ"), 0, 61, 741},
        {ws_alloc_array(ET_INT8, 1, 2), 0, 63, 729},
        {session_console_matrix(), 0, 62, 734},
    };
    for (Case &c : cases) {
        int32_t code = 0;
        std::pair<uint32_t, int32_t> e = session_console_key_error(ws_word(c.value), &code);
        EXPECT_EQ(e.first, c.en);
        EXPECT_EQ(e.second, c.line);
        if (!c.en) {
            EXPECT_EQ(code, c.code);
        }
        Word w = ws_word(c.value);
        slot_release(&w);
    }
    for (int32_t none : {32767, -87024}) {
        Word w = ws_word(keycode_to_name(none));
        EXPECT_EQ(ws_array_count(ws_ptr(w)), 0);
        slot_release(&w);
    }
    Word er = ws_word(keycode_to_name(-4));
    EXPECT_EQ(std::u32string(reinterpret_cast<char32_t *>(ws_array_data(ws_ptr(er))), 2), U"ER");
    EXPECT_EQ(ws_rank(ws_ptr(er)), 1);
    slot_release(&er);
}
