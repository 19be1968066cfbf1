// The interfaces through which a container drives an ActiveXControl written in APL (see
// axinterfaces.h).
#include "com/server/axinterfaces.h"

#include <cstdlib>
#include <cstring>

#include "com/ocx/dualsink.h"
#include "com/server/ambient.h"
#include "com/server/axcontrol.h"
#include "com/server/enumerators.h"
#include "com/server/persist.h"
#include "com/server/server.h"
#include "com/server/servercall.h"
#include "com/sitemethods.h"
#include "err.h"
#include "gui/events/evqueue.h"
#include "gui/guiobj.h"
#include "host/com/comruntime.h"
#include "host/com/guid.h"
#include "memory/pockutil.h"
#include "gui/objlife.h"

#define QV_OLE_IID(d1) {d1, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}}
const ComGuid IID_IOleObject = QV_OLE_IID(0x00000112), IID_IOleInPlaceObject = QV_OLE_IID(0x00000113),
              IID_IOleWindow = QV_OLE_IID(0x00000114), IID_IOleInPlaceActiveObject = QV_OLE_IID(0x00000117);
#undef QV_OLE_IID
const ComGuid IID_IOleControl = {0xB196B288, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
const ComGuid IID_IConnectionPointContainer = {0xB196B284, 0xBAB4, 0x101A,
                                               {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
const ComGuid IID_IEnumConnectionPoints = {0xB196B285, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};

bool axc_extent_guard;

namespace {


// The control an interface object belongs to, while it lives.
ComServerRecord *axc_owner_record(ComObject *self) {
    return self->owner > 0 ? gui_server_record((Word)self->owner) : nullptr;
}

int32_t ole_advise_connections;  // process-wide: every Advise takes the next number

// ---- IOleObject ----

HResult ole_set_client_site(ComObject *self, ComObject *site) {
    if (!axc_owner_record(self)) return CO_E_OBJNOTCONNECTED;
    axc_set_client_site((Word)self->owner, site);
    return COM_S_OK;
}

HResult ole_get_client_site(ComObject *self, ComObject **out) {
    if (!out) return COM_E_POINTER;
    ComServerRecord *rec = axc_owner_record(self);
    *out = rec && rec->site ? rec->site[COM_SITE_CLIENTSITE] : nullptr;
    if (*out) com_add_ref(*out);
    return COM_S_OK;
}

HResult ole_set_host_names(ComObject *self, const char16_t *app, const char16_t *doc) {
    if (!axc_owner_record(self)) return CO_E_OBJNOTCONNECTED;
    axc_set_host_names((Word)self->owner, app, doc);
    return COM_S_OK;
}

HResult ole_close(ComObject *self, uint32_t) {
    if (!axc_owner_record(self)) return CO_E_OBJNOTCONNECTED;
    Word index = (Word)self->owner;
    axc_set_client_site(index, nullptr);
    axc_close_window(index);
    if (ComObject *sink = ole_object_sink(self)) com_call<void>(sink, 7);  // OnClose
    return COM_S_OK;
}

HResult ole_do_verb(ComObject *self, int32_t verb, const QwMsg *, ComObject *, int32_t, QwHwnd parent,
                    const QwRect *rect) {
    if (!axc_owner_record(self)) return CO_E_OBJNOTCONNECTED;
    return axc_do_verb((Word)self->owner, verb, parent, rect);
}

HResult ole_get_user_class_id(ComObject *self, ComGuid *out) {
    if (!out) return COM_E_POINTER;
    if (self->owner > 0) olesrv_block_class_id(gui_object_block((Word)self->owner), out);
    return COM_S_OK;
}

HResult ole_get_user_type(ComObject *self, uint32_t form, char16_t **out) {
    if (!out) return COM_E_POINTER;
    *out = nullptr;
    ComGuid clsid{};
    ole_get_user_class_id(self, &clsid);
    std::u16string text;
    HResult hr = OleRegGetUserType(&clsid, form, &text);
    if (hr != COM_S_OK) return hr;
    char16_t *copy = (char16_t *)malloc((text.size() + 1) * sizeof(char16_t));
    if (!copy) return COM_E_OUTOFMEMORY;
    memcpy(copy, text.c_str(), (text.size() + 1) * sizeof(char16_t));
    *out = copy;
    return COM_S_OK;
}

HResult ole_set_extent(ComObject *self, uint32_t aspect, const int32_t *size) {
    ComServerRecord *rec = axc_owner_record(self);
    if (!rec) return CO_E_OBJNOTCONNECTED;
    Word index = (Word)self->owner;
    int32_t *e = axc_extent(index, aspect);
    if (!e) return DV_E_DVASPECT;
    if (!size) return COM_E_POINTER;
    bool settable = (rec->general_flags & AXC_EXTENT_SETTABLE) != 0;
    if (settable && !axc_extent_guard) {
        e[0] = size[0];
        e[1] = size[1];
        axc_extent_guard = true;
        axc_apply_extent(index, aspect);
        axc_extent_guard = false;
    }
    axc_notify_view_change(index);
    return settable ? COM_S_OK : COM_E_FAIL;
}

HResult ole_get_extent(ComObject *self, uint32_t aspect, int32_t *size) {
    if (!axc_owner_record(self)) return CO_E_OBJNOTCONNECTED;
    int32_t *e = axc_extent((Word)self->owner, aspect);
    if (!e) return DV_E_DVASPECT;
    if (!size) return COM_E_POINTER;
    size[0] = e[0];
    size[1] = e[1];
    return COM_S_OK;
}

HResult ole_advise(ComObject *self, ComObject *sink, uint32_t *connection) {
    if (sink) com_add_ref(sink);
    if (ComObject *old = ole_object_sink(self)) com_release(old);
    ole_object_sink(self) = sink;
    int32_t number = ++ole_advise_connections;
    if (connection) *connection = (uint32_t)number;
    return COM_S_OK;
}

HResult ole_unadvise(ComObject *self, uint32_t) {
    ole_object_cleanup(self);
    return COM_S_OK;
}

HResult ole_get_misc_status(ComObject *, uint32_t, uint32_t *out) {
    if (!out) return COM_E_POINTER;
    *out = AXC_MISC_STATUS;
    return COM_S_OK;
}

// ---- IOleControl ----

struct OleControlInfo {
    uint32_t cb;
    uint64_t accel;
    uint16_t entries;
    uint32_t flags;
};

HResult olectl_get_control_info(ComObject *, OleControlInfo *info) {
    if (info) {
        info->accel = 0;
        info->entries = 0;
        info->flags = 0;
    }
    return COM_E_NOTIMPL;
}

// The cached value is fetched again at its next read; a control with a window offers the change
// to the ActiveXContainers inside it, then to itself as AmbientChanged, and applies it to its
// windows unless a container's handler took it.
HResult olectl_on_ambient_property_change(ComObject *self, int32_t dispid) {
    ComServerRecord *rec = axc_owner_record(self);
    if (!rec) return CO_E_OBJNOTCONNECTED;
    axc_ambient_invalidate(rec, dispid);
    Word index = (Word)self->owner;
    if (gui_object_hwnd(index))
        err_guarded([&] {
            if (axc_ambient_changed(index, dispid) == 0) axc_apply_ambient(index, dispid);
        });
    return COM_S_OK;
}

HResult olectl_freeze_events(ComObject *self, int32_t freeze) {
    ComServerRecord *rec = axc_owner_record(self);
    if (!rec) return CO_E_OBJNOTCONNECTED;
    if (ComObject *cp = rec->interfaces[SERVED_CONNECTIONPOINT]) axc_connection_point(cp)->freeze = freeze;
    return COM_S_OK;
}

// ---- IOleInPlaceObject and IOleInPlaceActiveObject ----

HResult olewin_get_window(ComObject *self, QwHwnd *out) {
    if (!out) return COM_E_POINTER;
    *out = self->owner > 0 ? (QwHwnd)gui_object_hwnd((Word)self->owner) : 0;
    return COM_S_OK;
}

HResult oleip_in_place_deactivate(ComObject *self) {
    if (!axc_owner_record(self)) return CO_E_OBJNOTCONNECTED;
    axc_activate((Word)self->owner, false);
    return COM_S_OK;
}

HResult oleip_ui_deactivate(ComObject *self) {
    ComServerRecord *rec = axc_owner_record(self);
    if (!rec) return CO_E_OBJNOTCONNECTED;
    if (rec->instance_flags & AXC_UI_ACTIVE) {
        if (ComObject *site = rec->site[COM_SITE_INPLACESITE]) com_call<HResult>(site, 10, (int32_t)0);
        if ((rec = axc_owner_record(self))) rec->instance_flags &= ~AXC_UI_ACTIVE;
    }
    return COM_S_OK;
}

HResult oleip_set_object_rects(ComObject *self, const QwRect *position, const QwRect *) {
    QwHwnd w = self->owner > 0 ? (QwHwnd)gui_object_hwnd((Word)self->owner) : 0;
    if (w && position)
        qw_move_window(w, position->left, position->top, position->right - position->left,
                       position->bottom - position->top, true);
    return COM_S_OK;
}

HResult oleipa_translate_accelerator(ComObject *self, const QwMsg *message) {
    if (!axc_owner_record(self)) return CO_E_OBJNOTCONNECTED;
    return axc_translate_accelerator((Word)self->owner, message);
}

ComObject *axc_interface_new(const char *name, const ComFn *methods, Word index, int words) {
    return com_object_new(name, methods, (int32_t)index, words);
}

}  // namespace

const ComFn OleObjectMethods[24] = {
    com_fn(olesrv_outer_query), com_fn(olesrv_outer_addref), com_fn(olesrv_outer_release),
    com_fn(ole_set_client_site), com_fn(ole_get_client_site), com_fn(ole_set_host_names), com_fn(ole_close),
    com_fn(com_stub_notimpl), com_fn(com_stub_notimpl), com_fn(com_stub_notimpl), com_fn(com_stub_notimpl),
    com_fn(ole_do_verb), com_fn(com_stub_notimpl), com_fn(com_stub_ok), com_fn(com_stub_ok),
    com_fn(ole_get_user_class_id), com_fn(ole_get_user_type), com_fn(ole_set_extent), com_fn(ole_get_extent),
    com_fn(ole_advise), com_fn(ole_unadvise), com_fn(com_stub_notimpl), com_fn(ole_get_misc_status),
    com_fn(com_stub_notimpl),
};
const ComFn OleControlMethods[7] = {
    com_fn(olesrv_outer_query), com_fn(olesrv_outer_addref), com_fn(olesrv_outer_release),
    com_fn(olectl_get_control_info), com_fn(com_stub_notimpl), com_fn(olectl_on_ambient_property_change),
    com_fn(olectl_freeze_events),
};
const ComFn OleInPlaceObjectMethods[9] = {
    com_fn(olesrv_outer_query), com_fn(olesrv_outer_addref), com_fn(olesrv_outer_release),
    com_fn(olewin_get_window), com_fn(com_stub_notimpl), com_fn(oleip_in_place_deactivate),
    com_fn(oleip_ui_deactivate), com_fn(oleip_set_object_rects), com_fn(com_stub_notimpl),
};
const ComFn OleInPlaceActiveObjectMethods[10] = {
    com_fn(olesrv_outer_query), com_fn(olesrv_outer_addref), com_fn(olesrv_outer_release),
    com_fn(olewin_get_window), com_fn(com_stub_notimpl), com_fn(oleipa_translate_accelerator),
    com_fn(com_stub_ok), com_fn(com_stub_ok), com_fn(com_stub_ok), com_fn(com_stub_ok),
};

HResult ole_container_enum_objects(ComObject *site, uint32_t flags, ComObject **out) {
    if (!out) return COM_E_POINTER;
    *out = site ? com_enum_unknown_new(site->owner, (int32_t)flags) : nullptr;
    if (!*out) return COM_E_OUTOFMEMORY;
    com_add_ref(*out);
    return COM_S_OK;
}

void ole_object_cleanup(ComObject *ole) {
    if (ComObject *sink = ole_object_sink(ole)) {
        ole_object_sink(ole) = nullptr;
        com_release(sink);
    }
}

void ole_object_tell_closed(ComObject *ole) {
    if (ComObject *sink = ole_object_sink(ole)) com_call<void>(sink, 7);  // OnClose
    ole_object_cleanup(ole);
}

ComObject *ole_object_new(Word index) {
    ComObject *o = axc_interface_new("IOLEOBJECT", OleObjectMethods, index, 1);
    if (o) o->final_release = ole_object_cleanup;
    return o;
}
ComObject *ole_control_new(Word index) { return axc_interface_new("IOLECONTROL", OleControlMethods, index, 0); }
ComObject *ole_in_place_object_new(Word index) {
    return axc_interface_new("IOLEINPLACEOBJECT", OleInPlaceObjectMethods, index, 0);
}
ComObject *ole_in_place_active_object_new(Word index) {
    return axc_interface_new("IOLEINPLACEACTIVEOBJECT", OleInPlaceActiveObjectMethods, index, 0);
}

bool axc_fill_interfaces(Word index, ComServerRecord *rec) {
    ComObject **t = rec->interfaces;
    t[SERVED_UNKNOWN] = com_server_unknown_new((int32_t)index);
    if (!(rec->instance_flags & AXC_COPY)) t[SERVED_CLASSFACTORY] = olesrv_class_factory_new(index);
    t[SERVED_OLEOBJECT] = ole_object_new(index);
    t[SERVED_INPLACEOBJECT] = ole_in_place_object_new(index);
    t[SERVED_INPLACEACTIVEOBJECT] = ole_in_place_active_object_new(index);
    t[SERVED_OLECONTROL] = ole_control_new(index);
    t[SERVED_PROPSINKCP] = axc_connection_point_new("IPROPSINKCONNECTIONPOINT", IID_IPropertyNotifySink, (int32_t)index);
    t[SERVED_DATAOBJECT] = com_new_data_object((int32_t)index);
    t[SERVED_VIEWOBJECT] = view_object_new(index);
    t[SERVED_PERSISTSTREAMINIT] = persist_stream_init_new(index);
    t[SERVED_PERSISTSTORAGE] = persist_storage_new(index);
    t[SERVED_PERSISTPROPERTYBAG] = persist_property_bag_new(index);
    olesrv_fill_interfaces(index, rec);
    for (int s : {SERVED_UNKNOWN, SERVED_DISPATCH, SERVED_OLEOBJECT, SERVED_INPLACEOBJECT, SERVED_INPLACEACTIVEOBJECT,
                  SERVED_OLECONTROL, SERVED_CONNECTIONPOINT, SERVED_PROPSINKCP, SERVED_CPCONTAINER, SERVED_DATAOBJECT,
                  SERVED_VIEWOBJECT, SERVED_PERSISTSTREAMINIT, SERVED_PERSISTSTORAGE, SERVED_PERSISTPROPERTYBAG})
        if (!t[s]) return false;
    return true;
}

bool olesrv_block_class_id(Word *block, ComGuid *out) {
    Word v = block ? gui_block_held(block, 46) : 0;  // ClassID
    if (!ws_is_block(v) || !ws_is_char_type(ws_elem_type(ws_ptr(v))) || ws_array_count(ws_ptr(v)) >= 64) return false;
    char32_t text[64];
    int64_t n = pk_chars_to_str32(ws_ptr(v), text, 63);
    char16_t wide[64];
    for (int64_t i = 0; i < n; i++) wide[i] = (char16_t)text[i];
    wide[n < 0 ? 0 : n] = 0;
    ComGuid g{};
    if (n <= 0 || CLSIDFromString(wide, &g) != COM_S_OK) return false;
    *out = g;
    return true;
}
