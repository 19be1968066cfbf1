// The thread services of the development environment: the texts that describe a thread,
// switching the session to another thread ()TID), pausing and resuming threads, the thread and
// frame of a trace window, whether a thread waits for session input, the external-call flags of
// all threads, and the state indicator of all threads in one listing ()SI, )SINL, )RESET n).
//
// None of these runs a thread's APL on another thread's frames: they change the scheduler's
// state (flags, wait codes, the order of the table) and leave running to the main loop.
//
// Routines: texts (thread_caption, thread_state_text, thread_run_text, thread_request_text);
// thread_frames; )TID (thread_switch_to, tid_switch_command); pausing and resuming
// (thread_debug_options, thread_toggle_pause, threads_pause_on_error, threads_resume_all…); trace
// windows (threads_find_traced, thread_of_trace_window…); session input (thread_has_session_input,
// threads_any_at_session, session_input_wanted); threads_ext_frame_flags; the state indicator of
// all threads (si_list_threads, si_level_frame).
#pragma once

#include <cstdint>

#include "memory/ws.h"

// ---- Texts ----

// "Tid:n", with " (name)" when the thread's name is not empty and fits; nothing (0) when the
// buffer has 20 characters or fewer or no thread has the number. Answers the length.
Word thread_caption(uint32_t number, char16_t *buffer, Word size);
// "Session" for the session thread, "(no stack)" for thread 0 with only its base frame, else
// the text of the wait code (empty for a code without one).
const char16_t *thread_state_text(uint32_t number);
// "Paused", "Normal", or "Terminated" when no thread has the number.
const char16_t *thread_run_text(uint32_t number);
// The tokens a thread waiting in ⎕TGET asked for, joined by "," as tokens_text writes them
// (only whole tokens that fit size - 1 characters); empty when the thread waits for nothing.
// Answers the length.
Word thread_request_text(uint32_t number, char16_t *buffer, Word size);
// The frames of a thread: the live chain for the running thread, its own frames, or the frames
// after the marker that names it in the live chain when they are lent; else null.
Word *thread_frames(Word *record);

// ---- Switching the session ----

// Brings the thread to the front for the session: answers the number that was in front, or -1
// when the thread does not exist or cannot be switched to. A thread that never started is
// started at once, interrupted (the main loop is entered again; no return).
int64_t thread_switch_to(uint32_t number, int print);
// )TID n: "was p" and, with interrupt, an interrupt in the thread now in front; "Can't switch,
// this thread is p" when refused.
void tid_switch_command(uint32_t number, int print, int interrupt);
// )TID alone: "is n" as a listing line.
void tid_show();

// ---- Pausing and resuming ----

// The process-wide options of the Threads debugger: bit 0 auto-refresh, bit 1 pause the
// other threads on an error.
extern Word thread_debug_options;
const Word TDO_REFRESH = 1, TDO_PAUSE_ON_ERROR = 2;

bool thread_is_paused(uint32_t number);
// A paused thread is resumed (answers 1); another is paused when it is busy and not the
// session thread (answers 0).
int thread_toggle_pause(uint32_t number);
void threads_pause_all(int flag);
void thread_pause_if_busy(uint32_t other);
// The error trap's call with the pause-on-error option.
void threads_pause_on_error();
void thread_move_second(Word *record);
int threads_select(uint32_t number);
void threads_select_quiet(uint32_t number);
void thread_resume_current();
void thread_resume_traced(int focus);
void threads_resume_all();

// ---- Trace windows and session input ----

Word *si_find_traced(Word *chain, int id);
Word *threads_find_traced(int id);
int traced_frame_suspended(int id);
int64_t thread_of_trace_window(int id, int64_t dflt);
int thread_traced_at_session(int id);
int thread_trace_window(uint32_t number);
bool thread_dq_has_events(uint32_t number);
bool threads_any_at_session(int skip, uint32_t number);
// The ready loop's question on every line: does the session wait for input? With one thread
// a few tests, no walk of other threads.
bool session_input_wanted(int skip, uint32_t number);
// The external-call flags of every thread's frames: 1 external call (0x8E), 2 direct call
// (0x8F), 4 native call (0x13), 8 (0x41), 0x20 a call back into APL (0xBF).
Word threads_ext_frame_flags();

// ---- Listings ----

// )SI and )SINL over the threads: with a thread number only that thread (false when no thread
// has it); without one all threads, deeper threads first, each section ended by the thread's
// marker. count > 0 lists the first count levels, count < 0 the last -count, 0 all. The
// routine lists the frame at si_cursor (si_each_frame's routines). An error in the listing
// is signalled again once every thread has its frames back.
bool si_list_threads(void (*list)(void *), int has_tid, uint32_t tid, int32_t count);
// )RESET n: 0 with the frame to cut back to in *out (null: nothing to cut), 1 when it lies
// beyond the running thread's own frames, 2 when there are not so many levels.
int si_level_frame(int32_t n, Word **out);
