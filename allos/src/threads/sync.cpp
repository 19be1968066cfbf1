// The token pool: matching requests against the pool, ⎕TPUT with its hand-over to waiting
// threads, ⎕TGET with its wait and time-out, ⎕TREQ and ⎕TPOOL; and ⎕DL among threads, which
// waits on the same timer.
//
// Matching marks pool entries that a request uses up in bit 0 of their value words (values
// are block pointers, so the bit is free) and clears every mark before it returns; nothing is
// allocated while a mark is set.
#include "threads/sync.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/aplmain.h"
#include "err.h"
#include "memory/acc.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/util.h"
#include "core/defn.h"
#include "threads/thread_sysfns.h"
#include "threads/thread_table.h"

static const char SYNC_SOURCE[] = "thread";
enum TokenLine { TKL_RANK = 40, TKL_LENGTH = 41, TKL_DOMAIN = 42, TKL_LIMIT = 43, TKL_MS = 44 };
enum TokenDetail { TKD_SINGLE = 32, TKD_POSITIVE = 33, TKD_SECONDS = 79 };
const double MAX_TIMEOUT = 2147483647.0;

static int32_t *ints(Word *v) { return reinterpret_cast<int32_t *>(ws_array_data(v)); }

// ---- The pool ----

static Word *new_token_vector(Word n) {
    Word *v = ws_alloc_array(ET_INT32, 1, n);
    v[2] |= TF_KEEP_TYPE;
    return v;
}

Word *token_pool_new() {
    LocalRoot pool;
    roots_link(&pool, ws_word(ws_alloc_array(ET_POINTER, 1, 2)));
    Word *tokens = new_token_vector(0);
    ws_array_data(ws_ptr(pool.value))[0] = ws_word(tokens);
    Word *values = frame_new(0x49, 0, 0);
    ws_array_data(ws_ptr(pool.value))[1] = ws_word(values);
    roots_unlink(&pool);
    return ws_ptr(pool.value);
}

void (*tpool_refresh_hook)();

// The pool's slot in the thread table.
static Word &pool_slot() { return ws_ptr(root_slot(RT_THREADS))[TT_POOL]; }
static Word *pool_tokens() { return ws_ptr(ws_array_data(ws_ptr(pool_slot()))[0]); }
static Word *pool_values() { return ws_ptr(ws_array_data(ws_ptr(pool_slot()))[1]); }

Word *token_pool_tokens() {
    if (!ws_is_block(root_slot(RT_THREADS)) || !ws_is_block(pool_slot())) return nullptr;
    return pool_tokens();
}

Word *token_arg_read() {
    Word *request = thread_read_numbers();
    if (ws_rank(request) > 1) {
        Word r = ws_word(request);
        slot_release(&r);
        err_raise(EN_RANK, 0, 0, SYNC_SOURCE, TKL_RANK);
    }
    return request;
}

// Matches every requested token against the pool, recording in chosen (when given) the entry
// each one takes. Entries are scanned oldest first or newest first; an entry matched with the
// same sign is marked as used up. Answers whether all matched; the marks stay for the caller.
static bool pool_match(const int32_t *request, Word k, int32_t *chosen, bool oldest_first) {
    Word *tokens = pool_tokens(), *values = pool_values();
    const int32_t *p = ints(tokens);
    Word n = values[4];
    for (Word i = 0; i < k; i++) {
        int32_t r = request[i];
        Word found = -1;
        for (Word s = 0; s < n && found < 0; s++) {
            Word j = oldest_first ? s : n - 1 - s;
            if (values[5 + j] & 1) continue;
            if (p[j] == r) {
                values[5 + j] |= 1;
                found = j;
            } else if (p[j] < 0 && r == -(int64_t)p[j]) {
                found = j;
            }
        }
        if (found < 0) return false;
        if (chosen) chosen[i] = (int32_t)found;
    }
    return true;
}

static void clear_marks() {
    Word *values = pool_values();
    for (Word j = 0; j < values[4]; j++) values[5 + j] &= ~(Word)1;
}

bool token_pool_can_satisfy(Word *request) {
    bool ok = pool_match(ints(request), ws_array_count(request), nullptr, false);
    clear_marks();
    return ok;
}

