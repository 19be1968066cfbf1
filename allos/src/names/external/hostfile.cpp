// File-name and portability services.
#include "names/external/hostfile.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "char_macros.h"
#include "config.h"
#include "err.h"
#include "memory/regs.h"
#include "memory/unicode.h"

ExtList WsExtList = {u"WSEXT", u".qws:", nullptr, nullptr};
ExtList CfExtList = {u"CFEXT", u".qcf:", nullptr, nullptr};

// ---- Extension lists ----

static char16_t *wcs_dup(const char16_t *text) {
    size_t n = str16_len(text);
    char16_t *copy = (char16_t *)malloc((n + 1) * sizeof(char16_t));
    if (copy) memcpy(copy, text, (n + 1) * sizeof(char16_t));
    return copy;
}

// The list, looked up the first time along the settings chain.
static const char16_t *ext_list(ExtList *holder) {
    if (!holder->list) {
        const char16_t *v = config_get(holder->setting);
        holder->list = wcs_dup(v ? v : holder->dflt);
    }
    return holder->list ? holder->list : u"";
}

static const char16_t *ext_default(ExtList *holder, int refresh) {
    if (refresh) {
        free(holder->first);
        holder->first = nullptr;
    }
    if (!holder->first) {
        const char16_t *list = ext_list(holder);
        const char16_t *colon = str16_chr(list, u':');
        size_t n = colon ? (size_t)(colon - list) : str16_len(list);
        holder->first = (char16_t *)malloc((n + 1) * sizeof(char16_t));
        if (!holder->first) return u"";
        memcpy(holder->first, list, n * sizeof(char16_t));
        holder->first[n] = 0;
    }
    return holder->first;
}

void ext_list_set(ExtList *holder, Word *value) {
    if (ws_rank(value) != 1) err_raise(EN_RANK, 0, 0, "evext", 139);
    if (ws_kind(value) != BK_NESTED) err_raise(EN_DOMAIN, 0, 0, "evext", 140);
    Word n = ws_array_count(value);
    if (n == 0) err_raise(EN_LENGTH, 0, 0, "evext", 141);
    Word *items = ws_array_data(value);
    size_t total = 0;
    for (Word i = 0; i < n; i++) {
        Word *item = items[i] >= SMALL_CODE_LIMIT ? ws_ptr(items[i]) : nullptr;
        if (item && ws_rank(item) > 1) err_raise(EN_RANK, 0, 0, "evext", 145);
        if (!item || ws_kind(item) != BK_SIMPLE ||
            !(ElementTypeInfoTable[ws_elem_type(item)].flags & ETF_CHAR))
            err_raise(EN_DOMAIN, 0, 0, "evext", 146);
        total += (size_t)ws_array_count(item) + 1;
    }
    char16_t *list = (char16_t *)malloc(total * sizeof(char16_t));
    if (!list) err_raise(EN_WS_FULL, 0, 0, "evext", 150);
    size_t k = 0;
    for (Word i = 0; i < n; i++) {
        Word *item = ws_ptr(items[i]);
        if (i) list[k++] = u':';
        for (Word j = 0; j < ws_array_count(item); j++) list[k++] = (char16_t)char_at(item, j);
    }
    list[k] = 0;
    free(holder->list);
    holder->list = list;
    ext_default(holder, 1);
}

const char16_t *ws_ext_list(Word *value) {
    if (value) ext_list_set(&WsExtList, value);
    return ext_list(&WsExtList);
}
const char16_t *cf_ext_list(Word *value) {
    if (value) ext_list_set(&CfExtList, value);
    return ext_list(&CfExtList);
}
const char16_t *ws_ext_default(int refresh) { return ext_default(&WsExtList, refresh); }
const char16_t *cf_ext_default(int refresh) { return ext_default(&CfExtList, refresh); }

void ext_lists_forget() {
    for (ExtList *h : {&WsExtList, &CfExtList}) {
        free(h->list);
        free(h->first);
        h->list = h->first = nullptr;
    }
}

// Whether the last path component of name holds a '.'.
static bool ext_present(const char32_t *name) {
    const char32_t *base = name;
    for (const char32_t *p = name; *p; p++)
        if (*p == U'/') base = p + 1;
    return str32_chr(base, U'.') != nullptr;
}

