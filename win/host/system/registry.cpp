// The registry stand-in over settings files (the layout is described in registry.h).
#include "host/system/registry.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <string>
#include <sys/stat.h>
#include <vector>
#include <unistd.h>

#include "char_macros.h"
#include "memory/unicode.h"

// A key: its path below the store's folder, the root's name first, names separated by '/'.
struct RegistryKey {
    int access;
    std::string rel;
};

static RegistryKey RegistryRoots[] = {
    {REGISTRY_READ | REGISTRY_WRITE, "HKEY_CLASSES_ROOT"},
    {REGISTRY_READ | REGISTRY_WRITE, "HKEY_CURRENT_USER"},
    {REGISTRY_READ | REGISTRY_WRITE, "HKEY_LOCAL_MACHINE"},
    {REGISTRY_READ | REGISTRY_WRITE, "HKEY_USERS"},
};

// A settings file larger than this is not ours: reading it is refused.
const off_t REGISTRY_FILE_MAX = 64 << 20;

// ---- UTF-8 ----

// n 16-bit characters as UTF-8, whole: a unit needs at most three bytes, a pair four.
static std::string registry_utf8(const char16_t *s, size_t n) {
    std::string out(3 * n + 1, '\0');
    out.resize((size_t)utf8_from_utf16(out.data(), out.size(), s, n));
    return out;
}

// n bytes of UTF-8 as 16-bit characters, whole: a byte gives at most one unit.
static std::u16string registry_utf16(const char *s, size_t n) {
    std::u16string out(n + 1, u'\0');
    out.resize((size_t)utf16_from_utf8(out.data(), out.size(), s, n));
    return out;
}

// ---- Key paths ----

// The store's folder: $XDG_CONFIG_HOME/quorva, else ~/.config/quorva. Only absolute paths
// count (the XDG rule); empty when neither variable gives one.
std::string registry_base() {
    const char *x = getenv("XDG_CONFIG_HOME");
    if (x && x[0] == '/') return std::string(x) + "/quorva";
    const char *h = getenv("HOME");
    if (h && h[0] == '/') return std::string(h) + "/.config/quorva";
    return std::string();
}

// Whether s (len bytes) is n bytes followed by ".conf".
static bool registry_ends_conf(const char *s, size_t len, size_t n) {
    return len == n + 5 && memcmp(s + n, ".conf", 5) == 0;
}

// The spelling of key name in folder dir: that of the entry (folder, or file with ".conf")
// that equals it, else of one that equals it ignoring case, else the name as given.
static std::string registry_spelling(const std::string &dir, const std::string &name) {
    DIR *d = opendir(dir.c_str());
    if (!d) return name;
    size_t n = name.size();
    const uint8_t *want = (const uint8_t *)name.data();
    std::string found = name;
    bool exact = false, folded = false;
    while (dirent *e = readdir(d)) {
        size_t len = strlen(e->d_name);
        if (len != n && !registry_ends_conf(e->d_name, len, n)) continue;
        const uint8_t *have = (const uint8_t *)e->d_name;
        if (chars8_cmp(have, want, n) == 0) {
            exact = true;
            break;
        }
        if (!folded && chars8_casecmp(have, want, n) == 0) {
            found.assign(e->d_name, n);
            folded = true;
        }
    }
    closedir(d);
    return exact ? name : found;
}

// Resolves subpath below parent into *rel; EINVAL for a path that would leave the store's
// folder, ENOENT when there is no store folder.
static int registry_resolve(const RegistryKey *parent, const char16_t *subpath,
                            const std::string &base, std::string *rel) {
    if (!parent || !subpath) return EINVAL;
    if (base.empty()) return ENOENT;
    *rel = parent->rel;
    const char16_t *p = subpath;
    for (;;) {
        const char16_t *end = p;
        while (*end && *end != u'\\') end++;
        size_t n = (size_t)(end - p);
        if (n == 0 || chars16_chr(p, u'/', n)) return EINVAL;
        if ((n == 1 && p[0] == u'.') || (n == 2 && p[0] == u'.' && p[1] == u'.')) return EINVAL;
        std::string spelt = registry_spelling(base + "/" + *rel, registry_utf8(p, n));
        *rel += '/';
        *rel += spelt;
        if (!*end) return 0;
        p = end + 1;
    }
}

