// Identification, engine state, threads and notices over the link: the answer to Identify (the
// link then counts as identified), the engine-state report, the thread list and the switch to
// another thread, StatusOutput, ShowHTML (I-beam 3500) and the user token (I-beam 3504).
//
// Every text put into a reply (tokens, thread captions, states, locations) is written as a JSON
// string, into buffers that grow: no text can break the JSON or overrun a buffer.
#pragma once

#include <cstdint>

#include "memory/ws.h"

// Thread flags of remote_threads_json.
const int RTJ_MESSAGE = 0x01, RTJ_DESCRIPTION = 0x02, RTJ_STATE = 0x04, RTJ_TID = 0x08,
          RTJ_FLAGS = 0x10, RTJ_TREQ = 0x20, RTJ_LOCATION = 0x40;
const int RTJ_ENGINE_STATE = 0x4E, RTJ_ALL = 0x7F;

// The identification token: "{8-4-4-4-12}" in upper-case hex, made once per process.
const char16_t *remote_token();

// Handlers of Identify, GetEngineState, GetThreads and SetThread.
void remote_identify(int id, Word *fields);
void remote_get_engine_state(int id, Word *fields);
void remote_get_threads(int id, Word *fields);
void remote_set_thread(int id, Word *fields);
// UpdateDisplayName {displayName: ⎕WSID as shown, at most 255 characters}; nothing while the
// link is down. Sent after Identify and whenever ⎕WSID is set.
void remote_update_display_name();

// The text of every APL thread (each one current while it is described, the table in its
// order afterwards): malloc'd, NUL-terminated, or null when an allocation failed.
char *remote_threads_json(int flags, int64_t *length);

// A developer report: StatusOutput {text, flags}. The callers test LinkState and
// STATUS_NO_REMOTE. Answers the send status.
int remote_status_output(const char16_t *text, uint32_t flags);

void remote_show_html();       // I-beam 3500
void remote_set_user_token();  // I-beam 3504
