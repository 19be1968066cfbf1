// Calls from external threads into APL: a state-1 request runs a named function in an APL
// thread of its own (a new one, parked after each call to wait for the next), or directly inside
// the service pass when the record is bound to APL thread 0; the result, or the error as its
// number and an exception of the bridge's, goes back through the record. Also the by-name member
// set of state 41.
//
// The call in an APL thread: xcall_start builds the function node {f, 142, space} and hands it
// to the thread (a new thread starts it through the spawn node 73, a parked one through its
// record, wait code 13). Applying node 142 pushes the external-call frame (subtype 0x8E: root
// slot 0 counted in word 5, the flag bytes in word 6) and a space frame, and applies f. When f
// has returned, the main loop's after-apply stage pops the space frame and resumes the
// external-call frame (mode 1), which hands the result back and ends the thread's run. An
// untrapped error reaches xcall_fail from the trap, which hands the error back instead.
//
// The direct call runs f through run_now_named under a direct-call frame (subtype 0x8F), so
// the state-indicator walks and the command refusals see it; its result or error comes back to
// the service pass.
//
// Routines: xcall_start (a new parked APL thread through the spawn node, or the bound parked one),
// the external-call frame 0x8E (xcall_frame), the hand-back, xcall_fail from the error trap, the
// direct call on APL thread 0 (xcall_run_direct, frame 0x8F), the by-name member set.
#include <cstring>

#include "core/aplmain.h"
#include "core/cutback.h"
#include "core/defn.h"
#include "core/parse.h"
#include "core/parseint.h"
#include "core/si.h"
#include "core/tokens/tokens.h"
#include "err.h"
#include "dotnet/bridge.h"
#include "memory/pockutil.h"
#include "names/dot.h"
#include "names/ns.h"
#include "names/runnow.h"
#include "names/symtab.h"
#include "sysfns/errtext.h"
#include "threads/thread_life.h"
#include "threads/thread_table.h"
#include "threads/xthread.h"

static const char XCALL_SOURCE[] = "xthread";

static Word counted(Word v) {
    if (pi_is_block(v)) ws_add_ref(v);
    return v;
}

// The table serving the record: the one the bridge gave its thread, else its APL thread's (the
// running one's while the call has none yet).
static const BridgeFn *table_for(XThreadReq *r) {
    if (r->thread_bridge) return reinterpret_cast<const BridgeFn *>(r->thread_bridge);
    return bridge_select(r->apl_thread < 0 ? (int)thread_current_tid() : r->apl_thread, 0, nullptr);
}

// ---- Targets ----

// The space of weak reference n, or null; DOMAIN ERROR for 0 or a number beyond the table when
// strict.
static Word *weak_space(uint64_t n, bool strict) {
    Word t = root_slot(RT_WEAK_TABLE);
    Word count = pi_is_block(t) ? ws_ptr(t)[4] : 0;
    if (n == 0 || n > (uint64_t)count) {
        if (strict) err_raise(EN_DOMAIN, 0, 0, XCALL_SOURCE, XTL_WEAK_RANGE);
        return nullptr;
    }
    return ns_space_of(ws_ptr(t)[4 + n]);
}

bool xcall_weak_in_range(uint64_t n) {
    Word t = root_slot(RT_WEAK_TABLE);
    return n && n <= (uint64_t)(pi_is_block(t) ? ws_ptr(t)[4] : 0);
}

int xcall_target_alive(XThreadReq *r) {
    if (!r->by_ref) return XE_TARGET_GONE;  // no GUI object names anything yet
    if (!weak_space(r->index, false)) return XE_TARGET_GONE;
    if (r->index2 && !weak_space(r->index2, false)) return XE_TARGET_GONE;
    return 0;
}

int xcall_select_target(XThreadReq *r) {
    // Without weak references the numbers are GUI object indexes: none names an object yet.
    if (!r->by_ref) return XE_TARGET_GONE;
    Word *space = weak_space(r->index, true);
    if (!space) return XE_TARGET_GONE;
    Word *instance = nullptr;
    if (r->index2 && !(instance = weak_space(r->index2, false))) return XE_TARGET_GONE;
    ns_set_current(space[NS_OWN_REF]);
    if (instance) {
        slot_release(&root_slot(RT_THIS_LEVEL));
        root_slot(RT_THIS_LEVEL) = counted(ws_word(instance));
    }
    return 0;
}

