// Indirect-value allocation and the external-value writer. An external value (kind 10,
// subtype 0) stands for a variable kept in a file: word 3 its cached value (an ordinary array,
// what the file holds), word 4 the record of its source (the file layer's; not a workspace
// reference), word 5 the length of the index path (0 for the variable), words 6 onward the
// path's indices (ravel positions, one per level). A large nested value is written as a tree of
// pieces by index path, so that one item can later be rewritten alone.
//
// Errors are raised from source "extvalue"; those of the file layer and the encoding pass on.
//
// Routines: indirect_alloc; external_release (the release rule of subtype 0); the writer by index
// path (external_collapse, value_one_piece, external_write) over the file layer's routines
// ExtFileLayer (NONCE ERROR until the file system fills it).
#pragma once

#include <cstdint>

#include "memory/ws.h"

const int EXT_SUBTYPE = 0;
enum ExtValueWord { EXT_SOURCE = 4, EXT_PATH_LENGTH = 5, EXT_PATH = 6 };
const Word EXT_PIECE_BYTES = 8196;  // a nested value up to this size is one piece
const int EXTVALUE_LINE_NO_LAYER = 40;  // NONCE ERROR: no file layer under external variables

// The file layer under external variables (the component files' routines, which fill it at
// start-up). Empty, a write raises NONCE ERROR and a release closes nothing.
struct ExtFileLayer {
    // Makes the source current and closes it, releasing its holds.
    void (*source_close)(Word source);
    // Makes the source current and prepares it for a write.
    void (*write_begin)(Word source);
    // The item at the path (n indices) is an array of this rank and shape whose items follow.
    void (*write_header)(const int32_t *path, Word n, int rank, const Word *shape);
    // Encodes the value in the slot and writes it at the path.
    void (*write_piece)(Word *slot, const int32_t *path, Word n);
    // Completes the write of the current source.
    void (*write_end)();
    // The stored value's rank, its shape into shape (room for 15); -1 when it has none.
    int (*shape)(Word source, Word *shape);
};
extern ExtFileLayer ext_file_layer;

// A kind-10 block of n words: count 1, the subtype in bits 4-15 and bit 16 of the type word,
// every other word 0.
Word *indirect_alloc(Word n, int subtype);
// The release rule of subtype 0: a whole variable's value (path length 0) with a source closes
// the source. Always RELEASE_FREE.
ReleaseAnswer external_release(Word *p);
// 1 when the value in the slot holds no indirect values (nested arrays and function nodes
// searched) and occupies at most EXT_PIECE_BYTES; else 0.
int value_one_piece(Word *slot);
// Writes the value in register 4 (consumed) to the external value in target (a counted
// reference that stays the caller's), piece by piece. Word 3 of target, the value last read or
// written, tells what is unchanged; it holds the new value afterwards (nothing after an error).
void external_write(Word *target);
// The first step of external_write: while the value in register 4 is a nested array, its
// items that are the very items of old (the value the file holds at that path) are unchanged;
// with every item unchanged, or the value old itself, there is nothing to write (answers false,
// register 4 cleared); with exactly one of several changed the write descends into it and
// ext_write_path grows by its position. Before an unchanged item counts, the stored array must
// have the value's rank and shape. Answers true when something is left to write at
// ext_write_path.
bool external_collapse(const Word *target, Word old);
// The writer's index path: target's own, then the positions descended (one write at a time).
extern const int32_t *ext_write_path;
extern Word ext_write_path_length;
