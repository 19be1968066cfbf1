// ⎕WS: resolving the object, the old values, the staging batch and the apply loop; and the
// assignment of one property through the object's namespace.
#include "gui/ws.h"

#include <cstring>

#include "core/aplmain.h"
#include "core/parseint.h"
#include "err.h"
#include "gui/grafx/measure.h"
#include "gui/props/apply.h"
#include "gui/windows/clipobj.h"
#include "gui/objhelp.h"
#include "gui/objlife.h"
#include "gui/objrefs.h"
#include "gui/props/proprules.h"
#include "gui/props/setter.h"
#include "gui/vocab.h"
#include "gui/wc.h"
#include "gui/wg.h"
#include "memory/regs.h"
#include "names/ns.h"

static const char WS_SOURCE[] = "qwind1";
enum WsLine { WS_L_RANK = 201, WS_L_NESTED = 202, WS_L_OBJECT = 203, WS_L_POSITIONAL = 204, WS_L_READER = 205,
              WS_L_MEMBER = 206 };

void (*ws_property_reader)(bool simplify) = wg_get_properties;

// A (name value ...) item: a nested vector whose first item is a simple character array.
static bool ws_first_is_name(Word item) {
    if (!ws_is_block(item) || ws_kind(ws_ptr(item)) != BK_NESTED || ws_array_count(ws_ptr(item)) == 0) return false;
    Word first = ws_array_data(ws_ptr(item))[0];
    return ws_is_block(first) && ws_kind(ws_ptr(first)) == BK_SIMPLE && ws_is_char_type(ws_elem_type(ws_ptr(first)));
}

void ws_old_values(bool single) {
    if (!interp_flags[IFB_RESULT_WANTED]) return;
    LocalRoot left, right, names;
    roots_link(&left, ws_counted(Larg()));
    roots_link(&right, ws_counted(Rarg()));
    roots_link(&names, 0);
    Word n = ws_array_count(ws_ptr(right.value));
    Word *v = ws_alloc_array(ET_POINTER, 1, n);
    names.value = ws_word(v);
    for (Word i = 0; i < n; i++) {
        Word item = ws_array_data(ws_ptr(right.value))[i];
        // A positional value names no property: no old value can be read for it.
        if (!ws_first_is_name(item)) err_raise(EN_DOMAIN, 0, 0, WS_SOURCE, WS_L_POSITIONAL);
        ws_array_data(ws_ptr(names.value))[i] = ws_counted(ws_array_data(ws_ptr(item))[0]);
    }
    if (!ws_property_reader) err_raise(EN_NONCE, 0, 0, WS_SOURCE, WS_L_READER);
    slot_release(&Rarg());
    Rarg() = ws_counted(names.value);
    ws_property_reader(false);
    if (single && ws_is_block(Rslt()) && ws_kind(ws_ptr(Rslt())) == BK_NESTED) {
        Word first = ws_counted(ws_array_data(ws_ptr(Rslt()))[0]);
        slot_release(&Rslt());
        Rslt() = first;
    }
    slot_release(&Rarg());
    slot_release(&Larg());
    Rarg() = right.value;
    Larg() = left.value;
    slot_release(&names.value);
    roots_unlink(&names);
    roots_unlink(&right);
    roots_unlink(&left);
}

// The staging record reset for the object: its class (0 for the Root) and kind, its parent, a
// fresh staged value vector, no property given.
static void ws_stage_for(Word index) {
    uint8_t *r = gui_object_get(index);
    int kind = r[GREC_KIND], cls = index == GUI_ROOT ? 0 : r[GREC_CLASS];
    Word parent = index == GUI_ROOT ? GUI_ROOT : gui_parent_index(index);
    memset(GivenPropertyFlags, 0, sizeof GivenPropertyFlags);
    gui_props_reset_defaults(cls, kind, parent);
    gui_event_stage_from_object(index);
    gui_staging.parent = parent;
    gui_stage_slot(0);
}

void quad_ws() {
    gui_left_default_current();
    Word right = Rarg();
    if (ws_is_block(right) && ws_rank(ws_ptr(right)) > 1) err_raise(EN_RANK, 0, 0, WS_SOURCE, WS_L_RANK);
    if (!ws_is_block(right) || ns_space_of(right) || ws_kind(ws_ptr(right)) != BK_NESTED)
        err_raise(EN_DOMAIN, 0, 0, WS_SOURCE, WS_L_NESTED);
    bool single = ws_first_is_name(right);
    if (single) gui_wrap_right_arg();
    Word index = gui_index_of_value(Larg());
    if (!index || !gui_object_find(index)) err_raise(EN_VALUE, 0, 0, WS_SOURCE, WS_L_OBJECT);
    // The old values are read while the object is unchanged; the result is parked meanwhile.
    ws_old_values(single);
    LocalRoot result, list;
    roots_link(&result, reg_take(REG_RSLT));
    roots_link(&list, reg_take(REG_RARG));
    slot_release(&Larg());
    ws_stage_for(index);
    gui_parse_property_list(list.value, index);
    gui_check_staged_selitems(index);
    grafx_check_change(index);  // a drawn object's new shape measured before anything is stored
    gui_attach_member_properties(index);
    slot_release(&list.value);
    int bits = 0;
    ClipBatchGuard clipboard;
    for (int p = 0; p < GUI_PROPERTIES && gui_object_find(index); p++)
        if (GivenPropertyFlags[p]) bits |= gui_apply_properties(index, p);
    gui_finish_properties(index, bits, true);
    if (result.value) pi_reg_set(REG_RSLT, result.value);
    roots_unlink(&list);
    roots_unlink(&result);
}

// The assigned value leaves the property-value register also when the setter refuses it.
struct WsValueRelease {
    ~WsValueRelease() { slot_release(&gui_property_value()); }
};

void gui_set_one_property(Word index, int property) {
    if (!gui_object_find(index)) err_raise(EN_VALUE, 0, 0, WS_SOURCE, WS_L_OBJECT);
    if (property >= GUI_MEMBER_FIRST) err_raise(EN_NONCE, 0, 0, WS_SOURCE, WS_L_MEMBER);
    ws_stage_for(index);
    if (property < GUI_PROPERTIES) GivenPropertyFlags[property] = 1;
    slot_release(&gui_property_value());
    {
        WsValueRelease release;
        gui_property_value() = reg_take(REG_RARG);
        gui_set_property(property, index);
        gui_check_staged_selitems(index);
        grafx_check_change(index);
    }
    ClipBatchGuard clipboard;
    int bits = gui_apply_properties(index, property);
    gui_finish_properties(index, bits, false);
}
