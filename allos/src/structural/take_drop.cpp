// Structural primitives, fourth file: take and drop (with and without an axis), their worker
// takedrop_core and its bit-group copy kernels.
//
// Plan:
// - Nothing changes: the argument is the result. A cut of the first axis from the front with
//   no fill, and every empty result, is a prefix reshape (reshape_to_shape).
// - A result that starts with the whole argument (every axis before the first one longer than
//   1 unchanged or made longer, at most one changed axis after) is one bulk copy and one bulk
//   fill; when the types agree, the argument is unshared and a free block follows it, its own
//   block grows in place (ws_grow_in_place) and only the fill is written.
// - Everything else runs a copy program: one TakeDropStep record per axis down to the
//   innermost changed axis. The innermost record copies whole runs over the unchanged axes
//   inside it; outer records loop, skip source items or write fill items.
// - Boolean rows that grow by fill bits and fit 64 bits after widening go through the row
//   widener instead of a copy and a fill per row: ⌊64/c⌋ rows per 8-byte load, bit deposit
//   and 8-byte store. The deposit is PDEP when the processor has BMI2, else the software
//   doubling network; both give the same bits (the tests run both).
// - The fill item is made before the result is allocated and parked in Wreg; the steps read
//   it through the fill accessor.
//
// Routines: prim_take_drop, takedrop_core (with an axis and in-place growth); the copy program
// (TakeDropStep, takedrop_step_…); the Boolean row widener (RowWidenPlan, takedrop_widen_plan,
// takedrop_widen_rows, takedrop_deposit_soft, bit_pdep64); takedrop_widen_bool_rows.
#include <immintrin.h>

#include <cstring>

#include "core/parseint.h"
#include "err.h"
#include "kernels/cpuid.h"
#include "memory/acc.h"
#include "memory/convert.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/ns.h"
#include "structural/struct.h"

Accessor takedrop_src, takedrop_dst, takedrop_fill;
RowWidenPlan takedrop_plan;

static Accessor take_drop_amount_acc;  // reads the left argument's amounts

__attribute__((target("bmi2"))) uint64_t bit_pdep64(uint64_t value, uint64_t mask) {
    return _pdep_u64(value, mask);
}


// ---- The steps ----

// The bit offset (0-7) of an accessor's cursor in Boolean data.
static int bit_offset(const Accessor *a) { return __builtin_clz((unsigned)a->bit_mask) - 24; }

// Moves an accessor's cursor n items on.
static void cursor_skip(Accessor *a, uint64_t n) {
    if (a->elem_type == ET_BOOL) {
        uint64_t pos = (uint64_t)bit_offset(a) + n;
        a->cursor += pos >> 3;
        a->bit_mask = (uint8_t)(0x80 >> (pos & 7));
        return;
    }
    a->cursor += n << ElementTypeInfoTable[a->elem_type].log2_bytes;
}

void takedrop_step_loop(TakeDropStep *s) {
    TakeDropStep *next = s + 1;
    for (uint64_t i = 0; i < s->count; i++) {
        next->first(next);
        next->second(next);
    }
}

void takedrop_step_copy(TakeDropStep *s) {
    BulkCopyTable[takedrop_src.elem_type][takedrop_dst.elem_type](&takedrop_dst, &takedrop_src,
                                                                  (int64_t)s->count);
}

void takedrop_step_fill(TakeDropStep *s) {
    BulkFillTable[takedrop_fill.target_type][takedrop_dst.elem_type](&takedrop_dst,
                                                                     &takedrop_fill,
                                                                     (int64_t)s->skip);
}

void takedrop_step_skip_source(TakeDropStep *s) { cursor_skip(&takedrop_src, s->skip); }

void takedrop_step_skip_target(TakeDropStep *s) { cursor_skip(&takedrop_dst, s->skip); }

// ---- Boolean rows widened by fill bits ----

// The hardware deposit under the plan's mask.
static uint64_t deposit_hard(uint64_t x) { return bit_pdep64(x, takedrop_plan.deposit_mask); }

uint64_t takedrop_deposit_soft(uint64_t x) {
    const RowWidenPlan &p = takedrop_plan;
    unsigned shift = p.steps ? p.fill_bits << (p.steps - 1) : 0;
    for (unsigned i = 0; i < p.steps; i++, shift >>= 1)
        x = (x & p.step_masks[i]) | ((x & ~p.step_masks[i]) << shift);
    return x << p.data_shift;
}

