// The fast paths of index-of that the engine tries before its strategies (X, a vector, in Larg;
// Y in Rarg; both prepared by the entry): answers by direct tables, without hashing.
//
// Plan, by (type of X, type of Y):
//  - int8, int16, char8, char16 among their own class: fewer than 10 probes by a scan of X for
//    each (set_index_few), else a first-position table of 256 (both 1-byte) or 65,536 entries
//    holding the answers themselves (set_index_direct). Below 5000 probes a 65,536-entry table
//    is not cleared: each entry is checked against X on use (verifying mode); X⍳X never needs
//    the clearing either.
//  - int32 against int8 or int16 probes (more than 5 probes, and more than 2000 on a side): a
//    table over the probe type's whole range (set_index_int32_table).
//  - a Boolean Y: the first 0 and the first 1 of X, looked up only for the values Y holds, then
//    Y's shape filled, Y itself, its negation, or the two answers selected by Y
//    (set_index_bool).
//  - an integer side against a double side: each double rounded to its nearest integer and
//    looked up among the integers, in a direct table over their range or, for int32 of a wide
//    range, an open-addressing table of integer keys (set_index_int_float_range, _hash);
//    either declines below 6 items on a side.
// The tables live in SetTableSlot and are released before return (an error unwinding
// releases the register). Results take the narrowest of int8, int16, int32 and double that
// holds the not-found index m = ⎕IO + ≢X (Boolean where only 0 and 1 occur).
//
// Routines: set_index_small_items (first-position tables), set_index_int32_table (an int32 table
// against small probes), set_index_bool (a Boolean probe argument), integers against doubles
// (set_int_range, set_index_int_float_range, set_index_int_float_hash).
#include <cmath>
#include <cstring>
#include <type_traits>

#include "core/parseint.h"
#include "memory/bits.h"
#include "memory/convert.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/util.h"
#include "search/minmax.h"
#include "sets/sets.h"
#include "sysfns/sysvar.h"

// ---- Results ----

// The narrowest index type for values up to m.
static int index_type_for(int64_t m) {
    return m <= 127 ? ET_INT8 : m <= 32767 ? ET_INT16 : m <= INT32_MAX ? ET_INT32 : ET_DOUBLE;
}

template <typename R> static R *index_fast_data_of(Word v) { return reinterpret_cast<R *>(ws_array_data(ws_ptr(v))); }

// A new array of Y's rank and shape and the given type into Rslt (what it held released).
static Word *result_like_y(int type) {
    slot_release(&Rslt());
    Word *y = ws_ptr(Rarg());
    int rank = ws_rank(y);
    Word *z = ws_alloc_array(type, rank, ws_array_count(y));
    y = ws_ptr(Rarg());
    for (int k = 0; k < rank; k++) z[3 + k] = y[3 + k];
    Rslt() = ws_word(z);
    return z;
}

// The Boolean data of an array: its used bits copied, the bits after the last item cleared.
static void bool_finish(Word *z, int64_t n) {
    if (n % 8) reinterpret_cast<uint8_t *>(ws_array_data(z))[n / 8] &= (uint8_t)(0xFF00 >> (n % 8));
}

// Y's shape filled with v.
static void fill_result(int64_t v) {
    int type = v <= 1 ? ET_BOOL : index_type_for(v);
    Word *z = result_like_y(type);
    int64_t n = ws_array_count(z);
    void *d = ws_array_data(z);
    switch (type) {
    case ET_BOOL:
        memset(d, v ? 0xFF : 0, (size_t)(n + 7) / 8);
        bool_finish(z, n);
        break;
    case ET_INT8: memset(d, (int)v, (size_t)n); break;
    case ET_INT16: for (int64_t i = 0; i < n; i++) static_cast<int16_t *>(d)[i] = (int16_t)v; break;
    case ET_INT32: for (int64_t i = 0; i < n; i++) static_cast<int32_t *>(d)[i] = (int32_t)v; break;
    default: for (int64_t i = 0; i < n; i++) static_cast<double *>(d)[i] = (double)v; break;
    }
}

// Y itself as the result.
static void result_is_y() {
    slot_release(&Rslt());
    Rslt() = Rarg();
    ws_add_ref(Rslt());
}

// The double ⎕CT of the current space (⎕DCT is not consulted).
static double double_ct() {
    Word ct = *sysvar_cell(SVN_CT);
    return pi_is_block(ct) ? pk_item_as_double(ws_ptr(ct), 0, 1e-14) : 1e-14;
}

