// The Threads window: every APL thread in one report list, in thread-number order, with its
// location, state, run flag and the tokens it waits for; its commands pause, resume, interrupt
// and trace the selected thread. A dock kind: docking makes it through threads_create.
//
// Holds: threads_window, threads_create, threads_proc, threads_refresh, threads_update_row,
// threads_command, threads_save_flags, threads_selected.
#pragma once

#include <cstdint>

#include "host/window/user.h"
#include "ide/docknode.h"

extern QwHwnd threads_window;
const int32_t THREADS_LIST_ID = 1001;
const int THREADS_COLUMNS = 5;

// Threads\Flags: refresh the list at every thread switch; moving the debugger's focus pauses the
// thread that had it.
const int32_t THREADS_FLAG_REFRESH = 0x2, THREADS_FLAG_PAUSE_FOCUS = 0x4;

// The commands of the list and its popup menu.
enum ThreadsCommand {
    TC_PAUSE = 256, TC_TRACE = 257, TC_PAUSE_ALL = 258, TC_RESUME_ALL = 259, TC_REFRESH = 260,
    TC_INTERRUPT = 261, TC_AUTO_REFRESH = 262, TC_PAUSE_ON_FOCUS = 263, TC_SELECTED = 264,
    TC_CONTINUE_ALL = 265, TC_HOLD_FLAG = 266,
};

// The window (class "QuorvaThreads", caption "Threads"), filled from the thread table; 0 when
// the class or the window cannot be made.
QwHwnd threads_create(uint32_t dock_id, const DockCreate *c);
int64_t threads_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
// Every thread's row brought up to date (rows of threads that are gone removed); nothing
// without the window.
void threads_refresh();
// The row of the running thread, found by its thread number or inserted at its place.
void threads_update_row(QwHwnd list, const char16_t *location);
// A command for a thread (-1 counts as 0): 1 when handled.
int threads_command(int32_t command, int32_t thread);
// Threads\Flags written as "%i" (not when settings may not be written).
void threads_save_flags();
// The selected row's thread, -1 when none (or no window).
int32_t threads_selected();
