// Copying between heaps: the copy walk's sharing, bindings and spaces, ⎕CY's failures (every
// one leaving no descriptor, no copy heap and a sound workspace), the copy heap's sizes, the
// session heap across a clear and a save, and the process side: )COPY and )PCOPY, ⎕SAVE's file
// mode and the clean save, and the workspace named at start-up.
#include <gtest/gtest.h>

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "editor/open.h"
#include "editor/search.h"
#include "editor/searchstate.h"
#include "editor/wintable.h"
#include "err.h"
#include "harness.h"
#include "testfiles.h"
#include "memory/memarea.h"
#include "memory/regs.h"
#include "memory/walks/wscheck.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "sysfns/errtext.h"
#include "sysfns/sysvar.h"
#include "testheap.h"
#include "testtext.h"
#include "wsimage/copy.h"
#include "wsimage/image.h"
#include "testpaths.h"

namespace {

int open_descriptors() {
    int n = 0;
    DIR *d = opendir("/proc/self/fd");
    while (readdir(d)) n++;
    closedir(d);
    return n;
}

int si_depth() {
    int n = 0;
    for (Word f = reg_ctx.frame_list; (uint64_t)f >= SMALL_CODE_LIMIT; f = ws_ptr(f)[3]) n++;
    return n;
}

struct Copy : ::testing::Test {
    std::string dir;
    void SetUp() override {
        harness_begin();
        sysvar_make_value(SVN_SE);  // the harness's clear workspace has no session space
        char t[] = "/tmp/copy_test_XXXXXX";
        dir = mkdtemp(t);
    }
    void TearDown() override {
        harness_end();
        std::string cmd = "rm -rf '" + dir + "'";
        EXPECT_EQ(system(cmd.c_str()), 0);
    }
    std::string at(const std::string &name) { return dir + "/" + name; }
    // Output and error numbers of lines, each error as "error N detail D".
    std::string show(const std::vector<std::u16string> &lines) {
        HarnessRun r = harness_run(lines);
        std::string s = r.output;
        for (const HarnessError &e : r.errors)
            s += "error " + std::to_string(e.number) + " detail " + std::to_string(e.detail) +
                 (e.input ? " at " + std::to_string(e.input) : "") + "\n";
        return s;
    }
    std::u16string q(const std::string &name) { return ascii_u16("'" + at(name) + "'"); }
};

// One nested array held by two names arrives as one copy; a value held once arrives private.
TEST_F(Copy, SharedBlocksStayShared) {
    EXPECT_EQ(show({u"a←(1 2)(3 4)", u"b←a", u"c←⍳4", u"r←⎕SAVE " + q("w")}), "");
    ws_clear(0, 0);
    EXPECT_EQ(show({u"⎕CY " + q("w"), u"a≡b", u"c"}), "1\n1 2 3 4\n");
    Word a = harness_value(u"a"), b = harness_value(u"b"), c = harness_value(u"c");
    EXPECT_EQ(a, b);
    EXPECT_EQ(ws_ptr(a)[1], 2);
    EXPECT_EQ(ws_ptr(c)[1], 1);
    ws_check(2);
}

// Spaces: a reference to an uncopied space gets a copy of it (a child of the receiving space);
// references to the root and session spaces and ⎕NULL become the target's; a space copied with
// its source parent is a child of that parent's copy, and one made in # stays a child of the
// receiving space wherever the walk meets it first.
TEST_F(Copy, SpacesArriveAttached) {
    // A reference from # to the session namespace stops the save, as it stops )SAVE.
    EXPECT_EQ(show({u"n←⎕NS ''", u"n.m←n.⎕NS ''", u"n.m.q←5", u"r←n.m", u"h←#", u"s←⎕SE",
                    u"z←⎕NULL", u"n.up←n", u"n.k←⎕NS ''", u"r←⎕SAVE " + q("w")}),
              "error 11 detail 523 at 9\n");
    EXPECT_EQ(show({u"_←⎕EX 's'", u"r←⎕SAVE " + q("w")}), "");
    EXPECT_EQ(show({u"n←0", u"'r' ⎕CY " + q("w"), u"r.q", u"r.##≡#", u"n"}), "5\n1\n0\n");
    EXPECT_EQ(show({u"'h' ⎕CY " + q("w"), u"'z' ⎕CY " + q("w"), u"h≡#", u"z≡⎕NULL"}), "1\n1\n");
    EXPECT_EQ(show({u"⎕CY " + q("w"), u"n.m≡r", u"n.m.##≡n", u"n.up≡n", u"n.m.q", u"n.k.##≡#"}),
              "1\n1\n1\n5\n1\n");
    EXPECT_EQ(show({u"s←⎕NS ''", u"'n' s.⎕CY " + q("w"), u"s.n.m.##≡s.n", u"s.n.k.##≡s"}), "1\n1\n");
    ws_check(2);
}

// A copied dfn's names bind in the space that received it.
TEST_F(Copy, NamesBindWhereTheCopyLives) {
    EXPECT_EQ(show({u"a←1", u"f←{⍵+a}", u"x←⎕FX 'r←g x' 'r←x×a'", u"r←⎕SAVE " + q("w")}), "");
    EXPECT_EQ(show({u"k←⎕NS ''", u"'f' k.⎕CY " + q("w"), u"'g' k.⎕CY " + q("w"), u"k.a←10", u"k.f 1", u"k.g 2",
                    u"f 1"}),
              "11\n20\n2\n");
    ws_check(2);
}

// A localised name's shadow record cannot be copied: NONCE ERROR (qsys 917).
TEST_F(Copy, ShadowRecordIsANonceError) {
    ASSERT_TRUE(mem_area_alloc(HeapTable[HEAP_COPY], 1 << 20));
    ws_select_heap(HEAP_COPY);
    ws_reset_heap();
    Word *shadow = ws_alloc_words(6);
    shadow[1] = 1;
    shadow[2] = BK_INDIRECT | 1 << 4;
    shadow[3] = shadow[4] = shadow[5] = 0;
    ws_select_heap(HEAP_WS);
    cy_walk_begin(0);
    err_main_started = 1;
    uint32_t en = err_guarded([&] { cy_copy_value(ws_word(shadow)); });
    err_main_started = 0;
    EXPECT_EQ(en, (uint32_t)EN_NONCE);
    EXPECT_EQ(err_last_record().line, 917);
    cy_walk_end(0);
    cy_heap_forget(HEAP_COPY);
    ws_check(2);
}

// A resource guard copied from another heap (a .NET reference in ⎕SE across a clear) holds no
// resource: the guard it was made in closes it, once, and the copy closes nothing.
std::vector<Word> closed_resources;
void note_close(Word, Word, Word *, Word *resource) { closed_resources.push_back(*resource); }

TEST_F(Copy, GuardCopiesHoldNoResource) {
    GuardCloseFn saved = ResGuardCloseTable[1];
    ResGuardCloseTable[1] = note_close;
    closed_resources.clear();
    ASSERT_TRUE(mem_area_alloc(HeapTable[HEAP_COPY], 1 << 20));
    ws_select_heap(HEAP_COPY);
    ws_reset_heap();
    Word source = ws_word(res_guard_new(1));
    ws_ptr(source)[7] = 0x4242;
    ws_select_heap(HEAP_WS);
    cy_walk_begin(0);
    Word copy = cy_copy_value(source);
    cy_walk_end(1);
    ASSERT_NE(copy, source);
    EXPECT_EQ(ws_ptr(copy)[7], 0) << "the copy holds no resource";
    ws_release(&copy);
    ws_select_heap(HEAP_COPY);
    ws_release(&source);
    ws_select_heap(HEAP_WS);
    cy_heap_forget(HEAP_COPY);
    ResGuardCloseTable[1] = saved;
    EXPECT_EQ(closed_resources, (std::vector<Word>{0, 0x4242}));
    ws_check(2);
}

// Every failure: its error and detail, no descriptor left open, no copy heap, no frame.
TEST_F(Copy, FailuresLeaveNothingBehind) {
    show({u"x←1", u"r←⎕SAVE " + q("w")});
    write_file(at("empty.qws"), "");
    write_file(at("text.qws"), "just some text\n");
    int fds = open_descriptors();
    int frames = si_depth();
    struct Case {
        std::u16string line;
        std::string shown;
    } cases[] = {
        {u"⎕CY " + q("nosuch"), "error 11 detail 532\n"},
        {u"⎕CY " + q("empty"), "error 11 detail 533\n"},
        {u"⎕CY " + q("text"), "error 11 detail 533\n"},
        {u"'zz' ⎕CY " + q("w"), "error 11 detail 552\n"},
        {u"'⎕SE' ⎕CY " + q("w"), "error 11 detail 552\n"},
        {u"(2 2 2⍴'a') ⎕CY " + q("w"), "error 4 detail 0\n"},
        {u"1 2 ⎕CY " + q("w"), "error 11 detail 0\n"},
        {u"⎕CY 2 2⍴'ab'", "error 11 detail 0\n"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(show({c.line}), c.shown) << std::string(c.line.begin(), c.line.end());
        EXPECT_EQ(open_descriptors(), fds);
        EXPECT_EQ(HeapTable[HEAP_COPY]->start, nullptr);
        EXPECT_EQ(si_depth(), frames);
        EXPECT_EQ(root_slot(27), 0);
    }
    ws_check(2);
}

// An image held in memory: one name, a system variable, every name; answers instead of errors;
// each copy call makes copies of its own; ⎕CY waits for the image to be closed.
TEST_F(Copy, ImageHeldInMemory) {
    EXPECT_EQ(show({u"a←(1 2)(3 4)", u"b←a", u"x←⍳3", u"f←{⍵×a}", u"n←⎕NS ''", u"n.v←5", u"⎕IO←0",
                    u"r←⎕SAVE " + q("w")}),
              "");
    std::string image = read_file(at("w.qws"));
    ws_clear(0, 0);
    int fds = open_descriptors();
    int frames = si_depth();
    err_main_started = 1;
    ASSERT_EQ(cy_image_open(image.data(), image.size()), 0);
    EXPECT_EQ(cy_image_open(image.data(), image.size()), CY_IMAGE_BUSY);
    EXPECT_EQ(show({u"⎕CY " + q("w")}), "error 10 detail 536\n");
    EXPECT_EQ(cy_image_copy(u"x"), 0);
    EXPECT_EQ(cy_image_copy(u"zz"), CY_IMAGE_NOT_FOUND);
    EXPECT_EQ(cy_image_copy(u"n.zz"), CY_IMAGE_NOT_FOUND);
    EXPECT_EQ(cy_image_copy(u""), CY_IMAGE_NOT_FOUND);
    EXPECT_EQ(cy_image_copy(u"⎕NOSUCH"), CY_IMAGE_NOT_FOUND);
    EXPECT_EQ(cy_image_copy(u"⎕IO"), 0);
    EXPECT_EQ(cy_image_copy(u"n.v"), 0);
    EXPECT_EQ(show({u"x", u"⎕IO", u"v", u"⎕NC 'zz' 'a' 'n'"}), "1 2 3\n0\n5\n0 0 0\n");
    EXPECT_EQ(cy_image_copy(u"a"), 0);
    EXPECT_EQ(cy_image_copy(u"b"), 0);
    EXPECT_NE(harness_value(u"a"), harness_value(u"b"));
    EXPECT_EQ(cy_image_copy(nullptr), 0);
    EXPECT_EQ(harness_value(u"a"), harness_value(u"b"));
    EXPECT_EQ(show({u"f 2", u"n.v", u"a≡b"}), " 2 4  6 8 \n5\n1\n");
    EXPECT_EQ(cy_image_close(), 0);
    EXPECT_EQ(cy_image_copy(u"x"), CY_IMAGE_NONE);
    EXPECT_EQ(HeapTable[HEAP_COPY]->start, nullptr);
    EXPECT_EQ(show({u"'x' ⎕CY " + q("w"), u"x"}), "1 2 3\n");
    // Opening fails: the answer, nothing taken, and still a close to call.
    struct Case {
        std::string bytes;
        int answer;
    } cases[] = {
        {"", CY_IMAGE_EMPTY},
        {"just some text, not a workspace image at all, for sure\n", -LC_NOT_WORKSPACE},
        {image.substr(0, 200), -LC_NOT_WORKSPACE},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(cy_image_open(c.bytes.data(), c.bytes.size()), c.answer) << c.bytes.size();
        EXPECT_EQ(HeapTable[HEAP_COPY]->start, nullptr);
        EXPECT_EQ(cy_image_copy(u"x"), CY_IMAGE_NONE);
        EXPECT_EQ(cy_image_open(image.data(), image.size()), CY_IMAGE_BUSY);
        EXPECT_EQ(cy_image_close(), 0);
    }
    err_main_started = 0;
    EXPECT_EQ(open_descriptors(), fds);
    EXPECT_EQ(si_depth(), frames);
    EXPECT_EQ(root_slot(27), 0);
    ws_check(2);
}

// ⎕SAVE over a file that is no workspace: DOMAIN ERROR detail 528, the file unchanged; a new
// workspace is readable by its owner only.
TEST_F(Copy, SaveRefusesOtherFiles) {
    write_file(at("text.qws"), "keep me\n");
    EXPECT_EQ(show({u"⎕SAVE " + q("text")}), "error 11 detail 528\n");
    EXPECT_EQ(read_file(at("text.qws")), "keep me\n");
    mode_t old = umask(0);
    EXPECT_EQ(show({u"⎕SAVE " + q("new")}), "1\n");
    umask(old);
    struct stat st;
    ASSERT_EQ(stat(at("new.qws").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// The copy heap's candidates in order, and the all-ones value once 4X + 65536 wraps.
TEST(CopyHeap, Candidates) {
    EXPECT_EQ(cy_copy_heap_candidate(0, 0), 65536u);
    EXPECT_EQ(cy_copy_heap_candidate(1000, 0), 69536u);
    EXPECT_EQ(cy_copy_heap_candidate(1000, 3), 66536u);
    EXPECT_EQ(cy_copy_heap_candidate(1000, 4), 6431u);
    uint64_t x = 1000000;
    EXPECT_EQ(cy_copy_heap_candidate(x, 1), 3 * x + 65536);
    EXPECT_EQ(cy_copy_heap_candidate(x, 2), 2 * x + 65536);
    EXPECT_EQ(cy_copy_heap_candidate(x, 3), (uint64_t)(x * 1.8478260869565215 + 4584));
    uint64_t big = UINT64_MAX / 5 * 4;  // 4X + 65536 wraps below X
    for (int k = 1; k < 5; k++) EXPECT_EQ(cy_copy_heap_candidate(big, k), UINT64_MAX) << k;
}

// The session object survives a clear with its contents; a saved workspace holds none of it,
// and ⎕SE is as before afterwards.
TEST_F(Copy, SessionHeapKeepsTheSession) {
    EXPECT_EQ(show({u"⎕SE.k←7", u"x←⎕SE.⎕FX 'r←sq x' 'r←x×x'", u"n←⎕NS ''", u"n.v←3",
                    u"⎕SE.held←n", u"⎕PW←100"}),
              "");
    ws_clear(0, 0);
    EXPECT_EQ(show({u"⎕SE.k", u"⎕SE.sq 3", u"⎕SE.held.v", u"⎕PW", u"n"}),
              "7\n9\n3\n100\nerror 6 detail 0 at 4\n");
    EXPECT_FALSE(se_allocated());
    EXPECT_EQ(show({u"r←⎕SAVE " + q("w")}), "");
    std::string image = read_file(at("w.qws"));
    EXPECT_EQ(image.find(std::string("s\0q\0", 4)), std::string::npos);
    EXPECT_EQ(show({u"⎕SE.sq 4", u"⎕SE.k"}), "16\n7\n");
    ws_check(2);
}

// The window table's compiled search pattern (rebuilt by every clear while the development
// environment is on) is a buffer larger than what it compiles to: the rest of it must not carry
// what the heap held there before into a saved workspace.
TEST_F(Copy, SearchPatternCarriesNoStaleHeap) {
    int32_t mode = jedit_ide_mode;
    jwm_create_table();
    jwm_set_search_flags(0);
    EXPECT_EQ(jwm_set_search_str32(U"sq", 0), 0);
    EXPECT_EQ(show({u"x←20000⍴'⍟⌹'"}), "");
    jedit_ide_mode = 1;
    ws_clear(0, 0);  // the table is made again, its pattern where the old workspace was
    jedit_ide_mode = mode;
    EXPECT_NE(jwm_search_pattern(), nullptr);
    EXPECT_EQ(show({u"r←⎕SAVE " + q("w")}), "");
    jwm_release_table();
    jwm_set_search_str32(U"", 0);
    std::string image = read_file(at("w.qws"));
    EXPECT_EQ(image.find("\x5f\x23\x39\x23"), std::string::npos);
    ws_check(2);
}

// Large contents of the session namespace and of spaces inside it survive a clear: the session
// heap is sized by everything the session object reaches.
TEST_F(Copy, SessionHeapKeepsLargeContents) {
    EXPECT_EQ(show({u"⎕SE.big←(2*20)⍴⎕A", u"⎕SE.n←⎕SE.⎕NS ''", u"⎕SE.n.d←10000⍴1.5",
                    u"⎕SE.n.m←⎕SE.n.⎕NS ''", u"⎕SE.n.m.e←100000⍴⍳7"}),
              "");
    ws_clear(0, 0);
    EXPECT_EQ(show({u"⍴⎕SE.big", u"+/⎕SE.n.d", u"+/⎕SE.n.m.e", u"⎕SE.n.m.##≡⎕SE.n"}),
              "1048576\n15000\n399995\n1\n");
    ws_check(2);
}

// A session file holds the session object alone; loading it puts that object in place of the
// current one.
TEST_F(Copy, SessionFileRoundTrip) {
    std::u32string path(dir.begin(), dir.end());
    EXPECT_EQ(show({u"⎕SE.k←7", u"x←⎕SE.⎕FX 'r←sq x' 'r←x×x'", u"⎕PW←90"}), "");
    EXPECT_EQ(session_save_file((path + U"/s").c_str(), 0), 0);
    struct stat st;
    ASSERT_EQ(stat(at("s.qse").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(read_file(at("s.qse"))[1], (char)WSF_SESSION);
    EXPECT_EQ(ws_file_is_workspace((path + U"/s.qse").c_str()), 0);
    EXPECT_EQ(show({u"⎕SE.k←8", u"⎕PW←100", u"x←⎕SE.⎕EX 'sq'"}), "");
    EXPECT_EQ(session_load_file((path + U"/s").c_str(), 0, 0), 0);
    EXPECT_FALSE(se_allocated());
    EXPECT_EQ(show({u"⎕SE.k", u"⎕SE.sq 3", u"⎕PW"}), "7\n9\n90\n");
    // The workspace referring to the session namespace: refused by its guard row.
    EXPECT_EQ(show({u"held←⎕SE"}), "");
    EXPECT_EQ(session_load_file((path + U"/s").c_str(), 0, 0), -523);
    EXPECT_EQ(show({u"x←⎕EX 'held'"}), "");
    ws_check(2);
    // A workspace, a missing file: refused, and the session stays as it is.
    EXPECT_EQ(show({u"r←⎕SAVE " + q("w"), u"⎕SE.k←5"}), "");
    EXPECT_EQ(session_load_file((path + U"/w.qws").c_str(), 0, 0), -LC_NOT_WORKSPACE);
    EXPECT_EQ(session_load_file((path + U"/nosuch").c_str(), 0, 0), -1);
    EXPECT_FALSE(se_allocated());
    EXPECT_EQ(show({u"⎕SE.k", u"⎕SE.sq 4"}), "5\n16\n");
    ws_check(2);
}

// Too little memory for the session heap: LIMIT ERROR with the preservation message.
TEST_F(Copy, PreservingNeedsMemory) {
    if (SANITIZED) GTEST_SKIP() << "the sanitizer's shadow memory defeats an address-space limit";
    pid_t child = fork();
    if (child == 0) {
        struct rlimit lim = {(rlim_t)1 << 31, (rlim_t)1 << 31};
        setrlimit(RLIMIT_AS, &lim);
        err_main_started = 1;
        uint32_t en = err_guarded([] { se_alloc_preserve((uint64_t)3 << 31); });
        const char16_t *m = dmx_last_message();
        std::u16string want = u"Insufficient memory to preserve 6291456 Kb Session Namespace.";
        bool ok = en == EN_LIMIT && m && std::u16string(m).rfind(want, 0) == 0;
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// A save from a function that localises a name stages the global value: the name is exposed
// before the session heap's memory is had, so that no allocation meets that memory before the
// copy makes it a heap (the checks of a heap shifted at every allocation met it: system error
// 5).
TEST_F(Copy, SaveExposesGlobalsAcrossAMovingHeap) {
    const std::u16string path = ascii_u16(at("w6"));
    const std::vector<std::u16string> lines = {
        u"a←'global'", u"x←⎕FX 'r←f;a' 'a←''local''' 'r←0 ⎕SAVE ''" + path + u"''' 'r←a'", u"f",
        u"a", u"a←0", u"'a' ⎕CY '" + path + u"'", u"a"};
    std::string plain = harness_run(lines).output;
    EXPECT_EQ(plain, "local\nglobal\nglobal\n");
    uint64_t moves;
    HarnessRun r = harness_run_shifted(lines, &moves);
    EXPECT_TRUE(r.errors.empty());
    EXPECT_EQ(r.output, plain);
    EXPECT_GT(moves, 20u);
    EXPECT_EQ(ws_check_guarded(), 0);
}

// ---- Processes ----

struct Process : ::testing::Test {
    std::string dir;
    void SetUp() override {
        char t[] = "/tmp/copy_proc_XXXXXX";
        dir = mkdtemp(t);
    }
    void TearDown() override {
        std::string cmd = "rm -rf '" + dir + "'";
        EXPECT_EQ(system(cmd.c_str()), 0);
    }
    // Runs the interpreter in the folder with input; standard output and error joined.
    std::string run(const std::string &input, const std::string &args = "") {
        write_file(dir + "/in", input);
        std::string cmd = "cd '" + dir + "' && " + QUORVA_EXE + " -script " + args +
                          " < in > out 2>&1";
        system(cmd.c_str());
        return read_file(dir + "/out");
    }
};

TEST_F(Process, CopyCommands) {
    run("z←⎕FIX ':Class K' ':EndClass' ⋄ k←⎕NEW K\n"
        "a←1 2 3 ⋄ b←'text' ⋄ 'n.m' ⎕NS '' ⋄ n.m.q←1 ⋄ r←n.m ⋄ x←⎕SAVE 'w1'\n"
        "x←⎕SAVE 'w 1'\n");
    std::string out = run("a←0\n)PCOPY w1 a\na\n)COPY w1 a\na\n)COPY nosuch\n)COPY \"w 1\" b\nb\n"
                          ")COPY \"w1\n)COPY w1 r\n)COPY w1 k\n");
    std::string saved = dir + "/w1.qws saved ";
    size_t p = out.find(saved);
    ASSERT_NE(p, std::string::npos) << out;
    EXPECT_NE(out.find("not copied a\n0\n", p), std::string::npos) << out;
    EXPECT_NE(out.find("1 2 3\nws not found.\n"), std::string::npos) << out;
    EXPECT_NE(out.find("w 1.qws saved "), std::string::npos) << out;
    EXPECT_NE(out.find("text\nunacceptable char\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Copied object created an unnamed copy of a namespace #.n.m\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Copied object created an unnamed copy of a class #.K\n"), std::string::npos) << out;
}

// )COPY and )PCOPY read a workspace that holds an externalised array, as )LOAD does.
TEST_F(Process, ExternalisedArraysAreCopied) {
    run("h←8674⌶⍳5 ⋄ x←⎕SAVE 'xw'\n");
    std::string out = run(")COPY xw h\nh\n⎕EX 'h'\n)PCOPY xw h\n+/h\n");
    EXPECT_EQ(out.find("not a ws"), std::string::npos) << out;
    EXPECT_NE(out.find("\n1 2 3 4 5\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\n15\n"), std::string::npos) << out;
}

// A file that is no workspace is named in the message of )COPY, )PCOPY and )LOAD; ⎕CY says
// DOMAIN ERROR.
TEST_F(Process, NonWorkspaceFilesAreNamed) {
    write_file(dir + "/notes.qws", "just text\n");
    std::string out = run(")COPY notes\n)PCOPY notes a\n)LOAD notes\n⎕CY 'notes'\n");
    std::string line = dir + "/notes.qws is not a ws.\n";
    EXPECT_EQ(out.substr(0, 2 * line.size()), line + line) << out;
    EXPECT_EQ(out.find("./notes.qws is not a ws.\nDOMAIN ERROR: Not a workspace\n"), 2 * line.size()) << out;
}

// A failure half-way prints the error and "copy did not complete", keeps the names copied
// before it and the state indicator as it was.
TEST_F(Process, CopyThatFailsHalfWay) {
    run("a←1 ⋄ big←4000000⍴2.5 ⋄ x←⎕SAVE 'w'\n", "MAXWS=64M");
    std::string out = run("keep←3⍴2.5\n⎕FX 'f' '÷0'\nf\n)COPY w a big\na\n⍴⎕LC\n",
                          "MAXWS=24M");
    EXPECT_NE(out.find("WS FULL\ncopy did not complete\n1\n1\n"), std::string::npos) << out;
}

// A workspace saved with its session brings that session back; one saved without keeps the
// session in force; )SAVE -onlyse writes a session file.
TEST_F(Process, SessionTravelsWithItsWorkspace) {
    std::string out = run("⎕SE.k←7\nx←1\n)SAVE -andse w\n⎕SE.k←8\n)LOAD w\n⎕SE.k\nx\n"
                          "⎕SE.k←9\n⎕LOAD 'w'\n⎕SE.k\n)SAVE p\n⎕SE.k←6\n)LOAD p\n⎕SE.k\n"
                          ")SAVE -onlyse s\n");
    EXPECT_NE(out.find("w saved "), std::string::npos) << out;
    size_t p = out.find("\n7\n1\n7\n");
    EXPECT_NE(p, std::string::npos) << out;
    EXPECT_NE(out.find("p saved ", p), std::string::npos) << out;
    EXPECT_NE(out.find("\n6\n", p), std::string::npos) << out;
    std::string session = read_file(dir + "/s.qws");
    ASSERT_GT(session.size(), 2u) << out;
    EXPECT_EQ(session[1], (char)WSF_SESSION);
}

// A system command copies into the global values of localised names.
TEST_F(Process, CommandCopiesIntoGlobals) {
    run("a←1 2 3 ⋄ x←⎕SAVE 'w1'\n");
    std::string out = run("a←'g'\nx←⎕FX 'h;a' 'a←''local''' '÷0'\nh\n)COPY w1 a\na\n)RESET\na\n");
    EXPECT_NE(out.find("w1.qws saved "), std::string::npos) << out;
    EXPECT_NE(out.find("\nlocal\n1 2 3\n"), std::string::npos) << out;
}

// ⎕SAVE 0 writes no state indicator; the workspace named at start-up loads with it.
TEST_F(Process, CleanSaveAndStartUp) {
    std::string out = run("⎕FX 'f' '0 ⎕SAVE ''w0''' '÷0'\nv←1\nf\n⍴⎕LC\n");
    EXPECT_NE(out.find("1\nDOMAIN ERROR"), std::string::npos) << out;
    struct stat st;
    ASSERT_EQ(stat((dir + "/w0.qws").c_str(), &st), 0) << out;
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The start-up load says what )LOAD says (here on standard error, joined to the output).
    auto loaded = [](const std::string &out, const std::string &ws) {
        EXPECT_EQ(out.rfind(ws + " saved ", 0), 0u) << out;
        return out.substr(out.find('\n') + 1);
    };
    EXPECT_EQ(loaded(run("⍴⎕LC\nv\n", "w0"), "w0"), "0\n1\n");
    EXPECT_EQ(run("a←⍳3\nx←⎕SAVE 'w2'\n"), "");
    EXPECT_EQ(loaded(run("a\n", "w2"), "w2"), "1 2 3\n");
}

}  // namespace
