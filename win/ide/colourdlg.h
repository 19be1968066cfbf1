// The colour dialog: a modeless dialog in which the user picks and edits colour schemes. It
// shows the element table (colours.h) page by page with a sample picture each, in which a
// click picks the element drawn there; the element's foreground and background are set with
// two colour buttons (colourbutton.h), bold and italic with two boxes. Schemes are loaded,
// saved under a new name, deleted and bound to a hot key; the session's scheme and the colour
// settings are chosen. The live colour sets change only on Apply or OK.
//
// The sample pictures are 8-bit palette pictures of the resource library: "BM_SYNTAX",
// "BM_VARS", "BM_SESSION", "BM_STATUS" shown, and the same or (the Status page) "BM_STATUSM" as
// the template, in which every element's pixels are drawn in its key colour. The shown copy is
// recoloured through its table: the entry the template gives an element's key colour takes the
// element's colour.
//
// Routines: colour_dialog_toggle (the IDE command), colour_dialog_window, colour_dialog_proc,
// colour_dialog_picture (the pictures the build writes into the resource library),
// colour_dialog_select (an element made current), colour_dialog_pick_at (a point of a sample).
#pragma once

#include <cstdint>
#include <string>

#include "host/window/user.h"

// Controls of the dialog.
enum ColourDialogItem : int32_t {
    CD_OK = 1, CD_CANCEL = 2, CD_APPLY = 3, CD_BOLD = 8, CD_ITALIC = 16, CD_FOREGROUND = 32,
    CD_BACKGROUND = 64, CD_ELEMENT = 128, CD_SESSION_SCHEME = 130, CD_FOREGROUND_LABEL = 1002,
    CD_BACKGROUND_LABEL = 1003, CD_SCHEMES_LABEL = 1004, CD_STATUS = 1005, CD_EDITOR = 1006,
    CD_SCHEME = 1007, CD_SAVE_AS = 1008, CD_DELETE = 1009, CD_SINGLE_BACKGROUND = 1011,
    CD_ELEMENT_LABEL = 1013, CD_SESSION_LABEL = 1014, CD_SESSION_INPUT = 1015, CD_CURRENT_LINE = 1016,
    CD_IDIOMS = 1017, CD_TRACER = 1018, CD_HOT_KEY = 1022, CD_HOT_KEY_LABEL = 1023, CD_PAGES = 2000,
};
// The deferred command that loads the scheme the combo shows, and the private message that
// draws the etched line above the pages.
const uint32_t CD_CMD_LOAD_SCHEME = 1010, CD_MSG_ETCH = 1124;
const int COLOUR_DIALOG_PAGES = 4;

// Closes the dialog when it is open, else makes it (owned by owner); the dialog's window, 0 once
// closed or when it could not be made.
QwHwnd colour_dialog_toggle(QwHwnd owner);
// The open dialog, 0 when none.
QwHwnd colour_dialog_window();
int64_t colour_dialog_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
// The procedure of the dialog's sample pictures (class QuorvaColorPick).
int64_t colour_pick_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
// A page's sample picture as a packed DIB (the shown copy, or with template_copy the one whose
// pixels mark the elements); empty for another page. The build writes these.
std::string colour_dialog_picture(int page, bool template_copy);
// Resource names of a page's pictures.
const char16_t *colour_dialog_picture_name(int page, bool template_copy);
// Makes the element table's row current (its foreground row when it has one), as choosing it in
// the element combo does; -1 clears the choice.
void colour_dialog_select(int row);
// The element a point of the page's sample shows (its foreground row), -1 for none.
int colour_dialog_pick_at(int page, int32_t x, int32_t y);
