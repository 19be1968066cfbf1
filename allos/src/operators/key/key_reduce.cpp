// Key grouped reductions: ⍺{u⌿⍵}⌸⍵, ⍺{⍺,u⌿⍵}⌸⍵, ⍺{⍺(u⌿⍵)}⌸⍵ and, for a vector ⍵, the same
// with /.
//
// Plan:
//  - A kernel is chosen by (u, element type of ⍵) from KeyReduceTable: + on Boolean (int32
//    counts), + on int8 int16 int32 double (double sums, then squeezed), ⌈ ⌊ on int8 int16
//    int32 (their own type) and double, ∨ ∧ = ≠ on Boolean. Every other pair declines.
//  - Each key's result cell comes from its code: a slot table over the 2, 256 or 65536 codes of
//    Boolean vectors and 1- or 2-byte cells, else the group ids of key_group_ids; groups are
//    numbered in order of first appearance, so the result needs no reordering.
//  - One pass over the keys; the catenated and paired forms then join the unique keys to the
//    reduced cells through a short model on the rank operator.
//  - Boolean vector keys with a pair that has no kernel run the operand through the Boolean
//    model (at most two groups). Boolean vector keys with a kernel take the kernel on their
//    bit codes: the same values, and the operand is not run.
//  - Declined: no keys, key cells or value cells of no items (the kernels divide by m), keys
//    past 2147483647 (key_apply), Boolean values of m items that is neither 1 nor a multiple
//    of 8.
//
// The entry is key_reduce_groups: + ⌈ ⌊ on integers and doubles, + ∨ ∧ = ≠ on Booleans, one pass
// over group slots; also the join models of the catenated and paired forms.
#include <cfenv>
#include <cstring>

#include "core/parseint.h"
#include "core/tokens/tokens.h"
#include "memory/pockutil.h"
#include "memory/util.h"
#include "operators/key/key.h"
#include "operators/key/key_internal.h"
#include "operators/key/key_template.h"
#include "scalar/sf.h"

const char KEY_REDUCE_BOOL_1[] = "{ ∧/⍺:(1,⍴t)⍴t←1 ⍺⍺ ⍵ ⋄ (1 ⍺⍺   ⍺ ⌿⍵),[⎕io-0.5]0 ⍺⍺(~⍺)⌿⍵}";
const char KEY_REDUCE_BOOL_0[] = "{~∨/⍺:(1,⍴t)⍴t←0 ⍺⍺ ⍵ ⋄ (0 ⍺⍺ (~⍺)⌿⍵),[⎕io-0.5]1 ⍺⍺  ⍺ ⌿⍵}";
const char KEY_JOIN_CAT_VECTOR[] = "{            (∪⍺),⍤¯1⊢⍵}";
const char KEY_JOIN_PAIR_VECTOR[] = "{            (∪⍺){⍺⍵}⍤¯1⊢⍵}";
const char KEY_JOIN_CAT_CELLS[] = "{(⍺⌿⍨(⍳≢⍺)=  ⍳⍨⍺),⍤¯1⊢⍵}";
const char KEY_JOIN_PAIR_CELLS[] = "{(⍺⌿⍨(⍳≢⍺)=  ⍳⍨⍺){⍺⍵}⍤¯1⊢⍵}";
const char KEY_JOIN_CAT_TOLERANT[] = "{(⍺⌿⍨(⍳≢⍺)=⍳⍨⍳⍨⍺),⍤¯1⊢⍵}";
const char KEY_JOIN_PAIR_TOLERANT[] = "{(⍺⌿⍨(⍳≢⍺)=⍳⍨⍳⍨⍺){⍺⍵}⍤¯1⊢⍵}";

