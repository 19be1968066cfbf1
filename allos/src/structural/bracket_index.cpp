// Structural primitives, second file: bracket indexing and its gather kernels, enclose and
// first, the ⎕ML choice of first and mix.
//
// Plan:
// - Bracket indexing checks everything before it builds the result: the bracket's frames, the
//   count of indices against the rank, each index's kind, the result's rank and every index
//   value. The values become source offsets (position × the axis's stride) in one scratch
//   int64 block, an elided axis giving every position of its axis. The result is gathered by
//   an odometer over the leading axes and one run over the last, with a kernel per item width
//   (bit, 1, 2, 4, 8 and 16 bytes, pointer).
// - Indices of int8 … int64 are read as stored, without an accessor: one min/max pass checks
//   the range, then the offsets are a plain loop. The last axis's typed index is not copied
//   at all: the gather kernels take offsets of every integer type, so it is its own offset list
//   (the origin folded into the base). Booleans, floating, decimal and character indices go
//   through the accessor (tolerant conversion, DOMAIN ERROR).
// - Only a Boolean result is cleared before the gather (its kernel ORs bits in); other results
//   clear their last data word, every item before it being written.
// - An empty result keeps the array's prototype (reshape_to_shape with a count of 0).
// - Squad (mix_split.cpp) runs the same core with its own index values.
// - Enclose makes a nested scalar (a simple scalar is its own enclosure; with an axis it goes
//   to mix_split.cpp); first takes item 0, or the fill item of an empty array.
//
// Routines: index_core, bracket_index_core, prim_bracket_index, prim_bracket_index_step (any rank,
// elided axes); index_continue (indexing after an indexer's function: squad or the bracket step by
// the saved mode); the gather kernels IndexKernelTable (typed integer indices read as stored,
// index_bounds); prim_enclose without an axis; prim_first, prim_first_entry; the ⎕ML choice of ⊃
// and ↑ (prim_first_or_mix, prim_mix_or_first, quad_ml).
#include "structural/struct.h"

#include <cstring>
#include <utility>

#include "core/monitor.h"
#include "core/parse.h"
#include "core/parseint.h"
#include "core/si.h"
#include "com/ole/olecall.h"
#include "core/tokens/tokens.h"
#include "dotnet/complus.h"
#include "err.h"
#include "memory/acc.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/util.h"
#include "names/dot.h"
#include "names/selassi.h"
#include "oo/classes.h"
#include "scalar/sf.h"
#include "sysfns/sysvar.h"

// The accessor that reads index values and ⎕ML: a file-level record, so that a root's
// accessor word never points into a dead stack frame.
static Accessor idx_acc;

static const int DOT_FRAME_TAG = 0x5465;  // the frame of a dotted name being evaluated

// Rslt ← v (a counted reference or 0); the old value is released.
static void bracket_index_result_set(Word v) { pi_reg_set(REG_RSLT, v); }

// ---- Bracket indexing ----

// The number of index-list frames above the bracket's ContextFrame; SYNTAX ERROR when the
// innermost frame that is not an index list is not that ContextFrame.
static int bracket_frame_count() {
    int n = 0;
    Word *f = pi_top_frame();
    for (; f && frame_class(f) == FC_INDEX; f = ws_ptr(f[3])) n++;
    if (!f || frame_class(f) != FC_CONTEXT || frame_subtype(f) != 2)
        err_raise(EN_SYNTAX, 0, 0, INDEX_SOURCE, INDEX_LINE_FRAME);
    return n;
}

bool index_under_modified_assign() {
    const Word INDEX_CONTEXT_TAG = 0x2025, CATENATE_ASSIGN_IDIOM = 256 + 42;
    for (Word *f = pi_top_frame(); f; f = ws_ptr(f[3])) {
        Word tag = f[2] & 0xFFFF;
        if (tag == DOT_FRAME_TAG && -f[0] != f[4] + 9) return false;
        if (tag != INDEX_CONTEXT_TAG) continue;
        Word fn = f[CTXW_PFUNCTION];
        if (fn == CATENATE_ASSIGN_IDIOM) return true;
        return fn >= 512 && pi_kind(fn) == BK_FNNODE && ws_ptr(fn)[FNN_CODE] == TK_ASSIGN;
    }
    return false;
}

