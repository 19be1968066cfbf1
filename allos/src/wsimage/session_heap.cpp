// The session heap (heap 6): the session object (⎕PW, ⎕SE, ⎕PATH; RootTable slot 13) kept
// while the workspace heap is written, emptied or replaced.
//
// se_preserve copies the session object with the copy walk into a session heap of its own
// (made like a clear workspace, so that the copy finds a root space, system names and the
// interned tree there); se_restore copies it back into the workspace heap's slot 13, replacing
// what is there; se_discard frees the session heap whole. The copies hold no pointer into the
// other heap, so freeing the session heap gives nothing back and runs no release rule; that is
// also what the error trap's se_abandon does.
//
// Routines: se_preserve, se_restore, se_discard, se_abandon, se_alloc_preserve with the
// preservation message, the staging of the clean save (se_alloc_stage, se_stage_workspace),
// cy_heap_forget.
#include <cstdio>
#include <cstring>

#include "err.h"
#include "gui/rebuild.h"
#include "memory/intern.h"
#include "memory/memarea.h"
#include "memory/walks/reach.h"
#include "memory/regs.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "sysfns/errtext.h"
#include "sysfns/sysvar.h"
#include "wsimage/copy.h"
#include "wsimage/image.h"

namespace {

const char *const SESSION_HEAP_SRC = "qsys";
const int32_t LINE_PRESERVE = 3223, LINE_STAGE_ALLOC = 3259, LINE_STAGE_COPY = 2567;
// Room for the session heap's own clear-workspace roots (system names, interned constants,
// the root space) beside the copy.
const uint64_t ROOTS_BYTES = 256 * 1024;

int allocated;
char16_t limit_message[256];
ErrInsertFormatter saved_formatter;

void put_limit_message(int32_t, const WfmtArg *, size_t) {
    err_insert_formatter = saved_formatter;
    dmx_set_last_message(limit_message);
}


// RootTable slot i of heap h while another heap is current.
Word heap_root(int h, int i) {
    return HeapTable[h]->state->context[offsetof(RegContext, root_table) / 8 + i];
}

}  // namespace

void se_alloc_preserve(uint64_t bytes) {
    if (bytes > 8 && mem_area_alloc(HeapTable[HEAP_LOAD], bytes)) {
        allocated = 1;
        return;
    }
    // The size in KiB at its full number of digits where the message has "#".
    char text[256];
    snprintf(text, sizeof text,
             "Insufficient memory to preserve %llu Kb Session Namespace.\nPlease free up space in "
             "the session namespace or\nshut down other applications",
             (unsigned long long)((bytes + 1023) / 1024));
    size_t i = 0;
    for (; text[i] && i + 1 < sizeof limit_message / 2; i++) limit_message[i] = (unsigned char)text[i];
    limit_message[i] = 0;
    saved_formatter = err_insert_formatter;
    err_insert_formatter = put_limit_message;
    err_raise(EN_LIMIT, 0, 0, SESSION_HEAP_SRC, LINE_PRESERVE);
}

int se_allocated() { return allocated; }

// The session heap's memory for staging; false when there is none.
static bool stage_memory(uint64_t bytes) {
    if (allocated) se_discard();
    if (bytes > 8 && mem_area_alloc(HeapTable[HEAP_LOAD], bytes)) {
        allocated = 1;
        return true;
    }
    return false;
}

[[noreturn]] static void stage_refused() {
    static char16_t stage_message[] = u"Insufficient memory to save the Workspace";
    size_t i = 0;
    for (; stage_message[i]; i++) limit_message[i] = stage_message[i];
    limit_message[i] = 0;
    saved_formatter = err_insert_formatter;
    err_insert_formatter = put_limit_message;
    err_raise(EN_LIMIT, 0, 0, SESSION_HEAP_SRC, LINE_STAGE_ALLOC);
}

void se_alloc_stage(uint64_t bytes) {
    if (!stage_memory(bytes)) stage_refused();
}

