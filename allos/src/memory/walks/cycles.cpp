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
// GUI objects: the mark does not follow the links of the object tree (gui_mark_object_links)
// nor the table's object vector and object-reference table, so an object is reached through
// its namespace, and a class object (an OCXClass) also while a live instance uses it
// (gui_keep_used_classes). Between mark
// and sweep, the objects whose namespace nothing reaches are cut out of the live tree and
// their slots emptied, and the sweep frees them with their namespaces; the Root, objects
// that no namespace names (gui_collect_unreached) and objects that .NET holds (net_keep_held)
// are kept with everything they reach. An unreached OLE object is not cut out: its topmost
// unreached ancestor lives on with its subtree until its deferred destroy has released what it
// holds outside the workspace (gui_finalise_unreached). Before the mark, the objects .NET held for instances it
// has let go are destroyed (net_sweep_released).
//
// The namespace-reference check (ws_check_refs) uses the same walk: a reference whose target is
// not a space is given collections to go away, and every space reached must still have its
// parent.
//
// Run by every compaction of heaps 4-6. Routines: cycles_mark (count bit 63 taken off every block
// the register context reaches), cycles_clear_marks, ws_collect_cycles (weak references cleared,
// instances with destructors queued, the rest swept); ws_check_refs with its walk of the spaces
// reached, ws_check_space_parents (debug flag 0x100).
#include "core/standins.h"
#include "dotnet/netobjects.h"
#include "err.h"
#include "memory/memarea.h"
#include "memory/walks/reach.h"
#include "memory/regs.h"
#include "memory/walks/wscheck.h"
#include "names/ns.h"
#include "oo/classes.h"
#include "syserr.h"
#include "gui/guiobj.h"

namespace {

const Word COUNT_MARK = INT64_MIN;  // bit 63 of a count word: not reached yet
const int RT_SET_ASIDE = 17;        // its record's word 3 is not followed by the mark
const Word DMX_TYPE = 0x5D05;       // its word 9 is not followed by the space walk
const int DMX_SKIPPED = 9;
const int RT_ERROR_RECORD = 28;     // the error-location record: not followed by the space walk
const int GUI_REFS_WORD = 4 + GUI_TABLE_REFS;  // the object-reference table's word of the GUI table
const int REFS_MAX_DEPTH = 4;

Word unreached;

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
    if ((p[2] & 0xFFFF) == GUI_OBJECT_TYPE) gui_mark_object_links(p);
    return 1;
}

void mark_from(Word *root) { mem_walk_reachable(root, visit_mark, nullptr, 0); }

bool still_marked(const Word *p) { return marked(p); }
void keep_reached(Word *p) { mark_from(p); }

// A word that the mark must not follow: emptied for the walk, put back after it.
struct SetAside {
    Word *place;
    Word value;
};

SetAside set_aside(int slot, int word) {
    Word v = root_slot(slot);
    if (!ws_is_block(v)) return {nullptr, 0};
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
    if (ws_is_block(v)) ws_ptr(v)[1]--;
    *slot = 0;
}

// An instance with a destructor that only garbage reaches is queued once and survives.
int queue_destructors() {
    int queued = 0;
    for (Word *p = ws_heap.start; p < ws_heap.end; p += ws_block_words(p)) {
        if (p[0] >= 0 || !marked(p) || (p[2] & 0xFFFF) != NS_RECORD_TYPE) continue;
        if (oo_queue_destructor(p)) queued++;
    }
    if (queued)
        for (Word v = root_slot(RT_DESTRUCTOR_QUEUE); ws_is_block(v); v = ws_ptr(v)[12]) mark_from(ws_ptr(v));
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
    SetAside refs = set_aside(RT_GUI_OBJECTS, GUI_REFS_WORD);
    mark_from(reinterpret_cast<Word *>(&reg_ctx));
    put_back(refs);
    put_back(gui);
    put_back(held);
    put_back(weak);
    if (gui.place && ws_is_block(gui.value)) unmark(ws_ptr(gui.value));
    if (refs.place && ws_is_block(refs.value)) unmark(ws_ptr(refs.value));
    gui_keep_unnamed(still_marked, keep_reached);
    gui_keep_used_classes(still_marked, keep_reached);
    net_keep_held(still_marked, keep_reached);
    // A weak reference to a block nothing reaches reads as empty.
    if (weak.place) {
        Word *w = ws_ptr(weak.value);
        for (Word i = 0; i < w[4]; i++)
            if (ws_is_block(w[5 + i]) && marked(ws_ptr(w[5 + i]))) w[5 + i] = 0;
    }
    return unreached;
}

