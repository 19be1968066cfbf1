// The thread services of the development environment: texts, )TID, pausing and resuming, trace
// windows, session input, external-call flags, and the state indicator of all threads.
//
// The Threads window, the token-pool window and trace windows have no front end here: their
// refreshes and repaints are empty, and no frame carries a trace-window id unless a test gives
// it one.
#include "threads/thread_debug.h"

#include <cstdio>
#include <cstdlib>

#include "core/aplmain.h"
#include "core/dfn/dfn.h"
#include "core/parseint.h"
#include "core/si.h"
#include "display/channel.h"
#include "err.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "controls/textconv.h"
#include "names/runnow.h"
#include "names/silist.h"
#include "names/siwalk.h"
#include "threads/sync.h"
#include "threads/thread_life.h"
#include "threads/thread_table.h"
#include "gui/guiobj.h"

Word thread_debug_options;


// ---- Texts ----

Word thread_caption(uint32_t number, char16_t *buffer, Word size) {
    Word *t = thread_by_number(number);
    if (!t || size <= 20) return 0;
    char text[24];
    int n = snprintf(text, sizeof text, "Tid:%u", number);
    Word len = 0;
    for (int i = 0; i < n; i++) buffer[len++] = (char16_t)text[i];
    buffer[len] = 0;
    Word name = t[TR_NAME];
    if (ws_is_block(name) && ws_array_count(ws_ptr(name)) && ws_rank(ws_ptr(name)) <= 1) {
        // " (" name ")" and the NUL after the number.
        Word room = size - len - 3;
        if (room > 1 && gui_text_length(name, nullptr, nullptr) <= room) {
            gui_text_to_wide(name, buffer + len + 2, room);
            buffer[len] = u' ';
            buffer[len + 1] = u'(';
            len += 2;
            while (buffer[len]) len++;
            buffer[len++] = u')';
            buffer[len] = 0;
        }
    }
    return len;
}

static bool base_on_top(Word *record) {
    Word *f = thread_frames(record);
    return !f || frame_class(f) == FC_BASE;
}

const char16_t *thread_state_text(uint32_t number) {
    Word *t = thread_by_number(number);
    if (!t) return u"";
    if (t[TR_FLAGS] & TF_SESSION) return u"Session";
    if (number == 0 && base_on_top(t)) return u"(no stack)";
    return thread_wait_text((int)t[TR_WAIT]);  // the table shows ⎕ itself
}

const char16_t *thread_run_text(uint32_t number) {
    Word *t = thread_by_number(number);
    if (!t) return u"Terminated";
    return (t[TR_FLAGS] & TF_PAUSED) ? u"Paused" : u"Normal";
}

Word thread_request_text(uint32_t number, char16_t *buffer, Word size) {
    if (size < 1) return 0;
    buffer[0] = 0;
    char16_t *text = thread_tget_text(number);
    if (!text) return 0;
    Word len = 0;
    while (text[len]) len++;
    if (len > size - 1) {  // only whole tokens: cut at the comma after the last that fits
        len = size - 1;
        while (len > 0 && text[len] != u',') len--;
    }
    for (Word i = 0; i < len; i++) buffer[i] = text[i];
    buffer[len] = 0;
    free(text);
    return len;
}

Word *thread_frames(Word *record) {
    if (record == thread_running()) return pi_top_frame();
    if (ws_is_block(record[TR_FRAMES])) return ws_ptr(record[TR_FRAMES]);
    for (Word *f = pi_top_frame(); f; f = ws_ptr(f[3]))
        if (thread_is_marker(f) && ws_ptr(f[5]) == record) return ws_ptr(f[3]);
    return nullptr;
}

// ---- Switching the session ----

