// The window manager's key loop: reads key codes (PF-key playback first, then the keyboard
// queue or the terminal) and hands them to the current window's command operation; moves between
// windows (JP, TB, BT), toggles line numbers (LN) and insert mode (IN), opens the Find and
// Replace dialogs (SC, RP), plays function keys, and runs the codes addressed to one window
// (-87027, sent by the remote IDE and the tool bars). The waiting ⎕ED runs it until its editors
// are closed.
//
// Routines: jwm_key_loop (PF-key playback, JP, LN, IN, TB/BT, SC/RP, F1, codes addressed to one
// window through jwm_exec_on_id, where a tracer's thread is made current and BK/FD move the
// innermost frame's line; EOF INTERRUPT at the input's end; a terminal session's keypad-on string
// first; the session's reader runs it), jwm_toggle_line_numbers, ide_enable_all_windows. Measured
// by bench/keyloop_bench.cpp: 10⁵ keys through the loop against jedit_type_char.
#pragma once

#include <cstdint>

#include "memory/ws.h"

// Key codes the loop itself acts on.
enum KeyLoopCode : int32_t {
    KL_BT = -6, KL_TB = -5, KL_ER = -4, KL_EP = -7, KL_IN = -23, KL_FD = -34, KL_BK = -35,
    KL_SC = -37, KL_RP = -38, KL_TC = -44, KL_FX = -51, KL_LN = -52, KL_JP = -55, KL_BH = -82,
    KL_RM = -87, KL_F1 = -257,
    KL_TO_WINDOW = -87027,  // the next two codes: a window id (-1 the session) and a command
    KL_CLOSED = -87021,     // the input was closed: the loop answers -1
};
// The command id of the Line Numbers menu item and tool button.
const int32_t JWM_LINE_NUMBERS_COMMAND = 16436;

// Runs until a command's result has bit 0 set; answers the value the loop ends with (the ending
// command's result; 0 when a window addressed by -87027 ended it, -1 for a closed input). Code 0
// (the input's end) is EOF INTERRUPT. An error inside a command comes back to the loop, which
// goes on; an error while reading keys leaves it.
int jwm_key_loop();
// The command code on the window of id (-87027): 1 ends the key loop. A window busy with an
// earlier code answers 0 and runs nothing; a tracer's thread is made the running one first. FX fixes (and tells the remote IDE the outcome), EP
// fixes and closes an editor, TC sets the trace flag (TC and ER sent to a tracer ask for its single step, trace_step_ask), BK and FD move the innermost frame's line
// (0 past either end of the function's lines) and show it in its tracer, ER ends the loop; anything else runs through the window's command (RM and BH then end it).
int jwm_exec_on_id(int id, int code, Word *out);
// Line numbers (gutter column 2) toggled for the kind of the current window and every window
// redrawn: 1 when they are shown now.
int jwm_toggle_line_numbers();

// Set when the key loop ended with TC (trace the next line), cleared by jwm_exec_on_id.
extern int32_t jwm_trace_flag;
// Above 0 while the key loop waits for a key (window procedures run in that wait while the
// interpreter is idle).
extern int32_t jwm_key_waits;
// Set by a routine that has placed the caret itself: the loop's end skips placing it (once).
extern int32_t jwm_skip_caret;

// What the loop uses of its neighbours; each may be replaced by tests.
// The next key code when no PF key plays: the keyboard queue in the GUI, the terminal's
// translate table in a terminal session.
extern int32_t (*jwm_key_source)();
// The session's read start: bit 0 when an input line is complete already (its value in *out);
// null answers no line.
extern int (*jwm_read_start_hook)(Word *out);
// The Find (0) or Replace (1) dialog for the current window; null: none.
extern void (*jwm_find_dialog_hook)(int replace);
// Context help on the name under the cursor (F1 without a definition); null: none.
extern void (*jwm_context_help_hook)();
// ReplySaveChanges to the remote IDE (id, 1 when the fix succeeded); null: none.
extern void (*jwm_reply_save_hook)(int id, int ok);
// The checked state of a command in every GUI object's menus and tool bars.
extern void (*jwm_command_checked_hook)(int32_t command, int32_t checked);

// While an editor system function waits: the IDE's windows, forms and dialogs of the thread
// disabled (mode 0; the waited-for editors' windows stay enabled, and so do the dialogs that
// answer IDE_MSG_OWN_DIALOG) or those enabled again (mode 1).
void ide_enable_all_windows(int mode);
// Asked of a dialog: a nonzero answer says it is one of the environment's own (Find/Replace),
// which stays usable while the environment is disabled around a wait.
const uint32_t IDE_MSG_OWN_DIALOG = 2217;
