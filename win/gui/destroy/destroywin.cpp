// The destroyers of objects that are windows or parts drawn on a parent's window: controls,
// forms and bar hosts, the Session, splitters, property pages, calendars, animations, bands,
// tabs, status fields, and the COM-backed controls.
//
// Routines: gui_destroy_window_control, gui_destroy_form (an MDI child through WM_MDIDESTROY to its
// client; the deferred menus freed) and gui_destroy_bar_host, gui_destroy_group_like,
// gui_destroy_scroll (base procedure back, properties gone), gui_destroy_mdi_like,
// gui_destroy_session (the window stays), gui_destroy_splitter, gui_destroy_property_page,
// gui_destroy_activex_control, gui_destroy_calendar, gui_destroy_animation, gui_destroy_cool_band,
// gui_destroy_tab_button, gui_destroy_status_field, gui_destroy_tab_btn, gui_destroy_ocx_class (its
// reference slot), gui_destroy_ocx_control, gui_destroy_ole_server, gui_destroy_ole_client. The
// plain stand-in window of a part whose creator has not landed goes with it.
#include <cstdlib>

#include "com/accel.h"
#include "com/server/axcontrol.h"
#include "com/ole/oleclient.h"
#include "com/server/server.h"
#include "controls/bars/bars.h"
#include "controls/tabcontrol.h"
#include "gui/destroy/destroy.h"
#include "com/ocx/ocxclass.h"
#include "com/ocx/ocxsite.h"
#include "gui/create/create.h"
#include "gui/objlife.h"
#include "gui/objrefs.h"
#include "gui/windows/repaint.h"
#include "gui/windows/winprops.h"
#include "host/controls/comctl.h"
#include "host/draw/gdi.h"

int gui_mdi_destroying, gui_sheet_operation;


static uint64_t destroywin_hwnd(Word index) {
    uint8_t *r = gui_object_find(index);
    return r && gui_kind_is_window(r[GREC_KIND]) ? gui_rec_u64(r, GREC_HWND) : 0;
}

static void destroywin_clear_hwnd(Word index) {
    if (uint8_t *r = gui_object_find(index)) gui_rec_set_u64(r, GREC_HWND, 0);
}

// DestroyWindow through the window layer, the window's accelerator table freed first (the
// store only remembers it).
static void destroywin_window(uint64_t w) {
    if (!w) return;
    accel_window_release(w);
    if (gui_window_hooks.destroy) gui_window_hooks.destroy(w);
}

// Until the creators of the parts and bands land, the framework's stand-in gives them a plain
// window of their own: such a window (bound to this very object) goes with the object.
static void destroywin_standin_window(Word index) {
    uint64_t w = destroywin_hwnd(index);
    if (!w || !qw_is_window((QwHwnd)w) || gui_window_object(w) != index) return;
    destroywin_window(w);
    destroywin_clear_hwnd(index);
}

void gui_destroy_window_control(Word index) { destroywin_window(destroywin_hwnd(index)); }

void gui_destroy_form(Word index) {
    uint8_t *r = gui_object_find(index);
    uint64_t w = destroywin_hwnd(index);
    if (w) {
        if (gui_parent_class(r) == GC_MDICLIENT) {
            accel_window_release(w);
            gui_mdi_destroying = 1;
            qw_send(qw_get_parent((QwHwnd)w), WM_MDIDESTROY, w, 0);
            gui_mdi_destroying = 0;
        } else {
            destroywin_window(w);
        }
    }
    gui_free_deferred_menus();
}

void gui_destroy_bar_host(Word index) { gui_destroy_form(index); }

void gui_destroy_group_like(Word index) { destroywin_window(gui_object_hwnd(index)); }

void gui_destroy_scroll(Word index) {
    uint8_t *r = gui_object_find(index);
    uint64_t w = destroywin_hwnd(index);
    if (!w) return;
    if (uint64_t base = gui_rec_u64(r, GREC_BASE_PROC)) qw_set_window_long((QwHwnd)w, GWL_WNDPROC, (int64_t)base);
    accel_window_release(w);
    wprop_remove_window(w);
    destroywin_window(w);
}

void gui_destroy_mdi_like(Word index) {
    destroywin_window(destroywin_hwnd(index));
    destroywin_clear_hwnd(index);
}