namespace {

// The session heap (current) made like a clear workspace, with its whole memory as the free
// room above the clear workspace's roots: the copy into it then never needs a compaction
// (the copy walk keeps raw pointers of the heap it builds across its allocations).
void clear_session_heap() {
    ws_init_clear();
    HeapState *rec = HeapTable[HEAP_LOAD];
    if (rec->kind == AREA_VIRTUAL && rec->reservation) ws_extend_top((Word)(rec->reserved / 8), 0);
}

// The root space's members, its system variables and the workspace variables of the workspace
// heap copied into the session heap (current), which is made like a clear workspace first; its
// session object is released at the end.
void stage_copy() {
    Word *root = ws_ptr(heap_root(HEAP_WS, RT_ROOT_SPACE));
    Word wsvars = heap_root(HEAP_WS, RT_WSVARS);
    clear_session_heap();
    cy_walk_begin(0);
    // The Root object with its properties and event bindings (the workspace's other GUI objects
    // go with their namespaces, registered in this table when the walk ends).
    gui_stage_root(heap_root(HEAP_WS, RT_GUI_OBJECTS));
    Word *me = ws_ptr(root_slot(RT_ROOT_SPACE));
    Word sv = cy_copy_value(root[NS_SYSVARS]);
    me = ws_ptr(root_slot(RT_ROOT_SPACE));
    Word old = me[NS_SYSVARS];
    me[NS_SYSVARS] = sv;
    slot_release(&old);
    ns_set_current(root_slot(RT_ROOT_SPACE));
    Word w = cy_copy_value(wsvars);
    slot_release(&root_slot(RT_WSVARS));
    root_slot(RT_WSVARS) = w;
    Word *table = ws_is_block(root[NS_TABLE]) ? ws_ptr(root[NS_TABLE]) : nullptr;
    for (Word *e = table ? symtab_next(table, nullptr) : nullptr; e; e = symtab_next(table, e)) {
        int cls = sym_class(e);
        // A name of a .NET type (class 10) belongs to this process: a load forgets it, and the
        // name is made again on its next use.
        if (cls == NC_UNDEFINED || cls == NC_SYSTEM || cls == NC_NAMESPACE_MARKED || !e[SYM_VALUE]) continue;
        LocalRoot v;
        roots_link(&v, cy_copy_value(e[SYM_VALUE]));
        Word *t = sym_lookup_own_name(sym_insert, e);
        Word prev = t[SYM_VALUE];
        t[SYM_VALUE] = v.value;
        roots_unlink(&v);
        sym_set_class(t, cls == NC_LABEL ? NC_VARIABLE : cls);
        slot_release(&prev);
        cy_name_copied_space(e[SYM_VALUE], t);
    }
    cy_walk_end(1);
    // The staged workspace carries no session object: a load keeps the session it finds.
    slot_release(&root_slot(RT_SESSION));
}

}  // namespace

namespace {

struct SessionHeapMeasure {
    const Word *skip_record, *skip_ref;
    uint64_t words;
};

int measure_block(Word *p, void *ctx) {
    SessionHeapMeasure *m = static_cast<SessionHeapMeasure *>(ctx);
    if (p == m->skip_record || p == m->skip_ref) return 0;
    m->words += (uint64_t)reach_block_words(p);
    return 1;
}

// The bytes of every block reachable from v, the space skip (its record and own reference)
// left out: the copy maps it to the target's own.
uint64_t reachable_bytes(Word v, Word *skip) {
    if (!ws_is_block(v)) return 0;
    SessionHeapMeasure m{skip, skip && ws_is_block(skip[NS_OWN_REF]) ? ws_ptr(skip[NS_OWN_REF]) : nullptr, 0};
    mem_walk_reachable(ws_ptr(v), measure_block, &m, REACH_RESTORE_62);
    return m.words * 8;
}

}  // namespace

uint64_t se_measure_session() {
    Word root = root_slot(RT_ROOT_SPACE);
    return reachable_bytes(root_slot(RT_SESSION), ws_is_block(root) ? ns_space_of(root) : nullptr);
}

uint64_t se_measure_all() {
    Word root = root_slot(RT_ROOT_SPACE);
    Word *session = ns_session_space();
    return reachable_bytes(ws_is_block(root) ? ws_word(ns_space_of(root)) : 0, session) +
           reachable_bytes(root_slot(RT_WSVARS), session);
}

