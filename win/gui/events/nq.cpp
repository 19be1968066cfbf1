// ⎕NQ and methods called as functions of their objects.
#include "gui/events/nq.h"

#include "com/ocx/ocxsite.h"
#include "com/ole/olecall.h"
#include "com/server/axcontrol.h"
#include "names/external/activex.h"

#include "core/aplmain.h"
#include "core/parseint.h"
#include "err.h"
#include "gui/events/dq.h"
#include "gui/events/evmessage.h"
#include "gui/events/evqueue.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/vocab.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "dotnet/bridge.h"
#include "dotnet/complus.h"
#include "names/ns.h"
#include "oo/script.h"
#include "threads/thread_table.h"

static const char *const NQ_SOURCE = "qdq.c";
enum NqLine {
    NQL_LEFT_LENGTH = 31, NQL_LEFT_DOMAIN, NQL_NOT_NESTED, NQL_MESSAGE, NQL_NO_OBJECT, NQL_THREAD,
    NQL_OLE,
};
// The methods of a plain namespace (no GUI object), by name.
static const char16_t *const NqSpaceMethods[] = {
    u"Detach", u"wscheck", u"SetDFlags", u"DumpWS", u"DumpWindows", u"CoreDump", u"SetEventInfo",
    u"GetAllEvents",
};
const int64_t NQ_SET_EVENT_INFO = 547, NQ_GET_ALL_EVENTS = 548;

// ---- Checking a message ----

static Word *nq_item(Word i) {
    Word *a = ws_ptr(Rarg());
    if (ws_kind(a) != BK_NESTED || i >= ws_array_count(a)) return nullptr;
    Word v = ws_array_data(a)[i];
    return ws_is_block(v) ? ws_ptr(v) : nullptr;
}

static bool nq_item_matches(Word i, int code) {
    Word *a = ws_ptr(Rarg());
    if (ws_kind(a) != BK_NESTED || i >= ws_array_count(a)) return false;
    Word v = ws_array_data(a)[i];
    Word *item = ws_is_block(v) ? ws_ptr(v) : nullptr;
    bool simple = item && ws_kind(item) == BK_SIMPLE;
    switch (code) {
    case NQC_NUMBERS: return simple && !ws_is_char_type(ws_elem_type(item));
    case NQC_CHARS: return simple && (ws_is_char_type(ws_elem_type(item)) || !ws_array_count(item));
    case NQC_ANY_KEPT:
        slot_release(&reg_ctx.regs[REG_WORK].value);
        reg_ctx.regs[REG_WORK].value = ws_counted(v);
        return true;
    case NQC_NESTED: return item && ws_kind(item) == BK_NESTED;
    case NQC_EVENT:
        return simple && (!ws_is_char_type(ws_elem_type(item)) || ws_rank(item) == 1);
    case NQC_OBJECT: return item && (ns_space_of(v) || (simple && ws_is_char_type(ws_elem_type(item))));
    default: return simple && ws_elem_type(item) == code;
    }
}

int nq_check_items(Word, Word count, const int *codes) {
    for (Word i = 0; i < count; i++)
        if (!nq_item_matches(i, codes[i])) return 1;
    return 0;
}

// Item 1 replaced by a counted value (Rarg is the caller's own).
static void nq_replace_item(Word i, Word value) {
    Word *slot = &ws_array_data(ws_ptr(Rarg()))[i];
    Word old = *slot;
    *slot = value;
    slot_release(&old);
}

static bool nq_is_space_method(const char32_t *text, size_t n) {
    for (const char16_t *name : NqSpaceMethods) {
        size_t k = 0;
        while (name[k] && k < n && (char32_t)name[k] == text[k]) k++;
        if (!name[k] && k == n) return true;
    }
    return false;
}

// Whether item 1 names SetEventInfo or GetAllEvents (to the letter).
static bool nq_names_space_events() {
    Word *item = nq_item(1);
    if (!item || ws_kind(item) != BK_SIMPLE || ws_rank(item) != 1 || !ws_is_char_type(ws_elem_type(item))) return false;
    char32_t text[16];
    int64_t n = pk_chars_to_str32(item, text, 15);
    if (n != (int64_t)ws_array_count(item)) return false;
    for (const char16_t *name : {u"SetEventInfo", u"GetAllEvents"}) {
        int64_t k = 0;
        while (name[k] && k < n && (char32_t)name[k] == text[k]) k++;
        if (!name[k] && k == n) return true;
    }
    return false;
}

