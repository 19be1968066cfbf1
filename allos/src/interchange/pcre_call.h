// The state of one ⎕R or ⎕S call that lives outside the workspace (pcre.cpp, pcre_match.cpp).
//
// Everything here is C-heap memory owned by the running call and freed by rx_free_all after an
// error; the workspace values of the call (the result vector, its count, the format tag) are in
// its frame. A call runs to its end without returning to the main loop, so one record serves.
#pragma once

#include "interchange/pcre.h"

// Words of the frame after the hand-over's own (operators/op.h: slots 5-22, words 24-25).
enum RegexFrameWord {
    RXF_RESULT = 6,        // slot: the nested result vector, grown by doubling
    RXF_TAG = 26,          // RegexFormatTag
    RXF_RESULT_COUNT = 27, // items used in the result vector
};

// Kinds of transformation.
enum XformKind { XK_STRINGS = 0, XK_CODES = 1, XK_FUNCTION = 2 };
// Kinds of result.
enum ResultKind { RK_SIMPLE = 0, RK_LINES = 1, RK_SEARCH = 2, RK_STREAM = 3 };

// One pattern of the call: its cache entry and its stored match.
struct RegexPattern {
    RegexCacheEntry *entry;
    pcre2_match_data *match;
    int count;           // the library's return code of the last search
    int64_t start, end;  // the stored match (-1, 0 before the first search; -1, -1 none)
    int64_t empty_pos;   // where its last match was empty, else -1
    RegexBuffer *xform;  // its compiled transformation string (not owned)
};

struct RegexCall {
    int replace;
    int xform_kind;
    RegexOptions opt;
    int result_kind;
    int patterns;
    RegexPattern *pattern;
    RegexBuffer **xforms;  // compiled transformation strings (owned)
    int xform_count;
    int32_t *codes;        // transformation codes
    int code_count, code_rank;
    // A scalar code gives a simple numeric result: its numbers are gathered here.
    int32_t *numbers;
    int64_t number_count, number_capacity;
    pcre2_match_context *context;
    pcre2_jit_stack *jit_stack;  // room for deep JIT matches (the library's default is 32 KB)
    // The line splitter.
    RegexBuffer *line;
    int pending_cr, fed_any;
    // The block in hand and its output.
    RegexBuffer *block;
    RegexBuffer *out;        // ⎕R's output of the block
    RegexBuffer *simple;     // the whole text of a simple ⎕R result
    int block_checked;       // the library has checked the block's UTF-8
    int64_t block_number;
    int64_t mark_bytes, mark_chars;  // a byte offset in the block and the characters before it
};
extern RegexCall rx_call;

// Processes the block in rx_call.block, which ended with the given LineEndType.
void rx_process_block(int line_end);
// Appends the counted value in *slot (a root) to the call's result vector; clears the slot.
void rx_append_result(Word *slot);
// The output text of a ⎕R block, by result kind.
void rx_emit_block(const uint8_t *text, int64_t n, int line_end);
