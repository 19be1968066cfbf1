// Item conversion kernels: one template per table, instantiated per type pair and rule letter.
// Only convert.cpp includes this; it holds the letter matrices and builds the tables.
//
// Plan:
//  - Each cell of a table is an instance chosen by the cell's rule letter:
//      rd<S,T,L>         ReaderTable: take the item at the cursor, advance, convert into item
//      cv_item<S,T,L>    the same conversion from a scalar's data, for rule s (nested items)
//      wr<R,I,L>         WriterTable: convert item, store it at the cursor, advance
//      bulk_copy<S,R,L>  BulkCopyTable: n items from the source's cursor to the result's
//      bulk_fill<I,R,L>  BulkFillTable: n copies of the source's item
//    D and N cells raise (the bulk ones only for n > 0).
//  - A value travels in the working form of its class: int64 for Booleans and integers, uint32
//    for characters, double, Cpx, decQuad, Word for pointers. cv<S,T,L,M> maps a working value
//    to the target's representation by letter; M says who asks where the rules differ: k into
//    ET_BOOL takes the lowest bit in a writer, tests against zero in a bulk copy and the low
//    byte in a fill; only a reader checks the imaginary part for q.
//  - Rules p (scalars made for a nested result or a pointer target) and s (nested items read as
//    simple ones) allocate or may raise, so they go item by item through the accessors'
//    cursors, which compaction keeps true; values are copied out before any allocation.
//  - Bulk runs: same-type copies are memcpy (Booleans: bitfield_copy between the two bit
//    positions; pointers: a loop that counts); ET_BOOL to ET_INT8 unpacks whole source bytes
//    with BMI2 PDEP when cpu_features reports it, else through an 8-byte table; other typed
//    pairs are plain indexed loops that the compiler vectorises; pairs with a Boolean side walk
//    bits; fills are std::fill, and bitfield_fill for Booleans.
//  - ET_RATIONAL has no representation of its own here: its cells only raise.
#pragma once

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "decimal/decimal.h"
#include "err.h"
#include "kernels/cpuid.h"
#include "memory/acc.h"
#include "memory/bits.h"
#include "memory/convert.h"
#include "memory/pockutil.h"
#include "memory/regs.h"

struct Cpx {
    double re, im;
};
struct Rat {
    uint64_t w[2];
};

enum ValClass { VC_NONE, VC_BOOL, VC_INT, VC_CHAR, VC_DBL, VC_CPX, VC_DEC, VC_PTR };

// Per element type and target code: the item's representation and its value class.
template <int T> struct Et;
#define ET_TRAITS(t, rep, cls)            \
    template <> struct Et<t> {            \
        typedef rep Rep;                  \
        static const ValClass vc = cls;   \
    };
ET_TRAITS(ET_CHARAV, uint8_t, VC_CHAR)
ET_TRAITS(ET_BOOL, uint8_t, VC_BOOL)
ET_TRAITS(ET_INT8, int8_t, VC_INT)
ET_TRAITS(ET_INT16, int16_t, VC_INT)
ET_TRAITS(ET_INT32, int32_t, VC_INT)
ET_TRAITS(ET_DOUBLE, double, VC_DBL)
ET_TRAITS(ET_POINTER, Word, VC_PTR)
ET_TRAITS(ET_CHAR8, uint8_t, VC_CHAR)
ET_TRAITS(ET_CHAR16, char16_t, VC_CHAR)
ET_TRAITS(ET_CHAR32, char32_t, VC_CHAR)
ET_TRAITS(ET_COMPLEX, Cpx, VC_CPX)
ET_TRAITS(ET_RATIONAL, Rat, VC_NONE)
ET_TRAITS(ET_DEC128, decQuad, VC_DEC)
ET_TRAITS(ET_INT64, int64_t, VC_INT)
ET_TRAITS(ACC_NONNEG64, uint64_t, VC_INT)
ET_TRAITS(ACC_SIGNED64, int64_t, VC_INT)
ET_TRAITS(ACC_INDEX64, uint64_t, VC_INT)
#undef ET_TRAITS

template <int T> using Rep = typename Et<T>::Rep;
template <ValClass C, class R> struct WorkingForm { typedef R Type; };
template <class R> struct WorkingForm<VC_BOOL, R> { typedef int64_t Type; };
template <class R> struct WorkingForm<VC_INT, R> { typedef int64_t Type; };
template <class R> struct WorkingForm<VC_CHAR, R> { typedef uint32_t Type; };
template <int T> using Val = typename WorkingForm<Et<T>::vc, Rep<T>>::Type;

