// The IDE's requests about the workspace and the session: TreeList browses the namespace tree,
// FixFunction fixes a function from text as ⎕FX does, Edit opens an editor on a name,
// GetAutocomplete answers completion options for a line, GetLog and SaveLog serve the session
// log and GetSIStack reports the state indicator.
//
// Every field the IDE sends is checked before use: a request whose needed fields are missing or
// of the wrong kind does nothing and sends nothing, a node id outside the weak-reference table
// is answered "invalid nodeId", a window id that no row carries is ignored, a position outside
// its line completes or edits nothing. APL errors inside a handler reach the dispatcher's guard,
// which answers InternalError.
//
// Tree node ids: 0 the root level (# and ⎕SE), else bits 0-25 the 1-based number of a namespace
// in the weak-reference table (RootTable slot 64) and bits 26-51 a second number that is only
// checked against the table's size. The table holds its spaces weakly, so a listed id never
// keeps a namespace alive; an id whose space has gone lists #.
#pragma once

#include <cstddef>
#include <cstdint>

#include "editor/editrec.h"
#include "memory/ws.h"

// Handlers of the command table.
void remote_tree_list(int id, Word *fields);
void remote_fix_function(int id, Word *fields);
void remote_edit(int id, Word *fields);
void remote_get_autocomplete(int id, Word *fields);
void remote_get_log(int id, Word *fields);
void remote_save_log(int id, Word *fields);
void remote_get_si_stack(int id, Word *fields);

// ---- The tree ----

const uint64_t TREE_INDEX_MASK = 0x3FFFFFF;  // one index of a node id (26 bits)
const int TREE_HIGH_SHIFT = 26;
// Whether a node id may be looked up in a table of count entries: each of its two indices is 0
// or at most count.
bool tree_node_id_valid(uint64_t id, uint64_t count);
// The node id of a weak-reference number: the number itself, or the internal error 99 (source
// "tavo_explorer", line 37) for one the ids cannot carry.
uint64_t tree_checked_id(uint64_t number);
// The tree's class of a symbol entry, ten times the name class with its subclass (21, 31, 32,
// 91…), 0 for names the tree never shows (system names, aliases, hidden properties).
int tree_name_class(Word *entry);

// ---- GetSIStack's text ----

// The JSON string form of UTF-16 units, without its quotes, into out (room bytes; out null
// measures only): UTF-8 with surrogate pairs joined (a lone surrogate is written '?'), the
// escapes of msgbuf_append_json_string. Answers the bytes the whole form takes; nothing is
// written past room, and a unit that would not fit ends the writing.
size_t json_quote_utf8(const char16_t *units, size_t n, char *out, size_t room);
// The whole ReplyGetSIStack text (malloc'd, NUL-terminated, the length in *length), or null
// when its buffer cannot be had.
char *remote_si_stack_text(int64_t *length);
extern void *(*remote_si_stack_alloc)(size_t);  // malloc; tests make it fail

// The name at pos in n characters of text, as the session's ED finds it: the name the position
// is in or just after. Its start and length through the pointers; false when none.
bool edit_name_span(const char32_t *text, int32_t n, int32_t pos, int32_t *from, int32_t *len);
// The characters of a simple character array of rank 0 or 1, malloc'd, or null.
char32_t *edit_text_chars(Word v, int32_t *n);

// ---- What the neighbours provide; replaceable until their owners wire them ----

// The editor's open-by-name action: edits the name at pos in the open line (RootTable slot 32)
// when it holds one, else in the window's current line. Non-zero when an editor was opened. The
// stand-in finds the name as the session's ED does and opens it through edit_name.
extern int (*remote_edit_name_at)(EditWindowRef *ref, int32_t pos, int flags);
// The session log file's save (SaveLog); replaceable by tests.
extern void (*remote_session_log_save)();

// The completion service GetAutocomplete asks: the line's characters, the caret position
// (0..count) and the context flags (0x101 the session, 0x401 an editor or tracer, whose space is
// current meanwhile). Calls add with each candidate and answers the replace length (the
// characters of the prefix's last segment that a chosen option replaces), or -1 when there is
// nothing to complete. It may change the current space; the caller puts it back. The session's
// collector (ac_collect) unless a test replaces it; null: no options.
typedef void (*RemoteAcAdd)(void *context, const char16_t *name, size_t n);
typedef int32_t (*RemoteAcCollect)(const char32_t *line, int64_t count, int32_t pos, int32_t flags,
                                   RemoteAcAdd add, void *context);
extern RemoteAcCollect remote_ac_collect;
const int32_t AC_CONTEXT_SESSION = 0x101, AC_CONTEXT_WINDOW = 0x401;
// Makes current the space of the row's edited or traced object (the window's ER_SPACE).
extern void (*remote_window_enter_space)(int row);