// Whether the thread can be switched to: the wait codes of a thread that waits in APL.
static bool switchable_code(Word code) {
    switch (code) {
    case WC_PENDING: case WC_DEFINED: case WC_DFN: case WC_SESSION: case WC_EVENTS:
    case WC_TSYNC: case WC_HOLD: case WC_DELAY: case WC_TGET: case WC_TGET_READY: return true;
    default: return false;
    }
}

// The running thread can be left when nothing but a suspension or its base is on top.
static bool can_leave() {
    Word *f = pi_top_frame();
    if (!f) return true;
    if (pi_is_dfn_frame(f)) return (f[DFN_FLAGS] & DFNF_SUSPENDED) != 0;
    int cls = frame_class(f), sub = frame_subtype(f);
    if (cls == FC_FN) return sub == FNF_SUSPENDED;
    return sub == 0 && cls == FC_BASE;
}

// "<word> <number>" as a listing line.
static void tid_line(const char *word, uint32_t number) {
    char text[64];
    int k = snprintf(text, sizeof text, "%s %u", word, number);
    char16_t wide[64];
    for (int i = 0; i < k; i++) wide[i] = (unsigned char)text[i];
    listing_put_item(nullptr, ET_CHAR16, 0, LPI_START);
    listing_put_item(wide, ET_CHAR16, k, 0);
    listing_finish();
}

int64_t thread_switch_to(uint32_t number, int print) {
    Word *target = thread_by_number(number);
    if (!target) return -1;
    uint32_t previous = thread_current_tid();
    if (number == previous) return previous;
    if (!switchable_code(target[TR_WAIT])) return -1;
    if (!can_leave()) return -1;
    if (!ws_is_block(target[TR_FRAMES]) && !thread_frames(target)) return -1;
    if (thread_debug_options & TDO_PAUSE_ON_ERROR) thread_pause_if_busy(number);
    thread_activate(number);
    thread_mark(number);
    Word *front = thread_running();
    if (front[TR_WAIT] == WC_PENDING) {
        thread_prepare_start(front);
        thread_running()[TR_FLAGS] |= TF_INTERRUPT | TF_RESTART_LINE;
        if (print) tid_line("was", previous);
        ctx_longjmp(&interp_control_point, WC_STARTING);
    }
    return previous;
}

void tid_show() { tid_line("is", thread_current_tid()); }

void tid_switch_command(uint32_t number, int print, int interrupt) {
    uint32_t previous = thread_current_tid();
    int64_t r = thread_switch_to(number, print);
    if (r < 0) {
        tid_line("Can't switch, this thread is", previous);
        return;
    }
    if (print) tid_line("was", previous);
    // A thread that waits at the session already is served as it is (there is nothing to
    // interrupt); any other is interrupted, which suspends it so that the session serves it.
    Word *front = thread_running();
    if (front[TR_WAIT] == WC_SESSION) {
        if ((uint32_t)r != number) ctx_longjmp(&interp_control_point, LA_ERROR);
        return;
    }
    if (interrupt) thread_raise_interrupt();
    ctx_longjmp(&interp_control_point, (int)front[TR_WAIT]);
}

// ---- Pausing and resuming ----

// Busy: the top of its frames is not a base frame, and it does not serve the session.
static bool busy(Word *t) { return !base_on_top(t) && !(t[TR_FLAGS] & TF_SESSION); }

bool thread_is_paused(uint32_t number) {
    Word *t = thread_by_number(number);
    return t && (t[TR_FLAGS] & TF_PAUSED);
}

int thread_toggle_pause(uint32_t number) {
    Word *t = thread_by_number(number);
    if (!t) return 0;
    if (t[TR_FLAGS] & TF_PAUSED) {
        t[TR_FLAGS] &= ~(Word)TF_PAUSED;
        return 1;
    }
    if (busy(t)) t[TR_FLAGS] |= TF_PAUSED;
    return 0;
}

void threads_pause_all(int flag) {
    Word n = thread_count();
    for (Word i = 0; i < n; i++) {
        Word *t = thread_entry(i);
        if (flag && busy(t)) t[TR_FLAGS] |= TF_PAUSED;
        else t[TR_FLAGS] &= ~(Word)TF_PAUSED;
    }
}

