// Docking frames: the registry of dockable window kinds and the moves of a kind's window between
// floating (a top-level window) and docked (a child pane of a dock host, laid out by the host's
// split tree).
//
// Routines: dock_tool_window_create, dock_register_kind, dock_register, dock_unregister, dock_remove_temporary, dock_find, dock_find_by_name,
// dock_kinds (the list, newest first), dock_register_ide_kinds (the environment's table
// DOCK_IDE_KINDS); dock_show, dock_toggle, dock_at_rect, dock_place, dock_create_window,
// dock_show_window, dock_attach (the window's node under property 14), dock_node_of;
// dock_named_beside, dock_pane_command, dock_pane_state, explorer_is_collapsed;
// dock_move_children, is_child_window, dock_is_mdi_child, dock_for_each_pane; dock_reset_all;
// dock_placement_object, dock_save_placement, dock_save_flags, dock_reset_docking.
#pragma once

#include <cstdint>

#include "host/window/user.h"
#include "memory/ws.h"

// The dock ids of the environment's tool windows.
const uint32_t DOCK_ID_DEBUGGER = 0x80000001u, DOCK_ID_SISTACK = 0x80000002u, DOCK_ID_STATUS = 0x80000004u,
               DOCK_ID_EDITOR = 0x80000008u, DOCK_ID_EXPLORER = 0x80000020u, DOCK_ID_THREADS = 0x80000100u,
               DOCK_ID_SPY = 0x80000200u, DOCK_ID_TOKEN_POOL = 0x80000400u, DOCK_ID_LANGUAGE_BAR = 0x80000800u,
               DOCK_ID_SESSION = 0x80000000u;

// Flags of a kind.
const uint32_t DF_VERTICAL = 0x1, DF_DOCKABLE = 0x8, DF_MINIMIZE_BUTTON = 0x10, DF_MAXIMIZE_BUTTON = 0x20,
               DF_CLOSE_BUTTON = 0x40, DF_FAR_SIDE = 0x80, DF_TITLE_STYLE = 0x100, DF_CAPTION_HIDDEN = 0x200,
               DF_ABOVE_SESSION = 0x400, DF_CLIENT_EDGE = 0x800, DF_NO_EDGE_LINE = 0x1000,
               DF_KEEP_CAPTION = 0x2000, DF_NO_ABOVE_SESSION = 0x4000, DF_TEMPORARY = 0x8000,
               DF_NO_MENU = 0x10000, DF_DOCKED = 0x20000, DF_NO_CAPTION_BAR = 0x40000, DF_MDI_CHILD = 0x80000,
               DF_NO_HIDE_CAPTION = 0x100000, DF_OWNERDRAW_ITEM = 0x200000, DF_NO_ACTIVATE = 0x400000;

// Side codes (bits: 1 horizontal edge, 2 near, 4 vertical edge, 8 far).
const uint32_t DOCK_SIDE_TOP = 3, DOCK_SIDE_LEFT = 6, DOCK_SIDE_BOTTOM = 9, DOCK_SIDE_RIGHT = 12;

// Window property keys of docking.
const int32_t DOCK_PROP_NODE = 14, DOCK_PROP_HOST = 15, DOCK_PROP_TOOLTIP = 56, DOCK_PROP_SYSCOMMAND = 57,
              DOCK_PROP_PREVIOUS_PROC = 81;

// Messages of docking: a window and its descendants save their state; a host restores its
// layout; parent chains hear that a docked window left (wParam 0) or arrived (1); the new window
// takes over from the old (wParam old, lParam new); shown (lParam the request); asked to make
// the kind's window itself (lParam the DockCreate); answering nonzero keeps it from being
// destroyed; a kept pane was placed again; refresh after showing.
const uint32_t DOCK_MSG_SAVE_STATE = 5125, DOCK_MSG_RESTORE_LAYOUT = 5123, DOCK_MSG_ACTIVATION = 5128,
               DOCK_MSG_TAKE_OVER = 5139, DOCK_MSG_SHOWN = 5120, DOCK_MSG_CREATE = 5158,
               DOCK_MSG_KEEP_OLD = 5159, DOCK_MSG_PLACED_AGAIN = 5193, DOCK_MSG_REFRESH = 5192,
               DOCK_MSG_RESTORE_FOCUS = 5154;

// Where and how to show a kind: the side code (or a drop's orientation bits 4 and 8), the
// rectangle in screen coordinates (a field CW_USEDEFAULT is "default"), and WS_MAXIMIZE or
// WS_MINIMIZE of a saved placement.
struct DockRequest {
    uint32_t flags;
    int32_t left, top, right, bottom;
    uint32_t style;
};

// What a create routine receives. width and height are CW_USEDEFAULT when the request had none;
// parent is null for a floating window without owner; menu goes into the node of the window made.
struct DockCreate {
    int32_t left, top, width, height;
    QwHwnd parent;
    uint32_t style;
    int32_t drag_token = -1;
    QwPoint cursor = {0, 0};
    int32_t options = 0;
    const DockRequest *request = nullptr;
    QwMenu menu = 0;
};

// A create routine: the new window, 0, or DOCK_REFUSED.
typedef QwHwnd (*DockCreateProc)(uint32_t dock_id, const DockCreate *c);
const QwHwnd DOCK_REFUSED = (QwHwnd)-1;

struct DockNode {
    DockNode *next;
    uint32_t flags;
    uint32_t side;
    uint32_t site_state;
    DockCreateProc create;
    QwHwnd *window_slot;
    QwHwnd own_window;
    QwHwnd client;
    QwMenu menu;
    char16_t *name;
    int32_t drag_token;
    int32_t caption_size;  // pixels; -n is the system metric n
    uint32_t dock_id;
};

