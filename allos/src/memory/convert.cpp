// Item conversion rules: the four accessor tables and the conversions behind them.
//
// Plan:
//  - Each table is written below as a matrix of rule letters, one row per element type, as
//    the rules give it; the table itself is built at compile time from that matrix, each cell
//    the instance of convert_template.h's template for its type pair and letter. A new element
//    type is a row of letters (and a line of traits in convert_template.h).
//  - Letters: = same type; w exact widening; b integer to Boolean (0 and 1 only); r checked
//    narrowing; n, i integer to ACC_NONNEG64 (DOMAIN when negative), ACC_INDEX64 (INDEX);
//    t tolerant or range-checked floating or decimal conversion; q double to decimal (shortest
//    round trip); k unchecked narrowing; v floating truncated toward zero, then as k; x the
//    real part; u decimal to double unchecked; p scalars for or from pointer items; s nested
//    items read as simple scalars; D DOMAIN ERROR; N NONCE ERROR.
//  - The tolerant conversions use the fixed tolerance 1e-14. Range tests are written so that
//    a NaN fails them.
//  - Decimal routines compute in the thread's context; their exceptions only set its status.
#include "convert_template.h"
#include "kernels/fpround.h"

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <utility>

// ---- The letter matrices ----

// ReaderTable: rows the source's elem_type, columns the target codes 0-16.
//   targets:                          0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16
static constexpr char ReaderRules[ET_COUNT][ACC_TARGETS + 1] = {
    "=DDDDDpNNNDDDDDDD",  //  0 ET_CHARAV
    "D=wwwwpDDDwNwwwww",  //  1 ET_BOOL
    "Db=wwwpDDDwNwwnwi",  //  2 ET_INT8
    "Dbr=wwpDDDwNwwnwi",  //  3 ET_INT16
    "Dbrr=wpDDDwNwwnwi",  //  4 ET_INT32
    "Dtttt=pDDDwNqtttt",  //  5 ET_DOUBLE
    "ssssss=ssssNsssss",  //  6 ET_POINTER
    "NDDDDDp=wwDDDDDDD",  //  7 ET_CHAR8
    "NDDDDDpr=wDDDDDDD",  //  8 ET_CHAR16
    "NDDDDDprr=DDDDDDD",  //  9 ET_CHAR32
    "DtttttpDDD=Nqtttt",  // 10 ET_COMPLEX
    "DNNNNNNDDDNNNNNNN",  // 11 ET_RATIONAL
    "DtttttpDDDtN=tttt",  // 12 ET_DEC128
    "NNNNNNpNNNNNN=NNi",  // 13 ET_INT64
};

// WriterTable: rows the result's elem_type, columns the type of the item handed over.
//   items:                        0 1 2 3 4 5 6 7 8 9 10 11 12 13
static constexpr char WriterRules[ET_COUNT][ET_COUNT + 1] = {
    "=DDDDDpNNNDDDN",  //  0 ET_CHARAV
    "D=kkkvpDDDvNvN",  //  1 ET_BOOL
    "Dw=kkvpDDDvNvN",  //  2 ET_INT8
    "Dww=kvpDDDvNvN",  //  3 ET_INT16
    "Dwww=vpDDDvNvN",  //  4 ET_INT32
    "Dwwww=pDDDxNuw",  //  5 ET_DOUBLE
    "pppppp=NNNpNpN",  //  6 ET_POINTER
    "NDkkkDp=kkDDDN",  //  7 ET_CHAR8
    "NDwkkDpw=kDDDN",  //  8 ET_CHAR16
    "NDwwkDpww=DDDN",  //  9 ET_CHAR32
    "DwwwwwpDDD=NtN",  // 10 ET_COMPLEX
    "DNNNNNNDDDNNNN",  // 11 ET_RATIONAL
    "DwwwwqpDDDqN=w",  // 12 ET_DEC128
    "DNNNNNNDDDNNN=",  // 13 ET_INT64
};

