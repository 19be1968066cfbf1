// A clear workspace in a real heap with the scalar tables ready, for the length of a scope, and
// one application of a scalar function on it (benchmarks of the scalar engine).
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

// One application of op to the two arrays (their references kept) through the handler; the
// result is dropped.
inline void engine_apply(int op, Word *l, Word *r, void (*handler)() = sf_dyadic) {
    ws_add_ref(ws_word(l));
    ws_add_ref(ws_word(r));
    PFUNCTION() = op;
    Larg() = ws_word(l);
    Rarg() = ws_word(r);
    handler();
    reg_release_all();
}
