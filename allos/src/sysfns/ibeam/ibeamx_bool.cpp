// Boolean vector kernels (I-beams 9004, 9006, 9007, 9013, 9014, 9027, 9028, 9033): Boolean data
// a byte or a 64-bit word at a time, several in two strategies whose results are equal.
//
// Plan: 9004 copies a bit field with bitfield_copy into its target (a private copy when the
// target is shared); 9006 finds a bit with the word scan bitvec_find_first, 9007 skips whole
// bytes and finishes with the leading-zero table; 9013 inverts words, then bytes, clearing the
// padding; 9014 adds a byte's eight bits through BitsOfByte into a result of the narrowest
// type that holds the length; 9027 skips words of the other value and masks the last one;
// 9028 sets the positions in a scratch bitmap first, checks it, then copies the bytes back into
// its left argument, which it changes in place only when no one else can see the change; 9033
// packs eight int8 items at a time (item by item, or two 32-bit words through a table of the
// sixteen words of 0s and 1s) and gives an int8 copy when an item is neither 0 nor 1.
// Every result has zero padding.
#include <algorithm>
#include <array>
#include <cstring>

#include "err.h"
#include "memory/bits.h"
#include "memory/intern.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/util.h"
#include "names/ns.h"
#include "sysfns/ibeam/ibeamx.h"
#include "sysfns/sysvar.h"

// Row v: the eight bits of v from the most significant, one a byte.
static const std::array<std::array<uint8_t, 8>, 256> BitsOfByte = [] {
    std::array<std::array<uint8_t, 8>, 256> t{};
    for (int v = 0; v < 256; v++)
        for (int k = 0; k < 8; k++) t[v][k] = (uint8_t)((v >> (7 - k)) & 1);
    return t;
}();

// Clears the bits of the last byte beyond n items.
static void clear_padding(uint8_t *d, Word n) {
    if (n & 7) d[n >> 3] &= (uint8_t)(0xFF << (8 - (n & 7)));
}

// ---- 9004 ----

void ibx_bitfield_copy(int32_t) {
    if (Larg()) ibx_error(EN_SYNTAX, IBXL_LEFT);
    Word *a = ibx_arg(Rarg());
    if (!a || ws_kind(a) != BK_NESTED) ibx_error(EN_DOMAIN, IBXL_RIGHT);
    if (ws_rank(a) != 1) ibx_error(EN_RANK, IBXL_RIGHT);
    if (ws_array_count(a) != 3) ibx_error(EN_LENGTH, IBXL_LENGTH);
    Word *items = ws_array_data(a);
    Word *target = ibx_bool_vector(items[0], IBXL_RIGHT), *source = ibx_bool_vector(items[1], IBXL_RIGHT);
    Word *p = ibx_arg(items[2]);
    if (!p || ws_kind(p) != BK_SIMPLE) ibx_error(EN_DOMAIN, IBXL_RIGHT);
    if (ws_rank(p) != 1) ibx_error(EN_RANK, IBXL_RIGHT);
    if (ws_array_count(p) != 3) ibx_error(EN_LENGTH, IBXL_LENGTH);
    int type = ws_elem_type(p);
    int64_t v[3];
    for (int i = 0; i < 3; i++) {
        if (ibx_int_type(type)) {
            v[i] = ibx_int_at(p, i);
        } else if (type == ET_DOUBLE) {
            double x = reinterpret_cast<const double *>(ws_array_data(p))[i];
            if (!(x >= 0 && x < 9.2e18 && x == (double)(int64_t)x)) ibx_error(EN_DOMAIN, IBXL_RIGHT);
            v[i] = (int64_t)x;
        } else {
            ibx_error(EN_DOMAIN, IBXL_RIGHT);
        }
    }
    int64_t t = v[0], s = v[1], n = v[2];
    if (t < 0 || s < 0 || n < 0 || t > ws_array_count(target) - n || s > ws_array_count(source) - n)
        ibx_error(EN_INDEX, IBXL_INDEX);
    // The target changes where it stands only when the strand alone holds it; otherwise the
    // copy is made on a private copy, which is the result.
    slot_release(&Rslt());
    Rslt() = items[0];
    ws_add_ref(Rslt());
    if (!(ws_ptr(Rslt())[1] == 2 && a[1] == 1)) ws_unshare(&Rslt());
    source = ws_ptr(ws_array_data(ws_ptr(Rarg()))[1]);
    uint8_t *dst = ibx_bytes(ws_ptr(Rslt())) + (t >> 3);
    const uint8_t *src = ibx_bytes(source) + (s >> 3);
    bitfield_copy(dst, (int)(t & 7), src, (int)(s & 7), n);
}

