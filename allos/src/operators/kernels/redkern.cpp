// Typed reductions of simple arrays (op_reduce_typed) and the reduce-each kernels
// (op_reduce_each): direct loops over raw data for the reductions that matter most.
//
// Plan of op_reduce_typed, chosen by operand code × 256 + element type:
//  - + on int8, int16, int32 along the last axis (any rank, any length, empty rows too): each
//    row summed exactly by util_sum_vector and stored by value. The result is int32 when no row
//    sum can leave int32 (int8 rows of at most 16,777,216 items, int16 rows of at most 65,536:
//    the most negative sums, −128 and −32768 times those lengths, are exactly −2^31), else
//    double; a double result under ⎕FR 1287 declines. The result is squeezed.
//  - + and × on doubles (⎕FR 645), ⌈ ⌊ on int8, int16, int32 and on doubles (645): only for
//    rank ≥ 2 with a non-empty axis and more than one vector to reduce. Three forms: rows along
//    the last axis (T = 1), each reduced from its last item towards its first; an axis of
//    length 1, a copy; otherwise whole rows of T items combined item by item, from the last row
//    of each block up, so that source and result run sequentially.
//  - Double sums and products clear the floating-point flags before the loops and read them
//    after: invalid, division by zero or overflow is DOMAIN ERROR.
//  - Vectors of doubles, and ⌈ ⌊ of vectors, decline: the scalar engine's reduction takes them.
//  - ⌈ ⌊ of integer rows along the last axis go row by row to the vector minimum and maximum
//    routines (simd_min_i8 … simd_max_i32: vector kernels above the vector thresholds, chosen
//    by the processor feature words); other axes combine whole rows item by item.
//
// Plan of op_reduce_each, chosen by operand code × 16 + the widest item type b:
//  - Every item a simple vector of Boolean, int8, int16, int32 or double items (an empty item
//    of any simple type counts with every type); anything else declines, so that nested items
//    (whose empty sums are not 0) and scalars take the general each.
//  - Booleans are counted a word at a time (bitcount_range): + gives the counts in the
//    narrowest integer type that holds the longest item; ∨ ⌈ any one, ∧ × ⌊ all ones, ≠ odd
//    ones, = even zeros, into a packed Boolean result. ⌈ and ⌊ decline when an item is empty.
//  - + on integer and double items: util_sum_vector per item, the result type chosen up front
//    from b and the longest item as for op_reduce_typed; double results only under ⎕FR 645.
//  - ⌈ ⌊ on numbers: each item's extreme in its own type, stored in type b; an empty item gives
//    ∓1.7976931348623157E308 and a double result under ⎕FR 645, and declines under 1287.
#include "operators/kernels/redkern.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "core/tokens/tokens.h"
#include "decimal/decimal.h"
#include "err.h"
#include "kernels/fpx.h"
#include "memory/bits.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/util.h"
#include "operators/kernels/sumvec.h"
#include "scalar/sf.h"
#include "search/minmax.h"

// Row lengths up to which an int8 or int16 row sum always fits int32 (−2^31 included).
const int64_t SUM_I8_INT32_LIMIT = 16777216, SUM_I16_INT32_LIMIT = 65536;

// A new array whose last data word is cleared, so that the padding beyond the items is zero.
Word *op_alloc_shaped(int type, int rank, const Word *shape, Word count) {
    Word *z = ws_alloc_array(type, rank, count);
    for (int i = 0; i < rank; i++) z[3 + i] = shape[i];
    Word words = ws_array_words(type, rank, count) - 3 - rank;
    if (words > 0) ws_array_data(z)[words - 1] = 0;
    return z;
}

// The same as the result in Rslt (empty before). Callers take data pointers afterwards.
static Word *new_result(int type, int rank, const Word *shape, Word count) {
    Word *z = op_alloc_shaped(type, rank, shape, count);
    Rslt() = ws_word(z);
    return z;
}

