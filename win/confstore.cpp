// The configuration store: the store key chosen by INIFILE, and reading and writing values
// below it (or below any root and key path) through the registry stand-in.
//
// Routines: config_store_key (the store key from INIFILE); the values below it (config_read_ and
// config_write_, reg_read_ and reg_write_); window rectangles; confirmations; reg_copy_tree (the
// copy of a key with its subkeys); a list's columns (config_load_list_columns,
// config_save_list_columns); langbar_copy_to_user and langbar_fix_value_types (the machine's
// language-bar settings copied into the user's key: "help text" a list of texts).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app.h"
#include "char_macros.h"
#include "config.h"
#include "status.h"

ConfigRoot ConfigRootTable[] = {
    {u"HKEY_CLASSES_ROOT", nullptr},
    {u"HKEY_CURRENT_USER", nullptr},
    {u"HKEY_LOCAL_MACHINE", nullptr},
    {u"HKEY_USERS", nullptr},
    {nullptr, nullptr},
};
const int CONFIG_ROOT_USER = 1, CONFIG_ROOT_MACHINE = 2;  // rows of ConfigRootTable

const char16_t CONFIG_PROGRAM_KEY[] = u"SOFTWARE\\Quorva\\Quorva Marlix-64 16.0 Unicode";

// The key a runtime without INIFILE uses: no such store exists.
static const char16_t STORE_EMPTY_KEY[] = u" ";

const size_t STORE_PATH_MAX = 1024;  // characters of a key path below a root, NUL included

static char16_t store_path[CONFIG_KEY_MAX + 1];
static RegistryKey *store_root;
static bool store_known;

// Looks up the root keys' handles in the registry stand-in.
static void store_fill_roots() {
    for (ConfigRoot *r = ConfigRootTable; r->name; r++) r->handle = registry_root(r->name);
}

// INIFILE from the command line, else from the environment; empty when neither gives it.
static void store_inifile(char16_t *text) {
    if (cmdline_param(u"INIFILE", text, CONFIG_KEY_MAX + 1)) return;
    const char *v = getenv("INIFILE");
    text[0] = 0;
    if (v) utf16_from_utf8(text, CONFIG_KEY_MAX, v, strlen(v));
}

const char16_t *config_store_key(RegistryKey **root) {
    if (!store_known) {
        store_fill_roots();
        char16_t text[CONFIG_KEY_MAX + 1];
        store_inifile(text);
        store_root = ConfigRootTable[CONFIG_ROOT_USER].handle;
        const char16_t *path = text;
        if (!text[0]) {
            path = app_runtime && !app_edit_only && !app_preview ? STORE_EMPTY_KEY
                                                                  : CONFIG_PROGRAM_KEY;
        } else {
            for (char16_t *c = text; *c; c++) *c = (char16_t)cm_fold(*c);
            while (*path == u'\\') path++;
            for (ConfigRoot *r = ConfigRootTable; r->name; r++) {
                size_t n = str16_len(r->name);
                if (chars16_cmp(path, r->name, n) != 0) continue;
                store_root = r->handle;
                path += n;
                if (*path) path++;  // the separator after the root's name
                break;
            }
        }
        str16_ncopy(store_path, path, CONFIG_KEY_MAX);
        store_path[CONFIG_KEY_MAX] = 0;
        store_known = true;
    }
    if (root) *root = store_root;
    return store_path;
}

void config_store_reset() {
    store_known = false;
    store_path[0] = 0;
    store_root = nullptr;
}

// The key path sub below base into out; false for the empty store, an empty base (the root
// itself is no store) or a path too long.
static bool store_join(const char16_t *base, const char16_t *sub, size_t sub_len, char16_t *out) {
    size_t n = str16_len(base);
    if (n == 0 || str16_cmp(base, STORE_EMPTY_KEY) == 0) return false;
    if (n + 1 + sub_len >= STORE_PATH_MAX) return false;
    chars16_copy(out, base, n);
    if (sub_len) out[n++] = u'\\';
    chars16_copy(out + n, sub, sub_len);
    out[n + sub_len] = 0;
    return true;
}

