// The workspace heap: block format, element types, allocation, reference counting and release.
//
// Every APL value, symbol, frame and internal record is a block of 8-byte words in the current
// heap. Word 0 is the size word (-n used, +n free, 0 the end of the heap), word 1 the reference
// count, word 2 the type word whose bits 0-3 give the block kind; the body follows.
// Slots hold block pointers as 64-bit words; a value below 512 is a small code, never a pointer.
#pragma once

#include <cstddef>
#include <cstdint>

typedef int64_t Word;

// Block kinds (type-word bits 0-3).
enum BlockKind {
    BK_REGCTX = 0,    // the register context; never in a heap
    BK_SYMBOL = 1,    // symbol entry; a 6-word one is an interned-array tree node
    BK_PTRLIST = 2,   // pointer list, count in type bits 4-15
    BK_FNBODY = 3,    // defined-function body
    BK_FOURSLOT = 4,  // four-slot record
    BK_RECORD = 5,    // frame or record: class in bits 12-15, subtype in bits 4-11
    BK_CODE = 6,      // external function or code record
    BK_NESTED = 7,    // nested array
    BK_EXTOBJ = 8,    // external-object record
    BK_FNNODE = 9,    // derived function node
    BK_INDIRECT = 10, // namespace reference holder and indirect values, subtype in bits 4-15
    BK_PLAIN = 11,    // record without children
    BK_PAIRS = 12,    // table of 16-byte pairs
    BK_TAGGED = 13,   // table of tagged 40- or 48-byte entries
    BK_RAW = 14,      // raw data
    BK_SIMPLE = 15,   // simple array
};

// Element types (type-word bits 8-11 of an array).
enum ElementType {
    ET_CHARAV = 0, ET_BOOL = 1, ET_INT8 = 2, ET_INT16 = 3, ET_INT32 = 4, ET_DOUBLE = 5,
    ET_POINTER = 6, ET_CHAR8 = 7, ET_CHAR16 = 8, ET_CHAR32 = 9, ET_COMPLEX = 10,
    ET_RATIONAL = 11, ET_DEC128 = 12, ET_INT64 = 13,
};
const int ET_COUNT = 14;

// Type-word flags of arrays; each is set only by its owner.
const Word TF_KEEP_TYPE = 0x1000;   // element type fixed: never squeezed
const Word TF_SQUEEZED = 0x2000;    // already in its most compact type
const Word TF_HELD = 0x4000;        // transient, while the pre-compaction tidy runs
const Word TF_MAPPED = 0x10000;     // data in a mapped file view outside every heap
const Word TF_PAD_MASK = 0x60000;   // padding planned by compaction (bits 17-18)

const Word SMALL_CODE_LIMIT = 512;  // slot values below this are codes, not pointers

// Class flags of ElementTypeInfo byte 0.
const uint8_t ETF_CHAR = 0x01, ETF_NUMERIC = 0x02, ETF_POINTER = 0x04, ETF_NONINTEGER = 0x10;

struct ElementTypeInfo {
    uint8_t flags;        // ETF_*
    uint8_t size;         // item size in bytes (0 for Boolean)
    uint8_t log2_bits;    // log2 of bits per item
    uint8_t log2_bytes;   // log2 of bytes per item (0 for Boolean)
    uint8_t width_class;  // 2, 3, 4 for 8-, 16-, 32-bit characters; 0 otherwise
    uint8_t align;        // data alignment in words
    uint8_t order;        // promotion order
    uint8_t zero;
};
extern const ElementTypeInfo ElementTypeInfoTable[ET_COUNT];
extern const Word TypeWordTable[ET_COUNT][16];
inline bool ws_is_char_type(int t) { return (ElementTypeInfoTable[t].flags & ETF_CHAR) != 0; }

// Release rules by kind: a release only decrements while count - 1 exceeds the threshold;
// otherwise the routine (when there is one) decides whether the block is freed.
enum ReleaseAnswer { RELEASE_FREE = 0, RELEASE_KEEP = 1 };
typedef ReleaseAnswer (*ReleaseFn)(Word *block);
struct BlockKindInfo {
    uint64_t threshold;
    ReleaseFn release;
};
extern const BlockKindInfo BlockKindInfoTable[16];

