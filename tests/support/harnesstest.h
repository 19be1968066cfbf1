// A test fixture over the interpreter harness: a fresh workspace for each test, and on tear-down
// no census fault may be left.
#pragma once

#include <gtest/gtest.h>

#include "census.h"
#include "harness.h"

struct HarnessTest : ::testing::Test {
    void SetUp() override { harness_begin(); }
    void TearDown() override {
        EXPECT_EQ(census_faults(), 0);
        harness_end();
    }
};
