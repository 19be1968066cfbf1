// The interfaces through which a container drives an ActiveXControl written in APL (see
// axinterfaces.h).
#include "com/server/axinterfaces.h"

#include <cstdlib>
#include <cstring>

#include "com/ocx/dualsink.h"
#include "com/server/ambient.h"
#include "com/server/axcontrol.h"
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

const HResult AXC_E_UNEXPECTED = (HResult)0x8000FFFF;

// The control an interface object belongs to, while it lives.
ComServerRecord *axc_owner_record(ComObject *self) {
    return self->owner > 0 ? gui_server_record((Word)self->owner) : nullptr;
}

int32_t ole_advise_connections;  // process-wide: every Advise takes the next number

// ---- IOleObject ----

HResult ole_set_client_site(ComObject *self, ComObject *site) {
    if (!axc_owner_record(self)) return AXC_E_UNEXPECTED;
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
    if (!axc_owner_record(self)) return AXC_E_UNEXPECTED;
    axc_set_host_names((Word)self->owner, app, doc);
    return COM_S_OK;
}

HResult ole_close(ComObject *self, uint32_t) {
    if (!axc_owner_record(self)) return AXC_E_UNEXPECTED;
    Word index = (Word)self->owner;
    axc_set_client_site(index, nullptr);
    axc_close_window(index);
    if (ComObject *sink = ole_object_sink(self)) com_call<void>(sink, 7);  // OnClose
    return COM_S_OK;
}

HResult ole_do_verb(ComObject *self, int32_t verb, const QwMsg *, ComObject *, int32_t, QwHwnd parent,
                    const QwRect *rect) {
    if (!axc_owner_record(self)) return AXC_E_UNEXPECTED;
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
    if (!rec) return AXC_E_UNEXPECTED;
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
    if (!axc_owner_record(self)) return AXC_E_UNEXPECTED;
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
    if (!rec) return AXC_E_UNEXPECTED;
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
    if (!rec) return AXC_E_UNEXPECTED;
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
    if (!axc_owner_record(self)) return AXC_E_UNEXPECTED;
    axc_activate((Word)self->owner, false);
    return COM_S_OK;
}

HResult oleip_ui_deactivate(ComObject *self) {
    ComServerRecord *rec = axc_owner_record(self);
    if (!rec) return AXC_E_UNEXPECTED;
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
    if (!axc_owner_record(self)) return AXC_E_UNEXPECTED;
    return axc_translate_accelerator((Word)self->owner, message);
}

// ---- The enumerator of unknowns ----

struct EnumUnknownWords {
    int32_t index, flags, position;
};
EnumUnknownWords *enum_unknown_words(ComObject *o) { return reinterpret_cast<EnumUnknownWords *>(com_words(o)); }

HResult enum_unknown_next(ComObject *, uint32_t count, ComObject **, uint32_t *fetched) {
    if (fetched) *fetched = 0;
    return count ? COM_S_FALSE : COM_S_OK;
}
HResult enum_unknown_skip(ComObject *, uint32_t count) { return count ? COM_S_FALSE : COM_S_OK; }
HResult enum_unknown_reset(ComObject *self) {
    enum_unknown_words(self)->position = 0;
    return COM_S_OK;
}
HResult enum_unknown_clone(ComObject *self, ComObject **out) {
    if (!out) return COM_E_POINTER;
    EnumUnknownWords *w = enum_unknown_words(self);
    *out = com_enum_unknown_new(w->index, w->flags);
    if (!*out) return COM_E_OUTOFMEMORY;
    com_add_ref(*out);
    return COM_S_OK;
}

ComObject *axc_interface_new(const char *name, const ComFn *methods, Word index, int words) {
    ComObject *o = com_object_new(name, methods, (int32_t)index, words);
    if (o) com_add_ref(o);  // the table's reference
    return o;
}

}  // namespace

const ComFn OleObjectMethods[24] = {
    com_fn(axc_interface_query), com_fn(com_addref), com_fn(axc_interface_release),
    com_fn(ole_set_client_site), com_fn(ole_get_client_site), com_fn(ole_set_host_names), com_fn(ole_close),
    com_fn(com_stub_notimpl), com_fn(com_stub_notimpl), com_fn(com_stub_notimpl), com_fn(com_stub_notimpl),
    com_fn(ole_do_verb), com_fn(com_stub_notimpl), com_fn(com_stub_ok), com_fn(com_stub_ok),
    com_fn(ole_get_user_class_id), com_fn(ole_get_user_type), com_fn(ole_set_extent), com_fn(ole_get_extent),
    com_fn(ole_advise), com_fn(ole_unadvise), com_fn(com_stub_notimpl), com_fn(ole_get_misc_status),
    com_fn(com_stub_notimpl),
};
const ComFn OleControlMethods[7] = {
    com_fn(axc_interface_query), com_fn(com_addref), com_fn(axc_interface_release),
    com_fn(olectl_get_control_info), com_fn(com_stub_notimpl), com_fn(olectl_on_ambient_property_change),
    com_fn(olectl_freeze_events),
};
const ComFn OleInPlaceObjectMethods[9] = {
    com_fn(axc_interface_query), com_fn(com_addref), com_fn(axc_interface_release),
    com_fn(olewin_get_window), com_fn(com_stub_notimpl), com_fn(oleip_in_place_deactivate),
    com_fn(oleip_ui_deactivate), com_fn(oleip_set_object_rects), com_fn(com_stub_notimpl),
};
const ComFn OleInPlaceActiveObjectMethods[10] = {
    com_fn(axc_interface_query), com_fn(com_addref), com_fn(axc_interface_release),
    com_fn(olewin_get_window), com_fn(com_stub_notimpl), com_fn(oleipa_translate_accelerator),
    com_fn(com_stub_ok), com_fn(com_stub_ok), com_fn(com_stub_ok), com_fn(com_stub_ok),
};

