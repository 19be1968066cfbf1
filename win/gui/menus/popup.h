// Popup menus, measuring and drawing owner-drawn items and buttons, and drops: a Menu object
// shown as a popup menu at its Posn or at the pointer, the command chosen arriving at the Root as
// WM_COMMAND; WM_MEASUREITEM and WM_DRAWITEM of menus and buttons; files dropped on a window
// (WM_DROPFILES) and objects dropped through a mapping raising DropFiles and DropObjects on the
// object under the drop point.
//
// Routines: gui_popup_menu (with the session's preview_popup), popup_track_command, gui_measure_item, gui_draw_item,
// gui_accepts_drop_files, gui_drop_objects_action, gui_child_at_point, gui_drop_files,
// gui_drop_mapped.
#pragma once

#include <cstdint>

#include "host/system/filemap.h"
#include "host/system/shell.h"
#include "host/window/classes.h"
#include "memory/ws.h"

// The message of an object drop: lParam the mapping handle.
const uint32_t GUI_MSG_DROP_OBJECTS = 2204;
// The least view a drop of objects may have: the point lies at bytes 12 to 19.
const size_t GUI_DROP_VIEW_BYTES = 20;

// Shows the Menu object as a popup menu and handles what its choice queued; the pump's answer
// (0 when nothing was queued).
int32_t gui_popup_menu(Word menu);
// The session's preview of a popup Menu that is the current object's own Popup, shown instead of
// it (its answer is gui_popup_menu's); null until the session provides one.
extern int32_t (*preview_popup)(Word menu);
// Shows the menu at the pointer for the window and answers the command chosen (0: dismissed).
int64_t popup_track_command(QwHwnd window, QwMenu menu);
// WM_MEASUREITEM of a menu item (item data: its object index); 1.
int gui_measure_item(QwHwnd window, QwMeasureItem *m);
// WM_DRAWITEM of a menu item or a Button; 1 when drawn.
int gui_draw_item(const QwDrawItem *d);
// Whether the object takes dropped files (AcceptFiles and a DropFiles action).
bool gui_accepts_drop_files(Word index);
// The object's action for DropObjects; 0 for none.
int gui_drop_objects_action(Word index);
// The topmost visible child of index under a client point of its window that the filter takes
// (a drawn object or a TabBtn by its region, a StatusField or ToolButton by its extent, a window
// by its rectangle); 0 for none.
typedef bool (*GuiDropFilter)(Word index);
Word gui_child_at_point(Word index, QwPoint point, GuiDropFilter filter);
// WM_DROPFILES: DropFiles on the child under the point that takes files, else on the object
// (when it takes them or the point is in no such child); the drop is finished. 1 when raised.
int gui_drop_files(Word index, QwHdrop drop);
// A drop of objects (message 2204): the view of the mapping checked for its size, the point at
// byte 12 in the window's client coordinates, DropObjects on the child with a DropObjects action
// under it, else the object; the view unmapped. 0 when refused.
int gui_drop_mapped(Word index, uint32_t message, QwHwnd window, QwFileMapping mapping);
