// The Trace/Stop/Monitor column of edit and trace windows: which mark kinds it shows (the
// TraceStopMonitor setting, bits 32 trace, 64 stop, 128 monitor; the default 7 shows none), its
// width, its markers, the cursors over its cells, the press that toggles a mark when it is
// released over the cell it was pressed on, and its context menu "TSMMenu". It is the marks
// column of the gutter table (gutter.cpp), whose painter moves the viewport origin to the
// column's left edge and whose mouse routing gives points from that edge.
//
// Routines: tsm_load, tsm_kinds, tsm_column_width, tsm_cell_metrics, tsm_hit_kind,
// tsm_draw_mark, tsm_paint_line, tsm_set_cursor, tsm_click, tsm_track_running, tsm_track_start,
// tsm_track_proc, tsm_context_menu,
// tsm_toggle_kind, tsm_check_menu, tsm_invalidate_column.
#pragma once

#include <cstdint>

#include "editor/gutter.h"
#include "memory/ws.h"
#include "host/draw/gdi.h"
#include "host/window/cursor.h"
#include "host/window/user.h"

const uint32_t TSM_TRACE = 32, TSM_STOP = 64, TSM_MONITOR = 128, TSM_KINDS = 0xE0, TSM_DEFAULT = 7;
const int32_t TSM_CMD_TRACE = 16635, TSM_CMD_STOP = 16636, TSM_CMD_MONITOR = 16637, TSM_CMD_RESULTS = 16642,
              TSM_CMD_RESET = 16643, TSM_CMD_ALL_LINES = 16644, TSM_CMD_CLEAR = 16645;
// The press tracking's own messages, sent to the tracked window while it is subclassed.
const uint32_t TSM_TRACK_BEGIN = WM_USER + 0x3F0, TSM_TRACK_END = WM_USER + 0x3F1;
// The line flags' monitor bit (the mark byte's 128).
const uint32_t TSM_LINE_MONITOR = TSM_MONITOR << 8;

// Reads TraceStopMonitor once (a value that is no number reads as 7).
void tsm_load();
// The visible-kinds mask (loaded at first use).
uint32_t tsm_kinds();
// Characters of the column: (d × (cw + 2) + cw − 1) / cw for d visible kinds and cells cw
// pixels wide; 0 in preview and editor-only modes.
int tsm_column_width(EditWindowRef *ref, QwHwnd hwnd, int id);
// The row height; *sub the width of one kind's cell, (column pixels − 1) / d (0 for none).
int tsm_cell_metrics(QwHwnd hwnd, int *sub);
// The kind under a point of the column (y in the high 32 bits, x from the column's left edge in
// the low 32): the n-th visible kind on a line that takes every kind (0x08), only a stop on one
// that takes stops alone (0x04 without 0x08); else 0.
uint32_t tsm_hit_kind(QwHwnd hwnd, int64_t packed);
// A marker in the cell: a square of side cw + 1 centred in it, filled with the kind's ellipse
// (stop red, trace yellow, monitor white with a clock hand) or with the gutter's background,
// dimmed as the row's flags say (a pendent or suspended function's line); nothing for cells
// under 2 pixels wide.
void tsm_draw_mark(QwHwnd hwnd, QwHdc dc, const QwRect *cell, bool filled, uint32_t row_flags, uint32_t kind);
// The markers of a row's line, in the order trace, stop, monitor of the visible kinds.
void tsm_paint_line(QwHwnd hwnd, QwHdc dc, int row, const RowPaintInfo *info);
// "TSM_T_CUR", "TSM_S_CUR" or "TSM_M_CUR" over a cell that takes its kind, else the arrow; 1.
int tsm_set_cursor(QwHwnd hwnd, int x, int y, int x_in);
// The cursor of a kind's cell: the resource library's (loaded once), else the named shape; the
// arrow for no kind.
QwCursor tsm_kind_cursor(uint32_t kind);
// A press on a cell: drawn toggled at once and tracked until the release; the mark changes
// (jedit_set_line_marks) only when the cell shows the toggled state at the end. A press while
// another tracking runs toggles at once.
void tsm_click(EditWindowRef *ref, QwHwnd hwnd, int x, int y, int left);
// One press being tracked (one at a time, for the whole process): the rectangle in the
// window's client coordinates, whether the pointer is inside it, the routines told of entering,
// leaving, pressing inside, releasing inside and moving (each with the window, the rectangle,
// the point and the user pointer; a nonzero answer from any but the release ends the
// tracking), the options, the tracked window and its own procedure.
typedef int (*TsmTrackFn)(QwHwnd window, const QwRect *rect, QwPoint point, void *user);
const uint32_t TSM_TRACK_NO_WAIT = 1, TSM_TRACK_SWALLOW_MOVES = 2, TSM_TRACK_ENTER_AT_START = 4;
struct TsmTrack {
    QwRect rect;
    bool inside, running;
    TsmTrackFn enter, leave, press, release, move;
    uint32_t options;
    void *user;
    QwHwnd window;
    QwWndProc previous;
};
// Whether a press is being tracked.
bool tsm_track_running();
// Tracks a press on the window as the set-up says (unless one is tracked already): the window
// subclassed with tsm_track_proc and TSM_TRACK_BEGIN sent; then, unless TSM_TRACK_NO_WAIT,
// messages taken one at a time until the tracking ends.
void tsm_track_start(QwHwnd hwnd, const TsmTrack &setup);
// In front of the tracked window's own procedure while a press is tracked.
int64_t tsm_track_proc(QwHwnd hwnd, uint32_t msg, uint64_t wp, int64_t lp);
// The column's context menu ("TSMMenu" at the pointer) and its command carried out.
void tsm_context_menu(QwHwnd hwnd, int x, int y, int x_in);
// Runs one of the menu's commands for the window (tsm_context_menu's second half).
void tsm_menu_command(QwHwnd hwnd, int64_t command);
// The Object Properties tool's part of the menu: TSM_CMD_RESULTS and TSM_CMD_RESET with the
// window's function; while it is null those two commands are only recorded.
extern void (*tsm_properties_hook)(QwHwnd hwnd, Word *function, int64_t command);
// 16635-16637: the kind's bit flipped in the mask, every window's column and the columns right
// of it invalidated, the mask stored as TraceStopMonitor (unless the store may not be written).
// Answers 1 when stored.
int tsm_toggle_kind(int32_t command);
// 16635-16637 checked when their kind shows.
void tsm_check_menu(QwMenu menu);
// The column's rectangle invalidated without erasing, its last 2 pixels left out.
void tsm_invalidate_column(QwHwnd hwnd);
