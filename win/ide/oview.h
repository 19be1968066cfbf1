// The class outline view: a tree beside an editor pane showing a class or namespace script.
// Its top item is the script; under an item, headings ("[Constructors]", "[Fields]", ...) group
// the members the pane's outline finds inside it, each member leading to its lines. Selecting a
// member selects its lines in the pane; expanding an item fills it lazily; the popup
// "OOViewPopup" inserts a new member through the "Insert Item" prompt.
//
// Each tree item carries a TreeItemData block (its lParam, treehelpers.h): the item type and, for
// members, a copy of the lines and level it spans. A refill marks the children of an item stale, finds the ones it
// keeps by their text and updates them in place, inserts the new ones and deletes what is still
// stale: the tree keeps its open headings across the refresh after every edit.
//
// Routines: oview_add_root, oview_show_path, oview_add_heading, oview_fill, oview_add_member,
// oview_walk_nodes, oview_expand, oview_on_expanding, oview_select, oview_on_select,
// oview_on_close_request, oview_popup, oview_insert_item; oview_attach and oview_detach (the view's
// pane and form), oview_item_range (a member's lines); the view's tree provider (OviewProvider,
// for a QuorvaWSTree container) and the refresh after an edit (jedit_refresh_outline_pane).
#pragma once

#include <cstdint>

#include "host/controls/comctl.h"
#include "host/window/user.h"
#include "editor/editrec.h"
#include "ide/explorer/wstree.h"
#include "memory/ws.h"

// Item types.
enum OviewType : uint32_t {
    OVIEW_TOP = 768, OVIEW_FIELD = 790, OVIEW_PROPERTY = 791, OVIEW_METHOD = 799, OVIEW_CONSTRUCTOR = 868,
    OVIEW_SECTION = 870, OVIEW_NAMESPACE = 871, OVIEW_H_FIELDS = 890, OVIEW_H_PROPERTIES = 891,
    OVIEW_H_METHODS = 899, OVIEW_H_CLASSES = 962, OVIEW_H_CONSTRUCTORS = 968, OVIEW_H_DFNS = 969,
    OVIEW_H_SECTIONS = 970, OVIEW_H_NAMESPACES = 971, OVIEW_STALE = 1023,
};
const int32_t OVIEW_IMAGE_HEADING = 16, OVIEW_IMAGE_TOP = 12;
// The popup's commands: 256 + a member kind (50, 56, 60, 61, 254, 255).
const int64_t OVIEW_COMMAND_BASE = 256;
const int OVIEW_SYSERR_HEADING = 750;  // a heading's item already carries data

// The lines a member spans and its level.
struct OviewRange {
    int32_t first, last, level;
};

// The editor pane a view's tree shows and the form it closes (the view's container).
void oview_attach(QwHwnd tree, QwHwnd pane, QwHwnd form);
// The tree is going: its records freed, its pane forgotten.
void oview_detach(QwHwnd tree);
// A member item's range in its block (null for the top item, headings and items without one).
OviewRange *oview_item_range(QwHwnd tree, QwTreeItem item);

// The top item of that name (at most 255 characters): updated when a top-level item of that
// text exists, else inserted sorted; type 768, image 12.
QwTreeItem oview_add_root(QwHwnd tree, const char16_t *name);
// The top item for the dotted path, expanded.
QwTreeItem oview_show_path(QwHwnd tree, const char16_t *path);
// The parent's heading of that type: found by its text and given the type (system error 750 when
// it carries data), else inserted after `after` (0: first) with one child announced.
QwTreeItem oview_add_heading(QwHwnd tree, QwTreeItem parent, uint32_t type, QwTreeItem after = 0);
// The item's headings, in their order, for every heading that has members; the stale rest deleted.
void oview_fill(QwHwnd tree, QwTreeItem item);
// The outline walk's routine for a heading (context an OviewWalk): a qualifying node becomes a
// member item under it, then expanded; 0 always.
int oview_add_member(Word *node, void *context);
// Walks the pane's outline with routine over the nodes that may be members of parent's heading
// item of type (the context's range filled from parent). False without a pane.
struct OviewWalk {
    QwHwnd tree;
    QwTreeItem heading, parent;
    uint32_t type;
    OviewRange range;
    int count;
};
bool oview_walk_nodes(QwHwnd tree, QwTreeItem item, QwTreeItem parent, uint32_t type, int (*routine)(Word *, void *),
                      OviewWalk *walk);
// Fills a top, class, section or namespace item (type 768, 870, 871 or 0); for a heading sets
// its child count and, when it is expanded, refills its members.
void oview_expand(QwHwnd tree, QwTreeItem item, uint32_t type);
void oview_on_expanding(QwHwnd tree, QwTreeItem item);
// A member item chosen while the tree has the focus: the pane shows its first and last lines and
// selects the cursor line.
void oview_select(QwHwnd form, QwHwnd tree, QwTreeItem item);
void oview_on_select(QwHwnd tree, QwTreeItem item);
// A close request (bit 2 of the notification) on an item other than a heading or member closes
// the view's form: whether it closed.
int oview_on_close_request(QwHwnd tree, QwTreeItem item, uint32_t notification);
// The popup at (x, y), screen: a chosen member kind inserted through Insert Item. Always 1.
int oview_popup(QwHwnd tree, QwTreeItem item, int32_t x, int32_t y);
// Insert Item: the new member of the kind typed in the "Insert Item" prompt, proposed by the
// pane's caption for the kind, inserted into the pane's script. Nothing for other kinds.
void oview_insert_item(QwHwnd form, QwHwnd tree, int kind);

// The outline's provider of item types 768 to 1023 in a QuorvaWSTree container (wstree.h): the
// root text is the edited object's path (its top item shown and opened); expanding an item fills
// it, choosing one selects its lines in the pane, the context menu is OOViewPopup.
extern const TreeProvider OviewProvider;
// After an edit: the outline pane of the window's form (its child 6), when it has one, refreshed
// in place from the pane's outline.
void jedit_refresh_outline_pane(EditWindowRef *ref);
