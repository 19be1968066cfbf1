// Classic 3-D drawing of the controls the program draws itself (edges.cpp): the shared
// system-colour pens and brushes and the bitmap slots, EdgeStyle borders drawn inward or
// outward with a group-box caption gap, owner-drawn check boxes and radio buttons, button faces,
// tab outlines, the 4-cell button strips, size grips, the MDI client's 3-D frame and greyed
// text. The visual-style versions are in themes.h; callers try them first.
//
// The shared pens, brushes and bitmaps are made on their first use (and again when qwin's
// reset took them): gdi_create_pens, gdi_load_bitmaps. They belong to the process: no caller
// deletes them; gdi_delete_pens runs at exit (app_teardown) and, with gdi_create_pens and
// gdi_reload_dib_bitmaps, when the system colours change.
//
// Routines that draw leave the DC's pen, brush and background mode as they found them; a null
// DC or a rectangle turned inside out draws nothing (and answers 0 where a routine answers).
// Some callers know these routines by other names: the group frame with a caption gap
// (gdi_draw_group_frame) is gdi_draw_frame_gap, an edge with a caption gap
// (gdi_draw_edge_with_gap) is gdi_draw_edge_nobrush, the making of the 3-D objects
// (gui_3d_objects) is gdi_create_pens, greyed text (gdi_gray_text) is gdi_gray_string, a tab
// outline (gdi_draw_tab_outline) is gdi_draw_tab_shape, a status bar's grip
// (sbar_draw_size_grip) is gdi_draw_size_grip, the combo arrow (combo_arrow_bitmap) is
// gdi_load_combo_arrow.
#pragma once

#include <cstdint>

#include "host/controls/comctl.h"
#include "host/draw/bitmap.h"
#include "host/draw/gdi.h"
#include "host/window/user.h"
#include "memory/ws.h"

// ---- Resources ----

// The shared pens (solid, one pixel) and brushes in the system colours.
struct GdiSharedPens {
    QwGdiObj highlight, shadow, frame, face, white, text;   // pens
    QwGdiObj face_brush, highlight_brush, selection_brush;  // brushes
};
// The pens and brushes, made first when they are not there.
const GdiSharedPens &gdi_pens();
void gdi_create_pens();
void gdi_delete_pens();

// A bitmap slot: its bitmap (0 none), the resource it is loaded from and how (1 or 3: the
// program's own picture, else the resource library's; 2: a system bitmap; 0: none).
struct BitmapSlot {
    QwGdiObj bitmap;
    uint32_t resource;
    uint8_t kind;
};
const int GDI_BITMAP_SLOTS = 26;
// Slots 0-7 the small arrows, 8-15 the horizontal strip cells (two sets of four), 16-23 the
// vertical ones, 24 the check-box glyphs, 25 bitmap 1016.
extern BitmapSlot BitmapSlots[GDI_BITMAP_SLOTS];
const int GDI_SLOT_STRIPS = 8, GDI_SLOT_STRIPS_END = 24, GDI_SLOT_CHECKBOXES = 24;
// A slot's bitmap, the slots loaded first when they are not there; 0 for a slot out of range
// or a bitmap found nowhere.
QwGdiObj gdi_slot_bitmap(int slot);
// Every slot by its kind, then gdi_reload_dib_bitmaps and gdi_load_combo_arrow.
void gdi_load_bitmaps();
// Slots 8-23 loaded again in the current system colours, then slot 24 made again with the white
// around its glyphs flooded with the face colour.
void gdi_reload_dib_bitmaps();
// One slot's bitmap replaced by the named picture resource (a name "#n" also finds the
// program's own picture n); the slot is left empty when it is found nowhere.
void gdi_reload_dib_slot(int slot, const char16_t *name);
// The system's combo arrow and its size.
struct GdiComboArrow {
    QwGdiObj bitmap;
    QwBitmap size;
};
extern GdiComboArrow gdi_combo_arrow;
void gdi_load_combo_arrow();

// ---- Text ----

// GrayStringW of count units (the text drawn by DrawTextW with format in a rectangle of the
// given one's size) with a brush of the DC's text colour; the size given is the rectangle's
// right and bottom.
void gdi_gray_string(QwHdc dc, const char16_t *text, int32_t count, const QwRect *rect, uint32_t format);
// Fits *rect to the caption of a check box or radio button for the alignment (Align): the text
// measured without its "&"; alignment 2 puts it at left + 1, 5 and 6 centre text and glyph
// together, others start it at left + 18 after the glyph; centred vertically.
void gdi_layout_caption_rect(QwHdc dc, const char16_t *text, QwRect *rect, int alignment);
// The caption on one line in the laid-out span, transparent; disabled text embossed. The text
// colour is left as the last one set.
void gdi_draw_caption(QwHdc dc, const char16_t *text, const QwRect *rect, int alignment, bool enabled);
// The caption's rectangle grown by one (kept inside rect, left at least 0) framed in the face pen,
// erasing an old focus mark; with focus, DrawFocusRect on it.
void gdi_draw_caption_focus(QwHdc dc, const char16_t *text, const QwRect *rect, int alignment, bool focus);

