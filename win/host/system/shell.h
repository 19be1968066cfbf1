// The shell's open: a web address or a document handed to the desktop's viewer (xdg-open,
// started without a shell). Only http and https addresses and existing regular files without
// execute permission (as a path or a file:// address) are opened, and mail addresses as
// mailto:local@domain (see shell_mail_address); anything else is refused with
// the status line "Cannot open %ls". Without a display, with QUORVA_NOPOPUPS set, or when the
// viewer cannot be started, "No viewer to open %ls" is reported instead.
//
// Holds: the shell's open (shell_open, shell_open_checked: http and https addresses,
// mailto:local@domain (shell_mail_address) and existing regular files without execute permission
// only, "Cannot open %ls" otherwise; shell_viewer_spawn: xdg-open without a shell, "No viewer to
// open %ls" without a display or with QUORVA_NOPOPUPS); files dropped on windows
// (qw_drag_query_file, qw_drag_query_point, qw_drag_finish, qw_drop_count) and the driver's
// qwt_drop_files posting WM_DROPFILES; the documents folder (shell_documents_folder,
// shell_documents_path, qw_sh_get_folder_path, qw_sh_get_special_folder_path for CSIDL_PERSONAL).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/window/user.h"

// Opens target (NUL-terminated): 1 when it was handed on, else 0 after reporting.
typedef int (*ShellOpenFn)(const char16_t *target);
// The routine shell_open calls (shell_open_checked unless replaced, as I-beam 911 does).
extern ShellOpenFn shell_open_fn;
int shell_open(const char16_t *target);
// The checks above, then the viewer through shell_viewer_fn.
int shell_open_checked(const char16_t *target);
// A mail address the shell opens: local@domain, both parts non-empty, letters, digits and
// ".-_+%" only (NUL-terminated).
bool shell_mail_address(const char16_t *address);

// Starts the viewer on the UTF-8 target: 1 when started. Tests replace it to record requests.
typedef int (*ShellViewerFn)(const char *target);
extern ShellViewerFn shell_viewer_fn;
int shell_viewer_spawn(const char *target);

// ---- Files dropped on a window ----
//
// A window takes dropped files once qw_drag_accept_files (user.h) marks it. A drop
// posts WM_DROPFILES to it with a drop handle in wParam; the handle holds the names and the
// point in the window's client coordinates until qw_drag_finish frees it. Drops come only from
// the test driver (qwt_drop_files) or the presenter: nothing outside the process drops here.
typedef uint64_t QwHdrop;  // 0: none
// index 0xFFFFFFFF: the number of names. Else the length of name index (without its NUL) when
// buffer is null, or the characters copied into buffer (at most size - 1, then a NUL). 0 for
// an unknown handle or index.
uint32_t qw_drag_query_file(QwHdrop drop, uint32_t index, char16_t *buffer, uint32_t size);
// The drop point; false for an unknown handle.
bool qw_drag_query_point(QwHdrop drop, QwPoint *point);
void qw_drag_finish(QwHdrop drop);
// The drops not yet finished (counted by qwt_live); shell_drop_reset forgets them all.
size_t qw_drop_count();
void shell_drop_reset();
// The test driver's drop: the names at a client point of h, or of the nearest ancestor that
// accepts files (the point carried into its client area). False when none accepts.
bool qwt_drop_files(QwHwnd h, int32_t x, int32_t y, const std::vector<std::u16string> &names);

// ---- The documents folder ----
//
// CSIDL_PERSONAL is the documents folder: XDG_DOCUMENTS_DIR from the environment, else its line
// in $XDG_CONFIG_HOME/user-dirs.dirs ($HOME/.config when XDG_CONFIG_HOME is not an absolute
// path), else $HOME/Documents. The environment's value must be an absolute path; the file's line
// counts only in its documented form, XDG_DOCUMENTS_DIR="$HOME/…" or XDG_DOCUMENTS_DIR="/…",
// with no other "$", backslash, quote or backquote in it; a path with a ".." component is
// ignored; a rule that gives nothing passes to the next.
constexpr int32_t CSIDL_PERSONAL = 5, CSIDL_FLAG_CREATE = 0x8000;
constexpr size_t QW_MAX_PATH = 260;  // characters of a folder path with its NUL
// The folder's path (NUL-terminated, at most cap - 1 characters) into out; with create, the
// folder and any missing folder above it are made. False when no rule gives a path, the path
// does not fit, or the folder is missing (and could not be made).
bool shell_documents_folder(char16_t *out, size_t cap, bool create);
// The path the rules give, whether the folder exists or not; false when none gives one or it
// does not fit.
bool shell_documents_path(char16_t *out, size_t cap);
// SHGetFolderPathW: out holds QW_MAX_PATH characters; csidl CSIDL_PERSONAL, with
// CSIDL_FLAG_CREATE to make it. S_OK (0), E_INVALIDARG for another folder or a null out, E_FAIL
// when shell_documents_folder fails (out empty).
int32_t qw_sh_get_folder_path(QwHwnd owner, int32_t csidl, uint64_t token, uint32_t flags, char16_t *out);
// SHGetSpecialFolderPathW: the same as a truth value.
bool qw_sh_get_special_folder_path(QwHwnd owner, char16_t *out, int32_t csidl, bool create);

