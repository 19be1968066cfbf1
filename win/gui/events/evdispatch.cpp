// Dispatching a dequeued event by its binding's action, and the callbacks.
//
// Plan: a callback never runs on the machine stack of the loop that took its event. The
// launch leaves in PFUNCTION a function node of code 6 (the callback as left operand; none for
// an expression, whose text waits in Rarg) or 73 (the spawn), cuts the local roots back to the
// main loop's base and jumps to the loop with action 2. Applying the code-6 node calls the
// operand (or executes the text) above the innermost event frame; whatever way the call ends
// normally, the loop's after-apply step finds that frame on top and resumes it: a ⎕DQ frame
// through qdq_callback_returned, a ⎕NQ frame through nq_enqueue. Everything the dispatch needs
// afterwards is in the frame: its current event and the space the launch left.
//
// Routines: qdq_process_events, dq_process_current, qdq_run_default, qdq_default_for_current,
// qdq_event_number_of; the callbacks: qdq_resolve_callback with qdq_callback_error (the status
// line, VALUE ERROR), qdq_launch_callback and qdq_launch_expression (a node of code 6 or 73 handed
// to the main loop with action 2), qdq_apply_callback_node (row 6 applied), qdq_select_event (a
// chosen object: its command, else Select by its action), qdq_callback_returned,
// qdq_callback_result (0 suppresses, 1 or none performs, a nested array replaces the event in
// place), qdq_run_system_op (a bound command through the gui_ide_command hook, reported as not
// available while none is installed).
#include <string>

#include "core/aplmain.h"
#include "core/defn.h"
#include "core/dfn/dfn.h"
#include "core/exec.h"
#include "core/parse.h"
#include "core/parseint.h"
#include "err.h"
#include "gui/events/deferred.h"
#include "gui/events/dq.h"
#include "gui/events/evmessage.h"
#include "gui/events/evqueue.h"
#include "gui/events/forms.h"
#include "gui/events/nq.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/vocab.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/ws.h"
#include "memory/walks/wscheck.h"
#include "names/dot.h"
#include "names/external/host.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "oo/classes.h"
#include "operators/op.h"
#include "session/actions.h"
#include "session/winhelp.h"
#include "status.h"
#include "threads/thread_table.h"

static const char *const EVD_DISPATCH_SOURCE = "qdq.c";
enum EvDispatchLine { EDL_RESOLVE = 21, EDL_EXPRESSION, EDL_RESULT, EDL_SPACE, EDL_SYSOP };
// Callback flags: right argument, left argument, result.
const int EV_SELECT = 30;
const int CBF_RIGHT = 4, CBF_LEFT = 8, CBF_RESULT = 0x20, CBF_DERIVED = CBF_RIGHT | CBF_LEFT;

static Word &evd_callback_register() { return reg_ctx.regs[REG_WORK].value; }

// ---- Default processing of the current event ----

int qdq_default_for_current(int perform) {
    Word *record = qdq_current_event();
    Word index = record ? qdq_record_object(record) : 0;
    if (!index || !qdq_default_hook) return 0;
    record = qdq_current_event();
    return qdq_default_hook(index, qdq_event_number_of(index, record), perform,
                            (record[GER_FLAGS] & EVF_APLMSG) ? 1 : 0);
}

int qdq_run_default(int perform) {
    LocalRoot park;
    roots_link(&park, reg_take(REG_RSLT));
    int answer = qdq_default_for_current(perform);
    roots_unlink(&park);
    pi_reg_set(REG_RSLT, park.value);
    return answer;
}

// The default processing of a dequeued event: a method's value has no taker here (only ⎕NQ
// with 2 and a method called as a function give one), and is let go at once: left in
// qdq_method_result, which no root holds, it would outlive the next compaction.
static int evd_run_default(int perform) {
    int answer = qdq_run_default(perform);
    slot_release(&qdq_method_result);
    return answer;
}

int64_t qdq_event_number_of(Word index, Word *record) {
    if (!record) return 0;
    if (record[GER_EVENT] || !ws_is_block(record[GER_MESSAGE])) return (int64_t)record[GER_EVENT];
    Word *m = ws_ptr(record[GER_MESSAGE]);
    if (ws_kind(m) != BK_NESTED || ws_array_count(m) < 2) return 0;
    Word *item = ws_is_block(ws_array_data(m)[1]) ? ws_ptr(ws_array_data(m)[1]) : nullptr;
    if (!item || ws_kind(item) != BK_SIMPLE || !ws_array_count(item)) return 0;
    if (!ws_is_char_type(ws_elem_type(item))) return pk_item_as_int(item, 0, 0);
    char32_t text[256];
    int64_t n = pk_chars_to_str32(item, text, 255);
    int was_name = 0;
    int64_t e = qdq_event_number(index, text, ET_CHAR32, (size_t)n, 1, &was_name);
    return e < 0 ? 0 : e;
}

