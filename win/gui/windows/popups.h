// Pop-ups: the rule that decides whether the program may show one at all, the message box
// that honours it (and copies its text to the event log), and the exit confirmation.
//
// Routines: gui_popups_disabled (QUORVA_NOPOPUPS, RunAsService, winstation_visible, read on every
// call), gui_message_box (event-log copy by icon, the default while suppressed or while the remote
// IDE is connected, the "MESSAGEBOX" caption template: msgbox_title), exit_dialog_show (4096 while
// suppressed, else the session's EXIT dialog).
#pragma once

#include <cstddef>
#include <cstdint>

// Whether the process runs on a visible window station: on Linux always, unless the interpreter
// is hosted and bit 0 of the bound flags is set.
bool winstation_visible();
// True when QUORVA_NOPOPUPS or RunAsService is non-zero (the environment first, then the
// settings; read on every call) or the window station is not visible.
bool gui_popups_disabled();
// The program's message box: the text goes to the event log first (level 3 with an error,
// question or warning icon, 1 with the information icon alone, 4 otherwise); while pop-ups are
// disabled or a remote IDE is connected the default is answered without showing anything;
// otherwise qwin's box, titled by the caption template "MESSAGEBOX" with {TITLE} standing for
// title (an empty template: an empty title), answers. Never fails.
int32_t gui_message_box(uint64_t owner, const char16_t *text, const char16_t *title,
                        uint32_t type, int32_t dflt);
// The quit confirmation: "EXIT" to the event log (information) when logging is on; 4096 (quit,
// nothing saved) with pop-ups disabled; otherwise the dialog's answer: 0 for No, else 4096
// plus 8192, 16384, 32768 for the ticked session configuration, continue workspace and session
// log boxes (exit_dialog_run).
const int32_t EXIT_CONFIRMED = 4096;
int32_t exit_dialog_show(uint64_t owner);

// The title of a message box for an insert: the "MESSAGEBOX" template expanded into out
// (capacity characters with the NUL); an empty template gives an empty title.
void msgbox_title(const char16_t *tmpl, const char16_t *insert, char16_t *out, size_t capacity);
