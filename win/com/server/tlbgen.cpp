// The type library of the served classes, generated from the workspace (see tlbgen.h).
//
// An object is described in two steps: its members are first read from the workspace into
// plain records (names, what each is, its definition's fields), since the workspace may move
// blocks at any allocation; then the records are written into the library, which allocates
// nothing in the workspace.
#include "com/server/tlbgen.h"

#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "com/server/axcontrol.h"
#include "com/server/exportdef.h"
#include "com/server/register.h"
#include "com/server/server.h"
#include "core/defn.h"
#include "core/dfn/dfn.h"
#include "dotnet/bridge.h"
#include "err.h"
#include "gui/guiobj.h"
#include "gui/shadow.h"
#include "host/com/guid.h"
#include "host/com/oleaut.h"
#include "host/com/tlbfile.h"
#include "host/com/typelib.h"
#include "com/hresults.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/unicode.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "status.h"
#include "sysfns/sysvar.h"

namespace {

const int DEFAULT_PARAMS = 16;
const uint32_t VALENCE_RIGHT = 0x4, VALENCE_RESULT = 0x20, VALENCE_DISPATCH = 0x3C;
const uint32_t EVENT_VALENCE = 32, EVENT_VALENCE_ARGS = 36;

const char16_t *const ExportRefusalText[] = {
    u"",
    u"dyadic functions cannot be exported",
    u"external functions cannot be exported",
    u"derived functions cannot be exported",
    u"dfns cannot be exported",
    u"external variables cannot be exported",
    u"shared variables cannot be exported",
    u"Object does not exist",
    u"Unknown Error",
    u"Name too long",
    u"OLE call failed",
};

std::u16string tg_text(Word v) {
    if (!ws_is_block(v) || !ws_is_char_type(ws_elem_type(ws_ptr(v)))) return u"";
    Word *a = ws_ptr(v);
    std::vector<char32_t> wide((size_t)ws_array_count(a) + 1);
    int64_t n = pk_chars_to_str32(a, wide.data(), (int64_t)wide.size() - 1);
    std::u16string s;
    for (int64_t i = 0; i < n; i++) {
        char32_t c = wide[(size_t)i];
        if (c >= 0x10000) {
            s += (char16_t)(0xD800 + ((c - 0x10000) >> 10));
            s += (char16_t)(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            s += (char16_t)c;
        }
    }
    return s;
}

// ---- Members read from the workspace ----

// One parameter or result row of a definition's COM signature.
struct TgRow {
    std::u16string name;
    uint32_t code;
    bool optional;
};
// What the library needs of an ExportDef.
struct TgDef {
    bool present = false;
    std::u16string name, property, help;
    uint64_t flags = 0;
    int32_t dispid = -1;
    int32_t help_context = -1;
    bool has_signature = false;
    std::vector<TgRow> rows;  // row 0 the result
};
// One member to add: its name, the function's kind and class word, its definition.
struct TgMember {
    std::u16string name;        // the name in the library
    std::u16string report_name;  // the name in the report
    int refusal = 0;            // found while reading (the function's kind), else 0
    bool has_value = false;
    uint32_t valence = 0;
    int32_t dispid = 0;
    TgDef def;
};

TgDef tg_def(Word *d) {
    TgDef t;
    if (!d) return t;
    t.present = true;
    t.name = tg_text(d[ED_NAME]);
    t.property = tg_text(d[ED_PROPERTY]);
    t.flags = (uint64_t)d[ED_FLAGS];
    t.dispid = d[ED_DISPID] == EXPORT_NO_DISPID ? -1 : (int32_t)d[ED_DISPID];
    if (ws_is_block(d[ED_HELP])) {
        Word *h = ws_ptr(d[ED_HELP]);
        t.help = tg_text(h[HR_STRING]);
        t.help_context = (int32_t)h[HR_CONTEXT];
    }
    if (ws_is_block(d[ED_SIGNATURE])) {
        Word *s = ws_ptr(d[ED_SIGNATURE]);
        if (!signature_is_net(s)) {
            t.has_signature = true;
            for (Word r = 0, n = signature_rows(s); r < n; r++) {
                uint64_t type = (uint64_t)signature_type(s, r);
                t.rows.push_back({tg_text(signature_name(s, r)), (uint32_t)(type & 0xFFFF), (type & SIGNATURE_OPTIONAL) != 0});
            }
        }
    }
    return t;
}

uint64_t tg_dispatch_flags(const TgDef &d) { return d.flags & ~EXPORT_NOT_EXPORTED; }

// The refusal a function value earns by its kind, and its class word.
int tg_function_kind(Word v, uint32_t *valence) {
    *valence = 0;
    if (!ws_is_block(v)) return EXPORT_UNKNOWN;
    Word *f = ws_ptr(v);
    switch (ws_kind(f)) {
    case BK_FNBODY:
        *valence = (uint32_t)((f[2] >> 4) & 0xFFFF);
        return (f[2] & FNT_LEFT) && !(f[2] & FNT_AMBIVALENT) ? EXPORT_DYADIC : EXPORT_OK;
    case BK_RECORD: return (f[2] & 0xFFFF) == DFN_TYPE ? EXPORT_DFN : EXPORT_UNKNOWN;
    case BK_CODE: return EXPORT_EXTERNAL_FN;
    case BK_FNNODE: return EXPORT_DERIVED;
    default: return EXPORT_UNKNOWN;
    }
}

Word *tg_list_first(Word *list) { return list && ws_is_block(list[EL_FIRST]) ? ws_ptr(list[EL_FIRST]) : nullptr; }
Word *tg_next(Word *d) { return ws_is_block(d[ED_NEXT]) ? ws_ptr(d[ED_NEXT]) : nullptr; }

// Everything one object's interfaces hold, read from its space (current) and lists.
struct TgObject {
    std::vector<TgMember> methods, properties, variables, events;
    std::vector<std::u16string> missing_fns, missing_vars;
};

// Whether the list exports the name: its definition's export bit, else the list's own flag
// (made from a nonzero number: everything); without a list an OLEServer exports everything and an
// ActiveXControl nothing. The definition in *d (null without one).
bool tg_exported(Word *list, const std::u16string &name, bool control, Word **d) {
    *d = nullptr;
    if (!list) return !control;
    if (export_find(list, name.data(), name.size(), d)) return !((uint64_t)(*d)[ED_FLAGS] & EXPORT_NOT_EXPORTED);
    return (list[EL_FLAG] & 2) != 0;
}

Word *tg_symbol(Word space, const std::u16string &name) {
    return ns_symbol_in(space, name.data(), name.size(), false);
}

void tg_read_object(Word index, TgObject *o) {
    bool control = gui_object_class(index) == GC_ACTIVEXCONTROL;
    Word space = gui_object_block(index)[GOB_SPACE];
    Word *ns = ns_space_of(space);
    Word *table = ns && ws_is_block(ns[NS_TABLE]) ? ws_ptr(ns[NS_TABLE]) : nullptr;
    Word *fns = export_list_get(index, EXPORT_METHODS);
    // Methods: every function of the space, in symbol-table order.
    for (Word *e = table ? symtab_next(table, nullptr) : nullptr; e; e = symtab_next(table, e)) {
        if (sym_class(e) != NC_FUNCTION) continue;
        std::u16string name = sym_name_u16(e);
        Word *d = nullptr;
        if (!tg_exported(fns, name, control, &d)) continue;
        TgMember m;
        m.def = tg_def(d);
        if (m.def.present && tg_dispatch_flags(m.def) != DISPATCH_METHOD) continue;  // a property function
        m.name = m.report_name = name;
        m.has_value = true;
        m.refusal = tg_function_kind(e[SYM_VALUE], &m.valence);
        o->methods.push_back(m);
    }
    // Property functions: each property's get and put under one DISPID.
    std::vector<Word *> defs;
    for (Word *d = tg_list_first(fns); d; d = tg_next(d)) defs.push_back(d);
    std::vector<bool> marked(defs.size(), true);
    for (size_t k = 0; k < defs.size(); k++) {
        if (!marked[k]) continue;
        TgDef first = tg_def(defs[k]);
        if (tg_dispatch_flags(first) == DISPATCH_METHOD || (first.flags & EXPORT_NOT_EXPORTED)) continue;
        int32_t shared = -1;
        for (size_t j = k; j < defs.size(); j++) {
            if (!marked[j]) continue;
            TgDef d = j == k ? first : tg_def(defs[j]);
            if (tg_dispatch_flags(d) == DISPATCH_METHOD || d.property != first.property) continue;
            marked[j] = false;
            Word *e = tg_symbol(space, d.name);
            if (!e || sym_class(e) != NC_FUNCTION) continue;  // reported as missing below
            TgMember m;
            m.name = d.property;
            m.report_name = d.name;
            m.has_value = true;
            m.refusal = tg_function_kind(e[SYM_VALUE], &m.valence);
            m.def = d;
            m.dispid = d.dispid >= 0 ? d.dispid : shared;  // -1: the running index when added
            o->properties.push_back(m);
            if (shared < 0) shared = -2 - (int32_t)(o->properties.size() - 1);  // "as the first one's"
        }
    }
    // Variables: those no property function stands for.
    Word *vars = export_list_get(index, EXPORT_PROPERTIES);
    for (Word *e = table ? symtab_next(table, nullptr) : nullptr; e; e = symtab_next(table, e)) {
        if (sym_class(e) != NC_VARIABLE) continue;
        std::u16string name = sym_name_u16(e);
        Word *accessor = nullptr;
        if (fns && export_find_accessor(tg_list_first(fns), DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT |
                                                                DISPATCH_PROPERTYPUTREF, name.data(), name.size(),
                                        &accessor))
            continue;
        Word *d = nullptr;
        if (!tg_exported(vars, name, control, &d)) continue;
        TgMember m;
        m.name = m.report_name = name;
        m.def = tg_def(d);
        m.has_value = true;
        Word v = e[SYM_VALUE];
        m.refusal = ws_is_block(v) && ws_kind(ws_ptr(v)) == BK_INDIRECT ? EXPORT_EXTERNAL_VAR : EXPORT_OK;
        o->variables.push_back(m);
    }
    // Events, in their list's order.
    for (Word *d = tg_list_first(export_list_get(index, EXPORT_EVENTS)); d; d = tg_next(d)) {
        TgMember m;
        m.def = tg_def(d);
        m.name = m.report_name = m.def.name;
        m.valence = m.def.rows.size() >= 2 ? EVENT_VALENCE_ARGS : EVENT_VALENCE;
        o->events.push_back(m);
    }
    // Listed names the space does not have.
    for (int kind : {EXPORT_METHODS, EXPORT_PROPERTIES})
        for (Word *d = tg_list_first(export_list_get(index, kind)); d; d = tg_next(d)) {
            std::u16string name = tg_text(d[ED_NAME]);
            if (!tg_symbol(space, name)) (kind == EXPORT_METHODS ? o->missing_fns : o->missing_vars).push_back(name);
        }
}

// ---- Writing ----

HResult tg_names(ComObject *ti, uint32_t index, std::vector<std::u16string> &names) {
    std::vector<char16_t *> list;
    for (std::u16string &n : names) list.push_back(n.data());
    return com_call<HResult>(ti, CTI_SETFUNCANDPARAMNAMES, index, list.data(), (uint32_t)list.size());
}

// The ICreateTypeInfo's view as an ITypeInfo (counted), which AddRefTypeInfo takes.
ComObject *tg_view(ComObject *cti) {
    ComObject *view = nullptr;
    return cti && com_query(cti, &IID_ITypeInfo, &view) == COM_S_OK ? view : nullptr;
}

// Named user types (OLE_COLOR) referred to from the library being made: their references in
// the type being described.
void tg_user_types(ComObject *cti) {
    ComObject *std_lib = nullptr;
    std::u16string file = typelib_stdole_file();
    if (LoadTypeLib(file.c_str(), &std_lib) != COM_S_OK || !std_lib) return;
    for (AxcUserType &t : AxcUserTypeTable) {
        t.href = 0;
        BSTR name = SysAllocString(t.name);
        ComObject *found = nullptr;
        MEMBERID id = 0;
        uint16_t count = 1;
        if (com_call<HResult>(std_lib, TLS_FINDNAME, name, 0u, &found, &id, &count) == COM_S_OK && count && found) {
            HREFTYPE href = 0;
            if (com_call<HResult>(cti, CTI_ADDREFTYPEINFO, found, &href) == COM_S_OK) t.href = href;
            com_release(found);
        }
        SysFreeString(name);
    }
    com_release(std_lib);
}

}  // namespace

// ---- The library ----

ComGuid olesrv_typelib_guid() {
    static ComGuid guid;
    std::u16string text = tg_text(root_slot(RT_TYPELIB_GUID));
    if (text.empty() || CLSIDFromString(text.c_str(), &guid) != COM_S_OK) {
        olesrv_new_guid(&guid);
        char16_t braced[GUID_TEXT_UNITS];
        StringFromGUID2(guid, braced, GUID_TEXT_UNITS);
        Word v = ws_word(pk_vector_from_wstr(braced));
        slot_release(&root_slot(RT_TYPELIB_GUID));
        root_slot(RT_TYPELIB_GUID) = v;
    }
    return guid;
}

Word *olesrv_typelib_guid_value() {
    ComGuid g = olesrv_typelib_guid();
    char16_t braced[GUID_TEXT_UNITS];
    StringFromGUID2(g, braced, GUID_TEXT_UNITS);
    return pk_vector_from_wstr(braced);
}

std::u16string olesrv_workspace_file() {
    std::u16string name = tg_text(wsid_value());
    // The full path: a relative name is taken from the current folder, "." and ".." resolved.
    std::u16string path;
    if (name.empty() || name[0] != u'/') {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd)) {
            std::u16string w(strlen(cwd) + 1, u'\0');
            Word n = utf16_from_utf8(w.data(), w.size(), cwd, strlen(cwd));
            w.resize(n < 0 ? 0 : (size_t)n);
            path = w;
        }
        if (!name.empty()) path += u"/";
    }
    path += name;
    std::vector<std::u16string> parts;
    size_t start = 1;
    while (start <= path.size()) {
        size_t end = path.find(u'/', start);
        if (end == std::u16string::npos) end = path.size();
        std::u16string part = path.substr(start, end - start);
        if (part == u"..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != u".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::u16string full;
    for (const std::u16string &p : parts) full += u"/" + p;
    if (full.empty()) full = u"/";
    return full;
}

size_t olesrv_typelib_file(char16_t *buffer, size_t size) {
    std::u16string full = olesrv_workspace_file();
    if (full.size() > TYPELIB_FILE_MAX) full.resize(TYPELIB_FILE_MAX);
    for (size_t k = full.size(); k-- > 0;) {
        char16_t c = full[k];
        if (c == u'/' || c == u':' || c == u'\\') break;
        if (c == u'.') {
            full.resize(k);
            break;
        }
    }
    full += u".tlb";
    size_t n = full.size() < size ? full.size() : size - 1;
    memcpy(buffer, full.data(), n * sizeof(char16_t));
    buffer[n] = 0;
    return n;
}

ComObject *olesrv_create_typelib(const char16_t *file) {
    status_info(u"Saving type information in %ls", file);
    std::u16string path(file);
    size_t from = path.find_last_of(u"\\/:");
    std::u16string base = path.substr(from == std::u16string::npos ? 0 : from + 1);
    base = base.substr(0, base.find(u'.'));
    std::u16string name = u"Quorva" + base + u"Lib", doc = u"Quorva " + base + u" Objects";
    ComGuid guid = olesrv_typelib_guid();
    ComObject *lib = nullptr;
    if (CreateTypeLib2(SYS_WIN32, file, &lib) != COM_S_OK || !lib) return nullptr;
    bool ok = com_call<HResult>(lib, CTL_SETLCID, (LCID)0) == COM_S_OK &&
              com_call<HResult>(lib, CTL_SETVERSION, (uint16_t)1, (uint16_t)0) == COM_S_OK &&
              com_call<HResult>(lib, CTL_SETNAME, name.c_str()) == COM_S_OK &&
              com_call<HResult>(lib, CTL_SETGUID, &guid) == COM_S_OK &&
              com_call<HResult>(lib, CTL_SETHELPCONTEXT, 0u) == COM_S_OK &&
              com_call<HResult>(lib, CTL_SETDOCSTRING, doc.c_str()) == COM_S_OK;
    if (!ok) {
        com_release(lib);
        return nullptr;
    }
    return lib;
}

ComObject *olesrv_add_dispinterface(ComObject *lib, const char16_t *name, const ComGuid &guid, const char16_t *suffix) {
    std::u16string full = std::u16string(name) + suffix;
    ComObject *cti = nullptr;
    if (com_call<HResult>(lib, CTL_CREATETYPEINFO, full.c_str(), TKIND_DISPATCH, &cti) != COM_S_OK || !cti)
        return nullptr;
    ComObject *std_lib = nullptr, *dispatch = nullptr;
    std::u16string file = typelib_stdole_file();
    HREFTYPE href = 0;
    bool ok = com_call<HResult>(cti, CTI_SETGUID, &guid) == COM_S_OK &&
              com_call<HResult>(cti, CTI_SETVERSION, (uint16_t)1, (uint16_t)0) == COM_S_OK &&
              LoadTypeLib(file.c_str(), &std_lib) == COM_S_OK &&
              typelib_type_info_of_guid(std_lib, IID_IDispatch, &dispatch) == COM_S_OK &&
              com_call<HResult>(cti, CTI_ADDREFTYPEINFO, dispatch, &href) == COM_S_OK &&
              com_call<HResult>(cti, CTI_ADDIMPLTYPE, 0u, href) == COM_S_OK;
    if (dispatch) com_release(dispatch);
    if (std_lib) com_release(std_lib);
    if (!ok) {
        com_release(cti);
        return nullptr;
    }
    return cti;
}

HResult olesrv_add_coclass(ComObject *lib, ComObject *disp, ComObject *events, const ComGuid &clsid,
                           const char16_t *name, bool control) {
    ComObject *co = nullptr;
    HResult hr = com_call<HResult>(lib, CTL_CREATETYPEINFO, name, TKIND_COCLASS, &co);
    if (hr != COM_S_OK || !co) return hr != COM_S_OK ? hr : COM_E_FAIL;
    std::u16string doc = u"CoClass for " + std::u16string(name);
    hr = com_call<HResult>(co, CTI_SETGUID, &clsid);
    if (hr == COM_S_OK) hr = com_call<HResult>(co, CTI_SETDOCSTRING, doc.c_str());
    if (hr == COM_S_OK)
        hr = com_call<HResult>(co, CTI_SETTYPEFLAGS,
                               (uint32_t)(control ? TYPEFLAG_FCANCREATE | TYPEFLAG_FCONTROL : TYPEFLAG_FCANCREATE));
    const int32_t flags[2] = {IMPLTYPEFLAG_FDEFAULT, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE};
    ComObject *types[2] = {disp, events};
    for (uint32_t k = 0; k < 2 && hr == COM_S_OK; k++) {
        ComObject *view = tg_view(types[k]);
        HREFTYPE href = 0;
        hr = view ? com_call<HResult>(co, CTI_ADDREFTYPEINFO, view, &href) : COM_E_FAIL;
        if (view) com_release(view);
        if (hr == COM_S_OK) hr = com_call<HResult>(co, CTI_ADDIMPLTYPE, k, href);
        if (hr == COM_S_OK) hr = com_call<HResult>(co, CTI_SETIMPLTYPEFLAGS, k, flags[k]);
    }
    if (hr == COM_S_OK) hr = com_call<HResult>(co, CTI_LAYOUT);
    com_release(co);
    return hr;
}

// ---- Members ----

namespace {

// The member's function description from its definition's signature (the one in the record
// being added), kept for the call.
struct TgFunc {
    FUNCDESC desc{};
    std::vector<ELEMDESC> params;
    std::vector<TYPEDESC> spare;
    std::vector<std::u16string> names;
    std::u16string doc;
    int32_t help_context = -1;
};

// The type of a signature row (a coclass of a hosted control's class is handed over as its
// IDispatch: the generated library has no reference to that class).
void tg_type(uint32_t code, TYPEDESC *desc, std::vector<TYPEDESC> &spare, size_t at) {
    if ((code & 0x0FFF) == VT_COCLASS) code = (code & 0xF000) | VT_DISPATCH;
    typedesc_from_code(code, desc, &spare[at]);
}

void tg_describe(TgFunc &f, int32_t dispid, const TgDef *def, const std::u16string &name, uint32_t valence,
                 int count) {
    FUNCDESC &d = f.desc;
    d.memid = dispid;
    d.funckind = FUNC_DISPATCH;
    d.callconv = CC_STDCALL;
    d.cScodes = -1;
    f.names.push_back(name);
    if (def && def->has_signature && !def->rows.empty()) {
        size_t n = def->rows.size();
        uint64_t kind = tg_dispatch_flags(*def);
        d.invkind = (INVOKEKIND)kind;
        d.cParams = (int16_t)(n - 1);
        int optional = 0;
        for (size_t r = 1; r < n; r++) optional += def->rows[r].optional;
        d.cParamsOpt = (int16_t)optional;
        f.params.resize(n - 1);
        f.spare.resize(4 * n);
        memset(f.params.data(), 0, f.params.size() * sizeof(ELEMDESC));
        for (size_t r = 1; r < n; r++) {
            tg_type(def->rows[r].code, &f.params[r - 1].tdesc, f.spare, 4 * r);
            f.params[r - 1].paramdesc.wParamFlags = kind == DISPATCH_PROPERTYPUT ? PARAMFLAG_FIN : PARAMFLAG_NONE;
        }
        tg_type(def->rows[0].code, &d.elemdescFunc.tdesc, f.spare, 0);
        size_t named = kind == DISPATCH_PROPERTYPUT ? n - 2 : n - 1;
        for (size_t r = 1; r <= named && r < n; r++) f.names.push_back(def->rows[r].name);
        f.doc = def->help;
        f.help_context = def->help_context;
    } else {
        // A definition without a signature still says whether it gets or puts a property.
        uint64_t kind = def ? tg_dispatch_flags(*def) : 0;
        d.invkind = kind ? (INVOKEKIND)kind : INVOKE_FUNC;
        if (valence & VALENCE_RIGHT) {
            d.cParams = (int16_t)count;
            d.cParamsOpt = (int16_t)(count - 1);
            f.params.resize((size_t)count);
            memset(f.params.data(), 0, f.params.size() * sizeof(ELEMDESC));
            for (int k = 0; k < count; k++) {
                f.params[(size_t)k].tdesc.vt = VT_VARIANT;
                char16_t text[16];
                wfmt_snprintf(text, 16, u"Param%i", k + 1);
                f.names.push_back(text);
            }
        }
        d.elemdescFunc.tdesc.vt = !(valence & VALENCE_RESULT)                  ? (VARTYPE)VT_EMPTY
                                  : (valence & VALENCE_DISPATCH) == VALENCE_DISPATCH ? (VARTYPE)VT_DISPATCH
                                                                                     : (VARTYPE)VT_VARIANT;
    }
    d.lprgelemdescParam = f.params.empty() ? nullptr : f.params.data();
}

int tg_add_func(ComObject *ti, uint32_t index, int32_t dispid, const TgDef *def, const std::u16string &name,
                uint32_t valence, int count) {
    if (name.size() > EXPORT_NAME_MAX) return EXPORT_TOO_LONG;
    TgFunc f;
    tg_describe(f, dispid, def, name, valence, count);
    bool ok = com_call<HResult>(ti, CTI_ADDFUNCDESC, index, &f.desc) == COM_S_OK &&
              tg_names(ti, index, f.names) == COM_S_OK &&
              com_call<HResult>(ti, CTI_SETFUNCHELPCONTEXT, index, (uint32_t)f.help_context) == COM_S_OK &&
              com_call<HResult>(ti, CTI_SETFUNCDOCSTRING, index, f.doc.c_str()) == COM_S_OK;
    return ok ? EXPORT_OK : EXPORT_CALL_FAILED;
}

int tg_add_var(ComObject *ti, uint32_t index, int32_t dispid, const std::u16string &name) {
    if (name.size() > EXPORT_NAME_MAX) return EXPORT_TOO_LONG;
    VARDESC v{};
    v.memid = dispid;
    v.varkind = VAR_DISPATCH;
    v.elemdescVar.tdesc.vt = VT_VARIANT;
    bool ok = com_call<HResult>(ti, CTI_ADDVARDESC, index, &v) == COM_S_OK &&
              com_call<HResult>(ti, CTI_SETVARNAME, index, name.c_str()) == COM_S_OK;
    return ok ? EXPORT_OK : EXPORT_CALL_FAILED;
}

}  // namespace

int olesrv_add_function(ComObject *ti, uint32_t index, int32_t dispid, Word *definition, const char16_t *name,
                        Word fn_value, uint32_t valence, int count) {
    if (fn_value) {
        uint32_t own = 0;
        if (int refusal = tg_function_kind(fn_value, &own)) return refusal;
    }
    TgDef def = tg_def(definition);
    return tg_add_func(ti, index, dispid, def.present ? &def : nullptr, name, valence, count);
}

int olesrv_add_variable(ComObject *ti, uint32_t index, int32_t dispid, const char16_t *name, Word value) {
    if (ws_is_block(value) && ws_kind(ws_ptr(value)) == BK_INDIRECT) return EXPORT_EXTERNAL_VAR;
    return tg_add_var(ti, index, dispid, name);
}

void olesrv_report_export(const char16_t *name, const char16_t *kind, int code, int32_t dispid) {
    if (code == EXPORT_OK) {
        status_info(u"Exported %ls %ls (DISPID: %i).", kind, name, dispid);
        return;
    }
    const char16_t *why = code > 0 && code <= EXPORT_CALL_FAILED ? ExportRefusalText[code] : ExportRefusalText[EXPORT_UNKNOWN];
    status_warning(u"Can't export %ls %ls (DISPID: %i) (%ls).", kind, name, dispid, why);
}

// ---- One object ----

namespace {

// The type laid out, or its failure reported with the error's name.
bool tg_lay_out(ComObject *cti, const char16_t *failure) {
    HResult hr = com_call<HResult>(cti, CTI_LAYOUT);
    if (hr != COM_S_OK) status_error(failure, hresult_name((uint32_t)hr));
    return hr == COM_S_OK;
}

// Step 4: the nested OLEServers, then the methods, property functions and variables.
bool tg_describe_members(ComObject *lib, ComObject *disp, Word index, const char16_t *command) {
    // Nested OLEServers of the space, in symbol-table order.
    Word *ns = ns_space_of(gui_object_block(index)[GOB_SPACE]);
    std::vector<Word> nested;
    if (ns && ws_is_block(ns[NS_TABLE])) {
        Word *table = ws_ptr(ns[NS_TABLE]);
        for (Word *e = symtab_next(table, nullptr); e; e = symtab_next(table, e)) {
            if (sym_class(e) != NC_NAMESPACE || !ws_is_block(e[SYM_VALUE])) continue;
            Word object = gui_space_object(ns_space_of(e[SYM_VALUE]));
            if (object > GUI_ROOT && gui_object_class(object) == GC_OLESERVER) nested.push_back(object);
        }
    }
    for (Word object : nested) {
        int ok = 0;
        SpaceSave save;
        ns_save_space(&save);
        uint32_t en = err_guarded([&] { ok = olesrv_register_object(lib, object, 0, command); });
        ns_restore_saved(&save);
        if (en || !ok) return false;
    }
    TgObject o;
    tg_read_object(index, &o);
    uint32_t i = 0;
    for (TgMember &m : o.methods) {
        m.dispid = m.def.present && m.def.dispid >= 0 ? m.def.dispid : (int32_t)i;
        int code = m.refusal ? m.refusal
                             : tg_add_func(disp, i, m.dispid, m.def.present ? &m.def : nullptr, m.name, m.valence,
                                           DEFAULT_PARAMS);
        olesrv_report_export(m.report_name.c_str(), u"function", code, m.dispid);
        if (code == EXPORT_OK) i++;
    }
    int32_t a = (int32_t)i;
    std::vector<int32_t> given(o.properties.size(), 0);
    for (size_t k = 0; k < o.properties.size(); k++) {
        TgMember &m = o.properties[k];
        if (m.dispid == -1) m.dispid = a;
        else if (m.dispid <= -2) m.dispid = given[(size_t)(-2 - m.dispid)];
        given[k] = m.dispid;
        int code = m.refusal ? m.refusal
                             : tg_add_func(disp, (uint32_t)a, m.dispid, &m.def, m.name, m.valence, DEFAULT_PARAMS);
        olesrv_report_export(m.report_name.c_str(), u"function", code, m.dispid);
        if (code == EXPORT_OK) a++;
    }
    uint32_t added = 0;
    for (TgMember &m : o.variables) {
        m.dispid = m.def.present && m.def.dispid >= 0 ? m.def.dispid : a + (int32_t)added;
        int code = m.refusal ? m.refusal : tg_add_var(disp, added, m.dispid, m.name);
        olesrv_report_export(m.name.c_str(), u"variable", code, m.dispid);
        if (code == EXPORT_OK) added++;
    }
    if (!tg_lay_out(disp, u"TypeInfo layout failed. Error: %ls\r\n")) return false;
    for (const std::u16string &name : o.missing_fns) olesrv_report_export(name.c_str(), u"function", EXPORT_MISSING, -1);
    for (const std::u16string &name : o.missing_vars) olesrv_report_export(name.c_str(), u"variable", EXPORT_MISSING, -1);
    return true;
}

bool tg_describe_events(ComObject *events, Word index) {
    TgObject o;
    tg_read_object(index, &o);
    uint32_t e = 0;
    for (TgMember &m : o.events) {
        m.dispid = m.def.dispid >= 0 ? m.def.dispid : EXPORT_EVENT_DISPID_BASE + (int32_t)e;
        int code = tg_add_func(events, e, m.dispid, &m.def, m.name, m.valence, 1);
        olesrv_report_export(m.name.c_str(), u"event", EXPORT_OK, m.dispid);
        if (code == EXPORT_OK) e++;
    }
    return tg_lay_out(events, u"TypeInfo layout of events failed. Error: %ls\r\n");
}

}  // namespace

HResult olesrv_describe_object(ComObject *lib, Word index, const ComGuid &clsid, const ComGuid &dispinterface,
                               const ComGuid &events, const char16_t *name, const char16_t *help_file,
                               const char16_t *command) {
    bool ok = false;
    ComObject *disp = nullptr, *sink = nullptr;
    SpaceSave save;
    ns_save_space(&save);
    uint32_t en = err_guarded([&] {
        gui_enter_object_space(index);
        status_info(u"Saving type information for %ls", name);
        com_call<HResult>(lib, CTL_SETHELPFILENAME, help_file);
        disp = olesrv_add_dispinterface(lib, name, dispinterface, u"Disp");
        if (!disp) return;
        tg_user_types(disp);
        if (!tg_describe_members(lib, disp, index, command)) return;
        sink = olesrv_add_dispinterface(lib, name, events, u"Events");
        if (!sink) return;
        tg_user_types(sink);
        if (!tg_describe_events(sink, index)) return;
        ok = olesrv_add_coclass(lib, disp, sink, clsid, name, gui_object_class(index) == GC_ACTIVEXCONTROL) == COM_S_OK;
    });
    if (en) ok = false;
    if (disp) com_release(disp);
    if (sink) com_release(sink);
    if (!ok) status_error(u"An error occurred creating the Type Library");
    ns_restore_saved(&save);
    return ok ? COM_S_OK : COM_E_FAIL;
}
