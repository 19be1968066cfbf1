// Heaps: the current and the live heap, switching between heaps, the heap of an address,
// obtaining the workspace's memory, resetting a heap, growing its top, and the statistics and
// compaction services (I-beams 2000 and 2002), and the clear workspace.
//
// Switching saves the allocator state (ws_heap and the small-integer cache bounds) into the
// current heap's record and loads the new heap's; a heap with a context of its own (4-15) also
// swaps the 129 words of the register context, the local-root chain head and the base mark with
// the live heap's. RootTable slots 82-85 belong to the workspace heap and never move.
//
// The top of a reservation is committed as it grows; when a compaction brings it down, the pages
// up to the high-water mark of the recent tops stay committed (warm), and only a mark that has
// stayed far above the top for several compactions, or a reset heap, gives them back.
//
// Routines: ws_select_heap; ws_extend_top, which grows the top short of the error path's reserve
// (ws_reserve_open, ws_reserve_refill); ws_note_top_peak, the high-water mark of recent
// compactions; ws_init_clear and ws_make_clear, the clear workspace with the interned constants of
// RootTable slot 8.
#include <cstdio>
#include <cstring>

#include "app.h"
#include "config.h"
#include "core/aplmain.h"
#include "core/standins.h"
#include "err.h"
#include "memory/intern.h"
#include "memory/memarea.h"
#include "memory/walks/wscheck.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/unicode.h"
#include "memory/util.h"
#include "memory/ws.h"
#include "names/events.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "sysfns/sysvar.h"
#include "threads/thread_table.h"
#include "wsimage/xarr.h"

static_assert(sizeof(RegContext) >= REG_CONTEXT_WORDS * 8, "the register context's own words");

static int current_heap = HEAP_WS;
static int live_heap = HEAP_WS;
uint64_t ws_load_maxws;
uint64_t ws_cycle_collections;

static const char PRODUCT_NAME[] = "Quorva APL";
static const char STATS_SOURCE[] = "memory3";  // the source name of the services' errors

int ws_current_heap() { return current_heap; }
int ws_live_heap() { return live_heap; }

static bool in_range(const void *p, const void *lo, const void *hi) {
    uintptr_t a = (uintptr_t)p;
    return a >= (uintptr_t)lo && a < (uintptr_t)hi;
}

static bool in_current_heap(const void *p) {
    return ws_heap.start && in_range(p, ws_heap.start, ws_heap.end);
}

static bool in_live_context(const void *p) { return in_range(p, &reg_ctx, &reg_ctx + 1); }

static bool on_chain(const LocalRoot *r, const void *p) {
    for (; r; r = r->next)
        if (in_range(p, r, r + 1)) return true;
    return false;
}

// ---- Switching ----

static void save_live_state(HeapState *r) {
    r->rover = ws_heap.rover;
    r->lowest_free = ws_heap.lowest_free;
    r->start = ws_heap.start;
    r->end = ws_heap.start && ws_heap.end ? ws_heap.end + 1 : nullptr;
    r->full_hook = ws_heap.full_hook;
    r->cache_lo = reg_ctx.cache_lo;
    r->cache_hi = reg_ctx.cache_hi;
}

static void load_live_state(const HeapState *r) {
    ws_census_heap_leaving();
    ws_heap.rover = r->rover;
    ws_heap.lowest_free = r->lowest_free;
    ws_heap.start = r->start;
    ws_heap.end = r->end ? r->end - 1 : nullptr;
    ws_heap.full_hook = r->full_hook;
    reg_ctx.cache_lo = r->cache_lo;
    reg_ctx.cache_hi = r->cache_hi;
    ws_census_heap_selected();
}

// The GUI registers lie past the context's own words; a saved context keeps them in its spare words.
static_assert(REG_CONTEXT_WORDS + 3 * REG_GUI_COUNT <= HSB_CONTEXT_WORDS, "room for the GUI registers");

static void context_out(HeapStateBlock *b) {
    memcpy(b->context, &reg_ctx, REG_CONTEXT_WORDS * 8);
    memcpy(b->context + REG_CONTEXT_WORDS, reg_ctx.gui_regs, sizeof reg_ctx.gui_regs);
    b->roots_head = roots_head;
    b->roots_base = roots_base;
}

static void context_in(const HeapStateBlock *b) {
    memcpy(&reg_ctx, b->context, REG_CONTEXT_WORDS * 8);
    memcpy(reg_ctx.gui_regs, b->context + REG_CONTEXT_WORDS, sizeof reg_ctx.gui_regs);
    roots_head = b->roots_head;
    roots_base = b->roots_base;
}

