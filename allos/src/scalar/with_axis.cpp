// Dyadic scalar functions with an axis, L f[k] R: the argument of lower rank is extended along
// the axes of the other that the list leaves out, then the plain engine runs on arguments of one
// shape. The extension is a reshape to the other's shape, reordered by a transpose when the
// listed axes are not the trailing ones in order.
//
// The entry is sf_with_axis.
#include <cstring>

#include "core/parseint.h"
#include "err.h"
#include "memory/pockutil.h"
#include "scalar/sf.h"
#include "structural/struct.h"
#include "structural/transpose.h"

// Source lines of the errors raised here.
enum WithAxisLine {
    WA_LINE_RANK = 1956,    // "arith": the list's length is not the lower rank
    WA_LINE_LENGTH = 1980,  // "arith": a listed axis of the wrong length
    WA_LINE_REPEAT = 1423,  // "op": an axis listed twice
};

static int arg_rank(Word v) { return pi_is_array(v) ? ws_rank(ws_ptr(v)) : 0; }

// Rslt ← Rarg extended to the shape: reshaped to the lengths in the order of perm, then moved
// so that its axis i lands on axis perm[i]. Rarg is released.
static void extend_lower(int rank, const Word *shape, const int32_t *perm, bool moved) {
    Word lengths[STRUCT_MAX_RANK];
    for (int i = 0; i < rank; i++) lengths[i] = shape[perm[i]];
    reshape_to_shape(rank, lengths, pk_shape_product(rank, lengths));
    slot_release(&Rarg());
    if (!moved) return;
    Rarg() = reg_take(REG_RSLT);
    int32_t A[STRUCT_MAX_RANK];
    memcpy(A, perm, (size_t)rank * sizeof(int32_t));
    tr_by_axes(A);
    slot_release(&Rarg());
}

void sf_with_axis(int count, const int32_t *axes) {
    int lr = arg_rank(Larg()), rr = arg_rank(Rarg());
    int n = lr > rr ? lr : rr, d = lr > rr ? rr : lr;
    int32_t list[STRUCT_MAX_RANK];
    if (axes) memcpy(list, axes, (size_t)count * sizeof(int32_t));
    else count = axis_list_read(list, (uint32_t)n);
    if (count != d) err_raise(EN_RANK, 0, 0, "arith", WA_LINE_RANK);
    if (d == 0) {
        sf_dyadic();
        return;
    }
    // Equal ranks: the left argument is the one reordered.
    int lower = lr <= rr ? REG_LARG : REG_RARG;
    const Word *h = ws_ptr(reg_ctx.regs[lower == REG_LARG ? REG_RARG : REG_LARG].value);
    const Word *l = ws_ptr(reg_ctx.regs[lower].value);
    bool listed[STRUCT_MAX_RANK] = {};
    for (int i = 0; i < d; i++) {
        if (listed[list[i]])
            err_raise(EN_INDEX, DETAIL_REPEATED_AXIS, 0, AXIS_LIST_SOURCE, WA_LINE_REPEAT);
        listed[list[i]] = true;
    }
    for (int i = 0; i < d; i++)
        if (h[3 + list[i]] != l[3 + i]) err_raise(EN_LENGTH, 0, 0, "arith", WA_LINE_LENGTH);
    // perm: the axes left out (ascending), then the list.
    Word shape[STRUCT_MAX_RANK];
    memcpy(shape, h + 3, (size_t)n * sizeof(Word));
    int32_t perm[STRUCT_MAX_RANK];
    int p = 0;
    for (int i = 0; i < n; i++)
        if (!listed[i]) perm[p++] = i;
    memcpy(perm + p, list, (size_t)d * sizeof(int32_t));
    bool moved = false;
    for (int i = 0; i < n; i++) moved = moved || perm[i] != i;
    LocalRoot higher;
    roots_link(&higher, reg_take(lower == REG_LARG ? REG_RARG : REG_LARG));
    Rarg() = reg_take(lower);
    extend_lower(n, shape, perm, moved);
    reg_ctx.regs[lower].value = reg_take(REG_RSLT);
    reg_ctx.regs[lower == REG_LARG ? REG_RARG : REG_LARG].value = higher.value;
    roots_unlink(&higher);
    sf_dyadic();
}