// Built now, or, for a message that came with the record (⎕NQ's, a hosted control's), its object
// item put in the form the binding asks for.
static void evd_build_message() {
    Word *record = qdq_current_event();
    if (!record) return;
    qdq_build_message(qdq_record_object(record));
}

// ---- Resolving a callback ----

void qdq_callback_error(Word index, Word *name_slot, const char16_t *message) {
    char16_t object[512];
    size_t n = gui_object_name(index, object, 512);
    std::u16string text(object, n);
    text += u": ";
    std::u16string name;
    if (name_slot && ws_is_block(*name_slot) && ws_kind(ws_ptr(*name_slot)) == BK_SIMPLE) {
        char32_t buf[256];
        int64_t m = pk_chars_to_str32(ws_ptr(*name_slot), buf, 255);
        for (int64_t i = 0; i < m; i++) name += buf[i] < 0x10000 ? (char16_t)buf[i] : u'?';
    }
    for (const char16_t *p = message; *p; p++) {
        if (p[0] == u'%' && p[1] == u'l' && p[2] == u's') {
            text += name;
            p += 2;
        } else {
            text += *p;
        }
    }
    status_output(text.c_str(), STATUS_ERROR | STATUS_ECHO);
    if (name_slot) slot_release(name_slot);
    slot_release(&evd_callback_register());
    slot_release(&Rarg());
    err_raise(EN_VALUE, 0, 0, EVD_DISPATCH_SOURCE, EDL_RESOLVE);
}

// The flags of a function value; -1 for a value that cannot be called back.
static int evd_function_flags(Word v) {
    if (!ws_is_block(v)) return -1;
    Word *p = ws_ptr(v);
    if (ws_kind(p) == BK_FNNODE) {
        if (fn_node_is_wrapper(p) && ws_is_block(p[FNN_LEFT])) return evd_function_flags(p[FNN_LEFT]);
        return CBF_DERIVED;
    }
    if (ws_kind(p) == BK_FNBODY || (p[2] & 0xFFFF) == DFN_TYPE)
        return (int)(fn_class_word(v) & (CBF_RIGHT | CBF_LEFT | CBF_RESULT));
    return -1;
}

Word qdq_enter_callback_space(Word cb) {
    Word *c = ws_is_block(cb) ? ws_ptr(cb) : nullptr;
    if (!c || ws_kind(c) != BK_NESTED || ws_array_count(c) != 3) return cb;
    ns_set_current(ws_array_data(c)[1]);
    if (ws_is_block(ws_array_data(ws_ptr(cb))[2])) {
        oo_set_this(ws_array_data(ws_ptr(cb))[2]);
        oo_select_this_level();
    }
    return ws_array_data(ws_ptr(cb))[0];
}

int qdq_resolve_callback(Word index) {
    Word cb = reg_take(REG_WORK);
    if (!cb) qdq_callback_error(index, nullptr, u"No callback function to run");
    slot_release(&Rarg());
    Rarg() = ws_counted(qdq_enter_callback_space(cb));
    slot_release(&cb);
    Word *name = ws_ptr(Rarg());
    if (ws_kind(name) != BK_SIMPLE || !ws_is_char_type(ws_elem_type(name)))
        qdq_callback_error(index, nullptr, u"Callback '%ls' is not a suitable function");
    Word space = 0;
    Word *entry = sym_resolve_path(ws_array_data(name), ws_array_count(name), ws_elem_type(name), &space);
    if (!entry || sym_class(entry) == 0) qdq_callback_error(index, &Rarg(), u"Callback '%ls' is not a defined function");
    int flags = sym_class(entry) == 3 ? evd_function_flags(entry[SYM_VALUE]) : -1;
    if (flags < 0) qdq_callback_error(index, &Rarg(), u"Callback '%ls' is not a suitable function");
    if (space) ns_set_current(space);
    slot_release(&PFUNCTION());
    PFUNCTION() = ws_counted(entry[SYM_VALUE]);
    slot_release(&Rarg());
    return flags;
}

// ---- Launching ----

