// The record behind every COM interface this system implements itself. An interface pointer a
// client holds is a `ComObject *`: its first word is the vtable the client calls through, its
// second the method table of plain functions that take the object first and do the work.
// Partner objects built in C++ are called the same way: their first word is their vtable.
//
// Objects are made and called on the interpreter thread only: counts take no locks.
//
// The record: vtable, method table, name copy, count, final-release hook, owner and class word, the
// class-specific words after it (com_words). Routines: calls through a vtable (com_call, com_query,
// com_add_ref, com_release), com_object_new (the entry thunks as vtable) over the replaceable
// com_object_alloc, the stubs (com_stub_notimpl, com_stub_ok, com_stub_nothing), the shared counting
// (com_addref, com_site_release, com_release_and_free), the site's QueryInterface over
// com_site_hooks (com_site_query_interface), the FDISPATCH wrapper (com_new_fdispatch,
// FdispatchMethodTable), com_is_own_object.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/com/com.h"

// One vtable or method-table entry, cast to its real type at the call.
typedef void (*ComFn)();
template <class F>
inline ComFn com_fn(F f) {
    return reinterpret_cast<ComFn>(f);
}

// Fields in order: the vtable, the method table, the interface name (an upper-case heap copy
// owned by the object), the signed count then a zero word, the final-release hook, the owner's
// GUI object index then a class word, and after the record its class-specific words.
struct ComObject {
    const ComFn *vtable;
    const ComFn *methods;
    char *name;
    int32_t count;
    uint32_t zero;
    void (*final_release)(ComObject *self);
    int32_t owner;
    uint32_t class_word;
};
static_assert(sizeof(ComObject) == 48 && offsetof(ComObject, owner) == 40);

// The class-specific words that follow the record.
inline uint64_t *com_words(ComObject *o) { return reinterpret_cast<uint64_t *>(o + 1); }

// Method counts of the interfaces, for the static check of each method table.
const int COM_IUNKNOWN_SLOTS = 3, COM_IDISPATCH_SLOTS = 7;

// Calls through a COM interface's vtable, the object first.
template <class R, class... A>
inline R com_call(ComObject *o, int slot, A... args) {
    return reinterpret_cast<R (*)(ComObject *, A...)>(o->vtable[slot])(o, args...);
}
inline HResult com_query(ComObject *o, const ComGuid *iid, ComObject **out) {
    return com_call<HResult>(o, 0, iid, out);
}
inline uint32_t com_add_ref(ComObject *o) { return com_call<uint32_t>(o, 1); }
inline uint32_t com_release(ComObject *o) { return com_call<uint32_t>(o, 2); }

// Where constructors take their memory: malloc, replaceable (tests refuse through it).
extern void *(*com_object_alloc)(size_t size);

// A new object of the interface: the entry thunks as its vtable (kernels/comthunk.h), methods
// as its method table, count 0, no final-release hook, the name copied, the extra
// class-specific words zero; null when the heap refuses the record or the name.
ComObject *com_object_new(const char *name, const ComFn *methods, int32_t owner, int extra_words);
// Frees the name, then the object.
void com_object_free(ComObject *o);

// The stubs of methods the system does not implement.
HResult com_stub_notimpl(ComObject *self);  // E_NOTIMPL
HResult com_stub_ok(ComObject *self);       // S_OK
void com_stub_nothing(ComObject *self);     // no result

// The shared IUnknown routines. AddRef answers the new count; the releases never go below 0.
// The site's release never frees (site objects live as long as the site); the other frees
// the name and the object when the count reaches 0.
uint32_t com_addref(ComObject *self);
uint32_t com_site_release(ComObject *self);
uint32_t com_release_and_free(ComObject *self);

// A control site's interface objects, in this order, and the site lookups the hosting layer
// fills: the site of an owner, and the owner's event sinks for any other interface (the event
// layer's ocx_site_event_sink).
enum ComSiteObject : int {
    COM_SITE_UNKNOWN, COM_SITE_CLIENTSITE, COM_SITE_ADVISESINK, COM_SITE_ITEMCONTAINER,
    COM_SITE_INPLACESITE, COM_SITE_INPLACEUIWINDOW, COM_SITE_INPLACEFRAME, COM_SITE_DISPATCH,
    COM_SITE_CONTROLSITE, COM_SITE_SIMPLEFRAMESITE, COM_SITE_CONTAINER, COM_SITE_OBJECTS
};
struct ComSite {
    ComObject *objects[COM_SITE_OBJECTS];
};
struct ComSiteHooks {
    ComSite *(*site_of)(int32_t owner);
    ComObject *(*event_sink)(int32_t owner, const ComGuid *iid);
};
extern ComSiteHooks com_site_hooks;

// A site object's QueryInterface: the site's object of the interface, else the owner's event
// sink of it, AddRef'd; E_NOINTERFACE with a null result when there is none.
HResult com_site_query_interface(ComObject *self, const ComGuid *iid, ComObject **out);

// FDISPATCH, the IDispatch-shaped wrapper around an interface that has no IDispatch. Its maker
// stores the wrapped interface (one reference it took) with com_fdispatch_wrap. Requests for
// interfaces go unchanged to the wrapped object; the automation methods answer E_NOTIMPL; the
// last release releases the wrapped interface and frees the wrapper.
ComObject *com_new_fdispatch(int32_t owner);
inline ComObject *&com_fdispatch_wrapped(ComObject *o) { return *reinterpret_cast<ComObject **>(com_words(o)); }
HResult com_fdispatch_query_interface(ComObject *self, const ComGuid *iid, ComObject **out);
uint32_t com_fdispatch_release(ComObject *self);
extern const ComFn FdispatchMethodTable[];

// True when p is one of this system's objects of the kind whose QueryInterface is given.
bool com_is_own_object(const ComObject *p, ComFn kind_query);

// The interface identifiers the COM layer compares, each its published value.
extern const ComGuid IID_IUnknown, IID_IDispatch, IID_IOleClientSite, IID_IAdviseSink,
    IID_IOleItemContainer, IID_IOleInPlaceSite, IID_IOleInPlaceUIWindow, IID_IOleInPlaceFrame,
    IID_IOleControlSite, IID_ISimpleFrameSite, IID_IOleContainer, IID_IPropertyNotifySink;
struct ComIidRow {
    const char *name;
    const ComGuid *iid;
};
extern const ComIidRow ComIidTable[13];
