// OLEClient objects (see oleclient.h): connecting, binding, Browse, teardown, the process's OLE
// initialisation and the shared handle blocks.
//
// The object's IDispatch (or the FDISPATCH wrapper) is also kept, uncounted, in the record's
// interface word, where the conversions and the event layer read it; the interface set owns it.
#include "com/ole/oleclient.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "com/ocx/ocxevents.h"
#include "com/ocx/ocxsite.h"
#include "com/ole/lasterror.h"
#include "com/reglookup.h"
#include "com/server/server.h"
#include "com/tlib/tlib.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/objrefs.h"
#include "host/com/comruntime.h"
#include "host/com/guid.h"
#include "host/com/typelib.h"
#include "ide/sessionwnd.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "dotnet/members.h"
#include "dotnet/netcontrol.h"
#include "names/ns.h"
#include "threads/thread_table.h"
#include "threads/xthread.h"

int ole_initialize_calls;

namespace {

const int OLEC_SLOT_CLASSNAME = 42, OLEC_SLOT_CLASSID = 46, OLEC_SLOT_MONIKER = 64;
// RootTable slots: the lists of handle blocks of subtypes 2 and 3.
const int RT_OLE_SETS = 68, RT_OLE_RECORDS = 69;
const uint64_t OLEC_THREAD_EXTERNAL = 0x100;  // the running APL thread is bound to an external thread
const uint32_t OLEC_AUTHN_LEVEL_NONE = 1, OLEC_IMP_LEVEL_IMPERSONATE = 3, OLEC_EOAC_NONE = 0;

std::u16string olec_held_text(Word index, int slot) {
    char16_t text[1024];
    size_t n = olesrv_held_text(index, slot, text, 1024);
    return std::u16string(text, n);
}

uint8_t *olec_record_bytes(Word index) {
    uint8_t *r = gui_object_find(index);
    if (r && (r[GREC_KIND] == GK_OCXCONTROL || r[GREC_KIND] == GK_VBXCONTROL)) {
        Word owner = gui_ocx_class_or_self(index);
        r = owner && owner != index ? gui_object_find(owner) : nullptr;
    }
    return r && r[GREC_CLASS] == GC_OLECLIENT ? r : nullptr;
}

// The reading flags of the object: names only while LateBind is 1.
int32_t olec_reading_flags(Word index) { return tlib_object_flags(index); }

// An instance of the class: through the external thread the running APL thread is bound to, else
// through the class object here. Failures are recorded as the Root's LastError.
int olec_create_instance(const ComGuid &clsid, ComObject **unknown, ComObject **factory) {
    *unknown = *factory = nullptr;
    Word *thread = thread_running();
    if (thread && ((uint64_t)thread[TR_NO_SWITCH] & OLEC_THREAD_EXTERNAL)) {
        XOpRecord op{};
        ComGuid id = clsid;
        ComObject *slot = nullptr;
        const uint64_t args[2] = {reinterpret_cast<uint64_t>(&id), reinterpret_cast<uint64_t>(&slot)};
        if (!com_op_record(&op, COMOP_CLASS_FACTORY, args, 2) ||
            xthread_post_wait((int32_t)thread_current_tid(), &op) != 0 || !slot)
            return OLE_NO_FACTORY;
        *factory = slot;
    } else {
        HResult hr = CoGetClassObject(&clsid, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, nullptr,
                                      &IID_IClassFactory, factory);
        if (hr != COM_S_OK || !*factory) {
            *factory = nullptr;
            status_hint_set(nullptr);
            ole_record_error(GUI_ROOT, hr, nullptr, 1);
            return OLE_NO_FACTORY;
        }
    }
    HResult hr = com_call<HResult>(*factory, 3, (ComObject *)nullptr, &IID_IUnknown, unknown);
    if (hr != COM_S_OK || !*unknown) {
        com_release(*factory);
        *factory = nullptr;
        *unknown = nullptr;
        ole_record_error(GUI_ROOT, hr == COM_S_OK ? COM_E_FAIL : hr, nullptr, 1);
        return OLE_NO_DISPATCH;
    }
    return 0;
}

// The object's COM object: by moniker, running or new (steps 2 to 4 of creating).
int olec_connect_object(Word index, OleClientRecord *rec, ComObject **unknown, ComObject **factory) {
    *unknown = *factory = nullptr;
    std::u16string moniker = olec_held_text(index, OLEC_SLOT_MONIKER);
    if (!moniker.empty()) {
        ComObject *context = nullptr, *mk = nullptr;
        uint32_t eaten = 0;
        if (CreateBindCtx(0, &context) == COM_S_OK && context &&
            MkParseDisplayName(context, moniker.c_str(), &eaten, &mk) == COM_S_OK && mk)
            BindMoniker(mk, 0, &IID_IUnknown, unknown);
        if (mk) com_release(mk);
        if (context) com_release(context);
        return *unknown ? 0 : OLE_NOT_RUNNING;
    }
    ComGuid clsid{};
    if (int bad = ocx_resolve_clsid(index, &clsid)) return bad;
    uint8_t *r = gui_object_get(index);
    uint32_t mode = (gui_rec_flags(r) & OLE_INSTANCE_MASK) >> OLE_INSTANCE_SHIFT;
    if (mode != OLE_NEW) {
        if (GetActiveObject(&clsid, nullptr, unknown) == COM_S_OK && *unknown) {
            rec->clsid = clsid;
            return 0;
        }
        *unknown = nullptr;
        if (mode == OLE_EXISTING_ONLY) return OLE_NOT_RUNNING;
    }
    if (int bad = olec_create_instance(clsid, unknown, factory)) return bad;
    rec->clsid = clsid;
    return 0;
}

// The library that describes the object (steps 7 to 9): the registered copy of the library its
// type information lies in, else the library registered for its class; null when none.
Word olec_find_library(Word index, const ComGuid &clsid, ComObject *dispatch) {
    uint32_t locale = gui_object_locale(index);
    ComObject *ti = nullptr, *lib = nullptr;
    if (com_call<HResult>(dispatch, 4, 0u, locale, &ti) == COM_S_OK && ti) {
        uint32_t at = 0;
        if (typeinfo_containing_lib(ti, &lib, &at) == COM_S_OK && lib) {
            TLIBATTR *attr = nullptr;
            if (com_call<HResult>(lib, TLS_GETLIBATTR, &attr) == COM_S_OK && attr) {
                ComObject *registered = nullptr;
                HResult hr = LoadRegTypeLib(attr->guid, attr->wMajorVerNum, attr->wMinorVerNum, attr->lcid, &registered);
                com_call<void>(lib, TLS_RELEASETLIBATTR, attr);
                if (hr == COM_S_OK && registered) {
                    com_release(lib);
                    lib = registered;
                }
            }
        } else {
            lib = nullptr;
        }
        ole_record_interface_iid(index, ti);
        com_release(ti);
    }
    static const ComGuid none{};
    if (!lib && !com_guid_equal(clsid, none)) {
        ComGuid libid{};
        int32_t major = 1, minor = 0;
        if (reg_typelib_of(clsid, &libid, &major, &minor) &&
            LoadRegTypeLib(libid, (uint16_t)major, (uint16_t)minor, locale, &lib) != COM_S_OK)
            lib = nullptr;
    }
    if (!lib) return 0;
    gui_set_locale_from_library(index, lib);
    Word record = tlib_library_for(nullptr, lib, olec_reading_flags(index));
    com_release(lib);
    return record;  // held by LibraryList
}

// The site set and the control interface array over the object's IUnknown (step 11).
void olec_make_sites(Word index, OleClientRecord *rec) {
    rec->site = ocx_site_new(index);
    rec->array = rec->interfaces && rec->interfaces->unknown ? ocx_client_array_new(rec->interfaces->unknown) : nullptr;
}

void olec_free_sites(Word index, OleClientRecord *rec) {
    ocx_client_array_free(rec->array);
    rec->array = nullptr;
    ocx_release_events(index);  // the connections the site's sinks hold, the sink list
    ocx_site_free(rec->site);
    rec->site = nullptr;
}

// The IID of the default interface (not a source) of the class's coclass in the library: 1, or 0.
int olec_default_interface(Word library, const ComGuid &clsid, ComGuid *iid) {
    ComObject *tl = tlib_library_typelib(library), *coclass = nullptr;
    if (!tl || typelib_type_info_of_guid(tl, clsid, &coclass) != COM_S_OK || !coclass) return 0;
    int found = 0;
    TYPEATTR *attr = nullptr;
    uint16_t count = typeinfo_type_attr(coclass, &attr) == COM_S_OK && attr && attr->typekind == TKIND_COCLASS ? attr->cImplTypes : 0;
    if (attr) typeinfo_release_type_attr(coclass, attr);
    for (uint32_t i = 0; i < count && !found; i++) {
        int32_t flags = 0;
        HREFTYPE ref = 0;
        ComObject *ti = nullptr;
        if (typeinfo_impl_type_flags(coclass, i, &flags) != COM_S_OK || !(flags & IMPLTYPEFLAG_FDEFAULT) ||
            (flags & IMPLTYPEFLAG_FSOURCE) || typeinfo_ref_of_impl_type(coclass, i, &ref) != COM_S_OK ||
            typeinfo_ref_type_info(coclass, ref, &ti) != COM_S_OK || !ti)
            continue;
        TYPEATTR *a = nullptr;
        if (typeinfo_type_attr(ti, &a) == COM_S_OK && a) {
            *iid = a->guid;
            found = 1;
            typeinfo_release_type_attr(ti, a);
        }
        com_release(ti);
    }
    com_release(coclass);
    return found;
}

void olec_record_free(OleClientRecord *rec) {
    free(rec->buffer);
    free(rec);
}

// ---- Handle blocks ----

int olec_handle_list_slot(Word subtype) { return subtype == OLE_HANDLE_INTERFACES ? RT_OLE_SETS : RT_OLE_RECORDS; }

void olec_handle_unlink(Word *block) {
    Word me = ws_word(block);
    Word *link = &root_slot(olec_handle_list_slot((block[2] >> 4) & 15));
    while (ws_is_block(*link) && *link != me) link = &ws_ptr(*link)[OLEH_NEXT];
    if (*link == me) {
        *link = block[OLEH_NEXT];
        block[OLEH_NEXT] = 0;
    }
}

template <class T> T *olec_shared_of(Word *block, int word) { return reinterpret_cast<T *>(block[word]); }

// The IDispatch word of the OLEClient bound to the space a slot holds (the NDISPATCH wrapper's).
ComObject **olec_dispatch_word(Word *slot) {
    Word index = slot && ws_is_block(*slot) ? ns_object_number(*slot) : 0;
    OleClientRecord *rec = index > GUI_ROOT && gui_object_class(index) == GC_OLECLIENT ? ole_client_record(index) : nullptr;
    return rec && rec->interfaces ? &rec->interfaces->dispatch : nullptr;
}
const bool olec_hooks_set = [] {
    ndispatch_dispatch_word = olec_dispatch_word;
    return true;
}();

}  // namespace

