// The window table: one row for every text window of the development environment (the
// session, each tracer, each editor). A window is known by its id (0 to 255, never changed
// while it lives) and by its row (row 0 the session; a new window goes in as row 1 and older
// rows move down). The rows' `next` fields form the Tab order, one cycle from row 0 through the
// newest window to the oldest. The table is a workspace record in RootTable slot 16.
//
// Routines: the table in RootTable slot 16 (WindowTable words, WindowRow fields, jwm_state);
// jwm_create_table (a first table: insert mode on, no prompt, gutter columns read again; a terminal
// session without a terminal: no table, IDE mode 0) and jwm_release_table; lookups by id, hwnd and
// record; jwm_window_kind (system error 91, row in jwm_error_row); jwm_add_window ("WINDOW LIMIT",
// LIMIT ERROR for an hwnd beyond 31 bits); jwm_remove_row, jwm_close_by_id, jwm_tab, jwm_tab_from,
// jwm_select_window, jwm_close_record, jwm_save_current; jwm_refocus (the focused IDE window sent
// WM_SETFOCUS again); jwm_for_each_window; jwm_run_command (a kind's command between two leaves,
// the caret placed after); jwm_broadcast_command (every window from the current one on);
// jwm_focus_changed, jwm_record_word, jwm_end_mode; jwm_end_search (the session's search prompt
// ended, as every error unwinding does from err_raise); jwm_colouring_on; jwm_send_command (PV NX
// RP SC QT at once, other codes queued as keys; jwm_quit_modal_hook).
//
// Closing a tracer repaints the traced window and posts 2216 to the explorer pane and Find Objects
// (jwm_explorer_hwnd, jwm_find_objects_hwnd). WindowKindOps holds one row of seven operations per
// kind: the editor's command is jedit_command of win/editor/, the tracer's jedit_on_key and
// tracer_leave of tracecmd.cpp. jwm_set_kind sends WindowTypeChanged to the remote IDE and 2234 to
// the frame, and repaints; editrec_new makes the record. "WINDOW LIMIT" releases the registers,
// suspends the innermost suspendable function and drops the abandoned guards' error hooks. The
// table serves ide_windows_open.
#pragma once

#include <cstdint>

#include "editor/editrec.h"
#include "memory/ws.h"

const int RT_WINDOW_TABLE = 16;

// The table record: 15 words; word 3 the references (5 per row, the first the row's
// EditRecord), word 4 the count of the references from word 5 (8: words 5 and 6 empty, then
// words 7 to 12), word 7 the rows (9 int32 values per row), word 8 a row of blanks, words 9 and
// 10 the search and replace texts, 11 the PF-key definitions, 12 the compiled search pattern,
// 13 the mark owner and 14 the search flags (plain integers).
const Word WINDOW_TABLE_TYPE = 0x5C15;
const Word WINDOW_TABLE_WORDS = 15;
enum WindowTableWord {
    WT_REFS = 3, WT_REF_COUNT = 4, WT_ROWS = 7, WT_BLANK_ROW = 8, WT_SEARCH_TEXT = 9,
    WT_REPLACE_TEXT = 10, WT_PFKEYS = 11, WT_PATTERN = 12, WT_MARK_OWNER = 13,
    WT_SEARCH_FLAGS = 14,
};
const Word WT_VECTOR_FLAG = 0x1000;  // in the type words of the two row vectors
const int WT_REFS_PER_ROW = 5;
const int WT_VALUES_PER_ROW = 9;
const int WT_MAX_ROWS = 256;
const int WT_SESSION_COLS = 32;
const int32_t MARK_OWNER_NONE = 0x4144414D;

enum WindowKind { WINDOW_KIND_SESSION = 0, WINDOW_KIND_TRACER = 1, WINDOW_KIND_EDITOR = 2 };
enum WindowRowField {
    WR_KIND = 0, WR_ID = 1, WR_HWND = 2, WR_ORIGIN_ROW = 3, WR_ORIGIN_COL = 4, WR_CURSOR_ROW = 5,
    WR_CURSOR_COL = 6, WR_BORDER = 7, WR_NEXT = 8,
};
// The Tab-order codes of the key commands TB and BT.
const int JWM_TB = -5, JWM_BT = -6;

// The window manager's process state.
struct WindowManagerState {
    int32_t count;        // rows in use
    int32_t current;      // current row, -1 when none
    int32_t previous;     // the row current before the user's last switch
    int32_t tracers;      // rows of kind 1
    int32_t modal_edits;  // editor windows an editor system function waits for
    int32_t insert_mode;
    int32_t prompt;       // the session's prompt is open
};
extern WindowManagerState jwm_state;

// The operations of one window kind; each takes the row's window reference first.
struct WindowKindOpsRow {
    int (*can_activate)(EditWindowRef *ref);                  // 0 may become current, -1 not
    int (*command)(EditWindowRef *ref, int code, Word *out);  // bit 0: the key loop ends
    void (*leave)(EditWindowRef *ref);
    void (*end_mode)(EditWindowRef *ref, int reason);
    void (*select_word)(EditWindowRef *ref);
    Word (*object_at)(EditWindowRef *ref, int column, int line);
    Word (*line_at)(EditWindowRef *ref, int line);
};
extern WindowKindOpsRow WindowKindOps[3];

// The table record, or null when the window manager is not set up.
inline Word *jwm_table() {
    Word v = root_slot(RT_WINDOW_TABLE);
    return v ? ws_ptr(v) : nullptr;
}
// The nine values of a row (no checks).
int32_t *jwm_row_values(int row);
// The row's EditRecord (uncounted; no checks).
Word jwm_record_word(int row);