// Pointer walkers: walker(fn, slot holding the block pointer, all-slots flag, ctx) calls
// fn(slot address, ctx) for every pointer slot of the block, in a fixed order. Slots that
// are visited only when they hold a value >= 512 are visited always when all is set.
typedef void (*SlotFn)(Word *slot, void *ctx);
typedef void (*KindWalker)(SlotFn fn, Word *slot, int all, void *ctx);
extern KindWalker KindWalkers[16];
// The words of a tagged table its walker reads (its entries, when it holds pointers).
Word ws_tagged_words(const Word *p);

// Heap-full hook: makes room for n words or raises WS FULL.
typedef void (*HeapFullHook)(Word n);

// The live allocator state of the current heap.
struct HeapLive {
    Word *rover;        // where the next first-fit search starts
    Word *lowest_free;  // no free block lies below it
    Word *start;        // first block
    Word *end;          // the end-marker word
    HeapFullHook full_hook;
};
extern HeapLive ws_heap;

// Debug flags word (set by the start-up debug switch; 0 unless asked for).
extern uint32_t ws_debug_flags;

// Block field access.
inline Word *ws_ptr(Word v) { return reinterpret_cast<Word *>(v); }
inline Word ws_word(const Word *p) { return reinterpret_cast<Word>(p); }
inline int ws_kind(const Word *p) { return (int)(p[2] & 15); }
inline int ws_rank(const Word *p) { return (int)((p[2] >> 4) & 15); }
inline int ws_elem_type(const Word *p) { return (int)((p[2] >> 8) & 15); }
inline Word ws_block_words(const Word *p) { return p[0] < 0 ? -p[0] : p[0]; }
inline Word *ws_array_data(Word *p) { return p + 3 + ws_rank(p); }
inline bool ws_in_heap(const Word *p) { return p >= ws_heap.start && p < ws_heap.end; }
inline bool ws_is_block(Word v) { return (uint64_t)v >= SMALL_CODE_LIMIT; }  // a pointer, not a code
Word ws_array_count(const Word *p);  // product of the shape (1 for a scalar)

// Allocation.
Word ws_array_words(int type, int rank, Word count);
// ws_array_words for items of whole bytes (log2_bits 3 or more) and a count that cannot
// overflow: the header, the shape and the data's words.
inline Word ws_byte_array_words(int log2_bits, int rank, Word count) {
    return 3 + rank + (((count << (log2_bits - 3)) + 7) >> 3);
}
Word *ws_alloc_words(Word n);
// Makes n free words the allocator's next block (this may compact), so that allocations
// totalling n words after it move nothing and cannot fail: work that must not fail halfway
// reserves first. The debug countdown is held off until the reserved words are used.
void ws_reserve_next(Word n);
Word *ws_alloc_aligned(Word n, int rank, int align);
Word *ws_alloc_array(int type, int rank, Word count);
Word *pk_alloc_matrix(int type, Word rows, Word columns);