// BulkCopyTable: rows the source's elem_type, columns the result's elem_type.
//   results:                        0 1 2 3 4 5 6 7 8 9 10 11 12 13
static constexpr char BulkCopyRules[ET_COUNT][ET_COUNT + 1] = {
    "=DDDDDpDDDDDDD",  //  0 ET_CHARAV
    "D=wwwwpDDDwNww",  //  1 ET_BOOL
    "Dk=wwwpDDDwNww",  //  2 ET_INT8
    "Dkk=wwpDDDwNww",  //  3 ET_INT16
    "Dkkk=wpDDDwNww",  //  4 ET_INT32
    "Dkvvv=pDDDwNqN",  //  5 ET_DOUBLE
    "ssssss=ssssNsN",  //  6 ET_POINTER
    "DDDDDDp=wwDDDD",  //  7 ET_CHAR8
    "DDDDDDpk=wDDDD",  //  8 ET_CHAR16
    "DDDDDDpkk=DDDD",  //  9 ET_CHAR32
    "DkvvvxpDDD=NqN",  // 10 ET_COMPLEX
    "DNNNNNNDDDNNNN",  // 11 ET_RATIONAL
    "DkvvvupDDDtN=N",  // 12 ET_DEC128
    "DNNNNNpDDDNNN=",  // 13 ET_INT64
};

// BulkFillTable: rows the source's target_type (the type of its item), columns the result's
// elem_type.
//   results:                        0 1 2 3 4 5 6 7 8 9 10 11 12 13
static constexpr char BulkFillRules[ET_COUNT][ET_COUNT + 1] = {
    "=DDDDDNDDDDDDN",  //  0 ET_CHARAV
    "D=wwwwNDDDwNwN",  //  1 ET_BOOL
    "Dk=wwwNDDDwNwN",  //  2 ET_INT8
    "Dkk=wwNDDDwNwN",  //  3 ET_INT16
    "Dkkk=wNDDDwNwN",  //  4 ET_INT32
    "Dvvvv=NDDDwNqN",  //  5 ET_DOUBLE
    "DDDDDD=DDDDNDN",  //  6 ET_POINTER
    "DDDDDDN=wwDDDN",  //  7 ET_CHAR8
    "DDDDDDNk=wDDDN",  //  8 ET_CHAR16
    "DDDDDDNkk=DDDN",  //  9 ET_CHAR32
    "DvvvvxNDDD=NqN",  // 10 ET_COMPLEX
    "DNNNNNNDDDNNNN",  // 11 ET_RATIONAL
    "DvvvvuNDDDtN=N",  // 12 ET_DEC128
    "NNNNNNNNNNNNN=",  // 13 ET_INT64
};

// ---- Building the tables ----

// Each Cells type names the instance for a cell (row, column).
struct ReaderCells {
    template <int S, int T> static constexpr AccNextFn at = rd<S, T, ReaderRules[S][T]>;
};
struct ScalarReadCells {
    template <int S, int T> static constexpr CvItemFn at = cv_item<S, T, ReaderRules[S][T]>;
};
struct WriterCells {
    template <int R, int I> static constexpr AccNextFn at = wr<R, I, WriterRules[R][I]>;
};
struct BulkCopyCells {
    template <int S, int R> static constexpr AccBulkFn at = bulk_copy<S, R, BulkCopyRules[S][R]>;
};
struct BulkFillCells {
    template <int I, int R> static constexpr AccBulkFn at = bulk_fill<I, R, BulkFillRules[I][R]>;
};

template <class Cells, int Row, size_t... Col>
constexpr auto table_row(std::index_sequence<Col...>) {
    return std::array{Cells::template at<Row, (int)Col>...};
}

template <class Cells, size_t Cols, size_t... Row>
constexpr auto table_of(std::index_sequence<Row...>) {
    return std::array{table_row<Cells, (int)Row>(std::make_index_sequence<Cols>())...};
}

constinit const AccReaderTable ReaderTable =
    table_of<ReaderCells, ACC_TARGETS>(std::make_index_sequence<ET_COUNT>());
constinit const AccWriterTable WriterTable =
    table_of<WriterCells, ET_COUNT>(std::make_index_sequence<ET_COUNT>());
constinit const AccBulkTable BulkCopyTable =
    table_of<BulkCopyCells, ET_COUNT>(std::make_index_sequence<ET_COUNT>());
constinit const AccBulkTable BulkFillTable =
    table_of<BulkFillCells, ET_COUNT>(std::make_index_sequence<ET_COUNT>());

// The reader conversions from a scalar's data, for rule s.
static constinit const std::array<std::array<CvItemFn, ACC_TARGETS>, ET_COUNT> ScalarReadTable =
    table_of<ScalarReadCells, ACC_TARGETS>(std::make_index_sequence<ET_COUNT>());

