// Moving around a script by its outline (go to a definition, back to where one came from, to a
// member's end), inserting new members, and folding and unfolding the lines of members.
//
// Routines: jedit_toggle_fold_command (TO), jedit_goto_node_end (MO), jedit_refold,
// jedit_unfold_node, jedit_fold_starts, jedit_goto_name and jedit_goto_name_by_id (an unknown
// method of a known class is inserted), jedit_insert_at and jedit_insert_member (the text in the
// result register, else member_template's skeleton), outline_member_caption and jedit_member_caption; the handle forms
// jedit_refold_hwnd, jedit_unfold_node_hwnd, jedit_goto_node_end_hwnd, jedit_outline_hwnd,
// jedit_outline_walk_hwnd.
#pragma once

#include <cstdint>
#include <string>

#include "editor/editrec.h"

// 1 when the line is not the last and the next line is folded deeper.
int jedit_fold_starts(const Word *rec, int line);
// With reset every depth becomes 0 and, with unfold 0, the lines strictly inside each node
// gain one level (nested members deeper); else the node's (or the node starting at the cursor
// line's) inner lines become visible when unfold is set.
void jedit_refold(EditWindowRef *ref, Word *node, int unfold, int reset);
// The node's (null: the node starting at the cursor line) inner lines one level less folded
// when the next line is folded deeper.
void jedit_unfold_node(EditWindowRef *ref, Word *node);
// TO: folds or unfolds the innermost block holding the cursor line.
void jedit_toggle_fold_command(EditWindowRef *ref);
// MO (node null): from a member's name to its end keyword, from an end keyword back to the first
// line and name column. With a node: to its last line and end column.
void jedit_goto_node_end(EditWindowRef *ref, Word *node);

// Inserts the lines held in the result register before line (one undo step; the cursor goes to
// line + offset and the old place is saved for EP).
void jedit_insert_at(int id, int line, int offset);
// The skeleton lines of a new member of the kind (50 class, 56 property, 60 field, 61 method,
// 255 constructor; any other one empty line) named name, left in the result register as a
// vector of char32 vectors; answers the cursor line counted from the first.
int member_template(int kind, const std::u32string &name);
// A new member from the text in the result register (none: the kind's skeleton named name):
// placed at the first member of the kind inside the parent node around line (negative: the
// cursor line), else at line; the cursor goes to the skeleton's cursor line.
void jedit_insert_member(int id, int line, const std::u32string &name, int kind, int parent_kind);
// Goes to the definition of the dotted name (its first line + offset); an unknown last component
// of a known class becomes a new method. A tracer becomes an editor.
void jedit_goto_name(EditWindowRef *ref, const std::u32string &dotted, int offset);
// The same for a window id and a character vector (1024 items or more: ignored), the path of the
// window's space taken off the front.
void jedit_goto_name_by_id(int id, int offset, Word name);

// The default text of a new member of the kind (50 class, 56 property, 60 field, 61 method, 254
// operator, 255 constructor) numbered number; the kind word's offset and length.
std::u32string outline_member_caption(int kind, int number, int *name_offset, int *name_length);
// The caption proposed for a new member of the kind in the window (the number counts the
// outline's nodes of the kind; -1 all, 253 classes, interfaces and namespaces) into buffer (at
// most 255 characters and a 0); answers the selection: its end shl 16 or its start, so that the
// kind word and the number's first digit are selected.
int32_t jedit_member_caption(int32_t hwnd, int kind, char32_t *buffer);

// The same for the window of a handle (system error 91 when it has no row).
void jedit_refold_hwnd(int32_t hwnd, Word *node, int unfold, int reset);
void jedit_unfold_node_hwnd(int32_t hwnd, Word *node);
void jedit_goto_node_end_hwnd(int32_t hwnd, Word *node);
// The window's outline chain, and outline_walk over it.
Word jedit_outline_hwnd(int32_t hwnd);
Word *jedit_outline_walk_hwnd(int32_t hwnd, int (*routine)(Word *node, void *context), void *context);
