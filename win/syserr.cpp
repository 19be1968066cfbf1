// System errors, the crash handler, the crash-information block and the crash-report sections.
//
// One path serves both callers: sys_error from ordinary code runs every step and ends through
// EN_EXIT; the crash handler runs the same steps as far as a fault allows and ends with
// _exit(3). So that the handler can share them, the steps format text into fixed buffers
// (SafeText), write with write(2), and read the settings from a record that start-up filled
// (the settings chain allocates); sys_error reads them afresh first.
#include "syserr.h"

#include <cerrno>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <ucontext.h>
#include <unistd.h>

#include "app.h"
#include "config.h"
#include "display/channel.h"
#include "editor/silisting.h"
#include "err.h"
#include "evlog.h"
#include "host/system/console.h"
#include "memory/buildid.h"
#include "memory/corename.h"
#include "memory/regs.h"
#include "memory/unicode.h"
#include "memory/ws.h"
#include "names/external/hostfile.h"
#include "names/silist.h"
#include "names/siwalk.h"
#include "remote/link.h"
#include "remote/windows.h"
#include "sysfns/sysvar.h"  // the cells of the workspace variables

CrashInfo crash_info;
SysErrorHook sys_error_hook;
void (*syserr_host_hook)(int code);
AplcoreWriterFn syserr_aplcore_writer;
volatile sig_atomic_t syserr_in_fault;

static volatile sig_atomic_t syserr_nesting;  // a system error is being handled

const size_t APLCORE_NAME_MAX = 260;  // characters of APLCORENAME; longer is ignored
const int C_STACK_MAX = 63;
const size_t WSID_REPORT_MAX = 511;

// ---- Text in fixed buffers ----

// Appends into a fixed buffer, cutting what does not fit.
struct SafeText {
    char text[8192];
    size_t n = 0;
    int sink = -1;  // where a full buffer goes; -1: what does not fit is dropped
    SafeText &put(const char *s) {
        while (*s && n < sizeof text - 1) text[n++] = *s++;
        text[n] = 0;
        return *this;
    }
    SafeText &put_padded(const char *s, size_t width) {
        size_t start = n;
        put(s);
        while (n - start < width && n < sizeof text - 1) text[n++] = ' ';
        text[n] = 0;
        return *this;
    }
    SafeText &put_int(int64_t v) {
        char d[24];
        size_t k = 0;
        uint64_t u = v < 0 ? 0 - (uint64_t)v : (uint64_t)v;
        do d[k++] = (char)('0' + u % 10); while (u /= 10);
        if (v < 0) d[k++] = '-';
        while (k && n < sizeof text - 1) text[n++] = d[--k];
        text[n] = 0;
        return *this;
    }
    // "0x" and the hexadecimal digits, at least width of them.
    SafeText &put_hex(uint64_t v, int width = 1) {
        char d[20];
        int k = 0;
        do d[k++] = "0123456789abcdef"[v & 15]; while (v >>= 4);
        while (k < width) d[k++] = '0';
        put("0x");
        while (k && n < sizeof text - 1) text[n++] = d[--k];
        text[n] = 0;
        return *this;
    }
    // A long text goes in pieces: when the buffer is full it is written to sink (when set) and
    // the text goes on, so a long line is never cut; a surrogate pair is never split.
    SafeText &put_utf16(const char16_t *s, size_t max) {
        size_t len = 0;
        while (len < max && s[len]) len++;
        for (size_t at = 0; at < len;) {
            size_t piece = len - at < 1024 ? len - at : 1024;
            if (at + piece < len && s[at + piece - 1] >= 0xD800 && s[at + piece - 1] < 0xDC00) piece--;
            if (sizeof text - n <= 3 * piece + 1) {
                if (sink < 0) break;
                write_to(sink);
            }
            Word k = utf8_from_utf16(text + n, sizeof text - n, s + at, piece);
            if (k > 0) n += (size_t)k;
            at += piece;
        }
        text[n] = 0;
        return *this;
    }
    void write_to(int fd) {
        for (size_t at = 0; at < n;) {
            ssize_t k = write(fd, text + at, n - at);
            if (k < 0 && errno == EINTR) continue;
            if (k <= 0) break;
            at += (size_t)k;
        }
        n = 0;
        text[0] = 0;
    }
};

// ---- Settings ----