int ws_select_heap(int h) {
    if (current_heap < 0 || current_heap >= HEAP_COUNT || h < 0 || h >= HEAP_COUNT) sys_error(86);
    HeapState *next = HeapTable[h];
    save_live_state(HeapTable[current_heap]);
    if (next->state && h != live_heap) {
        context_out(HeapTable[live_heap]->state);
        context_in(next->state);
        live_heap = h;
    }
    load_live_state(next);
    int previous = current_heap;
    current_heap = h;
    return previous;
}

void ws_sync_heap_state() {
    if (current_heap < 0 || current_heap >= HEAP_COUNT) sys_error(86);
    save_live_state(HeapTable[current_heap]);
    if (HeapStateBlock *b = HeapTable[live_heap]->state) context_out(b);
}

// The base marks go too: they point into the same abandoned stack.
void ws_forget_saved_roots() {
    for (int h = HEAP_WS; h < HEAP_COUNT; h++) {
        HeapStateBlock *b = HeapTable[h]->state;
        b->roots_head = nullptr;
        b->roots_base = nullptr;
    }
}

// ---- The heap of an address ----

HeapState *ws_heap_record_of(const void *p) {
    for (int i = HEAP_TABLE_SIZE - 1; i >= 0; i--) {
        HeapState *r = HeapTable[i];
        if (r && i != current_heap && r->start && in_range(p, r->start, r->end)) return r;
    }
    return nullptr;
}

// p must be readable: an address in no heap is looked at as a block, for a mapped array.
int ws_heap_of(const void *p) {
    if (in_current_heap(p)) return current_heap;
    if (in_live_context(p) || on_chain(roots_head, p)) return live_heap;
    for (int i = HEAP_TABLE_SIZE - 1; i >= 0; i--) {
        const HeapState *r = HeapTable[i];
        if (!r || i == current_heap) continue;
        if (r->start && in_range(p, r->start, r->end)) return i;
        if (i != live_heap && r->state && on_chain(r->state->roots_head, p)) return i;
    }
    const Word *w = static_cast<const Word *>(p);
    if ((uintptr_t)p >= SMALL_CODE_LIMIT && ((uintptr_t)p & 7) == 0 && w[0] < 0 &&
        ws_kind(w) == BK_SIMPLE && (w[2] & TF_MAPPED))
        return HEAP_WS;
    if (xarr_area_of(p)) return HEAP_WS;  // the area of an externalised array
    return HEAP_NONE;
}

bool ws_same_heap(const void *p, const void *q) {
    if (in_live_context(p)) return in_current_heap(q);
    if (in_live_context(q)) return in_current_heap(p);
    return ws_heap_of(p) == ws_heap_of(q);
}

bool ws_is_root_location(const void *p) {
    if (in_current_heap(p) || in_live_context(p) || on_chain(roots_head, p)) return true;
    for (int i = 0; i < HEAP_TABLE_SIZE; i++) {
        const HeapState *r = HeapTable[i];
        if (!r || i == current_heap) continue;
        if (r->start && in_range(p, r->start, r->end)) return true;
        if (!r->state || i == live_heap) continue;
        if (in_range(p, r->state->context, r->state->context + REG_CONTEXT_WORDS)) return true;
        if (on_chain(r->state->roots_head, p)) return true;
    }
    return false;
}

// ---- Obtaining the workspace's memory ----

static void size_text8(char *out, size_t capacity, uint64_t bytes) {
    char16_t text[SIZE_TEXT_MAX];
    size_t n = size_text(text, bytes);
    utf8_from_utf16(out, capacity, text, n);
}

// Message boxes are text on standard error, and a question nobody can see is answered Yes, as a
// suppressed pop-up answers it.
static bool ask_smaller_workspace(uint64_t wanted, uint64_t obtained) {
    char a[SIZE_TEXT_MAX * 3], b[SIZE_TEXT_MAX * 3];
    size_text8(a, sizeof a, wanted);
    size_text8(b, sizeof b, obtained);
    fprintf(stderr,
            "There is insufficient free contiguous memory to obtain a %s workspace.\n"
            "%s can obtain a %s workspace.\n\nContinue?\n",
            a, PRODUCT_NAME, b);
    fflush(stderr);
    return true;
}