// ---- Direct index-of of 1- and 2-byte items ----

// Writes f(i) for each item i of Y into the result data by the result's element type.
template <typename F> static void write_indices(Word *z, int64_t n, F f) {
    void *d = ws_array_data(z);
    switch (ws_elem_type(z)) {
    case ET_INT8: for (int64_t i = 0; i < n; i++) static_cast<int8_t *>(d)[i] = (int8_t)f(i); break;
    case ET_INT16: for (int64_t i = 0; i < n; i++) static_cast<int16_t *>(d)[i] = (int16_t)f(i); break;
    case ET_INT32: for (int64_t i = 0; i < n; i++) static_cast<int32_t *>(d)[i] = (int32_t)f(i); break;
    default: for (int64_t i = 0; i < n; i++) static_cast<double *>(d)[i] = (double)f(i); break;
    }
}

template <typename X, typename Y> static void index_few(int o) {
    Word *z = ws_ptr(Rslt());
    const X *x = index_fast_data_of<X>(Larg());
    const Y *y = index_fast_data_of<Y>(Rarg());
    int64_t nx = (int64_t)ws_ptr(Larg())[3], m = o + nx;
    write_indices(z, ws_array_count(z), [&](int64_t i) {
        for (int64_t j = 0; j < nx; j++)
            if ((int)x[j] == (int)y[i]) return o + j;
        return m;
    });
}

// The first-position table: entries of the result type R, T of them, indexed by value + bias.
template <typename X, typename Y, typename R> static void index_direct_typed(int o, bool lazy) {
    constexpr bool ONE = sizeof(X) == 1 && sizeof(Y) == 1;
    constexpr int64_t T = ONE ? 256 : 65536;
    constexpr int BIAS = std::is_signed_v<X> && sizeof(X) != sizeof(Y) ? 32768 : 0;
    auto entry = [](int v) -> int64_t {
        if constexpr (BIAS) return v + BIAS;
        else if constexpr (ONE) return (uint8_t)v;
        else return (uint16_t)v;
    };
    bool same = Larg() == Rarg();
    bool verify = lazy && !same;
    Word *t = ws_alloc_array(ws_elem_type(ws_ptr(Rslt())), 1, T);
    reg_ctx.regs[SET_TABLE_REG] = RegSlot{ws_word(t), 0, nullptr};
    R *e = reinterpret_cast<R *>(ws_array_data(t));
    const X *x = index_fast_data_of<X>(Larg());
    const Y *y = index_fast_data_of<Y>(Rarg());
    int64_t nx = (int64_t)ws_ptr(Larg())[3], m = o + nx;
    if (!same && !lazy)
        for (int64_t i = 0; i < T; i++) e[i] = (R)m;
    for (int64_t i = nx - 1; i >= 0; i--) e[entry(x[i])] = (R)(verify ? i : o + i);
    Word *z = ws_ptr(Rslt());
    int64_t ny = ws_array_count(z);
    R *out = reinterpret_cast<R *>(ws_array_data(z));
    if (verify) {
        using U = std::make_unsigned_t<R>;
        for (int64_t i = 0; i < ny; i++) {
            uint64_t k = (U)e[entry(y[i])];
            out[i] = (R)(k < (uint64_t)nx && (int)x[k] == (int)y[i] ? o + (int64_t)k : m);
        }
    } else {
        for (int64_t i = 0; i < ny; i++) out[i] = e[entry(y[i])];
    }
    slot_release(&reg_ctx.regs[SET_TABLE_REG].value);
}

template <typename X, typename Y> static void index_fast_index_direct(int o, bool lazy) {
    switch (ws_elem_type(ws_ptr(Rslt()))) {
    case ET_INT8: index_direct_typed<X, Y, int8_t>(o, lazy); break;
    case ET_INT16: index_direct_typed<X, Y, int16_t>(o, lazy); break;
    default: index_direct_typed<X, Y, int32_t>(o, lazy); break;
    }
}

