// Branching and the per-line services of defined functions: the branch primitive →, the
// ⎕MONITOR stamps and counters, and the tracer's stop lines (I-beam 49374).
//
// The branch walks the FrameList from the top: statement lists are dropped, execute frames
// popped, and the first function frame takes the target line, leaving the structure frames and
// trap levels that do not hold it; at the base (or in evaluated input) the statement is
// abandoned. Monitor counters live in a raw block in the function's
// word 11, four 32-bit words per monitored line in line order (runs, processor ms, elapsed ms,
// unused); stamps are kept in the frame as milliseconds + 1 so that 0 means none.
//
// Routines: prim_branch (a suspended defined function or dfn goes on at a line), mon_line_start,
// mon_line_end, trace_stop_lines.
#include <cmath>
#include <cstring>
#include <ctime>

#include "core/cutback.h"
#include "core/defn.h"
#include "core/dfn/dfn.h"
#include "core/parseint.h"
#include "editor/trace.h"
#include "memory/pockutil.h"
#include "names/ns.h"
#include "sysfns/delay.h"
#include "sysfns/profile.h"

static const char STACK[] = "stack";

// The branch target: the first item of Rarg as an integer; answers false for no branch.
bool branch_target(Word *n) {
    Word r = Rarg();
    if (r == reg_ctx.shared_scalars[2]) return false;
    if (r == reg_ctx.shared_scalars[0] || r == reg_ctx.shared_scalars[1]) {
        *n = r == reg_ctx.shared_scalars[1];
        return true;
    }
    if (!pi_is_array(r) || ws_rank(ws_ptr(r)) > 1) err_raise(EN_RANK, 0, 0, STACK, DL_BRANCH_RANK);
    Word *a = ws_ptr(r);
    if (ws_array_count(a) == 0) return false;
    if (ws_kind(a) != BK_SIMPLE || !(ElementTypeInfoTable[ws_elem_type(a)].flags & ETF_NUMERIC) ||
        ws_elem_type(a) == ET_COMPLEX)
        err_raise(EN_DOMAIN, 0, 0, STACK, DL_BRANCH_DOMAIN);
    double x = pk_item_as_double(a, 0, 0.5);
    if (x != std::floor(x)) err_raise(EN_DOMAIN, 0, 0, STACK, DL_BRANCH_DOMAIN);
    *n = x < -1 ? -1 : x > 65536 ? 65536 : (Word)x;
    return true;
}

// A suspended dfn on top goes on from the first statement of its line n; a number that is
// none of its lines ends it without a value, as →0 ends a defined function.
[[noreturn]] static void dfn_branch_resume(Word n) {
    trace_close_resumed();  // the tracers of the levels that run again
    Word *f = pi_top_frame();
    Word at = dfn_line_offset(f, n);
    if (!at) {
        f[DFN_FLAGS] &= ~DFNF_SUSPENDED;
        dfn_return();
    }
    f[DFN_RECORD] = at;
    f[DFN_FLAGS] &= ~(DFNF_RESULT | DFNF_GUARD);
    if (prof_active) prof_dfn_statement(f, 4);
    dfn_resume_position();
    ctx_longjmp(&interp_control_point, LA_STATEMENT);
}

void prim_branch() {
    interp_flags[IFB_LINE_STARTED] = 0;
    if (pi_pending()) err_raise(EN_SYNTAX, 0, 0, STACK, DL_BRANCH_PENDING);
    Word n;
    if (!branch_target(&n)) {
        // No branch, but a running dfn allows no branch at all.
        Word *f = pi_top_frame();
        while (f && frame_class(f) == FC_STATEMENTS) f = ws_ptr(f[3]);
        if (f && pi_is_dfn_frame(f)) err_raise(EN_SYNTAX, 0, 0, STACK, DL_BRANCH_DFN_FRAME);
        return;
    }
    slot_release(&PFUNCTION());
    slot_release(&Rarg());
    slot_release(&Larg());
    slot_release(&Rslt());
    for (;;) {
        Word *f = pi_top_frame();
        int cls = frame_class(f), sub = frame_subtype(f);
        if (cls == FC_STATEMENTS) {
            frame_pop();
        } else if (cls == FC_BASE || (cls == FC_FN && sub == FNF_INPUT)) {
            err_resume_main((uint32_t)-1);  // the statement in progress is abandoned
        } else if (cls == FC_FN && sub == FNF_RUNNING) {
            mon_line_end();
            ctrl_close_for_line(n);  // the structures the branch leaves, as a jump leaves them
            f = pi_top_frame();
            Word lines = fn_line_count(ws_ptr(ws_ptr(f[FNW_FUNCTION])[FNH_BODY]));
            f[FNW_LINE_NO] = n < 1 ? lines : n;
            defn_step(2);
        } else if (cls == FC_FN && sub == FNF_SUSPENDED) {
            f[2] = (f[2] & ~(Word)0xFF0) | (Word)FNF_RUNNING << 4;
            si_reload_fn_line();
            ctrl_close_for_line(n);
            f = pi_top_frame();
            Word lines = fn_line_count(ws_ptr(ws_ptr(f[FNW_FUNCTION])[FNH_BODY]));
            f[FNW_LINE_NO] = n < 1 ? lines : n;
            interp_flags[IFB_SKIP_COND] = 1;
            ns_set_current(f[FN_FRAME_SPACE]);
            trace_close_running();  // the tracers of the levels that run again
            defn_step(4);
        } else if (cls == FC_FN) {
            si_pop_fn_frame();
        } else if (pi_is_dfn_frame(f) && (f[DFN_FLAGS] & DFNF_SUSPENDED)) {
            dfn_branch_resume(n);
        } else if (cls == FC_SERVICE) {
            if (pi_is_dfn_frame(f)) err_raise(EN_SYNTAX, 0, 0, STACK, DL_BRANCH_DFN_FRAME);
            if (sub == 0x49 || sub == 0xAA) err_raise(EN_SYNTAX, 0, 0, STACK, DL_BRANCH_THREAD);
            si_pop_service_frame();
        } else {
            err_raise(EN_SYNTAX, 0, 0, STACK, DL_BRANCH_FRAME);
        }
    }
}

