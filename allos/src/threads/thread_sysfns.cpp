// The thread system functions and names: ⎕TID, ⎕TNUMS, ⎕TCNUMS, ⎕TSYNC, ⎕TKILL (⎕TNAME is a
// cell of the running record, thread_current_cell) and the thread I-beams 2500 to 2505.
//
// The handlers read the argument registers and leave their result in Rslt; a result is made
// only when flag byte 0 asks for one where the text says so.
#include <cstring>

#include "core/aplmain.h"
#include "err.h"
#include "memory/acc.h"
#include "memory/intern.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "threads/thread_debug.h"
#include "threads/thread_holds.h"
#include "threads/thread_life.h"
#include "threads/thread_sysfns.h"
#include "threads/thread_table.h"
#include "threads/xthread.h"

static const char THREAD_SYSFNS_SOURCE[] = "thread";
enum ThreadSysLine { TL_TSYNC_STATE = 29, TL_DEADLOCK = 2, TL_TKILL_LENGTH = 3, TL_PARK = 4 };
const int32_t TD_NO_SWITCH = 29;

static bool is_block_value(Word v) { return (uint64_t)v >= SMALL_CODE_LIMIT; }

static void thread_sysfns_set_result(Word *p) {
    slot_release(&Rslt());
    Rslt() = ws_word(p);
}

static bool thread_sysfns_result_wanted() { return interp_flags[IFB_RESULT_WANTED] != 0; }

void quad_tid_result(uint32_t number) {
    if (number < 0x80000000u) return thread_sysfns_set_result(pk_int_scalar((int32_t)number));
    Word *v = pk_float_scalar((double)number);
    v[2] |= TF_SQUEEZED;
    thread_sysfns_set_result(v);
}

void quad_tid() { quad_tid_result(thread_current_tid()); }

void quad_tnums() {
    Word n = thread_count();
    Word *v = ws_alloc_array(ET_DOUBLE, 1, n ? n : 1);
    double *d = reinterpret_cast<double *>(ws_array_data(v));
    if (!n) d[0] = 0;
    for (Word i = 0; i < n; i++) d[i] = (double)(uint32_t)thread_entry(i)[TR_NUMBER];
    thread_sysfns_set_result(v);
}

Word *thread_read_numbers() {
    Accessor acc;
    acc_open_as(&acc, &Rarg(), ET_INT32);
    Word *out = ws_alloc_array(ET_INT32, acc.rank, acc.count);
    out[2] |= TF_KEEP_TYPE;  // read as int32 after later allocations, whose compaction squeezes
    for (int r = 0; r < acc.rank; r++) out[3 + r] = acc.shape[r];
    int32_t *d = reinterpret_cast<int32_t *>(ws_array_data(out));
    for (int64_t i = 0; i < acc.count; i++) {
        acc_next(&acc);
        memcpy(&d[i], acc.item, 4);
    }
    reg_ctx.regs[REG_RARG].acc = nullptr;
    return out;
}

static int32_t *numbers_of(Word v) { return reinterpret_cast<int32_t *>(ws_array_data(ws_ptr(v))); }

void quad_tcnums() {
    LocalRoot nums;
    roots_link(&nums, ws_word(thread_read_numbers()));
    Word k = ws_array_count(ws_ptr(nums.value));
    Word n = thread_count();
    Word total = 0;
    for (Word j = 0; j < k; j++)
        for (Word i = 0; i < n; i++) {
            Word p = thread_entry(i)[TR_PARENT];
            if (p && (int32_t)ws_ptr(p)[TR_NUMBER] == numbers_of(nums.value)[j]) total++;
        }
    Word *v = ws_alloc_array(ET_INT32, 1, total);
    int32_t *d = reinterpret_cast<int32_t *>(ws_array_data(v));
    Word at = 0;
    for (Word j = 0; j < k; j++)
        for (Word i = n - 1; i >= 0; i--) {
            Word p = thread_entry(i)[TR_PARENT];
            if (p && (int32_t)ws_ptr(p)[TR_NUMBER] == numbers_of(nums.value)[j])
                d[at++] = (int32_t)thread_entry(i)[TR_NUMBER];
        }
    roots_unlink(&nums);
    slot_release(&nums.value);
    thread_sysfns_set_result(v);
}