// What the steps read from the settings; start-up fills it for the crash handler.
struct SyserrSettings {
    char aplcore_pattern[PATH_MAX];
    int32_t max_numbered;       // MAXAPLCORES: numbered aplcores kept (0: no limit)
    int aplcores_allowed;       // MaxAplcores absent, empty or non-zero
    int external_present;       // ErrorOnExternalException present and non-empty
    int external_set;           // ... and a non-zero number
};
static SyserrSettings syserr_settings = {"aplcore", 0, 1, 0, 0};

// A setting as a number: 1 and *out when present and non-empty.
static int setting_int(const char16_t *name, int64_t *out) {
    const char16_t *v = config_get(name);
    if (!v || !*v) return 0;
    int64_t x = 0;
    bool negative = *v == u'-';
    for (const char16_t *p = v + negative; *p >= u'0' && *p <= u'9'; p++) x = x * 10 + (*p - u'0');
    *out = negative ? -x : x;
    return 1;
}

static void syserr_settings_read() {
    SyserrSettings &s = syserr_settings;
    strcpy(s.aplcore_pattern, CORE_DEFAULT_NAME);
    const char16_t *name = config_get(u"APLCORENAME");
    size_t len = 0;
    while (name && name[len]) len++;
    if (name && len > 0 && len < APLCORE_NAME_MAX &&
        utf8_from_utf16(s.aplcore_pattern, sizeof s.aplcore_pattern, name, len) < 0)
        strcpy(s.aplcore_pattern, CORE_DEFAULT_NAME);
    int64_t v = 0;
    s.max_numbered = setting_int(u"MAXAPLCORES", &v) && v > 0 && v < INT32_MAX ? (int32_t)v : 0;
    s.aplcores_allowed = !(setting_int(u"MaxAplcores", &v) && v == 0);
    s.external_present = setting_int(u"ErrorOnExternalException", &v);
    s.external_set = s.external_present && v != 0;
}

// ---- The crash-information block ----

// The critical areas beside the register context: a 512-byte area, an 8-byte one whose byte 6
// is 0x58, a 24960-byte one and a 4-byte one, kept together for dump readers.
struct CrashAreas {
    uint8_t area512[512];
    uint8_t area8[8];
    uint8_t area24960[24960];
    uint8_t area4[4];
};
static CrashAreas crash_areas;

void crash_info_init(CrashInfo *b) {
    memcpy(b->marker, CRASH_INFO_MARKER, sizeof b->marker);
    crash_areas.area8[6] = 0x58;
    uint64_t regs = (uint64_t)(uintptr_t)&reg_ctx;
    const CrashAreaPair pairs[6] = {
        {(uint64_t)(uintptr_t)crash_areas.area512, 512},
        {(uint64_t)(uintptr_t)crash_areas.area8, 8},
        {regs, CRASH_REGISTER_AREA},
        {regs, 1024},
        {(uint64_t)(uintptr_t)crash_areas.area24960, 24960},
        {(uint64_t)(uintptr_t)crash_areas.area4, 4},
    };
    memcpy(b->areas, pairs, sizeof pairs);
    syserr_settings_read();
    // The first call loads the unwinder, which the handler must not do. Asked for no frames,
    // it loads it without walking this stack (which read a dozen pages of unwind tables).
    void *frames[1];
    backtrace(frames, 0);
}

// ---- The aplcore file ----

int crash_file_open(CrashFile *f, const char *path) {
    f->path = path;
    f->fd = -1;
    SafeText t;
    t.put(path).put(".").put_int(getpid());
    if (t.n >= sizeof f->temp) return 0;
    memcpy(f->temp, t.text, t.n + 1);
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    f->fd = open(f->temp, flags, 0600);
    if (f->fd < 0 && errno == EEXIST) {
        // Our own leftover: the name carries this process's id.
        unlink(f->temp);
        f->fd = open(f->temp, flags, 0600);
    }
    if (f->fd < 0) return 0;
    if (fchmod(f->fd, 0600) != 0) {
        crash_file_abandon(f);
        return 0;
    }
    return 1;
}

int crash_file_commit(CrashFile *f) {
    int ok = fsync(f->fd) == 0;
    ok = close(f->fd) == 0 && ok;
    f->fd = -1;
    if (ok && rename(f->temp, f->path) == 0) return 1;
    unlink(f->temp);
    return 0;
}

