// Reverse ⌽ ⊖ and rotate (dyadic ⌽ ⊖), with the reverse kernels.
//
// Plan:
// - Reverse reverses, in each slab of the axis, the order of its units (everything behind one
//   position of the axis), in the argument's own block when it is unshared. The unit is chosen
//   as the transpose core chooses its chunk (chunk_class), and RevKernelTable holds one kernel
//   per class, out of place and in place:
//   - Boolean rows of a power of two up to 64 bits: whole words reversed by masked exchange
//     steps, several rows per word; other rows up to 64 bits stream through 64-bit windows,
//     each row bit-reversed in a register; longer rows reversed in windows of up to 57 bits
//     (from both ends towards the middle, in place).
//   - Bit fields: bitfield_copy or bitfield_swap per unit. Byte strings: memcpy or exchanges 8
//     bytes at a time. Pieces of 1 to 16 bytes: typed loops; 1-byte items go 8 at a time
//     through a byte swap; 4- and 8-byte items a 32-byte vector at a time under AVX2, slabs of
//     KERNEL_STREAM_MIN_BYTES and more with streaming stores (⌽ of 10⁷ int32 3.7 → 3.0 ms).
// - Rotate moves each slab as two block copies (its tail to the front, its head behind),
//   bytewise, or bitwise for Boolean rows that are not whole bytes. An unshared argument is
//   rotated in its own block when a 32-byte buffer holds the shorter part, or when the amount is
//   exactly half the slab (the halves exchanged by a reverse kernel). An array left argument on
//   an axis that is not the last long one goes through the transpose core: the axis is moved
//   last, rotated there, and moved back.
//
// Routines: prim_reverse, rot_rotate and the four handlers, the reverse kernels RevKernelTable with
// rot_reverse_kernel.
#include <cstring>
#include <immintrin.h>

#include "core/parseint.h"
#include "err.h"
#include "kernels/cpuid.h"
#include "memory/acc.h"
#include "memory/bits.h"
#include "memory/regs.h"
#include "names/ns.h"
#include "structural/bitstream.h"
#include "structural/struct.h"
#include "structural/transpose.h"


// ---- Reverse kernels ----

static uint64_t reverse_bits_in_bytes(uint64_t x, int steps) {
    if (steps > 0) x = (x & 0x5555555555555555ull) << 1 | ((x >> 1) & 0x5555555555555555ull);
    if (steps > 1) x = (x & 0x3333333333333333ull) << 2 | ((x >> 2) & 0x3333333333333333ull);
    if (steps > 2) x = (x & 0x0F0F0F0F0F0F0F0Full) << 4 | ((x >> 4) & 0x0F0F0F0F0F0F0F0Full);
    return x;
}

// Rows of G bits (a power of two up to 64), b × G bits from bit 0, reversed a word at a time in
// memory order; no row crosses a word. Reads and writes whole words.
template <int G>
static void rot_reverse_bit_groups(uint8_t *dst, const uint8_t *src, Word b, Word, Word, int) {
    Word words = (b * G + 63) / 64;
    for (Word i = 0; i < words; i++) {
        uint64_t x;
        memcpy(&x, src + 8 * i, 8);
        if (G == 32 || G == 64) x = __builtin_bswap64(x);
        x = reverse_bits_in_bytes(x, G == 2 ? 1 : G == 4 ? 2 : 3);
        if (G == 16) x = (x & 0x00FF00FF00FF00FFull) << 8 | ((x >> 8) & 0x00FF00FF00FF00FFull);
        if (G == 32) x = x << 32 | x >> 32;
        memcpy(dst + 8 * i, &x, 8);
    }
}

// Writes the low n bits (1-64) of v at bit position pos of d.
static void rotate_put_bits(uint8_t *d, uint64_t pos, uint64_t v, unsigned n) {
    uint64_t w = __builtin_bswap64(v << (64 - n));
    uint8_t buf[8];
    memcpy(buf, &w, 8);
    bitfield_copy(d + pos / 8, (int)(pos % 8), buf, 0, n);
}

// Reverses bits [pos, pos + len) of s in place, from both ends towards the middle.
static void rot_reverse_bit_range_inplace(uint8_t *s, uint64_t pos, uint64_t len) {
    uint64_t lo = pos, hi = pos + len;
    while (hi - lo >= 2) {
        uint64_t rest = hi - lo;
        unsigned m = rest >= 114 ? 57 : (unsigned)(rest / 2);
        if (rest <= 57) {
            rotate_put_bits(s, lo, bs_reverse64(bs_bits_at(s, lo, (unsigned)rest)) >> (64 - rest), (unsigned)rest);
            return;
        }
        uint64_t front = bs_reverse64(bs_bits_at(s, lo, m)) >> (64 - m);
        uint64_t back = bs_reverse64(bs_bits_at(s, hi - m, m)) >> (64 - m);
        rotate_put_bits(s, lo, back, m);
        rotate_put_bits(s, hi - m, front, m);
        lo += m;
        hi -= m;
    }
}

