// The at operator (@, code 93): (f@g)Y is Y with the items g selects replaced by f, or by what
// f makes of them; X(f@g)Y gives f X as its left argument.
//
// Plan:
//  - The right operand selects. An integer scalar or vector selects major cells; a nested
//    array holds index vectors of one index per axis, each selecting one item, or (in a
//    nested Y) reaching: each of its items chooses within the item chosen so far, and the
//    deeper part of the path is kept beside the position in Y; a function g
//    gives a Boolean mask g Y whose 1s select items in ravel order. Every selection becomes a
//    list of ravel positions and the selection's shape.
//  - An array left operand is the replacement; a function f is applied once, to the selected
//    items gathered into an array of the selection's shape. The replacement has that shape or
//    is a single item.
//  - The result is a copy of Y in the common type of Y and the replacement, the replacement's
//    items stored at the positions in order (the last of repeated positions wins). Y itself is
//    never written, so an error anywhere leaves it as it was.
//  - A function operand that is not a primitive runs through the main loop: a 10-word frame
//    (node, selection, right, left; the resume state) keeps everything between the steps, and
//    the positions are worked out again from it after each application.
//
// The entry is at_apply (a 10-word frame across f and g).
#include <cstring>
#include <vector>

#include "operators/op.h"

#include "core/parseint.h"
#include "memory/pockutil.h"
#include "memory/util.h"
#include "structural/struct.h"

// Words of the at frame: the selection (an index array, or g's mask) in word 6.
enum AtWord { AW_SELECTION = 6, AW_STATE = 9 };
const int OP_AT_WORDS = 10, OP_AT_SLOTS = 4;
// Resume states: g applied to Y; f applied to the selected items.
const Word AT_MASK = 1, AT_APPLYING = 2;
// Details of the at operator's errors.
const int32_t AT_DETAIL_NO_RESULT = 71, AT_DETAIL_NOT_BOOLEAN = 72, AT_DETAIL_MASK_RANK = 73,
              AT_DETAIL_MASK_LENGTH = 74, AT_DETAIL_LEFT = 75, AT_DETAIL_INDEX_RANK = 77;

static Accessor at_acc;  // reads the replacement

// The selection's ravel positions in Y and its shape.
struct AtSelection {
    std::vector<int64_t> pos;
    std::vector<std::vector<int64_t>> deep;  // per position, the 0-based path below it (reach)
    int rank;
    Word shape[STRUCT_MAX_RANK];
};

// Reads the simple array v as integers into out; DOMAIN ERROR for anything else.
static void at_read_ints(Word v, std::vector<int64_t> *out) {
    Word *p = ws_ptr(v);
    out->resize((size_t)ws_array_count(p));
    if (!out->empty() && !(ElementTypeInfoTable[ws_elem_type(p)].flags & ETF_NUMERIC))
        err_raise(EN_DOMAIN, 0, 0, AT_SOURCE, AT_LINE_INDEX);
    index_read_ints(v, out->data());
}

// An index minus ⎕IO, checked against an axis of length len.
static int64_t at_index(int64_t i, int io, Word len) {
    i -= io;
    if (i < 0 || i >= len) err_raise(EN_INDEX, 0, 0, AT_SOURCE, AT_LINE_INDEX);
    return i;
}

// Whether an item of the nested index ip is not one index per axis of a Y of rank yr.
static bool at_reaches(Word *ip, int yr) {
    for (Word k = 0; k < ws_array_count(ip); k++) {
        Word item = ws_array_data(ip)[k];
        if (!pi_is_array(item)) return yr != 1;
        Word *q = ws_ptr(item);
        if (ws_kind(q) != BK_SIMPLE || ws_rank(q) > 1 || ws_array_count(q) != (Word)yr) return true;
    }
    return false;
}

// The selection through the paths the items of the index reach, as choose and reach indexing
// make them (their errors included).
static void at_select_paths(AtSelection *s) {
    Word *f = pi_top_frame();
    LocalRoot paths;
    roots_link(&paths, index_item_paths(f[OPF_RIGHT], f[AW_SELECTION]));
    Word *pp = ws_ptr(paths.value);
    for (Word k = 0; k < ws_array_count(pp); k++) {
        Word *path = ws_ptr(ws_array_data(pp)[k]);
        const int64_t *d = reinterpret_cast<const int64_t *>(ws_array_data(path));
        Word depth = ws_array_count(path);
        s->pos.push_back(d[0] - 1);
        std::vector<int64_t> below;
        for (Word i = 1; i < depth; i++) below.push_back(d[i] - 1);
        s->deep.push_back(std::move(below));
    }
    slot_release(&paths.value);
    roots_unlink(&paths);
}