enum CvMode { CV_READ, CV_WRITE, CV_COPY, CV_FILL };

// ---- Items in memory ----

// The item at p (for Booleans the bit under mask) in its working form.
template <int S> inline Val<S> cv_load(const uint8_t *p, unsigned mask) {
    if constexpr (S == ET_BOOL) {
        return (*p & mask) != 0;
    } else {
        Rep<S> r;
        memcpy(&r, p, sizeof r);
        return (Val<S>)r;
    }
}

// An item buffer's value in its working form (a Boolean item is the byte 0 or 1).
template <int S> inline Val<S> cv_load_item(const uint8_t *item) {
    Rep<S> r;
    memcpy(&r, item, sizeof r);
    return (Val<S>)r;
}

template <int R> inline void cv_store(uint8_t *p, unsigned mask, Rep<R> v) {
    if constexpr (R == ET_BOOL) {
        *p = (uint8_t)(v & 1 ? *p | mask : *p & ~mask);
    } else {
        memcpy(p, &v, sizeof v);
    }
}

template <int T> inline void cv_store_item(uint8_t *item, Rep<T> v) { memcpy(item, &v, sizeof v); }

// One item on: a byte pointer, and for Booleans the bit mask.
template <int S> inline void cv_step(uint8_t *&p, unsigned &mask) {
    if constexpr (S == ET_BOOL) {
        mask >>= 1;
        if (!mask) {
            mask = 0x80;
            p++;
        }
    } else {
        p += sizeof(Rep<S>);
    }
}

template <int S> inline void acc_step(Accessor *a) {
    if constexpr (S == ET_BOOL) {
        unsigned m = a->bit_mask >> 1;
        if (!m) {
            m = 0x80;
            a->cursor++;
        }
        a->bit_mask = (uint8_t)m;
    } else {
        a->cursor += sizeof(Rep<S>);
    }
}

// Position of the accessor's next bit in its byte (0 for mask 0x80).
inline int acc_bit_offset(const Accessor *a) { return __builtin_clz((unsigned)a->bit_mask) - 24; }

inline void acc_skip_bits(Accessor *a, int64_t n) {
    int64_t pos = acc_bit_offset(a) + n;
    a->cursor += pos >> 3;
    a->bit_mask = (uint8_t)(0x80 >> (pos & 7));
}

// ---- Value conversions ----

// Rule w into decimal: integers exactly.
inline decQuad cv_dec_of_int(int64_t v) {
    decQuad r;
    if (v >= INT32_MIN && v <= INT32_MAX) decQuadFromInt32(&r, (int32_t)v);
    else dec_from_int64(&r, v);
    return r;
}

// Truncation toward zero to int64 (rule v); a value outside the int64 range, or a NaN, gives 0.
inline int64_t cv_trunc_double(double x) {
    return x >= -0x1p63 && x < 0x1p63 ? (int64_t)x : 0;
}

template <int S> inline int64_t cv_trunc(Val<S> v) {
    if constexpr (Et<S>::vc == VC_DBL) return cv_trunc_double(v);
    else if constexpr (Et<S>::vc == VC_CPX) return cv_trunc_double(v.re);
    else return decQuadToInt32(&v, dec_context(), DEC_ROUND_DOWN);  // invalid and 0 beyond int32
}

template <int S> inline bool cv_nonzero(Val<S> v) {
    if constexpr (Et<S>::vc == VC_CPX) return v.re != 0;
    else if constexpr (Et<S>::vc == VC_DEC) return !decQuadIsZero(&v);
    else return v != 0;
}

// Rule k: low-order bits kept; into ET_BOOL by who asks.
template <int S, int T, int M> inline Rep<T> cv_keep(Val<S> v) {
    if constexpr (T == ET_BOOL) {
        if constexpr (M == CV_COPY) return cv_nonzero<S>(v);
        else if constexpr (M == CV_FILL) return (uint8_t)v != 0;
        else return (uint8_t)(v & 1);
    } else {
        return (Rep<T>)v;
    }
}