static const RevKernel RevBitGroups[6] = {
    rot_reverse_bit_groups<2>, rot_reverse_bit_groups<4>,  rot_reverse_bit_groups<8>,
    rot_reverse_bit_groups<16>, rot_reverse_bit_groups<32>, rot_reverse_bit_groups<64>,
};

// Class 0: b rows of c bits, contiguous from bit 0.
static void rot_reverse_bit_rows(uint8_t *dst, const uint8_t *src, Word b, Word c, Word unit, int type) {
    if (c <= 64 && (c & (c - 1)) == 0) {
        RevBitGroups[__builtin_ctzll((uint64_t)c) - 1](dst, src, b, c, unit, type);
        return;
    }
    if (c > 64 && dst == src) {
        for (Word r = 0; r < b; r++) rot_reverse_bit_range_inplace(dst, (uint64_t)(r * c), (uint64_t)c);
        return;
    }
    // The rows stream: each read once, bit-reversed in a register, appended behind the last.
    // The writer never passes the reader, so this also serves in place.
    BitOut o;
    int bit;
    uint8_t *cursor;
    bo_begin(&o, dst, 0);
    for (Word r = 0; r < b; r++) {
        uint64_t row = (uint64_t)(r * c);
        if (c <= 64) {
            bo_put(&o, bs_reverse64(bs_bits_any(src, row, (unsigned)c)) >> (64 - c), (unsigned)c);
            continue;
        }
        for (Word done = 0, m; done < c; done += m) {
            m = c - done > 57 ? 57 : c - done;
            uint64_t v = bs_bits_at(src, row + (uint64_t)(c - done - m), (unsigned)m);
            bo_put(&o, bs_reverse64(v) >> (64 - m), (unsigned)m);
        }
    }
    bo_end(&o, &cursor, &bit);
}

// Class 1: units of w bits.
static void rot_reverse_bitfields(uint8_t *dst, const uint8_t *src, Word b, Word c, Word w, int) {
    for (Word s = 0; s < b; s++)
        for (Word j = 0; j < c; j++) {
            uint64_t to = (uint64_t)((s * c + j) * w), from = (uint64_t)((s * c + c - 1 - j) * w);
            bitfield_copy(dst + to / 8, (int)(to % 8), src + from / 8, (int)(from % 8), w);
        }
}

static void rot_swap_bitfields(uint8_t *dst, const uint8_t *, Word b, Word c, Word w, int) {
    for (Word s = 0; s < b; s++)
        for (Word j = 0; j < c / 2; j++) {
            uint64_t x = (uint64_t)((s * c + j) * w), y = (uint64_t)((s * c + c - 1 - j) * w);
            bitfield_swap(dst + x / 8, (int)(x % 8), dst + y / 8, (int)(y % 8), w);
        }
}

// Class 2: units of B bytes.
static void rot_reverse_chunks(uint8_t *dst, const uint8_t *src, Word b, Word c, Word B, int) {
    for (Word s = 0; s < b; s++)
        for (Word j = 0; j < c; j++) memcpy(dst + (s * c + j) * B, src + (s * c + c - 1 - j) * B, (size_t)B);
}

static void rot_swap_chunks(uint8_t *dst, const uint8_t *, Word b, Word c, Word B, int) {
    for (Word s = 0; s < b; s++)
        for (Word j = 0; j < c / 2; j++) bs_swap_bytes(dst + (s * c + j) * B, dst + (s * c + c - 1 - j) * B, B);
}

// Classes 3 to 7: pieces of 1 to 16 bytes.
struct RotatePiece16 {
    uint64_t w[2];
};

