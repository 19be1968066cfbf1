// The tip window: an object's Tip shown near the mouse in the window of the TipField its TipObj
// (or an ancestor's) names. The window is a plain pop-up of the class "QuorvaTip" made with the
// TipField (gui_create_tip_field); this module places, sizes, shows and hides it, paints its
// text in the TipField's font and colours, and passes clicks on it through to the window
// underneath (tips.cpp).
//
// The tip text is word 11 of the TipField's block: a 16-bit character vector ending with a NUL
// that its shape counts (a vector of the NUL alone: no text).
//
// Routines: tip_show, tip_field_of, tip_forward, tip_is_tip_window, tip_wndproc (the class's
// procedure); the framework's gui_show_tip and gui_hide_shown_tip in their least forms. No hover
// timer shows a tip yet: the controls' common procedure will call gui_show_tip.
#pragma once

#include <cstdint>

#include "host/window/user.h"
#include "memory/ws.h"

const int GC_TIPFIELD = 39;
const int TIP_TEXT_WORD = 11;            // the TipField's block word that holds the text
const uint32_t WM_TIP_CHANGED = 2230;    // to an object's window: its Tip changed (lParam the Tip)

// The window the tip belongs to (WM_USER sets it, WM_USER + 1 reads it) and the tip window on
// show (0 when none), both process-wide.
extern QwHwnd tip_owner_window, tip_shown_window;

// show 0: hides the TipField's window when it is visible. show 1: measures the text in the
// TipField's font, places the window below the cursor (above it near the work area's bottom),
// tells it its owner and shows it topmost without activation. Nonzero when shown; an empty text
// shows nothing.
int tip_show(Word tipfield, int show, QwHwnd owner);
// The TipField named by the TipObj of the object or its nearest ancestor with one, or 0 (also
// when that TipObj names anything but a TipField).
Word tip_field_of(Word index);
// Sends the object's window message 2230 with the object's Tip as lParam, when it has a window.
void tip_forward(Word index);
// Whether the window is of the tip class.
bool tip_is_tip_window(QwHwnd window);
int64_t tip_wndproc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);

// The framework's tip routine: the shown tip hidden; when the object has a Tip and a TipField,
// the Tip becomes the TipField's text and the tip is shown for window.
void gui_show_tip(QwHwnd window, Word index);
// Hides the tip on show, if any.
void gui_hide_shown_tip();