void thread_pause_if_busy(uint32_t other) {
    if (!(thread_debug_options & TDO_PAUSE_ON_ERROR)) return;
    Word *r = thread_running();
    if (r && busy(r)) r[TR_FLAGS] |= TF_PAUSED;
    if (Word *o = thread_by_number(other)) o[TR_FLAGS] &= ~(Word)TF_PAUSED;
}

void threads_pause_on_error() {
    Word *r = thread_running();
    if (!r) return;
    thread_mark((uint32_t)r[TR_NUMBER]);
    Word n = thread_count();
    for (Word i = 1; i < n; i++) {
        Word *t = thread_entry(i);
        if (!(t[TR_FLAGS] & (TF_INTERRUPT | TF_HOLD_INTERRUPT)) && busy(t)) t[TR_FLAGS] |= TF_PAUSED;
        else t[TR_FLAGS] &= ~(Word)TF_PAUSED;
    }
    r[TR_FLAGS] &= ~(Word)TF_PAUSED;
}

void thread_move_second(Word *record) {
    Word *list = thread_list();
    Word n = list[4];
    for (Word i = 2; i < n; i++)
        if (ws_ptr(list[5 + i]) == record) {
            Word w = list[5 + i];
            list[5 + i] = list[6];
            list[6] = w;
        }
    thread_running()[TR_FLAGS] |= TF_RESTART_LINE;
}

int threads_select(uint32_t number) {
    thread_pause_if_busy(number);
    if (thread_switch_to(number, 0) >= 0) return 1;
    if (Word *t = thread_by_number(number)) {
        t[TR_FLAGS] |= TF_INTERRUPT;
        thread_move_second(t);
    }
    return 0;
}

void threads_select_quiet(uint32_t number) {
    thread_pause_if_busy(number);
    if (Word *t = thread_by_number(number)) thread_move_second(t);
}

// A suspended function or dfn on top of the thread's frames goes on when the thread runs
// again: the main loop restarts the line (15) or the statement (16) it stopped in.
static void resume_top(Word *t) {
    Word *f = thread_frames(t);
    if (!f) return;
    if (frame_class(f) == FC_FN && frame_subtype(f) == FNF_SUSPENDED) t[TR_WAIT] = WC_DEFINED;
    else if (pi_is_dfn_frame(f) && (f[DFN_FLAGS] & DFNF_SUSPENDED)) t[TR_WAIT] = WC_DFN;
}

void thread_resume_current() {
    Word *r = thread_running();
    if (!r) return;
    Word code = r[TR_WAIT];
    resume_top(r);
    session_mark_pass();
    if (r[TR_WAIT] != code) ctx_longjmp(&interp_control_point, (int)r[TR_WAIT]);
}

void thread_resume_traced(int) {
    interp_flags[IFB_TRACE] = 0;
    thread_resume_current();
}

void threads_resume_all() {
    Word n = thread_count();
    for (Word i = 0; i < n; i++) {
        Word *t = thread_entry(i);
        t[TR_FLAGS] &= ~(Word)(TF_PAUSED | TF_SESSION);
        // The running thread goes on by its own caller (thread_resume_current).
        if (i > 0 && t[TR_WAIT] == WC_SESSION) resume_top(t);
    }
    Word *r = thread_running();
    if (!r) return;
    r[TR_FLAGS] |= TF_RESTART_LINE;
    session_mark_pass();
}

// ---- Trace windows ----

Word *si_find_traced(Word *chain, int id) {
    for (Word *f = chain; f; f = ws_ptr(f[3]))
        if (frame_window(f) == id) return f;
    return nullptr;
}

