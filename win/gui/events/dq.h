// ⎕DQ and the machinery it shares with the Wait method, ⎕SR, idle-time events and the session
// callbacks (dq.cpp): the dequeue frame, the message loop and the rules that end its wait, the
// single events processed outside ⎕DQ and the main-loop entries that continue a frame after a
// callback; and the questions the event engine asks of the frames (dqquery.cpp).
//
// DqFrame: a frame of class 5 on the frame list, subtype 6 (⎕DQ and its relatives), 7 (⎕SR) or 9
// (⎕NQ). Its slot count is the number of awaited objects plus 4; the counted slots are word 5
// (the main loop's value slot), 6 (the current event, a GuiEventRecord), 7 (the callback space),
// 8 (the saved space) and from 9 one block per awaited object (0 once the object has gone).
// Two plain words follow the slots: the window that had the focus, then the status word.
//
// Callbacks do not run inside the loop: a launched callback leaves it for the main loop and
// comes back through the frame's row of the operator table (evdispatch.cpp).
//
// Routines: quad_dq and dq_run; the dequeue frame (DqFrame of subtypes 6, 7, 9: dq_push_frame,
// dq_pop_frame, the status word and modes); dq_setup (the awaited form brought forward, the cursor
// snapped to its default button) and dq_setup_screen_read; the screen manager's questions
// (dq_sm_form_in_scope, dq_sm_resize_signals over dq_sm_window); the loop (dq_message_loop: the
// pump under heap 4, the remote link's queue, interrupts, life-cycle event 12, the wait through
// thread_tick (18) and qwin's one wait, whose "never" counts as an interrupt); the end rules
// (dq_should_end, dq_forms_of_thread); dq_finish; dq_continue (main-loop action 18) and
// dq_process_current (action 54); the operator rows of a return into a subtype-6 or 9 frame; single
// events outside ⎕DQ (dq_run_pending_event, dq_run_pending_event_nested); the scheduler's
// dq_thread_waits_done, dq_thread_can_go and dq_note_wait_never; qdq_forget_object_in_frames;
// qdq_set_error_mode; the hooks left for the screen manager's and the session's continuations.
#pragma once

#include <cstdint>

#include "host/window/user.h"
#include "memory/ws.h"

const int DQ_SUBTYPE = 6, DQ_SR_SUBTYPE = 7, DQ_NQ_SUBTYPE = 9;
const Word DQ_TAG = 0x5065, DQ_NQ_TAG = 0x5095;
const int DQF_VALUE = 5, DQF_CURRENT = 6, DQF_CALLBACK_SPACE = 7, DQF_SAVED_SPACE = 8,
          DQF_AWAITED = 9, DQF_SLOTS_OWN = 4;
// Status word: the caller wants a result; the mode (bits 1-4); interpreter flag byte 12 at the
// push; an executed expression shows its result; a pop-up menu was tracked meanwhile.
const Word DQS_RESULT = 1, DQS_MODE_SHIFT = 1, DQS_MODE_MASK = 0x1E, DQS_FLAG12 = 0x20,
           DQS_SHOW = 0x40, DQS_MENU = 0x80;
enum DqMode {
    DQM_DQ = 0, DQM_SCREEN_READ = 1, DQM_SINGLE = 2, DQM_WAIT_FN = 3, DQM_WAIT_NQ = 4,
    DQM_WS_LOADED = 5, DQM_SESSION_PRINT = 6,
};
// Main-loop actions: continue the innermost dequeue frame; process the current event.
const int LA_DQ_CONTINUE = 18, LA_DQ_EVENT = 54;
// The dispatch state while the loop pumps messages.
const int32_t DQ_STATE_PUMPING = 3;

// ---- Frames (dq.cpp) ----

