// The road every error takes. err_raise records the error and runs the steps that need
// nothing unwound (start-up failure, exit, the one-shot hook), then throws to the main loop's
// error point; err_trap_finish runs the rest once the loop has caught it.
#include "err.h"

#include <cfenv>
#include <cstdio>
#include <cstdlib>

#include "app.h"
#include "bytecode/bc.h"
#include "char_macros.h"
#include "core/aplmain.h"
#include "core/cutback.h"
#include "core/parse.h"
#include "core/si.h"
#include "core/standins.h"
#include "core/trap.h"
#include "decimal/decimal.h"
#include "display/dmx.h"
#include "editor/wintable.h"
#include "files/component/cftie.h"
#include "kernels/fpx.h"
#include "memory/fileio.h"
#include "memory/unicode.h"
#include "memory/util.h"
#include "names/events.h"
#include "names/external/extcall.h"
#include "names/external/host.h"
#include "names/functions/locals.h"
#include "oo/classes.h"
#include "session/input.h"
#include "sysfns/avu.h"
#include "sysfns/errtext.h"
#include "threads/futures.h"
#include "threads/thread_debug.h"
#include "threads/thread_table.h"
#include "threads/xthread.h"
#include "wsimage/copy.h"
#include "partners/na.h"
#include "xfer/xfer.h"

thread_local ErrRecord err_last;

const ErrRecord &err_last_record() { return err_last; }
uint64_t err_number;
ErrHook err_hook;
ErrHook err_file_hook;  // declared with the component files' ties (files/cftie.h)
ErrHook err_host_hook;
int err_main_started;
int err_input_ended;
uint32_t err_trap_control;
ErrInsertFormatter err_insert_formatter = dmx_format_inserts;

RecoveryPoint *err_startup_point;
RecoveryPoint *err_main_point;
RecoveryPoint *err_shutdown_point;

thread_local bool err_worker_thread;
thread_local RecoveryPoint *err_thread_point;
thread_local RecoveryPoint *err_guard_point;
thread_local uint32_t err_guard_number;

void err_jump(RecoveryPoint *point, int value) {
    if (!point) {
        fprintf(stderr, "Quorva APL could not initialise: error %u at %s line %d\n",
                err_last.number, err_last.source, err_last.line);
        app_exit(1);
    }
    // A cascade that the point lies outside of cannot go on after the throw.
    if (!point->in_release) ws_release_abandon();
    // Records below the point's base mark die with the throw: release what they hold first.
    roots_pop_until(point->base);
    throw ErrUnwind{point, value};
}

void err_guard_hook(uint32_t en) {
    err_guard_number = en;
    err_jump(err_guard_point, 1);
}

static void record(uint32_t en, int32_t detail, uint64_t os, const char *source, int32_t line) {
    err_last.number = en;
    err_last.detail = detail;
    err_last.os = os;
    snprintf(err_last.source, sizeof err_last.source, "%s", source ? source : "");
    err_last.line = line;
}

// An error while the exit steps run cannot be reported any more.
static void exit_error_hook(uint32_t) { sys_error(350); }
static void shutdown_error_hook(uint32_t) { err_jump(err_shutdown_point, -1); }

void err_raise_inserts(uint32_t en, int32_t detail, uint64_t os, const char *source, int32_t line,
                       const WfmtArg *inserts, size_t count) {
    // A SIGTERM ends the process: the first error or interrupt after it leaves the way ⎕OFF
    // does, with exit code 2.
    if (intr_term_signal && en < EN_CONTROL_BASE && !err_worker_thread && err_main_started) {
        app_exit_code = 2;
        en = EN_EXIT;
    }
    record(en, detail, os, source, line);
    // A worker's error is raised again on the interpreter thread: it keeps its message too.
    if (err_insert_formatter) err_insert_formatter(detail, inserts, count);
    if (err_worker_thread) err_jump(err_thread_point, 1);
    // Files first: a tie that failed halfway is undone and the update lock of the current
    // component file released, so no other process waits while the error is reported.
    if (err_file_hook) err_file_hook(en);

    ws_select_heap(4);
    intr_check_held = 0;  // a scan the error ended holds interrupts off no longer
    // Before the main loop runs (during start-up, in an interpreter a host or plug-in calls into
    // before its loop, in tests) an error goes to the start-up point, unless a guard is armed: a
    // guard takes its error in every state, so it ends the guarded call alone, never the start.
    bool guarded = err_hook == err_guard_hook && en != EN_EXIT && en != EN_EXIT_FAILED_IO && en != EN_SHUTDOWN;
    if (!err_main_started && !guarded) err_jump(err_startup_point, 1);
    // A search prompt of the session ends as if cancelled, and a half-edited session line stays
    // in the log as a changed line, before anything is shown.
    if (err_main_started) {
        jwm_end_search(-7);
        session_commit_input();
    }

    bufio_discard();
    rtl_timer_stop();
    locals_pop_shadows();

    if (en == EN_EXIT_FAILED_IO) {
        roots_pop_to(nullptr);
        reg_release_all();
        app_exit_code = 2;
        en = EN_EXIT;
        err_last.number = en;
    }
    if (en == EN_EXIT || en == EN_SHUTDOWN) {
        err_hook = en == EN_EXIT ? exit_error_hook : shutdown_error_hook;
        avu_stack(AVU_POP_ALL);
        evt_broadcast(EVT_ENDING);
        if (en == EN_EXIT) app_exit_release(err_input_ended ? 2 : app_exit_code);
        err_hook = nullptr;
        err_jump(err_shutdown_point, -1);
    }
    if (err_hook) {
        ErrHook h = err_hook;
        err_hook = nullptr;
        h(en);
    }
    err_jump(err_main_point, 1);
}