// Drops the marked entries from both items of the pool, releasing their values.
static void pool_drop_marked() {
    Word *tokens = pool_tokens(), *values = pool_values();
    int32_t *p = ints(tokens);
    Word n = values[4], kept = 0;
    for (Word j = 0; j < n; j++) {
        if (values[5 + j] & 1) {
            values[5 + j] &= ~(Word)1;
            slot_release(&values[5 + j]);
            continue;
        }
        p[kept] = p[j];
        values[5 + kept] = values[5 + j];
        kept++;
    }
    for (Word j = kept; j < n; j++) values[5 + j] = 0;
    values[4] = kept;
    if (kept < n) vector_truncate(tokens, kept);
}

void token_pool_take(Word *request, int build) {
    LocalRoot req, chosen, result;
    ws_add_ref(ws_word(request));
    roots_link(&req, ws_word(request));
    Word k = ws_array_count(request);
    roots_link(&chosen, ws_word(ws_alloc_array(ET_INT32, 1, k)));
    ws_ptr(chosen.value)[2] |= TF_KEEP_TYPE;  // the result's allocation must not squeeze it
    roots_link(&result);
    if (build) {
        Word *r = ws_alloc_array(ET_POINTER, ws_rank(ws_ptr(req.value)), k);
        for (int a = 0; a < ws_rank(r); a++) r[3 + a] = ws_ptr(req.value)[3 + a];
        result.value = ws_word(r);
    }
    // The oldest entries go first. Only where that order would leave a later token of the
    // request without an entry (a sticky token asked for as itself after a positive request
    // took an exact one) does the check's own order stand.
    int32_t *pick = ints(ws_ptr(chosen.value));
    const int32_t *asked = ints(ws_ptr(req.value));
    if (!pool_match(asked, k, pick, true)) {
        clear_marks();
        if (!pool_match(asked, k, pick, false)) {
            clear_marks();
            sys_error(49);
        }
    }
    if (build) {
        Word *values = pool_values();
        Word *out = ws_array_data(ws_ptr(result.value));
        for (Word i = 0; i < k; i++) {
            Word v = values[5 + pick[i]] & ~(Word)1;
            ws_add_ref(v);
            out[i] = v;
        }
    }
    pool_drop_marked();
    if (build) {
        if (k == 0) {
            slot_release(&result.value);
            result.value = reg_ctx.shared_scalars[2];
            ws_add_ref(result.value);
        } else {
            pk_simplify(&result.value);
        }
        slot_release(&Rslt());
        Rslt() = result.value;
        result.value = 0;
    }
    roots_unlink(&result);
    roots_unlink(&chosen);
    roots_unlink(&req);
    slot_release(&chosen.value);
    slot_release(&req.value);
    if (tpool_refresh_hook) tpool_refresh_hook();
}

// ---- The time-out ----

static int64_t timer_thread = -1;
static uint64_t timer_due;

// The waits that have a deadline in word 42: ⎕TGET and ⎕DL.
static bool timed_wait(const Word *t) { return t[TR_WAIT] == WC_TGET || t[TR_WAIT] == WC_DELAY; }

int64_t tget_timer_thread() { return timer_thread; }
uint64_t tget_timer_due() { return timer_due; }

void tget_arm_timer() {
    Word n = thread_count();
    Word *first = nullptr;
    for (Word i = 0; i < n; i++) {
        Word *t = thread_entry(i);
        if (!timed_wait(t) || !t[TR_TGET_DEADLINE]) continue;
        if (!first || (uint64_t)t[TR_TGET_DEADLINE] < (uint64_t)first[TR_TGET_DEADLINE]) first = t;
    }
    timer_thread = first ? (int64_t)(uint32_t)first[TR_NUMBER] : -1;
    timer_due = first ? (uint64_t)first[TR_TGET_DEADLINE] : 0;
}

bool tget_timer_fire(uint64_t now) {
    if (timer_thread < 0 || now < timer_due) return false;
    Word *t = thread_by_number((uint32_t)timer_thread);
    // A thread that stopped waiting (killed, or served) passes the timer to the next deadline.
    if (!t || !timed_wait(t)) {
        tget_arm_timer();
        return true;
    }
    timer_thread = -1;
    sem_release_one(thread_wake_handle(t));
    return true;
}

// ---- ⎕DL among threads ----

// The waits with a routine of their own, by thread; an entry goes when its wait ends.
struct DelayThen {
    int64_t thread;  // -1: free
    DelayDoneFn done;
    int64_t data[DELAY_DATA_WORDS];
};
static const int DELAY_THEN_RECORDS = 64;
static DelayThen delay_then[DELAY_THEN_RECORDS] = {};
static bool delay_then_ready = false;

