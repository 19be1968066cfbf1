// Registration of served classes and of the workspace's type library (see register.h).
#include "com/server/register.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <vector>

#include "com/server/axcontrol.h"
#include "com/server/server.h"
#include "com/server/tlbgen.h"
#include "gui/guiobj.h"
#include "gui/shadow.h"
#include "host/com/guid.h"
#include "host/com/typelib.h"
#include "host/system/registry.h"
#include "host/window/cursor.h"
#include "ide/bind.h"
#include "memory/unicode.h"
#include "memory/wfmt.h"
#include "session/dlgsub.h"
#include "session/winhelp.h"
#include "status.h"

int32_t olesrv_busy;

namespace {

const char16_t ROOT_NAME[] = u"HKEY_CLASSES_ROOT";
const int REG_BADKEY = 1010;  // an empty subkey name (the Windows error's own number)
const int REG_SLOT_HELPFILE = 51;

RegistryKey *classes_root() { return registry_root(ROOT_NAME); }

// The Windows error a store error stands for, by name; its number for the file messages.
struct RegErrorName {
    int error, windows;
    const char16_t *name;
};
const RegErrorName RegErrorNames[] = {
    {ENOENT, 2, u"ERROR_FILE_NOT_FOUND"},     {EACCES, 5, u"ERROR_ACCESS_DENIED"},
    {ENOMEM, 8, u"ERROR_NOT_ENOUGH_MEMORY"},  {EINVAL, 87, u"ERROR_INVALID_PARAMETER"},
    {ENOSPC, 112, u"ERROR_DISK_FULL"},        {ERANGE, 234, u"ERROR_MORE_DATA"},
    {REG_BADKEY, 1010, u"ERROR_BADKEY"},      {EIO, 1016, u"ERROR_REGISTRY_IO_FAILED"},
};

std::u16string reg_error_name(int error) {
    for (const RegErrorName &r : RegErrorNames)
        if (r.error == error) return r.name;
    char16_t text[24];
    wfmt_snprintf(text, 24, u"%X", error);
    return text;
}
int reg_windows_error(int error) {
    for (const RegErrorName &r : RegErrorNames)
        if (r.error == error) return r.windows;
    return error;
}

// R\K, cut with "\..." when it would not fit the message's path buffer.
std::u16string reg_path(const std::u16string &parent, const char16_t *sub) {
    std::u16string p = parent.empty() ? std::u16string(ROOT_NAME) : parent;
    if (sub && sub[0]) p += u"\\" + std::u16string(sub);
    if (p.size() >= OLESRV_REG_PATH_MAX) p = p.substr(0, OLESRV_REG_PATH_MAX - 5) + u"\\...";
    return p;
}

void reg_open_failed(const std::u16string &path, int error) {
    if (error == ENOENT)
        status_info(u"Could not open registry key %ls Error %ls", path.c_str(), reg_error_name(error).c_str());
    else
        status_warning(u"Could not open registry key %ls Error %ls", path.c_str(), reg_error_name(error).c_str());
}

std::u16string guid_text(const ComGuid &g) {
    char16_t text[GUID_TEXT_UNITS];
    StringFromGUID2(g, text, GUID_TEXT_UNITS);
    return text;
}

bool guid_zero(const ComGuid &g) {
    static const ComGuid zero{};
    return com_guid_equal(g, zero);
}

// The default text value of a key; empty when it has none.
std::u16string reg_default_text(RegistryKey *key) {
    size_t size = 0;
    int type = 0;
    if (registry_query(key, u"", &type, nullptr, &size) != 0 || type != REGISTRY_STRING || size == 0) return u"";
    std::vector<char16_t> text(size / sizeof(char16_t) + 1, u'\0');
    if (registry_query(key, u"", &type, text.data(), &size) != 0) return u"";
    return text.data();
}

void busy_raise() {
    if (olesrv_busy++ == 0) qw_set_cursor(qw_load_cursor(IDC_WAIT));
}
void busy_lower() {
    if (olesrv_busy > 0) olesrv_busy--;
    if (olesrv_busy == 0) qw_set_cursor(qw_load_cursor(IDC_ARROW));
}

std::u16string served_name(Word index) {
    char16_t name[300];
    size_t n = olesrv_object_name(index, name, 300);
    return std::u16string(name, n);
}

std::u16string utf16(const char *s) {
    std::u16string w(strlen(s) + 1, u'\0');
    Word n = utf16_from_utf8(w.data(), w.size(), s, strlen(s));
    w.resize(n < 0 ? 0 : (size_t)n);
    return w;
}
std::string utf8(const std::u16string &s) {
    std::string b(3 * s.size() + 1, '\0');
    Word n = utf8_from_utf16(b.data(), b.size(), s.data(), s.size());
    b.resize(n < 0 ? 0 : (size_t)n);
    return b;
}

bool served_original(Word index) {
    int cls = gui_object_class(index);
    return (cls == GC_OLESERVER || cls == GC_ACTIVEXCONTROL) && !axc_in_container(index) && gui_server_record(index);
}

}  // namespace

