// Type libraries written (see typelib.h): CreateTypeLib2, the ICreateTypeLib2 object and the
// ICreateTypeInfo objects it makes, and the file they save.
//
// The objects keep a model of the library (types with their functions, variables and
// implemented types, and the types of other libraries they refer to); SaveAllChanges, once every
// type is laid out, writes the model in the layout typelib.cpp reads: the header, the type
// offsets, the segment directory, the segments, then each type's member records. Names are
// shared by the whole library, whatever their case, as the format has them; texts are kept as
// Latin-1 bytes ('?' for a character beyond). The two hash tables are written empty: this
// layer's readers search the tables themselves. A reference to a type of another library
// becomes an imported type (by its GUID, else its index) of an imported file, named by its
// library's GUID, version, lcid and file name, which a reader finds through the registry or
// beside the importing file.
//
// A ICreateTypeInfo answers IID_ITypeInfo with a small view of the type being made, which is
// what AddRefTypeInfo takes for a type of the same library; ICreateTypeLib2 answers IID_ITypeLib
// with the library as it would be saved now, read back.
#include "host/com/typelib.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_map>
#include <unistd.h>
#include <vector>

#include "host/com/tlbfile.h"
#include "memory/unicode.h"

namespace {

// ---- The model ----

// A type description: the VARTYPE, the pointed-to or element type, the reference, the bounds.
struct TwType {
    VARTYPE vt = VT_EMPTY;
    std::shared_ptr<TwType> inner;
    HREFTYPE href = 0;
    std::vector<SAFEARRAYBOUND> bounds;
};
struct TwParam {
    TwType type;
    uint16_t flags = 0;
    bool has_default = false;
    VARIANT value{};
};
struct TwFunc {
    MEMBERID memid;
    FUNCKIND funckind;
    INVOKEKIND invkind;
    CALLCONV callconv;
    int16_t optional, vft;
    uint16_t flags;
    TwType result;
    std::vector<TwParam> params;
    std::vector<std::u16string> names;  // the function's, then its parameters'
    std::u16string doc;
    uint32_t context = 0;
};
struct TwVar {
    MEMBERID memid;
    VARKIND varkind;
    uint16_t flags;
    TwType type;
    VARIANT value{};
    uint32_t offset = 0;
    std::u16string name, doc;
    uint32_t context = 0;
};
struct TwImpl {
    HREFTYPE href;
    int32_t flags = 0;
};
struct TwInfo {
    std::u16string name, doc;
    TYPEKIND kind;
    ComGuid guid{};
    bool has_guid = false;
    uint32_t flags = 0, context = 0;
    uint16_t major = 0, minor = 0, alignment = 4;
    std::vector<TwFunc> funcs;
    std::vector<TwVar> vars;
    std::vector<TwImpl> impls;
    TwType alias;
    bool laid_out = false;
    uint16_t vft = 0;
};
// A type of another library: its library's identity and file, and the type's GUID or index.
struct TwImport {
    ComGuid libid{};
    LCID lcid = 0;
    uint16_t major = 0, minor = 0;
    std::u16string file;
    ComGuid guid{};
    bool by_guid = false;
    uint32_t index = 0;
    TYPEKIND kind = TKIND_INTERFACE;
};
struct TwLib {
    SYSKIND syskind;
    std::u16string file, name, doc, help_file;
    ComGuid guid{};
    LCID lcid = 0;
    uint16_t major = 0, minor = 0, flags = 0;
    uint32_t context = 0;
    std::vector<std::unique_ptr<TwInfo>> infos;
    std::vector<TwImport> imports;  // imported type k has the reference 12 * k + 1
};

void tw_clear(TwFunc &f) {
    for (TwParam &p : f.params) VariantClear(&p.value);
}
void tw_clear(TwVar &v) { VariantClear(&v.value); }

// A TYPEDESC copied into the model, to a bounded depth.
bool tw_copy_type(const TYPEDESC &t, TwType *out, int depth = 0) {
    if (depth > 64) return false;
    out->vt = t.vt;
    switch (t.vt & VT_TYPEMASK) {
    case VT_PNTR: case VT_SAFEARRAY:
        if (!t.lptdesc) return false;
        out->inner = std::make_shared<TwType>();
        return tw_copy_type(*t.lptdesc, out->inner.get(), depth + 1);
    case VT_USERDEFINED: out->href = t.hreftype; return true;
    case VT_CARRAY:
        if (!t.lpadesc) return false;
        out->bounds.assign(t.lpadesc->rgbounds, t.lpadesc->rgbounds + t.lpadesc->cDims);
        out->inner = std::make_shared<TwType>();
        return tw_copy_type(t.lpadesc->tdescElem, out->inner.get(), depth + 1);
    default: return true;
    }
}

// ---- The objects ----

struct TwLibWords {
    TwLib *lib;
};
struct TwInfoWords {
    ComObject *lib;  // the ICreateTypeLib2 (counted)
    uint64_t index;
};
TwLib *tw_lib(ComObject *o) { return reinterpret_cast<TwLibWords *>(com_words(o))->lib; }
TwInfoWords &tw_info_words(ComObject *o) { return *reinterpret_cast<TwInfoWords *>(com_words(o)); }
TwInfo &tw_info(ComObject *cti) { return *tw_lib(tw_info_words(cti).lib)->infos[tw_info_words(cti).index]; }

extern const ComFn CreateTypeInfoMethodTable[], PendingTypeInfoMethodTable[], CreateTypeLibMethodTable[];

uint32_t tw_info_release(ComObject *self) {
    if (self->count > 0) self->count--;
    if (self->count > 0) return (uint32_t)self->count;
    com_release(tw_info_words(self).lib);
    com_object_free(self);
    return 0;
}
ComObject *tw_info_object(ComObject *lib, size_t index, const ComFn *table, const char *name) {
    ComObject *o = com_object_new(name, table, 0, 2);
    if (!o) return nullptr;
    com_add_ref(lib);
    tw_info_words(o) = {lib, index};
    o->count = 1;
    return o;
}

HResult cti_query(ComObject *self, const ComGuid *iid, ComObject **out) {
    if (!out) return COM_E_POINTER;
    *out = nullptr;
    if (com_guid_equal(*iid, IID_IUnknown) || com_guid_equal(*iid, IID_ICreateTypeInfo)) {
        com_add_ref(self);
        *out = self;
        return COM_S_OK;
    }
    if (com_guid_equal(*iid, IID_ITypeInfo)) {
        *out = tw_info_object(tw_info_words(self).lib, tw_info_words(self).index, PendingTypeInfoMethodTable, "ITYPEINFO");
        return *out ? COM_S_OK : E_OUTOFMEMORY;
    }
    return COM_E_NOINTERFACE;
}

// Every change makes the type to be laid out again.
TwInfo &tw_change(ComObject *self) {
    TwInfo &t = tw_info(self);
    t.laid_out = false;
    return t;
}

HResult cti_set_guid(ComObject *self, const ComGuid *guid) {
    if (!guid) return E_INVALIDARG;
    TwInfo &t = tw_change(self);
    t.guid = *guid;
    t.has_guid = true;
    return COM_S_OK;
}
HResult cti_set_type_flags(ComObject *self, uint32_t flags) {
    tw_change(self).flags = flags;
    return COM_S_OK;
}
HResult cti_set_doc_string(ComObject *self, const char16_t *doc) {
    tw_change(self).doc = doc ? doc : u"";
    return COM_S_OK;
}
HResult cti_set_help_context(ComObject *self, uint32_t context) {
    tw_change(self).context = context;
    return COM_S_OK;
}
HResult cti_set_version(ComObject *self, uint16_t major, uint16_t minor) {
    TwInfo &t = tw_change(self);
    t.major = major;
    t.minor = minor;
    return COM_S_OK;
}
HResult cti_set_alignment(ComObject *self, uint16_t alignment) {
    tw_change(self).alignment = alignment;
    return COM_S_OK;
}

// A reference to a type: one of this library's (through its pending view), else of another
// library, which becomes an import.
HResult cti_add_ref_type_info(ComObject *self, ComObject *ti, HREFTYPE *out) {
    if (!ti || !out) return E_INVALIDARG;
    ComObject *lib_object = tw_info_words(self).lib;
    TwLib &lib = *tw_lib(lib_object);
    if (com_is_own_object(ti, PendingTypeInfoMethodTable[0]) && tw_info_words(ti).lib == lib_object) {
        *out = (HREFTYPE)(TLB_TYPEINFO_BYTES * tw_info_words(ti).index);
        return COM_S_OK;
    }
    ComObject *other = nullptr;
    uint32_t index = 0;
    HResult hr = typeinfo_containing_lib(ti, &other, &index);
    if (hr != COM_S_OK || !other) return hr != COM_S_OK ? hr : TYPE_E_ELEMENTNOTFOUND;
    TwImport imp;
    TLIBATTR *la = nullptr;
    hr = com_call<HResult>(other, TLS_GETLIBATTR, &la);
    if (hr == COM_S_OK) {
        imp.libid = la->guid;
        imp.lcid = la->lcid;
        imp.major = la->wMajorVerNum;
        imp.minor = la->wMinorVerNum;
        com_call<void>(other, TLS_RELEASETLIBATTR, la);
    }
    std::u16string path = typelib_file_path(other);
    imp.file = path.substr(path.rfind(u'/') + 1);
    com_release(other);
    if (hr != COM_S_OK) return hr;
    TYPEATTR *a = nullptr;
    hr = typeinfo_type_attr(ti, &a);
    if (hr != COM_S_OK) return hr;
    imp.guid = a->guid;
    imp.by_guid = !com_guid_equal(a->guid, ComGuid{});
    imp.kind = a->typekind;
    imp.index = index;
    typeinfo_release_type_attr(ti, a);
    for (size_t k = 0; k < lib.imports.size(); k++) {
        const TwImport &i = lib.imports[k];
        if (com_guid_equal(i.libid, imp.libid) && i.by_guid == imp.by_guid &&
            (imp.by_guid ? com_guid_equal(i.guid, imp.guid) : i.index == imp.index)) {
            *out = (HREFTYPE)(12 * k + 1);
            return COM_S_OK;
        }
    }
    lib.imports.push_back(imp);
    *out = (HREFTYPE)(12 * (lib.imports.size() - 1) + 1);
    return COM_S_OK;
}

HResult cti_add_func_desc(ComObject *self, uint32_t index, const FUNCDESC *d) {
    if (!d || d->cParams < 0) return E_INVALIDARG;
    TwInfo &t = tw_change(self);
    if (index < t.funcs.size()) return TYPE_E_DUPLICATEID;
    if (index > t.funcs.size()) return TYPE_E_ELEMENTNOTFOUND;
    TwFunc f{d->memid, d->funckind, d->invkind, d->callconv, d->cParamsOpt, d->oVft, d->wFuncFlags, {}, {}, {}, {}, 0};
    bool ok = tw_copy_type(d->elemdescFunc.tdesc, &f.result);
    for (int i = 0; ok && i < d->cParams; i++) {
        TwParam p;
        const ELEMDESC &e = d->lprgelemdescParam[i];
        ok = tw_copy_type(e.tdesc, &p.type);
        p.flags = e.paramdesc.wParamFlags;
        if (ok && (p.flags & PARAMFLAG_FHASDEFAULT) && e.paramdesc.pparamdescex) {
            p.has_default = true;
            ok = VariantCopy(&p.value, &e.paramdesc.pparamdescex->varDefaultValue) == COM_S_OK;
        }
        f.params.push_back(p);
    }
    if (!ok) {
        tw_clear(f);
        return E_INVALIDARG;
    }
    if (f.memid == MEMBERID_NIL) f.memid = (MEMBERID)(0x60000000 + index);
    t.funcs.push_back(std::move(f));
    return COM_S_OK;
}

HResult cti_add_var_desc(ComObject *self, uint32_t index, const VARDESC *d) {
    if (!d) return E_INVALIDARG;
    TwInfo &t = tw_change(self);
    if (index < t.vars.size()) return TYPE_E_DUPLICATEID;
    if (index > t.vars.size()) return TYPE_E_ELEMENTNOTFOUND;
    TwVar v{d->memid, d->varkind, d->wVarFlags, {}, {}, 0, {}, {}, 0};
    if (!tw_copy_type(d->elemdescVar.tdesc, &v.type)) return E_INVALIDARG;
    if (d->varkind == VAR_CONST) {
        if (!d->lpvarValue || VariantCopy(&v.value, d->lpvarValue) != COM_S_OK) return E_INVALIDARG;
    } else {
        v.offset = d->oInst;
    }
    if (v.memid == MEMBERID_NIL) v.memid = (MEMBERID)(0x40000000 + index);
    t.vars.push_back(std::move(v));
    return COM_S_OK;
}

HResult cti_add_impl_type(ComObject *self, uint32_t index, HREFTYPE href) {
    TwInfo &t = tw_change(self);
    if (index != t.impls.size()) return index < t.impls.size() ? TYPE_E_DUPLICATEID : TYPE_E_ELEMENTNOTFOUND;
    if ((t.kind == TKIND_INTERFACE || t.kind == TKIND_DISPATCH) && index > 0) return TYPE_E_WRONGTYPEKIND;
    t.impls.push_back({href, 0});
    return COM_S_OK;
}
HResult cti_set_impl_flags(ComObject *self, uint32_t index, int32_t flags) {
    TwInfo &t = tw_change(self);
    if (index >= t.impls.size()) return TYPE_E_ELEMENTNOTFOUND;
    t.impls[index].flags = flags;
    return COM_S_OK;
}

HResult cti_set_func_and_param_names(ComObject *self, uint32_t index, char16_t **names, uint32_t count) {
    TwInfo &t = tw_change(self);
    if (index >= t.funcs.size()) return TYPE_E_ELEMENTNOTFOUND;
    TwFunc &f = t.funcs[index];
    if (!names || !count || count > f.params.size() + 1) return E_INVALIDARG;
    f.names.clear();
    for (uint32_t i = 0; i < count; i++) f.names.push_back(names[i] ? names[i] : u"");
    return COM_S_OK;
}
HResult cti_set_var_name(ComObject *self, uint32_t index, const char16_t *name) {
    TwInfo &t = tw_change(self);
    if (index >= t.vars.size()) return TYPE_E_ELEMENTNOTFOUND;
    t.vars[index].name = name ? name : u"";
    return COM_S_OK;
}
HResult cti_set_type_desc_alias(ComObject *self, const TYPEDESC *d) {
    TwInfo &t = tw_change(self);
    if (!d || t.kind != TKIND_ALIAS) return d ? TYPE_E_WRONGTYPEKIND : E_INVALIDARG;
    return tw_copy_type(*d, &t.alias) ? COM_S_OK : E_INVALIDARG;
}
HResult cti_set_func_doc_string(ComObject *self, uint32_t index, const char16_t *doc) {
    TwInfo &t = tw_change(self);
    if (index >= t.funcs.size()) return TYPE_E_ELEMENTNOTFOUND;
    t.funcs[index].doc = doc ? doc : u"";
    return COM_S_OK;
}
HResult cti_set_var_doc_string(ComObject *self, uint32_t index, const char16_t *doc) {
    TwInfo &t = tw_change(self);
    if (index >= t.vars.size()) return TYPE_E_ELEMENTNOTFOUND;
    t.vars[index].doc = doc ? doc : u"";
    return COM_S_OK;
}
HResult cti_set_func_help_context(ComObject *self, uint32_t index, uint32_t context) {
    TwInfo &t = tw_change(self);
    if (index >= t.funcs.size()) return TYPE_E_ELEMENTNOTFOUND;
    t.funcs[index].context = context;
    return COM_S_OK;
}
HResult cti_set_var_help_context(ComObject *self, uint32_t index, uint32_t context) {
    TwInfo &t = tw_change(self);
    if (index >= t.vars.size()) return TYPE_E_ELEMENTNOTFOUND;
    t.vars[index].context = context;
    return COM_S_OK;
}

int tw_ptr_size(const TwLib &lib) { return lib.syskind == SYS_WIN64 ? 8 : 4; }

// Lays the type out: each function's vtable offset and the vtable's size (a dispinterface's is
// IDispatch's seven entries), each member named.
HResult cti_lay_out(ComObject *self) {
    TwInfo &t = tw_info(self);
    const TwLib &lib = *tw_lib(tw_info_words(self).lib);
    int ptr = tw_ptr_size(lib);
    // An interface's functions follow its base's: one of our own by its laid-out vtable, an
    // imported IUnknown's three entries, any other imported base as IDispatch's seven.
    int base = 0;
    if (t.kind == TKIND_INTERFACE && !t.impls.empty()) {
        HREFTYPE h = t.impls[0].href;
        if (!(h & 1) && h / TLB_TYPEINFO_BYTES < lib.infos.size()) base = lib.infos[h / TLB_TYPEINFO_BYTES]->vft / ptr;
        else if ((h & 1) && (h - 1) / 12 < lib.imports.size())
            base = com_guid_equal(lib.imports[(h - 1) / 12].guid, IID_IUnknown) ? 3 : 7;
    }
    for (size_t i = 0; i < t.funcs.size(); i++) {
        TwFunc &f = t.funcs[i];
        if (f.names.empty()) return TYPE_E_INVALIDSTATE;
        f.vft = (int16_t)((t.kind == TKIND_INTERFACE ? base + (int)i : (int)i) * ptr);
    }
    for (const TwVar &v : t.vars)
        if (v.name.empty()) return TYPE_E_INVALIDSTATE;
    t.vft = (uint16_t)(t.kind == TKIND_DISPATCH ? 7 * ptr : t.kind == TKIND_INTERFACE ? (base + (int)t.funcs.size()) * ptr : 0);
    t.laid_out = true;
    return COM_S_OK;
}

const ComFn CreateTypeInfoMethodTable[] = {
    com_fn(cti_query), com_fn(com_addref), com_fn(tw_info_release), com_fn(cti_set_guid),
    com_fn(cti_set_type_flags), com_fn(cti_set_doc_string), com_fn(cti_set_help_context), com_fn(cti_set_version),
    com_fn(cti_add_ref_type_info), com_fn(cti_add_func_desc), com_fn(cti_add_impl_type), com_fn(cti_set_impl_flags),
    com_fn(cti_set_alignment), com_fn(com_stub_ok),  // SetSchema
    com_fn(cti_add_var_desc), com_fn(cti_set_func_and_param_names), com_fn(cti_set_var_name),
    com_fn(cti_set_type_desc_alias), com_fn(com_stub_notimpl),  // DefineFuncAsDllEntry
    com_fn(cti_set_func_doc_string), com_fn(cti_set_var_doc_string), com_fn(cti_set_func_help_context),
    com_fn(cti_set_var_help_context), com_fn(com_stub_notimpl), com_fn(com_stub_notimpl),  // SetMops, SetTypeIdldesc
    com_fn(cti_lay_out),
};
static_assert(std::size(CreateTypeInfoMethodTable) == CREATETYPEINFO_SLOTS);

// ---- The pending type's view ----

HResult pti_query(ComObject *self, const ComGuid *iid, ComObject **out) {
    if (!out) return COM_E_POINTER;
    *out = nullptr;
    if (!com_guid_equal(*iid, IID_IUnknown) && !com_guid_equal(*iid, IID_ITypeInfo)) return COM_E_NOINTERFACE;
    com_add_ref(self);
    *out = self;
    return COM_S_OK;
}
HResult pti_type_attr(ComObject *self, TYPEATTR **out) {
    if (!out) return E_INVALIDARG;
    const TwInfo &t = tw_info(self);
    auto *a = static_cast<TYPEATTR *>(calloc(1, sizeof(TYPEATTR)));
    if (!a) return E_OUTOFMEMORY;
    a->guid = t.guid;
    a->lcid = tw_lib(tw_info_words(self).lib)->lcid;
    a->memidConstructor = a->memidDestructor = MEMBERID_NIL;
    a->typekind = t.kind;
    a->cFuncs = (uint16_t)t.funcs.size();
    a->cVars = (uint16_t)t.vars.size();
    a->cImplTypes = (uint16_t)t.impls.size();
    a->cbAlignment = t.alignment;
    a->wTypeFlags = (uint16_t)t.flags;
    a->wMajorVerNum = t.major;
    a->wMinorVerNum = t.minor;
    *out = a;
    return COM_S_OK;
}
void pti_release_type_attr(ComObject *, TYPEATTR *a) { free(a); }
HResult pti_documentation(ComObject *self, MEMBERID memid, BSTR *name, BSTR *doc, uint32_t *context, BSTR *help) {
    if (memid != MEMBERID_NIL) return TYPE_E_ELEMENTNOTFOUND;
    const TwInfo &t = tw_info(self);
    if (name) *name = SysAllocStringLen(t.name.data(), (uint32_t)t.name.size());
    if (doc) *doc = SysAllocStringLen(t.doc.data(), (uint32_t)t.doc.size());
    if (context) *context = t.context;
    if (help) *help = nullptr;
    return COM_S_OK;
}

const ComFn PendingTypeInfoMethodTable[] = {
    com_fn(pti_query), com_fn(com_addref), com_fn(tw_info_release), com_fn(pti_type_attr),
    com_fn(com_stub_notimpl), com_fn(com_stub_notimpl), com_fn(com_stub_notimpl), com_fn(com_stub_notimpl),
    com_fn(com_stub_notimpl), com_fn(com_stub_notimpl), com_fn(com_stub_notimpl), com_fn(com_stub_notimpl),
    com_fn(pti_documentation), com_fn(com_stub_notimpl), com_fn(com_stub_notimpl), com_fn(com_stub_notimpl),
    com_fn(com_stub_notimpl), com_fn(com_stub_notimpl), com_fn(com_stub_notimpl),  // …GetContainingTypeLib
    com_fn(pti_release_type_attr), com_fn(com_stub_nothing), com_fn(com_stub_nothing),
};
static_assert(std::size(PendingTypeInfoMethodTable) == TIS_RELEASEVARDESC + 1);

// ---- The file ----

struct TwWriter {
    const TwLib &lib;
    explicit TwWriter(const TwLib &l) : lib(l) {}
    std::vector<uint8_t> seg[TLB_SEGMENTS];
    std::unordered_map<std::u16string, int32_t> names;  // by the name in lower case
    std::vector<std::pair<std::u16string, int32_t>> strings;
    std::vector<std::pair<std::vector<int32_t>, int32_t>> typedescs;

