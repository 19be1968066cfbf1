// What the user does in the session window with keys, the scroll bars and the mouse: the
// session's command table (cursor, page and limit moves, selecting moves, search and replace,
// deleting lines and blocks, cut, copy, paste, drag and drop, trace and edit), the session
// form's scroll and resize entry points and the placing of the cursor.
//
// Selections of the session window count their lines from the top of the log (the oldest line
// is 0), as the window shows them; the log's own indices count from the newest line.
//
// Routines: session_key_command (a table from code to handler; session_run_command on the session
// record): cursor, page and limit moves, the selecting moves, PV and NX search and RA over the log
// (the window table's compiled pattern with its case, whole-word and regular-expression flags, the
// shared search state's plain text without a table; " No Match " in session_search_message), DK
// with its confirmation (CONFIRM_SESSION_DELETE), DH and CT, CP (sel_copy_to_clipboard), TC, ED,
// MA, the small line editor the other codes fall through to; session_cursor_column, session_goto,
// session_selected_lines; the stand-ins of the trace, show-window and file-dialog calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "editor/editrec.h"
#include "memory/ws.h"

// The command codes the session acts on (the keyboard command table's codes).
enum SessionKeyCode : int32_t {
    SK_SI = -2, SK_QT = -3, SK_ER = -4, SK_EP = -7, SK_UC = -8, SK_DC = -9, SK_RC = -10, SK_LC = -11,
    SK_US = -12, SK_DS = -13, SK_UL = -16, SK_DL = -17, SK_RL = -18, SK_LL = -19, SK_HO = -20,
    SK_CT = -21, SK_PT = -22, SK_IN = -23, SK_DI = -25, SK_DP = -26, SK_DB = -27, SK_DK = -30,
    SK_CP = -32, SK_MV = -33, SK_FD = -34, SK_BK = -35, SK_NX = -39, SK_PV = -40, SK_RT = -41,
    SK_RA = -42, SK_ED = -43, SK_TC = -44, SK_LN = -52, SK_LSC = -66, SK_RSC = -67, SK_LW = -68,
    SK_RW = -69, SK_LSW = -70, SK_RSW = -71, SK_USC = -72, SK_DSC = -73, SK_LSL = -74, SK_RSL = -75,
    SK_USL = -76, SK_DSL = -77, SK_USS = -78, SK_DSS = -79, SK_DD = -80, SK_DH = -81, SK_PU = -99,
    SK_PA = -100, SK_IS = -108, SK_MA = -109, SK_OF = -113,
};

// Set except while a selecting move runs and while a drop is pasted: plain moves clear the
// selection only while it is set.
extern bool session_sel_clearing;
// The question before session lines are deleted (CONFIRM_SESSION_DELETE 1): 1 to go on. A plain
// message box until the environment puts its own.
extern int (*session_log_modify_confirm)();
// The re-entry guard of DH.
extern bool session_dh_busy;
// The process-wide no-edit level: while positive, ED and TC do nothing.
extern int32_t session_no_edit_level;

// Runs one command code on the session (ref: the session's record); 1 when the command
// produced a line for the reader (in session_reader_buffer), else 0.
int session_key_command(EditWindowRef *ref, int code, Word *out);
// Makes session_key_command the session row's command of the window manager's kind table.
void session_keys_install();
// The same on the session record in RootTable slot 17 (0 without a session).
int session_run_command(int code);

// Where the cursor is: the column in the current line's text (the open line's when one is open).
int32_t session_cursor_column(Word *rec);
// Puts the cursor on line n (committing an open line when the line changes) at text column col.
void session_goto(Word *rec, int64_t n, int32_t col);

// Inserts text at the cursor: from the chain a drag or copy inside the IDE left in the block
// buffer (RootTable slot 23; a block when its records carry a subtype: each further line typed
// at the start column of the next newer line), else the clipboard (the
// interpreter's own format shown as its display rows; else with formats 1 ANSI text, 2 Unicode
// text, 3 Unicode text only). With replace the highlighted selection is deleted first, else it
// is cleared. *count_out (when given) receives the lines inserted. Answers that count.
int64_t session_paste(Word *rec, bool replace, int64_t *count_out, int formats);
// The clipboard's lines without a drag payload (the editor's paste): with own, the own format's
// display rows when it holds one; else formats 1 ANSI text, 2 and 3 Unicode text. False when
// the clipboard offers none of them.
bool session_clip_lines(bool own, int formats, std::vector<std::u32string> *lines);
// A text of 16-bit units read up to its NUL or n units, whichever comes first; a surrogate
// without its partner reads as U+FFFD.
std::u32string session_text_from_utf16(const char16_t *text, size_t n);
// Splits text at CR LF, LF or CR into lines (a final line end makes no empty line).
std::vector<std::u32string> session_split_lines(const std::u32string &text);
// Lines to the clipboard as Unicode text (CR LF between them) and HTML (colour: coloured).
void session_clip_put(const std::vector<std::u32string> &lines, int colour);
// A text as a string; a string as a new char32 session text (count 1) in an area; the open
// line's text replaced by a string (the line counts as changed).
std::u32string session_text_string(const Word *t);
Word *session_text_from(const std::u32string &s, int area);
void session_open_set(const std::u32string &s);

// The session form's scroll bars (the window argument is not used) and its new size in cells.
int session_vscroll(uint64_t window, int kind, int amount);
int session_hscroll(uint64_t window, int kind, int amount);
void session_resize(int32_t rows, int32_t columns);
// Places the cursor at a window row (counted from the top) and column; moves it by lines
// (towards older lines) and columns.
void session_set_cursor(int32_t row, int32_t column);
void session_move_cursor(int32_t lines, int32_t columns);
// Makes the selections of the session window read its view origin from the log (once).
void session_view_install();

// Counts of TC opening the tracers of the suspended functions, and of OF (a stand-in until the
// source-file dialog exists: no file chosen without a window system).
extern int32_t session_trace_stack_calls, session_open_file_calls;
