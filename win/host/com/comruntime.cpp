// The in-process COM runtime (see comruntime.h): the class-object and running-object tables,
// server libraries loaded from the class registry, bind contexts and the empty start-up calls.
#include "host/com/comruntime.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <initializer_list>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "com/comobject.h"
#include "host/com/guid.h"
#include "host/system/registry.h"
#include "memory/unicode.h"

#define QV_OLE_IID(d1) {d1, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}}
const ComGuid IID_IClassFactory = QV_OLE_IID(0x00000001);
const ComGuid IID_IBindCtx = QV_OLE_IID(0x0000000E);
#undef QV_OLE_IID

// An entry of the class-object or running-object table: its cookie (never 0), the class, the
// object, whether the table holds a reference, whether it is handed out once only and whether
// it was.
struct ComRuntimeEntry {
    uint32_t cookie;
    ComGuid clsid;
    ComObject *object;
    bool counted;
    bool single;
    bool used;
};
static std::vector<ComRuntimeEntry> ComClassObjects, ComRunningObjects;
static uint32_t com_runtime_last_cookie;

// A server library loaded, by its path; kept for the life of the process.
struct ComServerLibrary {
    std::string path;
    ComDllGetClassObject entry;
};
static std::vector<ComServerLibrary> ComServerLibraries;

static HResult com_runtime_enter(std::vector<ComRuntimeEntry> &table, const ComGuid *clsid,
                                 ComObject *object, bool counted, bool single, uint32_t *cookie) {
    if (cookie) *cookie = 0;
    if (!clsid || !object || !cookie) return COM_E_INVALIDARG;
    if (++com_runtime_last_cookie == 0) com_runtime_last_cookie = 1;
    table.push_back(ComRuntimeEntry{com_runtime_last_cookie, *clsid, object, counted, single, false});
    if (counted) com_add_ref(object);
    *cookie = com_runtime_last_cookie;
    return COM_S_OK;
}

static HResult com_runtime_revoke(std::vector<ComRuntimeEntry> &table, uint32_t cookie) {
    for (size_t i = 0; i < table.size(); i++) {
        if (table[i].cookie != cookie) continue;
        ComRuntimeEntry gone = table[i];
        table.erase(table.begin() + (ptrdiff_t)i);
        if (gone.counted) com_release(gone.object);  // after the erase: a release may re-enter
        return COM_S_OK;
    }
    return CO_E_OBJNOTREG;
}

// The first entry for clsid still to be handed out, or null.
static ComRuntimeEntry *com_runtime_find(std::vector<ComRuntimeEntry> &table, const ComGuid *clsid) {
    for (ComRuntimeEntry &e : table)
        if (!e.used && com_guid_equal(e.clsid, *clsid)) return &e;
    return nullptr;
}

void com_runtime_reset() {
    for (std::vector<ComRuntimeEntry> *table : {&ComClassObjects, &ComRunningObjects}) {
        std::vector<ComRuntimeEntry> gone;
        gone.swap(*table);
        for (ComRuntimeEntry &e : gone)
            if (e.counted) com_release(e.object);
    }
}

HResult CoRegisterClassObject(const ComGuid *clsid, ComObject *object, uint32_t, uint32_t flags,
                              uint32_t *cookie) {
    return com_runtime_enter(ComClassObjects, clsid, object, true, flags == REGCLS_SINGLEUSE,
                             cookie);
}

HResult CoRevokeClassObject(uint32_t cookie) { return com_runtime_revoke(ComClassObjects, cookie); }

// The path of a class's server key below HKEY_CLASSES_ROOT: "CLSID\{…}\<server>".
static std::u16string com_runtime_server_key(const ComGuid *clsid, const char16_t *server) {
    char16_t text[GUID_TEXT_UNITS];
    StringFromGUID2(*clsid, text, GUID_TEXT_UNITS);
    return std::u16string(u"CLSID\\") + text + u"\\" + server;
}

