// The direct-loop driver: results of 8 items or more computed over contiguous data, the
// arguments brought into the kernel's operand type first.
//
// Plan:
//  - sf_direct_apply allocates one block: the result's header and data, a spare word for a
//    Boolean result, then a converted copy of each argument whose type differs from the
//    operand type (each at a multiple of its item size); the kernel's direct loop runs over
//    raw pointers (a singleton through its accessor's item buffer), and the block is cut back
//    to the result afterwards.
//  - WidenTable: exact widenings (Boolean and integers into wider numbers, double into
//    complex, characters into wider characters) go through the accessors' BulkCopyTable runs;
//    every other numeric pair converts item by item through the argument's own reader, so the
//    direct path converts exactly as the item loop does (same values, same errors); a pair
//    between characters and numbers, or from or to classic characters or pointers, is
//    sf_no_conversion. Classic-character arguments never reach here (they take the item loop).
//  - A Boolean operand type packs the argument through BoolPackTable and rewrites the argument
//    itself as a compact Boolean array (in place when only one register holds it and nothing
//    marks its type, else on a private copy; never a mapped array), so that later uses of the
//    same value are cheap.
//
// Routines: sf_direct_apply (its set-up sf_direct_setup shared with the outer product),
// sf_convert_run, sf_run_bytes, sf_arg_prepare, sf_copy_bytes, WidenTable, BoolPackTable,
// sf_no_conversion, sf_parity_result.
#include <cmath>
#include <cstring>
#include <type_traits>
#include <utility>

#include "err.h"
#include "kernels/fpx.h"
#include "memory/convert.h"
#include "scalar/sf.h"

void sf_no_conversion() { err_raise(EN_DOMAIN, 0, 0, "arith", 822); }

// Bytes of the accessor's items in its target type.
int64_t sf_copy_bytes(const Accessor *acc) {
    int64_t n = acc->count;
    if (acc->target_type == ET_BOOL) return n / 8 + (n % 8 != 0);
    int shift = ElementTypeInfoTable[acc->target_type].log2_bytes;
    if (n > (INT64_MAX >> shift)) err_raise(EN_LIMIT, 0, 0, "arith", 495);
    return n << shift;
}

// ---- WidenTable ----

static constexpr bool is_char(int t) { return t == ET_CHAR8 || t == ET_CHAR16 || t == ET_CHAR32; }
static constexpr bool is_small_int(int t) { return t >= ET_BOOL && t <= ET_INT32; }

// Pairs whose bulk run converts exactly and cannot fail.
static constexpr bool widen_exact(int s, int t) {
    if (is_small_int(s))
        return (is_small_int(t) && t > s) || t == ET_DOUBLE || t == ET_COMPLEX || t == ET_DEC128;
    return (s == ET_DOUBLE && t == ET_COMPLEX) || (is_char(s) && is_char(t) && t > s);
}

// Pairs without a conversion rule.
static constexpr bool widen_refused(int s, int t) {
    return s == ET_CHARAV || t == ET_CHARAV || s == ET_POINTER || t == ET_POINTER ||
           t == ET_BOOL || is_char(s) != is_char(t);
}

// All items of the accessor's array converted into the target type at out.
template <int S, int T> static void widen(Accessor *acc, void *out) {
    acc->cursor = acc->data;
    acc->bit_mask = 0x80;
    if constexpr (S == T) {
        memcpy(out, acc->data, (size_t)sf_copy_bytes(acc));
    } else if constexpr (widen_refused(S, T)) {
        sf_no_conversion();
    } else if constexpr (widen_exact(S, T)) {
        Accessor dst;
        dst.cursor = static_cast<uint8_t *>(out);
        dst.bit_mask = 0x80;
        BulkCopyTable[S][T](&dst, acc, acc->count);
    } else {
        // The reader acc_set_target chose converts one item per call into the item buffer.
        uint8_t *q = static_cast<uint8_t *>(out);
        size_t size = ElementTypeInfoTable[T].size;
        for (int64_t i = 0; i < acc->count; i++, q += size) {
            acc_next(acc);
            memcpy(q, acc->item, size);
        }
    }
}