// ---- 9006, 9007 ----

// The first of n bits equal to v, skipping whole bytes; n when there is none.
static int64_t find_bit_bytes(int64_t n, const uint8_t *d, int v) {
    uint8_t skip = v ? 0 : 0xFF;
    int64_t bytes = (n + 7) >> 3;
    for (int64_t i = 0; i < bytes; i++) {
        if (d[i] == skip) continue;
        int64_t at = i * 8 + LeadZeroTable[v ? d[i] : (uint8_t)~d[i]];
        return at < n ? at : n;
    }
    return n;
}

void ibx_first_bit(int32_t number) {
    Word *l = ibx_arg(Larg());
    if (!l) ibx_error(EN_SYNTAX, IBXL_NO_LEFT);
    if (ws_kind(l) != BK_SIMPLE) ibx_error(EN_DOMAIN, IBXL_LEFT);
    if (ws_rank(l) != 1) ibx_error(EN_RANK, IBXL_LEFT);
    if (ws_elem_type(l) != ET_BOOL) ibx_error(EN_DOMAIN, IBXL_LEFT);
    if (!ibx_is_shared(Rarg(), 0) && !ibx_is_shared(Rarg(), 1)) ibx_error(EN_DOMAIN, IBXL_RIGHT);
    int v = ibx_is_shared(Rarg(), 1);
    Word n = ws_array_count(l);
    int64_t at = number == 9006 ? bitvec_find_first(n, ibx_bytes(l), v, 0) : find_bit_bytes(n, ibx_bytes(l), v);
    ibx_result(ibx_count_scalar((uint64_t)(at + quad_io())));
}

// ---- 9013 ----

static void invert(const uint8_t *s, uint8_t *d, Word n) {
    Word bytes = (n + 7) >> 3, i = 0;
    for (; i + 8 <= bytes; i += 8) {
        uint64_t w;
        memcpy(&w, s + i, 8);
        w = ~w;
        memcpy(d + i, &w, 8);
    }
    for (; i < bytes; i++) d[i] = (uint8_t)~s[i];
    clear_padding(d, n);
}

void ibx_bool_not(int32_t) {
    Word *a = ibx_arg(Rarg());
    if (!a || ws_kind(a) != BK_SIMPLE || ws_elem_type(a) != ET_BOOL) ibx_error(EN_DOMAIN, IBXL_RIGHT);
    if (Larg() && !ibx_is_shared(Larg(), 0)) {
        slot_release(&Rslt());
        Rslt() = Rarg();
        Rarg() = 0;
        reg_ctx.regs[REG_RARG].acc = nullptr;
        ws_unshare(&Rslt());
        Word *r = ws_ptr(Rslt());
        invert(ibx_bytes(r), ibx_bytes(r), ws_array_count(r));
        return;
    }
    Word *r = ibx_alloc_shaped(ET_BOOL, ws_rank(a), a + 3);
    a = ws_ptr(Rarg());
    invert(ibx_bytes(a), ibx_bytes(r), ws_array_count(a));
    ibx_result(r);
}

// ---- 9014 ----

