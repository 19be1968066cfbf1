// The COM partner library of the tests: it exports DllGetClassObject and serves the class
// "Quorva.TestCalc" (described by testcalc.idl) and the control "Quorva.TestDial" (below)
// through class factories. Built on its own (it
// links nothing of the interpreter): an interface pointer is a record whose first word is its
// table of entries, and the automation data follow the published 64-bit layouts. BSTRs come
// from the C heap, as the interpreter's own do: the length in the 4 bytes before the text.
//
// TestCalc is a dual interface (Add, Join with an optional separator, Divide with an out
// parameter, the properties Value (get/put), Other (get/putref) and Items (a collection with
// its IEnumVARIANT), NewCalc returning an object, Plain returning an object without IDispatch
// (QueryInterface for ITestPlain gives such a tear-off too);
// for the calls' tests Echo, Pair, Scale with named arguments, Nothing, Answer (an out parameter
// alone), Prop, Item with an index, Fail (an exception with a description) and LastCall, the DISPPARAMS of the call before it)
// and the source of the events _ITestCalcEvents through a connection point (which the
// container's enumerator lists): Changed(value) each time Value is put. "Quorva.TestBare" makes
// the same calculators without type information, "Quorva.TestPlain" objects without IDispatch.
//
// Beside it, the memory objects a container saves embedded controls into: a stream (IStream
// over a byte vector with one position, a limit on what it takes, a count of its commits), a
// storage of named streams (IStorage: CreateStream and OpenStream) and a property bag
// (IPropertyBag of named VARIANTs), each made and inspected by the comtest_ entries, and a
// container that embeds a served control (comtest_box_ entries). Its type information is that of testcalc.tlb beside the library, read
// through a loader the tests give it (comtest_set_typelib_loader).
#include <cfenv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <dlfcn.h>
#include <map>
#include <string>
#include <vector>

namespace {

typedef int32_t HRES;
const HRES S_OK_ = 0, S_FALSE_ = 1, E_NOTIMPL_ = (HRES)0x80004001, E_NOINTERFACE_ = (HRES)0x80004002,
           E_POINTER_ = (HRES)0x80004003, E_OUTOFMEMORY_ = (HRES)0x8007000E,
           E_INVALIDARG_ = (HRES)0x80070057, CLASS_E_NOAGGREGATION_ = (HRES)0x80040110,
           CLASS_E_CLASSNOTAVAILABLE_ = (HRES)0x80040111, DISP_E_MEMBERNOTFOUND_ = (HRES)0x80020003,
           DISP_E_PARAMNOTFOUND_ = (HRES)0x80020004, DISP_E_TYPEMISMATCH_ = (HRES)0x80020005,
           DISP_E_UNKNOWNNAME_ = (HRES)0x80020006, DISP_E_NONAMEDARGS_ = (HRES)0x80020007,
           DISP_E_EXCEPTION_ = (HRES)0x80020009, DISP_E_BADINDEX_ = (HRES)0x8002000B,
           DISP_E_BADPARAMCOUNT_ = (HRES)0x8002000E, DISP_E_DIVBYZERO_ = (HRES)0x80020012,
           CONNECT_E_NOCONNECTION_ = (HRES)0x80040200, CONNECT_E_CANNOTCONNECT_ = (HRES)0x80040202;

struct Guid {
    uint32_t d1;
    uint16_t d2, d3;
    uint8_t d4[8];
};
#define OLE_IID(d1) {d1, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}}
const Guid IID_Unknown = OLE_IID(0x00000000), IID_ClassFactory = OLE_IID(0x00000001),
           IID_Dispatch = OLE_IID(0x00020400), IID_EnumVariant = OLE_IID(0x00020404);
#undef OLE_IID
const Guid IID_ConnectionPointContainer = {0xB196B284, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
const Guid IID_ConnectionPoint = {0xB196B286, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
const Guid IID_EnumConnectionPoints = {0xB196B285, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
#define CALC_GUID(last) {0x6A1F3C52, 0x8D0B, 0x4E7A, {0x9C, 0x15, 0x2B, 0x7D, 0x40, 0xE9, 0xA3, last}}
const Guid CLSID_TestCalc = CALC_GUID(0x11), IID_TestCalc = CALC_GUID(0x12), IID_TestItems = CALC_GUID(0x13),
           IID_TestPlain = CALC_GUID(0x14), DIID_TestCalcEvents = CALC_GUID(0x15),
           CLSID_TestBare = CALC_GUID(0x41), CLSID_TestPlain = CALC_GUID(0x31);
#undef CALC_GUID

bool same(const Guid *a, const Guid &b) { return memcmp(a, &b, sizeof b) == 0; }

// ---- Automation data ----

typedef char16_t *BSTR;
enum : uint16_t {
    VT_EMPTY = 0, VT_I2 = 2, VT_I4 = 3, VT_R4 = 4, VT_R8 = 5, VT_BSTR = 8, VT_DISPATCH = 9, VT_ERROR = 10,
    VT_BOOL = 11, VT_VARIANT = 12, VT_UNKNOWN = 13, VT_UI1 = 17, VT_I8 = 20, VT_INT = 22, VT_BYREF = 0x4000, VT_ARRAY = 0x2000,
};
const uint16_t DISPATCH_METHOD = 1, DISPATCH_PROPERTYGET = 2, DISPATCH_PROPERTYPUT = 4,
               DISPATCH_PROPERTYPUTREF = 8;
const int32_t DISPID_PROPERTYPUT = -3, DISPID_NEWENUM = -4;

struct Unknown {
    void *const *vtable;
};
HRES query(Unknown *o, const Guid *iid, void **out) {
    return reinterpret_cast<HRES (*)(Unknown *, const Guid *, void **)>(o->vtable[0])(o, iid, out);
}
uint32_t add_ref(Unknown *o) { return reinterpret_cast<uint32_t (*)(Unknown *)>(o->vtable[1])(o); }
uint32_t release(Unknown *o) { return reinterpret_cast<uint32_t (*)(Unknown *)>(o->vtable[2])(o); }

struct Variant {
    uint16_t vt, r1, r2, r3;
    union {
        int64_t llVal;
        int32_t lVal;
        int16_t iVal;
        uint8_t bVal;
        float fltVal;
        double dblVal;
        int16_t boolVal;
        HRES scode;
        BSTR bstrVal;
        Unknown *punkVal;
        void *byref;
        struct {
            void *a, *b;
        } pair;
    };
};
static_assert(sizeof(Variant) == 24);

struct DispParams {
    Variant *rgvarg;
    int32_t *rgdispidNamedArgs;
    uint32_t cArgs, cNamedArgs;
};
struct ExcepInfo {
    uint16_t wCode, wReserved;
    BSTR bstrSource, bstrDescription, bstrHelpFile;
    uint32_t dwHelpContext;
    void *pvReserved;
    void *pfnDeferredFillIn;
    HRES scode;
};

BSTR bstr_alloc(const char16_t *text, uint32_t len) {
    uint8_t *block = static_cast<uint8_t *>(malloc((size_t)len * 2 + 6));
    if (!block) return nullptr;
    uint32_t bytes = len * 2;
    memcpy(block, &bytes, 4);
    BSTR s = reinterpret_cast<BSTR>(block + 4);
    if (len) memcpy(s, text, (size_t)len * 2);
    s[len] = 0;
    return s;
}
uint32_t bstr_len(BSTR s) {
    if (!s) return 0;
    uint32_t bytes;
    memcpy(&bytes, reinterpret_cast<uint8_t *>(s) - 4, 4);
    return bytes / 2;
}
void bstr_free(BSTR s) {
    if (s) free(reinterpret_cast<uint8_t *>(s) - 4);
}
BSTR bstr_of(const char16_t *text) {
    uint32_t n = 0;
    while (text[n]) n++;
    return bstr_alloc(text, n);
}

void variant_clear(Variant *v) {
    if (v->vt == VT_BSTR) bstr_free(v->bstrVal);
    if ((v->vt == VT_DISPATCH || v->vt == VT_UNKNOWN) && v->punkVal) release(v->punkVal);
    memset(v, 0, sizeof *v);
}
// A copy that owns its own text and reference; E_OUTOFMEMORY when the text cannot be copied.
// Arrays are not copied: the partner holds none (VT_ARRAY values answer a type mismatch).
HRES variant_copy(Variant *dest, const Variant *src) {
    if (src->vt & VT_ARRAY) {
        memset(dest, 0, sizeof *dest);
        return DISP_E_TYPEMISMATCH_;
    }
    *dest = *src;
    if (src->vt == VT_BSTR) {
        dest->bstrVal = src->bstrVal ? bstr_alloc(src->bstrVal, bstr_len(src->bstrVal)) : nullptr;
        if (src->bstrVal && !dest->bstrVal) return E_OUTOFMEMORY_;
    } else if ((src->vt == VT_DISPATCH || src->vt == VT_UNKNOWN) && src->punkVal) {
        add_ref(src->punkVal);
    }
    return S_OK_;
}

// The objects made and not yet freed, for the tests' leak checks.
int live_objects = 0;

template <class T>
T *make() {
    T *o = static_cast<T *>(calloc(1, sizeof(T)));
    if (o) live_objects++;
    return o;
}
void unmake(void *o) {
    free(o);
    live_objects--;
}

HRES answer(void *self, uint32_t *count, void **out) {
    ++*count;
    *out = self;
    return S_OK_;
}

// ---- Dispatch by member table ----

// The arguments of one Invoke: positional argument i counted from the first in the source.
struct Args {
    DispParams *params;
    uint32_t *arg_error;
    uint32_t count() const { return params->cArgs - params->cNamedArgs; }
    Variant *at(uint32_t i) const {
        Variant *v = &params->rgvarg[params->cArgs - 1 - i];
        return v->vt == (VT_BYREF | VT_VARIANT) ? static_cast<Variant *>(v->byref) : v;
    }
    // The value argument of a property put: the one named DISPID_PROPERTYPUT.
    Variant *put_value() const {
        for (uint32_t i = 0; i < params->cNamedArgs; i++)
            if (params->rgdispidNamedArgs[i] == DISPID_PROPERTYPUT) {
                Variant *v = &params->rgvarg[i];
                return v->vt == (VT_BYREF | VT_VARIANT) ? static_cast<Variant *>(v->byref) : v;
            }
        return nullptr;
    }
    HRES mismatch(uint32_t i) const {
        if (arg_error) *arg_error = i;
        return DISP_E_TYPEMISMATCH_;
    }
};
bool missing(const Variant *v) { return v->vt == VT_ERROR && v->scode == DISP_E_PARAMNOTFOUND_; }

HRES arg_double(const Args &a, const Variant *v, uint32_t i, double *out) {
    switch (v->vt) {
    case VT_R8: *out = v->dblVal; return S_OK_;
    case VT_R4: *out = v->fltVal; return S_OK_;
    case VT_I4: case VT_INT: *out = v->lVal; return S_OK_;
    case VT_I2: *out = v->iVal; return S_OK_;
    case VT_UI1: *out = v->bVal; return S_OK_;
    case VT_BOOL: *out = v->boolVal ? -1 : 0; return S_OK_;
    case VT_I8: *out = (double)v->llVal; return S_OK_;
    default: return a.mismatch(i);
    }
}
HRES arg_long(const Args &a, const Variant *v, uint32_t i, int32_t *out) {
    double d;
    if (arg_double(a, v, i, &d) != S_OK_ || d != (double)(int32_t)d) return a.mismatch(i);
    *out = (int32_t)d;
    return S_OK_;
}
HRES arg_text(const Args &a, const Variant *v, uint32_t i, BSTR *out) {
    if (v->vt != VT_BSTR) return a.mismatch(i);
    *out = v->bstrVal;
    return S_OK_;
}

struct Member {
    int32_t id;
    const char16_t *name;
    uint16_t kinds;  // the DISPATCH_ flags the member answers
    HRES (*call)(Unknown *self, uint16_t kind, const Args &a, Variant *result, ExcepInfo *info);
    uint32_t args;    // the arguments it takes (a put: its value not counted)
    uint32_t optional;  // how many of the last ones may be left out
    bool named = false;  // takes named arguments (their DISPIDs are their positions)
};

// The arguments of a call with named arguments in positional order, those not given missing.
struct Positional {
    std::vector<Variant> slots;  // last argument first, as in DISPPARAMS
    DispParams params;
};
HRES positional(const DispParams *given, uint32_t count, Positional *out) {
    std::vector<Variant> by_position(count);
    for (Variant &v : by_position) {
        memset(&v, 0, sizeof v);
        v.vt = VT_ERROR;
        v.scode = DISP_E_PARAMNOTFOUND_;
    }
    uint32_t plain = given->cArgs - given->cNamedArgs;
    if (plain > count) return DISP_E_BADPARAMCOUNT_;
    for (uint32_t i = 0; i < plain; i++) by_position[i] = given->rgvarg[given->cArgs - 1 - i];
    for (uint32_t j = 0; j < given->cNamedArgs; j++) {
        int32_t id = given->rgdispidNamedArgs[j];
        if (id < (int32_t)plain || id >= (int32_t)count) return DISP_E_PARAMNOTFOUND_;
        by_position[(size_t)id] = given->rgvarg[j];
    }
    out->slots.assign(by_position.rbegin(), by_position.rend());
    out->params = DispParams{out->slots.data(), nullptr, count, 0};
    return S_OK_;
}

HRES dispatch_ids(const Member *members, int n, char16_t **names, uint32_t count, int32_t *ids) {
    HRES hr = S_OK_;
    for (uint32_t k = 0; k < count; k++) {
        ids[k] = -1;
        if (k > 0) {
            hr = DISP_E_UNKNOWNNAME_;
            continue;
        }
        int m = 0;
        for (; m < n; m++) {
            const char16_t *p = members[m].name, *q = names[k];
            while (*p && *q && towlower((wint_t)*p) == towlower((wint_t)*q)) p++, q++;
            if (!*p && !*q) break;
        }
        if (m == n) hr = DISP_E_UNKNOWNNAME_;
        else ids[k] = members[m].id;
    }
    return hr;
}

HRES dispatch_invoke(Unknown *self, const Member *members, int n, int32_t id, uint16_t kind,
                     DispParams *params, Variant *result, ExcepInfo *info, uint32_t *arg_error) {
    static DispParams none = {nullptr, nullptr, 0, 0};
    if (!params) params = &none;
    bool put = kind & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF);
    for (int m = 0; m < n; m++) {
        const Member &row = members[m];
        if (row.id != id) continue;
        uint16_t asked = put ? (uint16_t)(kind & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) : kind;
        if (!(row.kinds & asked)) continue;
        Args a{params, arg_error};
        if (put && (params->cNamedArgs != 1 || !a.put_value())) return DISP_E_PARAMNOTFOUND_;
        Positional reordered;
        if (!put && params->cNamedArgs != 0) {
            if (!row.named) return DISP_E_NONAMEDARGS_;
            if (HRES hr = positional(params, row.args, &reordered)) return hr;
            a.params = &reordered.params;
        }
        if (a.count() > row.args || a.count() + row.optional < row.args) return DISP_E_BADPARAMCOUNT_;
        Variant scratch;
        memset(&scratch, 0, sizeof scratch);
        uint16_t chosen = put ? asked : (row.kinds & DISPATCH_METHOD && kind & DISPATCH_METHOD)
                                            ? DISPATCH_METHOD : DISPATCH_PROPERTYGET;
        HRES hr = row.call(self, chosen, a, result ? result : &scratch, info);
        if (!result) variant_clear(&scratch);
        return hr;
    }
    return DISP_E_MEMBERNOTFOUND_;
}

HRES fail_with(ExcepInfo *info, HRES code, const char16_t *text) {
    if (!info) return code;
    memset(info, 0, sizeof *info);
    info->bstrSource = bstr_of(u"Quorva.TestCalc");
    info->bstrDescription = bstr_of(text);
    info->scode = code;
    return DISP_E_EXCEPTION_;
}

// ---- ITestPlain: an object without IDispatch ----

struct Plain {
    void *const *vtable;
    uint32_t count;
};
HRES plain_query(Plain *self, const Guid *iid, void **out) {
    if (!out) return E_POINTER_;
    *out = nullptr;
    if (!same(iid, IID_Unknown) && !same(iid, IID_TestPlain)) return E_NOINTERFACE_;
    return answer(self, &self->count, out);
}
uint32_t plain_add_ref(Plain *self) { return ++self->count; }
uint32_t plain_release(Plain *self) {
    uint32_t left = --self->count;
    if (!left) unmake(self);
    return left;
}
HRES plain_twice(Plain *, int32_t n, int32_t *result) {
    if (!result) return E_POINTER_;
    *result = 2 * n;
    return S_OK_;
}
void *const PlainTable[] = {(void *)plain_query, (void *)plain_add_ref, (void *)plain_release, (void *)plain_twice};

// ---- IEnumVARIANT over a copy of a collection's items ----

struct Enum {
    void *const *vtable;
    uint32_t count;
    std::vector<Variant> *items;
    uint32_t at;
};
Enum *enum_new(const std::vector<Variant> &items, uint32_t at);
HRES enum_query(Enum *self, const Guid *iid, void **out) {
    if (!out) return E_POINTER_;
    *out = nullptr;
    if (!same(iid, IID_Unknown) && !same(iid, IID_EnumVariant)) return E_NOINTERFACE_;
    return answer(self, &self->count, out);
}
uint32_t enum_add_ref(Enum *self) { return ++self->count; }
uint32_t enum_release(Enum *self) {
    uint32_t left = --self->count;
    if (!left) {
        for (Variant &v : *self->items) variant_clear(&v);
        delete self->items;
        unmake(self);
    }
    return left;
}
HRES enum_next(Enum *self, uint32_t n, Variant *out, uint32_t *fetched) {
    if (!out) return E_POINTER_;
    uint32_t k = 0;
    for (; k < n && self->at < self->items->size(); k++, self->at++)
        variant_copy(&out[k], &(*self->items)[self->at]);
    if (fetched) *fetched = k;
    return k == n ? S_OK_ : S_FALSE_;
}
HRES enum_skip(Enum *self, uint32_t n) {
    size_t left = self->items->size() - self->at;
    self->at += n < left ? n : (uint32_t)left;
    return n <= left ? S_OK_ : S_FALSE_;
}
HRES enum_reset(Enum *self) {
    self->at = 0;
    return S_OK_;
}
HRES enum_clone(Enum *self, Enum **out) {
    if (!out) return E_POINTER_;
    *out = enum_new(*self->items, self->at);
    return *out ? S_OK_ : E_OUTOFMEMORY_;
}
void *const EnumTable[] = {(void *)enum_query, (void *)enum_add_ref, (void *)enum_release, (void *)enum_next,
                           (void *)enum_skip,  (void *)enum_reset,   (void *)enum_clone};
Enum *enum_new(const std::vector<Variant> &items, uint32_t at) {
    Enum *e = make<Enum>();
    if (!e) return nullptr;
    e->vtable = EnumTable;
    e->count = 1;
    e->items = new std::vector<Variant>(items.size());
    for (size_t i = 0; i < items.size(); i++) variant_copy(&(*e->items)[i], &items[i]);
    e->at = at;
    return e;
}

// ---- ITestItems: a collection ----

struct Items {
    void *const *vtable;
    uint32_t count;
    std::vector<Variant> *items;
};
HRES items_query(Items *self, const Guid *iid, void **out) {
    if (!out) return E_POINTER_;
    *out = nullptr;
    if (!same(iid, IID_Unknown) && !same(iid, IID_Dispatch) && !same(iid, IID_TestItems)) return E_NOINTERFACE_;
    return answer(self, &self->count, out);
}
uint32_t items_add_ref(Items *self) { return ++self->count; }
uint32_t items_release(Items *self) {
    uint32_t left = --self->count;
    if (!left) {
        for (Variant &v : *self->items) variant_clear(&v);
        delete self->items;
        unmake(self);
    }
    return left;
}
// The type information comes from testcalc.tlb beside this library, read through the loader the
// tests hand over (the interpreter's LoadTypeLib): without one there is none.
typedef HRES (*TypeLibLoader)(const char16_t *file, void **lib);
TypeLibLoader typelib_loader;

std::u16string own_type_library() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void *>(&own_type_library), &info) || !info.dli_fname) return u"";
    std::string path(info.dli_fname);
    path = path.substr(0, path.rfind('/') + 1) + "testcalc.tlb";
    return std::u16string(path.begin(), path.end());
}
// ITypeLib::GetTypeInfoOfGuid (slot 6) of the library, which is released (slot 2) after.
HRES type_info_of(const Guid &iid, uint32_t index, void **out) {
    if (!out) return E_POINTER_;
    *out = nullptr;
    if (index != 0) return DISP_E_BADINDEX_;
    if (!typelib_loader) return E_NOTIMPL_;
    void *lib = nullptr;
    HRES hr = typelib_loader(own_type_library().c_str(), &lib);
    if (hr != S_OK_ || !lib) return hr;
    void *const *vtable = *static_cast<void *const *const *>(lib);
    hr = reinterpret_cast<HRES (*)(void *, const Guid *, void **)>(vtable[6])(lib, &iid, out);
    reinterpret_cast<uint32_t (*)(void *)>(vtable[2])(lib);
    return hr;
}
HRES type_info_count(void *, uint32_t *count) {
    if (!count) return E_POINTER_;
    *count = typelib_loader ? 1 : 0;
    return S_OK_;
}
struct Calc;
bool calc_is_bare(const Calc *c);
HRES calc_type_info(Calc *self, uint32_t index, uint32_t, void **out) {
    if (calc_is_bare(self)) {
        if (out) *out = nullptr;
        return E_NOTIMPL_;
    }
    return type_info_of(IID_TestCalc, index, out);
}
HRES items_type_info(void *, uint32_t index, uint32_t, void **out) { return type_info_of(IID_TestItems, index, out); }
HRES items_item(Items *self, int32_t index, Variant *out) {
    if (!out) return E_POINTER_;
    if (index < 1 || (size_t)index > self->items->size()) return DISP_E_BADINDEX_;
    return variant_copy(out, &(*self->items)[(size_t)index - 1]);
}
HRES items_count(Items *self, int32_t *out) {
    if (!out) return E_POINTER_;
    *out = (int32_t)self->items->size();
    return S_OK_;
}
HRES items_add(Items *self, Variant item) {
    Variant copy;
    HRES hr = variant_copy(&copy, &item);
    if (hr == S_OK_) self->items->push_back(copy);
    return hr;
}
HRES items_enum(Items *self, Unknown **out) {
    if (!out) return E_POINTER_;
    *out = reinterpret_cast<Unknown *>(enum_new(*self->items, 0));
    return *out ? S_OK_ : E_OUTOFMEMORY_;
}
HRES items_m_item(Unknown *self, uint16_t, const Args &a, Variant *result, ExcepInfo *) {
    int32_t index;
    if (HRES hr = arg_long(a, a.at(0), 0, &index)) return hr;
    return items_item(reinterpret_cast<Items *>(self), index, result);
}
HRES items_m_count(Unknown *self, uint16_t, const Args &, Variant *result, ExcepInfo *) {
    result->vt = VT_I4;
    return items_count(reinterpret_cast<Items *>(self), &result->lVal);
}
HRES items_m_add(Unknown *self, uint16_t, const Args &a, Variant *, ExcepInfo *) {
    return items_add(reinterpret_cast<Items *>(self), *a.at(0));
}
HRES items_m_enum(Unknown *self, uint16_t, const Args &, Variant *result, ExcepInfo *) {
    result->vt = VT_UNKNOWN;
    return items_enum(reinterpret_cast<Items *>(self), &result->punkVal);
}
const Member ItemsMembers[] = {
    {0, u"Item", DISPATCH_PROPERTYGET | DISPATCH_METHOD, items_m_item, 1, 0},
    {1, u"Count", DISPATCH_PROPERTYGET, items_m_count, 0, 0},
    {2, u"Add", DISPATCH_METHOD, items_m_add, 1, 0},
    {DISPID_NEWENUM, u"_NewEnum", DISPATCH_PROPERTYGET | DISPATCH_METHOD, items_m_enum, 0, 0},
};
const int ITEMS_MEMBERS = sizeof ItemsMembers / sizeof ItemsMembers[0];
HRES items_ids(Items *, const Guid *, char16_t **names, uint32_t count, uint32_t, int32_t *ids) {
    return dispatch_ids(ItemsMembers, ITEMS_MEMBERS, names, count, ids);
}
HRES items_invoke(Items *self, int32_t id, const Guid *, uint32_t, uint16_t kind, DispParams *params,
                  Variant *result, ExcepInfo *info, uint32_t *arg_error) {
    return dispatch_invoke(reinterpret_cast<Unknown *>(self), ItemsMembers, ITEMS_MEMBERS, id, kind, params,
                           result, info, arg_error);
}
void *const ItemsTable[] = {(void *)items_query, (void *)items_add_ref, (void *)items_release,
                            (void *)type_info_count, (void *)items_type_info, (void *)items_ids,
                            (void *)items_invoke, (void *)items_item, (void *)items_count,
                            (void *)items_add, (void *)items_enum};
