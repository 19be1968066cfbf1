// The fixture of the compiler's tests: a clear workspace; afterwards no compilation is left
// busy, its arena is freed and the workspace holds nothing it should not. fn_name_list reads
// the name list that compilation appends to.
#pragma once

#include <gtest/gtest.h>

#include "bytecode/bc.h"
#include "census.h"
#include "core/defn.h"
#include "core/dfn/dfn.h"
#include "harness.h"

struct BytecodeFixture : ::testing::Test {
    void SetUp() override { harness_begin(); }
    void TearDown() override {
        EXPECT_FALSE(bc_busy);
        EXPECT_EQ(bc_arena_blocks(), 0);
        EXPECT_EQ(census_faults(), 0);
        harness_end();
    }
};

// The name list of a defined function's body or of a dfn.
inline Word *fn_name_list(Word fn) {
    Word *p = ws_ptr(fn);
    return ws_ptr(p[ws_kind(p) == BK_FNBODY ? (int)FNH_NAMES : (int)DFN_NAMES]);
}
