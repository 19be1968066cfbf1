// Cell selection and enclosing kernels (I-beams 9003, 9005, 9008, 9009, 9078).
//
// Plan: the index array (int8, int16 or int32) is validated as a whole by one minimum and
// maximum pass against the axis and ⎕IO; the copy loops then run without per-item checks, one
// loop per pair of index width and cell width. Major cells (9003, 9008) of 1, 2, 4 or 8 bytes
// move as one word, other whole-byte cells by block copy, Boolean cells of a bit count that is
// not a multiple of 8 by bitfield_copy. Along the last axis (9005) items of 1, 2, 4 or 8 bytes
// are gathered row by row; Boolean rows (9009) are gathered bit by bit, eight result bits a
// byte. 9019 hands the index of the first axis to bracket indexing. 9078 encloses the trailing axes: one new array per cell of the leading axes.
//
// Refused rather than copied unsafely: index arrays of other types, nested sources and items of
// 16 bytes (NONCE ERROR; 9009's index type DOMAIN ERROR), a non-Boolean source for 9008 and
// 9009 (NONCE ERROR). An empty index array is always valid and gives an empty result.
#include <cstring>

#include "err.h"
#include "memory/bits.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/util.h"
#include "structural/struct.h"
#include "sysfns/ibeam/ibeamx.h"

// The index array in Rarg, its type checked (the error of a wrong type given), and its items
// checked to lie in origin ..origin+length-1.
static Word *checked_index(Word length, uint32_t type_error) {
    Word *x = ibx_arg(Rarg());
    int t = x && ws_kind(x) == BK_SIMPLE ? ws_elem_type(x) : -1;
    if (t != ET_INT8 && t != ET_INT16 && t != ET_INT32) ibx_error(type_error, IBXL_RIGHT);
    if (ws_array_count(x) == 0) return x;
    int64_t lo, hi, io = quad_io();
    ibx_int_range(x, &lo, &hi);
    if (lo < io || hi >= length + io) ibx_error(EN_INDEX, IBXL_INDEX);
    return x;
}

// Copies count cells of cell_bits bits each, cell index[i] - io of the source to cell i.
template <typename I> static void copy_cells(const I *index, Word count, int64_t io, const uint8_t *s,
                                             uint8_t *d, Word cell_bits) {
    if (cell_bits % 8) {
        for (Word i = 0; i < count; i++)
            bitfield_copy(d + (i * cell_bits >> 3), (int)(i * cell_bits & 7),
                          s + ((index[i] - io) * cell_bits >> 3), (int)((index[i] - io) * cell_bits & 7),
                          cell_bits);
        return;
    }
    Word w = cell_bits / 8;
    switch (w) {
    case 1: for (Word i = 0; i < count; i++) d[i] = s[index[i] - io]; break;
    case 2: for (Word i = 0; i < count; i++) memcpy(d + 2 * i, s + 2 * (index[i] - io), 2); break;
    case 4: for (Word i = 0; i < count; i++) memcpy(d + 4 * i, s + 4 * (index[i] - io), 4); break;
    case 8: for (Word i = 0; i < count; i++) memcpy(d + 8 * i, s + 8 * (index[i] - io), 8); break;
    default: for (Word i = 0; i < count; i++) memcpy(d + w * i, s + w * (index[i] - io), (size_t)w);
    }
}

// The result's shape: a's rank-r shape and b's; LIMIT ERROR above rank 15.
static int joined_shape(Word *shape, const Word *a, int ra, const Word *b, int rb) {
    if (ra + rb > STRUCT_MAX_RANK) ibx_error(EN_LIMIT, IBXL_LIMIT);
    for (int i = 0; i < ra; i++) shape[i] = a[i];
    for (int i = 0; i < rb; i++) shape[ra + i] = b[i];
    return ra + rb;
}

// The simple source in Larg that the cell kernels copy: Boolean only for 9008 and 9009.
static Word *source(bool bool_only) {
    Word *a = ibx_arg(Larg());
    if (!a) ibx_error(EN_SYNTAX, IBXL_NO_LEFT);
    if (ws_rank(a) < 1) ibx_error(EN_RANK, IBXL_LEFT);
    int t = ws_kind(a) == BK_SIMPLE ? ws_elem_type(a) : -1;
    int size = t < 0 ? 0 : ElementTypeInfoTable[t].size;
    if (t < 0 || (bool_only && t != ET_BOOL) || (t != ET_BOOL && size != 1 && size != 2 && size != 4 && size != 8))
        ibx_error(EN_NONCE, IBXL_NONCE);
    return a;
}

