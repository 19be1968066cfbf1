// Deal (x?y): x distinct values drawn from ⎕IO … ⎕IO + y − 1, in random order.
//
// Plan: the arguments are read as signed 64-bit integers (a fraction is the reader's DOMAIN
// ERROR), then checked. The result is int32 while y fits it, double up to 2^53 − 1, decimal
// above. Two methods:
//  - shuffle: the result is filled with all y values and the first x steps of a forward
//    Fisher–Yates shuffle pick x of them; taken for a full permutation (x = y), and for
//    x ≥ ⌊y÷16⌋ when the random link says yes (the y-item block is then cut to x items);
//  - hash set: x values drawn at random, a repeat found through an open-addressing table of
//    result positions (ET_INT64, in SetTableSlot) and drawn again; memory and time grow with x
//    only.
// Both methods write the result data directly, one template per result type. The draws come
// from the current generator (rand_below), which the handler prepared and stores back after.
//
// Routine: set_deal (a partial Fisher–Yates shuffle, or draws into a hash set of result positions).
#include <cstring>

#include "decimal/decimal.h"
#include "core/parseint.h"
#include "memory/acc.h"
#include "memory/regs.h"
#include "sets/sets.h"
#include "structural/random.h"

// Item writers and comparisons of the three result types.
template <typename T> struct DealItem;
template <> struct DealItem<int32_t> {
    static const int TYPE = ET_INT32;
    static void put(int32_t *d, int64_t v) { *d = (int32_t)v; }
};
template <> struct DealItem<double> {
    static const int TYPE = ET_DOUBLE;
    static void put(double *d, int64_t v) { *d = (double)v; }
};
template <> struct DealItem<decQuad> {
    static const int TYPE = ET_DEC128;
    static void put(decQuad *d, int64_t v) { dec_from_int64(d, v); }
};

template <typename T> static T *deal_data() {
    return reinterpret_cast<T *>(ws_array_data(ws_ptr(Rslt())));
}

// The result data hold y items; the first x become x distinct values in random order.
template <typename T> static void shuffle_draw(int64_t x, int64_t y) {
    T *d = deal_data<T>();
    int64_t o = rand_origin;
    for (int64_t i = 0; i < y; i++) DealItem<T>::put(d + i, o + i);
    for (int64_t i = 0; i < x; i++) {
        int64_t j = rand_below(y - i) - o;
        T t;
        memcpy(&t, d + i, sizeof t);
        memcpy(d + i, d + i + j, sizeof t);
        memcpy(d + i + j, &t, sizeof t);
    }
}

// x draws below y, each repeat discarded, through a table of 2^k result positions.
template <typename T> static void hash_draw(int64_t x, int64_t y, int k) {
    set_table_fill((int64_t)1 << k);
    T *d = deal_data<T>();
    int64_t *slots = set_table_data();
    uint64_t mask = ((uint64_t)1 << k) - 1;
    for (int64_t i = 0; i < x;) {
        int64_t t = rand_below(y);
        T v;
        DealItem<T>::put(&v, t);
        uint64_t s = 0;
        for (uint64_t u = (uint64_t)t; u; u >>= k) s += u;
        s &= mask;
        for (uint64_t e = 1;; s = (s + e++) & mask) {
            int64_t j = slots[s];
            if (j < 0) {
                memcpy(d + i, &v, sizeof v);
                slots[s] = i++;
                break;
            }
            // Values made by the same conversion compare byte for byte (decimals too).
            if (!memcmp(d + j, &v, sizeof v)) break;
        }
    }
    reg_ctx.regs[SET_TABLE_REG].acc = nullptr;
    slot_release(&reg_ctx.regs[SET_TABLE_REG].value);
}

template <typename T> static void deal_run(int64_t x, int64_t y) {
    int type = DealItem<T>::TYPE;
    bool shuffle = x == y || (rand_link_flag() && x >= y / 16);
    if (shuffle) {
        Rslt() = ws_word(ws_alloc_array(type, 1, y));
        shuffle_draw<T>(x, y);
        vector_truncate(ws_ptr(Rslt()), x);
        return;
    }
    uint64_t n = (uint64_t)x + (uint64_t)x / 8 + 3;
    int k = 64 - __builtin_clzll(n);
    if (k > 63) err_raise(EN_LIMIT, 0, 0, SET_SOURCE, SET_LINE_DEAL_LIMIT);
    Rslt() = ws_word(ws_alloc_array(type, 1, x));
    hash_draw<T>(x, y, k);
}

// One deal argument as a signed 64-bit integer: LENGTH ERROR unless a single item.
static int64_t deal_arg(Word *slot) {
    if (!pi_is_array(*slot)) err_raise(EN_DOMAIN, 0, 0, SET_SOURCE, SET_LINE_DEAL_LENGTH);
    Accessor acc;
    acc_open(&acc, slot, 0);
    if (acc.count != 1) err_raise(EN_LENGTH, 0, 0, SET_SOURCE, SET_LINE_DEAL_LENGTH);
    acc_set_target(&acc, slot, ACC_SIGNED64, 0);
    int64_t v;
    memcpy(&v, acc.item, 8);
    acc_close(slot);
    return v;
}

void set_deal() {
    int64_t x = deal_arg(&Larg()), y = deal_arg(&Rarg());
    if (y < 0) err_raise(EN_DOMAIN, SET_DETAIL_DEAL_RIGHT, 0, SET_SOURCE, SET_LINE_DEAL_RIGHT);
    if (x < 0) err_raise(EN_DOMAIN, SET_DETAIL_DEAL_LEFT, 0, SET_SOURCE, SET_LINE_DEAL_LEFT);
    if (x > y) err_raise(EN_DOMAIN, SET_DETAIL_DEAL_ORDER, 0, SET_SOURCE, SET_LINE_DEAL_ORDER);
    if (y <= INT32_MAX) deal_run<int32_t>(x, y);
    else if (y <= ((int64_t)1 << 53) - 1) deal_run<double>(x, y);
    else deal_run<decQuad>(x, y);
}
