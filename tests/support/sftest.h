// Helpers of the scalar-engine tests: system variables of the current space, one application
// of a scalar function through the engine, and a fixture with a real workspace heap.
#pragma once

#include <gtest/gtest.h>

#include "census.h"
#include "ns.h"
#include "parallel.h"
#include "sf.h"
#include "testheap.h"

// Replaces SysVarBlock item i of the current space by v (consumed).
inline void sftest_set_sysvar(int i, Word *v) {
    Word *cell = ws_array_data(ws_ptr(root_slot(RT_SYSVARS))) + i;
    slot_release(cell);
    *cell = ws_word(v);
}

inline void sftest_set_fr(int fr) {
    sftest_set_sysvar(SVB_FR, testheap_array(ET_INT32, {}, {ti_int(ET_INT32, fr)}));
    sf_select_float_rep(fr);
}

inline void sftest_set_ct(double ct) {
    sftest_set_sysvar(SVB_CT, testheap_array(ET_DOUBLE, {}, {ti_double(ct)}));
}

// Applies the function of code to consumed references (monadic when l is null); the result,
// counted, with every register released.
inline Word *sftest_apply(int code, Word *l, Word *r) {
    PFUNCTION() = code;
    Larg() = l ? ws_word(l) : 0;
    Rarg() = ws_word(r);
    if (l) sf_dyadic();
    else sf_monadic();
    Word v = reg_take(REG_RSLT);
    reg_release_all();
    return ws_ptr(v);
}

// A real workspace heap with the tables filled, ⎕FR 645 and the pool's threshold restored.
class SfTest : public ::testing::Test {
protected:
    void SetUp() override {
        testheap_real_init(64 << 20);
        ws_init_clear();
        sf_tables_init();
        sftest_set_fr(645);
        saved_min = par_min_parallel;
    }
    void TearDown() override {
        par_min_parallel = saved_min;
        reg_release_all();
        EXPECT_EQ(census_faults(), 0);
        sf_select_float_rep(645);
        testheap_real_free();
    }
    uint64_t saved_min = 0;
};