// ---- Pointer items ----

// The item must be a simple scalar: an array of rank 0 that is not nested.
static Word *convert_simple_scalar(Accessor *a, Word v) {
    if ((uint64_t)v < SMALL_CODE_LIMIT) acc_domain_error(a);
    Word *s = ws_ptr(v);
    if (ws_kind(s) != BK_SIMPLE || ws_rank(s) != 0) acc_domain_error(a);
    return s;
}

// Rule s: the nested item read by its own type's reader rule into out.
void cvt_pointer_item(Accessor *a, Word v, int target, uint8_t *out) {
    Word *s = convert_simple_scalar(a, v);
    const uint8_t *data = reinterpret_cast<const uint8_t *>(ws_array_data(s));
    ScalarReadTable[ws_elem_type(s)][target](a, data, out);
}

// WriterTable column 6: a scalar item stored by the writer of its own type.
void cvt_write_pointer_item(Accessor *a, int result) {
    Word v;
    memcpy(&v, a->item, sizeof v);
    Word *s = convert_simple_scalar(a, v);
    Word *shared = reg_ctx.shared_scalars;
    if (result == ET_BOOL && (v == shared[0] || v == shared[1])) {
        cv_store<ET_BOOL>(a->cursor, a->bit_mask, v == shared[1]);
        acc_step<ET_BOOL>(a);
        return;
    }
    int type = ws_elem_type(s);
    const uint8_t *data = reinterpret_cast<const uint8_t *>(ws_array_data(s));
    // From here to the end the item buffer holds the scalar's value, not a reference; the
    // writer allocates nothing for a simple result.
    a->target_type = type;
    memset(a->item, 0, sizeof a->item);
    if (type == ET_BOOL) a->item[0] = data[0] >> 7;
    else memcpy(a->item, data, ElementTypeInfoTable[type].size);
    WriterTable[result][type](a);
    memset(a->item, 0, sizeof a->item);
    memcpy(a->item, &v, sizeof v);
    a->target_type = ET_POINTER;
}

// The scalar without its maker's reference (the reader does not count it).
Word cvt_given_back(Word *p) {
    p[1]--;
    return ws_word(p);
}

// Whether x is exactly a 32-bit integer (the range test first: a cast out of range is undefined).
static bool is_int32(double x) {
    return x >= INT32_MIN && x <= INT32_MAX && x == (double)(int32_t)x;
}

// Rule p for integers: pk_int_scalar within 32 bits, else a squeezed int64.
Word cvt_read_scalar_int(int64_t v) {
    if (v >= INT32_MIN && v <= INT32_MAX) return cvt_given_back(pk_int_scalar((int32_t)v));
    return cvt_given_back(pk_int64_scalar(v));
}

// Rule p for doubles: the integer scalar when x is a 32-bit integer.
Word cvt_read_scalar_double(double x) {
    return cvt_given_back(is_int32(x) ? pk_int_scalar((int32_t)x) : pk_float_scalar(x));
}

// Rule p for complex: the integer scalar only for a real 32-bit integer.
Word cvt_read_scalar_complex(const Cpx &v) {
    if (v.im == 0 && is_int32(v.re)) return cvt_given_back(pk_int_scalar((int32_t)v.re));
    return cvt_given_back(acc_make_scalar(ET_COMPLEX, &v));
}

// Rule p for decimals: the integer scalar when dec_get_int32 finds one.
Word cvt_read_scalar_dec(const decQuad &v) {
    int32_t i;
    if (dec_get_int32(&v, &i)) return cvt_given_back(pk_int_scalar(i));
    return cvt_given_back(acc_make_scalar(ET_DEC128, &v));
}

// ---- Doubles ----

int32_t to_int32_tolerant(double x, Accessor *acc) {
    double a = x * 1.00000000000001;
    if (!(a >= -2147483648.5 && a <= 2147483647.5)) acc_domain_error(acc);
    int32_t m = (int32_t)a;
    if (m == 0 && x >= -CONV_TOLERANCE && x <= CONV_TOLERANCE) return 0;
    double b = x * 0.99999999999999;
    if (!(b >= -2147483648.5 && b <= 2147483647.5)) acc_domain_error(acc);
    // An integer lies between x(1 − 1e-14) and x(1 + 1e-14) exactly when the two truncate apart.
    if ((int32_t)b != m) return m;
    acc_domain_error(acc);
}