template <int S, int T> inline Rep<T> cv_widen(Val<S> v) {
    constexpr ValClass tc = Et<T>::vc;
    if constexpr (tc == VC_DBL) return (double)v;  // an int64 rounds to the nearest double
    else if constexpr (tc == VC_CPX) return Cpx{(double)v, 0.0};
    else if constexpr (tc == VC_DEC) return cv_dec_of_int(v);
    else return (Rep<T>)v;  // integers sign-extended, Booleans and characters zero-extended
}

// Rule t, step 1: the imaginary part of a complex value must be negligible.
inline void cv_check_imag(Accessor *e, const Cpx &v) {
    double im = std::fabs(v.im);
    if (!(im <= CONV_TOLERANCE || im <= CONV_TOLERANCE * std::fabs(v.re))) acc_domain_error(e);
}

inline uint8_t cv_tolerant_bool(Accessor *e, double x) {
    if (x >= -CONV_TOLERANCE && x <= CONV_TOLERANCE) return 0;
    if (x >= 0.99999999999999 && x <= 1.00000000000001) return 1;
    acc_domain_error(e);
}

// Rule t of ReaderTable.
template <int S, int T> inline Rep<T> cv_read_t(Accessor *e, Val<S> v) {
    if constexpr (Et<S>::vc == VC_CPX) {
        cv_check_imag(e, v);
        return cv_read_t<ET_DOUBLE, T>(e, v.re);
    } else if constexpr (Et<S>::vc == VC_DEC) {
        if constexpr (T == ET_INT64 || T == ACC_SIGNED64) {
            return dec_to_int64_tolerant(&v, e);
        } else if constexpr (T == ACC_NONNEG64) {
            return dec_to_uint64_tolerant(&v, EN_DOMAIN, e);
        } else if constexpr (T == ACC_INDEX64) {
            return dec_to_uint64_tolerant(&v, EN_INDEX, e);
        } else {
            double d = dec_to_double_checked(&v, e);
            if constexpr (T == ET_COMPLEX) return Cpx{d, 0.0};
            else return cv_read_t<ET_DOUBLE, T>(e, d);
        }
    } else if constexpr (T == ET_BOOL) {
        return cv_tolerant_bool(e, v);
    } else if constexpr (T == ET_INT8 || T == ET_INT16 || T == ET_INT32) {
        int32_t i = to_int32_tolerant(v, e);
        if ((int32_t)(Rep<T>)i != i) acc_domain_error(e);
        return (Rep<T>)i;
    } else if constexpr (T == ET_DOUBLE) {
        return v;
    } else if constexpr (T == ET_INT64 || T == ACC_SIGNED64) {
        return to_int64_tolerant(v, e);
    } else {
        static_assert(T == ACC_NONNEG64 || T == ACC_INDEX64, "no rule t into this target");
        uint64_t u;
        int status = to_uint64_tolerant(v, &u);
        if (status) acc_error(T == ACC_NONNEG64 ? EN_DOMAIN : (uint32_t)status, e);
        return u;
    }
}

// The value conversion of rule letter L; e is the accessor whose detail an error carries.
template <int S, int T, char L, int M> inline Rep<T> cv(Accessor *e, Val<S> v) {
    if constexpr (L == '=') {
        return (Rep<T>)v;
    } else if constexpr (L == 'w') {
        if constexpr (Et<S>::vc == VC_DBL) return Cpx{v, 0.0};  // the one floating w
        else return cv_widen<S, T>(v);
    } else if constexpr (L == 'b') {
        if ((uint64_t)v > 1) acc_domain_error(e);
        return (Rep<T>)v;
    } else if constexpr (L == 'r') {
        if ((Val<S>)(Rep<T>)v != v) acc_domain_error(e);
        return (Rep<T>)v;
    } else if constexpr (L == 'n' || L == 'i') {
        if (v < 0) acc_error(L == 'n' ? EN_DOMAIN : EN_INDEX, e);
        return (Rep<T>)v;
    } else if constexpr (L == 'k') {
        return cv_keep<S, T, M>(v);
    } else if constexpr (L == 'v') {
        return cv_keep<ET_INT64, T, M>(cv_trunc<S>(v));
    } else if constexpr (L == 'x') {
        return v.re;
    } else if constexpr (L == 'u') {
        return dec_to_double_unchecked(&v);
    } else if constexpr (L == 't') {
        if constexpr (M == CV_READ) return cv_read_t<S, T>(e, v);
        else return Cpx{dec_to_double_checked(&v, e), 0.0};  // decimal into complex
    } else {
        static_assert(L == 'q', "rule letter without a value conversion");
        decQuad r;
        if constexpr (Et<S>::vc == VC_CPX) {
            if constexpr (M == CV_READ) cv_check_imag(e, v);
            return *dec_from_double_any(&r, v.re);
        } else {
            return *dec_from_double_any(&r, v);
        }
    }
}