// ---- Registry helpers ----

int olesrv_reg_open(RegistryKey *parent, const std::u16string &path, const char16_t *sub, int access,
                    RegistryKey **out) {
    *out = nullptr;
    int error = registry_open(parent, sub, access, out);
    if (error) reg_open_failed(reg_path(path, sub), error);
    return error;
}

int olesrv_reg_enum(RegistryKey *key, const std::u16string &path, size_t index, std::u16string *name) {
    int error = registry_enum_key(key, index, name);
    if (error && error != ENOENT) reg_open_failed(reg_path(path, nullptr), error);
    return error;
}

int olesrv_reg_delete(RegistryKey *parent, const std::u16string &path, const char16_t *sub) {
    int error = registry_delete_key(parent, sub);
    std::u16string p = reg_path(path, sub);
    if (error)
        status_error(u"Failed to delete registry key %ls Error %ls", p.c_str(), reg_error_name(error).c_str());
    else
        status_info(u"Registry key deleted %ls", p.c_str());
    return error;
}

int olesrv_reg_create(RegistryKey *parent, const std::u16string &path, const char16_t *sub, const char16_t *value,
                      RegistryKey **out) {
    if (out) *out = nullptr;
    RegistryKey *key = nullptr;
    int error = registry_create(parent, sub, &key);
    if (!error && value) {
        size_t n = 0;
        while (value[n]) n++;
        error = registry_set(key, u"", REGISTRY_STRING, value, (n + 1) * sizeof(char16_t));
    }
    std::u16string p = reg_path(path, sub);
    if (error) {
        status_error(u"Failed to create registry key %ls Error %ls", p.c_str(), reg_error_name(error).c_str());
        registry_close(key);
        return error;
    }
    if (value)
        status_info(u"Registry key created %ls [Value: %ls]", p.c_str(), value);
    else
        status_info(u"Registry key created %ls", p.c_str());
    if (out) *out = key;
    else registry_close(key);
    return 0;
}

int olesrv_delete_tree(RegistryKey *parent, const std::u16string &path, const char16_t *sub) {
    if (!sub || !sub[0]) return REG_BADKEY;
    RegistryKey *key = nullptr;
    int error = olesrv_reg_open(parent, path, sub, REGISTRY_READ | REGISTRY_WRITE, &key);
    if (error) return error;
    std::u16string here = reg_path(path, sub);
    for (;;) {
        std::u16string child;
        error = olesrv_reg_enum(key, here, 0, &child);
        if (error == ENOENT) {
            registry_close(key);
            return olesrv_reg_delete(parent, path, sub);
        }
        if (error) break;
        error = olesrv_delete_tree(key, here, child.c_str());
        if (error) break;
    }
    registry_close(key);
    return error;
}

