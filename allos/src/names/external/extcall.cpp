// External function calls by kind, the auxiliary processors' call protocol, their records and
// the unbinding of external names.
//
// Plan: ext_fn_call checks the valence under a word frame of the entry's flags and hands the
// entry to ext_call_by_kind, which dispatches by the external kind through ExtCallTable. A
// processor's call writes the function's number and its arguments in the transfer format
// through the channel buffer, reads the result back the same way and checks it
// (ext_call_finish). A lost processor (error 77 from the task-swap layer while the call runs)
// comes back to the call's own recovery point: its names are unbound and the call raises VALUE
// ERROR detail 35, never success without a result.
#include "names/external/extcall.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "com/ole/olecall.h"
#include "core/defn.h"
#include "dotnet/complus.h"
#include "dotnet/guiprops.h"
#include "core/monitor.h"
#include "core/parse.h"
#include "core/si.h"
#include "core/nested/trav.h"
#include "decimal/decimal.h"
#include "display/channel.h"
#include "err.h"
#include "host/system/taskswap.h"
#include "kernels/fpx.h"
#include "memory/fileio.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/util.h"
#include "names/events.h"
#include "names/symtab.h"
#include "partners/na.h"
#include "scalar/sf.h"
#include "sysfns/nameclass.h"
#include "threads/isolates.h"
#include "xfer/xfer.h"

static const char EXTCALL_SOURCE[] = "ap";
const uint32_t EN_AP_LOST = 77;  // the task-swap layer's error for a processor gone mid-call

ApChannel ap_transfer;


static ApProcess *record_process(const Word *record) {
    return reinterpret_cast<ApProcess *>(record[APR_PROCESS]);
}

// ---- Calls ----

static void ext_clear_flags() {
    fp_clear_exceptions();
    dec_status_clear();
}

// The registers of a call released at its end.
static void ext_fn_release() {
    reg_release(REG_LARG);
    reg_release(REG_RARG);
    word_slot_release(&PFUNCTION());  // no register: no accessor to clear
    reg_release(REG_WORK);
}

// The end of a call: the registers released and the function returned from.
[[noreturn]] static void ext_fn_end(Word flags) {
    ext_fn_release();
    fn_return(flags);
}

// A native function whose call runs from its plan needs no word frame: no APL code runs
// inside it, its result is a simple scalar or none, and a fault is reported with the frames
// the call would have had. Answers whether it ran (its registers then released); anything
// else takes the usual call.
static bool ext_native_planned(Word *entry, Word flags, Word *into = nullptr) {
    bool left = Larg() != 0;
    bool fits = (flags & APF_LEFT_OPTIONAL) || ((flags & APF_LEFT) != 0) == left;
    if (!fits || !entry[EXTFN_TARGET] || parse_monitor_on) return false;
    int done = na_call_planned(entry, into);
    if (!done) return false;
    if (done == NA_PLAN_FAULT) {
        frame_push_word(flags);
        na_fault(entry);
    }
    // The flags the native code left are cleared after it, as the checks of a result do.
    if (done == 2) ext_clear_flags();
    else ext_call_finish();
    ext_fn_release();
    return true;
}

// The usual call, under a word frame of the flags.
[[noreturn]] static void ext_fn_call_framed(Word flags) {
    frame_push_word(flags);
    bool left = Larg() != 0;
    if (!(flags & APF_LEFT_OPTIONAL)) {
        if ((flags & APF_LEFT) && !left)
            err_raise(EN_SYNTAX, PD_LEFT_REQUIRED, 0, "stack", DL_LEFT_REQUIRED);
        if (!(flags & APF_LEFT) && left) err_raise(EN_SYNTAX, PD_NO_LEFT, 0, "stack", DL_NO_LEFT);
    }
    // The primitive monitor times calls to auxiliary processors and native functions.
    int kind = ext_kind(ws_ptr(PFUNCTION()));
    uint32_t timed = parse_monitor_on && (kind == 0 || kind == 1)
                         ? mon_start_timer(Larg(), 0, kind == 0 ? MON_AP_CALL : MON_NA_CALL, 0, Rarg())
                         : 0;
    ext_call_by_kind(ws_ptr(PFUNCTION()));
    if (timed) mon_stop_timer(timed);
    ext_fn_return();
}

// The flags of the call's word frame, read from the entry in PFUNCTION.
static Word ext_fn_flags() { return (ws_ptr(PFUNCTION())[2] >> 4) & 0xFFFF; }

