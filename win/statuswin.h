// The Status window: the development environment's log of reports for the developer, a tool
// window of class QuorvaOutput holding a read-only rich-edit pane (id 100) into which
// status_append writes each report in the colour of its class. It is made only where the
// resource library is there (its "StatusMenu" found) and no quiet runtime holds; otherwise the
// reports take only their other routes (status.h).
//
// Routines: status_create (none without the resource library's "StatusMenu" or in a quiet
// runtime); status_wndproc (the dialog subclass "Status", pane 100 of class RichEdit20W in the IDE
// font and the floating window's Close button, the context menu "StatusMenu" and its commands,
// message 5139 moving the pane to a new frame); status_layout; status_window_append (steps 1 and 2
// of status_append: the dock shown while ShowStatusOnError is on, the text in its class colour);
// status_clear, status_line_count, status_text_width.
#pragma once

#include <cstdint>

#include "host/window/user.h"
#include "ide/docknode.h"

// The Status dock's id with the docking manager, and the controls of the window.
const uint32_t STATUS_DOCK_ID = 0x80000004u;
const int32_t STATUS_PANE_ID = 100, STATUS_CLOSE_ID = 2;
// The session commands "[Status]" (the window's own) and "[AutoStatus]" (ShowStatusOnError).
const int32_t STATUS_COMMAND = 16446, STATUS_AUTO_COMMAND = 16447;
// The commands of the context menu (the second popup of the menu "StatusMenu").
enum StatusMenuCommand : int32_t {
    STATUS_CMD_CLOSE = 2, STATUS_CMD_CLEAR_ALL = 3, STATUS_CMD_CLEAR_SELECTION = 4,
    STATUS_CMD_COPY = 8, STATUS_CMD_SELECT_ALL = 16, STATUS_CMD_SHOW_ON_ERROR = 32,
};
// The docking manager's private messages the window answers or sends: the pane moves to a new
// frame (wParam the old window, lParam the new), refresh, prepare a context menu (wParam the
// popup), drop the frame's menu (wParam the replacement, 0 none; 2221 as the GUI's frames).
const uint32_t WM_DOCK_MOVE_CLIENT = 5139, WM_DOCK_REFRESH = 5192, WM_DOCK_PREPARE_MENU = 5155,
               WM_DOCK_DROP_MENU = 2221;


// The Status window while it exists, else 0.
extern QwHwnd status_window;

// The resource library's menu by name (a new menu the caller destroys; 0 without the library):
// res_library_menu (controls/pictures/resources.h); tests install stand-ins.
extern QwMenu (*resource_library_menu)(const char16_t *name);

// The create routine of the Status dock: 0 without the resource library or in a quiet
// runtime, else a window of the instance-unique QuorvaOutput class titled "Status" with the
// position's style plus WS_CLIPCHILDREN, at its place, a child of its parent.
QwHwnd status_create(uint32_t dock_id, const DockCreate *pos);
int64_t status_wndproc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
// Places the pane (and, floating, the Close button) in the window's client area.
void status_layout(QwHwnd h);

// Steps 1 and 2 of status_append: shows the Status dock first while ShowStatusOnError is on and
// no window exists, then appends the text to the pane in the colour of the flags' class,
// scrolled down a line and repainted. Nothing from a thread other than the interpreter's.
void status_window_append(const char16_t *text, uint32_t flags);

// Empties the pane (whole nonzero) or deletes its selection; with confirm nonzero only after
// "Clear Current Contents?" or "Clear Current Selection?" is answered Yes. Nothing without the
// window or its pane.
void status_clear(int confirm, int whole);

// The pane's number of lines (EM_GETLINECOUNT), -1 without the window or its pane: the result
// of the SessionStatus methods AddText and AddLine.
int64_t status_line_count();
