// The session log file over a headless session (30 rows, the smallest log area): the bytes
// written, reading back, damaged and foreign files, the names and settings, the save at exit,
// and the Open, Save, Save As and Clear commands.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <ftw.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "cmdline.h"
#include "display/channel.h"
#include "harness.h"
#include "sessiontest.h"
#include "host/window/dialogs.h"
#include "host/window/qwin_test.h"
#include "memory/regs.h"
#include "session/areas.h"
#include "session/input.h"
#include "session/logfile.h"
#include "session/logring.h"
#include "testheap.h"

namespace {

int sesslog_remove_entry(const char *path, const struct stat *, int, struct FTW *) { return remove(path); }

int sesslog_abandons;
void sesslog_abandon() { sesslog_abandons++; }
std::u32string sesslog_chosen;
bool sesslog_choose(bool, const char32_t *, std::u32string *out) {
    if (sesslog_chosen.empty()) return false;
    *out = sesslog_chosen;
    return true;
}
std::u16string sesslog_status;
void sesslog_status_text(const char16_t *t) { sesslog_status = t; }

typedef std::vector<uint8_t> LogBytes;

void sesslog_put32(LogBytes &b, uint32_t v) {
    for (int i = 0; i < 4; i++) b.push_back((uint8_t)(v >> (8 * i)));
}
void sesslog_put64(LogBytes &b, int64_t v) {
    for (int i = 0; i < 8; i++) b.push_back((uint8_t)((uint64_t)v >> (8 * i)));
}
// A version-2 file of char8 lines, newest first.
LogBytes sesslog_file(const std::vector<std::string> &lines) {
    LogBytes b = {0xAA, 0x07, 0x02, 0x00, 0xA4, 0, 0, 0};
    sesslog_put32(b, (uint32_t)lines.size());
    for (const std::string &l : lines) {
        sesslog_put32(b, 0x07000007);
        sesslog_put64(b, (int64_t)l.size());
        b.insert(b.end(), l.begin(), l.end());
    }
    return b;
}

struct SessLog : ::testing::Test {
    Word *rec = nullptr;
    std::string dir;
    void SetUp() override {
        harness_begin();
        qwt_reset();
        char tmpl[] = "/tmp/quorva-sesslog-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        session_rows = 30, session_cols = 100;
        setenv("LOG_SIZE", "64", 1);  // the smallest log: 81,920 bytes
        unsetenv("LOG_FILE");
        unsetenv("LOG_FILE_INUSE");
        session_buffers_init(false);
        switch_b = 0;
        rec = session_create(0);
        session_log_abandon = sesslog_abandon;
        session_log_choose_file = sesslog_choose;
        session_log_status_text = sesslog_status_text;
        sesslog_abandons = 0;
        sesslog_chosen.clear();
        sesslog_status.clear();
    }
    void TearDown() override {
        rec = session_record();
        sessiontest_release(rec);
        unsetenv("LOG_SIZE");
        unsetenv("LOG_FILE");
        unsetenv("LOG_FILE_INUSE");
        session_rows = 25, session_cols = 80;
        switch_b = 1;
        session_log_save_suppressed = false;
        session_log_choose_file = nullptr;
        nftw(dir.c_str(), sesslog_remove_entry, 8, FTW_DEPTH | FTW_PHYS);
        harness_end();
    }
    std::string path(const char *name) const { return dir + "/" + name; }
    static std::u32string u32(const std::string &s) { return std::u32string(s.begin(), s.end()); }
    static void put(const std::string &p, const LogBytes &b) {
        FILE *f = fopen(p.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(b.data(), 1, b.size(), f);
        fclose(f);
    }
    static LogBytes get(const std::string &p) {
        LogBytes b;
        FILE *f = fopen(p.c_str(), "rb");
        if (!f) return b;
        int c;
        while ((c = fgetc(f)) != EOF) b.push_back((uint8_t)c);
        fclose(f);
        return b;
    }
    size_t files() const {
        size_t n = 0;
        DIR *d = opendir(dir.c_str());
        while (dirent *e = readdir(d))
            if (e->d_name[0] != '.') n++;
        closedir(d);
        return n;
    }
    // Gives the newest line a text of the type (char8, char16 or char32) and adds a new one.
    void line(const std::u32string &text, int type = ET_CHAR8) {
        rec = session_record();
        int previous = ws_select_heap(AREA_LOG);
        Word *t = ws_alloc_array(type, 1, (Word)text.size());
        t[1] = 1;
        t[2] |= SESSION_VECTOR_FLAG;
        for (size_t i = 0; i < text.size(); i++) {
            if (type == ET_CHAR8) ((uint8_t *)ws_array_data(t))[i] = (uint8_t)text[i];
            else if (type == ET_CHAR16) ((char16_t *)ws_array_data(t))[i] = (char16_t)text[i];
            else ((char32_t *)ws_array_data(t))[i] = text[i];
        }
        ws_select_heap(previous);
        Word *newest = session_line_at(rec, 0);
        Word old = newest[LL_TEXT];
        newest[LL_TEXT] = ws_word(t);
        slot_release(&old);
        session_log_add_line(rec, -1);
    }
    std::vector<std::u32string> texts() {
        rec = session_record();
        std::vector<std::u32string> out;
        for (int64_t n = 0; n < srec_int(rec, SR_LINE_COUNT); n++) {
            Word *l = session_line_at(rec, n);
            out.push_back(l[LL_TEXT] ? testheap_text(ws_ptr(l[LL_TEXT])) : U"");
        }
        return out;
    }
    bool write(const std::string &p) {
        rec = session_record();
        return session_log_file_write(u32(p).c_str(), ws_ptr(rec[SR_NEWEST]), srec_int(rec, SR_LINE_COUNT));
    }
    bool read(const std::string &p) { return session_log_file_read(session_record(), u32(p).c_str()); }
};

TEST_F(SessLog, WritesNewestFirstWithTheirTypesAndOpensThemBack) {
    line(U"x");
    line(U"yz");
    ASSERT_TRUE(write(path("a.qlf")));
    LogBytes want = {0xAA, 0x07, 0x02, 0x00, 0xA4, 0, 0, 0, 0x02, 0, 0, 0,  // the empty input line not stored
                  0x07, 0, 0, 0x07, 0x02, 0, 0, 0, 0, 0, 0, 0, 0x79, 0x7A,
                  0x07, 0, 0, 0x07, 0x01, 0, 0, 0, 0, 0, 0, 0, 0x78};
    EXPECT_EQ(get(path("a.qlf")), want);
    EXPECT_EQ(files(), 1u);  // no temporary file left

    line(U"w\u00e9", ET_CHAR32);
    line(U"\u2374", ET_CHAR16);
    ASSERT_TRUE(write(path("b.qlf")));
    LogBytes b = get(path("b.qlf"));
    ASSERT_GE(b.size(), 24u);
    EXPECT_EQ(LogBytes(b.begin() + 12, b.begin() + 16), (LogBytes{0x08, 0, 0, 0x08}));
    EXPECT_EQ(LogBytes(b.begin() + 26, b.begin() + 30), (LogBytes{0x09, 0, 0, 0x09}));

    // Open replaces the log and adds the first line of this run.
    sesslog_chosen = u32(path("a"));  // the extension is added
    session_log_open(0);
    EXPECT_EQ(sesslog_abandons, 1);
    EXPECT_EQ(session_log_current_name(), u32(path("a.qlf")));
    EXPECT_EQ(texts(), (std::vector<std::u32string>{U"", U"yz", U"x"}));
    rec = session_record();
    EXPECT_EQ(session_line_at(rec, 0)[LL_FLAGS] & LLF_RUN_START, (Word)LLF_RUN_START);
    EXPECT_EQ(srec_int(rec, SR_CURRENT), 0);
    EXPECT_EQ(srec_int(rec, SR_CURSOR_COL), 6);

    // The types come back as they were written.
    ASSERT_TRUE(read(path("b.qlf")));
    rec = session_record();
    EXPECT_EQ(ws_elem_type(ws_ptr(session_line_at(rec, 0)[LL_TEXT])), ET_CHAR16);
    EXPECT_EQ(ws_elem_type(ws_ptr(session_line_at(rec, 1)[LL_TEXT])), ET_CHAR32);
    EXPECT_EQ(texts()[1], U"w\u00e9");

    // Open without a chosen file changes nothing but still abandons.
    sesslog_chosen.clear();
    session_log_open(0);
    EXPECT_EQ(sesslog_abandons, 2);
    EXPECT_EQ(texts().size(), 4u);
}

TEST_F(SessLog, ABadHeaderLeavesTheLogAsItWas) {
    line(U"keep");
    LogBytes bad = sesslog_file({"a", "b"});
    bad[4] = 0xA3;
    put(path("bad.qlf"), bad);
    uint64_t boxes = qw_last_box.count;
    EXPECT_FALSE(read(path("bad.qlf")));
    EXPECT_EQ(qw_last_box.count, boxes + 1);
    EXPECT_EQ(qw_last_box.text, u"Failed to complete read of log file.\n");
    EXPECT_EQ(texts(), (std::vector<std::u32string>{U"", U"keep"}));

    // Not the magic, a count beyond the file, a negative count: the same.
    struct Case {
        size_t at;
        std::vector<uint8_t> bytes;
    } cases[] = {{0, {0xAB}}, {8, {0x03}}, {8, {0xFF, 0xFF, 0xFF, 0xFF}}, {8, {0x00, 0x00, 0x00, 0x40}}};
    for (const Case &c : cases) {
        LogBytes b = sesslog_file({"a", "b"});
        std::copy(c.bytes.begin(), c.bytes.end(), b.begin() + (long)c.at);
        put(path("bad.qlf"), b);
        EXPECT_FALSE(read(path("bad.qlf"))) << c.at;
        EXPECT_EQ(texts(), (std::vector<std::u32string>{U"", U"keep"})) << c.at;
    }
    EXPECT_EQ(qw_last_box.count, boxes + 5);

    // A missing or short file is passed over silently.
    EXPECT_TRUE(read(path("none.qlf")));
    put(path("short.qlf"), LogBytes{0xAA, 0x07, 0x02});
    EXPECT_TRUE(read(path("short.qlf")));
    EXPECT_EQ(qw_last_box.count, boxes + 5);
    EXPECT_EQ(texts().size(), 2u);
}

TEST_F(SessLog, ADamagedLineKeepsTheLinesBeforeIt) {
    // Character counts that are negative, beyond the file, or whose bytes overflow; a line type
    // that is no character type; the file ending inside a line.
    struct Case {
        int64_t count;
        uint32_t type;
        bool cut;
    } cases[] = {{-1, 0x07000007, false}, {1000, 0x07000007, false}, {INT64_MAX / 2, 0x09000009, false},
                 {1, 0x05000005, false}, {4, 0x07000007, true}};
    uint64_t boxes = qw_last_box.count;
    for (const Case &c : cases) {
        LogBytes b = sesslog_file({"first", "second"});
        b[8] = 3;
        sesslog_put32(b, c.type);
        sesslog_put64(b, c.count);
        b.insert(b.end(), {'a', 'b'});
        if (!c.cut) b.insert(b.end(), 8, 'z');  // more bytes than the short count needs
        put(path("d.qlf"), b);
        EXPECT_FALSE(read(path("d.qlf"))) << c.count;
        EXPECT_EQ(texts(), (std::vector<std::u32string>{U"first", U"second"})) << c.count;
    }
    EXPECT_EQ(qw_last_box.count, boxes + 5);
    EXPECT_EQ(qw_last_box.text, u"Failed to complete read of log file.\n");
}

TEST_F(SessLog, AVersionOneFileHoldsChar32LinesWithoutTypes) {
    LogBytes b = {0xAA, 0x07, 0x01, 0x00, 0xA4, 0, 0, 0, 0x02, 0, 0, 0};
    for (std::u32string l : {std::u32string(U"\u2373\u2374"), std::u32string(U"")}) {
        sesslog_put64(b, (int64_t)l.size());
        for (char32_t c : l) sesslog_put32(b, (uint32_t)c);
    }
    put(path("v1.qlf"), b);
    ASSERT_TRUE(read(path("v1.qlf")));
    EXPECT_EQ(texts(), (std::vector<std::u32string>{U"\u2373\u2374", U""}));
    rec = session_record();
    EXPECT_EQ(ws_elem_type(ws_ptr(session_line_at(rec, 0)[LL_TEXT])), ET_CHAR32);
}

TEST_F(SessLog, ALogTooBigForTheAreaKeepsItsNewestLinesQuietly) {
    std::vector<std::string> lines;
    for (int i = 0; i < 1000; i++) lines.push_back(std::to_string(i) + std::string(100, 'q'));
    put(path("big.qlf"), sesslog_file(lines));
    uint64_t boxes = qw_last_box.count;
    EXPECT_TRUE(read(path("big.qlf")));
    EXPECT_EQ(qw_last_box.count, boxes);
    std::vector<std::u32string> got = texts();
    ASSERT_GT(got.size(), 100u);
    EXPECT_LT(got.size(), 1000u);
    for (size_t i = 0; i < got.size(); i++) EXPECT_EQ(got[i], u32(lines[i]));
    // The log still takes new lines after the cut.
    session_log_add_line(session_record(), -1);
    line(U"after");
    EXPECT_EQ(texts()[1], U"after");
}

TEST_F(SessLog, AFailedWriteLeavesTheOldFile) {
    line(std::u32string(200, U'w'));
    put(path("old.qlf"), LogBytes{'o', 'l', 'd'});
    rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 64;
    auto previous = signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    uint64_t boxes = qw_last_box.count;
    bool done = write(path("old.qlf"));
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previous);
    EXPECT_FALSE(done);
    EXPECT_EQ(qw_last_box.count, boxes + 1);
    EXPECT_EQ(qw_last_box.text, u"Failed to complete write of log file.\nProbably because the file cannot be accessed.");
    EXPECT_EQ(get(path("old.qlf")), (LogBytes{'o', 'l', 'd'}));
    EXPECT_EQ(files(), 1u);
    // A folder that does not exist.
    EXPECT_FALSE(write(path("none/x.qlf")));
    EXPECT_EQ(qw_last_box.count, boxes + 2);
    if (geteuid() != 0) {  // a read-only folder stops only other users
        chmod(dir.c_str(), 0500);
        EXPECT_FALSE(write(path("old.qlf")));
        chmod(dir.c_str(), 0700);
        EXPECT_EQ(get(path("old.qlf")), (LogBytes{'o', 'l', 'd'}));
    }
}

TEST_F(SessLog, NamesAndTheSettings) {
    struct Case {
        const char32_t *name, *want;
    } cases[] = {{U"", U""}, {U"logs/", U"logs/"}, {U"a", U"a.qlf"}, {U"a.b", U"a.b"}, {U"d.x/a", U"d.x/a.qlf"},
                 {U"c:\\x\\", U"c:\\x\\"}, {U"NuL", U"NuL"}};
    for (const Case &c : cases) EXPECT_EQ(session_log_with_extension(c.name), c.want) << (int)c.name[0];

    std::string log = path("run");
    setenv("LOG_FILE", log.c_str(), 1);
    EXPECT_EQ(session_log_file_path(), u32(log + ".qlf"));
    setenv("LOG_FILE_INUSE", "0", 1);
    EXPECT_EQ(session_log_file_path(), std::u32string(U"nul"));
    line(U"saved?");
    session_log_save_on_exit();
    EXPECT_EQ(files(), 0u);

    // In use: the exit writes the log, and the next start reads it back.
    setenv("LOG_FILE_INUSE", "", 1);
    session_log_save_on_exit();
    EXPECT_EQ(files(), 1u);
    session_log_save_suppressed = true;
    remove((log + ".qlf").c_str());
    session_log_save_on_exit();
    EXPECT_EQ(files(), 0u);
    session_log_save_suppressed = false;
    session_log_save_on_exit();
    rec = session_record();
    while (srec_int(rec, SR_LINE_COUNT)) session_log_delete_line(rec, 0);
    rec = session_create(0);
    EXPECT_EQ(texts(), (std::vector<std::u32string>{U"", U"saved?"}));
    EXPECT_EQ(session_line_at(rec, 0)[LL_FLAGS] & LLF_RUN_START, (Word)LLF_RUN_START);

    // "nul" in any case is no file at all, not a file in the current folder.
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    setenv("LOG_FILE", "NUL", 1);
    session_log_save_on_exit();
    EXPECT_TRUE(write("nul"));
    EXPECT_EQ(chdir(cwd), 0);
    EXPECT_EQ(files(), 1u);
}

TEST_F(SessLog, SaveSaveAsAndClear) {
    line(U"one");
    setenv("LOG_FILE", path("cur").c_str(), 1);
    session_log_file_name(u32(path("cur")).c_str());
    session_log_save();
    EXPECT_EQ(sesslog_status, u"Saving log file");
    EXPECT_EQ(get(path("cur.qlf")), sesslog_file({"one"}));

    sesslog_chosen = u32(path("other.log"));
    session_log_save_as(0);
    EXPECT_EQ(session_log_current_name(), u32(path("other.log")));
    EXPECT_EQ(get(path("other.log")), sesslog_file({"one"}));
    EXPECT_EQ(sesslog_abandons, 0);

    session_clear_log();
    EXPECT_EQ(sesslog_abandons, 1);
    EXPECT_EQ(texts(), (std::vector<std::u32string>{U""}));
    rec = session_record();
    EXPECT_EQ(session_line_at(rec, 0)[LL_FLAGS] & LLF_RUN_START, (Word)LLF_RUN_START);
    EXPECT_EQ(session_log_current_name(), u32(path("cur.qlf")));  // LOG_FILE again
    EXPECT_EQ(srec_int(rec, SR_CURSOR_COL), 6);

    // With the banner on, Clear writes it again.
    static std::u32string seen;
    ChannelPutCharFn saved = channel_put_char;
    channel_put_char = [](char32_t c) { seen += c; };
    switch_b = 1;
    session_clear_log();
    channel_put_char = saved;
    EXPECT_EQ(seen.substr(0, 16), U"Quorva Marlix-64");
    EXPECT_EQ(sesslog_abandons, 2);
}

}  // namespace