static DelayThen *delay_then_of(int64_t thread) {
    if (!delay_then_ready) {
        for (DelayThen &d : delay_then) d.thread = -1;
        delay_then_ready = true;
    }
    for (DelayThen &d : delay_then)
        if (d.thread == thread) return &d;
    return nullptr;
}

static void delay_start(double seconds) {
    Word *me = thread_running();
    uint64_t now = thread_clock();
    me[TR_DELAY_TICK] = (Word)now;
    me[TR_TGET_DEADLINE] = (Word)(now + (uint64_t)std::ceil(seconds * 1000));
    me[TR_WAIT] = WC_DELAY;
    tget_arm_timer();
}

void thread_delay(double seconds) {
    slot_release(&Rarg());
    slot_release(&PFUNCTION());
    delay_start(seconds);
    thread_delay_wait();
}

bool thread_delay_then(double seconds, DelayDoneFn done, const int64_t data[DELAY_DATA_WORDS]) {
    // The entries of threads that ended while waiting are free again.
    delay_then_of(-1);
    for (DelayThen &d : delay_then)
        if (d.thread >= 0 && !thread_by_number((uint32_t)d.thread)) d.thread = -1;
    DelayThen *d = delay_then_of(-1);
    if (!d) return false;
    d->thread = (int64_t)(uint32_t)thread_running()[TR_NUMBER];
    d->done = done;
    memcpy(d->data, data, sizeof d->data);
    slot_release(&Larg());
    slot_release(&Rarg());
    slot_release(&PFUNCTION());
    delay_start(seconds);
    thread_delay_wait();
    return true;
}

void thread_delay_wait() {
    // As with ⎕TGET, nothing of the waiting thread lives in this frame.
    for (;;) {
        Word *me = thread_running();
        uint64_t now = thread_clock();
        // An interrupt ends the wait as it ends a delay of one thread; the line stops at its
        // next interrupt check.
        if (now >= (uint64_t)me[TR_TGET_DEADLINE] || thread_interrupt_pending() || intr_pending) {
            double passed = (double)(now - (uint64_t)me[TR_DELAY_TICK]) / 1000;
            me[TR_TGET_DEADLINE] = me[TR_DELAY_TICK] = 0;
            me[TR_WAIT] = WC_DEFINED;
            tget_arm_timer();
            DelayThen *then = delay_then_of((int64_t)(uint32_t)me[TR_NUMBER]);
            if (!then) {
                slot_release(&Rslt());
                Rslt() = ws_word(pk_float_scalar(passed));
                return;
            }
            // The entry goes before the routine runs, so an error it raises leaves none.
            DelayThen step = *then;
            then->thread = -1;
            double again = step.done(step.data);
            if (again <= 0) return;
            *delay_then_of(-1) = step;
            delay_start(again);
            continue;
        }
        // Another thread resumed in its own delay goes on from the main loop: this C context is
        // the one that started the delay, not the other thread's.
        Word number = me[TR_NUMBER];
        thread_switch(WC_DELAY);
        if (thread_running()[TR_NUMBER] != number) ctx_longjmp(&interp_control_point, WC_DELAY);
    }
}

// ---- ⎕TGET ----
//
// ⎕TGET's value is its result whether or not the context asks for one, as ⎕TSYNC's is: it is
// no informative side result but what the call is for, and a session line shows it.

// The left argument: a time-out in seconds as whole milliseconds.
static uint64_t timeout_ms() {
    Word *l = ws_ptr(Larg());
    if (ws_array_count(l) != 1) err_raise(EN_LENGTH, TKD_SINGLE, 0, SYNC_SOURCE, TKL_LENGTH);
    Accessor acc;
    acc_open_as(&acc, &Larg(), ET_DOUBLE);
    acc_next(&acc);
    double seconds;
    memcpy(&seconds, acc.item, sizeof seconds);
    reg_ctx.regs[REG_LARG].acc = nullptr;
    if (seconds < 0) err_raise(EN_DOMAIN, TKD_POSITIVE, 0, SYNC_SOURCE, TKL_DOMAIN);
    if (!(seconds <= MAX_TIMEOUT)) err_raise(EN_LIMIT, TKD_SECONDS, 0, SYNC_SOURCE, TKL_LIMIT);
    double ms = std::round(seconds * 1000);
    if (ms > MAX_TIMEOUT) err_raise(EN_LIMIT, TKD_SECONDS, 0, SYNC_SOURCE, TKL_MS);
    return (uint64_t)ms;
}