OleClientRecord *ole_client_record(Word index) {
    uint8_t *r = olec_record_bytes(index);
    return r ? reinterpret_cast<OleClientRecord *>(gui_rec_u64(r, GREC_OLE_RECORD)) : nullptr;
}

int ole_client_create(Word index) {
    Word owner = gui_ocx_class_or_self(index);
    if (owner && owner != index) index = owner;
    uint8_t *r = olec_record_bytes(index);
    if (!r) return OLE_NO_CLSID;
    if (ole_client_record(index)) ole_client_destroy(index);
    r = olec_record_bytes(index);
    OleClientRecord *rec = static_cast<OleClientRecord *>(calloc(1, sizeof(OleClientRecord)));
    if (!rec) return OLE_NO_DISPATCH;
    rec->count = 1;
    gui_rec_set_u64(r, GREC_OLE_RECORD, reinterpret_cast<uint64_t>(rec));
    if (!gui_rec_u32(r, GREC_OLE_LOCALE)) gui_rec_set_u32(r, GREC_OLE_LOCALE, OLE_LOCALE_DEFAULT);
    ComObject *unknown = nullptr, *factory = nullptr;
    if (int bad = olec_connect_object(index, rec, &unknown, &factory)) {
        ole_client_destroy(index);
        return bad;
    }
    status_hint_set(nullptr);
    OleInterfaceSet *set = static_cast<OleInterfaceSet *>(calloc(1, sizeof(OleInterfaceSet)));
    if (!set) {
        com_release(unknown);
        if (factory) com_release(factory);
        ole_client_destroy(index);
        return OLE_NO_DISPATCH;
    }
    set->unknown = unknown;
    set->factory = factory;
    rec->interfaces = set;
    if (com_query(unknown, &IID_IDispatch, &set->dispatch) != COM_S_OK || !set->dispatch) {
        set->dispatch = com_new_fdispatch((int32_t)index);
        if (set->dispatch) {
            com_add_ref(unknown);
            com_fdispatch_wrapped(set->dispatch) = unknown;
            com_add_ref(set->dispatch);
        }
    }
    if (!set->dispatch) {
        ole_client_destroy(index);
        return OLE_NO_DISPATCH;
    }
    gui_rec_set_u64(olec_record_bytes(index), GREC_COM_POINTER, reinterpret_cast<uint64_t>(set->dispatch));
    ComGuid clsid = rec->clsid;
    ocx_classid_parse(index, &clsid);
    Word library = olec_find_library(index, clsid, set->dispatch);
    // Names bound to the members of an earlier connection (a loaded or copied object's) bind
    // again on first use.
    ole_clear_members(index);
    ole_bind_library(index, library);
    olec_make_sites(index, rec);
    // The handle block: a share of a record of the object's form, and the object's index.
    OleClientRecord *shared = static_cast<OleClientRecord *>(calloc(1, sizeof(OleClientRecord)));
    if (shared) {
        shared->count = 1;
        shared->clsid = rec->clsid;
        if (Word handle = ole_handle_new(OLE_HANDLE_RECORD, shared, index)) gui_held_set(index, OLE_SLOT_HANDLE, handle);
    }
    // A client made again (after a load) keeps the events bound to the one saved: binding them
    // connected that one, and no binding comes to connect this one.
    Word *b = gui_object_block(index);
    if (b && ws_is_block(b[GOB_BINDINGS])) ocx_connect_events(index);
    return 0;
}

