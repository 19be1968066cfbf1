// Events run at once from a window procedure that needs the answer before it returns, and the
// session events that borrow the dequeue frames (evsync.cpp). Only the pieces below are built
// so far.
#pragma once

#include <cstdint>

#include "memory/ws.h"

// The callback's result in the result register as an integer: no result gives 1; a one-item
// simple array of Boolean, 8-, 16- or 32-bit integer or floating type its value; anything
// else 1.
int32_t qdq_callback_int_result();
// Recurses depth levels, each with its own error hook and recovery point, and signals DOMAIN
// ERROR at the bottom: answers -1 once every level has recovered (the wscheck method uses it
// with depth 3 before checking the workspace). Nothing is raised before the main loop has
// started.
int32_t qdq_trap_depth_test(int32_t depth);
