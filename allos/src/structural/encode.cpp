// Encode ⊤ and decode ⊥.
//
// Plan: both arguments are read once into plain buffers (integers as 64-bit integers, anything
// else as doubles), so that nothing of the heap is held while the result is allocated. Both
// primitives walk their arguments by index arithmetic, so no argument is ever reordered:
// - decode pairs X's last axis with Y's first and runs Horner's rule down that axis for every
//   row of X and column of Y; an axis of length 1 (or a scalar) extends against the other;
// - encode splits every item of Y by every radix vector of X (X's first axis), from the last
//   radix back: the digit is the floored residue, the value moves on to (value − digit) ÷ radix,
//   and a radix of 0 takes the whole rest.
// Integer arguments are worked in 64-bit integers; the first overflow starts the work again in
// doubles, or in decimals under ⎕FR 1287. Other arguments are worked in doubles (decimals among
// them read as doubles), or under ⎕FR 1287 in decimals, with ⎕DCT as encode's tolerance.
// A complex argument puts the work in complex doubles whatever ⎕FR is: decode evaluates the
// polynomial at a complex point, encode takes the complex (tolerant, floored) residue.
// Integer results beyond 32 bits become doubles (decimals under ⎕FR 1287); results are
// squeezed. Characters and nested items are DOMAIN ERROR.
//
// Routines: prim_encode, prim_decode (64-bit integers with a double retry on overflow).
#include <cstring>
#include <vector>

#include "core/parseint.h"
#include "decimal/decimal.h"
#include "err.h"
#include "memory/acc.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/util.h"
#include "scalar/sf.h"
#include "structural/struct.h"

// One argument of encode or decode, copied out of the heap.
struct EncodeArg {
    int rank;
    Word shape[STRUCT_MAX_RANK];
    Word count;
    bool exact;                 // integers, held in ints
    bool complex;               // complex numbers: real parts in dbls, imaginary parts in ims
    std::vector<int64_t> ints;
    std::vector<double> dbls;   // always filled, for the double road
    std::vector<double> ims;    // complex arguments only
};

// Item i of a as a complex number.
static void encode_item(const EncodeArg &a, size_t i, double z[2]) {
    z[0] = a.dbls[i];
    z[1] = a.complex ? a.ims[i] : 0;
}

static Accessor encode_acc;

// Copies the numbers of the array in register reg into a; DOMAIN ERROR for anything but
// numbers.
static void encode_read(int reg, EncodeArg *a) {
    Word *slot = &reg_ctx.regs[reg].value;
    Word v = *slot;
    if (!pi_is_array(v)) err_raise(EN_DOMAIN, 0, 0, ENCODE_SOURCE, ENCODE_LINE_ARG);
    Word *p = ws_ptr(v);
    int type = ws_elem_type(p);
    a->rank = ws_rank(p);
    memcpy(a->shape, p + 3, sizeof(Word) * (size_t)a->rank);
    a->count = ws_array_count(p);
    a->complex = false;
    switch (type) {
    case ET_BOOL: case ET_INT8: case ET_INT16: case ET_INT32: case ET_INT64: a->exact = true; break;
    case ET_DOUBLE: case ET_DEC128: a->exact = false; break;
    case ET_COMPLEX: a->exact = false; a->complex = true; break;
    default:
        // An empty array of any type is an empty list of numbers.
        if (a->count != 0) err_raise(EN_DOMAIN, 0, 0, ENCODE_SOURCE, ENCODE_LINE_ARG);
        a->exact = true;
        return;
    }
    a->ints.resize((size_t)(a->exact ? a->count : 0));
    a->dbls.resize((size_t)a->count);
    a->ims.resize((size_t)(a->complex ? a->count : 0));
    if (a->count == 0) return;
    acc_open(&encode_acc, slot, 0);
    acc_set_target(&encode_acc, slot,
                   a->exact ? (int)ET_INT64 : a->complex ? (int)ET_COMPLEX : (int)ET_DOUBLE, 0);
    for (Word i = 0; i < a->count; i++) {
        acc_next(&encode_acc);
        if (a->complex) {
            double z[2];
            memcpy(z, encode_acc.item, sizeof z);
            a->dbls[(size_t)i] = z[0];
            a->ims[(size_t)i] = z[1];
        } else if (a->exact) {
            int64_t x;
            memcpy(&x, encode_acc.item, sizeof x);
            a->ints[(size_t)i] = x;
            a->dbls[(size_t)i] = (double)x;
        } else {
            memcpy(&a->dbls[(size_t)i], encode_acc.item, sizeof(double));
        }
    }
    reg_ctx.regs[reg].acc = nullptr;
}

