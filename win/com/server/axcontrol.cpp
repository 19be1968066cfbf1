// The container side of an ActiveXControl written in APL (see axcontrol.h).
#include "com/server/axcontrol.h"
#include "com/server/ambient.h"

#include "com/server/server.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "com/membercall.h"
#include "com/ocx/dualsink.h"
#include "com/server/exportdef.h"
#include "com/server/persist.h"
#include "com/vconv.h"
#include "core/aplmain.h"
#include "core/parseint.h"
#include "err.h"
#include "memory/regs.h"
#include "com/server/axinterfaces.h"
#include "com/sitemethods.h"
#include "gui/create/create.h"
#include "gui/events/evsync.h"
#include "gui/events/forms.h"
#include "gui/guiobj.h"
#include "gui/props/coords.h"
#include "gui/windows/formproc.h"
#include "gui/windows/winutil.h"
#include "host/draw/dc.h"
#include "host/draw/metafile.h"
#include "host/window/cursor.h"
#include "status.h"
#include "gui/objlife.h"
#include "gui/props/colours.h"
#include "host/window/user.h"
#include "memory/pockutil.h"

namespace {

// ---- Connection points ----

HResult axc_cp_query(ComObject *self, const ComGuid *iid, ComObject **out) {
    if (!out) return COM_E_POINTER;
    *out = nullptr;
    if (!iid || (!com_guid_equal(*iid, IID_IUnknown) && !com_guid_equal(*iid, IID_IConnectionPoint)))
        return COM_E_NOINTERFACE;
    *out = self;
    com_add_ref(self);
    return COM_S_OK;
}

void axc_cp_disconnect_all(AxcConnectionPoint *cp) {
    while (AxcConnection *c = cp->connections) {
        cp->connections = c->next;
        if (c->sink) com_release(c->sink);
        free(c);
    }
}

void axc_cp_final_release(ComObject *self) { axc_cp_disconnect_all(axc_connection_point(self)); }

HResult axc_cp_get_interface(ComObject *self, ComGuid *iid) {
    if (!iid) return COM_E_POINTER;
    *iid = axc_connection_point(self)->iid;
    return COM_S_OK;
}

// The container of the point: the served object's, which is another issue's; none yet.
HResult axc_cp_get_container(ComObject *, ComObject **out) {
    if (out) *out = nullptr;
    return COM_E_NOINTERFACE;
}

HResult axc_cp_advise(ComObject *self, ComObject *sink, uint32_t *cookie) {
    AxcConnectionPoint *cp = axc_connection_point(self);
    if (cookie) *cookie = 0;
    if (!sink || !cookie) return COM_E_POINTER;
    int32_t number = ++cp->last_cookie;  // given even when the sink is refused
    ComObject *as = nullptr;
    if (com_query(sink, &cp->iid, &as) != COM_S_OK || !as) return COM_E_OUTOFMEMORY;
    AxcConnection *c = (AxcConnection *)malloc(sizeof(AxcConnection));
    if (!c) {
        com_release(as);
        return COM_E_OUTOFMEMORY;
    }
    *c = AxcConnection{cp->connections, number, as};
    cp->connections = c;
    *cookie = (uint32_t)number;
    return COM_S_OK;
}

HResult axc_cp_unadvise(ComObject *self, uint32_t cookie) {
    AxcConnectionPoint *cp = axc_connection_point(self);
    for (AxcConnection **l = &cp->connections; *l; l = &(*l)->next) {
        if ((uint32_t)(*l)->cookie != cookie) continue;
        AxcConnection *c = *l;
        *l = c->next;
        if (c->sink) com_release(c->sink);
        free(c);
        return COM_S_OK;
    }
    return CONNECT_E_NOCONNECTION;
}

// ---- Stock properties ----

bool axc_stock_unsupported(DISPID d) {
    static const DISPID ranges[][2] = {{-803, -800}, {-728, -728}, {-726, -726}, {-716, -705}, {-703, -702},
                                       {-609, -600}, {-552, -550}, {-525, -519}, {-516, -516}, {-512, -507},
                                       {-505, -502}};
    for (const auto &r : ranges)
        if (d >= r[0] && d <= r[1]) return true;
    return false;
}

// The caption held in the object's block (its first text slot), at most 256 characters.
std::u16string axc_caption(Word index) {
    Word v = gui_held_value(index, GS_TEXT);
    if (!ws_is_block(v)) return u"";
    char32_t text[257];
    int64_t n = pk_chars_to_str32(ws_ptr(v), text, 256);
    std::u16string out;
    for (int64_t i = 0; i < n; i++) {
        char32_t c = text[i];
        if (c > 0xFFFF) {
            c -= 0x10000;
            out += (char16_t)(0xD800 + (c >> 10));
            out += (char16_t)(0xDC00 + (c & 0x3FF));
        } else {
            out += (char16_t)c;
        }
    }
    return out;
}

// ---- Firing events ----

const DISPID AXC_EVENT_DISPID_BASE = 0x1000000;
const uint16_t AXC_DISPATCH_METHOD = 1;

// The served object's event connection point (counted), found by QueryInterface of its
// dispatch object; null when it has none or it is not one of ours.
ComObject *axc_event_connection_point(Word index) {
    ComServerRecord *rec = gui_server_record(index);
    if (!rec || !rec->interfaces) return nullptr;
    ComObject *cp = nullptr;
    if (ComObject *dispatch = rec->interfaces[SERVED_DISPATCH]) {
        if (com_query(dispatch, &IID_IConnectionPoint, &cp) != COM_S_OK || !cp) return nullptr;
    } else if ((cp = rec->interfaces[SERVED_CONNECTIONPOINT])) {
        com_add_ref(cp);
    } else {
        return nullptr;
    }
    if (!com_is_own_object(cp, com_fn(axc_cp_query))) {
        com_release(cp);
        return nullptr;
    }
    return cp;
}

// The container's ambient UIDEAD: true while the container wants the control to ignore input.
bool axc_ambient_ui_dead(Word index) {
    VARIANT v{};
    if (axc_ambient(index, DISPID_AMBIENT_UIDEAD, &v) < 0) return false;
    return (v.vt == VT_BOOL && v.boolVal) || (v.vt != VT_BOOL && v.vt != VT_EMPTY && v.lVal);
}

// The arguments of the call as DISPPARAMS, the last first: the items of Rarg after the event
// name, each converted to its parameter's type (a VARIANT's own without one).
struct AxcArgs {
    std::vector<VARIANT> values;
    DISPPARAMS params{};
};

void axc_build_args(const MemberCall *call, Word *items, Word count, AxcArgs *out) {
    out->values.assign((size_t)count, VARIANT{});
    const ParamNode *node = call->params;
    for (Word i = 0; i < count; i++) {
        VARIANT &v = out->values[(size_t)(count - 1 - i)];
        v.vt = node ? node->vartype : (VARTYPE)VT_VARIANT;
        Word item = ws_counted(items[i]);
        apl_to_variant(&item, &v, node, 0);
        slot_release(&item);
        if (node) node = node->next;
    }
    out->params = DISPPARAMS{out->values.data(), nullptr, (uint32_t)count, 0};
}

}  // namespace