bool olesrv_typelib_in_use(const char16_t *guid_text, const char16_t *root) {
    RegistryKey *key = nullptr;
    if (olesrv_reg_open(classes_root(), u"", root, REGISTRY_READ, &key)) return true;
    std::u16string here = reg_path(u"", root), wanted(guid_text);
    bool used = false;
    std::u16string name;
    for (size_t i = 0; !used && olesrv_reg_enum(key, here, i, &name) == 0; i++) {
        std::u16string text;
        if (registry_read_text(key, (name + u"\\TypeLib").c_str(), u"", 255, &text) != 0) continue;
        used = text.size() == wanted.size();
        for (size_t k = 0; used && k < text.size(); k++) {
            char16_t a = text[k], b = wanted[k];
            if (a >= u'a' && a <= u'z') a = (char16_t)(a - 32);
            if (b >= u'a' && b <= u'z') b = (char16_t)(b - 32);
            used = a == b;
        }
    }
    registry_close(key);
    return used;
}

// ---- Writing ----

void olesrv_progid(Word index, std::u16string *progid, std::u16string *description) {
    std::u16string n = served_name(index).substr(0, OLESRV_PROGID_NAME_MAX);
    if (gui_object_class(index) == GC_ACTIVEXCONTROL) {
        *progid = u"Quorva." + n + u"." + n + u"Ctrl.1";
        *description = u"Quorva " + n + u" Control";
    } else {
        *progid = u"quorva." + n;
        *description = u"Quorva " + n + u" Object";
    }
}

HResult olesrv_write_registry(const char16_t *served, const ComGuid &clsid, const ComGuid &typelib,
                              const ComGuid &dispinterface, const ComGuid &events, const char16_t *progid,
                              const char16_t *description, const char16_t *command, bool nested, bool control,
                              int bitmap) {
    RegistryKey *root = classes_root();
    std::u16string c = guid_text(clsid);
    auto failed = [&] {
        status_error(u"Error saving registry information for %ls", served);
        return COM_E_FAIL;
    };
    if (!nested) {
        RegistryKey *key = nullptr;
        if (olesrv_reg_create(root, u"", progid, description, &key)) return failed();
        int error = olesrv_reg_create(key, reg_path(u"", progid), u"CLSID", c.c_str());
        registry_close(key);
        if (error) return failed();
    }
    RegistryKey *classes = nullptr, *key = nullptr;
    if (olesrv_reg_create(root, u"", u"CLSID", nullptr, &classes)) return failed();
    std::u16string classes_path = reg_path(u"", u"CLSID");
    int error = olesrv_reg_create(classes, classes_path, c.c_str(), description, &key);
    registry_close(classes);
    if (error) return failed();
    std::u16string here = reg_path(classes_path, c.c_str());
    bool bad = false;
    auto put = [&](const char16_t *sub, const char16_t *value) {
        bad |= olesrv_reg_create(key, here, sub, value) != 0;
    };
    std::u16string lib = guid_text(typelib), disp = guid_text(dispinterface), sink = guid_text(events);
    put(u"ProgID", progid);
    put(u"TypeLib", lib.c_str());
    put(u"QuorvaDispInterface", disp.c_str());
    put(u"QuorvaEventInterface", sink.c_str());
    put(u"LocalServer32", command);
    put(u"InProcHandler32", u"OLE32.DLL");
    put(u"VersionIndependentProgID", progid);
    if (control) {
        put(u"Version", u"1.0");
        char16_t bitmap_text[16];
        wfmt_snprintf(bitmap_text, 16, u"%i", bitmap);
        std::u16string toolbox = std::u16string(command) + u"," + bitmap_text;
        put(u"ToolboxBitmap32", toolbox.c_str());
        RegistryKey *categories = nullptr, *misc = nullptr;
        if (olesrv_reg_create(key, here, u"Implemented Categories", nullptr, &categories) == 0) {
            std::u16string cat_path = reg_path(here, u"Implemented Categories");
            for (const char16_t *id : {u"{7DD95801-9882-11CF-9FA9-00AA006C42C4}", u"{7DD95802-9882-11CF-9FA9-00AA006C42C4}"})
                bad |= olesrv_reg_create(categories, cat_path, id, nullptr) != 0;
            registry_close(categories);
        } else {
            bad = true;
        }
        if (olesrv_reg_create(key, here, u"MiscStatus", u"0", &misc) == 0) {
            bad |= olesrv_reg_create(misc, reg_path(here, u"MiscStatus"), u"1", u"131473") != 0;
            registry_close(misc);
        } else {
            bad = true;
        }
        put(u"Control", u"");
    } else {
        put(u"Programmable", nullptr);
    }
    registry_close(key);
    return bad ? failed() : COM_S_OK;
}