// Whether x lies within 1e-14 of r, absolutely or relatively.
static bool near_rounded(double x, double r) {
    double d = std::fabs(x - r);
    return d <= CONV_TOLERANCE || d <= CONV_TOLERANCE * std::fabs(x);
}

// x rounded to int64 when near an integer in range, else DOMAIN ERROR.
int64_t to_int64_tolerant(double x, Accessor *acc) {
    double r = fp_round(x);
    if (!near_rounded(x, r) || !(r >= -0x1p63 && r < 0x1p63)) acc_domain_error(acc);
    return (int64_t)r;
}

// x rounded to uint64 into *out; answers 0, EN_DOMAIN or EN_INDEX.
int to_uint64_tolerant(double x, uint64_t *out) {
    *out = 0;
    double r = fp_round(x);
    if (!near_rounded(x, r)) return EN_DOMAIN;
    if (r < 0 || r >= 0x1p64) return EN_INDEX;
    // Values from 2^63 up do not convert through the signed range.
    *out = r >= 0x1p63 ? (uint64_t)(r - 0x1p63) | (uint64_t)1 << 63 : (uint64_t)r;
    return 0;
}

// ---- Decimals ----

// The decimal constants of the rules, parsed once.
struct DecBounds {
    decQuad dbl_max, dbl_min;  // ±1.7976931348623157E308, the largest double
    decQuad i64_hi, i64_lo;    // 9223372036854775807.5, −9223372036854775808.5
    decQuad u64_hi;            // 18446744073709551615.5
    decQuad two63, two64;
    decQuad tolerance;         // 1E-14
};

// The constants, made on first use (thread-safe).
static const DecBounds &dec_bounds() {
    static const DecBounds b = [] {
        decContext c;
        decContextDefault(&c, DEC_INIT_DECIMAL128);
        DecBounds r;
        decQuadFromString(&r.dbl_max, "1.7976931348623157E308", &c);
        decQuadFromString(&r.dbl_min, "-1.7976931348623157E308", &c);
        decQuadFromString(&r.i64_hi, "9223372036854775807.5", &c);
        decQuadFromString(&r.i64_lo, "-9223372036854775808.5", &c);
        decQuadFromString(&r.u64_hi, "18446744073709551615.5", &c);
        decQuadFromString(&r.two63, "9223372036854775808", &c);
        decQuadFromString(&r.two64, "18446744073709551616", &c);
        decQuadFromString(&r.tolerance, "1E-14", &c);
        return r;
    }();
    return b;
}

// -1, 0 or 1 as a is below, equal to or above b; 2 when either is a NaN.
static int dec_cmp(const decQuad *a, const decQuad *b) {
    if (!decQuadIsNaN(a) && !decQuadIsNaN(b)) return decq_order(a, b);
    decQuad c;
    decQuadCompare(&c, a, b, dec_context());  // raises invalid for a signalling NaN
    return 2;
}

// Rule u: decimal to the nearest double through its digits.
double dec_to_double_unchecked(const decQuad *x) {
    // The C locale's strtod, whatever locale the program runs under: the digits use '.'.
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", (locale_t)0);
    double d;
    if (decQuadIsNaN(x)) {
        d = std::nan("");  // strtod would not read a signalling NaN's text
    } else {
        char s[DECQUAD_String];
        decQuadToString(x, s);
        errno = 0;
        d = c_locale ? strtod_l(s, nullptr, c_locale) : strtod(s, nullptr);
    }
    if (!std::isfinite(d)) feraiseexcept(FE_OVERFLOW);
    return d;
}

// Decimal to double; DOMAIN ERROR beyond the largest double.
double dec_to_double_checked(const decQuad *x, Accessor *acc) {
    const DecBounds &b = dec_bounds();
    if (dec_cmp(x, &b.dbl_max) == 1 || dec_cmp(x, &b.dbl_min) == -1) acc_domain_error(acc);
    return dec_to_double_unchecked(x);
}

