// :Hold tokens: the held lists, granting, the sweep, the deadlock search and )HOLDS.
//
// Waiting is thread_switch (21); a thread resumed with code 21 tries again from hold_wait,
// which reads everything from the running thread's record, since the switch may come back for
// another thread waiting with the same code. A grant continues the statement after the :Hold
// through the main loop, as every control keyword does; nothing of the caller's C frames is
// used after a switch.
#include "threads/thread_holds.h"

#include <cstring>
#include <vector>

#include "core/aplmain.h"
#include "core/ctxjmp.h"
#include "core/parse.h"
#include "core/parseint.h"
#include "err.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/util.h"
#include "names/silist.h"
#include "threads/thread_sysfns.h"
#include "threads/thread_table.h"

static const char THREAD_HOLDS_SOURCE[] = "thread";
enum HoldLine { HL_DEADLOCK = 1782, HL_NO_SWITCH = 1788 };
const int32_t DETAIL_NO_SWITCH = 28;
const Word HOLD_LIST_TAG = 0x49;
const int64_t HOLDS_TOKEN_CHARS = 256;

// ---- Tokens ----

static int char_size(int type) { return type == ET_CHAR32 ? 4 : type == ET_CHAR16 ? 2 : 1; }

static uint32_t code_at(const uint8_t *d, int type, Word i) {
    switch (type) {
    case ET_CHAR32: return reinterpret_cast<const uint32_t *>(d)[i];
    case ET_CHAR16: return reinterpret_cast<const char16_t *>(d)[i];
    default: return d[i];
    }
}

bool hold_tokens_equal(const Word *a, const Word *b) {
    Word n = ws_array_count(a);
    if (ws_array_count(b) != n) return false;
    const uint8_t *da = reinterpret_cast<const uint8_t *>(ws_array_data(const_cast<Word *>(a)));
    const uint8_t *db = reinterpret_cast<const uint8_t *>(ws_array_data(const_cast<Word *>(b)));
    int ta = ws_elem_type(a), tb = ws_elem_type(b);
    for (Word i = 0; i < n; i++)
        if (code_at(da, ta, i) != code_at(db, tb, i)) return false;
    return true;
}

// The characters of token i of the request arg: row i of a simple one (rows of n characters
// of type), else item i.
static const uint8_t *token_chars(Word arg, Word i, int type, Word n) {
    Word *p = ws_ptr(arg);
    if (ws_kind(p) == BK_SIMPLE) return reinterpret_cast<uint8_t *>(ws_array_data(p)) + i * n * char_size(type);
    return reinterpret_cast<uint8_t *>(ws_array_data(ws_ptr(ws_array_data(p)[i])));
}

// A fresh vector of token i's n characters (of type), trailing blanks removed; the request
// (held in a root) is read again after the allocation, which may move it.
static Word *token_copy(const Word *arg, Word i, int type, Word n) {
    const uint8_t *d = token_chars(*arg, i, type, n);
    Word kept = n;
    while (kept > 0 && code_at(d, type, kept - 1) == U' ') kept--;
    Word *t = ws_alloc_array(type, 1, kept);
    memcpy(ws_array_data(t), token_chars(*arg, i, type, n), (size_t)(kept * char_size(type)));
    return t;
}

