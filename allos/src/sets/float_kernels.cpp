// The float kernels of the set primitives: one template over (operation, table type, probe
// type, variant) gives the 180 kernels of membership, index-of, union, intersection and without
// for the 18 pairs in which a double or a complex number meets a Boolean, small integer,
// double or complex side, and the 4 of unique on double and complex vectors;
// set_float_dispatch picks one by operation, pair code (16 × table type + probe type) and
// variant (exact when ⎕CT is 0).
//
// Every kernel takes or builds a FloatHashTable (float_hash.h), inserts the table argument
// (each value once, by its first occurrence), then looks up the probe items in order. A lookup
// walks every chain a tolerantly equal item can sit in and tests each slot with the linear
// scan's own equality, so the answers are those of the linear scan: membership and
// intersection any match, union and without no match, index-of the smallest matching index
// (chains are walked to their ends), unique a match among the earlier items of the argument.
// Items are read from the arrays in place and converted to double (a real item meeting a
// complex one becomes (x, 0)); −0 is +0 everywhere, also in the items written. A Boolean probe
// argument is searched at most once per value. Index-of and membership on one array on both
// sides build the table in the same pass as the lookups. Every kernel ends by clearing the
// floating-point flags its key arithmetic raised.
//
// Also their table and set_float_dispatch.
#include <array>
#include <utility>

#include "memory/convert.h"
#include "memory/regs.h"
#include "scalar/sf.h"
#include "sets/float_hash.h"
#include "sets/sets.h"
#include "kernels/fpx.h"