// The row number given with the last system error 91 (its operating-system error value).
extern int32_t jwm_error_row;
// System error 91 for a bad row or id.
[[noreturn]] void jwm_bad_row(int32_t row);

// Set-up: an empty table in slot 16 (releasing any older one) with the search state copied in.
// A first table (keep_state off) also starts the interpreter's editing state afresh: insert mode
// on, no prompt, and every kind's gutter columns read again from the settings. A terminal
// session (IDE mode 2) whose terminal cannot be set up gets no table and IDE mode 0.
void jwm_create_table(bool keep_state = true);
void jwm_release_table();

// Lookups; none allocates.
int jwm_row_of_id(int id);
int32_t jwm_hwnd_of_id(int id);
int jwm_id_of_hwnd(int32_t hwnd);
int jwm_index_of_hwnd(int32_t hwnd);
int jwm_window_kind(int row);
// The row's kind changed in place (a tracer switched to editing and back): the remote IDE is
// told (WindowTypeChanged), the window repainted and its frame sent JWM_KIND_CHANGED (lparam
// the kind).
void jwm_set_kind(int row, int kind);
const uint32_t JWM_KIND_CHANGED = 2234;
int jwm_kind_of_id(int id);
int jwm_row_of_record(const Word *rec);
int jwm_id_of_record(const Word *rec);
int jwm_kind_of_record(const Word *rec);
int jwm_count_kind(int kind);
int jwm_neighbour_row(int row, int code);
int jwm_last_editor_row();
void jwm_bind_record(EditWindowRef *holder, int row);
// Runs op on the row's window reference, held for the call; answers op's result.
template <class Op> auto jwm_with_ref(int row, Op op) {
    EditWindowRef ref;
    roots_link(&ref.root);
    jwm_bind_record(&ref, row);
    auto result = op(&ref);
    slot_release(&ref.root.value);
    roots_unlink(&ref.root);
    return result;
}

// Rows.
int jwm_add_window(int kind, int origin_row, int origin_col, int cursor_row, int cursor_col,
                   int border, int64_t hwnd, EditWindowRef *holder);
void jwm_remove_row(int row, int code, int notify);
// Closing a tracer also repaints the window of the innermost traced frame and posts
// JWM_LISTS_CHANGED to the explorer pane and the Find Objects window (when they are open).
void jwm_close_by_id(int id, int notify);
const uint32_t JWM_LISTS_CHANGED = 2216;
extern int32_t jwm_explorer_hwnd, jwm_find_objects_hwnd;  // 0 while not open

// Order and current window.
int jwm_can_activate(int row);
void jwm_save_current();
// The focused IDE window (session, tracer or editor) is sent WM_SETFOCUS again, so that its
// caret is rebuilt after something else ran in between.
void jwm_refocus();
int jwm_tab(int code);
// Makes the window of id current (shown and focused, or the next one Tab reaches when it may
// not be): the id current on entry, 0 when the IDE is not running. System error 91 for an id
// not in the table.
int jwm_select_window(int id);
// The current window left, then the record's row closed (system error 91 when it has none).
void jwm_close_record(const Word *rec);
void jwm_tab_from(int row, int code, int tries);
typedef int (*JwmRowFn)(int row, void *data);
int jwm_for_each_window(JwmRowFn fn, void *data);
// Runs the command code on the row's window as the current one: its kind's command operation
// between two leaves; then, unless the code is AB or QT, the row current before comes back.
int jwm_run_command(int row, int code);
// Runs the command code on every window, from the current row on by row index (a redisplay
// such as LN), each made current for its turn; the current row comes back and is activated.
void jwm_broadcast_command(int code);
// A text window got the focus: the current row left, the row of hwnd made current (-1 when it
// is none), the Find dialog's buttons refreshed and, unless a screen read runs, the caret
// placed. Answers the hwnd of the row current before (0 when none).
int32_t jwm_focus_changed(int32_t hwnd);
extern int (*jwm_screen_read_hook)();   // 1 while a screen read runs (null: never)
extern void (*jwm_find_buttons_hook)();  // the Find/Replace dialog's buttons (null: no dialog)
void jwm_end_mode(int reason);
// Ends the session's search or replace prompt (prompt state 2) when one is open: the prompt
// closes, its message goes (code -7, as every error unwinding passes, discards what was typed)
// and the session window is redrawn. Nothing otherwise.
const int JWM_PROMPT_SEARCH = 2;
void jwm_end_search(int code);
// A command for the current window: PV, NX, RP, SC and QT run at once through its kind's
// command; any other code is queued as a key. QT in the editor an editor system function waits
// for, as its only modal edit, ends the wait through jwm_quit_modal_hook (the row given).
int jwm_send_command(int code);
extern void (*jwm_quit_modal_hook)(int row);
int jwm_colouring_on(int id);


// What the window side does for the table; null until it is there (tests install them).
extern void (*jwm_show_window_hook)(int row);             // show and focus the row's window
extern void (*jwm_close_form_hook)(int kind, int32_t hwnd);  // the IDE closes a row's window
extern void (*jwm_remote_close_hook)(int id);             // CloseWindow to the remote IDE
// "WINDOW LIMIT": the message is shown, then this abandons the operation (it must not return).
extern void (*jwm_window_limit_hook)();
// The setting Colours\Settings as an integer, -1 when absent.
extern int32_t (*jwm_colour_settings_hook)();
