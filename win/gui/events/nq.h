// ⎕NQ (nq.cpp): an event or method message queued like a real event (mode 0), processed at
// once with its callback (1), given only its default processing, which is how methods answer
// (2), passed to an OLE object's method (3) or raised to a served object's clients (4); the
// item-by-item checks of a message; the records ⎕NQ makes; and a GUI method called as a
// function of its object.
//
// Modes 1 and 2 push a ⎕NQ frame (subtype 9) whose current event is the record: a callback
// launched for it leaves for the main loop and comes back through nq_enqueue (1, ...).
//
// Routines: quad_nq, nq_enqueue (modes 0 to 4 and the ⎕NQ frame's completion); the message checks
// (nq_check_event, nq_check_items with NqShapeTable, nq_event_of_message, nq_object_of_message);
// nq_make_record; nq_post; nq_call_method (methods called as functions); nq_wait_on_object (the
// Wait method's ⎕DQ).
#pragma once

#include <cstdint>

#include "memory/ws.h"

const int64_t NQ_METHOD_WAIT = 147;   // the Wait method
const int32_t NQ_DETAIL_NAME = 92;  // "The event contains an invalid object or event name"
const int32_t NQ_DETAIL_TEXT = 87;  // "... character array expected"
// Item codes of nq_check_items beyond the element types.
enum NqItemCode {
    NQC_NUMBERS = 109, NQC_CHARS = 110, NQC_ANY_KEPT = 111, NQC_NESTED = 112, NQC_EVENT = 113,
    NQC_OBJECT = 114,
};

// The handler of ⎕NQ: Larg (the mode, or none) and Rarg.
void quad_nq();
// continuing 0 starts a call; 1 finishes the innermost ⎕NQ frame after a callback returned
// into it (frame_mode its mode) or after the Wait it ran ended (DQM_WAIT_NQ).
void nq_enqueue(int continuing, int frame_mode);
// 0 when Rarg is a valid message for the mode (4 accepts anything), else the error number with
// the detail in *detail; *event gets the event number. Items 0 and 1 of Rarg may be rewritten
// (the object's full name, the event's name as the table writes it): the caller unshares Rarg.
uint32_t nq_check_event(int mode, int64_t *event, int32_t *detail);
// 0 when the first count items of Rarg match the codes, else 1.
int nq_check_items(Word index, Word count, const int *codes);
// The event of item 1 for the object (0: no GUI object): its number, -2 for an unknown name,
// -1 for an invalid number. *net is set when the name is a .NET event the bridge
// knows for a .NET object: the number is 1 and the name stays as written.
int64_t nq_event_of_message(Word index, bool *net);
// The object that item 0 of Rarg names, or 0.
Word nq_object_of_message();
// A record for the object and event with Rarg as its Message (the register's reference moves)
// and the slot's value as Data; nq_post queues it on the owner's queue. Both answer the
// record (nq_post's is the queue's; nq_make_record's the caller's).
Word *nq_post(Word index, Word *data_slot, int64_t event);
Word *nq_make_record(Word index, Word *data_slot, int64_t event);
// A method called as a function of its object (name: as it was called, or null): Rarg the
// argument, Larg kept for the method. The method's value in Rslt when a result is wanted.
void nq_call_method(Word index, int64_t method, const char16_t *name);
// The Wait method run by ⎕NQ: ⎕DQ on the object; the result counted, or 0.
Word nq_wait_on_object(Word index);
