// The extended I-beam dispatcher: the table of the numbers 9001-9503 with their routines, the
// numbers whose whole work is done here, and the helpers the kernels share.
#include "sysfns/ibeam/ibeamx.h"

#include <algorithm>
#include <cstring>

#include "core/exec.h"
#include "err.h"
#include "memory/intern.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/util.h"
#include "names/ns.h"
#include "search/itix.h"
#include "search/ix.h"
#include "search/minmax.h"
#include "structural/struct.h"
#include "sysfns/ibeam/ibeam.h"
#include "sysfns/sysvar.h"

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

// 9180-9185: the row search of nested matrices (even numbers) and its table (odd), with the
// hash request (n − 9180) ÷ 2; 9186 its column descriptors.
static void ibx_rows(int32_t n) {
    if (n == 9186) ix_rows_describe_ibeam();
    else if (n % 2) ix_rows_table((n - 9181) / 2);
    else ix_rows_index_of((n - 9180) / 2);
}

// 9200-9232: index-of on inverted tables, the tens digit the operation, the units the hash.
static void ibx_inverted_tables(int32_t n) { itix_index_of((n - 9200) / 10, n % 10); }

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
    {9017, 9017, ibx_count_at_least_first}, {9018, 9018, ibx_sorted_index_of},
    {9019, 9019, ibx_bracket_first_axis},
    {9020, 9021, ibx_count_less},          {9022, 9022, ibx_interleave},
    {9023, 9023, ibx_transpose_matrix},    {9024, 9024, ibx_sum_doubles},
    {9025, 9025, ibx_running_sum_doubles}, {9026, 9026, ibx_matrix_product_doubles},
    {9027, 9027, ibx_bit_member},          {9028, 9028, ibx_bool_set_at},
    {9029, 9031, ibx_index_of_small},
    {9032, 9032, ibx_index_counts},                 {9033, 9033, ibx_int8_to_bool},
    {9034, 9034, ibx_unique_small},                 {9035, 9038, ibx_bool_index},
    {9039, 9039, ibx_iota},                {9040, 9040, ibx_copy_bytes},
    {9041, 9041, ibx_index_tuples},                 {9042, 9042, ibx_squeeze},
    {9043, 9043, ibx_scale_bool},                 {9045, 9045, ibx_block_sums},
    {9048, 9048, ibx_double_int32},                 {9049, 9049, ibx_windows},
    {9052, 9052, ibx_item_types},                 {9053, 9054, ibx_key_distinct_counts},
    {9055, 9055, ibx_no_operation},        {9056, 9056, ibx_mask_multiply},
    {9057, 9057, ibx_min_max_variants},                 {9058, 9058, ibx_max_or_bits},
    {9059, 9059, ibx_min_small},                 {9060, 9060, ibx_min_int8},
    {9061, 9061, ibx_check_first_axis_join},                 {9062, 9062, ibx_hash_family},
    {9063, 9063, ibx_mix},                 {9064, 9064, ibx_pattern_fill},
    {9065, 9068, ibx_int32_product},       {9069, 9069, ibx_match_simple},
    {9070, 9071, ibx_bool_assign_bytemap}, {9072, 9073, ibx_bool_assign_checked},
    {9074, 9074, ibx_reshape_scalar},                 {9075, 9075, ibx_reshape_byte},
    {9076, 9077, ibx_bool_count_selected},                 {9078, 9078, ibx_enclose_trailing},
    {9079, 9079, ibx_masked_sum_int8},                 {9080, 9085, ibx_bool_assign_unchecked},
    {9086, 9086, ibx_counting_sort},                 {9087, 9087, ibx_counting_grade},
    {9088, 9088, ibx_empty_vector},        {9090, 9090, ibx_min_max},
    {9100, 9102, ibx_select_cells},                 {9104, 9104, ibx_member_direct},
    {9110, 9110, ibx_self_index_direct},   {9111, 9111, ibx_hash_table_image},
    {9112, 9112, ibx_histogram_int8},                 {9113, 9113, ibx_rebuild_from_histogram},
    {9114, 9114, ibx_without_scalar},                 {9115, 9115, ibx_member_lazy_hash},
    {9116, 9116, ibx_unique_mask},                 {9120, 9125, ibx_count_equal},
    {9130, 9135, ibx_count_equal},                 {9170, 9172, ibx_cells_table},
    {9174, 9174, ibx_unique_table},        {9180, 9186, ibx_rows},
    {9191, 9191, ibx_switch_flag},                 {9200, 9202, ibx_inverted_tables},
    {9210, 9212, ibx_inverted_tables},     {9220, 9222, ibx_inverted_tables},
    {9230, 9232, ibx_inverted_tables},                 {9302, 9314, ibx_no_operation},
    {9400, 9400, ibx_timing_mode},         {9401, 9401, ibx_time_scan},
    {9501, 9501, ibx_max_mixed},                 {9502, 9502, ibx_add_bool},
    {9503, 9503, ibx_mul_bool},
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

void ibx_error(uint32_t number, int32_t line) {
    ibx_scratch_release();
    err_raise(number, 0, 0, SOURCE_X, line);
}

Word &ibx_work() { return reg_ctx.regs[REG_WORK].value; }

Word *ibx_scratch(int type, Word count) {
    ibx_scratch_release();
    Word *t = ws_alloc_array(type, 1, count);
    ibx_work() = ws_word(t);
    return t;
}

void ibx_scratch_release() {
    reg_ctx.regs[REG_WORK].acc = nullptr;
    slot_release(&ibx_work());
}

void ibx_shorten_result(Word n) {
    Word *r = ws_ptr(Rslt());
    if (n < r[3]) vector_truncate(r, n);
}

Word *ibx_simple(Word v) {
    Word *a = ibx_arg(v);
    return a && ws_kind(a) == BK_SIMPLE ? a : nullptr;
}

bool ibx_numeric(const Word *a) {
    return a && ws_kind(a) == BK_SIMPLE && (ElementTypeInfoTable[ws_elem_type(a)].flags & ETF_NUMERIC);
}

Word *ibx_bool_vector(Word v, int32_t line) {
    Word *a = ibx_simple(v);
    if (!a || ws_elem_type(a) != ET_BOOL) ibx_error(EN_DOMAIN, line);
    if (ws_rank(a) != 1) ibx_error(EN_RANK, line);
    return a;
}

// Whether the block is an item of a block of system-variable values.
static bool is_sysvar_value(Word v) {
    for (int slot : {RT_SYSVARS, RT_WSVARS}) {
        Word *b = ibx_arg(root_slot(slot));
        if (!b || ws_kind(b) != BK_NESTED) continue;
        for (Word i = 0, n = ws_array_count(b); i < n; i++)
            if (ws_array_data(b)[i] == v) return true;
    }
    return false;
}

void ibx_check_in_place(Word v, int32_t line) {
    // An interned constant is shared by function text and ordered in the tree by its
    // contents; a system variable's value was validated when it was set.
    Word *node = array_tree_lookup(INTERN_FIND, ws_ptr(v));
    Word *a = ws_ptr(v);
    if (a[1] > 2 || (a[2] & TF_MAPPED) || (node && intern_deref(node[INTERN_ARRAY]) == v) || is_sysvar_value(v))
        ibx_error(EN_DOMAIN, line);
}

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

Word *ibx_int32_scalar(int32_t v) {
    Word *z = ws_alloc_array(ET_INT32, 0, 1);
    *reinterpret_cast<int32_t *>(ws_array_data(z)) = v;
    z[2] |= TF_KEEP_TYPE;
    return z;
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