// The frame's plain words.
Word dq_awaited_count(const Word *frame);
Word &dq_focus_word(Word *frame);
Word &dq_status_word(Word *frame);
int dq_frame_mode(Word *frame);
// Pushes a space frame, then the frame (every slot empty) with the current space saved, flag
// bytes 0 and 12 and the mode in the status word; answers the frame.
Word *dq_push_frame(int subtype, Word awaited, int mode);
// The saved space current again, flag bytes 0 and 12 back, the frame unlinked and released and
// the space frame below it popped.
void dq_pop_frame();

// ---- ⎕DQ and its loop ----

// The handler of ⎕DQ: the right argument in Rarg.
void quad_dq();
// dq_setup, then the loop and dq_finish; an empty argument returns the empty numeric vector.
void dq_run(int mode);
// 1 when a frame was pushed, 0 for an empty argument (RANK ERROR, DOMAIN ERROR, detail 85).
int dq_setup(int mode);
// The ⎕SR variant: a mode-1 frame awaiting the form that encloses the current GUI window.
void dq_setup_screen_read();
// The screen manager's window when ⎕SM shows in a child window of a GUI object (the screen
// manager sets it; 0 while it draws on the terminal).
extern uint64_t dq_sm_window;
// The dequeue-scope flag of the form enclosing the object whose window is the screen manager
// window's parent; and 0 when a screen read waits in ⎕DQ and that object's Configure event
// tells APL of a resize (so the screen manager pushes no resize key), else 1.
int dq_sm_form_in_scope();
int dq_sm_resize_signals();
void dq_message_loop(int check_first);
// The passes the loop has begun (tests).
extern uint64_t dq_loop_passes;
// Whether a queue (its head slot's value) holds a live, ready record.
bool dq_queue_has_ready(Word queue);
// Ends the innermost frame: the result, the pop, the older frame's enabled state, the focus to
// give back; answers the frame's mode.
int dq_finish(int want_result, int restore_focus);
int dq_should_end(Word *frame);
Word dq_forms_of_thread();
int dq_event_result();
// Main-loop action 18.
void dq_continue();
// One ready event processed while the interpreter is not inside ⎕DQ (1 processed or must not
// run now, 0 nothing ready); the nested form runs it in a main loop of its own.
int dq_run_pending_event();
int dq_run_pending_event_nested();
// The ready events run while the interpreter waits for a key or a line, each in a main loop of
// its own so that the wait goes on after it; nothing while single events must not run now or
// inside ⎕DQ (its own loop runs them). Answers how many ran.
int dq_run_idle_events();
// The scheduler's question: that thread's newest frame is a ⎕DQ frame whose wait is over, or a
// ready event waits on its queue.
int dq_thread_waits_done(uint32_t number);
int dq_thread_can_go(uint32_t number);
// The scheduler's idle wait found that nothing could ever end a ⎕DQ's wait: it counts as an
// interrupt for the ⎕DQ threads.
void dq_note_wait_never();
// Clears awaited slots of an object being destroyed, in every thread's frames.
void qdq_forget_object_in_frames(Word index);
// The dispatch state (DqWaitState): set, answering the previous value.
int32_t qdq_set_error_mode(int32_t value);

// ---- Event dispatch and callbacks (evdispatch.cpp) ----

