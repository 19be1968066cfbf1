// Number cells of the default display: measuring, writing and number text.
#include "display/numcell.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "decimal/decimal.h"
#include "decimal/dtoa.h"
#include "err.h"
#include "memory/unicode.h"
#include "memory/util.h"

// Powers of ten for the exponent decision of doubles, precision capped at 17.
static const double Pow10Table[18] = {
    1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9,
    1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17,
};
const double SMALL_LIMIT = 1e-6;  // non-zero magnitudes below this ask for exponent form
const int DOUBLE_PP_MAX = 17;

// Sign, 34 digits, point, 63 fraction digits, "E" and an 11-character exponent fit with room.
const int NUM_TEXT_CHARS = 128;
static thread_local char16_t NumTextBuffer[NUM_TEXT_CHARS];
static thread_local char32_t PpDigitsBuffer[NUM_DIGITS_MAX + 1];

// ---- Column formats ----

// Sets the integer, fraction and exponent widths of the format word.
static void cf_set_parts(ColumnFormat *f, int i, int fr, int x) {
    f->format = (f->format & 0xFFFFu) | (uint32_t)i << 16 | (uint32_t)fr << 22 | (uint32_t)x << 28;
}

int64_t cf_field_width(const ColumnFormat *f) {
    int64_t w = cf_int(f) + cf_frac(f) + cf_exp(f);
    if (f->format & CF_COMPLEX) w += cf_im_int(f) + cf_im_frac(f) + cf_im_exp(f) + 1;
    return w;
}

static int max_int(int a, int b) { return a > b ? a : b; }

// W becomes at least the field width.
static void cf_fit_field(ColumnFormat *f) {
    int64_t w = cf_field_width(f);
    if (f->width < w) f->width = w;
}

// I, F and X become at least those of the text.
static void cf_widen_real(ColumnFormat *f, const NumText *t) {
    cf_set_parts(f, max_int(cf_int(f), t->int_width), max_int(cf_frac(f), t->frac_width),
                 max_int(cf_exp(f), t->exp_width));
    cf_fit_field(f);
}

// ---- Number text ----

int num_int_to_text(char16_t *buffer, int64_t v, char16_t minus_char) {
    char16_t digits[20];
    uint64_t m = v < 0 ? 0 - (uint64_t)v : (uint64_t)v;
    int k = 0;
    do {
        digits[k++] = (char16_t)(u'0' + m % 10);
        m /= 10;
    } while (m);
    int n = 0;
    if (v < 0) buffer[n++] = minus_char;
    while (k) buffer[n++] = digits[--k];
    buffer[n] = 0;
    return n;
}

// Appends count copies of c at q; answers the new end.
static char16_t *numcell_put_run(char16_t *q, char16_t c, int count) {
    for (int k = 0; k < count; k++) *q++ = c;
    return q;
}

// Appends n ASCII digits at q; answers the new end.
static char16_t *put_digits(char16_t *q, const char *digits, int n) {
    for (int k = 0; k < n; k++) *q++ = (char16_t)digits[k];
    return q;
}

// The fixed-form text of 0.d1...dn × 10^e at q with its widths; answers the new end.
static char16_t *fixed_text(char16_t *q, const char *digits, int n, int e, int negative,
                            int min_frac, NumText *t, char16_t point_char, char16_t minus_char) {
    char16_t *start = q;
    if (negative) *q++ = minus_char;
    t->exp_width = 0;
    if (e < 1) {
        *q++ = '0';
        t->int_width = 1 + negative;
        t->frac_width = 0;
        if (!(n == 1 && digits[0] == '0')) {
            *q++ = point_char;
            q = numcell_put_run(q, '0', -e);
            q = put_digits(q, digits, n);
            t->frac_width = n - e + 1;
        }
    } else {
        t->int_width = e + negative;
        int after = 0;  // digits after the point
        if (n <= e) {
            q = put_digits(q, digits, n);
            q = numcell_put_run(q, '0', e - n);
        } else {
            q = put_digits(q, digits, e);
            *q++ = point_char;
            q = put_digits(q, digits + e, n - e);
            after = n - e;
        }
        if (min_frac > 0 && after < min_frac) {
            if (after == 0) *q++ = point_char;
            q = numcell_put_run(q, '0', min_frac - after);
            after = min_frac;
        }
        t->frac_width = after ? after + 1 : 0;
    }
    t->length = (int32_t)(q - start);
    return q;
}