int ext_try_each(ExtList *holder, ExtOpener opener, const char32_t *name, void *user) {
    if (ext_present(name)) return opener(ext_default(holder, 0), name, user);
    const char16_t *list = ext_list(holder);
    int r = -1;
    for (const char16_t *p = list;;) {
        const char16_t *colon = str16_chr(p, u':');
        size_t n = colon ? (size_t)(colon - p) : str16_len(p);
        char16_t entry[256];
        if (n >= 256) n = 255;
        memcpy(entry, p, n * sizeof(char16_t));
        entry[n] = 0;
        r = opener(entry, name, user);
        if (r == 0 || !colon) return r;
        p = colon + 1;
    }
}

// ---- Paths ----

int path_to_utf8(char *out, size_t capacity, const char32_t *path) {
    size_t n = 0;
    for (const char32_t *p = path; *p; p++) {
        char32_t c = *p;
        if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return EINVAL;
        char bytes[4];
        Word k = chars_to_utf8(&c, 4, 1, bytes, 4);
        if (k < 0) return EINVAL;
        if (n + (size_t)k >= capacity) return ENAMETOOLONG;
        memcpy(out + n, bytes, (size_t)k);
        n += (size_t)k;
    }
    if (n >= capacity) return ENAMETOOLONG;
    out[n] = 0;
    return 0;
}

// Converts path into buf (PATH_MAX bytes) or sets errno and answers false.
static bool path_convert(char *buf, const char32_t *path) {
    int e = path_to_utf8(buf, PATH_MAX, path);
    if (e) errno = e;
    return e == 0;
}

int path_access_ucs4(const char32_t *path, int mode) {
    char p[PATH_MAX];
    return path_convert(p, path) ? access(p, mode) : -1;
}

int path_rename_ucs4(const char32_t *from, const char32_t *to) {
    char a[PATH_MAX], b[PATH_MAX];
    return path_convert(a, from) && path_convert(b, to) ? rename(a, b) : -1;
}

