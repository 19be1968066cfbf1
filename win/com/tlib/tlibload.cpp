// Type libraries as wholes: the registry of installed libraries (HKEY_CLASSES_ROOT\TypeLib, one
// key per LIBID, one per version whose default value is the description, one per locale holding
// the file), loading a registered library and unloading a loaded one behind a question, the
// Root's methods ListTypeLibs and DeleteTypeLib, and what the cached COM pointers of the records
// do at the workspace's life-cycle events.
//
// Routines: tlib_reg_open, tlib_reg_enumerate, tlib_reg_find_libid, tlib_reg_file,
// tlib_reg_helpdir, tlib_load_registered, tlib_question, tlib_load_prompt, tlib_unload_prompt,
// tlib_unload_confirm, tlib_list_libraries, tlib_delete_library, tlib_release_interfaces and
// tlib_forget_interfaces (the whole list), tlib_libid_text.
//
// No APL error: a key that does not open is skipped, a value that cannot be read is empty, a
// question answered No changes nothing.
#include "com/tlib/tlib.h"

#include <cstring>
#include <string>

#include "gui/windows/popups.h"
#include "host/com/guid.h"
#include "host/system/registry.h"
#include "host/window/dialogs.h"
#include "ide/classes.h"
#include "memory/regs.h"
#include "char_macros.h"

namespace {

const char16_t TLIB_QUESTION_TITLE[] = u"Quorva Marlix-64";
const char16_t TLIB_TYPE_LIBRARY[] = u"Type Library";
const size_t TLIB_TYPE_LIBRARY_CHARS = 12;
const size_t TLIB_DESCRIPTION_MAX = 1024;

RegistryKey *tlib_classes_root() { return registry_root(u"HKEY_CLASSES_ROOT"); }

bool tlib_all_digits(const std::u16string &s) {
    if (s.empty()) return false;
    for (char16_t c : s)
        if (c < u'0' || c > u'9') return false;
    return true;
}

}  // namespace

int32_t tlib_reg_number(const char16_t *s, int32_t fallback) {
    if (!s || *s < u'0' || *s > u'9') return fallback;
    int64_t v = 0;
    for (; *s >= u'0' && *s <= u'9'; s++)
        if (v < INT32_MAX) v = v * 10 + (*s - u'0');
    return (int32_t)(v > INT32_MAX ? INT32_MAX : v);
}

namespace {

// The default value of an open key as text; empty when it cannot be read.
std::u16string tlib_default_text(RegistryKey *key) {
    int type = 0;
    size_t size = 0;
    if (registry_query(key, u"", &type, nullptr, &size) != 0 || type != REGISTRY_STRING || size < 2) return u"";
    std::u16string text(size / 2, u'\0');
    if (registry_query(key, u"", &type, text.data(), &size) != 0) return u"";
    text.resize(str16_len(text.c_str()));
    return text;
}

std::u16string tlib_reg_value(const std::u16string &path) {
    std::u16string out;
    if (registry_read_text(tlib_classes_root(), path.c_str(), u"", 65535, &out) != 0) out.clear();
    return out;
}

// Asked with the start-up greeting gone; while message boxes are suppressed the answer is Yes.
int32_t tlib_ask(uint64_t owner, const char16_t *text) {
    if (greet_window()) greet_show(0, nullptr);
    return gui_message_box(owner, text, TLIB_QUESTION_TITLE, MB_TASKMODAL | MB_ICONQUESTION | MB_YESNO, IDYES);
}

bool tlib_unload_if_alone(Word lib) {
    if (ws_ptr(lib)[1] != 1) return false;
    tlib_unload(lib);
    return true;
}

}  // namespace

// ---- The registry ----

int tlib_reg_open(RegistryKey **holder) {
    *holder = nullptr;
    return registry_open(tlib_classes_root(), u"TypeLib", REGISTRY_READ, holder);
}

