// Life-cycle events and the saved interpreter state (see events.h).
#include "names/events.h"

#include <string>

#include "core/aplmain.h"
#include "core/parse.h"
#include "core/si.h"
#include "core/turnaround.h"
#include "dotnet/bridge.h"
#include "err.h"
#include "files/component/cftie.h"
#include "files/qnfiles.h"
#include "files/trans.h"
#include "gui/html/htmllib.h"
#include "ide/debugger.h"
#include "gui/windows/statusind.h"
#include "memory/buildid.h"
#include "memory/util.h"
#include "names/external/extcall.h"
#include "remote/link.h"
#include "scalar/parallel.h"
#include "session/areas.h"
#include "sm/sm.h"
#include "startup.h"
#include "sysfns/errtext.h"
#include "threads/xthread.h"
#include "wsimage/mapfile.h"
#include "wsimage/xarr.h"
#include "wsimage/xws.h"

// Registration is by position; the owners of the empty positions fill them as they arrive.
EvtHandler EvtHandlerTable[EVT_HANDLERS] = {
    build_id_lifecycle, net_lifecycle, sv_lifecycle_handler, map_event,  // 1: the build identifier,
                                                                   // 2: .NET,
                                                                   // 3: shared variables,
                                                                   // 4: mapped files
    cf_lifecycle_event, host_lifecycle_output, html_on_lifecycle, session_lifecycle,  // 5: component
                                                            // files, 6: the host's output, 7: the
                                                            // HTML renderer, 8: the session
    debugger_on_event, ap_lifecycle_handler, nullptr, host_lifecycle_handler,  // 9: the debugger's
                                                                               // windows, 10: external
                                                                               // functions, 12: the
                                                                               // host's windows
    ntie_lifecycle, xthread_lifecycle, term_lifecycle, nullptr,  // 13: native files, 14: external
                                                                 // threads, 15: the terminal
    sm_lifecycle, nullptr, turnaround_lifecycle_handler, parallel_lifecycle,  // 17: the screen
                                                                             // manager, 19: the
                                                                             // input turnaround,
                                                                             // 20: the worker pool
    xarr_event, status_lifecycle, xws_event, remote_lifecycle,  // 21: externalised arrays, 22: the
                                                                // status indicators, 23: external
                                                                // workspaces, 24: the IDE link
};

// The broadcast in progress: the recovery point its handler runs under, and the first error
// with its message (later errors format over it). Broadcasts nest: each level keeps the outer
// record and restores it.
struct EvtBroadcast {
    RecoveryPoint point;
    uint32_t number;  // the error that jumped back, for evt_call_guarded
};
static EvtBroadcast *evt_current;

void evt_error_hook(uint32_t en) {
    evt_current->number = en;
    err_jump(&evt_current->point, 1);
}

uint32_t evt_call_guarded(EvtHandler handler, int event, uint32_t status) {
    err_hook = evt_error_hook;  // one-shot: armed again for every handler
    int failed = err_try(&evt_current->point, [&] { handler(event); });
    err_hook = nullptr;
    if (!failed) return status;
    reg_release_all();
    return status ? status : evt_current->number;
}

void evt_broadcast(int event) {
    bool reverse = event == EVT_ENDING || event == EVT_DISCARD;
    EvtBroadcast record{};
    EvtBroadcast *outer = evt_current;
    ErrHook saved_hook = err_hook;
    evt_current = &record;
    uint32_t status = 0;
    ErrRecord first_err{};
    std::u16string message;  // the first handler's, kept while the others run
    for (int i = 0; i < EVT_HANDLERS; i++) {
        EvtHandler h = EvtHandlerTable[reverse ? EVT_HANDLERS - 1 - i : i];
        if (!h) continue;
        uint32_t was = status;
        status = evt_call_guarded(h, event, status);
        if (status && !was) {
            first_err = err_last;
            message = dmx_last_message();
        }
    }
    evt_current = outer;
    err_hook = saved_hook;
    if (!status) return;
    err_raise_message(status, first_err.detail, first_err.os, first_err.source, first_err.line, message.c_str());
}

// ---- Interpreter state around a nested run ----

void interp_state_save(InterpState *s, CtxJmpBuf *caller) {
    s->hook = err_hook;
    err_hook = nullptr;
    s->host_hook = err_host_hook;
    err_host_hook = nullptr;
    s->running = interp_line_started;
    s->result_flag = interp_flags[IFB_RESULT_WANTED];
    s->mark = roots_base;
    s->number = err_number;
    err_number = 0;
    s->head = roots_head;
    roots_link(&s->error_record, root_slot(RT_ERROR_LOCATION));
    root_slot(RT_ERROR_LOCATION) = 0;
    roots_link(&s->scratch, reg_ctx.scratch);
    reg_ctx.scratch = 0;
    s->control = interp_control_point;
    s->error_point = err_main_point;
    s->pending_jump = parse_pending_err_jump;
    s->loop_depth = interp_loop_depth;
    s->main_started = err_main_started;
    roots_base = &s->scratch;
    if (caller) s->caller = *caller;
}

void interp_state_restore(InterpState *s, CtxJmpBuf *caller) {
    err_hook = s->hook;
    err_host_hook = s->host_hook;
    interp_line_started = s->running;
    interp_flags[IFB_RESULT_WANTED] = s->result_flag;
    err_number = s->number;
    // Whatever the run left above its roots goes first; then its two values are put back.
    roots_pop_until(&s->scratch);
    slot_release(&root_slot(RT_ERROR_LOCATION));
    root_slot(RT_ERROR_LOCATION) = s->error_record.value;
    slot_release(&reg_ctx.scratch);
    reg_ctx.scratch = s->scratch.value;
    roots_head = s->head;
    roots_base = s->mark;
    interp_control_point = s->control;
    err_main_point = s->error_point;
    parse_pending_err_jump = s->pending_jump;
    interp_loop_depth = s->loop_depth;
    err_main_started = s->main_started;
    if (caller) *caller = s->caller;
}
