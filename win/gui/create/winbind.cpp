// Windows and their objects: the object bound to a window, bringing a new window to the top of
// its siblings, and the hosted controls' turn at a message before it is translated.
//
// Routines: gui_window_object (key 1), gui_host_window (the Root's window for a windowless
// Session), gui_bring_to_top (not in high-accessibility mode), gui_high_accessibility_mode
// (QuorvaHighAccessibility read once), gui_ole_site (an OCXControl's state, com/ocx/ocxsite.h), gui_hosted_translate
// (called by the pump before the dialog filter).
#include <climits>

#include "com/ocx/ocxsite.h"
#include "gui/create/create.h"
#include "gui/objlife.h"
#include "gui/windows/winprops.h"
#include "memory/util.h"

Word gui_window_object(uint64_t window) { return window ? (Word)wprop_get(window, WPROP_OBJECT) : 0; }

int gui_high_accessibility_mode() {
    if (gui_high_accessibility < 0)
        gui_high_accessibility = config_int_bounded(u"QuorvaHighAccessibility", 0, INT32_MIN, INT32_MAX);
    return gui_high_accessibility;
}

uint64_t gui_host_window(Word index) {
    uint64_t w = gui_object_hwnd(index);
    if (!w && gui_object_find(index) && gui_object_class(index) == GC_SESSION) w = gui_object_hwnd(GUI_ROOT);
    return w;
}

void gui_bring_to_top(uint64_t window, uint32_t extra) {
    if (gui_high_accessibility_mode()) return;
    qw_set_window_pos((QwHwnd)window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | extra);
}

GuiHostedSite *(*gui_ole_site)(Word index) = ocx_hosted_site;

int gui_hosted_translate(const QwMsg *msg) {
    QwHwnd w = msg ? msg->hwnd : 0;
    for (int n = 0; w && n < 1 << 16; n++) {
        if (Word index = gui_window_object(w)) {
            uint8_t *r = gui_object_find(index);
            int kind = r ? r[GREC_KIND] : -1;
            if (kind != GK_OCXCONTROL && kind != GK_NETCONTROL) return 0;
            GuiHostedSite *site = gui_ole_site(index);
            if (!site || !site->translate_accelerator) return 0;
            return site->translate_accelerator(site, msg) == 0 ? 1 : 0;
        }
        if (!(qw_get_window_long(w, GWL_STYLE) & WS_CHILD)) break;
        w = qw_get_parent(w);
    }
    return 0;
}