void err_raise(uint32_t number, int32_t detail, uint64_t os, const char *source, int32_t line) {
    err_raise_inserts(number, detail, os, source, line, nullptr, 0);
}

void err_trap(uint32_t number, int32_t detail, uint64_t os, const char *source, int32_t line) {
    err_raise_inserts(number, detail, os, source, line, nullptr, 0);
}

void err_terminate() {
    app_exit_code = 2;
    err_raise(EN_EXIT, 0, 0, "host", 378);
}

void err_terminate_at_wait() {
    static bool ending;  // the exit's own waits must not end it again
    if (!intr_term_signal || ending || !err_main_started || err_worker_thread) return;
    if (xthread_interp_tid && xthread_self() != xthread_interp_tid) return;
    ending = true;
    err_terminate();
}

void err_raise_if(uint32_t number) {
    if (number) err_raise(number, 0, 0, "aplmain", 1316);
}

// Fills the diagnostic record with the error being trapped and what ⎕SIGNAL left for it: moved
// into the error-location record when one was built, else still in its slot. A WS FULL while
// recording leaves the record as it was.
static void record_diagnostics() {
    LocalRoot signalled;
    roots_link(&signalled, root_slot(RT_DIAGNOSTICS));
    root_slot(RT_DIAGNOSTICS) = 0;
    Word *loc = ws_ptr(root_slot(RT_ERROR_LOCATION));
    if (!signalled.value && loc) {
        signalled.value = loc[ELW_DIAGNOSTICS];
        ws_add_ref(signalled.value);
    }
    err_guarded([&] {
        dmx_record_error((uint32_t)err_number, err_last.detail, err_last.os, err_last.source,
                         err_last.line, signalled.value, dmx_last_message());
    });
    slot_release(&signalled.value);
    roots_unlink(&signalled);
}

// How often err_trap_finish has been entered for the error in hand: more than once when a step
// of its own failed (as a rule WS FULL, with the state indicator holding the workspace), and
// whether the report of that error has begun (it is shown once).
static int trap_attempts;
static bool trap_reported;

// The transient state every trap drops: the processor's and decimal flags, the registers and
// local roots, the pending statement.
static void trap_tidy() {
    se_abandon();
    fp_clear_exceptions();
    dec_status_clear();
    ap_transfer_close();
    reg_release_all();
    roots_pop_to(nullptr);
    bc_error_unwound();
    ws_forget_saved_roots();
    parse_stmt_in_progress = 0;
}

// The trap's own steps failed: the state indicator goes first, to the last suspension (a second
// failure: all of it), so that the report finds memory; then the error is shown unless its
// report began already. From the fourth attempt on nothing that allocates runs.
[[noreturn]] static void trap_fallback(uint32_t en, int attempt) {
    trap_tidy();
    if (en > 1000 && en < EN_CONTROL_BASE) signals_reset();
    if (en < EN_CONTROL_BASE) err_number = en;
    if (attempt < 4) {
        slot_release(&root_slot(RT_ERROR_LOCATION));
        if (attempt == 1) {
            si_cut_back_error();
            si_drop_transient();
        } else {
            si_cut_back_all();
        }
        si_unwind_to_suspend0();
    }
    if (!trap_reported && en != EN_CUTBACK && en != EN_THREAD_QUIT && en != EN_THREAD_REQ1 &&
        en != EN_THREAD_REQ2) {
        trap_reported = true;
        if (attempt < 4) {
            host_report_error(en);
        } else {
            const char16_t *m = error_message_text(en);
            char text[256] = {};
            Word len = utf8_from_utf16(text, sizeof text - 2, m, str16_len(m));
            if (len < 0) len = 0;
            text[len] = '\n';
            fwrite(text, 1, (size_t)len + 1, stderr);
        }
    }
    if (en != EN_CUTBACK) interp_ready_flags = 1;
    err_resume_main(en);
}

