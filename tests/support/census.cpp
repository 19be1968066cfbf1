#include "census.h"

#include <map>

#include "memory/intern.h"
#include "memory/ws.h"

static void count_holder(Word *slot, void *ctx) {
    if ((uint64_t)*slot >= SMALL_CODE_LIMIT) (*static_cast<std::map<Word, Word> *>(ctx))[*slot]++;
}

int census_faults() {
    std::map<Word, Word> held;
    ws_walk_all_slots(count_holder, &held);
    int faults = 0;
    for (Word *p = ws_heap.start; p < ws_heap.end; p += ws_block_words(p)) {
        if (p[0] >= 0) continue;
        Word n = held[ws_word(p)];
        bool node = p[0] == -6 && (p[2] & 0xFFFF) == INTERN_NODE_TYPE;
        if (node ? p[1] < n : p[1] != n) faults++;
    }
    return faults;
}
