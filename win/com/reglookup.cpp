// Registry lookups of COM classes and interfaces (see reglookup.h). Keys are read below
// HKEY_CLASSES_ROOT of the settings store; subkeys come in ascending order of names ignoring
// case, so the lists come out in a stable order.
#include "com/reglookup.h"

#include <cerrno>
#include <cwctype>
#include <initializer_list>

#include "com/comobject.h"
#include "host/com/guid.h"
#include "host/com/typelib.h"
#include "host/system/registry.h"
#include "memory/pockutil.h"
#include "memory/regs.h"

// The longest key name or value text read, in characters.
const size_t REG_LOOKUP_UNITS = 256;
const LCID REG_LOOKUP_LCID = 2048;  // the system default locale

static RegistryKey *reg_lookup_root() { return registry_root(u"HKEY_CLASSES_ROOT"); }

// The string value name of the key path below HKEY_CLASSES_ROOT; false when it cannot be read.
static bool reg_lookup_text(const std::u16string &path, const char16_t *name, std::u16string *out) {
    return registry_read_text(reg_lookup_root(), path.c_str(), name, REG_LOOKUP_UNITS, out) == 0;
}

// Whether the key path exists below HKEY_CLASSES_ROOT.
static bool reg_lookup_exists(const std::u16string &path) {
    RegistryKey *key = nullptr;
    if (registry_open(reg_lookup_root(), path.c_str(), REGISTRY_READ, &key) != 0) return false;
    registry_close(key);
    return true;
}

// The names of the subkeys of path ("" for the root) in order, each short enough to read.
static std::vector<std::u16string> reg_lookup_subkeys(const std::u16string &path) {
    std::vector<std::u16string> names;
    RegistryKey *root = reg_lookup_root(), *key = root;
    if (!root || (!path.empty() && registry_open(root, path.c_str(), REGISTRY_READ, &key) != 0))
        return names;
    std::u16string name;
    for (size_t i = 0; registry_enum_key(key, i, &name) == 0; i++)
        if (name.size() < REG_LOOKUP_UNITS) names.push_back(name);
    registry_close(key);
    return names;
}

static std::u16string reg_lookup_guid_text(const ComGuid &guid) {
    char16_t text[GUID_TEXT_UNITS];
    StringFromGUID2(guid, text, GUID_TEXT_UNITS);
    return text;
}

// Whether two texts are equal ignoring case.
static bool reg_lookup_same(const std::u16string &a, const char16_t *b) {
    size_t i = 0;
    for (; i < a.size() && b[i]; i++)
        if (towlower((wint_t)a[i]) != towlower((wint_t)b[i])) return false;
    return i == a.size() && !b[i];
}

void reg_control_rows(std::vector<RegClassRow> *rows) {
    rows->clear();
    std::u16string text;
    for (const std::u16string &c : reg_lookup_subkeys(u"CLSID"))
        if (reg_lookup_exists(u"CLSID\\" + c + u"\\Control") &&
            reg_lookup_text(u"CLSID\\" + c, u"", &text))
            rows->push_back(RegClassRow{text, c});
}

void reg_server_rows(std::vector<RegClassRow> *rows) {
    rows->clear();
    std::u16string c;
    for (const std::u16string &p : reg_lookup_subkeys(u""))
        if (reg_lookup_text(p + u"\\CLSID", u"", &c) && !c.empty() &&
            reg_lookup_exists(u"CLSID\\" + c) && !reg_lookup_exists(u"CLSID\\" + c + u"\\Control"))
            rows->push_back(RegClassRow{p, c});
}

// The rows as pairs of character vectors in a new nested vector in the scratch root.
static Word reg_lookup_list(const std::vector<RegClassRow> &rows) {
    slot_release(&reg_ctx.scratch);
    Word room = rows.empty() ? 10 : (rows.size() + 9) / 10 * 10;
    Word *v = ws_alloc_array(ET_POINTER, 1, room);
    for (Word i = 0; i < room; i++) ws_array_data(v)[i] = 0;
    reg_ctx.scratch = ws_word(v);
    for (size_t r = 0; r < rows.size(); r++) {
        LocalRoot pair;
        roots_link(&pair, ws_word(ws_alloc_array(ET_POINTER, 1, 2)));
        ws_array_data(ws_ptr(pair.value))[0] = 0;
        ws_array_data(ws_ptr(pair.value))[1] = 0;
        for (int i = 0; i < 2; i++) {
            Word e = ws_word(pk_vector_from_wstr((i ? rows[r].clsid : rows[r].name).c_str()));
            ws_array_data(ws_ptr(pair.value))[i] = e;
        }
        roots_unlink(&pair);
        ws_array_data(ws_ptr(reg_ctx.scratch))[r] = pair.value;
    }
    return (Word)rows.size();
}

Word olesrv_list_controls() {
    std::vector<RegClassRow> rows;
    reg_control_rows(&rows);
    return reg_lookup_list(rows);
}

Word olesrv_list_servers() {
    std::vector<RegClassRow> rows;
    reg_server_rows(&rows);
    return reg_lookup_list(rows);
}

HResult reg_clsid_by_progid(const char16_t *text, ComGuid *out) {
    std::u16string c;
    if (text && *text && reg_lookup_text(std::u16string(text) + u"\\CLSID", u"", &c) &&
        CLSIDFromString(c.c_str(), out) == COM_S_OK)
        return COM_S_OK;
    return reg_clsid_by_description(text, out);
}

