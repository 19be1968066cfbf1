// Session host services: ⍞ input, assignment to ⎕ ⍞ and the system variables, monadic ⍕; the
// ready loop's and the error display's stand-ins until the program and the display arrive.
//
#include "names/external/host.h"

#include <cstdio>
#include <cstring>
#include <pwd.h>
#include <unistd.h>

#include "app.h"
#include "cmdline.h"  // the switch -x
#include "core/ctxjmp.h"
#include "core/defn.h"
#include "core/dfn/dfn.h"
#include "core/parse.h"
#include "core/parseint.h"
#include "core/tokens/scan.h"
#include "display/channel.h"
#include "display/display.h"
#include "display/format_fast.h"
#include "gui/events/deferred.h"
#include "gui/events/evsync.h"
#include "memory/pockutil.h"
#include "memory/unicode.h"
#include "memory/util.h"
#include "memory/walks/wscheck.h"
#include "names/dot.h"
#include "names/events.h"
#include "names/fsup.h"
#include "names/ns.h"
#include "names/trigger.h"
#include "oo/classes.h"
#include "sysfns/sysvar.h"
#include "threads/thread_debug.h"
#include "threads/thread_life.h"
#include "threads/thread_table.h"

static const char HOST_SOURCE[] = "host";

HostLineSource host_line_source;
CtxJmpBuf *host_lines_end_point;
ErrRecord host_reported_error;
int host_reported_errors;

void host_show_result(int action) {
    // A SessionPrint callback takes a value shown at the end of a line instead.
    if (action == LA_RUN_LINE) qdq_session_print(action);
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
    // The checks the debug flags ask for at every prompt.
    if (ws_debug_flags & 0x10) ws_debug_check_shift();
    if (ws_debug_flags & 0xC0) ws_check(10);
    if (ws_debug_flags & 0x300) ws_check_refs(0);
    // The session wait is a time-slice point: a spawned thread runs before the next line.
    reg_release_args();
    slot_release(&PFUNCTION());
    // A thread whose own frames are all gone (an error unwound them) ends here without a
    // result; its parent's lent frames are not its to wait in.
    if (thread_current_tid() != 0 && thread_is_marker(pi_top_frame())) thread_end_current(70);
    thread_tick(WC_SESSION);
    while (!session_input_wanted(0, 0)) thread_switch(WC_SESSION);
    int got = 0;
    qdq_workspace_loaded(LA_ERROR);  // its callback first, then the latent expression
    if (host_latent_pending) {
        host_latent_pending = 0;
        if (!switch_no_latent) got = latent_line();
    }
    for (;;) {
        if (!got) {
            // The input wait is an idle moment: triggers queued by the line just ended run
            // before the next line is read (the drain comes back here through the landing).
            trig_dispatch(LA_ERROR, 0);
            oo_run_destructors(LA_ERROR);
            gui_run_deferred();
            evt_broadcast(EVT_READY);  // output flushed, the input turnaround sent
            got = host_line_source ? host_line_source() : 0;
        }
        if (!got) {
            if (host_lines_end_point) ctx_longjmp(host_lines_end_point, 1);
            fflush(stdout);
            exit(0);
        }
        if (got == HOST_LINE_AGAIN) {
            got = 0;
            continue;
        }
        if (got != 1) break;
        int r = host_tokenise_line();
        if (r < -1) err_raise(EN_DOMAIN, 0, 0, "aplmain", 1152);
        // A line that starts with ∇ is the session's, not the evaluator's.
        if (r != SCAN_OK || !del_line_starts(pi_line())) break;
        del_open();
        got = 0;
    }
    interp_run_line(0, 0);
}

void (*host_error_display)(uint32_t en);

void host_report_error(uint32_t en) {
    host_reported_error = err_last;
    host_reported_errors++;
    if (host_error_display) host_error_display(en);
}

// ---- Text ----

const int HOST_TEXT_MAX = 1024;

void host_put_text(const void *text, int chartype) {
    if (app_bound_flags & BF_QUIET) return;
    for (int i = 0; i < HOST_TEXT_MAX; i++) {
        char32_t c = chartype == ET_CHAR8    ? static_cast<const uint8_t *>(text)[i]
                     : chartype == ET_CHAR16 ? static_cast<const char16_t *>(text)[i]
                                             : static_cast<const char32_t *>(text)[i];
        if (!c) break;
        channel_put_char(c == '\n' ? 13 : c);
    }
}

void host_put_text8(const char *text) { host_put_text(text, ET_CHAR8); }

// ---- Exit and names ----

void host_exit() { err_raise(EN_EXIT, 0, 0, HOST_SOURCE, HOST_LINE_EXIT); }

static bool host_is_chars(Word v) {
    return pi_kind(v) == BK_SIMPLE &&
           (!ws_array_count(ws_ptr(v)) || (ElementTypeInfoTable[ws_elem_type(ws_ptr(v))].flags & ETF_CHAR));
}

