// The primitive monitor: the report's header, its lines for scalar and empty arguments, only
// innermost measurements recorded, a period with nothing monitored, a report file that cannot be
// created, and the record nodes balancing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/monitor.h"
#include "core/parse.h"
#include "core/tokens/tokens.h"
#include "harness.h"
#include "memory/regs.h"
#include "memory/unicode.h"
#include "testfiles.h"
#include "testheap.h"
#include "testtext.h"

namespace {

const char HEADER[] = "token,lfn,rfn,ltype,rtype,lrank,rrank,lbound,rbound,hitcount,time";

// A line without its time column.
std::string untimed(const std::string &line) { return line.substr(0, line.rfind(',') + 1); }

struct Monitor : ::testing::Test {
    std::string dir = test_temp_dir("quorva_monitor_");
    std::u16string path = u"";
    void SetUp() override {
        mon_calibration_ms = 5;
        testheap_real_init(16 << 20);
        testheap_make_constants();
        std::string p = dir + "/report.csv";
        path.assign(p.begin(), p.end());
    }
    void TearDown() override {
        if (parse_monitor_on) mon_control(nullptr);
        mon_control(nullptr);
        reg_release_all();
        testheap_real_free();
    }
    // Ends the period and answers the report's lines.
    std::vector<std::string> report() {
        const char16_t *written = mon_control(nullptr);
        EXPECT_NE(written, nullptr);
        EXPECT_EQ(parse_monitor_on, 0);
        return text_lines(read_file(dir + "/report.csv"));
    }
    void measure(Word left, int token, Word right) { mon_stop_timer(mon_start_timer(left, 0, token, 0, right)); }
};

TEST_F(Monitor, EmptyPeriodWritesHeaderCategoriesAndSummaries) {
    mon_control(path.c_str());
    EXPECT_EQ(parse_monitor_on, 1);
    mon_stop_timer(mon_start_category(MON_CATEGORY_CONTROL));
    mon_stop_timer(mon_start_category(MON_CATEGORY_CONTROL));
    std::vector<std::string> l = report();
    ASSERT_EQ(l.size(), 5u);
    EXPECT_EQ(l[0], HEADER);
    EXPECT_EQ(untimed(l[1]), "control structures,,,,,,,,,2,");
    EXPECT_EQ(untimed(l[2]), "aplmon measurement time,,,,,,,,,,");
    EXPECT_EQ(untimed(l[3]), "aplmon unmeasured time,,,,,,,,,,");
    EXPECT_EQ(untimed(l[4]), "aplmon total,,,,,,,,,,");
    // Nothing at all: only the header and the summaries.
    mon_control(path.c_str());
    EXPECT_EQ(report().size(), 4u);
}

TEST_F(Monitor, ArgumentClassesAndBounds) {
    Held s(testheap_int_array(ET_INT8, {5}, {Word(-1)}));
    Held e(testheap_int_array(ET_INT8, {}));
    Held m(testheap_int_array(ET_INT16, std::vector<int64_t>(1234, 300), {2, 617}));
    Held d(testheap_int_array(ET_DOUBLE, std::vector<int64_t>(7, 1)));
    mon_control(path.c_str());
    measure(0, TK_PLUS, s.root.value);
    measure(0, TK_PLUS, s.root.value);
    measure(e.root.value, TK_RHO, e.root.value);
    measure(m.root.value, TK_COMMA, d.root.value);
    measure(0, 600, s.root.value);  // above 512: non-primitive
    std::vector<std::string> l = report();
    ASSERT_EQ(l.size(), 8u);
    EXPECT_EQ(untimed(l[1]), "plus,0x0000,0x0000,,int8,,0,,1<1,2,");
    EXPECT_EQ(untimed(l[2]), "rho,0x0000,0x0000,int8,int8,1,1,0<0,0<0,1,");
    EXPECT_EQ(untimed(l[3]), "comma,0x0000,0x0000,int16,float64,2,1,1000<9999,5<9,1,");
    EXPECT_EQ(untimed(l[4]), "non-primitive,0x0000,0x0000,,int8,,0,,1<1,1,");
}

TEST_F(Monitor, SizeClassesAndNames) {
    struct { uint64_t n; uint8_t k; } sizes[] = {
        {0, 0}, {1, 1}, {2, 2}, {4, 2}, {5, 3}, {9, 3}, {10, 4}, {99, 4}, {100, 5},
        {999999, 8}, {1000000, 9}, {999999999, 11}, {1000000000, 12}, {UINT64_MAX, 12},
    };
    for (auto c : sizes) EXPECT_EQ(mon_size_class(c.n), c.k) << c.n;
    char buf[32];
    EXPECT_STREQ(mon_token_name(TK_IBEAM, buf, sizeof buf), "ibeam");
    EXPECT_STREQ(mon_token_name(TK_POWER, buf, sizeof buf), "power op");
    EXPECT_STREQ(mon_token_name(MON_AP_CALL, buf, sizeof buf), "AP call");
    EXPECT_STREQ(mon_token_name(MON_NA_CALL, buf, sizeof buf), "quadNA call");
    EXPECT_STREQ(mon_token_name(9999, buf, sizeof buf), "non-primitive");
    EXPECT_STREQ(mon_token_name(300, buf, sizeof buf), "idiom: 44");
    EXPECT_STREQ(mon_token_name(400, buf, sizeof buf), "0x0190");
    MonClass none = mon_classify(0);
    EXPECT_EQ(none.type, MON_NO_TYPE);
    EXPECT_EQ(none.rank, MON_NO_RANK);
    EXPECT_EQ(none.size, MON_NO_SIZE);
}

// An operator's application measured around its operand's: only the inner call is recorded.
TEST_F(Monitor, OnlyInnermostMeasurementsAreRecorded) {
    Held v(testheap_int_array(ET_INT8, {1, 2, 3}));
    mon_control(path.c_str());
    uint32_t outer = mon_start_timer(0, TK_PLUS, TK_SLASH, 0, v.root.value);
    measure(0, TK_PLUS, v.root.value);
    mon_stop_timer(outer);
    std::vector<std::string> l = report();
    ASSERT_EQ(l.size(), 5u);
    EXPECT_EQ(untimed(l[1]), "plus,0x0000,0x0000,,int8,,1,,2<4,1,");
}

TEST_F(Monitor, UncreatableFileIsFileNameErrorAndChangesNothing) {
    AplErr e = apl_catch([] { mon_control(u"/nonexistent/dir/report.csv"); });
    EXPECT_TRUE(e.raised);
    EXPECT_EQ(e.number, 22u);
    EXPECT_EQ(e.source, "aplmon");
    EXPECT_EQ(e.line, 1944);
    EXPECT_EQ(parse_monitor_on, 0);
    // While a report is active, a bad name leaves it active and recording.
    Held s(testheap_int_array(ET_INT8, {5}, {Word(-1)}));
    mon_control(path.c_str());
    measure(0, TK_MINUS, s.root.value);
    e = apl_catch([] { mon_control(u"/nonexistent/dir/report.csv"); });
    EXPECT_EQ(e.number, 22u);
    EXPECT_EQ(parse_monitor_on, 1);
    std::vector<std::string> l = report();
    ASSERT_EQ(l.size(), 5u);
    EXPECT_EQ(untimed(l[1]), "minus,0x0000,0x0000,,int8,,0,,1<1,1,");
}

TEST_F(Monitor, NodesBalanceAndSwitchingWritesTheFirstReport) {
    Held s(testheap_int_array(ET_INT8, {5}, {Word(-1)}));
    uint64_t allocated = mon_nodes_allocated();
    mon_control(path.c_str());
    for (int token : {TK_PLUS, TK_MINUS, TK_TIMES, TK_PLUS}) measure(s.root.value, token, 0);
    EXPECT_EQ(mon_nodes_allocated() - allocated, 12u);  // three tokens, four levels each
    std::string second = dir + "/second.csv";
    std::u16string second16(second.begin(), second.end());
    const char16_t *written = mon_control(second16.c_str());
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(std::u16string(written), path);
    EXPECT_EQ(mon_nodes_allocated(), mon_nodes_freed());
    EXPECT_EQ(text_lines(read_file(dir + "/report.csv")).size(), 7u);
    const char16_t *last = mon_control(nullptr);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(std::u16string(last), second16);
    EXPECT_EQ(text_lines(read_file(second)).size(), 4u);
}

// Lines run by the evaluator: bracket indexing, indexed and selective assignment, stranding
// and control structures each have their own rows.
TEST(MonitorEvaluator, IndexingAssignmentsStrandsAndControlStructures) {
    std::string dir = test_temp_dir("quorva_monitor_");
    std::string p = dir + "/run.csv";
    std::u16string path(p.begin(), p.end());
    mon_calibration_ms = 5;
    harness_begin();
    HarnessRun run = harness_run({u"a←1 2 3 4", u"⎕FX 'r←f x' ':If x' 'r←1' ':Else' 'r←0' ':EndIf'"});
    EXPECT_TRUE(run.errors.empty());
    mon_control(path.c_str());
    run = harness_run({u"b←a[2 3]", u"a[1]←9", u"(2↑a)←7 8", u"c←a b", u"f 1", u"f 0", u"a"});
    mon_control(nullptr);
    EXPECT_TRUE(run.errors.empty());
    EXPECT_EQ(run.output, "1\n0\n7 8 3 4\n");
    harness_end();
    std::vector<std::string> l = text_lines(read_file(p));
    auto row = [&l](const std::string &start) {
        for (const std::string &s : l)
            if (s.compare(0, start.size(), start) == 0) return untimed(s);
        return std::string("(none)");
    };
    EXPECT_EQ(row("simple indexing,"), "simple indexing,0x0000,0x0000,int8,int8,1,1,2<4,2<4,1,");
    EXPECT_EQ(row("indexed assignment,"), "indexed assignment,0x0000,0x0000,int8,int8,1,0,2<4,1<1,1,");
    EXPECT_EQ(row("selective assignment,"), "selective assignment,0x0000,0x0000,int8,int8,1,1,2<4,2<4,1,");
    EXPECT_NE(row("stranding,"), "(none)");
    std::string control = row("control structures,");
    ASSERT_NE(control, "(none)");
    EXPECT_GE(std::stoi(control.substr(control.rfind(',', control.size() - 2) + 1)), 2);
}

}  // namespace
