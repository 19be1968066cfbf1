// The bound-file builder: the options record kept in the workspace, the per-type version data,
// the root object's Bind method and the writers of the two executable types.
//
// The options live in RootTable slot 45 (an int8 vector of exactly 5756 bytes whose layout the
// COM and .NET writers read), the version data in slot 46 (7 slots, one n×2 matrix of (key,
// value) character vectors per file type). A build changes both only when it succeeds.
//
// An executable is the running program's own file with a resource table appended
// (host/resource.h): the workspace image, the flags word, the bound command line, the text
// flags, the checksum of the program copied and the version lines; a NativeExe also carries
// the build number. The COM, .NET and out-of-process types go through bind_targets, empty until
// their writers land.
//
// Routines: BindOptions (RootTable slot 45: bind_options_get); BindTypeTable, bind_type_from_name;
// the version data in slot 46 (bind_version_defaults, bind_version_data_edit,
// bind_version_data_upgrade on the upgrade ladder's bind step; the version dialog's key menu
// bind_version_keys_menu and bind_version_key_text over bind_version_dialog_type);
// bind_default_type; the build bind_run (the workspace saved without a name into a private mkdtemp
// folder: bind_save_temp_workspace; the writers by type through bind_targets, 3 and 5 here:
// bind_write_native_exe, bind_write_standalone_exe); bind_interactive, bind_quick; bind_method (the
// Root's Bind method, row 800 of the system methods); embedded_maxws.
#pragma once

#include <cstddef>
#include <cstdint>

#include "memory/ws.h"
#include "status.h"

// The build's record; its layout is fixed (the other writers take it by address).
struct BindOptions {
    char16_t workspace_file[260];  // the temporary workspace of the current build
    char16_t output_file[260];
    char16_t aux_file[260];        // set by Bind only, for the .NET assembly writer
    char16_t command_line[260];
    char16_t icon_file[260];
    uint8_t reserved1[2080];       // neither set nor read here
    char16_t key_file[520];
    int32_t flags;                 // BindFlags
    int32_t file_type;             // BindFileType, -1 when not chosen
    uint8_t reserved2[20];         // neither set nor read here
    int32_t isolation_mode;        // 0..3
    int32_t unicode_flags;         // 2 from the dialog and Bind
};
const size_t BIND_OPTIONS_BYTES = 5756;
static_assert(sizeof(BindOptions) == BIND_OPTIONS_BYTES);
static_assert(offsetof(BindOptions, output_file) == 520 && offsetof(BindOptions, aux_file) == 1040);
static_assert(offsetof(BindOptions, command_line) == 1560 && offsetof(BindOptions, icon_file) == 2080);
static_assert(offsetof(BindOptions, key_file) == 4680 && offsetof(BindOptions, flags) == 5720);
static_assert(offsetof(BindOptions, file_type) == 5724 && offsetof(BindOptions, isolation_mode) == 5748);
static_assert(offsetof(BindOptions, unicode_flags) == 5752);

// BindFileType.
enum BindFileType {
    BIND_ACTIVEX = 0, BIND_INPROC = 1, BIND_LIBRARY = 2, BIND_NATIVE_EXE = 3, BIND_OOP_SERVER = 4,
    BIND_STANDALONE_EXE = 5, BIND_TYPES = 6,
};
const int BIND_VERSION_SLOTS = 7;
// BindFlags.
const int32_t BIND_NOT_INTERACTIVE = 0x1, BIND_CONSOLE = 0x2, BIND_KEEP = 0x4, BIND_RUNTIME = 0x8,
              BIND_MANIFEST = 0x20, BIND_NET_SIGN = 0x40, BIND_NET_OPT7 = 0x80, BIND_NET_OPT8 = 0x100;
// Bits the flags word of an executable always carries.
const uint32_t BIND_FLAGS_ALWAYS = 0xD0000;
// The interpreter's build number, the third part of its version 16.0.33112.
const uint32_t BIND_RUNTIME_BUILD = 33112;

