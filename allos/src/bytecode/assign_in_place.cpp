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
//  - Not done: a simple Y appended to a nested array, classic characters and the hashed-array
//    wrapper take the ordinary path.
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
#include "scalar/sf.h"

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

// Whether v is a simple or nested array of rank at most r.
static bool array_of_rank(Word v, int r) {
    int k = pi_kind(v);
    return (k == BK_SIMPLE || k == BK_NESTED) && ws_rank(ws_ptr(v)) <= r;
}

int idiom_catenate_assign() {
    if (pi_kind(Larg()) != BK_SYMBOL) return 0;
    Word *s = ws_ptr(Larg());
    Word v = s[SYM_VALUE];
    if (sym_class(s) != NC_VARIABLE || !array_of_rank(v, 1) || !array_of_rank(Rarg(), 1)) return 0;
    Word *p = ws_ptr(v);
    if (ws_rank(p) != 1 || p[3] == 0 || !ws_in_heap(p) || (p[2] & TF_MAPPED)) return 0;
    int type = ws_elem_type(p);
    Word *y = ws_ptr(Rarg());
    for (;;) {
        int yt = ws_elem_type(y);
        if (FitsIntoTable[type] & (1u << yt)) break;
        if (!(ElementTypeInfoTable[yt].flags & ETF_NUMERIC) || !pk_squeeze(y)) return 0;
    }
    Word g = p[3], h = ws_array_count(y);
    if (h > 0) {
        idiom_append_in_place(&Larg(), SYM_VALUE, type, 1, g, h, h);
        assign_notify(ws_ptr(Larg()));
    }
    sf_reg_drop(REG_LARG);
    if (interp_flags[IFB_RESULT_WANTED]) pi_reg_move(REG_RARG, REG_RSLT);
    else sf_reg_drop(REG_RARG);
    return 1;
}
