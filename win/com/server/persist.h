// How a served ActiveXControl is saved, restored and drawn by the program that embeds it:
// IPersistStreamInit (also answered for IPersist), IPersistStorage and IPersistPropertyBag,
// slots 7, 8 and 17 of its interface table, and IViewObject2 (also IViewObject), slot 6. The
// state saved is the control's namespace in the array transfer format (istream.h); a load
// replaces the APL object behind the COM identity by one made from the saved namespace, so
// that the container's interface pointers reach the new object. The property bag holds the
// exported properties one by one, read and set through the control's own IDispatch. Their
// IUnknown is the served objects' delegating one (server.h).
//
// Routines: persist_stream_init_new, persist_storage_new, persist_property_bag_new,
// view_object_new and their method tables; olesrv_reload_from_stream; view_object_sink.
#pragma once

#include <cstdint>

#include "com/comobject.h"
#include "memory/ws.h"

// Storage modes of OpenStream and CreateStream.
const uint32_t STGM_READ = 0, STGM_WRITE = 1, STGM_SHARE_EXCLUSIVE = 0x10, STGM_CREATE = 0x1000;
// The stream a storage keeps a control in: the served name followed by this.
extern const char16_t PERSIST_STORAGE_SUFFIX[];

ComObject *persist_stream_init_new(Word index);   // "IPERSISTSTREAMINIT"
ComObject *persist_storage_new(Word index);       // "IPERSISTSTORAGE"
ComObject *persist_property_bag_new(Word index);  // "IPERSISTPROPERTYBAG"
ComObject *view_object_new(Word index);           // "IVIEWOBJECT2": aspects, flags, sink

// The advise sink the view object keeps (SetAdvise; null for none): told when the view changes.
ComObject *view_object_sink(ComObject *view);

// The control made again from the loaded namespace in *loaded (a root, released here): a new
// anonymous object of its class under the same parent takes the server record, the interface
// objects and the clients' references of the old one, which is released with its children;
// PreCreate (534) with 3 is raised on it. Without room for the copy, or when no object could
// be made, the old object stays as it was.
void olesrv_reload_from_stream(Word index, Word *loaded);

extern const ComFn PersistStreamInitMethods[9], PersistStorageMethods[10], PersistPropertyBagMethods[7],
    ViewObjectMethods[10];
