// The smaller services of GUI objects: keyboard accelerators, Splitter pairs, raw style bits,
// the File property and the kinds of the files it names, property exposure (the Root's
// PropertyExposeRoot), docking acceptance, renumbering an object, and the icon and cursor to
// show for an object.
//
// Routines: gui_set_accelerator (accelerators held as GS_ACCELERATOR, registered with the
// container's window; LIMIT ERROR when refused); gui_set_split_objects (Splitter pairs, message
// 3051); raw style bits (gui_apply_style_bits, gui_read_six_ints, gui_store_style_bits: the
// window's style longs); gui_file_kind, gui_file_property (".DLL" added to the module of a resource
// pair), gui_file_readable, gui_file_small_extension; gui_expose_root_swap (PropertyExposeRoot, I-beam 2401); gui_dock_accepts;
// gui_renumber_object; gui_move_to_parent (an object moved under a new parent); gui_icon_handle,
// gui_cursor_icon.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gui/guiobj.h"
#include "memory/ws.h"

// Item (from 0) of the property-value vector's first item: the six style numbers.
const int GPV_STYLE_BITS = 1;
const int GUI_STYLE_WORDS = 6;             // (value, mask) for style, extended style, class style
const uint32_t GF_SPLIT_PENDING = 1u << 19;  // cleared on both windows of a Splitter pair
const uint32_t GUI_MSG_SPLIT = 3051;       // to a Splitter's window: its two windows
const int GOB_SPLIT_FIRST = 11, GOB_SPLIT_SECOND = 12;  // a Splitter's words: its two values

// File kinds.
enum GuiFileKind {
    GFK_OTHER = 1, GFK_DLL = 2, GFK_OCX = 3, GFK_PNG = 4, GFK_AVI = 5, GFK_ICO = 6, GFK_CURSOR = 7,
    GFK_EXE = 8, GFK_EMPTY = 9, GFK_BMP = 10, GFK_WMF = 11, GFK_JPEG = 12, GFK_GIF = 13,
};

// The Accelerator: value (key code, shift state) registered with the window of the object's
// container, or (value 0) removed from it; with store the object's Accelerator (its held value) becomes value.
// Answers 0 when the object has no container, 1 otherwise. LIMIT ERROR when the container
// refuses the accelerator.
int gui_set_accelerator(Word index, Word value, int store);

// Validates a Splitter's two values (0: the stored one) and, for a Splitter index (not 0),
// binds them: flag bit 19 cleared on both windows, the values stored, message 3051 sent to the
// Splitter's window with the two windows. DOMAIN ERROR for a value that names no window
// object, and for two windows with different parents.
void gui_set_split_objects(Word splitter, Word first, Word second);

// The stored style bits (six numbers, zeros when none) and their replacement.
void gui_read_six_ints(Word index, int32_t out[GUI_STYLE_WORDS]);
void gui_store_style_bits(Word index, const int32_t bits[GUI_STYLE_WORDS]);
// Merges three (value, mask) pairs into the window's styles: the masked bits from the pairs,
// the rest as the window has them; the masks or'ed into the stored ones; the window given the
// result and the six numbers stored.
void gui_apply_style_bits(Word index, const int32_t pairs[GUI_STYLE_WORDS]);
// Merges staged window-style words (bits and changed mask of words 0, 1, 2) into the stored
// pairs: the masked bits replace the kept ones, the masks are or'ed in. What a creator applies
// when the window is made again.
void gui_keep_style_words(Word index, const uint32_t bits[3], const uint32_t mask[3]);

// The kind of a file by the extension after its last full stop (case ignored).
int gui_file_kind(const char16_t *name);
// Whether a file can be opened for reading.
bool gui_file_readable(const char16_t *path);
// A path that ends in the default extension (in capitals) and names no file that can be read:
// the same name with the extension in small letters, when that file can be read.
void gui_file_small_extension(char16_t *path, const char16_t *extension);
// The object's File (its held value) as a file name in out (capacity units with the NUL) and its kind. A
// (file, resource) pair names a resource of a module (".DLL" added when the file has no
// extension): a character resource is given through resource_text (a process-wide buffer), a
// numeric one through resource_number. A name without an extension gets extension.
int gui_file_property(Word index, char16_t *out, const char16_t *extension, size_t capacity,
                      const char16_t **resource_text, int32_t *resource_number);

// The Root's Yield: the interpreter's yield setting, as ⎕WS last gave it (0 until then).
extern int32_t gui_yield_setting;

// The Root's PropertyExposeRoot set to value; answers the previous value.
int32_t gui_expose_root_swap(int32_t value);

// Whether the guest may dock into the host: named by the host's DockChildren and, unless it is
// already the host's child, its name free in the host's space.
int gui_dock_accepts(Word host, Word guest);

// A Timer keeps its Interval (milliseconds) in its record.
const int GREC_TIMER_INTERVAL = GREC_HEAD + 8;
// A Locator keeps its Posn and Size (four floats, 32765 where not given) after the head and its
// two grid steps, y then x (doubles), after its Coord byte.
const int GREC_LOCATOR_POSN = GREC_HEAD, GREC_LOCATOR_STEPS = GREC_HEAD + 29;
// A Locator's staged Step (y, x) stored.
void gui_locator_store_steps(uint8_t *record);

// The object whose block is now registered at index fresh, while its record still names its
// old index, takes fresh as its own: its accelerator entry in the table of owner's container
// is negated (the rebuild fixes it), its window is bound to fresh (key 1) and a nonzero control
// identifier becomes fresh, a Timer's timer moves to fresh.
void gui_renumber_object(Word owner, Word fresh);
// The icon of the Icon object that the object's IconObj names (item item of a vector of them,
// the last one past its end); an MDI child without one shows its MDIClient's; 0 for none.
uint64_t gui_icon_handle(Word index, Word item);
// The cursor or icon to show for an object for a kind of request: outside the Session's tree
// a Root CursorObj answers request 1 first; then the object's CursorObj: an object's handle,
// or a number's stock cursor (the number 1 answers at once); a Form, PropertyPage or MDI-child
// SubForm answers only requests 1 and -2. 0 for none.
uint64_t gui_cursor_icon(Word index, int request);
// Moves the object under a new parent: its name is looked up (added) in the new parent's space,
// the object appended to the new parent's children; when that name is another symbol it takes
// the namespace (class 9), the namespace's parent becomes that space, and the old name goes.
void gui_move_to_parent(Word parent, Word index);