// Splits a value path: the key path of its subkeys below base into key, the value's name
// into *name. False when there is no such key path.
static bool store_split(const char16_t *value_path, const char16_t *base, char16_t *key,
                        const char16_t **name) {
    const char16_t *slash = str16_rchr(value_path, u'\\');
    *name = slash ? slash + 1 : value_path;
    return store_join(base, value_path, slash ? (size_t)(slash - value_path) : 0, key);
}

int config_store_exists() {
    RegistryKey *key;
    if (config_open_subkey(nullptr, REGISTRY_READ, &key)) return 0;
    registry_close(key);
    return 1;
}

int config_open_subkey(const char16_t *subpath, int access, RegistryKey **out) {
    *out = nullptr;
    RegistryKey *root;
    const char16_t *base = config_store_key(&root);
    char16_t path[STORE_PATH_MAX];
    if (!subpath) subpath = u"";
    if (!store_join(base, subpath, str16_len(subpath), path)) return EINVAL;
    return registry_open(root, path, access, out);
}

int config_recreate_subkey(const char16_t *subpath, RegistryKey **out) {
    *out = nullptr;
    if (app_runtime) return EROFS;  // a runtime never writes settings
    RegistryKey *root;
    const char16_t *base = config_store_key(&root);
    char16_t path[STORE_PATH_MAX];
    if (!store_join(base, subpath, str16_len(subpath), path)) return EINVAL;
    int e = registry_delete_key(root, path);
    if (e && e != ENOENT) return e;
    return registry_create(root, path, out);
}

int config_delete_window_rects() {
    if (app_runtime) return 1;
    RegistryKey *root;
    const char16_t *base = config_store_key(&root);
    char16_t path[STORE_PATH_MAX];
    static const char16_t RECTS[] = u"WindowRects";
    if (!store_join(base, RECTS, str16_len(RECTS), path)) return 0;
    int e = registry_delete_key(root, path);
    return !e || e == ENOENT;
}

// ---- Values below any key ----

size_t reg_read_value(const char16_t *value_path, void *buffer, size_t size,
                      const RegistryKey *root, const char16_t *base) {
    char16_t path[STORE_PATH_MAX];
    const char16_t *name;
    RegistryKey *key;
    if (!store_split(value_path, base, path, &name)) return 0;
    if (registry_open(root, path, REGISTRY_READ, &key)) return 0;
    size_t got = size;
    int e = registry_query(key, name, nullptr, buffer, &got);
    registry_close(key);
    return e ? 0 : got;
}

// Ends the bytes read into buffer (capacity characters) as a string.
static char16_t *store_terminate(char16_t *buffer, size_t capacity, size_t bytes) {
    size_t end = bytes / sizeof(char16_t);
    buffer[end < capacity - 1 ? end : capacity - 1] = 0;
    return buffer;
}

char16_t *reg_read_string(const char16_t *value_path, char16_t *buffer, size_t capacity,
                          const RegistryKey *root, const char16_t *base) {
    if (!buffer) {
        // The value may change between the two reads: the second one decides.
        size_t need = reg_read_value(value_path, nullptr, 0, root, base);
        size_t chars = need / sizeof(char16_t) + 1;
        char16_t *copy = (char16_t *)malloc(chars * sizeof(char16_t));
        if (!copy) return nullptr;
        size_t got = need ? reg_read_value(value_path, copy, need, root, base) : 0;
        return store_terminate(copy, chars, got);
    }
    if (capacity == 0) return buffer;
    size_t got = reg_read_value(value_path, buffer, capacity * sizeof(char16_t), root, base);
    return store_terminate(buffer, capacity, got);
}

// The name of a root key, for messages.
static const char16_t *store_root_name(const RegistryKey *root) {
    for (ConfigRoot *r = ConfigRootTable; r->name; r++)
        if (r->handle == root) return r->name;
    return u"";
}

// Reports a write that failed; answers 0 for the writer to return.
static int store_write_failed(const char16_t *name, const RegistryKey *root,
                              const char16_t *base) {
    status_error(u"Could not add %ls to the registry section %ls\\%ls.", name, store_root_name(root), base);
    return 0;
}

