// The type-library browser of the workspace explorer: the tree provider of the item kinds 256 to
// 511 (a "TypeLibs" tree of the loaded and the registered libraries with their coclasses,
// interfaces, enumerations, event sets, methods and properties, and "[Methods]" and
// "[Properties]" under a workspace name whose value is an OLE object), the details of the
// selected item in a list view of the explorer's right-hand pane, loading and unloading from the
// tree's context menu, and the help of members.
//
// The list lives in a container (class QuorvaTlibViewContainer, child 257 of the pane) made for
// one item kind, its creation parameter; its columns' order and widths are kept under
// "Explorer\TLIBView<kind>" (written when the pane closes the container, read when columns are
// set). The refresh answers 0, so that the explorer's walk reaches every item of the kinds.
//
// Routines: TlibExplorerHandler and its operations tlv_path_separator, tlv_refresh_item,
// tlv_install, tlv_expand, tlv_context_menu, tlv_select, tlv_close, tlv_command, tlv_remove,
// tlv_init_menu; tlv_container (and tlv_container_proc), tlv_set_columns, tlv_list_constants,
// tlv_list_member, tlv_member_rows, tlv_list_library, tlv_list_node, tlv_load_unload, tlv_help.
#pragma once

#include <cstdint>

#include "host/com/com.h"
#include "host/controls/comctl.h"
#include "host/window/user.h"
#include "ide/explorer/wstree.h"
#include "memory/ws.h"

enum TlvKind : uint32_t {
    TLV_OBJECT = 256, TLV_ROOT = 257, TLV_OBJECT_METHOD = 273, TLV_OBJECT_METHODS = 293, TLV_OBJECT_PROPERTIES = 294,
    TLV_REGISTERED = 307, TLV_REGISTERED_LIBRARY = 308, TLV_LOADED = 310, TLV_LIBRARY = 311, TLV_ENUMS = 313,
    TLV_COCLASSES = 314, TLV_INTERFACES = 315, TLV_EVENT_SETS = 316, TLV_ENUM = 317, TLV_COCLASS = 318,
    TLV_COCLASS_INTERFACES = 319, TLV_COCLASS_EVENT_SETS = 320, TLV_INTERFACE = 321, TLV_EVENT_INTERFACE = 322,
    TLV_EVENTS = 323, TLV_METHODS = 324, TLV_EVENT = 325, TLV_METHOD = 326, TLV_PROPERTIES = 327, TLV_PROPERTY = 328,
    TLV_LAST = 511,
};
const int TLV_CONTAINER_ID = 257, TLV_LIST_ID = 405, TLV_IMAGE = 9;
const int64_t TLV_CMD_LOAD = 256, TLV_CMD_UNLOAD = 257, TLV_CMD_HELP = 61, TLV_CMD_COLUMNS = 800,
              TLV_CMD_COLUMNS_LAST = 810;
const uint32_t TLV_MSG_FONT = 2220;

extern const TreeProvider TlibExplorerHandler;

char16_t tlv_path_separator(QwHwnd tree, QwTreeItem item);
int tlv_refresh_item(QwHwnd tree, QwTreeItem item, uint32_t kind, TreeProvider *p);
// The root item "TypeLibs" appended at the tree's root (an existing root of that text given its
// kind); tlv_installed answers whether the root item exists.
void tlv_install(QwHwnd tree, const char16_t *root_text, ExplorerView *view);
bool tlv_installed(QwHwnd tree);
int tlv_expand(QwHwnd tree, QwTreeItem item);
void tlv_context_menu(QwHwnd tree, QwTreeItem item, int32_t x, int32_t y);
void tlv_select(QwHwnd tree, QwTreeItem item, ExplorerView *view);
// The pane is to be closed: its container destroyed, its trace form asked to close; 1 when no
// trace form remains.
int tlv_close(QwHwnd tree, QwTreeItem old_item, QwTreeItem new_item, ExplorerView *view);
int64_t tlv_command(QwHwnd tree, QwTreeItem item, ExplorerView *view, uint64_t wp, int64_t lp);
// Every visible "TypeLibs" item deleted with its children; 1.
int tlv_remove(QwHwnd tree);
void tlv_init_menu(QwHwnd tree, QwTreeItem item, QwMenu menu, ExplorerView *view);

// The pane's list (the container made for the kind when the pane has none).
QwHwnd tlv_container(QwHwnd pane, uint32_t kind);
int64_t tlv_container_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
// Columns: heading (null: none) and width; then the saved layout of the kind applied.
struct TlvColumn {
    const char16_t *text;
    int32_t width;
};
void tlv_set_columns(QwHwnd list, const TlvColumn *columns, int count, uint32_t kind);
void tlv_list_constants(Word enum_node, QwHwnd list);
void tlv_list_member(Word iface, Word table, Word index, QwHwnd list, uint32_t kind);
int tlv_member_rows(Word iface, Word table, Word index, int row, QwHwnd list);
void tlv_list_library(QwHwnd list, const ComGuid &libid, const char16_t *version, const char16_t *locale);
void tlv_list_node(QwHwnd list, Word library, Word node);
// Command 256 (load) or 257 (unload) on an item; then the kind's items refreshed.
void tlv_load_unload(QwHwnd tree, QwTreeItem item, int64_t command);
// The help of the item's member or node: 0 when no help file was found; else the file and
// context handed to the help viewer.
int tlv_help(QwHwnd tree, QwTreeItem item, const char16_t *text);
// Shows a help file at a context: help_show_file (a file that is not there is said so in a
// message box); tests replace it.
extern void (*tlv_help_viewer)(const char16_t *file, uint32_t context);
