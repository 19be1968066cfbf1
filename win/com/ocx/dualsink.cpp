// The dual-dispatch event sink, the connection-point container and the data object.
//
// A call through slot k of a sink arrives with the caller's argument registers saved by stub k
// (kernels/comthunk.cpp). Function k of the event interface says how many arguments there are
// and of which types; under the calling convention integer-class arguments take the integer
// registers after the object in order, floating-point ones the vector registers in order, and
// whatever finds no register its 8-byte stack word in argument order. So a double the control
// passes in xmm2 reaches its VARIANT intact.
#include "com/ocx/dualsink.h"

#include <cstdlib>
#include <cstring>
#include <iterator>

#include "com/ocx/eventcall.h"
#include "com/reglookup.h"
#include "com/server/axcontrol.h"
#include "com/server/axinterfaces.h"
#include "com/server/server.h"
#include "com/server/serverrec.h"
#include "gui/guiobj.h"
#include "host/com/typelib.h"
#include "host/window/clipboard.h"
#include "kernels/comthunk.h"

ComObject *(*dual_loaded_type_info)(const ComGuid &iid) = nullptr;
ComObject *(*dual_registry_type_info)(const ComGuid &iid) = reg_type_info_of;

namespace {

const uint32_t DUAL_LOCALE = 0x800;
const uint16_t DUAL_DISPATCH_METHOD = 1;
const int DUAL_IID_WORDS = 2;

HResult dual_type_info_count(ComObject *, uint32_t *count) {
    if (!count) return COM_E_POINTER;
    *count = 0;
    return COM_S_OK;
}
HResult dual_type_info(ComObject *, uint32_t, uint32_t, ComObject **out) {
    if (out) *out = nullptr;
    return COM_E_NOTIMPL;
}
HResult dual_ids_of_names(ComObject *, const ComGuid *, char16_t **, uint32_t count, uint32_t, DISPID *ids) {
    for (uint32_t i = 0; ids && i < count; i++) ids[i] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
}

// Where argument j's word lies: integer-class arguments count through the five integer
// registers, VT_R4 and VT_R8 through the eight vector registers, the rest through the stack.
struct DualArgReader {
    const ComDualFrame *frame;
    int ints = 0, vectors = 0, stack = 0;
    uint64_t next(VARTYPE vt) {
        if (vt == VT_R4 || vt == VT_R8) {
            if (vectors < 8) return frame->vectors[vectors++];
        } else if (ints < 5) {
            return frame->ints[ints++];
        }
        return frame->stack[stack++];
    }
};

}  // namespace

ComFn DualSinkDispatchEntries[4] = {com_fn(dual_type_info_count), com_fn(dual_type_info), com_fn(dual_ids_of_names),
                                    com_fn(com_dual_dispatch_invoke)};

ComFn *com_dual_dispatch_vtable(uint32_t n) {
    ComFn *v = static_cast<ComFn *>(com_object_alloc((COM_IDISPATCH_SLOTS + n) * sizeof(ComFn)));
    if (!v) return nullptr;
    v[0] = com_fn(com_site_query_interface);
    v[1] = com_fn(com_addref);
    v[2] = com_fn(com_site_release);
    for (int i = 0; i < 4; i++) v[3 + i] = DualSinkDispatchEntries[i];
    for (uint32_t k = COM_IDISPATCH_SLOTS; k < COM_IDISPATCH_SLOTS + n; k++) v[k] = ComDualStubTable[k];
    return v;
}

ComObject *com_new_dual_dispatch(int32_t owner, uint32_t n) {
    if (n < 1 || n > DUAL_MAX_FUNCTIONS) return nullptr;
    ComFn *vtable = com_dual_dispatch_vtable(n);
    if (!vtable) return nullptr;
    ComObject *o = com_object_new(DUAL_DISPATCH_NAME, nullptr, owner, DUAL_IID_WORDS);
    if (!o) {
        free(vtable);
        return nullptr;
    }
    o->vtable = vtable;
    return o;
}

void com_dual_dispatch_free(ComObject *sink) {
    if (!sink) return;
    if (sink->vtable != ComThunkTable) free(const_cast<ComFn *>(sink->vtable));
    com_object_free(sink);
}

ComObject *com_dual_dispatch_for_iid(int32_t owner, const ComGuid &iid) {
    ComObject *ti = dual_loaded_type_info ? dual_loaded_type_info(iid) : nullptr;
    if (!ti && dual_registry_type_info) ti = dual_registry_type_info(iid);
    if (!ti) return nullptr;
    TYPEATTR *a = nullptr;
    uint32_t n = 0;
    if (typeinfo_type_attr(ti, &a) == COM_S_OK && a) {
        n = a->cFuncs;
        typeinfo_release_type_attr(ti, a);
    }
    com_release(ti);
    ComObject *sink = com_new_dual_dispatch(owner, n);
    if (sink) com_dual_dispatch_iid(sink) = iid;
    return sink;
}