// Whether the object's class lists the number among its events or methods.
static bool nq_class_knows(Word index, int64_t number) {
    uint8_t *r = gui_object_find(index);
    int cls = !r || index == GUI_ROOT ? (int)GC_ROOT : r[GREC_CLASS];
    for (const GuiClassListRow *table : {gui_class_event_table(), gui_class_method_table()})
        for (const GuiClassListRow *row = table; row->cls >= 0; row++) {
            if (row->cls != cls) continue;
            for (int k = 0; k < GUI_CLASS_LIST_MAX && row->numbers[k]; k++)
                if (row->numbers[k] == number) return true;
        }
    return false;
}

int64_t nq_event_of_message(Word index, bool *net) {
    *net = false;
    Word *item = nq_item(1);
    if (!item || ws_kind(item) != BK_SIMPLE) return -2;
    if (!ws_is_char_type(ws_elem_type(item))) {
        if (ws_array_count(item) != 1) return -1;
        double d = pk_item_as_double(item, 0, -1);
        if (d != (double)(int16_t)d) return -1;
        return (int64_t)d;
    }
    if (ws_rank(item) != 1) return -2;
    char32_t text[256];
    int64_t n = pk_chars_to_str32(item, text, 255);
    int was_name = 0;
    if (!index) {
        if (!nq_is_space_method(text, (size_t)n)) return -2;
        return qdq_event_number(0, text, ET_CHAR32, (size_t)n, 1, &was_name);
    }
    int64_t e = qdq_event_number(index, text, ET_CHAR32, (size_t)n, 1, &was_name);
    if (was_name == QDQ_NAMED_BY_BRIDGE) {
        *net = true;
        return e;
    }
    if (e < 0 || (was_name && !nq_class_knows(index, e))) return -2;
    if (was_name) nq_replace_item(1, ws_word(pk_vector_from_wstr(qdq_event_name(index, e))));
    return e;
}

Word nq_object_of_message() {
    Word *a = ws_ptr(Rarg());
    if (ws_kind(a) != BK_NESTED || !ws_array_count(a)) return 0;
    Word item = ws_array_data(a)[0];
    Word index = gui_index_of_value(item);
    // An empty name stands for the current space's object, except that the events of a class
    // or namespace that is no GUI object's are asked of the space itself.
    if (!index && ws_is_block(item) && ws_kind(ws_ptr(item)) == BK_SIMPLE && !ws_array_count(ws_ptr(item))) {
        if (!gui_space_object(ns_current()) && nq_names_space_events()) return 0;
        index = qdq_object_of_value(item);
    }
    if (!index || !gui_object_find(index)) return 0;
    if (!ns_space_of(ws_array_data(a)[0])) nq_replace_item(0, qdq_object_name_item(index));
    return index;
}

// The items that follow object and event, by event.
struct NqShapeRow {
    int16_t events[5];
    int8_t count;
    int16_t codes[5];
};
static const NqShapeRow NqShapeTable[] = {
    {{1, 2, 3, 5, 31}, 4, {NQC_NUMBERS, NQC_NUMBERS, NQC_NUMBERS, NQC_NUMBERS}},
    {{10}, 2, {NQC_OBJECT, NQC_NUMBERS}},
    {{11}, 5, {NQC_OBJECT, NQC_NUMBERS, NQC_NUMBERS, NQC_NUMBERS, NQC_NUMBERS}},
    {{22}, 1, {NQC_CHARS}},
    {{35, 154, 155, 300}, 1, {NQC_NUMBERS}},
    {{150}, 3, {NQC_NUMBERS, NQC_NUMBERS, NQC_ANY_KEPT}},
    {{151, 161, 162, 175, 176}, 2, {NQC_NUMBERS, NQC_NUMBERS}},
    {{156, 171}, 3, {NQC_NUMBERS, NQC_NUMBERS, NQC_NUMBERS}},
    {{158, 159}, 2, {NQC_NUMBERS, NQC_ANY_KEPT}},
    {{195}, 1, {NQC_ANY_KEPT}},
    {{301}, 2, {NQC_NUMBERS, NQC_CHARS}},
};

static const NqShapeRow *nq_shape_row(int64_t event) {
    for (const NqShapeRow &row : NqShapeTable)
        for (int16_t e : row.events)
            if (e && e == event) return &row;
    return nullptr;
}