void gui_destroy_session(Word index) {
    uint64_t w = destroywin_hwnd(index);
    if (!w) return;
    qw_send((QwHwnd)w, GUI_MSG_SESSION_UNBIND, 0, 0);
    wprop_remove(w, WPROP_OBJECT);
    destroywin_clear_hwnd(index);
}

// A Splitter's window is its OS handle; the splitter tracking removes the window when told.
void gui_destroy_splitter(Word index) {
    uint8_t *r = gui_object_find(index);
    uint64_t w = r ? gui_rec_u64(r, GREC_OS_HANDLE) : 0;
    if (!w) return;
    wprop_remove(w, WPROP_OBJECT);
    qw_send((QwHwnd)w, GUI_MSG_SPLITTER_REMOVE, w, 0);
    if ((r = gui_object_find(index))) gui_rec_set_u64(r, GREC_OS_HANDLE, 0);
}

void gui_destroy_property_page(Word index) {
    uint64_t w = destroywin_hwnd(index);
    uint64_t page = w ? wprop_remove(w, WPROP_PAGE_HANDLE) : 0;
    if (!page) {
        destroywin_standin_window(index);
        return;
    }
    uint8_t *r = gui_object_find(index);
    uint64_t sheet = r ? gui_parent_window(r) : 0;
    gui_sheet_operation = 1;
    if (sheet) qw_send((QwHwnd)sheet, PSM_REMOVEPAGE, 0, (int64_t)page);
    gui_sheet_operation = 0;
    destroywin_clear_hwnd(index);
}

void gui_destroy_activex_control(Word index) {
    axc_destroy(index);
    destroywin_window(destroywin_hwnd(index));
    destroywin_clear_hwnd(index);
}

// The day-state buffer is the calendar's own C-heap block: freed here unless the store owns it.
void gui_destroy_calendar(Word index) {
    uint64_t w = destroywin_hwnd(index);
    if (!w) return;
    WindowPropEntry **entry = wprop_find_window(w) ? wprop_find_key(WPROP_CALENDAR_DAYSTATE) : nullptr;
    bool owned = entry && *entry && (*entry)->release;
    uint64_t buffer = wprop_remove(w, WPROP_CALENDAR_DAYSTATE);
    if (buffer && !owned) free(reinterpret_cast<void *>(buffer));
    destroywin_window(w);
}

void gui_destroy_animation(Word index) {
    uint64_t w = destroywin_hwnd(index);
    if (!w) return;
    animation_stop(index);
    destroywin_window(w);
    destroywin_clear_hwnd(index);
}

void gui_destroy_cool_band(Word index) {
    uint8_t *r = gui_object_find(index);
    uint64_t bar = r ? gui_parent_window(r) : 0;
    int32_t band = bar ? cband_index_of((QwHwnd)bar, index) : -1;
    if (band >= 0) qw_send((QwHwnd)bar, RB_DELETEBAND, (uint64_t)band, 0);
    destroywin_standin_window(index);
}

void gui_destroy_tab_button(Word index) { tab_delete_button(index); }

// The part is drawn on its parent: its rectangle, widened by its edge, is erased there.
void gui_destroy_status_field(Word index) {
    gui_repaint_edge(index);
    destroywin_standin_window(index);
}

// A TabBtn's window field holds its region.
void gui_destroy_tab_btn(Word index) {
    uint64_t field = destroywin_hwnd(index);
    if (field && qw_is_window((QwHwnd)field) && gui_window_object(field) == index) {
        destroywin_window(field);
    } else if (field) {
        qw_delete_object((QwGdiObj)field);
    }
    destroywin_clear_hwnd(index);
    gui_repaint_window(index, false, true);
}

void gui_destroy_ocx_class(Word index) {
    ocx_class_release(index);
    uint8_t *r = gui_object_find(index);
    int32_t slot = r ? (int32_t)gui_rec_u32(r, GREC_OCX_REF_SLOT) : 0;
    if (slot > 0) gui_object_ref_release(slot);
}

void gui_destroy_ocx_control(Word index) {
    ocx_control_destroy(index);
    destroywin_standin_window(index);
}

void gui_destroy_ole_server(Word index) { olesrv_revoke(index); }
void gui_destroy_ole_client(Word index) { ole_client_destroy(index); }
