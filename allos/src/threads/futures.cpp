// Futures: making them, waiting for them, resolving and failing them, the live list and
// I-beam 702.
#include "threads/futures.h"

#include <cstring>

#include "core/aplmain.h"
#include "core/defn.h"
#include "core/nested/nested_walk.h"
#include "core/parse.h"
#include "core/parseint.h"
#include "display/dmx.h"
#include "err.h"
#include "host/system/sync.h"
#include "memory/acc.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/util.h"
#include "names/functions/fnrepr.h"
#include "names/nsfns.h"
#include "names/symtab.h"
#include "remote/link.h"
#include "threads/thread_life.h"
#include "threads/thread_table.h"

static const char FUTURES_SOURCE[] = "futures";
const size_t FUTURE_MESSAGE_LIMIT = 512;
const int FUTURES_TOKEN_FUTURE = 1;

// The futures' wake object: one release per resolved future, so that the idle wait looks at
// the threads waiting with code 84 again.
static int64_t futures_wake;

bool is_future(Word v) {
    return pi_is_block(v) && ws_kind(ws_ptr(v)) == BK_INDIRECT &&
           ((ws_ptr(v)[2] >> 4) & 0xFFF) == FUTURE_SUBTYPE;
}

Word *future_new() {
    Word *f = ws_alloc_words(FUTURE_WORDS);
    memset(f + 1, 0, (FUTURE_WORDS - 1) * 8);
    f[1] = 2;
    f[2] = FUTURE_TYPE;
    f[FU_NEXT] = root_slot(RT_FUTURES);  // the list's reference moves with the head
    root_slot(RT_FUTURES) = ws_word(f);
    parse_deferred_flag = 1;
    return f;
}

int64_t futures_wake_handle() { return futures_wake; }

void futures_signal() {
    if (!futures_wake) futures_wake = hub_sem_create();
    if (hub_sem_release(futures_wake) < 0 && (ws_debug_flags & 1)) sys_error(600);
}

Word futures_prune() {
    Word *link = &root_slot(RT_FUTURES);
    while (pi_is_block(*link)) {
        Word *f = ws_ptr(*link);
        if (f[1] > 1 && !(f[FU_STATE] & FS_RESOLVED)) {
            link = &f[FU_NEXT];
            continue;
        }
        Word gone = *link;
        *link = f[FU_NEXT];
        f[FU_NEXT] = 0;
        slot_release(&gone);
    }
    return root_slot(RT_FUTURES);
}

Word *future_of_running() {
    Word *me = thread_running();
    if (!me || !pi_is_block(me[TR_FUTURE])) return nullptr;
    Word *f = ws_ptr(me[TR_FUTURE]);
    return f[FU_STATE] & FS_RESOLVED ? nullptr : f;
}

void future_resolve(Word *f) {
    if (f[FU_ASIDE]) {
        slot_release(&f[FU_VALUE]);
        f[FU_VALUE] = f[FU_ASIDE];
        f[FU_ASIDE] = 0;
    } else if (pi_is_block(Rslt())) {
        ws_add_ref(Rslt());
        f[FU_VALUE] = Rslt();
    }
    f[FU_STATE] |= FS_RESOLVED;
    futures_signal();
    futures_prune();
}

void future_fail_killed(Word *f) {
    if (f[FU_STATE] & FS_RESOLVED) return;
    slot_release(&f[FU_INFO]);
    f[FU_STATE] |= FS_RESOLVED | FS_FAILED;
    futures_signal();
    futures_prune();
}

void future_capture_error(Word *f) {
    slot_release(&f[FU_INFO]);
    if (Word *rec = dmx_thread_record()) {
        ws_add_ref(ws_word(rec));
        f[FU_INFO] = ws_word(rec);
    }
    f[FU_EN] = (Word)err_number;
    f[FU_STATE] |= FS_RESOLVED | FS_FAILED;
    futures_signal();
    futures_prune();
    reg_release_all();
    thread_exit();
    err_resume_main((uint32_t)-1);
}

