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
#include <cmath>
#include <cstring>

#include "decimal/decimal.h"
#include "err.h"
#include "memory/acc.h"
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

// A call whose arguments are all integers in registers and whose result, if any, is an integer
// needs no call interface: the registers are the ones the interface would load.
const int NA_DIRECT_ARGS = 6;
#if defined(__x86_64__) || defined(__aarch64__)
const bool NA_DIRECT_CALLS = true;
#else
const bool NA_DIRECT_CALLS = false;
#endif
typedef uint64_t Nu;
static uint64_t na_direct_call(void *entry, int n, const uint64_t *a) {
    switch (n) {
    case 0: return reinterpret_cast<Nu (*)()>(entry)();
    case 1: return reinterpret_cast<Nu (*)(Nu)>(entry)(a[0]);
    case 2: return reinterpret_cast<Nu (*)(Nu, Nu)>(entry)(a[0], a[1]);
    case 3: return reinterpret_cast<Nu (*)(Nu, Nu, Nu)>(entry)(a[0], a[1], a[2]);
    case 4: return reinterpret_cast<Nu (*)(Nu, Nu, Nu, Nu)>(entry)(a[0], a[1], a[2], a[3]);
    case 5: return reinterpret_cast<Nu (*)(Nu, Nu, Nu, Nu, Nu)>(entry)(a[0], a[1], a[2], a[3], a[4]);
    default: return reinterpret_cast<Nu (*)(Nu, Nu, Nu, Nu, Nu, Nu)>(entry)(a[0], a[1], a[2], a[3], a[4], a[5]);
    }
}

// The call under the fault guard: 0, or the signal that ended it. Without an interface (cif
// null) the values are direct_args integers.
static int na_invoke_values(void *entry, ffi_cif *cif, void **values, void *raw, int &saved_errno,
                            sigjmp_buf &guard, int direct_args = 0) {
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
    errno = saved_errno;
    if (cif) {
        ffi_call(cif, reinterpret_cast<void (*)()>(entry), raw, values);
    } else {
        uint64_t r = na_direct_call(entry, direct_args, static_cast<const uint64_t *>(values[0]));
        memcpy(raw, &r, 8);
    }
    saved_errno = errno;
    syserr_native_guard_set(nullptr);
    return 0;
}