Word *hold_request(Word arg) {
    LocalRoot a, r;
    roots_link(&a, arg);
    ws_add_ref(arg);
    Word *p = ws_ptr(arg);
    bool simple = ws_kind(p) == BK_SIMPLE;
    Word rows = simple ? (ws_rank(p) == 2 ? p[3] : 1) : ws_array_count(p);
    roots_link(&r, ws_word(ws_alloc_array(ET_POINTER, 1, rows)));
    Word kept = 0;
    for (Word i = 0; i < rows; i++) {
        p = ws_ptr(a.value);
        Word *src = simple ? p : ws_ptr(ws_array_data(p)[i]);
        int type = ws_elem_type(src);
        Word n = simple && ws_rank(p) == 2 ? p[4] : ws_array_count(src);
        Word *t = token_copy(&a.value, i, type, n);
        Word *data = ws_array_data(ws_ptr(r.value));
        bool seen = false;
        for (Word k = 0; k < kept && !seen; k++) seen = hold_tokens_equal(ws_ptr(data[k]), t);
        if (seen) {
            Word gone = ws_word(t);
            slot_release(&gone);
        } else {
            data[kept++] = ws_word(t);
        }
    }
    if (kept < rows) {
        // Duplicates were dropped: the unique tokens move into a vector of their own length.
        Word *exact = ws_alloc_array(ET_POINTER, 1, kept);
        Word *from = ws_ptr(r.value);
        memcpy(ws_array_data(exact), ws_array_data(from), (size_t)kept * 8);
        // Emptied of its items, not cut to length 0: an empty vector's prototype slot (its
        // first item) would still be released.
        memset(ws_array_data(from), 0, (size_t)kept * 8);
        slot_release(&r.value);
        r.value = ws_word(exact);
    }
    Word *out = ws_ptr(r.value);
    roots_unlink(&r);
    roots_unlink(&a);
    slot_release(&a.value);
    return out;
}

// ---- Held lists ----

int hold_for_each(HoldFn fn, void *state) {
    Word n = thread_count();
    for (Word i = 0; i < n; i++) {
        Word *t = thread_entry(i);
        if (!pi_is_block(t[TR_HOLDS])) continue;
        for (Word k = ws_ptr(t[TR_HOLDS])[4] - 1; k >= 0; k--) {
            Word *list = ws_ptr(thread_entry(i)[TR_HOLDS]);
            if (k >= list[4]) continue;
            if (fn(i, &list[5 + k], state)) return 1;
        }
    }
    return 0;
}

int hold_sweep_cb(Word position, Word *slot, void *) {
    if (ws_ptr(*slot)[1] != 1) return 0;
    Word *list = ws_ptr(thread_entry(position)[TR_HOLDS]);
    Word k = slot - (list + 5);
    Word gone = *slot;
    memmove(slot, slot + 1, (size_t)(list[4] - k - 1) * 8);
    list[4]--;
    list[5 + list[4]] = 0;
    slot_release(&gone);
    return 0;
}

// Whether the held token is one of the requested tokens (the request in state).
static int conflict_cb(Word, Word *slot, void *state) {
    Word *req = ws_ptr(*static_cast<Word *>(state));
    for (Word j = 0; j < ws_array_count(req); j++)
        if (hold_tokens_equal(ws_ptr(*slot), ws_ptr(ws_array_data(req)[j]))) return 1;
    return 0;
}

// The request's tokens join the running thread's held list (counted).
static void hold_take(LocalRoot *request) {
    Word *me = thread_running();
    Word have = ws_ptr(me[TR_HOLDS])[4];
    Word k = ws_array_count(ws_ptr(request->value));
    Word *list = frame_new(HOLD_LIST_TAG, have + k, have + k);
    me = thread_running();
    Word *old = ws_ptr(me[TR_HOLDS]);
    memcpy(list + 5, old + 5, (size_t)have * 8);
    old[4] = 0;
    Word *req = ws_ptr(request->value);
    for (Word j = 0; j < k; j++) {
        list[5 + have + j] = ws_array_data(req)[j];
        ws_add_ref(list[5 + have + j]);
    }
    slot_release(&me[TR_HOLDS]);
    me[TR_HOLDS] = ws_word(list);
}

// One attempt: the sweep, then the request taken when no thread holds any of its tokens.
static bool hold_try(Word request) {
    hold_for_each(hold_sweep_cb, nullptr);
    LocalRoot r;
    roots_link(&r, ws_counted(request));  // a root counts for its value, as every slot does
    bool free = !hold_for_each(conflict_cb, &r.value);
    if (free) hold_take(&r);
    slot_release(&r.value);
    roots_unlink(&r);
    return free;
}

