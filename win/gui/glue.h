// The small services other parts of the system ask of the GUI object glue: closing an object,
// its user ranges, the server questions of the workspace loader and the bound-file builder, the
// property, method and event lists with their system commands, the workspace explorer's
// name-class tests, the walk flags of the generic traversal, offering a value to the clipboard,
// reading one item or row for the Spinner, and the bars refreshed after a clear.
//
// Ownership: gui_prop_list, gui_method_list and gui_event_list leave a new nested vector in the
// result register; gui_item_or_row leaves a counted value (or nothing) in register 4;
// clip_offer_result takes the result register's value over into RootTable slot 4.
//
// Routines: gui_object_close, gui_object_ranges; the server questions (gui_first_running_server,
// gui_server_kind, gui_server_running, in objrecord.cpp); gui_member_names and the PropList,
// MethodList and EventList of an object from the vocabulary (gui_prop_list, gui_event_list with the
// "on" form, gui_method_list); )PROPS )METHODS )EVENTS (syscmd_list_props…, syscmd_list_names); the
// explorer's tests (ns_has_name_class, ns_symbol_has_members); block_walk_flags; clip_offer_result
// (slot 4); gui_item_or_row; gui_refresh_bars; the Bitmap's PNG and GIF bytes (bitmap_encode with
// the socket hook bitmap_socket_send; the default processing of MakePNG, MakeGIF and
// TCPSendPicture: gui_make_image, gui_tcp_send_picture); the screen read's stand-ins
// sr_in_progress_on, sr_end_read.
#pragma once

#include <cstddef>
#include <cstdint>

#include "memory/ws.h"

// ---- Objects ----

// The Close action: ends a screen read on the object's first SM child, else (on the object's
// owner thread) erases the name of its space unless record flag bit 31 is set, runs the
// deferred queue and destroys what is left. An object that went meanwhile only has the thread
// put back.
void gui_object_close(Word index);
const uint32_t GF_KEEP_NAME = 0x80000000u;  // record flag bit 31: Close keeps the name
// The user ranges of an object: XRange then YRange from its property block for a Form, an
// OCXControl and every class with XRange; 0 100 0 100 otherwise.
void gui_object_ranges(Word index, double out[4]);
// Stores an object's user ranges (XRange then YRange) where gui_object_ranges reads them;
// false when the object keeps none.
bool gui_set_object_ranges(Word index, const double in[4]);
// The first OLEServer, or ActiveXControl window, whose server runs; 0 when none (none runs on
// this system).
Word gui_first_running_server();
// For the bound-file builder: 0 an ActiveXControl, 2 a NetType object or a class space under the
// root, 4 an OLEServer, 3 otherwise.
int gui_server_kind();
// For a symbol of a space bound to an OCXControl or OLEClient: the object block's sixteenth
// word (its COM object record); 0 otherwise.
Word gui_com_object_of_symbol(Word *symbol);
// The number of the IDE window that shows the frame of a state-indicator level (opening an
// editor or tracer on it when none does), -1 when the frame's window is missing from the window
// table (RootTable slot 16), 0 when no window could be opened. Without IDE windows, 0.
int ide_window_for_level(int level);
// After a clear and at start-up: the ToolBar and StatusBar windows among the current object's
// children are redrawn with their frames recomputed.
void gui_refresh_bars();

// ---- The screen manager's part (until ⎕SR) ----

// Whether a screen read runs on the SM object: none can until ⎕SR exists.
bool sr_in_progress_on(Word sm_index);
// Ends the screen read on the SM object (the key code -7 on the keyboard queue, once ⎕SR exists).
void sr_end_read(Word sm_index);

// ---- Property, method and event lists ----