void crash_file_abandon(CrashFile *f) {
    if (f->fd >= 0) close(f->fd);
    f->fd = -1;
    unlink(f->temp);
}

// ---- The crash-report sections ----

// The fault being reported (set by the crash handler), or none.
static int fault_signal;
static siginfo_t fault_info;
static ucontext_t *fault_context;

// A walk that may fault: the handler jumps back here instead of ending the process. Each
// thread has its own, so a fault never jumps into another thread's frames.
static thread_local sigjmp_buf *volatile syserr_guard;
// A synchronous native call in progress on this thread: the handler records the fault and
// jumps back to the call's guard, which raises system error 995 in ordinary context.
static thread_local sigjmp_buf *volatile syserr_native_guard;
static ucontext_t fault_context_copy;

void syserr_native_guard_set(sigjmp_buf *guard) { syserr_native_guard = guard; }

void report_command_line(int fd) {
    SafeText t;
    t.sink = fd;
    t.put("!CommandLine: ").put_utf16(app_cmdline ? app_cmdline : u"", SIZE_MAX).put("\n");
    t.write_to(fd);
}

// Runs body with the crash handler's jump armed; a fault in it writes crashed instead of ending
// the process. What body has put into t so far is written either way.
// A guard armed around it (the aplcore writer's) is armed again afterwards.
template <class Body> static void guarded(SafeText &t, int fd, const char *crashed, Body body) {
    sigjmp_buf guard;
    sigjmp_buf *volatile outer = syserr_guard;
    if (sigsetjmp(guard, 1)) {
        syserr_guard = outer;
        t.write_to(fd);
        t.put(crashed).write_to(fd);
        return;
    }
    syserr_guard = &guard;
    body();
    syserr_guard = outer;
    t.write_to(fd);
}

int syserr_guarded_call(int (*call)(void *ctx), void *ctx, int faulted) {
    sigjmp_buf guard;
    sigjmp_buf *volatile outer = syserr_guard;
    if (sigsetjmp(guard, 1)) {
        syserr_guard = outer;
        return faulted;
    }
    syserr_guard = &guard;
    int answer = call(ctx);
    syserr_guard = outer;
    return answer;
}

// The state indicator in the stack listing's lines (innermost first, with the owning space's
// path), one "!APLStack: " line each; an APL error or a fault in the walk ends the section
// CRASHED.
static int report_apl_stack_line(SiListSink *sink) {
    if (sink->flags & SIL_CLEAR) return 1;
    SafeText &t = *static_cast<SafeText *>(sink->target);
    t.put("!APLStack: ").put_utf16(sink->text, SIZE_MAX).put("\n");
    if (t.n > sizeof t.text - 1024) t.write_to(t.sink);
    return 1;
}

void report_apl_stack(int fd) {
    SafeText t;
    t.sink = fd;
    guarded(t, fd, "!APLStack: CRASHED.\n", [&] {
        // A failure before the workspace exists has no state indicator to list, and the
        // listing would allocate in a heap that is not there.
        if (!ws_heap.rover) {
            t.put("!APLStack: END.\n");
            return;
        }
        char16_t text[SI_LIST_CHARS];
        SiListSink sink{};
        sink.line = report_apl_stack_line;
        sink.target = &t;
        sink.text = text;
        sink.size = SI_LIST_CHARS;
        sink.flags = SIL_PATH;
        si_list_build(&sink);
        t.put(sink.error ? "!APLStack: CRASHED.\n" : "!APLStack: END.\n");
    });
}


// The stored workspace name, read straight from its cell: nothing converted, nothing raised.
static void syserr_wsid_text(SafeText &t) {
    Word cells = root_slot(RT_WSVARS);
    if (!ws_is_block(cells) || ws_kind(ws_ptr(cells)) != BK_NESTED ||
        ws_array_count(ws_ptr(cells)) <= WSV_WSID)
        return;
    Word v = ws_array_data(ws_ptr(cells))[WSV_WSID];
    if (ws_is_block(v) && ws_kind(ws_ptr(v)) == BK_NESTED && ws_array_count(ws_ptr(v)) > 0)
        v = ws_array_data(ws_ptr(v))[0];
    if (!ws_is_block(v) || ws_kind(ws_ptr(v)) != BK_SIMPLE) return;
    Word *a = ws_ptr(v);
    Word count = ws_array_count(a);
    if (count > (Word)WSID_REPORT_MAX) count = WSID_REPORT_MAX;
    char16_t name[WSID_REPORT_MAX + 1];
    size_t n = 0;
    const uint8_t *d8 = reinterpret_cast<const uint8_t *>(ws_array_data(a));
    for (Word i = 0; i < count; i++) {
        uint32_t c = 0;
        switch (ws_elem_type(a)) {
        case ET_CHAR8: case ET_CHARAV: c = d8[i]; break;
        case ET_CHAR16: c = reinterpret_cast<const uint16_t *>(d8)[i]; break;
        case ET_CHAR32: c = reinterpret_cast<const uint32_t *>(d8)[i]; break;
        default: return;
        }
        name[n++] = c > 0xFFFF ? u'?' : (char16_t)c;
    }
    name[n] = 0;
    t.put_utf16(name, n);
}