bool takedrop_widen_plan(const TakeDropStep *s) {
    uint64_t b = s->count, f = s->skip;
    if (f > 64 || b + f > 64) return false;
    unsigned c = (unsigned)(b + f), d = 64 / c;
    if (d * b >= 58) {
        if (d > 1) d--;
        else if (b != 58 && b != 60) return false;
    }
    RowWidenPlan &p = takedrop_plan;
    p.row_bits = c;
    p.rows_per_chunk = d;
    p.fill_bits = (unsigned)f;
    p.data_shift = s->first == takedrop_step_copy ? (unsigned)f : 0;
    if (cpu_features().leaf7_ebx & CPU7B_BMI2) {
        uint64_t ones = 0;  // a one at every multiple of c below 64
        for (unsigned k = 0; k < 64; k += c) ones |= (uint64_t)1 << k;
        uint64_t run = b == 64 ? ~(uint64_t)0 : ((uint64_t)1 << b) - 1;
        p.deposit_mask = (ones * run) << p.data_shift;
        p.deposit = deposit_hard;
        return true;
    }
    unsigned k = d == 1 ? 0 : 32 - (unsigned)__builtin_clz(d - 1);
    uint64_t F = 1;
    unsigned C = k ? c << (k - 1) : 0, W = k ? (unsigned)b << (k - 1) : 0;
    for (unsigned i = 0; i < k; i++) {
        p.step_masks[i] = F * ((uint64_t)1 << W) - F;
        F |= F << C;
        C >>= 1;
        W >>= 1;
    }
    p.steps = k;
    p.deposit = takedrop_deposit_soft;
    return true;
}

void takedrop_widen_rows(TakeDropStep *s) {
    const RowWidenPlan &p = takedrop_plan;
    uint64_t n = s->count;
    if (n == 0) return;
    unsigned c = p.row_bits, f = p.fill_bits, b = c - f;
    const uint8_t *src = takedrop_src.cursor;
    unsigned sb = (unsigned)bit_offset(&takedrop_src);
    uint8_t *dst = takedrop_dst.cursor;
    unsigned db = (unsigned)bit_offset(&takedrop_dst);
    if (db) *dst &= (uint8_t)(0xFF00 >> db);  // the partial byte keeps its bits before the cursor
    while (n) {
        unsigned r = n < p.rows_per_chunk ? (unsigned)n : p.rows_per_chunk;
        n -= r;
        unsigned h = r * b, g = r * c;
        // Load: 8 bytes ending at the chunk's last source byte, read big-endian.
        uint64_t x = 0;
        if (h) {
            unsigned end = sb + h;  // bits from the start of the first byte
            const uint8_t *last = src + (end - 1) / 8;
            uint64_t w;
            memcpy(&w, last - 7, 8);
            x = __builtin_bswap64(w) >> ((8 - end % 8) % 8);
            if (h < 64) x &= ((uint64_t)1 << h) - 1;
            src += end / 8;
            sb = end % 8;
        }
        uint64_t y = p.deposit(x);
        // Store: first into the partial byte, then whole bytes through one 8-byte window.
        unsigned left = g;
        if (db) {
            unsigned room = 8 - db, take = room < left ? room : left;
            unsigned bits = (unsigned)(y >> (left - take)) & ((1u << take) - 1);
            *dst |= (uint8_t)(bits << (room - take));
            left -= take;
            db += take;
            if (db == 8) {
                dst++;
                db = 0;
            }
        }
        if (left) {
            unsigned nbytes = (left + 7) / 8;
            uint64_t v = (left < 64 ? y & (((uint64_t)1 << left) - 1) : y) << (nbytes * 8 - left);
            uint8_t *start = dst + nbytes - 8;
            if (nbytes < 8) {
                uint64_t old;
                memcpy(&old, start, 8);
                uint64_t keep = ~(uint64_t)0 << (nbytes * 8);  // big-endian: the bytes before
                v |= __builtin_bswap64(old) & keep;
            }
            v = __builtin_bswap64(v);
            memcpy(start, &v, 8);
            dst += left / 8;
            db = left % 8;
        }
    }
    takedrop_src.cursor = const_cast<uint8_t *>(src);
    takedrop_src.bit_mask = (uint8_t)(0x80 >> sb);
    takedrop_dst.cursor = dst;
    takedrop_dst.bit_mask = (uint8_t)(0x80 >> db);
}

// ---- The worker ----