Items *items_new() {
    Items *o = make<Items>();
    if (!o) return nullptr;
    o->vtable = ItemsTable;
    o->count = 1;
    o->items = new std::vector<Variant>;
    return o;
}

// ---- ITestCalc with its connection point container and connection point ----

struct Calc;
struct CalcPoint {  // IConnectionPoint, inside the Calc
    void *const *vtable;
};
struct CalcContainer {  // IConnectionPointContainer, inside the Calc
    void *const *vtable;
};
struct Calc {
    void *const *vtable;
    CalcContainer container;
    CalcPoint point;
    uint32_t count;
    double value;
    Unknown *other;
    Items *items;
    std::vector<Unknown *> *sinks;  // by cookie - 1; null once unadvised
    bool bare;                      // a Quorva.TestBare: no type information
};
bool calc_is_bare(const Calc *c) { return c->bare; }
Calc *calc_of(CalcContainer *c) { return reinterpret_cast<Calc *>(reinterpret_cast<char *>(c) - offsetof(Calc, container)); }
Calc *calc_of(CalcPoint *p) { return reinterpret_cast<Calc *>(reinterpret_cast<char *>(p) - offsetof(Calc, point)); }

HRES calc_query(Calc *self, const Guid *iid, void **out) {
    if (!out) return E_POINTER_;
    *out = nullptr;
    if (same(iid, IID_Unknown) || same(iid, IID_Dispatch) || same(iid, IID_TestCalc))
        return answer(self, &self->count, out);
    if (same(iid, IID_ConnectionPointContainer)) return answer(&self->container, &self->count, out);
    if (same(iid, IID_TestPlain)) {
        // A plain tear-off of a count of its own.
        Plain *p = make<Plain>();
        if (!p) return E_OUTOFMEMORY_;
        p->vtable = PlainTable;
        p->count = 1;
        *out = p;
        return S_OK_;
    }
    return E_NOINTERFACE_;
}
uint32_t calc_add_ref(Calc *self) { return ++self->count; }
Calc *calc_last_put;  // the calculator last given an Other by reference, for the container below
uint32_t calc_release(Calc *self) {
    uint32_t left = --self->count;
    if (left) return left;
    if (calc_last_put == self) calc_last_put = nullptr;
    if (self->other) release(self->other);
    items_release(self->items);
    for (Unknown *s : *self->sinks)
        if (s) release(s);
    delete self->sinks;
    unmake(self);
    return 0;
}
Calc *calc_new();