// The entry of the library at path (UTF-16), loaded the first time it is asked for.
static HResult com_runtime_library(const std::u16string &path, ComDllGetClassObject *entry) {
    std::string narrow(path.size() * 3 + 1, '\0');
    narrow.resize((size_t)utf8_from_utf16(narrow.data(), narrow.size(), path.data(), path.size()));
    for (const ComServerLibrary &lib : ComServerLibraries)
        if (lib.path == narrow) {
            *entry = lib.entry;
            return *entry ? COM_S_OK : CO_E_ERRORINDLL;
        }
    // Only an absolute path to a regular file is loaded: no search path, no relative name.
    struct stat st;
    if (narrow.empty() || narrow[0] != '/' || narrow.find('\0') != std::string::npos ||
        stat(narrow.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return REGDB_E_CLASSNOTREG;
    void *handle = dlopen(narrow.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return CO_E_DLLNOTFOUND;
    *entry = reinterpret_cast<ComDllGetClassObject>(dlsym(handle, "DllGetClassObject"));
    ComServerLibraries.push_back(ComServerLibrary{narrow, *entry});
    return *entry ? COM_S_OK : CO_E_ERRORINDLL;
}

HResult CoGetClassObject(const ComGuid *clsid, uint32_t clsctx, void *, const ComGuid *iid,
                         ComObject **out) {
    if (!out) return COM_E_INVALIDARG;
    *out = nullptr;
    if (!clsid || !iid) return COM_E_INVALIDARG;
    if (ComRuntimeEntry *e = com_runtime_find(ComClassObjects, clsid)) {
        HResult hr = com_query(e->object, iid, out);
        if (hr == COM_S_OK && e->single) e->used = true;  // found no more, until revoked
        return hr;
    }
    RegistryKey *root = registry_root(u"HKEY_CLASSES_ROOT");
    std::u16string path;
    const size_t PATH_MAX_UNITS = 4096;
    if ((clsctx & (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)) &&
        registry_read_text(root, com_runtime_server_key(clsid, u"InprocServer32").c_str(), u"",
                           PATH_MAX_UNITS, &path) == 0) {
        ComDllGetClassObject entry = nullptr;
        if (HResult hr = com_runtime_library(path, &entry)) return hr;
        void *got = nullptr;
        HResult hr = entry(clsid, iid, &got);
        *out = hr == COM_S_OK ? static_cast<ComObject *>(got) : nullptr;
        return hr;
    }
    RegistryKey *local = nullptr;
    if (registry_open(root, com_runtime_server_key(clsid, u"LocalServer32").c_str(), REGISTRY_READ,
                      &local) == 0) {
        registry_close(local);
        return CO_E_SERVER_EXEC_FAILURE;
    }
    return REGDB_E_CLASSNOTREG;
}

HResult GetActiveObject(const ComGuid *clsid, void *, ComObject **out) {
    if (!out) return COM_E_INVALIDARG;
    *out = nullptr;
    if (!clsid) return COM_E_INVALIDARG;
    ComRuntimeEntry *e = com_runtime_find(ComRunningObjects, clsid);
    if (!e) return MK_E_UNAVAILABLE;
    com_add_ref(e->object);
    *out = e->object;
    return COM_S_OK;
}

HResult RegisterActiveObject(ComObject *object, const ComGuid *clsid, uint32_t flags,
                             uint32_t *cookie) {
    return com_runtime_enter(ComRunningObjects, clsid, object, flags != ACTIVEOBJECT_WEAK, false,
                             cookie);
}

HResult RevokeActiveObject(uint32_t cookie, void *) {
    return com_runtime_revoke(ComRunningObjects, cookie);
}

// A bind context answers IUnknown and IBindCtx with itself.
static HResult com_bindctx_query(ComObject *self, const ComGuid *iid, ComObject **out) {
    *out = nullptr;
    if (!com_guid_equal(*iid, IID_IUnknown) && !com_guid_equal(*iid, IID_IBindCtx))
        return COM_E_NOINTERFACE;
    com_addref(self);
    *out = self;
    return COM_S_OK;
}
static const ComFn BindCtxMethodTable[] = {com_fn(com_bindctx_query), com_fn(com_addref),
                                           com_fn(com_release_and_free)};
static_assert(sizeof BindCtxMethodTable / sizeof(ComFn) == COM_IUNKNOWN_SLOTS);

HResult CreateBindCtx(uint32_t, ComObject **out) {
    if (!out) return COM_E_INVALIDARG;
    *out = com_object_new("IBINDCTX", BindCtxMethodTable, 0, 0);
    if (!*out) return COM_E_OUTOFMEMORY;
    com_addref(*out);
    return COM_S_OK;
}

HResult MkParseDisplayName(ComObject *, const char16_t *, uint32_t *eaten, ComObject **out) {
    if (eaten) *eaten = 0;
    if (out) *out = nullptr;
    return MK_E_SYNTAX;
}

HResult BindMoniker(ComObject *, uint32_t, const ComGuid *, ComObject **out) {
    if (out) *out = nullptr;
    return MK_E_SYNTAX;
}

HResult OleInitialize(void *) { return COM_S_OK; }
HResult CoInitializeSecurity(void *, int32_t, void *, void *, uint32_t, uint32_t, void *, uint32_t,
                             void *) {
    return COM_S_OK;
}
HResult OleRun(ComObject *) { return COM_S_OK; }
HResult OleSetContainedObject(ComObject *, int32_t) { return COM_S_OK; }

HResult OleRegGetUserType(const ComGuid *clsid, uint32_t form, std::u16string *out) {
    out->clear();
    RegistryKey *root = registry_root(u"HKEY_CLASSES_ROOT");
    std::u16string key = com_runtime_server_key(clsid, u"");
    key.pop_back();  // the class key itself: no trailing '\\'
    RegistryKey *k = nullptr;
    if (registry_open(root, key.c_str(), REGISTRY_READ, &k) != 0) return REGDB_E_CLASSNOTREG;
    registry_close(k);
    const size_t NAME_UNITS = 256;
    std::u16string aux = key + u"\\AuxUserType\\" + std::u16string(1, (char16_t)(u'0' + form % 10));
    if (form != USERCLASSTYPE_FULL && form < 10 &&
        registry_read_text(root, aux.c_str(), u"", NAME_UNITS, out) == 0)
        return COM_S_OK;
    return registry_read_text(root, key.c_str(), u"", NAME_UNITS, out) == 0 ? COM_S_OK
                                                                             : REGDB_E_READREGDB;
}

// A decimal number of a verb's text, moving *p past it and a comma after it.
static int64_t com_runtime_verb_field(const char16_t **p) {
    std::string digits;
    const char16_t *s = *p;
    while (*s && *s != u',') digits += (char)(*s < 128 ? *s : '?'), s++;
    *p = *s ? s + 1 : s;
    return strtoll(digits.c_str(), nullptr, 10);
}

HResult OleRegEnumVerbs(const ComGuid *clsid, std::vector<ComOleVerb> *verbs) {
    verbs->clear();
    RegistryKey *root = registry_root(u"HKEY_CLASSES_ROOT"), *key = nullptr;
    std::u16string path = com_runtime_server_key(clsid, u"Verb");
    if (registry_open(root, path.c_str(), REGISTRY_READ, &key) != 0) return OLEOBJ_E_NOVERBS;
    std::u16string name, text;
    for (size_t i = 0; registry_enum_key(key, i, &name) == 0; i++) {
        if (registry_read_text(key, name.c_str(), u"", 256, &text) != 0) continue;
        const char16_t *n = name.c_str(), *p = text.c_str();
        ComOleVerb verb{(int32_t)com_runtime_verb_field(&n), u"", 0, 0};
        size_t comma = text.find(u',');
        verb.name = text.substr(0, comma);
        p += comma == std::u16string::npos ? text.size() : comma + 1;
        verb.flags = (uint32_t)com_runtime_verb_field(&p);
        verb.attribs = (uint32_t)com_runtime_verb_field(&p);
        verbs->push_back(verb);
    }
    registry_close(key);
    std::stable_sort(verbs->begin(), verbs->end(),
                     [](const ComOleVerb &a, const ComOleVerb &b) { return a.verb < b.verb; });
    return verbs->empty() ? OLEOBJ_E_NOVERBS : COM_S_OK;
}
