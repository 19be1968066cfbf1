// The validation walk of a heap image, run once after the read and before any pointer of the
// image is followed or moved.
//
// Plan: one pass over the blocks checks that their size words tile the image exactly and notes
// the start of every used block in a bitmap; a second pass checks each used block's layout
// fields against its size (rank, shape and size of arrays, symbol names, counts of records and
// code blocks, the line tables of token blocks), then lets the kind's walker name its pointer slots: each slot must lie inside
// the block, and each value of 512 or more must be the start of a used block of the image.
// The register context installed from the image is walked the same way. Finally no block's
// reference count may be lower than the number of slots found referring to it, and every
// symbol table must be a tree whose in-order walk ends at its root, every slot naming a table
// must lead to a table's root, no array may hold a block its owner keeps for life, and the tree
// of interned arrays must be a tree.
//
// The load's form (ws_validate_image_moving) moves each slot to the heap's start once the slot
// is found sound, so that no relocation walk follows, and lists the functions the pass after the
// slots meets for the load's check of their tokens.
//
// The walkers read fixed words up to word 23 of a block and loop over counts taken from the
// block; the counts are bounded here before a walker runs, and the reader leaves 64 committed
// words after the image, so no read leaves the heap's memory whatever the image holds.
//
// Speed: a load of a large workspace pays for this walk, so it touches each block a few times
// only: the tiling pass, the slot pass, and one pass after it for the reference counts, the
// links of symbol entries and interned nodes and the roots of the symbol tables (whose walks
// then visit only the entries). A large image's slot pass and the pass after it run in segments
// on the worker pool (below). A slot's target is counted by block number, the used starts
// before it in the bitmap: the routines that count once per slot or per 64 words come twice,
// as written and compiled for the POPCNT instruction (the _popcnt forms), and the processor's
// feature words choose (the portable form counts through the compiler's library call).
//
// Routines: ws_validate_image; ws_validate_parallel_words, the slot pass of a large image in
// segments on the worker pool; ws_validate_image_moving, which relocates the slots as it checks
// them and lists the functions for the load's token check.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "core/defn.h"
#include "core/dfn/dfn.h"
#include "core/tokens/tokcheck.h"
#include "kernels/cpuid.h"
#include "memory/bits.h"
#include "memory/intern.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/ws.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "oo/classes.h"
#include "scalar/parallel.h"
#include "wsimage/image.h"