// ---- ⎕MONITOR ----

// Milliseconds of the interpreter's clocks (since start-up), rounded.
static Word clock_ms(double ms) { return (Word)(ms + 0.5); }

void mon_line_start(Word line) {
    Word *f = defn_frame();
    if (!f) return;
    f[line ? FNW_CPU_LINE : FNW_CPU_CALL] = clock_ms(cpu_ms()) + 1;
    f[line ? FNW_ELAPSED_LINE : FNW_ELAPSED_CALL] = clock_ms(elapsed_ms()) + 1;
}

// The counters of line l of the running function: four uint32 per monitored line before
// it; the block is made on first use. Null when the line is not monitored.
static uint32_t *monitor_counters(Word l) {
    Word *body = ws_ptr(ws_ptr(defn_frame()[FNW_FUNCTION])[FNH_BODY]);
    if (!(fn_line_entry(body, l) & LINE_MONITOR)) return nullptr;
    Word k = 0, total = 0;
    for (Word i = 0; i < fn_line_count(body); i++) {
        if (!(fn_line_entry(body, i) & LINE_MONITOR)) continue;
        if (i < l) k++;
        total++;
    }
    Word words = 3 + (total * 16 + 7) / 8;
    Word cache = ws_ptr(defn_frame()[FNW_FUNCTION])[FNH_CACHE];
    if (pi_kind(cache) != BK_RAW || ws_block_words(ws_ptr(cache)) < words) {
        Word *c = ws_alloc_words(words);
        memset(c + 3, 0, (size_t)(words - 3) * 8);
        c[1] = 1;
        c[2] = BK_RAW;
        Word *fn = ws_ptr(defn_frame()[FNW_FUNCTION]);
        slot_release(&fn[FNH_CACHE]);
        fn[FNH_CACHE] = ws_word(c);
    }
    return reinterpret_cast<uint32_t *>(ws_ptr(ws_ptr(defn_frame()[FNW_FUNCTION])[FNH_CACHE]) + 3) + 4 * k;
}

void mon_line_end() {
    Word *f = defn_frame();
    if (!f) return;
    Word l = f[FNW_LINE_NO];
    int cpu_word = l ? FNW_CPU_LINE : FNW_CPU_CALL, elapsed_word = l ? FNW_ELAPSED_LINE : FNW_ELAPSED_CALL;
    if (!f[cpu_word]) return;
    Word cpu = clock_ms(cpu_ms()) + 1 - f[cpu_word];
    Word elapsed = clock_ms(elapsed_ms()) + 1 - f[elapsed_word];
    f[cpu_word] = f[elapsed_word] = 0;
    uint32_t *c = monitor_counters(l);
    if (!c) return;
    c[0]++;
    c[1] += (uint32_t)cpu;
    c[2] += (uint32_t)elapsed;
}

// ---- The tracer's stop lines ----

// Whether a line holds nothing but a comment, blanks or nothing.
static bool line_is_blank(Word *body, Word l) {
    const uint8_t *buf = fn_body_bytes(body);
    const uint8_t *c = buf + fn_line_end(body, l);
    while (c[0] != TK_LINE_START) {
        if (c[0] != TK_COMMENT && c[0] != TK_BLANKS && !(c[0] == TK_ESCAPE && c[-3] == TOKEN_ESC_BLANKS))
            return false;
        c -= tok_length_back(c);
    }
    return true;
}

void trace_stop_lines() {
    Word r = Rarg();
    if (pi_kind(r) != BK_FNBODY) err_raise(EN_DOMAIN, 0, 0, STACK, DL_BRANCH_DOMAIN);
    Word *body = ws_ptr(ws_ptr(r)[FNH_BODY]);
    Word n = fn_line_count(body), k = 0;
    int16_t lines[FN_MAX_LINES + 1];
    for (Word l = 0; l < n; l++) {
        bool skip = l >= 2 && l < n - 1 && !(fn_line_entry(body, l) & LINE_SETTINGS) &&
                    line_is_blank(body, l);
        if (!skip) lines[k++] = (int16_t)l;
    }
    Word *v = ws_alloc_array(ET_INT16, 1, k);
    memcpy(ws_array_data(v), lines, (size_t)k * 2);
    pi_reg_set(REG_RSLT, ws_word(v));
}