// The index of axis k (0 for an elided axis): Rarg for the first, else the slot of the k-th
// index-list frame from the top. Frames move with compaction: walked afresh each time.
Word bracket_index_value(int k) {
    if (k == 0) return Rarg();
    Word *f = pi_top_frame();
    for (int i = 1; i < k; i++) f = ws_ptr(f[3]);
    return f[4];
}

int bracket_index_count() {
    int n = 1;
    for (Word *f = pi_top_frame(); f && frame_class(f) == FC_INDEX; f = ws_ptr(f[3])) n++;
    return n;
}

// The index of axis k of the current indexing: index_value or squad's.
static Word (*index_fetch)(int k);

// ---- Integer indices read as stored ----

// Index arrays of int8 … int64 are read straight from their data, without an accessor: a
// bounds pass (min and max, which vectorises) and then either offsets or the gather itself.
template <class T> static void typed_bounds(const void *data, Word n, int64_t *lo, int64_t *hi) {
    const T *x = static_cast<const T *>(data);
    T l = x[0], h = x[0];
    for (Word i = 1; i < n; i++) {
        l = x[i] < l ? x[i] : l;
        h = x[i] > h ? x[i] : h;
    }
    *lo = l;
    *hi = h;
}

template <class T>
static void typed_offsets(const void *data, Word n, int io, Word stride, Word *out) {
    const T *x = static_cast<const T *>(data);
    for (Word i = 0; i < n; i++) out[i] = ((Word)x[i] - io) * stride;
}

// Gather kernels: z[zi + j] ← s[base + offs[j]] for j < n, offsets of any integer type (the
// table's are int64; a typed index is its own offset list, the origin folded into base). The
// bit kernel expects a cleared destination; the pointer kernel counts each item it stores.
template <class T>
static void bracket_index_gather_bits(uint8_t *z, const uint8_t *s, Word zi, Word base, const T *offs, Word n) {
    for (Word j = 0; j < n; j++) {
        Word k = base + (Word)offs[j], d = zi + j;
        if (s[k >> 3] & (0x80 >> (k & 7))) z[d >> 3] |= (uint8_t)(0x80 >> (d & 7));
    }
}

template <size_t W, class T>
static void gather_bytes(uint8_t *z, const uint8_t *s, Word zi, Word base, const T *offs, Word n) {
    uint8_t *zw = z + zi * (Word)W;
    const uint8_t *sw = s + base * (Word)W;
    for (Word j = 0; j < n; j++) memcpy(zw + j * (Word)W, sw + (Word)offs[j] * (Word)W, W);
}

template <class T>
static void gather_pointers(uint8_t *z, const uint8_t *s, Word zi, Word base, const T *offs,
                            Word n) {
    Word *zw = reinterpret_cast<Word *>(z) + zi;
    const Word *sw = reinterpret_cast<const Word *>(s) + base;
    for (Word j = 0; j < n; j++) {
        zw[j] = sw[(Word)offs[j]];
        ws_add_ref(zw[j]);
    }
}

template <class T>
using GatherFn = void (*)(uint8_t *z, const uint8_t *s, Word zi, Word base, const T *offs, Word n);
template <class T>
constexpr GatherFn<T> GatherRow[IK_COUNT] = {
    bracket_index_gather_bits<T>,    gather_bytes<1, T>,  gather_bytes<2, T>, gather_bytes<4, T>,
    gather_bytes<8, T>, gather_pointers<T>, gather_bytes<16, T>};

const IndexKernel IndexKernelTable[IK_COUNT] = {
    GatherRow<Word>[IK_BIT], GatherRow<Word>[IK_1],       GatherRow<Word>[IK_2],
    GatherRow<Word>[IK_4],   GatherRow<Word>[IK_8],       GatherRow<Word>[IK_POINTER],
    GatherRow<Word>[IK_16]};

// The kernel width of an element type.
static int index_width(int type) {
    if (type == ET_BOOL) return IK_BIT;
    if (type == ET_POINTER) return IK_POINTER;
    int log2 = ElementTypeInfoTable[type].log2_bytes;
    return log2 == 4 ? IK_16 : IK_1 + log2;
}