static void evd_note_callback_space() {
    Word *f = qdq_event_frame();
    slot_release(&f[DQF_CALLBACK_SPACE]);
    f[DQF_CALLBACK_SPACE] = ws_counted(root_slot(RT_CURRENT_SPACE));
}

// PFUNCTION becomes a node of the code with the function that was there as its left operand.
static void evd_make_node(Word code) {
    Word *node = make_fn_node(code);
    node[2] |= FN_COMPLETE;
    node[FNN_LEFT] = PFUNCTION();  // the register's reference moves into the node
    PFUNCTION() = ws_word(node);
}

[[noreturn]] static void evd_go_to_main_loop() {
    qdq_callback_launch_flag = 1;
    roots_pop_to(nullptr);
    ctx_longjmp(&interp_control_point, LA_DERIVED);
}

void qdq_launch_callback(Word index, int new_thread) {
    evd_note_callback_space();
    int flags = qdq_resolve_callback(index);
    if (!(flags & CBF_LEFT)) slot_release(&Larg());
    if (flags & CBF_RIGHT) {
        evd_build_message();
        Word *record = qdq_current_event();
        pi_reg_set(REG_RARG, record ? ws_counted(record[GER_MESSAGE]) : 0);
    }
    evd_make_node(new_thread ? TK_SPAWN : DQ_SUBTYPE);
    dq_status_word(qdq_event_frame()) &= ~DQS_SHOW;
    interp_flags[IFB_RESULT_WANTED] = new_thread ? 0 : (flags & CBF_RESULT ? 1 : 0);
    evd_go_to_main_loop();
}

void qdq_launch_expression(Word index) {
    Word pair = reg_take(REG_WORK);
    Word *p = ws_is_block(pair) ? ws_ptr(pair) : nullptr;
    if (!p || ws_kind(p) != BK_NESTED || ws_array_count(p) != 2) {
        slot_release(&pair);
        err_raise(EN_VALUE, 0, 0, EVD_DISPATCH_SOURCE, EDL_EXPRESSION);
    }
    slot_release(&Larg());
    pi_reg_set(REG_LARG, ws_counted(ws_array_data(p)[0]));
    pi_reg_set(REG_RARG, ws_counted(ws_array_data(p)[1]));
    slot_release(&pair);
    evd_note_callback_space();
    gui_enter_object_space(index);
    // The space the binding was made in: held directly, or by its full name once the object
    // was made (none when it was the object's own).
    if (ns_space_of(Rarg())) ns_set_current(Rarg());
    else if (ws_is_block(Rarg()) && ws_array_count(ws_ptr(Rarg())) && !ns_enter_path())
        err_raise(EN_VALUE, 0, 0, EVD_DISPATCH_SOURCE, EDL_SPACE);
    slot_release(&Rarg());
    pi_reg_move(REG_LARG, REG_RARG);
    slot_release(&PFUNCTION());
    PFUNCTION() = ws_word(make_fn_node(DQ_SUBTYPE));
    ws_ptr(PFUNCTION())[2] |= FN_COMPLETE;
    interp_flags[IFB_RESULT_WANTED] = 0;
    dq_status_word(qdq_event_frame()) |= DQS_SHOW;
    evd_go_to_main_loop();
}

void qdq_apply_callback_node() {
    qdq_callback_launch_flag = 0;
    if (ws_ptr(PFUNCTION())[FNN_LEFT]) op_call_operand();
    Word *top = pi_top_frame();
    slot_release(&top[OPF_NODE]);
    top[OPF_NODE] = PFUNCTION();  // the register's reference moves into the frame
    PFUNCTION() = 0;
    exec_text(EXEC_RUN);
}

// ---- Processing events ----