// With finish_current, the current event is let go first; then every ready event (all_ready)
// or only the current one, each by its binding's action. Stops with an action-1 event current;
// a callback or expression launched leaves for the main loop and does not come back here.
void qdq_process_events(int finish_current, int all_ready);
// Main-loop action 54: the current event of the innermost frame, then dq_continue.
void dq_process_current();
// The default processing of the current event (perform 0: only what a veto leaves), with the
// result register parked; 0 when there is no current event or its object has gone.
int qdq_run_default(int perform);
int qdq_default_for_current(int perform);
// The event number of a record: Event, or, when 0, the event its Message's item 1 names.
int64_t qdq_event_number_of(Word index, Word *record);
// A callback named where the walk to a full name stops (in a class, an instance or an unnamed
// space) is kept as (name, space, instance): that space made current, at the instance's level
// when one was current, and the name answered (uncounted, held by cb). Any other callback is
// answered as it stands.
Word qdq_enter_callback_space(Word cb);
// The callback of the object's binding (in the callback register) resolved into PFUNCTION,
// the right space made current; answers its flags (4 right argument, 8 left, 0x20 result).
// A failure is reported in the status output and signalled as VALUE ERROR.
int qdq_resolve_callback(Word index);
[[noreturn]] void qdq_callback_error(Word index, Word *name_slot, const char16_t *message);
// Hand a callback (in a new thread: the spawn) or a "⍎" expression to the main loop.
[[noreturn]] void qdq_launch_callback(Word index, int new_thread);
[[noreturn]] void qdq_launch_expression(Word index);
// The development-environment command bound to the object's Select, or 0; when there is one
// it runs through gui_ide_command for the window, from the Session when a Session object encloses
// the object before a Form does. An error it raises is signalled again.
int qdq_run_system_op(uint64_t window, Word index);
// The development environment's command handler (window, command, from the Session): its
// dispatcher ide_command once the environment runs; null without it: a bound command is then
// reported in the status output as not available and nothing runs.
extern int (*gui_ide_command)(uint64_t window, int32_t command, int session);
// The development environment's menu state before a GUI menu opens (its items found by
// menu_item_for_command); null without it.
extern void (*gui_ide_menu_update)(uint64_t window, QwMenu menu,
                                   int32_t (*finder)(uint64_t window, QwMenu menu, int32_t command, int32_t key));
// A menu item, button or the like was chosen: its bound command runs, or Select is raised by
// its action (0: the class's own Select processing).
void qdq_select_event(uint64_t window, Word index);
// Applying the launch's node (code 6): the operand called, or the text in Rarg executed.
[[noreturn]] void qdq_apply_callback_node();
// A function returned into a ⎕DQ frame: its result applied, the frame goes on.
void qdq_callback_returned();
// The callback's result (Rslt) decides the default processing of the current event (keep:
// Rslt stays); answers 0 or the APL error to signal.
uint32_t qdq_callback_result(int keep_result);
// A frame of subtype 6 or 9 about to be cut back (an error or a branch ended what ran above
// it): an event it was processing whose callback never returned leaves nothing half done, as
// its default processing would not (a TCPSocket that accepted lets the listener go, which it
// held for the callback to hand on). The cut-back then unlinks the frame.
void qdq_frame_cut(Word *frame);
// The return of a function into a frame of subtype 6 or 9 (the operator table's rows); row 6
// also applies the launch's node.
void dq_frame_return(int resume, uint64_t code);
void nq_frame_return(int resume, uint64_t code);
// Runs the class's default processing of an event (object, event, perform, from APL):
// qdq_default_action, replaced by tests that watch it.
extern int (*qdq_default_hook)(Word index, int64_t event, int perform, int apl_message);
// ⎕SR's continuation after a callback (mode 1) and the session callbacks' (modes 5 and 6):
// the screen manager's and the session's.
extern void (*dq_screen_read_continue_hook)();
extern void (*dq_session_callback_hook)(int mode);
// The callback-launch flag: a callback is on its way to the main loop.
extern int qdq_callback_launch_flag;

// ---- Queries (dqquery.cpp) ----

Word *qdq_event_frame();
Word *qdq_current_event_slot();
Word *qdq_current_event();
void qdq_clear_current_event();
Word *qdq_dq_frame_before_boundary();
// The same walk from another frame of the chain.
Word *qdq_dq_frame_in(Word chain);
int qdq_in_dq();
int qdq_dq_menu_mark();
void qdq_set_dq_menu_mark();
int qdq_dq_over_screen_read();
int qdq_waiting_for_input();
int qdq_thread_dq_flag(Word thread_key);
Word qdq_object_of_value(Word value);
int qdq_clear_dq_flag_cb(uint32_t thread, Word *frames);
// The walker applied to every thread's frames.
void qdq_clear_dq_flags();
