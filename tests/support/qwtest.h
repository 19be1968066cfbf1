// The qwin tests' fixture steps: a fresh window layer with one window class of the test's own,
// and at the end the layer reset, the clock as the settings give it, and nothing left alive.
#pragma once

#include <gtest/gtest.h>

#include "host/qwin_test.h"
#include "host/syscolor.h"
#include "host/user.h"

inline void qwtest_begin(const char16_t *class_name, QwWndProc proc) {
    qwt_reset();
    QwClassInfo c{class_name, proc, 0, COLOR_WINDOW + 1};
    ASSERT_NE(qw_register_class(&c), 0u);
}

inline void qwtest_end() {
    qwt_reset();
    qwt_clock_from_setting();
    EXPECT_EQ(qwt_live(), 0u);
}
