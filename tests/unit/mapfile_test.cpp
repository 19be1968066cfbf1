// ⎕MAP: the program maps files the test wrote (raw bytes and array files) and stores into the
// mapped arrays; in-process runs count the descriptors, views and reservations left behind and
// drive the life-cycle events.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "census_test.h"
#include "harness.h"
#include "memory/ws.h"
#include "memory/walks/wscheck.h"
#include "names/symtab.h"
#include "sysfns/loadguard.h"
#include "testfiles.h"
#include "wsimage/mapfile.h"
#include "testpaths.h"

namespace {

const uint64_t PAGE = 4096;

// An array file: the marker bytes, the block offset r with the header ending on the first page
// boundary, then an int32 vector block with its data (padded to whole words).
std::string array_file(const std::vector<int32_t> &items) {
    uint64_t header = 8 * 4;
    uint16_t r = (uint16_t)(PAGE - header);
    std::string b(PAGE, '\0');
    b[0] = (char)0xAA;
    b[1] = 10;
    memcpy(&b[2], &r, 2);
    b[4] = (char)0xA4;
    Word n = (Word)items.size();
    Word words[4] = {-(4 + (n * 4 + 7) / 8), 0, BK_SIMPLE | 1 << 4 | ET_INT32 << 8, n};
    memcpy(&b[r], words, sizeof words);
    std::string data((size_t)((n * 4 + 7) / 8 * 8), '\0');
    memcpy(data.data(), items.data(), items.size() * 4);
    return b + data;
}

class MapProcess : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override { dir = test_temp_dir("mapproc"); }
    std::string path(const char *name) { return dir + "/" + name; }
    // Runs the interpreter in the folder; standard output and error joined.
    std::string run(const std::string &input) {
        write_file(dir + "/in", input);
        std::string cmd = "cd '" + dir + "' && " + QUORVA_EXE + " -script < in > out 2>&1";
        EXPECT_EQ(system(cmd.c_str()), 0);
        return read_file(dir + "/out");
    }
};

// Each line shows its result, or the error number and message its guard caught.
TEST_F(MapProcess, ArgumentsAndShapes) {
    write_file(path("f"), std::string(4100, 'x'));
    write_file(path("g"), "abc");
    const char *domain_shape = "11 Only one undefined shape element allowed in left argument";
    const char *left_length = "5 Left argument must have 1 to 16 elements";
    const char *offset = "Offset must be numeric and a multiple of page size";
    const char *name = "File name must be a  character vector";
    struct Case {
        const char *expr;
        std::string want;
    } cases[] = {
        {"⍴323 ¯1 ⎕MAP 'f'", "1025"},
        {"⍴11 ¯1 ⎕MAP 'g'", "24"},
        {"⍴323 ¯1 ⎕MAP 'f  '", "1025"},
        {"⍴80 2 ¯1 ⎕MAP 'f' 'R' 16", "2 2042"},
        {"80 ¯1 ⎕MAP 'g' 'r' 0", "abc"},
        {"⍴80 ¯1 ⎕MAP 'f' 'R' 400", "3700"},
        {"323 ¯1 ¯1 ⎕MAP 'f'", domain_shape},
        {"323 0 ⎕MAP 'f'", domain_shape},
        {"323 ¯1 ⎕MAP 'f' 'R' 12",
         "11 Offset alignment must be a multiple of the word size (8 on 64 bit versions)"},
        {"323 ¯1 ⎕MAP 'f' 'W' 8", "16 Offset with 'W' not supported"},
        {"323 ¯1 ⎕MAP 'f' 'W' 12", "16 Offset with 'W' not supported"},
        {"(17⍴1)⎕MAP 'f'", left_length},
        {"⍬ ⎕MAP 'f'", left_length},
        {"⎕MAP 'nosuch'", "22 Cannot map file"},
        {"⎕MAP 'f' 'R' 0", "5 Right argument has too many elements"},
        {"323 ¯1 ⎕MAP 'f' 'R' (0 1)", std::string("5 ") + offset},
        {"⎕MAP (,'f') 'X'", "11 Access code must be 'R' or 'W'"},
        {"⎕MAP 'f' 'RW'", "5 Access code must be 'R' or 'W'"},
        {"323 ¯1 ⎕MAP 'f' 'R' ¯8", std::string("11 ") + offset},
        {"323 ¯1 ⎕MAP 'f' 'R' 8.5", std::string("11 ") + offset},
        {"323 ¯1 ⎕MAP 'f' 'R' 4104", "5 File too small"},
        {"323 2000 ⎕MAP 'f'", "19 Cannot map file"},
        {"999 ¯1 ⎕MAP 'f'", "11 Invalid conversion code"},
        {"⎕MAP 2 3⍴'f'", std::string("4 ") + name},
        {"⎕MAP 1 2", std::string("11 ") + name},
        {"⎕MAP 261⍴'f'", "11 File name is too long"},
        {"⎕MAP ⊂'f'", "16 "},  // raw bytes are no array file
    };
    std::string in = "⎕PW←200\n", want;
    for (const Case &c : cases) {
        in += std::string("{0::(⍕⎕DMX.EN),' ',⎕DMX.Message ⋄ ") + c.expr + "}0\n";
        want += c.want + "\n";
    }
    EXPECT_EQ(run(in), want);
}