HRES calc_add(Calc *, double a, double b, double *sum) {
    if (!sum) return E_POINTER_;
    *sum = a + b;
    return S_OK_;
}
HRES calc_join(Calc *, BSTR a, BSTR b, Variant separator, BSTR *text) {
    if (!text) return E_POINTER_;
    *text = nullptr;
    std::u16string s(a ? a : u"", bstr_len(a));
    if (missing(&separator)) s += u' ';
    else if (separator.vt == VT_BSTR) s.append(separator.bstrVal ? separator.bstrVal : u"", bstr_len(separator.bstrVal));
    else return DISP_E_TYPEMISMATCH_;
    s.append(b ? b : u"", bstr_len(b));
    *text = bstr_alloc(s.data(), (uint32_t)s.size());
    return *text ? S_OK_ : E_OUTOFMEMORY_;
}
HRES calc_divide(Calc *, int32_t a, int32_t b, int32_t *remainder, int32_t *quotient) {
    if (!remainder || !quotient) return E_POINTER_;
    if (b == 0) return DISP_E_DIVBYZERO_;
    *quotient = a / b;
    *remainder = a % b;
    return S_OK_;
}
HRES calc_get_value(Calc *self, double *value) {
    if (!value) return E_POINTER_;
    *value = self->value;
    return S_OK_;
}
// Tells each sink of the connection point, working from a copy so a sink may unadvise.
void calc_fire_changed(Calc *self) {
    std::vector<Unknown *> sinks;
    for (Unknown *s : *self->sinks)
        if (s) add_ref(s), sinks.push_back(s);
    for (Unknown *s : sinks) {
        Variant arg;
        memset(&arg, 0, sizeof arg);
        arg.vt = VT_R8;
        arg.dblVal = self->value;
        DispParams params = {&arg, nullptr, 1, 0};
        Guid null_iid{};
        reinterpret_cast<HRES (*)(Unknown *, int32_t, const Guid *, uint32_t, uint16_t, DispParams *, Variant *,
                                  ExcepInfo *, uint32_t *)>(s->vtable[6])(s, 1, &null_iid, 0, DISPATCH_METHOD,
                                                                         &params, nullptr, nullptr, nullptr);
        release(s);
    }
}
HRES calc_put_value(Calc *self, double value) {
    self->value = value;
    calc_fire_changed(self);
    return S_OK_;
}
HRES calc_get_other(Calc *self, Unknown **other) {
    if (!other) return E_POINTER_;
    *other = self->other;
    if (self->other) add_ref(self->other);
    return S_OK_;
}
HRES calc_putref_other(Calc *self, Unknown *other) {
    if (other) add_ref(other);
    if (self->other) release(self->other);
    self->other = other;
    calc_last_put = self;
    return S_OK_;
}
HRES calc_get_items(Calc *self, Items **items) {
    if (!items) return E_POINTER_;
    items_add_ref(self->items);
    *items = self->items;
    return S_OK_;
}
HRES calc_new_calc(Calc *, Calc **calc) {
    if (!calc) return E_POINTER_;
    *calc = calc_new();
    return *calc ? S_OK_ : E_OUTOFMEMORY_;
}
HRES calc_plain(Calc *, Unknown **plain) {
    if (!plain) return E_POINTER_;
    Plain *p = make<Plain>();
    if (!p) return E_OUTOFMEMORY_;
    p->vtable = PlainTable;
    p->count = 1;
    *plain = reinterpret_cast<Unknown *>(p);
    return S_OK_;
}

HRES calc_notimpl(Calc *) { return E_NOTIMPL_; }

// The dispatch members, each over its vtable method.
Calc *as_calc(Unknown *u) { return reinterpret_cast<Calc *>(u); }
HRES calc_m_add(Unknown *self, uint16_t, const Args &a, Variant *result, ExcepInfo *) {
    double x, y;
    if (HRES hr = arg_double(a, a.at(0), 0, &x)) return hr;
    if (HRES hr = arg_double(a, a.at(1), 1, &y)) return hr;
    result->vt = VT_R8;
    return calc_add(as_calc(self), x, y, &result->dblVal);
}
HRES calc_m_join(Unknown *self, uint16_t, const Args &a, Variant *result, ExcepInfo *) {
    BSTR x, y;
    if (HRES hr = arg_text(a, a.at(0), 0, &x)) return hr;
    if (HRES hr = arg_text(a, a.at(1), 1, &y)) return hr;
    Variant separator;
    memset(&separator, 0, sizeof separator);
    separator.vt = VT_ERROR;
    separator.scode = DISP_E_PARAMNOTFOUND_;
    if (a.count() > 2) separator = *a.at(2);
    if (!missing(&separator) && separator.vt != VT_BSTR) return a.mismatch(2);
    result->vt = VT_BSTR;
    return calc_join(as_calc(self), x, y, separator, &result->bstrVal);
}
// The remainder goes back through the third argument: a reference to a 32-bit integer or to a
// VARIANT.
HRES calc_m_divide(Unknown *self, uint16_t, const Args &a, Variant *result, ExcepInfo *info) {
    int32_t x, y, remainder;
    if (HRES hr = arg_long(a, a.at(0), 0, &x)) return hr;
    if (HRES hr = arg_long(a, a.at(1), 1, &y)) return hr;
    Variant *out = &a.params->rgvarg[a.params->cArgs - 3];
    if (out->vt != (VT_BYREF | VT_I4) && out->vt != (VT_BYREF | VT_VARIANT)) return a.mismatch(2);
    result->vt = VT_I4;
    HRES hr = calc_divide(as_calc(self), x, y, &remainder, &result->lVal);
    if (hr == DISP_E_DIVBYZERO_) {
        result->vt = VT_EMPTY;
        return fail_with(info, hr, u"Division by zero");
    }
    if (out->vt == (VT_BYREF | VT_I4)) {
        *static_cast<int32_t *>(out->byref) = remainder;
    } else {
        Variant *v = static_cast<Variant *>(out->byref);
        variant_clear(v);
        v->vt = VT_I4;
        v->lVal = remainder;
    }
    return hr;
}
HRES calc_m_value(Unknown *self, uint16_t kind, const Args &a, Variant *result, ExcepInfo *) {
    if (kind == DISPATCH_PROPERTYPUT) {
        double v;
        if (HRES hr = arg_double(a, a.put_value(), 0, &v)) return hr;
        return calc_put_value(as_calc(self), v);
    }
    result->vt = VT_R8;
    return calc_get_value(as_calc(self), &result->dblVal);
}
HRES calc_m_other(Unknown *self, uint16_t kind, const Args &a, Variant *result, ExcepInfo *) {
    if (kind == DISPATCH_PROPERTYPUTREF) {
        Variant *v = a.put_value();
        if (v->vt != VT_DISPATCH && v->vt != VT_EMPTY) return a.mismatch(0);
        return calc_putref_other(as_calc(self), v->vt == VT_DISPATCH ? v->punkVal : nullptr);
    }
    result->vt = VT_DISPATCH;
    return calc_get_other(as_calc(self), &result->punkVal);
}
HRES calc_m_items(Unknown *self, uint16_t, const Args &, Variant *result, ExcepInfo *) {
    result->vt = VT_DISPATCH;
    return calc_get_items(as_calc(self), reinterpret_cast<Items **>(&result->punkVal));
}
HRES calc_m_new(Unknown *self, uint16_t, const Args &, Variant *result, ExcepInfo *) {
    result->vt = VT_DISPATCH;
    return calc_new_calc(as_calc(self), reinterpret_cast<Calc **>(&result->punkVal));
}
HRES calc_m_plain(Unknown *self, uint16_t, const Args &, Variant *result, ExcepInfo *) {
    result->vt = VT_UNKNOWN;
    return calc_plain(as_calc(self), &result->punkVal);
}
// The value itself; of an array its number of elements.
// The number of elements of a SAFEARRAY (its published layout: dimensions, features, element
// size, locks, data, then per dimension its length and lower bound).
uint64_t array_elements(const Variant *v) {
    struct Bound {
        uint32_t count;
        int32_t lower;
    };
    struct Array {
        uint16_t dims, features;
        uint32_t element, locks;
        void *data;
        Bound bounds[1];
    };
    const Array *sa = static_cast<const Array *>(v->vt & VT_BYREF ? *static_cast<void **>(v->byref) : v->byref);
    uint64_t n = 1;
    for (uint16_t d = 0; sa && d < sa->dims; d++) n *= sa->bounds[d].count;
    return sa ? n : 0;
}
HRES calc_m_echo(Unknown *, uint16_t, const Args &a, Variant *result, ExcepInfo *) {
    if (!(a.at(0)->vt & VT_ARRAY)) return variant_copy(result, a.at(0));
    result->vt = VT_I4;
    result->lVal = (int32_t)array_elements(a.at(0));
    return S_OK_;
}
HRES calc_m_pair(Unknown *, uint16_t, const Args &a, Variant *result, ExcepInfo *) {
    return variant_copy(result, a.at(1));
}
// value × Count + Offset; Count 1 and Offset 0 when left out.
HRES calc_m_scale(Unknown *, uint16_t, const Args &a, Variant *result, ExcepInfo *) {
    double value, count = 1, offset = 0;
    if (HRES hr = arg_double(a, a.at(0), 0, &value)) return hr;
    if (a.count() > 1 && !missing(a.at(1)))
        if (HRES hr = arg_double(a, a.at(1), 1, &count)) return hr;
    if (a.count() > 2 && !missing(a.at(2)))
        if (HRES hr = arg_double(a, a.at(2), 2, &offset)) return hr;
    result->vt = VT_R8;
    result->dblVal = value * count + offset;
    return S_OK_;
}
// Nothing to return, but the floating-point flags of an invalid operation, a division by zero
// and an overflow left raised.
HRES calc_m_nothing(Unknown *, uint16_t, const Args &, Variant *, ExcepInfo *) {
    feraiseexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
    return S_OK_;
}
// 42 through the one argument: a reference to a 32-bit integer or to a VARIANT.
HRES calc_m_answer(Unknown *, uint16_t, const Args &a, Variant *, ExcepInfo *) {
    Variant *out = &a.params->rgvarg[a.params->cArgs - 1];
    if (out->vt == (VT_BYREF | VT_I4)) {
        *static_cast<int32_t *>(out->byref) = 42;
        return S_OK_;
    }
    if (out->vt != (VT_BYREF | VT_VARIANT)) return a.mismatch(0);
    Variant *v = static_cast<Variant *>(out->byref);
    variant_clear(v);
    v->vt = VT_I4;
    v->lVal = 42;
    return S_OK_;
}
// An array put is kept as its number of elements.
Variant prop_value;
HRES calc_m_prop(Unknown *, uint16_t kind, const Args &a, Variant *result, ExcepInfo *) {
    if (kind == DISPATCH_PROPERTYPUT) {
        variant_clear(&prop_value);
        if (a.put_value()->vt & VT_ARRAY) {
            prop_value.vt = VT_I4;
            prop_value.lVal = (int32_t)array_elements(a.put_value());
            return S_OK_;
        }
        return variant_copy(&prop_value, a.put_value());
    }
    return variant_copy(result, &prop_value);
}
// Item i reads what was put there, else 10 × i.
std::map<int32_t, Variant> *item_values;
HRES calc_m_item(Unknown *, uint16_t kind, const Args &a, Variant *result, ExcepInfo *) {
    int32_t index;
    if (HRES hr = arg_long(a, a.at(0), 0, &index)) return hr;
    if (!item_values) item_values = new std::map<int32_t, Variant>;
    auto found = item_values->find(index);
    if (kind == DISPATCH_PROPERTYPUT) {
        if (found != item_values->end()) variant_clear(&found->second);
        Variant copy;
        if (HRES hr = variant_copy(&copy, a.put_value())) return hr;
        (*item_values)[index] = copy;
        return S_OK_;
    }
    if (found != item_values->end()) return variant_copy(result, &found->second);
    result->vt = VT_I4;
    result->lVal = 10 * index;
    return S_OK_;
}
// What the call before LastCall was given: "<kind> <cArgs> <cNamedArgs>:" then each argument's
// VARTYPE in hexadecimal from the first (a named one followed by "=" and its DISPID).
std::u16string *last_call;
void record_call(uint16_t kind, const DispParams *params) {
    if (!last_call) last_call = new std::u16string;
    std::string s;
    const DispParams none = {nullptr, nullptr, 0, 0};
    if (!params) params = &none;
    s = std::to_string(kind) + " " + std::to_string(params->cArgs) + " " + std::to_string(params->cNamedArgs) + ":";
    for (uint32_t k = params->cArgs; k-- > 0;) {
        char buf[32];
        snprintf(buf, sizeof buf, " %x", params->rgvarg[k].vt);
        s += buf;
        if (k < params->cNamedArgs) s += "=" + std::to_string(params->rgdispidNamedArgs[k]);
    }
    last_call->assign(s.begin(), s.end());
}
HRES calc_m_last_call(Unknown *, uint16_t, const Args &, Variant *result, ExcepInfo *) {
    const std::u16string text = last_call ? *last_call : std::u16string();
    result->vt = VT_BSTR;
    result->bstrVal = bstr_alloc(text.data(), (uint32_t)text.size());
    return result->bstrVal ? S_OK_ : E_OUTOFMEMORY_;
}
HRES calc_m_fail(Unknown *, uint16_t, const Args &a, Variant *, ExcepInfo *info) {
    BSTR text = nullptr;
    if (HRES hr = arg_text(a, a.at(0), 0, &text)) return hr;
    std::u16string s(text ? text : u"", bstr_len(text));
    return fail_with(info, (HRES)0x80004005, s.c_str());
}
const Member CalcMembers[] = {
    {1, u"Add", DISPATCH_METHOD, calc_m_add, 2, 0},
    {2, u"Join", DISPATCH_METHOD, calc_m_join, 3, 1},
    {3, u"Divide", DISPATCH_METHOD, calc_m_divide, 3, 0},
    {4, u"Value", DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT, calc_m_value, 0, 0},
    {5, u"Other", DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUTREF, calc_m_other, 0, 0},
    {6, u"Items", DISPATCH_PROPERTYGET, calc_m_items, 0, 0},
    {7, u"NewCalc", DISPATCH_METHOD, calc_m_new, 0, 0},
    {8, u"Plain", DISPATCH_METHOD, calc_m_plain, 0, 0},
    {9, u"Echo", DISPATCH_METHOD, calc_m_echo, 1, 0},
    {10, u"Pair", DISPATCH_METHOD, calc_m_pair, 2, 0},
    {11, u"Scale", DISPATCH_METHOD, calc_m_scale, 3, 2, true},
    {12, u"Nothing", DISPATCH_METHOD, calc_m_nothing, 0, 0},
    {13, u"Answer", DISPATCH_METHOD, calc_m_answer, 1, 0},
    {14, u"Prop", DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT, calc_m_prop, 0, 0},
    {15, u"Item", DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT, calc_m_item, 1, 0},
    {17, u"LastCall", DISPATCH_METHOD, calc_m_last_call, 0, 0},
    {18, u"Fail", DISPATCH_METHOD, calc_m_fail, 1, 0},
};
const int CALC_MEMBERS = sizeof CalcMembers / sizeof CalcMembers[0];
HRES calc_ids(Calc *, const Guid *, char16_t **names, uint32_t count, uint32_t, int32_t *ids) {
    return dispatch_ids(CalcMembers, CALC_MEMBERS, names, count, ids);
}
// The type of the value a calculator gives as its default value (DISPID 0): none while 0.
uint16_t default_vartype;
HRES calc_invoke(Calc *self, int32_t id, const Guid *, uint32_t, uint16_t kind, DispParams *params,
                 Variant *result, ExcepInfo *info, uint32_t *arg_error) {
    if (id == 0 && default_vartype && result && (kind & DISPATCH_PROPERTYGET)) {
        memset(result, 0, sizeof *result);
        result->vt = default_vartype;
        return S_OK_;
    }
    if (id != 17) record_call(kind, params);
    return dispatch_invoke(reinterpret_cast<Unknown *>(self), CalcMembers, CALC_MEMBERS, id, kind, params,
                           result, info, arg_error);
}
void *const CalcTable[] = {
    (void *)calc_query,     (void *)calc_add_ref,      (void *)calc_release,    (void *)type_info_count,
    (void *)calc_type_info, (void *)calc_ids,          (void *)calc_invoke,     (void *)calc_add,
    (void *)calc_join,      (void *)calc_divide,       (void *)calc_get_value,  (void *)calc_put_value,
    (void *)calc_get_other, (void *)calc_putref_other, (void *)calc_get_items, (void *)calc_new_calc,
    (void *)calc_plain,
    // Echo to Fail are reached through Invoke only.
    (void *)calc_notimpl, (void *)calc_notimpl, (void *)calc_notimpl, (void *)calc_notimpl, (void *)calc_notimpl,
    (void *)calc_notimpl, (void *)calc_notimpl, (void *)calc_notimpl, (void *)calc_notimpl, (void *)calc_notimpl,
    (void *)calc_notimpl};

