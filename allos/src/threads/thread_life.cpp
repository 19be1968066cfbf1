// The life cycle of APL threads: the start call, removal of a thread record and of the marked
// threads, parked threads.
#include "threads/thread_life.h"

#include <cstring>

#include "core/parseint.h"
#include "core/si.h"
#include "display/dmx.h"
#include "err.h"
#include "gui/guiobj.h"
#include "host/system/sync.h"
#include "memory/intern.h"
#include "memory/util.h"
#include "names/external/host.h"
#include "names/ns.h"
#include "operators/op.h"
#include "partners/na.h"
#include "threads/futures.h"
#include "threads/thread_sysfns.h"
#include "threads/thread_table.h"

const Word SPAWN_CODE = 73;  // the token of &

// The node a thread starts from: fn with & as both operator and right operand (counted; fn's
// reference moves into it).
static Word *start_node(Word fn) {
    Word *node = ws_alloc_words(6);
    node[1] = 1;
    node[2] = BK_FNNODE | FN_COMPLETE;
    node[3] = fn;
    node[4] = SPAWN_CODE;
    node[5] = SPAWN_CODE;
    return node;
}

static bool is_start_node(Word v) {
    if (!pi_is_block(v) || ws_kind(ws_ptr(v)) != BK_FNNODE) return false;
    const Word *n = ws_ptr(v);
    return n[4] == SPAWN_CODE && n[5] == SPAWN_CODE;
}

void thread_prepare_start(Word *record) {
    LocalRoot rec;
    ws_add_ref(ws_word(record));
    roots_link(&rec, ws_word(record));
    // A spawned thread's node was made with it, when there was room: starting it allocates
    // nothing, so a full workspace cannot stop the thread that hands over to it.
    Word fn = record[TR_FN];
    Word node = is_start_node(fn) ? fn : ws_word(start_node(fn));
    record = ws_ptr(rec.value);
    record[TR_FN] = 0;
    pi_reg_set(REG_LARG, record[TR_LARG]);
    pi_reg_set(REG_RARG, record[TR_RARG]);
    record[TR_LARG] = record[TR_RARG] = 0;
    slot_release(&PFUNCTION());
    PFUNCTION() = node;
    record[TR_WAIT] = WC_STARTING;
    roots_unlink(&rec);
    slot_release(&rec.value);
}

void thread_release_resources(Word index) {
    Word *t = thread_entry(index);
    na_worker_reap(t);  // waits for a native call in progress
    t[TR_NA_CONTEXT] = 0;
    if (t[TR_WAKE]) hub_sem_close((int64_t)t[TR_WAKE]);
    t[TR_WAKE] = 0;
    t[TR_EXT_CONTEXT] = 0;
}

// Pops X's own frames down to its marker, with the live chain kept in the work register.
static void unwind_own_frames(Word *x) {
    reg_ctx.regs[REG_WORK].value = reg_ctx.frame_list;
    reg_ctx.frame_list = x[TR_FRAMES];
    x[TR_FRAMES] = 0;
    si_swap_locals(1);
    for (Word *f; (f = pi_top_frame()) && !thread_is_marker(f);) {
        if (frame_class(f) == FC_LOCALS) {
            si_pop_locals();
            continue;
        }
        Word holder = reg_ctx.frame_list;
        reg_ctx.frame_list = f[3];
        f[3] = 0;
        slot_release(&holder);
    }
    si_swap_locals(0);
    x[TR_FRAMES] = reg_ctx.frame_list;
    reg_ctx.frame_list = reg_ctx.regs[REG_WORK].value;
    reg_ctx.regs[REG_WORK].value = 0;
}

// X's pending trigger records go ahead of those of its parent (the running thread when it has
// none): the stores were made, so their triggers still run, at the parent's next safe point.
static void hand_over_triggers(Word *x) {
    Word chain = x[TR_DEFERRED];
    if (!chain) return;
    x[TR_DEFERRED] = 0;
    Word *parent = pi_is_block(x[TR_PARENT]) ? ws_ptr(x[TR_PARENT]) : thread_running();
    Word *head = parent == thread_running() ? &root_slot(RT_PENDING_TRIGGERS) : &parent[TR_DEFERRED];
    Word *tail = ws_ptr(chain);
    while (tail[3]) tail = ws_ptr(tail[3]);
    tail[3] = *head;  // the references move with the links
    *head = chain;
}

