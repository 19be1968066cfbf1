// Byte-order swapping of stored blocks: workspace images and transfer streams written by an
// interpreter of the other byte order (most significant byte first, bit fields allocated from
// the most significant bit) are converted in place, block by block, before they are used.
//
// Strategy. Quantities of 8, 4 and 2 bytes are byte-reversed; type words are rebuilt, not
// reversed: the first four stored bytes, read as a big-endian number F, hold the declared bit
// fields from the top down, and each field moves to its native place from bit 0 up
// (FieldListTable, by kind). Bodies convert by kind (SwapBlockTable), kind-5 records by class;
// array data by element type; then every pointer slot the kind's walker names is reversed.
//
// An image is outside input: every size word, shape, count, line-table entry and token-tail
// length is checked to stay inside its block before it is used; a block no rule covers (kinds
// 4, 11 and 12, indirect values and records of classes without a rule) is refused with
// SWAP_REFUSED and the reader refuses the image. In a transfer stream the kinds without a rule
// are DOMAIN ERROR (source "swap").
//
// Routines: swap_bytes16, swap_bytes32, swap_bytes64, swap_run, bits_reverse64; swap_type_word over
// FieldListTable; swap_image_block by kind (SwapBlockTable; a block without a rule or leaving its
// bounds answers SWAP_REFUSED); swap_array, swap_array_data, swap_token_tails; for the image reader
// swap_regctx_live (the installed register context) and swap_frame_lines (the lines saved by
// function frames); the transfer-stream steps swap_xfer_….
#pragma once

#include <cstddef>
#include <cstdint>

#include "memory/ws.h"

const int SWAP_OK = 0;
const int SWAP_REFUSED = 201;  // the system-error code the image reader reports

void swap_bytes16(void *p);
void swap_bytes32(void *p);
void swap_bytes64(void *p);
// Reverses each whole 8-byte unit of n bytes, then a remaining 4-byte unit, then a 2-byte one.
void swap_run(void *p, size_t n);
// Bit k becomes bit 63 - k.
uint64_t bits_reverse64(uint64_t v);

// The native type word of a block whose stored type word is foreign; SWAP_REFUSED in *status
// for kinds without a rule. words is the block's length (kind 3 looks at it).
Word swap_type_word(const Word *stored, Word words, int *status);
// Converts one block of a foreign image in place; words_left bounds the block (the heap's
// remaining words). SWAP_OK, or SWAP_REFUSED with the block partly converted.
int swap_image_block(Word *block, Word words_left);
// The live register context after it was installed from a foreign image (its size, count and
// type words already native): the numbers of the context, the pointer slots its walker names
// and the registers' positions.
void swap_regctx_live();
// The image's heap of words words (its blocks already converted and validated, its pointers
// relative to base): the token tails of the line each function frame (class 3) saved. A line
// that several frames share is converted once.
void swap_frame_lines(Word *start, Word words, Word base);
// The shape words and data of an array block whose type word is native (the block is words
// long); SWAP_REFUSED when the shape leaves the block.
int swap_array(Word *block, Word words);
// The data of an array whose type word and shape are native.
void swap_array_data(Word *block);
// The trailing records of a tokenised line: from the byte at last (inside block, words long)
// while it is 102, the 16-bit length L before it is reversed and the walk moves back L + 3.
// A walk that would leave the block's data stops.
void swap_token_tails(Word *block, Word words, Word last);

// Transfer-stream steps, each on one record of the stream.
void swap_xfer_words(Word *p, Word n);
void swap_xfer_length(Word *p);
// The block header's type word; DOMAIN ERROR for kinds 4, 11 and 12 (and other kinds without
// a rule).
void swap_xfer_header(Word *block);
void swap_xfer_char16(Word *block);
// The words after the value slots of a kind-5 record (by subtype), the block words long.
int swap_xfer_frame_tail(Word *block, Word words);
// The entry table of a kind-14 block (a function's line table), with each line's token tails.
int swap_xfer_line_table(Word *block, Word words);
void swap_xfer_array_data(Word *block);