// MAXWS 0 (an embedded interpreter without a size) takes the automatic reservation's size.
Word *ws_obtain_memory() {
    HeapState *rec = HeapTable[current_heap];
    uint64_t wanted = startup_maxws;
    if (wanted == 0) {
        void *p = mem_area_create(rec, 0);
        if (p) startup_maxws = rec->reserved;
        return static_cast<Word *>(p);
    }
    uint64_t b = wanted, cut = wanted / 64;
    void *p;
    while (!(p = mem_area_create(rec, b))) {
        if (cut == 0 || b <= cut || b - cut <= 0x7FFFF) return nullptr;
        b -= cut;
    }
    if (b != wanted) {
        if (!ask_smaller_workspace(wanted, b)) {
            mem_area_release(rec);
            app_exit(1);
        }
        startup_maxws = b;
    }
    return static_cast<Word *>(p);
}

[[noreturn]] static void no_workspace_memory() {
    char a[SIZE_TEXT_MAX * 3];
    size_text8(a, sizeof a, startup_maxws);
    fprintf(stderr, "There is insufficient free contiguous memory to obtain a %s workspace.\n\n",
            a);
    fflush(stderr);
    if (err_startup_point && !err_main_started) err_jump(err_startup_point, 1);
    app_exit(1);
}

static void compact_hook(Word n) { ws_compact(n, -1); }

// Whether the word at p of the current heap can be written: a reservation must have it committed.
static bool committed_at(const Word *p) {
    const HeapState *rec = HeapTable[current_heap];
    if (rec->kind != AREA_VIRTUAL || !rec->reservation) return true;
    return (uintptr_t)(p + 1) - (uintptr_t)rec->reservation <= rec->committed;
}

void ws_reset_heap() {
    if (!ws_heap.start) {
        if (!ws_obtain_memory()) no_workspace_memory();
        ws_heap.start = HeapTable[current_heap]->start;
    }
    Word *start = ws_heap.start;
    if ((uintptr_t)start < 256) sys_error(101);
    if ((uintptr_t)start & 15) sys_error(102);
    memset(&reg_ctx, 0, REG_CONTEXT_WORDS * 8);
    memset(reg_ctx.gui_regs, 0, sizeof reg_ctx.gui_regs);
    reg_ctx.size_word = -128;
    reg_ctx.cache_lo = 0;
    reg_ctx.cache_hi = -1;
    ws_heap.rover = ws_heap.lowest_free = ws_heap.end = start;
    ws_reuse_forget();
    HeapTable[current_heap]->keep_committed = 0;  // an empty heap gives its pages back
    HeapTable[current_heap]->keep_idle = 0;
    if (current_heap == HEAP_WS) root_slot(85) = ws_word(start);
    if (current_heap == HEAP_WS || !ws_heap.full_hook) ws_heap.full_hook = compact_hook;
    // The initial top is committed now and stays committed; the heap itself starts empty, so
    // that the first allocation reaches the heap-full hook, whose compaction sizes the top.
    ws_extend_top(0, -1);
    if (!committed_at(start)) no_workspace_memory();
    ws_heap.end = start;
    start[0] = 0;
}

// ---- Growing the top ----

static uintptr_t add_sat(uintptr_t a, uint64_t b) {
    return a > UINTPTR_MAX - b ? UINTPTR_MAX : a + b;
}

static uint64_t word_bytes(Word n) {
    return (uint64_t)n > UINT64_MAX / 8 ? UINT64_MAX : (uint64_t)n * 8;
}

// Compactions in a row whose top stays below half the kept bytes before these are given back.
const int KEEP_IDLE_COMPACTIONS = 4;

// Pages under the high-water mark of the top stay committed when the top comes down, so that a
// loop which makes and drops a large array reuses warm pages instead of faulting in zeroed
// ones; the mark comes down to the current top once it has stayed well above it for several
// compactions.
void ws_note_top_peak(const Word *end) {
    HeapState *rec = HeapTable[current_heap];
    if (rec->kind != AREA_VIRTUAL || !rec->reservation) return;
    uint64_t peak = (uint64_t)((uintptr_t)(end + 1) - (uintptr_t)rec->reservation);
    if (peak >= rec->keep_committed / 2) {
        rec->keep_idle = 0;
        if (peak > rec->keep_committed) rec->keep_committed = peak;
    } else if (++rec->keep_idle >= KEEP_IDLE_COMPACTIONS) {
        rec->keep_committed = peak;
        rec->keep_idle = 0;
    }
}

// Commits the reservation to n bytes, or to the kept bytes when they are more (within the
// reservation); answers false when the system refuses.
static bool commit_top(HeapState *rec, uint64_t n) {
    uint64_t keep = rec->keep_committed < rec->reserved ? rec->keep_committed : rec->reserved;
    if (n < keep && mem_commit(rec, keep)) return true;
    return mem_commit(rec, n) != nullptr;
}

