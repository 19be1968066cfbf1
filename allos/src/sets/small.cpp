// Small-argument kernels: short simple arguments answered by a double loop over the raw data,
// no table and no allocation.
//
// Plan: SmallArgKernelTable[op][table type][probe type] holds one template instance per pair of
// numeric items (int8, int16, int32, double), of character items (char8, char16, char32) and
// classic with classic, for membership, index-of, union, intersection and without; the engine
// runs one when no strategy building a table took the call (at most 10 items on a side, or 5
// for the range table). Each probe item is compared with the table items from the first,
// stopping at the first equal one: exactly after widening (characters unsigned), tolerantly
// under ⎕CT when a double is involved. The probe item itself comes from ProbeAcc in the
// comparison type, so what the kernel appends is what the callbacks of the general path would
// append, through the result's own writer (which writes without's items in the probe's width).
//
// The table is SmallArgKernelTable.
#include <cstring>
#include <type_traits>

#include "memory/convert.h"
#include "memory/regs.h"
#include "sets/sets.h"

// The item at i of raw data of an element type, as the C type that holds it.
template <int T> struct SmallItem;
template <> struct SmallItem<ET_CHARAV> { using type = uint8_t; };
template <> struct SmallItem<ET_INT8> { using type = int8_t; };
template <> struct SmallItem<ET_INT16> { using type = int16_t; };
template <> struct SmallItem<ET_INT32> { using type = int32_t; };
template <> struct SmallItem<ET_DOUBLE> { using type = double; };
template <> struct SmallItem<ET_CHAR8> { using type = uint8_t; };
template <> struct SmallItem<ET_CHAR16> { using type = uint16_t; };
template <> struct SmallItem<ET_CHAR32> { using type = uint32_t; };

template <typename A, typename B> static bool small_equal(A a, B b) {
    if constexpr (std::is_floating_point_v<A> || std::is_floating_point_v<B>) {
        double x = (double)a, y = (double)b;
        return set_exact ? x == y : dbl_tolerant_eq(x, y, set_ct);
    } else {
        return (int64_t)a == (int64_t)b;
    }
}

// The position of the first table item equal to probe item i, or n_T.
template <typename TI, typename PI>
static int64_t small_find(const TI *t, int64_t nt, PI p) {
    int64_t j = 0;
    while (j < nt && !small_equal(t[j], p)) j++;
    return j;
}

static void small_append() {
    memcpy(ResultAcc.item, ProbeAcc.item, sizeof ResultAcc.item);
    acc_next(&ResultAcc);
    ResultAcc.count++;
}

template <int OP, int TT, int PT> static void small_kernel() {
    using TI = typename SmallItem<TT>::type;
    using PI = typename SmallItem<PT>::type;
    const TI *t = reinterpret_cast<const TI *>(TableAcc.data);
    const PI *p = reinterpret_cast<const PI *>(ProbeAcc.data);
    int64_t nt = TableAcc.count, np = ProbeAcc.count;
    ProbeAcc.cursor = ProbeAcc.data;
    ProbeAcc.bit_mask = 0x80;
    if constexpr (OP == SETOP_MEMBER) {
        // The Boolean data directly: a byte stored after every 8 items, the last one padded with 0.
        uint8_t *out = ResultAcc.data, byte = 0;
        for (int64_t i = 0; i < np; i++) {
            if (small_find(t, nt, p[i]) < nt) byte |= (uint8_t)(0x80 >> (i & 7));
            if ((i & 7) == 7 || i == np - 1) {
                out[i >> 3] = byte;
                byte = 0;
            }
        }
    } else if constexpr (OP == SETOP_INDEX_OF) {
        for (int64_t i = 0; i < np; i++) index_write(small_find(t, nt, p[i]));
    } else {
        for (int64_t i = 0; i < np; i++) {
            acc_next(&ProbeAcc);
            bool found = small_find(t, nt, p[i]) < nt;
            if (found == (OP == SETOP_INTERSECTION)) small_append();
        }
    }
}

// ---- The table ----

typedef std::array<std::array<std::array<SetSmallKernel, ET_COUNT>, ET_COUNT>, SETOP_COUNT> SmallTable;

template <int OP, int TT, int... PT> constexpr void small_row(SmallTable &k) {
    ((k[OP][TT][PT] = small_kernel<OP, TT, PT>), ...);
}

template <int OP> constexpr void small_op(SmallTable &k) {
    small_row<OP, ET_INT8, ET_INT8, ET_INT16, ET_INT32, ET_DOUBLE>(k);
    small_row<OP, ET_INT16, ET_INT8, ET_INT16, ET_INT32, ET_DOUBLE>(k);
    small_row<OP, ET_INT32, ET_INT8, ET_INT16, ET_INT32, ET_DOUBLE>(k);
    small_row<OP, ET_DOUBLE, ET_INT8, ET_INT16, ET_INT32, ET_DOUBLE>(k);
    small_row<OP, ET_CHAR8, ET_CHAR8, ET_CHAR16, ET_CHAR32>(k);
    small_row<OP, ET_CHAR16, ET_CHAR8, ET_CHAR16, ET_CHAR32>(k);
    small_row<OP, ET_CHAR32, ET_CHAR8, ET_CHAR16, ET_CHAR32>(k);
    small_row<OP, ET_CHARAV, ET_CHARAV>(k);
}

static constexpr SmallTable small_table() {
    SmallTable k{};
    small_op<SETOP_MEMBER>(k);
    small_op<SETOP_INDEX_OF>(k);
    small_op<SETOP_UNION>(k);
    small_op<SETOP_INTERSECTION>(k);
    small_op<SETOP_WITHOUT>(k);
    return k;
}

constinit const SmallTable SmallArgKernelTable = small_table();