// Reference counting and freeing.
Word ws_release_last(Word *slot);  // ws_release of a block whose count reaches its threshold
// Drops the slot's reference (a block pointer) and clears the slot; answers 0. A count that
// stays above its kind's threshold is only decremented, here; else ws_release_last frees.
inline Word ws_release(Word *slot) {
    Word *p = ws_ptr(*slot);
    uint64_t c = (uint64_t)p[1];
    if (c - 1 > BlockKindInfoTable[ws_kind(p)].threshold) {
        p[1] = (Word)(c - 1);
        *slot = 0;
        return 0;
    }
    return ws_release_last(slot);
}
// ws_release of a slot holding a frame or record whose slots it counts (class 5 or 9, as dfn
// frames): when the slot holds its last reference it is freed at once, without the cascade's
// queue and kind routine (a namespace's record still goes through its routine).
void ws_release_record(Word *slot);
void ws_free_block(Word *p);
// The free block at p, freed a moment ago by a frame that lives for part of a line, takes the
// rover back when it lies just below it (and the rover names no reservation): the next small
// blocks reuse its words rather than walking on over what lives among older holes.
void ws_reuse_freed(Word *p);
// The same words given to the next small blocks wherever the rover is (unless it names a
// reservation), the rover left where the blocks made meanwhile put it: a frame made and freed
// again and again amid blocks that live on (a parenthesis of a dfn applied per item, whose
// results stay) takes its own words each time without walking past them.
void ws_reuse_freed_next(Word *p);
// Forgets the block ws_reuse_freed_next named and what the allocator's last census learnt of
// the heap: the heap's blocks move or are replaced wholesale.
void ws_reuse_forget();
// The current heap is about to change, and has changed (the census's count follows its heap).
void ws_census_heap_leaving();
void ws_census_heap_selected();
// A compaction left the current heap's blocks below top (blocks of them, pads free words of
// alignment padding among them): what a census of the heap below top would have found.
void ws_census_compacted(Word *top, Word pads, Word blocks);
// The free words the last census counts below its top (*top; null: no census of the current
// heap), as a walk of the blocks there would find them (the tests' view of it).
Word ws_census_free_below(const Word **top);
extern bool ws_release_active;  // a release cascade is under way
inline bool ws_release_running() { return ws_release_active; }  // (every main-loop landing asks)
void ws_release_abandon();  // an error unwound out of the cascade
inline void ws_add_ref(Word v) {  // one more reference, when v is a block pointer
    if ((uint64_t)v >= SMALL_CODE_LIMIT) ws_ptr(v)[1]++;
}
inline Word ws_counted(Word v) {  // v, with the reference it now also counts for
    ws_add_ref(v);
    return v;
}
void ws_add_child_refs(Word *p);  // one more reference to every child of p

// Growing, shrinking, copy-on-write.
Word *ws_resize_block(Word *slot, Word k);
void pk_extend_vector(Word *slot, Word k);
int ws_grow_in_place(Word *p, int type, int rank, Word count);
void ws_coalesce_free(Word *p);
void ws_trim_array(Word *p);
// Shortens the simple vector p in place to its first n items; the tail words go to the free pool.
void vector_truncate(Word *p, Word n);
void ws_unshare(Word *slot);

// Process-heap memory outside the workspace.
void *pm_alloc(size_t bytes, const char *file, int line);
void *pm_alloc_zeroed(size_t bytes);
void *pm_realloc(void *block, size_t bytes, const char *file, int line);
void pm_free(void *block);

// Heaps (heaps.cpp). Sixteen heaps of this block format: 4 the workspace, 0-3 the session's
// fixed buffers, 5-15 loading and copying. The allocator works on the current heap; the live heap
// is the one (4-15) whose register context is reg_ctx. Switching is paired: select, work, select
// back.
int ws_select_heap(int h);       // makes heap h current; answers the previous current heap
int ws_current_heap();
int ws_live_heap();
void ws_sync_heap_state();       // the live state into the records (before an image is written)
void ws_forget_saved_roots();    // the error trap: saved local-root chains died with the stack
int ws_heap_of(const void *p);   // 0-15; 4 for a mapped array outside every heap; 63 for none
bool ws_same_heap(const void *p, const void *q);
bool ws_is_root_location(const void *p);
Word *ws_obtain_memory();        // reserves the current heap's memory for MAXWS bytes, or less
void ws_reset_heap();            // an empty heap with a cleared register context
Word ws_extend_top(Word n, Word hint);  // words added at the top: at least n, or 0
// Growing the top instead of compacting (heaps.cpp): blocks of at least WS_LARGE_BLOCK_WORDS
// are large. ws_top_grows: the current heap grows at its top before its compaction hook runs
// (the workspace's reservation). ws_grow_instead: the allocator's wrapped pass (WrapCensus: the
// free words it saw, top_free of them in the block before the end marker, the blocks it
// walked, whether it passed over large free blocks for a small block, and whether the heap is
// dense: at least WS_DENSE_BLOCKS blocks of fewer than WS_DENSE_WORDS_PER_BLOCK words a block
// on average) found no room for n
// words; the top has grown by the words missing, or false (nothing changed) when the
// compaction hook is to run. A dense heap is compacted as before for a small block: a
// compaction's cost is then its walk of the blocks, not the words it slides, and the holes it
// takes back would make every later search walk them again; a large block grows the top there
// too, on the same terms as in any heap. But a dense heap all but full (free words under
// 1/WS_FULL_HEAP_PART of it, and no garbage released by the pass) grows for a small block: its
// compaction would walk every block to win almost nothing, and the next small blocks would
// bring the next one as soon.
const Word WS_LARGE_BLOCK_WORDS = (Word)1 << 17;  // 1 MB
const Word WS_DENSE_WORDS_PER_BLOCK = 512, WS_DENSE_BLOCKS = 16384;
struct WrapCensus {
    Word free_words, top_free, blocks;
    bool spared, dense;
    bool costly;  // the pass walked so many blocks that it went on to the end for the census
    Word garbage;  // the used blocks nobody held that the pass released
};
const Word WS_FULL_HEAP_PART = 64;
bool ws_top_grows();
bool ws_grow_instead(Word n, const WrapCensus &w);
// The error path's reserve: the last part of the workspace's MAXWS (1/32, at most 16 MB; none
// below 4 MB) is kept out of reach of ordinary allocations, so that an error can be reported when
// the workspace is full. The error trap opens it (ws_reserve_open = 1); the ready loop refills
// it (ws_reserve_refill) once the heap fits under the lower limit again, compacting to see.
extern int ws_reserve_open;
void ws_reserve_refill();
void ws_stats();                 // I-beam 2000 on the argument registers
void ws_init_clear();            // the content of a clear workspace in the current heap
Word *ws_new_sysname_symbol(int i);  // system-name symbol i (count 1) for RootTable slot 6
void ws_make_clear();            // a clear workspace: content, ⎕SE, compaction, event 7
void ws_build_interned_constants();  // completes RootTable slot 8's fifteen constants
void ws_compact_request();       // I-beam 2002 on the argument registers
extern uint64_t ws_load_maxws;   // the size of a workspace being loaded into heap 6, or 0

