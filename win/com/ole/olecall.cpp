// Calling the members of OLE objects (see olecall.h): the form table, the MemberCall of a
// member entry, the call under its recovery point, Invoke with its vtable fallback, the
// outputs, the uses (function, property read and assignment, brackets, ⎕NQ), the default value
// and the least LastError.
//
// Plan: every use chooses its form by OleUseForms, builds a MemberCall from the chosen entry
// and hands it to ole_call_member, which builds the arguments and calls ole_invoke_and_collect
// under err_guarded: an APL error inside becomes E_FAIL, never half a call. The floating-point
// and decimal status a server leaves behind is cleared after every use.
#include "com/ole/olecall.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "com/hresults.h"
#include "com/ole/lasterror.h"
#include "com/ole/olewrap.h"
#include "com/ocx/ocxsite.h"
#include "com/tlib/tlib.h"
#include "com/vconv.h"
#include "com/vtnames.h"
#include "core/aplmain.h"
#include "core/parseint.h"
#include "decimal/decimal.h"
#include "dotnet/guiprops.h"
#include "dotnet/members.h"
#include "err.h"
#include "gui/events/dq.h"
#include "gui/guiobj.h"
#include "kernels/fpx.h"
#include "memory/acc.h"
#include "memory/pockutil.h"
#include "names/extvalue.h"
#include "names/fsup.h"
#include "names/ns.h"
#include "names/nsfns.h"
#include "status.h"
#include "structural/struct.h"

// Slot 2 (the "as method" bit): a form flagged MF_CUSTOM_INVKIND is invoked as a method.
const OleFormTry OleUseForms[OU_USES][OLE_TRIES] = {
    // function without a left argument
    {{OF_METHOD, OLE_METHOD}, {OF_GET, OLE_GET}, {OF_PUT, OLE_PUT}, {OF_PUTREF, OLE_PUTREF}},
    // function with a left argument (a get ignores it)
    {{OF_METHOD, OLE_METHOD}, {OF_PUT, OLE_PUT}, {OF_PUTREF, OLE_PUTREF}, {OF_GET, OLE_GET}},
    // reading the name
    {{OF_PROPERTY, OLE_GET}, {OF_GET, OLE_GET}, {OF_NONE, 0}, {OF_NONE, 0}},
    // assigning the name: the putref is tried before the put (ole_put_property)
    {{OF_PROPERTY, OLE_PUT}, {OF_PUTREF, OLE_PUTREF}, {OF_PUT, OLE_PUT}, {OF_NONE, 0}},
    // bracket reference
    {{OF_GET, OLE_GET}, {OF_METHOD, OLE_METHOD}, {OF_NONE, 0}, {OF_NONE, 0}},
    // bracket assignment
    {{OF_PUT, OLE_PUT}, {OF_NONE, 0}, {OF_NONE, 0}, {OF_NONE, 0}},
    // ⎕NQ
    {{OF_METHOD, OLE_METHOD}, {OF_GET, OLE_GET}, {OF_PUT, OLE_PUT}, {OF_PUTREF, OLE_PUTREF}},
};

namespace {

const ComGuid CALL_NULL_IID{};
const int32_t DISPID_VALUE = 0;

// ---- The last failed call: its HRESULT, and the description of the Root's LastError ----

HResult last_hresult = COM_S_OK;
std::u16string last_description;

void free_excep(EXCEPINFO *e) {
    if (e->pfnDeferredFillIn) {
        e->pfnDeferredFillIn(e);
        e->pfnDeferredFillIn = nullptr;
    }
    SysFreeString(e->bstrSource);
    SysFreeString(e->bstrDescription);
    SysFreeString(e->bstrHelpFile);
    memset(e, 0, sizeof *e);
}

// The object whose call is being collected (its mode and locale).
Word collect_object;

void clear_status_flags() {
    fp_clear_exceptions();
    dec_status_clear();
}

// The entry of a handle's form: its table (borrowed) and index; false when it has none.
bool handle_form(Word handle, int form, Word *table, Word *entry) {
    if (form < 0 || !tlib_is(handle, TLIB_HANDLE)) return false;
    Word t = tlib_slot(handle, (Word)form);
    int64_t i = tlib_handle_indices(handle)[form];
    if (!ws_is_block(t) || i < 0 || (Word)i >= tlib_members(t)) return false;
    *table = t;
    *entry = (Word)i;
    return true;
}

// The object bound to a space value, or VALUE ERROR.
Word object_of_space(Word space) {
    Word index = gui_member_object(space);
    if (!index || !gui_object_dispatch(index)) err_raise(EN_VALUE, 0, 0, OLECALL_SOURCE, OCL_NO_DISPATCH);
    return index;
}

MemberCall *call_or_limit(Word table, Word entry, int32_t kind, Word index) {
    MemberCall *c = ole_member_call_new(table, entry, kind, tlib_object_flags(index) != 0);
    if (!c) err_raise(EN_LIMIT, 3, (uint64_t)errno, OLECALL_SOURCE, OCL_HEAP);
    return c;
}

// One call of a form of the use; OF_NONE when the handle has no such form (nothing called).
int call_form(Word index, Word handle, int form, int32_t kind, Word skip, int report, HResult *hr) {
    Word table = 0, entry = 0;
    if (!handle_form(handle, form, &table, &entry)) return OF_NONE;
    if (form != OF_PROPERTY && (tlib_member_info(table, entry)->flags & MF_CUSTOM_INVKIND)) kind = OLE_METHOD;
    MemberCall *c = call_or_limit(table, entry, kind, index);
    *hr = ole_call_member(index, gui_object_dispatch(index), c, skip, report);
    member_call_free(c);
    return form;
}

// The function index of a handle's first form of the use (-2 when none).
int32_t first_function_index(Word handle, int use, int *form) {
    for (const OleFormTry &t : OleUseForms[use]) {
        Word table = 0, entry = 0;
        if (handle_form(handle, t.form, &table, &entry)) {
            *form = t.form;
            return tlib_member_info(table, entry)->function_index;
        }
    }
    *form = OF_NONE;
    return -2;
}

bool simple_char_vector(Word v) {
    return pi_kind(v) == BK_SIMPLE && ws_is_char_type(ws_elem_type(ws_ptr(v))) && ws_rank(ws_ptr(v)) == 1;
}

// ---- The table of handed-out interfaces: numbers given to APL for object results ----

std::vector<ComObject *> handed_out;

ComObject *live_dispatch(uint64_t address) {
    for (ComObject *o : handed_out)
        if (reinterpret_cast<uint64_t>(o) == address) {
            com_add_ref(o);
            return o;
        }
    return nullptr;
}

}  // namespace

