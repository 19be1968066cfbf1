// The formatters of ⎕FMT and dyadic ⍕: items as numbers, their digits, and the fields of the
// A, I, F, E and G phrases.
//
// Plan: an item is read straight from its array by element type into an FmtNum (an integer,
// a double or a decimal128); K scaling and O matching turn it into a decimal128 first. Digits
// come from fmt_digits: integers from their own digits, doubles from their shortest round-trip
// digits (fp_dtoa), decimals from their coefficient (dec_to_digits); each is kept to the wanted
// digits and decimals and rounded half up on the first dropped digit. The formatters write one
// field of FmtCurrent.width characters; positions outside the field are dropped.
//
// Routines: fmt_read_number with FmtNum, fmt_digits; fmt_put_fixed (I and F), fmt_put_exponent (E),
// fmt_put_pattern (G), fmt_put_char (A) with field fill; O and K.
#include <cmath>
#include <cstring>

#include "decimal/decimal.h"
#include "decimal/dtoa.h"
#include "display/fmt.h"
#include "err.h"
#include "memory/convert.h"
#include "memory/pockutil.h"
#include "memory/util.h"
#include "sysfns/sysvar.h"

// ---- Numbers ----

bool fmt_read_number(const Word *p, int64_t idx, FmtNum *out) {
    Word *a = const_cast<Word *>(p);
    const void *data = ws_array_data(a);
    out->kind = FMTN_INT;
    switch (ws_elem_type(a)) {
    case ET_BOOL: {
        uint8_t byte = static_cast<const uint8_t *>(data)[idx >> 3];
        out->i = (byte >> (7 - (idx & 7))) & 1;
        return true;
    }
    case ET_INT8: out->i = static_cast<const int8_t *>(data)[idx]; return true;
    case ET_INT16: out->i = static_cast<const int16_t *>(data)[idx]; return true;
    case ET_INT32: out->i = static_cast<const int32_t *>(data)[idx]; return true;
    case ET_INT64: out->i = static_cast<const int64_t *>(data)[idx]; return true;
    case ET_DOUBLE:
        out->kind = FMTN_DOUBLE;
        out->d = static_cast<const double *>(data)[idx];
        return true;
    case ET_COMPLEX: {
        const double *z = static_cast<const double *>(data) + 2 * idx;
        if (z[1] != 0) fmt_error(EN_DOMAIN, 0, FMT_LINE_KIND);
        out->kind = FMTN_DOUBLE;
        out->d = z[0];
        return true;
    }
    case ET_DEC128:
        out->kind = FMTN_DEC;
        memcpy(&out->q, static_cast<const decQuad *>(data) + idx, sizeof(decQuad));
        return true;
    case ET_CHARAV:
    case ET_CHAR8:
    case ET_CHAR16:
    case ET_CHAR32: return false;
    case ET_POINTER: {
        Word v = static_cast<const Word *>(data)[idx];
        if ((uint64_t)v < SMALL_CODE_LIMIT || ws_kind(ws_ptr(v)) != BK_SIMPLE ||
            ws_rank(ws_ptr(v)) != 0)
            fmt_error(EN_DOMAIN, 0, FMT_LINE_ITEM);
        return fmt_read_number(ws_ptr(v), 0, out);
    }
    default: fmt_error(EN_DOMAIN, 0, FMT_LINE_KIND);
    }
}

void fmt_to_dec(FmtNum *v) {
    if (v->kind == FMTN_INT) dec_from_int64(&v->q, v->i);
    else if (v->kind == FMTN_DOUBLE) dec_from_double(&v->q, v->d);
    v->kind = FMTN_DEC;
}

bool fmt_is_zero(const FmtNum *v) {
    switch (v->kind) {
    case FMTN_INT: return v->i == 0;
    case FMTN_DOUBLE: return v->d == 0;
    default: return decQuadIsZero(&v->q);
    }
}

bool fmt_is_negative(const FmtNum *v) {
    switch (v->kind) {
    case FMTN_INT: return v->i < 0;
    case FMTN_DOUBLE: return v->d < 0;
    default: return decQuadIsNegative(&v->q);
    }
}

int fmt_precision() { return quad_fr() == 1287 ? 34 : 16; }

