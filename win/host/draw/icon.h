// qwin's icons and cursors made from pictures: a handle in the drawing objects' table that holds
// a colour bitmap, a mask bitmap and a hot spot, made from two bitmaps (CreateIconIndirect) or
// read from .ICO, .CUR and .ANI files, taken apart again (GetIconInfo) and drawn with their
// mask (DrawIconEx). A cursor is the same record with its own hot spot; cursor.h's QwCursor
// takes such a handle as it is.
//
// The mask is monochrome: 1 bits (white) where the picture is transparent, 0 where the colour
// shows. Drawing puts (target AND mask) XOR colour, or, for a 32-bit colour bitmap that carries
// translucency (alpha bytes neither all 0 nor all 255), blends the colour by its alpha and
// leaves the mask alone. A monochrome icon has no colour bitmap and a mask twice its height:
// the AND mask on top, the XOR picture below.
//
// The file readers check the directory against the file's length: the entry count, each
// entry's offset and size, and the DIB inside the entry (its header, colour table, XOR and AND
// rows) against the entry. A file that fails any check gives no icon. Entries may be PNG
// pictures (read by cairo).
//
// Holds: a colour bitmap, a mask and a hot spot (qw_create_icon_indirect, qw_get_icon_info,
// qw_copy_icon), its pixels as ARGB (qw_icon_argb), drawn with the mask in one record (qw_draw_icon_ex), read from .ICO, .CUR and .ANI
// files checked against their length (qw_load_image, qw_extract_icon_ex, qw_load_cursor_from_file),
// the four system icons (qw_load_icon).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/draw/gdi.h"

struct QwIconInfo {
    bool fIcon;                  // an icon (hot spot at the centre) or a cursor
    uint32_t xHotspot, yHotspot;
    QwGdiObj hbmMask;            // monochrome; twice the height when hbmColor is 0
    QwGdiObj hbmColor;           // 0: a monochrome icon
};

// A new icon or cursor holding copies of both bitmaps; the caller keeps (and deletes) its own.
// An icon's hot spot is the centre of its picture. 0 without a mask or for bitmaps of other
// sizes.
QwGdiObj qw_create_icon_indirect(const QwIconInfo *info);
// New copies of the icon's bitmaps and its hot spot, which the caller deletes; false for
// anything that is not an icon or cursor.
bool qw_get_icon_info(QwGdiObj icon, QwIconInfo *info);
// Whether the handle is a live icon or cursor of this file.
bool qw_is_icon(QwGdiObj h);
// A second icon like the first (CopyIcon); 0 for anything else.
QwGdiObj qw_copy_icon(QwGdiObj icon);
// The picture's width and height (a monochrome icon's half its mask's height); false for
// anything that is not an icon.
bool qw_icon_size(QwGdiObj icon, int32_t *width, int32_t *height);
// The icon's picture as straight (not premultiplied) ARGB pixels, rows top down: transparent
// where its mask is set, its own alpha where it carries translucency, else opaque (a monochrome
// icon's inverting pixels as transparent). False for anything that is not an icon.
bool qw_icon_argb(QwGdiObj icon, std::vector<uint32_t> *pixels, int32_t *width, int32_t *height);
// Frees the icon and both its bitmaps; false for anything else (gdihandles.h calls it).
bool icon_free(QwGdiObj icon);
// The live icons and cursors (leak checks).
size_t qw_icon_count();
// Whether a 32-bit bitmap's alpha is drawn (the rule above), for the image lists' masked
// images; false for any other handle.
bool gdi_bitmap_has_alpha(QwGdiObj bitmap);

constexpr uint32_t DI_MASK = 1, DI_IMAGE = 2, DI_NORMAL = 3, DI_COMPAT = 4, DI_DEFAULTSIZE = 8;
// Draws the icon at (x, y) in logical coordinates, stretched to cx by cy (0 0: its own size,
// or the system icon size with DI_DEFAULTSIZE). DI_MASK alone copies the mask, DI_IMAGE alone
// copies the colour; DI_NORMAL both. With a brush the rectangle is filled first. The transfer
// is one image record on the target's display list (rop QW_IMAGE_ICON of blit.h, source the
// icon, edge the flags). step (animated cursors' frame) is ignored.
bool qw_draw_icon_ex(QwHdc dc, int32_t x, int32_t y, QwGdiObj icon, int32_t cx, int32_t cy, uint32_t step,
                     QwGdiObj brush, uint32_t flags);

// ---- Files ----

constexpr uint32_t IMAGE_BITMAP = 0, IMAGE_ICON = 1, IMAGE_CURSOR = 2;
constexpr uint32_t LR_DEFAULTCOLOR = 0, LR_LOADFROMFILE = 0x10, LR_DEFAULTSIZE = 0x40;
// LoadImageW of a file (LR_LOADFROMFILE) as an icon or cursor: the entry nearest cx by cy
// (0 0: the first entry, or the system size with LR_DEFAULTSIZE), scaled to that size when it
// differs. A cursor takes the entry's hot spot from a .CUR file and 0 0 from a .ICO file.
// 0 for a file that is missing or unusable, and for IMAGE_BITMAP (bitmaps are read elsewhere).
QwGdiObj qw_load_image(const char16_t *path, uint32_t type, int32_t cx, int32_t cy, uint32_t flags);
// ExtractIconExW: from icon number index of a .ICO file (its only one, index 0) the large
// (SM_CXICON) and the small (SM_CXSMICON) icon, each where asked; index -1 answers the number
// of icons the file holds. Programs and libraries hold none here. Answers the icons made.
uint32_t qw_extract_icon_ex(const char16_t *path, int32_t index, QwGdiObj *large, QwGdiObj *small, uint32_t count);
// LoadCursorFromFileW: a .CUR or .ICO file's first entry, or the first frame of an .ANI file;
// 0 when there is none.
uint32_t qw_load_cursor_from_file(const char16_t *path);
// LoadIconW of a system icon (no module): IDI_ERROR, IDI_QUESTION, IDI_WARNING or
// IDI_INFORMATION, qwin's own 32 by 32 pictures (a red disc with a white cross, a blue disc with
// a white question mark, a yellow triangle with a black bar, a blue disc with a white bar),
// made on the first request and kept for the process; 0 for any other id.
constexpr uint32_t IDI_ERROR = 32513, IDI_QUESTION = 32514, IDI_WARNING = 32515, IDI_INFORMATION = 32516;
QwGdiObj qw_load_icon(uint32_t id);
// The same readers over bytes held in memory (a file's whole content); 0 when unusable.
QwGdiObj qw_icon_from_file_bytes(const uint8_t *bytes, size_t size, uint32_t type, int32_t cx, int32_t cy);
