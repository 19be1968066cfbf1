// The text colours of the IDE's windows: three colour sets by character class (the main set
// of the editor, the tracer and everything without a set of its own, the session set and the
// printing set), the element table of what the user can colour, and named colour schemes in
// the settings store with their hot keys.
//
// A scheme is the value Colours\Schemes\<name>\Data: an i32 count, then count records of 5
// bytes (class number, flags, red, green, blue), and Colours\Schemes\<name>\HotKey: 4 bytes,
// low byte the virtual key, next byte the modifiers (1 Shift, 2 Ctrl, 4 Alt), 0 for none.
// The scheme "Colours" is carried by the program too (black on white, errors red), for a
// store that holds none of that name; it is written only when the user saves it.
//
// Routines: colours_load_all (every set from the settings, every IDE window told),
// colours_load_scheme, colours_scheme_data, colours_scheme_exists, colours_delete_scheme, colours_save_scheme, colours_list_schemes, colours_fill_combo, colours_hot_key (a scheme
// shown while its key is held), colours_hot_key_set, colours_hot_key_of, colours_hot_key_check, colours_hot_key_free,
// colours_print_scheme.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "controls/hotkey.h"
#include "host/system/registry.h"
#include "host/window/user.h"

// One set of text colours by class number.
struct ColourSet {
    uint8_t background[256][3];  // red, green, blue
    uint8_t foreground[256][3];
    uint8_t style[256];  // the foreground element's flags: COLOUR_BOLD, COLOUR_ITALIC
};
extern ColourSet colours_main, colours_session, colours_printing;

// Element flags.
const uint8_t COLOUR_BOLD = 0x08, COLOUR_ITALIC = 0x10, COLOUR_FOREGROUND = 0x20,
              COLOUR_BACKGROUND = 0x40, COLOUR_LOADED = 0x80;

// Pages of the colour dialog.
enum ColourPage { COLOUR_PAGE_SYNTAX = 0, COLOUR_PAGE_VARIABLES = 1, COLOUR_PAGE_SESSION = 2,
                  COLOUR_PAGE_STATUS = 3 };

// Classes with a meaning of their own.
const int COLOUR_CLASS_COMMENT = 137, COLOUR_CLASS_COMMENT_TOO = 149,
          COLOUR_CLASS_SEARCHED = 150, COLOUR_CLASS_BACKGROUND = 254;

// One thing the user can colour: a row without a name is the background half of the named row
// above it, or (with no flags) a placeholder opening a page.
struct ColourElement {
    const char16_t *name;  // or null
    int32_t tab;           // ColourPage
    uint32_t key_colour;   // marks its pixels in the page's sample picture (0x00BBGGRR)
    int32_t class_no;
    uint8_t flags;
    uint32_t colour;  // being edited (0x00BBGGRR)
};
const int COLOUR_ELEMENTS = 75;
extern ColourElement ColourElementTable[COLOUR_ELEMENTS];

const size_t COLOUR_RECORD_BYTES = 5;
const size_t COLOUR_SCHEME_BYTES = 4 + COLOUR_ELEMENTS * COLOUR_RECORD_BYTES;  // 379
const size_t COLOUR_NAME_MAX = 255;        // characters of a scheme's name
const size_t COLOUR_PRINT_NAME_MAX = 230;  // characters of the printing scheme's name
extern const char16_t COLOURS_TITLE[];     // title of the boxes the schemes show
extern const char16_t COLOURS_ASK_TITLE[];  // title of the dialog's questions
extern const char16_t COLOURS_DEFAULT_SCHEME[];  // "Colours"

// The names of the schemes last loaded into the main and the session set (empty when none).
extern char16_t colours_main_scheme[COLOUR_NAME_MAX + 1];
extern char16_t colours_session_scheme[COLOUR_NAME_MAX + 1];
// Colours\SingleBcol and Colours\ShowIdioms as last read.
extern int32_t colours_single_background, colours_show_idioms;

// Loads the scheme name into the planes: the bytes read, 0 (nothing changed) when the name is
// empty or the scheme absent. A value of the wrong length shows "There is an error with the
// selected scheme", applies the records that lie wholly in it and answers 0.
size_t colours_load_scheme(const char16_t *name, uint8_t (*foreground)[3],
                           uint8_t (*background)[3], uint8_t *style);
// A scheme's stored Data as it stands (empty when absent); whether its key exists; deletes its
// key (and rebuilds the hot-key list): 1, or 0 when nothing was deleted or writes are off.
std::string colours_scheme_data(const char16_t *name);
bool colours_scheme_exists(const char16_t *name);
int colours_delete_scheme(const char16_t *name);
// colours_load_scheme into a whole set.
size_t colours_load_set(const char16_t *name, ColourSet *set);
// Reads the settings and loads the three sets, then tells every IDE window to read its colours
// again with Colours\Settings.
void colours_load_all();
// Writes the element table as the scheme name's Data (count 75; bit 0x80 of the flags cleared
// in the table too). With a dialog, its hot key goes to HotKey unless another scheme holds it
// and the user refuses to take it over. 0 when nothing was written (a quiet runtime, writes
// switched off, a name too long or empty).
int colours_save_scheme(QwHwnd dialog, const char16_t *name);
// Controls of the colour dialog the schemes read: the scheme combo and the hot-key control
// (HKM_GETHOTKEY answers its code).
const int32_t COLOURS_SCHEME_COMBO = 1007, COLOURS_SESSION_COMBO = 130,
              COLOURS_HOT_KEY_CONTROL = 1022;
// Fills the dialog's combo box id with every scheme's name except those that begin with "_",
// then selects name (the scheme combo's text when null); a name not listed selects nothing.
void colours_fill_combo(QwHwnd dialog, int32_t id, const char16_t *name);
// Calls fn with each scheme's opened key and its name until fn answers non-zero; that answer,
// else 0.
typedef int (*ColourSchemeFn)(RegistryKey *key, const char16_t *name, void *data);
int colours_list_schemes(ColourSchemeFn fn, void *data);

// A key-down offered by the session window: whether it was used. A scheme's hot key shows the
// scheme in the main and session sets while the key stays down, then the configured colours.
bool colours_hot_key(int32_t vk, int64_t key_flags);
// Writes the scheme's HotKey and rebuilds the list of hot keys.
int colours_hot_key_set(const char16_t *name, uint32_t code);
// Whether name may take code: when another scheme holds it the user is asked; Yes clears the
// other scheme's hot key, No refuses.
bool colours_hot_key_check(QwHwnd dialog, const char16_t *name, uint32_t code);
// The hot key of a scheme by the list, 0 for none.
uint32_t colours_hot_key_of(const char16_t *name);
// Rebuilds the list of hot keys from the store / frees it.
void colours_hot_key_load();
void colours_hot_key_free();
// Loads the printing set from Printing\SchemeName; with a window, puts the name in it and
// disables it unless Printing\InColour is a non-zero integer.
void colours_print_scheme(QwHwnd window);

// What an IDE window does when told to read its colours again (settings: Colours\Settings);
// by default its window is repainted. Tests count the calls.
extern void (*colours_reread_hook)(int row, int32_t settings);
// What runs while a hot key is held (msg_pump_once; tests let the key go).
extern void (*colours_hold_pump)();
// Whether settings may be written (not in a quiet runtime, writes not switched off).
bool colours_may_write();
