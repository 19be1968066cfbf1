// ⎕NA internals: the bytes of compiled programs and their limits, structure widths, the state
// indicator during a call, the release of a call's memory after an error, and the process
// tests of a fault in native code (the crash report and exit code 3). The library calls go to
// the test library natest.so (NATEST_SO).
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "census.h"
#include "core/parseint.h"
#include "display/channel.h"
#include "harness.h"
#include "memory/util.h"
#include "names/silist.h"
#include "names/siwalk.h"
#include "partners/na.h"
#include "partners/na_machine.h"
#include "partners/na_services.h"
#include "testfiles.h"
#include "threads/thread_table.h"
#include "testpaths.h"

namespace {

// Parses and compiles a declaration; answers the program bytes, or the error number in *en.
std::vector<uint8_t> na_test_program(const std::u16string &decl, uint32_t *en) {
    static uint8_t buffer[NA_PROGRAM_MAX];
    size_t n = 0;
    int started = err_main_started;
    err_main_started = 1;  // errors come back to the guard
    *en = err_guarded([&] {
        na_parse(decl.data(), decl.size());
        n = na_compile(na_parse_state, buffer, sizeof buffer);
    });
    err_main_started = started;
    na_parse_free();
    return std::vector<uint8_t>(buffer, buffer + (*en ? 0 : n));
}

struct NaProgram : ::testing::Test {
    void SetUp() override { harness_begin(); }
    void TearDown() override { harness_end(); }
};

TEST_F(NaProgram, NoArgumentsCompileToHeaderCallWalkAndEnd) {
    uint32_t en;
    std::vector<uint8_t> p = na_test_program(u"lib|f", &en);
    ASSERT_EQ(en, 0u);
    EXPECT_EQ(p, (std::vector<uint8_t>{1, 6, 8, 6, 0,  // header: register width 8, synchronous
                                       2, 6, 0,        // no arguments
                                       3,              // the passing stage
                                       45, 6, 7,       // the call, no result
                                       46, 25, 6, 0, 47,  // the walk over no outputs
                                       3, 0}));
}

TEST_F(NaProgram, OperandsTakeTheirShortestForm) {
    uint32_t en;
    std::vector<uint8_t> a = na_test_program(u"lib|f <I4[255]", &en);
    std::vector<uint8_t> b = na_test_program(u"lib|f <I4[256]", &en);
    const uint8_t one[] = {13, 6, 255, 18}, two[] = {13, 7, 1, 0, 18};
    EXPECT_NE(std::search(a.begin(), a.end(), one, one + 4), a.end());
    EXPECT_NE(std::search(b.begin(), b.end(), two, two + 5), b.end());
}

TEST_F(NaProgram, ProgramOfSixteenKIsRefused) {
    // <{I4[100] I4 I4 …}: seven bytes a member, one more for a member I4[300] (a two-byte
    // count); the structure's width keeps a two-byte operand throughout.
    uint32_t en;
    size_t base = na_test_program(u"lib|f <{I4[100]}", &en).size();
    auto decl = [&](size_t target) {
        size_t q = (target - base) / 7, r = (target - base) % 7;
        std::u16string d = u"lib|f <{I4[100]";
        for (size_t k = 0; k < q; k++) d += k < r ? u" I4[300]" : u" I4";
        return d + u"}";
    };
    std::vector<uint8_t> p = na_test_program(decl(NA_PROGRAM_MAX - 1), &en);
    EXPECT_EQ(en, 0u);
    EXPECT_EQ(p.size(), NA_PROGRAM_MAX - 1);
    na_test_program(decl(NA_PROGRAM_MAX), &en);
    EXPECT_EQ(en, (uint32_t)EN_LIMIT);
}

TEST_F(NaProgram, SlotsAndNestingLimits) {
    // An 8-byte argument takes an extra slot: 127 P and an I4 make 255, 128 P make 256.
    std::u16string d = u"lib|f";
    for (int k = 0; k < 127; k++) d += u" P";
    uint32_t en;
    na_test_program(d + u" I4", &en);
    EXPECT_EQ(en, 0u);
    na_test_program(d + u" P", &en);
    EXPECT_EQ(en, (uint32_t)EN_LIMIT);
    std::u16string open(64, u'{'), close(64, u'}');
    na_test_program(u"lib|f <" + open + u"I4" + close, &en);
    EXPECT_EQ(en, 0u);
    na_test_program(u"lib|f <{" + open + u"I4" + close + u"}", &en);
    EXPECT_EQ(en, (uint32_t)EN_LIMIT);
}

TEST_F(NaProgram, StructureWidthIsTheSumWithoutPadding) {
    std::u16string d = u"lib|f <{I4 {C1 I2}[2]}";
    uint32_t en = err_guarded([&] { na_parse(d.data(), d.size()); });
    ASSERT_EQ(en, 0u);
    EXPECT_EQ(na_parse_state.args->width, 10u);
    EXPECT_EQ(na_parse_state.args->members->next->width, 3u);
    na_parse_free();
}

TEST_F(NaProgram, ZHeaderCarriesTheLengthAndFlags) {
    uint8_t h[8];
    na_z_header(40, h);
    EXPECT_EQ(std::vector<uint8_t>(h, h + 8), (std::vector<uint8_t>{0, 0, 0, 40, 0, 0, 0, 0xA4}));
    // Bits 32-52 of the length go to bits 11-31 of the second word.
    na_z_header(((uint64_t)1 << 52) + ((uint64_t)3 << 32) + 7, h);
    EXPECT_EQ(std::vector<uint8_t>(h, h + 8),
              (std::vector<uint8_t>{0, 0, 0, 7, 0x80, 0, 0x18, 0xA4}));
}

// ---- Calls in the harness ----

struct NaCall : ::testing::Test {
    void SetUp() override {
        harness_begin();
        harness_capture_channel();
    }
    void TearDown() override {
        harness_release_channel();
        EXPECT_EQ(census_faults(), 0);
        harness_end();
    }
    std::u16string lib() {
        std::string s = NATEST_SO;
        return std::u16string(s.begin(), s.end());
    }
};

TEST_F(NaCall, StateIndicatorNamesTheFunctionWhileItRuns) {
    harness_run({u"'ft' ⎕NA 'I4 " + lib() + u"|forty_two'"});
    Word v = harness_value(u"ft");
    ASSERT_NE(v, 0);
    frame_push_value(&v);  // as na_call does
    EXPECT_EQ(pi_top_frame()[2] & 0xFFFF, 0x5005);
    harness_channel_text.clear();
    si_each_frame(si_list_plain, nullptr);
    listing_finish();
    std::u32string text = harness_channel_text;
    Word out;
    frame_pop_value(&out);
    slot_release(&out);
    EXPECT_NE(text.find(U"ft"), std::u32string::npos);
    harness_run({u"⎕EX 'ft'"});  // the library goes with its last function
}

// Which calls run from the declaration's plan, and that a call the plan cannot take leaves
// nothing behind for the program that takes it instead.
TEST_F(NaCall, PlainCallsRunFromThePlanOthersFromTheProgram) {
    harness_run({u"'e4' ⎕NA 'I4 " + lib() + u"|echo_i4 I4'", u"'sl' ⎕NA 'I4 libc.so.6|strlen <0C'",
                 u"'ap' ⎕NA 'P " + lib() + u"|add_pair P P'", u"'ft' ⎕NA 'I4 " + lib() + u"|forty_two'",
                 u"'ea' ⎕NA 'I4 " + lib() + u"|echo_i4& I4'", u"'e1' ⎕NA 'I4 " + lib() + u"|first_byte <U1[]'"});
    struct Case {
        const char16_t *line;
        const char *output;
        bool planned;
    } cases[] = {
        {u"e4 5", "5\n", true},          {u"e4 ,5", "5\n", true},
        {u"e4 5.0", "5\n", true},        {u"e4 ⊂,5", "5\n", false},
        {u"e4 2*40", "", false},          {u"e4 5.5", "", false},
        {u"e4 'a'", "", false},           {u"e4 1 1⍴5", "", false},
        {u"sl 'hello'", "5\n", true},    {u"sl ⍕2 2⍴1", "", false},
        {u"sl 5000⍴'a'", "5000\n", false}, {u"ap 2 3", "5\n", true},
        {u"ap (,2)(,3)", "5\n", true},   {u"ap 2 (,3)", "5\n", true},
        {u"ap 2 3 4", "", false},         {u"ft", "42\n", true},
        {u"ea 5", "5\n", false},         {u"e1 ,5", "5\n", false},
    };
    for (const Case &c : cases) {
        uint64_t before = na_plan_calls;
        HarnessRun r = harness_run({c.line});
        std::string line(c.line, c.line + std::char_traits<char16_t>::length(c.line));
        EXPECT_EQ(na_plan_calls - before, c.planned ? 1u : 0u) << line;
        if (*c.output) EXPECT_EQ(r.output, c.output) << line;
        else EXPECT_EQ(r.errors.size(), 1u) << line;
        EXPECT_EQ(na_depth, 0);
        EXPECT_EQ(na_machine.arena_used, 0u);
    }
    harness_run({u"⎕EX 'e4' 'sl' 'ap' 'ft' 'ea' 'e1'"});
}

TEST_F(NaCall, AnErrorInConversionFreesTheCallsMemory) {
    // The first argument's buffer (4000 bytes) is on the C heap; the second argument fails.
    HarnessRun r = harness_run({u"'cp' ⎕NA '" + lib() + u"|copy_bytes >I4[] <I1[] I4'",
                                u"cp 1000 (1 2 300) 3", u"cp 2 (1 2) 2"});
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0].number, (uint32_t)EN_DOMAIN);
    for (const NaRow &row : na_machine.rows) EXPECT_FALSE(row.owned);
    EXPECT_EQ(na_machine.arena_used, 0u);
    EXPECT_EQ(r.output, "513 0\n");  // the two bytes 1 2 copied into the first integer
    harness_run({u"⎕EX 'cp'"});
}

