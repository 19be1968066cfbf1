// The in-place site, UI window and frame objects of a hosted control's site set
// ("IOLEINPLACESITE", "IOLEINPLACEUIWINDOW", "IOLEINPLACEFRAME"): the window the control draws
// in, its context (frame, rectangles, frame information), its active object and its size
// changes. The site objects' shared IUnknown is the site's (com_site_query_interface).
//
// Routines: ocx_inplace_get_window, ocx_inplace_get_window_context, ocx_inplace_set_active_object,
// ocx_inplace_deactivate_and_undo, ocx_inplace_pos_rect_change and the three method tables.
// Interpreter thread only.
#pragma once

#include <cstdint>

#include "com/comobject.h"
#include "host/window/user.h"

// What GetWindowContext gives of the frame (OLEINPLACEFRAMEINFO).
struct OcxFrameInfo {
    uint32_t cb;
    int32_t mdi_app;
    uint64_t frame;
    uint64_t accelerators;
    uint32_t entries;
};
static_assert(sizeof(OcxFrameInfo) == 32);

const int OCX_INPLACESITE_SLOTS = 15, OCX_UIWINDOW_SLOTS = 9, OCX_FRAME_SLOTS = 15;
extern const ComFn OcxInPlaceSiteMethods[OCX_INPLACESITE_SLOTS], OcxInPlaceUIWindowMethods[OCX_UIWINDOW_SLOTS],
    OcxInPlaceFrameMethods[OCX_FRAME_SLOTS];

// The window of the nearest ancestor that is a window object or a hosted control: S_OK.
HResult ocx_inplace_get_window(ComObject *self, uint64_t *out);
// The site's own frame (counted), no document window, the hosting object's client extent as
// position and clip, the frame information of the top form: S_OK.
HResult ocx_inplace_get_window_context(ComObject *self, ComObject **frame, ComObject **document, QwRect *position,
                                       QwRect *clip, OcxFrameInfo *info);
// The control's active object kept in slot 3 of its array (counted; the old one released): S_OK.
HResult ocx_inplace_set_active_object(ComObject *self, ComObject *active, const char16_t *name);
// UIDeactivate of the control's in-place object: S_OK.
HResult ocx_inplace_deactivate_and_undo(ComObject *self);
// The control placed at the rectangle it asks for and the stored extent brought up to date,
// when its site and in-place object exist: S_OK.
HResult ocx_inplace_pos_rect_change(ComObject *self, const QwRect *rect);