const ComFn EnumUnknownMethods[7] = {
    com_fn(com_site_query_interface), com_fn(com_addref),       com_fn(com_release_and_free),
    com_fn(enum_unknown_next),        com_fn(enum_unknown_skip), com_fn(enum_unknown_reset),
    com_fn(enum_unknown_clone),
};

ComObject *com_enum_unknown_new(int32_t index, int32_t flags) {
    ComObject *o = com_object_new("IENUMUNKNOWN", EnumUnknownMethods, index, 2);
    if (o) *enum_unknown_words(o) = EnumUnknownWords{index, flags, 0};
    return o;
}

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

HResult axc_interface_query(ComObject *self, const ComGuid *iid, ComObject **out) {
    if (!out) return COM_E_POINTER;
    *out = nullptr;
    ComServerRecord *rec = axc_owner_record(self);
    if (!iid) return COM_E_NOINTERFACE;
    if (!rec) {  // cut from its control: itself alone
        if (!com_guid_equal(*iid, IID_IUnknown)) return COM_E_NOINTERFACE;
        *out = self;
        com_add_ref(self);
        return COM_S_OK;
    }
    static const struct {
        const ComGuid *iid;
        int slot;
    } answers[] = {
        {&IID_IUnknown, SERVED_UNKNOWN},           {&IID_IDispatch, SERVED_DISPATCH},
        {&IID_IOleObject, SERVED_OLEOBJECT},       {&IID_IOleWindow, SERVED_INPLACEOBJECT},
        {&IID_IOleInPlaceObject, SERVED_INPLACEOBJECT}, {&IID_IOleInPlaceActiveObject, SERVED_INPLACEACTIVEOBJECT},
        {&IID_IConnectionPointContainer, SERVED_CPCONTAINER}, {&IID_IOleControl, SERVED_OLECONTROL},
        {&IID_IConnectionPoint, SERVED_CONNECTIONPOINT}, {&IID_IEnumConnectionPoints, SERVED_ENUMCP},
        {&IID_IDataObject, SERVED_DATAOBJECT},
    };
    for (const auto &a : answers)
        if (com_guid_equal(*iid, *a.iid)) {
            ComObject *o = rec->interfaces[a.slot];
            if (!o) return COM_E_NOINTERFACE;
            *out = o;
            com_add_ref(o);
            return COM_S_OK;
        }
    return COM_E_NOINTERFACE;
}

uint32_t axc_interface_release(ComObject *self) {
    if (self->count > 1) return (uint32_t)--self->count;
    self->count = 0;
    if (self->final_release) self->final_release(self);
    com_object_free(self);
    return 0;
}

bool axc_fill_interfaces(Word index, ComServerRecord *rec) {
    ComObject **t = rec->interfaces;
    t[SERVED_UNKNOWN] = com_server_unknown_new((int32_t)index);
    if (t[SERVED_UNKNOWN]) com_add_ref(t[SERVED_UNKNOWN]);
    t[SERVED_DISPATCH] = server_dispatch_new(index);
    t[SERVED_OLEOBJECT] = ole_object_new(index);
    t[SERVED_INPLACEOBJECT] = ole_in_place_object_new(index);
    t[SERVED_INPLACEACTIVEOBJECT] = ole_in_place_active_object_new(index);
    t[SERVED_OLECONTROL] = ole_control_new(index);
    t[SERVED_CONNECTIONPOINT] = axc_connection_point_new("ICONNECTIONPOINT", rec->event_iid, (int32_t)index);
    t[SERVED_PROPSINKCP] = axc_connection_point_new("IPROPSINKCONNECTIONPOINT", IID_IPropertyNotifySink, (int32_t)index);
    t[SERVED_CPCONTAINER] = com_new_cp_container((int32_t)index);
    t[SERVED_DATAOBJECT] = com_new_data_object((int32_t)index);
    for (int s : {SERVED_CONNECTIONPOINT, SERVED_PROPSINKCP, SERVED_CPCONTAINER, SERVED_DATAOBJECT})
        if (t[s]) com_add_ref(t[s]);
    for (int s : {SERVED_UNKNOWN, SERVED_DISPATCH, SERVED_OLEOBJECT, SERVED_INPLACEOBJECT, SERVED_INPLACEACTIVEOBJECT,
                  SERVED_OLECONTROL, SERVED_CONNECTIONPOINT, SERVED_PROPSINKCP, SERVED_CPCONTAINER, SERVED_DATAOBJECT})
        if (!t[s]) return false;
    return true;
}

void axc_free_record(Word index) {
    ComServerRecord *rec = gui_server_record(index);
    if (!rec) return;
    gui_set_server_record(index, nullptr);
    if (ComObject **t = rec->interfaces) {
        for (int s = 0; s < SERVED_SLOTS; s++) {
            ComObject *o = t[s];
            if (!o) continue;
            t[s] = nullptr;
            if (s == SERVED_TYPELIB || s == SERVED_KEPT_ALIVE) {
                com_release(o);
                continue;
            }
            if (s == SERVED_OLEOBJECT) ole_object_cleanup(o);
            o->owner = 0;  // a client still holding it finds no control
            com_release(o);
        }
        free(t);
    }
    for (int i = 0; rec->site && i < AXC_SITE_SLOTS; i++)
        if (rec->site[i] && err_main_started) com_release(rec->site[i]);
    free(rec->site);
    free(rec->host_app);
    free(rec->host_doc);
    axc_ambient_free(rec);
    for (void *b = rec->owned; b;) {
        void *next = *static_cast<void **>(b);
        free(b);
        b = next;
    }
    free(rec);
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