void host_resolve_name() {
    if (!host_is_chars(Rarg())) err_raise(EN_DOMAIN, 0, 0, HOST_SOURCE, HOST_LINE_NAME_NOT_CHARS);
    Word *a = ws_ptr(Rarg());
    if (ws_rank(a) > 1) err_raise(EN_RANK, 0, 0, HOST_SOURCE, HOST_LINE_NAME_RANK);
    Word *entry = sym_resolve_path(ws_array_data(a), ws_array_count(a), ws_elem_type(a), nullptr);
    if (!entry) err_raise(EN_DOMAIN, 0, 0, HOST_SOURCE, HOST_LINE_NAME_MISSING);
    ws_add_ref(ws_word(entry));
    pi_reg_set(REG_RARG, ws_word(entry));
}

Word *class_fix_frame() {
    const int CLASS_FIX_SUBTYPE = 0xAA;
    for (Word *f = pi_top_frame(); f; f = ws_ptr(f[3])) {
        if (frame_is_suspended(f)) return nullptr;
        if (ws_kind(f) == BK_RECORD && frame_class(f) == FC_SERVICE && frame_subtype(f) == CLASS_FIX_SUBTYPE)
            return f;
    }
    return nullptr;
}

void host_refuse_while_fixing(const char *source, int32_t line, const char16_t *message) {
    const int32_t ROW_TEXT = 37;  // the message table's row "%ls"
    if (class_fix_frame()) err_raise(EN_DOMAIN, ROW_TEXT, 0, source, line, message);
}

void host_load_check() {
    host_refuse_while_fixing(HOST_SOURCE, HOST_LINE_LOAD_CLASS, u"Cannot load workspace when fixing a class");
}

void host_scan_names() {
    if (!host_is_chars(Rarg()) || ws_rank(ws_ptr(Rarg())) > 2)
        err_raise(EN_DOMAIN, 0, 0, HOST_SOURCE, HOST_LINE_NAMES_RANK);
    chars_convert_type(&Rarg(), ET_CHAR32, 0);
    Word *a = ws_ptr(Rarg());
    if (ws_rank(a) == 2) {
        // The rows one after the other, a blank between two.
        Word rows = a[3], cols = a[4], n = rows ? rows * (cols + 1) - 1 : 0;
        Word *v = ws_alloc_array(ET_CHAR32, 1, n);
        char32_t *out = reinterpret_cast<char32_t *>(ws_array_data(v));
        const char32_t *in = reinterpret_cast<const char32_t *>(ws_array_data(ws_ptr(Rarg())));
        for (Word r = 0, k = 0; r < rows; r++) {
            if (r) out[k++] = U' ';
            for (Word c = 0; c < cols; c++) out[k++] = in[r * cols + c];
        }
        pi_reg_set(REG_RARG, ws_word(v));
    }
    fix_frame_push();
    LocalRoot left;
    roots_link(&left, reg_take(REG_LARG));
    int r = host_tokenise_line();
    slot_release(&reg_ctx.scratch);
    reg_ctx.scratch = reg_ctx.local_names;
    reg_ctx.local_names = 0;
    pi_reg_set(REG_RARG, reg_take(REG_LINE));
    pi_reg_set(REG_LARG, left.value);
    roots_unlink(&left);
    fix_frame_end();
    if (r != SCAN_OK) err_raise(EN_DOMAIN, 0, 0, HOST_SOURCE, HOST_LINE_NAMES_RANK);
}

// ---- ⍞ ----

int host_quote_quad_reading;

void host_read_quote_quad() {
    si_push_context(3);
    evt_broadcast(EVT_WAITING);
    host_quote_quad_reading = 1;
    int got = host_line_source ? host_line_source() : 0;
    host_quote_quad_reading = 0;
    if (!got) err_raise(EN_EOF_INTERRUPT, 0, 0, HOST_SOURCE, HOST_LINE_INPUT_ENDED);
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
    // An integer scalar first: a loop's ⍕ of its counter or item comes here every round.
    if (pi_kind(r) == BK_SIMPLE) {
        const Word *p = ws_ptr(r);
        int type = ws_elem_type(p);
        if (ws_rank(p) == 0 && type >= ET_INT8 && type <= ET_INT32) {
            disp_int_scalar_fast();
            return;
        }
    }
    if (pi_kind(r) == BK_SIMPLE && (ElementTypeInfoTable[ws_elem_type(ws_ptr(r))].flags & ETF_CHAR)) {
        pi_reg_move(REG_RARG, REG_RSLT);  // a simple character array is its own result
        return;
    }
    // An array without columns formats as characters of its own shape, at once: its rows
    // (there may be very many) are not walked.
    if ((pi_kind(r) == BK_SIMPLE || pi_kind(r) == BK_NESTED) && ws_rank(ws_ptr(r)) > 0 &&
        ws_ptr(r)[2 + ws_rank(ws_ptr(r))] == 0) {
        int rank = ws_rank(ws_ptr(r));
        Word *z = ws_alloc_array(ET_CHAR8, rank, 0);
        memcpy(z + 3, ws_ptr(Rarg()) + 3, (size_t)rank * 8);
        pi_reg_set(REG_RSLT, ws_word(z));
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

Word *user_name_vector() {
    char buf[1024];
    passwd pw, *found = nullptr;
    if (getpwuid_r(geteuid(), &pw, buf, sizeof buf, &found) == 0 && found)
        return pk_vector_from_str8(found->pw_name);
    snprintf(buf, sizeof buf, "%u", (unsigned)geteuid());
    return pk_vector_from_str8(buf);
}
