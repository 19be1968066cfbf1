// The Debugger window and the thread in focus: the Debugger holds the tracer, whose trace forms
// (one per APL thread) sit behind a row of thread tabs; the debugger's focus thread is the
// selected tab's, and threads_focus_thread brings the Debugger, the SIstack tree and the Threads
// list in line with it. A dock kind: docking makes it through debugger_create.
//
// Holds: debugger_window, debugger_create, debugger_proc, tracer_proc, tracer_tab_proc,
// tracer_layout_forms, tracer_form_thread, tracer_raise_window, tracer_other_tab_selected,
// debugger_close_if_empty, debugger_tracer_container, debugger_show_sistack,
// debugger_show_threads, debugger_show_tpool, debugger_menu_state, debugger_offer_menu, debugger_on_event,
// debugger_focus_thread (threads_focus_thread's work); the focus thread (thread_focus_set,
// thread_focus_switch).
#pragma once

#include <cstdint>

#include "host/window/user.h"
#include "ide/docknode.h"

extern QwHwnd debugger_window;
// A trace form's menu changed (TRACE_MENU_CHANGED, through the tracer): the Debugger's menu
// ("DebuggerMenu", loaded by debugger_load_menu) offered to its docking frame (DOCK_MSG_MENU),
// set on the Debugger when the frame does not take it.
void debugger_offer_menu(QwHwnd debugger);
extern QwMenu (*debugger_load_menu)(const char16_t *name);
extern QwMenu debugger_menu;
const int32_t DEBUGGER_TRACER_ID = 1000, TRACER_TABS_ID = 100, TRACER_HOST_ID = 666;
// DEBUGGER_REFRESH: lParam bits 1 the Threads list, 2 the SIstack tree.
const uint32_t DEBUGGER_REFRESH = 2244;
const int32_t DEBUGGER_REFRESH_THREADS = 1, DEBUGGER_REFRESH_SISTACK = 2, DEBUGGER_REFRESH_ALL = 7;
// The common dialog subclass of the debugger's windows: no on-top item, rectangle, colour, check
// marks or active-dialog role.
const uint32_t DEBUGGER_DIALOG_OPTIONS = 119;
// The windows' icons by number (window_set_icons, ide/classes.h).
const int DEBUGGER_ICON = 24, SISTACK_ICON = 22, THREADS_ICON = 21, TPOOL_ICON = 23;
// What the debugger's hosts accept.
const uint32_t DEBUGGER_ACCEPTS = 0x80000512u, DEBUGGER_SISTACK_ACCEPTS = 0x80000010u,
               DEBUGGER_THREADS_ACCEPTS = 0x80000412u;
// The menu's commands of the debugger's windows.
const uint32_t IDE_CMD_SHOW_DEBUGGER = 16494, IDE_CMD_SHOW_SISTACK = 16495, IDE_CMD_SHOW_THREADS = 16496,
               IDE_CMD_SHOW_TPOOL = 16497;

// The debugger's focus thread (-1: none chosen); the running thread the remote IDE was last
// told of (the session's thread 0 at first).
extern int32_t debugger_focus;
extern uint32_t debugger_remote_focus;
// Makes the thread the focus; with Threads\Flags' pause rule the thread that had the focus is
// paused and the new one resumed.
void thread_focus_set(int32_t number);
// Makes the thread the focus: nonzero when it exists. The Threads list is refreshed either way.
int thread_focus_switch(int32_t number);

// The window (class "QuorvaDebugger", caption "Debugger") with its tracer; single-trace mode
// comes on unless ClassicMode is. 0 when the class or the window cannot be made.
QwHwnd debugger_create(uint32_t dock_id, const DockCreate *c);
int64_t debugger_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
int64_t tracer_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
// The tracer of the Debugger, 0 without one.
QwHwnd debugger_tracer();
// The tracer's tab control, 0 without one.
QwHwnd debugger_tabs();
// Every form of the tracer sized to the display area.
void tracer_layout_forms(QwHwnd tracer);
// The APL thread a trace form belongs to.
uint32_t tracer_form_thread(QwHwnd form);
// The form of a thread in the tracer (0: none).
QwHwnd tracer_thread_form(uint32_t number);

// The window's form on top, focused and repainted.
void tracer_raise_window(QwHwnd window);
// Whether the window lies inside the Debugger while another thread's tab is selected.
bool tracer_other_tab_selected(QwHwnd window);
// A Debugger whose tracer holds no form goes (floating) or is minimised (docked).
void debugger_close_if_empty();
// The parent for trace forms: the Debugger's tracer (shown first when show asks and there is
// none), 0 in ClassicMode.
QwHwnd debugger_tracer_container(int show);
void debugger_show_sistack();
void debugger_show_threads();
void debugger_show_tpool();
// The checks and greying of a debugger menu (a real menu, or a GUI menu object's index).
void debugger_menu_state(int32_t gui_menu, QwMenu menu);
// The life-cycle handler: every ready brings the windows in line.
void debugger_on_event(int event);
// threads_focus_thread's work (installed as its hook).
void debugger_focus_thread(int32_t mask);
