// Error signalling. err_raise never returns: it records the error and unwinds to a recovery
// point by throwing ErrUnwind, the one exception type of the interpreter. Only recovery points
// catch it (err_try); nothing else may.
#pragma once

#include <cstdint>

#include "regs.h"

// APL error numbers used by the memory layer.
enum ErrNumber : uint32_t {
    EN_WS_FULL = 1, EN_SYNTAX = 2, EN_INDEX = 3, EN_RANK = 4, EN_LENGTH = 5, EN_VALUE = 6,
    EN_FORMAT = 7, EN_LIMIT = 10, EN_DOMAIN = 11, EN_NONCE = 16, EN_INTERRUPT = 1003,
};

// The last error raised.
struct ErrRecord {
    uint32_t number;
    int32_t detail;
    uint64_t os;        // OS error word: (errno << 32) | 1, or 0
    char source[64];    // source name, cut to 63 characters
    int32_t line;
};
extern ErrRecord err_last;
extern uint64_t err_number;  // the current error number

// A recovery point. err_try arms it: the local-root chain head becomes the base mark for the
// duration, and the previous base mark comes back when it is left.
struct RecoveryPoint {
    LocalRoot *base;
};

struct ErrUnwind {
    RecoveryPoint *target;
    int value;
};

// The point errors unwind to until the main loop runs.
extern RecoveryPoint *err_startup_point;

[[noreturn]] void err_raise(uint32_t number, int32_t detail, uint64_t os, const char *source,
                            int32_t line, ...);
[[noreturn]] void err_jump(RecoveryPoint *point, int value);

// Runs body under the recovery point; answers 0, or the value of a jump aimed at the point.
template <class Body> int err_try(RecoveryPoint *point, Body body) {
    LocalRoot *saved_base = roots_base;
    point->base = roots_head;
    roots_base = roots_head;
    int value = 0;
    try {
        body();
    } catch (ErrUnwind &u) {
        roots_base = saved_base;
        if (u.target != point) throw;
        value = u.value;
    }
    roots_base = saved_base;
    return value;
}

// A failure that cannot be an APL error: reports the code and ends the process (exit code 3).
[[noreturn]] void sys_error(int code);
