// The file dialogs of the development environment: one routine, ws_file_dialog, runs the open or
// save dialog in one of twelve modes (IdeFileMode, idecommand.h) with the mode's title (through
// the "FILEOPEN" caption template), filter, default extension and initial file and folder;
// ide_choose_file_dialog makes its answer absolute. The Load, Copy and Save dialogs carry an
// extension (a template of the resource library) whose check box the hooks read.
//
// Routines: ws_filter_build, ws_file_dialog, ide_choose_file_dialog, loaddlg_hook, copydlg_hook,
// savedlg_hook, ide_file_mode_title, ws_file_initial_name.
#pragma once

#include <cstdint>
#include <string>

#include "host/window/dialogs.h"
#include "host/window/user.h"

// The check boxes of the extension templates.
const int32_t FILEDLG_SWITCH_BOX = 999, FILEDLG_CLEAR_FLAGS_BOX = 16444;

// The workspace filter: "Workspaces" with "*ext;" for each WSEXT extension while they fit in 256
// characters, then "All Files (*.*)"; only "All Files (*.*)" when they do not all fit. Built
// once (rebuild: again).
const std::u16string &ws_filter_build(bool rebuild = false);
// The mode's title text ("Load Workspace" …), null for an unknown mode.
const char16_t *ide_file_mode_title(int32_t mode);
// The initial file name and the folder the dialog starts in for a mode, from the workspace id,
// the session file, the log's name or nothing.
void ws_file_initial_name(int32_t mode, std::u16string *file, std::u16string *folder);
// The dialog for the mode (owned by owner) into result (IDE_FILE_NAME_MAX characters, empty when
// nothing was chosen); answers the mode as the hook left it.
int32_t ws_file_dialog(QwHwnd owner, char32_t *result, int32_t mode);
// ws_file_dialog owned by the main window, the answer made absolute with the current directory; a
// name that would not fit in IDE_FILE_NAME_MAX characters gives no name (0). *ticked is the
// clear-flags choice.
int32_t ide_choose_file_dialog(int32_t mode, char32_t *name, bool *ticked);
// The clear-flags choice of the Save dialog's box 16444.
extern bool filedlg_clear_flags;
// The extension templates' dialog procedures (lParam of WM_INITDIALOG the QwOpenFileName, its
// lCustData the mode cell).
int64_t loaddlg_hook(QwHwnd dlg, uint32_t msg, uint64_t wp, int64_t lp);
int64_t copydlg_hook(QwHwnd dlg, uint32_t msg, uint64_t wp, int64_t lp);
int64_t savedlg_hook(QwHwnd dlg, uint32_t msg, uint64_t wp, int64_t lp);
// The session log's Save As and Open take their names from the dialog.
bool filedlg_choose_log(bool save, const char32_t *offered, std::u32string *chosen);
