// qwin's message boxes. A message box builds a hidden dialog window of class "#32770" holding
// a static text control (id 65535) and a "Button" child per answer, so that the creation hook
// sees it as the real one would be seen, dispatches the messages posted to it, takes the next
// scripted answer (qwin_test.h) and sends the dialog the command of that answer before
// destroying it. With no scripted answer the title and text go to standard error and the
// default button answers, as a suppressed pop-up does.
//
// Holds: the hidden "#32770" dialog with its static and buttons, scripted answers, standard error
// otherwise; the task dialog (qw_task_dialog: a scripted answer, else heading and content on
// standard error and the default button); the dialog class.
#pragma once

#include <cstdint>
#include <string>

#include "host/window/user.h"

constexpr uint32_t MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_ABORTRETRYIGNORE = 0x2, MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4, MB_RETRYCANCEL = 0x5, MB_TYPEMASK = 0xF, MB_ICONHAND = 0x10,
    MB_ICONQUESTION = 0x20, MB_ICONEXCLAMATION = 0x30, MB_ICONASTERISK = 0x40, MB_DEFBUTTON1 = 0x0,
    MB_DEFBUTTON2 = 0x100, MB_DEFBUTTON3 = 0x200, MB_DEFMASK = 0xF00, MB_CANCELTRYCONTINUE = 0x6,
    MB_ICONERROR = MB_ICONHAND, MB_ICONWARNING = MB_ICONEXCLAMATION,
    MB_ICONINFORMATION = MB_ICONASTERISK, MB_TASKMODAL = 0x2000, MB_HELP = 0x4000;
constexpr int32_t IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6,
    IDNO = 7, IDHELP = 9, IDTRYAGAIN = 10, IDCONTINUE = 11;
const uint64_t QW_DLG_STATIC_ID = 65535;

// The last message box made: its caption, text and type, and how many were made (tests read
// it; qwt_reset clears nothing here, tests compare the count).
struct QwBoxSeen {
    std::u16string caption, text;
    uint32_t type;
    uint64_t count;
};
extern QwBoxSeen qw_last_box;

// The answer (an ID…), 0 when the dialog could not be made (the hook refused it).
int32_t qw_message_box(QwHwnd owner, const char16_t *text, const char16_t *caption, uint32_t type);
// Where a box without a scripted answer shows its title and text instead of standard error (a
// full-screen terminal editor shows them on its own screen); null for standard error.
extern void (*qw_box_show_hook)(const char16_t *title, const char16_t *text);

// A text as one line of UTF-8 on standard error (where an unshown box's texts go).
void dlg_write_utf8(const char16_t *s);

// qwin's task dialog: the next scripted answer (a nonzero check id ticks the verification
// box), else the heading and content on standard error and the default button. Answers the
// button; *verified tells whether the box was ticked.
int32_t qw_task_dialog(const char16_t *title, const char16_t *heading, const char16_t *content,
                       int32_t default_button, bool *verified);

// A setting holding the answers of the dialogs a run shows, one after another separated by '|'
// (read once, at the first answer asked).
struct QwDialogSetting {
    const char *name;
    std::string text;
    size_t at;
    bool read;
};
// The next answer into *answer; false when none is left.
bool qw_dialog_setting_next(QwDialogSetting *s, std::string *answer);

// Registers the dialog class a message box needs ("Static" and "Button" are system classes,
// classes.h).
void qw_dialog_classes_ensure();

// ---- The file and folder dialogs ----
//
// qwin's Open, Save As and folder dialogs show nothing: each answers the next scripted answer
// (qwt_file_answer, qwin_test.h), else the next of the setting QUORVA_FILE_DIALOG (answers
// separated by '|'), else writes its title to standard error and answers as cancelled. An
// answer is "cancel", or paths separated by ',' (after "filter=N," to choose filter N, from 1).
// Paths use '/'; the several paths of one answer share the first one's folder.
//
// A dialog may carry an extension of the caller's: with OFN_ENABLETEMPLATEHANDLE, hInstance is
// a dialog template (dlgtemplate.h) made as a dialog owned by the hidden file dialog and hidden
// with it, its procedure the hook (OFN_ENABLEHOOK; WM_INITDIALOG's lParam the QwOpenFileName); the answer's
// items "check=ID" and "uncheck=ID" (before the paths) click the extension's check box ID
// where its state differs, as the user would before choosing. The extension goes with the
// dialog, chosen or cancelled.
constexpr uint32_t OFN_ALLOWMULTISELECT = 0x200, OFN_NOCHANGEDIR = 0x8, OFN_HIDEREADONLY = 0x4,
    OFN_EXPLORER = 0x80000, OFN_NOTESTFILECREATE = 0x10000, OFN_LONGNAMES = 0x200000, OFN_OVERWRITEPROMPT = 0x2,
    OFN_ENABLEHOOK = 0x20, OFN_ENABLETEMPLATE = 0x40, OFN_ENABLETEMPLATEHANDLE = 0x80, OFN_FILEMUSTEXIST = 0x1000,
    OFN_ENABLESIZING = 0x800000;
constexpr uint32_t BIF_RETURNONLYFSDIRS = 0x1, BIF_NEWDIALOGSTYLE = 0x40, BIF_BROWSEFORCOMPUTER = 0x1000,
    BIF_BROWSEFORPRINTER = 0x2000, BIF_BROWSEINCLUDEFILES = 0x4000;
struct QwOpenFileName {
    uint32_t lStructSize;
    QwHwnd hwndOwner;
    const char16_t *lpstrFilter;   // description NUL pattern NUL ... NUL
    uint32_t nFilterIndex;         // from 1
    char16_t *lpstrFile;           // in: the first name; out: the chosen path or paths
    uint32_t nMaxFile;
    const char16_t *lpstrInitialDir;
    const char16_t *lpstrTitle;
    uint32_t Flags;
    uint16_t nFileOffset;          // where the (first) name starts in lpstrFile
    int64_t lCustData = 0;         // the caller's, for its hook
    QwWndProc lpfnHook = nullptr;  // the extension's procedure (OFN_ENABLEHOOK)
    const void *hInstance = nullptr;  // the extension's template (OFN_ENABLETEMPLATEHANDLE)
};
// Out, with OFN_ALLOWMULTISELECT and several paths: folder NUL name NUL name NUL NUL; else the
// path NUL. False on cancel or when the answer does not fit nMaxFile.
bool qw_get_open_file_name(QwOpenFileName *ofn);
bool qw_get_save_file_name(QwOpenFileName *ofn);
// The folder dialog: the chosen folder's path (without a trailing '/') into path (of 260); false on cancel.
struct QwBrowseInfo {
    QwHwnd hwndOwner;
    const char16_t *root;      // empty: the file-system root
    const char16_t *lpszTitle;
    uint32_t ulFlags;
};
bool qw_browse_for_folder(const QwBrowseInfo *bi, char16_t *path);
// The question of the last file or folder dialog made (tests read it): its kind (0 Open, 1 Save As,
// 2 folder), title, filter text (NULs kept), initial folder, flags; and how many were made.
struct QwFileDialogSeen {
    int kind;
    std::u16string title, filter, folder;
    uint32_t flags, filter_index;
    uint64_t count;
    bool extension = false;  // an extension dialog was made
};
extern QwFileDialogSeen qw_last_file_dialog;
