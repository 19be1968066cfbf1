// The reachability walk: every block reachable from a root, each visited once, with no memory
// of its own.
//
// While the walk runs the heap is in a state nothing else may see:
//  - a queued (visited) block has bit 63 of its size word clear, and its word 1 links the
//    queue instead of holding its count;
//  - the slot through which the walk first reached a block holds that block's count, doubled,
//    with bits 0 and 63 set (a tagged slot), instead of the pointer.
// Everything is put back before mem_walk_reachable returns. A visit routine therefore must not
// allocate, release or read counts other than the one of the block it is given, and may read
// a slot of another block only when that block has not been visited yet (its slots are then
// as they were); reach_visited tells the two apart.
//
// What a visit routine may do:
//  - answer 0 to leave the block out (it is neither queued nor walked), nonzero to walk it;
//  - set bit 1 of a pointer slot of the block it is given: the walk clears the bit again and
//    does not follow that slot;
//  - clear bit 62 of a block's size word to make it a target: when the walk ends, bit 62 is
//    clear on every visited block from which a target can be reached (unless REACH_RESTORE_62
//    is given, which sets it again on every visited block). The caller restores the bit.
#pragma once

#include "memory/ws.h"

// Flags of mem_walk_reachable.
const int REACH_RESTORE_62 = 1;  // the mark left is bits 63 and 62

const Word REACH_BIT63 = INT64_MIN;       // clear on queued blocks during the walk
const Word REACH_BIT62 = (Word)1 << 62;   // the target bit

// The visit routine: nonzero to walk the block.
typedef int (*ReachVisitFn)(Word *block, void *ctx);

// Visits every block reachable from root exactly once, breadth first (root first, visit(root)
// answering 0 ends the walk at once); answers the mark it ORed into the size words. System
// error 280 when the queue is found inconsistent while it is taken down.
Word mem_walk_reachable(Word *root, ReachVisitFn visit, void *ctx, int flags);

// During a walk: whether a used block has been queued (its slots may be tagged).
inline bool reach_visited(const Word *p) { return p[0] >= 0; }
// During a walk: the size in words of a used block, queued or not.
inline Word reach_block_words(const Word *p) { return -(p[0] | REACH_BIT63 | REACH_BIT62); }