template <int S, size_t... T>
static constexpr std::array<SfWidenFn, ET_COUNT> widen_row(std::index_sequence<T...>) {
    return {widen<S, (int)T>...};
}
// The cells of WidenTable.
template <size_t... S> static constexpr auto direct_widen_table(std::index_sequence<S...>) {
    return std::array{widen_row<(int)S>(std::make_index_sequence<ET_COUNT>())...};
}
constinit const std::array<std::array<SfWidenFn, ET_COUNT>, ET_COUNT> WidenTable =
    direct_widen_table(std::make_index_sequence<ET_COUNT>());

// ---- BoolPackTable ----

// 0 or 1 for an item that is a Boolean value, else -1; flags of the check raised as they are.
template <int S> static int bit_of(const uint8_t *p, Accessor *acc) {
    if constexpr (S == ET_INT8 || S == ET_INT16 || S == ET_INT32 || S == ET_INT64) {
        typedef std::conditional_t<S == ET_INT8, int8_t,
                std::conditional_t<S == ET_INT16, int16_t,
                std::conditional_t<S == ET_INT32, int32_t, int64_t>>> T;
        T v;
        memcpy(&v, p, sizeof v);
        return v == 0 || v == 1 ? (int)v : -1;
    } else if constexpr (S == ET_DOUBLE) {
        double x;
        memcpy(&x, p, sizeof x);
        int32_t v = to_int32_tolerant(x, acc);
        return v == 0 || v == 1 ? v : -1;
    } else if constexpr (S == ET_COMPLEX) {
        double re, im;
        memcpy(&re, p, 8);
        memcpy(&im, p + 8, 8);
        double a = std::fabs(im);
        if (a > CONV_TOLERANCE && a > CONV_TOLERANCE * std::fabs(re)) return -1;
        int32_t v = to_int32_tolerant(re, acc);
        return v == 0 || v == 1 ? v : -1;
    } else {
        static_assert(S == ET_DEC128, "no packing rule");
        decQuad q;
        memcpy(&q, p, sizeof q);
        int64_t v = dec_to_int64_tolerant(&q, acc);
        return v == 0 || v == 1 ? (int)v : -1;
    }
}

// All items of the array as bits; DOMAIN ERROR for an item not 0 or 1.
template <int S> static void bool_pack(Accessor *acc, uint8_t *out) {
    int64_t n = acc->count;
    if constexpr (S == ET_BOOL) {
        memcpy(out, acc->data, (size_t)(n / 8 + (n % 8 != 0)));
    } else if constexpr (S == ET_INT8 || S == ET_INT16 || S == ET_INT32 || S == ET_INT64 ||
                         S == ET_DOUBLE || S == ET_COMPLEX || S == ET_DEC128) {
        size_t size = ElementTypeInfoTable[S].size;
        const uint8_t *p = acc->data;
        int64_t full = n & ~(int64_t)7;
        if (S == ET_DOUBLE || S == ET_COMPLEX) fp_clear_exceptions();
        for (int64_t i = 0; i < n; i += 8) {
            uint8_t byte = 0;
            for (int k = 0; k < 8 && i + k < n; k++) {
                int b = bit_of<S>(p + (size_t)(i + k) * size, acc);
                if (b < 0) err_raise(EN_DOMAIN, 0, 0, "template", i < full ? 761 : 771);
                byte |= (uint8_t)(b << (7 - k));
            }
            out[i >> 3] = byte;
        }
        if ((S == ET_DOUBLE || S == ET_COMPLEX) && fp_clear_exceptions())
            err_raise(EN_DOMAIN, 0, 0, "arith", S == ET_DOUBLE ? 541 : 553);
    } else {
        sf_no_conversion();
    }
}