// ---- Helpers of convert.cpp ----

// Rule s: a nested item v, which must be a simple scalar, converted by the reader rule of its
// own type to target into out (the accessor's detail on error).
void cvt_pointer_item(Accessor *a, Word v, int target, uint8_t *out);
// WriterTable column 6: the pointer item, a simple scalar, stored through the result row's
// writer for the scalar's type.
void cvt_write_pointer_item(Accessor *a, int result);
// Rule p of ReaderTable: a scalar for a working value, as the reader delivers it (uncounted).
Word cvt_read_scalar_int(int64_t v);
Word cvt_read_scalar_double(double x);
Word cvt_read_scalar_complex(const Cpx &v);
Word cvt_read_scalar_dec(const decQuad &v);
Word cvt_given_back(Word *p);  // the scalar with the maker's reference given back

// ---- ReaderTable ----

template <int S> inline Word rd_make_scalar(Val<S> v) {
    constexpr ValClass sc = Et<S>::vc;
    if constexpr (sc == VC_BOOL) return cvt_given_back(acc_bool_scalar((int)v));
    else if constexpr (sc == VC_INT) return cvt_read_scalar_int(v);
    else if constexpr (sc == VC_DBL) return cvt_read_scalar_double(v);
    else if constexpr (sc == VC_CPX) return cvt_read_scalar_complex(v);
    else if constexpr (sc == VC_DEC) return cvt_read_scalar_dec(v);
    else {
        Rep<S> r = (Rep<S>)v;  // characters: a scalar of the same type
        return cvt_given_back(acc_make_scalar(S, &r));
    }
}

template <int S, int T, char L> void rd(Accessor *a) {
    const uint8_t *p = a->cursor;
    unsigned mask = a->bit_mask;
    acc_step<S>(a);  // past the item before anything can raise
    if constexpr (L == 'D') {
        acc_domain_error(a);
    } else if constexpr (L == 'N') {
        acc_nonce_error(a);
    } else if constexpr (L == 'p') {
        Val<S> v = cv_load<S>(p, mask);
        // While the scalar is allocated the item buffer holds no reference.
        a->target_type = S;
        Word w = rd_make_scalar<S>(v);
        memcpy(a->item, &w, sizeof w);
        a->target_type = ET_POINTER;
    } else if constexpr (L == 's') {
        cvt_pointer_item(a, cv_load<ET_POINTER>(p, mask), T, a->item);
    } else {
        cv_store_item<T>(a->item, cv<S, T, L, CV_READ>(a, cv_load<S>(p, mask)));
    }
}

typedef void (*CvItemFn)(Accessor *e, const uint8_t *p, uint8_t *out);

// The reader's conversion of one scalar's data at p; rule s never asks for a pointer target
// nor reads a pointer scalar, so those cells refuse.
template <int S, int T, char L> void cv_item(Accessor *e, const uint8_t *p, uint8_t *out) {
    if constexpr (L == 'N') acc_nonce_error(e);
    else if constexpr (L == 'D' || L == 'p' || L == 's' || S == ET_POINTER) acc_domain_error(e);
    else cv_store_item<T>(out, cv<S, T, L, CV_READ>(e, cv_load<S>(p, 0x80)));
}

// ---- WriterTable ----

template <int R, int I, char L> void wr(Accessor *a) {
    if constexpr (L == 'D') {
        acc_domain_error(a);
    } else if constexpr (L == 'N') {
        acc_nonce_error(a);
    } else if constexpr (L == 'p' && R == ET_POINTER) {
        // A scalar of the item's own type; its reference belongs to the result. The cursor is
        // read after the allocation, which may move the result.
        Word *s = I == ET_BOOL ? acc_bool_scalar(a->item[0]) : acc_make_scalar(I, a->item);
        Word w = ws_word(s);
        memcpy(a->cursor, &w, sizeof w);
        a->cursor += sizeof w;
    } else if constexpr (L == 'p') {
        cvt_write_pointer_item(a, R);
    } else if constexpr (R == ET_POINTER) {
        Word w;
        memcpy(&w, a->item, sizeof w);
        ws_add_ref(w);
        memcpy(a->cursor, &w, sizeof w);
        a->cursor += sizeof w;
    } else {
        cv_store<R>(a->cursor, a->bit_mask, cv<I, R, L, CV_WRITE>(a, cv_load_item<I>(a->item)));
        acc_step<R>(a);
    }
}

