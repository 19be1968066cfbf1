// Settings: where a setting's value comes from, the start-up parameters read from them, and
// the configuration store behind them.
//
// A setting's value is looked up along a chain, the first non-empty answer winning:
//   the embedding host's callback (app_host_lookup), the command line (NAME=value),
//   the environment (the name as given, then in its environment form: upper case, '\' as '_'),
//   the configuration store (the store key, with subkeys before the name's last '\'),
//   ConfigDefaultTable.
// config_get walks the whole chain; config_value starts at the command line.
//
// Buffers: config_value's answer is a thread_local buffer, valid until that thread's next call;
// config_get answers that buffer, the host's own text or a table row. config_get_narrow,
// config_log_file and config_env_name use buffers of their own, overwritten by the next call.
//
// The store (confstore.cpp) sits on the registry stand-in (host/registry.h). Its key is
// computed once from INIFILE and kept: a runtime without INIFILE gets the key " ", the empty
// store, whose reads are absent and whose writes fail. In a runtime (app_runtime) the
// config_write_ routines and everything built on them, reg_write_binary and reg_delete_value
// do nothing and report success; reg_write_string and the key routines (config_recreate_subkey,
// config_delete_window_rects) are left to their callers' judgement. reg_write_binary,
// reg_write_string and reg_delete_value report a failure through status_error.
//
// Routines: config_get, config_value, cmdline_param and ConfigDefaultTable (the lookup chain); size
// settings and size_text, size_text_scaled; startup_params_read (the start-up parameters, which reads the IDE options
// too); text_expand_fields (field templates).
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/system/registry.h"

// ---- The lookup chain (config.cpp) ----

// A built-in value; flag is set when the row is consulted.
struct ConfigDefault {
    const char16_t *name;
    const char16_t *value;
    int32_t flag;
};
extern ConfigDefault ConfigDefaultTable[];  // ended by a row with a null name

const size_t CONFIG_VALUE_MAX = 32768;  // characters of a looked-up value, NUL included

// The value of NAME=value (also -NAME=, /NAME=, name ignoring case) on app_cmdline, or of
// NAME="value with blanks"; answers the characters stored in dest, 0 when absent or empty.
size_t cmdline_param(const char16_t *name, char16_t *dest, size_t capacity);
// The store's value of name (QUORVA, INIFILE and MAXWS have rules of their own), else its
// built-in value; answers dest, or null when there is none.
const char16_t *config_stored_value(const char16_t *name, char16_t *dest, size_t capacity);
// Command line, environment, store, built-in value; null when none gives a value.
const char16_t *config_value(const char16_t *name);
// The leading decimal integer of config_value's answer; dflt when absent or empty.
int32_t config_value_int(const char16_t *name, int32_t dflt);
// Whether this process is a quiet runtime (a runtime or bound flags bit 3, not started with
// -EDITONLY or -PREVIEW): it shows no store key, makes no tool window and stores no option.
bool config_quiet_runtime();
// The folder holding the program (no trailing '/'); empty when it cannot be found.
const char16_t *module_folder();
// The whole chain: host callback first, then as config_value; null when none.
const char16_t *config_get(const char16_t *name);
// config_get for an 8-bit name, answered in 8 bits (each character's low byte).
const char *config_get_narrow(const char *name);
// config_get as a number: dflt when absent or empty, at least 1, at most maximum.
int32_t config_get_int(const char16_t *name, int32_t dflt, int32_t maximum);
// config_get as a number stored in *out: 0 when absent (*out unchanged) or valid, -1 when the
// text is not wholly a number, is negative or exceeds maximum.
int config_get_int_checked(const char16_t *name, int32_t *out, int32_t maximum);
// The ConfigDefaultTable value of name (case counts), or null.
const char16_t *config_default_value(const char16_t *name);
// LOG_FILE as 32-bit text; LIMIT ERROR when it is longer than 1023 characters.
const char32_t *config_log_file();
// name in its environment form: '\' as '_', a-z upper-cased.
const char16_t *config_env_name(const char16_t *name);
// The leading decimal integer of text after blanks, with its sign; *end is set past its digits,
// or to text when there are none (the answer is then 0). Saturates at the int64_t limits.
int64_t config_decimal(const char16_t *text, const char16_t **end);
// v held to the int32_t range.
inline int32_t config_int32(int64_t v) {
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (int32_t)v;
}

