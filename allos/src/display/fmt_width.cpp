// Dyadic ⍕: each column of a simple numeric R formatted with a width and a precision from L.
//
// Plan: L becomes width-precision pairs, each serving a group of consecutive columns (one pair
// for all, one per column, or k pairs over k equal groups). A width of 0 is worked out from the
// group's extremes (fmt_auto_width, on decimal128 values, so doubles, integers and decimals
// give the same widths); a precision of 0 formats with I, a positive one with F, a negative one
// with E, through the formatters of ⎕FMT with the phrase state set up here. Boolean and int8
// arrays take the general path: their results are the same, and it is fast enough for them.
//
// Routines: prim_format_dyadic, fmt_width_precision, and the automatic width of a group
// (fmt_range_add, fmt_auto_width).
#include <cmath>
#include <cstring>
#include <vector>

#include "decimal/decimal.h"
#include "display/fmt.h"
#include "err.h"
#include "memory/regs.h"


[[noreturn]] static void wp_error(uint32_t number, int line) { fmt_error(number, 0, line); }

// ---- The automatic width ----

static decQuad dec_of(const char *text) {
    decQuad q;
    decQuadFromString(&q, text, dec_context());
    return q;
}

static bool dec_less(const decQuad *x, const decQuad *y) {
    decQuad c;
    decQuadCompare(&c, x, y, dec_context());
    return decQuadIsNegative(&c);
}

void fmt_range_start(FmtGroupRange *g) {
    g->a = g->b = dec_of("-1");
    decQuadZero(&g->c);
    g->d = dec_of("1");
    g->negative = g->small = false;
}

void fmt_range_add(FmtGroupRange *g, const FmtNum *v) {
    if (fmt_is_zero(v)) return;
    FmtNum x = *v;
    fmt_to_dec(&x);
    if (decQuadIsNegative(&x.q)) {
        g->negative = true;
        if (dec_less(&x.q, &g->a)) g->a = x.q;
        if (dec_less(&g->b, &x.q)) g->b = x.q;
    } else {
        if (dec_less(&g->c, &x.q)) g->c = x.q;
        if (dec_less(&x.q, &g->d)) g->d = x.q;
    }
}

// The number of digits of an exponent bound: 1 below 1E10, 2 below 1E100, 3 below 1E1000.
static int exponent_digits(const decQuad *x, bool small) {
    static const char *const big_bounds[] = {"1E10", "1E100", "1E1000"};
    static const char *const small_bounds[] = {"1E-9", "1E-99", "1E-999"};
    for (int i = 0; i < 3; i++) {
        decQuad b = dec_of(small ? small_bounds[i] : big_bounds[i]);
        if (small ? !dec_less(x, &b) : dec_less(x, &b)) return i + 1;
    }
    return 4;
}

int64_t fmt_auto_width(const FmtGroupRange *g, int p) {
    decContext *ctx = dec_context();
    const decQuad one = dec_of("1"), minus_one = dec_of("-1"), ten = dec_of("10");
    const decQuad point_five = dec_of("0.5"), up = dec_of("1.00000000000001");
    bool small = dec_less(&g->d, &one) || dec_less(&minus_one, &g->b);
    decQuad half;
    if (p > 12356) {
        decQuadZero(&half);
    } else {
        decQuad k;
        decQuadFromInt32(&k, -p);
        decQuadScaleB(&half, &point_five, &k, ctx);
    }
    decQuad n, abs_a;
    decQuadZero(&n);
    decQuadAbs(&abs_a, &g->a, ctx);
    if (g->negative) {
        if (p >= 0) {
            decQuadAdd(&n, &abs_a, &half, ctx);
            decQuadMultiply(&n, &n, &ten, ctx);
        } else {
            n = abs_a;
        }
    }
    decQuad big = dec_less(&g->c, &n) ? n : g->c;
    decQuadMultiply(&big, &big, &up, ctx);
    int64_t width;
    if (p >= 0) {
        decQuad r;
        decQuadAdd(&r, &big, &half, ctx);
        bool finite = decQuadIsFinite(&r);
        int64_t a = 0;
        if (finite && !decQuadIsZero(&r)) {
            decQuad lg;
            decQuadLogB(&lg, &r, ctx);
            a = decQuadToInt32(&lg, ctx, DEC_ROUND_FLOOR);
            if (a < 1) a = 0;
        } else if (!finite) {
            a = 6144;  // the largest decimal128's exponent
        }
        width = a + p + 2 + (p > 0) + !finite;
    } else {
        const decQuad down = dec_of("0.99999999999999");
        decQuad abs_b, smallest;
        decQuadAbs(&abs_b, &g->b, ctx);
        const decQuad *m = g->negative ? &abs_b : &one;
        smallest = dec_less(m, &g->d) ? *m : g->d;
        decQuadMultiply(&smallest, &smallest, &down, ctx);
        int pos = exponent_digits(&big, false);
        int neg = exponent_digits(&smallest, true) + (small ? 1 : 0);
        width = (int64_t)-p + 3 + (pos > neg ? pos : neg) + (g->negative ? 1 : 0);
    }
    dec_take_status();
    return width;
}