struct DirectIndexKernels {
    void (*few)(int o);
    void (*direct)(int o, bool lazy);
};
template <typename X, typename Y> constexpr DirectIndexKernels direct_index_pair() {
    return {index_few<X, Y>, index_fast_index_direct<X, Y>};
}
// [X kind][Y kind], kinds 0 int8, 1 int16, 2 char8, 3 char16; the mixed classes have none.
static const DirectIndexKernels DirectIndexTable[4][4] = {
    {direct_index_pair<int8_t, int8_t>(), direct_index_pair<int8_t, int16_t>(), {}, {}},
    {direct_index_pair<int16_t, int8_t>(), direct_index_pair<int16_t, int16_t>(), {}, {}},
    {{}, {}, direct_index_pair<uint8_t, uint8_t>(), direct_index_pair<uint8_t, uint16_t>()},
    {{}, {}, direct_index_pair<uint16_t, uint8_t>(), direct_index_pair<uint16_t, uint16_t>()},
};

static int index_kind(int type) {
    switch (type) {
    case ET_INT8: return 0;
    case ET_INT16: return 1;
    case ET_CHAR8: return 2;
    case ET_CHAR16: return 3;
    default: return -1;
    }
}

int set_index_small_items(int64_t nx, int64_t ny) {
    int kx = index_kind(TableAcc.elem_type), ky = index_kind(ProbeAcc.elem_type);
    if (kx < 0 || ky < 0 || !DirectIndexTable[kx][ky].few) return 0;
    int rt = ws_elem_type(ws_ptr(Rslt()));
    if (nx + set_index_origin > INT32_MAX || !(rt == ET_INT8 || rt == ET_INT16 || rt == ET_INT32)) return 0;
    const DirectIndexKernels &k = DirectIndexTable[kx][ky];
    if (ny < 10) k.few(set_index_origin);
    else k.direct(set_index_origin, kx % 2 + ky % 2 > 0 && ny < 5000);
    return 1;
}

// X int32, Y int8 or int16: a table over Y's whole range.
template <typename Y, typename R> static void int32_table_typed(int64_t o, int64_t m) {
    constexpr int64_t LOW = std::is_same_v<Y, int8_t> ? -128 : -32768, T = -2 * LOW;
    Word *t = ws_alloc_array(ws_elem_type(ws_ptr(Rslt())), 1, T);
    reg_ctx.regs[SET_TABLE_REG] = RegSlot{ws_word(t), 0, nullptr};
    R *e = reinterpret_cast<R *>(ws_array_data(t));
    for (int64_t i = 0; i < T; i++) e[i] = (R)m;
    const int32_t *x = index_fast_data_of<int32_t>(Larg());
    for (int64_t i = (int64_t)ws_ptr(Larg())[3] - 1; i >= 0; i--)
        if (x[i] >= LOW && x[i] < LOW + T) e[x[i] - LOW] = (R)(o + i);
    Word *z = ws_ptr(Rslt());
    const Y *y = index_fast_data_of<Y>(Rarg());
    R *out = reinterpret_cast<R *>(ws_array_data(z));
    for (int64_t i = 0, n = ws_array_count(z); i < n; i++) out[i] = e[y[i] - LOW];
    slot_release(&reg_ctx.regs[SET_TABLE_REG].value);
}

template <typename Y> static void int32_table(int64_t o, int64_t m) {
    switch (ws_elem_type(ws_ptr(Rslt()))) {
    case ET_INT8: int32_table_typed<Y, int8_t>(o, m); break;
    case ET_INT16: int32_table_typed<Y, int16_t>(o, m); break;
    case ET_INT32: int32_table_typed<Y, int32_t>(o, m); break;
    default: int32_table_typed<Y, double>(o, m); break;
    }
}

int set_index_int32_table() {
    int64_t o = set_index_origin, nx = (int64_t)ws_ptr(Larg())[3], m = o + nx;
    if (nx == 0) {
        fill_result(o);
        return 1;
    }
    if (ws_array_count(ws_ptr(Rarg())) == 0) {
        result_is_y();
        return 1;
    }
    result_like_y(index_type_for(m));
    if (ws_elem_type(ws_ptr(Rarg())) == ET_INT8) int32_table<int8_t>(o, m);
    else int32_table<int16_t>(o, m);
    return 1;
}

// ---- A Boolean Y ----

// o plus the position of the first item of X equal to b, or m.
template <typename X> static int64_t first_of(int b, double ct) {
    const X *x = index_fast_data_of<X>(Larg());
    int64_t n = (int64_t)ws_ptr(Larg())[3];
    for (int64_t i = 0; i < n; i++) {
        if constexpr (std::is_same_v<X, double>) {
            double w = x[i];
            if (b == 0 ? w == 0 : ct == 0 ? w == 1 : w >= 1 - ct && w <= 1 / (1 - ct)) return i;
        } else if (x[i] == b) {
            return i;
        }
    }
    return n;
}

