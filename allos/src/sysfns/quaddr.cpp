// ⎕DR: the data-representation codes of arrays, reinterpretation of an array's bits as another
// element type, and the checked conversion of values between types with a mask of the items
// converted exactly; the classic-character conversions the native files share.
//
// Plan. Monadic ⎕DR demotes in place first, so that the code names the narrowest
// representation of the values (1 2 3 reports int8 whichever type it was built in); I-beam 181
// reports the type as stored. Reinterpretation relabels a private copy of the argument (the
// argument itself when nothing else holds it): the type word and the last shape word change,
// the bits stay, and nothing is copied unless the block is shared, mapped or, for decimals,
// not on a 16-byte boundary. Items are touched only for classic translation and for the
// validity check of floating targets (infinities, NaNs and non-canonical decimals would
// mislead every later arithmetic).
//
// The checked conversion reads every item as a value (an integer, a double, a complex number
// or a decimal) through a reader per source type, and writes it through a writer per target
// type, which answers whether the value is representable there exactly; an item that is not
// takes the fill (0, or the blank for characters) and a 0 in the mask. One rule thus covers
// widening, narrowing and the floating targets: 64-bit integers, doubles, complex numbers with
// a zero imaginary part and decimals convert wherever their value fits.
//
// Errors are raised from source "qnfiles" with the native-file detail rows.
#include "dotnet/cast.h"
#include "sysfns/quaddr.h"

#include <cmath>
#include <cstring>

#include "core/parseint.h"
#include "decimal/decimal.h"
#include "decimal/decquad.h"
#include "err.h"
#include "files/qnfiles.h"
#include "memory/convert.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "scalar/sf.h"
#include "sysfns/avu.h"

constinit const std::array<int16_t, ET_COUNT> DrCodeTable = {
    82,    // classic character
    11,    // Boolean
    83,    // int8
    163,   // int16
    323,   // int32
    645,   // double
    326,   // pointer
    80,    // char8
    160,   // char16
    320,   // char32
    1289,  // complex
    -1,    // rational (internal)
    1287,  // decimal128
    643,   // int64
};

static const char *const QUADDR_SOURCE = NFILE_SOURCE;

int dr_code_to_type(int64_t code) {
    switch (code) {
    case 11: return ET_BOOL;
    case 80: return ET_CHAR8;
    case 83: return ET_INT8;
    case 160: return ET_CHAR16;
    case 163: return ET_INT16;
    case 320: return ET_CHAR32;
    case 323: return ET_INT32;
    case 645: return ET_DOUBLE;
    case 1287: return ET_DEC128;
    case 1289: return ET_COMPLEX;
    default: err_raise(EN_DOMAIN, NFD_CODE, 0, QUADDR_SOURCE, 1);
    }
}

static int type_bits(int type) { return 1 << ElementTypeInfoTable[type].log2_bits; }

static bool dec_canonical(const decQuad *q) {
    decNumber n;
    decQuad back;
    decq_unpack(q, &n);
    decq_pack(&back, &n);
    return memcmp(&back, q, sizeof back) == 0;
}

void dr_check_items(Word *array) {
    Word n = ws_array_count(array);
    array_check_finite(array, n);
    if (ws_elem_type(array) != ET_DEC128) return;
    const decQuad *q = reinterpret_cast<const decQuad *>(ws_array_data(array));
    for (Word i = 0; i < n; i++)
        if (!dec_canonical(&q[i])) err_raise(EN_DOMAIN, 0, 0, QUADDR_SOURCE, 2);
}

// ---- Classic characters ----

void dr_classic_to_chars(Word *slot) {
    Word *p = ws_ptr(*slot);
    Word n = ws_array_count(p);
    int rank = ws_rank(p);
    Word *r = ws_alloc_array(ET_CHAR32, rank, n);
    p = ws_ptr(*slot);
    for (int i = 0; i < rank; i++) r[3 + i] = p[3 + i];
    const AvuStackEntry *e = avu_stack(AVU_PUSH);
    const uint8_t *s = reinterpret_cast<const uint8_t *>(ws_array_data(p));
    char32_t *d = reinterpret_cast<char32_t *>(ws_array_data(r));
    for (Word i = 0; i < n; i++) d[i] = e->codes[s[i]];
    avu_stack(AVU_POP);
    ws_release(slot);
    *slot = ws_word(r);
}