    static void put32(std::vector<uint8_t> &v, int32_t x) {
        uint8_t b[4];
        memcpy(b, &x, 4);
        v.insert(v.end(), b, b + 4);
    }
    static void put16(std::vector<uint8_t> &v, int16_t x) {
        uint8_t b[2];
        memcpy(b, &x, 2);
        v.insert(v.end(), b, b + 2);
    }
    static void pad(std::vector<uint8_t> &v) {
        while (v.size() % 4) v.push_back(0x57);
    }
    static std::vector<uint8_t> latin1(const std::u16string &s) {
        std::vector<uint8_t> b;
        for (char16_t c : s) b.push_back(c < 256 ? (uint8_t)c : (uint8_t)'?');
        return b;
    }
    static std::u16string lower(const std::u16string &s) {
        std::u16string l = s;
        for (char16_t &c : l)
            if (c >= u'A' && c <= u'Z') c += 32;
        return l;
    }

    // A name of the shared table (the first spelling kept): its offset; -1 for none.
    int32_t name(const std::u16string &n, int32_t owner) {
        if (n.empty()) return -1;
        std::u16string key = lower(n);
        if (auto e = names.find(key); e != names.end()) return e->second;
        std::vector<uint8_t> &s = seg[TLB_SEG_NAME];
        int32_t at = (int32_t)s.size();
        std::vector<uint8_t> bytes = latin1(n.substr(0, 255));
        put32(s, owner);
        put32(s, -1);
        put32(s, (int32_t)bytes.size());
        s.insert(s.end(), bytes.begin(), bytes.end());
        pad(s);
        names[key] = at;
        return at;
    }
    int32_t string(const std::u16string &text) {
        if (text.empty()) return -1;
        for (const auto &e : strings)
            if (e.first == text) return e.second;
        std::vector<uint8_t> &s = seg[TLB_SEG_STRING];
        int32_t at = (int32_t)s.size();
        std::vector<uint8_t> bytes = latin1(text.substr(0, 0x7FFF));
        put16(s, (int16_t)bytes.size());
        s.insert(s.end(), bytes.begin(), bytes.end());
        pad(s);
        strings.push_back({text, at});
        return at;
    }
    int32_t guid(const ComGuid &g, int32_t href) {
        std::vector<uint8_t> &s = seg[TLB_SEG_GUID];
        for (size_t at = 0; at + 24 <= s.size(); at += 24)
            if (!memcmp(s.data() + at, &g, 16)) return (int32_t)at;
        int32_t at = (int32_t)s.size();
        const uint8_t *b = reinterpret_cast<const uint8_t *>(&g);
        s.insert(s.end(), b, b + 16);
        put32(s, href);
        put32(s, -1);
        return at;
    }
    // A data type word: a base type inline, else a (shared) description.
    int32_t datatype(const TwType &t) {
        int vt = t.vt & VT_TYPEMASK;
        std::vector<int32_t> entry;
        switch (vt) {
        case VT_PNTR: case VT_SAFEARRAY: {
            int32_t inner = datatype(*t.inner);
            int mix = inner < 0 ? (inner >> 16) & VT_TYPEMASK : 0x7FFE;
            if (vt == VT_SAFEARRAY) mix |= VT_ARRAY;
            entry = {(int32_t)((uint32_t)mix << 16 | t.vt), inner};
            break;
        }
        case VT_USERDEFINED: entry = {(int32_t)(0x7FFFu << 16 | VT_USERDEFINED), (int32_t)t.href}; break;
        case VT_CARRAY: {
            std::vector<uint8_t> &a = seg[TLB_SEG_ARRAYDESC];
            int32_t elem = datatype(*t.inner);
            int32_t at = (int32_t)a.size();
            put32(a, elem);
            put16(a, (int16_t)t.bounds.size());
            put16(a, 0);
            for (const SAFEARRAYBOUND &b : t.bounds) {
                put32(a, (int32_t)b.cElements);
                put32(a, b.lLbound);
            }
            entry = {(int32_t)(0x7FFEu << 16 | VT_CARRAY), at};
            break;
        }
        default: return (int32_t)(0x80000000u | (uint32_t)t.vt << 16 | t.vt);
        }
        for (const auto &e : typedescs)
            if (e.first == entry) return e.second;
        int32_t at = (int32_t)seg[TLB_SEG_TYPEDESC].size();
        put32(seg[TLB_SEG_TYPEDESC], entry[0]);
        put32(seg[TLB_SEG_TYPEDESC], entry[1]);
        typedescs.push_back({entry, at});
        return at;
    }
    // A constant or default value: inline when its type is a small integer that fits 26 bits,
    // else a (VARTYPE, value) pair among the custom values. False for a type not kept.
    bool value(const VARIANT &v, int32_t *out) {
        uint32_t x;
        switch (v.vt) {
        case VT_I1: case VT_UI1: x = v.bVal; break;
        case VT_I2: case VT_UI2: case VT_BOOL: x = v.uiVal; break;
        case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_ERROR: case VT_HRESULT: x = v.ulVal; break;
        default: x = 0xFFFFFFFF; break;
        }
        if (x <= 0x3FFFFFF) {
            *out = (int32_t)(0x80000000u | (uint32_t)v.vt << 26 | x);
            return true;
        }
        std::vector<uint8_t> &c = seg[TLB_SEG_CUSTDATA];
        size_t at = c.size();
        put16(c, (int16_t)v.vt);
        switch (v.vt) {
        case VT_I1: case VT_UI1: case VT_I2: case VT_UI2: case VT_BOOL: case VT_I4: case VT_UI4: case VT_INT:
        case VT_UINT: case VT_ERROR: case VT_HRESULT: case VT_R4: put32(c, v.lVal); break;
        case VT_R8: case VT_CY: case VT_DATE: case VT_I8: case VT_UI8:
            put32(c, (int32_t)(v.llVal & 0xFFFFFFFF));
            put32(c, (int32_t)(v.llVal >> 32));
            break;
        case VT_BSTR: {
            std::vector<uint8_t> b = v.bstrVal ? latin1(std::u16string(v.bstrVal, SysStringLen(v.bstrVal))) : std::vector<uint8_t>{};
            put32(c, v.bstrVal ? (int32_t)b.size() : -1);
            c.insert(c.end(), b.begin(), b.end());
            break;
        }
        default: c.resize(at); return false;
        }
        pad(c);
        *out = (int32_t)at;
        return true;
    }