int ws_reserve_open;

// A heap smaller than the least MAXWS (the tests' own) keeps no reserve.
static uint64_t reserve_bytes(uint64_t maxws) {
    const uint64_t LEAST = (uint64_t)4 << 20, MOST = (uint64_t)16 << 20;
    return maxws < LEAST ? 0 : maxws / 32 < MOST ? maxws / 32 : MOST;
}

// The copy and session heaps are sized for what they hold: their reservation is their limit.
static uint64_t live_maxws() {
    const HeapState *rec = HeapTable[live_heap];
    if (live_heap != HEAP_WS && rec->kind == AREA_VIRTUAL && rec->reservation) return rec->reserved;
    return live_heap == HEAP_LOAD && ws_load_maxws ? ws_load_maxws : startup_maxws;
}

// The highest end the top may reach short of the size setting (MAXWS, the reservation, the
// error path's reserve kept out of reach unless it is open), or the old end when the heap
// does not grow.
static uintptr_t top_limit(HeapState *rec, uintptr_t base, uintptr_t oldend, uint64_t maxws) {
    uintptr_t lim = maxws >= 8 && base <= UINTPTR_MAX - maxws ? base + ((maxws - 8) & ~(uint64_t)7)
                                                             : oldend;
    if (live_heap == HEAP_WS && !ws_reserve_open && lim - base > reserve_bytes(maxws))
        lim -= reserve_bytes(maxws);
    bool reserved = rec->kind == AREA_VIRTUAL && rec->reservation;
    uintptr_t cap = reserved ? (uintptr_t)rec->reservation + rec->reserved - 8 : oldend;
    return lim > cap ? cap : lim;
}

// Only a reservation grows; an allocation (and a heap whose record has no memory, such as the
// tests' own) keeps the end it has.
Word ws_extend_top(Word n, Word hint) {
    if (n == 0 && hint == 0) return 0;
    Word *start = ws_heap.start, *old = ws_heap.end;
    if (!start || !old || n < 0) return 0;
    HeapState *rec = HeapTable[current_heap];
    uint64_t maxws = live_maxws();
    if (hint < 0) {
        uint64_t used = (uint64_t)n + (uint64_t)(ws_heap.rover - start);
        hint = (Word)(used < maxws / 128 ? maxws / 512 : maxws / 128);
    }
    uintptr_t base = (uintptr_t)start, oldend = (uintptr_t)old;
    uintptr_t e = add_sat(oldend, word_bytes(n)), q = add_sat(e, word_bytes(hint));
    if (live_heap == HEAP_WS) {
        uint64_t least = (uint64_t)root_slot(84), most = (uint64_t)root_slot(83);
        if (least) {
            uintptr_t m = add_sat(base, mem_round_up(least, 8));
            if (e < m) e = m;
            if (q < m) q = m;
        }
        if (most) {
            uintptr_t limit = add_sat(base, most & ~(uint64_t)7);
            if (e > limit) return 0;
            if (q > limit) q = limit;
        }
    }
    uintptr_t lim = top_limit(rec, base, oldend, maxws);
    bool reserved = rec->kind == AREA_VIRTUAL && rec->reservation;
    if (q < oldend || q > lim) {
        q = lim;
        if (e < oldend || e > lim) e = lim;
    }
    if (q < oldend) return 0;
    if (reserved) {
        uintptr_t rb = (uintptr_t)rec->reservation;
        if (!commit_top(rec, q + 8 - rb)) {
            if (!commit_top(rec, e + 8 - rb)) return 0;
            q = e;
        }
    }
    if (live_heap == HEAP_WS && q > (uintptr_t)root_slot(85)) root_slot(85) = (Word)q;
    Word added = (Word)((q - oldend) / 8);
    if (added > 0) {
        old[0] = added;
        Word *top = reinterpret_cast<Word *>(q);
        top[0] = 0;
        ws_heap.end = top;
    }
    return added;
}

// ---- Growing instead of compacting ----
//
// A compaction slides every block above the first hole; for a large block that costs more
// than the new words' first touch, and it takes back the hole a large result left, which the
// next result of that size would have filled. So a large block that no free block holds takes
// new words at the top when a compaction could not have found them without growing the top
// anyway (the heap's free words are fewer), or when the heap stays under twice its used words
// and the block; and small blocks pass over the large free blocks in the middle of the heap
// (ws_alloc_words), growing the top for themselves on the same terms. The heap grows only
// where the compaction hook would have grown it, within the same limits; once it may not, the
// compaction comes as before.

