// Partitioned enclose (dyadic ⊂ under ⎕ML below 3) and partition (dyadic ⊆, and ⊂ from ⎕ML 3),
// along the last axis or the one in the axis register.
//
// Plan: the left argument is read once into the starts of the pieces along the axis, each with
// its end; then every piece is copied out of the right argument as one run of items per
// combination of the leading axes (index_copy_run, by the bulk copiers), keeping Y's rank with
// the piece's length on the axis. No piece gives an empty vector whose prototype is the
// enclosed empty piece. Along the first axis, partitioned enclose first offers the work to the
// partition kernel (op_partition_kernel), which finds the pieces in the bits of a Boolean mask.
//
// Routines: prim_leftshoe_dyadic, prim_partitioned_enclose, prim_partition; pieces copied by runs
// (part_build, index_copy_run); along the first axis the partition kernel goes first.
#include <cstring>
#include <vector>

#include "core/parseint.h"
#include "err.h"
#include "memory/acc.h"
#include "memory/convert.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "operators/kernels/partition_kernel.h"
#include "structural/struct.h"

static Accessor part_src, part_dst, index_ints;

void index_read_ints(Word v, int64_t *out) {
    Word n = ws_array_count(ws_ptr(v));
    if (n == 0) return;
    LocalRoot held;
    roots_link(&held, v);
    ws_add_ref(v);
    acc_open(&index_ints, &held.value, 0);
    acc_set_target(&index_ints, &held.value, ACC_SIGNED64, 0);
    for (Word i = 0; i < n; i++) {
        acc_next(&index_ints);
        memcpy(&out[i], index_ints.item, sizeof *out);
    }
    held.acc = nullptr;
    slot_release(&held.value);
    roots_unlink(&held);
}

void index_copy_run(Accessor *dst, Accessor *src, Word at, Word n) {
    int type = src->elem_type;
    if (type == ET_BOOL) {
        src->cursor = src->data + at / 8;
        src->bit_mask = (uint8_t)(0x80 >> (at % 8));
    } else {
        src->cursor = src->data + at * ElementTypeInfoTable[type].size;
        src->bit_mask = 0x80;
    }
    src->target_type = type;
    BulkCopyTable[type][dst->elem_type](dst, src, n);
}

// The left argument's items as integers (a scalar spread over len items), checked: DOMAIN ERROR
// for items other than 0 and 1 (boolean) or for negative ones, RANK ERROR above rank 1, LENGTH
// ERROR for a length other than len.
static void part_read_left(std::vector<int64_t> *out, Word len, bool boolean) {
    Word l = Larg();
    if (!pi_is_array(l)) err_raise(EN_DOMAIN, 0, 0, PART_SOURCE, PART_LINE_LEFT);
    Word *p = ws_ptr(l);
    if (ws_rank(p) > 1) err_raise(EN_RANK, 0, 0, PART_SOURCE, PART_LINE_LEFT);
    Word n = ws_array_count(p);
    if (ws_rank(p) == 1 && n != len) err_raise(EN_LENGTH, 0, 0, PART_SOURCE, PART_LINE_LEFT);
    out->assign((size_t)len, 0);
    if (n == 0) return;
    if (ws_kind(p) != BK_SIMPLE || !(ElementTypeInfoTable[ws_elem_type(p)].flags & ETF_NUMERIC))
        err_raise(EN_DOMAIN, 0, 0, PART_SOURCE, PART_LINE_LEFT);
    // A scalar spreads, over no items too (its own value is checked all the same).
    int64_t one = 0;
    index_read_ints(l, n == 1 ? &one : out->data());
    if (n == 1) out->assign((size_t)len, one);
    if (one < 0 || (boolean && one > 1)) err_raise(EN_DOMAIN, 0, 0, PART_SOURCE, PART_LINE_LEFT);
    for (int64_t v : *out)
        if (v < 0 || (boolean && v > 1)) err_raise(EN_DOMAIN, 0, 0, PART_SOURCE, PART_LINE_LEFT);
}