uint32_t nq_check_event(int mode, int64_t *event, int32_t *detail) {
    int32_t unused;
    if (!detail) detail = &unused;
    *detail = 0;
    *event = 0;
    if (mode == 4) return 0;
    static const int head[2] = {NQC_OBJECT, NQC_EVENT};
    if (nq_check_items(0, 2, head)) return EN_DOMAIN;
    Word index = nq_object_of_message();
    bool net = false;
    int64_t e = nq_event_of_message(index, &net);
    *event = e;
    if (e == -2 || e == -1) {
        *detail = NQ_DETAIL_NAME;
        return e == -2 ? EN_VALUE : EN_DOMAIN;
    }
    // A .NET event's items are the .NET event's arguments: no shape of the table applies.
    const NqShapeRow *row = net ? nullptr : nq_shape_row(e);
    if (!row) return 0;
    int codes[7] = {NQC_OBJECT, NQC_EVENT};
    for (int i = 0; i < row->count; i++) codes[2 + i] = row->codes[i];
    return nq_check_items(index, 2 + (Word)row->count, codes) ? (uint32_t)EN_DOMAIN : 0u;
}

// ---- Records ----

Word *nq_make_record(Word index, Word *data_slot, int64_t event) {
    Word *r = gui_event_record_new();
    r[GER_EVENT] = (Word)event;
    r[GER_INDEX] = index;
    r[GER_FLAGS] = EVF_APL_MADE;
    if (data_slot) {
        r[GER_DATA] = *data_slot;
        *data_slot = 0;
    }
    r[GER_MESSAGE] = reg_take(REG_RARG);
    if (qdq_spy_watches && qdq_spy_watches(index, (int)event, 2)) qdq_spy_report(r);
    return r;
}

Word *nq_post(Word index, Word *data_slot, int64_t event) {
    Word *r = nq_make_record(index, data_slot, event);
    gui_event_enqueue(index, r, 0);  // the record's count passes to the queue
    if (qdq_spy_refresh_queue) qdq_spy_refresh_queue();
    return r;
}

// ---- ⎕NQ ----

static int nq_read_mode() {
    if (!Larg()) return 0;
    Word *a = ws_ptr(Larg());
    if (ws_kind(a) != BK_SIMPLE || ws_array_count(a) != 1) err_raise(EN_LENGTH, 0, 0, NQ_SOURCE, NQL_LEFT_LENGTH);
    double d = ws_is_char_type(ws_elem_type(a)) ? -1 : pk_item_as_double(a, 0, -1);
    if (d != 0 && d != 1 && d != 2 && d != 3 && d != 4) err_raise(EN_DOMAIN, 0, 0, NQ_SOURCE, NQL_LEFT_DOMAIN);
    slot_release(&Larg());
    return (int)d;
}

// The ⎕NQ frame with the record of Rarg's message as its current event.
static void nq_push_with_record(Word index, int64_t event) {
    dq_push_frame(DQ_NQ_SUBTYPE, 0, 0);
    Word *record = nq_make_record(index, nullptr, event);
    pi_top_frame()[DQF_CURRENT] = ws_word(record);
}

// The end of modes 1 and 2 and of a callback or Wait run for them.
static void nq_complete(int callback_returned, int frame_mode) {
    Word *f = qdq_event_frame();
    if (frame_mode != DQM_WAIT_NQ) {
        if (callback_returned) {
            Word space = f[DQF_CALLBACK_SPACE];
            f[DQF_CALLBACK_SPACE] = 0;
            if (ws_is_block(space)) ns_set_current(space);
            slot_release(&space);
            if (dq_status_word(f) & DQS_SHOW) slot_release(&Rslt());
            if (uint32_t en = qdq_callback_result(1)) err_raise(en, 0, 0, NQ_SOURCE, NQL_MESSAGE);
        }
        if (!Rslt()) {
            Word *record = qdq_current_event();
            pi_reg_set(REG_RSLT, record && ws_is_block(record[GER_MESSAGE]) ? ws_counted(record[GER_MESSAGE])
                                                                          : ws_word(pk_int_scalar(0)));
        }
    }
    // The result is left whether or not the context asks for one: it shows at the top level.
    slot_release(&reg_ctx.regs[REG_WORK].value);
    dq_pop_frame();
}

