// Terminal set-up, console selection and the block dump.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "names/external/term.h"
#include "testheap.h"

namespace {

TEST(Term, Geometry) {
    struct Case {
        const char *rows, *sm_cols;
        int32_t want_rows, want_sm_cols;
    } cases[] = {
        {nullptr, nullptr, 16, 79},
        {"1", "1023", 16, 1023},  // out of range: the default; the top of the range is kept
        {"1024", "31", 16, 79},
        {"2", "32", 2, 32},
    };
    for (const Case &c : cases) {
        term_forget();
        c.rows ? setenv("session_rows", c.rows, 1) : unsetenv("session_rows");
        c.sm_cols ? setenv("sm_cols", c.sm_cols, 1) : unsetenv("sm_cols");
        EXPECT_EQ(term_init(), -1);  // a console program has no session window to drive
        EXPECT_EQ(term_geometry.session_rows, c.want_rows);
        EXPECT_EQ(term_geometry.session_rows1, c.want_rows - 1);
        EXPECT_EQ(term_geometry.sm_cols, c.want_sm_cols);
        EXPECT_EQ(term_geometry.session_cols, 79);
        EXPECT_EQ(term_geometry.sm_rows, 25);
    }
    unsetenv("session_rows");
    unsetenv("sm_cols");
    term_forget();
}

TEST(Term, Capabilities) {
    static int sent[TERM_DESCRIPTION_ROWS];
    static const TermCap counting[] = {
        {"ce", "A", [] { sent[0]++; }}, {"cl", "B", [] { sent[1]++; }},
        {"cm", "C", [] { sent[2]++; }}, {"ve", "D", [] { sent[3]++; }},
        {"te", "E", [] { sent[4]++; }},
    };
    term_forget();
    EXPECT_EQ(term_caps_fill(counting, 5), 0);  // no vs, no vi: still set up
    EXPECT_STREQ(TermActiveTable[TA_VE].value, "D");
    EXPECT_EQ(TermActiveTable[TA_VS].value, nullptr);
    EXPECT_EQ(term_has_sr, 0);
    term_set_cursor_mode(1);
    EXPECT_EQ(sent[3], 1);
    EXPECT_EQ(term_set_cursor_mode(1), 1);  // unchanged: nothing sent
    EXPECT_EQ(sent[3], 1);
    term_geometry.session_rows1 = 15;
    EXPECT_EQ(term_set_cursor_mode(0), 1);  // no vi: the last session row instead
    EXPECT_EQ(term_cursor_row, 15);
    EXPECT_EQ(term_cursor_col, 0);
    EXPECT_EQ(term_set_cursor_mode(2), 0);  // no vs: nothing to send
    EXPECT_EQ(term_set_cursor(15, 0), 0);
    EXPECT_EQ(term_set_cursor(3, 4), 1);
    EXPECT_EQ(term_caps_fill(counting + 1, 4), -1);  // ce missing
    term_forget();
    EXPECT_EQ(term_caps_fill(TermDescriptionTable, TERM_DESCRIPTION_ROWS), 0);
    EXPECT_TRUE(term_has_sr && term_has_cs);
    term_forget();
}

// Standard input from a file and standard error on a terminal: the console is descriptor 2.
TEST(Term, ConsoleSelection) {
    int master, slave;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    pid_t pid = fork();
    if (pid == 0) {
        int file = open("/etc/hostname", O_RDONLY);
        dup2(file >= 0 ? file : open("/", O_RDONLY), 0);
        dup2(slave, 2);
        int pipefd[2];
        if (pipe(pipefd) == 0) dup2(pipefd[1], 1);
        console_select();
        int code = console_fd == 2 ? 0 : 1;
        if (strcmp(console_device, "/dev/console") != 0) code |= 2;
        if (console_mode_unavailable) code |= 4;
        if (!console_is_tty(2) || console_is_tty(0) || console_is_tty(1)) code |= 8;
        // A pipe everywhere: no console at all.
        dup2(pipefd[1], 0);
        dup2(pipefd[1], 2);
        console_select();
        if (console_fd != -1) code |= 16;
        _exit(code);
    }
    close(slave);
    int status;
    waitpid(pid, &status, 0);
    close(master);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The dump's texts: 17 characters a word, less one.
TEST(Term, BlockHexDump) {
    testheap_init();
    {
        Held scalar(testheap_array(ET_INT32, {}, {ti_int(ET_INT32, 7)}));
        Word words = ws_block_words(scalar.array());
        Rarg() = scalar.root.value;
        ws_add_ref(Rarg());
        ASSERT_FALSE(apl_catch(block_hex_dump).raised);
        Word *r = ws_ptr(Rslt());
        ASSERT_EQ(ws_array_count(r), 1);
        Word *text = ws_ptr(ws_array_data(r)[0]);
        ASSERT_EQ(ws_array_count(text), 17 * words - 1);
        std::string t((char *)ws_array_data(text), (size_t)ws_array_count(text));
        char first[17];
        snprintf(first, sizeof first, "%016llx", (unsigned long long)scalar.array()[0]);
        EXPECT_EQ(t.substr(0, 16), first);
        EXPECT_EQ(t[16], ' ');
        slot_release(&Rslt());

        // A nested vector: one text, or one for it and each item with option 1.
        Word *nested = testheap_array(ET_POINTER, {2});
        ws_array_data(nested)[0] = ws_word(testheap_array(ET_INT8, {3}));
        ws_array_data(nested)[1] = ws_word(testheap_array(ET_CHAR8, {2}));
        Held n(nested);
        slot_release(&Rarg());
        Rarg() = n.root.value;
        ws_add_ref(Rarg());
        struct Case {
            int option;
            Word texts;
        } cases[] = {{0, 1}, {1, 3}, {2, 1}, {7, 3}};
        for (const Case &c : cases) {
            Larg() = ws_word(testheap_array(ET_INT8, {}, {ti_int(ET_INT8, c.option)}));
            ASSERT_FALSE(apl_catch(block_hex_dump).raised);
            EXPECT_EQ(ws_array_count(ws_ptr(Rslt())), c.texts) << c.option;
            slot_release(&Rslt());
            slot_release(&Larg());
        }
        struct Bad {
            Word *option;
            uint32_t number;
            int line;
        } bad[] = {
            {testheap_array(ET_INT8, {2}, {ti_int(ET_INT8, 1), ti_int(ET_INT8, 1)}), EN_LENGTH, 164},
            {testheap_array(ET_INT8, {}, {ti_int(ET_INT8, -1)}), EN_DOMAIN, 166},
            {testheap_array(ET_INT8, {}, {ti_int(ET_INT8, 8)}), EN_DOMAIN, 169},
        };
        for (const Bad &b : bad) {
            Larg() = ws_word(b.option);
            AplErr e = apl_catch(block_hex_dump);
            EXPECT_EQ(e.number, b.number);
            EXPECT_EQ(e.line, b.line);
            EXPECT_EQ(e.source, "hex_pocket");
            slot_release(&Larg());
        }
        slot_release(&Rarg());
    }
    testheap_free();
}

}  // namespace