Word *threads_find_traced(int id) {
    if (Word *f = si_find_traced(pi_top_frame(), id)) return f;
    Word n = thread_count();
    for (Word i = 1; i < n; i++)
        if (Word *f = si_find_traced(ws_ptr(thread_entry(i)[TR_FRAMES]), id)) return f;
    return nullptr;
}

int traced_frame_suspended(int id) {
    Word *f = threads_find_traced(id);
    return f ? frame_is_suspended(f) : 0;
}

// The thread of a frame with that id in a chain that starts with owner's frames: frames after
// a marker belong to the thread it names. -1 when none has the id.
static int64_t chain_owner(Word *chain, Word *owner, int id) {
    for (Word *f = chain; f; f = ws_ptr(f[3])) {
        if (thread_is_marker(f)) {
            if (ws_is_block(f[5])) owner = ws_ptr(f[5]);
            continue;
        }
        if (frame_window(f) == id && owner) return (int64_t)owner[TR_NUMBER];
    }
    return -1;
}

int64_t thread_of_trace_window(int id, int64_t dflt) {
    if (id == 0) return thread_session_tid();
    int64_t k = chain_owner(pi_top_frame(), thread_running(), id);
    Word n = thread_count();
    for (Word i = 1; i < n && k < 0; i++)
        k = chain_owner(ws_ptr(thread_entry(i)[TR_FRAMES]), thread_entry(i), id);
    return k < 0 ? dflt : k;
}

int thread_traced_at_session(int id) {
    int64_t k = thread_of_trace_window(id, thread_session_tid());
    return k >= 0 && thread_wait_code((uint32_t)k) == WC_SESSION;
}

int thread_trace_window(uint32_t number) {
    Word *t = thread_by_number(number);
    Word *f = t ? thread_frames(t) : nullptr;
    if (!f) return -1;
    for (; f && !thread_is_marker(f); f = ws_ptr(f[3]))
        if (int w = frame_window(f)) return w;
    return 0;
}

// ---- Session input ----

const Word THREAD_DEBUG_GUI_QUEUE_WORD = 4;

// The GUI event queue of a thread: the live one while it runs, else its word 14.
static Word event_queue(Word *record) {
    if (record != thread_running()) return record[TR_EVENTS];
    Word g = root_slot(RT_GUI_OBJECTS);
    return ws_is_block(g) && ws_block_words(ws_ptr(g)) > THREAD_DEBUG_GUI_QUEUE_WORD ? ws_ptr(g)[THREAD_DEBUG_GUI_QUEUE_WORD] : 0;
}

// The event queue's test for a waiting thread: a queue holding an event.
static bool queue_has_event(Word queue) {
    if (!ws_is_block(queue)) return false;
    Word *q = ws_ptr(queue);
    return ws_kind(q) == BK_SIMPLE || ws_kind(q) == BK_NESTED ? ws_array_count(q) > 0 : true;
}

bool thread_has_session_input(Word *record) { return queue_has_event(event_queue(record)); }

bool thread_dq_has_events(uint32_t number) {
    Word *t = thread_by_number(number);
    Word *f = t ? thread_frames(t) : nullptr;
    return f && (f[2] & 0xFFFF) == 0x5065 && queue_has_event(event_queue(t));
}

static bool has_input_frame(Word *chain) {
    for (Word *f = chain; f; f = ws_ptr(f[3]))
        if (frame_class(f) == FC_FN && frame_subtype(f) == FNF_INPUT) return true;
    return false;
}

bool threads_any_at_session(int skip, uint32_t number) {
    Word n = thread_count();
    for (Word i = 0; i < n; i++) {
        Word *t = thread_entry(i);
        if (skip && (uint32_t)t[TR_NUMBER] == number) continue;
        if (t[TR_WAIT] == WC_SESSION) return true;
        if (i > 0 && has_input_frame(ws_ptr(t[TR_FRAMES]))) return true;
    }
    return false;
}