void ibx_from_major_cells(int32_t number) {
    Word *a = source(number == 9008);
    Word *x = checked_index(a[3], EN_NONCE);
    a = ws_ptr(Larg());
    Word shape[2 * STRUCT_MAX_RANK];
    int rank = joined_shape(shape, x + 3, ws_rank(x), a + 4, ws_rank(a) - 1);
    int type = ws_elem_type(a);
    Word cell_items = 1;
    for (int i = 1; i < ws_rank(a); i++) cell_items *= a[3 + i];
    Word *r = ibx_alloc_shaped(type, rank, shape);
    a = ws_ptr(Larg()), x = ws_ptr(Rarg());
    Word cell_bits = type == ET_BOOL ? cell_items : cell_items * 8 * ElementTypeInfoTable[type].size;
    Word count = ws_array_count(x);
    int64_t io = quad_io();
    if (type == ET_BOOL) memset(ibx_bytes(r), 0, (size_t)((count * cell_bits + 7) >> 3));
    const void *ix = ws_array_data(x);
    switch (ws_elem_type(x)) {
    case ET_INT8: copy_cells(static_cast<const int8_t *>(ix), count, io, ibx_bytes(a), ibx_bytes(r), cell_bits); break;
    case ET_INT16: copy_cells(static_cast<const int16_t *>(ix), count, io, ibx_bytes(a), ibx_bytes(r), cell_bits); break;
    default: copy_cells(static_cast<const int32_t *>(ix), count, io, ibx_bytes(a), ibx_bytes(r), cell_bits); break;
    }
    ibx_result(r);
}

// Items along the last axis: for each of rows rows of length items, the items at index.
template <typename I, typename T> static void gather_rows(const I *index, Word count, Word rows, Word length,
                                                           const T *s, T *d) {
    for (Word row = 0; row < rows; row++, s += length)
        for (Word i = 0; i < count; i++) *d++ = s[index[i]];
}

template <typename I> static void gather_any(const I *index, Word count, Word rows, Word length, int size,
                                             const void *s, void *d) {
    switch (size) {
    case 1: gather_rows(index, count, rows, length, static_cast<const uint8_t *>(s), static_cast<uint8_t *>(d)); break;
    case 2: gather_rows(index, count, rows, length, static_cast<const uint16_t *>(s), static_cast<uint16_t *>(d)); break;
    case 4: gather_rows(index, count, rows, length, static_cast<const uint32_t *>(s), static_cast<uint32_t *>(d)); break;
    default: gather_rows(index, count, rows, length, static_cast<const uint64_t *>(s), static_cast<uint64_t *>(d)); break;
    }
}

// Bits along the last axis of Boolean rows, the indices in origin io.
template <typename I> static void gather_bits(const I *index, Word count, Word rows, Word length, int64_t io,
                                              const uint8_t *s, uint8_t *d) {
    Word out = 0;
    uint8_t acc = 0;
    for (Word row = 0; row < rows; row++) {
        Word base = row * length - io;
        for (Word i = 0; i < count; i++) {
            Word b = base + index[i];
            acc = (uint8_t)(acc << 1 | ((s[b >> 3] >> (7 - (b & 7))) & 1));
            if ((++out & 7) == 0) d[(out >> 3) - 1] = acc, acc = 0;
        }
    }
    if (out & 7) d[out >> 3] = (uint8_t)(acc << (8 - (out & 7)));
}

void ibx_from_last_axis(int32_t number) {
    bool bits = number == 9009;
    Word *a = source(bits);
    int ra = ws_rank(a);
    Word length = a[3 + ra - 1];
    Word *x = ibx_arg(Rarg());
    Word shape[2 * STRUCT_MAX_RANK];
    int rx = x && ws_kind(x) == BK_SIMPLE ? ws_rank(x) : 0;
    int rank = joined_shape(shape, a + 3, ra - 1, x ? x + 3 : nullptr, rx);
    x = checked_index(length, bits ? EN_DOMAIN : EN_NONCE);
    if (!bits && quad_io() == 1) ibx_error(EN_NONCE, IBXL_NONCE);  // origin 0 only
    int type = ws_elem_type(a);
    Word *r = ibx_alloc_shaped(type, rank, shape);
    a = ws_ptr(Larg()), x = ws_ptr(Rarg());
    Word rows = 1;
    for (int i = 0; i < ra - 1; i++) rows *= a[3 + i];
    Word count = ws_array_count(x);
    const void *ix = ws_array_data(x);
    if (bits) {
        int64_t io = quad_io();
        switch (ws_elem_type(x)) {
        case ET_INT8: gather_bits(static_cast<const int8_t *>(ix), count, rows, length, io, ibx_bytes(a), ibx_bytes(r)); break;
        case ET_INT16: gather_bits(static_cast<const int16_t *>(ix), count, rows, length, io, ibx_bytes(a), ibx_bytes(r)); break;
        default: gather_bits(static_cast<const int32_t *>(ix), count, rows, length, io, ibx_bytes(a), ibx_bytes(r)); break;
        }
    } else {
        int size = ElementTypeInfoTable[type].size;
        switch (ws_elem_type(x)) {
        case ET_INT8: gather_any(static_cast<const int8_t *>(ix), count, rows, length, size, ws_array_data(a), ws_array_data(r)); break;
        case ET_INT16: gather_any(static_cast<const int16_t *>(ix), count, rows, length, size, ws_array_data(a), ws_array_data(r)); break;
        default: gather_any(static_cast<const int32_t *>(ix), count, rows, length, size, ws_array_data(a), ws_array_data(r)); break;
        }
    }
    ibx_result(r);
}

