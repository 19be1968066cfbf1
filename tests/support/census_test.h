// The fixture of tests that run session lines: a fresh harness for each test, and at its end
// no block counted but held by nothing (census_faults).
#pragma once

#include <gtest/gtest.h>

#include "census.h"
#include "harness.h"

struct CensusLines : ::testing::Test {
    void SetUp() override { harness_begin(); }
    void TearDown() override {
        EXPECT_EQ(census_faults(), 0);
        harness_end();
    }
};