const char16_t *num_digits_to_text(const char *digits, int n, int point, int negative, int p,
                                   int force_exp, int min_frac, NumText *out,
                                   char16_t point_char, char16_t minus_char) {
    if (n <= 0) {
        digits = "0";
        n = 1;
        point = 1;
    }
    if (n > NUM_DIGITS_MAX) n = NUM_DIGITS_MAX;
    if (p > NUM_DIGITS_MAX) p = NUM_DIGITS_MAX;
    if (min_frac > NUM_MIN_FRAC_MAX) min_frac = NUM_MIN_FRAC_MAX;
    negative = negative ? 1 : 0;
    char16_t *q = NumTextBuffer;
    if (force_exp || point <= -6 || point > p) {
        // One digit before the point, then "E" and the power of ten of that digit.
        q = fixed_text(q, digits, n, 1, negative, min_frac, out, point_char, minus_char);
        *q++ = 'E';
        int x = num_int_to_text(q, point - 1, minus_char);
        q += x;
        out->exp_width = x + 1;
        out->length += x + 1;
    } else {
        q = fixed_text(q, digits, n, point, negative, min_frac, out, point_char, minus_char);
    }
    *q = 0;
    return NumTextBuffer;
}

// Per-digit corrections of the repeated multiplication by ten.
static const double PpCorrection[10] = {
    0, 0, 1e-15, 1.58e-15, 2e-15, 2.32e-15, 2.58e-15, 2.8e-15, 3e-15, 3.16e-15,
};

const char32_t *disp_pp_digits(double x, int p, int32_t *last) {
    if (p > NUM_DIGITS_MAX) p = NUM_DIGITS_MAX;
    int32_t last_nonzero = 0;
    int k = 0;
    for (; k < p; k++) {
        x += 3.45e-15;
        int d = x >= 9 ? 9 : x <= 0 ? 0 : (int)x;
        PpDigitsBuffer[k] = (char32_t)('0' + d);
        if (d) last_nonzero = k;
        x = (x + PpCorrection[d] - d) * 10;
    }
    PpDigitsBuffer[k] = 0;
    if (last) *last = last_nonzero;
    return PpDigitsBuffer;
}

// ---- Digits of the numbers ----

// Digits of a double rounded to precision p; negative zero is 0.
static const char *real_digits(double x, int p, int *n, int *point, int *negative) {
    char *end;
    char *d = fp_dtoa(x, DTOA_DIGITS, p, point, negative, &end);
    if (x == 0) *negative = 0;
    *n = (int)(end - d);
    return d;
}

// Digits of a decimal rounded to min(p, 34), trailing zeros removed down to one digit; a zero
// is never negative. buf holds 35 characters.
static const char *dec_digits(const decQuad *v, int p, char *buf, int *n, int *point,
                              int *negative) {
    int nd = p < 1 ? 1 : p > NUM_DIGITS_MAX ? NUM_DIGITS_MAX : p;
    dec_take_status();
    dec_to_digits(v, nd, 10000, point, negative, buf);
    int k = nd;
    while (k > 1 && buf[k - 1] == '0') k--;
    buf[k] = 0;
    if (k == 1 && buf[0] == '0') *negative = 0;
    *n = k;
    return buf;
}

// ---- Measuring ----

bool disp_real_needs_exp(double x, int p) {
    double a = std::fabs(x);
    int k = p < 0 ? 0 : p > DOUBLE_PP_MAX ? DOUBLE_PP_MAX : p;
    return (a != 0 && a < SMALL_LIMIT) || a >= Pow10Table[k];
}

