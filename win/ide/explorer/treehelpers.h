// Small shared pieces of the IDE browsers: tree-view helpers over items that carry a TreeItemData
// block (the workspace tree, the class outline and the other browsers), the explorer's
// process-wide counters (notification suppression, the wait cursor), the class image of a symbol,
// the explorer's keys and toolbar tips, the comparison of two list items' texts, and the pin list
// that keeps values alive for property windows.
//
// TreeItemData: each item's lParam is a malloc'd block owned by the item: the item type, the
// payload size, then the payload. An item without a block has type 0.
//
// Pin list (RootTable slot 43): workspace blocks of 7 words {size, count, tag 0x5385, next, 1,
// pinned value, window}, newest first; the slot is a root, so what they hold survives compaction.
//
// Routines: TreeItemData (tree_item_data_new, tree_item_type); treeview_item_param,
// treeview_item_text, treeview_find_child, treeview_find_exact, treeview_set_child,
// treeview_find_path, treeview_open_path, treeview_ancestor_of_type, treeview_topmost_of_type;
// explorer_suppress_notify (the count), explorer_wait_cursor_raise, explorer_wait_cursor_lower,
// explorer_wait_cursor_count; explorer_image_index, explorer_load_images (the image lists); explorer_on_key, explorer_tooltip_text;
// rebar_create, rebar_add_band, toolbar_create, toolbar_button; objlist_compare_names;
// explorer_pin_value, explorer_unpin_value, explorer_pinned_value.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/controls/comctl.h"
#include "host/window/user.h"
#include "memory/ws.h"

// ---- Tree items ----

struct TreeItemData {
    uint32_t type;
    uint64_t size;  // payload bytes after the head
};
const size_t TREE_ITEM_HEAD = 16;
// A new block of the type with a copy of the payload (size bytes; null payload: zeroed).
TreeItemData *tree_item_data_new(uint32_t type, const void *payload, uint64_t size);
inline void *tree_item_payload(TreeItemData *d) { return reinterpret_cast<char *>(d) + TREE_ITEM_HEAD; }

// The blocks a tree's items hold, kept per tree so that those still held when the tree goes are
// freed with it (the tree view tells nobody of the items it drops with itself).
void treeview_track_block(QwHwnd tree, TreeItemData *d);
// The block is no item's any more: forgotten and freed.
void treeview_free_block(QwHwnd tree, TreeItemData *d);
void treeview_free_blocks(QwHwnd tree);

// The item's lParam (its TreeItemData); null for item 0 and for TVI_ROOT.
TreeItemData *treeview_item_param(QwHwnd tree, QwTreeItem item);
// The item's type (0 without a block).
uint32_t treeview_item_type(QwHwnd tree, QwTreeItem item);
// The label in a static buffer of 256 characters, overwritten by the next call.
const char16_t *treeview_item_text(QwHwnd tree, QwTreeItem item);
// The first child of parent (TVI_ROOT or 0: the roots) labelled name; labels that both begin
// with "⎕" compare the rest ignoring case. 0 when none.
QwTreeItem treeview_find_child(QwHwnd tree, QwTreeItem parent, const char16_t *name);
QwTreeItem treeview_find_exact(QwHwnd tree, QwTreeItem parent, const char16_t *text);
// The child of ins->parent with ins->item's label gets the type and payload (its block must have
// the same payload size: else system error 750, errno 3) and ins->item's fields; otherwise a new
// item with a new block is inserted. Answers the item.
QwTreeItem treeview_set_child(QwHwnd tree, QwTvInsert *ins, uint32_t type, const void *payload, uint64_t size);
// The item of a dotted path, component by component from the roots; 0 when one is missing.
QwTreeItem treeview_find_path(QwHwnd tree, const char16_t *path);
// The same walk, expanding each item a further component follows.
QwTreeItem treeview_open_path(QwHwnd tree, const char16_t *path);
QwTreeItem treeview_ancestor_of_type(QwHwnd tree, QwTreeItem item, uint32_t type);
QwTreeItem treeview_topmost_of_type(QwHwnd tree, QwTreeItem item, uint32_t type);

// The drop highlight (TVIS_DROPHILITED) follows the screen point over the tree: moved from the
// previous item to the one under the point when under is the tree, removed otherwise. Answers
// whether an item lies under the point.
const uint32_t TVIS_DROPHILITED = 0x8;
bool wstree_drop_highlight(QwHwnd tree, QwHwnd under, QwPoint screen);
// The item that has the drop highlight (0: none).
QwTreeItem wstree_drop_highlighted();

// The trace form of a window: the window itself when it is one, else its first child that is;
// 0 when none. trace_form_object: the symbol its editor (control 1 inside control 99) shows, or
// null.
QwHwnd trace_form_of(QwHwnd window);
Word *trace_form_object(QwHwnd window);
// Whether the trace form of the window holds an edit in progress (its editor is modified).
bool trace_form_editing(QwHwnd window);

struct ExplorerView;
// The frame's trace form shows the symbol: the one there is closed, a new one opened on it as a
// child of the view's frame (an editor, flags the view's, 8 more when the focus is elsewhere,
// and option), brought to the top and announced to the frame; drawing is held meanwhile.
// Answers whether the form now shows the symbol.
bool explorer_show_in_trace(ExplorerView *view, Word *symbol, uint32_t option);
// The preview of the item, or of its topmost ancestor of the type: false when there is none;
// true without a change while the form holds an edit or already shows the symbol; else
// explorer_show_in_trace's answer.
bool explorer_preview_item(ExplorerView *view, QwHwnd tree, QwTreeItem item, uint32_t type, uint32_t option);