HRES container_query(CalcContainer *self, const Guid *iid, void **out) { return calc_query(calc_of(self), iid, out); }
uint32_t container_add_ref(CalcContainer *self) { return calc_add_ref(calc_of(self)); }
uint32_t container_release(CalcContainer *self) { return calc_release(calc_of(self)); }
// The enumerator of an object's connection points: the one of its events. Shared by the
// calculator and the dial; it holds the object (through its IUnknown) and hands out its point.
struct PointEnum {
    void *const *vtable;
    uint32_t count;
    Unknown *owner;  // counted
    void *point;     // a part of the owner
    uint32_t at;
};
extern void *const PointEnumTable[];
PointEnum *point_enum_new(Unknown *owner, void *point, uint32_t at) {
    PointEnum *e = make<PointEnum>();
    if (!e) return nullptr;
    *e = PointEnum{PointEnumTable, 1, owner, point, at};
    add_ref(owner);
    return e;
}
HRES point_enum_query(PointEnum *self, const Guid *iid, void **out) {
    if (!out) return E_POINTER_;
    *out = nullptr;
    if (!same(iid, IID_Unknown) && !same(iid, IID_EnumConnectionPoints)) return E_NOINTERFACE_;
    return answer(self, &self->count, out);
}
uint32_t point_enum_add_ref(PointEnum *self) { return ++self->count; }
uint32_t point_enum_release(PointEnum *self) {
    uint32_t left = --self->count;
    if (left) return left;
    release(self->owner);
    unmake(self);
    return 0;
}
HRES point_enum_next(PointEnum *self, uint32_t n, void **out, uint32_t *fetched) {
    uint32_t got = 0;
    for (; got < n && self->at < 1; got++, self->at++) {
        add_ref(self->owner);
        out[got] = self->point;
    }
    if (fetched) *fetched = got;
    return got == n ? S_OK_ : S_FALSE_;
}
HRES point_enum_skip(PointEnum *self, uint32_t n) {
    self->at += n;
    return self->at <= 1 ? S_OK_ : S_FALSE_;
}
HRES point_enum_reset(PointEnum *self) {
    self->at = 0;
    return S_OK_;
}
HRES point_enum_clone(PointEnum *self, PointEnum **out) {
    if (!out) return E_POINTER_;
    *out = point_enum_new(self->owner, self->point, self->at);
    return *out ? S_OK_ : E_OUTOFMEMORY_;
}
void *const PointEnumTable[] = {(void *)point_enum_query, (void *)point_enum_add_ref, (void *)point_enum_release,
                                (void *)point_enum_next,  (void *)point_enum_skip,    (void *)point_enum_reset,
                                (void *)point_enum_clone};

HRES container_enum(CalcContainer *self, void **out) {
    if (!out) return E_POINTER_;
    Calc *c = calc_of(self);
    *out = point_enum_new(reinterpret_cast<Unknown *>(c), &c->point, 0);
    return *out ? S_OK_ : E_OUTOFMEMORY_;
}
HRES container_find(CalcContainer *self, const Guid *iid, void **out) {
    if (!out) return E_POINTER_;
    *out = nullptr;
    if (!same(iid, DIID_TestCalcEvents)) return CONNECT_E_NOCONNECTION_;
    Calc *c = calc_of(self);
    return answer(&c->point, &c->count, out);
}
void *const ContainerTable[] = {(void *)container_query, (void *)container_add_ref, (void *)container_release,
                                (void *)container_enum, (void *)container_find};

HRES point_query(CalcPoint *self, const Guid *iid, void **out) {
    if (!out) return E_POINTER_;
    *out = nullptr;
    if (!same(iid, IID_Unknown) && !same(iid, IID_ConnectionPoint)) return E_NOINTERFACE_;
    return answer(self, &calc_of(self)->count, out);
}
uint32_t point_add_ref(CalcPoint *self) { return calc_add_ref(calc_of(self)); }
uint32_t point_release(CalcPoint *self) { return calc_release(calc_of(self)); }
HRES point_interface(CalcPoint *, Guid *iid) {
    if (!iid) return E_POINTER_;
    *iid = DIID_TestCalcEvents;
    return S_OK_;
}
HRES point_container(CalcPoint *self, void **out) {
    if (!out) return E_POINTER_;
    Calc *c = calc_of(self);
    return answer(&c->container, &c->count, out);
}
// A sink is held through the event interface, or else its IDispatch; cookies count from 1.
HRES point_advise(CalcPoint *self, Unknown *sink, uint32_t *cookie) {
    if (!sink || !cookie) return E_POINTER_;
    *cookie = 0;
    void *held = nullptr;
    if (query(sink, &DIID_TestCalcEvents, &held) != S_OK_ && query(sink, &IID_Dispatch, &held) != S_OK_)
        return CONNECT_E_CANNOTCONNECT_;
    std::vector<Unknown *> &sinks = *calc_of(self)->sinks;
    sinks.push_back(static_cast<Unknown *>(held));
    *cookie = (uint32_t)sinks.size();
    return S_OK_;
}
HRES point_unadvise(CalcPoint *self, uint32_t cookie) {
    std::vector<Unknown *> &sinks = *calc_of(self)->sinks;
    if (cookie == 0 || cookie > sinks.size() || !sinks[cookie - 1]) return CONNECT_E_NOCONNECTION_;
    Unknown *s = sinks[cookie - 1];
    sinks[cookie - 1] = nullptr;
    release(s);
    return S_OK_;
}
HRES point_enum(CalcPoint *, void **out) {
    if (out) *out = nullptr;
    return E_NOTIMPL_;
}
void *const PointTable[] = {(void *)point_query,     (void *)point_add_ref, (void *)point_release,
                            (void *)point_interface, (void *)point_container, (void *)point_advise,
                            (void *)point_unadvise,  (void *)point_enum};

Calc *calc_new() {
    Calc *c = make<Calc>();
    if (!c) return nullptr;
    c->items = items_new();
    if (!c->items) {
        unmake(c);
        return nullptr;
    }
    c->vtable = CalcTable;
    c->container.vtable = ContainerTable;
    c->point.vtable = PointTable;
    c->count = 1;
    c->sinks = new std::vector<Unknown *>;
    return c;
}

// ---- Quorva.TestDial: a control a container hosts in place ----
//
// Its IDispatch is ITestDial of testcalc.tlb (Value, Item with two indices, the read-only Fixed,
// Label, the method Spin); beside it IOleObject, IOleInPlaceObject, IViewObject2,
// IPersistStreamInit, IConnectionPointContainer (the point of its events _ITestDialEvents, which
// it fires when a test asks, comtest_dial_fire), IProvideClassInfo, IOleControl and,
// once in place, IOleInPlaceActiveObject, which it announces to the site. Every call a container
// makes is written to the log (comtest_dial_log), one line a call. Which interfaces it offers,
// its misc-status bits and the verbs that fail are set per test (comtest_dial_setup). Its
// in-place window is made through the window routines a test gives (comtest_dial_set_windows);
// without them, loaded by the program, it makes a window of its own class through the window
// interface the program exports, as a control does with the platform's; elsewhere (a test
// program exporting none) it stays windowless. comtest_dial_press presses a key in that window.

#define OLE_IID(d1) {d1, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}}
const Guid IID_OleObject = OLE_IID(0x00000112), IID_OleInPlaceObject = OLE_IID(0x00000113),
           IID_OleInPlaceActiveObject = OLE_IID(0x00000117), IID_OleInPlaceSite = OLE_IID(0x00000119),
           IID_ViewObject = OLE_IID(0x0000010D), IID_ViewObject2 = OLE_IID(0x00000127),
           IID_OleControlSite_ = {0xB196B289, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}},
           IID_PersistStreamInit = {0x7FD52380, 0x4E07, 0x101B, {0xAE, 0x2D, 0x08, 0x00, 0x2B, 0x2E, 0xC7, 0x13}},
           IID_ProvideClassInfo = {0xB196B283, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}},
           IID_OleControl = {0xB196B288, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
#undef OLE_IID
#define DIAL_GUID(last) {0x6A1F3C52, 0x8D0B, 0x4E7A, {0x9C, 0x15, 0x2B, 0x7D, 0x40, 0xE9, 0xA3, last}}
const Guid CLSID_TestDial = DIAL_GUID(0x21), IID_TestDial = DIAL_GUID(0x22), DIID_TestDialEvents = DIAL_GUID(0x23);
const HRES E_FAIL_ = (HRES)0x80004005;
#undef DIAL_GUID

// The interfaces a dial may be asked to leave out (comtest_dial_setup's mask).
enum : uint32_t {
    DIAL_DISPATCH = 1, DIAL_OLEOBJECT = 2, DIAL_INPLACE = 4, DIAL_VIEW = 8, DIAL_PERSIST = 16,
    DIAL_POINTS = 32, DIAL_CLASSINFO = 64, DIAL_CONTROL = 128, DIAL_ALL = 255
};
struct DialSetup {
    uint32_t offered = DIAL_ALL, misc = 0;
    int32_t failing_verb = 1;  // no verb 1 is ever asked for
    HRES create_answer = S_OK_;
    int32_t handled_key = 0x44;  // TranslateAccelerator takes 'D' itself
};
DialSetup dial_setup;
std::string *dial_log_text;
struct DialWindows {
    uint64_t (*make)(uint64_t parent, int32_t x, int32_t y, int32_t w, int32_t h);
    void (*destroy)(uint64_t window);
    void (*move)(uint64_t window, int32_t x, int32_t y, int32_t w, int32_t h);
};
DialWindows dial_windows;
uint64_t dial_shared_window;  // the window the next dials borrow (comtest_dial_share_window)

// The program's window interface, bound when the library is loaded (null where none is exported).
typedef int64_t (*DialWndProc)(uint32_t, uint32_t, uint64_t, int64_t);
extern "C" {
__attribute__((weak)) uint32_t qwin_register_class(const char16_t *name, DialWndProc proc);
__attribute__((weak)) uint32_t qwin_create_window(uint32_t ex_style, const char16_t *class_name, const char16_t *text,
                                                  uint32_t style, int32_t x, int32_t y, int32_t width, int32_t height,
                                                  uint32_t parent, uint64_t id);
__attribute__((weak)) int32_t qwin_destroy_window(uint32_t h);
__attribute__((weak)) int32_t qwin_move_window(uint32_t h, int32_t x, int32_t y, int32_t width, int32_t height);
__attribute__((weak)) int64_t qwin_def_window_proc(uint32_t h, uint32_t msg, uint64_t wp, int64_t lp);
__attribute__((weak)) int32_t qwin_press_key(uint32_t h, int32_t vk);
}
const uint32_t DIAL_WM_KEYDOWN = 0x100, DIAL_WM_SYSKEYDOWN = 0x104;
void dial_log(const std::string &word);

// The dial's own window: it logs the keys it is sent ("WndKey(65)").
int64_t dial_window_proc(uint32_t h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == DIAL_WM_KEYDOWN) dial_log("WndKey(" + std::to_string((int)wp) + ")");
    return qwin_def_window_proc(h, msg, wp, lp);
}
uint64_t dial_window_make(uint64_t parent, int32_t x, int32_t y, int32_t w, int32_t h) {
    if (dial_windows.make) return dial_windows.make(parent, x, y, w, h);
    if (!qwin_create_window || !qwin_register_class || !qwin_def_window_proc) return 0;
    static const char16_t class_name[] = u"QuorvaTestDial";
    qwin_register_class(class_name, dial_window_proc);  // 0 when it is registered already
    const uint32_t WS_CHILD = 0x40000000u, WS_VISIBLE = 0x10000000u;
    return qwin_create_window(0, class_name, u"", WS_CHILD | WS_VISIBLE, x, y, w, h, (uint32_t)parent, 0);
}
void dial_window_destroy(uint64_t window) {
    if (dial_windows.destroy) dial_windows.destroy(window);
    else if (qwin_destroy_window) qwin_destroy_window((uint32_t)window);
}
void dial_window_move(uint64_t window, int32_t x, int32_t y, int32_t w, int32_t h) {
    if (dial_windows.move) dial_windows.move(window, x, y, w, h);
    else if (qwin_move_window) qwin_move_window((uint32_t)window, x, y, w, h);
}

