// The in-place modified assignment name,←Y.
//
// Plan:
//  - Taken when the name is a variable holding a non-empty vector (simple, or nested with a
//    nested Y) in the workspace heap, not mapped from a file, and Y is a scalar or vector whose
//    element type fits the variable's without loss (FitsIntoTable); a numeric Y that does not fit
//    is squeezed first. Anything else goes to the ordinary modified assignment, which also
//    gives every error.
//  - The array grows into the free block behind it when nothing else holds it
//    (ws_grow_in_place); otherwise it moves into a new block with room for 100 more words (a
//    tenth more above 1000 words), the room left behind it as a free block for the next append
//    to take. So appending in a loop costs amortised constant time per item.
//  - The new block is allocated before anything changes, and Y's items cannot fail to convert,
//    so WS FULL leaves the variable as it was.
//  - A hashed array stays hashed: its wrapper is made private, its array grows or shrinks in
//    place, and the table kept with it follows the change or is dropped (sets/maintain.cpp).
//  - Not done: a simple Y appended to a nested array and classic characters take the ordinary
//    path.
#include "bytecode/assign_in_place.h"

#include <array>
#include <cstring>

#include "core/aplmain.h"
#include "core/parseint.h"
#include "memory/acc.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/iass.h"
#include "names/symtab.h"
#include "search/hashedarray.h"
#include "sets/sets.h"
#include "scalar/sf.h"
#include "bytecode/idiom_eval.h"
#include "names/ns.h"

// For each element type of a target, the element types whose items it holds without loss.
static constexpr std::array<uint32_t, ET_COUNT> fits_into_table() {
    auto bits = [](std::initializer_list<int> types) {
        uint32_t m = 0;
        for (int t : types) m |= 1u << t;
        return m;
    };
    std::array<uint32_t, ET_COUNT> t{};
    t[ET_BOOL] = bits({ET_BOOL});
    t[ET_INT8] = bits({ET_BOOL, ET_INT8});
    t[ET_INT16] = bits({ET_BOOL, ET_INT8, ET_INT16});
    t[ET_INT32] = bits({ET_BOOL, ET_INT8, ET_INT16, ET_INT32});
    t[ET_DOUBLE] = bits({ET_BOOL, ET_INT8, ET_INT16, ET_INT32, ET_DOUBLE});
    t[ET_COMPLEX] = t[ET_DOUBLE] | bits({ET_COMPLEX});
    t[ET_DEC128] = t[ET_DOUBLE] | bits({ET_DEC128});
    t[ET_CHAR8] = bits({ET_CHAR8});
    t[ET_CHAR16] = bits({ET_CHAR8, ET_CHAR16});
    t[ET_CHAR32] = bits({ET_CHAR8, ET_CHAR16, ET_CHAR32});
    t[ET_POINTER] = bits({ET_POINTER});
    return t;
}
static constexpr std::array<uint32_t, ET_COUNT> FitsIntoTable = fits_into_table();

void idiom_append_in_place(Word *holder, int word, int type, int rank, Word g, Word cells,
                           Word h) {
    Word *slot = ws_ptr(*holder) + word;
    Word *p = ws_ptr(*slot);
    Word need = ws_array_words(type, rank, g + h);
    bool moved = !ws_grow_in_place(p, type, rank, g + h);
    if (moved) {
        Word room = need <= 1000 ? 100 : need / 10;
        Word *np = ws_alloc_aligned(need + room, rank, ElementTypeInfoTable[type].align);
        slot = ws_ptr(*holder) + word;  // the allocation may have moved the holder and the array
        p = ws_ptr(*slot);
        Word n = -p[0];
        memcpy(np + 1, p + 1, (size_t)(n - 1) * 8);
        if (type == ET_POINTER) memset(np + n, 0, (size_t)(-np[0] - n) * 8);
        np[1] = 1;
        ws_add_child_refs(np);  // the copy holds the items too; the release below drops the old
        ws_release(slot);
        *slot = ws_word(np);
        p = np;
    }
    uint8_t *data = reinterpret_cast<uint8_t *>(ws_array_data(p));
    Accessor dst;
    if (type == ET_BOOL) {
        dst.cursor = data + (g >> 3);
        dst.bit_mask = (uint8_t)(0x80 >> (g & 7));
    } else {
        dst.cursor = data + (size_t)g * ElementTypeInfoTable[type].size;
        dst.bit_mask = 0x80;
    }
    Accessor src;
    acc_open(&src, &Rarg(), 0);
    src.cursor = src.data;  // a bulk run reads from the cursor
    src.bit_mask = 0x80;
    BulkCopyTable[src.elem_type][type](&dst, &src, h);
    reg_ctx.regs[REG_RARG].acc = nullptr;
    p[3] += cells;
    if (moved) ws_trim_array(p);  // the room behind becomes a free block
}

