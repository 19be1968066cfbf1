// What the workspace sweeps share: the seeds a run covers and the damage of an image. A run covers
// rounds seeds from first: the program's default (a small fixed budget for CI), or
// QUORVA_SWEEP_FIRST and QUORVA_SWEEP_ROUNDS from the environment for a longer campaign.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>

#include "mutate.h"
#include "testfiles.h"

struct WsSweepSeeds {
    uint64_t first;
    uint64_t rounds;
};

inline WsSweepSeeds ws_sweep_seeds(uint64_t rounds) {
    WsSweepSeeds s = {0, rounds};
    if (const char *e = getenv("QUORVA_SWEEP_FIRST")) s.first = strtoull(e, nullptr, 10);
    if (const char *e = getenv("QUORVA_SWEEP_ROUNDS")) s.rounds = strtoull(e, nullptr, 10);
    return s;
}

// The damage of one round of an image: one or two mutations after the header (the register file
// and the heap), the seed named and the bytes kept as QUORVA_SWEEP_TRACE and _KEEP ask.
inline std::string ws_sweep_damage(const std::string &good, const char *sweep, uint64_t seed) {
    fuzz_trace(sweep, seed);
    FuzzRng r(seed);
    std::string b = good;
    for (int k = 0, m = 1 + (int)r.below(2); k < m; k++) fuzz_mutate(b, r, (int)(seed + k), REGFILE_AT);
    fuzz_keep(b);
    return b;
}
