// Destructors: the queue of dying instances (RootTable slot 47, linked through NsRecord word
// 12), the search for a class's destructor, and the run of the queue through the main loop.
//
// Plan:
//  - One routine decides whether an instance is queued (oo_queue_destructor): the release
//    decision of the namespace layer, the cycle collector and the discard of the workspace
//    all call it. A queued instance holds one extra reference and never comes back.
//  - The run (oo_run_destructors) happens only where the main loop may run APL: at a
//    statement's end (mode 11), at the error landing and the idle wait (mode 52). It saves the
//    registers (ContextFrame), the space (SpaceFrame) and itself (DestructorFrame, subtype 0x99:
//    word 5 the destructor, 6 the class that defines it, 7 the flag bytes as bits, 8 the mode),
//    then takes the instances one by one: each becomes the current space and its destructor,
//    then each base class's, is called through action 55; the frame's row comes back here
//    when a destructor returns. The run ends by resuming the main loop with its mode.
//  - The end of an instance's chain queues the dying instances below it (oo_release_check).
//  - Before the workspace is discarded every due instance is queued and the queue is run at
//    once, each destructor through a nested run of the main loop (run_now_named).
//
// Routines: oo_queue_destructor, oo_find_destructor (cached in ClassInfo item 4), oo_release_check,
// the run under a DestructorFrame 0x99 (oo_run_destructors, oo_call_destructor,
// oo_dtor_frame_apply, oo_retarget_dtor_frames), oo_queue_all_destructors (before the workspace is
// discarded).
#include <vector>

#include "core/defn.h"
#include "core/parseint.h"
#include "core/cutback.h"
#include "core/si.h"
#include "memory/walks/reach.h"
#include "names/events.h"
#include "names/runnow.h"
#include "names/symtab.h"
#include "oo/classes.h"
#include "threads/thread_table.h"
#include "gui/guiobj.h"

const int OO_DTOR_SUBTYPE = 0x99;
enum DtorFrameWord { DF_FUNCTION = 5, DF_CLASS = 6, DF_FLAGS = 7, DF_MODE = 8 };
static const int OO_ACTION_START = 55;
static const Word OO_DUE_MASK = NSF_DESTRUCTOR | NSF_QUEUED | NSF_CLASS;

static bool oo_is_space_record(const Word *p) { return (p[2] & 0xFFFF) == NS_RECORD_TYPE; }

// ---- The queue ----

bool oo_queue_destructor(Word *ns) {
    Word f = ns[NS_FLAGS];
    if ((f & OO_DUE_MASK) != NSF_DESTRUCTOR) return false;
    ns[NS_FLAGS] = f | NSF_QUEUED;
    Word stale = ns[NS_QUEUE];
    ns[NS_QUEUE] = root_slot(RT_DESTRUCTOR_QUEUE);  // the queue's reference moves down
    root_slot(RT_DESTRUCTOR_QUEUE) = ws_word(ns);
    ns[1]++;
    // The release decision keeps the spaces above while it is queued: they are marked.
    for (Word *p = ns_space_of(ns[NS_PARENT]); p; p = ns_space_of(p[NS_PARENT]))
        p[NS_FLAGS] |= NSF_QUEUED_BELOW;
    if (ws_is_block(stale)) ws_release(&stale);
    return true;
}

// Takes the first queued instance off the queue; its queue reference moves to the caller.
static Word oo_queue_take() {
    Word head = root_slot(RT_DESTRUCTOR_QUEUE);
    Word *ns = ws_ptr(head);
    root_slot(RT_DESTRUCTOR_QUEUE) = ns[NS_QUEUE];
    ns[NS_QUEUE] = 0;
    return head;
}

// ---- Finding the destructor ----

// The destructor of the class itself (its own level), or 0; a hit is cached in item 4.
static Word oo_own_destructor(Word cls) {
    Word cached = oo_info_item(cls, CI_DESTRUCTOR);
    if (ws_is_block(cached)) return cached;
    Word own = oo_level_symtab(cls);
    Word *table = ws_ptr(ws_is_block(own) ? own : ns_space_of(cls)[NS_TABLE]);
    if (!table) return 0;
    for (Word *e = symtab_next(table, nullptr); e; e = symtab_next(table, e)) {
        if (sym_class(e) != NC_FUNCTION || !(oo_accessor_flags(e) & MF_DESTRUCTOR)) continue;
        LocalRoot c;
        roots_link(&c, ws_counted(cls));
        oo_info_set(c.value, CI_DESTRUCTOR, e[SYM_VALUE]);  // the table is not read again
        ns_space_of(c.value)[NS_FLAGS] |= NSF_DESTRUCTOR;
        Word fn = oo_info_item(c.value, CI_DESTRUCTOR);
        slot_release(&c.value);
        roots_unlink(&c);
        return fn;
    }
    return 0;
}

