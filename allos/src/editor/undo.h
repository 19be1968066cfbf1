// The undo and redo histories of an edit window: two chains of UndoRecords in the EditRecord
// (ER_UNDO newest first, ER_REDO the reversed ones). BK reverses the newest undo record and
// pushes its inverse on the redo chain; FD does the same the other way. A group record holds a
// chain of records reversed as one.
//
// An UndoRecord is a record block (kind 5, class 5) whose subtype is its kind; word 3 links the
// next older record of its chain, word 4 counts the references from word 5.
//
// Routines: the chains of UndoRecords (subtypes 25–31) and their pushes, undo_drop_newest,
// jedit_undo_step (BK/FD, groups reversed whole), jedit_undo_all (UA), jedit_fix_and_stay (FX keeps
// both histories), undo_recover (a command's error path); the held chain (RootTable slot 24) and
// the undo register (slot 25); the hooks of the fix, the reload and a new object's text (the
// editor's own in win/editor/ unless a test replaces them).
#pragma once

#include <cstdint>

#include "editor/editrec.h"

enum UndoKind {
    UNDO_LINE_TEXT = 25,       // old text; line; cursor column
    UNDO_LINES_INSERTED = 26,  // first line; count
    UNDO_LINES_DELETED = 27,   // vector of the removed LineRecords; first line
    UNDO_LINES_JOINED = 28,    // line; join column
    UNDO_LINE_SPLIT = 29,      // line
    UNDO_GROUP = 30,           // chain of records
    UNDO_CURSOR = 31,          // text; line; column
};
// The RootTable slots of the held chain (non-empty exactly while a group is open) and of the
// undo register through which a group's records reach undo_push_group.
const int UNDO_HELD_SLOT = 24, UNDO_REGISTER_SLOT = 25;
const Word UNDO_HELD_EMPTY = 1;  // held for an empty chain: a code, never a chain
enum { UNDO_CHAIN_REDO = 0, UNDO_CHAIN_UNDO = 1 };

inline int undo_kind(const Word *r) { return (int)((r[2] >> 4) & 0xFF); }

// Pushes; each record's reference moves onto the chain.
void undo_push_line(EditWindowRef *ref, int line);    // takes the text in the open-line slot
void undo_push_cursor(EditWindowRef *ref, int line);  // the same, kind UNDO_CURSOR
void undo_push_inserted(EditWindowRef *ref, int chain, int first, int count);
void undo_push_deleted(EditWindowRef *ref, int chain, int first);  // the slot's vector, counted
void undo_push_joined(EditWindowRef *ref, int chain, int line, int column);
void undo_push_split(EditWindowRef *ref, int chain, int line);
// A group record holding the chain in the undo register (emptied) onto the undo chain.
void undo_push_group(EditWindowRef *ref);
void undo_drop_newest(EditWindowRef *ref);
void undo_discard_redo(EditWindowRef *ref);
void undo_discard_both(EditWindowRef *ref);
int undo_chain_length(const Word *rec, int chain);
// The recovery after an error inside a command: both chains, an open group's held chain and the
// undo register are discarded.
void undo_recover(EditWindowRef *ref);

// BK (direction 1) and FD (0): 1 done, 0 nothing to do (a message box said so).
int jedit_undo_step(EditWindowRef *ref, int direction);
// UA: the window back to the edited object's value (or a new object's text), no history.
void jedit_undo_all(EditWindowRef *ref);
// FX, S2 and PR: fixes the text keeping both histories; the fix operation's result.
int jedit_fix_and_stay(EditWindowRef *ref, int code);

// The operations of later parts, stand-ins until they come (tests install their own): the fix
// (non-zero on success), the reload of a value and the text of a new object.
extern int (*jedit_fix_hook)(EditWindowRef *ref, int code);
extern void (*jedit_reload_hook)(EditWindowRef *ref);
extern void (*jedit_start_empty_hook)(EditWindowRef *ref);
// Whether the edited name has a value (stand-in: the symbol entry's value word is not empty).
extern int (*jedit_name_has_value_hook)(EditWindowRef *ref);
