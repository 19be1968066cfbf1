// The container side of an ActiveXControl written in APL (see axcontrol.h).
#include "com/server/axcontrol.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "com/membercall.h"
#include "com/server/exportdef.h"
#include "com/vconv.h"
#include "core/aplmain.h"
#include "err.h"
#include "memory/regs.h"
#include "names/external/activex.h"
#include "gui/guiobj.h"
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

uint32_t axc_cp_release(ComObject *self) {
    if (self->count > 1) return (uint32_t)--self->count;
    self->count = 0;
    axc_cp_disconnect_all(axc_connection_point(self));
    com_object_free(self);
    return 0;
}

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
    if (!activex_hooks.gui_object_get) return nullptr;
    GuiObjectView *o = activex_hooks.gui_object_get((int32_t)index);
    if (!o || !o->server || !o->server->interfaces || !o->server->interfaces[2]) return nullptr;
    ComObject *cp = nullptr;
    if (com_query(o->server->interfaces[2], &IID_IConnectionPoint, &cp) != COM_S_OK || !cp) return nullptr;
    if (!com_is_own_object(cp, com_fn(axc_cp_query))) {
        com_release(cp);
        return nullptr;
    }
    return cp;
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

const ComFn AxcConnectionPointMethods[8] = {
    com_fn(axc_cp_query),  com_fn(com_addref),       com_fn(axc_cp_release),  com_fn(axc_cp_get_interface),
    com_fn(axc_cp_get_container), com_fn(axc_cp_advise), com_fn(axc_cp_unadvise), com_fn(com_stub_notimpl),
};

ComObject *axc_connection_point_new(const char *name, const ComGuid &iid, int32_t owner) {
    ComObject *cp = com_object_new(name, AxcConnectionPointMethods, owner, AXC_CONNECTION_POINT_WORDS);
    if (cp) axc_connection_point(cp)->iid = iid;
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
