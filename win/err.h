// Error signalling and the error trap.
//
// err_raise never returns. It records the error and runs the first steps of the trap on the
// raiser's stack (the start-up jump, the exit steps, the one-shot err_hook); then it unwinds to
// a recovery point by throwing ErrUnwind, the one exception type of the interpreter, caught only
// by err_try at recovery points. Without a hook the error goes to the main loop's error point,
// whose catch only notes it; the loop then calls err_trap_finish on its own shallow stack, which
// tidies the interpreter and ends in err_resume_main. The error number travels in a global.
//
// Routines: err_raise with its typed, counted inserts (err_raise_inserts); the error trap
// (err_trap, err_trap_finish, err_resume_main); hooks and guards; recovery points.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "memory/regs.h"
#include "memory/wfmt.h"

// APL error numbers.
enum ErrNumber : uint32_t {
    EN_WS_FULL = 1, EN_SYNTAX = 2, EN_INDEX = 3, EN_RANK = 4, EN_LENGTH = 5, EN_VALUE = 6,
    EN_FORMAT = 7, EN_LIMIT = 10, EN_DOMAIN = 11, EN_HOLD = 12, EN_OPTION = 13, EN_NONCE = 16,
    EN_ACCESS = 17, EN_FILE_ACCESS = 19, EN_FILE_TIED = 24, EN_FILE_TIED_REMOTELY = 25,
    EN_FILE_SYSTEM_NO_SPACE = 34, EN_FILE_ACCESS_CONVERTING = 35,
    EN_EXCEPTION = 90, EN_EXTERNAL_DLL_EXCEPTION = 91,
    EN_INTERRUPT = 1003, EN_INPUT_INTERRUPT = 1004, EN_EOF_INTERRUPT = 1005, EN_TIMEOUT = 1006,
    EN_FUTURE = 86, EN_DEADLOCK = 1008,
};

// Internal control codes: they travel the error road but are never shown to APL.
enum ErrControl : uint32_t {
    EN_EXIT = 32769,            // end the process with the exit code
    EN_EXIT_FAILED_IO = 32770,  // end the process with exit code 2
    EN_RESTART = 32771,         // unwind everything, resume the main loop
    EN_CUTBACK = 32772,         // cut back quietly: no ⎕EN, no trap search, no report
    EN_SHUTDOWN = 32773,        // discard the interpreter, keep the process
    EN_THREAD_REQ1 = 32774,     // complete a pending request of an external thread
    EN_THREAD_REQ2 = 32775,
    EN_PARALLEL = 32776,        // an error in a parallel scalar worker
    EN_THREAD_QUIT = 32777,     // unwind to the suspension point without a report
};
const uint32_t EN_CONTROL_BASE = 32768;

// The error being handled (or, on a worker thread, that thread's own last error).
struct ErrRecord {
    uint32_t number;
    int32_t detail;
    uint64_t os;        // OS error word: (errno << 32) | 1, or 0
    char source[64];    // source name, cut to 63 characters
    int32_t line;
};
extern thread_local ErrRecord err_last;
// The record through a call of its own: a thread-local read inlined into a template stops a
// sanitizer build with optimisation, so tests read err_last this way.
const ErrRecord &err_last_record();

typedef void (*ErrHook)(uint32_t en);

extern uint64_t err_number;     // the current error number, as ⎕EN shows it
extern ErrHook err_hook;        // one-shot diversion installed by guards
extern ErrHook err_host_hook;   // one-shot notice for hosts, called by err_resume_main
extern int err_main_started;    // the main loop has run: errors go to its error point
extern int err_input_ended;     // standard input has ended: exit code 2
extern uint32_t err_trap_control;  // bit 0: :Trap and ⎕TRAP are not searched

// Formats the detail row's message with the raiser's inserts while they still exist (they die
// with the unwinding); the message table's dmx_format_inserts unless replaced.
typedef void (*ErrInsertFormatter)(int32_t detail, const WfmtArg *inserts, size_t count);
extern ErrInsertFormatter err_insert_formatter;