// Rule q: the shortest decimal of d; specials become decimal specials.
decQuad *dec_from_double_any(decQuad *r, double d) {
    if (std::isfinite(d)) return dec_from_double(r, d);
    r->lo = 0;
    if (std::isnan(d)) {
        r->hi = DECQ_NAN_MASK;
        dec_context()->status |= DECQ_INVALID;
    } else {
        r->hi = DECQ_SPECIAL_MASK | (d < 0 ? DECQ_SIGN_BIT : 0);
        dec_context()->status |= DECQ_OVERFLOW;
    }
    return r;
}

// A tolerantly integral decimal as int64, else DOMAIN ERROR.
int64_t dec_to_int64_tolerant(const decQuad *x, Accessor *acc) {
    const DecBounds &b = dec_bounds();
    if (dec_cmp(x, &b.i64_hi) == 1 || dec_cmp(x, &b.i64_lo) == -1) acc_domain_error(acc);
    decQuad r;
    decQuadToIntegralExact(&r, x, dec_context());
    if (!dec_near(x, &r, &b.tolerance)) acc_domain_error(acc);
    // The bound lets 9223372036854775807.5 through, which rounds (half even) to 2^63.
    if (dec_cmp(&r, &b.two63) != -1) acc_domain_error(acc);
    return dec_to_int64(&r);
}

// A tolerantly integral, non-negative decimal below 2^64 as uint64, else error en.
uint64_t dec_to_uint64_tolerant(const decQuad *x, uint32_t en, Accessor *acc) {
    const DecBounds &b = dec_bounds();
    decQuad r;
    decQuadToIntegralExact(&r, x, dec_context());
    if (decQuadIsNegative(&r) || dec_cmp(x, &b.u64_hi) == 1 || !dec_near(x, &r, &b.tolerance))
        acc_error(en, acc);
    // The bound lets 18446744073709551615.5 through, which rounds (half even) to 2^64.
    if (dec_cmp(&r, &b.two64) != -1) acc_error(en, acc);
    return dec_to_uint64(&r);
}

// Whether x is tolerantly its rounded value r.
bool dec_near(const decQuad *x, const decQuad *r, const decQuad *ct) {
    if (!decQuadIsZero(r)) return dec_tolerant_eq(x, r, ct);
    if (decQuadIsNaN(x)) return false;
    decQuad ax;
    decQuadAbs(&ax, x, dec_context());
    return dec_cmp(&ax, ct) == -1;
}

// Tolerant x = y relative to the larger magnitude; never across signs.
bool dec_tolerant_eq(const decQuad *x, const decQuad *y, const decQuad *ct) {
    int order = dec_cmp(x, y);
    if (order == 0) return true;
    if (order == 2 || decQuadIsZero(ct) || decQuadIsSigned(x) != decQuadIsSigned(y)) return false;
    // An infinity equals only itself: its difference from a finite number is no closer than the
    // infinite limit it would be measured against.
    if (decQuadIsInfinite(x) || decQuadIsInfinite(y)) return false;
    decContext *c = dec_context();
    // Numbers of one sign: the magnitudes are the numbers with the sign bit clear.
    decQuad ax = {x->lo, x->hi & ~DECQ_SIGN_BIT}, ay = {y->lo, y->hi & ~DECQ_SIGN_BIT}, diff, limit;
    bool x_larger = dec_cmp(&ax, &ay) == 1;
    const decQuad *large = x_larger ? &ax : &ay, *small = x_larger ? &ay : &ax;
    decQuadSubtract(&diff, large, small, c);
    decQuadMultiply(&limit, ct, large, c);
    int o = dec_cmp(&diff, &limit);
    return o == -1 || o == 0;
}

// Tolerant x <= y relative to the larger magnitude.
bool dec_tolerant_le(const decQuad *x, const decQuad *y, const decQuad *ct) {
    int order = dec_cmp(x, y);
    if (order == 2) return false;
    if (order != 1) return true;
    bool x_neg = decQuadIsNegative(x), y_neg = decQuadIsNegative(y);
    if (decQuadIsZero(ct) || (!x_neg && y_neg)) return false;
    if (decQuadIsInfinite(x) || decQuadIsInfinite(y)) return false;  // x > y strictly, never close
    decContext *c = dec_context();
    decQuad diff, mag, limit;
    decQuadSubtract(&diff, x, y, c);
    decQuadAbs(&mag, x_neg && y_neg ? y : x, c);  // the larger magnitude
    decQuadMultiply(&limit, ct, &mag, c);
    int o = dec_cmp(&diff, &limit);
    return o == -1 || o == 0;
}