void tget_run(int resume) {
    if (!resume) {
        bool timed = Larg() != 0;
        uint64_t ms = timed ? timeout_ms() : 0;
        slot_release(&Larg());
        LocalRoot req;
        roots_link(&req, ws_word(token_arg_read()));
        Word *me = thread_running();
        // A deadline of 0 means none: a clock that reads 0 gives the earliest real one instead.
        uint64_t due = thread_clock() + ms;
        me[TR_TGET_DEADLINE] = timed ? (Word)(due ? due : 1) : 0;
        if (token_pool_can_satisfy(ws_ptr(req.value))) {
            me[TR_TGET_DEADLINE] = 0;
            token_pool_take(ws_ptr(req.value), 1);
            roots_unlink(&req);
            slot_release(&req.value);
            slot_release(&Rarg());
            return;
        }
        roots_unlink(&req);
        me = thread_running();
        slot_release(&me[TR_TGET]);
        me[TR_TGET] = req.value;
        me[TR_WAIT] = WC_TGET;
        slot_release(&Rarg());
        slot_release(&PFUNCTION());
        tget_arm_timer();
    }
    // Nothing of the waiting thread lives in this frame: a switch may come back here in another
    // thread that waits with the same code.
    for (;;) {
        Word *me = thread_running();
        uint64_t deadline = (uint64_t)me[TR_TGET_DEADLINE];
        if (deadline && thread_clock() >= deadline) {
            slot_release(&me[TR_TGET]);
            me[TR_WAIT] = WC_TGET_READY;
            me[TR_TGET_DEADLINE] = 0;
            tget_arm_timer();
            Word empty = reg_ctx.shared_scalars[2];
            ws_add_ref(empty);
            slot_release(&Rslt());
            Rslt() = empty;
            return;
        }
        // An interrupt ends the wait: the thread takes nothing.
        if (thread_interrupt_pending() || intr_pending) {
            slot_release(&me[TR_TGET]);
            me[TR_WAIT] = WC_TGET_READY;
            me[TR_TGET_DEADLINE] = 0;
            tget_arm_timer();
            err_raise(EN_WEAK_INTERRUPT, 0, 0, SYNC_SOURCE, TKL_MS);
        }
        thread_switch(WC_TGET);
    }
}

void tget_ready() {
    Word *me = thread_running();
    me[TR_TGET_DEADLINE] = 0;
    if (me[TR_TGET]) {
        slot_release(&Rslt());
        Rslt() = me[TR_TGET];
        me[TR_TGET] = 0;
    }
    slot_release(&me[TR_TGET]);
}

void quad_tget() { tget_run(0); }

// ---- ⎕TPUT ----

// Appends the tokens of the request (zeros skipped) to the pool, each with value (counted) or,
// without one, its absolute value.
static void pool_put(Word *request, Word value) {
    LocalRoot req, tokens, values, val;
    ws_add_ref(ws_word(request));
    roots_link(&req, ws_word(request));
    ws_add_ref(value);
    roots_link(&val, value);
    Word k = 0;
    for (Word i = 0; i < ws_array_count(ws_ptr(req.value)); i++) k += ints(ws_ptr(req.value))[i] != 0;
    Word n = pool_values()[4];
    roots_link(&tokens, ws_word(new_token_vector(n + k)));
    roots_link(&values, ws_word(frame_new(0x49, n + k, 0)));
    // Every value first, so that nothing can fail once the pool's blocks are being replaced.
    Word *v = ws_ptr(values.value);
    for (Word i = 0, at = n; i < ws_array_count(ws_ptr(req.value)); i++) {
        int32_t t = ints(ws_ptr(req.value))[i];
        if (!t) continue;
        Word item = val.value;
        if (item) ws_add_ref(item);
        else item = ws_word(pk_int_scalar(t < 0 ? (int32_t)-(int64_t)t : t));
        v = ws_ptr(values.value);
        v[5 + at] = item;
        v[4] = ++at;
        ints(ws_ptr(tokens.value))[at - 1] = t;
    }
    Word *old_values = pool_values();
    v = ws_ptr(values.value);
    memcpy(&v[5], &old_values[5], (size_t)n * 8);
    memcpy(ints(ws_ptr(tokens.value)), ints(pool_tokens()), (size_t)n * 4);
    v[4] = n + k;
    // The new blocks take over the old ones' references.
    memset(&old_values[5], 0, (size_t)n * 8);
    old_values[4] = 0;
    Word *pool = ws_ptr(pool_slot());
    slot_release(&ws_array_data(pool)[0]);
    slot_release(&ws_array_data(pool)[1]);
    pool = ws_ptr(pool_slot());
    ws_array_data(pool)[0] = tokens.value;
    ws_array_data(pool)[1] = values.value;
    roots_unlink(&values);
    roots_unlink(&tokens);
    roots_unlink(&val);
    roots_unlink(&req);
    slot_release(&val.value);
    slot_release(&req.value);
}