// Whether selected item j lies below an item of Y.
static bool at_is_deep(const AtSelection &s, Word j) { return !s.deep.empty() && !s.deep[(size_t)j].empty(); }

// The selection of the top frame's selection word (an index array, or g's mask when mask).
static void at_select(AtSelection *s, bool mask) {
    Word *f = pi_top_frame();
    Word sel = f[AW_SELECTION], y = f[OPF_RIGHT];
    Word *yp = ws_ptr(y);
    int yr = ws_rank(yp);
    int io = quad_io();
    s->pos.clear();
    if (mask) {
        if (!pi_is_array(sel))
            err_raise(EN_VALUE, AT_DETAIL_NO_RESULT, 0, AT_SOURCE, AT_LINE_MASK);
        Word *m = ws_ptr(sel);
        if (ws_kind(m) != BK_SIMPLE || !(ElementTypeInfoTable[ws_elem_type(m)].flags & ETF_NUMERIC))
            err_raise(EN_DOMAIN, AT_DETAIL_NOT_BOOLEAN, 0, AT_SOURCE, AT_LINE_MASK);
        if (ws_rank(m) != yr) err_raise(EN_RANK, AT_DETAIL_MASK_RANK, 0, AT_SOURCE, AT_LINE_MASK);
        for (int j = 0; j < yr; j++)
            if (m[3 + j] != yp[3 + j])
                err_raise(EN_LENGTH, AT_DETAIL_MASK_LENGTH, 0, AT_SOURCE, AT_LINE_MASK);
        std::vector<int64_t> bits;
        int type = ws_elem_type(m);
        if (type == ET_DOUBLE || type == ET_DEC128 || type == ET_COMPLEX)
            err_raise(EN_DOMAIN, AT_DETAIL_NOT_BOOLEAN, 0, AT_SOURCE, AT_LINE_MASK);
        at_read_ints(sel, &bits);
        for (size_t i = 0; i < bits.size(); i++) {
            if (bits[i] != 0 && bits[i] != 1)
                err_raise(EN_DOMAIN, AT_DETAIL_NOT_BOOLEAN, 0, AT_SOURCE, AT_LINE_MASK);
            if (bits[i]) s->pos.push_back((int64_t)i);
        }
        s->rank = 1;
        s->shape[0] = (Word)s->pos.size();
        return;
    }
    Word *ip = ws_ptr(sel);
    s->deep.clear();
    if (ws_kind(ip) == BK_NESTED) {
        // Index vectors, one item each.
        s->rank = ws_rank(ip);
        memcpy(s->shape, ip + 3, (size_t)s->rank * 8);
        Word n = ws_array_count(ip);
        if (ws_kind(yp) == BK_NESTED && at_reaches(ip, yr)) return at_select_paths(s);
        std::vector<int64_t> iv;
        for (Word k = 0; k < n; k++) {
            Word item = ws_array_data(ws_ptr(f[AW_SELECTION]))[k];
            if (!pi_is_array(item) || ws_kind(ws_ptr(item)) != BK_SIMPLE)
                err_raise(EN_DOMAIN, 0, 0, AT_SOURCE, AT_LINE_INDEX);
            if (ws_rank(ws_ptr(item)) > 1) err_raise(EN_RANK, 0, 0, AT_SOURCE, AT_LINE_INDEX);
            if (ws_array_count(ws_ptr(item)) != yr)
                err_raise(EN_LENGTH, 0, 0, AT_SOURCE, AT_LINE_INDEX);
            at_read_ints(item, &iv);
            f = pi_top_frame();
            yp = ws_ptr(f[OPF_RIGHT]);
            int64_t at = 0;
            for (int j = 0; j < yr; j++)
                at = at * yp[3 + j] + at_index(iv[(size_t)j], io, yp[3 + j]);
            s->pos.push_back(at);
        }
        return;
    }
    // Major cells.
    if (ws_rank(ip) > 1) err_raise(EN_RANK, AT_DETAIL_INDEX_RANK, 0, AT_SOURCE, AT_LINE_INDEX);
    if (yr == 0) err_raise(EN_RANK, 0, 0, AT_SOURCE, AT_LINE_INDEX);
    std::vector<int64_t> iv;
    at_read_ints(sel, &iv);
    yp = ws_ptr(pi_top_frame()[OPF_RIGHT]);
    Word cell = pk_shape_product(yr - 1, yp + 4);
    s->rank = ws_rank(ip) + yr - 1;
    if (s->rank > STRUCT_MAX_RANK)
        err_raise(EN_LIMIT, DETAIL_RANK_LIMIT, 0, AT_SOURCE, AT_LINE_INDEX);
    if (ws_rank(ip)) s->shape[0] = (Word)iv.size();
    memcpy(s->shape + ws_rank(ip), yp + 4, (size_t)(yr - 1) * 8);
    s->pos.reserve(iv.size() * (size_t)cell);
    for (int64_t i : iv) {
        int64_t first = at_index(i, io, yp[3]) * cell;
        for (Word c = 0; c < cell; c++) s->pos.push_back(first + c);
    }
}