void ext_fn_call() {
    // A niladic one without a result may stand alone as a statement, as a tradfn may.
    tradfn_niladic_context();
    Word flags = ext_fn_flags();
    if (ext_kind(ws_ptr(PFUNCTION())) == 1 && ext_native_planned(ws_ptr(PFUNCTION()), flags)) fn_return(flags);
    ext_fn_call_framed(flags);
}

int ext_fn_call_landing(Word *into) {
    tradfn_niladic_context();
    Word flags = ext_fn_flags();
    if (ext_kind(ws_ptr(PFUNCTION())) == 1 && ext_native_planned(ws_ptr(PFUNCTION()), flags, into))
        return fn_return_landing(flags);
    ext_fn_call_framed(flags);
}

void ext_fn_return() { ext_fn_end(frame_pop_word()); }

static void call_processor(Word *entry) {
    if (!entry[EXTFN_TARGET]) err_raise(EN_VALUE, AP_DETAIL_GONE, 0, EXTCALL_SOURCE, AP_LINE_GONE);
    ap_call_function(entry);
    ext_call_finish();
}

static void call_native(Word *entry) {
    if (!entry[EXTFN_TARGET]) err_raise(EN_VALUE, AP_DETAIL_GONE, 0, EXTCALL_SOURCE, AP_LINE_NATIVE_GONE);
    if (!na_call(entry)) {
        ext_call_finish();
        return;
    }
    ext_clear_flags();
    if (Rslt()) pk_simplify(&Rslt());
}

// A member function of an isolate: its future is the result, and the call's frame goes first.
static void call_isolate(Word *entry) {
    frame_pop_word();
    iso_call(entry);
}

typedef void (*ExtCallFn)(Word *entry);
static const ExtCallFn ExtCallTable[6] = {
    call_processor, call_native, ole_apply_member, gui_method_call, net_method_call, call_isolate,
};

void ext_call_by_kind(Word *entry) {
    ext_clear_flags();
    int kind = ext_kind(entry);
    if (kind > 5) err_raise(EN_NONCE, 0, 0, EXTCALL_SOURCE, AP_LINE_KIND);
    ExtCallTable[kind](entry);
}

// ---- The processor's protocol ----

static RecoveryPoint ap_call_point;

// ap_call_error_hook: error 77 (the processor went away) comes back to the call; every other
// error takes the normal road, and the error trap closes the transfer.
static void ap_call_error_hook(uint32_t en) {
    if (en == EN_AP_LOST) err_jump(&ap_call_point, 1);
}

// Sends the value in the slot in the transfer format.
static void send_value(Word *slot) {
    xfer_write(slot, (int)ap_transfer.write, bufio_write, nullptr, ap_raise_error);
}

static void unbind_processor(Word *record);

void ap_call_function(Word *entry) {
    Word record = entry[EXTFN_TARGET];
    ApProcess *process = record_process(ws_ptr(record));
    if (!process || !ap_alive(process->channel->window))
        err_raise(EN_VALUE, AP_DETAIL_GONE, 0, EXTCALL_SOURCE, AP_LINE_GONE);
    ap_transfer = *process->channel;
    if (thread_interrupt_pending() && intr_check) {
        intr_check = 0;
        err_raise(EN_INTERRUPT, 0, 0, EXTCALL_SOURCE, AP_LINE_INTERRUPT_BEFORE);
    }
    intr_check = 0;
    Word flags = (entry[2] >> 4) & 0xFF;
    int64_t number = entry[EXTFN_NUMBER];
    // The record is held while the call runs: the unbinding may drop the names that hold it.
    LocalRoot held;
    ws_add_ref(record);
    roots_link(&held, record);
    ts_lost_error = EN_AP_LOST;
    err_hook = ap_call_error_hook;
    int lost = err_try(&ap_call_point, [&] {
        int d = (int)ap_transfer.write;
        if (bufio_write(d, &number, 8) != 8) err_raise(EN_DOMAIN, 0, 0, EXTCALL_SOURCE, AP_LINE_WRITE);
        xfer_external = 1;
        if ((flags & APF_LEFT) && Larg()) send_value(&Larg());
        if (flags & APF_RIGHT) send_value(&Rarg());
        xfer_external = 0;
        if (bufio_flush() != 0) raise_os_error();
        if ((flags & APF_EMPTY_INPUT) && bufio_discard())
            err_raise(EN_DOMAIN, 0, 0, EXTCALL_SOURCE, AP_LINE_LEFT_OVER_ARGS);
        slot_release(&Rslt());
        XferOptions options = {};
        options.byte[6] = 1;  // read for an auxiliary processor
        int32_t r = xfer_read(&Rslt(), (int)ap_transfer.read, bufio_read, ap_raise_error, options);
        if (bufio_discard()) err_raise(EN_DOMAIN, 0, 0, EXTCALL_SOURCE, AP_LINE_LEFT_OVER);
        if (r != 0) err_raise(EN_DOMAIN, 0, 0, EXTCALL_SOURCE, AP_LINE_READ);
    });
    if (err_hook == ap_call_error_hook) err_hook = nullptr;
    ts_lost_error = EN_DOMAIN;
    ap_transfer = {};
    intr_check = 1;
    if (lost) {
        xfer_external = 0;
        slot_release(&Rslt());
        unbind_processor(ws_ptr(held.value));
        slot_release(&held.value);
        roots_unlink(&held);
        err_raise(EN_VALUE, AP_DETAIL_GONE, 0, EXTCALL_SOURCE, AP_LINE_GONE);
    }
    slot_release(&held.value);
    roots_unlink(&held);
    if (thread_interrupt_pending()) {
        intr_check = 0;
        slot_release(&Rslt());
        err_raise(EN_INTERRUPT, 0, 0, EXTCALL_SOURCE, AP_LINE_INTERRUPT_AFTER);
    }
}