void cycles_clear_marks() {
    for (Word *p = ws_heap.start; p < ws_heap.end; p += ws_block_words(p))
        if (p[0] < 0) p[1] &= ~COUNT_MARK;
    unreached = 0;
}

void ws_collect_cycles() {
    // .NET's objects of instances it let go: they live in the workspace heap, and are destroyed
    // only while it is the current one (a collection of the copy or load heap leaves them).
    if (ws_current_heap() == HEAP_WS) net_sweep_released();
    if (!cycles_mark()) return;
    if (ws_current_heap() == HEAP_WS) gui_finalise_unreached(still_marked, keep_reached);
    gui_collect_unreached(still_marked);
    queue_destructors();
    if (unreached) sweep();
    ws_cycle_collections++;
    gui_run_deferred();  // deferred object callbacks only: destructors run at the main loop's points
}

// ---- Namespace references ----

namespace {

// A space reached must still have its parent: a parent reference emptied (subtype 0) means the
// parent was freed under it (noted in ctx, raised once the walk has put everything back).
// Lists of names are not entered.
int visit_space(Word *p, void *ctx) {
    if ((p[2] & 0xFFFF) == NS_RECORD_TYPE && ws_is_block(p[NS_PARENT])) {
        const Word *parent = ws_ptr(p[NS_PARENT]);
        if (ws_kind(parent) == BK_RECORD && frame_subtype(parent) == 0) *static_cast<bool *>(ctx) = true;
    }
    if (ws_kind(p) == BK_PTRLIST) return 0;
    if ((p[2] & 0xFFFF) == GUI_OBJECT_TYPE) gui_mark_object_links_all(p);
    if ((p[2] & 0xFFFF) == DMX_TYPE && ws_is_block(p[DMX_SKIPPED])) p[DMX_SKIPPED] |= 2;
    return 1;
}

// A reference of the current heap whose target is not a space, or null.
Word *stray_reference(Word *from) {
    for (Word *p = from; p < ws_heap.end && p[0]; p += ws_block_words(p)) {
        if (p[0] >= 0 || (p[2] & 0xFFFF) != NS_REF_TYPE) continue;
        Word t = p[NSREF_TARGET];
        if (ws_is_block(t) && (ws_ptr(t)[2] & 0xFFFF) != NS_RECORD_TYPE) return p;
    }
    return nullptr;
}

}  // namespace

void ws_check_space_parents() {
    SetAside error_record = set_aside(RT_ERROR_RECORD, -1);
    SetAside gui = set_aside(RT_GUI_OBJECTS, 8);
    bool orphan = false;
    mem_walk_reachable(reinterpret_cast<Word *>(&reg_ctx), visit_space, &orphan, 0);
    put_back(gui);
    put_back(error_record);
    if (orphan) sys_error(97);
}

void ws_check_refs(int depth) {
    for (Word *p = stray_reference(ws_heap.start); p; p = stray_reference(p + ws_block_words(p))) {
        if (depth > REFS_MAX_DEPTH) sys_error(95);
        // Garbage may hold it: collect (the deferred work may free more), then look again.
        ws_collect_cycles();
        gui_run_deferred();
        ws_collect_cycles();
        ws_check_refs(depth + 1);
    }
    ws_check_space_parents();
}
