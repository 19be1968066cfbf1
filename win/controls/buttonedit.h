// The ButtonEdit object: a window of the class "QuorvaButtonEdit" holding an edit field (id 2)
// and a button (id 1) at its right (left with Align Left): a one-button tool bar when visual
// styles are on under 6.1 or later, else a BUTTON with BS_ICON. A click on the button, or
// Alt+Down in the field, raises DropDown; the field's keys and mouse are the ButtonEdit's.
#pragma once

#include <cstdint>

#include "host/window/user.h"
#include "memory/ws.h"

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
