// A fake .NET reference for the bridge's unit tests: the record the interpreter reads through a
// reference (word 16 names the bridge table), pointing at a table of fakes the test fills.
#pragma once

#include <cstdint>
#include "dotnet/bridge.h"

struct FakeRef {
    uint64_t word0;
    int32_t domain, unused;
    const BridgeFn *table;
    uint32_t flags;
};

inline uint64_t ref_of(FakeRef &r) { return (uint64_t)(uintptr_t)&r; }

// A release that keeps nothing to release.
inline void fake_release(const BridgeFn *, void *, uint64_t) {}
