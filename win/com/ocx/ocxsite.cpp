// Hosting ActiveX controls (see ocxsite.h): the site set, the control state and its interface
// array, creation, layout, verbs, the ambient dispatch, subclassing and teardown.
//
// Calls into the control go through its interfaces' slots (the published order of each
// interface). The site objects never free themselves: they live exactly as long as the site.
#include "com/ocx/ocxsite.h"

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <thread>

#include "com/ocx/inplace.h"
#include "com/ocx/ocxclass.h"
#include "com/ole/lasterror.h"
#include "com/ole/oleclient.h"
#include "com/ocx/ocxevents.h"
#include "com/reglookup.h"
#include "com/server/ambient.h"
#include "com/server/axcontrol.h"
#include "com/server/axinterfaces.h"
#include "com/server/enumerators.h"
#include "com/server/server.h"
#include "com/tlib/tlib.h"
#include "host/com/typelib.h"
#include "com/server/serverrec.h"
#include "com/sitemethods.h"
#include "com/vconv.h"
#include "gui/geometry/layout.h"
#include "gui/grid/input/inputprops.h"
#include "gui/geometry/rects.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/props/colours.h"
#include "gui/props/coords.h"
#include "gui/windows/rootproc.h"
#include "gui/windows/winprops.h"
#include "host/com/comruntime.h"
#include "memory/unicode.h"
#include "host/draw/bitmap.h"
#include "host/draw/blit.h"
#include "com/ocx/eventcall.h"
#include "com/server/exportdef.h"
#include "host/com/guid.h"
#include "host/com/olefont.h"
#include "host/draw/dc.h"
#include "host/draw/gdi.h"
#include "host/window/dialogs.h"
#include "ide/drag.h"
#include "ide/draghandles.h"
#include "memory/pockutil.h"
#include "names/dot.h"
#include "names/external/activex.h"
#include "names/ns.h"
#include "gui/events/forms.h"
#include "gui/windows/focus.h"
#include "com/ocx/ocxprops.h"
#include "sysfns/syscmds/wscmds.h"
#include "syserr.h"

int gui_design_mode;

void gui_set_design_mode(int on) {
    bool was = gui_design_mode != 0;
    if (on) gui_design_mode++;
    else if (gui_design_mode > 0) gui_design_mode--;
    if (was == (gui_design_mode != 0)) return;
    int32_t dispid = DISPID_AMBIENT_USERMODE;
    gui_for_each_object([](Word index, void *arg) { return ocx_notify_ambient(index, *static_cast<int32_t *>(arg)); },
                        &dispid);
}
// The main window of the program, which handles message 2245: the Root's.
static QwHwnd ocx_root_main_window() { return root_window(); }
QwHwnd (*ocx_main_window)() = ocx_root_main_window;
HResult ocx_root_last_error;

void ocx_record_create_failure(HResult hr) {
    ocx_root_last_error = hr;
    ole_record_error(GUI_ROOT, hr, nullptr, 1);
}

