// The values of the niladic system names, by code byte (the system code less 0x700).
//
// The spaces' names (⎕NULL ⎕THIS) and the state indicator's (⎕EN ⎕LC ⎕SI ⎕STACK ⎕NSI ⎕XSI
// ⎕RSI) answer first; every other name has a row of NiladicTable. Rows of subsystems not built
// stand in: there is no class (⎕BASE SYNTAX ERROR, as outside a qualified name). ⎕CLEAR and
// ⎕OFF come with the system commands.
//
// Routines: niladic_sysfn_value, NiladicTable; ⎕CLEAR and ⎕OFF run quad_clear and quad_off.
#include <array>
#include <utility>

#include "config.h"
#include "core/parse.h"
#include "oo/classes.h"
#include "core/parseint.h"
#include "display/dmx.h"
#include "dotnet/nethost.h"
#include "files/component/cflib.h"
#include "files/qnfiles.h"
#include "err.h"
#include "memory/intern.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/external/host.h"
#include "names/nsfns.h"
#include "names/siwalk.h"
#include "names/external/term.h"
#include "structural/struct.h"
#include "sysfns/avu.h"
#include "sysfns/delay.h"
#include "sysfns/syscmds/wscmds.h"
#include "threads/sync.h"
#include "threads/thread_sysfns.h"

static const char NILADIC_SRC[] = "quadcons.c";
const int QUADCONS_LINE_OLDDMX = 201;

static void result(Word *v) { pi_reg_set(REG_RSLT, ws_word(v)); }

// Entry i of the interned constants (13 the alphabet, 14 the digits), counted.
static void interned_constant(int i) {
    Word node = ws_ptr(root_slot(INTERN_CONST_SLOT))[3 + i];
    Word v = ws_ptr(node)[INTERN_ARRAY];
    ws_add_ref(v);
    pi_reg_set(REG_RSLT, v);
}

static void nl_alphabet() { interned_constant(13); }
static void nl_digits() { interned_constant(14); }

static void nl_account_info() {
    static int32_t user = -1;
    if (user < 0) {
        user = 0;
        if (config_get_int_checked(u"APLNID", &user, INT32_MAX) != 0) user = 0;
    }
    Word *v = ws_alloc_array(ET_DOUBLE, 1, 4);
    double *d = reinterpret_cast<double *>(ws_array_data(v));
    d[0] = user;
    d[1] = (double)(int64_t)(cpu_ms() + 0.5);
    d[2] = (double)(int64_t)(elapsed_ms() + 0.5);
    d[3] = (double)(int64_t)(ai_keying_ms + 0.5);
    result(v);
}

// Character vectors built from a start, a count and a kind: 1 control characters, 2 classic
// positions under the current ⎕AVU; made as char32 and squeezed.
struct CharRun {
    int start, count, kind;
};
static const char16_t ControlChars[4] = {0, 8, 10, 13};

static void char_run(const CharRun &r, bool swap_last = false) {
    uint32_t codes[256];
    if (r.kind == 2) {
        AvuStackEntry *e = avu_stack(AVU_PUSH);
        for (int i = 0; i < r.count; i++) codes[i] = e->codes[r.start + i];
        avu_stack(AVU_POP);
    } else {
        for (int i = 0; i < r.count; i++)
            codes[i] = r.kind == 1 ? ControlChars[r.start + i] : (uint32_t)(r.start + i);
    }
    if (swap_last) std::swap(codes[r.count - 2], codes[r.count - 1]);
    Word *v = ws_alloc_array(ET_CHAR32, 1, r.count);
    char32_t *d = reinterpret_cast<char32_t *>(ws_array_data(v));
    for (int i = 0; i < r.count; i++) d[i] = codes[i];
    pk_squeeze(v);
    result(v);
}

static void nl_terminal_controls() { char_run({1, 3, 1}, quad_ml() >= 3); }  // BS LF CR, or BS CR LF
static void nl_atomic_vector() { char_run({0, 256, 2}); }
static void nl_underscored() { char_run({97, 26, 2}); }
static void nl_time_stamp() { local_time_vector(); }
static void nl_workspace_available() { result(pk_float_scalar(ws_available())); }
static void nl_user_name() { result(user_name_vector()); }
static void nl_one() { result(pk_int_scalar(1)); }

static void nl_empty_numeric() {
    ws_add_ref(reg_ctx.shared_scalars[2]);
    pi_reg_set(REG_RSLT, reg_ctx.shared_scalars[2]);
}

// ⎕DM: the diagnostic message of the thread's record: message, statement and caret
// (err_build_dm), or the empty vector before any error.
static void nl_diagnostic_message() {
    Word *r = dmx_thread_record();
    if (r) result(sysprop_value(r, SP_DM));
    else nl_empty_numeric();
}

static void nl_screen_dimensions() {
    Word *v = ws_alloc_array(ET_INT32, 1, 2);
    int32_t *d = reinterpret_cast<int32_t *>(ws_array_data(v));
    bool ok = term_init() == 1;
    d[0] = ok ? term_geometry.session_rows1 + 1 : 0;
    d[1] = ok ? term_geometry.session_cols1 + 1 : 0;
    result(v);
}

static void nl_old_dmx() { err_raise(EN_SYNTAX, 0, 0, NILADIC_SRC, QUADCONS_LINE_OLDDMX); }

typedef void (*NiladicFn)();
static constexpr std::array<NiladicFn, 64> build_niladic() {
    std::array<NiladicFn, 64> t{};
    t[16] = nl_alphabet;             // ⎕A
    t[17] = nl_account_info;         // ⎕AI
    t[18] = nl_atomic_vector;        // ⎕AV
    t[20] = nl_digits;               // ⎕D
    t[19] = quad_clear;              // ⎕CLEAR
    t[23] = quad_off;                // ⎕OFF
    t[25] = nl_terminal_controls;    // ⎕TC
    t[26] = nl_time_stamp;           // ⎕TS
    t[27] = nl_workspace_available;  // ⎕WA
    t[29] = nl_underscored;          // ⎕Á
    t[30] = nl_user_name;            // ⎕AN
    t[31] = nl_one;                  // ⎕FAVAIL
    t[32] = fnames_value;       // ⎕FNAMES
    t[41] = quad_nnames;        // ⎕NNAMES
    t[33] = fnums_value;        // ⎕FNUMS
    t[42] = quad_nnums;         // ⎕NNUMS
    t[35] = nl_diagnostic_message;   // ⎕DM
    t[38] = nl_screen_dimensions;    // ⎕SD
    t[44] = quad_tid;                // ⎕TID
    t[45] = quad_tnums;              // ⎕TNUMS
    t[46] = net_exception_value;     // ⎕EXCEPTION
    t[48] = quad_tpool;              // ⎕TPOOL
    t[50] = oo_base_value;           // ⎕BASE
    t[53] = nl_old_dmx;              // ⎕OLDDMX
    return t;
}
constinit const std::array<NiladicFn, 64> NiladicTable = build_niladic();

void niladic_sysfn_value(int code) {
    if (ns_niladic_value(code)) return;  // ⎕NULL ⎕THIS
    if (si_niladic_value(code)) return;  // ⎕EN ⎕LC ⎕SI ⎕XSI ⎕NSI ⎕RSI ⎕STACK
    if (code >= 0 && code < 64 && NiladicTable[code]) return NiladicTable[code]();
    pi_error(EN_VALUE, PL_NO_VALUE);
}
