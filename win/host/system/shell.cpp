// The shell's open over xdg-open, files dropped on windows and the documents folder (see shell.h).
#include "host/system/shell.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "host/system/process.h"
#include "host/window/msgloop.h"
#include "memory/unicode.h"
#include "status.h"

ShellOpenFn shell_open_fn = shell_open_checked;
ShellViewerFn shell_viewer_fn = shell_viewer_spawn;

int shell_open(const char16_t *target) { return shell_open_fn(target); }

static bool shell_has_prefix(const std::string &s, const char *prefix) {
    size_t n = strlen(prefix);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; i++)
        if ((char)((s[i] >= 'A' && s[i] <= 'Z') ? s[i] + 32 : s[i]) != prefix[i]) return false;
    return true;
}

// A regular file that exists and that nobody may execute.
static bool shell_plain_file(const char *path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISREG(st.st_mode) && !(st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH));
}

bool shell_mail_address(const char16_t *address) {
    size_t at = 0, n = 0;
    for (; address[n]; n++) {
        char16_t c = address[n];
        if (c == u'@') {
            if (at) return false;
            at = n + 1;
            continue;
        }
        bool plain = (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
        if (!plain && c != u'.' && c != u'-' && c != u'_' && c != u'+' && c != u'%') return false;
    }
    return at > 1 && at < n;
}

int shell_open_checked(const char16_t *target) {
    size_t n = 0;
    while (target[n]) n++;
    std::string text(4 * n + 1, '\0');
    Word k = utf8_from_utf16(text.data(), text.size(), target, n);
    bool ok = k > 0;
    if (ok) text.resize((size_t)k);
    if (ok && text.find_first_of(std::string("\0\r\n", 3)) != std::string::npos) ok = false;
    if (ok && shell_has_prefix(text, "mailto:")) {
        ok = shell_mail_address(target + 7);
    } else if (ok && !shell_has_prefix(text, "http://") && !shell_has_prefix(text, "https://")) {
        // A file: as a path, or as a file:// address without escapes.
        std::string path = shell_has_prefix(text, "file://") ? text.substr(7) : text;
        ok = !path.empty() && path[0] == '/' && path.find('%') == std::string::npos &&
             shell_plain_file(path.c_str());
    }
    if (!ok) {
        status_error(u"Cannot open %ls", target);
        return 0;
    }
    const char *popups = getenv("QUORVA_NOPOPUPS");
    bool display = getenv("DISPLAY") || getenv("WAYLAND_DISPLAY");
    if ((popups && *popups) || (!display && shell_viewer_fn == shell_viewer_spawn) || !shell_viewer_fn(text.c_str())) {
        status_error(u"No viewer to open %ls", target);
        return 0;
    }
    return 1;
}

int shell_viewer_spawn(const char *target) {
    const char *path = getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string viewer = dirs.substr(start, end - start) + "/xdg-open";
        start = end + 1;
        if (viewer[0] != '/') continue;  // a relative folder of PATH is not searched
        if (access(viewer.c_str(), X_OK) != 0) continue;
        char *argv[] = {const_cast<char *>("xdg-open"), const_cast<char *>(target), nullptr};
        pid_t pid;
        if (proc_spawn(viewer.c_str(), argv, proc_fds_none(), &pid) != 0) return 0;
        proc_reap_detached(pid);
        return 1;
    }
    return 0;
}

// ---- Files dropped on a window ----

namespace {

struct ShellDrop {
    QwHdrop handle;
    QwPoint point;
    std::vector<std::u16string> names;
};
std::vector<ShellDrop> shell_drops;
QwHdrop shell_drop_next = 1;

ShellDrop *shell_drop_find(QwHdrop drop) {
    for (ShellDrop &d : shell_drops)
        if (d.handle == drop) return &d;
    return nullptr;
}

}  // namespace

uint32_t qw_drag_query_file(QwHdrop drop, uint32_t index, char16_t *buffer, uint32_t size) {
    ShellDrop *d = shell_drop_find(drop);
    if (!d) return 0;
    if (index == 0xFFFFFFFFu) return (uint32_t)d->names.size();
    if (index >= d->names.size()) return 0;
    const std::u16string &name = d->names[index];
    if (!buffer) return (uint32_t)name.size();
    if (size == 0) return 0;
    uint32_t n = (uint32_t)std::min<size_t>(name.size(), size - 1);
    std::copy(name.begin(), name.begin() + n, buffer);
    buffer[n] = 0;
    return n;
}

bool qw_drag_query_point(QwHdrop drop, QwPoint *point) {
    ShellDrop *d = shell_drop_find(drop);
    if (!d) return false;
    *point = d->point;
    return true;
}

void qw_drag_finish(QwHdrop drop) {
    for (size_t i = 0; i < shell_drops.size(); i++)
        if (shell_drops[i].handle == drop) {
            shell_drops.erase(shell_drops.begin() + (ptrdiff_t)i);
            return;
        }
}