// Items of 4 or 8 bytes reversed a 32-byte vector at a time under AVX2, from the slab's end e
// into d; answers the items done (whole vectors). STREAM: the items before d's first 32-byte
// boundary one by one, then the vectors written past the caches (KERNEL_STREAM_MIN_BYTES).
template <typename T, bool STREAM>
__attribute__((target("avx2"))) static Word rot_reverse_lanes(uint8_t *d, const uint8_t *e, Word c) {
    const Word per = 32 / (Word)sizeof(T), size = (Word)sizeof(T);
    Word j = 0;
    if constexpr (STREAM)
        for (; j < c && ((uintptr_t)(d + j * size) & 31); j++) memcpy(d + j * size, e - (j + 1) * size, sizeof(T));
    for (; j + per <= c; j += per) {
        __m256i x = _mm256_loadu_si256((const __m256i *)(e - j * size - 32));
        if constexpr (sizeof(T) == 4) x = _mm256_permutevar8x32_epi32(x, _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0));
        else x = _mm256_permute4x64_epi64(x, 0x1B);
        if constexpr (STREAM) _mm256_stream_si256((__m256i *)(d + j * size), x);
        else _mm256_storeu_si256((__m256i *)(d + j * size), x);
    }
    if constexpr (STREAM) _mm_sfence();
    return j;
}

template <typename T>
static void rot_reverse_items(uint8_t *dst, const uint8_t *src, Word b, Word c, Word, int) {
    // A slab as large as the streaming limit, item-aligned, streams (every slab then does).
    const bool stream = c * (Word)sizeof(T) >= KERNEL_STREAM_MIN_BYTES && ((uintptr_t)dst % sizeof(T)) == 0;
    for (Word s = 0; s < b; s++) {
        uint8_t *d = dst + s * c * (Word)sizeof(T);
        const uint8_t *e = src + (s + 1) * c * (Word)sizeof(T);  // the slab's end
        Word j = 0;
        if constexpr (sizeof(T) == 4 || sizeof(T) == 8)
            if (cpu_avx2()) j = stream ? rot_reverse_lanes<T, true>(d, e, c) : rot_reverse_lanes<T, false>(d, e, c);
        if (sizeof(T) == 1)  // 8 items at a time, from the end, through a byte swap
            for (; j + 8 <= c; j += 8) {
                uint64_t x;
                memcpy(&x, e - j - 8, 8);
                x = __builtin_bswap64(x);
                memcpy(d + j, &x, 8);
            }
        for (; j < c; j++) memcpy(d + j * sizeof(T), e - (j + 1) * sizeof(T), sizeof(T));
    }
}

template <typename T>
static void rot_swap_items(uint8_t *dst, const uint8_t *, Word b, Word c, Word, int) {
    for (Word s = 0; s < b; s++) {
        T *p = reinterpret_cast<T *>(dst + s * c * (Word)sizeof(T));
        Word i = 0, j = c - 1;
        if (sizeof(T) == 1)  // 8-byte words exchanged from both ends, each byte-swapped
            for (; j - i + 1 >= 16; i += 8, j -= 8) {
                uint64_t x, y;
                uint8_t *q = reinterpret_cast<uint8_t *>(p);
                memcpy(&x, q + i, 8);
                memcpy(&y, q + j - 7, 8);
                x = __builtin_bswap64(x);
                y = __builtin_bswap64(y);
                memcpy(q + i, &y, 8);
                memcpy(q + j - 7, &x, 8);
            }
        for (; i < j; i++, j--) {
            T t;
            memcpy(&t, p + i, sizeof(T));
            memcpy(p + i, p + j, sizeof(T));
            memcpy(p + j, &t, sizeof(T));
        }
    }
}

const RevKernel RevKernelTable[22] = {
    rot_reverse_bit_groups<2>, rot_reverse_bit_groups<4>, rot_reverse_bit_groups<8>,
    rot_reverse_bit_groups<16>, rot_reverse_bit_groups<32>, rot_reverse_bit_groups<64>,
    rot_reverse_bit_rows, rot_reverse_bitfields, rot_reverse_chunks, rot_reverse_items<uint8_t>,
    rot_reverse_items<uint16_t>, rot_reverse_items<uint32_t>, rot_reverse_items<uint64_t>,
    rot_reverse_items<RotatePiece16>,
    rot_reverse_bit_rows, rot_swap_bitfields, rot_swap_chunks, rot_swap_items<uint8_t>,
    rot_swap_items<uint16_t>, rot_swap_items<uint32_t>, rot_swap_items<uint64_t>,
    rot_swap_items<RotatePiece16>,
};

void rot_reverse_kernel(uint8_t *dst, const uint8_t *src, Word b, Word c, Word f, int type) {
    Word unit;
    int cls = chunk_class(ElementTypeInfoTable[type].log2_bits, f, &unit);
    RevKernelTable[(dst == src ? 14 : 6) + cls](dst, src, b, c, unit, type);
}

