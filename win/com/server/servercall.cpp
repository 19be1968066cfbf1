// Calls from COM clients into served APL objects (see servercall.h).
#include "com/server/servercall.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "com/ole/lasterror.h"
#include "com/server/axcontrol.h"
#include "com/server/axinterfaces.h"
#include "com/server/exportdef.h"
#include "com/server/server.h"
#include "com/sitemethods.h"
#include "com/vconv.h"
#include "core/defn.h"
#include "core/parseint.h"
#include "err.h"
#include "gui/events/forms.h"
#include "gui/guiobj.h"
#include "gui/shadow.h"
#include "host/com/typelib.h"
#include "ide/captions.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/dot.h"
#include "names/ns.h"
#include "names/runnow.h"
#include "names/symtab.h"
#include "session/pump.h"
#include "sysfns/sysvar.h"
#include "gui/objlife.h"


namespace {

const uint32_t SERVER_EN_WS_FULL = 1;
const uint16_t SERVER_PROPERTYGET = 2, SERVER_PROPERTYPUT = 4;

ComServerRecord *server_record_of(ComObject *self) {
    return self->owner > 0 ? gui_server_record((Word)self->owner) : nullptr;
}

// The dispinterface's type information from the loaded library (counted), or null.
ComObject *server_dispinterface(Word index) {
    ComServerRecord *rec = index > 0 ? gui_server_record(index) : nullptr;
    if (!rec || !rec->interfaces) return nullptr;
    ComObject *lib = rec->interfaces[SERVED_TYPELIB];
    ComObject *ti = nullptr;
    if (lib) return typelib_type_info_of_guid(lib, rec->dispinterface, &ti) == COM_S_OK ? ti : nullptr;
    // Not loaded yet: the library of the object (or of the server it lies in), kept in the table.
    if (olesrv_type_library(index, &lib) != COM_S_OK || !lib) return nullptr;
    rec = gui_server_record(index);
    if (!rec || !rec->interfaces) {
        com_release(lib);
        return nullptr;
    }
    rec->interfaces[SERVED_TYPELIB] = lib;
    return olesrv_find_dispinterface(lib, rec->dispinterface, &ti) == COM_S_OK ? ti : nullptr;
}

// A failure signalled while converting: WS FULL E_FAIL, any other DISP_E_TYPEMISMATCH.
HResult server_conversion_failure(uint32_t en) { return en == SERVER_EN_WS_FULL ? COM_E_FAIL : DISP_E_TYPEMISMATCH; }

HResult sdisp_type_info_count(ComObject *, uint32_t *count) {
    if (!count) return COM_E_POINTER;
    *count = 1;
    return COM_S_OK;
}

HResult sdisp_type_info(ComObject *self, uint32_t index, uint32_t, ComObject **out) {
    if (!out) return COM_E_POINTER;
    *out = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    *out = self->owner > 0 ? server_dispinterface((Word)self->owner) : nullptr;
    return *out ? COM_S_OK : TYPE_E_ELEMENTNOTFOUND;
}

HResult sdisp_ids_of_names(ComObject *self, const ComGuid *, char16_t **names, uint32_t count, uint32_t,
                           DISPID *ids) {
    ComObject *ti = self->owner > 0 ? server_dispinterface((Word)self->owner) : nullptr;
    if (!ti) return COM_E_NOTIMPL;
    HResult hr = DispGetIDsOfNames(ti, names, count, ids);
    com_release(ti);
    return hr;
}

HResult sdisp_invoke(ComObject *self, DISPID dispid, const ComGuid *riid, uint32_t, uint32_t flags,
                     DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep, uint32_t *) {
    static const ComGuid null_iid{};
    if (!riid || !com_guid_equal(*riid, null_iid)) return COM_E_INVALIDARG;
    Word index = (Word)self->owner;
    ComServerRecord *rec = server_record_of(self);
    if (!rec) return CO_E_OBJNOTCONNECTED;
    if (gui_object_class(index) == GC_ACTIVEXCONTROL) {
        HResult stock = COM_E_FAIL;
        uint32_t en = err_guarded([&] { stock = axc_stock_property(index, dispid, result); });
        if (en) stock = COM_E_FAIL;
        if (stock != COM_E_FAIL) return stock;
    }
    ComObject *ti = server_dispinterface(index);
    if (!ti) return DISP_E_MEMBERNOTFOUND;
    BSTR name = nullptr;
    uint32_t got = 0;
    HResult hr = com_call<HResult>(ti, TIS_GETNAMES, dispid, &name, 1u, &got);
    com_release(ti);
    if (hr != COM_S_OK || got == 0 || !name) {
        SysFreeString(name);
        return DISP_E_MEMBERNOTFOUND;
    }
    if (result) VariantInit(result);
    uint32_t n = SysStringLen(name);
    std::u16string member(name, n < 255 ? n : 255);
    SysFreeString(name);
    {
        PumpBusy busy;  // no longer waiting for messages while the call runs
        hr = server_invoke_member(index, member, params, result, excep, flags & 0xFFFF);
    }
    if (result && result->vt == VT_DISPATCH) olesrv_keep_caller(result->pdispVal, self);
    if (ws_debug_flags & 0xC0) ws_check(2);  // debug flags W and w
    return hr;
}

// The served name: ClassName, else the object's own name, else (a copy made for a client) its
// source's.
std::u16string server_served_name(Word index) {
    char16_t text[300];
    size_t n = olesrv_object_name(index, text, 300);
    return std::u16string(text, n);
}

// The retagging of a declared VT_ISTR or VT_BYTE argument for the conversion.
uint16_t server_retag(const Word *definition, Word position, const VARIANT *v) {
    uint16_t declared = definition ? export_param_type(definition, position) : (uint16_t)VT_VARIANT;
    if (declared == VT_ISTR && v->vt == VT_BSTR) return VT_ISTR;
    if (declared == VT_BYTE && v->vt == VT_UI1) return VT_BYTE;
    return v->vt;
}

// Item i of an array as a value of its own (counted): a nested item, else a number or
// character scalar of the element.
Word server_item(Word *a, Word i) {
    if (ws_kind(a) != BK_SIMPLE) return ws_counted(ws_array_data(a)[i]);
    if (ws_is_char_type(ws_elem_type(a))) {  // one character, as a text of its own
        std::vector<char32_t> text((size_t)ws_array_count(a) + 1);
        pk_chars_to_str32(a, text.data(), (int64_t)text.size() - 1);
        char16_t one[2] = {(char16_t)text[(size_t)i], 0};
        return ws_word(pk_vector_from_wstr(one));
    }
    double x = pk_item_as_double(a, (int64_t)i, 0);
    return ws_word(x == (double)(int32_t)x ? pk_int_scalar((int32_t)x) : pk_float_scalar(x));
}

}  // namespace