bool ws_top_grows() {
    const HeapState *rec = HeapTable[current_heap];
    return ws_heap.full_hook == compact_hook && rec->kind == AREA_VIRTUAL && rec->reservation && ws_heap.start;
}

bool ws_grow_instead(Word n, const WrapCensus &w) {
    bool large = n >= WS_LARGE_BLOCK_WORDS;
    // A costly search grows the top for any block (its holes are far apart for blocks of this
    // size), and so does a large block, dense heap or not: a dense heap's compaction walks (and
    // collects the cycles of) every one of its many blocks for a block the top can give. A
    // dense heap keeps its large free blocks for small ones; it grows for them when all but full.
    Word heap = ws_heap.end - ws_heap.start, used = heap - w.free_words, need = n - w.top_free;
    bool full = w.dense && !w.garbage && w.free_words < heap / WS_FULL_HEAP_PART;
    if (!ws_top_grows() || (!large && !w.costly && !full && (!w.spared || w.dense))) return false;
    if ((w.free_words >= n || !large) && heap + need > 2 * (used + n)) return false;
    HeapState *rec = HeapTable[current_heap];
    uintptr_t oldend = (uintptr_t)ws_heap.end;
    uintptr_t lim = top_limit(rec, (uintptr_t)ws_heap.start, oldend, live_maxws());
    if (live_heap == HEAP_WS && root_slot(83)) {  // the size limit of I-beam 2000
        uintptr_t most = add_sat((uintptr_t)ws_heap.start, (uint64_t)root_slot(83) & ~(uint64_t)7);
        if (lim > most) lim = most;
    }
    if (lim < oldend || (uint64_t)need > (lim - oldend) / 8) return false;
    // A small block's growth takes more with it: the room the rule above leaves, at least an
    // eighth of the heap and at most half of it. The search that led here walked the whole
    // heap, small blocks come many at a time, and each growth costs such a walk.
    Word room = 2 * (used + n) - heap - need, most = heap / 2;
    Word more = room < heap / 8 ? heap / 8 : room > most ? most : room;
    return ws_extend_top(need, large ? 0 : more) >= need;
}

void ws_reserve_refill() {
    if (!ws_reserve_open) return;
    uint64_t maxws = live_maxws(), reserve = reserve_bytes(maxws);
    auto fits = [&] {
        uint64_t used = (uint64_t)((uintptr_t)ws_heap.end - (uintptr_t)ws_heap.start);
        return used + reserve + 8 <= maxws;
    };
    if (!ws_heap.start || live_heap != HEAP_WS || fits()) {
        ws_reserve_open = 0;
        return;
    }
    // The top may be free space: a compaction leaves the heap ending at its last used block.
    ws_compact(0, 0);
    if (fits()) ws_reserve_open = 0;
}

// ---- Statistics (I-beam 2000) ----

struct HeapCensus {
    uint64_t used_bytes, used_blocks, free_blocks;
};

static HeapCensus heap_census() {
    HeapCensus c{};
    for (Word *p = ws_heap.start; p && p < ws_heap.end; p += ws_block_words(p)) {
        if (p[0] < 0) {
            c.used_bytes += (uint64_t)-p[0] * 8;
            c.used_blocks++;
        } else {
            c.free_blocks++;
        }
    }
    return c;
}

static uint64_t size_limit() { return root_slot(83) ? (uint64_t)root_slot(83) : startup_maxws; }
static uint64_t heap_bytes() { return (uint64_t)(ws_heap.end - ws_heap.start) * 8; }

// Code 4 runs the cycle collector's mark phase alone and takes its marks off again.
static double stat_value(int64_t code, const HeapCensus &c) {
    switch (code) {
    case 0: return (double)size_limit() - (double)c.used_bytes;
    case 1: return (double)c.used_bytes;
    case 2: return (double)ws_compactions;
    case 3: return (double)ws_cycle_collections;
    case 4: {
        Word n = cycles_mark();
        cycles_clear_marks();
        return (double)n;
    }
    case 9: return (double)c.free_blocks;
    case 10: return (double)c.used_blocks;
    case 12: return (double)((ws_heap.lowest_free - ws_heap.start) * 8);
    case 13: return (double)heap_bytes();
    case 14: return (double)((ws_ptr(root_slot(85)) - ws_heap.start) * 8);
    case 15: return (double)(uint64_t)root_slot(84);
    case 16: return (double)size_limit();
    default: return -1;
    }
}

