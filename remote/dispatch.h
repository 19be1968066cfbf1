// The command table of the remote development protocol and its dispatcher: each incoming text
// is parsed, its command found by name (exactly, case-sensitively) and its handler run under a
// recovery point of its own, with interpreter registers 1-10 saved and a mark frame pushed, so
// that an APL error in a handler becomes an InternalError reply and leaves the state indicator,
// the registers and the local roots as they were. Malformed texts are answered InvalidSyntax,
// unknown commands UnknownCommand. I-beam 3553 drives the dispatcher from APL and captures the
// replies.
#pragma once

#include <cstdint>

#include "memory/ws.h"

// A handler: the command id and the slot holding the field namespace.
typedef void (*RemoteHandler)(int id, Word *fields);

struct RemoteCommand {
    uint64_t id;        // equal to the row's index
    const char *name;
    RemoteHandler handler;
};

const int REMOTE_COMMANDS = 55;
const int REMOTE_SET_THREAD = 37;  // runs without the register save: it switches APL threads
extern const RemoteCommand RemoteCommandTable[REMOTE_COMMANDS];

// Accepts a message and does nothing.
void remote_no_action(int id, Word *fields);

void remote_dispatch(const char *text, int64_t length);
// The row of that name, row 0 (_unknown) when none.
const RemoteCommand *remote_find_command(const char *name);
void remote_run_handler(const RemoteCommand *row, Word *fields, const char *name);
void remote_reply_unknown_command(const char *name);
// InternalError for the error number en caught in command name (nothing while the link is down
// or for the quiet abort).
void remote_internal_error(const char *name, uint32_t en);

void remote_process_text();  // I-beam 3553
int remote_capture_send(const char *name, const char *text, int64_t length);