void ole_client_destroy(Word index) {
    Word owner = gui_ocx_class_or_self(index);
    if (owner && owner != index) index = owner;
    if (!olec_record_bytes(index)) return;
    if (gui_held_value(index, OLE_SLOT_HANDLE)) gui_held_set(index, OLE_SLOT_HANDLE, 0);
    OleClientRecord *rec = ole_client_record(index);
    if (!rec) {
        ocx_release_events(index);
        return;
    }
    olec_free_sites(index, rec);
    ole_release_interface_set(rec->interfaces);
    rec->interfaces = nullptr;
    if (uint8_t *r = olec_record_bytes(index)) {
        gui_rec_set_u64(r, GREC_OLE_RECORD, 0);
        gui_rec_set_u64(r, GREC_COM_POINTER, 0);
    }
    olec_record_free(rec);
}

void ole_record_interface_iid(Word index, ComObject *typeinfo) {
    TYPEATTR *attr = nullptr;
    if (!typeinfo || typeinfo_type_attr(typeinfo, &attr) != COM_S_OK || !attr) return;
    ComGuid iid = attr->guid;
    typeinfo_release_type_attr(typeinfo, attr);
    char16_t text[GUID_TEXT_UNITS];
    StringFromGUID2(iid, text, GUID_TEXT_UNITS);
    gui_held_set(index, OLE_SLOT_IID, ws_word(pk_vector_from_wstr(text)));
}