// ---- LastError ----

void ole_record_failure(Word index, HResult hr, const EXCEPINFO *excep, int report) {
    if (hr == COM_S_OK) return;
    last_hresult = hr;
    ole_record_error(index, hr, excep, report);  // the object's and the Root's LastError
}
HResult ole_last_error_hresult() { return last_hresult; }
const std::u16string &ole_last_error_description() {
    char16_t text[1024];
    size_t n = last_error_description(text, 1024);
    last_description.assign(text, n);
    return last_description;
}

void ole_raise_last_error() {
    err_raise(EN_DOMAIN, OLE_DETAIL_FAILED, 0, OLECALL_SOURCE, OCL_FAILED, ole_last_error_description().c_str());
}

// ---- Forms and MemberCalls ----

int ole_choose_form(Word handle, int use, Word *table, Word *entry, int32_t *kind) {
    for (const OleFormTry &t : OleUseForms[use]) {
        if (!handle_form(handle, t.form, table, entry)) continue;
        *kind = t.kind;
        if (t.form != OF_PROPERTY && (tlib_member_info(*table, *entry)->flags & MF_CUSTOM_INVKIND)) *kind = OLE_METHOD;
        return t.form;
    }
    return OF_NONE;
}

MemberCall *ole_member_call_new(Word table, Word entry, int32_t kind, bool late) {
    auto *c = static_cast<MemberCall *>(calloc(1, sizeof(MemberCall)));
    if (!c) return nullptr;
    const MemberInfo *info = tlib_member_info(table, entry);
    c->dispid = info->dispid;
    c->optional_count = info->optional;
    c->function_index = info->function_index;
    c->member_flags = info->flags;
    c->invoke_kind = kind;
    c->lcid = 0;
    Word types = tlib_member_slot(table, entry, MS_PARAMS);
    Word n = tlib_entries(types);
    if (n > 2147483647u) {
        free(c);
        err_raise(EN_LIMIT, 0, 0, OLECALL_SOURCE, OCL_LIMIT);
    }
    bool retval = n && (tlib_entry(types, n - 1)->flags & 8);  // PARAMFLAG_FRETVAL
    Word params = retval ? n - 1 : n;
    // Counted from the first parameter flagged optional, the optional count takes in the retval
    // parameter after them too.
    bool flagged = false;
    for (Word k = 0; k < params; k++) flagged = flagged || (tlib_entry(types, k)->flags & 0x10);  // PARAMFLAG_FOPT
    if (retval && flagged && c->optional_count > 0) c->optional_count--;
    c->param_count = (int32_t)params;
    // The names: the member's and each parameter's, one (perhaps empty) each.
    Word names = tlib_member_slot(table, entry, MS_NAMES);
    std::u16string all = ole_text_of(names);
    size_t nuls = 0;
    for (char16_t ch : all) nuls += ch == 0;
    if (all.empty() || all.back() != 0) all += u'\0', nuls++;
    while (nuls < (size_t)params + 1) all += u'\0', nuls++;
    all += u'\0';
    c->names = static_cast<char16_t *>(malloc(all.size() * sizeof(char16_t)));
    if (!c->names) {
        member_call_free(c);
        return nullptr;
    }
    memcpy(c->names, all.data(), all.size() * sizeof(char16_t));
    auto name_of = [&](Word k) {
        const char16_t *q = c->names;
        for (Word j = 0; j < k; j++) q += std::char_traits<char16_t>::length(q) + 1;
        return q;
    };
    ParamNode **tail = &c->params;
    for (Word k = 0; k < params; k++) {
        const TypeEntry *e = tlib_entry(types, k);
        ParamNode *node = param_node_new(name_of(k + 1), (uint16_t)e->code);
        if (!node) {
            member_call_free(c);
            return nullptr;
        }
        node->paramflags = e->flags;
        if (Word rec = tlib_slot(types, k)) param_node_hold_type(node, rec);
        *tail = node;
        tail = &node->next;
    }
    // The result: a retval parameter (by value), else the declared result.
    Word rtypes = retval ? types : tlib_member_slot(table, entry, MS_RESULT);
    Word re = retval ? n - 1 : 0;
    if (tlib_entries(rtypes) > re) {
        const TypeEntry *e = tlib_entry(rtypes, re);
        // A member that answers a status alone has no result.
        uint16_t code = (uint16_t)(e->code & ~VT_BYREF);
        if (!retval && code == VT_HRESULT) code = VT_VOID;
        ParamNode *node = param_node_new(nullptr, code);
        if (!node) {
            member_call_free(c);
            return nullptr;
        }
        node->paramflags = retval ? 8 : 0;
        if (late) node->paramflags |= 1;
        if (Word rec = tlib_slot(rtypes, re)) param_node_hold_type(node, rec);
        c->result = node;
    }
    return c;
}

