// ⎕NA callbacks: a ∇ argument hands native code a function pointer, one of the fixed entry
// stubs, which runs the APL function bound for the call on the interpreter thread.
//
// Plan: every ∇ of a declaration has a position (0-15) and a callback record in the NaDecl;
// opcode 42 binds the argument item (a function's name, or a bound ⎕NA function whose entry
// goes to native code directly) to the record of its position and pushes the position's stub.
// A stub finds the record through the machine's hold on the NaDecl of the call in progress. It
// sets the whole machine aside (with the program copy and the fault guard, which a nested native
// call reuses), runs the function through run_now_call with the native-call depth 0 and the
// call's error hook off, and puts everything back. Errors in the callback stay in APL: native
// code sees the stub return. Pointer-form stubs return 0 (the value native code gets is not
// the function's result).
//
// The stubs are templates: stub<P, N> takes N pointer-sized integers in the System V registers
// and stack slots, so no closure is built at run time.
//
// Holds: the callback records (na_parse_callback), opcode 42 (na_op_callback_arg, the item resolved
// to a function or a bound ⎕NA entry, detail 391), the 16 × 16 pointer-form stubs NbStub<P, N> and
// the array-form stubs (NaCallbackStubs, NaCallbackArrayStubs), na_callback_dispatch and
// na_callback_array (the machine set aside, run_now_call with caller kind 65; a stub entered on
// another thread returns 0). Pointer-form stubs return 0 to native code: C interfaces that use a
// callback's value (comparators) are not served by them.
#include <pthread.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "decimal/decimal.h"
#include "err.h"
#include "memory/pockutil.h"
#include "names/dot.h"
#include "names/runnow.h"
#include "names/symtab.h"
#include "partners/na.h"
#include "partners/na_machine.h"
#include "syserr.h"

enum NaCallbackLine { NCB_NAME = 900, NCB_KIND = 910, NCB_ENTRY = 920 };

static NaMachine &NB = na_machine;

Word na_parse_callback(uint32_t params) {
    Word *code = ws_alloc_array(ET_INT8, 1, params ? 3 : 1);
    int8_t *c = reinterpret_cast<int8_t *>(ws_array_data(code));
    c[0] = params ? 1 : 0;
    if (params) {
        c[1] = 6;
        c[2] = (int8_t)params;
    }
    LocalRoot held;
    roots_link(&held, ws_word(code));
    Word *r = ws_alloc_words(NA_CALLBACK_WORDS);
    r[1] = 1;
    r[2] = NA_CALLBACK_TYPE;
    for (int k = 3; k < NA_CALLBACK_WORDS; k++) r[k] = 0;
    r[6] = held.value;
    roots_unlink(&held);
    return ws_word(r);
}

// ---- Binding (opcode 42) ----

static bool nb_is_decl(Word v) {
    return ws_is_block(v) && ws_kind(ws_ptr(v)) == BK_CODE && (ws_ptr(v)[2] & 0xFF0F000F) == (NA_DECL_TYPE & 0xFF0F000F);
}

// The function an argument item names: VALUE ERROR 391 for no name, DOMAIN ERROR 391 for one
// that is no function; answers it counted.
static Word na_callback_target(Word holder, Word index) {
    if (index >= 0 || !ws_is_block(holder)) err_raise(EN_DOMAIN, NA_DETAIL_CALLBACK, 0, NA_SOURCE, NCB_KIND);
    Word *a = ws_ptr(holder);
    int kind = ws_kind(a);
    if (kind == BK_FNNODE || kind == BK_FNBODY || kind == BK_CODE) return ws_counted(holder);
    int t = ws_elem_type(a);
    if (kind != BK_SIMPLE || !(t == ET_CHAR8 || t == ET_CHAR16 || t == ET_CHAR32) || ws_rank(a) > 1)
        err_raise(EN_DOMAIN, NA_DETAIL_CALLBACK, 0, NA_SOURCE, NCB_KIND);
    LocalRoot name;
    roots_link(&name, ws_counted(holder));
    Word *sym = sym_resolve_array(&name.value, nullptr, nullptr, 0);
    slot_release(&name.value);
    roots_unlink(&name);
    if (!sym || sym_class(sym) == NC_UNDEFINED || !sym[SYM_VALUE])
        err_raise(EN_VALUE, NA_DETAIL_CALLBACK, 0, NA_SOURCE, NCB_NAME);
    if (sym_class(sym) != NC_FUNCTION) err_raise(EN_DOMAIN, NA_DETAIL_CALLBACK, 0, NA_SOURCE, NCB_KIND);
    return ws_counted(sym[SYM_VALUE]);
}

