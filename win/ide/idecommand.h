// The development environment's commands: every menu item, pop-up, tool button, accelerator and
// GUI menu item bound to an action arrives at ide_command as a command id. Workspace commands are
// posted to the message loop (message 2264) and run there as system commands
// (ide_run_posted_command, postedcmd.cpp); editing commands go to the current IDE window as
// keyboard commands (ide_editor_command); the rest are carried out here.
//
// Ids that no command takes go to the thread debugger, which does nothing with one it does not
// know.
//
// Routines: ide_command, ide_editor_command, ide_goto_line, ide_post_load, ide_post_copy,
// ide_post_drop, ide_commands_install, ide_commands_remove (idecommand.cpp);
// ide_post_session_command, ide_run_posted_command, ide_posted_name_fits (postedcmd.cpp).
#pragma once

#include <cstdint>
#include <vector>

#include "host/window/user.h"

enum IdeCommandId : int32_t {
    IDE_CMD_WSCLEAR = 16385, IDE_CMD_WSLOAD = 16386, IDE_CMD_WSSAVE = 16387, IDE_CMD_WSSAVEAS = 16388,
    IDE_CMD_WSCOPY = 16389, IDE_CMD_WSDROP = 16390, IDE_CMD_CONTINUE = 16391, IDE_CMD_OFF = 16392,
    IDE_CMD_EXIT = 16394, IDE_CMD_SELOAD = 16397, IDE_CMD_SESAVE = 16398, IDE_CMD_SESAVEAS = 16399,
    IDE_CMD_WSXLOAD = 16400, IDE_CMD_PCOPY = 16403, IDE_CMD_UNDO = 16404, IDE_CMD_REDO = 16405,
    IDE_CMD_CUT = 16406, IDE_CMD_COPY = 16408, IDE_CMD_FIND = 16414, IDE_CMD_REPLACE = 16415,
    IDE_CMD_INTERRUPT = 16427, IDE_CMD_LINE_NUMBERS = 16436, IDE_CMD_EXPLORER = 16441,
    IDE_CMD_CLEAR_TSM = 16444, IDE_CMD_CLOSE_ALL = 16445, IDE_CMD_STATUS = 16446,
    IDE_CMD_AUTO_STATUS = 16447, IDE_CMD_RESET = 16492, IDE_CMD_DEBUGGER = 16494,
    IDE_CMD_STACK = 16495, IDE_CMD_THREADS = 16496, IDE_CMD_TOKEN_POOL = 16497,
    IDE_CMD_TSM_TRACE = 16635, IDE_CMD_TSM_STOP = 16636, IDE_CMD_TSM_MONITOR = 16637,
    IDE_CMD_GOTO_LINE = 16651, IDE_CMD_DISABLE_TRAPS = 16653, IDE_CMD_INIT_FULL_SCRIPT = 16691,
    IDE_CMD_SYNTAX_NOTHING = 16699, IDE_CMD_SYNTAX_XML = 16702, IDE_CMD_DISABLE_TRAPS_SUSP = 16707,
    IDE_CMD_OFF_AT_EXIT = 2207, IDE_CMD_TOOLS_SHOW = 16401, IDE_CMD_CLOSE_APP_DOMAIN = 16665,
    IDE_CMD_OBJ_STOP = 16670, IDE_CMD_OPEN_LINK = 16692, IDE_CMD_COPY_LINK = 16693,
    IDE_CMD_EDIT_TEXT_FILE = 16710, IDE_CMD_ABOUT = 17385,
};
// The editor type that opens a source file (the path in place of a name).
const int IDE_EDIT_SOURCE_FILE = 8192;

// Carries the command out for the window (the session's, an editor's or a trace form's text
// window); from_main is 1 for the main window's WM_COMMAND and the session's menu bar. 1 when
// handled, 0 when the id is the index of a live GUI object (the GUI handles it then). No APL
// error escapes but what a command raises on purpose (a workspace command's unwinding).
int ide_command(uint64_t window, int32_t id, int from_main);
// An editing command handed to the current IDE window as its keyboard command, and the other
// window commands (options, syntax, exposure, the initial-full-script toggle); always 1.
int ide_editor_command(uint64_t window, int32_t id);
// The keyboard command of an editing command id; 0 for none.
int32_t ide_editor_command_code(int32_t id);
// Go to Line: the number prompt "&Line Number (0 - n):"; on OK the cursor goes to
// min(number, n).
void ide_goto_line(uint64_t window);
// The workspace file dialog in Load (XLoad), Copy (PCopy) or Drop mode; a chosen name is posted
// with the mode the dialog answered.
void ide_post_load(int xload);
void ide_post_copy(int pcopy);
void ide_post_drop();
// At the environment's start: GUI items bound to actions reach ide_command, GUI menus get the
// menu state, the editor's search box hooks the tool bar; removed again when it ends.
void ide_commands_install();
void ide_commands_remove();

// The file dialog's modes, by the command each serves; the dialog answers the mode chosen (its
// check box may turn Load into XLoad and Copy into PCopy), 0 when nothing was chosen.
enum IdeFileMode : int32_t {
    IDE_FILE_LOAD = 16386, IDE_FILE_XLOAD = 16400, IDE_FILE_COPY = 16389, IDE_FILE_PCOPY = 16403,
    IDE_FILE_DROP = 16390, IDE_FILE_SAVE_WS = 16388, IDE_FILE_LOAD_SESSION = 16397,
    IDE_FILE_SAVE_SESSION = 16399, IDE_FILE_LOG_OPEN = 16485, IDE_FILE_LOG_SAVE = 16487,
    IDE_FILE_SOURCE_OPEN = 16696, IDE_FILE_SOURCE_SAVE = 16698,
};
const int IDE_FILE_NAME_MAX = 260;  // the shared file-name buffer, its terminator included
// The file dialog of the development environment (ide_choose_file_dialog of filedlg.h): fills
// name (IDE_FILE_NAME_MAX characters with the terminator, an absolute path) and sets *ticked
// from the Save dialog's clear-flags box. Tests put a routine of their own.
extern int32_t (*ide_choose_file)(int32_t mode, char32_t *name, bool *ticked);
// The exposure of properties: bit 1 the session object's, 2 the Root's, 4 the GUI objects'
// (ide_expose_gui, kept here); a toggle flips one bit.
int32_t ide_expose_flags();
void ide_expose_toggle(int32_t bit);
extern int32_t ide_expose_gui;
// The ids of requests that no tool takes yet (the Trace/Stop/Monitor column's results), in the
// order asked.
extern std::vector<int32_t> ide_command_requests;
// Whether a printing job runs (the printing code sets it).
extern int ide_printing;

// ---- Posted commands (postedcmd.cpp) ----

const uint32_t IDE_MSG_POSTED_COMMAND = 2264;
// Posts message 2264 to the main window (the caller's queue when there is none) with the id and a
// heap copy of the name (none: lparam 0).
void ide_post_session_command(int32_t id, const char32_t *name);
// The message loop's message 2264: the name (a block posted with it, freed here) is dropped when
// it does not fit (ide_posted_name_fits); the command runs as its system command.
void ide_run_posted_command(int32_t id, char32_t *block);
// After a session file's load or save (reported through ide_report_ws_failure): the quiet
// unwinding to the main loop; tests put a routine that returns.
extern void (*ide_posted_unwind)();
// A name reaches a command line only with fewer than 260 characters and no double quote,
// carriage return or line feed (it could change the command).
bool ide_posted_name_fits(const char32_t *name);
