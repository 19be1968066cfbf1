// Index-of on major cells by hashing their bytes.
//
// Plan: when both arguments have one admitted simple type (characters, Booleans of whole-byte
// cells, 8/16/32-bit integers, and doubles or complex numbers only under ⎕CT 0 and without a
// negative zero, which match calls equal to zero), every cell is a run of bytes: hashed with
// cell_hash_crc (SSE4.2) or cell_hash_mul, entered in a SearchTable of L's cell indices (marker:
// the cell count) and compared with memcmp. The same array on both sides is answered in one
// pass. Everything else declines to the set engine. When count + ⎕IO passes 2³¹−1 the results
// are doubles (squeezed afterwards), the slots read unsigned, and 64-bit past 2³²−1. I-beams
// 9170 to 9172 show the table.
//
// Routines: ix_index_of_cells, ix_cells_table (I-beams 9170 to 9172).
#include <cmath>
#include <cstring>

#include "core/parseint.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/util.h"
#include "search/ix.h"
#include "search/search_hash.h"
#include "sysfns/sysvar.h"

// The layout of one search: cell length, cell counts, and the hash.
struct CellSearch {
    int64_t len;     // bytes per cell
    int64_t count;   // L's cells
    int64_t probes;  // R's probe cells
    int rank;        // the result's rank (R's leading axes)
    bool same;
};

double ix_current_ct() {
    Word ct = *sysvar_cell(SVN_CT);
    return pi_is_block(ct) ? pk_item_as_double(ws_ptr(ct), 0, 1e-14) : 1e-14;
}

bool ix_has_negative_zero(Word *a) {
    int64_t n = (int64_t)ws_array_count(a) * (ws_elem_type(a) == ET_COMPLEX ? 2 : 1);
    const double *d = reinterpret_cast<const double *>(ws_array_data(a));
    for (int64_t i = 0; i < n; i++)
        if (d[i] == 0 && std::signbit(d[i])) return true;
    return false;
}

// Fills cs and answers whether the search applies to Larg and Rarg.
static bool cells_admitted(CellSearch *cs) {
    if (!pi_is_block(Larg()) || !pi_is_block(Rarg())) return false;
    Word *l = ws_ptr(Larg()), *r = ws_ptr(Rarg());
    if (ws_kind(l) != BK_SIMPLE || ws_kind(r) != BK_SIMPLE || ws_rank(l) < 1) return false;
    int t = ws_elem_type(l);
    if (t != ws_elem_type(r)) return false;
    switch (t) {
    case ET_CHARAV: case ET_BOOL: case ET_INT8: case ET_INT16: case ET_INT32:
    case ET_CHAR8: case ET_CHAR16: case ET_CHAR32:
        break;
    case ET_DOUBLE: case ET_COMPLEX:
        if (ix_current_ct() != 0 || ix_has_negative_zero(l) || ix_has_negative_zero(r)) return false;
        break;
    default:
        return false;
    }
    int rl = ws_rank(l), rr = ws_rank(r);
    Word c = pk_shape_product(rl - 1, l + 4);
    if (t == ET_BOOL) {
        if (c % 8) return false;
        cs->len = (int64_t)(c / 8);
    } else {
        cs->len = (int64_t)c * ElementTypeInfoTable[t].size;
    }
    cs->same = l == r;
    cs->count = (int64_t)l[3];
    cs->rank = cs->same ? 1 : rr - rl + 1;
    if (cs->rank < 0) return false;
    cs->probes = cs->same ? cs->count : (int64_t)pk_shape_product(cs->rank, r + 3);
    return cs->count != 0 && cs->probes != 0 && cs->len != 0;
}

// The table in REG_WORK (SLOT uint32_t: ET_INT32, uint64_t: ET_INT64), every slot the marker.
template <typename SLOT>
static SLOT *table_alloc(uint64_t size, SLOT mark) {
    Word *t = ws_alloc_array(sizeof(SLOT) == 8 ? ET_INT64 : ET_INT32, 1, (Word)size);
    t[3] = (Word)size;
    slot_release(&reg_ctx.regs[REG_WORK].value);
    reg_ctx.regs[REG_WORK].value = ws_word(t);
    SLOT *s = reinterpret_cast<SLOT *>(ws_array_data(t));
    for (uint64_t i = 0; i < size; i++) s[i] = mark;
    return s;
}

// The slot where the probe for the cell p ends.
template <typename SLOT>
static inline uint64_t probe(const SLOT *t, uint64_t mask, const uint8_t *l, int64_t len, const uint8_t *p,
                             uint32_t h, SLOT mark) {
    uint64_t s = h & mask;
    while (t[s] != mark && memcmp(l + (uint64_t)t[s] * len, p, (size_t)len)) s = (s + 1) & mask;
    return s;
}