Word oo_find_destructor(Word cls, Word *defined_in) {
    LocalRoot c;
    roots_link(&c, ws_counted(oo_ref_of(cls)));
    Word fn = 0;
    while (ws_is_block(c.value)) {
        fn = oo_own_destructor(c.value);
        if (fn) break;
        Word *base = oo_base_of(c.value);
        slot_release(&c.value);
        c.value = base ? ws_counted(base[NS_OWN_REF]) : 0;
    }
    if (defined_in) *defined_in = c.value;  // uncounted: the class's parent holds it
    slot_release(&c.value);
    roots_unlink(&c);
    return fn;
}

// ---- The release check at the end of a chain ----

// Whether record x lies below (or is) the space s, by its parent links.
static bool oo_below(Word *x, const Word *s) {
    for (int depth = 0; x && depth <= NS_MAX_ANCESTORS + 1; depth++) {
        if (x == s) return true;
        Word *p = ws_ptr(x[NS_PARENT]);
        if (!p || (p[2] & 0xFFFF) != NS_REF_TYPE) return false;
        x = ws_ptr(p[NSREF_TARGET]);
        if (x && !oo_is_space_record(x)) return false;
    }
    return false;
}

// The walk from a dying instance: spaces met are noted, the links up and across (parent,
// naming entry, queue) are not followed, GUI objects are not entered.
static int oo_release_visit(Word *p, void *ctx) {
    if ((p[2] & 0xFFFF) == GUI_OBJECT_TYPE) return 0;
    if (oo_is_space_record(p)) {
        // Classes, interfaces and the roots of trees hold nothing that dies with an instance:
        // the walk does not spread through the workspace from them.
        if (p[NS_FLAGS] & (NSF_CLASS_OR_INTERFACE | NSF_ROOT | NSF_TOP)) return 0;
        // Neither the parent, nor the naming entry in the parent's table, nor the queue.
        for (int w : {NS_PARENT, NS_NAME, NS_QUEUE})
            if (ws_is_block(p[w])) p[w] |= 2;
        static_cast<std::vector<Word *> *>(ctx)->push_back(p);
    }
    return 1;
}

void oo_release_check(Word *instance) {
    std::vector<Word *> met;
    mem_walk_reachable(instance, oo_release_visit, &met, 0);
    // Nothing has moved: the walk allocates nothing. The spaces below the dying instance die
    // with it; those that are due are queued.
    for (Word *s : met)
        if (s != instance && oo_below(s, instance)) oo_queue_destructor(s);
}

// ---- The DestructorFrame ----

static Word *oo_dtor_frame() {
    for (Word f = reg_ctx.frame_list; ws_is_block(f); f = ws_ptr(f)[3]) {
        Word *p = ws_ptr(f);
        if (frame_class(p) == FC_SERVICE && frame_subtype(p) == OO_DTOR_SUBTYPE) return p;
    }
    return nullptr;
}

void oo_dtor_frame_push(int mode) {
    Word *f = frame_push(OO_DTOR_SUBTYPE, 4, 2);
    f[DF_FUNCTION] = f[DF_CLASS] = 0;
    f[DF_FLAGS] = thread_pack_flags();
    f[DF_MODE] = (Word)mode;
}

int oo_dtor_frame_pop() {
    Word *f = pi_top_frame();
    int mode = (int)f[DF_MODE];
    thread_unpack_flags(f[DF_FLAGS]);
    frame_pop();
    return mode;
}

void oo_retarget_dtor_frames() {
    for (Word f = reg_ctx.frame_list; ws_is_block(f); f = ws_ptr(f)[3]) {
        Word *p = ws_ptr(f);
        if (frame_class(p) != FC_SERVICE || frame_subtype(p) != OO_DTOR_SUBTYPE) continue;
        Word m = p[DF_MODE];
        if ((m >= 240 && m <= 244) || m == 246) p[DF_MODE] = LA_ERROR;
    }
}

// ---- The run ----

static void oo_next_instance(bool resumed);

// The chain of the current instance from class cls on: its next destructor scheduled (never
// returns), or, when none is left, the instances it held queued and the next one taken.
void oo_call_destructor(Word cls, bool resumed) {
    Word defined_in = 0;
    Word fn = ws_is_block(cls) ? oo_find_destructor(cls, &defined_in) : 0;
    if (!fn) {
        oo_release_check(ns_current());
        return oo_next_instance(resumed);
    }
    Word *f = pi_top_frame();
    slot_release(&f[DF_FUNCTION]);
    f[DF_FUNCTION] = ws_counted(fn);
    slot_release(&f[DF_CLASS]);
    f[DF_CLASS] = ws_counted(defined_in);
    oo_set_this(pi_top_frame()[DF_CLASS]);
    interp_flags[IFB_RESULT_WANTED] = 0;
    ctx_longjmp(&interp_control_point, OO_ACTION_START);
}

// Ends the run: the frames go and the mode comes back.
static int oo_end_run() {
    int mode = oo_dtor_frame_pop();
    ns_pop_frame();
    si_pop_context();
    return mode;
}

static void oo_next_instance(bool resumed) {
    if (ws_is_block(root_slot(RT_DESTRUCTOR_QUEUE))) {
        LocalRoot inst;
        roots_link(&inst, oo_queue_take());
        ns_set_current(inst.value);
        slot_release(&inst.value);  // the current space holds it now
        roots_unlink(&inst);
        Word *cls = oo_class_of(ws_word(ns_current()));
        Word c = cls && cls != ns_current() ? cls[NS_OWN_REF] : 0;
        return oo_call_destructor(c, resumed);
    }
    int mode = oo_end_run();
    if (resumed) ctx_longjmp(&interp_control_point, mode);
}

