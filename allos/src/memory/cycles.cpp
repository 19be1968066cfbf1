// The cycle collector: frees the blocks of the workspace heap that no root reaches, which
// reference counting cannot free (two spaces that refer to each other).
//
// Mark: every used block of the heap gets bit 63 of its count word; the reachability walk from
// the register context takes it off every block it reaches. Whatever keeps the bit is garbage.
// Before the sweep, instances with a destructor are queued (RootTable slot 47) and survive with
// everything they reach, so that their destructor can run. The sweep drops the counts the
// garbage held on other blocks and frees it. Garbage that holds garbage only lowers a count
// that keeps bit 63, so nothing is released twice; a block that is reached keeps at least the
// reference its root holds, so the sweep only ever lowers counts.
//
// The GUI object table (RootTable slot 2) stays empty until the GUI framework exists: its
// resurrection and finaliser steps have nothing to look at.
#include "core/standins.h"
#include "err.h"
#include "memory/reach.h"
#include "memory/regs.h"
#include "memory/wscheck.h"
#include "names/ns.h"

namespace {

const Word COUNT_MARK = INT64_MIN;  // bit 63 of a count word: not reached yet
const int RT_SET_ASIDE = 17;        // its record's word 3 is not followed by the mark
const int RT_GUI_OBJECTS = 2;       // the GUI object table; word 8 its object vector
const Word NS_RECORD_TYPE = 0x58D5;

Word unreached;

bool is_block(Word v) { return (uint64_t)v >= SMALL_CODE_LIMIT; }
bool marked(const Word *p) { return p[1] < 0; }

void unmark(Word *p) {
    if (!marked(p)) return;
    p[1] &= ~COUNT_MARK;
    unreached--;
}

// Blocks of the loading and copying heaps 8-15 are not entered.
int visit_mark(Word *p, void *) {
    int h = ws_heap_of(p);
    if (h >= 8 && h <= 15) return 0;
    unmark(p);
    return 1;
}

void mark_from(Word *root) { mem_walk_reachable(root, visit_mark, nullptr, 0); }

// A word that the mark must not follow: emptied for the walk, put back after it.
struct SetAside {
    Word *place;
    Word value;
};

SetAside set_aside(int slot, int word) {
    Word v = root_slot(slot);
    if (!is_block(v)) return {nullptr, 0};
    Word *place = word < 0 ? &root_slot(slot) : &ws_ptr(v)[word];
    SetAside s{place, *place};
    *place = 0;
    return s;
}

void put_back(const SetAside &s) {
    if (s.place) *s.place = s.value;
}

// The counts a garbage block held on other blocks (of any heap) go down.
void drop_child(Word *slot, void *) {
    Word v = *slot;
    if (is_block(v)) ws_ptr(v)[1]--;
    *slot = 0;
}

// An instance with a destructor that only garbage reaches is queued once and survives.
int queue_destructors() {
    int queued = 0;
    for (Word *p = ws_heap.start; p < ws_heap.end; p += ws_block_words(p)) {
        if (p[0] >= 0 || !marked(p) || (p[2] & 0xFFFF) != NS_RECORD_TYPE) continue;
        Word f = p[NS_FLAGS];
        if (!(f & NSF_DESTRUCTOR) || (f & (NSF_QUEUED | NSF_CLASS))) continue;
        p[NS_FLAGS] = f | NSF_QUEUED;
        p[12] = root_slot(RT_DESTRUCTOR_QUEUE);
        root_slot(RT_DESTRUCTOR_QUEUE) = ws_word(p);
        p[1]++;
        queued++;
    }
    if (queued)
        for (Word v = root_slot(RT_DESTRUCTOR_QUEUE); is_block(v); v = ws_ptr(v)[12]) mark_from(ws_ptr(v));
    return queued;
}

void sweep() {
    Word left = unreached;
    for (Word *p = ws_heap.start; p < ws_heap.end && left > 0; p += ws_block_words(p)) {
        if (p[0] >= 0 || !marked(p)) continue;
        ws_block_slots(p, drop_child, nullptr);
        p[1] = 0;
        ws_free_block(p);
        left--;
    }
}

}  // namespace

Word cycles_mark() {
    int h = ws_current_heap();
    if (h < 4 || h > 6) return 0;
    unreached = 0;
    // A used block that nobody counts and no register holds is garbage already.
    for (Word *p = ws_heap.start; p < ws_heap.end;) {
        Word s = p[0];
        if (s == 0) break;
        if (s < 0 && p[1] == 0 && !reg_holds(ws_word(p))) {
            p[1] = 1;
            Word holder = ws_word(p);
            ws_release(&holder);
        }
        p += s < 0 ? -s : s;
    }
    for (Word *p = ws_heap.start; p < ws_heap.end; p += ws_block_words(p)) {
        if (p[0] >= 0) continue;
        p[1] |= COUNT_MARK;
        unreached++;
    }
    SetAside weak = set_aside(RT_WEAK_TABLE, -1);
    if (weak.place) unmark(ws_ptr(weak.value));
    SetAside held = set_aside(RT_SET_ASIDE, 3);
    SetAside gui = set_aside(RT_GUI_OBJECTS, 8);
    mark_from(reinterpret_cast<Word *>(&reg_ctx));
    put_back(gui);
    put_back(held);
    put_back(weak);
    if (gui.place && is_block(gui.value)) unmark(ws_ptr(gui.value));
    // A weak reference to a block nothing reaches reads as empty.
    if (weak.place) {
        Word *w = ws_ptr(weak.value);
        for (Word i = 0; i < w[4]; i++)
            if (is_block(w[5 + i]) && marked(ws_ptr(w[5 + i]))) w[5 + i] = 0;
    }
    return unreached;
}

void cycles_clear_marks() {
    for (Word *p = ws_heap.start; p < ws_heap.end; p += ws_block_words(p))
        if (p[0] < 0) p[1] &= ~COUNT_MARK;
    unreached = 0;
}

void ws_collect_cycles() {
    if (!cycles_mark()) return;
    queue_destructors();
    if (unreached) sweep();
    ws_cycle_collections++;
    gui_run_deferred();  // runs the queued destructors once the framework exists
}