void na_op_callback_arg() {
    int p = NB.callback_pos++;
    Word *d = NB.decl_root ? ws_ptr(NB.decl_root->value) : nullptr;
    if (!d || p >= (int)d[8]) sys_error(299);
    Word holder, index;
    na_row_item(NB.row, &holder, &index);
    LocalRoot fn;
    roots_link(&fn, na_callback_target(holder, index));
    uint64_t pointer;
    if (nb_is_decl(fn.value)) {
        pointer = (uint64_t)ws_ptr(fn.value)[7];
        if (!pointer) {
            slot_release(&fn.value);
            err_raise(EN_DOMAIN, NA_DETAIL_CALLBACK, 0, NA_SOURCE, NCB_ENTRY);
        }
    } else {
        const int8_t *form = reinterpret_cast<const int8_t *>(ws_array_data(ws_ptr(ws_ptr(ws_ptr(NB.decl_root->value)[9 + p])[6])));
        pointer = form[0] == 0 ? reinterpret_cast<uint64_t>(NaCallbackArrayStubs[p])
                               : reinterpret_cast<uint64_t>(NaCallbackStubs[p][form[2] - 1]);
    }
    Word *record = ws_ptr(ws_ptr(NB.decl_root->value)[9 + p]);
    slot_release(&record[9]);
    record[9] = fn.value;
    roots_unlink(&fn);
    if (NB.nslots >= NA_SLOTS - 1) err_raise(EN_LIMIT, 0, 0, NA_SOURCE, NCB_ENTRY);
    NB.slot_class[NB.nslots] = NASC_INTEGER;
    NB.slots[NB.nslots++] = pointer;
}

// ---- Running APL for native code ----

// The machine and the rest of the interpreter's call state, set aside while a callback runs.
struct NaCallbackSave {
    int depth;
    ErrHook hook;
    sigjmp_buf guard;
    LocalRoot regs[3];
    NaMachine machine;
    uint8_t program[NA_PROGRAM_MAX];
};

// The function bound at the position of the call in progress, or 0 (nothing to run here: not
// the interpreter thread, no call, or no such position).
static Word nb_bound(int position) {
    if (!pthread_equal(pthread_self(), na_interp_thread) || !na_depth || !NB.decl_root) return 0;
    Word *d = ws_ptr(NB.decl_root->value);
    if (position < 0 || position >= (int)d[8]) return 0;
    return ws_ptr(d[9 + position])[9];
}

void na_regs_aside(LocalRoot regs[3]) {
    for (int k = 0; k < 3; k++) {
        RegSlot &r = reg_ctx.regs[REG_LARG + k];
        roots_link(&regs[k], r.value);
        regs[k].pos = r.pos;
        regs[k].acc = r.acc;
        r.value = r.pos = 0;
        r.acc = nullptr;
    }
}

void na_regs_back(LocalRoot regs[3]) {
    slot_release(&Larg());
    slot_release(&Rarg());
    slot_release(&Rslt());
    for (int k = 2; k >= 0; k--) {
        RegSlot &r = reg_ctx.regs[REG_LARG + k];
        r.value = regs[k].value;
        r.pos = regs[k].pos;
        r.acc = regs[k].acc;
        roots_unlink(&regs[k]);
    }
}

