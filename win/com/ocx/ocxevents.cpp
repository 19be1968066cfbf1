// Event connections and the event messages of hosted controls and OLE objects (see ocxevents.h).
//
// The lists are kept here by object index until the objects' own records hold their heads; the
// destroy routines free them (ocx_release_events).
#include "com/ocx/ocxevents.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "com/ocx/dualsink.h"
#include "com/reglookup.h"
#include "com/tlib/tlib.h"
#include "com/server/axcontrol.h"
#include "com/server/axinterfaces.h"
#include "com/vconv.h"
#include "char_macros.h"
#include "com/vtnames.h"
#include "err.h"
#include "gui/events/evmessage.h"
#include "gui/events/evqueue.h"
#include "gui/guiobj.h"
#include "host/com/guid.h"
#include "host/com/typelib.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "status.h"
#include "core/parseint.h"

OcxEventHooks ocx_event_hooks;

namespace {

const DISPID OCX_NO_DISPID = -1;
const uint32_t OCX_LOCALE = 2048;
const uint32_t DVASPECT_CONTENT_ = 1, ADVF_PRIMEFIRST = 2;

// An object's list, and the sinks OLEDeleteEventSink took off its entries: the control may
// still call them, so they are freed with the list.
struct OcxSinkHead {
    OcxSinkHead *next;
    Word index;
    OcxSinkEntry *entries;
    std::vector<ComObject *> dropped;
};
OcxSinkHead *ocx_heads;

bool ocx_has_events(Word index) {
    uint8_t *r = gui_object_find(index);
    return r && (r[GREC_KIND] == GK_OCXCONTROL || r[GREC_CLASS] == GC_OCXCLASS || r[GREC_CLASS] == GC_OLECLIENT);
}

OcxSinkHead **ocx_head_link(Word index) {
    OcxSinkHead **link = &ocx_heads;
    while (*link && (*link)->index != index) link = &(*link)->next;
    return link;
}

char16_t *ocx_text_copy(const char16_t *s) {
    size_t n = 0;
    while (s[n]) n++;
    char16_t *c = static_cast<char16_t *>(malloc((n + 1) * sizeof(char16_t)));
    if (c) memcpy(c, s, (n + 1) * sizeof(char16_t));
    return c;
}

void ocx_sink_free(ComObject *sink) {
    if (sink) com_dual_dispatch_free(sink);  // frees a private vtable, never the shared thunks
}

void ocx_entry_free(OcxSinkEntry *e) {
    free(e->name);
    free(e->iid_text);
    ocx_sink_free(e->sink);
    free(e);
}

ComSite *ocx_site(Word index) { return com_site_hooks.site_of ? com_site_hooks.site_of((int32_t)index) : nullptr; }
ComObject *ocx_site_object(Word index, ComSiteObject which) {
    ComSite *s = ocx_site(index);
    return s ? s->objects[which] : nullptr;
}

// The IID of an interface name or a braced IID text: 1, or 0.
int ocx_parse_interface(const std::u16string &name, ComGuid *iid) {
    if (name.empty()) return 0;
    if (name[0] == u'{') return CLSIDFromString(name.c_str(), iid) == COM_S_OK;
    return reg_iid_by_name(name.c_str(), iid);
}

HResult ocx_notify_ok(ComObject *) { return COM_S_OK; }
const ComFn PropNotifySinkMethods[] = {com_fn(com_site_query_interface), com_fn(com_addref), com_fn(com_site_release),
                                       com_fn(ocx_notify_ok), com_fn(ocx_notify_ok)};

// The object's interfaces with sinks, oldest first (the order their events are numbered in).
std::vector<OcxSinkEntry *> ocx_entries_oldest_first(Word index) {
    std::vector<OcxSinkEntry *> v;
    for (OcxSinkEntry *e = ocx_event_sink_list(index); e; e = e->next)
        if (e->sink) v.insert(v.begin(), e);
    return v;
}
// The interfaces whose events are numbered: those with a dual-dispatch sink.
std::vector<OcxSinkEntry *> ocx_event_interfaces(Word index) {
    std::vector<OcxSinkEntry *> v = ocx_entries_oldest_first(index);
    std::erase_if(v, [](OcxSinkEntry *e) { return com_guid_equal(e->iid, IID_IPropertyNotifySink); });
    return v;
}

ComObject *ocx_event_type_info(const ComGuid &iid) {
    ComObject *ti = dual_loaded_type_info ? dual_loaded_type_info(iid) : nullptr;
    return ti ? ti : dual_registry_type_info ? dual_registry_type_info(iid) : nullptr;
}

// Describes function k of the interface's type information; 1 when there is one.
int ocx_describe(ComObject *ti, uint32_t k, OcxEvent *out) {
    FUNCDESC *f = nullptr;
    if (typeinfo_func_desc(ti, k, &f) != COM_S_OK || !f) return 0;
    out->dispid = f->memid;
    out->result = f->elemdescFunc.tdesc.vt;
    if (out->result == VT_VOID || out->result == VT_HRESULT) out->result = VT_EMPTY;
    BSTR name = nullptr;
    typeinfo_documentation(ti, f->memid, &name, nullptr, nullptr, nullptr);
    out->name.assign(name ? name : u"", name ? SysStringLen(name) : 0);
    SysFreeString(name);
    typeinfo_release_func_desc(ti, f);
    return 1;
}

// Walks the object's event interfaces in their order, counting events from 600, until match
// answers true for an interface and one of its functions.
template <class Match>
int ocx_find_event(Word index, OcxEvent *out, Match match) {
    int32_t first = 600;
    for (OcxSinkEntry *e : ocx_event_interfaces(index)) {
        ComObject *ti = ocx_event_type_info(e->iid);
        if (!ti) continue;
        TYPEATTR *a = nullptr;
        uint32_t n = 0;
        if (typeinfo_type_attr(ti, &a) == COM_S_OK && a) {
            n = a->cFuncs;
            typeinfo_release_type_attr(ti, a);
        }
        for (uint32_t k = 0; k < n; k++) {
            OcxEvent ev;
            if (!ocx_describe(ti, k, &ev)) continue;
            ev.number = first + (int32_t)k;
            ev.iid = e->iid;
            if (match(ev)) {
                *out = ev;
                com_release(ti);
                return 1;
            }
        }
        com_release(ti);
        first += (int32_t)n;
    }
    return 0;
}

}  // namespace

