// Widening of 4-byte words into 8-byte words (32-bit heaps and transfer streams).
//
// The in-place routines take (block being read, words, count, flags): the words hold count
// 4-byte words at their start and receive count 8-byte words at the same address; flag bit 18
// (XF_SWAPPED) says the words are in the opposite byte order.
#pragma once

#include "memory/ws.h"

// Widens the 4-byte word at source into the 8-byte word at destination.
void ws_widen_word(Word *destination, const void *source, Word flags);
void ws_widen_one(Word *block, Word *words, Word count, Word flags);
// As ws_widen_one for a half-word field (a type word): value bytes first in either order.
void ws_widen_one_half(Word *block, Word *words, Word count, Word flags);
// count words, from the last to the first so that no source word is overwritten unread.
void ws_widen_run(Word *block, Word *words, Word count, Word flags);
// As ws_widen_run; a dfn record of the opposite order has its word 26 made a half-word field.
void ws_widen_run_record(Word *block, Word *words, Word count, Word flags);