// ---- Reverse and rotate ----

static uint8_t *rotate_data_of(Word v) { return reinterpret_cast<uint8_t *>(ws_array_data(ws_ptr(v))); }

// Rslt ← a new block of Rarg's type, rank, count, shape and squeezed flag.
static void new_like_rarg() {
    Word *p = ws_ptr(Rarg());
    int rank = ws_rank(p);
    Word *z = ws_alloc_array(ws_elem_type(p), rank, ws_array_count(p));
    p = ws_ptr(Rarg());
    z[2] |= p[2] & TF_SQUEEZED;
    for (int i = 0; i < rank; i++) z[3 + i] = p[3 + i];
    if (ws_elem_type(p) == ET_BOOL) z[-z[0] - 1] = 0;
    slot_release(&Rslt());
    reg_ctx.regs[REG_RSLT] = RegSlot{ws_word(z), 0, nullptr};
}

// b, c and f of Rarg along axis a.
static void geometry(const Word *p, int a, Word *b, Word *c, Word *f) {
    int r = ws_rank(p);
    *b = *f = 1;
    for (int i = 0; i < a; i++) *b *= p[3 + i];
    for (int i = a + 1; i < r; i++) *f *= p[3 + i];
    *c = p[3 + a];
}

// A nested result in a new block holds one more reference to each item.
static void count_items(bool in_place) {
    Word *z = ws_ptr(Rslt());
    if (!in_place && ws_kind(z) == BK_NESTED) ws_add_child_refs(z);
}

void prim_reverse(int axis, int last) {
    Word v = Rarg();
    if (is_ns_ref(v)) {
        tr_rarg_to_result();
        return;
    }
    if (!pi_is_array(v)) err_raise(EN_DOMAIN, 0, 0, ROT_SOURCE, ROT_LINE_REVERSE_ARG);
    if (axis < 0) axis = axis_from_register(last);
    Word *p = ws_ptr(Rarg());
    Word b, c, f;
    if (ws_rank(p) == 0 || ws_array_count(p) == 0 || (geometry(p, axis, &b, &c, &f), c <= 1)) {
        tr_rarg_to_result();
        return;
    }
    bool in_place = tr_unshared(p);
    if (in_place) tr_rarg_to_result();
    else new_like_rarg();
    rot_reverse_kernel(rotate_data_of(Rslt()), rotate_data_of(in_place ? Rslt() : Rarg()), b, c, f,
                       ws_elem_type(ws_ptr(Rslt())));
    count_items(in_place);
}

void prim_reverse_last() { prim_reverse(-1, 1); }
void prim_reverse_first() { prim_reverse(-1, 0); }

// Rotation amounts: the left argument read as 64-bit integers.
static Accessor amount_acc;

static int64_t next_amount() {
    acc_next(&amount_acc);
    int64_t k;
    memcpy(&k, amount_acc.item, 8);
    return k;
}

// The units the tail of a slab moves to its front for the amount k on an axis of length c.
static uint64_t tail_positions(int64_t k, Word c) {
    uint64_t uc = (uint64_t)c;
    if (k >= 0) return uc - (uint64_t)k % uc;
    return (0 - (uint64_t)k) % uc;
}

// Rotates one slab into a new block: its last u units to the front, the rest behind.
static void rotate_slab(uint8_t *d, const uint8_t *s, uint64_t off, uint64_t len, uint64_t u, bool bits) {
    if (u == len) u = 0;
    if (!bits) {
        memcpy(d + off, s + off + len - u, u);
        memcpy(d + off + u, s + off, len - u);
        return;
    }
    uint64_t from = off + len - u, to = off + u;
    bitfield_copy(d + off / 8, (int)(off % 8), s + from / 8, (int)(from % 8), (int64_t)u);
    bitfield_copy(d + to / 8, (int)(to % 8), s + off / 8, (int)(off % 8), (int64_t)(len - u));
}

// Rotates the array Rarg along axis a by the array left argument, through the transpose core:
// axis a moved last, rotated there, and moved back.
static void rotate_transposed(int a, int r) {
    int32_t A[STRUCT_MAX_RANK];
    for (int i = 0; i < r; i++) A[i] = i < a ? i : i == a ? r - 1 : i - 1;
    tr_by_axes(A);
    slot_release(&Rarg());
    reg_ctx.regs[REG_RARG] = RegSlot{reg_take(REG_RSLT), 0, nullptr};
    rot_rotate(1);
    slot_release(&Rarg());
    reg_ctx.regs[REG_RARG] = RegSlot{reg_take(REG_RSLT), 0, nullptr};
    for (int i = 0; i < r; i++) A[i] = i < a ? i : i == r - 1 ? a : i + 1;
    tr_by_axes(A);
}

