// The I-beam operator's dispatcher, its service table as data, the least extended dispatcher
// (9400 and 9401) and the vocabulary lists of 2031 built so far.
#include "sysfns/ibeam/ibeam.h"
#include "bytecode/bc.h"

#include <algorithm>

#include "bytecode/idioms.h"
#include "core/exec.h"
#include "core/tokens/scan.h"
#include "core/turnaround.h"
#include "decimal/matalg.h"
#include "dotnet/bridge.h"
#include "dotnet/complus.h"
#include "dotnet/databind.h"
#include "dotnet/datatables.h"
#include "dotnet/members.h"
#include "dotnet/netexport.h"
#include "interchange/compress.h"
#include "interchange/json.h"
#include "err.h"
#include "editor/colour.h"
#include "editor/lifecycle.h"
#include "editor/wintable.h"
#include "files/component/cfprops.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/walks/valsize.h"
#include "memory/walks/wscheck.h"
#include "names/external/features.h"
#include "names/functions/fnrepr.h"
#include "names/runnow.h"
#include "remote/dialogs.h"
#include "remote/dispatch.h"
#include "remote/identify.h"
#include "remote/link.h"
#include "remote/messages.h"
#include "scalar/parallel.h"
#include "search/hashedarray.h"
#include "search/itix.h"
#include "search/ix.h"
#include "scalar/sf.h"
#include "startup.h"
#include "structural/struct.h"
#include "sysfns/casemap.h"
#include "sysfns/errtext.h"
#include "sysfns/syscmds/help.h"
#include "sysfns/themedfile.h"
#include "sysfns/quaddr.h"
#include "sysfns/syscmds/syscoms.h"
#include "sysfns/sysvar.h"
#include "threads/futures.h"
#include "threads/thread_sysfns.h"
#include "wsimage/xarr.h"
#include "wsimage/xref.h"
#include "wsimage/xws.h"
#include "threads/xthread.h"
#include "partners/na.h"
#include "names/functions/quadat.h"
#include "oo/script.h"
#include "session/autocomplete.h"

static const char IBEAM_SOURCE[] = "ibeam";
static const char IBEAM_SOURCE_X[] = "ibeamx";


// ---- Services whose routine takes a parameter ----

static void ib_exec_up_level() { exec_text(EXEC_UP_LEVEL); }
static void ib_inverted_index_of() { itix_index_of(0, 0); }
static void ib_ws_extensions() { ext_list_ibeam(EXT_WORKSPACE); }
static void ib_cf_extensions() { ext_list_ibeam(EXT_COMPONENT); }

// 1300: a system error with the right argument's first item as its code (0 unless a simple
// numeric array with items); does not return.
static void ib_system_error() {
    Word *b = ws_ptr(Rarg());
    int type = ws_kind(b) == BK_SIMPLE ? ws_elem_type(b) : -1;
    bool number = type == ET_BOOL || type == ET_INT8 || type == ET_INT16 || type == ET_INT32 ||
                  type == ET_INT64 || type == ET_DOUBLE;
    int32_t code = 0;
    if (number && ws_array_count(b) > 0) {
        double x = pk_item_as_double(b, 0, -1);
        code = x >= INT32_MIN && x <= INT32_MAX ? (int32_t)x : 0;
    }
    sys_error(code);
}

// ---- The tables ----

const int M = IBA_MONADIC, IBEAM_D = IBA_DYADIC, E = IBA_EITHER;

