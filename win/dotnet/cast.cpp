// Casting a .NET object to another .NET type, or a value to a type code, through slot 39.
#include "dotnet/cast.h"

#include "dotnet/bridge.h"
#include "dotnet/complus.h"
#include "dotnet/netobjects.h"
#include "gui/guiobj.h"
#include "core/parseint.h"
#include "err.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/ns.h"
#include "oo/classes.h"
#include "threads/thread_table.h"

static const char CAST_SOURCE[] = "cast";
enum CastLine { CAST_LINE_NO_OBJECT = 44, CAST_LINE_NO_TYPE = 55, CAST_LINE_NO_VALUE = 71, CAST_LINE_NO_BASE = 101 };

bool net_cast_wanted(bool quad_dr) {
    if (ns_net_ref(Rarg())) return true;
    if (quad_dr) return ns_space_of(Larg()) || ns_space_of(Rarg());
    // ⎕CLASS to a .NET type converts any value.
    return ns_space_of(Larg()) && ns_net_type_handle(Larg());
}

// A type code: the one item of a simple array, 0 for none or several.
static int32_t type_code(Word v) {
    if (pi_kind(v) != BK_SIMPLE || ws_array_count(ws_ptr(v)) != 1) return 0;
    return pk_item_as_int(ws_ptr(v), 0, 0);
}

void net_cast() {
    uint64_t object = 0;
    bool net_type = false;  // the object is a NetType's: so is its view
    if (Word *ns = ns_space_of(Rarg())) {
        net_type = gui_is_net_type(gui_space_object(ns));
        object = ns_net_ref(Rarg());
        if (!object) {
            Word *left = ns_space_of(Larg());
            if (left && (left[NS_FLAGS] & NSF_OBJECT)) {
                oo_cast_instance();
                return;
            }
            err_raise(EN_DOMAIN, 0, 0, CAST_SOURCE, CAST_LINE_NO_OBJECT);
        }
    }
    int32_t code = 0;
    uint64_t type = 0;
    if (ns_space_of(Larg())) {
        type = ns_net_type_handle(Larg());
        if (!type) err_raise(EN_DOMAIN, 0, 0, CAST_SOURCE, CAST_LINE_NO_TYPE);
    } else {
        code = type_code(Larg());
    }
    LocalRoot value;
    roots_link(&value, reg_take(REG_RARG));
    slot_release(&Larg());
    bridge_load_library();
    uint64_t refs[2] = {type, object};
    const BridgeFn *t = bridge_select((int)thread_current_tid(), 2, refs);
    uint64_t view = 0;
    if (t && t[BRIDGE_CAST]) view = bridge_slot<uint64_t>(t, BRIDGE_CAST, code, type, object, &value.value);
    net_clear_flags();
    roots_unlink(&value);
    if (!value.value) {
        net_release(view);
        err_raise(EN_DOMAIN, 0, 0, CAST_SOURCE, CAST_LINE_NO_VALUE);
    }
    // A view: the object in the first slot, the view's reference in the second; its space is
    // never the one a lookup of the object finds.
    if (Word *ns = ns_space_of(value.value)) {
        Word index = gui_space_object(ns);
        if (view && gui_is_net(index) && !gui_net_ref2(index)) {
            gui_set_net_ref2(index, view);
            view = 0;
            if (net_type) {
                uint8_t *r = gui_object_get(index);
                r[GREC_KIND] = r[GREC_CLASS] = GC_NETTYPE;
            }
        }
        ns[NS_FLAGS] |= NSF_CAST;
    }
    net_release(view);
    slot_release(&Rslt());
    Rslt() = value.value;
}

Word net_base_view(Word index) {
    uint64_t second = 0;
    uint64_t object = gui_net_refs(index, &second);
    bridge_load_library();
    uint64_t refs[2] = {object, second};
    const BridgeFn *t = bridge_select((int)thread_current_tid(), 2, refs);
    uint64_t view = 0;
    if (t && t[BRIDGE_BASE_VIEW]) view = bridge_slot<uint64_t>(t, BRIDGE_BASE_VIEW, object, second);
    net_clear_flags();
    if (!view) err_raise(EN_DOMAIN, 0, 0, CAST_SOURCE, CAST_LINE_NO_BASE);
    // The view's object keeps a reference of its own to the viewed object.
    uint64_t first = net_further_ref(object);
    Word space = 0;
    if (!net_create_object(first, view, &space)) {
        net_release(first);
        net_release(view);
        err_raise(EN_DOMAIN, 0, 0, CAST_SOURCE, CAST_LINE_NO_BASE);
    }
    return space;
}