// ---- The error of a failed future ----

// Appends the characters of a simple character array to buf at *at; false when they do not
// fit before the limit.
static bool append_text(char16_t *buf, size_t limit, size_t *at, Word *a) {
    if (!a || ws_kind(a) != BK_SIMPLE) return false;
    int t = ws_elem_type(a);
    Word n = ws_array_count(a);
    const uint8_t *d = reinterpret_cast<const uint8_t *>(ws_array_data(a));
    for (Word i = 0; i < n; i++) {
        uint32_t c;
        switch (t) {
        case ET_CHAR16: c = reinterpret_cast<const char16_t *>(d)[i]; break;
        case ET_CHAR32: c = reinterpret_cast<const uint32_t *>(d)[i]; break;
        case ET_CHAR8: c = d[i]; break;
        default: return n == 0;
        }
        if (c > 0xFFFF) {
            if (*at + 2 > limit) return false;
            c -= 0x10000;
            buf[(*at)++] = (char16_t)(0xD800 + (c >> 10));
            buf[(*at)++] = (char16_t)(0xDC00 + (c & 0x3FF));
        } else {
            if (*at + 1 > limit) return false;
            buf[(*at)++] = (char16_t)c;
        }
    }
    return true;
}

size_t future_error_text(char16_t *buf, size_t capacity, Word *first, Word *second) {
    size_t at = 0, limit = capacity - 1;
    bool fits = append_text(buf, limit, &at, first) && at + 2 <= limit;
    if (fits) {
        buf[at++] = u':';
        buf[at++] = u' ';
        fits = append_text(buf, limit, &at, second);
    }
    if (!fits) at = 0;
    buf[at] = 0;
    return at;
}

void future_raise(Word *f) {
    static char16_t text[FUTURE_MESSAGE_LIMIT + 1];
    text[0] = 0;
    if (!pi_is_block(f[FU_INFO])) err_raise(EN_FUTURE, MSG_FUTURE_NO_VALUE, 0, FUTURES_SOURCE, FUL_FAILED);
    Word *info = ws_ptr(f[FU_INFO]);
    if (ws_kind(info) == BK_SIMPLE) {
        size_t at = 0;
        if (!append_text(text, FUTURE_MESSAGE_LIMIT, &at, info)) at = FUTURE_MESSAGE_LIMIT;
        text[at] = 0;
    } else if ((info[2] & 0xFFFF) == DMX_RECORD_TYPE) {
        // The description the record gives (⎕DM): its first two lines.
        LocalRoot dm;
        roots_link(&dm, ws_word(sysprop_value(info, SP_DM)));
        Word *d = ws_ptr(dm.value);
        if (ws_kind(d) == BK_NESTED && ws_array_count(d) >= 2)
            future_error_text(text, FUTURE_MESSAGE_LIMIT + 1, ws_ptr(ws_array_data(d)[0]),
                              ws_ptr(ws_array_data(d)[1]));
        roots_unlink(&dm);
        slot_release(&dm.value);
    } else if (ws_kind(info) == BK_NESTED && ws_array_count(info) >= 2) {
        future_error_text(text, FUTURE_MESSAGE_LIMIT + 1, ws_ptr(ws_array_data(info)[0]),
                          ws_ptr(ws_array_data(info)[1]));
    }
    err_raise(EN_FUTURE, MSG_FUTURE_TEXT, 0, FUTURES_SOURCE, FUL_FAILED, (const char16_t *)text);
}

// ---- Waiting ----

Word future_slot_index(const Word *slot) {
    const Word *base = reinterpret_cast<const Word *>(&reg_ctx);
    Word i = slot - base;
    return i >= 0 && i < (Word)(sizeof(RegContext) / 8) ? i : -1;
}

void future_slot_replace(Word *slot, Word value) {
    ws_add_ref(value);
    Word old = *slot;
    *slot = value;
    if (RegSlot *r = reg_of_slot(slot)) {
        r->acc = nullptr;
        r->pos = 0;
    }
    slot_release(&old);
}

