// The fixture of the compiler's tests: a clear workspace; afterwards no compilation is left
// busy, its arena is freed and the workspace holds nothing it should not.
#pragma once

#include <gtest/gtest.h>

#include "bytecode/bc.h"
#include "census.h"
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
