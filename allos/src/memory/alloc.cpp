// The allocator, reference counting, release, growth and copy-on-write.
//
// Allocation is first fit from a rover with no free lists; adjacent free blocks are merged
// lazily while the scan passes them. Releasing a simple array only flips its size word.
// Releasing a block with children is iterative: blocks to free wait on a list threaded
// through their reference-count words, so a deep array never recurses on the machine stack.
//
// Holds allocation (with ws_reserve_next, the reservation before work that must not fail halfway),
// the release cascade, the direct release of a counted record held once (ws_release_record, a
// returning dfn frame), freeing, growth, shrinking (ws_trim_array, vector_truncate), copy-on-write
// and process-heap memory.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "core/standins.h"
#include "err.h"
#include "memory/memarea.h"
#include "memory/regs.h"
#include "memory/util.h"
#include "memory/ws.h"
#include "memory/walks/wscheck.h"
#include "names/external/extcall.h"
#include "partners/dde.h"
#include "partners/na.h"
#include "partners/sv.h"
#include "names/extvalue.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "wsimage/mapfile.h"
#include "wsimage/xarr.h"

HeapLive ws_heap;
uint32_t ws_debug_flags;

static Word *release_list;     // blocks waiting to be walked and freed
bool ws_release_active;  // a release cascade is under way (ws.h)

static ReleaseAnswer alloc_release_record(Word *p);
static ReleaseAnswer release_indirect(Word *p);

const BlockKindInfo BlockKindInfoTable[16] = {
    {0, nullptr},                  // 0 register context (never released)
    {2, sym_release_check},        // 1 symbols are freed by their owners
    {0, nullptr},                  // 2 pointer list
    {0, nullptr},                  // 3 function body
    {0, nullptr},                  // 4 four-slot record
    {UINT64_MAX, alloc_release_record},  // 5 frames and records: the routine always decides
    {0, nullptr},                  // 6 code record
    {0, nullptr},                  // 7 nested array
    {1, na_library_release},       // 8 external object (native libraries; processors' records)
    {0, nullptr},                  // 9 function node
    {1, release_indirect},         // 10 indirect values, by subtype
    {0, nullptr},                  // 11
    {0, nullptr},                  // 12
    {0, nullptr},                  // 13
    {0, nullptr},                  // 14 raw data
    {0, nullptr},                  // 15 simple array: freed in place
};

// Subtypes 1 and 15 are held by their owners for life: a release that reaches the
// threshold means the counts are wrong.
static ReleaseAnswer release_never(Word *) { sys_error(69); }

const BlockKindInfo IndirectReleaseTable[30] = {
    {0, external_release}, {0, release_never}, {1, sv_record_release},  {0, sv_conversation_release},
    {0, nullptr}, {0, nullptr}, {0, nullptr}, {0, nullptr}, {0, nullptr}, {0, nullptr},
    {0, nullptr}, {0, nullptr}, {0, nullptr}, {0, nullptr}, {0, nullptr},
    {0, release_never},                                            // 15
    {0, nullptr}, {0, nullptr}, {0, nullptr}, {0, nullptr},
    {0, socket_release},                                           // 20
    {0, nullptr}, {0, nullptr}, {0, nullptr}, {0, nullptr}, {0, nullptr},
    {1, binding_release}, {1, xarr_release},                  // 26, 27
    {0, nullptr}, {0, nullptr},
};

bool ws_indirect_owner_held(Word sub) {
    return sub >= 0 && (size_t)sub < std::size(IndirectReleaseTable) && IndirectReleaseTable[sub].release == release_never;
}

static ReleaseAnswer release_indirect(Word *p) {
    int sub = (int)((p[2] >> 4) & 0xFFF);
    if (sub >= 30) return RELEASE_FREE;
    const BlockKindInfo &row = IndirectReleaseTable[sub];
    if ((uint64_t)p[1] > row.threshold) return RELEASE_KEEP;
    return row.release ? row.release(p) : RELEASE_FREE;
}

// Kind 5, called with the count already dropped.
static ReleaseAnswer alloc_release_record(Word *p) {
    // A namespace record decides at every count, count 0 included (it clears its weak slots).
    if (frame_class(p) == 5 && frame_subtype(p) == 0x8D) return ns_release_check(p);
    if (p[1] == 0) return RELEASE_FREE;
    if (frame_class(p) != 5) return RELEASE_KEEP;
    switch (frame_subtype(p)) {
    case 0x25:  // resource guard: only its partner's reference is left
        return p[1] == 1 ? res_guard_close(p) : RELEASE_KEEP;
    case 0x8B:  // paired record: break the pairing with its partner in word 8
        if (p[1] != 1) return RELEASE_KEEP;
        if (p[4] != 3 && (uint64_t)p[8] >= SMALL_CODE_LIMIT) {
            Word *q = ws_ptr(p[8]);
            if (q[3] == ws_word(p)) {
                p[8] = 0;
                q[3] = 0;
                p[1] = 0;
                if (--q[1] == 0) ws_free_block(q);
            }
        }
        return RELEASE_FREE;
    case 0x0F: {  // namespace reference: its space decides whether this drop freed it
        Word ns = p[3];
        if ((uint64_t)ns >= SMALL_CODE_LIMIT) {
            ws_ptr(ns)[1]++;
            ws_release(&ns);
        }
        return RELEASE_KEEP;
    }
    default:    // everything else stays with its owner
        return RELEASE_KEEP;
    }
}

