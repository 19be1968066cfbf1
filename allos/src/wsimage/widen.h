// Widening of 4-byte words into 8-byte words (32-bit heaps and transfer streams).
//
// The in-place routines take (block being read, words, count, flags): the words hold count
// 4-byte words at their start and receive count 8-byte words at the same address; flag bit 18
// (XF_SWAPPED) says the words are in the opposite byte order.
//
// Routines: ws_widen_word and the transfer reader's in-place ws_widen_one, ws_widen_one_half,
// ws_widen_run, ws_widen_run_record.
#pragma once

#include "memory/ws.h"

// Widens the 4-byte word at source into the 8-byte word at destination.
void ws_widen_word(Word *destination, const void *source, Word flags);
void ws_widen_one(Word *block, Word *words, Word count, Word flags);
// As ws_widen_one for a half-word field (a type word): value bytes first in either order.
void ws_widen_one_half(Word *block, Word *words, Word count, Word flags);
// A word already widened (ws_widen_word) made a half-word field: its value bytes first.
void ws_widen_half_field(Word *word, Word flags);
// count words, from the last to the first so that no source word is overwritten unread.
void ws_widen_run(Word *block, Word *words, Word count, Word flags);
// As ws_widen_run; a dfn record of the opposite order has its word 26 made a half-word field.
void ws_widen_run_record(Word *block, Word *words, Word count, Word flags);

// ---- Heap images of 4-byte words ----
// An image of words 4-byte words (its zero end word after them, in its byte order) is widened
// into room: ws_widen_size answers the words the widened blocks need at most (-1 when the image
// holds a block without a widening rule or its sizes do not tile it); ws_widen_image builds them
// there in the image's byte order and leaves each old block's new address in its first 8 bytes
// (0, or -1 when a block is malformed); starts receives the bitmap of used-block starts.
Word ws_widen_size(const uint8_t *image, Word words, Word flags);
int ws_widen_image(const uint8_t *image, Word words, Word base, Word flags, Word *room, Word room_words,
                   uint64_t *starts);
Word ws_widen_used(Word *room);  // the words the last widening used from its room
// A narrow image older than the 40-byte header: the 8 leading bytes and the base as a 4-byte
// word, then the register file at once, whose 4-byte words 0 and 1 hold -T (the words of register
// file and heap together) and R (the register file's words). Decodes the first 40 bytes read as
// ws_short_header_decode does for 8-byte words (the sizes in bytes, the closing zero word among
// the heap's); answers 0 for sizes no image can have.
const int WS_NARROW_SHORT_HEADER_BYTES = 12;
struct WsHeader;
int ws_narrow_short_header_decode(const uint8_t *bytes, int swapped, WsHeader *out);
// The register file of 129 4-byte words widened into context (word 0 -128).
void ws_widen_register_file(Word *context, const uint8_t *image, Word flags);
// Once the widened heap of words words at start is in machine order and its context installed:
// every pointer (old address relative to the base) becomes the new block it leads to, the
// registers' positions moving with their values. 0, or -1 for a pointer that is not the start
// of a used block of the image or a block whose layout does not fit it.
int ws_widen_relocate(Word *start, Word words);
// Execution positions into code blocks move by the growth of the block's header: 12 bytes for
// a token block, 16 for a token vector; the links of their token streams move likewise.
void ws_frame_fixup_narrow(Word *start, Word words);