HResult axc_fire_to_sinks(Word index, MemberCall *call, Word *items, Word count) {
    ComObject *cp = axc_event_connection_point(index);
    if (!cp) return 0;
    AxcConnectionPoint *state = axc_connection_point(cp);
    if (state->freeze) {
        com_release(cp);
        return 0;
    }
    // Our reference and the converted arguments are given back however the conversion or a
    // sink's call ends (a conversion may raise an APL error before any sink is called).
    struct Hold {
        ComObject *cp;
        AxcArgs args;
        ~Hold() {
            for (VARIANT &v : args.values) variant_clear_arg(&v, 1);
            com_release(cp);
        }
    } hold{cp, {}};
    AxcArgs &args = hold.args;
    axc_build_args(call, items, count, &args);
    HResult result = 0;
    for (AxcConnection *c = state->connections, *next; c; c = next) {
        next = c->next;  // a sink may disconnect itself while it is called
        slot_release(&Rslt());
        VARIANT answer;
        VariantInit(&answer);
        ComGuid none{};
        result = com_call<HResult>(c->sink, 6, call->dispid, &none, (uint32_t)call->lcid, AXC_DISPATCH_METHOD,
                                   &args.params, &answer, (void *)nullptr, (uint32_t *)nullptr);
        if (result == COM_S_OK && answer.vt != VT_EMPTY) variant_to_apl(&Rslt(), &answer, call->result, 2048, 0, 0);
        VariantClear(&answer);
    }
    return result;
}