// A writer of a file type: (options, version-data root) → 1 success, 0 failure, -1 done with
// its own messages. Types 0, 1, 2 and 4 are empty here: such a build reports "Cannot create a
// bound file of type %ls here".
typedef int (*BindWriterFn)(BindOptions *options, Word *version_root);
extern BindWriterFn bind_targets[BIND_TYPES];

// The name of a type for Bind ("StandaloneNativeExe"), its Save As filter text and pattern.
struct BindTypeRow {
    const char16_t *name, *filter, *pattern;
};
extern const BindTypeRow BindTypeTable[BIND_TYPES];

// The stored options (slot 45), made with their defaults when the slot holds anything but an
// int8 vector of 5756 items: output_file ⎕WSID, flags 12, file_type -1. The bytes lie in the
// heap: copy them before allocating.
BindOptions *bind_options_get();
// The index of a type name, compared ignoring case over the whole text; -1 when none.
int bind_type_from_name(const char16_t *name);
// A new default version matrix of the type (8 rows for type 2, 11 otherwise) into *slot,
// which the caller has released or owns empty.
void bind_version_defaults(int type, Word *slot);
// Slot 46 made a 7-slot vector when it is not one; the slot of the record's type given its
// defaults when empty. With show the version dialog would run (none in this build: nothing).
void bind_version_data_edit(uint64_t owner, const BindOptions *options, int show);
// The version dialog's key menu and its commands, over the type that dialog edits
// (bind_version_dialog_type, set when bind_version_data_edit shows it): a new popup menu of
// the type's default keys, commands BIND_VERSION_KEY_FIRST upward, and a last item "Other";
// the key of a command as a new character vector, "Other" for the last item and past it.
constexpr uint32_t BIND_VERSION_KEY_FIRST = 8208;
extern int bind_version_dialog_type;
uint32_t bind_version_keys_menu();  // a QwMenu, 0 when none could be made
Word *bind_version_key_text(uint32_t command);
// After a load: an old single matrix goes to slots 0, 1 and 3 of a new 7-slot vector; a 7-item
// vector stays.
void bind_version_data_upgrade();
// The type chosen for a workspace without stored options: an ActiveXControl or NetType object
// (first in object order) gives 0 or 2, else an OLEServer 4, else 3.
int bind_default_type();

// Builds the file the record describes: 1 success, 0 failure, -1 done with its own messages.
// Rarg, when it holds a value, is the version matrix of this build only; it is cleared.
int bind_run(BindOptions *options);
// The active workspace saved without a name to a private temporary folder, whose file name is
// then in workspace_file (⎕WSID kept): 1, or 0 with the reasons reported with those flags (the
// .NET export's echoed, as the bridge's reports are, so that a console session shows them).
int bind_save_temp_workspace(BindOptions *options, uint32_t report = STATUS_ERROR);
// Removes that file and its folder (none saved: nothing); workspace_file is emptied.
void bind_remove_temp_workspace(BindOptions *options);
int bind_write_native_exe(BindOptions *options, Word *version_root);
int bind_write_standalone_exe(BindOptions *options, Word *version_root);
// The file the executables are copied from: the running program (tests name a stand-in).
extern const char *bind_template_path;

// The IDE's entries (the dialog is binddlg.h's): 1 when a file was made, else 0 (the failures reported).
int bind_interactive(uint64_t owner, int show_dialog);
void bind_quick(uint64_t owner);
// The IDE's commands of the builder: 16452, 16455 and 16457 (bind_interactive with the dialog)
// and 16666 (bind_quick), by table; 1 when the command is one of them (the IDE's command
// dispatcher hands them here), else 0 with nothing done.
const int32_t BIND_CMD_ACTIVEX = 16452, BIND_CMD_SERVER = 16455, BIND_CMD_EXE = 16457, BIND_CMD_QUICK = 16666;
int bind_ide_command(uint64_t window, int32_t command);
// The Root's Bind method over the current message: DOMAIN ERROR for an unknown type or a
// failed build.
int bind_method();

// MAXWS of a hosted interpreter: the command line's, else the settings under
// "Software\Quorva\Embedded\<host program>"; the bytes of the value, 0 when none.
size_t embedded_maxws(char16_t *buffer, size_t size);
