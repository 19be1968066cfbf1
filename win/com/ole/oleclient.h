// OLEClient objects: a GUI object whose namespace stands for one COM automation object. Creation
// connects it to the object named by its ClassID, ClassName or Moniker (in its InstanceMode),
// binds it to the interface of a type-library record that describes the object, and makes the
// site and interface array its events go through; teardown releases all of it. Also the OLE
// initialisation of the process, Browse, and the release handlers of the workspace blocks that
// share an object's interfaces.
//
// Routines: OleClientRecord, OleInterfaceSet, ole_client_record; ole_client_create,
// ole_client_destroy, ole_record_interface_iid, ole_bind_library, ole_browse, ole_clear_members,
// ole_client_sites_of_dispatch, ole_client_copy_sites,
// ole_release_interface_set, ole_initialize; the handle blocks
// (ole_handle_new, ole_handle_kind, ole_handle_release_interfaces, ole_handle_release_record,
// ole_shared_record_free, ole_handle_release). Interpreter thread only.
#pragma once

#include <cstdint>

#include "com/comobject.h"
#include "memory/ws.h"

// The five interfaces of an object, each counted by the set.
struct OleInterfaceSet {
    ComObject *unknown;
    ComObject *factory;   // the class object it was made by, when it was made through one
    ComObject *unused;
    ComObject *dispatch;  // every call goes through it: the object's IDispatch or an FDISPATCH wrapper
    ComObject *unused2;
};

struct ComSite;
struct OleClientRecord {
    OleInterfaceSet *interfaces;
    uint64_t with_space;  // 1: an object made for a result, which goes when its namespace goes
    void *sinks;          // the event layer keeps the sink list of the object itself (ocxevents.h)
    ComGuid clsid;        // zero for an object bound through a moniker
    int32_t count;        // 1 at creation
    void *buffer;         // owned by the record
    uint64_t unused2;
    ComSite *site;        // made after binding
    ComObject **array;    // the control interface array (OCX_ARRAY_SLOTS), made after binding
    uint64_t unused3;
};

// Creation failures (the diagnostic rows of their messages).
enum : int {
    OLE_BAD_CLSID = 414, OLE_NO_CLSID = 415, OLE_NO_FACTORY = 416, OLE_NOT_RUNNING = 418, OLE_NO_DISPATCH = 419,
};
// InstanceMode in flag bits 2-3 of the object's record.
enum : uint32_t { OLE_EXISTING_FIRST = 0, OLE_EXISTING_ONLY = 1, OLE_NEW = 2 };
const uint32_t OLE_INSTANCE_MASK = 0xC, OLE_INSTANCE_SHIFT = 2;
// Bytes of an OLEClient's record: its locale (LCID) and its OleClientRecord.
const int GREC_OLE_LOCALE = 11 + 12, GREC_OLE_RECORD = 11 + 16;
const uint32_t OLE_LOCALE_DEFAULT = 2048;  // LOCALE_SYSTEM_DEFAULT
// Held slots of an OLEClient: its handle block (subtype 3) and the IID text of its interface.
const int OLE_SLOT_HANDLE = 55, OLE_SLOT_IID = 52;

// The record of an OLEClient (or of the OLEClient an OCXControl refers to), null when none.
OleClientRecord *ole_client_record(Word index);

// Connects the object: 0, or one of the failures above (nothing raised).
int ole_client_create(Word index);
void ole_client_destroy(Word index);
void ole_record_interface_iid(Word index, ComObject *typeinfo);
// Binds the object to the interface of its IID text in the library (the generated-types library
// when null); the object's ClassName becomes the interface's name.
void ole_bind_library(Word index, Word library);
// Browse: class text a "{CLSID}" or an interface name, file a type-library file (either may be
// empty); rebind for an OLEClient. 1 when a library was loaded.
int ole_browse(Word index, const char16_t *class_text, const char16_t *file, int rebind);
void ole_clear_members(Word index);
// A new site set and control interface array for the object, over its dispatch's IUnknown.
void ole_client_sites_of_dispatch(Word index, OleClientRecord *rec);
void ole_client_copy_sites(Word index);
void ole_release_interface_set(OleInterfaceSet *set);
int ole_initialize();
// Whether start-up initialises OLE: not with "--type=" on the command line, nor with a non-zero
// NOOLEINITIALIZE setting (the setting's text is given, null when absent).
bool ole_wants_initialize(const char16_t *command_line, const char16_t *setting);
// How often ole_initialize made its calls (for tests).
extern int ole_initialize_calls;

// ---- Handle blocks: external-object blocks shared by workspace copies ----

// Subtype 2 {count, set} and subtype 3 {count, record} with a shared buffer {count, buffer}.
struct OleSharedSet {
    int32_t count;
    OleInterfaceSet *set;
};
struct OleSharedRecord {
    int32_t count;
    OleClientRecord *record;
};
struct OleSharedBuffer {
    int32_t count;
    void *buffer;
};
const Word OLE_HANDLE_INTERFACES = 2, OLE_HANDLE_RECORD = 3;
// Words of a handle block.
// Subtype 3: the shared record, the shared buffer, the object's index; subtype 2: the shared set
// (its words 4 and 5 are workspace references, none used).
const int OLEH_NEXT = 3, OLEH_RECORD = 4, OLEH_BUFFER = 5, OLEH_OBJECT = 6, OLEH_SET = 6, OLEH_WORDS = 7;
// A new handle block of the subtype over a fresh shared record (count 1) holding p, linked on
// its subtype's list (the list holds one reference, the caller gets another); 0 when short.
Word ole_handle_new(Word subtype, void *p, Word object);
// Whether an external-object block is one of the two kinds of OLE handle.
bool ole_handle_kind(const Word *block);
int ole_handle_release_interfaces(Word *block);
int ole_handle_release_record(Word *block);
void ole_shared_record_free(OleClientRecord *record);
// The external-object release routine's entry for both subtypes.
int ole_handle_release(Word *block);
// A loaded workspace's handles name records of another session: their pointers are forgotten.
void ole_handles_forget();