void part_build(const PartPiece *pieces, Word n, int k) {
    Word *y = ws_ptr(Rarg());
    int rank = ws_rank(y), type = ws_elem_type(y);
    Word shape[STRUCT_MAX_RANK];
    memcpy(shape, y + 3, (size_t)rank * 8);
    Word len = shape[k];
    Word lead = pk_shape_product(k, shape), trail = pk_shape_product(rank - k - 1, shape + k + 1);
    if (n == 0) {
        // An empty vector whose prototype is the empty piece, made from Y's prototype.
        shape[k] = 0;
        LocalRoot y_held;
        roots_link(&y_held, reg_take(REG_RARG));
        ws_add_ref(y_held.value);
        pi_reg_set(REG_RARG, y_held.value);
        reshape_to_shape(rank, shape, 0);
        Word *s = ws_alloc_array(ET_POINTER, 0, 1);
        ws_array_data(s)[0] = reg_take(REG_RSLT);
        pi_reg_set(REG_RARG, ws_word(s));
        Word zero = 0;
        reshape_to_shape(1, &zero, 0);
        pi_reg_set(REG_RARG, y_held.value);
        roots_unlink(&y_held);
        return;
    }
    LocalRoot res, piece;
    roots_link(&res, ws_word(ws_alloc_array(ET_POINTER, 1, n)));
    roots_link(&piece);
    for (Word j = 0; j < n; j++) {
        const PartPiece &pc = pieces[j];
        Word w = pc.end - pc.start;
        part_dst.elem_type = part_dst.target_type = type;
        part_dst.rank = rank;
        for (int a = 0; a < rank; a++) part_dst.shape[a] = a == k ? w : shape[a];
        part_dst.count = lead * w * trail;
        acc_new_result(&part_dst, &piece.value);
        acc_open(&part_src, &Rarg(), 0);
        for (Word i = 0; i < lead; i++)
            index_copy_run(&part_dst, &part_src, (i * len + pc.start) * trail, w * trail);
        reg_ctx.regs[REG_RARG].acc = nullptr;
        piece.acc = nullptr;
        ws_array_data(ws_ptr(res.value))[j] = piece.value;
        piece.value = 0;
    }
    roots_unlink(&piece);
    pi_reg_set(REG_RSLT, res.value);
    roots_unlink(&res);
}

// The axis of a partition and the length of Y along it; RANK ERROR for a scalar Y.
static int part_axis(Word *len) {
    Word r = Rarg();
    if (!pi_is_array(r)) err_raise(EN_DOMAIN, 0, 0, PART_SOURCE, PART_LINE_RIGHT);
    int rank = ws_rank(ws_ptr(r));
    if (rank == 0) err_raise(EN_RANK, 0, 0, PART_SOURCE, PART_LINE_RIGHT);
    int k = axis_from_register(1, rank);
    *len = ws_ptr(Rarg())[3 + k];
    return k;
}

void prim_partitioned_enclose() {
    Word len;
    int k = part_axis(&len);
    std::vector<int64_t> x;
    if (k == 0 && op_partition_kernel(OP_PARTITION_ENCLOSE)) return;
    part_read_left(&x, len, true);
    std::vector<PartPiece> pieces;
    for (Word i = 0; i < len; i++) {
        if (!x[(size_t)i]) continue;
        if (!pieces.empty()) pieces.back().end = i;
        pieces.push_back({i, len});
    }
    part_build(pieces.data(), (Word)pieces.size(), k);
}

void prim_partition() {
    Word len;
    int k = part_axis(&len);
    std::vector<int64_t> x;
    part_read_left(&x, len, false);
    std::vector<PartPiece> pieces;
    int64_t before = 0;
    for (Word i = 0; i < len; i++) {
        int64_t v = x[(size_t)i];
        if (v == 0) {
            if (before && !pieces.empty()) pieces.back().end = i;
        } else if (v > before) {
            if (before && !pieces.empty()) pieces.back().end = i;
            pieces.push_back({i, len});
        }
        before = v;
    }
    part_build(pieces.data(), (Word)pieces.size(), k);
}

void prim_leftshoe_dyadic() {
    if (quad_ml() >= 3) prim_partition();
    else prim_partitioned_enclose();
}
