// The option rows of the configuration sheet: one row per dialog control that carries a setting
// (or needs a hook), naming the setting, its kind, its range and default. The sheet shows,
// checks and stores them; the IDE options (ideoptions.h) are read by the same keys.
//
// Routines: ConfigOptionRow, ConfigOptionType, ConfigOptionTable (156 rows: key, type, range,
// default, option bits, dependents; hooks not yet filled), opt_row_by_id, opt_set_changed,
// config_int_by_id.
#pragma once

#include <cstddef>
#include <cstdint>

// What kind of control a row drives and how its value is loaded, shown, collected and saved.
enum ConfigOptionType : int32_t {
    COT_INT = 0,        // edit, whole number in [minimum, maximum]
    COT_BOOL_EDIT = 1,  // edit, 0 or 1
    COT_DECIMAL = 2,    // edit, decimal number kept as text
    COT_TEXT = 3,       // edit or combo text (the size rows among them)
    COT_FILE = 4,       // edit, file name
    COT_CHECK = 5,      // check box
    COT_CHECK_ALT = 6,  // check box (no row uses it)
    COT_NONE = 7,       // button or other control without a stored value (8 and 10 alike)
    COT_HOTKEY = 9,     // hot-key control
    COT_COMBO = 11,     // combo box with a text value
    COT_CHECK_NET = 12, // check box that writes or removes the .NET configuration file
    COT_HOOK = 13,      // control whose value its hook keeps
};

// Option bits of a row.
const uint32_t OPT_AT_ONCE = 1u << 0;      // takes effect at once: no restart notice
const uint32_t OPT_PLAIN_FRAME = 1u << 2;  // the text field keeps the plain frame

// A row's hook: (page window, control, command word, control window); the last two are 0 while
// the page is being filled.
typedef void (*ConfigOptionHook)(uint64_t page, int32_t control, uint32_t command,
                                 uint64_t control_window);

struct ConfigOptionRow {
    int32_t control;        // dialog control number
    const char16_t *key;    // setting name ('\' before a subkey's value); empty: stores nothing
    int32_t type;           // ConfigOptionType
    int32_t minimum;        // lower bound (types 0 and 1; the size check's minimum in KB)
    int32_t maximum;        // upper bound (types 0 and 1)
    int32_t dflt;           // value when the store has none (type 2: as text)
    int32_t changed;        // the user touched the control, or a hook marked it
    int64_t value;          // current value: an integer, or an owned text (types 2, 3, 4, 11)
    uint32_t options;       // OPT_ bits
    ConfigOptionHook hook;  // or null
    uint64_t dependents;    // following rows enabled only while this row's box is checked
};

const size_t CONFIG_OPTION_ROWS = 156;
// The rows in sheet order (the order matters for dependents).
extern ConfigOptionRow ConfigOptionTable[CONFIG_OPTION_ROWS];

// The row of a control, or null.
ConfigOptionRow *opt_row_by_id(int32_t control);
// Sets the changed field of a control's row (nothing when no row has it).
void opt_set_changed(int32_t control, int32_t value);
// The setting of a control's row read through config_value as a base-10 integer: the row's
// default when absent or empty, -1 when no row has that control.
int32_t config_int_by_id(int32_t control);
