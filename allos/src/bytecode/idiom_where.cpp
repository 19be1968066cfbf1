// Compress-iota idioms and the Boolean where kernel: X/⍳Y, X/⍳⍴Y and +/∧\Y.
//
// Plan:
//  - X/⍳n with a Boolean X of n items is the list of X's 1 bits (idiom_bool_where); with one
//    item it is empty or ⍳n; with n = 1 it is ⎕IO repeated once per 1 bit (Boolean).
//  - The where kernel counts the 1 bits first (the processor's population count through
//    bitcount_range) and finds the last one, so the result is allocated once with the narrowest
//    type (int8, int16, int32, double by the largest index plus ⎕IO). It then walks the bits a
//    64-bit word at a time, skipping zero words, and writes each byte's positions from a table
//    of the eight positions of every byte value (the result has room for seven more items,
//    trimmed afterwards). Nothing past the last 1 bit is read by the writer.
//  - int32 indices are stored four lanes at a time (where32_store_byte, SSE2), unless the
//    portable switch is on; the other types use the table writer.
//  - +/∧\ of a simple Boolean array counts each row's leading 1 bits 64 at a time.
//  - Anything else runs the phrase itself.
//
// Routines: idiom_bool_where, idiom_compress_iota (also for monadic ⍸ once it exists).
#include <array>
#include <cstring>

#include "bytecode/idiom_eval.h"
#include "core/parseint.h"
#include "kernels/cpuid.h"
#include "kernels/where32.h"
#include "memory/bits.h"
#include "memory/util.h"

// The bit positions (0 = most significant) of each byte value, in order.
static constexpr std::array<std::array<uint8_t, 8>, 256> bit_positions() {
    std::array<std::array<uint8_t, 8>, 256> t{};
    for (int b = 0; b < 256; b++) {
        int k = 0;
        for (int j = 0; j < 8; j++)
            if (b & (0x80 >> j)) t[b][k++] = (uint8_t)j;
    }
    return t;
}
static constexpr auto BitPositions = bit_positions();

template <typename T, bool LANES = false>
static void write_positions(T *out, const uint8_t *bits, int64_t io, Word k) {
    Word w = 0;
    for (Word byte = 0; w < k; byte += 8) {
        uint64_t word;
        memcpy(&word, bits + byte, 8);  // the data is padded to whole words
        if (!word) continue;
        for (int j = 0; j < 8 && w < k; j++) {
            uint8_t b = bits[byte + j];
            if (!b) continue;
            int64_t base = (byte + j) * 8 + io;
            if constexpr (LANES) {
                where32_store_byte(out + w, (int32_t)base, b);
            } else {
                const uint8_t *pos = BitPositions[b].data();
                for (int i = 0; i < 8; i++) out[w + i] = (T)(base + pos[i]);
            }
            w += PopCountTable[b];
        }
    }
}

// The position of the last 1 bit among the n bits, or -1.
static int64_t last_one(const uint8_t *bits, Word n) {
    for (Word byte = (n - 1) / 8; byte >= 0; byte--) {
        uint8_t b = bits[byte];
        if (byte == (n - 1) / 8 && n % 8) b &= (uint8_t)(0xFF00 >> (n % 8));
        if (b) return byte * 8 + 7 - __builtin_ctz(b);
    }
    return -1;
}

void idiom_bool_where() {
    Word *x = ws_ptr(Larg());
    Word n = ws_array_count(x);
    const uint8_t *bits = reinterpret_cast<const uint8_t *>(ws_array_data(x));
    Word k = n ? (Word)bitcount_range(reinterpret_cast<const uint64_t *>(bits), 0, (uint64_t)n) : 0;
    if (k == 0) {
        idiom_give(reg_ctx.shared_scalars[2]);
        return;
    }
    int io = quad_io();
    int64_t top = last_one(bits, n) + io;
    int type = top <= 127 ? ET_INT8 : top <= 32767 ? ET_INT16 : top <= 2147483647 ? ET_INT32 : ET_DOUBLE;
    Word *z = idiom_new_array(type, 1, k + 7);
    bits = reinterpret_cast<const uint8_t *>(ws_array_data(ws_ptr(Larg())));  // z may have moved it
    void *out = ws_array_data(z);
    switch (type) {
    case ET_INT8: write_positions(static_cast<int8_t *>(out), bits, io, k); break;
    case ET_INT16: write_positions(static_cast<int16_t *>(out), bits, io, k); break;
    case ET_INT32:
        if (cpu_portable()) write_positions(static_cast<int32_t *>(out), bits, io, k);
        else write_positions<int32_t, true>(static_cast<int32_t *>(out), bits, io, k);
        break;
    default: write_positions(static_cast<double *>(out), bits, io, k); break;
    }
    z[3] = k;  // the writer's overrun past k is cleared and its words returned
    uint8_t *bytes = reinterpret_cast<uint8_t *>(ws_array_data(z));
    for (Word b = k * ElementTypeInfoTable[type].size; b % 8; b++) bytes[b] = 0;
    ws_trim_array(z);
    pi_reg_set(REG_RSLT, ws_word(z));
}