static Word take_register(Word &r) {
    Word v = r;
    r = 0;
    return v;
}

[[noreturn]] static void wait_loop() {
    Word *fr;
    for (;;) {
        fr = pi_top_frame();
        Word *f = ws_ptr(fr[FW_FUTURE]);
        if (thread_interrupt_pending() || (f[FU_STATE] & FS_RESOLVED)) break;
        slot_release(&PFUNCTION());
        thread_switch(WC_FUTURE);
    }
    // The frame stays on the stack for the error trap to cut back.
    if (thread_interrupt_pending()) err_raise(EN_WEAK_INTERRUPT, 0, 0, FUTURES_SOURCE, FUL_INTERRUPT);
    Word *f = ws_ptr(fr[FW_FUTURE]);
    if (f[FU_STATE] & FS_FAILED) future_raise(f);
    if (!f[FU_VALUE]) err_raise(EN_VALUE, MSG_FUTURE_NO_VALUE, 0, FUTURES_SOURCE, FUL_NO_VALUE);
    reg_release_args();
    slot_release(&PFUNCTION());
    slot_release(&Rslt());
    PFUNCTION() = take_register(fr[FW_FN]);
    Larg() = take_register(fr[FW_LARG]);
    Rarg() = take_register(fr[FW_RARG]);
    Rslt() = take_register(fr[FW_RSLT]);
    int action = (int)fr[FW_ACTION];
    Word index = fr[FW_SLOT];
    if (index >= 0) future_slot_replace(reinterpret_cast<Word *>(&reg_ctx) + index, f[FU_VALUE]);
    frame_pop();
    ctx_longjmp(&interp_control_point, action);
}

void future_wait(Word *slot, int action, int resume) {
    if (resume) wait_loop();
    remote_drain_queue();  // the IDE's engine-state requests are answered while APL waits
    Word *f = ws_ptr(*slot);
    if (f[FU_STATE] & FS_FAILED) future_raise(f);
    if (f[FU_STATE] & FS_RESOLVED) {
        if (!f[FU_VALUE]) err_raise(EN_VALUE, MSG_FUTURE_NO_VALUE, 0, FUTURES_SOURCE, FUL_NO_VALUE);
        future_slot_replace(slot, f[FU_VALUE]);
        return;
    }
    Word index = future_slot_index(slot);
    // The future is held across the push (the slot need not be a root) and then by the frame;
    // a register that held it gives it up with the others.
    LocalRoot held;
    roots_link(&held, *slot);
    ws_add_ref(held.value);
    Word *fr = frame_push(FUTURE_SUBTYPE, FUTURE_WAIT_WORDS - 5, 5);
    roots_unlink(&held);
    fr[FW_FUTURE] = held.value;
    fr[FW_FN] = take_register(PFUNCTION());
    fr[FW_LARG] = reg_take(REG_LARG);
    fr[FW_RARG] = reg_take(REG_RARG);
    fr[FW_RSLT] = reg_take(REG_RSLT);
    fr[FW_ACTION] = (Word)action;
    fr[FW_SLOT] = index;
    wait_loop();
}

static bool is_pending(Word v) { return is_future(v) && !(ws_ptr(v)[FU_STATE] & FS_RESOLVED); }

static uint64_t note_pending(Word item, void *user) {
    if (!is_pending(item)) return 0;
    *static_cast<Word *>(user) = item;
    return 1;
}

void future_wait_pending(Word value, int action) {
    Word found = is_pending(value) ? value : 0;
    if (!found && pi_kind(value) == BK_NESTED) dfs_walk(ws_ptr(value), note_pending, &found, 0);
    // A copy of the pointer is enough: a pending future's wait takes its own reference and
    // puts nothing back into the slot.
    if (found) future_wait(&found, action, 0);
}