// Item i of the simple or nested array p copied to item j of q (same element type).
static void at_copy_item(Word *q, Word j, Word *p, Word i) {
    int type = ws_elem_type(p);
    uint8_t *src = reinterpret_cast<uint8_t *>(ws_array_data(p));
    uint8_t *dst = reinterpret_cast<uint8_t *>(ws_array_data(q));
    if (type == ET_BOOL) {
        uint8_t bit = (uint8_t)(0x80 >> (j % 8));
        if (src[i / 8] & (0x80 >> (i % 8))) dst[j / 8] |= bit;
        else dst[j / 8] &= (uint8_t)~bit;
        return;
    }
    if (type == ET_POINTER) {
        Word v = ws_array_data(p)[i];
        ws_add_ref(v);
        slot_release(&ws_array_data(q)[j]);
        ws_array_data(q)[j] = v;
        return;
    }
    size_t size = ElementTypeInfoTable[type].size;
    memcpy(dst + j * size, src + i * size, size);
}

// Rarg ← the selected items of Y in an array of the selection's shape.
static void at_gather(const AtSelection &s) {
    Word y = pi_top_frame()[OPF_RIGHT];
    Word n = (Word)s.pos.size();
    if (n == 0) {
        ws_add_ref(y);
        pi_reg_set(REG_RARG, y);
        reshape_to_shape(s.rank, s.shape, 0);
        sf_reg_drop(REG_RARG);
        pi_reg_move(REG_RSLT, REG_RARG);
        return;
    }
    Word *q = ws_alloc_array(ws_elem_type(ws_ptr(y)), s.rank, n);
    memcpy(q + 3, s.shape, (size_t)s.rank * 8);
    if (s.deep.empty()) {
        Word *p = ws_ptr(pi_top_frame()[OPF_RIGHT]);  // the allocation may have moved it
        for (Word j = 0; j < n; j++) at_copy_item(q, j, p, s.pos[(size_t)j]);
        pi_reg_set(REG_RARG, ws_word(q));
        return;
    }
    // Reaching: Y is nested; every item is read down its path (reading may move blocks).
    for (Word j = 0; j < n; j++) ws_array_data(q)[j] = 0;
    LocalRoot z;
    roots_link(&z, ws_word(q));
    for (Word j = 0; j < n; j++) {
        Word item = 0;
        pk_item_scalar(&item, ws_ptr(pi_top_frame()[OPF_RIGHT]), s.pos[(size_t)j]);
        for (int64_t at : s.deep[(size_t)j]) {
            Word next = 0;
            pk_item_scalar(&next, ws_ptr(item), at);
            slot_release(&item);
            item = next;
        }
        ws_array_data(ws_ptr(z.value))[j] = item;
    }
    roots_unlink(&z);
    pi_reg_set(REG_RARG, z.value);
    pk_simplify(&Rarg());
}

