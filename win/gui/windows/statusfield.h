// Status fields and hint text: an object's Hint shown in the object its HintObj (or an
// ancestor's) names, "Ready..." when no hint is on show and the interpreter waits for input;
// StatusFields of the system styles showing the lock keys and insert mode, and texts and
// colours published to every field of a style.
//
// Routines: gui_hint_object (the HintObj up the tree), gui_show_hint with the idle text
// (gui_hint_idle_text), gui_status_field_set_text, the lock-key and insert-mode styles
// (gui_status_lock_style, editor_insert_switch), texts and colours published to a style
// (gui_publish_status_text, gui_publish_status_colour).
#pragma once

#include <cstddef>
#include <cstdint>

#include "gui/guiobj.h"
#include "host/window/keyboard.h"  // the lock keys VK_CAPITAL, VK_NUMLOCK, VK_SCROLL

// StatusField styles with a system meaning.
const int SF_CAPS = 31, SF_NUM = 32, SF_SCROLL = 33, SF_INSERT = 34, SF_SESSION_TEXT = 35, SF_INPUT = 37;
// The editors' insert switch (1 insert, 0 replace), process-wide until the editors keep it.
extern int editor_insert_switch;
// The object whose Hint is on show and the hint object showing it (0 when none).
extern Word gui_hint_shown, gui_hint_shown_in;

// The object that the HintObj of the object or its nearest ancestor having one names, or 0.
Word gui_hint_object(Word index);
// Shows the object's Hint in its hint object (index 0: the idle text in the hint object last
// used); without a window answers the hint object last used while it is live. Answers the
// hint object, 0 when none.
Word gui_show_hint(uint64_t window, Word index);
// "Ready..." while the interpreter waits for input and the current object's hint object is the
// one last used, else the empty text (counted).
Word gui_hint_idle_text();
// The text becomes the Hint of the current GUI window's object and is shown at once; with update
// the hint object's parent window is painted at once.
void gui_set_current_text(const char32_t *text, size_t n, int update);
// The field's text (null: empty), its area repainted.
void gui_status_field_set_text(Word field, const char32_t *text, size_t n);
// Lock-key styles show their key's name while it is toggled on; style 34 "Ins" or "Rep".
void gui_status_lock_style(Word field, int style);
// Every StatusField of the style gets the text, or the FCol (-1: the default colour; else the
// colour's three low bytes as red, green, blue).
void gui_publish_status_text(int style, const char32_t *text, size_t n);
void gui_publish_status_colour(int style, int64_t colour);
