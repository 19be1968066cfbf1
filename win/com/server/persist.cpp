// Persistence and drawing of served ActiveXControls (see persist.h).
#include "com/server/persist.h"

#include <cstring>
#include <string>

#include "com/server/axcontrol.h"
#include "com/server/exportdef.h"
#include "com/server/istream.h"
#include "com/server/server.h"
#include "controls/pictures/dib.h"
#include "controls/pictures/resources.h"
#include "core/parseint.h"
#include "dotnet/members.h"
#include "err.h"
#include "gui/events/evqueue.h"
#include "gui/events/forms.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "host/com/com.h"
#include "host/com/oleaut.h"
#include "host/draw/dc.h"
#include "host/draw/text.h"
#include "host/window/clipboard.h"
#include "host/window/user.h"
#include "memory/regs.h"
#include "names/ns.h"

const char16_t PERSIST_STORAGE_SUFFIX[] = u"StreamStorage";

namespace {

// Slots of the interfaces these call: IStorage, IStream, IPropertyBag, IDispatch.
const int STORAGE_CREATESTREAM = 3, STORAGE_OPENSTREAM = 4, STREAM_COMMIT = 8;
const int BAG_READ = 3, BAG_WRITE = 4;
const int DISPATCH_GETIDSOFNAMES = 5, DISPATCH_INVOKE = 6;
const int PERSIST_STREAMINIT_LOAD = 5, PERSIST_STREAMINIT_SAVE = 6;
const int PERSIST_PARAM_RELOAD = 3, PERSIST_PARAM_NEW = 2;
const uint32_t PERSIST_LCID = 2048;
const size_t PERSIST_NAME_MAX = 255;
const char16_t PERSIST_DEFAULT_NAME[] = u"Quorva APL OCX Control";
// The view object's words: the advise aspects, the advise flags, the sink.
enum ViewWord { VIEW_ASPECTS = 0, VIEW_FLAGS = 1, VIEW_SINK = 2, VIEW_WORDS = 3 };

Word persist_owner(ComObject *self) { return self->owner > 0 ? (Word)self->owner : 0; }

// The namespace the served object holds (uncounted), or 0.
Word persist_held_space(Word index) {
    Word *block = index ? gui_object_block(index) : nullptr;
    return block && ws_is_block(block[GOB_SPACE]) && ns_space_of(block[GOB_SPACE]) ? block[GOB_SPACE] : 0;
}

HResult persist_get_class_id(ComObject *self, ComGuid *out) {
    if (!out) return COM_E_POINTER;
    ComGuid id{};
    if (Word index = persist_owner(self); index && olesrv_block_class_id(gui_object_block(index), &id)) *out = id;
    return COM_S_OK;
}

// ---- IPersistStreamInit ----

HResult psi_load(ComObject *self, ComObject *stream) {
    Word index = persist_owner(self);
    if (!index || !gui_server_record(index) || !stream) return COM_E_FAIL;
    LocalRoot loaded;
    roots_link(&loaded, 0);
    if (stream_load_value(&loaded.value, stream) != 0 || !ns_space_of(loaded.value)) {
        roots_unlink(&loaded);
        slot_release(&loaded.value);
        return COM_E_FAIL;
    }
    olesrv_reload_from_stream(index, &loaded.value);
    roots_unlink(&loaded);
    slot_release(&loaded.value);
    return COM_S_OK;
}

HResult psi_save(ComObject *self, ComObject *stream, int32_t) {
    Word space = persist_held_space(persist_owner(self));
    if (!space) return COM_E_FAIL;
    return stream_save_space(space, stream) == 0 ? COM_S_OK : COM_E_FAIL;
}

HResult psi_get_size_max(ComObject *self, uint64_t *size) {
    if (!size) return COM_E_POINTER;
    return stream_value_size(persist_owner(self), size);
}

HResult psi_init_new(ComObject *self) {
    if (Word index = persist_owner(self)) qdq_signal_event(EV_PRECREATE, index, 0, PERSIST_PARAM_NEW);
    return COM_S_OK;
}

// ---- IPersistStorage: through the object's own IPersistStreamInit ----

// The storage's stream name: the served name and the suffix, at most 255 characters.
std::u16string persist_stream_name(Word index) {
    char16_t name[OLESRV_NAME_MAX * 2 + 1];
    size_t n = olesrv_object_name(index, name, OLESRV_NAME_MAX * 2);
    std::u16string s = std::u16string(name, n) + PERSIST_STORAGE_SUFFIX;
    return s.substr(0, PERSIST_NAME_MAX);
}

HResult pst_load(ComObject *self, ComObject *storage) {
    Word index = persist_owner(self);
    if (!index || !storage) return COM_E_FAIL;
    std::u16string name = persist_stream_name(index);
    ComObject *stream = nullptr;
    if (com_call<HResult>(storage, STORAGE_OPENSTREAM, name.c_str(), (void *)nullptr,
                          STGM_READ | STGM_SHARE_EXCLUSIVE, (uint32_t)0, &stream) < 0 || !stream)
        return COM_E_FAIL;
    ComObject *psi = nullptr;
    HResult hr = com_query(self, &IID_IPersistStreamInit, &psi) == COM_S_OK && psi
                     ? com_call<HResult>(psi, PERSIST_STREAMINIT_LOAD, stream) : COM_E_FAIL;
    if (psi) com_release(psi);
    com_release(stream);
    return hr;
}

HResult pst_save(ComObject *self, ComObject *storage, int32_t) {
    Word index = persist_owner(self);
    if (!index || !storage) return COM_E_FAIL;
    std::u16string name = persist_stream_name(index);
    ComObject *stream = nullptr;
    if (com_call<HResult>(storage, STORAGE_CREATESTREAM, name.c_str(), STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_WRITE,
                          (uint32_t)0, (uint32_t)0, &stream) < 0 || !stream)
        return COM_E_FAIL;
    ComObject *psi = nullptr;
    HResult hr = COM_E_FAIL;
    if (com_query(self, &IID_IPersistStreamInit, &psi) == COM_S_OK && psi &&
        com_call<HResult>(psi, PERSIST_STREAMINIT_SAVE, stream, (int32_t)0) == COM_S_OK)
        hr = com_call<HResult>(stream, STREAM_COMMIT, (uint32_t)0);
    if (psi) com_release(psi);
    com_release(stream);
    return hr;
}

// ---- IPersistPropertyBag: the exported properties through the object's own IDispatch ----

struct BagWalk {
    ComObject *bag, *log, *dispatch;
    bool save;
};

// The member's name as the property bag and the dispatch know it, and its DISPID: -1 when it
// takes no part (a method, or a property function of the other direction).
DISPID bag_member(BagWalk *w, int kind, Word *definition, std::u16string *name) {
    uint64_t flags = (uint64_t)definition[ED_FLAGS];
    if (kind == EXPORT_METHODS) {
        if (!(flags & (w->save ? DISPATCH_PROPERTYGET : DISPATCH_PROPERTYPUT))) return -1;
        *name = export_text(definition[ED_PROPERTY]);
        if (name->empty()) *name = export_text(definition[ED_NAME]);
    } else if (kind == EXPORT_PROPERTIES) {
        *name = export_text(definition[ED_NAME]);
    } else {
        return -1;
    }
    if (name->empty()) return -1;
    *name = name->substr(0, PERSIST_NAME_MAX);
    if ((Word)definition[ED_DISPID] != EXPORT_NO_DISPID) return (DISPID)definition[ED_DISPID];
    const char16_t *names[1] = {name->c_str()};
    static const ComGuid null_iid{};
    DISPID id = -1;
    if (com_call<HResult>(w->dispatch, DISPATCH_GETIDSOFNAMES, &null_iid, names, (uint32_t)1, PERSIST_LCID, &id) < 0)
        return -1;
    return id;
}

void bag_member_walk(Word, int kind, Word *definition, void *data) {
    BagWalk *w = static_cast<BagWalk *>(data);
    std::u16string name;
    DISPID id = bag_member(w, kind, definition, &name);
    if (id == -1) return;
    static const ComGuid null_iid{};
    VARIANT v;
    VariantInit(&v);
    if (w->save) {
        DISPPARAMS none{};
        if (com_call<HResult>(w->dispatch, DISPATCH_INVOKE, id, &null_iid, PERSIST_LCID, (uint32_t)DISPATCH_PROPERTYGET,
                              &none, &v, (EXCEPINFO *)nullptr, (uint32_t *)nullptr) == COM_S_OK)
            com_call<HResult>(w->bag, BAG_WRITE, name.c_str(), &v);
    } else {
        // The member's declared type asks the bag for a value of that type; an untyped one
        // takes what the bag holds.
        uint16_t type = export_param_type(definition, kind == EXPORT_METHODS ? 1 : 0);
        v.vt = type == VT_VARIANT ? (uint16_t)VT_EMPTY : type;
        if (com_call<HResult>(w->bag, BAG_READ, name.c_str(), &v, w->log) == COM_S_OK) {
            DISPID put = DISPID_PROPERTYPUT;
            DISPPARAMS one{&v, &put, 1, 1};
            VARIANT ignored;
            VariantInit(&ignored);
            com_call<HResult>(w->dispatch, DISPATCH_INVOKE, id, &null_iid, PERSIST_LCID,
                              (uint32_t)DISPATCH_PROPERTYPUT, &one, &ignored, (EXCEPINFO *)nullptr, (uint32_t *)nullptr);
            VariantClear(&ignored);
        }
    }
    VariantClear(&v);
}

HResult ppb_walk(ComObject *self, ComObject *bag, ComObject *log, bool save) {
    Word index = persist_owner(self);
    ComServerRecord *rec = index ? gui_server_record(index) : nullptr;
    ComObject *dispatch = rec && rec->interfaces ? rec->interfaces[SERVED_DISPATCH] : nullptr;
    if (!bag || !dispatch) return COM_E_FAIL;
    com_add_ref(dispatch);
    BagWalk w{bag, log, dispatch, save};
    export_for_each(index, bag_member_walk, &w);
    com_release(dispatch);
    return COM_S_OK;
}

HResult ppb_load(ComObject *self, ComObject *bag, ComObject *log) { return ppb_walk(self, bag, log, false); }
HResult ppb_save(ComObject *self, ComObject *bag, int32_t, int32_t) { return ppb_walk(self, bag, nullptr, true); }

// ---- IViewObject2 ----

HResult view_draw(ComObject *self, uint32_t, int32_t, void *, void *, QwHdc, QwHdc dc, const QwRect *bounds,
                  const QwRect *, void *, uint64_t) {
    Word index = persist_owner(self);
    if (!index || !dc || !bounds) return COM_E_FAIL;
    QwHwnd w = (QwHwnd)gui_object_hwnd(index);
    if (w && qw_is_window_visible(w)) return COM_S_OK;  // it shows itself
    int32_t mode = qw_set_bk_mode(dc, TRANSPARENT);
    QwGlobal dib = res_load_image(RES_LIBRARY, u"QUORVA", 0, false);
    if (!dib) dib = res_load_image(RES_PROGRAM, u"QUORVA", 0, false);
    if (dib) {
        int32_t width = 0, height = 0;
        if (dib_size(dib, &width, &height)) dib_draw(dc, dib, *bounds, QwRect{0, 0, width, height}, 0);
        qw_global_free(dib);
    }
    char16_t name[OLESRV_NAME_MAX + 1];
    size_t n = olesrv_object_name(index, name, OLESRV_NAME_MAX);
    std::u16string text = n ? std::u16string(name, n) : std::u16string(PERSIST_DEFAULT_NAME);
    QwRect r = *bounds;
    qw_draw_text(dc, text.c_str(), -1, &r, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    qw_set_bk_mode(dc, mode);
    return COM_S_OK;
}

HResult view_set_advise(ComObject *self, uint32_t aspects, uint32_t flags, ComObject *sink) {
    uint64_t *words = com_words(self);
    if (ComObject *old = view_object_sink(self)) {
        words[VIEW_SINK] = 0;
        com_release(old);
    }
    words[VIEW_ASPECTS] = aspects;
    words[VIEW_FLAGS] = flags;
    if (sink) com_add_ref(sink);
    words[VIEW_SINK] = (uint64_t)(uintptr_t)sink;
    return COM_S_OK;
}

HResult view_get_advise(ComObject *self, uint32_t *aspects, uint32_t *flags, ComObject **sink) {
    uint64_t *words = com_words(self);
    if (aspects) *aspects = (uint32_t)words[VIEW_ASPECTS];
    if (flags) *flags = (uint32_t)words[VIEW_FLAGS];
    if (sink) {
        *sink = view_object_sink(self);
        if (*sink) com_add_ref(*sink);
    }
    return COM_S_OK;
}

HResult view_get_extent(ComObject *self, uint32_t aspect, int32_t, void *, int32_t *size) {
    if (!size) return COM_E_POINTER;
    int32_t *e = axc_extent(persist_owner(self), aspect);
    if (!e) return DV_E_DVASPECT;
    size[0] = e[0];
    size[1] = e[1];
    return COM_S_OK;
}

void view_object_cleanup(ComObject *self) { view_set_advise(self, 0, 0, nullptr); }

}  // namespace

ComObject *view_object_sink(ComObject *view) {
    return view ? reinterpret_cast<ComObject *>((uintptr_t)com_words(view)[VIEW_SINK]) : nullptr;
}

// ---- Reload ----

void olesrv_reload_from_stream(Word index, Word *loaded) {
    ComServerRecord *old_rec = gui_server_record(index);
    if (!old_rec || !ns_space_of(*loaded)) return;
    pi_reg_set(REG_RARG, *loaded);
    *loaded = 0;
    Word parent = gui_parent_index(index);
    Word *pb = gui_object_block(parent > 0 ? parent : index);
    ns_push_frame();
    if (pb && ns_space_of(pb[GOB_SPACE])) ns_set_current(pb[GOB_SPACE]);
    // The loaded space lives in the object's parent.
    Word *space = ns_space_of(Rarg());
    slot_release(&space[NS_PARENT]);
    space[NS_PARENT] = ws_counted(ns_current()[NS_OWN_REF]);
    LocalRoot reserve;
    roots_link(&reserve, 0);
    Word made = 0;
    ComObject *inner = nullptr;
    if (olesrv_memory_check(ws_word(space), &reserve.value)) {
        slot_release(&reserve.value);
        int32_t pending = gui_pending_count;
        // The new object takes its identifiers from the old one, whose record it then takes.
        made = olesrv_create_instance(index, &inner, old_rec->outer);
        if (made && gui_object_class(made) == GC_ACTIVEXCONTROL && gui_pending_count > pending)
            gui_pending_count = pending;
    }
    roots_unlink(&reserve);
    slot_release(&reserve.value);
    if (made && gui_server_record(index) == old_rec) {
        gui_set_server_record(index, nullptr);
        olesrv_free_record(made);
        gui_set_server_record(made, old_rec);
        for (int s = 0; old_rec->interfaces && s < SERVED_SLOTS; s++)
            if (ComObject *o = old_rec->interfaces[s]; o && o->owner == (int32_t)index) o->owner = (int32_t)made;
        old_rec->container_object = 0;
        gui_destroy_object(index);
        if (gui_object_find(made)) {
            // Names bound to members of the old object are looked up afresh.
            ns_set_current(gui_object_block(made)[GOB_SPACE]);
            drop_external_bindings();
            qdq_signal_event(EV_PRECREATE, made, 0, PERSIST_PARAM_RELOAD);
            if (ComServerRecord *rec = gui_server_record(made)) rec->instance_flags &= ~(AXC_IN_PLACE | AXC_UI_ACTIVE);
        }
    }
    ns_pop_frame();
    slot_release(&Rarg());
}

// ---- Tables ----

const ComFn PersistStreamInitMethods[9] = {
    com_fn(olesrv_outer_query), com_fn(olesrv_outer_addref), com_fn(olesrv_outer_release),
    com_fn(persist_get_class_id), com_fn(com_stub_notimpl), com_fn(psi_load), com_fn(psi_save),
    com_fn(psi_get_size_max), com_fn(psi_init_new),
};
const ComFn PersistStorageMethods[10] = {
    com_fn(olesrv_outer_query), com_fn(olesrv_outer_addref), com_fn(olesrv_outer_release),
    com_fn(persist_get_class_id), com_fn(com_stub_notimpl), com_fn(com_stub_ok), com_fn(pst_load),
    com_fn(pst_save), com_fn(com_stub_notimpl), com_fn(com_stub_notimpl),
};
const ComFn PersistPropertyBagMethods[7] = {
    com_fn(olesrv_outer_query), com_fn(olesrv_outer_addref), com_fn(olesrv_outer_release),
    com_fn(persist_get_class_id), com_fn(com_stub_ok), com_fn(ppb_load), com_fn(ppb_save),
};
const ComFn ViewObjectMethods[10] = {
    com_fn(olesrv_outer_query), com_fn(olesrv_outer_addref), com_fn(olesrv_outer_release),
    com_fn(view_draw), com_fn(com_stub_notimpl), com_fn(com_stub_notimpl), com_fn(com_stub_notimpl),
    com_fn(view_set_advise), com_fn(view_get_advise), com_fn(view_get_extent),
};

ComObject *persist_stream_init_new(Word index) {
    return com_object_new("IPERSISTSTREAMINIT", PersistStreamInitMethods, (int32_t)index, 0);
}
ComObject *persist_storage_new(Word index) {
    return com_object_new("IPERSISTSTORAGE", PersistStorageMethods, (int32_t)index, 0);
}
ComObject *persist_property_bag_new(Word index) {
    return com_object_new("IPERSISTPROPERTYBAG", PersistPropertyBagMethods, (int32_t)index, 0);
}
ComObject *view_object_new(Word index) {
    ComObject *o = com_object_new("IVIEWOBJECT2", ViewObjectMethods, (int32_t)index, VIEW_WORDS);
    if (o) o->final_release = view_object_cleanup;
    return o;
}
