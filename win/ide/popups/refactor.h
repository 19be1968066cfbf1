// The refactoring tool of the script editor: skeletons of new members named after the current
// name (member_template, editor/outlinenav.h) placed where the class outline puts them, and
// "Refactor as Method", which turns the selected lines into a new method: the names the lines
// use get roles (local, global, result, left or right argument), a header and a call line are
// built from the roles, and the selection is replaced by the call line while the method goes
// where the outline puts methods. The class selector is a small window holding a workspace
// tree.
//
// Routines: RefactorName, RefactorState; refactor_scan, refactor_header, refactor_call_line,
// refactor_prepare, refactor_rename_lines, refactor_wrap_function, refactor_role_text,
// refactor_set_role, refactor_regen_header (the name table and what is built from it);
// refactor_command, refactor_menu_state, refactor_as_method, class_selector_show.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/window/dlgtemplate.h"
#include "host/window/user.h"
#include "memory/ws.h"

// The editor's "&Refactor" commands.
const int32_t REFACTOR_ADD_FIELD = 16674, REFACTOR_ADD_PROPERTY = 16675, REFACTOR_ADD_METHOD = 16676,
              REFACTOR_CLASS_SELECTOR = 16677;
// Roles of a name: one bit each (0 not decided).
enum RefactorRole : int32_t {
    RR_UNKNOWN = 0, RR_LOCAL = 1, RR_GLOBAL = 2, RR_RESULT = 4, RR_LEFT = 8, RR_RIGHT = 16, RR_FUNCTION = 32
};
const int REFACTOR_NAMES_MAX = 128;      // the name table's entries
const size_t REFACTOR_TEXT_MAX = 1024;   // the header's and the call line's characters

struct RefactorName {
    int32_t line;    // 1-based within the lines scanned
    int32_t offset;  // character offset in that line
    int32_t length;
    int32_t role;
};

struct RefactorState {
    std::vector<RefactorName> names;
    // The selected lines; after refactor_prepare the new function's: its header first.
    std::vector<std::u32string> lines;
    std::vector<std::u32string> function;  // as generated (renames applied)
    std::vector<std::u32string> old_names, new_names;  // the renames, one row per name
    std::u32string call_line;
    // The scan: the line being read, the last diamond's offset in it (-1: none), the role
    // given to names found from here on.
    int32_t scan_line, last_diamond, new_role;
};

// The name table from the lines (from line 2 in the second pass, whose line 1 is the header,
// and then the header's function name with role 32). More names than the table holds: LIMIT
// ERROR, the table as it was.
void refactor_scan(RefactorState &s, bool second);
std::u32string refactor_name_text(const RefactorState &s, const RefactorName &n);
// The header: with default_name the function is "get_" and the results' names, else the
// name of role 32. Longer than 1024 characters: LIMIT ERROR.
std::u32string refactor_header(const RefactorState &s, bool default_name);
std::u32string refactor_call_line(const RefactorState &s);
// First pass, the default header put before the lines, second pass; the renames table made.
void refactor_prepare(RefactorState &s, const std::vector<std::u32string> &selected);
// Every name token whose text is an old name becomes that row's new name.
std::vector<std::u32string> refactor_rename_lines(const std::vector<std::u32string> &lines,
                                                  const std::vector<std::u32string> &old_names,
                                                  const std::vector<std::u32string> &new_names);
// "∇" before the first line, a closing "∇" line and an empty line after the last.
std::vector<std::u32string> refactor_wrap_function(const std::vector<std::u32string> &lines);
// "Unknown", "Local", "Global", "Result", "Left Argument", "Right Argument", "Function Name":
// the lowest bit set.
const char16_t *refactor_role_text(int32_t role);
// The Type column changed to item (0 "Unknown" changes nothing): the row's role and the header
// rebuilt (the renames applied).
void refactor_set_role(RefactorState &s, int32_t row, int32_t item);
void refactor_regen_header(RefactorState &s);
// A rename typed in: the lines renamed and the header rebuilt.
void refactor_rename(RefactorState &s, int32_t row, const std::u32string &new_name);

// The "MAPNAMES" dialog's renames grid "RefactorGrid" (its GUI object) while the dialog is open.
Word refactor_dialog_grid(QwHwnd dialog);
// Its preview editor's window id (an editor inside the dialog on the function fixed in a scratch
// space); 0 when none could be opened (the edit control 101 previews then).
int refactor_dialog_preview(QwHwnd dialog);

// The commands 16674-16677 of an editor window; 0 when the command is not one of them.
int refactor_command(QwHwnd editor, int32_t command);
// The "&Refactor" items enabled for the window's current line.
void refactor_menu_state(QwHwnd editor, QwMenu menu);
// The whole "Refactor as Method" operation; whether the script changed.
bool refactor_as_method(QwHwnd editor);
// The "MAPNAMES" dialog of the resource library: the call line (100), the generated function
// (101), OK and Cancel.
QwDlgTemplate refactor_dialog_layout();
// The class selector at the mouse; returns once it has closed.
void class_selector_show(QwHwnd owner);
