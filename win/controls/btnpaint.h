// Owner-drawn Buttons and Group frames (btnpaint.cpp): the painting the system does not do for a
// Button made owner-drawn (a Picture, a Grid or ToolBar parent, a Push Button with an FCol),
// themed or in the classic 3-D look, with its picture, caption and focus; the frame primitives the
// Grid's Button cells share; a Group's classic frame with its caption gap. The themed and classic helpers are reached through BtnPaintTable.
#pragma once

#include <cstdint>

#include "controls/edges.h"
#include "controls/themes.h"
#include "host/draw/gdi.h"
#include "host/window/user.h"
#include "memory/ws.h"

// Button styles (the record's style byte).
const int BTN_PUSH = 0, BTN_TOGGLE = 1, BTN_CHECK = 2, BTN_RADIO = 3;
const int BTN_HELD_BTNPIX = 14;  // the held item of BtnPix: three Bitmap references

// The helpers the painter calls: the themed push, check-box and radio routines (each answering
// whether it drew) and the classic check box of the system's fallback.
struct BtnPaintHelpers {
    int (*themed_push)(QwHwnd window, QwHdc dc, const QwRect *rect, bool pressed, bool hot, const char16_t *text,
                       QwGdiObj font, bool parent_background);
    int (*themed_check)(QwHwnd window, QwHdc dc, const QwRect *rect, bool checked, bool hot, const char16_t *text,
                        int alignment, bool focus, bool parent_background);
    int (*themed_radio)(QwHwnd window, QwHdc dc, const QwRect *rect, bool checked, bool hot, const char16_t *text,
                        int alignment, bool focus, bool parent_background);
    void (*classic_check)(QwHdc dc, QwHwnd window, uint32_t action, uint32_t state, QwGdiObj brush);
};
extern BtnPaintHelpers BtnPaintTable;

// Paints the Button of index into dc in drawing state 1-4 (3 disabled, else State + 1); a Button
// of more than 32 pixels either way, not on a ToolBar, through a memory bitmap. With BtnPix, the
// item for the state: a Bitmap drawn at the top-left; missing, the face filled with the BCol and
// the answer 0. Answers 1 otherwise.
int btn_paint(QwHdc dc, int state, Word index, bool parent_background);
// The themed part of a style (0 push, 1 and 2 check box, 3 radio); nonzero when drawn.
int btn_draw_themed_part(int style, QwHwnd window, QwHdc dc, const QwRect *rect, bool checked, bool hot,
                         const char16_t *text, int justify, bool focused, bool grid);
// The object the Button's Picture names, 0 when it has none.
Word btn_picture_of(Word index);
// A Bitmap or Icon object drawn into rect in a picture mode (0 normal, 1 tile, 2 scale, 3 centre:
// cut to rect), a Metafile played over rect at its size; 0 when the picture has no image, else 1
// (other classes draw nothing).
int btn_draw_picture(QwHdc dc, Word picture, const QwRect *rect, int mode, bool pushed);
// The classic frame of a Button (default, pushed, flat on a ToolBar); *rect becomes the face.
void btn_draw_3d_frame(QwHdc dc, QwRect *rect, Word index, bool pushed);
// One ring: pushed, the top and left in the shadow pen; else lit top-left and shadowed
// bottom-right.
void btn_draw_flat_frame(QwHdc dc, const QwRect *rect, bool pushed);
// True when the left button is up and the pointer is inside the window.
bool btn_is_hot(QwHwnd window);
// A one-pixel outline in a colour with a pen of its own; the right and bottom lines on right − 1
// and bottom − 1.
void gdi_frame_rect(QwHdc dc, const QwRect *rect, QwColor colour);
// A Group's frame and caption in the classic look (nothing when the BUTTON theme is open): with
// no target its own painting into dc (its client coordinates): the etched frame with the
// caption's gap for EdgeStyle None with a Border, else the EdgeStyle edge when there is a caption,
// then the caption from left − edge width + 10, embossed or grey when disabled; with a target (its
// parent's DC) only an EdgeStyle edge round the Group's rectangle in the parent's coordinates.
void group_draw_frame(Word index, QwHdc dc, QwHdc target);
// A Group's WM_PAINT: validated and drawn with group_draw_frame; false when the theme draws it.
bool group_paint(Word index);
// The last Button its ToolBar painted (0 none): its next WM_DRAWITEM is skipped.
extern Word btn_toolbar_marker;
// A ToolBar's WM_ERASEBKGND: the clip box in the bar's BCol and every visible Button on it (a
// non-Push one only with a Picture) painted in one memory bitmap, each Button validated. 1 when
// painted; 0 (the ordinary erase runs) when the bitmap cannot be made.
int toolbar_erase_with_buttons(QwHdc dc, Word bar);
// WM_DRAWITEM of a Button on a form: btn_paint for an owner-drawn Push or picture Button, the
// themed (else classic) check box or radio button for the others. False when not a Button's.
bool btn_draw_item(const QwDrawItem *item);