// ---- ⎕TSYNC ----

void thread_mark_waiters(Word *record) {
    record[TR_MARK] = 1;
    Word w = record[TR_WAITERS];
    if (!w) return;
    Word *list = ws_ptr(w);
    Word n = ws_array_count(list);
    for (Word i = 0; i < n; i++) {
        Word *t = ws_ptr(ws_array_data(list)[i]);
        if (!t[TR_MARK]) thread_mark_waiters(t);
    }
}

static void thread_sysfns_clear_marks() {
    Word n = thread_count();
    for (Word i = 0; i < n; i++) thread_entry(i)[TR_MARK] = 0;
}

void thread_add_waiter(Word *record, int32_t position) {
    LocalRoot rec;
    ws_add_ref(ws_word(record));
    roots_link(&rec, ws_word(record));
    Word n = record[TR_WAITERS] ? ws_array_count(ws_ptr(record[TR_WAITERS])) : 0;
    Word *list = ws_alloc_array(ET_POINTER, 1, n + 1);
    LocalRoot l;
    roots_link(&l, ws_word(list));
    Word *pos = ws_alloc_array(ET_INT32, 1, n + 1);
    pos[2] |= TF_KEEP_TYPE;
    list = ws_ptr(l.value);
    record = ws_ptr(rec.value);
    Word *running = thread_running();
    if (n) {
        memcpy(ws_array_data(list), ws_array_data(ws_ptr(record[TR_WAITERS])), (size_t)n * 8);
        ws_add_child_refs(list);
        ws_array_data(list)[n] = 0;
        memcpy(ws_array_data(pos), ws_array_data(ws_ptr(record[TR_WAIT_POS])), (size_t)n * 4);
    }
    ws_add_ref(ws_word(running));
    ws_array_data(list)[n] = ws_word(running);
    reinterpret_cast<int32_t *>(ws_array_data(pos))[n] = position;
    slot_release(&record[TR_WAITERS]);
    slot_release(&record[TR_WAIT_POS]);
    record[TR_WAITERS] = l.value;
    record[TR_WAIT_POS] = ws_word(pos);
    roots_unlink(&l);
    roots_unlink(&rec);
    slot_release(&rec.value);
}

void thread_remove_waiter(Word *record, Word k) {
    Word *list = ws_ptr(record[TR_WAITERS]);
    Word n = ws_array_count(list);
    if (n <= 1) {
        slot_release(&record[TR_WAITERS]);
        slot_release(&record[TR_WAIT_POS]);
        return;
    }
    Word *d = ws_array_data(list);
    slot_release(&d[k - 1]);
    memmove(&d[k - 1], &d[k], (size_t)(n - k) * 8);
    int32_t *p = reinterpret_cast<int32_t *>(ws_array_data(ws_ptr(record[TR_WAIT_POS])));
    memmove(&p[k - 1], &p[k], (size_t)(n - k) * 4);
    d[n - 1] = 0;
    vector_truncate(list, n - 1);
    vector_truncate(ws_ptr(record[TR_WAIT_POS]), n - 1);
}

Word thread_wait_count(Word *record) {
    Word count = 0, n = thread_count();
    for (Word i = 0; i < n; i++) {
        Word w = thread_entry(i)[TR_WAITERS];
        if (!w) continue;
        Word m = ws_array_count(ws_ptr(w));
        for (Word j = 0; j < m; j++)
            if (ws_ptr(ws_array_data(ws_ptr(w))[j]) == record) count++;
    }
    return count;
}

