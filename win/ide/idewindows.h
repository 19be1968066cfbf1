// The IDE windows' services other parts call: showing a window without activating it, and
// bringing the Threads debugger in line with the thread in focus.
//
// Routines: ide_show_window (its form made the last active top-level window unless it is a child;
// a hidden IDE window shown without activation, the session window left alone, a tracer with the
// other hidden stack windows; then focused when the focus is this thread's, and the Find/Replace
// buttons refreshed), ide_show_normal, ide_show_form_temporarily, ide_window_visible,
// threads_focus_thread (through threads_debugger_hook: the debugger's windows).
#pragma once

#include <cstdint>

#include "host/window/user.h"

// Sent to the IDE's windows after a font change: wParam the APL font, lParam the interface font.
const uint32_t IDE_FONT_CHANGED = 2220;

// Shows a hidden IDE window without activating it (the session window is left alone), with
// every other hidden stack window when it is a tracer, then gives it the focus and refreshes the
// Find/Replace dialog's buttons.
void ide_show_window(uint32_t window);
// The window's form shown normally; answers 1.
int ide_show_normal(QwHwnd window);
// Mode 1: a minimised or hidden form shown for a while without activation, its state remembered
// (window property 67 of the form); mode 0: shown again as remembered (normally when nothing was).
const int32_t WPROP_SHOW_STATE = 67;
const int32_t IDE_SHOWN_HIDDEN = -1, IDE_SHOWN_MINIMISED = 2, IDE_SHOWN_MAXIMISED = 3, IDE_SHOWN_NORMAL = 8;
void ide_show_form_temporarily(QwHwnd window, int mode);
// Whether the row of the window id has a window that exists and is visible.
int ide_window_visible(int id);

// Brings the debugger windows in line with the thread in focus (mask: 1 the Threads list, 2 the
// SIstack tree) through the hook, debugger_focus_thread (tests install their own).
void threads_focus_thread(int32_t mask);
extern void (*threads_debugger_hook)(int32_t mask);