// -1, 0 or 1 as a is below, at or above b (neither a NaN).
static int dec_sign_of_difference(const decQuad *a, const decQuad *b, decContext *set) {
    decQuad c;
    decQuadCompare(&c, a, b, set);
    return decQuadIsZero(&c) ? 0 : decQuadIsNegative(&c) ? -1 : 1;
}

static constexpr decQuad DEC_SMALL_LIMIT = decq_make(false, -6, 1);  // 1E¯6

bool disp_dec_needs_exp(const decQuad *v, int p) {
    if (decQuadIsNaN(v) || decQuadIsZero(v)) return false;
    decContext *set = dec_context();
    decQuad a, scale, limit;
    decQuadAbs(&a, v, set);
    decQuadFromInt32(&scale, p < 0 ? 0 : p);
    decQuadScaleB(&limit, &DEC_ONE, &scale, set);
    bool wants = dec_sign_of_difference(&a, &DEC_SMALL_LIMIT, set) < 0 ||
                 dec_sign_of_difference(&a, &limit, set) >= 0;
    dec_take_status();
    return wants;
}

// The exponent width becomes at least 1: the column is written in exponent form.
static void cf_want_exp(ColumnFormat *f) {
    if (!cf_exp(f)) cf_set_parts(f, cf_int(f), cf_frac(f), 1);
}
static void cf_want_im_exp(ColumnFormat *f) {
    if (!cf_im_exp(f)) f->imag |= 1u << 12;
}

void disp_fit_width(ColumnFormat *f, int n) {
    if (n > cf_int(f)) cf_set_parts(f, n, cf_frac(f), cf_exp(f));
    cf_fit_field(f);
}

// Digits of an integer's magnitude, plus 1 for a minus.
static int int_text_width(int64_t v) {
    int n = v < 0 ? 2 : 1;
    uint64_t m = v < 0 ? 0 - (uint64_t)v : (uint64_t)v;
    while (m >= 10) {
        m /= 10;
        n++;
    }
    return n;
}

// x integral and within int32.
static bool real_is_int32(double x) {
    return x >= -2147483648.0 && x <= 2147483647.0 && x == std::floor(x);
}

// ---- The digit cache ----

// The digits of each double of the top-level array, kept from measuring to writing, so that
// every double is converted once.
struct CachedDigits {
    char digits[17];
    int8_t n;
    int8_t negative;
    int16_t point;
};
static thread_local CachedDigits *DigitCache;
static thread_local int64_t DigitCacheSize;
const int64_t DIGIT_CACHE_MAX = (int64_t)1 << 21;  // cells; larger arrays convert twice

void disp_digit_cache_open(DisplayState *ds, int64_t count) {
    if (count <= 0 || count > DIGIT_CACHE_MAX) return;
    if (count > DigitCacheSize) {
        free(DigitCache);
        DigitCache = static_cast<CachedDigits *>(malloc((size_t)count * sizeof(CachedDigits)));
        DigitCacheSize = DigitCache ? count : 0;
        if (!DigitCache) return;  // converting twice is slower, not wrong
    }
    ds->digit_cache = 1;
}

void disp_digit_cache_close(DisplayState *ds) {
    ds->digit_cache = 0;
    if (DigitCacheSize > 4096) {  // a large buffer is not kept between displays
        free(DigitCache);
        DigitCache = nullptr;
        DigitCacheSize = 0;
    }
}

// The text widths of 0.d1...dn × 10^point widen the column.
static void measure_digits(DisplayState *ds, ColumnFormat *f, const char *d, int n, int point,
                           int negative) {
    NumText t;
    num_digits_to_text(d, n, point, negative, ds->pp, cf_exp(f), 0, &t, (char16_t)ds->point,
                       (char16_t)ds->minus);
    cf_widen_real(f, &t);
}

void disp_measure_real(DisplayState *ds, ColumnFormat *f, double x) {
    f->format |= CF_REAL | CF_NUMERIC;
    if (!cf_exp(f) && real_is_int32(x)) {
        disp_fit_width(f, int_text_width((int64_t)x));
        return;
    }
    int n, point, negative;
    const char *d = real_digits(x, ds->pp, &n, &point, &negative);
    measure_digits(ds, f, d, n, point, negative);
}