// An interpreter service signals an error inside the call; a callback stub is entered from a
// thread that is not the interpreter's.
TEST_F(NaCall, AnErrorOfAServiceEndsTheCallAndFreesItsMemory) {
    // A buffer of 1000 bytes (on the C heap) and a PP record are made before the call.
    LocalRoot *head = roots_head;
    HarnessRun r = harness_run({u"'sig' ⎕NA '" + lib() + u"|signal_error I4 >U1[1000] <PP'", u"sig 11 0 (⍳3)",
                                u"'after'"});
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0].number, (uint32_t)EN_DOMAIN);
    EXPECT_EQ(r.output.substr(r.output.size() - 6), "after\n");
    for (const NaRow &row : na_machine.rows) EXPECT_FALSE(row.owned);
    for (const NaAlloc &a : na_machine.allocs) EXPECT_FALSE(a.owned);
    EXPECT_EQ(na_machine.pp_records, 0);
    EXPECT_EQ(na_depth, 0);
    EXPECT_EQ(roots_head, head);
    harness_run({u"⎕EX 'sig'"});
}

TEST_F(NaCall, StubOnAnotherThreadReturnsZero) {
    harness_run({u"'pair' ⎕NA 'P " + lib() + u"|call_pair ∇(P P) P'", u"f←{⎕←⍵}", u"pair 'f' 1"});
    // As inside a call: the stubs' answer on the interpreter's thread would run f.
    int depth = na_depth;
    na_depth = 1;
    LocalRoot decl;
    roots_link(&decl, ws_counted(harness_value(u"pair")));
    na_machine.decl_root = &decl;
    na_interp_thread = pthread_self();
    Word result = Rslt();
    LocalRoot *head = roots_head;
    uint64_t answer = 99;
    auto stub = reinterpret_cast<uint64_t (*)(uint64_t, uint64_t)>(NaCallbackStubs[0][1]);
    std::thread other([&] { answer = stub(7, 8); });
    other.join();
    EXPECT_EQ(answer, 0u);
    EXPECT_EQ(Rslt(), result);
    EXPECT_EQ(roots_head, head);
    na_machine.decl_root = nullptr;
    na_depth = depth;
    slot_release(&decl.value);
    roots_unlink(&decl);
    harness_run({u"⎕EX 'pair'"});
}

