// The session over the link: Execute queues the IDE's text as typed keys, the tracer's keys
// arrive as window keys, and the session's output, echoed input, prompt changes and error
// notices go back to the IDE. Also the interrupts, ⎕PW, the accepts-input query, Connect and
// Exit.
//
// The keyboard queue holds 256 entries and each typed character takes two: what does not fit
// waits in a list of its own and refills the queue as the reader drains it, so a long Execute
// line is never cut short. Output is sent in batches of up to 512 code points, flushed at each
// line end and before every prompt change, so SetPromptType never overtakes output.
#pragma once

#include <cstddef>
#include <cstdint>

#include "memory/ws.h"

// Keyboard codes of the session reader.
const int32_t RKEY_PASS = -87026;    // the next entry passes untranslated
const int32_t RKEY_WINDOW = -87027;  // the next two entries are a window id and its command
const int32_t RKEY_IS = -108, RKEY_ER = -4, RKEY_TC = -44, RKEY_EP = -7, RKEY_FD = -34,
              RKEY_BK = -35, RKEY_RM = -87, RKEY_BH = -82, RKEY_MA = -109;
const int REMOTE_OUTPUT_BATCH = 512;
// Posted to the interpreter's thread at each line end Execute queues.
const uint32_t REMOTE_WAKE_MESSAGE = 1280;

// Handlers of the command table.
void remote_execute(int id, Word *fields);
void remote_weak_interrupt(int id, Word *fields);
void remote_strong_interrupt(int id, Word *fields);
void remote_set_pw(int id, Word *fields);
void remote_can_accept_input(int id, Word *fields);
void remote_connect(int id, Word *fields);
void remote_exit(int id, Word *fields);
// TraceBackward, TraceForward, Cutback, RunCurrentLine, StepInto, Continue, ContinueTrace and
// RestartThreads: the window key of the command's row.
void remote_window_key(int id, Word *fields);

// Queues UTF-8 text as typed keys: IS, then each character, a line end (CR LF, CR, LF or NEL)
// as ER or, with trace, TC. Invalid UTF-8 queues nothing; answers 1 when queued, else 0.
int remote_type_keys(const char *text, int64_t length, int trace);
// Keys waiting for room in the keyboard queue.
int64_t remote_keys_waiting();

// Senders (nothing while the link is down, unless said).
void remote_output_char(uint32_t c);  // batches while the link is identified
void remote_flush_output();           // sends the batch; no link test of its own
void remote_output_utf8(const char *text, size_t n);  // remote_output_char for each character
void remote_echo_input(const char32_t *chars, int64_t n);
// Flushes, then SetPromptType {type} (0-4, else 5); answers 1, or 0 when the link is down.
int remote_set_prompt_type(int32_t type);
void remote_had_error(int32_t error, int32_t dmx);
void remote_notification(int64_t count, int32_t token);
void remote_send_disconnect();
void remote_reply_save_changes(int32_t win, int ok);  // sent whatever the link state
// ReplyGetLog {result: the session log's last limit lines, -1 all}, then the prompt type.
void remote_reply_get_log(int64_t limit);

// Set when Exit was taken: the dispatcher ends the interpreter once the message is done.
extern int remote_exit_requested;