// Keeps min(n, a + e) of the c digits at src (rounding on the first dropped one) into buf.
static void fmt_round(const char *src, int c, int e, int n, int a, char *buf, int *eo) {
    long keep = (long)a + e < n ? (long)a + e : n;
    int k = 0;
    if (keep >= 0) {
        for (; k < keep && k < c; k++) buf[k] = src[k];
        for (int j = k; j < keep; j++) buf[j] = '0';
        k = (int)keep;
        if (keep < c && src[keep] >= '5') {
            int i = k - 1;
            while (i >= 0 && buf[i] == '9') buf[i--] = '0';
            if (i >= 0) {
                buf[i]++;
            } else {
                // All kept digits were nines (or none was kept): the next power of ten.
                if (k < n) k++;
                buf[0] = '1';
                for (int j = 1; j < k; j++) buf[j] = '0';
                e++;
            }
        }
    }
    for (int j = k; j < n; j++) buf[j] = '0';
    buf[n] = 0;
    *eo = e;
}

void fmt_digits(const FmtNum *v, int n, int a, char *buf, int *e, int *neg) {
    if (v->kind == FMTN_DEC) {
        dec_to_digits(&v->q, n, a, e, neg, buf);
        return;
    }
    char src[32];
    int c, decpt;
    if (v->kind == FMTN_INT) {
        uint64_t u = v->i < 0 ? 0 - (uint64_t)v->i : (uint64_t)v->i;
        *neg = v->i < 0;
        char tmp[24];
        int t = 0;
        do {
            tmp[t++] = (char)('0' + u % 10);
            u /= 10;
        } while (u);
        for (c = 0; c < t; c++) src[c] = tmp[t - 1 - c];
        decpt = c;
    } else {
        char *end;
        char *d = fp_dtoa(v->d, DTOA_SHORTEST, 0, &decpt, neg, &end);
        c = (int)(end - d);
        memcpy(src, d, (size_t)c);
    }
    fmt_round(src, c, decpt, n, a, buf, e);
}

// ---- Common steps ----

static const char32_t *deco_chars(int d) { return fmt_text_chars(FmtCurrent.deco[d]); }
static int32_t deco_len(int d) { return FmtCurrent.deco[d].count; }

// Puts c at position i of the field when it lies inside.
static inline void fmt_fields_put(char32_t *f, int64_t i, char32_t c) {
    if (i >= 0 && i < FmtCurrent.width) f[i] = c;
}

static void put_text(char32_t *f, int64_t at, const char32_t *s, int32_t n) {
    for (int32_t i = 0; i < n; i++) fmt_fields_put(f, at + i, s[i]);
}

static void fill_with(char32_t *f, char32_t c) {
    for (int32_t i = 0; i < FmtCurrent.width; i++) f[i] = c;
}

// Blanks, or the R decoration repeated from the field's start.
static void fmt_fill_field(char32_t *f) {
    int32_t n = deco_len(FD_R);
    if (!n) {
        fill_with(f, U' ');
        return;
    }
    const char32_t *r = deco_chars(FD_R);
    for (int32_t i = 0; i < FmtCurrent.width; i++) f[i] = r[i % n];
}

static void fmt_tolerance(decQuad *ct) {
    if (quad_fr() == 1287) {
        quad_dct(ct);
        return;
    }
    Word c = *sysvar_cell(SVN_CT);
    double x = (uint64_t)c >= SMALL_CODE_LIMIT ? pk_item_as_double(ws_ptr(c), 0, 1e-14) : 1e-14;
    if (x == 0) decQuadZero(ct);
    else dec_from_double(ct, x);
}

// The O table: an item equal to an entry shows the entry's text instead; true when it did.
static bool fmt_apply_o(const FmtNum *v, char32_t *f) {
    if (!FmtOCount) return false;
    FmtNum x = *v;
    fmt_to_dec(&x);
    decQuad ct;
    fmt_tolerance(&ct);
    for (int32_t i = FmtOCount - 1; i >= 0; i--) {
        if (!dec_tolerant_eq(&x.q, &FmtOTable[i].value, &ct)) continue;
        const FmtText &t = FmtOTable[i].text;
        int32_t w = FmtCurrent.width;
        if (t.count > w) fill_with(f, FmtSymbols[FS_OVERFLOW]);
        else put_text(f, (FmtCurrent.quals & FQ_L) ? 0 : w - t.count, fmt_text_chars(t), t.count);
        return true;
    }
    return false;
}