namespace {

struct LateScans;

struct Census {
    Word *start;        // the image in the heap
    Word words;         // its words, the end word not counted
    uint64_t base;      // the address its pointers are relative to
    uint64_t *used;     // bit i: a used block starts at word i
    uint32_t *before;   // used blocks before each 64-word group of the bitmap
    uint32_t *refs;     // slots found referring to each used block, by block number
    const Word *lo, *hi;  // where the slots of the block being walked may lie
    int null_outside;
    int ok;
    // The extra areas of the image, each checked as a census of its own. A slot of the heap may
    // lead to a used block of any area; a slot of an area (own_area >= 0) only into that area,
    // or to a namespace of the heap flagged as the null object (an externalised array holding
    // ⎕NULL refers to the workspace's own).
    Census *areas;
    int n_areas;
    int own_area;
    Census *heap;  // an area's: the heap's census
    bool items;    // the block being walked is a nested array
    SlotFn check;  // check_slot or check_slot_popcnt
    const Word *null_flagged;  // a space flagged as the null object, and how many are
    int64_t null_count;
    // While the heap's slot pass runs in parts on the worker pool: the counts are taken with
    // atomic steps, and long runs (doubles, the items of a nested array) are noted for a pass
    // after it.
    bool shared;
    LateScans *late;
    // The heap's census of a validation that moves the pointers as it goes: each slot found
    // sound is moved by shift (the image's new start less its base) once checked.
    Word shift;
};

#define VALIDATE_INLINE __attribute__((always_inline)) inline
#define VALIDATE_POPCNT __attribute__((target("popcnt")))

// A slot found referring to a block: its count up by one, stopping at the top. Parts of the slot
// pass running at once share the counts.
VALIDATE_INLINE void count_ref(const Census *c, uint32_t &r) {
    if (!c->shared) {
        if (r != UINT32_MAX) r++;
        return;
    }
    uint32_t old = __atomic_load_n(&r, __ATOMIC_RELAXED);
    while (old != UINT32_MAX && !__atomic_compare_exchange_n(&r, &old, old + 1, true, __ATOMIC_RELAXED, __ATOMIC_RELAXED)) {
    }
}

VALIDATE_INLINE bool is_used_start(const Census *c, uint64_t i) { return (c->used[i / 64] >> (i % 64)) & 1; }

VALIDATE_INLINE uint64_t block_number(const Census *c, uint64_t i) {
    uint64_t below = c->used[i / 64] & ((i % 64) ? ~0ull >> (64 - i % 64) : 0);
    return c->before[i / 64] + (uint64_t)__builtin_popcountll(below);
}

// Counts a slot of an area that leads into the heap image h: 1 when v is the start of a used
// namespace record flagged as the null object there, else 0.
int count_null_target(Census *h, uint64_t v) {
    if (!h || v < h->base || (v - h->base) % 8 || (v - h->base) / 8 >= (uint64_t)h->words) return 0;
    uint64_t w = (v - h->base) / 8;
    if (!is_used_start(h, w)) return 0;
    const Word *p = h->start + w;
    if (-p[0] < NS_RECORD_WORDS || (p[2] & 0xFFFF) != NS_RECORD_TYPE || !(p[NS_FLAGS] & NSF_NULL)) return 0;
    uint32_t &r = h->refs[block_number(h, w)];
    if (r != UINT32_MAX) r++;
    return 1;
}

// The block a validated pointer of the image leads to.
Word *entry_at(const Census *c, Word v) { return c->start + ((uint64_t)v - c->base) / 8; }

// Whether a validated pointer leads into the heap rather than into an extra area.
bool in_heap_image(const Census *c, Word v) {
    return (uint64_t)v >= c->base && ((uint64_t)v - c->base) / 8 < (uint64_t)c->words;
}

bool is_name_entry(const Census *c, Word v) {
    if ((uint64_t)v < (uint64_t)SMALL_CODE_LIMIT || !in_heap_image(c, v)) return false;
    const Word *e = entry_at(c, v);
    return ws_kind(e) == BK_SYMBOL && -e[0] > 6;
}

// The slots that name a symbol table (the current table, each space's table) lead to a table's
// root entry: lookups and the switch between spaces take what they find there for one, and its
// counts for a table's.
bool is_table_root(const Census *c, Word v) { return is_name_entry(c, v) && entry_at(c, v)[SYM_RIGHT] == 0; }

VALIDATE_INLINE void check_slot_body(Word *slot, void *ctx) {
    Census *c = static_cast<Census *>(ctx);
    if (slot < c->lo || slot >= c->hi) {
        c->ok = 0;
        return;
    }
    uint64_t v = (uint64_t)*slot;
    if (v < (uint64_t)SMALL_CODE_LIMIT) return;
    uint64_t off = v - c->base;
    if (v < c->base || off / 8 >= (uint64_t)c->words) {
        for (int i = 0; c->own_area < 0 && i < c->n_areas; i++) {
            Census *a = &c->areas[i];
            if (v >= a->base && (v - a->base) / 8 < (uint64_t)a->words) {
                uint64_t w = (v - a->base) / 8;
                if ((v - a->base) % 8 || !is_used_start(a, w)) c->ok = 0;
                else if (a->refs[block_number(a, w)] != UINT32_MAX) a->refs[block_number(a, w)]++;
                return;
            }
        }
        if (c->own_area >= 0 && count_null_target(c->heap, v)) return;
        if (c->null_outside) *slot = 0;
        else c->ok = 0;
        return;
    }
    if (off % 8) {
        c->ok = 0;
        return;
    }
    if (!is_used_start(c, off / 8)) {
        c->ok = 0;
        return;
    }
    // An array's items are released with it, so none is a block its owner holds for life (a
    // shadow record, subtype 15). The type word of any used block lies in the image or the
    // slack after it.
    const Word *target = c->start + off / 8;
    if (c->items && ws_kind(target) == BK_INDIRECT && ws_indirect_owner_held((target[2] >> 4) & 0xFFF)) c->ok = 0;
    count_ref(c, c->refs[block_number(c, off / 8)]);
    if (c->shift) *slot = (Word)(v + (uint64_t)c->shift);
}

void check_slot(Word *slot, void *ctx) { check_slot_body(slot, ctx); }
VALIDATE_POPCNT void check_slot_popcnt(Word *slot, void *ctx) { check_slot_body(slot, ctx); }

// The item count of an array's shape, or -1 when it cannot fit n words (at most 64 items a
// word). A multiplication checked for overflow, not a division per axis: the walk meets every
// array of the image.
Word validate_shape_count(const Word *p, int rank, Word n) {
    Word count = 1;
    for (int i = 0; i < rank; i++) {
        Word d = p[3 + i];
        if (d < 0 || __builtin_mul_overflow(count, d, &count) || count > n * 64) return -1;
    }
    return count;
}

// Doubles from which the scan for NaN and infinity is split over the worker pool: enough that
// waking the threads costs little beside reading the memory.
const Word VALIDATE_POOL_DOUBLES = (Word)1 << 20;

// A part of the scan: a run of doubles; a number that is not finite sets the job's flag.
void finite_part(ParJob *job) {
    if (!pk_items_finite(job->left_ptr, ET_DOUBLE, job->count))
        static_cast<std::atomic<bool> *>(job->param)->store(true, std::memory_order_relaxed);
}

// Nested arrays from which the slot pass in parts leaves the items to a pass of their own.
const Word VALIDATE_POOL_ITEMS = (Word)1 << 16;

// Long runs met by the slot pass while it runs in parts on the pool (whose parts cannot hand
// work to the pool themselves), the doubles of a simple array or the items of a nested one:
// noted, and split over the pool once the pass is over. Each run fills a block of at least
// VALIDATE_POOL_ITEMS words, so room for words / that + 1 is enough.
struct LateRun {
    const Word *data;
    Word count;
    Word *block;  // a nested array's block, null for doubles
};
struct LateScans {
    LateRun *runs;
    Word room;
    std::atomic<Word> n;
};

// A job of the pool over count items of bits each from items: body gets its parts of them and
// param.
void pool_run(ParBody body, const void *items, int64_t bits, int64_t count, void *param) {
    ParJob job{};
    job.body = body;
    job.left_ptr = job.right_ptr = job.result_ptr = const_cast<void *>(items);
    job.left_bits = job.right_bits = job.result_bits = bits;
    job.count = count;
    job.param = param;
    par_run(&job);
}

// Whether a run of doubles holds only finite numbers, the run split over the worker pool.
bool doubles_finite_pooled(const Word *data, Word doubles) {
    std::atomic<bool> bad{false};
    pool_run(finite_part, data, 64, doubles, &bad);
    return !bad.load(std::memory_order_relaxed);
}

// The items of a simple array, whose count fits its block, are all finite numbers. Only
// floating-point types are read; a long run of doubles (complex items are two) is scanned by
// the worker pool, or noted in late for a scan after the pass.
bool items_finite(const Word *p, int type, Word count, LateScans *late) {
    if (type != ET_DOUBLE && type != ET_COMPLEX && type != ET_DEC128) return true;
    const Word *data = p + 3 + ws_rank(p);
    Word doubles = type == ET_COMPLEX ? 2 * count : count;
    if (type == ET_DEC128 || doubles < VALIDATE_POOL_DOUBLES) return pk_items_finite(data, type, count);
    if (!late) return doubles_finite_pooled(data, doubles);
    Word k = late->n.fetch_add(1, std::memory_order_relaxed);
    if (k >= late->room) return pk_items_finite(data, ET_DOUBLE, doubles);
    late->runs[k] = {data, doubles, nullptr};
    return true;
}

// An array's block fits its shape exactly; in an extra area (roomy) it may be longer, as a
// simple array squeezed there keeps its block.
VALIDATE_INLINE bool array_ok(const Word *p, Word n, bool roomy = false, LateScans *late = nullptr) {
    int kind = ws_kind(p), type = ws_elem_type(p), rank = ws_rank(p);
    if (3 + rank > n || type >= ET_COUNT || type == ET_RATIONAL) return false;
    if ((kind == BK_NESTED) != (type == ET_POINTER)) return false;
    if (p[2] & TF_MAPPED) return false;
    Word count = validate_shape_count(p, rank, n);
    if (count < 0) return false;
    Word need = ws_array_words(type, rank, count);
    if (roomy && kind == BK_SIMPLE ? need > n : need != n) return false;
    return kind != BK_SIMPLE || items_finite(p, type, count, late);
}

// The name of a symbol ends inside it (6-word blocks are nodes of the interned-array tree).
bool symbol_ok(const Word *p, Word n) {
    if (n == 6) return true;
    Word first = (p[2] & SYMF_OWNED) ? 7 : 6;
    if (first >= n) return false;
    const uint8_t *b = reinterpret_cast<const uint8_t *>(p + first);
    size_t bytes = (size_t)(n - first) * 8;
    if (p[2] & SYMF_WIDE) {
        for (size_t i = 0; i + 1 < bytes; i += 2)
            if (!b[i] && !b[i + 1]) return true;
        return false;
    }
    return memchr(b, 0, bytes) != nullptr;
}

// The counts a walker loops over, bounded by the block (its slot checks do the rest).
bool layout_ok(const Word *p, Word n) {
    if (n < 3) return false;
    switch (ws_kind(p)) {
    case BK_REGCTX: return false;
    case BK_SYMBOL: return symbol_ok(p, n);
    case BK_RECORD: {
        int cls = (int)((p[2] >> 12) & 15), sub = (int)((p[2] >> 4) & 0xFF);
        // The fixed words the walker of the class reads (a dfn block's code reads all 30, an
        // older one with fewer slots is made again after the load).
        if ((p[2] & 0xFFFF) == 0x5145)
            return n >= 5 && p[4] >= 0 && p[4] <= 15 && n >= (p[4] == 15 ? 30 : 5 + p[4] + 10);
        if (cls == 4 || cls == 5 || cls == 9) return n >= 5 && p[4] >= 0 && p[4] <= n;
        if (cls == 2) return n >= 8;
        if (cls == 3)
            return n >= 13 && (((p[2] >> 28) & 15) == 0 || n >= 24) &&
                   (!(sub == 5 || sub == 6 || sub == 8 || sub == 9) || n >= 20);
        if (cls == 7) return n >= 5;
        if (cls == 8) return n >= 14;
        return n >= 4;
    }
    case BK_CODE:
        if (((p[2] >> 20) & 15) == 1 && ((p[2] >> 24) & 15) == 1)
            return n >= 9 && p[8] >= 0 && 9 + p[8] <= n;
        if (((p[2] >> 20) & 15) == 1 && ((p[2] >> 24) & 15) == 2) return n >= 10;
        return true;
    case BK_NESTED:
    case BK_SIMPLE: return array_ok(p, n);
    case BK_PAIRS: return ((p[2] >> 8) & 0xFF) != 6 || (n >= 4 && p[3] >= 0 && p[3] <= n);
    // Code that meets an indirect value dispatches on its subtype; the release table has a row
    // for every subtype ever made, and code elsewhere has none for a higher one.
    case BK_INDIRECT: return (size_t)((p[2] >> 4) & 0xFFF) < std::size(IndirectReleaseTable);
    case BK_RAW: return tok_line_table_ok(p, n);
    case BK_TAGGED: return ws_tagged_words(p) <= n;
    default: return true;
    }
}

// Pass 1: the blocks tile the image; their starts into the bitmap. Answers the used blocks.
int64_t tile(Census *c) {
    int64_t used = 0;
    Word i = 0;
    while (i < c->words) {
        Word s = c->start[i];
        if (s == 0 || s == INT64_MIN) return -1;
        Word n = s < 0 ? -s : s;
        if (n > c->words - i) return -1;
        if (s < 0) {
            c->used[i / 64] |= 1ull << (i % 64);
            used++;
        }
        i += n;
    }
    return used;
}

// The slot pass. Arrays, most of any image, are checked here without the kind's walker: a
// simple array has no slots, a nested one its items (the prototype when empty).
VALIDATE_INLINE void walk_blocks_body(Census *c, Word from, Word to) {
    for (Word i = from; i < to && c->ok;) {
        Word *p = c->start + i;
        Word n = p[0] < 0 ? -p[0] : p[0];
        if (p[0] < 0) {
            int kind = ws_kind(p);
            bool array = kind == BK_SIMPLE || kind == BK_NESTED;
            bool fits = array ? array_ok(p, n, c->own_area >= 0, c->late) : c->own_area < 0 && layout_ok(p, n);
            if (!fits) {
                c->ok = 0;
                break;
            }
            c->lo = p + 3;
            c->hi = p + n;
            c->items = kind == BK_NESTED;
            if (array) {
                // A nested array's block fits its items exactly (array_ok): they run to its end.
                Word *d = p + 3 + ws_rank(p);
                if (kind == BK_NESTED && c->late && c->hi - d >= VALIDATE_POOL_ITEMS) {
                    Word k = c->late->n.fetch_add(1, std::memory_order_relaxed);
                    if (k < c->late->room) {
                        c->late->runs[k] = {d, c->hi - d, p};
                        d = p + n;
                    }
                }
                if (kind == BK_NESTED)
                    for (; d < c->hi; d++) check_slot_body(d, c);
                i += n;
                continue;
            }
            // A space's table leads to a table's root entry. Looked at before the walker checks
            // (and may move) the slot: a value that leads to no used block is refused by the
            // walker whatever the look found.
            if ((p[2] & 0xFFFF) == NS_RECORD_TYPE && n >= NS_RECORD_WORDS && p[NS_TABLE] &&
                !is_table_root(c, p[NS_TABLE]))
                c->ok = 0;
            // So does a class level's: code in an instance runs with it as the current table.
            if ((p[2] & 0xFFFF) == CLASS_LEVEL_TYPE && n >= CLASS_LEVEL_WORDS && p[CL_TABLE] &&
                !is_table_root(c, p[CL_TABLE]))
                c->ok = 0;
            if (!c->ok) break;
            Word holder = ws_word(p);
            KindWalkers[kind](c->check, &holder, 0, c);
            if ((p[2] & 0xFFFF) == NS_RECORD_TYPE && n >= NS_RECORD_WORDS && (p[NS_FLAGS] & NSF_NULL)) {
                c->null_flagged = p;
                c->null_count++;
            }
        }
        i += n;
    }
}
void walk_blocks(Census *c, Word from, Word to) { walk_blocks_body(c, from, to); }
VALIDATE_POPCNT void walk_blocks_popcnt(Census *c, Word from, Word to) { walk_blocks_body(c, from, to); }

// ---- The slot pass in parts ----
//
// A large heap image's slot pass is cut into segments at block starts, each with about as
// many used blocks, and the segments are walked by the worker pool. Each part walks with a
// census of its own (the block being walked, its verdict, the spaces flagged as the null
// object) over the shared bitmap and counts; counts are taken with atomic steps. The parts write
// nothing of the image but the slots of their own blocks (when the pass moves them), so
// whichever part meets a fault, and in whatever order, the image is refused as the pass in one
// piece refuses it; the counts, the tables and the null flag are checked after the pass as
// before, the links pass over the same segments when there are some. Long runs (the doubles of a simple array, the items of a nested
// one) are noted by the parts and split over the pool once all parts are done, so that one
// large array does not hold the pass up. An aplcore's pass (which writes slots) and an image
// with extra areas are walked in one piece.

// Segments of the pass in parts, at most.
const int VALIDATE_SEGMENTS = 256;

// The segments: segment j holds the blocks that start from bounds[j] to bounds[j + 1], its first
// used block numbered firsts[j].
struct Segments {
    int n;
    Word bounds[VALIDATE_SEGMENTS + 1];
    uint64_t firsts[VALIDATE_SEGMENTS + 1];
};

struct SlotPass {
    Census *c;
    bool popcnt;
    std::atomic<bool> bad;
    std::atomic<int64_t> null_count;
    std::atomic<const Word *> null_flagged;
};

// A part: segments [0, count) of the bounds it is given (each segment from its bound to the next).
void slot_part(ParJob *job) {
    SlotPass *sp = static_cast<SlotPass *>(job->param);
    const Word *bounds = static_cast<const Word *>(job->left_ptr);
    Census part = *sp->c;
    part.ok = 1;
    part.null_flagged = nullptr;
    part.null_count = 0;
    for (int64_t k = 0; k < job->count && part.ok && !sp->bad.load(std::memory_order_relaxed); k++)
        (sp->popcnt ? walk_blocks_popcnt : walk_blocks)(&part, bounds[k], bounds[k + 1]);
    if (!part.ok) sp->bad.store(true, std::memory_order_relaxed);
    if (part.null_count) {
        sp->null_count.fetch_add(part.null_count, std::memory_order_relaxed);
        sp->null_flagged.store(part.null_flagged, std::memory_order_relaxed);
    }
}

// The runs the slot pass left, cut into pieces of VALIDATE_PIECE items or doubles that one job
// of the pool shares out: piece k is run runs[k].run from item runs[k].first on.
const Word VALIDATE_PIECE = (Word)1 << 16;

struct LatePiece {
    Word run, first;
};

struct LatePass {
    Census *c;
    const LateRun *runs;
    std::atomic<bool> bad;
};

VALIDATE_INLINE void late_part_body(ParJob *job) {
    LatePass *lp = static_cast<LatePass *>(job->param);
    const LatePiece *pieces = static_cast<const LatePiece *>(job->left_ptr);
    Census part = *lp->c;
    part.ok = 1;
    part.items = true;
    for (int64_t k = 0; k < job->count && part.ok && !lp->bad.load(std::memory_order_relaxed); k++) {
        const LateRun &r = lp->runs[pieces[k].run];
        Word first = pieces[k].first, n = r.count - first < VALIDATE_PIECE ? r.count - first : VALIDATE_PIECE;
        if (!r.block) {
            if (!pk_items_finite(r.data + first, ET_DOUBLE, n)) part.ok = 0;
            continue;
        }
        part.lo = r.block + 3;
        part.hi = r.block - r.block[0];
        Word *d = const_cast<Word *>(r.data) + first;
        for (Word i = 0; i < n && part.ok; i++) check_slot_body(d + i, &part);
    }
    if (!part.ok) lp->bad.store(true, std::memory_order_relaxed);
}
void late_part(ParJob *job) { late_part_body(job); }
VALIDATE_POPCNT void late_part_popcnt(ParJob *job) { late_part_body(job); }

// The runs the slot pass left, in pieces over the pool: false when one is not sound or memory
// for the pieces is short.
bool late_runs_ok(Census *c, const LateRun *runs, Word n, bool popcnt) {
    Word count = 0;
    for (Word k = 0; k < n; k++) count += (runs[k].count + VALIDATE_PIECE - 1) / VALIDATE_PIECE;
    if (!count) return true;
    LatePiece *pieces = static_cast<LatePiece *>(pm_alloc_zeroed((size_t)count * sizeof(LatePiece)));
    if (!pieces) return false;
    Word at = 0;
    for (Word k = 0; k < n; k++)
        for (Word first = 0; first < runs[k].count; first += VALIDATE_PIECE) pieces[at++] = {k, first};
    LatePass lp{};
    lp.c = c;
    lp.runs = runs;
    pool_run(popcnt ? late_part_popcnt : late_part, pieces, 128, count, &lp);
    pm_free(pieces);
    return !lp.bad.load(std::memory_order_relaxed);
}

// The word where used block t (from 0, below the used blocks) starts.
Word used_block_start(const Census *c, size_t groups, uint64_t t) {
    size_t lo = 0, hi = groups - 1;  // the last group whose count before is at most t
    while (lo < hi) {
        size_t mid = (lo + hi + 1) / 2;
        if (c->before[mid] <= t) lo = mid;
        else hi = mid - 1;
    }
    uint64_t bits = c->used[lo];
    for (uint64_t r = t - c->before[lo]; r; r--) bits &= bits - 1;
    return (Word)(lo * 64 + (size_t)__builtin_ctzll(bits));
}

}  // namespace