// Whether path is a regular file (a link to one counts).
static bool registry_is_file(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Whether path is a folder.
static bool registry_is_folder(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A key exists while its file (its values) or its folder (its subkeys) does.
static bool registry_key_exists(const std::string &full) {
    return registry_is_file(full + ".conf") || registry_is_folder(full);
}

// Makes the folder path and every folder above it.
static int registry_make_folders(const std::string &path) {
    for (size_t i = 1; i <= path.size(); i++) {
        if (i < path.size() && path[i] != '/') continue;
        std::string prefix = path.substr(0, i);
        if (mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    }
    return registry_is_folder(path) ? 0 : ENOTDIR;
}

RegistryKey *registry_root(const char16_t *name) {
    if (!name) return nullptr;
    for (RegistryKey &r : RegistryRoots)
        if (str16_8_cmp(name, (const uint8_t *)r.rel.c_str()) == 0) return &r;
    return nullptr;
}

int registry_open(const RegistryKey *parent, const char16_t *subpath, int access,
                  RegistryKey **out) {
    *out = nullptr;
    std::string base = registry_base(), rel;
    if (int e = registry_resolve(parent, subpath, base, &rel)) return e;
    if (!registry_key_exists(base + "/" + rel)) return ENOENT;
    *out = new RegistryKey{access, rel};
    return 0;
}

int registry_create(const RegistryKey *parent, const char16_t *subpath, RegistryKey **out) {
    *out = nullptr;
    std::string base = registry_base(), rel;
    if (int e = registry_resolve(parent, subpath, base, &rel)) return e;
    std::string full = base + "/" + rel;
    if (!registry_key_exists(full)) {
        if (int e = registry_make_folders(full.substr(0, full.rfind('/')))) return e;
        int fd = open((full + ".conf").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) return errno;
        if (fd >= 0) close(fd);
    }
    *out = new RegistryKey{REGISTRY_READ | REGISTRY_WRITE, rel};
    return 0;
}

void registry_close(RegistryKey *key) {
    for (RegistryKey &r : RegistryRoots)
        if (key == &r) return;
    delete key;
}

// ---- Key files ----

// The key's settings file; empty when there is no store folder.
static std::string registry_file(const RegistryKey *key) {
    std::string base = registry_base();
    return base.empty() ? base : base + "/" + key->rel + ".conf";
}

// Reads a whole key file into *text; errno when it cannot (ENOENT when it is missing).
static int registry_load(const std::string &file, std::string *text) {
    text->clear();
    if (file.empty()) return ENOENT;
    int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    struct stat st;
    int e = 0;
    if (fstat(fd, &st) != 0) e = errno;
    else if (!S_ISREG(st.st_mode)) e = EISDIR;
    else if (st.st_size > REGISTRY_FILE_MAX) e = EFBIG;
    char buf[65536];
    while (!e) {
        ssize_t got = read(fd, buf, sizeof buf);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) e = errno;
        if (got <= 0) break;
        text->append(buf, (size_t)got);
        if ((off_t)text->size() > REGISTRY_FILE_MAX) e = EFBIG;
    }
    close(fd);
    return e;
}

// Writes all of text, going on after short writes; 0 or errno.
static int registry_write_all(int fd, const std::string &text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t put = write(fd, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return errno;
        done += (size_t)put;
    }
    return 0;
}

// Replaces the key file by text: written to a temporary file in the same folder and renamed
// over the old one, which keeps its permissions.
static int registry_save(const std::string &file, const std::string &text) {
    std::string tmp = file + ".XXXXXX";
    int fd = mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) return errno;
    struct stat st;
    int e = 0;
    if (stat(file.c_str(), &st) == 0 && fchmod(fd, st.st_mode & 07777) != 0) e = errno;
    if (!e) e = registry_write_all(fd, text);
    if (!e && fsync(fd) != 0) e = errno;
    if (close(fd) != 0 && !e) e = errno;
    if (!e && rename(tmp.c_str(), file.c_str()) != 0) e = errno;
    if (e) unlink(tmp.c_str());
    return e;
}

// ---- Lines ----

// Writes s with its backslashes and line feeds escaped; a name's '=' too.
static void registry_escape(std::string *out, const std::string &s, bool name) {
    for (char c : s) {
        if (c == '\\') *out += "\\\\";
        else if (c == '\n') *out += "\\n";
        else if (c == '=' && name) *out += "\\=";
        else *out += c;
    }
}

// Undoes registry_escape; an unknown escape stays as it is.
static std::string registry_unescape(const char *s, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; i++) {
        char c = s[i];
        if (c == '\\' && i + 1 < n) {
            char next = s[i + 1];
            if (next == 'n' || next == '\\' || next == '=') {
                out += next == 'n' ? '\n' : next;
                i++;
                continue;
            }
        }
        out += c;
    }
    return out;
}

