// ⎕ED and ⎕PFKEY.
//
// ⎕ED (quad_ed): the EdFrame with the ReadOnly and EditName option bits the opener reads, the type
// characters, the names opened last first without their blanks through the session's edit_name.
// From running code it waits in the key loop for its modal editors (EdCall: the modal-edit count,
// ed_error_hook, the environment disabled, QT's jump ed_quit_wait) and answers the names the fixes
// by EP left (ed_note_fixed, called by the editor's fix: a function's the name it was fixed under);
// ed_from_native. With one screen for everything (ed_edits_wait: the terminal) every ⎕ED waits and
// ed_open_and_wait makes )ED one waiting edit, with ed_wait_hook around the wait's key loop.
//
// ⎕PFKEY (quad_pfkey): the PfKeyDef chain in word 11 of the window table, the records in the
// session's function-key area (heap 1; a full area is its LIMIT ERROR); pfkey_playback (nested
// keys, no recursion); pfkey_stop_all; an empty character vector without a table; the chain held
// out of the table while an image is written (pfkey_save_detach) and moved across a clear or load
// (pfkey_park, pfkey_restore, pfkey_held_slots for the heap check).
#pragma once

#include <cstdint>

#include "memory/ws.h"

// ⎕ED: editors opened on the names of Rarg (with Larg's type character, when given).
void quad_ed();
// Set where the session has one screen for everything (a terminal): every ⎕ED and )ED waits for
// the editors it opens, as a ⎕ED called from running code does.
extern int ed_edits_wait;
// Runs open (which opens editors, as )ED does) as one waiting edit: the editors it opens are
// the wait's, and the key loop runs until they are closed.
void ed_open_and_wait(void (*open)(void *), void *context);
// Called with 1 as a wait's key loop begins and with 0 when it has ended, however it ended (the
// terminal's editor takes the screen between the two); null for none.
extern void (*ed_wait_hook)(int begin);
// The window's object was fixed by EP: a waiting ⎕ED that opened it keeps the name the fix
// left (a character vector) among the values its edits left.
void ed_note_fixed(int id, Word name);
// QT in the last modal editor ends the waiting ⎕ED (jwm_send_command's hook).
void ed_quit_wait(int row);
// ⎕ED on a comma-separated list of count names (an empty name is the empty vector), run under a
// recovery point of its own: the frames and the argument and result registers are gone
// afterwards. Answers 0, or the APL error that ended it.
int ed_from_native(const char16_t *names, int64_t count);
// ⎕PFKEY: a function key's definition read (Rarg the key) or set (Larg the keys).
void quad_pfkey();
// Every playback stopped (the callers' links released).
void pfkey_stop_all();
// The definitions (in the function-key area) leave the window table before the workspace is
// replaced (playback stopped), and go into the new table after it is built.
void pfkey_park();
void pfkey_restore();
// While a saved image is written the definitions are held out of the table; the next use of
// them puts them back.
void pfkey_save_detach();
// Visits the reference to the definitions while they are held out of the table (it holds a
// count: the heap check counts it as a slot).
void pfkey_held_slots(void (*visit)(Word *slot, void *data), void *data);
// The function key being played, -1 for none.
extern int32_t pfkey_playing;
// Playback of PF-key macros: start 1 starts the key's definition (1 when it starts; 0 for an
// undefined key or one already on the chain being played; key -1 stops every playback);
// start 0 answers the next code to play, going back to the invoking definition at the end of
// one, or 0 when nothing is played.
int32_t pfkey_playback(int start, int key);
// The key number of a function-key code (F0 is -256), -1 for any other code.
inline int pfkey_of_code(int32_t code) { return code <= -256 && code > -512 ? -256 - code : -1; }