void oo_run_destructors(int mode) {
    if (!ws_is_block(root_slot(RT_DESTRUCTOR_QUEUE)) || oo_dtor_frame()) return;
    si_push_context(0);
    ns_push_frame();
    oo_dtor_frame_push(mode);
    slot_release(&Larg());
    slot_release(&Rarg());
    slot_release(&PFUNCTION());
    oo_next_instance(false);
}

void oo_dtor_frame_apply(int resume, uint64_t) {
    Word *f = pi_top_frame();
    if (!resume) {
        // Action 55: the destructor is called without argument.
        parse_apply_offset = 0;
        slot_release(&Larg());
        slot_release(&Rarg());
        slot_release(&PFUNCTION());
        PFUNCTION() = ws_counted(f[DF_FUNCTION]);
        parse_apply_fn(1);
        return;
    }
    // A destructor returned: the base class's runs next.
    slot_release(&Rslt());
    Word *base = oo_base_of(f[DF_CLASS]);
    oo_call_destructor(base ? base[NS_OWN_REF] : 0, true);
}

// ---- Before the workspace goes ----

static int oo_discard_running;

// An error inside a destructor run at the discard has been shown; what it left suspended is
// cut back to the run's frame, and the run comes back to its caller.
static void oo_discard_error_hook(uint32_t) {
    for (Word *f = pi_top_frame(); f; f = ws_ptr(f[3])) {
        if (frame_class(f) != FC_SERVICE || frame_subtype(f) != RUNNOW_FRAME_SUBTYPE) continue;
        si_cut_back_to(f);
        ctx_longjmp(reinterpret_cast<CtxJmpBuf *>(pi_top_frame()[6]), -1);
    }
}

// Calls the niladic destructor in fn through a nested run of the main loop (a run-now frame,
// whose row applies it and jumps back). Answers 0, or the number of the error that ended it.
static uint32_t oo_discard_call(LocalRoot *fn) {
    reg_save(REG_LINE, 4);
    LocalRoot names;
    roots_link(&names, reg_ctx.local_names);
    reg_ctx.local_names = 0;
    InterpState state;
    interp_state_save(&state, nullptr);
    err_number = 0;
    interp_flags[IFB_RESULT_WANTED] = 0;
    slot_release(&PFUNCTION());
    PFUNCTION() = ws_counted(fn->value);
    CtxJmpBuf back;
    if (ctx_setjmp(&back) == 0) {
        Word *f = frame_push(RUNNOW_FRAME_SUBTYPE, 2, 1);
        f[5] = 0;
        f[6] = reinterpret_cast<Word>(&back);
        err_host_hook = oo_discard_error_hook;
        interp_main_loop(0, OO_ACTION_START);
    }
    err_host_hook = nullptr;
    uint32_t answer = (uint32_t)err_number;
    frame_pop();
    if (answer) ws_reserve_refill();
    interp_state_restore(&state, nullptr);
    slot_release(&Rslt());
    reg_restore(REG_LINE, 4);
    slot_release(&reg_ctx.local_names);
    reg_ctx.local_names = names.value;
    roots_unlink(&names);
    return answer;
}

void oo_queue_all_destructors() {
    if (oo_discard_running) return;
    oo_discard_running = 1;
    for (Word *p = ws_heap.start; p < ws_heap.end && p[0]; p += ws_block_words(p))
        if (p[0] < 0 && oo_is_space_record(p)) oo_queue_destructor(p);
    ErrHook hook = err_host_hook;
    err_host_hook = nullptr;
    while (ws_is_block(root_slot(RT_DESTRUCTOR_QUEUE))) {
        ns_push_frame();
        LocalRoot inst;
        roots_link(&inst, oo_queue_take());
        ns_set_current(inst.value);
        slot_release(&inst.value);
        roots_unlink(&inst);
        Word *cls = oo_class_of(ws_word(ns_current()));
        LocalRoot c, fn;
        roots_link(&c, cls && cls != ns_current() ? ws_counted(cls[NS_OWN_REF]) : 0);
        roots_link(&fn, 0);
        while (ws_is_block(c.value)) {
            Word defined_in = 0;
            Word d = oo_find_destructor(c.value, &defined_in);
            if (!d) break;
            slot_release(&c.value);
            c.value = ws_counted(defined_in);
            slot_release(&fn.value);
            fn.value = ws_counted(d);
            oo_set_this(c.value);
            oo_discard_call(&fn);
            Word *base = oo_base_of(c.value);
            slot_release(&c.value);
            c.value = base ? ws_counted(base[NS_OWN_REF]) : 0;
        }
        for (LocalRoot *r : {&fn, &c}) {
            slot_release(&r->value);
            roots_unlink(r);
        }
        oo_release_check(ns_current());
        ns_pop_frame();
    }
    err_host_hook = hook;
    oo_discard_running = 0;
}