// Frees a simple array in place: in a heap it becomes a free block; a mapped array outside
// every heap gives its view back.
static void free_simple(Word *p) {
    if ((p[2] & TF_MAPPED) && !ws_in_heap(p)) {
        p[0] = -p[0];
        mapped_unmap(p, 1);
        return;
    }
    ws_free_block(p);
}

// One child slot of a cascade: take the value, drop its count, and queue the block when
// that was the last reference its kind allows.
static void release_child(Word *slot, void *) {
    Word v = *slot;
    *slot = 0;
    if ((uint64_t)v < SMALL_CODE_LIMIT) return;
    Word *p = ws_ptr(v);
    int k = ws_kind(p);
    uint64_t c = (uint64_t)p[1] - 1;
    p[1] = (Word)c;
    const BlockKindInfo &info = BlockKindInfoTable[k];
    if (c > info.threshold) return;
    if (info.release && info.release(p) == RELEASE_KEEP) return;
    if (k == BK_SIMPLE) {
        free_simple(p);
        return;
    }
    p[1] = ws_word(release_list);
    release_list = p;
}

// Whether a block is a frame or record that counts its own slots (class 5 or 9: the link in
// word 3, word 4 slots from word 5 on), as dfn blocks and localisation frames do. Their walk
// is done inline below, in the walker's order, since every dfn call copies and frees one.
static bool counted_record(const Word *p) {
    if (ws_kind(p) != BK_RECORD) return false;
    Word c = (p[2] >> 12) & 15;
    return c == 5 || c == 9;
}

// release_child of a slot holding a block pointer, its usual case inline: a child that other
// holders keep (not a record: a record's routine decides at every count) only loses a count.
static inline void release_counted_slot(Word *slot) {
    Word *p = ws_ptr(*slot);
    int k = ws_kind(p);
    uint64_t c = (uint64_t)p[1] - 1;
    if (k != BK_RECORD && c > BlockKindInfoTable[k].threshold) {
        p[1] = (Word)c;
        *slot = 0;
        return;
    }
    release_child(slot, nullptr);
}

// Walks the block's children with release_child, as its kind's walker does.
static void release_children(Word *q) {
    if (counted_record(q)) {
        release_child(q + 3, nullptr);
        Word *slots = q + 5;
        for (Word i = q[4] - 1; i >= 0; i--)
            if ((uint64_t)slots[i] >= SMALL_CODE_LIMIT) release_counted_slot(slots + i);
        return;
    }
    Word holder = ws_word(q);
    KindWalkers[ws_kind(q)](release_child, &holder, 0, nullptr);
}

// Frees the blocks queued by release_child, and those their walks queue, newest first.
static void release_drain() {
    ws_release_active = true;
    while (release_list) {
        Word *q = release_list;
        release_list = ws_ptr(q[1]);
        q[1] = 0;
        release_children(q);
        ws_free_block(q);
    }
    ws_release_active = false;
}

// Whether dropping one count on the record p leaves a count its release decision
// (alloc_release_record) would only keep: a frame or record of any class but 5, or of class
// 5 with no decision of its own, holding at least two counts (namespace records and
// references decide at every count).
static inline bool record_drop_kept(const Word *p) {
    if ((uint64_t)p[1] < 2) return false;
    if (frame_class(p) != 5) return true;
    int sub = frame_subtype(p);
    return sub != 0x8D && sub != 0x0F && ((uint64_t)p[1] > 2 || (sub != 0x25 && sub != 0x8B));
}

Word ws_release_last(Word *slot) {
    Word *p = ws_ptr(*slot);
    if (ws_kind(p) == BK_SIMPLE) {
        free_simple(p);
        *slot = 0;
        return 0;
    }
    if (ws_kind(p) == BK_RECORD && record_drop_kept(p)) {
        p[1]--;
        *slot = 0;
        return 0;
    }
    release_child(slot, nullptr);
    if (ws_release_active) return 0;  // the running cascade frees what was queued
    release_drain();
    return 0;
}