void ole_bind_library(Word index, Word library) {
    Word *b = tlib_object_block(index);
    if (!b) return;
    word_slot_release(&b[14]);
    LocalRoot lib;
    roots_link(&lib, ws_counted(library ? library : tlib_generated_library()));
    bool generated = !library;
    b = tlib_object_block(index);
    b[14] = ws_counted(lib.value);
    ComGuid iid{};
    std::u16string text = olec_held_text(index, OLE_SLOT_IID);
    if (text.empty() || CLSIDFromString(text.c_str(), &iid) != COM_S_OK) iid = ComGuid{};
    word_slot_release(&tlib_object_block(index)[15]);
    Word iface = tlib_find_interface(lib.value, iid, 1, olec_reading_flags(index));
    // An object that named no interface of its own, whose class's registered library describes
    // the class, is bound to the class's default dispatch interface.
    OleClientRecord *rec = ole_client_record(index);
    static const ComGuid none{};
    if (!iface && !generated && text.empty() && rec && !com_guid_equal(rec->clsid, none) &&
        olec_default_interface(lib.value, rec->clsid, &iid)) {
        char16_t found[GUID_TEXT_UNITS];
        StringFromGUID2(iid, found, GUID_TEXT_UNITS);
        gui_held_set(index, OLE_SLOT_IID, ws_word(pk_vector_from_wstr(found)));
        iface = tlib_find_interface(lib.value, iid, 1, olec_reading_flags(index));
    }
    if (!iface && generated) iface = tlib_add_iid_interface(&lib.value, iid);
    if (iface) {
        b = tlib_object_block(index);
        b[15] = ws_counted(iface);
        char16_t name[256];
        if (tlib_name16(tlib_slot(iface, IF_NAME), name, 256) > 0)
            gui_held_set(index, OLEC_SLOT_CLASSNAME, ws_word(pk_vector_from_wstr(name)));
    }
    roots_unlink(&lib);
    slot_release(&lib.value);
}