TEST_F(MapProcess, ArrayFileStoresInPlace) {
    std::string original = array_file({10, 20, 30, 40});
    write_file(path("arr"), original);
    // Read-only: the store changes the array (every name that holds it), never the file.
    std::string out = run("v←⎕MAP 'arr'\nv\nv[1]←0\nv\nw←v ⋄ v[2]←¯5 ⋄ w\nv←w←0\n");
    EXPECT_EQ(out, "10 20 30 40\n0 20 30 40\n0 ¯5 30 40\n");
    EXPECT_EQ(read_file(path("arr")), original);
    // Read-write: the item reaches the file at the last release; the first page never does.
    out = run("v←⎕MAP 'arr' 'W'\nv[1 4]←7 ¯8\nv←0\nv←⎕MAP 'arr'\nv\n");
    EXPECT_EQ(out, "7 20 30 ¯8\n");
    std::string now = read_file(path("arr"));
    EXPECT_EQ(now.substr(0, PAGE), original.substr(0, PAGE));
    EXPECT_EQ(file_u32(now, PAGE), 7u);
    EXPECT_EQ(file_u32(now, PAGE + 12), (uint32_t)-8);
    // Values that would change the type: FILE ACCESS ERROR before anything is stored.
    out = run("v←⎕MAP 'arr' 'W'\n"
              "{0::⎕EN,⍴⎕DMX.Message ⋄ v[1]←0.5}0\n"
              "{0::⎕EN ⋄ v[1]←'x'}0\n"
              "{0::⎕EN ⋄ v[1]←⊂1 2}0\n"
              "{0::⎕EN ⋄ v[1]←2*40}0\n"
              "v[2]←1.0 ⋄ v[3]←1=1 ⋄ v\n");
    EXPECT_EQ(out, "19 0\n19\n19\n19\n7 1 1 ¯8\n");
    // Damaged and foreign files.
    std::string shortened = original.substr(0, PAGE + 8);
    write_file(path("d"), shortened);
    std::string bad = original;
    bad[PAGE - 32 + 17] = (char)ET_POINTER;  // the type word's element type: pointers
    write_file(path("b"), bad);
    out = run("{0::⎕EN,⍴⎕DMX.Message ⋄ ⎕MAP ,'d'}0\n{0::⎕EN,⍴⎕DMX.Message ⋄ ⎕MAP ,'b'}0\n");
    EXPECT_EQ(out, "23 14\n16 0\n");  // FILE DAMAGED "File too small"; NONCE ERROR
}

// ---- In-process ----