// A recovery point. err_try arms it: the local-root chain head becomes the base mark for the
// duration, and the previous base mark comes back when it is left.
struct RecoveryPoint {
    LocalRoot *base;
    bool in_release;  // armed inside a release cascade (by a release or close routine)
};

struct ErrUnwind {
    RecoveryPoint *target;
    int value;
};

extern RecoveryPoint *err_startup_point;   // until the main loop runs
extern RecoveryPoint *err_main_point;      // the main loop's error point
extern RecoveryPoint *err_shutdown_point;  // where a shut-down returns with -1

// Worker threads: errors there run no trap step; they are recorded in the thread's own
// err_last and thrown to the thread's own recovery point.
extern thread_local bool err_worker_thread;
extern thread_local RecoveryPoint *err_thread_point;

// The detail is a row of the message table (0: no message); the inserts after the line fill
// its directives in order. They are passed typed and counted (wfmt.h), so the message never
// reads one the raiser did not give.
[[noreturn]] void err_raise(uint32_t number, int32_t detail, uint64_t os, const char *source,
                            int32_t line);
[[noreturn]] void err_raise_inserts(uint32_t number, int32_t detail, uint64_t os,
                                    const char *source, int32_t line, const WfmtArg *inserts,
                                    size_t count);
template <class I, class... More>
[[noreturn]] void err_raise(uint32_t number, int32_t detail, uint64_t os, const char *source,
                            int32_t line, const I &insert, const More &...more) {
    const WfmtArg inserts[] = {WfmtArg(insert), WfmtArg(more)...};
    err_raise_inserts(number, detail, os, source, line, inserts, 1 + sizeof...(More));
}
// The trap's own entry: the same road as err_raise.
[[noreturn]] void err_trap(uint32_t number, int32_t detail, uint64_t os, const char *source,
                           int32_t line);
template <class I, class... More>
[[noreturn]] void err_trap(uint32_t number, int32_t detail, uint64_t os, const char *source,
                           int32_t line, const I &insert, const More &...more) {
    err_raise(number, detail, os, source, line, insert, more...);
}
void err_raise_if(uint32_t number);
// Ends the process as ⎕OFF does, with exit code 2: a SIGTERM came.
[[noreturn]] void err_terminate();
// Every wait runs it first (qw_set_end_hook): once SIGTERM came, a wait of the interpreter's
// thread, a modal dialog's included, ends the process there through err_terminate.
void err_terminate_at_wait();
[[noreturn]] void err_trap_finish();
[[noreturn]] void err_resume_main(uint32_t en);
[[noreturn]] void err_jump(RecoveryPoint *point, int value);

// Runs body under the recovery point; answers 0, or the value of a jump aimed at the point.
template <class Body> int err_try(RecoveryPoint *point, Body body) {
    LocalRoot *saved_base = roots_base;
    point->base = roots_head;
    point->in_release = ws_release_running();
    roots_base = roots_head;
    int value = 0;
    try {
        body();
    } catch (ErrUnwind &u) {
        roots_base = saved_base;
        if (u.target != point) throw;
        value = u.value;
    }
    roots_base = saved_base;
    return value;
}

// Runs body with an err_hook of its own, so that an error inside comes back here instead of
// taking the trap; the previous hook is restored on both paths. Answers 0 or the error number.
extern thread_local RecoveryPoint *err_guard_point;
extern thread_local uint32_t err_guard_number;
void err_guard_hook(uint32_t en);
template <class Body> uint32_t err_guarded(Body body) {
    ErrHook saved_hook = err_hook;
    RecoveryPoint *saved_point = err_guard_point;
    RecoveryPoint point;
    err_guard_point = &point;
    err_hook = err_guard_hook;
    int v = err_try(&point, body);
    err_hook = saved_hook;
    err_guard_point = saved_point;
    return v ? err_guard_number : 0;
}

// A failure that cannot be an APL error: reports the code and ends the process (exit code 3).
[[noreturn]] void sys_error(int code);
// A system error that the caller survives: its report line on standard error, nothing else.
void sys_error_note(int code);