enum GuiMemberKind { GM_PROPERTY = 0, GM_METHOD = 1, GM_EVENT = 2, GM_CHILD = 3 };
// Calls fn(name, arg) for each name of the object's PropList, MethodList, EventList or
// ChildList (in the vocabulary's order: PropList by property number, ChildList by class
// number, the others in their class row's order, internal names left out; the Root's kind
// lists the Root, index 0 NameSpace; no allocation).
// Answers the count.
size_t gui_member_names(Word index, int kind, void (*fn)(const char16_t *name, void *arg), void *arg);
// PropList, EventList, MethodList of an object as a nested vector of names in the result
// register, counted first and filled without growing (empty: the prototype ''). EventList with
// with_on nonzero puts "on" in front of every name; the other second arguments are 0.
void gui_prop_list(Word index, int flags);
void gui_event_list(Word index, int with_on);
void gui_method_list(Word index, int flags);
// )PROPS )METHODS )EVENTS: the list of the current space's object (the Root when the space is
// no GUI object), the names whose first character lies in first..last, sorted.
void syscmd_list_props(char32_t first, char32_t last);
void syscmd_list_methods(char32_t first, char32_t last);
void syscmd_list_events(char32_t first, char32_t last);
// Writes the names of the nested vector in the result register, sorted, that begin with a
// character in first..last, as listing items at tab stops.
void syscmd_list_names(char32_t first, char32_t last);

// ---- The workspace explorer ----

// Whether a symbol of the current space has a name class whose bit is set in mask.
bool ns_has_name_class(uint32_t mask);
// The same for the space a name (from the current space; "#" the root) stands for; 0 when the
// name stands for no space.
bool ns_name_has_name_class(const char16_t *name, size_t length, uint32_t mask);
// Whether the namespace a symbol holds has variables, functions, operators or spaces.
bool ns_symbol_has_members(Word *symbol);

// ---- Walk flags ----

// For the generic walk of ⎕CY and the traversal: an NsRef 1, a namespace record 17, an object
// block 10 (a Form 0x60A; an OLEServer or ActiveXControl 0x200A, 0x200B running; OCXClass,
// OCXControl and OLEClient with 0xC00), any other record 0.
int block_walk_flags(const Word *block);

// ---- Values ----

// RootTable slot 4: the value offered to the clipboard.
const int RT_CLIP_OFFER = 4;
// The clipboard partner's offer of the value now in slot 4 (partners/clippartner.cpp).
void clip_offer_value();
// A value in the result register replaces the offered value (the register is cleared) and is
// offered; nothing there does nothing.
void clip_offer_result();
// Register 4 := item i (clamped to the last) of a non-character array as a scalar, row i
// (clamped) of a character matrix as a vector, any other array itself; nothing for an empty
// non-character array. A character matrix without rows gives the empty character vector.
void gui_item_or_row(Word array, int64_t i);

// ---- Bitmap image encoding ----

// The socket side of TCPSendPicture: queues bytes on a TCPSocket and starts a send pass
// (the socket module's tcp_send_bytes), raising the socket's errors; null until it is set.
extern int (*bitmap_socket_send)(Word socket, const uint8_t *bytes, size_t count);
// The bytes of the Bitmap's picture as a PNG or GIF (ImageFormat): queued on the socket when one
// is given, else a vector of 8-bit signed integers in the result register. Answers the byte
// count, 0 when nothing could be encoded (then nothing is queued or made). An APL error while
// the bytes are handed over is raised again once every buffer is freed.
Word bitmap_encode(Word bitmap, Word socket, int format);
// The default processing of MakePNG (260) and MakeGIF (261) on a Bitmap: the bytes in the result
// register; with nothing encoded MakePNG gives an empty vector and MakeGIF LIMIT ERROR.
const int EV_MAKEPNG = 260, EV_MAKEGIF = 261, EV_TCPSENDPICTURE = 380;
void gui_make_image(Word bitmap, int event);
// The default processing of TCPSendPicture (380) on a socket: item 3 of the event message names
// the Bitmap (DOMAIN ERROR when it is none), item 4 the format "PNG" or "GIF" (GIF when absent;
// RANK ERROR or DOMAIN ERROR for others); the result register gets the byte count.
void gui_tcp_send_picture(Word socket, Word message);