// The development-environment commands come with the command dispatcher; until then a bound
// command (refused when it was bound) runs nothing.
int qdq_run_system_op(uint64_t window, Word index) {
    Word *block = gui_object_block(index);
    if (!block) return 0;
    Word *work = &evd_callback_register();
    Word saved = *work, saved_left = Larg();
    *work = 0;
    Larg() = 0;
    int action = gui_event_find_load(30, 2, block[GOB_BINDINGS]);
    Word number = *work;
    int answer = action == EA_OPERATION && ws_is_block(number) ? (int)pk_item_as_int(ws_ptr(number), 0, 0) : 0;
    slot_release(work);
    slot_release(&Larg());
    *work = saved;
    Larg() = saved_left;
    if (!answer) return 0;
    // The command comes from the development session when a Session object encloses the
    // object before a Form does.
    int session = 0;
    for (Word i = index; i && i != (Word)GUI_ROOT; i = gui_parent_index(i)) {
        int cls = gui_object_class(i);
        if (cls == GC_FORM) break;
        if (cls == GC_SESSION) {
            session = 1;
            break;
        }
    }
    if (!gui_ide_command) {
        char16_t object[512];
        std::u16string text(object, gui_object_name(index, object, 512));
        text += u": The command ";
        for (const SessionAction *row = SessionActionTable; row->name; row++)
            if (row->command == answer) {
                text += row->name;
                break;
            }
        text += u" is not available";
        status_output(text.c_str(), STATUS_ERROR | STATUS_ECHO);
        return answer;
    }
    uint32_t en = err_guarded([&] { gui_ide_command(window, answer, session); });
    if (en == (uint32_t)-1) err_resume_main((uint32_t)-1);
    if (en) err_raise(en, 0, 0, EVD_DISPATCH_SOURCE, EDL_SYSOP);
    return answer;
}

int (*gui_ide_command)(uint64_t, int32_t, int);
void (*gui_ide_menu_update)(uint64_t, QwMenu, int32_t (*)(uint64_t, QwMenu, int32_t, int32_t));

void qdq_select_event(uint64_t window, Word index) {
    if (qdq_spy_watches && qdq_spy_watches(index, EV_SELECT, 2)) qdq_spy_event(EV_SELECT, index, GuiEventArgs{});
    if (qdq_run_system_op(window, index)) return;
    reg_save(REG_LARG, 4);
    switch (qdq_event_action(index, EV_SELECT)) {
    case 0: gui_select_object(index, 0); break;
    case 1: case EA_CALLBACK: case EA_EXPRESSION: case EA_ASYNC: qdq_signal_event(EV_SELECT, index); break;
    default: break;
    }
    reg_restore(REG_LARG, 4);
}

// One event, already current. Answers 1 when processing stops with it current.
static int evd_process_one(int current_only) {
    Word *record = qdq_current_event();
    Word index = record ? qdq_record_object(record) : 0;
    if (!index) {
        qdq_clear_current_event();
        return 0;
    }
    uint8_t *r = gui_object_find(index);
    Word *block = gui_object_block(index);
    int action = 0;
    // The Root stands for the root space, which holds no reference to it.
    if (r && (gui_rec_flags(r) & GF_ACTIVE) && block && (index == GUI_ROOT || ws_is_block(block[GOB_SPACE]))) {
        action = gui_event_load(index, qdq_event_number_of(index, qdq_current_event()), 1);
        if (action > EA_ASYNC) {
            slot_release(&evd_callback_register());
            slot_release(&Larg());
            qdq_clear_current_event();
            return 0;
        }
    }
    switch (action) {
    case 0: case EA_STAGED_IGNORE:
        evd_run_default(action == 0);
        slot_release(&evd_callback_register());
        slot_release(&Larg());
        if (current_only && gui_object_find(index)) {
            evd_build_message();
            return 1;
        }
        qdq_clear_current_event();
        return 0;
    case 1:
        slot_release(&evd_callback_register());
        evd_build_message();
        slot_release(&Larg());
        kbd_read_modifiers();
        return 1;
    case EA_CALLBACK: case EA_ASYNC:
        qdq_launch_callback(index, action == EA_ASYNC);
    case EA_EXPRESSION:
        if (qdq_event_number_of(index, qdq_current_event()) == EV_KEYPRESS) {
            LocalRoot park;
            roots_link(&park, reg_take(REG_WORK));
            evd_run_default(1);
            roots_unlink(&park);
            pi_reg_set(REG_WORK, park.value);
        }
        qdq_launch_expression(index);
    case EA_OPERATION: {
        slot_release(&evd_callback_register());
        slot_release(&Larg());
        Word form = gui_enclosing_form(index);
        qdq_run_system_op(form ? gui_object_hwnd(form) : 0, index);
        kbd_read_modifiers();
        qdq_clear_current_event();
        return 0;
    }
    default:
        slot_release(&evd_callback_register());
        slot_release(&Larg());
        qdq_clear_current_event();
        return 0;
    }
}