void fmt_drange_start(FmtDoubleRange *g) {
    g->a = g->b = -1;
    g->c = 0;
    g->d = 1;
    g->negative = false;
}

// True when x is within a relative 1e-9 of 10^k.
static bool near_power(double x, int k) {
    double t = x / std::pow(10.0, k);
    return t > 1 - 1e-9 && t < 1 + 1e-9;
}

bool fmt_auto_width_double(const FmtDoubleRange *g, int p, int64_t *width) {
    if (p > 300 || p < -300) return false;
    double half = 0.5 * std::pow(10.0, -p);
    double n = !g->negative ? 0 : p >= 0 ? (-g->a + half) * 10 : -g->a;
    double big = (g->c > n ? g->c : n) * 1.00000000000001;
    bool small = g->d < 1 || g->b > -1;
    if (p >= 0) {
        double r = big + half;
        if (!std::isfinite(r) || r > 1e300) return false;
        int64_t a = 0;
        if (r > 0) {
            a = (int64_t)std::floor(std::log10(r));
            if (near_power(r, (int)a) || near_power(r, (int)a + 1)) return false;
            if (a < 1) a = 0;
        }
        *width = a + p + 2 + (p > 0);
        return true;
    }
    double m = g->negative ? -g->b : 1, smallest = (m < g->d ? m : g->d) * 0.99999999999999;
    if (!std::isfinite(big) || big > 1e300 || smallest < 1e-300) return false;
    if (near_power(big, 10) || near_power(big, 100) || near_power(smallest, -9) ||
        near_power(smallest, -99))
        return false;
    int pos = big < 1e10 ? 1 : big < 1e100 ? 2 : 3;
    int neg = (smallest >= 1e-9 ? 1 : smallest >= 1e-99 ? 2 : 3) + (small ? 1 : 0);
    *width = (int64_t)-p + 3 + (pos > neg ? pos : neg) + (g->negative ? 1 : 0);
    return true;
}

// ---- The handler ----

// The items of L as integers in the int16 range.
static void read_pairs(Word *l, int32_t *out, Word n) {
    for (Word i = 0; i < n; i++) {
        FmtNum v;
        if (!fmt_read_number(l, i, &v)) wp_error(EN_DOMAIN, FMT_LINE_WP_ARG);
        int64_t x;
        if (v.kind == FMTN_INT) {
            x = v.i;
        } else if (v.kind == FMTN_DOUBLE) {
            if (!(v.d >= -32768 && v.d <= 32767) || v.d != (double)(int64_t)v.d)
                wp_error(EN_DOMAIN, FMT_LINE_WP_ARG);
            x = (int64_t)v.d;
        } else {
            int32_t y;
            if (!dec_get_int32(&v.q, &y)) wp_error(EN_DOMAIN, FMT_LINE_WP_ARG);
            x = y;
        }
        if (x < -32768 || x > 32767) wp_error(EN_DOMAIN, FMT_LINE_WP_ARG);
        out[i] = (int32_t)x;
    }
}

// Sets the phrase state up for one pair.
static void setup_phrase(int32_t w, int32_t p, bool automatic, bool negative) {
    fmt_reset_phrase();
    FmtPhrase &f = FmtCurrent;
    f.width = w;
    f.letter = p == 0 ? 'I' : p > 0 ? 'F' : 'E';
    f.decimals = p < 0 ? -p : p;
    if (!automatic) {
        f.deco[FD_M] = {1, -4};  // "¯"
    } else {
        f.deco[FD_P] = {1, -1};  // " "
        f.e_own_blank = true;
        if (negative) f.deco[FD_M] = {2, -3};  // " ¯"
    }
    fmt_phrase_layout();
}

