// The ButtonEdit object: a window of the class "QuorvaButtonEdit" holding an edit field (id 2)
// and a button (id 1) at its right (left with Align Left): a one-button tool bar when visual
// styles are on under 6.1 or later, else a BUTTON with BS_ICON. A click on the button, or
// Alt+Down in the field, raises DropDown; the field's keys and mouse are the ButtonEdit's.
#pragma once

#include <cstdint>

#include "gui/guiobj.h"
#include "gui/props/apply.h"
#include "gui/props/getter.h"
#include "host/window/user.h"
#include "memory/ws.h"

// The ButtonEdit's ImageIndex (from 0) in its record's tail.
const int GREC_BTNEDIT_IMAGE = GREC_TAIL + 28;

// The window procedure of "QuorvaButtonEdit" and the subclasses of its two children.
int64_t btnedit_wndproc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
int64_t btnedit_edit_subclass(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
int64_t btnedit_button_subclass(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
// Places the two children in the client area.
void btnedit_layout(Word index);
// The button's image (ImageIndex; below 0 counts as 0).
void btnedit_set_image(Word index, int32_t image);
// ImageListObj's four lists (normal, hot, disabled, pressed) to the button, then the layout and
// the image again.
void btnedit_apply_image_lists(Word index);
// ImageIndex's rows of the getter and the applier (a ButtonEdit's; refused for other classes).
void btnedit_getter_rows(GetterBranch *table);
void btnedit_apply_rows(GuiApplyBranch *table);