// Where a value's line lies in a key file: [start, next) with the value from value to end.
struct RegistryLine {
    size_t start, value, end, next;
};

// The next "name=value" line at or after *pos: its place in *line, and *pos moved past it;
// false when no such line is left.
static bool registry_next_value(const std::string &text, size_t *pos, RegistryLine *line) {
    while (*pos < text.size()) {
        size_t start = *pos;
        size_t nl = text.find('\n', start);
        size_t end = nl == std::string::npos ? text.size() : nl;
        size_t next = nl == std::string::npos ? text.size() : nl + 1;
        size_t eq = start;
        while (eq < end && text[eq] != '=') eq += text[eq] == '\\' ? 2 : 1;
        *pos = next;
        if (eq < end) {
            *line = RegistryLine{start, eq + 1, end, next};
            return true;
        }
    }
    return false;
}

// Finds the line of the value called name (UTF-8, compared ignoring case); false when none.
static bool registry_find(const std::string &text, const std::string &name, RegistryLine *line) {
    size_t pos = 0;
    while (registry_next_value(text, &pos, line)) {
        std::string have = registry_unescape(text.data() + line->start, line->value - 1 - line->start);
        if (have.size() == name.size() &&
            chars8_casecmp((const uint8_t *)have.data(), (const uint8_t *)name.data(),
                           name.size()) == 0)
            return true;
    }
    return false;
}

// The value of a hex digit in either case, or -1.
static int registry_hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes a value's text into its bytes and type; EINVAL for damaged hex digits.
static int registry_decode(const char *s, size_t n, int *type, std::string *bytes) {
    bytes->clear();
    if (n >= 2 && s[0] == '\\' && s[1] == 'x') {
        *type = REGISTRY_BINARY;
        if (n % 2) return EINVAL;
        for (size_t i = 2; i < n; i += 2) {
            int hi = registry_hex_digit(s[i]), lo = registry_hex_digit(s[i + 1]);
            if (hi < 0 || lo < 0) return EINVAL;
            *bytes += (char)(hi << 4 | lo);
        }
        return 0;
    }
    if (n >= 2 && s[0] == '\\' && s[1] == 'd') {
        *type = REGISTRY_DWORD;
        if (n == 2 || n > 12) return EINVAL;
        uint64_t v = 0;
        for (size_t i = 2; i < n; i++) {
            if (s[i] < '0' || s[i] > '9') return EINVAL;
            v = v * 10 + (uint64_t)(s[i] - '0');
        }
        if (v > UINT32_MAX) return EINVAL;
        uint32_t word = (uint32_t)v;
        bytes->assign((const char *)&word, sizeof word);
        return 0;
    }
    if (n >= 2 && s[0] == '\\' && s[1] == 'm') {
        *type = REGISTRY_MULTI_STRING;
        std::u16string wide;
        for (size_t i = 2, start = 2; i <= n; i++) {
            if (i < n && !(s[i] == '\\' && i + 1 < n && s[i + 1] == '0')) {
                if (s[i] == '\\') i++;  // an escape pair stays whole
                continue;
            }
            std::string text = registry_unescape(s + start, i - start);
            if (i < n || i > start) wide += registry_utf16(text.data(), text.size()) + u'\0';
            start = ++i + 1;
        }
        wide += u'\0';
        if (wide.size() == 1) wide += u'\0';  // no texts: the two NULs of an empty list
        bytes->assign((const char *)wide.data(), wide.size() * sizeof(char16_t));
        return 0;
    }
    *type = REGISTRY_STRING;
    std::string text = registry_unescape(s, n);
    std::u16string wide = registry_utf16(text.data(), text.size());
    bytes->assign((const char *)wide.c_str(), (wide.size() + 1) * sizeof(char16_t));
    return 0;
}

