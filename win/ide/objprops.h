// The Object Properties sheet: a modeless property sheet describing one named object of the
// workspace (where it lives, its kind, size and last change, its value or a GUI object's picture,
// a GUI object's event bindings, a function's line-monitor counts, a COM method's or
// enumeration's description), with the export pages of objexport.h; the byte-size text it and
// the explorer show; the help of the current object.
//
// Every page is a template of the resource library run by objprops_page_proc; its kind, changed
// flag, member window and current member name are kept in the page window's property store. The
// open sheets' objects are held by the open-sheet list (the pin list of RootTable slot 43, one
// entry per sheet window, newest first), so an object stays alive while a sheet shows it.
//
// Routines: objprops_show (and objprops_show_name, objprops_show_current), objprops_page_proc,
// objprops_has_value_page, objprops_sheet_object, the page state (objprops_page_kind,
// objprops_changed, objprops_set_changed, objprops_member_window, objprops_set_member_window),
// propsheet_list_add, propsheet_list_remove, objprops_general_fill, objprops_value_fill,
// objprops_monitor_fill, objprops_refresh_marks; help_current_object, help_current_available;
// objprops_install.
#pragma once

#include <cstdint>

#include "host/window/user.h"
#include "memory/ws.h"

// Page kinds (the page's parameter), in the order pages are added.
enum ObjPropsKind : int32_t {
    OPK_PROPERTIES = 0, OPK_VALUE = 1, OPK_MONITOR = 3, OPK_EVENTS = 4, OPK_METHOD = 5, OPK_XOLEFN = 6,
    OPK_XOLEVAR = 7, OPK_OLEEVENTS = 8, OPK_OLEFNS = 9, OPK_OLEVARS = 10, OPK_ENUM = 11, OPK_XNETFN = 13,
    OPK_XNETVAR = 14, OPK_NETEVENTS = 15, OPK_NETFNS = 16, OPK_NETVARS = 17,
};
// The private close message posted to a page (wParam 1: force).
const uint32_t OBJPROPS_CLOSE_MSG = 2209;
// Commands of the monitor page's buttons and of the events list's context menu.
const int32_t OBJPROPS_CMD_RESET = 16643, OBJPROPS_CMD_SET_ALL = 16644, OBJPROPS_CMD_CLEAR_ALL = 16645,
              OBJPROPS_CMD_PROPERTIES = 21, OBJPROPS_HELP_BUTTON = 350;
const int32_t OBJPROPS_MONITOR_LIST = 150, OBJPROPS_EVENTS_LIST = 151, OBJPROPS_MEMBER_LIST = 152;

extern const char16_t OBJPROPS_MISSING_TEXT[];   // "One of the selected object(s) does not exist."
extern const char16_t OBJPROPS_FAILED_TEXT[];    // "An error occurred displaying the object"

// Opens a sheet on the symbol, starting on the first page of start_kind (else the first page).
// Nonzero when the sheet was made; 0 without the resource library (nothing shown) and for a
// missing object (a box over parent says so).
int objprops_show(QwHwnd parent, Word *symbol, int start_kind);
// The same for a full dotted name (a name that does not resolve is a missing object).
int objprops_show_name(QwHwnd parent, const char16_t *name, int start_kind);
// The sheet of the name under the current window's cursor ([ObjProps]); nothing without one.
int objprops_show_current(QwHwnd parent, int start_kind);

int64_t objprops_page_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
bool objprops_has_value_page(Word *symbol);
// The object a page (or its sheet) shows, through its sheet's entry of the open-sheet list
// (uncounted); null when the sheet has none.
Word *objprops_sheet_object(QwHwnd page);

// The page's state.
int objprops_page_kind(QwHwnd page);  // -1 for a window that is no page
bool objprops_changed(QwHwnd page);
void objprops_set_changed(QwHwnd page, bool changed);
QwHwnd objprops_member_window(QwHwnd page);
void objprops_set_member_window(QwHwnd page, QwHwnd window);

// The open-sheet list: the sheet's entry holds the symbol (a counted reference; an earlier one
// of the same sheet is released); removing unlinks the entry and releases the reference.
void propsheet_list_add(QwHwnd sheet, Word *symbol);
void propsheet_list_remove(QwHwnd sheet);

void objprops_general_fill(QwHwnd page, bool value_variant);
void objprops_value_fill(QwHwnd page);
void objprops_monitor_fill(QwHwnd page);
// The editor showing the function (its window id in the symbol's flags) reloads and redraws its
// line marks.
void objprops_refresh_marks(Word *symbol);

// Help on the current object: its COM help when it has some, else the help lookup of its name;
// with no current name the help address of the last error.
void help_current_object();
bool help_current_available();

// The editor's Properties command and the explorer's Properties open the sheet from now on.
void objprops_install();