// ---- The sink list ----

ComObject *ocx_control_of(Word index) {
    if (ocx_event_hooks.control_of)
        if (ComObject *c = ocx_event_hooks.control_of(index)) return c;
    uint8_t *r = gui_object_find(index);
    if (!r || (r[GREC_CLASS] != GC_OLECLIENT && r[GREC_CLASS] != GC_OCXCLASS)) return nullptr;
    return reinterpret_cast<ComObject *>(gui_rec_u64(r, GREC_COM_POINTER));
}

OcxSinkEntry *ocx_event_sink_list(Word index) {
    if (!ocx_has_events(index)) return nullptr;
    OcxSinkHead *h = *ocx_head_link(index);
    return h ? h->entries : nullptr;
}

OcxSinkEntry *ocx_sink_entry(Word index, const ComGuid &iid) {
    if (!ocx_has_events(index)) return nullptr;
    OcxSinkHead **link = ocx_head_link(index);
    for (OcxSinkEntry *e = *link ? (*link)->entries : nullptr; e; e = e->next)
        if (com_guid_equal(e->iid, iid)) return e;
    if (!*link) {
        *link = new (std::nothrow) OcxSinkHead{nullptr, index, nullptr, {}};
        if (!*link) return nullptr;
    }
    OcxSinkEntry *e = static_cast<OcxSinkEntry *>(calloc(1, sizeof(OcxSinkEntry)));
    if (!e) return nullptr;
    char16_t text[40];
    StringFromGUID2(iid, text, 40);
    const char16_t *name = interface_display_name(iid);
    e->iid_text = ocx_text_copy(text);
    e->name = ocx_text_copy(std::u16string(name) == text ? u"" : name);
    if (!e->iid_text || !e->name) {
        free(e->iid_text);
        free(e->name);
        free(e);
        return nullptr;
    }
    e->iid = iid;
    e->next = (*link)->entries;
    (*link)->entries = e;
    return e;
}