void ws_release_record(Word *slot) {
    Word *p = ws_ptr(*slot);
    if (p[1] != 1 || ws_release_active || !counted_record(p) ||
        (frame_class(p) == 5 && frame_subtype(p) == 0x8D)) {
        ws_release(slot);
        return;
    }
    // What the cascade does with it: its count gone, its slots walked, the block freed,
    // then whatever the walk queued.
    *slot = 0;
    p[1] = 0;
    ws_release_active = true;
    release_children(p);
    ws_free_block(p);
    release_drain();
}

// An error unwinding out of a cascade abandons it: the blocks still queued keep count 0 and
// no holder, so the allocator's garbage rule reclaims them (and their children) later.
void ws_release_abandon() {
    while (release_list) {
        Word *q = release_list;
        release_list = ws_ptr(q[1]);
        q[1] = 0;
    }
    ws_release_active = false;
}

// The allocator cursors of the heap that holds p: the live ones for the current heap, the
// record's copies for another heap, null for memory outside every heap.
struct HeapCursors {
    Word **rover;
    Word **lowest_free;
};

static HeapCursors cursors_of(const Word *p) {
    if (ws_in_heap(p)) return {&ws_heap.rover, &ws_heap.lowest_free};
    if (HeapState *h = ws_heap_record_of(p)) return {&h->rover, &h->lowest_free};
    return {nullptr, nullptr};
}

// The free block ws_reuse_freed_next named, whose words the next small blocks take wherever
// the rover is (null: none). It stays a block's start: a free block that absorbs it takes its
// place, compaction and the heap's replacement forget it.
static Word *reuse_block;

// What the last census that grew the top (the wrapped pass of ws_alloc_words) learnt of the
// heap below the free block that then ended it, so that the next census walks only the blocks
// made since: the heap (start; null: nothing known), that free block's start (top, a block's
// start as reuse_block is: the cursors move it as they move the rover), how many words below it
// are free (those the census found, kept up as blocks there are freed and taken), and the blocks
// the census walked. A heap whose blocks stay in use (a large import, results kept) grows a part
// at a time, and each growth would otherwise walk all of it again to find nothing.
// The census's judgement that the holes below its top are too few to serve holds until as many
// words have been freed there as it found free: found is what it found, gained the words freed
// (or left free by an aligned block) below the top since.
// low is where the walks that counted the blocks began.
struct CensusBelow {
    Word *start, *top;
    Word free, blocks;
    Word found, gained;
    Word *low;
};
static CensusBelow census_below;
// census_below.top while its heap is the current one (null otherwise): the one test that
// freeing in the current heap makes.
static Word *census_live_top;
// The words the rover hands out are not counted one block at a time: census_rover_from is where
// the rover stood below the top when the count was last brought up to date (null: it stood at
// the top or above, or the census's heap is not current). The usual allocation moves the rover
// over the words it takes; whatever else moves it first counts the words passed since
// (census_rover_settle) and then starts again from where it put it (census_rover_arm).
static Word *census_rover_from;

static inline void census_rover_settle() {
    if (Word *from = census_rover_from) {
        Word *to = ws_heap.rover < census_below.top ? ws_heap.rover : census_below.top;
        if (to > from) census_below.free -= to - from;
        census_rover_from = nullptr;
    }
}

static inline void census_rover_arm() {
    census_rover_from = ws_heap.rover < census_live_top ? ws_heap.rover : nullptr;
}

static void census_set(const CensusBelow &c) {
    census_below = c;
    census_live_top = c.start && c.start == ws_heap.start ? c.top : nullptr;
    census_rover_arm();
}

void ws_census_heap_leaving() { census_rover_settle(); }

Word ws_census_free_below(const Word **top) {
    *top = census_live_top;
    if (!census_live_top) return 0;
    Word free = census_below.free;
    if (Word *from = census_rover_from) {
        Word *to = ws_heap.rover < census_below.top ? ws_heap.rover : census_below.top;
        if (to > from) free -= to - from;
    }
    return free;
}
void ws_census_heap_selected() { census_set(census_below); }

void ws_census_compacted(Word *top, Word pads, Word blocks) {
    census_set({ws_heap.start, top, pads, blocks, pads, 0, ws_heap.start});
}

void ws_reuse_forget() {
    reuse_block = nullptr;
    census_set(CensusBelow{});
}

// Words at p (in any heap) freed change what the census knew.
static inline bool census_saw(const Word *p) {
    return (uintptr_t)(p - census_below.start) < (uintptr_t)(census_below.top - census_below.start);
}
static inline void census_freed(const Word *p, Word words) {
    if (census_saw(p)) {
        census_below.free += words;
        census_below.gained += words;
    }
}
// Words of the current heap taken in place (a block that grows into the free block after it);
// those of another heap go uncounted, which only makes the census's free words more than they
// are, and a census that hopes for too much walks the heap as before.
static inline void census_taken(const Word *p, Word words) {
    if (p < census_live_top) census_below.free -= words;
}

