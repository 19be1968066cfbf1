// Visual-style drawing helpers (themes.cpp): push buttons, check and radio glyphs, combo buttons,
// header items and edit borders drawn through the theme interface. Each routine opens its theme
// class on first use and answers whether it drew (0 also for a null DC or a rectangle turned
// inside out); a caller that gets 0 draws the classic way (edges.h). Visual styles are on when the setting XPLookAndFeel is absent, empty or a non-zero
// number and the program's manifest context could be activated (never here outside tests).
//
// Callers that know the check-box helper as theme_draw_check_box and the push helper as
// theme_draw_push find them as theme_draw_checkbox and theme_draw_button.
#pragma once

#include <cstdint>

#include "host/draw/gdi.h"
#include "host/draw/theme.h"
#include "host/window/user.h"

// The visual-styles flag: -1 until its first use (tests put it back), then 0 or 1.
extern int theme_visual_styles;
bool theme_styles_on();
// CreateActCtxW on the program's "MANIFEST" resource and ActivateActCtx (kept active for the
// run): 0, or the error code.
uint32_t theme_manifest_activate();

// The process's theme handles, one per class, opened on their first use (a failed open tried
// once more) and closed together by theme_close_all.
enum ThemeClass {
    THEME_BUTTON, THEME_COMBOBOX, THEME_HEADER, THEME_EDIT, THEME_WINDOW, THEME_SPIN, THEME_STATUS,
    THEME_FURTHER, THEME_CLASSES
};
QwTheme theme_handle(int which, QwHwnd window);
QwTheme theme_button_open(QwHwnd window);
// Every handle closed and the header edge pen deleted; each is made again on its next use.
void theme_close_all();

// Button parts and states.
constexpr int32_t BP_PUSHBUTTON = 1, BP_RADIOBUTTON = 2, BP_CHECKBOX = 3;
constexpr int32_t PBS_NORMAL = 1, PBS_HOT = 2, PBS_PRESSED = 3;
constexpr int32_t CP_DROPDOWNBUTTON = 1, CBXS_NORMAL = 1, CBXS_HOT = 2, CBXS_DISABLED = 4;
constexpr int32_t HP_HEADERITEM = 1, HIS_NORMAL = 1, HIS_HOT = 2, HIS_PRESSED = 3;
constexpr int32_t EP_EDITBORDER_NOSCROLL = 6, EPSN_NORMAL = 1, EPSN_HOT = 2, EPSN_FOCUSED = 3;

// Text centred on one line, transparent, in font (none: the push button's theme font for the
// state, else the GUI default font). Answers 0.
int theme_draw_caption_text(QwTheme theme, QwHdc dc, int32_t state, const char16_t *text, QwGdiObj font,
                            int32_t count, const QwRect *rect);
// A push button in a state: the parent's background when asked, the button, its caption in the
// content rectangle. Answers whether the theme is open.
int theme_draw_push_button(QwHwnd window, QwHdc dc, int32_t state, const QwRect *rect, const char16_t *text,
                           QwGdiObj font, bool parent_background);
// As theme_draw_push_button in the hot, else pressed, else normal state.
int theme_draw_button(QwHwnd window, QwHdc dc, const QwRect *rect, bool pressed, bool hot, const char16_t *text,
                      QwGdiObj font, bool parent_background);
// A check or radio glyph (part) in a state with its text beside it by alignment (0 and 3 the
// glyph left, 2 right, 1 both over the whole rectangle) and, with focus, a focus rectangle
// round the measured text. 1, or 0 without the theme.
int theme_draw_check_radio(QwHwnd window, QwHdc dc, int32_t part, int32_t state, const QwRect *rect, int alignment,
                           bool focus, const char16_t *text, bool parent_background);
// theme_draw_check_radio of a check box or radio button: state 1 unchecked, 2 hot, 5 checked,
// 6 checked and hot.
int theme_draw_checkbox(QwHwnd window, QwHdc dc, const QwRect *rect, bool checked, bool hot, const char16_t *text,
                        int alignment, bool focus, bool parent_background);
int theme_draw_radio(QwHwnd window, QwHdc dc, const QwRect *rect, bool checked, bool hot, const char16_t *text,
                     int alignment, bool focus, bool parent_background);
// A combo's drop-down button (the rectangle moved by -1, +1, -1, -1): hot, normal or disabled.
// Answers whether the theme is open.
int theme_draw_combo_button(QwHwnd window, QwHdc dc, const QwRect *rect, bool enabled, bool hot);
// A colour of the header theme's normal item into *out (white when it gives none); whether it
// gave one.
int theme_header_color(QwHwnd window, QwColor *out, int32_t property);
// The one-pixel pen in the header theme's edge fill colour, made on its first use.
QwGdiObj theme_header_edge_pen(QwHwnd window);
// The header style mode in force: I-beam 2033's on systems above 6.0, else 0.
int theme_header_mode();
// A header item in the rectangle grown by one right and down (down by 2 in mode 1); mode 2 adds
// the edge-pen line just above the grown bottom. Answers whether the item was drawn.
int theme_draw_header_item(QwHwnd window, QwHdc dc, const QwRect *rect, bool pressed, bool hot);
// Header text in the rectangle grown as for an item; whether it was drawn.
int theme_draw_header_text(QwHwnd window, QwHdc dc, const QwRect *rect, uint32_t format, const char16_t *text,
                           int32_t count);
// A header item's background in the unchanged rectangle, and an edit's border (focused, hot or
// normal); both answer 1, drawn or not.
int theme_draw_header_background(QwHwnd window, QwHdc dc, const QwRect *rect, bool hot, bool pressed);
int theme_draw_edit_border(QwHwnd window, QwHdc dc, const QwRect *rect, bool hot, bool focused);
