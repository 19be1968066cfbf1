// The workspace provider of the explorer tree (item types 0-255): the roots # and ⎕SE, child
// namespaces, the groups "[Vars]" and "[Fns/Ops]" with their names; refreshes that keep the tree
// in step with the workspace; the selected namespace or group shown in the list container, a
// selected name previewed in the frame's trace form.
//
// Item types: 0 #, 1 ⎕SE, 10 + name class for a name (12 variable, 13 function, 14 operator, 19
// namespace ...), 26 a namespace whose record has flag bit 31, 28 "[Vars]", 29 "[Fns/Ops]", 30 and
// 35 groups of operators and of namespaces. A group t stands for the names of class (t + 6) mod 32.
//
// Routines: WsProvider (the provider's table row), the operations wstree_add_roots,
// wstree_on_expand, wstree_on_refresh, wstree_on_run, wstree_on_select, wstree_on_leave,
// wstree_on_command, wstree_on_init_menu; wstree_show_item, wstree_fill_space, wstree_item_type,
// wstree_add_name, wstree_add_vars_folder, wstree_add_fns_folder, symbol_has_children,
// ns_is_scripted, wstree_refresh_item, wstree_sync_children, wstree_item_symbol,
// wstree_group_mask; the preview hook.
#pragma once

#include <cstdint>

#include "ide/explorer/wstree.h"
#include "memory/ws.h"

enum WsItemType : uint32_t {
    WS_ITEM_ROOT = 0, WS_ITEM_SESSION = 1, WS_ITEM_VARIABLE = 12, WS_ITEM_FUNCTION = 13, WS_ITEM_OPERATOR = 14,
    WS_ITEM_NAMESPACE = 19, WS_ITEM_SYSTEM = 25, WS_ITEM_TOP = 26, WS_ITEM_VARS = 28, WS_ITEM_FNS = 29,
    WS_ITEM_OPS = 30, WS_ITEM_SPACES = 35, WS_ITEM_OCX = 256, WS_ITEM_SCRIPTED = 768,
};
const uint32_t WS_MASK_VARS = 4, WS_MASK_FNS = 24, WS_MASK_SPACES = 512, WS_MASK_ALL = 540;

extern const TreeProvider WsProvider;

void wstree_add_roots(QwHwnd tree, const char16_t *root_text, ExplorerView *view);
int wstree_on_expand(QwHwnd tree, QwTreeItem item);
int wstree_on_refresh(QwHwnd tree, QwTreeItem item, uint32_t type, TreeProvider *p);
void wstree_on_run(QwHwnd tree, QwTreeItem item, ExplorerView *view);
void wstree_on_select(QwHwnd tree, QwTreeItem item, ExplorerView *view);
int wstree_on_leave(QwHwnd tree, QwTreeItem old_item, QwTreeItem new_item, ExplorerView *view);
int64_t wstree_on_command(QwHwnd tree, QwTreeItem item, ExplorerView *view, uint64_t wp, int64_t lp);
void wstree_on_init_menu(QwHwnd tree, QwTreeItem item, QwMenu menu, ExplorerView *view);

// The class mask of a group type (28-35), 0 for anything else.
uint32_t wstree_group_mask(uint32_t type);
int wstree_show_item(QwHwnd tree, QwTreeItem item, QwHwnd list, ExplorerView *view);
void wstree_fill_space(const char16_t *path, QwHwnd tree, QwTreeItem item, uint32_t mask);
uint32_t wstree_item_type(QwHwnd tree, Word *symbol, uint32_t mask);
QwTreeItem wstree_add_name(QwHwnd tree, QwTreeItem parent, Word *symbol, uint32_t type);
QwTreeItem wstree_add_vars_folder(QwHwnd tree, QwTreeItem parent);
QwTreeItem wstree_add_fns_folder(QwHwnd tree, QwTreeItem parent);
bool symbol_has_children(Word *symbol);
bool ns_is_scripted(Word *symbol);
void wstree_refresh_item(QwHwnd tree, QwTreeItem item);
int wstree_sync_children(QwHwnd tree, QwTreeItem item, uint32_t mask);
// The symbol the item's path names, under the guard; null when it cannot be entered or the path
// names nothing.
Word *wstree_item_symbol(QwHwnd tree, QwTreeItem item);

// A preview of a selected name of the tests' own, asked instead of the frame's trace form
// (explorer_preview_item) when set: asked to show the symbol; answers whether it shows it.
extern bool (*explorer_preview_hook)(ExplorerView *view, Word *symbol);
// With that preview: whether it holds unsaved changes (it then stays as it is).
extern bool (*explorer_preview_busy_hook)(ExplorerView *view);
