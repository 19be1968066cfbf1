// The outline of an edit window: a chain of OutlineNodes in the order of their first lines, one
// per structure of the text (class, namespace, section, function, dfn, property, field and the
// control structures the colourer pairs), each with the lines it spans and, where it has one,
// the name it defines. Rebuilt from the colourer's keyword occurrences whenever the whole text
// is recoloured; read by folding, the gutter, marks and go-to-definition.
//
// Routines: outline_build from the colourer's linked keywords, outline_find, outline_find_kind,
// outline_walk, outline_class_path, outline_path, outline_find_path, outline_first_line,
// outline_fold_sections and outline_add_class_sections (AddClassHeaders).
#pragma once

#include <cstdint>
#include <string>

#include "editor/editrec.h"

// An OutlineNode: 15 words (kind 5, subtype 0x95); the next node (counted) in word 3, 1 in word
// 4, the name in word 5 (a char32 vector, counted, or empty), then plain fields.
const Word OUTLINE_NODE_TYPE = 0x5955;
const Word OUTLINE_NODE_WORDS = 15;
enum OutlineNodeWord {
    ON_NEXT = 3, ON_REF_COUNT = 4, ON_NAME = 5, ON_FIRST = 6, ON_LAST = 7, ON_KIND = 8, ON_LEVEL = 9,
    ON_FLAGS = 10, ON_NAME_COLUMN = 12, ON_END_COLUMN = 13, ON_END_KIND = 14,
};
// A function's member flags (word ON_FLAGS): 0x02 a constructor (an ":Implements Constructor"
// statement among its lines), 0x08 and 0x10 a function inside a property.
// Kinds.
const int OK_DFN = 27, OK_CLASS = 50, OK_INTERFACE = 52, OK_NAMESPACE = 54, OK_PROPERTY = 56,
          OK_FIELD = 60, OK_FUNCTION = 61, OK_ROOT_NAME = 62, OK_SECTION = 64;
const int OK_ANY_CLASS = 253, OK_ANY = -1;
// Object kind of a window whose top-level class or namespace statements are nodes too.
const int32_t OUTLINE_MULTIPLE = 0x4000;
// The line flag of a property's lines.
const uint32_t OUTLINE_PROPERTY_LINE = 0x10000;

// The image a node shows in the outline view: 14 a dfn, 12 a class, 4 a namespace, 11 a property
// or field, 15 a section, 3 kind 254; a function 3 with flag 0x10000, else 13 with flag bit 0,
// else 14; 0 any other.
int outline_node_icon(const Word *node);
// A new node with a counted reference to the name (0: none), every other field 0.
Word *outline_new_node(Word name, int first, int last, int kind);
inline int outline_int(const Word *node, int word) { return (int)(int32_t)node[word]; }

// The innermost node (greatest first line) holding the line, spanning more than one line, of one
// of the n kinds (253 any class-like kind, -1 any kind); null when none.
Word *outline_find(Word chain, int line, int n, const int *kinds);
Word *outline_find_kind(Word chain, int line, int kind);
// Calls routine for every node in order until one answers non-zero; that node, or null.
Word *outline_walk(Word chain, int (*routine)(Word *node, void *context), void *context);
// The names of the class-like nodes holding the line, outermost first, joined by ".".
std::u32string outline_class_path(Word chain, int line);
// The same over classes, namespaces, interfaces, functions and dfns; the innermost node too.
std::u32string outline_path(Word chain, int line, Word **node);
// The node of the dotted name's last component, each component found inside the one before
// (the last of the given kind, -1 any); null when a component is missing.
Word *outline_find_path(Word chain, int kind, const std::u32string &dotted);
// The smallest first line among nodes of the kind whose enclosing node of the parent kind is the
// one enclosing the line (functions of properties left out for kind 61); -1 when none.
int outline_first_line(Word chain, int line, int kind, int parent_kind);

// The node whose opening (closing) keyword on the line covers the column; null when none.
Word *outline_node_at_col(Word chain, int line, int column);
Word *outline_node_end_at_col(Word chain, int line, int column);

// Rebuilds the window's outline from the colourer's linked keyword occurrences (20-byte items
// from 1, item k at 20k + 28: depth, partner link, keyword, processed, line, column, length).
void outline_build(EditWindowRef *ref, uint8_t *occurrences, int count, uint32_t run_flags);
// With AddClassHeaders on: the script's fold depths reset, then the lines around the shown
// function (header offset and block length of the record) folded.
void outline_fold_sections(EditWindowRef *ref);
// With AddClassHeaders on and a function shown: two section nodes around it.
void outline_add_class_sections(EditWindowRef *ref);
