// Autocomplete: the candidates that complete the word before the caret in the session, an
// editor or a tracer, for the remote IDE and for APL code (I-beams 2020 and 2350).
//
// ac_collect finds the word and the space it belongs to, gathers every candidate into a list
// of its own (C heap) and only then hands them one by one to the caller's add routine, so an
// add routine may allocate in the workspace. The popup list itself is a window of the
// development tools; this module talks to it by the messages below.
//
// Errors: only the I-beams raise, from "sense"; an error inside a collection, a window request
// or a prefix evaluation is caught and gives no candidates.
//
// Routines (ac_): ac_collect (the word and its space: #, ##, ⎕DMX, a named space or reference, or
// the text before the last "." run as APL under flag 0x20; system names, keywords, system commands,
// names of the space and its class levels, names used in the window's text, GUI members, recently
// used workspaces through ac_recent_workspace, the process-wide application list, files along
// WSEXT, input-history lines); ac_history_lookup (the choice history); the window requests
// (ac_window_request under a recovery point with registers 1-10, the space and the frame list kept;
// ac_window_context, the popup attached to the window); placing and showing the popup
// (ac_popup_place below the caret or above it, ac_show, ac_show_if_enabled); ac_choose through the
// keyboard queue; ac_set_options; ac_text_candidates (a text's candidates as a list, the terminal's
// Tab); ac_ibeam_candidates (2020) and ac_ibeam_list (2350).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "memory/ws.h"

struct QwRect;

// Request flags of ac_collect.
enum AcFlag : int32_t {
    AC_NAMES = 0x1,          // names of the space, class levels, names of the text, GUI members
    AC_FILES = 0x2,          // the whole text is a path
    AC_DIRS = 0x4,           // ... and directories are offered too
    AC_WORKSPACES = 0x8,     // recently used workspaces
    AC_EVAL = 0x20,          // run the text before the last "." to find the space
    AC_COMMANDS = 0x40,      // system commands (the text begins with ")")
    AC_KEYWORDS = 0x80,      // control-structure keywords (the word begins with ":")
    AC_FROM_SESSION = 0x100,
    AC_FROM_TRACER = 0x200,
    AC_FROM_EDITOR = 0x400,
    AC_APP_LIST = 0x1000,    // the application-supplied list (the statement begins with "]")
    AC_ALL_FILES = 0x2000,   // with AC_FILES: no extension test
};
const int32_t AC_DEFAULT_FLAGS = AC_NAMES | AC_FROM_SESSION;  // 257
const int32_t AC_WORKSPACE_VALUE = 100;  // value of workspace candidate n: 100 + n
const int AC_FILE_TEXT_MAX = 260;        // a longer text offers no files

// Candidate kinds: 0 names of a space, system names, keywords, commands and files; 1 those that
// come from a list (class levels, names of the text, GUI members, input lines, the application
// list, workspaces).
enum AcKind : int32_t { AC_KIND_NAME = 0, AC_KIND_LISTED = 1 };

// Messages to the window the popup serves (its autocomplete subclass holds the list).
const uint32_t AC_MSG_ADD = 9217;        // lParam: an AcCandidate*; answers 1 when added
const uint32_t AC_MSG_SHOW = 9219;       // wParam: show (nonzero) or hide
const uint32_t AC_MSG_REPLACE = 9220;    // wParam: characters a choice replaces
const uint32_t AC_MSG_PRESELECT = 9223;  // lParam: the remembered chosen text (char16_t*)
const uint32_t AC_MSG_ENABLE = 9224;     // wParam: enabled
const uint32_t AC_MSG_SIZE = 9225;       // wParam: rows << 16 | cols

// One candidate for the list: its text, the item data (0: none) and, with AC_ITEM_UNIQUE, not
// added when the list holds the same text (case counts).
struct AcCandidate {
    const char16_t *text;  // NUL-terminated
    int32_t data;
    uint8_t flags;
};
const uint8_t AC_ITEM_UNIQUE = 1;

// The settings "AutoComplete\…" as ac_set_options keeps them.
struct AcOptions {
    int32_t enabled, prefix_size, history, history_size, rows, cols, show_files, show_input;
};
extern AcOptions ac_options;