void dr_chars_to_classic(Word *slot) {
    Word *p = ws_ptr(*slot);
    int type = ws_elem_type(p);
    if (ws_kind(p) != BK_SIMPLE || (type != ET_CHAR8 && type != ET_CHAR16 && type != ET_CHAR32))
        err_raise(EN_DOMAIN, NFD_NOT_CHARS, 0, QUADDR_SOURCE, 3);
    Word n = ws_array_count(p);
    int rank = ws_rank(p);
    Word *r = ws_alloc_array(ET_CHARAV, rank, n);
    p = ws_ptr(*slot);
    for (int i = 0; i < rank; i++) r[3 + i] = p[3 + i];
    LocalRoot hold;
    roots_link(&hold, ws_word(r));
    const AvuStackEntry *e = avu_stack(AVU_PUSH);
    uint8_t *d = reinterpret_cast<uint8_t *>(ws_array_data(r));
    const void *s = ws_array_data(p);
    for (Word i = 0; i < n; i++) {
        uint32_t c = type == ET_CHAR8    ? static_cast<const uint8_t *>(s)[i]
                     : type == ET_CHAR16 ? static_cast<const char16_t *>(s)[i]
                                         : static_cast<const char32_t *>(s)[i];
        d[i] = (uint8_t)avu_to_classic(e, c);
    }
    avu_stack(AVU_POP);
    roots_unlink(&hold);
    ws_release(slot);
    *slot = hold.value;
}

// ---- Reinterpretation ----

// Rslt := Rarg's bits as the target type (Larg released); LENGTH ERROR, with nothing changed,
// when a row's bits do not make whole items of the target.
static void dr_reinterpret(int target) {
    Word *p = ws_ptr(Rarg());
    int source = ws_elem_type(p);
    int rank = ws_rank(p);
    Word last = rank ? p[3 + rank - 1] : 1;
    int sb = type_bits(source), tb = type_bits(target);
    unsigned __int128 bits = (unsigned __int128)(uint64_t)last * (unsigned)sb;
    if (bits % (unsigned)tb) err_raise(EN_LENGTH, NFD_BITS, 0, QUADDR_SOURCE, 4);
    slot_release(&Larg());
    if (rank == 0) {
        Word *v = ws_alloc_array(source, 1, 1);
        p = ws_ptr(Rarg());
        memcpy(ws_array_data(v), ws_array_data(p), (size_t)(ws_array_words(source, 0, 1) - 3) * 8);
        pi_reg_set(REG_RSLT, ws_word(v));
        slot_release(&Rarg());
        rank = 1;
    } else {
        pi_reg_move(REG_RARG, REG_RSLT);
        ws_unshare(&Rslt());
    }
    if (source == target) return;
    p = ws_ptr(Rslt());
    if (target == ET_DEC128 && (reinterpret_cast<uintptr_t>(ws_array_data(p)) & 15)) {
        Word n = ws_block_words(p);
        Word *q = ws_alloc_aligned(n, rank, ElementTypeInfoTable[ET_DEC128].align);
        p = ws_ptr(Rslt());
        memcpy(q + 2, p + 2, (size_t)(n - 2) * 8);
        q[1] = 1;
        pi_reg_set(REG_RSLT, ws_word(q));
        p = q;
    }
    Word count = ws_array_count(p);
    uint8_t *data = reinterpret_cast<uint8_t *>(ws_array_data(p));
    // Classic characters go to and from the file bytes of record 0's tables.
    const NativeTie &z = NativeTieTable[0];
    if (source == ET_CHARAV && z.xlate != XLATE_NONE) {
        const uint8_t *w = z.write_table ? z.write_table : DefaultXlateTable;
        for (Word i = 0; i < count; i++) data[i] = w[data[i]];
    }
    p[2] = (p[2] & ~(Word)(0xF00 | TF_SQUEEZED | TF_KEEP_TYPE)) | (Word)target << 8;
    p[3 + rank - 1] = (Word)(uint64_t)(bits / (unsigned)tb);
    // The bytes after the last item stay zero, as every block of the type has them.
    uint64_t used = ((uint64_t)ws_array_count(p) * (unsigned)tb + 7) / 8;
    uint64_t end = (used + 7) & ~(uint64_t)7;
    memset(data + used, 0, end - used);
    if (target == ET_DOUBLE || target == ET_COMPLEX || target == ET_DEC128) dr_check_items(p);
}