// The flags GUI objects register with: Forms and SubForms, the other dockable classes; the
// messages a GUI window gets when it becomes dockable and when it stops being so.
const uint32_t DOCK_FORM_FLAGS = 0x607E, DOCK_GUI_FLAGS = 0x100200;
const uint32_t DOCK_MSG_REGISTER = 2243, DOCK_MSG_UNREGISTER = 5190;

// One row of the environment's registration table; window is the variable holding its window.
struct DockKindRow {
    const char16_t *name;
    uint32_t dock_id, flags, side;
    const char16_t *menu;  // the menu's resource name, null for none
    QwHwnd *window;
    DockCreateProc create;
};
extern const DockKindRow DOCK_IDE_KINDS[9];

// The node allocator (calloc; tests make it fail).
extern void *(*dock_alloc)(size_t bytes);

int dock_register_kind(QwHwnd *window_slot, const char16_t *name, DockCreateProc create, uint32_t dock_id,
                       uint32_t flags, uint32_t side);
DockNode *dock_register(QwHwnd window, DockCreateProc create, uint32_t dock_id, uint32_t flags);
void dock_unregister(uint32_t dock_id);
// Unregisters the kind registered for this one window (DF_TEMPORARY), if there is one.
void dock_remove_temporary(QwHwnd window);
// Every kind of DOCK_IDE_KINDS; answers how many are registered.
int dock_register_ide_kinds();
// Unregisters every kind (a new session; tests).
void dock_reset_all();
DockNode *dock_kinds();
DockNode *dock_find(uint32_t dock_id);
DockNode *dock_find_by_name(const char16_t *name);
// The node of a window that has one (property 14).
DockNode *dock_node_of(QwHwnd window);
// The window currently holding the kind.
QwHwnd dock_window_of(const DockNode *node);

// The strip of (extent / 4) + 3 pixels at the side (3, 6, 9, 12) of a rectangle; the whole
// rectangle for another side.
QwRect dock_strip_of(QwRect r, uint32_t side);
// Whether the kind is a live GUI object's (its dock id the object's index).
bool dock_is_gui_kind(const DockNode *node);
// The GUI object whose record keeps the placements of kinds shown in host (the one owning the
// host or its nearest ancestor), else the current object.
Word dock_placement_object(QwHwnd host);
// A floating window's normal rectangle and state, and a kind's flags, kept in the placement
// record (a GUI object's own, else under the dock id in the current object's).
void dock_save_placement(QwHwnd window, const DockNode *node);
void dock_save_flags(const DockNode *node);
// Floats every docked kind of the session form, clears the placement records and deletes the
// WindowRects key (the environment's reset of the docking layout).
void dock_reset_docking();
// The floating placement used when none is saved (100, 100, 800, 500), fitted to the work area.
QwRect dock_floating_default();
QwHwnd dock_show(QwHwnd host, uint32_t dock_id, const QwRect *rect);
QwHwnd dock_toggle(QwHwnd host, uint32_t dock_id);
QwHwnd dock_at_rect(QwHwnd host, uint32_t dock_id, const QwRect *rect, uint32_t request_flags);
// The window, 0 or DOCK_REFUSED.
QwHwnd dock_place(QwHwnd current, QwHwnd host, const DockRequest *request, DockNode *node, bool insert_pane);
QwHwnd dock_create_window(QwHwnd current, DockNode *node, const DockCreate *c);
// A kind's own window as its create routine makes it: the class (the base name decorated by
// instance_class_name) registered on first use, the window made at the request's place with its
// style plus WS_CLIPCHILDREN. 0 when the class or the window cannot be made.
QwHwnd dock_tool_window_create(const char16_t *base, QwWndProc proc, uint32_t background, const char16_t *caption,
                               const DockCreate *c);
void dock_show_window(QwHwnd window, DockNode *node, const DockRequest *request);
void dock_attach(QwHwnd window, DockNode *node);

// Docks the first named kind in a strip of size pixels beside the second (the session form's
// client area when that kind has no window, see dock_session_form); state flag 0x80 then
// minimises the new pane, 0x100 maximises it. False when either name is unknown.
bool dock_named_beside(const char16_t *name, const char16_t *reference, uint32_t request_flags, int32_t size,
                       uint32_t state_flags);
// The window docking falls back to beside: the session form (0 until the environment has one).
extern QwHwnd dock_session_form;
// Minimises (SC_MINIMIZE), maximises (SC_MAXIMIZE) or restores (SC_RESTORE) a pane in its site;
// minimise_bit and maximise_bit are the site's pin states (their roles swap for a first pane).
// A window outside a site gets WM_SYSCOMMAND.
void dock_pane_command(QwHwnd window, uint32_t minimise_bit, uint32_t maximise_bit, uint32_t command);
// The pane state of a window in its site (3063), with found false outside one.
uint32_t dock_pane_state(QwHwnd window, bool *found);
// Whether the Explorer's pane is minimised in its site.
bool explorer_is_collapsed();

void dock_move_children(QwHwnd from, QwHwnd to);
bool is_child_window(QwHwnd window);
bool dock_is_mdi_child(QwHwnd window);
// Calls fn for each child of window that has a node, in z-order, until one answers nonzero.
int64_t dock_for_each_pane(QwHwnd window, int64_t (*fn)(QwHwnd pane, int64_t user), int64_t user);
