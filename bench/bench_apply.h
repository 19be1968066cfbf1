// Shared by the structural benchmarks: a primitive run on counted copies of its arguments.
#pragma once

#include "memory/regs.h"

// Runs a primitive on counted copies of the values (l may be 0 for a monadic call); the result
// is dropped.
inline void bench_apply(void (*prim)(), Word l, Word r) {
    if (l) ws_add_ref(l);
    ws_add_ref(r);
    Larg() = l;
    Rarg() = r;
    prim();
    slot_release(&Larg());
    slot_release(&Rarg());
    slot_release(&Rslt());
}
