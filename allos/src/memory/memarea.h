// Memory areas and the heap table.
//
// Every heap lives in a memory area described by one HeapState record: an aligned block from the
// C allocator (kind 1, heaps 0-3) or a range of address space reserved at once and committed as
// the heap grows (kind 3, heaps 4-15). Sixteen records exist from the start; HeapTable holds
// pointers to them (entries 16-63 are free for extra areas). While a heap is current its
// allocator state lives in ws_heap and the record keeps a copy, written when another heap is
// selected (heaps.cpp).
//
// On Linux a reservation is an inaccessible private mapping without swap reservation; committing
// makes pages readable and writable, decommitting gives them back and makes them inaccessible
// again. None of these routines raises an error: each answers null on failure and leaves the area
// released or as it was.
//
// Records: HeapState, HeapStateBlock, HeapTable. Routines: mem_reserve, mem_reserve_auto,
// mem_commit, mem_area_create, mem_area_alloc, mem_area_release; mem_area_block and memarea_free
// for blocks in extra areas of their own.
#pragma once

#include <cstdint>

#include "memory/regs.h"
#include "memory/ws.h"

const int HSB_CONTEXT_WORDS = 258;  // room for a register context
const int REG_CONTEXT_WORDS = 129;  // the words of the register context a heap owns

// The register context, local-root chain head and base mark of a heap while another heap's
// context is live.
struct HeapStateBlock {
    Word context[HSB_CONTEXT_WORDS];
    LocalRoot *roots_head;  // word 258
    LocalRoot *roots_base;  // word 259
};
static_assert(sizeof(HeapStateBlock) == 260 * 8, "saved context, chain head, base mark");

enum AreaKind { AREA_NONE = 0, AREA_ALLOC = 1, AREA_VIRTUAL = 3 };

struct HeapState {
    int32_t kind;             // AreaKind
    HeapStateBlock *state;    // the saved context, or null (heaps 0-3)
    void *memory;             // kind 1: the allocation; kind 3: the reservation
    void *reservation;        // kind 3: start of the reserved range
    uint64_t reserved;        // kind 3: bytes reserved, a multiple of the granularity
    uint64_t committed;       // kind 3: bytes committed from the base
    uint64_t writable;        // kind 3: bytes from the base that can be written (committed, rounded up)
    uint64_t page_size;       // kind 3
    uint64_t granularity;     // kind 3
    // Copies of the allocator state while the heap is not current.
    Word *rover;
    Word *lowest_free;
    Word *start;              // first word of the heap or area
    Word *end;                // one word past the heap's end marker; null without memory
    HeapFullHook full_hook;
    int32_t cache_lo, cache_hi;  // small-integer cache bounds
    // Kind 3: the bytes kept committed when the top comes down (the high-water mark of the
    // top at recent compactions), and the compactions since the top last came near it.
    uint64_t keep_committed;
    int32_t keep_idle;
};

const int HEAP_COUNT = 16;        // heaps 0-15
const int HEAP_TABLE_SIZE = 64;   // record pointers, searched from the last
const int HEAP_WS = 4;            // the workspace heap
const int HEAP_COPY = 5;          // the copy heap
const int HEAP_LOAD = 6;          // a workspace being loaded
const int HEAP_NARROW = 7;        // a narrow image while it is widened
const int HEAP_NONE = 63;         // ws_heap_of: no heap holds the address
extern HeapState *HeapTable[HEAP_TABLE_SIZE];

extern uint64_t mem_maxwp;  // MAXWP: the size of the last automatic reservation (or its step)

// At a compaction of the current heap: the end of the heap (its top) before the compaction,
// which raises or (after several compactions well below it) lowers the bytes kept committed.
void ws_note_top_peak(const Word *end);

// n rounded up to a multiple of unit; when that passes 2^64, the multiple at or below n.
uint64_t mem_round_up(uint64_t n, uint64_t unit);
// Reserves size bytes (0: mem_reserve_auto) rounded up to the granularity; the workspace heap's
// reservation goes at APL_WS_BASEADDR when one is set, and nowhere else. Answers the base.
void *mem_reserve(HeapState *area, uint64_t size);
// Reserves as much as can be had: from physical memory plus swap, stepping down by sixteenths,
// never below 4 MiB; records the size in mem_maxwp.
void *mem_reserve_auto(HeapState *area);
// Commits bytes 0 to n of the reservation; below the committed size, gives back every page from n
// (rounded up to a page) upward. Answers the base, or null (n beyond the reservation, or the
// system refused the memory).
void *mem_commit(HeapState *area, uint64_t n);
// Kind 1: a 16-byte-aligned allocation of size bytes; kind 3: mem_reserve. Sets memory and start
// to the result and end to start + size rounded down to 8.
void *mem_area_create(HeapState *area, uint64_t size);
// mem_area_create, then (kind 3) commits size bytes; on failure the area is released.
void *mem_area_alloc(HeapState *area, uint64_t size);
// Frees or unmaps the area's memory and clears every field but kind and state block.
void mem_area_release(HeapState *area);
// At process exit: releases heaps 15 down to 0.
void mem_release_all();

// Extra memory areas: a block of words words (its size word set, nothing else) in an area of
// its own of kind AREA_ALLOC or AREA_VIRTUAL, listed; null when the memory cannot be had.
Word *mem_area_block(int kind, Word words);
// Freeing a block outside every heap: the listed area that holds block p is released and
// leaves the list (answers 1); 0 when no listed area holds p.
int memarea_free(Word *p);
// Calls fn on the block of every listed area, newest first.
void memarea_for_each_block(void (*fn)(Word *block, void *ctx), void *ctx);

// The record of the heap other than the current one whose [start, end) holds p (records 63 down
// to 0), or null.
HeapState *ws_heap_record_of(const void *p);