// Writes one value, creating its key as needed; 1, or 0 after reporting a failure.
static int store_write(const char16_t *value_path, int type, const void *data, size_t size,
                       const RegistryKey *root, const char16_t *base) {
    char16_t path[STORE_PATH_MAX];
    const char16_t *name;
    RegistryKey *key;
    bool ok = store_split(value_path, base, path, &name) && registry_create(root, path, &key) == 0;
    if (ok) {
        ok = registry_set(key, name, type, data, size) == 0;
        registry_close(key);
    }
    return ok ? 1 : store_write_failed(name, root, base);
}

int reg_write_binary(const char16_t *value_path, const void *data, size_t size,
                     const RegistryKey *root, const char16_t *base) {
    if (app_runtime) return 1;
    return store_write(value_path, REGISTRY_BINARY, data, size, root, base);
}

int reg_write_string(const char16_t *value_path, const char16_t *text, const RegistryKey *root,
                     const char16_t *base) {
    if (app_runtime) return 1;
    return store_write(value_path, REGISTRY_STRING, text, (str16_len(text) + 1) * sizeof(char16_t),
                       root, base);
}

int reg_delete_value(const char16_t *value_path, const RegistryKey *root, const char16_t *base) {
    return app_runtime ? 1 : reg_delete_value_always(value_path, root, base);
}

int reg_delete_value_always(const char16_t *value_path, const RegistryKey *root, const char16_t *base) {
    char16_t path[STORE_PATH_MAX];
    const char16_t *name;
    RegistryKey *key;
    if (!store_split(value_path, base, path, &name)) return store_write_failed(name, root, base);
    int e = registry_open(root, path, REGISTRY_WRITE, &key);
    if (!e) {
        e = registry_delete_value(key, name);
        registry_close(key);
    }
    return !e || e == ENOENT ? 1 : store_write_failed(name, root, base);
}

char16_t *reg_read_machine(const char16_t *value_path, char16_t *buffer, size_t capacity) {
    store_fill_roots();
    return reg_read_string(value_path, buffer, capacity,
                           ConfigRootTable[CONFIG_ROOT_MACHINE].handle, CONFIG_PROGRAM_KEY);
}

// ---- Values below the store key ----

char16_t *config_read_string(const char16_t *value_path, char16_t *buffer, size_t capacity) {
    RegistryKey *root;
    const char16_t *base = config_store_key(&root);
    return reg_read_string(value_path, buffer, capacity, root, base);
}

int32_t config_read_int(const char16_t *value_path, int32_t dflt) {
    char16_t text[256];
    config_read_string(value_path, text, 256);
    if (!text[0]) return dflt;
    return config_int32(config_decimal(text, nullptr));
}

int config_write_string(const char16_t *value_path, const char16_t *text) {
    if (app_runtime) return 1;
    RegistryKey *root;
    const char16_t *base = config_store_key(&root);
    return reg_write_string(value_path, text, root, base);
}

int config_write_int(const char16_t *value_path, int32_t value) {
    char16_t text[16];
    char digits[16];
    snprintf(digits, sizeof digits, "%i", value);
    str8_to_16_copy(text, (const uint8_t *)digits);
    return config_write_string(value_path, text);
}

int32_t config_file_stack_size() { return config_read_int(u"files\\file_stack_size", 10); }

// prefix followed by name, cut to CONFIG_KEY_MAX characters, in out (CONFIG_KEY_MAX + 1).
static char16_t *store_entry_path(char16_t *out, const char16_t *prefix, const char16_t *name) {
    size_t n = str16_len(prefix);
    chars16_copy(out, prefix, n);
    str16_ncopy(out + n, name, CONFIG_KEY_MAX - n);
    out[CONFIG_KEY_MAX] = 0;
    return out;
}

char16_t *config_files_entry(const char16_t *name) {
    char16_t *entry = (char16_t *)malloc((CONFIG_KEY_MAX + 1) * sizeof(char16_t));
    return entry ? store_entry_path(entry, u"files\\", name) : nullptr;
}