// Mode 4 on a .NET object (a space bound to one, not a type's space): the message raised as
// the object's .NET event, its handlers called with the items after the name. Answers false,
// with nothing done, for any other object.
static bool nq_raise_net_event() {
    Word *a = ws_ptr(Rarg());
    uint64_t object = ws_array_count(a) ? net_space_object(ws_array_data(a)[0]) : 0;
    if (!object) return false;
    net_raise_event(object);
    if (interp_flags[IFB_RESULT_WANTED]) pi_reg_set(REG_RSLT, ws_word(ws_alloc_array(ET_BOOL, 1, 0)));
    return true;
}

void nq_enqueue(int continuing, int frame_mode) {
    if (continuing) {
        qdq_callback_launch_flag = 0;
        nq_complete(1, frame_mode);
        return;
    }
    int mode = nq_read_mode();
    if (!ws_is_block(Rarg()) || ws_kind(ws_ptr(Rarg())) != BK_NESTED) err_raise(EN_DOMAIN, 0, 0, NQ_SOURCE, NQL_NOT_NESTED);
    ws_unshare(&Rarg());
    int64_t event = 0;
    if (mode != 3) {
        int32_t detail = 0;
        if (uint32_t en = nq_check_event(mode, &event, &detail)) err_raise(en, detail, 0, NQ_SOURCE, NQL_MESSAGE);
    }
    if (mode == 4 && nq_raise_net_event()) return;
    Word index = nq_object_of_message();
    if (!index) {
        if (mode != 2) err_raise(EN_VALUE, 0, 0, NQ_SOURCE, NQL_NO_OBJECT);
        // The events of the current class or namespace.
        if (event == NQ_SET_EVENT_INFO) {
            nq_declare_event(Rarg());
            slot_release(&Rarg());
            return;
        }
        if (event == NQ_GET_ALL_EVENTS) {
            Word *list = nq_list_events();
            slot_release(&Rarg());
            pi_reg_set(REG_RSLT, ws_word(list));
            return;
        }
        err_raise(EN_VALUE, 0, 0, NQ_SOURCE, NQL_NO_OBJECT);
    }
    switch (mode) {
    case 0:
        nq_post(index, nullptr, event);
        if (interp_flags[IFB_RESULT_WANTED]) pi_reg_set(REG_RSLT, ws_word(ws_alloc_array(ET_BOOL, 1, 0)));
        return;
    case 1:
        if (index != GUI_ROOT && gui_object_thread(index) != (int32_t)thread_current_tid())
            err_raise(EN_DOMAIN, 0, 0, NQ_SOURCE, NQL_THREAD);
        nq_push_with_record(index, event);
        qdq_process_events(0, 0);  // a callback comes back through nq_enqueue (1, ...)
        nq_complete(0, 0);
        return;
    case 2: {
        nq_push_with_record(index, event);
        int status = qdq_run_default(1);
        Word value = qdq_method_result;
        qdq_method_result = 0;
        pi_reg_set(REG_RSLT, value ? value : ws_word(pk_int_scalar(status)));
        nq_complete(0, DQM_WAIT_NQ);
        return;
    }
    case 3: {
        // A member of an OLE object called by name: its value is the result; a name that is no
        // member, or a call that failed, answers 0. Other objects have no such members.
        if (!gui_object_dispatch(index)) err_raise(EN_DOMAIN, 0, 0, NQ_SOURCE, NQL_OLE);
        slot_release(&Rslt());
        int called = ole_nq_member(index, 1);
        slot_release(&Rarg());
        if (!called) pi_reg_set(REG_RSLT, ws_word(pk_int_scalar(0)));
        else if (!Rslt()) pi_reg_set(REG_RSLT, ws_word(ws_alloc_array(ET_BOOL, 1, 0)));
        return;
    }
    default:
        // An exported event of a served control or server, raised on its clients' sinks; for
        // any other object nothing happens.
        if (gui_object_class(index) == GUI_CLASS_ACTIVEXCONTROL || gui_object_class(index) == GUI_CLASS_OLESERVER) {
            axc_fire_event(index);
            slot_release(&Rarg());
            return;
        }
        if (interp_flags[IFB_RESULT_WANTED]) pi_reg_set(REG_RSLT, ws_word(ws_alloc_array(ET_BOOL, 1, 0)));
        return;
    }
}

void quad_nq() { nq_enqueue(0, 0); }

