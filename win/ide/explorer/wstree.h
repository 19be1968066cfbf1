// The explorer's tree container (class QuorvaWSTree): a SysTreeView32 shared by several browsers
// through item providers, each serving a closed range of item types. The container turns the
// tree's notifications into provider operations, expands to a depth limit, builds item paths,
// walks refreshes and takes drops of object names onto namespace items.
//
// Plan: the container keeps a WsTreeCtx (window property 98) with the tree control, the view, the
// providers (newest first) and the root text. Every item's lParam is its TreeItemData (treehelpers.h),
// freed when the container deletes the item (wstree_delete_item, wstree_delete_children) or a
// collapse resets its children. Faults of the provider framework (overlapping ranges, an item no
// provider serves) are system error 750 with errno 1 and 2.
//
// Routines: ExplorerView, TreeProvider, WsTreeCtx; wstree_create, wstree_add_provider,
// wstree_provider_of, wstree_has_provider, wstree_ctx; wstree_expand_item, wstree_delete_children,
// wstree_delete_item, wstree_expand_deep, wstree_expand_all, wstree_depth_limit;
// wstree_run_selected, wstree_refresh_type, outline_item_at_line; wstree_go_to, wstree_item_path,
// wstree_set_root_text; wstree_context_menu, wstree_leave_item, wstree_select_item; wstree_drop;
// wstree_proc.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/controls/comctl.h"
#include "host/draw/gdi.h"
#include "host/window/user.h"
#include "ide/idewindows.h"

const uint32_t EXPLORER_BORDERLESS = 0x40000, EXPLORER_PANE = 0x80000;
const uint32_t EXPLORER_OPT_STATUS = 1, EXPLORER_OPT_TOOLBAR = 2, EXPLORER_OPT_CAPTIONS = 4;

struct ExplorerView {
    QwHwnd frame = 0;
    QwHwnd tree = 0;
    QwHwnd toolbar = 0;
    QwGdiObj font = 0;
    uint32_t options = 0;
    uint32_t flags = 0;
    int64_t total_bytes = 0;     // -1 keep, -2 unknown, -3 not tracked
    int64_t selected_bytes = 0;
    int64_t count = 0;
    void (*status)(ExplorerView *view) = nullptr;
    void (*caption)(ExplorerView *view, const char16_t *path, const char16_t *suffix) = nullptr;
    QwHwnd trace_form = 0;       // the frame's trace form (preview), or 0
};

struct TreeProvider;
typedef char16_t (*TreeSeparatorFn)(QwHwnd tree, QwTreeItem item);
typedef int (*TreeRefreshFn)(QwHwnd tree, QwTreeItem item, uint32_t type, TreeProvider *p);
typedef void (*TreeAddRootsFn)(QwHwnd tree, const char16_t *root_text, ExplorerView *view);
typedef int (*TreeItemFn)(QwHwnd tree, QwTreeItem item);
typedef void (*TreeLabelFn)(QwHwnd tree, QwTreeItem item, const char16_t *text);
typedef void (*TreeMenuFn)(QwHwnd tree, QwTreeItem item, int32_t x, int32_t y);
typedef void (*TreeViewFn)(QwHwnd tree, QwTreeItem item, ExplorerView *view);
typedef int (*TreeLeaveFn)(QwHwnd tree, QwTreeItem old_item, QwTreeItem new_item, ExplorerView *view);
typedef int64_t (*TreeCommandFn)(QwHwnd tree, QwTreeItem item, ExplorerView *view, uint64_t wp, int64_t lp);
typedef void (*TreeInitMenuFn)(QwHwnd tree, QwTreeItem item, QwMenu menu, ExplorerView *view);
typedef int (*TreeRemoveFn)(QwHwnd tree);

// A provider: the range it serves and its operations in slot order (null: none).
struct TreeProvider {
    uint32_t first_type, last_type;
    TreeSeparatorFn separator;
    TreeRefreshFn refresh;
    TreeAddRootsFn add_roots;
    TreeItemFn expand;
    TreeItemFn collapse;
    TreeLabelFn end_label_edit;
    TreeMenuFn context_menu;
    void *reserved;
    TreeViewFn run;
    TreeViewFn select;
    TreeLeaveFn leave;
    TreeCommandFn command;
    TreeRemoveFn remove;  // the provider's items taken out of the tree
    TreeInitMenuFn init_menu;
};

