// The development environment's start: its window classes (each under instance_class_name's
// name, listed for the exit) and dock kinds, the splash bitmap, the hidden main window (the
// session form), the check of the session font's metrics and the first showing of the main
// window.
//
// Routines: IdeClassTable, ide_register_classes, ide_load_toolbar_icons, window_set_icons, greet_show (greet_wnd_proc), session_form_create,
// font_check_metrics, session_show, session_text_window.
#pragma once

#include <cstdint>

#include "host/draw/font.h"
#include "host/window/user.h"

const int IDE_CLASS_COUNT = 22;
// The base names in registration order.
extern const char16_t *const IdeClassNames[IDE_CLASS_COUNT];
// Registers the classes and the dock kinds: 1, or 0 as soon as one registration fails (the
// classes registered so far stay listed for the exit).
int ide_register_classes();
// Tests make the registration of the class at this position fail (-1: none).
extern int ide_class_fail_at;
// The IDE's window icons by number, 16 and 32 pixels, cut from the session's tool images
// "TB_NORMAL" for the numbers the windows use (10, 16, 17, 21 to 25; none elsewhere). Made once;
// ide_load_toolbar_icons is the class registration's first step.
const int IDE_ICON_COUNT = 26;
extern QwGdiObj ide_icons_small[IDE_ICON_COUNT], ide_icons_big[IDE_ICON_COUNT];
void ide_load_toolbar_icons();
// Gives the window the small and the big icon of that number (WM_SETICON); nothing for a
// number without icons.
void window_set_icons(QwHwnd window, int number);
// Shows (on) the splash: the bitmap file (else the setting GREET_BITMAP; a name without a folder
// is taken in the folder of the setting QUORVA) as a topmost popup centred on the screen; none
// for a silent start, a missing or undecodable file. Off removes it.
void greet_show(int on, const char16_t *file);
QwHwnd greet_window();
// The main window, hidden: its client area the session's cells plus a scroll bar's width and 54
// pixels. After ten refused creations the start-up message and exit code 8.
QwHwnd session_form_create();
// Tests make the creation fail this many times.
extern int session_form_refusals;
// The text metrics of the DC's font: usable ones as they are; with a font, its LOGFONT sizes,
// else 8 by 16 with a warning; none usable without a font ends the program (exit code 1).
bool font_check_metrics(QwHdc dc, QwGdiObj font, QwTextMetric *tm);
// The first showing of the main window (stream -1: at once; else only when the descriptor is
// interactive); a runtime application is refused instead. Answers whether it was shown.
int session_show(int stream);
extern int session_shown;
// The start-up show command (SW_SHOWNORMAL unless the start asked otherwise).
extern int32_t ide_startup_show_command;
// The session as a window program: the classes registered, the main window made with the
// session text window, lines read through the window manager's key loop, the caption set and,
// unless a runtime application runs, the main window shown.
void ide_session_open();
// The session text window inside the main window.
QwHwnd session_text_window();
extern QwHwnd session_text_hwnd;