const ComFn ServerDispatchMethods[7] = {
    com_fn(olesrv_outer_query), com_fn(olesrv_outer_addref), com_fn(olesrv_outer_release), com_fn(sdisp_type_info_count),
    com_fn(sdisp_type_info),     com_fn(sdisp_ids_of_names), com_fn(sdisp_invoke),
};

ComObject *server_dispatch_new(Word index) {
    return com_object_new("SDISPATCH", ServerDispatchMethods, (int32_t)index, 0);
}

void server_arg_to_apl(Word index, Word *target, VARIANT *v, const Word *definition, Word position) {
    (void)index;
    uint16_t own = v->vt, tag = server_retag(definition, position, v);
    v->vt = tag;
    struct PutBack {
        VARIANT *v;
        uint16_t vt;
        ~PutBack() { v->vt = vt; }
    } put_back{v, own};
    variant_to_apl(target, v, nullptr, 2048, 1, 0);
}

void server_args_to_apl(Word index, Word *target, const DISPPARAMS *params, const Word *definition) {
    uint32_t count = params ? params->cArgs : 0;
    std::vector<uint32_t> present;  // DISPPARAMS positions in declaration order
    for (uint32_t k = 1; k <= count; k++)
        if (params->rgvarg[count - k].vt != VT_ERROR) present.push_back(count - k);
    if (present.size() == 1) {
        server_arg_to_apl(index, target, &params->rgvarg[present[0]], definition, 1);
        return;
    }
    LocalRoot vec;
    roots_link(&vec, ws_word(ws_alloc_array(ET_POINTER, 1, (Word)present.size())));
    for (Word i = 0; i < (Word)present.size(); i++) ws_array_data(ws_ptr(vec.value))[i] = 0;
    for (size_t i = 0; i < present.size(); i++) {
        LocalRoot item;
        roots_link(&item, 0);
        server_arg_to_apl(index, &item.value, &params->rgvarg[present[i]], definition, (Word)(i + 1));
        ws_array_data(ws_ptr(vec.value))[i] = item.value;
        item.value = 0;
        roots_unlink(&item);
    }
    pk_simplify(&vec.value);
    roots_unlink(&vec);
    slot_release(target);
    *target = vec.value;
}