// The cells of BoolPackTable.
template <size_t... S> static constexpr auto bool_pack_table(std::index_sequence<S...>) {
    return std::array<SfBoolPackFn, ET_COUNT>{bool_pack<(int)S>...};
}
constinit const std::array<SfBoolPackFn, ET_COUNT> BoolPackTable =
    bool_pack_table(std::make_index_sequence<ET_COUNT>());

// ---- Preparing an argument ----

// How many of the register slots the in-place rule counts hold v.
static int register_holders(Word v) {
    int n = reg_ctx.spare_root == v;
    for (int i = REG_LARG; i <= 10; i++) n += reg_ctx.regs[i].value == v;
    return n;
}

// Packs the argument into bits and makes it a compact Boolean array with the same values.
static void rewrite_as_bool(Accessor *acc, Word *slot) {
    int64_t n = acc->count;
    Word *tmp = ws_alloc_array(ET_BOOL, 1, n);
    reg_ctx.spare_root = ws_word(tmp);  // a root while the argument may be copied
    BoolPackTable[acc->elem_type](acc, reinterpret_cast<uint8_t *>(ws_array_data(tmp)));
    Word *p = ws_ptr(*slot);
    bool in_place = acc->elem_type != ET_DOUBLE &&
                    !(p[2] & (TF_KEEP_TYPE | TF_SQUEEZED | TF_MAPPED)) &&
                    register_holders(*slot) == 1;
    if (!in_place) ws_unshare(slot);
    p = ws_ptr(*slot);
    tmp = ws_ptr(reg_ctx.spare_root);
    memcpy(ws_array_data(p), ws_array_data(tmp), (size_t)(n / 8 + (n % 8 != 0)));
    slot_release(&reg_ctx.spare_root);
    p[2] = TypeWordTable[ET_BOOL][ws_rank(p)] | TF_SQUEEZED;
    ws_trim_array(p);
    acc_open(acc, slot, 0);
    acc_set_target(acc, slot, ET_BOOL, 0);
}

// The loop state of one argument; a Boolean operand rewrites the argument.
void sf_arg_prepare(Accessor *acc, SfArgState *state, Word *slot) {
    memset(state, 0, sizeof *state);
    state->steps = acc->count > 1;
    if (!state->steps) {
        if (acc->target_type == ET_BOOL) {
            uint32_t mask = acc->item[0] ? 0xFFFFFFFFu : 0;
            memcpy(acc->item, &mask, sizeof mask);
        }
        return;
    }
    if (acc->target_type == acc->elem_type) return;
    if (acc->target_type != ET_BOOL) {
        state->converted = 1;
        state->copy_bytes = sf_copy_bytes(acc);
        state->copy_words = state->copy_bytes / 8 + (state->copy_bytes % 8 != 0);
        return;
    }
    rewrite_as_bool(acc, slot);
}

// ---- The driver ----

// The first multiple of size at or after p.
static uint8_t *align_up(uint8_t *p, size_t size) {
    uintptr_t a = (uintptr_t)p, m = size > 8 ? size : 8;
    return reinterpret_cast<uint8_t *>((a + m - 1) / m * m);
}

// Whether the application is residue of integers by a scalar 2: the parity, into bits.
bool sf_parity_result(const ScalarKernel *kernel) {
    if (kernel->fn_index != 10) return false;
    Word l = Larg();
    const Word *p = ws_ptr(l);
    if (ws_rank(p) != 0 || ws_elem_type(p) != ET_INT8) return false;
    if (*reinterpret_cast<const int8_t *>(p + 3) != 2) return false;
    int rt = sf_right.elem_type;
    return rt == ET_INT8 || rt == ET_INT16 || rt == ET_INT32;
}

// Bytes of n items of type t, rounded up to whole words.
int64_t sf_run_bytes(int t, int64_t n) {
    int64_t b = t == ET_BOOL ? (n + 7) / 8 : n * ElementTypeInfoTable[t].size;
    return (b + 7) / 8 * 8;
}

