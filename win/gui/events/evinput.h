// Input that comes back to a control after APL has had its say: key and mouse messages re-sent
// under private numbers (above WM_USER) that the superclass procedures translate back before
// the system procedure sees them, the message a queued key or mouse event stands for, the
// pending input a control that starts tracking the mouse takes over, and the DropFiles and
// DropObjects events of dropped files and objects (evinput.cpp).
//
// Routines: qdq_map_deferred_message (the deferred-message table, 2137–2256 both ways),
// qdq_input_message_for_event (the message a ⎕NQ or native key or mouse event stands for; the
// default actions send it), qdq_take_pending_input for mouse tracking, evd_to_pixels, the drop
// events DropFiles (qdq_drop_files: names read whole) and DropObjects (qdq_drop_objects: a
// malformed block raises nothing), the list or tree item under the drop point, the shift state
// (evi_key_shift).
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/system/shell.h"
#include "memory/ws.h"

const int EV_DROPFILES = 450, EV_DROPOBJECTS = 455;

// The private number of an input message of the table, or the input message of a private
// number (2254, 2255 and 2256 map back to key-down, character and key-up, nothing maps to
// them); 0 for any other number, with errno set to that number.
int32_t qdq_map_deferred_message(int32_t message);
// The message to send an object's window so that it does the default processing of the
// current key or mouse event, with its wParam and lParam; 0 when none is to be sent (an Alt
// shift state, a button other than 1, 2 and 4). from_message: the event came from ⎕NQ.
uint32_t qdq_input_message_for_event(Word index, int64_t event, int from_message, uint64_t *wp, int64_t *lp);
// The input of the first live MouseUp or KeyPress of the running thread's queue that gives
// one (the record then loses EVF_LIVE); 0 when there is none.
int32_t qdq_take_pending_input();
// The keys a tracking control passes over: Shift, Ctrl, Alt, Caps Lock, the arrows, Num Lock and
// Scroll Lock.
bool evi_passed_over_key(int32_t vk);
// Raises DropFiles for the files of a drop on the object; answers their number. System error
// 123 when the object is gone. The caller finishes the drop.
int32_t qdq_drop_files(Word index, QwHdrop drop);
// Raises DropObjects for a block another drag wrote: its first 32-bit word the offset (in
// 16-bit units) of NUL-separated names ended by an empty one, bytes 12 to 19 the point in
// screen coordinates. A block whose names or point lie outside its size raises nothing and
// answers 0; else the answer of qdq_signal_event.
int qdq_drop_objects(Word index, const uint8_t *block, size_t size);

// The shift state from qwin's key state: 1 Shift, 2 Ctrl, 4 Alt.
int32_t evi_key_shift();

// A point in the object's coordinate system into its window's pixels (evdefault.cpp).
void evd_to_pixels(Word index, double y, double x, int32_t *py, int32_t *px);