// The block at q, taken in by the block before it (to < q) or by a block that grows into it
// (to > q: its first words are in use now), starts at to.
static void census_move(const Word *q, Word *to) {
    census_rover_settle();
    if (to < q) census_below.free -= q - to;  // those words, below it, were counted free
    census_below.top = to;
    if (census_live_top) census_live_top = to;
    census_rover_arm();
}

// When the cursors of p's heap point at q, which p absorbs, they move to to.
static inline void cursors_move(const HeapCursors &c, const Word *q, Word *to) {
    if (reuse_block == q) reuse_block = to;
    if (census_below.top == q) census_move(q, to);
    if (!c.rover) return;
    if (*c.rover == q) {
        // A rover at or above the top (nothing counted since) stays there: q is the top or lies
        // above it, and so does to.
        bool live = census_rover_from && c.rover == &ws_heap.rover;
        if (live) census_rover_settle();
        *c.rover = to;
        if (live) census_rover_arm();
    }
    if (*c.lowest_free == q) *c.lowest_free = to;
}

void ws_free_block(Word *p) {
    if (p == reinterpret_cast<Word *>(&reg_ctx)) return;
    if (ws_in_heap(p)) {
        if (p < census_live_top) {
            census_below.free -= p[0];
            census_below.gained -= p[0];
        }
        p[0] = -p[0];
        if (p < ws_heap.lowest_free) ws_heap.lowest_free = p;
        return;
    }
    HeapCursors c = cursors_of(p);
    if (c.lowest_free) {
        census_freed(p, -p[0]);
        p[0] = -p[0];
        if (p < *c.lowest_free) *c.lowest_free = p;
        return;
    }
    // Outside every heap it must lie in the area of an externalised array or be an extra
    // memory area of its own.
    if (xarr_free_block(p)) return;
    if (!memarea_free(p)) sys_error(74);
}

static void add_ref_slot(Word *slot, void *) { ws_add_ref(*slot); }

void ws_add_child_refs(Word *p) {
    if (counted_record(p)) {
        ws_add_ref(p[3]);
        const Word *slots = p + 5;
        for (Word i = p[4] - 1; i >= 0; i--) ws_add_ref(slots[i]);
        return;
    }
    Word holder = ws_word(p);
    KindWalkers[ws_kind(p)](add_ref_slot, &holder, 0, nullptr);
}

// The words the last ws_reserve_next made the next block: small blocks take them even where
// they lie in a large free block, as the reservation promises.
static Word *reserved_from, *reserved_to;

void ws_reserve_next(Word n) {
    Word *p = ws_alloc_words(n);
    ws_free_block(p);
    census_rover_settle();
    ws_heap.rover = p;
    census_rover_arm();
    reuse_block = nullptr;  // the reserved words come next
    reserved_from = p;
    reserved_to = p + n;
    if (ws_debug_countdown <= n) ws_debug_countdown = n + 1;
}

// How far below the rover a freed frame may lie to take it back: the blocks between are a few
// of the line's own, walked again at most once.
const Word REUSE_FREED_WORDS = 64;

void ws_reuse_freed(Word *p) {
    if (!ws_in_heap(p) || p[0] <= 0 || p >= ws_heap.rover || ws_heap.rover - p > REUSE_FREED_WORDS ||
        ws_heap.rover == reserved_from)
        return;
    census_rover_settle();
    ws_heap.rover = p;
    census_rover_arm();
}

void ws_reuse_freed_next(Word *p) {
    if (!ws_in_heap(p) || p[0] <= 0 || p[0] >= WS_LARGE_BLOCK_WORDS || ws_heap.rover == reserved_from) return;
    reuse_block = p;
}

const int LOW_FIRST_BLOCKS = 4096;

const Word WRAP_COSTLY_BLOCKS = 65536;
// The end of the heap when a census last found it could not grow: until the end moves, wrapped
// passes stop at their first fit again.
static Word *census_off_end;

// The pass of small blocks from the last wrap: the blocks its searches found, and the blocks
// they walked past besides (a search that takes the block it looks at first adds to the first
// count alone). A pass that walked more than POOR_PASS_BLOCKS blocks for each block it found
// (and at least WRAP_COSTLY_BLOCKS in all) served few blocks from the holes behind the top: the
// next wrap is a census to the end from its start, so that the top may grow at once rather than
// after another such pass (each of them finding about half the blocks of the one before, as
// the holes left since then get fewer).
static Word pass_passed, pass_found;
const Word POOR_PASS_BLOCKS = 4;

// The start of the heap that the last search to walk all of it found made of many small blocks
// (WrapCensus::dense), or null: there small blocks take large free blocks as any other.
static Word *dense_heap;