struct WsTreeCtx {
    QwHwnd control = 0;
    uint8_t expanding_all = 0;
    int32_t deleting = 0;
    ExplorerView *view = nullptr;
    std::vector<TreeProvider> providers;  // newest first
    bool has_root_text = false;
    std::u16string root_text;
};

const int WSTREE_CTX_PROP = 98;
const int WSTREE_PATH_MAX = 1024;  // item paths: 1023 characters and the terminator
const int32_t WSTREE_CONTROL_ID = -1;
// Messages of the explorer's windows.
const uint32_t WSM_DROP = WM_USER + 310, WSM_DRAGOVER = WM_USER + 311, WSM_IS_DROP_TARGET = WM_USER + 312,
               WSM_HOOK_LABEL_EDIT = WM_USER + 313;

// A drop handed to a container (WSM_DROP: wParam the window under the drop point, lParam the
// block): 40 bytes of head, then the name list. A heap block of this layout, alive while the
// message is sent.
const uint32_t DROP_KEY_COPY = 8, DROP_KEY_SHIFT = 4;
struct DropBlock {
    uint32_t names_offset;  // 20: in 16-bit units from the block's start
    uint32_t keys;          // DROP_KEY_ bits
    uint32_t scope;         // the dragging window's scope
    int32_t x, y;           // the drop point, screen coordinates
    uint8_t zero[20];
};
static_assert(sizeof(DropBlock) == 40, "a drop block's head is 40 bytes");
inline const char16_t *drop_block_names(const DropBlock *b) {
    return reinterpret_cast<const char16_t *>(b) + b->names_offset;
}
// WSM_DRAGOVER's block: the key flags, the scope and the cursor in screen coordinates.
struct DragOverBlock {
    uint32_t zero;
    uint32_t keys;
    uint32_t scope;
    int32_t x, y;
};

QwHwnd wstree_create(QwHwnd parent, ExplorerView *view, int32_t id);
WsTreeCtx *wstree_ctx(QwHwnd container);
void wstree_add_provider(QwHwnd container, const TreeProvider *provider, const char16_t *root_text, ExplorerView *view);
TreeProvider *wstree_provider_of(QwHwnd container, QwTreeItem item);
bool wstree_has_provider(QwHwnd control, uint32_t type);

int wstree_expand_item(QwHwnd container, QwTreeItem item, int select);
void wstree_delete_children(QwHwnd container, QwTreeItem item);
void wstree_delete_item(QwHwnd container, QwTreeItem item);
// The depth limit (EXPLORER_DEPTH_LIMIT, 48 when absent or empty), read once; reset rereads it.
int wstree_depth_limit(bool reset = false);
void wstree_expand_deep(QwHwnd control, QwTreeItem item, int recursive, int select);
void wstree_expand_all(ExplorerView *view);

void wstree_run_selected(ExplorerView *view);
void wstree_refresh_type(QwHwnd container, uint32_t type);
// Visits the items in visible order from the first root; for each one of the provider of type
// calls visitor and stops at the first non-zero answer, which it answers.
typedef int (*OutlineVisitor)(QwHwnd tree, QwTreeItem item, uint32_t type, void *user);
int outline_item_at_line(QwHwnd container, OutlineVisitor visitor, uint32_t type, void *user);

QwTreeItem wstree_go_to(QwHwnd container, const char16_t *path);
// The item's path in a static buffer (empty when it would pass 1023 characters).
const char16_t *wstree_item_path(QwHwnd control, QwTreeItem item);
void wstree_set_root_text(QwHwnd container, const char16_t *text);

void wstree_context_menu(QwHwnd container, int32_t x, int32_t y);
int wstree_leave_item(QwHwnd container, ExplorerView *view, QwTreeItem old_item, QwTreeItem new_item);
void wstree_select_item(QwHwnd container, ExplorerView *view, QwTreeItem new_item);
// A drop on the container: the result of explorer_copy_names, 0 when refused or not on an item.
int64_t wstree_drop(QwHwnd container, const DropBlock *drop);

int64_t wstree_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
// The registered class name (QuorvaWSTree with the instance suffix).
const char16_t *wstree_class_name();