void report_wsid(int fd) {
    SafeText t;
    t.put("!WSID: ");
    guarded(t, fd, "\n", [&] {
        syserr_wsid_text(t);
        t.put("\n");
    });
}

void report_local_roots(int fd) {
    SafeText t;
    int count = 0;
    guarded(t, fd, "!LOCALPs: CRASHED.\n", [&] {
        for (LocalRoot *r = roots_head; r; r = r->next) {
            t.put("!LOCALP: ").put_hex((uint64_t)(uintptr_t)r, 16);
            t.put(" .p=").put_hex((uint64_t)r->value, 16).put("\n");
            if (t.n > sizeof t.text - 100) t.write_to(fd);
            if (++count == 1000000) break;  // a chain that loops
        }
        if (count == 0) t.put("!LOCALPs: NONE.\n");
    });
}

void report_c_stack(int fd) {
    void *frames[C_STACK_MAX];
    int n = backtrace(frames, C_STACK_MAX);
    SafeText t;
    for (int i = 0; i < n; i++) {
        t.put("!").put_padded("CStack:", 32).put(" ").put_hex((uint64_t)(uintptr_t)frames[i], 16);
        t.put("\n");
    }
    t.put("!CStack: END.\n").write_to(fd);
}

static void exception_line(SafeText &t, const char *name, uint64_t v) {
    t.put("!").put_padded(name, 32).put(" ").put_hex(v, 16).put("\n");
}

void report_exception(int fd) {
    if (!fault_signal) return;
    SafeText t;
    exception_line(t, "ExceptionCode:", (uint64_t)fault_signal);
    exception_line(t, "ExceptionFlags:", (uint64_t)(uint32_t)fault_info.si_code);
    exception_line(t, "ExceptionAddress:", (uint64_t)(uintptr_t)fault_info.si_addr);
    exception_line(t, "ExceptionParameter:", (uint64_t)(uintptr_t)fault_info.si_addr);
    const greg_t *g = fault_context ? fault_context->uc_mcontext.gregs : nullptr;
    auto reg = [&](int r) { return g ? (uint64_t)g[r] : 0; };
    // Linux keeps no debug registers, DS, ES, SS or home words in the context: written as 0.
    for (const char *name : {"Dr0:", "Dr1:", "Dr2:", "Dr3:", "Dr6:", "Dr7:"}) exception_line(t, name, 0);
    struct Named {
        const char *name;
        int reg;
    };
    static const Named Registers[] = {
        {"Rax:", REG_RAX}, {"Rbx:", REG_RBX}, {"Rcx:", REG_RCX}, {"Rdx:", REG_RDX},
        {"Rsp:", REG_RSP}, {"Rbp:", REG_RBP}, {"Rsi:", REG_RSI}, {"Rdi:", REG_RDI},
        {"R8:", REG_R8},   {"R9:", REG_R9},   {"R10:", REG_R10}, {"R11:", REG_R11},
        {"R12:", REG_R12}, {"R13:", REG_R13}, {"R14:", REG_R14}, {"R15:", REG_R15},
        {"Rip:", REG_RIP},
    };
    for (const Named &r : Registers) exception_line(t, r.name, reg(r.reg));
    uint64_t segs = reg(REG_CSGSFS);  // cs, gs, fs: 16 bits each from the bottom
    exception_line(t, "SegCs:", segs & 0xffff);
    exception_line(t, "SegDs:", 0);
    exception_line(t, "SegEs:", 0);
    exception_line(t, "SegFs:", (segs >> 32) & 0xffff);
    exception_line(t, "SegGs:", (segs >> 16) & 0xffff);
    exception_line(t, "SegSs:", 0);
    exception_line(t, "EFlags:", reg(REG_EFL));
    for (const char *name : {"ContextFlags:", "P1Home:", "P2Home:", "P3Home:", "P4Home:",
                             "P5Home:", "P6Home:"})
        exception_line(t, name, 0);
    t.write_to(fd);
}

