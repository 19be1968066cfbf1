// Edge styles and repainting: the EdgeStyle that is drawn and the border it reserves, the
// cached paint record windows keep, repainting an object on its parent and painting a window
// that holds graphical children.
//
// Routines: gui_edge_style (the drawn EdgeStyle) and gui_edge_border_width (the border it
// reserves); the cached paint record under window key 47 (GuiPaintCache, gui_paint_cache_drop);
// gui_object_parent_rect (an object's extent on its parent); gui_repaint_edge, gui_repaint_window,
// gui_paint_window; gui_expose_event; gui_set_accept_files; gui_session_bar_in_frame; gui_default_edge_style (the
// EdgeStyle a new object gets by class and parent); gui_notify_resource_users (the users of a changed or going Font, Bitmap,
// Metafile, Icon or ImageList told: FontObj users sent the font, icon users their icons again, a
// going resource's handle counted as none; called after ⎕WS and by the destroyers);
// gui_refresh_edges (the frames below an EdgeStyle change refreshed, the applier's EdgeStyle
// branch); gui_refresh_image_list_users (when the session's tree is adopted).
#pragma once

#include <cstdint>

#include "gui/guiobj.h"
#include "host/window/user.h"

// EdgeStyle values (flag bits 21-24 of the record); 8, never an object's, is the sunken client
// edge of a 3-D frame.
enum GuiEdgeStyle {
    EDGE_NONE = 0, EDGE_PLINTH = 1, EDGE_RECESS = 2, EDGE_GROOVE = 3, EDGE_RIDGE = 4,
    EDGE_SHADOW = 5, EDGE_DEFAULT = 6, EDGE_DIALOG = 7, EDGE_CLIENT = 8, EDGE_STYLES = 9,
};
// The width in pixels of each style: the one table of border widths.
extern const int8_t EdgeWidthTable[EDGE_STYLES];

// The cached paint record a window keeps under key 47 of the window property store.
const int WPROP_PAINT_CACHE = 47;
struct GuiPaintCache {
    void (*release)(uint64_t arg);
    uint64_t arg;
    int32_t dirty;
    uint32_t valid;
};
// Drops a window's cached paint record: its release routine called with its argument when both
// are set, the routine and the validity word cleared, the dirty flag set. Nothing for a window
// without one or with only the mark below.
void gui_paint_cache_drop(uint64_t window);
// Marks a window's background to be erased when it is invalidated: its record's dirty flag set,
// or without a record the mark (1, no release routine) stored under key 47.
const uint64_t GUI_PAINT_CACHE_MARK = 1;
void gui_paint_cache_mark(uint64_t window);

// The EdgeStyle a new object of class cls gets under the given parent: Default for frames, bars
// and containers, Recess for lists and edit-like fields (none inside a Grid), Groove for a Group,
// Plinth for dialogs, the Printer and the ToolBar, None for every other class.
int gui_default_edge_style(int cls, Word parent);
// The EdgeStyle that is drawn: Recess on anything but a Group, and Default, draw none.
int gui_edge_style(Word index);
// The pixels an edge style reserves on each side (EdgeWidthTable; 0 for a value out of range).
int gui_edge_border_width(int style);
// An object's extent in its parent's client coordinates: its window's rectangle, else its
// Posn and Size in pixels.
QwRect gui_object_parent_rect(Word index);
// Invalidates the object's extent grown by its border width on its parent's window (the
// parent's cache dropped, the background erased); nothing when the parent has no window.
void gui_repaint_edge(Word index);
// Invalidates the object's extent on its parent's window (the parent's cache dropped when
// erasing) and, with update, paints the parent window at once. Nothing when the parent has no
// window.
void gui_repaint_window(Word index, bool update, bool erase);
// The painting of a window object: with children, the update region taken into a region object
// while WS_CLIPCHILDREN is on; the painted rectangle into *out when given. False when the
// object has no window.
bool gui_paint_window(Word index, QwRect *out);
// Nonzero while the framework holds Expose back.
extern int gui_expose_suppressed;
// Expose (32) of the object with top, left, height and width of the painted rectangle, unless
// it is empty or Expose is held back.
void gui_expose_event(Word index, const QwRect &box);
// Turns dropping of files on or off for the window of the object's window ancestor and keeps
// the switch in the record (GF_ACCEPT_FILES).
void gui_set_accept_files(Word index, bool on);
// 1 when the record is of class cls, a child of the Session with flag bit 1 set, and a
// ToolBar aligned to the top or a StatusBar aligned to the bottom: such bars are drawn in the
// Session window's non-client area.
int gui_session_bar_in_frame(const uint8_t *record, int cls);

// Tells every object that uses a Font, Bitmap, Metafile, Icon or ImageList object that it
// changed, or with going set that it is going (its handle then counts as none): a Font's users
// (FontObj naming it) are sent its handle and repainted; a picture's users repaint (a minimised
// Form passed over); an Icon's users set their icons again and repaint; an ImageList's users
// repaint. Nothing for other classes or a kind-59 object.
void gui_notify_resource_users(Word index, bool going);
// After an EdgeStyle change: the frames of the object and its descendants refreshed. The Root
// passes to its children; a top-level window has its frame recomputed and is repainted whole; a
// child window has its check state sent again (a Button of style 1 or more) and its rectangle
// grown by 2 invalidated on its parent (not for a push button) and its frame recomputed; a
// graphical object (not a Bitmap, Icon, Cursor or ImageList) is repainted on its parent; a
// StatusField or TabBtn has its edge repainted.
void gui_refresh_edges(Word index);
// Every ImageList object (not kind 59) has its users apply their image lists again.
void gui_refresh_image_list_users();