int ole_browse(Word index, const char16_t *class_text, const char16_t *file, int rebind) {
    ComGuid guid{};
    bool have_class = class_text && *class_text;
    if (have_class) {
        if (class_text[0] == u'{') {
            if (CLSIDFromString(class_text, &guid) != COM_S_OK) return 0;
        } else if (!reg_iid_by_name(class_text, &guid)) {
            return 0;
        }
    }
    ComObject *lib = nullptr;
    Word library = 0;
    LocalRoot held;
    roots_link(&held, 0);
    if (file && *file) {
        if (LoadTypeLib(file, &lib) != COM_S_OK || !lib) {
            roots_unlink(&held);
            return 0;
        }
        held.value = ws_counted(tlib_library_for(nullptr, lib, 0));
    }
    if (rebind) {
        ole_clear_members(index);
        if (have_class) {
            char16_t text[GUID_TEXT_UNITS];
            StringFromGUID2(guid, text, GUID_TEXT_UNITS);
            gui_held_set(index, OLE_SLOT_IID, ws_word(pk_vector_from_wstr(text)));
            if (!lib) {
                ComGuid libid{};
                int32_t major = 1, minor = 0;
                if (reg_typelib_of(guid, &libid, &major, &minor) &&
                    LoadRegTypeLib(libid, (uint16_t)major, (uint16_t)minor, gui_object_locale(index), &lib) == COM_S_OK && lib)
                    held.value = ws_counted(tlib_library_for(nullptr, lib, 0));
                else
                    lib = nullptr;
            }
        }
        library = held.value;
        ole_bind_library(index, library);
        ocx_connect_events(index);
    }
    int loaded = lib != nullptr;
    if (lib) com_release(lib);
    roots_unlink(&held);
    slot_release(&held.value);
    return loaded;
}

void ole_clear_members(Word index) {
    Word *b = gui_object_block(index);
    Word *space = b && ws_is_block(b[GOB_SPACE]) ? ns_space_of(b[GOB_SPACE]) : nullptr;
    if (!space) return;
    SpaceSave saved;
    ns_save_space(&saved);
    ns_set_current(ws_word(space));
    drop_external_bindings();
    ns_restore_saved(&saved);
}

void ole_client_sites_of_dispatch(Word index, OleClientRecord *rec) {
    rec->site = ocx_site_new(index);
    rec->array = nullptr;
    if (ComObject *dispatch = gui_object_dispatch(index)) {
        ComObject *unknown = nullptr;
        if (com_query(dispatch, &IID_IUnknown, &unknown) == COM_S_OK && unknown) {
            rec->array = ocx_client_array_new(unknown);
            com_release(unknown);
        }
    }
}

void ole_client_copy_sites(Word index) {
    OleClientRecord *rec = ole_client_record(index);
    if (!rec) return;
    // The sets made for the old index belong to it: the new index gets its own.
    ole_client_sites_of_dispatch(index, rec);
    if (Word handle = gui_held_value(index, OLE_SLOT_HANDLE)) ws_ptr(handle)[OLEH_OBJECT] = (Word)index;
}

void ole_release_interface_set(OleInterfaceSet *set) {
    if (!set) return;
    ComObject *all[] = {set->unknown, set->factory, set->unused, set->dispatch, set->unused2};
    for (ComObject *o : all)
        if (o) com_release(o);
    free(set);
}

bool ole_wants_initialize(const char16_t *command_line, const char16_t *setting) {
    if (command_line && std::u16string_view(command_line).find(u"--type=") != std::u16string_view::npos) return false;
    if (!setting || !*setting) return true;
    long long n = 0;
    for (const char16_t *p = setting; *p; p++) {
        if (*p < u'0' || *p > u'9') return true;  // not a decimal number
        n = n * 10 + (*p - u'0');
        if (n > 1000000000) break;
    }
    return n == 0;
}

