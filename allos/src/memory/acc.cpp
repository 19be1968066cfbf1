// Accessors: opening, choosing a target, allocating results, items as scalars, errors.
// The tables and the conversion rules behind them are in convert.cpp.
#include "memory/acc.h"

#include <cstring>

#include "core/parse.h"
#include "err.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/fsup.h"
#include "names/ns.h"

// Entry 7 of the interned constants (RootTable slot 8) is the blank character scalar.
static const int CONST_BLANK = 7;

// The accessor word beside a register's or a LocalRoot's value word.
static Accessor **slot_accessor(Word *slot) { return reinterpret_cast<Accessor **>(slot + 2); }

void acc_close(Word *slot) { *slot_accessor(slot) = nullptr; }

// Raises number with the accessor's detail while a line runs, else with 0.
void acc_error(uint32_t number, Accessor *acc) {
    // Detail codes name messages of a running line; outside one they mean nothing.
    bool line_runs = err_main_started && reg_ctx.regs[REG_LINE].value != 0;
    err_raise(number, line_runs ? acc->detail : 0, 0, ACC_SOURCE, ACC_LINE_ITEM);
}

void acc_domain_error(Accessor *acc) { acc_error(EN_DOMAIN, acc); }
void acc_nonce_error(Accessor *acc) { acc_error(EN_NONCE, acc); }

// NONCE ERROR for a run of items; an empty run passes.
void acc_nonce_if_any(Accessor *, Accessor *src, int64_t n) {
    if (n) acc_error(EN_NONCE, src);
}

// DOMAIN ERROR for a run of items; an empty run passes.
void acc_domain_if_any(Accessor *, Accessor *src, int64_t n) {
    if (n) acc_error(EN_DOMAIN, src);
}

void acc_next_none(Accessor *) {}

// Opens the array in the slot for reading; raises for anything else.
// The number a namespace reads as: given to the space the first time it is read, kept in the
// upper half of its flags word, so the same space always reads the same.
static int32_t space_number(Word *ns) {
    static uint32_t last;
    if (!(ns[NS_FLAGS] >> 32)) {
        if (++last == 0) last = 1;
        ns[NS_FLAGS] |= (Word)last << 32;
    }
    return (int32_t)(ns[NS_FLAGS] >> 32);
}

void acc_open(Accessor *acc, Word *slot, int32_t detail) {
    memset(acc->item, 0, 8);
    for (;;) {
        Word v = *slot;
        if ((uint64_t)v < SMALL_CODE_LIMIT) break;
        Word *p = ws_ptr(v);
        int kind = ws_kind(p);
        if (kind == BK_SIMPLE || kind == BK_NESTED) {
            *slot_accessor(slot) = acc;
            int rank = ws_rank(p);
            acc->elem_type = ws_elem_type(p);
            acc->rank = rank;
            acc->data = reinterpret_cast<uint8_t *>(ws_array_data(p));
            int64_t count = 1;
            for (int i = 0; i < rank; i++) {
                acc->shape[i] = p[3 + i];
                count *= p[3 + i];
            }
            acc->count = count;
            return;
        }
        if (kind != BK_INDIRECT) break;
        // An indirect value is replaced by what it stands for, to the end of a chain.
        Word sub = (p[2] >> 4) & 0xFFF;
        fsup_resolve(slot, 0, 1);
        if (*slot != v) continue;
        if (sub == 18) err_raise(EN_DOMAIN, 422, 0, ACC_SOURCE, ACC_LINE_INDIRECT);
        err_raise(99, detail, 0, ACC_SOURCE, ACC_LINE_INDIRECT);  // internal error
    }
    // A namespace reads as one int32 scalar naming it, for the primitives that take
    // references only.
    Word f = PFUNCTION();
    Word ns = ns_deref(*slot);
    if (!is_ns_ref(*slot) || !ns || f >= SMALL_CODE_LIMIT || f >= 256 || !NsArgTable[f])
        err_raise(EN_DOMAIN, detail, 0, ACC_SOURCE, ACC_LINE_OPEN);
    // The item lives in the accessor, not in the block: compaction must not shift it.
    acc->elem_type = ET_INT32;
    acc->rank = 0;
    acc->count = 1;
    acc->shape[14] = space_number(ws_ptr(ns));
    acc->data = reinterpret_cast<uint8_t *>(&acc->shape[14]);
}