// The free block at p (s words) takes in the free block after it (next words); a rover that
// named that block names p now, so that a search may go on from it.
// (Only the search calls it, while the rover's words are counted one block at a time.)
static inline void absorb_next(Word *p, Word s, Word next) {
    if (ws_heap.rover == p + s) ws_heap.rover = p;
    if (reuse_block == p + s) reuse_block = p;
    if (census_below.top == p + s) census_move(p + s, p);
    p[0] = s + next;
}

// The first n words of the free block at p become a block in use (its size, word 2 and last
// word set); the rest stays free.
static inline Word *alloc_take(Word *p, Word n) {
    Word s = p[0];
    if (s > n) p[n] = s - n;
    p[0] = -n;
    p[2] = 0;
    p[n - 1] = 0;
    return p;
}

// The first steps of every allocation, which serve most blocks: a small block from the words a
// freed frame left or from the free block at the rover. Null: the search decides.
static inline __attribute__((always_inline)) Word *alloc_near(Word n) {
    // A frame's words freed a moment ago take the next small blocks, the rover left where it
    // is: the blocks made meanwhile, most of them still in use, are not walked again.
    if (Word *r = reuse_block; r && ws_in_heap(r)) {
        Word s = r[0];
        if (s >= n && s < WS_LARGE_BLOCK_WORDS) {
            reuse_block = s - n >= 3 ? r + n : nullptr;
            pass_found++;
            if (ws_heap.rover == r) ws_heap.rover = r + n;
            else if (r < census_live_top) census_below.free -= n;
            return alloc_take(r, n);
        }
        if (s <= 0) reuse_block = nullptr;  // taken meanwhile
    }
    Word *p = ws_heap.rover;
    // The usual case, the first step of the search below: a small block that the free block at
    // the rover holds (or the top one, which ends the heap).
    if (n < WS_LARGE_BLOCK_WORDS) {
        Word s = p[0];
        if (s >= n && (s < WS_LARGE_BLOCK_WORDS || p[s] == 0)) {
            pass_found++;
            ws_heap.rover = p + n;
            return alloc_take(p, n);
        }
    }
    return nullptr;
}

// alloc_near for a block that raises no error and leaves no debug countdown to run: the common
// allocation, inline in its callers, with no registers of its own to save.
static inline __attribute__((always_inline)) Word *alloc_quick(Word n) {
    if (n < 3 || (ws_debug_flags & 0x20) || (intr_pending && intr_check)) return nullptr;
    return alloc_near(n);
}