// The threads that wait in ⎕TSYNC for X and for nothing else go on (code 31) once X ends,
// however it ends: a waiter left at code 19 is never resumed.
static void waiters_go_on(Word *x) {
    Word w = x[TR_WAITERS];
    if (!w) return;
    Word m = ws_array_count(ws_ptr(w));
    for (Word j = 0; j < m; j++) {
        Word *waiter = ws_ptr(ws_array_data(ws_ptr(x[TR_WAITERS]))[j]);
        if (waiter[TR_WAIT] != WC_EXITING && thread_wait_count(waiter) == 1)
            waiter[TR_WAIT] = WC_TSYNC_DONE;
    }
}

int thread_remove(Word index) {
    LocalRoot hold;
    Word *x = thread_entry(index);
    ws_add_ref(ws_word(x));
    roots_link(&hold, ws_word(x));
    int gui = (int)x[TR_GUI];
    ns_push_frame();
    Word n = thread_count();
    for (Word i = 0; i < n; i++) {
        Word *t = thread_entry(i);
        x = ws_ptr(hold.value);
        if (ws_ptr(t[TR_PARENT]) == x) {
            Word p = x[TR_PARENT];
            if (p) ws_add_ref(p);
            slot_release(&t[TR_PARENT]);
            t[TR_PARENT] = p;
            t[TR_FN_COUNT] = x[TR_FN_COUNT];
            t[TR_LOCAL_COUNT] = x[TR_LOCAL_COUNT];
        }
        for (Word k = t[TR_WAITERS] ? ws_array_count(ws_ptr(t[TR_WAITERS])) : 0; k >= 1; k--)
            if (ws_ptr(ws_array_data(ws_ptr(t[TR_WAITERS]))[k - 1]) == x) thread_remove_waiter(t, k);
    }
    x = ws_ptr(hold.value);
    if (x[TR_SPACE]) ns_set_current(x[TR_SPACE]);
    unwind_own_frames(x);
    // Waiters that still wait for X's result get none: their ⎕TSYNC ends without a value.
    waiters_go_on(x);
    if (Word w = x[TR_WAITERS]) {
        Word m = ws_array_count(ws_ptr(w));
        for (Word j = 0; j < m; j++) {
            Word *waiter = ws_ptr(ws_array_data(ws_ptr(x[TR_WAITERS]))[j]);
            Word r = waiter[TR_SYNC_RESULT];
            if (!r) continue;
            Word pos = reinterpret_cast<int32_t *>(ws_array_data(ws_ptr(x[TR_WAIT_POS])))[j];
            Word item = pos - ws_rank(ws_ptr(r));
            if (!ws_array_data(ws_ptr(r))[item]) slot_release(&waiter[TR_SYNC_RESULT]);
        }
    }
    if (pi_is_block(x[TR_FUTURE])) future_fail_killed(ws_ptr(x[TR_FUTURE]));
    hand_over_triggers(ws_ptr(hold.value));
    // Its GUI objects go to the parent thread.
    x = ws_ptr(hold.value);
    Word *parent = pi_is_block(x[TR_PARENT]) ? ws_ptr(x[TR_PARENT]) : thread_running();
    gui_move_thread_objects((int32_t)x[TR_NUMBER], parent ? (int32_t)parent[TR_NUMBER] : 0);
    thread_release_resources(index);
    Word *list = thread_list();
    Word gone = list[5 + index];
    memmove(&list[5 + index], &list[6 + index], (size_t)(list[4] - index - 1) * 8);
    list[4]--;
    list[5 + list[4]] = 0;
    slot_release(&gone);
    ns_pop_frame();
    roots_unlink(&hold);
    slot_release(&hold.value);
    return gui;
}

void thread_exit() {
    while (thread_current_tid() != 0) thread_switch(WC_EXITING);
}

