// The save prompt of edit windows: asked when the text is modified and the option of the key
// is on, as a task-modal question titled from the MESSAGEBOX caption template.
#include "editor/prompts.h"

#include <string>

#include "app.h"
#include "editor/fix.h"
#include "editor/wintable.h"
#include "host/window/dialogs.h"
#include "ide/ideoptions.h"
#include "session/winhelp.h"

int32_t confirm_save_changes(QwHwnd window) {
    if ((ide_remote_connected && ide_remote_connected()) || app_edit_only) return IDYES;
    QwHwnd form = window ? qw_get_ancestor_root(window) : 0;
    char16_t caption[1024] = {0};
    if (form) qw_get_window_text(form, caption, 1024);
    std::u16string name(caption);
    size_t cut = name.find(u" - Quorva");
    if (cut != std::u16string::npos) name.resize(cut);
    std::u16string text = u"The object \"" + name + u"\" has changed.\r\nDo you want to save the changes?";
    if (form && qw_is_iconic(form)) qw_show_window(form, SW_SHOWNORMAL);
    char16_t title[512];
    caption_expand(caption_setting(u"MESSAGEBOX", u"{TITLE}"), u"Quorva Marlix-64", title, 512);
    return qw_message_box(QwHwnd{}, text.c_str(), title,
                          MB_YESNOCANCEL | MB_ICONQUESTION | MB_TASKMODAL);
}

int32_t edit_close_prompt(int id, int32_t code) {
    int row = jwm_row_of_id(id);
    if (row < 0) return code;
    Word rec = jwm_record_word(row);
    bool modified = ws_is_block(rec) && (editrec_int(ws_ptr(rec), ER_MODIFIED) & 1);
    int32_t option = code == KEY_AB ? ide_options.confirm_close
                     : code == KEY_EP ? ide_options.confirm_fix
                     : code == KEY_QT ? ide_options.confirm_abort : 1;
    if (!modified || !option) return code;
    int32_t answer = confirm_save_changes((QwHwnd)jwm_row_values(row)[WR_HWND]);
    return answer == IDYES ? KEY_EP : answer == IDNO ? KEY_QT : 0;
}

bool ide_ask_yes_no(QwHwnd owner, const char16_t *question) {
    return qw_message_box(owner, question, u"Quorva Marlix-64",
                          MB_YESNO | MB_ICONQUESTION | MB_TASKMODAL) == IDYES;
}