int path_rename_noreplace_ucs4(const char32_t *from, const char32_t *to) {
    char a[PATH_MAX], b[PATH_MAX];
    if (!path_convert(a, from) || !path_convert(b, to)) return -1;
    if (renameat2(AT_FDCWD, a, AT_FDCWD, b, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return -1;
    // Without the flag, a hard link is the atomic test: it fails when the target exists.
    if (link(a, b) == 0) {
        if (unlink(a) == 0) return 0;
        int e = errno;
        unlink(b);
        errno = e;
        return -1;
    }
    if (errno == EEXIST) return -1;
    struct stat st;
    if (lstat(b, &st) == 0) {
        errno = EEXIST;
        return -1;
    }
    return rename(a, b);
}

FILE *path_fopen_ucs4(const char32_t *path, const char *mode) {
    char p[PATH_MAX];
    return path_convert(p, path) ? fopen(p, mode) : nullptr;
}

int path_open_ucs4(const char32_t *path, int flags, int permission) {
    char p[PATH_MAX];
    return path_convert(p, path) ? fd_open_w(p, flags, permission) : -1;
}

int path_remove_ucs4(const char32_t *path) {
    char p[PATH_MAX];
    return path_convert(p, path) ? remove(p) : -1;
}

int path_rmdir_ucs4(const char32_t *path) {
    char p[PATH_MAX];
    return path_convert(p, path) ? rmdir(p) : -1;
}

int path_mkdir_ucs4(const char32_t *path) {
    char p[PATH_MAX];
    return path_convert(p, path) ? mkdir(p, 0777) : -1;
}

int path_stat_ucs4(const char32_t *path, struct stat *status) {
    char p[PATH_MAX];
    return path_convert(p, path) ? stat(p, status) : -1;
}

// UTF-8 text back into 32-bit characters, at most capacity with the NUL; false when it does
// not fit.
static bool path_from_utf8(char32_t *out, size_t capacity, const char *text) {
    Word n = utf8_to_units(text, (Word)strlen(text), out, 4, (Word)capacity - 1);
    if (n < 0) return false;
    out[n] = 0;
    return true;
}

int path_mktemp_ucs4(char32_t *tmpl) {
    char p[PATH_MAX];
    if (!path_convert(p, tmpl)) return -1;
    size_t len = strlen(p), xs = 0;
    while (xs < len && p[len - 1 - xs] == 'X') xs++;
    if (xs < 6) {
        errno = EINVAL;
        return -1;
    }
    // mkstemp wants exactly six X's at the end: the ones before them stay.
    int fd = mkstemp(p);
    if (fd < 0) return -1;
    close(fd);
    size_t n = str32_len(tmpl);
    for (size_t i = 0; i < 6; i++) tmpl[n - 6 + i] = (unsigned char)p[len - 6 + i];
    return 0;
}

char32_t *path_full_ucs4(char32_t *target, size_t capacity, const char32_t *path) {
    char p[PATH_MAX], full[PATH_MAX];
    if (!path_convert(p, path)) return nullptr;
    if (p[0] == '/') {
        strcpy(full, p);
    } else {
        if (!getcwd(full, sizeof full)) return nullptr;
        size_t n = strlen(full);
        if (n + 1 + strlen(p) >= sizeof full) {
            errno = ENAMETOOLONG;
            return nullptr;
        }
        if (n > 1) full[n++] = '/';
        strcpy(full + n, p);
    }
    return path_from_utf8(target, capacity, full) ? target : nullptr;
}

long cwd_ucs4(char32_t *target, size_t capacity) {
    char p[PATH_MAX];
    if (!getcwd(p, sizeof p) || !path_from_utf8(target, capacity, p)) return -1;
    return (long)str32_len(target);
}

// ---- Descriptors ----

int fd_open_w(const char *path, int flags, int permission) {
    struct stat st;
    bool existed = stat(path, &st) == 0;
    int fd = (flags & O_CREAT) ? open(path, flags | O_CLOEXEC, permission)
                               : open(path, flags | O_CLOEXEC);
    if (fd <= FD_LIMIT) return fd;
    close(fd);
    if (!existed) unlink(path);
    errno = EMFILE;
    return -1;
}

const size_t TEMP_DIR_MAX = 246;  // a longer folder name is not used

int temp_file_open() {
    const char *dir = getenv("TMPDIR");
    if (!dir || !*dir || strlen(dir) >= TEMP_DIR_MAX || access(dir, W_OK) != 0) dir = "/tmp";
    if (access(dir, W_OK) != 0) dir = "./";
    int fd = open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    char name[TEMP_DIR_MAX + 16];
    snprintf(name, sizeof name, "%s/QVNXXXXXX", dir);
    fd = mkstemp(name);
    if (fd < 0) return -1;
    if (unlink(name) != 0) {
        close(fd);
        return -1;
    }
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    return fd;
}

// ---- Signals ----

SignalHandler signal_install(int signo, SignalHandler handler) {
    struct sigaction old, sa = {};
    if (sigaction(signo, nullptr, &old) != 0) return SIG_ERR;
    if (old.sa_handler == SIG_IGN) return SIG_IGN;
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sigaction(signo, &sa, nullptr);
    return old.sa_handler;
}

// ---- Wildcards ----

static pcre2_code *glob_code;
static pcre2_match_data *glob_data;
static ErrHook glob_saved_hook;
static bool glob_hooked;

static void glob_release() {
    pcre2_match_data_free(glob_data);
    pcre2_code_free(glob_code);
    glob_data = nullptr;
    glob_code = nullptr;
}

// An error while a pattern is held: the pattern goes, the error goes on.
static void glob_error_hook(uint32_t en) {
    glob_release();
    glob_hooked = false;
    ErrHook previous = glob_saved_hook;
    glob_saved_hook = nullptr;
    if (previous) previous(en);
}

int glob_compile(Word *slot, int) {
    Word *a = ws_ptr(*slot);
    Word n = ws_array_count(a);
    if (n > GLOB_PATTERN_MAX) err_raise(EN_LIMIT, 53, 0, "glob", 138);
    glob_free();
    glob_saved_hook = err_hook;
    err_hook = glob_error_hook;
    glob_hooked = true;
    // Room for "^", "$", and each character as at most 4 UTF-8 bytes or 2 ASCII ones.
    char re[4 * GLOB_PATTERN_MAX + 8];
    size_t k = 0;
    int wildcard = 0;
    re[k++] = '^';
    for (Word i = 0; i < n; i++) {
        uint32_t c = char_at(a, i);
        if (c == 0 || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return wildcard;
        if (c == '*' || c == '?') {
            if (c == '*') re[k++] = '.';
            re[k++] = c == '*' ? '*' : '.';
            wildcard = 1;
        } else if (c < 128 && strchr("$()+.[\\^{|", (int)c)) {
            re[k++] = '\\';
            re[k++] = (char)c;
        } else {
            char32_t ch = c;
            k += (size_t)chars_to_utf8(&ch, 4, 1, re + k, 4);
        }
    }
    re[k++] = '$';
    int code;
    PCRE2_SIZE offset;
    glob_code = pcre2_compile((PCRE2_SPTR)re, k, PCRE2_UTF | PCRE2_UCP | PCRE2_CASELESS, &code,
                              &offset, nullptr);
    if (glob_code) glob_data = pcre2_match_data_create_from_pattern(glob_code, nullptr);
    if (!glob_data) glob_release();
    return wildcard;
}

int glob_match(const char *name) {
    if (!glob_code) return 0;
    return pcre2_match(glob_code, (PCRE2_SPTR)name, strlen(name), 0, 0, glob_data, nullptr) >= 0;
}

void glob_free() {
    if (glob_hooked) {
        err_hook = glob_saved_hook;
        glob_saved_hook = nullptr;
        glob_hooked = false;
    }
    glob_release();
}

int glob_name_utf8(Word *slot, char *buffer) {
    Word *a = ws_ptr(*slot);
    Word n = ws_array_count(a);
    if (n > GLOB_PATTERN_MAX) err_raise(EN_LIMIT, 53, 0, "glob", 395);
    size_t k = 0;
    for (Word i = 0; i < n; i++) {
        char32_t c = char_at(a, i);
        if (c == 0 || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return 0;
        k += (size_t)chars_to_utf8(&c, 4, 1, buffer + k, 4);
    }
    buffer[k] = 0;
    return 1;
}

// ---- Folder scans ----

static DIR *scan_dir;
static ErrHook scan_saved_hook;

static void scan_close() {
    if (scan_dir) closedir(scan_dir);
    scan_dir = nullptr;
}

// An error inside a scan: the folder is closed, the error goes on.
static void scan_error_hook(uint32_t en) {
    scan_close();
    ErrHook previous = scan_saved_hook;
    scan_saved_hook = nullptr;
    if (previous) previous(en);
}

bool scandir_is_dots(const char32_t *name) {
    return name[0] == U'.' && (!name[1] || (name[1] == U'.' && !name[2]));
}

void scandir_walk(const char32_t *dir, ScandirHandler handler, void *context, int hidden) {
    char folder[PATH_MAX];
    size_t d = 0;
    while (dir[d]) d++;
    if (d == 0) {
        strcpy(folder, ".");
    } else if (path_to_utf8(folder, sizeof folder, dir) != 0) {
        return;
    }
    scan_close();
    scan_dir = opendir(folder);
    if (!scan_dir) return;
    scan_saved_hook = err_hook;
    err_hook = scan_error_hook;
    char32_t path[SCANDIR_PATH_MAX + 2];
    size_t prefix = d;
    if (d > SCANDIR_PATH_MAX) err_raise(EN_LIMIT, 284, 0, "scandir", 410);
    memcpy(path, dir, d * sizeof(char32_t));
    if (d && dir[d - 1] != U'/') path[prefix++] = U'/';
    char32_t name[SCANDIR_PATH_MAX + 2];
    while (struct dirent *e = readdir(scan_dir)) {
        const char *n = e->d_name;
        bool dots = n[0] == '.' && (!n[1] || (n[1] == '.' && !n[2]));
        if (n[0] == '.' && !dots && !hidden) continue;
        Word len = (Word)strlen(n);
        Word k = utf8_to_units(n, len, name, 4, SCANDIR_PATH_MAX + 1);
        // A name that is not UTF-8 cannot be named in APL: it is passed over.
        if (k < 0 && utf8_to_units(n, len, nullptr, 4, 0) < 0) continue;
        if (k < 0 || prefix + (size_t)k > SCANDIR_PATH_MAX) err_raise(EN_LIMIT, 284, 0, "scandir", 420);
        name[k] = 0;
        memcpy(path + prefix, name, ((size_t)k + 1) * sizeof(char32_t));
        handler(path, name, context);
    }
    err_hook = scan_saved_hook;
    scan_saved_hook = nullptr;
    scan_close();
}
