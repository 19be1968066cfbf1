// Case tables run through the evaluator's harness: a line with what the session shows for it,
// or a line with the error it raises. Each table runs in one loop, the workspace checked after
// every case, so that a fault names its case by number. A transcript's lines run in turn, its
// test looping over them.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "harness.h"
#include "memory/ws.h"

struct Shown {
    const char16_t *line;
    const char *output;
};

struct ErrCase {
    const char16_t *line;
    uint32_t number;
    int32_t line_no;  // 0: any
};

// Lines run one after the other, with what the session shows for them all.
struct Transcript {
    std::vector<std::u16string> lines;
    const char *shown;
};

// Every line runs without an error report and shows its output.
template <size_t N> void expect_shown(const Shown (&cases)[N]) {
    for (const Shown &c : cases) {
        HarnessRun r = harness_run({c.line});
        EXPECT_TRUE(r.errors.empty()) << "case " << &c - cases;
        EXPECT_EQ(r.output, c.output) << "case " << &c - cases;
        ws_check(2);
    }
}

// Every line raises its error (at its source line, where one is given) and leaves nothing
// behind.
template <size_t N> void expect_errors(const ErrCase (&cases)[N]) {
    for (const ErrCase &c : cases) {
        HarnessError e = harness_error(c.line);
        EXPECT_EQ(e.number, c.number) << "case " << &c - cases;
        if (c.line_no) {
            EXPECT_EQ(e.line, c.line_no) << "case " << &c - cases;
        }
        ws_check(2);
    }
}