void disp_measure_complex(DisplayState *ds, ColumnFormat *f, double re, double im) {
    f->format |= CF_NUMERIC | (im != 0 || std::isnan(im) ? CF_COMPLEX : CF_REAL);
    if (!cf_exp(f) && real_is_int32(re) && im == 0) {
        disp_fit_width(f, int_text_width((int64_t)re));
        return;
    }
    disp_measure_real(ds, f, re);
    int n, point, negative;
    const char *d = real_digits(im, ds->pp, &n, &point, &negative);
    NumText t;
    num_digits_to_text(d, n, point, negative, ds->pp, cf_im_exp(f), 0, &t, (char16_t)ds->point,
                       (char16_t)ds->minus);
    int i = max_int(cf_im_int(f), t.int_width), fr = max_int(cf_im_frac(f), t.frac_width),
        x = max_int(cf_im_exp(f), t.exp_width);
    f->imag = (f->imag & ~0xFFFFu) | (uint32_t)i | (uint32_t)fr << 6 | (uint32_t)x << 12;
    cf_fit_field(f);
}

void disp_measure_decimal(DisplayState *ds, ColumnFormat *f, const decQuad *v) {
    f->format |= CF_REAL | CF_NUMERIC;
    int32_t k;
    if (!cf_exp(f) && dec_get_int32(v, &k)) {
        disp_fit_width(f, int_text_width(k));
        return;
    }
    char buf[NUM_DIGITS_MAX + 1];
    int n, point, negative;
    int p = ds->pp > NUM_DIGITS_MAX ? NUM_DIGITS_MAX : ds->pp;
    dec_digits(v, p, buf, &n, &point, &negative);
    NumText t;
    num_digits_to_text(buf, n, point, negative, p, cf_exp(f), 0, &t, (char16_t)ds->point,
                       (char16_t)ds->minus);
    cf_widen_real(f, &t);
}

// ---- Reading cells ----

template <class T> static T cell_at(const DisplayState *ds, int64_t i) {
    T v;
    std::memcpy(&v, ds->cell.data + i * (int64_t)sizeof(T), sizeof(T));
    return v;
}

static int cell_bit(const DisplayState *ds, int64_t i) {
    return (ds->cell.data[i >> 3] >> (7 - (i & 7))) & 1;
}

static decQuad cell_dec(const DisplayState *ds, int64_t i) { return cell_at<decQuad>(ds, i); }

// Code point of character cell i by element type.
static char32_t cell_char(const DisplayState *ds, int64_t i) {
    switch (ds->cell.elem_type) {
        case ET_CHARAV: return AvuTable[ds->cell.data[i]];
        case ET_CHAR8: return ds->cell.data[i];
        case ET_CHAR16: return cell_at<char16_t>(ds, i);
        default: return cell_at<char32_t>(ds, i);
    }
}

// Integer cell i of an integer type.
template <class T> static int64_t numcell_cell_int(const DisplayState *ds, int64_t i) {
    return (int64_t)cell_at<T>(ds, i);
}

// ---- The measuring table ----

