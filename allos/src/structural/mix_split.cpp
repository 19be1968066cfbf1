// Structural primitives, third file: fill items and their fix-up, mix, split and enclose with
// an axis, nest, squad, pick, tally each and ravel with an axis.
//
// Plan:
// - Split and enclose with axes are one walk: the axes named become each item's axes, the
//   others the result's; every item is gathered by the indexing kernels (IndexKernelTable)
//   with one offset run for the item's last axis, shared by all items.
// - Mix pads each item that falls short of the common shape through takedrop_core (extension
//   mode 2, so items of lower rank gain leading axes of length 1) and bulk-copies it, converted
//   to the common type, into the result. An axis then reorders the result's axes through the
//   transpose core (tr_by_axes).
// - Squad runs the bracket-indexing core with Larg's items as the indices of Rarg's leading
//   axes (or of the axes in the register); pick walks one level per item of Larg.
// - Mix without an axis first tries mix_fast_path (also I-beam 9063): simple items of one rank
//   (at least 1) that agree after their first axis are copied row block by row block, each
//   followed by its padding, with no per-item take; Boolean results move by bitfield_copy.
//   It declines (answers 0) for anything else, and for int64, rational and classic-character
//   items, whose conversions the general walk reports.
//
// Routines: fill_prototype, fill_prototype_park, empty_proto_fixup; prim_mix (with an axis;
// mix_fast_path, I-beam 9063); prim_split; enclose_axis; prim_nest; prim_squad, squad_index;
// prim_pick; prim_tally_each; ravel_axis.
#include <cmath>
#include <cstring>

#include "core/parseint.h"
#include "err.h"
#include "memory/acc.h"
#include "memory/bits.h"
#include "memory/convert.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/util.h"
#include "oo/classes.h"
#include "names/fsup.h"
#include "names/ns.h"
#include "scalar/sf.h"
#include "structural/struct.h"
#include "structural/transpose.h"

// The accessor that reads pick's indices: a file-level record, so that a root's accessor word
// never points into a dead stack frame.
static Accessor mix_split_pick_acc;
// The accessors of mix: the result and the item being copied.
static Accessor mix_dst, mix_src;

static void mix_split_result_set(Word v) { pi_reg_set(REG_RSLT, v); }

// Copies the first items of the simple array in the item root, converted to type, to mix's
// result at its cursor (which moves on past them).
static void mix_copy_item(LocalRoot *item, int type, Word items) {
    acc_open(&mix_src, &item->value, 0);
    mix_src.target_type = mix_src.elem_type;
    mix_src.cursor = mix_src.data;
    mix_src.bit_mask = 0x80;
    BulkCopyTable[mix_src.elem_type][type](&mix_dst, &mix_src, items);
    item->acc = nullptr;
}

// Moves a value out of a register into a local root (the register cleared).
static void mix_split_take_register(int reg, LocalRoot *root) {
    roots_link(root, reg_ctx.regs[reg].value);
    reg_ctx.regs[reg] = RegSlot{0, 0, nullptr};
}

static void root_drop(LocalRoot *root) {
    root->acc = nullptr;
    slot_release(&root->value);
    roots_unlink(root);
}

// A reference in the slot becomes a nested scalar holding it (the slot's reference moves in).
static void wrap_reference(Word *slot) {
    Word *s = ws_alloc_array(ET_POINTER, 0, 1);
    ws_array_data(s)[0] = *slot;
    *slot = ws_word(s);
}

// ---- Fill items ----

int fill_prototype() {
    int flag = make_prototype();
    pi_reg_move(REG_RSLT, REG_RARG);
    Word proto = Rarg();
    ws_add_ref(proto);
    LocalRoot keep;
    roots_link(&keep, proto);
    prim_enclose();  // Rarg's reference moves into Rslt
    Rarg() = keep.value;
    roots_unlink(&keep);
    return flag;
}

int fill_prototype_park() {
    LocalRoot arg;
    roots_link(&arg, Rarg());
    ws_add_ref(arg.value);
    int flag = fill_prototype();
    slot_release(&Rarg());
    Rarg() = arg.value;  // the local root's reference moves back
    roots_unlink(&arg);
    pi_reg_move(REG_RSLT, REG_WORK);
    return flag;
}

void empty_proto_fixup(int flag, int mode) {
    if (!flag) return;
    if (mode == 0) err_raise(EN_NONCE, 0, 0, "mixed", ENCLOSE_LINE_MIXED);
    if (mode == 2) oo_fill_instances(0, LA_APPLIED);
}