// Enters L's cells in order (first occurrence kept); with z, answers each one as well.
template <typename SLOT, typename RESULT>
static void enter_cells(const CellSearch &cs, SLOT *t, uint64_t size, CellHashFn hash, RESULT *z, int32_t io) {
    const uint8_t *l = reinterpret_cast<const uint8_t *>(ws_array_data(ws_ptr(Larg())));
    SLOT mark = (SLOT)cs.count;
    for (int64_t j = 0; j < cs.count; j++) {
        const uint8_t *p = l + j * cs.len;
        uint64_t s = probe(t, size - 1, l, cs.len, p, hash(p, (uint64_t)cs.len), mark);
        if (t[s] == mark) t[s] = (SLOT)j;
        if (z) z[j] = (RESULT)((uint64_t)t[s] + io);
    }
}

// The search with SLOT-wide slots and RESULT items (int32_t, or double when count + ⎕IO passes
// 2³¹−1, squeezed afterwards).
template <typename SLOT, typename RESULT>
static void cells_index(const CellSearch &cs) {
    CellHashFn hash = search_cell_hash(false);
    int32_t io = quad_io();
    uint64_t size = search_table_size((uint64_t)cs.count);
    Word *z = ws_alloc_array(sizeof(RESULT) == 8 ? ET_DOUBLE : ET_INT32, cs.rank, (Word)cs.probes);
    Word *r = ws_ptr(Rarg());
    if (cs.same) z[3] = (Word)cs.count;
    else for (int k = 0; k < cs.rank; k++) z[3 + k] = r[3 + k];
    slot_release(&Rslt());
    Rslt() = ws_word(z);
    SLOT mark = (SLOT)cs.count;
    SLOT *t = table_alloc<SLOT>(size, mark);
    RESULT *zd = reinterpret_cast<RESULT *>(ws_array_data(ws_ptr(Rslt())));
    if (cs.same) {
        enter_cells(cs, t, size, hash, zd, io);
    } else {
        enter_cells<SLOT, RESULT>(cs, t, size, hash, nullptr, io);
        const uint8_t *l = reinterpret_cast<const uint8_t *>(ws_array_data(ws_ptr(Larg())));
        const uint8_t *rd = reinterpret_cast<const uint8_t *>(ws_array_data(ws_ptr(Rarg())));
        for (int64_t i = 0; i < cs.probes; i++) {
            const uint8_t *p = rd + i * cs.len;
            zd[i] = (RESULT)((uint64_t)t[probe(t, size - 1, l, cs.len, p, hash(p, (uint64_t)cs.len), mark)] + io);
        }
    }
    slot_release(&reg_ctx.regs[REG_WORK].value);
    if (sizeof(RESULT) == 8) pk_squeeze(ws_ptr(Rslt()));
}

template <typename SLOT, typename RESULT> static int cells_variant() {
    CellSearch cs;
    if (!cells_admitted(&cs)) return 0;
    cells_index<SLOT, RESULT>(cs);
    return 1;
}

int ix_cells_index_i32() { return cells_variant<uint32_t, int32_t>(); }
int ix_cells_index_u32() { return cells_variant<uint32_t, double>(); }
int ix_cells_index_u64() { return cells_variant<uint64_t, double>(); }

int ix_index_of_cells() {
    if (!pi_is_block(Larg()) || ws_kind(ws_ptr(Larg())) != BK_SIMPLE) return 0;
    Word *l = ws_ptr(Larg());
    uint64_t last = (uint64_t)(ws_rank(l) ? l[3] : 1) + (uint64_t)quad_io();
    if (last <= ix_entry_limits.signed32) return ix_cells_index_i32();
    if (last <= ix_entry_limits.unsigned32) return ix_cells_index_u32();
    return ix_cells_index_u64();
}

// The table of the I-beams: the 32-bit slots of the first variant, which it applies to alone.
void ix_cells_table(int kind) {
    CellSearch cs;
    if (!cells_admitted(&cs) || (uint64_t)cs.count + (uint64_t)quad_io() > ix_entry_limits.signed32) return;
    uint64_t size = search_table_size((uint64_t)cs.count);
    uint32_t *t = table_alloc<uint32_t>(size, (uint32_t)cs.count);
    if (cs.same) enter_cells<uint32_t, int32_t>(cs, t, size, search_cell_hash(kind == 2), nullptr, 0);
    slot_release(&Rslt());
    Rslt() = reg_ctx.regs[REG_WORK].value;
    reg_ctx.regs[REG_WORK].value = 0;
}