// Compaction (compact.cpp): slides the used blocks of the current heap down over the free space
// and rewrites every pointer to a moved block. It relies on exact reference counts and on every
// pointer from outside the heap being a root of the register context (registers, local roots,
// the RootTable); it allocates nothing and holds interrupts off while it runs.
void ws_compact(Word request, Word hint);
void ws_compact_tidy();          // the pre-compaction tidy
void roots_make_relative();      // positions and accessor pointers as offsets from their values
void roots_make_absolute();
// Block walks over the used blocks of the current heap. fn answers the block the walk goes on
// from (it may have split, merged or freed the block it was given); the until form stops when fn
// answers null and then answers the block it stopped at (null when it went to the end).
typedef Word *(*BlockFn)(Word *block);
typedef Word *(*BlockUntilFn)(Word *block, void *data);
void ws_walk_blocks(BlockFn fn);
Word *ws_walk_blocks_until(BlockUntilFn fn, void *data);
void ws_walk_all_slots(SlotFn fn, void *ctx = nullptr);  // the register context, then every block
void ws_block_slots(Word *p, SlotFn fn, void *ctx);  // one heap block's slots (none while untyped)
Word ws_block_pad(const Word *block, const Word *address);
Word ws_pinned_pointer_count(const Word *start);
extern uint64_t ws_compactions;         // compactions so far (I-beam 2000 code 2)
extern uint64_t ws_cycle_collections;   // cycle collections so far, counted by the collector
extern int ws_compacted;                // set by every compaction, cleared by its reader

// The workspace check (wscheck.cpp): flags 1 after a compaction, 2 full census, 0x2c array sizes
// with 2. Raises a system error at the first fault.
void ws_check(int flags);

// Release routines of the kind-10 subtypes: 30 rows {threshold, routine}.
extern const BlockKindInfo IndirectReleaseTable[30];
// Whether an indirect block of subtype sub is held by its owner for life (no count may free it).
bool ws_indirect_owner_held(Word sub);

// Close and detach routines of resource guards by resource code (0 component-file hold,
// 1 .NET object, 2 COM object, 3 HTML renderer). Writable so that owners install theirs.
typedef void (*GuardCloseFn)(Word n, Word extra, Word *code_word, Word *resource_word);
extern GuardCloseFn ResGuardCloseTable[4];
extern GuardCloseFn ResGuardDetachTable[4];