[[noreturn]] static void deadlock() {
    Word *me = thread_running();
    slot_release(&me[TR_TGET]);
    me[TR_WAIT] = WC_DEFINED;
    err_raise(EN_DEADLOCK, 0, 0, THREAD_HOLDS_SOURCE, HL_DEADLOCK);
}

// ---- The deadlock search ----

namespace {
struct WaitGraph {
    Word threads, tokens;
    std::vector<uint8_t> edge;  // threads × tokens: 1 holds, 2 requests
    std::vector<uint8_t> on_path;
    std::vector<std::vector<Word>> syncs;  // by thread: the threads that wait for it in ⎕TSYNC
    uint8_t at(Word t, Word k) const { return edge[(size_t)(t * tokens + k)]; }
};
}  // namespace

// Depth-first from node (threads first, then tokens); true when it meets its own path.
static bool graph_cycle(WaitGraph &g, Word node) {
    if (g.on_path[(size_t)node]) return true;
    g.on_path[(size_t)node] = 1;
    bool found = false;
    if (node < g.threads) {
        for (Word k = 0; k < g.tokens && !found; k++)
            if (g.at(node, k) == 1) found = graph_cycle(g, g.threads + k);
        for (Word w : g.syncs[(size_t)node])
            if (!found) found = graph_cycle(g, w);
    } else {
        Word k = node - g.threads;
        for (Word t = 0; t < g.threads && !found; t++)
            if (g.at(t, k) == 2) found = graph_cycle(g, t);
    }
    g.on_path[(size_t)node] = 0;
    return found;
}

bool hold_has_deadlock(const int32_t *tsync_numbers, Word tsync_count) {
    WaitGraph g;
    g.threads = thread_count();
    std::vector<Word *> held;  // every held token, numbered across threads in table order
    std::vector<Word> owner;
    for (Word i = 0; i < g.threads; i++) {
        Word *list = ws_ptr(thread_entry(i)[TR_HOLDS]);
        for (Word k = 0; list && k < list[4]; k++) {
            held.push_back(ws_ptr(list[5 + k]));
            owner.push_back(i);
        }
    }
    g.tokens = (Word)held.size();
    if (!g.tokens) return false;  // every cycle passes a held token
    g.edge.assign((size_t)(g.threads * g.tokens), 0);
    g.on_path.assign((size_t)(g.threads + g.tokens), 0);
    // A thread that waits in ⎕TSYNC for another waits on it as on a token it holds.
    g.syncs.assign((size_t)g.threads, {});
    for (Word t = 0; t < g.threads; t++) {
        Word w = thread_entry(t)[TR_WAITERS];
        for (Word j = 0; w && j < ws_array_count(ws_ptr(w)); j++) {
            Word *waiter = ws_ptr(ws_array_data(ws_ptr(w))[j]);
            Word pos = -1;
            if (waiter[TR_WAIT] == WC_TSYNC && thread_by_number((uint32_t)waiter[TR_NUMBER], &pos) && pos >= 0)
                g.syncs[(size_t)t].push_back(pos);
        }
    }
    for (Word j = 0; j < tsync_count; j++) {
        Word pos = -1;
        if (thread_by_number((uint32_t)tsync_numbers[j], &pos) && pos > 0) g.syncs[(size_t)pos].push_back(0);
    }
    for (Word k = 0; k < g.tokens; k++) g.edge[(size_t)(owner[(size_t)k] * g.tokens + k)] = 1;
    for (Word t = 0; t < g.threads; t++) {
        Word *r = thread_entry(t);
        if (r[TR_WAIT] != WC_HOLD || !pi_is_block(r[TR_TGET])) continue;
        Word *req = ws_ptr(r[TR_TGET]);
        for (Word k = 0; k < g.tokens; k++)
            for (Word j = 0; j < ws_array_count(req); j++) {
                if (!hold_tokens_equal(held[(size_t)k], ws_ptr(ws_array_data(req)[j]))) continue;
                uint8_t &e = g.edge[(size_t)(t * g.tokens + k)];
                if (e == 1) return true;  // it asks for a token it holds itself
                e = 2;
            }
    }
    for (Word node = g.threads + g.tokens - 1; node >= 0; node--)
        if (graph_cycle(g, node)) return true;
    return false;
}

