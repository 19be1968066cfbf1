// Random numbers: the three generators behind ⎕RL, the draws the random primitives make, roll
// (monadic ?) and deal (dyadic ?), and ⎕RL's value and assignment.
//
// ⎕RL's cell holds a 3-item vector: item 0 the generator kind, item 1 the link of kind 0 (an
// int32 scalar), item 2 the state of kind 1 (625 int32 items: the 312 64-bit words as high and
// low halves, then the position). Kinds: 0 the multiplicative congruential generator (16807,
// modulus 2147483647), 1 the 64-bit Mersenne Twister, 2 the system's random source, which
// keeps no state. A series of draws works on a copy of the state (rand_prepare) that goes back
// into the cell only when the series has succeeded (rand_state_store), so that a failed
// primitive leaves ⎕RL as it was.
//
// Errors are raised from source "rand".
//
// Routines (rand_): the generators (multiplicative congruential, MT19937-64, the system's source),
// draws and series (rand_prepare, rand_draw, rand_fill_bits, rand_state_store), ⎕RL's value and
// assignment (rl_value, rl_set, sysvar_store_int), prim_roll and prim_deal (whose draw is set_deal
// of sets/).
#pragma once

#include <cstdint>

#include "memory/ws.h"

constexpr char RAND_SOURCE[] = "rand";
enum RandLine {
    RAND_LINE_BELOW = 250,   // a draw below 1
    RAND_LINE_RANGE = 251,   // a draw beyond the generator's range
    RAND_LINE_SEED = 252,    // ⎕RL: an invalid seed
    RAND_LINE_KIND = 253,    // ⎕RL: an invalid generator
    RAND_LINE_SHAPE = 254,   // ⎕RL: rank or length
    RAND_LINE_SYSTEM = 255,  // the system's random source failed
};
const int32_t RAND_DETAIL_SEED = 8, RAND_DETAIL_ROLL = 17, RAND_DETAIL_RANGE = 20,
              RAND_DETAIL_KIND = 21, RAND_DETAIL_SYSTEM = 78;
const int RAND_MT_WORDS = 312;
const int RAND_STATE_ITEMS = 2 * RAND_MT_WORDS + 1;
const int64_t RAND_LEHMER_MODULUS = 2147483647;

// One generator's state.
struct RandState {
    int kind;
    int32_t link;                  // kind 0
    uint64_t mt[RAND_MT_WORDS];    // kind 1
    int position;                  // kind 1: the next word of mt; RAND_MT_WORDS: all used
};

// The state of the series under way, and its index origin.
extern RandState rand_state;
extern int rand_origin;

// ---- Generators on a state ----

// Kind 1 seeded with seed as std::mt19937_64 seeds.
void rand_mt_seed(RandState *s, uint64_t seed);
// The next 64-bit word of kind 1.
uint64_t rand_mt_next(RandState *s);
// The next link of kind 0.
int32_t rand_lehmer_next(RandState *s);
// A uniform integer in 0 … m−1 from the state (m ≥ 1, within the kind's range); unbiased.
uint64_t rand_uniform(RandState *s, uint64_t m);
// A double in the open interval (0, 1).
double rand_unit(RandState *s);
// 64 random bits from the system's source; DOMAIN ERROR detail 78 when it fails.
uint64_t rand_system_word();

// ---- Series of draws on the current ⎕RL ----

// Loads ⎕IO and the generator of the current ⎕RL into rand_state and rand_origin.
void rand_prepare();
void rand_state_load();
// Stores the state of the series back into ⎕RL: the link for kind 0, the words for kind 1.
void rand_state_store();
void rand_mt_save_state();
// ⎕IO + a uniform integer below m; DOMAIN ERROR detail 17 below 1, detail 20 beyond the range
// of the generator (2147483647 for kind 0, 2⁶³−1 for the others).
int64_t rand_draw(int64_t m);
int64_t rand_below(int64_t n);
// n bits, most significant first from the first byte of dst, each the draw of rand_draw (2)
// less the origin; the bits after them in the last byte are left alone.
void rand_fill_bits(uint8_t *dst, int64_t n);
// Our ⎕RL has no yes/no item: always 1.
int rand_link_flag();
// Item i of the current ⎕RL vector ← the integer v (the vector made private first).
void sysvar_store_int(int i, int64_t v);

// ---- ⎕RL ----

// The value ⎕RL shows, counted: link 0, state 1, or 0 2.
Word rl_value();
// A new ⎕RL vector from Rarg (given) or the clear workspace's (not given), counted; checked
// before anything changes.
Word rl_set(bool given);

// ---- Primitives ----

// Monadic ?: each item m of Rarg (non-negative integers, at any depth) a draw from ⎕IO to
// ⎕IO + m − 1, or for 0 a number between 0 and 1.
void prim_roll();
// Dyadic ?: deal (set_deal) on the current generator, which is stored back after.
void prim_deal();
