// The deterministic mutator of the reader sweeps: damage of the kinds that break readers of
// outside data (a bit flipped, a byte or word set to an awkward value, the file cut short, a
// run of bytes copied over another, bytes dropped or doubled), drawn from a seeded generator so
// that every run of a sweep meets the same files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

struct FuzzRng {
    uint64_t s;
    explicit FuzzRng(uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint64_t next() {  // xorshift64*
        s ^= s >> 12;
        s ^= s << 25;
        s ^= s >> 27;
        return s * 0x2545F4914F6CDD1Dull;
    }
    uint64_t below(uint64_t n) { return n ? next() % n : 0; }
};

// Words that readers trip over: zero, all ones, sign bits, huge counts, NaN and infinity.
inline uint64_t fuzz_awkward_word(FuzzRng &r) {
    static const uint64_t words[] = {0,
                                     ~0ull,
                                     0x8000000000000000ull,
                                     0x7FFFFFFFFFFFFFFFull,
                                     0x7FF8000000000000ull,  // NaN
                                     0x7FF0000000000000ull,  // infinity
                                     0xFFF0000000000000ull,  // minus infinity
                                     1ull << 30,
                                     1ull << 40,
                                     0xFFFFFFFFull,
                                     512,
                                     7};
    return words[r.below(sizeof words / sizeof words[0])];
}

// One mutation of b at or after offset from (the bytes before it, a header the sweep keeps,
// stay as they are). Each kind is the remainder of round by 6, so a short sweep meets them all.
inline void fuzz_mutate(std::string &b, FuzzRng &r, int round, size_t from = 0) {
    if (b.size() <= from) return;
    size_t n = b.size() - from;
    size_t at = from + r.below(n);
    switch (round % 6) {
    case 0:  // bits flipped
        for (int k = 0, m = 1 + (int)r.below(4); k < m; k++) {
            size_t i = from + r.below(n);
            b[i] = (char)(b[i] ^ (1 << r.below(8)));
        }
        break;
    case 1:  // a byte or a word set to an awkward value
        if (r.below(2) || at + 8 > b.size()) b[at] = (char)(r.below(2) ? 0xFF : r.below(256));
        else {
            uint64_t w = fuzz_awkward_word(r);
            size_t aligned = at & ~(size_t)7;  // word-aligned where the header allows
            memcpy(&b[aligned < from ? at : aligned], &w, 8);
        }
        break;
    case 2:  // cut short
        b.resize(from + r.below(n));
        break;
    case 3: {  // a run copied over another (a splice of the file with itself)
        size_t src = from + r.below(n), len = 1 + r.below(64);
        if (src + len > b.size()) len = b.size() - src;
        if (at + len > b.size()) len = b.size() - at;
        memmove(&b[at], &b[src], len);
        break;
    }
    case 4:  // a run dropped
        b.erase(at, 1 + r.below(16));
        break;
    default:  // a run doubled
        b.insert(at, b.substr(at, 1 + r.below(16)));
        break;
    }
}

// With QUORVA_SWEEP_TRACE set, each round names its seed before it runs, so the seed of a round
// that brings the program down is the last one named.
inline void fuzz_trace(const char *sweep, uint64_t seed) {
    static const bool on = getenv("QUORVA_SWEEP_TRACE") != nullptr;
    if (on) fprintf(stderr, "%s seed %llu\n", sweep, (unsigned long long)seed);
}

// With QUORVA_SWEEP_KEEP naming a file, each round's damaged input is written there first: the
// input of a round that brings the program down is left for a fixture.
inline void fuzz_keep(const std::string &b) {
    static const char *path = getenv("QUORVA_SWEEP_KEEP");
    if (!path) return;
    if (FILE *f = fopen(path, "wb")) {
        fwrite(b.data(), 1, b.size(), f);
        fclose(f);
    }
}
