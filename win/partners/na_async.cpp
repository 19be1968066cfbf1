// Asynchronous ⎕NA calls: a declaration with & runs its native call on an operating-system
// worker that belongs to the calling APL thread, while the other APL threads run.
//
// Plan: opcode 45 copies the whole machine (with the program) into the thread's NaWorker, sets
// na_call's stack aside (the NaDecl stays in its frame, the arguments go into frames of their
// own) and waits with wait code 25. The worker touches nothing but its record: it calls the
// entry on the record's copy (whose buffers are on the C heap, never in the machine's arena),
// sets the state word to 1 and releases the APL thread's wake object, which the scheduler's
// idle wait takes. The wait ends in na_resume (directly, or as main-loop action 25 after other
// threads ran): the copy comes back, the rest of the program builds the outputs, and the call
// returns as ext_fn_call's would. Hand-over is by the two wake objects and the state word.
//
// A fault on the worker: with ErrorOnExternalException non-zero the worker ends (state 3) and
// the waiting thread gets EXTERNAL DLL EXCEPTION; otherwise system error 996. The scheduler is
// told through hub_signal.
//
// Holds: the NaWorker of an APL thread (TR_NA_CONTEXT) and its thread (1 MB stack, "NA/Sleep
// thread", its own sigaltstack), the hand-over by two wake objects and a state word
// (na_async_call), main-loop action 25 (na_resume), na_worker_reap at the end of the thread, a
// fault on the worker (system error 996, or APL error 91 under ErrorOnExternalException).
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cfenv>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "config.h"
#include "core/aplmain.h"
#include "core/ctxjmp.h"
#include "err.h"
#include "host/system/sync.h"
#include "memory/util.h"
#include "names/external/extcall.h"
#include "partners/na.h"
#include "partners/na_machine.h"
#include "syserr.h"
#include "threads/thread_table.h"
#include "threads/xthread.h"

enum NaAsyncLine { NAS_LIMIT = 1000, NAS_PREP = 1010, NAS_FAULT = 1020 };

enum NaWorkerState { NWS_CALL = 0, NWS_DONE = 1, NWS_EXIT = 2, NWS_EXITED = 3 };

struct NaWorker {
    std::atomic<int32_t> state;
    int32_t busy;       // a call handed over and not yet taken back
    int64_t apl_sem;    // the APL thread's wake object
    int64_t own_sem;    // the worker's
    pthread_t thread;   // joined when the worker stops: its thread is gone with it
    int signo;          // the fault that ended the worker, or 0
    bool interrupt_held;  // an interrupt of the APL thread came during the wait
    ffi_cif cif;
    ffi_type *types[NA_SLOTS];
    NaMachine machine;
    uint8_t program[NA_PROGRAM_MAX];
};

static std::atomic<int> na_workers_alive;
// The workers made and not yet stopped (the interpreter thread's list): the process's end stops
// them before the wake hub goes.
static std::vector<NaWorker *> na_worker_list;
static void na_worker_stop(NaWorker *w, int patience_ms = -1);
// A call that does not end within 2 s keeps its worker: the process ends around it.
static void na_workers_stop_all() {
    while (!na_worker_list.empty()) na_worker_stop(na_worker_list.back(), 2000);
}
int na_worker_count() { return na_workers_alive.load(); }

// ---- The worker thread ----

// The worker's last steps before it gives its record up (state 3): after that it touches
// nothing of the record.
static void na_worker_end(stack_t *alt) {
    if (alt->ss_sp) {
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
        free(alt->ss_sp);
    }
    na_workers_alive--;
}

