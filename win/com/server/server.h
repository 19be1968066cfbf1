// APL objects served as COM classes (OLEServer and ActiveXControl): the server side of an object
// made at its creation (olesrv_create_server: the record, the served name, its GUIDs, the class
// object and inner unknown, the registration with COM under -Embedding), the class object
// ("SCLASSFACTORY2": CreateInstance, LockServer; the embedding's Quorva_DllGetClassObject asks
// slot 0 for it), the instance a client gets by RunMode (the
// object itself, or an anonymous copy of its namespace made into a new object of its class),
// the served interface objects' counting with aggregation, the teardown at the last release,
// the end of a server process whose last client went, revocation when APL destroys the object,
// IProvideClassInfo2 and the type library of an object.
//
// Counts: every interface object starts at 0; whoever hands it out takes the first reference.
// com_server_count (gui/shadow.h) is the live count: every AddRef on a served interface and
// every LockServer(TRUE) raises it. An interface object whose served object is gone (revoked,
// destroyed, torn down) has owner 0: its calls answer CO_E_OBJNOTCONNECTED, and it is freed by
// its own last release.
//
// Routines: olesrv_create_server, olesrv_object_name, olesrv_held_text, olesrv_nested, olesrv_new_guid,
// olesrv_ensure_guids, olesrv_keep_guid,
// olesrv_instance_for_client, olesrv_memory_check,
// olesrv_copy_for_client, olesrv_create_instance, olesrv_query_interface, olesrv_addref,
// olesrv_release, the delegating forms (olesrv_outer_query, olesrv_outer_addref,
// olesrv_outer_release), olesrv_teardown, olesrv_revoke, olesrv_stop_all, olesrv_type_library,
// olesrv_find_dispinterface, olesrv_propsink_point, olesrv_shutdown_test; the class object's and
// IProvideClassInfo2's method tables.
#pragma once

#include <cstddef>
#include <cstdint>

#include "com/comobject.h"
#include "com/server/axinterfaces.h"
#include "com/server/serverrec.h"
#include "memory/ws.h"

const HResult CLASS_E_NOAGGREGATION = (HResult)0x80040110, CLASS_E_CLASSNOTAVAILABLE = (HResult)0x80040111,
              CO_E_OBJNOTCONNECTED = (HResult)0x800401FD, OLESRV_E_UNEXPECTED = (HResult)0x8000FFFF,
              OLESRV_E_INVALIDARG = (HResult)0x80070057;
// RunMode codes.
const int32_t RUNMODE_SINGLEUSE = 0, RUNMODE_MULTIUSE = 1, RUNMODE_MULTISEPARATE = 2, RUNMODE_RUNNING = 123;
// Record flags: the class object is registered with COM, the object is in the running-object table.
const uint32_t OLESRV_REGISTERED = 1, OLESRV_IN_ROT = 2;
const size_t OLESRV_NAME_MAX = 128;

extern const ComGuid IID_IProvideClassInfo, IID_IProvideClassInfo2, IID_IPersist, IID_IPersistStreamInit,
    IID_IPersistStorage, IID_IPersistPropertyBag, IID_IViewObject, IID_IViewObject2;

// Process-wide counts: class objects registered with COM, locks taken through LockServer.
extern int32_t olesrv_registered_count, olesrv_lock_count;
// Set only while a copy for a client is realised: its creation registers nothing.
extern bool olesrv_making_instance;

// The creation's server side; do_register asks for the registration with COM (which still
// needs -Embedding, no instance in making, and an object that is not nested). 1, or 0 when the
// object cannot be served (a served or namespace name over 128 characters, no memory).
int olesrv_create_server(Word index, int do_register);
// The served name: ClassName (at most 255 characters), else the object's namespace name.
size_t olesrv_object_name(Word index, char16_t *out, size_t capacity);
// The text of a held character vector of the object (at most capacity - 1 units and a 0): its
// length, 0 when the slot holds none.
size_t olesrv_held_text(Word index, int slot, char16_t *out, size_t capacity);
// Whether an OLEServer or ActiveXControl is among the object's ancestors.
bool olesrv_nested(Word index);
// A new GUID (UuidCreate), zero when none could be made.
void olesrv_new_guid(ComGuid *g);
// The CLSID from ClassID, else ClassName as a ProgID, else a new one (written back into ClassID
// in braced form); the dispinterface and event IIDs and the type-library GUID from the object's
// held texts, else made, and kept there.
void olesrv_ensure_guids(Word index, ComServerRecord *rec);
// Held slots of the object's GUID texts that are not properties: its dispinterface, its event
// interface and the type library it was last registered under.
const int OLESRV_SLOT_DISP_IID = 52, OLESRV_SLOT_EVENT_IID = 53, OLESRV_SLOT_TYPELIB = 54;
// The GUID's braced text into the held slot (unless it holds it already).
void olesrv_keep_guid(Word index, int slot, const ComGuid &g);
// A copy being realised for a client takes its source's identifiers (its class is the same).
void olesrv_take_source_guids(ComServerRecord *rec);