// ---- The call ----

HResult ole_call_member(Word index, ComObject *dispatch, MemberCall *call, Word skip, int report) {
    DISPPARAMS *params = nullptr;
    HResult hr = COM_S_OK;
    frame_push_mark();
    uint32_t en = err_guarded([&] {
        if (!dispatch) err_raise(EN_NONCE, 0, 0, OLECALL_SOURCE, OCL_NO_INVOKE);
        if (call->function_index == -1) {
            if (call->member_flags & MF_GENERATED) params = ole_build_late_args(dispatch, call->names, skip);
            // The DISPID of a member without a function index is asked for at every call.
            int32_t id = 0;
            if (!ocx_member_dispid(index, call->names, &id)) {
                hr = DISP_E_UNKNOWNNAME;
                return;
            }
            call->dispid = id;
        }
        if (!params) params = ole_build_args(call, index, skip);
        hr = ole_invoke_and_collect(index, dispatch, call, params, report);
    });
    frame_pop_mark();
    ole_free_args(params);
    if (en) hr = COM_E_FAIL;
    if (en || hr == DISP_E_UNKNOWNNAME) ole_record_failure(index, hr, nullptr, report);
    return hr;
}

HResult ole_invoke(ComObject *dispatch, MemberCall *call, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep) {
    if (!dispatch) err_raise(EN_NONCE, 0, 0, OLECALL_SOURCE, OCL_NO_INVOKE);
    bool put = call->invoke_kind == OLE_PUT || call->invoke_kind == OLE_PUTREF;
    DISPID put_id = DISPID_PROPERTYPUT;
    DISPID *named = params->rgdispidNamedArgs;
    uint32_t named_count = params->cNamedArgs;
    VARIANT *asked = result;
    if (put) {
        params->rgdispidNamedArgs = &put_id;
        params->cNamedArgs = 1;
        asked = nullptr;
    } else if (!call->result) {
        asked = nullptr;
    } else {
        VARTYPE declared = call->result->vartype;
        if (declared == VT_VOID || (declared == VT_EMPTY && !vconv_setting(1))) asked = nullptr;
    }
    int32_t state = qdq_set_error_mode(1);
    uint32_t arg_error = 0;
    HResult hr = com_call<HResult>(dispatch, 6, call->dispid, &CALL_NULL_IID, (uint32_t)call->lcid,
                                   (uint16_t)call->invoke_kind, params, asked, excep, &arg_error);
    qdq_set_error_mode(state);
    if (hr == COM_E_NOTIMPL) hr = ole_vtable_call(dispatch, call, params, result);
    if (!call->result && result) {
        VariantClear(result);
        result->vt = VT_EMPTY;
    }
    if (put) {
        params->rgdispidNamedArgs = named;
        params->cNamedArgs = named_count;
    }
    return hr;
}

HResult ole_vtable_call(ComObject *dispatch, MemberCall *call, DISPPARAMS *params, VARIANT *result) {
    ComObject *target = dispatch;
    if (com_is_own_object(dispatch, com_fn(com_fdispatch_query_interface))) {
        target = com_fdispatch_wrapped(dispatch);
        if (!target) return COM_E_FAIL;
    }
    if (call->function_index < 0 || params->cArgs > 3) return COM_E_FAIL;
    int64_t a[4] = {0, 0, 0, 0};
    uint32_t n = params->cArgs;
    for (uint32_t k = 0; k < n; k++) {
        const VARIANT *v = &params->rgvarg[n - 1 - k];
        if ((v->vt & VT_TYPEMASK) == VT_R8 && !(v->vt & VT_BYREF)) return COM_E_FAIL;
        a[k] = v->llVal;
    }
    // A result given back through a retval parameter goes to the call's own cell.
    int32_t out = 0;
    bool retval = call->result && (call->result->paramflags & 8);
    if (retval) a[n] = (int64_t)(intptr_t)&out;
    typedef int32_t (*VtFn)(ComObject *, int64_t, int64_t, int64_t, int64_t);
    auto fn = reinterpret_cast<VtFn>(reinterpret_cast<void *const *>(target->vtable)[call->function_index]);
    int32_t r = fn(target, a[0], a[1], a[2], a[3]);
    if (retval) {
        if (r < 0) return r;
        r = out;
    }
    if (result) {
        VariantClear(result);
        if (call->result && (call->result->vartype & VT_TYPEMASK) == VT_R8) {
            result->vt = VT_R8;
            result->dblVal = (double)r;
        } else {
            result->vt = VT_I4;
            result->lVal = r;
        }
    }
    return COM_S_OK;
}