void axc_fire_event(Word index) {
    Word *a = ws_is_block(Rarg()) ? ws_ptr(Rarg()) : nullptr;
    if (!a || ws_kind(a) != BK_NESTED) err_raise(EN_DOMAIN, 0, 0, "activex", 1273);
    if (ws_rank(a) == 0 || ws_array_count(a) < 2) err_raise(EN_LENGTH, 0, 0, "activex", 1275);
    if (ws_rank(a) != 1) err_raise(EN_RANK, 0, 0, "activex", 1277);
    Word *items = ws_array_data(a), count = ws_array_count(a);
    Word *name = ws_is_block(items[1]) ? ws_ptr(items[1]) : nullptr;
    if (!name || ws_kind(name) != BK_SIMPLE || ws_rank(name) != 1 || !ws_is_char_type(ws_elem_type(name)))
        err_raise(EN_DOMAIN, 0, 0, "activex", 1282);
    char32_t text[256];
    int64_t n = ws_array_count(name) < 256 ? pk_chars_to_str32(name, text, 255) : -1;
    std::u16string event;
    for (int64_t i = 0; i < n; i++) event += (char16_t)text[i];
    // The event's place among ExportedEvents gives its DISPID.
    Word *list = export_list_get(index, EXPORT_EVENTS);
    Word *names = list ? export_list_value(list) : nullptr;
    int64_t k = -1;
    if (names && ws_kind(names) != BK_SIMPLE)
        for (Word i = 0; i < ws_array_count(names) && k < 0; i++) {
            Word *e = ws_is_block(ws_array_data(names)[i]) ? ws_ptr(ws_array_data(names)[i]) : nullptr;
            char32_t t[256];
            if (!e || ws_array_count(e) != (Word)n || n < 0) continue;
            pk_chars_to_str32(e, t, 255);
            bool same = true;
            for (int64_t c = 0; c < n && same; c++) same = t[c] == text[c];
            if (same) k = (int64_t)i;
        }
    if (names) {
        Word w = ws_word(names);
        slot_release(&w);
    }
    if (n < 0 || k < 0) err_raise(EN_DOMAIN, 0, 0, "activex", 1288);
    MemberCall *call = member_call_of_event(index, event.data(), event.size());
    if (!call) err_raise(EN_DOMAIN, 0, 0, "activex", 1294);
    call->dispid = AXC_EVENT_DISPID_BASE + (DISPID)k;
    call->invoke_kind = AXC_DISPATCH_METHOD;
    // The call record goes whatever the firing raises.
    struct Free {
        MemberCall *call;
        ~Free() { member_call_free(call); }
    } free_call{call};
    axc_fire_to_sinks(index, call, items + 2, count - 2);
    if (!interp_flags[IFB_RESULT_WANTED]) {
        slot_release(&Rslt());
        return;
    }
    if (Rslt()) return;
    // No sink answered: the items after the event name (a simple scalar alone, as itself).
    a = ws_ptr(Rarg());
    items = ws_array_data(a);
    Word rest = count - 2;
    if (rest == 1 && ws_is_block(items[2]) && ws_kind(ws_ptr(items[2])) == BK_SIMPLE && ws_rank(ws_ptr(items[2])) == 0) {
        pi_reg_set(REG_RSLT, ws_counted(items[2]));
        return;
    }
    Word *out = ws_alloc_array(ET_POINTER, 1, rest);
    // Read from its root: the allocation can move it.
    for (Word i = 0; i < rest; i++) ws_array_data(out)[i] = ws_counted(ws_array_data(ws_ptr(Rarg()))[2 + i]);
    Word w = ws_word(out);
    pk_simplify(&w);
    pi_reg_set(REG_RSLT, w);
}

// ---- The record and the container ----

