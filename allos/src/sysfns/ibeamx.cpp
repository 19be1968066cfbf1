// The extended I-beam dispatcher: the table of the numbers 9001-9503 with their routines, the
// numbers whose whole work is done here, and the helpers the kernels share.
#include "sysfns/ibeamx.h"

#include <algorithm>
#include <cstring>

#include "core/exec.h"
#include "err.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "search/ix.h"
#include "search/minmax.h"
#include "structural/struct.h"
#include "sysfns/ibeam.h"

static const char SOURCE_X[] = "ibeamx";

// ---- Numbers served by the dispatcher itself ----

static void ibx_no_operation(int32_t) {}

static void ibx_empty_vector(int32_t) { ibx_shared_result(2); }

// 9039: monadic ⍳ on the right argument in the current origin (the model {⍳⍵} ignores ⍺).
static void ibx_iota(int32_t) { prim_iota(); }

// 9400: only the very shared scalars switch timing: an equal value in another block does not.
static void ibx_timing_mode(int32_t) {
    if (ibx_is_shared(Rarg(), 0)) exec_set_timing_mode(0);
    else if (ibx_is_shared(Rarg(), 1)) exec_set_timing_mode(1);
    else err_raise(EN_DOMAIN, 0, 0, SOURCE_X, IBXL_TIMING);
}

static void ibx_time_scan(int32_t) { exec_time_scan(); }

static void ibx_mix(int32_t) {
    if (Larg()) err_raise(EN_SYNTAX, 24, 0, SOURCE_X, IBL_LEFT_GIVEN);
    if (!mix_fast_path()) err_raise(EN_NONCE, 0, 0, SOURCE_X, IBXL_DECLINED);
}

static void ibx_cells_table(int32_t n) { ix_cells_table(n - 9170); }
static void ibx_unique_table(int32_t) { ix_unique_table(); }

// ---- The table ----

// Every number the block names, with the routines built so far; the others answer as numbers
// without a routine until their owners come.
const IbxRow IbxTable[IBX_ROWS] = {
    {9001, 9002, ibx_row_match},           {9003, 9003, ibx_from_major_cells},
    {9004, 9004, ibx_bitfield_copy},       {9005, 9005, ibx_from_last_axis},
    {9006, 9007, ibx_first_bit},           {9008, 9008, ibx_from_major_cells},
    {9009, 9009, ibx_from_last_axis},      {9010, 9010, ibx_tag_words},
    {9011, 9011, ibx_untag_words},         {9012, 9012, ibx_million_doubles},
    {9013, 9013, ibx_bool_not},            {9014, 9014, ibx_bool_running_count},
    {9015, 9015, ibx_member_int16},        {9016, 9016, ibx_reverse_bytes},
    {9017, 9017, ibx_count_at_least_first}, {9018, 9018, nullptr},  // sorted index-of
    {9019, 9019, ibx_bracket_first_axis},
    {9020, 9021, ibx_count_less},          {9022, 9022, nullptr},  // interleave
    {9023, 9023, ibx_transpose_matrix},    {9024, 9024, ibx_sum_doubles},
    {9025, 9025, ibx_running_sum_doubles}, {9026, 9026, ibx_matrix_product_doubles},
    {9027, 9027, ibx_bit_member},          {9028, 9028, ibx_bool_set_at},
    {9029, 9031, nullptr},                 // index-of through the direct tables of sets/
    {9032, 9032, nullptr},                 {9033, 9033, ibx_int8_to_bool},
    {9034, 9034, nullptr},                 {9035, 9038, nullptr},
    {9039, 9039, ibx_iota},                {9040, 9040, nullptr},
    {9041, 9041, nullptr},                 {9042, 9042, nullptr},
    {9043, 9043, nullptr},                 {9045, 9045, nullptr},
    {9048, 9048, nullptr},                 {9049, 9049, nullptr},
    {9052, 9052, nullptr},                 {9053, 9054, nullptr},
    {9055, 9055, ibx_no_operation},        {9056, 9056, nullptr},
    {9057, 9057, nullptr},                 {9058, 9058, nullptr},
    {9059, 9059, nullptr},                 {9060, 9060, nullptr},
    {9061, 9061, nullptr},                 {9062, 9062, nullptr},
    {9063, 9063, ibx_mix},                 {9064, 9064, nullptr},
    {9065, 9068, ibx_int32_product},       {9069, 9069, nullptr},
    {9070, 9071, nullptr},                 {9072, 9073, nullptr},
    {9074, 9074, nullptr},                 {9075, 9075, nullptr},
    {9076, 9077, nullptr},                 {9078, 9078, ibx_enclose_trailing},
    {9079, 9079, nullptr},                 {9080, 9085, nullptr},
    {9086, 9086, nullptr},                 {9087, 9087, nullptr},
    {9088, 9088, ibx_empty_vector},        {9090, 9090, nullptr},
    {9100, 9102, nullptr},                 {9104, 9104, nullptr},
    {9110, 9110, ibx_self_index_direct},   {9111, 9111, ibx_hash_table_image},
    {9112, 9112, nullptr},                 {9113, 9113, nullptr},
    {9114, 9114, nullptr},                 {9115, 9115, nullptr},
    {9116, 9116, nullptr},                 {9120, 9125, nullptr},
    {9130, 9135, nullptr},                 {9170, 9172, ibx_cells_table},
    {9174, 9174, ibx_unique_table},        {9180, 9186, nullptr},
    {9191, 9191, nullptr},                 {9200, 9202, nullptr},
    {9210, 9212, nullptr},                 {9220, 9222, nullptr},
    {9230, 9232, nullptr},                 {9302, 9314, ibx_no_operation},
    {9400, 9400, ibx_timing_mode},         {9401, 9401, ibx_time_scan},
    {9501, 9501, nullptr},                 {9502, 9502, nullptr},
    {9503, 9503, nullptr},
};