int count_fds() {
    int n = 0;
    if (DIR *d = opendir("/proc/self/fd")) {
        while (readdir(d)) n++;
        closedir(d);
    }
    return n;
}

// The lines of /proc/self/maps that name a file of the folder.
int count_maps(const std::string &dir) {
    std::string s = read_file("/proc/self/maps");
    int n = 0;
    for (size_t at = s.find(dir); at != std::string::npos; at = s.find(dir, at + 1)) n++;
    return n;
}

// Whether the page at p is mapped at all.
bool page_mapped(const void *p) {
    unsigned char v;
    uintptr_t page = reinterpret_cast<uintptr_t>(p) & ~(uintptr_t)(PAGE - 1);
    return mincore(reinterpret_cast<void *>(page), 1, &v) == 0;
}

class MapInProcess : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        harness_begin();
        dir = test_temp_dir("mapin");
        write_file(dir + "/f", std::string(9000, 'q'));
        write_file(dir + "/a", array_file({1, 2, 3}));
    }
    void TearDown() override {
        harness_run({u"⎕EX ⎕NL 2"});
        EXPECT_EQ(map_view_count(), 0);
        harness_end();
    }
    std::u16string q(const char *name) { return utf16_text("'" + dir + "/" + name + "'"); }
};

TEST_F(MapInProcess, PrivateBlockAndViewGoBackAtTheLastRelease) {
    int fds = count_fds();
    // Offset 0 needs the private block; 400 maps a view whose first bytes hold the record.
    for (const char *offset : {"0", "16", "400", "4296"}) {
        SCOPED_TRACE(offset);
        harness_run({u"v←80 ¯1 ⎕MAP " + q("f") + u" 'R' " + utf16_text(offset)});
        Word *s = harness_symbol(u"v");
        ASSERT_NE(s, nullptr);
        Word *p = ws_ptr(s[SYM_VALUE]);
        ASSERT_EQ(p[2] & TF_MAPPED, TF_MAPPED);
        Word *rec = map_record_of(p);
        ASSERT_NE(rec, nullptr);
        EXPECT_EQ(rec + MAP_RECORD_WORDS, ws_array_data(p));
        EXPECT_EQ((rec[MAPW_FLAGS] & MAPF_PRIVATE_BLOCK) != 0, atoi(offset) < 200);
        EXPECT_EQ(ws_array_count(p), 9000 - atoi(offset));
        EXPECT_EQ(count_fds(), fds) << "the view keeps the file, not a descriptor";
        EXPECT_EQ(count_maps(dir), 1);
        const uint8_t *view = reinterpret_cast<const uint8_t *>(rec[MAPW_VIEW]);
        const uint8_t *below = (rec[MAPW_FLAGS] & MAPF_PRIVATE_BLOCK) ? view - PAGE : view;
        EXPECT_TRUE(page_mapped(below));
        harness_run({u"⎕EX 'v'"});
        EXPECT_EQ(map_view_count(), 0);
        EXPECT_EQ(count_maps(dir), 0);
        EXPECT_FALSE(page_mapped(below)) << "the private block goes with the view";
    }
}

// The workspace check counts the references to mapped arrays with the heap's.
TEST_F(MapInProcess, WorkspaceCheckCountsMappedArrays) {
    harness_run({u"v←⎕MAP " + q("a"), u"w←v (80 ¯1 ⎕MAP " + q("f") + u")", u"x←v"});
    ASSERT_EQ(map_view_count(), 2);
    EXPECT_EQ(ws_check_guarded(), 0);
    harness_run({u"⎕EX 'v' 'x'"});
    EXPECT_EQ(ws_check_guarded(), 0);
}

// The name and access code are made char32 one after the other: a heap moved meanwhile keeps
// the name's type.
TEST_F(MapInProcess, NestedArgumentUnderAShiftedHeap) {
    census_expect_same_when_shifted({u"v←323 ¯1 ⎕MAP " + q("f") + u" 'R'", u"⍴v", u"v←80 ¯1 ⎕MAP " + q("f") + u" 'R' 16", u"⍴v",
                                     u"⎕EX 'v'"});
}