namespace {

const uint32_t OCX_ADVF_PRIMEFIRST = 2, OCX_OLECLOSE_NOSAVE = 1;
const uint32_t OCX_LOCALE_DEFAULT = 2048;
const uint32_t WM_PARENTNOTIFY_ = 0x210, WM_NCLBUTTONDOWN_ = 0xA1;
std::thread::id ocx_interpreter_thread;

// ---- The site objects' method tables ----

const ComFn SiteUnknownMethods[] = {com_fn(com_site_query_interface), com_fn(com_addref), com_fn(com_site_release)};
static_assert(std::size(SiteUnknownMethods) == COM_IUNKNOWN_SLOTS);

const ComFn AdviseSinkMethods[] = {
    com_fn(com_site_query_interface), com_fn(com_addref), com_fn(com_site_release),
    com_fn(com_stub_nothing),  // OnDataChange
    com_fn(com_stub_nothing),  // OnViewChange
    com_fn(com_stub_nothing),  // OnRename
    com_fn(com_stub_nothing),  // OnSave
    com_fn(com_stub_nothing),  // OnClose
};

HResult site_type_info_count(ComObject *, uint32_t *count) {
    if (count) *count = 0;
    return COM_S_OK;
}
HResult site_type_info(ComObject *, uint32_t, uint32_t, ComObject **out) {
    if (out) *out = nullptr;
    return COM_S_OK;
}
const ComFn AmbientDispatchMethods[] = {
    com_fn(com_site_query_interface), com_fn(com_addref),     com_fn(com_site_release),
    com_fn(site_type_info_count),     com_fn(site_type_info), com_fn(com_stub_notimpl),
    com_fn(ocx_ambient_invoke),
};
static_assert(std::size(AmbientDispatchMethods) == COM_IDISPATCH_SLOTS);

const ComFn SimpleFrameSiteMethods[] = {
    com_fn(com_site_query_interface), com_fn(com_addref), com_fn(com_site_release),
    com_fn(com_stub_ok),  // PreMessageFilter
    com_fn(com_stub_ok),  // PostMessageFilter
};

HResult site_enum_objects(ComObject *self, uint32_t flags, ComObject **out) {
    if (!out) return COM_E_POINTER;
    *out = com_enum_unknown_new(self->owner, (int32_t)flags);
    if (!*out) return COM_E_OUTOFMEMORY;
    com_add_ref(*out);
    return COM_S_OK;
}
const ComFn ContainerMethods[] = {
    com_fn(com_site_query_interface), com_fn(com_addref), com_fn(com_site_release),
    com_fn(com_stub_notimpl),   // ParseDisplayName
    com_fn(site_enum_objects),  // EnumObjects
    com_fn(com_stub_notimpl),   // LockContainer
};

// The eleven objects of a site set in slot order, with their extra words.
struct SiteRow {
    const char *name;
    const ComFn *methods;
    int extra;
};
const SiteRow SiteTable[COM_SITE_OBJECTS] = {
    {"IUNKNOWN", SiteUnknownMethods, 0},
    {OCX_CLIENTSITE_NAME, OcxClientSiteMethodTable, 0},
    {"IADVISESINK", AdviseSinkMethods, 1},  // its word: the head of the event connections
    {"IOLEITEMCONTAINER", ItemContainerMethods, 0},
    {"IOLEINPLACESITE", OcxInPlaceSiteMethods, 0},
    {"IOLEINPLACEUIWINDOW", OcxInPlaceUIWindowMethods, 0},
    {"IOLEINPLACEFRAME", OcxInPlaceFrameMethods, 0},
    {"IDISPATCH", AmbientDispatchMethods, 0},
    {OCX_CONTROLSITE_NAME, OcxControlSiteMethodTable, 0},
    {"ISIMPLEFRAMESITE", SimpleFrameSiteMethods, 0},
    {"IOLECONTAINER", ContainerMethods, 0},
};

// ---- Calls into the control, by slot ----

ComObject *slot_of(Word index, int slot) {
    ComObject **a = ocx_interface_array(index);
    return a ? a[slot] : nullptr;
}

// The record of a hosted control (an OCXControl, or a NetControl whose bridge handed out a
// control), null for other objects.
uint8_t *ocx_record(Word index) {
    uint8_t *r = gui_object_find(index);
    return r && (r[GREC_KIND] == GK_OCXCONTROL || r[GREC_KIND] == GK_NETCONTROL) ? r : nullptr;
}

// The message pump's question: the active object's TranslateAccelerator when the control
// announced one, else the control site's own. 0 when the key was used.
int32_t ocx_hosted_translate(GuiHostedSite *hosted, const QwMsg *msg) {
    OcxControlState *s = reinterpret_cast<OcxControlState *>(hosted);
    if (ComObject *active = s->array ? s->array[OCX_A_ACTIVE] : nullptr)
        return com_call<HResult>(active, 5, msg);
    ComObject *cs = s->site ? s->site->objects[COM_SITE_CONTROLSITE] : nullptr;
    return cs ? ocx_site_translate_accelerator(cs, msg, 0) : COM_S_FALSE;
}

// The other slots of an interface array whose first slot holds the control's IUnknown.
void ocx_client_array_fill(ComObject **a) {
    static const struct {
        int slot;
        const ComGuid *iid;
    } Wanted[] = {{OCX_A_OLEOBJECT, &IID_IOleObject}, {OCX_A_INPLACE, &IID_IOleInPlaceObject},
                  {OCX_A_VIEW, &IID_IViewObject2},    {OCX_A_PERSIST, &IID_IPersistStreamInit},
                  {OCX_A_POINTS, &IID_IConnectionPointContainer}, {OCX_A_DISPATCH, &IID_IDispatch},
                  {OCX_A_CLASSINFO, &IID_IProvideClassInfo},      {OCX_A_CONTROL, &IID_IOleControl}};
    for (const auto &w : Wanted)
        if (com_query(a[OCX_A_UNKNOWN], w.iid, &a[w.slot]) != COM_S_OK) a[w.slot] = nullptr;
}

void ocx_free_array(ComObject **a) {
    if (!a) return;
    if (ComObject *view = a[OCX_A_VIEW]) com_call<HResult>(view, 7, DVASPECT_CONTENT, OCX_ADVF_PRIMEFIRST, (ComObject *)nullptr);
    for (int i = 0; i < OCX_ARRAY_SLOTS; i++)
        if (a[i]) com_release(a[i]);
    free(a);
}

// The answers of the ambient properties that are plain values.
void ambient_bool(VARIANT *v, bool on) {
    v->vt = VT_BOOL;
    v->boolVal = on ? -1 : 0;  // VT_BOOL TRUE is -1
}
void ambient_i4(VARIANT *v, int32_t n) {
    v->vt = VT_I4;
    v->lVal = n;
}

HResult ambient_font(Word index, VARIANT *result) {
    FONTDESC desc{};
    ComObject *font = nullptr;
    font_desc_of_object(index, &desc);
    if (OleCreateFontIndirect(&desc, &IID_IFontDisp, &font) != COM_S_OK || !font)
        return DISP_E_MEMBERNOTFOUND;
    result->vt = VT_DISPATCH;
    result->pdispVal = font;
    return COM_S_OK;
}

HResult ocx_ambient_here(ComObject *self, DISPID id, uint16_t flags, DISPPARAMS *params, VARIANT *result,
                         EXCEPINFO *excep) {
    if (result) VariantInit(result);
    Word index = (Word)self->owner;
    if (flags & DISPATCH_METHOD) {
        // An event of the control sent to the site's dispatch: the first interface with events.
        OcxSinkEntry *first = nullptr;
        for (OcxSinkEntry *e = ocx_event_sink_list(index); e; e = e->next) first = e;
        static const ComGuid none{};
        return ocx_event_callback(self->owner, id, params, result, excep, first ? first->iid : none);
    }
    if (!(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
    if (!result) return COM_E_FAIL;
    Word parent = gui_parent_index(index);
    switch (id) {
    case DISPID_AMBIENT_BACKCOLOR: ambient_i4(result, (int32_t)gui_bcol(index)); return COM_S_OK;
    case DISPID_AMBIENT_FONT: return ambient_font(index, result);
    case DISPID_AMBIENT_FORECOLOR: ambient_i4(result, (int32_t)gui_fcol(index)); return COM_S_OK;
    case DISPID_AMBIENT_LOCALEID: ambient_i4(result, (int32_t)OCX_LOCALE_DEFAULT); return COM_S_OK;
    case -706: ambient_bool(result, false); return COM_S_OK;  // MESSAGEREFLECT
    case DISPID_AMBIENT_USERMODE: ambient_bool(result, gui_design_mode == 0); return COM_S_OK;
    case -710: case -711: case -712: ambient_bool(result, false); return COM_S_OK;  // UIDEAD, SHOWGRABHANDLES, SHOWHATCHING
    case DISPID_AMBIENT_DISPLAYASDEFAULT:
        ambient_bool(result, parent && gui_form_default_button(parent) == index);
        return COM_S_OK;
    case -714: case -715: ambient_bool(result, true); return COM_S_OK;  // SUPPORTSMNEMONICS, AUTOCLIP
    default: return DISP_E_MEMBERNOTFOUND;
    }
}

// The text a held slot keeps (ClassName 42, ClassID 46), empty when none.
std::u16string ocx_held_text(Word index, int slot) {
    char16_t text[256];
    size_t n = olesrv_held_text(index, slot, text, 256);
    return std::u16string(text, n);
}
const int OCX_SLOT_CLASSNAME = 42, OCX_SLOT_CLASSID = 46;

// An OCXControl's control and view object for the event layer (uncounted).
ComObject *ocx_hosted_control(Word index) { return slot_of(index, OCX_A_UNKNOWN); }
ComObject *ocx_hosted_view(Word index) { return slot_of(index, OCX_A_VIEW); }

// The layers below reach the hosting through their hooks.
const bool ocx_hooks_set = [] {
    activex_hooks.ocx_refresh_control_info = ocx_get_control_info;
    ocx_event_hooks.control_of = ocx_hosted_control;
    ocx_event_hooks.view_object_of = ocx_hosted_view;
    // A Grid places a hosted control over its cell (the object's own rectangle kept), draws it
    // in a cell and passes ambient changes on to every hosted control.
    GridHostedTable.ocx_set_object_rects = [](Word input, const QwRect *rect) { ocx_set_object_rects(input, rect, 0); };
    GridHostedTable.ocx_draw = ocx_draw;
    GridHostedTable.ocx_ambient_changed = [](int32_t dispid) {
        gui_for_each_object([](Word index, void *arg) { return ocx_notify_ambient(index, *static_cast<int32_t *>(arg)); },
                            &dispid);
    };
    return true;
}();

// The object bound to the type library of its dispatch: the library (read into the workspace's
// records) and the dispatch's interface in words 14 and 15 of its block; nothing when the
// dispatch gives no type information (its names are then looked up in its class's interface).
void ocx_bind_library(Word index, ComObject *dispatch) {
    ComObject *ti = nullptr;
    if (com_call<HResult>(dispatch, 4, 0u, (uint32_t)OCX_LOCALE_DEFAULT, &ti) != COM_S_OK || !ti) return;
    TYPEATTR *attr = nullptr;
    ComGuid iid{};
    bool described = typeinfo_type_attr(ti, &attr) == COM_S_OK && attr;
    if (described) {
        iid = attr->guid;
        typeinfo_release_type_attr(ti, attr);
    }
    com_release(ti);
    if (!described) return;
    Word lib = tlib_object_library(index, dispatch);  // held by the library list
    Word iface = lib ? tlib_find_interface(lib, iid, 0, tlib_object_flags(index)) : 0;
    Word *b = tlib_object_block(index);
    if (!lib || !b) return;
    word_slot_release(&b[14]);
    b[14] = ws_counted(lib);
    word_slot_release(&b[15]);
    b[15] = iface ? ws_counted(iface) : 0;
}

}  // namespace

// ---- State and site ----

OcxControlState *ocx_state_of(Word index) {
    uint8_t *r = ocx_record(index);
    return r ? reinterpret_cast<OcxControlState *>(gui_rec_u64(r, GREC_HOSTED_REF)) : nullptr;
}

GuiHostedSite *ocx_hosted_site(Word index) {
    OcxControlState *s = ocx_state_of(index);
    return s ? &s->hosted : nullptr;
}

ComObject **ocx_interface_array(Word index) {
    OcxControlState *s = ocx_state_of(index);
    return s ? s->array : nullptr;
}

ComSite *ocx_site_new(Word index) {
    if (ocx_interpreter_thread == std::thread::id()) ocx_interpreter_thread = std::this_thread::get_id();
    ComSite *site = static_cast<ComSite *>(calloc(1, sizeof(ComSite)));
    if (!site) return nullptr;
    for (int i = 0; i < COM_SITE_OBJECTS; i++) {
        const SiteRow &row = SiteTable[i];
        site->objects[i] = com_object_new(row.name, row.methods, (int32_t)index, row.extra);
        if (!site->objects[i]) {
            ocx_site_free(site);
            return nullptr;
        }
    }
    return site;
}

void ocx_site_free(ComSite *site) {
    if (!site) return;
    for (ComObject *o : site->objects)
        if (o) com_object_free(o);
    free(site);
}

ComSite *ocx_site_of(int32_t owner) {
    if (owner <= 0) return nullptr;
    if (OleClientRecord *rec = gui_object_class((Word)owner) == GC_OLECLIENT ? ole_client_record((Word)owner) : nullptr)
        return rec->site;
    OcxControlState *s = ocx_state_of((Word)owner);
    return s ? s->site : nullptr;
}

ComObject **ocx_client_array_new(ComObject *unknown) {
    ComObject **a = static_cast<ComObject **>(calloc(OCX_ARRAY_SLOTS, sizeof(ComObject *)));
    if (!a || !unknown) return a;
    com_add_ref(unknown);
    a[OCX_A_UNKNOWN] = unknown;
    ocx_client_array_fill(a);
    return a;
}

void ocx_client_array_free(ComObject **array) { ocx_free_array(array); }

void ocx_note_interpreter_thread() { ocx_interpreter_thread = std::this_thread::get_id(); }

// ---- Creation and teardown ----

// The state of a new hosted control, kept in its record, with its interface array and site
// set; null (nothing kept) when memory is short.
static OcxControlState *ocx_state_new(Word index, uint8_t *r) {
    OcxControlState *s = static_cast<OcxControlState *>(calloc(1, sizeof(OcxControlState)));
    if (!s) return nullptr;
    s->hosted.translate_accelerator = ocx_hosted_translate;
    s->index = index;
    s->array = static_cast<ComObject **>(calloc(OCX_ARRAY_SLOTS, sizeof(ComObject *)));
    s->site = ocx_site_new(index);
    object_pixel_rect(r, &s->rect);
    gui_rec_set_u64(r, GREC_HOSTED_REF, reinterpret_cast<uint64_t>(s));
    return s;
}

// The client site given before or after InitNew (none for a control made elsewhere), as the
// misc-status bits ask.
static void ocx_give_client_site(OcxControlState *s, bool init_new) {
    ComObject **a = s->array, *ole = a[OCX_A_OLEOBJECT], *client = s->site->objects[COM_SITE_CLIENTSITE];
    bool first = s->misc & OLEMISC_SETCLIENTSITEFIRST;
    if (ole && first) com_call<HResult>(ole, 3, client);  // SetClientSite
    if (init_new && a[OCX_A_PERSIST]) com_call<HResult>(a[OCX_A_PERSIST], 8);  // InitNew
    if (ole && !first) com_call<HResult>(ole, 3, client);
}

// Run, shown and in place unless it is invisible at run time; then its window becomes the
// object's, bound to it and subclassed. A window that already hosts another object's control
// is refused (false): it is bound to that object, and a second subclass would have our own
// procedure as its previous one and call itself without end.
static bool ocx_activate(Word index, OcxControlState *s) {
    if (!(s->misc & OLEMISC_INVISIBLEATRUNTIME)) {
        OleRun(s->array[OCX_A_UNKNOWN]);
        ocx_set_host_names(index);
        ocx_do_verb(index, OCX_VERB_SHOW);
        ocx_do_verb(index, OLEIVERB_INPLACEACTIVATE);
    }
    if (QwHwnd w = (QwHwnd)ocx_control_window(index)) {
        if (wprop_get((uint64_t)w, WPROP_OCX_STATE)) return false;
        if (uint8_t *r = ocx_record(index)) gui_rec_set_u64(r, GREC_HWND, (uint64_t)w);
        wprop_set((uint64_t)w, WPROP_OBJECT, (uint64_t)index);
        wprop_set((uint64_t)w, WPROP_OCX_STATE, reinterpret_cast<uint64_t>(s));
        s->previous = (QwWndProc)qw_set_window_long(w, GWL_WNDPROC, (int64_t)ocx_subclass_proc);
        s->subclassed = w;
    }
    return true;
}

// A control whose window another object's control holds: taken down again, E_FAIL its
// LastError.
static int ocx_refuse_window(Word index) {
    ocx_record_create_failure(COM_E_FAIL);
    ocx_control_destroy(index);
    return OCX_CANNOT_CREATE;
}

int ocx_control_create(Word index, Word cls, uint64_t *out) {
    *out = 0;
    uint8_t *r = ocx_record(index);
    OcxControlState *s = r ? ocx_state_new(index, r) : nullptr;
    if (!s) return OCX_CANNOT_CREATE;
    s->cls = ocx_class_add_control(cls);
    ComObject *factory = s->cls ? s->cls->factory : nullptr;
    HResult hr = COM_E_FAIL;
    if (s->array && s->site && factory)
        hr = com_call<HResult>(factory, 3, (ComObject *)nullptr, &IID_IUnknown, &s->array[OCX_A_UNKNOWN]);
    if (hr < 0 || !s->array || !s->array[OCX_A_UNKNOWN]) {
        ocx_record_create_failure(hr);
        ocx_control_destroy(index);
        return OCX_CANNOT_CREATE;
    }
    ocx_client_array_fill(s->array);
    s->misc = ocx_misc_status(index);
    ocx_give_client_site(s, true);
    OleSetContainedObject(s->array[OCX_A_UNKNOWN], 1);
    ocx_get_control_info((int32_t)index);
    if (ComObject *disp = gui_object_dispatch(index)) {
        ocx_bind_library(index, disp);
    } else {
        ocx_control_destroy(index);
        return OCX_NO_DISPATCH;
    }
    ocx_connect_events(index);
    if (!ocx_activate(index, s)) return ocx_refuse_window(index);
    *out = reinterpret_cast<uint64_t>(s);
    ocx_apply_pending_props(index);
    return 0;
}

int ocx_net_control_host(Word index, ComObject *unknown) {
    uint8_t *r = ocx_record(index);
    OcxControlState *s = r && unknown && r[GREC_KIND] == GK_NETCONTROL ? ocx_state_new(index, r) : nullptr;
    if (!s || !s->array || !s->site) {
        if (s) ocx_control_destroy(index);
        if (unknown) com_release(unknown);
        return OCX_CANNOT_CREATE;
    }
    s->array[OCX_A_UNKNOWN] = unknown;
    ocx_client_array_fill(s->array);
    s->misc = ocx_misc_status(index);
    ocx_give_client_site(s, false);
    if (!ocx_activate(index, s)) return ocx_refuse_window(index);
    return 0;
}

void ocx_control_destroy(Word index) {
    uint8_t *r = ocx_record(index);
    OcxControlState *s = ocx_state_of(index);
    if (!s) {
        ocx_release_events(index);
        return;
    }
    ocx_release_events(index);  // the connections the site's IAdviseSink holds, the sink list
    if (ComObject **a = s->array) {
        if (a[OCX_A_INPLACE]) {
            com_call<HResult>(a[OCX_A_INPLACE], 6);  // UIDeactivate
            com_call<HResult>(a[OCX_A_INPLACE], 5);  // InPlaceDeactivate
        }
        if (a[OCX_A_OLEOBJECT]) {
            com_call<HResult>(a[OCX_A_OLEOBJECT], 3, (ComObject *)nullptr);  // SetClientSite
            com_call<HResult>(a[OCX_A_OLEOBJECT], 6, OCX_OLECLOSE_NOSAVE);       // Close
        }
    }
    // A window the control kept past its deactivation no longer reaches the state.
    if (QwHwnd w = s->subclassed; w && qw_is_window(w)) {
        qw_set_window_long(w, GWL_WNDPROC, (int64_t)s->previous);
        wprop_remove((uint64_t)w, WPROP_OCX_STATE);
        s->subclassed = 0;
    }
    ocx_free_array(s->array);
    s->array = nullptr;
    ocx_site_free(s->site);
    s->site = nullptr;
    if (s->window) qw_destroy_window((QwHwnd)s->window);
    if (s->cls) ocx_class_release(index);  // the control's count of its class record
    if ((r = ocx_record(index))) {
        gui_rec_set_u64(r, GREC_HOSTED_REF, 0);
        gui_rec_set_u64(r, GREC_HWND, 0);
    }
    free(s);
}

// ---- Layout, verbs, pages ----

void ocx_set_object_rects(Word index, const QwRect *rect, int store) {
    OcxControlState *s = ocx_state_of(index);
    ComObject *inplace = s && s->array ? s->array[OCX_A_INPLACE] : nullptr;
    if (inplace && com_call<HResult>(inplace, 7, rect, rect) == COM_S_OK && store) {
        s->rect = *rect;
        if (ComObject *ole = s->array[OCX_A_OLEOBJECT]) {
            int32_t dpi_x, dpi_y;
            ocx_screen_dpi(&dpi_x, &dpi_y);
            int32_t size[2] = {qw_mul_div(qw_rect_width(*rect), HIMETRIC_PER_INCH, dpi_x),
                               qw_mul_div(qw_rect_height(*rect), HIMETRIC_PER_INCH, dpi_y)};
            com_call<HResult>(ole, 17, DVASPECT_CONTENT, size);  // SetExtent
        }
    }
    gui_after_resize(index, nullptr);
}

HResult ocx_do_verb(Word index, int32_t verb) {
    OcxControlState *s = ocx_state_of(index);
    ComObject *ole = s && s->array ? s->array[OCX_A_OLEOBJECT] : nullptr;
    if (!ole) return COM_S_OK;
    QwRect extent{0, 0, 0, 0};
    gui_object_extent(index, &extent);
    return com_call<HResult>(ole, 11, verb, (void *)nullptr, s->site->objects[COM_SITE_CLIENTSITE], (int32_t)0,
                             ocx_parent_window(index), &extent);
}

int ocx_show_properties(Word index) {
    HResult hr = ocx_do_verb(index, OLEIVERB_PROPERTIES);
    if (hr < 0) {
        char16_t caption[16];
        char text[16];
        snprintf(text, sizeof text, "%x", (unsigned)hr);
        size_t i = 0;
        for (; text[i]; i++) caption[i] = (char16_t)text[i];
        caption[i] = 0;
        qw_message_box((QwHwnd)ocx_parent_window(index), u"PropSheet err", caption, MB_OK);
    }
    return 1;
}

void ocx_get_control_info(int32_t index) {
    OcxControlState *s = index > 0 ? ocx_state_of((Word)index) : nullptr;
    ComObject *control = s && s->array ? s->array[OCX_A_CONTROL] : nullptr;
    if (!control) return;
    s->info = OcxControlInfo{};
    s->info.cb = sizeof(OcxControlInfo);
    com_call<HResult>(control, 3, &s->info);
}

uint32_t ocx_misc_status(Word index) {
    ComObject *ole = slot_of(index, OCX_A_OLEOBJECT);
    uint32_t bits = 0;
    if (ole && com_call<HResult>(ole, 22, DVASPECT_CONTENT, &bits) != COM_S_OK) bits = 0;
    return bits;
}

void ocx_set_host_names(Word index) {
    ComObject *ole = slot_of(index, OCX_A_OLEOBJECT);
    if (!ole) return;
    char16_t app[300];
    wsid_to_wide(app, 300);
    // The full name of the object's space (#.F.D) without its "#.", at most 255 characters.
    Word *b = gui_object_block(index);
    Word *space = b ? ns_space_of(b[GOB_SPACE]) : nullptr;
    size_t m = space ? ns_name_length(ws_word(space)) : 0;
    std::u16string doc(m, u'\0');
    if (m) ns_name_write(ws_word(space), doc.data() + m);
    if (doc.compare(0, 2, u"#.") == 0) doc.erase(0, 2);
    if (doc.size() > 255) doc.resize(255);
    com_call<HResult>(ole, 5, (const char16_t *)app, doc.c_str());
}

uint64_t ocx_control_window(Word index) {
    uint64_t w = 0;
    if (ComObject *active = slot_of(index, OCX_A_ACTIVE))
        if (com_call<HResult>(active, 3, &w) == COM_S_OK && w) return w;
    w = 0;
    if (ComObject *inplace = slot_of(index, OCX_A_INPLACE))
        if (com_call<HResult>(inplace, 3, &w) != COM_S_OK) w = 0;
    return w;
}

int ocx_draw(Word index, QwHdc dc, const QwRect *rect) {
    ComObject *view = slot_of(index, OCX_A_VIEW);
    if (!view || !dc || !rect) return 0;
    int32_t w = qw_rect_width(*rect), h = qw_rect_height(*rect);
    QwHdc mem = qw_create_compatible_dc(dc);
    QwGdiObj bitmap = qw_create_compatible_bitmap(dc, w, h);
    QwGdiObj old = qw_select_object(mem, bitmap);
    qw_bit_blt(mem, 0, 0, w, h, dc, rect->left, rect->top, SRCCOPY);
    QwRect bounds{0, 0, w, h};
    com_call<HResult>(view, 3, DVASPECT_CONTENT, (int32_t)-1, (void *)nullptr, (void *)nullptr, (QwHdc)0, mem,
                      &bounds, (QwRect *)nullptr, (void *)nullptr, (uint64_t)0);
    qw_bit_blt(dc, rect->left, rect->top, w, h, mem, 0, 0, SRCCOPY);
    qw_select_object(mem, old);
    qw_delete_object(bitmap);
    qw_delete_dc(mem);
    return 1;
}

bool ocx_uses_dispatch(Word index, ComObject *dispatch) {
    uint8_t *r = gui_object_find(index);
    if (!r || !dispatch || (r[GREC_KIND] != GK_OCXCONTROL && r[GREC_CLASS] != GC_OLECLIENT)) return false;
    return gui_object_dispatch(index) == dispatch;
}

int ocx_notify_ambient(Word index, int32_t dispid) {
    if (ComObject *control = slot_of(index, OCX_A_CONTROL)) com_call<HResult>(control, 5, dispid);
    return 1;
}

// The name of the member with that DISPID in the interface's records (not one generated from an
// earlier answer): 1 and the name in *out when one has it, 0 when none.
static int member_name_of_dispid(Word iface, DISPID id, std::u16string *out) {
    for (int which = IF_PROPERTIES; which <= IF_METHODS; which++) {
        Word table = tlib_slot(iface, which);
        for (Word i = 0; i < tlib_members(table); i++) {
            Word names = tlib_member_slot(table, i, MS_NAMES);
            const MemberInfo *info = tlib_member_info(table, i);
            if (info->dispid != id || (info->flags & MF_GENERATED) || !ws_is_block(names)) continue;
            const Word *a = ws_ptr(names);
            out->clear();
            for (Word k = 0; k < ws_array_count(a) && char_at(a, k) != 0; k++) *out += (char16_t)char_at(a, k);
            return 1;
        }
    }
    return 0;
}

int ocx_member_dispid(Word index, const char16_t *name, DISPID *id) {
    ComObject *disp = gui_object_dispatch(index);
    if (!disp || !name) return 0;
    char16_t text[256];
    size_t n = 0;
    for (; name[n] && n < 255; n++) text[n] = name[n];
    text[n] = 0;
    char16_t *names[1] = {text};
    static const ComGuid null_iid{};
    uint32_t locale = gui_object_locale(index);
    if (com_call<HResult>(disp, 5, &null_iid, names, 1u, locale, id) != COM_S_OK) return 0;
    // The type information the object is bound to names the member as it is written, or the
    // name is not the member's (a GetIDsOfNames that ignores case finds it all the same).
    std::u16string known;
    Word iface = tlib_object_names_interface(index);
    if (iface && member_name_of_dispid(iface, *id, &known)) return known == text ? 1 : 0;
    ComObject *ti = nullptr;
    if (com_call<HResult>(disp, 4, 0u, locale, &ti) != COM_S_OK || !ti) return 1;
    BSTR got = nullptr;
    uint32_t count = 0;
    HResult hr = com_call<HResult>(ti, 7, *id, &got, 1u, &count);  // GetNames
    com_release(ti);
    if (hr != COM_S_OK) return 1;
    bool same = got && std::u16string(got, SysStringLen(got)) == std::u16string(text);
    SysFreeString(got);
    return same ? 1 : 0;
}

// ---- Accessors ----

uint64_t ocx_parent_window(Word index) {
    for (Word i = gui_parent_index(index), n = gui_object_vector_length() + 1; i && n; n--, i = gui_parent_index(i)) {
        uint8_t *r = gui_object_find(i);
        if (!r) return 0;
        if (r[GREC_KIND] == GK_WINDOW || r[GREC_KIND] == GK_OCXCONTROL) return gui_object_hwnd(i);
        if (i == GUI_ROOT) break;
    }
    return 0;
}

ComObject *gui_object_dispatch(Word index) {
    uint8_t *r = gui_object_find(index);
    if (!r) return nullptr;
    if (r[GREC_KIND] == GK_OCXCONTROL) return slot_of(index, OCX_A_DISPATCH);
    if (r[GREC_CLASS] == GC_OLECLIENT) {  // the client's interface set, else the interface it was made over
        OleClientRecord *rec = ole_client_record(index);
        if (rec && rec->interfaces) return rec->interfaces->dispatch;
        return reinterpret_cast<ComObject *>(gui_rec_u64(r, GREC_COM_POINTER));
    }
    if (r[GREC_CLASS] == GC_OLESERVER) {
        ComServerRecord *rec = gui_server_record(index);
        return rec && rec->interfaces ? rec->interfaces[SERVED_DISPATCH] : nullptr;
    }
    if (r[GREC_CLASS] == GC_ACTIVEXCONTAINER) {  // the container's ambient IDispatch
        ComObject **site = gui_ole_site_set(index);
        return site ? site[COM_SITE_DISPATCH] : nullptr;
    }
    return nullptr;
}

ComObject *gui_object_dispatch_counted(Word index) {
    ComObject *d = gui_object_dispatch(index);
    if (d) com_add_ref(d);
    return d;
}

void gui_set_locale_from_library(Word index, ComObject *library) {
    TLIBATTR *attr = nullptr;
    if (!library || com_call<HResult>(library, TLS_GETLIBATTR, &attr) != COM_S_OK || !attr) return;
    uint8_t *r = gui_object_find(index);
    if (r && r[GREC_CLASS] == GC_OLECLIENT) gui_rec_set_u32(r, GREC_OLE_LOCALE, attr->lcid);
    com_call<void>(library, TLS_RELEASETLIBATTR, attr);
}

uint32_t gui_object_locale(Word index) {
    uint8_t *r = gui_object_find(index);
    uint32_t lcid = r && r[GREC_CLASS] == GC_OLECLIENT ? gui_rec_u32(r, GREC_OLE_LOCALE) : 0;
    return lcid ? lcid : OCX_LOCALE_DEFAULT;
}

int ocx_classid_parse(Word index, ComGuid *out) {
    std::u16string text = ocx_held_text(index, OCX_SLOT_CLASSID);
    return !text.empty() && CLSIDFromString(text.c_str(), out) == COM_S_OK;
}

int ocx_resolve_clsid(Word index, ComGuid *out) {
    if (ocx_classid_parse(index, out)) return 0;
    bool given = !ocx_held_text(index, OCX_SLOT_CLASSID).empty();
    std::u16string name = ocx_held_text(index, OCX_SLOT_CLASSNAME);
    if (!name.empty() && reg_clsid_by_progid(name.c_str(), out) == COM_S_OK) {
        char16_t braced[GUID_TEXT_UNITS];
        StringFromGUID2(*out, braced, GUID_TEXT_UNITS);
        gui_held_set(index, OCX_SLOT_CLASSID, ws_word(pk_vector_from_wstr(braced)));
        return 0;
    }
    return given ? 414 : 415;
}

// ---- The ambient dispatch ----

HResult ocx_ambient_invoke(ComObject *self, DISPID id, const ComGuid *iid, uint32_t, uint16_t flags,
                           DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep, uint32_t *arg_error) {
    static const ComGuid null_iid{};
    if (!iid || !com_guid_equal(*iid, null_iid)) return COM_E_INVALIDARG;
    if (ocx_interpreter_thread != std::thread::id() && std::this_thread::get_id() != ocx_interpreter_thread) {
        QwHwnd main = ocx_main_window ? ocx_main_window() : 0;
        OcxAmbientCall call{self, id, flags, params, result, excep, arg_error};
        uint64_t answer = 0;
        if (!main || !qw_send_timeout(main, OCX_MSG_AMBIENT, 0, reinterpret_cast<int64_t>(&call), SMTO_NORMAL, 1000,
                                      &answer))
            return COM_E_FAIL;
        return (HResult)answer;
    }
    return ocx_ambient_here(self, id, flags, params, result, excep);
}

int64_t ocx_ambient_from_thread(const OcxAmbientCall *c) {
    if (!c) return COM_E_FAIL;
    return ocx_ambient_here(c->self, c->id, c->flags, c->params, c->result, c->excep);
}

// ---- The control window's procedure ----

int64_t ocx_subclass_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    OcxControlState *s = reinterpret_cast<OcxControlState *>(wprop_get((uint64_t)h, WPROP_OCX_STATE));
    if (!s || sys_error_active()) return 0;
    QwWndProc previous = s->previous;
    Word index = s->index;
    switch (msg) {
    case WM_SETFOCUS:
        if (gui_design_mode) draghandles_attach(index);
        if (Word parent = gui_parent_index(index)) gui_select_default_button(parent, index);
        break;
    case WM_TIMER: case WM_FOCUS_GAINED: case WM_FOCUS_LOST:
        if (gui_hover_handler(index, msg, wp, lp)) return 0;
        break;
    case WM_LBUTTONDOWN: case WM_NCLBUTTONDOWN_: case WM_PARENTNOTIFY_:
        if (msg == WM_PARENTNOTIFY_ && (wp & 0xFFFF) != WM_LBUTTONDOWN) break;
        if (gui_design_mode) {
            draghandles_attach(index);
            if (drag_start(index, 0)) return 0;
        }
        break;
    case WM_DESTROY:
        qw_set_window_long(h, GWL_WNDPROC, (int64_t)previous);
        wprop_remove((uint64_t)h, WPROP_OCX_STATE);
        s->subclassed = 0;
        break;
    default: break;
    }
    return previous ? qw_call_window_proc(previous, h, msg, wp, lp) : qw_def_window_proc(h, msg, wp, lp);
}
