// Reference-path extraction: which object the text just before the caret refers to. The line's
// tokens up to the caret are scanned and only the trailing reference path is kept: names joined
// by dots, with parenthesised parts followed by a dot kept and bracketed parts dropped, the path
// reset by anything that cannot be part of a reference.
//
// Routines: ref_path_extract, over the editor's lexical scanner (tok_for_each of editor/lexer.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

#include "memory/ws.h"

const size_t REF_LINE_MAX = 2048;

// The line in the slot (a char32 vector) up to the caret: true with the line replaced by the
// extracted path (the vector shortened in place), or false with the line left as it was (a line
// of more than 2048 characters, mismatched brackets, an empty path, or a path no shorter than the
// line after its leading blanks).
bool ref_path_extract(Word *slot, size_t caret);
