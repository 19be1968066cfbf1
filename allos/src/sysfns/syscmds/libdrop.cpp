// )LIB and )DROP: listing the saved workspaces of folders, deleting one.
//
// )LIB lists the files of a folder that are workspaces (by their header, not their names),
// sorted, in columns; without a folder it lists each folder of WSPATH that holds any, under the
// folder as written there, each real folder once. )DROP deletes a workspace only when its name
// with the workspace extensions leads to exactly one.
//
// Also lib_folder_normalise.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "char_macros.h"
#include "config.h"
#include "err.h"
#include "memory/unicode.h"
#include "names/external/hostfile.h"
#include "names/silist.h"
#include "sysfns/syscmds/syscoms.h"
#include "sysfns/syscmds/syscoms_internal.h"
#include "sysfns/syscmds/wscmds.h"
#include "wsimage/image.h"

// ---- The workspaces of one folder ----

// The names found by the last scan: malloc'd copies, kept until the next scan (an error in a
// scan leaves through the error road, past this code).
struct LibNames {
    char32_t **names;
    long count, capacity;
};
static LibNames lib_names;

static void lib_names_clear() {
    for (long i = 0; i < lib_names.count; i++) free(lib_names.names[i]);
    lib_names.count = 0;
}

static size_t lib_len32(const char32_t *s) {
    size_t n = 0;
    while (s[n]) n++;
    return n;
}

static void lib_collect(const char32_t *path, const char32_t *name, void *) {
    if (scandir_is_dots(name) || !ws_file_is_workspace(path)) return;
    if (lib_names.count == lib_names.capacity) {
        long cap = lib_names.capacity ? 2 * lib_names.capacity : 32;
        void *p = realloc(lib_names.names, (size_t)cap * sizeof(char32_t *));
        if (!p) return;
        lib_names.names = static_cast<char32_t **>(p);
        lib_names.capacity = cap;
    }
    size_t n = lib_len32(name);
    char32_t *copy = static_cast<char32_t *>(malloc((n + 1) * sizeof(char32_t)));
    if (!copy) return;
    memcpy(copy, name, (n + 1) * sizeof(char32_t));
    lib_names.names[lib_names.count++] = copy;
}

static int lib_compare(const void *a, const void *b) {
    const char32_t *x = *static_cast<char32_t *const *>(a), *y = *static_cast<char32_t *const *>(b);
    while (*x && *x == *y) x++, y++;
    return *x < *y ? -1 : *x > *y;
}

// Scans dir; answers the number of workspaces found, sorted in lib_names.
static long lib_scan(const char32_t *dir) {
    lib_names_clear();
    scandir_walk(dir, lib_collect, nullptr, 0);
    qsort(lib_names.names, (size_t)lib_names.count, sizeof(char32_t *), lib_compare);
    return lib_names.count;
}

static void lib_list() {
    listing_put_item(nullptr, ET_CHAR32, 0, LPI_START);
    for (long i = 0; i < lib_names.count; i++)
        listing_put_item(lib_names.names[i], ET_CHAR32, (int64_t)lib_len32(lib_names.names[i]),
                         LPI_PAD_AFTER);
    listing_finish();
}

// ---- Folders ----

const int LIB_LINE_TOO_LONG = 1030, LIB_LINE_FOLDER_TOO_LONG = 1055;
const int LIB_FOLDERS_MAX = 100;

void lib_folder_normalise(const char32_t *folder, char32_t *out) {
    char32_t full[PATH_MAX + 1];
    char utf8[PATH_MAX * 4 + 1], real[PATH_MAX + 1];
    const char32_t *text = folder;
    if (path_to_utf8(utf8, sizeof utf8, folder) == 0 && realpath(utf8, real)) {
        // The real path back in 32-bit characters (UTF-8 as the system gave it).
        Word k = utf8_to_units(real, (Word)strlen(real), full, 4, PATH_MAX);
        if (k >= 0) {
            full[k] = 0;
            text = full;
        }
    }
    size_t n = lib_len32(text);
    while (n > 1 && text[n - 1] == U'/') n--;
    if (n > (size_t)PATH_MAX - 1) err_raise(EN_LIMIT, 0, 0, "iosys", LIB_LINE_TOO_LONG);
    memmove(out, text, n * sizeof(char32_t));
    out[n] = 0;
}

