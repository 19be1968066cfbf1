// Editor save choices: the choices offered when a file-linked editor window closes with
// changes, and the answers remembered per file extension (see savechoice.h).
#include "oo/savechoice.h"

#include "app.h"
#include "config.h"
#include "host/window/dialogs.h"
#include "memory/wfmt.h"

namespace {

struct OfferedChoice {
    int32_t code;
    uint32_t need_set, need_clear;  // option bits that must be set, and clear
};

const OfferedChoice OFFERED_CHOICES[] = {
    {SAVE_FIX_AND_FILE, SAVE_OPT_LINKED, SAVE_OPT_NOT_CODE},
    {SAVE_TEXT_AND_FILE, SAVE_OPT_LINKED, 0},
    {SAVE_FILE_ONLY, SAVE_OPT_LINKED, 0},
    {SAVE_DISCARD, SAVE_OPT_LINKED, 0},
    {SAVE_FIX, 0, SAVE_OPT_LINKED | SAVE_OPT_NOT_CODE},
    {SAVE_TEXT, 0, SAVE_OPT_LINKED},
    {SAVE_CLOSE, 0, SAVE_OPT_LINKED},
};

// The menu items and the choices they remember.
const struct {
    uint32_t item;
    int32_t code;
} REMEMBERED_ITEMS[] = {
    {SAVE_ITEM_ASK, 0}, {SAVE_ITEM_FIX, SAVE_FIX}, {SAVE_ITEM_FILE, SAVE_FILE_ONLY},
    {SAVE_ITEM_FIX_AND_FILE, SAVE_FIX_AND_FILE},
};

}  // namespace

int save_choice_buttons(uint32_t options, int32_t out[5]) {
    int n = 0;
    for (const OfferedChoice &c : OFFERED_CHOICES)
        if ((options & c.need_set) == c.need_set && !(options & c.need_clear)) out[n++] = c.code;
    out[n] = 0;
    return n;
}

const char16_t *save_choice_extension(const char16_t *file) {
    const char16_t *name = file;
    if (((file[0] | 0x20) >= u'a' && (file[0] | 0x20) <= u'z') && file[1] == u':') name = file + 2;
    for (const char16_t *p = name; *p; p++)
        if (*p == u'/' || *p == u'\\') name = p + 1;
    const char16_t *dot = nullptr, *end = name;
    for (; *end; end++)
        if (*end == u'.') dot = end;
    return dot && dot != name ? dot : end;
}

char16_t *save_choice_key(char16_t *buffer, size_t size, const char16_t *file) {
    wfmt_snprintf(buffer, size, u"SaveFileOptionsExtension:%ls", save_choice_extension(file));
    return buffer;
}

char16_t *save_choice_label(char16_t *buffer, size_t size, const char16_t *file) {
    const char16_t *ext = save_choice_extension(file);
    if (*ext) wfmt_snprintf(buffer, size, u"Save this response for all files with a \"%ls\" extension", ext);
    else wfmt_snprintf(buffer, size, u"Save this response for all files with no extension");
    return buffer;
}

int32_t save_choice_remembered(const char16_t *file) {
    char16_t key[300];
    int32_t answer = 0;
    return config_confirm_get(save_choice_key(key, 300, file), &answer) ? answer : 0;
}

void save_choice_menu_state(QwMenu menu, const char16_t *file) {
    if (qw_get_menu_state(menu, SAVE_ITEM_ASK, MF_BYCOMMAND) == QW_MENU_FAIL) return;
    int32_t code = file ? save_choice_remembered(file) : 0;
    for (const auto &r : REMEMBERED_ITEMS) {
        qw_enable_menu_item(menu, r.item, MF_BYCOMMAND | (file ? MF_ENABLED : MF_GRAYED));
        qw_check_menu_item(menu, r.item, MF_BYCOMMAND | (r.code == code ? MF_CHECKED : MF_UNCHECKED));
    }
}

void save_choice_menu_command(uint32_t command, const char16_t *file) {
    if (!file) return;
    char16_t key[300];
    save_choice_key(key, 300, file);
    for (const auto &r : REMEMBERED_ITEMS) {
        if (r.item != command) continue;
        if (r.code) config_confirm_set(key, r.code);
        else config_confirm_delete(key);
    }
}

// A question whose answer may have been remembered under "Confirmations\".
static bool save_choice_question(const char16_t *name, const char16_t *caption, const char16_t *text, uint32_t type,
                                 int32_t accept) {
    int32_t answer = 0;
    if (!config_confirm_get(name, &answer)) answer = qw_message_box(0, text, caption, type);
    return answer == accept;
}

bool save_choice_confirm(const char16_t *caption, int32_t code, uint32_t options) {
    if (code == SAVE_TEXT_AND_FILE)
        return save_choice_question(u"SaveAsTextWarning", caption,
                                    u"Saving as text will not update the file on subsequent edits of the variable",
                                    MB_OKCANCEL | MB_ICONEXCLAMATION, IDOK);
    if (code == SAVE_CANCELLED || code == SAVE_DISCARD) return true;
    if (options & SAVE_OPT_CHANGED)
        return save_choice_question(
            u"OverwriteChangedFile", caption,
            u"The specified file has changed since you read it. Do you want to overwrite it?",
            MB_YESNO | MB_ICONQUESTION, IDYES);
    return true;
}

int32_t save_choice_ask(const char16_t *title, const char16_t *content, const char16_t *file, uint32_t options) {
    if (app_edit_only) {
        char16_t text[400];
        wfmt_snprintf(text, 400, u"Save changes to \"%ls\"?", file);
        int32_t a = qw_message_box(0, text, u"Quorva Editor", MB_YESNOCANCEL);
        return a == IDYES ? SAVE_FILE_ONLY : a == IDNO ? 0 : SAVE_CANCELLED;
    }
    if (int32_t remembered = save_choice_remembered(file)) return remembered;
    int32_t buttons[5];
    save_choice_buttons(options, buttons);
    // A choice whose confirmation is declined keeps the question open; a question that never
    // takes an answer ends as a cancel.
    for (int turn = 0; turn < 8; turn++) {
        bool verified = false;
        int32_t code = qw_task_dialog(title, u"Save file content", content, buttons[0], &verified);
        if (code == 1) return SAVE_CANCELLED;
        if (!save_choice_confirm(title, code, options)) continue;
        if (verified && code != SAVE_CANCELLED) {
            char16_t key[300];
            config_confirm_set(save_choice_key(key, 300, file), code);
        }
        return code;
    }
    return SAVE_CANCELLED;
}