// K: the item times 10 to the power of the scale, as a decimal128.
static void fmt_scale_k(FmtNum *v) {
    if (!(FmtCurrent.quals & FQ_K)) return;
    fmt_to_dec(v);
    if (FmtCurrent.scale < -12356) {
        decQuadZero(&v->q);
        return;
    }
    decQuad k;
    decQuadFromInt32(&k, FmtCurrent.scale);
    decQuadScaleB(&v->q, &v->q, &k, dec_context());
    dec_take_status();
    if (!decQuadIsFinite(&v->q)) fmt_error(EN_DOMAIN, 0, FMT_LINE_SCALE);
}

// ---- I and F ----

void fmt_put_fixed(FmtNum *v, char32_t *f, int t) {
    const FmtPhrase &p = FmtCurrent;
    int32_t w = p.width, d = p.decimals;
    fmt_fill_field(f);
    if (fmt_apply_o(v, f)) return;
    fmt_scale_k(v);
    int n = fmt_precision();
    char buf[48];
    int e, neg;
    fmt_digits(v, n, d, buf, &e, &neg);
    bool zero = buf[0] == '0';
    if (zero) neg = 0, e = 0;
    int pre = neg ? FD_M : FD_P, suf = neg ? FD_N : FD_Q;
    int32_t prelen = deco_len(pre), suflen = deco_len(suf);
    int64_t spare = (int64_t)(neg ? p.cap_neg : p.cap_pos) - (e > 0 ? e : 0) - d;
    if (spare < 0) {
        fill_with(f, FmtSymbols[FS_OVERFLOW]);
        return;
    }
    if (zero && (p.quals & FQ_B)) return;
    char32_t filler = zero && spare > 0 ? U'0' : FmtSymbols[FS_NO_PRECISION];
    bool comma = p.quals & FQ_C;
    int64_t point;
    if (!(p.quals & FQ_L)) point = (int64_t)w - suflen - d - t;
    else if (e >= 1) point = prelen + e + (comma ? (e - 1) / 3 : 0);
    else point = prelen + (spare != 0);
    // Integer digits right to left, with separators before each group of three.
    int64_t pos = point - 1;
    int j = 0;
    auto put_digit = [&](char32_t c) {
        if (comma && j > 0 && j % 3 == 0) fmt_fields_put(f, pos--, FmtSymbols[FS_THOUSANDS]);
        fmt_fields_put(f, pos--, c);
        j++;
    };
    int ie = e > 0 ? e : 0;
    for (int k = ie - 1; k >= 0; k--) put_digit(k < n ? (char32_t)buf[k] : filler);
    if (spare > 0 && e < 1) put_digit(U'0');
    if (p.quals & FQ_Z)
        while (pos - (comma && j > 0 && j % 3 == 0 ? 1 : 0) >= prelen) put_digit(FmtSymbols[FS_ZERO_FILL]);
    put_text(f, pos + 1 - prelen, deco_chars(pre), prelen);
    int64_t q = point;
    if (t) {
        fmt_fields_put(f, q++, FmtSymbols[FS_POINT]);
        int written = 0;
        for (int z = 0; z < -e && written < d; z++, written++) fmt_fields_put(f, q++, U'0');
        for (int k = ie; written < d; k++, written++) fmt_fields_put(f, q++, k < n ? (char32_t)buf[k] : filler);
    }
    put_text(f, q, deco_chars(suf), suflen);
}

// ---- E ----

void fmt_put_exponent(FmtNum *v, char32_t *f) {
    const FmtPhrase &p = FmtCurrent;
    int32_t w = p.width, d = p.decimals;
    fmt_fill_field(f);
    if (fmt_apply_o(v, f)) return;
    if ((p.quals & FQ_B) && fmt_is_zero(v)) return;
    fmt_scale_k(v);
    int prec = fmt_precision(), n = d < prec ? d : prec;
    char buf[48];
    int e, neg;
    fmt_digits(v, n, 10000, buf, &e, &neg);
    if (buf[0] == '0') neg = 0, e = 1;
    int pre = neg ? FD_M : FD_P, suf = neg ? FD_N : FD_Q;
    int32_t prelen = deco_len(pre), suflen = deco_len(suf);
    int32_t spare = neg ? p.cap_neg : p.cap_pos;
    if (w < prelen + suflen + n && spare < 0) {
        fill_with(f, FmtSymbols[FS_OVERFLOW]);
        return;
    }
    int64_t s = spare > 0 ? spare : 0;
    char32_t exp[16];
    exp[0] = U'E';
    int explen = 1 + (int)str32_from_int(exp + 1, e - 1);
    if (exp[1] == U'-') exp[1] = U'¯';
    int64_t k = s + prelen + d + 1 + explen + suflen - w;
    // A long exponent takes the spare blanks (all but one, unless the prefix holds the blank)
    // before it is written over the last digits of the mantissa.
    int64_t keep = p.e_own_blank ? 0 : 1;
    if (k > 0 && s > keep) {
        int64_t take = k < s - keep ? k : s - keep;
        s -= take;
        k -= take;
    }
    if (k > d) {
        fill_with(f, FmtSymbols[FS_OVERFLOW]);
        return;
    }
    int64_t q = (p.quals & FQ_L) ? 0 : s;
    put_text(f, q, deco_chars(pre), prelen);
    q += prelen;
    fmt_fields_put(f, q++, (char32_t)buf[0]);
    fmt_fields_put(f, q++, FmtSymbols[FS_POINT]);
    for (int i = 1; i < d; i++) fmt_fields_put(f, q++, i < n ? (char32_t)buf[i] : FmtSymbols[FS_NO_PRECISION]);
    if (k > 0) q -= k;
    put_text(f, q, exp, explen);
    put_text(f, q + explen, deco_chars(suf), suflen);
}

