// APL objects served as COM classes: records, class objects, instances, counting, teardown and
// the end of a server process (see server.h).
#include "com/server/server.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "app.h"
#include "cmdline.h"
#include "core/parseint.h"
#include "com/ocx/dualsink.h"
#include "com/server/ambient.h"
#include "com/server/axcontrol.h"
#include "com/server/axinterfaces.h"
#include "com/server/enumerators.h"
#include "com/server/servercall.h"
#include "com/reglookup.h"
#include "com/sitemethods.h"
#include "com/vconv.h"
#include "editor/status.h"
#include "err.h"
#include "gui/events/deferred.h"
#include "gui/events/forms.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/shadow.h"
#include "host/com/comruntime.h"
#include "host/com/guid.h"
#include "host/com/typelib.h"
#include "host/window/user.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/walks/valsize.h"
#include "names/ns.h"
#include "names/nsfns.h"
#include "names/symtab.h"
#include "session/pump.h"
#include "session/streams.h"
#include "wsimage/copy.h"

#define QV_OLE_IID(d1) {d1, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}}
const ComGuid IID_IPersist = QV_OLE_IID(0x0000010C), IID_IPersistStorage = QV_OLE_IID(0x0000010A),
              IID_IViewObject = QV_OLE_IID(0x0000010D), IID_IViewObject2 = QV_OLE_IID(0x00000127);
