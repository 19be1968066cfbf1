// Services of the workspace check beyond ws_check itself (declared in ws.h).
//
// Routines: ws_check_guarded (the check with a system error answered as a code); the debug block
// shift ws_debug_shift and ws_debug_check_shift with its countdown ws_debug_countdown_step (run by
// the allocator under debug flag 0x20, held off by ws_reserve_next); ws_poison_free, I-beam 127.
#pragma once

#include "memory/ws.h"

// I-beam 127 on the argument registers: the body of every free block filled with 0xAA.
void ws_poison_free();

// ws_check(2) under a recovery point of its own: 0 when the workspace is sound, else the code
// of the system error the check found (the program goes on).
int ws_check_guarded();
// The debug block shift: the blocks between the one after the shared empty vector and the last
// free block of two words or more move two words up; every pointer into them is rewritten.
// Counts as a compaction.
void ws_debug_shift();
// The debug entry: the shift, the pre-compaction tidy and ws_check(17).
void ws_debug_check_shift();
// The allocator's debug countdown (debug flag 0x20): words still to allocate before the next
// shift and check, and the number it starts again from.
extern Word ws_debug_countdown, ws_debug_countdown_start;
void ws_debug_countdown_step(Word n);
// Nonzero while work runs whose heap is not yet whole (a copy between heaps holds counts in
// flight): the debug checks of the countdown and of each compaction wait until it is clear.
extern int ws_debug_checks_held;

// The cycle collector (cycles.cpp), for the current heap when it is 4, 5 or 6.
Word cycles_mark();          // marks the unreached blocks (count bit 63); answers how many
void cycles_clear_marks();   // takes every mark off again
void ws_collect_cycles();    // mark, queue destructors, free the rest; counts the collection
// The namespace references of the current heap: one whose target is not a space is given
// collections to go away (system error 95 when it is still there at depth 5); then every space
// the register context reaches must still have its parent (97). Debug flags 0x100 and 0x200.
void ws_check_refs(int depth);
// The second half alone, which every check of the workspace heap adds under debug flag 0x100.
void ws_check_space_parents();