// ---- BulkCopyTable ----

// Rule p into a nested result: one counted scalar per item. Allocation may move both arrays,
// so the loop keeps its place in the accessors' cursors.
template <int S> inline Word *bulk_make_scalar(Val<S> v) {
    constexpr ValClass sc = Et<S>::vc;
    if constexpr (sc == VC_BOOL) return acc_bool_scalar((int)v);
    else if constexpr (S == ET_INT64) return pk_int64_scalar(v);
    else if constexpr (sc == VC_INT) return pk_int_scalar((int32_t)v);
    else if constexpr (sc == VC_DBL) return pk_float_scalar(v);  // integral values too
    else {
        Rep<S> r = (Rep<S>)v;
        return acc_make_scalar(S, &r);
    }
}

template <int S> void bulk_scalars(Accessor *d, Accessor *s, int64_t n) {
    for (int64_t i = 0; i < n; i++) {
        Val<S> v = cv_load<S>(s->cursor, s->bit_mask);
        acc_step<S>(s);
        Word w = ws_word(bulk_make_scalar<S>(v));
        memcpy(d->cursor, &w, sizeof w);
        d->cursor += sizeof w;
    }
}

// Rule s from a nested source into a simple result.
template <int R> void bulk_from_pointers(Accessor *d, Accessor *s, int64_t n) {
    for (int64_t i = 0; i < n; i++) {
        Word v;
        memcpy(&v, s->cursor, sizeof v);
        s->cursor += sizeof v;
        alignas(16) uint8_t out[16];
        cvt_pointer_item(s, v, R, out);
        Rep<R> r;
        memcpy(&r, out, sizeof r);
        cv_store<R>(d->cursor, d->bit_mask, r);
        acc_step<R>(d);
    }
}

template <int S> void bulk_same(Accessor *d, Accessor *s, int64_t n) {
    if constexpr (S == ET_BOOL) {
        bitfield_copy(d->cursor, acc_bit_offset(d), s->cursor, acc_bit_offset(s), n);
        acc_skip_bits(d, n);
        acc_skip_bits(s, n);
        return;
    } else if constexpr (S == ET_POINTER) {
        const Word *p = reinterpret_cast<const Word *>(s->cursor);
        Word *q = reinterpret_cast<Word *>(d->cursor);
        for (int64_t i = 0; i < n; i++) {
            ws_add_ref(p[i]);
            q[i] = p[i];
        }
    } else {
        memcpy(d->cursor, s->cursor, (size_t)n * sizeof(Rep<S>));
    }
    d->cursor += n * (int64_t)sizeof(Rep<S>);
    s->cursor += n * (int64_t)sizeof(Rep<S>);
}

// ET_BOOL to ET_INT8: single bits up to a source byte boundary, whole bytes eight items at a
// time, then the last bits.
inline void bulk_bits_to_bytes(Accessor *d, Accessor *s, int64_t n) {
    uint8_t *q = d->cursor, *p = s->cursor;
    unsigned mask = s->bit_mask;
    for (; n > 0 && mask != 0x80; n--) {
        *q++ = (*p & mask) != 0;
        cv_step<ET_BOOL>(p, mask);
    }
    if (n > 7) {
        bool bmi2 = cpu_features().leaf7_ebx & CPU7B_BMI2;
        int64_t left = bmi2 ? bitvec_expand_bytes_bmi2(q, p, n) : bits_to_bytes_table(q, p, n);
        q += n - left;
        p += (n - left) >> 3;
        n = left;
    }
    for (; n > 0; n--) {
        *q++ = (*p & mask) != 0;
        cv_step<ET_BOOL>(p, mask);
    }
    d->cursor = q;
    s->cursor = p;
    s->bit_mask = (uint8_t)mask;
}

