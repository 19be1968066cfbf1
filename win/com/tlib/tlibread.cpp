// Reading type information into the records (see tlib.h): whole libraries (tlib_read_library in
// five passes over the types: enumerations, coclasses, interfaces, then the coclasses' contents
// and the interfaces' members), enumerations, coclasses, interfaces in their two passes, their
// properties and methods, the types of parameters and results resolved to TypeCodes and nodes
// (following references into other libraries, which are read whole), the OLE Automation library
// and the generated-types library read first, the registry name of a library, the library of an
// object's dispatch interface, and event interfaces.
//
// Routines: tlib_status, tlib_read_library, tlib_read_enum, tlib_read_coclass,
// tlib_read_interface, tlib_read_property, tlib_read_method, tlib_custom_invkind, tlib_type_code,
// tlib_referenced_library, tlib_library_for, tlib_ensure_stdole, tlib_registry_name,
// tlib_object_library, tlib_read_event_typeinfo, tlib_ensure_event_interface; the hooks
// tlib_read_hooks (status text, busy cursor, a test's interrupt).
//
// No APL error: a COM call that fails leaves its item out. Every routine that allocates keeps its
// records in local roots, since compaction moves them.
#include "com/tlib/tlib.h"

#include <cstring>
#include <string>
#include <vector>

#include "char_macros.h"
#include "com/ocx/ocxsite.h"
#include "com/ole/oleclient.h"
#include "gui/guiobj.h"
#include "host/com/guid.h"
#include "host/system/registry.h"
#include "ide/sessionwnd.h"
#include "memory/pockutil.h"
#include "threads/thread_table.h"