size_t qw_drop_count() { return shell_drops.size(); }
void shell_drop_reset() { shell_drops.clear(); }

bool qwt_drop_files(QwHwnd h, int32_t x, int32_t y, const std::vector<std::u16string> &names) {
    QwPoint p{x, y};
    if (!qw_is_window(h) || !qw_client_to_screen(h, &p)) return false;
    while (h && !((uint64_t)qw_get_window_long(h, GWL_EXSTYLE) & WS_EX_ACCEPTFILES))
        h = (qw_get_window_long(h, GWL_STYLE) & WS_CHILD) ? qw_get_parent(h) : 0;
    if (!h || !qw_screen_to_client(h, &p)) return false;
    QwHdrop handle = shell_drop_next++;
    shell_drops.push_back(ShellDrop{handle, p, names});
    if (qw_post(h, WM_DROPFILES, handle, 0)) return true;
    qw_drag_finish(handle);
    return false;
}

// ---- The documents folder ----

namespace {

const char SHELL_DOCS_KEY[] = "XDG_DOCUMENTS_DIR=\"";

// An absolute path without a ".." component.
bool shell_sound_path(const std::string &p) {
    if (p.empty() || p[0] != '/') return false;
    for (size_t at = 0; at != std::string::npos; at = p.find('/', at + 1))
        if (p.compare(at, 3, "/..") == 0 && (at + 3 == p.size() || p[at + 3] == '/')) return false;
    return true;
}

// The documents folder's line of user-dirs.dirs, made absolute with home; empty when there is
// no line in the documented form.
std::string shell_user_dirs_documents(const std::string &home) {
    const char *config = getenv("XDG_CONFIG_HOME");
    std::string dir = config && config[0] == '/' ? std::string(config) : home.empty() ? std::string() : home + "/.config";
    if (dir.empty()) return "";
    std::ifstream f(dir + "/user-dirs.dirs");
    std::string line;
    while (std::getline(f, line)) {
        if (line.compare(0, sizeof SHELL_DOCS_KEY - 1, SHELL_DOCS_KEY) != 0) continue;
        std::string v = line.substr(sizeof SHELL_DOCS_KEY - 1);
        if (v.size() < 2 || v.back() != '"') return "";
        v.pop_back();
        if (v.compare(0, 5, "$HOME") == 0 && (v.size() == 5 || v[5] == '/')) {
            if (home.empty()) return "";
            v = home + v.substr(5);
        }
        if (v.find_first_of("$\\\"`") != std::string::npos) return "";
        return v;
    }
    return "";
}

bool shell_make_folders(const std::string &path) {
    for (size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
        std::string part = path.substr(0, at);
        if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
        if (at == std::string::npos) break;
    }
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

// The rules' path, empty when none gives one.
static std::string shell_documents_rule() {
    const char *h = getenv("HOME");
    std::string home = h && shell_sound_path(h) ? std::string(h) : std::string();
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    const char *env = getenv("XDG_DOCUMENTS_DIR");
    if (env && shell_sound_path(env)) return env;
    std::string path = shell_user_dirs_documents(home);
    if (shell_sound_path(path)) return path;
    return home.empty() ? std::string() : home + "/Documents";
}

static bool shell_path_out(const std::string &path, char16_t *out, size_t cap) {
    if (path.empty() || utf16_from_utf8(out, cap, path.data(), path.size()) < 0) {
        out[0] = 0;
        return false;
    }
    return true;
}

bool shell_documents_path(char16_t *out, size_t cap) {
    if (!out || !cap) return false;
    return shell_path_out(shell_documents_rule(), out, cap);
}

bool shell_documents_folder(char16_t *out, size_t cap, bool create) {
    if (!out || !cap) return false;
    out[0] = 0;
    std::string path = shell_documents_rule();
    if (path.empty()) return false;
    struct stat st;
    bool there = stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    if (!there && !(create && shell_make_folders(path))) return false;
    return shell_path_out(path, out, cap);
}

int32_t qw_sh_get_folder_path(QwHwnd owner, int32_t csidl, uint64_t token, uint32_t flags, char16_t *out) {
    (void)owner, (void)token, (void)flags;
    const int32_t S_OK_ = 0, E_INVALIDARG_ = (int32_t)0x80070057u, E_FAIL_ = (int32_t)0x80004005u;
    if (!out || (csidl & ~CSIDL_FLAG_CREATE) != CSIDL_PERSONAL) return E_INVALIDARG_;
    return shell_documents_folder(out, QW_MAX_PATH, (csidl & CSIDL_FLAG_CREATE) != 0) ? S_OK_ : E_FAIL_;
}

bool qw_sh_get_special_folder_path(QwHwnd owner, char16_t *out, int32_t csidl, bool create) {
    return qw_sh_get_folder_path(owner, csidl | (create ? CSIDL_FLAG_CREATE : 0), 0, 0, out) == 0;
}