// The numbers of the array in register reg (read by encode_read) as decimals.
static std::vector<decQuad> encode_read_dec(int reg, const EncodeArg &a) {
    std::vector<decQuad> out((size_t)a.count);
    if (a.count == 0) return out;
    Word *slot = &reg_ctx.regs[reg].value;
    acc_open(&encode_acc, slot, 0);
    acc_set_target(&encode_acc, slot, ET_DEC128, 0);
    for (Word i = 0; i < a.count; i++) {
        acc_next(&encode_acc);
        memcpy(&out[(size_t)i], encode_acc.item, sizeof(decQuad));
    }
    reg_ctx.regs[reg].acc = nullptr;
    return out;
}

// A new decimal result of the given shape into Rslt, squeezed; DOMAIN ERROR for an item that
// is not finite.
static void encode_result(int rank, const Word *shape, const std::vector<decQuad> &items) {
    dec_take_status();
    for (const decQuad &q : items)
        if (!decQuadIsFinite(&q)) err_raise(EN_DOMAIN, 0, 0, ENCODE_SOURCE, ENCODE_LINE_ARG);
    Word *p = ws_alloc_array(ET_DEC128, rank, (Word)items.size());
    memcpy(p + 3, shape, sizeof(Word) * (size_t)rank);
    if (!items.empty()) memcpy(ws_array_data(p), items.data(), items.size() * sizeof(decQuad));
    pk_squeeze(p);
    pi_reg_set(REG_RSLT, ws_word(p));
}

// A new result of the given shape into Rslt from doubles, or from integers (as int32 when they
// fit, else as doubles), squeezed.
static void encode_result(int rank, const Word *shape, const std::vector<double> &items) {
    Word *p = ws_alloc_array(ET_DOUBLE, rank, (Word)items.size());
    memcpy(p + 3, shape, sizeof(Word) * (size_t)rank);
    if (!items.empty()) memcpy(ws_array_data(p), items.data(), items.size() * sizeof(double));
    pk_squeeze(p);
    pi_reg_set(REG_RSLT, ws_word(p));
}
// A new complex result from real and imaginary parts interleaved, squeezed; DOMAIN ERROR for a
// part that is not finite.
static void encode_result_complex(int rank, const Word *shape, const std::vector<double> &parts) {
    dbl_check_finite(parts.data(), (int64_t)parts.size());
    Word *p = ws_alloc_array(ET_COMPLEX, rank, (Word)(parts.size() / 2));
    memcpy(p + 3, shape, sizeof(Word) * (size_t)rank);
    if (!parts.empty()) memcpy(ws_array_data(p), parts.data(), parts.size() * sizeof(double));
    pk_squeeze(p);
    pi_reg_set(REG_RSLT, ws_word(p));
}
static void encode_result(int rank, const Word *shape, const std::vector<int64_t> &items) {
    for (int64_t v : items)
        if (v < INT32_MIN || v > INT32_MAX)
            return encode_result(rank, shape, std::vector<double>(items.begin(), items.end()));
    Word *p = ws_alloc_array(ET_INT32, rank, (Word)items.size());
    memcpy(p + 3, shape, sizeof(Word) * (size_t)rank);
    int32_t *d = reinterpret_cast<int32_t *>(ws_array_data(p));
    for (size_t i = 0; i < items.size(); i++) d[i] = (int32_t)items[i];
    pk_squeeze(p);
    pi_reg_set(REG_RSLT, ws_word(p));
}

// The joined shape of a result; LIMIT ERROR (detail 46) above rank 15.
static int encode_join(Word *out, const Word *a, int na, const Word *b, int nb) {
    if (na + nb > STRUCT_MAX_RANK)
        err_raise(EN_LIMIT, DETAIL_RANK_LIMIT, 0, ENCODE_SOURCE, ENCODE_LINE_RANK);
    memcpy(out, a, sizeof(Word) * (size_t)na);
    memcpy(out + na, b, sizeof(Word) * (size_t)nb);
    pk_shape_product(na + nb, out);  // LIMIT ERROR when the count does not fit
    return na + nb;
}