// Whether the item of the shape lists a and b agree over n axes.
static bool same_axes(const Word *a, const Word *b, int n) {
    return memcmp(a, b, (size_t)n * 8) == 0;
}

int idiom_append_assign(int table) {
    if (pi_kind(Larg()) != BK_SYMBOL) return 0;
    Word *s = ws_ptr(Larg());
    Word v = s[SYM_VALUE];
    bool hashed = hashedarray_is(v);
    if (hashed) v = ws_ptr(v)[HA_ARRAY];
    if (sym_class(s) != NC_VARIABLE || !pi_is_array(v) || !pi_is_array(Rarg())) return 0;
    Word *p = ws_ptr(v);
    int r = ws_rank(p);
    if (r == 0 || (!table && r != 1) || ws_array_count(p) == 0 || !ws_in_heap(p) ||
        (p[2] & TF_MAPPED))
        return 0;
    Word *y = ws_ptr(Rarg());
    int yr = ws_rank(y);
    Word cells;
    if (!table) {
        if (yr > 1) return 0;
        cells = ws_array_count(y);
    } else if (yr == r - 1 && same_axes(y + 3, p + 4, r - 1)) {
        cells = 1;  // one row (for a vector, a scalar)
    } else if (yr == r && same_axes(y + 4, p + 4, r - 1)) {
        cells = y[3];
    } else {
        return 0;  // a scalar row of several items, or rows of another shape
    }
    int type = ws_elem_type(p);
    for (;;) {
        int yt = ws_elem_type(y);
        if (FitsIntoTable[type] & (1u << yt)) break;
        if (!(ElementTypeInfoTable[yt].flags & ETF_NUMERIC) || !pk_squeeze(y)) return 0;
    }
    Word g = ws_array_count(p), h = ws_array_count(y);
    if (h > 0 && hashed) {
        // The wrapper is made private, its array grows, and its table follows.
        sym_unshare_value(&Larg());
        LocalRoot wrapper;
        roots_link(&wrapper, ws_ptr(Larg())[SYM_VALUE]);
        ws_add_ref(wrapper.value);
        idiom_append_in_place(&wrapper.value, HA_ARRAY, type, r, g, cells, h);
        set_hashed_changed(&wrapper.value, (int64_t)g, true);
        slot_release(&wrapper.value);
        roots_unlink(&wrapper);
        assign_notify(ws_ptr(Larg()));
    } else if (h > 0) {
        idiom_append_in_place(&Larg(), SYM_VALUE, type, r, g, cells, h);
        assign_notify(ws_ptr(Larg()));
    }
    sf_reg_drop(REG_LARG);
    if (interp_flags[IFB_RESULT_WANTED]) pi_reg_move(REG_RARG, REG_RSLT);
    else sf_reg_drop(REG_RARG);
    return 1;
}

int idiom_catenate_assign() { return idiom_append_assign(0); }

// The one integer of the simple scalar or one-item vector v, when it is one.
static bool one_integer(Word v, int64_t *k) {
    if (pi_kind(v) != BK_SIMPLE) return false;
    Word *p = ws_ptr(v);
    if (ws_rank(p) > 1 || ws_array_count(p) != 1) return false;
    const void *d = ws_array_data(p);
    switch (ws_elem_type(p)) {
    case ET_BOOL: *k = (*static_cast<const uint8_t *>(d) >> 7) & 1; return true;
    case ET_INT8: *k = *static_cast<const int8_t *>(d); return true;
    case ET_INT16: *k = *static_cast<const int16_t *>(d); return true;
    case ET_INT32: *k = *static_cast<const int32_t *>(d); return true;
    case ET_INT64: *k = *static_cast<const int64_t *>(d); return true;
    default: return false;  // the ordinary drop reads (or refuses) anything else
    }
}