// The live count as Quorva_DllCanUnloadNow reads it.
inline int32_t olesrv_live_count();

// The instance a client gets from the object's class object, its inner unknown in *inner
// (uncounted); 0 when none can be made.
Word olesrv_instance_for_client(Word index, ComObject **inner, ComObject *outer);
// The IDispatch a namespace hands to COM (the conversions' space_dispatch), counted: an
// OLEServer's or ActiveXControl's served IDispatch once an instance was handed out, else a new instance's
// (apl_instance_dispatch); another GUI object's own; null for a plain namespace.
ComObject *olesrv_space_dispatch(Word *space);
ComObject *apl_instance_dispatch(Word index);
// Room for a copy of the value: 1 when a block of its size was had (kept in reserve until the
// copy is made, in *reserve, a root slot whose old block it replaces), 0 when the size is 0 or
// the workspace is full (nothing signalled).
int olesrv_memory_check(Word value, Word *reserve);
// A MultiUse instance: the object's namespace copied in its parent's space and made into a new
// anonymous object of its class (olesrv_create_instance); 0 on failure, nothing left behind.
Word olesrv_copy_for_client(Word index, ComObject **inner, ComObject *outer);
// The new object for the copy (a namespace) in the right-argument register, of the source's
// class under its parent; its inner unknown in *inner. 0 on failure.
Word olesrv_create_instance(Word source, ComObject **inner, ComObject *outer);

// The interface objects every instance handed out has: IDispatch, the connection-point
// container, the connection point and its enumerator; for an ActiveXControl also IProvideClassInfo2 and property browsing.
void olesrv_fill_interfaces(Word index, ComServerRecord *rec);
// The record's table (its objects cut from the object), the blocks it owns, the container side
// and the record freed; the object's pointer cleared.
void olesrv_free_record(Word index);

// The served interfaces' IUnknown: the non-delegating forms (slot 0's) and the delegating ones
// (every other slot: to the outer unknown of an aggregated instance).
HResult olesrv_query_interface(ComObject *self, const ComGuid *iid, ComObject **out);
uint32_t olesrv_addref(ComObject *self);
uint32_t olesrv_release(ComObject *self);
HResult olesrv_outer_query(ComObject *self, const ComGuid *iid, ComObject **out);
uint32_t olesrv_outer_addref(ComObject *self);
uint32_t olesrv_outer_release(ComObject *self);

// The last client reference went: a copy destroyed, the object's interfaces freed.
void olesrv_teardown(Word index);
// APL destroys the object: its class object revoked, its running-object entry removed, its
// record freed and its interface objects cut from it.
void olesrv_revoke(Word index);
// Every served OLEServer revoked (the workspace's objects all go).
void olesrv_stop_all();
// The live count and the session's input decide whether a server process ends: message 2207
// posted to the main window when it does.
void olesrv_shutdown_test();

// The type library of the first OLEServer or ActiveXControl at or above the object, counted:
// S_OK, else E_NOTIMPL.
HResult olesrv_type_library(Word index, ComObject **out);
// The dispinterface of the GUID in the library (counted): S_OK, else E_NOTIMPL.
HResult olesrv_find_dispinterface(ComObject *lib, const ComGuid &guid, ComObject **out);
// The property-notification connection point of the interface's object, counted: S_OK;
// E_NOINTERFACE with null when it has none.
HResult olesrv_propsink_point(ComObject *self, ComObject **out);

extern const ComFn ServerClassFactoryMethods[5];
extern const ComFn ServerClassInfoMethods[5];
ComObject *olesrv_class_factory_new(Word index);
ComObject *olesrv_class_info_new(Word index);

#include "gui/shadow.h"
inline int32_t olesrv_live_count() { return com_server_count; }