void dial_log(const std::string &word) {
    if (!dial_log_text) dial_log_text = new std::string;
    if (!dial_log_text->empty()) *dial_log_text += '\n';
    *dial_log_text += word;
}

struct Rect32 {
    int32_t left, top, right, bottom;
};
struct Part {  // one interface inside the dial
    void *const *vtable;
};
struct Dial {
    void *const *vtable;  // IDispatch
    Part ole, inplace, view, persist, points, classinfo, control, active, point;
    uint32_t count;
    double value;
    std::map<std::string, double> *items;  // Item's values by "row,column"
    std::u16string *label;
    Unknown *site;    // the client site (counted)
    Unknown *frame;   // the frame GetWindowContext gave (counted)
    Unknown *advise;  // the view's advise sink (counted)
    uint64_t window;
    bool borrowed;  // the window is another dial's (comtest_dial_share_window): never destroyed here
    Unknown *sink;  // the events' sink advised on the point (counted)
};
Dial *dial_of(Part *p, size_t at) { return reinterpret_cast<Dial *>(reinterpret_cast<char *>(p) - at); }
#define DIAL_OF(p, member) dial_of(reinterpret_cast<Part *>(p), offsetof(Dial, member))

HRES dial_query(Dial *self, const Guid *iid, void **out) {
    if (!out) return E_POINTER_;
    *out = nullptr;
    const uint32_t o = dial_setup.offered;
    Part *p = nullptr;
    if (same(iid, IID_Unknown)) return answer(self, &self->count, out);
    if (same(iid, IID_Dispatch) && (o & DIAL_DISPATCH)) return answer(self, &self->count, out);
    if (same(iid, IID_OleObject) && (o & DIAL_OLEOBJECT)) p = &self->ole;
    if (same(iid, IID_OleInPlaceObject) && (o & DIAL_INPLACE)) p = &self->inplace;
    if ((same(iid, IID_ViewObject2) || same(iid, IID_ViewObject)) && (o & DIAL_VIEW)) p = &self->view;
    if (same(iid, IID_PersistStreamInit) && (o & DIAL_PERSIST)) p = &self->persist;
    if (same(iid, IID_ConnectionPointContainer) && (o & DIAL_POINTS)) p = &self->points;
    if (same(iid, IID_ProvideClassInfo) && (o & DIAL_CLASSINFO)) p = &self->classinfo;
    if (same(iid, IID_OleControl) && (o & DIAL_CONTROL)) p = &self->control;
    if (same(iid, IID_OleInPlaceActiveObject) && self->window) p = &self->active;
    if (!p) return E_NOINTERFACE_;
    return answer(p, &self->count, out);
}
extern Dial *dial_last;
uint32_t dial_add_ref(Dial *self) { return ++self->count; }
uint32_t dial_release(Dial *self) {
    uint32_t left = --self->count;
    if (left) return left;
    dial_log("Free");
    if (dial_last == self) dial_last = nullptr;
    if (self->site) release(self->site);
    if (self->frame) release(self->frame);
    if (self->advise) release(self->advise);
    if (self->sink) release(self->sink);
    if (self->window && !self->borrowed) dial_window_destroy(self->window);
    delete self->items;
    delete self->label;
    unmake(self);
    return 0;
}
// The shared IUnknown of the parts, through the dial.
template <size_t At>
HRES part_query(Part *p, const Guid *iid, void **out) { return dial_query(dial_of(p, At), iid, out); }
template <size_t At>
uint32_t part_add_ref(Part *p) { return dial_add_ref(dial_of(p, At)); }
template <size_t At>
uint32_t part_release(Part *p) { return dial_release(dial_of(p, At)); }
#define PART_UNKNOWN(member) (void *)part_query<offsetof(Dial, member)>, (void *)part_add_ref<offsetof(Dial, member)>, \
                             (void *)part_release<offsetof(Dial, member)>

HRES dial_notimpl() { return E_NOTIMPL_; }
HRES dial_ok() { return S_OK_; }

// Calls through the container's interfaces, by slot.
template <class... A>
HRES call(Unknown *o, int slot, A... args) {
    return reinterpret_cast<HRES (*)(Unknown *, A...)>(o->vtable[slot])(o, args...);
}

// An ambient property read through the client site's IDispatch: the value, or the failure.
std::string dial_ambient(Dial *d, int32_t dispid) {
    void *disp = nullptr;
    if (!d->site || query(d->site, &IID_Dispatch, &disp) != S_OK_) return "none";
    static const Guid null_iid{};
    Variant v;
    memset(&v, 0, sizeof v);
    DispParams none = {nullptr, nullptr, 0, 0};
    HRES hr = call(static_cast<Unknown *>(disp), 6, dispid, &null_iid, 0u, DISPATCH_PROPERTYGET, &none, &v,
                   (ExcepInfo *)nullptr, (uint32_t *)nullptr);
    release(static_cast<Unknown *>(disp));
    char buf[40];
    if (hr != S_OK_) snprintf(buf, sizeof buf, "%08x", (unsigned)hr);
    else snprintf(buf, sizeof buf, "%d", v.vt == VT_BOOL ? v.boolVal : v.lVal);
    variant_clear(&v);
    return buf;
}

// In-place activation as a control does it: ask the site, read the window and its context,
// make the window in the parent, announce the active object.
HRES dial_activate(Dial *d) {
    if (d->window) return S_OK_;
    void *ip = nullptr;
    if (!d->site || query(d->site, &IID_OleInPlaceSite, &ip) != S_OK_) return E_NOINTERFACE_;
    Unknown *site = static_cast<Unknown *>(ip);
    HRES hr = call(site, 5);  // CanInPlaceActivate
    if (hr == S_OK_) hr = call(site, 6);  // OnInPlaceActivate
    uint64_t parent = 0;
    if (hr == S_OK_) hr = call(site, 3, &parent);  // GetWindow
    Unknown *frame = nullptr, *doc = nullptr;
    Rect32 pos{}, clip{};
    struct {
        uint32_t cb;
        int32_t mdi;
        uint64_t frame, accel;
        uint32_t entries;
    } info{};
    info.cb = sizeof info;
    if (hr == S_OK_) hr = call(site, 8, &frame, &doc, &pos, &clip, &info);  // GetWindowContext
    if (hr == S_OK_) {
        char buf[96];
        snprintf(buf, sizeof buf, "Context(%u,%s,%s,%s)", info.cb, frame ? "frame" : "-", doc ? "doc" : "-",
                 memcmp(&pos, &clip, sizeof pos) == 0 ? "same" : "apart");
        dial_log(buf);
        if (doc) release(doc);
        d->frame = frame;
        d->borrowed = dial_shared_window != 0;
        d->window = d->borrowed ? dial_shared_window
                                : dial_window_make(parent, pos.left, pos.top, pos.right - pos.left, pos.bottom - pos.top);
        if (d->window && frame) call(frame, 8, static_cast<void *>(&d->active), (const char16_t *)nullptr);  // SetActiveObject
    }
    release(site);
    return hr;
}

// IDispatch: Value, Item[row;column] (the values put, 0 for the others), Fixed (read only),
// Label and the method Spin; every put is logged.
std::string dial_text(const char16_t *s, uint32_t n) {
    std::string o;
    for (uint32_t i = 0; i < n; i++) o += s[i] < 0x80 ? (char)s[i] : '?';
    return o;
}
HRES dial_m_value(Unknown *self, uint16_t kind, const Args &a, Variant *result, ExcepInfo *) {
    Dial *d = reinterpret_cast<Dial *>(self);
    if (kind == DISPATCH_PROPERTYPUT) {
        HRES hr = arg_double(a, a.put_value(), 0, &d->value);
        if (hr == S_OK_) dial_log("put Value=" + std::to_string((long long)d->value));
        return hr;
    }
    result->vt = VT_R8;
    result->dblVal = d->value;
    return S_OK_;
}
HRES dial_m_item(Unknown *self, uint16_t kind, const Args &a, Variant *result, ExcepInfo *) {
    Dial *d = reinterpret_cast<Dial *>(self);
    int32_t row = 0;
    BSTR column = nullptr;
    if (arg_long(a, a.at(0), 0, &row) != S_OK_ || arg_text(a, a.at(1), 1, &column) != S_OK_) return DISP_E_TYPEMISMATCH_;
    std::string key = std::to_string(row) + "," + dial_text(column, bstr_len(column));
    if (kind == DISPATCH_PROPERTYPUT) {
        double v = 0;
        if (arg_double(a, a.put_value(), 2, &v) != S_OK_) return DISP_E_TYPEMISMATCH_;
        (*d->items)[key] = v;
        dial_log("put Item(" + key + ")=" + std::to_string((long long)v));
        return S_OK_;
    }
    auto at = d->items->find(key);
    result->vt = VT_R8;
    result->dblVal = at == d->items->end() ? 0 : at->second;
    return S_OK_;
}
HRES dial_m_fixed(Unknown *, uint16_t, const Args &, Variant *result, ExcepInfo *) {
    result->vt = VT_I4;
    result->lVal = 42;
    return S_OK_;
}
HRES dial_m_label(Unknown *self, uint16_t kind, const Args &a, Variant *result, ExcepInfo *) {
    Dial *d = reinterpret_cast<Dial *>(self);
    if (kind == DISPATCH_PROPERTYPUT) {
        BSTR text = nullptr;
        if (arg_text(a, a.put_value(), 0, &text) != S_OK_) return DISP_E_TYPEMISMATCH_;
        *d->label = std::u16string(text ? text : u"", bstr_len(text));
        dial_log("put Label=" + dial_text(d->label->data(), (uint32_t)d->label->size()));
        return S_OK_;
    }
    result->vt = VT_BSTR;
    result->bstrVal = bstr_of(d->label->c_str());
    return S_OK_;
}
HRES dial_m_spin(Unknown *, uint16_t, const Args &a, Variant *result, ExcepInfo *) {
    int32_t turns = 0;
    if (HRES hr = arg_long(a, a.at(0), 0, &turns)) return hr;
    result->vt = VT_I4;
    result->lVal = turns * 360;
    return S_OK_;
}
const Member DialMembers[] = {
    {1, u"Value", DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT, dial_m_value, 0, 0},
    {2, u"Item", DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT, dial_m_item, 2, 0},
    {3, u"Fixed", DISPATCH_PROPERTYGET, dial_m_fixed, 0, 0},
    {4, u"Label", DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT, dial_m_label, 0, 0},
    {5, u"Spin", DISPATCH_METHOD, dial_m_spin, 1, 0},
};
const int DIAL_MEMBERS = sizeof DialMembers / sizeof DialMembers[0];
HRES dial_ids(Dial *, const Guid *, char16_t **names, uint32_t count, uint32_t, int32_t *ids) {
    return dispatch_ids(DialMembers, DIAL_MEMBERS, names, count, ids);
}
HRES dial_type_info(void *, uint32_t index, uint32_t, void **out) { return type_info_of(IID_TestDial, index, out); }
HRES dial_invoke(Dial *self, int32_t id, const Guid *, uint32_t, uint16_t kind, DispParams *params, Variant *result,
                 ExcepInfo *info, uint32_t *arg_error) {
    return dispatch_invoke(reinterpret_cast<Unknown *>(self), DialMembers, DIAL_MEMBERS, id, kind, params, result, info,
                           arg_error);
}
void *const DialTable[] = {(void *)dial_query,     (void *)dial_add_ref, (void *)dial_release, (void *)type_info_count,
                           (void *)dial_type_info, (void *)dial_ids,     (void *)dial_invoke};

// IOleObject.
HRES ole_set_client_site(Part *p, Unknown *site) {
    Dial *d = DIAL_OF(p, ole);
    dial_log(site ? "SetClientSite" : "SetClientSite(0)");
    if (site) add_ref(site);
    if (d->site) release(d->site);
    d->site = site;
    return S_OK_;
}
HRES ole_get_client_site(Part *p, Unknown **out) {
    Dial *d = DIAL_OF(p, ole);
    *out = d->site;
    if (d->site) add_ref(d->site);
    return S_OK_;
}
std::string dial_narrow(const char16_t *s) {
    std::string out;
    for (; s && *s; s++) out += *s < 128 ? (char)*s : '?';
    return out;
}
HRES ole_set_host_names(Part *, const char16_t *app, const char16_t *doc) {
    dial_log("SetHostNames(" + dial_narrow(app) + "," + dial_narrow(doc) + ")");
    return S_OK_;
}
HRES ole_close(Part *p, uint32_t how) {
    Dial *d = DIAL_OF(p, ole);
    dial_log(how == 1 ? "Close(nosave)" : "Close");
    if (d->frame) release(d->frame);
    d->frame = nullptr;
    return S_OK_;
}
HRES ole_do_verb(Part *p, int32_t verb, void *, Unknown *site, int32_t, uint64_t parent, const Rect32 *) {
    Dial *d = DIAL_OF(p, ole);
    char buf[48];
    snprintf(buf, sizeof buf, "DoVerb(%d,%s,%s)", verb, site && site == d->site ? "site" : site ? "other" : "-",
             parent ? "parent" : "-");
    dial_log(buf);
    if (verb == dial_setup.failing_verb) return (HRES)0x80040000 | 0x142;  // OLEOBJ_E_INVALIDVERB-like
    if (verb == -1) dial_log("usermode=" + dial_ambient(d, -709));
    return verb == -5 ? dial_activate(d) : S_OK_;
}
HRES ole_set_extent(Part *, uint32_t aspect, const int32_t *size) {
    char buf[48];
    snprintf(buf, sizeof buf, "SetExtent(%u,%d,%d)", aspect, size[0], size[1]);
    dial_log(buf);
    return S_OK_;
}
HRES ole_misc_status(Part *, uint32_t, uint32_t *bits) {
    *bits = dial_setup.misc;
    return S_OK_;
}
HRES ole_user_class(Part *, Guid *out) {
    *out = CLSID_TestDial;
    return S_OK_;
}
void *const DialOleTable[] = {PART_UNKNOWN(ole),
                              (void *)ole_set_client_site, (void *)ole_get_client_site, (void *)ole_set_host_names,
                              (void *)ole_close,           (void *)dial_notimpl,        (void *)dial_notimpl,
                              (void *)dial_notimpl,        (void *)dial_notimpl,        (void *)ole_do_verb,
                              (void *)dial_notimpl,        (void *)dial_ok,             (void *)dial_ok,
                              (void *)ole_user_class,      (void *)dial_notimpl,        (void *)ole_set_extent,
                              (void *)dial_notimpl,        (void *)dial_notimpl,        (void *)dial_notimpl,
                              (void *)dial_notimpl,        (void *)ole_misc_status,     (void *)dial_notimpl};