namespace {

// Kernels by family.
enum KeyReduceKind { KR_NONE = 0, KR_SUM, KR_MAX, KR_MIN, KR_BOOL_SUM, KR_BOOL_LOGIC };

// The kernel family of (u, value type), and the result type.
struct KeyReduceChoice {
    int kind;
    int result_type;
};

KeyReduceChoice choose(int u, int vt) {
    bool narrow = vt == ET_INT8 || vt == ET_INT16 || vt == ET_INT32;
    switch (u) {
    case TK_PLUS:
        if (vt == ET_BOOL) return {KR_BOOL_SUM, ET_INT32};
        if (narrow || vt == ET_DOUBLE) return {KR_SUM, ET_DOUBLE};
        break;
    case TK_CEILING:
        if (narrow || vt == ET_DOUBLE) return {KR_MAX, vt};
        break;
    case TK_FLOOR:
        if (narrow || vt == ET_DOUBLE) return {KR_MIN, vt};
        break;
    case TK_OR: case TK_AND: case TK_EQUAL: case TK_NOT_EQUAL:
        if (vt == ET_BOOL) return {KR_BOOL_LOGIC, ET_BOOL};
        break;
    default: break;
    }
    return {KR_NONE, 0};
}

// The slot of each key: its group's offset (group × m) in the result.
struct Slots {
    KeyCodes codes;
    const Word *keys;     // the keys, or the id vector
    const int64_t *table; // offsets by code (bit and direct codes)
    Word m;
    int64_t operator()(Word i) const {
        int64_t c = key_code_at(codes, keys, i);
        return codes.kind == KEY_CODE_ID ? c * m : table[c];
    }
};

// The offsets of the groups by code into the work register (ids need none: they are in the
// work register already). Answers g × m, the result's item count.
Word group_slots(const KeyCodes &codes, Word n, Word m) {
    if (codes.kind == KEY_CODE_ID) return codes.t * m;
    Word *w = key_work_alloc(ET_INT64, codes.t);
    int64_t *table = reinterpret_cast<int64_t *>(ws_array_data(w));
    for (Word c = 0; c < codes.t; c++) table[c] = -1;
    const Word *keys = ws_ptr(Larg());
    Word offset = 0;
    for (Word i = 0; i < n; i++) {
        int64_t c = key_code_at(codes, keys, i);
        if (table[c] < 0) {
            table[c] = offset;
            offset += m;
        }
    }
    return offset;
}

Slots key_reduce_slots_of(const KeyCodes &codes, Word m) {
    Word *w = ws_ptr(reg_ctx.regs[REG_WORK].value);
    if (codes.kind == KEY_CODE_ID) return Slots{codes, w, nullptr, m};
    return Slots{codes, ws_ptr(Larg()), reinterpret_cast<const int64_t *>(ws_array_data(w)), m};
}

template <class Op, class A> void numeric_pass(A *out, Word n, Word m, Word total, const Slots &s) {
    const void *v = ws_array_data(ws_ptr(Rarg()));
    switch (ws_elem_type(ws_ptr(Rarg()))) {
    case ET_INT8: key_reduce_kernel<Op>(out, static_cast<const int8_t *>(v), n, m, total, s); break;
    case ET_INT16: key_reduce_kernel<Op>(out, static_cast<const int16_t *>(v), n, m, total, s); break;
    case ET_INT32: key_reduce_kernel<Op>(out, static_cast<const int32_t *>(v), n, m, total, s); break;
    default: key_reduce_kernel<Op>(out, static_cast<const double *>(v), n, m, total, s); break;
    }
}

template <class Op> void same_type_pass(void *out, Word n, Word m, Word total, const Slots &s) {
    const void *v = ws_array_data(ws_ptr(Rarg()));
    switch (ws_elem_type(ws_ptr(Rarg()))) {
    case ET_INT8: key_reduce_kernel<Op>(static_cast<int8_t *>(out), static_cast<const int8_t *>(v), n, m, total, s); break;
    case ET_INT16: key_reduce_kernel<Op>(static_cast<int16_t *>(out), static_cast<const int16_t *>(v), n, m, total, s); break;
    case ET_INT32: key_reduce_kernel<Op>(static_cast<int32_t *>(out), static_cast<const int32_t *>(v), n, m, total, s); break;
    default: key_reduce_kernel<Op>(static_cast<double *>(out), static_cast<const double *>(v), n, m, total, s); break;
    }
}

// + of Boolean values: a count per group and column.
void bool_sum_pass(int32_t *out, Word n, Word m, Word total, const Slots &s) {
    memset(out, 0, (size_t)total * 4);
    const uint8_t *v = reinterpret_cast<const uint8_t *>(ws_array_data(ws_ptr(Rarg())));
    for (Word i = 0; i < n; i++) {
        int32_t *cell = out + s(i);
        for (Word j = 0; j < m; j++) {
            Word b = i * m + j;
            cell[j] += (v[b / 8] >> (7 - b % 8)) & 1;
        }
    }
}

// ∨ ∧ = ≠ of Boolean values, a byte at a time: with m = 1 one byte per group holding 0 or 1
// (packed afterwards), with m a multiple of 8 the packed bytes of each cell. = and ≠ are
// associative and commutative on Booleans, so the left-to-right fold is the reduction.
uint8_t logic_step(int u, uint8_t a, uint8_t b) {
    switch (u) {
    case TK_OR: return a | b;
    case TK_AND: return a & b;
    case TK_EQUAL: return (uint8_t)~(a ^ b);
    default: return a ^ b;
    }
}

void bool_logic_pass(int u, uint8_t *out, Word n, Word m, Word groups, const Slots &s) {
    const uint8_t *v = reinterpret_cast<const uint8_t *>(ws_array_data(ws_ptr(Rarg())));
    uint8_t init = u == TK_AND || u == TK_EQUAL ? 0xFF : 0;
    if (m == 1) {
        memset(out, init & 1, (size_t)groups);
        for (Word i = 0; i < n; i++) {
            uint8_t *a = out + s(i);
            *a = logic_step(u, *a, (v[i / 8] >> (7 - i % 8)) & 1) & 1;
        }
        // Pack the bytes into bits, first item in the high bit; bit k never overtakes byte k.
        for (Word k = 0; k < groups; k++) {
            uint8_t bit = (uint8_t)(0x80 >> (k % 8));
            uint8_t b = out[k];
            if (k % 8 == 0) out[k / 8] = 0;
            if (b) out[k / 8] |= bit;
        }
        return;
    }
    Word bytes = m / 8;
    memset(out, init, (size_t)(groups * bytes));
    for (Word i = 0; i < n; i++) {
        uint8_t *a = out + s(i) / 8;
        const uint8_t *b = v + i * bytes;
        for (Word j = 0; j < bytes; j++) a[j] = logic_step(u, a[j], b[j]);
    }
}

}  // namespace

