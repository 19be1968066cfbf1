// Interrupt state. Signal handlers and the interrupt thread only set these flags; the
// interpreter thread tests them at line starts, in the allocator and through the accessors.
#pragma once

#include <csignal>

extern volatile sig_atomic_t intr_pending;  // set by a strong interrupt
extern volatile sig_atomic_t intr_check;    // 1 while a running line may be interrupted