namespace {

const int AXC_DPI = 96;  // qwin's fixed dots per inch
const uint32_t AXC_WM_SETFOCUS = 7, AXC_WM_KILLFOCUS = 8, AXC_WM_SHOWWINDOW = 0x18, AXC_WM_KEYDOWN = 256;

ComServerRecord *axc_record(Word index) { return gui_server_record(index); }

ComObject *axc_site(Word index, int slot) {
    ComServerRecord *r = axc_record(index);
    return r && r->site ? r->site[slot] : nullptr;
}

QwHwnd axc_hwnd(Word index) { return (QwHwnd)gui_object_hwnd(index); }

void axc_release_slot(ComObject **slot) {
    if (ComObject *o = *slot) {
        *slot = nullptr;
        com_release(o);
    }
}

// The held site and the ten container interfaces asked of it (slots 5 and 6, the in-place
// frame and document window, go with them).
void axc_release_site_set(ComServerRecord *r) {
    if (!r->site) return;
    for (int i = 0; i < AXC_SITE_SLOTS; i++) axc_release_slot(&r->site[i]);
}

int32_t axc_aspect_slot(uint32_t aspect) {
    switch (aspect) {
    case DVASPECT_CONTENT: return 0;
    case DVASPECT_THUMBNAIL: return 1;
    case DVASPECT_ICON: return 2;
    case DVASPECT_DOCPRINT: return 3;
    default: return -1;
    }
}

// The window's rectangle in its parent's client coordinates (the screen for a top-level one).
QwRect axc_window_rect(QwHwnd w) {
    QwRect r{};
    qw_get_window_rect(w, &r);
    QwHwnd parent = qw_get_parent(w);
    if (parent && (qw_get_window_long(w, GWL_STYLE) & WS_CHILD)) {
        QwPoint a{r.left, r.top}, b{r.right, r.bottom};
        qw_screen_to_client(parent, &a);
        qw_screen_to_client(parent, &b);
        r = QwRect{a.x, a.y, b.x, b.y};
    }
    return r;
}

// Shows or hides the windows of the child Forms and PropertySheets, all the way down: shown
// by their own Visible setting, or all hidden.
struct AxcShowChildren {
    bool show;
};
int axc_show_children(Word child, void *arg, Word *) {
    bool show = static_cast<AxcShowChildren *>(arg)->show;
    if (uint8_t *r = gui_object_find(child)) {
        int cls = r[GREC_CLASS];
        if ((cls == GC_FORM || cls == GC_PROPERTYSHEET) && gui_object_hwnd(child))
            qw_show_window((QwHwnd)gui_object_hwnd(child),
                           show && (gui_rec_flags(r) & GF_VISIBLE) ? SW_SHOWNORMAL : SW_HIDE);
    }
    gui_for_each_child(child, axc_show_children, arg);
    return 1;
}

void axc_hide(Word index) {
    QwHwnd w = axc_hwnd(index);
    if (!w || !qw_is_window_visible(w)) return;
    qw_show_window(w, SW_HIDE);
    AxcShowChildren hide{false};
    gui_for_each_child(index, axc_show_children, &hide);
    axc_set_ui_active(index, false);
    axc_set_in_place_active(index, false);
    axc_notify_view_change(index);
}

int axc_destroy_child_window(Word child, void *, Word *) {
    gui_destroy_os_side(child);
    return 1;
}


// The container's IOleInPlaceSite::GetWindowContext: the frame and document it hands out
// (counted, either may be null) and the frame information.
struct AxcFrameInfo {
    uint32_t cb;
    int32_t mdi;
    uint64_t frame;
    uint64_t accel;
    uint32_t entries;
};
static_assert(sizeof(AxcFrameInfo) == 32);
bool axc_window_context(Word index, ComObject **frame, ComObject **doc) {
    *frame = *doc = nullptr;
    ComObject *site = axc_site(index, COM_SITE_INPLACESITE);
    if (!site) return false;
    QwRect position{}, clip{};
    AxcFrameInfo info{sizeof(AxcFrameInfo), 0, 0, 0, 0};
    return com_call<HResult>(site, 8, frame, doc, &position, &clip, &info) == COM_S_OK;
}

// Showing in place: the window made in the container's window the first time, moved to the
// rectangle, shown, the container told, activated.
void axc_show_in_place(Word index, QwHwnd parent, const QwRect *rect) {
    ComServerRecord *rec = axc_record(index);
    QwHwnd w = axc_hwnd(index);
    if (!w || !rec->container_window) {
        QwHwnd container = parent;
        if (ComObject *site = axc_site(index, COM_SITE_INPLACESITE)) {
            QwHwnd given = 0;
            if (com_call<HResult>(site, 3, &given) == COM_S_OK && given) container = given;
        }
        rec->container_window = (uint64_t)container;
        // The window the workspace made is replaced by one inside the container.
        if (w) {
            qw_destroy_window(w);
            gui_rec_set_u64(gui_object_get(index), GREC_HWND, 0);
        }
        Word made = gui_recreate_object(index, nullptr, nullptr);
        rec = axc_record(index);
        w = axc_hwnd(index);
        if (!made || made == (Word)-2 || !rec || !w) return;
        if (rect && rect->left != AXC_NO_RECT) {
            qw_move_window(w, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, true);
        } else {
            QwRect now = axc_window_rect(w);
            axc_set_rect(index, &now);
        }
        qw_enable_window(w, true);
        gui_flush_pending_updates(1);
        qdq_call_event_now(EV_CREATE, index);
        if (!axc_record(index) || !(w = axc_hwnd(index))) return;
    }
    if (rect) {
        ComObject *frame, *doc;
        axc_window_context(index, &frame, &doc);
        if (frame) com_release(frame);
        if (doc) com_release(doc);
        QwRect now = axc_window_rect(w);
        if (rect->left != AXC_NO_RECT && !qw_equal_rect(&now, rect))
            qw_move_window(w, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, true);
    }
    gui_flush_pending_updates(1);
    qw_show_window(w, SW_SHOWNORMAL);
    AxcShowChildren show{true};
    gui_for_each_child(index, axc_show_children, &show);
    if (ComObject *client = axc_site(index, COM_SITE_CLIENTSITE)) com_call<HResult>(client, 6);  // ShowObject
    axc_activate(index, true);
}

}  // namespace