// ---- G ----

void fmt_put_pattern(FmtNum *v, char32_t *f) {
    const FmtPhrase &p = FmtCurrent;
    int32_t w = p.width;
    fmt_fill_field(f);
    if (fmt_apply_o(v, f)) return;
    fmt_scale_k(v);
    if (v->kind == FMTN_DOUBLE) {
        v->d = std::round(v->d);
    } else if (v->kind == FMTN_DEC) {
        decQuadToIntegralValue(&v->q, &v->q, dec_context(), DEC_ROUND_HALF_UP);
    }
    bool zero = fmt_is_zero(v);
    if (zero && (p.quals & FQ_B)) return;
    int nsym = p.g_digits, prec = fmt_precision(), n = nsym < prec ? nsym : prec;
    char buf[48];
    int e = 0, neg = 0;
    if (!zero) fmt_digits(v, n, 10000, buf, &e, &neg);
    if (e > nsym) {
        fill_with(f, FmtSymbols[FS_OVERFLOW]);
        return;
    }
    const char32_t *pat = fmt_text_chars(p.text);
    char32_t nine = FmtSymbols[FS_DIGIT], zed = FmtSymbols[FS_ZDIGIT];
    for (int32_t i = 0; i < p.g_lead; i++) f[i] = pat[i];
    for (int32_t i = w - p.g_trail; i < w; i++) f[i] = pat[i];
    if (!nsym) return;
    int32_t first = p.g_lead, last = w - 1 - p.g_trail;
    // Leading Z positions beyond the number's integer digits stay empty.
    int32_t used = first, remaining = nsym, q = first;
    for (; q <= last; q++) {
        if (pat[q] != nine && pat[q] != zed) continue;
        if (pat[q] == nine || remaining <= e) break;
        remaining--;
        used = q + 1;
    }
    if (q > last) return;
    // The digit at place j (0 the units) of the number.
    auto digit = [&](int j) -> char32_t {
        int idx = e - 1 - j;
        return idx >= 0 && idx < n ? (char32_t)buf[idx] : U'0';
    };
    int trailing = 0;
    if (zero) trailing = nsym;
    else
        while (trailing < e && digit(trailing) == U'0') trailing++;
    // Trailing Z positions that would hold trailing zeros stay empty.
    int32_t end = last, place = 0;
    for (q = last; q >= used; q--) {
        if (pat[q] != nine && pat[q] != zed) continue;
        if (pat[q] == nine || place >= trailing) break;
        place++;
        end = q - 1;
    }
    int pre = neg ? FD_M : FD_P, suf = neg ? FD_N : FD_Q;
    int32_t prelen = deco_len(pre), suflen = deco_len(suf);
    if (used - prelen < 0 || end + 1 + suflen > w) {
        fill_with(f, FmtSymbols[FS_OVERFLOW]);
        return;
    }
    put_text(f, used - prelen, deco_chars(pre), prelen);
    put_text(f, end + 1, deco_chars(suf), suflen);
    place = 0;
    for (q = last; q >= used; q--) {
        bool sym = pat[q] == nine || pat[q] == zed;
        if (q <= end) f[q] = sym ? digit(place) : pat[q];
        if (sym) place++;
    }
}

// ---- A ----

void fmt_put_char(char32_t c, char32_t *f) {
    fmt_fill_field(f);
    if (FmtCurrent.width > 0) f[FmtCurrent.width - 1] = c;
}