void threads_remove_marked() {
    Word n = thread_count();
    if (n > 1) {
        si_swap_locals(0);
        thread_unlend_frames();
        // Thread 0 is never killed, even from another thread, where it is not at position 0.
        for (Word i = n - 1; i >= 1; i--)
            if (thread_entry(i)[TR_MARK] && thread_entry(i)[TR_NUMBER]) thread_remove(i);
        thread_lend_frames();
        si_swap_locals(1);
    }
    Word *me = thread_running();
    if (me && me[TR_MARK] && me[TR_NUMBER]) {
        slot_release(&Rslt());
        waiters_go_on(me);
        slot_release(&me[TR_WAITERS]);
        slot_release(&me[TR_WAIT_POS]);
        // ⎕TKILL's own function leaves too: a switch point leaves the registers free.
        thread_switch_drop_fn(WC_EXITING);
    }
}

Word threads_release_parked() {
    uint32_t front = thread_current_tid();
    Word ended = 0;
    for (;;) {
        Word n = thread_count(), i = 1;
        while (i < n && thread_entry(i)[TR_WAIT] != WC_PARKED) i++;
        if (i >= n) break;
        thread_entry(i)[TR_WAIT] = WC_EXITING;
        thread_activate((uint32_t)thread_entry(i)[TR_NUMBER]);
        ended++;
    }
    if (ended) thread_activate(front);
    return ended;
}

Word thread_depths() {
    Word n = thread_count(), deepest = 0;
    for (Word i = 0; i < n; i++) {
        Word *t = thread_entry(i);
        Word d = 0;
        for (Word p = t[TR_PARENT]; p && d <= n; p = ws_ptr(p)[TR_PARENT]) d++;
        t[TR_MARK] = d;
        if (d > deepest) deepest = d;
    }
    return deepest;
}

// ---- Spawn ----

void thread_insert_record(Word *record) {
    LocalRoot rec;
    roots_link(&rec, ws_word(record));
    Word n = thread_count();
    Word *list = frame_new(0x49, n + 1, n + 1);
    Word *old = thread_list();
    list[5] = old[5];
    list[6] = rec.value;
    for (Word i = 1; i < n; i++) list[6 + i] = old[5 + i];
    for (Word i = 0; i < n; i++) old[5 + i] = 0;
    old[4] = 0;
    roots_unlink(&rec);
    Word *table = ws_ptr(root_slot(RT_THREADS));
    slot_release(&table[TT_LIST]);
    table[TT_LIST] = ws_word(list);
}

uint32_t thread_spawn() {
    Word n = thread_count();
    if (n >= 2147483647) err_raise(EN_LIMIT, 0, 0, "thread", 1);
    // Room for the record, its list, marker, hold list and ⎕DMX record (about n + 140 words): a
    // shortage shows before any change, and nothing below moves. The operand is read after it:
    // making room may compact the workspace, which moves blocks.
    ws_reserve_next(n + 256);
    Word operand = ws_ptr(PFUNCTION())[FNN_LEFT];
    if (!operand || operand_is_array(operand, 1)) err_raise(EN_SYNTAX, 0, 0, "thread", 2);
    Word *table = ws_ptr(root_slot(RT_THREADS));
    uint32_t number = (uint32_t)table[TT_NEXT];
    if (number == 0xFFFFFFFFu) number = 0;
    for (uint64_t tried = 0; thread_by_number(number); number++)
        if (++tried > 0xFFFFFFFFull) err_raise(EN_LIMIT, 0, 0, "thread", 3);
    table[TT_NEXT] = (Word)(uint32_t)(number + 1);
    Word *r = frame_new(0x49, TR_WORDS - 5, TR_COUNTED);
    thread_insert_record(r);
    Word *parent = thread_running();
    r[TR_FN] = ws_word(start_node(ws_counted(operand)));
    slot_release(&PFUNCTION());
    r[TR_SPACE] = ws_counted(root_slot(RT_CURRENT_SPACE));
    r[TR_LARG] = reg_take(REG_LARG);
    r[TR_RARG] = reg_take(REG_RARG);
    r[TR_PARENT] = ws_counted(ws_word(parent));
    r[TR_NUMBER] = number;
    r[TR_WAIT] = WC_PENDING;
    Word *chain = pi_top_frame();
    r[TR_FN_COUNT] = si_count_fn_frames(chain);
    Word *fn = chain;
    while (fn && !thread_is_marker(fn) && frame_class(fn) != FC_FN && !pi_is_dfn_frame(fn))
        fn = ws_ptr(fn[3]);
    r[TR_LOCAL_COUNT] = fn && !thread_is_marker(fn) ? si_count_local_frames(fn) : 0;
    r[TR_FRAMES] = ws_word(frame_new(0x49, 1, 1));
    r[TR_HOLDS] = ws_word(frame_new(0x49, 0, 0));
    r[TR_EXT_CONTEXT] = parent[TR_EXT_CONTEXT];
    r[TR_NAME] = ws_counted(root_slot(INTERN_EMPTY_CHAR_SLOT));
    r[TR_INSTANCE] = ws_counted(root_slot(RT_THIS_LEVEL));
    r[TR_DMX] = ws_word(dmx_new_record());
    r[TR_USER] = parent[TR_USER];
    r[TR_LINE] = ws_counted(pi_line());
    r[TR_NAMES] = ws_counted(reg_ctx.local_names);
    if (interp_flags[IFB_TRACE]) {
        r[TR_FLAGS] |= TF_TRACE_START;
        parent[TR_FLAGS] |= TF_RESTART_LINE;
    }
    if (parent[TR_FLAGS] & TF_CHILD_HOLD) r[TR_FLAGS] |= TF_HOLD_INTERRUPT;
    if (interp_flags[IFB_RESULT_WANTED]) quad_tid_result(number);
    return number;
}