static int64_t acc_int_item(Accessor *acc) {
    acc_next(acc);
    int64_t v;
    memcpy(&v, acc->item, sizeof v);
    return v;
}

// The accessor words of the argument registers must not outlive the service's frame.
static void drop_arg_accessors() {
    reg_ctx.regs[REG_LARG].acc = nullptr;
    reg_ctx.regs[REG_RARG].acc = nullptr;
}

[[noreturn]] static void stats_error(uint32_t number, int line, int32_t detail = 0) {
    drop_arg_accessors();
    err_raise(number, detail, 0, STATS_SOURCE, line);
}

static void stats_query(Accessor *codes) {
    Word *r = ws_alloc_array(ET_DOUBLE, codes->rank, codes->count);
    slot_release(&Rslt());
    Rslt() = ws_word(r);
    for (int i = 0; i < codes->rank; i++) r[3 + i] = codes->shape[i];
    acc_set_target(codes, &Rarg(), ET_INT64, 0);
    bool needs_census = false;
    for (int64_t i = 0; i < codes->count; i++) {
        int64_t code = acc_int_item(codes);
        needs_census |= code == 0 || code == 1 || code == 9 || code == 10;
    }
    HeapCensus c = needs_census ? heap_census() : HeapCensus{};
    acc_set_target(codes, &Rarg(), ET_INT64, 0);
    double *out = reinterpret_cast<double *>(ws_array_data(ws_ptr(Rslt())));
    for (int64_t i = 0; i < codes->count; i++) out[i] = stat_value(acc_int_item(codes), c);
}

// Codes that accept only 0, with the line of their DOMAIN ERROR.
struct StatsZeroCode {
    int64_t code;
    int line;
};
static const StatsZeroCode StatsZeroTable[] = {
    {2, 1059}, {3, 1063}, {5, 1079}, {6, 1073}, {8, 1085}, {11, 1067}, {14, 1091}, {17, 1119},
};

// Checks one (code, value) pair, or applies it once every pair has been checked.
static void stats_set_one(int64_t code, int64_t v, bool apply) {
    for (const StatsZeroCode &z : StatsZeroTable) {
        if (z.code != code) continue;
        if (v != 0) stats_error(EN_DOMAIN, z.line);
        if (!apply) return;
        if (code == 2) ws_compactions = 0;
        if (code == 3) ws_cycle_collections = 0;
        if (code == 14) root_slot(85) = ws_word(ws_heap.end);
        return;
    }
    uint64_t size = heap_bytes();
    if (code == 15) {
        if (v < 0 || (uint64_t)v > size) stats_error(EN_DOMAIN, 1101);
        if (apply) root_slot(84) = v;
    } else if (code == 16) {
        if (v != 0 && (v < 0 || (uint64_t)v < size || (uint64_t)v > startup_maxws))
            stats_error(EN_DOMAIN, 1115);
        if (apply) root_slot(83) = v;
    } else {
        stats_error(EN_DOMAIN, 1125);
    }
}

static Word empty_numeric_vector() {
    Word v = reg_ctx.shared_scalars[2];
    if ((uint64_t)v >= SMALL_CODE_LIMIT) {
        ws_add_ref(v);
        return v;
    }
    Word *p = ws_alloc_array(ET_INT8, 1, 0);
    p[2] |= TF_SQUEEZED;
    return ws_word(p);
}

static void stats_set(Accessor *codes) {
    Accessor values;
    acc_open(&values, &Larg(), 0);
    if (values.rank > 1) stats_error(EN_RANK, 1049);
    if (values.count != 1 && values.count != codes->count) stats_error(EN_LENGTH, 1050);
    for (int pass = 0; pass < 2; pass++) {
        acc_set_target(codes, &Rarg(), ET_INT64, 0);
        acc_set_target(&values, &Larg(), ET_INT64, 0);
        for (int64_t i = 0; i < codes->count; i++) {
            int64_t code = acc_int_item(codes);
            stats_set_one(code, acc_int_item(&values), pass == 1);
        }
    }
    drop_arg_accessors();
    Word r = empty_numeric_vector();
    slot_release(&Rslt());
    Rslt() = r;
}

void ws_stats() {
    Accessor codes;
    acc_open(&codes, &Rarg(), 0);
    if (codes.rank > 1) stats_error(EN_RANK, 1045);
    if ((uint64_t)Larg() >= SMALL_CODE_LIMIT) stats_set(&codes);
    else stats_query(&codes);
    drop_arg_accessors();
}

