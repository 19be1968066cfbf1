// The development environment's prompts and reports (see prompts.h).
//
// Routines: ide_report_ws_failure, fatal_message_box, init_failure_report,
// runtime_session_refused, confirm_modify_log, confirm_close_embedded, about_dialog_run (its
// template and procedure).
#include "ide/prompts.h"

#include <string>
#include <vector>

#include "app.h"
#include "config.h"
#include "gui/events/forms.h"
#include "gui/windows/popups.h"
#include "ide/classes.h"
#include "host/window/dialogbox.h"
#include "host/window/dialogs.h"
#include "host/window/dlgtemplate.h"
#include "host/window/classes.h"
#include "ide/captions.h"
#include "editor/status.h"
#include "sysfns/syscmds/wscmds.h"

namespace {
const size_t REPORT_NAME_MAX = 520;  // UTF-16 units of the name (1040 bytes)
}

int32_t ide_report_ws_failure(int32_t code, const char32_t *name, const char16_t *verb) {
    if (!code) return code;
    std::u16string text = u"Could not ";
    text += verb;
    text += u": \r\n\r\n\"";
    size_t start = text.size();
    for (const char32_t *c = name ? name : U""; *c; c++) {
        size_t units = *c >= 0x10000 ? 2 : 1;
        if (text.size() - start + units > REPORT_NAME_MAX) break;
        if (units == 2) {
            text += (char16_t)(0xD800 + ((*c - 0x10000) >> 10));
            text += (char16_t)(0xDC00 + ((*c - 0x10000) & 0x3FF));
        } else {
            text += (char16_t)*c;
        }
    }
    text += u"\".\r\n\r\n";
    if (const char16_t *message = ws_message_text(code)) text += message;
    // The box's copy goes to the event log as an error (no icon: level 4).
    gui_message_box((uint64_t)sm_main_window, text.c_str(), u"Quorva Marlix-64", MB_TASKMODAL | MB_OK, IDOK);
    return code;
}

void (*ide_exit)(int code) = [](int code) { app_exit(code); };
int runtime_refusals;

void fatal_message_box(const char16_t *text, const char16_t *title) {
    greet_show(0, nullptr);
    // The box's copy reaches the event log at level 3 (the error icon).
    gui_message_box(0, text, title, MB_TASKMODAL | MB_ICONERROR | MB_OK, IDOK);
}

void init_failure_report(const char *reason) {
    std::u16string text = u"Quorva APL could not initialise";
    if (reason && *reason) {
        text += u" because ";
        for (const char *c = reason; *c && text.size() < 1096; c++) text += (char16_t)(unsigned char)*c;
    }
    text += u".";
    fatal_message_box(text.c_str(), u"Quorva APL");
}

void runtime_session_refused() {
    if (runtime_refusals++ > 0) return;
    const char16_t *setting = config_value(u"RunTimeError");
    std::u16string text;
    for (const char16_t *c = setting ? setting : u""; *c && text.size() < 512; c++) {
        if (c[0] == u'\\' && c[1] == u'n') {
            text += u" \n";
            c++;
        } else {
            text += *c;
        }
    }
    if (text.empty()) text = u"This Quorva APL runtime application has attempted to use the APL session and will therefore be closed.";
    const char16_t *t = config_value(u"RunTimeTitle");
    std::u16string title = t && *t ? std::u16string(t).substr(0, 128) : u"Quorva Marlix-64";
    greet_show(0, nullptr);
    // The information icon: the box's copy goes to the event log at level 1.
    gui_message_box((uint64_t)sm_main_window, text.c_str(), title.c_str(), MB_OK | MB_ICONINFORMATION, IDOK);
    ide_exit(4);
}

int confirm_modify_log() {
    uint64_t owner = (uint64_t)session_text_window();
    return gui_task_message_box(owner, u"This will permanently modify the session log\nAre you sure you want to do this?",
                                u"Modify Session Log", MB_YESNO | MB_ICONEXCLAMATION, IDNO, nullptr) == IDYES;
}

int32_t confirm_close_embedded(QwHwnd owner) {
    const char16_t *q = u"Quorva APL is loaded inside a .NET application. Closing Quorva APL may cause the host application "
                        u"to terminate abnormally.\nDo you want to hide the APL development environment instead of exiting "
                        u"the process?";
    // The question icon: the box's copy reaches the event log as a warning, shown or not.
    switch (gui_message_box((uint64_t)owner, q, u"Quorva Marlix-64", MB_YESNOCANCEL | MB_ICONQUESTION, IDNO)) {
    case IDYES: return 0x10000;
    case IDCANCEL: return 0;
    default: return exit_dialog_show((uint64_t)owner);
    }
}

namespace {

// A caption field's text (product, version parts, edition).
std::u16string about_field(int32_t field) {
    char16_t text[64];
    size_t n = caption_field_text(field, nullptr, text, 63);
    return std::u16string(text, n);
}

int64_t about_dialog_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t) {
    switch (msg) {
    case WM_INITDIALOG: {
        std::u16string product = about_field(3);
        qw_set_window_text(h, (u"About " + product).c_str());
        qw_set_dlg_item_text(h, ABOUT_PRODUCT_ID, product.c_str());
        std::u16string version = u"Version " + about_field(4) + u"." + about_field(5) + u"." + about_field(6);
        qw_set_dlg_item_text(h, ABOUT_VERSION_ID, version.c_str());
        std::u16string edition = about_field(8) + u" Edition, " + about_field(9) + u"-bit";
        qw_set_dlg_item_text(h, ABOUT_EDITION_ID, edition.c_str());
        return 1;
    }
    case WM_COMMAND:
        if ((wp & 0xFFFF) == IDOK || (wp & 0xFFFF) == IDCANCEL) {
            qw_end_dialog(h, (int64_t)(wp & 0xFFFF));
            return 1;
        }
        return 0;
    default: return 0;
    }
}

}  // namespace

int64_t about_dialog_run(QwHwnd owner) {
    const uint32_t child = WS_CHILD | WS_VISIBLE, MODAL_FRAME = 0x80;
    static const std::vector<uint16_t> bytes = qw_dlg_template_build(QwDlgTemplate{
        MODAL_FRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT, 0, 0, 0, 200, 80, u"", u"",
        {
            {child | SS_CENTER, 0, 7, 8, 186, 10, ABOUT_PRODUCT_ID, u"Static", u""},
            {child | SS_CENTER, 0, 7, 22, 186, 10, ABOUT_VERSION_ID, u"Static", u""},
            {child | SS_CENTER, 0, 7, 36, 186, 10, ABOUT_EDITION_ID, u"Static", u""},
            {child | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 0, 77, 56, 45, 14, IDOK, u"Button", u"OK"},
        },
        8, u"MS Sans Serif"});
    return qw_dialog_box_indirect(bytes.data(), owner, about_dialog_proc, 0);
}