HResult olesrv_update_registry(Word index, const char16_t *command, int bitmap) {
    ComServerRecord *rec = gui_server_record(index);
    if (!rec) return COM_E_FAIL;
    std::u16string p, d;
    olesrv_progid(index, &p, &d);
    status_info(u"Updating Registry for %ls", p.c_str());
    std::u16string name = served_name(index);
    return olesrv_write_registry(name.c_str(), rec->clsid, rec->typelib, rec->dispinterface, rec->event_iid,
                                 p.c_str(), d.c_str(), command, olesrv_nested(index),
                                 gui_object_class(index) == GC_ACTIVEXCONTROL, bitmap);
}

int olesrv_register_object(ComObject *lib, Word index, int do_register, const char16_t *command) {
    std::u16string name = served_name(index);
    ComServerRecord *rec = gui_server_record(index);
    bool ok = rec != nullptr;
    if (ok) {
        rec->typelib = olesrv_typelib_guid();
        olesrv_keep_guid(index, OLESRV_SLOT_TYPELIB, rec->typelib);
        char16_t help[260];
        olesrv_held_text(index, REG_SLOT_HELPFILE, help, 257);
        ComGuid clsid = rec->clsid, disp = rec->dispinterface, events = rec->event_iid;
        ok = olesrv_describe_object(lib, index, clsid, disp, events, name.c_str(), help, command) == COM_S_OK;
        if (ok && do_register) ok = olesrv_update_registry(index, command, 0) == COM_S_OK;
    }
    if (!ok) {
        status_error(u"Error Saving %ls", name.empty() ? u"[Unnamed]" : name.c_str());
        return 0;
    }
    status_info(u"Done %ls", name.c_str());
    return 1;
}

int olesrv_register_all(int do_register, const char16_t *command) {
    busy_raise();
    status_info(u"");
    status_info(u"Processing OLEServers...");
    char16_t file[TYPELIB_FILE_MAX + 8];
    olesrv_typelib_file(file, sizeof file / sizeof file[0]);
    ComObject *lib = olesrv_create_typelib(file);
    if (!lib) {
        status_error(u"Could not create type library %ls", file);
        busy_lower();
        return 0;
    }
    struct Walk {
        ComObject *lib;
        int do_register;
        const char16_t *command;
        bool failed;
    } walk{lib, do_register, command, false};
    gui_for_each_object([](Word i, void *arg) {
        Walk *w = static_cast<Walk *>(arg);
        if (!served_original(i) || olesrv_nested(i)) return 1;
        if (olesrv_register_object(w->lib, i, w->do_register, w->command)) return 1;
        w->failed = true;
        return 0;
    }, &walk);
    ComObject *written = nullptr;
    if (walk.failed || com_call<HResult>(lib, CTL_SAVEALLCHANGES) != COM_S_OK ||
        com_query(lib, &IID_ITypeLib, &written) != COM_S_OK || !written) {
        status_error(u"Error! Could not write type library %ls", file);
        com_release(lib);
        busy_lower();
        return 0;
    }
    com_release(lib);
    if (do_register) {
        std::u16string ws(file), dir = ws.substr(0, ws.find_last_of(u'/') + 1);
        if (RegisterTypeLib(written, file, dir.c_str()) != COM_S_OK) {
            status_error(u"Error! Could not register type library %ls", file);
        } else {
            TLIBATTR *attr = nullptr;
            if (com_call<HResult>(written, TLS_GETLIBATTR, &attr) == COM_S_OK && attr) {
                char16_t version[64];
                wfmt_snprintf(version, 64, u"TypeLib\\%ls\\%i.%i\\0", guid_text(attr->guid).c_str(),
                              (int)attr->wMajorVerNum, (int)attr->wMinorVerNum);
                com_call<void>(written, TLS_RELEASETLIBATTR, attr);
                RegistryKey *key = nullptr, *win64 = nullptr;
                if (registry_open(classes_root(), version, REGISTRY_READ | REGISTRY_WRITE, &key) == 0) {
                    if (registry_open(key, u"win64", REGISTRY_READ, &win64) == 0) {
                        registry_close(win64);
                        olesrv_reg_create(key, reg_path(u"", version), u"win32", file);
                    }
                    registry_close(key);
                }
            }
        }
    }
    com_release(written);
    status_info(u"Finished processing OLEServers");
    status_info(u"");
    busy_lower();
    return 1;
}

