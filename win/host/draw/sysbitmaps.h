// The bitmaps LoadBitmapW finds: the system's (OBM_CHECKBOXES, OBM_COMBO, OBM_MNARROW, OBM_CHECK) and the
// program's own by resource number. They are pictures of our own, drawn when loaded in the
// system colours of that moment (so a bitmap loaded again after a colour change shows the new
// colours), into 32-bit device bitmaps the caller deletes.
//
// - The program's arrows 1-4 (13 by 13) and 5-8 (7 by 7): up, down, left, right in the button
//   text colour on the face colour.
// - The program's strip cells 1000-1015 (16 by 16): the four buttons of a scroll strip, vertical
//   (1000-1007: up and down) and horizontal (1008-1015: left and right): a jump back (an arrow
//   with a bar at its tip), a step back, a step forward and a jump forward, each in an enabled
//   and a greyed picture (ids in StripCellTable); 1016 is a plain face cell.
// - OBM_CHECKBOXES: a grid of 4 by 3 cells of 13 by 13: rows check box and radio button on
//   white, the third a plain face; columns unchecked, checked, then both again pushed and
//   greyed. The white around the radio buttons falls into two areas (the row's top line is in
//   the face colour, so that no flood fill runs on into the lit edges of the check boxes above):
//   the first glyph's top-left corner, reached from (0, 16), and the rest, from (51, 16).
// - OBM_COMBO (16 by 16): the down arrow of a combo's button on the face colour; OBM_MNARROW
//   (16 by 16): a menu's right arrow, black on white; OBM_CHECK (16 by 16): a menu item's check
//   mark, black on white.
#pragma once

#include <cstdint>

#include "host/draw/gdi.h"

constexpr uint32_t OBM_COMBO = 32738, OBM_MNARROW = 32739, OBM_CHECKBOXES = 32759, OBM_CHECK = 32760;
constexpr int32_t QW_CHECK_MARK = 16;  // OBM_CHECK's side
// Where a bitmap is looked for: the system's bitmaps or the program's own.
constexpr uint64_t QW_MODULE_SYSTEM = 0, QW_MODULE_PROGRAM = 1;
constexpr int32_t QW_STRIP_CELL = 16;

// A new bitmap of the picture; 0 for an id the module does not have.
QwGdiObj qw_load_bitmap(uint64_t module, uint32_t id);
// The program's bitmaps by name: "BM_GRIDSORTDOWN" and "BM_GRIDSORTUP" (9 by 5 grey triangles
// on red, RGB(255, 0, 0), the colour to key out), "TREECLOSED", "TREEOPEN" and "TREELEAF" (9 by 9
// black frames with white inside and a plus, a minus or nothing); 0 for any other name.
QwGdiObj qw_load_bitmap_named(uint64_t module, const char16_t *name);
