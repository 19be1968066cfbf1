// Axis readers: the axis register (set by f[k]) turned into 0-based axes for the primitives
// that take an axis. axis_list_read reads a list (take, drop, enclose, ravel, the scalar
// engine), axis_from_register one axis (split, squad, catenate's integral axis), and
// axis_fraction tells a single non-integral axis (laminate, ravel and mix with a new axis)
// from an integral one. Each reader that accepts the axis clears the register, so a second
// call in the same primitive sees none.
//
// Routines: axis_list_read, axis_from_register, axis_fraction, axis_near_integer, axis_given.
#include <cmath>
#include <cstring>

#include "err.h"
#include "memory/acc.h"
#include "memory/convert.h"
#include "memory/regs.h"
#include "memory/util.h"
#include "scalar/sf.h"
#include "structural/struct.h"

// The accessor on the axis register: a file-level record, so that the register's accessor
// word never points into a dead stack frame.
static Accessor axis_acc;

static Word *axis_slot() { return &reg_ctx.regs[SF_REG_AXIS].value; }

bool axis_given() { return (uint64_t)*axis_slot() >= SMALL_CODE_LIMIT; }

// Moves the axis register's value into the local root (the register cleared), so that an
// error while it is read leaves the register empty and the unwinding releases the value.
static void axis_take(LocalRoot *root) {
    roots_link(root, *axis_slot());
    reg_ctx.regs[SF_REG_AXIS] = RegSlot{0, 0, nullptr};
}

static void axis_drop(LocalRoot *root) {
    root->acc = nullptr;
    slot_release(&root->value);
    roots_unlink(root);
}

// Takes the axis into the local root and opens the accessor on it; RANK ERROR (detail 43,
// the source and line given) for an axis of rank above 1. Answers the root's slot.
static Word *axis_open(LocalRoot *held, const char *source, int rank_line) {
    axis_take(held);
    acc_open(&axis_acc, &held->value, DETAIL_INVALID_AXIS);
    if (axis_acc.rank > 1) err_raise(EN_RANK, DETAIL_INVALID_AXIS, 0, source, rank_line);
    return &held->value;
}

int axis_list_read(int32_t *out, uint32_t limit) {
    LocalRoot held;
    Word *slot = axis_open(&held, AXIS_LIST_SOURCE, AXIS_LINE_LIST_RANK);
    if (axis_acc.count > STRUCT_MAX_RANK)
        err_raise(EN_LENGTH, DETAIL_INVALID_AXIS, 0, AXIS_LIST_SOURCE, AXIS_LINE_LIST_LENGTH);
    int n = (int)axis_acc.count;
    if (n) acc_set_target(&axis_acc, slot, ET_INT32, DETAIL_INVALID_AXIS);
    int64_t values[STRUCT_MAX_RANK];
    for (int i = 0; i < n; i++) {
        acc_next(&axis_acc);
        int32_t v;
        memcpy(&v, axis_acc.item, 4);
        values[i] = v;
    }
    axis_drop(&held);
    int io = quad_io();
    for (int i = 0; i < n; i++) {
        // Taken as unsigned, a value below the origin fails the same test.
        uint64_t k = (uint64_t)(values[i] - io);
        if (k >= limit)
            err_raise(EN_RANK, DETAIL_INVALID_AXIS, 0, AXIS_LIST_SOURCE, AXIS_LINE_LIST_RANGE);
        out[i] = (int32_t)k;
    }
    return n;
}

int axis_from_register(int last, int rank) {
    if (rank < 0) {
        Word r = Rarg();
        int k = (uint64_t)r >= SMALL_CODE_LIMIT ? ws_kind(ws_ptr(r)) : -1;
        rank = k == BK_SIMPLE || k == BK_NESTED ? ws_rank(ws_ptr(r)) : 0;
    }
    if (!axis_given()) return last && rank ? rank - 1 : 0;
    LocalRoot held;
    Word *slot = axis_open(&held, AXIS_SOURCE, AXIS_LINE_RANK);
    if (axis_acc.count != 1)
        err_raise(EN_LENGTH, DETAIL_INVALID_AXIS, 0, AXIS_SOURCE, AXIS_LINE_LENGTH);
    acc_set_target(&axis_acc, slot, ACC_SIGNED64, DETAIL_INVALID_AXIS);
    int64_t v;
    memcpy(&v, axis_acc.item, 8);
    axis_drop(&held);
    int64_t k = v - quad_io();
    if (v == INT64_MIN || k < 0 || k >= rank)
        err_raise(EN_INDEX, DETAIL_INVALID_AXIS, 0, AXIS_SOURCE, AXIS_LINE_RANGE);
    return (int)k;
}

bool axis_near_integer(double x) {
    double r = std::nearbyint(x);
    if (r == 0) return std::fabs(x) < CONV_TOLERANCE;
    return std::fabs(x - r) <= CONV_TOLERANCE * std::fmax(std::fabs(x), std::fabs(r));
}

bool axis_fraction(double *x) {
    if (!axis_given()) return false;
    Word *a = ws_ptr(*axis_slot());
    if (ws_kind(a) != BK_SIMPLE || ws_rank(a) > 1 || ws_array_count(a) != 1 ||
        !(ElementTypeInfoTable[ws_elem_type(a)].flags & ETF_NUMERIC))
        return false;
    acc_open(&axis_acc, axis_slot(), DETAIL_INVALID_AXIS);
    acc_set_target(&axis_acc, axis_slot(), ET_DOUBLE, DETAIL_INVALID_AXIS);
    reg_ctx.regs[SF_REG_AXIS].acc = nullptr;
    memcpy(x, axis_acc.item, 8);
    if (axis_near_integer(*x)) return false;
    slot_release(axis_slot());
    return true;
}
