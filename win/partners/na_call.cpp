// Native calls: na_call sets the machine up and runs the program; opcode 45 calls the entry
// through libffi under the fault guard, with errno kept per APL thread.
//
// Plan: the slots of the argument block carry their class (integer or vector register); the
// call interface for a pattern of classes and a result type is prepared once and kept in a
// small table. A fault in native code comes back from the crash handler to the guard by
// siglongjmp (syserr_native_guard_set); the guard then frees the call's memory and raises
// system error 995 in ordinary context, which ends the process or, under
// ErrorOnExternalException, is APL error 91.
//
// Holds: na_call, opcode 45 through libffi (call interfaces kept per slot pattern), errno per APL
// thread (TR_NA_STATE), the fault guard (system error 995 / APL error 91), na_release_buffers,
// na_invoke (the guarded call of a machine or a worker's copy), setting an asynchronous call's
// stack aside (na_call_detach, na_call_resume_end).
#include <ffi.h>

#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstring>

#include "err.h"
#include "partners/na.h"
#include "partners/na_machine.h"
#include "syserr.h"
#include "threads/thread_table.h"

int na_depth;

enum NaCallLine { NCALL_NONCE = 800, NCALL_PREP = 810, NCALL_GONE = 820 };

static NaMachine &NK = na_machine;

// ---- Call interfaces ----

struct NaCif {
    int nslots, result;
    uint8_t classes[NA_SLOTS];
    ffi_type *types[NA_SLOTS];
    ffi_cif cif;
};
const int NA_CIFS = 16;
static NaCif na_cifs[NA_CIFS];
static int na_cifs_used, na_cifs_next;

ffi_type *na_ffi_result_type(int t) {
    static ffi_type *const table[16] = {
        &ffi_type_uint8,  &ffi_type_sint8,  &ffi_type_uint8,  &ffi_type_uint16,
        &ffi_type_sint16, &ffi_type_uint16, &ffi_type_uint32, &ffi_type_sint32,
        &ffi_type_uint32, &ffi_type_float,  &ffi_type_double, &ffi_type_sint32,
        &ffi_type_sint64, &ffi_type_uint64, nullptr,          nullptr,
    };
    return t >= 0 && t < 16 ? table[t] : nullptr;
}

static ffi_cif *nk_cif_for(int result) {
    for (int k = 0; k < na_cifs_used; k++) {
        NaCif &c = na_cifs[k];
        if (c.nslots == NK.nslots && c.result == result &&
            memcmp(c.classes, NK.slot_class, (size_t)NK.nslots) == 0)
            return &c.cif;
    }
    NaCif &c = na_cifs[na_cifs_next];
    na_cifs_next = (na_cifs_next + 1) % NA_CIFS;
    if (na_cifs_used < NA_CIFS) na_cifs_used++;
    c.nslots = -1;  // not valid until prepared
    for (int k = 0; k < NK.nslots; k++) {
        c.classes[k] = NK.slot_class[k];
        c.types[k] = NK.slot_class[k] == NASC_FLOAT    ? &ffi_type_float
                     : NK.slot_class[k] == NASC_DOUBLE ? &ffi_type_double
                                                      : &ffi_type_uint64;
    }
    if (ffi_prep_cif(&c.cif, FFI_DEFAULT_ABI, (unsigned)NK.nslots, na_ffi_result_type(result), c.types) != FFI_OK)
        err_raise(EN_NONCE, 0, 0, NA_SOURCE, NCALL_PREP);
    c.nslots = NK.nslots;
    c.result = result;
    return &c.cif;
}

// ---- The call ----

sigjmp_buf na_guard;
pthread_t na_interp_thread;
uint8_t na_program_buffer[NA_PROGRAM_MAX];

int na_invoke(NaMachine &m, ffi_cif *cif, sigjmp_buf &guard) {
    void *values[NA_SLOTS];
    for (int k = 0; k < m.nslots; k++) values[k] = &m.slots[k];
    // The mask is not saved (that is a system call on every call): the crash handler runs
    // with SA_NODEFER and an empty mask, and the fault's signals are unblocked on the way back.
    int signo = sigsetjmp(guard, 0);
    if (signo) {
        syserr_native_guard_set(nullptr);
        sigset_t faults;
        sigemptyset(&faults);
        for (int s : {SIGSEGV, SIGBUS, SIGILL, SIGFPE}) sigaddset(&faults, s);
        pthread_sigmask(SIG_UNBLOCK, &faults, nullptr);
        return signo;
    }
    syserr_native_guard_set(&guard);
    errno = m.saved_errno;
    ffi_call(cif, reinterpret_cast<void (*)()>(m.entry), m.raw, values);
    m.saved_errno = errno;
    syserr_native_guard_set(nullptr);
    return 0;
}