// Opens the source accessor on Rarg and the destination accessor on a new result of the type
// and shape in Rslt.
static void open_cursors(int type, int rank, const Word *shape, Word count) {
    acc_open(&takedrop_src, &Rarg(), 0);
    takedrop_src.cursor = takedrop_src.data;
    takedrop_src.bit_mask = 0x80;
    takedrop_dst.elem_type = takedrop_dst.target_type = type;
    takedrop_dst.rank = rank;
    takedrop_dst.count = count;
    memcpy(takedrop_dst.shape, shape, (size_t)rank * 8);
    slot_release(&Rslt());
    acc_new_result(&takedrop_dst, &Rslt());
    Word *z = ws_ptr(Rslt());
    if (type != ET_POINTER) {  // Boolean fill writes bits, and the tail must be zero
        memset(ws_array_data(z), 0, (size_t)(-z[0] - 3 - rank) * 8);
    }
}

// Points the fill accessor at the fill item in Wreg, as an item of the result's type.
static void open_fill(int type) {
    Word *w = &reg_ctx.regs[REG_WORK].value;
    if (!pi_is_array(*w)) {  // a reference is its own pointer item
        memset(takedrop_fill.item, 0, sizeof takedrop_fill.item);
        memcpy(takedrop_fill.item, w, sizeof(Word));
        takedrop_fill.elem_type = takedrop_fill.target_type = ET_POINTER;
        return;
    }
    acc_open(&takedrop_fill, w, 0);
    // A numeric fill is read as the result's type: the fill rules have no row from a Boolean
    // 0 into int64, while the readers widen it into every numeric type.
    int t = type == ET_POINTER || (ElementTypeInfoTable[type].flags & ETF_NUMERIC)
                ? type
                : ws_elem_type(ws_ptr(*w));
    acc_set_target(&takedrop_fill, w, t, 0);
}

// Clears the accessor words the run set.
static void close_cursors() {
    reg_ctx.regs[REG_RARG].acc = nullptr;
    reg_ctx.regs[REG_RSLT].acc = nullptr;
    reg_ctx.regs[REG_WORK].acc = nullptr;
}

// The prefix case grown in place: answers false when the block cannot grow.
static bool grow_in_place(int rank, const Word *shape, Word v, Word w) {
    Word *p = ws_ptr(Rarg());
    int type = ws_elem_type(p);
    if ((p[2] & TF_MAPPED) || !ws_in_heap(p) || p[1] != 1) return false;
    if (type == ET_POINTER && v == 0) return false;  // its slot 0 holds the prototype
    if (!ws_grow_in_place(p, type, rank, w)) return false;
    for (int i = 0; i < rank; i++) p[3 + i] = shape[i];
    uint8_t *d = reinterpret_cast<uint8_t *>(ws_array_data(p));
    uint8_t *end = reinterpret_cast<uint8_t *>(p - p[0]);
    if (type == ET_BOOL) {
        if (v % 8) d[v / 8] &= (uint8_t)(0xFF00 >> (v % 8));
        uint8_t *from = d + (v + 7) / 8;
        memset(from, 0, (size_t)(end - from));
    } else if (type != ET_POINTER) {
        uint8_t *from = d + (v << ElementTypeInfoTable[type].log2_bytes);
        memset(from, 0, (size_t)(end - from));
    }
    pi_reg_move(REG_RARG, REG_RSLT);
    takedrop_dst.elem_type = takedrop_dst.target_type = type;
    acc_open(&takedrop_dst, &Rslt(), 0);
    takedrop_dst.cursor = takedrop_dst.data;
    takedrop_dst.bit_mask = 0x80;
    cursor_skip(&takedrop_dst, (uint64_t)v);
    open_fill(type);
    TakeDropStep fill = {takedrop_step_fill, takedrop_step_fill, 0, (uint64_t)(w - v)};
    takedrop_step_fill(&fill);
    close_cursors();
    return true;
}

