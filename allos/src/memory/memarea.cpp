// Memory areas: the sixteen heap records and the reserve, commit, create and release operations
// over the C allocator and the virtual-memory calls.
#include "memory/memarea.h"

#include <sys/mman.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <cstdlib>

#include "config.h"

uint64_t mem_maxwp;

// A saved context that reads as a cleared register context until its heap is first used.
static constexpr HeapStateBlock cleared_state() {
    HeapStateBlock b{};
    b.context[0] = -128;
    return b;
}

static HeapStateBlock HeapStateBlocks[HEAP_COUNT - 4] = {
    cleared_state(), cleared_state(), cleared_state(), cleared_state(),
    cleared_state(), cleared_state(), cleared_state(), cleared_state(),
    cleared_state(), cleared_state(), cleared_state(), cleared_state(),
};

// Heaps 0-3 come from the C allocator and have no context of their own; 4-15 are reservations,
// each with a saved context. Every record starts with an empty small-integer cache range: the
// cache lives in a context's heap and must not be handed out while a session heap is current.
static constexpr HeapState heap_record(int i) {
    HeapState h{};
    h.kind = i < 4 ? AREA_ALLOC : AREA_VIRTUAL;
    h.state = i < 4 ? nullptr : &HeapStateBlocks[i - 4];
    h.cache_hi = -1;
    return h;
}

static HeapState HeapStates[HEAP_COUNT] = {
    heap_record(0),  heap_record(1),  heap_record(2),  heap_record(3),
    heap_record(4),  heap_record(5),  heap_record(6),  heap_record(7),
    heap_record(8),  heap_record(9),  heap_record(10), heap_record(11),
    heap_record(12), heap_record(13), heap_record(14), heap_record(15),
};

HeapState *HeapTable[HEAP_TABLE_SIZE] = {
    &HeapStates[0],  &HeapStates[1],  &HeapStates[2],  &HeapStates[3],
    &HeapStates[4],  &HeapStates[5],  &HeapStates[6],  &HeapStates[7],
    &HeapStates[8],  &HeapStates[9],  &HeapStates[10], &HeapStates[11],
    &HeapStates[12], &HeapStates[13], &HeapStates[14], &HeapStates[15],
};

uint64_t mem_round_up(uint64_t n, uint64_t unit) {
    if (unit == 0) return n;
    uint64_t r = n % unit;
    if (r == 0) return n;
    if (n > UINT64_MAX - (unit - r)) return n - r;
    return n + (unit - r);
}

static void read_page_sizes(HeapState *area) {
    long ps = sysconf(_SC_PAGESIZE);
    area->page_size = area->granularity = ps > 0 ? (uint64_t)ps : 4096;
}

// Huge pages come only for whole aligned ranges of this size within one mapping.
const uint64_t HUGE_PAGE_BYTES = (uint64_t)2 << 20;