// ---- Start-up parameters (config.cpp) ----

const uint64_t STARTUP_MAXWS_LEAST = 4194304;  // MAXWS's floor and default, in bytes
const size_t STARTUP_DIR_MAX = 260;            // characters of the installation folder

extern uint64_t startup_maxws;        // workspace size in bytes
extern uint64_t startup_ws_baseaddr;  // APL_WS_BASEADDR in bytes, 0 for any address
extern uint64_t startup_maxws_shown;  // MAXWS as read, for display
extern char16_t startup_install_dir[STARTUP_DIR_MAX + 1];

// A size setting in bytes: digits with a suffix K M G T P E (a bare number is K, a trailing
// B is allowed); dflt when absent or empty, minimum when below it. A value that cannot be read
// ends start-up ("of a bad startup value for NAME").
uint64_t config_size_kb(uint64_t minimum, uint64_t dflt, const char16_t *name);
// The same of a value given (null or empty: the default); name is the one a bad value names.
uint64_t config_size_text(uint64_t minimum, uint64_t dflt, const char16_t *name, const char16_t *v);
// Reads the installation folder, MAXWS and APL_WS_BASEADDR, then the IDE options with the
// thread flags (ide_options_init).
void startup_params_read();

const size_t SIZE_TEXT_MAX = 48;  // characters of size_text's answer, NUL included
// "n KB" up to and including 1 MB, "n MB" up to and including 10 GB, else "n GB" (rounded
// down); answers the characters written.
size_t size_text(char16_t *out, uint64_t bytes);
// A byte count scaled to the largest unit that keeps it above 1 ("1.5Kb", at most "Yb"; a count
// of all ones "N/A"), with " (n bytes)" when asked; at most capacity - 1 characters and a NUL.
// Answers the characters written.
size_t size_text_scaled(uint64_t bytes, char16_t *buffer, size_t capacity, bool with_bytes);
bool size_suffix_is_valid(char16_t c);

// ---- Field templates (config.cpp) ----

// A field's name and what its table's formatter receives for it.
struct TextField {
    const char16_t *name;
    const void *arg;
};
// Formatters write at most room characters (no NUL) and answer how many they wrote.
typedef size_t (*TextFieldFormat)(char16_t *out, size_t room, const void *arg);
typedef size_t (*TextFieldFallback)(char16_t *out, size_t room, const char16_t *field,
                                    size_t length);
// One table of fields in a chain: its fields are formatted by format; a field none of them
// names goes to fallback when there is one, else to the next table.
struct TextFieldTable {
    const TextField *fields;  // ended by a null name
    TextFieldFormat format;
    TextFieldFallback fallback;  // or null
    const TextFieldTable *next;  // or null
};
// Copies tmpl into out (capacity characters, NUL included) with each {FIELD} formatted by
// the tables; "{{" and a '{' without a '}' after it are copied as they are. Answers the
// characters written.
size_t text_expand_fields(const char16_t *tmpl, char16_t *out, size_t capacity,
                          const TextFieldTable *tables);

// ---- The configuration store (confstore.cpp) ----

// A root key of the store: its name and, once the store key is computed, its handle.
struct ConfigRoot {
    const char16_t *name;
    RegistryKey *handle;
};
extern ConfigRoot ConfigRootTable[];  // ended by a row with a null name

extern const char16_t CONFIG_PROGRAM_KEY[];  // the program's own key path
const size_t CONFIG_KEY_MAX = 255;           // characters of the store key path

// The store key path (upper case when it came from INIFILE); its root in *root when root is
// not null. Computed on first use and kept.
const char16_t *config_store_key(RegistryKey **root);
// Forgets the store key, so that the next use computes it again (for tests).
void config_store_reset();
// Whether the store key exists.
int config_store_exists();
// Opens subpath below the store key (the key itself when subpath is null or empty); 0 or errno.
int config_open_subkey(const char16_t *subpath, int access, RegistryKey **out);
// Deletes subpath below the store key and creates it again, empty; 0 or errno.
int config_recreate_subkey(const char16_t *subpath, RegistryKey **out);
// Deletes the WindowRects subkey; 1, or 0 when it could not.
int config_delete_window_rects();

