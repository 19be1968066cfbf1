// Around the reader: clearing the workspace, finding a workspace file along WSPATH, telling
// whether a file is a workspace, asking before an older image is overwritten, the size of the
// session heap for a session file, and session files: the session object written from the
// session heap (format 7) and read back into it, then copied over the workspace's own.
//
// On Linux WSPATH's entries are separated by ";" and joined to the name with "/", one trailing
// "/" of an entry dropped; "\" and ":" are ordinary characters. A name holding "/" is tried as
// given. The search works over the setting's text in place, so it allocates nothing.
//
// Routines: ws_find_file (along WSPATH), ws_file_is_workspace, ws_confirm_overwrite,
// session_heap_size, ws_clear, ws_reinit_instances; session files (session_save_file,
// session_write_file, session_load_file: the session object through the session heap as format 7).
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "partners/sv.h"
#include "app.h"
#include "config.h"
#include "err.h"
#include "gui/rebuild.h"
#include "display/channel.h"
#include "memory/memarea.h"
#include "memory/regs.h"
#include "memory/unicode.h"
#include "memory/walks/wscheck.h"
#include "names/events.h"
#include "names/external/hostfile.h"
#include "names/ns.h"
#include "oo/classes.h"
#include "sysfns/loadguard.h"
#include "sysfns/sysvar.h"
#include "wsimage/copy.h"
#include "wsimage/image.h"

static const int LINE_REINIT_INSTANCES = 1783;

uint64_t session_heap_size(uint64_t file_bytes) {
    if (file_bytes <= 4095) return 4096;
    uint64_t n = (uint64_t)((double)file_bytes * 2.142857142857143);
    return mem_round_up(n, 8);
}

// The name with ext after it when its last component has no ".".
static size_t with_extension(char32_t *out, size_t capacity, const char32_t *name,
                             const char32_t *ext) {
    size_t n = 0, last = 0;
    for (; name[n]; n++)
        if (name[n] == U'/') last = n + 1;
    bool dot = false;
    for (size_t i = last; i < n; i++) dot |= name[i] == U'.';
    size_t e = 0;
    if (!dot && ext)
        while (ext[e]) e++;
    if (n + e + 1 > capacity) return 0;
    memcpy(out, name, n * sizeof(char32_t));
    if (e) memcpy(out + n, ext, e * sizeof(char32_t));
    out[n + e] = 0;
    return n + e;
}

// Whether the candidate exists with the access asked for and is not a folder.
static bool candidate_found(const char32_t *path, int mode) {
    struct stat st;
    return path_access_ucs4(path, mode) == 0 && path_stat_ucs4(path, &st) == 0 &&
           !S_ISDIR(st.st_mode);
}

static int found(const char32_t *path, int mode, char32_t *out, size_t out_capacity) {
    if (out && out_capacity) {
        size_t n = 0;
        for (; path[n] && n + 1 < out_capacity; n++) out[n] = path[n];
        out[n] = 0;
    }
    if (mode != R_OK) return 0;
    return path_open_ucs4(path, O_RDONLY | O_CLOEXEC, 0);
}

int ws_find_file(const char32_t *name, int mode, const char32_t *ext, char32_t *out,
                 size_t out_capacity) {
    char32_t file[PATH_MAX], candidate[PATH_MAX];
    size_t n = with_extension(file, PATH_MAX, name, ext);
    if (n == 0) return -1;
    bool has_slash = false;
    for (size_t i = 0; i < n; i++) has_slash |= file[i] == U'/';
    if (has_slash) return candidate_found(file, mode) ? found(file, mode, out, out_capacity) : -1;
    const char16_t *list = config_get(u"WSPATH");
    if (!list) list = u".";
    for (const char16_t *entry = list;; ) {
        const char16_t *end = entry;
        while (*end && *end != u';') end++;
        size_t len = (size_t)(end - entry);
        if (len > 1 && entry[len - 1] == u'/') len--;
        if (len > 0 && len + 1 + n + 1 <= PATH_MAX) {
            for (size_t i = 0; i < len; i++) candidate[i] = entry[i];
            candidate[len] = U'/';
            memcpy(candidate + len + 1, file, (n + 1) * sizeof(char32_t));
            if (candidate_found(candidate, mode))
                return found(candidate, mode, out, out_capacity);
        }
        if (!*end) return -1;
        entry = end + 1;
    }
}