const IbeamRow IbeamServiceTable[IBEAM_SERVED] = {
    {8, IBEAM_D, ib_inverted_index_of}, {10, E, ib_code_e_magnitude},         {16, E, nullptr},
    {20, E, xref_run},        {60, M, tokenise_lines},  {85, IBEAM_D, ibeam_execute},
    {86, IBEAM_D, ib_exec_up_level}, {102, M, ib_ref_count},       {127, M, ws_poison_free},
    {180, M, quad_cr},        {181, M, dr_code_unsqueezed},        {200, M, newcol_ibeam},  // 180: as ⎕CR
    {210, M, ib_clock_counter}, {211, M, ib_clock_frequency}, {219, IBEAM_D, ibeam_compress},
    {220, IBEAM_D, ibeam_transfer}, {300, M, ib_private_copy}, {400, E, bc_ibeam},
    {511, E, ib_dmx_reset},   {600, M, ib_trap_flags},  {666, E, ib_c_macro},
    {667, M, ib_prime_factors}, {700, E, ib_ns_flag31}, {702, E, ibeam_future_info},
    {800, E, ibeam_run_now},        {819, E, case_map},       {900, E, ib_flag17},
    {911, E, ibeam_help_url},        {950, E, na_list_libraries},        {1111, M, par_set_threads},
    {1112, M, par_set_min_size}, {1159, IBEAM_D, fn_set_stamps},    {1234, M, ib_hex_of_floats},
    {1300, M, ib_system_error}, {1400, M, nullptr},       {1500, E, hashedarray_ibeam},
    {2000, E, ws_stats},      {2002, M, ws_compact_request}, {2005, E, heapmap_send_request},
    {2010, E, ibeam_datatable_write},       {2011, E, ibeam_datatable_read},       {2012, M, databind_list_values},
    {2014, M, databind_unbind},       {2015, E, databind_create},       {2016, M, net_set_binding},
    {2017, E, net_type_object},       {2018, E, bridge_new_domain},       {2019, E, bridge_unload_domain},
    {2020, E, ac_ibeam_candidates},       {2022, E, ib_no_result},       {2023, E, jwm_sweep_ibeam},
    {2030, E, ib_gui_object_list},       {2031, E, ib_name_lists}, {2032, E, bmp_ibeam_from_bytes},
    {2033, E, ib_grid_switch},       {2034, M, ib_scaling},       {2035, E, ib_gui_text},
    {2041, E, ib_com_option_slot},       {2050, M, darith_real_mode_ibeam}, {2099, M, ib_builder_reset},
    {2100, M, net_active_workspace}, {2101, M, ibeam_bridge_unload},       {2102, M, ibeam_bridge_value},
    {2328, E, ib_focus_loss_switch},       {2329, M, opt_parse_test}, {2330, M, int_param_test},
    {2350, M, ac_ibeam_list},       {2400, M, ib_option_word},       {2401, M, ib_root_prop},
    {2450, E, ib_weak_create},       {2451, E, ib_weak_resolve},       {2452, E, ib_weak_release},
    {2453, E, ib_weak_list},       {2454, E, ib_weak_reset},       {2455, E, net_weak_link},
    {2500, E, ibeam_thread_table},   {2501, E, ibeam_thread_park},
    {2502, E, ibeam_thread_release_parked}, {2503, E, ibeam_thread_hold_bits},
    {2505, E, ibeam_thread_caption},       {2520, E, ibeam_xthread_main_attached},
    {2704, M, ibeam_2704},
    {3002, M, ibeam_cf_verify},
    {3003, M, ibeam_cf_width},
    {3004, M, ibeam_cf_checksums},
    {3005, M, ibeam_cf_journaling},
    {3006, M, ibeam_cf_defaults},
    {3008, M, ibeam_cf_minus_one},
    {3009, M, ibeam_cf_empty},
    {3317, M, ibeam_cf_user},
    {3320, M, ibeam_txn_id},
    {3321, M, ibeam_txn_touch},
    {3322, M, ib_one},
    {3323, IBEAM_D, ibeam_txn_exclude},       {3500, E, remote_show_html},       {3501, E, remote_link_ibeam},
    {3502, M, remote_init_ibeam},       {3503, M, remote_message_box},       {3504, M, remote_set_user_token},
    {3550, M, remote_parse_ibeam},       {3551, IBEAM_D, remote_field_ibeam},
    {3552, E, remote_build_ibeam},       {3553, M, remote_process_text},       {3600, M, wsid_ibeam},    {3601, E, ib_ws_extensions},
    {3602, E, ib_cf_extensions}, {4070, E, pk_config_locations}, {4074, M, ibeam_features},
    {4454, E, ibs_search_ibeam},     {5175, M, ibeam_script_kind}, {5176, M, ibeam_script_files},
    {5177, M, ibeam_linked_objects}, {5200, IBEAM_D, nullptr},       {5977, M, ibeam_5977},
    {7159, E, json_ibeam_import},       {7160, E, json_ibeam_export},
    {7161, M, json_ibeam_bool},         {7162, IBEAM_D, json_ibeam_name},       {7357, E, ib_catenate_or_same},       {8415, M, darith_svd},
    {8417, M, darith_eigen},       {8659, E, xws_inspect},       {8666, E, xws_attach},
    {8667, E, xws_create},    {8674, M, xarr_externalise},       {8835, E, ibeam_turnaround},
    {10000, M, ib_scratch_word},      {10001, E, ibeam_themed_select_file},      {25600, M, ib_int8_texts},
    {49374, M, ib_line_offsets},      {50100, M, ib_si_walk},
};