IndexKernel index_kernel(int type) { return IndexKernelTable[index_width(type)]; }

template <class T>
static void typed_gather(int width, uint8_t *z, const uint8_t *s, Word zi, Word base,
                         const void *x, Word n) {
    GatherRow<T>[width](z, s, zi, base, static_cast<const T *>(x), n);
}

// The routines of an index element type read as stored; a row without them goes through the
// accessor (Booleans, floating and decimal positions, characters for their DOMAIN ERROR).
struct TypedIndex {
    void (*bounds)(const void *x, Word n, int64_t *lo, int64_t *hi);
    void (*offsets)(const void *x, Word n, int io, Word stride, Word *out);
    void (*gather)(int width, uint8_t *z, const uint8_t *s, Word zi, Word base, const void *x,
                   Word n);
};
template <class T> constexpr TypedIndex typed_row = {typed_bounds<T>, typed_offsets<T>,
                                                     typed_gather<T>};
static const TypedIndex TypedIndexTable[ET_COUNT] = {
    {}, {}, typed_row<int8_t>, typed_row<int16_t>, typed_row<int32_t>, {}, {}, {}, {}, {},
    {}, {}, {}, typed_row<int64_t>};

// The typed row of an index value, or null.
static const TypedIndex *typed_index(Word v) {
    if (!v) return nullptr;
    const TypedIndex *t = &TypedIndexTable[ws_elem_type(ws_ptr(v))];
    return t->gather ? t : nullptr;
}

bool index_bounds(int type, const void *data, Word n, int64_t *lo, int64_t *hi) {
    if (n <= 0 || !TypedIndexTable[type].bounds) return false;
    TypedIndexTable[type].bounds(data, n, lo, hi);
    return true;
}

// Reads the index of axis k into out as source offsets (origin-0 positions × stride); an
// elided axis gives every position; a typed index given as direct is only checked (the gather
// reads it). DOMAIN ERROR for a fractional or non-numeric index (from the accessor), INDEX
// ERROR for a position outside 0 … length−1.
static void index_offsets(int k, Word length, Word stride, Word *out_slot, Word start,
                          bool direct) {
    Word v = index_fetch(k);
    if (!v) {
        Word *out = ws_array_data(ws_ptr(*out_slot)) + start;
        for (Word i = 0; i < length; i++) out[i] = i * stride;
        return;
    }
    int io = quad_io();
    Word n = ws_array_count(ws_ptr(v));
    if (const TypedIndex *t = typed_index(v)) {
        const void *x = ws_array_data(ws_ptr(v));
        int64_t lo, hi;
        // Subtracting the origin in unsigned arithmetic sends a negative position past length.
        if (index_bounds(ws_elem_type(ws_ptr(v)), x, n, &lo, &hi) &&
            (lo < io || (uint64_t)(hi - io) >= (uint64_t)length))
            err_raise(EN_INDEX, 0, 0, INDEX_SOURCE, INDEX_LINE_RANGE);
        if (!direct) t->offsets(x, n, io, stride, ws_array_data(ws_ptr(*out_slot)) + start);
        return;
    }
    LocalRoot held;
    roots_link(&held, v);
    ws_add_ref(v);
    acc_open(&idx_acc, &held.value, 0);
    acc_set_target(&idx_acc, &held.value, ACC_INDEX64, 0);
    for (Word i = 0; i < n; i++) {
        acc_next(&idx_acc);
        int64_t x;
        memcpy(&x, idx_acc.item, 8);
        if (x < io || x - io >= length) err_raise(EN_INDEX, 0, 0, INDEX_SOURCE, INDEX_LINE_RANGE);
        ws_array_data(ws_ptr(*out_slot))[start + i] = (x - io) * stride;
    }
    held.acc = nullptr;
    slot_release(&held.value);
    roots_unlink(&held);
}

