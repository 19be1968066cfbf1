// Life-cycle events sent to every subsystem that registered a handler, and the interpreter
// state saved around a nested run of the main loop.
//
// Routines: EvtHandlerTable, evt_broadcast with evt_call_guarded and evt_error_hook; InterpState,
// interp_state_save and interp_state_restore.
#pragma once

#include <cstdint>

#include "core/ctxjmp.h"
#include "err.h"

enum LifeEvent {
    EVT_STARTUP = 0, EVT_ENDING = 1, EVT_DISCARD = 6, EVT_LOADED = 7, EVT_LOAD_DONE = 8,
    EVT_SAVE_WRITE = 9, EVT_SAVE_REQUEST = 10, EVT_READY = 11, EVT_WAITING = 12, EVT_INTERRUPT = 13,
};

typedef void (*EvtHandler)(int event);
const int EVT_HANDLERS = 24;
extern EvtHandler EvtHandlerTable[EVT_HANDLERS];  // filled by the subsystems as they arrive

// Calls every handler (in reverse order for events 1 and 6); an error in one does not stop the
// others: the first is raised again once all have run, with the message it had.
void evt_broadcast(int event);
// Calls one handler under the broadcast's recovery point; answers status when it is not 0,
// else the number of an error the handler raised, else 0.
uint32_t evt_call_guarded(EvtHandler handler, int event, uint32_t status);
// The error hook during a broadcast: back to the current handler's recovery point.
void evt_error_hook(uint32_t en);

// What a nested run of the main loop may change, kept on the machine stack of its caller. The
// error point is each loop entry's own catch: only the pointer to it is kept.
struct InterpState {
    CtxJmpBuf control;          // the innermost loop entry's control point
    RecoveryPoint *error_point; // and its error point
    uint32_t pending_jump;      // the error jump in flight
    int loop_depth;
    int main_started;           // err_main_started: a run from start-up code leaves it clear
    CtxJmpBuf caller;           // the caller's recovery point, when it passes one
    ErrHook hook, host_hook;
    uint64_t number;            // err_number
    uint8_t result_flag;        // flag byte 0
    uint32_t running;           // a line is running
    LocalRoot error_record;     // RootTable slot 28 while the run lasts
    LocalRoot scratch;          // the scratch register, likewise; the chain head
    LocalRoot *mark;            // the unwinding mark
    LocalRoot *head;            // the local-root chain head before the save
};
// Saves and clears the hooks, the error number and the last-error record; keeps the recovery
// points and the unwinding mark, which becomes the scratch root. Never fails.
void interp_state_save(InterpState *state, CtxJmpBuf *caller);
// Puts all of it back (what the run left in slot 28 and the scratch register is released) and,
// when the caller passes its recovery point, the saved copy into it. Strictly paired with the
// save.
void interp_state_restore(InterpState *state, CtxJmpBuf *caller);
