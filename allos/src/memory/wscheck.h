// Services of the workspace check beyond ws_check itself (declared in ws.h).
#pragma once

#include "memory/ws.h"

// I-beam 127 on the argument registers: the body of every free block filled with 0xAA.
void ws_poison_free();

// The cycle collector (cycles.cpp), for the current heap when it is 4, 5 or 6.
Word cycles_mark();          // marks the unreached blocks (count bit 63); answers how many
void cycles_clear_marks();   // takes every mark off again
void ws_collect_cycles();    // mark, queue destructors, free the rest; counts the collection