// Takes one candidate: non-zero when accepted. popup is ac_collect's, user the caller's.
typedef int (*AcAddFn)(uint64_t popup, const char16_t *text, int32_t kind, int32_t value,
                       void *user);

// Collects the candidates for the character vector in *text (the text before the caret) and
// hands each to add; *replace (when given) gets the characters a chosen candidate replaces.
// With a popup window the replace count, the size and a remembered choice are sent to it.
// Answers the number of candidates accepted. The current space may change: the caller holds
// a namespace frame. Nothing is collected while RootTable slot 0 holds 60.
int32_t ac_collect(Word *text, uint64_t popup, int32_t flags, AcAddFn add, void *user,
                   int32_t *replace);

// Collects for a session, editor or tracer window (any other window: 0, nothing done), with
// flag 0x20 when the user asked explicitly, into the window's popup list (the popup attached
// first, acpopup.h; none in preview mode: 0) through AC_MSG_ADD to the window. The current
// space, the frame list and registers 1-10 are as they were afterwards; an error inside
// answers 0.
int32_t ac_window_request(uint64_t window, int explicit_request);

// Moves the popup (width × height pixels) below the caret's line in the window, or above it
// when it does not fit below, within the screen; ac_popup_rect gives that rectangle (screen
// coordinates) without moving anything.
void ac_popup_place(uint64_t window, uint64_t popup, int32_t width, int32_t height);
void ac_popup_rect(uint64_t window, int32_t width, int32_t height, QwRect *out);
// Shows the popup without activating it, or hides it; the second only while autocomplete is
// enabled.
void ac_show(uint64_t popup, int show);
void ac_show_if_enabled(uint64_t popup);

// Puts a chosen candidate into the input through the keyboard queue: the characters after
// offset; for a workspace candidate the command word, a blank and the quoted path, never past
// the queue's 256 entries. With History on the choice is remembered for the last request's text.
void ac_choose(uint64_t window, const char16_t *chosen, int32_t offset, int32_t value);

// Stores the settings, trims the choice history (to none when History is off) and sends
// AC_MSG_ENABLE to every window of the thread.
void ac_set_options(const AcOptions &options);

// The remembered choice for a text (the newest record whose typed text begins with it), or null.
const char16_t *ac_history_lookup(const std::u32string &text);
// Records kept (tests).
size_t ac_history_count();

// The context the editors' analysis gives for a request: the text before the caret, the
// request flags, the window's whole text (for the names used in it) and the space of the
// edited object (0: the current one).
struct AcWindowContext {
    std::u32string before;
    int32_t flags;
    std::u32string text;
    Word space;  // counted when given; ac_window_request releases it
};
// Fills the context of a window of the given kind (0 session, 1 tracer, 2 editor); false when
// there is nothing to complete. Replaceable; the default reads the window's text with the
// caret at its end and takes the word after the last blank or bracket.
extern bool (*ac_window_context)(uint64_t window, int kind, AcWindowContext *out);

// The context text at the end of a line until the editors' analysis exists: what follows the
// last blank or bracket.
std::u32string ac_line_context(const std::u32string &line);

// The recently used workspaces: the path of entry n (0 first), or null past the last.
// Replaceable; none until the IDE keeps the list.
extern const char32_t *(*ac_recent_workspace)(int n);

// The popup window the last window request filled (0 before the first).
extern uint64_t ac_popup;
// Set when the options are to be shown again at the caret when it next moves (acpopup.h).
extern int ac_refresh_pending;

// Called inside every collection once its space is chosen (tests raise errors there).
extern void (*ac_collect_hook)();

// The candidates for a text (what a request completes: the context before the caret) with the
// request flags, as I-beam 2020 collects them; *replace gets the characters a chosen candidate
// replaces. An error inside gives none.
std::vector<std::u16string> ac_text_candidates(const std::u32string &text, int32_t flags, int32_t *replace);

// I-beam 2020 ([mode] (2020⌶) text) and I-beam 2350 ((2350⌶) list): Larg, Rarg → Rslt.
void ac_ibeam_candidates();
void ac_ibeam_list();