// ---- Strided gathers ----

// A new int64 vector of n offsets 0, stride, 2 × stride …
static Word offset_run(Word n, Word stride) {
    Word *o = ws_alloc_array(ET_INT64, 1, n);
    o[3] = n;
    for (Word j = 0; j < n; j++) ws_array_data(o)[j] = j * stride;
    return ws_word(o);
}

// A new array (counted, of the source's type) of the shape whose item at position q is the
// source's item at base + Σ q[a] × strides[a]; offs holds the run of the last axis (one 0 for
// a scalar). The shape holds at least one item.
static Word gather_walk(Word *src_slot, int zrank, const Word *zshape, const Word *strides,
                        Word base, Word *offs_slot) {
    int type = ws_elem_type(ws_ptr(*src_slot));
    Word n = pk_shape_product(zrank, zshape);
    Word *z = ws_alloc_array(type, zrank, n);
    for (int a = 0; a < zrank; a++) z[3 + a] = zshape[a];
    if (type != ET_POINTER) memset(ws_array_data(z), 0, (size_t)(-z[0] - 3 - zrank) * 8);
    // Nothing allocates from here on: the pointers stay valid.
    uint8_t *zd = reinterpret_cast<uint8_t *>(ws_array_data(z));
    const uint8_t *sd = reinterpret_cast<const uint8_t *>(ws_array_data(ws_ptr(*src_slot)));
    const Word *offs = ws_array_data(ws_ptr(*offs_slot));
    IndexKernel kernel = index_kernel(type);
    Word last = zrank ? zshape[zrank - 1] : 1, ctr[STRUCT_MAX_RANK] = {};
    for (Word zi = 0; zi < n; zi += last) {
        Word b = base;
        for (int a = 0; a < zrank - 1; a++) b += ctr[a] * strides[a];
        kernel(zd, sd, zi, b, offs, last);
        for (int a = zrank - 2; a >= 0 && ++ctr[a] == zshape[a]; a--) ctr[a] = 0;
    }
    return ws_word(z);
}

// The strides of an array's axes, in items.
static void strides_of(const Word *p, Word *st) {
    int rank = ws_rank(p);
    Word s = 1;
    for (int a = rank - 1; a >= 0; a--) {
        st[a] = s;
        s *= p[3 + a];
    }
}

// Rslt ← Rarg's sub-arrays along the m axes K (in that order), one per position of the other
// axes, each enclosed. Rarg is an array of rank at least m.
static void enclose_along(const int32_t *K, int m) {
    LocalRoot y, z, offs, item;
    mix_split_take_register(REG_RARG, &y);
    Word *p = ws_ptr(y.value);
    int rank = ws_rank(p);
    bool nested = ws_kind(p) == BK_NESTED;
    Word st[STRUCT_MAX_RANK], ishape[STRUCT_MAX_RANK], ist[STRUCT_MAX_RANK];
    Word oshape[STRUCT_MAX_RANK], ost[STRUCT_MAX_RANK];
    strides_of(p, st);
    uint32_t inner = 0;
    for (int j = 0; j < m; j++) {
        ishape[j] = p[3 + K[j]];
        ist[j] = st[K[j]];
        inner |= 1u << K[j];
    }
    int orank = 0;
    for (int a = 0; a < rank; a++)
        if (!(inner >> a & 1)) {
            oshape[orank] = p[3 + a];
            ost[orank++] = st[a];
        }
    Word outer = pk_shape_product(orank, oshape), icount = pk_shape_product(m, ishape);
    if (outer == 0) {
        // An empty result: its prototype is an item made of Rarg's prototype. A nested Rarg's
        // items are its prototype item enclosed.
        pi_reg_set(REG_RARG, y.value);
        ws_add_ref(y.value);
        make_prototype();
        pi_reg_move(REG_RSLT, REG_RARG);
        if (nested) {
            prim_enclose();
            pi_reg_move(REG_RSLT, REG_RARG);
        }
        reshape_to_shape(m, ishape, icount);
        pi_reg_move(REG_RSLT, REG_RARG);
        prim_enclose();
        pi_reg_move(REG_RSLT, REG_RARG);
        reshape_to_shape(orank, oshape, 0);
        pi_reg_set(REG_RARG, 0);
        root_drop(&y);
        return;
    }
    roots_link(&z, ws_word(ws_alloc_array(ET_POINTER, orank, outer)));
    for (int a = 0; a < orank; a++) ws_ptr(z.value)[3 + a] = oshape[a];
    roots_link(&item, 0);
    if (icount == 0) {  // every item is the same empty array with Rarg's prototype
        pi_reg_set(REG_RARG, y.value);
        ws_add_ref(y.value);
        reshape_to_shape(m, ishape, 0);
        item.value = reg_take(REG_RSLT);
        slot_release(&Rarg());
        for (Word i = 0; i < outer; i++) {
            ws_add_ref(item.value);
            ws_array_data(ws_ptr(z.value))[i] = item.value;
        }
    } else {
        roots_link(&offs, offset_run(m ? ishape[m - 1] : 1, m ? ist[m - 1] : 0));
        Word ctr[STRUCT_MAX_RANK] = {};
        for (Word i = 0; i < outer; i++) {
            Word base = 0;
            for (int a = 0; a < orank; a++) base += ctr[a] * ost[a];
            item.value = gather_walk(&y.value, m, ishape, ist, base, &offs.value);
            if (nested) pk_simplify(&item.value);  // an enclosed simple scalar is itself
            ws_array_data(ws_ptr(z.value))[i] = item.value;
            item.value = 0;
            for (int a = orank - 1; a >= 0 && ++ctr[a] == oshape[a]; a--) ctr[a] = 0;
        }
        root_drop(&offs);
    }
    root_drop(&item);
    if (m == 0) pk_simplify(&z.value);  // ⊂[⍬] of simple scalars is the array itself
    mix_split_result_set(z.value);
    roots_unlink(&z);
    root_drop(&y);
}