namespace {

void tlib_busy(int delta) { busy_cursor(delta > 0 ? 1 : 0); }
void tlib_before_type_none() {}

// The property-get and property-put markers of custom data.
const ComGuid TLIB_CUSTOM_GET = {0x2941FF83, 0x88D8, 0x4F73, {0xB6, 0xA9, 0xBD, 0xF8, 0x71, 0x2D, 0x00, 0x0D}};
const ComGuid TLIB_CUSTOM_PUT = {0x29533527, 0x3683, 0x4364, {0xAB, 0xC0, 0xDB, 0x1A, 0xDD, 0x82, 0x2F, 0xA2}};
const ComGuid LIBID_OLE_AUTOMATION = {0x00020430, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

struct Root {
    LocalRoot r;
    explicit Root(Word v = 0) { roots_link(&r, ws_counted(v)); }
    ~Root() {
        roots_unlink(&r);
        slot_release(&r.value);
    }
    Word &v() { return r.value; }
};

std::u16string tlib_doc_name(ComObject *ti, MEMBERID id, size_t max) {
    BSTR name = nullptr;
    std::u16string s;
    if (typeinfo_documentation(ti, id, &name, nullptr, nullptr, nullptr) == COM_S_OK && name) {
        for (size_t i = 0; name[i] && i < max; i++) s += name[i];
    }
    if (name) SysFreeString(name);
    return s;
}

bool tlib_interrupted() { return thread_interrupt_pending(); }

// The value of a constant.
Word tlib_constant_value(const VARIANT *v) {
    switch (v->vt) {
    case VT_I1: return ws_word(pk_int_scalar((int8_t)v->cVal));
    case VT_UI1: return ws_word(pk_int_scalar(v->bVal));
    case VT_I2: return ws_word(pk_int_scalar(v->iVal));
    case VT_UI2: return ws_word(pk_int_scalar(v->uiVal));
    case VT_I4: case VT_INT: return ws_word(pk_int_scalar(v->lVal));
    // Values above 2147483647 become 64-bit integers.
    case VT_UI4: case VT_UINT: return ws_word(pk_int64_scalar((int64_t)v->ulVal));
    case VT_R4: return ws_word(pk_float_scalar(v->fltVal));
    case VT_R8: return ws_word(pk_float_scalar(v->dblVal));
    case VT_BOOL: return ws_counted(reg_ctx.shared_scalars[v->boolVal ? 1 : 0]);
    default: return ws_counted(reg_ctx.shared_scalars[2]);
    }
}

// A names vector of the names, each followed by NUL.
Word tlib_names_of(const std::vector<std::u16string> &names) {
    std::vector<const char16_t *> p;
    for (const auto &s : names) p.push_back(s.c_str());
    return tlib_names_vector(p.data(), p.size());
}

// The node of a GUID in a library's list, or 0.
Word tlib_in(Word library, int list, const ComGuid &g) { return library ? tlib_find_guid(tlib_slot(library, list), g) : 0; }

// The program code of a type the known-alias table names by its GUID, or 0.
int16_t tlib_known_alias(const ComGuid &guid) {
    char16_t g[64];
    StringFromGUID2(guid, g, 64);
    for (const KnownAlias &k : KnownAliasTable)
        if (k.guid && str16_cmp(k.guid, g) == 0) return k.code;
    return 0;
}

}  // namespace

TlibReadHooks tlib_read_hooks = {status_hint_set, tlib_busy, tlib_before_type_none};

void tlib_status(Word, const char16_t *text, int32_t flags) {
    if (!(flags & TLR_QUIET)) tlib_read_hooks.status(text);
}

char16_t *tlib_registry_name(const ComGuid &libid, int32_t major, int32_t minor, char16_t *buffer) {
    buffer[0] = 0;
    char16_t g[64];
    if (StringFromGUID2(libid, g, 64) <= 0) return buffer;
    std::u16string path = std::u16string(u"TypeLib\\") + g + u"\\" + std::u16string(u"") ;
    std::string ver = std::to_string(major) + "." + std::to_string(minor);
    path += std::u16string(ver.begin(), ver.end());
    std::u16string out;
    if (registry_read_text(registry_root(u"HKEY_CLASSES_ROOT"), path.c_str(), u"", 254, &out) == 0) {
        size_t n = std::min(out.size(), (size_t)254);
        memcpy(buffer, out.data(), n * 2);
        buffer[n] = 0;
    }
    return buffer;
}

Word tlib_read_library(ComObject *typelib, const TLIBATTR *attr, int32_t flags) {
    tlib_read_hooks.busy(1);
    Root lib(0);
    lib.v() = tlib_new_library();
    TypeLibRaw *r = tlib_lib_raw(lib.v());
    r->libid = attr->guid;
    r->major = attr->wMajorVerNum;
    r->minor = attr->wMinorVerNum;
    r->locale = (int32_t)attr->lcid;
    r->live = 1;
    r->flags = flags;
    com_add_ref(typelib);
    r->typelib = typelib;
    char16_t name[256];
    tlib_registry_name(attr->guid, attr->wMajorVerNum, attr->wMinorVerNum, name);
    tlib_set_name(&tlib_slot(lib.v(), TL_NAME), name);
    bool stopped = false;
    if (!(flags & TLR_NAMES_ONLY)) {
        uint32_t n = com_call<uint32_t>(typelib, TLS_GETTYPEINFOCOUNT);
        static const struct {
            const char16_t *phase;
            TYPEKIND kind;
            int what;
        } passes[] = {{u"Reading Enums", TKIND_ENUM, 0}, {u"Reading CoClasses", TKIND_COCLASS, 1},
                      {u"Reading Interfaces", TKIND_DISPATCH, 2}, {u"Reading Contents", TKIND_COCLASS, 3},
                      {u"Reading Interfaces", TKIND_DISPATCH, 4}};
        for (const auto &p : passes) {
            tlib_status(lib.v(), p.phase, flags);
            for (uint32_t i = 0; i < n; i++) {
                tlib_read_hooks.before_type();
                if (tlib_interrupted()) {
                    stopped = true;
                    break;
                }
                TYPEKIND kind;
                if (com_call<HResult>(typelib, TLS_GETTYPEINFOTYPE, i, &kind) != COM_S_OK || kind != p.kind) continue;
                ComObject *ti = nullptr;
                if (typelib_type_info(typelib, i, &ti) != COM_S_OK) continue;
                switch (p.what) {
                case 0: tlib_read_enum(&lib.v(), ti); break;
                case 1: tlib_read_coclass(&lib.v(), ti, 0); break;
                case 2: tlib_read_interface(&lib.v(), nullptr, ti, 1, flags & ~TLR_MEMBERS); break;
                case 3: tlib_read_coclass(&lib.v(), ti, flags | TLR_MEMBERS); break;
                default: tlib_read_interface(&lib.v(), nullptr, ti, 1, flags | TLR_MEMBERS); break;
                }
                com_release(ti);
            }
            if (stopped) break;
        }
        tlib_status(lib.v(), u"", flags);
    }
    Word listed = ws_counted(lib.v());
    tlib_link_library(listed);
    tlib_read_hooks.busy(-1);
    if (stopped) {
        tlib_unload(lib.v());
        return 0;
    }
    return lib.v();
}

void tlib_read_enum(Word *library, ComObject *typeinfo) {
    std::u16string name = tlib_doc_name(typeinfo, MEMBERID_NIL, 1023);
    TYPEATTR *attr = nullptr;
    if (typeinfo_type_attr(typeinfo, &attr) != COM_S_OK) return;
    Root node(tlib_new_enum(library, attr->guid));
    tlib_set_name(&tlib_slot(node.v(), EN_NAME), name.c_str());
    Word n = attr->cVars;
    Root rows(0);
    rows.v() = ws_word(pk_alloc_matrix(ET_POINTER, n, 3));
    memset(ws_array_data(ws_ptr(rows.v())), 0, (size_t)(n ? n * 3 : 1) * sizeof(Word));
    tlib_replace_slot(node.v(), EN_CONSTANTS, ws_counted(rows.v()));
    for (Word i = 0; i < n; i++) {
        VARDESC *var = nullptr;
        if (typeinfo_var_desc(typeinfo, (uint32_t)i, &var) != COM_S_OK) continue;
        BSTR vn = nullptr;
        uint32_t got = 0;
        typeinfo_names(typeinfo, var->memid, &vn, 1, &got);
        std::u16string cname;
        for (size_t k = 0; vn && vn[k] && k < 1023; k++) cname += vn[k];
        if (vn) SysFreeString(vn);
        BSTR doc = nullptr;
        std::u16string help;
        if (typeinfo_documentation(typeinfo, var->memid, nullptr, &doc, nullptr, nullptr) == COM_S_OK && doc)
            for (size_t k = 0; doc[k] && k < 1023; k++) help += doc[k];
        if (doc) SysFreeString(doc);
        Word value;
        if (var->varkind == VAR_CONST && var->lpvarValue) {
            value = tlib_constant_value(var->lpvarValue);
            tlib_enum_raw(node.v())->value_type = var->lpvarValue->vt;
        } else {
            value = ws_counted(reg_ctx.shared_scalars[2]);
        }
        typeinfo_release_var_desc(typeinfo, var);
        Root v(0);
        v.v() = value;
        Word a = ws_word(pk_vector_from_wstr(cname.c_str()));
        ws_array_data(ws_ptr(rows.v()))[i * 3] = a;
        Word b = ws_word(pk_vector_from_wstr(help.c_str()));
        ws_array_data(ws_ptr(rows.v()))[i * 3 + 1] = b;
        ws_array_data(ws_ptr(rows.v()))[i * 3 + 2] = ws_counted(v.v());
    }
    typeinfo_release_type_attr(typeinfo, attr);
}

void tlib_read_coclass(Word *library, ComObject *typeinfo, int32_t flags) {
    TYPEATTR *attr = nullptr;
    if (typeinfo_type_attr(typeinfo, &attr) != COM_S_OK) return;
    Root node(tlib_in(*library, TL_COCLASSES, attr->guid));
    if (!node.v()) {
        node.v() = ws_counted(tlib_new_coclass(library, attr->guid));
        tlib_set_name(&tlib_slot(node.v(), CC_NAME), tlib_doc_name(typeinfo, MEMBERID_NIL, 1023).c_str());
    }
    if (!tlib_cc_raw(node.v())->typeinfo) {
        com_add_ref(typeinfo);
        tlib_cc_raw(node.v())->typeinfo = typeinfo;
    }
    for (uint32_t i = 0; i < attr->cImplTypes; i++) {
        HREFTYPE href;
        ComObject *ref = nullptr;
        if (typeinfo_ref_of_impl_type(typeinfo, i, &href) != COM_S_OK ||
            typeinfo_ref_type_info(typeinfo, href, &ref) != COM_S_OK)
            continue;
        TYPEATTR *ra = nullptr;
        if (typeinfo_type_attr(ref, &ra) == COM_S_OK) {
            if (ra->typekind == TKIND_INTERFACE || ra->typekind == TKIND_DISPATCH) {
                int32_t impl = 0;
                typeinfo_impl_type_flags(typeinfo, i, &impl);
                tlib_read_interface(library, &node.v(), ref, impl, flags);
            }
            typeinfo_release_type_attr(ref, ra);
        }
        com_release(ref);
    }
    typeinfo_release_type_attr(typeinfo, attr);
}

// The members of an interface: its properties, then its functions counted by kind and read
// into tables of those sizes.
static void tlib_read_members(Word *library, Word *node, ComObject *typeinfo, const TYPEATTR *attr, int32_t flags) {
    tlib_status(*library, u"Reading Properties", flags);
    {
        Root table(0);
        table.v() = tlib_new_member_table(attr->cVars);
        tlib_replace_slot(*node, IF_PROPERTIES, ws_counted(table.v()));
        for (uint32_t i = 0; i < attr->cVars; i++) {
            VARDESC *var = nullptr;
            if (typeinfo_var_desc(typeinfo, i, &var) != COM_S_OK) continue;
            BSTR vn = nullptr;
            uint32_t got = 0;
            typeinfo_names(typeinfo, var->memid, &vn, 1, &got);
            std::u16string name;
            for (size_t k = 0; vn && vn[k]; k++) name += vn[k];
            if (vn) SysFreeString(vn);
            tlib_read_property(typeinfo, library, &table.v(), i, name.c_str(), var, flags);
            typeinfo_release_var_desc(typeinfo, var);
        }
    }
    tlib_status(*library, u"Counting Methods", flags);
    static const struct {
        int32_t kind;
        int slot;
    } kinds[] = {{INVOKE_FUNC, IF_METHODS}, {INVOKE_PROPERTYGET, IF_GETS}, {INVOKE_PROPERTYPUT, IF_PUTS},
                 {INVOKE_PROPERTYPUTREF, IF_PUTREFS}};
    Word counts[9] = {};
    for (uint32_t f = 0; f < attr->cFuncs; f++) {
        FUNCDESC *func = nullptr;
        if (typeinfo_func_desc(typeinfo, f, &func) != COM_S_OK) continue;
        tlib_custom_invkind(typeinfo, f, func);
        if (!(func->wFuncFlags & FUNCFLAG_FRESTRICTED) && func->invkind <= 8) counts[func->invkind]++;
        typeinfo_release_func_desc(typeinfo, func);
    }
    tlib_status(*library, u"Reading Methods", flags);
    for (const auto &k : kinds) {
        Word m = counts[k.kind];
        if (!m) continue;
        Root table(0);
        table.v() = tlib_new_member_table(m);
        tlib_replace_slot(*node, k.slot, ws_counted(table.v()));
        Word next = 0;
        for (uint32_t f = 0; f < attr->cFuncs && next < m; f++) {
            FUNCDESC *func = nullptr;
            if (typeinfo_func_desc(typeinfo, f, &func) != COM_S_OK) continue;
            int32_t declared = tlib_custom_invkind(typeinfo, f, func);
            if (!(func->wFuncFlags & FUNCFLAG_FRESTRICTED) && func->invkind == k.kind) {
                BSTR names[32] = {};
                uint32_t count = 0;
                typeinfo_names(typeinfo, func->memid, names, 32, &count);
                for (uint32_t i = 0; i < count; i++)
                    if (!names[i]) names[i] = SysAllocStringLen(u"", 0);
                // A plain vtable interface is called by its function's slot in the vtable.
                int32_t fi = attr->typekind == TKIND_INTERFACE && func->oVft > 0 ? func->oVft / 8 : (int32_t)f;
                tlib_read_method(typeinfo, library, &table.v(), fi, next++, names, count, func, declared, flags);
                for (uint32_t i = 0; i < count; i++) SysFreeString(names[i]);
            }
            func->invkind = (INVOKEKIND)declared;
            typeinfo_release_func_desc(typeinfo, func);
        }
    }
}

Word tlib_read_interface(Word *library, Word *coclass, ComObject *typeinfo, int32_t impl_flags, int32_t flags) {
    TYPEATTR *attr = nullptr;
    if (typeinfo_type_attr(typeinfo, &attr) != COM_S_OK) return 0;
    bool source = (impl_flags & IMPLTYPEFLAG_FSOURCE) != 0;
    Root node(0);
    if (source) node.v() = ws_counted(tlib_in(*library, TL_EVENTS, attr->guid));
    else {
        node.v() = ws_counted(tlib_find_interface(*library, attr->guid, 0, flags));
        if (!node.v() && (node.v() = ws_counted(tlib_in(*library, TL_EVENTS, attr->guid)))) source = true;
    }
    bool members = (flags & TLR_MEMBERS) && !(flags & TLR_NAMES_ONLY);
    if (!members && !node.v()) {
        Word made = source ? tlib_new_event_interface(library, attr->guid) : tlib_new_interface(library, attr->guid);
        node.v() = ws_counted(made);
        tlib_set_name(&tlib_slot(node.v(), IF_NAME), tlib_doc_name(typeinfo, MEMBERID_NIL, 1023).c_str());
    }
    if (node.v() && !tlib_if_raw(node.v())->typeinfo) {
        com_add_ref(typeinfo);
        tlib_if_raw(node.v())->typeinfo = typeinfo;
    }
    if (members && node.v() && !(tlib_if_raw(node.v())->flags & IFF_MEMBERS_READ)) {
        tlib_if_raw(node.v())->flags |= IFF_MEMBERS_READ;
        if (source || (impl_flags & 7) <= 2) tlib_read_members(library, &node.v(), typeinfo, attr, flags);
        tlib_status(*library, u"", flags);
        if (coclass) tlib_add_link(&tlib_slot(*coclass, source ? CC_EVENTS : CC_INTERFACES), node.v());
    }
    typeinfo_release_type_attr(typeinfo, attr);
    return node.v();  // held by the library's list
}

void tlib_read_property(ComObject *typeinfo, Word *library, Word *table, Word i, const char16_t *name,
                        const VARDESC *var, int32_t flags) {
    Word v = tlib_names_of({name});
    tlib_member_slot(*table, i, MS_NAMES) = v;
    tlib_member_info(*table, i)->dispid = var->memid;
    Root result(0);
    result.v() = tlib_new_type_record(1);
    tlib_replace_slot(*table, i * MS_SLOTS + MS_RESULT, ws_counted(result.v()));
    VARTYPE vt = var->elemdescVar.tdesc.vt;
    int16_t code = (vt == VT_PNTR || vt == VT_SAFEARRAY || vt == VT_USERDEFINED)
                       ? tlib_type_code(typeinfo, library, &result.v(), 0, &var->elemdescVar.tdesc, flags)
                       : (int16_t)vt;
    tlib_entry(result.v(), 0)->code = code;
}

void tlib_read_method(ComObject *typeinfo, Word *library, Word *table, int32_t function_index, Word i,
                      BSTR *names, uint32_t name_count, FUNCDESC *func, int32_t declared, int32_t flags) {
    bool vararg = func->cParamsOpt == -1;
    Word declared_params = (Word)func->cParams;
    Word n = declared_params + (vararg ? 32 : 0);
    std::vector<ELEMDESC> params((size_t)n);
    std::vector<std::u16string> pnames((size_t)n + 1);
    for (Word k = 0; k < declared_params; k++) params[k] = func->lprgelemdescParam[k];
    for (Word k = declared_params; k < n; k++) {
        memset(&params[k], 0, sizeof params[k]);
        params[k].tdesc.vt = VT_VARIANT;
    }
    for (Word k = 0; k <= n && k < name_count; k++)
        for (size_t c = 0; names[k] && names[k][c]; c++) pnames[k] += names[k][c];
    std::vector<uint16_t> extra((size_t)n, 0);
    for (Word k = declared_params; k < n; k++) extra[k] = TE_VARARG;
    // Locale parameters are the caller's business, not APL's.
    for (Word k = 0; k < n;) {
        if (params[k].paramdesc.wParamFlags & PARAMFLAG_FLCID) {
            params.erase(params.begin() + k);
            pnames.erase(pnames.begin() + k + 1);
            extra.erase(extra.begin() + k);
            n--;
        } else
            k++;
    }
    if (vararg && n) {
        Word last = declared_params ? std::min(declared_params, n) - 1 : 0;
        for (Word k = last; k < n; k++) {
            params[k].tdesc.vt = VT_VARIANT;
            params[k].paramdesc.wParamFlags |= PARAMFLAG_FOPT;
        }
    }
    MemberInfo *info = tlib_member_info(*table, i);
    info->dispid = func->memid;
    info->function_index = (int16_t)function_index;
    if (func->invkind != declared) info->flags |= MF_CUSTOM_INVKIND;
    {
        Root result(0);
        result.v() = tlib_new_type_record(1);
        tlib_replace_slot(*table, i * MS_SLOTS + MS_RESULT, ws_counted(result.v()));
        tlib_entry(result.v(), 0)->code = tlib_type_code(typeinfo, library, &result.v(), 0, &func->elemdescFunc.tdesc, flags);
    }
    Word v = tlib_names_of(pnames);
    tlib_replace_slot(*table, i * MS_SLOTS + MS_NAMES, v);
    Word first_opt = n;
    if (n) {
        Root types(0);
        types.v() = tlib_new_type_record(n);
        tlib_replace_slot(*table, i * MS_SLOTS + MS_PARAMS, ws_counted(types.v()));
        for (Word k = 0; k < n; k++) {
            uint16_t pf = params[k].paramdesc.wParamFlags;
            if ((pf & PARAMFLAG_FOPT) && first_opt == n) first_opt = k;
            int16_t code = tlib_type_code(typeinfo, library, &types.v(), k, &params[k].tdesc, flags);
            tlib_entry(types.v(), k)->code = code;
            tlib_entry(types.v(), k)->flags = (uint16_t)(pf | extra[k]);
        }
    }
    tlib_member_info(*table, i)->optional =
        first_opt < n ? (uint8_t)(n - first_opt) : (n ? (uint8_t)(func->cParamsOpt & 0xFF) : 0);
}

int32_t tlib_custom_invkind(ComObject *typeinfo, uint32_t index, FUNCDESC *func) {
    int32_t kind = func->invkind;
    if (kind != INVOKE_FUNC || !typeinfo) return kind;
    ComObject *ti2 = nullptr;
    if (com_query(typeinfo, &IID_ITypeInfo2, &ti2) != COM_S_OK) return kind;
    for (const auto &m : {std::pair{&TLIB_CUSTOM_GET, INVOKE_PROPERTYGET}, std::pair{&TLIB_CUSTOM_PUT, INVOKE_PROPERTYPUT}}) {
        VARIANT v = {};
        if (com_call<HResult>(ti2, TIS_GETFUNCCUSTDATA, index, m.first, &v) == COM_S_OK && v.vt != VT_EMPTY) {
            VariantClear(&v);
            func->invkind = m.second;
            break;
        }
        VariantClear(&v);
    }
    com_release(ti2);
    return kind;
}

int16_t tlib_type_code(ComObject *typeinfo, Word *library, Word *types, Word e, const TYPEDESC *desc,
                       int32_t flags) {
    switch (desc->vt) {
    case VT_PNTR: {
        // A pointer to an interface or coclass is the object reference itself, not a reference to one.
        int16_t inner = tlib_type_code(typeinfo, library, types, e, desc->lptdesc, flags);
        int base = inner & 0xFFF;
        bool object = desc->lptdesc->vt == VT_USERDEFINED &&
                      (base == VT_DISPATCH || base == VT_UNKNOWN || base == TC_FONT || base == TC_PICTURE || base == TC_COCLASS);
        return object ? inner : (int16_t)(inner | VT_BYREF);
    }
    case VT_SAFEARRAY: return (int16_t)(tlib_type_code(typeinfo, library, types, e, desc->lptdesc, flags) | VT_ARRAY);
    case VT_USERDEFINED: break;
    default: return (int16_t)desc->vt;
    }
    if (!typeinfo) return TC_UNSUPPORTED;
    ComObject *ref = nullptr;
    if (typeinfo_ref_type_info(typeinfo, desc->hreftype, &ref) != COM_S_OK) return VT_USERDEFINED;
    TYPEATTR *ra = nullptr;
    if (typeinfo_type_attr(ref, &ra) != COM_S_OK) {
        com_release(ref);
        return VT_USERDEFINED;
    }
    int16_t code = VT_USERDEFINED;
    Word node = 0;
    auto other = [&]() { return (flags & TLR_NAMES_ONLY) ? 0 : tlib_referenced_library(library, ref); };
    switch (ra->typekind) {
    case TKIND_ENUM:
        node = tlib_enum_for_type(*library, ra, ref);
        if (!node) node = tlib_enum_for_type(other(), ra, ref);
        break;
    case TKIND_RECORD: code = TC_UNSUPPORTED; break;
    case TKIND_DISPATCH:
        // The font interface is known by its GUID: a program code, no node.
        if ((code = tlib_known_alias(ra->guid))) break;
        code = VT_DISPATCH;
        node = tlib_find_interface(*library, ra->guid, 0, flags);
        if (!node) {
            Word lib = other();
            node = lib ? tlib_find_interface(lib, ra->guid, 0, flags) : 0;
        }
        break;
    case TKIND_COCLASS:
        code = TC_COCLASS;
        node = tlib_in(*library, TL_COCLASSES, ra->guid);
        if (!node) node = tlib_in(other(), TL_COCLASSES, ra->guid);
        break;
    case TKIND_ALIAS: {
        code = 0;
        if (ra->tdescAlias.vt != VT_PNTR && ra->tdescAlias.vt != VT_USERDEFINED) code = tlib_known_alias(ra->guid);
        if (!code) code = tlib_type_code(ref, library, types, e, &ra->tdescAlias, flags);
        break;
    }
    default: break;
    }
    typeinfo_release_type_attr(ref, ra);
    com_release(ref);
    if (node) tlib_replace_slot(*types, e, ws_counted(node));
    return code;
}

Word tlib_referenced_library(Word *library, ComObject *typeinfo) {
    ComObject *tl = nullptr;
    uint32_t index = 0;
    if (typeinfo_containing_lib(typeinfo, &tl, &index) != COM_S_OK) return 0;
    Word lib = tlib_library_for(library, tl, library && *library ? tlib_lib_raw(*library)->flags : 0);
    com_release(tl);
    if (!lib || !library || !*library) return lib;
    for (Word link = tlib_slot(*library, TL_LINKS); link; link = tlib_next(link))
        if (tlib_slot(link, 0) == lib) return lib;
    tlib_add_link(&tlib_slot(*library, TL_LINKS), lib);
    return lib;
}

Word tlib_library_for(Word *library, ComObject *typelib, int32_t flags) {
    tlib_ensure_stdole();
    TLIBATTR *attr = nullptr;
    if (com_call<HResult>(typelib, TLS_GETLIBATTR, &attr) != COM_S_OK) return 0;
    Word result = 0;
    if (library && *library && !memcmp(&tlib_lib_raw(*library)->libid, &attr->guid, sizeof attr->guid)) result = 0;
    else if (!(result = tlib_find_by_libid(attr->guid, attr->wMajorVerNum, attr->wMinorVerNum)))
        result = tlib_read_library(typelib, attr, flags);
    com_call<void>(typelib, TLS_RELEASETLIBATTR, attr);
    return result;
}

Word tlib_ensure_stdole() {
    if (!tlib_find_by_libid(LIBID_OLE_AUTOMATION)) {
        ComObject *tl = nullptr;
        if (LoadRegTypeLib(LIBID_OLE_AUTOMATION, 2, 0, 0, &tl) == COM_S_OK) {
            TLIBATTR *attr = nullptr;
            if (com_call<HResult>(tl, TLS_GETLIBATTR, &attr) == COM_S_OK) {
                tlib_read_library(tl, attr, TLR_QUIET);
                com_call<void>(tl, TLS_RELEASETLIBATTR, attr);
            }
            com_release(tl);
        }
    }
    return tlib_generated_library();
}

Word tlib_object_library(Word index, ComObject *dispatch) {
    int32_t flags = tlib_object_flags(index);
    ComObject *ti = nullptr;
    if (com_call<HResult>(dispatch, 4, 0u, (LCID)gui_object_locale(index), &ti) != COM_S_OK || !ti) return 0;
    ole_record_interface_iid(index, ti);  // the object's interface IID text
    TYPEATTR *attr = nullptr;
    if (typeinfo_type_attr(ti, &attr) != COM_S_OK) {
        com_release(ti);
        return 0;
    }
    ComObject *tl = nullptr;
    uint32_t at = 0;
    Root lib(0);
    if (typeinfo_containing_lib(ti, &tl, &at) == COM_S_OK) {
        lib.v() = ws_counted(tlib_library_for(nullptr, tl, flags));
        com_release(tl);
    }
    if (lib.v() && !tlib_in(lib.v(), TL_INTERFACES, attr->guid)) {
        tlib_read_interface(&lib.v(), nullptr, ti, 1, flags);
        tlib_read_interface(&lib.v(), nullptr, ti, 1, flags | TLR_MEMBERS);
    }
    typeinfo_release_type_attr(ti, attr);
    com_release(ti);
    return lib.v();  // held by LibraryList
}

Word tlib_read_event_typeinfo(ComObject *typeinfo) {
    ComObject *tl = nullptr;
    uint32_t at = 0;
    if (typeinfo_containing_lib(typeinfo, &tl, &at) != COM_S_OK) return 0;
    Root lib(0);
    lib.v() = ws_counted(tlib_library_for(nullptr, tl, 0));
    com_release(tl);
    if (!lib.v()) return 0;
    TYPEATTR *attr = nullptr;
    if (typeinfo_type_attr(typeinfo, &attr) == COM_S_OK) {
        if (!tlib_in(lib.v(), TL_EVENTS, attr->guid)) {
            tlib_read_interface(&lib.v(), nullptr, typeinfo, IMPLTYPEFLAG_FSOURCE, 0);
            tlib_read_interface(&lib.v(), nullptr, typeinfo, IMPLTYPEFLAG_FSOURCE, TLR_MEMBERS);
        }
        typeinfo_release_type_attr(typeinfo, attr);
    }
    return lib.v();
}

void tlib_ensure_event_interface(Word index, const ComGuid &iid) {
    Word library = tlib_object_library_of(index);
    if (!library || tlib_in(library, TL_EVENTS, iid)) return;
    ComObject *tl = tlib_library_typelib(library);
    ComObject *ti = nullptr;
    if (!tl || typelib_type_info_of_guid(tl, iid, &ti) != COM_S_OK) return;
    tlib_read_event_typeinfo(ti);
    com_release(ti);
}