void se_stage_workspace(int globals) {
    ws_compact(0, -1);
    uint64_t bytes = 2 * se_measure_all() + ROOTS_BYTES + 4096;
    // The localised names are exposed before the session heap is had: until the copy clears
    // it, its memory holds no blocks, which a check of the heaps at an allocation here met.
    LocalRoot exposed;
    roots_link(&exposed, globals ? si_reset_expose() : 0);
    if (!stage_memory(bytes)) {
        si_reset_restore(&exposed.value);
        roots_unlink(&exposed);
        stage_refused();
    }
    ws_select_heap(HEAP_LOAD);
    uint32_t en = err_guarded([] { stage_copy(); });
    if (en) cy_walk_end(0);
    ws_select_heap(HEAP_WS);
    si_reset_restore(&exposed.value);
    roots_unlink(&exposed);
    if (!en) return;
    se_discard();
    err_raise(en, 0, 0, SESSION_HEAP_SRC, LINE_STAGE_COPY);
}

void se_preserve() {
    if (allocated) se_discard();
    ws_compact(0, -1);
    Word session = root_slot(RT_SESSION);
    uint64_t bytes = 2 * se_measure_session() + ROOTS_BYTES + 4096;
    se_alloc_preserve(bytes);
    int previous = ws_select_heap(HEAP_LOAD);
    uint32_t en = err_guarded([&] {
        clear_session_heap();
        cy_walk_begin(1);
        Word c = cy_copy_value(session);
        slot_release(&root_slot(RT_SESSION));
        root_slot(RT_SESSION) = c;
        cy_walk_end(1);
    });
    if (en) cy_walk_end(0);
    ws_select_heap(previous);
    if (en) {
        se_discard();
        err_raise(en, 0, 0, SESSION_HEAP_SRC, LINE_PRESERVE);
    }
}

void se_restore() {
    if (!allocated) return;
    Word session = heap_root(HEAP_LOAD, RT_SESSION);
    if (!ws_is_block(session)) return;
    cy_walk_begin(1);
    LocalRoot c;
    roots_link(&c, cy_copy_value(session));
    cy_walk_end(1);
    slot_release(&root_slot(RT_SESSION));
    root_slot(RT_SESSION) = c.value;
    roots_unlink(&c);
    if (Word *se = ns_session_space()) se[NS_FLAGS] = (se[NS_FLAGS] & ~NSF_SET_ASIDE) | NSF_TOP;
    // The current space's tables and system variables again, in case the session was current.
    ns_set_current(root_slot(RT_CURRENT_SPACE));
}

void cy_heap_forget(int h) {
    if (ws_current_heap() == h) ws_select_heap(HEAP_WS);
    HeapStateBlock *b = HeapTable[h]->state;
    memset(b->context, 0, sizeof b->context);
    b->roots_head = nullptr;
    b->roots_base = nullptr;
    mem_area_release(HeapTable[h]);
}

void se_discard() {
    if (!allocated) return;
    cy_heap_forget(HEAP_LOAD);
    allocated = 0;
}

void se_abandon() { se_discard(); }

namespace {

struct Redirect {
    Word from, to;     // the stale session space's NsRef, the session space's
    const Word *skip;  // the stale space's record: its own link stays
    Word moved;
};

void redirect_slot(Word *slot, void *ctx) {
    Redirect *r = static_cast<Redirect *>(ctx);
    if (*slot != r->from || (slot >= r->skip && slot < r->skip + ws_block_words(r->skip))) return;
    ws_add_ref(r->to);
    *slot = r->to;
    r->moved++;
}

}  // namespace

void se_set_aside() {
    if (Word *se = ns_session_space()) se[NS_FLAGS] = (se[NS_FLAGS] & ~NSF_TOP) | NSF_SET_ASIDE;
}

void se_redirect_stale() {
    Word *now = ns_session_space();
    for (Word *p = ws_heap.start; p && p < ws_heap.end; p += ws_block_words(p)) {
        if (p[0] >= 0 || (p[2] & 0xFFFF) != NS_RECORD_TYPE || !(p[NS_FLAGS] & NSF_SET_ASIDE))
            continue;
        // The session space before the session object was copied back: whatever still refers
        // to it refers to the session space now; the old one goes with the next collection.
        p[NS_FLAGS] &= ~NSF_SET_ASIDE;
        if (!now) continue;
        Redirect r{p[NS_OWN_REF], now[NS_OWN_REF], p, 0};
        if (!ws_is_block(r.from)) continue;
        ws_walk_all_slots(redirect_slot, &r);
        ws_ptr(r.from)[1] -= r.moved;
    }
}