// Rank of Rarg, with a reference wrapped into a nested scalar first.
static int rarg_rank() {
    if (!pi_is_array(Rarg())) {
        if (!is_ns_ref(Rarg())) err_raise(EN_DOMAIN, 0, 0, ENCLOSE_SOURCE, SPLIT_LINE_ARG);
        wrap_reference(&Rarg());
    }
    return ws_rank(ws_ptr(Rarg()));
}

void enclose_axis() {
    int rank = rarg_rank();
    int32_t K[STRUCT_MAX_RANK];
    int m = axis_list_read(K, (uint32_t)rank);
    uint32_t seen = 0;
    for (int j = 0; j < m; j++) {
        if (seen >> K[j] & 1)
            err_raise(EN_INDEX, DETAIL_REPEATED_AXIS, 0, ENCLOSE_SOURCE, ENCLOSE_LINE_REPEATED);
        seen |= 1u << K[j];
    }
    if (m == 0 && ws_kind(ws_ptr(Rarg())) == BK_SIMPLE) {
        pi_reg_move(REG_RARG, REG_RSLT);
        return;
    }
    enclose_along(K, m);
}

void prim_split() {
    if (!pi_is_array(Rarg()) && is_ns_ref(Rarg())) {  // a reference is a scalar
        axis_from_register(1, 0);
        pi_reg_move(REG_RARG, REG_RSLT);
        return;
    }
    int rank = rarg_rank();
    int32_t k = axis_from_register(1, rank);
    if (rank == 0) {
        pi_reg_move(REG_RARG, REG_RSLT);
        return;
    }
    enclose_along(&k, 1);
}

void prim_nest() {
    Word r = Rarg();
    if (pi_is_array(r) && ws_kind(ws_ptr(r)) == BK_SIMPLE && ws_rank(ws_ptr(r)) > 0) {
        prim_enclose();
        return;
    }
    pi_reg_move(REG_RARG, REG_RSLT);
}

// ---- Mix ----