int axc_create(Word index) {
    ComServerRecord *rec = axc_record(index);
    if (rec) return 1;  // a copy for a client, or a window made again: the record stays
    char16_t name[300];
    size_t length = olesrv_object_name(index, name, 300);
    if (length == 0) {
        status_error(u"An ActiveXControl must have a name");
        return 0;
    }
    if (length > 128) return 0;
    rec = (ComServerRecord *)calloc(1, sizeof(ComServerRecord));
    ComObject **table = (ComObject **)calloc(SERVED_SLOTS, sizeof(ComObject *));
    ComObject **site = (ComObject **)calloc(AXC_SITE_SLOTS, sizeof(ComObject *));
    if (!rec || !table || !site) {
        free(rec);
        free(table);
        free(site);
        return 0;
    }
    rec->interfaces = table;
    rec->site = site;
    rec->general_flags |= AXC_EXTENT_SETTABLE;
    rec->container_window = 0;
    rec->run_mode = RUNMODE_MULTIUSE;
    gui_set_server_record(index, rec);
    olesrv_take_source_guids(rec);
    olesrv_ensure_guids(index, rec);
    if (!axc_fill_interfaces(index, rec)) {
        olesrv_free_record(index);
        return 0;
    }
    if (!axc_extent_guard) {
        QwRect px{};
        object_pixel_rect(gui_object_get(index), &px);
        rec->extents[0][0] = qw_mul_div(2540, px.right - px.left, AXC_DPI);
        rec->extents[0][1] = qw_mul_div(2540, px.bottom - px.top, AXC_DPI);
        axc_notify_view_change(index);
    }
    return 1;
}

void axc_destroy(Word index) {
    ComServerRecord *rec = axc_record(index);
    if (!rec) return;
    rec->instance_flags |= AXC_TEARDOWN;
    // Destroying the control closes it: its container hears so.
    if (ComObject *ole = rec->interfaces[SERVED_OLEOBJECT]) ole_object_tell_closed(ole);
    axc_close_window(index);
    rec = axc_record(index);
    if (!rec) return;
    if (err_main_started) axc_release_site_set(rec);
    olesrv_free_record(index);
}

void axc_close_window(Word index) {
    axc_hide(index);
    axc_activate(index, false);
    if (ComServerRecord *rec = axc_record(index)) rec->container_window = 0;
    QwHwnd w = axc_hwnd(index);
    if (!w) return;
    gui_for_each_child(index, axc_destroy_child_window, nullptr);
    qw_destroy_window(w);
    if (uint8_t *r = gui_object_find(index)) gui_rec_set_u64(r, GREC_HWND, 0);
}

void axc_set_host_names(Word index, const char16_t *application, const char16_t *document) {
    ComServerRecord *rec = axc_record(index);
    if (!rec) return;
    auto copy = [](char16_t **slot, const char16_t *text) {
        free(*slot);
        *slot = nullptr;
        if (!text) return;
        size_t n = 0;
        while (text[n] && n < 255) n++;
        if (char16_t *c = (char16_t *)malloc((n + 1) * sizeof(char16_t))) {
            memcpy(c, text, n * sizeof(char16_t));
            c[n] = 0;
            *slot = c;
        }
    };
    copy(&rec->host_app, application);
    copy(&rec->host_doc, document);
}

void axc_set_client_site(Word index, ComObject *site) {
    ComServerRecord *rec = axc_record(index);
    if (!rec || !rec->site) return;
    if (site) com_add_ref(site);
    axc_release_site_set(rec);
    rec->site[COM_SITE_CLIENTSITE] = site;
    if (!site) return;
    static const struct {
        int slot;
        const ComGuid *iid;
    } asked[] = {{COM_SITE_SIMPLEFRAMESITE, &IID_ISimpleFrameSite}, {COM_SITE_CONTROLSITE, &IID_IOleControlSite},
                 {COM_SITE_INPLACESITE, &IID_IOleInPlaceSite},      {COM_SITE_DISPATCH, &IID_IDispatch},
                 {COM_SITE_UNKNOWN, &IID_IUnknown},                 {COM_SITE_ITEMCONTAINER, &IID_IOleItemContainer}};
    for (const auto &a : asked) {
        ComObject *got = nullptr;
        if (com_query(site, a.iid, &got) == COM_S_OK) rec->site[a.slot] = got;
    }
    ComObject *container = nullptr;
    if (com_call<HResult>(site, 5, &container) == COM_S_OK) rec->site[COM_SITE_CONTAINER] = container;
}

int32_t *axc_extent(Word index, uint32_t aspect) {
    ComServerRecord *rec = axc_record(index);
    int32_t k = axc_aspect_slot(aspect);
    return rec && k >= 0 ? rec->extents[k] : nullptr;
}

