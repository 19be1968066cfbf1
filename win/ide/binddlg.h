// The Create bound file dialog: a Save As request whose extension panel (the "BindExtension"
// controls) is run by bind_dlg_hook.
//
// Routines: bind_file_dialog (the Save As request BindSaveAs through bind_save_as, none until the
// file dialogs land; workspace extensions stripped, the folder, console implying runtime, the
// filter's extension added); bind_dlg_hook (check boxes, isolation combo, CDN_TYPECHANGE,
// CDN_FILEOK with the key and icon checks); bind_dlg_layout, bind_dlg_enable_standard,
// bind_dlg_type_changed; bind_dlg_browse (the browse button's Open request BindOpenFile through
// bind_open_file, none until the file dialogs land); dlg_find_control, path_complete_from_folder,
// bind_dlg_isolation_warning.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/controls/comctl.h"
#include "host/window/user.h"
#include "ide/bind.h"

// The Save As request: the title, the filters (BindTypeTable's texts and patterns), the
// 1-based filter index (in and out), the file name (the record's output_file, 260 units, in
// and out), the initial and then current folder, the overwrite prompt, and the panel's hook,
// which gets WM_INITDIALOG with custom as lParam.
struct BindSaveAs {
    uint64_t owner;
    const char16_t *title;
    int32_t filter_index;
    char16_t *file;
    char16_t folder[260];
    bool overwrite_prompt;
    QwWndProc hook;
    const char16_t *template_name;
    int64_t custom;
};
// The system's Save As dialog over a request: nonzero when Save was pressed. None in this
// build (null reads as cancelled) until the file dialogs land.
extern int (*bind_save_as)(BindSaveAs *request);

// The Open request of the panel's browse button: owner the Save As dialog, the title, the
// filters as "text\0pattern\0...\0", the 1-based filter index, the initial and then chosen
// file (260 units), the initial folder and the default extension. The file must exist.
struct BindOpenFile {
    QwHwnd owner;
    const char16_t *title;
    const char16_t *filter;
    int32_t filter_index;
    char16_t file[260];
    char16_t folder[260];
    const char16_t *default_ext;
};
// The system's Open dialog over a request: nonzero when a file was chosen. None in this build
// (null reads as cancelled) until the file dialogs land.
extern int (*bind_open_file)(BindOpenFile *request);
// The browse button's Open dialog: the field's text (completed against the Save As dialog's
// current folder) is the initial file and its folder the initial folder; the chosen file goes
// into the field.
void bind_dlg_browse(QwHwnd dialog, QwHwnd field, const char16_t *title, const char16_t *filter);

// The notices the Save As dialog sends the panel as WM_NOTIFY: the type combo changed, and
// Save pressed (the hook answers nonzero to keep the dialog open).
const int32_t CDN_FILEOK = -606, CDN_TYPECHANGE = -607;
struct BindNotify {
    QwNmhdr hdr;
    const BindSaveAs *request;
};
// Posted at initialisation: lays the panel out again once it is on screen.
const uint32_t BINDDLG_RELAYOUT = WM_USER + 100;

// Runs the dialog over the record: nonzero when Save was pressed; the record then holds the
// chosen name (its extension added when it had none), type and flags.
int bind_file_dialog(BindOptions *options, uint64_t owner);
// The panel's hook: initialisation, commands, the type change, Save, resizing, and WM_HELP
// (the control's pop-up from the dialogs help file).
int64_t bind_dlg_hook(QwHwnd panel, uint32_t msg, uint64_t wp, int64_t lp);
// The control of that number: the window itself, else the first found depth-first below it.
QwHwnd dlg_find_control(QwHwnd window, uint64_t id);
// The selected filter's index (0-based) of combo 1136; the name in 1148 made to end with its
// extension (not for type 4).
int bind_dlg_type_changed(QwHwnd dialog);
// The panel's controls shown, hidden and enabled for the type.
void bind_dlg_layout(QwHwnd dialog, int type);
// Every direct child of the Save As dialog but OK, Cancel, Help, the type label and combo and
// the panel, enabled or disabled; the file list (1121) also takes the window-text or grey-text
// colour for its items.
void bind_dlg_enable_standard(QwHwnd dialog, bool enable, QwHwnd panel);
// A relative name completed against folder with "/"; an absolute one, or one with ":", stays.
void path_complete_from_folder(char16_t *name, size_t capacity, const char16_t *folder);
// The note on a command line with a shared isolation mode, once unless its box was ticked.
void bind_dlg_isolation_warning(QwHwnd dialog);
