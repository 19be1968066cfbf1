// A small heap for tests and benchmarks: one aligned block laid out as the current heap
// (one free block, then the end marker), whose heap-full hook raises WS FULL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "err.h"
#include "regs.h"
#include "ws.h"

void testheap_init(size_t bytes = 1 << 20);
void testheap_free();
bool testheap_walk_ok();         // blocks tile the heap exactly up to the end marker
Word testheap_free_words();      // words in free blocks

// What an APL error left behind, captured under a start-up recovery point.
struct AplErr {
    bool raised = false;
    uint32_t number = 0;
    int32_t detail = 0;
    uint64_t os = 0;
    std::string source;
    int line = 0;
};

template <class Body> AplErr apl_catch(Body body) {
    RecoveryPoint point;
    RecoveryPoint *saved = err_startup_point;
    err_startup_point = &point;
    int v = err_try(&point, body);
    err_startup_point = saved;
    AplErr e;
    if (v) {
        e.raised = true;
        e.number = err_last.number;
        e.detail = err_last.detail;
        e.os = err_last.os;
        e.source = err_last.source;
        e.line = err_last.line;
    }
    return e;
}
