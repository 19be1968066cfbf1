// System errors: failures that cannot be APL errors. sys_error reports the code, may turn an
// exception in external code into APL error 91, writes an aplcore (through the workspace
// images' writer, with the crash-report sections below), and ends the interpreter with exit
// code 3. The crash handler catches faults (SIGSEGV, SIGBUS, SIGILL, SIGFPE) on an alternate
// stack and takes the same path as far as a fault allows: plain system calls only, no workspace
// allocation, no error trap, then _exit(3).
//
// Routines: sys_error with its one-shot diversion sys_error_hook (the guarded workspace check): the
// report, error 91 for external exceptions, the aplcore through the images' writer hook
// syserr_aplcore_writer, exit 3 through EN_EXIT; syserror_dialog (always the suppressed path); the
// crash handler on its alternate stack (crash_signals_install); the crash-information block
// (CrashInfo, crash_info_init); the aplcore file made private through a temporary name
// (crash_file_open, crash_file_commit); the crash-report sections (report_…, crash_report_write);
// dump_write; syserr_to_exception. The handler's jumps are per thread: syserr_guard (the report's
// guarded walks) and the native-call guard (syserr_native_guard_set: a fault in a synchronous ⎕NA
// call records the fault and jumps back to the call).
#pragma once

#include <csetjmp>

#include <csignal>
#include <cstddef>
#include <cstdint>

// Dialog result flags.
const int SYSERR_APLCORE = 0x10, SYSERR_PASS_ON = 0x20, SYSERR_TRAPPABLE = 0x40, SYSERR_DUMP = 0x80;
// Codes of the crash handler and the exception filters.
const int SYSERR_IN_PAGE = 900, SYSERR_EXTERNAL = 995, SYSERR_FAULT = 999, SYSERR_FILTER_MIN = 990;

// The crash-information block that start-up leaves in memory for dump readers: the marker, six
// {address, length} pairs of critical areas (the third the register context), the build
// identifier text.
struct CrashAreaPair {
    uint64_t address;
    uint64_t length;
};
struct CrashInfo {
    char marker[32];
    CrashAreaPair areas[6];
    char build_id[24];
};
static_assert(sizeof(CrashInfo) == 152, "the crash-information block is 152 bytes");
extern CrashInfo crash_info;
const char CRASH_INFO_MARKER[] = "Quorva_APL_critical_addresses=  ";
const uint64_t CRASH_REGISTER_AREA = 1032;

// Fills the marker and the pairs; also reads the settings the crash handler needs (it cannot
// read them itself) and loads the C-stack walker.
void crash_info_init(CrashInfo *block);

// The next system error calls the hook instead of ending the program (the guarded workspace
// check); the hook must not return. It is cleared before it is called.
typedef void (*SysErrorHook)(int code);
extern SysErrorHook sys_error_hook;

// Whether a system error is being reported (waits that pump return at once then).
bool sys_error_active();
// Tests: a system error marked as being reported, or no longer.
void sys_error_test_active(bool on);

// The host's system-error hook (an embedding host's), called first with the code.
extern void (*syserr_host_hook)(int code);

// The aplcore writer of the workspace images: writes the workspace and the crash report to the
// path (through crash_file_open and crash_file_commit) and answers 1 when the file was made.
// Null until workspace images can be written: no aplcore is made. It may be called from the
// crash handler (syserr_in_fault set): it must then use plain system calls only.
typedef int (*AplcoreWriterFn)(const char *path, int code, int os_error);
extern AplcoreWriterFn syserr_aplcore_writer;
extern volatile sig_atomic_t syserr_in_fault;

// An aplcore under construction: written under a temporary name in the same folder (the path,
// ".", the process id), created with O_EXCL|O_NOFOLLOW and mode 0600 whatever the umask, and
// renamed to the path when complete, so that an interrupted write leaves no numbered file and a
// link at the name is replaced, never followed.
struct CrashFile {
    int fd;
    char temp[4096 + 24];
    const char *path;
};
int crash_file_open(CrashFile *file, const char *path);  // 1, or 0 (nothing left behind)
int crash_file_commit(CrashFile *file);                  // 1 when renamed to the path
void crash_file_abandon(CrashFile *file);

// Runs call(ctx) with the crash handler's jump armed: its answer, or faulted when a fault stopped
// it (the guard that was armed before is armed again either way). For walks over a heap that may
// be damaged, outside the crash handler.
int syserr_guarded_call(int (*call)(void *ctx), void *ctx, int faulted);

// The crash-report sections, UTF-8 lines each beginning with "!", written to fd. The APL-stack
// section walks the state indicator and is left out when called from the crash handler.
void report_command_line(int fd);
void report_apl_stack(int fd);
void report_wsid(int fd);
void report_local_roots(int fd);
void report_c_stack(int fd);
void report_exception(int fd);
void report_address_space(int fd);
void crash_report_write(int fd);  // every section, in that order

// The dialog: suppressed in a console program, so the flags come from the settings: 0x40 for
// code 995 when ErrorOnExternalException is present and non-zero, else 0x10 unless MaxAplcores
// is 0.
int syserror_dialog(const char16_t *text, const char *aplcore_path, int code);
// Writes a process dump: there is no minidump writer here, so it reports the failure (ENOSYS).
int dump_write(const char16_t *name);
// Clears the nesting count and raises EXTERNAL DLL EXCEPTION (91).
[[noreturn]] void syserr_to_exception();
// Arms (or, with null, disarms) the crash handler's jump back to a native call's guard on the
// calling thread; the jump's value is the signal.
void syserr_native_guard_set(sigjmp_buf *guard);

// Installs the crash handler (and ignores SIGPIPE).
void crash_signals_install();
