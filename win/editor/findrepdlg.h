// The Find and Find / Replace dialogs: modeless, at most one open. The dialog only collects
// the search text, the replace text and the options; the searching, replacing and undoing are
// the current window's commands (NX, PV, RT, RA, BK, FD), run through the window manager. The
// options are the window table's search flags, shared by every window; the two histories keep
// the last ten texts, each with the options it was used with.
//
// Routines: findrep_open (for SC and RP through the key loop's hook), findrep_close,
// findrep_dialog_proc, findrep_button_mask and findrep_update_buttons (by the current window),
// findrep_apply_texts, findrep_auto_move, search_flags_show, search_flag_toggle,
// search_history_pick; the search and replace histories with search_history_add,
// history_fill_combo, mru_insert, edit_set_chars32; findrep_init_combos (both text fields in the
// IDE font, their edit fields APL edit fields); the commands run on the current window through
// jwm_run_command; installed at start-up by findrep_install. The dialogs are built on qwin's dialog
// boxes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/window/user.h"

// The dialogs' items.
enum FindRepItem : int32_t {
    FR_CLOSE = 160, FR_UP = 170, FR_DOWN = 171, FR_AUTOMOVE = 173, FR_SEARCH_LABEL = 191,
    FR_REPLACE_LABEL = 192, FR_CASE = 202, FR_REGEX = 204, FR_SYMBOL = 208, FR_WORD = 216,
    FR_FIND_NEXT = 4097, FR_SEARCH_COMBO = 4100, FR_REPLACE_COMBO = 4104, FR_REPLACE_ALL = 4112,
    FR_REPLACE = 4128, FR_UNDO = 4160, FR_REDO = 4224, FR_TO_REPLACE = 4352, FR_TO_FIND = 4608,
    FR_WRAP = 16584,
};
// The search flags the dialog shows and sets.
enum FindRepFlag : int32_t {
    FRF_CASE = 0x1, FRF_WORD = 0x2, FRF_REGEX = 0x4, FRF_UP = 0x8, FRF_SYMBOL = 0x10, FRF_WRAP = 0x20,
    FRF_ALL = 0x3F,
};
enum FindRepMode { FINDREP_FIND = 0, FINDREP_REPLACE = 1 };

// Opens the dialog in the mode: an open one of the same mode gets the focus, one of the other
// mode is closed first. The owner is the dialog's parent, placed 100 pixels right of and 300
// below its corner, only in the preview (always Find) and the edit-only program; otherwise the
// dialog is a top-level window of its own.
void findrep_open(QwHwnd owner, int mode);
// The open dialog (0 when none) and its mode.
QwHwnd findrep_dialog();
int findrep_mode();
// Closes the open dialog (AutoMove remembered, the focus back to the current IDE window).
void findrep_close();
// The buttons enabled by the current window: 0 none; the session 0x13F; a tracer 0x7; an
// editor 0xC7, with 0x138 when it is not read-only, without 0x40 when there is nothing to undo
// and without 0x80 when there is nothing to redo. Bit b enables item 4096 + b.
int32_t findrep_button_mask();
void findrep_update_buttons();
// With AutoMove checked, a dialog that covers the current window's selection moves off it:
// below (or above) it and right (or left) of it, as the screen allows.
void findrep_auto_move();
// The dialog's procedure.
int64_t findrep_dialog_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
// The window manager's hooks: SC and RP open the dialog, focus changes refresh its buttons.
void findrep_install();
// The dialog's two text fields get the dialog's font: the one its WM_SETFONT gave, as the
// IDE's font change (IDE_FONT_CHANGED, lParam the interface font) sends it.
void findrep_set_font();

// The dialog's texts handed to the window manager (the search text first: a refused pattern,
// already reported, answers its non-zero code and nothing more happens); with record, the
// non-empty texts go into the histories.
int findrep_apply_texts(QwHwnd dlg, int record);
// The option boxes from the search flags.
void search_flags_show(QwHwnd dlg);
// The flag bit set or cleared as the button is checked, every dialog told.
void search_flag_toggle(QwHwnd dlg, int32_t button, int32_t bit);
// The history entry chosen in the combo gives back its options.
void search_history_pick(QwHwnd dlg, int32_t combo);

// A history: the newest first, at most ten entries, each with the options in force when it
// was added.
struct SearchHistoryEntry {
    std::u32string text;
    int32_t flags;
};
const size_t SEARCH_HISTORY_MAX = 10;
extern std::vector<SearchHistoryEntry> search_history, replace_history;
// An empty text is not added; an equal text moves to the front with the current options;
// otherwise the oldest beyond ten goes. The combo (when given) is filled again.
void search_history_add(QwHwnd combo, const std::u32string &text);
void replace_history_add(QwHwnd combo, const std::u32string &text);
// The combo's list from the history, newest on top, each item's data its options; the edit
// text and selection are kept.
void history_fill_combo(QwHwnd combo, const std::vector<SearchHistoryEntry> &history);
// The control's text from 32-bit characters (code points above U+FFFF as surrogate pairs).
void edit_set_chars32(QwHwnd control, const char32_t *text, size_t count);
// The control's text as 32-bit characters (surrogate pairs joined).
std::u32string findrep_control_text(QwHwnd control);

// Moves an equal entry (eq) to the front taking entry's data, else puts entry first and drops
// what lies beyond count entries.
template <class T, class Eq> void mru_insert(std::vector<T> &list, size_t count, T entry, Eq eq) {
    if (count == 0) return;
    for (size_t i = 0; i < list.size(); i++) {
        if (!eq(list[i], entry)) continue;
        list.erase(list.begin() + (std::ptrdiff_t)i);
        break;
    }
    list.insert(list.begin(), std::move(entry));
    if (list.size() > count) list.resize(count);
}
