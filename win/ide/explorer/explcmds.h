// The explorer's commands on the items of its object list: delete, new namespace, go to, open,
// rename after label editing, copy under a new name (a drop on the list), edit, print and
// properties. Each command that changes the workspace runs under the explorer guard and trap and
// copies, moves and renames through the copy engine (explcopy.h); its errors show the explorer
// error box. The list's namespace is the one its container answers to WSM_LOCATION.
//
// Routines: explorer_delete_selected, explorer_new_namespace, explorer_go_to_dialog,
// explorer_open_item, explorer_rename_item, explorer_copy_dialog, explorer_edit_selected,
// explorer_edit_name, explorer_print_selected, explorer_properties_selected; explorer_list_path.
#pragma once

#include <cstdint>
#include <string>

#include "host/controls/comctl.h"
#include "host/window/user.h"

// The namespace path the list shows (its container's answer to WSM_LOCATION).
std::u16string explorer_list_path(QwHwnd list);

// Delete: asks "Are you sure you want to delete these items" ("Delete Items"); Yes expunges the
// selected names. 1 when names were selected and the question answered, 0 otherwise.
int explorer_delete_selected(QwHwnd list, int scope);
// New Namespace: the dotted name asked for ("Get Namespace") made component by component under
// the list's namespace; an existing name, or a variable met on the way, replaced only after
// CONFIRM says so. 1 when something was made.
int explorer_new_namespace(QwHwnd list);
// Go to: the namespace asked for shown in the tree container (0: explorer_show_namespace); any
// other answer "The object %ls either does not exist or is not a namespace". 1 when shown.
int explorer_go_to_dialog(QwHwnd list, QwHwnd tree);
// Open: the first selected item opened with ⎕ED (not in pane mode), a namespace shown in the
// tree; a name gone "The object %ls does not exist.". 1 when something was opened or shown.
int explorer_open_item(QwHwnd list, QwHwnd tree, int pane_mode);
// Rename after label editing: the item's object moved to the new text within the list's
// namespace; an invalid name "%ls is not a valid symbol name". The copy engine's result, or 0.
int explorer_rename_item(QwHwnd list, const QwLvItem *edit, int scope);
// Copy under a new name: for each name of the list (16-bit names, each ended by NUL, then one
// more NUL) the name asked for ("Copy Object", "name for copy:"); Cancel ends the loop. The
// number of copies made.
int explorer_copy_dialog(QwHwnd list, const char16_t *names);
// Edit: an edit window on every selected name that resolves. Always 1.
int explorer_edit_selected(QwHwnd list, int scope);
// An edit window on the name (run inside the guard and an error trap).
void explorer_edit_name(const char16_t *name);
// Print and Properties: the selected names handed to the development tools' printing and to the
// Object Properties sheet (one per name).
void explorer_print_selected(QwHwnd list, int scope);
void explorer_properties_selected(QwHwnd list);

// Where a namespace is shown without a tree container (tests); the printing of names and the
// properties sheet of one name. Null until those windows are there: nothing is done.
extern void (*explorer_show_namespace)(const char16_t *path);
extern void (*explorer_print_names)(QwHwnd window, const char16_t *names);
extern void (*explorer_show_properties)(QwHwnd owner, const char16_t *name);
