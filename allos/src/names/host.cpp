// Session host services: ⍞ input, assignment to ⎕ ⍞ and the system variables, monadic ⍕; the
// ready loop's and the error display's stand-ins until the program and the display arrive.
//
#include "names/host.h"

#include <cstdio>

#include "cmdline.h"  // the switch -x
#include "core/ctxjmp.h"
#include "core/parseint.h"
#include "core/scan.h"
#include "display/display.h"
#include "display/format_fast.h"
#include "memory/pockutil.h"
#include "memory/util.h"
#include "names/fsup.h"
#include "names/ns.h"
#include "sysfns/sysvar.h"

static const char SOURCE[] = "host";

HostLineSource host_line_source;
CtxJmpBuf *host_lines_end_point;
ErrRecord host_reported_error;
int host_reported_errors;

void host_show_result(int) {
    if (pi_kind(Rarg()) == BK_INDIRECT) fsup_resolve(&Rarg(), 0, 1);
    disp_format_matrix(DM_SESSION);
}

// ---- The ready loop's stand-in ----

int host_latent_pending;

// The root's ⎕LX as the line to run: 1, or 0 when it is empty or not text.
static int latent_line() {
    Word v = *sysvar_cell(SVN_LX);
    if ((uint64_t)v < (uint64_t)SMALL_CODE_LIMIT || ws_kind(ws_ptr(v)) != BK_SIMPLE ||
        !(ElementTypeInfoTable[ws_elem_type(ws_ptr(v))].flags & ETF_CHAR) || ws_array_count(ws_ptr(v)) == 0)
        return 0;
    ws_add_ref(v);
    slot_release(&Rarg());
    Rarg() = v;
    return 1;
}

void interp_ready_loop(int flags) {
    if (!(flags & 2)) roots_pop_to(nullptr);
    ws_reserve_refill();
    int got = 0;
    if (host_latent_pending) {
        host_latent_pending = 0;
        if (!switch_no_latent) got = latent_line();
    }
    if (!got) got = host_line_source ? host_line_source() : 0;
    if (!got) {
        if (host_lines_end_point) ctx_longjmp(host_lines_end_point, 1);
        fflush(stdout);
        exit(0);
    }
    if (got == 1 && host_tokenise_line() < -1) err_raise(EN_DOMAIN, 0, 0, "aplmain", 1152);
    interp_run_line(0, 0);
}

void (*host_error_display)(uint32_t en);

void host_report_error(uint32_t en) {
    host_reported_error = err_last;
    host_reported_errors++;
    if (host_error_display) host_error_display(en);
}

// ---- ⍞ ----

void host_read_quote_quad() {
    si_push_context(3);
    if (!host_line_source || !host_line_source())
        err_raise(EN_EOF_INTERRUPT, 0, 0, SOURCE, HOST_LINE_INPUT_ENDED);
    Word line = Rarg();
    reg_ctx.regs[REG_RARG] = RegSlot{0, 0, nullptr};
    si_pop_context();
    pi_reg_set(REG_RSLT, line);
}

// ---- ⎕, ⍞ and the system variables ----

void host_assign_quad(int code, int) {
    if (code == 11) {
        if (Rarg()) host_show_result(67);
        return;
    }
    if (code == 12) {
        // Written without a line end, so that ⍞ input continues the line.
        if (!Rarg()) return;
        if (pi_kind(Rarg()) == BK_INDIRECT) fsup_resolve(&Rarg(), 0, 1);
        disp_format_matrix(DM_QUOTE_QUAD);
        return;
    }
    sysvar_make_value(code);
}

// ---- ⍕ ----

void prim_format() {
    Word r = Rarg();
    if (pi_kind(r) == BK_SIMPLE && (ElementTypeInfoTable[ws_elem_type(ws_ptr(r))].flags & ETF_CHAR)) {
        pi_reg_move(REG_RARG, REG_RSLT);  // a simple character array is its own result
        return;
    }
    // The Boolean and int8 formatters give what the default display gives, faster.
    if (pi_kind(r) == BK_SIMPLE) {
        Word *p = ws_ptr(r);
        if (ws_elem_type(p) == ET_BOOL) {
            disp_bool_fast();
            return;
        }
        int64_t n = ws_array_count(p);
        if (ws_elem_type(p) == ET_INT8 && n > DISP_INT8_FAST_MIN) {
            disp_int8_fast(n);
            return;
        }
    }
    disp_format_matrix(DM_RESULT);
    if (pi_is_block(Rslt())) ws_ptr(Rslt())[2] &= ~TF_KEEP_TYPE;
}