// The line that stores a value, line feed included.
static std::string registry_encode(const std::string &name, int type, const void *data,
                                   size_t size) {
    std::string line;
    registry_escape(&line, name, true);
    line += '=';
    if (type == REGISTRY_BINARY) {
        static const char Hex[] = "0123456789abcdef";
        line += "\\x";
        for (size_t i = 0; i < size; i++) {
            uint8_t b = ((const uint8_t *)data)[i];
            line += Hex[b >> 4];
            line += Hex[b & 15];
        }
    } else if (type == REGISTRY_DWORD) {
        uint32_t word = 0;
        memcpy(&word, data, size < sizeof word ? size : sizeof word);
        line += "\\d" + std::to_string(word);
    } else if (type == REGISTRY_MULTI_STRING) {
        const char16_t *s = (const char16_t *)data;
        size_t n = size / sizeof(char16_t);
        line += "\\m";
        for (size_t i = 0; i < n && s[i];) {
            const char16_t *nul = chars16_chr(s + i, 0, n - i);
            size_t end = nul ? (size_t)(nul - s) : n;
            if (i) line += "\\0";
            registry_escape(&line, registry_utf8(s + i, end - i), false);
            i = end + 1;
        }
    } else {
        const char16_t *s = (const char16_t *)data;
        size_t n = size / sizeof(char16_t);
        const char16_t *nul = chars16_chr(s, 0, n);
        if (nul) n = (size_t)(nul - s);
        registry_escape(&line, registry_utf8(s, n), false);
    }
    line += '\n';
    return line;
}

// A value's name as the file spells it before escaping.
static std::string registry_name(const char16_t *name) {
    return registry_utf8(name, str16_len(name));
}

int registry_query(const RegistryKey *key, const char16_t *name, int *type, void *data,
                   size_t *size) {
    std::string text, bytes;
    RegistryLine line;
    if (int e = registry_load(registry_file(key), &text)) return e;
    if (!registry_find(text, registry_name(name), &line)) return ENOENT;
    int t;
    if (int e = registry_decode(text.data() + line.value, line.end - line.value, &t, &bytes))
        return e;
    if (type) *type = t;
    size_t room = *size;
    *size = bytes.size();
    if (!data) return 0;
    if (room < bytes.size()) return ERANGE;
    memcpy(data, bytes.data(), bytes.size());
    return 0;
}

int registry_enum_value(const RegistryKey *key, size_t index, std::u16string *name, int *type,
                        std::string *bytes) {
    std::string text;
    RegistryLine line;
    if (int e = registry_load(registry_file(key), &text)) return e;
    size_t pos = 0;
    while (registry_next_value(text, &pos, &line)) {
        if (index-- != 0) continue;
        std::string have = registry_unescape(text.data() + line.start, line.value - 1 - line.start);
        *name = registry_utf16(have.data(), have.size());
        return registry_decode(text.data() + line.value, line.end - line.value, type, bytes);
    }
    return ENOENT;
}