// ---- Wait and methods as functions ----

Word nq_wait_on_object(Word index) {
    Word *block = gui_object_block(index);
    if (!block || !ws_is_block(block[GOB_SPACE])) return 0;
    LocalRoot park;
    roots_link(&park, reg_take(REG_RARG));
    Rarg() = ws_counted(block[GOB_SPACE]);
    uint8_t wanted = interp_flags[IFB_RESULT_WANTED];
    interp_flags[IFB_RESULT_WANTED] = 1;
    dq_run(DQM_WAIT_NQ);
    interp_flags[IFB_RESULT_WANTED] = wanted;
    Word answer = reg_take(REG_RSLT);
    roots_unlink(&park);
    Rarg() = park.value;
    return answer;
}

// The message of a method called as a function: (placeholder, name, argument) for a text or a
// space, else the placeholder and the name before the argument's items.
// The argument and the name are read from their roots, and the object's space found again, after
// each allocation: any of them may have moved.
static Word nq_method_message(const Word *argument, const Word *name, Word index) {
    Word *a = ws_is_block(*argument) ? ws_ptr(*argument) : nullptr;
    bool whole = !a || ns_space_of(*argument) ||
                 (ws_kind(a) == BK_SIMPLE && ws_is_char_type(ws_elem_type(a)) && ws_rank(a) > 0);
    LocalRoot items, out;
    roots_link(&items, ws_counted(*argument));
    if (!whole) pk_make_nested(&items.value);
    Word n = whole ? (a ? 1 : 0) : ws_array_count(ws_ptr(items.value));
    roots_link(&out, ws_word(ws_alloc_array(ET_POINTER, 1, n + 2)));
    Word *block = gui_object_block(index);
    Word first = block && block[GOB_SPACE] ? ws_counted(block[GOB_SPACE]) : ws_word(pk_vector_from_wstr(u""));
    ws_array_data(ws_ptr(out.value))[0] = first;
    ws_array_data(ws_ptr(out.value))[1] = ws_counted(*name);
    for (Word i = 0; i < n; i++)
        ws_array_data(ws_ptr(out.value))[2 + i] =
            whole ? ws_counted(*argument) : ws_counted(ws_array_data(ws_ptr(items.value))[i]);
    roots_unlink(&out);
    roots_unlink(&items);
    slot_release(&items.value);
    return out.value;
}

void nq_call_method(Word index, int64_t method, const char16_t *name) {
    if (method == NQ_METHOD_WAIT) {
        slot_release(&Larg());
        slot_release(&PFUNCTION());
        Word *block = gui_object_block(index);
        pi_reg_set(REG_RARG, block && ws_is_block(block[GOB_SPACE]) ? ws_counted(block[GOB_SPACE])
                                                                    : ws_counted(root_slot(RT_CURRENT_SPACE)));
        dq_run(DQM_WAIT_FN);
        return;
    }
    LocalRoot argument, left, text;
    roots_link(&argument, reg_take(REG_RARG));
    roots_link(&left, reg_take(REG_LARG));
    roots_link(&text, ws_word(pk_vector_from_wstr(name ? name : qdq_event_name(index, method))));
    // The object's namespace stands in the object's place, so that the message names it.
    Rarg() = nq_method_message(&argument.value, &text.value, index);
    bool want = interp_flags[IFB_RESULT_WANTED];
    dq_push_frame(DQ_NQ_SUBTYPE, 0, 0);
    Larg() = left.value;
    left.value = 0;
    int64_t event = 0;
    int32_t detail = 0;
    if (nq_check_event(2, &event, &detail)) err_raise(EN_DOMAIN, detail, 0, NQ_SOURCE, NQL_MESSAGE);
    Word *record = nq_make_record(index, nullptr, method);
    pi_top_frame()[DQF_CURRENT] = ws_word(record);
    int status = qdq_default_hook ? qdq_default_hook(index, method, 1, 1) : 0;
    Word value = qdq_method_result;
    qdq_method_result = 0;
    if (!value && want) value = ws_word(pk_int_scalar(status));
    slot_release(&Larg());
    dq_pop_frame();
    if (want) pi_reg_set(REG_RSLT, value);
    else slot_release(&value);
    roots_unlink(&text);
    roots_unlink(&left);
    roots_unlink(&argument);
    slot_release(&text.value);
    pi_reg_set(REG_RARG, argument.value);
}
