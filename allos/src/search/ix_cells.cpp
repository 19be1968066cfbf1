// Index-of on major cells by hashing their bytes.
//
// Plan: when both arguments have one admitted simple type (characters, Booleans of whole-byte
// cells, 8/16/32-bit integers, and doubles or complex numbers only under ⎕CT 0 and without a
// negative zero, which match calls equal to zero), every cell is a run of bytes: hashed with
// cell_hash_crc (SSE4.2) or cell_hash_mul, entered in a SearchTable of L's cell indices (marker:
// the cell count) and compared with memcmp. The same array on both sides is answered in one
// pass. Everything else, and searches whose count + ⎕IO passes 2³¹−1, decline to the set
// engine. I-beams 9170 to 9172 show the table.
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

static double current_ct() {
    Word ct = *sysvar_cell(SVN_CT);
    return pi_is_block(ct) ? pk_item_as_double(ws_ptr(ct), 0, 1e-14) : 1e-14;
}

// Whether a double or complex array holds a negative zero.
static bool has_negative_zero(Word *a) {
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
        if (current_ct() != 0 || has_negative_zero(l) || has_negative_zero(r)) return false;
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
    if (cs->count == 0 || cs->probes == 0 || cs->len == 0) return false;
    return (uint64_t)cs->count + (uint64_t)quad_io() <= (uint64_t)INT32_MAX;
}

// The table in REG_WORK, every slot holding the marker.
static int32_t *table_alloc(uint64_t size, int32_t mark) {
    Word *t = ws_alloc_array(ET_INT32, 1, (Word)size);
    t[3] = (Word)size;
    slot_release(&reg_ctx.regs[REG_WORK].value);
    reg_ctx.regs[REG_WORK].value = ws_word(t);
    int32_t *s = reinterpret_cast<int32_t *>(ws_array_data(t));
    for (uint64_t i = 0; i < size; i++) s[i] = mark;
    return s;
}

// The slot where the probe for the cell p ends.
static inline uint64_t probe(const int32_t *t, uint64_t mask, const uint8_t *l, int64_t len,
                             const uint8_t *p, uint32_t h, int32_t mark) {
    uint64_t s = h & mask;
    while (t[s] != mark && memcmp(l + t[s] * len, p, (size_t)len)) s = (s + 1) & mask;
    return s;
}

// Enters L's cells in order (first occurrence kept); with z, answers each one as well.
static void enter_cells(const CellSearch &cs, int32_t *t, uint64_t size, CellHashFn hash, int32_t *z,
                        int32_t io) {
    const uint8_t *l = reinterpret_cast<const uint8_t *>(ws_array_data(ws_ptr(Larg())));
    int32_t mark = (int32_t)cs.count;
    for (int64_t j = 0; j < cs.count; j++) {
        const uint8_t *p = l + j * cs.len;
        uint64_t s = probe(t, size - 1, l, cs.len, p, hash(p, (uint64_t)cs.len), mark);
        if (t[s] == mark) t[s] = (int32_t)j;
        if (z) z[j] = t[s] + io;
    }
}

int ix_index_of_cells() {
    CellSearch cs;
    if (!cells_admitted(&cs)) return 0;
    CellHashFn hash = search_cell_hash(false);
    int32_t io = quad_io();
    uint64_t size = search_table_size((uint64_t)cs.count);
    Word *z = ws_alloc_array(ET_INT32, cs.rank, (Word)cs.probes);
    Word *r = ws_ptr(Rarg());
    if (cs.same) z[3] = (Word)cs.count;
    else for (int k = 0; k < cs.rank; k++) z[3 + k] = r[3 + k];
    slot_release(&Rslt());
    Rslt() = ws_word(z);
    int32_t *t = table_alloc(size, (int32_t)cs.count);
    int32_t *zd = reinterpret_cast<int32_t *>(ws_array_data(ws_ptr(Rslt())));
    if (cs.same) {
        enter_cells(cs, t, size, hash, zd, io);
    } else {
        enter_cells(cs, t, size, hash, nullptr, io);
        const uint8_t *l = reinterpret_cast<const uint8_t *>(ws_array_data(ws_ptr(Larg())));
        const uint8_t *rd = reinterpret_cast<const uint8_t *>(ws_array_data(ws_ptr(Rarg())));
        for (int64_t i = 0; i < cs.probes; i++) {
            const uint8_t *p = rd + i * cs.len;
            zd[i] = t[probe(t, size - 1, l, cs.len, p, hash(p, (uint64_t)cs.len), (int32_t)cs.count)] + io;
        }
    }
    slot_release(&reg_ctx.regs[REG_WORK].value);
    return 1;
}

void ix_cells_table(int kind) {
    CellSearch cs;
    if (!cells_admitted(&cs)) return;
    uint64_t size = search_table_size((uint64_t)cs.count);
    int32_t *t = table_alloc(size, (int32_t)cs.count);
    if (cs.same) enter_cells(cs, t, size, search_cell_hash(kind == 2), nullptr, 0);
    slot_release(&Rslt());
    Rslt() = reg_ctx.regs[REG_WORK].value;
    reg_ctx.regs[REG_WORK].value = 0;
}