// The whole allocation: the checks, the first steps again, the search.
[[gnu::noinline]] static Word *alloc_search(Word n) {
    if (n < 3) err_raise(EN_LIMIT, 0, 0, "memory1", 1351);
    if (ws_debug_flags & 0x20) ws_debug_countdown_step(n);
    if (intr_pending && intr_check) {
        intr_check = 0;
        err_raise(EN_INTERRUPT, 0, 0, "memory1", 1376);
    }
    if (Word *q = alloc_near(n)) return q;
    Word *p = ws_heap.rover;
    census_rover_settle();
    Word freed = 0;
    bool wrapped = false;
    // A small block passes over the large free blocks below the top one while the top may grow
    // for it, keeping them for the large results that freed them (ws_grow_instead).
    bool spare = n < WS_LARGE_BLOCK_WORDS;
    // A large block is looked for from the lowest free block first, so that the block a result
    // of its size freed lately, still in the caches, is found again before the free space after
    // the rover; past LOW_FIRST_BLOCKS blocks the search goes on from the rover as for any other.
    int low_first = 0;
    if (!spare) {
        p = ws_heap.lowest_free;
        wrapped = true;
        low_first = LOW_FIRST_BLOCKS;
    }
    // The wrapped pass sees every free block (none lies below the lowest): their words, the
    // size of the last one when it ends at the top, and the blocks it walked.
    WrapCensus w{};
    // A wrapped pass that has walked WRAP_COSTLY_BLOCKS blocks goes on to the end, keeping the
    // first block that fits: the whole census decides whether the top grows instead.
    Word *fit = nullptr;
    // The costly pass began at census_below's top, taking the rest from it; judged: it is a
    // census only on the last census's judgement (the wrap was to be a first-fit search).
    bool below = false, judged = false;
    // Where the wrapped pass began.
    Word *walk_from = p;
    for (;;) {
        if (low_first && --low_first == 0) {
            p = ws_heap.rover;
            wrapped = false;
            w = WrapCensus{};
        }
        if (++w.blocks == WRAP_COSTLY_BLOCKS && wrapped && census_off_end != ws_heap.end) w.costly = true;
        Word s = p[0];
        if (s >= n && (w.costly || judged)) {
            if (!fit && (!spare || s < WS_LARGE_BLOCK_WORDS || p[s] == 0)) fit = p;
            s = -s;  // walked as a block in use below, but counted as free
        }
        if (s >= n) {
            if (!spare || s < WS_LARGE_BLOCK_WORDS) break;
            Word next = p[s];
            if (next > 0) {
                absorb_next(p, s, next);
                continue;
            }
            if (next == 0 || (p >= reserved_from && p < reserved_to) || dense_heap == ws_heap.start ||
                !ws_top_grows())
                break;
            w.spared = true;
            w.free_words += s;
            w.top_free = 0;
            p += s;
            continue;
        }
        if (s < 0 && p[0] > 0) {  // a free block the census walks past
            Word next = p[-s];
            if (next > 0) {
                absorb_next(p, -s, next);
                continue;
            }
            w.free_words -= s;
            w.top_free = -s;
            p -= s;
        } else if (s < 0) {
            w.top_free = 0;
            // A used block nobody counts and no register holds is garbage.
            if (p[1] == 0 && !reg_holds(ws_word(p))) {
                p[1] = 1;
                Word holder = ws_word(p);
                ws_release(&holder);
                freed++;
            }
            // Keep the lowest free block exact while the scan passes it, so that a wrap does
            // not walk again over the blocks that live at the bottom of the heap.
            if (p == ws_heap.lowest_free && p[0] < 0) ws_heap.lowest_free = p - s;
            p -= s;
        } else if (s > 0) {
            Word next = p[s];
            if (next > 0) {
                absorb_next(p, s, next);  // merge and look again
            } else {
                w.free_words += s;
                w.top_free = s;
                p += s;
            }
        } else if (!wrapped) {
            pass_passed += w.blocks;
            Word pass_blocks = pass_passed + pass_found;
            bool poor = pass_blocks >= WRAP_COSTLY_BLOCKS && pass_blocks > POOR_PASS_BLOCKS * pass_found;
            pass_passed = pass_found = 0;
            wrapped = true;
            w = WrapCensus{};
            w.costly = poor && census_off_end != ws_heap.end;
            p = walk_from = ws_heap.lowest_free;
            // A census to the end walks only what the last one did not see; should the top
            // not grow on what it then knows, the whole heap is walked as before. A wrap that
            // is not poor is a census too while the last census's judgement holds (the holes
            // below its top were too few to serve, and fewer words have been freed there since
            // than it found free); should the top not grow, the first-fit search it replaced
            // follows.
            bool known = census_below.start == ws_heap.start && census_below.top <= ws_heap.end &&
                         census_off_end != ws_heap.end;
            bool from_top = known && p < census_below.top;
            if (from_top && w.costly) w.blocks = census_below.blocks;
            if (known && !w.costly && census_below.gained <= census_below.found) {
                judged = true;
                // The search would have turned costly after WRAP_COSTLY_BLOCKS blocks: the pass
                // counts only the blocks the search would surely have walked. A block gone
                // below the top since the census (taken into the free block before it, or into
                // a block that grew) was free, one word at least, and so is each block between
                // the census's start and the lowest free block now.
                if (from_top) {
                    w.blocks = census_below.blocks - census_below.found - census_below.gained;
                    if (p > census_below.low) w.blocks -= p - census_below.low;
                    if (w.blocks < 0) w.blocks = 0;
                }
                w.costly = w.blocks >= WRAP_COSTLY_BLOCKS;
            }
            if (from_top && (w.costly || judged)) {
                p = census_below.top;
                w.free_words = census_below.free > 0 ? census_below.free : 0;
                below = true;
            }
        } else {
            low_first = 0;
            w.dense = w.blocks >= WS_DENSE_BLOCKS && ws_heap.end - ws_heap.start < WS_DENSE_WORDS_PER_BLOCK * w.blocks;
            dense_heap = w.dense ? ws_heap.start : nullptr;
            ws_heap.rover = ws_heap.lowest_free;
            w.garbage = freed;
            // The judged census knows nothing of the large free blocks below the top that a
            // search would pass over for a small block: it grows only where that search would.
            bool grows = !(judged && w.spared) && ws_grow_instead(n, w);
            if (grows) {
                ws_heap.rover = p - w.top_free;
                census_set({ws_heap.start, p - w.top_free, w.free_words - w.top_free, w.blocks,
                            w.free_words - w.top_free, 0, below ? census_below.low : walk_from});
            } else if (below || judged) {
                below = false;
                census_set(CensusBelow{});
                w = WrapCensus{};
                w.costly = !judged;  // a judged census falls back on the search it replaced
                judged = false;
                fit = nullptr;
                p = walk_from = ws_heap.lowest_free;
                continue;
            } else if (fit) {
                census_off_end = ws_heap.end;  // until the heap changes, first fit as before
                p = fit;
                break;
            } else if (gui_object_table_reclaim() || freed) {
                freed = 0;
            } else if (w.spared) {
                spare = false;  // the top may not grow: a large free block serves
            } else {
                ws_heap.full_hook(n);
            }
            p = walk_from = ws_heap.rover;
            w = WrapCensus{};
            fit = nullptr;
            below = judged = false;
        }
    }
    if (spare) {
        pass_passed += w.blocks - 1;
        pass_found++;
    }
    alloc_take(p, n);
    if (p < census_live_top) census_below.free -= n;
    // A large block found below the rover leaves it where it was (absorb_next moved it with the
    // blocks the search merged), so that the small blocks after it do not walk the heap again.
    if (!low_first || ws_heap.rover == p) ws_heap.rover = p + n;
    census_rover_arm();
    return p;
}

