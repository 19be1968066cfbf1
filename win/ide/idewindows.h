// The IDE windows' services other parts call: showing a window without activating it, and
// bringing the Threads debugger in line with the thread in focus.
//
// Routines: ide_show_window (a hidden IDE window shown without activation, the session window left
// alone, a tracer with the other hidden stack windows; then focused and the Find/Replace buttons
// refreshed), threads_focus_thread (through threads_debugger_hook: the debugger's windows).
#pragma once

#include <cstdint>

// Sent to the IDE's windows after a font change: wParam the APL font, lParam the interface font.
const uint32_t IDE_FONT_CHANGED = 2220;

// Shows a hidden IDE window without activating it (the session window is left alone), with
// every other hidden stack window when it is a tracer, then gives it the focus and refreshes the
// Find/Replace dialog's buttons.
void ide_show_window(uint32_t window);

// Brings the debugger windows in line with the thread in focus (mask: 1 the Threads list, 2 the
// SIstack tree) through the hook, debugger_focus_thread (tests install their own).
void threads_focus_thread(int32_t mask);
extern void (*threads_debugger_hook)(int32_t mask);
