// Programs the tests start as children: the signal state each is given, input written to one
// that may already have gone, and waiting until one (or a thread) blocks.
#pragma once

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <pthread.h>
#include <sys/types.h>
#include <unistd.h>

// In a forked child just before exec: every signal at its default and none blocked. exec keeps
// ignored dispositions and the mask, and the test process's are no program's to inherit: a run
// started in the background has SIGINT and SIGQUIT ignored, and tests change dispositions and
// masks for a while. Only async-signal-safe calls, as the child of a threaded process must.
inline void child_signal_defaults() {
    struct sigaction dfl = {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    for (int s = 1; s < NSIG; s++)
        if (s != SIGKILL && s != SIGSTOP) sigaction(s, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

// write() to a child's input pipe. A child that has ended makes it fail with EPIPE; the SIGPIPE
// that comes with it is taken here rather than ending the test process.
inline ssize_t child_pipe_write(int fd, const void *data, size_t n) {
    sigset_t pipe_only, saved;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_only, &saved);
    ssize_t w = write(fd, data, n);
    if (w < 0 && errno == EPIPE && !sigismember(&saved, SIGPIPE)) {
        int e = errno;
        struct timespec now = {0, 0};
        sigtimedwait(&pipe_only, nullptr, &now);
        errno = e;
    }
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    return w;
}

// Polls (at most 5 s) until the task /proc/<task> (a process id, or "self/task/<tid>") sleeps
// in an epoll wait, as a program does that waits for input through its message pump.
inline bool task_in_epoll_wait(const char *task) {
    char path[96];
    snprintf(path, sizeof path, "/proc/%s/wchan", task);
    for (int i = 0; i < 5000; i++) {
        char wchan[64] = "";
        if (FILE *f = fopen(path, "r")) {
            size_t n = fread(wchan, 1, sizeof wchan - 1, f);
            wchan[n] = 0;
            fclose(f);
        }
        if (strstr(wchan, "epoll")) return true;
        usleep(1000);
    }
    return false;
}
