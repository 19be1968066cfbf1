// The window manager's status fields (insert mode, key mode), the row paint descriptor that
// the text windows' row painter reads, and the hooks through which the screen manager swaps
// its character window with the IDE windows.
//
// Routines: RowPaintInfo and jwm_row_paint_info; the status fields (jwm_status_text,
// jwm_show_insert_mode, jwm_show_key_mode, jwm_status_update, jwm_wsid_changed); the screen
// manager's hooks (sm_enter_hook, sm_show_pending, sm_hotkey_wait, sm_reset_terminal,
// jwm_resize_screen_image); the key echo (jwm_key_echo, jwm_sm_key_echo).
#pragma once

#include <cstdint>
#include <string>

#include "host/window/user.h"
#include "memory/ws.h"

const int ROW_TEXT_MAX = 4096;
// RowPaintInfo flags beyond the line's attribute bits (the low 16).
const uint32_t RPI_OUTLINE_FLAG = 0x10000, RPI_FOLD_HEAD = 0x20000, RPI_LONG_LINE = 0x40000,
               RPI_SCROLLED = 0x80000, RPI_EXEC_LINE = 0x100000, RPI_CLASS_253 = 0x200000,
               RPI_EXEC_RUNNING = 0x300000, RPI_FOLDED_EXEC = 0x400000, RPI_TRACER = 0x800000;

struct RowPaintInfo {
    uint32_t colour_a, colour_b;       // colour (16 bits) and style (8 bits) of the row class
    const uint8_t *classes, *second;   // from the first painted column; null: no colouring
    int32_t value;
    uint32_t flags;
    const uint8_t *table1, *table2;
    char32_t text[ROW_TEXT_MAX];       // from the first painted column, blank-padded
    int32_t width;
    // For the gutter's row painters: the buffer line (-1 beyond the text), the row's pixels.
    int32_t line, top, height;
};
// The two colour tables of the schemes: three bytes per class (colour low, high, style).
extern uint8_t jwm_colour_table[2][256 * 3];

RowPaintInfo *jwm_row_paint_info(int32_t hwnd, int row, int first_column, int width);

// ---- Status fields ----

// 4 a message box, 5 the session caption (each for a non-empty text), 6 key mode and 7 insert
// mode to every GUI status field of style 35 and 34.
void jwm_status_text(int type, const char32_t *text, int64_t count);
extern int32_t jwm_status_suppressed;
extern void (*session_update_caption_hook)();
void jwm_show_insert_mode(int mode);
void jwm_show_key_mode(int mode, int place);
void jwm_status_update(int force);
void jwm_wsid_changed();
// The key-mode text of a mode ("M0" to "M3" when the translate table names none).
std::u32string jwm_key_mode_text(int mode);

// ---- Screen-manager hooks ----

extern QwHwnd sm_char_window;     // the character window, 0 while none
extern QwHwnd sm_main_window;     // the IDE's main window
extern int32_t sm_refresh_pending;
void sm_enter_hook();
void sm_show_pending();
// Reads codes (from the reader) until HK, EP or QT, then enters or shows.
void sm_hotkey_wait(int enter);
extern int32_t (*sm_read_code)();
void sm_reset_terminal();
// Rarg (must not be shared: system error 98) cut or padded to new rows by new columns.
void jwm_resize_screen_image(int rows, int cols, int new_rows, int new_cols);

// ---- Key debugging ----

extern int32_t jwm_key_debug;
// The two-letter name of a command code, F0-F9, or "??"; empty for codes not echoed.
std::u32string jwm_command_name(int32_t code);
void jwm_key_echo(int32_t code);
void jwm_sm_key_echo(int32_t code);
// Where the echo's lines go (standard error unless a test catches them).
extern void (*jwm_debug_out)(const std::string &line);