// ---- Decode ----

// One decode step acc × x + y in integers; false on overflow.
static bool decode_step(int64_t *acc, int64_t x, int64_t y) {
    int64_t t;
    return !__builtin_mul_overflow(*acc, x, &t) && !__builtin_add_overflow(t, y, acc);
}

void prim_decode() {
    EncodeArg x, y;
    encode_read(REG_LARG, &x);
    encode_read(REG_RARG, &y);
    Word nx = x.rank ? x.shape[x.rank - 1] : 1;
    Word ny = y.rank ? y.shape[0] : 1;
    if (nx != ny && nx != 1 && ny != 1)
        err_raise(EN_LENGTH, 0, 0, ENCODE_SOURCE, ENCODE_LINE_LENGTH);
    Word n = nx == 1 ? ny : nx;
    Word shape[2 * STRUCT_MAX_RANK];
    int rank = encode_join(shape, x.shape, x.rank ? x.rank - 1 : 0, y.shape + (y.rank ? 1 : 0),
                           y.rank ? y.rank - 1 : 0);
    Word rows = pk_shape_product(x.rank ? x.rank - 1 : 0, x.shape);
    Word cols = pk_shape_product(y.rank ? y.rank - 1 : 0, y.shape + 1);
    Word xstep = nx == 1 ? 0 : 1, ystep = ny == 1 ? 0 : cols;
    size_t count = (size_t)(rows * cols);
    if (x.exact && y.exact) {
        std::vector<int64_t> r(count);
        bool fits = true;
        for (Word i = 0; i < rows && fits; i++)
            for (Word j = 0; j < cols && fits; j++) {
                int64_t acc = 0;
                for (Word k = 0; k < n && fits; k++)
                    fits = decode_step(&acc, x.ints[(size_t)(i * nx + k * xstep)],
                                       y.ints[(size_t)(j + k * ystep)]);
                r[(size_t)(i * cols + j)] = acc;
            }
        if (fits) return encode_result(rank, shape, r);
    }
    if (x.complex || y.complex) {
        std::vector<double> r(2 * count);
        for (Word i = 0; i < rows; i++)
            for (Word j = 0; j < cols; j++) {
                double acc[2] = {0, 0}, a[2], b[2];
                for (Word k = 0; k < n; k++) {
                    encode_item(x, (size_t)(i * nx + k * xstep), a);
                    encode_item(y, (size_t)(j + k * ystep), b);
                    double re = acc[0] * a[0] - acc[1] * a[1] + b[0];
                    acc[1] = acc[0] * a[1] + acc[1] * a[0] + b[1];
                    acc[0] = re;
                }
                r[(size_t)(2 * (i * cols + j))] = acc[0];
                r[(size_t)(2 * (i * cols + j) + 1)] = acc[1];
            }
        return encode_result_complex(rank, shape, r);
    }
    if (quad_fr() == 1287) {
        std::vector<decQuad> xd = encode_read_dec(REG_LARG, x), yd = encode_read_dec(REG_RARG, y);
        std::vector<decQuad> r(count);
        decContext *ctx = dec_context();
        for (Word i = 0; i < rows; i++)
            for (Word j = 0; j < cols; j++) {
                decQuad acc;
                decQuadZero(&acc);
                for (Word k = 0; k < n; k++) {
                    decQuadMultiply(&acc, &acc, &xd[(size_t)(i * nx + k * xstep)], ctx);
                    decQuadAdd(&acc, &acc, &yd[(size_t)(j + k * ystep)], ctx);
                }
                r[(size_t)(i * cols + j)] = acc;
            }
        return encode_result(rank, shape, r);
    }
    std::vector<double> r(count);
    for (Word i = 0; i < rows; i++)
        for (Word j = 0; j < cols; j++) {
            double acc = 0;
            for (Word k = 0; k < n; k++)
                acc = acc * x.dbls[(size_t)(i * nx + k * xstep)] + y.dbls[(size_t)(j + k * ystep)];
            r[(size_t)(i * cols + j)] = acc;
        }
    dbl_check_finite(r.data(), (int64_t)count);
    encode_result(rank, shape, r);
}

// ---- Encode ----