bool session_input_wanted(int skip, uint32_t number) {
    Word *top = pi_top_frame();
    if (top && frame_class(top) == FC_FN && frame_subtype(top) == FNF_INPUT) return true;
    Word *list = thread_list();
    if (list && list[4] > 1) return threads_any_at_session(skip, number);
    return true;
}

// ---- External-call flags ----

struct ExtFrameRow {
    Word tag;
    Word flag;
};
static const ExtFrameRow ExtFrameTable[] = {
    {0x58E5, 1}, {0x58F5, 2}, {0x5135, 4}, {0x5415, 8}, {0x5BF5, 0x20},
};

static Word chain_ext_flags(Word *chain) {
    Word flags = 0;
    for (Word *f = chain; f; f = ws_ptr(f[3]))
        for (const ExtFrameRow &r : ExtFrameTable)
            if ((f[2] & 0xFFFF) == r.tag) flags |= r.flag;
    return flags;
}

Word threads_ext_frame_flags() {
    Word flags = chain_ext_flags(pi_top_frame());
    Word n = thread_count();
    for (Word i = 1; i < n; i++) flags |= chain_ext_flags(ws_ptr(thread_entry(i)[TR_FRAMES]));
    return flags;
}

// ---- The state indicator of all threads ----

// Every thread's frames in one chain: a new marker on top naming the deepest thread, then its
// own frames down to its own marker, which names the next, and so on to thread 0's base.
static void chain_threads() {
    LocalRoot m;
    roots_link(&m, ws_word(frame_new(0x49, 1, 1)));
    thread_unlend_frames();
    Word *run = thread_running();
    run[TR_FRAMES] = reg_ctx.frame_list;
    reg_ctx.frame_list = m.value;
    Word *end = ws_ptr(m.value);
    roots_unlink(&m);
    Word deepest = thread_depths();
    for (Word depth = deepest; depth >= 0 && end; depth--) {
        for (Word i = thread_count() - 1; i >= 0 && end; i--) {
            Word *t = thread_entry(i);
            if (t[TR_MARK] != depth || t[TR_WAIT] == WC_PENDING || t[TR_WAIT] == WC_EXITING ||
                !ws_is_block(t[TR_FRAMES]))
                continue;
            end[3] = t[TR_FRAMES];
            t[TR_FRAMES] = 0;
            slot_release(&end[5]);
            ws_add_ref(ws_word(t));
            end[5] = ws_word(t);
            Word *f = ws_ptr(end[3]);
            while (ws_is_block(f[3])) f = ws_ptr(f[3]);
            end = thread_is_marker(f) ? f : nullptr;
        }
    }
}

// Takes the chain apart again: the frames after each marker go back to the thread it names.
static void unchain_threads() {
    Word top = reg_ctx.frame_list;
    reg_ctx.frame_list = 0;
    for (Word *m = ws_ptr(top); m && thread_is_marker(m) && ws_is_block(m[5]);) {
        Word *t = ws_ptr(m[5]);
        t[TR_FRAMES] = m[3];
        m[3] = 0;
        slot_release(&m[5]);
        Word *next = nullptr;
        for (Word *f = ws_ptr(t[TR_FRAMES]); f; f = ws_ptr(f[3]))
            if (thread_is_marker(f)) {
                next = f;
                break;
            }
        m = next;
    }
    slot_release(&top);
    Word *run = thread_running();
    reg_ctx.frame_list = run[TR_FRAMES];
    run[TR_FRAMES] = 0;
    Word n = thread_count();
    for (Word i = 0; i < n; i++) thread_entry(i)[TR_MARK] = 0;
    thread_lend_frames();
}

// The listing with only the entries from..to-1 written: a marker, which ends a thread's
// section, is no entry of its own and shows with the entry before it.
struct ListRange {
    void (*list)(void *);
    int64_t from, to, index;
    bool shown;
    ChannelPutCharFn put;
};
static ListRange *list_range;