extern "C" HResult com_dual_dispatch_call(ComObject *sink, uint32_t slot, const ComDualFrame *frame) {
    ComObject *ti = dual_registry_type_info ? dual_registry_type_info(com_dual_dispatch_iid(sink)) : nullptr;
    if (!ti) return COM_S_FALSE;
    FUNCDESC *f = nullptr;
    if (typeinfo_func_desc(ti, slot, &f) != COM_S_OK || !f) {
        com_release(ti);
        return COM_S_FALSE;
    }
    uint32_t count = f->cParams > 0 ? (uint32_t)f->cParams : 0;
    VARIANT *args = count ? static_cast<VARIANT *>(calloc(count, sizeof(VARIANT))) : nullptr;
    if (count && !args) {
        typeinfo_release_func_desc(ti, f);
        com_release(ti);
        return COM_S_FALSE;
    }
    DualArgReader reader{frame};
    for (uint32_t j = 0; j < count; j++) {
        VARIANT &v = args[count - 1 - j];
        v.vt = f->lprgelemdescParam[j].tdesc.vt;
        uint64_t word = reader.next(v.vt);
        memcpy(&v.llVal, &word, sizeof word);
    }
    DISPPARAMS params{args, nullptr, count, 0};
    VARIANT result{};
    EXCEPINFO excep{};
    static const ComGuid null_iid{};
    com_call<HResult>(sink, 6, f->memid, &null_iid, DUAL_LOCALE, DUAL_DISPATCH_METHOD, &params, &result, &excep,
                      (uint32_t *)nullptr);
    typeinfo_release_func_desc(ti, f);
    com_release(ti);
    free(args);
    return COM_S_FALSE;
}

HResult com_dual_dispatch_invoke(ComObject *self, DISPID id, const ComGuid *, uint32_t, uint16_t flags,
                                 DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep, uint32_t *) {
    if (!(flags & DUAL_DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
    return ocx_event_callback(self->owner, id, params, result, excep, com_dual_dispatch_iid(self));
}

// ---- The connection-point container ----

namespace {

ComServerRecord *cpc_record(ComObject *self) {
    ComServerRecord *rec = self->owner > 0 ? gui_server_record((Word)self->owner) : nullptr;
    return rec && rec->interfaces ? rec : nullptr;
}

const ComFn CpContainerMethods[] = {
    com_fn(olesrv_outer_query), com_fn(olesrv_outer_addref), com_fn(olesrv_outer_release),
    com_fn(cpc_enum_connection_points), com_fn(cpc_find_connection_point),
};

}  // namespace

ComObject *com_new_cp_container(int32_t owner) {
    return com_object_new("ICONNECTIONPOINTCONTAINER", CpContainerMethods, owner, 0);
}

HResult cpc_enum_connection_points(ComObject *self, ComObject **out) {
    return com_query(self, &IID_IEnumConnectionPoints, out);
}

HResult cpc_find_connection_point(ComObject *self, const ComGuid *iid, ComObject **out) {
    if (!out) return COM_E_POINTER;
    *out = nullptr;
    ComServerRecord *rec = cpc_record(self);
    if (!rec || !iid) return CONNECT_E_NOCONNECTION;
    static const ComGuid none{};
    if (!com_guid_equal(rec->event_iid, none) && com_guid_equal(*iid, rec->event_iid)) {
        com_query(self, &IID_IConnectionPoint, out);
    } else if (com_guid_equal(*iid, IID_IPropertyNotifySink)) {
        if ((*out = rec->interfaces[SERVED_PROPSINKCP])) com_add_ref(*out);
    }
    return *out ? COM_S_OK : CONNECT_E_NOCONNECTION;
}

// ---- The data object ----

namespace {

HResult dataobj_notimpl(ComObject *) { return COM_E_NOTIMPL; }

// The holder, made on the first advice call.
ComObject *dataobj_holder_made(ComObject *self) {
    if (!dataobj_holder(self)) CreateDataAdviseHolder(&dataobj_holder(self));
    return dataobj_holder(self);
}

void dataobj_drop_holder(ComObject *self) {
    if (ComObject *h = dataobj_holder(self)) {
        dataobj_holder(self) = nullptr;
        com_release(h);
    }
}

const ComFn DataObjectMethods[] = {
    com_fn(olesrv_outer_query), com_fn(olesrv_outer_addref), com_fn(olesrv_outer_release),
    com_fn(dataobj_get_data),    com_fn(dataobj_notimpl),  com_fn(dataobj_notimpl),
    com_fn(dataobj_notimpl),     com_fn(dataobj_notimpl),  com_fn(dataobj_notimpl),
    com_fn(dataobj_dadvise),     com_fn(dataobj_dunadvise), com_fn(dataobj_enum_dadvise),
};
static_assert(std::size(DataObjectMethods) == 12);

}  // namespace

ComObject *com_new_data_object(int32_t owner) {
    ComObject *o = com_object_new("IDATAOBJECT", DataObjectMethods, owner, 1);
    if (o) o->final_release = dataobj_drop_holder;
    return o;
}

HResult dataobj_get_data(ComObject *self, const ComFormatEtc *format, ComStgMedium *medium) {
    if (!format || !medium || format->format != CF_ENHMETAFILE || self->owner <= 0) return DV_E_TYMED;
    uint64_t picture = axc_metafile((Word)self->owner);
    if (!picture) return DV_E_TYMED;
    medium->tymed = TYMED_ENHMF;
    medium->handle = reinterpret_cast<void *>(picture);
    medium->release_with = nullptr;
    return COM_S_OK;
}

HResult dataobj_dadvise(ComObject *self, const ComFormatEtc *format, uint32_t advf, ComObject *sink,
                        uint32_t *connection) {
    ComObject *h = dataobj_holder_made(self);
    if (!h) return COM_E_OUTOFMEMORY;
    return com_call<HResult>(h, DATAADVISE_ADVISE, self, format, advf, sink, connection);
}

HResult dataobj_dunadvise(ComObject *self, uint32_t connection) {
    ComObject *h = dataobj_holder_made(self);
    if (!h) return COM_E_OUTOFMEMORY;
    return com_call<HResult>(h, DATAADVISE_UNADVISE, connection);
}

HResult dataobj_enum_dadvise(ComObject *self, ComObject **out) {
    ComObject *h = dataobj_holder_made(self);
    if (!h) return COM_E_OUTOFMEMORY;
    return com_call<HResult>(h, DATAADVISE_ENUMADVISE, out);
}
