// Pop-up suppression and the message box that honours it (see popups.h). The settings are
// read on every call, so a change of the environment takes effect at once.
#include "gui/windows/popups.h"

#include <cstring>

#include "config.h"
#include "app.h"
#include "evlog.h"
#include "host/window/dialogs.h"
#include "ide/edframe.h"
#include "memory/unicode.h"
#include "remote/link.h"
#include "session/exitdlg.h"
#include "session/winhelp.h"

namespace {

const size_t POPUP_TITLE_MAX = 512;   // characters of an expanded title
const size_t POPUP_LOG_MAX = 4096;    // bytes of the event-log copy

// The event-log level of a box: an error, question or warning icon (bits 0x10 and 0x20) 3,
// the information icon alone 1, anything else 4.
int popup_log_level(uint32_t type) {
    if (type & 0x30) return EVLOG_WARNING;
    if ((type & 0x70) == MB_ICONINFORMATION) return EVLOG_INFORMATION;
    return EVLOG_ERROR;
}

void popup_log(int level, const char16_t *text) {
    char narrow[POPUP_LOG_MAX];
    size_t n = 0;
    while (text && text[n]) n++;
    utf8_from_utf16(narrow, sizeof narrow, text ? text : u"", n);
    evlog_report(level, narrow);
}

}  // namespace

// No window station here: only a hosted interpreter told so by bit 0 of the bound flags is unseen.
bool winstation_visible() { return !(is_hosted() && (app_bound_flags & 1)); }

bool gui_popups_disabled() {
    return config_value_int(u"QUORVA_NOPOPUPS", 0) != 0 || config_value_int(u"RunAsService", 0) != 0 ||
           !winstation_visible();
}

void msgbox_title(const char16_t *tmpl, const char16_t *insert, char16_t *out, size_t capacity) {
    out[0] = 0;
    if (tmpl && *tmpl) caption_expand(tmpl, insert ? insert : u"", out, capacity);
}

int32_t gui_message_box(uint64_t owner, const char16_t *text, const char16_t *title,
                        uint32_t type, int32_t dflt) {
    popup_log(popup_log_level(type), text);
    if (gui_popups_disabled() || remote_link_up()) return dflt;
    char16_t caption[POPUP_TITLE_MAX];
    msgbox_title(caption_setting(u"MESSAGEBOX", u"{TITLE}"), title, caption, POPUP_TITLE_MAX);
    return qw_message_box((QwHwnd)owner, text ? text : u"", caption, type);
}

int32_t exit_dialog_show(uint64_t owner) {
    if (evlog_level() > 0) evlog_report(EVLOG_INFORMATION, "EXIT");
    if (gui_popups_disabled()) return EXIT_CONFIRMED;
    return exit_dialog_run((QwHwnd)owner);
}