// The final axis of each axis of the mixed array (outer axes, then the items' m axes) from
// the axis register; answers false when the order is the plain one.
static bool mix_axes(int orank, int m, int *final_of) {
    for (int a = 0; a < orank + m; a++) final_of[a] = a;
    if (!axis_given()) return false;
    double x;
    int32_t K[STRUCT_MAX_RANK];
    int first;
    if (axis_fraction(&x)) {
        double d = x - quad_io();
        if (!(d > -1 && d < orank))
            err_raise(EN_INDEX, DETAIL_INVALID_AXIS, 0, ENCLOSE_SOURCE, ENCLOSE_LINE_MIX_AXIS);
        first = (int)std::ceil(d);
        for (int j = 0; j < m; j++) K[j] = first + j;
    } else {
        int n = axis_list_read(K, (uint32_t)(orank + m));
        if (n != m)
            err_raise(EN_INDEX, DETAIL_INVALID_AXIS, 0, ENCLOSE_SOURCE, ENCLOSE_LINE_MIX_AXIS);
    }
    uint32_t used = 0;
    for (int j = 0; j < m; j++) {
        if (used >> K[j] & 1)
            err_raise(EN_INDEX, DETAIL_REPEATED_AXIS, 0, ENCLOSE_SOURCE, ENCLOSE_LINE_REPEATED);
        used |= 1u << K[j];
        final_of[orank + j] = K[j];
    }
    for (int a = 0, f = 0; a < orank; a++, f++) {
        while (used >> f & 1) f++;
        final_of[a] = f;
    }
    for (int a = 0; a < orank + m; a++)
        if (final_of[a] != a) return true;
    return false;
}

// Rslt ← the array in Rslt with axis a moved to final_of[a], by the transpose core.
static void mix_reorder(int rank, const int *final_of) {
    int32_t A[STRUCT_MAX_RANK];
    for (int a = 0; a < rank; a++) A[a] = final_of[a];
    pi_reg_move(REG_RSLT, REG_RARG);
    tr_by_axes(A);
    slot_release(&Rarg());
}

// An item's shape at rank m: leading axes of length 1, then its own.
static void item_shape(Word v, int m, Word *out) {
    int r = pi_is_array(v) ? ws_rank(ws_ptr(v)) : 0;
    for (int j = 0; j < m - r; j++) out[j] = 1;
    for (int j = 0; j < r; j++) out[m - r + j] = ws_ptr(v)[3 + j];
}

// Whether the fast path can copy items of the type.
static bool fast_mix_type(int t) { return t != ET_CHARAV && t != ET_RATIONAL && t != ET_INT64; }

int mix_fast_path() {
    Word r = Rarg();
    if (!pi_is_array(r) || ws_kind(ws_ptr(r)) != BK_NESTED) return 0;
    Word *p = ws_ptr(r);
    Word n = ws_array_count(p);
    int orank = ws_rank(p);
    Word f = n ? ws_array_data(p)[0] : 0;
    if (!pi_is_array(f) || ws_kind(ws_ptr(f)) != BK_SIMPLE) return 0;
    int m = ws_rank(ws_ptr(f));
    if (m < 1 || orank + m > STRUCT_MAX_RANK) return 0;
    bool chars = ElementTypeInfoTable[ws_elem_type(ws_ptr(f))].flags & ETF_CHAR;
    uint32_t mask = 0;
    Word longest = 0;
    for (Word i = 0; i < n; i++) {
        Word v = ws_array_data(p)[i];
        if (!pi_is_array(v)) return 0;
        Word *q = ws_ptr(v);
        int t = ws_elem_type(q);
        if (ws_kind(q) != BK_SIMPLE || ws_rank(q) != m || !fast_mix_type(t) ||
            (bool)(ElementTypeInfoTable[t].flags & ETF_CHAR) != chars ||
            memcmp(q + 4, ws_ptr(f) + 4, (size_t)(m - 1) * 8))
            return 0;
        if (ws_array_count(q)) mask |= pk_type_bit(t);
        if (q[3] > longest) longest = q[3];
    }
    for (Word i = 0; i < n; i++)  // a short item is padded with its own fill item
        if (ws_ptr(ws_array_data(p)[i])[3] < longest)
            mask |= pk_type_bit(chars ? ET_CHAR8 : ET_BOOL);
    Word cell = pk_shape_product(m - 1, ws_ptr(f) + 4);
    if (longest == 0 || cell == 0) return 0;  // an empty result keeps the general prototype
    int type = pk_common_type(mask);
    if (!fast_mix_type(type)) return 0;
    LocalRoot z, it;
    roots_link(&z);
    mix_dst.elem_type = mix_dst.target_type = type;
    mix_dst.rank = orank + m;
    memcpy(mix_dst.shape, p + 3, (size_t)orank * 8);
    mix_dst.shape[orank] = longest;
    memcpy(mix_dst.shape + orank + 1, ws_ptr(f) + 4, (size_t)(m - 1) * 8);
    mix_dst.count = pk_shape_product(orank + m, mix_dst.shape);
    acc_new_result(&mix_dst, &z.value);
    // Nothing allocates from here on: the argument's items stay where they are.
    Word *zp = ws_ptr(z.value);
    uint8_t *zd = reinterpret_cast<uint8_t *>(ws_array_data(zp));
    size_t bytes = (size_t)(-zp[0] - 3 - orank - m) * 8;
    int size = ElementTypeInfoTable[type].size;
    memset(zd, 0, bytes);
    if (chars) {  // blanks at the result's width; the tail after the items stays zero
        for (Word k = 0; k < mix_dst.count; k++) {
            if (size == 1) zd[k] = ' ';
            else if (size == 2) reinterpret_cast<char16_t *>(zd)[k] = u' ';
            else reinterpret_cast<char32_t *>(zd)[k] = U' ';
        }
    }
    roots_link(&it);
    p = ws_ptr(Rarg());
    for (Word i = 0; i < n; i++) {
        it.value = ws_array_data(p)[i];
        ws_add_ref(it.value);
        Word *q = ws_ptr(it.value);
        Word items = q[3] * cell, at = i * longest * cell;
        if (type == ET_BOOL) {
            bitfield_copy(zd + (at >> 3), (int)(at & 7),
                          reinterpret_cast<uint8_t *>(ws_array_data(q)), 0, items);
        } else {
            mix_dst.cursor = zd + at * size;
            mix_copy_item(&it, type, items);
        }
        slot_release(&it.value);
    }
    roots_unlink(&it);
    z.acc = nullptr;
    mix_split_result_set(z.value);
    roots_unlink(&z);
    slot_release(&Rarg());
    return 1;
}