static void *na_worker_main(void *argument) {
    NaWorker *w = static_cast<NaWorker *>(argument);
    thread_name_na_sleep();
    // The crash handler runs on an alternate stack of the faulting thread.
    stack_t alt{};
    alt.ss_size = 64 * 1024;
    alt.ss_sp = malloc(alt.ss_size);
    if (alt.ss_sp) sigaltstack(&alt, nullptr);
    sigjmp_buf guard;
    for (;;) {
        while (!hub_sem_wait(w->own_sem, 1000)) {}
        int32_t s = w->state.load(std::memory_order_acquire);
        if (s == NWS_CALL) {
            int signo = na_invoke(w->machine, &w->cif, guard);
            if (signo) {
                w->signo = signo;
                if (config_value_int(u"ErrorOnExternalException", 0) == 0) sys_error(996);
                int64_t apl = w->apl_sem;
                na_worker_end(&alt);
                w->state.store(NWS_EXITED, std::memory_order_release);
                hub_sem_release(apl);
                hub_signal();  // the interpreter's message 2248
                return nullptr;
            }
            w->state.store(NWS_DONE, std::memory_order_release);
            if (hub_sem_release(w->apl_sem) < 0 && (reg_ctx.option_bits & 1)) sys_error(600);
            continue;
        }
        if (s == NWS_EXIT) {
            na_worker_end(&alt);
            w->state.store(NWS_EXITED, std::memory_order_release);
            return nullptr;
        }
    }
}

// The running thread's worker, made with its thread on first use (LIMIT ERROR when it cannot).
static NaWorker *na_worker_get() {
    Word *t = thread_running();
    if (t[TR_NA_CONTEXT]) {
        NaWorker *w = reinterpret_cast<NaWorker *>(t[TR_NA_CONTEXT]);
        // A call whose wait an error cut short is waited for now; its memory goes.
        const timespec ms{0, 1000000};
        while (w->busy && w->state.load(std::memory_order_acquire) == NWS_CALL) nanosleep(&ms, nullptr);
        if (w->busy && w->state.load(std::memory_order_acquire) == NWS_DONE) na_release_machine(w->machine);
        w->busy = 0;
        if (w->state.load(std::memory_order_acquire) != NWS_EXITED) return w;
        // The worker died in native code: a new one takes its place.
        na_worker_stop(w);
        t[TR_NA_CONTEXT] = 0;
    }
    NaWorker *w = static_cast<NaWorker *>(calloc(1, sizeof(NaWorker)));
    ThreadStart *start = static_cast<ThreadStart *>(malloc(sizeof(ThreadStart)));
    int64_t sem = w && start ? hub_sem_create() : 0;
    if (sem) {
        w->own_sem = sem;
        w->apl_sem = thread_wake_handle(t);
        w->state.store(NWS_DONE);
        start->routine = na_worker_main;
        start->argument = w;
        na_workers_alive++;
        if (thread_start(start, 1024 * 1024, &w->thread) == 0) {
            static bool stop_registered = atexit(na_workers_stop_all) == 0;
            (void)stop_registered;
            na_worker_list.push_back(w);
            t = thread_running();
            t[TR_NA_CONTEXT] = reinterpret_cast<Word>(w);
            return w;
        }
        na_workers_alive--;
        hub_sem_close(sem);
    }
    free(start);
    free(w);
    err_raise(EN_LIMIT, 0, 0, NA_SOURCE, NAS_LIMIT);
}

// ---- The APL thread's side ----

void na_async_call(int type) {
    NaWorker *w = na_worker_get();
    for (int k = 0; k < na_machine.nslots; k++)
        w->types[k] = na_machine.slot_class[k] == NASC_FLOAT    ? &ffi_type_float
                      : na_machine.slot_class[k] == NASC_DOUBLE ? &ffi_type_double
                                                               : &ffi_type_uint64;
    if (ffi_prep_cif(&w->cif, FFI_DEFAULT_ABI, (unsigned)na_machine.nslots, na_ffi_result_type(type), w->types) != FFI_OK)
        err_raise(EN_NONCE, 0, 0, NA_SOURCE, NAS_PREP);
    Word *t = thread_running();
    na_machine.saved_errno = (int)t[TR_NA_STATE];
    t[TR_NA_STATE] = 0;
    memset(na_machine.raw, 0, sizeof na_machine.raw);
    memcpy(&w->machine, &na_machine, sizeof na_machine);
    memcpy(w->program, na_program_buffer, na_machine.length);
    w->machine.program = w->program;
    // From here the call's buffers are the worker's: the machine forgets them.
    na_machine.nallocs = na_machine.nrows = 0;
    na_call_detach();
    frame_push_owned(&Larg());
    frame_push_owned(&Rarg());
    slot_release(&PFUNCTION());
    slot_release(&reg_ctx.regs[REG_WORK].value);
    w->busy = 1;
    w->state.store(NWS_CALL, std::memory_order_release);
    if (hub_sem_release(w->own_sem) < 0) sys_error(441);
    na_resume();
}