int ws_file_is_workspace(const char32_t *path) {
    struct stat st;
    if (path_stat_ucs4(path, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    int fd = path_open_ucs4(path, O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) return 0;
    uint8_t b[WS_HEADER_BYTES];
    int64_t k = file_read_progress(fd, b, sizeof b);
    fd_close(fd);
    return k == (int64_t)sizeof b && b[0] == WS_MAGIC && b[1] == WSF_WORKSPACE;
}

// The question goes to standard error and is answered yes, as a suppressed pop-up answers it.
int ws_confirm_overwrite(const char32_t *path, int session, int suppress) {
    char32_t file[PATH_MAX];
    if (!with_extension(file, PATH_MAX, path, session ? U".qse" : nullptr)) return 0;
    int fd = path_open_ucs4(file, O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) return 0;
    uint8_t b[4];
    int64_t k = file_read_progress(fd, b, sizeof b);
    fd_close(fd);
    if (k != 4 || b[0] != WS_MAGIC) return 0;
    if (b[1] != WSF_WORKSPACE && b[1] != WSF_NONE && b[1] != WSF_SESSION) return 0;
    if ((b[2] << 8 | b[3]) >= WS_VERSION || suppress) return 0;
    const char16_t *quiet = config_get(u"QUORVA_NOCONVMSG");
    if (quiet && *quiet) return 0;
    fprintf(stderr,
            "If you overwrite this %s, you will not\nbe able to %s it with an older version of\n"
            "Quorva APL. Do you wish to continue?\n",
            session ? "session file" : "workspace", session ? "load" : ")LOAD");
    fflush(stderr);
    return 0;
}

// ---- Clearing ----

// The session object is kept across the clear in the session heap.
void ws_clear(int, int) {
    se_preserve();
    ws_before_discard();
    ws_make_clear();
    se_restore();
    se_discard();
    ws_gui_after_clear();
    sv_wait_idle();
}

void ws_reinit_instances(int flag) {
    if (flag) err_raise(EN_NONCE, 0, 0, "load", LINE_REINIT_INSTANCES);
    oo_setup_instances();
}

// ---- Session files ----

static const char32_t SESSION_EXT[] = U".qse";
static const int32_t LINE_SESSION_SAVE = 2903, LINE_SESSION_LOAD = 2904;
// Guard rows a session-file load passes over: windows, shared variables, OLE clients, mapped
// files and references from the session namespace into the root space.
static const uint32_t SESSION_LOAD_SKIP = 1u << 0 | 1u << 2 | 1u << 6 | 1u << 8 | 1u << 9;

static void files_put_text32(const char32_t *s) {
    for (; *s; s++) channel_put_char(*s);
}
static void files_put_text8(const char *s) {
    for (; *s; s++) channel_put_char((unsigned char)*s);
}

int session_write_file(const char32_t *path) {
    se_preserve();
    int code = 0;
    ws_select_heap(HEAP_LOAD);
    uint32_t en = err_guarded([&] { code = ws_save_file(path, WSF_SESSION, 0, 0); });
    se_discard();
    if (en) err_raise(en, 0, 0, "load", LINE_SESSION_SAVE);
    return code;
}

int session_save_file(const char32_t *path, int announce) {
    char32_t file[PATH_MAX], full[PATH_MAX];
    if (!with_extension(file, PATH_MAX, path, SESSION_EXT)) return -LC_NOT_CREATED;
    const char32_t *target = path_full_ucs4(full, PATH_MAX, file) ? full : file;
    if (uint32_t refused = ws_guard_check(0, nullptr, nullptr)) return -(int)refused;
    evt_broadcast(EVT_SAVE_REQUEST);
    int code = session_write_file(target);
    if (code == 0 && announce) {
        files_put_text8("Session file ");
        files_put_text32(target);
        files_put_text8(" saved ");
        struct stat st;
        char when[32] = "\n";
        time_t t = 0;
        if (path_stat_ucs4(target, &st) == 0) {
            t = st.st_mtime;
            ctime_r(&t, when);
        }
        files_put_text8(when);
    }
    if (ws_debug_flags & 0x300) ws_check(2);
    return code;
}

// An empty session object in slot 13: ⎕PW, ⎕SE and ⎕PATH as in a clear workspace.
static void session_rebuild() {
    slot_release(&root_slot(RT_SESSION));
    Word *v = ws_alloc_array(ET_POINTER, 1, SSV_ITEMS);
    memset(ws_array_data(v), 0, SSV_ITEMS * 8);
    root_slot(RT_SESSION) = ws_word(v);
    sysvar_make_value(SVN_PW);
    sysvar_make_value(SVN_PATH);
    sysvar_make_value(SVN_SE);
}

int session_load_file(const char32_t *path, int, int raise) {
    char32_t file[PATH_MAX];
    if (!with_extension(file, PATH_MAX, path, SESSION_EXT)) return -1;
    if (uint32_t refused = ws_guard_check(SESSION_LOAD_SKIP, nullptr, nullptr)) return -(int)refused;
    int fd = path_open_ucs4(file, O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        fd_close(fd);
        return -1;
    }
    // The image is read into a session heap of its own, then its session object is copied into
    // the workspace in place of the current one.
    static int open_fd;
    open_fd = fd;
    int code = -1;
    bool replacing = false;
    uint32_t en = err_guarded([&] {
        se_alloc_preserve(session_heap_size((uint64_t)st.st_size));
        ws_select_heap(HEAP_LOAD);
        code = ws_read_image(fd, WS_MODE_INTO_HEAP, file_read_progress, [](int d) {
            if (d == open_fd) open_fd = -1;
            return fd_close(d);
        }, 0);
        bool has_session = (uint64_t)root_slot(RT_SESSION) >= (uint64_t)SMALL_CODE_LIMIT;
        ws_select_heap(HEAP_WS);
        if (code == 0 && !has_session) code = -1;
        if (code != 0) return;
        replacing = true;
        gui_discard_session_objects();
        se_set_aside();
        se_restore();
        se_redirect_stale();
    });
    if (open_fd >= 0) fd_close(open_fd);
    open_fd = -1;
    se_discard();
    if (en) {
        // A failure after the session object was set aside leaves an empty one in its place;
        // before that the workspace's own is still whole and stays.
        if (replacing)
            err_guarded([] {
                slot_release(&Rarg());
                session_rebuild();
                se_redirect_stale();
            });
        if (raise) err_raise(en, 0, 0, "load", LINE_SESSION_LOAD);
        return -1;
    }
    ws_compact(0, -1);
    return code;
}
