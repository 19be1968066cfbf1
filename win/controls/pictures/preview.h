// Previews of GUI objects for the object-properties tool: the preview window is linked to the
// object's window under key 36 of the window property store and repainted whenever the object
// is; preview_paint draws an object of any class into the preview's DC. Beside them, the small
// helpers of a Grid's input controls that their window procedures call, and the Grid creator's
// step that brings a Grid block of an older layout up to date.
//
// Routines: preview_link, preview_invalidate, preview_possible, preview_paint,
// grid_input_paint_frame, grid_input_notify, grid_upgrade_layout.
#pragma once

#include "memory/ws.h"
#include "host/draw/gdi.h"
#include "host/window/user.h"

const int WPROP_PREVIEW = 36;

// Stores the preview window under key 36 of the object's window (replacing an earlier one), or
// with preview 0 removes the key; nothing for an object without a window.
void preview_link(Word index, QwHwnd preview);
// Invalidates, with erasing, the preview window linked to the window, when there is one.
void preview_invalidate(QwHwnd window);
// Whether the object can be previewed: not index 0, nor a Class, OCXClass or VBXControl, nor an
// OCXControl (its hosted control would need an in-place object to draw itself).
bool preview_possible(Word index);
// Paints the object into dc, the window's client rectangle giving the room: a Button as its
// owner drawing paints it (a check box or radio button without a picture as its mark), a Menu's
// items measured and drawn by the Root's window one below the other in a raised frame, a
// StatusField as its bar draws it (10 pixels in), a Font's 256 codes
// in rows of 16, a Bitmap and an Icon or Cursor at their natural size, an ImageList's images in
// rows until the room runs out (cut, never scaled), a Metafile's recording finished and played,
// nothing for Class, OCXClass and VBXControl,
// any other object with a window printed (WM_PRINT with its children, client, background and
// frame). Answers 0.
int preview_paint(Word index, QwHwnd window, QwHdc dc);

// For an input control whose parent is a Grid, when the Grid's window has style bit 1 and the
// focus is in another top-level window: the control's frame (its window rectangle less its
// client area) filled with its background brush; 1 when painted, else 0.
int grid_input_paint_frame(Word index);
// For an object that is a Grid's input but not the Grid's child: WM_USER (0, 0) posted to the
// Grid's window, which redraws its selection.
void grid_input_notify(Word index);
// The Grid creator's upgrade: a record starting fewer than 34 words into its block (its slot
// count) gets raised column and row titles (flag bits 7 and 9 set, 8 cleared) and RowTreeStyle
// "ImagesAndLines" (3); a block of any layout but the current one (50 words) loses what its
// state's spare fields cached and is made again at the current size, every value kept.
void grid_upgrade_layout(Word index);