Word *ws_alloc_words(Word n) {
    if (Word *p = alloc_quick(n)) return p;
    return alloc_search(n);
}

Word *ws_alloc_aligned(Word n, int rank, int align) {
    if (align < 2) return ws_alloc_words(n);
    Word total = n + align - 1;
    Word *q = ws_alloc_words(total);
    Word pad = (align - 1) & (-(Word)((uintptr_t)q / 8) - rank - 3);
    if (pad) q[0] = pad;
    Word *p = q + pad;
    p[0] = -n;
    Word trail = total - pad - n;
    if (trail) p[n] = trail;
    if (q < census_live_top) {
        census_below.free += pad + trail;
        census_below.gained += pad + trail;
    }
    p[2] = 0;
    p[n - 1] = 0;
    return p;
}

// A few items of whole bytes (most arrays made): ws_array_words' words worked out here.
static inline bool array_of_bytes(int log2_bits, Word count) {
    return log2_bits >= 3 && count > 0 && count < ((Word)1 << 24);
}

// The header of a new array of n words at p (tw its type word).
static inline Word *array_begin(Word *p, Word n, Word tw, Word count) {
    p[1] = 1;
    p[2] = tw;
    if (n > 3) p[3] = count;
    return p;
}

[[gnu::noinline]] static Word *alloc_array_search(int type, int rank, Word count) {
    const ElementTypeInfo &info = ElementTypeInfoTable[type];
    Word n = array_of_bytes(info.log2_bits, count) ? ws_byte_array_words(info.log2_bits, rank, count)
                                                  : ws_array_words(type, rank, count);
    Word *p = array_begin(ws_alloc_aligned(n, rank, info.align), n, TypeWordTable[type][rank], count);
    if (info.flags & ETF_POINTER) memset(p + 3 + rank, 0, (size_t)(n - 3 - rank) * 8);
    return p;
}

// An array of whole bytes, neither aligned nor of pointers, that the first steps serve is
// made without a call: no registers to save, no search to set up.
Word *ws_alloc_array(int type, int rank, Word count) {
    const ElementTypeInfo &info = ElementTypeInfoTable[type];
    if (array_of_bytes(info.log2_bits, count) && info.align < 2 && !(info.flags & ETF_POINTER)) {
        Word n = ws_byte_array_words(info.log2_bits, rank, count), tw = TypeWordTable[type][rank];
        if (Word *p = alloc_quick(n)) return array_begin(p, n, tw, count);
    }
    return alloc_array_search(type, rank, count);
}

Word *ws_resize_block(Word *slot, Word k) {
    if (k < 0) err_raise(EN_LIMIT, 0, 0, "memory1", 1784);
    Word *p = ws_ptr(*slot);
    Word n = -p[0];
    if (p[1] == 1) {
        Word *q = p + n;
        if (q[0] > 0) {
            ws_coalesce_free(q);
            if (q[0] > k) {
                Word rest = q[0] - k;
                census_taken(q, k);
                cursors_move(cursors_of(p), q, q + k);
                q[k] = rest;
                memset(q, 0, (size_t)k * 8);
                p[0] = -(n + k);
                return q;
            }
        }
    }
    // Copy, in the block's own heap. An aligned array keeps its alignment in the new block.
    int align = ws_kind(p) == BK_SIMPLE ? ElementTypeInfoTable[ws_elem_type(p)].align : 1;
    int own = ws_heap_of(p), previous = -1;
    if (own < HEAP_COUNT && own != ws_current_heap()) previous = ws_select_heap(own);
    Word *np = ws_alloc_aligned(n + k, ws_rank(p), align);
    if (previous >= 0) ws_select_heap(previous);
    p = ws_ptr(*slot);  // an allocation may move blocks
    memcpy(np + 1, p + 1, (size_t)(n - 1) * 8);
    memset(np + n, 0, (size_t)k * 8);
    ws_add_child_refs(np);
    RegSlot *reg = reg_is_register_slot(slot) ? reinterpret_cast<RegSlot *>(slot) : nullptr;
    Accessor *acc = reg ? reg->acc : nullptr;
    if (reg) reg->acc = nullptr;
    ws_release(slot);
    np[1] = 1;
    *slot = ws_word(np);
    if (acc) {
        ptrdiff_t d = reinterpret_cast<uint8_t *>(np) - reinterpret_cast<uint8_t *>(p);
        acc->cursor += d;
        acc->data += d;
        reg->acc = acc;
    }
    return np + n;
}

