// The COM object record: constructors, the method stubs, the shared IUnknown routines, the
// site's QueryInterface, the FDISPATCH wrapper and the test for our own objects.
//
// Every object's vtable is the shared table of entry thunks: a client's call is recorded on the
// COM call stack and reaches the method of the object's own table with the arguments it gave.
#include "com/comobject.h"

#include <cstdlib>
#include <cstring>
#include <iterator>

#include "com/ocx/ocxevents.h"
#include "com/ocx/ocxsite.h"
#include "kernels/comthunk.h"

void *(*com_object_alloc)(size_t size) = malloc;
ComSiteHooks com_site_hooks = {ocx_site_of, ocx_site_event_sink};

ComObject *com_object_new(const char *name, const ComFn *methods, int32_t owner, int extra_words) {
    size_t size = sizeof(ComObject) + (size_t)extra_words * sizeof(uint64_t);
    ComObject *o = static_cast<ComObject *>(com_object_alloc(size));
    if (!o) return nullptr;
    size_t len = strlen(name) + 1;
    char *copy = static_cast<char *>(com_object_alloc(len));
    if (!copy) {
        free(o);
        return nullptr;
    }
    memset(o, 0, size);
    o->vtable = ComThunkTable;
    o->methods = methods;
    o->name = static_cast<char *>(memcpy(copy, name, len));
    o->owner = owner;
    return o;
}

void com_object_free(ComObject *o) {
    free(o->name);
    free(o);
}

HResult com_stub_notimpl(ComObject *) { return COM_E_NOTIMPL; }
HResult com_stub_ok(ComObject *) { return COM_S_OK; }
void com_stub_nothing(ComObject *) {}

uint32_t com_addref(ComObject *self) { return (uint32_t)++self->count; }

uint32_t com_site_release(ComObject *self) {
    if (self->count > 0) self->count--;
    return (uint32_t)self->count;
}

uint32_t com_release_and_free(ComObject *self) {
    uint32_t left = com_site_release(self);
    if (left == 0) com_object_free(self);
    return left;
}

// The interfaces a site answers itself, in the order they are compared.
static const struct {
    const ComGuid *iid;
    ComSiteObject object;
} SiteInterfaceTable[] = {
    {&IID_IUnknown, COM_SITE_UNKNOWN},           {&IID_IOleClientSite, COM_SITE_CLIENTSITE},
    {&IID_IAdviseSink, COM_SITE_ADVISESINK},     {&IID_IOleItemContainer, COM_SITE_ITEMCONTAINER},
    {&IID_IOleInPlaceSite, COM_SITE_INPLACESITE}, {&IID_IOleInPlaceFrame, COM_SITE_INPLACEFRAME},
    {&IID_IDispatch, COM_SITE_DISPATCH},         {&IID_IOleControlSite, COM_SITE_CONTROLSITE},
    {&IID_ISimpleFrameSite, COM_SITE_SIMPLEFRAMESITE}, {&IID_IOleContainer, COM_SITE_CONTAINER},
};

HResult com_site_query_interface(ComObject *self, const ComGuid *iid, ComObject **out) {
    *out = nullptr;
    ComSite *site = com_site_hooks.site_of ? com_site_hooks.site_of(self->owner) : nullptr;
    if (!site) return COM_E_NOINTERFACE;
    ComObject *found = nullptr;
    bool matched = false;
    for (const auto &row : SiteInterfaceTable)
        if (com_guid_equal(*iid, *row.iid)) {
            found = site->objects[row.object];
            matched = true;
            break;
        }
    if (!matched && com_site_hooks.event_sink) found = com_site_hooks.event_sink(self->owner, iid);
    if (!found) return COM_E_NOINTERFACE;
    com_add_ref(found);
    *out = found;
    return COM_S_OK;
}

// ---- FDISPATCH ----

HResult com_fdispatch_query_interface(ComObject *self, const ComGuid *iid, ComObject **out) {
    return com_query(com_fdispatch_wrapped(self), iid, out);
}

uint32_t com_fdispatch_release(ComObject *self) {
    if (self->count > 0) self->count--;
    if (self->count > 0) return (uint32_t)self->count;
    if (ComObject *wrapped = com_fdispatch_wrapped(self)) com_release(wrapped);
    com_object_free(self);
    return 0;
}

static HResult fdispatch_type_info_count(ComObject *, uint32_t *count) {
    *count = 0;
    return COM_E_NOTIMPL;
}

static HResult fdispatch_type_info(ComObject *, uint32_t, uint32_t, ComObject **out) {
    *out = nullptr;
    return COM_E_NOTIMPL;
}

const ComFn FdispatchMethodTable[] = {
    com_fn(com_fdispatch_query_interface), com_fn(com_addref),          com_fn(com_fdispatch_release),
    com_fn(fdispatch_type_info_count),     com_fn(fdispatch_type_info), com_fn(com_stub_notimpl),
    com_fn(com_stub_notimpl),
};
static_assert(std::size(FdispatchMethodTable) == COM_IDISPATCH_SLOTS);

ComObject *com_new_fdispatch(int32_t owner) { return com_object_new("FDISPATCH", FdispatchMethodTable, owner, 1); }

bool com_is_own_object(const ComObject *p, ComFn kind_query) {
    // Only our own objects have the thunks as their vtable, so the method table is read only
    // once the vtable has shown the object is ours.
    return p && p->vtable == ComThunkTable && p->methods[0] == kind_query;
}