void index_core(Word *array_slot, int count, Word (*fetch)(int k)) {
    index_fetch = fetch;
    Word a = *array_slot;
    int rank = pi_is_array(a) ? ws_rank(ws_ptr(a)) : 0;
    if (count != rank) err_raise(EN_RANK, 0, 0, INDEX_SOURCE, INDEX_LINE_RANK);
    // The result's shape: the index shapes joined, an elided axis keeping its length.
    Word *p = ws_ptr(a);
    Word zshape[STRUCT_MAX_RANK], lengths[STRUCT_MAX_RANK], strides[STRUCT_MAX_RANK];
    int zrank = 0;
    Word total = 0;
    for (int k = 0; k < rank; k++) {
        Word v = fetch(k);
        if (v && (!pi_is_array(v) || ws_kind(ws_ptr(v)) != BK_SIMPLE))
            err_raise(EN_DOMAIN, 0, 0, INDEX_SOURCE, INDEX_LINE_KIND);
        int r = v ? ws_rank(ws_ptr(v)) : 1;
        if (zrank + r > STRUCT_MAX_RANK)
            err_raise(EN_LIMIT, DETAIL_RANK_LIMIT, 0, INDEX_SOURCE, INDEX_LINE_LIMIT);
        if (v) memcpy(zshape + zrank, ws_ptr(v) + 3, (size_t)r * 8);
        else zshape[zrank] = p[3 + k];
        zrank += r;
        lengths[k] = v ? ws_array_count(ws_ptr(v)) : p[3 + k];
        total += lengths[k];
    }
    // A typed index of the last axis is gathered from directly: it needs no offsets.
    bool direct = typed_index(fetch(rank - 1)) != nullptr;
    if (direct) total -= lengths[rank - 1];
    strides[rank - 1] = 1;
    for (int k = rank - 1; k > 0; k--) strides[k - 1] = strides[k] * p[3 + k];
    // Every index is read and checked into the scratch block before the result exists.
    LocalRoot scratch;
    roots_link(&scratch, ws_word(ws_alloc_array(ET_INT64, 1, total)));
    ws_ptr(scratch.value)[3] = total;
    Word starts[STRUCT_MAX_RANK];
    for (int k = 0; k < rank; k++) {
        starts[k] = k ? starts[k - 1] + lengths[k - 1] : 0;
        index_offsets(k, ws_ptr(*array_slot)[3 + k], strides[k], &scratch.value, starts[k],
                      direct && k == rank - 1);
    }
    Word n = pk_shape_product(zrank, zshape);
    if (n == 0) {
        slot_release(&scratch.value);
        roots_unlink(&scratch);
        ws_add_ref(*array_slot);
        pi_reg_set(REG_RARG, *array_slot);
        reshape_to_shape(zrank, zshape, 0);
        return;
    }
    int type = ws_elem_type(ws_ptr(*array_slot)), io = quad_io();
    Word *z = ws_alloc_array(type, zrank, n);
    for (int i = 0; i < zrank; i++) z[3 + i] = zshape[i];
    if (type != ET_POINTER) {  // the Boolean kernel ORs into cleared bytes; others need the tail
        Word words = -z[0] - 3 - zrank;
        if (type == ET_BOOL) memset(ws_array_data(z), 0, (size_t)words * 8);
        else if (words > 0) ws_array_data(z)[words - 1] = 0;
    }
    LocalRoot zroot;
    roots_link(&zroot, ws_word(z));
    // Nothing allocates from here on: the pointers stay valid.
    uint8_t *zd = reinterpret_cast<uint8_t *>(ws_array_data(z));
    const uint8_t *sd = reinterpret_cast<const uint8_t *>(ws_array_data(ws_ptr(*array_slot)));
    const Word *offs = ws_array_data(ws_ptr(scratch.value));
    int width = index_width(type);
    Word last_index = fetch(rank - 1);
    const TypedIndex *typed = direct ? typed_index(last_index) : nullptr;
    const void *last_data = direct ? ws_array_data(ws_ptr(last_index)) : nullptr;
    Word last = lengths[rank - 1], ctr[STRUCT_MAX_RANK] = {};
    for (Word zi = 0; zi < n; zi += last) {
        Word base = 0;
        for (int k = 0; k < rank - 1; k++) base += offs[starts[k] + ctr[k]];
        if (typed) typed->gather(width, zd, sd, zi, base - io, last_data, last);
        else IndexKernelTable[width](zd, sd, zi, base, offs + starts[rank - 1], last);
        for (int k = rank - 2; k >= 0 && ++ctr[k] == lengths[k]; k--) ctr[k] = 0;
    }
    roots_unlink(&zroot);
    slot_release(&scratch.value);
    roots_unlink(&scratch);
    bracket_index_result_set(zroot.value);
    // Items selected from a nested array may all be simple scalars: the result is then simple.
    if (type == ET_POINTER) pk_simplify(&Rslt());
}