// IOleInPlaceObject.
HRES inplace_window(Part *p, uint64_t *out) {
    Dial *d = DIAL_OF(p, inplace);
    *out = d->window;
    return d->window ? S_OK_ : E_FAIL_;
}
HRES inplace_deactivate(Part *p) {
    Dial *d = DIAL_OF(p, inplace);
    dial_log("InPlaceDeactivate");
    if (d->window && !d->borrowed) dial_window_destroy(d->window);
    d->window = 0;
    return S_OK_;
}
HRES inplace_ui_deactivate(Part *) {
    dial_log("UIDeactivate");
    return S_OK_;
}
HRES inplace_rects(Part *p, const Rect32 *pos, const Rect32 *) {
    Dial *d = DIAL_OF(p, inplace);
    char buf[64];
    snprintf(buf, sizeof buf, "SetObjectRects(%d,%d,%d,%d)", pos->left, pos->top, pos->right, pos->bottom);
    dial_log(buf);
    if (d->window && !d->borrowed) dial_window_move(d->window, pos->left, pos->top, pos->right - pos->left, pos->bottom - pos->top);
    return S_OK_;
}
void *const DialInPlaceTable[] = {PART_UNKNOWN(inplace),        (void *)inplace_window, (void *)dial_notimpl,
                                  (void *)inplace_deactivate,   (void *)inplace_ui_deactivate,
                                  (void *)inplace_rects,        (void *)dial_notimpl};

// IOleInPlaceActiveObject: the container offers it the messages of its window; of them a key
// going down is looked at, and one the dial does not take goes to the control site.
HRES active_window(Part *p, uint64_t *out) {
    *out = DIAL_OF(p, active)->window;
    return S_OK_;
}
struct KeyMsg {  // the platform's message record: its windows are 32-bit handles
    uint32_t hwnd;
    uint32_t message;
    uint64_t wparam;
    int64_t lparam;
};
HRES active_translate(Part *p, const KeyMsg *msg) {
    Dial *d = DIAL_OF(p, active);
    if (msg->message != DIAL_WM_KEYDOWN && msg->message != DIAL_WM_SYSKEYDOWN) return S_FALSE_;
    char buf[32];
    snprintf(buf, sizeof buf, "Key(%d)", (int)msg->wparam);
    dial_log(buf);
    if ((int32_t)msg->wparam == dial_setup.handled_key) return S_OK_;
    void *cs = nullptr;
    if (!d->site || query(d->site, &IID_OleControlSite_, &cs) != S_OK_) return S_FALSE_;
    HRES hr = call(static_cast<Unknown *>(cs), 7, msg, 0u);  // TranslateAccelerator
    release(static_cast<Unknown *>(cs));
    return hr;
}
void *const DialActiveTable[] = {PART_UNKNOWN(active), (void *)active_window,  (void *)dial_notimpl,
                                 (void *)active_translate, (void *)dial_ok,     (void *)dial_ok,
                                 (void *)dial_ok,          (void *)dial_ok};

// IViewObject2.
HRES view_draw() {
    dial_log("Draw");
    return S_OK_;
}
HRES view_set_advise(Part *p, uint32_t aspect, uint32_t flags, Unknown *sink) {
    Dial *d = DIAL_OF(p, view);
    char buf[48];
    snprintf(buf, sizeof buf, "SetAdvise(%u,%u,%s)", aspect, flags, sink ? "sink" : "0");
    dial_log(buf);
    if (sink) add_ref(sink);
    if (d->advise) release(d->advise);
    d->advise = sink;
    return S_OK_;
}
void *const DialViewTable[] = {PART_UNKNOWN(view),   (void *)view_draw,       (void *)dial_notimpl,
                               (void *)dial_notimpl, (void *)dial_notimpl,    (void *)view_set_advise,
                               (void *)dial_notimpl, (void *)dial_notimpl};

// IPersistStreamInit.
HRES persist_class(Part *, Guid *out) {
    *out = CLSID_TestDial;
    return S_OK_;
}
HRES persist_init_new(Part *) {
    dial_log("InitNew");
    return S_OK_;
}
void *const DialPersistTable[] = {PART_UNKNOWN(persist), (void *)persist_class, (void *)dial_ok,
                                  (void *)dial_notimpl,  (void *)dial_notimpl,  (void *)dial_notimpl,
                                  (void *)persist_init_new};

// IConnectionPointContainer with the point of _ITestDialEvents, which holds one sink;
// IProvideClassInfo without type information.
HRES points_enum(Part *p, void **out) {
    if (!out) return E_POINTER_;
    Dial *d = DIAL_OF(p, points);
    *out = point_enum_new(reinterpret_cast<Unknown *>(d), &d->point, 0);
    return *out ? S_OK_ : E_OUTOFMEMORY_;
}
HRES points_find(Part *p, const Guid *iid, void **out) {
    *out = nullptr;
    if (!same(iid, DIID_TestDialEvents)) return CONNECT_E_NOCONNECTION_;
    Dial *d = DIAL_OF(p, points);
    return answer(&d->point, &d->count, out);
}
void *const DialPointsTable[] = {PART_UNKNOWN(points), (void *)points_enum, (void *)points_find};
HRES point_get_interface(Part *, Guid *iid) {
    if (!iid) return E_POINTER_;
    *iid = DIID_TestDialEvents;
    return S_OK_;
}
HRES point_get_container(Part *p, void **out) {
    Dial *d = DIAL_OF(p, point);
    return answer(&d->points, &d->count, out);
}
// The sink is held through the event interface; one at a time, cookie 1.
HRES dial_point_advise(Part *p, Unknown *sink, uint32_t *cookie) {
    Dial *d = DIAL_OF(p, point);
    if (!sink || !cookie) return E_POINTER_;
    *cookie = 0;
    void *held = nullptr;
    if (d->sink) return CONNECT_E_CANNOTCONNECT_;
    if (query(sink, &DIID_TestDialEvents, &held) != S_OK_) return CONNECT_E_CANNOTCONNECT_;
    d->sink = static_cast<Unknown *>(held);
    *cookie = 1;
    return S_OK_;
}
HRES dial_point_unadvise(Part *p, uint32_t cookie) {
    Dial *d = DIAL_OF(p, point);
    if (cookie != 1 || !d->sink) return CONNECT_E_NOCONNECTION_;
    Unknown *s = d->sink;
    d->sink = nullptr;
    release(s);
    return S_OK_;
}
void *const DialPointTable[] = {PART_UNKNOWN(point), (void *)point_get_interface, (void *)point_get_container,
                                (void *)dial_point_advise, (void *)dial_point_unadvise, (void *)dial_notimpl};
HRES classinfo_get(Part *, void **out) {
    if (out) *out = nullptr;
    return E_NOTIMPL_;
}
void *const DialClassInfoTable[] = {PART_UNKNOWN(classinfo), (void *)classinfo_get};

// IOleControl.
HRES control_info(Part *, void *info) {
    dial_log("GetControlInfo");
    uint32_t cb = *static_cast<uint32_t *>(info);
    memset(static_cast<char *>(info) + 4, 0, cb > 4 ? cb - 4 : 0);
    return S_OK_;
}
HRES control_ambient(Part *, int32_t dispid) {
    char buf[40];
    snprintf(buf, sizeof buf, "OnAmbientPropertyChange(%d)", dispid);
    dial_log(buf);
    return S_OK_;
}
void *const DialControlTable[] = {PART_UNKNOWN(control), (void *)control_info, (void *)dial_notimpl,
                                  (void *)control_ambient, (void *)dial_ok};

Dial *dial_last = nullptr;  // the dial made last, while it lives: the one comtest_dial_fire fires
Dial *dial_new() {
    Dial *d = make<Dial>();
    if (!d) return nullptr;
    dial_last = d;
    d->vtable = DialTable;
    d->ole.vtable = DialOleTable;
    d->inplace.vtable = DialInPlaceTable;
    d->view.vtable = DialViewTable;
    d->persist.vtable = DialPersistTable;
    d->points.vtable = DialPointsTable;
    d->classinfo.vtable = DialClassInfoTable;
    d->control.vtable = DialControlTable;
    d->active.vtable = DialActiveTable;
    d->point.vtable = DialPointTable;
    d->items = new std::map<std::string, double>;
    d->label = new std::u16string;
    d->count = 1;
    return d;
}

// ---- The class factory: one static object; its count only tells the tests how it is held ----

struct Factory {
    void *const *vtable;
    uint32_t count;
};
Factory factory;
HRES factory_query(Factory *self, const Guid *iid, void **out) {
    if (!out) return E_POINTER_;
    *out = nullptr;
    if (!same(iid, IID_Unknown) && !same(iid, IID_ClassFactory)) return E_NOINTERFACE_;
    return answer(self, &self->count, out);
}
uint32_t factory_add_ref(Factory *self) { return ++self->count; }
uint32_t factory_release(Factory *self) { return --self->count; }
HRES factory_create(Factory *, void *outer, const Guid *iid, void **out) {
    if (!out) return E_POINTER_;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION_;
    Calc *c = calc_new();
    if (!c) return E_OUTOFMEMORY_;
    HRES hr = calc_query(c, iid, out);
    calc_release(c);
    return hr;
}
HRES factory_lock(Factory *, int32_t) { return S_OK_; }

// Quorva.TestBare makes calculators without type information; Quorva.TestPlain objects without
// IDispatch (ITestPlain alone).
Factory bare_factory, plain_factory;
HRES bare_factory_create(Factory *self, void *outer, const Guid *iid, void **out) {
    if (!out) return E_POINTER_;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION_;
    Calc *c = calc_new();
    if (!c) return E_OUTOFMEMORY_;
    c->bare = true;
    HRES hr = calc_query(c, iid, out);
    calc_release(c);
    (void)self;
    return hr;
}
HRES plain_factory_create(Factory *, void *outer, const Guid *iid, void **out) {
    if (!out) return E_POINTER_;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION_;
    Plain *p = make<Plain>();
    if (!p) return E_OUTOFMEMORY_;
    p->vtable = PlainTable;
    p->count = 1;
    HRES hr = plain_query(p, iid, out);
    plain_release(p);
    return hr;
}
void *const FactoryTable[] = {(void *)factory_query, (void *)factory_add_ref, (void *)factory_release,
                              (void *)factory_create, (void *)factory_lock};
void *const BareFactoryTable[] = {(void *)factory_query, (void *)factory_add_ref, (void *)factory_release,
                                  (void *)bare_factory_create, (void *)factory_lock};
void *const PlainFactoryTable[] = {(void *)factory_query, (void *)factory_add_ref, (void *)factory_release,
                                   (void *)plain_factory_create, (void *)factory_lock};

// The dial's class factory: CreateInstance answers what the test set (comtest_dial_setup).
Factory dial_factory;
HRES dial_factory_create(Factory *, void *outer, const Guid *iid, void **out) {
    if (!out) return E_POINTER_;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION_;
    if (dial_setup.create_answer != S_OK_) return dial_setup.create_answer;
    Dial *d = dial_new();
    if (!d) return E_OUTOFMEMORY_;
    HRES hr = dial_query(d, iid, out);
    dial_release(d);
    return hr;
}
void *const DialFactoryTable[] = {(void *)factory_query, (void *)factory_add_ref, (void *)factory_release,
                                  (void *)dial_factory_create, (void *)factory_lock};

// ---- Memory stream, storage and property bag ----

const HRES STG_E_FILENOTFOUND_ = (HRES)0x80030002;
#define OLE_IID(d1) {d1, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}}
const Guid IID_Stream = OLE_IID(0x0000000C), IID_Storage = OLE_IID(0x0000000B), IID_PropertyBag = {
    0x55272A00, 0x42CB, 0x11CE, {0x81, 0x35, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}};
#undef OLE_IID
const Guid IID_SequentialStream = {0x0C733A30, 0x2A1C, 0x11CE, {0xAD, 0xE5, 0x00, 0xAA, 0x00, 0x44, 0x77, 0x3D}};