int na_invoke(NaMachine &m, ffi_cif *cif, sigjmp_buf &guard) {
    void *values[NA_SLOTS];
    for (int k = 0; k < m.nslots; k++) values[k] = &m.slots[k];
    return na_invoke_values(m.entry, cif, values, m.raw, m.saved_errno, guard);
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
    m.arena_used = m.arena_floor;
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

// ---- Call plans ----
//
// A declaration whose arguments are all plain scalars (I U P F without direction) or
// zero-ended one-byte texts (<0C), with no result or a plain scalar one, gets a plan when ⎕NA
// binds it: what each argument takes and its call interface, prepared once. A call whose
// arguments are of the plain forms the plan reads (a simple one-item array or an item of a
// simple vector for a scalar, a simple 8-bit character array of rank 0 or 1 for a text) runs
// from the plan; anything else, errors included, goes through the program as before. A plan
// is found by the entry address and holds a copy of the program it was made for: the program
// says everything a call does, so a plan is valid for every declaration with that program
// and entry, and never for another.

enum NaPlanKind : uint8_t { NPK_SIGNED, NPK_UNSIGNED, NPK_REAL, NPK_TEXT0 };
struct NaPlanArg {
    uint8_t kind;
    uint8_t type;  // the type code of the native item
};
const int NA_PLAN_ARGS = 8;
const size_t NA_PLAN_PROGRAM = 160;
const int NA_PLANS = 64;
struct NaPlan {
    void *entry;  // null: no plan here
    size_t length;
    uint8_t program[NA_PLAN_PROGRAM];
    int nargs;
    bool has_result;
    bool direct;  // integers only: called without the interface
    int result;   // the result's type code (the call's operand)
    NaPlanArg args[NA_PLAN_ARGS];
    ffi_type *types[NA_PLAN_ARGS];
    ffi_cif cif;
};
static NaPlan na_plans[NA_PLANS];
uint64_t na_plan_calls;
const size_t NA_PLAN_TEXT = 4096;
alignas(16) static uint8_t na_plan_text[NA_PLAN_TEXT];

static size_t na_plan_home(const void *entry) {
    return (size_t)(((uint64_t)reinterpret_cast<uintptr_t>(entry) * 0x9E3779B97F4A7C15ull) >> 58) & (NA_PLANS - 1);
}

static bool na_plan_is(const NaPlan &p, const void *entry, const uint8_t *program, size_t length) {
    return p.entry == entry && p.length == length && memcmp(p.program, program, length) == 0;
}

static NaPlan *na_plan_find(const void *entry, const uint8_t *program, size_t length) {
    size_t h = na_plan_home(entry);
    if (na_plan_is(na_plans[h], entry, program, length)) return &na_plans[h];
    if (na_plan_is(na_plans[h ^ 1], entry, program, length)) return &na_plans[h ^ 1];
    return nullptr;
}

// The kind of a plain argument (false: the argument needs the program).
static bool na_plan_arg_of(const NaArgSpec *a, NaPlanArg *out) {
    if (a->members || a->array || a->count) return false;
    int type = na_type_code(a->type, a->width);
    if (a->marker == u'0' && a->direction == '<' && a->type == u'C' && type == 0) {
        *out = NaPlanArg{NPK_TEXT0, 0};
        return true;
    }
    if (a->marker || a->direction) return false;
    if (a->type == u'I' && (type == 1 || type == 4 || type == 7 || type == 12))
        *out = NaPlanArg{NPK_SIGNED, (uint8_t)type};
    else if ((a->type == u'U' || a->type == u'P') && (type == 2 || type == 5 || type == 8 || type == 13))
        *out = NaPlanArg{NPK_UNSIGNED, (uint8_t)type};
    else if (a->type == u'F' && (type == 9 || type == 10))
        *out = NaPlanArg{NPK_REAL, (uint8_t)type};
    else
        return false;
    return true;
}

void na_plan_make(const NaParse &ps, const uint8_t *program, size_t length, void *entry) {
    if (ps.async || ps.pp || ps.callbacks || length > NA_PLAN_PROGRAM || !entry) return;
    NaPlan plan{};
    const NaArgSpec *r = ps.result;
    if (r) {
        int type = na_type_code(r->type, r->width);
        bool plain = !r->members && !r->array && !r->marker &&
                     ((r->type == u'I' && (type == 1 || type == 4 || type == 7 || type == 12)) ||
                      ((r->type == u'U' || r->type == u'P') && (type == 2 || type == 5 || type == 8 || type == 13)) ||
                      (r->type == u'F' && (type == 9 || type == 10)));
        if (!plain) return;
        plan.has_result = true;
        plan.result = type;
    } else {
        plan.result = NA_RESULT_NONE;
    }
    for (const NaArgSpec *a = ps.args; a; a = a->next) {
        if (plan.nargs == NA_PLAN_ARGS || !na_plan_arg_of(a, &plan.args[plan.nargs])) return;
        const NaPlanArg &pa = plan.args[plan.nargs];
        plan.types[plan.nargs++] = pa.kind != NPK_REAL ? &ffi_type_uint64 : pa.type == 9 ? &ffi_type_float : &ffi_type_double;
    }
    size_t h = na_plan_home(entry);
    NaPlan *slot = &na_plans[h];
    if (slot->entry && na_plans[h ^ 1].entry == nullptr) slot = &na_plans[h ^ 1];
    *slot = plan;
    if (ffi_prep_cif(&slot->cif, FFI_DEFAULT_ABI, (unsigned)slot->nargs, na_ffi_result_type(slot->result),
                     slot->types) != FFI_OK) {
        slot->entry = nullptr;
        return;
    }
    slot->direct = NA_DIRECT_CALLS && slot->nargs <= NA_DIRECT_ARGS && slot->result != 9 && slot->result != 10;
    for (int k = 0; k < slot->nargs; k++)
        if (slot->args[k].kind == NPK_REAL) slot->direct = false;
    memcpy(slot->program, program, length);
    slot->length = length;
    slot->entry = entry;
}

// The number of items of an array, read at once for a scalar or a vector.
static inline Word na_item_count(const Word *a) {
    int rank = ws_rank(a);
    return rank == 0 ? 1 : rank == 1 ? a[3] : ws_array_count(a);
}

// The one number of a simple array of one item, or of item j of a simple array.
static bool na_plan_number(Word *a, Word j, bool *is_int, int64_t *i, double *d) {
    const void *data = ws_array_data(a);
    switch (ws_elem_type(a)) {
    case ET_BOOL: *i = (static_cast<const uint8_t *>(data)[j >> 3] >> (7 - (j & 7))) & 1; break;
    case ET_INT8: *i = static_cast<const int8_t *>(data)[j]; break;
    case ET_INT16: *i = static_cast<const int16_t *>(data)[j]; break;
    case ET_INT32: *i = static_cast<const int32_t *>(data)[j]; break;
    case ET_INT64: *i = static_cast<const int64_t *>(data)[j]; break;
    case ET_DOUBLE: *d = static_cast<const double *>(data)[j]; *is_int = false; return true;
    default: return false;
    }
    *is_int = true;
    return true;
}

// The slot of a scalar argument, when its value is in range (false: the program decides).
static bool na_plan_scalar(const NaPlanArg &pa, Word *a, Word j, uint64_t *slot) {
    bool is_int;
    int64_t i = 0;
    double d = 0;
    if (!na_plan_number(a, j, &is_int, &i, &d)) return false;
    if (pa.kind == NPK_REAL) {
        double x = is_int ? (double)i : d;
        if (pa.type == 9) {
            float f = (float)x;
            uint32_t bits;
            memcpy(&bits, &f, 4);
            *slot = bits;
        } else {
            memcpy(slot, &x, 8);
        }
        return true;
    }
    if (!is_int) {
        // Only whole doubles inside the 64-bit range: the program rounds the others.
        if (!(d == std::trunc(d) && d > -9.2e18 && d < 9.2e18)) return false;
        i = (int64_t)d;
    }
    int64_t lo, hi;
    switch (pa.type) {
    case 1: lo = -128, hi = 127; break;
    case 2: lo = 0, hi = 255; break;
    case 4: lo = -32768, hi = 32767; break;
    case 5: lo = 0, hi = 65535; break;
    case 7: lo = INT32_MIN, hi = INT32_MAX; break;
    case 8: lo = 0, hi = 4294967295ll; break;
    case 12: lo = INT64_MIN, hi = INT64_MAX; break;
    default: lo = 0, hi = INT64_MAX; break;  // 13
    }
    if (i < lo || i > hi) return false;
    *slot = (uint64_t)i;  // sign-extended for a signed type, as the program pushes it
    return true;
}

// A call from the plan: 0 when an argument needs the program (nothing is done then), else 1,
// or 2 when the result is an integer scalar (or none) that needs no checking, or
// NA_PLAN_FAULT when the function faulted.
// An integer result: the scalar acc_make_scalar makes, written into the one in *into where
// nothing but that cell holds it (counted for Rslt).
static Word *na_plan_int32(int32_t v, Word *into) {
    if (into && ws_is_block(*into)) {
        Word *p = ws_ptr(*into);
        if (p[1] == 1 && p[2] == TypeWordTable[ET_INT32][0]) {
            p[3] = 0;
            memcpy(p + 3, &v, 4);
            p[1] = 2;
            return p;
        }
    }
    return acc_make_scalar(ET_INT32, &v);
}

static int na_plan_run(const NaPlan &plan, Word *decl, Word *into) {
    if (!Rarg() ? plan.nargs != 0 : !plan.nargs || !ws_is_block(Rarg())) return 0;
    Word *r = plan.nargs ? ws_ptr(Rarg()) : nullptr;
    uint64_t slots[NA_PLAN_ARGS];
    size_t text_used = 0;
    if (plan.nargs > 1 && (ws_kind(r) != BK_SIMPLE && ws_kind(r) != BK_NESTED)) return 0;
    if (plan.nargs > 1 && (ws_rank(r) > 1 || na_item_count(r) != plan.nargs)) return 0;
    for (int k = 0; k < plan.nargs; k++) {
        const NaPlanArg &pa = plan.args[k];
        Word *item = r;
        Word j = 0;
        if (plan.nargs != 1) {
            if (ws_kind(r) == BK_NESTED) {
                Word w = ws_array_data(r)[k];
                if (!ws_is_block(w)) return 0;
                item = ws_ptr(w);
            } else {
                j = k;
            }
        }
        if (ws_kind(item) != BK_SIMPLE || ws_rank(item) > 1) return 0;
        if (pa.kind == NPK_TEXT0) {
            if (item == r && plan.nargs != 1) return 0;  // one character of a simple vector
            if (ws_elem_type(item) != ET_CHAR8) return 0;
            size_t n = (size_t)na_item_count(item);
            size_t room = (n + 1 + 15) & ~(size_t)15;
            if (room > NA_PLAN_TEXT - text_used) return 0;
            uint8_t *t = na_plan_text + text_used;
            memcpy(t, ws_array_data(item), n);
            t[n] = 0;
            text_used += room;
            slots[k] = reinterpret_cast<uint64_t>(t);
            continue;
        }
        if ((plan.nargs == 1 || item != r) && na_item_count(item) != 1) return 0;
        if (!na_plan_scalar(pa, item, j, &slots[k])) return 0;
    }
    na_plan_calls++;
    // Nothing is pushed for the call: no APL code runs inside it, and the register holding the
    // function keeps the declaration. A fault goes back to the caller, which shows the
    // function in the state indicator as it reports it (na_fault).
    void *entry = reinterpret_cast<void *>(decl[7]);
    void *values[NA_PLAN_ARGS];
    for (int k = 0; k < plan.nargs; k++) values[k] = &slots[k];
    if (plan.direct) values[0] = slots;
    alignas(16) uint8_t raw[16] = {};
    na_interp_thread = pthread_self();
    Word *t = thread_running();
    int saved_errno = t ? (int)t[TR_NA_STATE] : 0;
    if (t) t[TR_NA_STATE] = 0;
    na_depth++;
    int signo = na_invoke_values(entry, plan.direct ? nullptr : const_cast<ffi_cif *>(&plan.cif), values, raw,
                                 saved_errno, na_guard, plan.nargs);
    na_depth--;
    if (t) t[TR_NA_STATE] = saved_errno;  // no thread switch can come inside native code
    if (signo) return NA_PLAN_FAULT;
    slot_release(&Rslt());
    if (!plan.has_result) return 2;
    // The result as the program builds it (the caller simplifies it).
    Word *a;
    if (plan.result == 12 || plan.result == 13) {
        uint64_t u;
        memcpy(&u, raw, 8);
        int64_t v = (int64_t)u;
        if (plan.result == 13 ? u <= (uint64_t)INT32_MAX : (v >= INT32_MIN && v <= INT32_MAX)) {
            a = na_plan_int32((int32_t)v, into);
        } else {
            a = ws_alloc_array(ET_DEC128, 0, 1);
            decQuad *q = reinterpret_cast<decQuad *>(ws_array_data(a));
            if (plan.result == 13) dec_from_uint64(q, u);
            else dec_from_int64(q, v);
        }
    } else {
        bool bad;
        double x = na_read_number(raw, plan.result, &bad);
        if (NaTypeTable[plan.result].apl_type == ET_INT32) {
            a = na_plan_int32((int32_t)x, into);
        } else {
            a = acc_make_scalar(ET_DOUBLE, &x);
        }
    }
    Rslt() = ws_word(a);
    return ws_elem_type(a) == ET_DOUBLE ? 1 : 2;
}

// The plan of the declaration, when it has one and nothing stands in the way of using it.
static const NaPlan *na_plan_of(Word *d) {
    if (na_depth || !ws_is_block(d[6]) || !d[7]) return nullptr;
    if (!ws_ptr(d[4])[5]) return nullptr;
    Word *program = ws_ptr(d[6]);
    return na_plan_find(reinterpret_cast<void *>(d[7]), reinterpret_cast<const uint8_t *>(ws_array_data(program)),
                        (size_t)na_item_count(program));
}

int na_call_planned(Word *decl, Word *into) {
    const NaPlan *plan = na_plan_of(decl);
    return plan ? na_plan_run(*plan, decl, into) : 0;
}

void na_fault(Word *decl) {
    Word v = ws_word(decl);
    frame_push_value(&v);  // the state indicator shows the function as the fault is reported
    sys_error(SYSERR_EXTERNAL);
}

bool na_call(Word *decl) {
    if (int done = na_call_planned(decl)) {
        if (done == NA_PLAN_FAULT) na_fault(decl);
        return done == 2;
    }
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
    NK.arena_used = NK.arena_floor;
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
    return false;
}
