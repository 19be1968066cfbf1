// Keys of GUI objects: every key-down of a control passes through gui_key_down, which gives the
// Accelerators and KeyPress (22) their turn and never lets the control see the key on its own:
// when no callback is to decide, gui_key_default carries it out at once as a deferred key
// message (2144 character, 2148 key, 2146 and 2160 with Alt) sent under gui_quiet_change; when
// a callback is queued, KeyPress's default action runs gui_key_default after it. Keys nothing
// takes raise KeyError (23).
//
// Process-wide: the pending dead key, the insert state (1 insert, 0 replace; shown in the InsRep
// status fields as "Ins" or "Rep", only on a change).
//
// Routines: gui_key_down, gui_key_default, gui_key_unhandled, gui_grid_key_default, gui_key_up,
// gui_accelerator_select, gui_drop_typed_chars, gui_insert_toggle, gui_insert_state_show.
#pragma once

#include <cstdint>

#include "host/window/user.h"
#include "memory/ws.h"

const int EV_KEYPRESS_KEY = 22, EV_KEYERROR = 23, EV_GRIDKEYPRESS = 24;
const int32_t KEY_NO_CODE = 32767;         // an input code that stands for no character
const int32_t KEY_PASSED_ON = -87022;     // the key queue's mark of a key passed on unprocessed
const uint32_t KEY_MSG_CHAR = 2144, KEY_MSG_SYSCHAR = 2146, KEY_MSG_KEYDOWN = 2148, KEY_MSG_KEYUP = 2150,
               KEY_MSG_SYSKEYDOWN = 2160;

// A key-down (WM_KEYDOWN or WM_SYSKEYDOWN) of object i: 1 when it was taken (the caller ends the
// message with 0), 0 when the control is to get it.
int gui_key_down(Word i, uint32_t message, uint32_t vk, int64_t lparam);
// Carries the key (or the input code's character) into the object: 1 done, 0 refused.
int gui_key_default(Word i, int32_t code, int32_t ch, int32_t vk, int32_t shift, int64_t lparam);
// A key nothing else took: GridKeyPress on the Grid of an input control (a callback that
// decides ends it), else gui_key_default, else KeyError on the object.
void gui_key_unhandled(Word i, int64_t lparam, int32_t code, int32_t ch, int32_t vk, int32_t shift);
// GridKeyPress's default: the key carried into the input object (the one of the Grid's current
// cell when none is given), else KeyError on the Grid.
void gui_grid_key_default(Word grid, Word input, int32_t code, int32_t ch, int32_t vk, int32_t shift);
// A key-up: the modifier flags refreshed for the modifier and lock keys.
void gui_key_up(Word i, uint32_t vk);
// Select on the object whose Accelerator is the key (shift -1: the shift state now); 0 for the
// modifier and lock keys, key 0, or no such object.
int gui_accelerator_select(uint64_t window, int32_t vk, int32_t shift);
// Takes every typed character (WM_CHAR to WM_SYSCHAR) queued for the window (0: the thread's).
void gui_drop_typed_chars(uint64_t window);
// The insert state toggled (the Insert key) and shown.
void gui_insert_toggle();
// The InsRep status fields show the insert state when it changed since last shown; answers
// whether they were updated.
int gui_insert_state_show();
// Whether the interpreter is reading a key through the keyboard translation (then every key
// goes to the session's keyboard queue); the translate reader's own state.
extern bool (*gui_key_reader_active)();
// The dead key left pending (0 none); the tests put it back.
extern char16_t gui_pending_dead_key;