void prim_mix(int mode) {
    Word r = Rarg();
    if (!pi_is_array(r) || ws_kind(ws_ptr(r)) == BK_SIMPLE) {  // its own mix
        slot_release(&reg_ctx.regs[SF_REG_AXIS].value);
        pi_reg_move(REG_RARG, REG_RSLT);
        return;
    }
    if (!axis_given() && mix_fast_path()) return;
    LocalRoot y, it;
    mix_split_take_register(REG_RARG, &y);
    Word *p = ws_ptr(y.value);
    int orank = ws_rank(p);
    Word n = ws_array_count(p);
    Word shape[2 * STRUCT_MAX_RANK];
    memcpy(shape, p + 3, (size_t)orank * 8);
    // The items' rank m and common shape T (in shape after the outer axes).
    int m = 0;
    for (Word i = 0; i < (n ? n : 1); i++) {  // an empty array mixes its prototype
        Word v = ws_array_data(p)[i];
        int r2 = pi_is_array(v) ? ws_rank(ws_ptr(v)) : 0;
        if (r2 > m) m = r2;
    }
    if (orank + m > STRUCT_MAX_RANK)
        err_raise(EN_LIMIT, DETAIL_RANK_LIMIT, 0, ENCLOSE_SOURCE, ENCLOSE_LINE_LIMIT);
    Word *T = shape + orank;
    for (int j = 0; j < m; j++) T[j] = 0;
    uint32_t mask = 0;
    for (Word i = 0; i < (n ? n : 1); i++) {
        Word v = ws_array_data(p)[i], s[STRUCT_MAX_RANK];
        item_shape(v, m, s);
        for (int j = 0; j < m; j++)
            if (s[j] > T[j]) T[j] = s[j];
    }
    for (Word i = 0; i < n; i++) {
        Word v = ws_array_data(p)[i], s[STRUCT_MAX_RANK];
        if (!pi_is_array(v) || ws_kind(ws_ptr(v)) == BK_NESTED) {
            mask |= pk_type_bit(ET_POINTER);
            continue;
        }
        int t = ws_elem_type(ws_ptr(v));
        item_shape(v, m, s);
        if (ws_array_count(ws_ptr(v))) mask |= pk_type_bit(t);
        if (memcmp(s, T, (size_t)m * 8))  // padded with its fill item
            mask |= pk_type_bit(ElementTypeInfoTable[t].flags & ETF_CHAR ? ET_CHAR8 : ET_BOOL);
    }
    int final_of[2 * STRUCT_MAX_RANK];
    bool reorder = mix_axes(orank, m, final_of);
    int zrank = orank + m;
    Word count = pk_shape_product(zrank, shape), icount = pk_shape_product(m, T);
    if (count == 0) {
        // The first item (or the prototype) gives the empty result its prototype.
        Word first = ws_array_data(ws_ptr(y.value))[0];
        ws_add_ref(first);
        pi_reg_set(REG_RARG, first);
        Word zshape[2 * STRUCT_MAX_RANK];
        for (int a = 0; a < zrank; a++) zshape[final_of[a]] = shape[a];
        reshape_to_shape(zrank, zshape, 0);
        pi_reg_set(REG_RARG, 0);
        root_drop(&y);
        return;
    }
    int type = pk_common_type(mask);
    LocalRoot z;
    roots_link(&z);
    mix_dst.elem_type = mix_dst.target_type = type;
    mix_dst.rank = zrank;
    mix_dst.count = count;
    memcpy(mix_dst.shape, shape, (size_t)zrank * 8);
    acc_new_result(&mix_dst, &z.value);
    if (type != ET_POINTER) {
        Word *zp = ws_ptr(z.value);
        memset(ws_array_data(zp), 0, (size_t)(-zp[0] - 3 - zrank) * 8);
    }
    int flag = 0;
    roots_link(&it);
    for (Word i = 0; i < n; i++) {
        it.value = ws_array_data(ws_ptr(y.value))[i];
        ws_add_ref(it.value);
        if (!pi_is_array(it.value)) wrap_reference(&it.value);
        Word s[STRUCT_MAX_RANK];
        item_shape(it.value, m, s);
        if (memcmp(s, T, (size_t)m * 8)) {  // padded to T with its own fill item
            uint64_t lengths[STRUCT_MAX_RANK];
            for (int j = 0; j < m; j++) lengths[j] = (uint64_t)T[j];
            reg_ctx.regs[REG_RARG] = RegSlot{it.value, 0, nullptr};
            it.value = 0;
            flag |= takedrop_core(0, (1u << m) - 1, lengths, 0, 2);
            it.value = reg_take(REG_RSLT);
        }
        mix_copy_item(&it, type, icount);
        slot_release(&it.value);
    }
    roots_unlink(&it);
    z.acc = nullptr;
    mix_split_result_set(z.value);
    roots_unlink(&z);
    root_drop(&y);
    if (reorder) mix_reorder(zrank, final_of);
    empty_proto_fixup(flag, mode);
}