// A sum util_sum_vector delivered, as int32 (it is known to fit) or as double.
static int32_t sum_as_int32(int tag, const void *v) {
    if (tag == ET_INT32) return *static_cast<const int32_t *>(v);
    if (tag == ET_DOUBLE) return (int32_t)*static_cast<const double *>(v);
    int32_t r = 0;
    dec_get_int32(static_cast<const decQuad *>(v), &r);
    return r;
}
static double sum_as_double(int tag, const void *v) {
    if (tag == ET_INT32) return *static_cast<const int32_t *>(v);
    return *static_cast<const double *>(v);
}

// ---- op_reduce_typed ----

// The combining steps: acc f x, with x the item to the left of what acc holds.
struct AddStep {
    template <class T> T operator()(T acc, T x) const { return x + acc; }
};
struct MulStep {
    template <class T> T operator()(T acc, T x) const { return x * acc; }
};
struct MaxStep {
    template <class T> T operator()(T acc, T x) const { return acc < x ? x : acc; }
};
struct MinStep {
    template <class T> T operator()(T acc, T x) const { return x < acc ? x : acc; }
};

// The three forms over L blocks of n rows of T items: x the source, z the result.
template <class T, class Step>
static void reduce_blocks(const T *x, T *z, int64_t L, int64_t n, int64_t t, Step step) {
    if (t == 1) {
        for (int64_t l = L - 1; l >= 0; l--) {
            const T *row = x + l * n;
            T acc = row[n - 1];
            for (int64_t i = n - 2; i >= 0; i--) acc = step(acc, row[i]);
            z[l] = acc;
        }
    } else if (n == 1) {
        memcpy(z, x, (size_t)(L * t) * sizeof(T));
    } else {
        for (int64_t l = L - 1; l >= 0; l--) {
            const T *b = x + l * n * t;
            T *zr = z + l * t;
            const T *last = b + (n - 1) * t, *prev = b + (n - 2) * t;
            for (int64_t j = 0; j < t; j++) zr[j] = step(last[j], prev[j]);
            for (int64_t i = n - 3; i >= 0; i--) {
                const T *row = b + i * t;
                for (int64_t j = 0; j < t; j++) zr[j] = step(zr[j], row[j]);
            }
        }
    }
}

// The geometry of a reduction of Rarg along axis k.
struct RedShape {
    int rank;
    Word n, lead, trail, count;  // axis length, blocks, items after the axis, result items
    Word shape[15];              // the result's shape
};

static void red_shape(const Word *a, int k, RedShape *g) {
    g->rank = ws_rank(a);
    const Word *s = a + 3;
    g->n = s[k];
    g->lead = pk_shape_product(k, s);
    g->trail = pk_shape_product(g->rank - k - 1, s + k + 1);
    for (int i = 0, j = 0; i < g->rank; i++)
        if (i != k) g->shape[j++] = s[i];
    g->count = pk_shape_product(g->rank - 1, g->shape);
}

// Integer + along the last axis: rows summed exactly.
template <class T> static void sum_rows(const RedShape &g, int rt) {
    Word *z = new_result(rt, g.rank - 1, g.shape, g.count);
    const T *x = reinterpret_cast<const T *>(ws_array_data(ws_ptr(Rarg())));
    void *out = ws_array_data(z);
    alignas(16) uint8_t sum[16];
    for (Word l = 0; l < g.lead; l++) {
        int tag = util_sum_vector(ws_elem_type(ws_ptr(Rarg())), g.n, x + l * g.n, sum);
        if (rt == ET_INT32) static_cast<int32_t *>(out)[l] = sum_as_int32(tag, sum);
        else static_cast<double *>(out)[l] = sum_as_double(tag, sum);
    }
    pk_squeeze(z);
}

// One of the three forms into a result of the argument's type.
template <class T, class Step> static void reduce_typed(const RedShape &g, int type, Step step) {
    Word *z = new_result(type, g.rank - 1, g.shape, g.count);
    const T *x = reinterpret_cast<const T *>(ws_array_data(ws_ptr(Rarg())));
    reduce_blocks<T>(x, reinterpret_cast<T *>(ws_array_data(z)), g.lead, g.n, g.trail, step);
}