static int64_t first_of_type(int type, int b) {
    switch (type) {
    case ET_INT8: return first_of<int8_t>(b, 0);
    case ET_INT16: return first_of<int16_t>(b, 0);
    case ET_INT32: return first_of<int32_t>(b, 0);
    default: return first_of<double>(b, double_ct());
    }
}

int set_index_bool() {
    int64_t o = set_index_origin, nx = (int64_t)ws_ptr(Larg())[3];
    Word *y = ws_ptr(Rarg());
    int64_t ny = ws_array_count(y);
    if (nx == 0) {
        fill_result(o);
        return 1;
    }
    if (ny == 0) {
        result_is_y();
        return 1;
    }
    const uint8_t *bits = reinterpret_cast<const uint8_t *>(ws_array_data(y));
    bool has0 = bitvec_find_first(ny, bits, 0, 0) < ny, has1 = bitvec_find_first(ny, bits, 1, 0) < ny;
    int type = ws_elem_type(ws_ptr(Larg()));
    int64_t h = has0 ? o + first_of_type(type, 0) : 0, g = has1 ? o + first_of_type(type, 1) : 0;
    if (!has0 || !has1) {
        fill_result(has0 ? h : g);
        return 1;
    }
    if (h == 0 && g == 1) {
        result_is_y();
        return 1;
    }
    if (h == 1 && g == 0) {
        Word *z = result_like_y(ET_BOOL);
        const uint8_t *s = reinterpret_cast<const uint8_t *>(ws_array_data(ws_ptr(Rarg())));
        uint8_t *d = reinterpret_cast<uint8_t *>(ws_array_data(z));
        for (int64_t i = 0; i < (ny + 7) / 8; i++) d[i] = (uint8_t)~s[i];
        bool_finish(z, ny);
        return 1;
    }
    Word *z = result_like_y(index_type_for(h > g ? h : g));
    const uint8_t *s = reinterpret_cast<const uint8_t *>(ws_array_data(ws_ptr(Rarg())));
    write_indices(z, ny, [&](int64_t i) { return (s[i >> 3] >> (7 - (i & 7))) & 1 ? g : h; });
    return 1;
}

// ---- Integers against doubles ----

// The integer side's element type is the smaller code of the two.
static bool x_is_integer() { return TableAcc.elem_type < ProbeAcc.elem_type; }

void set_int_range(int32_t *lo, int32_t *hi) {
    Word v = x_is_integer() ? Larg() : Rarg();
    Word *a = ws_ptr(v);
    int type = ws_elem_type(a);
    int64_t n = ws_array_count(a);
    *lo = *hi = 0;
    if (type == ET_INT8) {
        *lo = -128;
        *hi = 127;
    } else if (n > 0 && type == ET_INT16) {
        int16_t l, h;
        minmax_scan(type, n, ws_array_data(a), &l, &h);
        *lo = l;
        *hi = h;
    } else if (n > 0) {
        minmax_scan(type, n, ws_array_data(a), lo, hi);
    }
}

// The nearest integer of K: ⌊K + 0.5⌋, −2^31 when that is not finite or beyond 32 bits.
static int32_t nearest_int(double k) {
    double r = std::floor(k + 0.5);
    return r >= -2147483648.0 && r <= 2147483647.0 ? (int32_t)r : INT32_MIN;
}

static bool matches(double k, int32_t r, double ct) {
    return ct == 0 ? k == r : dbl_tolerant_eq(k, (double)r, ct);
}

// Integer item i of a vector of int8, int16 or int32.
static int32_t int_item(Word *a, int64_t i) {
    const void *d = ws_array_data(a);
    switch (ws_elem_type(a)) {
    case ET_INT8: return static_cast<const int8_t *>(d)[i];
    case ET_INT16: return static_cast<const int16_t *>(d)[i];
    default: return static_cast<const int32_t *>(d)[i];
    }
}