HResult ole_invoke_and_collect(Word index, ComObject *dispatch, MemberCall *call, DISPPARAMS *params, int report) {
    LocalRoot parked;
    roots_link(&parked, Rarg());
    Rarg() = 0;
    VARIANT result;
    VariantInit(&result);
    EXCEPINFO excep;
    memset(&excep, 0, sizeof excep);
    HResult hr = ole_invoke(dispatch, call, params, &result, &excep);
    if (hr < 0) {
        Word owner = gui_object_dispatch(index) == dispatch ? index : (Word)GUI_ROOT;
        ole_record_failure(owner, hr, &excep, report);
        free_excep(&excep);
    } else {
        free_excep(&excep);
        Word saved = collect_object;
        collect_object = index;
        frame_push_mark();
        uint32_t en = err_guarded([&] { ole_collect_outputs(dispatch, call, params, &result); });
        frame_pop_mark();
        collect_object = saved;
        if (en) {
            hr = COM_E_FAIL;
            ole_record_failure(GUI_ROOT, hr, nullptr, report);
        }
    }
    VariantClear(&result);
    roots_unlink(&parked);
    slot_release(&Rarg());
    Rarg() = parked.value;
    return hr;
}

void ole_collect_outputs(ComObject *dispatch, MemberCall *call, DISPPARAMS *params, VARIANT *result) {
    Word index = collect_object;
    bool put = call->invoke_kind == OLE_PUT || call->invoke_kind == OLE_PUTREF;
    bool asked = !put && call->result;
    if (asked) {
        VARTYPE declared = call->result->vartype;
        asked = declared != VT_VOID && (declared != VT_EMPTY || vconv_setting(1));
    }
    bool has_result = asked && result && result->vt != VT_VOID && (result->vt != VT_EMPTY || vconv_setting(1));
    // The by-reference outputs, from the first parameter on.
    std::vector<std::pair<VARIANT *, ParamNode *>> outs;
    if (!put) {
        ParamNode *p = call->params;
        for (uint32_t k = params->cArgs; k-- > 0; p = p ? p->next : nullptr) {
            VARIANT *v = &params->rgvarg[k];
            if (!(v->vt & VT_BYREF)) continue;
            if (!p || p->paramflags == 0 || (p->paramflags & 2)) outs.push_back({v, p});
        }
    }
    Word count = (has_result ? 1 : 0) + outs.size();
    if (!count) return;
    int mode = gui_inherited_mode(index);
    uint32_t locale = (uint32_t)call->lcid;
    LocalRoot z;
    roots_link(&z, ws_word(ws_alloc_array(ET_POINTER, 1, count)));
    for (Word k = 0; k < count; k++) ws_array_data(ws_ptr(z.value))[k] = 0;
    Word at = 0;
    LocalRoot item;
    roots_link(&item, 0);
    if (has_result) {
        VARIANT v = *result;
        uint32_t declared = call->result->vartype & VT_TYPEMASK;
        if (declared >= 256) v.vt = (VARTYPE)((v.vt & ~VT_TYPEMASK) | declared);
        bool object = (v.vt & VT_TYPEMASK) == VT_DISPATCH || (v.vt & VT_TYPEMASK) == VT_COCLASS;
        variant_to_apl(&item.value, &v, call->result, locale ? locale : LOCALE_SYSTEM_DEFAULT, mode, 0);
        // Under a left argument an object's namespace is named by it: the interface pointer
        // is the result, and the named namespace stays.
        if (object && ole_left_name && is_ns_ref(item.value) && v.pdispVal) {
            handed_out.push_back(v.pdispVal);
            slot_release(&item.value);
            item.value = ws_word(pk_uint64_scalar(reinterpret_cast<uint64_t>(v.pdispVal)));
        }
        ws_array_data(ws_ptr(z.value))[at++] = item.value;
        item.value = 0;
    }
    (void)dispatch;
    for (auto &o : outs) {
        variant_to_apl(&item.value, o.first, o.second, LOCALE_SYSTEM_DEFAULT, mode, 0);
        ws_array_data(ws_ptr(z.value))[at++] = item.value;
        item.value = 0;
    }
    roots_unlink(&item);
    roots_unlink(&z);
    Word value = z.value;
    if (count == 1) {
        Word one = ws_counted(ws_array_data(ws_ptr(value))[0]);
        slot_release(&value);
        value = one;
    } else {
        pk_simplify(&value);
    }
    pi_reg_set(REG_RSLT, value);
}

// ---- The uses ----