// A double sum or product, judged by the floating-point flags it raised.
template <class Step> static void reduce_doubles(const RedShape &g, Step step) {
    fp_clear_exceptions();  // a flag left by earlier work is not this loop's
    reduce_typed<double>(g, ET_DOUBLE, step);
    if (fp_clear_exceptions() & (FPX_INVALID | FPX_DIVBYZERO | FPX_OVERFLOW)) {
        sf_reg_drop(REG_RSLT);
        err_raise(EN_DOMAIN, 0, 0, "nans", NANS_LINE_REDUCE);
    }
}

// ⌈ or ⌊ by element type.
template <class Step> static void reduce_extremes(const RedShape &g, int t, Step step) {
    switch (t) {
    case ET_INT8: reduce_typed<int8_t>(g, t, step); break;
    case ET_INT16: reduce_typed<int16_t>(g, t, step); break;
    case ET_INT32: reduce_typed<int32_t>(g, t, step); break;
    default: reduce_typed<double>(g, t, step); break;
    }
}

// ⌈ or ⌊ of integer rows along the last axis: each row through the vector minimum and maximum
// routines, which take their kernels above the vector thresholds.
template <class T> static void extreme_rows(const RedShape &g, int t, int (*fn)(const T *, int64_t)) {
    Word *z = new_result(t, g.rank - 1, g.shape, g.count);
    const T *x = reinterpret_cast<const T *>(ws_array_data(ws_ptr(Rarg())));
    T *out = reinterpret_cast<T *>(ws_array_data(z));
    for (Word l = 0; l < g.lead; l++) out[l] = (T)fn(x + l * g.n, g.n);
}

static void extreme_int_rows(const RedShape &g, int t, bool max) {
    switch (t) {
    case ET_INT8: extreme_rows<int8_t>(g, t, max ? simd_max_i8 : simd_min_i8); break;
    case ET_INT16: extreme_rows<int16_t>(g, t, max ? simd_max_i16 : simd_min_i16); break;
    default: extreme_rows<int32_t>(g, t, max ? simd_max_i32 : simd_min_i32); break;
    }
}

// + × on doubles (⎕FR 645) and ⌈ ⌊ on int8 … double (doubles under 645) into Rslt: 1, or 0
// when the code and type have no such loop.
static int reduce_loops(int code, int t, const RedShape &g) {
    if (t == ET_DOUBLE && quad_fr() != 645) return 0;
    if (code == TK_PLUS && t == ET_DOUBLE) reduce_doubles(g, AddStep());
    else if (code == TK_TIMES && t == ET_DOUBLE) reduce_doubles(g, MulStep());
    else if ((code == TK_CEILING || code == TK_FLOOR) && g.trail == 1 && t != ET_DOUBLE)
        extreme_int_rows(g, t, code == TK_CEILING);
    else if (code == TK_CEILING) reduce_extremes(g, t, MaxStep());
    else if (code == TK_FLOOR) reduce_extremes(g, t, MinStep());
    else return 0;
    return 1;
}

// A taken reduction releases the operand and the argument; answers 1.
static int reduction_taken() {
    slot_release(&PFUNCTION());
    sf_reg_drop(REG_RARG);
    return 1;
}

// The typed reduction along axis k, or 0.
int op_reduce_typed(int code, int k) {
    Word *a = ws_ptr(Rarg());
    if ((uint64_t)Rarg() < SMALL_CODE_LIMIT || ws_kind(a) != BK_SIMPLE || ws_rank(a) < 1) return 0;
    int t = ws_elem_type(a);
    if (t < ET_INT8 || t > ET_DOUBLE) return 0;
    RedShape g;
    red_shape(a, k, &g);
    bool several = g.rank >= 2 && g.n >= 1 && (g.lead > 1 || g.trail > 1);
    if (code == TK_PLUS && t != ET_DOUBLE) {
        if (k != g.rank - 1) return 0;
        bool narrow = (t == ET_INT8 && g.n <= SUM_I8_INT32_LIMIT) ||
                      (t == ET_INT16 && g.n <= SUM_I16_INT32_LIMIT);
        int rt = narrow ? ET_INT32 : ET_DOUBLE;
        if (rt == ET_DOUBLE && quad_fr() == 1287) return 0;
        switch (t) {
        case ET_INT8: sum_rows<int8_t>(g, rt); break;
        case ET_INT16: sum_rows<int16_t>(g, rt); break;
        default: sum_rows<int32_t>(g, rt); break;
        }
    } else if (!several || !reduce_loops(code, t, g)) {
        return 0;
    }
    return reduction_taken();
}