// n items of type s at src converted into type t at dst through a reader over the raw run.
void sf_convert_run(int s, int t, const void *src, void *dst, int64_t n) {
    if (s == t) {  // exactly the items' bytes: dst may lie inside an array's last word
        memcpy(dst, src, (size_t)(s == ET_BOOL ? (n + 7) / 8 : n * ElementTypeInfoTable[s].size));
        return;
    }
    static Accessor conv;
    conv.data = conv.cursor = static_cast<uint8_t *>(const_cast<void *>(src));
    conv.bit_mask = 0x80;
    conv.count = n;
    conv.rank = 1;
    conv.detail = 0;
    conv.elem_type = s;
    conv.target_type = t;
    conv.next.store(ReaderTable[s][t], std::memory_order_relaxed);
    WidenTable[s][t](&conv, dst);
}

// Result block with converted copies, the direct loop, the block cut back.
void sf_direct_apply(const ScalarKernel *kernel) {
    SfLoopState &s = sf_loop;
    s.result_start = s.left_start = 0;
    s.count = sf_result.count;
    int rtype = sf_parity_result(kernel) ? (int)ET_BOOL : kernel->result_type;
    sf_direct_setup(rtype);
    if (kernel->post_check) sf_clear_exceptions();
    kernel->direct_loop();
    ws_trim_array(ws_ptr(Rslt()));
    if (kernel->post_check) kernel->post_check();
}

// Both arguments prepared, Rslt allocated with the converted copies behind its data.
void sf_direct_setup(int rtype) {
    SfLoopState &s = sf_loop;
    sf_result.elem_type = sf_result.target_type = rtype;

    sf_arg_prepare(&sf_left, &s.left, &Larg());
    bool same = Larg() == Rarg();
    if (same) {
        s.right = s.left;  // one conversion serves both sides
        acc_open(&sf_right, &Rarg(), 0);
        acc_set_target(&sf_right, &Rarg(), sf_left.target_type, 0);
    } else {
        sf_arg_prepare(&sf_right, &s.right, &Rarg());
    }

    int64_t data_bytes = sf_copy_bytes(&sf_result);
    int64_t data_words = data_bytes / 8 + (data_bytes % 8 != 0);
    int rank = sf_result.rank;
    uint64_t words = 3 + (uint64_t)rank + (uint64_t)data_words + (rtype == ET_BOOL);
    if (s.left.converted) words += (uint64_t)s.left.copy_words + 2;
    if (s.right.converted && !same) words += (uint64_t)s.right.copy_words + 2;
    if (words > (uint64_t)INT64_MAX / 8) err_raise(EN_LIMIT, 0, 0, "arith", 495);
    Word *p = ws_alloc_aligned((Word)words, rank, ElementTypeInfoTable[rtype].align);
    p[1] = 1;
    p[2] = TypeWordTable[rtype][rank];
    for (int i = 0; i < rank; i++) p[3 + i] = sf_result.shape[i];
    Word *data = ws_array_data(p);
    if (rtype == ET_BOOL) data[data_words - 1] = 0;  // the bits after the last item stay 0
    Rslt() = ws_word(p);
    reg_ctx.regs[REG_RSLT].acc = &sf_result;
    sf_result.data = sf_result.cursor = reinterpret_cast<uint8_t *>(data);

    // Where each side reads: its item buffer, its own data, or its copy after the result.
    uint8_t *room = reinterpret_cast<uint8_t *>(data + data_words + (rtype == ET_BOOL));
    SfArgState *states[2] = {&s.left, &s.right};
    Accessor *accs[2] = {&sf_left, &sf_right};
    for (int i = 0; i < 2; i++) {
        SfArgState *st = states[i];
        Accessor *a = accs[i];
        if (!st->steps) {
            st->data = a->item;
        } else if (!st->converted) {
            st->data = a->data;
        } else if (i == 1 && same) {
            st->data = s.left.data;
        } else {
            st->data = align_up(room, ElementTypeInfoTable[a->target_type].size);
            room = static_cast<uint8_t *>(st->data) + st->copy_words * 8;
            WidenTable[a->elem_type][a->target_type](a, st->data);
        }
    }
}