int registry_enum_key(const RegistryKey *key, size_t index, std::u16string *name) {
    std::string base = registry_base();
    if (base.empty()) return ENOENT;
    std::string dir = base + "/" + key->rel;
    DIR *d = opendir(dir.c_str());
    if (!d) return ENOENT;
    std::vector<std::string> names;
    while (dirent *e = readdir(d)) {
        std::string n = e->d_name;
        if (n == "." || n == "..") continue;
        if (registry_ends_conf(n.data(), n.size(), n.size() - 5)) n.resize(n.size() - 5);
        else if (!registry_is_folder(dir + "/" + n)) continue;  // a temporary file, or not ours
        if (!n.empty()) names.push_back(n);
    }
    closedir(d);
    std::sort(names.begin(), names.end(), [](const std::string &a, const std::string &b) {
        size_t n = a.size() < b.size() ? a.size() : b.size();
        int c = chars8_casecmp((const uint8_t *)a.data(), (const uint8_t *)b.data(), n);
        return c != 0 ? c < 0 : a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    names.erase(std::unique(names.begin(), names.end()), names.end());  // a key's file and folder
    if (index >= names.size()) return ENOENT;
    *name = registry_utf16(names[index].data(), names[index].size());
    return 0;
}

int registry_read_text(const RegistryKey *parent, const char16_t *subpath, const char16_t *name,
                       size_t max_units, std::u16string *out) {
    out->clear();
    RegistryKey *key = nullptr;
    if (int e = registry_open(parent, subpath, REGISTRY_READ, &key)) return e;
    int type = 0;
    size_t size = 0;
    int e = registry_query(key, name, &type, nullptr, &size);
    std::u16string text(size / sizeof(char16_t) + 1, u'\0');
    if (!e && type != REGISTRY_STRING) e = EINVAL;
    if (!e) e = registry_query(key, name, &type, text.data(), &size);
    registry_close(key);
    if (e) return e;
    text.resize(str16_len(text.c_str()));
    if (text.size() > max_units) return ERANGE;
    *out = text;
    return 0;
}

int registry_set(const RegistryKey *key, const char16_t *name, int type, const void *data,
                 size_t size) {
    if (!(key->access & REGISTRY_WRITE)) return EACCES;
    std::string file = registry_file(key), text;
    int e = registry_load(file, &text);
    if (e && e != ENOENT) return e;
    std::string utf8 = registry_name(name);
    std::string add = registry_encode(utf8, type, data, size);
    RegistryLine line;
    if (registry_find(text, utf8, &line)) {
        text.replace(line.start, line.next - line.start, add);
    } else {
        if (!text.empty() && text.back() != '\n') text += '\n';
        text += add;
    }
    return registry_save(file, text);
}

int registry_delete_value(const RegistryKey *key, const char16_t *name) {
    if (!(key->access & REGISTRY_WRITE)) return EACCES;
    std::string file = registry_file(key), text;
    if (int e = registry_load(file, &text)) return e;
    RegistryLine line;
    if (!registry_find(text, registry_name(name), &line)) return ENOENT;
    text.erase(line.start, line.next - line.start);
    return registry_save(file, text);
}

// nftw step of a key deletion: files first, then their emptied folders.
static int registry_remove_entry(const char *path, const struct stat *, int, struct FTW *) {
    return remove(path) != 0 ? errno : 0;
}

int registry_delete_key(const RegistryKey *parent, const char16_t *subpath) {
    std::string base = registry_base(), rel;
    if (int e = registry_resolve(parent, subpath, base, &rel)) return e;
    std::string full = base + "/" + rel;
    bool had_file = unlink((full + ".conf").c_str()) == 0;
    if (!had_file && errno != ENOENT) return errno;
    if (!registry_is_folder(full)) return had_file ? 0 : ENOENT;
    int r = nftw(full.c_str(), registry_remove_entry, 16, FTW_DEPTH | FTW_PHYS);
    return r > 0 ? r : r < 0 ? errno : 0;
}