// ---- Squad ----

// Squad's indices: a nested form of Larg, and the item of it for each axis (−1: elided).
static LocalRoot *squad_items;
static int squad_item_of[STRUCT_MAX_RANK];

static Word squad_fetch(int k) {
    int i = squad_item_of[k];
    return i < 0 ? 0 : ws_array_data(ws_ptr(squad_items->value))[i];
}

void squad_index(int) {
    Word l = Larg();
    if (!pi_is_array(l)) err_raise(EN_DOMAIN, 0, 0, INDEX_SOURCE, INDEX_LINE_KIND);
    if (ws_rank(ws_ptr(l)) > 1) err_raise(EN_RANK, 0, 0, INDEX_SOURCE, SQUAD_LINE_LEFT_RANK);
    Word n = ws_array_count(ws_ptr(l));
    int rank = rarg_rank();
    int32_t axes[STRUCT_MAX_RANK];
    if (axis_given()) {
        int k = axis_list_read(axes, (uint32_t)rank);
        if (k != n) err_raise(EN_LENGTH, 0, 0, INDEX_SOURCE, SQUAD_LINE_LENGTH);
    } else {
        if (n > rank) err_raise(EN_LENGTH, 0, 0, INDEX_SOURCE, SQUAD_LINE_LENGTH);
        for (int i = 0; i < n; i++) axes[i] = i;
    }
    for (int k = 0; k < rank; k++) squad_item_of[k] = -1;
    for (int i = 0; i < n; i++) {
        if (squad_item_of[axes[i]] >= 0)
            err_raise(EN_INDEX, DETAIL_REPEATED_AXIS, 0, INDEX_SOURCE, SQUAD_LINE_REPEATED);
        squad_item_of[axes[i]] = i;
    }
    if (rank == 0) {
        pi_reg_move(REG_RARG, REG_RSLT);
        return;
    }
    LocalRoot items;
    roots_link(&items, l);
    ws_add_ref(l);
    pk_make_nested(&items.value);
    squad_items = &items;
    index_core(&Rarg(), rank, squad_fetch);
    root_drop(&items);
}

void prim_squad() { squad_index(0); }

void prim_squad_monadic() { pi_reg_move(REG_RARG, REG_RSLT); }

// ---- Pick ----

