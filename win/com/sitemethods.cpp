// Control-site methods and the server unknown (see sitemethods.h): ocx_site_get_moniker,
// ocx_site_get_container, ocx_site_transform_coords, ocx_site_translate_accelerator,
// ocx_translate_key, com_server_unknown_new, and the tables OcxClientSiteMethodTable,
// OcxControlSiteMethodTable and ServerUnknownMethodTable.
//
// The site methods take the site object first, as every method of our own objects does; they
// answer HRESULTs and raise no APL error. Counts: GetContainer's reference is the one the
// site's QueryInterface added; GetMoniker changes none.
#include "com/sitemethods.h"

#include <iterator>

#include "com/accel.h"
#include "com/server/server.h"
#include "gui/events/dq.h"
#include "gui/guiobj.h"
#include "host/draw/dc.h"
#include "host/draw/gdi.h"
#include "host/window/user.h"
#include "names/external/activex.h"

const char OCX_CLIENTSITE_NAME[] = "IOLECLIENTSITE", OCX_CONTROLSITE_NAME[] = "IOLECONTROLSITE";

HResult ocx_site_get_moniker(ComObject *, uint32_t, uint32_t, ComObject **out) {
    if (!out) return COM_E_POINTER;
    *out = nullptr;
    return COM_E_NOTIMPL;
}

HResult ocx_site_get_container(ComObject *self, ComObject **out) {
    if (!out) return COM_E_POINTER;
    // Through the object's own vtable: the site's QueryInterface adds the reference the
    // caller's Release gives back, and leaves null when the site is gone.
    return com_query(self, &IID_IOleContainer, out);
}

void ocx_screen_dpi(int32_t *x, int32_t *y) {
    QwHdc dc = qw_get_dc(0);
    *x = qw_get_device_caps(dc, LOGPIXELSX);
    *y = qw_get_device_caps(dc, LOGPIXELSY);
    qw_release_dc(0, dc);
}

HResult ocx_site_transform_coords(ComObject *, OcxPointL *himetric, OcxPointF *container, uint32_t flags) {
    // The container point is whole units from the start (truncated toward zero); positions
    // and sizes convert alike.
    int32_t cx = (int32_t)container->x, cy = (int32_t)container->y;
    int32_t dpi_x, dpi_y;
    if (flags & XFORMCOORDS_HIMETRICTOCONTAINER) {
        ocx_screen_dpi(&dpi_x, &dpi_y);
        cx = qw_mul_div(dpi_x, himetric->x, HIMETRIC_PER_INCH);
        cy = qw_mul_div(dpi_y, himetric->y, HIMETRIC_PER_INCH);
    }
    if (flags & XFORMCOORDS_CONTAINERTOHIMETRIC) {
        ocx_screen_dpi(&dpi_x, &dpi_y);
        himetric->x = qw_mul_div(HIMETRIC_PER_INCH, cx, dpi_x);
        himetric->y = qw_mul_div(HIMETRIC_PER_INCH, cy, dpi_y);
    }
    container->x = (float)cx;
    container->y = (float)cy;
    return COM_S_OK;
}

HResult ocx_site_translate_accelerator(ComObject *self, const QwMsg *msg, uint32_t) {
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return COM_S_FALSE;
    return ocx_translate_key(self->owner, msg->message, (int32_t)msg->wparam) ? COM_S_OK : COM_S_FALSE;
}

int (*ocx_form_keyboard)(Word index, uint32_t message, int32_t vk, int32_t shift);

// The keys that are never an accelerator: none, Shift, Ctrl, Alt, Caps Lock, Num Lock and
// Scroll Lock.
static bool site_key_never_accelerates(int32_t vk) {
    static const int32_t never[] = {0, VK_SHIFT, VK_CONTROL, VK_MENU, 20, 144, 145};
    for (int32_t k : never)
        if (k == vk) return true;
    return false;
}

int ocx_translate_key(Word index, uint32_t message, int32_t vk) {
    if (message != WM_KEYDOWN && message != WM_SYSKEYDOWN) return 0;
    int32_t shift = (qw_get_key_state(VK_SHIFT) < 0 ? 1 : 0) | (qw_get_key_state(VK_CONTROL) < 0 ? 2 : 0) |
                    (qw_get_key_state(VK_MENU) < 0 ? 4 : 0);
    if (!site_key_never_accelerates(vk))
        if (uint8_t *container = gui_container_data(index)) {
            uint64_t window = gui_object_hwnd(gui_rec_index(container));
            if (Word chosen = gui_find_accelerator(window, vk, shift)) {
                qdq_select_event(window, chosen);
                return 1;
            }
        }
    return ocx_form_keyboard ? ocx_form_keyboard(index, message, vk, shift) : 0;
}

const ComFn OcxClientSiteMethodTable[] = {
    com_fn(com_site_query_interface), com_fn(com_addref),  com_fn(com_site_release),
    com_fn(com_stub_ok),              // SaveObject
    com_fn(ocx_site_get_moniker),     // GetMoniker
    com_fn(ocx_site_get_container),   // GetContainer
    com_fn(com_stub_ok),              // ShowObject
    com_fn(com_stub_ok),              // OnShowWindow
    com_fn(com_stub_ok),              // RequestNewObjectLayout
};
static_assert(std::size(OcxClientSiteMethodTable) == OCX_CLIENTSITE_SLOTS);

const ComFn OcxControlSiteMethodTable[] = {
    com_fn(com_site_query_interface),       com_fn(com_addref), com_fn(com_site_release),
    com_fn(site_on_control_info_changed),   // OnControlInfoChanged
    com_fn(com_stub_notimpl),               // LockInPlaceActive
    com_fn(com_stub_notimpl),               // GetExtendedControl
    com_fn(ocx_site_transform_coords),      // TransformCoords
    com_fn(ocx_site_translate_accelerator), // TranslateAccelerator
    com_fn(com_stub_ok),                    // OnFocus
    com_fn(com_stub_notimpl),               // ShowPropertyFrame
};
static_assert(std::size(OcxControlSiteMethodTable) == OCX_CONTROLSITE_SLOTS);

ComFn ServerUnknownMethodTable[] = {com_fn(olesrv_query_interface), com_fn(olesrv_addref), com_fn(olesrv_release)};
static_assert(std::size(ServerUnknownMethodTable) == COM_IUNKNOWN_SLOTS);

ComObject *com_server_unknown_new(int32_t index) {
    return com_object_new("SUNKNOWN", ServerUnknownMethodTable, index, 0);
}