Word ws_validate_parallel_words = (Word)1 << 20;

namespace {

// The image of census c (used blocks, at least 2) cut into segments of about as many used blocks.
void segments_cut(const Census *c, uint64_t used, Segments *sg) {
    int n = used < (uint64_t)VALIDATE_SEGMENTS ? (int)used : VALIDATE_SEGMENTS;
    size_t groups = (size_t)c->words / 64 + 1;
    sg->n = n;
    sg->bounds[0] = 0;
    sg->firsts[0] = 0;
    for (int j = 1; j < n; j++) {
        sg->firsts[j] = used * (uint64_t)j / (uint64_t)n;
        sg->bounds[j] = used_block_start(c, groups, sg->firsts[j]);
    }
    sg->bounds[n] = c->words;
    sg->firsts[n] = used;
}

// The slot pass of the heap's census c in parts on the pool over the segments: false when memory
// for the noted runs is short (the pass then runs in one piece), else true with c->ok its verdict.
bool walk_blocks_in_parts(Census *c, const Segments *sg, bool popcnt) {
    int segments = sg->n;
    const Word *bounds = sg->bounds;
    LateScans late{};
    late.room = c->words / VALIDATE_POOL_ITEMS + 1;
    late.runs = static_cast<LateRun *>(pm_alloc_zeroed((size_t)late.room * sizeof(LateRun)));
    if (!late.runs) return false;
    SlotPass sp{};
    sp.c = c;
    sp.popcnt = popcnt;
    c->shared = true;
    c->late = &late;
    pool_run(slot_part, bounds, 64, segments, &sp);
    c->late = nullptr;
    c->ok = !sp.bad.load(std::memory_order_relaxed);
    c->null_count = sp.null_count.load(std::memory_order_relaxed);
    c->null_flagged = sp.null_flagged.load(std::memory_order_relaxed);
    Word runs = late.n.load(std::memory_order_relaxed);
    if (c->ok && !late_runs_ok(c, late.runs, runs < late.room ? runs : late.room, popcnt)) c->ok = 0;
    c->shared = false;
    pm_free(late.runs);
    return true;
}

// The used block a validated slot value leads to in the heap's image, or null.
const Word *used_block(const Census *c, Word v) {
    if ((uint64_t)v < (uint64_t)SMALL_CODE_LIMIT || !in_heap_image(c, v) || ((uint64_t)v - c->base) % 8) return nullptr;
    return is_used_start(c, ((uint64_t)v - c->base) / 8) ? entry_at(c, v) : nullptr;
}

// Only the image's null object (the value of item 8 of the interned constants, as
// ns_null_object finds it) is flagged as the null object: a copy puts the target's null object
// in place of any space so flagged, and a name of a space would then hold what is no space.
bool null_flag_sound(const Census *c) {
    if (!c->null_count) return true;
    const Word *list = used_block(c, root_slot(INTERN_CONST_SLOT));
    if (c->null_count > 1 || !list || ((list[2] >> 4) & 0xFFF) <= 8 || -list[0] < 3 + 9) return false;
    const Word *node = used_block(c, list[3 + 8]);
    return node && -node[0] > INTERN_ARRAY && used_block(c, node[INTERN_ARRAY]) == c->null_flagged;
}

// The register context's slots; local roots and accessors are not part of an image.
void validate_walk_context(Census *c) {
    Word *ctx = reinterpret_cast<Word *>(&reg_ctx);
    LocalRoot *head = roots_head;
    roots_head = nullptr;
    c->lo = ctx + 3;
    c->hi = &reg_ctx.gui_regs[REG_GUI_COUNT - 1].value + 1;  // the GUI registers: empty after a load
    c->items = false;
    Word holder = ws_word(ctx);
    KindWalkers[BK_REGCTX](c->check, &holder, 0, c);
    roots_head = head;
    // A register's position lies inside its value; the value is followed only once every slot
    // of the context is known to lead to a used block.
    if (!c->ok) return;
    // Where the slots were moved, each register's position inside its value moves with it, and
    // from here on the image's pointers are read at its new start.
    if (c->shift) {
        for (int i = 0; i < REG_ALL; i++) {
            RegSlot &r = reg_slot(i);
            if ((uint64_t)r.value >= (uint64_t)SMALL_CODE_LIMIT && (uint64_t)r.pos >= (uint64_t)SMALL_CODE_LIMIT)
                r.pos += c->shift;
        }
        c->base += (uint64_t)c->shift;
        c->shift = 0;
    }
    for (const RegSlot &r : reg_ctx.regs) {
        if ((uint64_t)r.value < (uint64_t)SMALL_CODE_LIMIT || (uint64_t)r.pos < (uint64_t)SMALL_CODE_LIMIT)
            continue;
        const Census *in = c;
        for (int i = 0; i < c->n_areas; i++)
            if ((uint64_t)r.value >= c->areas[i].base &&
                ((uint64_t)r.value - c->areas[i].base) / 8 < (uint64_t)c->areas[i].words)
                in = &c->areas[i];
        const Word *p = in->start + ((uint64_t)r.value - in->base) / 8;
        uint64_t lo = (uint64_t)r.value, hi = lo + (uint64_t)-p[0] * 8;
        if ((uint64_t)r.pos < lo || (uint64_t)r.pos > hi) c->ok = 0;
    }
}

const uint64_t VALIDATE_COUNT_MAX = (uint64_t)1 << 48;

// The weak-reference table (RootTable slot 64, a record whose slots the walk counted) names its
// spaces without counting them: its slots are taken off the references found.
void uncount_weak_targets(Census *c) {
    uint64_t v = (uint64_t)root_slot(RT_WEAK_TABLE);
    if (v < (uint64_t)SMALL_CODE_LIMIT || v < c->base || (v - c->base) / 8 >= (uint64_t)c->words) return;
    const Word *t = c->start + (v - c->base) / 8;
    if (ws_kind(t) != BK_RECORD || frame_class(t) != 5) return;
    // A damaged count stops at the image's end.
    uint64_t room = (uint64_t)c->words - (uint64_t)(t - c->start);
    for (Word i = 0; 5 + (uint64_t)i < room && i < t[4]; i++) {
        uint64_t s = (uint64_t)t[5 + i];
        if (s < (uint64_t)SMALL_CODE_LIMIT || s < c->base || (s - c->base) / 8 >= (uint64_t)c->words) continue;
        uint32_t &r = c->refs[block_number(c, (s - c->base) / 8)];
        if (r != UINT32_MAX && r > 0) r--;
    }
}

// A block's count covers the slots found referring to it. No count comes near the top bits
// (the collector's marks), so the workspace check's sums over them cannot overflow.
VALIDATE_INLINE bool count_covers(const Census *c, const Word *p, uint64_t k) {
    return (uint64_t)p[1] >= c->refs[k] && (uint64_t)p[1] <= VALIDATE_COUNT_MAX;
}

bool counts_cover_refs(const Census *c) {
    uint64_t k = 0;
    for (Word i = 0; i < c->words;) {
        const Word *p = c->start + i;
        if (p[0] < 0 && !count_covers(c, p, k++)) return false;
        i += p[0] < 0 ? -p[0] : p[0];
    }
    return true;
}

// ---- Symbol tables ----
//
// Each space's names are a threaded tree under a root entry (right link 0): left links and
// right links without the thread flag lead to children, a thread leads to the in-order
// successor, and the last entry threads back to the root. Lookups and walks follow these
// links without checks, so each table must be a tree whose in-order walk ends at its root:
// every link leads to a name entry, no entry is the child of two, and the walks of all the
// tables together visit no entry twice and take no more steps than there are entries.
//
// ---- The interned-array tree ----
//
// Its nodes (6-word kind-1 blocks) and the holder link by words 3 and 4 with no thread; its
// walks follow them without checks. Every link must lead to a node and no node may be linked
// twice (the holder's link to the root counts), so that no walk from the root meets a loop.

VALIDATE_INLINE uint64_t entry_number(const Census *c, Word v) { return block_number(c, ((uint64_t)v - c->base) / 8); }

bool is_intern_node(const Census *c, Word v) {
    if ((uint64_t)v < (uint64_t)SMALL_CODE_LIMIT || !in_heap_image(c, v)) return false;
    const Word *e = entry_at(c, v);
    return ws_kind(e) == BK_SYMBOL && e[0] == -6;
}

// What the pass after the slots gathers for the table walks.
struct LinkPass {
    uint8_t *linked;  // by block number: links found leading to the name entry or interned node
    Word **roots;     // the tables' root entries, in address order
    size_t n_roots, roots_room;
    int64_t entries;  // name entries
    WsFunctionList *functions;  // where the functions are noted, or null
    size_t functions_room;
    bool shared;  // parts of the pass run at once: the links are marked with atomic steps
};

// Marks a link found leading to block number n: answers the marks it had.
VALIDATE_INLINE uint8_t link_mark(LinkPass *lp, uint64_t n) {
    return lp->shared ? __atomic_fetch_add(&lp->linked[n], 1, __ATOMIC_RELAXED) : lp->linked[n]++;
}

// Item v at the end of a list grown by doubling: false when memory is short.
template <class T> bool list_push(T *&items, size_t &n, size_t &room, T v) {
    if (n == room) {
        size_t more = room ? 2 * room : 64;
        T *grown = static_cast<T *>(realloc(items, more * sizeof(T)));
        if (!grown) return false;
        items = grown;
        room = more;
    }
    items[n++] = v;
    return true;
}

// The links of a symbol block: a name entry's children, an interned node's.
VALIDATE_INLINE bool symbol_links_ok(const Census *c, LinkPass *lp, Word *e) {
    if (e[0] == -6) {
        // A node marked out of the tree keeps no links (its release relies on that).
        if ((uint64_t)e[5] >= (uint64_t)SMALL_CODE_LIMIT && intern_balance(e) == INTERN_OUT && (e[3] || e[4]))
            return false;
        for (Word link : {e[3], e[4]})
            if (link && (!is_intern_node(c, link) || link_mark(lp, entry_number(c, link)))) return false;
        return true;
    }
    lp->entries++;
    bool thread = (e[2] & SYMF_THREAD) != 0;
    if (e[SYM_RIGHT] == 0 && (thread || !list_push(lp->roots, lp->n_roots, lp->roots_room, e))) return false;
    for (Word link : {e[SYM_LEFT], thread ? (Word)0 : e[SYM_RIGHT]})
        if (link && (!is_name_entry(c, link) || link_mark(lp, entry_number(c, link)))) return false;
    return !thread || is_name_entry(c, e[SYM_RIGHT]);
}

// The pass after the slots over the heap's image: every count covers its references, and the
// links of symbol entries and interned nodes lead to blocks of their kind, none linked twice.
// Over the blocks that start from from to to, the first used one numbered k.
VALIDATE_INLINE bool links_pass_body(Census *c, LinkPass *lp, Word from, Word to, uint64_t k) {
    for (Word i = from; i < to;) {
        Word *p = c->start + i;
        Word s = p[0];
        if (s >= 0) {
            i += s;
            continue;
        }
        if (!count_covers(c, p, k++)) return false;
        if (ws_kind(p) == BK_SYMBOL && -s >= 6 && !symbol_links_ok(c, lp, p)) return false;
        if (lp->functions && ws_is_function_block(p)) {
            WsFunctionList *f = lp->functions;
            size_t n = (size_t)f->count;
            if (!list_push(f->at, n, lp->functions_room, i)) return false;
            f->count = (Word)n;
        }
        i -= s;
    }
    return true;
}
bool links_pass(Census *c, LinkPass *lp, Word from, Word to, uint64_t k) {
    return links_pass_body(c, lp, from, to, k);
}
VALIDATE_POPCNT bool links_pass_popcnt(Census *c, LinkPass *lp, Word from, Word to, uint64_t k) {
    return links_pass_body(c, lp, from, to, k);
}

// The links pass in parts over the segments the slot pass used: each segment gathers its own
// roots, entries and functions, the marks of links are shared; the segments' lists are joined in
// address order after.
struct LinksJob {
    Census *c;
    const Segments *sg;
    LinkPass *segs;
    bool popcnt;
    std::atomic<bool> bad;
};

void links_part(ParJob *job) {
    LinksJob *lj = static_cast<LinksJob *>(job->param);
    const Word *b = static_cast<const Word *>(job->left_ptr);
    for (int64_t k = 0; k < job->count && !lj->bad.load(std::memory_order_relaxed); k++) {
        size_t j = (size_t)(b + k - lj->sg->bounds);
        Word from = lj->sg->bounds[j], to = lj->sg->bounds[j + 1];
        bool ok = lj->popcnt ? links_pass_popcnt(lj->c, &lj->segs[j], from, to, lj->sg->firsts[j])
                             : links_pass(lj->c, &lj->segs[j], from, to, lj->sg->firsts[j]);
        if (!ok) lj->bad.store(true, std::memory_order_relaxed);
    }
}

bool links_in_parts(Census *c, LinkPass *lp, const Segments *sg, bool popcnt) {
    LinkPass *segs = static_cast<LinkPass *>(pm_alloc_zeroed((size_t)sg->n * sizeof(LinkPass)));
    WsFunctionList *fns = static_cast<WsFunctionList *>(pm_alloc_zeroed((size_t)sg->n * sizeof(WsFunctionList)));
    bool ok = segs && fns;
    for (int j = 0; ok && j < sg->n; j++) {
        segs[j].linked = lp->linked;
        segs[j].shared = true;
        segs[j].functions = lp->functions ? &fns[j] : nullptr;
    }
    if (ok) {
        LinksJob lj{};
        lj.c = c;
        lj.sg = sg;
        lj.segs = segs;
        lj.popcnt = popcnt;
        pool_run(links_part, sg->bounds, 64, sg->n, &lj);
        ok = !lj.bad.load(std::memory_order_relaxed);
    }
    for (int j = 0; segs && fns && j < sg->n; j++) {
        lp->entries += segs[j].entries;
        for (size_t r = 0; ok && r < segs[j].n_roots; r++)
            ok = list_push(lp->roots, lp->n_roots, lp->roots_room, segs[j].roots[r]);
        if (lp->functions)
            for (Word f = 0; ok && f < fns[j].count; f++) {
                size_t n = (size_t)lp->functions->count;
                ok = list_push(lp->functions->at, n, lp->functions_room, fns[j].at[f]);
                lp->functions->count = (Word)n;
            }
        free(segs[j].roots);
        free(fns[j].at);
    }
    pm_free(segs);
    pm_free(fns);
    return ok;
}

struct TreeWalk {
    Census *c;
    uint8_t *seen;    // by block number: visited by a walk
    int64_t budget;   // steps left
};

// The leftmost entry under e, or null when the descent leaves the entries or the budget.
Word *walk_leftmost(TreeWalk &w, Word *e) {
    while (e[SYM_LEFT]) {
        if (--w.budget < 0 || !is_name_entry(w.c, e[SYM_LEFT])) return nullptr;
        e = entry_at(w.c, e[SYM_LEFT]);
    }
    return e;
}

bool walk_table(TreeWalk &w, Word *root) {
    Word root_word = (Word)w.c->base + (root - w.c->start) * 8;
    for (Word *p = walk_leftmost(w, root); p; ) {
        if (p == root) return true;
        uint8_t &seen = w.seen[block_number(w.c, (uint64_t)(p - w.c->start))];
        if (seen || --w.budget < 0 || !is_name_entry(w.c, p[SYM_RIGHT])) return false;
        seen = 1;
        Word *r = entry_at(w.c, p[SYM_RIGHT]);
        if (p[SYM_RIGHT] == root_word) return (p[2] & SYMF_THREAD) != 0;
        p = (p[2] & SYMF_THREAD) ? r : walk_leftmost(w, r);
    }
    return false;
}

// The heap's counts, symbol tables and interned tree (areas hold arrays only).
bool heap_links_ok(Census *c, uint64_t used, bool popcnt, WsFunctionList *functions, const Segments *sg) {
    LinkPass lp{};
    lp.functions = functions;
    lp.linked = static_cast<uint8_t *>(pm_alloc_zeroed((size_t)used + 1));
    bool ok = lp.linked && (sg ? links_in_parts(c, &lp, sg, popcnt)
                               : popcnt ? links_pass_popcnt(c, &lp, 0, c->words, 0) : links_pass(c, &lp, 0, c->words, 0));
    // The walks reuse the links' array as the entries seen.
    if (ok) memset(lp.linked, 0, (size_t)used + 1);
    TreeWalk w{c, lp.linked, 2 * lp.entries + 2};
    for (size_t r = 0; ok && r < lp.n_roots; r++) ok = walk_table(w, lp.roots[r]);
    free(lp.roots);
    pm_free(lp.linked);
    return ok;
}

}  // namespace