// An interrupt while the thread waits for its & call: the call's result arrives, and the wait
// sleeps on its wake object instead of looking at the scheduler again and again.
TEST_F(NaCall, InterruptDuringAnAsynchronousWaitEndsNothingEarly) {
    harness_run({u"'nap' ⎕NA 'I4 " + lib() + u"|sleep_ms& I4'", u"Z←0"});
    timespec a, b;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &a);
    intr_weak = 1;
    harness_run({u"Z←nap 60"});
    intr_weak = 0;
    intr_pending = 0;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &b);
    EXPECT_EQ(harness_shown({u"Z"}), "60\n");
    double cpu_ms = (double)(b.tv_sec - a.tv_sec) * 1e3 + (double)(b.tv_nsec - a.tv_nsec) / 1e6;
    EXPECT_LT(cpu_ms, 30) << "the wait slept";
    harness_run({u"⎕EX 'nap'"});
}

// ---- A fault in native code, in the program ----

struct NaTestRan {
    int code;
    std::string text;
};
const std::string &na_test_dir() {
    static std::string dir = test_temp_dir("quorva_na_");
    return dir;
}
NaTestRan na_test_run(const std::string &input, const std::string &args) {
    const std::string &dir = na_test_dir();
    std::string out = dir + "/out";
    // The process ends from the crash report: what it still holds is not a leak to report.
    std::string cmd = "cd '" + dir + "' && printf '" + input + "' | ASAN_OPTIONS=detect_leaks=0 " + std::string(QUORVA_EXE) + " -script " + args +
                      " >'" + out + "' 2>&1";
    int status = system(cmd.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), read_file(out)};
}

