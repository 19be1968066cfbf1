// Triggers: assignments that must run APL code queue a record instead; the main loop drains
// the queue at safe points (the token step when no assignment is in progress, the error and
// ready landing, the session's wait for input), running each trigger function through the main
// loop itself.
//
// The pending list is RootTable slot 48 (RT_PENDING_TRIGGERS, ns.h; a thread switch keeps
// each thread's own list, and a thread that ends leaves its records to its parent), newest
// first, linked through word 3 of its records (each link counted). TriggerRecord: a class-5 record of subtype 0x9B, 10 words: word 3 the
// link, word 4 the count of reference words (4), word 5 the assigned name's symbol, word 6
// the old value or 0, word 7 the new value or 0, word 8 the space the name lives in (all
// counted), word 9 the kind (0: the variable's value carries its trigger; 1: its table has
// one). The list also carries data-binding change notices (subtype 0xC4, dotnet/databind.h),
// which the drain sends in turn without running APL.
//
// While a drain runs, a TriggerStateFrame (class 5, subtype 0x9B, no reference words) sits on
// the frame list above a ContextFrame and a SpaceFrame: word 5 the main-loop action to resume
// with, word 6 flag bytes 0-18 as bits. A trigger function returning to it continues the
// drain (operator row 0x9B); an error unwinding past it leaves the unrun records queued.
//
// A table trigger: the table's root entry carries flag bit 10 (SYMF_ROOT_COPY, which every
// entry inserted afterwards copies) and the entry " TRIGGER" (name class 14) holds the
// trigger function. Entries with flag bit 29 (localised names) queue nothing.
//
// Routines: the pending list (trig_queue, trig_queue_indexed), its drain (trig_dispatch, trig_run),
// table triggers (trig_find_table_trigger, trig_set_table_trigger) and the argument namespace
// (trig_arg_space, and trig_arg_space_named for the object layer's "[PropertyArguments]").
#pragma once

#include <cstdint>

#include "memory/ws.h"
#include "names/ns.h"

const int TRIG_SUBTYPE = 0x9B;  // TriggerRecord and TriggerStateFrame
const int TRIG_CONTEXT_SUBTYPE = 0x9B;
const int NC_TRIGGER = 14;      // the name class of " TRIGGER"
enum TrigRecordWord { TRW_SYMBOL = 5, TRW_OLD = 6, TRW_NEW = 7, TRW_SPACE = 8, TRW_KIND = 9 };
enum TrigStateWord { TSW_ACTION = 5, TSW_FLAGS = 6 };

// Whether the pending list is one a drain can take: a chain of trigger records, each naming a
// name entry and a space (an image from outside is checked before its list runs).
bool trig_pending_sound();
// Queues a kind-1 record for the name's table trigger when the entry carries flag bit 10 and
// not bit 29; the entry is held across the allocation.
void trig_queue_indexed(Word *symbol);
// Queues a record of the kind for the symbol in the current space with new references to the
// values in the old and new slots (slots of registers or local roots; either may be null).
void trig_queue(Word *symbol, const Word *old_slot, const Word *new_slot, int kind);
// Drains the pending list. With continuing 0 an empty list, or a drain already running (its
// trigger function is on the stack), returns at once; otherwise the
// drain saves the state (frames above) and never returns: it ends by resuming the main loop
// with action.
void trig_dispatch(int action, int continuing);
// continuing 1: a trigger function returned to the TriggerStateFrame; its result is released
// and the drain goes on. continuing 0: runs the trigger of one entry of the kind now on the
// argument registers as they stand.
void trig_run(Word *symbol, int kind, int continuing);
// The trigger function of the entry's table (uncounted), or 0. A trigger function that only
// " TRIGGER" still holds has been erased: the entry goes and the table loses bit 10.
Word trig_find_table_trigger(Word *symbol);
// Makes value the table trigger of the current space's table (" TRIGGER", class 14).
void trig_set_table_trigger(Word value);
// The argument namespace of a trigger function: a child of # named "[TriggerArguments]" with
// Name (the symbol's name), OldValue from Larg and NewValue from Rarg (each only when the
// register holds a value; both registers are emptied). Answers a counted reference.
Word trig_arg_space(Word *symbol);
// The same space named by the given text instead (the object layer's "[PropertyArguments]").
Word trig_arg_space_named(Word *symbol, const char16_t *naming);
