// The event engine's producer side: event records, one queue per APL thread, the signalling
// routines that window procedures, controls and ⎕NQ call, the cancelling of queued events when
// objects go, the Event property's parse into bindings (evbind.cpp) and the rows the event
// viewer lists (evspy.cpp).
//
// GuiEventRecord (record block, tag 0x50E5, slot count 3, 17 words): 3 the next record
// (counted), 4 = 3, 5 spare (in a queue's first record: the last record, counted, while
// known), 6 Data (the producer's array), 7 Message (the callback's right argument once built;
// ⎕NQ's argument), 8 Event, 9-12 Param1-Param4, 13 Object (-1 for KeyPress: the object with
// the focus when the record is taken), 14 Related (a second object of the events that name
// one), 15 Flags (EVF_...), 16 Sequence. A queue is a chain of records headed by table item 1
// for the running thread and by a thread record's event word for the others; the thread
// switch exchanges them. The queue holds one reference to each record.
//
// Routines: event records and the per-thread queues (gui_event_record_new, gui_event_enqueue,
// qdq_post_event, qdq_next_event, qdq_find_event); the signalling family (qdq_signal_event,
// qdq_signal_event_front, qdq_queue_if_handled, qdq_fire_change with pending_change_index,
// qdq_signal_index_changed, qdq_cell_move_pending); the action rules (qdq_object_inactive,
// qdq_event_action, qdq_subtree_unhandled, qdq_record_object); cancelling for deleted objects
// (qdq_forget_object_in_event, qdq_forget_object_in_queue, gui_drop_object_events).
#pragma once

#include <cstdint>
#include <string>

#include "memory/ws.h"

const int GER_NEXT = 3, GER_SPARE = 5, GER_DATA = 6, GER_MESSAGE = 7, GER_EVENT = 8, GER_PARAMS = 9,
          GER_INDEX = 13, GER_RELATED = 14, GER_FLAGS = 15, GER_SEQUENCE = 16, GER_WORDS = 17;
// Flags: the message came from APL; the event stands; it may be taken; the owner's newest ⎕DQ
// frame had status bit 5 when it was posted; no further events after its callback.
const Word EVF_APLMSG = 1, EVF_LIVE = 2, EVF_READY = 4, EVF_DQ_BIT5 = 8, EVF_SOLO = 16;
const Word EVF_APL_MADE = EVF_APLMSG | EVF_LIVE | EVF_READY;
const Word GER_KEYPRESS_OBJECT = ~(Word)0;  // Object of a KeyPress record: resolved when taken

const int EV_MOUSEDOWN = 1, EV_MOUSEMOVE = 3, EV_MOUSEENTER = 6, EV_MOUSELEAVE = 7, EV_DRAGDROP = 11,
          EV_KEYPRESS = 22, EV_CONFIGURE = 31, EV_CHANGE = 36, EV_GOTFOCUS = 40, EV_LOSTFOCUS = 41, EV_DDE = 50,
          EV_IDLE = 130, EV_TIMER = 140, EV_CELLMOVE = 151, EV_INDEXCHANGED = 210;
// Window option bit of an object that takes KeyPress itself.
const uint32_t GUI_OPT_KEYPRESS = 0x40000;

// The values a producer gives with an event.
struct GuiEventArgs {
    int64_t value;      // Related
    int64_t param[4];
    Word data;          // uncounted; the record takes its own reference (0: none)
};

// The process-wide sequence counter: the number the next record gets.
extern int32_t gui_event_sequence;
// A blank record (count 1, flags 0) with the next sequence number.
Word *gui_event_record_new();
// Links a record (the caller's reference passes to the queue) into the queue of the thread that
// owns the object, at the front or the back; a thread waiting for events (28) becomes runnable
// (17) and its wake object is released.
void gui_event_enqueue(Word index, Word *record, int at_front);
// The slot heading the running thread's queue (null before the object table exists).
Word *gui_running_queue();

// Whether the action queues the event (1, 100, 101, 104).
bool qdq_action_queues(int action);
// Makes a record (Flags EVF_LIVE|EVF_READY) and queues it; answers the record, which the
// caller does not own. May raise WS FULL, leaving the queues as they were.
Word *qdq_post_event(int event, Word index, const GuiEventArgs &args, int at_front);
// The producers' entry: the action (KeyPress and inactivity rules), the viewer's report, the
// pending Change, then posting at the back for actions 1, 100, 101 and 104. Answers 1 when the
// producer must suppress its own default processing (any action but 0 and 101).
int qdq_signal_event(int event, Word index, int64_t value = 0, int64_t p1 = 0, int64_t p2 = 0,
                     int64_t p3 = 0, int64_t p4 = 0, Word data = 0);