int takedrop_core(int mode, uint32_t mask, const uint64_t *lengths, uint32_t neg, int ext) {
    Word r = Rarg();
    int rank;
    if (pi_is_array(r)) rank = ws_rank(ws_ptr(r));
    else if (is_ns_ref(r)) rank = 0;
    else err_raise(EN_DOMAIN, 0, 0, TD_SOURCE, TD_LINE_RIGHT_KIND);
    int n = rank;
    if (mask >> rank) {
        if (ext == 0 || (ext == 1 && rank > 0)) err_raise(EN_RANK, 0, 0, TD_SOURCE, TD_LINE_RANK);
        n = __builtin_ctz(~mask);
        if (n < rank) n = rank;
    }
    if (n == 0) return reshape_to_shape(0, nullptr, 1);
    if (!pi_is_array(r)) {  // a reference is taken as a scalar holding it
        Word *s = ws_alloc_array(ET_POINTER, 0, 1);
        ws_array_data(s)[0] = Rarg();
        reg_ctx.regs[REG_RARG] = RegSlot{ws_word(s), 0, nullptr};
    }
    Word *p = ws_ptr(Rarg());
    Word E[STRUCT_MAX_RANK], L[STRUCT_MAX_RANK];
    uint32_t unit = 0, lengthen = 0;
    for (int i = 0; i < n; i++) {
        E[i] = i < n - rank ? 1 : p[3 + i - (n - rank)];
        if (E[i] == 1) unit |= 1u << i;
        L[i] = E[i];
        if (!(mask >> i & 1)) continue;
        uint64_t t = lengths[i];
        if (mode) {
            L[i] = t < (uint64_t)E[i] ? E[i] - (Word)t : 0;
        } else {
            if (t > (uint64_t)INT64_MAX) err_raise(EN_LIMIT, 0, 0, TD_SOURCE, TD_LINE_LIMIT);
            L[i] = (Word)t;
            if (L[i] > E[i]) lengthen |= 1u << i;
        }
        if (L[i] == E[i]) mask &= ~(1u << i);
    }
    uint32_t changed = mask;
    if (n == rank && changed == 0) {
        pi_reg_move(REG_RARG, REG_RSLT);
        return 0;
    }
    // The result's count; a product beyond 64 bits is LIMIT ERROR unless a length is 0.
    Word w = 1;
    for (int i = 0; i < n; i++)
        if (__builtin_mul_overflow(w, L[i], &w)) {
            w = -1;
            for (int j = 0; j < n; j++)
                if (L[j] == 0) w = 0;
            if (w) err_raise(EN_LIMIT, 0, 0, TD_SOURCE, TD_LINE_LIMIT);
            break;
        }
    uint32_t front = (mode ? ~neg : neg) & changed;
    if (w == 0 || ((changed & ~1u) == 0 && lengthen == 0 && front == 0))
        return reshape_to_shape(n, L, w);
    int type = ws_elem_type(p);
    Word v = ws_array_count(p);
    int k = 0;
    while (k < n && (unit >> k & 1)) k++;
    uint32_t from_k = k < 32 ? changed >> k : 0;
    bool prefix = front == 0 && (from_k == 0 || (from_k == 1 && (lengthen >> k & 1)));
    int flag = lengthen ? fill_prototype_park() : 0;
    if (prefix && n == rank && grow_in_place(n, L, v, w)) {
        slot_release(&reg_ctx.regs[REG_WORK].value);
        return flag;
    }
    open_cursors(type, n, L, w);
    if (lengthen) open_fill(type);
    if (prefix) {
        TakeDropStep steps[1] = {{takedrop_step_copy, takedrop_step_fill, (uint64_t)v,
                                  (uint64_t)(w - v)}};
        takedrop_step_copy(steps);
        if (w > v) takedrop_step_fill(steps);
    } else {
        // One record per axis down to the innermost changed one, i.
        TakeDropStep steps[STRUCT_MAX_RANK];
        int i = 31 - __builtin_clz(changed);
        uint64_t P = (uint64_t)pk_shape_product(n - 1 - i, L + i + 1), pn = P, po = P;
        bool widened = false;
        for (int j = i; j >= 0; j--) {
            TakeDropStep &s = steps[j];
            TakeDropFn other;
            if (lengthen >> j & 1) {
                s.count = (uint64_t)E[j];
                s.skip = (uint64_t)(L[j] - E[j]) * pn;
                other = takedrop_step_fill;
            } else {
                s.count = (uint64_t)L[j];
                s.skip = (uint64_t)(E[j] - L[j]) * po;
                other = takedrop_step_skip_source;
            }
            TakeDropFn inner = takedrop_step_loop;
            if (j == i) {
                inner = takedrop_step_copy;
                s.count *= P;
            } else if (j == i - 1 && widened) {
                inner = takedrop_widen_rows;
            }
            bool at_front = front >> j & 1;
            s.first = at_front ? other : inner;
            s.second = at_front ? inner : other;
            if (j == i && type == ET_BOOL && (lengthen >> i & 1) && s.count <= 64)
                widened = i > 0 && takedrop_widen_plan(&s);
            pn *= (uint64_t)L[j];
            po *= (uint64_t)E[j];
        }
        steps[0].first(steps);
        steps[0].second(steps);
    }
    close_cursors();
    slot_release(&reg_ctx.regs[REG_WORK].value);
    slot_release(&Rarg());
    // A shortened nested result may hold only simple scalars.
    if (changed != lengthen && type == ET_POINTER) pk_simplify(&Rslt());
    return flag;
}

