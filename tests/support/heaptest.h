// A test fixture over a small test heap with the shared constants; on tear-down no local root
// may be left linked and the heap must walk.
#pragma once

#include <gtest/gtest.h>

#include "memory/regs.h"
#include "testheap.h"

class HeapTest : public ::testing::Test {
protected:
    void SetUp() override {
        testheap_init(4 << 20);
        testheap_make_constants();
    }
    void TearDown() override {
        EXPECT_EQ(roots_head, nullptr);
        EXPECT_TRUE(testheap_walk_ok());
        testheap_free();
    }
};