HResult reg_clsid_by_description(const char16_t *text, ComGuid *out) {
    *out = ComGuid{};
    if (!text) return COM_E_INVALIDARG;
    std::u16string d;
    for (const std::u16string &c : reg_lookup_subkeys(u"CLSID"))
        if (reg_lookup_text(u"CLSID\\" + c, u"", &d) && reg_lookup_same(d, text))
            return CLSIDFromString(c.c_str(), out);
    return COM_E_INVALIDARG;
}

int reg_iid_by_name(const char16_t *name, ComGuid *out) {
    if (!name) return 0;
    std::u16string d;
    for (const std::u16string &i : reg_lookup_subkeys(u"interface"))
        if (reg_lookup_text(u"interface\\" + i, u"", &d) && reg_lookup_same(d, name))
            return CLSIDFromString(i.c_str(), out) == COM_S_OK;
    return 0;
}

// A decimal number at *p, moving past it; fallback when there are no digits.
static int32_t reg_lookup_number(const char16_t **p, int32_t fallback) {
    const char16_t *s = *p;
    while (*s == u' ') s++;
    bool minus = *s == u'-';
    if (minus) s++;
    if (*s < u'0' || *s > u'9') return fallback;
    int64_t v = 0;
    for (; *s >= u'0' && *s <= u'9'; s++)
        if (v < INT32_MAX) v = v * 10 + (*s - u'0');
    *p = s;
    if (v > INT32_MAX) v = INT32_MAX;
    return (int32_t)(minus ? -v : v);
}

int reg_typelib_of(const ComGuid &guid, ComGuid *lib, int32_t *major, int32_t *minor) {
    *lib = ComGuid{};
    *major = 1;
    *minor = 0;
    std::u16string g = reg_lookup_guid_text(guid), base;
    for (const char16_t *kind : {u"CLSID\\", u"interface\\"}) {
        if (!reg_lookup_exists(kind + g + u"\\TypeLib")) continue;
        base = kind + g;
        break;
    }
    std::u16string id, version;
    if (base.empty() || !reg_lookup_text(base + u"\\TypeLib", u"", &id)) return 0;
    CLSIDFromString(id.c_str(), lib);
    if (!reg_lookup_text(base + u"\\Version", u"", &version) &&
        !reg_lookup_text(base + u"\\TypeLib", u"Version", &version))
        version = u"1.0";
    const char16_t *p = version.c_str();
    *major = reg_lookup_number(&p, 1);
    const char16_t *dot = p;
    while (*dot && *dot != u'.') dot++;
    if (*dot) {
        dot++;
        *minor = reg_lookup_number(&dot, 0);
    }
    return 1;
}

int reg_toolbox_bitmap(const ComGuid &clsid, char16_t *file, size_t size, int32_t *index) {
    std::u16string text;
    if (size) file[0] = 0;
    *index = 0;
    if (!reg_lookup_text(u"CLSID\\" + reg_lookup_guid_text(clsid) + u"\\ToolboxBitmap32", u"", &text))
        return 0;
    size_t comma = text.find(u',');
    if (comma == std::u16string::npos || comma + 1 > size) return 0;
    text.copy(file, comma);
    file[comma] = 0;
    const char16_t *p = text.c_str() + comma + 1;
    const char16_t *start = p;
    *index = reg_lookup_number(&p, 0);
    return p != start;
}

int reg_no_ole_initialize(const ComGuid &clsid, size_t size, uint32_t *value) {
    RegistryKey *key = nullptr;
    std::u16string path = u"CLSID\\" + reg_lookup_guid_text(clsid) + u"\\InprocServer32";
    if (int e = registry_open(reg_lookup_root(), path.c_str(), REGISTRY_READ, &key)) return e;
    int type = 0;
    size_t got = 0;
    int e = registry_query(key, u"NoOleInitialize", &type, nullptr, &got);
    if (!e && (type != REGISTRY_DWORD || got != sizeof(uint32_t))) e = EINVAL;
    if (!e && size < got) e = ERANGE;
    if (!e) e = registry_query(key, u"NoOleInitialize", &type, value, &got);
    registry_close(key);
    return e;
}

ComObject *reg_type_info_of(const ComGuid &guid) {
    ComGuid libid{};
    int32_t major = 1, minor = 0;
    if (!reg_typelib_of(guid, &libid, &major, &minor)) return nullptr;
    ComObject *lib = nullptr;
    if (LoadRegTypeLib(libid, (uint16_t)major, (uint16_t)minor, REG_LOOKUP_LCID, &lib) != COM_S_OK) return nullptr;
    ComObject *ti = nullptr;
    typelib_type_info_of_guid(lib, guid, &ti);
    com_release(lib);
    return ti;
}

int reg_is_automation_iid(const ComGuid &iid) {
    if (com_guid_equal(iid, IID_IDispatch)) return 1;
    ComObject *ti = reg_type_info_of(iid);
    if (!ti) return 0;
    TYPEATTR *a = nullptr;
    int automation = 0;
    if (typeinfo_type_attr(ti, &a) == COM_S_OK) {
        // A dispinterface, or an interface reached through IDispatch (dual); an interface that is
        // only oleautomation-compatible has no IDispatch to call it through.
        automation = a->typekind == TKIND_DISPATCH || (a->typekind == TKIND_INTERFACE && (a->wTypeFlags & TYPEFLAG_FDUAL));
        typeinfo_release_type_attr(ti, a);
    }
    com_release(ti);
    return automation;
}