void err_trap_finish() {
    uint32_t en = err_last.number;
    // The reserve is the error path's: it stays open until the ready loop refills it.
    ws_reserve_open = 1;
    int attempt = trap_attempts++;
    if (attempt > 0) trap_fallback(en, attempt);
    trap_reported = false;
    avu_stack(AVU_POP_ALL);
    xfer_external = 0;
    na_raise_in_native(en);
    // The event engine's report mode, component-file holds, a copy in progress and the
    // session's pending input are reset here as those subsystems arrive.
    trap_tidy();
    oo_retarget_dtor_frames();

    if (en == EN_RESTART) {
        si_unwind_to_suspend0();
        err_resume_main((uint32_t)-1);
    }
    if (en > 1000) signals_reset();
    if (en < EN_CONTROL_BASE) {
        err_number = en == EN_FILE_TIED_REMOTELY       ? EN_FILE_TIED
                     : en == EN_FILE_ACCESS_CONVERTING ? EN_FILE_ACCESS
                                                       : en;
        // The previous error-location record goes; the new one is built where a line runs (a
        // failure while building it leaves none). Then :Trap, dfn guards and ⎕TRAP are
        // searched under a guard of their own: an error inside the search leaves the error
        // untrapped. A chosen action never comes back; the diagnostic record is filled as it
        // leaves the frames (trap.h).
        slot_release(&root_slot(RT_ERROR_LOCATION));
        TrapHit hit{};
        roots_link(&hit.expression);
        bool trapped = false;
        if (reg_ctx.regs[REG_LINE].value) {
            err_guarded([] { si_error_location(); });
            if (!(err_trap_control & 1)) {
                intr_check = 1;
                err_guarded([&] { trapped = trap_match_frames((uint32_t)err_number, &hit); });
            }
        }
        if (trapped) {
            trap_attempts = 0;  // the action is a new start: its own errors are new errors
            trap_take_action(&hit, record_diagnostics);
        }
        slot_release(&hit.expression.value);
        roots_unlink(&hit.expression);
        record_diagnostics();
        // An untrapped error in a future's thread fails the future and ends the thread.
        if (Word *f = future_of_running()) {
            trap_attempts = 0;
            si_drop_transient();
            future_capture_error(f);
        }
    }

    reg_release_all();
    // An error that reaches a call from an external thread goes back to that thread.
    if (en < EN_CONTROL_BASE) {
        int attempts = trap_attempts;
        trap_attempts = 0;
        xcall_fail(en);
        trap_attempts = attempts;
    }
    si_cut_back_error();
    si_drop_transient();
    // The report: quiet codes show nothing; every other error is shown by the error display.
    // Completing a native caller's request comes with those callers.
    if (en != EN_CUTBACK && en != EN_THREAD_QUIT && en != EN_THREAD_REQ1 && en != EN_THREAD_REQ2) {
        trap_reported = true;
        host_report_error(en);
    }
    // With the debugger's pause-on-error option the thread in error serves the session and
    // the busy threads stop.
    if ((thread_debug_options & TDO_PAUSE_ON_ERROR) && en < EN_CONTROL_BASE && thread_count() > 1)
        threads_pause_on_error();

    si_unwind_to_suspend0();
    if (en != EN_CUTBACK) interp_ready_flags = 1;
    err_resume_main(en);
}

void err_resume_main(uint32_t en) {
    trap_attempts = 0;
    roots_pop_to(nullptr);
    if (err_host_hook) {
        int saved = interp_ready_flags;
        interp_ready_flags = 0;
        ErrHook h = err_host_hook;
        err_host_hook = nullptr;
        h(en);
        interp_ready_flags = saved;
    }
    // A running main loop is resumed at its control point; without one (tests of the trap)
    // the error point takes the value.
    if (interp_loop_depth > 0) err_longjmp_main(LA_ERROR);
    err_jump(err_main_point, 52);
}
