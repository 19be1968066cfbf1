// The interned-array tree: equal constant arrays kept once. Callers hand an array to
// array_tree_lookup and keep the one node that stands for every array with those contents.
//
// InternNode (a kind-1 block of exactly 6 words; the size tells it from a symbol entry):
// size -6, count, type word (kind 1, class 0xC in bits 12-15, balance in bits 25-26), word 3
// left link, word 4 right link, word 5 the array (counted). Balance 0 even, 1 right taller,
// 3 left taller; 2 marks a node that is out of the tree (freed by its last release).
//
// The holder (InternTable) in RootTable slot 7 is a 6-word kind-1 block without an array;
// its word 3 is the root of the tree. RootTable slot 8 is a kind-2 list of interned constants
// whose entries 0-3 (Boolean 0 and 1, the empty numeric and character vectors) stand behind
// the shared scalars and RootTable slot 9.
//
// Counts: every link (the holder's word 3, a left or right link) is a counted reference, so a
// node in the tree has count 1 plus its holders outside. Lookups answer nodes uncounted: a
// caller that keeps one counts it. When the last outside holder lets go, the node leaves the
// tree and is freed with its array (intern_release_node, the release rule of 6-word kind-1
// blocks).
//
// A translation may leave the tree in the threaded form of a symbol table until
// intern_resort_threaded and intern_rebuild have run; finds work on it, an insertion rebuilds
// it first.
//
// Order of keys: block size first, then the words from the type word to the end as unsigned
// numbers, so keys are squeezed and their padding zeroed before they are compared. Nested
// arrays compare item addresses: the tree is rebuilt after a load or a translation.
//
// System errors: 166 a released node's key is not in the tree; 167 a node would be freed while
// the tree still links it; 168 a node out of the tree that still has links; 169 keys out of
// order (or a tree deeper than any balanced tree); 250 a node referenced from a list whose key
// is not in the tree when references are re-pointed.
//
// Routines (intern_): array_tree_lookup (find or insert the one node of equal arrays),
// array_zero_padding, intern_compare, intern_release_node, intern_rebuild, intern_resort_threaded,
// intern_fold, intern_check_order, intern_table_bytes.
#pragma once

#include "memory/ws.h"

// Words of a node (and of the holder).
const int INTERN_LEFT = 3, INTERN_RIGHT = 4, INTERN_ARRAY = 5;
const int INTERN_ROOT = 3;  // the holder's word: the root of the tree

// The block an indirect value stands for, to the end of the chain; 0 for null or a code. A
// node's array is read through it: while a line is scanned, the line's shadow record stands
// in the place of a node's array.
Word intern_deref(Word v);

const Word INTERN_CLASS = 0xC000;         // class 0xC in bits 12-15
const int INTERN_BALANCE_SHIFT = 25;      // balance in bits 25-26
const Word INTERN_BALANCE = 3 << 25;
const Word INTERN_OUT = 2;                // balance value of a node out of the tree
const Word INTERN_NODE_TYPE = BK_SYMBOL | INTERN_CLASS;
const Word INTERN_HOLDER_TYPE = BK_SYMBOL | INTERN_OUT << INTERN_BALANCE_SHIFT;  // as made

// RootTable slots.
const int INTERN_TABLE_SLOT = 7;      // the holder
const int INTERN_CONST_SLOT = 8;      // the interned constants
const int INTERN_EMPTY_CHAR_SLOT = 9; // the empty character vector

// Modes of array_tree_lookup.
enum InternMode { INTERN_FIND = 0, INTERN_INSERT = 1 };

inline int intern_balance(const Word *node) { return (int)((node[2] >> INTERN_BALANCE_SHIFT) & 3); }

// Squeezes the array and zeroes its padding in place, then searches the tree: the node of an
// equal array (uncounted), or null. INTERN_INSERT makes the node when none matches; WS FULL
// comes before the tree changes. Null when the workspace has no tree (slot 7 empty).
Word *array_tree_lookup(int mode, Word *array);

// Clears every unused bit of an array's last data word (simple arrays; others fill words).
void array_zero_padding(Word *array);

// Order of two keys: -1, 0 or 1. Indirect values (kind 10) stand for the block in their word
// 3; a null (or small code) left side is smaller than anything, then a null right side.
int intern_compare(Word a, Word b);

// The release rule of 6-word kind-1 blocks, run when a count falls to the kind's threshold;
// always answers keep (nodes are freed here).
ReleaseAnswer intern_release_node(Word *node);

// Rebuilds the tree after a load or a translation: sorted, duplicates out, balanced; then the
// interned constants are interned again and the shared scalars and slot 9 refreshed.
void intern_rebuild();

// Re-sorts a tree left in the threaded form of a symbol table and re-points references held
// in kind-2 lists from nodes whose keys became equal to the node the tree finds.
void intern_resort_threaded();

// Bytes the tree occupies, holder included: (nodes + 1) * 48; 0 without a tree.
Word intern_table_bytes();

// In-order fold from the smallest key of the subtree at node: acc = fn(node, acc) for each.
typedef Word (*InternFoldFn)(Word *node, Word acc);
Word intern_fold(Word *node, InternFoldFn fn, Word acc);

// The order check of the rebuild and of the workspace check: every key of the subtree at
// node rises strictly in order, else system error 169.
void intern_check_order(Word *node);
