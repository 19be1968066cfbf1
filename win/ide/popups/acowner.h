// The text windows' side of autocomplete: what the session, editor and tracer text windows
// answer when their pop-up asks (switched on or off, where it goes, what it lists), the context
// those windows give the engine (the word before the cursor, the request flags, the text whose
// names are offered, the space of an edited object), and the refresh after the user typed.
//
// Routines: autocomplete_show_state (AC_MSG_ENABLE), autocomplete_place (ACPOPUP_PLACING),
// autocomplete_fill (ACPOPUP_FILL), autocomplete_owner_request (the three for a window
// procedure), jwm_kind_flags (the engine's window context), autocomplete_refresh (after the
// current-object pause), autocomplete_typed (a character typed while the list shows).
#pragma once

#include <cstdint>

#include "host/window/user.h"
#include "ide/popups/acpopup.h"
#include "session/autocomplete.h"

// AC_MSG_ENABLE: switched off, a list shown is hidden. Answers 0.
int64_t autocomplete_show_state(QwHwnd window, uint64_t enabled);
// ACPOPUP_PLACING: the list goes below the caret's line, or above it when it does not fit
// below; while autocomplete is off it is not shown. Answers 1.
int64_t autocomplete_place(QwHwnd window, AcpopupPlacing *placing);
// ACPOPUP_FILL: the window's candidates into its list (parameter nonzero: asked for
// explicitly, the text before the last "." run to find the space); nonzero when any came.
int64_t autocomplete_fill(QwHwnd window, int64_t parameter);
// The three above for a text window's procedure: true when msg was one of them (*answer set).
bool autocomplete_owner_request(QwHwnd window, uint32_t msg, uint64_t wp, int64_t lp, int64_t *answer);

// The engine's context of a session, editor or tracer window: the word before the cursor in its
// cursor line (a system command's whole text; a control word with its colon), the flags of its
// kind (names; system commands on a ")" line, control words after ":", the application list on
// a user command's line), the text whose names are offered (the session's line, an editor's
// whole text) and the space of the object an editor or tracer shows. False for any other window
// and while the cursor stands inside a word.
bool jwm_kind_flags(uint64_t window, int kind, AcWindowContext *out);

// When the cursor line changed since the last refresh and the interpreter waits for keys, the
// focused session, editor or tracer window's list is filled again and shown at the caret
// (hidden when nothing completes).
void autocomplete_refresh(QwHwnd window);
// A character typed into the window while its list shows: the list follows the caret's next
// move (filled again) instead of hiding.
void autocomplete_typed(QwHwnd window);