static void measure_char(DisplayState *, ColumnFormat *f, int64_t) {
    if (f->width < 1) f->width = 1;
}
static void measure_bool(DisplayState *, ColumnFormat *f, int64_t) { disp_fit_width(f, 1); }
template <class T> static void measure_int(DisplayState *ds, ColumnFormat *f, int64_t i) {
    disp_fit_width(f, int_text_width(cell_at<T>(ds, i)));
}
static void decide_real(DisplayState *ds, ColumnFormat *f, int64_t i) {
    if (disp_real_needs_exp(cell_at<double>(ds, i), ds->pp)) cf_want_exp(f);
}
static void measure_real(DisplayState *ds, ColumnFormat *f, int64_t i) {
    double x = cell_at<double>(ds, i);
    if (!ds->digit_cache || (!cf_exp(f) && real_is_int32(x))) return disp_measure_real(ds, f, x);
    f->format |= CF_REAL | CF_NUMERIC;
    int n, point, negative;
    const char *d = real_digits(x, ds->pp, &n, &point, &negative);
    CachedDigits &c = DigitCache[i];
    memcpy(c.digits, d, (size_t)n);
    c.n = (int8_t)n;
    c.point = (int16_t)point;
    c.negative = (int8_t)negative;
    measure_digits(ds, f, d, n, point, negative);
}
static void decide_complex(DisplayState *ds, ColumnFormat *f, int64_t i) {
    if (disp_real_needs_exp(cell_at<double>(ds, 2 * i), ds->pp)) cf_want_exp(f);
    if (disp_real_needs_exp(cell_at<double>(ds, 2 * i + 1), ds->pp)) cf_want_im_exp(f);
}
static void measure_complex(DisplayState *ds, ColumnFormat *f, int64_t i) {
    disp_measure_complex(ds, f, cell_at<double>(ds, 2 * i), cell_at<double>(ds, 2 * i + 1));
}
static void decide_decimal(DisplayState *ds, ColumnFormat *f, int64_t i) {
    decQuad v = cell_dec(ds, i);
    if (disp_dec_needs_exp(&v, ds->pp)) cf_want_exp(f);
}
static void measure_decimal(DisplayState *ds, ColumnFormat *f, int64_t i) {
    decQuad v = cell_dec(ds, i);
    disp_measure_decimal(ds, f, &v);
}
static void measure_none(DisplayState *, ColumnFormat *, int64_t) {
    err_raise(EN_NONCE, 0, 0, NUMCELL_SOURCE, NUMCELL_LINE_MEASURE);
}

const CellMeasureFn CellMeasureTable[ET_COUNT][2] = {
    {measure_char, nullptr},             // ET_CHARAV
    {measure_bool, nullptr},             // ET_BOOL
    {measure_int<int8_t>, nullptr},      // ET_INT8
    {measure_int<int16_t>, nullptr},     // ET_INT16
    {measure_int<int32_t>, nullptr},     // ET_INT32
    {decide_real, measure_real},         // ET_DOUBLE
    {measure_none, nullptr},             // ET_POINTER: noted by the nested layout
    {measure_char, nullptr},             // ET_CHAR8
    {measure_char, nullptr},             // ET_CHAR16
    {measure_char, nullptr},             // ET_CHAR32
    {decide_complex, measure_complex},   // ET_COMPLEX
    {measure_none, nullptr},             // ET_RATIONAL
    {decide_decimal, measure_decimal},   // ET_DEC128
    {measure_int<int64_t>, nullptr},     // ET_INT64
};

void disp_measure_cells(DisplayState *ds, int type, ColumnFormat *cols, int64_t ncols,
                        int64_t column, int single) {
    const CellMeasureFn *passes = CellMeasureTable[type];
    if (single) {
        (passes[1] ? passes[1] : passes[0])(ds, &cols[column], 0);
        return;
    }
    int64_t count = ds->cell.count;
    for (int pass = 0; pass < 2 && passes[pass]; pass++) {
        CellMeasureFn fn = passes[pass];
        for (int64_t i = 0, j = 0; i < count; i++) {
            fn(ds, &cols[j], i);
            if (++j == ncols) j = 0;
        }
    }
}

// ---- Writing ----

// n fill characters with class 0 (cells pad through put_char in every mode).
static void put_fill(DisplayState *ds, int64_t n) {
    for (int64_t k = 0; k < n; k++) ds->put_char(ds, ds->fill, CC_OTHER);
}

static void numcell_put_text(DisplayState *ds, const char16_t *text, int n, int cls) {
    for (int k = 0; k < n; k++) ds->put_char(ds, text[k], cls);
}

int64_t disp_write_int(DisplayState *ds, const ColumnFormat *f, int64_t v) {
    char16_t text[24];
    int n = num_int_to_text(text, v, (char16_t)ds->minus);
    int64_t field = cf_field_width(f);
    put_fill(ds, f->width - field + (cf_int(f) - n));
    numcell_put_text(ds, text, n, CC_NUMBERS);
    return field - cf_int(f);
}