bool tsync_wait() {
    for (;;) {
        Word *me = thread_running();
        if (me[1] < 2 || !thread_wait_count(me)) break;
        thread_switch(WC_TSYNC);
    }
    Word *me = thread_running();
    Word result = me[TR_SYNC_RESULT];
    me[TR_SYNC_RESULT] = 0;
    if (!result) return false;
    Word *r = ws_ptr(result);
    Word n = ws_array_count(r);
    for (Word i = 0; i < n; i++) {
        if (!ws_array_data(r)[i]) {
            slot_release(&result);
            return false;
        }
    }
    // A scalar argument gives the thread's result itself; else simple items make a simple array.
    if (ws_rank(r) == 0) {
        Word item = ws_array_data(r)[0];
        ws_add_ref(item);
        slot_release(&result);
        result = item;
    } else {
        LocalRoot hold;
        roots_link(&hold, result);
        pk_simplify(&hold.value);
        roots_unlink(&hold);
        result = hold.value;
    }
    slot_release(&Rslt());
    Rslt() = result;
    return true;
}

void quad_tsync() {
    if (!is_block_value(Rarg()) || ws_array_count(ws_ptr(Rarg())) == 0) return;
    Word *me = thread_running();
    if (!me) return;
    if (thread_no_switch_mark()) err_raise(EN_DOMAIN, TD_NO_SWITCH, 0, THREAD_SYSFNS_SOURCE, TL_TSYNC_STATE);
    LocalRoot nums, res;
    roots_link(&nums, ws_word(thread_read_numbers()));
    Word *shape = ws_ptr(nums.value);
    int rank = ws_rank(shape);
    Word k = ws_array_count(shape);
    Word *collected = ws_alloc_array(ET_POINTER, rank, k);
    for (int r = 0; r < rank; r++) collected[3 + r] = ws_ptr(nums.value)[3 + r];
    memset(ws_array_data(collected), 0, (size_t)k * 8);
    roots_link(&res, ws_word(collected));
    thread_sysfns_clear_marks();
    thread_mark_waiters(thread_running());
    for (Word i = 0; i < k; i++) {
        Word *t = thread_by_number((uint32_t)numbers_of(nums.value)[i]);
        if (t && t[TR_MARK]) err_raise(EN_DEADLOCK, 0, 0, THREAD_SYSFNS_SOURCE, TL_DEADLOCK);
    }
    // A thread waited for that waits, in turn, for a :Hold token this thread holds.
    if (hold_has_deadlock(numbers_of(nums.value), k)) err_raise(EN_DEADLOCK, 0, 0, THREAD_SYSFNS_SOURCE, TL_DEADLOCK);
    bool wanted = thread_sysfns_result_wanted();
    for (Word i = 0; i < k; i++) {
        Word *t = thread_by_number((uint32_t)numbers_of(nums.value)[i]);
        if (!t) continue;
        thread_add_waiter(t, (int32_t)(i + rank));
        t = thread_by_number((uint32_t)numbers_of(nums.value)[i]);
        if (wanted) t[TR_FLAG_BYTES] |= 1;
    }
    me = thread_running();
    slot_release(&me[TR_SYNC_RESULT]);
    me[TR_SYNC_RESULT] = res.value;
    roots_unlink(&res);
    roots_unlink(&nums);
    slot_release(&nums.value);
    slot_release(&Rarg());
    slot_release(&PFUNCTION());
    tsync_wait();
}

// ---- ⎕TKILL ----

