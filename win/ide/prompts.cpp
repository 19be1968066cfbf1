// The development environment's prompts and reports (see prompts.h).
//
// Routines: ide_report_ws_failure, fatal_message_box, init_failure_report,
// runtime_session_refused, confirm_modify_log.
#include "ide/prompts.h"

#include <string>

#include "app.h"
#include "config.h"
#include "gui/events/forms.h"
#include "gui/windows/popups.h"
#include "ide/classes.h"
#include "host/window/dialogs.h"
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
