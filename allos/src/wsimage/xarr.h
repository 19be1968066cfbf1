// Externalised arrays: an array moved out of the workspace heap, with everything it refers to,
// into a memory area of its own, and represented in the heap by a small holder block (kind 10,
// subtype 27). Reading the holder gives the array. Saved workspaces carry the areas of the
// holders in use as extra areas, and a load attaches each holder to its reloaded area.
//
// An area is a run of blocks closed by a zero word, like a heap: the array first, then the
// blocks it refers to. Nothing in an area refers outside it but to the heap's null object,
// which stands for every item that is a space with flag bit 8. Kind 1 (process memory) serves a
// simple array that is not decimal; kind 3 (reserved address space) everything else.
//
// The holders in use form RootTable slot 65, newest first, linked by word 4; each carries one
// reference for the list. A holder released while its array may still be referenced elsewhere
// moves to the deferred list (slot 66); its area is freed at the next collection (event 11, and
// before a save writes the workspace), after every reference into it was given a private copy.
//
// Routines: xarr_externalise; xarr_release, the release rule; xarr_collect (the deferred areas
// collected at event 11 and before a save); the registry of areas (xarr_area_of, xarr_free_block);
// the extra areas a saved workspace carries and their holders attached again after a load
// (xarr_write_areas, xarr_attach_loaded, xarr_reattach), or after a read into the copy heap, whose
// areas stand apart and go with it (xarr_set_copy_areas, xarr_free_copy_areas);
// xarr_for_each_outward_slot (items that are ⎕NULL refer from the area to the heap's own null
// object, whose slots compaction and the debug block shift move).
#pragma once

#include <cstdint>

#include "memory/memarea.h"
#include "memory/ws.h"

const int RT_EXTERNALISED = 65;   // holders whose areas are in use
const int RT_XARR_DEFERRED = 66;  // holders whose areas wait for the next collection

// The holder: 7 words.
enum XarrHolderWord {
    XH_ARRAY = 3,    // the array in the area (counted), or 0 until read again from word 6
    XH_NEXT = 4,     // the next holder of its list (counted)
    XH_AREA = 5,     // the area's HeapState, process memory owned by the holder
    XH_ADDRESS = 6,  // the array's address in the area (uncounted)
    XH_WORDS = 7,
};
const Word XH_TYPE = BK_INDIRECT | (27 << 4) | (1 << 16);
const int XARR_SUBTYPE = 27;

// One relocated area of a loaded image: record 0 the heap (no area), then the extra areas,
// then a record of zeros.
struct SegmentReloc {
    HeapState *area;
    uint64_t old_start, old_end;  // the range it had when saved
    uint64_t new_start, new_end;  // the range it has now
    uint64_t up, down;            // new - old when positive, old - new when positive
};

// I-beam 8674 (monadic): Rslt := a new holder of a copy of Rarg in an area of its own.
// DOMAIN ERROR 558 for an array that refers to anything but arrays and ⎕NULL; LIMIT ERROR
// without memory.
void xarr_externalise();
// The release rule of holders (threshold 1): RELEASE_KEEP when the holder went to the deferred
// list, else RELEASE_FREE.
ReleaseAnswer xarr_release(Word *holder);
// Re-attaches holder after a load to the area of relocs (record 1 up to the zero record) whose
// old range holds its word 6: 1 when found and agreeing, else 0.
int xarr_reattach(Word *holder, const SegmentReloc *relocs);
// Every holder of the loaded heap forgets the area record it was saved with; each on the
// externalised list is re-attached, every area of relocs must be claimed by exactly one holder,
// and a holder off the list may hold no address: 1, or 0 for an image that does not agree.
int xarr_attach_loaded(const SegmentReloc *relocs);
// The life-cycle handler: 6 detaches every area from its holder, 7 then frees those areas (the
// workspace that referred to them is gone), 9 and 11 collect the deferred areas.
void xarr_event(int event);
// Frees the deferred areas after giving every reference into them a private copy in the heap.
void xarr_collect();

// ---- Areas ----

// A new area of kind 1 or 3 with bytes of memory, registered; null when the memory cannot be had.
HeapState *xarr_area_new(int kind, uint64_t bytes);
// Frees a registered area and its record.
void xarr_area_free(HeapState *area);
// Frees every registered area (the workspace that referred to them is gone).
void xarr_discard_all();
// The areas of relocs (record 1 up to the zero record), read with an image into the copy heap,
// stand apart from the workspace's: the walks that move the workspace's pointers pass them by
// (the check counts them with the rest), and xarr_free_copy_areas frees them when the copy
// heap is dropped.
void xarr_set_copy_areas(const SegmentReloc *relocs);
void xarr_free_copy_areas();
// The registered area whose blocks hold p, or null.
HeapState *xarr_area_of(const void *p);
// Whether an area, in use or deferred, taken from its start - 4096 to its end rounded up to
// 4 KiB, overlaps [lo, hi).
bool xarr_range_used(uint64_t lo, uint64_t hi);
// A block of an area freed: its size word turned free, 1; 0 when no area holds p.
int xarr_free_block(Word *p);
// Calls fn on every slot of an area that refers to the heap's null object (the only references
// out of an area), areas of a discarded workspace and the copy heap's left out: compaction and
// the debug block shift move them with the workspace heap.
void xarr_for_each_outward_slot(SlotFn fn, void *ctx);
// Calls fn on every used block of every registered area but those of a discarded workspace.
void xarr_for_each_block(void (*fn)(Word *block, void *ctx), void *ctx);
// The areas of the externalised list of the current heap, and their segments written to fd in
// list order (segment header and data each): 0, or 1 at a short write.
uint64_t xarr_listed_areas();
int xarr_write_areas(int fd);