// Stores v as item i of a numeric result of type rt.
static void store_number(void *out, int rt, Word i, double v) {
    switch (rt) {
    case ET_INT8: static_cast<int8_t *>(out)[i] = (int8_t)v; break;
    case ET_INT16: static_cast<int16_t *>(out)[i] = (int16_t)v; break;
    case ET_INT32: static_cast<int32_t *>(out)[i] = (int32_t)v; break;
    default: static_cast<double *>(out)[i] = v; break;
    }
}

// One Boolean result of a vector of len items holding ones ones, by the operand.
int op_bool_reduce_result(int f, uint64_t ones, uint64_t len) {
    switch (f) {
    case TK_CEILING:
    case TK_OR: return ones != 0;
    case TK_NOT_EQUAL: return (int)(ones & 1);
    case TK_EQUAL: return (int)((len - ones) & 1) == 0;
    default: return ones == len;  // ⌊ × ∧
    }
}

// ---- op_reduce_each ----

// What the items of the nested argument hold.
struct EachItems {
    Word c;             // items
    int b;              // the widest element type of the non-empty items, from ET_BOOL
    Word longest;       // M
    bool empty;         // some item is empty
};

// Surveys the items; false when one is not a simple vector of a type the kernels take.
static bool survey_items(const Word *a, EachItems *s) {
    s->c = ws_array_count(a);
    s->b = ET_BOOL;
    s->longest = 0;
    s->empty = false;
    const Word *d = ws_array_data(const_cast<Word *>(a));
    for (Word i = 0; i < s->c; i++) {
        if ((uint64_t)d[i] < SMALL_CODE_LIMIT) return false;
        const Word *p = ws_ptr(d[i]);
        if (ws_kind(p) != BK_SIMPLE || ws_rank(p) != 1) return false;
        Word len = p[3];
        int t = ws_elem_type(p);
        if (len == 0) {
            s->empty = true;
            continue;
        }
        if (t < ET_BOOL || t > ET_DOUBLE) return false;
        if (t > s->b) s->b = t;
        if (len > s->longest) s->longest = len;
    }
    return true;
}

// Item i of the argument: its element type, length and data.
struct EachItem {
    int type;
    Word len;
    const void *data;
};
static EachItem each_item(Word i) {
    Word *p = ws_ptr(ws_array_data(ws_ptr(Rarg()))[i]);
    return EachItem{ws_elem_type(p), p[3], ws_array_data(p)};
}

// The ones of a Boolean item.
static uint64_t item_ones(const EachItem &e) {
    return bitcount_range(static_cast<const uint64_t *>(e.data), 0, (uint64_t)e.len);
}

// One result bit of a Boolean item by the operand.
static int bool_item_result(int f, const EachItem &e) {
    return op_bool_reduce_result(f, item_ones(e), (uint64_t)e.len);
}

// Boolean items into a packed Boolean result.
static void each_bool(const EachItems &s, int f, const Word *shape, int rank) {
    Word *z = new_result(ET_BOOL, rank, shape, s.c);
    uint8_t *out = reinterpret_cast<uint8_t *>(ws_array_data(z));
    memset(out, 0, (size_t)(s.c + 7) / 8);
    for (Word i = 0; i < s.c; i++)
        if (bool_item_result(f, each_item(i))) out[i >> 3] |= (uint8_t)(0x80 >> (i & 7));
}

// The sums of the items into a result of type rt; false (nothing left) when one is not finite.
static void each_sum(const EachItems &s, int rt, const Word *shape, int rank) {
    Word *z = new_result(rt, rank, shape, s.c);
    void *out = ws_array_data(z);
    alignas(16) uint8_t sum[16];
    for (Word i = 0; i < s.c; i++) {
        EachItem e = each_item(i);
        if (e.len == 0) {
            store_number(out, rt, i, 0);
        } else if (e.type == ET_BOOL) {
            store_number(out, rt, i, (double)item_ones(e));
        } else if (rt == ET_DOUBLE) {
            double v = sum_as_double(util_sum_vector(e.type, e.len, e.data, sum), sum);
            if (!std::isfinite(v)) {
                sf_reg_drop(REG_RSLT);
                err_raise(EN_DOMAIN, 0, 0, "op_template", OPT_LINE_REDUCE_EACH);
            }
            static_cast<double *>(out)[i] = v;
        } else {
            static_cast<int32_t *>(out)[i] =
                sum_as_int32(util_sum_vector(e.type, e.len, e.data, sum), sum);
        }
    }
    pk_squeeze(z);
}

