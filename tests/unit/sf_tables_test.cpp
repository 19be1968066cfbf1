// The scalar-function tables: sizes and completion of both sets, the kernel choice by type,
// identity elements and the switch between the sets.
#include <gtest/gtest.h>

#include "core/tokens/tokens.h"
#include "memory/memarea.h"
#include "scalar/sf.h"
#include "testheap.h"

namespace {

class SfTables : public ::testing::Test {
protected:
    void SetUp() override {
        testheap_real_init(16 << 20);
        ws_init_clear();
        sf_tables_init();
        sf_select_float_rep(645);
    }
    void TearDown() override {
        reg_release_all();
        testheap_real_free();
    }
};

// The operand type of the kernel the row chooses for an element type.
int operand_for(const ScalarFnTables &t, int row, int type) {
    return t.dyadic_kernels[t.dyadic_rows[row].kernel_by_type[type]].operand_type;
}

TEST_F(SfTables, BothSetsAreCompleteAndConsistent) {
    const int dyadic[2] = {101, 99}, monadic[2] = {41, 39};
    for (int s = 0; s < 2; s++) {
        const ScalarFnTables &t = SfTableSets[s];
        EXPECT_EQ(SfDyadicKernelCount[s], dyadic[s]);
        EXPECT_EQ(SfMonadicKernelCount[s], monadic[s]);
        struct Pair {
            ScalarFnRow *rows;
            int nrows;
            ScalarKernel *kernels;
            int nkernels;
        } pairs[2] = {{t.dyadic_rows, SF_DYADIC_ROWS, t.dyadic_kernels, dyadic[s]},
                      {t.monadic_rows, SF_MONADIC_ROWS, t.monadic_kernels, monadic[s]}};
        for (const Pair &p : pairs) {
            // Each row owns the kernels after the previous row's last one, up to its own last.
            int next = 0;
            for (int r = 0; r < p.nrows; r++) {
                if ((r == 1 || r == 14) && p.rows == t.dyadic_rows) continue;  // no kernels
                int last = (int)p.rows[r].kernel_base;
                ASSERT_GE(last, next) << "set " << s << " row " << r;
                for (int k = next; k <= last; k++) EXPECT_EQ(p.kernels[k].fn_index, r);
                for (int type = 0; type < ET_COUNT; type++) {
                    int k = p.rows[r].kernel_by_type[type];
                    EXPECT_TRUE(k >= next && k <= last) << "row " << r << " type " << type;
                }
                next = last + 1;
            }
            EXPECT_EQ(next, p.nkernels) << "every kernel belongs to a row";
        }
    }
}

TEST_F(SfTables, KernelByTypeAsTheRowsDescribe) {
    const ScalarFnTables &t = SfTableSets[0];
    struct Case {
        int row, type, operand, result;
    } cases[] = {
        {TK_PLUS, ET_BOOL, ET_INT8, ET_INT16},     {TK_PLUS, ET_INT8, ET_INT8, ET_INT16},
        {TK_PLUS, ET_INT16, ET_INT16, ET_INT32},   {TK_PLUS, ET_INT32, ET_INT32, ET_INT32},
        {TK_PLUS, ET_DOUBLE, ET_DOUBLE, ET_DOUBLE}, {TK_PLUS, ET_INT64, ET_DOUBLE, ET_DOUBLE},
        {TK_PLUS, ET_RATIONAL, ET_DOUBLE, ET_DOUBLE}, {TK_PLUS, ET_DEC128, ET_DOUBLE, ET_DOUBLE},
        {TK_PLUS, ET_COMPLEX, ET_COMPLEX, ET_COMPLEX}, {TK_PLUS, ET_CHAR8, ET_COMPLEX, ET_COMPLEX},
        {TK_PLUS, ET_POINTER, ET_COMPLEX, ET_COMPLEX},
        {TK_DIVIDE, ET_BOOL, ET_INT32, ET_INT32},  {TK_DIVIDE, ET_INT8, ET_INT32, ET_INT32},
        {TK_DIVIDE, ET_INT32, ET_INT32, ET_INT32},
        {TK_EQUAL, ET_CHARAV, ET_CHAR8, ET_BOOL},  {TK_EQUAL, ET_CHAR8, ET_CHAR8, ET_BOOL},
        {TK_EQUAL, ET_CHAR16, ET_CHAR16, ET_BOOL}, {TK_EQUAL, ET_COMPLEX, ET_COMPLEX, ET_BOOL},
        {TK_EQUAL, ET_POINTER, ET_COMPLEX, ET_BOOL}, {TK_EQUAL, ET_BOOL, ET_BOOL, ET_BOOL},
    };
    for (const Case &c : cases) {
        const ScalarKernel &k = t.dyadic_kernels[t.dyadic_rows[c.row].kernel_by_type[c.type]];
        EXPECT_EQ(k.operand_type, c.operand) << "row " << c.row << " type " << c.type;
        EXPECT_EQ(k.result_type, c.result) << "row " << c.row << " type " << c.type;
    }
    // The int32 kernel of + retries into int32 → double in the double set, decimal in the other.
    for (int s = 0; s < 2; s++) {
        const ScalarFnTables &u = SfTableSets[s];
        int k = u.dyadic_rows[TK_PLUS].kernel_by_type[ET_INT32];
        EXPECT_TRUE(u.dyadic_kernels[k].retry);
        EXPECT_EQ(u.dyadic_kernels[k + 1].result_type, s ? ET_DEC128 : ET_DOUBLE);
    }
    EXPECT_EQ(operand_for(SfTableSets[1], TK_PLUS, ET_DOUBLE), ET_DEC128);
    // The pre-check answer 6 of = names the pointer kernel; 2 of * the first double kernel.
    const ScalarFnRow &eq = t.dyadic_rows[TK_EQUAL];
    EXPECT_EQ(t.dyadic_kernels[sf_kernel_by_answer(&eq, 6)].operand_type, ET_POINTER);
    const ScalarFnRow &pw = t.dyadic_rows[TK_STAR];
    EXPECT_EQ(sf_kernel_by_answer(&pw, 2), (int)pw.kernel_base - 2);
    EXPECT_EQ(t.dyadic_kernels[sf_kernel_by_answer(&pw, 2)].fn_index, TK_STAR);
}

TEST_F(SfTables, IdentityElements) {
    struct Case {
        int code;
        int type;
        TestItem value;
    } cases[] = {
        {SF_ID_ZERO, ET_BOOL, ti_int(ET_BOOL, 0)},
        {SF_ID_ONE, ET_BOOL, ti_int(ET_BOOL, 1)},
        {SF_ID_DBL_MAX, ET_DOUBLE, ti_double(1.7976931348623157e308)},
        {SF_ID_DBL_MIN, ET_DOUBLE, ti_double(-1.7976931348623157e308)},
        {SF_ID_DEC_MAX, ET_DEC128, ti_dec("9999999999999999999999999999999999E6111")},
        {SF_ID_DEC_MIN, ET_DEC128, ti_dec("-9999999999999999999999999999999999E6111")},
    };
    for (const Case &c : cases) {
        ScalarKernel k{};
        k.identity = (uint8_t)c.code;
        Rarg() = ws_word(testheap_array(ET_INT8, {3}));  // released by the call
        sf_identity_element(&k);
        Word *r = ws_ptr(Rarg());
        EXPECT_EQ(ws_rank(r), 0);
        ASSERT_EQ(ws_elem_type(r), c.type) << c.code;
        EXPECT_TRUE(ti_equal(c.type, testheap_item(r, 0), c.value)) << c.code;
        if (c.code <= SF_ID_ONE) {
            EXPECT_EQ(Rarg(), reg_ctx.shared_scalars[c.code]);
        }
        slot_release(&Rarg());
    }
    ScalarKernel none{};
    none.identity = SF_ID_NONE;
    AplErr e = apl_catch([&] { sf_identity_element(&none); });
    EXPECT_TRUE(e.raised);
    EXPECT_EQ(e.number, EN_DOMAIN);
    EXPECT_EQ(e.source, "arith");
    EXPECT_EQ(e.line, 1303);
    // ⍱ has none.
    const ScalarFnTables &t = SfTableSets[0];
    EXPECT_EQ(t.dyadic_kernels[t.dyadic_rows[TK_NOR].kernel_base].identity, SF_ID_NONE);
}

// A pre-check that answers with the argument itself releases what the result register held.
TEST_F(SfTables, SelfResultsReleaseTheOldResult) {
    for (int (*precheck)(int) : {sf_conjugate_precheck, sf_bool_self_precheck, sf_integral_self_precheck}) {
        Held old(testheap_int_array(ET_INT32, {7, 8, 9}));
        Held arg(testheap_int_array(ET_BOOL, {1, 0, 1}));
        Word before = ws_ptr(old.root.value)[1];
        reg_ctx.regs[REG_RSLT] = RegSlot{ws_counted(old.root.value), 0, nullptr};
        reg_ctx.regs[REG_RARG] = RegSlot{ws_counted(arg.root.value), 0, nullptr};
        EXPECT_EQ(precheck(0), SF_HANDLED);
        EXPECT_EQ(Rslt(), arg.root.value);
        EXPECT_EQ(ws_ptr(old.root.value)[1], before);
        reg_release_all();
    }
    // Conjugate of a real scalar by its own routine.
    Held old(testheap_int_array(ET_INT32, {7, 8, 9}));
    Held arg(testheap_int_scalar(5));
    Word before = ws_ptr(old.root.value)[1];
    reg_ctx.regs[REG_RSLT] = RegSlot{ws_counted(old.root.value), 0, nullptr};
    reg_ctx.regs[REG_RARG] = RegSlot{ws_counted(arg.root.value), 0, nullptr};
    PFUNCTION() = TK_PLUS;
    ss_monadic();
    PFUNCTION() = 0;
    EXPECT_EQ(Rslt(), arg.root.value);
    EXPECT_EQ(ws_ptr(old.root.value)[1], before);
}

TEST_F(SfTables, SwitchingFollowsTheWorkspaceHeapOnly) {
    sf_select_float_rep(1287);
    EXPECT_EQ(current_fr, 1287);
    EXPECT_EQ(sf_tables.dyadic_kernels, SfTableSets[1].dyadic_kernels);
    EXPECT_EQ(sf_tables.monadic_rows, SfTableSets[1].monadic_rows);
    sf_select_float_rep(7);  // recorded, tables kept
    EXPECT_EQ(current_fr, 7);
    EXPECT_EQ(sf_tables.dyadic_kernels, SfTableSets[1].dyadic_kernels);
    int previous = ws_select_heap(HEAP_WS + 2);
    sf_select_float_rep(645);
    ws_select_heap(previous);
    EXPECT_EQ(current_fr, 7) << "another heap was current";
    EXPECT_EQ(sf_tables.dyadic_kernels, SfTableSets[1].dyadic_kernels);
    sf_select_float_rep(645);
    EXPECT_EQ(sf_tables.dyadic_kernels, SfTableSets[0].dyadic_kernels);
}

}  // namespace