int olesrv_register_command(const char16_t *argument) {
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    exe[n > 0 ? n : 0] = 0;
    std::u16string ws = utf16(exe), workspace = olesrv_workspace_file();
    std::vector<char16_t> command(OLESRV_COMMAND_MAX + 1);
    wfmt_snprintf(command.data(), command.size(), u"%ls %ls \"%ls\"", ws.c_str(), argument ? argument : u"",
                  workspace.c_str());
    return olesrv_register_all(1, command.data());
}

// ---- Removal ----

namespace {

// The interfaces a class key names, and the library when nothing else names it.
void reg_remove_interfaces(RegistryKey *class_key, const std::u16string &path) {
    RegistryKey *root = classes_root();
    std::u16string lib;
    RegistryKey *key = nullptr;
    if (olesrv_reg_open(class_key, path, u"TypeLib", REGISTRY_READ, &key) == 0) {
        lib = reg_default_text(key);
        registry_close(key);
        olesrv_reg_delete(class_key, path, u"TypeLib");
    }
    for (const char16_t *sub : {u"QuorvaDispInterface", u"QuorvaEventInterface"}) {
        if (olesrv_reg_open(class_key, path, sub, REGISTRY_READ, &key) != 0) continue;
        std::u16string iid = reg_default_text(key);
        registry_close(key);
        if (iid.empty()) continue;
        RegistryKey *interfaces = nullptr;
        int error = olesrv_reg_open(root, u"", u"interface", REGISTRY_READ | REGISTRY_WRITE, &interfaces);
        if (!error) {
            error = olesrv_delete_tree(interfaces, reg_path(u"", u"interface"), iid.c_str());
            registry_close(interfaces);
        }
        if (!error) olesrv_reg_delete(class_key, path, sub);
    }
    if (!lib.empty() && !olesrv_typelib_in_use(lib.c_str(), u"CLSID") &&
        !olesrv_typelib_in_use(lib.c_str(), u"interface")) {
        RegistryKey *libs = nullptr;
        if (olesrv_reg_open(root, u"", u"TypeLib", REGISTRY_READ | REGISTRY_WRITE, &libs) == 0) {
            olesrv_delete_tree(libs, reg_path(u"", u"TypeLib"), lib.c_str());
            registry_close(libs);
        }
    }
}

// The tree under HKEY_CLASSES_ROOT\<parent>\<sub>; a missing key is no failure.
int reg_delete_under(const char16_t *parent, const std::u16string &sub) {
    RegistryKey *key = nullptr;
    int error = olesrv_reg_open(classes_root(), u"", parent, REGISTRY_READ | REGISTRY_WRITE, &key);
    if (!error) {
        error = olesrv_delete_tree(key, reg_path(u"", parent), sub.c_str());
        registry_close(key);
    }
    return error == ENOENT ? 0 : error;
}

HResult reg_failure(int error) { return error ? (HResult)(0x80070000u | (uint32_t)reg_windows_error(error)) : 0; }

struct UnregisterWalk {
    ComGuid typelib;
    HResult result;
};

int olesrv_unregister_object(Word index, void *arg, Word *) {
    UnregisterWalk *w = static_cast<UnregisterWalk *>(arg);
    if (w->result) return 0;
    if (served_original(index)) {
        ComServerRecord *rec = gui_server_record(index);
        std::u16string p, d;
        olesrv_progid(index, &p, &d);
        ComGuid clsid = rec->clsid, disp = rec->dispinterface;
        w->result = olesrv_delete_class(p.c_str(), &clsid, &disp, &w->typelib);
        if (w->result) return 0;
    }
    gui_for_each_child(index, olesrv_unregister_object, arg);
    return w->result ? 0 : 1;
}

}  // namespace

