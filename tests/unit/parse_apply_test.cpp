// Function application and the values the evaluator builds: strands, trains, operands being
// bound, namespace arguments, the release of arguments, and the loop's entry actions.
#include <gtest/gtest.h>

#include <cstring>

#include "census.h"
#include "core/parse.h"
#include "core/tokens/tokens.h"
#include "harness.h"
#include "memory/pockutil.h"
#include "names/external/host.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "testheap.h"

namespace {

struct Apply : ::testing::Test {
    void SetUp() override { harness_begin(); }
    void TearDown() override {
        EXPECT_EQ(census_faults(), 0);
        harness_end();
    }
    Word value_of(const std::u16string &name) {
        Word *s = harness_symbol(name);
        return s ? s[SYM_VALUE] : 0;
    }
    int class_of(const std::u16string &name) {
        Word *s = harness_symbol(name);
        return s ? sym_class(s) : -1;
    }
};

// Literal items join a strand one by one; a name's value is one item, held by reference.
TEST_F(Apply, StrandsOfNamesAndLiterals) {
    struct {
        const char16_t *line;
        int x_at;
    } cases[] = {{u"Y←1 2 X", 2}, {u"Y←X 1 2", 0}};
    for (auto &c : cases) {
        HarnessRun r = harness_run({u"X←10 20", c.line});
        ASSERT_TRUE(r.errors.empty());
        Word *y = ws_ptr(value_of(u"Y"));
        ASSERT_EQ(ws_kind(y), BK_NESTED);
        ASSERT_EQ(ws_array_count(y), 3);
        EXPECT_EQ(ws_array_data(y)[c.x_at], value_of(u"X"));
        for (int i = 0; i < 3; i++) {
            if (i == c.x_at) continue;
            Word *item = ws_ptr(ws_array_data(y)[i]);
            EXPECT_EQ(ws_kind(item), BK_SIMPLE);
            EXPECT_EQ(ws_rank(item), 0);
        }
    }
}

TEST_F(Apply, SimpleStrandsTakeTheCommonType) {
    HarnessRun r = harness_run({u"A←1", u"B←2.5", u"C←A B 0", u"D←'a' 'b'", u"C", u"D"});
    ASSERT_TRUE(r.errors.empty());
    EXPECT_EQ(ws_elem_type(ws_ptr(value_of(u"C"))), ET_DOUBLE);
    EXPECT_EQ(r.output, "1 2.5 0\nab\n");
}

// Monadic + on a simple array: the same block moves to the result.
TEST_F(Apply, ConjugateOfASimpleArrayIsTheSameBlock) {
    Word *v = testheap_array(ET_INT32, {3}, {ti_int(ET_INT32, 1), ti_int(ET_INT32, 2), ti_int(ET_INT32, 3)});
    Rarg() = ws_word(v);
    PFUNCTION() = TK_PLUS;
    parse_apply_fn(1);
    EXPECT_EQ(Rslt(), ws_word(v));
    EXPECT_EQ(v[1], 1);
    EXPECT_EQ(Rarg(), 0);
    EXPECT_EQ(PFUNCTION(), 0);
    slot_release(&Rslt());
}

// After a handler the last reference to a simple argument is freed in place; a shared one is
// only decremented.
TEST_F(Apply, ArgumentRelease) {
    Word *l = testheap_array(ET_INT32, {}, {ti_int(ET_INT32, 7)});
    Word *r = testheap_array(ET_INT32, {}, {ti_int(ET_INT32, 8)});
    Word *shared = testheap_array(ET_INT32, {}, {ti_int(ET_INT32, 9)});
    shared[1] = 2;
    Held keep(shared);
    Larg() = ws_word(l);
    Rarg() = ws_word(r);
    PFUNCTION() = TK_LEFT;
    parse_apply_fn(1);
    EXPECT_EQ(Rslt(), ws_word(l));
    EXPECT_GT(r[0], 0) << "freed in place: the size word is negated";
    slot_release(&Rslt());
    Larg() = ws_word(testheap_array(ET_INT32, {}, {ti_int(ET_INT32, 1)}));
    Rarg() = ws_word(shared);
    PFUNCTION() = TK_LEFT;
    parse_apply_fn(1);
    EXPECT_EQ(shared[1], 1);
    EXPECT_LT(shared[0], 0);
    slot_release(&Rslt());
}

TEST_F(Apply, TrainsAndDerivedFunctionValues) {
    HarnessRun r = harness_run({u"t←(+-×)", u"a←(-×)", u"g←+/"});
    ASSERT_TRUE(r.errors.empty()) << r.errors[0].line;
    Word *t = ws_ptr(value_of(u"t"));
    ASSERT_EQ(ws_kind(t), BK_FNNODE);
    EXPECT_EQ(t[FNN_LEFT], TK_PLUS);
    EXPECT_EQ(t[FNN_CODE], TK_MINUS);
    EXPECT_EQ(t[FNN_RIGHT], TK_TIMES);
    EXPECT_TRUE(t[2] & FN_TRAIN);
    Word *a = ws_ptr(value_of(u"a"));
    EXPECT_EQ(a[FNN_LEFT], TK_MINUS);
    EXPECT_EQ(a[FNN_CODE], TK_TIMES);
    EXPECT_EQ(a[FNN_RIGHT], 0);
    EXPECT_EQ(class_of(u"g"), NC_FUNCTION);
    Word *g = ws_ptr(value_of(u"g"));
    EXPECT_TRUE(g[2] & FN_COMPLETE);
    EXPECT_EQ(g[FNN_CODE], TK_SLASH);
    EXPECT_EQ(g[FNN_LEFT], TK_PLUS);
    EXPECT_EQ(harness_run({u"g 1 2 3"}).output, "6\n") << "applied through the operators";
}

TEST_F(Apply, NamespaceValuesAndArguments) {
    HarnessRun r = harness_run({u"n←#"});
    ASSERT_TRUE(r.errors.empty());
    EXPECT_EQ(class_of(u"n"), NC_NAMESPACE);
    EXPECT_EQ(ns_deref(value_of(u"n")), root_slot(RT_ROOT_SPACE));
    r = harness_run({u"n←5", u"n"});
    EXPECT_EQ(class_of(u"n"), NC_VARIABLE);
    EXPECT_EQ(r.output, "5\n");
    // ⊢ takes a namespace as it is; × refuses one.
    r = harness_run({u"m←⊢#"});
    EXPECT_TRUE(r.errors.empty());
    EXPECT_EQ(class_of(u"m"), NC_NAMESPACE);
}

TEST_F(Apply, TablesHoldEveryHandler) {
    for (int c = 0; c < HANDLER_SLOTS; c++) {
        EXPECT_NE(MonadicHandlerTable[c], nullptr) << c;
        EXPECT_NE(DyadicHandlerTable[c], nullptr) << c;
    }
    EXPECT_EQ(MonadicHandlerTable[HANDLER_SLOTS], nullptr);
    EXPECT_EQ(DyadicHandlerTable[HANDLER_SLOTS], nullptr);
    EXPECT_EQ(TokenClassTable[TK_PLUS], 0x0F);
    EXPECT_EQ(TokenClassTable[TK_RHO], 0);
    EXPECT_EQ(NsArgTable[TK_TIMES], 0x06);
    EXPECT_EQ(NsArgTable[TK_IOTA], 0x60);
}

// The stubs of valences without a function.
TEST_F(Apply, Stubs) {
    struct {
        const char16_t *line;
        uint32_t number;
        int32_t detail, line_no;
    } cases[] = {
        {u"=3", 2, 23, 4075},   // requires a left argument
        {u"1 ⎕EM 2", 2, 24, 4080},
        {u"3[1]", 4, 0, 502},     // bracket indexing: a scalar has no axis to index
    };
    for (auto &c : cases) {
        HarnessError e = harness_error(c.line);
        EXPECT_EQ(e.number, c.number);
        EXPECT_EQ(e.detail, c.detail);
        EXPECT_EQ(e.line, c.line_no);
    }
}

// A function without a result where one is wanted; none at a statement's end.
TEST_F(Apply, CheckResult) {
    interp_flags[IFB_RESULT_WANTED] = 1;
    AplErr e = apl_catch([] { parse_check_result(); });
    EXPECT_EQ(e.number, 6u);
    EXPECT_EQ(e.detail, 22);
    EXPECT_EQ(e.line, 3952);
    interp_flags[IFB_RESULT_WANTED] = 0;
    EXPECT_FALSE(apl_catch([] { parse_check_result(); }).raised);
}

// The loop's entries: an empty run request is the error path (the ready loop); a request
// with an action dispatches it; jump values 1 and 12 begin a statement at the cursor.
TEST_F(Apply, LoopEntries) {
    run_line_request = RunLineRequest{0, 0, 0};
    HarnessRun r = harness_enter(LA_RUN_LINE, {u"1"});
    EXPECT_EQ(r.output, "1\n");
    Rslt() = ws_word(pk_int_scalar(42));
    run_line_request = RunLineRequest{0, 0, LA_SHOW};
    r = harness_enter(LA_RUN_LINE);
    EXPECT_EQ(r.output, "42\n");
    for (int action : {1, 12}) {
        r = harness_run_tokens({TK_ZILDE});  // leaves the line current
        Word *line = ws_ptr(reg_ctx.regs[REG_LINE].value);
        reg_ctx.regs[REG_LINE].pos = reinterpret_cast<Word>(tok_bytes(line) + 1);
        r = harness_enter(action);
        EXPECT_EQ(r.output, "\n") << action;
        EXPECT_TRUE(r.errors.empty());
    }
}

}  // namespace