// ---- The function and its arguments ----

static size_t xcall_name_length(const char16_t *s) { return s ? pk_str16_len_fwd(s) : 0; }

// Resolves the name at 168 to a function in PFUNCTION (counted), with a counted reference in
// out; a dotted name makes the space that holds the function current. False when it names no
// function.
static bool xcall_prepare(XThreadReq *r, LocalRoot *out) {
    slot_release(&PFUNCTION());
    size_t n = xcall_name_length(r->name);
    if (!n) return false;
    Word holder = 0;
    Word *e = sym_resolve_path(r->name, (Word)n, ET_CHAR16, &holder);
    if (!e || sym_class(e) != 3 || value_name_class(e[SYM_VALUE]) != 3) return false;
    PFUNCTION() = counted(e[SYM_VALUE]);
    slot_release(&out->value);
    out->value = counted(PFUNCTION());
    for (size_t i = 0; i < n; i++)
        if (r->name[i] == u'.') {
            if (holder) ns_set_current(holder);
            break;
        }
    return true;
}

// The number of right-argument items a signature text declares: its comma-separated entries,
// 0 for none.
static int signature_items(const char16_t *text) {
    if (!text || !*text) return 0;
    int n = 1;
    for (; *text; text++) n += *text == u',';
    return n;
}

// Whether the function (under any space or call nodes) takes a right argument.
static bool takes_right(Word fn) {
    while (pi_is_node(fn) && ws_ptr(fn)[FNN_CODE] == XCALL_NODE_CODE) fn = ws_ptr(fn)[FNN_LEFT];
    if (!pi_is_block(fn)) return true;
    Word *f = ws_ptr(fn);
    if (ws_kind(f) == BK_FNBODY) return (f[2] & FNT_RIGHT) != 0;
    return true;  // dfns and derived functions take one
}

// The .NET arguments at 136 into Rarg for the function in slot fn (a right argument) or released
// (none).
static void xcall_take_arguments(Word fn, XThreadReq *r) {
    slot_release(&Rarg());
    const BridgeFn *t = table_for(r);
    if (!takes_right(fn)) {
        if (r->net_args && t && t[BRIDGE_RELEASE])
            bridge_entry<BridgeReleaseFn>(t, BRIDGE_RELEASE)(t, bridge_services(), r->net_args);
        r->net_args = 0;
        return;
    }
    Word value = 0;
    if (t && t[BRIDGE_TO_APL])
        value = bridge_entry<BridgeToAplFn>(t, BRIDGE_TO_APL)(t, bridge_services(), r->net_args,
                                                               r->apl_thread);
    if (!value) value = ws_word(pk_vector_from_str8(""));
    Rarg() = value;
    if (signature_items(r->signature) == 1) {
        Word *v = ws_alloc_array(ET_POINTER, 1, 1);
        ws_array_data(v)[0] = Rarg();  // the register's reference moves into the vector
        Rarg() = ws_word(v);
        pk_simplify(&Rarg());  // a simple scalar makes a simple vector
    }
}

// The APL value in slot v as a .NET value with the record's bridge handle.
static uint64_t to_net(XThreadReq *r, Word v) {
    const BridgeFn *t = table_for(r);
    uint64_t out = 0;
    Word slot = v;  // the library reads the value through its slot
    if (t && t[BRIDGE_FROM_APL])
        out = bridge_entry<BridgeFromAplFn>(t, BRIDGE_FROM_APL)(t, bridge_services(), &slot, r->target, 0);
    return out;
}

// ---- Starting a call in an APL thread ----