// ---- Values of items ----

enum DrKind { DV_INT, DV_REAL, DV_COMPLEX, DV_DEC };
struct DrValue {
    int kind;
    int64_t i;
    double re, im;
    decQuad d;
};

typedef void (*DrReader)(const void *data, Word i, DrValue *v);
template <class T> static void read_int(const void *data, Word i, DrValue *v) {
    v->kind = DV_INT;
    v->i = (int64_t) static_cast<const T *>(data)[i];
}
static void read_bool(const void *data, Word i, DrValue *v) {
    v->kind = DV_INT;
    v->i = static_cast<const uint8_t *>(data)[i >> 3] >> (7 - (i & 7)) & 1;
}
static void read_double(const void *data, Word i, DrValue *v) {
    v->kind = DV_REAL;
    v->re = static_cast<const double *>(data)[i];
}
static void read_complex(const void *data, Word i, DrValue *v) {
    v->kind = DV_COMPLEX;
    v->re = static_cast<const double *>(data)[2 * i];
    v->im = static_cast<const double *>(data)[2 * i + 1];
}
static void read_dec(const void *data, Word i, DrValue *v) {
    v->kind = DV_DEC;
    v->d = static_cast<const decQuad *>(data)[i];
}
static constexpr DrReader DrReaderTable[ET_COUNT] = {
    read_int<uint8_t>, read_bool, read_int<int8_t>, read_int<int16_t>, read_int<int32_t>,
    read_double, nullptr, read_int<uint8_t>, read_int<char16_t>, read_int<char32_t>,
    read_complex, nullptr, read_dec, read_int<int64_t>,
};

static bool quaddr_dec_equal(const decQuad *a, const decQuad *b) {
    decQuad c;
    decQuadCompare(&c, a, b, dec_context());
    dec_status_clear();
    return decQuadIsZero(&c);
}

// The value as an integer, when it is one.
static bool value_integer(const DrValue &v, int64_t *out) {
    double x;
    switch (v.kind) {
    case DV_INT: *out = v.i; return true;
    case DV_COMPLEX: if (v.im != 0) return false; [[fallthrough]];
    case DV_REAL:
        x = v.re;
        if (!(x >= -9.2233720368547758e18 && x < 9.2233720368547758e18) || x != std::trunc(x))
            return false;
        *out = (int64_t)x;
        return true;
    default: {
        if (!decQuadIsFinite(&v.d)) return false;
        int64_t k = dec_to_int64(&v.d);
        decQuad back;
        dec_from_int64(&back, k);
        if (!quaddr_dec_equal(&v.d, &back)) return false;
        *out = k;
        return true;
    }
    }
}

// The value as a real number (a double), when it is one exactly.
static bool value_real(const DrValue &v, double *out) {
    switch (v.kind) {
    case DV_INT: {
        double x = (double)v.i;
        if (x >= 9.2233720368547758e18 || (int64_t)x != v.i) return false;
        *out = x;
        return true;
    }
    case DV_COMPLEX: if (v.im != 0) return false; [[fallthrough]];
    case DV_REAL: *out = v.re; return true;
    default: {
        if (!decQuadIsFinite(&v.d)) return false;
        double x = dec_to_double_unchecked(&v.d);
        if (!std::isfinite(x)) return false;
        decQuad back;
        dec_from_double(&back, x);
        if (!quaddr_dec_equal(&v.d, &back)) return false;
        *out = x;
        return true;
    }
    }
}