// ---- Choose and reach indexing ----

// The 1-based ravel position that the simple scalar or vector e (origin ⎕IO, one index per
// axis) chooses in the array a. RANK ERROR when its length is not a's rank.
static int64_t choose_position(Word a, Word e) {
    if (pi_is_array(e) && (ws_kind(ws_ptr(e)) != BK_SIMPLE || ws_rank(ws_ptr(e)) > 1))
        err_raise(EN_DOMAIN, 0, 0, INDEX_SOURCE, INDEX_LINE_KIND);
    int rank = pi_is_array(a) ? ws_rank(ws_ptr(a)) : 0;
    Word n = pi_is_array(e) ? ws_array_count(ws_ptr(e)) : 1;
    if (n != rank) err_raise(EN_RANK, 0, 0, INDEX_SOURCE, INDEX_LINE_RANK);
    LocalRoot held, arr;  // roots own a reference: an error releases them
    roots_link(&arr, a);
    ws_add_ref(a);
    roots_link(&held, e);
    ws_add_ref(e);
    acc_open(&idx_acc, &held.value, 0);
    acc_set_target(&idx_acc, &held.value, ACC_INDEX64, 0);
    int io = quad_io();
    int64_t ravel = 0;
    for (int k = 0; k < rank; k++) {
        acc_next(&idx_acc);
        int64_t x;
        memcpy(&x, idx_acc.item, 8);
        Word len = ws_ptr(arr.value)[3 + k];
        if (x < io || x - io >= len) err_raise(EN_INDEX, 0, 0, INDEX_SOURCE, INDEX_LINE_RANGE);
        ravel = ravel * len + (x - io);
    }
    held.acc = nullptr;
    slot_release(&held.value);
    roots_unlink(&held);
    slot_release(&arr.value);
    roots_unlink(&arr);
    return ravel + 1;
}

// Whether e chooses one item of a in one step: a simple scalar or vector as long as a's rank.
static bool chooses_at_once(Word a, Word e) {
    int rank = pi_is_array(a) ? ws_rank(ws_ptr(a)) : 0;
    if (!pi_is_array(e)) return rank == 1;
    Word *p = ws_ptr(e);
    return ws_kind(p) == BK_SIMPLE && ws_rank(p) <= 1 && ws_array_count(p) == (Word)rank;
}

Word index_item_paths(Word v, Word ix) {
    LocalRoot arr, index, z, item, level, cur;  // each owns a reference
    roots_link(&arr, v);
    ws_add_ref(v);
    roots_link(&index, ix);
    ws_add_ref(ix);
    Word *ip = ws_ptr(ix);
    int rank = ws_rank(ip);
    Word n = ws_array_count(ip);
    roots_link(&z, ws_word(ws_alloc_array(ET_POINTER, rank, n)));
    memcpy(ws_ptr(z.value) + 3, ws_ptr(index.value) + 3, (size_t)rank * 8);
    for (Word i = 0; i < (n ? n : 1); i++) ws_array_data(ws_ptr(z.value))[i] = 0;
    roots_link(&item);
    roots_link(&level);
    roots_link(&cur);
    for (Word i = 0; i < (n ? n : 1); i++) {
        pk_item_scalar(&item.value, ws_ptr(index.value), (int64_t)i);
        // One step, or a reach: each item of the index chooses within the item chosen so far.
        bool once = chooses_at_once(arr.value, item.value);
        if (!once && pi_is_array(item.value) && ws_rank(ws_ptr(item.value)) > 1)
            err_raise(EN_RANK, 0, 0, INDEX_SOURCE, INDEX_LINE_RANK);
        Word depth = once || !pi_is_array(item.value) ? 1 : ws_array_count(ws_ptr(item.value));
        Word *path = ws_alloc_array(ET_INT64, 1, depth);
        path[3] = depth;
        ws_array_data(ws_ptr(z.value))[i] = ws_word(path);
        ws_add_ref(arr.value);
        cur.value = arr.value;
        for (Word d = 0; d < depth; d++) {
            if (once) {
                ws_add_ref(item.value);
                level.value = item.value;
            } else {
                pk_item_scalar(&level.value, ws_ptr(item.value), (int64_t)d);
            }
            int64_t pos = choose_position(cur.value, level.value);
            ws_array_data(ws_ptr(ws_array_data(ws_ptr(z.value))[i]))[d] = pos;
            slot_release(&level.value);
            if (d + 1 < depth) {
                Word next = 0;
                pk_item_scalar(&next, ws_ptr(cur.value), pos - 1);
                slot_release(&cur.value);
                cur.value = next;
            }
        }
        slot_release(&cur.value);
        slot_release(&item.value);
        if (n == 0) break;
    }
    roots_unlink(&cur);
    roots_unlink(&level);
    roots_unlink(&item);
    roots_unlink(&z);
    slot_release(&index.value);
    roots_unlink(&index);
    slot_release(&arr.value);
    roots_unlink(&arr);
    return z.value;
}