int ocx_has_sink(Word index, const ComGuid &iid) {
    for (OcxSinkEntry *e = ocx_event_sink_list(index); e; e = e->next)
        if (com_guid_equal(e->iid, iid)) return e->sink != nullptr;
    return 0;
}

int ocx_sink_for_iid(Word index, const ComGuid &iid, ComObject **out) {
    for (OcxSinkEntry *e = ocx_event_sink_list(index); e; e = e->next)
        if (com_guid_equal(e->iid, iid)) {
            *out = e->sink ? e->sink : ocx_site_object(index, COM_SITE_DISPATCH);
            return e->sink != nullptr;
        }
    return 0;
}

ComObject *ocx_site_event_sink(int32_t owner, const ComGuid *iid) {
    ComObject *found = nullptr;
    if (owner > 0) ocx_sink_for_iid((Word)owner, *iid, &found);
    return found;
}

void ocx_free_event_sinks(Word index) {
    OcxSinkHead **link = ocx_head_link(index);
    OcxSinkHead *h = *link;
    if (!h) return;
    *link = h->next;
    for (OcxSinkEntry *e = h->entries; e;) {
        OcxSinkEntry *next = e->next;
        ocx_entry_free(e);
        e = next;
    }
    for (ComObject *sink : h->dropped) ocx_sink_free(sink);
    delete h;
}

ComObject *com_new_prop_notify_sink(int32_t owner) {
    return com_object_new("SPROPERTYNOTIFYSINK", PropNotifySinkMethods, owner, 0);
}

// ---- Connecting ----

int ocx_connect(Word index, ComObject *point, const ComGuid &iid) {
    for (OcxSinkEntry *e = ocx_event_sink_list(index); e; e = e->next)
        if (com_guid_equal(e->iid, iid)) return 2;
    OcxSinkEntry *e = ocx_sink_entry(index, iid);
    if (!e) return 1;
    e->sink = com_guid_equal(iid, IID_IPropertyNotifySink) ? com_new_prop_notify_sink((int32_t)index)
                                                            : com_dual_dispatch_for_iid((int32_t)index, iid);
    // A late-bound object's library was read by names: its event interface is read now.
    if (tlib_object_flags(index)) tlib_ensure_event_interface(index, iid);
    if (!e->sink) return 1;
    ComObject *advise = ocx_site_object(index, COM_SITE_ADVISESINK);
    uint32_t cookie = 0;
    if (!advise || com_call<HResult>(point, 5, advise, &cookie) != COM_S_OK) return 1;
    OcxConnection *c = static_cast<OcxConnection *>(calloc(1, sizeof(OcxConnection)));
    if (!c) {
        com_call<HResult>(point, 6, cookie);
        return 1;
    }
    com_add_ref(point);
    c->point = point;
    c->cookie = cookie;
    c->next = ocx_connections(advise);
    ocx_connections(advise) = c;
    return 0;
}