void na_resume() {
    feclearexcept(FE_ALL_EXCEPT);
    Word *me = thread_running();
    NaWorker *w = reinterpret_cast<NaWorker *>(me[TR_NA_CONTEXT]);
    if (!w || !w->busy) sys_error(299);
    while (w->state.load(std::memory_order_acquire) == NWS_CALL) {
        Word number = me[TR_NUMBER];
        // An interrupt aimed at this thread waits for the call: it is raised after it.
        w->interrupt_held |= (me[TR_FLAGS] & TF_INTERRUPT) != 0;
        me[TR_FLAGS] &= ~(Word)TF_INTERRUPT;
        if (thread_interrupt_pending() || intr_pending) {
            // An interrupt does not end the call: the thread waits on its own wake object,
            // where a look at the scheduler would come back at once.
            hub_sem_wait(w->apl_sem, 100);
        } else {
            thread_switch(WC_NATIVE);
            if (thread_running()[TR_NUMBER] != number) ctx_longjmp(&interp_control_point, WC_NATIVE);
        }
        me = thread_running();
    }
    me[TR_WAIT] = WC_DEFINED;
    w->busy = 0;
    if (w->interrupt_held) me[TR_FLAGS] |= TF_INTERRUPT;
    w->interrupt_held = false;
    Word rarg, larg;
    frame_pop_value(&rarg);
    frame_pop_value(&larg);
    Rarg() = rarg;
    Larg() = larg;
    if (w->state.load(std::memory_order_acquire) == NWS_EXITED) {
        // The worker died in native code: its copy's memory is given up with it.
        me[TR_NA_CONTEXT] = 0;
        na_worker_stop(w);
        Word frame_value;
        frame_pop_value(&frame_value);
        slot_release(&frame_value);
        err_raise(EN_EXTERNAL_DLL_EXCEPTION, 0, 0, NA_SOURCE, NAS_FAULT);
    }
    memcpy(&na_machine, &w->machine, sizeof na_machine);
    memcpy(na_program_buffer, w->program, na_machine.length);
    na_machine.program = na_program_buffer;
    w->machine.nallocs = w->machine.nrows = 0;
    me[TR_NA_STATE] = (Word)na_machine.saved_errno;
    na_machine.from_result = true;
    na_machine.row = 0;
    na_machine.decl_root = nullptr;
    na_call_resume_end();
    ext_call_finish();
    ext_fn_return();
}

void na_worker_reap(Word *record) {
    NaWorker *w = reinterpret_cast<NaWorker *>(record[TR_NA_CONTEXT]);
    if (!w) return;
    record[TR_NA_CONTEXT] = 0;
    na_worker_stop(w);
}

static void na_worker_stop(NaWorker *w, int patience_ms) {
    for (size_t k = 0; k < na_worker_list.size(); k++)
        if (na_worker_list[k] == w) na_worker_list.erase(na_worker_list.begin() + (long)k);
    const timespec ms{0, 1000000};
    for (int waited = 0;; waited++) {
        if (patience_ms >= 0 && waited > patience_ms) return;
        int32_t s = w->state.load(std::memory_order_acquire);
        if (s == NWS_DONE) {
            if (w->busy) na_release_machine(w->machine);
            w->busy = 0;
            w->state.store(NWS_EXIT, std::memory_order_release);
            hub_sem_release(w->own_sem);
            continue;
        }
        if (s == NWS_EXITED) break;
        nanosleep(&ms, nullptr);  // a call in progress, or the worker on its way out
    }
    // The worker has stopped touching the record; its thread is waited for (it only returns).
    pthread_join(w->thread, nullptr);
    hub_sem_close(w->own_sem);
    free(w);
}