bool future_wait_ready(Word *top) {
    if (!top || (top[2] & 0xFFFF) != (0x5005 | FUTURE_SUBTYPE << 4)) return true;
    return (ws_ptr(top[FW_FUTURE])[FU_STATE] & FS_RESOLVED) != 0;
}

// ---- Spawning ----

void thread_spawn_future() {
    thread_spawn();
    slot_release(&Rslt());
    Word *f = future_new();
    Rslt() = ws_word(f);
    ws_add_ref(ws_word(f));
    thread_entry(1)[TR_FUTURE] = ws_word(f);
}

// ---- I-beam 702 ----

void ibeam_future_info() {
    LocalRoot placeholder, value, parts[3];
    roots_link(&placeholder, reg_take(REG_LARG));
    if (!aplfun_lookup_arg(0) || sym_class(ws_ptr(Rarg())) != NC_VARIABLE)
        err_raise(EN_DOMAIN, 0, 0, FUTURES_SOURCE, FUL_NOT_VAR);
    Word v = ws_ptr(Rarg())[SYM_VALUE];
    ws_add_ref(v);
    roots_link(&value, v);
    slot_release(&Rarg());
    if (!placeholder.value) {
        placeholder.value = ns_null_object();
        ws_add_ref(placeholder.value);
    }
    // A future by itself is a one-item vector of it.
    Word *a = ws_ptr(value.value);
    bool single = is_future(value.value);
    int rank = single ? 1 : ws_rank(a);
    Word n = single ? 1 : ws_array_count(a);
    for (LocalRoot &p : parts) {
        roots_link(&p, ws_word(ws_alloc_array(ET_POINTER, rank, n)));
        Word *q = ws_ptr(p.value);
        a = ws_ptr(value.value);
        for (int k = 0; k < rank; k++) q[3 + k] = single ? 1 : a[3 + k];
    }
    for (Word i = 0; i < n; i++) {
        a = ws_ptr(value.value);
        Word item = single ? value.value : ws_kind(a) == BK_NESTED ? ws_array_data(a)[i] : 0;
        Word state = is_future(item) ? ws_ptr(item)[FU_STATE] + (ws_ptr(item)[FU_VALUE] ? 4 : 0) : 5;
        LocalRoot keep;
        roots_link(&keep, ws_word(pk_int_scalar((int32_t)state)));
        Word got[3];
        // Read after the allocation: it may have moved the blocks.
        a = ws_ptr(value.value);
        item = single ? value.value : ws_kind(a) == BK_NESTED ? ws_array_data(a)[i] : 0;
        if (is_future(item)) {
            Word *f = ws_ptr(item);
            got[0] = f[FU_VALUE] ? f[FU_VALUE] : placeholder.value;
            got[2] = f[FU_SECOND] ? f[FU_SECOND] : placeholder.value;
            ws_add_ref(got[0]);
            ws_add_ref(got[2]);
        } else {
            if (item) ws_add_ref(item);
            else pk_item_scalar(&item, a, i);
            got[0] = got[2] = item;
            ws_add_ref(item);
        }
        got[1] = keep.value;
        roots_unlink(&keep);
        for (int k = 0; k < 3; k++) ws_array_data(ws_ptr(parts[k].value))[i] = got[k];
    }
    // The parts are simplified before the result's allocation: a result made first would be
    // held by nothing (and moved) while they are.
    if (n)
        for (LocalRoot &p : parts) pk_simplify(&p.value);
    Word *r = ws_alloc_array(ET_POINTER, 1, 3);
    for (int k = 0; k < 3; k++) ws_array_data(r)[k] = parts[k].value;
    roots_unlink(&parts[2]);
    roots_unlink(&parts[1]);
    roots_unlink(&parts[0]);
    roots_unlink(&value);
    slot_release(&value.value);
    roots_unlink(&placeholder);
    slot_release(&placeholder.value);
    // Always a result: at the session it is shown even though nothing to its left uses it.
    pi_reg_set(REG_RSLT, ws_word(r));
}
