// The dialog that lists the GUI objects a workspace load could not rebuild ("RebuildErr"):
// a label, the read-only text of the objects and Close, resizable, its place and size kept
// under "Rebuild Errors".
//
// Routines: rebuild_errors_show (the dialog from an in-memory template; the event-log line "Load
// failed to rebuild objects", category 2, 0x40000008; 2 without a dialog while pop-ups are
// disabled), rebuild_errors_proc (subclass "Rebuild Errors" flags 41, the caption, the layout kept
// on WM_SIZE: label, text and Close 5 pixels from the corner).
#pragma once

#include <cstdint>
#include <vector>

#include "host/window/user.h"

enum RebuildDialogItem : int32_t { REBUILD_ITEM_CLOSE = 2, REBUILD_ITEM_LABEL = 100, REBUILD_ITEM_TEXT = 101 };
const uint32_t REBUILD_EVENT_ID = 0x40000008;
const int REBUILD_EVENT_CATEGORY = 2;

// Writes "Load failed to rebuild objects" to the event log when its level is above 0; then
// answers 2 without a dialog when pop-ups are disabled, else shows the dialog (no owner) with
// the text and answers its result (1 for Close, 0 when closed).
int64_t rebuild_errors_show(const char16_t *text);
int64_t rebuild_errors_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
const std::vector<uint16_t> &rebuild_errors_template();