// The ravel offset in the value v of the index array in the slot; RANK ERROR when its length
// does not fit v's rank (a scalar index picks from a vector), INDEX ERROR out of range.
static Word pick_offset(Word v, Word *slot) {
    Word *ix = ws_ptr(*slot);
    if (ws_kind(ix) != BK_SIMPLE || ws_rank(ix) > 1)
        err_raise(EN_DOMAIN, 0, 0, PICK_SOURCE, PICK_LINE_KIND);
    int vrank = pi_is_array(v) ? ws_rank(ws_ptr(v)) : 0;
    Word k = ws_array_count(ix);
    if (ws_rank(ix) == 0 ? vrank != 1 : k != vrank)
        err_raise(EN_RANK, 0, 0, PICK_SOURCE, PICK_LINE_RANK);
    if (k == 0) return 0;
    acc_open(&mix_split_pick_acc, slot, 0);
    acc_set_target(&mix_split_pick_acc, slot, ACC_INDEX64, 0);
    Word off = 0;
    int io = quad_io();
    for (Word a = 0; a < k; a++) {
        acc_next(&mix_split_pick_acc);
        int64_t x;
        memcpy(&x, mix_split_pick_acc.item, 8);
        Word len = ws_ptr(v)[3 + a];
        if (x < io || x - io >= len) err_raise(EN_INDEX, 0, 0, PICK_SOURCE, PICK_LINE_RANGE);
        off = off * len + (x - io);
    }
    return off;
}

void prim_pick() {
    Word l = Larg();
    if (!pi_is_array(l)) err_raise(EN_DOMAIN, 0, 0, PICK_SOURCE, PICK_LINE_KIND);
    Word *lp = ws_ptr(l);
    if (ws_rank(lp) > 1) err_raise(EN_RANK, 0, 0, PICK_SOURCE, PICK_LINE_LEFT_RANK);
    if (pi_kind(Rarg()) == BK_FOURSLOT) err_raise(EN_NONCE, 0, 0, PICK_SOURCE, PICK_LINE_SELECTIVE);
    LocalRoot cur, path, ix;
    mix_split_take_register(REG_RARG, &cur);
    roots_link(&path, l);
    ws_add_ref(l);
    Word r = cur.value;
    int rrank = pi_is_array(r) ? ws_rank(ws_ptr(r)) : 0;
    // A simple vector as long as the rank of a non-vector is one index vector.
    bool one = ws_kind(lp) == BK_SIMPLE && ws_rank(lp) == 1 && rrank != 1 &&
               ws_array_count(lp) == rrank && rrank > 0;
    if (!one) pk_make_nested(&path.value);
    Word levels = one ? 1 : ws_array_count(ws_ptr(path.value));
    roots_link(&ix);
    for (Word i = 0; i < levels; i++) {
        ix.value = one ? path.value : ws_array_data(ws_ptr(path.value))[i];
        ws_add_ref(ix.value);
        if (!pi_is_array(ix.value)) err_raise(EN_DOMAIN, 0, 0, PICK_SOURCE, PICK_LINE_KIND);
        Word off = pick_offset(cur.value, &ix.value);
        ix.acc = nullptr;
        slot_release(&ix.value);
        Word v = cur.value, next = 0;
        if (!pi_is_array(v)) {
            ws_add_ref(v);
            next = v;
        } else if (ws_kind(ws_ptr(v)) == BK_NESTED) {
            next = ws_array_data(ws_ptr(v))[off];
            ws_add_ref(next);
        } else if (ws_rank(ws_ptr(v)) == 0) {
            ws_add_ref(v);
            next = v;
        } else {
            pk_item_scalar(&next, ws_ptr(v), off);
        }
        slot_release(&cur.value);
        cur.value = next;
        // An item that stands for a value kept elsewhere (an external variable's) is that value.
        fsup_resolve(&cur.value, 0, 1);
    }
    roots_unlink(&ix);
    root_drop(&path);
    mix_split_result_set(cur.value);
    roots_unlink(&cur);
}

// ---- Tally each ----

