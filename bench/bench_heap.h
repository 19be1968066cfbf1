// Shared by the scalar and matrix benchmarks: a real workspace heap with the scalar tables
// filled and ⎕FR set, taken down at the end of the benchmark.
#pragma once

#include "names/ns.h"
#include "scalar/sf.h"
#include "testheap.h"

struct BenchHeap {
    explicit BenchHeap(int fr) {
        testheap_real_init((uint64_t)3 << 29);
        ws_init_clear();
        sf_tables_init();
        Word *cell = ws_array_data(ws_ptr(root_slot(RT_SYSVARS))) + SVB_FR;
        slot_release(cell);
        *cell = ws_word(testheap_array(ET_INT32, {}, {ti_int(ET_INT32, fr)}));
        sf_select_float_rep(fr);
    }
    ~BenchHeap() {
        reg_release_all();
        sf_select_float_rep(645);
        testheap_real_free();
    }
};