HResult server_result_to_variant(VARIANT *result, DISPPARAMS *params, int by_reference, Word *value) {
    if (!by_reference) {
        if (result) apl_to_variant(value, result, nullptr, 0);
        return COM_S_OK;
    }
    Word *a = ws_is_block(*value) ? ws_ptr(*value) : nullptr;
    if (!a || (ws_kind(a) == BK_SIMPLE && (ws_rank(a) == 0 || ws_array_count(a) == 1)) || ws_array_count(a) == 1)
        return a && pk_item_as_int(a, 0, 0) != 0 ? COM_S_OK : COM_E_FAIL;
    uint32_t count = params ? params->cArgs : 0;
    if ((uint64_t)ws_array_count(a) != count) err_raise(EN_LENGTH, 0, 0, "server", 0);
    for (uint32_t i = 0; i < count; i++) {
        VARIANT &arg = params->rgvarg[i];
        if (!(arg.vt & VT_BYREF)) continue;
        LocalRoot item;
        roots_link(&item, server_item(ws_ptr(*value), (Word)(count - 1 - i)));
        VARIANT got{};
        got.vt = (VARTYPE)(arg.vt & ~VT_BYREF);
        apl_to_variant(&item.value, &got, nullptr, 0);
        roots_unlink(&item);
        slot_release(&item.value);
        void *to = arg.byref;
        if (!to) continue;
        uint16_t base = got.vt & 0x0FFF;
        if (got.vt & VT_ARRAY) memcpy(to, &got.parray, 8);
        else if (base == VT_VARIANT) memcpy(to, &got, sizeof(VARIANT));
        else if (base == VT_UI1) memcpy(to, &got.bVal, 1);
        else if (base == VT_I2 || base == VT_BOOL) memcpy(to, &got.iVal, 2);
        else if (base == VT_I4 || base == VT_R4 || base == VT_ERROR) memcpy(to, &got.lVal, 4);
        else memcpy(to, &got.llVal, 8);
    }
    return COM_S_OK;
}

HResult server_exception(Word index, EXCEPINFO *excep, uint32_t error, const char16_t *message) {
    if (!excep) return COM_E_FAIL;
    *excep = EXCEPINFO{};
    std::u16string text = message ? message : u"";
    if (text.size() > 255) text.resize(255);
    excep->bstrDescription = SysAllocStringLen(text.data(), (uint32_t)text.size());
    excep->wCode = (uint16_t)error;
    std::u16string name = server_served_name(index);
    std::u16string source;
    if (gui_object_class(index) == GC_ACTIVEXCONTROL) {
        source = u"Quorva." + name + u"." + name + u"Ctrl.1";
    } else {
        if (name.size() > 31) name.resize(31);
        source = u"quorva." + name;
    }
    excep->bstrSource = SysAllocStringLen(source.data(), (uint32_t)source.size());
    return DISP_E_EXCEPTION;
}