// item (a reference, consumed) with the item at the 0-based path replaced by value (consumed):
// a new array, item itself never written.
static Word at_put_deep(Word item, const int64_t *path, size_t len, Word *value) {
    if (!len) {
        slot_release(&item);
        Word v = *value;
        *value = 0;
        return v;
    }
    LocalRoot it, sub;
    roots_link(&it, item);
    roots_link(&sub, 0);
    pk_item_scalar(&sub.value, ws_ptr(it.value), path[0]);
    Word below = sub.value;  // the call below holds it from here
    sub.value = 0;
    sub.value = at_put_deep(below, path + 1, len - 1, value);
    int type = pk_common_type(pk_type_bit(ws_elem_type(ws_ptr(it.value))) |
                              pk_type_bit(ws_kind(ws_ptr(sub.value)) == BK_SIMPLE ? ws_elem_type(ws_ptr(sub.value))
                                                                                  : ET_POINTER));
    pk_convert_copy(&it.value, type);
    if (type == ET_POINTER) {
        Word *q = ws_ptr(it.value);
        slot_release(&ws_array_data(q)[path[0]]);
        ws_array_data(q)[path[0]] = sub.value;
        sub.value = 0;
        pk_simplify(&it.value);
    } else {
        pk_convert_copy(&sub.value, type);
        at_copy_item(ws_ptr(it.value), path[0], ws_ptr(sub.value), 0);
        slot_release(&sub.value);
    }
    roots_unlink(&sub);
    roots_unlink(&it);
    return it.value;
}

// Rslt ← Y with the replacement in slot v stored at the selection's positions.
static void at_merge(const AtSelection &s, Word *v) {
    Word n = (Word)s.pos.size();
    Word *vp = pi_is_array(*v) ? ws_ptr(*v) : nullptr;
    if (!vp) err_raise(EN_DOMAIN, 0, 0, AT_SOURCE, AT_LINE_REPLACE);
    if (ws_array_count(vp) != 1) {
        if (ws_rank(vp) != s.rank) err_raise(EN_RANK, 0, 0, AT_SOURCE, AT_LINE_REPLACE);
        for (int j = 0; j < s.rank; j++)
            if (vp[3 + j] != s.shape[j]) err_raise(EN_LENGTH, 0, 0, AT_SOURCE, AT_LINE_REPLACE);
    }
    Word y = pi_top_frame()[OPF_RIGHT];
    int type = ws_elem_type(ws_ptr(y));
    if (n) type = pk_common_type(pk_type_bit(type) | pk_type_bit(ws_elem_type(vp)));
    LocalRoot r;
    roots_link(&r, y);
    ws_add_ref(y);
    pk_convert_copy(&r.value, type);  // a private copy: Y is never written
    if (n) {
        acc_open(&at_acc, v, 0);
        acc_set_target(&at_acc, v, type, 0);
        size_t size = ElementTypeInfoTable[type].size;
        for (Word j = 0; j < n; j++) {
            acc_next(&at_acc);
            if (at_is_deep(s, j)) continue;  // below, once the accessor is done
            Word *q = ws_ptr(r.value);
            int64_t at = s.pos[(size_t)j];
            uint8_t *d = reinterpret_cast<uint8_t *>(ws_array_data(q));
            if (type == ET_BOOL) {
                uint8_t bit = (uint8_t)(0x80 >> (at % 8));
                if (at_acc.item[0]) d[at / 8] |= bit;
                else d[at / 8] &= (uint8_t)~bit;
            } else if (type == ET_POINTER) {
                Word item = *acc_item_slot(&at_acc);
                ws_add_ref(item);
                slot_release(&ws_array_data(q)[at]);
                ws_array_data(q)[at] = item;
            } else {
                memcpy(d + (size_t)at * size, at_acc.item, size);
            }
        }
        for (Word j = 0; j < n; j++) {
            if (!at_is_deep(s, j)) continue;
            // Y is nested, so the copy is too: its item is replaced by a copy with the change.
            LocalRoot value;
            roots_link(&value, 0);
            pk_item_scalar(&value.value, ws_ptr(*v), ws_array_count(ws_ptr(*v)) == 1 ? 0 : (int64_t)j);
            Word old = 0;
            pk_item_scalar(&old, ws_ptr(r.value), s.pos[(size_t)j]);
            const std::vector<int64_t> &below = s.deep[(size_t)j];
            Word item = at_put_deep(old, below.data(), below.size(), &value.value);
            roots_unlink(&value);
            Word *q = ws_ptr(r.value);
            slot_release(&ws_array_data(q)[s.pos[(size_t)j]]);
            ws_array_data(q)[s.pos[(size_t)j]] = item;
        }
    }
    pi_reg_set(REG_RSLT, r.value);
    roots_unlink(&r);
    if (type == ET_POINTER) pk_simplify(&Rslt());
}