static void element_store_fwd(Word *p, int index);
static int member_dispid(Word index, const char16_t *name, int32_t *dispid) { return ocx_member_dispid(index, name, dispid); }
extern const bool ole_calls_installed;
const bool ole_calls_installed = [] {
    FsupOwnerTable[COM_SUBTYPE_PROPERTY] = {ole_read_property, ole_assign_property};
    FsupOwnerTable[COM_SUBTYPE_INDEXED_PROPERTY].store = element_store_fwd;
    vconv_hooks.live_dispatch = live_dispatch;
    vconv_hooks.wrap_dispatch = ole_wrap_dispatch_value;
    member_learn_hooks.member_dispid = member_dispid;
    return true;
}();

void ole_apply_member(Word *entry) {
    (void)ole_calls_installed;
    Word index = object_of_space(entry[5]);
    LocalRoot handle, left;
    roots_link(&handle, ws_counted(entry[6]));
    roots_link(&left, 0);
    HResult hr = COM_S_OK;
    int form = OF_NONE;
    int32_t fi = first_function_index(handle.value, Larg() ? OU_CALL_LEFT : OU_CALL, &form);
    if (form == OF_NONE) err_raise(EN_DOMAIN, 0, 0, OLECALL_SOURCE, OCL_NO_FORM);
    if (fi == -1) {
        // A member met without a function index: a put with a left argument; else a method, and
        // when that fails a property get. A method that ran and raised an exception is not run
        // again as a get: its error is the answer.
        if (Larg()) {
            ole_append_left_arg();
            Word table = 0, e = 0;
            handle_form(handle.value, form, &table, &e);
            MemberCall *c = call_or_limit(table, e, OLE_PUT, index);
            hr = ole_call_member(index, gui_object_dispatch(index), c, 0, 1);
            member_call_free(c);
        } else {
            Word table = 0, e = 0;
            handle_form(handle.value, form, &table, &e);
            LocalRoot args;
            roots_link(&args, ws_counted(Rarg()));
            MemberCall *c = call_or_limit(table, e, OLE_METHOD, index);
            hr = ole_call_member(index, gui_object_dispatch(index), c, 0, OLE_REPORT_EXCEPTION);
            if (hr < 0 && hr != OLE_DISP_E_EXCEPTION) {
                slot_release(&Rslt());
                c->invoke_kind = OLE_GET;
                hr = ole_call_member(index, gui_object_dispatch(index), c, 0, 1);
            }
            member_call_free(c);
            roots_unlink(&args);
            slot_release(&args.value);
        }
    } else {
        Word table = 0, e = 0;
        int32_t kind = 0;
        ole_choose_form(handle.value, Larg() ? OU_CALL_LEFT : OU_CALL, &table, &e, &kind);
        if (kind == OLE_PUT || kind == OLE_PUTREF) {
            if (Larg()) ole_append_left_arg();
        } else if (Larg() && form == OF_METHOD) {
            // A method's left argument names the namespace of an object result.
            Word l = Larg();
            if (pi_kind(l) != BK_SIMPLE || !ws_is_char_type(ws_elem_type(ws_ptr(l))))
                err_raise(EN_DOMAIN, 0, 0, OLECALL_SOURCE, OCL_LEFT_DOMAIN);
            if (ws_rank(ws_ptr(l)) != 1) err_raise(EN_RANK, 0, 0, OLECALL_SOURCE, OCL_LEFT_RANK);
            left.value = Larg();
            Larg() = 0;
        } else {
            slot_release(&Larg());  // a get ignores it
        }
        MemberCall *c = call_or_limit(table, e, kind, index);
        Word *saved_name = ole_left_name;
        ole_left_name = left.value ? &left.value : nullptr;
        hr = ole_call_member(index, gui_object_dispatch(index), c, 0, 1);
        ole_left_name = saved_name;
        member_call_free(c);
    }
    clear_status_flags();
    roots_unlink(&left);
    slot_release(&left.value);
    roots_unlink(&handle);
    slot_release(&handle.value);
    if (hr < 0) ole_raise_last_error();
}

HResult ole_get_property(Word index, Word handle) {
    Word table = 0, e = 0;
    int32_t kind = 0;
    if (ole_choose_form(handle, OU_READ, &table, &e, &kind) == OF_NONE)
        err_raise(EN_DOMAIN, 0, 0, OLECALL_SOURCE, OCL_NO_FORM);
    MemberCall *c = call_or_limit(table, e, kind, index);
    HResult hr = ole_call_member(index, gui_object_dispatch(index), c, 0, 1);
    member_call_free(c);
    return hr;
}

void ole_read_property(Word *p, int) {
    LocalRoot space, handle, park_r, park_l, park_z, park_w;
    roots_link(&space, ws_counted(p[4]));
    roots_link(&handle, ws_counted(p[5]));
    Word index = object_of_space(space.value);
    LocalRoot self;
    roots_link(&self, ws_counted(ws_word(p)));
    roots_link(&park_r, reg_take(REG_RARG));
    roots_link(&park_l, reg_take(REG_LARG));
    roots_link(&park_z, reg_take(REG_RSLT));
    roots_link(&park_w, reg_take(REG_WORK));
    HResult hr = ole_get_property(index, handle.value);
    clear_status_flags();
    Word value = reg_take(REG_RSLT);
    Word *q = ws_ptr(self.value);  // the value may have moved
    if (hr >= 0) {
        Word old = q[3];
        q[3] = value;
        slot_release(&old);
    } else {
        slot_release(&value);
    }
    pi_reg_set(REG_WORK, park_w.value);
    pi_reg_set(REG_RSLT, park_z.value);
    pi_reg_set(REG_LARG, park_l.value);
    pi_reg_set(REG_RARG, park_r.value);
    roots_unlink(&park_w);
    roots_unlink(&park_z);
    roots_unlink(&park_l);
    roots_unlink(&park_r);
    roots_unlink(&self);
    slot_release(&self.value);
    roots_unlink(&handle);
    slot_release(&handle.value);
    roots_unlink(&space);
    slot_release(&space.value);
    if (hr < 0) err_raise(EN_DOMAIN, 0, 0, OLECALL_SOURCE, OCL_READ_FAILED);
}