HResult server_property(Word index, Word *symbol, DISPPARAMS *params, VARIANT *result, bool get) {
    (void)index;
    HResult hr = COM_S_OK;
    uint32_t en = err_guarded([&] {
        if (get) {
            if (!result) {
                hr = COM_E_FAIL;
                return;
            }
            result->vt = VT_VARIANT;
            LocalRoot value;
            roots_link(&value, ws_counted(symbol[SYM_VALUE]));
            apl_to_variant(&value.value, result, nullptr, 0);
            roots_unlink(&value);
            slot_release(&value.value);
            return;
        }
        if (result) result->vt = VT_EMPTY;
        if (!params || params->cArgs < 1) {
            hr = COM_E_INVALIDARG;
            return;
        }
        LocalRoot value;
        roots_link(&value, 0);
        variant_to_apl(&value.value, &params->rgvarg[0], nullptr, 2048, 1, 0);
        roots_unlink(&value);
        Word old = symbol[SYM_VALUE];
        symbol[SYM_VALUE] = value.value;
        slot_release(&old);
    });
    return en ? server_conversion_failure(en) : hr;
}

HResult server_call_function(Word index, Word *symbol, const std::u16string &name, int mode, DISPPARAMS *params,
                             VARIANT *result, EXCEPINFO *excep, int by_reference, Word *first) {
    LocalRoot head;
    roots_link(&head, first ? *first : 0);
    if (first) *first = 0;
    Word fn = symbol[SYM_VALUE];
    Word *definition = export_find_exported(index, name.data(), name.size());
    bool body = ws_is_block(fn) && ws_kind(ws_ptr(fn)) == BK_FNBODY;
    Word type = body ? ws_ptr(fn)[2] : (FNT_RIGHT | FNT_RESULT);
    bool takes_right = (type & FNT_RIGHT) != 0, gives_result = (type & FNT_RESULT) != 0;
    if (result) result->vt = gives_result ? export_param_type(definition, 0) : SERVER_VT_VOID;
    uint32_t count = params ? params->cArgs : 0;
    if (takes_right ? count == 0 : count > 0) {
        if (result) result->vt = VT_EMPTY;
        roots_unlink(&head);
        slot_release(&head.value);
        return COM_E_INVALIDARG;
    }
    // The registers of whatever the interpreter was doing come back afterwards.
    LocalRoot left, right, saved_result, arg;
    roots_link(&left, reg_take(REG_LARG));
    roots_link(&right, reg_take(REG_RARG));
    roots_link(&saved_result, reg_take(REG_RSLT));
    roots_link(&arg, 0);
    HResult hr = COM_S_OK;
    if (takes_right) {
        uint32_t en = err_guarded([&] {
            server_args_to_apl(index, &arg.value, params, definition);
            Word *v = ws_is_block(arg.value) ? ws_ptr(arg.value) : nullptr;
            if (head.value && v && ws_elem_type(v) == ET_POINTER && ws_array_count(v) > 0) {
                Word prev = ws_array_data(v)[0];
                ws_array_data(v)[0] = head.value;
                head.value = 0;
                slot_release(&prev);
            }
        });
        if (en) hr = server_conversion_failure(en);
    }
    if (hr == COM_S_OK) {
        // A VT_EMPTY result is asked for only while the value of an empty VARIANT is set.
        bool wanted = result && ((result->vt != VT_EMPTY && result->vt != SERVER_VT_VOID) ||
                                 (result->vt == VT_EMPTY && vconv_setting(1)));
        pi_reg_set(REG_RSLT, ws_counted(fn));
        Rarg() = arg.value;
        arg.value = 0;
        RunNowErrorInfo info{};
        uint32_t en = run_now_call(run_now_return_point(CALLER_COM), CALLER_COM, mode, &info, wanted ? 1 : 0);
        if (en) {
            std::u16string text = info.name ? info.name : u"";
            hr = server_exception(index, excep, en, text.c_str());
            if (result) result->vt = VT_EMPTY;
        } else if (Rslt() && result && wanted) {
            if (result->vt == VT_EMPTY) result->vt = VT_VARIANT;
            LocalRoot value;
            roots_link(&value, reg_take(REG_RSLT));
            uint32_t cen = err_guarded([&] { hr = server_result_to_variant(result, params, by_reference, &value.value); });
            roots_unlink(&value);
            slot_release(&value.value);
            if (cen) {
                hr = server_conversion_failure(cen);
                result->vt = VT_EMPTY;
            }
        } else if (result) {
            result->vt = VT_EMPTY;
        }
    }
    slot_release(&Rslt());
    slot_release(&Rarg());
    slot_release(&Larg());
    Rslt() = saved_result.value;
    Rarg() = right.value;
    Larg() = left.value;
    saved_result.value = right.value = left.value = 0;
    roots_unlink(&arg);
    slot_release(&arg.value);
    roots_unlink(&saved_result);
    roots_unlink(&right);
    roots_unlink(&left);
    roots_unlink(&head);
    slot_release(&head.value);
    // A member that changed what the session's caption shows (⎕WSID) has it rebuilt.
    if (session_caption_flag) session_caption_refresh();
    return hr;
}