void na_op_call(int type) {
    if (type == 14 || type == 15) err_raise(EN_NONCE, 0, 0, NA_SOURCE, NCALL_NONCE);
    NK.result_type = type;
    if (NK.async) na_async_call(type);  // goes on through na_resume
    ffi_cif *cif = nk_cif_for(type);
    Word *t = thread_running();
    NK.saved_errno = t ? (int)t[TR_NA_STATE] : 0;
    if (t) t[TR_NA_STATE] = 0;
    memset(NK.raw, 0, sizeof NK.raw);
    na_depth++;
    int signo = na_invoke(NK, cif, na_guard);
    na_depth--;
    t = thread_running();
    if (t) t[TR_NA_STATE] = NK.saved_errno;
    if (signo) {
        na_release_buffers();
        sys_error(SYSERR_EXTERNAL);
    }
    NK.from_result = true;
    NK.row = 0;
}

void na_release_buffers() { na_release_machine(NK); }

void na_release_machine(NaMachine &m) {
    // The PP records leave the chain before their memory goes.
    if (m.pp_records) roots_pop_until(m.pp_mark);
    m.pp_records = 0;
    for (int k = m.nallocs - 1; k >= 0; k--) {
        NaAlloc &a = m.allocs[k];
        if (a.kind == 2 && !a.done && a.owned) na_free_replaced(a);
        if (a.owned) free(a.mem);
        a.owned = false;
    }
    for (int k = m.nrows - 1; k >= 0; k--) {
        NaRow &row = m.rows[k];
        if (row.owned) free(row.buf);
        row.owned = false;
        row.buf = nullptr;
        row.size = 0;
    }
    m.nallocs = m.out_iter = 0;
    m.arena_used = 0;
}

void na_raise_in_native(uint32_t) {
    // No interpreter service runs inside native code in this edition, so an error cannot be
    // raised there; a depth left over by an abandoned call is cleared.
    if (na_depth == 0) return;
    na_depth = 0;
    syserr_native_guard_set(nullptr);
}

static ErrHook na_outer_hook;
// The call's error hook: its memory goes with the error.
static void na_call_error_hook(uint32_t en) {
    na_release_buffers();
    NK.decl_root = nullptr;
    ErrHook h = na_outer_hook;
    na_outer_hook = nullptr;
    if (h) h(en);
}

void na_call_detach() {
    if (roots_head != NK.decl_root) sys_error(299);
    slot_release(&NK.decl_root->value);  // the frame holds the NaDecl
    roots_unlink(NK.decl_root);
    NK.decl_root = nullptr;
    err_hook = na_outer_hook;
    na_outer_hook = nullptr;
}

void na_call_resume_end() {
    na_outer_hook = err_hook;
    err_hook = na_call_error_hook;
    na_run();
    err_hook = na_outer_hook;
    na_outer_hook = nullptr;
    Word frame_value;
    frame_pop_value(&frame_value);
    slot_release(&frame_value);
}

void na_call(Word *decl) {
    LocalRoot held;
    roots_link(&held, ws_counted(ws_word(decl)));
    frame_push_value(&held.value);  // the state indicator shows the function while it runs
    Word *d = ws_ptr(held.value);
    if (!ws_is_block(d[6])) err_raise(EN_NONCE, 0, 0, NA_SOURCE, NCALL_NONCE);
    Word *record = ws_ptr(d[4]);
    // A record or entry of another process (loaded or copied) until ⎕NA binds the name again.
    if (!record[5] || !d[7]) err_raise(EN_VALUE, NA_DETAIL_GONE, 0, NA_SOURCE, NCALL_GONE);
    if (!Rarg()) {
        Rarg() = reg_ctx.shared_scalars[2];
        ws_add_ref(Rarg());
    }
    Word *program = ws_ptr(d[6]);
    size_t length = (size_t)ws_array_count(program);
    if (length > sizeof na_program_buffer) sys_error(299);
    memcpy(na_program_buffer, ws_array_data(program), length);
    NK.program = na_program_buffer;
    NK.length = length;
    NK.ip = 0;
    NK.entry = reinterpret_cast<void *>(d[7]);
    NK.pp_records = 0;     // records of an abandoned call went with its unwinding
    na_release_buffers();  // nothing, unless an earlier call's error hook was passed by
    NK.free_result = na_library_free_result(record);
    NK.nslots = NK.nallocs = NK.out_iter = NK.depth = 0;
    NK.nrows = NK.row = 0;
    NK.from_result = false;
    NK.arena_used = 0;
    NK.decl_root = &held;
    NK.callback_pos = 0;
    na_interp_thread = pthread_self();
    NK.count = 0;
    NK.item_width = NK.extra = NK.utf = 0;
    NK.type = NA_TYPE_NONE;
    na_outer_hook = err_hook;
    err_hook = na_call_error_hook;
    na_run();
    err_hook = na_outer_hook;
    na_outer_hook = nullptr;
    NK.decl_root = nullptr;
    Word frame_value;
    frame_pop_value(&frame_value);
    slot_release(&frame_value);
    slot_release(&held.value);
    roots_unlink(&held);
}