// Larg[Rarg] with a nested index: the items its paths reach, shaped as the index.
static void choose_index() {
    LocalRoot paths, z, cur;
    roots_link(&paths, index_item_paths(Larg(), Rarg()));
    Word *pp = ws_ptr(paths.value);
    int rank = ws_rank(pp);
    Word n = ws_array_count(pp);
    if (n == 0) {
        Word shape[STRUCT_MAX_RANK];
        memcpy(shape, pp + 3, (size_t)rank * 8);
        slot_release(&paths.value);
        roots_unlink(&paths);
        ws_add_ref(Larg());
        pi_reg_set(REG_RARG, Larg());
        reshape_to_shape(rank, shape, 0);
        return;
    }
    roots_link(&z, ws_word(ws_alloc_array(ET_POINTER, rank, n)));
    memcpy(ws_ptr(z.value) + 3, ws_ptr(paths.value) + 3, (size_t)rank * 8);
    for (Word i = 0; i < n; i++) ws_array_data(ws_ptr(z.value))[i] = 0;
    roots_link(&cur);
    for (Word i = 0; i < n; i++) {
        ws_add_ref(Larg());
        cur.value = Larg();
        Word *path = ws_ptr(ws_array_data(ws_ptr(paths.value))[i]);
        Word depth = ws_array_count(path);
        for (Word d = 0; d < depth; d++) {
            int64_t pos = ws_array_data(ws_ptr(ws_array_data(ws_ptr(paths.value))[i]))[d];
            Word next = 0;
            pk_item_scalar(&next, ws_ptr(cur.value), pos - 1);
            slot_release(&cur.value);
            cur.value = next;
        }
        ws_array_data(ws_ptr(z.value))[i] = cur.value;
        cur.value = 0;
    }
    roots_unlink(&cur);
    slot_release(&paths.value);
    roots_unlink(&z);
    roots_unlink(&paths);
    bracket_index_result_set(z.value);
    pk_simplify(&Rslt());
}

// Whether the bracket holds one nested index: choose or reach indexing.
bool index_is_choose(int frames, Word ix) {
    return frames == 0 && pi_is_array(ix) && ws_kind(ws_ptr(ix)) == BK_NESTED;
}

void bracket_index_core() {
    int frames = bracket_frame_count();
    if (index_is_choose(frames, Rarg())) return choose_index();
    index_core(&Larg(), frames + 1, bracket_index_value);
}

// Ends the bracket: its index lists and ContextFrame go; the result continues as the value
// to the left of what the bracket interrupted.
[[noreturn]] static void bracket_finish() {
    pi_reg_set(REG_LARG, 0);
    pi_reg_set(REG_RARG, 0);
    while (frame_class(pi_top_frame()) == FC_INDEX) frame_pop();
    si_pop_context();
    Word *top = pi_top_frame();
    // An indexed part of a dotted name (a[2].z) hands its value back to the dotted expression.
    if (top && pi_tag(top) == DOT_FRAME_TAG) {
        int r = dot_index_done();
        if (!r) err_raise(EN_NONCE, 0, 0, INDEX_SOURCE, INDEX_LINE_DOT);
        ctx_longjmp(&interp_control_point, r == STEP_VALUE ? LA_VALUE : r == STEP_NEXT ? LA_NEXT_TOKEN : LA_APPLY);
    }
    bracket_result_continue();
}