void rot_rotate(int last) {
    Word v = Rarg();
    if (is_ns_ref(v)) {
        acc_open(&amount_acc, &Larg(), 0);
        axis_from_register(last, 0);
        if (amount_acc.count != 1) err_raise(EN_RANK, 0, 0, ROT_SOURCE, ROT_LINE_REF_LEFT);
        reg_ctx.regs[REG_LARG].acc = nullptr;
        tr_rarg_to_result();
        return;
    }
    if (!pi_is_array(v)) err_raise(EN_DOMAIN, 0, 0, ROT_SOURCE, ROT_LINE_ROTATE_ARG);
    acc_open(&amount_acc, &Larg(), 0);
    Word m = amount_acc.count;
    if (m) acc_set_target(&amount_acc, &Larg(), ACC_SIGNED64, 0);
    int a = axis_from_register(last);
    Word *p = ws_ptr(Rarg());
    int r = ws_rank(p), type = ws_elem_type(p);
    Word b = 1, c = 1, f = 1;
    if (r) geometry(p, a, &b, &c, &f);
    bool array_left = m != 1;
    if (array_left) {
        if (amount_acc.rank != r - 1) err_raise(EN_RANK, 0, 0, ROT_SOURCE, ROT_LINE_RANK);
        for (int i = 0, j = 0; i < r; i++)
            if (i != a && amount_acc.shape[j++] != p[3 + i])
                err_raise(EN_LENGTH, 0, 0, ROT_SOURCE, ROT_LINE_LENGTH);
    }
    int64_t k = array_left ? 0 : next_amount();
    if (r == 0 || c <= 1 || ws_array_count(p) == 0 || (!array_left && k % c == 0)) {
        if (array_left)  // each amount is still read, so a bad one is still an error
            for (Word i = 0; i < m; i++) next_amount();
        reg_ctx.regs[REG_LARG].acc = nullptr;
        tr_rarg_to_result();
        return;
    }
    if (array_left && f != 1) {
        reg_ctx.regs[REG_LARG].acc = nullptr;
        rotate_transposed(a, r);
        return;
    }
    // The unit of the axis: bytes, or bits for Boolean rows that are not whole bytes.
    uint64_t size = ElementTypeInfoTable[type].size;
    bool bits = type == ET_BOOL && f % 8 != 0;
    uint64_t per = bits ? (uint64_t)f : type == ET_BOOL ? (uint64_t)f / 8 : (uint64_t)f * size;
    uint64_t len = per * (uint64_t)c;  // the slab
    bool own = tr_unshared(p), in_place = false, half = false, small = false;
    uint64_t u = 0;
    if (!array_left) {
        u = tail_positions(k, c) * per;
        if (bits && u % 8 == 0 && len % 8 == 0) {
            bits = false;
            u /= 8;
            len /= 8;
        }
        uint64_t rest = len - u;
        small = own && !bits && (u <= 32 || rest <= 32);
        half = rest == u && ((own && !small) || u == 1 || (!bits && u <= 8 && (u & (u - 1)) == 0));
        in_place = half ? own : small;
    }
    if (in_place) tr_rarg_to_result();
    else new_like_rarg();
    uint8_t *d = rotate_data_of(Rslt());
    const uint8_t *s = in_place ? d : rotate_data_of(Rarg());
    if (half) {
        rot_reverse_kernel(d, s, b, 2, (Word)u, bits ? ET_BOOL : ET_INT8);
    } else if (in_place) {
        uint8_t buf[32];
        uint64_t rest = len - u;
        for (Word j = 0; j < b; j++) {
            uint8_t *q = d + j * len;
            if (u <= rest) {
                memcpy(buf, q + rest, u);
                memmove(q + u, q, rest);
                memcpy(q, buf, u);
            } else {
                memcpy(buf, q, rest);
                memmove(q, q + rest, u);
                memcpy(q + u, buf, rest);
            }
        }
    } else {
        for (Word j = 0; j < b; j++) {
            uint64_t uj = array_left ? tail_positions(next_amount(), c) * per : u;
            rotate_slab(d, s, (uint64_t)j * len, len, uj, bits);
        }
    }
    reg_ctx.regs[REG_LARG].acc = nullptr;
    count_items(in_place);
}

void prim_rotate() { rot_rotate(1); }
void prim_rotate_first() { rot_rotate(0); }