// ---- Compaction on request (I-beam 2002) ----

void ws_compact_request() {
    Accessor acc;
    acc_open(&acc, &Rarg(), 273);
    if (acc.count != 1) stats_error(EN_LENGTH, 1218, 273);
    acc_set_target(&acc, &Rarg(), ET_INT64, 273);
    int64_t b;
    memcpy(&b, acc.item, sizeof b);
    drop_arg_accessors();
    if (b < 0) stats_error(EN_DOMAIN, 1222, 273);
    Word words = b / 8 + (b % 8 != 0);
    ws_compact(0, words < 1 ? 1 : words);
    if (!interp_flags[0]) return;
    Word *r = pk_float_scalar((double)heap_bytes());
    slot_release(&Rslt());
    Rslt() = ws_word(r);
}

// ---- The clear workspace ----

static const int SYSNAME_COUNT = 26;
static const int INTERN_CONST_COUNT = 15;
static const Word SYSNAME_FLAGS = 0xF000 | (Word)1 << 27 | (Word)1 << 31;
static const Word INTERN_TREE_ROOT_TYPE = BK_SYMBOL | (Word)1 << 26;

// A new list block of kind 2 holding n entries, all empty.
static Word *new_ptr_list(int n) {
    Word *l = ws_alloc_words(3 + n);
    l[1] = 1;
    l[2] = BK_PTRLIST | (Word)n << 4;
    memset(l + 3, 0, (size_t)n * 8);
    return l;
}

static int ptr_list_count(const Word *l) { return (int)((l[2] >> 4) & 0xFFF); }

// A nested vector of n empty items.
static Word *new_empty_nested(Word n) {
    Word *v = ws_alloc_array(ET_POINTER, 1, n);
    memset(ws_array_data(v), 0, (size_t)n * 8);
    return v;
}

// System-name symbol i: the quad (the quote-quad for 12) and the name of variable i.
Word *ws_new_sysname_symbol(int i) {
    const char16_t *name = sysvar_name_by_number(i);
    if (!name) name = u"UNUSED";
    size_t len = 0;
    while (name[len]) len++;
    Word words = (Word)(len * 2 + 2) / 8 + 8;
    Word *s = ws_alloc_words(words);
    s[1] = 1;
    s[2] = BK_SYMBOL | (Word)i << 4 | SYSNAME_FLAGS;
    memset(s + 3, 0, (size_t)(words - 3) * 8);
    char16_t *t = reinterpret_cast<char16_t *>(s + 7);
    t[0] = i == 12 ? 9054 : 9109;
    memcpy(t + 1, name, len * 2);
    t[1 + len] = 0;
    return s;
}

static void build_sysnames() {
    root_slot(RT_SYSNAMES) = ws_word(new_ptr_list(SYSNAME_COUNT));
    for (int i = 0; i < SYSNAME_COUNT; i++) {
        Word *s = ws_new_sysname_symbol(i);
        ws_ptr(root_slot(RT_SYSNAMES))[3 + i] = ws_word(s);
    }
}

// An empty vector of the type, squeezed as interning leaves it.
static Word *new_empty_vector(int type) {
    Word *p = ws_alloc_array(type, 1, 0);
    p[2] |= TF_SQUEEZED;
    return p;
}

// A scalar holding the array a (counted here).
static Word *new_enclosed(Word a) {
    Word *p = ws_alloc_array(ET_POINTER, 0, 1);
    ws_add_ref(a);
    ws_array_data(p)[0] = a;
    return p;
}