void tlib_reg_enumerate(TlibRegFn fn, void *data, RegistryKey **holder) {
    RegistryKey *typelib = *holder;
    bool more = typelib != nullptr;
    std::u16string libid, version, locale;
    for (size_t i = 0; more && registry_enum_key(typelib, i, &libid) == 0; i++) {
        RegistryKey *lk = nullptr;
        if (registry_open(typelib, libid.c_str(), REGISTRY_READ, &lk) != 0) continue;
        for (size_t j = 0; more && registry_enum_key(lk, j, &version) == 0; j++) {
            RegistryKey *vk = nullptr;
            if (registry_open(lk, version.c_str(), REGISTRY_READ, &vk) != 0) continue;
            for (size_t k = 0; more && registry_enum_key(vk, k, &locale) == 0; k++)
                if (tlib_all_digits(locale))
                    more = fn(typelib, lk, vk, libid.c_str(), version.c_str(), tlib_reg_number(locale.c_str(), 0), data) != 0;
            registry_close(vk);
        }
        registry_close(lk);
    }
    if (typelib) registry_close(typelib);
    *holder = nullptr;
}

std::u16string tlib_reg_description(RegistryKey *version_key) { return tlib_default_text(version_key); }

int tlib_reg_find_libid(RegistryKey *, RegistryKey *, RegistryKey *version_key, const char16_t *libid,
                        const char16_t *version, int32_t locale, void *data) {
    TlibFindLibid *f = static_cast<TlibFindLibid *>(data);
    if (!f->version.empty() && f->version != version) return 1;
    if (f->locale >= 0 && f->locale != locale) return 1;
    if (tlib_default_text(version_key) != f->description) return 1;
    if (--f->count > 0) return 1;
    CLSIDFromString(libid, &f->libid);
    f->found = true;
    return 0;
}

std::u16string tlib_libid_text(const ComGuid &libid) {
    char16_t text[GUID_TEXT_UNITS];
    StringFromGUID2(libid, text, GUID_TEXT_UNITS);
    return text;
}

// The library's file: the locale-0 key's win64 value on this platform, else its win32 one.
std::u16string tlib_reg_file(const ComGuid &libid, const char16_t *version) {
    std::u16string base = u"TypeLib\\" + tlib_libid_text(libid) + u"\\" + version + u"\\0\\";
    std::u16string file = tlib_reg_value(base + u"win64");
    return file.empty() ? tlib_reg_value(base + u"win32") : file;
}

std::u16string tlib_reg_helpdir(const ComGuid &libid, const char16_t *version) {
    return tlib_reg_value(u"TypeLib\\" + tlib_libid_text(libid) + u"\\" + version + u"\\helpdir");
}

HResult tlib_load_registered(const char16_t *libid_text, const char16_t *version, const char16_t *locale,
                             ComObject **out) {
    *out = nullptr;
    ComGuid libid{};
    CLSIDFromString(libid_text, &libid);
    int32_t major = 1, minor = 0;
    std::u16string v = version ? version : u"";
    size_t dot = v.find(u'.');
    if (!v.empty() && dot != 0) major = tlib_reg_number(v.c_str(), 1);
    if (dot != std::u16string::npos) minor = tlib_reg_number(v.c_str() + dot + 1, 0);
    return LoadRegTypeLib(libid, (uint16_t)major, (uint16_t)minor, (LCID)tlib_reg_number(locale, 0), out);
}

// ---- Questions ----

std::u16string tlib_question(const char16_t *start, const char16_t *description) {
    std::u16string d = description ? description : u"";
    if (d.size() > TLIB_DESCRIPTION_MAX) d.resize(TLIB_DESCRIPTION_MAX);
    std::u16string q = start + d + u" ";
    bool named = false;
    if (d.size() >= TLIB_TYPE_LIBRARY_CHARS) {
        named = true;
        for (size_t i = 0; i < TLIB_TYPE_LIBRARY_CHARS && named; i++) {
            char16_t a = d[d.size() - TLIB_TYPE_LIBRARY_CHARS + i], b = TLIB_TYPE_LIBRARY[i];
            if (a >= u'a' && a <= u'z') a = (char16_t)(a - 32);
            if (b >= u'a' && b <= u'z') b = (char16_t)(b - 32);
            named = a == b;
        }
    }
    if (!named) q += TLIB_TYPE_LIBRARY;
    return q + u"?";
}

