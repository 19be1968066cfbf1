// Starting programs: a program with its argument vector and the descriptors it gets as its
// 0, 1 and 2 (and, for auxiliary processors, 3 and 4), and nothing else of ours.
#pragma once

#include <sys/types.h>

// The descriptors a child starts with: child[i] becomes the child's descriptor i; -1 gives it
// /dev/null (for 0 to 2) or nothing (3 and above).
const int PROC_FDS = 5;
struct ProcFds {
    int child[PROC_FDS];
};
// Every descriptor -1.
ProcFds proc_fds_none();

// Starts path with argv (null-ended; argv[0] its name) and the descriptors of fds; every other
// descriptor is closed in the child. The child's environment is envp, or ours when null.
// Answers 0 with *pid, or the errno of the failure.
int proc_spawn(const char *path, char *const argv[], const ProcFds &fds, pid_t *pid,
               char *const envp[] = nullptr);
// Runs "/bin/sh -c text" in the same way.
int proc_spawn_shell(const char *text, const ProcFds &fds, pid_t *pid);
// Waits for the child and answers its exit code (128 + the signal that ended it), -1 with
// errno when it cannot be waited for. EINTR is retried.
int proc_wait(pid_t pid);
// Leaves the child to a thread of its own that waits for it, so that no zombie stays.
void proc_reap_detached(pid_t pid);