HResult ole_put_property(Word index, Word handle) {
    Word table = 0, e = 0;
    if (handle_form(handle, OF_PROPERTY, &table, &e)) {
        MemberCall *c = call_or_limit(table, e, OLE_PUT, index);
        HResult hr = ole_call_member(index, gui_object_dispatch(index), c, 0, 1);
        member_call_free(c);
        return hr;
    }
    bool has_put = handle_form(handle, OF_PUT, &table, &e);
    HResult hr = COM_E_FAIL;
    if (handle_form(handle, OF_PUTREF, &table, &e)) {
        LocalRoot value;
        roots_link(&value, ws_counted(Rarg()));
        int form = call_form(index, handle, OF_PUTREF, OLE_PUTREF, 0, has_put ? 0 : 1, &hr);
        (void)form;
        roots_unlink(&value);
        if (hr >= 0 || !has_put) {
            slot_release(&value.value);
            return hr;
        }
        pi_reg_set(REG_RARG, value.value);
    } else if (!has_put) {
        err_raise(EN_DOMAIN, 0, 0, OLECALL_SOURCE, OCL_NO_FORM);
    }
    call_form(index, handle, OF_PUT, OLE_PUT, 0, 1, &hr);
    return hr;
}

void ole_assign_property(Word *p, int) {
    LocalRoot space, handle;
    roots_link(&space, ws_counted(p[4]));
    roots_link(&handle, ws_counted(p[5]));
    Word index = object_of_space(space.value);
    // A value of two or more items travels as one argument.
    Word r = Rarg();
    if (pi_is_array(r) && ws_array_count(ws_ptr(r)) >= 2) {
        Word *one = ws_alloc_array(ET_POINTER, 0, 1);
        ws_array_data(one)[0] = Rarg();
        Rarg() = ws_word(one);
    }
    HResult hr = ole_put_property(index, handle.value);
    clear_status_flags();
    roots_unlink(&handle);
    slot_release(&handle.value);
    roots_unlink(&space);
    slot_release(&space.value);
    if (hr < 0) err_raise(EN_DOMAIN, 0, 0, OLECALL_SOURCE, OCL_ASSIGN_FAILED);
}

int ole_nq_member(Word index, int lookup_flag) {
    Word r = Rarg();
    if (pi_kind(r) != BK_NESTED) err_raise(EN_DOMAIN, 0, 0, OLECALL_SOURCE, OCL_NQ_DOMAIN);
    if (ws_rank(ws_ptr(r)) != 1) err_raise(EN_RANK, 0, 0, OLECALL_SOURCE, OCL_NQ_RANK);
    if (ws_array_count(ws_ptr(r)) < 2) err_raise(EN_LENGTH, 0, 0, OLECALL_SOURCE, OCL_NQ_LENGTH);
    Word name = ws_array_data(ws_ptr(r))[1];
    if (!simple_char_vector(name)) err_raise(EN_DOMAIN, 0, 0, OLECALL_SOURCE, OCL_NQ_DOMAIN);
    std::u16string text = ole_text_of(name);
    Word iface = tlib_object_names_interface(index);
    MemberLookup lk;
    tlib_lookup_init(&lk);
    int near_miss = 0;
    int found = iface ? tlib_lookup_method(iface, text.c_str(), &lk, lookup_flag, 0, &near_miss) : 0;
    Word handle = found ? tlib_handle_pack(&lk) : 0;
    tlib_lookup_release(&lk);
    if (!found) return 0;
    LocalRoot h;
    roots_link(&h, handle);
    Word table = 0, e = 0;
    int32_t kind = 0;
    HResult hr = COM_E_FAIL;
    if (ole_choose_form(h.value, OU_NQ, &table, &e, &kind) != OF_NONE) {
        MemberCall *c = call_or_limit(table, e, kind, index);
        hr = ole_call_member(index, gui_object_dispatch(index), c, 2, 1);
        member_call_free(c);
    }
    clear_status_flags();
    roots_unlink(&h);
    slot_release(&h.value);
    return hr >= 0 ? 1 : 0;
}

// ---- Brackets ----

