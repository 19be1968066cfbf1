// The container side of an ActiveXControl written in APL (see axcontrol.h).
#include "com/server/axcontrol.h"

#include <cstdlib>
#include <string>

#include "err.h"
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

}  // namespace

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
