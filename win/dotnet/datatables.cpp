// I-beams 2010 and 2011: the checks, the rows matrix made nested with every item squeezed, and
// the four-item options vector (columns, null mask, null values, a fourth item) the bridge
// applies.
#include "dotnet/datatables.h"

#include "core/parseint.h"
#include "dotnet/bridge.h"
#include "dotnet/complus.h"
#include "err.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/ns.h"
#include "search/match.h"
#include "threads/thread_table.h"

static const char DATATABLES_SOURCE[] = "datatables.c";

enum DatatablesLine {
    DL_NULLS_KIND = 22, DL_NULLS_RANK = 23, DL_NULLS_LENGTH = 24, DL_WRITE_KIND = 70, DL_WRITE_RANK = 71,
    DL_WRITE_COUNT = 72, DL_WRITE_TABLE = 76, DL_ROWS_KIND = 79, DL_ROWS_RANK = 80, DL_READ_KIND = 110,
    DL_READ_RANK = 111, DL_READ_COUNT = 112, DL_READ_TABLE = 114, DL_NOT_BOUND = 123, DL_LEFT_KIND = 129,
    DL_LEFT_RANK = 130, DL_LEFT_LENGTH = 131, DL_BRIDGE = 165,
};
const int DATATABLE_OPTIONS = 4;

[[noreturn]] static void dt_error(uint32_t en, int line) { err_raise(en, 0, 0, DATATABLES_SOURCE, line); }

static bool is_array(Word v) { return pi_kind(v) == BK_SIMPLE || pi_kind(v) == BK_NESTED; }

// A namespace reference: a reference, or a space that is neither special nor the null object.
static bool is_space_ref(Word v) {
    Word *ns = ns_space_of(v);
    return ns && !(ns[NS_FLAGS] & (NSF_SPECIAL | NSF_NULL));
}

// The value made nested (a simple array's items as scalars). Held under a root while the
// items are made: the array may move, and its count is dropped where it then is.
static Word nested_of(Word v) {
    LocalRoot s;
    roots_link(&s, ws_counted(v));
    pk_make_nested(&s.value);
    roots_unlink(&s);
    return s.value;
}

Word *datatable_null_mask(Word rows, Word nulls) {
    if (!is_array(nulls)) dt_error(EN_DOMAIN, DL_NULLS_KIND);
    if (ws_rank(ws_ptr(nulls)) != 1) dt_error(EN_RANK, DL_NULLS_RANK);
    Word *r = ws_ptr(rows);
    Word n = r[3], c = r[4];
    if (ws_array_count(ws_ptr(nulls)) != c) dt_error(EN_LENGTH, DL_NULLS_LENGTH);
    LocalRoot held_rows, held_nulls;
    roots_link(&held_rows, ws_counted(rows));  // counted: the caller's root holds the rows too
    roots_link(&held_nulls, nested_of(nulls));
    Word *mask = ws_alloc_array(ET_BOOL, 2, n * c);
    mask[3] = n;
    mask[4] = c;
    uint8_t *bits = reinterpret_cast<uint8_t *>(ws_array_data(mask));
    for (Word i = 0; i < n * c; i++) {
        const Word *cells = ws_array_data(ws_ptr(held_rows.value));
        const Word *values = ws_array_data(ws_ptr(held_nulls.value));
        if (arrays_match(cells[i], values[i % c])) bits[i / 8] |= (uint8_t)(0x80 >> (i % 8));
    }
    roots_unlink(&held_nulls);
    roots_unlink(&held_rows);
    slot_release(&held_nulls.value);
    slot_release(&held_rows.value);
    return mask;
}

// The left argument: a simple numeric vector; of the rows' column count when writing.
static void check_left(Word left, Word columns, bool write) {
    if (pi_kind(left) != BK_SIMPLE || ws_is_char_type(ws_elem_type(ws_ptr(left)))) dt_error(EN_DOMAIN, DL_LEFT_KIND);
    if (ws_rank(ws_ptr(left)) != 1) dt_error(EN_RANK, DL_LEFT_RANK);
    if (write && ws_array_count(ws_ptr(left)) != columns) dt_error(EN_LENGTH, DL_LEFT_LENGTH);
}

// The prepared call: the table's reference, the rows (or an empty slot), the options.
struct DataTableCall {
    uint64_t table;
    LocalRoot rows, options;
};

static void put_option(DataTableCall *call, int i, Word v) {
    Word *o = ws_ptr(call->options.value);
    Word old = ws_array_data(o)[i];
    ws_array_data(o)[i] = v;
    slot_release(&old);
}

static Word empty_vector() { return ws_word(ws_alloc_array(ET_BOOL, 1, 0)); }