const IbxRow *ibx_row(int32_t number) {
    const IbxRow *end = IbxTable + IBX_ROWS;
    const IbxRow *r = std::lower_bound(IbxTable, end, number,
                                       [](const IbxRow &a, int32_t n) { return a.last < n; });
    return r != end && r->first <= number ? r : nullptr;
}

void ibeamx_dispatch(int32_t n) {
    if ((uint32_t)(n - 9001) > 502) err_raise(EN_DOMAIN, 0, 0, SOURCE_X, IBXL_RANGE);
    const IbxRow *row = ibx_row(n);
    if (!row || !row->routine) err_raise(EN_DOMAIN, 0, 0, SOURCE_X, IBXL_NO_ROUTINE);
    row->routine(n);
}

// ---- Helpers ----

void ibx_error(uint32_t number, int32_t line) { err_raise(number, 0, 0, SOURCE_X, line); }

Word *ibx_arg(Word v) { return (uint64_t)v >= SMALL_CODE_LIMIT ? ws_ptr(v) : nullptr; }

bool ibx_is_shared(Word v, int i) { return v && v == reg_ctx.shared_scalars[i]; }

int ibx_shared_selector(Word v, int32_t line) {
    if (!v || ibx_is_shared(v, 0)) return 0;
    if (ibx_is_shared(v, 1)) return 1;
    ibx_error(EN_DOMAIN, line);
}

int32_t ibx_small_scalar(Word v, int32_t line) {
    Word *a = ibx_arg(v);
    if (!a || ws_kind(a) != BK_SIMPLE) ibx_error(EN_DOMAIN, line);
    if (ws_rank(a) != 0) ibx_error(EN_RANK, line);
    if (ws_elem_type(a) != ET_INT8 && ws_elem_type(a) != ET_BOOL) ibx_error(EN_DOMAIN, line);
    return pk_item_as_int(a, 0, 0);
}

void ibx_result(Word *p) {
    slot_release(&Rslt());
    Rslt() = ws_word(p);
}

void ibx_shared_result(int i) {
    ws_add_ref(reg_ctx.shared_scalars[i]);
    ibx_result(ws_ptr(reg_ctx.shared_scalars[i]));
}

bool ibx_int_type(int type) {
    return type == ET_BOOL || type == ET_INT8 || type == ET_INT16 || type == ET_INT32;
}

int64_t ibx_int_at(const Word *a, Word i) {
    const void *d = a + 3 + ws_rank(a);
    switch (ws_elem_type(a)) {
    case ET_BOOL: return (static_cast<const uint8_t *>(d)[i >> 3] >> (7 - (i & 7))) & 1;
    case ET_INT8: return static_cast<const int8_t *>(d)[i];
    case ET_INT16: return static_cast<const int16_t *>(d)[i];
    default: return static_cast<const int32_t *>(d)[i];
    }
}

void ibx_int_range(const Word *a, int64_t *lo, int64_t *hi) {
    int type = ws_elem_type(a);
    Word n = ws_array_count(a);
    const void *d = a + 3 + ws_rank(a);
    if (type == ET_BOOL) {
        *lo = 1, *hi = 0;
        for (Word i = 0; i < n; i++) {
            int64_t v = ibx_int_at(a, i);
            *lo = std::min(*lo, v), *hi = std::max(*hi, v);
        }
        return;
    }
    int32_t mn = 0, mx = 0;
    if (type == ET_INT8) {
        int8_t x, y;
        minmax_scan(type, n, d, &x, &y);
        mn = x, mx = y;
    } else if (type == ET_INT16) {
        int16_t x, y;
        minmax_scan(type, n, d, &x, &y);
        mn = x, mx = y;
    } else {
        minmax_scan(type, n, d, &mn, &mx);
    }
    *lo = mn, *hi = mx;
}

Word *ibx_alloc_shaped(int type, int rank, const Word *shape) {
    Word count = 1;
    for (int i = 0; i < rank; i++)
        if (__builtin_mul_overflow(count, shape[i], &count) || count > ((Word)1 << 58))
            ibx_error(EN_LIMIT, IBXL_LIMIT);
    Word s[16];
    std::copy(shape, shape + rank, s);  // shape may lie in a block the allocation moves
    Word *r = ws_alloc_array(type, rank, count);
    for (int i = 0; i < rank; i++) r[3 + i] = s[i];
    return r;
}