bool ws_image_layout_ok(const Word *p, Word n) { return layout_ok(p, n); }

namespace {

// The used blocks before each group of the bitmap.
VALIDATE_INLINE void count_before_body(Census *c, size_t groups) {
    uint32_t sum = 0;
    for (size_t g = 0; g < groups; g++) {
        c->before[g] = sum;
        sum += (uint32_t)__builtin_popcountll(c->used[g]);
    }
}
void count_before(Census *c, size_t groups) { count_before_body(c, groups); }
VALIDATE_POPCNT void count_before_popcnt(Census *c, size_t groups) { count_before_body(c, groups); }

// The census of one run of blocks: its bitmap of block starts and a count per used block.
// Answers the used blocks, or -1 when the blocks do not tile it or memory is short.
int64_t census_open(Census *c, Word *start, Word words, uint64_t base, bool popcnt) {
    c->check = popcnt ? check_slot_popcnt : check_slot;
    c->start = start;
    c->words = words;
    c->base = base;
    c->ok = 1;
    size_t groups = (size_t)words / 64 + 1;
    c->used = static_cast<uint64_t *>(pm_alloc_zeroed(groups * 8));
    c->before = static_cast<uint32_t *>(pm_alloc_zeroed(groups * 4));
    if (!c->used || !c->before) return -1;
    int64_t used = tile(c);
    if (used < 0) return -1;
    if (c->check == check_slot_popcnt) count_before_popcnt(c, groups);
    else count_before(c, groups);
    c->refs = static_cast<uint32_t *>(pm_alloc_zeroed(((size_t)used + 1) * 4));
    return c->refs ? used : -1;
}

void census_close(Census *c) {
    pm_free(c->refs);
    pm_free(c->used);
    pm_free(c->before);
}

}  // namespace

