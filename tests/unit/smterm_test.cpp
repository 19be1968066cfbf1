// The screen manager on a terminal: a pseudo-terminal is the console, and what the program
// writes to it is read back into a screen of cells (tests/support/vtscreen.h). The set-up by
// TERM, full-screen mode and incremental drawing, attribute sequences from the output table,
// moved blocks of rows, the cursor's cost rule, the painting record, the indicator, the
// geometry following the terminal, the key decoder, and the upkeep of saved screens.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "census.h"
#include "census_test.h"
#include "core/si.h"
#include "err.h"
#include "files/trans.h"
#include "host/system/console.h"
#include "harness.h"
#include "host/system/terminal.h"
#include "host/window/user.h"
#include "memory/pockutil.h"
#include "names/functions/locals.h"
#include "names/external/term.h"
#include "names/external/using.h"
#include "scalar/sf.h"
#include "sm/sm.h"
#include "syserr.h"
#include "sysfns/sysvar.h"
#include "testfiles.h"
#include "testheap.h"
#include "vtscreen.h"
#include "wsimage/copy.h"

namespace {

Word *smterm_text(const std::u32string &s) { return pk_vector_from_str32n(s.data(), s.size()); }

// A ⎕SM row: contents, then top, left and the attribute (column 8) when given.
struct SmTermField {
    std::u32string text;
    int top, left;
    int32_t attr = -1;
};

// The form of the fields as a nested matrix of 8 columns (3 without attributes).
Word *smterm_form(const std::vector<SmTermField> &fields) {
    bool attrs = false;
    for (const SmTermField &f : fields) attrs |= f.attr >= 0;
    Word cols = attrs ? 8 : 3;
    LocalRoot m;
    roots_link(&m, ws_word(pk_alloc_matrix(ET_POINTER, (Word)fields.size(), cols)));
    for (Word i = 0; i < (Word)fields.size() * cols; i++) ws_array_data(ws_ptr(m.value))[i] = 0;
    for (size_t r = 0; r < fields.size(); r++) {
        const SmTermField &f = fields[r];
        int32_t numbers[8] = {0, f.top, f.left, 0, 0, 0, 0, f.attr < 0 ? 0 : f.attr};
        for (Word c = 0; c < cols; c++) {
            Word *v = c == 0 ? smterm_text(f.text) : pk_new_int_scalar(numbers[c]);
            ws_array_data(ws_ptr(m.value))[(Word)r * cols + c] = ws_word(v);
        }
    }
    roots_unlink(&m);
    return ws_ptr(m.value);
}

// The empty form: 0 13, prototype 1.
Word *smterm_empty_form() {
    Word *m = pk_alloc_matrix(ET_POINTER, 0, 13);
    ws_array_data(m)[0] = ws_counted(testheap_shared(1));
    return m;
}

// Assigns ⎕SM (the form consumed); answers the error.
AplErr smterm_assign(Word *form) {
    Rarg() = ws_word(form);
    AplErr e = apl_catch([] { sysvar_make_value(SVN_SM); });
    slot_release(&Rarg());
    slot_release(&testheap_work());
    return e;
}

Word smterm_image() {
    Word s = sm_screen_state();
    return s ? ws_array_data(ws_ptr(s))[SMS_IMAGE] : 0;
}

// An image of rows × cols cells, each row r holding the letter 'a' + key(r) across it.
Word *smterm_rows_image(int32_t rows, int32_t cols, int (*key)(int32_t)) {
    Word *img = ws_alloc_array(ET_INT64, 1, (Word)rows * cols);
    img[2] |= TF_KEEP_TYPE;
    SmCell *c = reinterpret_cast<SmCell *>(ws_array_data(img));
    for (int32_t r = 0; r < rows; r++)
        for (int32_t k = 0; k < cols; k++) c[r * cols + k] = (SmCell)(k < 5 ? U'a' + key(r) % 26 : U' ');
    return img;
}

// A system error caught: its code.
RecoveryPoint smterm_point;
template <typename F> int smterm_sys_error(F f) {
    sys_error_hook = [](int code) { err_jump(&smterm_point, code); };
    int code = err_try(&smterm_point, f);
    sys_error_hook = nullptr;
    return code;
}

bool smterm_canonical(int fd) {
    struct termios t;
    tcgetattr(fd, &t);
    return (t.c_lflag & ICANON) != 0;
}

// Localises ⎕SM in a new frame, as a function's header does.
void smterm_localise() {
    Word *f = frame_push_class(LOCALS_FIRST_TRIPLE + 3, FC_LOCALS, 0);
    f[4] = 1;
    si_locals_filled = 0;
    locals_sysvar(SVN_SM);
}

struct SmTerm : ::testing::Test {
    VtScreen vt;
    std::string dir;
    TransTable *table = nullptr;
    TransStream stream{};
    void open(int rows, int cols) {
        ASSERT_TRUE(vtscreen_open(&vt, rows, cols));
        console_fd = vt.slave;
        term_forget();
        ASSERT_EQ(term_init(), 1);
        terminal_esc_wait_ms = 0;
    }
    std::string term_before;
    bool had_term = false;
    void SetUp() override {
        if (const char *t = getenv("TERM")) {
            had_term = true;
            term_before = t;
        }
        testheap_real_init(64 << 20);
        sf_tables_init();
        ws_make_clear();
        setenv("TERM", "xterm-256color", 1);
        open(25, 80);
    }
    // An output table for the terminal's stream: reverse video for V1, a green background
    // for B2, a colour triple for C1.
    void attribute_table() {
        char t[] = "/tmp/smtermXXXXXX";
        dir = mkdtemp(t);
        std::string path = dir + "/t.DOT";
        FILE *f = fopen(path.c_str(), "w");
        fputs("UTF: 8\nV1: 27 91 55 109\nB2: 27 91 52 50 109\nC1: 10 20 30\n", f);
        fclose(f);
        static TtText text;
        int fd = ::open(path.c_str(), O_RDONLY);
        ASSERT_LT(tt_read_files(&text, fd, path.c_str(), nullptr), 0);
        ASSERT_EQ(tt_compile(&text, &table), -1);
        unlink(path.c_str());
        rmdir(dir.c_str());
        stream.table = table;
        stream.used = 1;
        TransStreams[vt.slave] = &stream;
    }
    void TearDown() override {
        sm_screen_close();
        if (table) {
            TransStreams[vt.slave] = nullptr;
            free(table);
        }
        term_forget();
        console_fd = -1;
        terminal_esc_wait_ms = 25;
        sm_term = SmTermState{};
        vtscreen_close(&vt);
        if (had_term) setenv("TERM", term_before.c_str(), 1);
        else unsetenv("TERM");
        reg_release_all();
        EXPECT_EQ(census_faults(), 0);
        testheap_real_free();
    }
};

TEST_F(SmTerm, SetUpByTermAndConsole) {
    struct Case {
        const char *term;
        bool known;
    } cases[] = {
        {"xterm", true}, {"xterm-256color", true}, {"screen.xterm-256color", true}, {"tmux-256color", true},
        {"vt100", true}, {"vt220", true}, {"linux", true}, {"ansi", true},
        {"dumb", false}, {"vt52", false}, {"ansi-color", false}, {"", false},
    };
    for (const Case &c : cases) EXPECT_EQ(term_family_known(c.term), c.known) << c.term;
    term_forget();
    setenv("TERM", "dumb", 1);
    EXPECT_EQ(term_init(), -1);
    term_forget();
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    console_fd = p[0];  // not a terminal
    setenv("TERM", "xterm", 1);
    EXPECT_EQ(term_init(), -1);
    EXPECT_TRUE(smterm_assign(smterm_form({{U"x", 1, 1}})).raised == false);
    EXPECT_EQ(terminal_in_full_screen, 0) << "without a terminal nothing is drawn";
    close(p[0]);
    close(p[1]);
    term_forget();
    console_fd = vt.slave;
    EXPECT_EQ(term_init(), 1);
}

TEST_F(SmTerm, FormDrawnIncrementallyAndTakenOff) {
    ASSERT_FALSE(smterm_assign(smterm_form({{U"HELLO", 3, 5}})).raised);
    std::string out = vtscreen_pump(&vt);
    EXPECT_NE(out.find("\x1b[?1049h"), std::string::npos) << "the alternate screen";
    EXPECT_NE(out.find("\x1b[2J"), std::string::npos) << "cleared";
    EXPECT_EQ(vtscreen_text(&vt, 2, 4, 5), U"HELLO");
    EXPECT_FALSE(smterm_canonical(vt.slave));
    struct termios t;
    tcgetattr(vt.slave, &t);
    EXPECT_TRUE(t.c_lflag & ISIG) << "the interrupt key still interrupts";
    EXPECT_FALSE(t.c_lflag & ECHO);

    ASSERT_FALSE(smterm_assign(smterm_form({{U"HELLO", 3, 5}})).raised);
    EXPECT_EQ(vtscreen_pump(&vt).size(), 0u) << "the same form again writes nothing";

    ASSERT_FALSE(smterm_assign(smterm_form({{U"HELPO", 3, 5}})).raised);
    out = vtscreen_pump(&vt);
    EXPECT_LT(out.size(), 16u) << out;
    EXPECT_EQ(out, "\x1b[3;8HP") << "a cursor move and the character";
    EXPECT_EQ(out.find("HEL"), std::string::npos);
    EXPECT_EQ(vtscreen_text(&vt, 2, 4, 5), U"HELPO");

    ASSERT_FALSE(smterm_assign(smterm_empty_form()).raised);
    out = vtscreen_pump(&vt);
    EXPECT_NE(out.find("\x1b[?1049l"), std::string::npos) << "the alternate screen left";
    EXPECT_TRUE(smterm_canonical(vt.slave)) << "the modes found are back";
    EXPECT_EQ(terminal_in_full_screen, 0);
}

TEST_F(SmTerm, ModesRestoredAtExitAndAfterACrashReport) {
    ASSERT_FALSE(smterm_assign(smterm_form({{U"X", 1, 1}})).raised);
    vtscreen_pump(&vt);
    ASSERT_FALSE(smterm_canonical(vt.slave));
    console_mode_restore();  // every exit and the crash handler come here
    std::string out = vtscreen_pump(&vt);
    EXPECT_NE(out.find("\x1b[?1049l"), std::string::npos);
    EXPECT_NE(out.find("\x1b[?1000l"), std::string::npos) << "mouse reports off";
    EXPECT_TRUE(smterm_canonical(vt.slave));
    EXPECT_EQ(terminal_in_full_screen, 0);
}

// The descriptor given to something else: nothing is written to it.
TEST_F(SmTerm, NothingWrittenToAnotherFileOnTheDescriptor) {
    ASSERT_FALSE(smterm_assign(smterm_form({{U"ONE", 1, 1}})).raised);
    vtscreen_pump(&vt);
    qw_message_beep(0);
    EXPECT_EQ(vtscreen_pump(&vt), "\a") << "the bell on the terminal";
    int saved = dup(vt.slave), p[2];
    ASSERT_EQ(pipe2(p, O_NONBLOCK), 0);
    dup2(p[1], vt.slave);
    ASSERT_FALSE(smterm_assign(smterm_form({{U"TWO", 1, 1}})).raised);
    char b[64];
    EXPECT_LT(read(p[0], b, sizeof b), 1) << "not the terminal found";
    dup2(saved, vt.slave);
    close(saved);
    close(p[0]);
    close(p[1]);
}

TEST_F(SmTerm, AttributesFromTheOutputTable) {
    attribute_table();
    uint64_t probes = sm_attr_probes;
    ASSERT_FALSE(smterm_assign(smterm_form({{U"   ", 2, 2, 1}, {U"AB", 4, 2, 3}, {U"CD", 5, 2, 0x200}})).raised);
    std::string out = vtscreen_pump(&vt);
    EXPECT_NE(out.find("\x1b[7m   "), std::string::npos) << "blanks with a video attribute are sent";
    EXPECT_TRUE(vtscreen_cell(&vt, 1, 1).attrs.reverse);
    EXPECT_FALSE(vtscreen_cell(&vt, 1, 4).attrs.reverse);
    size_t ab = out.find("AB");
    ASSERT_NE(ab, std::string::npos);
    EXPECT_NE(out.substr(ab - 4, 4), "\x1b[7m") << "V3 has no entry: nothing special";
    EXPECT_FALSE(vtscreen_cell(&vt, 3, 1).attrs.reverse);
    VTermColor bg = vtscreen_cell(&vt, 4, 1).bg;
    EXPECT_TRUE(VTERM_COLOR_IS_INDEXED(&bg) && bg.indexed.idx == 2) << "B2: green background";
    uint64_t after = sm_attr_probes;
    EXPECT_LE(after - probes, 6u) << "values 0, 1 and 3 of byte 0; 0 and 2 of byte 1";
    ASSERT_FALSE(smterm_assign(smterm_form({{U"   ", 2, 2, 1}, {U"AB", 4, 2, 3}, {U"CD", 6, 2, 0x200}})).raised);
    EXPECT_EQ(sm_attr_probes, after) << "each value is probed once";
    vtscreen_pump(&vt);
    EXPECT_EQ(vtscreen_text(&vt, 5, 1, 2), U"CD");
}

TEST_F(SmTerm, MovedRowsScrolledWithTheRegion) {
    const int32_t rows = 25, cols = 79;
    Held old_image(smterm_rows_image(rows, cols, [](int32_t r) { return r; }));
    Held new_image(smterm_rows_image(rows, cols, [](int32_t r) { return r < 22 ? r + 3 : r + 10; }));
    ASSERT_TRUE(terminal_full_screen_enter("", ""));
    uint64_t before = terminal_bytes_out;
    screen_draw_full(new_image.root.value, rows);
    uint64_t full = terminal_bytes_out - before;
    screen_draw_full(old_image.root.value, rows);
    terminal_flush();
    vtscreen_pump(&vt);
    screen_draw_diff(new_image.root.value, old_image.root.value);
    terminal_flush();
    std::string out = vtscreen_pump(&vt);
    EXPECT_NE(out.find("\x1b[1;25r"), std::string::npos) << "the scroll region";
    EXPECT_NE(out.find("\x1b[3S"), std::string::npos) << "three rows up";
    EXPECT_LT(out.size(), full / 2) << "fewer bytes than a full redraw";
    for (int32_t r = 0; r < rows; r++)
        EXPECT_EQ(vtscreen_text(&vt, r, 0, 1)[0], U'a' + (r < 22 ? r + 3 : r + 10) % 26) << r;

    // The session display's one-line scroll: the roll count is kept modulo rows - 2.
    sm_term.roll = rows - 3;
    sm_term.scroll_pending = 1;
    screen_draw_diff(old_image.root.value, new_image.root.value);
    EXPECT_EQ(sm_term.roll, 0);
    EXPECT_EQ(sm_term.scroll_pending, 0);
    // Unrolling: the row at the roll's index comes first; the last two rows stay.
    Held ring(smterm_rows_image(rows, cols, [](int32_t r) { return r; }));
    sm_term.roll = 2;
    term_unroll(ring.root.value, rows, cols);
    const SmCell *c = reinterpret_cast<const SmCell *>(ws_array_data(ring.array()));
    EXPECT_EQ(c[0], (SmCell)U'c');
    EXPECT_EQ(c[(rows - 3) * cols], (SmCell)U'b');
    EXPECT_EQ(c[(rows - 1) * cols], (SmCell)(U'a' + 24));
    EXPECT_EQ(sm_term.roll, 0);
}

TEST_F(SmTerm, CursorCostRule) {
    const int32_t rows = 25, cols = 79;
    struct Case {
        int32_t from_row, from_col, col;
        int backspaces;  // -1: cursor addressing
    } cases[] = {
        {0, 10, 4, 6},    // six backspaces
        {0, 11, 4, -1},   // seven are too many
        {0, 16, 9, 7},    // one more beyond column 8
        {10, 17, 9, 8},   // and one more beyond row 8
        {10, 18, 9, -1},
    };
    ASSERT_TRUE(terminal_full_screen_enter("", ""));
    {
        Held plain(smterm_rows_image(rows, cols, [](int32_t) { return 0; }));
        screen_draw_full(plain.root.value, rows);  // the attributes known from here on
        terminal_flush();
    }
    for (const Case &k : cases) {
        Held a(smterm_rows_image(rows, cols, [](int32_t) { return 0; }));
        Held b(smterm_rows_image(rows, cols, [](int32_t) { return 0; }));
        reinterpret_cast<SmCell *>(ws_array_data(b.array()))[k.from_row * cols + k.col] = U'Z';
        term_cursor_row = k.from_row;
        term_cursor_col = k.from_col;
        vtscreen_pump(&vt);
        screen_draw_diff(b.root.value, a.root.value);
        terminal_flush();
        std::string out = vtscreen_pump(&vt);
        if (k.backspaces >= 0) EXPECT_EQ(out, std::string((size_t)k.backspaces, '\b') + "Z") << k.from_col;
        else EXPECT_EQ(out.substr(0, 2), "\x1b[") << k.from_col;
    }
    // A cell that becomes a blank of its attributes is erased in place; a run of blanks to the
    // row's end is erased to the end of the line.
    Held full(smterm_rows_image(rows, cols, [](int32_t) { return 1; }));
    SmCell *f = reinterpret_cast<SmCell *>(ws_array_data(full.array()));
    for (int32_t k = 0; k < cols; k++) f[3 * cols + k] = U'x';
    screen_draw_full(full.root.value, rows);
    terminal_flush();
    vtscreen_pump(&vt);
    Held next(smterm_rows_image(rows, cols, [](int32_t) { return 1; }));
    SmCell *n = reinterpret_cast<SmCell *>(ws_array_data(next.array()));
    for (int32_t k = 0; k < cols; k++) n[3 * cols + k] = k < 2 ? U'x' : U' ';
    n[0] = U' ';  // row 0: "bbbbb" becomes " bbbb"
    screen_draw_diff(next.root.value, full.root.value);
    terminal_flush();
    std::string out = vtscreen_pump(&vt);
    EXPECT_NE(out.find("\x1b[1;1H\x1b[X"), std::string::npos) << out;
    EXPECT_NE(out.find("\x1b[4;3H\x1b[K"), std::string::npos) << out;
    EXPECT_EQ(out.find(' '), std::string::npos) << "no blanks sent";
    EXPECT_EQ(vtscreen_text(&vt, 0, 0, 5), U" bbbb");
    EXPECT_EQ(vtscreen_text(&vt, 3, 0, 4), U"xx  ");
    EXPECT_EQ(vtscreen_text(&vt, 3, 70, 9), U"         ");
}

TEST_F(SmTerm, TextRunIndicatorAndSystemErrors) {
    attribute_table();
    ASSERT_FALSE(smterm_assign(smterm_form({{U"ABC", 1, 1, 0x010201}, {U"DE", 1, 4}})).raised);
    SmTextRun run;
    sm_text_run(0, 0, 10, &run);
    EXPECT_EQ(std::u32string(run.chars, (size_t)run.length), U"ABC") << "the first cell's attributes";
    EXPECT_EQ(std::vector<int>(run.colour, run.colour + 6), (std::vector<int>{10, 20, 30, 27, 91, 52}));
    sm_text_run(1, 0, 2, &run);
    EXPECT_EQ(std::u32string(run.chars, (size_t)run.length), U"BC") << "at most the count";
    sm_text_run(0, 30, 4, &run);
    EXPECT_EQ(std::u32string(run.chars, (size_t)run.length), U"    ") << "below the last row: blanks";
    EXPECT_EQ(smterm_sys_error([&] { sm_text_run(0, 0, 4096, &run); }), 299);
    Held small(smterm_rows_image(2, 79, [](int32_t) { return 0; }));
    EXPECT_EQ(smterm_sys_error([&] { screen_draw_diff(smterm_image(), small.root.value); }), 99);

    vtscreen_pump(&vt);
    char32_t saved[2];
    sm_indicator_show(U"XY", saved);
    EXPECT_EQ(std::u32string(saved, 2), U"  ");
    vtscreen_pump(&vt);
    EXPECT_EQ(vtscreen_text(&vt, 24, 0, 2), U"XY");
    sm_indicator_show(U"  ", saved);
    EXPECT_EQ(std::u32string(saved, 2), U"XY");
}

TEST_F(SmTerm, GeometryFollowsTheTerminal) {
    ASSERT_FALSE(smterm_assign(smterm_form({{U"FIELD", 3, 5}, {U"EDGE", 25, 76}})).raised);
    std::vector<SmCell> before(reinterpret_cast<const SmCell *>(ws_array_data(ws_ptr(smterm_image()))),
                               reinterpret_cast<const SmCell *>(ws_array_data(ws_ptr(smterm_image()))) + 25 * 79);
    vtscreen_resize(&vt, 20, 60);
    sm_fit_to_display();
    EXPECT_EQ(sm_rows(), 20);
    EXPECT_EQ(sm_cols(), 60);
    ASSERT_EQ(ws_array_count(ws_ptr(smterm_image())), 20 * 60);
    const SmCell *now = reinterpret_cast<const SmCell *>(ws_array_data(ws_ptr(smterm_image())));
    for (int r = 0; r < 20; r++)
        for (int c = 0; c < 60; c++) ASSERT_EQ(now[r * 60 + c], before[r * 79 + c]) << r << " " << c;

    vtscreen_pump(&vt);
    vtscreen_resize(&vt, 30, 100);
    raise(SIGWINCH);
    EXPECT_EQ(terminal_resize_flag, 1);
    terminal_resized_take();  // what the message loop's watch of the signal pipe runs
    EXPECT_EQ(sm_rows(), 30);
    EXPECT_EQ(sm_cols(), 100);
    ASSERT_EQ(ws_array_count(ws_ptr(smterm_image())), 30 * 100);
    now = reinterpret_cast<const SmCell *>(ws_array_data(ws_ptr(smterm_image())));
    EXPECT_EQ(now[29 * 100 + 99], 0u) << "new cells are zero words";
    std::string out = vtscreen_pump(&vt);
    EXPECT_NE(out.find("\x1b[2J"), std::string::npos) << "redrawn in full";
    EXPECT_EQ(vtscreen_text(&vt, 2, 4, 5), U"FIELD");
    EXPECT_EQ(sm_pending_event_take(), 1007) << "left for the session";
    EXPECT_EQ(sm_pending_event_take(), 0);

    sm_window_resized(300, 100);
    EXPECT_EQ(sm_pending_event_take(), (int32_t)SM_EN_SIZE);
    EXPECT_EQ(sm_rows(), 30) << "an impossible size changes nothing";
}

TEST_F(SmTerm, KeysDecoded) {
    ASSERT_FALSE(smterm_assign(smterm_form({{U"X", 1, 1}})).raised);
    terminal_keys(true);  // as a key loop does
    struct Case {
        const char *bytes;
        const char *key;  // a key name, or the character
    } cases[] = {
        {"\x1b[A", "UC"}, {"\x1b[B", "DC"}, {"\x1b[C", "RC"}, {"\x1b[D", "LC"}, {"\x1bOA", "UC"},
        {"\x1b[Z", "BT"}, {"\t", "TB"}, {"\r", "ER"}, {"\x1b", "EP"}, {"\x1b[H", "HO"},
        {"\x1b[F", "EN"}, {"\x1b[2~", "IN"}, {"\x1b[3~", "DI"}, {"\x7f", "DB"}, {"\x1b[5~", "US"},
        {"\x1b[6~", "DS"}, {"\x1b[<0;12;5M", "D1"}, {"\x1b[<0;12;5m", "U1"}, {"q", "q"},
        {"\xc3\xa9", "\xc3\xa9"}, {"\xe2\x8d\xb4", "\xe2\x8d\xb4"},
    };
    for (const Case &k : cases) {
        vtscreen_type(&vt, k.bytes);
        int32_t code = tt_input_code(vt.slave);
        std::u32string name(tt_key_name(code));
        std::u32string want;
        for (const char *p = k.key; *p;) {
            uint32_t cp;
            int n = utf8_decode_char(&cp, reinterpret_cast<const uint8_t *>(p));
            want += (char32_t)cp;
            p += n;
        }
        EXPECT_EQ(name, want) << k.key << " " << code;
    }
    EXPECT_EQ(terminal_mouse_row, 4) << "row y - 1";
    EXPECT_EQ(terminal_mouse_col, 11) << "column x - 1";
    vtscreen_type(&vt, "\x1b[<64;1;1M\x1b[A");
    EXPECT_EQ(tt_input_code(vt.slave), -8) << "a wheel report is no key";
}

TEST_F(SmTerm, LoadedAndLocalisedScreensRebuilt) {
    ASSERT_FALSE(smterm_assign(smterm_form({{U"outer", 1, 1}})).raised);
    smterm_localise();
    ASSERT_FALSE(smterm_assign(smterm_form({{U"in", 2, 1}})).raised);
    // As though the workspace had come back in a smaller geometry.
    term_geometry.sm_rows = 20;
    term_geometry.sm_cols = 60;
    term_geometry.sm_rows1 = 19;
    term_geometry.sm_cols1 = 59;
    AplErr rebuilt = apl_catch(sm_loaded_screens_rebuild);
    ASSERT_FALSE(rebuilt.raised) << rebuilt.number << " " << rebuilt.source << " " << rebuilt.line;
    ASSERT_NE(sm_screen_state(), 0);
    EXPECT_EQ(ws_array_count(ws_ptr(smterm_image())), 20 * 60);
    Word saved = sm_saved_screen_find();
    ASSERT_NE(saved, 0);
    EXPECT_EQ(ws_array_count(ws_ptr(ws_array_data(ws_ptr(saved))[SMS_IMAGE])), 20 * 60);
    vtscreen_pump(&vt);
    EXPECT_EQ(vtscreen_text(&vt, 0, 0, 5), U"outer");
    EXPECT_EQ(vtscreen_text(&vt, 1, 0, 2), U"in") << "the innermost form";
    si_pop_locals();
    vtscreen_pump(&vt);
    EXPECT_EQ(vtscreen_text(&vt, 1, 0, 2), U"  ") << "the outer form after the function returns";
    EXPECT_EQ(vtscreen_text(&vt, 0, 0, 5), U"outer");

    // More localised entries than the rebuild table holds.
    for (int i = 0; i <= SM_REBUILD_MAX; i++) smterm_localise();
    EXPECT_EQ(apl_catch(sm_loaded_screens_rebuild).number, (uint32_t)EN_LIMIT);
    for (int i = 0; i <= SM_REBUILD_MAX; i++) si_pop_locals();
}

TEST_F(SmTerm, ImageWithoutRecordedRowsIsEightyColumnsWide) {
    // A screen on display whose ⎕SM is empty: only the resize acts on it.
    Held image(smterm_rows_image(20, 80, [](int32_t r) { return r; }));
    Held table(sm_table_new(0, 3));
    sm_state_set(image.root.value, table.root.value);
    Word s = sm_screen_state();
    slot_release(&ws_array_data(ws_ptr(s))[SMS_ROWS]);  // saved by an older version
    ws_array_data(ws_ptr(s))[SMS_ROWS] = 0;
    EXPECT_EQ(sm_state_rows(s), 0);
    sm_geometry_sync();
    ASSERT_EQ(ws_array_count(ws_ptr(smterm_image())), 25 * 79);
    const SmCell *c = reinterpret_cast<const SmCell *>(ws_array_data(ws_ptr(smterm_image())));
    EXPECT_EQ(c[1 * 79], (SmCell)U'b') << "row 1 kept where it was";
    EXPECT_EQ(c[19 * 79], (SmCell)(U'a' + 19));
    EXPECT_EQ(c[20 * 79], 0u);
    EXPECT_EQ(sm_state_rows(sm_screen_state()), 25) << "the rows are recorded again";
}

TEST_F(SmTerm, ReadSlotsReleased) {
    root_slot(24) = ws_word(smterm_text(U"field"));
    root_slot(25) = ws_word(smterm_text(U"table"));
    sm_read_slots_release();
    EXPECT_EQ(root_slot(24), 0);
    EXPECT_EQ(root_slot(25), 0);
}

// A workspace saved with a form, loaded on a smaller terminal: the form is composed again in
// the geometry the terminal allows and drawn.
TEST(SmTermLoad, FormRebuiltInTheCurrentGeometry) {
    std::string term_before = getenv("TERM") ? getenv("TERM") : "";
    setenv("TERM", "xterm", 1);
    harness_begin();
    VtScreen vt;
    ASSERT_TRUE(vtscreen_open(&vt, 25, 80));
    console_fd = vt.slave;
    term_forget();
    ASSERT_EQ(term_init(), 1);
    std::string dir = test_temp_dir("smterm_load");
    std::u16string path(dir.begin(), dir.end());
    HarnessRun run = harness_run({u"⎕SM←'HELLO' 3 5", u"x←⎕SAVE '" + path + u"/f'", u"⎕SM←'OTHER' 1 1"});
    EXPECT_TRUE(run.errors.empty());
    EXPECT_EQ(ws_array_count(ws_ptr(smterm_image())), 25 * 79);
    vtscreen_resize(&vt, 20, 60);
    std::u32string name = std::u32string(dir.begin(), dir.end()) + U"/f";
    EXPECT_EQ(ws_load_named(name.c_str()), 0);
    EXPECT_EQ(sm_rows(), 20);
    EXPECT_EQ(sm_cols(), 60);
    ASSERT_NE(smterm_image(), 0);
    EXPECT_EQ(ws_array_count(ws_ptr(smterm_image())), 20 * 60);
    vtscreen_pump(&vt);
    EXPECT_EQ(vtscreen_text(&vt, 2, 4, 5), U"HELLO");
    EXPECT_EQ(vtscreen_text(&vt, 0, 0, 5), U"     ");
    EXPECT_EQ(sm_state_rows(sm_screen_state()), 20);
    // Copied: the form is composed and shown.
    run = harness_run({u"⎕SM←'OTHER' 1 1", u"'⎕SM' ⎕CY '" + path + u"/f'"});
    EXPECT_TRUE(run.errors.empty());
    vtscreen_pump(&vt);
    EXPECT_EQ(vtscreen_text(&vt, 2, 4, 5), U"HELLO");
    EXPECT_EQ(vtscreen_text(&vt, 0, 0, 5), U"     ");
    sm_screen_close();
    term_forget();
    console_fd = -1;
    vtscreen_close(&vt);
    harness_end();
    unlink((dir + "/f.qws").c_str());
    rmdir(dir.c_str());
    if (term_before.empty()) unsetenv("TERM");
    else setenv("TERM", term_before.c_str(), 1);
}

// A form set or replaced holds the image and the field table in counted roots while the screen
// state is made: roots beside the caller's on one count each (system error 4 under a heap
// shifted at every allocation).
TEST(SmTermShift, FormSetAcrossAMovingHeap) {
    harness_begin();
    census_expect_same_when_shifted({u"⎕SM←1 13⍴'G' 1 1 0 0 0 0 0 0 0 0 0 0", u"⎕SM[1;1 2]",
                                     u"⎕SM←'HELLO' 3 5", u"⎕SM[1;1 2]", u"⎕SM←0 13⍴0", u"⍴⎕SM"});
    EXPECT_EQ(census_faults(), 0);
    harness_end();
}

// Line endings folded by the text readers' character source.
struct SmTermChars {
    std::u32string text;
    size_t at = 0;
};
int32_t smterm_next(void *ctx) {
    SmTermChars *t = static_cast<SmTermChars *>(ctx);
    return t->at < t->text.size() ? (int32_t)t->text[t->at++] : -1;
}

TEST(SmTermText, LineEndingsFolded) {
    struct Case {
        std::u32string text;
        int32_t push_back;
        std::vector<int32_t> chars;
        int32_t ending;
    } cases[] = {
        {U"a\nb", -1, {'a', 10, 'b', -1}, TRE_LF},
        {U"a\r\nb\n", -1, {'a', 10, 'b', 10, -1}, TRE_CR},
        {U"a\rb", -1, {'a', 10, 'b', -1}, TRE_CR},
        {U"\r\r\n", -1, {10, 10, -1}, TRE_CR},
        {U"\v\f\u2028\u2029x", -1, {10, 10, 10, 10, 'x', -1}, TRE_NONE},
        {U"a\u0085b\n", -1, {'a', 10, 'b', 10, -1}, TRE_NEL},
        {U"", -1, {-1, -1}, TRE_NONE},
        {U"bc", 'a', {'a', 'b', 'c', -1}, TRE_NONE},
        {U"\nx", 13, {10, 'x', -1}, TRE_CR},  // the pushed-back CR takes the LF after it
    };
    for (const Case &k : cases) {
        SmTermChars chars{k.text};
        TextCharReader r = {smterm_next, &chars, k.push_back, TRE_NONE};
        std::vector<int32_t> got;
        for (size_t i = 0; i < k.chars.size(); i++) got.push_back(text_next_char(&r));
        EXPECT_EQ(got, k.chars) << k.chars.size();
        EXPECT_EQ(r.ending, k.ending) << k.chars.size();
    }
}

}  // namespace