namespace {

struct Cx {
    double re, im;
};

template <int T>
inline Cx read_item(const uint8_t *d, int64_t i) {
    if constexpr (T == ET_BOOL) return {(double)((d[i >> 3] >> (7 - (i & 7))) & 1), 0};
    else if constexpr (T == ET_INT8) return {(double)reinterpret_cast<const int8_t *>(d)[i], 0};
    else if constexpr (T == ET_INT16) return {(double)reinterpret_cast<const int16_t *>(d)[i], 0};
    else if constexpr (T == ET_INT32) return {(double)reinterpret_cast<const int32_t *>(d)[i], 0};
    else if constexpr (T == ET_DOUBLE) {
        double x;
        memcpy(&x, d + i * 8, 8);
        return {fh_norm(x), 0};
    } else {
        double z[2];
        memcpy(z, d + i * 16, 16);
        return {fh_norm(z[0]), fh_norm(z[1])};
    }
}

inline uint8_t *array_bytes(Word v) { return reinterpret_cast<uint8_t *>(ws_array_data(ws_ptr(v))); }

// Writes probe item i (read as y) as result item k: in the result's own type for union, in the
// probe argument's type otherwise (a Boolean as a byte, or as a bit in a Boolean result).
template <int OP, int PT>
inline void append_item(uint8_t *z, int rtype, int64_t k, const uint8_t *p, int64_t i, Cx y) {
    if constexpr (OP == SETOP_UNION) {
        if (rtype == ET_COMPLEX) memcpy(z + k * 16, &y, 16);
        else memcpy(z + k * 8, &y.re, 8);
    } else if constexpr (PT == ET_BOOL) {
        if (rtype == ET_BOOL) {
            uint8_t bit = (uint8_t)(0x80 >> (k & 7));
            z[k >> 3] = y.re != 0 ? z[k >> 3] | bit : z[k >> 3] & ~bit;
        } else {
            z[k] = (uint8_t)(y.re != 0);
        }
    } else if constexpr (PT == ET_DOUBLE) {
        memcpy(z + k * 8, &y.re, 8);
    } else if constexpr (PT == ET_COMPLEX) {
        memcpy(z + k * 16, &y, 16);
    } else {
        constexpr int size = PT == ET_INT8 ? 1 : PT == ET_INT16 ? 2 : 4;
        memcpy(z + k * size, p + i * size, size);
    }
}

template <int OP, int TT, int PT, bool TOL>
int32_t float_kernel(int32_t build) {
    constexpr bool CX = TT == ET_COMPLEX || PT == ET_COMPLEX;
    constexpr bool UNIQUE = OP == SETOP_UNIQUE;
    FloatKeys keys{};
    if constexpr (TOL) float_keys_init(&keys);
    const double ct = set_ct;
    int64_t m = ProbeAcc.count, n = UNIQUE ? m : TableAcc.count;
    bool same = (OP == SETOP_MEMBER || OP == SETOP_INDEX_OF) && Larg() == Rarg();
    int64_t size;
    bool built = float_table_take(UNIQUE ? 1 : build, n, &size);
    bool single = UNIQUE || (same && built);
    uint64_t p = (uint64_t)size;
    // The data are located after the table's allocation, which may move them.
    int64_t *slots = set_table_data();
    const uint8_t *probe = array_bytes(Rarg()), *table = UNIQUE ? probe : array_bytes(Larg());
    uint8_t *z = array_bytes(Rslt());
    int rtype = ws_elem_type(ws_ptr(Rslt()));

    auto item = [&](int64_t j) { return read_item<UNIQUE ? PT : TT>(table, j); };
    auto match = [&](Cx t, Cx y) -> bool {
        if constexpr (!TOL) return t.re == y.re && t.im == y.im;
        else if constexpr (CX) return z_tolerant_equal(t.re, t.im, y.re, y.im, ct);
        else return dbl_tolerant_eq(t.re, y.re, ct);
    };
    auto own_hash = [&](Cx x) -> uint64_t {
        if constexpr (!TOL) return complex_key_hash(fh_bits(x.re), fh_bits(x.im), p);
        else if constexpr (CX) {
            uint64_t r, i;
            complex_insert_key(x.re, x.im, keys, &r, &i);
            return complex_key_hash(r, i, p);
        } else {
            return float_key_hash(fh_bits(x.re) & keys.mask, p);
        }
    };
    // Enters item i unless an exactly equal item is there; answers the index that holds it.
    auto insert = [&](int64_t i) -> int64_t {
        Cx x = item(i);
        for (uint64_t h = own_hash(x);; h = h + 1 == p ? 0 : h + 1) {
            int64_t s = slots[h];
            if (s < 0) {
                slots[h] = i;
                return i;
            }
            Cx t = item(s);
            if (t.re == x.re && t.im == x.im) return s;
        }
    };
    if (built && !single)
        for (int64_t i = 0; i < n; i++) insert(i);

    // The smallest index below limit of a table item matching y (any one when first), or −1.
    auto search = [&](Cx y, int64_t limit, bool first) -> int64_t {
        int64_t best = limit;
        auto walk = [&](uint64_t h) -> bool {
            for (;; h = h + 1 == p ? 0 : h + 1) {
                int64_t s = slots[h];
                if (s < 0) return false;
                if (s < best && match(item(s), y)) {
                    best = s;
                    if (first) return true;
                }
            }
        };
        if constexpr (!TOL) walk(own_hash(y));
        else if constexpr (CX)
            complex_probe_keys(y.re, y.im, keys, [&](uint64_t r, uint64_t i) { return walk(complex_key_hash(r, i, p)); });
        else
            double_probe_keys(y.re, keys, [&](uint64_t k) { return walk(float_key_hash(k, p)); });
        return best < limit ? best : -1;
    };

    int64_t count = OP == SETOP_UNION ? ResultAcc.count : 0;
    bool direct = OP == SETOP_INDEX_OF && rtype == ET_INT64;
    int64_t memo[2] = {-2, -2};  // a Boolean probe's answer per value
    for (int64_t i = 0; i < m; i++) {
        Cx y = read_item<PT>(probe, i);
        int64_t found;
        if constexpr (UNIQUE) {
            // Kept when no earlier item of the argument equals it.
            found = insert(i) != i ? 0 : TOL ? search(y, i, true) : -1;
        } else {
            int64_t *seen = PT == ET_BOOL ? &memo[y.re != 0] : nullptr;
            if (seen && *seen != -2) {
                found = *seen;
            } else {
                if (single) insert(i);
                found = search(y, single ? i + 1 : n, OP != SETOP_INDEX_OF);
                if (seen) *seen = found;
            }
        }
        if constexpr (OP == SETOP_MEMBER) {
            uint8_t bit = (uint8_t)(0x80 >> (i & 7));
            z[i >> 3] = found >= 0 ? z[i >> 3] | bit : z[i >> 3] & ~bit;
        } else if constexpr (OP == SETOP_INDEX_OF) {
            int64_t j = found >= 0 ? found : n;
            if (direct) reinterpret_cast<int64_t *>(z)[i] = j + set_index_origin;
            else index_write(j);
        } else if ((found >= 0) == (OP == SETOP_INTERSECTION)) {
            append_item<OP, PT>(z, rtype, count++, probe, i, y);
        }
    }
    if constexpr (OP != SETOP_MEMBER && OP != SETOP_INDEX_OF) ResultAcc.count = count;
    return fp_clear_exceptions();
}

constexpr int KernelCodes[18] = {37, 42, 53, 58, 69, 74, 81, 82, 83, 84, 85, 90, 161, 162, 163, 164, 165, 170};

constexpr std::array<int8_t, 256> build_code_index() {
    std::array<int8_t, 256> t{};
    for (auto &x : t) x = -1;
    for (int i = 0; i < 18; i++) t[KernelCodes[i]] = (int8_t)i;
    return t;
}
constexpr std::array<int8_t, 256> CodeIndex = build_code_index();

typedef int32_t (*FloatKernel)(int32_t build);
typedef std::array<std::array<FloatKernel, 2>, 18> KernelRow;

template <int OP, size_t... I>
constexpr KernelRow kernel_row(std::index_sequence<I...>) {
    return {{{float_kernel<OP, KernelCodes[I] / 16, KernelCodes[I] % 16, false>,
              float_kernel<OP, KernelCodes[I] / 16, KernelCodes[I] % 16, true>}...}};
}

// [operation][pair][variant: 0 exact, 1 tolerant].
constexpr std::array<KernelRow, 5> FloatKernelTable = {
    kernel_row<SETOP_MEMBER>(std::make_index_sequence<18>()),
    kernel_row<SETOP_INDEX_OF>(std::make_index_sequence<18>()),
    kernel_row<SETOP_UNION>(std::make_index_sequence<18>()),
    kernel_row<SETOP_INTERSECTION>(std::make_index_sequence<18>()),
    kernel_row<SETOP_WITHOUT>(std::make_index_sequence<18>()),
};

// Unique of doubles and of complex numbers: [complex][variant].
constexpr FloatKernel UniqueKernels[2][2] = {
    {float_kernel<SETOP_UNIQUE, ET_DOUBLE, ET_DOUBLE, false>, float_kernel<SETOP_UNIQUE, ET_DOUBLE, ET_DOUBLE, true>},
    {float_kernel<SETOP_UNIQUE, ET_COMPLEX, ET_COMPLEX, false>,
     float_kernel<SETOP_UNIQUE, ET_COMPLEX, ET_COMPLEX, true>},
};

}  // namespace

int32_t set_float_dispatch(int32_t op, int32_t table_type, int32_t probe_type, int32_t build) {
    int variant = !set_exact;
    if (op == SETOP_UNIQUE) {
        if (probe_type != ET_DOUBLE && probe_type != ET_COMPLEX) return 0;
        UniqueKernels[probe_type == ET_COMPLEX][variant](build);
        return 1;
    }
    if (op < 0 || op > SETOP_WITHOUT || table_type < 0 || probe_type < 0 || table_type > 15 || probe_type > 15)
        return 0;
    int k = CodeIndex[table_type * 16 + probe_type];
    if (k < 0) return 0;
    FloatKernelTable[op][k][variant](build);
    return 1;
}
