// Event records, the per-thread event queues and the signalling routines (see evqueue.h).
#include "gui/events/evqueue.h"

#include "gui/events/forms.h"
#include "gui/objlife.h"
#include "host/window/msgloop.h"
#include "memory/regs.h"
#include "session/pump.h"
#include "threads/thread_table.h"

Word pending_change_index;
int32_t gui_event_sequence;
void (*qdq_change_fire_hook)(Word holder);
int (*qdq_screen_read_waits)();
int32_t qdq_screen_read_event;

static Word *evqueue_block(Word w) { return ws_is_block(w) ? ws_ptr(w) : nullptr; }
const int EVQUEUE_DQF_CURRENT = 6;  // a dequeue frame's current-event slot

// ---- Records and queues ----

Word *gui_event_record_new() {
    Word *r = gui_block_new(GER_WORDS, GUI_CLASS_BLOCK_TYPE, 3);
    r[GER_SEQUENCE] = (Word)(uint32_t)gui_event_sequence++;
    return r;
}

Word *gui_running_queue() {
    Word t = root_slot(RT_GUI_OBJECTS);
    return ws_is_block(t) ? &ws_array_data(ws_ptr(t))[GUI_TABLE_EVENTS] : nullptr;
}

// The slot heading the queue of the thread that owns the object; an owner the thread table no
// longer holds becomes thread 0.
static Word *queue_of_thread(Word index, uint32_t *thread_out) {
    uint32_t owner = (uint32_t)gui_object_thread(index);
    Word *running = thread_running();
    *thread_out = owner;
    if (!running) return gui_running_queue();
    Word *rec = thread_by_number(owner);
    if (!rec) {
        *thread_out = owner = 0;
        gui_set_object_thread(index, 0);
        rec = thread_by_number(0);
    }
    if (!rec || rec == running) return gui_running_queue();
    return &rec[TR_EVENTS];
}

// The head record's spare slot remembers the last record (counted), so that posting at the
// back does not walk the queue; every unlink forgets it, and the next posting walks once.
static void evqueue_forget_tail(Word head) {
    if (ws_is_block(head)) slot_release(&ws_ptr(head)[GER_SPARE]);
}

void gui_event_enqueue(Word index, Word *record, int at_front) {
    if (record[GER_INDEX] != GER_KEYPRESS_OBJECT) record[GER_INDEX] = index;
    uint32_t thread;
    Word *link = queue_of_thread(index, &thread);
    Word head = *link;
    if (!ws_is_block(head)) {
        *link = ws_word(record);
    } else if (at_front) {
        record[GER_NEXT] = head;
        record[GER_SPARE] = ws_ptr(head)[GER_SPARE];
        ws_ptr(head)[GER_SPARE] = 0;
        *link = ws_word(record);
    } else {
        Word *h = ws_ptr(head);
        Word *last = ws_is_block(h[GER_SPARE]) ? ws_ptr(h[GER_SPARE]) : h;
        while (ws_is_block(last[GER_NEXT])) last = ws_ptr(last[GER_NEXT]);
        last[GER_NEXT] = ws_word(record);
        Word old = h[GER_SPARE];
        h[GER_SPARE] = ws_counted(ws_word(record));
        slot_release(&old);
    }
    Word *rec = thread_running() ? thread_by_number(thread) : nullptr;
    if (!rec) return;
    if (rec[TR_WAIT] == WC_PARKED) rec[TR_WAIT] = WC_SESSION;
    if (rec != thread_running()) thread_wake(thread);
}

bool qdq_action_queues(int action) {
    return action == EA_RUN || action == EA_CALLBACK || action == EA_EXPRESSION || action == EA_ASYNC;
}

// Whether a wake code for the screen read is on the keyboard queue.
static bool evqueue_wake_code_queued() {
    for (int i = 0; i < KeyQueue.count; i++) {
        int32_t c = KeyQueue.entries[(KeyQueue.head + i) % KEY_QUEUE_MAX].code;
        if (c == -90 || c == -91) return true;
    }
    return false;
}