// ---- The primitives ----

void prim_take_drop(int mode, int fixup) { prim_take_drop_from(mode, fixup, -1); }

void prim_take_drop_from(int mode, int fixup, int first_axis) {
    Word *slot = &Larg();
    if (!pi_is_array(*slot) || ws_kind(ws_ptr(*slot)) != BK_SIMPLE)
        err_raise(EN_DOMAIN, 0, 0, TD_SOURCE, TD_LINE_LEFT_KIND);
    Word *l = ws_ptr(*slot);
    if (ws_rank(l) > 1) err_raise(EN_RANK, 0, 0, TD_SOURCE, TD_LINE_LEFT_RANK);
    Word count = ws_array_count(l);
    int32_t axes[STRUCT_MAX_RANK];
    bool with_axis = first_axis >= 0 || axis_given();
    if (first_axis >= 0) {
        Word r = Rarg();
        int rank = pi_is_array(r) ? ws_rank(ws_ptr(r)) : 0;
        if (first_axis + count > rank) err_raise(EN_LENGTH, 0, 0, TD_SOURCE, TD_LINE_AXIS_LENGTH);
        for (int i = 0; i < count; i++) axes[i] = first_axis + i;
    } else if (with_axis) {
        Word r = Rarg();
        uint32_t rank = pi_is_array(r) ? (uint32_t)ws_rank(ws_ptr(r)) : 0;
        int k = axis_list_read(axes, rank);
        if (k != count) err_raise(EN_LENGTH, 0, 0, TD_SOURCE, TD_LINE_AXIS_LENGTH);
    } else {
        if (count > STRUCT_MAX_RANK)
            err_raise(EN_LIMIT, DETAIL_RANK_LIMIT, 0, TD_SOURCE, TD_LINE_LIMIT);
        for (int i = 0; i < count; i++) axes[i] = i;
    }
    uint64_t lengths[STRUCT_MAX_RANK] = {};
    uint32_t mask = 0, neg = 0;
    acc_open(&take_drop_amount_acc, slot, 0);
    if (count) acc_set_target(&take_drop_amount_acc, slot, ACC_SIGNED64, 0);
    for (Word i = 0; i < count; i++) {
        int k = axes[i];
        if (mask >> k & 1)
            err_raise(EN_INDEX, DETAIL_REPEATED_AXIS, 0, TD_SOURCE, TD_LINE_AXIS_REPEATED);
        acc_next(&take_drop_amount_acc);
        int64_t a;
        memcpy(&a, take_drop_amount_acc.item, 8);
        lengths[k] = a < 0 ? 0 - (uint64_t)a : (uint64_t)a;
        mask |= 1u << k;
        if (a < 0) neg |= 1u << k;
    }
    reg_ctx.regs[REG_LARG].acc = nullptr;
    // Selective assignment through take and drop comes with its records.
    if (pi_kind(Rarg()) == BK_FOURSLOT) err_raise(EN_NONCE, 0, 0, TD_SOURCE, TD_LINE_SELECTIVE);
    int flag = takedrop_core(mode, mask, lengths, neg, with_axis ? 0 : 1);
    empty_proto_fixup(flag, fixup);
}

void prim_take() { prim_take_drop(0, 2); }

void prim_drop() { prim_take_drop(1, 2); }

void takedrop_widen_bool_rows(Word rows, Word width, Word new_width) {
    if (width == new_width) return;
    Word total = (Word)mul_checked((uint64_t)rows, (uint64_t)new_width);
    open_cursors(ET_BOOL, 1, &total, total);
    TakeDropStep steps[2] = {{takedrop_step_loop, takedrop_step_skip_target, (uint64_t)rows, 0},
                             {takedrop_step_copy, takedrop_step_skip_target, (uint64_t)width,
                              (uint64_t)(new_width - width)}};
    if (new_width - width <= 64 && width <= 64 && takedrop_widen_plan(&steps[1])) {
        takedrop_widen_rows(steps);
    } else {
        for (Word i = 0; i < rows; i++) {
            takedrop_step_copy(&steps[1]);
            takedrop_step_skip_target(&steps[1]);
        }
    }
    close_cursors();
    pi_reg_move(REG_RSLT, REG_RARG);
}