int64_t ap_read_word(const ApChannel *channel) {
    int64_t w = 0;
    if (bufio_read((int)channel->read, &w, 8) != 8) err_raise(EN_DOMAIN, 0, 0, EXTCALL_SOURCE, AP_LINE_WORD);
    return w;
}

void ap_transfer_close() {
    ts_lost_error = EN_DOMAIN;  // a call's errors other than 77 leave through the trap
    if (!ap_transfer.window) return;
    ApChannel c = ap_transfer;
    ap_transfer = {};
    if (c.read && ap_alive(c.window)) {
        // The trap must go on whatever the processor does now.
        err_guarded([&] {
            ap_end_conversation(c.window, 0);
            bufio_drain_input((int)c.read);
        });
    }
}

// ---- Checking a result ----

// Pre routine over the result's nested arrays: every block must be whole and its numbers
// finite; a nested array's items must all be there.
static Word check_visit(Word *slot, Word, Word flags, Word) {
    if (!*slot) err_raise(EN_DOMAIN, 0, 0, EXTCALL_SOURCE, AP_LINE_EMPTY_SLOT);
    if (!ws_is_block(*slot)) return flags;
    Word *p = ws_ptr(*slot);
    int kind = ws_kind(p);
    if (kind != BK_SIMPLE && kind != BK_NESTED) return flags;
    // The element type alone: the type word's flag bits above it (kept type…) say nothing of the size.
    int type = ws_elem_type(p);
    Word count = ws_array_count(p);
    if (ws_block_words(p) != ws_array_words(type, ws_rank(p), count))
        err_raise(EN_LENGTH, 0, 0, EXTCALL_SOURCE, AP_LINE_SIZE);
    if (kind == BK_SIMPLE) {
        array_check_finite(p, count);
        return flags;
    }
    Word *d = ws_array_data(p);
    for (Word i = 0; i < count; i++)
        if (!d[i]) err_raise(EN_VALUE, 0, 0, EXTCALL_SOURCE, AP_LINE_MISSING);
    if (count == 0 && !d[0]) {
        d[0] = reg_ctx.shared_scalars[0];  // the shared empty prototype
        ws_add_ref(d[0]);
    }
    return flags;
}

void ext_call_finish() {
    ext_clear_flags();
    if (!Rslt()) return;
    trav_walk(check_visit, nullptr, &Rslt(), trav_kind_bit(BK_NESTED), 0);
    pk_simplify(&Rslt());
}

// ---- Records and unbinding ----

static Word *unbind_target;            // the ApRecord whose names go (null: every external name)
static std::vector<Word *> unbind_symbols;
static std::vector<Word *> unbind_frames;

static bool bound_here(Word v) {
    if (!ws_is_block(v)) return false;
    Word *p = ws_ptr(v);
    if (ws_kind(p) == BK_CODE) {
        if (unbind_target) return ext_kind(p) == 0 && ws_ptr(p[EXTFN_TARGET]) == unbind_target;
        return true;
    }
    if (unbind_target || ws_kind(p) != BK_INDIRECT) return false;
    int sub = (int)((p[2] >> 4) & 0xFFF);
    return sub == 0 || sub == 2;
}

