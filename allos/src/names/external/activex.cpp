// The hosted control's notification to its site.
#include "names/external/activex.h"

ActiveXHooks activex_hooks;

HResult site_on_control_info_changed(ComObject *site) {
    if (activex_hooks.ocx_refresh_control_info) activex_hooks.ocx_refresh_control_info(site->owner);
    return COM_S_OK;
}
