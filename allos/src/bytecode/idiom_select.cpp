// First, last and selection idioms: ⊃⌽ ↑⌽ ⊃⌽, ↑⌽, (the last item), ⊣/ ⊢/ ⊣⌿ ⊢⌿ (the first or
// last item of each row, the first or last major cell), ⊃∘⍴¨ ↑∘⍴¨ (first axis lengths) and
// ⊃¨⊂ (indexing by each item).
//
// Plan: the monadic forms copy the wanted items straight out of the argument: no reversed
// array, no reduction, no enclosure. Which of ⊃ and ↑ means first follows ⎕ML. A left
// argument, a glyph that means mix and a nested argument of the reductions run the phrase
// itself. X⊃¨⊂Y with a simple non-empty X and a vector Y is Y[X] by the indexing core; any other
// ⊃¨⊂ runs the phrase.
//
// The last item is idh_last_item.
#include <cstring>
#include <utility>

#include "bytecode/idiom_eval.h"
#include "core/parseint.h"
#include "memory/acc.h"
#include "memory/bits.h"
#include "memory/pockutil.h"
#include "names/ns.h"
#include "structural/struct.h"

// A new scalar of the simple array p's type holding its item i.
static Word item_scalar(Word *p, Word i) {
    int t = ws_elem_type(p);
    const uint8_t *d = reinterpret_cast<const uint8_t *>(ws_array_data(p));
    if (t == ET_BOOL) return reg_ctx.shared_scalars[(d[i / 8] >> (7 - i % 8)) & 1];
    int size = ElementTypeInfoTable[t].size;
    if (size != 1 && size != 2 && size != 4 && size != 8 && size != 16)
        idiom_error(99, IDL_LAST_ITEM);
    Word *z = idiom_new_array(t, 0, 1);
    d = reinterpret_cast<const uint8_t *>(ws_array_data(ws_ptr(Rarg())));
    memcpy(ws_array_data(z), d + (size_t)i * size, (size_t)size);
    return ws_word(z);
}

int idh_last_item(int check) {
    if (check) return idiom_standard_test();
    int n = (int)(PFUNCTION() - 256);
    bool disclose = n == 11 || n == 13, ravel = n >= 13;
    bool first = disclose == idiom_disclose_is_first();
    Word y = Rarg();
    if (!Larg() && first && idiom_is_array(y)) {
        Word *p = ws_ptr(y);
        Word count = ws_array_count(p);
        int r = ws_rank(p);
        Word pos = ravel ? count - 1 : r ? p[2 + r] - 1 : 0;
        if (ws_kind(p) == BK_NESTED) {
            Word v = ws_array_data(p)[count ? pos : 0];
            if (pi_kind(v) != BK_INDIRECT) {
                idiom_give(v);
                return 0;
            }
        } else if (count == 0) {
            Word blank = acc_blank_scalar();
            idiom_give(ElementTypeInfoTable[ws_elem_type(p)].flags & ETF_CHAR && blank
                           ? blank : reg_ctx.shared_scalars[0]);
            return 0;
        } else if (r == 0) {
            pi_reg_move(REG_RARG, REG_RSLT);
            return 0;
        } else {
            Word v = item_scalar(p, pos);
            if (v == reg_ctx.shared_scalars[0] || v == reg_ctx.shared_scalars[1]) idiom_give(v);
            else pi_reg_set(REG_RSLT, v);
            return 0;
        }
    }
    const uint8_t codes[3] = {(uint8_t)(disclose ? TK_DISCLOSE : TK_UP_ARROW), TK_ROTATE, TK_COMMA};
    idiom_chain(codes, ravel ? 3 : 2, 0);
    return 0;
}

