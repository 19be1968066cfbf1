// Tokenised lines back to APL text: listings, the statement line of an error report and its
// caret, and the token texts of I-beam 60.
//
// The spacing between tokens is re-created from the kinds of neighbouring tokens (a small bit
// set carried from token to token), never taken from the source, except for a run of blanks
// the scanner stored ([n][94] or its escape), which is written as it stands. Control-structure
// keywords move the indentation level (TabStops blanks a level, default 4; the IDE options
// record holds it, with AutoFormat and APL_CODE_E_MAGNITUDE). Constants in code
// are written with all the digits that read back as the same number; a long run of trailing
// zeros becomes an exponent once the text exceeds APL_CODE_E_MAGNITUDE characters (default 34).
//
// Heap blocks move when the writer allocates, so the listing state names the slots that hold
// the line and its name list, never the blocks themselves.
//
// Routines: detok_line_out through a LineWriter (spacing from neighbouring tokens, stored blank
// runs, keyword indentation by TabStops, the position of a target token for the error caret,
// optional token spans); the listing state DetokListing; constants in code form (detok_number_text,
// num_code_shorten under APL_CODE_E_MAGNITUDE).
#pragma once

#include <cstdint>
#include <vector>

#include "display/channel.h"
#include "memory/ws.h"

// The line being listed: slots (a register or a local root) holding the TokenLine (or a
// function body, kind 14) and its LocalNames, and the index of the line's last byte to write:
// counted from tok_bytes in a TokenLine, from the block's first byte in a body.
struct DetokListing {
    Word *line_slot;
    Word *names_slot;
    Word last;
    // When set, the writer positions just before and just after every token text written (one
    // pair per number of a numeric strand) are appended here, two a text.
    std::vector<int64_t> *spans;
};
extern DetokListing detok_listing;

// Writes the listing's line from after its start byte (or after token index start when that is
// later) to its last byte through writer. indent_state: the caller's indentation level kept
// across the lines of one listing (null: 0). stored_indent: the lines carry the indentation they
// were typed with. target: a token-byte index (from tok_bytes) or 0. Answers the writer position
// of the token covering target (after its blank, if any), the position before the line when
// target is 0, and the position after the line when no token covers target.
int64_t detok_line_out(Word target, LineWriter writer, int *indent_state, int stored_indent,
                       Word start);

// The bytes that token indices count from: a TokenLine's from its start byte, a function
// body's (kind 14) from the block's first byte.
const uint8_t *detok_line_bytes(Word *line);
// Bytes of the token whose last byte is at index b of the token bytes tk.
Word detok_token_length(const uint8_t *tk, Word b);

// The code text of item k of a simple numeric array into out (room for 160 characters); answers
// its length. Texts are shortened by num_code_shorten.
int detok_number_text(const Word *a, Word k, char32_t *out);
// Replaces trailing zeros of a long integer text by an exponent where that is shorter; answers
// the new length.
int num_code_shorten(char32_t *text, int len);