int ole_initialize() {
    ole_initialize_calls++;
    OleInitialize(nullptr);
    // No served object is reached from another process here, so the open authentication level
    // the call asks for opens nothing.
    CoInitializeSecurity(nullptr, -1, nullptr, nullptr, OLEC_AUTHN_LEVEL_NONE, OLEC_IMP_LEVEL_IMPERSONATE,
                         nullptr, OLEC_EOAC_NONE, nullptr);
    return 1;
}

// ---- Handle blocks ----

Word ole_handle_new(Word subtype, void *p, Word object) {
    void *shared = nullptr;
    if (subtype == OLE_HANDLE_INTERFACES) {
        OleSharedSet *s = static_cast<OleSharedSet *>(calloc(1, sizeof(OleSharedSet)));
        if (s) s->count = 1, s->set = static_cast<OleInterfaceSet *>(p);
        shared = s;
    } else {
        OleSharedRecord *s = static_cast<OleSharedRecord *>(calloc(1, sizeof(OleSharedRecord)));
        if (s) s->count = 1, s->record = static_cast<OleClientRecord *>(p);
        shared = s;
    }
    if (!shared) return 0;
    OleSharedBuffer *buffer = nullptr;
    if (subtype == OLE_HANDLE_RECORD && !(buffer = static_cast<OleSharedBuffer *>(calloc(1, sizeof(OleSharedBuffer))))) {
        free(shared);
        return 0;
    }
    if (buffer) buffer->count = 1;
    Word *block = ws_alloc_words(OLEH_WORDS);
    block[1] = 2;  // the list's reference and the caller's
    block[2] = BK_EXTOBJ | subtype << 4;
    block[OLEH_NEXT] = root_slot(olec_handle_list_slot(subtype));
    block[OLEH_RECORD] = 0;
    block[OLEH_BUFFER] = 0;
    if (subtype == OLE_HANDLE_RECORD) {
        block[OLEH_RECORD] = reinterpret_cast<Word>(shared);
        block[OLEH_BUFFER] = reinterpret_cast<Word>(buffer);
        block[OLEH_OBJECT] = object;
    } else {
        block[OLEH_SET] = reinterpret_cast<Word>(shared);
    }
    root_slot(olec_handle_list_slot(subtype)) = ws_word(block);
    return ws_word(block);
}

bool ole_handle_kind(const Word *block) {
    Word subtype = (block[2] >> 4) & 15;
    return subtype == OLE_HANDLE_INTERFACES || subtype == OLE_HANDLE_RECORD;
}

int ole_handle_release_interfaces(Word *block) {
    if ((uint64_t)block[1] > 1) return 1;
    if (OleSharedSet *s = olec_shared_of<OleSharedSet>(block, OLEH_SET); s && --s->count <= 0) {
        ole_release_interface_set(s->set);
        free(s);
    }
    block[OLEH_SET] = 0;
    olec_handle_unlink(block);
    block[1] = 0;
    return 0;
}

int ole_handle_release_record(Word *block) {
    if ((uint64_t)block[1] > 1) return 1;
    if (OleSharedRecord *s = olec_shared_of<OleSharedRecord>(block, OLEH_RECORD); s && --s->count <= 0) {
        ole_shared_record_free(s->record);
        free(s);
    }
    if (OleSharedBuffer *s = olec_shared_of<OleSharedBuffer>(block, OLEH_BUFFER); s && --s->count <= 0) {
        free(s->buffer);
        free(s);
    }
    block[OLEH_RECORD] = block[OLEH_BUFFER] = 0;
    olec_handle_unlink(block);
    block[1] = 0;
    return 0;
}

void ole_shared_record_free(OleClientRecord *record) {
    if (record) olec_record_free(record);
}

int ole_handle_release(Word *block) {
    return ((block[2] >> 4) & 15) == OLE_HANDLE_INTERFACES ? ole_handle_release_interfaces(block)
                                                           : ole_handle_release_record(block);
}

void ole_handles_forget() {
    for (int slot : {RT_OLE_SETS, RT_OLE_RECORDS})
        for (Word v = root_slot(slot); ws_is_block(v); v = ws_ptr(v)[OLEH_NEXT])
            for (int w : {OLEH_RECORD, OLEH_BUFFER, OLEH_SET}) ws_ptr(v)[w] = 0;
}
