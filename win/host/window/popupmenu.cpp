// qwin's context menus (see popupmenu.h).
#include "host/window/popupmenu.h"

#include "host/window/msgloop.h"
#include "host/window/qwin_test.h"

int64_t (*qwt_menu_driver)(QwMenu m, QwHwnd owner);

int64_t qw_track_popup_menu(QwMenu m, uint32_t flags, int32_t, int32_t, QwHwnd owner) {
    if (!qw_is_window(owner) || qw_get_menu_item_count(m) < 0) return 0;
    qw_send(owner, WM_INITMENUPOPUP, m, 0);
    int64_t chosen = qwt_menu_driver ? qwt_menu_driver(m, owner) : 0;
    // Only an enabled item of the menu (or of its submenus) can be chosen.
    uint32_t state = chosen > 0 ? qw_get_menu_state(m, (uint32_t)chosen, MF_BYCOMMAND) : QW_MENU_FAIL;
    if (state == QW_MENU_FAIL || (state & (MF_GRAYED | MF_DISABLED | MF_POPUP))) chosen = 0;
    if (flags & TPM_RETURNCMD) return chosen;
    if (chosen && qw_is_window(owner)) qw_post(owner, WM_COMMAND, (uint64_t)chosen, 0);
    return chosen != 0;
}