// ---- 9019 ----

static Word first_axis_index(int k) { return k == 0 ? Rarg() : 0; }

// Larg[Rarg;…] through bracket indexing, every axis after the first elided.
void ibx_bracket_first_axis(int32_t) {
    Word *a = ibx_arg(Larg());
    if (!a) ibx_error(EN_SYNTAX, IBXL_NO_LEFT);
    if (ws_rank(a) < 1) ibx_error(EN_RANK, IBXL_LEFT);
    index_core(&Larg(), ws_rank(a), first_axis_index);
}

// ---- 9078 ----

void ibx_enclose_trailing(int32_t) {
    Word *l = ibx_arg(Larg());
    if (!l) ibx_error(EN_SYNTAX, IBXL_NO_LEFT);
    if (ws_rank(l) != 0) ibx_error(EN_RANK, IBXL_LEFT);
    double v = ws_kind(l) == BK_SIMPLE && (ElementTypeInfoTable[ws_elem_type(l)].flags & ETF_NUMERIC)
                   ? pk_item_as_double(l, 0, 1000)
                   : 1000;
    if (!(v >= -128 && v <= 127 && v == (double)(int)v)) ibx_error(EN_DOMAIN, IBXL_LEFT);
    int a = (int)v;
    Word *w = ibx_arg(Rarg());
    int r = ws_rank(w);
    int k = a < 0 ? r + a : a > r ? r : a;
    if (k < 0) ibx_error(EN_DOMAIN, IBXL_LEFT);
    if (ws_kind(w) == BK_SIMPLE && r == 0) {  // a simple scalar is its own enclosure
        ws_add_ref(Rarg());
        ibx_result(w);
        return;
    }
    if (k == 0) {  // every item enclosed alone: the array as it is
        ws_add_ref(Rarg());
        ibx_result(w);
        return;
    }
    if (k == r) {
        prim_enclose();
        return;
    }
    Word lead = 1, trail = 1;
    for (int i = 0; i < r - k; i++) lead *= w[3 + i];
    for (int i = r - k; i < r; i++) trail *= w[3 + i];
    if (lead == 0 || trail == 0) ibx_error(EN_NONCE, IBXL_NONCE);
    LocalRoot out;
    roots_link(&out, ws_word(ibx_alloc_shaped(ET_POINTER, r - k, w + 3)));
    bool nested = ws_kind(ws_ptr(Rarg())) == BK_NESTED;
    for (Word c = 0; c < lead; c++) {
        w = ws_ptr(Rarg());
        int type = ws_elem_type(w);
        Word *cell = ibx_alloc_shaped(type, k, w + 3 + r - k);
        w = ws_ptr(Rarg());
        if (nested) {
            LocalRoot held;
            roots_link(&held, ws_word(cell));
            for (Word i = 0; i < trail; i++) {
                Word item = ws_array_data(w)[c * trail + i];
                ws_add_ref(item);
                ws_array_data(cell)[i] = item;
            }
            pk_simplify(&held.value);
            ws_array_data(ws_ptr(out.value))[c] = held.value;
            roots_unlink(&held);
            continue;
        }
        ws_array_data(ws_ptr(out.value))[c] = ws_word(cell);
        if (type == ET_BOOL) {
            memset(ibx_bytes(cell), 0, (size_t)((trail + 7) >> 3));
            bitfield_copy(ibx_bytes(cell), 0, ibx_bytes(w) + (c * trail >> 3), (int)(c * trail & 7), trail);
        } else {
            size_t size = ElementTypeInfoTable[type].size;
            memcpy(ibx_bytes(cell), ibx_bytes(w) + c * trail * size, trail * size);
        }
    }
    ibx_result(ws_ptr(out.value));
    roots_unlink(&out);
}
