// External-array trees (xv_): the value of an external variable in a component file of its
// own. A simple value, or a nested one small enough, is one component; a larger nested value
// is a tree whose levels are index nodes and whose leaves are components. The file layer of
// external variables (names/extvalue.h) and their reader sit on top.
//
// An index node, in the byte order of the machine that wrote it:
//   word 0   minus the item count n (n counted as at least 1): zero or negative marks a node,
//            where a component block's length word is positive
//   word 1   the rank r
//   n words  the file offset of each item's node or component, in ravel order (0 unwritten)
//   r words  the shape
// Offsets are 32 bits wide. The header's index_root holds the value's root; acm_block the root
// of a value being written. A path addresses a node below a root: one item index per level.
//
// A write builds the new tree completely, publishes it with one header write (or one slot
// write, for a write into an item), and only then frees the old tree: a process killed at any
// moment leaves the old value or the new one, at worst with blocks nobody reaches.
//
// Errors: FILE DAMAGED 235 "Unable to read expected data" and 255 "Unable to seek in file",
// LIMIT ERROR for offsets, shapes and item counts beyond 32 bits, VALUE ERROR for a file that
// holds no value; the block store's and the component writer's.
//
// Routines: xv_write_begin, xv_write_node, xv_write_leaf, xv_set_ref, xv_write_end, xv_write_abort,
// xv_read, xv_free_tree, xv_free_node, xv_slot_of_path, cf_read_u32; the sources of ⎕XT
// (xv_source_open, xv_source_name); xv_layer_install, the file layer and reader installed under
// names/extvalue.
#pragma once

#include <cstdint>

#include "files/component/cftie.h"

// ---- Words and paths ----

// The 32-bit word at offset of the current tie (retrying interrupted reads).
uint32_t cf_read_u32(uint64_t offset);
// The file offset of the slot the path (n indices) names below the index node at root.
uint64_t xv_slot_of_path(uint64_t root, const int32_t *path, uint64_t n);

// ---- Writing ----

// The record of one write in progress (its update frame), kept until the write ends or an
// error unwinds it.
struct XvUpdateFrame {
    TieSlot *tie;
    int32_t nested;  // the nested-update count before this write
};
// The header fields that hold a root.
enum XvRootField { XV_ROOT = HO_INDEX_ROOT, XV_NEW_ROOT = HO_ACM_BLOCK };
// Makes the tie current and begins a write on it.
void xv_write_begin(TieSlot *tie);
// An index node for a nested level of rank and shape, recorded at the path (relative to the
// new root).
void xv_write_node(const int32_t *path, uint64_t n, int rank, const Word *shape);
// The array in slot as one component, recorded at the path (relative to the new root).
void xv_write_leaf(Word *slot, const int32_t *path, uint64_t n);
// Stores offset in the root field (empty path, header marked dirty) or in the slot of the path
// below that root.
void xv_set_ref(int root_field, uint64_t offset, const int32_t *path, uint64_t n);
// Publishes the new value at the path (n indices below the root; 0 the whole value), frees
// what it replaces and ends the write.
void xv_write_end(const int32_t *path, uint64_t n);
// The release step of a write cut short by an error: locks released, the nested count
// restored, no tie current. The old value stays.
void xv_write_abort(XvUpdateFrame *frame);
// Writes in progress (nested updates).
extern int32_t xv_nested_updates;

// ---- Reading ----

// What xv_read found: a leaf (its value in *result) or an index node's rank and shape.
struct XvNodeInfo {
    int leaf;
    int rank;
    Word shape[16];
    uint64_t offset;
};
// Reads the node at the path below the tie's root.
void xv_read(TieSlot *tie, const int32_t *path, uint64_t n, Word *result, XvNodeInfo *info);
// Reads the tie's whole value into the slot (a root of the caller's) as an ordinary array, in
// one read operation and without machine recursion. VALUE ERROR when the file holds none.
void xv_read_value(TieSlot *tie, Word *result);

// ---- Freeing ----

typedef void (*XvFreeFn)(uint64_t offset);
// Frees the subtree at offset, children before parents, without machine recursion; counter
// (when given) counts the blocks freed.
void xv_free_tree(uint64_t offset, uint64_t *counter, XvFreeFn node_freer, XvFreeFn leaf_freer);
// Frees an index node's block.
void xv_free_node(uint64_t offset);
// The pending nodes of xv_free_tree's walk at their deepest (tests).
extern uint64_t xv_free_peak;

// ---- External variables ----

// Fills the file layer of external variables and the reader of their indirect values.
void xv_layer_install();
// Ties the file for ⎕XT and answers the source word of a new external variable.
Word xv_source_open(Word name);
// The file name of an external variable's source as a character vector (new reference), or 0
// when the source is no longer tied.
Word xv_source_name(Word source);
// The tie of an external variable's value (a symbol's value word), or null for any other value
// or a source no longer tied.
TieSlot *xv_tie_of(Word value);
// Forgets every source (their ties are about to go).
void xv_sources_forget();