int idh_row_select(int check) {
    if (check) return idiom_check_derived();
    int n = (int)(PFUNCTION() - 256);
    bool last = n == 53 || n == 55, rows = n <= 53;
    Word y = Rarg();
    if (Larg() || pi_kind(y) != BK_SIMPLE || ws_rank(ws_ptr(y)) == 0)
        idiom_derived(last ? TK_RIGHT : TK_LEFT, rows ? TK_SLASH : TK_SLASH_BAR);
    Word *p = ws_ptr(y);
    int r = ws_rank(p), t = ws_elem_type(p);
    Word axis = rows ? p[2 + r] : p[3];
    if (axis == 0) idiom_error(EN_DOMAIN, rows ? IDL_REDUCE_LAST : IDL_REDUCE_FIRST);
    Word count = ws_array_count(p) / axis;  // the result's items
    Word dims[15];
    memcpy(dims, rows ? p + 3 : p + 4, (size_t)(r - 1) * 8);
    Word *z = idiom_new_array(t, r - 1, count);
    memcpy(z + 3, dims, (size_t)(r - 1) * 8);
    p = ws_ptr(Rarg());
    const uint8_t *src = reinterpret_cast<const uint8_t *>(ws_array_data(p));
    uint8_t *dst = reinterpret_cast<uint8_t *>(ws_array_data(z));
    // The item of the result k is item at(k) of Y.
    Word step = rows ? axis : 1, start = !last ? 0 : rows ? axis - 1 : (axis - 1) * count;
    if (t == ET_BOOL) {
        memset(dst, 0, (size_t)(count + 7) / 8);
        for (Word k = 0; k < count; k++) {
            Word at = start + k * step;
            if (src[at / 8] & (0x80 >> (at % 8))) dst[k / 8] |= (uint8_t)(0x80 >> (k % 8));
        }
    } else {
        int size = ElementTypeInfoTable[t].size;
        if (!rows || step == 1) memcpy(dst, src + (size_t)start * size, (size_t)count * size);
        else
            for (Word k = 0; k < count; k++)
                memcpy(dst + (size_t)k * size, src + (size_t)(start + k * step) * size, (size_t)size);
    }
    pi_reg_set(REG_RSLT, ws_word(z));
    return 0;
}

int idh_first_lengths(int check) {
    if (check) return idiom_check_derived();
    bool disclose = PFUNCTION() == 256 + 40;
    Word y = Rarg();
    if (!Larg() && disclose == idiom_disclose_is_first() && pi_kind(y) == BK_NESTED &&
        ws_rank(ws_ptr(y)) == 1 && ws_ptr(y)[3] > 0) {
        Word n = ws_ptr(y)[3];
        bool wide = false;
        for (Word i = 0; i < n && !wide; i++) {
            Word v = ws_array_data(ws_ptr(Rarg()))[i];
            wide = idiom_is_array(v) && ws_rank(ws_ptr(v)) && ws_ptr(v)[3] > 2147483647;
        }
        Word *z = idiom_new_array(wide ? ET_DOUBLE : ET_INT32, 1, n);
        const Word *d = ws_array_data(ws_ptr(Rarg()));
        for (Word i = 0; i < n; i++) {
            Word v = d[i];
            Word len = idiom_is_array(v) && ws_rank(ws_ptr(v)) ? ws_ptr(v)[3] : 0;
            if (wide) reinterpret_cast<double *>(ws_array_data(z))[i] = (double)len;
            else reinterpret_cast<int32_t *>(ws_array_data(z))[i] = (int32_t)len;
        }
        pi_reg_set(REG_RSLT, ws_word(z));
        return 0;
    }
    Word *inner = make_fn_node(TK_JOT);  // (glyph∘⍴)¨
    inner[FNN_LEFT] = disclose ? TK_DISCLOSE : TK_UP_ARROW;
    inner[FNN_RIGHT] = TK_RHO;
    inner[2] |= FN_COMPLETE;
    idiom_derived(ws_word(inner), TK_EACH);
}

static Word pick_each_index(int) { return Rarg(); }

int idh_pick_each(int check) {
    if (check) return idiom_standard_test();
    Word x = Larg(), y = Rarg();
    // A simple non-empty X picking from a vector Y is Y[X] (the items themselves, simplified).
    if (x && pi_kind(x) == BK_SIMPLE && ws_array_count(ws_ptr(x)) > 0 && idiom_is_array(y) &&
        ws_rank(ws_ptr(y)) == 1) {
        std::swap(reg_ctx.regs[REG_LARG], reg_ctx.regs[REG_RARG]);
        index_core(&Larg(), 1, pick_each_index);
        slot_release(&Larg());
        slot_release(&Rarg());
        return 0;
    }
    idiom_step(TK_ENCLOSE, 0);
    idiom_derived(TK_DISCLOSE, TK_EACH);
}
