// Host commands and processes.
//
// A piped command's output is read to its end into process memory before any array is made:
// the reading cannot raise an APL error, so the terminal modes, the interrupt-check flag, the
// stream and the process are all put right before the result is built (which may raise WS FULL
// or INTERRUPT with nothing left open). Bytes are UTF-8; a line ends at LF, a CR is dropped,
// and each line goes through canon_line (tabs, backspaces and other controls).
#include "names/external/hostcmd.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "apchan.h"
#include "app.h"
#include "core/aplmain.h"
#include "display/channel.h"
#include "err.h"
#include "host/system/console.h"
#include "host/system/process.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/unicode.h"
#include "memory/util.h"
#include "names/events.h"
#include "names/external/extcall.h"
#include "session/overstrike.h"
#include "threads/cmdlaunch.h"

static const char HOSTCMD_SOURCE[] = "shell";

// Message rows of the failures.
enum ShellRow { ROW_NO_START = 63, ROW_TRUNCATED = 64, ROW_NO_WAIT = 65, ROW_NOT_CREATED = 69 };
// Lines of the errors.
enum ShellLine {
    LINE_NO_START = 83, LINE_NO_WAIT = 151, LINE_START_RANK = 291, LINE_START_LENGTH = 299,
    LINE_MODE_RANK = 311, LINE_MODE_DOMAIN = 312, LINE_MODE_LENGTH = 318, LINE_COMMAND_RANK = 334,
    LINE_COMMAND_DOMAIN = 335, LINE_COMMAND_LENGTH = 339, LINE_NOT_CREATED = 350,
};
const int LINE_MAX_ECHO = 2048;   // characters of a line written to the session
const int MODE_MAX = 31;          // characters of a window mode
const int COMMAND_MAX = 8191;     // characters of a program's command

static uint64_t hostcmd_os_word(int e) { return (uint64_t)(uint32_t)e << 32 | 1; }

// ---- Piped commands ----

PipeSlot PipeSlots[PIPE_SLOTS];

int pipe_open(int fds[2]) { return pipe2(fds, O_CLOEXEC); }

int pipe_command_start(const char *text) {
    int slot = PIPE_SLOTS - 1;
    while (slot >= 0 && PipeSlots[slot].pid) slot--;
    if (slot < 0) {
        errno = EMFILE;
        return -1;
    }
    int fds[2];
    if (pipe_open(fds) != 0) return -1;
    ProcFds child = proc_fds_none();
    child.child[0] = fcntl(0, F_GETFD) >= 0 ? 0 : -1;
    child.child[1] = fds[1];
    child.child[2] = fcntl(2, F_GETFD) >= 0 ? 2 : -1;
    pid_t pid;
    int err = proc_spawn_shell(text, child, &pid);
    close(fds[1]);
    if (err) {
        close(fds[0]);
        errno = err;
        return -1;
    }
    PipeSlots[slot] = {fds[0], pid};
    return fds[0];
}

int pipe_command_wait(int fd) {
    for (PipeSlot &s : PipeSlots) {
        if (!s.pid || s.fd != fd) continue;
        pid_t pid = s.pid;
        s = {0, 0};
        return proc_wait(pid);
    }
    errno = ECHILD;
    return -1;
}

// ---- Programs on their own ----

static const char16_t *const WindowStates[] = {
    u"HIDDEN", u"MAXIMIZED", u"MAXIMISED", u"MINIMIZED", u"MINIMISED", u"UNFOCUSED", u"NORMAL", u"",
};

static bool known_state(const char16_t *state) {
    for (const char16_t *s : WindowStates) {
        size_t i = 0;
        while (s[i] && s[i] == state[i]) i++;
        if (!s[i] && !state[i]) return true;
    }
    return false;
}

pid_t run_program_with_state(const char *command, const char16_t *state) {
    if (!known_state(state)) return 0;
    pid_t pid;
    int err = proc_spawn_shell(command, proc_fds_none(), &pid);
    if (err) {
        errno = err;
        return -1;
    }
    proc_reap_detached(pid);
    return pid;
}

// ---- Reading a command's output ----

// Reads the stream to its end, handing each line's canonical characters to line; a line whose
// raw or canonical length exceeds limit (0: no limit) stops the reading with false.
template <class Line> static bool read_lines(FILE *f, size_t limit, Line line) {
    std::string raw;
    std::vector<char32_t> decoded, canon;
    auto finish = [&]() {
        decoded.resize(raw.size() + 1);
        Word n = utf32_from_utf8(decoded.data(), decoded.size() - 1, raw.data(), raw.size());
        decoded[n] = 0;
        raw.clear();
        if (limit && (size_t)n > limit) return false;
        size_t m = canon_line(nullptr, decoded.data(), CANON_UTF32, 0);
        if (limit && m > limit) return false;
        canon.resize(m + 1);
        canon_line(canon.data(), decoded.data(), CANON_UTF32, m);
        line(canon.data(), m);
        return true;
    };
    int c;
    while ((c = getc_unlocked(f)) != EOF) {
        if (c == '\r') continue;
        if (c != '\n') {
            raw.push_back((char)c);
            continue;
        }
        if (!finish()) return false;
    }
    return raw.empty() || finish();
}