// The blank of each character target; every other non-pointer target fills with zeros.
static const char32_t FillBlankTable[ACC_TARGETS] = {
    U' ', 0, 0, 0, 0, 0, 0, U' ', U' ', U' ', 0, 0, 0, 0, 0, 0, 0,
};

// The fill item of an empty source for the accessor's target.
static void fill_item(Accessor *acc, AccNextFn reader) {
    memset(acc->item, 0, sizeof acc->item);
    int target = acc->target_type;
    if (target != ET_POINTER) {
        char32_t blank = FillBlankTable[target];  // its low bytes at every width
        memcpy(acc->item, &blank, sizeof blank);
        return;
    }
    Word fill;
    if (acc->elem_type == ET_POINTER) {
        reader(acc);  // the prototype in the first data word
        return;
    }
    if (ElementTypeInfoTable[acc->elem_type].flags & ETF_CHAR) fill = acc_blank_scalar();
    else fill = reg_ctx.shared_scalars[0];
    memcpy(acc->item, &fill, sizeof fill);
}

// Chooses the reader and rewinds; a one-item source is converted here, once.
void acc_set_target(Accessor *acc, Word *slot, int32_t target, int32_t detail) {
    AccNextFn reader = ReaderTable[acc->elem_type][target];
    acc->bit_mask = 0x80;
    acc->target_type = target;
    acc->next.store(reader, std::memory_order_relaxed);
    acc->cursor = acc->data;
    acc->detail = detail;
    if (acc->count > 1) return;
    if (acc->count == 0) {
        fill_item(acc, reader);
    } else if (target == ET_POINTER && acc->elem_type != ET_POINTER && acc->rank == 0) {
        memcpy(acc->item, slot, sizeof(Word));  // a simple scalar is its own pointer item
    } else {
        reader(acc);  // converted (and checked) once, here
    }
    acc->next.store(acc_next_none, std::memory_order_relaxed);
}

// acc_open and acc_set_target with detail 0.
void acc_open_as(Accessor *acc, Word *slot, int32_t target) {
    acc_open(acc, slot, 0);
    acc_set_target(acc, slot, target, 0);
}

// acc_open and acc_set_target with the detail.
void acc_open_as_detail(Accessor *acc, Word *slot, int32_t target, int32_t detail) {
    acc_open(acc, slot, detail);
    acc_set_target(acc, slot, target, detail);
}

// Allocates the described result into the slot; answers its first item.
uint8_t *acc_new_result(Accessor *acc, Word *slot) {
    int type = acc->elem_type, rank = acc->rank;
    Word *p = ws_alloc_array(type, rank, acc->count);
    *slot = ws_word(p);
    acc->next.store(WriterTable[type][acc->target_type], std::memory_order_relaxed);
    acc->detail = 0;
    for (int i = 0; i < rank; i++) p[3 + i] = acc->shape[i];
    // The allocator leaves the count in a simple scalar's data word; a Boolean writer sets
    // only its one bit, and the bits beyond an array's items must stay zero.
    if (rank == 0 && type != ET_POINTER)
        memset(p + 3, 0, (size_t)(ws_array_words(type, 0, 1) - 3) * 8);
    *slot_accessor(slot) = acc;
    memset(acc->item, 0, 8);
    acc->data = acc->cursor = reinterpret_cast<uint8_t *>(ws_array_data(p));
    acc->bit_mask = 0x80;
    return acc->data;
}

// The shared Boolean scalar, counted; a new one when the workspace has none.
Word *acc_bool_scalar(int v) {
    Word shared = reg_ctx.shared_scalars[v != 0];
    if ((uint64_t)shared < SMALL_CODE_LIMIT) return pk_new_int_scalar(v != 0);
    ws_ptr(shared)[1]++;
    return ws_ptr(shared);
}

// The item is copied after the allocation, so it must not lie in the heap (blocks may move).
Word *acc_make_scalar(int type, const void *item) {
    // The block ws_alloc_array(type, 0, 1) makes, its data words cleared; a scalar's size
    // needs none of the general checks (one item: one data word, two for 128-bit items).
    const ElementTypeInfo &info = ElementTypeInfoTable[type];
    Word data = info.log2_bits > 6 ? Word(1) << (info.log2_bits - 6) : 1;
    Word *p = ws_alloc_aligned(3 + data, 0, info.align);
    p[1] = 1;
    p[2] = TypeWordTable[type][0];
    Word *d = p + 3;
    d[0] = 0;
    if (data > 1) d[1] = 0;
    const uint8_t *bytes = static_cast<const uint8_t *>(item);
    if (type == ET_BOOL) *reinterpret_cast<uint8_t *>(d) = bytes[0] ? 0x80 : 0;
    else memcpy(d, bytes, ElementTypeInfoTable[type].size);
    return p;
}