int ocx_connect_events(Word index) {
    uint8_t *r = gui_object_find(index);
    if (!r) return 1;
    uint32_t flags = gui_rec_flags(r);
    if (flags & GF_OCX_EVENTS_CONNECTED) return 1;
    gui_rec_set_u32(r, GREC_FLAGS, flags | GF_OCX_EVENTS_CONNECTED);
    ComObject *control = ocx_control_of(index), *container = nullptr, *points = nullptr;
    if (control && com_query(control, &IID_IConnectionPointContainer, &container) == COM_S_OK && container) {
        if (com_call<HResult>(container, 3, &points) == COM_S_OK && points) {
            com_call<HResult>(points, 5);  // Reset
            for (;;) {
                ComObject *point = nullptr;
                uint32_t fetched = 0;
                if (com_call<HResult>(points, 3, 1u, &point, &fetched) != COM_S_OK || !point) break;
                ComGuid iid{};
                int answer = com_call<HResult>(point, 3, &iid) == COM_S_OK ? ocx_connect(index, point, iid) : 1;
                com_release(point);
                if (answer == 2) break;
            }
            com_release(points);
        }
        com_release(container);
    }
    ComObject *view = ocx_event_hooks.view_object_of ? ocx_event_hooks.view_object_of(index) : nullptr;
    ComObject *advise = ocx_site_object(index, COM_SITE_ADVISESINK);
    if (view && advise) com_call<HResult>(view, 7, DVASPECT_CONTENT_, ADVF_PRIMEFIRST, advise);  // SetAdvise
    return 1;
}

void ocx_disconnect_events(ComObject *advise_sink) {
    if (!advise_sink) return;
    OcxConnection *c = ocx_connections(advise_sink);
    ocx_connections(advise_sink) = nullptr;
    while (c) {
        OcxConnection *next = c->next;
        com_call<HResult>(c->point, 6, c->cookie);
        com_release(c->point);
        free(c);
        c = next;
    }
}

void ocx_release_events(Word index) {
    ocx_disconnect_events(ocx_site_object(index, COM_SITE_ADVISESINK));
    ocx_free_event_sinks(index);
}

// ---- The methods ----

uint64_t ocx_add_event_sink(Word index, const std::u16string &name) {
    ComGuid iid{};
    if (!ocx_parse_interface(name, &iid) || !reg_is_automation_iid(iid)) return 0;
    ComObject *control = ocx_control_of(index), *container = nullptr;
    if (control && com_query(control, &IID_IConnectionPointContainer, &container) == COM_S_OK && container) {
        ComObject *point = nullptr;
        if (com_call<HResult>(container, 4, &iid, &point) == COM_S_OK && point) {
            ocx_connect(index, point, iid);
            com_release(point);
        }
        com_release(container);
    }
    OcxSinkEntry *e = ocx_sink_entry(index, iid);
    if (!e) return 0;
    if (!e->sink) e->sink = com_dual_dispatch_for_iid((int32_t)index, iid);
    if (!e->sink) return 0;
    return reinterpret_cast<uint64_t>(ocx_site_object(index, COM_SITE_UNKNOWN));
}

int ocx_delete_event_sink(Word index, const std::u16string &name) {
    ComGuid iid{};
    if (!ocx_parse_interface(name, &iid)) return 0;
    OcxSinkHead *h = ocx_has_events(index) ? *ocx_head_link(index) : nullptr;
    for (OcxSinkEntry *e = h ? h->entries : nullptr; e; e = e->next)
        if (com_guid_equal(e->iid, iid) && e->sink) {
            h->dropped.push_back(e->sink);
            e->sink = nullptr;
            return 1;
        }
    return 0;
}

void ocx_list_event_sinks(Word index) {
    uint8_t *r = gui_object_find(index);
    if (r && r[GREC_CLASS] == GC_OLECLIENT) ocx_connect_events(index);
    std::vector<OcxSinkEntry *> entries = ocx_entries_oldest_first(index);
    if (entries.empty()) {
        pi_reg_set(REG_RSLT, ws_word(pk_empty_text_list()));
        return;
    }
    pi_reg_set(REG_RSLT, ws_word(ws_alloc_array(ET_POINTER, 1, (Word)entries.size())));
    for (size_t i = 0; i < entries.size(); i++) {
        Word item = ws_word(pk_vector_from_wstr(entries[i]->name));
        ws_array_data(ws_ptr(Rslt()))[i] = item;
    }
}

// ---- Event numbers and messages ----

int ocx_event_by_dispid(Word index, const ComGuid &iid, DISPID id, OcxEvent *out) {
    return ocx_find_event(index, out,
                          [&](const OcxEvent &ev) { return ev.dispid == id && com_guid_equal(ev.iid, iid); });
}