// One item of a typed run. Integers go to double straight from their own type: the same value,
// and the narrow conversion vectorises where one from int64 does not.
template <int S, int R, char L> inline Rep<R> bulk_item(Accessor *s, Rep<S> x) {
    if constexpr (L == 'w' && Et<R>::vc == VC_DBL) return (double)x;
    else return cv<S, R, L, CV_COPY>(s, (Val<S>)x);
}

// Conversions that cannot raise: typed loops, or bit walks when a side is Boolean.
template <int S, int R, char L> void bulk_loop(Accessor *d, Accessor *s, int64_t n) {
    if constexpr (S != ET_BOOL && R != ET_BOOL) {
        const Rep<S> *p = reinterpret_cast<const Rep<S> *>(s->cursor);
        Rep<R> *q = reinterpret_cast<Rep<R> *>(d->cursor);
        // Blocks of eight with a fixed trip count, which the compiler vectorises at -O2 where
        // a loop of unknown length stays scalar; then the rest one by one.
        int64_t i = 0;
        for (; i + 8 <= n; i += 8)
            for (int k = 0; k < 8; k++) q[i + k] = bulk_item<S, R, L>(s, p[i + k]);
        for (; i < n; i++) q[i] = bulk_item<S, R, L>(s, p[i]);
        s->cursor += n * (int64_t)sizeof(Rep<S>);
        d->cursor += n * (int64_t)sizeof(Rep<R>);
    } else {
        uint8_t *p = s->cursor, *q = d->cursor;
        unsigned pm = s->bit_mask, qm = d->bit_mask;
        for (int64_t i = 0; i < n; i++) {
            cv_store<R>(q, qm, cv<S, R, L, CV_COPY>(s, cv_load<S>(p, pm)));
            cv_step<S>(p, pm);
            cv_step<R>(q, qm);
        }
        s->cursor = p;
        s->bit_mask = (uint8_t)pm;
        d->cursor = q;
        d->bit_mask = (uint8_t)qm;
    }
}

// Conversions that may raise: the cursors stay exact item by item.
template <int S, int R, char L> void bulk_checked(Accessor *d, Accessor *s, int64_t n) {
    for (int64_t i = 0; i < n; i++) {
        Val<S> v = cv_load<S>(s->cursor, s->bit_mask);
        acc_step<S>(s);
        cv_store<R>(d->cursor, d->bit_mask, cv<S, R, L, CV_COPY>(s, v));
        acc_step<R>(d);
    }
}

template <int S, int R, char L> void bulk_copy(Accessor *d, Accessor *s, int64_t n) {
    if constexpr (L == 'D') {
        acc_domain_if_any(d, s, n);
    } else if constexpr (L == 'N') {
        acc_nonce_if_any(d, s, n);
    } else {
        if (n <= 0) return;
        if constexpr (L == 'p') bulk_scalars<S>(d, s, n);
        else if constexpr (L == 's') bulk_from_pointers<R>(d, s, n);
        else if constexpr (L == '=') bulk_same<S>(d, s, n);
        else if constexpr (S == ET_BOOL && R == ET_INT8) bulk_bits_to_bytes(d, s, n);
        else if constexpr (L == 't') bulk_checked<S, R, L>(d, s, n);
        else bulk_loop<S, R, L>(d, s, n);
    }
}

// ---- BulkFillTable ----

template <int I, int R, char L> void bulk_fill(Accessor *d, Accessor *s, int64_t n) {
    if constexpr (L == 'D') {
        acc_domain_if_any(d, s, n);
    } else if constexpr (L == 'N') {
        acc_nonce_if_any(d, s, n);
    } else {
        if (n <= 0) return;
        if constexpr (R == ET_POINTER) {
            Word w;
            memcpy(&w, s->item, sizeof w);
            if ((uint64_t)w >= SMALL_CODE_LIMIT) ws_ptr(w)[1] += n;
            Word *q = reinterpret_cast<Word *>(d->cursor);
            std::fill(q, q + n, w);
            d->cursor += n * (int64_t)sizeof w;
        } else {
            Rep<R> v = cv<I, R, L, CV_FILL>(s, cv_load_item<I>(s->item));
            if constexpr (R == ET_BOOL) {
                bitfield_fill(d->cursor, acc_bit_offset(d), v != 0, n);
                acc_skip_bits(d, n);
            } else {
                Rep<R> *q = reinterpret_cast<Rep<R> *>(d->cursor);
                std::fill(q, q + n, v);
                d->cursor += n * (int64_t)sizeof v;
            }
        }
    }
}
