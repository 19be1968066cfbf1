// qwin's common font dialog (ChooseFontW): a modal "#32770" dialog of our own, made from an
// in-memory template, that lists the faces of qw_enum_fonts and lets the user pick a face, a
// style (Regular, Italic, Bold, Bold Italic), a size in points (the box 1138, any number typed
// or one of the list), the effects Strikeout and Underline and a colour (CF_EFFECTS). The
// caller's hook (CF_ENABLEHOOK) sees every message first, WM_INITDIALOG (lParam the record)
// after the dialog has filled its controls; a hook that answers nonzero keeps the dialog's own
// handling from running.
//
// The dialog starts from the record's LOGFONTW with CF_INITTOLOGFONTSTRUCT (a face the list
// does not have starts on the default face), else on the default face at 10 points. OK writes
// the choice into the LOGFONTW (lfHeight the negative character height of the size on the
// screen), iPointSize (tenths of a point) and rgbColors and answers true; Cancel or closing
// leaves them as they were and answers false.
//
// Tests play the user through qwt_dialog_driver (qwin_test.h): the driver gets the dialog
// once it has shown itself (what it and its hook posted to it handled). A driven dialog that is still open once everything the driver posted
// has been handled ran dry: it ends as Cancel and is counted (qwt_dialogs_run_dry), so a script
// that forgets to press a button fails its test instead of waiting. Without a driver and with
// no presenter (present.h) the dialog is not shown: its caption goes to standard error and it
// answers as Cancel (qw_choose_font_unshown).
//
// The colour dialog (ChooseColorW) is one of the same kind: the red, green and blue parts of a
// colour as numbers 0 to 255 (from rgbResult with CC_RGBINIT), OK and Cancel; OK writes the
// colour into rgbResult (a part that is no number keeps the dialog open). The custom colours
// are the caller's and stay as they are. Tests play it as the font dialog.
//
// Routines: qw_choose_font; the tests' choices played by qw_choose_font_play (or the setting
// QUORVA_FONT_DIALOG); qw_choose_colour, qw_choose_colour_play, qw_choose_colour_active.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/draw/font.h"
#include "host/window/user.h"

constexpr uint32_t CF_SCREENFONTS = 0x1, CF_PRINTERFONTS = 0x2, CF_BOTH = 0x3, CF_ENABLEHOOK = 0x8,
                   CF_INITTOLOGFONTSTRUCT = 0x40, CF_EFFECTS = 0x100, CF_FIXEDPITCHONLY = 0x4000,
                   CF_TTONLY = 0x40000;
// The dialog's controls.
constexpr int32_t CF_ID_FACE = 1136, CF_ID_STYLE = 1137, CF_ID_SIZE = 1138, CF_ID_COLOR = 1139,
                  CF_ID_STRIKEOUT = 1040, CF_ID_UNDERLINE = 1041;

struct QwChooseFont {
    uint32_t lStructSize;
    QwHwnd hwndOwner;
    QwHdc hDC;
    QwLogFont *lpLogFont;
    int32_t iPointSize;   // tenths of a point, written on OK
    uint32_t Flags;
    QwColor rgbColors;
    int64_t lCustData;
    QwWndProc lpfnHook;
    const char16_t *lpTemplateName;
    uint64_t hInstance;
    char16_t *lpszStyle;
    uint16_t nFontType;
    int32_t nSizeMin, nSizeMax;
};

// A user's choice played on a font dialog that shows: steps separated by ',', each face=NAME,
// style=NAME (Regular, Italic, Bold, Bold Italic), size=POINTS, colour=NAME (Black, Maroon,
// Green, Olive, Navy, Purple, Teal, Gray, Silver, Red, Lime, Yellow, Blue, Fuchsia, Aqua,
// White), underline, strikeout (=0 to untick), ok or cancel (posted, as a click). Answers the
// steps played, or -1 - n when step n (from 0) names nothing the dialog has (the rest not
// played). The setting QUORVA_FONT_DIALOG holds such choices for the dialogs a run shows, one
// dialog's steps after another separated by '|': a dialog with a choice left plays it instead of
// waiting for a user (how the program's own transcripts choose a font).
int qw_choose_font_play(QwHwnd dlg, const char *steps);
// ChooseFontW: false for a record of another size or without a LOGFONTW.
bool qw_choose_font(QwChooseFont *cf);
// The dialog's caption.
extern const char16_t *const QW_CHOOSE_FONT_CAPTION;
// What a dialog that is not shown leaves: its caption on standard error (or through
// qw_box_show_hook, dialogs.h).
void qw_choose_font_unshown();
// The record of the font dialog that runs, null when none does.
const QwChooseFont *qw_choose_font_active();

constexpr uint32_t CC_RGBINIT = 0x1, CC_FULLOPEN = 0x2, CC_ENABLEHOOK = 0x10, CC_SOLIDCOLOR = 0x80;
// The colour dialog's parts.
constexpr int32_t CC_ID_RED = 706, CC_ID_GREEN = 707, CC_ID_BLUE = 708;

struct QwChooseColour {
    uint32_t lStructSize;
    QwHwnd hwndOwner;
    uint64_t hInstance;
    QwColor rgbResult;
    QwColor *lpCustColors;  // 16 colours
    uint32_t Flags;
    int64_t lCustData;
    QwWndProc lpfnHook;
    const char16_t *lpTemplateName;
};

// ChooseColorW: false for a record of another size, on Cancel or when nobody can be asked.
bool qw_choose_colour(QwChooseColour *cc);
extern const char16_t *const QW_CHOOSE_COLOUR_CAPTION;
// A choice played on a colour dialog that shows: steps separated by ',', each red=N, green=N,
// blue=N, ok or cancel (posted, as a click); answers as qw_choose_font_play.
int qw_choose_colour_play(QwHwnd dlg, const char *steps);
// The record of the colour dialog that runs, null when none does.
const QwChooseColour *qw_choose_colour_active();
