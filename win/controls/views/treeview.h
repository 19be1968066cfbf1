// Items of a TreeView: the outline built from Items and Depth (with ImageIndex and
// SelImageIndex), the table from pre-order positions to item handles, the AddItems,
// AddChildren, DeleteItems and DeleteChildren methods that change the control and splice the
// four item properties in step, label edits and the display-information answers.
//
// A TreeView holds one string per item in Items (pre-order, a parent before its children) and
// an absolute depth per item in Depth (first 0, each at most one deeper than the one before;
// past its end the last depth holds). ImageIndex and SelImageIndex hold one zero-based image
// per item or one for all (none: 0; no SelImageIndex: the image). The control holds no copies
// of the texts: every item is inserted with callback text and asks the form for it
// (TVN_GETDISPINFOW) by its lParam, which is its pre-order position.
//
// The item table: the item count and then the handles by position (C heap) under window
// property 91 of the tree window, owned by the store (freed when it goes or the window does;
// a table whose count is not the tree's is built again). Building it walks
// the tree once and writes every item's position into its lParam; every insertion and
// deletion drops it, and the next lookup builds it again, so positions stay right without
// touching the items one by one.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/controls/comctl.h"
#include "memory/ws.h"

const int WPROP_TREE_ITEMS = 91;  // the item table's window property
const int TREE_S_SELIMAGEINDEX = 7;  // the held slot of SelImageIndex

// The item table's allocator (malloc; tests make it fail: system error 145).
extern void *(*tree_table_alloc)(size_t bytes);

// Operation 5 of the textproc table for a TreeView: every item deleted, the held Items
// inserted with their depths and images (redraw off meanwhile, on again unless Redraw is 0),
// the window invalidated. 0 when the control refused an item (the caller shows the old Items
// again and raises LIMIT ERROR).
int textproc_set_tree_items(Word index);
// Inserts count items from the values in the registers (Items in the right argument, Depth in
// the left, ImageIndex in GuiValueReg and SelImageIndex in the result; each may be empty)
// under parent (an item, TVI_ROOT or 0), the first after `after` (TVI_FIRST, TVI_LAST or an
// item) and each later top-level one after the one before it. 0 when the control refused one.
int tree_insert_items(Word index, Word count, QwTreeItem parent, QwTreeItem after);
// The largest value of the Depth vector in the left-argument register; 0 without one, -1 for
// an empty one.
int32_t textproc_max_depth();
// The item after item in pre-order (first child, else next sibling, else the next sibling of
// the nearest ancestor that has one); 0 at the end.
QwTreeItem tree_next_preorder(QwHwnd w, QwTreeItem item);
// The item table built anew and stored (see above); system error 145 when it cannot be had.
QwTreeItem *tree_item_table_build(QwHwnd w);
// The handle of the item at a zero-based pre-order position; 0 at or past the item count.
QwTreeItem tree_item_handle(Word index, int32_t position);
// The item's lParam, its pre-order position (the table built first when it is missing).
int64_t tree_item_param(Word index, QwTreeItem item);
// SelImageIndex (selected) or ImageIndex at position, else dflt.
int32_t tree_item_image(Word index, int64_t position, int selected, int32_t dflt);
// AddItems (children 0) and AddChildren (1) at a zero-based position (-1: none) of new Items,
// Depth (checked as the property is), ImageIndex and SelImageIndex (⎕IO taken off here): the
// position of the first new item.
int32_t tree_add_items(Word index, int children, int32_t position, Word items, Word depths, Word images,
                       Word selected_images);
// DeleteItems (children 0: count siblings from position, each with its subtree) and
// DeleteChildren (1: every child of the item at position): the number of items removed.
int32_t tree_delete_items(Word index, int children, int32_t position, int32_t count);
// The four item properties spliced: count new entries at position r (old item count d; new
// depths + depth_add) from the values in the registers as tree_insert_items reads them; and
// count entries from start removed.
void tree_props_insert(Word index, Word d, Word r, int32_t depth_add, Word count);
void tree_props_delete(Word index, Word start, Word count);
// A property vector with count new values inserted at position (old count n; integers get add
// added; nested items referenced): the new value (counted), or 0 when nothing is done (the old
// vector shorter than position). A one-value or absent integer property first becomes n copies
// of its value (0 when absent). new_values may be a scalar or one item for count 1.
Word props_vector_insert(Word old, Word position, Word n, int type, Word count, int32_t add, Word new_values);
// The vector without its items start … start + count - 1 (an empty nested result with the empty
// character vector as its prototype): the new value (counted), 0 when nothing is done.
Word props_vector_delete(Word old, Word start, Word count, int type);
// EndEditLabel of a tree item: the text stored in Items and shown by the item; the enclosing
// PropertyPage marked changed.
int tree_set_item_text(Word index, int32_t position, Word text);
// Items in an item's subtree, the item itself not counted; its ancestors.
Word tree_descendants(QwHwnd w, QwTreeItem item);
Word tree_ancestors(QwHwnd w, QwTreeItem item);
// WM_NOTIFY of a TreeView (the form's notice table): TVN_GETDISPINFOW answered with the text of
// the Items entry of the item's position. 1 when it took the notice.
int treeview_on_notify(Word index, QwNmhdr *hdr, int64_t *answer);
