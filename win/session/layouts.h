// The keyboard layouts: the installed list and the initial layout applied once at start, the
// program's own input-method layouts (identifiers beginning "E0C5"), and the key filter that
// the GUI window procedures call first.
#pragma once

#include <cstdint>

#include "host/window/keyboard.h"

// ---- The layout list ----

// Answers non-null to end the walk: the layout, its identifier, its display name, the context.
typedef const char16_t *(*KblEnumFn)(const QwKeyboardLayout *layout, const char16_t *id,
                                     const char16_t *text, const void *context);
// Walks the installed layouts that are no base layouts ("0000" first); without all only those
// of the current layout's language (the identifier's last four digits, any case). The first
// non-null answer of fn, or null.
const char16_t *kbl_enumerate(KblEnumFn fn, bool all, const void *context);
// For kbl_enumerate: the identifier when the display name is the context text exactly.
const char16_t *kbl_find_by_name(const QwKeyboardLayout *layout, const char16_t *id,
                                 const char16_t *text, const void *context);
// Once per process (nothing embedded): with "InitialKeyboardLayoutInUse" non-zero the layout
// "InitialKeyboardLayout" names is activated for the process; then message 2257 is posted to
// window whether one was or not.
void kbl_apply_initial(uint64_t window);
extern bool kbl_initial_pending;  // cleared by the first call
const uint32_t MSG_LAYOUT_CHECK = 2257;

// ---- Own layouts and typed characters ----

// The active layout's identifier when it begins "E0C5" or "e0c5", else null.
const char16_t *kbd_own_layout_id();
// A character typed into a GUI window: outside a quiet change, while the raw key reader is in
// force or an own layout is active, -87022 and the character go on the key queue.
void kbd_queue_typed_char(uint32_t msg, char32_t ch);
// The characters the GUI key handler lets through to the window unqueued.
extern int32_t kbd_chars_let_through;
// Set while a property change runs quietly: typed characters are not queued.
extern bool gui_quiet_change;
// The key filter ahead of a GUI window procedure: whether the message was handled (then 0 is
// stored in *result). Key-downs are the GUI key handler's (not handled until it exists).
const uint32_t MSG_PUSH_KEY = 2253;
bool kbd_filter_key_message(int64_t object, uint32_t msg, uint64_t wparam, int64_t lparam, int64_t *result);