TEST(NaProcess, FaultInNativeCodeEndsWithSystemError995) {
    std::string lib = NATEST_SO;
    NaTestRan r = na_test_run("⎕NA \\047" + lib + "|write_null\\047\\nwrite_null\\n2+2\\n", "MaxAplcores=0");
    EXPECT_EQ(r.code, 3);
    EXPECT_NE(r.text.find("Syserror: 995"), std::string::npos) << r.text;
    EXPECT_EQ(r.text.find("4\n"), std::string::npos);  // nothing ran after the fault
}

// The aplcore of a fault in a function called from a plain call (one that runs from its plan)
// holds the state indicator as it stood in the call: the lines calling it, innermost first.
TEST(NaProcess, TheAplcoreOfAFaultShowsTheLinesThatCalledTheFunction) {
    std::string lib = NATEST_SO, core = na_test_dir() + "/aplcore";
    unlink(core.c_str());
    NaTestRan r = na_test_run("⎕NA \\047" + lib + "|write_null\\047\\n⎕FX \\047F\\047 \\047write_null\\047 \\0472\\047\\n"
                              "⎕FX \\047G\\047 \\0471\\047 \\047F\\047\\nG\\n",
                              "");
    EXPECT_EQ(r.code, 3);
    std::string image = read_file(core);
    size_t at = image.find("!APLStack:");
    ASSERT_NE(at, std::string::npos) << r.text;
    EXPECT_EQ(image.substr(at, image.find("!\n", at) - at),
              "!APLStack: #.F[1] write_null\n!APLStack: #.G[2] F\n!APLStack: END.\n");
    unlink(core.c_str());
}

}  // namespace