void axc_apply_extent(Word index, uint32_t aspect) {
    int32_t *e = axc_extent(index, aspect);
    QwHwnd w = axc_hwnd(index);
    if (!e || !w) return;
    QwRect now = axc_window_rect(w);
    QwRect want{now.left, now.top, now.left + qw_mul_div(AXC_DPI, e[0], 2540), now.top + qw_mul_div(AXC_DPI, e[1], 2540)};
    if (!qw_equal_rect(&now, &want)) axc_set_rect(index, &want);
}

void axc_set_rect(Word index, const QwRect *rect) {
    if (axc_in_container(index))
        if (ComObject *site = axc_site(index, COM_SITE_INPLACESITE)) com_call<HResult>(site, 14, rect);
    if (QwHwnd w = axc_hwnd(index))
        qw_move_window(w, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, true);
}

void axc_notify_view_change(Word index) {
    ComServerRecord *rec = axc_record(index);
    if (!rec) return;
    if (ComObject *data = rec->interfaces[SERVED_DATAOBJECT])
        if (ComObject *holder = dataobj_holder(data))
            com_call<HResult>(holder, DATAADVISE_SENDONDATACHANGE, data, (uint32_t)0, (uint32_t)0);
    // The sink the view object keeps (its SetAdvise), as the data object's advise sinks.
    if (ComObject *sink = view_object_sink(rec->interfaces[SERVED_VIEWOBJECT]))
        com_call<void>(sink, 4, DVASPECT_CONTENT, (int32_t)-1);
}

HResult axc_do_verb(Word index, int32_t verb, QwHwnd parent, const QwRect *rect) {
    if (!axc_record(index)) return COM_E_FAIL;
    switch (verb) {
    case OLEIVERB_PRIMARY:
    case OLEIVERB_INPLACEACTIVATE:
    case OLEIVERB_UIACTIVATE:
        axc_show_in_place(index, parent, rect);
        if (axc_record(index)) axc_set_ui_active(index, true);
        return COM_S_OK;
    case OLEIVERB_HIDE: axc_hide(index); return COM_S_OK;
    case OLEIVERB_PROPERTIES: return COM_S_OK;
    default: axc_show_in_place(index, parent, rect); return COM_S_OK;
    }
}

void axc_activate(Word index, bool on) {
    ComServerRecord *rec = axc_record(index);
    if (!rec || !axc_in_container(index)) return;
    if (!rec->site[COM_SITE_INPLACEFRAME] && !rec->site[COM_SITE_INPLACEUIWINDOW]) {
        ComObject *frame, *doc;
        if (axc_window_context(index, &frame, &doc)) {
            rec->site[COM_SITE_INPLACEFRAME] = frame;
            rec->site[COM_SITE_INPLACEUIWINDOW] = doc;
        }
    }
    ComObject *active = on ? rec->interfaces[SERVED_INPLACEACTIVEOBJECT] : nullptr;
    if (ComObject *doc = rec->site[COM_SITE_INPLACEUIWINDOW]) com_call<HResult>(doc, 8, active, (const char16_t *)nullptr);
    if (ComObject *frame = rec->site[COM_SITE_INPLACEFRAME]) {
        com_call<HResult>(frame, 8, active, (const char16_t *)nullptr);
        if (on) com_call<HResult>(frame, 7, (const QwRect *)nullptr);
    }
    axc_set_in_place_active(index, on);
}

void axc_set_in_place_active(Word index, bool on) {
    ComServerRecord *rec = axc_record(index);
    if (!rec || ((rec->instance_flags & AXC_IN_PLACE) != 0) == on) return;
    if (ComObject *site = rec->site[COM_SITE_INPLACESITE]) {
        if (!on) com_call<HResult>(site, 11);
        else if (com_call<HResult>(site, 5) == COM_S_OK) com_call<HResult>(site, 6);
    }
    rec = axc_record(index);
    if (!rec) return;
    if (on) rec->instance_flags |= AXC_IN_PLACE;
    else rec->instance_flags &= ~AXC_IN_PLACE;
}

void axc_set_ui_active(Word index, bool on) {
    ComServerRecord *rec = axc_record(index);
    if (!rec || ((rec->instance_flags & AXC_UI_ACTIVE) != 0) == on) return;
    if (ComObject *site = rec->site[COM_SITE_INPLACESITE]) {
        if (on) com_call<HResult>(site, 7);
        else com_call<HResult>(site, 10, (int32_t)0);
    }
    rec = axc_record(index);
    if (!rec) return;
    if (on) rec->instance_flags |= AXC_UI_ACTIVE;
    else rec->instance_flags &= ~AXC_UI_ACTIVE;
}