// One encode step in integers: *digit and the value left; false on overflow.
static bool encode_step(int64_t radix, int64_t *value, int64_t *digit) {
    if (radix == 0) {
        *digit = *value;
        *value = 0;
        return true;
    }
    if (radix == -1) {
        *digit = 0;
        return !__builtin_sub_overflow(0, *value, value);
    }
    int64_t d = *value % radix;
    if (d != 0 && (d < 0) != (radix < 0)) d += radix;
    *digit = d;
    if (__builtin_sub_overflow(*value, d, value)) return false;
    *value /= radix;  // exact: value − d is a multiple of radix
    return true;
}

void prim_encode() {
    EncodeArg x, y;
    encode_read(REG_LARG, &x);
    encode_read(REG_RARG, &y);
    Word shape[2 * STRUCT_MAX_RANK];
    int rank = encode_join(shape, x.shape, x.rank, y.shape, y.rank);
    Word digits = x.rank ? x.shape[0] : 1;
    Word vectors = pk_shape_product(x.rank ? x.rank - 1 : 0, x.shape + 1);
    Word c = y.count;
    size_t count = (size_t)(digits * vectors * c);
    if (x.exact && y.exact) {
        std::vector<int64_t> r(count);
        bool fits = true;
        for (Word j = 0; j < vectors && fits; j++)
            for (Word k = 0; k < c && fits; k++) {
                int64_t value = y.ints[(size_t)k];
                for (Word i = digits - 1; i >= 0 && fits; i--)
                    fits = encode_step(x.ints[(size_t)(i * vectors + j)], &value,
                                       &r[(size_t)((i * vectors + j) * c + k)]);
            }
        if (fits) return encode_result(rank, shape, r);
    }
    sf_load_tolerances();
    if (x.complex || y.complex) {
        std::vector<double> r(2 * count);
        for (Word j = 0; j < vectors; j++)
            for (Word k = 0; k < c; k++) {
                double value[2], radix[2], d[2];
                encode_item(y, (size_t)k, value);
                for (Word i = digits - 1; i >= 0; i--) {
                    encode_item(x, (size_t)(i * vectors + j), radix);
                    z_residue(radix, value, sf_loop.ct, d);  // a zero radix takes the rest
                    size_t at = (size_t)(2 * ((i * vectors + j) * c + k));
                    r[at] = d[0];
                    r[at + 1] = d[1];
                    if (radix[0] == 0 && radix[1] == 0)
                        value[0] = value[1] = 0;
                    else
                        z_div(value[0] - d[0], value[1] - d[1], radix[0], radix[1], value);
                }
            }
        return encode_result_complex(rank, shape, r);
    }
    if (quad_fr() == 1287) {
        std::vector<decQuad> xd = encode_read_dec(REG_LARG, x), yd = encode_read_dec(REG_RARG, y);
        std::vector<decQuad> r(count);
        decContext *ctx = dec_context();
        for (Word j = 0; j < vectors; j++)
            for (Word k = 0; k < c; k++) {
                decQuad value = yd[(size_t)k];
                for (Word i = digits - 1; i >= 0; i--) {
                    const decQuad &radix = xd[(size_t)(i * vectors + j)];
                    decQuad &d = r[(size_t)((i * vectors + j) * c + k)];
                    if (decQuadIsZero(&radix)) {
                        d = value;
                        decQuadZero(&value);
                        continue;
                    }
                    dec_residue(&d, &radix, &value, &sf_loop.dct);
                    decQuadSubtract(&value, &value, &d, ctx);
                    decQuadDivide(&value, &value, &radix, ctx);
                }
            }
        return encode_result(rank, shape, r);
    }
    double ct = sf_loop.ct;
    std::vector<double> r(count);
    for (Word j = 0; j < vectors; j++)
        for (Word k = 0; k < c; k++) {
            double value = y.dbls[(size_t)k];
            for (Word i = digits - 1; i >= 0; i--) {
                double radix = x.dbls[(size_t)(i * vectors + j)];
                double d = radix == 0 ? value : dbl_residue(radix, value, ct);
                r[(size_t)((i * vectors + j) * c + k)] = d;
                value = radix == 0 ? 0 : (value - d) / radix;
            }
        }
    dbl_check_finite(r.data(), (int64_t)count);
    encode_result(rank, shape, r);
}
