// The I-beam operator: the operand checks and their order, withdrawn and unsupported numbers,
// the argument classes, numbers without a service, the extended block, the service table as
// data, the helpers of the services, and the services built so far (2031, 3600, 3601/3602,
// 9400). Errors are caught the way the main loop catches them, with a line running, so that
// the accessors pass their details on.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "census.h"
#include "core/exec.h"
#include "memory/pockutil.h"
#include "memory/unicode.h"
#include "names/external/hostfile.h"
#include "names/ns.h"
#include "scalar/sf.h"
#include "startup.h"
#include "sysfns/errtext.h"
#include "sysfns/ibeam/ibeam.h"
#include "sysfns/sysvar.h"
#include "testheap.h"

namespace {

Word *scalar(int type, int64_t v) { return testheap_int_array(type, {v}, TESTHEAP_SCALAR); }
Word *char8_text(const std::u32string &s) {
    return testheap_int_array(ET_CHAR8, std::vector<int64_t>(s.begin(), s.end()));
}
Word *nested_vector(std::vector<Word *> items) {
    Word *v = ws_alloc_array(ET_POINTER, 1, (Word)items.size());
    for (size_t i = 0; i < items.size(); i++) ws_array_data(v)[i] = ws_word(items[i]);
    return v;
}

struct IBeam : ::testing::Test {
    RecoveryPoint point;
    void SetUp() override {
        testheap_real_init(64 << 20);
        sf_tables_init();
        ws_make_clear();
        ext_lists_forget();
        err_main_point = &point;
        err_main_started = 1;
    }
    void TearDown() override {
        err_main_started = 0;
        err_main_point = nullptr;
        reg_release_all();
        slot_release(&PFUNCTION());
        EXPECT_EQ(census_faults(), 0);
        testheap_real_free();
        ext_lists_forget();
    }
    // operand ⌶ r, or l (operand ⌶) r, with every array consumed; the result stays in Rslt.
    AplErr run(Word *operand, Word *l, Word *r) {
        Word *f = make_fn_node(0);
        f[3] = operand ? ws_word(operand) : 0;
        PFUNCTION() = ws_word(f);
        Larg() = l ? ws_word(l) : 0;
        Rarg() = r ? ws_word(r) : 0;
        slot_release(&Rslt());
        // A line runs, as it does whenever ⌶ is applied.
        reg_ctx.regs[REG_LINE].value = ws_word(char8_text(U"line"));
        int v = err_try(&point, [] { ibeam_dispatch(); });
        slot_release(&reg_ctx.regs[REG_LINE].value);
        AplErr e;
        if (v) {
            e.raised = true;
            const ErrRecord &last = err_last_record();
            e.number = last.number;
            e.detail = last.detail;
            e.source = last.source;
            for (int reg : {REG_LARG, REG_RARG, REG_WORK}) {
                reg_ctx.regs[reg].acc = nullptr;
                slot_release(&reg_ctx.regs[reg].value);
            }
            slot_release(&PFUNCTION());
        } else {
            EXPECT_EQ(Larg(), 0);
            EXPECT_EQ(Rarg(), 0);
            EXPECT_EQ(PFUNCTION(), 0);
        }
        return e;
    }
    AplErr number(int64_t n, bool dyadic = false) {
        return run(scalar(n < 32768 && n > -32768 ? ET_INT16 : ET_INT32, n),
                   dyadic ? testheap_take_shared(1) : nullptr, testheap_take_shared(0));
    }
};

TEST_F(IBeam, OperandChecksInOrder) {
    struct Case {
        const char *what;
        Word *(*operand)();
        uint32_t error;
        int32_t detail;
    } cases[] = {
        {"no operand", [] { return (Word *)nullptr; }, EN_SYNTAX, 5},
        {"a function", [] { return make_fn_node(0); }, EN_SYNTAX, 5},
        {"5", [] { return scalar(ET_INT8, 5); }, EN_DOMAIN, 5},
        {",5", [] { return testheap_int_array(ET_INT8, {5}); }, EN_DOMAIN, 5},
        {"1 1⍴5", [] { return testheap_int_array(ET_INT8, {5}, {1, 1}); }, EN_DOMAIN, 5},
        {"1 2", [] { return testheap_int_array(ET_INT8, {1, 2}); }, EN_LENGTH, 5},
        {"⍬", [] { return testheap_int_array(ET_INT8, {}); }, EN_LENGTH, 5},
        {"'a'", [] { return testheap_int_array(ET_CHAR8, {'a'}, TESTHEAP_SCALAR); }, EN_DOMAIN, 5},
        {"⊂1", [] { return nested_vector({scalar(ET_INT8, 1)}); }, EN_DOMAIN, 5},
        {"2.5", [] { return testheap_array(ET_DOUBLE, {}, {ti_double(2.5)}); }, EN_DOMAIN, 5},
        {"1E10", [] { return testheap_array(ET_DOUBLE, {}, {ti_double(1e10)}); }, EN_DOMAIN, 5},
        {"16", [] { return scalar(ET_INT8, 16); }, EN_DOMAIN, 5},
        {"10002", [] { return scalar(ET_INT16, 10002); }, EN_DOMAIN, 5},
        {"¯1", [] { return scalar(ET_INT8, -1); }, EN_DOMAIN, 5},
        {"101", [] { return scalar(ET_INT8, 101); }, EN_DOMAIN, 60},
        {"4000", [] { return scalar(ET_INT16, 4000); }, EN_DOMAIN, 61},
        {"9999", [] { return scalar(ET_INT16, 9999); }, EN_DOMAIN, 0},
        {"9000", [] { return scalar(ET_INT16, 9000); }, EN_DOMAIN, 0},
        {"9044", [] { return scalar(ET_INT16, 9044); }, EN_DOMAIN, 0},
        {"8", [] { return scalar(ET_INT8, 8); }, EN_SYNTAX, 23},
    };
    for (const Case &c : cases) {
        AplErr e = run(c.operand(), nullptr, testheap_take_shared(0));
        EXPECT_EQ(e.number, c.error) << c.what;
        EXPECT_EQ(e.detail, c.detail) << c.what;
        if (c.detail > 5) {
            EXPECT_EQ(e.source, "ibeam") << c.what;
        }
    }
    // 9000-9999 go on to the extended dispatcher, whose errors name it.
    EXPECT_EQ(number(9999).source, "ibeamx");
}

TEST_F(IBeam, WithdrawnAndUnsupportedMessagesCarryTheNumber) {
    EXPECT_EQ(number(101).detail, 60);
    EXPECT_EQ(std::u16string(dmx_last_message()), u"I-Beam function 101 has been withdrawn");
    EXPECT_EQ(number(4000).detail, 61);
    EXPECT_EQ(std::u16string(dmx_last_message()),
              u"I-Beam function 4000 is not supported by this interpreter");
    for (int32_t n : IbeamWithdrawnTable) EXPECT_EQ(number(n).detail, 60) << n;
    for (int32_t n : IbeamUnsupportedTable) EXPECT_EQ(number(n).detail, 61) << n;
}

TEST_F(IBeam, ArgumentClassIsCheckedBeforeTheService) {
    AplErr e = number(102, true);
    EXPECT_EQ(e.number, EN_SYNTAX);
    EXPECT_EQ(e.detail, 24);
    EXPECT_EQ(std::u16string(dmx_last_message()), u"The function does not take a left argument");
    e = number(8);
    EXPECT_EQ(e.number, EN_SYNTAX);
    EXPECT_EQ(e.detail, 23);
    // 60 is served and monadic: its routine never sees a left argument.
    e = run(scalar(ET_INT8, 60), char8_text(U"x"), char8_text(U"1+2"));
    EXPECT_EQ(e.detail, 24);
    // The extended block checks no class.
    e = run(scalar(ET_INT16, 9400), testheap_take_shared(0), testheap_take_shared(1));
    EXPECT_FALSE(e.raised);
}

TEST_F(IBeam, ServiceTableAsData) {
    std::set<int32_t> all;
    for (int i = 0; i < IBEAM_SERVED; i++) {
        const IbeamRow &r = IbeamServiceTable[i];
        if (i) {
            EXPECT_LT(IbeamServiceTable[i - 1].number, r.number) << "sorted at " << i;
        }
        EXPECT_TRUE(r.args == IBA_MONADIC || r.args == IBA_DYADIC || r.args == IBA_EITHER);
        EXPECT_TRUE(r.number < IBEAMX_FIRST || r.number > IBEAMX_LAST) << r.number;
        EXPECT_EQ(ibeam_row(r.number), &r);
        all.insert(r.number);
    }
    for (int i = 0; i < IBEAM_WITHDRAWN; i++) {
        if (i) {
            EXPECT_LT(IbeamWithdrawnTable[i - 1], IbeamWithdrawnTable[i]);
        }
        all.insert(IbeamWithdrawnTable[i]);
    }
    for (int i = 0; i < IBEAM_UNSUPPORTED; i++) {
        if (i) {
            EXPECT_LT(IbeamUnsupportedTable[i - 1], IbeamUnsupportedTable[i]);
        }
        all.insert(IbeamUnsupportedTable[i]);
    }
    EXPECT_EQ(all.size(), (size_t)(IBEAM_SERVED + IBEAM_WITHDRAWN + IBEAM_UNSUPPORTED))
        << "the classes are disjoint";
    std::vector<int32_t> with_service;
    for (const IbeamRow &r : IbeamServiceTable)
        if (r.service) with_service.push_back(r.number);
    EXPECT_EQ(with_service,
              (std::vector<int32_t>{8,
                                    10,
                                    20,
                                    60,   85,   86,   102,  127,  180,  181,  200,  210,   211,   219,  220,
                                    300,  400,  511,  600,  666,  667,  700,
                                    702,
                                    800,  819,   900,   911,   950,   1111, 1112, 1159,
                                    1234, 1300, 1500, 2000, 2002, 2005, 2010, 2011, 2012, 2014, 2015, 2016, 2017, 2018, 2019, 2020, 2022, 2023, 2030, 2031, 2032, 2033, 2034, 2035,
                                    2041, 2050, 2099, 2100, 2101, 2102, 2328, 2329, 2330, 2350, 2400, 2401, 2450, 2451, 2452, 2453, 2454, 2455, 2500, 2501, 2502, 2503, 2505,
                                    2520,
                                    2704,
                                    3002, 3003, 3004, 3005, 3006, 3008, 3009, 3317, 3320, 3321,
                                    3322, 3323, 3500, 3501, 3502, 3503, 3504, 3550, 3551, 3552, 3553,
                                    3600, 3601, 3602, 4070, 4074, 4454, 5175, 5176, 5177, 5977, 7159, 7160, 7161, 7162, 7357, 8415,
                                    8417,
                                    8659,
                                    8666,
                                    8667,
                                    8674,
                                    8835, 10000, 10001, 25600, 49374, 50100}));
    struct { int32_t n; uint8_t args; } classes[] = {
        {8, IBA_DYADIC}, {60, IBA_MONADIC}, {85, IBA_DYADIC}, {2031, IBA_EITHER},
        {3600, IBA_MONADIC}, {5200, IBA_DYADIC}, {50100, IBA_MONADIC},
    };
    for (auto &c : classes) EXPECT_EQ(ibeam_row(c.n)->args, c.args) << c.n;
    EXPECT_EQ(ibeam_row(9400), nullptr);
    EXPECT_EQ(ibeam_row(101), nullptr);
}

TEST_F(IBeam, NameLists) {
    ASSERT_FALSE(run(scalar(ET_INT16, 2031), nullptr, scalar(ET_INT8, 2)).raised);
    EXPECT_EQ(ws_array_count(ws_ptr(Rslt())), DMX_ROWS);
    ASSERT_FALSE(run(scalar(ET_INT16, 2031), nullptr, scalar(ET_INT8, 4)).raised);
    EXPECT_EQ(ws_array_count(ws_ptr(Rslt())), 3);
    ASSERT_FALSE(run(scalar(ET_INT16, 2031), nullptr, scalar(ET_INT8, 5)).raised);  // the GUI vocabulary
    EXPECT_EQ(ws_array_count(ws_ptr(Rslt())), 3);
    struct { Word *(*r)(); uint32_t error; int32_t detail; } bad[] = {
        {[] { return scalar(ET_INT8, 10); }, EN_DOMAIN, 0},
        {[] { return scalar(ET_INT8, -1); }, EN_DOMAIN, 0},
        {[] { return scalar(ET_INT8, 0); }, EN_NONCE, 0},
        {[] { return char8_text(U"a"); }, EN_DOMAIN, 42},
        {[] { return testheap_array(ET_DOUBLE, {}, {ti_double(2.5)}); }, EN_DOMAIN, 42},
    };
    for (auto &b : bad) {
        AplErr e = run(scalar(ET_INT16, 2031), nullptr, b.r());
        EXPECT_EQ(e.number, b.error);
        EXPECT_EQ(e.detail, b.detail);
    }
}

TEST_F(IBeam, WsidAndExtensionLists) {
    ASSERT_FALSE(run(scalar(ET_INT16, 3600), nullptr, testheap_take_shared(0)).raised);
    EXPECT_EQ(testheap_text(ws_ptr(Rslt())), U"CLEAR WS");
    EXPECT_EQ(ws_elem_type(ws_ptr(Rslt())), ET_CHAR32);

    ASSERT_FALSE(run(scalar(ET_INT16, 3601), nullptr, testheap_take_shared(0)).raised);
    Word *r = ws_ptr(Rslt());
    ASSERT_EQ(ws_array_count(r), 2);
    EXPECT_EQ(testheap_text(ws_ptr(ws_array_data(r)[0])), U".qws");
    EXPECT_EQ(ws_elem_type(ws_ptr(ws_array_data(r)[0])), ET_CHAR32);
    EXPECT_EQ(ws_array_count(ws_ptr(ws_array_data(r)[1])), 0) << "the empty extension";
    ASSERT_FALSE(run(scalar(ET_INT16, 3602), nullptr, testheap_take_shared(0)).raised);
    EXPECT_EQ(testheap_text(ws_ptr(ws_array_data(ws_ptr(Rslt()))[0])), U".qcf");

    struct { Word *(*r)(); uint32_t error; } bad[] = {
        {[] { return testheap_int_array(ET_BOOL, {0}); }, EN_RANK},
        {[] { return testheap_take_shared(1); }, EN_DOMAIN},
        {[] { return char8_text(U"a"); }, EN_RANK},
    };
    for (auto &b : bad) {
        AplErr e = run(scalar(ET_INT16, 3601), nullptr, b.r());
        EXPECT_EQ(e.number, b.error);
        EXPECT_EQ(e.detail, 42);
    }

    // Dyadic: the old list is the result, then the new one is in place.
    AplErr e = run(scalar(ET_INT16, 3601), nested_vector({char8_text(U".ws"), testheap_int_array(ET_CHAR8, {'x'}, TESTHEAP_SCALAR)}),
                   testheap_take_shared(0));
    ASSERT_FALSE(e.raised);
    EXPECT_EQ(testheap_text(ws_ptr(ws_array_data(ws_ptr(Rslt()))[0])), U".qws");
    EXPECT_EQ(std::u16string(ws_ext_list(nullptr)), u".ws:x");
    EXPECT_EQ(std::u16string(ws_ext_default(0)), u".ws");
    EXPECT_EQ(run(scalar(ET_INT16, 3601), char8_text(U".ws"), testheap_take_shared(0)).number, EN_DOMAIN);
    EXPECT_EQ(run(scalar(ET_INT16, 3601), nested_vector({}), testheap_take_shared(0)).number, EN_LENGTH);
    EXPECT_EQ(std::u16string(ws_ext_list(nullptr)), u".ws:x") << "a refused list changes nothing";
}

TEST_F(IBeam, TimingSwitch9400) {
    int32_t saved = TimingModeFlag;
    ASSERT_FALSE(run(scalar(ET_INT16, 9400), nullptr, testheap_take_shared(1)).raised);
    EXPECT_EQ(TimingModeFlag, 1);
    EXPECT_EQ(Rslt(), 0) << "no result";
    ASSERT_FALSE(run(scalar(ET_INT16, 9400), nullptr, testheap_take_shared(0)).raised);
    EXPECT_EQ(TimingModeFlag, 0);
    // Only the shared scalars themselves: an equal value in another block is refused.
    AplErr e = run(scalar(ET_INT16, 9400), nullptr, testheap_int_array(ET_INT8, {1}, TESTHEAP_SCALAR));
    EXPECT_EQ(e.number, EN_DOMAIN);
    EXPECT_EQ(e.source, "ibeamx");
    TimingModeFlag = saved;
}

TEST_F(IBeam, ServicesOfOtherModulesRun) {
    ASSERT_FALSE(run(scalar(ET_INT16, 4070), nullptr, testheap_take_shared(0)).raised);
    EXPECT_EQ(ws_array_count(ws_ptr(Rslt())), 2);
    // 5977 stores its value and answers the previous one.
    int32_t saved = quorva_5977;
    ASSERT_FALSE(run(scalar(ET_INT16, 5977), nullptr, scalar(ET_INT8, 2)).raised);
    EXPECT_EQ(pk_scalar_to_int(ws_ptr(Rslt()), 0), saved);
    EXPECT_EQ(quorva_5977, 2);
    quorva_5977 = saved;
}

TEST_F(IBeam, CountScalarAndFirstInt) {
    struct { uint64_t n; int type; } counts[] = {
        {0, ET_BOOL}, {5, ET_INT8}, {2147483647, ET_INT32}, {2147483648u, ET_DOUBLE},
        {UINT64_MAX, ET_DOUBLE},
    };
    for (auto &c : counts) {
        Held s(ibx_count_scalar(c.n));
        EXPECT_EQ(ws_elem_type(s.array()), c.type) << c.n;
        EXPECT_EQ(ws_rank(s.array()), 0);
        if (c.type == ET_DOUBLE) {
            EXPECT_TRUE(s.array()[2] & TF_SQUEEZED) << "marked compact";
            EXPECT_EQ(pk_item_as_double(s.array(), 0, 0), (double)c.n);
        }
    }
    struct { Word *(*a)(); int32_t want; } firsts[] = {
        {[] { return testheap_int_array(ET_BOOL, {1, 0, 0}); }, 1},
        {[] { return testheap_int_array(ET_INT8, {-7, 1}); }, -7},
        {[] { return testheap_int_array(ET_INT16, {-300}); }, -300},
        {[] { return testheap_int_array(ET_INT32, {70000, 1}, {1, 2}); }, 70000},
        {[] { return testheap_int_array(ET_INT32, {}); }, 0},
    };
    for (auto &f : firsts) {
        Held a(f.a());
        EXPECT_EQ(ibx_first_int(a.array()), f.want);
    }
    Held d(testheap_array(ET_DOUBLE, {}, {ti_double(1)}));
    err_main_started = 0;  // apl_catch catches as start-up does
    AplErr e = apl_catch([&] { ibx_first_int(d.array()); });
    err_main_started = 1;
    EXPECT_EQ(e.number, EN_DOMAIN);
    EXPECT_EQ(e.source, "ibeamx");
}

}  // namespace