// ---- Acquiring ----

void hold_wait() {
    for (;;) {
        Word *me = thread_running();
        if (hold_try(me[TR_TGET])) {
            me = thread_running();
            slot_release(&me[TR_TGET]);
            me[TR_WAIT] = WC_DEFINED;
            ctx_longjmp(&interp_control_point, LA_NEXT_TOKEN);
        }
        if (thread_count() < 2 || hold_has_deadlock()) deadlock();
        if (thread_interrupt_pending()) {
            slot_release(&thread_running()[TR_TGET]);
            thread_raise_interrupt();
        }
        thread_switch_drop_fn(WC_HOLD);
    }
}

int hold_acquire(int wait, Word request) {
    if (thread_no_switch_mark()) err_raise(EN_DOMAIN, DETAIL_NO_SWITCH, 0, THREAD_HOLDS_SOURCE, HL_NO_SWITCH);
    if (hold_try(request)) return 1;
    if (!wait) return 0;
    if (thread_count() < 2) err_raise(EN_DEADLOCK, 0, 0, THREAD_HOLDS_SOURCE, HL_DEADLOCK);
    // The request joins the wait graph at once: a cycle that this request closes is reported
    // now, by this thread, since the others may never try again. The search also reports a
    // cycle among the others.
    Word *me = thread_running();
    ws_add_ref(request);
    slot_release(&me[TR_TGET]);
    me[TR_TGET] = request;
    me[TR_WAIT] = WC_HOLD;
    if (hold_has_deadlock()) deadlock();
    slot_release(&Larg());
    thread_switch_drop_fn(WC_HOLD);
    hold_wait();
}

bool hold_may_go_on(Word *record) {
    Word request = record[TR_TGET];
    if (!pi_is_block(request)) return true;
    hold_for_each(hold_sweep_cb, nullptr);
    return !hold_for_each(conflict_cb, &request);
}

void hold_end(bool may_switch) {
    hold_for_each(hold_sweep_cb, nullptr);
    if (may_switch && thread_count() > 1) thread_switch_drop_fn(WC_END_HOLD);
}

// ---- )HOLDS ----

static void list_number(Word number) {
    char16_t text[24];
    size_t n = int32_to_wstr(text, (int32_t)number);
    listing_put_item(text, ET_CHAR16, (int64_t)n, LPI_PAD_BEFORE);
}

int holds_list_cb(Word position, Word *slot, void *) {
    Word *token = ws_ptr(*slot);
    int64_t n = ws_array_count(token);
    if (n > HOLDS_TOKEN_CHARS) n = HOLDS_TOKEN_CHARS;
    char32_t text[HOLDS_TOKEN_CHARS + 1];
    const uint8_t *d = reinterpret_cast<const uint8_t *>(ws_array_data(token));
    for (int64_t i = 0; i < n; i++) text[i] = code_at(d, ws_elem_type(token), i);
    text[n] = U':';
    listing_put_item(text, ET_CHAR32, n + 1, LPI_START);
    list_number(thread_entry(position)[TR_NUMBER]);
    for (Word t = 0; t < thread_count(); t++) {
        Word *r = thread_entry(t);
        if (r[TR_WAIT] != WC_HOLD || !pi_is_block(r[TR_TGET])) continue;
        Word *req = ws_ptr(r[TR_TGET]);
        for (Word j = 0; j < ws_array_count(req); j++)
            if (hold_tokens_equal(token, ws_ptr(ws_array_data(req)[j]))) {
                list_number(r[TR_NUMBER]);
                break;
            }
    }
    return 0;
}

void holds_list() {
    if (!thread_list()) return;
    hold_for_each(hold_sweep_cb, nullptr);
    hold_for_each(holds_list_cb, nullptr);
    listing_finish();
}