// For events that must be handled before waiting ones: queued at the front, no Change flush;
// answers the action.
int qdq_signal_event_front(int event, Word index, const GuiEventArgs &args);
// Queued at the front for 1, 100, 101, 102 and 104 (the binding alone decides); answers the
// action.
int qdq_queue_if_handled(int event, Word index, const GuiEventArgs &args);
// The pending-Change rule before an event of an object; *protect is held across the firing.
void qdq_fire_change(Word index, int event, Word *protect);
// Fires the holder's Change (the controls' rule); null: the stand-in, which queues Change when
// it is bound and forgets the holder.
extern void (*qdq_change_fire_hook)(Word holder);
// IndexChanged (210) with coalescing into a waiting record of the same object.
int qdq_signal_index_changed(Word index, int64_t v1, int64_t v2);
int qdq_cell_move_pending(Word index, int64_t row, int64_t column);
int qdq_object_inactive(Word index);
int qdq_event_action(Word index, int event);
int qdq_subtree_unhandled(Word index, int event);
// The object a record stands for; 0 when it is dead or its object has gone. A KeyPress
// record's -1 is resolved here once; an inactive target kills the record.
Word qdq_record_object(Word *record);
Word *qdq_find_event(int32_t sequence);
// Cancelling for a deleted object: Related cleared, EVF_LIVE cleared for its records and every
// DragDrop.
void qdq_forget_object_in_event(Word index, Word *record);
void qdq_forget_object_in_queue(Word *queue, Word index);
// Every thread's queue.
void gui_drop_object_events(Word index);
// Takes the first ready record off the running queue (the caller owns it), unlinking dead ones
// on the way; with session_only, only records of the Session's tree. Null when none (an Idle
// record for a Root bound to Idle instead).
Word *qdq_next_event(int session_only);
extern Word pending_change_index;
// Whether a queue (head slot) holds a live, ready record for an object and event.
bool gui_queue_holds(Word queue, Word index, int event);

// The screen read's side: while the hook answers 1 a posted event puts a wake code (-91 for an
// action-1 event, else -90) on the keyboard queue once and sets the event-arrived flag.
extern int (*qdq_screen_read_waits)();
extern int32_t qdq_screen_read_event;

// ---- The Event property (evbind.cpp) ----

const Word EVT_FLAG_NAME = (Word)1 << 63, EVT_FLAG_ON = (Word)1 << 62;
// The Event value of a ⎕WC or ⎕WS: one specification or a vector of them, bound as pending
// bindings of the batch.
void gui_set_event_property(Word index, Word value);
void evt_apply_event_spec(Word index, Word spec);
// Parses a specification: the event numbers (-1 for items that gave none), the action, its
// argument and the callback argument (both counted, 0 when none); answers the parse flags.
Word evt_parse_event_spec(Word index, Word spec, std::basic_string<int32_t> *events, int *action,
                          Word *callback, Word *argument);
Word evt_parse_event_list(Word index, Word list, std::basic_string<int32_t> *events);
int32_t evt_event_number(Word index, Word item, int *on_prefix, int *named);
// Parses an action: answers its code and leaves the action argument (counted) in *callback.
int evt_parse_action(Word value, Word *callback);
// Adds one pending binding; event 0 first clears them all and with action 0 adds nothing.
void evt_bind_event(int64_t event, int action, Word flags, Word callback, Word extra);
bool evt_is_event_name_list(Word index, Word list);

// ---- The event viewer's rows (evspy.cpp) ----

struct GuiSpyRow {
    std::u16string object, type, event;
    int32_t number;
    std::u16string params, callback;
    int32_t thread;
    int nqed;
    int32_t sequence;
    std::u16string stamp;
    bool has_params = true;  // false: the message has no parameters (shown as "N/A")
};
// The viewer: whether it watches an object's event in a mode (1 queue, 2 raised, 4 queued),
// where rows go, and the queue view's refresh. Null: nothing is watched.
extern int (*qdq_spy_watches)(Word index, int event, int mode);
extern void (*qdq_spy_add_row)(const GuiSpyRow &row);
extern void (*qdq_spy_refresh_queue)();
// Mode 2: a record posted for the report, reported and killed.
void qdq_spy_event(int event, Word index, const GuiEventArgs &args);
void qdq_spy_report(Word *record);
// Mode 1: every live record of every thread's queue that the viewer watches.
void qdq_spy_queue();
// "%4i %2i %2i %2i %2i %2i %3i" of a time stamp (year ... millisecond).
std::u16string qdq_spy_time_stamp(const int32_t ts[7]);