int config_save_window_rect(const ConfigRect *rect, const char16_t *name) {
    char16_t path[CONFIG_KEY_MAX + 1], text[64];
    char digits[64];
    snprintf(digits, sizeof digits, "%i,%i,%i,%i", rect->left, rect->top, rect->right,
             rect->bottom);
    str8_to_16_copy(text, (const uint8_t *)digits);
    return config_write_string(store_entry_path(path, u"WindowRects\\", name), text);
}

int config_clear_window_rect(const char16_t *name) {
    char16_t path[CONFIG_KEY_MAX + 1];
    return config_write_string(store_entry_path(path, u"WindowRects\\", name), u"");
}

size_t config_load_window_rect(const char16_t *name, ConfigRect *rect) {
    char16_t path[CONFIG_KEY_MAX + 1];
    const char16_t *text = config_value(store_entry_path(path, u"WindowRects\\", name));
    if (!text) return 0;
    int64_t v[4];
    const char16_t *p = text;
    for (int i = 0; i < 4; i++) {
        const char16_t *end;
        v[i] = config_decimal(p, &end);
        if (end == p || (i < 3 && *end != u',')) return 0;
        p = end + (i < 3);
    }
    int32_t *sides[4] = {&rect->left, &rect->top, &rect->right, &rect->bottom};
    for (int i = 0; i < 4; i++)
        *sides[i] = config_int32(v[i]);
    return str16_len(text);
}

int config_confirm_get(const char16_t *name, int32_t *answer) {
    char16_t path[CONFIG_KEY_MAX + 1], text[256];
    config_read_string(store_entry_path(path, u"Confirmations\\", name), text, 256);
    const char16_t *end;
    int64_t v = config_decimal(text, &end);
    if (end == text || v == -1) return 0;
    *answer = config_int32(v);
    return 1;
}

int config_confirm_set(const char16_t *name, int32_t answer) {
    char16_t path[CONFIG_KEY_MAX + 1];
    return config_write_int(store_entry_path(path, u"Confirmations\\", name), answer);
}

int config_confirm_delete(const char16_t *name) {
    char16_t path[CONFIG_KEY_MAX + 1];
    RegistryKey *root;
    const char16_t *base = config_store_key(&root);
    return reg_delete_value(store_entry_path(path, u"Confirmations\\", name), root, base);
}

// ---- A list's columns ----

static std::u16string store_columns_path(const char16_t *name, const char16_t *what) {
    return std::u16string(name) + u"\\" + what;
}

int config_load_list_columns(const char16_t *name, int32_t *order, int32_t *widths, size_t count) {
    RegistryKey *root;
    const char16_t *base = config_store_key(&root);
    int got = 0;
    size_t size = count * sizeof(int32_t);
    int32_t *into[2] = {order, widths};
    const char16_t *what[2] = {u"ColumnsOrder", u"ColumnsWidths"};
    for (int k = 0; k < 2; k++) {
        if (!count || !into[k]) continue;
        std::string bytes(size + 1, '\0');  // one byte more: a longer value does not fit
        std::u16string path = store_columns_path(name, what[k]);
        if (reg_read_value(path.c_str(), nullptr, 0, root, base) != size) continue;
        if (reg_read_value(path.c_str(), bytes.data(), size, root, base) != size) continue;
        memcpy(into[k], bytes.data(), size);
        got |= 1 << k;
    }
    return got;
}

int config_save_list_columns(const char16_t *name, const int32_t *order, const int32_t *widths,
                             size_t count) {
    RegistryKey *root;
    const char16_t *base = config_store_key(&root);
    size_t size = count * sizeof(int32_t);
    int a = reg_write_binary(store_columns_path(name, u"ColumnsOrder").c_str(), order, size, root, base);
    int b = reg_write_binary(store_columns_path(name, u"ColumnsWidths").c_str(), widths, size, root, base);
    return a && b;
}

// ---- The language bar's settings ----

static const char16_t LANGBAR_KEY[] = u"SOFTWARE\\Quorva\\Quorva Marlix-64 16.0 Unicode\\LanguageBar";