HResult olesrv_delete_class(const char16_t *progid, const ComGuid *clsid, const ComGuid *dispinterface,
                            const ComGuid *typelib) {
    RegistryKey *root = classes_root();
    int failure = 0;
    auto note = [&](int error) {
        if (error && error != ENOENT && !failure) failure = error;
    };
    // The ProgID and the class it names.
    std::u16string named;
    RegistryKey *key = nullptr, *sub = nullptr;
    if (olesrv_reg_open(root, u"", progid, REGISTRY_READ, &key) == 0) {
        if (olesrv_reg_open(key, reg_path(u"", progid), u"CLSID", REGISTRY_READ, &sub) == 0) {
            named = reg_default_text(sub);
            registry_close(sub);
        }
        registry_close(key);
        if (!named.empty()) note(olesrv_delete_tree(root, u"", progid));
    }
    RegistryKey *classes = nullptr;
    if (olesrv_reg_open(root, u"", u"CLSID", REGISTRY_READ | REGISTRY_WRITE, &classes) == 0) {
        std::u16string classes_path = reg_path(u"", u"CLSID");
        std::vector<std::u16string> ids;
        if (!named.empty()) ids.push_back(named);
        if (clsid) ids.push_back(guid_text(*clsid));
        for (const std::u16string &id : ids) {
            RegistryKey *class_key = nullptr;
            if (olesrv_reg_open(classes, classes_path, id.c_str(), REGISTRY_READ | REGISTRY_WRITE, &class_key)) continue;
            reg_remove_interfaces(class_key, reg_path(classes_path, id.c_str()));
            registry_close(class_key);
            note(olesrv_delete_tree(classes, classes_path, id.c_str()));
        }
        registry_close(classes);
    }
    if (dispinterface && !guid_zero(*dispinterface)) note(reg_delete_under(u"interface", guid_text(*dispinterface)));
    if (typelib && !guid_zero(*typelib)) note(reg_delete_under(u"TypeLib", guid_text(*typelib)));
    return reg_failure(failure);
}

HResult olesrv_unregister_all() {
    busy_raise();
    status_info(u"");
    status_info(u"Unregistering OLEServers...");
    UnregisterWalk walk{olesrv_typelib_guid(), 0};
    gui_for_each_child(GUI_ROOT, olesrv_unregister_object, &walk);
    char16_t file[TYPELIB_FILE_MAX + 8];
    olesrv_typelib_file(file, sizeof file / sizeof file[0]);
    std::string path = utf8(file);
    if (unlink(path.c_str()) == 0)
        status_info(u"Deleted File %ls", file);
    else
        status_info(u"Could not delete file %ls. Error %i", file, reg_windows_error(errno));
    status_info(u"Finished unregistered OLEServers");
    status_info(u"");
    busy_lower();
    return walk.result;
}

// ---- The OutOfProcessServer bind target ----

int bind_out_of_process(BindOptions *options, Word *) {
    olesrv_unregister_all();
    if (olesrv_register_all(1, options->command_line))
        message_box_info(u"Out of Process server registered successfully.");
    else
        msg_box_fmt("Could not register Out of Process server");
    return -1;
}
