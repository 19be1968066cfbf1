// The configuration dialog: one modal property sheet driven by the rows of ConfigOptionTable
// (configtable.h). The rows are loaded from the store when the sheet opens, shown on whichever
// page holds their control, checked and collected page by page on OK, and the changed ones
// written back. With four printing pages the same sheet is the print setup and the print
// dialog. Pages come from the resource library by template name.
//
// Routines: config_dialog_show (modes 0, 2, 10-13), config_page_proc (every page's procedure),
// opt_load_all, opt_page_init, opt_enable_dependents, opt_page_collect, opt_check_special, the
// size check (opt_size_check), opt_save_all, the numeric edits (opt_subclass_numeric with
// edit_numeric_filter).
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/window/user.h"
#include "ide/configtable.h"

// Modes: the configuration, the configuration on the Keyboard Shortcuts page, printing objects,
// an editor or tracer window, the session, and the print setup.
enum ConfigDialogMode : int32_t {
    CONFIG_MODE_OPTIONS = 0, CONFIG_MODE_SHORTCUTS = 2, CONFIG_MODE_PRINT_OBJECTS = 10,
    CONFIG_MODE_PRINT_WINDOW = 11, CONFIG_MODE_PRINT_SESSION = 12, CONFIG_MODE_PRINT_SETUP = 13,
};

// The sheet; 1 when it was closed with OK, else 0 (also at once while one is open).
int32_t config_dialog_show(int32_t mode, QwHwnd owner, int has_selection);
int64_t config_page_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);

// Every row read from the store (never the command line or the environment); nothing changed.
void opt_load_all();
// The rows' text values freed and every value zeroed.
void opt_free_all();
// The size check of a size text for a row (its minimum in KB), the upper limit named by
// upper; false after showing why it fails.
bool opt_size_check(QwHwnd page, const char16_t *text, const ConfigOptionRow *row, const char16_t *upper);
// The changed rows saved; nonzero when one of them needs a restart.
int opt_save_all();

// The numeric-entry filter of edit fields: whether ch may be typed at caret into text, a
// number with decimals places after its point (0: a whole number).
bool edit_numeric_filter(const char16_t *text, size_t caret, char16_t ch, int decimals);

// The mode of the sheet open now, and whether the window to print has a selection.
int32_t config_dialog_mode();
int config_dialog_has_selection();

// The index of the page shown last (kept across calls; for tests).
extern int32_t config_last_page;
