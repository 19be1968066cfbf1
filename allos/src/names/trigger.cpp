// Triggers: the pending list, its drain through the main loop, table triggers and the argument
// namespace of a trigger function.
//
// Plan: an assignment only queues a record (trig_queue_indexed). trig_dispatch, at a safe
// point, saves the argument registers and flag bytes (ContextFrame), the space (SpaceFrame)
// and its own resumption (TriggerStateFrame), then takes the records one by one: a record
// whose trigger function still exists loads the registers and jumps into the main loop to
// call it; its return lands in trig_run through the operator row of the state frame, which
// takes the next record. The empty list pops the three frames and resumes the main loop with
// the action the drain interrupted. Nothing of the drain lives on the machine stack between
// two trigger functions.
#include "names/trigger.h"

#include "core/aplmain.h"
#include "core/ctxjmp.h"
#include "core/defn.h"
#include "core/parse.h"
#include "core/parseint.h"
#include "core/si.h"
#include "dotnet/databind.h"
#include "memory/pockutil.h"
#include "memory/util.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "sysfns/nameclass.h"
#include "threads/thread_table.h"

static const char16_t TRIGGER_NAME[] = u" TRIGGER";
static const size_t TRIGGER_NAME_LENGTH = 8;

void trig_queue(Word *symbol, const Word *old_slot, const Word *new_slot, int kind) {
    LocalRoot held;
    ws_add_ref(ws_word(symbol));
    roots_link(&held, ws_word(symbol));
    Word *r = frame_new(TRIG_SUBTYPE, 5, 4);  // words 5-8 counted, word 9 the kind
    r[TRW_SYMBOL] = held.value;
    roots_unlink(&held);
    // The values are read after the allocation, which may have moved them.
    r[TRW_OLD] = old_slot ? *old_slot : 0;
    r[TRW_NEW] = new_slot ? *new_slot : 0;
    if (pi_is_block(r[TRW_OLD])) ws_add_ref(r[TRW_OLD]);
    if (pi_is_block(r[TRW_NEW])) ws_add_ref(r[TRW_NEW]);
    r[TRW_SPACE] = root_slot(RT_CURRENT_SPACE);
    ws_add_ref(r[TRW_SPACE]);
    r[TRW_KIND] = (Word)kind;
    r[3] = root_slot(RT_PENDING_TRIGGERS);  // the list's reference to the old head moves here
    root_slot(RT_PENDING_TRIGGERS) = ws_word(r);
}

void trig_queue_indexed(Word *symbol) {
    if (!(symbol[2] & SYMF_ROOT_COPY) || (symbol[2] & SYMF_SHADOWED)) return;
    trig_queue(symbol, nullptr, nullptr, 1);
}

// The root entry of an entry's table: the end of its right links.
static Word *table_root(Word *entry) {
    while (entry[SYM_RIGHT]) entry = ws_ptr(entry[SYM_RIGHT]);
    return entry;
}

static Word *find_trigger_entry(Word *root) {
    Word saved = root_slot(RT_SYMTAB);
    root_slot(RT_SYMTAB) = ws_word(root);  // a probe allocates nothing
    Word *e = sym_lookup(TRIGGER_NAME, TRIGGER_NAME_LENGTH, ET_CHAR16, sym_probe, 0);
    root_slot(RT_SYMTAB) = saved;
    return e;
}

Word trig_find_table_trigger(Word *symbol) {
    Word *root = table_root(symbol);
    if (!(root[2] & SYMF_ROOT_COPY)) return 0;
    Word *e = find_trigger_entry(root);
    if (!e || !pi_is_block(e[SYM_VALUE])) return 0;
    if (ws_ptr(e[SYM_VALUE])[1] != 1) return e[SYM_VALUE];
    // Only " TRIGGER" holds the function: it was erased. The table stops watching.
    Word r = ws_word(root);
    ws_add_ref(r);
    LocalRoot held;
    roots_link(&held, r);
    name_expunge(e);
    root = ws_ptr(held.value);
    for (Word *p = symtab_next(root, nullptr); p; p = symtab_next(root, p)) p[2] &= ~SYMF_ROOT_COPY;
    root[2] &= ~SYMF_ROOT_COPY;
    roots_unlink(&held);
    slot_release(&held.value);
    return 0;
}