void fmt_width_precision() {
    Word *r = ws_ptr(Rarg());
    if (!ws_is_block(Rarg()) || ws_kind(r) != BK_SIMPLE ||
        !(ElementTypeInfoTable[ws_elem_type(r)].flags & ETF_NUMERIC))
        wp_error(EN_DOMAIN, FMT_LINE_WP_ARG);
    int rank = ws_rank(r);
    int64_t cols = rank ? r[3 + rank - 1] : 1, rows = 1;
    for (int i = 0; i + 1 < rank; i++)
        if (__builtin_mul_overflow(rows, r[3 + i], &rows)) wp_error(EN_LIMIT, FMT_LINE_WP_SIZE);
    Word *l = ws_ptr(Larg());
    if (!ws_is_block(Larg()) || ws_kind(l) != BK_SIMPLE) wp_error(EN_DOMAIN, FMT_LINE_WP_ARG);
    if (ws_rank(l) > 1) wp_error(EN_RANK, FMT_LINE_WP_RANK);
    Word nl = ws_array_count(l);
    if (nl == 0 && cols != 0) wp_error(EN_LENGTH, FMT_LINE_WP_EMPTY);
    if (nl > 2 && (nl % 2 || cols % (nl / 2))) wp_error(EN_LENGTH, FMT_LINE_WP_COUNT);
    // The pairs: (width, precision) per group of columns.
    int32_t given[2] = {0, 0};
    static std::vector<int32_t> lvalues;
    lvalues.resize((size_t)nl);
    int32_t *lv = lvalues.data();
    if (nl > 0) read_pairs(l, lv, nl);
    int64_t npairs;
    int32_t *pairs;
    if (nl == 0) {
        npairs = 1;
        pairs = given;
    } else if (nl == 1 || (nl == 2 && lv[0] == 0 && cols >= 2)) {
        npairs = cols;  // each column its own (0, p)
        given[0] = 0;
        given[1] = lv[nl - 1];
        pairs = nullptr;
    } else if (nl == 2) {
        npairs = 1;
        pairs = lv;
    } else {
        npairs = nl / 2;
        pairs = lv;
    }
    int64_t per = npairs ? cols / npairs : 0;
    // Widths, automatic ones worked out from their groups.
    static std::vector<int64_t> group_widths;
    static std::vector<uint8_t> group_negative;
    group_widths.resize((size_t)npairs);
    group_negative.resize((size_t)npairs);
    int64_t *widths = group_widths.data();
    uint8_t *negs = group_negative.data();
    int64_t total = 0;
    for (int64_t g = 0; g < npairs; g++) {
        int32_t w = pairs ? pairs[2 * g] : 0, p = pairs ? pairs[2 * g + 1] : given[1];
        if (w < 0) wp_error(EN_DOMAIN, FMT_LINE_WP_NEGATIVE);
        negs[g] = false;
        int64_t width = w;
        int type = ws_elem_type(r);
        if (w == 0 && type != ET_DEC128 && type != ET_INT64) {
            // Doubles and small integers: the extremes and the rule on doubles, when they can
            // decide.
            FmtDoubleRange dr;
            fmt_drange_start(&dr);
            for (int64_t c = g * per; c < (g + 1) * per; c++)
                for (int64_t i = 0; i < rows; i++) {
                    FmtNum v;
                    fmt_read_number(r, i * cols + c, &v);
                    fmt_drange_add(&dr, v.kind == FMTN_INT ? (double)v.i : v.d);
                }
            negs[g] = dr.negative;
            if (fmt_auto_width_double(&dr, p, &width)) w = -1;
        }
        if (w == 0) {
            FmtGroupRange range;
            fmt_range_start(&range);
            r = ws_ptr(Rarg());
            for (int64_t c = g * per; c < (g + 1) * per; c++)
                for (int64_t i = 0; i < rows; i++) {
                    FmtNum v;
                    fmt_read_number(r, i * cols + c, &v);
                    fmt_range_add(&range, &v);
                }
            width = fmt_auto_width(&range, p);
            negs[g] = range.negative;
        } else if (w > 0 && p < 0 && -p >= w - 1) {
            fmt_format_error();
        }
        widths[g] = width;
        int64_t part;
        if (__builtin_mul_overflow(width, per, &part) || __builtin_add_overflow(total, part, &total) ||
            width > INT32_MAX)
            wp_error(EN_LIMIT, FMT_LINE_WP_SIZE);
    }
    int64_t count;
    if (__builtin_mul_overflow(rows, total, &count)) wp_error(EN_LIMIT, FMT_LINE_WP_SIZE);
    int rrank = rank ? rank : 1;
    Word *m = ws_alloc_array(ET_CHAR32, rrank, count);
    r = ws_ptr(Rarg());
    for (int i = 0; i + 1 < rank; i++) m[3 + i] = r[3 + i];
    m[3 + rrank - 1] = total;
    char32_t *out = reinterpret_cast<char32_t *>(ws_array_data(m));
    for (int64_t i = 0; i < count; i++) out[i] = U' ';
    reg_ctx.regs[REG_WORK].value = ws_word(m);
    int64_t start = 0;
    for (int64_t g = 0; g < npairs; g++) {
        int32_t w = pairs ? pairs[2 * g] : 0, p = pairs ? pairs[2 * g + 1] : given[1];
        setup_phrase((int32_t)widths[g], p, w == 0, negs[g]);
        for (int64_t c = g * per, k = 0; c < (g + 1) * per; c++, k++)
            for (int64_t i = 0; i < rows; i++) {
                FmtNum v;
                fmt_read_number(r, i * cols + c, &v);
                char32_t *field = out + i * total + start + k * widths[g];
                if (p == 0) fmt_put_fixed(&v, field, 0);
                else if (p > 0) fmt_put_fixed(&v, field, 1);
                else fmt_put_exponent(&v, field);
            }
        start += widths[g] * per;
    }
    fmt_reset_phrase();
    Rslt() = reg_take(REG_WORK);
}

void prim_format_dyadic() {
    fmt_width_precision();
    if (ws_is_block(Rslt())) ws_ptr(Rslt())[2] &= ~TF_KEEP_TYPE;
}
