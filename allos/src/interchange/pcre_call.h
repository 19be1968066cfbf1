// The state of one ⎕R or ⎕S call that lives outside the workspace (pcre.cpp, pcre_match.cpp).
//
// Everything here is C-heap memory owned by the running call and freed by rx_free_all after an
// error; the workspace values of the call are in its frame. Before a transformation function
// runs, the call's state goes into the frame (rx_suspend) and this record is emptied, so one
// record serves nested calls too; resuming builds it again from the frame.
//
// Holds the running call's C-heap record RegexCall and the frame's words (RXF_) that hold a call
// while its transformation function runs.
#pragma once

#include "interchange/pcre.h"

// Words of the frame after the hand-over's own (operators/op.h: slots 5-22, words 24-25).
// Everything a call keeps while a transformation function runs in the main loop is here.
enum RegexFrameWord {
    // Counted slots.
    RXF_RESULT = 6,        // the nested result vector, grown by doubling
    RXF_NAMESPACE = 7,     // the match-information namespace (its NsRef)
    RXF_PIECE = 8,         // int8: the unfed rest of the input piece in hand
    RXF_BLOCK = 9,         // int8: the block being processed
    RXF_OUTPUT = 10,       // int8: ⎕R's output of that block so far (RXF_OUTPUT_LENGTH used)
    RXF_MATCHES = 11,      // int8: the patterns' stored matches (RegexPatternState each)
    RXF_SIMPLE = 12,       // int8: a simple ⎕R result so far (RXF_SIMPLE_LENGTH used)
    RXF_INPUT = 13,        // the right argument (the register serves the function)
    // Plain words.
    RXF_TAG = 26,          // RegexFormatTag
    RXF_RESULT_COUNT = 27, // items used in the result vector
    RXF_INPUT_STATE = 28,  // InputState
    RXF_ITEM = 29,         // the nested item being fed
    RXF_FEED = 30,         // 0 feeding the item, 1 its separator comes next
    RXF_CHAR = 31,         // the next character of the item to convert
    RXF_FED_ANY = 32,      // a character has been fed
    RXF_OUT_TIE = 33,      // the output stream's tie number (negative), 0 for none
    RXF_OUT_CODE = 34,     // its EncodingCode
    RXF_IN_TIE = 35,       // the input stream's tie number
    RXF_IN_CODE = 36,      // its EncodingCode
    RXF_CARRY = 37,        // bytes of a character cut by the end of the last read (up to 7)
    RXF_CARRY_BYTES = 38,  // those bytes
    RXF_EOF = 39,          // the last read of the input stream returned nothing
    RXF_BLOCK_NUMBER = 40,
    RXF_RESULT_KIND = 41,
    RXF_SUSPENDED = 42,    // 1 while a transformation function runs for a match of the block
    RXF_POS = 43,          // the block's search position
    RXF_COPY = 44,         // its copy position
    RXF_COUNTER = 45,      // its match counter
    RXF_CHOSEN = 46,       // the chosen pattern after the handled match (-1 none)
    RXF_CURRENT = 47,      // the pattern of the handled match
    RXF_LINE_END = 48,     // the block's LineEndType
    RXF_OUTPUT_LENGTH = 49,
    RXF_SIMPLE_LENGTH = 50,
    RXF_OPTIONS = 51,      // RegexOptions, 6 words
    RXF_END = 57,
};

// Input states: a nested vector, one character vector, a native tie, finished.
enum InputState { IS_NESTED = 0, IS_CHARS = 1, IS_STREAM = 2, IS_DONE = 3 };

// Kinds of transformation.
enum XformKind { XK_STRINGS = 0, XK_CODES = 1, XK_FUNCTION = 2 };
// Kinds of result.
enum ResultKind { RK_SIMPLE = 0, RK_LINES = 1, RK_SEARCH = 2, RK_STREAM = 3 };

// A pattern's stored match, as the frame keeps it across a transformation function.
struct RegexPatternState {
    int64_t count;       // the library's return code of the last search
    int64_t start, end;  // the stored match (-1, 0 before the first search; -1, -1 none)
    int64_t empty_pos;   // where its last match was empty, else -1
    PCRE2_SIZE pairs[128];
};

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
    pcre2_match_context *context;  // the process's, with room for deep JIT matches
    // The input piece in hand and the line splitter.
    RegexBuffer *piece;
    int64_t piece_pos;
    RegexBuffer *line;
    int pending_cr, fed_any;
    // The block in hand and its output.
    RegexBuffer *block;
    RegexBuffer *out;        // ⎕R's output of the block
    RegexBuffer *simple;     // the whole text of a simple ⎕R result
    int block_checked;       // the library has checked the block's UTF-8
    int64_t block_number;
    int64_t mark_bytes, mark_chars;  // a byte offset in the block and the characters before it
    // The block's progress.
    int64_t pos, copy, counter;
    int chosen, current, line_end;
    int called;  // a transformation function was applied and returned at once: unwind and resume
};
extern RegexCall rx_call;

static_assert(sizeof(RegexOptions) <= 6 * sizeof(Word), "the options fit their frame words");

// Processes the block in rx_call.block, which ended with the given LineEndType. Returns early
// with rx_call.called set when a transformation function returned at once.
void rx_process_block(int line_end);
// Continues the block after its transformation function returned (its result in Rslt).
void rx_resume_block();
// Moves the call's state into its frame and frees its C-heap state, before a transformation
// function is applied.
void rx_suspend();
// The end of a block: the frame's copy of it goes, with its saved output.
void rx_block_done();
// ⎕R's output of the block saved in the frame (taken out), in a new buffer.
RegexBuffer *rx_saved_output();
// Applies the transformation function to the match of pattern b (pcre_fn.cpp): builds the
// match information, suspends the call and applies the function. Returns only when the function
// completed at once, with its result in Rslt and rx_call.called set.
void rx_call_xform_fn(int b);
// The function's result for the handled match, checked: for ⎕R (and ⎕S writing a stream) a
// character scalar or vector.
void rx_check_xform_result(int text_only);

// ---- The literal fast path (pcre_literal.cpp) ----

// Plain-word patterns on a character vector through ⍷: 2 when the path does not apply (DOMAIN
// ERROR with its reason under Optimise 2), else the XformKind used, with the result in Rslt and
// the argument registers released.
int rx_try_literal(const RegexOptions &o, int replace);
// Frees what the fast path holds in the C heap (after an error).
void rx_literal_release();

// ---- Streams (pcre_stream.cpp) ----

// Whether tie is the number of a tied native file.
bool rx_stream_tied(int32_t tie);
// Starts reading the input stream of the frame: answers the output code it implies (the
// encoding of a byte-order mark with ENC_BOM, else in_enc).
int rx_stream_start_input(int in_enc);
// The next chunk of the input stream decoded into the buffer; false at its end.
bool rx_stream_piece(RegexBuffer *piece);
// Positions the output stream at its end with the encoding code (a mark for an empty file
// when the code asks for one).
void rx_stream_start_output(int code);
// Writes the UTF-8 text to the output stream, then the EOL characters unless it ended with a
// line ending.
void rx_write_output(const uint8_t *text, int64_t n);
// The output file's size.
int64_t rx_output_size();
// Appends the counted value in *slot (a root) to the call's result vector; clears the slot.
void rx_append_result(Word *slot);
// The output text of a ⎕R block, by result kind.
void rx_emit_block(const uint8_t *text, int64_t n, int line_end);
