// Walks of nested arrays in constant extra space, and depth (monadic ≡).
//
// nested_mark_walk reverses pointers: while an item is visited, the slot that held it keeps the
// way back to its parent. It borrows, during a walk only, bit 14 of a nested array's type word
// (the visit mark: phase 0 sets it, phase 1 clears it), the array's shape words (shifted left
// by 2 with the low bits 01 while its items are walked) and the reversed item slots. Items of a
// nested array are block pointers (low three bits 0), so a backward scan over item slots stops
// at the first word with low bits set: a tagged shape word or the type word (low bits 11).
// Everything is restored before the walk returns; the walks allocate nothing.
//
// Routines: nested_mark_walk, the item walk dfs_walk (with its early stop and interrupt),
// nested_depth (with its side table and the resolution of indirect items), prim_depth (monadic ≡),
// depth_guarded.
#pragma once

#include "memory/ws.h"

typedef void (*NestedVisitFn)(Word *array, void *ctx);

// Visits root and every nested array reached through nested items whose mark equals the phase,
// after their items (post-order), items from the last to the first. root must be a nested array.
void nested_mark_walk(Word *root, NestedVisitFn routine, void *ctx, int phase);

// dfs_walk's routine: called on each item that is not a nested array; a result whose low byte
// is non-zero stops the walk.
typedef uint64_t (*DfsVisitFn)(Word item, void *user);

// Calls routine on every item of root that is not a nested array, depth first, items from the
// first to the last; with prototypes 0 the prototype of an empty nested array is not visited.
// Borrows the low two bits of item slots (11 ends a block's items; a reversed slot keeps its
// bits and holds the way back) and the shape words (tagged as in nested_mark_walk) while a block
// is walked, and restores them before it returns, also when the routine stops the walk or an
// interrupt is pending; then raises INTERRUPT (source "dfs") when interrupts are being raised.
// Answers root. root must be a nested array; nothing is allocated.
Word *dfs_walk(Word *root, DfsVisitFn routine, void *user, int prototypes);

// The depth of the value in the right-argument register: 0 for a simple scalar or a space,
// 1 for other non-nested values, else 1 + the greatest depth of the items, negative when the
// items' depths differ or one is negative. May raise WS FULL (the side table of arrays whose
// count or depth does not fit in 32 bits).
int64_t nested_depth();

// Monadic ≡: nested_depth, made non-negative when ⎕ML is above 1.
void prim_depth();

// The depth of a value under a recovery point of its own: 1 and the depth in out, or 0 when an
// error occurred (the error goes no further).
int depth_guarded(Word value, int64_t *out);
