// The fixture of tests that run session lines: a fresh harness for each test, and at its end
// no block counted but held by nothing (census_faults).
#pragma once

#include <gtest/gtest.h>

#include "census.h"
#include "harness.h"
#include "memory/walks/wscheck.h"

struct CensusLines : ::testing::Test {
    void SetUp() override { harness_begin(); }
    void TearDown() override {
        EXPECT_EQ(census_faults(), 0);
        harness_end();
    }
};

// Runs the lines, then the same lines again under a heap shifted at every allocation: the second
// run gives the first one's output without an error, moves the heap more than min_moves times
// and leaves the workspace passing its check.
inline void census_expect_same_when_shifted(const std::vector<std::u16string> &lines, uint64_t min_moves = 20) {
    std::string plain = harness_run(lines).output;
    uint64_t moves;
    HarnessRun r = harness_run_shifted(lines, &moves);
    EXPECT_TRUE(r.errors.empty()) << r.errors.size() << " errors";
    EXPECT_EQ(r.output, plain);
    EXPECT_GT(moves, min_moves) << "the heap did not move enough";
    EXPECT_EQ(ws_check_guarded(), 0);
}