int32_t xcall_start(XThreadReq *r) {
    LocalRoot fn, saved_fn;
    roots_link(&fn);
    roots_link(&saved_fn, PFUNCTION());  // the time-slice point's own, if any
    PFUNCTION() = 0;
    reg_save(REG_LARG, 3);
    ns_push_frame();
    r->result_code = xcall_select_target(r);
    Word *thread = r->apl_thread > 0 ? thread_by_number((uint32_t)r->apl_thread) : nullptr;
    // A thread that waits for an offloaded .NET call takes a nested call over that wait (the
    // call's frame resumes the wait when it ends); one that runs APL is busy: the call waits
    // for it to park.
    if (r->apl_thread > 0 && (!thread || (thread[TR_WAIT] != WC_PARKED &&
                                          !xthread_offload_wait_code((int)thread[TR_WAIT]))))
        r->result_code = thread ? 1 : XE_NO_FUNCTION;
    if (r->result_code == 0 && !xcall_prepare(r, &fn)) r->result_code = XE_NO_FUNCTION;
    if (r->result_code == 0) {
        Word *node = make_fn_node(XCALL_NODE_CODE);
        node[FNN_LEFT] = PFUNCTION();
        node[FNN_RIGHT] = counted(ns_current()[NS_OWN_REF]);
        PFUNCTION() = ws_word(node);
        xcall_take_arguments(fn.value, r);
        if (r->apl_thread < 0) {
            Word *spawn = make_fn_node(TK_SPAWN);
            spawn[FNN_LEFT] = PFUNCTION();
            PFUNCTION() = ws_word(spawn);
            uint8_t wanted = interp_flags[IFB_RESULT_WANTED];
            interp_flags[IFB_RESULT_WANTED] = 0;
            uint32_t number = thread_spawn();
            interp_flags[IFB_RESULT_WANTED] = wanted;
            Word *t = thread_by_number(number);
            t[TR_FLAGS] |= TF_PARK;
            t[TR_NO_SWITCH] |= 0x100;
            t[TR_EXT_CONTEXT] = (Word)r->thread_bridge;
            r->apl_thread = (int32_t)number;
        } else {
            thread = thread_by_number((uint32_t)r->apl_thread);
            slot_release(&thread[TR_FN]);
            slot_release(&thread[TR_RARG]);
            slot_release(&thread[TR_LARG]);
            thread[TR_FN] = PFUNCTION();
            PFUNCTION() = 0;
            thread[TR_RARG] = reg_take(REG_RARG);
            thread[TR_WAIT] = WC_PENDING;
            thread[TR_EXT_CONTEXT] = (Word)r->thread_bridge;
        }
    }
    slot_release(&PFUNCTION());
    ns_pop_frame();
    reg_release_args();
    reg_restore(REG_LARG, 3);
    PFUNCTION() = saved_fn.value;
    roots_unlink(&saved_fn);
    slot_release(&fn.value);
    roots_unlink(&fn);
    return r->apl_thread;
}

// ---- The external-call frame ----

// Whether the innermost function of a node chain gives a result.
static bool gives_result(Word fn) {
    while (pi_is_node(fn) && ws_ptr(fn)[FNN_CODE] == XCALL_NODE_CODE) fn = ws_ptr(fn)[FNN_LEFT];
    if (!pi_is_block(fn) || ws_kind(ws_ptr(fn)) != BK_FNBODY) return true;
    return (ws_ptr(fn)[2] & FNT_RESULT) != 0;
}

static bool is_call_frame(const Word *f) {
    return f && frame_class(f) == FC_SERVICE &&
           (frame_subtype(f) == XCALL_FRAME || frame_subtype(f) == XDIRECT_FRAME);
}

// Root slot 0 and the flag bytes back from the frame on top, which is popped.
static void pop_call_frame() {
    Word *f = pi_top_frame();
    slot_release(&pi_pending());
    pi_pending() = f[5];
    f[5] = 0;
    thread_unpack_flags(f[6]);
    frame_pop();
}

// After the call: the pushed state back, the thread woken, then the frame below goes on or the
// thread's run ends (a thread made for external calls parks for the next call).
[[noreturn]] static void end_call(XThreadReq *r, int action) {
    if (r) {
        xthread_pop_state(r);
        xthread_wake(r);
    }
    Word *top = pi_top_frame();
    if (top && (top[2] & 0xFFFF) == 0x5455) {
        frame_pop();
        ns_pop_frame();
        top = pi_top_frame();
    }
    Word tag = top ? top[2] & 0xFFFF : 0;
    if (top && ws_kind(top) == BK_RECORD && frame_class(top) == FC_SERVICE && tag != 0x5145 &&
        tag != THREAD_TAG && tag != 0x5895) {
        if (action) ctx_longjmp(&interp_control_point, action);
        op_apply(1, (uint64_t)frame_subtype(top));
        ctx_longjmp(&interp_control_point, LA_APPLIED);
    }
    slot_release(&Rslt());
    thread_end_current(1);
}

