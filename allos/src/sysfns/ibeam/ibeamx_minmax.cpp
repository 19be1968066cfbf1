// Minimum, maximum and summing kernels (I-beams 9045, 9057-9060, 9079, 9090, 9120-9135):
// strategies of the reductions ⌊/ ⌈/ +/ on simple numeric vectors, side by side for timing.
//
// Plan: 9057 runs one template per element type in three strategies (two passes, one pass,
// pairs with three comparisons per two items); 9058 the maximum against the bitwise or of
// int32 items; 9059 a loop against a presence table of 256 or 65536 bytes; 9060 a 16-byte
// SSE4.1 loop above MinInt8WideThreshold (its last block overlaps items already seen, so it
// never reads past the vector) against a plain loop; 9090 minmax_scan over any rank; 9079
// expands each mask byte to eight byte masks and adds the selected int8 items in 16-bit lanes,
// 256 items per block; 9120-9135 count equal int32 positions by index or by pointer; 9045 sums
// 16-item blocks from a chosen or 64-byte-aligned start.
#include "sysfns/ibeam/ibeamx.h"

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "err.h"
#include "kernels/cpuid.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "search/minmax.h"

static const char IBEAMX_MINMAX_SOURCE_X[] = "ibeamx";

uint64_t MinInt8WideThreshold = ~0ull;

void ibx_min_int8_threshold_init() {
    MinInt8WideThreshold = cpu_features().leaf1_ecx & CPU1C_SSE41 ? 15 : ~0ull;
}

// The one-item selector of 9057 (int8, or the shared Boolean 0 and 1): DOMAIN ERROR for
// another type, RANK ERROR when not a scalar.
static int32_t strategy_scalar(Word v) {
    Word *a = ibx_simple(v);
    if (!a || (ws_elem_type(a) != ET_INT8 && ws_elem_type(a) != ET_BOOL)) ibx_error(EN_DOMAIN, IBXL_LEFT);
    if (ws_rank(a) != 0) ibx_error(EN_RANK, IBXL_LEFT);
    return (int32_t)ibx_int_at(a, 0);
}

// ---- 9057 ----

template <typename T> static void min_max_by(int strategy, const T *x, Word n, T *out) {
    T lo = x[0], hi = x[0];
    if (strategy == 0) {
        for (Word i = 1; i < n; i++) lo = x[i] < lo ? x[i] : lo;
        for (Word i = 1; i < n; i++) hi = x[i] > hi ? x[i] : hi;
    } else if (strategy == 1) {
        for (Word i = 1; i < n; i++) {
            lo = x[i] < lo ? x[i] : lo;
            hi = x[i] > hi ? x[i] : hi;
        }
    } else {
        Word i = 1;
        for (; i + 1 < n; i += 2) {
            T a = x[i], b = x[i + 1];
            if (b < a) std::swap(a, b);
            lo = a < lo ? a : lo;
            hi = b > hi ? b : hi;
        }
        if (i < n) {
            lo = x[i] < lo ? x[i] : lo;
            hi = x[i] > hi ? x[i] : hi;
        }
    }
    out[0] = lo, out[1] = hi;
}

void ibx_min_max_variants(int32_t) {
    if (!Larg()) ibx_error(EN_SYNTAX, IBXL_NO_LEFT);
    int32_t strategy = strategy_scalar(Larg());
    Word *r = ibx_arg(Rarg());
    if (!r || ws_rank(r) != 1) ibx_error(EN_RANK, IBXL_RIGHT);
    Word n = ws_array_count(r);
    if (n == 0) ibx_error(EN_LENGTH, IBXL_LENGTH);
    int type = ws_kind(r) == BK_SIMPLE ? ws_elem_type(r) : -1;
    if (strategy < 0 || strategy > 2 || (type != ET_INT8 && type != ET_INT16 && type != ET_INT32 && type != ET_DOUBLE))
        ibx_error(EN_DOMAIN, IBXL_SELECTOR);
    Word *z = ws_alloc_array(type, 1, 2);
    const void *x = ws_array_data(ws_ptr(Rarg()));
    void *out = ws_array_data(z);
    switch (type) {
    case ET_INT8: min_max_by(strategy, static_cast<const int8_t *>(x), n, static_cast<int8_t *>(out)); break;
    case ET_INT16: min_max_by(strategy, static_cast<const int16_t *>(x), n, static_cast<int16_t *>(out)); break;
    case ET_INT32: min_max_by(strategy, static_cast<const int32_t *>(x), n, static_cast<int32_t *>(out)); break;
    default: min_max_by(strategy, static_cast<const double *>(x), n, static_cast<double *>(out)); break;
    }
    ibx_result(z);
}