typedef bool (*DrWriter)(void *data, Word i, const DrValue &v);
template <class T, int64_t LOW, int64_t HIGH>
static bool write_int(void *data, Word i, const DrValue &v) {
    int64_t k;
    if (!value_integer(v, &k) || k < LOW || k > HIGH) return false;
    static_cast<T *>(data)[i] = (T)k;
    return true;
}
static bool write_bool(void *data, Word i, const DrValue &v) {
    int64_t k;
    if (!value_integer(v, &k) || k < 0 || k > 1) return false;
    if (k) static_cast<uint8_t *>(data)[i >> 3] |= (uint8_t)(0x80 >> (i & 7));
    return true;
}
static bool write_double(void *data, Word i, const DrValue &v) {
    return value_real(v, &static_cast<double *>(data)[i]);
}
static bool write_complex(void *data, Word i, const DrValue &v) {
    double *d = static_cast<double *>(data) + 2 * i;
    if (v.kind == DV_COMPLEX) {
        d[0] = v.re;
        d[1] = v.im;
        return true;
    }
    d[1] = 0;
    return value_real(v, &d[0]);
}
static bool write_dec(void *data, Word i, const DrValue &v) {
    decQuad *d = static_cast<decQuad *>(data) + i;
    switch (v.kind) {
    case DV_INT: dec_from_int64(d, v.i); return true;
    case DV_COMPLEX: if (v.im != 0) return false; [[fallthrough]];
    case DV_REAL: dec_from_double(d, v.re); return true;
    default: *d = v.d; return true;
    }
}
static constexpr DrWriter DrWriterTable[ET_COUNT] = {
    nullptr, write_bool, write_int<int8_t, -128, 127>, write_int<int16_t, -32768, 32767>,
    write_int<int32_t, INT32_MIN, INT32_MAX>, write_double, nullptr,
    write_int<uint8_t, 0, 255>, write_int<char16_t, 0, 65535>,
    write_int<char32_t, 0, 4294967295LL>, write_complex, nullptr, write_dec, nullptr,
};

bool dr_convert_items(Word *src, Word *dst) {
    int from = ws_elem_type(src), to = ws_elem_type(dst);
    DrReader read = DrReaderTable[from];
    DrWriter write = DrWriterTable[to];
    Word n = ws_array_count(src);
    void *out = ws_array_data(dst);
    memset(out, 0, (size_t)(ws_array_words(to, 0, n) - 3) * 8);
    if (!read || !write) return false;
    const void *in = ws_array_data(src);
    for (Word i = 0; i < n; i++) {
        DrValue v;
        read(in, i, &v);
        if (!write(out, i, v)) return false;
    }
    return true;
}

