// qwin's test driver: what tests (and only tests) use to play the user and the other programs,
// to script answers, to move the clock and to put qwin back to its first state.
//
// Holds: qwin's test driver (qwt_): reset, leak count, user input, key states, the other program's
// clipboard hold, scripted message-box answers, the clock step, a DC's surface pixels and display
// records, the unbalanced-DC count, the dots per inch, the DestroyMenu calls per menu handle
// (qwt_menu_destroy_calls), the menu driver and the menu script of tracked menus (qwt_menu_step).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/draw/gdi.h"
#include "host/window/input.h"
#include "host/window/user.h"

// Destroys every window, removes every class without live windows, every menu, drawing object
// (stock brushes stay), DC and global block, empties the clipboard and the caller's queue
// (posted messages, timers, watched descriptors, focus), clears the hooks, the listener, the
// key states, the windows' fonts and the scripted answers, puts the clock in virtual mode at 0
// and chooses the test font (font.h).
void qwt_reset();
// Windows, menus, DCs, drawing objects, global blocks, unfinished drops, page-file mappings
// and their views alive (0 after a clean case).
size_t qwt_live();

// The DestroyMenu calls that named a menu handle since the reset, whether it was live or not.
uint32_t qwt_menu_destroy_calls(QwMenu m);
// The runs of qw_end_defer_window_pos since the reset.
uint64_t qwt_defer_runs();

// The SetWindowLongW calls that wrote a window's GWL_STYLE since it was made.
inline uint32_t qwt_style_writes(QwHwnd h) {
    QwWindow *w = qw_window(h);
    return w ? w->style_writes : 0;
}

// Every read of the virtual clock moves it on by ms first (0: off).
void qwt_clock_step(uint64_t ms);
// Chooses the clock from the setting QUORVA_CLOCK again (after qwt_reset made it virtual).
void qwt_clock_from_setting();

// The pixel of a DC's surface at device (x, y) (no mapping, no clip), CLR_INVALID outside.
QwColor qwt_dc_pixel(QwHdc dc, int32_t x, int32_t y);
// The display list of the window or bitmap a DC draws into.
const std::vector<QwDraw> &qwt_dc_records(QwHdc dc);
// ReleaseDC, EndPaint and DeleteDC calls that left a save stack behind, since the reset.
size_t qwt_dc_unbalanced();
// ScrollWindow calls since the reset.
size_t qwt_scroll_window_calls();
// Switches the screen's dots per inch (the reset puts back 96).
void qwt_set_dpi(int32_t dpi);

// Lays out n monitors (1 to 8; rectangles and work areas in virtual-screen coordinates, the
// first the primary; see monitor.h); false and nothing changed for another count, an empty
// rectangle or a work area outside its monitor. The reset puts the one default monitor back.
bool qwt_set_monitors(const QwRect *monitors, const QwRect *work_areas, int n);
// The display mode changed as the user changes it: one monitor of width by height at (0, 0)
// (the task bar below its work area) and WM_DISPLAYCHANGE sent to the thread's top-level windows
// with the bits per pixel; false and nothing told for a size the layout refuses.
bool qwt_display_change(int32_t width, int32_t height, int32_t bits);

// Input as the user gives it: posted to the window (client coordinates), false and nothing
// posted when the window is stale or disabled (or an ancestor is).
bool qwt_click(QwHwnd h, int32_t x, int32_t y);
bool qwt_key(QwHwnd h, int32_t key, char16_t ch);
void qwt_set_key_state(int32_t key, int16_t state);
// Touch: whether the gesture functions exist (until the next reset); a gesture sent to h as
// WM_GESTURE (wParam the id, lParam a fresh information handle; the location in screen
// coordinates), answering the window's result; the handles still open; the configuration a
// window was given last (empty when none).
void qwt_touch_present(bool present);
int64_t qwt_gesture(QwHwnd h, uint32_t id, uint32_t flags, int32_t screen_x, int32_t screen_y, uint64_t argument);
size_t qwt_gesture_handles_open();
std::vector<QwGestureConfig> qwt_gesture_config(QwHwnd h);
uint32_t qwt_beeps();
// Takes and dispatches every message the caller's queue holds now; answers how many.
int qwt_pump();
// The sizing or moving loop a WM_SYSCOMMAND of SC_SIZE or SC_MOVE started (sizeloop.h): its
// window, command and lParam; false when none is under way. The drag moves the edge or corner
// the command names (the whole window for SC_MOVE) by (dx, dy) and ends the loop; false when
// there was none. qwt_click_activate activates h's top-level window as a click at (x, y) of
// h's client area does (the pointer there, WM_ACTIVATE with WA_CLICKACTIVE), false when h
// answers WM_MOUSEACTIVATE with MA_NOACTIVATE or MA_NOACTIVATEANDEAT.
bool qwt_sizing(QwHwnd *window, uint64_t *command, int64_t *lp);
bool qwt_size_drag(int32_t dx, int32_t dy);
bool qwt_click_activate(QwHwnd h, int32_t x, int32_t y);

// Another program holds the clipboard open (true) or lets it go.
bool qwt_clipboard_hold(bool hold);

// The next message box answers answer, first ticking the check box of id check_id (0: none).
struct QwtAnswer {
    int32_t answer;
    uint64_t check_id;
};
void qwt_answer(int32_t answer, uint64_t check_id = 0);
bool qwt_take_answer(QwtAnswer *a);
size_t qwt_answers_left();
// The next file or folder dialog answers answer (dialogs.h: "cancel", or "filter=N," and paths
// separated by ',').
void qwt_file_answer(const char *answer);
bool qwt_take_file_answer(std::string *answer);

// The next modal dialog box (dialogbox.h), once shown, is handed to this routine before its
// loop runs, which then takes what the routine posted; taken by that box (null: none).
extern void (*qwt_dialog_driver)(QwHwnd dlg);
// Driven font dialogs (comdlg.h) that were still open once their script and what it queued had
// run, and ended as Cancel, since the reset.
size_t qwt_dialogs_run_dry();

// A context menu being tracked (popupmenu.h) is handed to this routine, which answers the
// command chosen (0: dismissed); it stays in place until the reset (null: every menu dismissed).
extern int64_t (*qwt_menu_driver)(QwMenu m, QwHwnd owner);
// The menu script: steps a tracked menu takes one per wait, before the menu driver is asked
// (popupmenu.h). A key (x the virtual key), a move of the pointer to a screen point, a click at
// a screen point. The steps left stay for the next menu; the reset drops them.
enum QwtMenuStepKind { QWT_MENU_KEY, QWT_MENU_MOVE, QWT_MENU_CLICK };
struct QwtMenuStep {
    QwtMenuStepKind kind;
    int32_t x, y;
};
void qwt_menu_step(QwtMenuStepKind kind, int32_t x, int32_t y = 0);
size_t qwt_menu_steps_left();

// Sends to a window of another thread are refused; debug builds also assert, unless a test
// that checks the refusal sets this.
extern bool qwt_cross_thread_sends_allowed;

// Makes a system class unknown (removed when registered, never registered again) until the
// next reset.
void qwt_sysclass_withhold(const char16_t *name);

// The resets of the files (for qwt_reset).
void gesture_reset();
void user_reset();
void msgloop_reset();
void gdi_reset();
void clip_reset();
void monitor_reset();
void comdlg_reset();
void sizeloop_reset();
