// Message boxes of the session: qwin's message box behind the pop-up suppression switch.
#include "host/dialogs.h"
#include "session/winhelp.h"

int gui_popups_suppressed;

int32_t gui_message_box(uint64_t owner, const char16_t *text, const char16_t *title,
                        uint32_t flags, int32_t dflt) {
    if (gui_popups_suppressed) return dflt;
    return qw_message_box((QwHwnd)owner, text, title, flags);
}