// The room the copies give a value's name (characters) and data (bytes); a value beyond it is
// passed over.
const size_t REG_COPY_NAME_MAX = 512, REG_COPY_DATA_MAX = 4096;
const size_t LANGBAR_NAME_MAX = 2048, LANGBAR_DATA_MAX = 1024;

int reg_copy_tree(const RegistryKey *from, const RegistryKey *to) {
    std::u16string name;
    std::string bytes;
    int type = 0;
    for (size_t i = 0; registry_enum_value(from, i, &name, &type, &bytes) != ENOENT; i++) {
        if (name.size() > REG_COPY_NAME_MAX || bytes.size() > REG_COPY_DATA_MAX) continue;
        size_t size = 0;
        if (registry_query(to, name.c_str(), nullptr, nullptr, &size) == 0) continue;  // kept
        if (int e = registry_set(to, name.c_str(), type, bytes.data(), bytes.size())) return e;
    }
    for (size_t i = 0; registry_enum_key(from, i, &name) == 0; i++) {
        RegistryKey *sub_from = nullptr, *sub_to = nullptr;
        int e = registry_open(from, name.c_str(), REGISTRY_READ, &sub_from);
        if (!e) e = registry_create(to, name.c_str(), &sub_to);
        if (!e) e = reg_copy_tree(sub_from, sub_to);
        if (sub_from) registry_close(sub_from);
        if (sub_to) registry_close(sub_to);
        if (e) return e;
    }
    return 0;
}

// Rewrites the text values of one element key: "help text" as a list of texts (its one text),
// the others as plain texts. Values that are not text are left as they are.
static void langbar_fix_element(const RegistryKey *key) {
    std::u16string name;
    std::string bytes;
    int type = 0;
    for (size_t i = 0; registry_enum_value(key, i, &name, &type, &bytes) != ENOENT; i++) {
        if (name.size() > LANGBAR_NAME_MAX || bytes.size() > LANGBAR_DATA_MAX) continue;
        if (type != REGISTRY_STRING && type != REGISTRY_MULTI_STRING) continue;
        std::u16string text((const char16_t *)bytes.data(), bytes.size() / sizeof(char16_t));
        text.resize(str16_len(text.c_str()));  // the first text of a list
        bool help = str16_casecmp(name.c_str(), u"help text") == 0;
        text += u'\0';
        if (help) text += u'\0';
        registry_set(key, name.c_str(), help ? REGISTRY_MULTI_STRING : REGISTRY_STRING,
                     text.data(), text.size() * sizeof(char16_t));
    }
}

void langbar_fix_value_types() {
    store_fill_roots();
    RegistryKey *elements = nullptr;
    std::u16string path = std::u16string(LANGBAR_KEY) + u"\\Elements", name;
    if (registry_open(ConfigRootTable[CONFIG_ROOT_USER].handle, path.c_str(),
                      REGISTRY_READ | REGISTRY_WRITE, &elements))
        return;
    for (size_t i = 0; registry_enum_key(elements, i, &name) == 0; i++) {
        RegistryKey *element = nullptr;
        if (registry_open(elements, name.c_str(), REGISTRY_READ | REGISTRY_WRITE, &element)) continue;
        langbar_fix_element(element);
        registry_close(element);
    }
    registry_close(elements);
}

int langbar_copy_to_user() {
    store_fill_roots();
    RegistryKey *machine = nullptr, *user = nullptr;
    if (registry_open(ConfigRootTable[CONFIG_ROOT_MACHINE].handle, LANGBAR_KEY, REGISTRY_READ,
                      &machine))
        return 0;
    const RegistryKey *user_root = ConfigRootTable[CONFIG_ROOT_USER].handle;
    int e = registry_delete_key(user_root, LANGBAR_KEY);
    if (!e || e == ENOENT) e = registry_create(user_root, LANGBAR_KEY, &user);
    if (!e) {
        reg_copy_tree(machine, user);
        langbar_fix_value_types();
    }
    if (user) registry_close(user);
    registry_close(machine);
    return e ? 0 : 1;
}