// The rows of 2010's second item: a nested matrix, every item squeezed.
static Word prepare_rows(Word v) {
    if (!is_array(v)) dt_error(EN_DOMAIN, DL_ROWS_KIND);
    if (ws_rank(ws_ptr(v)) != 2) dt_error(EN_RANK, DL_ROWS_RANK);
    Word rows = nested_of(v);
    Word *r = ws_ptr(rows);
    for (Word i = 0; i < ws_array_count(r); i++) {
        Word item = ws_array_data(r)[i];
        if (pi_kind(item) == BK_SIMPLE) pk_squeeze(ws_ptr(item));
    }
    return rows;
}

static void datatable_args(DataTableCall *call, bool write) {
    Word right = Rarg();
    call->table = 0;
    Word table_item;
    Word *a = nullptr;
    if (!write && ns_space_of(right)) {
        table_item = right;
    } else {
        if (pi_kind(right) != BK_NESTED) dt_error(EN_DOMAIN, write ? DL_WRITE_KIND : DL_READ_KIND);
        a = ws_ptr(right);
        if (ws_rank(a) != 1) dt_error(EN_RANK, write ? DL_WRITE_RANK : DL_READ_RANK);
        Word n = ws_array_count(a);
        // A table without rows is no write: one item is refused with the other wrong counts.
        if (write ? n < 2 || n > 4 : n < 1 || n > 2) dt_error(EN_DOMAIN, write ? DL_WRITE_COUNT : DL_READ_COUNT);
        table_item = ws_array_data(a)[0];
    }
    if (write ? !is_space_ref(table_item) : !ns_space_of(table_item))
        dt_error(EN_DOMAIN, write ? DL_WRITE_TABLE : DL_READ_TABLE);
    call->table = ns_net_ref(table_item);
    if (!call->table) dt_error(EN_DOMAIN, write ? DL_WRITE_TABLE : DL_NOT_BOUND);
    Word *options = ws_alloc_array(ET_POINTER, 1, DATATABLE_OPTIONS);
    for (int i = 0; i < DATATABLE_OPTIONS; i++) ws_array_data(options)[i] = 0;
    roots_link(&call->options, ws_word(options));
    roots_link(&call->rows, 0);
    for (int i = 0; i < DATATABLE_OPTIONS; i++) put_option(call, i, empty_vector());
    Word columns = 0;
    if (write) {
        call->rows.value = prepare_rows(ws_array_data(ws_ptr(Rarg()))[1]);
        columns = ws_ptr(call->rows.value)[4];
        a = ws_ptr(Rarg());
        Word third = ws_array_count(a) > 2 ? ws_array_data(a)[2] : 0;
        if (third && (!pi_is_array(third) || ws_array_count(ws_ptr(third)) > 0)) {
            Word nulls = ws_array_data(a)[2];
            Word *mask = datatable_null_mask(call->rows.value, nulls);
            put_option(call, 1, ws_word(mask));
            put_option(call, 2, nested_of(ws_array_data(ws_ptr(Rarg()))[2]));
        }
        a = ws_ptr(Rarg());
        if (ws_array_count(a) > 3) put_option(call, 3, ws_counted(ws_array_data(a)[3]));
    } else if (a && ws_array_count(a) > 1) {
        put_option(call, 2, nested_of(ws_array_data(a)[1]));
    }
    if (Larg()) {
        check_left(Larg(), columns, write);
        put_option(call, 0, reg_take(REG_LARG));
    }
}

void datatable_ibeam(int write) {
    bridge_load_library();
    DataTableCall call;
    datatable_args(&call, write != 0);
    const BridgeFn *t = bridge_select((int)thread_current_tid(), 1, &call.table);
    int status = 0;
    if (t && t[write ? BRIDGE_WRITE_TABLE : BRIDGE_READ_TABLE])
        status = bridge_slot<int>(t, write ? BRIDGE_WRITE_TABLE : BRIDGE_READ_TABLE, call.table, &call.rows.value,
                                  call.options.value);
    net_clear_flags();
    roots_unlink(&call.rows);
    roots_unlink(&call.options);
    slot_release(&call.options.value);
    if (status) {
        slot_release(&call.rows.value);
        net_raise_status(status, DATATABLES_SOURCE, DL_BRIDGE);
    }
    slot_release(&Rarg());
    slot_release(&Rslt());
    if (write) {
        slot_release(&call.rows.value);
        return;
    }
    if (call.rows.value) pk_simplify(&call.rows.value);
    Rslt() = call.rows.value;
}

void ibeam_datatable_write() { datatable_ibeam(1); }
void ibeam_datatable_read() { datatable_ibeam(0); }
