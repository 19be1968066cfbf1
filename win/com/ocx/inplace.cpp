// The in-place site, UI window and frame of hosted controls (see inplace.h).
#include "com/ocx/inplace.h"

#include <iterator>

#include "com/ocx/ocxsite.h"
#include "gui/geometry/layout.h"
#include "gui/geometry/rects.h"
#include "gui/guiobj.h"

HResult ocx_inplace_get_window(ComObject *self, uint64_t *out) {
    if (!out) return COM_E_POINTER;
    *out = ocx_parent_window((Word)self->owner);
    return COM_S_OK;
}

HResult ocx_inplace_get_window_context(ComObject *self, ComObject **frame, ComObject **document, QwRect *position,
                                       QwRect *clip, OcxFrameInfo *info) {
    Word index = (Word)self->owner;
    if (info) {
        info->cb = sizeof(OcxFrameInfo);
        info->mdi_app = 0;
        info->frame = gui_object_hwnd(gui_top_form_index(index));
        info->accelerators = 0;  // the program keeps no accelerator table of its own here
        info->entries = 1;
    }
    QwRect rect{0, 0, 0, 0};
    gui_object_extent(index, &rect);
    if (frame && com_query(self, &IID_IOleInPlaceFrame, frame) != COM_S_OK) *frame = nullptr;
    if (document) *document = nullptr;
    if (position) *position = rect;
    if (clip) *clip = rect;
    return COM_S_OK;
}

HResult ocx_inplace_set_active_object(ComObject *self, ComObject *active, const char16_t *) {
    ComObject **a = ocx_interface_array((Word)self->owner);
    if (active) com_add_ref(active);
    if (!a) {
        if (active) com_release(active);
        return COM_S_OK;
    }
    if (a[OCX_A_ACTIVE]) com_release(a[OCX_A_ACTIVE]);
    a[OCX_A_ACTIVE] = active;
    return COM_S_OK;
}

HResult ocx_inplace_deactivate_and_undo(ComObject *self) {
    ComObject **a = ocx_interface_array((Word)self->owner);
    if (a && a[OCX_A_INPLACE]) com_call<HResult>(a[OCX_A_INPLACE], 6);  // UIDeactivate
    return COM_S_OK;
}

HResult ocx_inplace_pos_rect_change(ComObject *self, const QwRect *rect) {
    Word index = (Word)self->owner;
    ComObject **a = ocx_interface_array(index);
    if (!a || !a[OCX_A_INPLACE] || !rect) return COM_S_OK;
    com_call<HResult>(a[OCX_A_INPLACE], 7, rect, rect);  // SetObjectRects
    gui_after_resize(index, nullptr);
    return COM_S_OK;
}

const ComFn OcxInPlaceSiteMethods[] = {
    com_fn(com_site_query_interface), com_fn(com_addref), com_fn(com_site_release),
    com_fn(ocx_inplace_get_window),          // GetWindow
    com_fn(com_stub_notimpl),                // ContextSensitiveHelp
    com_fn(com_stub_ok),                     // CanInPlaceActivate
    com_fn(com_stub_ok),                     // OnInPlaceActivate
    com_fn(com_stub_ok),                     // OnUIActivate
    com_fn(ocx_inplace_get_window_context),  // GetWindowContext
    com_fn(com_stub_notimpl),                // Scroll
    com_fn(com_stub_ok),                     // OnUIDeactivate
    com_fn(com_stub_ok),                     // OnInPlaceDeactivate
    com_fn(com_stub_notimpl),                // DiscardUndoState
    com_fn(ocx_inplace_deactivate_and_undo), // DeactivateAndUndo
    com_fn(ocx_inplace_pos_rect_change),     // OnPosRectChange
};
static_assert(std::size(OcxInPlaceSiteMethods) == OCX_INPLACESITE_SLOTS);

const ComFn OcxInPlaceUIWindowMethods[] = {
    com_fn(com_site_query_interface), com_fn(com_addref), com_fn(com_site_release),
    com_fn(ocx_inplace_get_window),         // GetWindow
    com_fn(com_stub_notimpl),               // ContextSensitiveHelp
    com_fn(com_stub_notimpl),               // GetBorder
    com_fn(com_stub_notimpl),               // RequestBorderSpace
    com_fn(com_stub_notimpl),               // SetBorderSpace
    com_fn(ocx_inplace_set_active_object),  // SetActiveObject
};
static_assert(std::size(OcxInPlaceUIWindowMethods) == OCX_UIWINDOW_SLOTS);

const ComFn OcxInPlaceFrameMethods[] = {
    com_fn(com_site_query_interface), com_fn(com_addref), com_fn(com_site_release),
    com_fn(ocx_inplace_get_window),         // GetWindow
    com_fn(com_stub_notimpl),               // ContextSensitiveHelp
    com_fn(com_stub_notimpl),               // GetBorder
    com_fn(com_stub_ok),                    // RequestBorderSpace
    com_fn(com_stub_notimpl),               // SetBorderSpace
    com_fn(ocx_inplace_set_active_object),  // SetActiveObject
    com_fn(com_stub_notimpl),               // InsertMenus
    com_fn(com_stub_notimpl),               // SetMenu
    com_fn(com_stub_notimpl),               // RemoveMenus
    com_fn(com_stub_notimpl),               // SetStatusText
    com_fn(com_stub_notimpl),               // EnableModeless
    com_fn(com_stub_notimpl),               // TranslateAccelerator
};
static_assert(std::size(OcxInPlaceFrameMethods) == OCX_FRAME_SLOTS);