void trig_set_table_trigger(Word value) {
    LocalRoot held;
    if (pi_is_block(value)) ws_add_ref(value);
    roots_link(&held, value);
    Word *e = sym_lookup(TRIGGER_NAME, TRIGGER_NAME_LENGTH, ET_CHAR16, sym_insert, 0);
    roots_unlink(&held);
    slot_release(&e[SYM_VALUE]);
    e[SYM_VALUE] = held.value;
    sym_set_class(e, NC_TRIGGER);
}

Word trig_arg_space(Word *symbol) { return trig_arg_space_named(symbol, u"[TriggerArguments]"); }

Word trig_arg_space_named(Word *symbol, const char16_t *naming) {
    LocalRoot held, space;
    ws_add_ref(ws_word(symbol));
    roots_link(&held, ws_word(symbol));
    roots_link(&space);
    ns_push_frame();
    ns_set_current(root_slot(RT_ROOT_SPACE));
    space.value = ws_word(ns_create(nullptr));
    ns_set_current(space.value);
    size_t k = 0;
    while (naming[k]) k++;
    ns_bind_name(space.value, sym_lookup(naming, k, ET_CHAR16, sym_insert, 0), 0);
    struct { const char16_t *name; int reg; } const values[] = {{u"OldValue", REG_LARG}, {u"NewValue", REG_RARG}};
    for (const auto &v : values) {
        if (!reg_ctx.regs[v.reg].value) continue;
        int cls = value_name_class(reg_ctx.regs[v.reg].value);
        util_define_variable(v.name, reg_take(v.reg), cls);
    }
    // The name as 16-bit characters, read after the allocation.
    Word *s = ws_ptr(held.value);
    size_t n = 0;
    bool wide = sym_name_wide(s);
    while (wide ? static_cast<char16_t *>(sym_name(s))[n] : static_cast<uint8_t *>(sym_name(s))[n]) n++;
    Word *v = ws_alloc_array(ET_CHAR16, 1, (Word)n);
    s = ws_ptr(held.value);
    char16_t *d = reinterpret_cast<char16_t *>(ws_array_data(v));
    for (size_t i = 0; i < n; i++)
        d[i] = wide ? static_cast<char16_t *>(sym_name(s))[i] : static_cast<uint8_t *>(sym_name(s))[i];
    util_define_variable(u"Name", ws_word(v), NC_VARIABLE);
    ns_pop_frame();
    Word ref = ws_ptr(space.value)[NS_OWN_REF];
    ws_add_ref(ref);
    slot_release(&space.value);
    slot_release(&held.value);
    roots_unlink(&space);
    roots_unlink(&held);
    return ref;
}

bool trig_pending_sound() {
    // A chain longer than the heap has blocks loops.
    Word budget = (ws_heap.end - ws_heap.start) / 10 + 1;
    for (Word v = root_slot(RT_PENDING_TRIGGERS); v; v = ws_ptr(v)[3]) {
        if (!ws_is_block(v) || --budget < 0) return false;
        const Word *r = ws_ptr(v);
        if ((r[2] & 0xFFFF) == (0x5005 | DATABIND_NOTICE_SUBTYPE << 4) && ws_block_words(r) >= PNW_WORDS &&
            r[4] == 3 && ws_is_block(r[PNW_SYMBOL]) && ws_kind(ws_ptr(r[PNW_SYMBOL])) == BK_SYMBOL)
            continue;
        if ((r[2] & 0xFFFF) != (0x5005 | TRIG_SUBTYPE << 4) || ws_block_words(r) < 10 || r[4] != 4 ||
            (uint64_t)r[TRW_KIND] > 1)
            return false;
        const Word *s = ws_is_block(r[TRW_SYMBOL]) ? ws_ptr(r[TRW_SYMBOL]) : nullptr;
        const Word *ns = ws_is_block(r[TRW_SPACE]) ? ws_ptr(r[TRW_SPACE]) : nullptr;
        if (!s || ws_kind(s) != BK_SYMBOL || ws_block_words(s) <= 6) return false;
        if (!ns || (ns[2] & 0xFFFF) != NS_RECORD_TYPE || ws_block_words(ns) < NS_RECORD_WORDS) return false;
    }
    return true;
}

