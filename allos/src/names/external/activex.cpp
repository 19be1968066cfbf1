// ActiveX event firing over the connection points of the COM layer.
#include "names/external/activex.h"

#include "memory/regs.h"

ActiveXHooks activex_hooks;

// The object's connection point, counted (the caller releases it), or null when the object is
// of another class or a link is missing.
static ComConnectionPoint *connection_point(int32_t index) {
    if (!activex_hooks.gui_object_get) return nullptr;
    GuiObjectView *o = activex_hooks.gui_object_get(index);
    if (!o || (o->class_number != GUI_CLASS_OLESERVER && o->class_number != GUI_CLASS_ACTIVEXCONTROL))
        return nullptr;
    if (!o->server || !o->server->interfaces || !o->server->interfaces[2]) return nullptr;
    ComObject *cp = nullptr;
    if (com_query(o->server->interfaces[2], &IID_IConnectionPoint, &cp) != COM_S_OK || !cp) return nullptr;
    return reinterpret_cast<ComConnectionPoint *>(cp);
}

HResult activex_fire_event(int32_t index, const ComInvocation *invocation) {
    ComConnectionPoint *cp = connection_point(index);
    if (!cp) return 0;
    if (cp->freeze) {  // frozen: nothing converted, no sink called
        com_release(&cp->base);
        return 0;
    }
    // A LENGTH ERROR of the conversion goes to the caller before any sink is called. Our
    // reference is given back meanwhile (the object keeps its own connection point), so that
    // the error leaves no count behind.
    void *args = nullptr;
    if (activex_hooks.com_args_build) {
        com_release(&cp->base);
        args = activex_hooks.com_args_build(invocation, index, 2);
        com_add_ref(&cp->base);
    }
    HResult result = 0;
    for (ComConnection *c = cp->connections, *next; c; c = next) {
        next = c->next;  // a sink may disconnect itself while it is called
        if (!c->sink) continue;
        slot_release(&Rslt());
        int mode = activex_hooks.gui_inherited_mode ? activex_hooks.gui_inherited_mode(index) : 0;
        result = activex_hooks.com_invoke
                     ? activex_hooks.com_invoke(0, c->sink, invocation, args, mode, 1)
                     : COM_E_FAIL;
    }
    if (activex_hooks.com_args_free) activex_hooks.com_args_free(args);
    com_release(&cp->base);
    return result;
}

void activex_freeze_events(int32_t index, int32_t flag) {
    ComConnectionPoint *cp = connection_point(index);
    if (!cp) return;
    cp->freeze = flag;
    com_release(&cp->base);
}

HResult site_on_control_info_changed(ComObject *site) {
    if (activex_hooks.ocx_refresh_control_info) activex_hooks.ocx_refresh_control_info(site->owner);
    return COM_S_OK;
}
