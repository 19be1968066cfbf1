// The workspace explorer's guard and the helpers every explorer operation shares: the guard under
// which operations see the global values of localised names, the error trap that turns an
// interpreter error into the explorer's error box, the busy refusal, and the name and path helpers.
//
// Guard: one process-wide nesting count. Entering it the first time swaps every localised name
// of the state indicator with its global value (the list of swapped frames is kept in RootTable
// slot 44, so that compaction finds it); leaving it the last time swaps them back. Only the
// interpreter's thread runs explorer operations.
//
// Routines: explorer_guard, explorer_guard_depth; explorer_trap_run (an operation's error trap);
// explorer_error_box, explorer_error_text_box, explorer_busy, explorer_busy_check; names
// (name_split_leaf, name_same_parent, explorer_valid_name, explorer_find_symbol,
// explorer_enter_path, explorer_value_bytes, explorer_size_text); explorer_object_stamp,
// explorer_object_summary.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "decimal/localtrap.h"
#include "host/window/user.h"
#include "memory/ws.h"
#include "names/ns.h"
#include "names/symtab.h"

const int EXPLORER_GUARD_SLOT = 44;  // RootTable: the frames the guard's swap exchanged
const int EXPLORER_NAME_MAX = 256;   // characters of a name buffer, NUL included
const int EXPLORER_PATH_MAX = 1024;  // characters of a full-name buffer, NUL included

extern const char16_t EXPLORER_WS_FULL_TEXT[];
extern const char16_t EXPLORER_UNEXPECTED_TEXT[];
extern const char16_t EXPLORER_NAVIGATE_TITLE[];

// Enters (leave 0) or leaves (leave 1) the guard. With scope 0 nothing happens and 1 is
// answered. Entering answers 1, or 0 when the swap raised an error (the count unchanged).
// Leaving more often than entering is system error 220.
int explorer_guard(int leave, int scope);
// The guard's nesting count.
int explorer_guard_depth();

// After an operation's interpreter error: the session's search prompt ended, its pending input
// committed, every register released.
void explorer_trap_cleanup();
// Runs an operation's workspace work under its own error trap: answers 0, or the number of the
// interpreter error that ended it. On an error the session's search prompt is ended, its pending
// input committed and every register released; local roots linked inside are unwound.
// The frames it pushed are popped (their spaces current again) before the cleanup.
void explorer_trap_pop_frames(Word depth);
template <class Body> int explorer_trap_run(Body body) {
    LocalTrap trap;
    Word depth = frame_list_depth();
    int en = local_trap_run(&trap, [&] { body(); return 0; });
    if (en) {
        explorer_trap_pop_frames(depth);
        explorer_trap_cleanup();
    }
    return en;
}

int explorer_enter_path(const char16_t *path);  // below, with the names and paths
// Calls fn(symbol) for every symbol of the namespace of the dotted path in name order, the path's
// space current meanwhile (a space frame pushed and popped); false when the path is no namespace.
// The table's root and the symbol are held while fn runs; fn may allocate.
template <class Fn> bool explorer_for_each_in_path(const char16_t *path, Fn fn) {
    ns_push_frame();
    int entered = explorer_enter_path(path);
    if (entered >= 0) {
        LocalRoot root;
        ws_add_ref(root_slot(RT_SYMTAB));
        roots_link(&root, root_slot(RT_SYMTAB));
        for (Word *s = symtab_next(ws_ptr(root.value), nullptr); s; s = symtab_next(ws_ptr(root.value), s)) {
            // Held while fn runs: an allocation may move it, and the walk goes on from it.
            LocalRoot held;
            ws_add_ref(ws_word(s));
            roots_link(&held, ws_word(s));
            fn(s);
            s = ws_ptr(held.value);
            slot_release(&held.value);
            roots_unlink(&held);
        }
        slot_release(&root.value);
        roots_unlink(&root);
    }
    ns_pop_frame();
    return entered >= 0;
}

// The explorer error box: for WS FULL (1) the workspace-full text, for any other number the
// unexpected-error text; task-modal, titled "Navigate Error", the focus given back afterwards.
void explorer_error_box(uint32_t en);
// A task-modal "Navigate Error" box with the text; the focus goes back to the window that had it
// when that window belongs to this thread (window: the owner to give it to when it had none).
void explorer_error_text_box(const char16_t *text, QwHwnd window);
// Whether APL code runs or a printing job is under way (the hook decides when set: tests).
extern bool (*explorer_busy_hook)();
bool explorer_busy();
// When busy, "Cannot %ls when running code or printing." with the word goes to message (with
// the window) and 0 is answered; otherwise 1.
typedef void (*ExplorerMessageFn)(const char16_t *text, QwHwnd window);
int explorer_busy_check(const char16_t *word, QwHwnd window, ExplorerMessageFn message);

// ---- Names and paths (16-bit texts, NUL-terminated) ----

// The leaf: what follows the last ".", the whole name when it has none.
const char16_t *name_split_leaf(const char16_t *name);
// Whether the texts before the last dots of a and b are the same (both without a dot too).
bool name_same_parent(const char16_t *a, const char16_t *b);
// True for a non-empty text that is one APL name; otherwise "%ls is not a valid symbol name"
// ("<empty>" for an empty text) in an error box, and false.
bool explorer_valid_name(const char16_t *text);
// The symbol a full dotted name resolves to (uncounted), or null.
Word *explorer_find_symbol(const char16_t *name);
// Makes the namespace of the dotted path current; answers the number of components, or -1 when
// a component is no namespace (an undefined name met on the way is removed again). Raises the
// errors of a path that is no name.
int explorer_enter_path(const char16_t *path);
// The byte size of the value of the name (0 when it does not resolve).
uint64_t explorer_value_bytes(const char16_t *name);
// The same, -1 when it is unknown: the name resolves to nothing (erased since it was listed) or
// its value cannot be measured.
int64_t explorer_value_size(const char16_t *name);
// That size as size text into buffer (length characters with the NUL); answers the characters.
size_t explorer_size_text(const char16_t *name, char16_t *buffer, size_t length);
// The last change of a function or operator that keeps one: when (objlist_time_text with the
// flags) and who changed it (empty when nobody is recorded); false without a stamp or at time 0.
bool explorer_object_stamp(Word *symbol, int flags, std::u16string *when, std::u16string *who);
// The object's summary into buffer (EXPLORER_NAME_MAX characters): the name-class text, ": ",
// "(size " the size text ")", then "\r\nModified on " the long date and time and " by " the user
// when it has them. Empty for a name that does not resolve.
void explorer_object_summary(const char16_t *name, char16_t *buffer);