#undef QV_OLE_IID
extern const ComGuid IID_IDataObject;  // host/com/dragdrop.cpp's
const ComGuid IID_IPersistStreamInit = {0x7FD52380, 0x4E07, 0x101B, {0xAE, 0x2D, 0x08, 0x00, 0x2B, 0x2E, 0xC7, 0x13}};
const ComGuid IID_IPersistPropertyBag = {0x37D84F60, 0x42CB, 0x11CE, {0x81, 0x35, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}};
const ComGuid IID_IProvideClassInfo = {0xB196B283, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
const ComGuid IID_IProvideClassInfo2 = {0xA6BC3AC0, 0xDBAA, 0x11CE, {0x9D, 0xE3, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}};

int32_t olesrv_registered_count, olesrv_lock_count;
bool olesrv_making_instance;

namespace {
Word olesrv_instance_source;  // the object whose copy is being realised
}

namespace {

const int SLOT_CLASSNAME = 42, SLOT_CLASSID = 46;
const uint32_t OLESRV_SHOW_SESSION = 0x800, OLESRV_BOUND_QUIET = 8;  // flag bit 11; BoundFlags bit 3
const uint32_t GUIDKIND_DEFAULT_SOURCE_DISP_IID = 1;

ComServerRecord *olesrv_record_of(ComObject *self) {
    return self->owner > 0 ? gui_server_record((Word)self->owner) : nullptr;
}

bool olesrv_is_served_class(int cls) { return cls == GC_OLESERVER || cls == GC_ACTIVEXCONTROL; }

// An OLEServer runs while clients hold it (the reference a registration gave COM is none of a
// client's): running, it outlives its name.
bool olesrv_update_running(Word index, ComServerRecord *rec) {
    bool running = rec && rec->refs > ((rec->flags & OLESRV_REGISTERED) ? 1 : 0);
    if (gui_object_class(index) == GC_OLESERVER) gui_set_server_running(index, running);
    return running;
}

// Whether the object's namespace still has its name.
bool olesrv_named(Word index) {
    Word *b = gui_object_block(index);
    Word *sym = b ? gui_object_symbol(b, 0) : nullptr;
    return sym && ns_space_of(sym[SYM_VALUE]) == ns_space_of(b[GOB_SPACE]);
}

// The registration flag of a RunMode.
uint32_t olesrv_regcls(int32_t mode) {
    return mode == RUNMODE_SINGLEUSE ? REGCLS_SINGLEUSE : mode == RUNMODE_MULTISEPARATE ? REGCLS_MULTI_SEPARATE
                                                                                          : REGCLS_MULTIPLEUSE;
}

// Frees an interface object the table no longer holds, or leaves it to its holders' last
// release, cut from its object.
void olesrv_detach(ComObject *o) {
    o->owner = 0;
    if (o->count > 0) return;
    if (o->final_release) o->final_release(o);
    com_object_free(o);
}

// Frees the interface table: every object of slots 0-17 cut from the object, the type library
// released once the program's main entry has started (before, the runtime may hold it no more).
void olesrv_free_table(ComServerRecord *rec) {
    ComObject **t = rec->interfaces;
    if (!t) return;
    rec->interfaces = nullptr;
    for (int s = 0; s < SERVED_SLOTS; s++) {
        ComObject *o = t[s];
        t[s] = nullptr;
        if (!o) continue;
        if (s == SERVED_TYPELIB || s == SERVED_KEPT_ALIVE) {
            com_release(o);
            continue;
        }
        if (s == SERVED_OLEOBJECT) ole_object_cleanup(o);
        olesrv_detach(o);
    }
    free(t);
}

}  // namespace

// The text of a held character vector (at most capacity - 1 units and a 0); its length, 0
// when the slot holds none.
size_t olesrv_held_text(Word index, int slot, char16_t *out, size_t capacity) {
    Word v = gui_held_value(index, slot);
    out[0] = 0;
    if (!ws_is_block(v) || !ws_is_char_type(ws_elem_type(ws_ptr(v))) || ws_array_count(ws_ptr(v)) == 0) return 0;
    char32_t text[256];
    int64_t n = pk_chars_to_str32(ws_ptr(v), text, 255);
    size_t k = 0;
    for (int64_t i = 0; i < n && k + 1 < capacity; i++) out[k++] = (char16_t)text[i];
    out[k] = 0;
    return k;
}

void olesrv_new_guid(ComGuid *g) {
    if (UuidCreate(g) != COM_S_OK) memset(g, 0, sizeof *g);
}

bool olesrv_nested(Word index) {
    for (Word p = gui_parent_index(index); p > GUI_ROOT && gui_object_find(p); p = gui_parent_index(p))
        if (olesrv_is_served_class(gui_object_class(p))) return true;
    return false;
}


void olesrv_free_record(Word index) {
    ComServerRecord *rec = gui_server_record(index);
    if (!rec) return;
    gui_set_server_record(index, nullptr);
    olesrv_free_table(rec);
    for (int i = 0; rec->site && i < AXC_SITE_SLOTS; i++)
        if (rec->site[i] && err_main_started) com_release(rec->site[i]);
    free(rec->site);
    free(rec->host_app);
    free(rec->host_doc);
    free(rec->served_name);
    axc_ambient_free(rec);
    for (void *b = rec->owned; b;) {
        void *next = *static_cast<void **>(b);
        free(b);
        b = next;
    }
    free(rec);
}

namespace {

// ---- The class object ----

HResult olesrv_create_instance_method(ComObject *self, ComObject *outer, const ComGuid *iid, ComObject **out) {
    if (!out) return COM_E_POINTER;
    *out = nullptr;
    if (!iid) return OLESRV_E_INVALIDARG;
    if (outer && !com_guid_equal(*iid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;
    if (self->owner <= 0 || !gui_server_record((Word)self->owner)) return CO_E_OBJNOTCONNECTED;
    ComObject *inner = nullptr;
    if (!olesrv_instance_for_client((Word)self->owner, &inner, outer) || !inner) return OLESRV_E_UNEXPECTED;
    return com_query(inner, iid, out);
}

HResult olesrv_lock_server(ComObject *, int32_t lock) {
    int32_t step = lock ? 1 : -1;
    olesrv_lock_count += step;
    com_server_count += step;
    return COM_S_OK;
}

// ---- IProvideClassInfo2 ----

HResult olesrv_get_class_info(ComObject *self, ComObject **out) {
    if (!out) return COM_E_POINTER;
    *out = nullptr;
    ComServerRecord *rec = olesrv_record_of(self);
    if (!rec) return CO_E_OBJNOTCONNECTED;
    ComObject *lib = nullptr;
    if (olesrv_type_library((Word)self->owner, &lib) != COM_S_OK || !lib) return COM_E_FAIL;
    HResult hr = typelib_type_info_of_guid(lib, rec->clsid, out);
    com_release(lib);
    return hr;
}

HResult olesrv_get_guid(ComObject *self, uint32_t kind, ComGuid *out) {
    if (!out) return COM_E_POINTER;
    if (kind != GUIDKIND_DEFAULT_SOURCE_DISP_IID) return OLESRV_E_INVALIDARG;
    ComServerRecord *rec = olesrv_record_of(self);
    if (!rec) return CO_E_OBJNOTCONNECTED;
    *out = rec->event_iid;
    return COM_S_OK;
}

int olesrv_revoke_one(Word index, void *) {
    if (gui_object_class(index) == GC_OLESERVER) olesrv_revoke(index);
    return 1;
}

// Copies the source's record bytes after the head's kind and class (its flags and geometry),
// its held property values, its event bindings and its identifiers into the new object.
void olesrv_copy_description(Word source, Word index) {
    uint8_t *from = gui_object_find(source), *to = gui_object_find(index);
    if (!from || !to) return;
    Word *fb = gui_object_block(source), *tb = gui_object_block(index);
    size_t bytes = (size_t)(ws_block_words(tb) - GOB_PREV - tb[GOB_SLOTS]) * 8;
    size_t from_bytes = (size_t)(ws_block_words(fb) - GOB_PREV - fb[GOB_SLOTS]) * 8;
    if (from_bytes < bytes) bytes = from_bytes;
    memcpy(to + GREC_FLAGS, from + GREC_FLAGS, (size_t)(GREC_INDEX - GREC_FLAGS));
    if (bytes > (size_t)GREC_HEAD) memcpy(to + GREC_HEAD, from + GREC_HEAD, bytes - GREC_HEAD);
    if (to[GREC_KIND] == GK_WINDOW) gui_rec_set_u64(to, GREC_HWND, 0);
    gui_set_server_record(index, nullptr);
    for (int s = 0; s < GUI_STAGE_SLOTS; s++)
        if (Word v = gui_held_value(source, s)) gui_held_set(index, s, ws_counted(v));
    gui_event_copy_bindings(source, index);
}

}  // namespace

const ComFn ServerClassFactoryMethods[5] = {
    com_fn(olesrv_outer_query), com_fn(olesrv_outer_addref), com_fn(olesrv_outer_release),
    com_fn(olesrv_create_instance_method), com_fn(olesrv_lock_server),
};
const ComFn ServerClassInfoMethods[5] = {
    com_fn(olesrv_outer_query), com_fn(olesrv_outer_addref), com_fn(olesrv_outer_release),
    com_fn(olesrv_get_class_info), com_fn(olesrv_get_guid),
};

ComObject *olesrv_class_factory_new(Word index) {
    return com_object_new("SCLASSFACTORY2", ServerClassFactoryMethods, (int32_t)index, 0);
}
ComObject *olesrv_class_info_new(Word index) {
    return com_object_new("IPROVIDECLASSINFO2", ServerClassInfoMethods, (int32_t)index, 0);
}

size_t olesrv_object_name(Word index, char16_t *out, size_t capacity) {
    if (size_t n = olesrv_held_text(index, SLOT_CLASSNAME, out, capacity)) return n;
    // A copy being made for a client has no name of its own: it is served under its source's.
    if (size_t n = gui_object_name(index, out, capacity)) return n;
    // A copy made earlier keeps its source's.
    if (ComServerRecord *rec = gui_server_record(index); rec && rec->served_name) {
        size_t n = 0;
        while (rec->served_name[n] && n + 1 < capacity) out[n] = rec->served_name[n], n++;
        if (capacity) out[n] = 0;
        return n;
    }
    if (!olesrv_making_instance) return 0;
    return olesrv_instance_source && olesrv_instance_source != index
               ? olesrv_object_name(olesrv_instance_source, out, capacity) : 0;
}

void olesrv_ensure_guids(Word index, ComServerRecord *rec) {
    char16_t text[300];
    ComGuid g{};
    if (olesrv_block_class_id(gui_object_block(index), &g)) {
        rec->clsid = g;
    } else {
        olesrv_held_text(index, SLOT_CLASSNAME, text, 256);
        if (!text[0] || reg_clsid_by_progid(text, &g) != COM_S_OK) olesrv_new_guid(&g);
        rec->clsid = g;
        char16_t braced[GUID_TEXT_UNITS];
        StringFromGUID2(g, braced, GUID_TEXT_UNITS);
        gui_held_set(index, SLOT_CLASSID, ws_word(pk_vector_from_wstr(braced)));
    }
    // The dispinterface, event interface and type-library GUIDs are kept in the object, so that
    // a saved server is the same class with the same interfaces when it is loaded again.
    static const ComGuid zero{};
    const std::pair<ComGuid *, int> kept[] = {
        {&rec->dispinterface, OLESRV_SLOT_DISP_IID}, {&rec->event_iid, OLESRV_SLOT_EVENT_IID},
        {&rec->typelib, OLESRV_SLOT_TYPELIB}};
    for (auto [made, slot] : kept) {
        if (com_guid_equal(*made, zero) && olesrv_held_text(index, slot, text, 64))
            CLSIDFromString(text, made);
        if (com_guid_equal(*made, zero)) olesrv_new_guid(made);
        olesrv_keep_guid(index, slot, *made);
    }
}

void olesrv_keep_guid(Word index, int slot, const ComGuid &g) {
    char16_t braced[GUID_TEXT_UNITS], had[64];
    StringFromGUID2(g, braced, GUID_TEXT_UNITS);
    if (olesrv_held_text(index, slot, had, 64) && std::u16string(had) == braced) return;
    gui_held_set(index, slot, ws_word(pk_vector_from_wstr(braced)));
}

void olesrv_take_source_guids(ComServerRecord *rec) {
    ComServerRecord *from = olesrv_making_instance && olesrv_instance_source ? gui_server_record(olesrv_instance_source) : nullptr;
    if (!from) return;
    rec->clsid = from->clsid;
    rec->dispinterface = from->dispinterface;
    rec->event_iid = from->event_iid;
    rec->typelib = from->typelib;
}

int olesrv_create_server(Word index, int do_register) {
    if (ComServerRecord *had = gui_server_record(index)) {  // made again: the record stays
        olesrv_update_running(index, had);
        return 1;
    }
    char16_t name[300];
    size_t length = olesrv_object_name(index, name, 300);
    if (length > OLESRV_NAME_MAX) return 0;
    if (Word *naming = ns_naming_symbol(gui_object_block(index)[GOB_SPACE]))
        if (sym_name_u16(naming).size() > OLESRV_NAME_MAX) return 0;
    ComServerRecord *rec = (ComServerRecord *)calloc(1, sizeof(ComServerRecord));
    ComObject **table = (ComObject **)calloc(SERVED_SLOTS, sizeof(ComObject *));
    if (!rec || !table) {
        free(rec);
        free(table);
        return 0;
    }
    rec->interfaces = table;
    rec->run_mode = gui_staging.cls == GC_OLESERVER ? gui_staging.run_mode : RUNMODE_MULTIUSE;
    if (rec->run_mode != RUNMODE_SINGLEUSE && rec->run_mode != RUNMODE_MULTISEPARATE && rec->run_mode != RUNMODE_RUNNING)
        rec->run_mode = RUNMODE_MULTIUSE;
    gui_set_server_record(index, rec);
    olesrv_take_source_guids(rec);
    olesrv_ensure_guids(index, rec);
    table[SERVED_CLASSFACTORY] = olesrv_class_factory_new(index);
    table[SERVED_UNKNOWN] = com_server_unknown_new((int32_t)index);
    bool nested = olesrv_nested(index);
    if (nested) rec->run_mode = RUNMODE_MULTIUSE;
    if (switch_embedding && do_register && !olesrv_making_instance && !nested && table[SERVED_UNKNOWN]) {
        if (CoRegisterClassObject(&rec->clsid, table[SERVED_UNKNOWN], CLSCTX_LOCAL_SERVER, olesrv_regcls(rec->run_mode),
                                  &rec->class_cookie) == COM_S_OK) {
            rec->flags |= OLESRV_REGISTERED;
            olesrv_registered_count++;
            olesrv_update_running(index, rec);
        }
        if (rec->run_mode == RUNMODE_RUNNING &&
            RegisterActiveObject(table[SERVED_UNKNOWN], &rec->clsid, ACTIVEOBJECT_WEAK, &rec->rot_cookie) == COM_S_OK)
            rec->flags |= OLESRV_IN_ROT;
    }
    return 1;
}

Word olesrv_instance_for_client(Word index, ComObject **inner, ComObject *outer) {
    *inner = nullptr;
    ComServerRecord *rec = gui_server_record(index);
    if (!rec || !rec->interfaces) return 0;
    // ShowSession: a client's first instance shows the session window, unless the runtime is quiet.
    uint8_t *r = gui_object_find(index);
    if (r && (gui_rec_flags(r) & OLESRV_SHOW_SESSION) && !(app_bound_flags & OLESRV_BOUND_QUIET)) {
        session_reveal_for_stream(1);
        if (!(rec = gui_server_record(index)) || !rec->interfaces) return 0;
    }
    switch (rec->run_mode) {
    case RUNMODE_SINGLEUSE:
    case RUNMODE_RUNNING: {
        olesrv_fill_interfaces(index, rec);
        if (!rec->interfaces[SERVED_TYPELIB]) {
            ComObject *lib = nullptr;
            if (olesrv_type_library(index, &lib) == COM_S_OK) rec->interfaces[SERVED_TYPELIB] = lib;
        }
        *inner = rec->interfaces[SERVED_UNKNOWN];
        return *inner ? index : 0;
    }
    case RUNMODE_MULTIUSE:
    case RUNMODE_MULTISEPARATE: return olesrv_copy_for_client(index, inner, outer);
    default: return 0;
    }
}

ComObject *apl_instance_dispatch(Word index) {
    ComObject *inner = nullptr, *d = nullptr;
    if (!olesrv_instance_for_client(index, &inner, nullptr) || !inner) return nullptr;
    if (com_query(inner, &IID_IDispatch, &d) != COM_S_OK) return nullptr;
    return d;
}

ComObject *olesrv_space_dispatch(Word *space) {
    Word index = space ? gui_space_object(space) : 0;
    if (!index) return nullptr;
    int cls = gui_object_class(index);
    if (cls != GC_OLESERVER && cls != GC_ACTIVEXCONTROL) return vconv_hooks.object_dispatch(index);
    ComServerRecord *rec = gui_server_record(index);
    if (ComObject *d = rec && rec->interfaces ? rec->interfaces[SERVED_DISPATCH] : nullptr) {
        com_add_ref(d);
        return d;
    }
    return apl_instance_dispatch(index);
}

int olesrv_memory_check(Word value, Word *reserve) {
    Word bytes = 0;
    if (err_guarded([&] { bytes = ws_value_bytes(value); })) return 0;
    if (!bytes) return 0;
    Word *block = nullptr;
    Word words = bytes / sizeof(Word) + 2048;  // the value's size and some room
    if (err_guarded([&] { block = ws_alloc_array(ET_INT64, 1, words); }) || !block) return 0;
    ws_array_data(block)[0] = words;
    slot_release(reserve);
    *reserve = ws_word(block);
    return 1;
}

Word olesrv_copy_for_client(Word index, ComObject **inner, ComObject *outer) {
    *inner = nullptr;
    Word *block = gui_object_block(index);
    if (!block || !ns_space_of(block[GOB_SPACE])) return 0;
    Word parent = gui_parent_index(index);
    Word *pb = gui_object_block(parent);
    LocalRoot reserve;
    roots_link(&reserve, 0);
    Word made = 0;
    // The space's record reaches its members (its reference alone is a small block).
    if (olesrv_memory_check(ws_word(ns_space_of(block[GOB_SPACE])), &reserve.value)) {
        SpaceSave save;
        ns_save_space(&save);
        uint32_t en = err_guarded([&] {
            if (pb && ns_space_of(pb[GOB_SPACE])) ns_set_current(pb[GOB_SPACE]);
            slot_release(&reserve.value);  // the room the check kept is the copy's
            pi_reg_set(REG_RARG, ws_counted(gui_object_block(index)[GOB_SPACE]));
            cy_copy_objects(&Rarg());
        });
        if (!en && ns_space_of(Rarg()) && olesrv_memory_check(ws_word(ns_space_of(Rarg())), &reserve.value)) {
            slot_release(&reserve.value);
            int32_t pending = gui_pending_count;
            made = olesrv_create_instance(index, inner, outer);
            // A control's creation queued its deferred show or hide: the container shows it.
            if (made && gui_object_class(made) == GC_ACTIVEXCONTROL && gui_pending_count > pending)
                gui_pending_count = pending;
        }
        slot_release(&Rarg());
        ns_restore_saved(&save);
    }
    slot_release(&reserve.value);
    roots_unlink(&reserve);
    return made;
}

Word olesrv_create_instance(Word source, ComObject **inner, ComObject *outer) {
    *inner = nullptr;
    uint8_t *sr = gui_object_find(source);
    ComServerRecord *from = gui_server_record(source);
    if (!sr || !from || !ns_space_of(Rarg())) return 0;
    int kind = sr[GREC_KIND], cls = sr[GREC_CLASS];
    Word parent = gui_parent_index(source);
    Word index = 0;
    olesrv_making_instance = true;
    olesrv_instance_source = source;
    uint32_t en = err_guarded([&] {
        index = gui_object_create(nullptr, kind, cls, parent > 0 ? parent : (Word)-1);
        gui_bind_space_object(ns_space_of(Rarg()), gui_object_block(index));
        olesrv_copy_description(source, index);
        if (!gui_realize_object(index, 0, 0)) err_raise(EN_DOMAIN, 0, 0, "olesrv", 1);
    });
    olesrv_making_instance = false;
    olesrv_instance_source = 0;
    ComServerRecord *rec = index ? gui_server_record(index) : nullptr;
    if (en || !rec) {
        if (index && gui_object_find(index)) gui_destroy_object(index);
        return 0;
    }
    rec->instance_flags = AXC_COPY;
    rec->run_mode = RUNMODE_MULTIUSE;
    char16_t name[OLESRV_NAME_MAX * 2 + 1];
    size_t length = olesrv_object_name(source, name, OLESRV_NAME_MAX * 2);
    if ((rec->served_name = static_cast<char16_t *>(malloc((length + 1) * sizeof(char16_t)))))
        memcpy(rec->served_name, name, (length + 1) * sizeof(char16_t));
    if (ComObject *f = rec->interfaces[SERVED_CLASSFACTORY]) {  // a copy makes no copies
        rec->interfaces[SERVED_CLASSFACTORY] = nullptr;
        olesrv_detach(f);
    }
    rec->outer = outer;
    olesrv_fill_interfaces(index, rec);
    if (!rec->interfaces[SERVED_TYPELIB]) {
        ComObject *lib = nullptr;
        if (olesrv_type_library(index, &lib) == COM_S_OK) rec->interfaces[SERVED_TYPELIB] = lib;
    }
    *inner = rec->interfaces[SERVED_UNKNOWN];
    if (!*inner) {
        gui_destroy_object(index);
        return 0;
    }
    return index;
}

void olesrv_fill_interfaces(Word index, ComServerRecord *rec) {
    ComObject **t = rec->interfaces;
    if (!t[SERVED_UNKNOWN]) t[SERVED_UNKNOWN] = com_server_unknown_new((int32_t)index);
    if (!t[SERVED_DISPATCH]) t[SERVED_DISPATCH] = server_dispatch_new(index);
    if (!t[SERVED_CPCONTAINER]) t[SERVED_CPCONTAINER] = com_new_cp_container((int32_t)index);
    if (!t[SERVED_CONNECTIONPOINT])
        t[SERVED_CONNECTIONPOINT] = axc_connection_point_new("ICONNECTIONPOINT", rec->event_iid, (int32_t)index);
    if (!t[SERVED_ENUMCP]) t[SERVED_ENUMCP] = com_new_cp_enum((int32_t)index);
    if (gui_object_class(index) == GC_ACTIVEXCONTROL) {
        if (!t[SERVED_CLASSINFO]) t[SERVED_CLASSINFO] = olesrv_class_info_new(index);
        if (!t[SERVED_PROPERTYBROWSING]) t[SERVED_PROPERTYBROWSING] = com_new_property_browsing((int32_t)index);
    }
}

// ---- Counting ----

HResult olesrv_query_interface(ComObject *self, const ComGuid *iid, ComObject **out) {
    if (!out) return COM_E_POINTER;
    *out = nullptr;
    ComServerRecord *rec = olesrv_record_of(self);
    if (!iid) return COM_E_NOINTERFACE;
    if (!rec || !rec->interfaces) return CO_E_OBJNOTCONNECTED;
    static const struct {
        const ComGuid *iid;
        int slot;
    } answers[] = {
        {&IID_IUnknown, SERVED_UNKNOWN},
        {&IID_IClassFactory, SERVED_CLASSFACTORY},
        {&IID_IDispatch, SERVED_DISPATCH},
        {&IID_ITypeLib, SERVED_TYPELIB},
        {&IID_IOleObject, SERVED_OLEOBJECT},
        {&IID_IOleInPlaceObject, SERVED_INPLACEOBJECT},
        {&IID_IOleWindow, SERVED_INPLACEOBJECT},
        {&IID_IOleInPlaceActiveObject, SERVED_INPLACEACTIVEOBJECT},
        {&IID_IViewObject2, SERVED_VIEWOBJECT},
        {&IID_IViewObject, SERVED_VIEWOBJECT},
        {&IID_IPersistStreamInit, SERVED_PERSISTSTREAMINIT},
        {&IID_IPersist, SERVED_PERSISTSTREAMINIT},
        {&IID_IPersistStorage, SERVED_PERSISTSTORAGE},
        {&IID_IPersistPropertyBag, SERVED_PERSISTPROPERTYBAG},
        {&IID_IConnectionPointContainer, SERVED_CPCONTAINER},
        {&IID_IProvideClassInfo2, SERVED_CLASSINFO},
        {&IID_IProvideClassInfo, SERVED_CLASSINFO},
        {&IID_IOleControl, SERVED_OLECONTROL},
        {&IID_IConnectionPoint, SERVED_CONNECTIONPOINT},
        {&IID_IDataObject, SERVED_DATAOBJECT},
        {&IID_IEnumConnectionPoints, SERVED_ENUMCP},
    };
    int slot = -1;
    for (const auto &a : answers)
        if (com_guid_equal(*iid, *a.iid)) {
            slot = a.slot;
            break;
        }
    if (slot < 0 && com_guid_equal(*iid, rec->dispinterface)) slot = SERVED_DISPATCH;
    ComObject *o = slot >= 0 ? rec->interfaces[slot] : nullptr;
    if (!o) return COM_E_NOINTERFACE;
    com_add_ref(o);
    *out = o;
    return COM_S_OK;
}

uint32_t olesrv_addref(ComObject *self) {
    self->count++;
    com_server_count++;
    ComServerRecord *rec = olesrv_record_of(self);
    if (!rec) return (uint32_t)self->count;
    uint32_t n = (uint32_t)++rec->refs;
    olesrv_update_running((Word)self->owner, rec);
    return n;
}

uint32_t olesrv_release(ComObject *self) {
    if (self->count > 0) self->count--;
    com_server_count--;
    Word index = self->owner > 0 ? (Word)self->owner : 0;
    ComServerRecord *rec = index ? gui_server_record(index) : nullptr;
    if (!rec) {  // cut from its object: it goes with its last reference
        int32_t left = self->count;
        if (left == 0) {
            if (self->final_release) self->final_release(self);
            com_object_free(self);
        }
        return (uint32_t)left;
    }
    int32_t refs = --rec->refs;
    if (self->count == 0) {
        if (self->final_release) self->final_release(self);
        // One not in the table (a clone the client asked for) goes now.
        bool held = false;
        for (int s = 0; rec->interfaces && s < SERVED_SLOTS; s++) held = held || rec->interfaces[s] == self;
        if (!held) com_object_free(self);
    }
    if (refs <= 0) olesrv_teardown(index);
    // The last client of an object that lost its name meanwhile: it goes now.
    if (gui_object_find(index) && gui_object_class(index) == GC_OLESERVER) {
        rec = gui_server_record(index);
        bool running = olesrv_update_running(index, rec);
        if (!running && !(rec && (rec->instance_flags & AXC_TEARDOWN)) && !olesrv_named(index)) gui_destroy_object(index);
    }
    olesrv_shutdown_test();
    return (uint32_t)(refs < 0 ? 0 : refs);
}

HResult olesrv_outer_query(ComObject *self, const ComGuid *iid, ComObject **out) {
    if (!out) return COM_E_POINTER;
    *out = nullptr;
    if (self->owner <= 0) return COM_E_NOINTERFACE;
    ComServerRecord *rec = olesrv_record_of(self);
    if (rec && rec->outer) return com_query(rec->outer, iid, out);
    return olesrv_query_interface(self, iid, out);
}

uint32_t olesrv_outer_addref(ComObject *self) {
    ComServerRecord *rec = olesrv_record_of(self);
    ComObject *outer = rec ? rec->outer : nullptr;
    uint32_t n = olesrv_addref(self);
    return outer ? com_add_ref(outer) : n;
}

uint32_t olesrv_outer_release(ComObject *self) {
    ComServerRecord *rec = olesrv_record_of(self);
    if (rec && rec->outer) com_release(rec->outer);
    return olesrv_release(self);
}

// ---- Teardown, revocation, shutdown ----

void olesrv_teardown(Word index) {
    ComServerRecord *rec = gui_server_record(index);
    if (!rec || !rec->interfaces) return;
    ComObject *kept = rec->interfaces[SERVED_KEPT_ALIVE];
    rec->interfaces[SERVED_KEPT_ALIVE] = nullptr;
    switch (rec->run_mode) {
    case RUNMODE_SINGLEUSE:
    case RUNMODE_RUNNING:
        if (!(rec->instance_flags & AXC_COPY)) {
            // The class object stays registered: what COM holds keeps its count above 0, so
            // only an unregistered object's interfaces go here, the record with them.
            if (rec->flags & (OLESRV_REGISTERED | OLESRV_IN_ROT)) break;
            olesrv_free_record(index);
        }
        break;
    default:
        if ((rec->instance_flags & AXC_COPY) && !(rec->instance_flags & AXC_TEARDOWN)) {
            rec->instance_flags |= AXC_TEARDOWN;
            bool shadowed = frame_push_shadow(index) != 0;
            gui_destroy_object(index);
            if (shadowed) frame_pop_shadow();
        }
        break;
    }
    if (kept) com_release(kept);
    gui_run_deferred();
}

void olesrv_revoke(Word index) {
    ComServerRecord *rec = gui_server_record(index);
    if (!rec) return;
    rec->instance_flags |= AXC_TEARDOWN;  // the releases below destroy nothing more
    if (!(rec->instance_flags & AXC_COPY)) {
        uint32_t flags = rec->flags;
        rec->flags &= ~(OLESRV_REGISTERED | OLESRV_IN_ROT);
        if (flags & OLESRV_REGISTERED) olesrv_registered_count--;
        if (flags & OLESRV_IN_ROT) RevokeActiveObject(rec->rot_cookie, nullptr);
        if (flags & OLESRV_REGISTERED) CoRevokeClassObject(rec->class_cookie);
    }
    rec = gui_server_record(index);  // the revocation's releases may have freed it
    if (rec) olesrv_free_record(index);
}

void olesrv_stop_all() { gui_for_each_object(olesrv_revoke_one, nullptr); }

void olesrv_shutdown_test() {
    // Only a process that COM started ends itself.
    if (!switch_embedding || keyboard_input_flag) return;
    int32_t live = com_server_count;
    if (live < 0 || live > olesrv_registered_count) return;
    QwHwnd main = sm_main_window ? sm_main_window : pump_message_window();
    qw_post(main, MSG_SERVER_EXIT, 0, 0);
}

// ---- Type libraries ----

HResult olesrv_type_library(Word index, ComObject **out) {
    *out = nullptr;
    if (!gui_object_find(index)) sys_error(123);
    for (Word i = index; i > GUI_ROOT && gui_object_find(i); i = gui_parent_index(i)) {
        if (!olesrv_is_served_class(gui_object_class(i))) continue;
        ComServerRecord *rec = gui_server_record(i);
        if (rec && LoadRegTypeLib(rec->typelib, 1, 0, LOCALE_SYSTEM_DEFAULT, out) == COM_S_OK && *out) return COM_S_OK;
        *out = nullptr;
    }
    return COM_E_NOTIMPL;
}

HResult olesrv_find_dispinterface(ComObject *lib, const ComGuid &guid, ComObject **out) {
    *out = nullptr;
    for (uint32_t i = 0;; i++) {
        TYPEKIND kind{};
        if (com_call<HResult>(lib, TLS_GETTYPEINFOTYPE, i, &kind) != COM_S_OK) break;
        if (kind != TKIND_DISPATCH) continue;
        ComObject *ti = nullptr;
        if (typelib_type_info(lib, i, &ti) != COM_S_OK || !ti) continue;
        TYPEATTR *attr = nullptr;
        bool same = typeinfo_type_attr(ti, &attr) == COM_S_OK && attr && com_guid_equal(attr->guid, guid);
        if (attr) typeinfo_release_type_attr(ti, attr);
        if (same) {
            *out = ti;
            return COM_S_OK;
        }
        com_release(ti);
    }
    return COM_E_NOTIMPL;
}

HResult olesrv_propsink_point(ComObject *self, ComObject **out) {
    *out = nullptr;
    ComServerRecord *rec = olesrv_record_of(self);
    ComObject *p = rec && rec->interfaces ? rec->interfaces[SERVED_PROPSINKCP] : nullptr;
    if (!p) return COM_E_NOINTERFACE;
    com_add_ref(p);
    *out = p;
    return COM_S_OK;
}