struct MemStream {
    void *const *vtable;
    uint32_t count;
    std::vector<uint8_t> bytes;
    size_t at = 0, limit = SIZE_MAX;
    int commits = 0;
};
HRES stream_query(MemStream *self, const Guid *iid, void **out) {
    if (!out) return E_POINTER_;
    *out = nullptr;
    if (!same(iid, IID_Unknown) && !same(iid, IID_Stream) && !same(iid, IID_SequentialStream)) return E_NOINTERFACE_;
    return answer(self, &self->count, out);
}
uint32_t stream_add_ref(MemStream *self) { return ++self->count; }
uint32_t stream_release(MemStream *self) {
    uint32_t n = --self->count;
    if (!n) {
        delete self;
        live_objects--;
    }
    return n;
}
HRES stream_read(MemStream *self, void *into, uint32_t n, uint32_t *got) {
    size_t take = self->at < self->bytes.size() ? std::min<size_t>(n, self->bytes.size() - self->at) : 0;
    if (take) memcpy(into, self->bytes.data() + self->at, take);
    self->at += take;
    if (got) *got = (uint32_t)take;
    return take == n ? S_OK_ : S_FALSE_;
}
HRES stream_write(MemStream *self, const void *from, uint32_t n, uint32_t *written) {
    size_t room = self->limit > self->at ? self->limit - self->at : 0, take = std::min<size_t>(n, room);
    if (self->at + take > self->bytes.size()) self->bytes.resize(self->at + take);
    if (take) memcpy(self->bytes.data() + self->at, from, take);
    self->at += take;
    if (written) *written = (uint32_t)take;
    return S_OK_;
}
HRES stream_seek(MemStream *self, int64_t move, uint32_t origin, uint64_t *now) {
    int64_t base = origin == 0 ? 0 : origin == 1 ? (int64_t)self->at : (int64_t)self->bytes.size();
    if (origin > 2 || base + move < 0) return E_INVALIDARG_;
    self->at = (size_t)(base + move);
    if (now) *now = self->at;
    return S_OK_;
}
HRES stream_set_size(MemStream *self, uint64_t size) {
    self->bytes.resize((size_t)size);
    return S_OK_;
}
HRES stream_commit(MemStream *self, uint32_t) {
    self->commits++;
    return S_OK_;
}
HRES stream_notimpl(void *) { return E_NOTIMPL_; }
void *const StreamTable[] = {(void *)stream_query, (void *)stream_add_ref, (void *)stream_release,
                             (void *)stream_read, (void *)stream_write, (void *)stream_seek,
                             (void *)stream_set_size, (void *)stream_notimpl, (void *)stream_commit,
                             (void *)stream_notimpl, (void *)stream_notimpl, (void *)stream_notimpl,
                             (void *)stream_notimpl, (void *)stream_notimpl};
MemStream *stream_new() {
    MemStream *s = new MemStream{StreamTable, 1, {}};
    live_objects++;
    return s;
}

struct MemStorage {
    void *const *vtable;
    uint32_t count;
    std::map<std::u16string, MemStream *> streams;
};
HRES storage_query(MemStorage *self, const Guid *iid, void **out) {
    if (!out) return E_POINTER_;
    *out = nullptr;
    if (!same(iid, IID_Unknown) && !same(iid, IID_Storage)) return E_NOINTERFACE_;
    return answer(self, &self->count, out);
}
uint32_t storage_add_ref(MemStorage *self) { return ++self->count; }
uint32_t storage_release(MemStorage *self) {
    uint32_t n = --self->count;
    if (!n) {
        for (auto &e : self->streams) stream_release(e.second);
        delete self;
        live_objects--;
    }
    return n;
}
// A new stream under the name (one already there is replaced), its position at the start.
HRES storage_create_stream(MemStorage *self, const char16_t *name, uint32_t, uint32_t, uint32_t, void **out) {
    if (!name || !out) return E_POINTER_;
    MemStream *&slot = self->streams[name];
    if (slot) stream_release(slot);
    slot = stream_new();
    stream_add_ref(slot);
    *out = slot;
    return S_OK_;
}
HRES storage_open_stream(MemStorage *self, const char16_t *name, void *, uint32_t, uint32_t, void **out) {
    if (!name || !out) return E_POINTER_;
    *out = nullptr;
    auto found = self->streams.find(name);
    if (found == self->streams.end()) return STG_E_FILENOTFOUND_;
    found->second->at = 0;
    stream_add_ref(found->second);
    *out = found->second;
    return S_OK_;
}
void *const StorageTable[] = {(void *)storage_query, (void *)storage_add_ref, (void *)storage_release,
                              (void *)storage_create_stream, (void *)storage_open_stream, (void *)stream_notimpl,
                              (void *)stream_notimpl, (void *)stream_notimpl, (void *)stream_notimpl,
                              (void *)stream_notimpl, (void *)stream_notimpl, (void *)stream_notimpl,
                              (void *)stream_notimpl, (void *)stream_notimpl, (void *)stream_notimpl,
                              (void *)stream_notimpl, (void *)stream_notimpl, (void *)stream_notimpl};

struct MemBag {
    void *const *vtable;
    uint32_t count;
    std::map<std::u16string, Variant> values;
};
HRES bag_query(MemBag *self, const Guid *iid, void **out) {
    if (!out) return E_POINTER_;
    *out = nullptr;
    if (!same(iid, IID_Unknown) && !same(iid, IID_PropertyBag)) return E_NOINTERFACE_;
    return answer(self, &self->count, out);
}
uint32_t bag_add_ref(MemBag *self) { return ++self->count; }
uint32_t bag_release(MemBag *self) {
    uint32_t n = --self->count;
    if (!n) {
        for (auto &e : self->values) variant_clear(&e.second);
        delete self;
        live_objects--;
    }
    return n;
}
// The value kept under the name: as it is when the caller asks for VT_EMPTY or its own type,
// a number turned into the other kind of number, E_FAIL for anything else.
HRES bag_read(MemBag *self, const char16_t *name, Variant *v, void *) {
    if (!name || !v) return E_POINTER_;
    auto found = self->values.find(name);
    if (found == self->values.end()) return E_INVALIDARG_;
    const Variant &kept = found->second;
    uint16_t want = v->vt;
    if (want == VT_EMPTY || want == kept.vt) return variant_copy(v, &kept);
    if (want == VT_R8 && kept.vt == VT_I4) {
        v->dblVal = kept.lVal;
        return S_OK_;
    }
    if (want == VT_I4 && kept.vt == VT_R8) {
        v->lVal = (int32_t)kept.dblVal;
        return S_OK_;
    }
    return E_FAIL_;
}
HRES bag_write(MemBag *self, const char16_t *name, const Variant *v) {
    if (!name || !v) return E_POINTER_;
    Variant copy;
    if (HRES hr = variant_copy(&copy, v); hr != S_OK_) return hr;
    auto found = self->values.find(name);
    if (found != self->values.end()) variant_clear(&found->second);
    self->values[name] = copy;
    return S_OK_;
}
void *const BagTable[] = {(void *)bag_query, (void *)bag_add_ref, (void *)bag_release, (void *)bag_read,
                          (void *)bag_write};

// ---- A container that embeds a served control ----
//
// The in-process container of the served-control transcripts: a client site, in-place site,
// frame, document window, control site, ambient IDispatch (whose names LocaleID, UserMode and
// DisplayName are known to GetIDsOfNames), view advise sink and event sink over a window the
// caller gives. It embeds the object last put by reference into a calculator's Other (the only
// way a served object reaches this library), advises its events and shows it; every call it
// receives is logged (comtest_box_log), its parts count their references (comtest_box_references).

#define OLE_IID(d1) {d1, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}}
const Guid IID_OleClientSite = OLE_IID(0x00000118), IID_OleWindow = OLE_IID(0x00000114),
           IID_OleInPlaceUIWindow = OLE_IID(0x00000115), IID_OleInPlaceFrame = OLE_IID(0x00000116),
           IID_AdviseSink = OLE_IID(0x0000010F);
#undef OLE_IID

std::string *box_log_text;
void box_log(const std::string &word) {
    if (!box_log_text) box_log_text = new std::string;
    if (!box_log_text->empty()) *box_log_text += '\n';
    *box_log_text += word;
}

enum BoxKind { BOX_CLIENT, BOX_INPLACE, BOX_FRAME, BOX_DOC, BOX_CONTROL, BOX_AMBIENT, BOX_ADVISE, BOX_EVENTS, BOX_KINDS };
struct BoxPart {
    void *const *vtable;
    int kind;
    uint32_t count;
};
struct Box {
    BoxPart parts[BOX_KINDS];
    uint64_t window;
    Unknown *ole;      // the embedded object's IOleObject (counted)
    Unknown *point;    // its event connection point (counted)
    uint32_t cookie, view_cookie;
};
Box box;

