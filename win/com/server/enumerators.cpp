// Enumerators, property browsing and the item container (see enumerators.h).
#include "com/server/enumerators.h"

#include "com/server/server.h"

namespace {

// ---- The connection-point enumerator ----

struct CpEnumWords {
    int32_t index, position;
};
CpEnumWords *cp_enum_words(ComObject *o) { return reinterpret_cast<CpEnumWords *>(com_words(o)); }

HResult cp_enum_next(ComObject *self, uint32_t count, ComObject **items, uint32_t *fetched) {
    CpEnumWords *w = cp_enum_words(self);
    uint32_t got = 0;
    if (w->position == 0 && count > 0 && items) {
        items[0] = nullptr;
        if (com_query(self, &IID_IConnectionPoint, &items[0]) == COM_S_OK && items[0]) got = 1;
    }
    w->position += (int32_t)got;
    if (fetched) *fetched = got;
    return got == count ? COM_S_OK : COM_S_FALSE;
}

HResult cp_enum_skip(ComObject *, uint32_t count) { return count ? COM_S_FALSE : COM_S_OK; }

HResult cp_enum_reset(ComObject *self) {
    cp_enum_words(self)->position = 0;
    return COM_S_OK;
}

HResult cp_enum_clone(ComObject *self, ComObject **out) {
    if (!out) return COM_E_POINTER;
    *out = com_new_cp_enum(self->owner);
    if (!*out) return COM_E_OUTOFMEMORY;
    com_add_ref(*out);
    return COM_S_OK;
}

// ---- The enumerator of unknowns: an empty enumeration ----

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

// ---- The item container of a site ----

HResult item_parse_display_name(ComObject *, void *, const char16_t *, uint32_t *, ComObject **moniker) {
    if (moniker) *moniker = nullptr;
    return COM_E_NOTIMPL;
}
HResult item_enum_objects(ComObject *, uint32_t, ComObject **out) {
    if (out) *out = nullptr;
    return COM_E_NOTIMPL;
}
HResult item_get_object(ComObject *) { return MK_E_NOOBJECT; }
HResult item_get_object_storage(ComObject *) { return COM_E_FAIL; }

}  // namespace

const ComFn CpEnumMethods[7] = {
    com_fn(olesrv_outer_query), com_fn(olesrv_outer_addref), com_fn(olesrv_outer_release), com_fn(cp_enum_next),
    com_fn(cp_enum_skip),       com_fn(cp_enum_reset),       com_fn(cp_enum_clone),
};
const ComFn EnumUnknownMethods[7] = {
    com_fn(com_site_query_interface), com_fn(com_addref),        com_fn(com_release_and_free),
    com_fn(enum_unknown_next),        com_fn(enum_unknown_skip), com_fn(enum_unknown_reset),
    com_fn(enum_unknown_clone),
};
const ComFn PropertyBrowsingMethods[7] = {
    com_fn(olesrv_outer_query), com_fn(olesrv_outer_addref), com_fn(olesrv_outer_release), com_fn(com_stub_notimpl),
    com_fn(com_stub_notimpl),   com_fn(com_stub_notimpl),    com_fn(com_stub_notimpl),
};
const ComFn ItemContainerMethods[9] = {
    com_fn(com_site_query_interface), com_fn(com_addref),   com_fn(com_site_release),
    com_fn(item_parse_display_name),  com_fn(item_enum_objects), com_fn(com_stub_ok),  // LockContainer
    com_fn(item_get_object),          com_fn(item_get_object_storage), com_fn(com_stub_ok),  // IsRunning
};

ComObject *com_new_cp_enum(int32_t owner) {
    ComObject *o = com_object_new("IENUMCONNECTIONPOINTS", CpEnumMethods, owner, 1);
    if (o) *cp_enum_words(o) = CpEnumWords{owner, 0};
    return o;
}

ComObject *com_enum_unknown_new(int32_t owner, int32_t flags) {
    ComObject *o = com_object_new("IENUMUNKNOWN", EnumUnknownMethods, owner, 2);
    if (o) *enum_unknown_words(o) = EnumUnknownWords{owner, flags, 0};
    return o;
}

ComObject *com_new_property_browsing(int32_t owner) {
    return com_object_new("IPERPROPERTYBROWSING", PropertyBrowsingMethods, owner, 1);
}

ComObject *com_new_item_container(int32_t owner) {
    return com_object_new("IOLEITEMCONTAINER", ItemContainerMethods, owner, 0);
}
