// An X server of the tests' own (see xvfb.h).
#include "xvfb.h"

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {
const char XVFB_PATH[] = "/usr/bin/Xvfb";
}

bool xvfb_installed() { return access(XVFB_PATH, X_OK) == 0; }

bool xvfb_start(XvfbServer *s) {
    const char *xvfb = XVFB_PATH;
    if (!xvfb_installed()) return false;
    int ready[2];
    if (pipe(ready) != 0) return false;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, ready[1], 3);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    char *argv[] = {(char *)"Xvfb", (char *)"-displayfd", (char *)"3", (char *)"-screen", (char *)"0",
                    (char *)"1280x1024x24", (char *)"-nolisten", (char *)"tcp", nullptr};
    pid_t pid;
    int rc = posix_spawn(&pid, xvfb, &fa, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&fa);
    close(ready[1]);
    if (rc != 0) {
        close(ready[0]);
        return false;
    }
    // The number and a newline once the server is ready; end of file when it failed.
    std::string number;
    char ch;
    while (read(ready[0], &ch, 1) == 1 && ch != '\n') number += ch;
    close(ready[0]);
    if (number.empty()) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        return false;
    }
    s->pid = pid;
    s->display = ":" + number;
    return true;
}

void xvfb_stop(XvfbServer *s) {
    if (!s->pid) return;
    kill(s->pid, SIGTERM);
    waitpid(s->pid, nullptr, 0);
    s->pid = 0;
}
