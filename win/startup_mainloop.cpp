// The program's entry into the evaluator: the ready loop takes its lines from the session's
// reader and shows errors through the session's error display.
//
// Routines: app_enter_main_loop. A quiet runtime application that comes back to the ready loop
// is ended by the runtime's refusal of the session. The ready loop tells a remote IDE the engine is busy once a line
// is read, and after a system command goes back to the ready loop's idle point (queued destructors
// and triggers) before the next prompt. Before each line a new suspension's tracers open
// (trace_open_suspension, allos/src/editor/trace.cpp).
#include "app.h"
#include "core/dfn/dfn.h"
#include "core/parse.h"
#include "core/parseint.h"
#include "core/si.h"
#include "dotnet/netobjects.h"
#include "editor/trace.h"
#include "editor/tracestep.h"
#include "ide/prompts.h"
#include "memory/regs.h"
#include "memory/util.h"
#include "names/external/host.h"
#include "remote/session.h"
#include "session.h"
#include "session/sessionctl.h"
#include "threads/thread_table.h"

// The next input line's text in Rarg; end of input takes the session's road. After a system
// command the ready loop passes its idle point (queued destructors, triggers) before the
// next prompt.
static int program_line() {
    // A quiet runtime application has no session to fall back to: once its code has ended or
    // stopped, the next line asked of the session ends it with the runtime's notice (code 4).
    if (app_bound_flags & BF_QUIET) runtime_session_refused();
    trace_step_reset();  // a step that ended in an error leaves no mark behind
    trace_open_suspension();
    // Under an evaluated-input frame the prompt is ⎕: on a line of its own.
    int got = session_read_text_rarg(si_input_kind(pi_top_frame()) == 1, 0, 1);
    if (!got) input_eof();
    if (got == 2) return HOST_LINE_AGAIN;
    // The engine is busy with the line: a remote IDE may go on typing only while other APL
    // threads leave the session free to read. An interrupt sent once the IDE knows it is busy
    // is for this line (an earlier interrupt's error left the check off until a line runs).
    intr_check = 1;
    remote_set_prompt_type(thread_count() > 1 && session_can_accept_input(0, 0) ? 1 : 0);
    return 1;
}

void app_enter_main_loop() {
    net_startup_complete = true;
    host_line_source = program_line;
    host_error_display = session_show_error;
    interp_main_loop(0, LA_ERROR);
}