// Makes and queues a record without the viewer's queued-mode report.
static Word *evqueue_post(int event, Word index, const GuiEventArgs &a, int at_front) {
    LocalRoot data;  // counted: an error releases it
    roots_link(&data, ws_counted(a.data));
    Word *r = gui_event_record_new();
    roots_unlink(&data);
    r[GER_EVENT] = (Word)(int64_t)event;
    for (int i = 0; i < 4; i++) r[GER_PARAMS + i] = (Word)a.param[i];
    r[GER_RELATED] = (Word)a.value;
    r[GER_INDEX] = event == EV_KEYPRESS ? GER_KEYPRESS_OBJECT : index;
    r[GER_FLAGS] = EVF_LIVE | EVF_READY;
    r[GER_DATA] = data.value;
    gui_event_enqueue(index, r, at_front);
    if (qdq_screen_read_waits && qdq_screen_read_waits()) {
        if (!evqueue_wake_code_queued()) {
            Word target = event == EV_KEYPRESS ? gui_focus_object() : index;
            int action = gui_event_action(target, event);
            kbd_queue_push(action >= 1 && action <= 99 ? -91 : -90);
        }
        qdq_screen_read_event = 1;
    }
    return r;
}

Word *qdq_post_event(int event, Word index, const GuiEventArgs &args, int at_front) {
    Word *r = evqueue_post(event, index, args, at_front);
    if (qdq_spy_watches && qdq_spy_watches(index, event, 4)) {
        LocalRoot hold;
        roots_link(&hold, ws_counted(ws_word(r)));
        qdq_spy_report(r);
        r = ws_ptr(hold.value);
        roots_unlink(&hold);
        slot_release(&hold.value);  // the queue still holds it
    }
    if (qdq_spy_refresh_queue) qdq_spy_refresh_queue();
    return r;
}

// ---- Actions ----

// Whether the ⎕DQ frame waits for the object itself.
static bool evqueue_awaited(const Word *frame, Word index) {
    for (Word k = 0, n = gui_dq_object_count(frame); k < n; k++)
        if (gui_dq_object(frame, k) == index) return true;
    return false;
}

int qdq_object_inactive(Word index) {
    if (index == GUI_ROOT) return 0;
    uint8_t *r = gui_object_find(index);
    if (!r) return 0;
    if (gui_rec_flags(r) & GF_DISABLED) return 1;
    const Word *frame = gui_dq_frame();
    for (Word i = index, n = gui_object_vector_length() + 1; i && n; n--) {
        if (i == GUI_ROOT) return 0;
        uint8_t *o = gui_object_find(i);
        if (!o) return 0;
        uint32_t f = gui_rec_flags(o);
        if (!(f & GF_REACHABLE)) return 1;
        int cls = o[GREC_CLASS];
        if (!(f & GF_ACTIVE) ||
            (gui_kind_is_window(o[GREC_KIND]) && (cls == GC_FORM || cls == GC_PROPERTYSHEET || cls == GC_ACTIVEXCONTROL)))
            return 0;
        // What ⎕DQ waits for is in its scope whatever holds it: a Timer on a Form, awaited
        // itself, ticks though the Form is not awaited.
        if (frame && i != GUI_ROOT && evqueue_awaited(frame, i)) return 0;
        Word p = gui_parent_index(i);
        if (p == i) return 0;
        i = p;
    }
    return 0;
}

// Whether a KeyPress goes to the focused object instead: the object is no window that takes
// KeyPress itself.
static bool evqueue_keypress_elsewhere(Word index) {
    uint8_t *r = gui_object_find(index);
    return !r || !gui_kind_is_window(r[GREC_KIND]) || !(gui_rec_u32(r, GREC_OPTIONS) & GUI_OPT_KEYPRESS);
}

int qdq_event_action(Word index, int event) {
    if (event == EV_KEYPRESS && evqueue_keypress_elsewhere(index)) return EA_RUN;
    if (qdq_object_inactive(index)) return EA_NONE;
    return gui_event_action(index, event);
}

static int subtree_child(Word child, void *arg, Word *) {
    return !qdq_subtree_unhandled(child, *static_cast<int *>(arg)) ? 0 : 1;
}

int qdq_subtree_unhandled(Word index, int event) {
    if (event == EV_KEYPRESS && evqueue_keypress_elsewhere(index)) return 0;
    if (!qdq_object_inactive(index) && gui_event_action(index, event)) return 0;
    return gui_for_each_child(index, subtree_child, &event);
}

// ---- Signalling ----

int qdq_signal_event(int event, Word index, int64_t value, int64_t p1, int64_t p2, int64_t p3, int64_t p4,
                     Word data) {
    GuiEventArgs a{value, {p1, p2, p3, p4}, data};
    LocalRoot hold;
    roots_link(&hold, ws_counted(data));
    int action = qdq_event_action(index, event);
    qdq_spy_event(event, index, a);
    if (qdq_action_queues(action)) {
        qdq_fire_change(index, event, &hold.value);
        a.data = hold.value;
        qdq_post_event(event, index, a, 0);
    }
    roots_unlink(&hold);
    slot_release(&hold.value);
    return action != EA_NONE && action != EA_EXPRESSION;
}