// Interned constant i before interning, with one reference for the caller.
static Word *new_interned_constant(int i) {
    switch (i) {
    case 0: case 1: return pk_new_int_scalar(i);
    case 2: return new_empty_vector(ET_INT8);
    case 3: return new_empty_vector(ET_CHAR8);
    case 4: case 5: case 6: {
        Word *p = ws_alloc_array(ET_INT8, 1, 1);
        ws_array_data(p)[0] = i - 4;
        return p;
    }
    case 7: {
        Word *p = ws_alloc_array(ET_CHAR8, 0, 1);
        ws_array_data(p)[0] = ' ';
        return p;
    }
    case 8: {
        Word *ns = ns_create(nullptr);
        ns[NS_FLAGS] = NSF_NULL;
        return ns;
    }
    case 9: return new_enclosed(root_slot(INTERN_EMPTY_CHAR_SLOT));
    case 10: return new_enclosed(reg_ctx.shared_scalars[2]);
    case 11: {
        Word *p = ws_alloc_array(ET_INT8, 0, 1);
        ws_array_data(p)[0] = (uint8_t)-1;
        return p;
    }
    case 12: return pk_vector_from_str8("Quorva");
    case 13: return pk_vector_from_str8("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    default: return pk_vector_from_str8("0123456789");
    }
}

// The list in slot 8 one entry longer: a new block, the old one copied and freed.
static void append_interned(Word node) {
    Word *old = ws_ptr(root_slot(INTERN_CONST_SLOT));
    int n = ptr_list_count(old);
    LocalRoot held;
    roots_link(&held, node);
    ws_ptr(node)[1]++;
    Word *l = new_ptr_list(n + 1);
    old = ws_ptr(root_slot(INTERN_CONST_SLOT));
    memcpy(l + 3, old + 3, (size_t)n * 8);
    l[3 + n] = held.value;  // the reference added above
    ws_free_block(old);
    root_slot(INTERN_CONST_SLOT) = ws_word(l);
    roots_unlink(&held);
}

// Entries 0-3 stand behind the shared scalars and slot 9.
static void share_first_constants() {
    Word *l = ws_ptr(root_slot(INTERN_CONST_SLOT));
    for (int i = 0; i < 4; i++) {
        Word a = ws_ptr(l[3 + i])[INTERN_ARRAY];
        Word *slot = i < 3 ? &reg_ctx.shared_scalars[i] : &root_slot(INTERN_EMPTY_CHAR_SLOT);
        ws_add_ref(a);
        slot_release(slot);
        *slot = a;
    }
}

// Completes the list of interned constants in slot 8 from the count it holds: none (an empty
// slot), 4, 9, 11, 12 or 13; 15 is complete; any other count is system error 251.
void ws_build_interned_constants() {
    if ((uint64_t)root_slot(INTERN_CONST_SLOT) < SMALL_CODE_LIMIT)
        root_slot(INTERN_CONST_SLOT) = ws_word(new_ptr_list(0));
    int n = ptr_list_count(ws_ptr(root_slot(INTERN_CONST_SLOT)));
    if (n != 0 && n != 4 && n != 9 && n != 11 && n != 12 && n != 13 && n != INTERN_CONST_COUNT)
        sys_error(251);
    for (int i = n; i < INTERN_CONST_COUNT; i++) {
        LocalRoot a;
        roots_link(&a, ws_word(new_interned_constant(i)));
        Word *node = array_tree_lookup(INTERN_INSERT, ws_ptr(a.value));
        append_interned(ws_word(node));
        slot_release(&a.value);
        roots_unlink(&a);
        if (i == 3) share_first_constants();
    }
}

// Every system variable but ⎕SE takes its clear-workspace value (⎕SE comes with
// ws_make_clear, or back from the session preserved by a failed load).
static void reset_sysvars() {
    for (int n = SVN_COUNT - 1; n >= 0; n--)
        if (n != SVN_SE) sysvar_make_value(n);
}

void ws_init_clear() {
    ws_reset_heap();
    Word *symtab = symtab_new_root();
    symtab[1] = 1;
    root_slot(RT_SYMTAB) = ws_word(symtab);
    build_sysnames();
    static const int nested_slots[3][2] = {
        {RT_SESSION, SSV_ITEMS}, {RT_WSVARS, WSV_ITEMS}, {RT_SYSVARS, SVB_ITEMS}};
    for (const auto &s : nested_slots) root_slot(s[0]) = ws_word(new_empty_nested(s[1]));
    Word *h = ws_alloc_words(6);
    h[1] = 1;
    h[2] = INTERN_TREE_ROOT_TYPE;
    h[3] = h[4] = h[5] = 0;
    root_slot(INTERN_TABLE_SLOT) = ws_word(h);
    ws_build_interned_constants();
    smallint_cache_build(-128, 127);
    ns_create_root();
    Word *base = ws_alloc_words(4);
    base[1] = 1;
    base[2] = BK_RECORD;
    base[3] = reg_ctx.frame_list;
    reg_ctx.frame_list = ws_word(base);
    reset_sysvars();
    thread_table_init();
    ws_compact(0, -1);
}

// The screen-manager window has no owner yet: nothing to close.
void ws_make_clear() {
    sig_atomic_t pending = intr_pending_take();
    ws_init_clear();
    sysvar_make_value(SVN_SE);
    ws_compact(0, -1);
    if (pending) intr_pending = pending;  // one that came meanwhile stays
    evt_broadcast(7);
    ws_compactions = 0;
    ws_cycle_collections = 0;
}
