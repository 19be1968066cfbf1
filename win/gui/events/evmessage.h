// The two halves around a callback: the event message built from a queued record (what a
// callback receives and ⎕DQ returns: object, event, then the event's parameters in APL form,
// evmessage.cpp), and the default actions with the methods every window carries
// (evdefault.cpp).
//
// A message is built once per record, on demand, into the result register (its previous value
// saved in a register-save frame for the build and put back after it) and then kept in the
// record's Message word. A message that came with the record (⎕NQ, prepared ActiveX events)
// has only its first item rewritten.
//
// Binding options: bit 63 of a binding's action word reports the event by name, bit 62 the
// object as its namespace reference (EVT_FLAG_NAME, EVT_FLAG_ON). They come from the object's
// binding for the event, else from a first binding for All.
//
// Routines: qdq_build_message (one builder per event family by number, the register-save frame
// around the build, a supplied message copied when shared and only its first item rewritten),
// qdq_message_head, qdq_message_from_list, qdq_message_object, qdq_object_name_item,
// qdq_binding_options (the object's entry, else a first All entry), qdq_input_code,
// qdq_mouse_button; the current-event slot qdq_current_event_slot (a stand-in until the dequeue
// frames hold it) and QdqMessageHooks (graphical boxes, from grafx_object_box; Grid hit test, day
// states, file selection, request items, ambient names: none until their owners land; gesture
// information from gesture_read_info).
#pragma once

#include <cstdint>

#include "gui/events/dq.h"
#include "gui/events/evqueue.h"
#include "gui/guiobj.h"
#include "host/window/user.h"
#include "memory/ws.h"

// ---- The current event ----

// The current event record (the innermost event frame's record), or null when none is current.
inline Word *qdq_current_record() { return qdq_current_event(); }

// ---- Messages ----

// The options of the object's binding for the event (EVT_FLAG_NAME | EVT_FLAG_ON bits).
Word qdq_binding_options(Word index, int64_t event);
// Builds (or completes) the current record's Message for the object. WS FULL on allocation
// failure, RANK ERROR ("qwind1.c") for an index item of rank above 2, DOMAIN ERROR for a
// GridCopyError value not exact as a float; the partial message goes with the register-save
// frame.
void qdq_build_message(Word index);
// Starts a message of count + 2 items in the result register: the object item and the event
// (its name with EVT_FLAG_NAME, else its number); the remaining items are empty.
void qdq_message_head(Word index, int64_t event, Word count, Word options);
// A head with as many items as the right-argument register holds, then those items (the
// register is consumed).
void qdq_message_from_list(Word index, int64_t event, Word options);
// One object item (counted): the name, or with EVT_FLAG_ON the namespace reference; the empty
// character vector for index 0 or an object without a namespace.
Word qdq_message_object(Word index, Word options);
// The object's name as the message reports it: the full dotted name less the current space's
// name and a dot when it starts with them, "." for the Root.
Word qdq_object_name_item(Word index);
// The input code of a key (character, virtual key, shift state) as a message item: "EP" and
// "HT" for Escape and Tab without shift keys, a keyboard command's name, the character from 32
// up, else an empty vector; one character as a scalar.
Word qdq_input_code(int32_t ch, int32_t vk, int32_t shift);
// Mouse buttons of a Windows message number and its key-state flags (1 left, 2 right, 4
// middle).
int qdq_mouse_button(int32_t msg, int32_t keyflags);

// The services other pieces provide to the message builder; each null answers none.
struct QdqGesture {
    uint32_t flags;
    int32_t x, y;           // the location in the object's window (pixels)
    uint64_t argument;
};
struct QdqMessageHooks {
    // A graphical object's bounding box (its region's box widened by its line margin, or its
    // drawn extent) in its window's pixels; 0 when it has none.
    int (*graphic_box)(Word index, QwRect *box);
    // The Grid's row and column (0-origin, negative for none) under a point of its window.
    int (*grid_hit)(Word grid, int32_t x, int32_t y, int32_t *row, int32_t *column);
    // The bold days of a Calendar between two day numbers (counted), or 0.
    Word (*day_states)(Word index, int64_t first, int64_t last);
    // The selection of a file dialog object (counted), or 0.
    Word (*file_selection)(Word index);
    // The items of an HTMLRenderer request record (a counted vector), or 0.
    Word (*request_items)(Word data);
    // The gesture information of a handle, its location in the pixels of the window that
    // shows the object; 0 when it cannot be read.
    int (*gesture_info)(Word index, int64_t handle, QdqGesture *out);
    // The name of an ambient property (counted), or 0.
    Word (*ambient_name)(int64_t id);
};
extern QdqMessageHooks qdq_message_hooks;

// ---- Default actions and methods (evdefault.cpp) ----

// Private messages the defaults send to an object's window.
const uint32_t WM_GUI_CLICK_ABANDON = 2147, WM_GUI_MOUSE_MOVE = 2159, WM_GUI_WHEEL = 2228,
               WM_GUI_STATE = 2135, WM_GUI_SPIN = 2200, WM_GUI_CONTEXT_MENU = 2241,
               WM_GUI_FRAME_CONTEXT_MENU = 2242;
const int GUI_CHANGED_BIT = 0x8000;       // an object's changed mark in its flags word
const int WPROP_CHANGE_VETO = 11;         // window property: the veto of the last Change

// Carries out the event's default action or the method: perform 0 when vetoed, from_message
// 1 when the parameters come from the current record's Message. Answers the status; a method's
// value is left in qdq_method_result (counted; 0 when none).
int qdq_default_action(Word index, int64_t event, int perform, int from_message);
extern Word qdq_method_result;
// The select action of an object (the focus for a Form or PropertySheet, the tab of a
// TabButton), told whether the event came from APL.
void gui_select_object(Word index, int from_apl);
// The font dialog, owned elsewhere (answers the status; null until it lands: cancelled, 0).
extern int (*qdq_choose_font_hook)(Word index, Word font);
// The rows of the controls' methods and of the system methods, until they join the table:
// answers 1 with the status set when it carried out the event, 0 when it has no row.
extern int (*qdq_more_defaults)(Word index, int64_t event, int perform, int from_message, int *status);

// Parameter k (from 1) of the current message, uncounted (0 when absent); the message's item
// count (0 without one); a method's value (counted) replacing the one held.
Word qdq_message_param(int k);
// Parameter k as a number (dflt when absent or no simple number), and as an object (a name, a
// reference, or empty for the current space's object; 0 when it names no live object).
int32_t qdq_message_int(int k, int32_t dflt);
Word qdq_message_param_object(int k);
Word qdq_message_length();
void qdq_set_method_result(Word value);
// The system, file, socket, session and maintenance methods (sysmethods.cpp): answers 1 with
// the status set when the event is one of them, else 0.
int qdq_system_method(Word index, int64_t event, int perform, int from_message, int *status);