// io, io+1, … io+n-1 in the narrowest type.
static void iota_vector(int64_t n, int io) {
    int64_t top = n - 1 + io;
    int type = top <= 127 ? ET_INT8 : top <= 32767 ? ET_INT16 : top <= 2147483647 ? ET_INT32 : ET_DOUBLE;
    Word *z = idiom_new_array(type, 1, n);
    void *d = ws_array_data(z);
    for (int64_t i = 0; i < n; i++) {
        switch (type) {
        case ET_INT8: static_cast<int8_t *>(d)[i] = (int8_t)(i + io); break;
        case ET_INT16: static_cast<int16_t *>(d)[i] = (int16_t)(i + io); break;
        case ET_INT32: static_cast<int32_t *>(d)[i] = (int32_t)(i + io); break;
        default: static_cast<double *>(d)[i] = (double)(i + io); break;
        }
    }
    pi_reg_set(REG_RSLT, ws_word(z));
}

void idiom_compress_iota(int64_t n) {
    Word *x = ws_ptr(Larg());
    Word d = ws_array_count(x);
    int io = quad_io();
    if (ws_rank(x) == 1 && d != 1) {
        if (d == n) return idiom_bool_where();
        if (n != 1) idiom_error(EN_LENGTH, IDL_COMPRESS_LENGTH);
        Word k = d ? (Word)bitcount_range(reinterpret_cast<const uint64_t *>(ws_array_data(x)), 0, (uint64_t)d) : 0;
        Word *z = idiom_new_array(ET_BOOL, 1, k);
        memset(ws_array_data(z), io ? 0xFF : 0, (size_t)(k + 7) / 8);
        if (k % 8) reinterpret_cast<uint8_t *>(ws_array_data(z))[k / 8] &= (uint8_t)(0xFF00 >> (k % 8));
        pi_reg_set(REG_RSLT, ws_word(z));
        return;
    }
    if (!(*reinterpret_cast<const uint8_t *>(ws_array_data(x)) & 0x80)) {
        idiom_give(reg_ctx.shared_scalars[2]);
        return;
    }
    iota_vector(n, io);
}

// Whether X qualifies as the left argument of the compress-iota kernel.
static bool boolean_left(Word x) {
    if (x == reg_ctx.shared_scalars[0] || x == reg_ctx.shared_scalars[1]) return true;
    return pi_kind(x) == BK_SIMPLE && ws_elem_type(ws_ptr(x)) == ET_BOOL && ws_rank(ws_ptr(x)) <= 1;
}

int idh_compress_iota(int check) {
    if (check) return idiom_check_slash();
    bool shape = PFUNCTION() == 256 + 2;
    Word x = Larg(), y = Rarg();
    if (x && boolean_left(x)) {
        if (!shape) {
            int64_t n = idiom_int_arg();
            if (n >= 0) {
                idiom_compress_iota(n);
                return 0;
            }
        } else if (idiom_is_array(y) && ws_rank(ws_ptr(y)) == 1) {
            idiom_compress_iota(ws_ptr(y)[3]);
            return 0;
        }
    }
    // Without an array on its left the "/" is the operator of a function value to its left
    // (one that only the running line produced: (⍎'+')/⍳3, (g 0)/⍳3), or has no operand at
    // all: the monadic "/" binds the pending function as the ordinary evaluation does, or
    // raises its own SYNTAX ERROR.
    const uint8_t codes[3] = {TK_SLASH, TK_IOTA, TK_RHO};
    idiom_chain(codes, shape ? 3 : 2, 0);
    return 0;
}

int idh_leading_ones(int check) {
    if (check) return idiom_standard_test();
    Word y = Rarg();
    if (!Larg() && pi_kind(y) == BK_SIMPLE && ws_elem_type(ws_ptr(y)) == ET_BOOL &&
        ws_rank(ws_ptr(y)) >= 1) {
        Word *p = ws_ptr(y);
        int r = ws_rank(p);
        Word len = p[2 + r];
        Word rows = 1;
        for (int i = 0; i < r - 1; i++) rows *= p[3 + i];
        bool wide = len > 2147483647;
        Word *z = idiom_new_array(wide ? ET_DOUBLE : ET_INT32, r - 1, rows);
        p = ws_ptr(Rarg());
        for (int i = 0; i < r - 1; i++) z[3 + i] = p[3 + i];
        const uint8_t *bits = reinterpret_cast<const uint8_t *>(ws_array_data(p));
        Word bytes = (ws_array_count(p) + 7) / 8;
        void *out = ws_array_data(z);
        for (Word row = 0; row < rows; row++) {
            Word start = row * len, i = 0;
            while (i < len) {
                Word at = start + i;
                uint64_t w = 0;
                Word left = bytes - at / 8;  // never past the argument's last byte
                memcpy(&w, bits + at / 8, left < 8 ? (size_t)left : 8);
                w = __builtin_bswap64(w) << (at % 8);
                Word avail = 64 - at % 8;
                if (avail > len - i) avail = len - i;
                uint64_t ones = ~w ? (uint64_t)__builtin_clzll(~w) : 64;
                if (ones < (uint64_t)avail) {
                    i += (Word)ones;
                    break;
                }
                i += avail;
            }
            if (wide) static_cast<double *>(out)[row] = (double)i;
            else static_cast<int32_t *>(out)[row] = (int32_t)i;
        }
        pi_reg_set(REG_RSLT, ws_word(z));
        return 0;
    }
    idiom_model(IDIOM_MODEL("+/(∧\\⍵)"), IDIOM_MODEL("⍺+/(∧\\⍵)"));
}