void quad_tput() {
    LocalRoot req;
    roots_link(&req, ws_word(token_arg_read()));
    pool_put(ws_ptr(req.value), Larg());
    roots_unlink(&req);
    slot_release(&req.value);
    slot_release(&Larg());
    slot_release(&Rarg());
    // Hand over to the waiting threads in table order.
    Word n = thread_count();
    for (Word i = 0; i < n; i++) {
        Word *t = thread_entry(i);
        if (t[TR_WAIT] != WC_TGET || !ws_is_block(t[TR_TGET])) continue;
        if (!token_pool_can_satisfy(ws_ptr(t[TR_TGET]))) continue;
        LocalRoot asked;
        roots_link(&asked, t[TR_TGET]);
        t[TR_TGET] = 0;
        token_pool_take(ws_ptr(asked.value), 1);
        t = thread_entry(i);
        t[TR_TGET] = Rslt();
        Rslt() = 0;
        t[TR_WAIT] = WC_TGET_READY;
        t[TR_TGET_DEADLINE] = 0;
        roots_unlink(&asked);
        slot_release(&asked.value);
    }
    if (tpool_refresh_hook) tpool_refresh_hook();
    tget_arm_timer();
    if (!interp_flags[IFB_RESULT_WANTED]) return;
    Word m = 0;
    for (Word i = 0; i < n; i++) m += thread_entry(i)[TR_WAIT] == WC_TGET_READY;
    Word *served = ws_alloc_array(ET_INT32, 1, m);
    for (Word i = 0, at = 0; i < n; i++)
        if (thread_entry(i)[TR_WAIT] == WC_TGET_READY) ints(served)[at++] = (int32_t)thread_entry(i)[TR_NUMBER];
    slot_release(&Rslt());
    Rslt() = ws_word(served);
}

// ---- ⎕TREQ and ⎕TPOOL ----

void quad_treq() {
    LocalRoot nums;
    roots_link(&nums, ws_word(token_arg_read()));
    slot_release(&Rarg());
    Word k = ws_array_count(ws_ptr(nums.value)), n = thread_count(), total = 0;
    for (int pass = 0; pass < 2; pass++) {
        Word *out = pass ? ws_alloc_array(ET_INT32, 1, total) : nullptr;
        Word at = 0;
        for (Word j = 0; j < k; j++)
            for (Word i = n - 1; i >= 0; i--) {
                Word *t = thread_entry(i);
                if ((int32_t)t[TR_NUMBER] != ints(ws_ptr(nums.value))[j] || t[TR_WAIT] != WC_TGET ||
                    !ws_is_block(t[TR_TGET]))
                    continue;
                Word *asked = ws_ptr(t[TR_TGET]);
                Word c = ws_array_count(asked);
                if (out) memcpy(&ints(out)[at], ints(asked), (size_t)c * 4);
                at += c;
            }
        if (out) {
            slot_release(&Rslt());
            Rslt() = ws_word(out);
        }
        total = at;
    }
    roots_unlink(&nums);
    slot_release(&nums.value);
}

void quad_tpool() {
    Word tokens = ws_word(pool_tokens());
    ws_add_ref(tokens);
    slot_release(&Rslt());
    Rslt() = tokens;
    ws_unshare(&Rslt());
}

// ---- Texts of tokens ----

char16_t *tokens_text(Word *array) {
    if (!array) return nullptr;
    Word n = ws_array_count(array);
    // At most 11 characters and a comma per token, and the NUL.
    char16_t *text = static_cast<char16_t *>(malloc((size_t)(n * 12 + 1) * sizeof(char16_t)));
    if (!text) return nullptr;
    size_t at = 0;
    for (Word i = 0; i < n; i++) {
        if (i) text[at++] = u',';
        at += int32_to_wstr(text + at, ints(array)[i]);
    }
    text[at] = 0;
    return text;
}

char16_t *thread_tget_text(uint32_t number) {
    Word *t = thread_by_number(number);
    if (!t || t[TR_WAIT] != WC_TGET || !ws_is_block(t[TR_TGET])) return nullptr;
    return tokens_text(ws_ptr(t[TR_TGET]));
}
