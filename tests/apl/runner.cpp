// Runs one session transcript (*.aplt) and compares what the program writes with it.
//
//   aplt_runner FILE.aplt PROGRAM [ARGS...]
//
// A line that begins with six blanks is input: the six blanks are dropped and the rest is fed
// to the program on one line of its standard input. The lines up to the next input are the
// expected output. An expected line that itself begins with six blanks is written with a
// leading '\', and one that begins with '\' with a second '\'; one leading '\' is removed.
// Standard output and standard error share one pipe, so reports stay in order with results.
// Trailing blanks and trailing empty lines are ignored. The program must exit with code 0
// within 60 seconds. On a mismatch the runner prints a unified diff and exits 1.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <ftw.h>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

static const int TIMEOUT_SECONDS = 60;

static std::string rstrip(const std::string &s) {
    size_t n = s.size();
    while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\r' || s[n - 1] == '\t')) n--;
    return s.substr(0, n);
}

static std::vector<std::string> split_lines(const std::string &text) {
    std::vector<std::string> lines;
    std::string cur;
    for (char c : text) {
        if (c == '\n') { lines.push_back(cur); cur.clear(); }
        else cur += c;
    }
    if (!cur.empty()) lines.push_back(cur);
    return lines;
}

static void trim_tail(std::vector<std::string> &lines) {
    for (auto &l : lines) l = rstrip(l);
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
}

// Splits a transcript into the program's input and the expected output.
static void parse_transcript(const std::vector<std::string> &lines, std::string &input,
                             std::vector<std::string> &expected) {
    for (const std::string &raw : lines) {
        std::string line = rstrip(raw);
        if (line.compare(0, 6, "      ") == 0) {
            input += line.substr(6) + "\n";  // script mode echoes no input
            continue;
        }
        if (!line.empty() && line[0] == '\\') line.erase(0, 1);
        expected.push_back(line);
    }
}

static int remove_entry(const char *path, const struct stat *, int, struct FTW *) {
    remove(path);
    return 0;
}

static bool write_file(const std::string &path, const std::vector<std::string> &lines) {
    std::ofstream f(path);
    for (const auto &l : lines) f << l << "\n";
    return bool(f);
}

// Runs the program in the folder dir with the input on its standard input; collects standard
// output and standard error from one pipe. Returns the exit status, or -1 on a timeout or
// failure.
static int run_program(char **argv, const char *dir, const std::string &input,
                       std::string &output, std::string &why) {
    int in_pipe[2], out_pipe[2];
    if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0) { why = strerror(errno); return -1; }
    pid_t pid = fork();
    if (pid < 0) { why = strerror(errno); return -1; }
    if (pid == 0) {
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        dup2(out_pipe[1], 2);
        close(in_pipe[0]); close(in_pipe[1]); close(out_pipe[0]); close(out_pipe[1]);
        if (chdir(dir) != 0) {
            fprintf(stderr, "cannot enter %s: %s\n", dir, strerror(errno));
            _exit(127);
        }
        // Window timers run on the virtual clock: a wait moves it straight to the next
        // deadline, so transcripts never wait on the real one for them.
        setenv("QUORVA_CLOCK", "virtual", 1);
        // Text is measured in the built-in test font, whose numbers are fixed.
        setenv("QUORVA_FONTS", "test", 1);
        // Transcripts are headless whatever display the machine has.
        setenv("QUORVA_PRESENTER", "none", 1);
        execvp(argv[0], argv);
        fprintf(stderr, "cannot run %s: %s\n", argv[0], strerror(errno));
        _exit(127);
    }
    close(in_pipe[0]);
    close(out_pipe[1]);
    signal(SIGPIPE, SIG_IGN);
    fcntl(in_pipe[1], F_SETFL, O_NONBLOCK);
    size_t sent = 0;
    if (input.empty()) { close(in_pipe[1]); in_pipe[1] = -1; }

    struct timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    bool timed_out = false;
    for (;;) {
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        long left_ms = TIMEOUT_SECONDS * 1000L - ((now.tv_sec - start.tv_sec) * 1000L +
                                                  (now.tv_nsec - start.tv_nsec) / 1000000L);
        if (left_ms <= 0) { timed_out = true; break; }
        struct pollfd fds[2];
        int nfds = 0;
        fds[nfds++] = {out_pipe[0], POLLIN, 0};
        if (in_pipe[1] >= 0) fds[nfds++] = {in_pipe[1], POLLOUT, 0};
        int r = poll(fds, nfds, (int)left_ms);
        if (r < 0) { if (errno == EINTR) continue; why = strerror(errno); break; }
        if (nfds == 2 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
            ssize_t w = write(in_pipe[1], input.data() + sent, input.size() - sent);
            if (w > 0) sent += (size_t)w;
            if (w < 0 && errno != EAGAIN) sent = input.size();
            if (sent == input.size()) { close(in_pipe[1]); in_pipe[1] = -1; }
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            char buf[65536];
            ssize_t n = read(out_pipe[0], buf, sizeof buf);
            if (n > 0) output.append(buf, (size_t)n);
            else if (n == 0) break;
            else if (errno != EINTR && errno != EAGAIN) break;
        }
    }
    if (in_pipe[1] >= 0) close(in_pipe[1]);
    close(out_pipe[0]);
    if (timed_out) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        why = "killed after " + std::to_string(TIMEOUT_SECONDS) + " s";
        return -1;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    why = "ended by signal " + std::to_string(WTERMSIG(status));
    return -1;
}

int main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: aplt_runner FILE.aplt PROGRAM [ARGS...]\n");
        return 2;
    }
    std::ifstream f(argv[1]);
    if (!f) { fprintf(stderr, "cannot read %s\n", argv[1]); return 2; }
    std::stringstream ss;
    ss << f.rdbuf();

    std::string input;
    std::vector<std::string> expected;
    parse_transcript(split_lines(ss.str()), input, expected);
    trim_tail(expected);

    // Each run has a folder of its own to work in, so that transcripts run at the same time
    // (every one runs twice, plain and shifted) never share the files they write.
    char work[] = "/tmp/aplt.run.XXXXXX";
    if (!mkdtemp(work)) { perror("mkdtemp"); return 2; }
    std::string output, why;
    int code = run_program(argv + 2, work, input, output, why);
    nftw(work, remove_entry, 16, FTW_DEPTH | FTW_PHYS);
    std::vector<std::string> actual = split_lines(output);
    trim_tail(actual);

    bool same = expected == actual;
    if (same && code == 0) return 0;

    printf("%s: ", argv[1]);
    if (code != 0) printf("%s\n", code < 0 ? why.c_str() : ("exit code " + std::to_string(code)).c_str());
    else printf("output differs\n");
    if (!same) {
        char dir[] = "/tmp/aplt.XXXXXX";
        if (!mkdtemp(dir)) { perror("mkdtemp"); return 1; }
        std::string e = std::string(dir) + "/expected", a = std::string(dir) + "/actual";
        write_file(e, expected);
        write_file(a, actual);
        fflush(stdout);
        std::string cmd = "diff -u '" + e + "' '" + a + "'";
        if (system(cmd.c_str()) == -1) perror("diff");
        unlink(e.c_str());
        unlink(a.c_str());
        rmdir(dir);
    }
    return 1;
}
