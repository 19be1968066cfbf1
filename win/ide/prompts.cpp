// The development environment's prompts and reports (see prompts.h).
//
// Routines: ide_report_ws_failure.
#include "ide/prompts.h"

#include <string>

#include "gui/windows/popups.h"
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
