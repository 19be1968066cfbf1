// Events run at once from a window procedure that needs the answer before it returns, and the
// session events that borrow the dequeue frames (evsync.cpp).
//
// A synchronous callback runs through the run-now service with the event as the current event
// of a mode-2 ⎕DQ frame of its own; every error inside ends at its guard and comes back as a
// number. The GUI batch being staged, registers 1, 2 and 4 to 10, PFUNCTION and the running
// APL thread are as they were afterwards; the callback's result is left in the result register.
//
// Routines: qdq_run_callback_now (the run-now road with a mode-2 ⎕DQ frame, the stack test, the
// guard), qdq_call_event_now, Configure with its codes (qdq_configure_event), GetTipText, scroll
// tracking, qdq_sync_allowed, qdq_configure_may_track, qdq_callback_int_result,
// qdq_trap_depth_test; the session callbacks WorkspaceLoaded and SessionPrint (their record frames,
// the mode-5 and mode-6 continuations); the SessionEditor's Fix, Format and AfterFix
// (qdq_session_editor_event, behind the editor's qdq_editor_event_now) and the
// SessionScriptCompiler's ScriptCompilerError (qdq_script_error_event: each ⎕FIX diagnostic as its
// FixDiagnostic, the Root's compiler while a script is being fixed).
#pragma once

#include <cstdint>

#include "host/window/user.h"
#include "memory/ws.h"

// The callback's result in the result register as an integer: no result gives 1; a one-item
// simple array of Boolean, 8-, 16- or 32-bit integer or floating type its value; anything
// else 1.
int32_t qdq_callback_int_result();
// Recurses depth levels, each with its own error hook and recovery point, and signals DOMAIN
// ERROR at the bottom: answers -1 once every level has recovered (the wscheck method uses it
// with depth 3 before checking the workspace). Nothing is raised before the main loop has
// started.
int32_t qdq_trap_depth_test(int32_t depth);

// Runs the object's callback for the event now (the binding must be a callback, action 100):
// 0 it ran (its result in Rslt, 0 when none), an APL error number, or -1 refused because the
// stack does not allow APL to run (with only_in_dq: not inside ⎕DQ). data, when given, is the
// record's Data (the posted message the event's message is built from).
int32_t qdq_run_callback_now(int event, Word index, int64_t value, const int64_t param[4], Word data,
                             int only_in_dq);
// A callback bound to the event (100, with the All fallback) runs now and its integer result is
// the answer; any other binding is reported to the event viewer and answers 1.
int32_t qdq_call_event_now(int event, Word index, int64_t p1 = 0, int64_t p2 = 0, int64_t p3 = 0,
                           int64_t p4 = 0);
// GetTipText (325) of item and value with the current tip text in text: 1 keeps the tip (the
// callback's fifth item copied in, cut to length - 1 and terminated), 0 shows none.
int32_t qdq_tip_text_event(Word index, int64_t item, int64_t value, char16_t *text, int32_t length);
// A scroll event raised while a scroll bar is tracked: 1 go on (a nested result of four items
// or more gives a new *code and *position from its items 2 and 3), the callback's integer
// result, -1 refused, 0 for a binding other than a callback; 0 and 103 answer 1.
int32_t qdq_scroll_event_now(Word index, int event, int64_t *code, int64_t *position);
// Configure (31) of a window being moved or sized, rect the proposed rectangle (pixels, the
// parent's client coordinates): 0 ran (rect may have been replaced), -3 refused by the
// callback, -2 the object has gone, 11 a result neither numeric nor nested, another number an
// APL error; when the event is not run now, qdq_signal_event's answer.
int32_t qdq_configure_event(Word index, int64_t flags, QwRect *rect);
// The object the user is moving or sizing with full-window dragging (the window procedures
// keep it; 0 when none).
extern Word qdq_tracking_object;
// 1 when a synchronous callback may run now.
int qdq_sync_allowed();
// 1 when a window may be moved or sized live without asking APL.
int qdq_configure_may_track(Word index, int whole_subtree);

// ---- Session callbacks ----

// Set by a workspace load; the next prompt of the ready loop runs the WorkspaceLoaded callback.
extern int qdq_ws_loaded_flag;
// With an interrupted main-loop action: the current GUI object's WorkspaceLoaded (525) callback
// is launched when the flag was set and one is bound (100 or 104), and the main loop goes on at
// that action afterwards; otherwise it returns. With 0: the finish (the mode-5 frame's
// continuation), which never returns.
void qdq_workspace_loaded(int action);
// The same for SessionPrint (526): the value the session would show (Rarg) becomes the
// callback's left argument instead. The start answers only when nothing is bound.
void qdq_session_print(int action);
// The continuation of the session callbacks' frames (modes 5 and 6).
void qdq_session_finish(int mode);
// 1 while the WorkspaceLoaded callback runs in thread 0 (the external-thread service waits).
int qdq_workspace_loaded_running();

// ---- Editor events ----

// The first child of the object whose class is cls, or 0.
Word qdq_child_of_class(Word parent, int cls);
// Fix (820), Format (821) or AfterFix (822) of the current GUI object's SessionEditor, its
// items in *args (the editor's window disabled meanwhile when given): 1 when nothing is bound;
// else the callback's integer result, or 1 with *args replaced by the third item of a nested
// result of more than two items. The editor's qdq_editor_event_now comes here (it keeps only
// the verdict).
int32_t qdq_session_editor_event(int32_t event, Word *args, uint64_t window);
// ScriptCompilerError (830) on the current GUI object's SessionScriptCompiler, run now in that
// object's space with the compiler's message as the posted item; the result is discarded and
// the registers are as they were.
void qdq_script_error_event(const char16_t *text, size_t length);
