// The task-swap block: the one shared block through which the interpreter and its auxiliary
// processors pass their bytes, in turns. On Linux the block is a memfd mapped MAP_SHARED, a
// process's "window" is 512 + its pid, and a posted message is a record {message, wParam,
// lParam} on the AF_UNIX SOCK_SEQPACKET socket between the two processes (the processor's end
// is its descriptor 3, the block its descriptor 4). Waiting for the turn serves only those
// sockets.
//
// The same routines run in the interpreter and in a processor (ts_partner_attach makes the
// difference); a processor has one partner, the interpreter one per processor.
//
// Errors: "Communication with AP lost" on standard error and DOMAIN ERROR (source "taskswap"),
// or ts_lost_error while a call is in progress; system errors 908, 910, 912, 913, 918, 919.
//
// Holds: a memfd of 65 584 bytes shared with every processor, windows as 512 + pid, posted messages
// over SOCK_SEQPACKET socket pairs (ts_post, ap_post_wait, ap_end_conversation, apchan_rebase),
// starting and closing processors (ap_start, with the variable in the child's environment alone:
// ts_child_env), the channel half of chan_read/chan_write (ts_chan_read, ts_chan_write, which check
// the block's pointers after every rebase: ts_block_sound), the own window (task_swap_register),
// the processor's side (ts_partner_attach: descriptors 3 and 4 checked, the partner woken once more
// at exit).
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

const int TS_HEADER_BYTES = 48;
const int TS_DATA_BYTES = 65536;
const int TS_BLOCK_BYTES = TS_HEADER_BYTES + TS_DATA_BYTES;  // 65 584
const int TS_BLOCK_FD = 4;   // the processor's descriptor of the block
const int TS_SOCKET_FD = 3;  // the processor's end of the socket
const int TS_START_MS = 10000;  // a processor's first wake-up, unless DEBUGAP is set
extern const char TS_ENV_NAME[];  // "Quorva_task_swap_env"

enum TsMessage : int64_t {
    TS_WAKE = 1280,     // it is the receiver's turn
    TS_HANDOVER = 1281, // the turn, with an APL error number (0 none; -1: end now)
    TS_RELEASE = 1282,  // release the processor in wParam (posted to oneself)
    TS_NOTHING = 1283,
};
// lParam of the wake-up a processor posts as it ends.
const int64_t TS_WAKE_ENDING = 1;

// The block's header: three pointers valid in the view at base, the window in turn and the
// window whose data the block holds (0: none).
struct TaskSwapBlock {
    uint64_t base;
    uint64_t end;
    uint64_t write;
    uint64_t read;
    int64_t turn;
    int64_t writer;
    uint8_t data[TS_DATA_BYTES];
};
static_assert(sizeof(TaskSwapBlock) == TS_BLOCK_BYTES);

extern TaskSwapBlock *ts_block;  // null until made or attached
extern int64_t ts_own_window;
// The error a lost partner raises while waiting or posting: DOMAIN ERROR (11) outside a call;
// the auxiliary-processor call sets 77 for its duration.
extern uint32_t ts_lost_error;

// Adds the difference between the own view and base to the three pointers.
void apchan_rebase();
// Makes the block (the interpreter; once). 0, or a system error.
void ts_block_init();
// Posts message to window; false when the window is gone.
bool ts_post(int64_t window, int64_t message, int64_t wparam, int64_t lparam);
// Wakes window and waits for the turn; a handed-over error is raised then.
void ap_post_wait(int64_t window);
// Ends an exchange with processor window with code (-1: the processor ends).
void ap_end_conversation(int64_t window, int64_t code);

// Starts the processor at path with argv (null-ended) and waits for its first wake-up; answers
// its window. DOMAIN ERROR when it cannot start, TIMEOUT when it does not answer in 10 s.
int64_t ap_start(const char *path, char *const argv[]);
// Ends the processor: message 1281 with -1, SIGTERM after 2 s, then its exit is waited for.
void ap_close(int64_t window);
// Whether the window names a processor still there.
bool ap_alive(int64_t window);

// The channel routines of descriptors above 512 (installed in chan_hooks by ts_hooks_install).
int64_t ts_chan_read(int d, void *buffer, size_t n);
int64_t ts_chan_write(int d, const void *buffer, size_t n);
int64_t ts_chan_count(int d);
void ts_hooks_install();

// The processor's side: maps the block named by the environment, takes the turn from the
// interpreter, wakes it and waits for the turn. Answers the interpreter's window, or 0 when the
// program was not started as a processor (no variable, or descriptors 3 and 4 that are not a
// message socket and a block of the block's size). The partner is woken once more at exit.
// When the interpreter ends the conversation with -1 or goes away, the processor exits with
// code 0. A partner window of 512 or below is system error 912 (913 for -1).
int64_t ts_partner_attach();
// The own window, 512 + the process id (the interpreter's start-up sets it).
void task_swap_register();
// The child's environment of ap_start: ours without the variable, then the variable with the
// value given (a null-ended array of malloc'd texts, freed by ts_env_free; null without memory).
char **ts_child_env(const char *value);
void ts_env_free(char **env);
// The block's pointers after a rebase lie in the block: base ≤ read ≤ write ≤ end = base +
// 65 584, and the data start ≤ read.
bool ts_block_sound();