void pk_extend_vector(Word *slot, Word k) {
    Word *p = ws_ptr(*slot);
    int type = ws_elem_type(p);
    Word len = p[3];
    Word more = ws_array_words(type, 1, len + k) - ws_array_words(type, 1, len);
    if (more > 0) ws_resize_block(slot, more);
    else ws_unshare(slot);
    ws_ptr(*slot)[3] = len + k;
}

int ws_grow_in_place(Word *p, int type, int rank, Word count) {
    if (p[1] != 1) return 0;
    Word need = ws_array_words(type, rank, count);
    Word n = -p[0];
    if (n >= need) return 1;
    Word *q = p + n;
    if (q[0] <= 0) return 0;
    ws_coalesce_free(q);
    Word k = need - n;
    if (q[0] < k) return 0;
    Word rest = q[0] - k;
    Word *r = q + k;
    if (rest) r[0] = rest;
    census_taken(q, k);
    cursors_move(cursors_of(p), q, r);
    if (type == ET_POINTER) memset(q, 0, (size_t)k * 8);
    p[0] = -need;
    return 1;
}

// Merging stops at the end marker (size 0) of p's own heap.
void ws_coalesce_free(Word *p) {
    HeapCursors c = cursors_of(p);
    Word s = p[0];
    for (Word *q = p + s; q[0] > 0; q = p + s) {
        cursors_move(c, q, p);
        s += q[0];
    }
    p[0] = s;
}

// The bytes of a simple array after its last item up to the end of its first `words` words:
// allocated for items it no longer has, they may never have been written and are cleared, so
// that nothing the heap held there before reaches a saved image.
static void clear_array_tail(Word *p, Word words) {
    uint64_t bits = (uint64_t)ws_array_count(p) << ElementTypeInfoTable[ws_elem_type(p)].log2_bits;
    uint8_t *from = reinterpret_cast<uint8_t *>(ws_array_data(p)) + (bits + 7) / 8;
    uint8_t *end = reinterpret_cast<uint8_t *>(p + words);
    if (from < end) memset(from, 0, (size_t)(end - from));
}

void ws_trim_array(Word *p) {
    int k = ws_kind(p);
    if (k != BK_NESTED && k != BK_SIMPLE) return;
    Word need = ws_array_words(ws_elem_type(p), ws_rank(p), ws_array_count(p));
    Word n = -p[0];
    if (k == BK_SIMPLE && !(p[2] & TF_MAPPED)) clear_array_tail(p, need < n ? need : n);
    if (need >= n) return;
    p[0] = -need;
    p[need] = -(n - need);
    ws_free_block(p + need);
}

void vector_truncate(Word *p, Word n) {
    p[3] = n;
    ws_trim_array(p);
}

void ws_unshare(Word *slot) {
    Word *p = ws_ptr(*slot);
    int k = ws_kind(p);
    bool mapped = k == BK_SIMPLE && (p[2] & TF_MAPPED);
    if ((uint64_t)p[1] < 2 && !mapped) return;
    Word n = -p[0];
    int align = k == BK_SIMPLE ? ElementTypeInfoTable[ws_elem_type(p)].align : 1;
    Word *np = ws_alloc_aligned(n, ws_rank(p), align);
    p = ws_ptr(*slot);
    memcpy(np + 1, p + 1, (size_t)(n - 1) * 8);
    np[1] = 1;
    // The copy counts its children before the original lets go of them: the allocation may
    // have taken the original's other holder (a compaction drops caches), and then the
    // release frees it with its children.
    if (k == BK_SIMPLE) np[2] &= ~TF_MAPPED;
    else if (k != BK_RAW) ws_add_child_refs(np);
    ws_release(slot);
    *slot = ws_word(np);
}

void *pm_alloc(size_t bytes, const char *file, int line) {
    void *p = malloc(bytes);
    if (!p && bytes) err_raise(EN_LIMIT, 3, ((uint64_t)errno << 32) | 1, file, line);
    return p;
}

void *pm_alloc_zeroed(size_t bytes) { return calloc(1, bytes); }

void *pm_realloc(void *block, size_t bytes, const char *file, int line) {
    void *p = realloc(block, bytes);
    if (!p && bytes) {
        int e = errno;
        free(block);
        err_raise(EN_LIMIT, 3, ((uint64_t)e << 32) | 1, file, line);
    }
    return p;
}

void pm_free(void *block) { free(block); }