void xcall_hand_back(XThreadReq *r) {
    if (pi_is_block(Rslt())) pk_squeeze(ws_ptr(Rslt()));
    r->root_b.value = reg_take(REG_RSLT);
    xthread_set_state(r, XS_CALL_DONE);
    xthread_wake(r);
    xthread_wait_reply_while(r, XS_CALL_DONE);
    slot_release(&r->root_b.value);
}

void xcall_frame(int mode) {
    if (mode == 0) {
        Word *f = frame_push(XCALL_FRAME, 2, 1);
        f[5] = pi_pending();
        pi_pending() = 0;
        f[6] = thread_pack_flags();
        Word *node = ws_ptr(PFUNCTION());
        interp_flags[IFB_RESULT_WANTED] = gives_result(node[FNN_LEFT]);
        ns_push_frame();
        node = ws_ptr(PFUNCTION());
        ns_set_current(node[FNN_RIGHT]);
        Word held = PFUNCTION();
        PFUNCTION() = counted(ws_ptr(held)[FNN_LEFT]);
        slot_release(&held);
        parse_apply_fn(0);
        // A primitive came back with its result: the call ends here.
        ns_pop_frame();
        mode = 1;
    }
    if (mode == 2) {
        pop_call_frame();
        return;
    }
    XThreadReq *r = xthread_find_by_tid((int32_t)thread_current_tid());
    pop_call_frame();
    if (r) xcall_hand_back(r);
    end_call(r, 0);
}

// ---- Errors ----

// The exception for an error: the current one for EXCEPTION, else one the bridge makes from
// the number and the message.
static uint64_t exception_for(XThreadReq *r, uint32_t en) {
    if (en == EN_EXCEPTION) return bridge_current_exception;
    const BridgeFn *t = table_for(r);
    if (!t || !t[BRIDGE_MAKE_EXCEPTION]) return 0;
    return bridge_slot<uint64_t>(t, BRIDGE_MAKE_EXCEPTION, (int32_t)en, error_message_text(en), u"", u"");
}

void xcall_fail(uint32_t en) {
    XThreadReq *r = xthread_find_by_tid((int32_t)thread_current_tid());
    // The nearest call frame. A direct call runs under a run-now frame of its own (with the
    // run's saved registers between the two); any other run-now frame is another native
    // caller's, whose error it is.
    Word *f = pi_top_frame(), *runnow = nullptr;
    while (f && !is_call_frame(f) && !thread_is_marker(f)) {
        if (frame_class(f) == FC_SERVICE && frame_subtype(f) == RUNNOW_FRAME_SUBTYPE) {
            Word *below = ws_ptr(f[3]);
            while (below && frame_class(below) == FC_SERVICE && frame_subtype(below) == FRAME_REGSAVE)
                below = ws_ptr(below[3]);
            if (!below || frame_subtype(below) != XDIRECT_FRAME || !is_call_frame(below)) return;
            runnow = f;
            f = below;
            break;
        }
        f = ws_ptr(f[3]);
    }
    if (!r || !is_call_frame(f)) return;
    r->result_code = (int32_t)en;
    r->exception = exception_for(r, en);
    if (frame_subtype(f) == XDIRECT_FRAME) {
        // The run-now frame takes the error back to the direct call, unreported.
        if (runnow) si_cut_back_to(runnow);
        err_resume_main(en);
    }
    si_cut_back_to(f);
    pop_call_frame();
    xthread_set_state(r, XS_CALL_DONE);
    xthread_wake(r);
    xthread_spin_while(r, XS_CALL_DONE);
    r->exception = 0;
    r->result_code = 0;
    Word *top = pi_top_frame();
    end_call(r, top && (top[2] & 0xFFFF) == THREAD_TAG ? 0 : 81);
}

