// The terminal layer: table files compiled (lines, modes, base files, faults), the built-in
// tables and what is derived from them, streams sharing records and tables, output through a
// translating writer, key names, input codes, the input log, the format file, and the fatal
// report of a broken table at start-up.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "childproc.h"
#include "cmdline.h"
#include "err.h"
#include "files/trans.h"
#include "testfiles.h"
#include "testheap.h"
#include "testpaths.h"

namespace {

std::string dir() {
    static std::string d = test_temp_dir("trans_test_");
    return d;
}

// Writes a table file named name into the test folder; answers its path.
std::string table_file(const std::string &name, const std::string &text) {
    std::string path = dir() + "/" + name;
    write_file(path, text);
    return path;
}

void finder(const char *name, char *out, size_t capacity) { tt_find_file(name, 1, out, capacity, 0); }

// Compiles the file at path with its base files: the fault (-1 when none) and the table.
int compile_path(const std::string &path, TransTable **t) {
    static TtText text;
    *t = nullptr;
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return 100;
    int fault = tt_read_files(&text, fd, path.c_str(), finder);
    if (fault >= 0) return fault;
    return tt_compile(&text, t);
}

int compile(const std::string &text, TransTable **t) {
    static int n;
    return compile_path(table_file("t" + std::to_string(n++) + ".DOT", text), t);
}

// The bytes of item i in mode m, read from the table's layout.
std::vector<int> item_bytes(TransTable *t, int i, int m) {
    const uint8_t *lengths = tt_lengths(t) + (size_t)i * (size_t)t->modes;
    size_t at = tt_offsets(t)[i];
    for (int k = 0; k < m; k++) at += lengths[k];
    std::vector<int> r;
    for (int k = 0; k < lengths[m]; k++) r.push_back(tt_pool(t)[at + k]);
    return r;
}

int slot(TransTable *t, uint32_t code) {
    for (int i = 0; i < t->chars; i++)
        if (t->codes[i] == code) return i;
    return -1;
}

std::vector<int> key(TransTable *t, int32_t code) {
    const TtKeyEntry *k = tt_find_key(t, code);
    std::vector<int> r;
    if (k)
        for (int i = 0; i < k->length; i++) r.push_back(tt_pool(t)[k->offset + i]);
    return r;
}

TEST(TransCompile, RepeatedAndEmptyRunsAcrossModes) {
    TransTable *t;
    ASSERT_EQ(compile("65: 27 40 66 *\n66: 1 , , 2\n", &t), -1);
    EXPECT_EQ(t->modes, 3);
    for (int m = 0; m < 3; m++) EXPECT_EQ(item_bytes(t, slot(t, 65), m), (std::vector<int>{27, 40, 66}));
    int s = slot(t, 66);
    EXPECT_EQ(item_bytes(t, s, 0), std::vector<int>{1});
    EXPECT_TRUE(item_bytes(t, s, 1).empty());  // not available in mode 1
    EXPECT_EQ(item_bytes(t, s, 2), std::vector<int>{2});
    free(t);
}

TEST(TransCompile, HexadecimalAndDecimalNameOneSlotTheLaterLineWinning) {
    TransTable *t;
    ASSERT_EQ(compile("0x41: 5\n65: 6\n", &t), -1);
    EXPECT_EQ(t->chars, 1);
    EXPECT_EQ(item_bytes(t, slot(t, 65), 0), std::vector<int>{6});
    free(t);
}

TEST(TransCompile, ModeCountFromCommasAfterTheLastColonBeforeAComment) {
    struct Case {
        const char *text;
        int modes;
    } cases[] = {
        {"65: 1\n", 1},
        {"65: 1,2\nC1: 1 2 3\n", 2},
        {"65: 1,2 + x,y,z,w\n", 2},
        {"+ a: b,c,d,e\n65: 1\n", 1},
        {"CC: 1,2,3\n66: 4\n", 3},
    };
    for (const Case &c : cases) {
        TransTable *t;
        ASSERT_EQ(compile(c.text, &t), -1) << c.text;
        EXPECT_EQ(t->modes, c.modes) << c.text;
        free(t);
    }
}

TEST(TransCompile, TopFileWinsOverItsBaseAndTheFirstUtfLineWins) {
    setenv("APLTRANS", dir().c_str(), 1);
    table_file("base.DOT", "65: 9\n66: 7\nUTF: 8\n");
    TransTable *t;
    ASSERT_EQ(compile("MOD: base + the base\n65: 1 2,3\n", &t), -1);
    EXPECT_EQ(item_bytes(t, slot(t, 65), 0), (std::vector<int>{1, 2}));
    EXPECT_EQ(item_bytes(t, slot(t, 65), 1), std::vector<int>{3});
    EXPECT_EQ(item_bytes(t, slot(t, 66), 0), std::vector<int>{7});
    EXPECT_EQ(t->kind, 8);
    free(t);
    ASSERT_EQ(compile("UTF: 16\n65: 1\nUTF: 8\n", &t), -1);
    EXPECT_EQ(t->kind, 16);
    free(t);
    unsetenv("APLTRANS");
}

TEST(TransCompile, FaultsOfTableFiles) {
    std::string chars;
    for (int i = 0; i < 257; i++) chars += std::to_string(1000 + i) + ": 1\n";
    std::string big = "200: 1,,,,,,,\n";  // eight modes
    for (int i = 0; i < 90; i++) {
        big += std::to_string(300 + i) + ":";
        for (int k = 0; k < 100; k++) big += " 7";
        big += " *\n";
    }
    struct Case {
        std::string text;
        int fault;
    } cases[] = {
        {"UTF: 12\n", TTF_UTF},
        {"65: 1\n66: 2\nQ: 3\n", TTF_SYNTAX},
        {"M 300: 1\n", TTF_NUMBER},
        {"65: 1", TTF_NOT_TEXT},
        {chars, TTF_TOO_MANY_CHARS},
        {"65 1\n", TTF_COLON},
        {"MOD: " + std::string(260, 'x') + "\n", TTF_MOD_NAME},
        {"65: 1,2\nM 2: 1\n", TTF_NUMBER},
        {big, TTF_TOO_BIG},
        {"65: 1 x\n", TTF_SYNTAX},
        {"C: 1\n", TTF_DIGIT},
        {"65: 0x200000\n", TTF_NUMBER},
        {"MOD: nowhere\n", TTF_EMPTY},
    };
    tt_quiet = 1;
    for (const Case &c : cases) {
        TransTable *t;
        EXPECT_EQ(compile(c.text, &t), c.fault) << c.text.substr(0, 40);
        EXPECT_EQ(t, nullptr);
    }
    tt_quiet = 0;
}

TEST(TransBuiltin, PaletteAndColourTables) {
    tt_builtin_init();
    TransTable *t = tt_builtin_terminal;
    EXPECT_EQ(t->modes, 1);
    EXPECT_EQ(t->chars, 0);
    EXPECT_EQ(t->kind, 8);
    struct Case {
        int32_t code;
        std::vector<int> rgb;
    } cases[] = {
        {TT_KEY_C - 0, {192, 192, 192}}, {TT_KEY_C - 7, {0, 0, 0}},
        {TT_KEY_C - 12, {255, 0, 0}},    {TT_KEY_C - 15, {130, 130, 130}},
        {TT_KEY_B - 0, {0, 0, 0}},       {TT_KEY_B - 7, {192, 192, 192}},
    };
    tt_colour_tables_from(-1);
    for (const Case &c : cases) {
        EXPECT_EQ(key(t, c.code), c.rgb) << c.code;
        bool fg = c.code > TT_KEY_B;
        int n = fg ? TT_KEY_C - c.code : TT_KEY_B - c.code;
        const uint8_t *e = fg ? tt_colours.fg[n] : tt_colours.bg[n];
        EXPECT_EQ((std::vector<int>{e[0], e[1], e[2]}), c.rgb) << c.code;
    }
    // Colours without a key of their own take C0 and B0.
    EXPECT_EQ(tt_colours.fg[200][0], 192);
    EXPECT_EQ(tt_colours.bg[200][0], 0);
}

TEST(TransBuiltin, FirstByteTableIsNotAPermutation) {
    tt_colour_tables_from(-1);
    for (int c = 32; c < 128; c++) EXPECT_EQ(tt_first_bytes[c], c);
    for (int c = 128; c < 256; c++) EXPECT_EQ(tt_first_bytes[c], c < 192 ? 0xC2 : 0xC3) << c;
    EXPECT_EQ(tt_first_bytes[10], ' ');
    EXPECT_EQ(tt_first_byte_permutation(), nullptr);
}

// ---- Streams ----

// A descriptor of at least 20 open for writing on a new file of the test folder.
int output_descriptor(const std::string &name) {
    int fd = open((dir() + "/" + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int high = fcntl(fd, F_DUPFD, 20);
    close(fd);
    return high;
}

void quiet_reporter(int) {}

struct TransStreams_ : ::testing::Test {
    std::vector<std::string> names;
    void set(int fd, const std::string &path) {
        std::string name = "APLT" + std::to_string(fd);
        setenv(name.c_str(), path.c_str(), 1);
        names.push_back(name);
    }
    void SetUp() override {
        tt_quiet = 1;
        tt_fault_reporter = quiet_reporter;
    }
    void TearDown() override {
        tt_streams_forget();
        for (const std::string &n : names) unsetenv(n.c_str());
        tt_fault_reporter = nullptr;
        tt_quiet = 0;
    }
};

TEST_F(TransStreams_, SharedRecordsAndTablesAreResetAndFreedOnce) {
    std::string table = table_file("reset.DOT", "RESET: 27 99\n65: 200\n");
    int a = output_descriptor("a.out");
    int b = fcntl(a, F_DUPFD, 20);
    int c = output_descriptor("c.out");
    set(a, table);
    set(b, table);
    set(c, table);
    tt_init_streams();
    ASSERT_NE(TransStreams[a], nullptr);
    EXPECT_EQ(TransStreams[a], TransStreams[b]);  // one file: one record
    EXPECT_NE(TransStreams[a], TransStreams[c]);
    EXPECT_EQ(TransStreams[a]->table, TransStreams[c]->table);  // one table file: one table
    EXPECT_EQ(TransStreams[a]->table->refs, 2);
    // A table without a UTF line decides the first byte of its characters.
    tt_colour_tables_from(c);
    EXPECT_EQ(tt_first_bytes[65], 200);
    tt_open_output(a, nullptr);
    tt_open_output(b, nullptr);
    tt_open_output(c, nullptr);
    tt_release_streams();
    EXPECT_EQ(read_file(dir() + "/a.out"), "\x1b\x63");
    EXPECT_EQ(read_file(dir() + "/c.out"), "\x1b\x63");
    EXPECT_EQ(TransStreams[a], nullptr);
    for (int fd : {a, b, c}) close(fd);
}

TEST_F(TransStreams_, MissingTableIsBuiltInAndNoticedOncePerPath) {
    int a = output_descriptor("m.out");
    int b = output_descriptor("n.out");
    set(a, dir() + "/missing.DOT");
    set(b, dir() + "/missing.DOT");
    tt_quiet = 0;
    int saved = dup(2);
    std::string errors = dir() + "/notices";
    int e = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(e, 2);
    close(e);
    tt_init_streams();
    dup2(saved, 2);
    close(saved);
    EXPECT_EQ(TransStreams[a]->table, tt_builtin_other);
    EXPECT_EQ(TransStreams[b]->table, tt_builtin_other);
    std::string notice = "Stream " + std::to_string(a) + ": Can't access \"" + dir() + "/missing.DOT\"";
    std::string text = read_file(errors);
    EXPECT_NE(text.find(notice), std::string::npos) << text;
    EXPECT_EQ(text.find("Stream " + std::to_string(b)), std::string::npos) << text;
    for (int fd : {a, b}) close(fd);
}

// ---- Output ----

std::string written_text;
std::vector<char32_t> chars_written;
int record_bytes(const uint8_t *p, int n) {
    written_text.append(reinterpret_cast<const char *>(p), (size_t)n);
    return n;
}
int record_char(char32_t c) {
    chars_written.push_back(c);
    return 1;
}
const TtWriter translating = {record_bytes, record_char, 1};
const TtWriter plain = {record_bytes, record_char, 0};

// Writes the characters through a stream with the table compiled from text.
struct Output {
    TransTable *table = nullptr;
    TransStream stream{};
    TtOutputState pass{};
    explicit Output(const std::string &text, const TtWriter *w = &translating) {
        EXPECT_EQ(compile(text, &table), -1);
        stream.table = table;
        tt_capture_begin(&pass, &stream);
        tt_set_writer(w);
        written_text.clear();
        chars_written.clear();
    }
    std::string put(const std::u32string &s) {
        written_text.clear();
        for (char32_t c : s) tt_put_char(c);
        return written_text;
    }
    ~Output() {
        tt_capture_end(&pass);
        free(table);
    }
};

TEST(TransOutput, KindEightWritesUtf8) {
    Output o("UTF: 8\n");
    EXPECT_EQ(o.put(U"A"), "A");
    EXPECT_EQ(o.put(U"ü"), "\xc3\xbc");
    EXPECT_EQ(o.put(U"€"), "\xe2\x82\xac");
}

TEST(TransOutput, SwitchesToTheModeThatShowsACharacter) {
    Output o("M0: 1*\nM1: 2*\n65: 10,\n66: ,11\n");
    EXPECT_EQ(o.put(U"B"), "\x02\x0b");
    EXPECT_EQ(tt_current_mode(), 1);
    EXPECT_EQ(o.put(U"B"), "\x0b");
    EXPECT_EQ(o.put(U"A"), "\x01\x0a");
    EXPECT_EQ(tt_current_mode(), 0);
}

TEST(TransOutput, UnshownCharacterIsCharacterZero) {
    Output o("0: 63\n65: 1\n");
    EXPECT_EQ(o.put(U"Z"), "?");
    EXPECT_EQ(o.put(U"A"), "\x01");
}

TEST(TransOutput, LineFeedIsFollowedByTheColumnInBlanks) {
    Output o("UTF: 8\n");
    EXPECT_EQ(o.put(U"ab\n"), "ab\n  ");
    EXPECT_EQ(o.stream.column, 4);
    EXPECT_EQ(o.put(U"\r"), "\r");
    EXPECT_EQ(o.stream.column, 0);
}

TEST(TransOutput, OtherWritersGetCodePointsUnchanged) {
    Output o("UTF: 8\n", &plain);
    o.put(U"\U0001F600a");
    EXPECT_EQ(chars_written, (std::vector<char32_t>{0x1F600, U'a'}));
    EXPECT_EQ(written_text, "");
}

TEST(TransOutput, KeysAndTheResetSequence) {
    Output o("CC: 5 6\nC3: 1 2 3\nINIT: 9\n");
    tt_put_reset();
    EXPECT_EQ(written_text, "\x05\x06");
    written_text.clear();
    tt_put_key(TT_KEY_C - 3);
    EXPECT_EQ(written_text, "\x01\x02\x03");
    written_text.clear();
    tt_put_key(TT_KEY_INIT);  // -1 sends nothing
    tt_put_key(TT_KEY_C - 4);
    EXPECT_EQ(written_text, "");
    EXPECT_EQ(tt_keys(o.table)[0].code, TT_KEY_INIT);
}

// ---- Key names ----

TEST(TransKeys, NamesToCodes) {
    struct Case {
        std::u32string text;
        int fault;
        int32_t code;
    } cases[] = {
        {U"TB", -1, -5},   {U"F1", -1, -257},   {U"M0", -1, -512},    {U"- M7", -1, -519},
        {U"Lc", -1, -66},  {U"LC", -1, -11},    {U"123", -1, 123},    {U"ER", -1, -4},
        {U"F12", -1, -268}, {U"-M3", -1, -515}, {U"ZZ", TTF_LINE_CODE, 0},
        {U"-X", TTF_DASH, 0}, {U"F256", TTF_NUMBER, 0}, {U"", TTF_LINE_CODE, 0},
    };
    for (const Case &c : cases) {
        int32_t code = 0;
        size_t used = 0;
        EXPECT_EQ(tt_key_code(c.text.data(), c.text.size(), &code, &used), c.fault);
        if (c.fault < 0) {
            EXPECT_EQ(code, c.code);
        }
    }
}

TEST(TransKeys, CodesToNames) {
    struct Case {
        int32_t code;
        std::u32string name;
    } cases[] = {
        {-257, U"F1"}, {-519, U"M7"}, {-66, U"Lc"}, {65, U"A"}, {-98, U""}, {-268, U"F12"}, {-4, U"ER"},
    };
    for (const Case &c : cases) EXPECT_EQ(std::u32string(tt_key_name(c.code)), c.name) << c.code;
}

// Errors raised under a main loop's recovery point.
struct TransHeap : ::testing::Test {
    RecoveryPoint point;
    void SetUp() override {
        testheap_init();
        err_main_point = &point;
        err_main_started = 1;
    }
    void TearDown() override {
        err_main_started = 0;
        err_main_point = nullptr;
        testheap_free();
    }
};

TEST_F(TransHeap, BadKeyNameIsKeyCodeUnrecognised) {
    EXPECT_EQ(err_guarded([] { tt_key_code_checked(U"ZZ", 2); }), 61u);
    int32_t code = 0;
    EXPECT_EQ(err_guarded([&] { code = tt_key_code_checked(U"QT", 2); }), 0u);
    EXPECT_EQ(code, -3);
}

// ---- Input ----

// A pipe holding bytes, its writing end closed: the reading descriptor.
int input_of(const std::string &bytes) {
    int p[2];
    EXPECT_EQ(pipe(p), 0);
    EXPECT_EQ(write(p[1], bytes.data(), bytes.size()), (ssize_t)bytes.size());
    close(p[1]);
    return p[0];
}

TEST(TransInput, RedirectedBytesToCodes) {
    int fd = input_of("q\t\x02\x1b" "a\r\n\xe2\x8d\xb3");
    std::vector<int32_t> codes;
    for (int i = 0; i < 7; i++) codes.push_back(tt_input_code(fd));
    EXPECT_EQ(codes, (std::vector<int32_t>{113, -5, -7, 97, -4, -4, 9075}));
    EXPECT_EQ(tt_input_code(fd), 0);  // end of input
    close(fd);
}

uint32_t big_endian(const std::string &b, size_t at) {
    return (uint32_t)(uint8_t)b[at] << 24 | (uint32_t)(uint8_t)b[at + 1] << 16 |
           (uint32_t)(uint8_t)b[at + 2] << 8 | (uint8_t)b[at + 3];
}

TEST(TransInput, LogRecordsEveryDeliveredCode) {
    std::string where = test_temp_dir("trans_log_");
    int fd = input_of("a\x01" "b");
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(where.c_str()) != 0) _exit(2);
        switch_kbd_debug = 1;
        tt_log_open();
        for (int i = 0; i < 3; i++) tt_input_code(fd);
        _exit(tt_log_fd >= 0 ? 0 : 3);
    }
    int status = -1;
    waitpid(pid, &status, 0);
    close(fd);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    std::string log = read_file(where + "/apllog");
    ASSERT_EQ(log.size(), 48u);  // the skipped byte 1 is not logged
    int32_t expected[] = {97, 98, 0};
    double now = (double)time(nullptr);
    for (int r = 0; r < 3; r++) {
        EXPECT_EQ((int32_t)big_endian(log, r * 16 + 12), expected[r]);
        double t = (double)big_endian(log, r * 16) * 1e16 + (double)big_endian(log, r * 16 + 4) * 1e7 +
                   big_endian(log, r * 16 + 8) / 100.0;
        double unix_seconds = t / 1e7 - 11644473600.0;
        EXPECT_NEAR(unix_seconds, now, 1.5);
    }
    struct stat st;
    ASSERT_EQ(stat((where + "/apllog").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// ---- The format file ----

std::string format_text(int displays, int keys) {
    std::string t = "+ a format file\nD:";
    for (int i = 0; i < displays; i++) t += " d\\027" + std::string(1, (char)('a' + i));
    t += "\nM: a b c d e f\nM: g h i j k l\n";
    for (int i = 1; i <= keys; i++) t += "F" + std::to_string(i) + ": \\027[" + std::to_string(i) + "~\n";
    return t;
}

TEST(TransFormat, StatusFromTheEntryCounts) {
    struct Case {
        std::string text;
        int status;
    } cases[] = {
        {format_text(7, 10), FMT_LOADED},
        {format_text(6, 10), FMT_FILE_ERROR},
        {format_text(7, 11), FMT_FILE_ERROR},
        {format_text(7, 10) + "Q: 1\n", FMT_FILE_ERROR},
        {format_text(7, 10) + "F2:\n", FMT_FILE_ERROR},
        {format_text(7, 10) + "D: a1\n", FMT_FILE_ERROR},
    };
    for (const Case &c : cases) {
        fmt_load(table_file("f.DFT", c.text).c_str());
        EXPECT_EQ(fmt_status, c.status) << c.text;
    }
    fmt_load((dir() + "/absent.DFT").c_str());
    EXPECT_EQ(fmt_status, FMT_ACCESS_ERROR);
    fmt_release();
}

TEST_F(TransHeap, FormatEntriesAndTheirTexts) {
    fmt_load(table_file("g.DFT", format_text(7, 2) + "F3=Help: \\027xy\nF4: " + std::string(17, 'z') + "\n").c_str());
    EXPECT_EQ(fmt_status, FMT_LOADED);
    EXPECT_EQ(fmt_entry_length(-515), 3);
    EXPECT_EQ(std::u32string(fmt_entry_text(-515)), (std::u32string{27, U'x', U'y'}));
    EXPECT_EQ(std::u32string(fmt_entry_text(-771)), U"Help");
    EXPECT_EQ(std::u32string(fmt_entry_text(-134)), (std::u32string{U'd', 27, U'a'}));
    // Lines count from the last: the later M line's words come first.
    EXPECT_EQ(std::u32string(fmt_entry_text(-267)), U"g");
    EXPECT_EQ(std::u32string(fmt_entry_text(-261)), U"a");
    EXPECT_EQ(fmt_entry_text(-772), nullptr);
    EXPECT_EQ(err_guarded([] { fmt_entry_text(-516); }), (uint32_t)EN_NONCE);
    fmt_release();
}

// ---- The program ----

struct ProgramRun {
    int code = -1;
    std::string err;
};

// The program in script mode with the setting, the input and standard output on out_path;
// its standard error and exit code.
ProgramRun run_program(const std::string &setting, const std::string &input, const std::string &out_path) {
    int err[2];
    EXPECT_EQ(pipe(err), 0);
    int in = input_of(input);
    pid_t pid = fork();
    if (pid == 0) {
        int out = open(out_path.c_str(), O_WRONLY);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err[1], 2);
        std::string home = "HOME=" + dir(), s = setting;
        char *argv[] = {const_cast<char *>(QUORVA_EXE), const_cast<char *>("-script"), nullptr};
        char *envp[] = {s.data(), home.data(), const_cast<char *>("PATH=/usr/bin:/bin"), nullptr};
        child_signal_defaults();
        execve(QUORVA_EXE, argv, envp);
        _exit(127);
    }
    close(in);
    close(err[1]);
    ProgramRun r;
    char buffer[4096];
    ssize_t n;
    while ((n = read(err[0], buffer, sizeof buffer)) > 0) r.err.append(buffer, (size_t)n);
    close(err[0]);
    int status = -1;
    waitpid(pid, &status, 0);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

// APLT1 naming a table whose line 3 is broken: the report and exit code 1 at start-up.
TEST(TransProcess, BrokenTableEndsTheProgram) {
    std::string table = table_file("broken.DOT", "65: 1\n66: 2\nQ: 3\n");
    ProgramRun r = run_program("APLT1=" + table, "", "/dev/null");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "Quorva Marlix-64\nStream 1: " + table + " line : 3 invalid syntax. \"Q: 3\"\n");
}

// Results that cannot be written end the program with the output-failure code, rather than
// being lost while the program reports success.
TEST(TransProcess, ResultsThatCannotBeWrittenEndTheProgram) {
    ProgramRun r = run_program("APLT=default", "\u2373 3000\n2+2\n", "/dev/full");
    EXPECT_EQ(r.code, 2) << r.err;
}

}  // namespace