// Value paths are "subkey\...\name": the subkeys are appended to base (the key path below
// root), the rest is the value's name.

// The value's bytes in buffer (size bytes); answers their count, 0 when absent or when they
// do not fit. A null buffer answers the size needed.
size_t reg_read_value(const char16_t *value_path, void *buffer, size_t size,
                      const RegistryKey *root, const char16_t *base);
// The value as text in buffer (capacity characters): empty when absent or too long. A null
// buffer answers a malloc'd copy instead, which the caller frees.
char16_t *reg_read_string(const char16_t *value_path, char16_t *buffer, size_t capacity,
                          const RegistryKey *root, const char16_t *base);
// Writers answer non-zero on success; 0 after reporting the failure.
int reg_write_binary(const char16_t *value_path, const void *data, size_t size,
                     const RegistryKey *root, const char16_t *base);
int reg_write_string(const char16_t *value_path, const char16_t *text, const RegistryKey *root,
                     const char16_t *base);
// A value that is not there counts as deleted.
int reg_delete_value(const char16_t *value_path, const RegistryKey *root, const char16_t *base);
// The same in a runtime too, where every other change is refused: only for a value whose
// removal a runtime must still be able to make (the configuration sheet's pixel type).
int reg_delete_value_always(const char16_t *value_path, const RegistryKey *root, const char16_t *base);
// Copies the values of from that to lacks (with their types) into to, then every subkey of
// from into a subkey of the same name, created as needed, recursively. Values whose name has
// more than 512 characters or whose data more than 4096 bytes are passed over. 0 or errno.
int reg_copy_tree(const RegistryKey *from, const RegistryKey *to);
// The language bar's settings: the machine-wide LanguageBar key below the program's own key
// replaces the user's (deleted with its subkeys, made again, copied by reg_copy_tree), whose
// element values are then given their types (langbar_fix_value_types). 1 when the user's key
// was rebuilt; 0 when the machine has no such key (nothing written) or the user's key could
// not be made.
int langbar_copy_to_user();
// In every subkey of the user's LanguageBar\Elements key, the text value "help text" becomes a
// list of texts and the other texts plain texts; values of other types stay as they are.
void langbar_fix_value_types();
// HKEY_LOCAL_MACHINE's value below the program's own key, as reg_read_string.
char16_t *reg_read_machine(const char16_t *value_path, char16_t *buffer, size_t capacity);

// The same below the store key.
char16_t *config_read_string(const char16_t *value_path, char16_t *buffer, size_t capacity);
int32_t config_read_int(const char16_t *value_path, int32_t dflt);  // dflt when empty
int config_write_string(const char16_t *value_path, const char16_t *text);
int config_write_int(const char16_t *value_path, int32_t value);

// files\file_stack_size, 10 when unset.
int32_t config_file_stack_size();
// "files\<name>" (at most 255 characters), malloc'd: the caller frees it.
char16_t *config_files_entry(const char16_t *name);

struct ConfigRect {
    int32_t left, top, right, bottom;
};
// WindowRects\<name> as "left,top,right,bottom".
int config_save_window_rect(const ConfigRect *rect, const char16_t *name);
int config_clear_window_rect(const char16_t *name);
// Reads WindowRects\<name> through config_value, so that the command line and the environment
// may give it; answers the text's length, 0 (rect unchanged) when missing or incomplete.
size_t config_load_window_rect(const char16_t *name, ConfigRect *rect);

// A list's columns kept under <name>\ColumnsOrder and <name>\ColumnsWidths, each count 32-bit
// numbers as bytes. Loading fills order and widths from values of exactly that size: bit 1 of
// the answer the order read, bit 2 the widths. Saving answers non-zero when both were written.
int config_load_list_columns(const char16_t *name, int32_t *order, int32_t *widths, size_t count);
int config_save_list_columns(const char16_t *name, const int32_t *order, const int32_t *widths,
                             size_t count);

// Confirmations\<name>: 1 with the answer in *answer, 0 when not answered (absent or -1).
int config_confirm_get(const char16_t *name, int32_t *answer);
int config_confirm_set(const char16_t *name, int32_t answer);
int config_confirm_delete(const char16_t *name);
