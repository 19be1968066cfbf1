// The keyboard layouts: the installed list and the initial layout applied once at start, the
// program's own input-method layouts (identifiers beginning "E0C5"), and the key filter that
// the GUI window procedures call first.
//
// Routines: the installed list (kbl_enumerate, kbl_find_by_name, kbl_fill_combo); the initial
// layout applied once (kbl_apply_initial, message 2257); the own input-method layouts
// (kbd_own_layout_id); kbd_queue_typed_char (typed characters to the key queue);
// kbd_filter_key_message (the key filter of the GUI window procedures, message 2253); keys of
// characters (kbd_layout_ime_file, kbd_ime_key_scan with the ⎕AVU path, kbd_ime_is_apl_key,
// kbd_key_scan, kbd_ctrl_x_is_apl, kbd_char_key); kbd_layout_refresh; the start-up warning
// kbd_check_layout_warning; translation (kbd_ime_to_chars, kbd_to_unicode, kbd_key_char,
// HighAccessibility).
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
// Fills a combo box with the display names of the listed layouts (all: of every language), the
// text it showed selected again.
void kbl_fill_combo(uint64_t combo, bool all);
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
// stored in *result). Key-downs go to the GUI key handler (gui_key_down) unless the program's
// own quiet change sends them; key-ups refresh the modifiers (gui_key_up).
const uint32_t MSG_PUSH_KEY = 2253;
bool kbd_filter_key_message(int64_t object, uint32_t msg, uint64_t wparam, int64_t lparam, int64_t *result);

// ---- Translating keys ----

// QuorvaHighAccessibility, read once (-1 until then): a dead key is left pending.
extern int32_t HighAccessibility;
// The "IME file" of a layout (its identifier in any case) into buffer (128 characters); the
// bytes it holds with its NUL, 0 when the layout or the value is missing.
int32_t kbd_layout_ime_file(const char16_t *id, char16_t *buffer);
// The key of a character through a layout's input method: its Unicode key scan, else its
// classic one with the character's position in ⎕AVU (TRANSLATION ERROR 92 when there is no
// ⎕AVU table); -1 without a library or either entry.
int16_t kbd_ime_key_scan(const char16_t *id, char16_t ch);
// Whether the layout's input method types an APL character with Ctrl+X.
bool kbd_ime_is_apl_key(const char16_t *id);
// The key of a character: on an own layout its input method's, else (or when that has none)
// the layout's own; -1 for none.
int16_t kbd_key_scan(char16_t ch);
// Whether Ctrl+X types an APL character: the own layout's input method, else a character
// binding of Ctrl+X.
bool kbd_ctrl_x_is_apl();
// kbd_key_scan, else the key of the character's binding (modifiers in the high byte); -1.
int16_t kbd_char_key(char16_t ch);
// AplLayoutMissing (no key for ⍳) and StandardEditKeys (Ctrl+X types no APL character).
void kbd_layout_refresh();
// At start (message 2257 to the session window): the refresh, then, unless IgnoreKeyboardWarning
// is non-zero, a character binding exists, pop-ups are off, the remote link is up or ⍳ has a
// key, the warning that no APL characters can be typed; its ticked check box sets
// IgnoreKeyboardWarning.
void kbd_check_layout_warning(uint64_t window);
// The characters the own layout's input method makes of a key (WM_IME_COMPOSITION messages),
// at most 16 into out; 0 without an input context, an own layout or its library.
int32_t kbd_ime_to_chars(uint64_t window, uint32_t vk, uint32_t scan, const uint8_t *key_state, char16_t *out);
// The input method's characters first, else the layout's (qw_to_unicode). A dead key stays
// pending with HighAccessibility set (the negative answer); otherwise it is flushed at once by
// a second translation.
int32_t kbd_to_unicode(uint64_t window, uint32_t vk, uint32_t scan, const uint8_t *key_state, char16_t *buffer,
                       int32_t size);
// The same with the modifiers held now; the first character in *out. With HighAccessibility
// the character (0 for none), else the count.
int32_t kbd_key_char(uint64_t window, uint32_t vk, char16_t *out);