TEST_F(MapInProcess, FailuresLeaveNothingBehind) {
    int fds = count_fds();
    std::string damaged = array_file({1, 2, 3, 4, 5});
    write_file(dir + "/d", damaged.substr(0, PAGE + 8));
    // Floats that are no numbers (NaN, infinities): mapped as floats or complex numbers they are
    // refused before any reaches an array.
    const uint64_t floats[] = {0x3FF8000000000000ull, 0x7FF8000000000000ull, 0xFFF0000000000000ull, 0x7FF0000000000000ull};
    write_file(dir + "/n", std::string(reinterpret_cast<const char *>(floats), sizeof floats));
    // After the open, after the view, after the view and its private first page.
    struct Case {
        std::u16string line;
        uint32_t en;
    } cases[] = {
        {u"323 3000 ⎕MAP " + q("f"), 19},
        {u"⎕MAP " + q("f"), 16},
        {u"⎕MAP " + q("d") + u" 'W'", 23},
        {u"⎕MAP " + q("d"), 23},
        {u"645 ¯1 ⎕MAP " + q("n"), 11},
        {u"1289 ¯1 ⎕MAP " + q("n"), 11},
        {u"1287 ¯1 ⎕MAP " + q("n"), 11},
        {u"645 ¯1 ⎕MAP " + q("n") + u" 'R' 16", 11},
    };
    for (const Case &c : cases) {
        HarnessError e = harness_error(c.line);
        EXPECT_EQ(e.number, c.en);
        EXPECT_EQ(count_fds(), fds);
        EXPECT_EQ(count_maps(dir), 0);
        EXPECT_EQ(map_view_count(), 0);
    }
}

TEST_F(MapInProcess, DiscardUndefinesMappedVariablesAndUnmaps) {
    harness_run({u"v←⎕MAP " + q("a") + u" 'W'", u"w←80 ¯1 ⎕MAP " + q("f"), u"k←1 2",
                 u"v[2]←9"});
    ASSERT_EQ(map_view_count(), 2);
    map_event(6);
    EXPECT_EQ(map_view_count(), 0);
    EXPECT_EQ(count_maps(dir), 0);
    for (const char16_t *name : {u"v", u"w"}) {
        Word *s = harness_symbol(name);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(sym_class(s), NC_UNDEFINED);
        EXPECT_EQ(s[SYM_VALUE], 0);
    }
    EXPECT_EQ(sym_class(harness_symbol(u"k")), NC_VARIABLE);
    // The changed view was flushed on its way out.
    EXPECT_EQ(file_u32(read_file(dir + "/a"), PAGE + 4), 9u);
}

TEST_F(MapInProcess, LoadIsRefusedWhileAViewIsLeft) {
    EXPECT_EQ(load_guard_check(LG_MAPPED, nullptr), 0u);
    harness_run({u"v←⎕MAP " + q("a")});
    EXPECT_EQ(load_guard_check(LG_MAPPED, nullptr), 521u);
    // ⎕SAVE is refused too, before the save's life-cycle event could see the view.
    HarnessError e = harness_error(utf16_text("⎕SAVE '" + dir + "/w'"));
    EXPECT_EQ(e.number, 11u);
    EXPECT_EQ(e.detail, 521);
    harness_run({u"⎕EX 'v'"});
    EXPECT_EQ(load_guard_check(LG_MAPPED, nullptr), 0u);
}

TEST(MapEvents, SaveWithAViewLeftIsASystemError) {
    EXPECT_EXIT(
        {
            harness_begin();
            std::string dir = test_temp_dir("mapsave");
            write_file(dir + "/a", array_file({1}));
            harness_run({utf16_text("v←⎕MAP '" + dir + "/a'")});
            map_event(9);
        },
        ::testing::ExitedWithCode(3), "Syserror: 179");
}

}  // namespace
