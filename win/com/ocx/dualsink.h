// The dual-dispatch event sink ("DUAL_DISPATCH") a hosted control's site offers for one of the
// control's event interfaces, and two objects of served APL objects: the connection-point
// container ("ICONNECTIONPOINTCONTAINER") and the data object ("IDATAOBJECT").
//
// A sink's vtable is its own (on the C heap): the site's QueryInterface, AddRef and Release, the
// four dispatch entries (DualSinkDispatchEntries), then one stub per function of the event
// interface (kernels/comthunk.h). A control calling function k through the vtable reaches
// com_dual_dispatch_call, which describes the call from the interface's type information and
// invokes the sink's own Invoke with the function's DISPID. Interpreter thread only.
//
// Routines: com_dual_dispatch_for_iid, com_new_dual_dispatch, com_dual_dispatch_vtable,
// com_dual_dispatch_iid, com_dual_dispatch_free, com_dual_dispatch_call (kernels/comthunk.h),
// com_dual_dispatch_invoke; the type-information lookups (dual_loaded_type_info,
// dual_registry_type_info); com_new_cp_container with cpc_enum_connection_points and
// cpc_find_connection_point; com_new_data_object with dataobj_get_data, dataobj_dadvise,
// dataobj_dunadvise, dataobj_enum_dadvise.
#pragma once

#include <cstdint>

#include "com/comobject.h"
#include "host/com/dataadvise.h"
#include "host/com/oleaut.h"

const uint32_t DUAL_MAX_FUNCTIONS = 256;
const char DUAL_DISPATCH_NAME[] = "DUAL_DISPATCH";

// The sink for event interface iid of the hosted control owner: the interface's type
// information from the loaded libraries, else the registry; null without it, for a function
// count outside 1 to 256, or when memory is short.
ComObject *com_dual_dispatch_for_iid(int32_t owner, const ComGuid &iid);
// A sink of n functions (its vtable made), count 0; null when memory is short.
ComObject *com_new_dual_dispatch(int32_t owner, uint32_t n);
// The private vtable of 7 + n entries; null when memory is short.
ComFn *com_dual_dispatch_vtable(uint32_t n);
// The event-interface IID the sink keeps in its class words.
inline ComGuid &com_dual_dispatch_iid(ComObject *sink) { return *reinterpret_cast<ComGuid *>(com_words(sink)); }
// Frees a sink: its name, its vtable when that is its own, the object.
void com_dual_dispatch_free(ComObject *sink);

// Where the type information of an event interface comes from: the libraries the workspace has
// loaded (null until type-library records are kept: none), and the registry's
// (reg_type_info_of; replaceable for tests). Each answers a counted ITypeInfo or null.
extern ComObject *(*dual_loaded_type_info)(const ComGuid &iid);
extern ComObject *(*dual_registry_type_info)(const ComGuid &iid);

// The four dispatch entries of every sink's vtable (slots 3-6: GetTypeInfoCount, GetTypeInfo,
// GetIDsOfNames, Invoke), the ambient-property dispatch's. Until the control sites are built the
// stand-ins answer no type information and no names, and Invoke delivers DISPATCH_METHOD calls
// as events of the owner for the sink's IID (com_dual_dispatch_invoke).
extern ComFn DualSinkDispatchEntries[4];
HResult com_dual_dispatch_invoke(ComObject *self, DISPID id, const ComGuid *iid, uint32_t lcid, uint16_t flags,
                                 DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep, uint32_t *arg_error);

// ---- The connection-point container and the data object of served objects ----

const HResult DV_E_TYMED = (HResult)0x80040069;
const uint32_t TYMED_ENHMF = 64;

// Each null when the C heap is exhausted; count 0 (the served table takes its reference).
ComObject *com_new_cp_container(int32_t owner);
ComObject *com_new_data_object(int32_t owner);
HResult cpc_enum_connection_points(ComObject *self, ComObject **out);
// The served object's event connection point for its event IID, its property-notification point
// for IID_IPropertyNotifySink: S_OK; any other IID a null result and CONNECT_E_NOCONNECTION.
HResult cpc_find_connection_point(ComObject *self, const ComGuid *iid, ComObject **out);
// CF_ENHMETAFILE: the control's picture as TYMED_ENHMF; any other format, or no picture,
// DV_E_TYMED.
HResult dataobj_get_data(ComObject *self, const ComFormatEtc *format, ComStgMedium *medium);
// The advice calls go to the data-advise holder, made on the first of them (E_OUTOFMEMORY when
// it cannot be made).
HResult dataobj_dadvise(ComObject *self, const ComFormatEtc *format, uint32_t advf, ComObject *sink,
                        uint32_t *connection);
HResult dataobj_dunadvise(ComObject *self, uint32_t connection);
HResult dataobj_enum_dadvise(ComObject *self, ComObject **out);
// The data object's holder (null until the first advice call).
inline ComObject *&dataobj_holder(ComObject *o) { return *reinterpret_cast<ComObject **>(com_words(o)); }
