// Previews of GUI objects for the object-properties tool: the preview window is linked to the
// object's window under key 36 of the window property store and repainted whenever the object
// is; preview_paint draws an object of any class into the preview's DC.
//
// Routines: preview_link, preview_invalidate, preview_possible, preview_paint.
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
// Whether the object can be previewed: not index 0, nor a Class, OCXClass or VBXControl.
bool preview_possible(Word index);
// Paints the object into dc, the window's client rectangle giving the room: a Font's 256 codes
// in rows of 16, a Bitmap and an Icon or Cursor at their natural size, an ImageList's images in
// rows until the room runs out (cut, never scaled), a Metafile's recording finished and played,
// nothing for Class, OCXClass and VBXControl,
// any other object with a window printed (WM_PRINT with its children, client, background and
// frame). Answers 0.
int preview_paint(Word index, QwHwnd window, QwHdc dc);
