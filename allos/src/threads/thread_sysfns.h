// The thread system functions and I-beams (thread_sysfns.cpp): handlers on the registers.
//
// ⎕TSYNC waits through tsync_wait and its waiter lists; the I-beams are 2500-2503 and 2505.
#pragma once

#include <cstdint>

#include "memory/ws.h"

// Rslt becomes the number: an integer scalar, a squeezed double from 2^31 on.
void quad_tid_result(uint32_t number);
void quad_tid();
void quad_tnums();
void quad_tcnums();
void quad_tsync();
void quad_tkill();
// The items of Rarg read as int32 into an int32 array of the same shape (counted), marked to
// keep its type. The accessor's errors are the argument's.
Word *thread_read_numbers();
// The wait of ⎕TSYNC: true with the value in Rslt, false when it has none.
bool tsync_wait();
void thread_mark_waiters(Word *record);
void thread_add_waiter(Word *record, int32_t position);
void thread_remove_waiter(Word *record, Word k);
Word thread_wait_count(Word *record);
bool thread_no_switch_mark();
void ibeam_thread_table();            // 2500
void ibeam_thread_park();             // 2501
void ibeam_thread_release_parked();   // 2502
void ibeam_thread_hold_bits();        // 2503
void ibeam_thread_caption();          // 2505
