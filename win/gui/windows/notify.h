// The common controls' notifications (WM_NOTIFY) turned into GUI events and answered from the
// objects' properties: one table by notification code (NotifyTable). The control's object is
// the object of the notifying window (its identifier when the window has none).
//
// Routines: gui_on_notify; the module state it keeps (the CoolBar whose band is dragged, the
// check bit of the list item last seen changing, the header's one-shot width permission).
#pragma once

#include <cstdint>

#include "host/controls/comctl.h"
#include "memory/util.h"

// Events raised here besides those of the controls' own routines.
const int NOTIFY_EV_DROPDOWN = 45, NOTIFY_EV_SETCOLSIZE = 176, NOTIFY_EV_BEGINEDITLABEL = 300,
          NOTIFY_EV_ENDEDITLABEL = 301, NOTIFY_EV_EXPANDING = 302, NOTIFY_EV_RETRACTING = 304,
          NOTIFY_EV_COLUMNCLICK = 320, NOTIFY_EV_COLUMNDBLCLICK = 321, NOTIFY_EV_GETTIPTEXT = 325,
          NOTIFY_EV_PROTECTED = 470;
// The characters of a Tip that a tool tip is given.
const int32_t NOTIFY_TIP_CHARS = 79;
// The answer that leaves the notification to the window's default processing.
const int64_t NOTIFY_NOT_HANDLED = -1;

// A notification reaching the window of object index (0: answers 0): the answer of its row,
// NOTIFY_NOT_HANDLED for a code without one.
int64_t gui_on_notify(Word index, QwHwnd window, uint64_t id, QwNmhdr *hdr);
// The CoolBar whose band is being dragged (0: none).
extern Word notify_dragged_coolbar;