// A region line of /proc/self/maps: start-end perms offset dev inode path.
static void address_space_line(SafeText &t, const char *line) {
    char *end;
    uint64_t start = strtoull(line, &end, 16);
    if (*end != '-') return;
    uint64_t stop = strtoull(end + 1, &end, 16);
    while (*end == ' ') end++;
    const char *perms = end;
    bool r = perms[0] == 'r', w = perms[1] == 'w', x = perms[2] == 'x', shared = perms[3] == 's';
    // Protection as the page-protection numbers: none, read, read-write, execute forms.
    uint32_t protect = x ? (w ? 0x40 : r ? 0x20 : 0x10) : (w ? 0x04 : r ? 0x02 : 0x01);
    const char *module = perms;
    for (int field = 0; field < 4 && *module; field++) {  // past perms, offset, dev, inode
        while (*module && *module != ' ') module++;
        while (*module == ' ') module++;
    }
    t.put("!").put_hex(start, 16).put(" ").put_hex(start, 16).put(" ").put_hex(protect);
    t.put(" ").put_hex(stop - start).put(" ").put_hex(0x1000).put(" ").put_hex(protect);
    t.put(" ").put_hex(shared ? 0x40000 : 0x20000).put(" ").put(module).put("\n");
}

void report_address_space(int fd) {
    SafeText t;
    t.put("!AddressSpace: BaseAddress AllocationBase AllocationProtect RegionSize State Protect "
          "Type module\n!AddressSpace:\n");
    int maps = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    guarded(t, fd, "!AddressSpace: CRASHED.\n", [&] {
        char buffer[4096], line[4096];
        size_t used = 0;
        for (ssize_t k; maps >= 0 && (k = read(maps, buffer, sizeof buffer)) > 0;) {
            for (ssize_t i = 0; i < k; i++) {
                if (buffer[i] != '\n') {
                    if (used < sizeof line - 1) line[used++] = buffer[i];
                    continue;
                }
                line[used] = 0;
                used = 0;
                address_space_line(t, line);
                if (t.n > sizeof t.text - 4096 - 200) t.write_to(fd);
            }
        }
    });
    if (maps >= 0) close(maps);
}

void crash_report_write(int fd) {
    report_command_line(fd);
    if (!syserr_in_fault) report_apl_stack(fd);
    report_wsid(fd);
    report_local_roots(fd);
    report_c_stack(fd);
    report_exception(fd);
    report_address_space(fd);
}

// ---- The dialog and the dump ----

int syserror_dialog(const char16_t *, const char *, int code) {
    // A console program has no pop-ups: the suppressed path decides from the settings.
    if (!syserr_in_fault) syserr_settings_read();
    const SyserrSettings &s = syserr_settings;
    if (code == SYSERR_EXTERNAL && s.external_present && s.external_set) return SYSERR_TRAPPABLE;
    return s.aplcores_allowed ? SYSERR_APLCORE : 0;
}

int dump_write(const char16_t *name) {
    if (!name && !config_get(u"quorva_core_file")) return 0;
    SafeText t;
    t.put("Failed to write process dump file, error ").put_int(ENOSYS).put("\n").write_to(2);
    return 0;
}

bool sys_error_active() { return syserr_nesting != 0; }
void sys_error_test_active(bool on) { syserr_nesting = on ? 1 : 0; }

void syserr_to_exception() {
    syserr_nesting = 0;
    err_raise(EN_EXTERNAL_DLL_EXCEPTION, 0, 0, "pockutil", 1057);
}

// ---- The steps ----