int tlib_load_prompt(uint64_t owner, const char16_t *description, const char16_t *libid, const char16_t *version,
                     const char16_t *locale) {
    if (tlib_ask(owner, tlib_question(u"Do you want to load the ", description).c_str()) != IDYES) return 0;
    ComObject *tl = nullptr;
    if (tlib_load_registered(libid, version, locale, &tl) != COM_S_OK || !tl) return 0;
    Word lib = tlib_library_for(nullptr, tl, 0);
    com_release(tl);
    return lib ? 1 : 0;
}

int tlib_unload_prompt(uint64_t owner, const char16_t *description, const ComGuid &libid, const char16_t *) {
    if (tlib_ask(owner, tlib_question(u"Do you want to unload the ", description).c_str()) != IDYES) return 0;
    return tlib_unload_confirm(libid);
}

int tlib_unload_confirm(const ComGuid &libid) {
    Word lib = tlib_find_by_libid(libid);
    if (!lib) return 0;
    if (tlib_unload_if_alone(lib)) return 1;
    if (tlib_ask(0, u"This Type Library is in use. Do you want to unload it anyway?") != IDYES) return 0;
    tlib_unload(lib);
    return 1;
}

// ---- The Root's methods ----

// The k-th library of the list (read afresh: allocations may move the records).
static Word tlib_library_at(Word k) {
    Word lib = tlib_library_list();
    while (lib && k--) lib = tlib_next(lib);
    return lib;
}

void tlib_list_libraries() {
    Word n = 0;
    for (Word lib = tlib_library_list(); lib; lib = tlib_next(lib)) n++;
    LocalRoot out;
    roots_link(&out, tlib_nested(n));
    if (!n) {
        // An empty list whose prototype is a pair of empty texts.
        tlib_put(&out, 0, tlib_nested(2));
        for (Word k = 0; k < 2; k++) {
            Word empty = tlib_text(u"");
            ws_array_data(ws_ptr(ws_array_data(ws_ptr(out.value))[0]))[k] = empty;
        }
    }
    for (Word k = 0; k < n; k++) {
        tlib_put(&out, k, tlib_nested(2));
        Word id = tlib_compact_text(tlib_libid_text(tlib_lib_raw(tlib_library_at(k))->libid).c_str());
        Word *pair = ws_array_data(ws_ptr(ws_array_data(ws_ptr(out.value))[k]));
        pair[0] = ws_counted(tlib_slot(tlib_library_at(k), TL_NAME));
        pair[1] = id;
    }
    tlib_to_register(&Rslt(), &out);
}

int tlib_delete_library(const char16_t *text) {
    Word lib = 0;
    if (text[0] == u'{') {
        ComGuid libid{};
        CLSIDFromString(text, &libid);
        lib = tlib_find_by_libid(libid);
    } else {
        lib = tlib_find_by_name(text);
    }
    if (!lib) return -1;
    return tlib_unload_if_alone(lib) ? 1 : 0;
}

// ---- Life-cycle events ----

void tlib_release_interfaces() {
    for (Word lib = tlib_library_list(); lib; lib = tlib_next(lib)) tlib_release_interfaces(lib);
}

// After a load or clear the pointers belong to no live object: cleared, never released (the
// event interfaces' too, which would otherwise be released later through a dead pointer).
void tlib_forget_interfaces() {
    for (Word lib = tlib_library_list(); lib; lib = tlib_next(lib)) {
        tlib_lib_raw(lib)->typelib = nullptr;
        for (Word n = tlib_slot(lib, TL_INTERFACES); n; n = tlib_next(n)) tlib_if_raw(n)->typeinfo = nullptr;
        for (Word n = tlib_slot(lib, TL_EVENTS); n; n = tlib_next(n)) tlib_if_raw(n)->typeinfo = nullptr;
        for (Word n = tlib_slot(lib, TL_ENUMS); n; n = tlib_next(n)) tlib_enum_raw(n)->typeinfo = nullptr;
        for (Word n = tlib_slot(lib, TL_COCLASSES); n; n = tlib_next(n)) tlib_cc_raw(n)->typeinfo = nullptr;
    }
}