// Runs the command and reads its output; the terminal has the modes saved at start-up and
// interrupts are not checked meanwhile. Answers the process's exit code, or -1 (with the OS
// word in *os and the message row in *row) when it could not start or be waited for.
template <class Line>
static int run_piped(const char32_t *command, size_t limit, bool *complete, uint64_t *os,
                     int *row, Line line) {
    sig_atomic_t check = intr_check;
    intr_check = 0;
    bool console = (app_bound_flags & BF_CONSOLE) != 0;
    if (console) console_mode_for_command();
    FILE *f = cmd_open_pipe(command);
    int code = -1;
    *complete = true;
    if (!f) {
        *os = hostcmd_os_word(errno);
        *row = ROW_NO_START;
    } else {
        *complete = read_lines(f, limit, line);
        int fd = fileno(f);
        fclose(f);  // a command still writing gets SIGPIPE
        code = pipe_command_wait(fd);
        if (code < 0) {
            *os = hostcmd_os_word(errno);
            *row = ROW_NO_WAIT;
        }
    }
    if (console) console_mode_for_session();
    intr_check = check;
    return code;
}

// Lines kept in one run of characters, with where each ends.
struct OutputLines {
    std::vector<char32_t> chars;
    std::vector<size_t> ends;
};

void host_command_lines() {
    const char32_t *command =
        reinterpret_cast<const char32_t *>(ws_array_data(ws_ptr(Rarg())));
    OutputLines out;
    uint64_t os = 0;
    int row = 0;
    bool complete;
    if (command[0]) {
        // The command text is copied before anything can move the workspace.
        std::u32string text(command);
        run_piped(text.c_str(), 0, &complete, &os, &row, [&](const char32_t *s, size_t n) {
            out.chars.insert(out.chars.end(), s, s + n);
            out.ends.push_back(out.chars.size());
        });
        if (row == ROW_NO_START) err_raise(EN_DOMAIN, row, os, HOSTCMD_SOURCE, LINE_NO_START);
        if (row == ROW_NO_WAIT) err_raise(EN_DOMAIN, row, os, HOSTCMD_SOURCE, LINE_NO_WAIT);
    }
    slot_release(&Rarg());
    Word n = (Word)out.ends.size();
    LocalRoot r;
    roots_link(&r, ws_word(ws_alloc_array(ET_POINTER, 1, n)));
    Word *d = ws_array_data(ws_ptr(r.value));
    for (Word i = 0; i < (n ? n : 1); i++) d[i] = 0;
    if (!n) ws_array_data(ws_ptr(r.value))[0] = ws_word(pk_vector_from_str8(""));
    for (Word i = 0; i < n; i++) {
        size_t start = i ? out.ends[i - 1] : 0;
        Word *line = pk_vector_from_str32n(out.chars.data() + start, out.ends[i] - start);
        ws_array_data(ws_ptr(r.value))[i] = ws_word(line);
    }
    slot_release(&Rslt());
    Rslt() = r.value;
    roots_unlink(&r);
}

void host_command_echo(HostCommandResult *r, const char32_t *command) {
    *r = {};
    bool quiet = (app_bound_flags & BF_QUIET) != 0;
    int row = 0;
    bool complete;
    int code = run_piped(command, quiet ? 0 : LINE_MAX_ECHO, &complete, &r->os, &row,
                         [&](const char32_t *s, size_t n) {
                             if (quiet) return;
                             for (size_t i = 0; i < n; i++) channel_put_char(s[i]);
                             channel_put_char(13);
                         });
    if (row == ROW_NO_START) {
        r->start_failed = 1;
        r->error = EN_DOMAIN;
        r->detail = ROW_NO_START;
        return;
    }
    if (quiet) return;
    r->exit_code = code;
    if (row == ROW_NO_WAIT) {
        r->exit_code = 127;
        r->error = EN_DOMAIN;
        r->detail = ROW_NO_WAIT;
    } else if (!complete) {
        r->error = EN_LIMIT;
        r->detail = ROW_TRUNCATED;
    }
}

void console_command_run(const char32_t *command) {
    HostCommandResult r;
    host_command_echo(&r, command);
    stream_flush(channel_result_stream());
    if (r.error)
        err_raise((uint32_t)r.error, r.detail, r.os, HOSTCMD_SOURCE,
                  r.start_failed ? LINE_NO_START : LINE_NO_WAIT);
}

// ---- ⎕CMD and ⎕SH ----