// The interned blank character scalar, uncounted, or 0.
Word acc_blank_scalar() {
    Word list = root_slot(8);
    if ((uint64_t)list < SMALL_CODE_LIMIT) return 0;
    Word *l = ws_ptr(list);
    if (ws_kind(l) != BK_PTRLIST || ((l[2] >> 4) & 0xFFF) <= CONST_BLANK) return 0;
    Word node = l[3 + CONST_BLANK];
    if ((uint64_t)node < SMALL_CODE_LIMIT) return 0;
    return ws_ptr(node)[5];  // an interned node holds its array in word 5
}

// Stores v in *out with one more reference.
static void give_counted(Word *out, Word v) {
    ws_add_ref(v);
    *out = v;
}

// Item i of a as a counted scalar in *out.
void pk_item_scalar(Word *out, Word *a, int64_t i) {
    if (!a) return;
    int kind = ws_kind(a);
    if (kind != BK_SIMPLE && kind != BK_NESTED) return give_counted(out, ws_word(a));
    Word *d = ws_array_data(a);
    int type = ws_elem_type(a);
    if (ws_rank(a) == 0) return give_counted(out, kind == BK_NESTED ? d[0] : ws_word(a));
    int64_t count = ws_array_count(a);
    if (count == 0) {
        Word proto = type == ET_POINTER ? d[0]
                   : ElementTypeInfoTable[type].flags & ETF_CHAR ? acc_blank_scalar()
                   : reg_ctx.shared_scalars[0];
        return give_counted(out, proto);
    }
    if (count == 1) i = 0;  // every axis is 1
    if (i < 0 || i >= count) err_raise(EN_INDEX, 0, 0, ACC_SOURCE, ACC_LINE_PICK);
    // Values are copied out before anything is allocated: the allocation may move a.
    const uint8_t *b = reinterpret_cast<const uint8_t *>(d);
    Word *s;
    switch (type) {
    case ET_BOOL: s = acc_bool_scalar(b[i >> 3] & (0x80 >> (i & 7))); break;
    case ET_INT8: s = pk_int_scalar(reinterpret_cast<const int8_t *>(b)[i]); break;
    case ET_INT16: s = pk_int_scalar(reinterpret_cast<const int16_t *>(b)[i]); break;
    case ET_INT32: s = pk_int_scalar(reinterpret_cast<const int32_t *>(b)[i]); break;
    case ET_INT64: s = pk_int64_scalar(reinterpret_cast<const int64_t *>(b)[i]); break;
    case ET_DOUBLE: {
        double x = reinterpret_cast<const double *>(b)[i];
        bool whole = x >= INT32_MIN && x <= INT32_MAX && x == (double)(int32_t)x;
        s = whole ? pk_int_scalar((int32_t)x) : pk_float_scalar(x);
        break;
    }
    case ET_POINTER: return give_counted(out, d[i]);
    case ET_CHAR8:
    case ET_CHAR16:
    case ET_CHAR32: {
        char32_t c = type == ET_CHAR8 ? b[i]
                   : type == ET_CHAR16 ? reinterpret_cast<const char16_t *>(b)[i]
                   : reinterpret_cast<const char32_t *>(b)[i];
        s = acc_make_scalar(c < 256 ? ET_CHAR8 : c < 65536 ? ET_CHAR16 : ET_CHAR32, &c);
        break;
    }
    case ET_CHARAV: {
        uint8_t c = b[i];
        s = acc_make_scalar(ET_CHARAV, &c);
        break;
    }
    case ET_COMPLEX:
    case ET_DEC128: {
        alignas(16) uint8_t v[16];
        memcpy(v, b + 16 * i, 16);
        s = acc_make_scalar(type, v);
        break;
    }
    default:  // ET_RATIONAL: no rule converts it
        err_raise(EN_NONCE, 0, 0, ACC_SOURCE, ACC_LINE_RATIONAL);
    }
    *out = ws_word(s);
}
