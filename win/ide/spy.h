// The Event Viewer: a dockable tool window listing GUI events as the application raises or
// queues them, or the events waiting in every thread's queue. The event engine asks it at each
// report point whether it wants an event (spy_wants_event, installed as qdq_spy_watches while
// the window exists) and hands the rows over (spy_add_row); the viewer owns the filter (event
// set, class table, object scope, mode, pause), the bounded list (control 100) and the commands
// on its rows.
//
// Routines: spy_wants_event, spy_add_row, spy_refresh_queue (the three hooks);
// spy_load_settings, spy_save_settings; spy_create_window (the dock's create routine, none in a
// quiet runtime), spy_wnd_proc; spy_update_caption, spy_apply_fonts; the row commands
// spy_copy_selection, spy_edit_callbacks, spy_select_same_cb, spy_unwatch_row_cb,
// spy_withdraw_rows; spy_row_object. The options (spyopts.cpp): spy_show_options, the page's
// procedure spy_options_proc and the dialogs' spy_select_proc (WINDOWSELECT) and
// spy_types_proc (WINDOWTYPES).
#pragma once

#include <cstdint>

#include "host/window/user.h"
#include "gui/events/evqueue.h"
#include "ide/docknode.h"
#include "memory/ws.h"

// Object-filter flags.
const uint32_t SPY_PARENT = 1, SPY_INSIDE = 2, SPY_THREAD = 4, SPY_ALL = 8, SPY_CLASSES = 16, SPY_SPARE = 32,
               SPY_HIGH_EVENTS = 64;
// Modes (which report points fill the list): the queues, raised, queued.
const int SPY_MODE_QUEUE = 1, SPY_MODE_RAISED = 2, SPY_MODE_QUEUED = 4;
const int32_t SPY_LIST_ID = 100, SPY_COLUMNS = 10, SPY_DEFAULT_MAX_ROWS = 500;

enum SpyCommand : int32_t {
    SPY_CMD_CLOSE = 10, SPY_CMD_CLEAR = 11, SPY_CMD_OPTIONS = 12, SPY_CMD_TOPMOST = 13, SPY_CMD_PAUSE = 14,
    SPY_CMD_APL_FONT = 15, SPY_CMD_MODE_BASE = 768, SPY_CMD_COPY = 872, SPY_CMD_SELECT_ALL = 873,
    SPY_CMD_EDIT = 880, SPY_CMD_COLUMN_BASE = 1024, SPY_CMD_FLASH = 1536, SPY_CMD_SAME_OBJECT = 1537,
    SPY_CMD_SAME_EVENT = 1538, SPY_CMD_SAME_BOTH = 1539, SPY_CMD_UNWATCH = 1540, SPY_CMD_WITHDRAW = 1541,
};

// The controls of the options page (template SPYMESSAGES) and of its two dialogs, WINDOWSELECT
// (the tree) and WINDOWTYPES (the class boxes inside group box 3). A scope box's id less 512 is
// its object-filter flag.
enum SpyOptionControl : int32_t {
    SPYOPT_SCOPE_BASE = 512, SPYOPT_SCOPE_LAST = 576, SPYOPT_TYPES = 592, SPYOPT_EVENTS = 848,
    SPYOPT_CHECK_ALL = 849, SPYOPT_UNCHECK_ALL = 850, SPYOPT_INVERT = 851, SPYOPT_COUNT = 852, SPYOPT_FINDER = 853,
    SPYOPT_NAME = 854, SPYOPT_TYPE = 855, SPYOPT_THREAD = 856, SPYOPT_HANDLE = 857, SPYOPT_OBJECT_FIRST = 864,
    SPYOPT_OBJECT_LAST = 868, SPYOPT_TREE = 869, SPYOPT_SELECT = 870, SPYOPT_CHECK_SELECTED = 871,
    SPYTYPES_GROUP = 3, SPYTYPES_CHECK_ALL = 4, SPYTYPES_UNCHECK_ALL = 5, SPYTYPES_INVERT = 6, SPYTYPES_BOX_BASE = 4096,
};

struct SpyState {
    QwHwnd window;
    int paused, topmost, apl_font;
    int mode;
    uint32_t flags;
    uint8_t events[128];   // bit n (byte n / 8, bit n % 8): event n watched (below 1000)
    uint8_t classes[128];  // per class number: watched when non-zero
    Word selected;         // GUI object index, 0 for none
    int32_t max_rows;
};
extern SpyState spy_state;

// The filter: 1 when the viewer takes an object's event at a report point (1, 2, 4 or 6).
int spy_wants_event(Word index, int event, int point);
void spy_add_row(const GuiSpyRow &row);
// Mode 1: the list rebuilt from the queues of all threads.
void spy_refresh_queue();

bool spy_event_watched(int event);
void spy_set_event_watched(int event, bool on);

// Settings under "Event Viewer\": the defaults where missing; nothing stored in a quiet runtime.
void spy_load_settings();
void spy_save_settings();

QwHwnd spy_create_window(uint32_t dock_id, const DockCreate *c);
int64_t spy_wnd_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
// The list of the viewer (0 while closed).
QwHwnd spy_list();
void spy_update_caption(QwHwnd h);
// The GUI object a row stands for: its queued event's while pending, else the object its
// name denotes with its thread made current for the moment; 0 when gone.
Word spy_row_object(int32_t row);

// Inverts an object's extent as three nested one-pixel outlines (R2_NOT) on its window; twice
// leaves the window as it was.
void spy_invert_object_frame(Word index);
// Ten inversions 100 ms apart of the nearest ancestor that owns a window.
void spy_flash_object(Word index);
// The modal sheet "Event Viewer Options" with its page "Options" (template SPYMESSAGES of the
// resource library; nothing without it); returns when it closes.
void spy_show_options(QwHwnd viewer);
int64_t spy_options_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
// WINDOWSELECT (lParam the object shown first): ends with the object chosen, 0 for none.
int64_t spy_select_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
// WINDOWTYPES: OK stores the boxes into the class table at once.
int64_t spy_types_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);

// WM_HELP of the viewer and its options: the control's topic in help file 4. Answers 1.
int64_t spy_help(QwHwnd h, const QwHelpInfo *info);
