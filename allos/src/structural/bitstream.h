// Bit windows and a bit appender for the transpose and reverse kernels. Boolean data is packed
// most significant bit first; 8-byte windows are memcpy loads byte-swapped, so the first bit is
// the word's top bit.
//
// Routines: bs_bits_at, bs_put8, bs_reverse64, bs_swap_bytes; the appender BitOut (bo_).
#pragma once

#include <cstdint>
#include <cstring>

inline uint64_t bs_low_mask(unsigned n) { return n >= 64 ? ~(uint64_t)0 : ((uint64_t)1 << n) - 1; }

// The n bits (1-57) of s from bit position bit, right-aligned, the first bit highest. The
// window is 8 bytes ending at the byte of the last bit wanted, so it never reads past that
// byte; a window that would start before s is read byte by byte instead.
inline uint64_t bs_bits_at(const uint8_t *s, uint64_t bit, unsigned n) {
    uint64_t end = bit + n - 1, last = end >> 3, w;
    if (last >= 7) {
        memcpy(&w, s + last - 7, 8);
        w = __builtin_bswap64(w);
    } else {
        w = 0;
        for (uint64_t b = 0; b <= last; b++) w = w << 8 | s[b];
    }
    return (w >> (7 - (end & 7))) & bs_low_mask(n);
}

// The n bits (1-64) of s from bit position bit, as bs_bits_at.
inline uint64_t bs_bits_any(const uint8_t *s, uint64_t bit, unsigned n) {
    if (n <= 57) return bs_bits_at(s, bit, n);
    return bs_bits_at(s, bit, n - 32) << 32 | bs_bits_at(s, bit + n - 32, 32);
}

// Exchanges n bytes of a and b (not overlapping), 8 at a time, then the rest one by one.
inline void bs_swap_bytes(uint8_t *a, uint8_t *b, int64_t n) {
    int64_t j = 0;
    for (; j + 8 <= n; j += 8) {
        uint64_t x, y;
        memcpy(&x, a + j, 8);
        memcpy(&y, b + j, 8);
        memcpy(a + j, &y, 8);
        memcpy(b + j, &x, 8);
    }
    for (; j < n; j++) {
        uint8_t t = a[j];
        a[j] = b[j];
        b[j] = t;
    }
}

// Writes the top n bits (1-8) of v at bit position pos of d; the other bits stay.
inline void bs_put8(uint8_t *d, uint64_t pos, unsigned v, unsigned n) {
    uint8_t *p = d + (pos >> 3);
    unsigned off = pos & 7;
    unsigned field = (0xFF00u >> n) & 0xFF;  // the n top bits of a byte
    unsigned hi = field >> off, val = (v & field) >> off;
    p[0] = (uint8_t)((p[0] & ~hi) | val);
    if (off + n > 8) {
        unsigned lo = (field << (8 - off)) & 0xFF, lval = ((v & field) << (8 - off)) & 0xFF;
        p[1] = (uint8_t)((p[1] & ~lo) | lval);
    }
}

// Writes the low n bits (1-57) of v at bit position pos of d, keeping the bits around them. The
// window is 8 bytes ending at the byte of the last bit written, so nothing behind that byte is
// touched; a window that would start before lo is written a byte at a time instead.
inline void bs_put_bits(uint8_t *d, const uint8_t *lo, uint64_t pos, uint64_t v, unsigned n) {
    uint64_t end = pos + n - 1, last = end >> 3;
    if (d + last >= lo + 7) {
        unsigned shift = 7 - (unsigned)(end & 7);
        uint64_t mask = bs_low_mask(n) << shift, w;
        memcpy(&w, d + last - 7, 8);
        w = __builtin_bswap64(w);
        w = (w & ~mask) | (v << shift);
        w = __builtin_bswap64(w);
        memcpy(d + last - 7, &w, 8);
        return;
    }
    for (unsigned done = 0; done < n;) {
        unsigned m = n - done < 8 ? n - done : 8;
        unsigned byte = (unsigned)(v >> (n - done - m)) & ((1u << m) - 1);
        bs_put8(d, pos + done, byte << (8 - m), m);
        done += m;
    }
}

// A writer that appends bits at a cursor: whole 8-byte words are stored as they fill; the
// bits already in the first byte before the bit position stay.
struct BitOut {
    uint8_t *p;
    const uint8_t *lo;  // where the writer began: no window starts before it
    uint64_t acc;       // the pending bits, right-aligned
    unsigned k;         // how many
};

inline void bo_begin(BitOut *o, uint8_t *p, int bit) {
    o->p = p;
    o->lo = p;
    o->k = (unsigned)bit;
    o->acc = bit ? (uint64_t)(p[0] >> (8 - bit)) : 0;
}

// Appends the low n bits (1-64) of v, which holds nothing above them.
inline void bo_put(BitOut *o, uint64_t v, unsigned n) {
    if (o->k + n < 64) {
        o->acc = o->acc << n | v;
        o->k += n;
        return;
    }
    unsigned r = 64 - o->k;  // bits of v that complete the word
    uint64_t w = (o->k ? o->acc << r : 0) | (n > r ? v >> (n - r) : v);
    w = __builtin_bswap64(w);
    memcpy(o->p, &w, 8);
    o->p += 8;
    o->k = n - r;
    o->acc = v & bs_low_mask(o->k);
}

// Stores the pending bits (the last byte's bits behind them 0) and hands back the cursor: one
// 8-byte window that ends at the last byte written.
inline void bo_end(BitOut *o, uint8_t **cursor, int *bit) {
    if (o->k) {
        unsigned n = (o->k + 7) & ~7u;
        uint64_t v = o->acc << (n - o->k);
        if (n == 64) {
            v = __builtin_bswap64(v);
            memcpy(o->p, &v, 8);
        } else {
            bs_put_bits(o->p, o->lo, 0, v, n);
        }
    }
    *cursor = o->p + o->k / 8;
    *bit = (int)(o->k % 8);
}

// The bits of x in reverse order.
inline uint64_t bs_reverse64(uint64_t x) {
    x = (x & 0x5555555555555555ull) << 1 | ((x >> 1) & 0x5555555555555555ull);
    x = (x & 0x3333333333333333ull) << 2 | ((x >> 2) & 0x3333333333333333ull);
    x = (x & 0x0F0F0F0F0F0F0F0Full) << 4 | ((x >> 4) & 0x0F0F0F0F0F0F0F0Full);
    return __builtin_bswap64(x);
}