QwHwnd axc_parent_window(Word index) {
    ComServerRecord *rec = axc_record(index);
    if (rec && axc_in_container(index) && rec->container_window) return (QwHwnd)rec->container_window;
    Word parent = gui_parent_index(index);
    return parent == GUI_ROOT ? 0 : (QwHwnd)gui_host_window(parent);
}

bool axc_in_container(Word index) {
    int cls = gui_object_class(index);
    if (cls != GC_ACTIVEXCONTROL && cls != GC_OLESERVER) return false;
    ComServerRecord *rec = axc_record(index);
    return rec && (rec->instance_flags & AXC_COPY);
}

namespace {
// The walk of gui_enclosing_activex_control and axc_enclosing_instance: up from the object,
// stopping at the Root, the session object, or the object of the current GUI space.
Word axc_enclosing(Word index, bool instance) {
    Word stop = gui_current_space_object();
    for (Word i = index; i > GUI_ROOT && gui_object_find(i); i = gui_parent_index(i)) {
        int cls = gui_object_class(i);
        if (cls == GC_SESSION) return 0;
        if (cls == GC_ACTIVEXCONTROL && (!instance || axc_in_container(i))) return i;
        if (i == stop && i != index) return 0;
    }
    return 0;
}
}  // namespace

Word gui_enclosing_activex_control(Word index) { return axc_enclosing(index, false); }
Word axc_enclosing_instance(Word index) { return axc_enclosing(index, true); }

Word axc_served_object_of_space(Word *space) {
    Word index = space ? gui_space_object(space) : 0;
    int cls = gui_object_class(index);
    return cls == GC_OLESERVER || cls == GC_ACTIVEXCONTROL || cls == GC_NETTYPE ? index : 0;
}

HResult axc_translate_accelerator(Word index, const QwMsg *message) {
    if (message && message->message == AXC_WM_KEYDOWN) {
        QwHwnd focus = qw_get_focus();
        Word owner = focus ? gui_window_object_or((uint64_t)focus, 0) : 0;
        if (owner && ocx_form_keyboard) {
            int32_t shift = gui_shift_state() & ~4;
            if (ocx_form_keyboard(owner, message->message, (int32_t)message->wparam, shift)) return COM_S_OK;
        }
    }
    ComObject *site = axc_site(index, COM_SITE_CONTROLSITE);
    if (!site) return COM_E_FAIL;
    return com_call<HResult>(site, 7, message, (uint32_t)0);
}

uint64_t axc_metafile(Word index) {
    int32_t *e = axc_extent(index, DVASPECT_CONTENT);
    if (!e) return 0;
    int32_t width = qw_mul_div(AXC_DPI, e[0], 2540), height = qw_mul_div(AXC_DPI, e[1], 2540);
    QwHdc dc = qw_create_meta_file(width > 0 ? width : 1, height > 0 ? height : 1);
    if (!dc) return 0;
    // The view object draws the picture into it (none until controls draw themselves).
    ComServerRecord *rec = axc_record(index);
    if (ComObject *view = rec->interfaces[SERVED_VIEWOBJECT]) {
        QwRect bounds{0, 0, width + 1, height + 1};
        com_call<HResult>(view, 3, DVASPECT_CONTENT, (int32_t)-1, (void *)nullptr, (void *)nullptr,
                          (QwHdc)0, dc, &bounds, &bounds, (void *)nullptr, (uint64_t)0);
    }
    return (uint64_t)qw_close_meta_file(dc);
}

Word axc_container_object(Word index) {
    ComServerRecord *rec = axc_record(index);
    if (!rec) return 0;
    Word c = (Word)rec->container_object;
    if (!c || gui_object_class(c) != GC_ACTIVEXCONTAINER || gui_parent_index(c) != index) {
        c = gui_object_create_child(GuiClassTable[GC_ACTIVEXCONTAINER].kind, GC_ACTIVEXCONTAINER, index);
        if (!(rec = axc_record(index))) return 0;
        rec->container_object = (int64_t)c;
    }
    return ws_counted(gui_object_block(c)[GOB_SPACE]);
}

int64_t axc_wndproc(QwHwnd window, uint32_t msg, uint64_t wp, int64_t lp) {
    Word index = gui_window_object_or((uint64_t)window, 0);
    if (index && axc_record(index)) {
        if (axc_ambient_ui_dead(index)) {
            if (msg == WM_SETCURSOR) return qw_send(qw_get_parent(window), msg, wp, lp);
            if (msg == WM_NCHITTEST || (msg >= 256 && msg <= 265) || (msg >= 512 && msg <= 526)) return 0;
        }
        if (msg == AXC_WM_SETFOCUS || msg == AXC_WM_KILLFOCUS) {
            if (ComObject *site = axc_site(index, COM_SITE_CONTROLSITE))
                com_call<HResult>(site, 8, (int32_t)(msg == AXC_WM_SETFOCUS));
        } else if (msg == AXC_WM_SHOWWINDOW) {
            if (ComObject *client = axc_site(index, COM_SITE_CLIENTSITE)) com_call<HResult>(client, 7, (int32_t)(wp != 0));
        }
    }
    return gui_form_wndproc(window, msg, wp, lp);
}

