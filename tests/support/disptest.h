// Helpers of the display tests: arrays built from C++ values, the driver run in a mode with
// its result read back as UTF-8 rows, and a captured output channel.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "testheap.h"

// Text of the display rows of a character array: one string per row of its last axis.
std::vector<std::string> disptest_rows(Word *chars);
// UTF-8 of 32-bit characters.
std::string disptest_utf8(const std::u32string &s);

// Simple arrays of the shape from values; a character vector from UTF-8 text.
Word *disptest_ints(std::initializer_list<Word> shape, std::initializer_list<int32_t> v);
Word *disptest_doubles(std::initializer_list<Word> shape, std::initializer_list<double> v);
Word *disptest_chars(const char *utf8);
// A nested array of the shape holding the arrays (their references move into it).
Word *disptest_nested(std::initializer_list<Word> shape, std::initializer_list<Word *> items);

// Runs disp_format_matrix(mode) on value (whose reference it consumes); answers the rows of
// the result in Rslt (released afterwards) and, when shape is given, its shape.
std::vector<std::string> disptest_format(Word *value, int mode, std::vector<Word> *shape = nullptr);

// Session output (mode 2, or the mode given) of value, captured from channel_put_char; lines
// end with "\n". Consumes value's reference.
std::string disptest_session(Word *value, int mode = 2);

// The system-variable cells the display reads (⎕PP in RootTable slot 15 item 4, ⎕PW in slot 13
// item 0), made as nested vectors of integer scalars; 0 removes them.
void disptest_set_pp(int32_t pp);
void disptest_set_pw(int32_t pw);

// A test heap per test; at its end no work frame, no interrupt and no block may be left.
class DisplayFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    Word base_free = 0;
};
