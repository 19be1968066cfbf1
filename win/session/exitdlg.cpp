// The exit dialog (see exitdlg.h).
#include "session/exitdlg.h"

#include "config.h"
#include "host/window/classes.h"
#include "host/window/dialogbox.h"
#include "host/window/dialogs.h"
#include "session/dlgsub.h"

namespace {

const uint32_t EXIT_DIALOG_ATTACH_FLAGS = 557;
const int EXIT_CAPTION_MAX = 256;
const uint32_t EXIT_SS_ICON = 0x3, EXIT_DS_MODALFRAME = 0x80;

struct ExitDialogBox {
    int32_t item;
    const char16_t *setting;
    int32_t dflt;
};
const ExitDialogBox ExitDialogBoxes[] = {
    {EXIT_SAVE_SESSION, u"SaveSessionOnExit", 0},
    {EXIT_SAVE_CONTINUE, u"SaveContinueOnExit", 0},
    {EXIT_SAVE_LOG, u"SaveLogOnExit", 1},
};

QwDlgTemplate exit_dialog_layout() {
    const uint32_t child = WS_CHILD | WS_VISIBLE, check = child | WS_TABSTOP | BS_AUTOCHECKBOX;
    QwDlgTemplate t{EXIT_DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT, 0, 0, 0, 165, 108,
                    u"", u"", {}, 8, u"MS Sans Serif"};
    t.items = {
        {child | EXIT_SS_ICON, 0, 10, 10, 20, 20, EXIT_ITEM_ICON, u"Static", u""},
        {child | ES_READONLY | ES_AUTOHSCROLL, 0, 40, 15, 120, 12, EXIT_ITEM_TEXT, u"Edit",
         u"Quit Quorva APL. Are you sure?"},
        {check, 0, 40, 35, 110, 11, EXIT_SAVE_SESSION, u"Button", u"Save &Session Configuration"},
        {check, 0, 40, 50, 110, 11, EXIT_SAVE_CONTINUE, u"Button", u"Save &Continue Workspace"},
        {check, 0, 40, 65, 110, 11, EXIT_SAVE_LOG, u"Button", u"Save Session &Log"},
        {child | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 35, 86, 40, 14, EXIT_ITEM_YES, u"Button", u"&Yes"},
        {child | WS_TABSTOP | BS_PUSHBUTTON, 0, 90, 86, 40, 14, EXIT_ITEM_NO, u"Button", u"&No"},
    };
    return t;
}

void exit_dialog_init(QwHwnd h) {
    char16_t caption[EXIT_CAPTION_MAX + 1] = {};
    if (QwHwnd owner = qw_get_owner(h)) qw_get_window_text(owner, caption, EXIT_CAPTION_MAX + 1);
    qw_set_window_text(h, caption);
    for (const ExitDialogBox &b : ExitDialogBoxes)
        qw_check_dlg_button(h, b.item, config_value_int(b.setting, b.dflt) ? BST_CHECKED : BST_UNCHECKED);
    dlg_attach(h, u"ExitQuorva", EXIT_DIALOG_ATTACH_FLAGS, 0);
    qw_set_window_pos(h, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    qw_show_window(h, SW_SHOWNORMAL);
    qw_set_focus(qw_get_dlg_item(h, EXIT_ITEM_YES));
}

int64_t exit_dialog_yes(QwHwnd h) {
    int64_t answer = EXIT_ANSWER_YES;
    bool store = config_store_exists();
    for (const ExitDialogBox &b : ExitDialogBoxes) {
        bool on = qw_is_dlg_button_checked(h, b.item) == BST_CHECKED;
        if (on) answer |= b.item;
        if (store) config_write_int(b.setting, on ? 1 : 0);
    }
    return answer;
}

}  // namespace

int64_t exit_dialog_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t) {
    switch (msg) {
    case WM_INITDIALOG:
        exit_dialog_init(h);
        return 0;  // the focus is set
    case WM_COMMAND:
        switch ((int32_t)(wp & 0xFFFF)) {
        case EXIT_ITEM_YES: qw_end_dialog(h, exit_dialog_yes(h)); break;
        case EXIT_ITEM_NO:
        case IDCANCEL: qw_end_dialog(h, 0); break;  // Escape answers No
        default: break;
        }
        return 1;
    case WM_CLOSE:
        qw_end_dialog(h, 0);
        return 1;
    default:
        return 0;
    }
}

const std::vector<uint16_t> &exit_dialog_template() {
    static const std::vector<uint16_t> bytes = qw_dlg_template_build(exit_dialog_layout());
    return bytes;
}

int32_t exit_dialog_run(QwHwnd owner) {
    return (int32_t)qw_dialog_box_indirect(exit_dialog_template().data(), owner, exit_dialog_proc, 0);
}