ComObject *axc_ole_object_for_tests(Word index) {
    ComServerRecord *rec = axc_record(index);
    if (!rec || !rec->interfaces[SERVED_OLEOBJECT]) return nullptr;
    rec->instance_flags |= AXC_COPY;
    rec->run_mode = RUNMODE_SINGLEUSE;  // the workspace's own control: no client's release destroys it
    com_add_ref(rec->interfaces[SERVED_OLEOBJECT]);
    return rec->interfaces[SERVED_OLEOBJECT];
}

const ComFn AxcConnectionPointMethods[8] = {
    com_fn(axc_cp_query),  com_fn(olesrv_outer_addref), com_fn(olesrv_outer_release),  com_fn(axc_cp_get_interface),
    com_fn(axc_cp_get_container), com_fn(axc_cp_advise), com_fn(axc_cp_unadvise), com_fn(com_stub_notimpl),
};

ComObject *axc_connection_point_new(const char *name, const ComGuid &iid, int32_t owner) {
    ComObject *cp = com_object_new(name, AxcConnectionPointMethods, owner, AXC_CONNECTION_POINT_WORDS);
    if (cp) {
        axc_connection_point(cp)->iid = iid;
        cp->final_release = axc_cp_final_release;
    }
    return cp;
}

HResult axc_stock_property(Word index, DISPID dispid, VARIANT *result) {
    bool stock = dispid == DISPID_TEXT || dispid == DISPID_CAPTION || dispid == DISPID_HWND ||
                 dispid == DISPID_ENABLED || dispid == DISPID_FORECOLOR || dispid == DISPID_BACKCOLOR ||
                 dispid == DISPID_AUTOSIZE;
    if (!stock) return axc_stock_unsupported(dispid) ? DISP_E_MEMBERNOTFOUND : COM_E_FAIL;
    if (!result) return DISP_E_PARAMNOTFOUND;
    *result = VARIANT{};
    QwHwnd window = (QwHwnd)gui_object_hwnd(index);
    switch (dispid) {
    case DISPID_TEXT:
    case DISPID_CAPTION: {
        std::u16string text = axc_caption(index);
        if (text.size() > 0xFFFFFFFEu) err_raise(EN_LIMIT, 0, 0, "ocxprops", 334);
        BSTR b = SysAllocStringLen(text.data(), (uint32_t)text.size());
        if (!b) err_raise(EN_LIMIT, 0, 0, "ocxprops", 349);
        result->vt = VT_BSTR;
        result->bstrVal = b;
        return COM_S_OK;
    }
    case DISPID_HWND:
        result->vt = VT_I8;
        result->llVal = (int64_t)window;
        return COM_S_OK;
    case DISPID_ENABLED:
        result->vt = VT_I4;
        result->lVal = !window || qw_is_window_enabled(window) ? 1 : 0;
        return COM_S_OK;
    case DISPID_FORECOLOR:
    case DISPID_BACKCOLOR:
        result->vt = VT_I4;
        result->lVal = (int32_t)(dispid == DISPID_FORECOLOR ? gui_fcol(index) : gui_bcol(index));
        return COM_S_OK;
    default:  // DISPID_AUTOSIZE
        result->vt = VT_I4;
        result->lVal = 0;
        return COM_S_OK;
    }
}

AxcUserType AxcUserTypeTable[1] = {{u"OLE_COLOR", VT_COLOR, 0}};

TYPEDESC *typedesc_from_code(uint32_t code, TYPEDESC *desc, TYPEDESC *spare) {
    uint32_t top = code & 0xF000;
    if (top) {
        // By reference: a pointer to the rest (an array stays in it); else a safe array.
        bool byref = (top & VT_BYREF) != 0;
        desc->vt = byref ? VT_PNTR : VT_SAFEARRAY;
        desc->lptdesc = spare;
        return typedesc_from_code(byref ? code & ~(uint32_t)VT_BYREF : code & 0x0FFF, spare, spare + 1);
    }
    for (const AxcUserType &t : AxcUserTypeTable)
        if (t.code == code) {
            desc->vt = VT_USERDEFINED;
            desc->hreftype = t.href;
            return spare;
        }
    desc->vt = code == VT_BYTE ? (VARTYPE)VT_UI1 : code == VT_ISTR ? (VARTYPE)VT_BSTR : (VARTYPE)code;
    return spare;
}