// System error 750 with errno set: the explorer's internal faults.
[[noreturn]] void explorer_internal_fault(int code);

// While non-zero the tree and list containers ignore WM_NOTIFY (raised around selection changes
// the program makes).
extern int explorer_suppress_notify;

// The wait-cursor count: raising it shows the wait cursor (the arrow when it was -1); lowering it
// never goes below 0 and shows the arrow at 0, the wait cursor otherwise.
void explorer_wait_cursor_raise();
void explorer_wait_cursor_lower();
int explorer_wait_cursor_count();

// Images of the class strip.
enum ExplorerImage : int32_t {
    EXPLORER_IMAGE_NONE = 0, EXPLORER_IMAGE_VARIABLE = 1, EXPLORER_IMAGE_FUNCTION = 2,
    EXPLORER_IMAGE_OPERATOR = 3, EXPLORER_IMAGE_NAMESPACE = 4, EXPLORER_IMAGE_GUI = 5,
    EXPLORER_IMAGE_METHOD = 10, EXPLORER_IMAGE_PROPERTY = 11, EXPLORER_IMAGE_INSTANCE = 12,
};
// The symbol's image in the class strip (null: 0).
int explorer_image_index(Word *symbol);
// The class strip "CLASSES" (the resource library first, then the program) as the explorer's
// 16- and 32-pixel image lists, made once at start-up; 0 while no module holds the strip.
void explorer_load_images();
QwImageList explorer_small_images();
QwImageList explorer_large_images();
// The tool bar strip "EXPLORER" (14 images of 16 pixels) as an image list, made on first use
// (0 while no module holds the strip); every explorer tool bar shows it.
QwImageList explorer_toolbar_images();
// Forgets the lists above without destroying them (tests: qwin's reset destroyed them).
void explorer_images_forget();

// The explorer's keys (a list or tree key notification's virtual key): the key bound to EP closes
// the container's parent; Ctrl+A 31, Ctrl+C 14, Ctrl+G 26; Alt+Enter 21; Backspace 22, Delete 12,
// F2 18, F3 20, F5 10, each sent to the container as WM_COMMAND. Answers whether a key was used.
bool explorer_on_key(QwHwnd container, int32_t vk);
// The toolbar tip of a command id (empty for one it does not know) into buffer (256 characters).
const char16_t *explorer_tooltip_text(int32_t id, char16_t *buffer);

// The explorer's and Find Objects' bars. rebar_create: a "ReBarWindow32" 40 pixels high whose
// subclass passes WM_INITMENUPOPUP to its parent (the old procedure kept as window property 20).
// rebar_add_band: the child in a band (RBBS_GRIPPERALWAYS added) at index. toolbar_create: a
// "ToolbarWindow32" (id 401) as wide as the parent and 32 pixels high, flat in a rebar; with
// captions and a rebar the buttons' texts (each button's data a char16_t pointer) become the
// bar's strings; shown when style has WS_VISIBLE. The "EXPLORER" image strip is not loaded yet:
// the buttons have no images.
QwHwnd rebar_create(QwHwnd parent);
bool rebar_add_band(QwHwnd rebar, QwHwnd child, uint32_t style, int32_t min_width, int32_t min_height, int32_t id, int32_t index);
const int32_t EXPLORER_TOOLBAR_ID = 401;
QwHwnd toolbar_create(QwHwnd parent, QwHwnd rebar, const struct QwTbButton *buttons, int count, uint32_t style,
                      bool captions);
// A tool-bar button of the image, command and style (a separator: command 0), enabled, its caption
// in its data for toolbar_create.
struct QwTbButton toolbar_button(int32_t image, int32_t command, uint8_t style, const char16_t *caption);

// A menu on a tool bar. menuband_create: a flat "ToolbarWindow32" (control -2) in the coolbar with
// a text button for each popup of the menu (in its order, the popup's text with its "&"); 0
// without a menu or coolbar. A button's press (its TBN_DROPDOWN, which reaches the coolbar's
// parent) is handed to menuband_notify, which tracks that popup below the button for the
// coolbar's parent: WM_INITMENUPOPUP and the chosen command go to it as from its own menu.
// menuband_key: the popup whose text marks the key (upper-cased) with "&" opened; nonzero then.
const int32_t MENUBAND_ID = -2, MENUBAND_FIRST_COMMAND = 0x7E00;
QwHwnd menuband_create(QwMenu menu, QwHwnd coolbar);
bool menuband_notify(QwHwnd band, const struct QwNmhdr *hdr);
int menuband_key(QwHwnd band, uint32_t key);

// LVM_SORTITEMSEX's comparison of two items' labels (the datum the list), code unit by code unit;
// -1, 0 or 1.
int32_t objlist_compare_names(int64_t item1, int64_t item2, int64_t list);

// ---- The pin list ----

const int EXPLORER_PIN_SLOT = 43;
const Word EXPLORER_PIN_TAG = 0x5385;
// The window's pin block holds value (counted) from now on: its old value is released; a window
// without a block gets a new one at the head.
void explorer_pin_value(uint64_t window, Word value);
// Unlinks the window's block, releasing its value and the block; nothing for a window without one.
void explorer_unpin_value(uint64_t window);
// The value pinned for the window (uncounted), or 0.
Word explorer_pinned_value(uint64_t window);