// ---- The end of a call ----

void thread_deliver_result() {
    Word *me = thread_running();
    if (Word w = me[TR_WAITERS]) {
        for (Word j = ws_array_count(ws_ptr(w)) - 1; j >= 0; j--) {
            Word *list = ws_ptr(me[TR_WAITERS]);
            Word *waiter = ws_ptr(ws_array_data(list)[j]);
            if (waiter[TR_WAIT] == WC_EXITING || !waiter[TR_SYNC_RESULT]) continue;
            Word *res = ws_ptr(waiter[TR_SYNC_RESULT]);
            Word pos = reinterpret_cast<int32_t *>(ws_array_data(ws_ptr(me[TR_WAIT_POS])))[j];
            Word *item = &ws_array_data(res)[pos - ws_rank(res)];
            slot_release(item);
            *item = ws_counted(Rslt());
        }
        slot_release(&Rslt());
        return;
    }
    pi_reg_move(REG_RSLT, REG_RARG);
    if (!intr_weak) host_show_result(0);
    slot_release(&Rarg());
}

void thread_end_current(int mode) {
    Word *me = thread_running();
    if (mode == 0) {
        Word node = PFUNCTION();
        PFUNCTION() = ws_counted(ws_ptr(node)[FNN_LEFT]);
        slot_release(&node);
        interp_flags[IFB_TRACE] = (me[TR_FLAGS] & TF_TRACE_START) != 0;
        parse_apply_fn(1);
        me = thread_running();
    }
    if (mode == 0 || mode == 1) {
        if (me[TR_FLAGS] & TF_PARK) me[TR_WAIT] = WC_PARKED;
        if (pi_is_block(me[TR_FUTURE])) future_resolve(ws_ptr(me[TR_FUTURE]));
        else if (pi_is_block(Rslt())) thread_deliver_result();
        slot_release(&Rslt());
    }
    me = thread_running();
    if (me[TR_WAITERS]) {
        waiters_go_on(me);
        slot_release(&me[TR_WAITERS]);
        slot_release(&me[TR_WAIT_POS]);
    }
    reg_release_args();
    slot_release(&PFUNCTION());
    if (me[TR_WAIT] == WC_PARKED) thread_switch(WC_PARKED);
    else thread_exit();
    err_resume_main((uint32_t)-1);
}

void thread_pop_marker() {
    Word *top = pi_top_frame();
    Word pos = -1;
    Word t = top[5];
    if (pi_is_block(t)) thread_by_number((uint32_t)ws_ptr(t)[TR_NUMBER], &pos);
    if (pos > 0) {
        thread_running()[TR_WAIT] = WC_EXITING;
        thread_activate((uint32_t)ws_ptr(t)[TR_NUMBER]);
        return;
    }
    Word holder = reg_ctx.frame_list;
    reg_ctx.frame_list = top[3];
    top[3] = 0;
    slot_release(&holder);
}
