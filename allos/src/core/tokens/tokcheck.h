// The structural check of token streams that came from outside (transfers, workspace images),
// made before a received function or dfn can run.
//
// Routines: tok_line_table_ok (also the image validator's); tok_check_body and tok_check_line
// (every token whole, operands naming name-list items of the right kind, jumps and control links
// landing on tokens and records). Declares tokens_relocate_within, defined in
// names/functions/fn_build.cpp.
#pragma once

#include "memory/ws.h"

// A token block's line table: its entries inside the block of `words` words, each line's end
// after the table and not before the line before it.
bool tok_line_table_ok(const Word *body, Word words);
// Whether a received function body (kind 14) or dfn line (a TokenLine) may run with the name
// list `names` (a pointer list): every token whole and inside its line, its operands naming
// items of the right kind, its jumps and links landing where tokens and records lie; and
// control_at, unless 0, is the code byte of a control record.
bool tok_check_body(const Word *body, const Word *names, Word control_at);
bool tok_check_line(const Word *line, const Word *names, Word control_at);

// tokens_relocate (core/defn.h) over a stream from outside: false, stopping before it, at a
// token that would begin before start. The six bytes before start must lie in the same block.
bool tokens_relocate_within(uint8_t *start, uint8_t *last, int displacement, int prefix);