int64_t disp_write_aligned(DisplayState *ds, const ColumnFormat *f, const char16_t *text,
                           const NumText *t, int cls) {
    int64_t field = cf_field_width(f);
    int shift = cf_int(f) - t->int_width;
    put_fill(ds, f->width - field + shift);
    numcell_put_text(ds, text, t->length, cls);
    return field - t->length - shift;
}

// Fraction digits every mantissa of an exponent-form column shows.
static int column_min_frac(const ColumnFormat *f) { return cf_exp(f) ? cf_frac(f) - 1 : 0; }

// The text of 0.d1...dn × 10^point in the column's form, aligned.
static int64_t write_digits(DisplayState *ds, const ColumnFormat *f, const char *d, int n,
                            int point, int negative, int cls) {
    NumText t;
    const char16_t *text = num_digits_to_text(d, n, point, negative, ds->pp, cf_exp(f),
                                              column_min_frac(f), &t, (char16_t)ds->point,
                                              (char16_t)ds->minus);
    return disp_write_aligned(ds, f, text, &t, cls);
}

int64_t disp_write_real(DisplayState *ds, const ColumnFormat *f, double x, int cls) {
    int n, point, negative;
    const char *d = real_digits(x, ds->pp, &n, &point, &negative);
    return write_digits(ds, f, d, n, point, negative, cls);
}

int64_t disp_write_decimal(DisplayState *ds, const ColumnFormat *f, const decQuad *v, int cls) {
    char buf[NUM_DIGITS_MAX + 1];
    int n, point, negative;
    int p = ds->pp > NUM_DIGITS_MAX ? NUM_DIGITS_MAX : ds->pp;
    dec_digits(v, p, buf, &n, &point, &negative);
    NumText t;
    const char16_t *text = num_digits_to_text(buf, n, point, negative, p, cf_exp(f),
                                              column_min_frac(f), &t, (char16_t)ds->point,
                                              (char16_t)ds->minus);
    return disp_write_aligned(ds, f, text, &t, cls);
}

// The real part: aligned on I, the fraction padded with zeros to F, the exponent digits with
// zeros to X.
static void write_complex_re(DisplayState *ds, const ColumnFormat *f, double re, int cls) {
    int n, point, negative;
    const char *d = real_digits(re, ds->pp, &n, &point, &negative);
    NumText t;
    const char16_t *text = num_digits_to_text(d, n, point, negative, ds->pp, cf_exp(f), 0, &t,
                                              (char16_t)ds->point, (char16_t)ds->minus);
    put_fill(ds, f->width - cf_field_width(f) + cf_int(f) - t.int_width);
    int mantissa = t.int_width + t.frac_width;
    numcell_put_text(ds, text, mantissa, cls);
    int frac = t.frac_width;
    if (cf_frac(f) > 0 && frac == 0) {
        ds->put_char(ds, ds->point, cls);
        frac = 1;
    }
    for (; frac < cf_frac(f); frac++) ds->put_char(ds, '0', cls);
    if (cf_exp(f)) {
        const char16_t *x = text + mantissa + 1;  // past the "E"
        int xn = t.exp_width - 1;
        ds->put_char(ds, 'E', cls);
        if (xn > 0 && x[0] == ds->minus) {
            ds->put_char(ds, ds->minus, cls);
            x++;
            xn--;
        }
        for (int k = t.exp_width; k < cf_exp(f); k++) ds->put_char(ds, '0', cls);
        numcell_put_text(ds, x, xn, cls);
    }
}