int idiom_drop_in_place() {
    if (pi_kind(Larg()) != BK_SYMBOL) return 0;
    Word *s = ws_ptr(Larg());
    Word v = s[SYM_VALUE];
    bool hashed = hashedarray_is(v);
    if (hashed) v = ws_ptr(v)[HA_ARRAY];
    int64_t k;
    if (sym_class(s) != NC_VARIABLE || pi_kind(v) != BK_SIMPLE || !one_integer(Rarg(), &k) || k >= 0)
        return 0;
    Word *p = ws_ptr(v);
    int r = ws_rank(p);
    if (r == 0 || !ws_in_heap(p) || (p[2] & TF_MAPPED)) return 0;
    Word n = p[3], rows = -k < n ? n + (Word)k : 0;
    if (interp_flags[IFB_RESULT_WANTED]) pi_reg_move(REG_RARG, REG_RSLT);
    else sf_reg_drop(REG_RARG);
    // A copy for a shared value: made next to nothing that could move the symbol meanwhile.
    ws_reserve_next(ws_block_words(p) + 8 + (hashed ? HA_WORDS : 0));
    s = ws_ptr(Larg());
    Word *slot = &s[SYM_VALUE];
    LocalRoot wrapper;
    roots_link(&wrapper);
    if (hashed) {
        // The wrapper is made private; its table lets go of the rows before they go.
        ws_unshare(slot);
        wrapper.value = *slot;
        ws_add_ref(wrapper.value);
        Word cell = pk_shape_product(r - 1, ws_ptr(ws_ptr(wrapper.value)[HA_ARRAY]) + 4);
        set_hashed_changed(&wrapper.value, (int64_t)(rows * cell), false);
        ws_reserve_next(ws_block_words(ws_ptr(ws_ptr(wrapper.value)[HA_ARRAY])) + 8);
        slot = &ws_ptr(wrapper.value)[HA_ARRAY];
    }
    ws_unshare(slot);
    p = ws_ptr(*slot);
    slot_release(&wrapper.value);
    roots_unlink(&wrapper);
    Word old = ws_array_count(p);
    p[3] = rows;
    Word count = ws_array_count(p);
    int t = ws_elem_type(p);
    uint8_t *data = reinterpret_cast<uint8_t *>(ws_array_data(p));
    if (count < old) {  // the padding of the last word is cleared, as a new array's is
        Word bits = count * ElementTypeInfoTable[t].size * 8;
        if (t == ET_BOOL) bits = count;
        Word byte = bits / 8;
        if (bits % 8) data[byte++] &= (uint8_t)(0xFF00 >> (bits % 8));
        while (byte % 8) data[byte++] = 0;
    }
    ws_trim_array(p);
    assign_notify(ws_ptr(Larg()));
    sf_reg_drop(REG_LARG);
    return 1;
}

// ---- The handlers of ,← ⍪← ↓⍨← ----

int idh_append(int check) {
    if (check) return idiom_check_assign();
    bool table = PFUNCTION() == 256 + 47;
    if (idiom_append_assign(table)) return 0;
    parse_fn_offset += 1;  // the error caret goes under ← as in the ordinary evaluation
    idiom_derived(table ? TK_TABLE : TK_COMMA, TK_ASSIGN);
}

int idh_drop_assign(int check) {
    if (check) return idiom_check_assign();
    if (idiom_drop_in_place()) return 0;
    Word *drop = make_fn_node(TK_COMMUTE);  // (↓⍨)←
    drop[FNN_LEFT] = TK_DOWN_ARROW;
    drop[2] |= FN_COMPLETE;
    parse_fn_offset += 2;  // the error caret goes under ← as in the ordinary evaluation
    idiom_derived(ws_word(drop), TK_ASSIGN);
}
