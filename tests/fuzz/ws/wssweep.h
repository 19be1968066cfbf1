// What the workspace sweeps share: the seeds a run covers and a folder of its own. A run covers
// rounds seeds from first: the program's default (a small fixed budget for CI), or
// QUORVA_SWEEP_FIRST and QUORVA_SWEEP_ROUNDS from the environment for a longer campaign.
#pragma once

#include <cstdint>
#include <cstdlib>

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
