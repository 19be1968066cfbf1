// The in-process harness of the evaluator: feeds input lines to the main loop through the
// ready loop's stand-in and collects what host_show_result writes and the errors the error
// display was given, until the program's own session runs transcripts.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "err.h"
#include "memory/ws.h"

// One reported error: number, detail row, source and line.
struct HarnessError {
    uint32_t number;
    int32_t detail;
    std::string source;
    int32_t line;
    size_t input;  // index of the input line that raised it
};

struct HarnessRun {
    std::string output;                // every shown result, each line ending in "\n"
    std::vector<HarnessError> errors;  // every reported error, in order
};

// A clear workspace in a real heap (a reservation of maxws bytes) with the scalar tables ready;
// harness_end checks that nothing was left behind and frees the heap.
void harness_begin(uint64_t maxws = 64 << 20);
void harness_end();

// After direct calls into the interpreter: releases the registers, pops the service frames the
// calls left on top and returns the census's count of faults (0 when every count is right).
int harness_drop_direct_calls();

// Runs the lines one after the other, as a session would; an error report does not stop the
// lines after it. Arms the harness's own recovery point, enters the main loop and comes back
// when the lines are used up.
HarnessRun harness_run(const std::vector<std::u16string> &lines);
// Runs the lines as harness_run does with the heap shifted and checked at every allocation (the
// debug countdown at 1), then as before; *moves gets the number of shifts made.
HarnessRun harness_run_shifted(const std::vector<std::u16string> &lines, uint64_t *moves);
// Calls body with the heap shifted and checked at every allocation, as harness_run_shifted runs
// lines: answers the system error a check raised (the body left where it stood), or 0.
int harness_call_shifted(const std::function<void()> &body);

// Runs the lines as harness_run does; answers their output with "error N" and a new line added
// for each error report, in order.
std::string harness_shown(const std::vector<std::u16string> &lines);

// Runs a line given as token bytes (after the 103 that starts every line) with an empty name
// list: for token sequences the scanner never writes.
HarnessRun harness_run_tokens(const std::vector<uint8_t> &tokens);

// Enters the main loop with an action (as a nested entry would), then runs the lines.
HarnessRun harness_enter(int action, const std::vector<std::u16string> &lines = {});

// Runs the current line count times more through the loop, without tokenising it again.
HarnessRun harness_repeat(int64_t count);

// The symbol of a name in the current space, or null; harness_insert_symbol makes it when
// there is none. Neither is counted for the caller.
Word *harness_symbol(const std::u16string &name);
Word *harness_insert_symbol(const std::u16string &name);

// The value of a name in the current space (uncounted), 0 when it has none.
Word harness_value(const std::u16string &name);

// The body of the named defined function (uncounted).
Word *harness_fn_body(const std::u16string &name);

// Runs one line that must raise an error: the error (number 0 when none was raised).
HarnessError harness_error(const std::u16string &line);

// What direct calls (outside harness_run) write to the session channel, carriage returns as
// newlines: harness_capture_channel clears harness_channel_text and collects into it until
// harness_release_channel puts the previous writer back.
extern std::u32string harness_channel_text;
void harness_capture_channel();
void harness_release_channel();