int qdq_signal_event_front(int event, Word index, const GuiEventArgs &args) {
    int action = qdq_event_action(index, event);
    qdq_spy_event(event, index, args);
    if (qdq_action_queues(action)) qdq_post_event(event, index, args, 1);
    return action;
}

int qdq_queue_if_handled(int event, Word index, const GuiEventArgs &args) {
    int action = gui_event_action(index, event);
    if (qdq_action_queues(action) || action == EA_OPERATION) qdq_post_event(event, index, args, 1);
    return action;
}

// The stand-in for the controls' Change firing: the holder's Change queued when it is bound.
static void evqueue_change_default(Word holder) {
    pending_change_index = 0;
    if (gui_object_find(holder) && qdq_action_queues(qdq_event_action(holder, EV_CHANGE)))
        qdq_post_event(EV_CHANGE, holder, GuiEventArgs{}, 0);
}

void qdq_fire_change(Word index, int event, Word *protect) {
    Word holder = pending_change_index;
    if (!holder || holder == index || event == EV_MOUSEMOVE || event == EV_MOUSEENTER ||
        event == EV_MOUSELEAVE || event == EV_DDE || event == EV_TIMER)
        return;
    qdq_spy_event(EV_CHANGE, holder, GuiEventArgs{});
    if (event >= 370 && event <= 399) return;
    LocalRoot parked;
    roots_link(&parked, ws_counted(protect ? *protect : 0));
    (qdq_change_fire_hook ? qdq_change_fire_hook : evqueue_change_default)(holder);
    roots_unlink(&parked);
    if (protect) *protect = parked.value;
    slot_release(&parked.value);
}

int qdq_signal_index_changed(Word index, int64_t v1, int64_t v2) {
    GuiEventArgs a{0, {v1, v2, 0, 0}, 0};
    qdq_spy_event(EV_INDEXCHANGED, index, a);
    if (qdq_object_inactive(index)) return 0;
    int action = gui_event_action(index, EV_INDEXCHANGED);
    if (!qdq_action_queues(action)) return action != EA_NONE;
    Word *q = gui_running_queue();
    for (Word *e = q ? evqueue_block(*q) : nullptr; e; e = evqueue_block(e[GER_NEXT]))
        if (e[GER_INDEX] == index && e[GER_EVENT] == (Word)EV_INDEXCHANGED && (e[GER_FLAGS] & EVF_LIVE)) {
            e[GER_PARAMS] = (Word)v1;
            e[GER_PARAMS + 1] = (Word)v2;
            return action != EA_EXPRESSION;
        }
    qdq_post_event(EV_INDEXCHANGED, index, a, 0);
    return action != EA_EXPRESSION;
}

int qdq_cell_move_pending(Word index, int64_t row, int64_t column) {
    Word *q = gui_running_queue();
    for (Word *e = q ? evqueue_block(*q) : nullptr; e; e = evqueue_block(e[GER_NEXT]))
        if (e[GER_INDEX] == index && e[GER_EVENT] == (Word)EV_CELLMOVE && (e[GER_FLAGS] & EVF_LIVE) &&
            !(e[GER_FLAGS] & EVF_APLMSG) && (int64_t)e[GER_PARAMS] == row && (int64_t)e[GER_PARAMS + 1] == column)
            return 1;
    return 0;
}

// ---- Taking records ----

Word qdq_record_object(Word *record) {
    if (!record || !(record[GER_FLAGS] & EVF_LIVE)) return 0;
    Word index = record[GER_INDEX];
    if (index == GER_KEYPRESS_OBJECT) {
        index = gui_focus_object();
        if (!index || qdq_object_inactive(index)) {
            record[GER_FLAGS] &= ~EVF_LIVE;
            return 0;
        }
        record[GER_INDEX] = index;
    }
    return gui_object_find(index) ? index : 0;
}

// Unlinks the record a link points at, releasing the queue's reference.
static void evqueue_unlink(Word *queue, Word *link) {
    evqueue_forget_tail(*queue);
    Word *e = ws_ptr(*link);
    slot_release(&e[GER_SPARE]);
    Word next = e[GER_NEXT];
    e[GER_NEXT] = 0;
    Word old = *link;
    *link = next;
    slot_release(&old);
}

