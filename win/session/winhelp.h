// The session's window helpers the GUI framework calls: message boxes with the pop-up
// suppression switch (msgbox.cpp), the focus given to a window of the calling thread and the
// hand-over between dequeued forms (winhelp.cpp), and the keyboard modifier state
// (keyqueue.cpp).
#pragma once

#include <cstdint>

#include "memory/util.h"

// Set while pop-ups are suppressed: message boxes answer their default at once.
extern int gui_popups_suppressed;
// A message box (qwin's): the default while pop-ups are suppressed, else the box's answer.
int32_t gui_message_box(uint64_t owner, const char16_t *text, const char16_t *title,
                        uint32_t flags, int32_t dflt);

// Gives the window the focus when it and the focus belong to the calling thread.
void focus_if_same_thread(uint64_t window);
// The active form (index) is being hidden: activates the next dequeued form (previous when
// direction is nonzero); false when none can take over.
bool gui_form_handover(Word form, int direction);

// The keyboard modifiers as last read: bit 0 Shift, bit 1 Ctrl, bit 2 Alt.
extern uint32_t kbd_modifiers;
const uint32_t KBD_SHIFT = 1, KBD_CTRL = 2, KBD_ALT = 4;
// Reads the modifier state again from qwin's key states.
void kbd_read_modifiers();