int ocx_event_by_number(Word index, int32_t number, OcxEvent *out) {
    return ocx_find_event(index, out, [&](const OcxEvent &ev) { return ev.number == number; });
}

void ocx_member_event_name(Word index, int member, char16_t *buffer, size_t capacity) {
    if (!capacity) return;
    buffer[0] = 0;
    OcxEvent ev;
    if (!ocx_event_by_number(index, 600 + member, &ev)) return;
    size_t n = ev.name.size() < capacity - 1 ? ev.name.size() : capacity - 1;
    memcpy(buffer, ev.name.data(), n * sizeof(char16_t));
    buffer[n] = 0;
}

void ocx_member_event_names(Word index, std::vector<std::u16string> *out) {
    OcxEvent ev;
    ocx_find_event(index, &ev, [&](const OcxEvent &e) {
        if (!e.name.empty()) out->push_back(e.name);
        return false;
    });
}

int ocx_member_event_number(Word index, const char16_t *name) {
    size_t n = 0;
    while (name[n]) n++;
    OcxEvent ev;
    if (!ocx_find_event(index, &ev, [&](const OcxEvent &e) {
            return e.name.size() == n && chars16_casecmp(e.name.data(), name, n) == 0;
        }))
        return -1;
    return ev.number - 600;
}

std::vector<const VARIANT *> ocx_args_in_order(const DISPPARAMS *params) {
    uint32_t count = params ? params->cArgs : 0, named = params ? params->cNamedArgs : 0;
    std::vector<const VARIANT *> by_place(count, nullptr);
    for (uint32_t i = 0; i < count; i++) {
        if (i < named) {
            DISPID place = params->rgdispidNamedArgs ? params->rgdispidNamedArgs[i] : OCX_NO_DISPID;
            if (place >= 0 && (uint32_t)place < count) by_place[(size_t)place] = &params->rgvarg[i];
        } else {
            by_place[count - 1 - i] = &params->rgvarg[i];
        }
    }
    return by_place;
}

int ocx_event_message(Word index, int32_t e, const DISPPARAMS *params) {
    OcxEvent ev;
    if (!ocx_event_by_number(index, e, &ev)) ev.name.clear();
    uint32_t count = params ? params->cArgs : 0;
    uint32_t en = err_guarded([&] {
        Word options = qdq_binding_options(index, e);
        pi_reg_set(REG_RSLT, ws_word(ws_alloc_array(ET_POINTER, 1, (Word)count + 2)));
        Word object = qdq_message_object(index, options);
        ws_array_data(ws_ptr(Rslt()))[0] = object;
        Word event;
        if (options & EVT_FLAG_NAME) {
            std::u16string name = (options & EVT_FLAG_ON) ? u"on" + ev.name : ev.name;
            event = ws_word(pk_vector_from_wstr(name.c_str()));
        } else {
            event = ws_word(pk_int_scalar(e));
        }
        ws_array_data(ws_ptr(Rslt()))[1] = event;
        std::vector<const VARIANT *> by_place = ocx_args_in_order(params);
        int mode = gui_inherited_mode(index);
        int net = ocx_event_hooks.net_dispatch ? ocx_event_hooks.net_dispatch(index) : 0;
        for (uint32_t j = 0; j < count; j++) {
            LocalRoot item;
            roots_link(&item, 0);
            if (by_place[j]) variant_to_apl(&item.value, by_place[j], nullptr, OCX_LOCALE, mode, net);
            else item.value = ws_word(pk_vector_from_wstr(u""));
            Word *m = ws_ptr(Rslt());
            slot_release(&ws_array_data(m)[j + 2]);
            ws_array_data(m)[j + 2] = item.value;
            roots_unlink(&item);
        }
    });
    if (en) {
        status_error(u"Unexpected error reading event.");
        slot_release(&Rslt());
        return 0;
    }
    return 1;
}
