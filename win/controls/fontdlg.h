// The ChooseFont method: qwin's font dialog (host/window/comdlg.h) opened on an object's font
// and colour, the chosen font and colour answered as a Font vector and an RGB colour, applied
// to the object when asked, and FontOK (241) or FontCancel (242) queued for it.
//
// Routines: gui_choose_font, gui_choose_font_method (the default action's entry, the hook
// qdq_choose_font_hook), gui_font_dialog_hook, gui_font_dialog_record, font_points_to_height,
// font_height_to_points.
//
// Sizes: the dialog's point size becomes the character height lfHeight on the dialog's device
// (MM_TWIPS, the point (100, tenths × 20) taken to the device, its y negated, divided by 10 and
// rounded half away from zero, then negated); the hook writes the starting size into the size
// box 1138 the other way (|lfHeight| in MM_TWIPS, y ÷ 20 truncated) through its own posted
// message 2024.
//
// While the dialog runs its record is in one process-wide pointer (gui_font_dialog_record),
// cleared when it ends, so no later dialog sees a stale one. With pop-ups disabled
// (gui_popups_disabled) the dialog is not shown: its caption goes to standard error and it ends
// as Cancel.
#pragma once

#include <cstdint>

#include "host/window/comdlg.h"
#include "memory/ws.h"

const uint32_t FONTDLG_WM_SIZE_TEXT = 2024;  // the hook's own message: the size to show

// The dialog that runs: the object, the font it starts from and the dialog's record.
struct FontDialogRecord {
    Word index;
    QwLogFont font;
    QwChooseFont choose;
};
const FontDialogRecord *gui_font_dialog_record();

// The font dialog for the object at index on the device object's DC (0: the screen), with
// apply, TrueType only and fixed pitch only, starting from colour (a packed ColorSpec: mode in
// the low byte, then red, green, blue) and from the object's font (its own handle for a Font),
// or from the Font object start when one is given. Leaves the method's result (the 2-item
// vector of the Font vector and the RGB colour, or the shared empty vector) in the method
// result and queues FontOK or FontCancel. Answers 1 when a font was chosen. System error 123
// when the object is gone once the dialog ends.
int gui_choose_font(Word index, Word device, int apply, int truetype_only, int fixed_only, uint32_t colour,
                    Word start = 0);
// The dialog's hook: the size box filled with the starting size.
int64_t gui_font_dialog_hook(QwHwnd dlg, uint32_t msg, uint64_t wp, int64_t lp);
// The character height (negative) of a size in tenths of a point on a DC, and the whole points
// of a height on it.
int32_t font_points_to_height(QwHdc dc, int32_t tenths);
int32_t font_height_to_points(QwHdc dc, int32_t height);
// ChooseFont's default action: the message's items after the Font object to start from (the
// related object) are the device object, apply, TrueType only, fixed pitch only and the
// colour (default: the object's FCol). Answers the status.
int gui_choose_font_method(Word index, Word font);
