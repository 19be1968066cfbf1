// The session's window helpers the GUI framework calls: the message boxes of the session
// (msgbox.cpp; the pop-up rule and the GUI's box are gui/popups.h), the focus given to a window of the calling thread and the
// hand-over between dequeued forms (winhelp.cpp), and the keyboard modifier state
// (keyqueue.cpp).
//
// Routines of winhelp.cpp: instance_class_name and is_own_window_class (the suffix: 16 upper-case
// hexadecimal digits), the caret of the text windows (caret_create, caret_update,
// caret_track_output, text_scroll_up…), the row repaints (invalidate_from_row…),
// focus_if_same_thread, grandparent_window, send_message_tree, gui_form_handover, os_version_read.
// Declared here too: session/msgbox.cpp's routines and session/keyqueue.cpp's kbd_read_modifiers.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "gui/windows/popups.h"
#include "memory/util.h"


// Gives the window the focus when it and the current focus (if any) belong to the calling
// thread; answers the previous focus, 0 when nothing moved.
uint64_t focus_if_same_thread(uint64_t window);
// The active form (index) is being hidden: activates the next dequeued form (previous when
// direction is nonzero); false when none can take over.
bool gui_form_handover(Word form, int direction);

// The keyboard modifiers as last read: bit 0 Shift, bit 1 Ctrl, bit 2 Alt.
extern uint32_t kbd_modifiers;
const uint32_t KBD_SHIFT = 1, KBD_CTRL = 2, KBD_ALT = 4;
// Reads the modifier state again from qwin's key states.
void kbd_read_modifiers();

// ---- Window-thread helpers (winhelp.cpp) ----

// base followed by the process's suffix (the first asking thread's id, or the module's address
// when embedded) as 16 upper-case hexadecimal digits, in a buffer of 128 characters that each
// call overwrites. Every window class the interpreter registers goes through it.
const char16_t *instance_class_name(const char16_t *base);
// Whether the window's class name holds the suffix text and its first occurrence ends the name.
bool is_own_window_class(uint64_t window);

// The text-cell metrics of the session's text windows (the session font), and the caret cell:
// the current row and column, the scroll region's rows and the last caret position shown.
struct TextCellMetrics {
    int32_t cell_width, line_height;
};
extern TextCellMetrics text_cell_metrics;
struct CaretCell {
    int32_t row, column, first_row, last_row;
    int32_t last_x, last_y;
};
extern CaretCell caret_cell;
// The caret shape: 0 none, 1 underline, 2 bar; the window the caret lives in (the character
// window or an IDE window: 0 while none is open); places the caret even without the focus.
enum CaretShape { CARET_NONE = 0, CARET_UNDERLINE = 1, CARET_BAR = 2 };
extern int32_t caret_shape;
extern uint64_t caret_text_window;
extern int32_t caret_force;
const uint32_t CARET_HIDDEN_NOTICE = 0x2403;

void caret_underline();
void caret_bar();
void caret_hide();
void caret_create(uint64_t window);
void caret_update(uint64_t window);
void caret_show_at(uint64_t window, bool show);
// Keeps the caret cell in step with output: 1 column + 1, -1 column - 1, -2 line feed, -3
// carriage return and line feed; a line feed at the region's last row scrolls the region.
void caret_track_output(int32_t code);
void text_scroll_up(uint64_t window);
void text_cursor_up(uint64_t window);

// Repaints (never erasing first).
void invalidate_from_row(uint64_t window, int32_t row);
void invalidate_text_row(uint64_t window, int32_t row);
void invalidate_row_from(uint64_t window, int32_t row, int32_t column);
void invalidate_rows(uint64_t window, int32_t first, int32_t last);
void invalidate_client(uint64_t window);

// For a child: its parent when that is an MDI client, else the parent's parent when the parent
// is itself a child; 0 otherwise.
uint64_t grandparent_window(uint64_t window);
// Sends to every descendant of the calling thread (children first, depth first), then to the
// window itself.
void send_message_tree(uint64_t window, uint32_t msg, uint64_t wp, int64_t lp);

// The operating-system version: major in the high 16 bits, minor in the low 16.
extern uint32_t os_version;
void os_version_read();

// ---- Message boxes (msgbox.cpp) ----

// The caption template "Captions\<name>", else "Captions\default", else dflt; the answer lives
// in a buffer of the lookup.
const char16_t *caption_setting(const char16_t *name, const char16_t *dflt);
// The caption template expanded with {TITLE} standing for title, into out (capacity characters).
size_t caption_expand(const char16_t *tmpl, const char16_t *title, char16_t *out, size_t capacity);
// While the development environment runs, its expansion with every caption field ({WSID},
// {PRODUCT} …); null: {TITLE} alone.
extern size_t (*caption_fields_hook)(const char16_t *tmpl, const char16_t *title, char16_t *out, size_t capacity);
// The text (printf-like format: callers' own texts only; outside text goes in as an argument)
// to the event log when its level is above 0 and in a task-modal information box captioned
// "Quorva APL Error" unless pop-ups are off or the remote IDE is connected; nothing embedded.
void message_box_report(const char *format, ...) __attribute__((format(printf, 1, 2)));
void message_box_vreport(const char *format, va_list args);
// The same text in an error box under the same caption, without the event-log copy.
void message_box_error(const char *format, ...) __attribute__((format(printf, 1, 2)));
// The same for a plain text, captioned "Quorva Marlix-64", reported to the event log at level 1.
void message_box_info(const char16_t *text);