// The last step: the replacement in Rslt (f's result, or f itself) merged; the frame goes.
static void at_finish(bool mask) {
    AtSelection s;
    at_select(&s, mask);
    LocalRoot v;
    roots_link(&v, reg_take(REG_RSLT));
    if (!v.value) err_raise(EN_VALUE, 0, 0, AT_SOURCE, AT_LINE_REPLACE);
    at_merge(s, &v.value);
    v.acc = nullptr;
    slot_release(&v.value);
    roots_unlink(&v);
    frame_pop();
}

// PFUNCTION ← operand w of the node in the top frame, applied to the registers.
static void at_apply_operand(int w, Word state) {
    Word *f = pi_top_frame();
    f[AW_STATE] = state;
    op_apply_operand(ws_ptr(f[OPF_NODE])[w]);
}

// With the selection known: the replacement, applying f when it is a function.
static void at_replace(bool mask) {
    Word *f = pi_top_frame();
    Word fn = ws_ptr(f[OPF_NODE])[FNN_LEFT];
    if (operand_is_array(fn, 0)) {
        ws_add_ref(fn);
        pi_reg_set(REG_RSLT, fn);
        return at_finish(mask);
    }
    {
        // The positions go before f runs: a function that is not a primitive leaves this
        // frame through the main loop, past any destructor.
        AtSelection s;
        at_select(&s, mask);
        sf_reg_drop(REG_LARG);
        at_gather(s);
    }
    f = pi_top_frame();
    if (f[OPF_LEFT]) {
        ws_add_ref(f[OPF_LEFT]);
        pi_reg_set(REG_LARG, f[OPF_LEFT]);
    }
    at_apply_operand(FNN_LEFT, mask ? AT_MASK | AT_APPLYING : AT_APPLYING);
    at_finish(mask);
}

// g's mask in Rslt becomes the selection.
static void at_take_mask() {
    sf_reg_drop(REG_LARG);
    sf_reg_drop(REG_RARG);
    Word *f = pi_top_frame();
    slot_release(&f[AW_SELECTION]);
    pi_top_frame()[AW_SELECTION] = reg_take(REG_RSLT);
    at_replace(true);
}

void at_apply(int resume) {
    if (resume) {
        Word state = pi_top_frame()[AW_STATE];
        if (state & AT_APPLYING) return at_finish(state & AT_MASK);
        return at_take_mask();
    }
    Word *node = ws_ptr(PFUNCTION());
    Word fn = node[FNN_LEFT], g = node[FNN_RIGHT];
    bool f_array = operand_is_array(fn, 0), g_array = operand_is_array(g, 0);
    if (Larg() && f_array) err_raise(EN_SYNTAX, AT_DETAIL_LEFT, 0, AT_SOURCE, AT_LINE_LEFT);
    if (!pi_is_array(Rarg())) err_raise(EN_DOMAIN, 0, 0, AT_SOURCE, AT_LINE_RIGHT);
    Word *f = frame_push(TK_AT, op_frame_body(OP_AT_WORDS), OP_AT_SLOTS);
    f[OPF_NODE] = PFUNCTION();
    PFUNCTION() = 0;
    f[OPF_RIGHT] = reg_take(REG_RARG);
    f[OPF_LEFT] = reg_take(REG_LARG);
    if (g_array) {
        g = ws_ptr(f[OPF_NODE])[FNN_RIGHT];  // read again: the frame's allocation may move it
        ws_add_ref(g);
        f[AW_SELECTION] = g;
        return at_replace(false);
    }
    ws_add_ref(f[OPF_RIGHT]);
    pi_reg_set(REG_RARG, f[OPF_RIGHT]);
    at_apply_operand(FNN_RIGHT, AT_MASK);
    at_take_mask();
}
