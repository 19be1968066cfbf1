// What the child-control creators ask of the controls' own layers (the colour button, themed
// frames) before those layers exist: each routine here is the least form that lets a creator
// finish its protocol, keeping its last arguments for the tests. Each layer replaces its routine
// when it lands.
//
// The Splitter's split layout tree (splitter_install, splitter_areas, splitter_clip) and its
// bars are controls/splittree.h and splitbar.h, included here for the creators.
//
// The TabControl's tabs (tab_insert, tab_control_apply_sizes) are controls/tabcontrol.h, the
// drawn tabs' outline (tab_outline) controls/tabbar.h.
//
// Routines: tree_setup, list_view_setup, list_view_info_slot (calls counted),
// dock_frame_setup (the Form registered as a dockable kind), gui_block_upgrade (an
// older block made current); the COM
// services of OCX and OLE objects (gui_com_prepare, ocx_class_create, ocx_control_create,
// ole_client_create is com/ole/oleclient.h's; an OLEServer is served by com/server/server.h) and gui_file_dialog_store.
#pragma once

#include <cstdint>
#include <vector>

#include "controls/splitbar.h"
#include "controls/tabbar.h"
#include "controls/tabcontrol.h"
#include "gui/guiobj.h"
#include "host/draw/gdi.h"
#include "host/window/user.h"
#include "ide/themedfields.h"

// ---- Views, combos and frames ----

// The TreeView's and the ListView's set-up after creation (the ListView's View, lv_apply_view),
// and the ListView's information slot made ready before it (their items come through the text
// processing).
void tree_setup(Word index, int cls);
void list_view_setup(Word index);
void list_view_info_slot(Word index);

// ---- Docking and older blocks ----

// The docking frame of a docked Form, set up over its rectangle in the parent's client
// coordinates (the screen's when the parent is the Root's window): the window is registered as a
// dockable kind under the object index with DOCK_FORM_FLAGS (its node under property 14);
// the arguments are kept (tests).
void dock_frame_setup(QwHwnd window, QwHwnd parent, Word index, uint32_t dock_word, const QwRect *rect);
// An object block saved in an older, shorter layout (a Printer or Grid) brought to the current
// one through the workspace loader's record carries, the new fields at their defaults; answers 1
// when it was, 0 for a block already current.
int gui_block_upgrade(Word index, int zero);

// The edit and list parts of a Combo's or ComboEx's window (a ComboEx's inside its inner
// combo, its first child), null when it has none: the children qwin's combo model makes.
QwHwnd combo_edit_control(QwHwnd combo);
QwHwnd combo_list_control(QwHwnd combo);
// The keys of a combo part's own procedure (4 edit, 5 list, 6 a ComboEx's inner combo) in its
// window's property store; the parts' procedures are gui/windows/combochild.h's.
const int WPROP_COMBO_EDIT_PROC = 4, WPROP_COMBO_LIST_PROC = 5, WPROP_COMBO_INNER_PROC = 6;

// ---- The COM services and the dialogs' settings ----

// The COM layer's result codes the creators turn into errors: 414-418 a class, interface or
// moniker that cannot be used, 419 a connection refused, 420 "not available" (no class or
// server of that name can run here), 421 a control that cannot be made.
const int COM_CLASS_UNKNOWN = 414, COM_NOT_AVAILABLE = 420, COM_CONTROL_NOT_AVAILABLE = 421;
// Preparing does nothing; OLE clients connect through com/ole/oleclient.h, OCX classes load and
// controls are made by com/ocx/ocxsite.h (tests script another answer of all three through
// ctl_services_seen.com_answer); a server starts with nothing to serve (1).
void gui_com_prepare();
// The FileBox's or BrowseBox's given settings (a bit per setting) stored for its dialog: the
// values are the object's own already; the dialog keeps nothing more until it lands.
void gui_file_dialog_store(Word index, uint32_t given);

// The last arguments of the routines above (tests).
struct CtlServicesSeen {
    int dock_setups, block_upgrades, tree_setups, list_view_setups, list_view_slots;
    Word last_view;
    QwHwnd dock_window, dock_parent;
    Word dock_index;
    uint32_t dock_word;
    QwRect dock_rect;
    int com_prepared;
    bool com_scripted;  // answer com_answer from every load, connect and create
    int com_answer;
    int file_dialog_stores;
    uint32_t file_dialog_given;
};
extern CtlServicesSeen ctl_services_seen;
void ctl_services_forget();