template <typename T> static void running_count(const uint8_t *s, T *d, Word n) {
    T c = 0;
    for (Word i = 0; i < n; i += 8) {
        const std::array<uint8_t, 8> &b = BitsOfByte[s[i >> 3]];
        for (Word k = 0; k < 8 && i + k < n; k++) d[i + k] = c = (T)(c + b[k]);
    }
}

void ibx_bool_running_count(int32_t) {
    if (Larg()) ibx_error(EN_SYNTAX, IBXL_LEFT);
    Word *a = ibx_arg(Rarg());
    if (!a || ws_kind(a) != BK_SIMPLE || ws_elem_type(a) != ET_BOOL) ibx_error(EN_DOMAIN, IBXL_RIGHT);
    if (ws_rank(a) != 1) ibx_error(EN_RANK, IBXL_RIGHT);
    Word n = ws_array_count(a);
    int type = n <= 127 ? ET_INT8 : n <= 32767 ? ET_INT16 : n <= 2147483647 ? ET_INT32 : ET_DOUBLE;
    Word *r = ws_alloc_array(type, 1, n);
    const uint8_t *s = ibx_bytes(ws_ptr(Rarg()));
    void *d = ws_array_data(r);
    switch (type) {
    case ET_INT8: running_count(s, static_cast<int8_t *>(d), n); break;
    case ET_INT16: running_count(s, static_cast<int16_t *>(d), n); break;
    case ET_INT32: running_count(s, static_cast<int32_t *>(d), n); break;
    default: running_count(s, static_cast<double *>(d), n); break;
    }
    ibx_result(r);
}

// ---- 9027 ----

// Entry k: the low k+1 bytes set.
static const uint64_t FirstBytesMask[8] = {
    0xFF, 0xFFFF, 0xFFFFFF, 0xFFFFFFFF, 0xFFFFFFFFFFull, 0xFFFFFFFFFFFFull, 0xFFFFFFFFFFFFFFull,
    ~0ull,
};

// Whether some of the n bits equals v.
static bool any_bit(Word n, const uint8_t *d, int v) {
    Word whole = n >> 6, i = 0;
    uint64_t skip = v ? 0 : ~0ull;
    for (; i < whole; i++) {
        uint64_t w;
        memcpy(&w, d + 8 * i, 8);
        if (w != skip) return true;
    }
    Word rest = n - 64 * whole;
    if (rest == 0) return false;
    // The last partial word: its whole bytes, then the last byte's high bits.
    uint64_t w = 0;
    Word bytes = (rest + 7) >> 3;
    memcpy(&w, d + 8 * whole, (size_t)bytes);
    uint64_t mask = FirstBytesMask[bytes - 1];
    if (rest & 7) mask &= ~((uint64_t)(0xFF >> (rest & 7)) << (8 * (bytes - 1)));
    return ((v ? w : ~w) & mask) != 0;
}

void ibx_bit_member(int32_t) {
    if (!Larg()) ibx_error(EN_SYNTAX, IBXL_NO_LEFT);
    Word *r = ibx_bool_vector(Rarg(), IBXL_RIGHT);
    int32_t v = ibx_small_scalar(Larg(), IBXL_LEFT);
    if (v != 0 && v != 1) ibx_error(EN_DOMAIN, IBXL_LEFT);
    ibx_shared_result(any_bit(ws_array_count(r), ibx_bytes(r), v));
}

// ---- 9028 ----