// ---- 9058 ----

// 0, 1 or 2 when v is the very block a literal of that value gives, else -1.
static int shared_small(Word v) {
    if (ibx_is_shared(v, 0)) return 0;
    if (ibx_is_shared(v, 1)) return 1;
    Word cache = reg_ctx.smallint_cache;
    if ((uint64_t)cache >= SMALL_CODE_LIMIT && v)
        for (int32_t k = 0; k <= 2; k++)
            if (k >= reg_ctx.cache_lo && k <= reg_ctx.cache_hi && ws_array_data(ws_ptr(cache))[k - reg_ctx.cache_lo] == v)
                return k;
    return -1;
}

void ibx_max_or_bits(int32_t) {
    if (!Larg()) ibx_error(EN_SYNTAX, IBXL_NO_LEFT);
    int how = shared_small(Larg());
    if (how < 0) ibx_error(EN_DOMAIN, IBXL_LEFT);
    Word *r = ibx_arg(Rarg());
    if (!r || ws_rank(r) != 1) ibx_error(EN_RANK, IBXL_RIGHT);
    if (ws_kind(r) != BK_SIMPLE || ws_elem_type(r) != ET_INT32) ibx_error(EN_DOMAIN, IBXL_RIGHT);
    Word n = ws_array_count(r);
    if (n == 0) ibx_error(EN_LENGTH, IBXL_LENGTH);
    const int32_t *x = reinterpret_cast<const int32_t *>(ws_array_data(r));
    int32_t v = x[0];
    if (how == 0)
        for (Word i = 1; i < n; i++) v = std::max(v, x[i]);
    else
        for (Word i = 1; i < n; i++) v |= x[i];
    ibx_result(pk_int_scalar(v));
}

// ---- 9059 ----

template <typename T> static T min_by_table(const T *x, Word n, uint8_t *table) {
    const int bias = sizeof(T) == 1 ? 128 : 32768;
    memset(table, 0, sizeof(T) == 1 ? 256 : 65536);
    for (Word i = 0; i < n; i++) table[x[i] + bias] = 1;
    return (T)(static_cast<const uint8_t *>(memchr(table, 1, sizeof(T) == 1 ? 256 : 65536)) - table - bias);
}

void ibx_min_small(int32_t) {
    int by_table = ibx_shared_selector(Larg(), IBXL_LEFT);
    Word *r = ibx_arg(Rarg());
    if (!r || ws_rank(r) != 1) ibx_error(EN_RANK, IBXL_RIGHT);
    int type = ws_kind(r) == BK_SIMPLE ? ws_elem_type(r) : -1;
    if (type != ET_INT8 && type != ET_INT16) ibx_error(EN_DOMAIN, IBXL_RIGHT);
    Word n = ws_array_count(r);
    if (n == 0) ibx_error(EN_LENGTH, IBXL_LENGTH);
    Word *z = ws_alloc_array(type, 0, 1);
    ibx_result(z);
    uint8_t *table = by_table ? reinterpret_cast<uint8_t *>(ws_array_data(ibx_scratch(ET_INT8, type == ET_INT8 ? 256 : 65536))) : nullptr;
    const void *x = ws_array_data(ws_ptr(Rarg()));
    void *out = ws_array_data(ws_ptr(Rslt()));
    if (type == ET_INT8) {
        const int8_t *v = static_cast<const int8_t *>(x);
        *static_cast<int8_t *>(out) = by_table ? min_by_table(v, n, table) : *std::min_element(v, v + n);
    } else {
        const int16_t *v = static_cast<const int16_t *>(x);
        *static_cast<int16_t *>(out) = by_table ? min_by_table(v, n, table) : *std::min_element(v, v + n);
    }
    ibx_scratch_release();
}

