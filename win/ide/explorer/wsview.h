// The explorer's list container (class QuorvaWsViewContainer, child 1 of the explorer frame): the
// object list (id 405) of the namespace or group selected in the tree, filled and refreshed
// incrementally, its settings kept, the list's name requests answered, its notifications and the
// explorer's commands carried out, the explorer's menus set up.
//
// Settings: scope (Explorer\Globals, 1 global), auto arrange (Explorer\AutoArrange, 1) and the view
// (Explorer\WSView\ListMode, details) are read when the class is registered and written when a
// container goes (never in a quiet runtime); the sort (by name) and its order last for the process.
//
// Routines: wsview_create, wsview_list_of, wsview_fill, wsview_set_caption,
// wsview_selection_changed, wsview_init_menu, wsview_command, wsview_proc; the settings
// (wsview_scope, wsview_settings, wsview_settings_read); the hook of the item commands that belong
// to the explorer's item operations.
#pragma once

#include <cstdint>

#include "host/window/user.h"
#include "ide/explorer/wstree.h"

const int WSVIEW_CONTAINER_ID = 1, WSVIEW_LIST_ID = 405;
const int WSVIEW_PATH_PROP = 99, WSVIEW_VIEW_PROP = 100;
const int WSVIEW_COLUMNS_FIRST = 800;
extern const char16_t WSVIEW_SETTINGS_KEY[];  // "Explorer\WSView"

struct WsViewSettings {
    int32_t scope = 1;
    int32_t auto_arrange = 1;
    int32_t view = 504;
    int32_t sort = 505;
    int32_t descending = 0;
};
WsViewSettings &wsview_settings();
// Reads scope, auto arrange and view from the configuration.
void wsview_settings_read();
int wsview_scope();

// The list (creating the container the first time).
QwHwnd wsview_create(ExplorerView *view);
// The frame's list, or 0.
QwHwnd wsview_list_of(ExplorerView *view);
// Fills the list with the names of the namespace of the classes in the mask; the total bytes (-2
// when a size is unknown, -3 when options bit 0 is clear).
int64_t wsview_fill(QwHwnd list, const char16_t *path, uint32_t mask, uint32_t options);
void wsview_set_caption(ExplorerView *view, const char16_t *path, QwHwnd list, int64_t total);
void wsview_selection_changed(ExplorerView *view, int64_t total, QwHwnd list);
void wsview_init_menu(QwMenu menu, ExplorerView *view);
// A command of the explorer (WM_COMMAND's wParam and lParam) carried out by the container.
void wsview_command(QwHwnd container, uint64_t wp, int64_t lp);
int64_t wsview_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);

// The commands whose work belongs to tools not here yet (Find 20, and Set Session Space 33 once
// the list's namespace was entered) reach this hook with the list.
extern int (*wsview_item_command_hook)(QwHwnd list, int32_t id);
// Renames the item to text: the name is checked and the object moved to the new name in the
// list's namespace; false keeps the old label. (The list's own label edits go through
// explorer_rename_item.)
bool wsview_rename_item(QwHwnd list, int item, const char16_t *text);
// Whether the frame's configuration dialog is open (menu items 36 and 37 wait for it).
extern bool (*wsview_config_dialog_open)();