static void discard_char(char32_t) {}

static void show_output(bool on) {
    ListRange *r = list_range;
    if (on == r->shown) return;
    if (on) {
        channel_put_char = r->put;
        line_pending = false;
        listing_column = 0;
    } else {
        listing_finish();
        channel_put_char = discard_char;
    }
    r->shown = on;
}

static void list_in_range(void *user) {
    ListRange *r = list_range;
    bool marker = thread_is_marker(si_cursor);
    int64_t entry = marker ? r->index - 1 : r->index;
    show_output(entry >= r->from && entry < r->to);
    int64_t before = listing_starts;
    r->list(user);
    if (!marker && listing_starts > before) r->index++;
}

// One pass of the listing; answers the entries it went through.
static int64_t list_pass(void (*list)(void *), int64_t from, int64_t to) {
    ListRange range{list, from, to, 0, true, channel_put_char};
    ListRange *outer = list_range;
    list_range = &range;
    listing_put_item(nullptr, ET_CHAR16, 0, LPI_START);
    uint32_t en = err_guarded([&] { si_each_frame(list_in_range, nullptr); });
    if (range.shown) {
        listing_finish();
    } else {
        line_pending = false;
        listing_column = 0;
    }
    channel_put_char = range.put;
    list_range = outer;
    if (en) err_raise(en, 0, 0, "thread", 0);
    return range.index;
}

bool si_list_threads(void (*list)(void *), int has_tid, uint32_t tid, int32_t count) {
    uint32_t front = thread_current_tid();
    if (has_tid && !thread_by_number(tid)) return false;
    bool switched = has_tid && tid != front;
    if (switched) thread_activate(tid);
    bool chained = !has_tid && thread_count() > 1;
    if (chained) chain_threads();
    uint32_t en = err_guarded([&] {
        if (count >= 0) {
            list_pass(list, 0, count > 0 ? count : INT64_MAX);
        } else {
            int64_t total = list_pass(list, 0, 0);
            int64_t from = total + count;
            list_pass(list, from < 0 ? 0 : from, INT64_MAX);
        }
    });
    if (chained) unchain_threads();
    if (switched) thread_activate(front);
    if (en) err_raise(en, 0, 0, "thread", 0);
    return true;
}

// A silent walk of the listing: the entries it makes, and the frame that starts entry want
// (counted from 0 at the top).
struct SiEntries {
    int64_t count, want;
    Word *target, *base;
};
static SiEntries *si_entries;

static void count_entry(void *) {
    SiEntries *e = si_entries;
    Word *f = si_cursor;
    e->base = f;
    if (thread_is_marker(f)) return;
    int64_t before = listing_starts;
    si_list_plain(nullptr);
    if (listing_starts > before && e->count++ == e->want) e->target = f;
}

static void count_entries(SiEntries *e) {
    si_entries = e;
    ChannelPutCharFn put = channel_put_char;
    channel_put_char = discard_char;
    uint32_t en = err_guarded([&] {
        si_each_frame(count_entry, nullptr);
        listing_finish();
    });
    channel_put_char = put;
    if (en) err_raise(en, 0, 0, "thread", 0);
}

int si_level_frame(int32_t n, Word **out) {
    SiEntries e{0, -1, nullptr, nullptr};
    count_entries(&e);
    int64_t cut = n >= 0 ? n : e.count + n;
    *out = nullptr;
    if (cut > e.count || cut < 0) return 2;
    if (cut == 0) return 0;
    Word *target = e.base;
    if (cut < e.count) {
        // The walk again, now knowing which entry starts what stays.
        e = SiEntries{0, cut, nullptr, nullptr};
        count_entries(&e);
        target = e.target;
    }
    if (thread_count() > 1)
        for (Word *f = pi_top_frame(); f && f != target; f = ws_ptr(f[3]))
            if (thread_is_marker(f)) return 1;
    *out = target;
    return 0;
}