// The imaginary part: its text, then blanks to I' + F' + X'. The "J"s of a column line up;
// no part is padded with leading zeros (I' counts a sign that only some rows have, so zeros
// there would stand for a sign).
static void write_complex_im(DisplayState *ds, const ColumnFormat *f, double im, int cls) {
    int n, point, negative;
    const char *d = real_digits(im, ds->pp, &n, &point, &negative);
    NumText t;
    int min_frac = cf_im_exp(f) ? cf_im_frac(f) - 1 : 0;
    const char16_t *text = num_digits_to_text(d, n, point, negative, ds->pp, cf_im_exp(f),
                                              min_frac, &t, (char16_t)ds->point,
                                              (char16_t)ds->minus);
    numcell_put_text(ds, text, t.length, cls);
    put_fill(ds, cf_im_int(f) + cf_im_frac(f) + cf_im_exp(f) - t.length);
}

void disp_write_complex(DisplayState *ds, const ColumnFormat *f, double re, double im, int cls) {
    write_complex_re(ds, f, re, cls);
    ds->put_char(ds, 'J', cls);
    write_complex_im(ds, f, im, cls);
}

// ---- The writing table ----

static void write_char(DisplayState *ds, const ColumnFormat *f, int64_t i, int) {
    char32_t c = cell_char(ds, i);
    bool numeric = f->format & CF_NUMERIC;
    if (numeric) put_fill(ds, f->width - 1);
    ds->put_char(ds, c, CC_CHARS);
    if (!numeric) put_fill(ds, f->width - 1);
}
static void numcell_write_bool(DisplayState *ds, const ColumnFormat *f, int64_t i, int) {
    put_fill(ds, disp_write_int(ds, f, cell_bit(ds, i)));
}
template <class T> static void numcell_write_int(DisplayState *ds, const ColumnFormat *f, int64_t i, int) {
    put_fill(ds, disp_write_int(ds, f, numcell_cell_int<T>(ds, i)));
}
// A double as the integer writer writes it when it can, else by its digits.
static void write_double_value(DisplayState *ds, const ColumnFormat *f, double x, int cls) {
    if (!cf_exp(f) && real_is_int32(x))
        put_fill(ds, disp_write_int(ds, f, (int32_t)x));
    else
        put_fill(ds, disp_write_real(ds, f, x, cls));
}
static void write_real(DisplayState *ds, const ColumnFormat *f, int64_t i, int cls) {
    double x = cell_at<double>(ds, i);
    if (!ds->digit_cache || (!cf_exp(f) && real_is_int32(x))) return write_double_value(ds, f, x, cls);
    const CachedDigits &c = DigitCache[i];
    put_fill(ds, write_digits(ds, f, c.digits, c.n, c.point, c.negative, cls));
}
static void numcell_write_complex(DisplayState *ds, const ColumnFormat *f, int64_t i, int cls) {
    double re = cell_at<double>(ds, 2 * i), im = cell_at<double>(ds, 2 * i + 1);
    if (im == 0)
        write_double_value(ds, f, re, cls);
    else
        disp_write_complex(ds, f, re, im, cls);
}
static void write_decimal(DisplayState *ds, const ColumnFormat *f, int64_t i, int cls) {
    decQuad v = cell_dec(ds, i);
    int32_t k;
    if (!cf_exp(f) && dec_get_int32(&v, &k))
        put_fill(ds, disp_write_int(ds, f, k));
    else
        put_fill(ds, disp_write_decimal(ds, f, &v, cls));
}
static void write_none(DisplayState *, const ColumnFormat *, int64_t, int) {
    err_raise(EN_NONCE, 0, 0, NUMCELL_SOURCE, NUMCELL_LINE_WRITE);
}

const CellWriteFn CellWriteTable[ET_COUNT] = {
    write_char,             // ET_CHARAV
    numcell_write_bool,             // ET_BOOL
    numcell_write_int<int8_t>,      // ET_INT8
    numcell_write_int<int16_t>,     // ET_INT16
    numcell_write_int<int32_t>,     // ET_INT32
    write_real,             // ET_DOUBLE
    write_none,             // ET_POINTER
    write_char,             // ET_CHAR8
    write_char,             // ET_CHAR16
    write_char,             // ET_CHAR32
    numcell_write_complex,          // ET_COMPLEX
    write_none,             // ET_RATIONAL
    write_decimal,          // ET_DEC128
    numcell_write_int<int64_t>,     // ET_INT64
};