HResult server_invoke_member(Word index, const std::u16string &name, DISPPARAMS *params, VARIANT *result,
                             EXCEPINFO *excep, uint32_t flags) {
    HResult hr = COM_E_FAIL;
    int shadowed = frame_push_shadow(index);
    ns_push_frame();
    gui_enter_object_space(index);
    last_error_set(index, 0, 0);  // a LastError the member gives is this call's exception
    uint32_t en = err_guarded([&] {
        std::u16string target = export_resolve_call(index, name.data(), name.size(), flags);
        Word *symbol = sym_resolve_text16(target.data(), (Word)target.size());
        if (!symbol) {
            hr = DISP_E_MEMBERNOTFOUND;
            return;
        }
        switch (sym_class(symbol)) {
        case NC_VARIABLE:
            if (flags & SERVER_PROPERTYPUT) hr = server_property(index, symbol, params, result, false);
            else if (flags & SERVER_PROPERTYGET) hr = server_property(index, symbol, params, result, true);
            break;
        case NC_FUNCTION: hr = server_call_function(index, symbol, target, 1, params, result, excep, 0); break;
        default: break;
        }
    });
    if (en) hr = server_conversion_failure(en);
    if (hr == COM_S_OK) {
        if (Word given = gui_held_value(index, LAST_ERROR_SLOT)) {
            LocalRoot value;
            roots_link(&value, ws_counted(given));
            if (uint32_t bad = err_guarded([&] { hr = exception_from_value(excep, value.value, nullptr); }))
                hr = server_conversion_failure(bad);
            roots_unlink(&value);
            slot_release(&value.value);
        }
    }
    if (hr != COM_S_OK && result) result->vt = VT_EMPTY;
    gui_flush_pending_updates(1);
    ns_pop_frame();
    if (shadowed) frame_pop_shadow();
    return hr;
}

void olesrv_keep_caller(ComObject *returned, ComObject *caller) {
    if (!returned || returned == caller) return;
    if (returned->vtable != caller->vtable || returned->owner <= 0) return;
    ComServerRecord *rec = gui_server_record((Word)returned->owner);
    if (!rec || !rec->interfaces || rec->interfaces[SERVED_DISPATCH] != returned) return;
    if (ComObject *old = rec->interfaces[SERVED_KEPT_ALIVE]) com_release(old);
    com_add_ref(caller);
    rec->interfaces[SERVED_KEPT_ALIVE] = caller;
}

ComObject *server_dispatch_for_tests(Word index) {
    int cls = gui_object_class(index);
    if (cls != GC_OLESERVER && cls != GC_ACTIVEXCONTROL) return nullptr;
    ComServerRecord *rec = gui_server_record(index);
    if (!rec || !rec->interfaces) return nullptr;
    olesrv_fill_interfaces(index, rec);
    ComObject *d = rec->interfaces[SERVED_DISPATCH];
    if (d) com_add_ref(d);
    return d;
}
