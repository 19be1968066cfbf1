// The text and number prompts (see promptdlg.h).
#include "controls/promptdlg.h"

#include <climits>

#include "controls/editsub.h"
#include "host/draw/gdi.h"
#include "host/draw/syscolor.h"
#include "host/window/classes.h"
#include "host/window/dialogbox.h"
#include "host/window/dialogs.h"
#include "host/window/dlgtemplate.h"
#include "session/dlgsub.h"
#include "session/winhelp.h"

namespace {

const uint32_t PROMPT_ATTACH_FLAGS = 47;
const uint32_t PROMPT_DS_MODALFRAME = 0x80;

PromptRecord *prompt_active;
NumberPromptRecord *number_active;

// A prompt's template: a label, a field of the style and OK and Cancel below, the buttons
// centred under the field.
QwDlgTemplate prompt_layout(uint32_t label, uint32_t field, uint32_t field_style, int32_t cx) {
    const uint32_t child = WS_CHILD | WS_VISIBLE;
    const int32_t cy = 62, ok_x = cx / 2 - 51;
    QwDlgTemplate t{PROMPT_DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT, 0, 0, 0, cx, cy,
                    u"", u"", {}, 8, u"MS Sans Serif"};
    t.items = {
        {child, 0, 7, 7, cx - 14, 9, label, u"Static", u""},
        {child | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL | field_style, 0, 7, 19, cx - 14, 12, field, u"Edit", u""},
        {child | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 0, ok_x, 40, 45, 14, IDOK, u"Button", u"OK"},
        {child | WS_TABSTOP | BS_PUSHBUTTON, 0, ok_x + 57, 40, 45, 14, IDCANCEL, u"Button", u"Cancel"},
    };
    return t;
}

void prompt_init(QwHwnd h, PromptRecord *r) {
    dlg_attach(h, nullptr, PROMPT_ATTACH_FLAGS, 0);
    QwHwnd field = qw_get_dlg_item(h, PROMPT_TEXT_FIELD);
    if (r->apl_keys) edit_subclass_install(field);
    qw_set_window_text(h, r->caption ? r->caption : u"");
    qw_set_dlg_item_text(h, PROMPT_TEXT_LABEL, r->prompt ? r->prompt : u"");
    qw_set_dlg_item_text(h, PROMPT_TEXT_FIELD, r->text ? r->text : u"");
    qw_show_window(h, SW_SHOWNORMAL);
    if (r->selection)
        qw_send(field, EM_SETSEL, r->selection & 0xFFFF, (int64_t)(r->selection >> 16));
    else
        qw_send(field, EM_SETSEL, (uint64_t)-1, -1);
    focus_if_same_thread(field);
}

// wcstol's reading in base 10: blanks, a sign, the digits up to the first other character; 0
// when there are none; held within the record's range.
int32_t prompt_parse_number(const char16_t *s) {
    while (*s == u' ' || (*s >= u'\t' && *s <= u'\r')) s++;
    bool negative = *s == u'-';
    if (*s == u'-' || *s == u'+') s++;
    int64_t n = 0;
    for (; *s >= u'0' && *s <= u'9'; s++)
        if (n <= INT32_MAX) n = n * 10 + (*s - u'0');
    if (negative) n = -n;
    return n > INT32_MAX ? INT32_MAX : n < INT32_MIN ? INT32_MIN : (int32_t)n;
}

}  // namespace

int64_t prompt_dialog_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    switch (msg) {
    case WM_INITDIALOG:
        prompt_active = reinterpret_cast<PromptRecord *>(lp);
        if (prompt_active) prompt_init(h, prompt_active);
        return 0;  // the focus is set
    case WM_COMMAND: {
        if (wp >> 16 & 0xFFFF) return 0;
        int32_t id = (int32_t)(wp & 0xFFFF);
        if (prompt_active && prompt_active->text)
            qw_get_window_text(qw_get_dlg_item(h, PROMPT_TEXT_FIELD), prompt_active->text, PROMPT_TEXT_MAX);
        prompt_active = nullptr;
        qw_end_dialog(h, id == IDOK ? 1 : 0);
        return 1;
    }
    case WM_CTLCOLORSTATIC:
        qw_set_bk_color((QwHdc)wp, qw_get_sys_color(COLOR_BTNFACE));
        return (int64_t)qw_get_sys_color_brush(COLOR_BTNFACE);
    case WM_CTLCOLORDLG:
        return (int64_t)qw_get_sys_color_brush(COLOR_BTNFACE);
    default:
        return 0;
    }
}

int64_t number_dialog_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    switch (msg) {
    case WM_INITDIALOG:
        number_active = reinterpret_cast<NumberPromptRecord *>(lp);
        if (number_active && number_active->caption) qw_set_window_text(h, number_active->caption);
        if (number_active && number_active->prompt)
            qw_set_dlg_item_text(h, PROMPT_NUMBER_LABEL, number_active->prompt);
        return 1;
    case WM_COMMAND:
        switch ((int32_t)(wp & 0xFFFF)) {
        case IDOK: {
            char16_t text[PROMPT_TEXT_MAX] = {};
            qw_get_window_text(qw_get_dlg_item(h, PROMPT_NUMBER_FIELD), text, PROMPT_TEXT_MAX);
            if (number_active) number_active->number = prompt_parse_number(text);
            number_active = nullptr;
            qw_end_dialog(h, IDOK);
            return 1;
        }
        case IDCANCEL:
            number_active = nullptr;
            qw_end_dialog(h, IDCANCEL);
            return 1;
        default:
            return 0;
        }
    default:
        return 0;
    }
}

const std::vector<uint16_t> &prompt_dialog_template() {
    static const std::vector<uint16_t> bytes =
        qw_dlg_template_build(prompt_layout(PROMPT_TEXT_LABEL, PROMPT_TEXT_FIELD, 0, 220));
    return bytes;
}

const std::vector<uint16_t> &number_dialog_template() {
    static const std::vector<uint16_t> bytes =
        qw_dlg_template_build(prompt_layout(PROMPT_NUMBER_LABEL, PROMPT_NUMBER_FIELD, ES_NUMBER, 160));
    return bytes;
}

int64_t prompt_dialog_run(QwHwnd owner, PromptRecord *record) {
    return qw_dialog_box_indirect(prompt_dialog_template().data(), owner, prompt_dialog_proc,
                                  reinterpret_cast<int64_t>(record));
}

int64_t number_dialog_run(QwHwnd owner, NumberPromptRecord *record) {
    return qw_dialog_box_indirect(number_dialog_template().data(), owner, number_dialog_proc,
                                  reinterpret_cast<int64_t>(record));
}
