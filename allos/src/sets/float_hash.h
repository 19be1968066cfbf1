// Tolerant hashing of doubles and complex numbers for the float kernels of the set primitives.
//
// A FloatHashTable is an ET_INT64 vector of P + 2 items in SetTableSlot: P slots (−1 empty, else
// the index of a table-argument item), then the bit pattern of the tolerance it was built under
// (0 for an exact table) and FLOAT_TABLE_TAG. P is a prime from SetTableSizes, more than twice
// the item count. Chains are walked by linear probing with wrap-around.
//
// Keys. A double x (after −0 became +0) has the exact key bits(x) and the tolerant key
// bits(x) AND M, M = float_hash_mask(), whose cleared low bits make a bin wider than twice the
// tolerance's reach; so every double tolerantly equal to x lies in one of the (at most two or
// three) bins between x·(1 − ⎕CT) and x ÷ (1 − ⎕CT), and a probe walks the chain of each.
// A complex item z = (re, im) has the tolerant key (R, I): L is the part of larger magnitude (re
// on a tie), S the other, t = 0 when L is re, else 1; R = bits(L) AND M and I = ⌊S ÷ G⌋ with G
// a power of two at the tolerance's reach below L's binade, bit 63 of I flipped when t = 1. A
// real item is (x, 0), whose key is its double key, so real and complex items share chains. A
// complex probe enumerates every (bin, cell) that an item within the reach
// e = E0 × max(|re|, |im|) of each part can have, for its own tag and, when its parts are
// nearly equal in magnitude, for the other tag too. Matches are confirmed by the same equality
// as the linear scan (dbl_tolerant_eq or z_tolerant_equal), so a kernel answers exactly what
// the linear scan answers.
//
// Routines: FloatKeys, float_key_hash, complex_key_hash, complex_insert_key, the probe key walks
// double_probe_keys and complex_probe_keys.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

const int64_t FLOAT_TABLE_TAG = 164;
extern const int64_t SetTableSizes[62];

// The tolerant key mask for set_ct.
uint64_t float_hash_mask();
// P for a table of n items.
int64_t float_table_size(int64_t n);
// Takes the kept table in SetTableSlot when build is 0 and it is valid for set_ct, else builds
// an empty one for n items (a kept table that fails is released first). Answers true when a new
// table was built (its items still to be inserted); *p receives P.
bool float_table_take(int32_t build, int64_t n, int64_t *p);

inline uint64_t fh_bits(double x) {
    uint64_t u;
    memcpy(&u, &x, 8);
    return u;
}
inline double fh_double(uint64_t u) {
    double x;
    memcpy(&x, &u, 8);
    return x;
}
// −0 becomes +0.
inline double fh_norm(double x) { return x == 0 ? 0.0 : x; }

inline uint64_t complex_key_hash(uint64_t r, uint64_t i, uint64_t p) {
    uint64_t h = (r & 0xFFFFFFFF) * 17 + (r >> 32) * 2294967341u + (i & 0xFFFFFFFF) * 43 +
                 (i >> 32) * 2394967363u;
    return h % p;
}
inline uint64_t float_key_hash(uint64_t k, uint64_t p) { return complex_key_hash(k, 0, p); }

// The per-call constants of the tolerant keys.
struct FloatKeys {
    uint64_t mask;  // M
    uint64_t step;  // M's lowest set bit: the distance between bins
    double c, r;    // 1 − ⎕CT and its reciprocal
    double e0;      // ⎕CT × 1.4143: the reach of a complex item per unit of its larger part
    int g;          // ⌈log2(4 × E0)⌉: a cell is 2^g of the larger part's binade
};
void float_keys_init(FloatKeys *k);

// The cell size G of a bin (the pattern of a larger part after masking).
inline double fh_cell(uint64_t bin, int g) {
    int p = std::ilogb(std::fabs(fh_double(bin)));
    p = p < -1022 ? -1022 : p > 1023 ? 1023 : p;
    double cell = std::ldexp(1.0, p + g);
    return cell > 0 ? cell : std::ldexp(1.0, -1074);
}

// The tolerant key of a complex item (re, im), both parts already normalised.
inline void complex_insert_key(double re, double im, const FloatKeys &k, uint64_t *r, uint64_t *i) {
    if (re == 0 && im == 0) {
        *r = *i = 0;
        return;
    }
    int t = !(std::fabs(re) >= std::fabs(im));
    double l = t ? im : re, s = t ? re : im;
    uint64_t bin = fh_bits(l) & k.mask;
    uint64_t cell = std::isfinite(s) ? (uint64_t)(int64_t)std::floor(s / fh_cell(bin, k.g)) : fh_bits(s);
    *r = bin;
    *i = cell ^ ((uint64_t)t << 63);
}

// Calls f(bin) for every masked pattern from that of lo to that of hi (lo ≤ hi, same sign or
// zero), stepping by one bin.
template <class F>
inline bool fh_for_bins(double lo, double hi, const FloatKeys &k, F f) {
    uint64_t a = fh_bits(fh_norm(lo)) & k.mask, b = fh_bits(fh_norm(hi)) & k.mask;
    if (a > b) std::swap(a, b);
    for (uint64_t x = a;; x += k.step) {
        if (f(x)) return true;
        if (x >= b) return false;
    }
}

// Calls f(R, I) for every key a complex item tolerantly equal to (re, im) can have; stops and
// answers true when f does. A non-finite item has only its own key.
template <class F>
inline bool complex_probe_keys(double re, double im, const FloatKeys &k, F f) {
    if (!std::isfinite(re) || !std::isfinite(im) || (re == 0 && im == 0)) {
        uint64_t r, i;
        complex_insert_key(re, im, k, &r, &i);
        return f(r, i);
    }
    double ar = std::fabs(re), ai = std::fabs(im);
    double e = k.e0 * (ar > ai ? ar : ai);
    int own = !(ar >= ai);
    for (int t = 0; t < 2; t++) {
        if (t != own && !(std::fabs(ar - ai) <= 2 * e)) continue;
        double v = t ? im : re, w = t ? re : im;
        double vlo = v - e, vhi = v + e;
        // Both ends keep v's sign: e is far below the larger part.
        if ((vlo < 0) != (vhi < 0)) vlo = vhi = v;
        bool hit = fh_for_bins(vlo, vhi, k, [&](uint64_t bin) {
            double cell = fh_cell(bin, k.g);
            int64_t c0 = (int64_t)std::floor((w - e) / cell), c1 = (int64_t)std::floor((w + e) / cell);
            for (int64_t c = c0; c <= c1; c++)
                if (f(bin, (uint64_t)c ^ ((uint64_t)t << 63))) return true;
            return false;
        });
        if (hit) return true;
    }
    return false;
}

// Calls f(key) for every tolerant key a double tolerantly equal to x can have. The ends are
// widened by a few units in the last place so that the rounding of x × c and x × r never
// loses a bin.
template <class F>
inline bool double_probe_keys(double x, const FloatKeys &k, F f) {
    if (x == 0 || !std::isfinite(x)) return f(fh_bits(x) & k.mask);
    double a = std::fabs(x);
    uint64_t lo = fh_bits(a * k.c), hi = fh_bits(a * k.r);
    lo = lo > 4 ? lo - 4 : 0;
    hi += 4;
    uint64_t sign = fh_bits(x) & ((uint64_t)1 << 63);
    return fh_for_bins(fh_double(lo | sign), fh_double(hi | sign), k, [&](uint64_t bin) { return f(bin); });
}
