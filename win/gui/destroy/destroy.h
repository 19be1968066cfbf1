// The destroy routines of GuiClassDestroyTable: each takes an object index and releases what the
// create routine of its class made (windows, menus, drawing objects, image lists, DCs, timers,
// COM objects). The framework calls them when an object is expunged, when its window is rebuilt
// and when the GUI is torn down, and releases the object's workspace values itself; it also
// clears a window field these routines leave. No routine raises an APL error: a missing handle
// or window releases nothing.
//
// Menu bars detached from their forms wait on the deferred-menu list (process memory) until a
// Form or a bar host is destroyed or the program ends (app_teardown).
//
// Also here: the flags the window procedures read (gui_mdi_destroying, gui_menubar_removing,
// gui_sheet_operation), the private messages 2221, 5125 and 3025, the record fields the destroyers
// read (menu positions, the Printer's document word, the OCXClass's reference slot),
// gui_create_timer and gui_create_session_part.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gui/guiobj.h"
#include "host/window/user.h"

// ---- Flags the window procedures read ----

extern int gui_mdi_destroying;    // while WM_MDIDESTROY is sent for a Form inside an MDIClient
extern int gui_menubar_removing;  // while a form is asked for a replacement menu (2221)
extern int gui_sheet_operation;   // while a property sheet adds, selects or removes a page

// Private messages: the form's replacement menu bar (lParam the address of a menu slot that
// starts null; the form answers 0 to have the slot's menu installed), the Session window losing
// its object, and a splitter window told to end its tracking (wParam the window itself).
const uint32_t GUI_MSG_REPLACE_MENUBAR = 2221, GUI_MSG_SESSION_UNBIND = 5125,
               GUI_MSG_SPLITTER_REMOVE = 3025;

// ---- Record fields the destroyers read ----

// A Menu, MenuItem or Separator keeps its 1-based position among its menu siblings (-1 before
// it was first placed); a Menu's menu handle is its OS handle.
const int GREC_MENU_POSITION_MENU = GREC_HEAD + 12, GREC_MENU_POSITION_ITEM = GREC_HEAD;
int32_t gui_menu_position(const uint8_t *record);
void gui_menu_set_position(uint8_t *record, int32_t position);
// Menu flag bits: a visible menu's redraw pending (bit 15), and the two bits that hide a
// Separator from its siblings while its column break is taken off (bits 25 and 26).
const uint32_t GF_MENU_REDRAW = 0x8000, GF_MENU_HIDE_A = 0x2000000, GF_MENU_HIDE_B = 0x4000000;
const int GUI_STYLE_VERT = 18;  // a Separator's Style Vert: a column break
// A graphical object that has been drawn (flag bit 5).
const uint32_t GF_GRAPHIC_DRAWN = 0x20;
// A Printer's document-open word (nonzero while a document is open on its DC).
const int GREC_PRINTER_DOC = GREC_HEAD + 8;
// An OCXClass's own slot in the object-reference table (0: none).
const int GREC_OCX_REF_SLOT = GREC_HEAD;
// Window-property keys: a Calendar's day-state buffer and a PropertyPage's page handle.
const int WPROP_CALENDAR_DAYSTATE = 10, WPROP_PAGE_HANDLE = 51;

// ---- The destroyers, by the classes they serve ----

void gui_destroy_window_control(Word index);  // the standard controls: DestroyWindow
void gui_destroy_form(Word index);            // Form: MDI child or DestroyWindow, then the list
void gui_destroy_bar_host(Word index);        // ToolBar … TabControl: as a Form
void gui_destroy_group_like(Word index);      // Group, DateTimePicker
void gui_destroy_scroll(Word index);
void gui_destroy_mdi_like(Word index);        // MDIClient, Grid, Spinner: the field cleared
void gui_destroy_session(Word index);         // the session window stays
void gui_destroy_splitter(Word index);
void gui_destroy_property_page(Word index);
void gui_destroy_activex_control(Word index);
void gui_destroy_calendar(Word index);
void gui_destroy_animation(Word index);
void gui_destroy_cool_band(Word index);
void gui_destroy_tab_button(Word index);
void gui_destroy_status_field(Word index);
void gui_destroy_tab_btn(Word index);
void gui_destroy_ocx_class(Word index);
void gui_destroy_ocx_control(Word index);
void gui_destroy_ole_server(Word index);
void gui_destroy_ole_client(Word index);

void gui_destroy_menu_bar(Word index);
void gui_destroy_menu(Word index);
void gui_destroy_menu_item(Word index);
void gui_destroy_separator(Word index);

void gui_destroy_font(Word index);
void gui_destroy_graphic(Word index);  // Poly, Ellipse, Circle, Text, Rect, Marker, Image
void gui_destroy_printer(Word index);
void gui_destroy_bitmap(Word index);
void gui_destroy_icon(Word index);
void gui_destroy_cursor(Word index);
void gui_destroy_clip(Word index);
void gui_destroy_timer(Word index);
void gui_destroy_metafile(Word index);
void gui_destroy_image_list(Word index);

// ---- The deferred-menu list ----

// Pushes a detached menu bar on the list; when no node can be had it is destroyed at once.
void gui_defer_menu(uint64_t menu);
// Destroys every menu on the list and frees the nodes; the list is empty afterwards.
void gui_free_deferred_menus();
// The same, but a menu still in use (keep) stays on the list.
void gui_free_deferred_menus_except(uint64_t keep);
// The menus waiting (tests).
size_t gui_deferred_menu_count();
// The nodes' allocator (malloc; tests make it fail).
extern void *(*gui_deferred_menu_alloc)(size_t bytes);
// When the MenuBar is the menu of its form's frame window, detaches it from the frame.
void gui_detach_menu_bar(Word index);

// ---- Neighbours' services: stand-ins until their own parts land ----

// The 0-based position of a menu object in its parent's menu: the stored position - 1.
int32_t menu_item_position(const uint8_t *record);
// The flags a menu object's item is given: MF_OWNERDRAW when the program draws it (it is in a
// menu, not on the bar, and has a font of its own), else MF_STRING.
uint32_t menu_item_flags(Word index);
// The menu or item after the object modified for its column break (nothing yet).
void menu_refresh_next(Word index);
// The Metafile's recording closed: its handle (controls/pictures/metafile.cpp).
uint64_t metafile_finish(Word index);
void animation_stop(Word index);