void bracket_result_continue() {
    if (Larg()) {  // a value already waits on the right: the result strands with it
        interp_flags[IFB_ITEM] = 1;
        parse_strand(1, interp_flags[IFB_ITEM_OLD], 1);
        interp_flags[IFB_ITEM_OLD] = 1;
    }
    pi_reg_move(REG_RSLT, REG_LARG);
    parse_set_target_flag();
    // Taken as soon as its array was read: the result is a value like any other, unless
    // another bracket waits for it (V[1][2]).
    if (parse_index_on_value && PFUNCTION() != TK_LBRACKET) {
        parse_index_on_value = 0;
        interp_flags[IFB_ITEM_OLD] = 1;
        ctx_longjmp(&interp_control_point, LA_NEXT_TOKEN);
    }
    ctx_longjmp(&interp_control_point, LA_APPLY);
}

// Indexing the array in Larg, timed by the primitive monitor while it runs.
static void bracket_index_timed() {
    uint32_t timed = parse_monitor_on ? mon_start_timer(Larg(), 0, MON_SIMPLE_INDEX, 0, Rarg()) : 0;
    bracket_index_core();
    if (timed) mon_stop_timer(timed);
}

// A target symbol in Larg (A[I]←V) makes the bracket select positions for the assignment; a
// property, or an instance with a default property, is indexed by the object layer; a .NET
// indexer, or a .NET object with a default property, by the .NET layer; an OLE object's member
// whose get takes arguments by the OLE calls.
void prim_bracket_index() {
    if (!prop_bracket() && !net_bracket() && !ole_bracket() && !selassi_bracket()) bracket_index_timed();
    bracket_finish();
}

void prim_bracket_index_step(int) {
    if (!prop_bracket() && !net_bracket() && !ole_bracket() && !selassi_bracket()) bracket_index_timed();
    bracket_finish();
}

void index_continue(int mode) {
    if (mode == INDEX_MODE_SQUAD) {
        squad_index(0);
        pi_reg_set(REG_LARG, 0);
        pi_reg_set(REG_RARG, 0);
        ctx_longjmp(&interp_control_point, LA_APPLIED);
    }
    // The bracket keeps its array in Larg and its first index in Rarg.
    std::swap(Larg(), Rarg());
    prim_bracket_index_step(mode);
}

// ---- Enclose and first ----

void prim_enclose() {
    if (axis_given()) {
        enclose_axis();
        return;
    }
    Word r = Rarg();
    // A simple scalar (a reference included) is its own enclosure.
    if (!pi_is_array(r) || (ws_kind(ws_ptr(r)) == BK_SIMPLE && ws_rank(ws_ptr(r)) == 0)) {
        pi_reg_move(REG_RARG, REG_RSLT);
        return;
    }
    Word *z = ws_alloc_array(ET_POINTER, 0, 1);
    ws_array_data(z)[0] = Rarg();  // the register's reference moves into the scalar
    reg_ctx.regs[REG_RARG] = RegSlot{0, 0, nullptr};
    bracket_index_result_set(ws_word(z));
}

void prim_first() {
    Word r = Rarg();
    if (!pi_is_array(r) || (ws_rank(ws_ptr(r)) == 0 && ws_kind(ws_ptr(r)) == BK_SIMPLE)) {
        pi_reg_move(REG_RARG, REG_RSLT);
        return;
    }
    Word *p = ws_ptr(r);
    if (ws_kind(p) == BK_NESTED) {  // item 0, or the prototype an empty array holds there
        Word v = ws_array_data(p)[0];
        ws_add_ref(v);
        bracket_index_result_set(v);
        // The prototype of instances is made now: the main loop goes on when it is.
        if (oo_is_class_proto(v)) instance_prototype(0, REG_RSLT, LA_APPLIED);
        return;
    }
    if (ws_array_count(p) == 0) {
        reshape_to_shape(0, nullptr, 1);
        return;
    }
    Word v = 0;
    pk_item_scalar(&v, p, 0);
    bracket_index_result_set(v);
}

