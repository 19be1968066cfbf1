// Tolerant hashing of doubles and complex numbers: the key mask, the table sizes and the
// taking or building of a FloatHashTable (the keys themselves are inline in float_hash.h).
//
// Routines: SetTableSizes, float_hash_mask, float_keys_init, float_table_size, float_table_take (a
// kept table reused under its own tolerance, else a new one).
#include "sets/float_hash.h"

#include "memory/regs.h"
#include "sets/sets.h"

// The smallest prime above 2^max(k, 10).
constinit const int64_t SetTableSizes[62] = {
    1031, 1031, 1031, 1031, 1031, 1031, 1031, 1031, 1031, 1031, 1031, 2053, 4099, 8209, 16411,
    32771, 65537, 131101, 262147, 524309, 1048583, 2097169, 4194319, 8388617, 16777259, 33554467,
    67108879, 134217757, 268435459, 536870923, 1073741827, 2147483659, 4294967311, 8589934609,
    17179869209, 34359738421, 68719476767, 137438953481, 274877906951, 549755813911,
    1099511627791, 2199023255579, 4398046511119, 8796093022237, 17592186044423, 35184372088891,
    70368744177679, 140737488355333, 281474976710677, 562949953421381, 1125899906842679,
    2251799813685269, 4503599627370517, 9007199254740997, 18014398509482143, 36028797018963971,
    72057594037928017, 144115188075855881, 288230376151711813, 576460752303423619,
    1152921504606847009, 2305843009213693967,
};

// ⌈log2 x⌉ for x > 0.
static int ceil_log2(double x) {
    int e;
    double m = std::frexp(x, &e);
    return m == 0.5 ? e - 1 : e;
}

// The low bits that a relative change by ⎕CT can reach around π stay clear. The tolerance
// interval of a double with a mantissa near 2 can be wider than that, so at least
// ⌈log2(⎕CT × 2^54)⌉ + 1 low bits are cleared: every bin is then wider than the interval,
// which thus meets two bins at most.
uint64_t float_hash_mask() {
    const double pi = 3.141592653589793;
    double c = 1 - set_ct, a = c * pi, b = pi / c;
    uint64_t agree = ~((fh_bits(a) ^ fh_bits(pi)) | (fh_bits(b) ^ fh_bits(pi)));
    int keep = agree == ~(uint64_t)0 ? 64 : __builtin_clzll(~agree);
    int clear = 64 - keep;
    if (set_ct > 0) {
        int wide = ceil_log2(set_ct * 18014398509481984.0) + 1;  // × 2^54
        if (wide > clear) clear = wide;
    }
    if (clear >= 64) return 0;
    return ~(uint64_t)0 << clear;
}

void float_keys_init(FloatKeys *k) {
    k->mask = float_hash_mask();
    k->step = k->mask ? k->mask & (~k->mask + 1) : 0;
    k->c = 1 - set_ct;
    k->r = 1 / k->c;
    k->e0 = set_ct * 1.4143;
    k->g = k->e0 > 0 ? ceil_log2(4 * k->e0) : 0;
}

int64_t float_table_size(int64_t n) {
    int b = n > 0 ? 64 - __builtin_clzll((uint64_t)(2 * n)) : 0;
    return SetTableSizes[b < 61 ? b : 61];
}

// A kept table serves when it is a float table built under the present tolerance.
static bool table_valid(Word t, int64_t *p) {
    if ((uint64_t)t < SMALL_CODE_LIMIT) return false;
    Word *a = ws_ptr(t);
    if (ws_kind(a) != BK_SIMPLE || ws_elem_type(a) != ET_INT64 || ws_rank(a) != 1) return false;
    int64_t len = a[3], slots = len - 2;
    if (slots <= 0 || slots % 2 == 0) return false;
    const int64_t *d = reinterpret_cast<const int64_t *>(ws_array_data(a));
    if (d[len - 1] != FLOAT_TABLE_TAG || fh_double((uint64_t)d[len - 2]) != set_ct) return false;
    *p = slots;
    return true;
}

bool float_table_take(int32_t build, int64_t n, int64_t *p) {
    RegSlot &slot = reg_ctx.regs[SET_TABLE_REG];
    if (!build) {
        if (table_valid(slot.value, p)) return false;
        slot.acc = nullptr;
        slot_release(&slot.value);
    }
    int64_t size = float_table_size(n);
    set_table_fill(size + 2);
    int64_t *d = set_table_data();
    d[size] = (int64_t)fh_bits(set_ct);
    d[size + 1] = FLOAT_TABLE_TAG;
    *p = size;
    return true;
}