namespace {

// The validation; shift, when not 0, moves the heap image's pointers as they are found sound
// (only for an image without areas whose outside pointers are refused).
int validate_image(Word *start, Word words, Word base, int null_outside, const WsAreaImage *areas, int n_areas,
                   Word shift, WsFunctionList *functions = nullptr) {
    if (words < 0 || (uint64_t)base < (uint64_t)SMALL_CODE_LIMIT || n_areas < 0) return 0;
    Census *ac = n_areas ? static_cast<Census *>(pm_alloc_zeroed(sizeof(Census) * (size_t)n_areas)) : nullptr;
    if (n_areas && !ac) return 0;
    bool popcnt = (cpu_features().leaf1_ecx & CPU1C_POPCNT) != 0;
    int ok = 1;
    for (int i = 0; i < n_areas; i++) {
        ac[i].own_area = i;
        ac[i].areas = ac;
        ac[i].n_areas = n_areas;
        if (areas[i].words < 0 || census_open(&ac[i], areas[i].start, areas[i].words, areas[i].base, popcnt) < 0) ok = 0;
    }
    Census c{};
    c.null_outside = null_outside;
    c.areas = ac;
    c.n_areas = n_areas;
    c.own_area = -1;
    c.shift = n_areas || null_outside ? 0 : shift;
    int64_t used = ok ? census_open(&c, start, words, (uint64_t)base, popcnt) : -1;
    if (used < 0) c.ok = 0;
    for (int i = 0; i < n_areas; i++) ac[i].heap = &c;
    void (*walk)(Census *, Word, Word) = popcnt ? walk_blocks_popcnt : walk_blocks;
    // In parts only where the pool has more than one thread to run them (parts on one thread
    // would pay for the atomic counts and gain nothing).
    Segments sg{};
    int threads = par_max_threads < par_processors ? par_max_threads : par_processors;
    bool in_parts = c.ok && !null_outside && !n_areas && used > 1 && words >= ws_validate_parallel_words && threads > 1;
    if (in_parts) segments_cut(&c, (uint64_t)used, &sg);
    in_parts = in_parts && walk_blocks_in_parts(&c, &sg, popcnt);
    if (c.ok && !in_parts) walk(&c, 0, c.words);
    if (c.ok) validate_walk_context(&c);
    if (c.ok && !null_flag_sound(&c)) c.ok = 0;
    if (c.ok) uncount_weak_targets(&c);
    for (int i = 0; c.ok && i < n_areas; i++) {
        walk(&ac[i], 0, ac[i].words);
        if (!ac[i].ok || !counts_cover_refs(&ac[i])) c.ok = 0;
    }
    if (c.ok && !heap_links_ok(&c, (uint64_t)used, popcnt, functions, in_parts ? &sg : nullptr)) c.ok = 0;
    if (c.ok && root_slot(RT_SYMTAB) && !is_table_root(&c, root_slot(RT_SYMTAB))) c.ok = 0;
    census_close(&c);
    for (int i = 0; i < n_areas; i++) census_close(&ac[i]);
    pm_free(ac);
    if (!c.ok && functions) {
        free(functions->at);
        *functions = WsFunctionList{};
    }
    return c.ok;
}

}  // namespace

int ws_validate_image(Word *start, Word words, Word base, int null_outside) {
    return validate_image(start, words, base, null_outside, nullptr, 0, 0);
}

int ws_validate_image_areas(Word *start, Word words, Word base, int null_outside, const WsAreaImage *areas,
                            int n_areas) {
    return validate_image(start, words, base, null_outside, areas, n_areas, 0);
}

int ws_validate_image_moving(Word *start, Word words, Word base, WsFunctionList *functions) {
    Word shift = ws_word(start) - base;
    if (shift) ws_relocation_walks++;
    *functions = WsFunctionList{};
    return validate_image(start, words, base, 0, nullptr, 0, shift, functions);
}

bool ws_is_function_block(const Word *p) {
    return p[0] < 0 && (ws_kind(p) == BK_FNBODY ||
                        (ws_kind(p) == BK_RECORD && (p[2] & 0xFFFF) == DFN_TYPE && -p[0] >= DFN_WORDS));
}
