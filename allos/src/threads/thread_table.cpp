// The thread table, the thread records and their accessors, the session mark, and the
// stand-in of the external-thread requests the scheduler serves.
#include "threads/thread_table.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "config.h"
#include "display/dmx.h"
#include "err.h"
#include "memory/intern.h"
#include "memory/regs.h"
#include "threads/sync.h"

static const char THREAD_TABLE_SOURCE[] = "thread";

uint64_t thread_timeslice = (uint64_t)-1;
static bool timeslice_read;
uint64_t thread_switches;


uint64_t thread_monotonic_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint64_t)ts.tv_sec * 1000 + (uint64_t)ts.tv_nsec / 1000000;
}
uint64_t (*thread_clock)() = thread_monotonic_ms;

// ---- Wait-code texts ----

struct WaitTextRow {
    int32_t code;
    const char16_t *text;
};
// "*" stands for the quad glyph; code 31 shows as code 19 does.
static const WaitTextRow WaitTextTable[] = {
    {13, u"Pending"},          {14, u"Initializing"}, {15, u"Defined function"},
    {16, u"Dfn"},              {17, u"Suspended"},    {18, u"⎕DQ"},
    {19, u"⎕TSYNC"},           {31, u"⎕TSYNC"},       {20, u"Exiting"},
    {21, u":Hold"},            {22, u":EndHold"},     {23, u"⎕DL"},
    {25, u"⎕NA"},              {28, u"Awaiting request"}, {29, u"⎕TGET"},
    {30, u"⎕TGET (Ready to continue)"}, {80, u"Accessing .NET property"},
    {81, u"Called .NET method"}, {82, u"Raising .NET event"}, {83, u":Base"},
};

const char16_t *thread_wait_text(int code) {
    for (const WaitTextRow &r : WaitTextTable)
        if (r.code == code) return r.text;
    return u"";
}

// ---- The table ----

Word *thread_entry(Word i) { return ws_ptr(thread_list()[5 + i]); }

Word *thread_running() {
    Word *l = thread_list();
    return l && l[4] ? ws_ptr(l[5]) : nullptr;
}

Word *thread_by_number(uint32_t number, Word *position) {
    Word *l = thread_list();
    for (Word i = l ? l[4] - 1 : -1; i >= 0; i--) {
        Word *r = ws_ptr(l[5 + i]);
        if ((uint32_t)r[TR_NUMBER] == number) {
            if (position) *position = i;
            return r;
        }
    }
    if (position) *position = -1;
    return nullptr;
}

Word *thread_current_cell(int word) {
    Word *r = thread_running();
    return r ? r + word : nullptr;
}

// The accessors by number are called with existing numbers only.
static Word *existing(uint32_t number) {
    Word *r = thread_by_number(number);
#ifndef NDEBUG
    if (!r) sys_error(49);
#endif
    return r;
}

static void read_timeslice() {
    timeslice_read = true;
    const char16_t *v = config_value(u"TIMESLICE");
    if (!v || !*v) {
        thread_timeslice = 200;
        return;
    }
    char text[64];
    size_t n = 0;
    for (; v[n] && n < sizeof text - 1; n++) text[n] = (char)(v[n] < 128 ? v[n] : '?');
    text[n] = 0;
    thread_timeslice = (uint64_t)strtoll(text, nullptr, 10);
}

// A new record: every word after word 4 zero.
static Word *new_record() { return frame_new(0x49, TR_WORDS - 5, TR_COUNTED); }

// An empty :Hold token list: a block with the thread tag, words 3 and 4 zero.
static Word new_hold_list() { return ws_word(frame_new(0x49, 0, 0)); }

static void build_table(Word dmx) {
    LocalRoot t, rec, keep;
    roots_link(&keep, dmx);
    roots_link(&t, ws_word(frame_new(0x49, TT_WORDS - 5, 2)));
    Word pool = ws_word(token_pool_new());
    ws_ptr(t.value)[TT_POOL] = pool;
    roots_link(&rec, ws_word(new_record()));
    Word *list = frame_new(0x49, 1, 1);
    list[5] = rec.value;
    rec.value = 0;
    ws_ptr(t.value)[TT_LIST] = ws_word(list);
    ws_ptr(t.value)[TT_NEXT] = 1;
    Word *r = ws_ptr(list[5]);
    r[TR_WAIT] = WC_SESSION;
    r[TR_FLAGS] = TF_SESSION;
    r[TR_GUI] = 1;
    r[TR_HOLDS] = new_hold_list();
    Word empty = root_slot(INTERN_EMPTY_CHAR_SLOT);
    ws_add_ref(empty);
    r[TR_NAME] = empty;
    r[TR_DMX] = keep.value;
    keep.value = 0;
    roots_unlink(&rec);
    roots_unlink(&t);
    roots_unlink(&keep);
    slot_release(&root_slot(RT_THREADS));
    root_slot(RT_THREADS) = t.value;
}

