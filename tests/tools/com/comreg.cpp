// The registry keys of the test partner library (see comreg.h) and, built with COMREG_MAIN, the
// fixture program comreg: "comreg LIBRARY TYPELIB" writes them into the store of
// $XDG_CONFIG_HOME for the transcripts.
#include "comreg.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/system/registry.h"
#include "memory/unicode.h"

namespace {

const char16_t CALC_PROGID[] = u"Quorva.TestCalc";
const char16_t CALC_CLSID[] = u"{6A1F3C52-8D0B-4E7A-9C15-2B7D40E9A311}";
const char16_t CALC_LIBID[] = u"{6A1F3C52-8D0B-4E7A-9C15-2B7D40E9A310}";
const char16_t CALC_DESCRIPTION[] = u"Quorva test calculator";
// The control of the same library: a class with a Control key, two verbs and a toolbox bitmap
// (a file that cannot be loaded here).
const char16_t DIAL_PROGID[] = u"Quorva.TestDial";
const char16_t DIAL_CLSID[] = u"{6A1F3C52-8D0B-4E7A-9C15-2B7D40E9A321}";
const char16_t DIAL_DESCRIPTION[] = u"Quorva test dial";

// Two classes of the same library without a type library: calculators that give no type
// information, and objects without IDispatch.
const struct {
    const char16_t *progid, *clsid, *description;
} ComregPlainClassTable[] = {
    {u"Quorva.TestBare", u"{6A1F3C52-8D0B-4E7A-9C15-2B7D40E9A341}", u"Quorva test calculator without type information"},
    {u"Quorva.TestPlain", u"{6A1F3C52-8D0B-4E7A-9C15-2B7D40E9A331}", u"Quorva test object without IDispatch"},
};
// The interfaces of the type library, by IID.
const struct {
    const char16_t *iid, *name;
} ComregInterfaceTable[] = {
    {u"{6A1F3C52-8D0B-4E7A-9C15-2B7D40E9A312}", u"ITestCalc"},
    {u"{6A1F3C52-8D0B-4E7A-9C15-2B7D40E9A313}", u"ITestItems"},
    {u"{6A1F3C52-8D0B-4E7A-9C15-2B7D40E9A314}", u"ITestPlain"},
    {u"{6A1F3C52-8D0B-4E7A-9C15-2B7D40E9A315}", u"_ITestCalcEvents"},
    {u"{6A1F3C52-8D0B-4E7A-9C15-2B7D40E9A322}", u"ITestDial"},
    {u"{6A1F3C52-8D0B-4E7A-9C15-2B7D40E9A323}", u"_ITestDialEvents"},
};

struct Writer {
    int failure = 0;
    // The string value name of the key path below HKEY_CLASSES_ROOT, the key made as needed.
    void put(const std::u16string &path, const std::u16string &value, const char16_t *name = u"") {
        if (failure) return;
        RegistryKey *key = nullptr;
        failure = registry_create(registry_root(u"HKEY_CLASSES_ROOT"), path.c_str(), &key);
        if (failure) return;
        failure = registry_set(key, name, REGISTRY_STRING, value.c_str(), (value.size() + 1) * sizeof(char16_t));
        registry_close(key);
    }
    void drop(const std::u16string &path) {
        int rc = registry_delete_key(registry_root(u"HKEY_CLASSES_ROOT"), path.c_str());
        if (!failure && rc != 0 && rc != ENOENT) failure = rc;
    }
};

std::u16string wide(const char *path) {
    size_t n = strlen(path);
    std::u16string out(n + 1, u'\0');
    Word units = utf16_from_utf8(out.data(), out.size(), path, n);
    out.resize(units < 0 ? 0 : (size_t)units);
    return out;
}

}  // namespace

int comreg_write(const char *library, const char *typelib) {
    if (!library || !typelib || library[0] != '/' || typelib[0] != '/') return EINVAL;
    Writer w;
    std::u16string cls = std::u16string(u"CLSID\\") + CALC_CLSID, lib = std::u16string(u"TypeLib\\") + CALC_LIBID;
    w.drop(CALC_PROGID);
    w.drop(cls);
    w.drop(lib);
    std::u16string dial = std::u16string(u"CLSID\\") + DIAL_CLSID;
    w.drop(DIAL_PROGID);
    w.drop(dial);
    for (const auto &row : ComregInterfaceTable) w.drop(std::u16string(u"Interface\\") + row.iid);
    for (const auto &row : ComregPlainClassTable) {
        std::u16string key = std::u16string(u"CLSID\\") + row.clsid;
        w.drop(row.progid);
        w.drop(key);
        w.put(row.progid, row.description);
        w.put(std::u16string(row.progid) + u"\\CLSID", row.clsid);
        w.put(key, row.description);
        w.put(key + u"\\ProgID", row.progid);
        w.put(key + u"\\InprocServer32", wide(library));
    }

    w.put(CALC_PROGID, CALC_DESCRIPTION);
    w.put(std::u16string(CALC_PROGID) + u"\\CLSID", CALC_CLSID);
    w.put(cls, CALC_DESCRIPTION);
    w.put(cls + u"\\ProgID", CALC_PROGID);
    w.put(cls + u"\\InprocServer32", wide(library));
    w.put(cls + u"\\TypeLib", CALC_LIBID);
    w.put(cls + u"\\Version", u"1.0");
    w.put(lib + u"\\1.0", CALC_DESCRIPTION);
    w.put(lib + u"\\1.0\\0\\win64", wide(typelib));
    w.put(lib + u"\\1.0\\FLAGS", u"0");
    w.put(DIAL_PROGID, DIAL_DESCRIPTION);
    w.put(std::u16string(DIAL_PROGID) + u"\\CLSID", DIAL_CLSID);
    w.put(dial, DIAL_DESCRIPTION);
    w.put(dial + u"\\ProgID", DIAL_PROGID);
    w.put(dial + u"\\InprocServer32", wide(library));
    w.put(dial + u"\\Control", u"");
    w.put(dial + u"\\TypeLib", CALC_LIBID);
    w.put(dial + u"\\Version", u"1.0");
    w.put(dial + u"\\Verb\\0", u"&Edit,0,2");
    w.put(dial + u"\\Verb\\1", u"&Turn,0,2");
    w.put(dial + u"\\ToolboxBitmap32", wide(library) + u", 1");
    for (const auto &row : ComregInterfaceTable) {
        std::u16string itf = std::u16string(u"Interface\\") + row.iid;
        w.put(itf, row.name);
        w.put(itf + u"\\TypeLib", CALC_LIBID);
        w.put(itf + u"\\TypeLib", u"1.0", u"Version");
    }
    return w.failure;
}

int comreg_put(const char16_t *path, const char16_t *value, const char16_t *name) {
    Writer w;
    w.put(path, value, name);
    return w.failure;
}

#ifdef COMREG_MAIN
int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: comreg LIBRARY TYPELIB (absolute paths)\n");
        return 2;
    }
    if (registry_base().empty()) {
        fprintf(stderr, "comreg: no settings store (XDG_CONFIG_HOME or HOME)\n");
        return 1;
    }
    int rc = comreg_write(argv[1], argv[2]);
    if (rc) fprintf(stderr, "comreg: cannot write the keys: errno %d\n", rc);
    return rc ? 1 : 0;
}
#endif