    HResult write(std::vector<uint8_t> *file) {
        size_t n = lib.infos.size();
        std::vector<uint8_t> &types = seg[TLB_SEG_TYPEINFO];
        types.assign(TLB_TYPEINFO_BYTES * n, 0);
        int32_t lib_guid = guid(lib.guid, -2);
        int32_t lib_name = name(lib.name, -1);
        // Imported files and types.
        std::vector<std::pair<std::u16string, int32_t>> files;
        int32_t dispatch = -1;
        for (size_t k = 0; k < lib.imports.size(); k++) {
            const TwImport &i = lib.imports[k];
            int32_t file_at = -1;
            for (const auto &f : files)
                if (f.first == i.file) file_at = f.second;
            if (file_at < 0) {
                std::vector<uint8_t> &s = seg[TLB_SEG_IMPFILES];
                file_at = (int32_t)s.size();
                std::vector<uint8_t> b = latin1(i.file.substr(0, 0x3FFF));
                put32(s, guid(i.libid, 2));
                put32(s, (int32_t)i.lcid);
                put32(s, (int32_t)((uint32_t)i.minor << 16 | i.major));
                put16(s, (int16_t)(b.size() << 2 | 1));
                s.insert(s.end(), b.begin(), b.end());
                pad(s);
                files.push_back({i.file, file_at});
            }
            std::vector<uint8_t> &s = seg[TLB_SEG_IMPINFO];
            put32(s, (i.by_guid ? TLB_IMPINFO_BY_GUID : 0) | (int32_t)((uint32_t)i.kind << 24));
            put32(s, file_at);
            put32(s, i.by_guid ? guid(i.guid, (int32_t)(12 * k + 1)) : (int32_t)i.index);
            if (i.by_guid && com_guid_equal(i.guid, IID_IDispatch)) dispatch = (int32_t)(12 * k + 1);
        }
        // The types, then their members after the segments.
        std::vector<std::vector<uint8_t>> members(n);
        for (size_t k = 0; k < n; k++) {
            const TwInfo &t = *lib.infos[k];
            int32_t self = (int32_t)(TLB_TYPEINFO_BYTES * k);
            int32_t w[25] = {};
            w[0] = (int32_t)t.kind | (int32_t)(t.alignment & 0x1F) << 11 | (int32_t)(k << 16);
            w[2] = w[3] = -1;
            w[4] = 3;
            w[6] = (int32_t)(t.vars.size() << 16 | t.funcs.size());
            w[11] = t.has_guid ? guid(t.guid, self) : -1;
            w[12] = (int32_t)t.flags;
            w[13] = name(t.name, self);
            w[14] = (int32_t)((uint32_t)t.minor << 16 | t.major);
            w[15] = string(t.doc);
            w[17] = (int32_t)t.context;
            w[18] = -1;
            int16_t counts[2] = {(int16_t)t.impls.size(), (int16_t)t.vft};
            w[20] = t.kind == TKIND_DISPATCH || t.kind == TKIND_INTERFACE || t.kind == TKIND_COCLASS ? tw_ptr_size(lib) : 4;
            w[21] = -1;
            w[24] = -1;
            if (t.kind == TKIND_COCLASS) {
                std::vector<uint8_t> &r = seg[TLB_SEG_REFTAB];
                for (size_t i = 0; i < t.impls.size(); i++) {
                    if (i == 0) w[21] = (int32_t)r.size();
                    put32(r, (int32_t)t.impls[i].href);
                    put32(r, t.impls[i].flags);
                    put32(r, -1);
                    put32(r, i + 1 < t.impls.size() ? (int32_t)(r.size() + 4) : -1);
                }
            } else if ((t.kind == TKIND_INTERFACE || t.kind == TKIND_DISPATCH) && !t.impls.empty()) {
                w[21] = (int32_t)t.impls[0].href;
            } else if (t.kind == TKIND_ALIAS) {
                w[21] = datatype(t.alias);
            }
            HResult hr = write_members(t, self, &members[k]);
            if (hr != COM_S_OK) return hr;
            if (!members[k].empty()) {
                w[2] = (int32_t)members[k].size();
                w[3] = 0;
            }
            memcpy(types.data() + TLB_TYPEINFO_BYTES * k, w, 76);
            memcpy(types.data() + TLB_TYPEINFO_BYTES * k + 76, counts, 4);
            memcpy(types.data() + TLB_TYPEINFO_BYTES * k + 80, w + 20, 20);
        }
        seg[TLB_SEG_GUIDHASH].assign(0x80, 0xFF);
        seg[TLB_SEG_NAMEHASH].assign(0x200, 0xFF);
        // The header, the type offsets, the directory, the segments, the members.
        int32_t h[TLB_HEADER_WORDS] = {};
        h[TLB_H_MAGIC1] = TLB_MAGIC1;
        h[TLB_H_MAGIC2] = TLB_MAGIC2;
        h[TLB_H_POSGUID] = lib_guid;
        h[TLB_H_LCID] = h[TLB_H_LCID2] = (int32_t)lib.lcid;
        h[TLB_H_VARFLAGS] = (int32_t)lib.syskind | TLB_VARFLAGS_NAME;
        h[TLB_H_VERSION] = (int32_t)((uint32_t)lib.minor << 16 | lib.major);
        h[TLB_H_FLAGS] = lib.flags;
        h[TLB_H_TYPEINFOS] = (int32_t)n;
        h[TLB_H_HELPSTRING] = string(lib.doc);
        h[TLB_H_HELPCONTEXT] = (int32_t)lib.context;
        h[TLB_H_NAMECOUNT] = (int32_t)names.size();
        h[TLB_H_NAMECHARS] = (int32_t)seg[TLB_SEG_NAME].size();
        h[TLB_H_NAME] = lib_name;
        h[TLB_H_HELPFILE] = string(lib.help_file);
        h[TLB_H_CUSTDATA] = -1;
        h[TLB_H_RES44] = 0x20;
        h[TLB_H_RES48] = 0x80;
        h[TLB_H_DISPATCH] = dispatch;
        h[TLB_H_IMPINFOS] = (int32_t)lib.imports.size();
        size_t at = TLB_HEADER_BYTES + 4 * n + 16 * TLB_SEGMENTS;
        std::vector<uint8_t> &out = *file;
        out.clear();
        const uint8_t *hb = reinterpret_cast<const uint8_t *>(h);
        out.insert(out.end(), hb, hb + TLB_HEADER_BYTES);
        for (size_t k = 0; k < n; k++) put32(out, (int32_t)(TLB_TYPEINFO_BYTES * k));
        for (int s = 0; s < TLB_SEGMENTS; s++) {
            bool used = !seg[s].empty();
            put32(out, used ? (int32_t)at : -1);
            put32(out, (int32_t)seg[s].size());
            put32(out, -1);
            put32(out, 0x0F);
            at += seg[s].size();
        }
        for (int s = 0; s < TLB_SEGMENTS; s++) out.insert(out.end(), seg[s].begin(), seg[s].end());
        // Each type's member offset: the absolute place of its block.
        for (size_t k = 0; k < n; k++) {
            int32_t block = (int32_t)out.size();
            memcpy(out.data() + types_at(n) + TLB_TYPEINFO_BYTES * k + 4, &block, 4);
            out.insert(out.end(), members[k].begin(), members[k].end());
        }
        return COM_S_OK;
    }
    size_t types_at(size_t n) const { return TLB_HEADER_BYTES + 4 * n + 16 * TLB_SEGMENTS; }

