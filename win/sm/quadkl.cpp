// ⎕KL: key labels. Keys have no labels here, so every label is the empty character vector; the
// result has the argument's structure so that programs that show labels run unchanged. The
// items of a nested argument are not examined.
//
// Routine: quad_kl.
#include "err.h"
#include "memory/intern.h"
#include "memory/regs.h"
#include "sm/sm.h"

void quad_kl() {
    Word v = Rarg();
    if (ws_is_block(v) && ws_rank(ws_ptr(v)) > 1) err_raise(EN_RANK, 0, 0, "quadkl", 101);
    Word empty = root_slot(INTERN_EMPTY_CHAR_SLOT);
    Word *result;
    if (!ws_is_block(v) || ws_kind(ws_ptr(v)) != BK_NESTED) {
        result = ws_ptr(ws_counted(empty));
    } else {
        Word *p = ws_ptr(v);
        int rank = ws_rank(p);
        Word n = ws_array_count(p);
        result = ws_alloc_array(ET_POINTER, rank, n);
        if (rank) result[3] = n;
        for (Word i = 0; i < (n ? n : 1); i++) ws_array_data(result)[i] = ws_counted(root_slot(INTERN_EMPTY_CHAR_SLOT));
    }
    slot_release(&Rslt());
    Rslt() = ws_word(result);
}