namespace {

struct IndexCall {
    Word index;
    LocalRoot handle;
    int assign;
    LocalRoot value;  // an assignment's value
    Word next;        // its next item
};

Word index_call_one(Word *list, int, void *context) {
    auto *ic = static_cast<IndexCall *>(context);
    LocalRoot args;
    roots_link(&args, ws_counted(*list));
    if (ic->assign) {
        // The index items, then the item of the value.
        Word *l = ws_ptr(args.value);
        Word n = ws_array_count(l);
        LocalRoot all;
        roots_link(&all, ws_word(ws_alloc_array(ET_POINTER, 1, n + 1)));
        for (Word k = 0; k <= n; k++) ws_array_data(ws_ptr(all.value))[k] = 0;
        for (Word k = 0; k < n; k++)
            ws_array_data(ws_ptr(all.value))[k] = ws_counted(ws_array_data(ws_ptr(args.value))[k]);
        Word item = 0;
        Word *v = ws_ptr(ic->value.value);
        pk_item_scalar(&item, v, ws_array_count(v) == 1 ? 0 : (int64_t)ic->next++);
        ws_array_data(ws_ptr(all.value))[n] = item;
        roots_unlink(&all);
        slot_release(&args.value);
        args.value = all.value;
    }
    Word r = ole_index_call(&args.value, ic);
    roots_unlink(&args);
    slot_release(&args.value);
    return r;
}

}  // namespace

Word ole_index_call(Word *list, void *context) {
    auto *ic = static_cast<IndexCall *>(context);
    LocalRoot park;
    roots_link(&park, reg_take(REG_RARG));
    Rarg() = ws_counted(*list);
    SpaceSave save;
    ns_save_space(&save);
    gui_enter_object_space(ic->index);
    Word table = 0, e = 0;
    int32_t kind = 0;
    HResult hr = COM_E_FAIL;
    if (ole_choose_form(ic->handle.value, ic->assign ? OU_BRACKET_ASSIGN : OU_BRACKET_READ, &table, &e, &kind) !=
        OF_NONE) {
        MemberCall *c = call_or_limit(table, e, kind, ic->index);
        hr = ole_call_member(ic->index, gui_object_dispatch(ic->index), c, 0, 1);
        member_call_free(c);
    }
    ns_restore_saved(&save);
    clear_status_flags();
    slot_release(&Rarg());
    roots_unlink(&park);
    Rarg() = park.value;
    if (hr < 0) ole_raise_last_error();
    Word r = reg_take(REG_RSLT);
    return r ? r : ws_word(ws_alloc_array(ET_BOOL, 1, 0));
}

// Frees what ole_index_property's IndexCall holds (its roots, the last first).
static void index_call_end(IndexCall *ic) {
    roots_unlink(&ic->value);
    slot_release(&ic->value.value);
    roots_unlink(&ic->handle);
    slot_release(&ic->handle.value);
}

namespace {

bool is_ole_member_value(Word v) {
    if (pi_kind(v) != BK_INDIRECT) return false;
    int st = (int)((ws_ptr(v)[2] >> 4) & 0xFFF);
    return (st == COM_SUBTYPE_INDEXED_PROPERTY || st == COM_SUBTYPE_PROPERTY) && ws_block_words(ws_ptr(v)) >= 7;
}


// An element reference: a copy of the member value whose word 3 holds the bracket's indices.
Word element_ref(Word member, int count) {
    LocalRoot m, ix;
    roots_link(&m, ws_counted(member));
    roots_link(&ix, ws_word(ws_alloc_array(ET_POINTER, 1, (Word)count)));
    for (int k = 0; k < count; k++) ws_array_data(ws_ptr(ix.value))[k] = 0;
    for (int k = 0; k < count; k++) {
        Word v = bracket_index_value(k);
        if (!v) err_raise(EN_DOMAIN, 0, 0, OLECALL_SOURCE, OCL_INDEX_FAILED);
        ws_array_data(ws_ptr(ix.value))[k] = ws_counted(v);
    }
    Word *q = indirect_alloc(GUI_MEMBER_WORDS, COM_SUBTYPE_INDEXED_PROPERTY);
    Word *p = ws_ptr(m.value);
    q[3] = ix.value;
    q[4] = ws_counted(p[4]);
    q[5] = ws_counted(p[5]);
    roots_unlink(&ix);
    roots_unlink(&m);
    slot_release(&m.value);
    return ws_word(q);
}

// Stores Rarg through an element reference: each combination of its indices gets its item of
// the value (a single item goes to every one).
void element_store(Word *p, int) {
    if (!ws_is_block(p[3]) || pi_kind(p[3]) != BK_NESTED) err_raise(EN_DOMAIN, 0, 0, OLECALL_SOURCE, OCL_NO_FORM);
    LocalRoot el;
    roots_link(&el, ws_counted(ws_word(p)));
    IndexCall ic{};
    ic.index = object_of_space(p[4]);
    ic.assign = 1;
    roots_link(&ic.handle, ws_counted(p[5]));
    roots_link(&ic.value, ws_counted(Rarg()));
    if (!pi_is_array(ic.value.value)) {
        Word *one = ws_alloc_array(ET_POINTER, 0, 1);
        ws_array_data(one)[0] = ic.value.value;
        ic.value.value = ws_word(one);
    }
    Word items = 1;
    Word *ixp = ws_ptr(ws_ptr(el.value)[3]);
    for (Word k = 0; k < ws_array_count(ixp); k++) {
        Word i = ws_array_data(ixp)[k];
        items *= pi_is_array(i) ? ws_array_count(ws_ptr(i)) : 1;
    }
    Word given = ws_array_count(ws_ptr(ic.value.value));
    if (given != 1 && given != items) err_raise(EN_LENGTH, 0, 0, OLECALL_SOURCE, OCL_INDEX_FAILED);
    static thread_local Word *store_element;
    Word *saved = store_element;
    store_element = &el.value;
    Word z = index_for_each_combination(index_call_one, &ic, 0, (int)ws_array_count(ixp), [](int k) {
        return ws_array_data(ws_ptr(ws_ptr(*store_element)[3]))[k];
    });
    store_element = saved;
    slot_release(&z);
    index_call_end(&ic);
    roots_unlink(&el);
    slot_release(&el.value);
}

}  // namespace