int key_reduce_groups(int form, int u) {
    KeyShape k = key_shape(Larg()), v = key_shape(Rarg());
    if (k.n == 0 || k.s == 0 || v.s == 0 || ws_kind(ws_ptr(Rarg())) != BK_SIMPLE) return 0;
    Word m = v.s;
    KeyReduceChoice kc = choose(u, v.type);
    if ((kc.kind == KR_BOOL_SUM || kc.kind == KR_BOOL_LOGIC) && m != 1 && m % 8) kc.kind = KR_NONE;
    bool bool_keys = k.type == ET_BOOL && k.rank == 1;
    if (kc.kind == KR_NONE) {
        if (!bool_keys) return 0;
        bool first = *reinterpret_cast<const uint8_t *>(ws_array_data(ws_ptr(Larg()))) & 0x80;
        key_model_dyadic(first ? KEY_REDUCE_BOOL_1 : KEY_REDUCE_BOOL_0);
    }
    // The codes: ids wait in the work register, so that Larg keeps the keys for the join.
    KeyCodes codes = key_codes_prepare(k, true);
    Word total = group_slots(codes, k.n, m);
    Word groups = total / m;
    Word *z;
    if (kc.kind == KR_BOOL_LOGIC) {
        // m = 1: one byte per group while reducing, cut back to bits afterwards.
        z = ws_alloc_array(ET_BOOL, v.rank, m == 1 ? 8 * groups : total);
    } else {
        z = ws_alloc_array(kc.result_type, v.rank, total);
    }
    Word *r = ws_ptr(Rarg());
    memcpy(z + 3, r + 3, (size_t)v.rank * 8);
    z[3] = groups;
    Slots s = key_reduce_slots_of(codes, m);
    void *out = ws_array_data(z);
    bool check = kc.kind == KR_SUM || ((kc.kind == KR_MAX || kc.kind == KR_MIN) && v.type == ET_DOUBLE);
    if (check) fp_take_exceptions();
    switch (kc.kind) {
    case KR_SUM: numeric_pass<KeyPlus>(static_cast<double *>(out), k.n, m, total, s); break;
    case KR_MAX: same_type_pass<KeyMax>(out, k.n, m, total, s); break;
    case KR_MIN: same_type_pass<KeyMin>(out, k.n, m, total, s); break;
    case KR_BOOL_SUM: bool_sum_pass(static_cast<int32_t *>(out), k.n, m, total, s); break;
    default: bool_logic_pass(u, static_cast<uint8_t *>(out), k.n, m, groups, s); break;
    }
    key_work_drop();
    key_set_result(z);
    if (kc.kind == KR_BOOL_LOGIC) ws_trim_array(z);
    if (check) {
        if (fp_take_exceptions() & (FPX_INVALID | FPX_DIVBYZERO | FPX_OVERFLOW))
            err_raise(EN_DOMAIN, 0, 0, KEY_TEMPLATE_SOURCE, KEYL_FP);
        pk_squeeze(ws_ptr(Rslt()));
    }
    if (form == KEY_PLAIN) return 1;
    // The reduced cells take ⍵'s place; the model joins each unique key to its cell.
    sf_reg_drop(REG_RARG);
    Rarg() = reg_take(REG_RSLT);
    bool cat = form == KEY_CATENATED;
    if (k.rank == 1) key_model_dyadic(cat ? KEY_JOIN_CAT_VECTOR : KEY_JOIN_PAIR_VECTOR);
    if (key_tolerant(k.type)) key_model_dyadic(cat ? KEY_JOIN_CAT_TOLERANT : KEY_JOIN_PAIR_TOLERANT);
    key_model_dyadic(cat ? KEY_JOIN_CAT_CELLS : KEY_JOIN_PAIR_CELLS);
}