// ---- 9060 ----

// The minimum of n > 15 int8 items, 16 at a time; the last block is the 16 bytes that end at
// the last item.
__attribute__((target("sse4.1"))) static int8_t min_int8_wide(const int8_t *x, Word n) {
    __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i *>(x));
    Word i = 16;
    for (; i + 16 <= n; i += 16) m = _mm_min_epi8(m, _mm_loadu_si128(reinterpret_cast<const __m128i *>(x + i)));
    if (i < n) m = _mm_min_epi8(m, _mm_loadu_si128(reinterpret_cast<const __m128i *>(x + n - 16)));
    m = _mm_min_epi8(m, _mm_srli_si128(m, 8));
    m = _mm_min_epi8(m, _mm_srli_si128(m, 4));
    m = _mm_min_epi8(m, _mm_srli_si128(m, 2));
    m = _mm_min_epi8(m, _mm_srli_si128(m, 1));
    return (int8_t)_mm_cvtsi128_si32(m);
}

void ibx_min_int8(int32_t) {
    if (Larg()) err_raise(EN_SYNTAX, 24, 0, IBEAMX_MINMAX_SOURCE_X, IBXL_LEFT);
    Word *r = ibx_simple(Rarg());
    if (!r || ws_elem_type(r) != ET_INT8) ibx_error(EN_DOMAIN, IBXL_RIGHT);
    if (ws_rank(r) != 1) ibx_error(EN_RANK, IBXL_RIGHT);
    Word n = ws_array_count(r);
    if (n == 0) ibx_error(EN_DOMAIN, IBXL_LENGTH);
    const int8_t *x = reinterpret_cast<const int8_t *>(ws_array_data(r));
    // The threshold is 15 only where SSE4.1 is reported; the feature words are asked again so
    // that a threshold set on another machine's word cannot run the instruction here.
    bool wide = (uint64_t)n > MinInt8WideThreshold && n >= 16 && (cpu_features().leaf1_ecx & CPU1C_SSE41);
    int8_t v = wide ? min_int8_wide(x, n) : *std::min_element(x, x + n);
    ibx_result(pk_int_scalar(v));
}

// ---- 9090 ----

void ibx_min_max(int32_t) {
    if (Larg()) ibx_error(EN_SYNTAX, IBXL_LEFT);
    Word *r = ibx_arg(Rarg());
    if (!r) ibx_error(EN_DOMAIN, IBXL_RIGHT);
    Word n = ws_array_count(r);
    if (n == 0) ibx_error(EN_LENGTH, IBXL_LENGTH);
    if (!ibx_numeric(r)) ibx_error(EN_DOMAIN, IBXL_RIGHT);
    int type = ws_elem_type(r), size = ElementTypeInfoTable[type].size;
    if (size != 1 && size != 2 && size != 4 && size != 8) ibx_error(EN_DOMAIN, IBXL_RIGHT);
    Word *z = ws_alloc_array(type, 1, 2);
    const void *x = ws_array_data(ws_ptr(Rarg()));
    uint8_t *out = reinterpret_cast<uint8_t *>(ws_array_data(z));
    if (type == ET_INT64) {
        const int64_t *v = static_cast<const int64_t *>(x);
        auto [lo, hi] = std::minmax_element(v, v + n);
        memcpy(out, lo, 8);
        memcpy(out + 8, hi, 8);
    } else {
        minmax_scan(type, n, x, out, out + size);
    }
    ibx_result(z);
}

// ---- 9079 ----

// Entry b: for k = 0 … 7, byte k is 0xFF when bit 7 − k of b is 1.
static const std::array<uint64_t, 256> BitExpandTable = [] {
    std::array<uint64_t, 256> t{};
    for (int b = 0; b < 256; b++)
        for (int k = 0; k < 8; k++)
            if (b >> (7 - k) & 1) t[b] |= (uint64_t)0xFF << (8 * k);
    return t;
}();