// Writes the answers v(i) into a new result of the type for m; the table (int64 entries) is
// built by fill before, in SetTableSlot, and released after.
template <typename Fill, typename Answer>
static int int_float_answer(int64_t table_items, int64_t m, Fill fill, Answer answer) {
    Word *z = result_like_y(index_type_for(m));
    Word *t = ws_alloc_array(ET_INT64, 1, table_items);
    t[2] |= TF_KEEP_TYPE;
    reg_ctx.regs[SET_TABLE_REG] = RegSlot{ws_word(t), 0, nullptr};
    z = ws_ptr(Rslt());
    int64_t *e = reinterpret_cast<int64_t *>(ws_array_data(t));
    fill(e);
    write_indices(z, ws_array_count(z), [&](int64_t i) { return answer(e, i); });
    slot_release(&reg_ctx.regs[SET_TABLE_REG].value);
    return 1;
}

int set_index_int_float_range(int32_t lo, int32_t hi) {
    Word *x = ws_ptr(Larg()), *y = ws_ptr(Rarg());
    int64_t nx = (int64_t)x[3], ny = ws_array_count(y), o = set_index_origin, m = o + nx;
    if (nx < 6 || ny < 6) return 0;
    double ct = double_ct();
    bool xint = x_is_integer();
    int64_t span = (int64_t)hi - lo + 1;
    return int_float_answer(
        span, m,
        [&](int64_t *e) {
            for (int64_t i = 0; i < span; i++) e[i] = m;
            Word *xa = ws_ptr(Larg());
            for (int64_t i = nx - 1; i >= 0; i--) {
                if (xint) {
                    e[int_item(xa, i) - lo] = o + i;
                } else {
                    double k = reinterpret_cast<const double *>(ws_array_data(xa))[i];
                    int32_t r = nearest_int(k);
                    if (r >= lo && r <= hi && matches(k, r, ct)) e[r - lo] = o + i;
                }
            }
        },
        [&](const int64_t *e, int64_t i) -> int64_t {
            Word *ya = ws_ptr(Rarg());
            if (!xint) return e[int_item(ya, i) - lo];
            double k = reinterpret_cast<const double *>(ws_array_data(ya))[i];
            int32_t r = nearest_int(k);
            return r >= lo && r <= hi && matches(k, r, ct) ? e[r - lo] : m;
        });
}

static uint64_t int_key_slot(int32_t k, uint64_t mask) { return (uint32_t)((uint32_t)k * 0xA92D9B4Fu) & mask; }

int set_index_int_float_hash(int32_t lo, int32_t hi) {
    Word *x = ws_ptr(Larg()), *y = ws_ptr(Rarg());
    int64_t nx = (int64_t)x[3], ny = ws_array_count(y), o = set_index_origin, m = o + nx;
    if (nx < 6 || ny < 6 || m > INT32_MAX) return 0;
    double ct = double_ct();
    bool xint = x_is_integer();
    // P = 2^(b+1) slots, b the bit length of (n_X − 1) OR 64; each slot a position (n_X: empty)
    // and, for a double X, the integer key beside it.
    int b = 64 - __builtin_clzll((uint64_t)(nx - 1) | 64);
    uint64_t slots = (uint64_t)1 << (b + 1), mask = slots - 1;
    return int_float_answer(
        (int64_t)slots, m,
        [&](int64_t *e) {
            for (uint64_t s = 0; s < slots; s++) e[s] = nx;
            Word *xa = ws_ptr(Larg());
            for (int64_t i = 0; i < nx; i++) {
                int32_t r;
                if (xint) {
                    r = int_item(xa, i);
                } else {
                    double k = reinterpret_cast<const double *>(ws_array_data(xa))[i];
                    r = nearest_int(k);
                    if (r < lo || r > hi || !matches(k, r, ct)) continue;
                }
                uint64_t s = int_key_slot(r, mask);
                while (e[s] != nx && (int32_t)(e[s] >> 32) != r) s = (s + 1) & mask;
                if (e[s] == nx) e[s] = (int64_t)((uint64_t)(uint32_t)r << 32 | (uint64_t)i);
            }
        },
        [&](const int64_t *e, int64_t i) -> int64_t {
            Word *ya = ws_ptr(Rarg());
            int32_t r;
            if (xint) {
                double k = reinterpret_cast<const double *>(ws_array_data(ya))[i];
                r = nearest_int(k);
                if (r < lo || r > hi || !matches(k, r, ct)) return m;
            } else {
                r = int_item(ya, i);
            }
            uint64_t s = int_key_slot(r, mask);
            while (e[s] != nx && (int32_t)(e[s] >> 32) != r) s = (s + 1) & mask;
            return e[s] == nx ? m : o + (int64_t)(uint32_t)e[s];
        });
}