void qdq_process_events(int finish_current, int all_ready) {
    if (finish_current) {
        kbd_read_modifiers();
        qdq_clear_current_event();
    }
    if (!all_ready) {
        if (qdq_current_event()) evd_process_one(1);
        return;
    }
    for (;;) {
        Word *f = qdq_event_frame();
        if (!f) return;
        if (ws_is_block(f[DQF_CURRENT])) return;  // an action-1 event waits to be taken
        // With nothing ready the record is an Idle made for the Root: the queue is empty once
        // it is done, and the loop goes back to the messages before the next one. After a
        // callback the loop looks at its messages first.
        Word *queue = gui_running_queue();
        bool idle = !queue || !dq_queue_has_ready(*queue);
        if (idle && finish_current) return;
        Word *next = qdq_next_event(0);
        if (!next) return;
        f = qdq_event_frame();
        f[DQF_CURRENT] = ws_word(next);  // the caller's reference passes to the slot
        if (evd_process_one(0) || idle) return;
    }
}

void dq_process_current() {
    qdq_process_events(0, 0);
    dq_continue();
}

// ---- After a callback ----

// The value of a simple result's first item, a float truncated towards zero; 0 when empty.
static int evd_simple_verdict(Word *a) {
    if (!ws_array_count(a) || ws_is_char_type(ws_elem_type(a))) return ws_array_count(a) ? 1 : 0;
    double d = pk_item_as_double(a, 0, 0);
    return d != 0 && (d >= 1 || d <= -1) ? 1 : 0;
}

// The nested result becomes the event (the record rewritten in place); answers 0 or the error.
static uint32_t evd_replace_event(Word result) {
    evd_run_default(0);
    LocalRoot park;
    roots_link(&park, reg_take(REG_RARG));
    Rarg() = ws_counted(result);
    int64_t event = 0;
    Word *m = ws_ptr(Rarg());
    Word object = ws_array_count(m) ? nq_object_of_message() : 0;
    uint32_t answer = !object ? (uint32_t)EN_VALUE : nq_check_event(2, &event, nullptr) ? (uint32_t)EN_DOMAIN : 0u;
    Word *record = qdq_current_event();
    if (!answer && record) {
        slot_release(&record[GER_MESSAGE]);
        record = qdq_current_event();
        record[GER_MESSAGE] = reg_take(REG_RARG);
        for (int w = GER_EVENT; w <= GER_SEQUENCE; w++) record[w] = 0;
        record[GER_EVENT] = (Word)event;
        record[GER_INDEX] = object;
        record[GER_FLAGS] = EVF_APLMSG | EVF_LIVE;
        if (event != 840) slot_release(&record[GER_DATA]);
    }
    slot_release(&Rarg());
    roots_unlink(&park);
    Rarg() = park.value;
    return answer;
}

uint32_t qdq_callback_result(int keep_result) {
    Word result = Rslt();
    Word *record = qdq_current_event();
    int perform = 1;
    if (ws_is_block(result) && ws_kind(ws_ptr(result)) == BK_SIMPLE) {
        perform = evd_simple_verdict(ws_ptr(result));
        slot_release(&Rslt());
    } else if (ws_is_block(result) && ws_kind(ws_ptr(result)) == BK_NESTED && record &&
               result != record[GER_MESSAGE]) {
        if (uint32_t en = evd_replace_event(result)) {
            if (!keep_result) slot_release(&Rslt());
            return en;
        }
    }
    evd_run_default(perform);
    if (!keep_result) slot_release(&Rslt());
    return 0;
}

void qdq_callback_returned() {
    qdq_callback_launch_flag = 0;
    if (ws_debug_flags & 2) ws_check(2);
    Word *f = qdq_event_frame();
    uint32_t en = 0;
    if (dq_status_word(f) & DQS_SHOW) {
        if (Rslt()) {
            pi_reg_move(REG_RSLT, REG_RARG);
            host_show_result(0);
            slot_release(&Rarg());
        }
    } else {
        en = qdq_callback_result(0);
    }
    slot_release(&Rslt());
    Word *record = qdq_current_event();
    int solo = record && (record[GER_FLAGS] & EVF_SOLO);
    qdq_clear_current_event();
    f = qdq_event_frame();
    Word space = f[DQF_CALLBACK_SPACE];
    f[DQF_CALLBACK_SPACE] = 0;
    if (ws_is_block(space)) ns_set_current(space);
    slot_release(&space);
    gui_flush_pending_updates(gui_saved_focus ? 0 : 1);
    gui_restore_saved_focus();
    gui_run_deferred();
    if (en && interp_line_started) err_raise(en, 0, 0, EVD_DISPATCH_SOURCE, EDL_RESULT);
    qdq_process_events(1, !solo);
    dq_continue();
}
