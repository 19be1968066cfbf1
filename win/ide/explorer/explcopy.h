// The workspace explorer's one engine that copies, moves and renames objects, with its dialogs:
// the TARGET prompt for a namespace name and the CONFIRM dialog before an object is replaced.
//
// Plan of one copy (explorer_copy_object): refuse a copy onto itself or into itself; enter the
// guard and the error trap; check that the GUI objects of a namespace may live under the new
// parent; ask before replacing; park the target's value, class and edit-window id in a root so
// that an error puts them back; copy (a namespace through ⎕OR and ⎕NS, an object into another
// parent through ⎕NS, a rename within one parent by sharing the value under the new symbol); give
// a copied function its own value named in its new space; expunge the source of a move; close an
// edit window the replaced target had. A batch stops at a result of 2.
//
// Name lists: 16-bit full names, each followed by a NUL, the list ended by a second NUL.
//
// Routines: explorer_copy_object, explorer_copy_names, explorer_copy_selected,
// explorer_target_dialog, explorer_confirm_replace (the CONFIRM dialog of com/confirm.h),
// explorer_check_parent_type, gui_can_contain, explorer_fix_copied.
#pragma once

#include <cstdint>
#include <vector>

#include "host/draw/gdi.h"
#include "host/window/user.h"
#include "com/confirm.h"
#include "ide/explorer/explguard.h"

// Results of explorer_copy_object; any other value: skipped after the CONFIRM dialog.
enum ExplorerCopyResult : int32_t {
    EXPLORER_COPY_NOT_DONE = 0, EXPLORER_COPY_DONE = 1, EXPLORER_COPY_ERROR = 2,
    EXPLORER_COPY_DONE_ALL = 3,
};
int32_t explorer_copy_object(const char16_t *source, const char16_t *target, int confirm, int move,
                             int scope);
// Copies (move 0) or moves every name of the list into the namespace; 0 when a copy ended with an
// error, else 1.
int explorer_copy_names(const char16_t *names, const char16_t *target_ns, int move, int scope);
// Copy (14) and Move (13) of the selected names of a list view: asks for the namespace; -1 when
// the answer is no namespace, 0 when nothing is selected or the dialog was cancelled.
int explorer_copy_selected(QwHwnd list, int move, int scope);
// The TARGET prompt (APL keys, everything selected) with buffer (EXPLORER_NAME_MAX characters)
// as its first text; on OK an answer not beginning with "#" or "⎕" is made base "." answer.
int explorer_target_dialog(QwHwnd owner, const char16_t *caption, const char16_t *prompt,
                           const char16_t *base, char16_t *buffer);
// The CONFIRM dialog about replacing target with source (null: no source summary); its answer.
int32_t explorer_confirm_replace(QwHwnd owner, const char16_t *target, const char16_t *source);
// Whether source may be placed under target's parent (gui_can_contain); after the "Copy Error"
// box, 0.
int explorer_check_parent_type(const char16_t *target, const char16_t *source);
// 1 when the object named source may be placed under the namespace named parent: anything but a
// namespace always; a namespace when each GUI object in it (through plain child namespaces, at
// most 256 levels down) may be a child of the parent's GUI object (the Root when it has none).
int gui_can_contain(const char16_t *parent, const char16_t *source);
// The symbol's value after a copy: a defined function or dfn gets its own value naming the
// current space's symbols; a namespace records the symbol as its naming symbol.
void explorer_fix_copied(Word *symbol);

// The frame's refresh after a batch (the explorer tree, its status and an open Find Objects
// search); null while no frame is open.
extern void (*explorer_after_batch_hook)();
