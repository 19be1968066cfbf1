// qwin's device contexts: the state a DC carries and its save stack, mapping modes, memory DCs
// and the device capabilities of the screen. The DC record itself is gdi.h's (GdiDc); window
// DCs come from gdi.h (qw_get_dc, qw_get_window_dc, qw_begin_paint).
//
// Coordinates: a drawing call's logical point p lands at device point
//   (p - window origin) * viewport extent / window extent + viewport origin,
// rounded half away from zero and held within ±2^29; device (0, 0) is the DC's origin in its
// surface (a window DC's client or window top-left, a memory DC's bitmap top-left).
//
// Holds: DC state and the save stack (qw_save_dc, qw_restore_dc, the unbalanced count), mapping
// modes (gdi_lp_to_dp, qw_dp_to_lp, MM_TEXT to MM_ANISOTROPIC), memory DCs
// (qw_create_compatible_dc), clip selection, qw_get_device_caps.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/draw/gdi.h"

// A memory DC like dc (0: the screen) holding the stock 1 by 1 monochrome bitmap; 0 for a
// stale dc.
QwHdc qw_create_compatible_dc(QwHdc dc);
// Frees a memory DC, putting its bitmap free; false for a window DC or a stale handle.
bool qw_delete_dc(QwHdc dc);

// Pushes a copy of the state; answers the new depth (1, 2, 3 …), 0 on failure.
int32_t qw_save_dc(QwHdc dc);
// level > 0: back to the state saved at that depth; level < 0: that many levels back.
bool qw_restore_dc(QwHdc dc, int32_t level);
// ReleaseDC, EndPaint and DeleteDC of DCs whose save stack was not empty, since the reset.
size_t qw_dc_unbalanced();

constexpr int32_t MM_TEXT = 1, MM_LOMETRIC = 2, MM_HIMETRIC = 3, MM_LOENGLISH = 4, MM_HIENGLISH = 5,
    MM_TWIPS = 6, MM_ISOTROPIC = 7, MM_ANISOTROPIC = 8;
// Answers the previous mode, 0 for a bad mode or DC.
int32_t qw_set_map_mode(QwHdc dc, int32_t mode);
int32_t qw_get_map_mode(QwHdc dc);
// Origins and extents; old (when given) receives the previous value. Extents change only in
// MM_ISOTROPIC and MM_ANISOTROPIC (elsewhere the call succeeds and changes nothing); a zero
// extent fails. MM_ISOTROPIC shrinks the viewport extent so both axes scale alike.
bool qw_set_window_org_ex(QwHdc dc, int32_t x, int32_t y, QwPoint *old);
bool qw_offset_window_org_ex(QwHdc dc, int32_t dx, int32_t dy, QwPoint *old);
bool qw_set_viewport_org_ex(QwHdc dc, int32_t x, int32_t y, QwPoint *old);
bool qw_offset_viewport_org_ex(QwHdc dc, int32_t dx, int32_t dy, QwPoint *old);
bool qw_set_window_ext_ex(QwHdc dc, int32_t cx, int32_t cy, QwPoint *old);
bool qw_set_viewport_ext_ex(QwHdc dc, int32_t cx, int32_t cy, QwPoint *old);
bool qw_get_window_org_ex(QwHdc dc, QwPoint *p);
bool qw_get_viewport_org_ex(QwHdc dc, QwPoint *p);
bool qw_get_window_ext_ex(QwHdc dc, QwPoint *p);
bool qw_get_viewport_ext_ex(QwHdc dc, QwPoint *p);
// Converts n points in place.
bool qw_lp_to_dp(QwHdc dc, QwPoint *pts, int32_t n);
bool qw_dp_to_lp(QwHdc dc, QwPoint *pts, int32_t n);

// The rest of the state. Setters answer the previous value (0, or CLR_INVALID for colours,
// on failure).
constexpr int32_t TRANSPARENT = 1, OPAQUE = 2;
constexpr int32_t BLACKONWHITE = 1, WHITEONBLACK = 2, COLORONCOLOR = 3, HALFTONE = 4;
int32_t qw_set_bk_mode(QwHdc dc, int32_t mode);
int32_t qw_get_bk_mode(QwHdc dc);
int32_t qw_set_rop2(QwHdc dc, int32_t mode);  // R2_BLACK (1) to R2_WHITE (16), see blit.h
int32_t qw_get_rop2(QwHdc dc);
// HALFTONE stretches as COLORONCOLOR does.
int32_t qw_set_stretch_blt_mode(QwHdc dc, int32_t mode);
int32_t qw_get_stretch_blt_mode(QwHdc dc);
uint32_t qw_set_text_align(QwHdc dc, uint32_t align);  // GDI_ERROR on failure
uint32_t qw_get_text_align(QwHdc dc);
QwColor qw_get_text_color(QwHdc dc);
QwColor qw_get_bk_color(QwHdc dc);
constexpr int32_t OBJ_PEN = 1, OBJ_BRUSH = 2, OBJ_PAL = 5, OBJ_FONT = 6, OBJ_BITMAP = 7, OBJ_REGION = 8,
    OBJ_METAFILE = 9;
QwGdiObj qw_get_current_object(QwHdc dc, int32_t kind);
// The kind of a drawing object (OBJ_PEN ... OBJ_METAFILE; an icon answers OBJ_BITMAP); 0 for a
// stale handle.
int32_t qw_get_object_type(QwGdiObj h);
// A font handle into the DC's state (fonts themselves come with the text layer).
QwGdiObj qw_dc_select_font(QwHdc dc, QwGdiObj font);

constexpr int32_t QW_ERROR = 0, NULLREGION = 1, SIMPLEREGION = 2, COMPLEXREGION = 3;
constexpr uint32_t GDI_ERROR = 0xFFFFFFFFu;
// Selects a copy of a region (device coordinates) as the clip, or none for rgn 0; answers the
// kind of the clip that results, QW_ERROR on failure.
int32_t qw_select_clip_rgn(QwHdc dc, QwGdiObj rgn);
// The clip's box in logical coordinates; answers its kind (NULLREGION for an empty one).
int32_t qw_get_clip_box(QwHdc dc, QwRect *r);

constexpr int32_t TECHNOLOGY = 2, HORZSIZE = 4, VERTSIZE = 6, HORZRES = 8, VERTRES = 10,
    BITSPIXEL = 12, PLANES = 14, NUMCOLORS = 24, RASTERCAPS = 38, ASPECTX = 40, ASPECTY = 42,
    ASPECTXY = 44, LOGPIXELSX = 88, LOGPIXELSY = 90, SIZEPALETTE = 104;
constexpr int32_t DT_RASDISPLAY = 1;
constexpr int32_t RC_BITBLT = 0x1, RC_BITMAP64 = 0x8, RC_DI_BITMAP = 0x80, RC_PALETTE = 0x100,
    RC_DIBTODEV = 0x200, RC_STRETCHBLT = 0x800, RC_STRETCHDIB = 0x2000;
// The screen's capabilities (memory DCs answer the screen's); 0 for a stale DC or an index
// not in the table.
int32_t qw_get_device_caps(QwHdc dc, int32_t index);
// MulDiv: a * b / c rounded half away from zero, through a product that cannot overflow; -1
// when c is 0 or the quotient does not fit 32 bits.
int32_t qw_mul_div(int32_t a, int32_t b, int32_t c);