// The trigger function of a record's kind for the entry, uncounted, or 0.
static Word trigger_function(Word *symbol, int kind) {
    if (kind == 1) return trig_find_table_trigger(symbol);
    // Kind 0: a variable whose value is an indirect value of subtype 0x11 with its trigger in
    // word 6.
    Word v = symbol[SYM_VALUE];
    if (!pi_is_block(v) || ws_kind(ws_ptr(v)) != BK_INDIRECT || ((ws_ptr(v)[2] >> 4) & 0xFFF) != 0x11)
        return 0;
    return ws_ptr(v)[6];
}

// Calls the trigger function of the entry held in entry on the argument registers (Larg the
// old value, Rarg the new one), or drops them when there is none. Answers only then.
static void run_trigger(LocalRoot *entry, int kind) {
    Word fn = trigger_function(ws_ptr(entry->value), kind);
    if (!fn) {
        slot_release(&entry->value);
        roots_unlink(entry);
        slot_release(&Rarg());
        slot_release(&Larg());
        slot_release(&Rslt());
        return;
    }
    ws_add_ref(fn);
    slot_release(&PFUNCTION());
    PFUNCTION() = fn;
    // A dfn and a defined function with a right argument get the argument namespace.
    Word *f = ws_ptr(fn);
    if (ws_kind(f) == BK_PTRLIST || (f[2] & FNT_RIGHT)) {
        Word ns = trig_arg_space(ws_ptr(entry->value));
        Rarg() = ns;
    } else {
        slot_release(&Rarg());
    }
    slot_release(&Larg());
    slot_release(&entry->value);
    roots_unlink(entry);
    interp_flags[IFB_RESULT_WANTED] = 0;
    ctx_longjmp(&interp_control_point, LA_CALL_DEFINED);
}

[[noreturn]] static void drain() {
    for (;;) {
        Word head = root_slot(RT_PENDING_TRIGGERS);
        if (!head) break;
        LocalRoot record, entry;
        Word *r = ws_ptr(head);
        root_slot(RT_PENDING_TRIGGERS) = r[3];  // the list's reference to the record moves
        r[3] = 0;                               // into the local root
        roots_link(&record, head);
        if (frame_subtype(r) == DATABIND_NOTICE_SUBTYPE) {
            databind_drain_notice(r);
            roots_unlink(&record);
            slot_release(&record.value);
            continue;
        }
        ns_set_current(ws_ptr(record.value)[TRW_SPACE]);
        r = ws_ptr(record.value);
        int kind = (int)r[TRW_KIND];
        slot_release(&Larg());
        Larg() = r[TRW_OLD];
        r[TRW_OLD] = 0;
        slot_release(&Rarg());
        Rarg() = r[TRW_NEW];
        r[TRW_NEW] = 0;
        Word symbol = r[TRW_SYMBOL];
        r[TRW_SYMBOL] = 0;
        roots_unlink(&record);
        slot_release(&record.value);  // frees it: nothing moves
        roots_link(&entry, symbol);
        run_trigger(&entry, kind);
    }
    Word *f = pi_top_frame();
    int action = (int)f[TSW_ACTION];
    thread_unpack_flags(f[TSW_FLAGS]);
    frame_pop();
    ns_pop_frame();
    si_pop_context();
    ctx_longjmp(&interp_control_point, action);
}

// Whether a drain's state frame is on the frame list: that drain takes the records queued
// meanwhile in turn, newest first, once its trigger function has returned.
static bool drain_running() {
    for (Word f = reg_ctx.frame_list; pi_is_block(f); f = ws_ptr(f)[3])
        if (frame_class(ws_ptr(f)) == FC_SERVICE && frame_subtype(ws_ptr(f)) == TRIG_SUBTYPE) return true;
    return false;
}

void trig_dispatch(int action, int continuing) {
    if (!continuing) {
        if (!root_slot(RT_PENDING_TRIGGERS) || drain_running()) return;
        si_push_context(TRIG_CONTEXT_SUBTYPE);
        ns_push_frame();
        Word *f = frame_push(TRIG_SUBTYPE, 2, 0);
        f[TSW_ACTION] = (Word)action;
        f[TSW_FLAGS] = thread_pack_flags();
    }
    drain();
}

void trig_run(Word *symbol, int kind, int continuing) {
    if (continuing) {
        slot_release(&Rslt());
        trig_dispatch(0, 1);
    }
    LocalRoot entry;
    ws_add_ref(ws_word(symbol));
    roots_link(&entry, ws_word(symbol));
    run_trigger(&entry, kind);
}