static NaCallbackSave *nb_save() {
    NaCallbackSave *s = static_cast<NaCallbackSave *>(malloc(sizeof(NaCallbackSave)));
    if (!s) return nullptr;
    s->depth = na_depth;
    s->hook = err_hook;
    memcpy(&s->guard, &na_guard, sizeof na_guard);
    memcpy(&s->machine, &NB, sizeof NB);
    memcpy(s->program, na_program_buffer, NB.length);
    na_regs_aside(s->regs);
    // The call's memory belongs to the saved copy: a nested call must not free it, nor put its
    // own buffers over the ones native code handed the callback pointers into.
    NB.nallocs = NB.nrows = NB.pp_records = 0;
    NB.arena_floor = NB.arena_used;
    na_depth = 0;
    err_hook = nullptr;
    syserr_native_guard_set(nullptr);
    return s;
}

static void nb_restore(NaCallbackSave *s) {
    na_regs_back(s->regs);
    memcpy(&NB, &s->machine, sizeof NB);
    memcpy(na_program_buffer, s->program, NB.length);
    memcpy(&na_guard, &s->guard, sizeof na_guard);
    na_depth = s->depth;
    err_hook = s->hook;
    syserr_native_guard_set(&na_guard);
    free(s);
}

// Runs the function (counted) on Rarg; the error, when there is one, stays in APL.
static void nb_run(Word fn) {
    Rslt() = fn;
    run_now_call(run_now_return_point(CALLER_NATIVE), CALLER_NATIVE, 0, nullptr, 1);
}

uint64_t na_callback_dispatch(int position, int n, const uint64_t *values) {
    Word fn = nb_bound(position);
    if (!fn) return 0;
    NaCallbackSave *s = nb_save();
    if (!s) return 0;
    Rslt() = ws_counted(fn);
    uint32_t en = err_guarded([&] {
        Word *v = ws_alloc_array(ET_DEC128, 1, n);
        decQuad *q = reinterpret_cast<decQuad *>(ws_array_data(v));
        for (int k = 0; k < n; k++) dec_from_int64(&q[k], (int64_t)values[k]);
        Rarg() = ws_word(v);
    });
    if (!en) nb_run(reg_take(REG_RSLT));
    nb_restore(s);
    return 0;
}

uint64_t na_callback_array(Word *cell, Word *result, int position) {
    Word fn = nb_bound(position);
    if (!fn || !cell) return 0;
    NaCallbackSave *s = nb_save();
    if (!s) return 0;
    if (ws_is_block(cell[0])) Rarg() = ws_counted(cell[0]);
    nb_run(ws_counted(fn));
    if (result) {
        Word old = result[0];
        result[0] = Rslt();
        Rslt() = 0;
        result[2] = 0;
        slot_release(&old);
    }
    nb_restore(s);
    return 0;
}

// ---- The stubs ----

namespace {

template <size_t> using NbArg = uint64_t;

template <int P, class Seq> struct NbStub;
template <int P, size_t... I> struct NbStub<P, std::index_sequence<I...>> {
    static uint64_t entry(NbArg<I>... a) {
        const uint64_t v[] = {a...};
        return na_callback_dispatch(P, (int)sizeof...(I), v);
    }
};

template <int P> uint64_t nb_array_stub(Word *cell, Word *result) { return na_callback_array(cell, result, P); }

template <int P, size_t... N> std::array<void *, 17> nb_row(std::index_sequence<N...>) {
    return {{reinterpret_cast<void *>(&NbStub<P, std::make_index_sequence<N + 1>>::entry)..., nullptr}};
}
template <size_t... P> std::array<std::array<void *, 17>, NA_MAX_CALLBACKS> nb_table(std::index_sequence<P...>) {
    return {{nb_row<(int)P>(std::make_index_sequence<16>())...}};
}
template <size_t... P> std::array<void *, NA_MAX_CALLBACKS> nb_array_table(std::index_sequence<P...>) {
    return {{reinterpret_cast<void *>(&nb_array_stub<(int)P>)...}};
}

}  // namespace

const std::array<std::array<void *, 17>, NA_MAX_CALLBACKS> NaCallbackStubs =
    nb_table(std::make_index_sequence<NA_MAX_CALLBACKS>());
const std::array<void *, NA_MAX_CALLBACKS> NaCallbackArrayStubs =
    nb_array_table(std::make_index_sequence<NA_MAX_CALLBACKS>());