void ole_index_property(int assign) {
    Word member = Larg();
    if (pi_kind(member) == BK_SYMBOL) member = ws_ptr(member)[SYM_VALUE];
    int count = bracket_index_count();
    if (assign) {
        pi_reg_set(REG_RSLT, element_ref(member, count));
        return;
    }
    IndexCall ic{};
    ic.index = object_of_space(ws_ptr(member)[4]);
    ic.assign = 0;
    roots_link(&ic.handle, ws_counted(ws_ptr(member)[5]));
    roots_link(&ic.value, 0);
    Word r = index_for_each_combination([](Word *list, int, void *c) { return ole_index_call(list, c); }, &ic, 0,
                                        count, bracket_index_value);
    index_call_end(&ic);
    pi_reg_set(REG_RSLT, r);
}

bool ole_bracket() {
    Word l = Larg();
    if (is_ole_member_value(l)) {
        ole_index_property(0);
        return true;
    }
    if (pi_kind(l) == BK_SYMBOL && sym_class(ws_ptr(l)) == NC_PROPERTY && is_ole_member_value(ws_ptr(l)[SYM_VALUE])) {
        ole_index_property(1);
        return true;
    }
    return false;
}

// ---- The default value ----

int ole_put_value(Word index, Word value) {
    ComObject *disp = gui_object_dispatch(index);
    if (!disp) return 0;
    LocalRoot v;
    roots_link(&v, ws_counted(value));
    uint32_t count = 0;
    VARIANT *slots = ole_variants_from_array(&v.value, &count);
    roots_unlink(&v);
    slot_release(&v.value);
    DISPID put_id = DISPID_PROPERTYPUT;
    DISPPARAMS dp{slots, &put_id, count, 1};
    EXCEPINFO excep;
    memset(&excep, 0, sizeof excep);
    int32_t state = qdq_set_error_mode(1);
    HResult hr = com_call<HResult>(disp, 6, DISPID_VALUE, &CALL_NULL_IID, (uint32_t)LOCALE_SYSTEM_DEFAULT,
                                   (uint16_t)OLE_PUT, &dp, (VARIANT *)nullptr, &excep, (uint32_t *)nullptr);
    qdq_set_error_mode(state);
    for (uint32_t k = 0; k < count; k++) variant_clear_arg(&slots[k], 1);
    free(slots);
    if (hr < 0) ole_record_failure(index, hr, &excep, 0);
    free_excep(&excep);
    clear_status_flags();
    return hr >= 0 ? 1 : 0;
}

Word ole_get_value(Word index) {
    ComObject *disp = gui_object_dispatch(index);
    if (!disp) return 0;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    VARIANT result;
    VariantInit(&result);
    EXCEPINFO excep;
    memset(&excep, 0, sizeof excep);
    int32_t state = qdq_set_error_mode(1);
    HResult hr = com_call<HResult>(disp, 6, DISPID_VALUE, &CALL_NULL_IID, (uint32_t)LOCALE_SYSTEM_DEFAULT,
                                   (uint16_t)OLE_GET, &none, &result, &excep, (uint32_t *)nullptr);
    qdq_set_error_mode(state);
    clear_status_flags();
    if (hr < 0) {
        ole_record_failure(index, hr, &excep, 0);
        free_excep(&excep);
        return 0;
    }
    free_excep(&excep);
    LocalRoot z;
    roots_link(&z, 0);
    uint32_t en = err_guarded([&] {
        if (result.vt & VT_ARRAY) sa_to_apl(&z.value, result.parray, (VARTYPE)(result.vt & VT_TYPEMASK), 0);
        else variant_to_apl(&z.value, &result, nullptr, LOCALE_SYSTEM_DEFAULT, gui_inherited_mode(index), 0);
    });
    VariantClear(&result);
    roots_unlink(&z);
    if (en) {
        // The converters have written the Status line of a type they cannot convert.
        slot_release(&z.value);
        err_raise(en, 0, 0, OLECALL_SOURCE, OCL_VALUE_TYPE);
    }
    return z.value;
}

// ---- Class flags ----

Word object_class_flags(Word index) {
    Word *b = gui_object_find(index) ? gui_object_block(index) : nullptr;
    Word *space = b && ws_is_block(b[GOB_SPACE]) ? ns_space_of(b[GOB_SPACE]) : nullptr;
    if (!space || !ws_is_block(space[NS_CLASS])) return 0;
    Word *cls = ns_space_of(space[NS_CLASS]);
    return cls ? cls[NS_FLAGS] : 0;
}

static void element_store_fwd(Word *p, int index) { element_store(p, index); }