void thread_table_init() {
    build_table(0);
    thread_switches = 0;
    if (!timeslice_read) read_timeslice();
}

void thread_table_rebuild() {
    Word *r = thread_running();
    if (!r) return thread_table_init();
    if (thread_count() > 1) return;
    Word dmx = r[TR_DMX];
    if (ws_is_block(dmx) && frame_subtype(ws_ptr(dmx)) == 0xD0 &&
        ws_block_words(ws_ptr(dmx)) == DMX_RECORD_WORDS)
        ws_add_ref(dmx);
    else
        dmx = 0;
    // The external context is the process's (the bridge serving the thread), not the image's:
    // the session goes on with it after the save.
    Word ext = r[TR_EXT_CONTEXT];
    build_table(dmx);
    thread_entry(0)[TR_EXT_CONTEXT] = ext;
    thread_switches = 0;
}

// ---- Accessors ----

uint32_t thread_current_tid() {
    Word *r = thread_running();
    return r ? (uint32_t)r[TR_NUMBER] : 0;
}

int32_t thread_wait_code(uint32_t number) {
    Word *r = thread_by_number(number);
    return r ? (int32_t)r[TR_WAIT] : -1;
}

int32_t thread_session_tid() {
    Word n = thread_count();
    for (Word i = 0; i < n; i++)
        if (thread_entry(i)[TR_FLAGS] & TF_SESSION) return (int32_t)thread_entry(i)[TR_NUMBER];
    // Nobody holds the mark (it was passed on to nobody): the session's own thread first, as
    // it would have kept the mark, else the first thread at the session.
    int32_t first = -1;
    for (Word i = 0; i < n; i++) {
        Word *t = thread_entry(i);
        if (t[TR_WAIT] != WC_SESSION) continue;
        if (t[TR_NUMBER] == 0) return 0;
        if (first < 0) first = (int32_t)t[TR_NUMBER];
    }
    return first;
}

void thread_mark(uint32_t number) {
    Word n = thread_count();
    for (Word i = 0; i < n; i++) thread_entry(i)[TR_FLAGS] &= ~(Word)TF_SESSION;
    if (Word *r = existing(number)) r[TR_FLAGS] |= TF_SESSION;
}

bool thread_holds_interrupts(uint32_t number) {
    Word *r = existing(number);
    return r && (r[TR_FLAGS] & TF_HOLD_INTERRUPT);
}

Word thread_set_flags(uint32_t number, Word bits, Word mask) {
    Word *r = existing(number);
    if (!r) return 0;
    Word old = r[TR_FLAGS];
    r[TR_FLAGS] = (old & ~mask) | bits;
    return old & mask;
}

Word thread_swap_ext(uint32_t number, Word context) {
    Word *r = existing(number);
    if (!r) return 0;
    Word old = r[TR_EXT_CONTEXT];
    r[TR_EXT_CONTEXT] = context;
    return old;
}

Word thread_ext_context(uint32_t number) {
    Word *r = existing(number);
    return r ? r[TR_EXT_CONTEXT] : 0;
}

void thread_set_ext_all(Word context) {
    Word n = thread_count();
    for (Word i = 0; i < n; i++) thread_entry(i)[TR_EXT_CONTEXT] = context;
}

// ---- Pointer rotation ----

static Word gcd(Word a, Word b) {
    while (b) {
        Word t = a % b;
        a = b;
        b = t;
    }
    return a;
}

void ptr_rotate(Word k, Word *array, Word n) {
    if (n <= 1) return;
    k %= n;
    if (k < 0) k += n;
    if (k == 0) return;
    Word cycles = gcd(k, n);
    for (Word c = 0; c < cycles; c++) {
        Word held = array[c];
        Word j = c;
        for (;;) {
            Word from = j + k;
            if (from >= n) from -= n;
            if (from == c) break;
            array[j] = array[from];
            j = from;
        }
        array[j] = held;
    }
}

// ---- The session mark ----

// The session goes to the first other thread that waits at it (a suspended one); the running
// thread gives the mark up in any case.
void session_mark_pass() {
    Word n = thread_count();
    if (n > 1) {
        for (Word i = 1; i < n; i++) {
            if (thread_entry(i)[TR_WAIT] != WC_SESSION) continue;
            thread_entry(i)[TR_FLAGS] |= TF_SESSION;
            break;
        }
    }
    if (Word *r = thread_running()) r[TR_FLAGS] &= ~(Word)TF_SESSION;
}