// Steps 4 to 11: the aplcore name, the report, the dialog's choices, the aplcore, the final
// text on standard error.
static void syserr_steps(int code, int os) {
    char path[PATH_MAX];
    bool have_path = true;
    SafeText full;
    const char *pattern = syserr_settings.aplcore_pattern;
    if (pattern[0] != '/') {
        char cwd[PATH_MAX];
        have_path = getcwd(cwd, sizeof cwd) != nullptr;
        if (have_path) full.put(cwd).put("/");
    }
    full.put(pattern);
    have_path = have_path && full.n < sizeof path && full.n < sizeof full.text - 1;
    if (have_path) {
        memcpy(path, full.text, full.n + 1);
        core_name_number(path, sizeof path, syserr_settings.max_numbered);
    }
    SafeText report;
    report.put("Syserror: ").put_int(code).put(" code: ").put_int(os);
    // A connected IDE is told instead of asking (never from a fault): on as if the aplcore was
    // chosen.
    int flags = SYSERR_APLCORE;
    if (!syserr_in_fault && remote_link_up()) remote_sys_error(report.text);
    else flags = syserror_dialog(nullptr, have_path ? path : "", code);
    int written = 0;
    if ((flags & SYSERR_APLCORE) && syserr_settings.aplcores_allowed && have_path &&
        syserr_aplcore_writer)
        written = syserr_aplcore_writer(path, code, os);
    if ((flags & SYSERR_DUMP) && !syserr_in_fault) dump_write(u"quorva.dmp");
    if ((flags & SYSERR_TRAPPABLE) && !syserr_in_fault) {
        report.put("\n").write_to(2);
        syserr_to_exception();
    }
    if (written) report.put("\nAn aplcore file \"").put(path).put("\" has been created.\n");
    else report.put("\n  Aplcore was not created.\n");
    report.write_to(2);
    // The system log is no place for a signal handler: only an error outside a fault goes there.
    if (!syserr_in_fault) evlog_report(EVLOG_SYSERROR, report.text);
}

void sys_error_note(int code) {
    SafeText report;
    report.put("Syserror: ").put_int(code).put("\n").write_to(2);
}

void sys_error(int code) {
    if (SysErrorHook h = sys_error_hook) {  // one-shot: a guarded check takes the code back
        sys_error_hook = nullptr;
        h(code);
    }
    int os = errno;
    if (syserr_host_hook) syserr_host_hook(code);
    syserr_settings_read();
    if (code == SYSERR_EXTERNAL && syserr_settings.external_set) syserr_to_exception();
    if (syserr_nesting) app_exit(3);
    syserr_nesting = 1;
    fflush(stdout);
    fflush(stderr);
    syserr_steps(code, os);
    app_exit_code = 3;
    if (!err_main_started || err_worker_thread) app_exit(3);
    err_raise(EN_EXIT, 0, 0, "pockutil", 1141);
}

// ---- The crash handler ----

static void crash_handler(int signo, siginfo_t *info, void *context) {
    if (syserr_guard) siglongjmp(*syserr_guard, 1);  // a guarded walk faulted
    if (sigjmp_buf *native = syserr_native_guard) {
        // Plain stores only: the report is written after the jump, outside the handler.
        syserr_native_guard = nullptr;
        fault_signal = signo;
        fault_info = *info;
        memcpy(&fault_context_copy, context, sizeof fault_context_copy);
        fault_context = &fault_context_copy;
        siglongjmp(*native, signo);
    }
    if (syserr_nesting) _exit(3);
    syserr_nesting = 1;
    syserr_in_fault = 1;
    int os = errno;
    console_mode_restore();
    fault_signal = signo;
    fault_info = *info;
    fault_context = static_cast<ucontext_t *>(context);
    int code = signo == SIGBUS && info->si_code == BUS_ADRERR ? SYSERR_IN_PAGE : SYSERR_FAULT;
    syserr_steps(code, os);
    _exit(3);
}

static const size_t CRASH_STACK_BYTES = 64 * 1024;
alignas(16) static uint8_t crash_stack[CRASH_STACK_BYTES];

void crash_signals_install() {
    stack_t alt = {};
    alt.ss_sp = crash_stack;
    alt.ss_size = sizeof crash_stack;
    sigaltstack(&alt, nullptr);
    struct sigaction action = {};
    action.sa_sigaction = crash_handler;
    // NODEFER: a fault inside the handler enters it again and ends the process at once.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (int s : {SIGSEGV, SIGBUS, SIGILL, SIGFPE}) sigaction(s, &action, nullptr);
    // A write to a closed pipe fails with EPIPE instead of ending the process.
    signal(SIGPIPE, SIG_IGN);
}