// The characters of item i of the vector in Rarg into out (room for max + 1), after its checks.
static void start_item(Word i, char32_t *out, Word max, int rank_line, int domain_line,
                       int length_line) {
    Word v = ws_array_data(ws_ptr(Rarg()))[i];
    Word *p = ws_is_block(v) ? ws_ptr(v) : nullptr;
    if (!p || ws_rank(p) != 1) err_raise(EN_RANK, 0, 0, HOSTCMD_SOURCE, rank_line);
    Word n = ws_array_count(p);
    bool chars = ws_kind(p) == BK_SIMPLE && (ElementTypeInfoTable[ws_elem_type(p)].flags & ETF_CHAR);
    if (n && !chars) err_raise(EN_DOMAIN, 0, 0, HOSTCMD_SOURCE, domain_line);
    if (n > max) err_raise(EN_LENGTH, 0, 0, HOSTCMD_SOURCE, length_line);
    pk_chars_to_str32(p, out, (int64_t)n);
}

void host_command_start() {
    Word *a = ws_ptr(Rarg());
    if (ws_rank(a) != 1) err_raise(EN_RANK, 0, 0, HOSTCMD_SOURCE, LINE_START_RANK);
    if (ws_array_count(a) != 2) err_raise(EN_LENGTH, 0, 0, HOSTCMD_SOURCE, LINE_START_LENGTH);
    char32_t mode[MODE_MAX + 1];
    start_item(1, mode, MODE_MAX, LINE_MODE_RANK, LINE_MODE_DOMAIN, LINE_MODE_LENGTH);
    char16_t state[MODE_MAX + 1];
    for (int i = 0;; i++) {
        char32_t c = mode[i];
        state[i] = c >= U'a' && c <= U'z' ? (char16_t)(c - 32) : c > 0xFFFF ? u'?' : (char16_t)c;
        if (!c) break;
    }
    std::vector<char32_t> command(COMMAND_MAX + 1);
    start_item(0, command.data(), COMMAND_MAX, LINE_COMMAND_RANK, LINE_COMMAND_DOMAIN,
               LINE_COMMAND_LENGTH);
    std::vector<char> text(4 * COMMAND_MAX + 1);
    Word n = 0;
    while (command[n]) n++;
    text[chars_to_utf8(command.data(), 4, n, text.data(), text.size() - 1)] = 0;
    pid_t pid = run_program_with_state(text.data(), state);
    if (pid < 0) err_raise(EN_DOMAIN, ROW_NOT_CREATED, hostcmd_os_word(errno), HOSTCMD_SOURCE, LINE_NOT_CREATED);
    slot_release(&Rarg());
    // The process id is the result even where none is asked for, so that the session shows it.
    slot_release(&Rslt());
    Rslt() = ws_word(pk_int_scalar(pid ? (int32_t)pid : -1));
}

void quad_cmd() {
    if (Larg()) {
        ap_quad_start();  // an auxiliary processor
        return;
    }
    if (ws_is_block(Rarg()) && ws_kind(ws_ptr(Rarg())) == BK_NESTED) {
        host_command_start();
        return;
    }
    util_right_to_str32z(0);
    if (thread_interrupt_pending() && intr_check) {
        intr_check = 0;
        err_raise(EN_INTERRUPT, 0, 0, "ap", 342);
    }
    evt_broadcast(12);
    if (interp_flags[IFB_RESULT_WANTED]) {
        host_command_lines();
        return;
    }
    std::u32string text(reinterpret_cast<const char32_t *>(ws_array_data(ws_ptr(Rarg()))));
    slot_release(&Rarg());
    if (text.empty()) return;
    console_command_run(text.c_str());
}

// ---- File services ----

void fd_flush_all() {
    if (!fd_written_any) return;
    fd_written_any = 0;
    for (int w = 0; w < FD_WRITTEN_WORDS; w++) {
        uint32_t bits = FdWrittenBits[w];
        for (int b = 0; bits && b < 32; b++)
            if (bits & (0x80000000u >> b)) fsync(32 * w + b);
        FdWrittenBits[w] = 0;
    }
}

int fd_lock(int fd, int op, int64_t offset, int64_t length) {
    short type;
    bool ofd_only = op & FD_LOCK_OFD_ONLY;
    switch (op & ~FD_LOCK_OFD_ONLY) {
    case 0: type = F_UNLCK; break;
    case 1:
    case 3: type = F_RDLCK; break;
    case 2:
    case 4: type = F_WRLCK; break;
    default: return 278;
    }
    struct flock fl = {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = offset;
    fl.l_len = length;
    int r = fcntl(fd, F_OFD_SETLK, &fl);
    if (r != 0 && errno == EINVAL && !ofd_only) {
        fl.l_pid = 0;
        r = fcntl(fd, F_SETLK, &fl);
    }
    if (r == 0) return 0;
    bool unlock = (op & ~FD_LOCK_OFD_ONLY) == 0;
    if (!unlock && (errno == EAGAIN || errno == EACCES)) return 33;
    if (!unlock && errno == ENOLCK) return 1;
    return 256 + errno;
}
