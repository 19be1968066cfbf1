// The shell's open: a web address or a document handed to the desktop's viewer (xdg-open,
// started without a shell). Only http and https addresses and existing regular files without
// execute permission (as a path or a file:// address) are opened; anything else is refused with
// the status line "Cannot open %ls". Without a display, with QUORVA_NOPOPUPS set, or when the
// viewer cannot be started, "No viewer to open %ls" is reported instead.
#pragma once

// Opens target (NUL-terminated): 1 when it was handed on, else 0 after reporting.
typedef int (*ShellOpenFn)(const char16_t *target);
// The routine shell_open calls (shell_open_checked unless replaced, as I-beam 911 does).
extern ShellOpenFn shell_open_fn;
int shell_open(const char16_t *target);
// The checks above, then the viewer through shell_viewer_fn.
int shell_open_checked(const char16_t *target);

// Starts the viewer on the UTF-8 target: 1 when started. Tests replace it to record requests.
typedef int (*ShellViewerFn)(const char *target);
extern ShellViewerFn shell_viewer_fn;
int shell_viewer_spawn(const char *target);