    HResult write_members(const TwInfo &t, int32_t self, std::vector<uint8_t> *out) {
        size_t count = t.funcs.size() + t.vars.size();
        if (!count) return COM_S_OK;
        std::vector<uint8_t> records;
        std::vector<int32_t> ids, name_offsets, offsets;
        for (size_t i = 0; i < t.funcs.size(); i++) {
            const TwFunc &f = t.funcs[i];
            std::vector<uint8_t> r;
            bool defaults = false, retval = false;
            for (const TwParam &p : f.params) {
                defaults |= p.has_default;
                retval |= (p.flags & PARAMFLAG_FRETVAL) != 0;
            }
            int nargs = (int)f.params.size();
            int size = TLB_FUNC_FIXED + 8 + (defaults ? 4 * nargs : 0) + 12 * nargs;
            put32(r, size | (int32_t)(i << 16));
            put32(r, datatype(f.result));
            put32(r, f.flags);
            put32(r, (int32_t)(uint16_t)f.vft | (int32_t)((TLB_FUNC_FIXED + 64) << 16));
            put32(r, (int32_t)f.funckind | (int32_t)f.invkind << 3 | (int32_t)f.callconv << 8 |
                         (defaults ? TLB_FUNC_DEFAULTS : 0) | (retval ? 0x4000 : 0) | (int32_t)(i << 16));
            put32(r, (int32_t)((uint32_t)(uint16_t)f.optional << 16 | (uint16_t)nargs));
            put32(r, (int32_t)f.context);
            put32(r, string(f.doc));
            for (int p = 0; defaults && p < nargs; p++) {
                int32_t v = -1;
                if (f.params[p].has_default && !value(f.params[p].value, &v)) return E_INVALIDARG;
                put32(r, v);
            }
            for (int p = 0; p < nargs; p++) {
                put32(r, datatype(f.params[p].type));
                put32(r, (size_t)p + 1 < f.names.size() ? name(f.names[p + 1], -1) : -1);
                put32(r, f.params[p].flags & ~PARAMFLAG_FHASDEFAULT);
            }
            offsets.push_back((int32_t)records.size());
            records.insert(records.end(), r.begin(), r.end());
            ids.push_back(f.memid);
            name_offsets.push_back(name(f.names.empty() ? u"" : f.names[0], self));
        }
        for (size_t i = 0; i < t.vars.size(); i++) {
            const TwVar &v = t.vars[i];
            std::vector<uint8_t> r;
            put32(r, (TLB_VAR_FIXED + 8) | (int32_t)((t.funcs.size() + i) << 16));
            put32(r, datatype(v.type));
            put32(r, v.flags);
            put32(r, (int32_t)v.varkind | (int32_t)((TLB_VAR_FIXED + 32) << 16));
            int32_t offs = (int32_t)v.offset;
            if (v.varkind == VAR_CONST && !value(v.value, &offs)) return E_INVALIDARG;
            put32(r, offs);
            put32(r, (int32_t)v.context);
            put32(r, string(v.doc));
            offsets.push_back((int32_t)records.size());
            records.insert(records.end(), r.begin(), r.end());
            ids.push_back(v.memid);
            name_offsets.push_back(name(v.name, self));
        }
        put32(*out, (int32_t)records.size());
        out->insert(out->end(), records.begin(), records.end());
        for (int32_t x : ids) put32(*out, x);
        for (int32_t x : name_offsets) put32(*out, x);
        for (int32_t x : offsets) put32(*out, x);
        return COM_S_OK;
    }
};

HResult tw_serialize(const TwLib &lib, std::vector<uint8_t> *out) {
    for (const auto &t : lib.infos)
        if (!t->laid_out) return TYPE_E_INVALIDSTATE;
    TwWriter w(lib);
    return w.write(out);
}

// ---- ICreateTypeLib2 ----

uint32_t ctl_release(ComObject *self) {
    if (self->count > 0) self->count--;
    if (self->count > 0) return (uint32_t)self->count;
    TwLib *lib = tw_lib(self);
    for (auto &t : lib->infos) {
        for (TwFunc &f : t->funcs) tw_clear(f);
        for (TwVar &v : t->vars) tw_clear(v);
    }
    delete lib;
    com_object_free(self);
    return 0;
}

HResult ctl_query(ComObject *self, const ComGuid *iid, ComObject **out) {
    if (!out) return COM_E_POINTER;
    *out = nullptr;
    if (com_guid_equal(*iid, IID_IUnknown) || com_guid_equal(*iid, IID_ICreateTypeLib) ||
        com_guid_equal(*iid, IID_ICreateTypeLib2)) {
        com_add_ref(self);
        *out = self;
        return COM_S_OK;
    }
    if (com_guid_equal(*iid, IID_ITypeLib)) {
        // The library as it would be saved now, read back.
        std::vector<uint8_t> bytes;
        if (tw_serialize(*tw_lib(self), &bytes) != COM_S_OK) return COM_E_NOINTERFACE;
        HResult hr = tlb_load_bytes(bytes.data(), bytes.size(), tw_lib(self)->file.c_str(), out);
        return hr == COM_S_OK ? hr : COM_E_NOINTERFACE;
    }
    return COM_E_NOINTERFACE;
}

HResult ctl_create_type_info(ComObject *self, const char16_t *name, TYPEKIND kind, ComObject **out) {
    if (!name || !name[0] || !out || kind < TKIND_ENUM || kind >= TKIND_MAX) return E_INVALIDARG;
    *out = nullptr;
    TwLib &lib = *tw_lib(self);
    std::u16string key = TwWriter::lower(name);
    for (const auto &t : lib.infos)
        if (TwWriter::lower(t->name) == key) return TYPE_E_NAMECONFLICT;
    auto info = std::make_unique<TwInfo>();
    info->name = name;
    info->kind = kind;
    lib.infos.push_back(std::move(info));
    *out = tw_info_object(self, lib.infos.size() - 1, CreateTypeInfoMethodTable, "ICREATETYPEINFO");
    if (!*out) {
        lib.infos.pop_back();
        return E_OUTOFMEMORY;
    }
    return COM_S_OK;
}
HResult ctl_set_name(ComObject *self, const char16_t *name) {
    tw_lib(self)->name = name ? name : u"";
    return COM_S_OK;
}
HResult ctl_set_version(ComObject *self, uint16_t major, uint16_t minor) {
    tw_lib(self)->major = major;
    tw_lib(self)->minor = minor;
    return COM_S_OK;
}
HResult ctl_set_guid(ComObject *self, const ComGuid *guid) {
    if (!guid) return E_INVALIDARG;
    tw_lib(self)->guid = *guid;
    return COM_S_OK;
}
HResult ctl_set_doc_string(ComObject *self, const char16_t *doc) {
    tw_lib(self)->doc = doc ? doc : u"";
    return COM_S_OK;
}
HResult ctl_set_help_file_name(ComObject *self, const char16_t *file) {
    tw_lib(self)->help_file = file ? file : u"";
    return COM_S_OK;
}
HResult ctl_set_help_context(ComObject *self, uint32_t context) {
    tw_lib(self)->context = context;
    return COM_S_OK;
}
HResult ctl_set_lcid(ComObject *self, LCID lcid) {
    tw_lib(self)->lcid = lcid;
    return COM_S_OK;
}
HResult ctl_set_lib_flags(ComObject *self, uint32_t flags) {
    tw_lib(self)->flags = (uint16_t)flags;
    return COM_S_OK;
}

std::string tw_utf8(const std::u16string &s) {
    std::string out(s.size() * 3 + 1, '\0');
    Word n = utf8_from_utf16(out.data(), out.size(), s.data(), s.size());
    out.resize(n < 0 ? 0 : (size_t)n);
    return out;
}

// Written beside the file and renamed over it, so that a failed save leaves the old one whole.
HResult ctl_save_all_changes(ComObject *self) {
    const TwLib &lib = *tw_lib(self);
    std::vector<uint8_t> bytes;
    HResult hr = tw_serialize(lib, &bytes);
    if (hr != COM_S_OK) return hr;
    std::string path = tw_utf8(lib.file), temp = path + ".tmp";
    FILE *f = fopen(temp.c_str(), "wb");
    if (!f) return TYPE_E_IOERROR;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = fclose(f) == 0 && ok;
    if (!ok || rename(temp.c_str(), path.c_str()) != 0) {
        unlink(temp.c_str());
        return TYPE_E_IOERROR;
    }
    return COM_S_OK;
}

const ComFn CreateTypeLibMethodTable[] = {
    com_fn(ctl_query), com_fn(com_addref), com_fn(ctl_release), com_fn(ctl_create_type_info),
    com_fn(ctl_set_name), com_fn(ctl_set_version), com_fn(ctl_set_guid), com_fn(ctl_set_doc_string),
    com_fn(ctl_set_help_file_name), com_fn(ctl_set_help_context), com_fn(ctl_set_lcid), com_fn(ctl_set_lib_flags),
    com_fn(ctl_save_all_changes),
    com_fn(com_stub_notimpl), com_fn(com_stub_notimpl),  // DeleteTypeInfo, SetCustData
    com_fn(com_stub_ok), com_fn(com_stub_notimpl),       // SetHelpStringContext, SetHelpStringDll
};
static_assert(std::size(CreateTypeLibMethodTable) == CREATETYPELIB2_SLOTS);

}  // namespace

HResult CreateTypeLib2(SYSKIND syskind, const char16_t *file, ComObject **out) {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    if (!file || !file[0] || (syskind != SYS_WIN32 && syskind != SYS_WIN64)) return E_INVALIDARG;
    auto *lib = new (std::nothrow) TwLib{};
    if (!lib) return E_OUTOFMEMORY;
    lib->syskind = syskind;
    lib->file = file;
    ComObject *o = com_object_new("ICREATETYPELIB2", CreateTypeLibMethodTable, 0, 1);
    if (!o) {
        delete lib;
        return E_OUTOFMEMORY;
    }
    reinterpret_cast<TwLibWords *>(com_words(o))->lib = lib;
    o->count = 1;
    *out = o;
    return COM_S_OK;
}
