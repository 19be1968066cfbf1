#include <gtest/gtest.h>

#include "testheap.h"

TEST(Smoke, Builds) { SUCCEED(); }
