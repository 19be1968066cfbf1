// Starting programs with posix_spawn.
#include "host/system/process.h"

#include <cerrno>
#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "memory/util.h"

extern char **environ;

ProcFds proc_fds_none() {
    ProcFds f;
    for (int &d : f.child) d = -1;
    return f;
}

int proc_spawn(const char *path, char *const argv[], const ProcFds &fds, pid_t *pid, char *const envp[]) {
    // The sources move above the targets first, so that one dup2 never overwrites another's
    // source; the copies are close-on-exec and closed here afterwards.
    int high[PROC_FDS];
    int err = 0;
    for (int i = 0; i < PROC_FDS; i++) {
        high[i] = -1;
        if (fds.child[i] >= 0 && (high[i] = fcntl(fds.child[i], F_DUPFD_CLOEXEC, PROC_FDS)) < 0)
            err = errno;
    }
    posix_spawn_file_actions_t fa;
    if (!err) err = posix_spawn_file_actions_init(&fa);
    if (!err) {
        for (int i = 0; i < PROC_FDS && !err; i++) {
            if (high[i] >= 0) err = posix_spawn_file_actions_adddup2(&fa, high[i], i);
            else if (i <= 2)
                err = posix_spawn_file_actions_addopen(&fa, i, "/dev/null", i ? O_WRONLY : O_RDONLY, 0);
        }
        int first = PROC_FDS;  // the first descriptor the child does not keep
        while (first > 3 && fds.child[first - 1] < 0) first--;
        if (!err) err = posix_spawn_file_actions_addclosefrom_np(&fa, first);
        if (!err) err = posix_spawn(pid, path, &fa, nullptr, argv, envp ? envp : environ);
        posix_spawn_file_actions_destroy(&fa);
    }
    for (int d : high)
        if (d >= 0) close(d);
    return err;
}

int proc_spawn_shell(const char *text, const ProcFds &fds, pid_t *pid) {
    char sh[] = "/bin/sh", c[] = "-c";
    char *argv[] = {sh, c, const_cast<char *>(text), nullptr};
    return proc_spawn(sh, argv, fds, pid);
}

int proc_wait(pid_t pid) {
    int status;
    pid_t r;
    while ((r = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {}
    if (r < 0) return -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return 128 + WTERMSIG(status);
}

static void *reaper(void *arg) {
    proc_wait((pid_t)(intptr_t)arg);
    return nullptr;
}

void proc_reap_detached(pid_t pid) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&attr, 256 * 1024);
    sigset_t saved;
    signals_block_interrupts(&saved);
    pthread_t t;
    if (pthread_create(&t, &attr, reaper, (void *)(intptr_t)pid) != 0) proc_wait(pid);
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    pthread_attr_destroy(&attr);
}