Word *qdq_next_event(int session_only) {
    Word *queue = gui_running_queue();
    Word *link = queue;
    while (link && ws_is_block(*link)) {
        Word *e = ws_ptr(*link);
        if (!(e[GER_FLAGS] & EVF_LIVE) || (e[GER_INDEX] == GER_KEYPRESS_OBJECT && !qdq_record_object(e))) {
            evqueue_unlink(queue, link);
            continue;
        }
        if (!(e[GER_FLAGS] & EVF_READY) || (session_only && !gui_in_session_tree(e[GER_INDEX]))) {
            link = &e[GER_NEXT];
            continue;
        }
        evqueue_forget_tail(*queue);
        slot_release(&e[GER_SPARE]);
        *link = e[GER_NEXT];
        e[GER_NEXT] = 0;
        return e;  // the queue's reference passes to the caller
    }
    if (!qdq_action_queues(gui_event_action(GUI_ROOT, EV_IDLE))) return nullptr;
    // A program that waits on Idle never waits: on the virtual clock each Idle stands for the
    // time until the next timer, which thereby still comes.
    qw_clock_idle_pass();
    Word *r = gui_event_record_new();
    r[GER_EVENT] = EV_IDLE;
    r[GER_INDEX] = GUI_ROOT;
    r[GER_FLAGS] = EVF_LIVE | EVF_READY;
    return r;
}

Word *qdq_find_event(int32_t sequence) {
    Word *running = thread_running();
    Word *q = gui_running_queue();
    for (Word i = 0, n = running ? thread_count() : 0;; i++) {
        for (Word *e = q ? evqueue_block(*q) : nullptr; e; e = evqueue_block(e[GER_NEXT]))
            if ((int32_t)e[GER_SEQUENCE] == sequence) return e;
        while (i < n && (!thread_entry(i) || thread_entry(i) == running)) i++;
        if (i >= n) return nullptr;
        q = &thread_entry(i)[TR_EVENTS];
    }
}

bool gui_queue_holds(Word queue, Word index, int event) {
    for (Word *e = evqueue_block(queue); e; e = evqueue_block(e[GER_NEXT]))
        if (e[GER_INDEX] == index && e[GER_EVENT] == (Word)event && (e[GER_FLAGS] & EVF_LIVE) &&
            (e[GER_FLAGS] & EVF_READY))
            return true;
    return false;
}

// ---- Cancelling ----

// Events whose Related names a second object.
static bool names_second_object(Word event) {
    return event == 6 || event == 7 || event == 11 || event == 36 || (event >= 40 && event <= 43) ||
           event == 150 || event == 157 || event == 180;
}

void qdq_forget_object_in_event(Word index, Word *record) {
    if (!record) return;
    if (names_second_object(record[GER_EVENT]) && record[GER_RELATED] == index) record[GER_RELATED] = 0;
    if (record[GER_INDEX] == index || record[GER_EVENT] == (Word)EV_DRAGDROP) record[GER_FLAGS] &= ~EVF_LIVE;
}

void qdq_forget_object_in_queue(Word *queue, Word index) {
    for (Word *e = queue ? evqueue_block(*queue) : nullptr; e; e = evqueue_block(e[GER_NEXT]))
        qdq_forget_object_in_event(index, e);
}

// The record in the current-event slot (word 6) of the innermost ⎕DQ, ⎕SR or ⎕NQ frame.
static Word *evqueue_current_event() {
    for (Word f = reg_ctx.frame_list; ws_is_block(f); f = ws_ptr(f)[3]) {
        Word *p = ws_ptr(f);
        int sub = frame_subtype(p);
        if (frame_class(p) != 5 || (sub != 6 && sub != 7 && sub != 9)) continue;
        Word e = p[4] >= 2 ? p[EVQUEUE_DQF_CURRENT] : 0;
        return ws_is_block(e) && (ws_ptr(e)[2] & 0xFFFF) == GUI_CLASS_BLOCK_TYPE ? ws_ptr(e) : nullptr;
    }
    return nullptr;
}

void gui_drop_object_events(Word index) {
    qdq_forget_object_in_queue(gui_running_queue(), index);
    qdq_forget_object_in_event(index, evqueue_current_event());
    Word *running = thread_running();
    Word count = running ? thread_count() : 0;
    for (Word i = 0; i < count; i++) {
        Word *rec = thread_entry(i);
        if (rec && rec != running) qdq_forget_object_in_queue(&rec[TR_EVENTS], index);
    }
}