// ---- Buttons ----

// Blits one glyph of the check-box bitmap (row 0 check box, 1 radio; column checked, + 2 when
// read only, pushed or disabled) at the right for alignment 2, at the laid-out caption's left
// for 5 and 6, else at the left; centred vertically. Answers the glyph's width (0 without a
// bitmap).
int32_t gdi_draw_check_glyph(QwHdc dc, const QwRect *rect, int row, int alignment, int checked, bool read_only,
                             bool pushed, bool disabled, const char16_t *text);
// The owner-drawn check box or radio button of a window (WM_DRAWITEM's action and state) in the
// classic look on a background of brush (0: the face brush), the caption in the object's font
// (a window without an object: its WM_GETFONT font). The DC's font is put back.
void gdi_draw_check_button(QwHdc dc, QwHwnd window, uint32_t action, uint32_t state, QwGdiObj brush);
// An image on a button face: image i of an image list.
struct GdiButtonImage {
    QwImageList list;
    int32_t index;
};
// A button-like face: with an edge style the fill (the highlight brush for a checked face with
// an image, else the face brush) and the edge inward; then the image and caption, or without an
// image the caption and the glyph 4 pixels in from the sides.
void gdi_draw_button_face(QwHdc dc, const QwRect *rect, int row, int checked, bool enabled, bool read_only,
                          const char16_t *text, int alignment, int edge_style, const GdiButtonImage *image);

// ---- Edges and frames ----

// The EdgeStyle border of a style (0-8) and width in rect: inward (direction 1) or outward (-1),
// with a gap in the top edge for a caption extent (width in the low 16 bits, height in the high
// 16; 0 none). The DC's pen is put back.
void gdi_draw_edge(QwHdc dc, const QwRect *rect, int style, int width, int direction, uint32_t caption);
// gdi_draw_edge with the style's width and a null brush selected meanwhile.
void gdi_draw_edge_nobrush(QwHdc dc, const QwRect *rect, int style, int direction, uint32_t caption);
// One outline in the current pen with a caption gap between gap_start and gap_end in its top
// edge (equal: the gap starts at left + 10 and is as wide as the caption).
void gdi_draw_frame_gap(QwHdc dc, const QwRect *rect, int32_t gap_start, int32_t gap_end, uint32_t caption);
// A child's EdgeStyle border drawn on its parent around the child's window.
void gui_draw_child_edge(QwHwnd parent, QwHwnd child, int style);
// The parent repaints the area of a child's border (erasing it).
void gui_clear_child_edge(Word index);
// A shadow line from from to to, and a highlight line beside it (below a horizontal one, right
// of a vertical one).
void gdi_draw_3d_line(QwHdc dc, QwPoint from, QwPoint to);
// A tab outline of tab_outline's six points for side (0-5): look 0 or 6 filled and framed, 1
// raised and 2 sunken lit along the side's two runs; other looks nothing.
void gdi_draw_tab_shape(QwHdc dc, int32_t left, int32_t top, int32_t right, int32_t bottom, int look, bool selected,
                        QwGdiObj brush, int side);
// Four equal 3-D buttons along rect with the cells of a set (0 or 1) of the strip bitmaps.
void gdi_draw_button_strip(QwHdc dc, const QwRect *rect, bool horizontal, int set, int edge_style);
// The frame size of a window's styles as x + 65536 × y.
int32_t gdi_frame_size(uint32_t style, uint32_t ex_style);
// A region of the window's screen rectangle less its frame size on every side (the caller
// deletes it).
QwGdiObj gdi_client_frame_region(QwHwnd window);
// The MDI client's non-client frame in the classic 3-D look.
void gdi_draw_3d_frame(QwHwnd window);
// The region of a combo box's own frame in its parent's client coordinates; 0 for a drop-down
// list (the caller deletes it).
QwGdiObj combo_frame_region(QwHwnd window);
// The size grip in the bottom-right corner of the object's grip area.
void gdi_draw_size_grip(QwHdc dc, Word index);
// A null rectangle, or one turned inside out: nothing is drawn in it.
bool gdi_empty(const QwRect *r);
// Selects the object's font (gui_font_handle; the GUI default font without one); answers the font
// it replaced.
QwGdiObj gui_select_object_font(QwHdc dc, Word index);