// An inaccessible range of size bytes; at want exactly, or anywhere when want is null, then on a
// huge page's boundary. Huge pages are asked for: a heap is walked from end to end by
// compaction, and its fresh top is written page after page as results pile up.
static void *reserve_range(uint64_t size, void *want) {
    int flags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE;
    if (want) flags |= MAP_FIXED_NOREPLACE;
    uint64_t room = want || size > UINT64_MAX - HUGE_PAGE_BYTES ? size : size + HUGE_PAGE_BYTES;
    void *p = mmap(want, room, PROT_NONE, flags, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    if (want && p != want) {  // a kernel that ignores the flag maps elsewhere: refuse that
        munmap(p, size);
        return nullptr;
    }
    if (room > size) {  // the parts before the boundary and after the range go back
        uint8_t *b = static_cast<uint8_t *>(p);
        uint64_t head = mem_round_up((uintptr_t)b, HUGE_PAGE_BYTES) - (uintptr_t)b;
        if (head) munmap(b, head);
        if (room - head > size) munmap(b + head + size, room - head - size);
        p = b + head;
    }
    madvise(p, size, MADV_HUGEPAGE);
    return p;
}

static void *record_reservation(HeapState *area, void *p, uint64_t size) {
    area->reservation = p;
    area->reserved = size;
    area->committed = area->writable = 0;
    return p;
}

void *mem_reserve(HeapState *area, uint64_t size) {
    read_page_sizes(area);
    if (size == 0) return mem_reserve_auto(area);
    size = mem_round_up(size, area->granularity);
    // The base address setting places the workspace; every other heap goes anywhere, so that a
    // copy heap can still be had while the workspace holds that address.
    void *want = nullptr;
    if (area == HeapTable[HEAP_WS] && startup_ws_baseaddr)
        want = reinterpret_cast<void *>((uintptr_t)startup_ws_baseaddr);
    void *p = reserve_range(size, want);
    return p ? record_reservation(area, p, size) : nullptr;
}

// Steps down by a sixteenth of the first try; once the try comes down to twice the step, by a
// sixteenth of what is left, so that sizes between the last step and the floor are tried too.
void *mem_reserve_auto(HeapState *area) {
    read_page_sizes(area);
    uint64_t gran = area->granularity;
    struct sysinfo si;
    uint64_t first = 0;
    if (sysinfo(&si) == 0) first = ((uint64_t)si.totalram + si.totalswap) * si.mem_unit;
    uint64_t lower = 2 * gran > 0x400000 ? 2 * gran : 0x400000;
    uint64_t step = first / 16;
    uint64_t t = mem_round_up(first > lower ? first : lower, gran);
    for (;;) {
        void *p = reserve_range(t, nullptr);
        if (p) {
            mem_maxwp = t;
            return record_reservation(area, p, t);
        }
        if (t <= lower) {
            mem_maxwp = step;
            return nullptr;
        }
        if (step == 0 || t < 2 * step) step = t / 16;
        uint64_t next = t - step;
        next = next < lower ? lower : mem_round_up(next, gran);
        t = next < t ? next : lower;
    }
}

void *mem_commit(HeapState *area, uint64_t n) {
    if (area->kind != AREA_VIRTUAL || !area->reservation || n > area->reserved) return nullptr;
    uint8_t *base = static_cast<uint8_t *>(area->reservation);
    uint64_t have = area->writable, want = mem_round_up(n, area->page_size);
    if (want > have) {
        // Made writable in whole huge pages (within the reservation), so that the top's pages
        // can be huge ones when first written: a page partly writable when it is first touched
        // is made of small ones. Pages take memory only once written.
        uint64_t huge = mem_round_up(n, HUGE_PAGE_BYTES);
        if (huge > area->reserved) huge = area->reserved;
        if (huge > want) want = huge;
        if (mprotect(base + have, want - have, PROT_READ | PROT_WRITE) != 0) return nullptr;
        area->writable = want;
    } else if (n < area->committed && want < have) {  // given back to the page
        madvise(base + want, have - want, MADV_DONTNEED);
        mprotect(base + want, have - want, PROT_NONE);
        area->writable = want;
    }
    area->committed = n;
    return base;
}

void *mem_area_create(HeapState *area, uint64_t size) {
    void *p;
    if (area->kind == AREA_ALLOC) {
        uint64_t bytes = mem_round_up(size ? size : 16, 16);
        p = aligned_alloc(16, bytes);
    } else if (area->kind == AREA_VIRTUAL) {
        p = mem_reserve(area, size);
    } else {
        return nullptr;
    }
    if (!p) return nullptr;
    area->memory = p;
    area->start = static_cast<Word *>(p);
    area->end = reinterpret_cast<Word *>(static_cast<uint8_t *>(p) + (size & ~(uint64_t)7));
    return p;
}

void *mem_area_alloc(HeapState *area, uint64_t size) {
    void *p = mem_area_create(area, size);
    if (!p || area->kind != AREA_VIRTUAL) return p;
    if (mem_commit(area, size)) return p;
    mem_area_release(area);
    return nullptr;
}

void mem_area_release(HeapState *area) {
    if (area->kind == AREA_ALLOC) free(area->memory);
    else if (area->kind == AREA_VIRTUAL && area->reservation)
        munmap(area->reservation, area->reserved);
    else if (area->kind != AREA_VIRTUAL) return;
    int32_t kind = area->kind;
    HeapStateBlock *state = area->state;
    *area = HeapState{};
    area->kind = kind;
    area->state = state;
    area->cache_hi = -1;
}

void mem_release_all() {
    for (int i = HEAP_COUNT - 1; i >= 0; i--) mem_area_release(HeapTable[i]);
}

// ---- Extra memory areas ----

// A block that lives in an area of its own, outside every heap.
struct MemAreaEntry {
    MemAreaEntry *next;
    Word *block;
    HeapState area;
};
static MemAreaEntry *mem_areas;

Word *mem_area_block(int kind, Word words) {
    MemAreaEntry *e = static_cast<MemAreaEntry *>(calloc(1, sizeof(MemAreaEntry)));
    if (!e) return nullptr;
    e->area.kind = kind;
    e->area.cache_hi = -1;
    if (!mem_area_alloc(&e->area, (uint64_t)words * 8)) {
        free(e);
        return nullptr;
    }
    e->block = e->area.start;
    e->block[0] = -words;
    e->next = mem_areas;
    mem_areas = e;
    return e->block;
}

int memarea_free(Word *p) {
    for (MemAreaEntry **link = &mem_areas; *link; link = &(*link)->next) {
        MemAreaEntry *e = *link;
        if (e->block != p) continue;
        *link = e->next;
        mem_area_release(&e->area);
        free(e);
        return 1;
    }
    return 0;
}

void memarea_for_each_block(void (*fn)(Word *block, void *ctx), void *ctx) {
    for (MemAreaEntry *e = mem_areas; e; e = e->next) fn(e->block, ctx);
}
