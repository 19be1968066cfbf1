// The editor's frame and the services that live beside it: whether the interpreter is hosted,
// the bound flag the ready loop asks for, and the exit routine of a hosted interpreter.
//
// Holds: is_hosted, bound_flag_bit18, lib_exit_hook_install, lib_exit_application; the frame
// (below).
#pragma once

#include <cstdint>

#include "host/window/user.h"
#include "ide/docknode.h"

// The interpreter runs inside another process through its exported interface.
bool is_hosted();
// Bit 18 of the bound flags: close a runtime that returns to immediate execution.
int bound_flag_bit18();
// Sets bits 2, 19 and 20 of the bound flags and makes lib_exit_application the process's exit.
void lib_exit_hook_install();
// Tells the loaded .NET bridge library to exit ("ExitApplication" with 0, when it exports it),
// then ends the process with the code through lib_process_end.
void lib_exit_application(int code);
extern void (*lib_process_end)(int code);  // exit; tests replace it

// ---- The editor frame ----
//
// Edit and trace forms are MDI children of the editor's MDI client: inside the top-level frame
// "Editor" with its own menu, or, docked, the client alone as a pane. The client remembers the
// active child's show state (EditorState, 3 maximised) so that the next first child comes up
// as the last one went.
//
// Holds: edframe_window, edframe_client, edframe_create, edframe_proc, edframe_client_proc,
// edframe_mdi_client, edframe_create_mdiclient, edframe_command, edframe_move_children,
// edframe_active_show_state, edframe_close_if_empty, edframe_activate_child,
// edframe_window_in_frame, edframe_load_menu.

extern QwHwnd edframe_window, edframe_client;
const int32_t EDFRAME_CLIENT_ID = 0x8000, EDFRAME_FIRST_CHILD = 0x6000, EDFRAME_PROP_MENU = 34;
const uint32_t EDFRAME_MENU = 1201, EDFRAME_MENU_EDIT_ONLY = 1211, EDFRAME_WINDOW_POSITION = 3;
// The frame's commands of the MDI children.
const uint32_t EDFRAME_CASCADE = 16584, EDFRAME_TILE_VERTICAL = 16585, EDFRAME_ARRANGE_ICONS = 16586,
               EDFRAME_TILE_HORIZONTAL = 16588;
// The messages of the frame and its client: load the settings, a new frame menu (lParam), the
// frame's menu asked for, whether the client erases (-1) or keeps a 2048-pixel margin.
const uint32_t EDFRAME_MSG_SETTINGS = 5120, EDFRAME_MSG_MENU = 5129, EDFRAME_MSG_FRAME_MENU = 5177,
               EDFRAME_MSG_MARGIN = 5184, EDFRAME_MSG_HIDE = 2210;

// The frame's common dialog subclass (its place kept under "Editor"; no on-top item, rectangle,
// colour, check marks or active-dialog role) and its icons' number (window_set_icons).
const uint32_t EDFRAME_DIALOG_OPTIONS = 119;
const int EDFRAME_ICON = 16;

// A menu resource by name ("#1201"), from the resource library first, then the program; tests
// install stand-ins.
extern QwMenu (*edframe_load_menu)(const char16_t *name);

// The dock kind's create routine: docked (a WS_CHILD style) only the MDI client named "Editor"
// in the parent; else the top-level frame with its menu.
QwHwnd edframe_create(uint32_t dock_id, const DockCreate *c);
int64_t edframe_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
int64_t edframe_client_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
// The editor's MDI client, the frame made through docking first when there is none.
QwHwnd edframe_mdi_client();
QwHwnd edframe_create_mdiclient(QwHwnd parent, const QwRect *r, bool named);
// A command of the frame: 1 when handled.
int edframe_command(uint32_t id);
// Every child form of the source's MDI client moved to the target's, oldest first.
void edframe_move_children(QwHwnd target, QwHwnd source);
int32_t edframe_active_show_state(QwHwnd client, int32_t dflt);
// A frame without children goes (minimised when docked).
void edframe_close_if_empty();
void edframe_activate_child(QwHwnd edit_window);
// Whether the window is the frame or lies inside it (the sweep's predicate).
int edframe_window_in_frame(int32_t hwnd, int id);
