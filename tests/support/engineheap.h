// A clear workspace in a real heap with the scalar tables ready, for the length of a scope
// (benchmarks of the scalar engine).
#pragma once

#include <cstdint>

#include "memory/regs.h"
#include "scalar/sf.h"
#include "testheap.h"

struct EngineHeap {
    explicit EngineHeap(uint64_t bytes = (uint64_t)1 << 30) {
        testheap_real_init(bytes);
        ws_init_clear();
        sf_tables_init();
        sf_select_float_rep(645);
    }
    ~EngineHeap() {
        reg_release_all();
        testheap_real_free();
    }
};