HRES box_query(BoxPart *p, const Guid *iid, void **out) {
    if (!out) return E_POINTER_;
    *out = nullptr;
    int k = -1;
    if (same(iid, IID_Unknown) || same(iid, IID_OleClientSite)) k = BOX_CLIENT;
    else if (same(iid, IID_OleInPlaceSite)) k = BOX_INPLACE;
    else if (same(iid, IID_OleInPlaceFrame)) k = BOX_FRAME;
    else if (same(iid, IID_OleInPlaceUIWindow)) k = BOX_DOC;
    else if (same(iid, IID_OleControlSite_)) k = BOX_CONTROL;
    else if (same(iid, IID_AdviseSink)) k = BOX_ADVISE;
    else if (same(iid, IID_Dispatch)) k = p->kind == BOX_EVENTS ? BOX_EVENTS : BOX_AMBIENT;
    else if (p->kind == BOX_EVENTS) k = BOX_EVENTS;  // the sink is whatever event interface is asked for
    if (k < 0) return E_NOINTERFACE_;
    box.parts[k].count++;
    *out = &box.parts[k];
    return S_OK_;
}
uint32_t box_add_ref(BoxPart *p) { return ++p->count; }
uint32_t box_release(BoxPart *p) { return p->count ? --p->count : 0; }
template <int Slot>
HRES box_note(BoxPart *p) {
    static const char *const names[BOX_KINDS][15] = {
        {"", "", "", "SaveObject", "GetMoniker", "GetContainer", "ShowObject", "OnShowWindow", "RequestNewObjectLayout"},
        {"", "", "", "GetWindow", "ContextSensitiveHelp", "CanInPlaceActivate", "OnInPlaceActivate", "OnUIActivate",
         "GetWindowContext", "Scroll", "OnUIDeactivate", "OnInPlaceDeactivate", "DiscardUndoState",
         "DeactivateAndUndo", "OnPosRectChange"},
        {"", "", "", "GetWindow", "ContextSensitiveHelp", "GetBorder", "RequestBorderSpace", "SetBorderSpace",
         "SetActiveObject frame", "InsertMenus", "SetMenu", "RemoveMenus", "SetStatusText", "EnableModeless",
         "TranslateAccelerator"},
        {"", "", "", "GetWindow", "ContextSensitiveHelp", "GetBorder", "RequestBorderSpace", "SetBorderSpace",
         "SetActiveObject doc"},
        {"", "", "", "OnControlInfoChanged", "LockInPlaceActive", "GetExtendedControl", "TransformCoords",
         "TranslateAccelerator", "OnFocus", "ShowPropertyFrame"},
        {}, {"", "", "", "OnDataChange", "OnViewChange", "OnRename", "OnSave", "OnClose"}, {}};
    if (p->kind != BOX_CONTROL || Slot != 8) box_log(names[p->kind][Slot]);  // focus changes are not logged
    return S_OK_;
}
HRES box_get_container(BoxPart *, Unknown **out) {
    box_log("GetContainer");
    *out = nullptr;
    return E_NOINTERFACE_;
}
HRES box_get_window(BoxPart *p, uint64_t *out) {
    if (p->kind == BOX_INPLACE) box_log("GetWindow");
    *out = box.window;
    return S_OK_;
}
HRES box_window_context(BoxPart *, Unknown **frame, Unknown **doc, Rect32 *pos, Rect32 *clip, void *) {
    box_log("GetWindowContext");
    box.parts[BOX_FRAME].count++;
    box.parts[BOX_DOC].count++;
    *frame = reinterpret_cast<Unknown *>(&box.parts[BOX_FRAME]);
    *doc = reinterpret_cast<Unknown *>(&box.parts[BOX_DOC]);
    *pos = *clip = Rect32{0, 0, 150, 100};
    return S_OK_;
}
HRES box_set_active(BoxPart *p, Unknown *active, const char16_t *) {
    box_log(std::string(p->kind == BOX_FRAME ? "SetActiveObject frame" : "SetActiveObject doc") + (active ? " on" : " off"));
    return S_OK_;
}
HRES box_on_view_change(BoxPart *, uint32_t aspect, int32_t) {
    box_log("OnViewChange(" + std::to_string(aspect) + ")");
    return S_OK_;
}
HRES box_type_info_count(BoxPart *, uint32_t *n) {
    *n = 0;
    return S_OK_;
}
HRES box_type_info(BoxPart *, uint32_t, uint32_t, void **out) {
    *out = nullptr;
    return E_NOTIMPL_;
}
// The ambient properties by name: LocaleID, UserMode, DisplayName.
HRES box_ids_of_names(BoxPart *p, const Guid *, char16_t **names, uint32_t count, uint32_t, int32_t *ids) {
    static const struct {
        const char16_t *name;
        int32_t id;
    } known[] = {{u"LocaleID", -705}, {u"UserMode", -709}, {u"DisplayName", -702}};
    HRES hr = S_OK_;
    for (uint32_t i = 0; i < count; i++) {
        ids[i] = -1;
        if (p->kind == BOX_AMBIENT)
            for (const auto &k : known)
                if (std::u16string(names[i]) == k.name) ids[i] = k.id;
        if (ids[i] == -1) hr = DISP_E_UNKNOWNNAME_;
    }
    return hr;
}
std::string box_value_text(const Variant *v) {
    if (v->vt == (VT_BYREF | VT_VARIANT)) return box_value_text(static_cast<const Variant *>(v->byref));
    char buf[64];
    switch (v->vt) {
    case VT_I2: return std::to_string(v->iVal);
    case VT_I4: case VT_INT: return std::to_string(v->lVal);
    case VT_R8: snprintf(buf, sizeof buf, "%g", v->dblVal); return buf;
    case VT_BSTR: return "'" + dial_text(v->bstrVal, bstr_len(v->bstrVal)) + "'";
    default: snprintf(buf, sizeof buf, "vt%u", v->vt); return buf;
    }
}
HRES box_invoke(BoxPart *p, int32_t id, const Guid *, uint32_t, uint16_t flags, DispParams *params, Variant *result,
                ExcepInfo *, uint32_t *) {
    if (p->kind == BOX_EVENTS) {  // an event of the embedded object: its DISPID and arguments in order
        char buf[32];
        snprintf(buf, sizeof buf, "Event(%d", id);
        std::string line = buf;
        uint32_t n = params ? params->cArgs : 0;
        for (uint32_t i = n; i-- > 0;) line += (i + 1 == n ? ": " : " ") + box_value_text(&params->rgvarg[i]);
        box_log(line + ")");
        return S_OK_;
    }
    if (!(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND_;
    if (!result) return E_INVALIDARG_;
    memset(result, 0, sizeof *result);
    switch (id) {
    case -705: result->vt = VT_I4; result->lVal = 1033; return S_OK_;
    case -709: result->vt = VT_BOOL; result->boolVal = -1; return S_OK_;
    case -702: result->vt = VT_BSTR; result->bstrVal = bstr_of(u"Box"); return S_OK_;
    case -710: result->vt = VT_BOOL; result->boolVal = 0; return S_OK_;  // UIDEAD
    default: return DISP_E_MEMBERNOTFOUND_;
    }
}

#define BOX_UNKNOWN (void *)box_query, (void *)box_add_ref, (void *)box_release
void *const BoxClientTable[] = {BOX_UNKNOWN, (void *)box_note<3>, (void *)box_note<4>, (void *)box_get_container,
                                (void *)box_note<6>, (void *)box_note<7>, (void *)box_note<8>};
void *const BoxInPlaceTable[] = {BOX_UNKNOWN, (void *)box_get_window, (void *)box_note<4>, (void *)box_note<5>,
                                 (void *)box_note<6>, (void *)box_note<7>, (void *)box_window_context,
                                 (void *)box_note<9>, (void *)box_note<10>, (void *)box_note<11>,
                                 (void *)box_note<12>, (void *)box_note<13>, (void *)box_note<14>};
void *const BoxFrameTable[] = {BOX_UNKNOWN, (void *)box_get_window, (void *)box_note<4>, (void *)box_note<5>,
                               (void *)box_note<6>, (void *)box_note<7>, (void *)box_set_active,
                               (void *)box_note<9>, (void *)box_note<10>, (void *)box_note<11>,
                               (void *)box_note<12>, (void *)box_note<13>, (void *)box_note<14>};
void *const BoxControlTable[] = {BOX_UNKNOWN, (void *)box_note<3>, (void *)box_note<4>, (void *)box_note<5>,
                                 (void *)box_note<6>, (void *)box_note<7>, (void *)box_note<8>, (void *)box_note<9>};
void *const BoxDispatchTable[] = {BOX_UNKNOWN, (void *)box_type_info_count, (void *)box_type_info,
                                  (void *)box_ids_of_names, (void *)box_invoke};
void *const BoxAdviseTable[] = {BOX_UNKNOWN, (void *)box_note<3>, (void *)box_on_view_change, (void *)box_note<5>,
                                (void *)box_note<6>, (void *)box_note<7>};
#undef BOX_UNKNOWN

void box_drop() {
    if (box.point) {
        call(box.point, 6, box.cookie);  // Unadvise
        release(box.point);
    }
    if (box.ole) release(box.ole);
    box.point = box.ole = nullptr;
}

}  // namespace

// Embeds the object last put by reference into a calculator's Other in a container over the
// window given: IOleObject::SetClientSite, Advise of the view sink, Advise of the event sink on
// its connection point, DoVerb(0). 0, or the first failure's HRESULT.
extern "C" __attribute__((visibility("default"))) HRES comtest_box_embed(uint64_t window) {
    static void *const *const tables[BOX_KINDS] = {BoxClientTable, BoxInPlaceTable, BoxFrameTable, BoxFrameTable,
                                                   BoxControlTable, BoxDispatchTable, BoxAdviseTable, BoxDispatchTable};
    box_drop();
    for (int k = 0; k < BOX_KINDS; k++) box.parts[k] = BoxPart{tables[k], k, 0};
    box.window = window;
    if (!calc_last_put || !calc_last_put->other) return E_POINTER_;
    void *got = nullptr;
    if (HRES hr = query(calc_last_put->other, &IID_OleObject, &got); hr != S_OK_) return hr;
    box.ole = static_cast<Unknown *>(got);
    Unknown *client = reinterpret_cast<Unknown *>(&box.parts[BOX_CLIENT]);
    if (HRES hr = call(box.ole, 3, client); hr != S_OK_) return hr;  // SetClientSite
    if (HRES hr = call(box.ole, 19, reinterpret_cast<Unknown *>(&box.parts[BOX_ADVISE]), &box.view_cookie); hr != S_OK_)
        return hr;  // Advise
    if (query(box.ole, &IID_ConnectionPoint, &got) == S_OK_) {
        box.point = static_cast<Unknown *>(got);
        if (HRES hr = call(box.point, 5, reinterpret_cast<Unknown *>(&box.parts[BOX_EVENTS]), &box.cookie); hr != S_OK_)
            return hr;  // Advise
    }
    Rect32 rect{0, 0, 150, 100};
    return call(box.ole, 11, 0, (void *)nullptr, client, 0, window, &rect);  // DoVerb(OLEIVERB_PRIMARY)
}
// IOleControl::FreezeEvents of the embedded object.
extern "C" __attribute__((visibility("default"))) HRES comtest_box_freeze(int32_t freeze) {
    void *control = nullptr;
    if (!box.ole || query(box.ole, &IID_OleControl, &control) != S_OK_) return E_POINTER_;
    HRES hr = call(static_cast<Unknown *>(control), 6, freeze);
    release(static_cast<Unknown *>(control));
    return hr;
}
// The references the embedded object holds on each of the container's parts (client site,
// in-place site, frame, document window, control site, ambient dispatch, view sink, event sink).
extern "C" __attribute__((visibility("default"))) void comtest_box_references(int32_t *counts) {
    for (int k = 0; k < BOX_KINDS; k++) counts[k] = (int32_t)box.parts[k].count;
}
// The container lets the object go: its event connection and its references.
extern "C" __attribute__((visibility("default"))) void comtest_box_drop() {
    box_drop();
}
// The container's calls since the log was last read, one line each, into out (size bytes with
// the NUL), and the log emptied; the log's whole length.
extern "C" __attribute__((visibility("default"))) int32_t comtest_box_log(char *out, int32_t size) {
    std::string s = box_log_text ? *box_log_text : std::string();
    if (out && size > 0) {
        size_t n = s.size() < (size_t)size - 1 ? s.size() : (size_t)size - 1;
        memcpy(out, s.data(), n);
        out[n] = 0;
    }
    if (box_log_text) box_log_text->clear();
    return (int32_t)s.size();
}

// The calculators' default value from now on: a zeroed VARIANT of the type, or none (0).
extern "C" __attribute__((visibility("default"))) void comtest_default_vartype(uint16_t vt) {
    default_vartype = vt;
}
extern "C" __attribute__((visibility("default"))) HRES DllGetClassObject(const Guid *clsid, const Guid *iid,
                                                                         void **out) {
    if (!out) return E_POINTER_;
    *out = nullptr;
    if (!clsid || !iid) return E_INVALIDARG_;
    if (same(clsid, CLSID_TestDial)) {
        dial_factory.vtable = DialFactoryTable;
        return factory_query(&dial_factory, iid, out);
    }
    if (same(clsid, CLSID_TestBare)) {
        bare_factory.vtable = BareFactoryTable;
        return factory_query(&bare_factory, iid, out);
    }
    if (same(clsid, CLSID_TestPlain)) {
        plain_factory.vtable = PlainFactoryTable;
        return factory_query(&plain_factory, iid, out);
    }
    if (!same(clsid, CLSID_TestCalc)) return CLASS_E_CLASSNOTAVAILABLE_;
    factory.vtable = FactoryTable;
    return factory_query(&factory, iid, out);
}

// The dial's calls since the log was last cleared, one word each, into out (size bytes with the
// NUL); the log's whole length. comtest_dial_clear empties it.
extern "C" __attribute__((visibility("default"))) int32_t comtest_dial_log(char *out, int32_t size) {
    const std::string &s = dial_log_text ? *dial_log_text : std::string();
    if (out && size > 0) {
        size_t n = s.size() < (size_t)size - 1 ? s.size() : (size_t)size - 1;
        memcpy(out, s.data(), n);
        out[n] = 0;
    }
    return (int32_t)s.size();
}
extern "C" __attribute__((visibility("default"))) void comtest_dial_clear() {
    if (dial_log_text) dial_log_text->clear();
}
// What the next dials do: the interfaces they offer (a mask: 1 IDispatch, 2 IOleObject, 4
// IOleInPlaceObject, 8 IViewObject2, 16 IPersistStreamInit, 32 IConnectionPointContainer, 64
// IProvideClassInfo, 128 IOleControl), their misc-status bits, the verb that fails and what the
// factory's CreateInstance answers (0: a new dial).
extern "C" __attribute__((visibility("default"))) void comtest_dial_setup(uint32_t offered, uint32_t misc,
                                                                          int32_t failing_verb, HRES create) {
    dial_setup = DialSetup{offered, misc, failing_verb, create, 0x44};
}
// The routines the dial makes, destroys and moves its in-place window with (null: windowless).
extern "C" __attribute__((visibility("default"))) void comtest_dial_set_windows(
    uint64_t (*make_window)(uint64_t, int32_t, int32_t, int32_t, int32_t), void (*destroy)(uint64_t),
    void (*move)(uint64_t, int32_t, int32_t, int32_t, int32_t)) {
    dial_windows = DialWindows{make_window, destroy, move};
}

// With 1, the next dials activated in place give as their own the window of the dial made last
// (as a faulty control might) instead of making one; 0 ends it. 1 when there was such a window.
extern "C" __attribute__((visibility("default"))) int32_t comtest_dial_share_window(int32_t share) {
    dial_shared_window = share && dial_last ? dial_last->window : 0;
    return dial_shared_window != 0;
}

// Presses a key (down, then up) in the in-place window of the dial made last, as the user does:
// 1, or 0 when that dial has no window or no window interface was bound.
extern "C" __attribute__((visibility("default"))) int32_t comtest_dial_press(int32_t vk) {
    if (!dial_last || !dial_last->window || !qwin_press_key) return 0;
    return qwin_press_key((uint32_t)dial_last->window, vk);
}

// Fires an event of the dial made last through the sink advised on its point, as the dial does
// when it fires itself: 1 Turned(value), 2 Ask(value by reference), 3 Allow("dial") with a
// result, any other DISPID with the value as its one argument. The HRESULT, the by-reference
// value after the call and the result are logged ("Fired(2)=00000000 value=7").
extern "C" __attribute__((visibility("default"))) HRES comtest_dial_fire(int32_t dispid, int32_t value) {
    Dial *d = dial_last;
    if (!d) return E_POINTER_;
    if (!d->sink) return CONNECT_E_NOCONNECTION_;
    static const Guid null_iid{};
    Variant arg, result;
    memset(&arg, 0, sizeof arg);
    memset(&result, 0, sizeof result);
    int32_t byref = value;
    if (dispid == 2) {
        arg.vt = VT_BYREF | VT_I4;
        arg.byref = &byref;
    } else if (dispid == 3) {
        arg.vt = VT_BSTR;
        arg.bstrVal = bstr_of(u"dial");
    } else {
        arg.vt = VT_I4;
        arg.lVal = value;
    }
    DispParams params = {&arg, nullptr, 1, 0};
    HRES hr = call(d->sink, 6, dispid, &null_iid, 0u, DISPATCH_METHOD, &params, &result, (ExcepInfo *)nullptr,
                   (uint32_t *)nullptr);
    char buf[48];
    snprintf(buf, sizeof buf, "Fired(%d)=%08x", dispid, (unsigned)hr);
    std::string line = buf;
    if (dispid == 2) line += " value=" + std::to_string(byref);
    if (dispid == 3) line += " result=" + (result.vt == VT_I4 ? std::to_string(result.lVal) : "vt" + std::to_string(result.vt));
    dial_log(line);
    variant_clear(&arg);
    variant_clear(&result);
    return S_OK_;
}

// The number of the library's objects alive (calculators, collections, enumerators, plain
// objects), for the tests.
extern "C" __attribute__((visibility("default"))) int comtest_live_objects() { return live_objects; }

// The type-library loader the partner's GetTypeInfo reads testcalc.tlb through (null: none).
extern "C" __attribute__((visibility("default"))) void comtest_set_typelib_loader(TypeLibLoader loader) {
    typelib_loader = loader;
}

// ---- The memory objects (each made with one reference, which the caller gives back) ----

extern "C" __attribute__((visibility("default"))) void *comtest_stream_new() { return stream_new(); }
// The stream's bytes (*length their count); its position back to the start.
extern "C" __attribute__((visibility("default"))) const uint8_t *comtest_stream_bytes(void *stream, size_t *length) {
    MemStream *s = static_cast<MemStream *>(stream);
    s->at = 0;
    *length = s->bytes.size();
    return s->bytes.data();
}
// The stream's bytes replaced, its position at the start, at most limit bytes taken from then on.
extern "C" __attribute__((visibility("default"))) void comtest_stream_assign(void *stream, const uint8_t *bytes,
                                                                           size_t length, size_t limit) {
    MemStream *s = static_cast<MemStream *>(stream);
    s->bytes.assign(bytes, bytes + length);
    s->at = 0;
    s->limit = limit;
}
extern "C" __attribute__((visibility("default"))) int comtest_stream_commits(void *stream) {
    return static_cast<MemStream *>(stream)->commits;
}
extern "C" __attribute__((visibility("default"))) void *comtest_storage_new() {
    live_objects++;
    return new MemStorage{StorageTable, 1, {}};
}
// The storage's stream of that name (uncounted), null when there is none.
extern "C" __attribute__((visibility("default"))) void *comtest_storage_stream(void *storage, const char16_t *name) {
    auto &streams = static_cast<MemStorage *>(storage)->streams;
    auto found = streams.find(name);
    return found == streams.end() ? nullptr : found->second;
}
extern "C" __attribute__((visibility("default"))) void *comtest_bag_new() {
    live_objects++;
    return new MemBag{BagTable, 1, {}};
}
// The bag's names, one after another, each ended by a zero (the caller frees the block).
extern "C" __attribute__((visibility("default"))) char16_t *comtest_bag_names(void *bag) {
    std::u16string all;
    for (auto &e : static_cast<MemBag *>(bag)->values) all += e.first + u'\0';
    char16_t *out = static_cast<char16_t *>(malloc((all.size() + 1) * sizeof(char16_t)));
    if (out) {
        memcpy(out, all.data(), all.size() * sizeof(char16_t));
        out[all.size()] = 0;
    }
    return out;
}