// ⎕ML as an integer (1 when it cannot be read as one).
int64_t quad_ml() {
    Word *cell = sysvar_cell(SVN_ML);
    if (!pi_is_array(*cell) || ws_kind(ws_ptr(*cell)) != BK_SIMPLE ||
        ws_array_count(ws_ptr(*cell)) != 1)
        return 1;
    LocalRoot held;
    roots_link(&held, *cell);
    ws_add_ref(held.value);
    acc_open(&idx_acc, &held.value, 0);
    acc_set_target(&idx_acc, &held.value, ACC_SIGNED64, 0);
    int64_t ml;
    memcpy(&ml, idx_acc.item, 8);
    held.acc = nullptr;
    slot_release(&held.value);
    roots_unlink(&held);
    return ml;
}

void prim_first_entry() {
    if (parse_deferred_flag) val_resolve_deferred(&Rarg(), 9, TK_DISCLOSE, 0);
    if (axis_given()) err_raise(EN_SYNTAX, 0, 0, ENCLOSE_SOURCE, ENCLOSE_LINE_FIRST_AXIS);
    prim_first();
}

// First, or mix.
static void first_unless_mix(bool mix) {
    if (mix) prim_mix(2);
    else prim_first_entry();
}

void prim_first_or_mix() { first_unless_mix(quad_ml() >= 2); }

void prim_mix_or_first() { first_unless_mix(quad_ml() < 2); }

// ---- Indexing by a routine ----

const int COMBO_MAX_INDICES = 15;
const int COMBO_LINE_OMITTED = 601, COMBO_LINE_RANK = 602;

Word index_for_each_combination(IndexComboFn callback, void *context, int allow_omitted, int count,
                                Word (*fetch)(int k)) {
    if (count < 0 || count > COMBO_MAX_INDICES) err_raise(EN_RANK, 0, 0, "index", COMBO_LINE_RANK);
    // Each index made nested, so that every combination's items are counted values.
    LocalRoot idx[COMBO_MAX_INDICES];
    Word lengths[COMBO_MAX_INDICES], shape[COMBO_MAX_INDICES];
    int rank = 0;
    Word total = 1;
    for (int k = 0; k < count; k++) {
        Word v = fetch(k);
        if (!v && !allow_omitted) err_raise(EN_DOMAIN, 0, 0, "index", COMBO_LINE_OMITTED);
        roots_link(&idx[k], v ? ws_counted(v) : 0);
        lengths[k] = 1;
        if (!v) continue;
        pk_make_nested(&idx[k].value);
        Word *a = ws_ptr(idx[k].value);
        lengths[k] = ws_array_count(a);
        total *= lengths[k];
        for (int r = 0; r < ws_rank(a); r++) {
            if (rank == COMBO_MAX_INDICES) err_raise(EN_RANK, 0, 0, "index", COMBO_LINE_RANK);
            shape[rank++] = a[3 + r];
        }
    }
    LocalRoot z, list;
    roots_link(&z, ws_word(ws_alloc_array(total ? ET_POINTER : ET_BOOL, rank, total)));
    Word *zp = ws_ptr(z.value);
    for (int r = 0; r < rank; r++) zp[3 + r] = shape[r];
    if (total) memset(ws_array_data(zp), 0, (size_t)total * sizeof(Word));
    roots_link(&list, 0);
    for (Word i = 0; i < total; i++) {
        // The index list of this combination: the last index varies fastest.
        Word *l = ws_alloc_array(ET_POINTER, 1, count);
        for (Word k = count - 1, rest = i; k >= 0; k--) {
            Word at = rest % lengths[k];
            rest /= lengths[k];
            ws_array_data(l)[k] = idx[k].value ? ws_counted(ws_array_data(ws_ptr(idx[k].value))[at]) : 0;
        }
        list.value = ws_word(l);
        Word r = callback(&list.value, count, context);
        ws_array_data(ws_ptr(z.value))[i] = r;
        slot_release(&list.value);
    }
    if (total) pk_simplify(&z.value);
    roots_unlink(&list);
    roots_unlink(&z);
    for (int k = count - 1; k >= 0; k--) {
        roots_unlink(&idx[k]);
        slot_release(&idx[k].value);
    }
    return z.value;
}