void quad_tkill() {
    int32_t whole = 1;
    if (Larg()) {
        Word *l = ws_ptr(Larg());
        if (ws_array_count(l) != 1) err_raise(EN_LENGTH, 0, 0, THREAD_SYSFNS_SOURCE, TL_TKILL_LENGTH);
        Accessor acc;
        acc_open_as(&acc, &Larg(), ET_BOOL);
        acc_next(&acc);
        whole = acc.item[0] != 0;
        reg_ctx.regs[REG_LARG].acc = nullptr;
    }
    LocalRoot nums;
    roots_link(&nums, ws_word(thread_read_numbers()));
    thread_sysfns_clear_marks();
    Word k = ws_array_count(ws_ptr(nums.value));
    for (Word i = 0; i < k; i++) {
        Word *t = thread_by_number((uint32_t)numbers_of(nums.value)[i]);
        if (t) t[TR_MARK] = 1;
    }
    roots_unlink(&nums);
    slot_release(&nums.value);
    slot_release(&Larg());
    slot_release(&Rarg());
    Word n = thread_count();
    for (bool more = whole; more;) {
        more = false;
        for (Word i = 0; i < n; i++) {
            Word *t = thread_entry(i);
            if (!t[TR_MARK] && t[TR_PARENT] && ws_ptr(t[TR_PARENT])[TR_MARK]) t[TR_MARK] = more = 1;
        }
    }
    if (thread_sysfns_result_wanted()) {
        Word m = 0;
        for (Word i = 0; i < n; i++) m += thread_entry(i)[TR_MARK] && thread_entry(i)[TR_NUMBER];
        Word *v = ws_alloc_array(ET_INT32, 1, m);
        int32_t *d = reinterpret_cast<int32_t *>(ws_array_data(v));
        Word at = 0;
        for (Word i = 0; i < n; i++)
            if (thread_entry(i)[TR_MARK] && thread_entry(i)[TR_NUMBER])
                d[at++] = (int32_t)thread_entry(i)[TR_NUMBER];
        thread_sysfns_set_result(v);
    }
    xthread_offload_defer_kills();
    threads_remove_marked();
}

// ---- I-beams ----

static int32_t thread_sysfns_rarg_int() { return pk_scalar_to_int(is_block_value(Rarg()) ? ws_ptr(Rarg()) : nullptr, 42); }

void ibeam_thread_table() {
    Word n = thread_count();
    if ((uint64_t)n > (uint64_t)INT64_MAX / 3) err_raise(EN_LIMIT, 0, 0, "pockutil", 0);
    Word *m = pk_alloc_matrix(ET_INT32, n, 3);
    int32_t *d = reinterpret_cast<int32_t *>(ws_array_data(m));
    for (Word i = 0; i < n; i++) {
        Word *t = thread_entry(i);
        d[3 * i] = (int32_t)t[TR_NUMBER];
        d[3 * i + 1] = (int32_t)t[TR_WAIT];
        d[3 * i + 2] = (int32_t)t[TR_FLAGS];
    }
    thread_sysfns_set_result(m);
}

void ibeam_thread_park() {
    int32_t v = thread_sysfns_rarg_int();
    if (thread_current_tid() == 0) err_raise(EN_DOMAIN, 0, 0, THREAD_SYSFNS_SOURCE, TL_PARK);
    Word old = thread_set_flags(thread_current_tid(), v ? (Word)TF_PARK : 0, TF_PARK);
    thread_sysfns_set_result(pk_int_scalar(old ? 1 : 0));
}

void ibeam_thread_release_parked() { thread_sysfns_set_result(pk_int_scalar((int32_t)threads_release_parked())); }

void ibeam_thread_hold_bits() {
    int32_t v = thread_sysfns_rarg_int();
    Word old = thread_set_flags(thread_current_tid(), (Word)(v & 3) << 6,
                                TF_HOLD_INTERRUPT | TF_CHILD_HOLD);
    thread_sysfns_set_result(pk_int_scalar((int32_t)(old >> 6)));
}

void ibeam_thread_caption() {
    char16_t buffer[1024];
    if (!thread_caption(thread_current_tid(), buffer, 1024)) {
        Word e = root_slot(INTERN_EMPTY_CHAR_SLOT);
        ws_add_ref(e);
        return thread_sysfns_set_result(ws_ptr(e));
    }
    thread_sysfns_set_result(pk_vector_from_wstr(buffer));
}