// The two-item form: Rarg reinterpreted as from (0: its own type), then its values converted
// to the type of the code to; Rslt := values and mask.
static void dr_convert_checked(int64_t from_code, int64_t to_code) {
    int from = from_code == 0 ? ws_elem_type(ws_ptr(Rarg())) : dr_code_to_type(from_code);
    int to = dr_code_to_type(to_code);
    if (!DrReaderTable[from]) err_raise(EN_DOMAIN, NFD_CODE, 0, QUADDR_SOURCE, 5);
    dr_reinterpret(from);
    LocalRoot values, mask;
    roots_link(&values);
    roots_link(&mask);
    Word *p = ws_ptr(Rslt());
    int rank = ws_rank(p);
    Word n = ws_array_count(p);
    Word *m = ws_alloc_array(ET_BOOL, rank, n);
    mask.value = ws_word(m);
    p = ws_ptr(Rslt());
    for (int i = 0; i < rank; i++) m[3 + i] = p[3 + i];
    uint8_t *bits = reinterpret_cast<uint8_t *>(ws_array_data(m));
    memset(bits, 0, (size_t)(ws_array_words(ET_BOOL, 0, n) - 3) * 8);
    if (from == to) {
        for (Word i = 0; i < n; i++) bits[i >> 3] |= (uint8_t)(0x80 >> (i & 7));
        values.value = Rslt();
        Rslt() = 0;
    } else {
        Word *r = ws_alloc_array(to, rank, n);
        values.value = ws_word(r);
        p = ws_ptr(Rslt());
        bits = reinterpret_cast<uint8_t *>(ws_array_data(ws_ptr(mask.value)));  // moved by the allocation
        for (int i = 0; i < rank; i++) r[3 + i] = p[3 + i];
        void *out = ws_array_data(r);
        memset(out, 0, (size_t)(ws_array_words(to, 0, n) - 3) * 8);
        const void *in = ws_array_data(p);
        DrReader read = DrReaderTable[from];
        DrWriter write = DrWriterTable[to];
        bool chars = (ElementTypeInfoTable[to].flags & ETF_CHAR) != 0;
        DrValue fill = {};
        fill.kind = DV_INT;
        fill.i = chars ? 32 : 0;
        for (Word i = 0; i < n; i++) {
            DrValue v;
            read(in, i, &v);
            if (write(out, i, v)) bits[i >> 3] |= (uint8_t)(0x80 >> (i & 7));
            else write(out, i, fill);
        }
        slot_release(&Rslt());
    }
    Word *pair = ws_alloc_array(ET_POINTER, 1, 2);
    ws_array_data(pair)[0] = values.value;
    ws_array_data(pair)[1] = mask.value;
    values.value = mask.value = 0;
    roots_unlink(&mask);
    roots_unlink(&values);
    pi_reg_set(REG_RSLT, ws_word(pair));
}

// ---- The handlers ----

static void dr_dyadic() {
    if (net_cast_wanted(true)) {
        net_cast();
        return;
    }
    Word *l = pi_is_block(Larg()) ? ws_ptr(Larg()) : nullptr;
    if (!l || ws_kind(l) != BK_SIMPLE) err_raise(EN_DOMAIN, NFD_CODE, 0, QUADDR_SOURCE, 6);
    if (ws_rank(l) > 1) err_raise(EN_RANK, NFD_LEFT, 0, QUADDR_SOURCE, 7);
    if (pi_kind(Rarg()) != BK_SIMPLE) err_raise(EN_DOMAIN, NFD_RIGHT, 0, QUADDR_SOURCE, 8);
    Word n = ws_array_count(l);
    if (n == 3) err_raise(EN_DOMAIN, NFD_CLASSIC_ONLY, 0, QUADDR_SOURCE, 9);
    if (n != 1 && n != 2) err_raise(EN_LENGTH, NFD_LEFT, 0, QUADDR_SOURCE, 10);
    int64_t code[2];
    for (Word i = 0; i < n; i++) {
        int t = ws_elem_type(l);
        double x = t == ET_INT64 ? (double)reinterpret_cast<int64_t *>(ws_array_data(l))[i]
                                 : pk_item_as_double(l, i, 0.5);
        if (x != std::trunc(x) || x < 0 || x > 4294967295.0)
            err_raise(EN_DOMAIN, NFD_CODE, 0, QUADDR_SOURCE, 11);
        code[i] = (int64_t)x;
    }
    if (n == 1) return dr_reinterpret(dr_code_to_type(code[0]));
    dr_convert_checked(code[0], code[1]);
}

void quad_dr() {
    Word r = Rarg();
    if (pi_kind(r) == BK_SIMPLE) pk_squeeze(ws_ptr(r));
    if (Larg()) return dr_dyadic();
    int code = DR_CODE_NESTED;
    if (pi_kind(Rarg()) == BK_SIMPLE) code = DrCodeTable[ws_elem_type(ws_ptr(Rarg()))];
    pi_reg_set(REG_RSLT, ws_word(pk_int_scalar(code)));
}

void dr_code_unsqueezed() {
    int code = DR_CODE_NESTED;
    if (pi_kind(Rarg()) == BK_SIMPLE) code = DrCodeTable[ws_elem_type(ws_ptr(Rarg()))];
    pi_reg_set(REG_RSLT, ws_word(pk_int_scalar(code)));
}
