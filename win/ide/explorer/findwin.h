// The Find Objects window: a modeless property sheet with three pages of criteria (Name/Location,
// Modified, Advanced), four command buttons beside the pages, a menu bar and a tool bar at the
// top and, from the first search on, a result list (control 190) and a status bar (control 31)
// below the pages. At most one exists; its criteria are saved under "Search\" when it goes and
// loaded when it opens and at New Search. The search itself is findobj.h's.
//
// Controls: the pages and the sheet share one numbering, and findobj_control looks in the sheet
// first, then in each page. The type boxes (4, 8, 16, 512) and the option boxes (200 + 2^k) have
// their bits in their ids; 100 Named, 102 Look in, 103 Owner, 4100 the search text with its
// history, 104 and 106 the date fields of Between, 110 and 114 the month and day counts with
// their up-downs 111 and 115, 107 and 108 the size window in KB, 120 the class-name pattern,
// 2000 + n one box per GUI class n that may have a parent; buttons 150 Find Now, 151 Stop,
// 152 New Search, 160 Close.
//
// Routines: FindObjectsState (findobj_state); findobj_open, findobj_wndproc, findobj_page_proc,
// findobj_command, findobj_control, findobj_list, findobj_checked; findobj_set_buttons,
// findobj_layout; the date fields (findobj_date_field, findobj_date_field_proc); the class boxes
// (findobj_class_boxes); findobj_open_item; findobj_save_settings, findobj_load_settings.
#pragma once

#include <cstdint>

#include "host/window/user.h"

const int32_t FINDOBJ_FIND_NOW = 150, FINDOBJ_STOP = 151, FINDOBJ_NEW_SEARCH = 152, FINDOBJ_CLOSE = 160;
const int32_t FINDOBJ_LIST_ID = 190, FINDOBJ_STATUS_ID = 31, FINDOBJ_TAB_ID = 0x3020;
const int32_t FINDOBJ_NAMED = 100, FINDOBJ_LOOK_IN = 102, FINDOBJ_OWNER = 103, FINDOBJ_DATE_FROM = 104,
              FINDOBJ_DATE_TO = 106, FINDOBJ_MIN_SIZE = 107, FINDOBJ_MAX_SIZE = 108, FINDOBJ_MONTHS = 110,
              FINDOBJ_MONTHS_UPDOWN = 111, FINDOBJ_DAYS = 114, FINDOBJ_DAYS_UPDOWN = 115, FINDOBJ_CLASS_PATTERN = 120,
              FINDOBJ_SEARCH_TEXT = 4100;
// The option boxes (200 + their bit).
const int32_t FINDOBJ_BOX_NESTED = 201, FINDOBJ_BOX_CASE = 202, FINDOBJ_BOX_REGEX = 204, FINDOBJ_BOX_SYMBOL = 208,
              FINDOBJ_BOX_WORD = 216, FINDOBJ_BOX_SESSION = 232, FINDOBJ_BOX_MONTHS = 264, FINDOBJ_BOX_DAYS = 328,
              FINDOBJ_BOX_MODIFIED = 456, FINDOBJ_BOX_BETWEEN = 712, FINDOBJ_BOX_ANY_TIME = 1224,
              FINDOBJ_BOX_SIZE = 2248, FINDOBJ_BOX_CLASSES = 4296, FINDOBJ_BOX_ALL_CLASSES = 8392,
              FINDOBJ_BOX_WRAP = 16584;
const int32_t FINDOBJ_CLASS_BOX_FIRST = 2000;
// Private messages: the workspace changed, the IDE font changed, the match options changed, a
// page asks the sheet to go; the list's name requests are objlist.h's WSM_ITEM_FULLNAME and
// WSM_LOCATION (1324, 1325).
const uint32_t FINDOBJ_MSG_CHANGED = 2216, FINDOBJ_MSG_FONT = 2220, FINDOBJ_MSG_MENU = 2221,
               FINDOBJ_MSG_OPTIONS = 2262, FINDOBJ_MSG_DESTROY = 2209, FINDOBJ_MSG_SUBCLASS_FIELDS = 1124;
// The dialog messages of a default button.
const uint32_t DM_GETDEFID = WM_USER, DM_SETDEFID = WM_USER + 1;
const int64_t DC_HASDEFID = 0x534B;

struct FindObjectsState {
    QwHwnd window = 0;
    QwHwnd pages[3] = {0, 0, 0};
    int32_t stop = 0;
    int32_t scope = 1;          // 1 global, 0 local
    int32_t arrange = 505;      // the sort column's command, 505-512
    int32_t view = 504;         // 501-504
    int32_t descending = 0;
    int32_t searching = 0;
    QwHwnd rebar = 0, toolbar = 0;
    QwHwnd band = 0;  // the menu band in the coolbar (0: the menu is the window's own)
    QwMenu menu = 0;  // the band's menu
    QwWndProc sheet_proc = nullptr;  // the sheet's own procedure under findobj_wndproc
    int32_t saved_left = 0, saved_top = 0, saved_right = 0, saved_bottom = 0;
    bool rect_pending = false;  // the saved rectangle waits for the first non-client paint
    bool painted = false;       // the first non-client paint has come
    bool saved = false;         // the settings were stored as the window went
};
extern FindObjectsState findobj_state;

// Shows the window: 0 when it was open already (it is brought forward), 1 otherwise (also when
// the resource library is missing and nothing is shown).
int findobj_open();
int64_t findobj_wndproc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
int64_t findobj_page_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
void findobj_command(QwHwnd sheet, int32_t command, QwHwnd control, int32_t notification);
// The control of the sheet or of one of its pages; 0 when none has it.
QwHwnd findobj_control(QwHwnd sheet, int32_t id);
// The result list (0 before the first search).
QwHwnd findobj_list(QwHwnd sheet);
bool findobj_checked(QwHwnd sheet, int32_t id);
// The buttons for idle (searching 0) or a running search.
void findobj_set_buttons(QwHwnd sheet, int searching);
void findobj_layout(QwHwnd sheet);

// A date field: its procedure replaced (the old one kept under window property 83) and the day
// number shown; a field that already has one is left alone.
const int FINDOBJ_DATE_PROP = 83;
void findobj_date_field(QwHwnd field, int32_t day);
int64_t findobj_date_field_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
// The class boxes of the Advanced page, one per GUI class that may have a parent.
void findobj_class_boxes(QwHwnd page);

// Double-click: the first selected row opened (editor, Object Properties, or "This object does
// not exist").
void findobj_open_item(QwHwnd list);
void findobj_save_settings(QwHwnd sheet);
void findobj_load_settings(QwHwnd sheet);
