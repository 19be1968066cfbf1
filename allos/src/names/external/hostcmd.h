// Host commands and processes: ⎕SH and ⎕CMD, the session's host commands, the table of piped
// commands and the wait for their end, programs started on their own, and the file-lock and
// flush wrappers of the file systems.
//
// Routines: quad_cmd, host_command_lines, the session's host commands (host_command_echo,
// console_command_run), programs on their own (host_command_start, run_program_with_state), the
// piped-command table (PipeSlots, pipe_open, pipe_command_start, pipe_command_wait), fd_flush_all,
// fd_lock.
#pragma once

#include <cstdint>
#include <sys/types.h>

// ---- Piped commands ----

const int PIPE_SLOTS = 10;
struct PipeSlot {
    int32_t fd;  // the read end of the command's output pipe
    pid_t pid;   // the command's process; 0 when the slot is free
};
extern PipeSlot PipeSlots[PIPE_SLOTS];

// A pipe whose ends are close-on-exec (the kernel's buffer size stays): fds[0] the read end,
// fds[1] the write end. 0, or -1 with errno.
int pipe_open(int fds[2]);
// Runs "/bin/sh -c text" (UTF-8) with its standard output on a new pipe and standard error on
// ours (/dev/null when we have none), and records it in a free slot (searched from the last).
// Answers the pipe's read end, or -1 with errno (EMFILE when every slot is taken).
int pipe_command_start(const char *text);
// Waits for the command whose read end fd is, frees its slot and answers its exit code; -1 when
// no slot holds fd. The descriptor is the caller's to close.
int pipe_command_wait(int fd);

// ---- Programs on their own ----

// Starts "/bin/sh -c command" (UTF-8) with descriptors 0-2 on /dev/null when state is one of the
// window states (exact case: "HIDDEN", "MAXIMIZED", "MAXIMISED", "MINIMIZED", "MINIMISED",
// "UNFOCUSED", "NORMAL" or empty; there are no windows, so it is only checked). A thread of its
// own reaps the program. Answers its process id, 0 for an unknown state (nothing starts), or -1
// with errno.
pid_t run_program_with_state(const char *command, const char16_t *state);

// ---- The system functions ----

// ⎕CMD and ⎕SH, both valences, on the argument registers.
void quad_cmd();
// Runs the command in Rarg (an ET_CHAR32 vector ending in a 0 item) and leaves its output lines
// in Rslt, a vector of character vectors. DOMAIN ERROR detail 63 when it cannot start, 65 when
// it cannot be waited for.
void host_command_lines();
// Starts the program of the two-item vector (command, window mode) in Rarg; Rslt its process
// id as an int32 scalar (¯1 for an unknown mode).
void host_command_start();

// What host_command_echo reports.
struct HostCommandResult {
    int32_t start_failed;
    int32_t exit_code;
    uint64_t os;          // (errno << 32) | 1, or 0
    int32_t error;        // the APL error to signal, 0 for none
    int32_t detail;
};
// Runs the NUL-terminated command and writes its output lines to the session (a quiet runtime
// reads and drops them); lines of more than 2048 characters stop it with LIMIT ERROR detail 64.
void host_command_echo(HostCommandResult *r, const char32_t *command);
// The console session's host command when no result is wanted: host_command_echo, with its
// error signalled.
void console_command_run(const char32_t *command);

// ---- File services ----

// Flushes to the device every descriptor marked as written, and clears the marks.
void fd_flush_all();
// Operation 0 unlocks the byte range, 1 and 3 lock it shared, 2 and 4 exclusively, never
// waiting. 0 on success; 33 when another holds it, 1 when no lock can be had, 256 + errno for
// other failures, 278 for an unknown operation. Locks belong to the open file description;
// where the system has none such, process locks stand in, unless the operation carries
// FD_LOCK_OFD_ONLY (component files: two ties of one file in one process must conflict).
const int FD_LOCK_OFD_ONLY = 0x100;
int fd_lock(int fd, int op, int64_t offset, int64_t length);