const int32_t IbeamWithdrawnTable[IBEAM_WITHDRAWN] = {
    101, 155, 685, 701, 1060, 1100, 1113, 2040, 3000,
    3001, 3007, 3400, 3401, 3402, 3403, 5046, 8792, 16807,
};

const int32_t IbeamUnsupportedTable[IBEAM_UNSUPPORTED] = {
    4000, 4001, 4002, 4007, 4010, 4011, 4012, 4013, 39000,
};

const IbeamRow *ibeam_row(int32_t number) {
    const IbeamRow *end = IbeamServiceTable + IBEAM_SERVED;
    const IbeamRow *r = std::lower_bound(IbeamServiceTable, end, number,
                                         [](const IbeamRow &a, int32_t n) { return a.number < n; });
    return r != end && r->number == number ? r : nullptr;
}

static bool ibeam_listed(const int32_t *table, int n, int32_t number) {
    return std::binary_search(table, table + n, number);
}

// ---- Helpers of the services ----

Word *ibx_count_scalar(uint64_t count) { return pk_uint64_scalar(count); }

int32_t ibx_first_int(const Word *a) {
    int type = ws_kind(a) == BK_SIMPLE ? ws_elem_type(a) : -1;
    if (type != ET_BOOL && type != ET_INT8 && type != ET_INT16 && type != ET_INT32)
        err_raise(EN_DOMAIN, 0, 0, IBEAM_SOURCE_X, IBXL_FIRST_INT);
    if (ws_array_count(a) == 0) return 0;  // an empty array has no item to read
    return pk_item_as_int(a, 0, 0);
}

// ---- The dispatcher ----

// Empties an argument register, its accessor pointer first.
static void ibeam_release_arg(int reg) {
    reg_ctx.regs[reg].acc = nullptr;
    slot_release(&reg_ctx.regs[reg].value);
}

// The service number of the operand of the derived function.
static int32_t ibeam_number() {
    Word f = PFUNCTION();
    Word op = ws_is_block(f) && ws_kind(ws_ptr(f)) == BK_FNNODE ? ws_ptr(f)[3] : 0;
    if (!ws_is_block(op)) err_raise(EN_SYNTAX, 5, 0, IBEAM_SOURCE, IBL_NO_OPERAND);
    Word *a = ws_ptr(op);
    if (ws_kind(a) != BK_SIMPLE && ws_kind(a) != BK_NESTED)
        err_raise(EN_SYNTAX, 5, 0, IBEAM_SOURCE, IBL_NOT_ARRAY);
    if (ws_array_count(a) != 1) err_raise(EN_LENGTH, 5, 0, IBEAM_SOURCE, IBL_NOT_SINGLETON);
    if (ws_kind(a) != BK_SIMPLE || !(ElementTypeInfoTable[ws_elem_type(a)].flags & ETF_NUMERIC))
        err_raise(EN_DOMAIN, 5, 0, IBEAM_SOURCE, IBL_NOT_NUMERIC);
    return pk_scalar_to_int(a, 5);
}

void ibeam_dispatch() {
    int32_t n = ibeam_number();
    slot_release(&PFUNCTION());
    bool dyadic = ws_is_block(Larg());
    if (n >= IBEAMX_FIRST && n <= IBEAMX_LAST && !ibeam_row(n)) {
        ibeamx_dispatch(n);
    } else {
        const IbeamRow *row = ibeam_row(n);
        if (!row) {
            if (ibeam_listed(IbeamWithdrawnTable, IBEAM_WITHDRAWN, n))
                err_raise(EN_DOMAIN, 60, 0, IBEAM_SOURCE, IBL_WITHDRAWN, n);
            if (ibeam_listed(IbeamUnsupportedTable, IBEAM_UNSUPPORTED, n))
                err_raise(EN_DOMAIN, 61, 0, IBEAM_SOURCE, IBL_UNSUPPORTED, n);
            err_raise(EN_DOMAIN, 5, 0, IBEAM_SOURCE, IBL_UNKNOWN);
        }
        if (row->args == IBA_MONADIC && dyadic) err_raise(EN_SYNTAX, 24, 0, IBEAM_SOURCE, IBL_LEFT_GIVEN);
        if (row->args == IBA_DYADIC && !dyadic) err_raise(EN_SYNTAX, 23, 0, IBEAM_SOURCE, IBL_NO_LEFT);
        if (!row->service) err_raise(EN_DOMAIN, 5, 0, IBEAM_SOURCE, IBL_NO_SERVICE);
        row->service();
    }
    ibeam_release_arg(REG_RARG);
    ibeam_release_arg(REG_LARG);
}