// Block walk: the symbols and localisation records that hold a value to unbind. Only noted
// here (counted); the walk must not free blocks under its feet.
static Word *unbind_note(Word *p) {
    int kind = ws_kind(p);
    if (kind == BK_SYMBOL) {
        Word v = p[SYM_VALUE];
        bool other_ole = ws_is_block(v) && ws_kind(ws_ptr(v)) == BK_CODE && ext_kind(ws_ptr(v)) == 2;
        if (bound_here(v) && !(other_ole && !unbind_target)) {
            ws_add_ref(ws_word(p));
            unbind_symbols.push_back(p);
        }
    } else if (kind == BK_RECORD && frame_class(p) == 4 && frame_subtype(p) == 0) {
        for (Word i = 0; i < p[4]; i++)
            if (bound_here(p[6 + 3 * i])) {
                ws_add_ref(ws_word(p));
                unbind_frames.push_back(p);
                break;
            }
    }
    return p;
}

// Subtype 0 loses its target word before it goes.
static void drop_target(Word v) {
    if (!ws_is_block(v)) return;
    Word *p = ws_ptr(v);
    if (ws_kind(p) == BK_INDIRECT && ((p[2] >> 4) & 0xFFF) == 0) p[4] = 0;
}

static void unbind_run(Word *target) {
    unbind_target = target;
    ws_walk_blocks(unbind_note);
    for (Word *s : unbind_symbols) {
        drop_target(s[SYM_VALUE]);
        name_expunge(s);
        Word w = ws_word(s);
        slot_release(&w);
    }
    for (Word *f : unbind_frames) {
        for (Word i = 0; i < f[4]; i++)
            if (bound_here(f[6 + 3 * i])) {
                drop_target(f[6 + 3 * i]);
                slot_release(&f[6 + 3 * i]);
                // The name comes back erased, not as a function without a value.
                f[7 + 3 * i] &= ~LOCS_CLASS;
            }
        Word w = ws_word(f);
        slot_release(&w);
    }
    unbind_symbols.clear();
    unbind_frames.clear();
    unbind_target = nullptr;
}

// The last share of a process closes it and frees its records outside the heap.
static void process_drop(Word *record) {
    ApProcess *process = record_process(record);
    record[APR_PROCESS] = 0;
    if (!process || --process->shares > 0) return;
    ap_close(process->channel->window);
    delete process->channel;
    delete process;
}

static void unbind_processor(Word *record) {
    process_drop(record);
    unbind_run(record);
}

// Block walk of event 6's second pass: every entry loses its target.
static Word *drop_entry_target(Word *p) {
    if (ws_kind(p) == BK_CODE && ws_is_block(p[EXTFN_TARGET])) slot_release(&p[EXTFN_TARGET]);
    return p;
}

void ap_lifecycle_handler(int event) {
    switch (event) {
    case 1:
        for (Word v = root_slot(RT_AP_RECORDS); ws_is_block(v); v = ws_ptr(v)[APR_NEXT])
            process_drop(ws_ptr(v));
        na_lifecycle(event);
        break;
    case 8:
        // The loaded records name processes of another session: forget them unclosed.
        for (Word v = root_slot(RT_AP_RECORDS); ws_is_block(v); v = ws_ptr(v)[APR_NEXT])
            ws_ptr(v)[APR_PROCESS] = 0;
        na_lifecycle(event);
        [[fallthrough]];
    case 6:
        unbind_run(nullptr);
        ws_walk_blocks(drop_entry_target);
        break;
    default:
        break;
    }
}

ReleaseAnswer ap_record_release(Word *p) {
    if ((uint64_t)p[1] > 1) return RELEASE_KEEP;
    if (((p[2] >> 4) & 15) != 0) return RELEASE_FREE;  // other partner lists: their owners' rules
    process_drop(p);
    // Unlink from the list: the list's reference is the last one.
    Word me = ws_word(p);
    Word *link = &root_slot(RT_AP_RECORDS);
    while (ws_is_block(*link) && *link != me) link = &ws_ptr(*link)[APR_NEXT];
    if (*link != me) return RELEASE_KEEP;
    *link = p[APR_NEXT];
    p[APR_NEXT] = 0;
    p[1] = 0;
    return RELEASE_FREE;
}
