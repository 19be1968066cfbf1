// The partition kernel (see partition_kernel.h).
//
// Plan: the pieces start at the 1 bits of the mask; bitvec_find_first finds each next 1 by
// whole bytes, never expanding the mask. Enclose builds the pieces through part_build (the
// general way's own builder, with the first axis); lengths make an integer vector of the
// narrowest type that holds the mask's length. Not yet: the reductions of the pieces by a scalar
// primitive, which decline.
#include "operators/partition_kernel.h"

#include <vector>

#include "core/parseint.h"
#include "err.h"
#include "memory/bits.h"
#include "memory/pockutil.h"
#include "structural/struct.h"

static const char SOURCE[] = "op";

// Rslt ← the lengths of the pieces, int8, int16, int32 or double by the mask's length m.
static void piece_lengths(const std::vector<PartPiece> &pieces, Word m) {
    Word n = (Word)pieces.size();
    int type = m <= INT8_MAX ? ET_INT8 : m <= INT16_MAX ? ET_INT16 : m <= INT32_MAX ? ET_INT32 : ET_DOUBLE;
    Word *p = ws_alloc_array(type, 1, n);
    p[3] = n;
    void *d = ws_array_data(p);
    for (Word i = 0; i < n; i++) {
        Word w = pieces[(size_t)i].end - pieces[(size_t)i].start;
        switch (type) {
        case ET_INT8: static_cast<int8_t *>(d)[i] = (int8_t)w; break;
        case ET_INT16: static_cast<int16_t *>(d)[i] = (int16_t)w; break;
        case ET_INT32: static_cast<int32_t *>(d)[i] = (int32_t)w; break;
        default: static_cast<double *>(d)[i] = (double)w; break;
        }
    }
    pk_squeeze(p);
    pi_reg_set(REG_RSLT, ws_word(p));
}

int op_partition_kernel(int code) {
    if (code != OP_PARTITION_ENCLOSE && code != OP_PARTITION_LENGTHS) return 0;
    Word l = Larg(), r = Rarg();
    if (!pi_is_array(l) || !pi_is_array(r)) return 0;
    Word *mask = ws_ptr(l);
    if (ws_rank(mask) > 1) err_raise(EN_RANK, 0, 0, SOURCE, PK_LINE_RANK);
    if (ws_kind(mask) == BK_SIMPLE && ws_elem_type(mask) != ET_BOOL) pk_squeeze(mask);
    Word *x = ws_ptr(r);
    Word m = ws_array_count(mask);
    if (m == 0 || ws_rank(x) == 0 || ws_rank(mask) != 1 || ws_kind(mask) != BK_SIMPLE ||
        ws_elem_type(mask) != ET_BOOL)
        return 0;
    if (m != x[3]) err_raise(EN_LENGTH, 0, 0, SOURCE, PK_LINE_LENGTH);
    if (ws_kind(x) == BK_NESTED && pk_shape_product(ws_rank(x) - 1, x + 4) == 0) return 0;
    const uint8_t *bits = reinterpret_cast<const uint8_t *>(ws_array_data(mask));
    std::vector<PartPiece> pieces;
    for (int64_t at = bitvec_find_first((int64_t)m, bits, 1, 0); at < (int64_t)m;) {
        int64_t next = bitvec_find_first((int64_t)m, bits, 1, at + 1);
        pieces.push_back({(Word)at, (Word)next});
        at = next;
    }
    if (pieces.empty()) return 0;
    if (code == OP_PARTITION_LENGTHS) piece_lengths(pieces, m);
    else part_build(pieces.data(), (Word)pieces.size(), 0);
    return 1;
}
