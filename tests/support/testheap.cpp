#include "testheap.h"

#include <cstdlib>
#include <cstring>

static Word *heap_mem;

static void testheap_full(Word) { err_raise(EN_WS_FULL, 0, 0, "memory2", 478); }

void testheap_init(size_t bytes) {
    bytes &= ~(size_t)15;
    heap_mem = static_cast<Word *>(aligned_alloc(16, bytes));
    Word words = (Word)(bytes / 8);
    heap_mem[0] = words - 1;
    heap_mem[words - 1] = 0;
    ws_heap.start = ws_heap.rover = ws_heap.lowest_free = heap_mem;
    ws_heap.end = heap_mem + words - 1;
    ws_heap.full_hook = testheap_full;
    reg_ctx_clear();
    roots_head = roots_base = nullptr;
}

void testheap_free() {
    free(heap_mem);
    heap_mem = nullptr;
    ws_heap = HeapLive{};
    reg_ctx_clear();
    roots_head = roots_base = nullptr;
}

bool testheap_walk_ok() {
    Word *p = ws_heap.start;
    while (p < ws_heap.end) {
        if (p[0] == 0) return false;
        p += p[0] < 0 ? -p[0] : p[0];
    }
    return p == ws_heap.end && p[0] == 0;
}

Word testheap_free_words() {
    Word n = 0;
    for (Word *p = ws_heap.start; p < ws_heap.end; p += p[0] < 0 ? -p[0] : p[0])
        if (p[0] > 0) n += p[0];
    return n;
}