void prim_tally_each() {
    Word r = Rarg();
    if (!pi_is_array(r)) {
        mix_split_result_set(ws_word(pk_int_scalar(1)));
        return;
    }
    Word *p = ws_ptr(r);
    int rank = ws_rank(p);
    Word n = ws_array_count(p);
    if (ws_kind(p) == BK_SIMPLE || n == 0) {
        Word *z = ws_alloc_array(ET_BOOL, rank, n);
        for (int a = 0; a < rank; a++) z[3 + a] = ws_ptr(Rarg())[3 + a];
        uint8_t *d = reinterpret_cast<uint8_t *>(ws_array_data(z));
        memset(d, 0, (size_t)(-z[0] - 3 - rank) * 8);
        memset(d, 0xFF, (size_t)(n / 8));
        if (n % 8) d[n / 8] = (uint8_t)(0xFF00 >> (n % 8));
        mix_split_result_set(ws_word(z));
        return;
    }
    Word max = 1;
    for (Word i = 0; i < n; i++) {
        Word v = ws_array_data(p)[i];
        if (pi_is_array(v) && ws_rank(ws_ptr(v)) && ws_ptr(v)[3] > max) max = ws_ptr(v)[3];
    }
    int type = max > INT32_MAX ? ET_INT64 : ET_INT32;
    Word *z = ws_alloc_array(type, rank, n);
    p = ws_ptr(Rarg());
    for (int a = 0; a < rank; a++) z[3 + a] = p[3 + a];
    memset(ws_array_data(z), 0, (size_t)(-z[0] - 3 - rank) * 8);
    for (Word i = 0; i < n; i++) {
        Word v = ws_array_data(p)[i];
        Word t = pi_is_array(v) && ws_rank(ws_ptr(v)) ? ws_ptr(v)[3] : 1;
        if (type == ET_INT32) reinterpret_cast<int32_t *>(ws_array_data(z))[i] = (int32_t)t;
        else ws_array_data(z)[i] = t;
    }
    pk_squeeze(z);
    mix_split_result_set(ws_word(z));
}

// ---- Ravel with an axis ----

void ravel_axis() {
    if (!pi_is_array(Rarg())) {
        if (!is_ns_ref(Rarg())) err_raise(EN_DOMAIN, 0, 0, "ravel", STRUCT_LINE_RAVEL_ARG);
        wrap_reference(&Rarg());
    }
    Word *p = ws_ptr(Rarg());
    int rank = ws_rank(p);
    Word shape[STRUCT_MAX_RANK + 1];
    Word count = ws_array_count(p);
    int zrank, at = rank;  // a new axis of length 1 goes before axis at
    double x;
    Word *a = ws_ptr(reg_ctx.regs[SF_REG_AXIS].value);
    bool empty = pi_is_array(ws_word(a)) && ws_array_count(a) == 0 && ws_rank(a) == 1;
    if (empty || axis_fraction(&x)) {
        if (empty) {
            slot_release(&reg_ctx.regs[SF_REG_AXIS].value);
        } else {
            double d = x - quad_io();
            if (d <= -1 || d >= rank)
                err_raise(EN_INDEX, DETAIL_INVALID_AXIS, 0, "ravel", RAVEL_LINE_AXIS);
            at = (int)std::ceil(d);
        }
        if (rank == STRUCT_MAX_RANK)
            err_raise(EN_LIMIT, DETAIL_RANK_LIMIT, 0, "ravel", RAVEL_LINE_LIMIT);
        zrank = rank + 1;
        for (int i = 0, j = 0; i < zrank; i++) shape[i] = i == at ? 1 : p[3 + j++];
    } else {
        int32_t K[STRUCT_MAX_RANK];
        int c = axis_list_read(K, (uint32_t)rank);
        for (int i = 1; i < c; i++)
            if (K[i] != K[i - 1] + 1)
                err_raise(EN_INDEX, DETAIL_INVALID_AXIS, 0, "ravel", RAVEL_LINE_AXIS);
        p = ws_ptr(Rarg());
        if (c == 0) {  // no axes: a trailing axis of length 1, as ,[⍬]
            if (rank == STRUCT_MAX_RANK)
                err_raise(EN_LIMIT, DETAIL_RANK_LIMIT, 0, "ravel", RAVEL_LINE_LIMIT);
            zrank = rank + 1;
            memcpy(shape, p + 3, (size_t)rank * 8);
            shape[rank] = 1;
        } else {
            zrank = rank - c + 1;
            memcpy(shape, p + 3, (size_t)K[0] * 8);
            shape[K[0]] = pk_shape_product(c, p + 3 + K[0]);
            memcpy(shape + K[0] + 1, p + 3 + K[0] + c, (size_t)(rank - K[0] - c) * 8);
        }
    }
    reshape_to_shape(zrank, shape, count);
}