void ibx_bool_set_at(int32_t) {
    if (!Larg()) ibx_error(EN_SYNTAX, IBXL_NO_LEFT);
    Word *l = ibx_bool_vector(Larg(), IBXL_LEFT);
    Word *r = ibx_arg(Rarg());
    int type = r && ws_kind(r) == BK_SIMPLE ? ws_elem_type(r) : -1;
    if (type != ET_INT8 && type != ET_INT16) ibx_error(EN_DOMAIN, IBXL_RIGHT);
    ibx_check_in_place(Larg(), IBXL_IN_PLACE);
    l = ws_ptr(Larg());
    Word length = ws_array_count(l);
    int size = type == ET_INT8 ? 256 : 65536;
    static uint8_t scratch[65536 / 8];
    Word bytes = std::min<Word>((length + 7) >> 3, size / 8);
    memset(scratch, 0, (size_t)size / 8);
    memcpy(scratch, ibx_bytes(l), (size_t)bytes);
    r = ws_ptr(Rarg());
    const void *d = ws_array_data(r);
    for (Word i = 0, n = ws_array_count(r); i < n; i++) {
        unsigned p = type == ET_INT8 ? static_cast<const uint8_t *>(d)[i] : static_cast<const uint16_t *>(d)[i];
        if (p >= (unsigned)size / 2 || (Word)p >= length) ibx_error(EN_INDEX, IBXL_INDEX);
        scratch[p >> 3] |= (uint8_t)(0x80 >> (p & 7));
    }
    memcpy(ibx_bytes(l), scratch, (size_t)bytes);
    ibx_shared_result(1);
}

// ---- 9033 ----

// The nibble of a 32-bit word whose four bytes are each 0 or 1 (first byte the high bit), or
// -1 for any other word.
static int nibble_of(uint32_t w) {
    if (w & 0xFEFEFEFEu) return -1;
    return (int)((w & 1) << 3 | ((w >> 8) & 1) << 2 | ((w >> 16) & 1) << 1 | ((w >> 24) & 1));
}

void ibx_int8_to_bool(int32_t) {
    if (!Larg()) ibx_error(EN_SYNTAX, IBXL_NO_LEFT);
    int32_t method = ibx_small_scalar(Larg(), IBXL_LEFT);
    Word *a = ibx_arg(Rarg());
    int type = a && ws_kind(a) == BK_SIMPLE ? ws_elem_type(a) : -1;
    if (type != ET_INT8 && type != ET_BOOL) ibx_error(EN_DOMAIN, IBXL_RIGHT);
    Word n = ws_array_count(a);
    Word *r = ibx_alloc_shaped(ET_BOOL, ws_rank(a), a + 3);
    ibx_result(r);
    a = ws_ptr(Rarg());
    uint8_t *d = ibx_bytes(r);
    if (type == ET_BOOL) {  // a Boolean argument is int8 data of 0s and 1s already
        memcpy(d, ibx_bytes(a), (size_t)((n + 7) >> 3));
        return;
    }
    const uint8_t *s = ibx_bytes(a);
    bool ok = true;
    Word i = 0;
    for (; i + 8 <= n && ok; i += 8) {
        if (method == 0) {
            uint8_t b = 0;
            for (int k = 0; k < 8 && ok; k++) {
                ok = s[i + k] <= 1;
                b = (uint8_t)(b << 1 | s[i + k]);
            }
            d[i >> 3] = b;
        } else if (method == 1) {
            uint32_t w0, w1;
            memcpy(&w0, s + i, 4);
            memcpy(&w1, s + i + 4, 4);
            int hi = nibble_of(w0), lo = nibble_of(w1);
            ok = hi >= 0 && lo >= 0;
            d[i >> 3] = (uint8_t)(hi << 4 | lo);
        } else {
            ok = false;
        }
    }
    for (; i < n && ok; i++) {
        ok = s[i] <= 1;
        if (i % 8 == 0) d[i >> 3] = 0;
        d[i >> 3] |= (uint8_t)((s[i] & 1) << (7 - (i & 7)));
    }
    if (ok) return;
    // Not all 0s and 1s: the Boolean array goes before the copy is made.
    slot_release(&Rslt());
    Word *c = ws_alloc_array(ET_INT8, ws_rank(ws_ptr(Rarg())), n);
    a = ws_ptr(Rarg());
    memcpy(c + 3, a + 3, (size_t)ws_rank(a) * 8 + (size_t)n);
    ibx_result(c);
}