void ibx_masked_sum_int8(int32_t) {
    Word *l = ibx_simple(Larg());
    if (!l || ws_elem_type(l) != ET_BOOL || ws_rank(l) != 1) ibx_error(EN_NONCE, IBXL_LEFT);
    Word *r = ibx_simple(Rarg());
    if (!r || ws_elem_type(r) != ET_INT8 || ws_rank(r) != 1) ibx_error(EN_NONCE, IBXL_RIGHT);
    Word n = ws_array_count(r);
    if (n != ws_array_count(l)) ibx_error(EN_LENGTH, IBXL_LENGTH);
    if (n > ((Word)1 << 56) - 1) ibx_error(EN_LIMIT, IBXL_LIMIT);
    if (n % 8) ibx_error(EN_NONCE, IBXL_LENGTH);
    const uint8_t *mask = reinterpret_cast<const uint8_t *>(ws_array_data(l));
    const int8_t *x = reinterpret_cast<const int8_t *>(ws_array_data(r));
    int64_t total = 0;
    for (Word at = 0; at < n; at += 256) {
        int16_t lanes[8] = {};
        Word end = std::min(n, at + 256);
        for (Word i = at; i < end; i += 8) {
            uint64_t w;
            memcpy(&w, x + i, 8);
            w &= BitExpandTable[mask[i >> 3]];
            int8_t b[8];
            memcpy(b, &w, 8);
            for (int k = 0; k < 8; k++) lanes[k] = (int16_t)(lanes[k] + b[k]);
        }
        for (int k = 0; k < 8; k++) total += lanes[k];
    }
    ibx_result(pk_float_scalar((double)total));
}

// ---- 9120-9135 ----

void ibx_count_equal(int32_t number) {
    if (!Larg()) ibx_error(EN_SYNTAX, IBXL_NO_LEFT);
    Word *l = ibx_arg(Larg()), *r = ibx_arg(Rarg());
    if (!l || !r || ws_rank(l) != 1 || ws_rank(r) != 1) ibx_error(EN_RANK, IBXL_RIGHT);
    if (!ibx_simple(Larg()) || !ibx_simple(Rarg()) || ws_elem_type(l) != ET_INT32 || ws_elem_type(r) != ET_INT32)
        ibx_error(EN_DOMAIN, IBXL_RIGHT);
    Word n = ws_array_count(l);
    if (n != ws_array_count(r)) ibx_error(EN_LENGTH, IBXL_LENGTH);
    if (n > 2147483647) ibx_error(EN_LIMIT, IBXL_LIMIT);
    const int32_t *x = reinterpret_cast<const int32_t *>(ws_array_data(l));
    const int32_t *y = reinterpret_cast<const int32_t *>(ws_array_data(r));
    int32_t count = 0;
    if (number < 9130) {
        for (Word i = 0; i < n; i++) count += x[i] == y[i];
    } else {
        for (const int32_t *end = x + n; x < end; x++, y++) count += *x == *y;
    }
    ibx_result(ibx_int32_scalar(count));
}

// ---- 9045 ----

void ibx_block_sums(int32_t) {
    if (!Larg()) ibx_error(EN_SYNTAX, IBXL_NO_LEFT);
    int32_t offset = ibx_small_scalar(Larg(), IBXL_LEFT);
    if (offset < 0 || offset > 15) ibx_error(EN_LIMIT, IBXL_LEFT);
    Word *r = ibx_arg(Rarg());
    if (!r || ws_rank(r) != 1) ibx_error(EN_RANK, IBXL_RIGHT);
    if (ws_kind(r) != BK_SIMPLE || ws_elem_type(r) != ET_INT32) ibx_error(EN_DOMAIN, IBXL_RIGHT);
    Word n = ws_array_count(r);
    if (n < 256) ibx_error(EN_LIMIT, IBXL_LENGTH);
    Word blocks = n / 16 - 4;
    Word *z = ws_alloc_array(ET_INT32, 1, blocks);
    const uint32_t *x = reinterpret_cast<const uint32_t *>(ws_array_data(ws_ptr(Rarg())));
    Word start = offset ? offset : (Word)((64 - (reinterpret_cast<uintptr_t>(x) & 63)) & 63) / 4;
    uint32_t *out = reinterpret_cast<uint32_t *>(ws_array_data(z));
    for (Word b = 0; b < blocks; b++) {
        uint32_t s = 0;
        for (int k = 0; k < 16; k++) s += x[start + 16 * b + k];
        out[b] = s;
    }
    ibx_result(z);
}