// The largest (MAX) or smallest item of a non-empty numeric item, as a double.
template <bool MAX, class T> static double item_extreme(const T *x, Word n) {
    T acc = x[0];
    for (Word i = 1; i < n; i++) acc = MAX ? (acc < x[i] ? x[i] : acc) : (x[i] < acc ? x[i] : acc);
    return (double)acc;
}

template <bool MAX> static double item_extreme(const EachItem &e) {
    switch (e.type) {
    case ET_BOOL: {
        uint64_t ones = item_ones(e);
        return MAX ? ones != 0 : ones == (uint64_t)e.len;
    }
    case ET_INT8: return item_extreme<MAX>(static_cast<const int8_t *>(e.data), e.len);
    case ET_INT16: return item_extreme<MAX>(static_cast<const int16_t *>(e.data), e.len);
    case ET_INT32: return item_extreme<MAX>(static_cast<const int32_t *>(e.data), e.len);
    default: return item_extreme<MAX>(static_cast<const double *>(e.data), e.len);
    }
}

// The extremes of the items into a result of type rt.
template <bool MAX> static void each_extreme(const EachItems &s, int rt, const Word *shape,
                                             int rank) {
    Word *z = new_result(rt, rank, shape, s.c);
    void *out = ws_array_data(z);
    for (Word i = 0; i < s.c; i++) {
        EachItem e = each_item(i);
        store_number(out, rt, i, e.len ? item_extreme<MAX>(e) : MAX ? -DBL_MAX : DBL_MAX);
    }
}

// f/¨ of Rarg by the kernel of (f, b), or 0.
int op_reduce_each(Word f) {
    Word *a = ws_ptr(Rarg());
    if ((uint64_t)f > TK_NOT_EQUAL || (uint64_t)Rarg() < SMALL_CODE_LIMIT ||
        ws_kind(a) != BK_NESTED)
        return 0;
    EachItems s;
    if (!survey_items(a, &s) || s.c == 0) return 0;
    int rank = ws_rank(a);
    Word shape[15];
    memcpy(shape, a + 3, (size_t)rank * sizeof(Word));
    int fn = (int)f;
    if (s.b == ET_BOOL && fn != TK_PLUS) {
        switch (fn) {
        case TK_CEILING:
        case TK_FLOOR:
            if (s.empty) return 0;
            break;
        case TK_OR: case TK_TIMES: case TK_AND: case TK_EQUAL: case TK_NOT_EQUAL: break;
        default: return 0;
        }
        each_bool(s, fn, shape, rank);
        return 1;
    }
    if (fn == TK_PLUS) {
        int rt;
        if (s.b == ET_BOOL) {
            rt = s.longest <= 127 ? ET_INT8 : s.longest <= 32767 ? ET_INT16
                 : s.longest <= INT32_MAX ? ET_INT32 : ET_DOUBLE;
        } else {
            bool narrow = (s.b == ET_INT8 && s.longest <= SUM_I8_INT32_LIMIT) ||
                          (s.b == ET_INT16 && s.longest <= SUM_I16_INT32_LIMIT);
            rt = narrow ? ET_INT32 : ET_DOUBLE;
            if (rt == ET_DOUBLE && quad_fr() != 645) return 0;
        }
        each_sum(s, rt, shape, rank);
        return 1;
    }
    if (fn == TK_CEILING || fn == TK_FLOOR) {
        int rt = s.b;
        if (s.empty) {
            if (quad_fr() != 645) return 0;
            rt = ET_DOUBLE;
        }
        if (fn == TK_CEILING) each_extreme<true>(s, rt, shape, rank);
        else each_extreme<false>(s, rt, shape, rank);
        return 1;
    }
    return 0;
}