// ---- The direct call ----

void xcall_direct_resume(int mode) {
    // The direct call's run ends through its own run-now frame; a resumption of this frame has
    // nothing to continue.
    if (mode == 0) ctx_longjmp(&interp_control_point, LA_APPLIED);
    frame_pop();
}

uint64_t xcall_run_direct(XThreadReq *r) {
    r->result_code = 0;
    if (xcall_target_alive(r)) {
        xthread_pop_state(r);
        r->error = XE_TARGET_GONE;
        xthread_set_state(r, XS_FAILED);
        return 0;
    }
    LocalRoot fn, right, result;
    roots_link(&fn);
    roots_link(&right);
    roots_link(&result);
    reg_save(REG_LARG, 3);
    ns_push_frame();
    int outcome = 0;
    uint32_t en = err_guarded([&] {
        if (xcall_select_target(r)) {
            outcome = XE_DIRECT_SETUP;
            return;
        }
        if (!xcall_prepare(r, &fn)) {
            outcome = XE_NO_FUNCTION;
            return;
        }
        slot_release(&PFUNCTION());
        xcall_take_arguments(fn.value, r);
        right.value = reg_take(REG_RARG);
    });
    if (en) outcome = XE_DIRECT_SETUP;
    uint64_t answer = 0;
    if (outcome == 0) {
        // Two value slots, root slot 0 (counted) and the flag bytes.
        Word *f = frame_push(XDIRECT_FRAME, 4, 3);
        f[7] = pi_pending();
        pi_pending() = 0;
        f[8] = thread_pack_flags();
        xthread_set_state(r, XS_CALL_RUNNING);
        uint32_t error = run_now_named(u"", nullptr, &right.value, &fn.value, &result.value);
        f = pi_top_frame();
        if (!f || frame_class(f) != FC_SERVICE || frame_subtype(f) != XDIRECT_FRAME) sys_error(807);
        slot_release(&pi_pending());
        pi_pending() = f[7];
        f[7] = 0;
        thread_unpack_flags(f[8]);
        frame_pop();
        if (error) {
            // xcall_fail stored the number and the exception when the error reached the frame.
            if (!r->result_code) r->result_code = (int32_t)error;
        } else {
            if (pi_is_block(result.value)) pk_squeeze(ws_ptr(result.value));
            answer = to_net(r, result.value);
        }
        // The state the post pushed is the thread's to move on after 75: its node goes, or
        // every direct call would leave one behind.
        xthread_drop_saved(r);
        xthread_set_state(r, XS_DIRECT_RETURNED);
    } else {
        xthread_pop_state(r);
        r->error = outcome;
        xthread_set_state(r, XS_FAILED);
    }
    slot_release(&PFUNCTION());
    ns_pop_frame();
    reg_release_args();
    reg_restore(REG_LARG, 3);
    slot_release(&result.value);
    slot_release(&right.value);
    slot_release(&fn.value);
    roots_unlink(&result);
    roots_unlink(&right);
    roots_unlink(&fn);
    return answer;
}

// ---- The by-name member set ----

void xcall_set_by_name(XThreadReq *r) {
    ns_push_frame();
    LocalRoot value;
    roots_link(&value);
    if (xcall_select_target(r) == 0) {
        size_t n = xcall_name_length(r->name);
        Word *e = n ? sym_lookup(r->name, n, ET_CHAR16, sym_probe, 0) : nullptr;
        if (e && r->net_args) {
            const BridgeFn *t = table_for(r);
            if (t && t[BRIDGE_TO_APL])
                value.value = bridge_entry<BridgeToAplFn>(t, BRIDGE_TO_APL)(t, bridge_services(),
                                                                            r->net_args, r->apl_thread);
            r->net_args = 0;
            if (value.value && sym_class(e) == 2) {
                slot_release(&e[SYM_VALUE]);
                e[SYM_VALUE] = value.value;
                value.value = 0;
            }
        } else if (e && sym_class(e) == 2) {
            r->result = to_net(r, e[SYM_VALUE]);
        }
    }
    slot_release(&value.value);
    roots_unlink(&value);
    ns_pop_frame();
}
