// Value tips: the value of a name shown as a hidden read-only editor window's rendering. The
// remote IDE asks for a tip's lines with GetValueTip.
//
// Routines: value_tip_build (the name at the position through value_tip_entry, dotted names
// included; system and undefined names and names open in an editor give none; the window's space
// current meanwhile; the tip's lines cut to maxWidth and maxHeight; registers 1-10 saved and every
// error caught); value_tip_open (a hidden editor window with the options 0xAE8, never announced to
// the remote IDE, the watchdog armed for 500 ms meanwhile, the rendering interruptible and a
// watchdog interrupt not outliving the tip); value_tip_close_window (QT with value_tip_closing
// raised, so the IDE is not told); value_tip_columns.
//
// The tips at the mouse in the session and tracers: value_tip_arm (timer 500 at ValueTips\Delay
// while the focus is in the window's top-level window); value_tip_timer (none during a system error
// or a waiting ⎕ED, with a key down, with the focus elsewhere or twice at one pointer position;
// only on the client area of the window under the pointer); value_tip_name_at (the cell through
// sel_metrics, the row's line, the name the cell is on); value_tip_show (the row's thread in front
// while the tip opens; capture and value_tip_source_proc on the source window, the frame at the
// mouse, fitted to the screen and above the point near the bottom; the keyboard hook; the pump
// until it closes; everything put back however the loop ends); value_tip_close (the frame hidden,
// QT quietly). The tip's colour scheme waits on the colour schemes.
#pragma once

#include <cstdint>

#include "host/window/user.h"
#include "memory/ws.h"

// The editor's open options of a tip window (bit 0x40: never announced to the remote IDE).
const uint32_t VALUE_TIP_OPEN_OPTIONS = 0xAE8;

// Non-zero while a tip window is being closed: the remote IDE is not told of the close.
extern int32_t value_tip_closing;

// Opens the tip window of the name entry (uncounted): its window id, 0 on any failure.
int value_tip_open(Word *entry);
// Quits the tip window of id (QT), when a row has it.
void value_tip_close_window(int id);
// The columns of the entry's name in the line near pos: startCol and endCol set at the first
// match searching from pos minus the name's length; unchanged when the name is not there.
void value_tip_columns(Word *entry, const char32_t *line, int32_t count, int32_t pos,
                       int32_t *start, int32_t *end);
// The tip of the name at pos in the line (a character vector in *slot) for window id: 1 with
// the tip's lines in *slot (at most max_height lines of at most max_width characters; -1 no
// limit) and the name's class and columns; 0 when there is no tip (the slot then as it was).
int value_tip_build(Word *slot, int id, int32_t pos, int32_t max_width, int32_t max_height,
                    int32_t *cls, int32_t *start, int32_t *end);

// ---- Tips at the mouse in the session and in tracers ----

// The value-tip timer's id on the armed window.
const uint64_t VALUE_TIP_TIMER = 500;
// Sent to the source window as a tip shows: hides its autocomplete list.
const uint32_t VALUE_TIP_HIDE_AUTOCOMPLETE = 9219;
// The session's key command message: closes a shown tip like a key.
const uint32_t VALUE_TIP_KEY_COMMAND = 2250;

// The session and tracer window procedures call it on every mouse move: when tips are enabled,
// the previous window's timer is killed and, while the focus is in the window's top-level
// window, the window's timer 500 is set to ValueTips\Delay.
void value_tip_arm(QwHwnd window);
// The timer's callback: looks for the name under the resting mouse and shows its tip.
void value_tip_timer(QwHwnd window, uint32_t msg, uint64_t id, uint64_t clock);
// The entry of the name at a client point of a session or tracer window (uncounted; null for
// none or a system name); the cell it found is remembered as the tip's cell.
Word *value_tip_name_at(QwHwnd window, QwPoint client);
// Shows the tip of the entry at the client point and returns once it has closed.
void value_tip_show(QwHwnd window, QwPoint client, Word *entry);
// Closes the shown tip (nothing when none shows).
void value_tip_close();
// The shown tip's window (0 when none shows).
QwHwnd value_tip_window();
// Forgets the armed window and the last position looked at (a fresh window layer).
void value_tip_reset();