// )LIB without a folder: each folder of WSPATH that holds a workspace.
static void lib_wspath() {
    const char16_t *setting = config_get(u"WSPATH");
    if (!setting) setting = u".";
    size_t total = str16_len(setting);
    char16_t *list = static_cast<char16_t *>(malloc((total + 1) * sizeof(char16_t)));
    if (!list) return;
    memcpy(list, setting, (total + 1) * sizeof(char16_t));
    static char32_t seen[LIB_FOLDERS_MAX][PATH_MAX];
    int seen_count = 0;
    for (size_t at = 0; at <= total;) {
        size_t end = at;
        while (end < total && list[end] != u';') end++;
        size_t len = end - at;
        if (len > (size_t)PATH_MAX - 1) {
            free(list);
            err_raise(EN_LIMIT, 0, 0, "iosys", LIB_LINE_FOLDER_TOO_LONG);
        }
        if (len > 0) {
            char32_t written[PATH_MAX], real[PATH_MAX];
            for (size_t i = 0; i < len; i++) written[i] = list[at + i];
            written[len] = 0;
            lib_folder_normalise(written, real);
            bool listed = false;
            for (int i = 0; i < seen_count && !listed; i++) {
                const char32_t *x = seen[i], *y = real;
                while (*x && *x == *y) x++, y++;
                listed = *x == *y;
            }
            if (!listed) {
                if (seen_count < LIB_FOLDERS_MAX) memcpy(seen[seen_count++], real, sizeof real);
                if (lib_scan(real) > 0) {
                    syscmd_say32(written, len);
                    syscmd_say("\n");
                    lib_list();
                }
            }
        }
        at = end + 1;
    }
    free(list);
}

void syscmd_lib(char32_t *text, long) {
    char32_t folder[PATH_MAX];
    if (!syscmd_file_arg(text, folder)) return;
    if (!*folder) {
        lib_wspath();
        return;
    }
    if (lib_scan(folder) > 0) lib_list();
}

// ---- )DROP ----

const int DROP_CANDIDATES_MAX = 16;
struct DropSearch {
    char32_t found[DROP_CANDIDATES_MAX][PATH_MAX];
    int count;
};

// Counts the workspace that name with extension leads to; answers 1 so that every extension
// is tried.
static int drop_candidate(const char16_t *extension, const char32_t *name, void *user) {
    DropSearch *s = static_cast<DropSearch *>(user);
    char32_t ext[256], path[PATH_MAX];
    size_t k = 0;
    for (; extension && extension[k] && k < 255; k++) ext[k] = extension[k];
    ext[k] = 0;
    if (ws_find_file(name, 0, ext, path, PATH_MAX) < 0 || !ws_file_is_workspace(path)) return 1;
    for (int i = 0; i < s->count && i < DROP_CANDIDATES_MAX; i++)
        if (memcmp(s->found[i], path, (lib_len32(path) + 1) * sizeof(char32_t)) == 0) return 1;
    if (s->count < DROP_CANDIDATES_MAX) memcpy(s->found[s->count], path, sizeof path);
    s->count++;
    return 1;
}

void syscmd_drop(char32_t *text, long) {
    char32_t name[PATH_MAX];
    // Without a name the IDE's drop dialog is the way: the console shows nothing.
    if (!syscmd_file_arg(text, name) || !*name) return;
    static DropSearch search;
    search.count = 0;
    ext_try_each(&WsExtList, drop_candidate, name, &search);
    if (search.count == 0 || (search.count == 1 && path_remove_ucs4(search.found[0]) != 0)) {
        syscmd_say("ws not found\n");
        return;
    }
    if (search.count > 1) {
        syscmd_say("Multiple possibilities:\n");
        for (int i = 0; i < search.count && i < DROP_CANDIDATES_MAX; i++) {
            syscmd_say("  ");
            syscmd_say32(search.found[i], lib_len32(search.found[i]));
            syscmd_say("\n");
        }
        return;
    }
    char when[64];
    time_t now = time(nullptr);
    if (ctime_r(&now, when)) syscmd_say(when);
}
